// Validator: result and report texts, rule-set choice, code lists, the core rules and the
// calculation and decimal rules on hand-made invoices.

#include "einvoice/xml/ombEInvoice.CodeLists.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Validation.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace {

// Each table case starts from a fresh, valid invoice, breaks or bends one thing in it, runs the
// validator and compares the findings as flat text. Rule ids with locations are enough for the
// core rules, while the calculation and decimal rules are compared by their complete message. Both
// tables filter the findings first, so one change may also trigger rules that the other table
// covers. The remaining tests pin the result and report texts, the choice of rule sets from the
// specification identifier, and the code list lookup. Expected strings follow the order in which
// findings are added, so reordering checks in the validator breaks them.
TeiDecimal D(const char* AText) { return TeiDecimal::Parse(QString::fromLatin1(AText)); }

// A complete EN 16931 invoice with one line at 19 % that passes every built rule.
std::unique_ptr<TeiInvoice> GoodInvoice()
{
  // The caller owns the invoice. The totals are 2 × 50 = 100 net, 19 tax and 119 gross and
  // payable, and the amount cases below rely on these numbers.
  auto inv = std::make_unique<TeiInvoice>();
  inv->Specification = QStringLiteral("urn:cen.eu:en16931:2017");
  inv->Id = QStringLiteral("R-1");
  // Dates are plain integers and 0 counts as no date, which is how the cases below remove the due
  // date.
  inv->IssueDate = 46000;
  inv->DueDate = 46030;
  inv->Seller.Name = QStringLiteral("Verkauf GmbH");
  // This is the seller's only identifier, so clearing it is enough to bring BR-CO-26 into play.
  inv->Seller.VatId = QStringLiteral("DE123456789");
  inv->Seller.Address.City = QStringLiteral("Köln");
  inv->Seller.Address.CountryCode = QStringLiteral("DE");
  inv->Buyer.Name = QStringLiteral("Kauf AG");
  inv->Buyer.Address.City = QStringLiteral("Bonn");
  inv->Buyer.Address.CountryCode = QStringLiteral("DE");
  // The invoice keeps the line, so the returned pointer must not be deleted. AddLine also gives
  // the line an identifier, otherwise BR-21 would fire here.
  TeiInvoiceLine* l = inv->AddLine();
  l->Quantity = D("2");
  l->UnitCode = QStringLiteral("C62");
  l->NetPrice = D("50");
  l->ItemName = QStringLiteral("Ware");
  l->VatCategory = QStringLiteral("S");
  l->VatRate = D("19");
  // This must run after the line is filled, since it derives the line amount, the totals and the
  // VAT breakdown from it. Changes made later by a test are not recalculated, and that is what
  // makes the totals disagree.
  inv->Calculate();
  return inv;
}

// Joins rule id and location without a separator, so a finding on the first line reads
// "BR-27BG-25[1]", while one without a location is the bare id.
QStringList Rules(const TeiValidationResult& AResult)
{
  QStringList out;
  for (const TeiFinding& f : AResult.Findings()) out << f.RuleId + (f.Location.isEmpty() ? QString() : f.Location);
  return out;
}

// Returns a std::string because GoogleTest prints that readably when a comparison fails.
std::string Text(const QStringList& AList) { return AList.join(u' ').toStdString(); }

}  // namespace

// --- Result and report ---------------------------------------------------------------------------

TEST(EiValidationResult, FindingTextAndReport)
{
  TeiValidationResult r;
  // Even without findings the report has its summary line, ended by CR LF.
  EXPECT_EQ(r.Report().toStdString(), "Gültig – 0 Fehler, 0 Warnungen\r\n");
  r.Add(QStringLiteral("BR-21"), svError, QStringLiteral("Jede Position braucht eine Kennung."),
        QStringLiteral("BT-126"), QStringLiteral("BG-25[3]"));
  // With term and location both empty, the text must end after the message, without empty brackets
  // or a dangling dash. The next finding has a location but no term, so each part has to drop out
  // on its own.
  r.Add(QStringLiteral("X-1"), svWarning, QStringLiteral("w"), QString(), QString());
  r.Add(QStringLiteral("X-2"), svInfo, QStringLiteral("i"), QString(), QStringLiteral("BG-23[1]"));
  EXPECT_EQ(r.Findings()[0].ToString().toStdString(),
            "[BR-21] Fehler: Jede Position braucht eine Kennung. (BT-126) – BG-25[3]");
  EXPECT_EQ(r.Report().toStdString(),
            "Ungültig – 1 Fehler, 1 Warnungen\r\n"
            "[BR-21] Fehler: Jede Position braucht eine Kennung. (BT-126) – BG-25[3]\r\n"
            "[X-1] Warnung: w\r\n"
            "[X-2] Hinweis: i – BG-23[1]\r\n");
  // Rule ids are matched with case, so the lower-case spelling is not found.
  EXPECT_TRUE(r.HasRule(QStringLiteral("BR-21")));
  EXPECT_FALSE(r.HasRule(QStringLiteral("br-21")));
}

TEST(EiValidationResult, WarningsAndInfosKeepItValid)
{
  TeiValidationResult r;
  // Only errors make a result invalid. Two warnings and two infos leave it valid, and the infos
  // are missing from the counts in the summary line.
  for (TeiSeverity s : {svWarning, svInfo, svWarning, svInfo}) r.Add(QStringLiteral("X"), s, QStringLiteral("t"), {}, {});
  EXPECT_TRUE(r.IsValid());
  EXPECT_EQ(r.ErrorCount(), 0);
  EXPECT_EQ(r.WarningCount(), 2);
  EXPECT_TRUE(r.Report().startsWith(QStringLiteral("Gültig – 0 Fehler, 2 Warnungen\r\n")));
  // One summary line and four findings make five line ends, so the infos are still listed in the
  // report.
  EXPECT_EQ(r.Report().count(QStringLiteral("\r\n")), 5);
}

// --- Rule sets -----------------------------------------------------------------------------------

struct TSetsCase {
  const char* Name;
  // A function rather than a string, so the profile table is read when the test runs and not while
  // the static case table is being initialised.
  std::function<QString()> Id;
  TeiRuleSets Expected;
};

QString P(TeiProfile AProfile) { return EiProfileInfo(AProfile).Specification; }

class EiRuleSetsTest : public testing::TestWithParam<TSetsCase> {};

// Comparing the whole bit mask makes a surplus rule set fail as well as a missing one.
TEST_P(EiRuleSetsTest, FromIdentifier) { EXPECT_EQ(EiRuleSetsOf(GetParam().Id()).Bits, GetParam().Expected.Bits); }

// Minimum and BasicWL stand alone without the EN 16931 set, while Basic and Extended add theirs to
// it. An empty or unrecognised identifier falls back to EN 16931. The ZUGFeRD 1 identifier is
// recognised in any case, and "facturae" counts only at the start of the text.
const TSetsCase kSetsCases[] = {
    {"EN16931Ubl", [] { return P(epEN16931Ubl); }, {rsEN16931}},
    {"EN16931Cii", [] { return P(epEN16931Cii); }, {rsEN16931}},
    {"FacturXEN16931", [] { return P(epFacturXEN16931); }, {rsEN16931}},
    {"XRechnungUbl", [] { return P(epXRechnungUbl); }, {rsEN16931, rsXRechnung}},
    {"XRechnungCii", [] { return P(epXRechnungCii); }, {rsEN16931, rsXRechnung}},
    {"Peppol", [] { return P(epPeppol); }, {rsEN16931, rsPeppol}},
    {"Minimum", [] { return P(epFacturXMinimum); }, {rsFacturXMinimum}},
    {"BasicWL", [] { return P(epFacturXBasicWL); }, {rsFacturXBasicWL}},
    {"Basic", [] { return P(epFacturXBasic); }, {rsEN16931, rsFacturX}},
    {"Extended", [] { return P(epFacturXExtended); }, {rsEN16931, rsFacturX}},
    {"NLCius", [] { return P(epNLCius); }, {rsEN16931, rsNLCius}},
    {"CiusRO", [] { return P(epCiusRO); }, {rsEN16931, rsCiusRO}},
    {"CiusPT", [] { return P(epCiusPT); }, {rsEN16931}},
    {"CiusHR", [] { return P(epCiusHR); }, {rsEN16931}},
    {"Oioubl3", [] { return P(epOioubl3); }, {rsEN16931}},
    {"Oioubl21", [] { return P(epOioubl21); }, {rsEN16931}},
    {"FatturaPA", [] { return P(epFatturaPA); }, {rsEN16931}},
    {"Facturae", [] { return P(epFacturae); }, {rsZugferd1}},
    {"EbInterface", [] { return P(epEbInterface); }, {rsZugferd1}},
    {"KSeF", [] { return P(epKSeF); }, {rsZugferd1}},
    {"Isdoc", [] { return P(epIsdoc); }, {rsZugferd1}},
    {"Finvoice", [] { return P(epFinvoice); }, {rsZugferd1}},
    {"XRechnungExtension",
     [] {
       // Both parts matter: the XRechnung part selects rsXRechnung and the extension part adds
       // rsXRechnungExtension. The next case carries only an extension suffix and gets neither.
       return QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"
                             "#conformant#urn:xeinkauf.de:kosit:extension:xrechnung_3.0");
     },
     {rsEN16931, rsXRechnung, rsXRechnungExtension}},
    {"ExtensionWithoutXRechnung", [] { return QStringLiteral("urn:x:extension:xrechnung_3.0"); }, {rsEN16931}},
    {"Zugferd1AnyCase", [] { return QStringLiteral("URN:FERD:CrossIndustryDocument:invoice:1p0:comfort"); }, {rsZugferd1}},
    {"FacturaeUpperCase", [] { return QStringLiteral("Facturae:3.2.2"); }, {rsZugferd1}},
    {"FacturaeNotAtStart", [] { return QStringLiteral("x-facturae:3.2"); }, {rsEN16931}},
    {"Empty", [] { return QString(); }, {rsEN16931}},
    {"Zugferd2Minimum", [] { return QStringLiteral("urn:zugferd.de:2p0:minimum"); }, {rsFacturXMinimum}},
    {"Zugferd2BasicWL", [] { return QStringLiteral("urn:zugferd.de:2p0:basicwl"); }, {rsFacturXBasicWL}},
};
// The Name becomes part of the test name, so within a table it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Validation, EiRuleSetsTest, testing::ValuesIn(kSetsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Code lists ----------------------------------------------------------------------------------

TEST(EiCodeLists, SizesAndNames)
{
  // The sizes stand in the order of the TeiCodeList values. A list added without a size here would
  // be expected to have 0 codes, so the test fails until the number is entered.
  const int sizes[EiCodeListCount] = {62, 178, 3, 818, 383, 244, 185, 251, 84, 10, 19, 178, 88, 2162, 6, 104, 3};
  for (int i = 0; i < EiCodeListCount; ++i) {
    const QString text = EiCodeListCodes(TeiCodeList(i));
    // The blank at both ends gives the first and last code the same delimiters as those in
    // between.
    EXPECT_TRUE(text.startsWith(u' ') && text.endsWith(u' ')) << i;
    EXPECT_EQ(EiCodeListSet(TeiCodeList(i)).size(), sizes[i]) << i;
    EXPECT_FALSE(EiCodeListName(TeiCodeList(i)).isEmpty()) << i;
  }
  EXPECT_EQ(EiCodeListName(clCurrency), QStringLiteral("ISO 4217 Währungen (currencyID)"));
  // 17 is the first value after the last list. Values outside the range on either side must give
  // an empty text instead of reading beyond the table.
  EXPECT_TRUE(EiCodeListCodes(TeiCodeList(17)).isEmpty());
  EXPECT_TRUE(EiCodeListName(TeiCodeList(-1)).isEmpty());
}

// The lookup takes each list's text as its sorted index when the codes stand in code-unit
// order without repeats; the generator writes them so.
TEST(EiCodeLists, TextsAreInCodeUnitOrder)
{
  for (int i = 0; i < EiCodeListCount; ++i) {
    // Skipping empty parts is needed because of the outer blanks: the empty string after the last
    // one would sort below the last code and fail the check.
    const QStringList codes = EiCodeListCodes(TeiCodeList(i)).split(u' ', Qt::SkipEmptyParts);
    // Comparing neighbours is enough to prove the order of the whole list, and the strict "less
    // than" rejects repeated codes too.
    for (qsizetype k = 1; k < codes.size(); ++k)
      EXPECT_LT(QStringView(codes[k - 1]).compare(codes[k]), 0) << i << ' ' << codes[k].toStdString();
  }
}

// The lookup and the set agree on every code; a code with a blank around it is none.
TEST(EiCodeLists, LookupFindsEveryCodeOfItsList)
{
  for (int i = 0; i < EiCodeListCount; ++i)
    for (const QString& code : EiCodeListSet(TeiCodeList(i))) {
      EXPECT_TRUE(EiInCodeList(TeiCodeList(i), code)) << i << ' ' << code.toStdString();
      // The list text itself contains each code followed by a blank, so a plain substring search
      // would accept this value. The same goes for the leading blank below.
      EXPECT_FALSE(EiInCodeList(TeiCodeList(i), code + u' ')) << i << ' ' << code.toStdString();
      EXPECT_FALSE(EiInCodeList(TeiCodeList(i), u' ' + code)) << i << ' ' << code.toStdString();
    }
}

// Code goes to the lookup unchanged, so the blanks in cases such as " DE" are part of what is
// tested.
struct TCodeCase {
  const char* Name;
  TeiCodeList List;
  const char* Code;
  bool Expected;
};

class EiCodeListTest : public testing::TestWithParam<TCodeCase> {};

TEST_P(EiCodeListTest, Membership)
{
  EXPECT_EQ(EiInCodeList(GetParam().List, QString::fromLatin1(GetParam().Code)), GetParam().Expected);
}

// Membership is exact in case and blanks: "EUR" is a code, "eur" is not. "EL" is missing from the
// country list although the VAT id rule accepts it as a prefix (see VatIdGreece), so that rule
// cannot rest on this list alone.
const TCodeCase kCodeCases[] = {
    {"Euro", clCurrency, "EUR", true},         {"EuroLowerCase", clCurrency, "eur", false},
    {"Empty", clCurrency, "", false},          {"Sepa", clIcd, "SEPA", true},
    {"SepaLower", clIcd, "sepa", false},       {"Icd0092Missing", clIcd, "0092", false},
    {"Icd0248", clIcd, "0248", true},          {"Kosovo", clCountry, "1A", true},
    {"NorthernIreland", clCountry, "XI", true}, {"GreeceVatPrefix", clCountry, "EL", false},
    {"LeadingBlank", clCountry, " DE", false}, {"TrailingBlank", clUnit, "C62 ", false},
    {"Piece", clUnit, "C62", true},            {"PackageCode", clUnit, "XPP", true},
    {"Means58", clPaymentMeans, "58", true},   {"Means71", clPaymentMeans, "71", false},
    {"RangeInside", clIdScheme, "ABZ", true},  {"RangeGap", clIdScheme, "ACM", false},
    {"Vatex1FA", clVatex, "VATEX-EU-143-1FA", true}, {"Eas9930", clEas, "9930", true},
    {"Cii2475", clVatDate2475, "29", true},    {"ItemClassRange", clItemClass, "SUM", true},
};
INSTANTIATE_TEST_SUITE_P(Validation, EiCodeListTest, testing::ValuesIn(kCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Core rules ----------------------------------------------------------------------------------

TEST(EiValidationCore, GoodInvoiceIsValid)
{
  auto inv = GoodInvoice();
  // EiValidateInvoice picks the rule sets from the invoice's Specification, whereas EiValidate
  // below is handed them by the caller.
  auto r = EiValidateInvoice(*inv);
  EXPECT_TRUE(r->IsValid()) << r->Report().toStdString();
  EXPECT_EQ(r->RuleSets().Bits, TeiRuleSets{rsEN16931}.Bits);
}

TEST(EiValidationCore, BareInvoice)
{
  // BR-04 and BR-05 are missing from the expected list because a new invoice already has a type
  // code and a currency. BR-16 and BR-CO-18 stand for the absent lines and VAT breakdown.
  TeiInvoice inv;
  auto r = EiValidateInvoice(inv);
  EXPECT_EQ(Text(Rules(*r)),
            "BR-01 BR-02 BR-03 BR-06 BR-07 BR-08 BR-09 BR-10 BR-11 BR-12 BR-13 BR-14 BR-15 BR-16 BR-CO-18 BR-CO-26");
}

struct TCoreCase {
  const char* Name;
  // Runs after the totals have been calculated, so it changes just the fields it names.
  std::function<void(TeiInvoice&)> Change;
  const char* Expected;  // rule ids (with location) the change adds, in order
};

class EiValidationCoreTest : public testing::TestWithParam<TCoreCase> {};

TEST_P(EiValidationCoreTest, Findings)
{
  auto inv = GoodInvoice();
  GetParam().Change(*inv);
  // Passing the set explicitly keeps the rules the same even if a case were to change the
  // specification identifier.
  auto r = EiValidate(*inv, {rsEN16931});
  QStringList rules = Rules(*r);
  // Only the core rules: amounts and categories have tables of their own.
  static const QRegularExpression other(QStringLiteral("^BR-(CO-1\\d|DEC-|(S|Z|E|AE|K|G|O|L|M|B)-\\d)"));
  // Drops BR-CO-10 to BR-CO-19, the decimal rules and the VAT category rules, but keeps ids such
  // as BR-CO-09 and BR-CO-25. An empty expectation therefore means no core finding, not a valid
  // invoice.
  rules.removeIf([](const QString& AId) { return other.match(AId).hasMatch(); });
  EXPECT_EQ(Text(rules), GetParam().Expected);
}

// Needs an invoice with at least one line, which GoodInvoice provides.
TeiInvoiceLine& L1(TeiInvoice& I) { return *I.Lines()[0]; }

// Several cases come in pairs around a limit: a period may start and end on the same day but not
// run backwards, and a card number needs four characters, not three. Optional parts are judged
// once something in them is set: a VAT id alone on the tax representative calls for its name,
// address and country through BR-18 to BR-20.
const TCoreCase kCoreCases[] = {
    {"NegativeNetPrice", [](TeiInvoice& I) { L1(I).NetPrice = D("-1"); }, "BR-27BG-25[1]"},
    {"AbsentNetPrice", [](TeiInvoice& I) { L1(I).NetPrice = TeiDecimal(); }, "BR-26BG-25[1]"},
    {"NegativeGrossPrice", [](TeiInvoice& I) { L1(I).GrossPrice = D("-0.01"); }, "BR-28BG-25[1]"},
    {"LinePeriodSameDay", [](TeiInvoice& I) { L1(I).PeriodStart = L1(I).PeriodEnd = 46000; }, ""},
    {"LinePeriodBackwards", [](TeiInvoice& I) { L1(I).PeriodStart = 46001, L1(I).PeriodEnd = 46000; }, "BR-30BG-25[1]"},
    {"LinePeriodOnlyStart", [](TeiInvoice& I) { L1(I).PeriodStart = 46001; }, ""},
    {"SecondLineWithoutId",
     [](TeiInvoice& I) {
       TeiInvoiceLine* l = I.AddLine();
       // AddLine has already set an identifier, so it has to be removed again. The finding still
       // names the line, since the index in BG-25[2] is its position and not its identifier.
       l->Id.clear();
       l->Quantity = D("1"), l->UnitCode = "C62", l->NetPrice = D("0"), l->NetAmount = D("0");
       l->ItemName = "x", l->VatCategory = "S";
     },
     "BR-21BG-25[2]"},
    {"LineChargeAndAllowance",
     [](TeiInvoice& I) {
       // The first entry is turned into a charge and the second keeps the default, an allowance.
       // Both are otherwise empty, so the charge rules are reported first and then their allowance
       // counterparts. The index in the location is that of the line, not of the entry.
       L1(I).AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
       L1(I).AllowanceCharges.back()->IsCharge = true;
       L1(I).AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
     },
     "BR-43BG-25[1] BR-44BG-25[1] BR-CO-24BG-25[1] BR-41BG-25[1] BR-42BG-25[1] BR-CO-23BG-25[1]"},
    {"AttributeWithoutValue", [](TeiInvoice& I) { L1(I).Attributes.push_back({"Farbe", ""}); }, "BR-54BG-25[1]"},
    {"StandardIdWithoutScheme", [](TeiInvoice& I) { L1(I).StandardItemId.Value = "4000001"; }, "BR-64BG-25[1]"},
    {"ClassificationWithoutScheme", [](TeiInvoice& I) { L1(I).Classifications.push_back(TeiId{"12", "", ""}); },
     "BR-65BG-25[1]"},
    {"DocumentChargeEmpty",
     [](TeiInvoice& I) {
       // On document level a charge also needs a VAT category, hence BR-37, and its findings carry
       // no location.
       I.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
       I.AllowanceCharges.back()->IsCharge = true;
     },
     "BR-36 BR-37 BR-38 BR-CO-22"},
    {"VatCategoryOWithoutRate",
     [](TeiInvoice& I) {
       // Category O is exempt from BR-48, which otherwise demands a rate for each breakdown entry.
       I.VatBreakdown[0]->Category = "O";
       I.VatBreakdown[0]->Rate = TeiDecimal();
     },
     ""},
    {"VatEmptyCategory",
     [](TeiInvoice& I) {
       // An empty category does not get the exemption of O, so the missing rate is reported along
       // with the missing category.
       I.VatBreakdown[0]->Category.clear();
       I.VatBreakdown[0]->Rate = TeiDecimal();
     },
     "BR-47BG-23[1] BR-48BG-23[1]"},
    {"CardPanFourCharacters", [](TeiInvoice& I) { I.Payment.MeansCode = "48", I.Payment.CardPan = "1234"; }, ""},
    {"CardPanThreeCharacters", [](TeiInvoice& I) { I.Payment.MeansCode = "48", I.Payment.CardPan = "123"; }, "BR-51"},
    {"CardHolderWithoutPan", [](TeiInvoice& I) { I.Payment.CardHolder = "A. Muster"; }, "BR-51"},
    {"MeansTextWithoutCode", [](TeiInvoice& I) { I.Payment.MeansText = "Bar"; }, "BR-49"},
    {"Means58WithoutTransfer", [](TeiInvoice& I) { I.Payment.MeansCode = "58"; }, "BR-61"},
    {"Means58TransferWithoutAccount",
     [](TeiInvoice& I) {
       I.Payment.MeansCode = "58";
       // A single empty entry is enough to satisfy BR-61, which the case before violates by having
       // no transfer at all. BR-50 then asks for the account in it.
       I.Payment.CreditTransfers.push_back({});
     },
     "BR-50"},
    {"VatIdGreece", [](TeiInvoice& I) { I.Buyer.VatId = "EL123"; }, ""},
    {"VatIdLowerCase", [](TeiInvoice& I) { I.Buyer.VatId = "de123456789"; }, "BR-CO-09"},
    {"VatIdBarePrefix", [](TeiInvoice& I) { I.Buyer.VatId = "DE"; }, "BR-CO-09"},
    {"VatIdNoCountry", [](TeiInvoice& I) { I.Buyer.VatId = "ZZ1"; }, "BR-CO-09"},
    {"TaxDateAndCode", [](TeiInvoice& I) { I.TaxPointDate = 46000, I.VatPointDateCode = "3"; }, "BR-CO-03"},
    {"SellerOnlyLegalRegistration",
     [](TeiInvoice& I) {
       // BR-CO-26 accepts the legal registration in place of the VAT id, but only by its value:
       // the next case sets just the scheme and still fails.
       I.Seller.VatId.clear();
       I.Seller.LegalRegistration.Value = "HRB 1";
     },
     ""},
    {"LegalRegistrationSchemeOnly",
     [](TeiInvoice& I) {
       I.Seller.VatId.clear();
       I.Seller.LegalRegistration.Scheme = "0002";
     },
     "BR-CO-26"},
    {"PositivePayableWithoutDue", [](TeiInvoice& I) { I.DueDate = 0; }, "BR-CO-25"},
    {"ZeroPayableWithoutDue",
     [](TeiInvoice& I) {
       // A due date is required only for a positive payable amount. The 0 no longer fits the total
       // of 119, but the resulting BR-CO-16 is filtered out. The last case shows that type 381
       // needs no due date even with 119 payable.
       I.DueDate = 0;
       I.PayableAmount = D("0");
     },
     ""},
    {"TaxRepresentativeWithoutName", [](TeiInvoice& I) { I.TaxRepresentative.VatId = "DE1"; }, "BR-18 BR-19 BR-20"},
    {"PayeeWithoutName", [](TeiInvoice& I) { I.Payee.Identifiers.push_back({}); }, "BR-17"},
    {"DeliveryWithoutCountry", [](TeiInvoice& I) { I.DeliverToAddress.City = "Bonn"; }, "BR-57"},
    {"ElectronicAddressWithoutScheme", [](TeiInvoice& I) { I.Seller.ElectronicAddress.Value = "a@b.de"; }, "BR-62"},
    {"TaxCurrencyWithoutTotal", [](TeiInvoice& I) { I.TaxCurrencyCode = "USD"; }, "BR-53"},
    {"TaxCurrencySameAsInvoice", [](TeiInvoice& I) { I.TaxCurrencyCode = "EUR"; }, ""},
    {"CreditNoteWithoutDue", [](TeiInvoice& I) { I.DueDate = 0, I.TypeCode = "381"; }, ""},
};
INSTANTIATE_TEST_SUITE_P(Validation, EiValidationCoreTest, testing::ValuesIn(kCoreCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Calculation and decimal rules ---------------------------------------------------------------

struct TAmountCase {
  const char* Name;
  std::function<void(TeiInvoice&)> Change;
  // The full text pins the numbers as well, which are printed without trailing zeros: 19.00
  // appears as 19.
  const char* Expected;  // every finding's ToString, joined by " | "
};

class EiValidationAmountTest : public testing::TestWithParam<TAmountCase> {};

TEST_P(EiValidationAmountTest, Findings)
{
  auto inv = GoodInvoice();
  GetParam().Change(*inv);
  auto r = EiValidate(*inv, {rsEN16931});
  QStringList texts;
  // The prefix BR-CO-1 covers BR-CO-10 to BR-CO-19. Findings about missing fields are ignored, so
  // a case may add lines that hold nothing but an amount.
  for (const TeiFinding& f : r->Findings())
    if (f.RuleId.startsWith(u"BR-CO-1") || f.RuleId.startsWith(u"BR-DEC")) texts << f.ToString();
  EXPECT_EQ(texts.join(QStringLiteral(" | ")).toStdString(), GetParam().Expected);
}

// An absent total counts as 0 in the sums: without LineTotal, BR-CO-13 compares 100 with 0. One
// wrong total can break two rules, as an allowance total of 5 matches neither the allowances (0)
// nor the net total (100 − 5 = 95). Decimals are counted without trailing zeros, so 1.500 in the
// last case passes.
const TAmountCase kAmountCases[] = {
    {"ThreeLinesRoundToTotal",
     [](TeiInvoice& I) {
       // 33.333 + 33.333 + 33.334 is exactly 100, so BR-CO-10 stays silent and only the decimals
       // are reported. Rounding each amount first would give 3 × 33.33 = 99.99 and a false
       // mismatch.
       L1(I).NetAmount = D("33.333");
       for (const char* a : {"33.333", "33.334"}) {
         TeiInvoiceLine* l = I.AddLine();
         l->NetAmount = D(a);
       }
     },
     "[BR-DEC-23] Fehler: Höchstens zwei Nachkommastellen erlaubt (33.333). (BT-131) – BG-25[1] | "
     "[BR-DEC-23] Fehler: Höchstens zwei Nachkommastellen erlaubt (33.333). (BT-131) – BG-25[2] | "
     "[BR-DEC-23] Fehler: Höchstens zwei Nachkommastellen erlaubt (33.334). (BT-131) – BG-25[3]"},
    {"LineTotalOffByCent", [](TeiInvoice& I) { I.LineTotal = D("100.01"); },
     "[BR-CO-10] Fehler: Summe der Positionsnettobeträge 100.01 ≠ 100. (BT-106) | "
     "[BR-CO-13] Fehler: Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge. (BT-109)"},
    {"LineTotalAbsentUsesZero", [](TeiInvoice& I) { I.LineTotal = TeiDecimal(); },
     "[BR-CO-13] Fehler: Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge. (BT-109)"},
    {"AllowanceTotalZeroWithoutAllowances", [](TeiInvoice& I) { I.AllowanceTotal = D("0"); }, ""},
    {"AllowanceTotalFiveWithoutAllowances", [](TeiInvoice& I) { I.AllowanceTotal = D("5"); },
     "[BR-CO-11] Fehler: Summe der Abschläge stimmt nicht. (BT-107) | "
     "[BR-CO-13] Fehler: Gesamtbetrag ohne USt ≠ Positionssumme − Abschläge + Zuschläge. (BT-109)"},
    {"ChargeWithoutTotal",
     [](TeiInvoice& I) {
       // The charge total stays unset, so BR-CO-12 fires. BR-CO-13 does not, because it works with
       // the stated totals and not with the single charges: 100 − 0 + 0 is still 100.
       I.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
       I.AllowanceCharges.back()->IsCharge = true;
       I.AllowanceCharges.back()->Amount = D("1.005");
     },
     "[BR-CO-12] Fehler: Summe der Zuschläge stimmt nicht. (BT-108) | "
     "[BR-DEC-05] Fehler: Höchstens zwei Nachkommastellen erlaubt (1.005). (BT-99)"},
    {"TaxTotalWrong", [](TeiInvoice& I) { I.TaxTotal = D("19.5"); },
     "[BR-CO-14] Fehler: USt-Gesamtbetrag 19.5 ≠ Summe der Steuerbeträge 19. (BT-110) | "
     "[BR-CO-15] Fehler: Gesamtbetrag mit USt ≠ Betrag ohne USt + USt. (BT-112)"},
    {"PayableWrong", [](TeiInvoice& I) { I.PayableAmount = D("119.01"); },
     "[BR-CO-16] Fehler: Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung. (BT-115)"},
    {"PayableWithPrepaidAndRounding",
     [](TeiInvoice& I) {
       // 119 − 19 + 0.50 = 100.50, so prepaid amount and rounding both enter the payable amount
       // with the right sign.
       I.PrepaidAmount = D("19");
       I.RoundingAmount = D("0.50");
       I.PayableAmount = D("100.50");
     },
     ""},
    {"TaxOneCentOff",
     [](TeiInvoice& I) {
       // The totals are moved along with the tax, otherwise BR-CO-14 to BR-CO-16 would report as
       // well. The difference of 0.01 gives only a warning.
       I.VatBreakdown[0]->TaxAmount = D("19.01");
       I.TaxTotal = D("19.01");
       I.TaxInclusiveAmount = D("119.01");
       I.PayableAmount = D("119.01");
     },
     "[BR-CO-17] Warnung: Steuerbetrag 19.01 ≠ Bemessungsgrundlage × Satz = 19. (Abweichung unter 1,00, toleriert) "
     "(BT-117) – BG-23[1]"},
    {"TaxOneEuroOffIsTolerated",
     [](TeiInvoice& I) {
       // A difference of exactly 1.00 (20 against 19) is still a warning. The next case is off by
       // 1.01 and becomes an error.
       I.VatBreakdown[0]->TaxAmount = D("20.00");
       I.TaxTotal = D("20");
       I.TaxInclusiveAmount = D("120");
       I.PayableAmount = D("120");
     },
     "[BR-CO-17] Warnung: Steuerbetrag 20 ≠ Bemessungsgrundlage × Satz = 19. (Abweichung unter 1,00, toleriert) "
     "(BT-117) – BG-23[1]"},
    {"TaxMoreThanOneEuroOff",
     [](TeiInvoice& I) {
       I.VatBreakdown[0]->TaxAmount = D("17.99");
       I.TaxTotal = D("17.99");
       I.TaxInclusiveAmount = D("117.99");
       I.PayableAmount = D("117.99");
     },
     "[BR-CO-17] Fehler: Steuerbetrag 17.99 ≠ Bemessungsgrundlage × Satz = 19. (BT-117) – BG-23[1]"},
    {"TaxRoundsHalfAwayFromZero",
     [](TeiInvoice& I) {
       // −0.05 × 10 % is −0.005, which must round to −0.01. Rounding half up would give 0 and a
       // BR-CO-17 warning. The net total stays at 100, so the gross amount is 100 − 0.01 = 99.99.
       I.VatBreakdown[0]->TaxableAmount = D("-0.05");
       I.VatBreakdown[0]->Rate = D("10");
       I.VatBreakdown[0]->TaxAmount = D("-0.01");
       I.TaxTotal = D("-0.01");
       I.TaxInclusiveAmount = D("99.99");
       I.PayableAmount = D("99.99");
     },
     ""},
    {"OneAndAHalfHasOneDecimal", [](TeiInvoice& I) { I.PrepaidAmount = D("1.500"), I.PayableAmount = D("117.5"); }, ""},
};
INSTANTIATE_TEST_SUITE_P(Validation, EiValidationAmountTest, testing::ValuesIn(kAmountCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The CEN rules judge extension invoices too: a payment by a third party satisfies the
// extension's BR-DEX-09 but not BR-CO-16, as under the official rule sets.
TEST(EiValidationAmounts, ExtensionKeepsTheCenPayableRule)
{
  auto inv = GoodInvoice();
  inv->PayableAmount = D("1");
  EXPECT_TRUE(EiValidate(*inv, {rsEN16931})->HasRule(QStringLiteral("BR-CO-16")));
  const TeiDecimal payable = inv->TaxInclusiveAmount;
  // The payment is 1 − 119 = −118, so gross amount plus third-party payment gives the payable 1
  // that BR-DEX-09 expects. BR-CO-16 leaves such payments out and still wants 119.
  inv->ThirdPartyPayments.push_back({QStringLiteral("DL"), D("1") - payable, QStringLiteral("Zuschuss")});
  const auto r = EiValidate(*inv, {rsEN16931, rsXRechnung, rsXRechnungExtension});
  EXPECT_TRUE(r->HasRule(QStringLiteral("BR-CO-16")));
  EXPECT_FALSE(r->HasRule(QStringLiteral("BR-DEX-09")));
}

TEST(EiValidationAmounts, OverflowRaises)
{
  auto inv = GoodInvoice();
  // Each amount fits into 64 bits by itself, but their sum does not. The error leaves the
  // validator as an exception instead of becoming a finding, so callers have to be ready for it.
  for (int i = 0; i < 2; ++i) inv->AddLine()->NetAmount = TeiDecimal::Create(INT64_MAX - 1, 0);
  EXPECT_THROW(EiValidateInvoice(*inv), EeiDecimalError);
}

TEST(EiValidationMinimal, NationalFormatsGetTheReducedCheck)
{
  TeiInvoice inv;
  // This identifier leads to the reduced rule set. Unlike in BareInvoice, nothing is reported
  // about addresses, totals or missing lines.
  inv.Specification = QStringLiteral("isdoc:6.0.2");
  // A new invoice comes with a currency, so it has to be cleared for BR-05 to appear.
  inv.CurrencyCode.clear();
  auto r = EiValidateInvoice(inv);
  EXPECT_EQ(Text(Rules(*r)), "BR-02 BR-03 BR-05 BR-06 BR-07");
}
