/*
 * Checks the free helper functions of the invoice model: date and decimal text, coded notes, the
 * country table and Base64 decoding. Most groups run a table of inputs through one function,
 * followed by single tests for round trips and limits. The common rule is that bad input raises
 * nothing: it yields 0, an empty value, -1 or false, depending on the function. Output parameters
 * are filled with old content beforehand where the test has to prove that they are overwritten.
 */
#include "einvoice/model/ombEInvoice.Countries.h"
#include "einvoice/model/ombEInvoice.Util.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <limits>

namespace {

// The unnamed namespace gives this helper internal linkage, so another test source in the same
// program can define the same name.
std::string NameOf(const char* AName) { return AName; }

// Date value of a calendar day: days since 30 December 1899.
double DateOf(int AYear, int AMonth, int ADay)
{
  // Counting in Julian days avoids time zones and works before the base day too: 1 January 1900
  // gives 2, and a day in 1850 gives a negative number.
  return static_cast<double>(QDate(AYear, AMonth, ADay).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
}

// ---- Dates ----------------------------------------------------------------------------------

struct TIsoCase {
  const char* Name;
  const char* Text;
  int Year, Month, Day;  // 0: no date
};
class EiIsoToDateTest : public testing::TestWithParam<TIsoCase> {};

// After trimming, ten hyphenated characters or eight digits form the date and the rest is ignored,
// so "20240115123000" gives 15 January 2024. Seven digits are too few. The day must exist in the
// calendar, which rejects 29 February 2023, and years run from 1 to 9999.
const TIsoCase kIsoCases[] = {
  {"Hyphenated", "2024-02-29", 2024, 2, 29},
  {"Compact", "20240229", 2024, 2, 29},
  {"NotALeapYear", "2023-02-29", 0, 0, 0},
  {"CompactNotALeapYear", "20230229", 0, 0, 0},
  {"TimeIgnored", "2024-01-15T10:00:00", 2024, 1, 15},
  {"ZoneIgnored", "2024-01-15+01:00", 2024, 1, 15},
  {"CompactWithTrailer", "20240115123000", 2024, 1, 15},
  {"BlanksAround", "  2024-03-05 \t", 2024, 3, 5},
  {"TwoDigitYear", "24-01-15", 0, 0, 0},
  {"LetterFirst", "X2024011", 0, 0, 0},
  {"Empty", "", 0, 0, 0},
  {"TooShort", "2024011", 0, 0, 0},
  {"Month13", "2024-13-01", 0, 0, 0},
  {"DayZero", "2024-01-00", 0, 0, 0},
  {"YearZero", "0000-01-01", 0, 0, 0},
  {"Slashes", "2024/01/15", 0, 0, 0},
  {"LetterInMonth", "2024-0a-15", 0, 0, 0},
  {"GermanOrder", "15.01.2024", 0, 0, 0},
  {"FirstYear", "0001-01-01", 1, 1, 1},
  {"LastDay", "9999-12-31", 9999, 12, 31},
  {"DayZeroOfDates", "1899-12-30", 1899, 12, 30},
};

TEST_P(EiIsoToDateTest, Converts)
{
  const TIsoCase& c = GetParam();
  // "No date" is 0, which is also the value of 30 December 1899. The result alone cannot tell that
  // day from a failed conversion.
  const double expected = c.Year ? DateOf(c.Year, c.Month, c.Day) : 0;
  EXPECT_EQ(EiIsoToDate(QString::fromLatin1(c.Text)), expected);
}
INSTANTIATE_TEST_SUITE_P(Model, EiIsoToDateTest, testing::ValuesIn(kIsoCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDates, ToText)
{
  const double d = DateOf(2024, 3, 5);
  EXPECT_EQ(EiDateToIso(d), QStringLiteral("2024-03-05"));
  EXPECT_EQ(EiDateToCompact(d), QStringLiteral("20240305"));
  EXPECT_EQ(EiDateToIso(d + 0.75), QStringLiteral("2024-03-05"));  // time of day dropped
  // Zero is read as "no date" and not as 30 December 1899, so that one day does not survive a
  // round trip.
  EXPECT_EQ(EiDateToIso(0), QString());
  EXPECT_EQ(EiDateToCompact(0), QString());
  // Negative values are real dates, so a check for "no date" must test for zero and not for less
  // than or equal to zero.
  EXPECT_EQ(EiDateToIso(DateOf(1850, 7, 1)), QStringLiteral("1850-07-01"));
  EXPECT_EQ(EiIsoToDate(EiDateToCompact(DateOf(2000, 2, 29))), DateOf(2000, 2, 29));
}

TEST(EiDates, NoDateOutsideTheCalendar)
{
  // In C++, converting a NaN, an infinity or 1e300 to an integer is undefined, so the range has to
  // be checked while the value is still a double.
  EXPECT_EQ(EiDateToIso(std::numeric_limits<double>::quiet_NaN()), QString());
  EXPECT_EQ(EiDateToIso(std::numeric_limits<double>::infinity()), QString());
  EXPECT_EQ(EiDateToIso(1e300), QString());
  // One day past either end of the range already gives an empty text. These are the same limits
  // that EiIsoToDate accepts, 0001-01-01 and 9999-12-31.
  EXPECT_EQ(EiDateToCompact(DateOf(9999, 12, 31) + 1), QString());
  EXPECT_EQ(EiDateToCompact(DateOf(1, 1, 1) - 1), QString());
}

// ---- Decimal text ---------------------------------------------------------------------------

TEST(EiDecimalText, TolerantConversions)
{
  // A decimal comma is not accepted, and the result is an empty value, the same as for empty text.
  EXPECT_TRUE(EiDecimalOf(QStringLiteral("12,50")).IsEmpty());
  EXPECT_TRUE(EiDecimalOf(QString()).IsEmpty());
  const TeiDecimal v = EiDecimalOf(QStringLiteral("12.50"));
  // The trailing zero is dropped on reading: 12.50 is stored as 125 with scale 1, not as 1250 with
  // scale 2.
  EXPECT_EQ(v.FMantissa, 125);
  EXPECT_EQ(v.FScale, 1);
  EXPECT_EQ(EiDecimalText(v), QStringLiteral("12.5"));
  EXPECT_EQ(EiDecimalText(TeiDecimal::Empty()), QString());
  EXPECT_EQ(EiDecimalText(TeiDecimal::Create(-500, 2)), QStringLiteral("-5"));
}

// ---- Notes ----------------------------------------------------------------------------------

struct TNoteCase {
  const char* Name;
  const char* Note;
  const char* Code;
  const char* Text;
};
class EiSplitNoteTest : public testing::TestWithParam<TNoteCase> {};

// A code has one to three characters between a leading hash and the next one; otherwise the whole
// note is text and the code is empty. "#A#" is too short to count, while "#AAI#" gives a code with
// empty text. Later hashes belong to the text.
const TNoteCase kNoteCases[] = {
  {"ThreeLetterCode", "#AAI#Lieferung frei Haus", "AAI", "Lieferung frei Haus"},
  {"OnlyCode", "#AAI#", "AAI", ""},
  {"OneLetterCode", "#A#Text", "A", "Text"},
  {"TwoLetterCode", "#AB#Text", "AB", "Text"},
  {"FourLetterCodeStaysWhole", "#ABCD#Text", "", "#ABCD#Text"},
  {"DoubleHashStaysWhole", "##Text", "", "##Text"},
  {"TooShort", "#A#", "", "#A#"},
  {"NoSecondHash", "#Hinweis ohne Code", "", "#Hinweis ohne Code"},
  {"NoLeadingHash", "AAI#Text#", "", "AAI#Text#"},
  {"LaterHashesKept", "#REG#Nr. #5", "REG", "Nr. #5"},
  {"Plain", "Vielen Dank", "", "Vielen Dank"},
  {"Empty", "", "", ""},
};

TEST_P(EiSplitNoteTest, Splits)
{
  // The old content proves that both outputs are written, even when the code or the text comes out
  // empty.
  QString code = QStringLiteral("old"), text = QStringLiteral("old");
  EiSplitNote(QString::fromUtf8(GetParam().Note), code, text);
  EXPECT_EQ(code.toStdString(), GetParam().Code);
  EXPECT_EQ(text.toStdString(), GetParam().Text);
}
INSTANTIATE_TEST_SUITE_P(Model, EiSplitNoteTest, testing::ValuesIn(kNoteCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiNotes, JoinIsTheInverse)
{
  EXPECT_EQ(EiJoinNote(QString(), QStringLiteral("Text")), QStringLiteral("Text"));
  EXPECT_EQ(EiJoinNote(QStringLiteral("AAI"), QStringLiteral("Text")), QStringLiteral("#AAI#Text"));
  QString code, text;
  EiSplitNote(EiJoinNote(QStringLiteral("SUR"), QStringLiteral("Hinweis")), code, text);
  EXPECT_EQ(code, QStringLiteral("SUR"));
  EXPECT_EQ(text, QStringLiteral("Hinweis"));

  QString same = QStringLiteral("#AAI#Rest");  // outputs may be the input itself
  // The note and the text output are the same object, so both parts must be taken out before the
  // text is written. Otherwise the code would be read from "Rest".
  EiSplitNote(same, code, same);
  EXPECT_EQ(code, QStringLiteral("AAI"));
  EXPECT_EQ(same, QStringLiteral("Rest"));
}

// ---- Countries ------------------------------------------------------------------------------

struct TCountryCase {
  const char* Name;
  QString (*Lookup)(const QString&);
  const char* Input;
  const char16_t* Expected;
};
class EiCountryTest : public testing::TestWithParam<TCountryCase> {};

// Codes match regardless of case but are not trimmed, and each lookup takes one kind of code:
// "DEU" is no input for EiCountryAlpha3. Unknown codes give an empty text. Expected values are
// UTF-16 so that names such as that of TR can be written as escapes.
const TCountryCase kCountryCases[] = {
  {"Alpha3OfLowerCase", EiCountryAlpha3, "de", u"DEU"},
  {"Alpha3OfMixedCase", EiCountryAlpha3, "gB", u"GBR"},
  {"Alpha2OfAlpha3", EiCountryAlpha2, "AUT", u"AT"},
  {"Alpha2OfLowerAlpha3", EiCountryAlpha2, "che", u"CH"},
  {"NameOfCode", EiCountryName, "ax", u"\u00C5land Islands"},
  {"NameWithComma", EiCountryName, "BO", u"Bolivia, Plurinational State of"},
  {"NameOfTurkey", EiCountryName, "TR", u"T\u00FCrkiye"},
  {"KosovoNotInTable", EiCountryName, "XK", u""},
  {"NorthernIrelandNotInTable", EiCountryAlpha3, "XI", u""},
  {"Alpha3IsNotAlpha2", EiCountryAlpha3, "DEU", u""},
  {"Alpha2IsNotAlpha3", EiCountryAlpha2, "DE", u""},
  {"BlankNotTrimmed", EiCountryAlpha3, " DE", u""},
  {"Empty", EiCountryName, "", u""},
  {"FirstRow", EiCountryAlpha3, "AD", u"AND"},
  {"LastRow", EiCountryAlpha3, "ZW", u"ZWE"},
};

TEST_P(EiCountryTest, Lookup)
{
  EXPECT_EQ(GetParam().Lookup(QString::fromUtf8(GetParam().Input)), QString::fromUtf16(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Model, EiCountryTest, testing::ValuesIn(kCountryCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiCountries, IndexByColumn)
{
  // Column 0 holds the alpha-2 code, column 1 the alpha-3 code and column 2 the name. The search
  // gives -1 for "GERMANY" in the name column, although that row exists, and for a column outside
  // the table.
  EXPECT_EQ(EiCountryIndex(0, QStringLiteral("AD")), 0);
  EXPECT_EQ(EiCountryIndex(1, QStringLiteral("zwe")), EiCountryCount - 1);
  EXPECT_EQ(EiCountryIndex(0, QStringLiteral("DEU")), -1);
  EXPECT_EQ(EiCountryIndex(2, QStringLiteral("GERMANY")), -1);
  EXPECT_EQ(EiCountryIndex(-1, QStringLiteral("DE")), -1);
  const int de = EiCountryIndex(0, QStringLiteral("DE"));
  ASSERT_GE(de, 0);
  EXPECT_EQ(EiCountryCell(de, 1), QStringLiteral("DEU"));
  EXPECT_EQ(EiCountryCell(de, 2), QStringLiteral("Germany"));
  // A row just past the end or a column past the last gives empty text, so a caller may pass such
  // an index without a check of its own.
  EXPECT_EQ(EiCountryCell(EiCountryCount, 0), QString());
  EXPECT_EQ(EiCountryCell(0, 3), QString());
}

TEST(EiCountries, TableShape)
{
  QSet<QString> alpha2, alpha3;
  QString previous;
  for (int row = 0; row < EiCountryCount; ++row) {
    const QString a2 = EiCountryCell(row, 0), a3 = EiCountryCell(row, 1), name = EiCountryCell(row, 2);
    EXPECT_EQ(a2.size(), 2) << row;
    EXPECT_EQ(a3.size(), 3) << row;
    EXPECT_EQ(a2, a2.toUpper()) << row;
    EXPECT_EQ(a3, a3.toUpper()) << row;
    EXPECT_FALSE(name.isEmpty()) << row;
    // The comparison is strict, so it catches duplicates as well as wrong order. The first row
    // passes because the empty start value sorts before it.
    EXPECT_LT(previous, a2) << "sorted by alpha-2 code at row " << row;
    previous = a2;
    alpha2.insert(a2);
    alpha3.insert(a3);
    // Every code finds its own row in both directions.
    EXPECT_EQ(EiCountryIndex(0, a2), row);
    EXPECT_EQ(EiCountryIndex(1, a3), row);
  }
  // A set drops duplicates, so equal sizes prove that the codes are unique. For alpha-3 this
  // matters most, as that column is not checked for order.
  EXPECT_EQ(alpha2.size(), EiCountryCount);
  EXPECT_EQ(alpha3.size(), EiCountryCount);
}

// ---- Base64 ---------------------------------------------------------------------------------

struct TBase64Case {
  const char* Name;
  const char* Text;
  bool Ok;
  QByteArray Expected;
};
class EiDecodeBase64Test : public testing::TestWithParam<TBase64Case> {};

// Blanks and line breaks may stand anywhere, and padding may be left out, but padding that is
// present must fit: "SGk" lacks one character, so "SGk==" fails. A single digit left over, as in
// "SGVsb", holds just 6 bits and cannot form a byte. The HighBits result contains a zero byte, so
// it needs an explicit length.
const TBase64Case kBase64Cases[] = {
    {"Empty", "", true, ""},
    {"Padded", "SGVsbG8=", true, "Hello"},
    {"TwoPads", "SGk=", true, "Hi"},
    {"OnePadTwoBytes", "SGVsbG8gV2U=", true, "Hello We"},
    {"Unpadded", "SGVsbG8", true, "Hello"},
    {"BlanksAnywhere", " SGVs\r\n bG8g\n\tV2Vs dA== \n", true, "Hello Welt"},
    {"HighBits", "/+8A", true, QByteArray("\xff\xef\x00", 3)},
    {"BadCharacter", "SGVs*bG8=", false, ""},
    {"UrlAlphabet", "SGVs-bG8_", false, ""},
    {"DigitAfterPadding", "SG=k", false, ""},
    {"ThreePads", "S===", false, ""},
    {"LoneDigit", "SGVsb", false, ""},
    {"ShortPadding", "SGk==", false, ""},
    {"NonAscii", "SGVs\xc3\xa4", false, ""},
};

TEST_P(EiDecodeBase64Test, Decodes)
{
  // On failure the output must be empty, neither the old content nor the bytes decoded up to the
  // error.
  QByteArray data("left over");
  EXPECT_EQ(EiDecodeBase64(QString::fromUtf8(GetParam().Text), data), GetParam().Ok);
  EXPECT_EQ(data, GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Model, EiDecodeBase64Test, testing::ValuesIn(kBase64Cases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiBase64, QtEncodingDecodesBack)
{
  QByteArray all;
  // Since 7 is odd, 256 steps run through all byte values, and i / 256 shifts the pattern for the
  // next round.
  for (int i = 0; i < 1000; ++i) all += char(i * 7 + i / 256);
  // The lengths are 0, 101, 202 up to 606 bytes. Their remainders by 3 cover 0, 1 and 2, so
  // encodings with no, one and two padding characters all occur.
  for (int n = 0; n < 7; ++n) {
    QByteArray data;
    ASSERT_TRUE(EiDecodeBase64(QString::fromLatin1(all.left(n * 100 + n).toBase64()), data)) << n;
    EXPECT_EQ(data, all.left(n * 100 + n)) << n;
  }
}

}  // namespace
