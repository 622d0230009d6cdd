// Validator rule groups beyond the core: code lists, VAT categories, XRechnung, Peppol,
// Factur-X profiles, NLCIUS and CIUS-RO, and the identifier checks they use.

#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Validation.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

namespace {

// Starts from one valid in-memory invoice, lets each table row alter it, and compares the
// validator's complete output with one expected string. Good builds a fresh invoice, the row's
// Change edits it, EiValidate runs the row's rule sets, and Findings flattens the result to text.
// Because the whole string is compared, an extra finding or a changed order fails a row just as a
// missing finding does. Good has already calculated the totals when Change runs, so a row that
// touches amounts must call Calculate again or set the dependent totals itself. A second,
// independent table feeds single strings to the identifier checks.
TeiDecimal D(const char* AText) { return TeiDecimal::Parse(QString::fromLatin1(AText)); }

// An invoice that passes EN 16931, XRechnung and Peppol: one S/19 line, SEPA transfer.
std::unique_ptr<TeiInvoice> Good()
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->Specification = EiProfileInfo(epXRechnungUbl).Specification;
  inv->BusinessProcess = EiProfileInfo(epPeppol).Process;
  inv->Id = QStringLiteral("R-1");
  inv->IssueDate = 46000;
  inv->DueDate = 46030;
  // Needed by the XRechnung and category K rows: with this date set to 0 the former report
  // BR-DE-TMP-32 and the latter BR-K-11.
  inv->ActualDeliveryDate = 45990;
  inv->BuyerReference = QStringLiteral("04011000-12345-03");
  // Both parties get the same complete address first; the assignments after the loop then replace
  // what must differ between seller and buyer.
  for (TeiParty* p : {&inv->Seller, &inv->Buyer}) {
    p->Address.Line1 = QStringLiteral("Hauptstraße 1");
    p->Address.City = QStringLiteral("Köln");
    p->Address.PostCode = QStringLiteral("50667");
    p->Address.CountryCode = QStringLiteral("DE");
    p->ElectronicAddress = TeiId::Create(QStringLiteral("rechnung@example.de"), QStringLiteral("EM"));
  }
  inv->Seller.ElectronicAddress.Scheme = QStringLiteral("0088");
  // The last digit is a valid GLN check digit: the weighted sum of the other digits is 4 + 1 = 5,
  // and 10 - 5 = 5. The row BadGln changes it to 6 to trigger the Peppol check.
  inv->Seller.ElectronicAddress.Value = QStringLiteral("4000001000005");
  inv->Buyer.ElectronicAddress.Scheme = QStringLiteral("9930");
  inv->Seller.Name = QStringLiteral("Verkauf GmbH");
  // Category S needs a seller VAT identifier or tax number. Rows that clear this field put a legal
  // registration in its place so that the seller can still be identified.
  inv->Seller.VatId = QStringLiteral("DE123456789");
  inv->Seller.Contact.Name = QStringLiteral("A. Muster");
  inv->Seller.Contact.Phone = QStringLiteral("+49 221 1234");
  inv->Seller.Contact.Email = QStringLiteral("a@example.de");
  inv->Buyer.Name = QStringLiteral("Kauf AG");
  inv->Payment.MeansCode = QStringLiteral("58");
  // The blanks are deliberate input: the IBAN check has to accept the printed grouping, otherwise
  // the unchanged invoice would already report BR-DE-19.
  inv->Payment.CreditTransfers.push_back({QStringLiteral("DE89 3704 0044 0532 0130 00"), {}, {}});
  TeiInvoiceLine* l = inv->AddLine();
  // The amounts behind the expected strings: 2 x 50 = 100.00 net, 19 % of it is 19.00 tax, so
  // 119.00 gross and payable.
  l->Quantity = D("2");
  l->UnitCode = QStringLiteral("C62");
  l->NetPrice = D("50");
  l->ItemName = QStringLiteral("Ware");
  l->VatCategory = QStringLiteral("S");
  l->VatRate = D("19");
  // Must come last, because it derives the totals and the VAT breakdown from the line. Rows then
  // use VatBreakdown[0] without checking that it exists.
  inv->Calculate();
  return inv;
}

// Needs at least one line, so a row that clears Lines() must not call it afterwards.
TeiInvoiceLine& L1(TeiInvoice& I) { return *I.Lines()[0]; }

// Works for document and line lists alike. The list owns the new object; the returned pointer
// stays good when the vector grows, since the vector moves only the owning pointers. Totals are
// not rebuilt here: a caller uses a zero amount or calls Calculate itself.
TeiAllowanceCharge* AddAc(std::vector<std::unique_ptr<TeiAllowanceCharge>>& AList, bool ACharge, const char* AAmount)
{
  AList.push_back(std::make_unique<TeiAllowanceCharge>());
  AList.back()->IsCharge = ACharge;
  if (AAmount) AList.back()->Amount = D(AAmount);
  return AList.back().get();
}

// Turns the single S line into category C at rate ARate (nullptr: none) and rebuilds totals.
void Recategorise(TeiInvoice& I, const char* C, const char* ARate)
{
  L1(I).VatCategory = QString::fromLatin1(C);
  // A default TeiDecimal means "no rate", which is not the same as a rate of 0: category Z passes
  // with "0" but reports BR-48 and BR-Z-05 with nullptr.
  L1(I).VatRate = ARate ? D(ARate) : TeiDecimal();
  // Afterwards the breakdown belongs to the new category, so rows set its exemption reason or code
  // after this call, not before.
  I.Calculate();
}

struct TRuleCase {
  // Becomes part of the generated test name, so it must be unique within the table and use only
  // letters, digits and underscores.
  const char* Name;
  TeiRuleSets Sets;
  std::function<void(TeiInvoice&)> Change;
  const char* Expected;  // "RULE[location]:severity" of every finding, in order
};

// Rule id and location are joined without a separator, as in "BR-S-08BG-23[1]:1"; a finding about
// the whole document has an empty location and reads "BR-CO-14:0". Severity is printed as the
// enum's number, so renumbering that enum would change the expected strings.
std::string Findings(const TeiValidationResult& R)
{
  QStringList out;
  for (const TeiFinding& f : R.Findings())
    out << f.RuleId + f.Location + QLatin1Char(':') + QString::number(int(f.Severity));
  return out.join(u' ').toStdString();
}

class EiValidationRulesTest : public testing::TestWithParam<TRuleCase> {};

// Each row gets its own invoice, so no change can leak into the next row.
TEST_P(EiValidationRulesTest, Findings)
{
  auto inv = Good();
  GetParam().Change(*inv);
  EXPECT_EQ(Findings(*EiValidate(*inv, GetParam().Sets)), GetParam().Expected);
}

// The core set is part of each of these combinations, so the rows for national and Peppol rules
// also show core findings, such as BR-CL-14 beside BR-NL-1. The Factur-X rows name their profile
// set alone instead.
constexpr TeiRuleSets EN{rsEN16931};
constexpr TeiRuleSets XR{rsEN16931, rsXRechnung};
constexpr TeiRuleSets XRX{rsEN16931, rsXRechnung, rsXRechnungExtension};
constexpr TeiRuleSets PE{rsEN16931, rsPeppol};
constexpr TeiRuleSets NL{rsEN16931, rsNLCius};
constexpr TeiRuleSets RO{rsEN16931, rsCiusRO};

// Neighbouring rows often form pairs that fix the edge of a rule. The scheme "sepa" passes on a
// seller in any case but fails on a buyer, and an unknown MIME code is reported only once the
// attachment has content.
const TRuleCase kRuleCases[] = {
    {"GoodUnderEverything", {rsEN16931, rsXRechnung, rsPeppol}, [](TeiInvoice&) {}, ""},
    // Code lists.
    {"SellerSchemeSepaAnyCase", EN, [](TeiInvoice& I) { I.Seller.Identifiers.push_back({"DE98ZZZ09999999999", "sepa", ""}); }, ""},
    {"BuyerSchemeSepaLowerCase", EN, [](TeiInvoice& I) { I.Buyer.Identifiers.push_back({"x", "sepa", ""}); }, "BR-CL-10:0"},
    {"AttachmentWithoutContent", EN, [](TeiInvoice& I) { I.AddDocument()->Id = "A", I.AdditionalDocuments[0]->MimeCode = "x/y"; }, ""},
    {"AttachmentWithContent", EN,
     [](TeiInvoice& I) {
       TeiDocumentReference* d = I.AddDocument();
       // The content makes the difference: the row before uses the same MIME code without content
       // and expects nothing.
       d->Id = "A", d->MimeCode = "x/y", d->Content = "abc";
     },
     "BR-CL-24:0"},
    {"CiiVatDateCode", EN, [](TeiInvoice& I) { I.VatPointDateCode = "5"; }, "BR-CL-06:0"},
    {"UnitLowerCase", EN, [](TeiInvoice& I) { L1(I).UnitCode = "c62"; }, "BR-CL-23BG-25[1]:0"},
    {"VatexLowerCaseAccepted", EN, [](TeiInvoice& I) { Recategorise(I, "E", "0"), I.VatBreakdown[0]->ExemptionCode = "vatex-eu-132"; }, ""},
    {"DocumentAllowanceUnknownCategory", EN,
     [](TeiInvoice& I) {
       // An amount of 0 leaves the invoice totals correct, so the unknown category is the one
       // thing left to report.
       TeiAllowanceCharge* a = AddAc(I.AllowanceCharges, false, "0");
       // The reason is filled in so that the rule asking for one stays quiet.
       a->VatCategory = "X", a->Reason = "Rabatt";
       I.AllowanceTotal = D("0");
     },
     "BR-CL-18:0"},
    // VAT categories.
    {"TwoRatesOneBreakdown", EN,
     [](TeiInvoice& I) {
       TeiInvoiceLine* l = I.AddLine();
       l->Quantity = D("1"), l->UnitCode = "C62", l->NetPrice = D("10"), l->NetAmount = D("10");
       l->ItemName = "x", l->VatCategory = "S", l->VatRate = D("7");
       I.Calculate();
       // Drops the 7 % entry while its line stays. The empty expectation says that a rate without
       // its own breakdown entry is not reported as long as the category has one.
       I.VatBreakdown.pop_back();
       // The totals follow the remaining entry: 100 + 10 net plus 19 tax gives 129.
       I.TaxTotal = D("19"), I.TaxInclusiveAmount = D("129"), I.PayableAmount = D("129");
     },
     ""},
    {"DuplicateRateSkipped", EN,
     [](TeiInvoice& I) {
       auto* b = I.AddVat();
       // "19.00" has to count as the same rate as "19". The second entry's base of 0 does not
       // match the 100 of the line, and still no BR-S-08 appears, since a repeated rate is passed
       // over.
       b->Category = "S", b->Rate = D("19.00"), b->TaxableAmount = D("0"), b->TaxAmount = D("0");
       I.TaxTotal = D("19"), I.TaxInclusiveAmount = D("119"), I.PayableAmount = D("119");
     },
     ""},
    {"OLineWithZeroRate", EN,
     [](TeiInvoice& I) {
       // Category O must carry no rate at all, so an explicit 0 is the error here; the XRechnung
       // row that passes nullptr expects no finding.
       Recategorise(I, "O", "0");
       // Category O does not go with a seller VAT identifier, so it is removed to keep the result
       // down to the rate.
       I.Seller.VatId.clear();
       I.Seller.LegalRegistration.Value = "HRB 1";
       I.VatBreakdown[0]->ExemptionReason = "nicht steuerbar";
     },
     "BR-O-05BG-25[1]:0"},
    {"ZLineWithoutRate", EN, [](TeiInvoice& I) { Recategorise(I, "Z", nullptr); }, "BR-48BG-23[1]:0 BR-Z-05BG-25[1]:0"},
    {"AeBuyerLegalRegistrationOnly", EN,
     [](TeiInvoice& I) {
       Recategorise(I, "AE", "0");
       // For reverse charge the buyer's legal registration is enough; the next row shows that
       // category K insists on a VAT identifier.
       I.Buyer.LegalRegistration.Value = "HRB 2";
       I.VatBreakdown[0]->ExemptionCode = "VATEX-EU-AE";
     },
     ""},
    {"KBuyerLegalRegistrationOnly", EN,
     [](TeiInvoice& I) {
       Recategorise(I, "K", "0");
       I.Buyer.LegalRegistration.Value = "HRB 2";
       I.VatBreakdown[0]->ExemptionCode = "VATEX-EU-IC";
       // Supplies the delivery country that BR-K-12 asks for, which leaves BR-K-02 as the single
       // finding.
       I.DeliverToAddress.CountryCode = "FR";
     },
     "BR-K-02BG-25[1]:0"},
    {"KWithoutDeliveryData", EN,
     [](TeiInvoice& I) {
       Recategorise(I, "K", "0");
       // With the buyer identified, the two delivery rules are left: no date (BR-K-11) and no
       // deliver-to country (BR-K-12).
       I.Buyer.VatId = "FR12345678901";
       I.VatBreakdown[0]->ExemptionCode = "VATEX-EU-IC";
       I.ActualDeliveryDate = 0;
     },
     "BR-K-11:0 BR-K-12:0"},
    {"GOnlyTaxNumber", EN,
     [](TeiInvoice& I) {
       Recategorise(I, "G", "0");
       I.Seller.VatId.clear();
       // A tax number alone does not satisfy category G, while the following row shows that it
       // satisfies S.
       I.Seller.TaxRegistrationId = "201/113/40209";
       I.Seller.LegalRegistration.Value = "HRB 1";
       I.VatBreakdown[0]->ExemptionCode = "VATEX-EU-G";
     },
     "BR-G-02BG-25[1]:0"},
    {"SOnlyTaxNumber", EN,
     [](TeiInvoice& I) {
       I.Seller.VatId.clear();
       I.Seller.TaxRegistrationId = "201/113/40209";
       I.Seller.LegalRegistration.Value = "HRB 1";
     },
     ""},
    {"SBaseOffByHalf", EN, [](TeiInvoice& I) { I.VatBreakdown[0]->TaxableAmount = D("100.50"); },
     "BR-CO-17BG-23[1]:1 BR-S-08BG-23[1]:1 BR-S-09BG-23[1]:1"},
    // Without a rate there is no base to compare (no BR-S-08) and no tax to confirm (BR-S-09);
    // only a tax that rounds to nothing agrees with the missing rate (BR-CO-17).
    {"SBreakdownWithoutRate", EN, [](TeiInvoice& I) { I.VatBreakdown[0]->Rate = TeiDecimal(); },
     "BR-48BG-23[1]:0 BR-CO-17BG-23[1]:0 BR-S-09BG-23[1]:0"},
    {"SBreakdownWithoutRateOrTax", EN,
     [](TeiInvoice& I) { I.VatBreakdown[0]->Rate = TeiDecimal(), I.VatBreakdown[0]->TaxAmount = D("0.49"); },
     "BR-48BG-23[1]:0 BR-CO-14:0 BR-S-09BG-23[1]:0"},
    {"ZBaseOffByCent", EN, [](TeiInvoice& I) { Recategorise(I, "Z", "0"), I.VatBreakdown[0]->TaxableAmount = D("100.01"); },
     "BR-Z-08BG-23[1]:0"},
    {"ETaxNotZero", EN,
     [](TeiInvoice& I) {
       Recategorise(I, "E", "0");
       I.VatBreakdown[0]->ExemptionCode = "VATEX-EU-132";
       I.VatBreakdown[0]->TaxAmount = D("0.01");
       // Carries the stray cent through the totals, 100 + 0.01 = 100.01, so that BR-CO-14 and
       // BR-CO-15 stay quiet. The cent is a mild finding for BR-CO-17 but a severe one for
       // BR-E-09, which wants exactly zero.
       I.TaxTotal = D("0.01"), I.TaxInclusiveAmount = D("100.01"), I.PayableAmount = D("100.01");
     },
     "BR-CO-17BG-23[1]:1 BR-E-09BG-23[1]:0"},
    {"SWithExemptionReason", EN, [](TeiInvoice& I) { I.VatBreakdown[0]->ExemptionReason = "x"; }, "BR-S-10BG-23[1]:0"},
    {"OAndS", EN,
     [](TeiInvoice& I) {
       TeiInvoiceLine* l = I.AddLine();
       l->Quantity = D("1"), l->UnitCode = "C62", l->NetPrice = D("10"), l->ItemName = "x", l->VatCategory = "O";
       I.Calculate();
       // Removing the VAT identifier suits the O line but breaks the S line, hence BR-S-02 next to
       // BR-O-11.
       I.Seller.VatId.clear(), I.Seller.LegalRegistration.Value = "HRB 1";
       // Looks the entry up by category, so the row does not depend on the order in which
       // Calculate lists the breakdown.
       for (auto& b : I.VatBreakdown)
         if (b->Category == "O") b->ExemptionReason = "nicht steuerbar";
     },
     "BR-S-02BG-25[1]:0 BR-O-11:0"},
    {"BWithS", EN,
     [](TeiInvoice& I) {
       TeiInvoiceLine* l = I.AddLine();
       l->Quantity = D("1"), l->UnitCode = "C62", l->NetPrice = D("10"), l->ItemName = "x", l->VatCategory = "B";
       l->VatRate = D("22");
       I.Calculate();
     },
     "BR-B-02:0"},
    // VAT identifiers as CII names them: the scheme "VA" counts, another scheme does not.
    {"VatIdUnderSchemeVa", EN, [](TeiInvoice& I) { I.Seller.VatIdScheme = "VA"; }, ""},
    {"VatIdUnderSchemeVat", EN, [](TeiInvoice& I) { I.Seller.VatIdScheme = "VAT"; }, "BR-S-02BG-25[1]:0"},
    // XRechnung.
    {"PaymentTermsFormats", XR,
     [](TeiInvoice& I) {
       // One accepted line is mixed with free text and several faulty lines. BR-DE-18 is reported
       // once for the whole text, not once per line.
       I.PaymentTermsText =
           "#SKONTO#TAGE=14#PROZENT=2.00#\r\nZahlbar ohne Abzug\n#SKONTO#TAGE=14#PROZENT=2#\n#skonto#TAGE=7#PROZENT=1.00#\n"
           "#VERZUG#TAGE=30#PROZENT=5.00#BASISBETRAG=-100.00#\n#VERZUG#TAGE=30#PROZENT=5.00#BASISBETRAG=-100.00";
     },
     "BR-DE-18:0"},
    {"SkontoLinesEndingInABreak", XR,
     [](TeiInvoice& I) { I.PaymentTermsText = "Zahlbar sofort\n#SKONTO#TAGE=14#PROZENT=2.00#\r\n#SKONTO#TAGE=7#PROZENT=1.00#BASISBETRAG=-1.00#\n"; }, ""},
    {"SkontoWithoutTheFinalBreak", XR, [](TeiInvoice& I) { I.PaymentTermsText = "#SKONTO#TAGE=14#PROZENT=2.00#"; }, "BR-DE-18:0"},
    {"VerzugIsNoCashDiscount", XR, [](TeiInvoice& I) { I.PaymentTermsText = "#VERZUG#TAGE=30#PROZENT=5.00#\n"; }, "BR-DE-18:0"},
    {"SkontoLowerCase", XR, [](TeiInvoice& I) { I.PaymentTermsText = "#skonto#TAGE=7#PROZENT=1.00#\n"; }, "BR-DE-18:0"},
    {"BadIban", XR, [](TeiInvoice& I) { I.Payment.CreditTransfers[0].AccountId = "DE88370400440532013000"; }, "BR-DE-19:1"},
    {"TransferWithCard", XR, [](TeiInvoice& I) { I.Payment.CardPan = "1234"; }, "BR-DE-23-b:0"},
    {"Means31RunsNoPaymentRule", XR, [](TeiInvoice& I) { I.Payment.MeansCode = "31"; }, ""},
    {"DirectDebitIncomplete", XR, [](TeiInvoice& I) { I.Payment.MeansCode = "59"; },
     "BR-DE-25-a:0 BR-DE-25-b:0 BR-DE-30:0 BR-DE-31:0"},
    {"PhoneTwoDigits", XR, [](TeiInvoice& I) { I.Seller.Contact.Phone = "+49 ()"; }, "BR-DE-27:1"},
    {"EmailTwoAts", XR, [](TeiInvoice& I) { I.Seller.Contact.Email = "a@b@c"; }, "BR-DE-28:1"},
    {"NoDeliveryDate", XR, [](TeiInvoice& I) { I.ActualDeliveryDate = 0; }, "BR-DE-TMP-32:2"},
    {"OnlyCategoryOSkipsSellerVat", XR,
     [](TeiInvoice& I) {
       // With nothing but category O on the invoice, XRechnung does not ask for a seller VAT
       // identifier or tax number.
       Recategorise(I, "O", nullptr);
       I.Seller.VatId.clear(), I.Seller.LegalRegistration.Value = "HRB 1";
       I.VatBreakdown[0]->ExemptionReason = "nicht steuerbar";
     },
     ""},
    {"DuplicateAttachmentNames", XR,
     [](TeiInvoice& I) {
       // Three equal names give two findings, one for each repetition. The comma keeps the order:
       // the document is added before back() reaches for it.
       for (int i = 0; i < 3; ++i) I.AddDocument()->Id = "A", I.AdditionalDocuments.back()->FileName = "a.pdf";
     },
     "BR-DE-22:0 BR-DE-22:0"},
    {"SubLineWithoutExtension", XR, [](TeiInvoice& I) { L1(I).SubLines.push_back(std::make_unique<TeiInvoiceLine>()); },
     "BR-DEX-01BG-25[1]:0"},
    {"SubLineSumDiffersUnderExtension", XRX,
     [](TeiInvoice& I) {
       L1(I).SubLines.push_back(std::make_unique<TeiInvoiceLine>());
       // 99 against the parent line's 100 gives BR-DEX-02; the sub-line itself is allowed under
       // the extension.
       L1(I).SubLines.back()->NetAmount = D("99");
     },
     "BR-DEX-02BG-25[1]:1"},
    {"ThirdPartyPaymentUnderExtension", XRX,
     [](TeiInvoice& I) {
       I.ThirdPartyPayments.push_back({"X", D("10"), "Gutschein"});
       // 119 plus the third party's 10.
       I.PayableAmount = D("129");
     },
     // The CEN rules judge extension invoices too, without the third party's payment.
     "BR-CO-16:0"},
    {"CorrectionWithoutReference", XR, [](TeiInvoice& I) { I.TypeCode = "384"; }, "BR-DE-26:1"},
    // Peppol.
    {"TwoNotesNonGermanSeller", PE,
     [](TeiInvoice& I) {
       I.Seller.Address.CountryCode = "AT", I.Seller.VatId = "ATU12345678";
       // Three notes still give a single finding, so the rule reports the document and not each
       // surplus note.
       I.AddNote("a", ""), I.AddNote("b", ""), I.AddNote("c", "");
     },
     "PEPPOL-EN16931-R002:0"},
    {"TwoNotesGermanSellerForeignBuyer", PE,
     [](TeiInvoice& I) {
       // A German seller alone is not enough for a second note; the buyer has to be German too.
       I.Buyer.Address.CountryCode = "AT";
       I.AddNote("a", ""), I.AddNote("b", "");
     },
     "PEPPOL-EN16931-R002:0"},
    {"TwoNotesBothGerman", PE, [](TeiInvoice& I) { I.AddNote("a", ""), I.AddNote("b", ""); }, ""},
    {"TaxCurrencyEqual", PE, [](TeiInvoice& I) { I.TaxCurrencyCode = "EUR", I.TaxTotalInTaxCurrency = D("19"); },
     "PEPPOL-EN16931-R005:0"},
    {"SchemeNotInPeppol", PE, [](TeiInvoice& I) { I.Seller.ElectronicAddress.Scheme = "0037"; }, "PEPPOL-EN16931-CL008:0"},
    {"AllowanceAmountOffBeyondSlack", PE,
     [](TeiInvoice& I) {
       TeiAllowanceCharge* a = AddAc(I.AllowanceCharges, false, "20.03");
       // 10 % of 200.00 is 20.00, so the amount of 20.03 is three cents off.
       a->BaseAmount = D("200.00"), a->Percentage = D("10"), a->VatCategory = "S", a->VatRate = D("19"), a->Reason = "Rabatt";
       // Rebuilds the totals with the allowance included, 100 - 20.03 = 79.97 net, to keep the
       // core sums correct.
       I.Calculate();
     },
     "PEPPOL-EN16931-R040:0"},
    {"GrossPriceWithoutDiscount", PE, [](TeiInvoice& I) { L1(I).GrossPrice = D("10.00"); }, "PEPPOL-EN16931-R046BG-25[1]:0"},
    {"BaseQuantityZero", PE, [](TeiInvoice& I) { L1(I).PriceBaseQuantity = D("0"); }, "PEPPOL-EN16931-R121BG-25[1]:0"},
    {"BadGln", PE, [](TeiInvoice& I) { I.Seller.ElectronicAddress.Value = "4000001000006"; }, "PEPPOL-COMMON-R040:0"},
    // Profiles.
    {"MinimumWithoutLines", {rsFacturXMinimum}, [](TeiInvoice& I) { I.Lines().clear(); }, "FX-PROFILE:2"},
    {"MinimumWithLine", {rsFacturXMinimum}, [](TeiInvoice& I) { I.TaxTotal = D("1"); }, "FX-PROFILE:2 FX-SCH-A-000:0"},
    {"BasicWLTaxTotalWrong", {rsFacturXBasicWL},
     [](TeiInvoice& I) {
       I.Lines().clear();
       // The breakdown still says 19, so BR-CO-14 fires, and 100 + 1 is not 119, so BR-CO-15 does
       // too. The MINIMUM row with the same change expects neither rule.
       I.TaxTotal = D("1");
     },
     "FX-PROFILE:2 BR-CO-14:0 BR-CO-15:0"},
    // NLCIUS and CIUS-RO.
    {"OrderLineReferenceForGermanSeller", NL, [](TeiInvoice& I) { L1(I).OrderLineReference = "1"; }, "BR-NL-13BG-25[1]:0"},
    {"DutchSellerLowerCase", NL,
     [](TeiInvoice& I) {
       // The lower-case code is itself an error, yet the Dutch rules still apply; the Romanian row
       // shows no such extra finding.
       I.Seller.Address.CountryCode = "nl";
       // A value made of blanks counts as no registration.
       I.Seller.LegalRegistration = TeiId::Create("  ", "0106");
     },
     "BR-CL-14:0 BR-NL-1:0"},
    {"DutchCreditNoteLineAllowanceCode", NL,
     [](TeiInvoice& I) {
       I.Seller.Address.CountryCode = "NL", I.Seller.VatId = "NL123456789B01";
       I.Seller.LegalRegistration = TeiId::Create("12345678", "0106");
       I.TypeCode = "381";
       // The credit note goes without any payment data, and the Dutch rules accept that.
       I.Payment.MeansCode.clear(), I.Payment.CreditTransfers.clear();
       TeiAllowanceCharge* a = AddAc(L1(I).AllowanceCharges, false, "0");
       a->ReasonCode = "95";
     },
     "BR-NL-32-3BG-25[1]:1"},
    {"RomanianSellerLowerCase", RO, [](TeiInvoice& I) { I.Seller.Address.CountryCode = "ro"; }, "BR-CL-14:0"},
    {"LongInvoiceNumber", RO, [](TeiInvoice& I) { I.Id = QString(201, u'9'); }, "BR-RO-L001:0"},
};
// The lambda turns each row's Name into the test name, so a failure points to its row.
INSTANTIATE_TEST_SUITE_P(Validation, EiValidationRulesTest, testing::ValuesIn(kRuleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

struct TCheckDigitCase {
  const char* Name;
  // Holds any check that takes a string and answers yes or no, which lets functions for quite
  // different identifiers share one table.
  std::function<bool(const QString&)> Check;
  const char* Value;
  bool Expected;
};

class EiCheckDigitTest : public testing::TestWithParam<TCheckDigitCase> {};

TEST_P(EiCheckDigitTest, Value) { EXPECT_EQ(GetParam().Check(QString::fromLatin1(GetParam().Value)), GetParam().Expected); }

// NorwegianCheckTen covers the case without a valid digit: the 6 has weight 2, 12 mod 11 is 1, and
// 11 - 1 = 10 does not fit one digit, so the number is refused whatever it ends in. BelgianOk
// works modulo 97: 04031707 leaves 96, and 97 - 96 = 01. GlnLongerRun shows that the GLN check is
// not tied to 13 digits, and IbanFourteen that an IBAN can be too short.
const TCheckDigitCase kCheckDigitCases[] = {
    {"IbanWithBlanks", EiIbanValid, "DE89 3704 0044 0532 0130 00", true},
    {"IbanLowerCase", EiIbanValid, "de89370400440532013000", true},
    {"IbanWrongCheck", EiIbanValid, "DE88370400440532013000", false},
    {"IbanFourteen", EiIbanValid, "DE893704004405", false},
    {"EmailMinimal", EiEmailLooksValid, "a@b", true},
    {"EmailStartsWithAt", EiEmailLooksValid, "@b", false},
    {"EmailEndsWithAt", EiEmailLooksValid, "a@", false},
    {"EmailEndsWithDot", EiEmailLooksValid, "a@b.", false},
    {"EmailBlank", EiEmailLooksValid, "a b@c", false},
    {"Gln", EiGlnValid, "4000001000005", true},
    {"GlnWrongCheck", EiGlnValid, "4000001000006", false},
    {"GlnLongerRun", EiGlnValid, "9482348239847239874", true},
    {"GlnNotDigits", EiGlnValid, "400000100000X", false},
    {"NorwegianOk", EiNorwegianOrgNumberValid, "974760673", true},
    {"NorwegianWrong", EiNorwegianOrgNumberValid, "974760674", false},
    {"NorwegianCheckTen", EiNorwegianOrgNumberValid, "000000060", false},
    {"BelgianOk", EiBelgianEnterpriseNumberValid, "0403170701", true},
    {"BelgianWrong", EiBelgianEnterpriseNumberValid, "0403170702", false},
};
INSTANTIATE_TEST_SUITE_P(Validation, EiCheckDigitTest, testing::ValuesIn(kCheckDigitCases),
                         [](const auto& I) { return std::string(I.param.Name); });
