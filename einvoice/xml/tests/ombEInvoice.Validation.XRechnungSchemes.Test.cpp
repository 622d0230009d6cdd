// The document rules of the XRechnung extension: one row per rule and syntax, on a small document
// that carries one identifier with its scheme, one attachment, sub-line or third-party payment,
// and rows for what the rules leave alone.
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Schema.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Checks which BR-DEX rules EiAddXRechnungSchemeFindings reports for a small invoice in UBL or
// CII. Each row gives a fragment and the identifiers expected; Document wraps the fragment and
// also writes the specification identifier into the invoice, with or without the extension part.
// The rule function receives nothing but the parsed document, so that identifier is what turns the
// rules on or off. The test then compares the complete list of findings, in order, with the row.
struct TSchemeCase {
  const char* Name;
  bool Cii;
  const char* Body;  // UBL: children of the root after CustomizationID; CII: inside the transaction
  // The order counts when a row expects several. UblThirdPartyPaymentIncomplete has a blank
  // identifier, USD against a EUR document, three decimals and no InstructionID, and expects four
  // findings in ascending order; BR-DEX-11 is not among them because an amount is there. Without
  // any amount BR-DEX-11 comes up, and BR-DEX-14 with it.
  const char* Expected;
  // Stands last and defaults to true, so that a row names it only to leave the extension; the two
  // rows that do so repeat the Body of a row that fires.
  bool Extension = true;
};

// The place of an identifier decides the rule, not its element name: the CII GlobalID gives
// BR-DEX-04 under the buyer, BR-DEX-06 under a product and BR-DEX-08 under the ship-to party. The
// accepted schemes depend on the place as well, since SEPA passes for the seller and fails for the
// buyer. Scheme 0321 serves as the unknown one nearly throughout, while XR01 and XR11 show that an
// XR prefix alone is not enough. A tax registration carries a schemeID too, but none of these
// rules looks at it.
const TSchemeCase kCases[] = {
    {"UblPartyIdentificationKnown", false, "<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"0088\">1</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingCustomerParty>", ""},
    {"UblPartyIdentificationDiga", false, "<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"XR01\">1</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingCustomerParty>", ""},
    {"UblPartyIdentificationUnknown", false, "<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"XR11\">1</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingCustomerParty>", "BR-DEX-04"},
    {"UblSepaForSeller", false, "<cac:AccountingSupplierParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">1</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingSupplierParty>", ""},
    {"UblSepaForBuyer", false, "<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">1</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingCustomerParty>", "BR-DEX-04"},
    {"UblLegalEntity", false, "<cac:AccountingSupplierParty><cac:Party><cac:PartyLegalEntity><cbc:CompanyID schemeID=\"0321\">1</cbc:CompanyID></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>", "BR-DEX-05"},
    {"UblStandardItem", false, "<cac:InvoiceLine><cac:Item><cac:StandardItemIdentification><cbc:ID schemeID=\"0321\">1</cbc:ID></cac:StandardItemIdentification></cac:Item></cac:InvoiceLine>", "BR-DEX-06"},
    {"UblEndpoint", false, "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID schemeID=\"0321\">a@b.de</cbc:EndpointID></cac:Party></cac:AccountingSupplierParty>", "BR-DEX-07"},
    {"UblDeliveryLocation", false, "<cac:Delivery><cac:DeliveryLocation><cbc:ID schemeID=\"0321\">1</cbc:ID></cac:DeliveryLocation></cac:Delivery>", "BR-DEX-08"},
    {"UblOutsideTheExtension", false, "<cac:Delivery><cac:DeliveryLocation><cbc:ID schemeID=\"0321\">1</cbc:ID></cac:DeliveryLocation></cac:Delivery>", "", false},
    {"CiiPartyGlobalId", true, "<ram:ApplicableHeaderTradeAgreement><ram:BuyerTradeParty><ram:GlobalID schemeID=\"0321\">1</ram:GlobalID></ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement>", "BR-DEX-04"},
    {"CiiPartyId", true, "<ram:ApplicableHeaderTradeAgreement><ram:BuyerTradeParty><ram:SpecifiedLegalOrganization><ram:ID schemeID=\"0321\">1</ram:ID></ram:SpecifiedLegalOrganization></ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement>", "BR-DEX-05"},
    {"CiiTaxRegistrationLeftAlone", true, "<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE1</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement>", ""},
    {"CiiProductGlobalId", true, "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedTradeProduct><ram:GlobalID schemeID=\"0321\">1</ram:GlobalID></ram:SpecifiedTradeProduct></ram:IncludedSupplyChainTradeLineItem>", "BR-DEX-06"},
    {"CiiUriId", true, "<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:URIUniversalCommunication><ram:URIID schemeID=\"0321\">a@b.de</ram:URIID></ram:URIUniversalCommunication></ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement>", "BR-DEX-07"},
    {"UblAttachmentXml", false, "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/xml\" filename=\"a.xml\">QQ==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>", ""},
    {"UblAttachmentText", false, "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\" filename=\"a.txt\">QQ==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>", "BR-DEX-01"},
    {"UblAttachmentOutsideTheExtension", false, "<cac:AdditionalDocumentReference><cbc:ID>a</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\" filename=\"a.txt\">QQ==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>", "", false},
    {"CiiAttachmentWithoutMime", true, "<ram:ApplicableHeaderTradeAgreement><ram:AdditionalReferencedDocument><ram:IssuerAssignedID>a</ram:IssuerAssignedID><ram:AttachmentBinaryObject filename=\"a.pdf\">QQ==</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument></ram:ApplicableHeaderTradeAgreement>", "BR-DEX-01"},
    {"UblSubLineWithoutTaxCategory", false, "<cac:InvoiceLine><cac:SubInvoiceLine><cac:Item><cbc:Name>a</cbc:Name></cac:Item></cac:SubInvoiceLine></cac:InvoiceLine>", "BR-DEX-03"},
    {"UblSubLineWithTaxCategory", false, "<cac:InvoiceLine><cac:SubInvoiceLine><cac:Item><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID></cac:ClassifiedTaxCategory></cac:Item></cac:SubInvoiceLine></cac:InvoiceLine>", ""},
    {"UblThirdPartyPaymentIncomplete", false, "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cac:PrepaidPayment><cbc:ID> </cbc:ID><cbc:PaidAmount currencyID=\"USD\">1.234</cbc:PaidAmount></cac:PrepaidPayment>", "BR-DEX-10 BR-DEX-12 BR-DEX-13 BR-DEX-14"},
    {"UblThirdPartyPaymentWithoutAmount", false, "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cac:PrepaidPayment><cbc:ID>1</cbc:ID><cbc:InstructionID>K</cbc:InstructionID></cac:PrepaidPayment>", "BR-DEX-11 BR-DEX-14"},
    {"UblThirdPartyPaymentComplete", false, "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cac:PrepaidPayment><cbc:ID>1</cbc:ID><cbc:PaidAmount currencyID=\"EUR\">1.20</cbc:PaidAmount><cbc:InstructionID>K</cbc:InstructionID></cac:PrepaidPayment>", ""},
    {"CiiShipTo", true, "<ram:ApplicableHeaderTradeDelivery><ram:ShipToTradeParty><ram:GlobalID schemeID=\"0321\">1</ram:GlobalID></ram:ShipToTradeParty></ram:ApplicableHeaderTradeDelivery>", "BR-DEX-08"},
};

QByteArray Document(const TSchemeCase& C)
{
  // The parentheses make toUtf8 apply to both branches. UblDeliveryLocation and
  // UblOutsideTheExtension have the same Body and differ only in this identifier; the first
  // expects BR-DEX-08, the second nothing.
  const QByteArray id = (C.Extension ? EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30 + EiSpecConformant +
                                           QStringLiteral("urn:xeinkauf.de:kosit:extension:xrechnung_3.0")
                                     : EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30)
                            .toUtf8();
  // The fragment goes straight into the transaction, one level higher than a header group, because
  // the rows need different parents: the agreement, the delivery or a line item. Each row
  // therefore brings its own.
  if (C.Cii)
    return "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
           "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">"
           "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>" + id +
           "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
           "<rsm:SupplyChainTradeTransaction>" + QByteArray(C.Body) + "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  // CustomizationID comes first and the fragment follows as its siblings, so a row can add the
  // document currency that the third-party payment rows compare with.
  return "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
         "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
         "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"><cbc:CustomizationID>" + id +
         "</cbc:CustomizationID>" + QByteArray(C.Body) + "</Invoice>";
}

class EiXRechnungSchemeTest : public testing::TestWithParam<TSchemeCase> {};

TEST_P(EiXRechnungSchemeTest, Findings)
{
  // The temporary text from Document lives until the end of this statement, and the parsed tree is
  // owned by doc for the rest of the test.
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(Document(GetParam()));
  TeiValidationResult r;
  // Besides the schemes this one call covers attachments, sub-lines and third-party payments, so a
  // row can also catch a rule that fires where another was meant.
  EiAddXRechnungSchemeFindings(*doc, r);
  QStringList ids;
  for (const TeiFinding& f : r.Findings()) ids << f.RuleId;
  // The std::string on the left makes this a comparison of contents; with char pointers on both
  // sides EXPECT_EQ would compare addresses.
  EXPECT_EQ(ids.join(u' ').toStdString(), GetParam().Expected);
}

// Row names have to stay unique within kCases, as gtest refuses duplicate test names in one
// instantiation.
INSTANTIATE_TEST_SUITE_P(Validation, EiXRechnungSchemeTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
