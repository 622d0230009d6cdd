// The PCRE2 wrapper: matches with groups, options, refused patterns with their offset, and the
// limits that end catastrophic patterns with an error instead of a hang.
#include "platform/regex/FvRegex.h"

#include <gtest/gtest.h>

namespace {

// One row of the table; Name becomes the last part of the test's name, so it must be unique.
struct TRegexCase {
  const char* Name;
  const char* Pattern;
  const char* Subject;
  bool Caseless;
  const char* Expected;  // "start,length" of group 0 then each group's text; "none" without match
};

// Puts a match into one string, so that a row can check the position, the length and the groups
// with a single comparison.
QString Describe(const TRegexCase& C)
{
  TFvRegexOptions options;
  options.Caseless = C.Caseless;
  const TFvRegex re(QString::fromUtf8(C.Pattern), options);
  const QString subject = QString::fromUtf8(C.Subject);
  TFvRegexMatch m;
  if (!re.Match(subject, 0, m)) return QStringLiteral("none");
  QString r = QStringLiteral("%1,%2").arg(m.Start).arg(m.Length);
  for (size_t i = 1; i < m.Groups.size(); ++i) r += QLatin1Char('|') + m.Group(subject, i);
  return r;
}

class FvRegexTest : public testing::TestWithParam<TRegexCase> {};

TEST_P(FvRegexTest, Match) { EXPECT_EQ(Describe(GetParam()).toStdString(), GetParam().Expected); }

// Trailing groups without a part are absent, inner ones are empty: (a)|(b) gives "0,1|a" on "a"
// but "0,1||b" on "b". In Utf16Positions the first character takes two code units, so x is at 2.
const TRegexCase kCases[] = {
    {"Plain", "b+", "abbc", false, "1,2"},
    {"Groups", "(\\w)(\\d)", "-a1", false, "1,2|a|1"},
    {"UnsetInnerGroup", "(a)|(b)", "b", false, "0,1||b"},
    {"HighestGroupOnly", "(a)|(b)", "a", false, "0,1|a"},
    {"Caseless", "abc", "xABC", true, "1,3"},
    {"CaselessUmlaut", "\xc3\xa4", "\xc3\x84", true, "0,1"},
    {"Utf16Positions", "x", "\xf0\x9f\x98\x80x", false, "2,1"},
    {"NoMatch", "z", "abc", false, "none"},
    {"EmptyMatch", "", "abc", false, "0,0"},
    {"NamedGroup", "(?<y>\\d{4})", "in 2024", false, "3,4|2024"},
};

INSTANTIATE_TEST_SUITE_P(Regex, FvRegexTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvRegex, RefusedPatternNamesItsOffset)
{
  // Caught by hand because the message is checked too: the missing bracket is noticed at the end
  // of "ab(", offset 3.
  try {
    TFvRegex re(QStringLiteral("ab("));
    FAIL();
  } catch (const EFvRegexError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Position 3"))) << e.Message().toStdString();
  }
}

TEST(FvRegex, CatastrophicPatternsEndAtALimit)
{
  for (const char* pattern : {"(a+)+$", "(a|aa)+$", "((a*)*)*b", "(\\w+\\s?)+$"}) {
    const TFvRegex re(QString::fromLatin1(pattern));
    TFvRegexMatch m;
    // The "!" after the 40 letters defeats each attempt, so the engine tries the many ways to
    // divide the run until a limit stops it.
    EXPECT_THROW(re.Match(QString(40, QLatin1Char('a')) + QStringLiteral("!b!"), 0, m), EFvRegexError) << pattern;
  }
}

TEST(FvRegex, StartNoEmptyAndNames)
{
  TFvRegexOptions options;
  options.NoEmpty = true;
  const TFvRegex re(QStringLiteral("a*"), options);
  TFvRegexMatch m;
  ASSERT_TRUE(re.Match(QStringLiteral("baa"), 0, m));
  // Without NoEmpty, a* would match empty at 0, before the "b".
  EXPECT_EQ(m.Start, 1);
  // Start 4 lies beyond the three characters: false, not an exception.
  EXPECT_FALSE(re.Match(QStringLiteral("baa"), 4, m));
  const TFvRegex named(QStringLiteral("(?<n>x)(y)"));
  EXPECT_EQ(named.GroupNumber(QStringLiteral("n")), 1);
  EXPECT_EQ(named.GroupNumber(QStringLiteral("m")), -1);
  EXPECT_EQ(named.GroupCount(), 2);
}

}  // namespace
