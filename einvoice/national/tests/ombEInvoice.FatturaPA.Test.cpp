// FatturaPA: the code maps and value rules as tables, and the writer's and reader's edge cases.
#include "einvoice/national/ombEInvoice.FatturaPA.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <gtest/gtest.h>

// ---------------------------------------------------------------------------------------------
// Code maps

struct TCodeCase {
  // Used as the last part of the test name, so it must be unique in the table and free of
  // punctuation.
  const char* Name;
  // Any map that takes and returns a QString fits here, which lets one test body serve both
  // directions.
  QString (*Map)(const QString&);
  const char* In;
  const char* Out;
};

// Exists to bind the row type to the suite; there is no set-up or shared state.
class EiFatturaPACodeMapTest : public testing::TestWithParam<TCodeCase> {};

TEST_P(EiFatturaPACodeMapTest, Maps)
{
  // Converted to std::string so that Out is compared by content and a failure shows plain text.
  EXPECT_EQ(GetParam().Map(QString::fromUtf8(GetParam().In)).toStdString(), GetParam().Out);
}

// Each pair of maps loses detail one way. TD02 and TD03 both become 386, and 386 goes back to
// TD02; MP19, MP20 and MP21 all become 59, and 59 goes back to MP19. Natura codes are grouped by
// their beginning: N6.3 gives AE, but AE is written as N6.9. An empty Natura means the standard
// category S, and S in turn has no Natura. Unknown input takes a default, such as TD01, 380, MP05
// or O, and td04 in lower case counts as unknown.
const TCodeCase kCodeCases[] = {
    {"Doc380", EiFatturaPADocumentType, "380", "TD01"},
    {"Doc386", EiFatturaPADocumentType, "386", "TD02"},
    {"Doc381", EiFatturaPADocumentType, "381", "TD04"},
    {"Doc383", EiFatturaPADocumentType, "383", "TD05"},
    {"Doc384", EiFatturaPADocumentType, "384", "TD01"},
    {"Doc389", EiFatturaPADocumentType, "389", "TD01"},
    {"Doc326", EiFatturaPADocumentType, "326", "TD01"},
    {"Doc875", EiFatturaPADocumentType, "875", "TD01"},
    {"Doc396", EiFatturaPADocumentType, "396", "TD01"},
    {"DocEmpty", EiFatturaPADocumentType, "", "TD01"},
    {"TypeTD04", EiFatturaPATypeCode, "TD04", "381"},
    {"TypeTD02", EiFatturaPATypeCode, "TD02", "386"},
    {"TypeTD03", EiFatturaPATypeCode, "TD03", "386"},
    {"TypeTD05", EiFatturaPATypeCode, "TD05", "383"},
    {"TypeTD01", EiFatturaPATypeCode, "TD01", "380"},
    {"TypeTD06", EiFatturaPATypeCode, "TD06", "380"},
    {"TypeTD24", EiFatturaPATypeCode, "TD24", "380"},
    {"TypeLowerCase", EiFatturaPATypeCode, "td04", "380"},
    {"TypeEmpty", EiFatturaPATypeCode, "", "380"},
    {"Mode10", EiFatturaPAPaymentMode, "10", "MP01"},
    {"Mode20", EiFatturaPAPaymentMode, "20", "MP02"},
    {"Mode30", EiFatturaPAPaymentMode, "30", "MP05"},
    {"Mode31", EiFatturaPAPaymentMode, "31", "MP05"},
    {"Mode58", EiFatturaPAPaymentMode, "58", "MP05"},
    {"Mode42", EiFatturaPAPaymentMode, "42", "MP05"},
    {"Mode48", EiFatturaPAPaymentMode, "48", "MP08"},
    {"Mode54", EiFatturaPAPaymentMode, "54", "MP08"},
    {"Mode55", EiFatturaPAPaymentMode, "55", "MP08"},
    {"Mode59", EiFatturaPAPaymentMode, "59", "MP19"},
    {"Mode49", EiFatturaPAPaymentMode, "49", "MP16"},
    {"Mode57", EiFatturaPAPaymentMode, "57", "MP05"},
    {"ModeEmpty", EiFatturaPAPaymentMode, "", "MP05"},
    {"MeansMP01", EiFatturaPAMeansCode, "MP01", "10"},
    {"MeansMP02", EiFatturaPAMeansCode, "MP02", "20"},
    {"MeansMP08", EiFatturaPAMeansCode, "MP08", "48"},
    {"MeansMP19", EiFatturaPAMeansCode, "MP19", "59"},
    {"MeansMP20", EiFatturaPAMeansCode, "MP20", "59"},
    {"MeansMP21", EiFatturaPAMeansCode, "MP21", "59"},
    {"MeansMP16", EiFatturaPAMeansCode, "MP16", "49"},
    {"MeansMP05", EiFatturaPAMeansCode, "MP05", "58"},
    {"MeansMP23", EiFatturaPAMeansCode, "MP23", "58"},
    {"MeansEmpty", EiFatturaPAMeansCode, "", "58"},
    {"NaturaE", EiFatturaPANatura, "E", "N4"},
    {"NaturaO", EiFatturaPANatura, "O", "N2.2"},
    {"NaturaG", EiFatturaPANatura, "G", "N3.1"},
    {"NaturaK", EiFatturaPANatura, "K", "N3.2"},
    {"NaturaZ", EiFatturaPANatura, "Z", "N3.6"},
    {"NaturaAE", EiFatturaPANatura, "AE", "N6.9"},
    {"NaturaS", EiFatturaPANatura, "S", ""},
    {"NaturaL", EiFatturaPANatura, "L", ""},
    {"NaturaEmpty", EiFatturaPANatura, "", ""},
    {"CategoryEmpty", EiFatturaPACategory, "", "S"},
    {"CategoryN4", EiFatturaPACategory, "N4", "E"},
    {"CategoryN31", EiFatturaPACategory, "N3.1", "G"},
    {"CategoryN32", EiFatturaPACategory, "N3.2", "K"},
    {"CategoryN35", EiFatturaPACategory, "N3.5", "Z"},
    {"CategoryN36", EiFatturaPACategory, "N3.6", "Z"},
    {"CategoryN5", EiFatturaPACategory, "N5", "Z"},
    {"CategoryN63", EiFatturaPACategory, "N6.3", "AE"},
    {"CategoryN1", EiFatturaPACategory, "N1", "O"},
    {"CategoryN21", EiFatturaPACategory, "N2.1", "O"},
    {"CategoryN7", EiFatturaPACategory, "N7", "O"},
    {"CategoryUnknown", EiFatturaPACategory, "X9", "O"},
};
// Without this the parameterised test has no rows to run. The lambda supplies the readable test
// names.
INSTANTIATE_TEST_SUITE_P(FatturaPA, EiFatturaPACodeMapTest, testing::ValuesIn(kCodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Value rules

struct TNumberCase {
  const char* Name;
  // The formatter under test, either for amounts or for prices.
  QString (*Form)(const TeiDecimal&);
  const char* In;  // nullptr: a decimal without value
  const char* Out;
};

// Carries the row type for the two number formatters.
class EiFatturaPANumberTest : public testing::TestWithParam<TNumberCase> {};

TEST_P(EiFatturaPANumberTest, Writes)
{
  // Keeps "no value" apart from zero: a null In gives a default-constructed decimal, while "0" is
  // parsed. Both are expected to print as 0.00.
  const TeiDecimal value = GetParam().In ? TeiDecimal::Parse(QString::fromLatin1(GetParam().In)) : TeiDecimal();
  EXPECT_EQ(GetParam().Form(value).toStdString(), GetParam().Out);
}

// Amounts have exactly two decimals, and halves round away from zero: 2.005 becomes 2.01 and
// -2.005 becomes -2.01. Prices have at least two and at most eight decimals. So 4.50000 is cut
// back to 4.50, 2.125 stays as it is, and 1.000000005 rounds at the ninth decimal to 1.00000001.
const TNumberCase kNumberCases[] = {
    {"AmountPads", EiFatturaPAAmount, "12.5", "12.50"},
    {"AmountZero", EiFatturaPAAmount, "0", "0.00"},
    {"AmountEmpty", EiFatturaPAAmount, nullptr, "0.00"},
    {"AmountRoundsNegative", EiFatturaPAAmount, "-3.456", "-3.46"},
    {"AmountHalfAwayUp", EiFatturaPAAmount, "2.005", "2.01"},
    {"AmountHalfAwayDown", EiFatturaPAAmount, "-2.005", "-2.01"},
    {"PriceInteger", EiFatturaPAPrice, "7", "7.00"},
    {"PriceOneDecimal", EiFatturaPAPrice, "1.5", "1.50"},
    {"PriceThree", EiFatturaPAPrice, "3", "3.00"},
    {"PriceKeepsDecimals", EiFatturaPAPrice, "2.125", "2.125"},
    {"PriceSmall", EiFatturaPAPrice, "0.125", "0.125"},
    {"PriceRoundsTo8", EiFatturaPAPrice, "1.123456789", "1.12345679"},
    {"PriceRoundsHalfAway", EiFatturaPAPrice, "1.000000005", "1.00000001"},
    {"PriceTrailingZeros", EiFatturaPAPrice, "4.50000", "4.50"},
    {"PriceEmpty", EiFatturaPAPrice, nullptr, "0.00"},
};
// Prefix, suite and Name together form the full test name, which is what a test filter matches.
INSTANTIATE_TEST_SUITE_P(FatturaPA, EiFatturaPANumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TTextCase {
  const char* Name;
  // UTF-16, so that rows can give characters as escapes and do not depend on the encoding of the
  // source file. The text ends at the first zero unit.
  const char16_t* In;
  // Longest result allowed, counted after replacement and not on the input.
  int Max;
  const char16_t* Out;
};

// Separate suite because the function under test takes a length besides the text and does not fit
// the function pointers above.
class EiFatturaPATextTest : public testing::TestWithParam<TTextCase> {};

TEST_P(EiFatturaPATextTest, Converts)
{
  EXPECT_EQ(EiFatturaPAText(QString::fromUtf16(GetParam().In), GetParam().Max), QString::fromUtf16(GetParam().Out));
}

// Characters up to U+00FF pass, typographic ones get a plain spelling, and the rest become a
// question mark. Tab, line feed and carriage return turn into spaces, other control characters
// into question marks. A character beyond the BMP takes two UTF-16 units but must give one
// question mark. Replacement comes before cutting: the euro sign plus "uro" grows to "EURuro", and
// a limit of 3 leaves "EUR". Cutting first would give a longer result than allowed.
const TTextCase kTextCases[] = {
    {"Plain", u"Fattura 12", 60, u"Fattura 12"},
    {"Latin1Kept", u"Caff\u00e8 \u00a0\u00ff", 60, u"Caff\u00e8 \u00a0\u00ff"},
    {"Dashes", u"a\u2013b\u2014c\u2212d", 60, u"a-b-c-d"},
    {"SingleQuotes", u"\u2018x\u2019\u201a", 60, u"'x''"},
    {"DoubleQuotes", u"\u201cx\u201d\u201e", 60, u"\"x\"\""},
    {"Ellipsis", u"und\u2026", 60, u"und..."},
    {"Euro", u"5 \u20ac", 60, u"5 EUR"},
    {"PolishL", u"\u0142\u00f3d\u017a", 60, u"?\u00f3d?"},
    {"Controls", u"a\tb\nc\rd\u0001e\u007f\u0085", 60, u"a b c d?e??"},
    {"CharacterBeyondBmp", u"a\U0001F600b", 60, u"a?b"},
    {"CutAfterReplacing", u"\u20acuro", 3, u"EUR"},
    {"CutPlain", u"abcdef", 4, u"abcd"},
    {"NothingTrimmed", u"  x  ", 60, u"  x  "},
    {"Empty", u"", 10, u""},
};
// Names appear in the test output in place of the UTF-16 pointers, which would say little.
INSTANTIATE_TEST_SUITE_P(FatturaPA, EiFatturaPATextTest, testing::ValuesIn(kTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Characters other than ASCII letters and digits are dropped, not replaced. If nothing is left the
// result is "1", so callers never get an empty number.
TEST(EiFatturaPAValueTest, AlphanumericKeepsAsciiLettersAndDigits)
{
  EXPECT_EQ(EiFatturaPAAlphanumeric(QStringLiteral("2024/INV-17")), QStringLiteral("2024INV17"));
  EXPECT_EQ(EiFatturaPAAlphanumeric(QStringLiteral("///")), QStringLiteral("1"));
  EXPECT_EQ(EiFatturaPAAlphanumeric(QString()), QStringLiteral("1"));
  // The escape takes exactly four hex digits, so the text is an accented e followed by 02. The
  // accented letter goes and both digits stay.
  EXPECT_EQ(EiFatturaPAAlphanumeric(QStringLiteral("Nr. \u00e802")), QStringLiteral("Nr02"));
}

// A key that is present with an empty value must give the default, just like a missing key.
// Otherwise an empty extension would end up as an empty element in the XML.
TEST(EiFatturaPAValueTest, ExtensionTreatsEmptyValueAsAbsent)
{
  TeiInvoice inv;
  inv.Extensions.insert(QStringLiteral("IT.RegimeFiscale"), QString());
  inv.Extensions.insert(QStringLiteral("IT.CodiceCUP"), QStringLiteral("CUP1"));
  EXPECT_EQ(EiFatturaPAExtension(inv, QStringLiteral("IT.RegimeFiscale"), QStringLiteral("RF01")), QStringLiteral("RF01"));
  EXPECT_EQ(EiFatturaPAExtension(inv, QStringLiteral("IT.CodiceCUP"), QStringLiteral("x")), QStringLiteral("CUP1"));
  EXPECT_EQ(EiFatturaPAExtension(inv, QStringLiteral("IT.Missing"), QString()), QString());
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Builds a domestic invoice with one line, 4 x 25 = 100 at 22 %. The caller owns it and may change
// it. It sets no street, postcode, VAT breakdown or payable amount; tests that need those add
// them, and some rely on their absence.
std::unique_ptr<TeiInvoice> SmallInvoice()
{
  auto inv = std::make_unique<TeiInvoice>();
  // Contains a slash and a hyphen, which the sending number must lose.
  inv->Id = QStringLiteral("2024/INV-17");
  inv->IssueDate = EiIsoToDate(QStringLiteral("2024-03-01"));
  inv->Seller.Name = QStringLiteral("Venditore S.r.l.");
  inv->Seller.VatId = QStringLiteral("IT01234567890");
  inv->Seller.Address.CountryCode = QStringLiteral("IT");
  inv->Buyer.Name = QStringLiteral("Cliente S.p.A.");
  inv->Buyer.VatId = QStringLiteral("IT09876543210");
  inv->Buyer.Address.CountryCode = QStringLiteral("IT");
  TeiInvoiceLine* line = inv->AddLine();
  line->ItemName = QStringLiteral("Servizio");
  line->Quantity = 4;
  line->NetPrice = 25;
  line->NetAmount = 100;
  line->VatRate = 22;
  line->VatCategory = QStringLiteral("S");
  return inv;
}

// Namespace argument for the lookups below the root, whose elements are unqualified.
const QString kNoNs;
// Follows the path from ANode and returns the text, or a marker when an element is missing. The
// marker also serves as an expected value in tests that want an element to be absent. It returns a
// copy, so the document may be a temporary.
QString At(const TeiXmlNode* ANode, std::initializer_list<const char*> APath)
{
  const TeiXmlNode* n = ANode;
  // A missing step passes null into the next lookup, so EiXmlFind has to accept a null node.
  for (const char* p : APath) n = EiXmlFind(n, kNoNs, QString::fromLatin1(p));
  return n ? n->Text() : QStringLiteral("<missing>");
}
// The result points into ADoc and is valid only as long as the document lives. Passing a temporary
// document is fine within one expression, as the tests do.
const TeiXmlNode* Transmission(const TeiXmlDocument& ADoc)
{
  return EiXmlFind(EiXmlFind(ADoc.Root(), kNoNs, QStringLiteral("FatturaElettronicaHeader")), kNoNs, QStringLiteral("DatiTrasmissione"));
}
const TeiXmlNode* Body(const TeiXmlDocument& ADoc) { return EiXmlFind(ADoc.Root(), kNoNs, QStringLiteral("FatturaElettronicaBody")); }
// Goes through Body and DatiBeniServizi to a DettaglioLinee element, again without owning it. Null
// means that some element on the way is missing.
const TeiXmlNode* FirstLine(const TeiXmlDocument& ADoc)
{
  return EiXmlFind(EiXmlFind(Body(ADoc), kNoNs, QStringLiteral("DatiBeniServizi")), kNoNs, QStringLiteral("DettaglioLinee"));
}

}  // namespace

// One row: what the invoice offers as recipient, and the code and format the writer must choose
// from it. Empty input fields mean that the invoice lacks that piece.
struct TRecipientCase {
  const char* Name;
  const char* Extension;  // "IT.CodiceDestinatario"
  const char* Scheme;
  const char* Address;
  const char* BuyerCountry;
  const char* Code;
  const char* Format;
};

class EiFatturaPARecipientTest : public testing::TestWithParam<TRecipientCase> {};

// The code comes from the extension, the electronic address or the buyer's country. The format
// follows from the chosen code.
TEST_P(EiFatturaPARecipientTest, ChoosesCodeAndFormat)
{
  const auto inv = SmallInvoice();
  const TRecipientCase& c = GetParam();
  // Adds the key only when the row has a value, so the other rows test a key that is really absent
  // and not one with an empty value.
  if (*c.Extension) inv->Extensions.insert(QStringLiteral("IT.CodiceDestinatario"), QString::fromLatin1(c.Extension));
  // Create takes the value first and the scheme second, the reverse of the order in the row.
  inv->Buyer.ElectronicAddress = TeiId::Create(QString::fromLatin1(c.Address), QString::fromLatin1(c.Scheme));
  inv->Buyer.Address.CountryCode = QString::fromLatin1(c.BuyerCountry);
  const auto doc = EiWriteFatturaPA(*inv, nullptr);
  EXPECT_EQ(At(Transmission(*doc), {"CodiceDestinatario"}).toStdString(), c.Code);
  EXPECT_EQ(At(Transmission(*doc), {"FormatoTrasmissione"}).toStdString(), c.Format);
  // The root attribute has to repeat the transmission format, so both are checked against the same
  // field.
  EXPECT_EQ(doc->Root()->Attr(QStringLiteral("versione")).toStdString(), c.Format);
}

// A code of six characters selects FPA12 and one of seven selects FPR12. Addresses count only
// under scheme 0201 or 0205 and are upper-cased, so abc1234 becomes ABC1234; under 9930 the
// address is ignored. With no usable code, a buyer abroad gets XXXXXXX, and an Italian buyer or
// one without a country gets 0000000.
const TRecipientCase kRecipientCases[] = {
    {"ExtensionOfSixIsPublic", "UFABC1", "", "", "IT", "UFABC1", "FPA12"},
    {"Scheme0205UpperCased", "", "0205", "abc1234", "IT", "ABC1234", "FPR12"},
    {"Scheme0201", "", "0201", "uf1234", "IT", "UF1234", "FPA12"},
    {"OtherSchemeIgnored", "", "9930", "abc1234", "IT", "0000000", "FPR12"},
    {"ForeignBuyer", "", "", "", "DE", "XXXXXXX", "FPR12"},
    {"ItalianBuyer", "", "", "", "IT", "0000000", "FPR12"},
    {"BuyerWithoutCountry", "", "", "", "", "0000000", "FPR12"},
};
INSTANTIATE_TEST_SUITE_P(FatturaPA, EiFatturaPARecipientTest, testing::ValuesIn(kRecipientCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Prefix and namespace are checked on the serialised text, because path lookups do not reveal the
// prefix.
TEST(EiFatturaPAWriterTest, RootIsPrefixedAndEverythingElseUnqualified)
{
  const auto doc = EiWriteFatturaPA(*SmallInvoice(), nullptr);
  const QString text = doc->SaveToString(false);
  EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml")));
  EXPECT_TRUE(text.contains(QStringLiteral("<p:FatturaElettronica xmlns:p=\"") + EiNsFatturaPA12 + u'"'));
  // The closing bracket straight after the name shows that the header has neither a prefix nor a
  // namespace declaration of its own.
  EXPECT_TRUE(text.contains(QStringLiteral("<FatturaElettronicaHeader>")));
  EXPECT_EQ(At(Transmission(*doc), {"ProgressivoInvio"}), QStringLiteral("2024INV17"));
}

// Fourteen characters are cut to the first ten. An id made of slashes alone has nothing left after
// filtering and falls back to 1.
TEST(EiFatturaPAWriterTest, SendingNumberIsCutToTenCharacters)
{
  const auto inv = SmallInvoice();
  inv->Id = QStringLiteral("ABCDEFGHIJ1234");
  EXPECT_EQ(At(Transmission(*EiWriteFatturaPA(*inv, nullptr)), {"ProgressivoInvio"}), QStringLiteral("ABCDEFGHIJ"));
  inv->Id = QStringLiteral("//");
  EXPECT_EQ(At(Transmission(*EiWriteFatturaPA(*inv, nullptr)), {"ProgressivoInvio"}), QStringLiteral("1"));
}

// With no VAT id there is no prefix to take the country from, so it comes from the address. The
// tax registration number then serves twice, as IdCodice and as CodiceFiscale.
TEST(EiFatturaPAWriterTest, SellerWithoutVatIdUsesCountryAndTaxNumber)
{
  const auto inv = SmallInvoice();
  inv->Seller.VatId.clear();
  inv->Seller.TaxRegistrationId = QStringLiteral("01234567890");
  const auto doc = EiWriteFatturaPA(*inv, nullptr);
  const TeiXmlNode* data = EiXmlFind(EiXmlFind(EiXmlFind(doc->Root(), kNoNs, QStringLiteral("FatturaElettronicaHeader")), kNoNs,
                                               QStringLiteral("CedentePrestatore")),
                                     kNoNs, QStringLiteral("DatiAnagrafici"));
  EXPECT_EQ(At(data, {"IdFiscaleIVA", "IdPaese"}), QStringLiteral("IT"));
  EXPECT_EQ(At(data, {"IdFiscaleIVA", "IdCodice"}), QStringLiteral("01234567890"));
  EXPECT_EQ(At(data, {"CodiceFiscale"}), QStringLiteral("01234567890"));
  // The invoice has no extension for the regime, so the default is written.
  EXPECT_EQ(At(data, {"RegimeFiscale"}), QStringLiteral("RF01"));
}

// A buyer with no number still gets a complete IdFiscaleIVA, made of the address country and a run
// of nines, and the caller learns of it through the warning.
TEST(EiFatturaPAWriterTest, BuyerWithoutIdentificationGetsPlaceholderAndWarning)
{
  const auto inv = SmallInvoice();
  inv->Buyer.VatId.clear();
  inv->Buyer.Address.CountryCode = QStringLiteral("FR");
  inv->Buyer.Address.PostCode = QStringLiteral("75001");
  // Set on purpose in this test: the province has to stay out for a foreign address even though
  // the invoice has a value for it.
  inv->Buyer.Address.Subdivision = QStringLiteral("IF");
  QStringList warnings;
  const auto doc = EiWriteFatturaPA(*inv, &warnings);
  const TeiXmlNode* customer = EiXmlFind(EiXmlFind(doc->Root(), kNoNs, QStringLiteral("FatturaElettronicaHeader")), kNoNs,
                                         QStringLiteral("CessionarioCommittente"));
  EXPECT_EQ(At(customer, {"DatiAnagrafici", "IdFiscaleIVA", "IdPaese"}), QStringLiteral("FR"));
  EXPECT_EQ(At(customer, {"DatiAnagrafici", "IdFiscaleIVA", "IdCodice"}), QStringLiteral("99999999999"));
  EXPECT_EQ(warnings, QStringList{QStringLiteral("FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers.")});
  // A foreign address carries "00000" and no province.
  EXPECT_EQ(At(customer, {"Sede", "CAP"}), QStringLiteral("00000"));
  EXPECT_EQ(At(customer, {"Sede", "Provincia"}), QStringLiteral("<missing>"));
  // No street is given, and a dash fills the element.
  EXPECT_EQ(At(customer, {"Sede", "Indirizzo"}), QStringLiteral("-"));
}

// The note of 450 characters is split into 200 + 200 + 50, so nothing is lost. The sizes also show
// that the subject code AAI is not put in front of the text.
TEST(EiFatturaPAWriterTest, LongNoteBecomesPiecesOf200)
{
  const auto inv = SmallInvoice();
  inv->AddNote(QString(450, u'x'), QStringLiteral("AAI"));
  const auto doc = EiWriteFatturaPA(*inv, nullptr);
  const auto causali = EiXmlFindAll(EiXmlFind(EiXmlFind(Body(*doc), kNoNs, QStringLiteral("DatiGenerali")), kNoNs,
                                              QStringLiteral("DatiGeneraliDocumento")),
                                    kNoNs, QStringLiteral("Causale"));
  // Stops the test before the indexed accesses below if the number of pieces is wrong.
  ASSERT_EQ(causali.size(), 3u);
  EXPECT_EQ(causali[0]->Text().size(), 200);
  EXPECT_EQ(causali[1]->Text().size(), 200);
  EXPECT_EQ(causali[2]->Text().size(), 50);
}

// Links the rate and category of a line to the Natura code expected in the XML.
struct TNaturaCase {
  const char* Name;
  int Rate;
  const char* Category;
  const char* Natura;  // "<missing>" when none is written
};

// Varies the VAT data of the line and leaves the rest of the small invoice as it is.
class EiFatturaPALineNaturaTest : public testing::TestWithParam<TNaturaCase> {};

TEST_P(EiFatturaPALineNaturaTest, WritesNaturaOnlyForZeroRate)
{
  const auto inv = SmallInvoice();
  inv->Lines()[0]->VatRate = GetParam().Rate;
  inv->Lines()[0]->VatCategory = QString::fromLatin1(GetParam().Category);
  // The temporary document lives until the whole expression has been evaluated, and At returns a
  // copy of the text.
  EXPECT_EQ(At(FirstLine(*EiWriteFatturaPA(*inv, nullptr)), {"Natura"}).toStdString(), GetParam().Natura);
}

// A zero rate needs a Natura even for category S. The plain map returns an empty text for S, so
// the writer has to fall back to N2.2. At 22 % the element must not appear at all.
const TNaturaCase kNaturaCases[] = {
    {"ZeroRateStandard", 0, "S", "N2.2"},
    {"ZeroRateReverseCharge", 0, "AE", "N6.9"},
    {"ZeroRateExempt", 0, "E", "N4"},
    {"PositiveRate", 22, "S", "<missing>"},
};
INSTANTIATE_TEST_SUITE_P(FatturaPA, EiFatturaPALineNaturaTest, testing::ValuesIn(kNaturaCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The model keeps the allowance for the whole line and the price per base quantity, whereas the
// XML wants both per unit. An allowance of 6 on 4 units gives 1.50, and a price of 10 per 100
// gives 0.10.
TEST(EiFatturaPAWriterTest, LineAllowanceIsPerUnitAndPriceIsPerOneUnit)
{
  const auto inv = SmallInvoice();
  TeiInvoiceLine& line = *inv->Lines()[0];
  auto ac = std::make_unique<TeiAllowanceCharge>();
  ac->Amount = 6;
  line.AllowanceCharges.push_back(std::move(ac));
  line.NetPrice = 10;
  line.PriceBaseQuantity = 100;
  const auto doc = EiWriteFatturaPA(*inv, nullptr);
  EXPECT_EQ(At(FirstLine(*doc), {"ScontoMaggiorazione", "Importo"}), QStringLiteral("1.50"));
  EXPECT_EQ(At(FirstLine(*doc), {"ScontoMaggiorazione", "Tipo"}), QStringLiteral("SC"));
  EXPECT_EQ(At(FirstLine(*doc), {"PrezzoUnitario"}), QStringLiteral("0.10"));
  // With no quantity there is nothing to divide by, so the allowance is written unchanged as 6.00,
  // and the quantity as 0.00.
  line.Quantity = TeiDecimal();
  EXPECT_EQ(At(FirstLine(*EiWriteFatturaPA(*inv, nullptr)), {"ScontoMaggiorazione", "Importo"}), QStringLiteral("6.00"));
  EXPECT_EQ(At(FirstLine(*EiWriteFatturaPA(*inv, nullptr)), {"Quantita"}), QStringLiteral("0.00"));
}

// Two accounts give two payment details. The first carries the 122 and the second 0.00, so the
// details still add up to the payable amount. Repeating the amount would double it.
TEST(EiFatturaPAWriterTest, EveryAccountGetsADetailAndOnlyTheFirstTheAmount)
{
  const auto inv = SmallInvoice();
  inv->Payment.MeansCode = QStringLiteral("58");
  inv->PayableAmount = 122;
  // The values are the IBAN, the account name and a third text left empty. The account name is
  // written as Beneficiario.
  inv->Payment.CreditTransfers = {{QStringLiteral("IT60X0542811101000000123456"), QStringLiteral("Conto A"), QString()},
                                  {QStringLiteral("IT60X0542811101000000654321"), QStringLiteral("Conto B"), QString()}};
  const auto doc = EiWriteFatturaPA(*inv, nullptr);
  const auto details = EiXmlFindAll(EiXmlFind(Body(*doc), kNoNs, QStringLiteral("DatiPagamento")), kNoNs,
                                    QStringLiteral("DettaglioPagamento"));
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(At(details[0], {"ImportoPagamento"}), QStringLiteral("122.00"));
  EXPECT_EQ(At(details[1], {"ImportoPagamento"}), QStringLiteral("0.00"));
  EXPECT_EQ(At(details[1], {"Beneficiario"}), QStringLiteral("Conto B"));
  EXPECT_EQ(At(details[0], {"ModalitaPagamento"}), QStringLiteral("MP05"));
}

// Runs the writer on a nearly empty invoice. It must not throw and must report its gaps in a fixed
// order, with one sentence for the two references without content.
TEST(EiFatturaPAWriterTest, EachWarningOnceAndTheInvoiceIsOnlyRead)
{
  auto inv = std::make_unique<TeiInvoice>();
  inv->AddDocument()->Id = QStringLiteral("ref-1");
  inv->AddDocument()->Id = QStringLiteral("ref-2");
  QStringList warnings;
  const auto doc = EiWriteFatturaPA(*inv, &warnings);
  EXPECT_EQ(warnings, (QStringList{QStringLiteral("FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers."),
                                   QStringLiteral("Anhänge ohne Inhalt (nur Verweis) werden in FatturaPA nicht abgebildet."),
                                   QStringLiteral("FatturaPA verlangt mindestens eine Position.")}));
  // The container is written even without lines, while Allegati is left out when no document has
  // content.
  EXPECT_NE(EiXmlFind(Body(*doc), kNoNs, QStringLiteral("DatiBeniServizi")), nullptr);
  EXPECT_EQ(EiXmlFind(Body(*doc), kNoNs, QStringLiteral("Allegati")), nullptr);
  // Guards against lookups that change the map: operator[] on a non-const QMap inserts a default
  // entry for a missing key.
  EXPECT_TRUE(inv->Extensions.isEmpty());
  EXPECT_NO_THROW(EiWriteFatturaPA(*inv, nullptr));  // no warnings list
}

// Only the parent line is written. The sub-line leaves no DettaglioLinee of its own, and the
// warning tells the caller about it.
TEST(EiFatturaPAWriterTest, SubLinesAreDroppedWithAWarning)
{
  const auto inv = SmallInvoice();
  inv->Lines()[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  QStringList warnings;
  const auto doc = EiWriteFatturaPA(*inv, &warnings);
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Unterpositionen werden in FatturaPA nicht abgebildet.")});
  EXPECT_EQ(EiXmlFindAll(EiXmlFind(Body(*doc), kNoNs, QStringLiteral("DatiBeniServizi")), kNoNs, QStringLiteral("DettaglioLinee")).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Puts ABody into a FatturaPA root and reads it. Both markers are replaced in one arg() call, so
// text from the namespace is not searched for markers again. The parsed document is a temporary,
// so the invoice cannot keep pointers into it.
std::unique_ptr<TeiInvoice> Read(const QString& ABody, const QString& ANamespace = EiNsFatturaPA12)
{
  const QString text = QStringLiteral("<p:FatturaElettronica xmlns:p=\"%1\" versione=\"FPR12\">%2</p:FatturaElettronica>")
                           .arg(ANamespace, ABody);
  return EiReadFatturaPA(*TeiXmlDocument::ParseString(text));
}

// Builds a header that holds nothing but the recipient code, so the reader has to do without the
// parties.
QString Header(const char* ACode)
{
  return QStringLiteral("<FatturaElettronicaHeader><DatiTrasmissione><CodiceDestinatario>%1</CodiceDestinatario>"
                        "</DatiTrasmissione></FatturaElettronicaHeader>")
      .arg(QLatin1StringView(ACode));
}

}  // namespace

// Versions 1.0 and 1.1 are accepted beside the default namespace, and so is an upper-case HTTP. A
// root with the right name but no namespace is refused with an error.
TEST(EiFatturaPAReaderTest, RecognisesEveryVersionButNoOtherRoot)
{
  EXPECT_NO_THROW(Read(QString(), QStringLiteral("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.1")));
  EXPECT_NO_THROW(Read(QString(), QStringLiteral("HTTP://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.0")));
  try {
    EiReadFatturaPA(*TeiXmlDocument::ParseString(QStringLiteral("<FatturaElettronica/>")));
    // Fails the test if the call above returns normally instead of throwing.
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Keine FatturaPA-Datei"));
  }
  // The check must answer false for a missing root node, not dereference it.
  EXPECT_FALSE(EiIsFatturaPA(nullptr));
}

// Recipient code in the file, and the electronic address and scheme expected for the buyer.
struct TCodiceCase {
  const char* Name;
  const char* Code;
  const char* Address;
  const char* Scheme;
};

// Covers the reverse of the recipient choice that the writer tests make.
class EiFatturaPACodiceTest : public testing::TestWithParam<TCodiceCase> {};

TEST_P(EiFatturaPACodiceTest, SetsElectronicAddress)
{
  const auto inv = Read(Header(GetParam().Code));
  EXPECT_EQ(inv->Buyer.ElectronicAddress.Value.toStdString(), GetParam().Address);
  EXPECT_EQ(inv->Buyer.ElectronicAddress.Scheme.toStdString(), GetParam().Scheme);
  // The extension keeps the code in every row, including those where no electronic address is set,
  // so the original value is not lost.
  EXPECT_EQ(inv->Extensions.value(QStringLiteral("IT.CodiceDestinatario")).toStdString(), GetParam().Code);
}

// The length decides the scheme: six characters give 0201, seven give 0205, and eight give no
// address. The two filler codes also have seven characters, so they must be excluded before the
// length is looked at.
const TCodiceCase kCodiceCases[] = {
    {"Zeros", "0000000", "", ""},
    {"Foreign", "XXXXXXX", "", ""},
    {"Public", "ABC123", "ABC123", "0201"},
    {"Private", "ABC1234", "ABC1234", "0205"},
    {"TooLong", "ABC12345", "", ""},
};
INSTANTIATE_TEST_SUITE_P(FatturaPA, EiFatturaPACodiceTest, testing::ValuesIn(kCodiceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Three lines cover different rules: the first lacks quantity and unit, the second has item codes
// and a discount, and the third holds just an item code. Indexes below follow this order.
TEST(EiFatturaPAReaderTest, ReadsLinesWithDefaultsCodesAndPerUnitDiscounts)
{
  const auto inv = Read(QStringLiteral(
      "<FatturaElettronicaBody><DatiBeniServizi>"
      "<DettaglioLinee><NumeroLinea>7</NumeroLinea><Descrizione>A</Descrizione><PrezzoUnitario>5</PrezzoUnitario>"
      "<PrezzoTotale>5.005</PrezzoTotale><AliquotaIVA>0.00</AliquotaIVA><Natura>N3.6</Natura></DettaglioLinee>"
      "<DettaglioLinee><NumeroLinea>8</NumeroLinea>"
      "<CodiceArticolo><CodiceTipo>SID0088</CodiceTipo><CodiceValore>4000</CodiceValore></CodiceArticolo>"
      "<CodiceArticolo><CodiceTipo>SA</CodiceTipo><CodiceValore>S1</CodiceValore></CodiceArticolo>"
      "<CodiceArticolo><CodiceTipo>INTERNO</CodiceTipo><CodiceValore>B1</CodiceValore></CodiceArticolo>"
      "<Descrizione>B</Descrizione><Quantita>-3</Quantita><UnitaMisura>HUR</UnitaMisura><PrezzoUnitario>10</PrezzoUnitario>"
      "<ScontoMaggiorazione><Tipo>SC</Tipo><Importo>2.50</Importo></ScontoMaggiorazione>"
      "<PrezzoTotale>-22.50</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA>"
      "<AltriDatiGestionali><TipoDato>NOTA</TipoDato><RiferimentoTesto>n1</RiferimentoTesto></AltriDatiGestionali>"
      "</DettaglioLinee>"
      "<DettaglioLinee><CodiceArticolo><CodiceTipo>EAN</CodiceTipo><CodiceValore>123</CodiceValore></CodiceArticolo></DettaglioLinee>"
      "</DatiBeniServizi></FatturaElettronicaBody>"));
  ASSERT_EQ(inv->Lines().size(), 3u);
  const TeiInvoiceLine& a = *inv->Lines()[0];
  EXPECT_EQ(a.Id, QStringLiteral("7"));
  // A missing Quantita is read as 1 and a missing unit as C62, so price times quantity still gives
  // the amount.
  EXPECT_EQ(a.Quantity, TeiDecimal(1));
  EXPECT_EQ(a.UnitCode, QStringLiteral("C62"));
  // Rounded on reading: 5.005 becomes 5.01, and this rounded value enters the sum below.
  EXPECT_EQ(a.NetAmount.ToString(), QStringLiteral("5.01"));
  EXPECT_EQ(a.VatCategory, QStringLiteral("Z"));
  const TeiInvoiceLine& b = *inv->Lines()[1];
  EXPECT_EQ(b.StandardItemId.Value, QStringLiteral("4000"));
  // The scheme is what follows SID in CodiceTipo. SA marks the seller's number and INTERNO the
  // buyer's.
  EXPECT_EQ(b.StandardItemId.Scheme, QStringLiteral("0088"));
  EXPECT_EQ(b.SellerItemId, QStringLiteral("S1"));
  EXPECT_EQ(b.BuyerItemId, QStringLiteral("B1"));
  ASSERT_EQ(b.AllowanceCharges.size(), 1u);
  EXPECT_FALSE(b.AllowanceCharges[0]->IsCharge);
  // The discount is per unit in the file and per line in the model: 2.50 x 3 = 7.50. The quantity
  // is -3, so its absolute value has to be used to keep the allowance positive.
  EXPECT_EQ(b.AllowanceCharges[0]->Amount.ToString(2), QStringLiteral("7.50"));
  // The file gives no reason, so a default text is set for type SC.
  EXPECT_EQ(b.AllowanceCharges[0]->Reason, QStringLiteral("Sconto"));
  EXPECT_EQ(b.VatCategory, QStringLiteral("S"));
  EXPECT_EQ(b.Note, QStringLiteral("n1"));
  // EAN has no SID prefix and is mapped to a scheme of its own.
  EXPECT_EQ(inv->Lines()[2]->StandardItemId.Scheme, QStringLiteral("0160"));
  // Sum of the rounded lines: 5.01 - 22.50 = -17.49. The third line has no amount and adds
  // nothing.
  EXPECT_EQ(inv->LineTotal.ToString(), QStringLiteral("-17.49"));
}

// A summary with a Natura but no legal reference gets a reason built from the code. A taxed
// summary gets none.
TEST(EiFatturaPAReaderTest, SummaryWithoutReferenceGetsNaturaAsReason)
{
  const auto inv = Read(QStringLiteral(
      "<FatturaElettronicaBody><DatiBeniServizi><DatiRiepilogo><AliquotaIVA>0.00</AliquotaIVA><Natura>N3.6</Natura>"
      "<ImponibileImporto>100.00</ImponibileImporto><Imposta>0.00</Imposta></DatiRiepilogo>"
      "<DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>100.00</ImponibileImporto><Imposta>22.00</Imposta>"
      "<EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo></DatiBeniServizi></FatturaElettronicaBody>"));
  ASSERT_EQ(inv->VatBreakdown.size(), 2u);
  EXPECT_EQ(inv->VatBreakdown[0]->Category, QStringLiteral("Z"));
  EXPECT_EQ(inv->VatBreakdown[0]->ExemptionReason, QStringLiteral("Natura N3.6"));
  EXPECT_EQ(inv->VatBreakdown[1]->ExemptionReason, QString());
  EXPECT_EQ(inv->Extensions.value(QStringLiteral("IT.EsigibilitaIVA")), QStringLiteral("S"));
  // Without a document total, the total is taxable amounts plus taxes.
  EXPECT_EQ(inv->TaxInclusiveAmount.ToString(), QStringLiteral("222"));
  // With no payment details in the file, the full total is payable. PrepaidAmount must then have
  // no value at all, which is not the same as zero.
  EXPECT_EQ(inv->PayableAmount.ToString(), QStringLiteral("222"));
  EXPECT_FALSE(inv->PrepaidAmount.HasValue());
}

// The part of the total that the payment does not cover counts as already paid: 122 - 100 = 22.
TEST(EiFatturaPAReaderTest, PaidPartBecomesPrepaidAmount)
{
  const auto inv = Read(QStringLiteral(
      "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD04</TipoDocumento>"
      "<ImportoTotaleDocumento>122.00</ImportoTotaleDocumento></DatiGeneraliDocumento></DatiGenerali>"
      "<DatiPagamento><DettaglioPagamento><ModalitaPagamento>MP08</ModalitaPagamento><ImportoPagamento>100.00</ImportoPagamento>"
      "</DettaglioPagamento><DettaglioPagamento><ImportoPagamento>5.00</ImportoPagamento><IBAN>IT60X0542811101000000123456</IBAN>"
      "<Beneficiario>Mario</Beneficiario></DettaglioPagamento></DatiPagamento></FatturaElettronicaBody>"));
  EXPECT_EQ(inv->TypeCode, QStringLiteral("381"));
  EXPECT_EQ(inv->CurrencyCode, QString());  // no Divisa: no currency, not EUR
  // The amount of the first detail, not the sum of 105.
  EXPECT_EQ(inv->PayableAmount.ToString(), QStringLiteral("100"));
  EXPECT_EQ(inv->PrepaidAmount.ToString(), QStringLiteral("22"));
  EXPECT_EQ(inv->Payment.MeansCode, QStringLiteral("58"));  // the last detail has no mode
  // The first detail has no IBAN and therefore gives no credit transfer.
  ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Payment.CreditTransfers[0].AccountName, QStringLiteral("Mario"));
}

// The file holds two bodies, and the invoice must come from the first alone, with id 1. Both
// attachments are kept, the undecodable one with empty content.
TEST(EiFatturaPAReaderTest, ReadsFirstBodyAndAttachmentsEvenWhenBroken)
{
  const auto inv = Read(QStringLiteral(
      "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Numero>1</Numero></DatiGeneraliDocumento></DatiGenerali>"
      "<Allegati><NomeAttachment>a.pdf</NomeAttachment><FormatoAttachment>PDF</FormatoAttachment>"
      "<Attachment>SGFs\r\nbG8=</Attachment></Allegati>"
      "<Allegati><NomeAttachment>b</NomeAttachment><Attachment>**broken**</Attachment></Allegati>"
      "</FatturaElettronicaBody>"
      "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Numero>2</Numero></DatiGeneraliDocumento></DatiGenerali>"
      "</FatturaElettronicaBody>"));
  EXPECT_EQ(inv->Id, QStringLiteral("1"));
  ASSERT_EQ(inv->AdditionalDocuments.size(), 2u);
  // A CR LF inside the Base64 text is tolerated.
  EXPECT_EQ(inv->AdditionalDocuments[0]->Content, QByteArray("Hallo"));
  // The format is given in upper case and ends up in lower case in the MIME type.
  EXPECT_EQ(inv->AdditionalDocuments[0]->MimeCode, QStringLiteral("application/pdf"));
  // The asterisks make the whole content invalid. A lenient decoder would skip them and return
  // bytes for the letters in between.
  EXPECT_TRUE(inv->AdditionalDocuments[1]->Content.isEmpty());
  // No format is given, so nothing follows the slash.
  EXPECT_EQ(inv->AdditionalDocuments[1]->MimeCode, QStringLiteral("application/"));
  // The specification comes from the profile table and not from the file's version attribute.
  EXPECT_EQ(inv->Specification, EiProfileInfo(epFatturaPA).Specification);
}
