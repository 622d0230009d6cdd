// Table row heights: single-row cells, the ways a spanning cell's extra height is spread and the
// order spans are spread in, span widths and stretching, with a measure that answers fixed
// heights by cell text.

#include "html/kernel/FvHtml.Kernel.TableRows.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

class TFixedMeasure : public IHtmlTableCellHeightMeasure {
public:
  explicit TFixedMeasure(QHash<QString, float> AHeights) : FHeights(std::move(AHeights)) {}
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
  {
    Widths.append(ASpanWidth);
    return FHeights.value(ACell.Text);
  }
  QList<float> Widths;

private:
  QHash<QString, float> FHeights;
};

THtmlLayoutCell Cell(const char* AText, int32_t AColumn, int32_t ARowSpan = 1, int32_t AColSpan = 1)
{
  THtmlLayoutCell c;
  c.Text = QString::fromLatin1(AText);
  c.ColumnIndex = AColumn;
  c.RowSpan = ARowSpan;
  c.ColSpan = AColSpan;
  return c;
}

THtmlLayoutBlock Row(QList<THtmlLayoutCell> ACells, float AHeightPx = 0)
{
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.CellItems = std::move(ACells);
  b.HeightPx = AHeightPx;
  return b;
}

THtmlLayoutCell Tall(THtmlLayoutCell ACell, float AHeightPx)
{
  ACell.HeightPx = AHeightPx;
  return ACell;
}

struct TRowsCase {
  const char* Name;
  QList<THtmlLayoutBlock> Rows;
  QList<float> Expected;
  const char* Mode;  // of the last adjustment, or "" for none
  float Added;       // by the last adjustment
  int Adjustments = 1;
};

const QHash<QString, float> kHeights{{"a30", 30},     {"a20", 20},      {"span100", 100}, {"span10", 10},
                                     {"a5", 5},       {"outer110", 110}, {"inner170", 170}};

const TRowsCase kCases[] = {
    {"SpreadByHeight", {Row({Cell("span100", 0, 2), Cell("a30", 1)}), Row({Cell("a20", 1)})}, {58.8f, 39.2f},
     "proportional-nonempty", 48},
    {"EmptyRowsLastTakesAll", {Row({Cell("span100", 0, 2)}), Row({})}, {0, 98}, "last-row", 98},
    // The inner span first (3 to its only row with a height), then the outer one to the row that
    // starts a span.
    {"ToTheRowThatStartsASpan",
     {Row({Cell("span100", 0, 3), Cell("a30", 1)}), Row({Cell("span10", 1, 2)}), Row({Cell("a5", 2)})}, {30, 58, 8},
     "originating-rows", 58, 2},
    {"SpanClippedToOneRowNotRecorded", {Row({Cell("a30", 0)}), Row({Cell("span100", 0, 5)})}, {30, 0}, "", 0},
    {"FittingSpanAddsNothing", {Row({Cell("span10", 0, 2), Cell("a30", 1)}), Row({Cell("a20", 1)})}, {30, 20}, "", 0},
    {"RowWithoutCellsKeepsBase", {Row({})}, {0}, "", 0},
    // The span inside is spread first (the outer one then fits); spread after it, the outer one
    // gave its height to the row the inner one starts.
    {"InnerSpanFirst",
     {Row({Cell("outer110", 0, 3), Cell("a30", 1), Cell("a30", 2)}), Row({Cell("inner170", 1, 2), Cell("a30", 2)}),
      Row({Cell("a30", 2)})},
     {30, 84, 84},
     "proportional-nonempty",
     108},
    // A row with a height of its own, from the row or a single-row cell, is left alone while
    // another row can grow; when every row has one they all grow by their heights.
    {"RowHeightLeftAlone", {Row({Cell("span100", 0, 2), Cell("a30", 1)}, 40), Row({Cell("a20", 1)})}, {40, 58},
     "proportional-nonempty", 38},
    {"CellHeightLeftAlone", {Row({Cell("span100", 0, 2), Tall(Cell("a30", 1), 30)}), Row({Cell("a20", 1)})}, {30, 68},
     "proportional-nonempty", 48},
    {"EveryRowHasAHeight", {Row({Cell("span100", 0, 2), Cell("a30", 1)}, 30), Row({Tall(Cell("a20", 1), 20)})},
     {58.8f, 39.2f}, "proportional-constrained", 48},
    {"MinimumHeightAloneDoesNotCount",
     {Row({Cell("span100", 0, 2), [] { THtmlLayoutCell c = Tall(Cell("a30", 1), 30); c.MinHeightPx = 30; return c; }()}),
      Row({Cell("a20", 1)})},
     {58.8f, 39.2f},
     "proportional-nonempty",
     48},
};

class TableRows : public testing::TestWithParam<TRowsCase> {};

TEST_P(TableRows, Heights)
{
  const TRowsCase& c = GetParam();
  TFixedMeasure measure(kHeights);
  QList<float> heights;
  QList<THtmlPaintTableRowSpanAdjustment> adjustments;
  SolveTableRowHeights(measure, c.Rows, {100, 100, 100}, 2, heights, adjustments);
  ASSERT_EQ(heights.size(), c.Expected.size());
  for (qsizetype i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], c.Expected[i], 1e-3) << "row " << i;
  if (*c.Mode == 0) {
    EXPECT_TRUE(adjustments.isEmpty());
  } else {
    ASSERT_EQ(adjustments.size(), c.Adjustments);
    EXPECT_EQ(adjustments.back().DistributionMode.toStdString(), c.Mode);
    EXPECT_NEAR(adjustments.back().AddedHeight, c.Added, 1e-3);
    for (const THtmlPaintTableRowSpanAdjustment& a : adjustments)
      EXPECT_NEAR(a.CurrentSpanHeight + a.AddedHeight, a.DesiredHeight, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableRows, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TRowsCase>& I) { return std::string(I.param.Name); });

TEST(TableRowHeights, BaseHeightsAndLimits)
{
  THtmlLayoutBlock capped = Row({});
  capped.HeightPx = 40;
  capped.HasMaxHeightPx = true;
  capped.MaxHeightPx = 30;
  THtmlLayoutBlock padded = Row({Cell("a5", 0)});
  padded.PaddingTop = 6;
  padded.PaddingBottom = 4;
  THtmlLayoutBlock raised = capped;
  raised.CellItems = {Cell("span100", 0)};
  TFixedMeasure measure(kHeights);
  QList<float> heights;
  QList<THtmlPaintTableRowSpanAdjustment> adjustments;
  SolveTableRowHeights(measure, {capped, padded, raised}, {50}, 0, heights, adjustments);
  EXPECT_EQ(heights, QList<float>({30, 10, 100}));
  SolveTableRowHeights(measure, {}, {50}, 0, heights, adjustments);
  EXPECT_TRUE(heights.isEmpty());
}

TEST(TableRowHeights, CellsMeasuredAtTheirSpanWidth)
{
  TFixedMeasure measure(kHeights);
  QList<float> heights;
  QList<THtmlPaintTableRowSpanAdjustment> adjustments;
  // A colspan past the last column counts all its spacing; a narrow column is measured at 24.
  SolveTableRowHeights(measure, {Row({Cell("a5", 1, 1, 4), Cell("a5", 0)})}, {10, 100, 50}, 3, heights, adjustments);
  EXPECT_EQ(measure.Widths, QList<float>({159, 24}));
  EXPECT_FLOAT_EQ(SpanColumnsWidth({10, 100, 50}, 0, 2, -5), 110);
}

TEST(TableRowHeights, StretchFillsTheTarget)
{
  QList<float> rows{10, 30};
  StretchRowHeights(100, 0, rows);
  EXPECT_EQ(rows, QList<float>({25, 75}));
  QList<float> empty{0, 0};
  StretchRowHeights(100, 0, empty);
  EXPECT_EQ(empty, QList<float>({50, 50}));
  QList<float> tall{80, 40};
  StretchRowHeights(100, 4, tall);
  EXPECT_EQ(tall, QList<float>({80, 40}));  // never shrunk
  QList<float> spaced{-5, 20};
  StretchRowHeights(50, 10, spaced);
  EXPECT_FLOAT_EQ(spaced[0] + spaced[1] + 10, 50);
  EXPECT_GE(spaced[0], 0);
}

}  // namespace
