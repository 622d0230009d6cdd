// Identifier, address, unit, currency and document-type finders and the two text repairs.
#include "einvoice/model/ombEInvoice.Parse.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using TFinder = std::function<bool(const QString&, QString&)>;

// Expected carries two results at once: the text a finder must write and, by being empty or not,
// whether it must return true. Finder is only a key, which FinderOf turns into the function to
// call. The texts are UTF-16 literals, ready for QString::fromUtf16.
struct TFindCase {
  const char* Name;
  const char* Finder;
  const char16_t* Text;
  const char16_t* Expected;  // empty: no hit
};

// Taking std::string makes == compare characters; two const char* would compare addresses. The
// last return serves "tax" and also any key not listed above it, so a new finder needs its own
// line here before its rows can reach it.
TFinder FinderOf(const std::string& AName)
{
  if (AName == "vat") return EiFindVatId;
  if (AName == "iban") return EiFindIban;
  if (AName == "bic") return EiFindBic;
  if (AName == "email") return EiFindEmail;
  return EiFindTaxNumber;
}

// Finding is not checking: DE123456789 and ATU12345678 are hits here although kVatChecks lists
// both with a wrong check digit. The IBAN finder does apply the checksum, as changing only the
// last digit from 0 to 1 turns the hit into a miss. Small letters are refused for a VAT id but
// accepted, and raised to capitals, for an IBAN and for a BIC behind its label. Ten digits after
// DE give no hit rather than the first nine. In ABCDXQFF the fifth and sixth letters, where a BIC
// has its country, name none.
const TFindCase kFindCases[] = {
    {"VatBlanks", "vat", u"USt-IdNr.: DE 123 456 789", u"DE123456789"},
    {"VatAustria", "vat", u"ATU 12345678", u"ATU12345678"},
    {"VatSwiss", "vat", u"CHE-123.456.789 MWST", u"CHE123456789"},
    {"VatSmallLetters", "vat", u"de123456789", u""},
    {"VatTenDigits", "vat", u"DE1234567890", u""},
    {"VatDutch", "vat", u"BTW NL 123.456.789B01", u"NL123456789B01"},
    {"IbanGrouped", "iban", u"IBAN: DE89 3704 0044 0532 0130 00", u"DE89370400440532013000"},
    {"IbanDigitChanged", "iban", u"IBAN: DE89 3704 0044 0532 0130 01", u""},
    {"IbanLowerCase", "iban", u"iban de89370400440532013000", u"DE89370400440532013000"},
    {"BicLabelledBlanks", "bic", u"BIC: COBA DE FF XXX", u"COBADEFFXXX"},
    {"BicSwiftCode", "bic", u"SWIFT-Code cobadeff", u"COBADEFF"},
    {"BicBare", "bic", u"Commerzbank COBADEFF Berlin", u"COBADEFF"},
    {"BicUnknownCountry", "bic", u"ABCDXQFF", u""},
    {"Email", "email", u"Mail: info@muster-firma.de, Tel 1", u"info@muster-firma.de"},
    {"EmailNone", "email", u"info at muster.de", u""},
    {"TaxSlash", "tax", u"Steuernummer 12/345/67890", u"12/345/67890"},
    {"TaxSlashThree", "tax", u"St-Nr. 123/456/78901", u"123/456/78901"},
    {"TaxNone", "tax", u"Nr. 12/34", u""},
};

class EiIdFinderTest : public testing::TestWithParam<TFindCase> {};

TEST_P(EiIdFinderTest, FindsCompactForm)
{
  const TFindCase& c = GetParam();
  // A finder must clear its output on a miss too. Starting from a non-empty text makes one that
  // returns false and leaves the old value fail the comparison with the empty Expected.
  QString out = QStringLiteral("stale");
  const bool hit = FinderOf(c.Finder)(QString::fromUtf16(c.Text), out);
  EXPECT_EQ(out, QString::fromUtf16(c.Expected));
  // Ties the return value to the output just compared, so the table needs no separate flag for a
  // hit.
  EXPECT_EQ(hit, !out.isEmpty());
}

// The generator puts the row's Name into the test name in place of an index. googletest needs
// these names to be unique within a table and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, EiIdFinderTest, testing::ValuesIn(kFindCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Ok means that nothing speaks against the id, not that it is proven valid: ids too short to judge
// or without a rule to apply also expect true.
struct TCheckCase {
  const char* Name;
  const char16_t* Id;
  bool Ok;
};

// German ids follow ISO 7064 mod 11,10: the digits 12345678 end with the product 3, and 11 - 3
// gives the check digit 8. GermanCheckZero covers the special case where the product ends at 1 and
// the result 10 is written as 0. In the Belgian row 04119058 mod 97 is 50, and 97 - 50 gives the
// last two digits 47; the nine-digit form is the same number without its leading zero. A German id
// of eight digits is passed, not failed, since the rule needs nine.
const TCheckCase kVatChecks[] = {
    {"GermanGood", u"DE123456788", true},
    {"GermanBad", u"DE123456789", false},
    {"GermanCheckZero", u"DE135792460", true},
    {"AustrianGood", u"ATU12345675", true},
    {"AustrianBad", u"ATU12345678", false},
    {"FrenchNoRule", u"FR12345678901", true},
    {"DutchLetter", u"NL123456789B01", true},
    {"GermanEightDigits", u"DE12345678", true},
    {"BelgianGood", u"BE0411905847", true},
    {"BelgianNineDigits", u"BE411905847", true},
    {"BelgianBad", u"BE0411905848", false},
    {"ItalianGood", u"IT00743110157", true},
    {"ItalianBad", u"IT00743110158", false},
    {"DanishGood", u"DK13585628", true},
    {"DanishBad", u"DK13585629", false},
    {"FinnishGood", u"FI20774740", true},
    {"FinnishBad", u"FI20774741", false},
    {"PolishGood", u"PL5260250995", true},
    {"PolishBad", u"PL5260250996", false},
    {"SwedishGood", u"SE556188840401", true},
    {"SwedishNot01", u"SE556188840402", false},
    {"Short", u"DE", true},
};

class EiVatCheckTest : public testing::TestWithParam<TCheckCase> {};
TEST_P(EiVatCheckTest, CheckDigits) { EXPECT_EQ(EiVatIdCheckOk(QString::fromUtf16(GetParam().Id)), GetParam().Ok); }
INSTANTIATE_TEST_SUITE_P(Rows, EiVatCheckTest, testing::ValuesIn(kVatChecks),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The check wants the compact form in capitals, so the small-letter spelling fails here while
// EiFindIban, which raises the letters first, accepts it.
TEST(EiIbanCheck, LengthAndCharacters)
{
  EXPECT_TRUE(EiIbanCheckOk(QStringLiteral("DE89370400440532013000")));
  // Letters inside the account part take part in the mod 97 sum as two-digit numbers, A as 10 up
  // to Z as 35, so W counts as 32.
  EXPECT_TRUE(EiIbanCheckOk(QStringLiteral("GB82WEST12345698765432")));
  EXPECT_FALSE(EiIbanCheckOk(QStringLiteral("de89370400440532013000")));
  EXPECT_FALSE(EiIbanCheckOk(QStringLiteral("NO938601111794")));  // 14 characters: below the floor
  // One character more than the 34 an IBAN may have; a row of ones also lacks the country letters.
  EXPECT_FALSE(EiIbanCheckOk(QString(35, u'1')));
}

// A hit may leave City empty, as a British postcode alone does, so only PostCode tells a hit from
// a miss.
struct TPostCase {
  const char* Name;
  bool Whole;  // EiParsePostCodeCity, else EiFindPostCodeCity
  const char16_t* Text;
  const char16_t* PostCode;  // empty: no hit
  const char16_t* City;
};

// A plain number behind the city counts only when a country follows: "Wien 1010 Österreich" is
// split, "Berlin 10115" is not. Formats that are telling by themselves, such as SW1A 1AA, D02 X285
// or IL 62704, may follow the city without one. A number after the city is kept as a district with
// two digits (Praha 13) and makes the whole text a miss with three (Musterstadt 123). The Dutch
// code keeps its blank or lack of one as printed. Only the in-text finder gets rows with foreign
// text around the address, where it has to stop at a bullet or at "Tel.".
const TPostCase kPostCases[] = {
    {"GermanPrefix", true, u"D-12345 Berlin", u"12345", u"Berlin"},
    {"CountryWordDropped", true, u"12345 Berlin Deutschland", u"12345", u"Berlin"},
    {"CityFirstWithCountry", true, u"Wien 1010 \u00D6sterreich", u"1010", u"Wien"},
    {"CityFirstAlone", true, u"Berlin 10115", u"", u""},
    {"Dutch", true, u"1234 AB Amsterdam", u"1234 AB", u"Amsterdam"},
    {"Polish", true, u"00-950 Warszawa", u"00-950", u"Warszawa"},
    {"DutchApostropheCity", true, u"5223MB 'S-HERTOGENBOSCH", u"5223MB", u"'S-HERTOGENBOSCH"},
    {"CzechDistrict", true, u"15300 Praha 13", u"15300", u"Praha 13"},
    {"HouseNumberIsNoDistrict", true, u"12345 Musterstadt 123", u"", u""},
    {"EircodeSmallLetter", true, u"Dublin 2, D02 x285", u"", u""},
    {"Eircode", true, u"Dublin 2 D02 X285", u"D02 X285", u"Dublin 2"},
    {"BritishAlone", true, u"SW1A 1AA", u"SW1A 1AA", u""},
    {"BritishCity", true, u"London SW1A 1AA", u"SW1A 1AA", u"London"},
    {"UsState", true, u"Springfield, IL 62704", u"62704", u"Springfield, IL"},
    {"DialPrefix", true, u"(+49) 12345 Berlin", u"12345", u"Berlin"},
    {"InTextBullets", false, u"Musterfirma GmbH \u00B7 12345 Musterstadt \u00B7 Tel 0123", u"12345", u"Musterstadt"},
    {"InTextStopsAtTel", false, u"12345 Musterstadt Tel. 0123", u"12345", u"Musterstadt"},
    {"FreiburgWhole", false, u"79098 Freiburg i. Br.", u"79098", u"Freiburg i. Br."},
    {"OnlyAm", false, u"Lieferung 12345 am 3.4.", u"", u""},
};

class EiPostCodeTest : public testing::TestWithParam<TPostCase> {};
TEST_P(EiPostCodeTest, SplitsPostCodeAndCity)
{
  const TPostCase& c = GetParam();
  // Two different leftovers, so that a miss has to clear both outputs and neither can pass by
  // holding the other's text.
  QString post = QStringLiteral("x"), city = QStringLiteral("y");
  const QString text = QString::fromUtf16(c.Text);
  const bool hit = c.Whole ? EiParsePostCodeCity(text, post, city) : EiFindPostCodeCity(text, post, city);
  // Reads the first code unit of the literal, which is the terminating zero when the text is
  // empty.
  EXPECT_EQ(hit, *c.PostCode != 0);
  EXPECT_EQ(post, QString::fromUtf16(c.PostCode));
  EXPECT_EQ(city, QString::fromUtf16(c.City));
}
INSTANTIATE_TEST_SUITE_P(Rows, EiPostCodeTest, testing::ValuesIn(kPostCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TCountryCase {
  const char* Name;
  const char16_t* Text;
  const char16_t* Code;
};
// Two unknown letters are passed on in capitals (Xy gives XY) without proof that such a country
// exists, whereas UK is mapped to GB and the single D to DE. Four letters that are no known name
// give an empty code, not their first two.
const TCountryCase kCountryCases[] = {
    {"Deutschland", u"Deutschland", u"DE"},   {"Germany", u"Germany", u"DE"},   {"Allemagne", u"Allemagne", u"DE"},
    {"Niemcy", u"Niemcy", u"DE"},             {"ShortD", u"D", u"DE"},          {"Oesterreich", u"\u00D6sterreich", u"AT"},
    {"EtatsUnis", u"\u00C9tats-Unis", u"US"}, {"England", u"England", u"GB"},   {"TwoLetters", u"Xy", u"XY"},
    {"Unknown", u"Atlantis", u""},            {"Greek", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", u"GR"},
    {"ShortUk", u"UK", u"GB"},                {"FourLetters", u"ABCD", u""},
};
class EiCountryNameTest : public testing::TestWithParam<TCountryCase> {};
TEST_P(EiCountryNameTest, CodeOfName) { EXPECT_EQ(EiCountryCodeOfName(QString::fromUtf16(GetParam().Text)), QString::fromUtf16(GetParam().Code)); }
INSTANTIATE_TEST_SUITE_P(Rows, EiCountryNameTest, testing::ValuesIn(kCountryCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The prefix goes through the same kind of mapping as a name: D becomes DE, while CH is already a
// code. Without letters before the hyphen the result is empty, and a null QString compares equal
// to an empty one.
TEST(EiCountryName, PostCodePrefix)
{
  EXPECT_EQ(EiCountryOfPostCodePrefix(QStringLiteral("D-12345 Berlin")), QStringLiteral("DE"));
  EXPECT_EQ(EiCountryOfPostCodePrefix(QStringLiteral("CH-8001 Z\u00FCrich")), QStringLiteral("CH"));
  EXPECT_EQ(EiCountryOfPostCodePrefix(QStringLiteral("12345 Berlin")), QString());
}

// The two flags are independent, and all four combinations occur in the table, so neither function
// may be written in terms of the other.
struct TLineCase {
  const char* Name;
  const char16_t* Text;
  bool Street;
  bool StreetNumber;
};
// EiLooksLikeStreet needs a street word or pattern, so "Lange Reihe 14" fails it, but it takes the
// number in front as well as behind. EiLooksLikeStreetNumber goes by a house number at the end and
// needs no street word. It still refuses "Seite 2" and "Pos 10", which have the same shape, and a
// street followed by a postcode. The TooLong row has a street word and a final number and fails
// both by its length of 64 characters.
const TLineCase kLineCases[] = {
    {"German", u"Hauptstra\u00DFe 12a", true, true},
    {"Preposition", u"Am Hang 3", true, true},
    {"English", u"221b Baker Street", true, false},
    {"French", u"12 rue de la Paix", true, false},
    {"Italian", u"Via Roma 5", true, true},
    {"PostBox", u"Postfach 1234", true, true},
    {"Phone", u"Tel: 0123 456", false, false},
    {"TooLong", u"Hauptstra\u00DFe und noch sehr viel mehr Text der nicht mehr passt 12", false, false},
    {"LangeReihe", u"Lange Reihe 14", false, true},
    {"Page", u"Seite 2", false, false},
    {"Position", u"Pos 10", false, false},
    // Accents are folded and the normal form's blank stands for a range's hyphen.
    {"Czech", u"Jeremi\u00E1\u0161ova 1422", false, true},
    {"Norwegian", u"Bjerk\u00E5sholmen 125", false, true},
    {"GermanRange", u"Josef-Wirmer-Str. 2-8", false, true},
    {"SlashRange", u"Hauptstra\u00DFe 12/14", true, true},
    {"Belgian", u"Rue de la Loi 16", true, false},
    {"PostCodeAfter", u"Hauptstra\u00DFe 5 12345", false, false},
};
class EiStreetTest : public testing::TestWithParam<TLineCase> {};
TEST_P(EiStreetTest, Classifies)
{
  const QString text = QString::fromUtf16(GetParam().Text);
  EXPECT_EQ(EiLooksLikeStreet(text), GetParam().Street);
  EXPECT_EQ(EiLooksLikeStreetNumber(text), GetParam().StreetNumber);
}
INSTANTIATE_TEST_SUITE_P(Rows, EiStreetTest, testing::ValuesIn(kLineCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Function is a key like TFindCase::Finder; the test body maps it to one of five functions that
// share the signature text in, text out.
struct TTextCase {
  const char* Name;
  const char* Function;
  const char16_t* Text;
  const char16_t* Expected;
};
// The doc rows fix an order of precedence: a storno (384) wins over self-billing (389), that over
// a credit note (381), and that over the word Rechnung (380), so "Gutschrift zur Rechnung 12" is
// 381. Titles of other papers come back trimmed behind "unsupported:", while a text that is no
// title gives an empty result. The euro wins over the dollar even when it stands later. Joining
// starts at three single letters and shrinks runs of blanks; the OCR repair keeps blanks and needs
// two real digits in the word, so S0 stays but 12.S0 becomes 12.50.
const TTextCase kTextCases[] = {
    {"UnitStk", "unit", u"Stk.", u"C62"},
    {"UnitStd", "unit", u"Std", u"HUR"},
    {"UnitSquare", "unit", u"m\u00B2", u"MTK"},
    {"UnitLumpSum", "unit", u"Lump Sum", u"LS"},
    {"UnitH", "unit", u"h", u"HUR"},
    {"UnitSt", "unit", u"St", u"C62"},
    {"UnitPolishPieces", "unit", u"szt.", u"C62"},
    {"UnitCzechPieces", "unit", u"Ks", u"C62"},
    {"UnitUnknown", "unit", u"Kiste", u""},
    {"CurEurWord", "cur", u"Betrag in EUR", u"EUR"},
    {"CurEurSign", "cur", u"12,50 \u20AC", u"EUR"},
    {"CurCad", "cur", u"CAD 10", u""},
    {"CurUsDollar", "cur", u"US$ 5", u"USD"},
    {"CurDollar", "cur", u"Preis $", u"USD"},
    {"CurEuroBeforeDollar", "cur", u"$ 5 oder 4 \u20AC", u"EUR"},
    {"CurSek", "cur", u"summa 100 sek", u"SEK"},
    {"DocCapitals", "doc", u"RECHNUNG", u"380"},
    {"DocSpaced", "doc", u"R E C H N U N G", u"380"},
    {"DocNumber", "doc", u"Rechnung Nr. 2025-001", u"380"},
    {"DocCredit", "doc", u"Gutschrift", u"381"},
    {"DocCreditOfInvoice", "doc", u"Gutschrift zur Rechnung 12", u"381"},
    {"DocStorno", "doc", u"Stornorechnung", u"384"},
    {"DocSelfBilledPrinted", "doc", u"Gutschrift (Selbst ausgestellte Rechnung) Nr. 471102", u"389"},
    {"DocSelfBilledOwnView", "doc", u"Gutschrift (Selbstfakturierung)", u"389"},
    {"DocSelfBilledEnglish", "doc", u"Self-billed invoice", u"389"},
    {"DocSelfBilledFrench", "doc", u"Facture (autofacturation)", u"389"},
    {"DocSelfBilledStorno", "doc", u"Storno Gutschrift (Selbstfakturierung)", u"384"},
    {"DocCreditWithoutMarker", "doc", u"Gutschrift Nr. 12 zur Rechnung 7", u"381"},
    {"DocOffer", "doc", u"Angebot", u"unsupported:Angebot"},
    {"DocProforma", "doc", u"Proforma-Rechnung", u"unsupported:Proforma-Rechnung"},
    {"DocDelivery", "doc", u"Lieferschein", u"unsupported:Lieferschein"},
    {"DocInstalment", "doc", u" Abschlagsrechnung ", u"unsupported:Abschlagsrechnung"},
    {"DocLetter", "doc", u"Sehr geehrte Damen und Herren", u""},
    {"JoinTitle", "join", u"R E C H N U N G", u"RECHNUNG"},
    {"JoinTooFew", "join", u"A B", u"A B"},
    {"JoinTwoStaySpaced", "join", u"X Y und R E C H N U N G", u"X Y und RECHNUNG"},
    {"JoinDigitsNotLetters", "join", u"R E  1 2 3", u"R E 1 2 3"},
    {"JoinTabs", "join", u"a\tb\tc\tWort", u"abc Wort"},
    {"OcrPoint", "ocr", u"1O.5O", u"10.50"},
    {"OcrComma", "ocr", u"l2,5O", u"12,50"},
    {"OcrWord", "ocr", u"EUR", u"EUR"},
    {"OcrOneDigit", "ocr", u"S0", u"S0"},
    {"OcrFourLetters", "ocr", u"AB12CD", u"AB12CD"},
    {"OcrAfterPoint", "ocr", u"12.S0", u"12.50"},
    {"OcrBlanksKept", "ocr", u"Summe  1O0", u"Summe  100"},
};
class EiTextClassTest : public testing::TestWithParam<TTextCase> {};
TEST_P(EiTextClassTest, Result)
{
  // A std::string, so that the comparisons below look at the characters and not at the addresses
  // of two literals.
  const std::string f = GetParam().Function;
  const QString text = QString::fromUtf16(GetParam().Text);
  // The last branch takes any key that is none of the first four, so "ocr" is never compared.
  const QString got = f == "unit" ? EiUnitCode(text)
                    : f == "cur"  ? EiDetectCurrency(text)
                    : f == "doc"  ? EiDocumentTypeOfTitle(text)
                    : f == "join" ? EiJoinSpacedLetters(text)
                                  : EiFixOcrDigits(text);
  EXPECT_EQ(got, QString::fromUtf16(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Rows, EiTextClassTest, testing::ValuesIn(kTextCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
