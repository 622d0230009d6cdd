// The Peppol rules that read the document: one row per rule, each on a small UBL or CII
// document that carries just what the rule looks at, with a passing twin where the official
// rule's condition is narrow. Warnings are marked ":w".
#include "einvoice/xml/ombEInvoice.Schema.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Builds small UBL or CII documents out of XML fragments and checks exactly which Peppol findings
// each one produces. Constants and small builder functions supply the fragments, a table of cases
// joins them with the expected rule ids, and Document() wraps a case in the root, header and
// parties that its syntax needs. The parameterised test parses that text, passes it to
// EiAddPeppolDocumentFindings and compares the ids in the order they were reported. The table
// holds plain pointers into the fragment strings, so those strings must be defined above it and
// outlive it.
const char kProcess01[] = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
const char kPeppolSpecification[] = "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0";

// Rows fill this aggregate by position, and the defaults at the end let a typical row stop after
// Expected. A row that needs a later member must spell out the earlier ones: the row with type
// code 384 also writes false and kProcess01. New members therefore belong at the end, with a
// default, or existing rows shift.
struct TNationalCase {
  const char* Name;
  bool Cii;
  const char* Seller;  // inside the seller party
  const char* Buyer;   // inside the buyer party
  const char* Rest;    // further elements of the document (UBL: after the parties; CII: in the settlement)
  // Rule ids separated by one space, in the order the check reports them, with \":w\" appended to
  // a warning. An empty string means no finding may appear at all, so an unrelated rule that fires
  // also fails the row.
  const char* Expected;
  // In UBL this switches the root element and the name of the type code element. In CII it only
  // changes the default type code from 380 to 381.
  bool CreditNote = false;
  const char* Process = kProcess01;
  const char* TypeCode = nullptr;  // nullptr: 380, or 381 for a credit note
  const char* Header = "";         // CII: further elements of the exchanged document
};

const char kNlAddress[] =
    "<cac:PostalAddress><cbc:StreetName>Straat 1</cbc:StreetName><cbc:CityName>Utrecht</cbc:CityName>"
    "<cbc:PostalZone>3500</cbc:PostalZone><cac:Country><cbc:IdentificationCode>NL</cbc:IdentificationCode></cac:Country>"
    "</cac:PostalAddress>";
// Differs from kNlAddress only in the missing post code, so an address finding in rows that use it
// can have no other cause.
const char kNlAddressNoZone[] =
    "<cac:PostalAddress><cbc:StreetName>Straat 1</cbc:StreetName><cbc:CityName>Utrecht</cbc:CityName>"
    "<cac:Country><cbc:IdentificationCode>NL</cbc:IdentificationCode></cac:Country></cac:PostalAddress>";
const char kNlKvk[] = "<cac:PartyLegalEntity><cbc:CompanyID schemeID=\"0106\">12345678</cbc:CompanyID></cac:PartyLegalEntity>";
// The foreign counterpart in the national rows. It has a country but no street, city or post code,
// so a Dutch address rule applied to a foreign buyer by mistake would show up as an extra finding.
const char kBeAddress[] = "<cac:PostalAddress><cac:Country><cbc:IdentificationCode>BE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>";
const char kMeans30[] = "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode></cac:PaymentMeans>";
const char kPaid[] = "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">0.00</cbc:PayableAmount></cac:LegalMonetaryTotal>";
const char kDue[] = "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">10.00</cbc:PayableAmount></cac:LegalMonetaryTotal>";
const char kSeAddress[] = "<cac:PostalAddress><cac:Country><cbc:IdentificationCode>SE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>";
const char kSeOrg[] = "<cac:PartyLegalEntity><cbc:CompanyID>5560000001</cbc:CompanyID></cac:PartyLegalEntity>";
// It has no tax amounts, yet the text \"TaxTotal\" in it is enough to stop Document() from adding
// the default total. Otherwise the document would hold two totals with subtotals, the condition
// that the R053 row tests.
const char kSeRate25[] = "<cac:TaxTotal><cac:TaxSubtotal><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>25</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>";
const char kSeRate20[] = "<cac:TaxTotal><cac:TaxSubtotal><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>20</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>";
// Category E at 0 percent. The UBL form of SE-R-006 leaves it alone, while the CII twin kCiiExempt
// is reported.
const char kSeExempt[] = "<cac:TaxTotal><cac:TaxSubtotal><cac:TaxCategory><cbc:ID>E</cbc:ID><cbc:Percent>0</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>";

// Takes the whole number, country prefix included, and writes it unchanged, so a row can pass a
// malformed one.
QByteArray SeVat(const char* AId)
{
  return QByteArray("<cac:PartyTaxScheme><cbc:CompanyID>") + AId +
         "</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>";
}
// Two letters and twelve digits, 14 characters in all. It is built at start-up, so it has to stand
// above the seller strings that copy it; within one source file such objects are initialised from
// top to bottom.
const QByteArray kSeVatGood = SeVat("SE556000000101");

// Serves as seller and as buyer. It holds no register number, and the CII rows using it expect no
// NL-R-003 or NL-R-005, so a missing number is not reported, only one with a wrong or absent
// scheme.
const char kCiiNlSeller[] =
    "<ram:PostalTradeAddress><ram:PostcodeCode>3500</ram:PostcodeCode><ram:LineOne>Straat 1</ram:LineOne>"
    "<ram:CityName>Utrecht</ram:CityName><ram:CountryID>NL</ram:CountryID></ram:PostalTradeAddress>";
const char kCiiNlNoLine[] =
    "<ram:PostalTradeAddress><ram:PostcodeCode>3500</ram:PostcodeCode><ram:CityName>Utrecht</ram:CityName>"
    "<ram:CountryID>NL</ram:CountryID></ram:PostalTradeAddress>";
const char kCiiSe[] =
    "<ram:PostalTradeAddress><ram:CountryID>SE</ram:CountryID></ram:PostalTradeAddress>"
    "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VAT\">SE556000000101</ram:ID></ram:SpecifiedTaxRegistration>";
const char kCiiExempt[] =
    "<ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>E</ram:CategoryCode>"
    "<ram:RateApplicablePercent>0</ram:RateApplicablePercent></ram:ApplicableTradeTax>";
// Contains \"MonetarySummation\", so it replaces the default summation in Document() and does not
// add a second one.
const char kCiiDue[] =
    "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:TaxTotalAmount currencyID=\"EUR\">0.00</ram:TaxTotalAmount>"
    "<ram:DuePayableAmount>10.00</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>";
// One tax total in the invoice currency, where a row does not bring its own.
const char kCiiTaxTotal[] =
    "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:TaxTotalAmount currencyID=\"EUR\">0.00</ram:TaxTotalAmount>"
    "<ram:DuePayableAmount>0.00</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>";
const char kUblTaxTotal[] =
    "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxAmount currencyID=\"EUR\">0.00"
    "</cbc:TaxAmount></cac:TaxSubtotal></cac:TaxTotal>";

// Pastes the fragments in as they are, without escaping, so each must be balanced XML using only
// the prefixes declared on the root. Both syntaxes get the same specification identifier and the
// currency EUR, which leaves the process, type code, parties and remaining elements to the row.
QByteArray Document(const TNationalCase& C)
{
  // An explicit TypeCode wins, then CreditNote decides between 381 and 380. The default summation
  // is added only when Rest does not contain the text \"MonetarySummation\"; an empty Rest
  // therefore still yields one EUR tax total and 0.00 due, which is why NlCiiCreditNote reports
  // NL-R-001 but not NL-R-007.
  if (C.Cii)
    return QByteArray("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
                      "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
                      "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\"><rsm:ExchangedDocumentContext><ram:BusinessProcessSpecifiedDocumentContextParameter><ram:ID>") +
           C.Process + "</ram:ID></ram:BusinessProcessSpecifiedDocumentContextParameter><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>" +
           kPeppolSpecification + "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
           "<rsm:ExchangedDocument><ram:TypeCode>" + (C.TypeCode ? C.TypeCode : C.CreditNote ? "381" : "380") +
           "</ram:TypeCode>" + C.Header + "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement>"
           "<ram:SellerTradeParty>" + C.Seller + "</ram:SellerTradeParty><ram:BuyerTradeParty>" + C.Buyer +
           "</ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>"
           "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>" + C.Rest +
           (QByteArray(C.Rest).contains("MonetarySummation") ? "" : kCiiTaxTotal) + "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  // The root name is also part of the default namespace, so the two have to change together:
  // \"CreditNote\" gives a namespace ending in \"CreditNote-2\". Header is not used in this
  // syntax. The default tax total depends on a plain text search for \"TaxTotal\" in Rest;
  // \"LegalMonetaryTotal\" does not match, so kPaid and kDue still receive it.
  const QByteArray root = C.CreditNote ? "CreditNote" : "Invoice";
  return "<" + root + " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + root + "-2\" " +
         "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
         "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">" +
         "<cbc:CustomizationID>" + kPeppolSpecification + "</cbc:CustomizationID><cbc:ProfileID>" + C.Process + "</cbc:ProfileID>" +
         (C.CreditNote ? "<cbc:CreditNoteTypeCode>" + QByteArray(C.TypeCode ? C.TypeCode : "381") + "</cbc:CreditNoteTypeCode>"
                       : "<cbc:InvoiceTypeCode>" + QByteArray(C.TypeCode ? C.TypeCode : "380") + "</cbc:InvoiceTypeCode>") +
         "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cac:AccountingSupplierParty><cac:Party>" + C.Seller + "</cac:Party></cac:AccountingSupplierParty>"
         "<cac:AccountingCustomerParty><cac:Party>" + C.Buyer + "</cac:Party></cac:AccountingCustomerParty>" + C.Rest +
         (QByteArray(C.Rest).contains("TaxTotal") ? "" : kUblTaxTotal) + "</" + root + ">";
}

// Joins without separators, in the order given, which is also the element order in the document.
// Literals and byte arrays can be mixed because each literal converts to QByteArray.
QByteArray Cat(std::initializer_list<QByteArray> AParts)
{
  QByteArray out;
  for (const QByteArray& p : AParts) out += p;
  return out;
}

// Strings for the table that must live as long as the test.
const QByteArray kNlSellerFull = Cat({kNlAddress, kNlKvk});
const QByteArray kNlBuyerNoZone = Cat({kNlAddressNoZone, kNlKvk});
const QByteArray kNlBuyerFull = Cat({kNlAddress, kNlKvk});
const QByteArray kNlSellerWrongScheme = Cat({kNlAddress, "<cac:PartyLegalEntity><cbc:CompanyID schemeID=\"0088\">1</cbc:CompanyID></cac:PartyLegalEntity>"});
const QByteArray kNlBuyerNoScheme = Cat({kNlAddress, "<cac:PartyLegalEntity><cbc:CompanyID>1</cbc:CompanyID></cac:PartyLegalEntity>"});
const QByteArray kMeansPaid = Cat({kMeans30, kPaid});
const QByteArray kMeans31Paid = Cat({"<cac:PaymentMeans><cbc:PaymentMeansCode>31</cbc:PaymentMeansCode></cac:PaymentMeans>", kPaid});
// The representative's address lacks the post code, and kPaid keeps the amount due at zero so that
// NL-R-007 does not join NL-R-006.
const QByteArray kTaxRepNl = Cat({"<cac:TaxRepresentativeParty>", kNlAddressNoZone, "</cac:TaxRepresentativeParty>", kPaid});
// The line points to an order line while the document names no order, which is the condition for
// NL-R-009.
const QByteArray kOrderLine = Cat({kPaid, "<cac:InvoiceLine><cac:OrderLineReference><cbc:LineID>1</cbc:LineID></cac:OrderLineReference></cac:InvoiceLine>"});
const QByteArray kSeSellerGood = Cat({kSeAddress, kSeVatGood, kSeOrg});
// Two letters and eleven digits make 13 characters, one fewer than the good number, so only the
// length rule SE-R-001 is expected.
const QByteArray kSeSellerShortVat = Cat({kSeAddress, SeVat("SE55600000010"), kSeOrg});
// Two letters, ten digits and \"AB\" make 14 characters. The length is right, so SE-R-002 is
// reported alone for the letters after the prefix.
const QByteArray kSeSellerLetters = Cat({kSeAddress, SeVat("SE5560000001AB"), kSeOrg});
// Adds a second tax scheme, TAX, next to the valid VAT one. SE-R-005 looks at its text:
// \"F-skatt\" alone is reported, the full phrase in the next constant is accepted.
const QByteArray kSeSellerFskatt = Cat({kSeAddress, kSeVatGood, kSeOrg,
                                        "<cac:PartyTaxScheme><cbc:CompanyID>F-skatt</cbc:CompanyID><cac:TaxScheme><cbc:ID>TAX</cbc:ID>"
                                        "</cac:TaxScheme></cac:PartyTaxScheme>"});
const QByteArray kSeSellerGodkand = Cat({kSeAddress, kSeVatGood, kSeOrg,
                                         "<cac:PartyTaxScheme><cbc:CompanyID>Godkänd för F-skatt</cbc:CompanyID><cac:TaxScheme><cbc:ID>TAX</cbc:ID>"
                                         "</cac:TaxScheme></cac:PartyTaxScheme>"});
const QByteArray kCiiSeExempt = Cat({kCiiExempt, kCiiDue});
// The reference to an earlier invoice keeps NL-R-001 quiet, so the credit note with type code 380
// reports only PEPPOL-EN16931-P0101.
const QByteArray kReferencedMeansPaid = Cat(
    {"<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>1</cbc:ID></cac:InvoiceDocumentReference></cac:BillingReference>",
     kMeansPaid});
// The note holds a single blank, which shows that R008 treats an element with nothing but white
// space as empty.
const QByteArray kMeansPaidEmptyNote = Cat({kMeansPaid, "<cbc:Note> </cbc:Note>"});
const QByteArray kCiiMeansDue = Cat({"<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>30</ram:TypeCode></ram:SpecifiedTradeSettlementPaymentMeans>", kCiiDue});

// The country is in lower case on purpose: the German rows work only if the check folds case
// before comparing.
const char kDeAddress[] = "<cac:PostalAddress><cac:Country><cbc:IdentificationCode>de</cbc:IdentificationCode></cac:Country></cac:PostalAddress>";
const char kDeVat[] = "<cac:PartyTaxScheme><cbc:CompanyID>DE123456789</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>";
const char kDeSepa[] = "<cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">DE98ZZZ09999999999</cbc:ID></cac:PartyIdentification>";
// A line in category S is what makes DE-R-016 ask for the seller's tax identifier. The corrected
// invoice in Germany has no such line, so its seller without an identifier is not reported.
const char kLineS[] = "<cac:InvoiceLine><cac:Item><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID></cac:ClassifiedTaxCategory></cac:Item></cac:InvoiceLine>";
const char kAccount[] = "<cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051</cbc:ID></cac:PayeeFinancialAccount>";
const char kCard[] = "<cac:CardAccount><cbc:PrimaryAccountNumberID>1234</cbc:PrimaryAccountNumberID></cac:CardAccount>";
const char kMandate[] = "<cac:PaymentMandate><cbc:ID>M1</cbc:ID></cac:PaymentMandate>";
// Writes the code as given, blanks included; \" 54 \" relies on this. The parts follow the code
// inside the same payment means, so each row chooses which account, card or mandate is present.
QByteArray Means(const char* ACode, std::initializer_list<const char*> AParts)
{
  QByteArray out = QByteArray("<cac:PaymentMeans><cbc:PaymentMeansCode>") + ACode + "</cbc:PaymentMeansCode>";
  for (const char* p : AParts) out += p;
  return out + "</cac:PaymentMeans>";
}
// The name goes into an attribute unescaped, so it must not contain quotes, ampersands or angle
// brackets.
QByteArray Attachment(const char* AName)
{
  return QByteArray("<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject "
                    "mimeCode=\"application/pdf\" filename=\"") + AName + "\">QQ==</cbc:EmbeddedDocumentBinaryObject>"
                    "</cac:Attachment></cac:AdditionalDocumentReference>";
}
QByteArray Terms(const char* ANote)
{
  return QByteArray("<cac:PaymentTerms><cbc:Note>") + ANote + "</cbc:Note></cac:PaymentTerms>";
}
const QByteArray kDeSeller = Cat({kDeAddress, kDeVat});
const QByteArray kDeSellerSepa = Cat({kDeSepa, kDeAddress, kDeVat});
const QByteArray kDeTransfer = Cat({Means("30", {kAccount}), kLineS});
// Gives the representative only a name and no tax identifier. The row expects no finding, so its
// presence alone satisfies DE-R-016.
const QByteArray kDeRepresented = Cat({"<cac:TaxRepresentativeParty><cac:PartyName><cbc:Name>R</cbc:Name></cac:PartyName></cac:TaxRepresentativeParty>", kLineS});
// The text is well formed except that no line break follows the closing #. Its two neighbours
// isolate the other conditions: the break alone makes it pass, and 2,00 in place of 2.00 fails
// even with the break.
const QByteArray kDeSkontoNoBreak = Terms("#SKONTO#TAGE=14#PROZENT=2.00#");
const QByteArray kDeSkontoBreak = Terms("#SKONTO#TAGE=14#PROZENT=2.00#\n");
const QByteArray kDeSkontoComma = Terms("#SKONTO#TAGE=14#PROZENT=2,00#\n");
// The repeated name is not adjacent, with b.pdf between the two a.pdf, so comparing neighbours
// would miss it. A single DE-R-022 is expected for the document.
const QByteArray kDeSameNames = Cat({Attachment("a.pdf"), Attachment("b.pdf"), Attachment("a.pdf")});
const QByteArray kDeNamesByCase = Cat({Attachment("a.pdf"), Attachment("A.pdf")});
const QByteArray kDeTransferCard = Means("58", {kCard});
// Code 54 is surrounded by blanks and the DE-R-024 pair is still expected, so the code must be
// trimmed before it is compared. An account without a card breaks both parts of the rule.
const QByteArray kDeCardAccount = Means(" 54 ", {kAccount});
// Has an account but no mandate. DE-R-030 and DE-R-031 are not expected here, so they depend on a
// mandate being present.
const QByteArray kDeDebitAccount = Means("59", {kAccount});
// The mandate lacks the payer's account, and this row's seller has no SEPA identifier. The
// complete twin supplies both, through kDeMandateFull and kDeSellerSepa, and then nothing is
// reported.
const QByteArray kDeMandateOnly = Means("59", {kMandate});
const QByteArray kDeMandateFull = Means("59", {"<cac:PaymentMandate><cbc:ID>M1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>DE02120300000000202051"
                                               "</cbc:ID></cac:PayerFinancialAccount></cac:PaymentMandate>"});

// Brings its own EUR tax total with one subtotal, so Document() adds none and the exemption code
// is the only thing under test.
QByteArray UblCategory(const char* AId, const char* AReason)
{
  return QByteArray("<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxAmount currencyID=\"EUR\">"
                    "0.00</cbc:TaxAmount><cac:TaxCategory><cbc:ID>") + AId + "</cbc:ID><cbc:TaxExemptionReasonCode>" + AReason +
         "</cbc:TaxExemptionReasonCode></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>";
}
// Each copy contains a subtotal, which gives two totals of the same kind and so R053.
const QByteArray kTwoTotalsWithSubtotals = Cat({kUblTaxTotal, kUblTaxTotal});
// Names USD as tax currency while the only total is in EUR. Both R054 and R055 are expected from
// this one gap.
const QByteArray kTaxCurrencyAlone = Cat({"<cbc:TaxCurrencyCode>USD</cbc:TaxCurrencyCode>", kUblTaxTotal});
// The code is in lower case and still leads to P0105 on category E, so the comparison ignores
// case. The same code on category O is accepted.
const QByteArray kExemptOutsideScope = UblCategory("E", "vatex-eu-o");
const QByteArray kOutsideScope = UblCategory("O", "VATEX-EU-O");
const QByteArray kIndicatorYes = "<cac:AllowanceCharge><cbc:ChargeIndicator>yes</cbc:ChargeIndicator></cac:AllowanceCharge>";
const QByteArray kPriceCharge =
    "<cac:InvoiceLine><cac:Price><cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator></cac:AllowanceCharge></cac:Price>"
    "</cac:InvoiceLine>";
const QByteArray kLineReferenceUntyped =
    "<cac:InvoiceLine><cac:DocumentReference><cbc:ID>x</cbc:ID></cac:DocumentReference></cac:InvoiceLine>";
// Has the right form but is no real day: February 2024 ends on the 29th. F001 must therefore check
// the calendar as well as the pattern.
const QByteArray kDayOutOfMonth = "<cac:InvoicePeriod><cbc:StartDate>2024-02-30</cbc:StartDate></cac:InvoicePeriod>";
// Both amounts sit in one summation and share the currency EUR. In CII, R053 thus counts tax total
// amounts and not summations.
const QByteArray kCiiTwoTaxTotals =
    "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:TaxTotalAmount currencyID=\"EUR\">1.00</ram:TaxTotalAmount>"
    "<ram:TaxTotalAmount currencyID=\"EUR\">1.00</ram:TaxTotalAmount><ram:DuePayableAmount>0.00</ram:DuePayableAmount>"
    "</ram:SpecifiedTradeSettlementHeaderMonetarySummation>";
const QByteArray kCiiTaxCurrencyAlone = Cat({"<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>", kCiiTaxTotal});
// 31 December 1999 is a real day in the right format, yet F001 is expected, so the CII form also
// restricts the year.
const QByteArray kCiiDateOfLastCentury =
    Cat({"<ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString format=\"102\">19991231</udt:DateTimeString>"
         "</ram:StartDateTime></ram:BillingSpecifiedPeriod>", kCiiTaxTotal});
const char kCiiNoteWithSubject[] =
    "<ram:IncludedNote><ram:Content>n</ram:Content><ram:SubjectCode>AAI</ram:SubjectCode></ram:IncludedNote>";

// The byte arrays convert to const char* here, so the rows own nothing and every string must
// already be built. Rows come in groups: general process and type code rules, the Netherlands,
// Sweden, Germany, then structure rules. A new row should satisfy all rules except the one it
// tests, or list the extra ids in reported order, as NlCiiStreetMissing does with NL-R-002 and
// NL-R-007.
const TNationalCase kCases[] = {
    {"ProcessOtherForm", false, kNlSellerFull, kNlBuyerFull, kMeansPaid, "PEPPOL-EN16931-R007", false, "urn:fdc:peppol.eu:2017:poacc:billing:1:1.0"},
    {"ProcessOtherFormCii", true, kCiiNlSeller, kCiiNlSeller, kCiiMeansDue, "PEPPOL-EN16931-R007", false, "billing 01"},
    {"EmptyElement", false, kNlSellerFull, kNlBuyerFull, kMeansPaidEmptyNote, "PEPPOL-EN16931-R008"},
    {"InvoiceTypeCodeOutsideProcess01", false, kNlSellerFull, kNlBuyerFull, kMeansPaid, "PEPPOL-EN16931-P0100", false, kProcess01, "381"},
    {"InvoiceTypeCodeUnderAnotherProcess", false, kNlSellerFull, kNlBuyerFull, kMeansPaid, "", false, "urn:fdc:peppol.eu:2017:poacc:billing:02:1.0", "381"},
    {"CreditNoteTypeCodeOutsideProcess01", false, kNlSellerFull, kNlBuyerFull, kReferencedMeansPaid, "PEPPOL-EN16931-P0101", true, kProcess01, "380"},
    // The official CII path names the document in the wrong namespace: the rule never fires.
    {"CiiTypeCodeNeverAsked", true, kCiiNlSeller, kCiiNlSeller, kCiiMeansDue, "", false, kProcess01, "999"},
    {"NlComplete", false, kNlSellerFull, kNlBuyerFull, kMeansPaid, ""},
    {"NlCreditNoteWithoutInvoiceReference", false, kNlSellerFull, kBeAddress, kMeansPaid, "NL-R-001", true},
    {"NlSellerAddressWithoutPostCode", false, kNlAddressNoZone, kBeAddress, kMeansPaid, "NL-R-002"},
    {"NlSellerRegisterNotKvkOrOin", false, kNlSellerWrongScheme, kBeAddress, kMeansPaid, "NL-R-003"},
    {"NlBuyerAddressWithoutPostCode", false, kNlSellerFull, kNlBuyerNoZone, kMeansPaid, "NL-R-004"},
    {"NlForeignBuyerAddressNotAsked", false, kNlSellerFull, kBeAddress, kMeansPaid, ""},
    {"NlBuyerRegisterWithoutScheme", false, kNlSellerFull, kNlBuyerNoScheme, kMeansPaid, "NL-R-005"},
    {"NlTaxRepresentativeAddress", false, kNlSellerFull, kBeAddress, kTaxRepNl, "NL-R-006"},
    {"NlAmountDueWithoutPaymentMeans", false, kNlSellerFull, kBeAddress, kDue, "NL-R-007"},
    {"NlNothingDueNeedsNoMeans", false, kNlSellerFull, kBeAddress, kPaid, ""},
    {"NlPaymentMeansCodeForDutchBuyer", false, kNlSellerFull, kNlBuyerFull, kMeans31Paid, "NL-R-008"},
    {"NlOrderLineWithoutOrder", false, kNlSellerFull, kBeAddress, kOrderLine, "NL-R-009"},
    {"NlCiiStreetMissing", true, kCiiNlNoLine, kCiiNlSeller, kCiiDue, "NL-R-002 NL-R-007"},
    {"NlCiiCreditNote", true, kCiiNlSeller, "", "", "NL-R-001", true},
    {"SeComplete", false, kSeSellerGood, kBeAddress, kSeRate25, ""},
    {"SeVatNumberOf13", false, kSeSellerShortVat, kBeAddress, kSeRate25, "SE-R-001"},
    {"SeVatNumberWithLetters", false, kSeSellerLetters, kBeAddress, kSeRate25, "SE-R-002"},
    {"SeTaxNumberNotFskatt", false, kSeSellerFskatt, kBeAddress, kSeRate25, "SE-R-005"},
    {"SeTaxNumberFskatt", false, kSeSellerGodkand, kBeAddress, kSeRate25, ""},
    {"SeStandardRate20", false, kSeSellerGood, kBeAddress, kSeRate20, "SE-R-006"},
    {"SeUblExemptNotAsked", false, kSeSellerGood, kBeAddress, kSeExempt, ""},
    // The CII form of SE-R-006 asks every tax, whatever its category.
    {"SeCiiExemptAsked", true, kCiiSe, "", kCiiSeExempt, "SE-R-006"},
    // German rules: seller and buyer with a German address (the country compared in upper case).
    {"DeComplete", false, kDeSeller, kDeAddress, kDeTransfer, ""},
    {"DeTaxedWithoutTaxIdentifier", false, kDeAddress, kDeAddress, kDeTransfer, "DE-R-016"},
    {"DeTaxedWithRepresentative", false, kDeAddress, kDeAddress, kDeRepresented, ""},
    {"DeForeignBuyerNotAsked", false, kDeAddress, kBeAddress, kDeTransfer, ""},
    {"DeSkontoWithoutLineBreak", false, kDeSeller, kDeAddress, kDeSkontoNoBreak, "DE-R-018"},
    {"DeSkontoWithLineBreak", false, kDeSeller, kDeAddress, kDeSkontoBreak, ""},
    {"DeSkontoDecimalComma", false, kDeSeller, kDeAddress, kDeSkontoComma, "DE-R-018"},
    {"DeAttachmentNameRepeated", false, kDeSeller, kDeAddress, kDeSameNames, "DE-R-022"},
    // The official rule compares the names exactly, whatever its text says about case.
    {"DeAttachmentNamesDifferInCase", false, kDeSeller, kDeAddress, kDeNamesByCase, ""},
    {"DeTransferWithCardOnly", false, kDeSeller, kDeAddress, kDeTransferCard, "DE-R-019:w DE-R-023-1 DE-R-023-2"},
    {"DeCardCodeWithBlanks", false, kDeSeller, kDeAddress, kDeCardAccount, "DE-R-024-1 DE-R-024-2"},
    {"DeDebitWithAccount", false, kDeSeller, kDeAddress, kDeDebitAccount, "DE-R-020:w DE-R-025-1 DE-R-025-2"},
    {"DeMandateWithoutCreditorOrAccount", false, kDeSeller, kDeAddress, kDeMandateOnly, "DE-R-020:w DE-R-030 DE-R-031"},
    {"DeMandateComplete", false, kDeSellerSepa, kDeAddress, kDeMandateFull, ""},
    // Structure rules that the model cannot see: totals by kind, indicators, line references,
    // date forms, exemption codes and the German type codes.
    {"TwoTaxTotalsWithSubtotals", false, kBeAddress, kBeAddress, kTwoTotalsWithSubtotals, "PEPPOL-EN16931-R053"},
    {"TaxCurrencyWithoutItsTotal", false, kBeAddress, kBeAddress, kTaxCurrencyAlone, "PEPPOL-EN16931-R054 PEPPOL-EN16931-R055"},
    {"ExemptionOutsideScopeOnE", false, kBeAddress, kBeAddress, kExemptOutsideScope, "PEPPOL-EN16931-P0105"},
    {"ExemptionOutsideScopeOnO", false, kBeAddress, kBeAddress, kOutsideScope, ""},
    {"CorrectedInvoiceAbroad", false, kBeAddress, kBeAddress, "", "PEPPOL-EN16931-P0112", false, kProcess01, "384"},
    {"CorrectedInvoiceInGermany", false, kDeAddress, kDeAddress, "", "DE-R-026:w", false, kProcess01, "384"},
    {"IndicatorNotBoolean", false, kBeAddress, kBeAddress, kIndicatorYes, "PEPPOL-EN16931-R043"},
    {"ChargeOnPrice", false, kBeAddress, kBeAddress, kPriceCharge, "PEPPOL-EN16931-R044"},
    {"LineReferenceWithoutObjectCode", false, kBeAddress, kBeAddress, kLineReferenceUntyped, "PEPPOL-EN16931-R101"},
    {"DateOutOfCalendar", false, kBeAddress, kBeAddress, kDayOutOfMonth, "PEPPOL-EN16931-F001"},
    {"CiiNoteWithSubject", true, "", "", "", "PEPPOL-EN16931-R002", false, kProcess01, nullptr, kCiiNoteWithSubject},
    {"CiiTwoTaxTotals", true, "", "", kCiiTwoTaxTotals, "PEPPOL-EN16931-R053"},
    {"CiiTaxCurrencyWithoutItsTotal", true, "", "", kCiiTaxCurrencyAlone, "PEPPOL-EN16931-R054 PEPPOL-EN16931-R055"},
    {"CiiDateOfLastCentury", true, "", "", kCiiDateOfLastCentury, "PEPPOL-EN16931-F001"},
};

class EiPeppolDocumentTest : public testing::TestWithParam<TNationalCase> {};

TEST_P(EiPeppolDocumentTest, Findings)
{
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(Document(GetParam()));
  TeiValidationResult r;
  EiAddPeppolDocumentFindings(*doc, r);
  QStringList ids;
  // Keeps the order and any repeats, so a rule reported twice makes the joined text differ from a
  // row that lists it once.
  for (const TeiFinding& f : r.Findings()) {
    // An info finding ends the test for this row, because the id list has a mark for warnings only
    // and would show it as an error.
    ASSERT_NE(f.Severity, svInfo);
    ids << f.RuleId + (f.Severity == svWarning ? QStringLiteral(":w") : QString());
  }
  // Compared as std::string so that a failure prints both lists as readable text.
  EXPECT_EQ(ids.join(u' ').toStdString(), GetParam().Expected);
}

// ValuesIn copies the rows, but the copies still point into the same strings. GoogleTest requires
// each generated name to be unique and made of letters, digits or underscores, so Name has to
// follow that.
INSTANTIATE_TEST_SUITE_P(Validation, EiPeppolDocumentTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
