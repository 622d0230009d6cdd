/*
 * Tests how text is cut into layout words, directional runs and grapheme clusters, and how words
 * are then cut to a width or merged into the last token of a line. NextLayoutWord removes a word
 * from the front of the string it is given, and the direction split may hand part of that word
 * back, so the Words helper repeats both steps until the text is used up. Tables hold the expected
 * pieces, or break positions counted in UTF-16 units. Width checks run on a fixed measure, which
 * makes the results independent of installed fonts.
 */
#include "html/kernel/FvHtml.Kernel.Breaks.h"

#include "html/dom/FvHtml.Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 10 px per grapheme cluster plus the letter spacing after each.
class TFixedMeasure : public IHtmlShapedTextMeasure {
public:
  // Size, styles, family and direction are ignored, so a test's numbers follow from the text and
  // the letter spacing alone. With no spacing "abc123" is 60 wide, and an e with a combining
  // accent is 10, the same as a plain e.
  float MeasureShapedTextWidth(QStringView AText, float, THtmlFontStyles, const QString&, float ALetterSpacing,
                               THtmlTextDirectionKind) const override
  {
    return float(CountGraphemeClusters(AText)) * (10 + ALetterSpacing);
  }
};

// The separator appears in none of the tested texts, so each bar in a result marks a word
// boundary.
QString Join(const QStringList& AWords) { return AWords.join(u'|'); }

// The words of the layout loop: NextLayoutWord, then the direction split when ASplit.
QStringList Words(QString AText, const THtmlParagraphFragment& AFragment, bool ASplit = false)
{
  QStringList Out;
  // The loop ends because each pass takes at least one unit off the text, even after a split has
  // put a tail back. A word function that returned nothing for non-empty text would hang the test
  // here.
  while (!AText.isEmpty()) {
    const int Before = int(AText.size());
    const QString Raw = NextLayoutWord(AText, AFragment);
    // Starts as the whole word, so that without a split, or when the split finds nothing to
    // separate, the word goes out unchanged.
    QString Word = Raw;
    int Consumed = Before - int(AText.size());
    // For "abc123" the word function takes all 6 units. The split shortens the word to "abc" and
    // puts "123" back at the front of the text, where the next pass reads it as a word of its own.
    if (ASplit) SplitMixedDirectionWord(Raw, Word, AText, Consumed, mtdAuto);
    Out << Word;
  }
  return Out;
}

// The four flags are bare booleans in each row, so their order matters: preserved white space, no
// wrapping, break-all, then the direction split.
struct TWordCase {
  const char* Name;
  const char16_t* Text;
  bool Preserve;
  bool NoWrap;
  bool BreakAll;
  bool Split;
  const char16_t* Expected;  // words joined by "|"
};

// Collapsing does not happen at this stage: two plain spaces come back as two words, while
// preserved ones form a single word. The lone surrogate rows are written as two adjacent literals
// because a hexadecimal escape would otherwise take the following b as one more digit. Pairs of
// rows that differ in the split flag alone show what the split adds, such as "x-1" staying whole
// without it and becoming "x" and "-1" with it.
const TWordCase kWordCases[] = {
    {"CollapsedSpaces", u"foo  bar", false, false, false, false, u"foo| | |bar"},
    {"PreservedSpaces", u"foo  bar", true, false, false, false, u"foo|  |bar"},
    {"TabAndNewlineCollapse", u"a\t\nb", false, false, false, false, u"a| | |b"},
    // Typographic spaces break but do not collapse: each keeps its own width.
    {"TypographicSpacesKept", u"a\u2003b\u2009c\u3000d", false, false, false, false, u"a|\u2003|b|\u2009|c|\u3000|d"},
    {"NoBreakSpaceInsideWord", u"a\u00A0b", false, false, false, false, u"a\u00A0b"},
    {"NumberNoBreakSpaceUnit", u"10\u00A0km", false, false, false, false, u"10\u00A0km"},
    {"NumberNoBreakSpaceUnitSplit", u"10\u00A0km", false, false, false, true, u"10\u00A0|km"},
    {"NarrowNoBreakSpace", u"1\u202F000", false, false, false, false, u"1\u202F000"},
    {"CjkEachCluster", u"日本語", false, false, false, false, u"日|本|語"},
    {"LatinThenCjk", u"abc日本", false, false, false, false, u"abc|日|本"},
    {"HangulEachCluster", u"한국", false, false, false, false, u"한|국"},
    {"NoWrapWhole", u"foo bar", false, true, false, false, u"foo bar"},
    {"NoWrapSplitAfterSpace", u"foo bar", false, true, false, true, u"foo |bar"},
    {"NoWrapLeadingSpace", u" foo", false, true, false, false, u" |foo"},
    {"BreakAllClusters", u"abc", false, false, true, false, u"a|b|c"},
    {"HyphenBetweenLetters", u"e-mail", false, false, false, false, u"e-|mail"},
    {"UnicodeHyphen", u"well\u2010known", false, false, false, false, u"well\u2010|known"},
    {"GermanCompound", u"E-Mail-Adresse", false, false, false, false, u"E-|Mail-|Adresse"},
    {"HyphenBeforeDigit", u"x-1", false, false, false, false, u"x-1"},
    {"HyphenBeforeDigitSplit", u"x-1", false, false, false, true, u"x|-1"},
    {"DoubleHyphen", u"--", false, false, false, false, u"--"},
    // As Chromium breaks a switch in running text ("folvane --|pdfa"): after a run of hyphens,
    // not after a lone one that starts the word.
    {"HyphenRunBeforeLetters", u"--pdfa", false, false, false, false, u"--|pdfa"},
    {"LeadingHyphenBeforeLetters", u"-pdfa", false, false, false, false, u"-pdfa"},
    {"LeadingHyphen", u"-5", false, false, false, false, u"-5"},
    {"TrailingHyphen", u"a- b", false, false, false, false, u"a-| |b"},
    {"SoftHyphenStays", u"Silben\u00ADtrennung", false, false, false, false, u"Silben\u00ADtrennung"},
    {"DirectionChange", u"abcאבג", false, false, false, false, u"abc|אבג"},
    {"BidiControlAlone", u"a\u200Fb", false, false, false, false, u"a|\u200F|b"},
    {"EmbeddingControlAlone", u"\u202Bab\u202C", false, false, false, false, u"\u202B|ab|\u202C"},
    {"CombiningMarkKept", u"e\u0301e", false, false, false, false, u"e\u0301e"},
    {"LetterDigitSplit", u"abc123", false, false, false, true, u"abc|123"},
    {"LetterDecimalSplit", u"abc.5", false, false, false, true, u"abc|.5"},
    {"BracketBetweenDirections", u"abc(אבג)", false, false, false, true, u"abc(|אבג)"},
    {"BracketSameDirection", u"(abc)", false, false, false, true, u"(abc)"},
    {"TrailingSeparatorStays", u"abc-", false, false, false, true, u"abc-"},
    {"NumberWithComma", u"12,5", false, false, false, true, u"12,5"},
    {"LoneSurrogate", u"a\xD800" "b", false, false, false, false, u"a\xD800" "b"},
    {"IdentifierOneRun", u"os.path_join(x)", false, false, false, true, u"os.path_join(x)"},
    {"AccentedOneRun", u"naïve_ñ(é)", false, false, false, true, u"naïve_ñ(é)"},
    {"SuperscriptDigitSplit", u"x²", false, false, false, true, u"x|²"},
    {"GreekDigitSplit", u"αβ12", false, false, false, true, u"αβ|12"},
    {"NoWrapSpaceBeforeMark", u"a ́b c", false, true, false, true, u"a ́b |c"},
    {"NoWrapCrLf", u"a\r\nb", false, true, false, true, u"a\r\n|b"},
};

class KernelBreaksWordTest : public testing::TestWithParam<TWordCase> {};

TEST_P(KernelBreaksWordTest, Words)
{
  const TWordCase& C = GetParam();
  THtmlParagraphFragment F;
  F.PreserveWhitespace = C.Preserve;
  F.NoWrapText = C.NoWrap;
  if (C.BreakAll) F.WordBreakKind = mwbBreakAll;
  // Both sides are converted to UTF-8 std::string so that a failure prints readable text.
  EXPECT_EQ(Join(Words(QString::fromUtf16(C.Text), F, C.Split)).toStdString(), QString::fromUtf16(C.Expected).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelBreaksWordTest, testing::ValuesIn(kWordCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelBreaks, LeadingDirectionalRun)
{
  struct TRun { const char16_t* Text; const char16_t* Head; };
  // The function sees the whole text here, not a word already cut by NextLayoutWord, and that
  // changes where a bracket goes. Between Latin and Hebrew letters it stays with the Hebrew that
  // follows, so the head is "abc". In the word table the bracket ends the Latin word instead,
  // because that word was cut just before the first Hebrew letter. Text without a letter or digit,
  // such as three brackets, is one run.
  const TRun Runs[] = {
      {u"abc123", u"abc"}, {u"abc.5", u"abc"}, {u"abc(אבג)", u"abc"}, {u"(abc)", u"(abc)"},
      {u"abc-", u"abc-"}, {u"12,5", u"12,5"}, {u"ab cd", u"ab "}, {u"(((", u"((("},
      {u"אבג123", u"אבג"}, {u"١٢abc", u"١٢"}, {u"", u""},
  };
  for (const TRun& R : Runs) {
    QString Text = QString::fromUtf16(R.Text);
    const QString Whole = Text;
    const QString Head = SplitLeadingDirectionalRun(Text, mtdAuto);
    EXPECT_EQ(Head.toStdString(), QString::fromUtf16(R.Head).toStdString()) << Whole.toStdString();
    // The call shortens Text to what is left, so head and rest together must give back the
    // original with nothing lost or repeated.
    EXPECT_EQ((Head + Text).toStdString(), Whole.toStdString());
  }
}

// The cluster end the layout asks for equals the index NextGraphemeCluster moves to, at every
// position: marks, joiners, selectors, flags, CR LF, surrogates whole and lone.
TEST(KernelBreaks, GraphemeClusterEndFollowsTheClusters)
{
  const char16_t* const Texts[] = {
      u"ab c\r\nd\re\n",         u"é̂x a⃝︠y",   u"אָاًकि",
      u"άа᪰z", u"❤️ a️︎",   u"👨‍👩‍👧",
      u"👍🏽!",     u"🇩🇪🇫", u"a‍b ‍",
      u"xØ00yÜ00Ø00",      u"é̀ͯͰ",      u"᪯᷿᪰᷀⃐︯︰",
      u"1️⃣#󠁧", u"🏴󠁧󠁢󠁿", u"",
  };
  for (const char16_t* T : Texts) {
    const QString Text = QString::fromUtf16(T);
    // Runs to one past the end, so the two functions must also agree on an index outside the text.
    // For the empty string this tests 0 and 1. Positions in the middle of a cluster are included
    // as well.
    for (int I = 0; I <= Text.size() + 1; ++I) {
      // Goes in as the start position and is moved forward by the call, which makes it the
      // expected end.
      int Expected = I;
      NextGraphemeCluster(Text, Expected);
      EXPECT_EQ(GraphemeClusterEnd(Text, I), Expected) << Text.toStdString() << " at " << I;
    }
  }
}

TEST(KernelBreaks, CharacterTests)
{
  // A carriage return and line feed form one cluster and are tested as a unit.
  EXPECT_TRUE(IsWhitespaceCluster(u"\r\n"));
  EXPECT_TRUE(IsWhitespaceCluster(u"\u3000"));
  EXPECT_FALSE(IsWhitespaceCluster(u"\u00A0"));
  EXPECT_FALSE(IsWhitespaceCluster(u"\u202F"));
  // Empty text is not white space, here and in the whole-text test below. A caller that wants to
  // skip empty pieces has to check for them separately.
  EXPECT_FALSE(IsWhitespaceCluster(u""));
  EXPECT_TRUE(IsWhitespaceOnlyText(u" \t "));
  EXPECT_FALSE(IsWhitespaceOnlyText(u""));
  EXPECT_FALSE(IsWhitespaceOnlyText(u" a"));
  EXPECT_TRUE(HasWhitespaceCluster(u"a b"));
  EXPECT_FALSE(HasWhitespaceCluster(u"a\u00A0b"));
  // The word joiner has no width of its own but still counts, since it forbids a break like the
  // visible no-break spaces.
  EXPECT_TRUE(IsNoBreakSpace(0x2060));
  EXPECT_TRUE(IsCjkCluster(u"\uFF01"));
  EXPECT_FALSE(IsCjkCluster(u"\U00020000"));  // a surrogate pair never counts
  EXPECT_TRUE(IsOpeningBracketCluster(u"("));
  EXPECT_TRUE(IsOpeningBracketCluster(u"\u3008"));
  EXPECT_FALSE(IsOpeningBracketCluster(u")"));
  EXPECT_FALSE(IsOpeningBracketCluster(u"\u201E"));  // quotation marks are not brackets
  EXPECT_TRUE(IsOpeningBracketCluster(u"["));
  // A combining mark makes the cluster something other than a plain bracket. A space that carries
  // a mark is likewise no white space, so the mark is not separated from its base.
  EXPECT_FALSE(IsOpeningBracketCluster(u"(\u0301"));
  EXPECT_TRUE(IsWhitespaceCluster(u"\t"));
  EXPECT_FALSE(IsWhitespaceCluster(u"\x1F"));
  EXPECT_FALSE(IsWhitespaceCluster(u" \u0301"));
  // One ASCII unit and the same unit with a mark read the same classes.
  const struct {
    const char16_t* Cluster;
    // A mark does not change the class, wherever it stands: with the accent before the a, the
    // cluster still reads as a left-to-right letter.
    THtmlRunClass Run;
  } Runs[] = {{u"a", hrcLtrLetter}, {u"a\u0301", hrcLtrLetter}, {u"7", hrcEuropeanNumber}, {u"7\u20E3", hrcEuropeanNumber},
              {u"+", hrcNumberSeparator}, {u"%", hrcNumberSeparator}, {u"/", hrcNumberSeparator}, {u"_", hrcNone},
              {u"(", hrcNone}, {u"\u0301a", hrcLtrLetter}, {u"\u05D0", hrcRtlLetter}, {u"\u0661", hrcArabicNumber},
              {u"\u00B2", hrcEuropeanNumber}, {u" ", hrcNone}};
  for (const auto& R : Runs)
    EXPECT_EQ(RunClassOfCluster(R.Cluster), R.Run) << QString::fromUtf16(R.Cluster).toStdString();
}

// Every position IsMinContentBreakBetween answers true for, against the breaks Chromium
// takes in a zero-width box (one line per piece, read back with Range.getBoundingClientRect).
TEST(KernelBreaks, MinContentBreaksLikeChromium)
{
  const struct {
    const char16_t* Text;
    std::vector<int> Breaks;
  } Cases[] = {
      {u"http://www.example.com/path/to/file", {}},  // a URL or path stays whole
      {u"C:\\Users\\a#b&c=d", {}},
      {u"abc?def?ghi", {4, 8}},
      {u"www.x.com?q=1&r=2", {10}},
      {u"Hallo?!", {}},
      {u"abc-def-ghi", {4, 8}},
      {u"abc-123-def", {4, 8}},
      {u"123-456", {4}},
      {u"Kapitel-3", {8}},
      {u"-123", {}},  // a minus sign keeps its number
      {u"(-123)", {}},
      {u".-123", {}},
      {u"--123", {1}},
      {u"-abc", {1}},
      {u"a-.b", {}},
      {u"a-/b", {}},
      {u"\u00E4-\u00F6", {2}},
      {u"x\u2013y", {2}},
      {u"x\u2010y", {2}},
      {u"abc\u2014def", {3, 4}},
      {u"a)(b", {2}},
      {u"a(b)", {}},
      {u"x.[y", {2}},
      {u"ab\u200Bcd", {3}},
      {u"\u65E5\u672C\u8A9E", {1, 2}},
      {u"\u6771\u4EAC\u3001\u5927\u962A\u3002", {1, 3, 4}},  // never before 、 and 。
      {u"\u300C\u6771\u4EAC\u300D", {2}},
  };
  for (const auto& C : Cases) {
    const QStringView Text(C.Text);
    std::vector<int> Got;
    // Includes 0 and the length itself. No row lists either, so the test also proves that the
    // edges of the text are not reported as breaks.
    for (qsizetype I = 0; I <= Text.size(); ++I)
      if (IsMinContentBreakBetween(Text, I)) Got.push_back(int(I));
    EXPECT_EQ(Got, C.Breaks) << Text.toString().toStdString();
  }
}

TEST(KernelBreaks, SplitWordToWidth)
{
  const TFixedMeasure M;
  QString Head, Tail;
  // Three clusters make 30 and a fourth would make 40, so a limit of 35 cuts after "abc".
  EXPECT_TRUE(SplitWordToWidth(M, u"abcdef", 35, 10, 0, QString(), 0, mtdLtr, Head, Tail));
  EXPECT_EQ(Head, u"abc");
  EXPECT_EQ(Tail, u"def");
  // An exact fit counts as fitting: 30 in 30 needs no split.
  EXPECT_FALSE(SplitWordToWidth(M, u"abc", 30, 10, 0, QString(), 0, mtdLtr, Head, Tail)) << "fits";
  EXPECT_FALSE(SplitWordToWidth(M, u"abcdef", 2, 10, 0, QString(), 0, mtdLtr, Head, Tail)) << "2 px never splits";
  EXPECT_FALSE(SplitWordToWidth(M, u"", 50, 10, 0, QString(), 0, mtdLtr, Head, Tail));
  // A single cluster wider than the limit goes alone, with an empty tail.
  EXPECT_TRUE(SplitWordToWidth(M, u"e\u0301", 5, 10, 0, QString(), 0, mtdLtr, Head, Tail));
  EXPECT_EQ(Head, u"e\u0301");
  // True does not promise a tail. A caller that puts the tail back into its text must cope with an
  // empty one.
  EXPECT_TRUE(Tail.isEmpty());
  // The first prefix already too wide keeps one cluster in the head.
  EXPECT_TRUE(SplitWordToWidth(M, u"abc", 5, 10, 0, QString(), 0, mtdLtr, Head, Tail));
  // At least one cluster goes into the head even when it is wider than the limit, so a loop that
  // splits word after word always moves forward.
  EXPECT_EQ(Head, u"a");
  EXPECT_EQ(Tail, u"bc");
}

// Two tokens from this helper agree in size, family and direction, so whether they can merge
// depends on their offsets, the room and whatever a test changes afterwards.
THtmlTextLayoutToken TextToken(const QString& AText, int AOffset, float AWidth)
{
  THtmlTextLayoutToken T;
  T.Text = AText;
  T.SourceTextOffset = AOffset;
  // Offset plus length is where the next token must start to count as adjacent: 0 + 3 for "abc",
  // which is why the merged "123" is given offset 3.
  T.SourceTextLength = int(AText.size());
  T.Rect = QRectF(0, 0, AWidth, 12);
  T.FontSize = 10;
  T.FontFamily = QStringLiteral("Arial");
  T.TextDirection = mtdLtr;
  return T;
}

TEST(KernelBreaks, TryMergeIntoLastToken)
{
  const TFixedMeasure M;
  // Builds a fresh line for each check, because a successful merge changes the token and the width
  // in place.
  auto Line = [] {
    THtmlPendingLine L;
    L.LineTokens.push_back(TextToken(QStringLiteral("abc"), 0, 30));
    L.LineWidth = 30;
    return L;
  };
  {
    THtmlPendingLine L = Line();
    THtmlTextLayoutToken W = TextToken(QStringLiteral("123"), 3, 30);
    W.FontFamily = QStringLiteral("ARIAL");  // families compare ignoring case
    // Six clusters at 10 px make 60, just within 60.04. On success the token's text, source length
    // and rectangle and the line's width all have to change together, which the checks that follow
    // confirm.
    ASSERT_TRUE(TryMergeIntoLastToken(L, M, W, 60.04f));
    EXPECT_EQ(L.LineTokens.back().Text, u"abc123");
    EXPECT_EQ(L.LineTokens.back().SourceTextLength, 6);
    EXPECT_FLOAT_EQ(float(L.LineTokens.back().Rect.width()), 60);
    EXPECT_FLOAT_EQ(L.LineWidth, 60);
  }
  struct TRefuse {
    const char* Name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*Change)(THtmlTextLayoutToken&);
    float Available;
  };
  // Each row changes one thing about a token that would otherwise merge, so a failure points to
  // one condition. The room of 100 rules out width as the reason, except in TooWide, which leaves
  // the token alone and offers 59.9 for a text of 60.
  const TRefuse Refusals[] = {
      {"TooWide", [](THtmlTextLayoutToken&) {}, 59.9f},
      {"NotAdjacent", [](THtmlTextLayoutToken& W) { W.SourceTextOffset = 4; }, 100},
      {"OtherLink", [](THtmlTextLayoutToken& W) { W.LinkHref = QStringLiteral("https://a.example/"); }, 100},
      {"OtherColour", [](THtmlTextLayoutToken& W) { W.FontColor = 0xFF0000FF; }, 100},
      {"OtherFragment", [](THtmlTextLayoutToken& W) { W.SourceFragmentIndex = 1; }, 100},
      {"OtherSize", [](THtmlTextLayoutToken& W) { W.FontSize = 10.1f; }, 100},
      {"WithSpace", [](THtmlTextLayoutToken& W) { W.Text = QStringLiteral("1 3"); }, 100},
      {"Collapsible", [](THtmlTextLayoutToken& W) { W.IsCollapsibleWhitespace = true; }, 100},
      {"Image", [](THtmlTextLayoutToken& W) { W.Kind = mlrImage; }, 100},
  };
  for (const TRefuse& R : Refusals) {
    THtmlPendingLine L = Line();
    THtmlTextLayoutToken W = TextToken(QStringLiteral("123"), 3, 30);
    R.Change(W);
    EXPECT_FALSE(TryMergeIntoLastToken(L, M, W, R.Available)) << R.Name;
    // A refusal must leave the line exactly as it was, so that the word can still be added as a
    // token of its own.
    EXPECT_EQ(L.LineTokens.back().Text, u"abc") << R.Name;
    EXPECT_FLOAT_EQ(L.LineWidth, 30) << R.Name;
  }
  THtmlPendingLine Empty;
  // With no last token to merge into, the answer is false even though the room would suffice.
  EXPECT_FALSE(TryMergeIntoLastToken(Empty, M, TextToken(QStringLiteral("1"), 0, 10), 100));
}

// A megabyte without a break opportunity is read in pieces of the word limit, nothing lost:
// a layout that cuts a word to a line and puts the tail back never rereads the whole text.
TEST(KernelBreaks, HugeWordInBoundedPieces)
{
  for (const bool NoWrap : {false, true}) {
    // 1 << 20 is 1048576 letters without a break, followed by an ordinary space and word to show
    // that reading carries on after the long one.
    const QString Whole = QString(1 << 20, u'x') + QStringLiteral(" y");
    QString Text = Whole;
    THtmlParagraphFragment F;
    F.NoWrapText = NoWrap;
    QString Joined;
    int Pieces = 0;
    while (!Text.isEmpty()) {
      const QString W = NextLayoutWord(Text, F);
      ASSERT_LE(W.size(), kMaxLayoutWordLength);
      Joined += W;
      ++Pieces;
    }
    // Order and content are checked together: joining the pieces as they came must reproduce the
    // text, including its space.
    EXPECT_EQ(Joined, Whole) << NoWrap;
    // A lower bound for the number of pieces, since none may be longer than the limit. The space
    // and the last word can add more.
    EXPECT_GE(Pieces, (1 << 20) / kMaxLayoutWordLength) << NoWrap;
  }
  // A cluster is never cut by the limit.
  QString Marks = QStringLiteral("a") + QString(kMaxLayoutWordLength + 10, QChar(0x0301));
  THtmlParagraphFragment F;
  EXPECT_EQ(NextLayoutWord(Marks, F).size(), kMaxLayoutWordLength + 11);
}

}  // namespace
