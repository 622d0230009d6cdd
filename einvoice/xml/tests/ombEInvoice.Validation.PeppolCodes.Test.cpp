// Peppol code lists, currencies, price units, the specification identifier, identifier formats
// and the German warnings, and the XRechnung rule on external document locations: each rule on a
// small complete invoice (UBL and CII where the rule has both forms) with one edit that makes it
// fire and one that keeps it quiet. The same documents go through the official rules under Saxon,
// which must name the same rules with the same weight. Warnings are marked ":w".
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "ombEInvoice.OfficialRules.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Document puts this in for @GUIDELINE@ unless the case edits that mark. The R004 cases vary its
// end: billing:2.0 fires the rule, while 3.0 followed by #conformant#x stays quiet.
const char kPeppolId[] = "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0";
const char kXRechnungId[] = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";

// Shared by the tax breakdown of kUbl and by UBL_CHARGE, so that an added allowance or charge
// falls into the category and rate the breakdown already holds, S at 19 percent. Only a macro can
// be joined with the literals around it.
#define UBL_TAX_CATEGORY "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory>"

// A German invoice between German parties that the rules under test leave alone.
const char kUbl[] =
    "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
    "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
    "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
    "<cbc:CustomizationID>@GUIDELINE@</cbc:CustomizationID><cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>"
    "<cbc:ID>R-1</cbc:ID><cbc:IssueDate>2024-01-15</cbc:IssueDate><cbc:DueDate>2024-02-15</cbc:DueDate>"
    "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><!--TAXCURRENCY-->"
    "<cbc:BuyerReference>04011000-12345-03</cbc:BuyerReference><!--PERIOD--><!--REFERENCES-->"
    "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID schemeID=\"@ENDPOINTSCHEME@\">@ENDPOINT@</cbc:EndpointID><!--SELLERID-->"
    "<cac:PartyName><cbc:Name>Lieferant GmbH</cbc:Name></cac:PartyName><cac:PostalAddress><cbc:StreetName>Hauptstr. 1</cbc:StreetName>"
    "<cbc:CityName>Berlin</cbc:CityName><cbc:PostalZone>10115</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode>"
    "</cac:Country></cac:PostalAddress><cac:PartyTaxScheme><cbc:CompanyID>DE123456789</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
    "</cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity><cbc:RegistrationName>Lieferant GmbH</cbc:RegistrationName><!--SELLERLEGAL-->"
    "</cac:PartyLegalEntity><cac:Contact><cbc:Name>Frau Muster</cbc:Name><cbc:Telephone>@PHONE@</cbc:Telephone>"
    "<cbc:ElectronicMail>@MAIL@</cbc:ElectronicMail></cac:Contact></cac:Party></cac:AccountingSupplierParty>"
    "<cac:AccountingCustomerParty><cac:Party><cbc:EndpointID schemeID=\"EM\">einkauf@kunde.de</cbc:EndpointID>"
    "<cac:PostalAddress><cbc:StreetName>Nebenstr. 2</cbc:StreetName><cbc:CityName>Hamburg</cbc:CityName><cbc:PostalZone>20095</cbc:PostalZone>"
    "<cac:Country><cbc:IdentificationCode>@BUYERCOUNTRY@</cbc:IdentificationCode></cac:Country></cac:PostalAddress>"
    "<cac:PartyLegalEntity><cbc:RegistrationName>Kunde AG</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>"
    "<!--MEANS-->"
    "<cac:PaymentTerms><cbc:Note>30 Tage netto</cbc:Note></cac:PaymentTerms><!--CHARGES-->"
    "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">19.00</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"EUR\">100.00"
    "</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"EUR\">19.00</cbc:TaxAmount>" UBL_TAX_CATEGORY "</cac:TaxSubtotal></cac:TaxTotal><!--TAXTOTAL-->"
    "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"EUR\">100.00</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount "
    "currencyID=\"EUR\">100.00</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID=\"EUR\">119.00</cbc:TaxInclusiveAmount>"
    "<cbc:PayableAmount currencyID=\"EUR\">119.00</cbc:PayableAmount></cac:LegalMonetaryTotal>"
    "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode=\"C62\">1</cbc:InvoicedQuantity><cbc:LineExtensionAmount "
    "currencyID=\"EUR\">100.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>Ware</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
    "<cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item><cac:Price>"
    "<cbc:PriceAmount currencyID=\"@PRICECURRENCY@\">100.00</cbc:PriceAmount><!--BASEQUANTITY--></cac:Price></cac:InvoiceLine></Invoice>";

// The CII counterpart of kUbl with the same amounts: a line of 100.00, 19.00 tax and 119.00 due.
// Price currency, buyer country, phone, mail, payment means and invoice period have no mark here,
// so an edit with one of those marks would leave the text as it is and the case would test
// nothing. @TAXTOTALCURRENCY@ exists only here. SELLERID stands before the name and SELLERLEGAL
// after it, as the order of the party's elements asks.
const char kCii[] =
    "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
    "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
    "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\" "
    "xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\">"
    "<rsm:ExchangedDocumentContext><ram:BusinessProcessSpecifiedDocumentContextParameter><ram:ID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0"
    "</ram:ID></ram:BusinessProcessSpecifiedDocumentContextParameter><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>@GUIDELINE@</ram:ID>"
    "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
    "<rsm:ExchangedDocument><ram:ID>R-1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime><udt:DateTimeString format=\"102\">20240115"
    "</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>"
    "<rsm:SupplyChainTradeTransaction><ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID>"
    "</ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct><ram:Name>Ware</ram:Name></ram:SpecifiedTradeProduct>"
    "<ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>100.00</ram:ChargeAmount><!--BASEQUANTITY-->"
    "</ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement><ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"C62\">1"
    "</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery><ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode>"
    "<ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
    "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>100.00</ram:LineTotalAmount>"
    "</ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>"
    "<ram:ApplicableHeaderTradeAgreement><ram:BuyerReference>04011000-12345-03</ram:BuyerReference>"
    "<ram:SellerTradeParty><!--SELLERID--><ram:Name>Lieferant GmbH</ram:Name><!--SELLERLEGAL--><ram:DefinedTradeContact><ram:PersonName>Frau Muster"
    "</ram:PersonName><ram:TelephoneUniversalCommunication><ram:CompleteNumber>030 1234567</ram:CompleteNumber></ram:TelephoneUniversalCommunication>"
    "<ram:EmailURIUniversalCommunication><ram:URIID>info@lieferant.de</ram:URIID></ram:EmailURIUniversalCommunication></ram:DefinedTradeContact>"
    "<ram:PostalTradeAddress><ram:PostcodeCode>10115</ram:PostcodeCode><ram:LineOne>Hauptstr. 1</ram:LineOne><ram:CityName>Berlin</ram:CityName>"
    "<ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress><ram:URIUniversalCommunication><ram:URIID schemeID=\"@ENDPOINTSCHEME@\">"
    "@ENDPOINT@</ram:URIID></ram:URIUniversalCommunication><ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE123456789</ram:ID>"
    "</ram:SpecifiedTaxRegistration></ram:SellerTradeParty>"
    "<ram:BuyerTradeParty><ram:Name>Kunde AG</ram:Name><ram:PostalTradeAddress><ram:PostcodeCode>20095</ram:PostcodeCode><ram:LineOne>Nebenstr. 2"
    "</ram:LineOne><ram:CityName>Hamburg</ram:CityName><ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress><ram:URIUniversalCommunication>"
    "<ram:URIID schemeID=\"EM\">einkauf@kunde.de</ram:URIID></ram:URIUniversalCommunication></ram:BuyerTradeParty><!--REFERENCES-->"
    "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeDelivery><ram:ActualDeliverySupplyChainEvent><ram:OccurrenceDateTime>"
    "<udt:DateTimeString format=\"102\">20240110</udt:DateTimeString></ram:OccurrenceDateTime></ram:ActualDeliverySupplyChainEvent>"
    "</ram:ApplicableHeaderTradeDelivery><ram:ApplicableHeaderTradeSettlement><!--TAXCURRENCY--><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
    "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>"
    "DE02120300000000202051</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>"
    "<ram:ApplicableTradeTax><ram:CalculatedAmount>19.00</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>100.00"
    "</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
    "<!--CHARGES--><ram:SpecifiedTradePaymentTerms><ram:DueDateDateTime><udt:DateTimeString format=\"102\">20240215</udt:DateTimeString>"
    "</ram:DueDateDateTime></ram:SpecifiedTradePaymentTerms><ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>100.00"
    "</ram:LineTotalAmount><ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID=\"@TAXTOTALCURRENCY@\">19.00"
    "</ram:TaxTotalAmount><!--TAXTOTAL--><ram:GrandTotalAmount>119.00</ram:GrandTotalAmount><ram:DuePayableAmount>119.00</ram:DuePayableAmount>"
    "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>"
    "</rsm:CrossIndustryInvoice>";

// One replacement in the template. It hits all occurrences of Mark, and a Mark that the template
// lacks changes nothing and raises no error.
struct TEdit {
  const char* Mark;
  const char* Text;
};

// A row of the table, used twice: the parameterised test compares our findings with Expected, and
// the oracle test compares them with the official rules. An error shared by our rule and the
// expectation still shows in the second.
struct TCodeCase {
  // Names the test and keys the official answers in the oracle test, so it must be unique and, as
  // googletest asks, hold only letters, digits and underscores.
  const char* Name;
  bool Cii;
  // Copying a case copies only the view of this list, not the edits. They live as long as kCases,
  // which is static; a case built inside a function would leave the view dangling once the
  // function returns.
  std::initializer_list<TEdit> Edits;
  // Has to be spelt just as Joined gives it: one blank between ids, :w after a warning. Empty
  // means that none of the rules in UnderTest fires; others may.
  const char* Expected;  // the rules under test that fire, sorted
  // Only selects the official rule set in the oracle test. It does not touch the document, so the
  // case must edit @GUIDELINE@ as well.
  bool XRechnung = false;
};

// The macros from here on build elements by joining adjacent literals, so each argument must be a
// literal or another such macro; kXRechnungId would not compile there. The code decides whether
// the IBAN matters: the same bad account gives DE-R-019 under 58 and nothing under 30.
#define UBL_MEANS(CODE, INNER) "<cac:PaymentMeans><cbc:PaymentMeansCode>" CODE "</cbc:PaymentMeansCode>" INNER "</cac:PaymentMeans>"
// Where a credit transfer has its IBAN. The good account ends in 51 and the bad one in 52; a
// change of one digit breaks the mod 97 check of an IBAN. The good one is also quiet when written
// in groups with blanks.
#define UBL_ACCOUNT(IBAN) "<cac:PayeeFinancialAccount><cbc:ID>" IBAN "</cbc:ID></cac:PayeeFinancialAccount>"
// A direct debit is judged by the payer's account inside the mandate. Its cases use code 59 and
// add a seller identifier of scheme SEPA.
#define UBL_MANDATE(IBAN) "<cac:PaymentMandate><cbc:ID>M1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>" IBAN "</cbc:ID></cac:PayerFinancialAccount></cac:PaymentMandate>"
// The amount is 0.00, so the line sum, the tax base and the totals of kUbl stay right and only the
// reason code is tested. INDICATOR false makes it an allowance, judged by CL002 (101 fires, 95
// does not); true makes it a charge, judged by CL003 (ZZX fires, FC does not, even with blanks
// around it).
#define UBL_CHARGE(INDICATOR, CODE)                                                                                             \
  "<cac:AllowanceCharge><cbc:ChargeIndicator>" INDICATOR "</cbc:ChargeIndicator><cbc:AllowanceChargeReasonCode>" CODE           \
  "</cbc:AllowanceChargeReasonCode><cbc:AllowanceChargeReason>Grund</cbc:AllowanceChargeReason><cbc:Amount currencyID=\"EUR\">0.00</cbc:Amount>" \
  UBL_TAX_CATEGORY "</cac:AllowanceCharge>"
#define UBL_ATTACHMENT(MIME)                                                                                                   \
  "<cac:AdditionalDocumentReference><cbc:ID>A1</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"" MIME      \
  "\" filename=\"a\">QQ==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"
// Carries a location in place of an embedded file. For BR-TMP-2 the form of the address counts:
// rechnung/anhang.pdf has no scheme and gives the warning, an https address gives none.
#define UBL_EXTERNAL(URI)                                                                                                      \
  "<cac:AdditionalDocumentReference><cbc:ID>A1</cbc:ID><cac:Attachment><cac:ExternalReference><cbc:URI>" URI                    \
  "</cbc:URI></cac:ExternalReference></cac:Attachment></cac:AdditionalDocumentReference>"
// Fills SELLERID, with the scheme deciding which identifier rule applies. For 0151 the check is
// the weighted ABN sum: take 1 off the first digit and weigh the digits by 10, 1, 3, 5 and on to
// 19. 51824753556 gives 534 = 6 * 89 and passes; with a final 7 it gives 553, which 89 does not
// divide.
#define UBL_SELLER_ID(SCHEME, ID) "<cac:PartyIdentification><cbc:ID schemeID=\"" SCHEME "\">" ID "</cbc:ID></cac:PartyIdentification>"
// Fills SELLERLEGAL, after the registration name. Scheme 0007 is checked by the Luhn sum:
// 5560000001 gives 1 + 5 + 3 + 1 = 10 and passes, 5560000002 gives 11 and fires R049. Under scheme
// 0210 a personal code of 16 characters is quiet, while the 5 digits of 12345 give the R045
// warning.
#define UBL_LEGAL_ID(SCHEME, ID) "<cbc:CompanyID schemeID=\"" SCHEME "\">" ID "</cbc:CompanyID>"
// A second tax total without a breakdown, for the tax currency. Beside 19.00 EUR, 20.00 USD stays
// quiet while -20.00 USD fires R055: the two must share a sign, not a value. Its cases declare USD
// as TaxCurrencyCode too, so that the amount is not in a stray currency.
#define UBL_TAX_TOTAL(CURRENCY, AMOUNT) "<cac:TaxTotal><cbc:TaxAmount currencyID=\"" CURRENCY "\">" AMOUNT "</cbc:TaxAmount></cac:TaxTotal>"
#define CII_CHARGE(INDICATOR, CODE)                                                                                               \
  "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>" INDICATOR "</udt:Indicator></ram:ChargeIndicator>"   \
  "<ram:ActualAmount>0.00</ram:ActualAmount><ram:ReasonCode>" CODE "</ram:ReasonCode><ram:Reason>Grund</ram:Reason><ram:CategoryTradeTax>" \
  "<ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent>"   \
  "</ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>"
// INNER is either an embedded file, for CL001, or a URIID, for BR-TMP-2, so one macro serves both
// rules. TYPE must be 916 for a case that is to fire.
#define CII_REFERENCE(TYPE, INNER)                                                                                             \
  "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>A1</ram:IssuerAssignedID>" INNER "<ram:TypeCode>" TYPE               \
  "</ram:TypeCode></ram:AdditionalReferencedDocument>"
#define CII_ID(SCHEME, ID) "<ram:ID schemeID=\"" SCHEME "\">" ID "</ram:ID>"
#define CII_TAX_TOTAL(CURRENCY, AMOUNT) "<ram:TaxTotalAmount currencyID=\"" CURRENCY "\">" AMOUNT "</ram:TaxTotalAmount>"

// Rows are best added in pairs, one firing and one quiet, that differ in a single value, so a
// failure points at that value. IT12345678903 passes the Luhn check over its eleven digits with a
// sum of 50; with a final 0 the sum is 47 and R047 warns. One edit may fire two rules: EUX as
// price currency is both unknown (CL007) and unlike the document currency (R051).
const TCodeCase kCases[] = {
    {"UblComplete", false, {}, ""},
    {"UblSpecificationOfAnotherVersion", false, {{"@GUIDELINE@", "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:2.0"}},
     "PEPPOL-EN16931-R004"},
    {"UblSpecificationExtended", false, {{"@GUIDELINE@", "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0#conformant#x"}}, ""},
    {"UblPriceInOtherCurrency", false, {{"@PRICECURRENCY@", "USD"}}, "PEPPOL-EN16931-R051"},
    {"UblPriceInUnknownCurrency", false, {{"@PRICECURRENCY@", "EUX"}}, "PEPPOL-EN16931-CL007 PEPPOL-EN16931-R051"},
    // The total in the tax currency is the one amount in another currency.
    {"UblTaxTotalInTaxCurrency", false,
     {{"<!--TAXCURRENCY-->", "<cbc:TaxCurrencyCode>USD</cbc:TaxCurrencyCode>"}, {"<!--TAXTOTAL-->", UBL_TAX_TOTAL("USD", "20.00")}}, ""},
    {"UblTaxTotalsOfOppositeSign", false,
     {{"<!--TAXCURRENCY-->", "<cbc:TaxCurrencyCode>USD</cbc:TaxCurrencyCode>"}, {"<!--TAXTOTAL-->", UBL_TAX_TOTAL("USD", "-20.00")}},
     "PEPPOL-EN16931-R055"},
    {"UblAttachmentAsXml", false, {{"<!--REFERENCES-->", UBL_ATTACHMENT("application/xml")}}, "PEPPOL-EN16931-CL001"},
    {"UblAttachmentAsPdf", false, {{"<!--REFERENCES-->", UBL_ATTACHMENT("application/pdf")}}, ""},
    {"UblAllowanceReasonOutsideSubset", false, {{"<!--CHARGES-->", UBL_CHARGE("false", "101")}}, "PEPPOL-EN16931-CL002"},
    {"UblAllowanceReasonInSubset", false, {{"<!--CHARGES-->", UBL_CHARGE("false", "95")}}, ""},
    {"UblChargeReasonUnknown", false, {{"<!--CHARGES-->", UBL_CHARGE("true", "ZZX")}}, "PEPPOL-EN16931-CL003"},
    {"UblChargeReasonKnown", false, {{"<!--CHARGES-->", UBL_CHARGE("true", " FC ")}}, ""},
    {"UblPeriodCodeUnknown", false,
     {{"<!--PERIOD-->", "<cac:InvoicePeriod><cbc:StartDate>2024-01-01</cbc:StartDate><cbc:DescriptionCode>5</cbc:DescriptionCode></cac:InvoicePeriod>"}},
     "PEPPOL-EN16931-CL006"},
    {"UblPeriodCodeKnown", false,
     {{"<!--PERIOD-->", "<cac:InvoicePeriod><cbc:StartDate>2024-01-01</cbc:StartDate><cbc:DescriptionCode>35</cbc:DescriptionCode></cac:InvoicePeriod>"}},
     ""},
    {"UblBaseQuantityInOtherUnit", false, {{"<!--BASEQUANTITY-->", "<cbc:BaseQuantity unitCode=\"H87\">1</cbc:BaseQuantity>"}}, "PEPPOL-EN16931-R130"},
    {"UblBaseQuantityInSameUnit", false, {{"<!--BASEQUANTITY-->", "<cbc:BaseQuantity unitCode=\"C62\">1</cbc:BaseQuantity>"}}, ""},
    {"UblIpaCodeOfFive", false, {{"<!--SELLERID-->", UBL_SELLER_ID("0201", "ABC12")}}, "PEPPOL-COMMON-R044:w"},
    {"UblIpaCode", false, {{"<!--SELLERID-->", UBL_SELLER_ID("0201", "ABC123")}}, ""},
    {"UblCodiceFiscaleShort", false, {{"<!--SELLERLEGAL-->", UBL_LEGAL_ID("0210", "12345")}}, "PEPPOL-COMMON-R045:w"},
    {"UblCodiceFiscaleOfPerson", false, {{"<!--SELLERLEGAL-->", UBL_LEGAL_ID("0210", "RSSMRA85T10A562S")}}, ""},
    {"UblCodiceFiscaleEndpoint", false, {{"@ENDPOINTSCHEME@", "9907"}, {"@ENDPOINT@", "RSSMRA85T10A56"}}, "PEPPOL-COMMON-R046:w"},
    // The UBL rules leave the Partita IVA endpoint (9906) out.
    {"UblPartitaIvaEndpointNotAsked", false, {{"@ENDPOINTSCHEME@", "9906"}, {"@ENDPOINT@", "IT12345678900"}}, ""},
    {"UblPartitaIvaCheckDigit", false, {{"<!--SELLERID-->", UBL_SELLER_ID("0211", "IT12345678900")}}, "PEPPOL-COMMON-R047:w"},
    {"UblPartitaIva", false, {{"<!--SELLERID-->", UBL_SELLER_ID("0211", "IT12345678903")}}, ""},
    {"UblSwedishOrgNumberCheckDigit", false, {{"<!--SELLERLEGAL-->", UBL_LEGAL_ID("0007", "5560000002")}}, "PEPPOL-COMMON-R049"},
    {"UblSwedishOrgNumber", false, {{"<!--SELLERLEGAL-->", UBL_LEGAL_ID("0007", "5560000001")}}, ""},
    {"UblAbnCheckSum", false, {{"<!--SELLERID-->", UBL_SELLER_ID("0151", "51824753557")}}, "PEPPOL-COMMON-R050"},
    {"UblAbn", false, {{"<!--SELLERID-->", UBL_SELLER_ID("0151", "51824753556")}}, ""},
    // German warnings, for a German seller and buyer only.
    {"UblGermanOtherTypeCode", false, {{"<cbc:InvoiceTypeCode>380", "<cbc:InvoiceTypeCode>383"}}, "DE-R-017:w"},
    {"UblForeignBuyerOtherTypeCode", false, {{"<cbc:InvoiceTypeCode>380", "<cbc:InvoiceTypeCode>383"}, {"@BUYERCOUNTRY@", "AT"}}, ""},
    {"UblGermanCorrectionWithoutReference", false, {{"<cbc:InvoiceTypeCode>380", "<cbc:InvoiceTypeCode>384"}}, "DE-R-026:w"},
    {"UblGermanCorrectionWithReference", false,
     {{"<cbc:InvoiceTypeCode>380", "<cbc:InvoiceTypeCode>384"},
      {"<!--REFERENCES-->", "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>R-0</cbc:ID></cac:InvoiceDocumentReference></cac:BillingReference>"}},
     ""},
    {"UblGermanPhoneOfTwoDigits", false, {{"@PHONE@", "Tel. 12"}}, "DE-R-027:w"},
    {"UblGermanMailWithoutDomain", false, {{"@MAIL@", "info@lieferant"}}, "DE-R-028:w"},
    {"UblGermanSepaTransferBadIban", false, {{"<!--MEANS-->", UBL_MEANS("58", UBL_ACCOUNT("DE02 1203 0000 0000 2020 52"))}}, "DE-R-019:w"},
    {"UblGermanSepaTransferIbanWithBlanks", false, {{"<!--MEANS-->", UBL_MEANS("58", UBL_ACCOUNT("DE02 1203 0000 0000 2020 51"))}}, ""},
    {"UblGermanTransferBadIbanNotSepa", false, {{"<!--MEANS-->", UBL_MEANS("30", UBL_ACCOUNT("DE02120300000000202052"))}}, ""},
    {"UblGermanSepaDebitBadIban", false,
     {{"<!--SELLERID-->", UBL_SELLER_ID("SEPA", "DE98ZZZ09999999999")}, {"<!--MEANS-->", UBL_MEANS("59", UBL_MANDATE("DE02120300000000202052"))}},
     "DE-R-020:w"},
    {"UblGermanSepaDebit", false,
     {{"<!--SELLERID-->", UBL_SELLER_ID("SEPA", "DE98ZZZ09999999999")}, {"<!--MEANS-->", UBL_MEANS("59", UBL_MANDATE("DE02120300000000202051"))}},
     ""},
    {"UblXRechnungExternalLocationRelative", false, {{"@GUIDELINE@", kXRechnungId}, {"<!--REFERENCES-->", UBL_EXTERNAL("rechnung/anhang.pdf")}},
     "BR-TMP-2:w", true},
    {"UblXRechnungExternalLocation", false, {{"@GUIDELINE@", kXRechnungId}, {"<!--REFERENCES-->", UBL_EXTERNAL("https://example.org/a.pdf")}}, "",
     true},

    {"CiiComplete", true, {}, ""},
    {"CiiSpecificationOfAnotherVersion", true, {{"@GUIDELINE@", "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:2.0"}},
     "PEPPOL-EN16931-R004"},
    {"CiiTaxTotalInUnknownCurrency", true, {{"@TAXTOTALCURRENCY@", "EUX"}}, "PEPPOL-EN16931-CL007"},
    {"CiiTaxTotalInTaxCurrency", true,
     {{"<!--TAXCURRENCY-->", "<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>"}, {"<!--TAXTOTAL-->", CII_TAX_TOTAL("USD", "20.00")}}, ""},
    {"CiiTaxTotalsOfOppositeSign", true,
     {{"<!--TAXCURRENCY-->", "<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>"}, {"<!--TAXTOTAL-->", CII_TAX_TOTAL("USD", "-20.00")}},
     "PEPPOL-EN16931-R055"},
    {"CiiAttachmentAsXml", true, {{"<!--REFERENCES-->", CII_REFERENCE("916", "<ram:AttachmentBinaryObject mimeCode=\"application/xml\" filename=\"a\">QQ==</ram:AttachmentBinaryObject>")}},
     "PEPPOL-EN16931-CL001"},
    {"CiiAttachmentAsPng", true, {{"<!--REFERENCES-->", CII_REFERENCE("916", "<ram:AttachmentBinaryObject mimeCode=\"image/png\" filename=\"a\">QQ==</ram:AttachmentBinaryObject>")}},
     ""},
    {"CiiAllowanceReasonOutsideSubset", true, {{"<!--CHARGES-->", CII_CHARGE("false", "101")}}, "PEPPOL-EN16931-CL002"},
    {"CiiAllowanceReasonInSubset", true, {{"<!--CHARGES-->", CII_CHARGE("false", "95")}}, ""},
    {"CiiChargeReasonUnknown", true, {{"<!--CHARGES-->", CII_CHARGE("true", "ZZX")}}, "PEPPOL-EN16931-CL003"},
    {"CiiChargeReasonKnown", true, {{"<!--CHARGES-->", CII_CHARGE("true", "FC")}}, ""},
    {"CiiBaseQuantityInOtherUnit", true, {{"<!--BASEQUANTITY-->", "<ram:BasisQuantity unitCode=\"H87\">1</ram:BasisQuantity>"}}, "PEPPOL-EN16931-R130"},
    {"CiiBaseQuantityInSameUnit", true, {{"<!--BASEQUANTITY-->", "<ram:BasisQuantity unitCode=\"C62\">1</ram:BasisQuantity>"}}, ""},
    {"CiiIpaCodeOfFive", true, {{"<!--SELLERID-->", CII_ID("0201", "ABC12")}}, "PEPPOL-COMMON-R044:w"},
    {"CiiCodiceFiscaleGlobalId", true, {{"<!--SELLERID-->", "<ram:GlobalID schemeID=\"0210\">RSSMRA85T10A562</ram:GlobalID>"}},
     "PEPPOL-COMMON-R045:w"},
    {"CiiCodiceFiscaleOfCompany", true, {{"<!--SELLERID-->", CII_ID("0210", "12345678901")}}, ""},
    {"CiiSwedishOrgNumberEndpoint", true, {{"@ENDPOINTSCHEME@", "0007"}, {"@ENDPOINT@", "5560000002"}}, "PEPPOL-COMMON-R049"},
    {"CiiSwedishOrgNumberLegal", true,
     {{"<!--SELLERLEGAL-->", "<ram:SpecifiedLegalOrganization>" CII_ID("0007", "5560000001") "</ram:SpecifiedLegalOrganization>"}}, ""},
    {"CiiCodiceFiscaleEndpoint", true, {{"@ENDPOINTSCHEME@", "9907"}, {"@ENDPOINT@", "1234567890"}}, "PEPPOL-COMMON-R046:w"},
    {"CiiCodiceFiscaleEndpointOfCompany", true, {{"@ENDPOINTSCHEME@", "9907"}, {"@ENDPOINT@", "12345678901"}}, ""},
    {"CiiPartitaIvaEndpoint", true, {{"@ENDPOINTSCHEME@", "9906"}, {"@ENDPOINT@", "IT12345678900"}}, "PEPPOL-COMMON-R048:w"},
    {"CiiPartitaIvaEndpointValid", true, {{"@ENDPOINTSCHEME@", "9906"}, {"@ENDPOINT@", "IT12345678903"}}, ""},
    {"CiiPartitaIvaLegal", true, {{"<!--SELLERLEGAL-->", "<ram:SpecifiedLegalOrganization>" CII_ID("0211", "IT1234567890") "</ram:SpecifiedLegalOrganization>"}},
     "PEPPOL-COMMON-R047:w"},
    {"CiiAbnShort", true, {{"<!--SELLERID-->", CII_ID("0151", "5182475355")}}, "PEPPOL-COMMON-R050"},
    {"CiiAbn", true, {{"<!--SELLERID-->", CII_ID("0151", "51824753556")}}, ""},
    {"CiiXRechnungExternalLocationRelative", true,
     {{"@GUIDELINE@", kXRechnungId}, {"<!--REFERENCES-->", CII_REFERENCE("916", "<ram:URIID>anhang.pdf</ram:URIID>")}}, "BR-TMP-2:w", true},
    // Only a supporting document (916) is asked, and only when it names a location.
    {"CiiXRechnungInvoicedObjectRelative", true,
     {{"@GUIDELINE@", kXRechnungId}, {"<!--REFERENCES-->", CII_REFERENCE("130", "<ram:URIID>anhang.pdf</ram:URIID>")}}, "", true},
    {"CiiXRechnungExternalLocation", true,
     {{"@GUIDELINE@", kXRechnungId}, {"<!--REFERENCES-->", CII_REFERENCE("916", "<ram:URIID>ftp://example.org/a.pdf</ram:URIID>")}}, "", true},
};

// Applies the case's edits first and the defaults after. An edited mark is gone by the time its
// default is due: with @ENDPOINTSCHEME@ set to 9907, the later replacement by EM finds nothing.
// The other way round, no edit of an @ mark would ever match.
QByteArray Document(const TCodeCase& ACase)
{
  QByteArray xml = ACase.Cii ? kCii : kUbl;
  // Comment marks that no edit fills stay behind as ordinary XML comments, which carry no data, so
  // they need no default below.
  for (const TEdit& e : ACase.Edits) xml.replace(e.Mark, e.Text);
  xml.replace("@GUIDELINE@", kPeppolId);
  // Has to equal the DocumentCurrencyCode of kUbl, or the UBL cases would fire R051.
  xml.replace("@PRICECURRENCY@", "EUR");
  xml.replace("@TAXTOTALCURRENCY@", "EUR");
  xml.replace("@BUYERCOUNTRY@", "DE");
  xml.replace("@PHONE@", "+49 30 1234567");
  xml.replace("@MAIL@", "info@lieferant.de");
  // The scheme and the value belong together. EM goes with a mail address, so a case that changes
  // one mark changes the other as well. The closing @ keeps @ENDPOINT@ from matching inside
  // @ENDPOINTSCHEME@.
  xml.replace("@ENDPOINTSCHEME@", "EM");
  xml.replace("@ENDPOINT@", "rechnung@lieferant.de");
  return xml;
}

// Cuts the weight mark off before the lookup, so DE-R-017:w is found as DE-R-017. A rule missing
// from the list is dropped from our findings and the official ones alike, so a new rule must be
// entered here before its cases can match.
bool UnderTest(const QString& ARule)
{
  static const QStringList rules{
      QStringLiteral("PEPPOL-EN16931-R004"), QStringLiteral("PEPPOL-EN16931-R051"), QStringLiteral("PEPPOL-EN16931-R055"),
      QStringLiteral("PEPPOL-EN16931-R130"), QStringLiteral("PEPPOL-EN16931-CL001"), QStringLiteral("PEPPOL-EN16931-CL002"),
      QStringLiteral("PEPPOL-EN16931-CL003"), QStringLiteral("PEPPOL-EN16931-CL006"), QStringLiteral("PEPPOL-EN16931-CL007"),
      QStringLiteral("PEPPOL-COMMON-R044"), QStringLiteral("PEPPOL-COMMON-R045"), QStringLiteral("PEPPOL-COMMON-R046"),
      QStringLiteral("PEPPOL-COMMON-R047"), QStringLiteral("PEPPOL-COMMON-R048"), QStringLiteral("PEPPOL-COMMON-R049"),
      QStringLiteral("PEPPOL-COMMON-R050"), QStringLiteral("DE-R-017"), QStringLiteral("DE-R-019"), QStringLiteral("DE-R-020"),
      QStringLiteral("DE-R-026"), QStringLiteral("DE-R-027"), QStringLiteral("DE-R-028"), QStringLiteral("BR-TMP-2")};
  return rules.contains(ARule.section(u':', 0, 0));
}

// Brings both sides into one comparable form, free of the order in which rules report. From R051,
// BR-CO-16, CL007 and R051 again it makes CL007 and R051, each with its full PEPPOL-EN16931
// prefix. Repeats are compared with their weight mark, so the same rule once as error and once as
// warning stays as two entries.
QString Joined(QStringList AIds)
{
  QStringList kept;
  for (const QString& id : AIds)
    if (UnderTest(id) && !kept.contains(id)) kept << id;
  kept.sort();
  return kept.join(u' ');
}

// Our findings through the whole rule run, as the official ids are written.
QString Ours(const TCodeCase& ACase)
{
  // Registered before the read, which has to know both syntaxes. A test case may run on its own or
  // in its own process, so no earlier test can be relied on for this.
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  // Nothing is caught here: a template or edit that no longer parses throws and fails the test,
  // and is not mistaken for a case without findings.
  const auto doc = TeiXmlDocument::Parse(Document(ACase));
  const auto invoice = EiReadInvoice(*doc);
  const auto result = EiValidateRules(*doc, *invoice);
  QStringList ids;
  // An error carries no mark, so a rule that fires with another weight yields another string and
  // fails the case: PEPPOL-COMMON-R049 is not PEPPOL-COMMON-R049:w. No row expects :i, so an info
  // finding of a rule under test shows up as a difference.
  for (const TeiFinding& f : result->Findings())
    ids << f.RuleId + (f.Severity == svWarning ? QStringLiteral(":w") : f.Severity == svInfo ? QStringLiteral(":i") : QString());
  return Joined(ids);
}

class EiPeppolCodesTest : public testing::TestWithParam<TCodeCase> {};

// Compares the whole string, so a rule too many fails just as one too few does.
TEST_P(EiPeppolCodesTest, Findings) { EXPECT_EQ(Ours(GetParam()).toStdString(), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(Validation, EiPeppolCodesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCodeCase>& AInfo) { return std::string(AInfo.param.Name); });

// Feeds the same documents to the official stylesheets and compares with Ours, not with Expected.
// Together with the Findings test this ties table, own rules and official rules to each other. The
// loops form four groups, UBL and CII under Peppol and XRechnung, and each group goes through in
// one call with one stylesheet.
TEST(EiPeppolCodesOracle, OfficialRulesNameTheSameIds)
{
  if (!QDir(FvTestCorpusDir() + QStringLiteral("/peppol-bis-invoice-3/")).exists()) FV_TEST_MISSING("corpus");
  if (!QFile::exists(kEiTestSaxonJar) || !FvTestHaveTool(QStringLiteral("java"))) FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  if (!QFile::exists(kEiTestSchematronSkeleton)) FV_TEST_MISSING("ISO Schematron skeleton (python3-lxml) missing");
  for (const bool cii : {false, true})
    for (const bool xrechnung : {false, true}) {
      const QString xslt = xrechnung ? FvTestCorpusDir() + (cii ? QStringLiteral("/xrechnung-schematron/compiled/XRechnung-CII-validation.xsl")
                                                                : QStringLiteral("/xrechnung-schematron/compiled/XRechnung-UBL-validation.xsl"))
                                     : EiTestPeppolXslt(cii);
      // Only the Peppol branch can be empty, since the XRechnung one is a fixed path. The
      // assertion leaves the whole test, so the groups after it are not run.
      ASSERT_FALSE(xslt.isEmpty()) << "Peppol Schematron does not compile";
      QList<QPair<QString, QByteArray>> documents;
      // The same filter as in the comparison below; if the two differed, a case that was not sent
      // would be compared as if the official rules had found nothing.
      for (const TCodeCase& c : kCases)
        if (c.Cii == cii && c.XRechnung == xrechnung) documents.append({QLatin1StringView(c.Name), Document(c)});
      // Official ids by case name. A name without an entry reads as an empty list, which is what a
      // quiet case needs.
      QHash<QString, QStringList> theirs;
      QByteArray error;
      // Each group has its own directory, named by the two flags as 0 or 1: CII under Peppol is
      // 1-0. So the files of one group do not mix with those of another.
      ASSERT_TRUE(EiTestOfficialFailures(xslt, FvTestTempDir() + QStringLiteral("/%1-%2").arg(cii).arg(xrechnung), documents, theirs, error))
          << error.constData();
      for (const TCodeCase& c : kCases)
        if (c.Cii == cii && c.XRechnung == xrechnung) {
          // The official ids must come with the same :w marks, as Joined only filters and sorts
          // them. EXPECT lets the loop go on, so one run shows the differing cases of a group
          // together.
          EXPECT_EQ(Ours(c).toStdString(), Joined(theirs[QLatin1StringView(c.Name)]).toStdString()) << c.Name;
        }
    }
}

}  // namespace
