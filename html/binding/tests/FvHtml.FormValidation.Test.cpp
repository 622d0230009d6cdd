/*
 * Calls the validation functions directly with strings and numbers, without a document or a form
 * state. The tables follow the way of a value: cleaned for its type, read as a number, then
 * checked as an address, URL or step. Parsed values and step checks share their units,
 * milliseconds for dates, weeks and times, so the step rows can be read against the number rows.
 * The closing tests cover lists of addresses and the text form of numbers.
 */
#include "html/binding/FvHtml.FormValidation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Min and Max are raw attribute text and matter to the range rows; Multiple is set for email rows
// only.
struct TSanitizeCase {
  const char* Name;
  const char* Type;
  const char16_t* Value;
  const char* Min;
  const char* Max;
  bool Multiple;
  const char16_t* Expected;
};

// An empty range takes the middle of its limits, 50 for the default 0 to 100, and bad text between
// 0 and 9 gives 4.5. With min 10 and max 5 the minimum wins. A readable number keeps its spelling,
// such as "1." or "-2E+3", while an unreadable one becomes empty and a bad colour becomes #000000.
// The trailing comma of an address list is kept, so validation can still see the empty last
// address.
const TSanitizeCase kSanitizeCases[] = {
    {"TextDropsLineBreaks", "text", u"a\r\nb\nc", "", "", false, u"abc"},
    {"TextKeepsBlanks", "text", u"  a  ", "", "", false, u"  a  "},
    {"EmailStripped", "email", u" \ta@b.c\f ", "", "", false, u"a@b.c"},
    {"EmailMultipleJoined", "email", u" a@b.c , d@e.f ", "", "", true, u"a@b.c,d@e.f"},
    {"EmailMultipleTrailingComma", "email", u"a@b.c, ", "", "", true, u"a@b.c,"},
    {"EmailMultipleEmpty", "email", u"", "", "", true, u""},
    {"UrlStripped", "url", u"  http://x/ ", "", "", false, u"http://x/"},
    {"ColorLowered", "color", u"#AABBCC", "", "", false, u"#aabbcc"},
    {"ColorShortForm", "color", u"#abc", "", "", false, u"#000000"},
    {"ColorName", "color", u"red", "", "", false, u"#000000"},
    {"RangeDefault", "range", u"", "", "", false, u"50"},
    {"RangeMaxBelowMin", "range", u"", "10", "5", false, u"10"},
    {"RangeFraction", "range", u"7.5", "0", "10", false, u"7.5"},
    {"RangeClampedHigh", "range", u"20", "0", "10", false, u"10"},
    {"RangeClampedLow", "range", u"-3", "", "", false, u"0"},
    {"RangeBadText", "range", u"abc", "0", "9", false, u"4.5"},
    {"RangeHuge", "range", u"1e20", "", "1e30", false, u"1E20"},
    {"RangeTiny", "range", u"1.5e-7", "-1", "", false, u"1.5E-7"},
    {"NumberPlusRefused", "number", u"+1", "", "", false, u""},
    {"NumberCommaRefused", "number", u"1,5", "", "", false, u""},
    {"NumberInnerBlank", "number", u"1 5", "", "", false, u""},
    {"NumberTrailingDot", "number", u"1.", "", "", false, u"1."},
    {"NumberLeadingDot", "number", u".5", "", "", false, u".5"},
    {"NumberExponent", "number", u"-2E+3", "", "", false, u"-2E+3"},
    {"NumberOverflow", "number", u"1e999", "", "", false, u""},
    {"DateKept", "date", u"2024-02-29", "", "", false, u"2024-02-29"},
    {"DateBad", "date", u"2023-02-29", "", "", false, u""},
    {"TimeKept", "time", u"23:59:59.5", "", "", false, u"23:59:59.5"},
    {"SearchKept", "search", u" x ", "", "", false, u" x "},
};

class FormSanitizeTest : public testing::TestWithParam<TSanitizeCase> {};

TEST_P(FormSanitizeTest, Sanitizes)
{
  const TSanitizeCase& C = GetParam();
  EXPECT_EQ(SanitizeInputValue(C.Type, QString::fromUtf16(C.Value), C.Min, C.Max, C.Multiple), QString::fromUtf16(C.Expected));
}

INSTANTIATE_TEST_SUITE_P(FormValidation, FormSanitizeTest, testing::ValuesIn(kSanitizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The unit of Expected depends on Type: milliseconds for dates, weeks and times, months since
// January 1970 for month. It is ignored when Ok is false.
struct TNumberCase {
  const char* Name;
  const char* Type;
  const char* Text;
  bool Ok;
  double Expected;
};

// 1971-02 is 12 + 1 = 13 months. A week counts from its Monday: 1 January 1970 was a Thursday, so
// its week starts at day -3, and 2020-W53 starts on 28 December, day 18624. 2021 has no week 53
// and is refused. A year needs four digits or more and must not be zero. 23:59:59.5 is half a
// second short of a day, 86399500.
const TNumberCase kNumberCases[] = {
    {"DateEpoch", "date", "1970-01-01", true, 0},
    {"DateLeapDay", "date", "2024-02-29", true, 19782.0 * 86400000},
    {"DateNoLeap", "date", "2023-02-29", false, 0},
    {"DateMonth13", "date", "2024-13-01", false, 0},
    {"DateYear3", "date", "999-01-01", false, 0},
    {"DateYear5", "date", "10000-01-01", true, 2932897.0 * 86400000},
    {"DateYear0", "date", "0000-01-01", false, 0},
    {"DateShort", "date", "2024-1-01", false, 0},
    {"DateSlash", "date", "2024/01/01", false, 0},
    {"DateBefore1970", "date", "1969-12-31", true, -86400000},
    {"DateYearTooBig", "date", "1000000000-01-01", false, 0},
    {"Month", "month", "1971-02", true, 13},
    {"MonthZero", "month", "2020-00", false, 0},
    {"Week53", "week", "2020-W53", true, 18624.0 * 86400000},
    {"Week53Refused", "week", "2021-W53", false, 0},
    {"WeekLowerW", "week", "2020-w01", false, 0},
    {"Week1of1970", "week", "1970-W01", true, -3.0 * 86400000},
    {"Time", "time", "23:59:59.5", true, 86399500},
    {"Time24", "time", "24:00", false, 0},
    {"TimeShortMinute", "time", "12:5", false, 0},
    {"TimeFourFraction", "time", "12:00:00.1234", false, 0},
    {"TimeSevenChars", "time", "12:00:0", false, 0},
    {"TimeDotOnly", "time", "12:00:00.", false, 0},
    {"DateTimeT", "datetime-local", "1970-01-02T00:01", true, 86460000},
    {"DateTimeBlank", "datetime-local", "1970-01-02 00:01", true, 86460000},
    {"DateTimeLowerT", "datetime-local", "1970-01-02t00:01", false, 0},
    {"NumberNegative", "number", "-0.25", true, -0.25},
    {"NumberEmpty", "number", "", false, 0},
    {"NumberDash", "number", "-", false, 0},
    {"NumberE", "number", "1e", false, 0},
    {"TextRefused", "text", "1", false, 0},
};

class FormParseNumberTest : public testing::TestWithParam<TNumberCase> {};

TEST_P(FormParseNumberTest, Reads)
{
  const TNumberCase& C = GetParam();
  // A value that no row expects, so a call that reports success without writing a result still
  // fails.
  double v = 12345;
  EXPECT_EQ(ParseInputNumber(C.Type, QString::fromLatin1(C.Text), v), C.Ok);
  // On a refusal only the return value counts; what v holds then is left open.
  if (C.Ok) {
    EXPECT_DOUBLE_EQ(v, C.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(FormValidation, FormParseNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Shared by the address and URL tables, as both checks take a text and answer yes or no.
struct TBoolCase {
  const char* Name;
  const char16_t* Text;
  bool Expected;
};

// The part before the @ may have dots anywhere, but not blanks or letters outside ASCII. Domain
// labels are stricter: not empty, no hyphen at either end, and 63 characters at most, with one row
// on each side of that limit.
const TBoolCase kEmailCases[] = {
    {"Plain", u"a@b.c", true},
    {"SingleLabel", u"a@localhost", true},
    {"DotsInLocal", u".a..b.@x", true},
    {"Label63", u"a@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
    {"Label64", u"a@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"HyphenEnd", u"a@b-.c", false},
    {"HyphenStart", u"a@-b.c", false},
    {"TwoDots", u"a@b..c", false},
    {"TrailingDot", u"a@b.", false},
    {"TwoAts", u"a@b@c", false},
    {"NoLocal", u"@b", false},
    {"NoDomain", u"a@", false},
    {"NonAsciiLocal", u"\u00e4@b", false},
    {"Blank", u"a b@c", false},
};

class FormEmailTest : public testing::TestWithParam<TBoolCase> {};
TEST_P(FormEmailTest, Checks) { EXPECT_EQ(IsValidEmailAddress(QString::fromUtf16(GetParam().Text)), GetParam().Expected); }
INSTANTIATE_TEST_SUITE_P(FormValidation, FormEmailTest, testing::ValuesIn(kEmailCases),
                         [](const auto& I) { return std::string(I.param.Name); });

const TBoolCase kUrlCases[] = {
    {"Http", u"http://example.com/a?b#c", true},
    {"HttpsUpper", u"HTTPS://example.com", true},
    {"Ftp", u"ftp://h", true},
    {"Wss", u"wss://h:8080/x", true},
    {"Mailto", u"mailto:a@b.c", false},
    {"BlankAfterColon", u"http: //h", false},
    {"NoHost", u"http:///path", false},
    {"Relative", u"/path", false},
    {"DigitScheme", u"1http://h", false},
    {"File", u"file:///tmp/x", false},
    {"Control", u"http://h/\u0001", false},
};

class FormUrlTest : public testing::TestWithParam<TBoolCase> {};
TEST_P(FormUrlTest, Checks) { EXPECT_EQ(IsValidAbsoluteUrl(QString::fromUtf16(GetParam().Text)), GetParam().Expected); }
INSTANTIATE_TEST_SUITE_P(FormValidation, FormUrlTest, testing::ValuesIn(kUrlCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Step is attribute text in the unit of the type, seconds for time and days for date, while Value
// and Base are already parsed, in milliseconds for both.
struct TStepCase {
  const char* Name;
  const char* Type;
  const char* Step;
  double Value;
  double Base;
  bool Mismatch;
};

// 0.3 / 0.1 is not exactly 3 in binary floating point, so the check needs some tolerance, yet it
// still has to refuse 0.35. A step of 0 or x falls back to 1, so 2 fits and 2.5 does not. 36030000
// is 10:00:30, which is 600.5 steps of a minute but 36030 steps of a second. The base is
// subtracted first: (7 - 2) / 5 is one whole step.
const TStepCase kStepCases[] = {
    {"TenthsRounding", "number", "0.1", 0.3, 0, false},
    {"TenthsMismatch", "number", "0.1", 0.35, 0, true},
    {"Any", "number", "ANY", 0.35, 0, false},
    {"ZeroFallsBack", "number", "0", 2, 0, false},
    {"ZeroFallsBackMismatch", "number", "0", 2.5, 0, true},
    {"NotANumberFallsBack", "number", "x", 2.5, 0, true},
    {"TimeDefault60s", "time", "", 36030000, 0, true},
    {"TimeStep1", "time", "1", 36030000, 0, false},
    {"DateDays", "date", "2", 2 * 86400000.0, 0, false},
    {"DateOddDay", "date", "2", 86400000.0, 0, true},
    {"WeekBase", "week", "", -259200000.0 + 604800000.0, -259200000.0, false},
    {"BaseShift", "number", "5", 7, 2, false},
    {"NegativeStep", "number", "-1", 0.5, 0, true},
};

class FormStepTest : public testing::TestWithParam<TStepCase> {};
TEST_P(FormStepTest, Checks)
{
  const TStepCase& C = GetParam();
  EXPECT_EQ(HasStepMismatch(C.Type, C.Step, C.Value, C.Base), C.Mismatch);
}
INSTANTIATE_TEST_SUITE_P(FormValidation, FormStepTest, testing::ValuesIn(kStepCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

TEST(FormValidation, EmailValues)
{
  // Blanks around a comma are allowed in a list.
  EXPECT_TRUE(IsValidEmailValue("a@b, c@d", true));
  // The trailing comma leaves an empty last address, and an empty string counts as one empty
  // address; both make the list invalid.
  EXPECT_FALSE(IsValidEmailValue("a@b,", true));
  EXPECT_FALSE(IsValidEmailValue("", true));
  // Without multiple the comma does not separate, so the whole text is tested as one address and
  // fails.
  EXPECT_FALSE(IsValidEmailValue("a@b,c@d", false));
}

// Pins the text form of numbers: 15 significant digits, plain notation in the middle range and an
// exponent outside it.
TEST(FormValidation, NumberFormat)
{
  EXPECT_EQ(FormatFormNumber(50), QString("50"));
  EXPECT_EQ(FormatFormNumber(-0.5), QString("-0.5"));
  EXPECT_EQ(FormatFormNumber(123456789012345.0), QString("123456789012345"));
  // Sixteen digits are one too many: the text changes to an exponent and the last digits 3456 are
  // rounded to 346. The fifteen-digit number above still prints in full.
  EXPECT_EQ(FormatFormNumber(1234567890123456.0), QString("1.23456789012346E15"));
  // The smallest power of ten written out plainly; 0.000009 just below it already takes an
  // exponent.
  EXPECT_EQ(FormatFormNumber(0.00001), QString("0.00001"));
  EXPECT_EQ(FormatFormNumber(0.000009), QString("9E-6"));
  EXPECT_EQ(FormatFormNumber(1e20), QString("1E20"));
  // The zeros of a whole number must survive when trailing zeros are trimmed from a fraction.
  EXPECT_EQ(FormatFormNumber(100), QString("100"));
  EXPECT_EQ(FormatFormNumber(0.0001), QString("0.0001"));
  // The sum is slightly above 0.3 in a double; at 15 digits the difference rounds away.
  EXPECT_EQ(FormatFormNumber(0.1 + 0.2), QString("0.3"));
}
