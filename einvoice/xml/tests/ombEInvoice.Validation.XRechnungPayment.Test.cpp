// The XRechnung payment-group rules on the document: one row per rule and syntax, on a small
// document with just the payment means and the parts of the direct-debit group in question.
#include "einvoice/xml/ombEInvoice.Schema.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Feeds small invoices to EiAddXRechnungPaymentFindings and compares the rule identifiers it
// reports with those a table row expects. A row of the first table holds just an XML fragment;
// Document puts the root and namespaces of its syntax around it, and the test parses the result
// and joins the identifiers found. The second table does the same for the gross and net base
// quantities of a CII line, with its rows run in a loop inside one test. Since the whole list is
// compared, a finding too many fails a row just like a missing one.
struct TPaymentCase {
  // Becomes the last part of the gtest name, so it has to be unique in the table and made of
  // letters, digits and underscores.
  const char* Name;
  bool Cii;
  // Uses the prefixes cac, cbc or ram without declaring them, as Document binds them on the root.
  const char* Body;  // UBL: children of the root; CII: children of the header settlement
  // Rule identifiers in the order they are reported, separated by one space; an empty string means
  // that no rule may fire.
  const char* Expected;
};

// The means codes 58, 48 and 59 lead to the BR-DE-23, -24 and -25 rows: -b for a group that does
// not belong to the means, -a for a direct debit without its group. In the CII rows BR-DE-30 wants
// the creditor identifier plus the mandate or the account, and BR-DE-31 wants the debited account
// plus one of the others. With creditor and mandate, 30 is met and just 31 fires; with the account
// alone, 30 lacks the creditor and 31 lacks a companion, so both fire.
const TPaymentCase kCases[] = {
    {"UblTransferAlone", false, "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>DE1</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>", ""},
    {"UblTransferWithMandate", false, "<cac:AccountingSupplierParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">DE98ZZZ09999999999</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingSupplierParty><cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>DE1</cbc:ID></cac:PayeeFinancialAccount><cac:PaymentMandate><cbc:ID>M1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>DE2</cbc:ID></cac:PayerFinancialAccount></cac:PaymentMandate></cac:PaymentMeans>", "BR-DE-23-b"},
    {"UblCardWithTransferAccount", false, "<cac:PaymentMeans><cbc:PaymentMeansCode>48</cbc:PaymentMeansCode><cac:CardAccount><cbc:PrimaryAccountNumberID>1234</cbc:PrimaryAccountNumberID></cac:CardAccount><cac:PayeeFinancialAccount><cbc:ID>DE1</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>", "BR-DE-24-b"},
    {"UblDirectDebitWithoutMandate", false, "<cac:PaymentMeans><cbc:PaymentMeansCode>59</cbc:PaymentMeansCode></cac:PaymentMeans>", "BR-DE-25-a"},
    {"UblDirectDebitWithCard", false, "<cac:AccountingSupplierParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">DE98ZZZ09999999999</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingSupplierParty><cac:PaymentMeans><cbc:PaymentMeansCode>59</cbc:PaymentMeansCode><cac:CardAccount><cbc:PrimaryAccountNumberID>1234</cbc:PrimaryAccountNumberID></cac:CardAccount><cac:PaymentMandate><cbc:ID>M1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>DE2</cbc:ID></cac:PayerFinancialAccount></cac:PaymentMandate></cac:PaymentMeans>", "BR-DE-25-b"},
    // A mandate under any payment means asks for the creditor identifier and the debited account.
    {"UblMandateWithoutCreditorOrAccount", false, "<cac:PaymentMeans><cbc:PaymentMeansCode>59</cbc:PaymentMeansCode><cac:PaymentMandate><cbc:ID>M1</cbc:ID></cac:PaymentMandate></cac:PaymentMeans>", "BR-DE-30 BR-DE-31"},
    {"UblCreditorOnPayee", false, "<cac:PayeeParty><cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">DE98ZZZ09999999999</cbc:ID></cac:PartyIdentification></cac:PayeeParty><cac:PaymentMeans><cbc:PaymentMeansCode>59</cbc:PaymentMeansCode><cac:PaymentMandate><cbc:ID>M1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>DE2</cbc:ID></cac:PayerFinancialAccount></cac:PaymentMandate></cac:PaymentMeans>", ""},
    {"CiiDirectDebitComplete", true, "<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode><ram:PayerPartyDebtorFinancialAccount><ram:IBANID>DE2</ram:IBANID></ram:PayerPartyDebtorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans><ram:SpecifiedTradePaymentTerms><ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>", ""},
    // In CII a creditor identifier alone already is the direct-debit group; each rule then asks
    // for its element and one of the two others.
    {"CiiCreditorIdAlone", true, "<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode></ram:SpecifiedTradeSettlementPaymentMeans>", "BR-DE-30 BR-DE-31"},
    {"CiiCreditorIdAndMandate", true, "<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode></ram:SpecifiedTradeSettlementPaymentMeans><ram:SpecifiedTradePaymentTerms><ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>", "BR-DE-31"},
    {"CiiAccountWithoutCreditor", true, "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode><ram:PayerPartyDebtorFinancialAccount><ram:IBANID>DE2</ram:IBANID></ram:PayerPartyDebtorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>", "BR-DE-30 BR-DE-31"},
    {"CiiTransferWithMandateReference", true, "<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode><ram:PayerPartyDebtorFinancialAccount><ram:IBANID>DE2</ram:IBANID></ram:PayerPartyDebtorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>", "BR-DE-23-b"},
    {"CiiCardWithMandateReference", true, "<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>48</ram:TypeCode><ram:PayerPartyDebtorFinancialAccount><ram:IBANID>DE2</ram:IBANID></ram:PayerPartyDebtorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>", "BR-DE-24-b"},
    {"CiiDirectDebitWithoutGroup", true, "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode></ram:SpecifiedTradeSettlementPaymentMeans>", "BR-DE-25-a"},
    {"CiiDirectDebitWithPayeeAccount", true, "<ram:CreditorReferenceID>DE98ZZZ09999999999</ram:CreditorReferenceID><ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode><ram:PayerPartyDebtorFinancialAccount><ram:IBANID>DE2</ram:IBANID></ram:PayerPartyDebtorFinancialAccount><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE1</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>", "BR-DE-25-b"},
};

QByteArray Document(const TPaymentCase& C)
{
  // A CII fragment lands two levels below the root, inside the header settlement, so a row can put
  // creditor reference, payment means and payment terms side by side.
  if (C.Cii)
    return QByteArray("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
                      "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">"
                      "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>") +
           C.Body + "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  return QByteArray("<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                    "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
                    "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">") +
         C.Body + "</Invoice>";
}

class EiXRechnungPaymentTest : public testing::TestWithParam<TPaymentCase> {};

TEST_P(EiXRechnungPaymentTest, Findings)
{
  // Malformed XML makes Parse throw EeiXmlError, so a slip in a row shows up as a failed test and
  // not as an empty list of findings.
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(Document(GetParam()));
  TeiValidationResult r;
  // Called directly and not through a full validation, so that whatever else these tiny documents
  // lack adds nothing to the list.
  EiAddXRechnungPaymentFindings(*doc, r);
  QStringList ids;
  for (const TeiFinding& f : r.Findings()) ids << f.RuleId;
  EXPECT_EQ(ids.join(u' ').toStdString(), GetParam().Expected);
}

// The lambda puts the row name in place of a running number, as in
// Validation/EiXRechnungPaymentTest.Findings/UblTransferAlone.
INSTANTIATE_TEST_SUITE_P(Validation, EiXRechnungPaymentTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });


// BR-TMP-3: a CII line's base quantities at the gross and the net price agree in value and, when
// both carry one, in unit.
struct TBaseCase {
  // Printed with a failure, as the rows share one test and have no test name of their own.
  const char* Name;
  const char* Gross;  // the gross price's BasisQuantity element, or ""
  const char* Net;
  const char* Expected;
};

// Value and unit are tested apart: 15 against 20 with the same unit fires, and so does 20 against
// 20 with H87 and XPP. A unit on one side only leaves nothing to contradict it, and a gross price
// without a base quantity is not compared at all.
const TBaseCase kBaseCases[] = {
    {"SameValueAndUnit", "<ram:BasisQuantity unitCode=\"XPP\">20</ram:BasisQuantity>", "<ram:BasisQuantity unitCode=\"XPP\">20</ram:BasisQuantity>", ""},
    {"DifferentValues", "<ram:BasisQuantity unitCode=\"XPP\">15</ram:BasisQuantity>", "<ram:BasisQuantity unitCode=\"XPP\">20</ram:BasisQuantity>", "BR-TMP-3"},
    {"DifferentUnits", "<ram:BasisQuantity unitCode=\"H87\">20</ram:BasisQuantity>", "<ram:BasisQuantity unitCode=\"XPP\">20</ram:BasisQuantity>", "BR-TMP-3"},
    {"UnitOnOneSideOnly", "<ram:BasisQuantity>20</ram:BasisQuantity>", "<ram:BasisQuantity unitCode=\"XPP\">20</ram:BasisQuantity>", ""},
    {"GrossWithoutBase", "", "<ram:BasisQuantity unitCode=\"XPP\">20</ram:BasisQuantity>", ""},
};

TEST(EiXRechnungPriceBase, GrossAndNetAgree)
{
  // An EXPECT does not leave the loop, so a bad row still lets the following ones run.
  for (const TBaseCase& c : kBaseCases) {
    // The line item is the sole content of the transaction. With no payment means present the
    // payment rules stay silent, and BR-TMP-3 is the one identifier a row can expect.
    const QByteArray xml =
        QByteArray("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
                   "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">"
                   "<rsm:SupplyChainTradeTransaction><ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeAgreement>"
                   "<ram:GrossPriceProductTradePrice><ram:ChargeAmount>1</ram:ChargeAmount>") +
        c.Gross + "</ram:GrossPriceProductTradePrice><ram:NetPriceProductTradePrice><ram:ChargeAmount>1</ram:ChargeAmount>" + c.Net +
        "</ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement></ram:IncludedSupplyChainTradeLineItem>"
        "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
    // An exception here would end the whole test and leave the later rows unchecked.
    const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(xml);
    // A new result for each row; a shared one would carry the findings of earlier rows along.
    TeiValidationResult r;
    EiAddXRechnungPaymentFindings(*doc, r);
    QStringList ids;
    for (const TeiFinding& f : r.Findings()) ids << f.RuleId;
    EXPECT_EQ(ids.join(u' ').toStdString(), c.Expected) << c.Name;
  }
}

}  // namespace
