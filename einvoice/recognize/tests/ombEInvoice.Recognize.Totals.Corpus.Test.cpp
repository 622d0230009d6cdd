// Totals, the VAT breakdown and document-level allowances and charges over the recognition
// test set, judged against each invoice's XML; and how many whole results pass the capture
// checks without an error.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"
#include "platform/testing/FvTestUtil.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

const std::vector<TeiRecognitionCase>& RecognitionSet() {
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  if (set.empty()) ADD_FAILURE() << problems.join(u'\n').toStdString();
  return set;
}

// Amounts compare in cents.
bool SameAmount(const QString& A, const QString& B) {
  const TeiDecimal a = EiDecimalOf(A), b = EiDecimalOf(B);
  return a.HasValue() && b.HasValue() && a.Round(2) == b.Round(2);
}

QString Text(const TeiDecimal& AValue) { return AValue.HasValue() ? AValue.ToString() : QString(); }

// A truth amount that is zero counts as absent (most invoices print no zero prepaid line).
QString NonZero(const TeiDecimal& AValue) { return AValue.HasValue() && !AValue.IsZero() ? AValue.ToString() : QString(); }

// A miss of an amount (or of a rate, printed as it is) sorted by its cause.
void AddCause(TeiMissCauses& ACauses, const char* AField, const TeiRecognitionCase& ACase, const QString& AExpected,
              const QString& AFound, TeiMissCauses::TKind AKind = TeiMissCauses::mkAmount) {
  if (AExpected.isEmpty() || SameAmount(AExpected, AFound)) return;
  ACauses.Add(QString::fromLatin1(AField), AKind, false, AExpected, AFound, ACase.Layout->Text());
}

void AddTotals(TeiHitTable& ATable, TeiMissCauses& ACauses, const TeiRecognitionCase& ACase, const TeiExtractedInvoice& AFound) {
  const TeiInvoice& t = *ACase.Truth;
  const auto add = [&](const char* AField, const QString& AExpected, TeiFieldKey AKey) {
    ATable.Add(QString::fromLatin1(AField), ACase.Name, AExpected, AFound.Get(AKey), SameAmount);
    AddCause(ACauses, AField, ACase, AExpected, AFound.Get(AKey));
  };
  add("net", Text(t.TaxExclusiveAmount), fkNetTotal);
  add("vat", Text(t.TaxTotal), fkTaxTotal);
  add("gross", Text(t.TaxInclusiveAmount), fkGrossTotal);
  add("payable", Text(t.PayableAmount), fkPayable);
  add("prepaid", NonZero(t.PrepaidAmount), fkPrepaid);
  add("rounding", NonZero(t.RoundingAmount), fkRounding);
}

// One row per breakdown entry of the XML: its rate, its tax and its taxable amount, each judged
// on the extracted tax line of the same rate.
void AddBreakdown(TeiHitTable& ATable, TeiMissCauses& ACauses, const TeiRecognitionCase& ACase, const TeiExtractedInvoice& AFound) {
  for (const auto& vat : ACase.Truth->VatBreakdown) {
    if (!vat->Rate.HasValue() || vat->Rate.IsZero()) continue;
    const TeiExtractedTax* match = nullptr;
    for (const TeiExtractedTax& x : AFound.Taxes())
      if (x.Rate.Decimal() == vat->Rate) match = &x;
    // Without a line of that rate, a line of another rate counts as a wrong rate.
    const TeiExtractedTax* any = match ? match : (AFound.Taxes().empty() ? nullptr : &AFound.Taxes().front());
    ATable.Add(u"tax-line-rate"_qs, ACase.Name, vat->Rate.ToString(), any ? any->Rate.Value : QString(), SameAmount);
    ATable.Add(u"tax-line-tax"_qs, ACase.Name, Text(vat->TaxAmount), match ? match->Tax.Value : QString(), SameAmount);
    ATable.Add(u"tax-line-taxable"_qs, ACase.Name, Text(vat->TaxableAmount), match ? match->Taxable.Value : QString(),
               SameAmount);
    AddCause(ACauses, "tax-line-rate", ACase, vat->Rate.ToString(), any ? any->Rate.Value : QString(), TeiMissCauses::mkText);
    AddCause(ACauses, "tax-line-tax", ACase, Text(vat->TaxAmount), match ? match->Tax.Value : QString());
    AddCause(ACauses, "tax-line-taxable", ACase, Text(vat->TaxableAmount), match ? match->Taxable.Value : QString());
  }
}

// One row per document-level allowance or charge: "A|amount" or "C|amount".
void AddAllowances(TeiHitTable& ATable, const TeiRecognitionCase& ACase, const TeiExtractedInvoice& AFound) {
  std::vector<bool> used(AFound.Allowances().size());
  for (const auto& ac : ACase.Truth->AllowanceCharges) {
    const QString expected = (ac->IsCharge ? u"C|"_qs : u"A|"_qs) + Text(ac->Amount.Abs());
    QString found;
    for (size_t i = 0; i < used.size() && found.isEmpty(); ++i) {
      const TeiExtractedAllowance& a = AFound.Allowances()[i];
      if (used[i] || a.IsCharge != ac->IsCharge || !SameAmount(a.Amount.Value, ac->Amount.Abs().ToString())) continue;
      used[i] = true;
      found = expected;
    }
    for (size_t i = 0; i < used.size() && found.isEmpty(); ++i)
      if (!used[i] && AFound.Allowances()[i].IsCharge == ac->IsCharge) {
        used[i] = true;
        found = (ac->IsCharge ? u"C|"_qs : u"A|"_qs) + AFound.Allowances()[i].Amount.Value;
      }
    ATable.Add(ac->IsCharge ? u"charge"_qs : u"allowance"_qs, ACase.Name, expected, found);
  }
  // Allowances read where the XML has none are wrong values.
  for (size_t i = 0; i < used.size(); ++i)
    if (!used[i]) ATable.Add(u"extra-allowance-charge"_qs, ACase.Name, u"none"_qs, u"found"_qs);
}

// An error of the capture checks that no reading of the page can mend: a buyer reference or a
// bank account the page does not print (an invoice paid by card or direct debit shows none).
bool ErrorOnUnprinted(const TeiIssue& AIssue, const TeiRecognitionCase& ACase) {
  const QString page = TeiHitTable::Normalized(ACase.Layout->Text());
  const auto printed = [&](const QString& AValue) {
    return !AValue.trimmed().isEmpty() && page.contains(TeiHitTable::Normalized(AValue));
  };
  if (AIssue.Code != u"missing"_qs) return false;
  if (AIssue.Detail == u"xrBuyerRef"_qs) return !printed(ACase.Truth->BuyerReference);
  if (AIssue.Detail == u"xrPayment"_qs) {
    const auto& transfers = ACase.Truth->Payment.CreditTransfers;
    return std::none_of(transfers.begin(), transfers.end(), [&](const auto& T) { return printed(T.AccountId); });
  }
  return false;
}

TEST(RecognizeTotalsCorpus, HitTablesKeepTheirBaselines) {
  FV_REQUIRE_TOOL("soffice");
  const auto& set = RecognitionSet();
  if (set.empty()) return;
  QMap<QString, std::shared_ptr<TeiHitTable>> tables;
  QMap<QString, int> clean, total;
  QMap<QString, TeiMissCauses> causes;
  for (const TeiRecognitionCase& c : set) {
    auto& table = tables[c.Set];
    if (!table) table = std::make_shared<TeiHitTable>(u"totals-"_qs + c.Set);
    const auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    AddTotals(*table, causes[c.Set], c, *found);
    AddBreakdown(*table, causes[c.Set], c, *found);
    AddAllowances(*table, c, *found);
    // The whole result: no error issue of the capture checks for an XRechnung export.
    ++total[c.Set];
    const bool ok = !found->HasErrors(etXRechnungCii);
    clean[c.Set] += ok ? 1 : 0;
    table->Add(u"whole-result-no-error"_qs, c.Name, u"yes"_qs, ok ? u"yes"_qs : u"no"_qs);
    // The same over the invoices whose errors all concern what the page prints.
    const std::vector<TeiIssue> issues = found->Issues(etXRechnungCii);
    const bool unprinted = std::any_of(issues.begin(), issues.end(), [&](const TeiIssue& I) {
      return I.Severity == isError && ErrorOnUnprinted(I, c);
    });
    if (unprinted)
      table->AddUnprinted(u"whole-result-no-error-printed"_qs, c.Name, u"yes"_qs, u"no"_qs,
                          [](const QString& A, const QString& B) { return A == B; });
    else
      table->Add(u"whole-result-no-error-printed"_qs, c.Name, u"yes"_qs, ok ? u"yes"_qs : u"no"_qs);
  }
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    std::printf("%s%s\n", qPrintable(it.value()->Text()), qPrintable(causes[it.key()].Text()));
    std::printf("%s: %d of %d invoices give a result without an error issue\n", qPrintable(it.key()),
                clean.value(it.key()), total.value(it.key()));
    it.value()->CheckBaseline();
  }
}

}  // namespace
