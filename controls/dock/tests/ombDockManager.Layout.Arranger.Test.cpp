/*
 * Checks how TombDockArranger turns the size fractions of a split tree into pixel rectangles, and
 * how dragged lengths become fractions again. The tests build small splits by hand or load them
 * from JSON, give the arranger a splitter width and mostly a callback for the minimum size of a
 * group, and compare the outcome with worked numbers. ChildLengths is tested for the unrounded
 * sharing, Arrange for rounding, order and splitters, and ResizeSplit for the limits of a drag.
 * Rectangles are compared as text so that a failure shows all four edges.
 */
#include "controls/dock/tests/ombDockManager.TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a split whose groups are named g1, g2 and so on in the order of ASizes. The sizes are set
// as given and need not add up to 1.
std::unique_ptr<TombDockSplitNode> SplitOf(TombDockOrientation AOrientation, std::initializer_list<double> ASizes)
{
  auto split = std::make_unique<TombDockSplitNode>(AOrientation);
  int n = 0;
  for (double s : ASizes) {
    auto tab = std::make_unique<TombDockTabNode>("g" + QString::number(++n));
    tab->SetSize(s);
    split->Add(std::move(tab));
  }
  return split;
}

// Prints edges as left,top-right,bottom. QRectF's right is left plus width, without the off-by-one
// of the integer QRect.
QString Rect(const QRectF& R)
{
  return QString("%1,%2-%3,%4").arg(R.left()).arg(R.top()).arg(R.right()).arg(R.bottom());
}

// One row for ChildLengths: child fractions, total length including splitters, the minimum of
// every child, and the lengths expected.
struct TLengthCase {
  const char* Name;
  std::vector<double> Sizes;
  float Total;
  float MinWidth;
  std::vector<float> Expected;
};
class DockChildLengthsTest : public testing::TestWithParam<TLengthCase> {};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Splitters of 4 are taken off first: 201 leaves 197, so halves get 98.5 each. With 300 the space
// is 296; 0.1 of it is 29.6, below 60, so that child is fixed at 60 and the other gets 236. Where
// 100 leaves 96 for two minimums of 60, both get 48. A size of zero, below zero or NaN still
// counts as about 0.0001, which is 0.1 of the 1000 left from 1012. A total of 2 is less than one
// splitter and gives lengths of 0, not negative ones.
const TLengthCase kLengthCases[] = {
  {"EvenHalves", {0.5, 0.5}, 201, 60, {98.5f, 98.5f}},
  {"MinimumsShareATooSmallSpace", {0.5, 0.5}, 100, 60, {48, 48}},
  {"SmallChildIsFixedAtItsMinimum", {0.9, 0.1}, 300, 60, {236, 60}},
  {"FixingCascades", {0.98, 0.01, 0.01}, 400, 60, {272, 60, 60}},
  {"ZeroNegativeAndNaNCountAsASliver", {0, -1, kNaN, 1}, 1012, 0, {0.09999f, 0.09999f, 0.09999f, 999.7f}},
  {"NoMinimumsNoSpace", {0.5, 0.5}, 2, 0, {0, 0}},
  {"NoChildren", {}, 100, 60, {}},
};

TEST_P(DockChildLengthsTest, SharesTheSpace)
{
  const auto& c = GetParam();
  auto split = std::make_unique<TombDockSplitNode>(doHorizontal);
  for (double s : c.Sizes) {
    auto tab = std::make_unique<TombDockTabNode>("g");
    tab->SetSize(s);
    split->Add(std::move(tab));
  }
  // The split is horizontal, so the width is the minimum that counts; the height of 10 plays no
  // part.
  TombDockArranger arranger(4, [&](TombDockTabNode*) { return QSizeF(c.MinWidth, 10); });
  const std::vector<float> lengths = arranger.ChildLengths(split.get(), c.Total);
  // Must be an ASSERT, as the loop below indexes Expected by the length of the result.
  ASSERT_EQ(lengths.size(), c.Expected.size());
  for (size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], c.Expected[i], 0.01) << i;
}

INSTANTIATE_TEST_SUITE_P(Dock, DockChildLengthsTest, testing::ValuesIn(kLengthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockArrangerTest, RoundsHalvesToEvenAndTheLastChildTakesTheRest)
{
  auto split = SplitOf(doHorizontal, {0.5, 0.5});
  TombDockArranger arranger(4);
  TombDockArrangement result;
  // 201 less the splitter leaves 197. Half of that, 98.5, rounds to the even 98; the second group
  // starts at 98 + 4 = 102 and runs to 201, so it is 99 wide and no pixel is lost.
  arranger.Arrange(split.get(), QRectF(QPointF(0, 0), QPointF(201, 50)), result);
  ASSERT_EQ(result.Groups().size(), 2u);
  EXPECT_EQ(Rect(result.Groups()[0].Rect), "0,0-98,50");
  EXPECT_EQ(Rect(result.Groups()[1].Rect), "102,0-201,50");
  ASSERT_EQ(result.Splitters().size(), 1u);
  EXPECT_EQ(Rect(result.Splitters()[0].Rect), "98,0-102,50");
  // A splitter names its split and the index of the child before it, the same index that
  // ResizeSplit takes.
  EXPECT_EQ(result.Splitters()[0].Split, split.get());
  EXPECT_EQ(result.Splitters()[0].Index, 0);
  QRectF r;
  ASSERT_TRUE(result.TryGetNodeRect(split.get(), r));
  EXPECT_EQ(Rect(r), "0,0-201,50");
}

TEST(DockArrangerTest, NestedTreeComesOutDepthFirst)
{
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(JDoc(JSplit(
    "vertical", 1, {JSplit("horizontal", 0.75, {JTabs("g1", "a", 0.25), JTabs("g2", "b", 0.75)}), JTabs("g3", "c", 0.25)}))));
  TombDockArranger arranger(5, [](TombDockTabNode* G) { return G->Id() == "g1" ? QSizeF(150, 40) : QSizeF(30, 40); });
  // Widths add up along the horizontal split, 150 + 5 + 30 = 185, and its height is the larger 40.
  // The vertical split then adds heights, 40 + 5 + 40 = 85, and takes the larger width.
  EXPECT_EQ(arranger.MinSize(layout.Main()->Root()), QSizeF(185, 85));
  TombDockArrangement result;
  arranger.Arrange(layout.Main()->Root(), QRectF(10, 20, 405, 405), result);
  QStringList groups, splitters;
  for (const auto& g : result.Groups()) groups << g.Node->Id() + ":" + Rect(g.Rect);
  for (const auto& s : result.Splitters()) splitters << QString::number(s.Split->Count()) + "/" + QString::number(s.Index) + ":" + Rect(s.Rect);
  // Height 400 over 0.75/0.25; width 400 where g1 needs 150 of 0.25.
  EXPECT_EQ(groups.join(" "), "g1:10,20-160,320 g2:165,20-415,320 g3:10,325-415,425");
  // The inner splitter comes first, because the first child is arranged completely before the
  // splitter behind it is recorded.
  EXPECT_EQ(splitters.join(" "), "2/0:160,20-165,320 2/0:10,320-415,325");
  // Both splitters print as 2/0, so the orientation shows which split the first one belongs to.
  EXPECT_EQ(result.Splitters()[0].Split->Orientation(), doHorizontal);

  // The same result object is used again: arranging no tree must also drop the rectangles of the
  // previous run.
  arranger.Arrange(nullptr, QRectF(0, 0, 10, 10), result);
  EXPECT_TRUE(result.Groups().empty() && result.Splitters().empty());
  QRectF r;
  EXPECT_FALSE(result.TryGetNodeRect(layout.Main()->Root(), r));
}

struct TResizeCase {
  const char* Name;
  std::vector<float> Start;
  int Index;
  float Delta;
  std::vector<double> Expected;  // sizes afterwards
};
class DockResizeSplitTest : public testing::TestWithParam<TResizeCase> {};

// Start lengths sum to 400 in the first rows. A drag of 20 gives 120, 80, 200, thus 0.3, 0.2, 0.5.
// A drag of 90 stops at 40, where the neighbour reaches its 60: 140, 60, 200. Two children of 50
// cannot both have 60, so nothing moves, yet the sizes are still set from the start lengths,
// 50/400 = 0.125. Rows with a bad index, a wrong count or a zero sum keep the 0.1, 0.2, 0.7 set up
// in the test.
const TResizeCase kResizeCases[] = {
  {"FreeDrag", {100, 100, 200}, 0, 20, {0.3, 0.2, 0.5}},
  {"StopsAtTheNeighboursMinimum", {100, 100, 200}, 0, 90, {0.35, 0.15, 0.5}},
  {"StopsAtOwnMinimum", {100, 100, 200}, 1, -300, {0.25, 0.15, 0.6}},
  {"BelowMinimumsTogetherChangesNothing", {50, 50, 300}, 0, 30, {0.125, 0.125, 0.75}},
  {"IndexOfTheLastChildIsIgnored", {100, 100, 200}, 2, 10, {0.1, 0.2, 0.7}},
  {"NegativeIndexIsIgnored", {100, 100, 200}, -1, 10, {0.1, 0.2, 0.7}},
  {"WrongNumberOfLengthsIsIgnored", {100, 300}, 0, 10, {0.1, 0.2, 0.7}},
  {"NoLengthsAtAllKeepsTheSizes", {0, 0, 0}, 0, 0, {0.1, 0.2, 0.7}},
};

TEST_P(DockResizeSplitTest, SetsFractionsFromTheDraggedLengths)
{
  const auto& c = GetParam();
  auto split = SplitOf(doVertical, {0.1, 0.2, 0.7});
  // In a vertical split the height of 60 is the limit. Were the width of 500 used by mistake, no
  // pair here could move.
  TombDockArranger arranger(4, [](TombDockTabNode*) { return QSizeF(500, 60); });
  arranger.ResizeSplit(split.get(), c.Index, c.Start, c.Delta);
  for (int i = 0; i < split->Count(); ++i) EXPECT_NEAR(split->Children(i)->Size(), c.Expected[i], 1e-6) << i;
}

INSTANTIATE_TEST_SUITE_P(Dock, DockResizeSplitTest, testing::ValuesIn(kResizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
