// The header fields that labels find, measured over the recognition test set against each
// invoice's own XML: per field how many were found right, wrong or not at all, kept as a
// baseline that fails when a figure gets worse. Amounts are checked the same way: the XML's
// totals must be readable from the printed page in the decimal style the page was detected in.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/tests/ombEInvoice.RecognizeTestKit.h"
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "platform/testing/FvTestUtil.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

const std::vector<TeiRecognitionCase>& SetOrSkip(bool& AMissing) {
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  AMissing = set.empty();
  if (!problems.isEmpty()) std::printf("left out:\n  %s\n", qPrintable(problems.join(u"\n  "_s)));
  return set;
}

QString DueDateOf(const TeiInvoice& AInvoice) {
  if (AInvoice.DueDate > 0) return EiDateToIso(AInvoice.DueDate);
  for (const TeiPaymentTerm& t : AInvoice.PaymentTerms)
    if (t.DueDate > 0) return EiDateToIso(t.DueDate);
  return QString();
}

QString IbanOf(const TeiInvoice& AInvoice) {
  for (const TeiCreditTransfer& t : AInvoice.Payment.CreditTransfers) {
    QString iban;
    if (EiFindIban(t.AccountId, iban)) return iban;
  }
  return QString();
}

// A field that the label or learned-field step set: values of the other steps do not count
// here, so that the table measures these two steps alone. AIbanLabelsOnly: only label rules.
QString Found(const TeiExtractedInvoice& AInv, TeiFieldKey AKey, bool ALabelsOnly = false) {
  const TeiField& f = AInv.Fields[AKey];
  if (!f.IsSet()) return QString();
  const bool label = f.Rule.startsWith(u"label-"_s);
  const bool own = label || f.Rule.startsWith(u"model:"_s) || f.Rule == u"learned"_s || f.Rule == u"due-text"_s ||
                   f.Rule == u"sentence"_s;
  return (ALabelsOnly ? label : own) ? f.Value : QString();
}

TEST(LabelHits, HeaderFieldsOverTheRecognitionSet) {
  FV_REQUIRE_TOOL("soffice");
  bool missing = false;
  const auto& set = SetOrSkip(missing);
  if (missing) FV_TEST_MISSING("recognition set could not be built");
  std::map<QString, TeiHitTable> tables;
  for (const TeiRecognitionCase& c : set) {
    auto it = tables.find(c.Set);
    if (it == tables.end()) it = tables.emplace(c.Set, TeiHitTable(u"labels-"_s + c.Set)).first;
    TeiHitTable& t = it->second;
    const auto inv = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(inv) << c.Name.toStdString();
    const TeiInvoice& truth = *c.Truth;
    t.Add(u"number"_s, c.Name, truth.Id, Found(*inv, fkNumber));
    t.Add(u"issueDate"_s, c.Name, EiDateToIso(truth.IssueDate), Found(*inv, fkIssueDate));
    t.Add(u"dueDate"_s, c.Name, DueDateOf(truth), Found(*inv, fkDueDate));
    t.Add(u"deliveryDate"_s, c.Name, EiDateToIso(truth.ActualDeliveryDate), Found(*inv, fkDeliveryDate));
    t.Add(u"orderReference"_s, c.Name, truth.PurchaseOrderReference, Found(*inv, fkOrderReference));
    t.Add(u"buyerReference"_s, c.Name, truth.BuyerReference, Found(*inv, fkBuyerReference));
    t.Add(u"customerNumber"_s, c.Name, truth.Buyer.FirstIdentifier().Value, Found(*inv, fkCustomerNumber));
    t.Add(u"iban (labelled)"_s, c.Name, IbanOf(truth), Found(*inv, fkIban, true));
    t.Add(u"currency"_s, c.Name, truth.CurrencyCode, Found(*inv, fkCurrency));
  }
  for (const auto& [name, table] : tables) {
    std::printf("%s\n", qPrintable(table.Text()));
    table.CheckBaseline();
  }
}

// Every total of the XML that the page shows must parse from one of the page's segments in the
// style the language step chose: comma pages and point pages alike.
TEST(LabelHits, AmountsOfBothDecimalStylesAgreeWithTheXml) {
  FV_REQUIRE_TOOL("soffice");
  bool missing = false;
  const auto& set = SetOrSkip(missing);
  if (missing) FV_TEST_MISSING("recognition set could not be built");
  TeiHitTable table(u"labels-amounts"_s);
  const auto equal = [](const QString& A, const QString& B) {
    return TeiDecimal::Parse(A).Round(2) == TeiDecimal::Parse(B).Round(2);
  };
  int comma = 0, point = 0;
  for (const TeiRecognitionCase& c : set) {
    TTestRecognizer r(std::shared_ptr<TeiDocumentLayout>(c.Layout.get(), [](TeiDocumentLayout*) {}));
    r.DetectLanguage();
    const bool isComma = r.Inv().DecimalComma;
    (isComma ? comma : point)++;
    const QString style = isComma ? u" (comma)"_s : u" (point)"_s;
    const auto check = [&](const QString& AField, const TeiDecimal& AExpected) {
      if (!AExpected.HasValue()) return;
      QString found, first;
      for (const TeiTextLine* line : c.Layout->AllLines()) {
        for (const TeiSegment& seg : line->Segments) {
          for (const QString& part : {seg.Text, EiFirstWord(seg.Text), seg.Text.section(u' ', -1)}) {
            QString value;
            if (!r.ParseFieldValue(fkGrossTotal, part, value)) continue;
            if (equal(value, AExpected.ToString())) found = value;
          }
          if (!found.isEmpty()) break;
        }
        if (!found.isEmpty()) break;
      }
      table.Add(AField + style, c.Name, AExpected.ToString(), found, equal);
    };
    check(u"net"_s, c.Truth->TaxExclusiveAmount);
    check(u"tax"_s, c.Truth->TaxTotal);
    check(u"gross"_s, c.Truth->TaxInclusiveAmount);
    check(u"payable"_s, c.Truth->PayableAmount);
  }
  std::printf("%s\n%d pages read with decimal comma, %d with decimal point\n", qPrintable(table.Text()), comma, point);
  EXPECT_GT(comma, 0);
  EXPECT_GT(point, 0);
  table.CheckBaseline();
}

}  // namespace
