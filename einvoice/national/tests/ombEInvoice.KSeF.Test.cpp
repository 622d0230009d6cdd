// KSeF: the code maps and value rules as tables, the writer's and reader's edge cases, the
// error-case fixtures, and the EN 16931 examples written for a Polish seller against the schema.
#include "einvoice/national/ombEInvoice.KSeF.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"
#include "einvoice/xml/ombEInvoice.Cii.h"

#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Stands outside the anonymous namespace on purpose: inside it, this would declare a separate
// internal function and the call in the round-trip test would not link to the real one. The
// parameter list must stay equal to that of the definition.
void ChangeAsKSeFWrites(TeiInvoice& I);

namespace {

// Follows a path such as "Fa/FaWiersz/P_12" one name at a time within the FA(3) namespace. Once a
// step is not found, ANode stays null for the remaining names, so a missing parent and a missing
// leaf both give null.
const TeiXmlNode* At(const TeiXmlNode* ANode, const QString& APath)
{
  for (const QString& name : APath.split(u'/')) ANode = ANode ? EiXmlFind(ANode, EiNsKSeFFa3, name) : nullptr;
  return ANode;
}
// Returns a marker for an absent element, so that a test can tell it from an element that is there
// but empty, and a failed comparison prints something readable.
std::string TextAt(const TeiXmlNode* ANode, const char* APath)
{
  const TeiXmlNode* n = At(ANode, QString::fromLatin1(APath));
  return n ? n->Text().toStdString() : "<missing>";
}
// The local names of the children, joined with blanks.
std::string Children(const TeiXmlNode* ANode)
{
  QStringList names;
  // A null node gives an empty string, the same as an element without children. The order of the
  // names is the document order, so comparing the result checks the sequence too.
  if (ANode)
    for (const auto& c : ANode->Children()) names << c->LocalName();
  return names.join(u' ').toStdString();
}

// Wraps ABody in a Faktura root whose default namespace the body elements inherit, so the tests
// write them without a prefix. The parsed document is a temporary that is gone when the function
// returns, so the invoice must not point into it.
std::unique_ptr<TeiInvoice> Read(const char* ABody, const char* ANamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/")
{
  return EiReadKSeF(*TeiXmlDocument::Parse(QByteArray("<Faktura xmlns=\"") + ANamespace + "\">" + ABody + "</Faktura>"));
}

// Amounts and rates are passed as text and become decimals without a detour through double, so
// 13.8 + 9.2 is exactly 23 in the sums the tests compare.
TeiVatBreakdown& AddVat(TeiInvoice& I, const char* ACategory, const char* ARate, const char* ATaxable, const char* ATax)
{
  TeiVatBreakdown& v = *I.AddVat();
  v.Category = QString::fromLatin1(ACategory);
  v.Rate = EiDecimalOf(QString::fromLatin1(ARate));
  v.TaxableAmount = EiDecimalOf(QString::fromLatin1(ATaxable));
  v.TaxAmount = EiDecimalOf(QString::fromLatin1(ATax));
  return v;
}

// A Polish seller with a valid ten-digit NIP.
void MakePolishSeller(TeiParty& P)
{
  P.VatId = QStringLiteral("PL5260250274");
  // With a VAT id set and this field empty, the NIP can come from the VAT id alone; EiKSeFNip also
  // takes a tax registration id, as the case NipFromTaxId shows.
  P.TaxRegistrationId.clear();
  P.Address.CountryCode = QStringLiteral("PL");
}

// Moves the dates by the same number of days, which keeps their distances, such as issue to due
// date. Zero stands for "no date" and must stay zero, or an absent date would turn into a real one
// and the writer would put it out.
void ShiftDates(TeiInvoice& I, int ADays)
{
  for (double* d : {&I.IssueDate, &I.DueDate, &I.TaxPointDate, &I.ActualDeliveryDate, &I.PeriodStart, &I.PeriodEnd})
    if (*d != 0) *d += ADays;
  for (TeiPrecedingInvoice& p : I.PrecedingInvoices)
    if (p.IssueDate != 0) p.IssueDate += ADays;
  for (auto& l : I.Lines())
    for (double* d : {&l->PeriodStart, &l->PeriodEnd})
      if (*d != 0) *d += ADays;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Code maps and value rules

struct TKSeFTextCase {
  const char* Name;
  // Holds the call and not its result: the conversion runs inside the test body, where a failure
  // belongs to the named case, and not while the table is being built.
  std::function<QString()> Run;
  const char* Out;
};

class EiKSeFValueTest : public testing::TestWithParam<TKSeFTextCase> {};

TEST_P(EiKSeFValueTest, Gives) { EXPECT_EQ(GetParam().Run().toStdString(), GetParam().Out); }

TeiDecimal D(const char* AText) { return EiDecimalOf(QString::fromLatin1(AText)); }
QString S(const char* AText) { return QString::fromLatin1(AText); }
// Puts both out parameters into one text: "23" gives "S/23", and "none" stands for a rate without
// a value. The rate starts out without a value, so "none" means the lookup did not supply one.
QString Category(const char* ACode)
{
  QString category;
  TeiDecimal rate;
  EiKSeFCategoryOfRateCode(S(ACode), category, rate);
  return category + u'/' + (rate.HasValue() ? rate.ToString() : QStringLiteral("none"));
}
// Builds a party from the two fields EiKSeFNip draws on. The cases show that blanks and hyphens
// go, a PL prefix is cut in either letter case and a foreign prefix stays: "pl1-2 3" gives "123",
// "DE7-8" gives "DE78".
QString Nip(const char* AVatId, const char* ATaxId)
{
  TeiParty p;
  p.VatId = S(AVatId);
  p.TaxRegistrationId = S(ATaxId);
  return EiKSeFNip(p);
}

// Amounts lose trailing zeros, and an absent one is written as 0. The last argument of the index
// and rate functions decides between the two reverse-charge codes: AE gives index 9 and "np II"
// when true, 10 and "oo" when false. Rates 23 and 22 share index 1, while a standard rate without
// a field of its own, such as 19, falls to index 5 and has no rate code. Code lookup is exact: a
// second blank in "0  KR" makes it unknown, which reads as S without a rate.
const TKSeFTextCase kValueCases[] = {
    {"Amount100", [] { return EiKSeFAmount(D("100.00")); }, "100"},
    {"AmountHalf", [] { return EiKSeFAmount(D("0.5")); }, "0.5"},
    {"AmountRounds", [] { return EiKSeFAmount(D("2.345")); }, "2.35"},
    {"AmountNegative", [] { return EiKSeFAmount(D("-12.50")); }, "-12.5"},
    {"AmountAbsent", [] { return EiKSeFAmount(TeiDecimal()); }, "0"},
    {"PriceEightDecimals", [] { return EiKSeFPrice(D("1.123456789")); }, "1.12345679"},
    {"QuantitySixDecimals", [] { return EiKSeFQuantity(D("2.0000004")); }, "2"},
    {"IndexS23", [] { return EiKSeFSummaryIndex(S("S"), D("23.00"), false); }, "1"},
    {"IndexS22", [] { return EiKSeFSummaryIndex(S("S"), D("22"), false); }, "1"},
    {"IndexS7", [] { return EiKSeFSummaryIndex(S("S"), D("7"), false); }, "2"},
    {"IndexS5", [] { return EiKSeFSummaryIndex(S("S"), D("5"), false); }, "3"},
    {"IndexS3", [] { return EiKSeFSummaryIndex(S("S"), D("3"), false); }, "4"},
    {"IndexS0", [] { return EiKSeFSummaryIndex(S("S"), D("0"), false); }, "5"},
    {"IndexS19", [] { return EiKSeFSummaryIndex(S("S"), D("19"), false); }, "5"},
    {"IndexZ", [] { return EiKSeFSummaryIndex(S("Z"), D("0"), false); }, "6_1"},
    {"IndexK", [] { return EiKSeFSummaryIndex(S("K"), D("0"), true); }, "6_2"},
    {"IndexG", [] { return EiKSeFSummaryIndex(S("G"), D("0"), false); }, "6_3"},
    {"IndexE", [] { return EiKSeFSummaryIndex(S("E"), D("0"), false); }, "7"},
    {"IndexO", [] { return EiKSeFSummaryIndex(S("O"), TeiDecimal(), false); }, "8"},
    {"IndexAEForeignEu", [] { return EiKSeFSummaryIndex(S("AE"), D("0"), true); }, "9"},
    {"IndexAEDomestic", [] { return EiKSeFSummaryIndex(S("AE"), D("0"), false); }, "10"},
    {"IndexL", [] { return EiKSeFSummaryIndex(S("L"), D("7"), false); }, "5"},
    {"RateS23", [] { return EiKSeFRateCode(S("S"), D("23.00"), false); }, "23"},
    {"RateS19", [] { return EiKSeFRateCode(S("S"), D("19"), false); }, ""},
    {"RateZ", [] { return EiKSeFRateCode(S("Z"), D("0"), false); }, "0 KR"},
    {"RateK", [] { return EiKSeFRateCode(S("K"), D("0"), false); }, "0 WDT"},
    {"RateG", [] { return EiKSeFRateCode(S("G"), D("0"), false); }, "0 EX"},
    {"RateE", [] { return EiKSeFRateCode(S("E"), D("0"), false); }, "zw"},
    {"RateAEForeignEu", [] { return EiKSeFRateCode(S("AE"), D("0"), true); }, "np II"},
    {"RateAEDomestic", [] { return EiKSeFRateCode(S("AE"), D("0"), false); }, "oo"},
    {"RateO", [] { return EiKSeFRateCode(S("O"), D("0"), false); }, "np I"},
    {"RateM", [] { return EiKSeFRateCode(S("M"), D("0"), false); }, ""},
    {"Code23", [] { return Category("23"); }, "S/23"},
    {"CodeNpII", [] { return Category("np II"); }, "AE/0"},
    {"CodeOo", [] { return Category("oo"); }, "AE/0"},
    {"CodeZw", [] { return Category("zw"); }, "E/0"},
    {"Code0KR", [] { return Category("0 KR"); }, "Z/0"},
    {"Code0WDT", [] { return Category("0 WDT"); }, "K/0"},
    {"Code0EX", [] { return Category("0 EX"); }, "G/0"},
    {"CodeNpI", [] { return Category("np I"); }, "O/0"},
    {"CodeWithSecondBlank", [] { return Category("0  KR"); }, "S/none"},
    {"NipPolish", [] { return Nip("pl1-2 3", ""); }, "123"},
    {"NipFromTaxId", [] { return Nip("", "45 6"); }, "456"},
    {"NipForeign", [] { return Nip("DE7-8", ""); }, "DE78"},
    {"EuGR", [] { return S(EiIsEuMember(S("GR")) ? "yes" : "no"); }, "yes"},
    {"EuEL", [] { return S(EiIsEuMember(S("EL")) ? "yes" : "no"); }, "yes"},
    {"EuCH", [] { return S(EiIsEuMember(S("CH")) ? "yes" : "no"); }, "no"},
    {"EuLowerCase", [] { return S(EiIsEuMember(S("gb")) ? "yes" : "no"); }, "no"},
};

// The case name becomes part of the test name, so it has to be unique in the table and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(KSeF, EiKSeFValueTest, testing::ValuesIn(kValueCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Writer

TEST(EiKSeFWriterTest, PolishSellerAndTheBuyerIdentification)
{
  struct TCase {
    const char* Country;
    const char* VatId;
    const char* Expected;
  };
  // Expected lists the children in document order, so a case fails on a wrong sequence as well as
  // on a wrong choice. An EU member gets KodUE with the number, another country KodKraju with
  // NrID, and a foreign buyer without a number BrakID.
  const TCase cases[] = {
      {"PL", "", "Nazwa"},                   // neither NIP nor BrakID
      {"GR", "GR123456789", "KodUE NrVatUE Nazwa"},
      {"CH", "CHE-1", "KodKraju NrID Nazwa"},
      {"US", "", "BrakID Nazwa"},
  };
  for (const TCase& c : cases) {
    TeiInvoice inv;
    inv.CurrencyCode = QStringLiteral("PLN");
    MakePolishSeller(inv.Seller);
    inv.Buyer.Name = QStringLiteral("B");
    inv.Buyer.Address.CountryCode = S(c.Country);
    inv.Buyer.VatId = S(c.VatId);
    QStringList warnings;
    const auto doc = EiWriteKSeF(inv, &warnings);
    EXPECT_EQ(TextAt(doc->Root(), "Podmiot1/PrefiksPodatnika"), "PL");
    EXPECT_EQ(TextAt(doc->Root(), "Podmiot1/DaneIdentyfikacyjne/NIP"), "5260250274");
    // Holds for each of the four buyers: one without any identification is written without a
    // warning too.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'|').toStdString();
    EXPECT_EQ(Children(At(doc->Root(), QStringLiteral("Podmiot2/DaneIdentyfikacyjne"))), c.Expected) << c.Country;
  }
  // Greece is GR as a country code but EL as a VAT prefix. The writer has to translate the code
  // and cut the prefix from the number, so GR123456789 is split into EL and 123456789. Passing
  // null for the warnings is allowed.
  TeiInvoice inv;
  inv.Buyer.Address.CountryCode = QStringLiteral("GR");
  inv.Buyer.VatId = QStringLiteral("GR123456789");
  const auto doc = EiWriteKSeF(inv, nullptr);
  EXPECT_EQ(TextAt(doc->Root(), "Podmiot2/DaneIdentyfikacyjne/KodUE"), "EL");
  EXPECT_EQ(TextAt(doc->Root(), "Podmiot2/DaneIdentyfikacyjne/NrVatUE"), "123456789");
  // Nine digits after the prefix, one short of a NIP. The writer reports this in the list and does
  // not throw.
  inv.Seller.VatId = QStringLiteral("PL123456789");
  QStringList warnings;
  EiWriteKSeF(inv, &warnings);
  EXPECT_TRUE(warnings.contains(QStringLiteral("KSeF verlangt die zehnstellige NIP des Verkäufers.")));
}

// The entries go in out of order to show that the output follows the field index and not the
// breakdown. The two entries at 23 percent are merged into one pair of fields.
TEST(EiKSeFWriterTest, SummaryFieldsStandInFixedOrderAndAreSummed)
{
  TeiInvoice inv;
  inv.CurrencyCode = QStringLiteral("EUR");
  // The exchange rate to PLN. It is needed for the fields ending in W, which repeat the tax in PLN
  // when the invoice is in another currency.
  inv.Extensions.insert(QStringLiteral("PL.KursWaluty"), QStringLiteral("4.25"));
  AddVat(inv, "Z", "0", "7", "0");
  AddVat(inv, "S", "8", "50", "4");
  AddVat(inv, "S", "23", "60", "13.8");
  AddVat(inv, "S", "23", "40", "9.2");
  // 19 percent has no field of its own and lands in index 5; the expected list below has no W
  // field for that index, although the invoice is in EUR.
  AddVat(inv, "S", "19", "10", "1.9");
  QStringList warnings;
  const auto doc = EiWriteKSeF(inv, &warnings);
  const TeiXmlNode* fa = At(doc->Root(), QStringLiteral("Fa"));
  QStringList fields;
  for (const auto& c : fa->Children())
    if (c->LocalName().startsWith(u"P_13") || c->LocalName().startsWith(u"P_14")) fields << c->LocalName();
  EXPECT_EQ(fields.join(u' ').toStdString(), "P_13_1 P_14_1 P_14_1W P_13_2 P_14_2 P_14_2W P_13_5 P_14_5 P_13_6_1");
  // 60 + 40 = 100 taxable, 13.8 + 9.2 = 23 tax, and 23 * 4.25 = 97.75 in PLN.
  EXPECT_EQ(TextAt(fa, "P_13_1"), "100");
  EXPECT_EQ(TextAt(fa, "P_14_1"), "23");
  EXPECT_EQ(TextAt(fa, "P_14_1W"), "97.75");
  EXPECT_FALSE(warnings.join(u'|').contains(QStringLiteral("PL.KursWaluty")));
  // The same invoice without the rate: the PLN field is left out, not filled with zero or with the
  // EUR amount, and the caller gets a warning.
  inv.Extensions.clear();
  warnings.clear();
  EXPECT_EQ(At(EiWriteKSeF(inv, &warnings)->Root(), QStringLiteral("Fa/P_14_1W")), nullptr);
  EXPECT_TRUE(warnings.contains(
      QStringLiteral("KSeF: bei Fremdwährung muss der Steuerbetrag in PLN angegeben werden (Kurs PL.KursWaluty fehlt).")));
}

// Buyer country decides in three places that must agree: the summary field, the rate code of the
// line and the annotation P_18. A German buyer gives P_13_9, "np II" and 2; a Polish one gives
// P_13_10, "oo" and 1.
TEST(EiKSeFWriterTest, ReverseChargeDependsOnTheBuyer)
{
  for (const bool german : {true, false}) {
    TeiInvoice inv;
    inv.Buyer.Address.CountryCode = german ? QStringLiteral("DE") : QStringLiteral("PL");
    AddVat(inv, "AE", "0", "100", "0");
    TeiInvoiceLine& l = *inv.AddLine();
    l.VatCategory = QStringLiteral("AE");
    // A rate of zero, not an absent one: the two are different values of TeiDecimal.
    l.VatRate = TeiDecimal::Zero();
    const auto doc = EiWriteKSeF(inv, nullptr);
    EXPECT_NE(At(doc->Root(), german ? QStringLiteral("Fa/P_13_9") : QStringLiteral("Fa/P_13_10")), nullptr);
    EXPECT_EQ(TextAt(doc->Root(), "Fa/FaWiersz/P_12"), german ? "np II" : "oo");
    EXPECT_EQ(TextAt(doc->Root(), "Fa/Adnotacje/P_18"), german ? "2" : "1");
  }
}

// Since 19 percent has no code for P_12, the rate goes to P_12_XII as a plain number, and P_12
// must then be absent. The test also covers how price and line discount are worked out.
TEST(EiKSeFWriterTest, LineRateOutsideTheCodesGoesToP12XII)
{
  TeiInvoice inv;
  TeiInvoiceLine& l = *inv.AddLine();
  l.VatCategory = QStringLiteral("S");
  l.VatRate = D("19.00");
  l.Quantity = D("3");
  l.NetPrice = D("10");
  l.PriceBaseQuantity = D("2");
  // The minus sign is a shorthand of this loop: it marks a charge, and the stored amount is
  // positive. This gives an allowance of 5 and a charge of 1.5.
  for (const char* amount : {"5", "-1.5"}) {
    l.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    l.AllowanceCharges.back()->Amount = D(amount).Abs();
    l.AllowanceCharges.back()->IsCharge = amount[0] == '-';
  }
  const auto doc = EiWriteKSeF(inv, nullptr);
  const TeiXmlNode* w = At(doc->Root(), QStringLiteral("Fa/FaWiersz"));
  EXPECT_EQ(TextAt(w, "P_12_XII"), "19");
  EXPECT_EQ(At(w, QStringLiteral("P_12")), nullptr);
  // The price is per two units, so P_9A holds 10 / 2 = 5, the price of one.
  EXPECT_EQ(TextAt(w, "P_9A"), "5");
  // Allowances less charges: 5 - 1.5 = 3.5. A surplus of charges would come out negative, which
  // the reader turns back into a charge.
  EXPECT_EQ(TextAt(w, "P_10"), "3.5");
  EXPECT_EQ(TextAt(w, "P_8B"), "3");
}

TEST(EiKSeFWriterTest, KindAnnotationsSettlementAndPayment)
{
  TeiInvoice inv;
  inv.TypeCode = QStringLiteral("381");
  AddVat(inv, "E", "0", "10", "0");
  // A negative rounding amount lowers what is to be paid, so it is written as a deduction of 0.02,
  // with the sign dropped, and not as a charge.
  inv.RoundingAmount = D("-0.02");
  inv.PayableAmount = D("9.98");
  inv.DueDate = EiIsoToDate(QStringLiteral("2024-02-01"));
  QStringList warnings;
  auto doc = EiWriteKSeF(inv, &warnings);
  // The creation time differs from run to run, so its form is checked and not its value: UTC with
  // a trailing Z and whole seconds.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                  .match(S(TextAt(doc->Root(), "Naglowek/DataWytworzeniaFa").c_str()))
                  .hasMatch());
  EXPECT_EQ(TextAt(doc->Root(), "Fa/RodzajFaktury"), "KOR");
  EXPECT_TRUE(warnings.contains(QStringLiteral("KSeF: Korrektur ohne Bezug auf die ursprüngliche Rechnung (BG-3).")));
  // The breakdown entry has category E but no exemption reason; the writer then fills in a general
  // legal basis.
  EXPECT_EQ(TextAt(doc->Root(), "Fa/Adnotacje/Zwolnienie/P_19A"), "art. 43 ust. 1 ustawy o VAT");
  EXPECT_EQ(Children(At(doc->Root(), QStringLiteral("Fa/Rozliczenie"))), "Odliczenia SumaOdliczen DoZaplaty");
  EXPECT_EQ(TextAt(doc->Root(), "Fa/Rozliczenie/SumaOdliczen"), "0.02");
  // Without a payment means and an account, the due date alone is enough to produce the payment
  // block.
  EXPECT_EQ(Children(At(doc->Root(), QStringLiteral("Fa/Platnosc"))), "TerminPlatnosci");

  // Goes on with the same invoice, so the due date, the payable amount and the exempt entry are
  // still set. Type 386 falls back to the plain kind VAT, with a warning.
  inv.TypeCode = QStringLiteral("386");
  // Without a rounding amount the settlement block disappears, although the payable amount is
  // still there.
  inv.RoundingAmount = TeiDecimal();
  inv.Payment.MeansCode = QStringLiteral("ZZZ");
  warnings.clear();
  doc = EiWriteKSeF(inv, &warnings);
  EXPECT_EQ(TextAt(doc->Root(), "Fa/RodzajFaktury"), "VAT");
  EXPECT_TRUE(warnings.contains(QStringLiteral("KSeF: Vorauszahlungsrechnungen (ZAL) brauchen Bestelldaten; als VAT geschrieben.")));
  EXPECT_EQ(At(doc->Root(), QStringLiteral("Fa/Rozliczenie")), nullptr);
  EXPECT_EQ(TextAt(doc->Root(), "Fa/Platnosc/FormaPlatnosci"), "6");

  // The first transfer has nothing but a blank as its account and must be skipped, so one
  // RachunekBankowy is left. The second shows that blanks are taken out of the number.
  inv.Payment.CreditTransfers = {{QStringLiteral(" "), QStringLiteral("no number"), {}},
                                 {QStringLiteral("PL61 1090"), QStringLiteral("Bank"), QStringLiteral("WBKPPLPP")}};
  doc = EiWriteKSeF(inv, nullptr);
  EXPECT_EQ(Children(At(doc->Root(), QStringLiteral("Fa/Platnosc"))), "TerminPlatnosci FormaPlatnosci RachunekBankowy");
  EXPECT_EQ(TextAt(doc->Root(), "Fa/Platnosc/RachunekBankowy/NrRB"), "PL611090");
}

// ---------------------------------------------------------------------------------------------
// Reader

TEST(EiKSeFReaderTest, AcceptsTheTemplateRepositoryOnly)
{
  EXPECT_TRUE(Read("<Podmiot1><DaneIdentyfikacyjne><Nazwa>S</Nazwa></DaneIdentyfikacyjne></Podmiot1>")->Seller.VatId.isEmpty());
  // An older namespace of the same template repository is accepted too, and the specification
  // still reads as FA(3).
  EXPECT_EQ(Read("", "http://crd.gov.pl/wzor/2023/06/29/12648/")->Specification.toStdString(), "ksef:FA(3)");
  try {
    Read("", "http://example.org/faktura");
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message().toStdString(), "Keine KSeF-Rechnung (Faktura)");
  }
}

// One invoice carries many reader rules at once. The buyer address, the missing P_12 of the third
// line, and P_13_8 standing before P_13_7 are deliberate, so change the input together with the
// checks below.
TEST(EiKSeFReaderTest, AddressesLinesAndSummaries)
{
  const auto inv = Read(
      "<Podmiot1><DaneIdentyfikacyjne><NIP>1</NIP></DaneIdentyfikacyjne>"
      "<Adres><KodKraju>PL</KodKraju><AdresL1>ul. A 1</AdresL1><AdresL2>00-950 Warszawa</AdresL2></Adres></Podmiot1>"
      "<Podmiot2><DaneIdentyfikacyjne><NrID>X</NrID></DaneIdentyfikacyjne>"
      "<Adres><KodKraju>PL</KodKraju><AdresL1>-</AdresL1><AdresL2>Warszawa 00-950</AdresL2></Adres></Podmiot2>"
      "<Fa><KodWaluty>PLN</KodWaluty><P_13_1>90</P_13_1><P_14_1>20.7</P_14_1><P_13_5>10</P_13_5><P_13_8>5</P_13_8>"
      "<P_13_7>1</P_13_7><P_15>125.7</P_15>"
      "<Adnotacje><Zwolnienie><P_19>1</P_19><P_19A>art. 43</P_19A></Zwolnienie></Adnotacje>"
      "<DodatkowyOpis><Klucz>Uwagi</Klucz><Wartosc>a</Wartosc></DodatkowyOpis>"
      "<DodatkowyOpis><Klucz>K</Klucz><Wartosc>b</Wartosc></DodatkowyOpis>"
      "<FaWiersz><P_10>-5.004</P_10><P_11>60</P_11><P_12>22</P_12></FaWiersz>"
      "<FaWiersz><P_10>3</P_10><P_11>40</P_11><P_12>zw</P_12></FaWiersz>"
      "<FaWiersz><P_11>6</P_11></FaWiersz>"
      "<Platnosc><FormaPlatnosci>3</FormaPlatnosci></Platnosc></Fa>");
  // The second address line is split if it starts with a post code. The buyer's "Warszawa 00-950"
  // does not, so the whole text stays the city.
  EXPECT_EQ(inv->Seller.Address.PostCode.toStdString(), "00-950");
  EXPECT_EQ(inv->Seller.Address.City.toStdString(), "Warszawa");
  EXPECT_EQ(inv->Buyer.Address.City.toStdString(), "Warszawa 00-950");
  // A number from NrID has no VAT field to go to and becomes the legal registration.
  EXPECT_EQ(inv->Buyer.LegalRegistration.Value.toStdString(), "X");
  const auto& lines = inv->Lines();
  // Must stop the test on a wrong count, as the checks that follow index into the lines; the same
  // goes for the counts of the breakdown and the notes.
  ASSERT_EQ(lines.size(), 3u);
  // The sign of P_10 picks the kind: -5.004 becomes a charge with a positive amount and the reason
  // "Narzut", while 3 stays an allowance with the reason "Rabat".
  EXPECT_TRUE(lines[0]->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(lines[0]->AllowanceCharges[0]->Amount.ToString(2), "5.00");
  EXPECT_EQ(lines[0]->AllowanceCharges[0]->Reason.toStdString(), "Narzut");
  EXPECT_EQ(lines[1]->AllowanceCharges[0]->Reason.toStdString(), "Rabat");
  EXPECT_EQ(lines[1]->VatCategory.toStdString(), "E");
  // A line without P_12 is taken as S with no rate, and not as zero-rated.
  EXPECT_EQ(lines[2]->VatCategory.toStdString(), "S");
  EXPECT_FALSE(lines[2]->VatRate.HasValue());
  const auto& vat = inv->VatBreakdown;
  // The entries follow the index order 1, 5, 7, 8, although P_13_8 comes before P_13_7 in the
  // input.
  ASSERT_EQ(vat.size(), 4u);
  EXPECT_EQ(vat[0]->Rate.ToString(), "22");  // from the line, not the default 23
  EXPECT_FALSE(vat[1]->Rate.HasValue());  // the third line falls under index 5 and has no rate
  // P_13_5 has no P_14_5 beside it; the missing tax reads as zero and not as absent.
  EXPECT_EQ(vat[1]->TaxAmount.ToString(), "0");
  EXPECT_EQ(vat[2]->Category.toStdString(), "E");
  // P_19A goes to the exempt entry. The entry for O has no text of its own in the document and
  // gets a generated one, checked below.
  EXPECT_EQ(vat[2]->ExemptionReason.toStdString(), "art. 43");
  EXPECT_EQ(vat[3]->Category.toStdString(), "O");
  EXPECT_FALSE(vat[3]->Rate.HasValue());
  EXPECT_EQ(vat[3]->ExemptionReason.toStdString(), "KSeF P_13 (O)");
  ASSERT_EQ(inv->Notes.size(), 2u);
  // The key "Uwagi" marks a plain remark and leaves the subject code empty; another key, here "K",
  // is kept as the code.
  EXPECT_TRUE(inv->Notes[0].SubjectCode.isEmpty());
  EXPECT_EQ(inv->Notes[1].SubjectCode.toStdString(), "K");
  EXPECT_EQ(inv->Payment.MeansCode.toStdString(), "ZZZ");
  // Lines 106, breakdown 106: no balancing entry.
  EXPECT_TRUE(inv->AllowanceCharges.empty());
  EXPECT_EQ(inv->PayableAmount.ToString(), "125.7");
}

// The line amounts add up to 100 but the summary states 90. The reader closes the gap with an
// allowance of 100 - 90 = 10 at document level, in the category and rate of that summary, so that
// the totals of the invoice agree.
TEST(EiKSeFReaderTest, LinesAboveTheSummariesGiveAnAllowance)
{
  const auto inv = Read(
      "<Fa><P_13_1>90</P_13_1><P_14_1>20.7</P_14_1><FaWiersz><P_11>100</P_11><P_12>23</P_12></FaWiersz></Fa>");
  ASSERT_EQ(inv->AllowanceCharges.size(), 1u);
  const TeiAllowanceCharge& ac = *inv->AllowanceCharges[0];
  EXPECT_FALSE(ac.IsCharge);
  EXPECT_EQ(ac.Reason.toStdString(), "Rabat");
  EXPECT_EQ(ac.Amount.ToString(), "10");
  EXPECT_EQ(ac.VatCategory.toStdString(), "S");
  EXPECT_EQ(ac.VatRate.ToString(), "23");
  // The balancing entry has to be counted in the total as well, or the sum of allowances would
  // contradict the list.
  EXPECT_EQ(inv->AllowanceTotal.ToString(), "10");
}

// The error-case fixtures: what the XML parser or the root test refuses, what the schema
// refuses, and that every other one reads leniently.
struct TErrorCase {
  const char* File;
  const char* Outcome;  // "parse": not well-formed; "root": not KSeF; "read": read leniently
  // Independent of Outcome: a file can be read leniently and still break the schema, as most rows
  // of the table show.
  bool SchemaRefuses;
};

// GoogleTest finds this overload through the type's namespace, so it must stay in the same one.
// Without it, a failing case would be printed as the raw bytes of the struct.
inline void PrintTo(const TErrorCase& ACase, std::ostream* AOut) { *AOut << ACase.File; }

class EiKSeFErrorCaseTest : public testing::TestWithParam<TErrorCase> {};

TEST_P(EiKSeFErrorCaseTest, IsRefusedOrReadLeniently)
{
  const TErrorCase& c = GetParam();
  const QString path = FvTestCorpusDir() + QStringLiteral("/national/ksef-fa3-ksefuj/test-fixtures/error-cases/") + S(c.File);
  // Moves from "read" to "root" or "parse" as the steps go on. The value it has when an exception
  // arrives tells which step failed.
  QString outcome = QStringLiteral("read");
  std::unique_ptr<TeiXmlDocument> doc;
  try {
    doc = TeiXmlDocument::Parse(FvTestReadFile(path));
    // Set before the reader is called, because the reader is expected to throw on such a root and
    // the handler needs to know that parsing had already succeeded.
    if (!EiIsKSeF(doc.get())) outcome = QStringLiteral("root");
    EiReadKSeF(*doc);
  } catch (const EeiXmlError& e) {
    // Still "read" means the parser threw, or the reader did so on a KSeF root. A reader that
    // became strict would therefore turn up as "parse" in a row that expects "read".
    if (outcome == u"read") outcome = QStringLiteral("parse");
    if (outcome == u"root") {
      EXPECT_EQ(e.Message().toStdString(), "Keine KSeF-Rechnung (Faktura)");
    }
  }
  EXPECT_EQ(outcome.toStdString(), c.Outcome);
  const TNationalFormat* ksef = nullptr;
  for (const TNationalFormat& f : NationalFormats())
    if (QLatin1StringView(f.Name) == QLatin1StringView("KSeF")) ksef = &f;
  ASSERT_NE(ksef, nullptr);
  // The result is keyed by file path, and a file without an entry counts as valid.
  const QHash<QString, QString> errors = NationalSchemaErrors(*ksef, {path});
  // An entry without a path belongs to no file and says nothing about this case, so the test stops
  // there and shows its text.
  ASSERT_FALSE(errors.contains(QString())) << errors.value(QString()).toStdString();
  // Compares both ways: a file the schema newly accepts fails just like one it newly refuses.
  EXPECT_EQ(errors.contains(path), c.SchemaRefuses) << errors.value(path).toStdString();
}

// Rows with false break rules that the schema does not express, such as wrong tax sums or
// duplicate line numbers. Files that are not well-formed or lack the namespace count as refused by
// the schema too.
const TErrorCase kErrorCases[] = {
    {"01-missing-p15.xml", "read", true},
    {"02-wrong-element-order.xml", "read", true},
    {"03-typo-in-element-name.xml", "read", true},
    {"04-missing-adnotacje-fields.xml", "read", true},
    {"05-jst1-without-podmiot3.xml", "read", false},
    {"06-foreign-buyer-wrong-tax-rate.xml", "read", true},
    {"07-polish-nip-in-nrvatue.xml", "read", true},
    {"08-gtu-wrong-format.xml", "read", true},
    {"09-excessive-decimal-places.xml", "read", true},
    {"10-selection-logic-violation.xml", "read", true},
    {"11-currency-inconsistency.xml", "read", true},
    {"12-number-formatting-errors.xml", "read", true},
    {"13-malformed-xml.xml", "parse", true},
    {"14-corrective-invoice-errors.xml", "read", true},
    {"15-payment-date-errors.xml", "read", true},
    {"16-invalid-xml-characters.xml", "parse", true},
    {"17-gv1-without-podmiot3.xml", "read", false},
    {"18-missing-namespace.xml", "root", true},
    {"19-empty-required-fields.xml", "read", true},
    {"20-invalid-dates.xml", "read", true},
    {"21-wrong-tax-calculation.xml", "read", false},
    {"22-invalid-country-codes.xml", "read", true},
    {"23-missing-bank-account-validation.xml", "read", false},
    {"24-duplicate-line-numbers.xml", "read", false},
    {"25-negative-quantities.xml", "read", false},
};

INSTANTIATE_TEST_SUITE_P(KSeF, EiKSeFErrorCaseTest, testing::ValuesIn(kErrorCases), [](const auto& I) {
  // Test names allow letters, digits and underscores, so the extension is cut and hyphens are
  // replaced: "01-missing-p15.xml" gives "F01_missing_p15".
  std::string name = I.param.File;
  name = name.substr(0, name.find('.'));
  for (char& c : name)
    if (c == '-') c = '_';
  return "F" + name;
});

// The EN 16931 examples have foreign sellers, which KSeF does not take; with a Polish seller
// what the writer makes must be schema-valid, and the round trip keeps what both carry.
TEST(EiKSeFCiiTest, ExamplesForAPolishSellerAreValidAndReadBack)
{
  const TNationalFormat* ksef = nullptr;
  for (const TNationalFormat& f : NationalFormats())
    if (QLatin1StringView(f.Name) == QLatin1StringView("KSeF")) ksef = &f;
  ASSERT_NE(ksef, nullptr);
  const QDir dir(FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/examples"));
  const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  // An empty directory would run the loop zero times and pass without checking anything.
  ASSERT_FALSE(names.isEmpty());
  QStringList failures, outputs;
  for (const QString& name : names) {
    const auto expected = EiReadCii(*TeiXmlDocument::Parse(FvTestReadFile(dir.filePath(name))));
    MakePolishSeller(expected->Seller);
    // KSeF takes no dates before its start in 2016; the examples are older.
    ShiftDates(*expected, 11 * 365 + 3);
    QByteArray bytes;
    const auto second = EiReadKSeF(*NationalWriteAndParse(*ksef, *expected, nullptr, &bytes));
    // Comes after writing, so that the writer gets the untouched invoice. Applied earlier, it
    // would remove the very data whose treatment by the writer is under test.
    ChangeAsKSeFWrites(*expected);
    const QStringList diff = EiCompareInvoices(*expected, *second);
    // Differences are collected and reported together at the end, so one run shows every example
    // that fails.
    if (!diff.isEmpty()) failures << name + QStringLiteral(":\n    ") + diff.join(QStringLiteral("\n    "));
    const QString out = FvTestTempDir() + QStringLiteral("/ksef-pl-") + name;
    ASSERT_TRUE(FvTestWriteFile(out, bytes));
    outputs << out;
  }
  // Example data that does not fit KSeF's value rules; the writer leaves that to validation.
  const std::pair<const char*, const char*> known[] = {
      {"XRechnung-O.xml", "Email"},                // 'XX', shorter than 3 characters
      {"CII-BR-CO-10-RoundingIssue.xml", "NrRB"},  // account shorter than 10 characters
      {"CII_example5.xml", "NrRB"},                // account 'A'
  };
  // The written files are checked in a single call after the loop, and the keys of the result are
  // the output paths, which end in the example's file name.
  const QHash<QString, QString> errors = NationalSchemaErrors(*ksef, outputs);
  for (auto it = errors.begin(); it != errors.end(); ++it) {
    bool expected = false;
    for (const auto& [file, element] : known)
      expected |= it.key().endsWith(S(file)) && it.value().contains(QStringLiteral("element %1:").arg(S(element)));
    if (!expected) failures << it.key() + QStringLiteral(": ") + it.value();
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Registry

TEST(EiKSeFRegistryTest, ReadsAndWritesThroughTheRegistry)
{
  // Needed before the first read, since EiReadInvoiceBytes and EiWriteInvoiceBytes are given no
  // KSeF function here and depend on the registry to find one.
  EiRegisterNationalFormats();
  const auto inv = EiReadInvoiceBytes(FvTestReadFile(FvTestCorpusDir() + QStringLiteral("/national/ksef-fa3-ksefuj/test-fixtures/official-examples/FA_3_Przykład_1.xml")));
  ASSERT_FALSE(inv->Lines().empty());
  const auto doc = TeiXmlDocument::Parse(EiWriteInvoiceBytes(*inv, epKSeF, nullptr));
  EXPECT_EQ(EiDetectSyntax(doc.get()), esKSeF);
  const auto again = EiReadInvoice(*doc);
  EXPECT_EQ(again->Id, inv->Id);
  EXPECT_EQ(again->Specification.toStdString(), "ksef:FA(3)");
  // Registers the KSeF syntax again with two empty arguments, so that the functions entered at the
  // top of this test do not stay in place for tests that run later in the same process.
  EiRegisterFormat(esKSeF, {}, {});
}
