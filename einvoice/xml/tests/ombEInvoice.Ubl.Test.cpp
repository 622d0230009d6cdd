// UBL writer and reader: what each writes and reads in the cases that matter, and a full model
// that survives writing and reading in both forms.
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/tests/ombEInvoice.Ubl.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

// ---------------------------------------------------------------------------------------------
// Helpers

// The node at a path of prefixed names below ANode ("cac:PaymentMeans[2]/cbc:PaymentID",
// indexes from 1), or nullptr.
static const TeiXmlNode* At(const TeiXmlNode* ANode, const QString& APath)
{
  // Group 1 is the prefix, group 2 the local name, group 3 the optional index:
  // "cac:PaymentMeans[2]" gives "cac", "PaymentMeans" and "2". The pattern is static, so it is
  // compiled once for the many path lookups.
  static const QRegularExpression step(QStringLiteral("^(cac|cbc):(\\w+)(?:\\[(\\d+)\\])?$"));
  for (const QString& s : APath.split(QLatin1Char('/'))) {
    const QRegularExpressionMatch m = step.match(s);
    // A mistyped path has to stop the test. If it gave nullptr, TextAt would return "<absent>" and
    // a case that expects a missing element would pass for the wrong reason.
    if (!m.hasMatch()) throw std::invalid_argument("bad path step");
    const auto all = EiXmlFindAll(ANode, m.captured(1) == u"cac" ? EiNsUblCac : EiNsUblCbc, m.captured(2));
    // A step without an index takes the first match, so "cac:TaxTotal/cbc:TaxAmount" looks in the
    // first TaxTotal and a second one has to be asked for as "cac:TaxTotal[2]".
    const qsizetype index = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    if (index > qsizetype(all.size())) return nullptr;
    // The search goes on below this one match and does not come back to its siblings. A child that
    // stands only in the second PaymentMeans is therefore absent for a path that names no index.
    ANode = all[size_t(index - 1)];
  }
  return ANode;
}

// Text of the node at the path, or "<absent>".
static QString TextAt(const TeiXmlDocument& ADoc, const QString& APath)
{
  // An element that exists but has no text gives "", which differs from "<absent>".
  // EmptyPartyHasLegalEntity depends on that difference: its expected "" means that the element
  // must be there.
  const TeiXmlNode* n = At(ADoc.Root(), APath);
  return n ? n->Text() : QStringLiteral("<absent>");
}

// Names come in document order and without prefix, so comparing the list checks both which
// elements were written and their sequence. UBL schemas fix that sequence.
static QStringList ChildNames(const TeiXmlNode* ANode)
{
  QStringList r;
  for (const auto& c : ANode->Children()) r << c->LocalName();
  return r;
}

// Amounts are given as text and not as double literals, so a value such as 4.37 reaches the model
// without binary rounding.
static TeiDecimal Dec(const char* AText) { return TeiDecimal::Parse(QString::fromLatin1(AText)); }

// The parsed document is a temporary that is destroyed when this statement ends, so the returned
// invoice has to stand on its own values.
static std::unique_ptr<TeiInvoice> ReadText(const QString& AXml) { return EiReadUbl(*TeiXmlDocument::ParseString(AXml)); }

// A UBL document around the given root children.
static QString UblXml(const QString& AChildren, bool ACredit = false)
{
  // Root name and default namespace both follow ACredit and have to change together; the
  // EiUblNotUblTest cases show that a mixed pair is refused.
  const QString root = ACredit ? QStringLiteral("CreditNote") : QStringLiteral("Invoice");
  // The five values go in through a single arg call, which replaces the markers in one pass.
  // Chained calls would also replace a "%1" that happened to stand in AChildren or in a namespace.
  return QStringLiteral("<%1 xmlns=\"%2\" xmlns:cac=\"%3\" xmlns:cbc=\"%4\">%5</%1>")
      .arg(root, ACredit ? EiNsUblCreditNote : EiNsUblInvoice, EiNsUblCac, EiNsUblCbc, AChildren);
}

// The prefix goes into name, trading name, identifier and electronic address, so a seller and a
// buyer filled here differ and a mix-up of the two shows in the comparison. The remaining values
// are the same for both.
static void FillParty(TeiParty& P, const QString& APrefix)
{
  P.Name = APrefix + QStringLiteral(" GmbH");
  P.TradingName = APrefix + QStringLiteral(" Handel");
  // The scheme is one other than SEPA. The reader takes a seller identifier with the SEPA scheme
  // as the creditor identifier, so it would not come back in this list.
  P.Identifiers = {TeiId::Create(APrefix + QStringLiteral("-ID"), QStringLiteral("0088"))};
  P.LegalRegistration = TeiId::Create(QStringLiteral("HRB 1234"), QStringLiteral("0204"));
  P.VatId = QStringLiteral("DE123456789");
  // Umlauts here and in other fields make the round trip check the encoding of the saved bytes as
  // well.
  P.LegalInfo = QStringLiteral("Amtsgericht Köln");
  P.ElectronicAddress = TeiId::Create(APrefix.toLower() + QStringLiteral("@example.org"), QStringLiteral("EM"));
  P.Address.Line1 = QStringLiteral("Hauptstraße 1");
  P.Address.Line2 = QStringLiteral("Hinterhaus");
  P.Address.Line3 = QStringLiteral("3. Stock");
  P.Address.City = QStringLiteral("Köln");
  P.Address.PostCode = QStringLiteral("50667");
  P.Address.Subdivision = QStringLiteral("NRW");
  P.Address.CountryCode = QStringLiteral("DE");
  P.Contact.Name = QStringLiteral("Erika Muster");
  P.Contact.Phone = QStringLiteral("+49 221 1");
  P.Contact.Email = QStringLiteral("erika@example.org");
}

// Used for the line and for its sub-line, which then differ in nothing but the Id. The price
// fields agree with each other: gross 11 less discount 0.5 is net 10.5, and the charge of 1.5 is
// 10 percent of 15.
static void FillLine(TeiInvoiceLine& L, const QString& AId)
{
  L.Id = AId;
  // The ampersand and angle brackets are markup characters in XML, so this note survives only if
  // the writer escapes them and the parser restores them.
  L.Note = QStringLiteral("Hinweis & <Zeile>");
  L.ObjectId = TeiId::Create(QStringLiteral("OBJ-1"), QStringLiteral("AAB"));
  L.Quantity = Dec("2.500");
  L.UnitCode = QStringLiteral("KGM");
  L.NetAmount = Dec("25.00");
  L.OrderLineReference = QStringLiteral("7");
  L.AccountingReference = QStringLiteral("4711");
  L.PeriodStart = EiIsoToDate(QStringLiteral("2024-01-01"));
  L.PeriodEnd = EiIsoToDate(QStringLiteral("2024-01-31"));
  auto ac = std::make_unique<TeiAllowanceCharge>();
  // The line carries a charge while FullInvoice adds its document-level entry with false, so the
  // two values of the flag are both exercised.
  ac->IsCharge = true;
  ac->Amount = Dec("1.5");
  ac->BaseAmount = Dec("15");
  ac->Percentage = Dec("10");
  ac->Reason = QStringLiteral("Fracht");
  ac->ReasonCode = QStringLiteral("FC");
  // The list takes over ownership of the entry; ac is empty after the move and must not be used
  // below.
  L.AllowanceCharges.push_back(std::move(ac));
  L.NetPrice = Dec("10.5");
  L.PriceDiscount = Dec("0.5");
  L.GrossPrice = Dec("11");
  L.PriceBaseQuantity = Dec("1");
  L.PriceBaseUnitCode = QStringLiteral("KGM");
  L.VatCategory = QStringLiteral("S");
  L.VatRate = Dec("19");
  L.ItemName = QStringLiteral("Kaffee");
  L.ItemDescription = QStringLiteral("Bohnen, geröstet");
  L.SellerItemId = QStringLiteral("S-1");
  L.BuyerItemId = QStringLiteral("B-1");
  L.StandardItemId = TeiId::Create(QStringLiteral("4000001000005"), QStringLiteral("0160"));
  // The three parts are value, scheme and scheme version, in that order. The version needs its own
  // attribute in the XML, listVersionID, as ClassificationWithoutCodeSkipped shows.
  L.Classifications = {TeiId{QStringLiteral("0901"), QStringLiteral("HS"), QStringLiteral("2022")}};
  L.OriginCountry = QStringLiteral("BR");
  L.Attributes = {TeiItemAttribute{QStringLiteral("Röstung"), QStringLiteral("dunkel")}};
}

// Every field that UBL carries, set.
static std::unique_ptr<TeiInvoice> FullInvoice(bool ACredit)
{
  // The function fills the model through the reference I. Moving the unique_ptr out at the end
  // does not move the invoice itself, so the pointers returned by the Add calls stay valid while
  // it is filled.
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.Id = QStringLiteral("RE-2024-1");
  I.IssueDate = EiIsoToDate(QStringLiteral("2024-02-01"));
  // The type code decides the form: with "381" the writer makes a CreditNote root, with "380" an
  // Invoice root. No other switch is passed to EiWriteUbl.
  I.TypeCode = ACredit ? QStringLiteral("381") : QStringLiteral("380");
  I.CurrencyCode = QStringLiteral("EUR");
  // Needed for TaxTotalInTaxCurrency below: without a tax currency code the writer leaves out the
  // second TaxTotal, and that amount would be lost.
  I.TaxCurrencyCode = QStringLiteral("SEK");
  I.TaxPointDate = EiIsoToDate(QStringLiteral("2024-01-31"));
  I.VatPointDateCode = QStringLiteral("35");
  // In a credit note this date has no element at the top level and is carried in PaymentMeans, so
  // it comes back through the payment data set further down.
  I.DueDate = EiIsoToDate(QStringLiteral("2024-03-01"));
  I.BuyerReference = QStringLiteral("04011000-12345-03");
  // A credit note carries the project as an additional document reference with code 50. That is
  // why the type code of the second document below depends on ACredit.
  I.ProjectReference = QStringLiteral("PRJ-9");
  I.ContractReference = QStringLiteral("V-1");
  I.PurchaseOrderReference = QStringLiteral("PO-1");
  I.SalesOrderReference = QStringLiteral("SO-1");
  I.ReceivingAdviceReference = QStringLiteral("WE-1");
  I.DespatchAdviceReference = QStringLiteral("LS-1");
  I.TenderOrLotReference = QStringLiteral("LOS-1");
  // The reader takes an additional document reference with code 130 as the invoiced object, so
  // this field shares its element with the real attachments and must not be mixed up with them.
  I.InvoicedObject = TeiId::Create(QStringLiteral("Z-1"), QStringLiteral("AZI"));
  I.BuyerAccountingReference = QStringLiteral("KST-1");
  I.PaymentTermsText = QStringLiteral("30 Tage netto");
  // One note has a subject code and the next has none. In the XML the code stands inside the note
  // text, as in "#AAI#Hallo", so the reader has to split the first and leave the second whole.
  I.AddNote(QStringLiteral("Text mit Code"), QStringLiteral("AAI"));
  I.AddNote(QStringLiteral("Text ohne Code"), QString());
  I.BusinessProcess = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");
  I.Specification = QStringLiteral("urn:cen.eu:en16931:2017");
  I.PrecedingInvoices = {TeiPrecedingInvoice{QStringLiteral("RE-2023-9"), EiIsoToDate(QStringLiteral("2023-12-01"))}};
  FillParty(I.Seller, QStringLiteral("Verkauf"));
  I.Seller.TaxRegistrationId = QStringLiteral("201/113/40209");
  FillParty(I.Buyer, QStringLiteral("Einkauf"));
  I.Payee.Name = QStringLiteral("Factoring AG");
  // Exactly one identifier, because a second one does not survive UBL.
  // LossesOfTheFullModelAreOnlyTheKnownOnes adds the second to show that loss.
  I.Payee.Identifiers = {TeiId::Create(QStringLiteral("PAYEE-1"), QStringLiteral("0088"))};
  I.Payee.LegalRegistration = TeiId::Create(QStringLiteral("HRB 99"), QString());
  I.TaxRepresentative.Name = QStringLiteral("Steuer Vertreter");
  I.TaxRepresentative.VatId = QStringLiteral("DE999999999");
  I.TaxRepresentative.Address.City = QStringLiteral("Bonn");
  I.TaxRepresentative.Address.CountryCode = QStringLiteral("DE");
  I.DeliverToName = QStringLiteral("Lager Süd");
  I.DeliverToLocation = TeiId::Create(QStringLiteral("4000001000012"), QStringLiteral("0088"));
  I.ActualDeliveryDate = EiIsoToDate(QStringLiteral("2024-01-20"));
  I.PeriodStart = EiIsoToDate(QStringLiteral("2024-01-01"));
  I.PeriodEnd = EiIsoToDate(QStringLiteral("2024-01-31"));
  I.DeliverToAddress.Line1 = QStringLiteral("Lagerweg 2");
  I.DeliverToAddress.City = QStringLiteral("München");
  I.DeliverToAddress.CountryCode = QStringLiteral("DE");
  // PaymentMeans depends on this code: transfers without it are not written at all, as
  // NoPaymentMeansWithoutCode shows.
  I.Payment.MeansCode = QStringLiteral("58");
  I.Payment.MeansText = QStringLiteral("SEPA-Überweisung");
  I.Payment.RemittanceInfo = QStringLiteral("RE-2024-1");
  // The first transfer has account, name and provider, the second just the account. Two entries
  // make the writer repeat PaymentMeans, and the bare one checks that empty parts stay empty after
  // reading.
  I.Payment.CreditTransfers = {
      TeiCreditTransfer{QStringLiteral("DE02120300000000202051"), QStringLiteral("Verkauf GmbH"), QStringLiteral("BYLADEM1001")},
      TeiCreditTransfer{QStringLiteral("DE02500105170137075030"), QString(), QString()}};
  I.Payment.CardPan = QStringLiteral("1234");
  I.Payment.CardHolder = QStringLiteral("E. Muster");
  I.Payment.MandateId = QStringLiteral("MANDAT-1");
  // Written as a party identification, and at the payee because this model has one. The reader has
  // to pick it out again, or it would turn up as a second payee identifier.
  I.Payment.CreditorId = QStringLiteral("DE98ZZZ09999999999");
  I.Payment.DebitedAccount = QStringLiteral("DE75512108001245126199");
  // Left out for a credit note, since the writer puts no PrepaidPayment there and the entry would
  // be missing after reading.
  if (!ACredit)
    I.ThirdPartyPayments = {TeiThirdPartyPayment{QStringLiteral("Anzahlung"), Dec("5.00"), QStringLiteral("Vorkasse")}};
  // The returned pointer refers to the entry inside the invoice, which keeps ownership. The amount
  // of 2 is 10 percent of 20 and matches AllowanceTotal below.
  TeiAllowanceCharge* ac = I.AddAllowanceCharge(false);
  ac->Amount = Dec("2");
  ac->BaseAmount = Dec("20");
  ac->Percentage = Dec("10");
  ac->VatCategory = QStringLiteral("S");
  ac->VatRate = Dec("19");
  ac->Reason = QStringLiteral("Rabatt");
  ac->ReasonCode = QStringLiteral("95");
  // The totals follow from one another: 25 - 2 + 0 = 23 without tax, 19 percent of 23 is 4.37,
  // together 27.37, and 27.37 - 5 + 0.01 = 22.38 to pay. Change one and the others have to follow
  // to keep the example consistent.
  I.LineTotal = Dec("25");
  I.AllowanceTotal = Dec("2");
  I.ChargeTotal = Dec("0");
  I.TaxExclusiveAmount = Dec("23");
  I.TaxTotal = Dec("4.37");
  I.TaxTotalInTaxCurrency = Dec("48.62");
  I.TaxInclusiveAmount = Dec("27.37");
  I.PrepaidAmount = Dec("5");
  I.RoundingAmount = Dec("0.01");
  I.PayableAmount = Dec("22.38");
  TeiVatBreakdown* v = I.AddVat();
  v->TaxableAmount = Dec("23");
  v->TaxAmount = Dec("4.37");
  v->Category = QStringLiteral("S");
  v->Rate = Dec("19");
  // The second breakdown has a base, tax and rate of zero, and it carries the exemption reason and
  // code that the first lacks. Its zeros are set values and have to be told apart from empty ones.
  TeiVatBreakdown* e = I.AddVat();
  e->TaxableAmount = Dec("0");
  e->TaxAmount = Dec("0");
  e->Category = QStringLiteral("E");
  e->Rate = Dec("0");
  e->ExemptionReason = QStringLiteral("Steuerfrei");
  e->ExemptionCode = QStringLiteral("VATEX-EU-79-C");
  TeiDocumentReference* d = I.AddDocument();
  d->Id = QStringLiteral("Anlage-1");
  d->Description = QStringLiteral("Stundenzettel");
  // The content holds a NUL and the byte 0xFF, so it survives only as Base64 and not as text. The
  // space after \xff matters: a hex digit straight after it, such as the b of "binary", would
  // become part of the escape.
  static const char kContent[] = "%PDF-1.7 \x00\xff binary";
  // The length is passed because the constructor would otherwise stop at the NUL. sizeof counts
  // the closing terminator of the literal too, hence the minus 1.
  d->Content = QByteArray(kContent, sizeof kContent - 1);
  d->MimeCode = QStringLiteral("application/pdf");
  d->FileName = QStringLiteral("stunden.pdf");
  d->ExternalUri = QStringLiteral("https://example.org/stunden.pdf");
  // A reference with nothing but an Id and a type code, next to one with content, file name and
  // address, checks that a document without an attachment is kept as well.
  TeiDocumentReference* d2 = I.AddDocument();
  d2->Id = QStringLiteral("Anlage-2");
  d2->TypeCode = ACredit ? QStringLiteral("751") : QStringLiteral("50");  // 50 is the project in a credit note
  TeiInvoiceLine* l = I.AddLine();
  FillLine(*l, QStringLiteral("1"));
  // A line below a line makes writer and reader go down one level, where the elements have other
  // names (SubInvoiceLine or SubCreditNoteLine).
  l->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  FillLine(*l->SubLines.back(), QStringLiteral("1.1"));
  return inv;
}

// ---------------------------------------------------------------------------------------------
// Round trip of a full model, and the schema

class EiUblFullModelTest : public testing::TestWithParam<bool> {};

// Runs once per form. The model goes through writer, bytes, parser and reader and is compared with
// the original; the same bytes are then checked against the schema, which finds wrong order or
// missing elements that a lenient reader would not notice.
TEST_P(EiUblFullModelTest, SurvivesWritingAndReadingAndValidates)
{
  const bool credit = GetParam();
  const auto inv = FullInvoice(credit);
  const auto doc = EiWriteUbl(*inv);
  EXPECT_EQ(doc->Root()->LocalName(), credit ? u"CreditNote" : u"Invoice");
  // Going through bytes, and not handing the document straight to the reader, brings escaping,
  // encoding and namespace declarations into the test.
  const QByteArray bytes = doc->SaveToBytes(true);
  const auto back = EiReadUbl(*TeiXmlDocument::Parse(bytes));
  // Only the first payee identifier and (in a credit note) no third-party payments are kept.
  EXPECT_TRUE(EiSameInvoice(*inv, *back, EiUblRoundTripLosses(*inv)));

  // The schema check takes file paths, so the bytes are stored first. ASSERT ends the test here if
  // that fails, as a result for a missing file would say nothing about the writer.
  const QString file = FvTestTempDir() + QStringLiteral("/full.xml");
  ASSERT_TRUE(FvTestWriteFile(file, bytes));
  // An empty result means that the file is valid. Otherwise the messages are joined into the
  // failure text, so the log shows what the schema objected to.
  const QHash<QString, QString> errors = EiUblSchemaErrors({file}, credit);
  EXPECT_TRUE(errors.isEmpty()) << errors.values().join(QLatin1Char('\n')).toStdString();
}

// The generator turns the flag into a readable test name, so a failure says which of the two forms
// broke.
INSTANTIATE_TEST_SUITE_P(Ubl, EiUblFullModelTest, testing::Values(false, true),
                         [](const auto& I) { return std::string(I.param ? "CreditNote" : "Invoice"); });

// Takes the full credit note, adds three things the form cannot carry, and pins the exact
// differences. A new loss fails the test, and so does a known loss that no longer occurs.
TEST(EiUblWriter, LossesOfTheFullModelAreOnlyTheKnownOnes)
{
  auto inv = FullInvoice(true);
  inv->Payee.Identifiers.push_back(TeiId::Create(QStringLiteral("PAYEE-2"), QString()));
  inv->ThirdPartyPayments = {TeiThirdPartyPayment{QStringLiteral("X"), Dec("1"), QString()}};
  // Code 50 marks the project in a credit note, so on reading Anlage-2 replaces PRJ-9 as the
  // project reference and disappears from the documents. This one change accounts for two of the
  // four expected differences.
  inv->AdditionalDocuments.back()->TypeCode = QStringLiteral("50");
  const auto back = EiReadUbl(*EiWriteUbl(*inv));
  // The whole text is compared, so the order and wording of the EiCompareInvoices messages count
  // too. Each entry shows the original value on the left and the one read back on the right.
  EXPECT_EQ(EiCompareInvoices(*inv, *back).join(QLatin1Char('\n')).toStdString(),
            "ProjectReference: \"PRJ-9\" | \"Anlage-2\"\n"
            "Payee.Identifiers: 2 entries | 1 entries\n"
            "ThirdPartyPayments: 1 entries | 0 entries\n"
            "AdditionalDocuments: 2 entries | 1 entries");
  // The losses that EiUblRoundTripLosses predicts for this model have to cover the differences
  // listed above, so the prediction and the real behaviour are kept in step.
  EXPECT_TRUE(EiSameInvoice(*inv, *back, EiUblRoundTripLosses(*inv)));
}

// ---------------------------------------------------------------------------------------------
// Writer cases

struct TWriteCase {
  // Becomes part of the test name, so it has to be unique within the table and made of letters,
  // digits and underscores, as GoogleTest requires.
  const char* Name;
  // Receives a fresh default invoice and sets just what the case is about, so the expected text
  // depends on those few fields and the defaults.
  std::function<void(TeiInvoice&)> Fill;
  const char* Path;
  QString Expected;  // text at the path, "<absent>" when there must be no such element
};
// An empty fixture: it exists to tie the parameter type to TEST_P, and each case builds its own
// invoice.
class EiUblWriteTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(EiUblWriteTest, Writes)
{
  // Cases that set no type code rely on the default giving an Invoice root, which is why their
  // paths can name cac:InvoiceLine.
  TeiInvoice inv;
  GetParam().Fill(inv);
  const auto doc = EiWriteUbl(inv);
  EXPECT_EQ(TextAt(*doc, QString::fromLatin1(GetParam().Path)), GetParam().Expected);
}

// Gives a case a line with a net amount and returns it for further changes. The invoice owns the
// line, so the pointer must not outlive it.
static TeiInvoiceLine* OneLine(TeiInvoice& I)
{
  TeiInvoiceLine* l = I.AddLine();
  l->NetAmount = Dec("1");
  return l;
}

// Several cases come in pairs that mark both sides of a rule: code 916 against 130, the creditor
// identifier with and without a payee, the second tax total with and without a currency code. Keep
// the pairs together when a rule changes.
const TWriteCase kWriteCases[] = {
    {"EmptyTaxAmountIsZero", [](TeiInvoice&) {}, "cac:TaxTotal/cbc:TaxAmount", "0.00"},
    {"EmptyPayableIsZero", [](TeiInvoice&) {}, "cac:LegalMonetaryTotal/cbc:PayableAmount", "0.00"},
    {"EmptyAllowanceTotalLeftOut", [](TeiInvoice&) {}, "cac:LegalMonetaryTotal/cbc:AllowanceTotalAmount", "<absent>"},
    {"EmptyPartyHasLegalEntity", [](TeiInvoice&) {}, "cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity", ""},
    {"NoPayeeNoPayeeParty", [](TeiInvoice&) {}, "cac:PayeeParty", "<absent>"},
    {"NoDeliveryWithoutData", [](TeiInvoice&) {}, "cac:Delivery", "<absent>"},
    {"NoPaymentMeansWithoutCode",
     [](TeiInvoice& I) { I.Payment.CreditTransfers = {TeiCreditTransfer{QStringLiteral("DE1"), {}, {}}}; },
     "cac:PaymentMeans", "<absent>"},
    {"SalesOrderOnlyGivesNA", [](TeiInvoice& I) { I.SalesOrderReference = QStringLiteral("SO"); }, "cac:OrderReference/cbc:ID", "NA"},
    {"SalesOrderOnlyKeepsSalesOrder", [](TeiInvoice& I) { I.SalesOrderReference = QStringLiteral("SO"); },
     "cac:OrderReference/cbc:SalesOrderID", "SO"},
    {"Document916WithoutCode",
     [](TeiInvoice& I) {
       I.AddDocument()->Id = QStringLiteral("A");
       // Code 916 is dropped by the writer while the reference itself is still written. The next
       // case uses 130 to show that other codes are not dropped along with it.
       I.AdditionalDocuments.back()->TypeCode = QStringLiteral("916");
     },
     "cac:AdditionalDocumentReference/cbc:DocumentTypeCode", "<absent>"},
    {"Document130KeepsCode",
     [](TeiInvoice& I) {
       I.AddDocument()->Id = QStringLiteral("A");
       I.AdditionalDocuments.back()->TypeCode = QStringLiteral("130");
     },
     "cac:AdditionalDocumentReference/cbc:DocumentTypeCode", "130"},
    {"AttachmentWithoutLineBreaks",
     [](TeiInvoice& I) { I.AddDocument()->Content = QByteArray(300, 'x'); },
     "cac:AdditionalDocumentReference/cac:Attachment/cbc:EmbeddedDocumentBinaryObject", QString::fromLatin1(QByteArray(300, 'x').toBase64())},
    {"SepaToSellerWithoutPayee", [](TeiInvoice& I) { I.Payment.CreditorId = QStringLiteral("CRED"); },
     "cac:AccountingSupplierParty/cac:Party/cac:PartyIdentification/cbc:ID", "CRED"},
    {"SepaToPayeeWithPayee",
     [](TeiInvoice& I) {
       I.Payment.CreditorId = QStringLiteral("CRED");
       // A name is enough to make the payee count as present, and the creditor identifier then
       // moves from the seller to the payee party.
       I.Payee.Name = QStringLiteral("P");
     },
     "cac:PayeeParty/cac:PartyIdentification/cbc:ID", "CRED"},
    {"SepaNotAtSellerWithPayee",
     [](TeiInvoice& I) {
       // Same input as the case before, but looking at the seller. Together they show that the
       // identifier is moved and not written at both parties.
       I.Payment.CreditorId = QStringLiteral("CRED");
       I.Payee.Name = QStringLiteral("P");
     },
     "cac:AccountingSupplierParty/cac:Party/cac:PartyIdentification", "<absent>"},
    {"TwoTransfersTwoMeans",
     [](TeiInvoice& I) {
       I.Payment.MeansCode = QStringLiteral("58");
       // Each transfer gets its own PaymentMeans, so the second account is looked up below index
       // 2.
       I.Payment.CreditTransfers = {TeiCreditTransfer{QStringLiteral("A"), {}, {}}, TeiCreditTransfer{QStringLiteral("B"), {}, {}}};
     },
     "cac:PaymentMeans[2]/cac:PayeeFinancialAccount/cbc:ID", "B"},
    {"AmountPadded", [](TeiInvoice& I) { I.PayableAmount = Dec("100"); }, "cac:LegalMonetaryTotal/cbc:PayableAmount", "100.00"},
    {"AmountKeepsThreeDecimals", [](TeiInvoice& I) { I.PayableAmount = Dec("100.125"); },
     "cac:LegalMonetaryTotal/cbc:PayableAmount", "100.125"},
    {"QuantityShortest", [](TeiInvoice& I) { OneLine(I)->Quantity = Dec("1.000"); }, "cac:InvoiceLine/cbc:InvoicedQuantity", "1"},
    {"PriceOwnDecimals", [](TeiInvoice& I) { OneLine(I)->NetPrice = Dec("12.50"); }, "cac:InvoiceLine/cac:Price/cbc:PriceAmount", "12.5"},
    {"PriceDiscountZeroWithGross", [](TeiInvoice& I) {
       // A gross price without a discount still gets an AllowanceCharge. Its amount is 0 because
       // PriceDiscount is not set; the writer does not work out 12 - 10 = 2.
       TeiInvoiceLine* l = OneLine(I);
       l->NetPrice = Dec("10");
       l->GrossPrice = Dec("12");
     },
     "cac:InvoiceLine/cac:Price/cac:AllowanceCharge/cbc:Amount", "0"},
    {"SubLineNested",
     [](TeiInvoice& I) {
       OneLine(I)->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
       // The sub-line has no Id, quantity or amount, just a name, so the case also shows that a
       // nearly empty sub-line is not skipped.
       I.Lines()[0]->SubLines[0]->ItemName = QStringLiteral("Teil");
     },
     "cac:InvoiceLine/cac:SubInvoiceLine/cac:Item/cbc:Name", "Teil"},
    {"CreditSubLineNested",
     [](TeiInvoice& I) {
       // The type code has to change the element names on both levels: CreditNoteLine outside and
       // SubCreditNoteLine inside.
       I.TypeCode = QStringLiteral("381");
       OneLine(I)->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
       I.Lines()[0]->SubLines[0]->Id = QStringLiteral("1.1");
     },
     "cac:CreditNoteLine/cac:SubCreditNoteLine/cbc:ID", "1.1"},
    {"EmptyClassificationHasNoCode", [](TeiInvoice& I) { OneLine(I)->Classifications = {TeiId{{}, QStringLiteral("STI"), {}}}; },
     "cac:InvoiceLine/cac:Item/cac:CommodityClassification", ""},
    {"CreditNoteProjectAsCode50",
     [](TeiInvoice& I) {
       I.TypeCode = QStringLiteral("381");
       I.ProjectReference = QStringLiteral("PRJ");
     },
     "cac:AdditionalDocumentReference/cbc:DocumentTypeCode", "50"},
    {"CreditNoteDueDateInPaymentMeans",
     [](TeiInvoice& I) {
       // The three settings belong together: the type code takes the due date away from the root,
       // and the means code provides the PaymentMeans that carries it instead.
       I.TypeCode = QStringLiteral("381");
       I.DueDate = EiIsoToDate(QStringLiteral("2024-05-01"));
       I.Payment.MeansCode = QStringLiteral("30");
     },
     "cac:PaymentMeans/cbc:PaymentDueDate", "2024-05-01"},
    {"CreditNoteNoTopLevelDueDate",
     [](TeiInvoice& I) {
       I.TypeCode = QStringLiteral("381");
       I.DueDate = EiIsoToDate(QStringLiteral("2024-05-01"));
     },
     "cbc:DueDate", "<absent>"},
    {"CreditNoteNoPrepaidPayment",
     [](TeiInvoice& I) {
       I.TypeCode = QStringLiteral("381");
       I.ThirdPartyPayments = {TeiThirdPartyPayment{QStringLiteral("X"), Dec("1"), {}}};
     },
     "cac:PrepaidPayment", "<absent>"},
    {"TaxCurrencyTotal",
     [](TeiInvoice& I) {
       // The second TaxTotal needs the currency code as well as the amount; the next case sets the
       // amount alone and expects no element. The value 10 is padded to "10.00" like other
       // amounts.
       I.TaxCurrencyCode = QStringLiteral("SEK");
       I.TaxTotalInTaxCurrency = Dec("10");
     },
     "cac:TaxTotal[2]/cbc:TaxAmount", "10.00"},
    {"NoTaxCurrencyTotalWithoutCode", [](TeiInvoice& I) { I.TaxTotalInTaxCurrency = Dec("10"); }, "cac:TaxTotal[2]", "<absent>"},
};
// The case name is used as the test name, so a single row can be run or found through a filter.
INSTANTIATE_TEST_SUITE_P(Ubl, EiUblWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiUblWriter, EmptyInvoiceIsWellFormedWithTheMandatoryAggregates)
{
  TeiInvoice inv;
  // A default invoice has a currency and a type code: the order test below sees both elements
  // without setting them. Clearing them here leaves nothing optional to write.
  inv.CurrencyCode.clear();
  inv.TypeCode.clear();
  const auto doc = EiWriteUbl(inv);
  // With no data at all the writer still emits both parties, the tax total and the monetary total.
  // The exact list also fails if an empty optional element creeps in.
  EXPECT_EQ(ChildNames(doc->Root()), QStringList({"AccountingSupplierParty", "AccountingCustomerParty", "TaxTotal", "LegalMonetaryTotal"}));
  EXPECT_EQ(ChildNames(At(doc->Root(), QStringLiteral("cac:LegalMonetaryTotal"))),
            QStringList({"LineExtensionAmount", "TaxExclusiveAmount", "TaxInclusiveAmount", "PayableAmount"}));
  // The attribute has to be present even when the currency is empty, so its presence and its empty
  // value are checked separately.
  EXPECT_TRUE(At(doc->Root(), QStringLiteral("cac:TaxTotal/cbc:TaxAmount"))->HasAttr(QStringLiteral("currencyID")));
  EXPECT_EQ(At(doc->Root(), QStringLiteral("cac:TaxTotal/cbc:TaxAmount"))->Attr(QStringLiteral("currencyID")), QString());
  const QString text = doc->SaveToString(false);
  // Both a text with an XML declaration and one that begins at the root element are accepted, as
  // the test does not depend on which SaveToString(false) gives.
  EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml")) || text.startsWith(u"<Invoice")) << text.left(80).toStdString();
  // The three declarations stand on the root in a fixed order: default namespace, then cac, then
  // cbc. An Invoice root also shows that an empty type code falls back to the invoice form.
  EXPECT_TRUE(text.contains(QStringLiteral("<Invoice xmlns=\"") + EiNsUblInvoice + QStringLiteral("\" xmlns:cac=\"") + EiNsUblCac +
                            QStringLiteral("\" xmlns:cbc=\"") + EiNsUblCbc + QStringLiteral("\"")))
      << text.left(300).toStdString();
}

// Writes the same model in both forms and compares the first children of the root. Writing the
// credit note in invoice order would break the sequence of its schema.
TEST(EiUblWriter, CreditNoteOrderDiffersFromInvoiceOrder)
{
  TeiInvoice inv;
  inv.Id = QStringLiteral("1");
  inv.IssueDate = EiIsoToDate(QStringLiteral("2024-01-01"));
  inv.TaxPointDate = inv.IssueDate;
  inv.DueDate = inv.IssueDate;
  inv.AddNote(QStringLiteral("N"), QString());
  inv.TenderOrLotReference = QStringLiteral("LOT");
  inv.AddDocument()->Id = QStringLiteral("D");
  const QStringList invoiceHead = ChildNames(EiWriteUbl(inv)->Root()).mid(0, 9);
  EXPECT_EQ(invoiceHead, QStringList({"ID", "IssueDate", "DueDate", "InvoiceTypeCode", "Note", "TaxPointDate", "DocumentCurrencyCode",
                                      "OriginatorDocumentReference", "AdditionalDocumentReference"}));
  // Nothing but the type code changes. TaxPointDate moves ahead of the type code,
  // AdditionalDocumentReference ahead of OriginatorDocumentReference, and DueDate leaves the root,
  // so eight names are compared where the invoice had nine.
  inv.TypeCode = QStringLiteral("381");
  const QStringList creditHead = ChildNames(EiWriteUbl(inv)->Root()).mid(0, 8);
  EXPECT_EQ(creditHead, QStringList({"ID", "IssueDate", "TaxPointDate", "CreditNoteTypeCode", "Note", "DocumentCurrencyCode",
                                     "AdditionalDocumentReference", "OriginatorDocumentReference"}));
}

// Every account its payment means, each with the code; the text at most once (UBL-SR-46), and
// it still reads back.
TEST(EiUblWriter, PaymentMeansTextStandsOnce)
{
  TeiInvoice inv;
  inv.Payment.MeansCode = QStringLiteral("58");
  inv.Payment.MeansText = QStringLiteral("SEPA");
  // Two accounts are the smallest case in which the text could be repeated, since each account
  // gets its own PaymentMeans.
  inv.Payment.CreditTransfers = {TeiCreditTransfer{QStringLiteral("A"), {}, {}}, TeiCreditTransfer{QStringLiteral("B"), {}, {}}};
  const auto doc = EiWriteUbl(inv);
  const TeiXmlNode* first = At(doc->Root(), QStringLiteral("cac:PaymentMeans[1]/cbc:PaymentMeansCode"));
  const TeiXmlNode* second = At(doc->Root(), QStringLiteral("cac:PaymentMeans[2]/cbc:PaymentMeansCode"));
  EXPECT_EQ(first->Attr(QStringLiteral("name")), u"SEPA");
  EXPECT_EQ(second->Text(), u"58");
  // The attribute has to be missing, not just empty, on the second code.
  EXPECT_FALSE(second->HasAttr(QStringLiteral("name")));
  // The code is taken from the last PaymentMeans, but its lack of a name must not wipe out the
  // text found at the first one. LastMeansCodeSetsCodeTextFromWhereItStands checks the same with
  // two different codes.
  EXPECT_EQ(EiReadUbl(*doc)->Payment.MeansText, u"SEPA");
}

// ---------------------------------------------------------------------------------------------
// Reader cases

struct TReadCase {
  const char* Name;
  // Usually a fragment with just the elements of the case. It need not satisfy the schema, because
  // the reader is expected to cope with incomplete documents.
  QString Xml;
  // Reduces the result to one string, often several fields joined by "|", so a single comparison
  // also shows that a value did not land in the neighbouring field.
  std::function<QString(const TeiInvoice&)> Get;
  QString Expected;
};
class EiUblReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(EiUblReadTest, Reads)
{
  // Parsing and reading happen anew for each case, so no state passes from one row to the next.
  const auto inv = ReadText(GetParam().Xml);
  EXPECT_EQ(GetParam().Get(*inv), GetParam().Expected);
}

// Dates are held as double in the model; the text form makes a failed comparison readable.
static QString Dates(double A) { return EiDateToIso(A); }

// Many rows decide between competing sources: the first PaymentDueDate wins among several, a
// top-level DueDate wins over those, and the last PaymentMeansCode wins over earlier ones.
// Reordering loops in the reader can turn these results around.
const TReadCase kReadCases[] = {
    {"NoCurrencyGivesEmpty", UblXml({}), [](const TeiInvoice& I) { return I.CurrencyCode; }, ""},
    {"NoTypeCodeGivesEmpty", UblXml({}), [](const TeiInvoice& I) { return I.TypeCode; }, ""},
    {"CreditNoteTypeFromItsElement",
     UblXml("<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>", true),
     [](const TeiInvoice& I) { return I.TypeCode; }, "381"},
    {"InvoiceIgnoresCreditNoteType",
     UblXml("<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"),
     [](const TeiInvoice& I) { return I.TypeCode; }, "380"},
    {"NoteSubjectCode", UblXml("<cbc:Note>#AAI#Hallo</cbc:Note>"),
     [](const TeiInvoice& I) { return I.Notes.at(0).SubjectCode + "|" + I.Notes.at(0).Text; }, "AAI|Hallo"},
    {"OrderNADropped", UblXml("<cac:OrderReference><cbc:ID>NA</cbc:ID><cbc:SalesOrderID>SO</cbc:SalesOrderID></cac:OrderReference>"),
     [](const TeiInvoice& I) { return I.PurchaseOrderReference + "|" + I.SalesOrderReference; }, "|SO"},
    {"CreditNoteDueDateFromPaymentMeans",
     UblXml("<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode></cac:PaymentMeans>"
            "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentDueDate>2024-04-01</cbc:PaymentDueDate></cac:PaymentMeans>"
            "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentDueDate>2024-05-01</cbc:PaymentDueDate></cac:PaymentMeans>",
            true),
     [](const TeiInvoice& I) { return Dates(I.DueDate); }, "2024-04-01"},
    {"TopLevelDueDateWins",
     UblXml("<cbc:DueDate>2024-03-01</cbc:DueDate><cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode>"
            "<cbc:PaymentDueDate>2024-04-01</cbc:PaymentDueDate></cac:PaymentMeans>"),
     [](const TeiInvoice& I) { return Dates(I.DueDate); }, "2024-03-01"},
    {"LastMeansCodeSetsCodeTextFromWhereItStands",
     UblXml("<cac:PaymentMeans><cbc:PaymentMeansCode name=\"Ueberweisung\">30</cbc:PaymentMeansCode></cac:PaymentMeans>"
            "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode></cac:PaymentMeans>"),
     [](const TeiInvoice& I) { return I.Payment.MeansCode + "|" + I.Payment.MeansText; }, "58|Ueberweisung"},
    {"EveryAccountATransfer",
     UblXml("<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>A</cbc:ID>"
            "<cac:FinancialInstitutionBranch><cbc:ID>BIC</cbc:ID></cac:FinancialInstitutionBranch></cac:PayeeFinancialAccount></cac:PaymentMeans>"
            "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>B</cbc:ID>"
            "</cac:PayeeFinancialAccount></cac:PaymentMeans>"),
     [](const TeiInvoice& I) {
       // Each transfer ends with ";" and keeps its "/" even without a provider. An account without
       // a BIC thus gives "B/;", and the number of transfers can be seen from the text.
       QString r;
       for (const auto& t : I.Payment.CreditTransfers) r += t.AccountId + "/" + t.ServiceProviderId + ";";
       return r;
     },
     "A/BIC;B/;"},
    {"Code50InCreditNoteIsProject",
     UblXml("<cac:AdditionalDocumentReference><cbc:ID>PRJ</cbc:ID><cbc:DocumentTypeCode>50</cbc:DocumentTypeCode></cac:AdditionalDocumentReference>", true),
     [](const TeiInvoice& I) { return I.ProjectReference + "|" + QString::number(I.AdditionalDocuments.size()); }, "PRJ|0"},
    {"Code50InInvoiceIsDocument",
     UblXml("<cac:AdditionalDocumentReference><cbc:ID>PRJ</cbc:ID><cbc:DocumentTypeCode>50</cbc:DocumentTypeCode></cac:AdditionalDocumentReference>"),
     [](const TeiInvoice& I) { return I.ProjectReference + "|" + I.AdditionalDocuments.at(0)->TypeCode; }, "|50"},
    {"Code130IsInvoicedObject",
     UblXml("<cac:AdditionalDocumentReference><cbc:ID schemeID=\"AZI\">OBJ</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode>"
            "</cac:AdditionalDocumentReference>"),
     [](const TeiInvoice& I) { return I.InvoicedObject.Value + "|" + I.InvoicedObject.Scheme; }, "OBJ|AZI"},
    {"SellerSepaLowerCaseIsCreditor",
     UblXml("<cac:AccountingSupplierParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"sepa\">CRED</cbc:ID>"
            "</cac:PartyIdentification></cac:Party></cac:AccountingSupplierParty>"),
     [](const TeiInvoice& I) { return I.Payment.CreditorId + "|" + QString::number(I.Seller.Identifiers.size()); }, "CRED|0"},
    {"BuyerSepaStaysWithBuyer",
     UblXml("<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"SEPA\">CRED</cbc:ID>"
            "</cac:PartyIdentification></cac:Party></cac:AccountingCustomerParty>"),
     [](const TeiInvoice& I) { return I.Payment.CreditorId + "|" + I.Buyer.Identifiers.at(0).Value; }, "|CRED"},
    {"PartyWithoutLegalEntityHasNoName",
     UblXml("<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Handel</cbc:Name></cac:PartyName></cac:Party>"
            "</cac:AccountingSupplierParty>"),
     [](const TeiInvoice& I) { return I.Seller.Name + "|" + I.Seller.TradingName; }, "|Handel"},
    {"PayeeKeepsEmptyIdentifiers",
     UblXml("<cac:PayeeParty><cac:PartyIdentification><cbc:ID/></cac:PartyIdentification><cac:PartyIdentification><cbc:ID>X</cbc:ID>"
            "</cac:PartyIdentification><cac:PartyName><cbc:Name>P</cbc:Name></cac:PartyName></cac:PayeeParty>"),
     [](const TeiInvoice& I) { return QString::number(I.Payee.Identifiers.size()) + "|" + I.Payee.Name; }, "2|P"},
    {"TaxTotalInTaxCurrency",
     UblXml("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cbc:TaxCurrencyCode>SEK</cbc:TaxCurrencyCode>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">19.00</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxAmount currencyID=\"EUR\">19"
            "</cbc:TaxAmount></cac:TaxSubtotal></cac:TaxTotal><cac:TaxTotal><cbc:TaxAmount currencyID=\"SEK\">210.00</cbc:TaxAmount></cac:TaxTotal>"),
     [](const TeiInvoice& I) {
       // The amount in SEK goes to the tax currency total because TaxCurrencyCode names SEK. The
       // next row leaves that code out, and there the second TaxTotal replaces the first: 210
       // instead of 19, with the other field empty.
       return I.TaxTotal.ToString() + "|" + I.TaxTotalInTaxCurrency.ToString() + "|" + QString::number(I.VatBreakdown.size());
     },
     "19|210|1"},
    {"WithoutTaxCurrencyBothAreMain",
     UblXml("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">19.00</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxAmount currencyID=\"EUR\">19"
            "</cbc:TaxAmount></cac:TaxSubtotal></cac:TaxTotal><cac:TaxTotal><cbc:TaxAmount currencyID=\"SEK\">210.00</cbc:TaxAmount></cac:TaxTotal>"),
     [](const TeiInvoice& I) { return I.TaxTotal.ToString() + "|" + I.TaxTotalInTaxCurrency.ToString(); }, "210|"},
    {"AttachmentWithBreaksAndSpaces",
     UblXml("<cac:AdditionalDocumentReference><cbc:ID>A</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\" "
            "filename=\"a.txt\">SGVs\r\n bG8g\n\tV2Vs dA==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"),
     [](const TeiInvoice& I) {
       // Line breaks, blanks and tabs inside the Base64 text are skipped, as other programs may
       // wrap it. The row after this one has a "*" in the text: that gives no content at all, not
       // a partial one, while the MIME code is still read.
       const auto& d = *I.AdditionalDocuments.at(0);
       return QString::fromLatin1(d.Content) + "|" + d.MimeCode + "|" + d.FileName;
     },
     "Hello Welt|text/plain|a.txt"},
    {"MalformedBase64GivesNoContent",
     UblXml("<cac:AdditionalDocumentReference><cbc:ID>A</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\">"
            "SGVs*bG8=</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"),
     [](const TeiInvoice& I) { return QString::number(I.AdditionalDocuments.at(0)->Content.size()) + "|" + I.AdditionalDocuments.at(0)->MimeCode; },
     "0|text/plain"},
    {"UnparsableValuesGiveEmpty",
     UblXml("<cbc:IssueDate>morgen</cbc:IssueDate><cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">1,5</cbc:PayableAmount>"
            "</cac:LegalMonetaryTotal>"),
     [](const TeiInvoice& I) { return QString::number(I.IssueDate) + "|" + (I.PayableAmount.HasValue() ? "value" : "empty"); }, "0|empty"},
    {"LineDocumentReference130Replaces",
     UblXml("<cac:InvoiceLine><cac:DocumentReference><cbc:ID>FIRST</cbc:ID></cac:DocumentReference><cac:DocumentReference><cbc:ID>SECOND"
            "</cbc:ID></cac:DocumentReference><cac:DocumentReference><cbc:ID schemeID=\"X\">OBJ</cbc:ID><cbc:DocumentTypeCode>130"
            "</cbc:DocumentTypeCode></cac:DocumentReference></cac:InvoiceLine>"),
     [](const TeiInvoice& I) { return I.Lines().at(0)->ObjectId.Value + "|" + I.Lines().at(0)->ObjectId.Scheme; }, "OBJ|X"},
    {"LineDocumentReferenceFirstFills",
     UblXml("<cac:InvoiceLine><cac:DocumentReference><cbc:ID>FIRST</cbc:ID></cac:DocumentReference><cac:DocumentReference><cbc:ID>SECOND"
            "</cbc:ID></cac:DocumentReference></cac:InvoiceLine>"),
     [](const TeiInvoice& I) { return I.Lines().at(0)->ObjectId.Value; }, "FIRST"},
    {"CreditedQuantity",
     UblXml("<cac:CreditNoteLine><cbc:CreditedQuantity unitCode=\"H87\">3</cbc:CreditedQuantity></cac:CreditNoteLine>", true),
     [](const TeiInvoice& I) { return I.Lines().at(0)->Quantity.ToString() + " " + I.Lines().at(0)->UnitCode; }, "3 H87"},
    {"ClassificationWithoutCodeSkipped",
     UblXml("<cac:InvoiceLine><cac:Item><cac:CommodityClassification/><cac:CommodityClassification><cbc:ItemClassificationCode "
            "listID=\"STI\" listVersionID=\"1\">12</cbc:ItemClassificationCode></cac:CommodityClassification></cac:Item></cac:InvoiceLine>"),
     [](const TeiInvoice& I) {
       // The empty CommodityClassification is skipped, so the size is 1 and entry 0 is the second
       // element. Payee identifiers behave differently: PayeeKeepsEmptyIdentifiers counts an empty
       // one too.
       const auto& c = I.Lines().at(0)->Classifications;
       return QString::number(c.size()) + "|" + c.at(0).Value + "|" + c.at(0).Scheme + "|" + c.at(0).SchemeVersion;
     },
     "1|12|STI|1"},
    {"SubLinesOfBothKinds",
     UblXml("<cac:InvoiceLine><cac:SubCreditNoteLine><cbc:ID>b</cbc:ID></cac:SubCreditNoteLine><cac:SubInvoiceLine><cbc:ID>a</cbc:ID>"
            "</cac:SubInvoiceLine></cac:InvoiceLine>"),
     [](const TeiInvoice& I) { return I.Lines().at(0)->SubLines.at(0)->Id + I.Lines().at(0)->SubLines.at(1)->Id; }, "ab"},
};
// The rows are copied into the generator, and each becomes a test of its own, so one wrong value
// does not hide the results of the others.
INSTANTIATE_TEST_SUITE_P(Ubl, EiUblReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Each Xml is well formed, so parsing succeeds and the refusal comes from the check of the root
// element.
struct TNotUblCase { const char* Name; QString Xml; };
class EiUblNotUblTest : public testing::TestWithParam<TNotUblCase> {};

TEST_P(EiUblNotUblTest, Refuses)
{
  const auto doc = TeiXmlDocument::ParseString(GetParam().Xml);
  // EiIsUbl and EiReadUbl have to agree: what the first rejects, the second must refuse with an
  // error and not return an empty invoice.
  EXPECT_FALSE(EiIsUbl(doc.get()));
  // The exception is caught by hand because its message is checked as well as its type. An
  // exception of another type is not caught here and makes GoogleTest report a failure.
  try {
    EiReadUbl(*doc);
    // Reached only if the reader returned normally; FAIL then marks the test as failed and leaves
    // the function.
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    // The exact wording is pinned, so a change to the message in the reader needs the same change
    // here.
    EXPECT_EQ(e.Message(), QStringLiteral("Kein UBL-Rechnungsdokument (Invoice/CreditNote)"));
  }
}

// Namespace and local name have to match as a pair, with exact case. The first two rows use a
// valid name with the namespace of the other form, the third has no namespace, and the last has a
// lower-case name.
const TNotUblCase kNotUblCases[] = {
    {"InvoiceInCreditNoteNamespace", QStringLiteral("<Invoice xmlns=\"%1\"/>").arg(EiNsUblCreditNote)},
    {"CreditNoteInInvoiceNamespace", QStringLiteral("<CreditNote xmlns=\"%1\"/>").arg(EiNsUblInvoice)},
    {"NoNamespace", QStringLiteral("<Invoice/>")},
    {"LowerCase", QStringLiteral("<invoice xmlns=\"%1\"/>").arg(EiNsUblInvoice)},
};
INSTANTIATE_TEST_SUITE_P(Ubl, EiUblNotUblTest, testing::ValuesIn(kNotUblCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A null document gives the plain answer false, so a caller can ask before it knows whether a
// document was loaded.
TEST(EiUblReader, NoDocumentIsNotUbl) { EXPECT_FALSE(EiIsUbl(nullptr)); }

// ---------------------------------------------------------------------------------------------
// Through the registry

TEST(EiUblFormats, RegistryReadsAndWritesUbl)
{
  // Registration comes first, as the two calls below go through the registry by profile and by
  // content and do not name the UBL functions.
  EiRegisterUblFormat();
  const auto inv = FullInvoice(false);
  const QByteArray bytes = EiWriteInvoiceBytes(*inv, epXRechnungUbl, nullptr);
  // No format is passed here: it has to be recognised from the bytes alone.
  const auto back = EiReadInvoiceBytes(bytes);
  // The written file carries the specification of the requested profile and not the one in the
  // model.
  EXPECT_EQ(back->Specification, EiProfileInfo(epXRechnungUbl).Specification);
  // The model must keep its own value, so the profile's specification may go into the output but
  // not into the invoice that was passed in.
  EXPECT_EQ(inv->Specification, u"urn:cen.eu:en16931:2017");
  // Specification is the single field left out of the comparison. The full model in invoice form
  // therefore has to come through the registry with no other difference.
  EXPECT_TRUE(EiSameInvoice(*inv, *back, {QStringLiteral("Specification")}));
}
