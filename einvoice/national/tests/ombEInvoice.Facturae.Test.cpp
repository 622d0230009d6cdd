// Facturae: the code maps as tables, and the writer's and reader's edge cases.
#include "einvoice/national/ombEInvoice.Facturae.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <gtest/gtest.h>

// Checks the conversion between the invoice model and Facturae XML in both directions. A
// parameterised table pins the code maps value by value. The writer tests start from a fresh
// sample invoice, change a few fields, call EiWriteFacturae and look elements up by path in the
// returned document. The reader tests go the other way: they wrap an XML fragment in a fe:Facturae
// root, parse it and inspect the invoice that EiReadFacturae returns. No test changes shared
// state, so their order does not matter. Node pointers belong to the document they came from,
// which is why it stays in a local variable while they are used.
struct TFacturaeCodeCase {
  const char* Name;
  // A plain function pointer lets one table hold all maps of this signature, so covering another
  // map takes new rows and no new test body.
  QString (*Map)(const QString&);
  const char* In;
  const char* Out;
};

// Adds nothing to the GoogleTest base class but the parameter type. A test body reaches its row
// through GetParam().
class EiFacturaeCodeMapTest : public testing::TestWithParam<TFacturaeCodeCase> {};

TEST_P(EiFacturaeCodeMapTest, Maps)
{
  // The result is converted to std::string so that a failure prints readable text and Out is
  // compared by content, not by pointer.
  EXPECT_EQ(GetParam().Map(QString::fromLatin1(GetParam().In)).toStdString(), GetParam().Out);
}

// The maps come in pairs but are not inverses, because several codes share one target. 49 and 59
// both become 02, and 02 comes back as 59; 48, 54 and 55 become 19, and 19 comes back as 48.
// Unknown and empty input ends in a fallback instead of an error. Matching is case-sensitive: HUR
// gives 02, but hur falls through to 05. The residence map takes GR as an EU country (U), while EL
// lands in E.
const TFacturaeCodeCase kFacturaeCodeCases[] = {
    {"Means10", EiFacturaePaymentMeans, "10", "01"},
    {"Means49", EiFacturaePaymentMeans, "49", "02"},
    {"Means59", EiFacturaePaymentMeans, "59", "02"},
    {"Means20", EiFacturaePaymentMeans, "20", "11"},
    {"Means48", EiFacturaePaymentMeans, "48", "19"},
    {"Means54", EiFacturaePaymentMeans, "54", "19"},
    {"Means55", EiFacturaePaymentMeans, "55", "19"},
    {"Means97", EiFacturaePaymentMeans, "97", "14"},
    {"Means58", EiFacturaePaymentMeans, "58", "04"},
    {"MeansEmpty", EiFacturaePaymentMeans, "", "04"},
    {"Back01", EiFacturaeMeansCode, "01", "10"},
    {"Back02", EiFacturaeMeansCode, "02", "59"},
    {"Back11", EiFacturaeMeansCode, "11", "20"},
    {"Back16", EiFacturaeMeansCode, "16", "20"},
    {"Back17", EiFacturaeMeansCode, "17", "20"},
    {"Back19", EiFacturaeMeansCode, "19", "48"},
    {"Back14", EiFacturaeMeansCode, "14", "97"},
    {"Back04", EiFacturaeMeansCode, "04", "58"},
    {"BackEmpty", EiFacturaeMeansCode, "", "58"},
    {"UnitC62", EiFacturaeUnitOfMeasure, "C62", "01"},
    {"UnitH87", EiFacturaeUnitOfMeasure, "H87", "01"},
    {"UnitEA", EiFacturaeUnitOfMeasure, "EA", "01"},
    {"UnitXPP", EiFacturaeUnitOfMeasure, "XPP", "01"},
    {"UnitPCE", EiFacturaeUnitOfMeasure, "PCE", "01"},
    {"UnitHUR", EiFacturaeUnitOfMeasure, "HUR", "02"},
    {"UnitKGM", EiFacturaeUnitOfMeasure, "KGM", "03"},
    {"UnitLTR", EiFacturaeUnitOfMeasure, "LTR", "04"},
    {"UnitMTR", EiFacturaeUnitOfMeasure, "MTR", "05"},
    {"UnitLowerCase", EiFacturaeUnitOfMeasure, "hur", "05"},
    {"UnitEmpty", EiFacturaeUnitOfMeasure, "", "05"},
    {"Unit02", EiFacturaeUnitCode, "02", "HUR"},
    {"Unit03", EiFacturaeUnitCode, "03", "KGM"},
    {"Unit04", EiFacturaeUnitCode, "04", "LTR"},
    {"Unit01", EiFacturaeUnitCode, "01", "C62"},
    {"Unit05", EiFacturaeUnitCode, "05", "C62"},
    {"Unit0Empty", EiFacturaeUnitCode, "", "C62"},
    {"ResidenceES", EiFacturaeResidenceType, "ES", "R"},
    {"ResidenceDE", EiFacturaeResidenceType, "DE", "U"},
    {"ResidenceGR", EiFacturaeResidenceType, "GR", "U"},
    {"ResidenceSK", EiFacturaeResidenceType, "SK", "U"},
    {"ResidenceEL", EiFacturaeResidenceType, "EL", "E"},
    {"ResidenceGB", EiFacturaeResidenceType, "GB", "E"},
    {"ResidenceLowerCase", EiFacturaeResidenceType, "de", "E"},
    {"ResidenceEmpty", EiFacturaeResidenceType, "", "E"},
};
// The lambda turns Name into the last part of the test name. GoogleTest wants these parts unique
// within the suite and made of letters, digits and underscores, which binds the names of new rows.
INSTANTIATE_TEST_SUITE_P(Facturae, EiFacturaeCodeMapTest, testing::ValuesIn(kFacturaeCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Namespace argument for lookups below the root: fe:Facturae itself is qualified, its descendants
// are not.
const QString kNoNs;

// Returns a new invoice on each call, owned by the caller, so a test may change it freely. Several
// expected values depend on what is left unset here: no street, no subdivision, no unit code on
// the line, no document totals.
std::unique_ptr<TeiInvoice> SpanishInvoice()
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = QStringLiteral("F-1");
  inv->IssueDate = EiIsoToDate(QStringLiteral("2024-05-02"));
  inv->Seller.Name = QStringLiteral("Vendedor S.L.");
  inv->Seller.VatId = QStringLiteral("ESB12345678");
  inv->Seller.Address.CountryCode = QStringLiteral("ES");
  // Four digits, one short of a Spanish postcode. The parties test expects 00000 in its place.
  inv->Seller.Address.PostCode = QStringLiteral("2800");
  inv->Seller.Address.City = QStringLiteral("Madrid");
  inv->Buyer.Name = QStringLiteral("Käufer GmbH");
  inv->Buyer.VatId = QStringLiteral("DE123456789");
  inv->Buyer.Address.CountryCode = QStringLiteral("DE");
  inv->Buyer.Address.City = QStringLiteral("Berlin");
  inv->Buyer.Address.PostCode = QStringLiteral("10115");
  TeiInvoiceLine* line = inv->AddLine();
  line->ItemName = QStringLiteral("Servicio");
  // The trailing zeros matter: the line test expects the quantity to be written as 2.5.
  line->Quantity = TeiDecimal::Parse(QStringLiteral("2.500"));
  line->NetPrice = 40;
  // Kept in step by hand: 2.5 x 40 = 100, less the allowance of 10 below, is 90. A change to
  // quantity, price or allowance has to be carried over here and into the line test.
  line->NetAmount = 90;
  line->VatRate = 21;
  auto ac = std::make_unique<TeiAllowanceCharge>();
  ac->Amount = 10;
  // The line takes ownership, so ac is null after the move and must not be used again.
  line->AllowanceCharges.push_back(std::move(ac));
  auto vat = inv->AddVat();
  vat->Rate = 21;
  vat->Category = QStringLiteral("S");
  return inv;
}

// Walks down one element name per step and returns the node reached, or null when a step is
// missing. An empty path returns ANode itself.
const TeiXmlNode* Node(const TeiXmlNode* ANode, std::initializer_list<const char*> APath)
{
  const TeiXmlNode* n = ANode;
  // The loop does not stop at a missing element but hands the null on to the next call, so it
  // relies on EiXmlFind accepting a null node.
  for (const char* p : APath) n = EiXmlFind(n, kNoNs, QString::fromLatin1(p));
  return n;
}
// Gives the text at a path. A missing element yields a marker instead of an empty string, so a
// test can tell an absent element from an empty one, and a wrong path fails with a readable
// message rather than a null access.
QString At(const TeiXmlNode* ANode, std::initializer_list<const char*> APath)
{
  const TeiXmlNode* n = Node(ANode, APath);
  return n ? n->Text() : QStringLiteral("<missing>");
}
const TeiXmlNode* Invoice(const TeiXmlDocument& ADoc) { return Node(ADoc.Root(), {"Invoices", "Invoice"}); }

}  // namespace

TEST(EiFacturaeWriterTest, PartiesTaxNumbersResidenceAndAddresses)
{
  // The temporary invoice is gone after this statement, so the document must not refer back to it.
  const auto doc = EiWriteFacturae(*SpanishInvoice(), nullptr);
  const TeiXmlNode* seller = Node(doc->Root(), {"Parties", "SellerParty"});
  const TeiXmlNode* buyer = Node(doc->Root(), {"Parties", "BuyerParty"});
  // The Spanish number loses its ES prefix, whereas the German one further down keeps DE.
  EXPECT_EQ(At(seller, {"TaxIdentification", "TaxIdentificationNumber"}), QStringLiteral("B12345678"));
  EXPECT_EQ(At(seller, {"TaxIdentification", "ResidenceTypeCode"}), QStringLiteral("R"));
  EXPECT_EQ(At(seller, {"LegalEntity", "AddressInSpain", "PostCode"}), QStringLiteral("00000"));
  // The invoice names no subdivision, so the city is expected to stand in for the province.
  EXPECT_EQ(At(seller, {"LegalEntity", "AddressInSpain", "Province"}), QStringLiteral("Madrid"));
  EXPECT_EQ(At(buyer, {"TaxIdentification", "TaxIdentificationNumber"}), QStringLiteral("DE123456789"));
  EXPECT_EQ(At(buyer, {"TaxIdentification", "ResidenceTypeCode"}), QStringLiteral("U"));
  // The model holds two-letter country codes and Facturae three-letter ones, hence DE becomes DEU.
  EXPECT_EQ(At(buyer, {"LegalEntity", "OverseasAddress", "CountryCode"}), QStringLiteral("DEU"));
  EXPECT_EQ(At(buyer, {"LegalEntity", "OverseasAddress", "PostCodeAndTown"}), QStringLiteral("10115 Berlin"));
  // Without a street the element is still written, with a dash as its content.
  EXPECT_EQ(At(buyer, {"LegalEntity", "OverseasAddress", "Address"}), QStringLiteral("-"));
  // Without centre codes in the extensions the container is left out altogether, not written
  // empty.
  EXPECT_EQ(Node(buyer, {"AdministrativeCentres"}), nullptr);
  // Seller's tax number without prefix followed by the invoice number: B12345678 and F-1.
  EXPECT_EQ(At(doc->Root(), {"FileHeader", "Batch", "BatchIdentifier"}), QStringLiteral("B12345678F-1"));
  // Checked on the serialised text because the path lookups do not show which prefix the root
  // uses. The closing quote in the pattern keeps a longer namespace from matching.
  EXPECT_TRUE(doc->SaveToString(false).contains(QStringLiteral("<fe:Facturae xmlns:fe=\"") + EiNsFacturae322 + u'"'));
}

// Two fallbacks meet here. The residence type treats an empty country as outside the EU (E), and
// the address goes into OverseasAddress, yet the country code written there is ESP.
TEST(EiFacturaeWriterTest, PartyWithoutCountryIsAbroadInSpainsCode)
{
  const auto inv = SpanishInvoice();
  inv->Buyer.Address.CountryCode.clear();
  const auto doc = EiWriteFacturae(*inv, nullptr);
  const TeiXmlNode* buyer = Node(doc->Root(), {"Parties", "BuyerParty"});
  EXPECT_EQ(At(buyer, {"TaxIdentification", "ResidenceTypeCode"}), QStringLiteral("E"));
  EXPECT_EQ(At(buyer, {"LegalEntity", "OverseasAddress", "CountryCode"}), QStringLiteral("ESP"));
}

TEST(EiFacturaeWriterTest, LineCostBeforeDiscountsAndTaxAmount)
{
  const auto doc = EiWriteFacturae(*SpanishInvoice(), nullptr);
  const TeiXmlNode* line = Node(Invoice(*doc), {"Items", "InvoiceLine"});
  EXPECT_EQ(At(line, {"Quantity"}), QStringLiteral("2.5"));
  // Cost before the discount, 2.5 x 40, while GrossAmount below is the net amount after it.
  EXPECT_EQ(At(line, {"TotalCost"}), QStringLiteral("100"));
  EXPECT_EQ(At(line, {"GrossAmount"}), QStringLiteral("90"));
  // The allowance has no reason, so a default text is expected.
  EXPECT_EQ(At(line, {"DiscountsAndRebates", "Discount", "DiscountReason"}), QStringLiteral("Descuento"));
  EXPECT_EQ(At(line, {"TaxesOutputs", "Tax", "TaxRate"}), QStringLiteral("21.00"));
  // Worked out from the line: 90 x 21 / 100 = 18.90.
  EXPECT_EQ(At(line, {"TaxesOutputs", "Tax", "TaxAmount", "TotalAmount"}), QStringLiteral("18.90"));
  EXPECT_EQ(At(line, {"UnitOfMeasure"}), QStringLiteral("05"));
  EXPECT_EQ(Node(line, {"Charges"}), nullptr);
}

// Both type codes become class OR. With no preceding invoice to name, the Corrective block is
// still written, but without number and issue date, and the gap is reported as a warning.
TEST(EiFacturaeWriterTest, CorrectiveWithoutPrecedingInvoiceWarns)
{
  for (const char* code : {"384", "381"}) {
    const auto inv = SpanishInvoice();
    inv->TypeCode = QString::fromLatin1(code);
    QStringList warnings;
    const auto doc = EiWriteFacturae(*inv, &warnings);
    const TeiXmlNode* header = Node(Invoice(*doc), {"InvoiceHeader"});
    EXPECT_EQ(At(header, {"InvoiceClass"}), QStringLiteral("OR")) << code;
    // Has to stop the test: the two null checks that follow would also pass if the whole
    // Corrective block were missing.
    ASSERT_NE(Node(header, {"Corrective"}), nullptr) << code;
    EXPECT_EQ(Node(header, {"Corrective", "InvoiceNumber"}), nullptr) << code;
    EXPECT_EQ(Node(header, {"Corrective", "InvoiceIssueDate"}), nullptr) << code;
    // The invoice has no billing period, so the period starts at the issue date.
    EXPECT_EQ(At(header, {"Corrective", "TaxPeriod", "StartDate"}), QStringLiteral("2024-05-02")) << code;
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Facturae: Korrekturrechnung ohne Bezug auf die ursprüngliche Rechnung (BG-3).")});
  }
}

// Puts several causes for warnings into one invoice, some of them twice, and expects one sentence
// per kind. Comparing whole lists also fixes the order of the sentences.
TEST(EiFacturaeWriterTest, WarningsAreListedOnceAndListMayBeAbsent)
{
  const auto inv = SpanishInvoice();
  inv->Seller.VatId.clear();
  // A country prefix with no number behind it, next to a seller with no number at all. The tax
  // number sentence may still appear just once.
  inv->Buyer.VatId = QStringLiteral("DE");
  inv->AddAllowanceCharge(false)->Amount = 5;
  inv->AllowanceTotal = 5;
  // With the 21 % entry of the sample this makes two tax rates beside an allowance at document
  // level.
  auto vat = inv->AddVat();
  vat->Rate = 10;
  vat->Category = QStringLiteral("S");
  inv->Lines()[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  inv->Lines()[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  inv->Payment.MeansCode = QStringLiteral("58");
  // Two accounts, of which one payment term can carry a single one. The empty members are the
  // remaining text fields of a transfer.
  inv->Payment.CreditTransfers = {{QStringLiteral("ES9121000418450200051332"), {}, {}}, {QStringLiteral("ES1"), {}, {}}};
  TeiDocumentReference* png = inv->AddDocument();
  // Upper-case extension: the warning is expected to quote the format as lower-case png, and the
  // attachment is declared as pdf.
  png->FileName = QStringLiteral("Bild.PNG");
  png->Content = "x";
  // A reference without content. It yields no attachment, so the container below counts one child,
  // and it adds no warning in this format.
  inv->AddDocument()->Id = QStringLiteral("no content");
  QStringList warnings;
  const auto doc = EiWriteFacturae(*inv, &warnings);
  EXPECT_EQ(warnings, (QStringList{
                          QStringLiteral("Facturae verlangt eine Steuernummer (TaxIdentificationNumber) für jede Partei."),
                          QStringLiteral("Facturae ordnet Zu-/Abschläge auf Belegebene keiner Steuerkategorie zu."),
                          QStringLiteral("Unterpositionen werden in Facturae nicht abgebildet."),
                          QStringLiteral("Facturae: nur ein Empfängerkonto je Zahlungstermin."),
                          QStringLiteral("Facturae: Anhangsformat \"png\" nicht vorgesehen, als pdf deklariert."),
                      }));
  // Stands in for the seller's missing tax number.
  EXPECT_EQ(At(doc->Root(), {"Parties", "SellerParty", "TaxIdentification", "TaxIdentificationNumber"}), QStringLiteral("000"));
  const TeiXmlNode* related = Node(Invoice(*doc), {"AdditionalData", "RelatedDocuments"});
  ASSERT_NE(related, nullptr);
  EXPECT_EQ(related->Count(), 1);
  EXPECT_EQ(At(related, {"Attachment", "AttachmentFormat"}), QStringLiteral("pdf"));
  // Base64 of the single byte "x".
  EXPECT_EQ(At(related, {"Attachment", "AttachmentData"}), QStringLiteral("eA=="));
  EXPECT_EQ(At(Invoice(*doc), {"InvoiceTotals", "GeneralDiscounts", "Discount", "DiscountAmount"}), QStringLiteral("5.00"));
  // The same invoice again, so the places that raise these warnings are also run without a list to
  // write to.
  EXPECT_NO_THROW(EiWriteFacturae(*inv, nullptr));
}

// The totals in the invoice decide which blocks appear, not the allowance list. An AllowanceTotal
// of 3 produces GeneralDiscounts without children, while a listed charge with no charge total
// produces no GeneralSurcharges.
TEST(EiFacturaeWriterTest, TotalsFollowTheInvoiceNotTheList)
{
  const auto inv = SpanishInvoice();
  inv->AllowanceTotal = 3;  // without any allowance in the list
  inv->AddAllowanceCharge(true)->Amount = 2;  // a charge under a zero total
  inv->PrepaidAmount = 20;
  inv->TaxInclusiveAmount = 121;
  const auto doc = EiWriteFacturae(*inv, nullptr);
  const TeiXmlNode* totals = Node(Invoice(*doc), {"InvoiceTotals"});
  // Guards the Count() call on the next line, which would otherwise dereference null.
  ASSERT_NE(Node(totals, {"GeneralDiscounts"}), nullptr);
  EXPECT_EQ(Node(totals, {"GeneralDiscounts"})->Count(), 0);
  EXPECT_EQ(Node(totals, {"GeneralSurcharges"}), nullptr);
  // No payable amount is set, so the figure follows from 121 - 20 = 101.
  EXPECT_EQ(At(totals, {"TotalOutstandingAmount"}), QStringLiteral("101.00"));
  EXPECT_EQ(At(totals, {"PaymentsOnAccount", "PaymentOnAccount", "PaymentOnAccountAmount"}), QStringLiteral("20.00"));
  EXPECT_EQ(At(totals, {"TotalTaxesWithheld"}), QStringLiteral("0.00"));
}

TEST(EiFacturaeWriterTest, CentresGoToTheBuyerOnly)
{
  const auto inv = SpanishInvoice();
  // Twelve characters, two more than the CentreCode expected below, which keeps the first ten.
  inv->Extensions.insert(QStringLiteral("ES.UnidadTramitadora"), QStringLiteral("L01234567890"));
  const auto doc = EiWriteFacturae(*inv, nullptr);
  const TeiXmlNode* centres = Node(doc->Root(), {"Parties", "BuyerParty", "AdministrativeCentres"});
  ASSERT_NE(centres, nullptr);
  EXPECT_EQ(centres->Count(), 1);
  EXPECT_EQ(At(centres, {"AdministrativeCentre", "RoleTypeCode"}), QStringLiteral("03"));
  EXPECT_EQ(At(centres, {"AdministrativeCentre", "CentreCode"}), QStringLiteral("L012345678"));
  // The buyer's address is German, but the centre is still written with an address in Spain.
  EXPECT_EQ(At(centres, {"AdministrativeCentre", "AddressInSpain", "CountryCode"}), QStringLiteral("ESP"));
  EXPECT_EQ(Node(doc->Root(), {"Parties", "SellerParty", "AdministrativeCentres"}), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Wraps a fragment in a Facturae root and reads it. The two-argument arg() replaces both markers
// in one pass, so a percent sign in the body is left alone. The parsed document ends with this
// call; the returned invoice has to stand on its own.
std::unique_ptr<TeiInvoice> Read(const QString& ABody,
                                 const QString& ANamespace = QStringLiteral("http://www.facturae.es/Facturae/2009/v3.2/Facturae"))
{
  return EiReadFacturae(*TeiXmlDocument::ParseString(
      QStringLiteral("<fe:Facturae xmlns:fe=\"%1\">%2</fe:Facturae>").arg(ANamespace, ABody)));
}

}  // namespace

TEST(EiFacturaeReaderTest, RecognisesOtherVersionsButNoOtherRoot)
{
  // The namespace here says v3.2, but the invoice still reports 3.2.2 as its specification.
  EXPECT_EQ(Read(QString())->Specification, QStringLiteral("facturae:3.2.2"));
  EXPECT_NO_THROW(Read(QString(), EiNsFacturae322));
  try {
    // The local name fits and the namespace does not, so this shows that the name alone is not
    // enough.
    EiReadFacturae(*TeiXmlDocument::ParseString(QStringLiteral("<Facturae xmlns=\"urn:other\"/>")));
    // Reached when nothing was thrown; without it the test would pass silently in that case.
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Keine Facturae-Datei"));
  }
}

// OR is read as 381. Since the writer also turns 384 into OR, a 384 invoice does not keep its type
// code on a round trip.
TEST(EiFacturaeReaderTest, InvoiceClassGivesTypeCode)
{
  EXPECT_EQ(Read(QStringLiteral("<Invoices><Invoice><InvoiceHeader><InvoiceClass>OC</InvoiceClass></InvoiceHeader></Invoice></Invoices>"))
                ->TypeCode,
            QStringLiteral("380"));
  const auto corrective = Read(QStringLiteral(
      "<Invoices><Invoice><InvoiceHeader><InvoiceSeriesCode>A</InvoiceSeriesCode><InvoiceNumber>7</InvoiceNumber>"
      "<InvoiceClass>OR</InvoiceClass></InvoiceHeader></Invoice></Invoices>"));
  EXPECT_EQ(corrective->TypeCode, QStringLiteral("381"));
  // Series code and number are joined without a separator.
  EXPECT_EQ(corrective->Id, QStringLiteral("A7"));
  // No Corrective block in the input must mean no entry, rather than one with empty fields.
  EXPECT_TRUE(corrective->PrecedingInvoices.empty());
}

// One row for the party reader: the XML to read and the address fields expected from it. An empty
// string means that the field must stay empty.
struct TPartyCase {
  const char* Name;
  const char* Party;  // XML inside SellerParty
  const char* VatId;
  const char* PostCode;
  const char* City;
  const char* Subdivision;
  const char* Country;
};

class EiFacturaePartyTest : public testing::TestWithParam<TPartyCase> {};

TEST_P(EiFacturaePartyTest, Reads)
{
  const TPartyCase& c = GetParam();
  // No Invoices element is present, so the reader also has to cope with a file that holds parties
  // alone.
  const auto inv = Read(QStringLiteral("<Parties><SellerParty>%1</SellerParty></Parties>").arg(QLatin1StringView(c.Party)));
  const TeiParty& p = inv->Seller;
  EXPECT_EQ(p.VatId.toStdString(), c.VatId);
  EXPECT_EQ(p.Address.PostCode.toStdString(), c.PostCode);
  EXPECT_EQ(p.Address.City.toStdString(), c.City);
  EXPECT_EQ(p.Address.Subdivision.toStdString(), c.Subdivision);
  EXPECT_EQ(p.Address.CountryCode.toStdString(), c.Country);
}

// Works by joining adjacent string literals, so N must itself be a literal, not a variable.
#define FV_TAX(N) "<TaxIdentification><TaxIdentificationNumber>" N "</TaxIdentificationNumber></TaxIdentification>"
// A Spanish address adds ES to a number without it, but leaves esB123 as it is, since the prefix
// is recognised in any case. Abroad, "1010 Wien" is split into postcode and city, and the province
// is dropped because it repeats the city; in Spain a repeated "Madrid" is kept. "London EC1A 1BB"
// does not begin with a postcode, so the whole text becomes the city.
const TPartyCase kPartyCases[] = {
    {"SpanishGetsPrefix",
     FV_TAX("B123") "<LegalEntity><AddressInSpain><PostCode>28001</PostCode><Town>Madrid</Town><Province>Madrid</Province>"
                    "</AddressInSpain></LegalEntity>",
     "ESB123", "28001", "Madrid", "Madrid", "ES"},
    {"SpanishKeepsPrefixInAnyCase", FV_TAX("esB123") "<LegalEntity><AddressInSpain/></LegalEntity>", "esB123", "", "", "", "ES"},
    {"AbroadSplitsPostCode",
     FV_TAX("ATU123") "<LegalEntity><OverseasAddress><PostCodeAndTown>1010 Wien</PostCodeAndTown><Province>Wien</Province>"
                      "<CountryCode>AUT</CountryCode></OverseasAddress></LegalEntity>",
     "ATU123", "1010", "Wien", "", "AT"},
    {"AbroadTownFirst",
     FV_TAX("GB1") "<LegalEntity><OverseasAddress><PostCodeAndTown>London EC1A 1BB</PostCodeAndTown><Province>X</Province>"
                   "<CountryCode>GBR</CountryCode></OverseasAddress></LegalEntity>",
     "GB1", "", "London EC1A 1BB", "X", "GB"},
};
#undef FV_TAX
INSTANTIATE_TEST_SUITE_P(Facturae, EiFacturaePartyTest, testing::ValuesIn(kPartyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Seller and buyer both have a centre with role 01, which maps to the same extension key. B1 must
// win, so the seller's centres may not be stored.
TEST(EiFacturaeReaderTest, IndividualNameAndCentresOfBothParties)
{
  const auto inv = Read(QStringLiteral(
      "<Parties><SellerParty><AdministrativeCentres><AdministrativeCentre><CentreCode>S1</CentreCode><RoleTypeCode>01</RoleTypeCode>"
      "</AdministrativeCentre></AdministrativeCentres><Individual><Name>Ana</Name><FirstSurname>Ruiz</FirstSurname></Individual>"
      "</SellerParty><BuyerParty><AdministrativeCentres>"
      "<AdministrativeCentre><CentreCode>B1</CentreCode><RoleTypeCode>01</RoleTypeCode></AdministrativeCentre>"
      "<AdministrativeCentre><CentreCode>B4</CentreCode><RoleTypeCode>04</RoleTypeCode></AdministrativeCentre>"
      "</AdministrativeCentres></BuyerParty></Parties>"));
  // The second surname is absent and must not leave a trailing space.
  EXPECT_EQ(inv->Seller.Name, QStringLiteral("Ana Ruiz"));
  // Compares the whole map, so a stray entry for role 04 would fail the test too.
  EXPECT_EQ(inv->Extensions, (QMap<QString, QString>{{QStringLiteral("ES.OficinaContable"), QStringLiteral("B1")}}));
}

// One document covers many reader rules, so the checks depend on element order: lines, tax
// entries, legal references and attachments are addressed by index.
TEST(EiFacturaeReaderTest, LinesLiteralsAndAttachments)
{
  const auto inv = Read(QStringLiteral(
      "<Invoices><Invoice><TaxesOutputs>"
      "<Tax><TaxRate>21.00</TaxRate></Tax><Tax><TaxRate>0.00</TaxRate></Tax><Tax><TaxRate>10.00</TaxRate></Tax>"
      "</TaxesOutputs><Items><InvoiceLine><SequenceNumber>4</SequenceNumber><ItemDescription>A</ItemDescription></InvoiceLine>"
      "<InvoiceLine/><InvoiceLine><ItemDescription>Name\nMore\ntext</ItemDescription><GrossAmount>10.005</GrossAmount>"
      "<UnitOfMeasure>02</UnitOfMeasure><DiscountsAndRebates><Discount><DiscountAmount>1.005</DiscountAmount></Discount>"
      "</DiscountsAndRebates></InvoiceLine></Items>"
      "<LegalLiterals><LegalReference>Exenta art. 20</LegalReference><LegalReference>Otra</LegalReference></LegalLiterals>"
      "<AdditionalData><RelatedInvoice>R-9</RelatedInvoice><RelatedDocuments>"
      "<Attachment><AttachmentFormat>PDF</AttachmentFormat><AttachmentDescription>Doc</AttachmentDescription>"
      "<AttachmentData>SGFs\nbG8=</AttachmentData></Attachment>"
      "<Attachment><AttachmentFormat>pdf</AttachmentFormat><AttachmentData>@@</AttachmentData></Attachment>"
      "</RelatedDocuments></AdditionalData></Invoice></Invoices>"));
  ASSERT_EQ(inv->Lines().size(), 3u);
  EXPECT_EQ(inv->Lines()[0]->Id, QStringLiteral("4"));
  // The empty line has no SequenceNumber and gets its position as id.
  EXPECT_EQ(inv->Lines()[1]->Id, QStringLiteral("2"));
  const TeiInvoiceLine& third = *inv->Lines()[2];
  EXPECT_EQ(third.Id, QStringLiteral("3"));
  // The description is split at the first line break. Later breaks stay in ItemDescription.
  EXPECT_EQ(third.ItemName, QStringLiteral("Name"));
  EXPECT_EQ(third.ItemDescription, QStringLiteral("More\ntext"));
  // 10.005 rounds up to 10.01, which needs decimal arithmetic, as a binary double cannot hold
  // 10.005 exactly.
  EXPECT_EQ(third.NetAmount.ToString(), QStringLiteral("10.01"));
  EXPECT_EQ(third.UnitCode, QStringLiteral("HUR"));
  EXPECT_EQ(third.AllowanceCharges[0]->Amount.ToString(), QStringLiteral("1.01"));
  // The line has no tax at all and is treated as exempt.
  EXPECT_EQ(third.VatCategory, QStringLiteral("E"));
  ASSERT_EQ(inv->VatBreakdown.size(), 3u);
  EXPECT_EQ(inv->VatBreakdown[1]->Category, QStringLiteral("E"));
  // The first legal reference becomes the reason of the zero-rate entry. The second is left over
  // and ends up in the notes.
  EXPECT_EQ(inv->VatBreakdown[1]->ExemptionReason, QStringLiteral("Exenta art. 20"));
  ASSERT_EQ(inv->Notes.size(), 1u);
  EXPECT_EQ(inv->Notes[0].Text, QStringLiteral("Otra"));
  ASSERT_EQ(inv->PrecedingInvoices.size(), 1u);
  EXPECT_EQ(inv->PrecedingInvoices[0].Id, QStringLiteral("R-9"));
  ASSERT_EQ(inv->AdditionalDocuments.size(), 2u);
  // The input has no file name, so one is built from a fixed stem and the format as spelled in the
  // file.
  EXPECT_EQ(inv->AdditionalDocuments[0]->FileName, QStringLiteral("anhang.PDF"));
  // The spelling matters: PDF gives the general type, while pdf in the second attachment gives
  // application/pdf.
  EXPECT_EQ(inv->AdditionalDocuments[0]->MimeCode, QStringLiteral("application/octet-stream"));
  // The line break inside the Base64 text must not disturb decoding.
  EXPECT_EQ(inv->AdditionalDocuments[0]->Content, QByteArray("Hallo"));
  EXPECT_EQ(inv->AdditionalDocuments[1]->MimeCode, QStringLiteral("application/pdf"));
  // Content that cannot be decoded leaves the attachment in the list with empty data.
  EXPECT_TRUE(inv->AdditionalDocuments[1]->Content.isEmpty());
}
