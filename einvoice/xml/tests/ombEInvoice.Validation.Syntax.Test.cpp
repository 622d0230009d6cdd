// The syntax, restriction and data-type rules that read the document (UBL-SR-*, UBL-CR-*,
// UBL-DT-*, CII-SR-*, CII-DT-*): one row per kind of rule on a small document, with passing twins where the
// condition is narrow. The same documents go through the official CEN rules under Saxon, which
// must name the same ids.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace {

// Wraps small XML fragments into UBL or CII documents, validates them and compares the set of
// reported rule ids with the row's expectation. Restriction rows go through Document and
// EiAddSyntaxFindings, which look at the XML alone; form rows go through FormDocument, the invoice
// reader and EiValidateRules, where document and model meet. Both sides of a comparison are
// filtered to the rule families under test, so a fragment may break unrelated rules freely. For
// each table an oracle test sends the same documents through the CEN stylesheets and demands the
// same ids. The remaining tests cover absent groups, the reported line and sums over sub-lines.
struct TRestrictionCase {
  const char* Name;
  const char* Body;      // elements below the document element, after its ID
  const char* Expected;  // the restriction ids, comma-separated, sorted; "" for none
  // Chooses the UBL root element. It has no effect when Cii is set, because Document returns the
  // CII form first.
  bool CreditNote = false;
  bool Cii = false;  // Body follows the document context of a CII invoice
};

// The smallest header that satisfies the counts for document number and type code. Rows about the
// header itself write their own ExchangedDocument instead, since a second one would add findings
// of its own.
#define CII_HEAD "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>"

// UBL-SR-48 turns up in several line rows because their lines have no classified tax category;
// rows about something else add one to keep it away, as UblCountInLine does. Pairs of rows mark
// narrow conditions: a due date in the payment means is reported on an invoice but not on a credit
// note, and a scheme on a reference is accepted once its type code is 130. The date rows go from
// wrong shape to wrong value (month 13, day 32, day 0) and end with a good date between blanks.
const TRestrictionCase kCases[] = {
  {"RootElement", "<cbc:UUID>u</cbc:UUID>", "UBL-CR-005"},
  {"Extensions", "<ext:UBLExtensions/>", "UBL-CR-001"},
  {"LineElementOfInvoice", "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:UUID>u</cbc:UUID></cac:InvoiceLine>", "UBL-CR-515,UBL-SR-48"},
  {"LineElementOfCreditNote", "<cac:CreditNoteLine><cbc:ID>1</cbc:ID><cbc:UUID>u</cbc:UUID></cac:CreditNoteLine>",
   "UBL-CR-515,UBL-SR-48", true},
  {"AttributeOnPath", "<cbc:ProfileID schemeID=\"x\">p</cbc:ProfileID>", "UBL-CR-649"},
  {"AttributeAnywhere", "<cbc:Note languageID=\"de\">n</cbc:Note>", "UBL-DT-19"},
  {"DeepPathAnywhere",
   "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cac:Item><cac:SellersItemIdentification><cbc:ID schemeID=\"0088\">4</cbc:ID>"
   "</cac:SellersItemIdentification></cac:Item></cac:InvoiceLine>",
   "UBL-CR-668,UBL-SR-48"},
  {"VersionOther", "<cbc:UBLVersionID>2.0</cbc:UBLVersionID>", "UBL-CR-002"},
  {"Version21", "<cbc:UBLVersionID>2.1</cbc:UBLVersionID>", ""},
  {"DueDateInPaymentMeans",
   "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentDueDate>2024-01-01</cbc:PaymentDueDate>"
   "</cac:PaymentMeans>",
   "UBL-CR-412"},
  {"DueDateInCreditNotePaymentMeans",
   "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentDueDate>2024-01-01</cbc:PaymentDueDate>"
   "</cac:PaymentMeans>",
   "", true},
  {"SchemeOnOtherReference",
   "<cac:AdditionalDocumentReference><cbc:ID schemeID=\"AAA\">r</cbc:ID></cac:AdditionalDocumentReference>", "UBL-CR-665,UBL-SR-43"},
  {"SchemeOnObjectReference",
   "<cac:AdditionalDocumentReference><cbc:ID schemeID=\"AAA\">r</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode>"
   "</cac:AdditionalDocumentReference>",
   ""},
  {"ObjectReferenceWithAttachmentAndDescription",
   "<cac:AdditionalDocumentReference><cbc:ID>r</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode>"
   "<cbc:DocumentDescription>d</cbc:DocumentDescription><cac:Attachment><cac:ExternalReference><cbc:URI>http://x</cbc:URI>"
   "</cac:ExternalReference></cac:Attachment></cac:AdditionalDocumentReference>",
   "UBL-CR-666,UBL-CR-673"},
  {"AmountThreeDecimals",
   "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">1.234</cbc:PayableAmount></cac:LegalMonetaryTotal>",
   "UBL-DT-01"},
  {"PriceAmountThreeDecimals",
   "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cac:Price><cbc:PriceAmount currencyID=\"EUR\">1.234</cbc:PriceAmount>"
   "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount currencyID=\"EUR\">0.001</cbc:Amount>"
   "<cbc:BaseAmount currencyID=\"EUR\">1.235</cbc:BaseAmount></cac:AllowanceCharge></cac:Price></cac:InvoiceLine>",
   "UBL-SR-48"},
  {"BinaryWithoutFilename",
   "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject "
   "mimeCode=\"application/pdf\">QQ==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>",
   "UBL-DT-07"},
  {"BinaryWithoutMimeCode",
   "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject "
   "filename=\"a.pdf\">QQ==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>",
   "UBL-DT-06"},
  {"NameOnPaymentMeansCode", "<cac:PaymentMeans><cbc:PaymentMeansCode name=\"Credit\">30</cbc:PaymentMeansCode></cac:PaymentMeans>",
   ""},
  {"NameElsewhere", "<cbc:Note name=\"x\">n</cbc:Note>", "UBL-DT-18"},
  {"UblCountAtDocument",
   "<cac:ContractDocumentReference><cbc:ID>a</cbc:ID></cac:ContractDocumentReference>"
   "<cac:ContractDocumentReference><cbc:ID>b</cbc:ID></cac:ContractDocumentReference>",
   "UBL-SR-01"},
  {"UblCountInLine",
   "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:Note>a</cbc:Note><cbc:Note>b</cbc:Note><cac:Item><cac:ClassifiedTaxCategory>"
   "<cbc:ID>S</cbc:ID></cac:ClassifiedTaxCategory></cac:Item></cac:InvoiceLine>",
   "UBL-SR-34"},
  {"UblCountInCreditNoteLine",
   "<cac:CreditNoteLine><cbc:ID>1</cbc:ID><cac:Item><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID></cac:ClassifiedTaxCategory>"
   "<cac:ClassifiedTaxCategory><cbc:ID>Z</cbc:ID></cac:ClassifiedTaxCategory></cac:Item></cac:CreditNoteLine>",
   "UBL-SR-48", true},
  {"UblReferenceWithoutId",
   "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:IssueDate>2024-01-01</cbc:IssueDate>"
   "</cac:InvoiceDocumentReference></cac:BillingReference>",
   "UBL-SR-07"},
  {"UblAttributeCounted",
   "<cac:PaymentMeans><cbc:PaymentMeansCode name=\"a\">30</cbc:PaymentMeansCode></cac:PaymentMeans>"
   "<cac:PaymentMeans><cbc:PaymentMeansCode name=\"b\">30</cbc:PaymentMeansCode></cac:PaymentMeans>",
   "UBL-SR-46"},
  {"UblAddressEitherName",
   "<cac:AccountingSupplierParty><cac:Party><cac:PostalAddress><cac:AddressLine><cbc:Line>a</cbc:Line></cac:AddressLine>"
   "<cac:AddressLine><cbc:Line>b</cbc:Line></cac:AddressLine></cac:PostalAddress></cac:Party></cac:AccountingSupplierParty>",
   "UBL-SR-51"},
  {"UblSellerTaxSchemes",
   "<cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>DE1</cbc:CompanyID><cac:TaxScheme>"
   "<cbc:ID>vat</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyTaxScheme><cbc:CompanyID>DE2</cbc:CompanyID>"
   "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyTaxScheme><cbc:CompanyID>1</cbc:CompanyID>"
   "<cac:TaxScheme><cbc:ID>FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme></cac:Party></cac:AccountingSupplierParty>",
   "UBL-SR-12,UBL-SR-42"},
  {"UblTaxSchemeWithoutId",
   "<cac:AccountingCustomerParty><cac:Party><cac:PartyTaxScheme><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
   "</cac:PartyTaxScheme></cac:Party></cac:AccountingCustomerParty>",
   "UBL-SR-53"},
  {"UblPayeeIsSeller",
   "<cac:AccountingSupplierParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>S</cbc:RegistrationName>"
   "</cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty><cac:PayeeParty><cac:PartyName><cbc:Name>S</cbc:Name>"
   "</cac:PartyName></cac:PayeeParty>",
   "UBL-SR-19,UBL-SR-20,UBL-SR-21"},
  {"UblPayeeOtherThanSeller",
   "<cac:AccountingSupplierParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>S</cbc:RegistrationName>"
   "</cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty><cac:PayeeParty><cac:PartyIdentification>"
   "<cbc:ID schemeID=\"SEPA\">DE98ZZZ09999999999</cbc:ID></cac:PartyIdentification><cac:PartyIdentification><cbc:ID>p</cbc:ID>"
   "</cac:PartyIdentification><cac:PartyName><cbc:Name>P</cbc:Name></cac:PartyName></cac:PayeeParty>",
   ""},
  {"UblTwoCreditorIds",
   "<cac:AccountingSupplierParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"sepa\">a</cbc:ID></cac:PartyIdentification>"
   "<cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">b</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingSupplierParty>",
   "UBL-SR-29"},
  {"UblReasonsByIndicator",
   "<cac:AllowanceCharge><cbc:ChargeIndicator> false </cbc:ChargeIndicator><cbc:AllowanceChargeReason>a</cbc:AllowanceChargeReason>"
   "<cbc:AllowanceChargeReason>b</cbc:AllowanceChargeReason></cac:AllowanceCharge><cac:AllowanceCharge>"
   "<cbc:ChargeIndicator>true</cbc:ChargeIndicator><cbc:AllowanceChargeReason>a</cbc:AllowanceChargeReason>"
   "<cbc:AllowanceChargeReason>b</cbc:AllowanceChargeReason></cac:AllowanceCharge>",
   "UBL-SR-30,UBL-SR-31"},
  {"UblTwoObjectIds",
   "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode>"
   "</cac:AdditionalDocumentReference><cac:AdditionalDocumentReference><cbc:ID>b</cbc:ID>"
   "<cbc:DocumentTypeCode>130</cbc:DocumentTypeCode></cac:AdditionalDocumentReference>",
   "UBL-SR-04"},
  {"UblTypedReferenceOfCreditNote",
   "<cac:AdditionalDocumentReference><cbc:ID schemeID=\"AAA\">a</cbc:ID><cbc:DocumentTypeCode>50</cbc:DocumentTypeCode>"
   "</cac:AdditionalDocumentReference>",
   "UBL-CR-665", true},
  {"UblTypedReferenceOfInvoice",
   "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cbc:DocumentTypeCode>50</cbc:DocumentTypeCode>"
   "</cac:AdditionalDocumentReference>",
   "UBL-SR-43"},
  {"UblPaymentValuesDiffer",
   "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentID>r1</cbc:PaymentID></cac:PaymentMeans>"
   "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cbc:PaymentID>r2</cbc:PaymentID></cac:PaymentMeans>",
   "UBL-SR-44,UBL-SR-47"},
  {"UblPaymentValuesRepeated",
   "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentID>r1</cbc:PaymentID></cac:PaymentMeans>"
   "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentID>r1</cbc:PaymentID></cac:PaymentMeans>",
   ""},
  {"CiiDocumentElement", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:Name>n</ram:Name>"
   "</rsm:ExchangedDocument>", "CII-SR-013", false, true},
  {"CiiElementAnywhere",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:PostalTradeAddress>"
   "<ram:StreetName>s</ram:StreetName></ram:PostalTradeAddress></ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement>"
   "</rsm:SupplyChainTradeTransaction>",
   "CII-DT-088", false, true},
  {"CiiElementBelowAnywhere",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeSettlementPaymentMeans>"
   "<ram:PayerSpecifiedDebtorFinancialInstitution><ram:BICID>X</ram:BICID></ram:PayerSpecifiedDebtorFinancialInstitution>"
   "</ram:SpecifiedTradeSettlementPaymentMeans></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>",
   "CII-SR-464", false, true},
  {"CiiTypeCodeName", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode name=\"x\">380</ram:TypeCode>"
   "</rsm:ExchangedDocument>", "CII-DT-008", false, true},
  // The rule for every type code takes the document's own first, so its list attributes pass.
  {"CiiDocumentTypeCodeList", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode listID=\"x\">380</ram:TypeCode>"
   "</rsm:ExchangedDocument>", "", false, true},
  {"CiiClean", CII_HEAD, "", false, true},
  {"CiiPartyWithBothIds",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement><ram:BuyerTradeParty><ram:ID>b</ram:ID>"
   "<ram:GlobalID schemeID=\"0088\">4000001000005</ram:GlobalID></ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement>"
   "</rsm:SupplyChainTradeTransaction>",
   "CII-SR-450", false, true},
  {"CiiChargeWithoutIndicator",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeAllowanceCharge>"
   "<ram:ActualAmount>1</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge></ram:ApplicableHeaderTradeSettlement>"
   "</rsm:SupplyChainTradeTransaction>",
   "CII-SR-463", false, true},
  {"CiiTransferWithoutAccount",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeSettlementPaymentMeans>"
   "<ram:TypeCode> 58 </ram:TypeCode><ram:Information>a</ram:Information></ram:SpecifiedTradeSettlementPaymentMeans>"
   "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode><ram:Information>b</ram:Information>"
   "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID></ram:PayeePartyCreditorFinancialAccount>"
   "</ram:SpecifiedTradeSettlementPaymentMeans></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>",
   "CII-SR-468,CII-SR-470", false, true},
  {"CiiTwoAttachmentNames",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement><ram:AdditionalReferencedDocument>"
   "<ram:IssuerAssignedID>a</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode><ram:Name>x</ram:Name><ram:Name>y</ram:Name>"
   "</ram:AdditionalReferencedDocument></ram:ApplicableHeaderTradeAgreement></rsm:SupplyChainTradeTransaction>",
   "CII-SR-475", false, true},
  {"CiiGrossPriceCharge",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeAgreement>"
   "<ram:GrossPriceProductTradePrice><ram:ChargeAmount>10</ram:ChargeAmount><ram:AppliedTradeAllowanceCharge>"
   "<ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>1</ram:ActualAmount>"
   "</ram:AppliedTradeAllowanceCharge></ram:GrossPriceProductTradePrice><ram:NetPriceProductTradePrice>"
   "<ram:ChargeAmount>11</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>"
   "</ram:IncludedSupplyChainTradeLineItem></rsm:SupplyChainTradeTransaction>",
   "CII-SR-119", false, true},
  {"CiiAmountWithCurrency",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
   "<ram:LineTotalAmount currencyID=\"EUR\">1.00</ram:LineTotalAmount><ram:TaxTotalAmount currencyID=\"EUR\">0.19</ram:TaxTotalAmount>"
   "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>",
   "CII-DT-031", false, true},
  {"CiiDocumentIdScheme", "<rsm:ExchangedDocument><ram:ID schemeID=\"x\">1</ram:ID><ram:TypeCode>380</ram:TypeCode>"
   "</rsm:ExchangedDocument>", "CII-DT-005", false, true},
  {"CiiReferencedDocumentTypeCode",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:InvoiceReferencedDocument>"
   "<ram:IssuerAssignedID>R1</ram:IssuerAssignedID><ram:TypeCode>380</ram:TypeCode></ram:InvoiceReferencedDocument>"
   "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>",
   "CII-DT-018", false, true},
  {"CiiLineTaxBasis",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement>"
   "<ram:ApplicableTradeTax><ram:BasisAmount>1</ram:BasisAmount><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode>"
   "</ram:ApplicableTradeTax></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>"
   "</rsm:SupplyChainTradeTransaction>",
   "CII-DT-041", false, true},
  {"CiiDateFormat", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
   "<udt:DateTimeString format=\"102\">2024-01-01</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>",
   "CII-DT-097", false, true},
  {"CiiDateMonthThirteen", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
   "<udt:DateTimeString format=\"102\">20241301</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>",
   "CII-DT-097", false, true},
  {"CiiDateDayThirtyTwo", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
   "<udt:DateTimeString format=\"102\">20240132</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>",
   "CII-DT-097", false, true},
  {"CiiDateDayZero", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
   "<udt:DateTimeString format=\"102\">20240100</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>",
   "CII-DT-097", false, true},
  {"CiiDateSevenDigits", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
   "<udt:DateTimeString format=\"102\">2024011</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>",
   "CII-DT-097", false, true},
  {"CiiDateBlanksAround", "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
   "<udt:DateTimeString format=\"102\">\n 20241231\t</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>",
   "", false, true},
  {"CiiCountAtMost",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradePaymentTerms>"
   "<ram:Description>a</ram:Description></ram:SpecifiedTradePaymentTerms><ram:SpecifiedTradePaymentTerms>"
   "<ram:Description>b</ram:Description></ram:SpecifiedTradePaymentTerms></ram:ApplicableHeaderTradeSettlement>"
   "</rsm:SupplyChainTradeTransaction>",
   "CII-SR-452,CII-SR-453", false, true},
  {"CiiCountExactlyOne", "<rsm:ExchangedDocument><ram:ID>1</ram:ID></rsm:ExchangedDocument>", "CII-SR-014", false, true},
  {"CiiCountOverDocument",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:PaymentReference>a</ram:PaymentReference>"
   "<ram:PaymentReference>b</ram:PaymentReference></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>",
   "CII-SR-469", false, true},
  {"CiiCountBelowAnywhere",
   CII_HEAD "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeAllowanceCharge>"
   "<ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>1</ram:ActualAmount>"
   "<ram:ActualAmount>2</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge></ram:ApplicableHeaderTradeSettlement>"
   "</rsm:SupplyChainTradeTransaction>",
   "CII-SR-473", false, true},
};

// Builds a complete, parseable document around the row's fragment. The fragment is placed behind
// fixed elements without regard to schema order (the UBL extensions, for instance, land after the
// ID), which is fine because the rules and not the schema are under test.
QByteArray Document(const TRestrictionCase& ACase)
{
  // The body starts after the document context, so a CII row has to bring its own
  // ExchangedDocument, usually through CII_HEAD.
  if (ACase.Cii)
    return "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
           " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\""
           " xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\"><rsm:ExchangedDocumentContext>"
           "<ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017</ram:ID>"
           "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>" +
           QByteArray(ACase.Body) + "</rsm:CrossIndustryInvoice>";
  // Used twice, as element name and inside the namespace, because each UBL document type has a
  // namespace of its own: "CreditNote" gives one that ends in "CreditNote-2".
  const QByteArray root = ACase.CreditNote ? "CreditNote" : "Invoice";
  // The prefixes cac, cbc and ext are declared on the root so that fragments can use them freely.
  // A cbc:ID is already there; a row must not add another at document level.
  return "<" + root + " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + root +
         "-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
         " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\""
         " xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\">"
         "<cbc:ID>1</cbc:ID>" +
         QByteArray(ACase.Body) + "</" + root + ">";
}

// Selects by prefix, so a new rule of these families needs no change here. The same filter runs
// over the validator's findings and over Saxon's, which drops the many BR- rules that such bare
// documents break on both sides alike.
bool IsRestriction(const QString& ARule)
{
  for (const char* family : {"UBL-SR-", "UBL-CR-", "UBL-DT-", "CII-SR-", "CII-DT-"})
    if (ARule.startsWith(QLatin1StringView(family))) return true;
  return false;
}

// A QSet has no fixed iteration order, so the ids are sorted before they become text. The sort is
// plain character order, and the Expected strings must be written the same way:
// "UBL-CR-665,UBL-SR-43", not the reverse. An empty set gives "".
QString Joined(QSet<QString> AIds)
{
  QStringList list(AIds.begin(), AIds.end());
  list.sort();
  return list.join(u',');
}

// Runs just the syntax rules, without reading an invoice model. The set keeps one entry per id, so
// a rule that hits two places in the document is expected once; where it hits is the concern of
// the absence test further down.
QSet<QString> Ours(const TRestrictionCase& ACase)
{
  const auto doc = TeiXmlDocument::Parse(Document(ACase));
  TeiValidationResult result;
  EiAddSyntaxFindings(*doc, result);
  QSet<QString> ids;
  for (const TeiFinding& f : result.Findings())
    if (IsRestriction(f.RuleId)) ids.insert(f.RuleId);
  return ids;
}

// Despite its name the suite covers the CII rows as well; both syntaxes share one table and one
// expectation format.
class EiUblRestrictionTest : public testing::TestWithParam<TRestrictionCase> {};

TEST_P(EiUblRestrictionTest, ReportsTheRule)
{
  // Comparing the joined text instead of the sets makes a failure print both lists, which shows at
  // once the id that is missing or extra.
  EXPECT_EQ(Joined(Ours(GetParam())).toStdString(), GetParam().Expected);
}

// The row names serve twice: as test names here and as file names and lookup keys in the oracle.
// Two rows with the same name would therefore clash in both places.
INSTANTIATE_TEST_SUITE_P(Syntax, EiUblRestrictionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TRestrictionCase>& AInfo) { return AInfo.param.Name; });

// Runs the official CEN rules under Saxon over named documents of one syntax and gives, per
// name, the ids of the failed asserts that AKeep selects; false with Saxon's message when the
// run fails.
bool OfficialFailedIds(bool ACii, const QString& AWork, const QList<QPair<QString, QByteArray>>& ADocuments,
                       const std::function<bool(const QString&)>& AKeep, QHash<QString, QSet<QString>>& AIds,
                       QByteArray& AError)
{
  // Installation path of the Debian package. The oracle tests look for the file before they call
  // this function, so its absence is not reported as a failed run.
  const QString saxon = QStringLiteral("/usr/share/java/Saxon-HE.jar");
  // Finds the rule id inside the start tag of each failed assert. [^>]*? cannot leave the tag, so
  // the position of id among the attributes does not matter, and an id on a later element is not
  // picked up by mistake. It is static so that the pattern is compiled once for all calls.
  static const QRegularExpression failedId(QStringLiteral("<svrl:failed-assert\\b[^>]*?\\bid=\"([^\"]+)\""));
  // Saxon is given directories and writes one result per input file under the same name. Keeping
  // input and output apart prevents a result from overwriting its source.
  const QString in = AWork + QStringLiteral("/in"), out = AWork + QStringLiteral("/out");
  QDir().mkpath(in);
  // The output directory has to exist before the run, since Saxon takes -o as a directory when -s
  // is one. mkpath also succeeds when the directory is already there.
  QDir().mkpath(out);
  // All documents are written first because a single Saxon run then handles them together; Java is
  // started and the stylesheet compiled once instead of once per row.
  for (const auto& [name, xml] : ADocuments) FvTestWriteFile(in + u'/' + name + QStringLiteral(".xml"), xml);
  // UBL and CII have separate stylesheets, which is why one call can take documents of one syntax
  // only.
  const QString xslt = FvTestCorpusDir() + (ACii ? QStringLiteral("/en16931-cen/cii/xslt/EN16931-CII-validation.xslt")
                                                 : QStringLiteral("/en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt"));
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("java"),
      {QStringLiteral("-cp"), saxon, QStringLiteral("net.sf.saxon.Transform"), QStringLiteral("-s:") + in,
       QStringLiteral("-o:") + out, QStringLiteral("-xsl:") + xslt},
      {}, 600000);
  // A failed run leaves AIds untouched. The caller must stop on false, or each document would look
  // as if it had no failed asserts.
  if (r.ExitCode != 0) {
    // The start of the error output is enough to see the cause and keeps the test log readable.
    AError = r.Stderr.left(2000);
    return false;
  }
  for (const auto& [name, xml] : ADocuments) {
    // The subscript creates the entry even if nothing matches below, so a document without failed
    // asserts is present with an empty set. Asserts of all severities are gathered, since the
    // pattern does not look at a flag.
    QSet<QString>& ids = AIds[name];
    auto it = failedId.globalMatch(QString::fromUtf8(FvTestReadFile(out + u'/' + name + QStringLiteral(".xml"))));
    while (it.hasNext()) {
      const QString id = it.next().captured(1);
      // The stylesheets also apply the business rules, which the small documents break in number;
      // AKeep lets through the family under test.
      if (AKeep(id)) ids.insert(id);
    }
  }
  return true;
}

// Compares the validator with the CEN stylesheets and not with the Expected column. Together with
// ReportsTheRule this ties three things to each other: a wrong expectation that the validator
// happens to share shows up here.
TEST(EiUblRestrictionOracle, OfficialRulesNameTheSameIds)
{
  // The stylesheets come from the test corpus; without them there is nothing to compare with, so
  // this is settled before any file is written.
  if (!QDir(FvTestCorpusDir() + QStringLiteral("/en16931-cen/")).exists()) FV_TEST_MISSING("corpus");
  if (!QFile::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")) || !FvTestHaveTool(QStringLiteral("java")))
    FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  // One pass per syntax, because each needs its own stylesheet.
  for (const bool cii : {false, true}) {
    QList<QPair<QString, QByteArray>> documents;
    for (const TRestrictionCase& c : kCases)
      if (c.Cii == cii) documents.append({QLatin1StringView(c.Name), Document(c)});
    QHash<QString, QSet<QString>> theirs;
    QByteArray error;
    // Fatal on purpose: after a failed run the sets would be empty and each row with an expected
    // id would add a misleading failure. The two passes use different directories so that results
    // of one syntax are not read for the other.
    ASSERT_TRUE(OfficialFailedIds(cii, FvTestTempDir() + (cii ? QStringLiteral("/cii") : QStringLiteral("/ubl")),
                                  documents, IsRestriction, theirs, error))
        << error.constData();
    for (const TRestrictionCase& c : kCases)
      if (c.Cii == cii) {
        // Non-fatal, so one run lists all rows that disagree; the row name is appended because the
        // ids alone would not tell which document is meant.
        EXPECT_EQ(Joined(Ours(c)).toStdString(), Joined(theirs[QLatin1StringView(c.Name)]).toStdString()) << c.Name;
      }
  }
}


// Rules whose official form depends on the syntax, read from the document. CII identifier
// schemes go by element: a party's global ID under BR-CL-10, any other ID with a scheme under
// BR-CL-11; products, the ship-to party and tax registrations are judged elsewhere. UBL type
// codes go by element too: an invoice code on a credit note is BR-CL-01. Tax totals: in UBL each
// total against its own subtotals; in CII the total in the invoice currency against the header
// taxes, and a grand total equal to the basis passes whatever the tax. CII tax point date codes
// are asked wherever they stand; a tax currency needs its own total (and in CII must differ from
// the invoice currency); every UBL billing reference needs the preceding invoice's number; a CII
// transfer account needs its identifier.
struct TFormCase {
  const char* Name;
  const char* Body;  // CII: inside the header trade agreement; UBL: after the document ID
  const char* Expected;
  // Chooses the wrapper in FormDocument. Summation and Taxes are used for CII; a UBL row puts its
  // taxes and totals into Body.
  bool Ubl = false;
  // The zero totals agree with each other and with absent taxes, so a row about identifiers or
  // codes does not have to supply amounts to keep BR-CO-14 and BR-CO-15 quiet.
  const char* Summation = "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>";
  // Inserted between the invoice currency and the header summation. Rows also use this place for
  // other settlement elements, such as payment means, a tax currency or a document-level charge.
  const char* Taxes = "";  // CII: header taxes, before the currency
};

// One tax total with one subtotal. Different arguments give a total that disagrees with its own
// subtotal, which is the case for BR-CO-14. The arguments must be string literals, since they are
// joined with the text around them at compile time.
#define UBL_TAX(AMOUNT, SUB)                                                                                          \
  "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">" AMOUNT "</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxAmount "     \
  "currencyID=\"EUR\">" SUB "</cbc:TaxAmount></cac:TaxSubtotal></cac:TaxTotal>"
// The two sums that BR-CO-15 links: the inclusive amount has to be the exclusive amount plus the
// tax total. For example ("100.00", "119.00") fits UBL_TAX("19.00", "19.00").
#define UBL_TOTALS(EXCLUSIVE, INCLUSIVE)                                                                                \
  "<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount currencyID=\"EUR\">" EXCLUSIVE "</cbc:TaxExclusiveAmount>"          \
  "<cbc:TaxInclusiveAmount currencyID=\"EUR\">" INCLUSIVE "</cbc:TaxInclusiveAmount></cac:LegalMonetaryTotal>"
// A header tax with an amount but no category. The sum of these amounts is what the CII tax total
// is held against.
#define CII_TAX(AMOUNT)                                                                                               \
  "<ram:ApplicableTradeTax><ram:CalculatedAmount>" AMOUNT "</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>" \
  "</ram:ApplicableTradeTax>"

// A header tax with nothing but a tax point date code. Using it twice puts a second code into the
// document, where the model has room for one.
#define CII_DUE(CODE) "<ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:DueDateTypeCode>" CODE "</ram:DueDateTypeCode></ram:ApplicableTradeTax>"

// The element name is a parameter because UBL calls the category ClassifiedTaxCategory on a line
// and TaxCategory in subtotals, allowances and charges. The VAT tax scheme is included so that the
// category is recognised as a VAT category.
#define UBL_VAT_CATEGORY(ELEMENT, CODE) \
  "<cac:" ELEMENT "><cbc:ID>" CODE "</cbc:ID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:" ELEMENT ">"
// Zero amounts let a row combine any number of categories without having to adjust a total.
#define UBL_SUBTOTAL(CODE)                                                                                          \
  "<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"EUR\">0.00</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"EUR\">0.00" \
  "</cbc:TaxAmount>" UBL_VAT_CATEGORY("TaxCategory", CODE) "</cac:TaxSubtotal>"
// Brings type code, tax total and document totals together. As it contains "TaxTotal",
// FormDocument does not append its own zero totals; otherwise the document would have two of each.
#define UBL_BREAKDOWN(SUBTOTALS) \
  "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount>" SUBTOTALS "</cac:TaxTotal>" UBL_TOTALS("0.00", "0.00")
// A zero line amount leaves the document sums alone, so the line contributes its category and
// nothing else.
#define UBL_LINE(CODE)                                                                                                  \
  "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:LineExtensionAmount currencyID=\"EUR\">0.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>x" \
  "</cbc:Name>" UBL_VAT_CATEGORY("ClassifiedTaxCategory", CODE) "</cac:Item></cac:InvoiceLine>"
// INDICATOR decides what it is: "false" makes an allowance, which BR-O-13 asks about, and "true" a
// charge, the subject of BR-O-14.
#define UBL_CHARGE(INDICATOR, CODE)                                                                                       \
  "<cac:AllowanceCharge><cbc:ChargeIndicator>" INDICATOR "</cbc:ChargeIndicator><cbc:Amount currencyID=\"EUR\">0.00</cbc:Amount>" \
  UBL_VAT_CATEGORY("TaxCategory", CODE) "</cac:AllowanceCharge>"
// A header tax of amount 0 that carries a category, the CII counterpart of UBL_SUBTOTAL.
#define CII_CATEGORY(CODE) \
  "<ram:ApplicableTradeTax><ram:CalculatedAmount>0</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>" CODE \
  "</ram:CategoryCode></ram:ApplicableTradeTax>"
// Always a charge. Even so the row that uses it expects BR-O-13 and BR-O-14 together, since in CII
// both rules look at allowances and charges without telling them apart.
#define CII_CHARGE(CODE)                                                                                                    \
  "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>0" \
  "</ram:ActualAmount><ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>" CODE "</ram:CategoryCode>"            \
  "</ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>"

// In CiiTaxTotalOffTheTaxes the taxes add up to 9.50 + 9.49 = 18.99 against a total of 19.00,
// hence BR-CO-14, while 100.00 + 19.00 = 119.00 satisfies BR-CO-15. UblGrandTotalOff is the mirror
// image: 19.00 matches its subtotal, but 100.00 + 19.00 is not 120.00. In
// CiiTaxTotalWithoutCurrency the total of 18.00 names no currency, so it is not taken as the total
// in the invoice currency and its difference from 19.00 goes unreported. The first row is also
// used as a document by a later test and must stay first.
const TFormCase kFormCases[] = {
  {"PartyIdWithForeignScheme", "<ram:BuyerTradeParty><ram:ID schemeID=\"XR01\">b</ram:ID></ram:BuyerTradeParty>", "BR-CL-11"},
  {"PartyGlobalIdWithForeignScheme", "<ram:SellerTradeParty><ram:GlobalID schemeID=\" XR01 \">s</ram:GlobalID></ram:SellerTradeParty>",
   "BR-CL-10"},
  {"PartyGlobalIdListed", "<ram:SellerTradeParty><ram:GlobalID schemeID=\" 0088 \">4000001000005</ram:GlobalID></ram:SellerTradeParty>", ""},
  {"LegalRegistrationEmptyScheme",
   "<ram:SellerTradeParty><ram:SpecifiedLegalOrganization><ram:ID schemeID=\"\">1</ram:ID></ram:SpecifiedLegalOrganization>"
   "</ram:SellerTradeParty>",
   "BR-CL-11"},
  {"TaxRegistrationNotAsked",
   "<ram:SellerTradeParty><ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE123456789</ram:ID></ram:SpecifiedTaxRegistration>"
   "</ram:SellerTradeParty>",
   ""},
  {"UblCreditNoteWithInvoiceCode", "<cbc:CreditNoteTypeCode>380</cbc:CreditNoteTypeCode>", "BR-CL-01", true},
  {"UblCreditNoteCode", "<cbc:CreditNoteTypeCode> 381 </cbc:CreditNoteTypeCode>", "", true},
  {"UblInvoiceWithCreditNoteCode", "<cbc:InvoiceTypeCode>381</cbc:InvoiceTypeCode>", "BR-CL-01", true},
  // Each total agrees with its own subtotals (no BR-CO-14), but two totals in the document
  // currency are one too many for the grand total.
  {"UblTaxTotalsEachWithItsSubtotals",
   "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>" UBL_TAX("70.00", "70.00") UBL_TAX("76.00", "76.00") UBL_TOTALS("100.00", "170.00"),
   "BR-CO-15", true},
  {"UblTaxTotalOffItsSubtotals", "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>" UBL_TAX("10.00", "9.00") UBL_TOTALS("100.00", "110.00"),
   "BR-CO-14", true},
  {"UblGrandTotalOff", "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>" UBL_TAX("19.00", "19.00") UBL_TOTALS("100.00", "120.00"),
   "BR-CO-15", true},
  {"CiiGrandTotalEqualsBasis", "", "", false,
   "<ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>"
   "<ram:GrandTotalAmount>100.00</ram:GrandTotalAmount>",
   CII_TAX("19.00")},
  {"CiiTwoTaxTotalsInInvoiceCurrency", "", "BR-CO-15", false,
   "<ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>"
   "<ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount><ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>",
   CII_TAX("19.00")},
  {"CiiTaxTotalOffTheTaxes", "", "BR-CO-14", false,
   "<ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>"
   "<ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>",
   CII_TAX("9.50") CII_TAX("9.49")},
  {"UblTaxCurrencyWithoutItsTotal", "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cbc:TaxCurrencyCode>USD</cbc:TaxCurrencyCode>",
   "BR-53", true},
  {"UblReferenceWithoutNumber",
   "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cac:BillingReference><cac:InvoiceDocumentReference>"
   "<cbc:IssueDate>2024-01-01</cbc:IssueDate></cac:InvoiceDocumentReference></cac:BillingReference>",
   "BR-55", true},
  {"CiiTaxCurrencyIsInvoiceCurrency", "", "BR-53", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID=\"EUR\">0</ram:TaxTotalAmount>"
   "<ram:GrandTotalAmount>0</ram:GrandTotalAmount>",
   "<ram:TaxCurrencyCode>EUR</ram:TaxCurrencyCode>" CII_TAX("0")},
  // In CII the rule asks an account that is there; a transfer without one is left to CII-SR-470.
  {"CiiTransferWithoutAccount", "", "", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>",
   "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode></ram:SpecifiedTradeSettlementPaymentMeans>"},
  {"CiiTransferAccountWithoutId", "", "BR-61", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>",
   "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount>"
   "<ram:AccountName>K</ram:AccountName></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>"},
  // The model keeps the first tax point date code; the rule asks every one.
  {"CiiSecondDueDateCodeOfUbl", "", "BR-CL-06", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>",
   CII_DUE("5") CII_DUE("35")},
  // Category O excludes the others: UBL asks breakdown, lines, allowances and charges each; CII
  // asks the taxes of breakdown and lines together, and those of allowances and charges together.
  {"UblOutsideScopeWithStandardBreakdown", UBL_BREAKDOWN(UBL_SUBTOTAL("O") UBL_SUBTOTAL("S")), "BR-O-11", true},
  {"UblOutsideScopeWithStandardLine", UBL_BREAKDOWN(UBL_SUBTOTAL("O")) UBL_LINE("S"), "BR-O-12", true},
  {"UblOutsideScopeWithStandardAllowance", UBL_CHARGE("false", "S") UBL_BREAKDOWN(UBL_SUBTOTAL("O")), "BR-O-13", true},
  {"UblOutsideScopeWithStandardCharge", UBL_CHARGE("true", "S") UBL_BREAKDOWN(UBL_SUBTOTAL("O")) UBL_LINE("O"), "BR-O-14", true},
  // Lines and charges of another category alone, without O in the breakdown, are not asked.
  {"UblStandardBreakdownWithOutsideScopeLine", UBL_BREAKDOWN(UBL_SUBTOTAL("S")) UBL_LINE("O"), "", true},
  {"CiiOutsideScopeWithStandard", "", "BR-O-11,BR-O-12", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>", CII_CATEGORY("O") CII_CATEGORY("S")},
  {"CiiOutsideScopeWithStandardCharge", "", "BR-O-13,BR-O-14", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>", CII_CATEGORY("O") CII_CHARGE("S")},
  {"CiiOutsideScopeAlone", "", "", false,
   "<ram:TaxBasisTotalAmount>0</ram:TaxBasisTotalAmount><ram:GrandTotalAmount>0</ram:GrandTotalAmount>", CII_CATEGORY("O")},
  {"CiiTaxTotalWithoutCurrency", "", "", false,
   "<ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount>18.00</ram:TaxTotalAmount>"
   "<ram:GrandTotalAmount>100.00</ram:GrandTotalAmount>",
   CII_TAX("19.00")},
};

// Wraps the fragment so that the form rules outside the row's subject have nothing to report. All
// documents name the EN 16931 specification and use EUR as invoice currency.
QByteArray FormDocument(const TFormCase& ACase)
{
  if (ACase.Ubl) {
    // TFormCase has no credit note flag; the root follows from the text. Any body that mentions
    // "CreditNote", for instance through cbc:CreditNoteTypeCode, becomes a credit note.
    const QByteArray root = QByteArray(ACase.Body).contains("CreditNote") ? "CreditNote" : "Invoice";
    // A body without the text "TaxTotal" gets zero tax and zero totals appended, which agree with
    // each other. A body that has a tax total gets nothing, so such a row has to supply the
    // document totals as well or BR-CO-15 would judge an incomplete document.
    return "<" + root + " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + root +
           "-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
           " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
           "<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID><cbc:ID>1</cbc:ID>"
           "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>" +
           QByteArray(ACase.Body) +
           (QByteArray(ACase.Body).contains("TaxTotal") ? QByteArray() : QByteArray(UBL_TAX("0.00", "0.00") UBL_TOTALS("0.00", "0.00"))) +
           "</" + root + ">";
  }
  // Every CII document has a ship-to party whose global ID uses the unlisted scheme XR01. No row
  // mentions it, so the table as a whole also proves that the ship-to party is not asked: if it
  // were, the rows expecting no BR-CL-10 would fail. There is no invoice line, and rules about
  // lines get their material from the header taxes.
  return QByteArray("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
                    " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\""
                    " xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">"
                    "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017"
                    "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
                    "<rsm:ExchangedDocument><ram:ID>1</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>"
                    "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement>") +
         ACase.Body +
         "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeDelivery><ram:ShipToTradeParty>"
         "<ram:GlobalID schemeID=\"XR01\">d</ram:GlobalID></ram:ShipToTradeParty></ram:ApplicableHeaderTradeDelivery>"
         "<ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>" +
         ACase.Taxes + "<ram:SpecifiedTradeSettlementHeaderMonetarySummation>" + ACase.Summation +
         "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>"
         "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
}

// An explicit list and not a prefix, because these rules share the BR- prefix with many others
// that the documents break. A rule has to be added here before a row can test it; until then its
// id is dropped from both sides and even a wrong result would pass unnoticed.
bool IsFormRule(const QString& ARule)
{
  static const QStringList rules{QStringLiteral("BR-53"),    QStringLiteral("BR-55"),    QStringLiteral("BR-61"),
                                 QStringLiteral("BR-CL-01"), QStringLiteral("BR-CL-06"), QStringLiteral("BR-CL-10"),
                                 QStringLiteral("BR-CL-11"), QStringLiteral("BR-CO-14"), QStringLiteral("BR-CO-15"),
                                 QStringLiteral("BR-O-11"),  QStringLiteral("BR-O-12"),  QStringLiteral("BR-O-13"),
                                 QStringLiteral("BR-O-14")};
  return rules.contains(ARule);
}

// Goes the full way from bytes to findings: parse, read the invoice model, run the rules with
// both. Only this way does a test notice when a rule is answered from the model although the
// document says something else.
QSet<QString> FormIds(const TFormCase& ACase)
{
  // The formats have to be known before EiReadInvoice can choose a reader for the document. Both
  // calls are repeated for each row, so the code relies on repeated registration doing no harm.
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  const auto doc = TeiXmlDocument::Parse(FormDocument(ACase));
  const auto invoice = EiReadInvoice(*doc);
  // Receives document and model together; the rules of this table are to be decided by the
  // document even where the model has a value of its own.
  const auto result = EiValidateRules(*doc, *invoice);
  QSet<QString> ids;
  // Counts errors alone: a form rule reported with a lower severity does not satisfy a row that
  // expects it.
  for (const TeiFinding& f : result->Findings())
    if (f.Severity == svError && IsFormRule(f.RuleId)) ids.insert(f.RuleId);
  return ids;
}

class EiSyntaxFormTest : public testing::TestWithParam<TFormCase> {};

// Through the whole rule run: the model, which cannot tell a party's ID from its global ID, an
// invoice from a credit note code nor one tax total from another, gives way to the document.
TEST_P(EiSyntaxFormTest, RuleByElement) { EXPECT_EQ(Joined(FormIds(GetParam())).toStdString(), GetParam().Expected); }

// The instance name is the same as for the restriction rows; the differing suite class keeps the
// full test names apart.
INSTANTIATE_TEST_SUITE_P(Syntax, EiSyntaxFormTest, testing::ValuesIn(kFormCases),
                         [](const testing::TestParamInfo<TFormCase>& AInfo) { return AInfo.param.Name; });

// Holds the form rows against the CEN stylesheets, as the first oracle does for the restrictions.
// The difference lies in our side, which comes from the complete rule run and not from the syntax
// rules alone.
TEST(EiSyntaxFormOracle, OfficialRulesNameTheSameIds)
{
  if (!QDir(FvTestCorpusDir() + QStringLiteral("/en16931-cen/")).exists()) FV_TEST_MISSING("corpus");
  if (!QFile::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")) || !FvTestHaveTool(QStringLiteral("java")))
    FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  // The loop runs over the UBL flag while the helper asks for CII, hence the negation in the call
  // below.
  for (const bool ubl : {false, true}) {
    QList<QPair<QString, QByteArray>> documents;
    for (const TFormCase& c : kFormCases)
      if (c.Ubl == ubl) documents.append({QLatin1StringView(c.Name), FormDocument(c)});
    QHash<QString, QSet<QString>> theirs;
    QByteArray error;
    // Directory names differ from those of the other oracle, so that leftovers of one cannot be
    // taken for results of the other should both run in the same temporary directory.
    ASSERT_TRUE(OfficialFailedIds(!ubl, FvTestTempDir() + (ubl ? QStringLiteral("/form-ubl") : QStringLiteral("/form-cii")),
                                  documents, IsFormRule, theirs, error))
        << error.constData();
    for (const TFormCase& c : kFormCases)
      if (c.Ubl == ubl) {
        // An id that is reported here but not by the stylesheets fails as well as the opposite
        // case, since the complete sets are compared.
        EXPECT_EQ(Joined(FormIds(c)).toStdString(), Joined(theirs[QLatin1StringView(c.Name)]).toStdString()) << c.Name;
      }
  }
}

// The official rules ask some rules only inside their group; a document without the group (an
// invoice fragment) is left to the schema. The currency is read from the document, where the
// model would take EUR.
TEST(EiSyntaxRulesWithoutContext, OnlyTheGroupsTheDocumentLacks)
{
  // A bare root element is the extreme case: none of the groups exists, so the list of rules
  // without a context is at its longest.
  const QByteArray ublRoot = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>";
  // The groups are there but empty, and that is enough: the expected list is empty because
  // presence of the group counts, not its content. What is missing inside a group remains a matter
  // for the rules themselves.
  const QByteArray ublParties =
      "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
      "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">"
      "<cac:AccountingSupplierParty><cac:Party><cac:PostalAddress/></cac:Party></cac:AccountingSupplierParty>"
      "<cac:AccountingCustomerParty><cac:Party><cac:PostalAddress/></cac:Party></cac:AccountingCustomerParty>"
      "<cac:LegalMonetaryTotal/></Invoice>";
  const QByteArray ciiRoot = "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>";
  // Expected gives the ids in the order in which EiRulesWithoutContext returns them; they are not
  // sorted here, so a change of that order fails the test. The last row borrows the first form
  // case because it has a buyer, totals and a currency but neither a seller nor a line. That
  // explains why the buyer rules are gone from its list and BR-05 stays quiet.
  const struct {
    const char* Name;
    QByteArray Xml;
    const char* Expected;
    bool CurrencyMissing;
  } cases[] = {
      {"UblRootOnly", ublRoot, "BR-12 BR-13 BR-14 BR-15 BR-09 BR-11 BR-CO-26 PEPPOL-EN16931-R020 PEPPOL-EN16931-R010", true},
      {"UblPartiesAndTotals", ublParties, "", true},
      {"CiiRootOnly", ciiRoot,
       "BR-12 BR-13 BR-14 BR-15 BR-CO-18 BR-CO-26 PEPPOL-EN16931-R020 PEPPOL-EN16931-R010 PEPPOL-EN16931-R003", true},
      // A buyer and the totals, but no seller and no line.
      {"CiiWithoutSellerOrLines", FormDocument(kFormCases[0]), "BR-CO-18 BR-CO-26 PEPPOL-EN16931-R020", false},
  };
  for (const auto& c : cases) {
    const auto doc = TeiXmlDocument::Parse(c.Xml);
    EXPECT_EQ(EiRulesWithoutContext(*doc).join(u' ').toStdString(), c.Expected) << c.Name;
    // A fresh result for each document, so that BR-05 from one case cannot satisfy the next.
    TeiValidationResult r;
    EiAddSyntaxFormFindings(*doc, r);
    // Compared with an expected flag instead of simply asserted, which also covers the document
    // that does state its currency and must not trigger the rule.
    EXPECT_EQ(r.HasRule(QStringLiteral("BR-05")), c.CurrencyMissing) << c.Name;
  }
}

// An absence rule names the first element its path reaches in document order, also where
// rules share their first steps, a later branch holds the hit or the path ends in an attribute.
TEST(EiSyntaxAbsence, FirstHitInDocumentOrder)
{
  const QByteArray xml =
      "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"\n"
      " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" languageID=\"de\">\n"
      "<rsm:ExchangedDocumentContext>\n"
      "<ram:TestIndicator/>\n"
      "<ram:SpecifiedTransactionID>1</ram:SpecifiedTransactionID>\n"
      "</rsm:ExchangedDocumentContext>\n"
      "<rsm:SupplyChainTradeTransaction>\n"
      "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement><ram:SpecifiedTradeAllowanceCharge>\n"
      "<ram:CalculationPercent>5</ram:CalculationPercent>\n"
      "</ram:SpecifiedTradeAllowanceCharge></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>\n"
      "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement><ram:SpecifiedTradeAllowanceCharge>\n"
      "<ram:CalculationPercent>5</ram:CalculationPercent>\n"
      "</ram:SpecifiedTradeAllowanceCharge><ram:SpecifiedTradeAllowanceCharge>\n"
      "<ram:CalculationPercent format=\"x\">5</ram:CalculationPercent>\n"
      "</ram:SpecifiedTradeAllowanceCharge></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>\n"
      "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement><ram:SpecifiedTradeAllowanceCharge>\n"
      "<ram:CalculationPercent format=\"x\">5</ram:CalculationPercent>\n"
      "</ram:SpecifiedTradeAllowanceCharge></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>\n"
      "</rsm:SupplyChainTradeTransaction>\n"
      "</rsm:CrossIndustryInvoice>\n";
  const auto doc = TeiXmlDocument::Parse(xml);
  TeiValidationResult result;
  EiAddSyntaxFindings(*doc, result);
  // Keeps the first location per rule and ignores later ones, so the check is about the first
  // finding that the validator lists for a rule.
  QHash<QString, QString> at;
  for (const TeiFinding& f : result.Findings())
    if (!at.contains(f.RuleId)) at.insert(f.RuleId, f.Location);
  // This hit lies below the one for CII-SR-002 although its id is lower, so the locations have to
  // come from the document and not from the order of the rules.
  EXPECT_EQ(at.value(QStringLiteral("CII-SR-001")), u"Zeile 5");
  EXPECT_EQ(at.value(QStringLiteral("CII-SR-002")), u"Zeile 4");
  EXPECT_EQ(at.value(QStringLiteral("CII-SR-186")), u"Zeile 14");
  EXPECT_EQ(at.value(QStringLiteral("CII-DT-013")), u"Zeile 1");
}

// CII keeps a sub-line beside its parent, and the official CII rules sum every line: the sum of
// line amounts (BR-CO-10) and of a category's base (BR-S-08) take the sub-line too.
TEST(EiSyntaxSubLines, CiiSumsTakeSubLines)
{
  // EiReadInvoice below needs the CII reader to be registered. UBL is not, as the test has no UBL
  // document.
  EiRegisterCiiFormats();
  // AParent is raw XML placed after the line number: empty for a top line, a ParentLineID element
  // for a sub-line. In CII that reference is the sole mark of a sub-line, as both kinds stand side
  // by side in the transaction.
  const auto line = [](const char* AId, const char* AParent, const char* AAmount) {
    return QByteArray("<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>") + AId +
           "</ram:LineID>" + AParent + "</ram:AssociatedDocumentLineDocument><ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax>"
           "<ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>7</ram:RateApplicablePercent>"
           "</ram:ApplicableTradeTax><ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>" + AAmount +
           "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>"
           "</ram:IncludedSupplyChainTradeLineItem>";
  };
  // Contains a line of 10.00 and, as its child, one of 5.00. ATotal goes into both the base of the
  // 7 % entry and the sum of line amounts, so BR-S-08 and BR-CO-10 turn on the same number.
  const auto document = [&](const char* ATotal) {
    return QByteArray("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
                      " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">"
                      "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017"
                      "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext><rsm:SupplyChainTradeTransaction>") +
           line("1", "", "10.00") + line("2", "<ram:ParentLineID>1</ram:ParentLineID>", "5.00") +
           "<ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode><ram:ApplicableTradeTax>"
           "<ram:CalculatedAmount>1.05</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>" + ATotal +
           "</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>7</ram:RateApplicablePercent>"
           "</ram:ApplicableTradeTax><ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>" + ATotal +
           "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>"
           "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  };
  // 15.00 is 10.00 + 5.00 and satisfies both rules. 10.00 would be right if only the top line
  // counted, so it has to fire both; a validator that ignored sub-lines would give exactly the
  // opposite answers.
  for (const auto& [total, fires] : {std::pair{"15.00", false}, std::pair{"10.00", true}}) {
    const auto doc = TeiXmlDocument::Parse(document(total));
    const auto invoice = EiReadInvoice(*doc);
    // The reader nests the second line under the first, so the model has one line where the
    // document has two. Fatal checks, because the next statement indexes into this list and the
    // test would be pointless without a nested line.
    ASSERT_EQ(invoice->Lines().size(), 1u);
    ASSERT_EQ(invoice->Lines()[0]->SubLines.size(), 1u);
    const auto result = EiValidateRules(*doc, *invoice);
    // HasRule asks for each rule by itself, since a document this small also breaks rules that are
    // of no interest here.
    EXPECT_EQ(result->HasRule(QStringLiteral("BR-CO-10")), fires) << total;
    EXPECT_EQ(result->HasRule(QStringLiteral("BR-S-08")), fires) << total;
  }
}

}  // namespace
