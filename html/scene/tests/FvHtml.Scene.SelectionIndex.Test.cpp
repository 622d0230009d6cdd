// The band index over selection tokens gives exactly what the plain routines give over the whole
// list: the hit token and offset at every point of a grid (inside, between and outside the
// tokens), the tokens of a band and the highlight rectangles of a band, on named token lists
// with the shapes a page makes (wrapped lines, cells side by side, tall pictures, empty and
// zero-height tokens, right-to-left text, a rectangle that is not finite, gaps of blank page).
#include "html/scene/FvHtml.Scene.SelectionIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

THtmlSelectableTextToken Tok(const QString& AText, const QRectF& ARect, THtmlTextDirectionKind ADir = mtdLtr)
{
  THtmlSelectableTextToken T;
  T.Text = AText;
  T.Rect = ARect;
  T.Direction = ADir;
  T.SourceTextLength = int32_t(AText.size());
  return T;
}

// Lines of words, ALines lines from ATop, AWords words of 50 px each.
void AddLines(THtmlSelectableTextTokens& AOut, double ALeft, double ATop, int ALines, int AWords, double ALineHeight = 20)
{
  for (int L = 0; L < ALines; ++L)
    for (int W = 0; W < AWords; ++W)
      AOut.push_back(Tok(QStringLiteral("word "), QRectF(ALeft + W * 50, ATop + L * ALineHeight, 48, ALineHeight)));
}

struct TListCase {
  const char* Name;
  THtmlSelectableTextTokens (*Make)();
};

const TListCase kLists[] = {
    {"WrappedParagraphs",
     [] {
       THtmlSelectableTextTokens T;
       for (int P = 0; P < 30; ++P) AddLines(T, 8, 8 + P * 70, 3, 8);
       return T;
     }},
    {"CellsSideBySide",
     [] {
       // Reading order runs down the first cell, then down the second, beside it.
       THtmlSelectableTextTokens T;
       AddLines(T, 0, 0, 12, 3);
       AddLines(T, 200, 5, 9, 3, 23);
       AddLines(T, 0, 300, 4, 6);
       return T;
     }},
    {"TallPicturesAndGaps",
     [] {
       THtmlSelectableTextTokens T;
       AddLines(T, 0, 0, 3, 4);
       T.push_back(Tok(QString(kHtmlObjectReplacementChar), QRectF(0, 70, 300, 5000)));
       AddLines(T, 320, 70, 2, 2);
       AddLines(T, 0, 9000, 2, 4);
       T.push_back(Tok(QString(kHtmlObjectReplacementChar), QRectF(10, 9100, 100, 800)));
       return T;
     }},
    {"EmptyZeroHeightAndOverlapping",
     [] {
       THtmlSelectableTextTokens T;
       AddLines(T, 0, 0, 4, 4);
       T.push_back(Tok(QString(), QRectF(0, 100, 400, 40)));
       T.push_back(Tok(QStringLiteral("flat"), QRectF(0, 150, 100, 0)));
       T.push_back(Tok(QStringLiteral("over"), QRectF(20, 5, 60, 30)));
       T.push_back(Tok(QStringLiteral("edge"), QRectF(0, 160.005, 80, 20)));
       T.push_back(Tok(QStringLiteral("edge"), QRectF(90, 160, 80, 20.004)));
       return T;
     }},
    {"RightToLeftAndNotFinite",
     [] {
       THtmlSelectableTextTokens T;
       for (int W = 0; W < 6; ++W)
         T.push_back(Tok(QStringLiteral("\u05D0\u05D1\u05D2 "), QRectF(350 - W * 60, 0, 55, 20), mtdRtl));
       AddLines(T, 0, 40, 2, 3);
       T.push_back(Tok(QStringLiteral("nan"), QRectF(std::nan(""), 60, 10, 10)));
       T.push_back(Tok(QStringLiteral("inf"), QRectF(0, 80, 10, std::numeric_limits<double>::infinity())));
       return T;
     }},
    {"OneToken", [] { return THtmlSelectableTextTokens{Tok(QStringLiteral("only"), QRectF(10, 10, 40, 20))}; }},
    {"AllEmpty", [] { return THtmlSelectableTextTokens{Tok(QString(), QRectF(0, 0, 40, 20))}; }},
};

// Rectangles as text, so a rectangle that is not finite compares equal to itself.
std::string Text(const QList<QRectF>& ARects)
{
  std::string Out;
  for (const QRectF& R : ARects)
    Out += QStringLiteral("%1,%2,%3,%4 ").arg(R.left()).arg(R.top()).arg(R.width()).arg(R.height()).toStdString();
  return Out;
}

class SelectionIndexTest : public testing::TestWithParam<TListCase> {};

TEST_P(SelectionIndexTest, HitTestsAsThePlainRoutine)
{
  const THtmlSelectableTextTokens Tokens = GetParam().Make();
  const THtmlSelectionTokenIndex Index = BuildSelectionTokenIndex(Tokens);
  double Bottom = 0;
  for (const auto& T : Tokens)
    if (std::isfinite(T.Rect.bottom())) Bottom = std::max(Bottom, T.Rect.bottom());
  int Points = 0;
  for (double Y = -45.5; Y < Bottom + 60; Y += Bottom > 3000 ? 13.25 : 3.25)
    for (double X = -30.5; X < 700; X += 7.75) {
      THtmlTextSelectionPoint Plain, Fast;
      const bool PlainOk = HitTestSelectionPoint(Tokens, QPointF(X, Y), Plain);
      const bool FastOk = HitTestSelectionPoint(Tokens, Index, QPointF(X, Y), Fast);
      ASSERT_EQ(FastOk, PlainOk) << X << "," << Y;
      ASSERT_EQ(Fast, Plain) << X << "," << Y << ": token " << Fast.TokenIndex << " instead of " << Plain.TokenIndex;
      ++Points;
    }
  EXPECT_GT(Points, 1000);
}

TEST_P(SelectionIndexTest, BandsAndHighlightsAsThePlainRoutine)
{
  const THtmlSelectableTextTokens Tokens = GetParam().Make();
  const THtmlSelectionTokenIndex Index = BuildSelectionTokenIndex(Tokens);
  const int32_t Last = int32_t(Tokens.size()) - 1;
  const THtmlTextSelection Selections[] = {
      {{0, 0}, {Last, int32_t(Tokens.back().Text.size())}}, {{Last, 0}, {0, 1}}, {{Last / 3, 2}, {Last / 2, 1}}};
  for (double Top = -50; Top < 10000; Top += 97) {
    for (const double Height : {0.0, 19.5, 600.0}) {
      std::vector<int32_t> Plain;
      for (int32_t I = 0; I <= Last; ++I)
        if (!(Tokens[size_t(I)].Rect.bottom() < Top || Tokens[size_t(I)].Rect.top() > Top + Height)) Plain.push_back(I);
      ASSERT_EQ(TokensInBand(Tokens, Index, Top, Top + Height), Plain) << Top << " +" << Height;
      const QRectF Band(0, Top, 800, Height > 0 ? Height : 1e-9);
      for (const THtmlTextSelection& S : Selections)
        ASSERT_EQ(Text(SelectionRects(Tokens, Index, S, Band)), Text(SelectionRects(Tokens, S, Band))) << Top << " +" << Height;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scene, SelectionIndexTest, testing::ValuesIn(kLists),
                         [](const auto& I) { return std::string(I.param.Name); });

// An index built for another list is never trusted: the answers are the plain routine's.
TEST(SelectionIndex, IndexOfAnotherListFallsBack)
{
  THtmlSelectableTextTokens Tokens;
  AddLines(Tokens, 0, 0, 5, 5);
  const THtmlSelectionTokenIndex Stale = BuildSelectionTokenIndex(Tokens);
  Tokens.push_back(Tok(QStringLiteral("late"), QRectF(0, 500, 40, 20)));
  THtmlTextSelectionPoint P;
  ASSERT_TRUE(HitTestSelectionPoint(Tokens, Stale, QPointF(10, 505), P));
  EXPECT_EQ(P.TokenIndex, int32_t(Tokens.size()) - 1);
  EXPECT_EQ(TokensInBand(Tokens, Stale, 499, 501), std::vector<int32_t>{int32_t(Tokens.size()) - 1});
  const THtmlSelectionTokenIndex Empty = BuildSelectionTokenIndex({});
  EXPECT_FALSE(HitTestSelectionPoint({}, Empty, QPointF(0, 0), P));
  EXPECT_TRUE(TokensInBand({}, Empty, 0, 100).empty());
}

// Every field, so two indices compare as text.
std::string IndexText(const THtmlSelectionTokenIndex& AIndex)
{
  std::string Out = QString::asprintf("%a %a %a %lld |", AIndex.Origin, AIndex.BandHeight, AIndex.Bottom,
                                      (long long)AIndex.TokenCount)
                        .toStdString();
  for (const uint32_t S : AIndex.BandStarts) Out += ' ' + std::to_string(S);
  Out += " |";
  for (const int32_t E : AIndex.Entries) Out += ' ' + std::to_string(E);
  Out += " |";
  for (const int32_t A : AIndex.Always) Out += ' ' + std::to_string(A);
  return Out;
}

struct TSpliceCase {
  const char* Name;
  size_t List;  // into kLists
  qsizetype Start, Remove;
  std::vector<QRectF> Insert;
  bool Patched;  // false: the top, a kept bottom or the band height changes: a fresh build is needed
};

// WrappedParagraphs: paragraph P's line L starts with token (P * 3 + L) * 8, at y 8 + P * 70 + L * 20.
const TSpliceCase kSplices[] = {
    {"SameCountWiderWords", 0, 100, 3, {{58, 268, 60, 20}, {120, 268, 60, 20}, {182, 268, 60, 20}}, true},
    {"OneMoreWordShiftsLaterTokens", 0, 100, 2, {{58, 268, 30, 20}, {90, 268, 30, 20}, {122, 268, 30, 20}}, true},
    {"OneWordFewer", 0, 100, 3, {{58, 268, 120, 20}, {180, 268, 48, 20}}, true},
    {"WordsRemovedOnly", 0, 16, 8, {}, true},
    {"LineWrapsIntoTheGap", 0, 112, 8, {{8, 288, 48, 20}, {8, 308, 48, 20}, {58, 308, 48, 20}}, true},
    {"TallPictureLooksEverywhere", 0, 100, 1, {{58, 268, 48, 20}, {0, 20, 50, 1900}}, true},
    {"FirstTokenLoweredNextKeepsTheTop", 0, 0, 1, {{8, 12, 48, 20}}, true},
    {"LastTokenRaisedPreviousKeepsTheBottom", 0, 719, 1, {{358, 2070, 48, 20}}, true},
    // Below the bottom bands of the same height are added while the count keeps the height.
    {"LastWordGrowsPastTheBottom", 0, 719, 1, {{358, 2078, 48, 30}}, true},
    {"LinesAddedBelowTheBottom", 0, 720, 0, {{8, 2108, 48, 20}, {58, 2108, 48, 20}, {8, 2128, 48, 20}}, true},
    {"SparseListGrowsPastTheBottom", 2, 25, 1, {{10, 9100, 100, 1000}}, false},
    {"WordAboveTheTop", 0, 3, 1, {{158, 4, 48, 20}}, false},
    {"TheOnlyTopTokenLowered", 5, 0, 1, {{10, 12, 40, 18}}, false},
    {"FirstLineLoweredAsAWhole", 0, 0, 8, {{8, 12, 48, 20}}, false},
    {"SparseListSameCount", 2, 14, 1, {{100, 9000, 48, 20}}, true},
    {"SparseListOneMoreChangesBands", 2, 14, 1, {{100, 9000, 24, 20}, {126, 9000, 24, 20}}, false},
    {"AlwaysTokenReplaced", 2, 12, 1, {{0, 70, 300, 4000}}, true},
    {"NotFiniteReplaced", 4, 12, 1, {{10, 60, 10, 10}}, true},
};

class SelectionIndexSpliceTest : public testing::TestWithParam<TSpliceCase> {};

// A patch that answers true gives what a fresh build gives; one that declines leaves the index.
TEST_P(SelectionIndexSpliceTest, PatchEqualsAFreshBuild)
{
  const TSpliceCase& C = GetParam();
  THtmlSelectableTextTokens Tokens = kLists[C.List].Make();
  ASSERT_LE(C.Start + C.Remove, qsizetype(Tokens.size()));
  THtmlSelectionTokenIndex Index = BuildSelectionTokenIndex(Tokens);
  const std::string Before = IndexText(Index);
  std::vector<QRectF> Removed;
  for (qsizetype I = C.Start; I < C.Start + C.Remove; ++I) Removed.push_back(Tokens[size_t(I)].Rect);
  const auto At = Tokens.erase(Tokens.begin() + C.Start, Tokens.begin() + C.Start + C.Remove);
  THtmlSelectableTextTokens New;
  for (const QRectF& R : C.Insert) New.push_back(Tok(QStringLiteral("new "), R));
  Tokens.insert(At, New.begin(), New.end());
  const bool Patched = PatchSelectionTokenIndex(Index, Tokens, C.Start, Removed, qsizetype(C.Insert.size()));
  EXPECT_EQ(Patched, C.Patched);
  EXPECT_EQ(IndexText(Index), Patched ? IndexText(BuildSelectionTokenIndex(Tokens)) : Before);
}

INSTANTIATE_TEST_SUITE_P(Scene, SelectionIndexSpliceTest, testing::ValuesIn(kSplices),
                         [](const auto& I) { return std::string(I.param.Name); });

// A page of 100,000 tokens: the bands stay about as many as the tokens, each token meets a few.
TEST(SelectionIndex, SizeStaysProportional)
{
  THtmlSelectableTextTokens Tokens;
  AddLines(Tokens, 0, 0, 10000, 10);
  const THtmlSelectionTokenIndex Index = BuildSelectionTokenIndex(Tokens);
  EXPECT_LE(Index.BandCount(), qsizetype(Tokens.size()) + 1);
  EXPECT_LE(Index.Entries.size(), Tokens.size() * 3);
  EXPECT_TRUE(Index.Always.empty());
}

}  // namespace
