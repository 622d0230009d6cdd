// ISDOC: the code maps as a table, and the writer's and reader's edge cases.
#include "einvoice/national/ombEInvoice.Isdoc.h"

#include "einvoice/model/ombEInvoice.Util.h"

#include <gtest/gtest.h>

namespace {

// Follows one child per path segment in the EiNsIsdoc6 namespace. A segment that isn't found gives
// nullptr, which is caught before the next step or returned if it was the last. Callers that
// dereference the result at once therefore rely on the element being there.
const TeiXmlNode* Path(const TeiXmlNode* ANode, const QString& APath)
{
  for (const QString& name : APath.split(u'/')) {
    if (!ANode) return nullptr;
    ANode = ANode->Find(EiNsIsdoc6, name);
  }
  return ANode;
}
// Keeps an absent element apart from an empty one: the first gives "(missing)", the second "". An
// expected "" below thus also proves that the element was written.
std::string TextAt(const TeiXmlNode* ANode, const QString& APath)
{
  const TeiXmlNode* n = Path(ANode, APath);
  return n ? n->Text().toStdString() : "(missing)";
}

// Hands each test its own invoice to change. The figures agree with each other: 2 x 50 = 100 net
// at 21 percent. The seller's street is padded with blanks and ends in a house number, while the
// buyer's has neither, so both ways of splitting an address are covered.
std::unique_ptr<TeiInvoice> SmallInvoice()
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = QStringLiteral("FV-1/2024");
  inv->CurrencyCode = QStringLiteral("CZK");
  inv->IssueDate = EiIsoToDate(QStringLiteral("2024-03-05"));
  inv->Seller.Name = QStringLiteral("Prodejce s.r.o.");
  inv->Seller.Address.Line1 = QStringLiteral("  Dlouhá 12a ");
  inv->Buyer.Address.Line1 = QStringLiteral("Na Příkopě");
  TeiInvoiceLine* l = inv->AddLine();
  l->ItemName = QStringLiteral("Práce");
  l->Quantity = TeiDecimal(2);
  l->UnitCode = QStringLiteral("HUR");
  l->NetPrice = TeiDecimal(50);
  l->NetAmount = TeiDecimal(100);
  l->VatRate = TeiDecimal(21);
  l->VatCategory = QStringLiteral("S");
  return inv;
}

}  // namespace

// Map is a plain function pointer, so one table can drive all four code functions. Name becomes
// part of the gtest name and has to be unique, with letters, digits or underscores only.
struct TIsdocCodeCase {
  const char* Name;
  QString (*Map)(const QString&);
  const char* In;
  const char* Out;
};

class EiIsdocCodeMapTest : public testing::TestWithParam<TIsdocCodeCase> {};

// Converting the result to std::string makes the comparison with the const char* one of contents,
// not of pointers.
TEST_P(EiIsdocCodeMapTest, Maps) { EXPECT_EQ(GetParam().Map(QString::fromLatin1(GetParam().In)).toStdString(), GetParam().Out); }

// The maps aren't inverses. Payment means 30 is written as 42, which reads back as 58, and
// document types 4 and 5 both read as 386. Empty or unmatched input has a fallback in each
// direction: "1" and "42" when writing, "380" and "ZZZ" when reading.
const TIsdocCodeCase kIsdocCodeCases[] = {
    {"Type380", EiIsdocDocumentType, "380", "1"},   {"Type381", EiIsdocDocumentType, "381", "2"},
    {"Type383", EiIsdocDocumentType, "383", "3"},   {"Type386", EiIsdocDocumentType, "386", "4"},
    {"TypeEmpty", EiIsdocDocumentType, "", "1"},    {"Back1", EiIsdocTypeCode, "1", "380"},
    {"Back2", EiIsdocTypeCode, "2", "381"},         {"Back3", EiIsdocTypeCode, "3", "383"},
    {"Back4", EiIsdocTypeCode, "4", "386"},         {"Back5", EiIsdocTypeCode, "5", "386"},
    {"Back7", EiIsdocTypeCode, "7", "380"},         {"Means10", EiIsdocPaymentMeans, "10", "10"},
    {"Means31", EiIsdocPaymentMeans, "31", "31"},   {"Means54", EiIsdocPaymentMeans, "54", "48"},
    {"Means59", EiIsdocPaymentMeans, "59", "49"},   {"Means30", EiIsdocPaymentMeans, "30", "42"},
    {"MeansEmpty", EiIsdocPaymentMeans, "", "42"},  {"Code42", EiIsdocMeansCode, "42", "58"},
    {"Code49", EiIsdocMeansCode, "49", "59"},       {"Code97", EiIsdocMeansCode, "97", "97"},
    {"Code50", EiIsdocMeansCode, "50", "ZZZ"},      {"CodeEmpty", EiIsdocMeansCode, "", "ZZZ"},
};

INSTANTIATE_TEST_SUITE_P(Isdoc, EiIsdocCodeMapTest, testing::ValuesIn(kIsdocCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiIsdocWriterTest, LineAmountsStreetsAndUuid)
{
  auto inv = SmallInvoice();
  QStringList warnings;
  const auto doc = EiWriteIsdoc(*inv, &warnings);
  // This pointer leads into the tree held by doc, so doc has to stay in scope for the checks
  // below.
  const TeiXmlNode* root = doc->Root();
  EXPECT_EQ(root->Attr(QStringLiteral("version")).toStdString(), "6.0.2");
  const QString uuid = Path(root, "UUID")->Text();
  // 36 characters are 32 hex digits and four hyphens, so a UUID in braces would fail here.
  EXPECT_EQ(uuid.size(), 36);
  EXPECT_EQ(uuid, uuid.toUpper());
  // Without a stored UUID each write makes a new one. The next check shows that the writer doesn't
  // put it into the invoice, and it has to run before the test inserts CZ.UUID itself. From then
  // on the stored value is written unchanged.
  EXPECT_NE(EiWriteIsdoc(*inv, nullptr)->Root()->ChildText(EiNsIsdoc6, QStringLiteral("UUID")), uuid);
  EXPECT_TRUE(inv->Extensions.isEmpty());
  inv->Extensions.insert(QStringLiteral("CZ.UUID"), QStringLiteral("7B4C5BE0-288C-11D2-8E62-004095452B84"));
  EXPECT_EQ(TextAt(EiWriteIsdoc(*inv, nullptr)->Root(), "UUID"), "7B4C5BE0-288C-11D2-8E62-004095452B84");

  // The fixture sets only the issue date, and the writer uses it for the missing tax point date.
  EXPECT_EQ(TextAt(root, "TaxPointDate"), "2024-03-05");
  EXPECT_EQ(TextAt(root, "VATApplicable"), "false");
  // "  Dlouhá 12a " loses its outer blanks and is split before the house number. "Na Příkopě"
  // stays whole although it also has two words, and its BuildingNumber is written empty.
  EXPECT_EQ(TextAt(root, "AccountingSupplierParty/Party/PostalAddress/StreetName"), "Dlouhá");
  EXPECT_EQ(TextAt(root, "AccountingSupplierParty/Party/PostalAddress/BuildingNumber"), "12a");
  EXPECT_EQ(TextAt(root, "AccountingCustomerParty/Party/PostalAddress/StreetName"), "Na Příkopě");
  EXPECT_EQ(TextAt(root, "AccountingCustomerParty/Party/PostalAddress/BuildingNumber"), "");
  const TeiXmlNode* line = Path(root, "InvoiceLines/InvoiceLine");
  EXPECT_EQ(TextAt(line, "LineExtensionAmount"), "100");
  // 21 percent of 100 is 21, giving 121 with tax. The unit price follows the same way: 50 x 1.21 =
  // 60.5.
  EXPECT_EQ(TextAt(line, "LineExtensionTaxAmount"), "21");
  EXPECT_EQ(TextAt(line, "LineExtensionAmountTaxInclusive"), "121");
  EXPECT_EQ(TextAt(line, "UnitPrice"), "50");
  EXPECT_EQ(TextAt(line, "UnitPriceTaxInclusive"), "60.5");
  EXPECT_EQ(Path(line, "InvoicedQuantity")->Attr(QStringLiteral("unitCode")).toStdString(), "HUR");
  EXPECT_TRUE(warnings.isEmpty());
}

TEST(EiIsdocWriterTest, LineDiscountsFoldIntoThePrice)
{
  // The discount gives 2 x 50 - 10 = 90, and 90 / 2 = 45 is the expected price. In the second pass
  // the net amount is -90 and the price takes its sign.
  for (const int quantity : {2, -2}) {
    auto inv = SmallInvoice();
    TeiInvoiceLine& l = *inv->Lines().front();
    l.Quantity = TeiDecimal(quantity);
    l.NetAmount = TeiDecimal(90 * (quantity > 0 ? 1 : -1));
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->Amount = TeiDecimal(10);
    l.AllowanceCharges.push_back(std::move(ac));
    QStringList warnings;
    const auto doc = EiWriteIsdoc(*inv, &warnings);
    EXPECT_EQ(TextAt(doc->Root(), "InvoiceLines/InvoiceLine/UnitPrice"), quantity > 0 ? "45" : "-45");
    // Comparing the whole list also proves that no other warning was added.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Positionsrabatte werden in ISDOC in den Einheitspreis eingerechnet.")});
  }
}

// The format gets the document allowance as an extra invoice line with quantity 1 and a negative
// amount. The marker in its Note lets the reader tell it from a real line.
TEST(EiIsdocWriterTest, DocumentAllowanceBecomesALineAndComesBack)
{
  auto inv = SmallInvoice();
  TeiAllowanceCharge* ac = inv->AddAllowanceCharge(false);
  ac->Amount = TeiDecimal(5);
  ac->VatRate = TeiDecimal(21);
  ac->VatCategory = QStringLiteral("S");
  ac->ReasonCode = QStringLiteral("95");
  const auto doc = EiWriteIsdoc(*inv, nullptr);
  const auto lines = Path(doc->Root(), "InvoiceLines")->FindAll(EiNsIsdoc6, QStringLiteral("InvoiceLine"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextAt(lines[1], "ID"), "2");
  EXPECT_EQ(TextAt(lines[1], "InvoicedQuantity"), "1");
  EXPECT_EQ(TextAt(lines[1], "LineExtensionAmount"), "-5");
  // 21 percent of -5 is -1.05.
  EXPECT_EQ(TextAt(lines[1], "LineExtensionTaxAmount"), "-1.05");
  // The reason code travels as the last part of the marker, from where the reader restores it.
  EXPECT_EQ(TextAt(lines[1], "Note"), "ombEInvoice:AllowanceCharge:95");
  EXPECT_EQ(TextAt(lines[1], "Item/Description"), "Abschlag");

  const auto back = EiReadIsdoc(*doc);
  // The marked line must not count as an item. Otherwise there would be two lines and LineTotal
  // would be 95 instead of 100.
  ASSERT_EQ(back->Lines().size(), 1u);
  ASSERT_EQ(back->AllowanceCharges.size(), 1u);
  EXPECT_FALSE(back->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(back->AllowanceCharges[0]->Amount, TeiDecimal(5));
  EXPECT_EQ(back->AllowanceCharges[0]->ReasonCode.toStdString(), "95");
  EXPECT_EQ(back->AllowanceTotal, TeiDecimal(5));
  EXPECT_EQ(back->LineTotal, TeiDecimal(100));
}

TEST(EiIsdocWriterTest, PaymentDetailsAndVariableSymbol)
{
  auto inv = SmallInvoice();
  inv->Payment.MeansCode = QStringLiteral("30");
  inv->DueDate = EiIsoToDate(QStringLiteral("2024-04-05"));
  QStringList warnings;
  auto doc = EiWriteIsdoc(*inv, &warnings);
  EXPECT_EQ(TextAt(doc->Root(), "PaymentMeans/Payment/PaymentMeansCode"), "42");
  // Without a credit transfer there is no Details element, and so no place for the due date. The
  // writer warns instead of dropping it silently.
  EXPECT_EQ(Path(doc->Root(), "PaymentMeans/Payment/Details"), nullptr);
  EXPECT_EQ(warnings, QStringList{QStringLiteral("ISDOC: Fälligkeit nur zusammen mit Bankverbindung darstellbar.")});

  inv->Payment.CreditTransfers.push_back(TeiCreditTransfer{QStringLiteral("CZ6508000000192000145399"), {}, {}});
  inv->Payment.RemittanceInfo = QStringLiteral("Rechnung 2024/0012 vom 5.3. Nr 99");
  doc = EiWriteIsdoc(*inv, nullptr);
  // The symbol is made of the digits in the remittance text, up to ten: 2024, 0012, 5 and 3 fill
  // it, and the 99 no longer fits.
  EXPECT_EQ(TextAt(doc->Root(), "PaymentMeans/Payment/Details/VariableSymbol"), "2024001253");
  EXPECT_EQ(TextAt(doc->Root(), "PaymentMeans/Payment/Details/BankCode"), "");
  EXPECT_EQ(TextAt(doc->Root(), "PaymentMeans/Payment/Details/PaymentDueDate"), "2024-04-05");
  inv->Payment.RemittanceInfo = QStringLiteral("ohne Ziffern");
  // Without digits the element is left out, unlike BankCode above, which is written empty.
  EXPECT_EQ(Path(EiWriteIsdoc(*inv, nullptr)->Root(), "PaymentMeans/Payment/Details/VariableSymbol"), nullptr);
}

struct TIsdocTaxCase {
  const char* Name;
  const char* Claimed;  // AlreadyClaimedTaxAmount of the first rate; empty: none written
  const char* TaxTotal;
};
// The rates add up to 19 + 3 = 22 while the stated total is 21. A claimed amount of zero counts
// like none and keeps 21; a real one makes the reader take the sum.
const TIsdocTaxCase kIsdocTaxCases[] = {
    {"NoDepositsStatedTotal", "", "21"},
    {"ZeroClaimedStatedTotal", "0", "21"},
    {"ClaimedSumOfTheRates", "19.00", "22"},
};
class EiIsdocTaxTotalTest : public testing::TestWithParam<TIsdocTaxCase> {};
TEST_P(EiIsdocTaxTotalTest, Reads)
{
  // The dereference tests the first character, so "" writes no element while "0" writes one
  // holding zero.
  const QString claimed = *GetParam().Claimed
                              ? QStringLiteral("<AlreadyClaimedTaxAmount>%1</AlreadyClaimedTaxAmount>").arg(QLatin1String(GetParam().Claimed))
                              : QString();
  // The stated total differs from the rates' sum on purpose: it tells which one was taken.
  const auto inv = EiReadIsdoc(*TeiXmlDocument::ParseString(
      QStringLiteral("<Invoice xmlns='http://isdoc.cz/namespace/2013' version='6.0.2'><TaxTotal>"
                     "<TaxSubTotal><TaxableAmount>100</TaxableAmount><TaxAmount>19.00</TaxAmount>%1"
                     "<TaxCategory><Percent>19</Percent></TaxCategory></TaxSubTotal>"
                     "<TaxSubTotal><TaxableAmount>30</TaxableAmount><TaxAmount>3.00</TaxAmount>"
                     "<TaxCategory><Percent>10</Percent></TaxCategory></TaxSubTotal>"
                     "<TaxAmount>21.00</TaxAmount></TaxTotal></Invoice>")
          .arg(claimed)));
  EXPECT_EQ(EiDecimalText(inv->TaxTotal).toStdString(), GetParam().TaxTotal);
  ASSERT_EQ(inv->VatBreakdown.size(), 2u);
  // The rate keeps its full 19 even when 19.00 is already claimed.
  EXPECT_EQ(EiDecimalText(inv->VatBreakdown[0]->TaxAmount).toStdString(), "19");
}
INSTANTIATE_TEST_SUITE_P(Isdoc, EiIsdocTaxTotalTest, testing::ValuesIn(kIsdocTaxCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiIsdocReaderTest, OlderNamespaceCategoriesAndDefaults)
{
  // The root name alone isn't enough: an Invoice in an unknown namespace is refused with an
  // exception.
  EXPECT_THROW(EiReadIsdoc(*TeiXmlDocument::ParseString(QStringLiteral("<Invoice xmlns='urn:other'/>"))), EeiXmlError);
  const auto inv = EiReadIsdoc(*TeiXmlDocument::ParseString(QStringLiteral(
      "<Invoice xmlns='http://isdoc.cz/namespace/invoice' version='5.2'><DocumentType>5</DocumentType>"
      "<IssueDate>2024-03-05</IssueDate><TaxPointDate>2024-03-05</TaxPointDate>"
      "<InvoiceLines><InvoiceLine><ID>1</ID><LineExtensionAmount>10</LineExtensionAmount></InvoiceLine>"
      "<InvoiceLine><Note>ombEInvoice:AllowanceCharge</Note><LineExtensionAmount>-5</LineExtensionAmount></InvoiceLine></InvoiceLines>"
      "<TaxTotal><TaxSubTotal><TaxCategory><Percent>0</Percent><VATApplicable>false</VATApplicable></TaxCategory></TaxSubTotal>"
      "<TaxSubTotal><TaxCategory><Percent>0</Percent><VATApplicable>true</VATApplicable></TaxCategory></TaxSubTotal></TaxTotal>"
      "<LegalMonetaryTotal><PaidDepositsAmount>0</PaidDepositsAmount></LegalMonetaryTotal>"
      "<PaymentMeans><Payment><PaymentMeansCode>42</PaymentMeansCode><Details><IBAN>CZ65</IBAN></Details></Payment></PaymentMeans>"
      "</Invoice>")));
  EXPECT_EQ(inv->Specification.toStdString(), "isdoc:5.2");
  EXPECT_EQ(inv->TypeCode.toStdString(), "386");
  // A tax point date equal to the issue date reads as not set, which undoes the writer's fallback.
  EXPECT_EQ(inv->TaxPointDate, 0);
  ASSERT_EQ(inv->Lines().size(), 1u);
  // The line states neither quantity nor unit, so the reader fills in 1 and C62.
  EXPECT_EQ(inv->Lines()[0]->Quantity, TeiDecimal(1));
  EXPECT_EQ(inv->Lines()[0]->UnitCode.toStdString(), "C62");
  EXPECT_EQ(inv->LineTotal, TeiDecimal(10));
  ASSERT_EQ(inv->AllowanceCharges.size(), 1u);
  // A marker without a code still makes an allowance, only with an empty reason code.
  EXPECT_TRUE(inv->AllowanceCharges[0]->ReasonCode.isEmpty());
  EXPECT_EQ(inv->AllowanceTotal, TeiDecimal(5));
  ASSERT_EQ(inv->VatBreakdown.size(), 2u);
  // Both rates are 0 percent, so VATApplicable decides: false gives E, true gives Z.
  EXPECT_EQ(inv->VatBreakdown[0]->Category.toStdString(), "E");
  EXPECT_EQ(inv->VatBreakdown[1]->Category.toStdString(), "Z");
  EXPECT_EQ(inv->VatBreakdown[1]->ExemptionReason.toStdString(), "ISDOC: ohne Steuer");
  // Paid deposits of 0 read as no value rather than as a stated zero.
  EXPECT_FALSE(inv->PrepaidAmount.HasValue());
  EXPECT_EQ(inv->Payment.MeansCode.toStdString(), "58");
  // The short IBAN yields no credit transfer, yet means code 42 is still read as 58.
  EXPECT_TRUE(inv->Payment.CreditTransfers.empty());
  EXPECT_EQ(inv->DueDate, 0);
}
