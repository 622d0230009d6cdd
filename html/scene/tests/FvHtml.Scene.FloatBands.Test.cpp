// Float exclusion upkeep, the band questions of the float search and the block predicates.

#include "html/scene/FvHtml.Scene.FloatBands.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Takes four edges, not a corner and a size: R(400, 0, 600, 100) is 200 wide and 100 high.
QRectF R(float ALeft, float ATop, float ARight, float ABottom) { return QRectF(QPointF(ALeft, ATop), QPointF(ARight, ABottom)); }

TEST(FloatRects, MergeKeepsTheFurthestReaching)
{
  // Both span 0 to 100, so only reach decides: the one ending at x 200 hides the one ending at
  // 150.
  std::vector<QRectF> left{R(0, 0, 200, 100), R(0, 0, 150, 100)};
  // A right float reaches inward by its left edge, so here the smaller left, 400, wins over 450.
  std::vector<QRectF> right{R(400, 0, 600, 100), R(450, 0, 600, 100)};
  NormalizeExclusions(left, right);
  EXPECT_EQ(left, (std::vector<QRectF>{R(0, 0, 200, 100)}));
  EXPECT_EQ(right, (std::vector<QRectF>{R(400, 0, 600, 100)}));
  // Not spanned vertically: both stay, sorted by top then bottom.
  QList<QRectF> l{R(0, 50, 100, 300), R(0, 10, 150, 40), R(0, 0, 200, 100)};
  // The rectangle from 10 to 40 lies within 0 to 100 and reaches 150 against 200, so it goes. The
  // one from 50 to 300 runs on below 100 and stays, though narrower.
  MergeFloatRects(l, true);
  EXPECT_EQ(l, (QList<QRectF>{R(0, 0, 200, 100), R(0, 50, 100, 300)}));
  // Two share the top 5, so the bottom decides between them: 7 before 9.
  QList<QRectF> s{R(0, 5, 1, 9), R(0, 5, 1, 7), R(0, 1, 1, 20)};
  SortRectsByTop(s);
  EXPECT_EQ(s, (QList<QRectF>{R(0, 1, 1, 20), R(0, 5, 1, 7), R(0, 5, 1, 9)}));
  // A rectangle kept first is not dropped by a later one that hides it.
  QList<QRectF> later{R(0, 0, 150, 100), R(0, 0, 200, 100)};
  // Equal top and bottom leave the input order to decide: the narrower comes first, and the wider
  // one after it does not remove it.
  MergeFloatRects(later, true);
  EXPECT_EQ(later.size(), 2);
}

TEST(FloatRects, ManyRectsSortAndMerge)
{
  std::vector<QRectF> rects;
  // 7919 and 2000 share no factor, so the tops are the numbers 0 to 1999, each once and out of
  // order. Every rectangle is 5 high, so none spans another vertically, whatever its width of 10,
  // 11 or 12.
  for (int i = 0; i < 2000; ++i) rects.push_back(R(0, float((i * 7919) % 2000), float(10 + i % 3), float((i * 7919) % 2000 + 5)));
  std::vector<QRectF> right;
  NormalizeExclusions(rects, right);
  EXPECT_TRUE(std::is_sorted(rects.begin(), rects.end(), [](const QRectF& A, const QRectF& B) { return A.top() < B.top(); }));
  EXPECT_LE(rects.size(), 2000u);
  EXPECT_GE(rects.size(), 1000u);  // a rectangle only hides those it spans vertically
}

TEST(FloatRects, PruneKeepsOnlyRectsEndingBelow)
{
  std::vector<QRectF> rects{R(0, 0, 10, 50), R(0, 0, 10, 100), R(0, 60, 10, 101)};
  // The limit itself counts as above: the bottom at 100 is dropped along with 50, and 101 stays.
  PruneRectsAbove(rects, 100);
  EXPECT_EQ(rects, (std::vector<QRectF>{R(0, 60, 10, 101)}));
  AppendRect(rects, R(1, 2, 3, 4));
  EXPECT_EQ(rects.size(), 2u);
}

// One row holds the floats, the band asked about and the expected answers, all for a container 600
// wide.
struct TBandCase {
  const char* Name;
  std::vector<QRectF> Left, Right;
  float Top, Height;
  float BandLeft, BandRight;  // BandEdges
  // Next is also the answer expected of NextBandBoundary, so the two functions must agree.
  float FreeLeft, FreeRight, Next;  // FreeSpanEdges
  float ClearY;  // NextClearY
};

// In BothSides the band from 10 to 30 meets both floats: the edges are 200 and 450, and the next
// boundary is 80, the nearer bottom. In RightFloatBelowBand that boundary is a float's top, 100.
// With nothing below, the asked top comes back, as in NoFloats. FloatsCrossEachOther has a left
// edge of 500 and a right one of 300; the right is raised to 500, so the width is zero, never
// negative.
const TBandCase kBandCases[] = {
    {"NoFloats", {}, {}, 30, 40, 0, 600, 0, 600, 30, 30},
    {"RightFloatBelowBand", {}, {R(400, 100, 600, 200)}, 0, 50, 0, 600, 0, 600, 100, 100},
    {"FloatEndingAtTop", {R(0, 0, 200, 50)}, {}, 50, 20, 0, 600, 0, 600, 50, 50},
    {"BothSides", {R(0, 0, 200, 100)}, {R(450, 0, 600, 80)}, 10, 20, 200, 450, 200, 450, 80, 80},
    {"CrossingTwoBands", {R(0, 0, 200, 100), R(0, 100, 300, 200)}, {}, 50, 100, 300, 600, 300, 600, 100, 100},
    {"CrossingLeftThenRight", {R(0, 0, 250, 60)}, {R(350, 60, 600, 120)}, 20, 80, 250, 350, 250, 350, 60, 60},
    {"FloatsCrossEachOther", {R(0, 0, 500, 50)}, {R(300, 0, 600, 50)}, 0, 10, 500, 500, 500, 500, 50, 50},
    {"ThinBandUsesOnePixel", {R(0, 10, 100, 11)}, {}, 10, 0.5f, 100, 600, 100, 600, 11, 11},
};

class FloatBandQuestions : public testing::TestWithParam<TBandCase> {};

TEST_P(FloatBandQuestions, Answers)
{
  const TBandCase& c = GetParam();
  const THtmlTextFlowExclusions x{c.Left, c.Right};
  // No row expects -1, so an output left unwritten by its first call fails the comparison.
  float l = -1, r = -1, next = -1;
  BandEdges(c.Top, c.Height, 600, x, l, r);
  EXPECT_FLOAT_EQ(l, c.BandLeft);
  EXPECT_FLOAT_EQ(r, c.BandRight);
  FreeSpanEdges(c.Top, c.Height, 600, x, l, r, next);
  EXPECT_FLOAT_EQ(l, c.FreeLeft);
  EXPECT_FLOAT_EQ(r, c.FreeRight);
  EXPECT_FLOAT_EQ(next, c.Next);
  EXPECT_FLOAT_EQ(NextBandBoundary(c.Top, x), c.Next);
  EXPECT_FLOAT_EQ(NextClearY(c.Top, c.Height, x), c.ClearY);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scene, FloatBandQuestions, testing::ValuesIn(kBandCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FloatBandQuestions, ClearYTakesSmallestOverlappingBottom)
{
  // The band from 10 to 60 overlaps the floats ending at 300 and 120, so 120 is the answer. The
  // one from 310 to 330 falls between floats.
  const THtmlTextFlowExclusions x{{R(0, 0, 100, 300)}, {R(500, 20, 600, 120), R(500, 400, 600, 500)}};
  EXPECT_FLOAT_EQ(NextClearY(10, 50, x), 120);
  EXPECT_FLOAT_EQ(NextClearY(310, 20, x), 400);  // no overlap: the next boundary
  EXPECT_FLOAT_EQ(NextBandBoundary(10, x), 20);
  // Past the last bottom, 500, the question returns its own y.
  EXPECT_FLOAT_EQ(NextBandBoundary(600, x), 600);
}

struct TPredicateCase {
  const char* Name;
  // Changes a block that is already a paragraph, so a row sets only what differs.
  std::function<void(THtmlLayoutBlock&)> Setup;
  float MinWidth;  // BlockMinimumWidth in 600
  bool NeedsBand, Collapses;
};

// PercentWithChrome is 50 % of 600 plus 20 of padding and 2 of border, 322; with border-box sizing
// the 300 already includes the padding. Bottom padding stops an empty block from collapsing, side
// padding alone does not. A background counts only when its top byte, the alpha, is not zero:
// 0x00FF0000 still collapses.
const TPredicateCase kPredicateCases[] = {
    {"Paragraph", [](THtmlLayoutBlock&) {}, 80, false, true},
    {"PresentationImage", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; B.TableIsPresentation = true; }, 24, true, false},
    {"Image", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; }, 120, true, false},
    {"Rule", [](THtmlLayoutBlock& B) { B.Kind = mlbRule; }, 40, true, false},
    {"PercentWithChrome", [](THtmlLayoutBlock& B) { B.WidthPercent = 50; B.PaddingLeft = B.PaddingRight = 10; B.BorderWidth = 1; }, 322, true, false},
    {"PercentBorderBox", [](THtmlLayoutBlock& B) { B.MinWidthPercent = 50; B.PaddingLeft = 10; B.BoxSizingKind = mbxBorderBox; }, 300, true, true},
    {"WidthPxRaises", [](THtmlLayoutBlock& B) { B.Kind = mlbButton; B.WidthPx = 90; B.MinWidthPx = 85; }, 90, true, false},
    {"ListItemWithBorder", [](THtmlLayoutBlock& B) { B.Kind = mlbListItem; B.BorderWidth = 1; }, 80, false, false},
    {"AutoMarginQuote", [](THtmlLayoutBlock& B) { B.Kind = mlbQuote; B.MarginLeftAuto = true; }, 80, true, true},
    {"OverflowHiddenHeading", [](THtmlLayoutBlock& B) { B.Kind = mlbHeading; B.OverflowHidden = true; }, 80, true, false},
    {"FloatedContainer", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.FloatKind = mfLeft; }, 120, false, false},
    {"EmptyContainerWithMargin", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.MarginTop = 20; }, 120, true, true},
    {"ContainerWithBackground", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.BackgroundColor = 0xFFFFFFFF; }, 120, true, false},
    {"ContainerTransparentBackground", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.BackgroundColor = 0x00FF0000; }, 120, true, true},
    {"ContainerWithMinHeight", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.MinHeightPx = 1; }, 120, true, false},
    {"ContainerWithImage", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.BackgroundImageUrl = "a.png"; }, 120, true, false},
    {"ClearedParagraph", [](THtmlLayoutBlock& B) { B.ClearKind = mcBoth; }, 80, false, false},
    {"PaddedParagraph", [](THtmlLayoutBlock& B) { B.PaddingBottom = 2; B.PaddingLeft = 9; }, 80, false, false},
    {"SidePaddingStillCollapses", [](THtmlLayoutBlock& B) { B.PaddingLeft = 9; }, 80, false, true},
    {"TableRow", [](THtmlLayoutBlock& B) { B.Kind = mlbTableRow; }, 80, true, false},
};

class BlockPredicates : public testing::TestWithParam<TPredicateCase> {};

TEST_P(BlockPredicates, Answers)
{
  THtmlLayoutBlock b;
  // Must come before Setup, which may replace the kind.
  b.Kind = mlbParagraph;
  GetParam().Setup(b);
  EXPECT_FLOAT_EQ(BlockMinimumWidth(b, 600), GetParam().MinWidth);
  EXPECT_EQ(BlockNeedsFloatFreeBand(b), GetParam().NeedsBand);
  EXPECT_EQ(CanCollapseWhenEmpty(b), GetParam().Collapses);
}

INSTANTIATE_TEST_SUITE_P(Scene, BlockPredicates, testing::ValuesIn(kPredicateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(BlockPredicates, MinimumWidthWithoutContainerAndMaxHeight)
{
  THtmlLayoutBlock b;
  b.WidthPercent = 90;
  // A container width of 0 gives the percentage nothing to work on, so the plain minimum of 80
  // remains.
  EXPECT_FLOAT_EQ(BlockMinimumWidth(b, 0), 80);
  // MaxHeightPx has no effect until HasMaxHeightPx is set.
  EXPECT_FLOAT_EQ(ClampToMaxHeight(b, 70), 70);
  b.HasMaxHeightPx = true;
  b.MaxHeightPx = 50;
  EXPECT_FLOAT_EQ(ClampToMaxHeight(b, 70), 50);
  // A negative maximum acts as zero, so the height never turns negative.
  b.MaxHeightPx = -4;
  EXPECT_FLOAT_EQ(ClampToMaxHeight(b, 70), 0);
}

}  // namespace
