// ebInterface: the code maps and value rules as tables, and the writer's and reader's edge cases.
#include "einvoice/national/ombEInvoice.EbInterface.h"

#include "einvoice/model/ombEInvoice.Util.h"

#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The element at a "/"-separated path below ANode (in the ebInterface 6.1 namespace), or null.
const TeiXmlNode* At(const TeiXmlNode* ANode, const QString& APath)
{
  // Once a step finds nothing, ANode stays null for the remaining names, so a missing parent and a
  // missing leaf give the same result.
  for (const QString& name : APath.split(u'/')) ANode = ANode ? EiXmlFind(ANode, EiNsEbInterface61, name) : nullptr;
  return ANode;
}
// The marker keeps a missing element apart from an empty one, which gives "". The Country check in
// the first writer test depends on that difference.
std::string TextAt(const TeiXmlNode* ANode, const char* APath)
{
  const TeiXmlNode* n = At(ANode, QString::fromLatin1(APath));
  return n ? n->Text().toStdString() : "<missing>";
}
// An empty AParent counts directly below ANode. A missing parent counts as 0, so an expected 0
// does not prove that the parent exists.
size_t CountAt(const TeiXmlNode* ANode, const char* AParent, const char* AName)
{
  const TeiXmlNode* p = *AParent ? At(ANode, QString::fromLatin1(AParent)) : ANode;
  return p ? EiXmlFindAll(p, EiNsEbInterface61, QString::fromLatin1(AName)).size() : 0;
}

// Wraps ABody in an Invoice root, so a test spells out just the elements it is about. Passing ""
// as AAttributes leaves out type and currency, and another ANamespace selects another version. The
// parsed document is gone on return; the tests see the invoice alone.
std::unique_ptr<TeiInvoice> Read(const char* ABody, const char* ANamespace = "http://www.ebinterface.at/schema/6p1/",
                                 const char* AAttributes = " DocumentType=\"Invoice\" InvoiceCurrency=\"EUR\"")
{
  const QByteArray xml = QByteArray("<Invoice xmlns=\"") + ANamespace + "\"" + AAttributes + ">" + ABody + "</Invoice>";
  return EiReadEbInterface(*TeiXmlDocument::Parse(xml));
}

// The line belongs to AInvoice's list and the caller gets a reference to go on filling it.
// Quantity and price are given as text so that 1.23456 reaches the decimal without a detour
// through a binary floating point number.
TeiInvoiceLine& AddLine(TeiInvoice& I, const char* AQuantity, const char* APrice)
{
  TeiInvoiceLine& l = *I.AddLine();
  l.ItemName = QStringLiteral("Item");
  l.Quantity = EiDecimalOf(QString::fromLatin1(AQuantity));
  l.NetPrice = EiDecimalOf(QString::fromLatin1(APrice));
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Code maps and number texts

struct TEbCodeCase {
  // Becomes part of the test's name, so it must be unique within the table and consist of letters,
  // digits and underscores.
  const char* Name;
  // A plain function pointer, so the table can hold the map functions themselves as well as
  // lambdas without captures that wrap the number formatters.
  QString (*Map)(const QString&);
  const char* In;
  const char* Out;
};

class EiEbInterfaceCodeMapTest : public testing::TestWithParam<TEbCodeCase> {};

TEST_P(EiEbInterfaceCodeMapTest, Maps)
{
  // Compared as std::string so that a failure prints readable text.
  EXPECT_EQ(GetParam().Map(QString::fromLatin1(GetParam().In)).toStdString(), GetParam().Out);
}

const TEbCodeCase kEbCodeCases[] = {
    {"Write380", EiEbInterfaceDocumentType, "380", "Invoice"},
    {"Write999", EiEbInterfaceDocumentType, "999", "Invoice"},
    {"WriteEmpty", EiEbInterfaceDocumentType, "", "Invoice"},
    {"Write381", EiEbInterfaceDocumentType, "381", "CreditMemo"},
    {"Write396", EiEbInterfaceDocumentType, "396", "CreditMemo"},
    {"Write532", EiEbInterfaceDocumentType, "532", "CreditMemo"},
    {"Write386", EiEbInterfaceDocumentType, "386", "InvoiceForAdvancePayment"},
    {"Write389", EiEbInterfaceDocumentType, "389", "SelfBilling"},
    {"Write875", EiEbInterfaceDocumentType, "875", "FinalSettlement"},
    {"Write877", EiEbInterfaceDocumentType, "877", "FinalSettlement"},
    {"Write326", EiEbInterfaceDocumentType, "326", "InvoiceForPartialDelivery"},
    {"Write383", EiEbInterfaceDocumentType, "383", "SubsequentDebit"},
    {"ReadCreditMemo", EiEbInterfaceTypeCode, "CreditMemo", "381"},
    {"ReadSubsequentCredit", EiEbInterfaceTypeCode, "SubsequentCredit", "381"},
    {"ReadAdvance", EiEbInterfaceTypeCode, "InvoiceForAdvancePayment", "386"},
    {"ReadSelfBilling", EiEbInterfaceTypeCode, "SelfBilling", "389"},
    {"ReadFinalSettlement", EiEbInterfaceTypeCode, "FinalSettlement", "877"},
    {"ReadPartialDelivery", EiEbInterfaceTypeCode, "InvoiceForPartialDelivery", "326"},
    {"ReadSubsequentDebit", EiEbInterfaceTypeCode, "SubsequentDebit", "383"},
    {"ReadLowerCase", EiEbInterfaceTypeCode, "creditmemo", "380"},
    {"ReadEmpty", EiEbInterfaceTypeCode, "", "380"},
    {"Amount1234_5", [](const QString& A) { return EiEbInterfaceAmount(EiDecimalOf(A)); }, "1234.5", "1234.50"},
    {"AmountAbsent", [](const QString& A) { return EiEbInterfaceAmount(EiDecimalOf(A)); }, "", "0.00"},
    {"AmountHalfUp", [](const QString& A) { return EiEbInterfaceAmount(EiDecimalOf(A)); }, "0.125", "0.13"},
    {"AmountHalfAwayNegative", [](const QString& A) { return EiEbInterfaceAmount(EiDecimalOf(A)); }, "-0.005", "-0.01"},
    {"Quantity3", [](const QString& A) { return EiEbInterfaceQuantity(EiDecimalOf(A)); }, "3", "3.00"},
    {"Quantity2_125", [](const QString& A) { return EiEbInterfaceQuantity(EiDecimalOf(A)); }, "2.125", "2.125"},
    {"Quantity1_23456", [](const QString& A) { return EiEbInterfaceQuantity(EiDecimalOf(A)); }, "1.23456", "1.2346"},
    {"QuantityTiny", [](const QString& A) { return EiEbInterfaceQuantity(EiDecimalOf(A)); }, "0.00004", "0.00"},
};

// Names each case after its table entry instead of its index, so a failure or a test filter still
// points to the same case after rows are inserted.
INSTANTIATE_TEST_SUITE_P(EbInterface, EiEbInterfaceCodeMapTest, testing::ValuesIn(kEbCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Writer

TEST(EiEbInterfaceWriterTest, RootCarriesDefaultNamespaceAndItsThreeAttributes)
{
  // Apart from the currency the invoice is empty, so what the checks below find are the writer's
  // fallbacks.
  TeiInvoice inv;
  inv.CurrencyCode = QStringLiteral("CHF");
  const QString text = EiWriteEbInterface(inv, nullptr)->SaveToString(false);
  EXPECT_TRUE(text.contains(QStringLiteral("<Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\"")));
  // One search text covers all three attributes, so it also fixes their order and spacing.
  EXPECT_TRUE(text.contains(QStringLiteral("GeneratingSystem=\"ombEInvoice\" DocumentType=\"Invoice\" InvoiceCurrency=\"CHF\"")));
  // Tax is always written; a party without VAT number gets the placeholder.
  const auto doc = TeiXmlDocument::ParseString(text);
  EXPECT_NE(At(doc->Root(), QStringLiteral("Tax")), nullptr);
  EXPECT_EQ(TextAt(doc->Root(), "Biller/VATIdentificationNumber"), "00000000");
  EXPECT_EQ(TextAt(doc->Root(), "Biller/Address/Town"), "-");
  EXPECT_EQ(TextAt(doc->Root(), "Biller/Address/ZIP"), "-");
  // Without country code the required Country stays, empty and without attribute.
  EXPECT_EQ(TextAt(doc->Root(), "Biller/Address/Country"), "");
  EXPECT_FALSE(At(doc->Root(), QStringLiteral("Biller/Address/Country"))->HasAttr(QStringLiteral("CountryCode")));
}

TEST(EiEbInterfaceWriterTest, CreditNoteCancelsTheFirstAndRelatesAllPrecedingInvoices)
{
  TeiInvoice inv;
  inv.TypeCode = QStringLiteral("381");
  inv.IssueDate = EiIsoToDate(QStringLiteral("2024-05-06"));
  // A-1 has no date and A-2 has one, to tell the date fallback from a date that was given.
  inv.PrecedingInvoices = {{QStringLiteral("A-1"), 0}, {QStringLiteral("A-2"), EiIsoToDate(QStringLiteral("2024-01-02"))}};
  const auto doc = EiWriteEbInterface(inv, nullptr);
  EXPECT_EQ(CountAt(doc->Root(), "", "CancelledOriginalDocument"), 1u);
  EXPECT_EQ(TextAt(doc->Root(), "CancelledOriginalDocument/InvoiceNumber"), "A-1");
  // A-1 has no date of its own, so the cancelled document gets the issue date of the credit note.
  EXPECT_EQ(TextAt(doc->Root(), "CancelledOriginalDocument/InvoiceDate"), "2024-05-06");
  // A-1 is written twice, once as cancelled and once as related, so that the related documents
  // alone hold the full list.
  EXPECT_EQ(CountAt(doc->Root(), "", "RelatedDocument"), 2u);
  const auto back = EiReadEbInterface(*doc);
  // Two and not three: the reader must not add the cancelled document to a list that already
  // contains it.
  ASSERT_EQ(back->PrecedingInvoices.size(), 2u);
  // The date borrowed from the credit note must not return as A-1's own date.
  EXPECT_EQ(back->PrecedingInvoices[0].IssueDate, 0);
}

TEST(EiEbInterfaceWriterTest, DeliveryNeedsADateOrACompletePeriod)
{
  TeiInvoice inv;
  inv.PeriodStart = EiIsoToDate(QStringLiteral("2024-01-01"));
  // Half a period gives no Delivery. The written document is a temporary that lives to the end of
  // this statement, so the result is compared with null and not kept.
  EXPECT_EQ(At(EiWriteEbInterface(inv, nullptr)->Root(), QStringLiteral("Delivery")), nullptr);
  inv.PeriodEnd = EiIsoToDate(QStringLiteral("2024-01-31"));
  // A country alone is enough to make the address count as given. As DeliverToName is empty, the
  // buyer's name is expected in the address.
  inv.DeliverToAddress.CountryCode = QStringLiteral("AT");
  inv.Buyer.Name = QStringLiteral("Käufer");
  const auto doc = EiWriteEbInterface(inv, nullptr);
  EXPECT_EQ(TextAt(doc->Root(), "Delivery/Period/ToDate"), "2024-01-31");
  EXPECT_EQ(TextAt(doc->Root(), "Delivery/Address/Name"), "Käufer");
  EXPECT_EQ(At(doc->Root(), QStringLiteral("Delivery/Address/Country"))->Attr(QStringLiteral("CountryCode")).toStdString(), "AT");
}

TEST(EiEbInterfaceWriterTest, LineTextsAndArticleNumbers)
{
  TeiInvoice inv;
  TeiInvoiceLine& l = AddLine(inv, "2.5", "1.23456");
  // Must not show up in the output: the position number counts the lines and gives 1.
  l.Id = QStringLiteral("77");
  l.StandardItemId = TeiId::Create(QStringLiteral("4000"), QStringLiteral("0088"));
  l.SellerItemId = QStringLiteral("S-1");
  // The invoice has no purchase order or buyer reference to go with this line reference, so "-" is
  // expected as OrderID.
  l.OrderLineReference = QStringLiteral("5");
  const auto doc = EiWriteEbInterface(inv, nullptr);
  const TeiXmlNode* item = At(doc->Root(), QStringLiteral("Details/ItemList/ListLineItem"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(TextAt(item, "PositionNumber"), "1");
  EXPECT_EQ(TextAt(item, "Quantity"), "2.50");
  // The line sets neither unit nor VAT category; C62 here and S below are the writer's defaults.
  EXPECT_EQ(At(item, QStringLiteral("Quantity"))->Attr(QStringLiteral("Unit")).toStdString(), "C62");
  EXPECT_EQ(TextAt(item, "UnitPrice"), "1.2346");
  EXPECT_EQ(CountAt(item, "", "ArticleNumber"), 1u);  // the GLN-scheme item id is no article number
  EXPECT_EQ(TextAt(item, "InvoiceRecipientsOrderReference/OrderID"), "-");
  EXPECT_EQ(At(item, QStringLiteral("TaxItem/TaxPercent"))->Attr(QStringLiteral("TaxCategoryCode")).toStdString(), "S");
}

TEST(EiEbInterfaceWriterTest, LineAllowanceWithoutBaseUsesTheLineBase)
{
  TeiInvoice inv;
  TeiInvoiceLine& l = AddLine(inv, "3", "10");
  // The price of 10 is for 2 units, so the line base is 3 * 10 / 2 = 15.00. Forgetting the base
  // quantity would give 30.00.
  l.PriceBaseQuantity = TeiDecimal::FromInt(2);
  l.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
  // Only the amount is set, without base or percentage, so the writer has to work out the base
  // itself.
  l.AllowanceCharges.back()->Amount = TeiDecimal::FromInt(1);
  const auto doc = EiWriteEbInterface(inv, nullptr);
  EXPECT_EQ(TextAt(doc->Root(), "Details/ItemList/ListLineItem/ReductionAndSurchargeListLineItemDetails/ReductionListLineItem/BaseAmount"),
            "15.00");
}

struct TEbPaymentCase {
  const char* Name;
  // Empty stands for an invoice without a means code.
  const char* MeansCode;
  bool Transfer;
  bool Card;
  const char* Element;  // empty: no PaymentMethod
};

class EiEbInterfacePaymentTest : public testing::TestWithParam<TEbPaymentCase> {};

// Fills the payment as the case says and expects exactly one child below PaymentMethod, even where
// the data would fit several elements.
TEST_P(EiEbInterfacePaymentTest, ChoosesOneElement)
{
  const TEbPaymentCase& c = GetParam();
  TeiInvoice inv;
  inv.Payment.MeansCode = QString::fromLatin1(c.MeansCode);
  if (c.Transfer) inv.Payment.CreditTransfers.push_back({QStringLiteral("AT611904300234573201"), {}, {}});
  if (c.Card) inv.Payment.CardPan = QStringLiteral("1234");
  // Longer than the 35 characters a payment reference may have, so the transfer case also checks
  // the cut.
  inv.Payment.RemittanceInfo = QString(40, u'x');
  const auto doc = EiWriteEbInterface(inv, nullptr);
  const TeiXmlNode* method = At(doc->Root(), QStringLiteral("PaymentMethod"));
  // Returns early, because the checks below need an existing element.
  if (!*c.Element) {
    EXPECT_EQ(method, nullptr);
    return;
  }
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(method->Count(), 1);
  EXPECT_EQ(method->GetChild(0)->LocalName().toStdString(), c.Element);
  // Of the four elements, the bank transaction is the one checked for the remittance text.
  if (QLatin1StringView(c.Element) == QLatin1StringView("UniversalBankTransaction")) {
    EXPECT_EQ(TextAt(method, "UniversalBankTransaction/PaymentReference"), std::string(35, 'x'));
  }
}

// The rows pin the precedence: 59 gives a direct debit even with transfers present, a transfer
// beats a card, and a code with neither falls through to OtherPayment. Without a code there is no
// element, although a transfer is given.
const TEbPaymentCase kEbPaymentCases[] = {
    {"DirectDebitDespiteTransfers", "59", true, false, "SEPADirectDebit"},
    {"Transfer", "58", true, true, "UniversalBankTransaction"},
    {"Card", "48", false, true, "PaymentCard"},
    {"Other", "30", false, false, "OtherPayment"},
    {"NoMeansCode", "", true, false, ""},
};

INSTANTIATE_TEST_SUITE_P(EbInterface, EiEbInterfacePaymentTest, testing::ValuesIn(kEbPaymentCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiEbInterfaceWriterTest, NotesBecomeOneCommentAndSubLinesWarnOnce)
{
  TeiInvoice inv;
  // The code AAI is there to show that it does not get into the comment, which holds the bare
  // texts.
  for (const char* t : {"a", "b", "c"}) inv.AddNote(QString::fromLatin1(t), QStringLiteral("AAI"));
  // Two lines with sub-lines, so that a warning per line would show up as a second entry.
  for (int i = 0; i < 2; ++i) AddLine(inv, "1", "1").SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  QStringList warnings;
  const auto doc = EiWriteEbInterface(inv, &warnings);
  EXPECT_EQ(TextAt(doc->Root(), "Comment"), "a\nb\nc");
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Unterpositionen werden in ebInterface nicht abgebildet.")});
  // There is a warning to give but no list to take it; the writer must cope with null here too.
  EXPECT_NO_THROW(EiWriteEbInterface(inv, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Reader

TEST(EiEbInterfaceReaderTest, RefusesOtherRootsAndNamesTheVersion)
{
  // The root is also called Invoice, so the reader can refuse it only by looking at the namespace.
  const auto ubl = TeiXmlDocument::Parse("<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>");
  try {
    EiReadEbInterface(*ubl);
    // Reached only when nothing was thrown; without it a reader that accepts the document would
    // pass unnoticed.
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message().toStdString(), "Keine ebInterface-Datei");
  }
  const auto v60 = Read("", "http://www.ebinterface.at/schema/6p0/", "");
  EXPECT_EQ(v60->Specification.toStdString(), "ebinterface:6p0");
  EXPECT_EQ(v60->TypeCode.toStdString(), "380");
  // The reader leaves a missing currency empty instead of assuming one, while the type does
  // default to 380. EUR is filled in by the writer, as the next check shows.
  EXPECT_EQ(v60->CurrencyCode.toStdString(), "");
  EXPECT_TRUE(EiWriteEbInterface(*v60, nullptr)->SaveToString(false).contains(QStringLiteral("InvoiceCurrency=\"EUR\"")));
  // Before 5.0 the attributes are qualified.
  const auto v43 = Read("", "http://www.ebinterface.at/schema/4p3/",
                        " xmlns:eb=\"http://www.ebinterface.at/schema/4p3/\" eb:DocumentType=\"CreditMemo\" eb:InvoiceCurrency=\"CHF\"");
  // Both values differ from what missing attributes would give, 380 and an empty currency, so the
  // check fails if the prefixed attributes are overlooked.
  EXPECT_EQ(v43->TypeCode.toStdString(), "381");
  EXPECT_EQ(v43->CurrencyCode.toStdString(), "CHF");
}

TEST(EiEbInterfaceReaderTest, ReadsReferencesPartiesCommentsAndTotals)
{
  const auto inv = Read(
      "<CancelledOriginalDocument><InvoiceNumber>C</InvoiceNumber></CancelledOriginalDocument>"
      "<RelatedDocument><InvoiceNumber>R1</InvoiceNumber></RelatedDocument>"
      "<RelatedDocument><InvoiceNumber>R2</InvoiceNumber></RelatedDocument>"
      "<Biller><VATIdentificationNumber>00000000</VATIdentificationNumber>"
      "<FurtherIdentification IdentificationType=\"FN\">123a</FurtherIdentification>"
      "<FurtherIdentification IdentificationType=\"GLN\">400</FurtherIdentification>"
      "<FurtherIdentification IdentificationType=\"DVR\">7</FurtherIdentification></Biller>"
      "<Details><ItemList><ListLineItem><Description>A</Description><LineItemAmount>10</LineItemAmount></ListLineItem>"
      "<ListLineItem><Description>B</Description><LineItemAmount>5</LineItemAmount></ListLineItem></ItemList>"
      "<ItemList><ListLineItem/><ListLineItem/></ItemList></Details>"
      "<ReductionAndSurchargeDetails><Reduction><BaseAmount>15</BaseAmount><Amount>1</Amount></Reduction></ReductionAndSurchargeDetails>"
      "<PaymentMethod><PaymentCard><PrimaryAccountNumber>1</PrimaryAccountNumber></PaymentCard><OtherPayment/></PaymentMethod>"
      "<Comment>a\n\nb</Comment>");
  // The body names three documents, but the cancelled one is not added when related documents are
  // present.
  ASSERT_EQ(inv->PrecedingInvoices.size(), 2u);
  EXPECT_EQ(inv->Seller.VatId.toStdString(), "");
  // FN becomes the legal registration. The other types stay identifiers in document order: GLN
  // turns into scheme 0088, while DVR, which has no such mapping, is kept as the scheme.
  EXPECT_EQ(inv->Seller.LegalRegistration.Value.toStdString(), "123a");
  ASSERT_EQ(inv->Seller.Identifiers.size(), 2u);
  EXPECT_EQ(inv->Seller.Identifiers[0].Scheme.toStdString(), "0088");
  EXPECT_EQ(inv->Seller.Identifiers[1].Scheme.toStdString(), "DVR");
  // The lines of both ItemList elements form one list, and numbering runs on across them: the
  // second line of the second list gets 4.
  ASSERT_EQ(inv->Lines().size(), 4u);
  EXPECT_EQ(inv->Lines()[3]->Id.toStdString(), "4");
  // An empty line keeps its quantity absent rather than zero.
  EXPECT_FALSE(inv->Lines()[3]->Quantity.HasValue());
  ASSERT_EQ(inv->AllowanceCharges.size(), 1u);
  // The reduction has a base of 15 but no percentage, so the base is dropped.
  EXPECT_FALSE(inv->AllowanceCharges[0]->BaseAmount.HasValue());
  // PaymentCard and OtherPayment are both present; the card decides the code.
  EXPECT_EQ(inv->Payment.MeansCode.toStdString(), "48");
  // The blank line between a and b yields no note of its own.
  ASSERT_EQ(inv->Notes.size(), 2u);
  EXPECT_EQ(inv->Notes[1].Text.toStdString(), "b");
  // The body states no totals, so the reader computes them: 10 + 5 = 15, where the two empty lines
  // add nothing, and 15 - 1 = 14 after the reduction.
  EXPECT_EQ(inv->LineTotal.ToString(), "15");
  EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "14");
  EXPECT_EQ(inv->AllowanceTotal.ToString(), "1");
  // With no surcharge in the body the total stays absent instead of becoming 0.
  EXPECT_FALSE(inv->ChargeTotal.HasValue());
}

TEST(EiEbInterfaceReaderTest, DirectDebitWithTransferGivesTransferAndKeepsDebitData)
{
  const auto inv = Read(
      "<PaymentMethod><SEPADirectDebit><IBAN>AT1</IBAN><MandateReference>M</MandateReference></SEPADirectDebit>"
      "<UniversalBankTransaction><BeneficiaryAccount><BankAccountNr>99</BankAccountNr></BeneficiaryAccount>"
      "</UniversalBankTransaction></PaymentMethod>",
      "http://www.ebinterface.at/schema/6p1/", " DocumentType=\"SubsequentCredit\"");
  EXPECT_EQ(inv->TypeCode.toStdString(), "381");
  // The transfer decides the means code although the direct debit comes first in the document;
  // account and mandate of the debit are kept beside it.
  EXPECT_EQ(inv->Payment.MeansCode.toStdString(), "58");
  EXPECT_EQ(inv->Payment.DebitedAccount.toStdString(), "AT1");
  EXPECT_EQ(inv->Payment.MandateId.toStdString(), "M");
  ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
  // The account has no IBAN, so its BankAccountNr is taken as the account identifier.
  EXPECT_EQ(inv->Payment.CreditTransfers[0].AccountId.toStdString(), "99");
}

TEST(EiEbInterfaceReaderTest, InvalidSamplesReadWithoutError)
{
  for (const char* v : {"6p0", "6p1"}) {
    // The single arg() call fills both places of %1, in the directory and in the file name.
    const QString path = FvTestCorpusDir() + QStringLiteral("/national/ebinterface/schemas/ebInterface%1/samples/"
                                                            "ebinterface_%1_sample_ecosio_invalid.xml")
                                                 .arg(QLatin1StringView(v));
    // Checks just that the reader tolerates such content; nothing is said about the values it
    // reads.
    EXPECT_NO_THROW(EiReadEbInterface(*TeiXmlDocument::LoadFromFile(path))) << v;
  }
}

// ---------------------------------------------------------------------------------------------
// Registry

TEST(EiEbInterfaceRegistryTest, ReadsAndWritesThroughTheRegistry)
{
  // Must come first: the byte functions below find the ebInterface reader and writer through the
  // registry.
  EiRegisterNationalFormats();
  const auto inv = EiReadInvoiceBytes(FvTestReadFile(FvTestCorpusDir() + QStringLiteral("/national/ebinterface/schemas/ebInterface6p1/samples/ebinterface_6p1_sample_dokumentation.xml")));
  ASSERT_FALSE(inv->Lines().empty());
  const auto doc = TeiXmlDocument::Parse(EiWriteInvoiceBytes(*inv, epEbInterface, nullptr));
  // Detection has to recognise the writer's own output, because the following read relies on it.
  EXPECT_EQ(EiDetectSyntax(doc.get()), esEbInterface);
  const auto again = EiReadInvoice(*doc);
  EXPECT_EQ(again->Id, inv->Id);
  EXPECT_EQ(again->Specification.toStdString(), "ebinterface:6p1");
  // Overwrites the ebInterface entry with an empty one, so this registration does not linger for
  // tests that run later in the same process.
  EiRegisterFormat(esEbInterface, {}, {});
}

// Whatever version a sample is in, what the writer makes of it is ebInterface 6.1 and must pass
// that schema (the corpus test checks only the outputs of 6.1 sources).
TEST(EiEbInterfaceCorpusTest, EveryVersionIsWrittenValid61)
{
  const TNationalFormat* format = nullptr;
  for (const TNationalFormat& f : NationalFormats())
    if (QLatin1StringView(f.Name) == QLatin1StringView("EbInterface")) format = &f;
  // An assertion rather than an expectation, since format is dereferenced below.
  ASSERT_NE(format, nullptr);
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/national/ebinterface"), {QStringLiteral("*.xml"), QStringLiteral("*.XML")},
                  QDir::Files, QDirIterator::Subdirectories);
  QStringList outputs;
  while (it.hasNext()) {
    const QString path = it.next();
    const auto doc = TeiXmlDocument::Parse(FvTestReadFile(path));
    // Other XML files below this directory are skipped, not counted as failures.
    if (!EiIsEbInterface(doc.get())) continue;
    QByteArray bytes;
    // Keeps the written bytes, so the schema check sees exactly what the writer produced.
    NationalWriteAndParse(*format, *EiReadEbInterface(*doc), nullptr, &bytes);
    const QString out = FvTestTempDir() + u'/' + QFileInfo(path).fileName();
    ASSERT_TRUE(FvTestWriteFile(out, bytes));
    outputs << out;
  }
  // Guards against passing on nothing: with a missing or misplaced corpus the loop would find no
  // file and there would be no schema errors either.
  EXPECT_GT(outputs.size(), 10);
  // All outputs are validated in one call after the loop. The result is keyed by file, and any
  // entry counts as a failure.
  const QHash<QString, QString> errors = NationalSchemaErrors(*format, outputs);
  // Collected first, so that one run reports every file that fails and not just the first.
  QStringList failures;
  for (auto e = errors.begin(); e != errors.end(); ++e) failures << e.key() + QStringLiteral(": ") + e.value();
  EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}
