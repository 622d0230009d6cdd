// Finvoice: creditor references and value forms as tables, the writer's and reader's edge
// cases, and the writer's output against the structure of the corpus samples (no Finvoice
// schema is at hand: element order, decimal comma and CCYYMMDD dates are checked instead).
#include "einvoice/national/ombEInvoice.Finvoice.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// ISO 7064 MOD 97-10 as a bank checks it: the first four characters moved to the end, letters
// as 10..35, the number modulo 97 must be 1.
bool ValidCreditorReference(const QString& AReference)
{
  // The shortest form that passes has five characters: RF, two check digits and at least one
  // character of body. Without RF the answer is false, so a domestic Finnish reference counts as
  // not valid here whatever its own check digit says.
  if (AReference.size() < 5 || !AReference.startsWith(u"RF")) return false;
  int remainder = 0;
  // Worked example for RF097: the turned string is 7RF09, with R as 27 and F as 15 it reads
  // 7271509, and 7271509 = 97 * 74964 + 1, so the remainder is 1.
  for (const QChar c : AReference.mid(4) + AReference.left(4)) {
    const QString digits = c.isDigit() ? QString(c) : QString::number(c.unicode() - u'A' + 10);
    // A letter contributes two decimal digits. Reducing after each digit keeps the value below
    // 1000, so a reference of any length fits an int.
    for (const QChar d : digits) remainder = (remainder * 10 + d.digitValue()) % 97;
  }
  return remainder == 1;
}

// Walks one child level per name, starting below ANode, so the root's own name must not be part of
// APath. A missing step ends the walk with nullptr, and a null ANode is accepted as well.
const TeiXmlNode* Path(const TeiXmlNode* ANode, const QString& APath)
{
  for (const QString& name : APath.split(u'/')) {
    if (!ANode) return nullptr;
    ANode = ANode->Find(QString(), name);
  }
  return ANode;
}
// The marker text sets an absent element apart from an empty one, and lets a comparison fail with
// a readable message instead of dereferencing null.
QString TextAt(const TeiXmlDocument& ADoc, const QString& APath)
{
  const TeiXmlNode* n = Path(ADoc.Root(), APath);
  return n ? n->Text() : QStringLiteral("(missing)");
}

// Smallest invoice that the writer tests build on: 2 * 50 = 100 net, 25.5 % VAT, 125.5 payable. It
// deliberately sets no due date, account, payment reference or seller address. The fallback values
// expected below depend on these gaps, so filling one here changes those expectations.
std::unique_ptr<TeiInvoice> SmallInvoice()
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = QStringLiteral("2024/00017");
  inv->IssueDate = EiIsoToDate(QStringLiteral("2024-03-05"));
  inv->Seller.Name = QStringLiteral("Myyjä Oy");
  TeiInvoiceLine* l = inv->AddLine();
  l->ItemName = QStringLiteral("Työ");
  l->Quantity = TeiDecimal::Parse(u"2");
  l->UnitCode = QStringLiteral("HUR");
  l->NetPrice = TeiDecimal::Parse(u"50");
  l->NetAmount = TeiDecimal::Parse(u"100");
  l->VatRate = TeiDecimal::Parse(u"25.5");
  l->VatCategory = QStringLiteral("S");
  inv->PayableAmount = TeiDecimal::Parse(u"125.5");
  return inv;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creditor reference and payment reference

struct TReferenceCase {
  const char* Name;
  const char* In;
  const char* Out;  // EiFinvoicePaymentReference
  // False for every result kept as a plain domestic number, even a correct one like 12344, because
  // the check accepts only the RF form.
  bool Valid;       // the result passes the bank's MOD 97-10 check
};

class EiFinvoiceReferenceTest : public testing::TestWithParam<TReferenceCase> {};

TEST_P(EiFinvoiceReferenceTest, WritesTheReference)
{
  const QString out = EiFinvoicePaymentReference(QString::fromUtf8(GetParam().In));
  // The std::string on the left makes this a comparison of contents. Two const char pointers would
  // be compared by address.
  EXPECT_EQ(out.toStdString(), GetParam().Out);
  // Checks the result by an independent calculation, so a wrong check digit copied into the
  // table's Out column would still be noticed.
  EXPECT_EQ(ValidCreditorReference(out), GetParam().Valid);
}

// Two outcomes are covered. Five digits, or an upper-case RF reference, pass through unchanged
// even when their check digits are wrong. Other non-empty input is turned into an RF reference:
// INV-2024/7 is reduced to INV20247, whose remainder with 00 as check digits is 23, and 98 - 23
// gives 75. Lower-case rf is treated as ordinary text, so it is raised to upper case and becomes
// part of the body behind new check digits.
const TReferenceCase kReferenceCases[] = {
    {"FinnishFiveDigits", "12344", "12344", false},
    {"FinnishWrongCheckDigitKept", "12345", "12345", false},
    {"StandardExampleKept", "RF18539007547034", "RF18539007547034", true},
    {"RfWithWrongCheckDigitsKept", "RF19539007547034", "RF19539007547034", false},
    {"TextBecomesRf", "INV-2024/7", "RF75INV20247", true},
    {"SingleDigitBecomesRf", "7", "RF097", true},
    {"TwentyOneDigitsBecomeRf", "123456789012345678901", "RF40123456789012345678901", true},
    {"LowerCaseRfIsNoRf", "rf18539007547034", "RF41RF18539007547034", true},
    {"Empty", "", "", false},
};

// The Name column becomes part of the test name, so it must be unique within the table and hold
// only letters, digits and underscores; googletest rejects other names.
INSTANTIATE_TEST_SUITE_P(Finvoice, EiFinvoiceReferenceTest, testing::ValuesIn(kReferenceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiFinvoiceCreditorReferenceTest, FormsIso11649)
{
  EXPECT_EQ(EiCreditorReference(QStringLiteral("539007547034")).toStdString(), "RF18539007547034");
  EXPECT_EQ(EiCreditorReference(QStringLiteral("abc")).toStdString(), "RF45ABC");
  // Nothing usable remains of this input, so the body becomes 0. 0RF00 reads 271500, which leaves
  // 94 modulo 97, and 98 - 94 = 4 is padded to 04. The payment reference function differs for
  // empty input: it returns an empty string.
  EXPECT_EQ(EiCreditorReference(QStringLiteral("/-/")).toStdString(), "RF040");
  EXPECT_TRUE(ValidCreditorReference(EiCreditorReference(QStringLiteral("/-/"))));
  // Only the first 21 letters and digits form the body.
  EXPECT_EQ(EiCreditorReference(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")).mid(4).toStdString(), "ABCDEFGHIJKLMNOPQRSTU");
  // Counter-check of the helper itself: a changed check digit, a changed last digit and swapped
  // check digits must all be refused, otherwise the positive expectations above would prove
  // nothing.
  for (const char* wrong : {"RF17539007547034", "RF18539007547035", "RF81539007547034"})
    EXPECT_FALSE(ValidCreditorReference(QString::fromLatin1(wrong))) << wrong;
}

// ---------------------------------------------------------------------------------------------
// Value forms

struct TFormCase {
  const char* Name;
  // A function pointer lets one test body drive all the formatting functions; each must keep
  // exactly this signature to be listed in the table.
  QString (*Form)(const TeiDecimal&);
  const char* In;  // nullptr: no value
  const char* Out;
};

class EiFinvoiceFormTest : public testing::TestWithParam<TFormCase> {};

TEST_P(EiFinvoiceFormTest, Writes)
{
  // A null In yields a default-constructed decimal, which stands for a missing value and is not
  // the same as zero.
  const TeiDecimal value = GetParam().In ? TeiDecimal::Parse(QString::fromLatin1(GetParam().In)) : TeiDecimal();
  EXPECT_EQ(GetParam().Form(value).toStdString(), GetParam().Out);
}

// The rows pin down the rounding rules. Amounts have exactly two decimals, with halves rounded
// away from zero (-2.005 becomes -2,01) and a missing value written as 0,00. Unit prices have at
// least two and at most five decimals, so 2.1 is padded and 2.123456 is rounded. Percentages and
// quantities lose trailing zeros, and a quantity keeps all seven decimals of 0.1234567.
const TFormCase kFormCases[] = {
    {"Amount", EiFinvoiceAmount, "1234.5", "1234,50"},
    {"AmountHalf", EiFinvoiceAmount, "0.5", "0,50"},
    {"AmountRoundsAway", EiFinvoiceAmount, "-2.005", "-2,01"},
    {"AmountNone", EiFinvoiceAmount, nullptr, "0,00"},
    {"PriceWhole", EiFinvoiceUnitPrice, "10", "10,00"},
    {"PriceTwo", EiFinvoiceUnitPrice, "2.1", "2,10"},
    {"PriceThree", EiFinvoiceUnitPrice, "2.125", "2,125"},
    {"PriceFive", EiFinvoiceUnitPrice, "2.123456", "2,12346"},
    {"PercentWhole", EiFinvoicePercent, "24", "24"},
    {"PercentHalf", EiFinvoicePercent, "25.5", "25,5"},
    {"PercentZeros", EiFinvoicePercent, "14.000", "14"},
    {"QuantityUnrounded", EiFinvoiceQuantity, "2.500", "2,5"},
    {"QuantityFine", EiFinvoiceQuantity, "0.1234567", "0,1234567"},
};

INSTANTIATE_TEST_SUITE_P(Finvoice, EiFinvoiceFormTest, testing::ValuesIn(kFormCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiFinvoiceValueTest, ReadsNumbersAndTypes)
{
  EXPECT_EQ(EiFinvoiceDecimal(QStringLiteral("1234,50")), TeiDecimal::Parse(u"1234.5"));
  // Blanks around the number are tolerated, but a blank used as a thousands separator makes the
  // whole text unreadable and gives no value, not a partial 1.
  EXPECT_EQ(EiFinvoiceDecimal(QStringLiteral(" 12,5 ")), TeiDecimal::Parse(u"12.5"));
  EXPECT_FALSE(EiFinvoiceDecimal(QStringLiteral("1 234,50")).HasValue());
  // The second argument is the UN code and wins when present. Without it INV02 maps to 381, and
  // with both empty the result is 380.
  EXPECT_EQ(EiFinvoiceTypeCode(QStringLiteral("INV02"), QString()).toStdString(), "381");
  EXPECT_EQ(EiFinvoiceTypeCode(QString(), QString()).toStdString(), "380");
  EXPECT_EQ(EiFinvoiceTypeCode(QStringLiteral("INV02"), QStringLiteral("384")).toStdString(), "384");
}

// ---------------------------------------------------------------------------------------------
// Writer

TEST(EiFinvoiceWriterTest, CreditNoteAddressPlaceholdersAndAccountWarning)
{
  auto inv = SmallInvoice();
  inv->TypeCode = QStringLiteral("381");
  // A one-character town and post code are replaced by the placeholders -- and 00 further down.
  // Only Line2 is filled, so it has to move up into the street name.
  inv->Seller.Address.City = QStringLiteral("X");
  inv->Seller.Address.PostCode = QStringLiteral("1");
  inv->Seller.Address.Line2 = QStringLiteral("Box 12");
  QStringList warnings;
  const auto doc = EiWriteFinvoice(*inv, &warnings);
  EXPECT_EQ(doc->Root()->Attr(QStringLiteral("Version")).toStdString(), "3.0");
  EXPECT_TRUE(doc->Root()->NamespaceURI().isEmpty());
  EXPECT_EQ(TextAt(*doc, "InvoiceDetails/InvoiceTypeCode").toStdString(), "INV02");
  EXPECT_EQ(TextAt(*doc, "InvoiceDetails/InvoiceTypeCodeUN").toStdString(), "381");
  EXPECT_EQ(TextAt(*doc, "InvoiceDetails/InvoiceTypeText").toStdString(), "HYVITYSLASKU");
  EXPECT_EQ(TextAt(*doc, "SellerPartyDetails/SellerPostalAddressDetails/SellerStreetName").toStdString(), "Box 12");
  EXPECT_EQ(TextAt(*doc, "SellerPartyDetails/SellerPostalAddressDetails/SellerTownName").toStdString(), "--");
  EXPECT_EQ(TextAt(*doc, "SellerPartyDetails/SellerPostalAddressDetails/SellerPostCodeIdentifier").toStdString(), "00");
  // With no credit transfer on the invoice the writer still emits the account element, filled with
  // a placeholder, and reports the gap through the warning checked at the end.
  EXPECT_EQ(TextAt(*doc, "EpiDetails/EpiPartyDetails/EpiBeneficiaryPartyDetails/EpiAccountID").toStdString(), "FI0000000000000000");
  EXPECT_EQ(TextAt(*doc, "EpiDetails/EpiPartyDetails/EpiBeneficiaryPartyDetails/EpiNameAddressDetails").toStdString(),
            "Myyjä Oy");
  // No payment reference is set, so this value comes from the invoice number 2024/00017 with the
  // slash removed.
  EXPECT_EQ(TextAt(*doc, "EpiDetails/EpiIdentificationDetails/EpiReference").toStdString(), "202400017");
  // Without a due date the payment date falls back to the issue date, while the
  // PaymentTermsDetails block is left out altogether.
  EXPECT_EQ(TextAt(*doc, "EpiDetails/EpiPaymentInstructionDetails/EpiDateOptionDate").toStdString(), "20240305");
  EXPECT_EQ(Path(doc->Root(), "SellerInformationDetails"), nullptr);
  EXPECT_EQ(Path(doc->Root(), "InvoiceDetails/PaymentTermsDetails"), nullptr);
  EXPECT_EQ(Path(doc->Root(), "EpiDetails/EpiPaymentInstructionDetails/EpiRemittanceInfoIdentifier"), nullptr);
  // Comparing the whole list also proves that the address placeholders raise no warning of their
  // own.
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Finvoice verlangt ein Empfängerkonto (EpiAccountID).")});
}

TEST(EiFinvoiceWriterTest, AccountsBicsReferencesAndRowDiscounts)
{
  auto inv = SmallInvoice();
  // An invoice number without any letter or digit drives the reference to its last fallback, 0.
  inv->Id = QStringLiteral(" // ");
  // The account is given with blanks, which the output must not contain. The BIC has six
  // characters, whereas a BIC has eight or eleven, so both BIC elements must be absent.
  inv->Payment.CreditTransfers.push_back(TeiCreditTransfer{QStringLiteral("FI21 1234 5600 0007 85"), {}, QStringLiteral("NDEAFI")});
  inv->Payment.RemittanceInfo = QStringLiteral("INV-2024/7");
  TeiInvoiceLine& l = *inv->Lines().front();
  for (int i = 0; i < 2; ++i) {
    // Two discounts of 5 and 6 on one line; only the first may reach the row, and the second must
    // lead to a warning.
    auto ac = std::make_unique<TeiAllowanceCharge>();
    ac->Amount = TeiDecimal(5 + i);
    ac->Reason = QStringLiteral("Rabatt %1").arg(i + 1);
    l.AllowanceCharges.push_back(std::move(ac));
  }
  QStringList warnings;
  const auto doc = EiWriteFinvoice(*inv, &warnings);
  EXPECT_EQ(TextAt(*doc, "SellerInformationDetails/SellerAccountDetails/SellerAccountID").toStdString(), "FI2112345600000785");
  EXPECT_EQ(Path(doc->Root(), "SellerInformationDetails/SellerAccountDetails/SellerBic"), nullptr);
  EXPECT_EQ(Path(doc->Root(), "EpiDetails/EpiPartyDetails/EpiBfiPartyDetails/EpiBfiIdentifier"), nullptr);
  EXPECT_EQ(TextAt(*doc, "EpiDetails/EpiPartyDetails/EpiBeneficiaryPartyDetails/EpiAccountID").toStdString(), "FI2112345600000785");
  EXPECT_EQ(TextAt(*doc, "EpiDetails/EpiIdentificationDetails/EpiReference").toStdString(), "0");
  const TeiXmlNode* ref = Path(doc->Root(), "EpiDetails/EpiPaymentInstructionDetails/EpiRemittanceInfoIdentifier");
  // Stops the test here if the element is missing, since the next lines dereference the pointer.
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Text().toStdString(), "RF75INV20247");
  EXPECT_EQ(ref->Attr(QStringLiteral("IdentificationSchemeName")).toStdString(), "ISO");
  EXPECT_EQ(TextAt(*doc, "InvoiceRow/RowDiscountAmount").toStdString(), "5,00");
  EXPECT_EQ(TextAt(*doc, "InvoiceRow/RowDiscountTypeText").toStdString(), "Rabatt 1");
  // TextAt shows a single element only, so the count is needed to prove that the second discount
  // was not written as well.
  EXPECT_EQ(doc->Root()->Find(QString(), QStringLiteral("InvoiceRow"))->FindAll(QString(), QStringLiteral("RowDiscountAmount")).size(), 1u);
  // 100 * 25.5 % = 25,50 VAT, and 100 + 25,50 = 125,50 for the row. The discounts are not deducted
  // again from the net amount.
  EXPECT_EQ(TextAt(*doc, "InvoiceRow/RowVatAmount").toStdString(), "25,50");
  EXPECT_EQ(TextAt(*doc, "InvoiceRow/RowAmount").toStdString(), "125,50");
  EXPECT_EQ(TextAt(*doc, "InvoiceRow/UnitPriceNetAmount").toStdString(), "50,00");
  EXPECT_EQ(TextAt(*doc, "InvoiceRow/RowVatRatePercent").toStdString(), "25,5");
  // The unusable BIC is dropped without a warning, and the account warning is gone because an
  // account is present.
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Finvoice: je Position nur ein Rabatt; weitere sind nur im Positionsbetrag enthalten.")});
}

// ---------------------------------------------------------------------------------------------
// Reader

TEST(EiFinvoiceReaderTest, RefusesOtherRootsAndReadsLeniently)
{
  // A root with another name is refused by exception, whereas the Finvoice root below is read
  // despite its foreign namespace.
  EXPECT_THROW(EiReadFinvoice(*TeiXmlDocument::ParseString(QStringLiteral("<Invoice/>"))), EeiXmlError);
  const auto inv = EiReadFinvoice(*TeiXmlDocument::ParseString(QStringLiteral(
      "<Finvoice xmlns='urn:x'><InvoiceDetails><InvoiceTypeCode>INV02</InvoiceTypeCode>"
      "<PaymentTermsDetails><InvoiceDueDate Format='CCYYMMDD'>20240401</InvoiceDueDate></PaymentTermsDetails></InvoiceDetails>"
      "<InvoiceRow><RowDiscountPercent>10</RowDiscountPercent></InvoiceRow>"
      "<EpiDetails><EpiPartyDetails><EpiBfiPartyDetails><EpiBfiIdentifier>NDEAFIHH</EpiBfiIdentifier></EpiBfiPartyDetails>"
      "<EpiBeneficiaryPartyDetails><EpiAccountID>FI2112345600000785</EpiAccountID></EpiBeneficiaryPartyDetails></EpiPartyDetails>"
      "<EpiPaymentInstructionDetails><EpiDateOptionDate>20240501</EpiDateOptionDate></EpiPaymentInstructionDetails>"
      "</EpiDetails></Finvoice>")));
  EXPECT_EQ(inv->Specification.toStdString(), "finvoice:");
  EXPECT_EQ(inv->TypeCode.toStdString(), "381");
  // Both dates are in the document, and the due date of the payment terms (1 April) takes
  // precedence over the payment date in EpiDetails (1 May).
  EXPECT_EQ(EiDateToIso(inv->DueDate).toStdString(), "2024-04-01");
  ASSERT_EQ(inv->Lines().size(), 1u);
  // The row gives a discount percentage but no amount, and that alone creates no allowance.
  EXPECT_TRUE(inv->Lines().front()->AllowanceCharges.empty());
  ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Payment.CreditTransfers.front().AccountId.toStdString(), "FI2112345600000785");
  EXPECT_EQ(inv->Payment.CreditTransfers.front().ServiceProviderId.toStdString(), "NDEAFIHH");
  // No element of the input states a means code; the reader supplies it for this account payment.
  EXPECT_EQ(inv->Payment.MeansCode.toStdString(), "58");
  // An amount absent from the document stays without a value instead of turning into zero.
  EXPECT_FALSE(inv->PrepaidAmount.HasValue());
}

struct TRowQuantityCase {
  const char* Name;
  // XML placed as it stands inside the InvoiceRow element, so it must be well-formed content.
  const char* Row;
  const char* Quantity;  // empty: no quantity
  const char* Unit;
};
// The invoiced quantity wins over the delivered one even when it comes later in the row. Only the
// UN attribute fills the unit code: kpl in QuantityUnitCode leaves it empty. The decimal comma of
// 3,5 comes back as a point.
const TRowQuantityCase kRowQuantityCases[] = {
    {"Invoiced", "<InvoicedQuantity QuantityUnitCodeUN='HUR'>10</InvoicedQuantity>", "10", "HUR"},
    {"DeliveredOnly", "<DeliveredQuantity QuantityUnitCode='kpl'>-2</DeliveredQuantity>", "-2", ""},
    {"DeliveredWithUnCode", "<DeliveredQuantity QuantityUnitCodeUN='C62'>3,5</DeliveredQuantity>", "3.5", "C62"},
    {"InvoicedBeforeDelivered",
     "<DeliveredQuantity QuantityUnitCodeUN='C62'>5</DeliveredQuantity><InvoicedQuantity QuantityUnitCodeUN='KGM'>4</InvoicedQuantity>",
     "4", "KGM"},
    {"None", "<ArticleName>x</ArticleName>", "", ""},
};
class EiFinvoiceRowQuantityTest : public testing::TestWithParam<TRowQuantityCase> {};
TEST_P(EiFinvoiceRowQuantityTest, Reads)
{
  const auto inv = EiReadFinvoice(*TeiXmlDocument::ParseString(
      QStringLiteral("<Finvoice><InvoiceRow>%1</InvoiceRow></Finvoice>").arg(QString::fromUtf8(GetParam().Row))));
  // Must hold before front() is called, which is undefined on an empty list.
  ASSERT_EQ(inv->Lines().size(), 1u);
  const TeiInvoiceLine& l = *inv->Lines().front();
  EXPECT_EQ(EiDecimalText(l.Quantity).toStdString(), GetParam().Quantity);
  EXPECT_EQ(l.UnitCode.toStdString(), GetParam().Unit);
}
INSTANTIATE_TEST_SUITE_P(Finvoice, EiFinvoiceRowQuantityTest, testing::ValuesIn(kRowQuantityCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Structure against the corpus samples

namespace {

// Checks below AWritten that the children which the sample also has stand in the sample's
// order, and recurses into children of the same name.
void CheckOrder(const TeiXmlNode* AWritten, const TeiXmlNode* ASample, QStringList& AFailures)
{
  // Each name is ranked by its first appearance in the sample, so repeated elements share one
  // rank.
  QStringList sampleOrder;
  for (const auto& c : ASample->Children())
    if (!sampleOrder.contains(c->LocalName())) sampleOrder << c->LocalName();
  int last = -1;
  QString lastName;
  for (const auto& c : AWritten->Children()) {
    const int at = sampleOrder.indexOf(c->LocalName());
    // A name the sample lacks gives no evidence about order and is skipped, so surplus elements
    // are not reported. Nor are elements that are missing from the output.
    if (at < 0) continue;
    // Equal ranks pass, which allows repeated rows. For a sample A B C and output A C B the ranks
    // are 0, 2, 1, and B is reported as standing after C.
    if (at < last) AFailures << AWritten->Path() + QStringLiteral(": ") + c->LocalName() + QStringLiteral(" after ") + lastName;
    // Updated even after a failure, so one misplaced element does not make every follower fail: C
    // A B against A B C reports only A.
    last = at;
    lastName = c->LocalName();
    // Every written element of this name is compared with the one sample node that Find returns.
    // Sample elements without children have no order to check.
    if (const TeiXmlNode* s = ASample->Find(QString(), c->LocalName()); s && !s->Children().empty())
      CheckOrder(c.get(), s, AFailures);
  }
}

void CheckForms(const TeiXmlNode* ANode, QStringList& AFailures)
{
  // Demands exactly two decimals after a comma and no grouping: 1234,50 matches, 1234,5 and 1
  // 234,50 do not.
  static const QRegularExpression amount(QStringLiteral("^-?[0-9]+,[0-9]{2}$"));
  // Tests the shape only; eight digits that form no real calendar date would match too.
  static const QRegularExpression date(QStringLiteral("^[0-9]{8}$"));
  // Unit prices are exempt because they may carry up to five decimals, such as 2,12346.
  if (ANode->HasAttr(QStringLiteral("AmountCurrencyIdentifier")) && !ANode->LocalName().startsWith(u"UnitPrice") &&
      !amount.match(ANode->Text()).hasMatch())
    AFailures << ANode->Path() + QStringLiteral(" amount ") + ANode->Text();
  if (ANode->HasAttr(QStringLiteral("Format")) &&
      (ANode->Attr(QStringLiteral("Format")) != u"CCYYMMDD" || !date.match(ANode->Text()).hasMatch()))
    AFailures << ANode->Path() + QStringLiteral(" date ") + ANode->Text();
  // Also covers elements named as amounts that have no currency attribute and so escape the first
  // check.
  if (ANode->Text().contains(u'.') && ANode->LocalName().endsWith(u"Amount")) AFailures << ANode->Path() + QStringLiteral(" point");
  for (const auto& c : ANode->Children()) CheckForms(c.get(), AFailures);
}

}  // namespace

TEST(EiFinvoiceStructureTest, WrittenSamplesFollowTheSamplesOrderAndForms)
{
  const QDir dir(FvTestCorpusDir() + QStringLiteral("/national/finvoice-gobl"));
  const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  // Guards against a vacuous pass: with a missing or empty directory the loop would not run and no
  // failure would be collected. The number has to change together with the set of samples.
  ASSERT_EQ(names.size(), 3);
  QStringList failures;
  for (const QString& name : names) {
    const auto sample = TeiXmlDocument::Parse(FvTestReadFile(dir.filePath(name)));
    // Reads the sample into the invoice model and writes it back; the null pointer means that
    // warnings are not collected. Values lost on the way go unnoticed here, because only order and
    // forms are compared.
    const auto written = EiWriteFinvoice(*EiReadFinvoice(*sample), nullptr);
    // A list per sample, so that each message can be prefixed with its file name before all of
    // them are reported together.
    QStringList f;
    CheckOrder(written->Root(), sample->Root(), f);
    CheckForms(written->Root(), f);
    for (const QString& s : f) failures << name + QStringLiteral(": ") + s;
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}
