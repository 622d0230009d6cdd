// OIOUBL: the code maps as tables, and the writer's and reader's edge cases.
#include "einvoice/national/ombEInvoice.Oioubl.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <gtest/gtest.h>

namespace {

// Walks down by local names, taking the first match at each level. Each name is tried among the
// aggregate elements (cac) and then among the basic ones (cbc), so paths need no prefixes: in
// "Party/EndpointID" the first is cac, the second cbc. Gives null as soon as a step is missing,
// and accepts a null start.
const TeiXmlNode* Path(const TeiXmlNode* ANode, const QString& APath)
{
  for (const QString& name : APath.split(u'/')) {
    if (!ANode) return nullptr;
    const TeiXmlNode* next = ANode->Find(EiNsUblCac, name);
    ANode = next ? next : ANode->Find(EiNsUblCbc, name);
  }
  return ANode;
}
// The marker tells a missing element from an empty one, and a failed check then prints which it
// was instead of crashing.
std::string TextAt(const TeiXmlNode* ANode, const QString& APath)
{
  const TeiXmlNode* n = Path(ANode, APath);
  return n ? n->Text().toStdString() : "(missing)";
}
std::string AttrAt(const TeiXmlNode* ANode, const QString& APath, const char* AName)
{
  const TeiXmlNode* n = Path(ANode, APath);
  return n ? n->Attr(QString::fromLatin1(AName)).toStdString() : "(missing)";
}

// The base invoice, which the tests alter to reach one edge case at a time. The line has 4 x 25 =
// 100 but a net amount of 90; the gap of 10 is left for a test to fill with a line allowance. The
// line is taxed at 25 % while the header carries zero-rate breakdowns and no tax, so tax figures
// taken from the line and from the header can be told apart.
std::unique_ptr<TeiInvoice> SmallInvoice()
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = QStringLiteral("DK-1");
  inv->CurrencyCode = QStringLiteral("DKK");
  inv->IssueDate = EiIsoToDate(QStringLiteral("2024-03-05"));
  inv->Seller.Name = QStringLiteral("Sælger A/S");
  inv->Seller.Address.CountryCode = QStringLiteral("DK");
  // Blanks and a lower-case prefix are deliberate: the writer has to turn this into the plain CVR
  // form DK12345678.
  inv->Seller.ElectronicAddress = TeiId::Create(QStringLiteral("dk 1234 5678"), QStringLiteral("0184"));
  inv->Buyer.Name = QStringLiteral("Køber ApS");
  inv->Buyer.Address.CountryCode = QStringLiteral("DK");
  TeiInvoiceLine* l = inv->AddLine();
  l->Id = QStringLiteral("1");
  l->ItemName = QStringLiteral("Ydelse");
  l->Quantity = TeiDecimal(4);
  l->UnitCode = QStringLiteral("C62");
  l->NetPrice = TeiDecimal(25);
  l->NetAmount = TeiDecimal(90);
  l->VatRate = TeiDecimal(25);
  l->VatCategory = QStringLiteral("S");
  // E and Z are different categories in the model but both become ZeroRated in OIOUBL, which sets
  // off the writer's warning about several rates in one category.
  for (const char* category : {"E", "Z"}) {
    TeiVatBreakdown* v = inv->AddVat();
    v->Category = QString::fromLatin1(category);
    v->Rate = TeiDecimal(0);
    v->TaxableAmount = v->TaxAmount = TeiDecimal(0);
  }
  inv->LineTotal = inv->TaxExclusiveAmount = TeiDecimal(90);
  inv->TaxTotal = TeiDecimal(0);
  inv->TaxInclusiveAmount = inv->PayableAmount = TeiDecimal(90);
  return inv;
}

}  // namespace

// Map is a plain function pointer, so maps of both directions and the identifier helpers fit in
// one table.
struct TOioublCodeCase {
  const char* Name;
  QString (*Map)(const QString&);
  const char* In;
  const char* Out;
};

class EiOioublCodeMapTest : public testing::TestWithParam<TOioublCodeCase> {};

TEST_P(EiOioublCodeMapTest, Maps) { EXPECT_EQ(GetParam().Map(QString::fromLatin1(GetParam().In)).toStdString(), GetParam().Out); }

// The category map cannot be undone fully: E and an empty category both become ZeroRated, which
// comes back as Z, while an unknown OIOUBL code passes through unchanged. A CVR number needs eight
// digits after an optional DK; otherwise the result is empty, and a VAT id such as DK123 then
// falls to the general EU:VAT.
const TOioublCodeCase kOioublCodeCases[] = {
    {"CategoryS", EiOioublTaxCategory, "S", "StandardRated"},     {"CategoryAE", EiOioublTaxCategory, "AE", "ReverseCharge"},
    {"CategoryE", EiOioublTaxCategory, "E", "ZeroRated"},         {"CategoryEmpty", EiOioublTaxCategory, "", "ZeroRated"},
    {"BackStandard", EiOioublCategoryOf, "StandardRated", "S"},   {"BackReverse", EiOioublCategoryOf, "ReverseCharge", "AE"},
    {"BackZero", EiOioublCategoryOf, "ZeroRated", "Z"},           {"BackOther", EiOioublCategoryOf, "Excise", "Excise"},
    {"CvrBlanksLowerPrefix", EiOioublCvr, "dk 1234 5678", "DK12345678"},
    {"CvrPlain", EiOioublCvr, "12345678", "DK12345678"},          {"CvrSeven", EiOioublCvr, "1234567", ""},
    {"CvrLetter", EiOioublCvr, "DK1234567X", ""},                 {"VatDanish", EiOioublVatScheme, "DK12345678", "DK:CVR"},
    {"VatGerman", EiOioublVatScheme, "DE123456789", "DE:VAT"},    {"VatSwedish", EiOioublVatScheme, "SE556677889901", "EU:VAT"},
    {"VatDanishNoCvr", EiOioublVatScheme, "DK123", "EU:VAT"},     {"VatLowerCase", EiOioublVatScheme, "fi12345678", "FI:VAT"},
};

INSTANTIATE_TEST_SUITE_P(Oioubl, EiOioublCodeMapTest, testing::ValuesIn(kOioublCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Scheme is the expected result; an empty text means that OIOUBL has no fitting scheme and the
// caller must look for another identifier.
struct TOioublSchemeCase {
  const char* Name;
  const char* Eas;
  const char* Value;
  const char* Country;
  const char* Scheme;
};

class EiOioublSchemeTest : public testing::TestWithParam<TOioublSchemeCase> {};

TEST_P(EiOioublSchemeTest, Maps)
{
  const auto& c = GetParam();
  EXPECT_EQ(EiOioublScheme(QString::fromLatin1(c.Eas), QString::fromLatin1(c.Value), QString::fromLatin1(c.Country)).toStdString(),
            c.Scheme);
}

// The code alone does not decide. 0184 needs a value that is a real CVR number, so "123" gives
// nothing, and 9930 gives DE:VAT for a party in DE but nothing for one in AT.
const TOioublSchemeCase kOioublSchemeCases[] = {
    {"Gln", "0088", "5790000000001", "DK", "GLN"},      {"Cvr", "0184", "DK12345678", "DK", "DK:CVR"},
    {"CvrNotCvr", "0184", "123", "DK", ""},             {"Se", "0198", "12345678", "DK", "DK:SE"},
    {"P", "0096", "1234567890", "DK", "DK:P"},          {"Duns", "0060", "123456789", "US", "DUNS"},
    {"GermanVat", "9930", "DE123456789", "DE", "DE:VAT"}, {"VatOfOtherCountry", "9930", "DE123456789", "AT", ""},
    {"Peppol0204", "0204", "991-1234-56", "DE", ""},    {"Empty", "", "x", "DK", ""},
};

INSTANTIATE_TEST_SUITE_P(Oioubl, EiOioublSchemeTest, testing::ValuesIn(kOioublSchemeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Checks one written document from top to bottom: the fixed header values, the seller's endpoint,
// amounts whose meaning differs from EN 16931, and the line price after its allowance is worked
// in.
TEST(EiOioublWriterTest, HeaderEndpointCategoriesAndLinePrice)
{
  auto inv = SmallInvoice();
  // Closes the gap in the base invoice: 4 x 25 - 10 = 90.
  auto ac = std::make_unique<TeiAllowanceCharge>();
  ac->Amount = TeiDecimal(10);
  inv->Lines().front()->AllowanceCharges.push_back(std::move(ac));
  inv->PrepaidAmount = TeiDecimal(10);
  QStringList warnings;
  const auto doc = EiWriteOioubl(*inv, &warnings);
  const TeiXmlNode* root = doc->Root();
  // Makes sure there are children before the first is taken.
  ASSERT_GE(root->Count(), 6);
  // UBL prescribes the order of elements, so the position matters here and not just the presence.
  EXPECT_EQ(root->GetChild(0)->LocalName().toStdString(), "UBLVersionID");
  EXPECT_EQ(TextAt(root, "CustomizationID"), "OIOUBL-2.1");
  EXPECT_EQ(TextAt(root, "ProfileID"), "Procurement-BilSim-1.0");
  EXPECT_EQ(AttrAt(root, "ProfileID", "schemeID"), "urn:oioubl:id:profileid-1.2");
  EXPECT_EQ(TextAt(root, "CopyIndicator"), "false");
  // The invoice brings no UUID and the writer makes one up, so only its length can be checked: 32
  // digits and 4 hyphens.
  EXPECT_EQ(TextAt(root, "UUID").size(), 36u);
  EXPECT_EQ(TextAt(root, "AccountingSupplierParty/Party/EndpointID"), "DK12345678");
  EXPECT_EQ(AttrAt(root, "AccountingSupplierParty/Party/EndpointID", "schemeID"), "DK:CVR");
  EXPECT_EQ(AttrAt(root, "AccountingSupplierParty/Party/EndpointID", "schemeAgencyID"), "9");
  // The buyer has no contact in the base invoice; the writer fills in this placeholder.
  EXPECT_EQ(TextAt(root, "AccountingCustomerParty/Party/Contact/ID"), "n/a");
  // The payable amount as the invoice states it; the prepaid 10 is not taken off again.
  EXPECT_EQ(TextAt(root, "PaymentTerms/Amount"), "90.00");
  EXPECT_EQ(TextAt(root, "PrepaidPayment/ID"), "Forudbetaling");
  // OIOUBL puts the tax total in this element and not the net amount, hence 0.00 where the
  // invoice's own net amount is 90.
  EXPECT_EQ(TextAt(root, "LegalMonetaryTotal/TaxExclusiveAmount"), "0.00");
  EXPECT_EQ(TextAt(root, "TaxTotal/TaxSubtotal/TaxCategory/ID"), "ZeroRated");
  EXPECT_EQ(TextAt(root, "TaxTotal/TaxSubtotal/TaxCategory/TaxScheme/ID"), "63");
  EXPECT_EQ(TextAt(root, "TaxTotal/TaxSubtotal/TaxCategory/TaxScheme/Name"), "Moms");
  const TeiXmlNode* line = Path(root, "InvoiceLine");
  // The allowance goes into the unit price: 90 / 4 = 22.5, written with four decimals.
  EXPECT_EQ(TextAt(line, "Price/PriceAmount"), "22.5000");
  // With the allowance already in the price, writing it as well would deduct it twice.
  EXPECT_EQ(Path(line, "AllowanceCharge"), nullptr);
  // Worked out from the line itself, 90 x 25 % = 22.50; the header breakdowns have no such rate.
  EXPECT_EQ(TextAt(line, "TaxTotal/TaxAmount"), "22.50");
  EXPECT_EQ(TextAt(line, "TaxTotal/TaxSubtotal/TaxCategory/ID"), "StandardRated");
  EXPECT_EQ(TextAt(line, "Item/ClassifiedTaxCategory/ID"), "StandardRated");
  // The first warning comes from the line allowance, the second from E and Z meeting in ZeroRated.
  // The list must match as a whole, so any further warning fails the test.
  QStringList want = {QStringLiteral("OIOUBL: Positionsrabatte wurden in den Preis eingerechnet."),
                      QStringLiteral("OIOUBL: mehrere Steuersätze in einer Kategorie sind nicht zulässig (F-LIB315).")};
  want.sort();
  warnings.sort();
  EXPECT_EQ(warnings, want);
}

// Covers two steps of the fallback on one invoice: an endpoint code without an OIOUBL scheme gives
// way to the VAT id, and without a VAT id the writer warns.
TEST(EiOioublWriterTest, EndpointFallsBackToTheVatIdentifier)
{
  auto inv = SmallInvoice();
  inv->Seller.ElectronicAddress = TeiId::Create(QStringLiteral("991-1234-56"), QStringLiteral("0204"));
  inv->Seller.VatId = QStringLiteral("DE123456789");
  QStringList warnings;
  auto doc = EiWriteOioubl(*inv, &warnings);
  EXPECT_EQ(TextAt(doc->Root(), "AccountingSupplierParty/Party/EndpointID"), "DE123456789");
  EXPECT_EQ(AttrAt(doc->Root(), "AccountingSupplierParty/Party/EndpointID", "schemeID"), "DE:VAT");
  EXPECT_FALSE(warnings.contains(QStringLiteral("OIOUBL: Endpunkt ohne passendes Schema.")));
  // Now neither identifier fits. The writer still produces a document, with DK:CVR as scheme, and
  // reports the problem. The list is not cleared in between, but the check above has shown that
  // the first write did not add this warning.
  inv->Seller.VatId.clear();
  doc = EiWriteOioubl(*inv, &warnings);
  EXPECT_EQ(AttrAt(doc->Root(), "AccountingSupplierParty/Party/EndpointID", "schemeID"), "DK:CVR");
  EXPECT_TRUE(warnings.contains(QStringLiteral("OIOUBL: Endpunkt ohne passendes Schema.")));
}

// The same prepaid amount that gives an invoice its PrepaidPayment must leave none in a credit
// note. Type code 381 alone switches the root element. Passing null for the warnings is allowed.
TEST(EiOioublWriterTest, CreditNoteWithoutPaymentMeansGetsNoPrepaidPayment)
{
  auto inv = SmallInvoice();
  inv->TypeCode = QStringLiteral("381");
  inv->PrepaidAmount = TeiDecimal(10);
  const auto doc = EiWriteOioubl(*inv, nullptr);
  EXPECT_EQ(doc->Root()->LocalName().toStdString(), "CreditNote");
  EXPECT_EQ(Path(doc->Root(), "PrepaidPayment"), nullptr);
  // Payment terms follow the parties, never stand in front of the header.
  const TeiXmlNode* terms = Path(doc->Root(), "PaymentTerms");
  // The position check below needs an element that is there.
  ASSERT_NE(terms, nullptr);
  EXPECT_GT(doc->Root()->IndexOfChild(terms), doc->Root()->IndexOfChild(Path(doc->Root(), "AccountingCustomerParty")));
}

// Writes an invoice, spoils one code in the finished tree and reads it back, to show that the
// reader goes by rates and amounts where the OIOUBL codes say too little.
TEST(EiOioublReaderTest, UndoesTheOioublCodes)
{
  auto inv = SmallInvoice();
  // Replaces the E breakdown by S at 25 %; the second one stays Z at 0 %, so one document holds
  // both cases.
  inv->VatBreakdown[0]->Category = QStringLiteral("S");
  inv->VatBreakdown[0]->Rate = TeiDecimal(25);
  // An allowance of 10 % on 90, that is 9. TaxExclusiveAmount is left at 90 on purpose, so the
  // value read back shows whether the reader computes it.
  TeiAllowanceCharge* ac = inv->AddAllowanceCharge(false);
  ac->Amount = TeiDecimal(9);
  ac->Percentage = TeiDecimal(10);
  ac->BaseAmount = TeiDecimal(90);
  ac->VatCategory = QStringLiteral("S");
  ac->VatRate = TeiDecimal(25);
  inv->AllowanceTotal = TeiDecimal(9);
  // The scheme 0002 does not survive the round trip: the identifier is expected back without one.
  inv->Buyer.Identifiers.push_back(TeiId::Create(QStringLiteral("X1"), QStringLiteral("0002")));
  // A Swedish number is written under the general EU:VAT scheme and must still be recognised as a
  // VAT id.
  inv->Buyer.VatId = QStringLiteral("SE556677889901");
  const auto doc = EiWriteOioubl(*inv, nullptr);
  // OIOUBL states the factor as a fraction, the model as a percentage; the reader has to turn
  // 0.1000 back into 10.
  EXPECT_EQ(TextAt(doc->Root(), "AllowanceCharge/MultiplierFactorNumeric"), "0.1000");
  // A 25 % rate under ZeroRated reads back as standard rated.
  const_cast<TeiXmlNode*>(Path(doc->Root(), "TaxTotal/TaxSubtotal/TaxCategory/ID"))->SetText(QStringLiteral("ZeroRated"));
  const auto back = EiReadOioubl(*doc);
  EXPECT_EQ(back->VatBreakdown[0]->Category.toStdString(), "S");
  // The same code ZeroRated at a rate of 0 stays Z, so it is the rate that tells the two
  // breakdowns apart.
  EXPECT_EQ(back->VatBreakdown[1]->Category.toStdString(), "Z");
  EXPECT_EQ(back->Lines()[0]->VatCategory.toStdString(), "S");
  ASSERT_EQ(back->AllowanceCharges.size(), 1u);
  EXPECT_EQ(back->AllowanceCharges[0]->Percentage, TeiDecimal(10));
  // Computed from the parts, 90 - 9 = 81, since the element of that name holds the tax in OIOUBL.
  EXPECT_EQ(back->TaxExclusiveAmount, TeiDecimal(81));
  // Reading gives the bare number without the DK prefix, not the spelling the invoice had before
  // it was written.
  EXPECT_EQ(back->Seller.ElectronicAddress.Value.toStdString(), "12345678");
  EXPECT_EQ(back->Seller.ElectronicAddress.Scheme.toStdString(), "0184");
  ASSERT_EQ(back->Buyer.Identifiers.size(), 1u);
  EXPECT_TRUE(back->Buyer.Identifiers[0].Scheme.isEmpty());
  EXPECT_EQ(back->Buyer.VatId.toStdString(), "SE556677889901");
  // The profile has no field of its own in the model and is kept as an extension.
  EXPECT_EQ(back->Extensions.value(QStringLiteral("DK.Profile")).toStdString(), "Procurement-BilSim-1.0");
  EXPECT_TRUE(back->ThirdPartyPayments.empty());
  QString value = QStringLiteral("x");
  // A scheme without a counterpart gives an empty code; the reader does not guess one.
  EXPECT_EQ(EiOioublEas(QStringLiteral("SE:VAT"), value).toStdString(), "");
  EXPECT_EQ(EiOioublEas(QStringLiteral("ZZZ"), value).toStdString(), "");
}
