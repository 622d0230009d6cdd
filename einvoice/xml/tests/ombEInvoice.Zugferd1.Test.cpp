// ZUGFeRD 1.0 by translation: which names and namespaces change, and that nothing else does.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Zugferd1.h"

#include <gtest/gtest.h>

namespace {

// The sample both larger tests read. Its figures agree with each other: 20 pieces at 9.90 make
// 198.00, 19 % of that is 37.62, and the sum is 235.62. A change to one value therefore touches
// the others and the expectations below. The raw string starts directly with the XML declaration,
// because XML allows nothing in front of it. The vendor namespace v is there to be left alone by
// the translation.
const QString kDoc = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryDocument xmlns:rsm="urn:ferd:CrossIndustryDocument:invoice:1p0"
    xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12"
    xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15"
    xmlns:v="urn:example:vendor">
  <rsm:SpecifiedExchangedDocumentContext>
    <ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:ferd:CrossIndustryDocument:invoice:1p0:comfort</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter>
  </rsm:SpecifiedExchangedDocumentContext>
  <rsm:HeaderExchangedDocument>
    <ram:ID>471102</ram:ID><ram:TypeCode>380</ram:TypeCode>
    <ram:IssueDateTime><udt:DateTimeString format="102">20130305</udt:DateTimeString></ram:IssueDateTime>
  </rsm:HeaderExchangedDocument>
  <rsm:SpecifiedSupplyChainTradeTransaction>
    <ram:ApplicableSupplyChainTradeAgreement>
      <ram:BuyerOrderReferencedDocument><ram:ID>PO-1</ram:ID></ram:BuyerOrderReferencedDocument>
      <v:Extra><ram:ID>ignored</ram:ID></v:Extra>
    </ram:ApplicableSupplyChainTradeAgreement>
    <ram:ApplicableSupplyChainTradeDelivery>
      <ram:DeliveryNoteReferencedDocument><ram:ID>LS-9</ram:ID></ram:DeliveryNoteReferencedDocument>
    </ram:ApplicableSupplyChainTradeDelivery>
    <ram:ApplicableSupplyChainTradeSettlement>
      <ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>
      <ram:ApplicableTradeTax><ram:CalculatedAmount currencyID="EUR">37.62</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>
        <ram:BasisAmount currencyID="EUR">198.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:ApplicablePercent>19.00</ram:ApplicablePercent></ram:ApplicableTradeTax>
      <ram:SpecifiedTradeSettlementMonetarySummation>
        <ram:LineTotalAmount currencyID="EUR">198.00</ram:LineTotalAmount>
        <ram:GrandTotalAmount currencyID="EUR">235.62</ram:GrandTotalAmount>
        <ram:DuePayableAmount currencyID="EUR">235.62</ram:DuePayableAmount>
      </ram:SpecifiedTradeSettlementMonetarySummation>
    </ram:ApplicableSupplyChainTradeSettlement>
    <ram:IncludedSupplyChainTradeLineItem>
      <ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID></ram:AssociatedDocumentLineDocument>
      <ram:SpecifiedSupplyChainTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>9.90</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:SpecifiedSupplyChainTradeAgreement>
      <ram:SpecifiedSupplyChainTradeDelivery><ram:BilledQuantity unitCode="C62">20</ram:BilledQuantity></ram:SpecifiedSupplyChainTradeDelivery>
      <ram:SpecifiedSupplyChainTradeSettlement>
        <ram:ApplicableTradeTax><ram:CategoryCode>S</ram:CategoryCode><ram:ApplicablePercent>19</ram:ApplicablePercent></ram:ApplicableTradeTax>
        <ram:SpecifiedTradeSettlementMonetarySummation><ram:LineTotalAmount>198.00</ram:LineTotalAmount></ram:SpecifiedTradeSettlementMonetarySummation>
      </ram:SpecifiedSupplyChainTradeSettlement>
      <ram:SpecifiedTradeProduct><ram:Name>Trennblätter A4</ram:Name></ram:SpecifiedTradeProduct>
    </ram:IncludedSupplyChainTradeLineItem>
  </rsm:SpecifiedSupplyChainTradeTransaction>
</rsm:CrossIndustryDocument>)");

// Checks the translated tree itself, without the invoice model. Lookups take a namespace and a
// local name together, so a hit shows that both were changed as expected.
TEST(EiZugferd1, TranslatesNamesAndNamespaces)
{
  const auto source = TeiXmlDocument::ParseString(kDoc);
  // The translation yields a second document. The source stays at hand for the last check of this
  // test.
  const auto cii = EiZugferd1ToCii(*source);
  // Fatal on failure, because the lookups below start from the root of this tree.
  ASSERT_TRUE(EiIsCii(cii.get()));
  const TeiXmlNode* root = cii->Root();
  // HeaderExchangedDocument has become ExchangedDocument, and its namespace has moved from the
  // ferd URN to EiNsCiiRsm.
  const TeiXmlNode* doc = root->Find(EiNsCiiRsm, QStringLiteral("ExchangedDocument"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->ChildText(EiNsCiiRam, QStringLiteral("ID")), QStringLiteral("471102"));  // stays ID
  // The inner element came from the udt namespace ending in 15, so this covers the third namespace
  // that has to be mapped.
  EXPECT_NE(EiXmlFind(EiXmlFind(doc, EiNsCiiRam, QStringLiteral("IssueDateTime")), EiNsCiiUdt, QStringLiteral("DateTimeString")), nullptr);
  const TeiXmlNode* tx = root->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction"));
  const TeiXmlNode* agreement = EiXmlFind(tx, EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeAgreement"));
  // An ID is renamed according to its parent: below a referenced document it becomes
  // IssuerAssignedID, while the document's own ID above kept its name.
  EXPECT_EQ(EiXmlChildText(EiXmlFind(agreement, EiNsCiiRam, QStringLiteral("BuyerOrderReferencedDocument")), EiNsCiiRam,
                           QStringLiteral("IssuerAssignedID")),
            QStringLiteral("PO-1"));
  // A vendor namespace stays as it is, and so does the ID below its element.
  const TeiXmlNode* extra = EiXmlFind(agreement, QStringLiteral("urn:example:vendor"), QStringLiteral("Extra"));
  // Fatal, since the next line dereferences the pointer.
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->ChildText(EiNsCiiRam, QStringLiteral("ID")), QStringLiteral("ignored"));
  const TeiXmlNode* delivery = EiXmlFind(tx, EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeDelivery"));
  // Two renames meet here: DeliveryNoteReferencedDocument becomes
  // DespatchAdviceReferencedDocument, and the ID inside it becomes IssuerAssignedID.
  EXPECT_EQ(EiXmlChildText(EiXmlFind(delivery, EiNsCiiRam, QStringLiteral("DespatchAdviceReferencedDocument")), EiNsCiiRam,
                           QStringLiteral("IssuerAssignedID")),
            QStringLiteral("LS-9"));
  const TeiXmlNode* settlement = EiXmlFind(tx, EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeSettlement"));
  // The source uses SpecifiedTradeSettlementMonetarySummation in two places. Below the header
  // settlement the target name gains "Header", below the line settlement it gains "Line", so the
  // name alone does not decide the translation.
  EXPECT_NE(EiXmlFind(settlement, EiNsCiiRam, QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation")), nullptr);
  const TeiXmlNode* item = EiXmlFind(tx, EiNsCiiRam, QStringLiteral("IncludedSupplyChainTradeLineItem"));
  const TeiXmlNode* lineSettlement = EiXmlFind(item, EiNsCiiRam, QStringLiteral("SpecifiedLineTradeSettlement"));
  EXPECT_NE(EiXmlFind(lineSettlement, EiNsCiiRam, QStringLiteral("SpecifiedTradeSettlementLineMonetarySummation")), nullptr);
  // Attribute values and element text are copied unchanged.
  const TeiXmlNode* qty = EiXmlFind(EiXmlFind(item, EiNsCiiRam, QStringLiteral("SpecifiedLineTradeDelivery")), EiNsCiiRam,
                                    QStringLiteral("BilledQuantity"));
  ASSERT_NE(qty, nullptr);
  EXPECT_EQ(qty->Attr(QStringLiteral("unitCode")), QStringLiteral("C62"));
  // The source root still has its old name, so the translation worked on a copy and did not rename
  // in place.
  EXPECT_EQ(source->Root()->LocalName(), QStringLiteral("CrossIndustryDocument"));  // input untouched
}

// Follows the same sample through detection and reading into the invoice model, so that a wrong
// translation shows up as a missing or wrong field.
TEST(EiZugferd1, ReadsThroughTheRegistry)
{
  // Done inside the test so that it also passes when run alone, without relying on another test
  // having registered the formats.
  EiRegisterCiiFormats();
  const auto doc = TeiXmlDocument::ParseString(kDoc);
  ASSERT_EQ(EiDetectSyntax(doc.get()), esZugferd1);
  const auto inv = EiReadInvoice(*doc);
  // The value comes from the guideline ID in the document context, the one ending in "comfort".
  EXPECT_EQ(inv->Specification, EiSpecZugferd1Comfort);
  EXPECT_EQ(inv->Id, QStringLiteral("471102"));
  // The sample writes the date as 20130305 with format 102, which has to arrive as 5 March 2013.
  EXPECT_EQ(inv->IssueDate, EiIsoToDate(QStringLiteral("2013-03-05")));
  EXPECT_EQ(inv->PurchaseOrderReference, QStringLiteral("PO-1"));
  EXPECT_EQ(inv->DespatchAdviceReference, QStringLiteral("LS-9"));
  EXPECT_EQ(inv->PayableAmount, TeiDecimal::Parse(QStringLiteral("235.62")));
  // Fatal, because the next line indexes the first entry. The same holds for the line count below.
  ASSERT_EQ(inv->VatBreakdown.size(), 1u);
  // The sample says 19.00 in the header and 19 in the line. Both have to equal the whole number
  // 19, so trailing zeros must not matter in the comparison.
  EXPECT_EQ(inv->VatBreakdown[0]->Rate, TeiDecimal::FromInt(19));
  ASSERT_EQ(inv->Lines().size(), 1u);
  EXPECT_EQ(inv->Lines()[0]->NetAmount, TeiDecimal::FromInt(198));
  EXPECT_EQ(inv->Lines()[0]->VatRate, TeiDecimal::FromInt(19));
  // The umlaut also checks that non-ASCII text survives parsing, translation and reading.
  EXPECT_EQ(inv->Lines()[0]->ItemName, QStringLiteral("Trennblätter A4"));
}

// Recognition goes by the root's local name: a root without a namespace is accepted, a different
// root name is refused.
TEST(EiZugferd1, AnyNamespaceCountsButOnlyThisRoot)
{
  const auto bare = TeiXmlDocument::ParseString(QStringLiteral("<CrossIndustryDocument/>"));
  EXPECT_TRUE(EiIsZugferd1(bare.get()));
  // The bare root lacks the header, the trade transaction and the lines, so reading has to cope
  // with all of them being absent.
  EXPECT_NO_THROW(EiReadZugferd1(*bare));
  // A missing document is answered with false.
  EXPECT_FALSE(EiIsZugferd1(nullptr));
  // The root is called Invoice, so its UN/CEFACT-style namespace must not be enough to have it
  // accepted.
  const auto other = TeiXmlDocument::ParseString(QStringLiteral("<Invoice xmlns=\"urn:un:unece:uncefact:data:standard:CBFBUY:5\"/>"));
  try {
    EiReadZugferd1(*other);
    // Reached only if the read returned normally. Without it, a reader that accepts the wrong root
    // would pass the test unnoticed.
    FAIL();
  } catch (const EeiXmlError& e) {
    // The whole message is compared, so rewording it in the reader means changing it here as well.
    EXPECT_EQ(e.Message(), QStringLiteral("Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)"));
  }
}

}  // namespace
