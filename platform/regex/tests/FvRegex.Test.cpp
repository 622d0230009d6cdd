// The finders of the regex wrapper: ASCII classes, letters beyond ASCII, caseless folding, newlines, limits.
#include "platform/regex/FvRegex.h"

#include <gtest/gtest.h>

struct TRegexCase {
  const char* Name;
  const char16_t* Pattern;
  bool Caseless;
  const char16_t* Text;
  bool Matches;
  const char16_t* Group1;  // expected first group (or whole match when the pattern has none)
};

const TRegexCase kRegexCases[] = {
    {"DigitIsAscii", u"\\d+", false, u"\u0663\u0664 42", true, u"42"},
    {"WordIsAscii", u"^\\w+$", false, u"stra\u00dfe", false, u""},
    {"LetterIsUnicode", u"^(\\p{L}+)$", false, u"d\u00e9cembre", true, u"d\u00e9cembre"},
    {"BoundaryIsAscii", u"\\bEUR\\b", false, u"\u00e9EUR", true, u"EUR"},
    {"CaselessFoldsAccents", u"(?i)^(d\u00c9cembre)$", false, u"d\u00e9CEMBRE", true, u"d\u00e9CEMBRE"},
    {"CaselessOption", u"mwst", true, u"zzgl. MWST", true, u"MWST"},
    {"DollarBeforeFinalBreak", u"^(\\d+)$", false, u"2025\r\n", true, u"2025"},
    {"DollarNotBeforeInnerBreak", u"^\\d+$", false, u"2025\nx", false, u""},
    {"OptionalGroupUnset", u"(a)?(b)", false, u"b", true, u""},
    {"NarrowNoBreakSpace", u"\\d[\\s\\x{00A0}\\x{202F}]*%", false, u"19\u202f%", true, u"9\u202f%"},
};
class FvRegexFinderTest : public testing::TestWithParam<TRegexCase> {};

TEST_P(FvRegexFinderTest, Matches)
{
  const TFvRegex re(QString::fromUtf16(GetParam().Pattern), TFvRegexOptions{GetParam().Caseless});
  TFvRegexMatch m;
  ASSERT_EQ(re.Match(QString::fromUtf16(GetParam().Text), &m), GetParam().Matches);
  if (GetParam().Matches) {
    EXPECT_EQ(m.Captured(m.Texts.size() > 1 ? 1 : 0), QString::fromUtf16(GetParam().Group1));
  }
}
INSTANTIATE_TEST_SUITE_P(Regex, FvRegexFinderTest, testing::ValuesIn(kRegexCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvRegexFinder, CountsNonOverlappingAndStepsOverEmptyMatches)
{
  const TFvRegex re(QStringLiteral("\\d,\\d{2}(?![\\d.])"));
  EXPECT_EQ(re.CountAll(u"3,50 und 4,20 und 1.234,56"), 3);
  EXPECT_EQ(TFvRegex(QStringLiteral("x*")).CountAll(u"ab"), 3);
  const auto all = TFvRegex(QStringLiteral("(\\d+)")).MatchAll(u"a1b22");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Captured(1), QStringLiteral("22"));
  EXPECT_EQ(all[1].Start, 3);
}

TEST(FvRegexFinder, BadPatternRaisesAndRunawayStopsAtTheLimit)
{
  EXPECT_THROW(TFvRegex(QStringLiteral("(a")), EFvRegexError);
  // Catastrophic backtracking: the limits end it as "no match" instead of running for ages.
  const TFvRegex re(QStringLiteral("^(a+)+$"));
  EXPECT_FALSE(re.Match(QString(40, u'a') + u'b'));
  // A lone surrogate is invalid UTF-16: the valid part is still searched, nothing crashes.
  EXPECT_TRUE(TFvRegex(QStringLiteral("x")).Match(QString(QChar(0xD800)) + u'x'));
}
