// Document type, parties, identifiers, currency and dates over the recognition test set, judged
// against each invoice's XML; identifiers judged by python-stdnum; supplier templates learned
// from one corpus invoice of an issuer and applied to another.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"
#include "platform/testing/FvTestUtil.h"

#include <QDate>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {

const std::vector<TeiRecognitionCase>& RecognitionSet() {
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  if (set.empty()) ADD_FAILURE() << problems.join(u'\n').toStdString();
  return set;
}

QString DueDateOf(const TeiInvoice& AInvoice) {
  if (AInvoice.DueDate != 0) return EiDateToIso(AInvoice.DueDate);
  for (const TeiPaymentTerm& term : AInvoice.PaymentTerms)
    if (term.DueDate != 0) return EiDateToIso(term.DueDate);
  return {};
}

bool SameDigitsAndLetters(const QString& A, const QString& B) {
  const auto plain = [](const QString& S) {
    QString r;
    for (const QChar c : S)
      if (c.isLetterOrNumber()) r += c.toUpper();
    return r;
  };
  return plain(A) == plain(B);
}

// Every field of this topic for one case; the invoice number as the whole recognizer gives it.
void AddHits(TeiHitTable& ATable, const TeiRecognitionCase& ACase, const TeiExtractedInvoice& AFound) {
  const TeiInvoice& t = *ACase.Truth;
  const QString& n = ACase.Name;
  const auto add = [&](const char* AField, const QString& AExpected, TeiFieldKey AKey) {
    ATable.Add(QString::fromLatin1(AField), n, AExpected, AFound.Get(AKey));
  };
  const auto addId = [&](const char* AField, const QString& AExpected, TeiFieldKey AKey) {
    ATable.Add(QString::fromLatin1(AField), n, AExpected, AFound.Get(AKey), SameDigitsAndLetters);
  };
  const auto addName = [&](const char* AField, const QString& AExpected, TeiFieldKey AKey) {
    ATable.Add(QString::fromLatin1(AField), n, AExpected, AFound.Get(AKey), TeiHitTable::SameName);
  };
  add("document-type", t.TypeCode, fkDocumentType);
  // A number that is the label's own word ("Rechnungsnummer") is the test suite's placeholder.
  add(!EiHasDigit(t.Id) && EiIsLabelText(t.Id) ? "number-placeholder" : "number", t.Id, fkNumber);
  addName("seller-name", t.Seller.Name, fkSellerName);
  add("seller-street", t.Seller.Address.Line1, fkSellerStreet);
  add("seller-postcode", t.Seller.Address.PostCode, fkSellerPostCode);
  add("seller-city", t.Seller.Address.City, fkSellerCity);
  add("seller-country", t.Seller.Address.CountryCode, fkSellerCountry);
  add("seller-contact", t.Seller.Contact.Name, fkSellerContact);
  add("seller-email", t.Seller.Contact.Email, fkSellerEmail);
  addId("seller-vat-id", t.Seller.VatId, fkSellerVatId);
  addId("seller-tax-number", t.Seller.TaxRegistrationId, fkSellerTaxNumber);
  addName("buyer-name", t.Buyer.Name, fkBuyerName);
  add("buyer-street", t.Buyer.Address.Line1, fkBuyerStreet);
  add("buyer-postcode", t.Buyer.Address.PostCode, fkBuyerPostCode);
  add("buyer-city", t.Buyer.Address.City, fkBuyerCity);
  add("buyer-country", t.Buyer.Address.CountryCode, fkBuyerCountry);
  addId("buyer-vat-id", t.Buyer.VatId, fkBuyerVatId);
  if (!t.Payment.CreditTransfers.empty()) {
    const QString account = t.Payment.CreditTransfers.front().AccountId;
    if (TeiHitTable::IsIban(account))
      addId("iban", account, fkIban);
    else
      ATable.Add(QStringLiteral("no-iban"), n, QStringLiteral("none"),
                 AFound.Get(fkIban).isEmpty() ? QStringLiteral("none") : AFound.Get(fkIban));
    addId("bic", t.Payment.CreditTransfers.front().ServiceProviderId, fkBic);
  }
  add("currency", t.CurrencyCode, fkCurrency);
  add("issue-date", EiDateToIso(t.IssueDate), fkIssueDate);
  add("due-date", DueDateOf(t), fkDueDate);
}

TEST(RecognizePartiesCorpus, HitTablesKeepTheirBaselines) {
  FV_REQUIRE_TOOL("soffice");
  const auto& set = RecognitionSet();
  if (set.empty()) return;
  QMap<QString, std::shared_ptr<TeiHitTable>> tables;
  for (const TeiRecognitionCase& c : set) {
    auto& table = tables[c.Set];
    if (!table) table = std::make_shared<TeiHitTable>(QStringLiteral("header-parties-dates-") + c.Set);
    const auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    AddHits(*table, c, *found);
  }
  for (const auto& table : tables) {
    std::printf("%s\n", qPrintable(table->Text()));
    table->CheckBaseline();
  }
}

// The own company set to the XML's buyer, as a receiving company would set it: the own block
// never becomes the seller, the buyer is found at least as often as without own names, and
// a direct debit from the buyer's account never gives the seller's IBAN.
TEST(RecognizePartiesCorpus, OwnCompanyKeepsTheBuyerChoice) {
  FV_REQUIRE_TOOL("soffice");
  const auto& set = RecognitionSet();
  if (set.empty()) return;
  int cases = 0, rightWithout = 0, rightWith = 0;
  for (const TeiRecognitionCase& c : set) {
    const QString buyer = c.Truth->Buyer.Name;
    if (c.Set != QStringLiteral("corpus") || buyer.size() < 3 ||
        !TeiHitTable::Normalized(c.Layout->Text()).contains(TeiHitTable::Normalized(buyer)))
      continue;
    ++cases;
    EiSetOwnPartyNames({});
    const auto without = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    EiSetOwnPartyNames({buyer});
    const auto with = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    EiSetOwnPartyNames({});
    const auto same = [&](const TeiExtractedInvoice& AFound) {
      return TeiHitTable::Normalized(AFound.Get(fkBuyerName)) == TeiHitTable::Normalized(buyer);
    };
    rightWithout += same(*without) ? 1 : 0;
    rightWith += same(*with) ? 1 : 0;
    EXPECT_FALSE(EiHasOwnPartyName(with->Get(fkSellerName)) && !with->Get(fkSellerName).isEmpty())
        << c.Name.toStdString() << ": own company taken as seller";
    const QString debited = c.Truth->Payment.DebitedAccount;
    if (!debited.isEmpty() && with->Fields[fkIban].IsSet()) {
      EXPECT_FALSE(SameDigitsAndLetters(with->Get(fkIban), debited)) << c.Name.toStdString();
    }
  }
  std::printf("own company = buyer: buyer name right in %d of %d corpus invoices (%d without own names)\n", rightWith,
              cases, rightWithout);
  EXPECT_GE(cases, 10);
  EXPECT_GE(rightWith, rightWithout);
}

// Each reported identifier is judged by python-stdnum: every IBAN (mod 97) and BIC (shape and
// country) must pass. VAT ids are read without their check digits (the test data's placeholder
// ids fail them) and the closing checks cap those that fail our own check; so our check must give
// stdnum's verdict on every VAT id reported, and a VAT id that passes ours must pass stdnum's.
TEST(RecognizePartiesCorpus, ReportedIdentifiersPassStdnum) {
  FV_REQUIRE_TOOL("soffice");
  // The Debian interpreter, which python3-stdnum extends; another python3 may come first on PATH.
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                            : QStringLiteral("python3");
  if (FvTestRunTool(python, {QStringLiteral("-c"), QStringLiteral("import stdnum")}).ExitCode != 0)
    FV_TEST_MISSING("python3-stdnum missing");
  const auto& set = RecognitionSet();
  if (set.empty()) return;
  QStringList rows;
  QMap<QString, bool> ourVerdict;
  int vatIds = 0;
  for (const TeiRecognitionCase& c : set) {
    const auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    for (const auto& [kind, key] : {std::pair{"iban", fkIban}, std::pair{"bic", fkBic}, std::pair{"vat", fkSellerVatId},
                                    std::pair{"vat", fkBuyerVatId}}) {
      const QString value = found->Get(key);
      if (value.isEmpty()) continue;
      const QString row = c.Name + u'\t' + QString::fromLatin1(kind) + u'\t' + value;
      rows << row;
      if (QLatin1StringView(kind) == QLatin1StringView("vat")) {
        ++vatIds;
        // An id read under its label in a shape its country does not use fails as well.
        ourVerdict.insert(row, EiVatIdCheckOk(value) && !EiIsOddVatId(value));
      }
    }
  }
  ASSERT_GT(rows.size(), 20) << "too few identifiers recognised to judge";
  const QString script = QStringLiteral(
      "import sys\n"
      "from stdnum import iban, bic, get_cc_module\n"
      "from stdnum.eu import vat as euvat\n"
      "def vat_ok(v):\n"
      "    if euvat.is_valid(v): return True\n"
      "    m = get_cc_module(v[:2].lower(), 'vat')\n"
      "    return bool(m and m.is_valid(v))\n"
      "for row in sys.stdin.read().splitlines():\n"
      "    name, kind, value = row.split('\\t')\n"
      "    ok = {'iban': iban.is_valid, 'bic': bic.is_valid, 'vat': vat_ok}[kind](value)\n"
      "    print(row + '\\t' + ('ok' if ok else 'bad'))\n");
  const TFvToolResult r = FvTestRunTool(python, {QStringLiteral("-c"), script}, rows.join(u'\n').toUtf8());
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QStringList verdicts = QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(verdicts.size(), rows.size());
  int refused = 0;
  for (const QString& line : verdicts) {
    const QString row = line.section(u'\t', 0, 2);
    const bool stdnumOk = line.section(u'\t', 3) == QStringLiteral("ok");
    if (ourVerdict.contains(row)) {
      EXPECT_EQ(ourVerdict.value(row), stdnumOk) << row.toStdString();
      refused += stdnumOk ? 0 : 1;
    } else {
      EXPECT_TRUE(stdnumOk) << row.toStdString();
    }
  }
  std::printf("%lld identifiers checked by stdnum; %d of %d VAT ids fail their check digits (capped later)\n",
              static_cast<long long>(rows.size()), refused, vatIds);
}

// ---------------------------------------------------------------------------------------------
// Templates learned from one invoice of an issuer

// The words of the line (or the part of it) that show AValue; empty when no line does.
TeiFieldSource PlaceOf(const TeiDocumentLayout& ALayout, const QString& AValue) {
  const QString want = TeiHitTable::Normalized(AValue);
  if (want.size() < 3) return EiNoSource();
  for (const TeiTextLine* line : ALayout.AllLines()) {
    if (!TeiHitTable::Normalized(line->Text).contains(want)) continue;
    TeiRect r;
    bool any = false;
    for (const TeiTextWord& word : line->Words) {
      const QString w = TeiHitTable::Normalized(word.Text);
      if (w.isEmpty() || !want.contains(w)) continue;
      r = any ? r.Union(word.R) : word.R;
      any = true;
    }
    return EiSource(line->Page, any ? r : line->R);
  }
  return EiNoSource();
}

// A capture as a user would confirm it: the XML's values at the places the page shows them.
std::unique_ptr<TeiExtractedInvoice> CaptureFromTruth(const TeiRecognitionCase& ACase) {
  auto capture = std::make_unique<TeiExtractedInvoice>();
  const TeiInvoice& t = *ACase.Truth;
  const auto put = [&](TeiFieldKey AKey, const QString& AValue) {
    const TeiFieldSource s = PlaceOf(*ACase.Layout, AValue);
    if (s.HasValue()) capture->SetRecognized(AKey, AValue, s, {}, QStringLiteral("manual"), 100);
  };
  put(fkNumber, t.Id);
  const QDate issued = QDate::fromString(EiDateToIso(t.IssueDate), Qt::ISODate);
  for (const char* format : {"dd.MM.yyyy", "MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy"}) {
    if (!issued.isValid() || capture->Fields[fkIssueDate].IsSet()) break;
    const QString printed = issued.toString(QString::fromLatin1(format));
    const TeiFieldSource s = PlaceOf(*ACase.Layout, printed);
    if (s.HasValue()) capture->SetRecognized(fkIssueDate, EiDateToIso(t.IssueDate), s, {}, QStringLiteral("manual"), 100);
  }
  put(fkSellerName, t.Seller.Name);
  put(fkSellerStreet, t.Seller.Address.Line1);
  put(fkSellerVatId, t.Seller.VatId);
  put(fkSellerTaxNumber, t.Seller.TaxRegistrationId);
  put(fkBuyerName, t.Buyer.Name);
  if (!t.Payment.CreditTransfers.empty()) put(fkIban, t.Payment.CreditTransfers.front().AccountId);
  return capture;
}

// The layout with its upper and lower half swapped: the same words, the blocks elsewhere.
std::unique_ptr<TeiDocumentLayout> Rearranged(const TeiDocumentLayout& ALayout) {
  auto moved = std::make_unique<TeiDocumentLayout>();
  std::vector<TeiTextItem> items;
  for (const auto& page : ALayout.Pages()) {
    moved->AddPage(page->Width, page->Height);
    const double half = page->Height / 2;
    for (const auto& line : page->Lines()) {
      for (const TeiTextWord& w : line->Words) {
        const double dy = line->Baseline >= half ? -half : half;
        TeiRect r = w.R;
        r.Bottom += dy;
        r.Top += dy;
        items.push_back({page->Index, w.Text, r, line->Baseline + dy, w.FontSize, w.Bold});
      }
    }
  }
  moved->Build(items);
  return moved;
}

bool HasLabelRules(const TeiTemplate& ATemplate) {
  return std::any_of(ATemplate.Rules().begin(), ATemplate.Rules().end(),
                     [](const TeiTemplateFieldRule& R) { return !R.LabelText.isEmpty(); });
}

struct TIssuerPair {
  const TeiRecognitionCase* First = nullptr;
  const TeiRecognitionCase* Second = nullptr;
};

// Pairs of corpus invoices with the same seller VAT id and a different number.
std::vector<TIssuerPair> IssuerPairs(const std::vector<TeiRecognitionCase>& ASet, const QString& ASet_ = QStringLiteral("corpus"),
                                     const QString& ASuffix = QString()) {
  std::vector<TIssuerPair> pairs;
  QMap<QString, const TeiRecognitionCase*> firstOf;
  for (const TeiRecognitionCase& c : ASet) {
    if (c.Set != ASet_ || c.Truth->Seller.VatId.isEmpty() || !c.Name.endsWith(ASuffix)) continue;
    const QString vat = TeiHitTable::Normalized(c.Truth->Seller.VatId);
    const auto it = firstOf.find(vat);
    if (it == firstOf.end()) {
      firstOf.insert(vat, &c);
    } else if ((*it)->Truth->Id != c.Truth->Id) {
      pairs.push_back({*it, &c});
    }
  }
  return pairs;
}

TEST(RecognizeTemplateCorpus, TemplateOfOneInvoiceFixesAndLocksTheNextOnes) {
  FV_REQUIRE_TOOL("soffice");
  const auto& set = RecognitionSet();
  if (set.empty()) return;
  int applied = 0, fixedRight = 0, fixedTotal = 0, movedChecked = 0;
  for (const TIssuerPair& pair : IssuerPairs(set)) {
    const auto capture = CaptureFromTruth(*pair.First);
    std::unique_ptr<TeiTemplate> t;
    try {
      t = EiTemplateFromExtraction(*capture, *pair.First->Layout, pair.First->Truth->Seller.Name);
    } catch (const Exception&) {
      continue;
    }
    TStepRecognizer step(*pair.Second->Layout, t.get());
    step.ApplyTemplateRules();
    if (!step.Match().Applicable) continue;
    ++applied;
    const std::string where = (pair.First->Name + QStringLiteral(" -> ") + pair.Second->Name).toStdString();
    EXPECT_EQ(step.Inv().TemplateId, t->Id) << where;
    EXPECT_TRUE(step.Locked().any()) << where;
    // The whole run: every key the template fixed keeps its template value.
    const auto run = EiRecognize(*pair.Second->Layout, t.get(), nullptr, nullptr, nullptr);
    for (int k = 0; k < kEiFieldKeyCount; ++k) {
      if (!step.Locked().test(size_t(k))) continue;
      const TeiField& f = run->Fields[size_t(k)];
      EXPECT_EQ(f.Rule, QStringLiteral("template")) << where << " " << EiFieldKeyName(TeiFieldKey(k)).toStdString();
      EXPECT_EQ(f.Confidence, 90) << where;
      EXPECT_EQ(f.Value, step.Field(TeiFieldKey(k)).Value) << where;
    }
    // Values read at the learned places are the second invoice's own.
    for (const auto& [key, truth] : {std::pair{fkSellerVatId, pair.Second->Truth->Seller.VatId},
                                     std::pair{fkNumber, pair.Second->Truth->Id},
                                     std::pair{fkSellerName, pair.Second->Truth->Seller.Name}}) {
      if (!step.Locked().test(key)) continue;
      ++fixedTotal;
      fixedRight += TeiHitTable::Normalized(step.Value(key)).contains(TeiHitTable::Normalized(truth)) ? 1 : 0;
    }

    // The same invoice with its blocks moved: the template is known but not applied. Only
    // labels tell a moved layout, so this needs a template that learned some.
    if (!HasLabelRules(*t)) continue;
    ++movedChecked;
    const auto moved = Rearranged(*pair.Second->Layout);
    TStepRecognizer changed(*moved, t.get());
    changed.ApplyTemplateRules();
    changed.ApplyTemplateColumns();
    EXPECT_TRUE(changed.Match().LayoutChanged) << where;
    EXPECT_FALSE(changed.Match().Applicable) << where;
    EXPECT_TRUE(changed.Inv().TemplateId.isEmpty()) << where;
    EXPECT_FALSE(changed.Locked().any()) << where;
    EXPECT_FALSE(changed.ColumnsPreset()) << where;
  }
  std::printf("templates applied to %d same-issuer invoices; %d of %d fixed values right; %d moved layouts refused\n",
              applied, fixedRight, fixedTotal, movedChecked);
  EXPECT_GE(applied, 2);
  EXPECT_GE(fixedRight * 10, fixedTotal * 8);
}

// The LibreOffice-printed invoices: a template learned from one invoice with its labels beside
// the values applies to the issuer's next invoice in that layout; the same invoice printed with
// its blocks above or inline is recognised as the issuer's in a changed layout and not applied.
TEST(RecognizeTemplatePrinted, MovedBlocksAreAChangedLayout) {
  FV_REQUIRE_TOOL("soffice");
  const auto& set = RecognitionSet();
  if (set.empty()) return;
  QMap<QString, const TeiRecognitionCase*> byName;
  for (const TeiRecognitionCase& c : set) byName.insert(c.Name, &c);
  int applied = 0, changed = 0;
  for (const TIssuerPair& pair : IssuerPairs(set, QStringLiteral("printed"), QStringLiteral("-beside"))) {
    const auto capture = CaptureFromTruth(*pair.First);
    const auto t = EiTemplateFromExtraction(*capture, *pair.First->Layout, pair.First->Truth->Seller.Name);
    if (!HasLabelRules(*t)) continue;
    const std::string where = (pair.First->Name + QStringLiteral(" -> ") + pair.Second->Name).toStdString();
    TStepRecognizer same(*pair.Second->Layout, t.get());
    same.ApplyTemplateRules();
    // Some issuers of the suite share only the VAT id placeholder, not the page: those are no pair.
    if (!same.Match().Applicable) continue;
    ++applied;
    EXPECT_TRUE(same.Locked().any()) << where;
    const QString stem = pair.First->Name.chopped(int(qstrlen("-beside")));
    for (const char* other : {"-inline-us", "-above", "-above-en"}) {
      const auto it = byName.find(stem + QString::fromLatin1(other));
      if (it == byName.end()) continue;
      TStepRecognizer moved(*(*it)->Layout, t.get());
      moved.ApplyTemplateRules();
      EXPECT_TRUE(moved.Match().LayoutChanged) << where << other;
      EXPECT_FALSE(moved.Match().Applicable) << where << other;
      EXPECT_FALSE(moved.Locked().any()) << where << other;
      EXPECT_TRUE(moved.Inv().TemplateId.isEmpty()) << where << other;
      changed += moved.Match().LayoutChanged ? 1 : 0;
    }
  }
  std::printf("printed: templates applied to %d same-layout invoices, %d moved layouts refused\n", applied, changed);
  EXPECT_GE(applied, 1);
  EXPECT_GE(changed, 1);
}

}  // namespace
