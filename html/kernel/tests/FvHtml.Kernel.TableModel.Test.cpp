// The table model: column counts, spans, slots and section ranges on small hand-built tables.

#include "html/kernel/FvHtml.Kernel.TableModel.h"

#include <gtest/gtest.h>

namespace {

THtmlLayoutCell Cell(int32_t AColumn, int32_t AColSpan = 1, int32_t ARowSpan = 1)
{
  THtmlLayoutCell c;
  c.ColumnIndex = AColumn;
  c.ColSpan = AColSpan;
  c.RowSpan = ARowSpan;
  return c;
}

// Cell texts are numbered by position within the row, so c0 occurs in every row built here. They
// are added before ACells is moved from, since the loop needs its size.
THtmlLayoutBlock Row(int32_t AColumns, QList<THtmlLayoutCell> ACells, THtmlLayoutTableSectionKind ASection = mtsBody)
{
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.TableKey = QStringLiteral("t1");
  b.TableColumnCount = AColumns;
  b.TableSectionKind = ASection;
  for (qsizetype i = 0; i < ACells.size(); ++i) b.Cells.append(QStringLiteral("c%1").arg(i));
  b.CellItems = std::move(ACells);
  return b;
}

// Which model cell covers each slot, row by row ("-" for an empty slot).
std::string Grid(const THtmlTableModel& AModel)
{
  std::string out;
  for (int32_t r = 0; r < AModel.Rows.size(); ++r) {
    if (r) out += '/';
    for (int32_t c = 0; c < AModel.ColumnCount; ++c) {
      THtmlTableModelSlot s;
      out += TryGetTableModelSlot(AModel, r, c, s) ? char('a' + s.ModelCellIndex) : '-';
    }
  }
  return out;
}

struct TModelCase {
  const char* Name;
  QList<THtmlLayoutBlock> Rows;
  int32_t Columns;
  const char* Grid;
};

// In the first case the five-column banner is cut to the two columns the other row needs, giving
// aa. With banners alone, the larger declared count, 3, is used. The span of 3 starting in the
// second of three rows covers two, so d shows twice. A continuation uses up no letter: the cell
// after it is c. In the overlap, a covers columns 0 and 1 until b takes column 1. The cell at
// column -3 still counts as a, which is why its neighbour is b.
const TModelCase kCases[] = {
    {"BannerRowDoesNotWiden", {Row(2, {Cell(0, 5)}), Row(2, {Cell(0), Cell(1)})}, 2, "aa/bc"},
    {"OnlyBannersFallBackToDeclared", {Row(3, {Cell(0, 5)}), Row(2, {Cell(0, 4)})}, 3, "aaa/bbb"},
    {"RowSpanEndsAtLastRow", {Row(2, {Cell(0), Cell(1)}), Row(2, {Cell(0), Cell(1, 1, 3)}), Row(2, {Cell(0)})}, 2,
     "ab/cd/ed"},
    {"ContinuationNeverModelled",
     {Row(2, {Cell(0, 1, 2), Cell(1)}), Row(2, {[] { auto c = Cell(0); c.IsSpanContinuation = true; return c; }(), Cell(1)})},
     2, "ab/ac"},
    {"LaterCellWinsOverlap", {Row(2, {Cell(0, 2), Cell(1)}), Row(2, {Cell(0), Cell(1)})}, 2, "ab/cd"},
    {"NegativeColumnWritesNoSlot", {Row(2, {Cell(-3), Cell(1)})}, 2, "-b"},
};

class TableModel : public testing::TestWithParam<TModelCase> {};

TEST_P(TableModel, Grid)
{
  const TModelCase& c = GetParam();
  const THtmlTableModel m = BuildTableModel(c.Rows);
  EXPECT_EQ(m.ColumnCount, c.Columns);
  EXPECT_EQ(TableModelColumnCount(c.Rows), c.Columns);
  EXPECT_EQ(Grid(m), c.Grid);
  // Slots are stored row by row with empty ones included, so row r starts at r times the column
  // count.
  ASSERT_EQ(m.Slots.size(), m.Rows.size() * m.ColumnCount);
  for (int32_t r = 0; r < m.Rows.size(); ++r) EXPECT_EQ(m.RowOffsets[r], r * m.ColumnCount);
  for (const THtmlTableModelSlot& s : m.Slots)
    if (s.Occupied) {
      // ModelCellIndex is used only for occupied slots. LastRowIndex is inclusive.
      const THtmlTableModelCell& cell = m.Cells[s.ModelCellIndex];
      EXPECT_TRUE(cell.RowIndex <= s.RowIndex && s.RowIndex <= cell.LastRowIndex);
    }
}

// The case name becomes part of the gtest name, so it must be unique here and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kernel, TableModel, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TModelCase>& I) { return std::string(I.param.Name); });

TEST(TableModelRows, SectionsOriginsAndLookups)
{
  QList<THtmlLayoutBlock> rows{Row(2, {Cell(0), Cell(1)}, mtsHead), Row(2, {Cell(0, 1, 2), Cell(1)}),
                               Row(2, {Cell(1)}), Row(2, {Cell(0, 2)}, mtsFoot)};
  rows[0].TableCellSpacing = 3;
  rows[0].TableColumnHints = {10, 20};
  const THtmlTableModel m = BuildTableModel(rows);
  ASSERT_EQ(m.SectionRanges.size(), 3);
  EXPECT_EQ(m.SectionRanges[0].SectionKind, mtsHead);
  EXPECT_EQ(m.SectionRanges[1].StartRowIndex, 1);
  EXPECT_EQ(m.SectionRanges[1].EndRowIndex, 2);
  EXPECT_EQ(m.SectionRanges[2].SectionKind, mtsFoot);
  EXPECT_EQ(m.CellSpacing, 3);
  EXPECT_EQ(m.ColumnHints, QList<float>({10, 20}));
  EXPECT_EQ(m.Cells[2].CellText(), QStringLiteral("c0"));
  // Only cells that start in the row are listed: cell 2 reaches down into row 2 from row 1 but is
  // left out.
  EXPECT_EQ(RowOriginCellIndexes(m, 2), QList<int32_t>({4}));
  EXPECT_TRUE(RowOriginCellIndexes(m, 4).isEmpty());

  THtmlTableModelSlot s;
  // Set beforehand so that the checks below prove a failed lookup clears the slot. The pairs lie
  // just outside the grid of four rows and two columns.
  s.Occupied = true;
  for (const auto& [row, column] : {std::pair{-1, 0}, std::pair{0, 2}, std::pair{4, 0}}) {
    EXPECT_FALSE(TryGetTableModelSlot(m, row, column, s));
    EXPECT_FALSE(s.Occupied);
  }
  EXPECT_FALSE(TryGetTableModelSlot(BuildTableModel({}), 0, 0, s));
  EXPECT_EQ(BuildTableModel({}).ColumnCount, 0);
}

TEST(TableModelRows, GridSlotsOfTheBuilderNameTheCells)
{
  THtmlLayoutBlock row = Row(3, {Cell(0), Cell(1), Cell(2), Cell(2)});
  // The builder's grid says the second cell starts in column 2, the third beyond the grid (kept
  // without slots); the fourth is named by no valid slot.
  row.TableGridSlots = {{true, true, 0, 0, 0}, {true, false, 0, 0, 0}, {true, true, 0, 2, 1}, {true, true, 0, 7, 2},
                        {true, true, 0, 1, 9}, {true, true, 1, 1, 3}};
  const THtmlTableModel m = BuildTableModel({row});
  ASSERT_EQ(m.Cells.size(), 3);
  EXPECT_EQ(m.Cells[2].ColumnIndex, 7);
  EXPECT_EQ(m.Cells[1].ColumnIndex, 2);
  EXPECT_EQ(m.Cells[1].CellIndex, 1);
  EXPECT_EQ(Grid(m), "a-b");
}

TEST(TableModelRows, HugeDeclaredGridsStayBounded)
{
  QList<THtmlLayoutBlock> rows;
  for (int i = 0; i < 2000; ++i) rows.append(Row(65535, {Cell(0, 65535, 65535), Cell(70000)}));
  const THtmlTableModel m = BuildTableModel(rows);
  EXPECT_LE(int64_t(m.Slots.size()), int64_t(1) << 22);
  EXPECT_EQ(m.Cells.size(), 4000);
  EXPECT_EQ(TableModelColumnCount(rows), m.ColumnCount);
  // 4194304 / 2000 rounds down to 2097 columns, or 4194000 slots. Both cells of each row are kept,
  // even the one at column 70000.
  EXPECT_EQ(m.ColumnCount, (1 << 22) / 2000);
  EXPECT_EQ(TableModelColumnCount({}), 0);
}

}  // namespace
