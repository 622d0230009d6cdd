// Bidi classes, the embedding stack, level resolution and visual order; Unicode's
// BidiCharacterTest.txt and fribidi as oracles.

#include "html/kernel/FvHtml.Kernel.Bidi.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Builds a logical-order line with one token per literal, leaving every other token field at its
// default. Each literal is read up to its terminating zero, so a case can't contain U+0000.
std::vector<THtmlBidiToken> Tokens(std::initializer_list<const char16_t*> ATexts)
{
  std::vector<THtmlBidiToken> Out;
  for (const char16_t* T : ATexts) {
    THtmlBidiToken Tok;
    Tok.Text = QString::fromUtf16(T);
    Out.push_back(Tok);
  }
  return Out;
}

// Reads back the levels that ResolveLineBidiLevels wrote into the tokens, so a whole line can be
// compared as one vector and a failure prints all of it.
std::vector<int> Levels(const std::vector<THtmlBidiToken>& ATokens)
{
  std::vector<int> Out;
  for (const THtmlBidiToken& T : ATokens) Out.push_back(T.BidiLevel);
  return Out;
}

// A token gets one class for its whole text. In "hebrew then arabic" the first letter decides, so
// the token is strong rtl although an Arabic letter follows.
TEST(HtmlBidiClasses, TokenClasses)
{
  struct TCase {
    const char* Name;
    const char16_t* Text;
    THtmlBidiTokenClass Class;
  } Cases[] = {
      {"rlm", u"\u200F", hbtcStrongRtl},       {"alm", u"\u061C", hbtcArabicLetter},
      {"lre", u"\u202A", hbtcBoundaryNeutral}, {"digits", u"123", hbtcEuropeanNumber},
      {"plus", u"+", hbtcEuropeanSeparator},   {"percent", u"%", hbtcEuropeanTerminator},
      {"comma", u",", hbtcCommonSeparator},    {"marks", u"!?", hbtcNeutral},
      {"space", u" ", hbtcWhitespace},         {"arabic", u"\u0628\u062A", hbtcArabicLetter},
      {"hebrew", u"\u05D0", hbtcStrongRtl},    {"hebrew then arabic", u"\u05D0\u0628", hbtcStrongRtl},    {"latin", u"abc", hbtcStrongLtr},
      {"arabic digits", u"\u0661", hbtcArabicNumber},
  };
  for (const TCase& C : Cases) {
    THtmlBidiToken T;
    T.Text = QString::fromUtf16(C.Text);
    EXPECT_EQ(TokenBidiClass(T), C.Class) << C.Name;
  }
  // A token that isn't text has no characters to classify and counts as neutral, so it takes its
  // direction from what surrounds it.
  THtmlBidiToken Image;
  Image.IsText = false;
  EXPECT_EQ(TokenBidiClass(Image), hbtcNeutral);
  // BidiClassOf works on a single code point. Unicode gives the tab a separator class of its own;
  // here it is folded into the neutrals.
  EXPECT_EQ(BidiClassOf(U'\u0300'), hbtcNonSpacingMark);
  EXPECT_EQ(BidiClassOf(U'\t'), hbtcNeutral);
}

TEST(HtmlBidiClasses, ScriptsAndDirections)
{
  EXPECT_EQ(ScriptOfCodePoint(U'\u05D0'), u"hebrew");
  EXPECT_EQ(ScriptOfCodePoint(U'\u0628'), u"arabic");
  EXPECT_EQ(ScriptOfCodePoint(U'\u0915'), u"indic");
  EXPECT_EQ(ScriptOfCodePoint(U'\u4E2D'), u"cjk");
  // U+FF21 is a fullwidth Latin A, yet it groups with cjk. ASCII digits group with latin, which
  // matters for TextScript below.
  EXPECT_EQ(ScriptOfCodePoint(U'\uFF21'), u"cjk");
  EXPECT_EQ(ScriptOfCodePoint(U'7'), u"latin");
  EXPECT_EQ(ScriptOfCodePoint(U'\U0001F600'), u"emoji");
  EXPECT_EQ(ScriptOfCodePoint(U'\u200D'), u"inherited");
  // TextScript passes over controls, spaces and punctuation to reach the Thai letter. In the next
  // case the digits already count as latin, so the later Thai letter has no say.
  EXPECT_EQ(TextScript(u"\u202B ! \u0E01"), u"thai");
  EXPECT_EQ(TextScript(u"12 \u0E01"), u"latin");
  EXPECT_TRUE(IsComplexScript(u"Arabic"));
  EXPECT_FALSE(IsComplexScript(u"hebrew"));
  // An override control isn't itself a strong character and neither are digits, so this text falls
  // back to ltr. U+200F is strong rtl and decides the next case before "abc" is reached.
  EXPECT_EQ(FirstStrongDirection(u"\u202E12"), mtdLtr);
  EXPECT_EQ(FirstStrongDirection(u"\u200Fabc"), mtdRtl);
  // U+200E is a directional mark and U+2067 an isolate. Stripping bidi controls removes both,
  // while stripping embedding controls keeps the mark.
  EXPECT_EQ(StripBidiControls(u"a\u200Eb\u2067c"), u"abc");
  EXPECT_EQ(StripEmbeddingControls(u"a\u200Eb\u2067c"), u"a\u200Ebc");
  EXPECT_TRUE(IsOnlyBidiControls(u"\u200E\u202A"));
  EXPECT_FALSE(IsOnlyEmbeddingControls(u"\u200E\u202A"));
  // Empty text is not "only controls": at least one control has to be present.
  EXPECT_FALSE(IsOnlyBidiControls(u""));
  // A lone surrogate reads as itself.
  EXPECT_EQ(StripBidiControls(QString(QChar(0xD800))), QString(QChar(0xD800)));
}

TEST(HtmlBidiStack, ControlsPushAndPop)
{
  THtmlBidiStack S;
  S.Reset(mtdLtr);
  // The base direction is not an entry, so one control gives a size of 1. RLE moves to the next
  // odd level (0 to 1), the LRE after it to the next even one (1 to 2), and PDF returns to 1.
  S.ApplyBidiControl(u"\u202B", u"");
  ASSERT_EQ(S.Entries().size(), 1u);
  EXPECT_EQ(S.Entries().back().EmbeddingLevel, 1);
  S.ApplyBidiControl(u"\u202A", u"");
  EXPECT_EQ(S.Entries().back().EmbeddingLevel, 2);
  S.ApplyBidiControl(u"\u202C", u"");
  EXPECT_EQ(S.Entries().back().EmbeddingLevel, 1);

  // A PDF inside an isolate does nothing; the PDI closes everything down to the isolate.
  S.Reset(mtdLtr);
  S.ApplyBidiControl(u"\u202A", u"");
  S.ApplyBidiControl(u"\u2067", u"");
  S.ApplyBidiControl(u"\u202C", u"");
  EXPECT_EQ(S.Entries().size(), 2u);
  // This second LRE sits inside the isolate and is never closed by a PDF. The single PDI must
  // remove it together with the isolate, leaving just the outer LRE.
  S.ApplyBidiControl(u"\u202A", u"");
  S.ApplyBidiControl(u"\u2069", u"");
  ASSERT_EQ(S.Entries().size(), 1u);
  EXPECT_FALSE(S.Entries()[0].IsIsolate);

  // FSI takes the first strong letter before its PDI, else the current direction.
  S.Reset(mtdLtr);
  // The second argument is the text after the control, which FSI needs to choose its direction.
  // Digits and the space are skipped, and the Hebrew letter gives rtl.
  S.ApplyBidiControl(u"\u2068", u"12 \u05D0");
  EXPECT_EQ(S.Entries().back().TextDirection, mtdRtl);
  S.Reset(mtdRtl);
  // The scan has to stop at the PDI. Only "12" lies inside, so the rtl base is kept; reading on to
  // "abc" would give ltr.
  S.ApplyBidiControl(u"\u2068", u"12\u2069abc");
  EXPECT_EQ(S.Entries().back().TextDirection, mtdRtl);
}

TEST(HtmlBidiStack, DepthIsCappedAndOverflowIsBalanced)
{
  THtmlBidiStack S;
  S.Reset(mtdLtr);
  for (int I = 0; I < 100000; ++I) S.ApplyBidiControl(u"\u202B", u"");
  ASSERT_FALSE(S.Entries().empty());
  EXPECT_LE(S.Entries().back().EmbeddingLevel, kHtmlBidiMaxDepth);
  // Depth counts the embeddings that were really entered; the other 100000 - Depth were only
  // counted as overflow. That many PDFs must use up the overflow without popping an entry, and the
  // very next one must pop.
  const size_t Depth = S.Entries().size();
  // Closing the ignored ones leaves the real entries in place.
  for (int I = 0; I < 100000 - int(Depth); ++I) S.ApplyBidiControl(u"\u202C", u"");
  EXPECT_EQ(S.Entries().size(), Depth);
  S.ApplyBidiControl(u"\u202C", u"");
  EXPECT_EQ(S.Entries().size(), Depth - 1);

  // 10^5 alternating embeddings and isolates resolve with bounded levels.
  std::u32string Cps;
  // Even steps add LRE and odd steps RLI, so the direction flips each time and every accepted
  // control raises the level by just one, the slowest climb to the limit.
  for (int I = 0; I < 50000; ++I) Cps += (I & 1) ? U'\u2067' : U'\u202A';
  Cps += U"abc";
  const THtmlBidiCodePointResult R = ResolveBidiPerCodePoint(Cps, mtdLtr);
  // The limit holds for embedding levels. Resolving may lift a character one higher, as with Latin
  // letters inside an odd level, hence the + 1.
  EXPECT_LE(*std::max_element(R.Levels.begin(), R.Levels.end()), kHtmlBidiMaxDepth + 1);
  EXPECT_EQ(R.Order.size(), Cps.size());

  // 10^5 first-strong isolates over neutral text: only those within the depth read the text.
  std::u32string Fsi;
  // If every isolate scanned the rest of the text for a strong letter, this input would cost about
  // 5 * 10^9 steps.
  for (int I = 0; I < 100000; ++I) Fsi += U'\u2068';
  Fsi += U"\u05D0";
  const THtmlBidiCodePointResult F = ResolveBidiPerCodePoint(Fsi, mtdLtr);
  EXPECT_EQ(F.Levels.back(), kHtmlBidiMaxDepth);
}

TEST(HtmlBidiLevels, LinesOfTokens)
{
  // Levels are per token in logical order. Order lists logical indexes from left to right on
  // screen: {2, 1, 0} shows the last token leftmost. In "separate sum" the plus between two
  // numbers joins them at level 2, so 1+2 keeps its inner order while the line runs rtl. In "auto
  // ltr digits first" the digits aren't strong, so "abc" sets the paragraph direction.
  struct TCase {
    const char* Name;
    std::vector<THtmlBidiToken> Tokens;
    THtmlTextDirectionKind Paragraph;
    std::vector<int> Levels;
    std::vector<int> Order;
  } Cases[] = {
      {"ltr words", Tokens({u"a", u" ", u"b", u" ", u"c"}), mtdLtr, {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
      {"hebrew inside ltr", Tokens({u"abc", u" ", u"\u05D0\u05D1\u05D2", u" ", u"\u05D3\u05D4\u05D5", u" ", u"def"}),
       mtdLtr, {0, 0, 1, 1, 1, 0, 0}, {0, 1, 4, 3, 2, 5, 6}},
      {"auto rtl with number", Tokens({u"\u05D0\u05D1\u05D2", u" ", u"123"}), mtdAuto, {1, 1, 2}, {2, 1, 0}},
      {"separate sum", Tokens({u"\u05D0", u" ", u"1", u"+", u"2"}), mtdRtl, {1, 1, 2, 2, 2}, {2, 3, 4, 1, 0}},
      {"percent", Tokens({u"\u05D0", u" ", u"50", u"%"}), mtdRtl, {1, 1, 2, 2}, {2, 3, 1, 0}},
      {"brackets take rtl context", Tokens({u"\u05D0", u"(", u"abc", u")"}), mtdRtl, {1, 1, 2, 1}, {3, 2, 1, 0}},
      {"brackets around hebrew", Tokens({u"abc", u"(", u"\u05D0", u")"}), mtdRtl, {2, 1, 1, 1}, {3, 2, 1, 0}},
      {"trailing spaces", Tokens({u"\u05D0", u" ", u"abc", u" ", u" "}), mtdRtl, {1, 1, 2, 1, 1}, {4, 3, 2, 1, 0}},
      {"auto ltr digits first", Tokens({u"123", u" ", u"abc"}), mtdAuto, {0, 0, 0}, {0, 1, 2}},
  };
  for (TCase& C : Cases) {
    // Levels are written into the tokens in place, so C can't be const and this call must come
    // before the two checks. LineBaseDirection turns mtdAuto into the actual direction that the
    // reordering needs.
    ResolveLineBidiLevels(C.Tokens, C.Paragraph);
    EXPECT_EQ(Levels(C.Tokens), C.Levels) << C.Name;
    EXPECT_EQ(BuildVisualOrder(C.Tokens, LineBaseDirection(C.Tokens, C.Paragraph)), C.Order) << C.Name;
  }
}

TEST(HtmlBidiLevels, BracketTableAndOverflow)
{
  int Id = 0;
  bool Opening = false;
  ASSERT_TRUE(LookupBidiBracket(U'(', Id, Opening));
  EXPECT_TRUE(Opening);
  int Other = 0;
  ASSERT_TRUE(LookupBidiBracket(U')', Other, Opening));
  // Both halves of a pair share one id and differ only in Opening, which is how a closing bracket
  // finds its opener.
  EXPECT_FALSE(Opening);
  EXPECT_EQ(Id, Other);
  ASSERT_TRUE(LookupBidiBracket(U'\u2329', Id, Opening));
  ASSERT_TRUE(LookupBidiBracket(U'\u3008', Other, Opening));
  EXPECT_NE(Id, Other);
  EXPECT_FALSE(LookupBidiBracket(U'"', Id, Opening));

  // With 64 openers pairing is off: the pair around "abc" keeps the rtl of its run.
  std::u32string Cps = U"\u05D0(abc)";
  for (int I = 0; I < 64; ++I) Cps += U'[';
  // Index 1 is the opening parenthesis. Left unpaired it is a neutral between Hebrew and Latin
  // letters and takes the paragraph's level, 1.
  EXPECT_EQ(ResolveBidiPerCodePoint(Cps, mtdRtl).Levels[1], 1);
  EXPECT_EQ(ResolveBidiPerCodePoint(U"\u05D0(abc)", mtdRtl).Levels[1], 1);
  // 10^4 nested brackets resolve.
  std::u32string Deep;
  for (int I = 0; I < 10000; ++I) Deep += U'(';
  Deep += U"\u05D0";
  for (int I = 0; I < 10000; ++I) Deep += U')';
  // Only the size is checked: the point is that deep nesting finishes and still yields one level
  // per code point.
  EXPECT_EQ(ResolveBidiPerCodePoint(Deep, mtdLtr).Levels.size(), Deep.size());
}

// Unicode's test file through `fvhtml bidi`, one token per code point.
TEST(HtmlBidiConformance, BidiCharacterTestThroughFvhtml)
{
  QFile F(QStringLiteral("/usr/share/unicode/BidiCharacterTest.txt"));
  if (!F.open(QIODevice::ReadOnly)) FV_TEST_MISSING("unicode-data missing (BidiCharacterTest.txt)");
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built");
  const QByteArray All = F.readAll();
  // The whole file goes through a single run. The answers are matched to it by position, so the
  // tool must print exactly one line per data line.
  const TFvToolResult Run = FvTestRunTool(Tool, {QStringLiteral("bidi")}, All);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
  const QList<QByteArray> Got = Run.Stdout.split('\n');
  int Plain = 0, PlainGood = 0, Explicit = 0, ExplicitGood = 0;
  // Index of the next answer line. It advances on data lines only, since comments and blank lines
  // get no answer.
  qsizetype Next = 0;
  for (const QByteArray& Raw : All.split('\n')) {
    const QByteArray Line = Raw.trimmed();
    if (Line.isEmpty() || Line.startsWith('#')) continue;
    const QList<QByteArray> Fields = Line.split(';');
    ASSERT_EQ(Fields.size(), 5) << Line.constData();
    ASSERT_LT(Next, Got.size());
    // An answer holds paragraph level, levels and visual order, matching fields 2, 3 and 4 of the
    // Unicode line; field 0 holds the code points in hex.
    const QList<QByteArray> Ours = Got[Next++].split(';');
    ASSERT_EQ(Ours.size(), 3) << Line.constData();
    bool HasControls = false;
    for (const QByteArray& Hex : Fields[0].simplified().split(' '))
      HasControls |= IsBidiEmbeddingControl(char32_t(Hex.toUInt(nullptr, 16)));
    const QList<QByteArray> Want = Fields[3].simplified().split(' ');
    const QList<QByteArray> Levels = Ours[1].simplified().split(' ');
    bool Good = Ours[0].toInt() == Fields[2].toInt() && Want.size() == Levels.size();
    // An "x" marks a code point that the algorithm removes and gives no level, so whatever level
    // we report there is accepted.
    for (qsizetype I = 0; Good && I < Want.size(); ++I)
      if (Want[I] != "x") Good = Want[I] == Levels[I];
    // Code points the file leaves out ("x") are left out of our order too.
    QByteArray Order;
    // With wanted levels "x 0 1" and our order "0 1 2", index 0 is dropped and "1 2" is compared.
    // The bound check comes first because the two level counts may differ.
    for (const QByteArray& I : Ours[2].simplified().split(' '))
      if (I.toInt() < Want.size() && Want[I.toInt()] != "x") Order += (Order.isEmpty() ? "" : " ") + I;
    Good = Good && Order == Fields[4].simplified();
    (HasControls ? Explicit : Plain) += 1;
    (HasControls ? ExplicitGood : PlainGood) += Good ? 1 : 0;
  }
  std::printf("BidiCharacterTest: %d of %d lines without explicit controls (%.2f %%), %d of %d with "
              "embeddings or isolates (%.2f %%)\n",
              PlainGood, Plain, 100.0 * PlainGood / std::max(1, Plain), ExplicitGood, Explicit,
              100.0 * ExplicitGood / std::max(1, Explicit));
  // A file that was cut short or misread must not pass on a handful of lines. The 95 % floor
  // applies to lines without explicit controls; the figures for the others are only printed.
  ASSERT_GT(Plain, 1000);
  EXPECT_GE(PlainGood * 100, Plain * 95);
}

// Random mixed Hebrew, Arabic, Latin and digit strings against fribidi's levels.
TEST(HtmlBidiConformance, RandomStringsMatchFribidi)
{
  FV_REQUIRE_TOOL("fribidi");
  // Space is listed twice so that it is drawn twice as often. The pool has no explicit controls
  // and no line break, so each string stays one line of input.
  const char32_t Pool[] = {U'a', U'b', U'Z', U'\u05D0', U'\u05D3', U'\u0628', U'\u062A', U'1', U'7',
                           U'\u0661', U' ', U' ', U'.', U',', U'-', U'+', U'%', U'$', U'(', U')', U'!'};
  // The fixed seed gives the same 400 strings on every run, so a mismatch can be reproduced.
  QRandomGenerator Rng(129);
  QByteArray Input;
  std::vector<std::u32string> Lines;
  for (int I = 0; I < 400; ++I) {
    std::u32string S;
    // Lengths run from 1 to 24; an empty line never occurs.
    const int Len = 1 + int(Rng.bounded(24));
    for (int K = 0; K < Len; ++K) S += Pool[Rng.bounded(int(std::size(Pool)))];
    Lines.push_back(S);
    Input += QString::fromUcs4(S.data(), qsizetype(S.size())).toUtf8() + '\n';
  }
  int Good = 0, Total = 0;
  for (const auto& [Flag, Para] : {std::pair{"--ltr", mtdLtr}, std::pair{"--rtl", mtdRtl}}) {
    const TFvToolResult Run = FvTestRunTool(QStringLiteral("fribidi"),
                                            {QStringLiteral("--levels"), QStringLiteral("--novisual"),
                                             QStringLiteral("--nopad"), QStringLiteral("--nobreak"),
                                             QString::fromLatin1(Flag)},
                                            Input);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Stderr.constData();
    const QList<QByteArray> Out = Run.Stdout.split('\n');
    // Splitting after the final newline yields an extra empty element, so the count may exceed the
    // number of strings.
    ASSERT_GE(Out.size(), qsizetype(Lines.size()));
    for (size_t I = 0; I < Lines.size(); ++I) {
      const THtmlBidiCodePointResult R = ResolveBidiPerCodePoint(Lines[I], Para);
      QByteArray Ours;
      for (int L : R.Levels) Ours += QByteArray::number(L) + ' ';
      ++Total;
      // Total is already raised here, so Total - Good counts this mismatch too. The first five are
      // shown in detail over both directions together; the final comparison catches the rest.
      if (Ours.trimmed() == Out[qsizetype(I)].trimmed()) ++Good;
      else if (Total - Good <= 5)
        ADD_FAILURE() << Flag << " " << QString::fromUcs4(Lines[I].data(), qsizetype(Lines[I].size())).toStdString()
                      << ": ours " << Ours.constData() << " fribidi " << Out[qsizetype(I)].constData();
    }
  }
  std::printf("fribidi levels: %d of %d random lines equal\n", Good, Total);
  EXPECT_EQ(Good, Total);
}

}  // namespace
