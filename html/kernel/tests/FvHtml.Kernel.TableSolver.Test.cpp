// The column width solver and the spreading of spanning cells, on tables of constraints whose
// results are worked out by hand.

#include "html/kernel/FvHtml.Kernel.TableSolver.h"

#include <gtest/gtest.h>

namespace {

THtmlTableColumnConstraint Auto(float AMin, float AMax = 0)
{
  THtmlTableColumnConstraint c;
  c.MinWidth = AMin;
  c.MaxContentWidth = AMax;
  return c;
}

THtmlTableColumnConstraint Specified(float AMin, float ASpecified)
{
  THtmlTableColumnConstraint c = Auto(AMin);
  c.SpecifiedWidth = ASpecified;
  c.Seeded = true;
  return c;
}

THtmlTableColumnConstraint Fixed(float AWidth)
{
  THtmlTableColumnConstraint c;
  c.FixedWidth = AWidth;
  c.HasFixedWidth = true;
  c.Seeded = true;
  return c;
}

THtmlTableColumnConstraint Percent(float APercent)
{
  THtmlTableColumnConstraint c;
  c.PercentWidth = APercent;
  c.Seeded = true;
  return c;
}

THtmlTableColumnConstraint Percent(float APercent, float AMin, float AMax)
{
  THtmlTableColumnConstraint c = Percent(APercent);
  c.MinWidth = AMin;
  c.MaxContentWidth = AMax;
  return c;
}

THtmlTableColumnConstraint Phantom()
{
  THtmlTableColumnConstraint c;
  c.IsPhantom = true;
  return c;
}

struct TSolveCase {
  const char* Name;
  THtmlColumnConstraints Columns;
  float Available;
  bool Fixed;
  THtmlColumnWidths Expected;
};

const TSolveCase kSolves[] = {
    // The minimums exceed the room: every column shrinks toward 24 in proportion to its excess.
    {"MinimumsSqueezed", {Auto(50), Auto(60), Auto(70)}, 120, false, {35.5556f, 40, 44.4444f}},
    // Offered exactly the minimums (a table grown to them): nothing is squeezed.
    {"MinimumsOffered", {Auto(134.31f, 134.31f), Auto(111.17f, 111.17f)}, 245.48f, false, {134.31f, 111.17f}},
    // All specified: the square-root blend of minimum and specified guesses, not a straight line.
    {"AllSpecifiedBlend", {Specified(30, 100), Specified(40, 100), Specified(50, 100)}, 240, false, {77.889f, 80, 82.111f}},
    // Between the partial-growth guess (68 % of the way to max-content) and the max guess: each
    // column's share of the room past the minimums is in proportion to what it wants beyond its
    // minimum, as in Chromium (the table oracle measures this page), not to its max-content.
    {"MinimumToMaxContent", {Auto(50, 200), Auto(50, 100)}, 250, false, {162.5f, 87.5f}},
    {"AllFixedNarrowerSplitEvenly", {Fixed(100), Fixed(100)}, 300, false, {150, 150}},
    {"FixedLayoutFreeWidthToAutoColumns", {Fixed(100), Auto(30)}, 300, true, {100, 200}},
    // A percentage column keeps its share; all the free width goes to the automatic column.
    {"FixedLayoutPercentTakesNoFreeWidth", {Percent(25), Auto(30), Fixed(100)}, 400, true, {100, 200, 100}},
    {"PhantomTakesNothing", {Auto(50), Phantom()}, 200, false, {200, 0}},
    {"AllPhantomShareEvenly", {Phantom(), Phantom()}, 100, false, {50, 50}},
    {"PercentColumns", {Percent(25), Auto(30, 1000)}, 400, false, {100, 300}},
    // Chromium's widths of a full-width table (800 px, 2 px spacing): a percentage column
    // whose text is wider than its share keeps the share, the room left goes to the auto
    // column, or by the percentages where there is none.
    {"PercentColumnWithWideTextKeepsItsShare", {Percent(30, 40, 1500), Auto(40, 80)}, 794, false, {238.2f, 555.8f}},
    {"PercentColumnsShareByPercentages", {Percent(33, 30, 600), Percent(33, 10, 10)}, 794, false, {397, 397}},
    // Chromium's widths of percentage columns whose minimums pass their shares (762 px, no
    // spacing): each takes the larger of its share and its minimum, and the room left is
    // shared by the percentages alone, whatever the minimums (python's index pages).
    {"PercentMinimumsThenSharesByPercent", {Percent(33, 323.52f, 323.52f), Percent(33, 299.19f, 299.19f)}, 762, false,
     {393.16f, 368.84f}},
    {"PercentOneMinimumPassesItsShare", {Percent(33, 100, 150), Percent(33, 300, 400)}, 762, false, {356.72f, 405.28f}},
    {"PercentUnequalSharesOfTheRest", {Percent(20, 300, 300), Percent(40, 300, 300)}, 762, false, {352.4f, 409.6f}},
    {"Empty", {}, 300, false, {}},
};

class TableSolver : public testing::TestWithParam<TSolveCase> {};

TEST_P(TableSolver, Widths)
{
  const TSolveCase& c = GetParam();
  const THtmlColumnWidths w = SolveTableColumnWidths(c.Columns, c.Available, c.Fixed);
  ASSERT_EQ(w.size(), c.Expected.size());
  for (qsizetype i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.Expected[i], 0.02) << "column " << i;
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableSolver, testing::ValuesIn(kSolves),
                         [](const testing::TestParamInfo<TSolveCase>& I) { return std::string(I.param.Name); });

TEST(TableSolverPercents, FirstPercentageWins)
{
  THtmlColumnConstraints one{Percent(150)};
  NormalizeColumnPercents(one, 500);
  EXPECT_FLOAT_EQ(one[0].PercentWidth, 100);
  THtmlColumnConstraints two{Percent(60), Percent(60)};
  two[1].MinWidth = 250;
  NormalizeColumnPercents(two, 500);
  EXPECT_FLOAT_EQ(two[0].PercentWidth, 60);
  EXPECT_NEAR(two[1].PercentWidth, 40, 1e-4);
  EXPECT_FLOAT_EQ(two[1].IntrinsicPercentWidth, 250);  // never below the column's minimum
  THtmlColumnConstraints under{Percent(30), Percent(30)};
  NormalizeColumnPercents(under, 500);
  EXPECT_FLOAT_EQ(under[1].PercentWidth, 30);
  // The earlier columns keep theirs in order; only the last one gives way, as in Chromium.
  THtmlColumnConstraints three{Percent(50), Percent(40), Percent(30)};
  NormalizeColumnPercents(three, 500);
  EXPECT_FLOAT_EQ(three[0].PercentWidth, 50);
  EXPECT_FLOAT_EQ(three[1].PercentWidth, 40);
  EXPECT_NEAR(three[2].PercentWidth, 10, 1e-4);
}

struct TSpanCase {
  const char* Name;
  THtmlColumnConstraints Columns;
  int32_t Start, Span;
  float Width;
  int Tier;
  THtmlColumnWidths Mins;
};

const TSpanCase kSpans[] = {
    {"ByCurrentWidths", {Auto(100), Auto(50)}, 0, 2, 300, 0, {200, 100}},
    {"AutomaticColumnsFirst", {Auto(100), Specified(0, 50)}, 0, 2, 300, 0, {250, 0}},
    {"CutAtTheLastColumn", {Auto(10), Auto(10)}, 1, 5, 300, 0, {10, 300}},
    {"StartBeyondTheGridClamped", {Auto(10), Auto(10)}, 7, 2, 300, 0, {10, 300}},
    {"AlreadyWideEnough", {Auto(200), Auto(200)}, 0, 2, 300, 0, {200, 200}},
};

class TableSpans : public testing::TestWithParam<TSpanCase> {};

TEST_P(TableSpans, Minimums)
{
  const TSpanCase& c = GetParam();
  THtmlColumnConstraints cols = c.Columns;
  DistributeSpanWidth(cols, c.Start, c.Span, c.Width, c.Tier);
  ASSERT_EQ(cols.size(), c.Mins.size());
  for (qsizetype i = 0; i < cols.size(); ++i) EXPECT_NEAR(cols[i].MinWidth, c.Mins[i], 0.01) << "column " << i;
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableSpans, testing::ValuesIn(kSpans),
                         [](const testing::TestParamInfo<TSpanCase>& I) { return std::string(I.param.Name); });

TEST(TableSpanPercent, SpreadsAndDerivesPixels)
{
  THtmlColumnConstraints cols{Auto(10), Auto(30)};
  DistributeSpanPercent(cols, 0, 2, 40, 500);
  EXPECT_NEAR(cols[0].PercentWidth + cols[1].PercentWidth, 40, 1e-3);
  EXPECT_NEAR(cols[1].PercentWidth, 30, 1e-3);  // by tier width: 10 and 30
  EXPECT_NEAR(cols[1].IntrinsicPercentWidth, 150, 1e-2);
  // Covered already: only the pixel step runs.
  THtmlColumnConstraints covered{Percent(30), Percent(20)};
  DistributeSpanPercent(covered, 0, 2, 40, 200);
  EXPECT_FLOAT_EQ(covered[0].PercentWidth, 30);
  EXPECT_FLOAT_EQ(covered[0].IntrinsicPercentWidth, 60);
}

TEST(TableSpanFixed, EvenSharesAndFixedSingleColumns)
{
  THtmlColumnConstraints cols{Auto(10), Auto(30)};
  DistributeSpanFixedWidth(cols, 0, 2, 100, false, true);
  EXPECT_FLOAT_EQ(cols[0].MinWidth, 40);
  EXPECT_FLOAT_EQ(cols[1].MinWidth, 60);
  EXPECT_FALSE(cols[0].HasFixedWidth);
  EXPECT_TRUE(cols[0].Seeded);
  DistributeSpanFixedWidth(cols, 1, 1, 150, false, true);
  EXPECT_TRUE(cols[1].HasFixedWidth);
  EXPECT_FLOAT_EQ(cols[1].FixedWidth, 150);
}

TEST(TableReferenceRow, HeadThenBodyThenFirst)
{
  THtmlTableModel m;
  EXPECT_EQ(ReferenceRowIndex(m), -1);
  m.Rows = {{0, 0, mtsFoot, 1}, {1, 1, mtsBody, 1}, {2, 2, mtsBody, 1}};
  EXPECT_EQ(ReferenceRowIndex(m), 1);
  m.Rows.append({3, 3, mtsHead, 1});
  EXPECT_EQ(ReferenceRowIndex(m), 3);
  m.ColumnCount = 500;
  EXPECT_EQ(ResolveTableColumnCount(m, 0), 96);
}

}  // namespace
