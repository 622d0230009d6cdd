// CII writer and reader on small, targeted invoices and documents.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/tests/ombEInvoice.CiiTestSupport.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Pads the parts with zeros to ISO form before converting, so Day(2024, 2, 1) goes through
// "2024-02-01". The tests treat the value 0 as "no date".
double Day(int AYear, int AMonth, int ADay)
{
  return EiIsoToDate(QStringLiteral("%1-%2-%3").arg(AYear, 4, 10, QLatin1Char('0')).arg(AMonth, 2, 10, QLatin1Char('0')).arg(ADay, 2, 10, QLatin1Char('0')));
}

// Literals use a point as decimal separator. An empty TeiDecimal() is something else than
// Dec("0"), and the tests rely on that difference.
TeiDecimal Dec(const char* AText) { return TeiDecimal::Parse(QString::fromLatin1(AText)); }

// AExtra adds the trading name, legal text, electronic address and contact. Seller and buyer get
// them; ship-from, invoicer and invoicee do not, because the writer carries no description,
// contact or electronic address for those, and setting them would break the round-trip comparison.
void FillParty(TeiParty& AParty, const QString& AName, bool AExtra)
{
  AParty.Name = AName;
  // One identifier without a scheme and one with: both forms have to survive writing and reading,
  // in this order.
  AParty.Identifiers.push_back(TeiId::Create(AName + QStringLiteral("-1"), QString()));
  AParty.Identifiers.push_back(TeiId::Create(QStringLiteral("4000001000005"), QStringLiteral("0088")));
  AParty.LegalRegistration = TeiId::Create(QStringLiteral("HRB 1234"), QStringLiteral("0002"));
  AParty.VatId = QStringLiteral("DE123456789");
  AParty.Address.Line1 = QStringLiteral("Hauptstraße 1");
  AParty.Address.Line2 = QStringLiteral("Hinterhaus");
  AParty.Address.Line3 = QStringLiteral("3. Stock");
  AParty.Address.City = QStringLiteral("Berlin");
  AParty.Address.PostCode = QStringLiteral("10115");
  AParty.Address.Subdivision = QStringLiteral("BE");
  AParty.Address.CountryCode = QStringLiteral("DE");
  if (!AExtra) return;
  AParty.TradingName = AName + QStringLiteral(" Handel");
  AParty.LegalInfo = QStringLiteral("Sitz Berlin");
  AParty.ElectronicAddress = TeiId::Create(QStringLiteral("rechnung@example.de"), QStringLiteral("EM"));
  AParty.Contact.Name = QStringLiteral("Erika Muster");
  AParty.Contact.Phone = QStringLiteral("+49 30 1234");
  AParty.Contact.Email = QStringLiteral("erika@example.de");
}

// ANumber changes only the note and the object identifier; amounts and item data are the same on
// each line, which the totals in FillRich count on. The line Id is not touched, so tests that
// build sub-lines set it themselves.
void FillLine(TeiInvoiceLine& ALine, int ANumber)
{
  ALine.Note = QStringLiteral("Zeile %1").arg(ANumber);
  ALine.ObjectId = TeiId::Create(QStringLiteral("OBJ-%1").arg(ANumber), QStringLiteral("AAB"));
  // The figures agree with each other: 2.5 pieces at the net price 10.4 are 26, less the allowance
  // of 1.25 gives the net amount 24.75. Keep them in step when changing one.
  ALine.Quantity = Dec("2.5");
  ALine.UnitCode = QStringLiteral("H87");
  ALine.NetAmount = Dec("24.75");
  ALine.OrderLineReference = QStringLiteral("7");
  ALine.AccountingReference = QStringLiteral("4711");
  ALine.PeriodStart = Day(2024, 1, 1);
  ALine.PeriodEnd = Day(2024, 1, 31);
  // 5 percent of the base 25 is the amount 1.25. The line takes ownership by the move below, so ac
  // must not be used after it.
  auto ac = std::make_unique<TeiAllowanceCharge>();
  ac->Amount = Dec("1.25");
  ac->BaseAmount = Dec("25");
  ac->Percentage = Dec("5");
  ac->Reason = QStringLiteral("Rabatt");
  ac->ReasonCode = QStringLiteral("95");
  ALine.AllowanceCharges.push_back(std::move(ac));
  // Gross price 11.4 less the discount 1 is the net price 10.4.
  ALine.NetPrice = Dec("10.4");
  ALine.GrossPrice = Dec("11.4");
  ALine.PriceDiscount = Dec("1");
  ALine.PriceBaseQuantity = Dec("1");
  ALine.PriceBaseUnitCode = QStringLiteral("H87");
  ALine.VatCategory = QStringLiteral("S");
  ALine.VatRate = Dec("19");
  ALine.ItemName = QStringLiteral("Schraube");
  // The ampersand and angle brackets have to be escaped on writing and restored on parsing,
  // otherwise the round trip fails here.
  ALine.ItemDescription = QStringLiteral("verzinkt & <rund>");
  ALine.SellerItemId = QStringLiteral("S-1");
  ALine.BuyerItemId = QStringLiteral("B-1");
  ALine.StandardItemId = TeiId::Create(QStringLiteral("4012345000009"), QStringLiteral("0160"));
  TeiId cls = TeiId::Create(QStringLiteral("31161500"), QStringLiteral("IB"));
  // TeiId::Create takes only value and scheme, so the version is set separately; the push below
  // then stores a copy.
  cls.SchemeVersion = QStringLiteral("19");
  ALine.Classifications.push_back(cls);
  ALine.OriginCountry = QStringLiteral("DE");
  ALine.Attributes.push_back({QStringLiteral("Farbe"), QStringLiteral("blau")});
}

// An invoice with every field the CII writer carries set.
void FillRich(TeiInvoice& AInv)
{
  AInv.Id = QStringLiteral("RE-2024-1");
  AInv.IssueDate = Day(2024, 2, 1);
  AInv.TypeCode = QStringLiteral("380");
  AInv.CurrencyCode = QStringLiteral("EUR");
  // Must differ from the invoice currency: the second tax total further down is told apart from
  // the first by its currency. With equal codes the reader leaves TaxTotalInTaxCurrency empty, as
  // the test TaxTotalsByCurrency shows.
  AInv.TaxCurrencyCode = QStringLiteral("USD");
  AInv.TaxPointDate = Day(2024, 1, 31);
  AInv.DueDate = Day(2024, 3, 1);
  AInv.BuyerReference = QStringLiteral("04011000-12345-34");
  AInv.ProjectReference = QStringLiteral("PRJ-1");
  AInv.ProjectName = QStringLiteral("Neubau");
  AInv.ContractReference = QStringLiteral("V-9");
  AInv.PurchaseOrderReference = QStringLiteral("PO-7");
  AInv.SalesOrderReference = QStringLiteral("SO-3");
  AInv.ReceivingAdviceReference = QStringLiteral("WE-2");
  AInv.DespatchAdviceReference = QStringLiteral("LS-5");
  AInv.TenderOrLotReference = QStringLiteral("LOS-1");
  AInv.InvoicedObject = TeiId::Create(QStringLiteral("ZAEHLER-8"), QStringLiteral("AAB"));
  AInv.BuyerAccountingReference = QStringLiteral("KST-100");
  AInv.PaymentTermsText = QStringLiteral("30 Tage netto");
  // One note with a subject code and one without, so that both shapes take part in the comparison.
  AInv.AddNote(QStringLiteral("Danke für den Auftrag"), QStringLiteral("AAI"));
  AInv.AddNote(QStringLiteral("Zweiter Hinweis"), QString());
  AInv.BusinessProcess = EiProcessPeppolBilling;
  AInv.Specification = EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30;
  // Exactly one entry, since CII takes only one preceding invoice. A second would be dropped with
  // a note and RichInvoiceComesBackFromFullScope would fail; NotesOnceEachAcrossWrites adds one on
  // purpose.
  AInv.PrecedingInvoices.push_back({QStringLiteral("RE-2023-9"), Day(2023, 12, 1)});
  FillParty(AInv.Seller, QStringLiteral("Verkäufer GmbH"), true);
  // Set for the seller alone, because the writer does not carry the buyer's tax number.
  AInv.Seller.TaxRegistrationId = QStringLiteral("201/113/40209");
  FillParty(AInv.Buyer, QStringLiteral("Käufer AG"), true);
  // The payee gets no address and no VAT id, and the tax representative below no identifiers or
  // registration: the writer does not carry these, so they could not come back.
  AInv.Payee.Name = QStringLiteral("Factoring KG");
  AInv.Payee.Identifiers.push_back(TeiId::Create(QStringLiteral("P-1"), QString()));
  AInv.Payee.Identifiers.push_back(TeiId::Create(QStringLiteral("4000001000012"), QStringLiteral("0088")));
  AInv.Payee.LegalRegistration = TeiId::Create(QStringLiteral("HRA 7"), QStringLiteral("0002"));
  AInv.TaxRepresentative.Name = QStringLiteral("Steuervertreter GmbH");
  AInv.TaxRepresentative.VatId = QStringLiteral("DE999999999");
  AInv.TaxRepresentative.Address.City = QStringLiteral("Köln");
  AInv.TaxRepresentative.Address.CountryCode = QStringLiteral("DE");
  AInv.DeliverToName = QStringLiteral("Lager Nord");
  AInv.DeliverToLocation = TeiId::Create(QStringLiteral("4000001000029"), QStringLiteral("0088"));
  AInv.DeliverToAddress.City = QStringLiteral("Hamburg");
  AInv.DeliverToAddress.CountryCode = QStringLiteral("DE");
  AInv.ActualDeliveryDate = Day(2024, 1, 20);
  AInv.PeriodStart = Day(2024, 1, 1);
  AInv.PeriodEnd = Day(2024, 1, 31);
  AInv.Payment.MeansCode = QStringLiteral("58");
  AInv.Payment.MeansText = QStringLiteral("SEPA-Überweisung");
  AInv.Payment.RemittanceInfo = QStringLiteral("RE-2024-1");
  // The first account has the form of an IBAN, the second does not, so the two go to different
  // elements, IBANID and ProprietaryID. The order matters to the write cases, which read the first
  // account or erase it to get at the second.
  AInv.Payment.CreditTransfers.push_back({QStringLiteral("DE02120300000000202051"), QStringLiteral("Verkäufer GmbH"), QStringLiteral("BYLADEM1001")});
  AInv.Payment.CreditTransfers.push_back({QStringLiteral("12345678"), QString(), QString()});
  AInv.Payment.CardPan = QStringLiteral("1234");
  AInv.Payment.CardHolder = QStringLiteral("E. Muster");
  AInv.Payment.MandateId = QStringLiteral("MANDAT-1");
  AInv.Payment.CreditorId = QStringLiteral("DE98ZZZ09999999999");
  AInv.Payment.DebitedAccount = QStringLiteral("DE75512108001245126199");
  // 10 percent of the base 100 is the charge of 10 that ChargeTotal repeats.
  TeiAllowanceCharge* charge = AInv.AddAllowanceCharge(true);
  charge->Amount = Dec("10");
  charge->BaseAmount = Dec("100");
  charge->Percentage = Dec("10");
  charge->VatCategory = QStringLiteral("S");
  charge->VatRate = Dec("19");
  charge->Reason = QStringLiteral("Fracht");
  charge->ReasonCode = QStringLiteral("FC");
  TeiInvoiceLine* line = AInv.AddLine();
  FillLine(*line, 1);
  FillLine(*AInv.AddLine(), 2);
  // The totals follow from the parts: two lines of 24.75 make 49.5, the charge of 10 brings 59.5,
  // 19 percent of that is 11.305 and rounds to 11.31, together 70.81. Less 20 prepaid and plus
  // 0.19 rounding leaves 51 to pay.
  AInv.LineTotal = Dec("49.5");
  AInv.ChargeTotal = Dec("10");
  // An explicit zero, not an empty amount; it has to come back as a value.
  AInv.AllowanceTotal = Dec("0");
  AInv.TaxExclusiveAmount = Dec("59.5");
  AInv.TaxTotal = Dec("11.31");
  AInv.TaxTotalInTaxCurrency = Dec("12.4");
  AInv.TaxInclusiveAmount = Dec("70.81");
  AInv.PrepaidAmount = Dec("20");
  AInv.RoundingAmount = Dec("0.19");
  AInv.PayableAmount = Dec("51");
  TeiVatBreakdown* vat = AInv.AddVat();
  vat->TaxableAmount = Dec("59.5");
  vat->TaxAmount = Dec("11.31");
  vat->Category = QStringLiteral("S");
  vat->Rate = Dec("19");
  // Applies to breakdown entries without a code of their own. The entry above has none and is
  // written with this one translated; the exempt entry below sets its own code and keeps it.
  AInv.VatPointDateCode = QStringLiteral("35");
  TeiVatBreakdown* exempt = AInv.AddVat();
  exempt->TaxableAmount = Dec("0");
  exempt->TaxAmount = Dec("0");
  exempt->Category = QStringLiteral("E");
  exempt->Rate = Dec("0");
  exempt->ExemptionReason = QStringLiteral("Steuerfrei");
  exempt->ExemptionCode = QStringLiteral("VATEX-EU-132");
  exempt->DueDateCode = QStringLiteral("432");
  TeiDocumentReference* doc = AInv.AddDocument();
  doc->Id = QStringLiteral("ANL-1");
  doc->TypeCode = QStringLiteral("916");
  doc->Description = QStringLiteral("Stundenzettel");
  doc->ExternalUri = QStringLiteral("https://example.de/a.pdf");
  // The length has to be given because the data holds a zero byte: nine characters of text and
  // three bytes make 12. Without it the array would end before the zero byte and the test would no
  // longer cover binary content.
  doc->Content = QByteArray("%PDF-1.4 \x00\x01\xff", 12);
  doc->MimeCode = QStringLiteral("application/pdf");
  doc->FileName = QStringLiteral("a.pdf");
  FillParty(AInv.ShipFrom, QStringLiteral("Versand GmbH"), false);
  FillParty(AInv.Invoicer, QStringLiteral("Rechnungssteller"), false);
  FillParty(AInv.Invoicee, QStringLiteral("Rechnungsempfänger"), false);
  TeiPaymentTerm term;
  term.Description = QStringLiteral("2 % Skonto bei Zahlung in 10 Tagen");
  // Ten days after the issue date of 1 February, matching DiscountDays. The discount amount is 2
  // percent of 70.81, which is 1.4162 and rounds to 1.42.
  term.DueDate = Day(2024, 2, 11);
  term.DiscountDays = 10;
  term.DiscountPercent = Dec("2");
  term.DiscountBase = Dec("70.81");
  term.DiscountAmount = Dec("1.42");
  AInv.PaymentTerms.push_back(term);
}

// The written document's text of the first element at a slash path below the root.
QString TextAt(const TeiXmlDocument& ADoc, const QString& APath)
{
  // The path starts below the root, so callers leave CrossIndustryInvoice out of it.
  const TeiXmlNode* n = ADoc.Root();
  for (const QString& part : APath.split(u'/')) {
    const TeiXmlNode* next = nullptr;
    // Compares local names without namespaces and takes the first match on each level. There is no
    // going back: if the first of several equal siblings lacks the next part, the result is
    // "<missing>" even when a later sibling has it.
    for (const auto& c : n->Children())
      if (c->LocalName() == part) {
        next = c.get();
        break;
      }
    // Differs from an empty text on purpose: an element that is absent and one that is present but
    // empty are separate outcomes in the write cases.
    if (!next) return QStringLiteral("<missing>");
    n = next;
  }
  return n->Text();
}

const QString kSettlement = QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement");
const QString kLine = QStringLiteral("SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem");

// ---------------------------------------------------------------------------------------------
// Writer

TEST(EiCiiWriter, RichInvoiceComesBackFromFullScope)
{
  // Compares with the invoice as built, not with a first reading. This works because FillRich sets
  // only what the full scope carries and leaves nothing for the writer to fill in or drop; an
  // added field the writer cannot carry fails here.
  TeiInvoice inv;
  FillRich(inv);
  QStringList notes;
  const auto doc = EiWriteCii(inv, csFull, &notes);
  EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
  const auto back = EiReadCii(*TeiXmlDocument::Parse(doc->SaveToBytes(true)));
  EXPECT_TRUE(EiSameInvoice(inv, *back));
}

TEST(EiCiiWriter, SubLinesOnlyInExtended)
{
  TeiInvoice inv;
  FillRich(inv);
  // Points into the invoice, which keeps ownership; it stays good because no line is added or
  // removed afterwards.
  TeiInvoiceLine* group = inv.Lines()[0].get();
  group->LineStatusCode = QStringLiteral("GROUP");
  for (int i = 1; i <= 2; ++i) {
    auto sub = std::make_unique<TeiInvoiceLine>();
    // The numbers 11 and 12 only shape the note and object id. The Ids that link parent and child
    // are set on the next line: "1.1" and "1.2".
    FillLine(*sub, 10 + i);
    sub->Id = QStringLiteral("1.%1").arg(i);
    sub->LineStatusCode = QStringLiteral("DETAIL");
    group->SubLines.push_back(std::move(sub));
  }
  QStringList notes;
  const auto ext = EiWriteCii(inv, csExtended, &notes);
  // Looks for this one message only, so other notes would not fail the extended case. The full
  // scope below is stricter and compares the whole list.
  EXPECT_FALSE(notes.contains(QStringLiteral("Unterpositionen (Position 1) sind in CII nur im Profil EXTENDED möglich und wurden weggelassen.")));
  const auto back = EiReadCii(*TeiXmlDocument::Parse(ext->SaveToBytes(false)));
  ASSERT_EQ(back->Lines().size(), 2u);
  ASSERT_EQ(back->Lines()[0]->SubLines.size(), 2u);
  EXPECT_EQ(back->Lines()[0]->SubLines[1]->Id, QStringLiteral("1.2"));
  EXPECT_EQ(back->Lines()[0]->SubLines[1]->LineStatusCode, QStringLiteral("DETAIL"));
  EXPECT_EQ(back->Lines()[0]->LineStatusCode, QStringLiteral("GROUP"));

  // The writer adds to the list it is given, so it has to be emptied before the exact comparison.
  notes.clear();
  const auto full = EiWriteCii(inv, csFull, &notes);
  EXPECT_EQ(notes, QStringList{QStringLiteral("Unterpositionen (Position 1) sind in CII nur im Profil EXTENDED möglich und wurden weggelassen.")});
  // Reads the written tree directly, without a detour through bytes.
  EXPECT_EQ(EiReadCii(*full)->Lines()[0]->SubLines.size(), 0u);
}

// Value formats and the defaults the writer supplies, one row per edge case.
struct TWriteCase {
  // Becomes part of the test name, so it has to be unique in the table and made of letters, digits
  // or underscores, as GoogleTest demands.
  const char* Name;
  // Applied to a freshly filled rich invoice before writing. An empty function means the row
  // checks what FillRich already set.
  std::function<void(TeiInvoice&)> Change;
  const char* Path;      // below the root
  const char* Expected;  // text of the first element there, "<missing>" when absent
};

// Amounts have at least two decimals but lose none: 12.5 becomes "12.50", 12.345 stays. Prices and
// quantities keep their own decimals, so a missing one is "0" where a missing total is "0.00". The
// attachment bytes "ab?" end in a slash in standard Base64, which tells it from the URL variant.
// Clearing the seller's VAT id makes the tax number the first registration, the one TextAt finds.
const TWriteCase kWriteCases[] = {
    {"AmountTwoDecimals", [](TeiInvoice& I) { I.PayableAmount = Dec("12.5"); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/DuePayableAmount", "12.50"},
    {"AmountThreeDecimals", [](TeiInvoice& I) { I.PayableAmount = Dec("12.345"); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/DuePayableAmount", "12.345"},
    {"MissingTotalIsZero", [](TeiInvoice& I) { I.TaxInclusiveAmount = TeiDecimal(); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/GrandTotalAmount", "0.00"},
    {"PriceOwnDecimals", [](TeiInvoice& I) { I.Lines()[0]->NetPrice = Dec("1.2345"); },
     "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount", "1.2345"},
    {"MissingNetPriceIsZero", [](TeiInvoice& I) { I.Lines()[0]->NetPrice = TeiDecimal(); },
     "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount", "0"},
    {"MissingQuantityIsZero", [](TeiInvoice& I) { I.Lines()[0]->Quantity = TeiDecimal(); },
     "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedLineTradeDelivery/BilledQuantity", "0"},
    {"IbanAsIban", [](TeiInvoice&) {},
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID", "DE02120300000000202051"},
    {"ShortAccountProprietary", [](TeiInvoice& I) { I.Payment.CreditTransfers.erase(I.Payment.CreditTransfers.begin()); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/ProprietaryID", "12345678"},
    {"LowerCaseIbanProprietary", [](TeiInvoice& I) { I.Payment.CreditTransfers[0].AccountId = QStringLiteral("de02120300000000202051"); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/ProprietaryID", "de02120300000000202051"},
    {"DocumentWithoutTypeIs916", [](TeiInvoice& I) { I.AdditionalDocuments[0]->TypeCode.clear(); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument/TypeCode", "916"},
    {"DocumentWithoutContentHasNoAttachment", [](TeiInvoice& I) { I.AdditionalDocuments[0]->Content.clear(); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument/AttachmentBinaryObject", "<missing>"},
    {"AttachmentBase64", [](TeiInvoice& I) { I.AdditionalDocuments[0]->Content = QByteArray("ab?"); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument/AttachmentBinaryObject", "YWI/"},
    {"ProjectNameDefault", [](TeiInvoice& I) { I.ProjectName.clear(); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SpecifiedProcuringProject/Name", "Project reference"},
    {"VatDateCodeFromInvoice", [](TeiInvoice&) {},
     "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax/DueDateTypeCode", "29"},
    {"IssueDateZeroGivesEmptyDateString", [](TeiInvoice& I) { I.IssueDate = 0; },
     "ExchangedDocument/IssueDateTime/DateTimeString", ""},
    {"DateCompact", [](TeiInvoice&) {}, "ExchangedDocument/IssueDateTime/DateTimeString", "20240201"},
    {"NoProcessNoParameter", [](TeiInvoice& I) { I.BusinessProcess.clear(); },
     "ExchangedDocumentContext/BusinessProcessSpecifiedDocumentContextParameter", "<missing>"},
    {"SellerTaxNumberFC", [](TeiInvoice& I) { I.Seller.VatId.clear(); },
     "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/SpecifiedTaxRegistration/ID", "201/113/40209"},
};

class EiCiiWriteCaseTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(EiCiiWriteCaseTest, WritesThisText)
{
  // Built anew for each row, so a change never reaches another row.
  TeiInvoice inv;
  FillRich(inv);
  GetParam().Change(inv);
  const auto doc = EiWriteCii(inv, csFull, nullptr);
  EXPECT_EQ(TextAt(*doc, QString::fromLatin1(GetParam().Path)), QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Cii, EiCiiWriteCaseTest, testing::ValuesIn(kWriteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Reads the entries one by one, because TextAt would only see the first.
TEST(EiCiiWriter, VatDateCodeOnEveryEntryAndOwnCodeWins)
{
  TeiInvoice inv;
  FillRich(inv);
  const auto doc = EiWriteCii(inv, csFull, nullptr);
  // The transaction is in the rsm namespace and its content in ram. If either step finds nothing,
  // no entries are expected below and the size check stops the test before they are indexed.
  const TeiXmlNode* settlement = EiXmlFind(EiXmlFind(doc->Root(), EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction")),
                                           EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeSettlement"));
  const auto taxes = EiXmlFindAll(settlement, EiNsCiiRam, QStringLiteral("ApplicableTradeTax"));
  ASSERT_EQ(taxes.size(), 2u);
  // The first entry has no code of its own, so the invoice's 35 is used and written as 29. The
  // second has 432, written as 72.
  EXPECT_EQ(EiXmlChildText(taxes[0], EiNsCiiRam, QStringLiteral("DueDateTypeCode")), QStringLiteral("29"));
  EXPECT_EQ(EiXmlChildText(taxes[1], EiNsCiiRam, QStringLiteral("DueDateTypeCode")), QStringLiteral("72"));
  // The tax point date goes on the first entry only.
  EXPECT_NE(EiXmlFind(taxes[0], EiNsCiiRam, QStringLiteral("TaxPointDate")), nullptr);
  EXPECT_EQ(EiXmlFind(taxes[1], EiNsCiiRam, QStringLiteral("TaxPointDate")), nullptr);
}

TEST(EiCiiWriter, ScopeLevelsSkipRicherElements)
{
  TeiInvoice inv;
  FillRich(inv);
  const auto basic = EiWriteCii(inv, csBasic, nullptr);
  // FillRich sets both references, SO-3 and V-9, so a missing element is the work of the scope and
  // not of missing data. BASIC drops the sales order and keeps the contract.
  EXPECT_EQ(TextAt(*basic, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerOrderReferencedDocument/IssuerAssignedID")),
            QStringLiteral("<missing>"));
  EXPECT_EQ(TextAt(*basic, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/ContractReferencedDocument/IssuerAssignedID")),
            QStringLiteral("V-9"));
  // Invoicer and ship-from are written without restriction, and in EXTENDED, but not in EN 16931.
  const auto full = EiWriteCii(inv, csFull, nullptr);
  EXPECT_EQ(TextAt(*full, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/InvoicerTradeParty/Name")),
            QStringLiteral("Rechnungssteller"));
  EXPECT_EQ(TextAt(*full, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeDelivery/ShipFromTradeParty/Name")),
            QStringLiteral("Versand GmbH"));
  const auto en = EiWriteCii(inv, csEN16931, nullptr);
  EXPECT_EQ(TextAt(*en, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/InvoicerTradeParty")),
            QStringLiteral("<missing>"));
}

// MINIMUM loses data in two ways: elements that are built and then removed leave a note with their
// path, while parts that are not built at all leave none. The test checks both.
TEST(EiCiiWriter, MinimumNotesAndKeptCountries)
{
  TeiInvoice inv;
  FillRich(inv);
  inv.Specification = EiSpecFacturXMinimum;
  QStringList notes;
  const auto doc = EiWriteCii(inv, csMinimum, &notes);
  // Notes give the full path from the root element on, unlike the paths for TextAt.
  const QString p = QStringLiteral("Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/");
  EXPECT_TRUE(notes.contains(p + QStringLiteral("SellerTradeParty/PostalTradeAddress/CityName")));
  EXPECT_TRUE(notes.contains(p + QStringLiteral("SellerTradeParty/PostalTradeAddress/LineOne")));
  EXPECT_TRUE(notes.contains(p + QStringLiteral("BuyerTradeParty/PostalTradeAddress/PostcodeCode")));
  EXPECT_TRUE(notes.contains(QStringLiteral("Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/ExchangedDocument/IncludedNote")) == false);
  // The country survives although city, street and postcode of the same address are removed, so
  // the address element itself must stay.
  EXPECT_EQ(TextAt(*doc, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/CountryID")),
            QStringLiteral("DE"));
  EXPECT_EQ(TextAt(*doc, QStringLiteral("SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/BuyerTradeParty/PostalTradeAddress/CountryID")),
            QStringLiteral("DE"));
  // No lines, notes or payment data in MINIMUM, and nothing about them in the notes: they
  // were never built.
  EXPECT_EQ(TextAt(*doc, QStringLiteral("SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem")), QStringLiteral("<missing>"));
  EXPECT_EQ(TextAt(*doc, QStringLiteral("ExchangedDocument/IncludedNote")), QStringLiteral("<missing>"));
  for (const QString& n : notes) {
    EXPECT_FALSE(n.contains(QStringLiteral("IncludedSupplyChainTradeLineItem"))) << n.toStdString();
    EXPECT_FALSE(n.contains(QStringLiteral("PaymentMeans"))) << n.toStdString();
  }
  // The monetary summation keeps exactly what MINIMUM allows.
  EXPECT_EQ(TextAt(*doc, kSettlement + QStringLiteral("/SpecifiedTradeSettlementHeaderMonetarySummation/DuePayableAmount")), QStringLiteral("51.00"));
}

TEST(EiCiiWriter, NotesOnceEachAcrossWrites)
{
  TeiInvoice inv;
  FillRich(inv);
  // Causes the second expected note. The date 0 stands for a preceding invoice without date.
  inv.PrecedingInvoices.push_back({QStringLiteral("RE-2023-10"), 0});
  inv.ThirdPartyPayments.push_back({QStringLiteral("X"), Dec("5"), QStringLiteral("Gutschein")});
  QStringList notes;
  // Two writes into one list: a message already in it is not added again. The comparison covers
  // the order too, third-party payments before the preceding invoice.
  EiWriteCii(inv, csFull, &notes);
  EiWriteCii(inv, csFull, &notes);
  EXPECT_EQ(notes, QStringList({QStringLiteral("Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen."),
                                QStringLiteral("CII erlaubt nur eine vorherige Rechnung (BG-3); weitere wurden weggelassen.")}));
  // The list is optional, also in the scope that leaves out the most.
  EXPECT_NO_THROW(EiWriteCii(inv, csMinimum, nullptr));
}

// The rich invoice in every profile, and without restriction against EXTENDED (the largest
// schema): valid for xmllint.
TEST(EiCiiWriter, RichInvoiceIsSchemaValidInEveryProfile)
{
  FV_REQUIRE_TOOL("xmllint");
  struct TRun {
    TeiCiiScope Scope;
    const char* Schema;
  };
  const TRun runs[] = {{csMinimum, "MINIMUM"}, {csBasicWL, "BASICWL"}, {csBasic, "BASIC"},
                       {csEN16931, "EN16931"}, {csExtended, "EXTENDED"}, {csFull, "EXTENDED"}};
  const QString dir = FvTestTempDir();
  for (const TRun& r : runs) {
    // Filled again in each round, since the extended run adds a sub-line that must not reach the
    // others.
    TeiInvoice inv;
    FillRich(inv);
    // The other scopes would leave the sub-line out, so only this run can show that it is valid
    // against the schema.
    if (r.Scope == csExtended) {
      auto sub = std::make_unique<TeiInvoiceLine>();
      FillLine(*sub, 3);
      sub->Id = QStringLiteral("1.1");
      inv.Lines()[0]->SubLines.push_back(std::move(sub));
    }
    // The scope number keeps the files of the runs apart in the shared folder.
    const QString path = dir + QStringLiteral("/out-%1.xml").arg(int(r.Scope));
    ASSERT_TRUE(FvTestWriteFile(path, EiWriteCii(inv, r.Scope, nullptr)->SaveToBytes(true)));
    const QString schema = FvTestCorpusDir() + QStringLiteral("/facturx-xsd/Factur-X_1.07.3_") + QLatin1String(r.Schema) + QStringLiteral(".xsd");
    const TFvToolResult t = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
    // An EXPECT, so one invalid profile does not hide the results of the next ones; the schema
    // name tells which run failed.
    EXPECT_EQ(t.ExitCode, 0) << r.Schema << ": " << t.Stderr.toStdString();
  }
}

TEST(EiCiiWriter, ScopeOfSpecification)
{
  struct TCase {
    QString Specification;
    TeiCiiScope Expected;
  };
  // The upper-case identifier gives the same scope as the usual spelling. A Factur-X identifier
  // also counts when it follows the EN 16931 one. EN 16931 alone must match as a whole: a single
  // "#" after it already leads to csFull, as do XRechnung, Peppol and an empty text.
  const TCase cases[] = {
      {EiSpecFacturXMinimum, csMinimum},
      {QStringLiteral("URN:FACTUR-X.EU:1P0:MINIMUM"), csMinimum},
      {EiSpecFacturXBasicWL, csBasicWL},
      {EiSpecEN16931 + EiSpecCompliant + EiSpecFacturXBasic, csBasic},
      {EiSpecEN16931 + EiSpecConformant + EiSpecFacturXExtended, csExtended},
      {EiSpecEN16931, csEN16931},
      {EiSpecEN16931 + QStringLiteral("#"), csFull},
      {EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30, csFull},
      {EiSpecEN16931 + EiSpecCompliant + EiSpecPeppolBilling30, csFull},
      {QString(), csFull},
  };
  for (const TCase& c : cases) EXPECT_EQ(EiCiiScopeOf(c.Specification), c.Expected) << c.Specification.toStdString();
  // Every CII profile of the registry maps to its scope.
  EXPECT_EQ(EiCiiScopeOf(EiProfileInfo(epEN16931Cii).Specification), csEN16931);
  // The registry and EiCiiScopeOf have to agree: a profile whose identifier is not recognised
  // would be written as csFull, without the restriction it needs.
  EXPECT_EQ(EiCiiScopeOf(EiProfileInfo(epFacturXEN16931).Specification), csEN16931);
  EXPECT_EQ(EiCiiScopeOf(EiProfileInfo(epXRechnungCii).Specification), csFull);
  EXPECT_EQ(EiCiiScopeOf(EiProfileInfo(epFacturXBasicWL).Specification), csBasicWL);
}

TEST(EiCiiWriter, RegistryWritesProfileIdentifiersAndScope)
{
  // The CII formats have to be registered before EiWriteInvoice is asked for one of their
  // profiles.
  EiRegisterCiiFormats();
  TeiInvoice inv;
  FillRich(inv);
  QStringList notes;
  // The invoice names XRechnung as its specification, yet the file carries the identifier of the
  // requested profile. The notes show that the scope of that profile was applied as well.
  const auto doc = EiWriteInvoice(inv, epFacturXMinimum, &notes, true);
  EXPECT_EQ(TextAt(*doc, QStringLiteral("ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID")), EiSpecFacturXMinimum);
  EXPECT_FALSE(notes.isEmpty());
  EXPECT_EQ(inv.Specification, EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30);  // the invoice is unchanged
  notes.clear();
  // XRechnung is written in the full scope, which carries the whole rich invoice, so no note may
  // appear.
  EiWriteInvoice(inv, epXRechnungCii, &notes, true);
  EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Reader

std::unique_ptr<TeiInvoice> ReadBody(const QString& ABody)
{
  // Binds the four prefixes the test bodies use. ABody is appended after arg() has run, so a
  // percent sign in it is not taken for a placeholder.
  const QString text = QStringLiteral(
                           "<rsm:CrossIndustryInvoice xmlns:rsm=\"%1\" xmlns:ram=\"%2\" xmlns:udt=\"%3\" xmlns:qdt=\"%4\">")
                           .arg(EiNsCiiRsm, EiNsCiiRam, EiNsCiiUdt, EiNsCiiQdt) +
                       ABody + QStringLiteral("</rsm:CrossIndustryInvoice>");
  // The parsed document is gone after this statement; tests work on the invoice alone.
  return EiReadCii(*TeiXmlDocument::ParseString(text));
}

// Contains the transaction element as well, so a body can put other root children before it but
// needs no transaction of its own.
QString Settlement(const QString& AInner)
{
  return QStringLiteral("<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>") + AInner +
         QStringLiteral("</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>");
}

// An empty document is read without an error. Fields stay empty, apart from the currency, which
// comes out as EUR.
TEST(EiCiiReader, RootOnly)
{
  const auto inv = ReadBody(QString());
  EXPECT_TRUE(inv->Id.isEmpty());
  EXPECT_TRUE(inv->TypeCode.isEmpty());
  EXPECT_EQ(inv->CurrencyCode, QStringLiteral("EUR"));
  EXPECT_EQ(inv->IssueDate, 0);
  EXPECT_TRUE(inv->Lines().empty());
}

TEST(EiCiiReader, NotCii)
{
  const auto ubl = TeiXmlDocument::ParseString(QStringLiteral("<Invoice xmlns=\"%1\"/>").arg(EiNsUblInvoice));
  // Caught by hand instead of with EXPECT_THROW because the message is checked too. FAIL is
  // reached only if nothing was thrown.
  try {
    EiReadCii(*ubl);
    FAIL();
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Kein CII-Rechnungsdokument (CrossIndustryInvoice)"));
  }
  // The right name in another namespace is not CII either.
  EXPECT_FALSE(EiIsCii(TeiXmlDocument::ParseString(QStringLiteral("<CrossIndustryInvoice/>")).get()));
}

// An empty AParent leaves the ParentLineID element out altogether. Items are siblings in the XML;
// the hierarchy comes from the Ids alone.
QString LineItem(const QString& AId, const QString& AParent)
{
  return QStringLiteral("<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>") + AId +
         QStringLiteral("</ram:LineID>") +
         (AParent.isEmpty() ? QString() : QStringLiteral("<ram:ParentLineID>") + AParent + QStringLiteral("</ram:ParentLineID>")) +
         QStringLiteral("</ram:AssociatedDocumentLineDocument></ram:IncludedSupplyChainTradeLineItem>");
}

TEST(EiCiiReader, SubLinesByParentLineId)
{
  const auto inv = ReadBody(QStringLiteral("<rsm:SupplyChainTradeTransaction>") + LineItem(QStringLiteral("1"), {}) +
                            LineItem(QStringLiteral("1.1"), QStringLiteral("1")) + LineItem(QStringLiteral("1.1.1"), QStringLiteral("1.1")) +
                            LineItem(QStringLiteral("2"), QStringLiteral("3")) + LineItem(QStringLiteral("3"), {}) +
                            QStringLiteral("</rsm:SupplyChainTradeTransaction>"));
  ASSERT_EQ(inv->Lines().size(), 3u);  // 1, 2 (its parent comes later), 3
  EXPECT_EQ(inv->Lines()[1]->Id, QStringLiteral("2"));
  // A sub-line can be a parent itself: 1.1 hangs below 1, and 1.1.1 below 1.1.
  ASSERT_EQ(inv->Lines()[0]->SubLines.size(), 1u);
  ASSERT_EQ(inv->Lines()[0]->SubLines[0]->SubLines.size(), 1u);
  EXPECT_EQ(inv->Lines()[0]->SubLines[0]->SubLines[0]->Id, QStringLiteral("1.1.1"));
}

TEST(EiCiiReader, SubLineChainDeeperThanTheLimitFails)
{
  QString body = QStringLiteral("<rsm:SupplyChainTradeTransaction>") + LineItem(QStringLiteral("0"), {});
  for (int i = 1; i <= 100; ++i) body += LineItem(QString::number(i), QString::number(i - 1));
  body += QStringLiteral("</rsm:SupplyChainTradeTransaction>");
  EXPECT_THROW(ReadBody(body), EeiXmlError);
}

// Entries differ in the code alone, so the results below depend on nothing else.
QString Tax(const QString& ACode)
{
  return QStringLiteral("<ram:ApplicableTradeTax><ram:CalculatedAmount>1</ram:CalculatedAmount><ram:DueDateTypeCode>") + ACode +
         QStringLiteral("</ram:DueDateTypeCode></ram:ApplicableTradeTax>");
}

// The reverse of what the writer does: a code that applies to the invoice is written on the
// entries and has to be gathered again.
TEST(EiCiiReader, VatDateCodesMoveToTheInvoice)
{
  // Both entries carry 29, which is 35 in the model. It moves to the invoice, and the entries are
  // left without a code.
  auto inv = ReadBody(Settlement(Tax(QStringLiteral("29")) + Tax(QStringLiteral("29"))));
  EXPECT_EQ(inv->VatPointDateCode, QStringLiteral("35"));
  EXPECT_TRUE(inv->VatBreakdown[0]->DueDateCode.isEmpty());
  EXPECT_TRUE(inv->VatBreakdown[1]->DueDateCode.isEmpty());
  // With different codes the first one goes to the invoice and its entry is cleared; the second
  // differs and stays on its entry, 72 read as 432.
  inv = ReadBody(Settlement(Tax(QStringLiteral("29")) + Tax(QStringLiteral("72"))));
  EXPECT_EQ(inv->VatPointDateCode, QStringLiteral("35"));
  EXPECT_TRUE(inv->VatBreakdown[0]->DueDateCode.isEmpty());
  EXPECT_EQ(inv->VatBreakdown[1]->DueDateCode, QStringLiteral("432"));
}

TEST(EiCiiReader, TaxTotalsByCurrency)
{
  const QString sum = QStringLiteral("<ram:SpecifiedTradeSettlementHeaderMonetarySummation>%1%2</ram:SpecifiedTradeSettlementHeaderMonetarySummation>");
  const QString eur = QStringLiteral("<ram:TaxTotalAmount currencyID=\"EUR\">19</ram:TaxTotalAmount>");
  const QString usd = QStringLiteral("<ram:TaxTotalAmount currencyID=\"USD\">21.5</ram:TaxTotalAmount>");
  const QString head = QStringLiteral("<ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>");
  // Both orders have to give the same result, which shows that currencyID decides and not the
  // position.
  for (const auto& order : {sum.arg(eur, usd), sum.arg(usd, eur)}) {
    const auto inv = ReadBody(Settlement(head + order));
    EXPECT_EQ(inv->TaxTotal, Dec("19"));
    EXPECT_EQ(inv->TaxTotalInTaxCurrency, Dec("21.5"));
  }
  const auto same = ReadBody(Settlement(QStringLiteral("<ram:TaxCurrencyCode>EUR</ram:TaxCurrencyCode><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>") +
                                        sum.arg(eur, QStringLiteral("<ram:TaxTotalAmount currencyID=\"EUR\">20</ram:TaxTotalAmount>"))));
  // With one currency for both, each amount counts as the tax total and the later one wins: 19,
  // then 20. Nothing is left for the second field.
  EXPECT_EQ(same->TaxTotal, Dec("20"));
  EXPECT_TRUE(same->TaxTotalInTaxCurrency.IsEmpty());
}

TEST(EiCiiReader, PaymentTerms)
{
  const auto inv = ReadBody(Settlement(QStringLiteral(
      "<ram:SpecifiedTradePaymentTerms><ram:Description>netto</ram:Description>"
      "<ram:DueDateDateTime><udt:DateTimeString format=\"102\">20240301</udt:DateTimeString></ram:DueDateDateTime>"
      "<ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>"
      "<ram:SpecifiedTradePaymentTerms><ram:Description>zweite</ram:Description>"
      "<ram:DirectDebitMandateID>M2</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>"
      "<ram:SpecifiedTradePaymentTerms><ram:Description>Skonto</ram:Description><ram:ApplicableTradePaymentDiscountTerms>"
      "<ram:BasisPeriodMeasure unitCode=\"DAY\">10</ram:BasisPeriodMeasure><ram:CalculationPercent>2</ram:CalculationPercent>"
      "</ram:ApplicableTradePaymentDiscountTerms></ram:SpecifiedTradePaymentTerms>")));
  // The first term fills the invoice's own fields for text, due date and mandate and is not
  // repeated in PaymentTerms, which therefore holds two of the three.
  EXPECT_EQ(inv->PaymentTermsText, QStringLiteral("netto"));
  EXPECT_EQ(inv->DueDate, Day(2024, 3, 1));
  // The second term names M2, which must not replace the mandate already read.
  EXPECT_EQ(inv->Payment.MandateId, QStringLiteral("M1"));
  ASSERT_EQ(inv->PaymentTerms.size(), 2u);
  EXPECT_EQ(inv->PaymentTerms[0].Description, QStringLiteral("zweite"));
  // The third term is at index 1 because the list starts with the second one.
  EXPECT_EQ(inv->PaymentTerms[1].DiscountDays, 10);
  EXPECT_EQ(inv->PaymentTerms[1].DiscountPercent, Dec("2"));
}

TEST(EiCiiReader, AttachmentsTaxRegistrationsAndLogisticsCharges)
{
  const auto inv = ReadBody(QStringLiteral(
      "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement>"
      "<ram:SellerTradeParty><ram:Name>S</ram:Name>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE1</ram:ID></ram:SpecifiedTaxRegistration>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"FC\">201/1</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty>"
      "<ram:BuyerTradeParty><ram:SpecifiedTaxRegistration><ram:ID>ATU1</ram:ID></ram:SpecifiedTaxRegistration>"
      "<ram:DefinedTradeContact><ram:DepartmentName>Einkauf</ram:DepartmentName></ram:DefinedTradeContact></ram:BuyerTradeParty>"
      "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>A</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode>"
      "<ram:AttachmentBinaryObject mimeCode=\"text/plain\" filename=\"a.txt\">aGFs\r\n bG8=</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>"
      "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>B</ram:IssuerAssignedID>"
      "<ram:AttachmentBinaryObject mimeCode=\"text/plain\" filename=\"b.txt\">*kein base64*</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>"
      "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>"
      "<ram:SpecifiedLogisticsServiceCharge><ram:Description>Porto</ram:Description><ram:AppliedAmount>4.9</ram:AppliedAmount>"
      "<ram:AppliedTradeTax><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:AppliedTradeTax>"
      "</ram:SpecifiedLogisticsServiceCharge></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>"));
  EXPECT_EQ(inv->Seller.VatId, QStringLiteral("DE1"));
  EXPECT_EQ(inv->Seller.TaxRegistrationId, QStringLiteral("201/1"));
  // The buyer's registration has no schemeID and is taken as VAT id; the seller's are told apart
  // by VA and FC.
  EXPECT_EQ(inv->Buyer.VatId, QStringLiteral("ATU1"));
  // The contact has no person name, so the department takes its place.
  EXPECT_EQ(inv->Buyer.Contact.Name, QStringLiteral("Einkauf"));
  ASSERT_EQ(inv->AdditionalDocuments.size(), 2u);
  // Line breaks and spaces within the Base64 text are skipped: "aGFs" gives "hal" and "bG8=" gives
  // "lo".
  EXPECT_EQ(inv->AdditionalDocuments[0]->Content, QByteArray("hallo"));
  EXPECT_EQ(inv->AdditionalDocuments[0]->FileName, QStringLiteral("a.txt"));
  // Content that cannot be decoded is left empty, but the document reference with its Id is kept
  // and no error is raised.
  EXPECT_TRUE(inv->AdditionalDocuments[1]->Content.isEmpty());
  EXPECT_EQ(inv->AdditionalDocuments[1]->Id, QStringLiteral("B"));
  ASSERT_EQ(inv->AllowanceCharges.size(), 1u);
  // A logistics service charge has no list of its own: it becomes an ordinary charge, with its
  // description as the reason and its applied tax as the VAT data.
  EXPECT_TRUE(inv->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(inv->AllowanceCharges[0]->Reason, QStringLiteral("Porto"));
  EXPECT_EQ(inv->AllowanceCharges[0]->Amount, Dec("4.9"));
  EXPECT_EQ(inv->AllowanceCharges[0]->VatRate, Dec("19"));
}

// A value that cannot be read counts as absent and does not stop the reading. The valid total
// beside the bad one proves that the rest still arrives.
TEST(EiCiiReader, UnparsableValuesAreEmpty)
{
  const auto inv = ReadBody(QStringLiteral(
      "<rsm:ExchangedDocument><ram:IssueDateTime><udt:DateTimeString format=\"102\">2024-13-45</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>") +
      Settlement(QStringLiteral("<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:DuePayableAmount>1,50</ram:DuePayableAmount>"
                                "<ram:GrandTotalAmount>1.50</ram:GrandTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>")));
  EXPECT_EQ(inv->IssueDate, 0);
  // "1,50" has a decimal comma. It must not turn into 1 or 150.
  EXPECT_TRUE(inv->PayableAmount.IsEmpty());
  // Read from "1.50": a trailing zero makes no difference to the comparison.
  EXPECT_EQ(inv->TaxInclusiveAmount, Dec("1.5"));
}

// Model codes are translated to CII and back, 432 to 72 and 72 to 432. A code outside the table,
// such as 7, passes through unchanged, and an empty one stays empty.
TEST(EiCiiCodes, VatDateCodesAndIban)
{
  EXPECT_EQ(EiCiiVatDateCode(QStringLiteral("3")), QStringLiteral("5"));
  EXPECT_EQ(EiCiiVatDateCode(QStringLiteral("35")), QStringLiteral("29"));
  EXPECT_EQ(EiCiiVatDateCode(QStringLiteral("432")), QStringLiteral("72"));
  EXPECT_EQ(EiCiiVatDateCode(QStringLiteral("7")), QStringLiteral("7"));
  EXPECT_EQ(EiCiiVatDateCodeBack(QStringLiteral("72")), QStringLiteral("432"));
  EXPECT_EQ(EiCiiVatDateCodeBack(QString()), QString());
  EXPECT_TRUE(EiLooksLikeIban(QStringLiteral("DE02120300000000202051")));
  EXPECT_FALSE(EiLooksLikeIban(QStringLiteral("DE0212030000")));  // too short
  // Both country letters have to be capitals. This fits the write case in which a lower-case IBAN
  // ends up as ProprietaryID.
  EXPECT_FALSE(EiLooksLikeIban(QStringLiteral("De02120300000000202051")));
  // A letter in the third place, where the check digits belong, rules an IBAN out.
  EXPECT_FALSE(EiLooksLikeIban(QStringLiteral("DEX2120300000000202051")));
}

}  // namespace
