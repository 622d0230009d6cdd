// The text pipeline: normalising, accent folding, compounds, stop words, the stemmer, HTML
// stripping and the bounded edit distance.
#include "app/help/ombLearn.Answer.h"

#include <gtest/gtest.h>

namespace {

// Checks the steps that turn typed text and HTML into comparable terms, mostly as tables of input
// and expected output. Normalize, the compound rules and Terms depend on the settings of an
// engine, so each of those tests creates a fresh one. Stem is static, and FoldAccents, StripHtml
// and BoundedEditDistance are free functions, so they are called without an engine.
struct TNormalizeCase {
  const char* Name;
  // UTF-16 rather than UTF-8, because one row holds a lone surrogate, which valid UTF-8 cannot
  // express.
  const char16_t* Input;
  const char16_t* Expected;
};

class NormalizeTable : public testing::TestWithParam<TNormalizeCase> {};

TEST_P(NormalizeTable, Normalizes)
{
  TolAnswerEngine e;
  EXPECT_EQ(e.Normalize(QString::fromUtf16(GetParam().Input)), QString::fromUtf16(GetParam().Expected));
}

// Runs of other characters shrink to one blank, but blanks at either end stay, so callers must not
// expect trimmed text. The surrogate row splits its literal because the b would otherwise be read
// as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Text, NormalizeTable,
    testing::Values(TNormalizeCase{"TrailingBlankStays", u"Wie füge ich PDFs zusammen?", u"wie fuege ich pdfs zusammen "},
                    TNormalizeCase{"UmlautAndSharpS", u"Größe", u"groesse"},
                    TNormalizeCase{"AccentFolded", u"Café", u"cafe"},
                    TNormalizeCase{"AeLigatureFolded", u"Æsir", u"asir"},
                    TNormalizeCase{"DigitsStay", u"PDF/A-3", u"pdf a 3"},
                    TNormalizeCase{"UpperUmlautSpelledOutBeforeFolding", u"ÄRGER über Ö", u"aerger ueber oe"},
                    TNormalizeCase{"OtherScriptsStay", u"Привет, 世界!", u"привет 世界 "},
                    TNormalizeCase{"BlankRunsCollapse", u"  a \t\n b  ", u" a b "},
                    TNormalizeCase{"LoneSurrogateIsBlank", u"a\xD800" u"b", u"a b"},
                    TNormalizeCase{"Empty", u"", u""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(AnswerText, AccentTableHas91LettersEachFolded)
{
  // The two strings pair up by position, one letter for one letter: at the end æ, œ, ð and þ
  // become a, o, d and t. A new accent needs its plain letter at the same place, and both sizes
  // change.
  const QString accents = QStringLiteral(
      "àáâãåāăąçćĉċčďđèéêëēĕėęěĝğġģĥħìíîïĩīĭįıĵķĺļľŀłñńņňŉòóôõøōŏőŕŗřśŝşšșţťŧțùúûũůūŭűųŵýÿŷźżžæœðþ");
  const QString plain = QStringLiteral("aaaaaaaacccccddeeeeeeeeegggghhiiiiiiiiijklllllnnnnnoooooooorrrsssssttttuuuuuuuuuwyyyzzzaodt");
  // The size counts UTF-16 units, so 91 also requires each accented letter to be a single
  // precomposed character.
  ASSERT_EQ(accents.size(), 91);
  ASSERT_EQ(plain.size(), 91);
  EXPECT_EQ(FoldAccents(accents), plain);
  // Capitals are not in the table: lower-casing comes first in Normalize.
  EXPECT_EQ(FoldAccents(QStringLiteral("É")), QStringLiteral("É"));
  // The umlaut must survive folding, since Normalize writes it as ae; a table entry would turn it
  // into a plain a.
  EXPECT_EQ(FoldAccents(QStringLiteral("ä")), QStringLiteral("ä"));
}

TEST(AnswerText, CompoundRulesRunInOrderWithGroups)
{
  TolAnswerEngine e;
  // The second rule works on the result of the first: e-rechnung becomes erechnung, then
  // erechnungx, where ${0} stands for the whole match. Swapping the two calls would lose the x.
  e.AddCompound(QStringLiteral("\\be[- ](rechnung|rechnungen|invoice|mail)\\b"), QStringLiteral("e$1"));
  e.AddCompound(QStringLiteral("erechnung"), QStringLiteral("${0}x"));
  EXPECT_EQ(e.Normalize(QStringLiteral("Eine E-Rechnung per E Mail")), QStringLiteral("eine erechnungx per email"));
  EXPECT_TRUE(e.Problems().isEmpty());
}

TEST(AnswerText, BadCompoundIsSkippedAndTheOthersWork)
{
  TolAnswerEngine e;
  e.AddCompound(QStringLiteral("(unclosed"), QStringLiteral("x"));
  // The pattern contains a slash, so it can match only if compounds run before punctuation is
  // turned into blanks.
  e.AddCompound(QStringLiteral("pdf/a"), QStringLiteral("pdfa"));
  EXPECT_EQ(e.Normalize(QStringLiteral("PDF/A")), QStringLiteral("pdfa"));
  ASSERT_EQ(e.Problems().size(), 1);
  // The message has to quote the pattern, so that the faulty rule can be found among many.
  EXPECT_TRUE(e.Problems()[0].contains(QStringLiteral("(unclosed")));
}

TEST(AnswerText, CatastrophicCompoundIsStoppedByTheMatchLimit)
{
  TolAnswerEngine e;
  e.AddCompound(QStringLiteral("(a+)+$"), QStringLiteral("x"));
  // The final exclamation mark keeps $ from matching after the letters. Thirty letters can be
  // divided among the nested groups in 2^29 ways, which a backtracking matcher would try one after
  // another.
  const QString text = QString(30, u'a') + u'!';
  // Either replaced or left: it returns, which is the point.
  const QString n = e.Normalize(text);
  EXPECT_FALSE(n.isEmpty());
}

TEST(AnswerText, TermsDropShortAndStopWordsKeepOrderAndDuplicates)
{
  TolAnswerEngine e;
  // Seite and Seiten share the stem seit, and both copies stay in the list.
  EXPECT_EQ(e.Terms(QStringLiteral("die Seite und die Seiten")), (QStringList{"seit", "seit"}));
  EXPECT_EQ(e.Terms(QStringLiteral("x Rechnungen drucken")), (QStringList{"rechn", "druck"}));
  // With the built-in list gone, die passes, so it was dropped as a stop word and not for its
  // length.
  e.ClearStopwords();
  EXPECT_EQ(e.Terms(QStringLiteral("die Seite")), (QStringList{"die", "seit"}));
  // Stop words are given as ordinary words, here seite and not its stem seit; extra blanks between
  // them do no harm.
  e.AddStopwords(QStringLiteral("  seite  die "));
  EXPECT_TRUE(e.Terms(QStringLiteral("die Seite")).isEmpty());
}

struct TStemCase {
  const char* Name;
  const char* Word;
  const char* Stem;
};

class StemTable : public testing::TestWithParam<TStemCase> {};

TEST_P(StemTable, Stems)
{
  EXPECT_EQ(TolAnswerEngine::Stem(QString::fromUtf8(GetParam().Word)), QString::fromUtf8(GetParam().Stem));
}

// In these rows at least four letters remain after a cut. Taking en from enden would leave end, so
// only the n goes and ende remains. Longer endings come first: kellern loses ern at once, and
// rechnungen loses ungen, not just en. Nothing is cut twice, so dateien stops at datei.
INSTANTIATE_TEST_SUITE_P(Text, StemTable,
                         testing::Values(TStemCase{"Ungen", "rechnungen", "rechn"}, TStemCase{"Ung", "zeitung", "zeit"},
                                         TStemCase{"FourLettersStay", "haus", "haus"},
                                         TStemCase{"LaterSuffixWhenEarlierLeavesTooLittle", "enden", "ende"},
                                         TStemCase{"ErnBeforeEr", "kellern", "kell"}, TStemCase{"Es", "hauses", "haus"},
                                         TStemCase{"Em", "grossem", "gross"}, TStemCase{"E", "seite", "seit"},
                                         TStemCase{"S", "dokuments", "dokument"}, TStemCase{"NoSuffix", "druck", "druck"},
                                         TStemCase{"OnlyOneSuffix", "dateien", "datei"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct THtmlCase {
  const char* Name;
  const char* Html;
  const char* Text;
};

class StripHtmlTable : public testing::TestWithParam<THtmlCase> {};

TEST_P(StripHtmlTable, Strips)
{
  EXPECT_EQ(StripHtml(QString::fromUtf8(GetParam().Html)), QString::fromUtf8(GetParam().Text));
}

// A tag leaves a blank behind, which keeps the script text apart from Hi; runs of blanks then
// shrink to one and the ends are trimmed, unlike in Normalize. For &amp;lt; the ampersand is
// decoded first, and the resulting &lt; then becomes the bracket.
INSTANTIATE_TEST_SUITE_P(
    Text, StripHtmlTable,
    testing::Values(THtmlCase{"EntitiesAndNbsp", "<p>A&amp;B&nbsp;<b>C</b></p>", "A&B C"},
                    THtmlCase{"EscapedEntityEndsDecodedOnce", "&amp;lt;", "<"},
                    THtmlCase{"QuotesAndApostrophe", "&quot;x&#39;", "\"x'"},
                    THtmlCase{"ScriptTagsGoTextStays", "<script>var a=1;</script>Hi", "var a=1; Hi"},
                    THtmlCase{"CommentWithoutInnerGt", "a<!-- note -->b", "a b"},
                    THtmlCase{"UnclosedTagStays", "a < b", "a < b"}, THtmlCase{"WhitespaceCollapsed", "\n a \t\t b \r\n", "a b"},
                    THtmlCase{"Empty", "", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TDistanceCase {
  const char* Name;
  const char* A;
  const char* B;
  int Limit;
  int Expected;
};

class DistanceTable : public testing::TestWithParam<TDistanceCase> {};

TEST_P(DistanceTable, Measures)
{
  const auto& c = GetParam();
  EXPECT_EQ(BoundedEditDistance(QString::fromUtf8(c.A), QString::fromUtf8(c.B), c.Limit), c.Expected);
}

// Beyond the limit the result is limit + 1, not the true distance: abcdef and uvwxyz differ in six
// places but give 3 at limit 2. From ca to abc, a full Damerau distance is 2, by swapping and then
// inserting b between the swapped letters. Here a swapped pair may not be edited again, so 3 is
// expected.
INSTANTIATE_TEST_SUITE_P(Text, DistanceTable,
                         testing::Values(TDistanceCase{"Insertion", "pasword", "password", 1, 1},
                                         TDistanceCase{"DoubleLetter", "zusamen", "zusammen", 1, 1},
                                         TDistanceCase{"Swap", "ab", "ba", 1, 1},
                                         TDistanceCase{"LengthBeyondLimit", "abc", "abcdef", 2, 3},
                                         TDistanceCase{"Equal", "druck", "druck", 1, 0},
                                         TDistanceCase{"CaseCounts", "Druck", "druck", 1, 1},
                                         TDistanceCase{"CutOffAfterRow", "abcdef", "uvwxyz", 2, 3},
                                         TDistanceCase{"OsaNotFullDamerau", "ca", "abc", 3, 3},
                                         TDistanceCase{"BothEmpty", "", "", 0, 0}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
