// The kernel's own table columns and cell fragments on rows whose column widths, cell boxes and
// names are worked out by hand.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/FvHtml.Kernel.TableCells.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds table rows from small helpers and checks how the kernel divides their width into columns
// and turns their cells into fragments. Cell and Row fill in plain defaults and then let a
// function change them, so a test states only what matters to it. The column cases call
// ComputeTableColumnWidths directly; the later tests run RunLayoutKernel and go from a block's
// index to its row fragment, and from there to its cells or its parent. The same column arithmetic
// fixes the cell boxes in those tests.
THtmlLayoutCell Cell(int AColumn, std::function<void(THtmlLayoutCell&)> ASet = {})
{
  THtmlLayoutCell c;
  c.ColumnIndex = AColumn;
  c.ColSpan = 1;
  c.RowSpan = 1;
  // Calling an empty std::function throws, so the default argument has to be skipped.
  if (ASet) ASet(c);
  return c;
}

THtmlLayoutBlock Row(std::function<void(THtmlLayoutBlock&)> ASet = {})
{
  THtmlLayoutBlock r;
  r.Kind = mlbTableRow;
  r.TableKey = QStringLiteral("t1");
  // The names of the cell fragments are built on this path, by adding the cell's column:
  // tr[0]/cell[2], for example.
  r.SourceNodePath = QStringLiteral("body[1]/table[0]/tbody[0]/tr[0]");
  r.FormattingContextPath = QStringLiteral("body[1]");
  r.FontSize = 16;
  if (ASet) ASet(r);
  return r;
}

struct TColumnsCase {
  const char* Name;
  THtmlLayoutBlock Row;
  float Available;
  // Offsets are the left edges of the columns and include the spacing before them, so they can run
  // ahead of the summed widths.
  QList<float> Widths, Offsets;
};

const TColumnsCase kColumns[] = {
    {"EmptyColumnsShareTheRest",
     Row([](auto& r) {
       r.TableColumnCount = 3;
       // Two gaps of 2 leave 396 of the 400. The first column takes its 50 and the other two share
       // 346, 173 each; the third starts at 50 + 2 + 173 + 2 = 227.
       r.TableCellSpacing = 2;
       r.CellItems = {Cell(0, [](auto& c) { c.MinWidthPx = 50; }), Cell(1), Cell(2)};
     }),
     400, {50, 173, 173}, {0, 52, 227}},
    {"HintsScaleDown", Row([](auto& r) { r.TableColumnHints = {300, 300}; }), 400, {200, 200}, {0, 200}},
    {"MinimumsAreNeverCut",
     Row([](auto& r) {
       r.TableColumnHints = {300, 300};
       // Scaling the hints alone would give 200 each. The first column is held at its minimum of
       // 250 and the second takes the remaining 150.
       r.TableColumnMinHints = {250, 0};
     }),
     400, {250, 150}, {0, 250}},
    {"SpanSharesOverMinimums",
     Row([](auto& r) {
       r.TableColumnMinHints = {100, 100};
       // The span needs 400 and its columns bring 100 + 100; the missing 200 is split evenly. The
       // result is wider than the 300 available, because minimums win over the available width.
       r.CellItems = {Cell(0, [](auto& c) { c.ColSpan = 2; c.MinWidthPx = 400; })};
     }),
     300, {200, 200}, {0, 200}},
    {"SpanGoesToEmptyColumn",
     Row([](auto& r) {
       r.TableColumnMinHints = {100};
       r.TableColumnCount = 2;
       // Only the first column has a minimum here, so the missing 300 goes wholly to the second
       // instead of being shared.
       r.CellItems = {Cell(0, [](auto& c) { c.ColSpan = 2; c.MinWidthPx = 400; })};
     }),
     300, {100, 300}, {0, 100}},
    {"CollapseHasNoSpacing",
     Row([](auto& r) {
       r.TableColumnCount = 2;
       r.TableCellSpacing = 10;
       r.TableBorderCollapse = true;
     }),
     400, {200, 200}, {0, 200}},
    {"HugeSpanAndIndexClamped",
     Row([](auto& r) {
       r.TableColumnCount = 2;
       // Column 7 falls back to the last column, 1, and the span is cut to the one column left
       // there. The 150 px therefore belong to the second column, and the first gets the other
       // 250.
       r.CellItems = {Cell(7, [](auto& c) { c.MinWidthPx = 150; c.ColSpan = 500; })};
     }),
     400, {250, 150}, {0, 250}},
    {"NestedTableHintCappedByAvailable",
     Row([](auto& r) {
       r.TableColumnCount = 1;
       // The inner table asks for 600 through its width attribute; the column still stops at the
       // available 400.
       r.CellItems = {Cell(0, [](auto& c) { c.NestedHtml = QStringLiteral("<table width=600><tr><td>x</td></tr></table>"); })};
     }),
     400, {400}, {0}},
};

class KernelTableColumnsTest : public testing::TestWithParam<TColumnsCase> {};
TEST_P(KernelTableColumnsTest, DividesContentWidth)
{
  const TColumnsCase& c = GetParam();
  const THtmlKernelTableColumns got = ComputeTableColumnWidths(c.Row, c.Available);
  // A wrong column count ends the test here, before the loop indexes the lists.
  ASSERT_EQ(got.Widths.size(), c.Widths.size());
  for (qsizetype i = 0; i < c.Widths.size(); ++i) {
    EXPECT_NEAR(got.Widths[i], c.Widths[i], 0.01) << "column " << i;
    EXPECT_NEAR(got.Offsets[i], c.Offsets[i], 0.01) << "column " << i;
  }
}
INSTANTIATE_TEST_SUITE_P(Kernel, KernelTableColumnsTest, testing::ValuesIn(kColumns),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelTableCells, ClampsAndCellMinimums)
{
  EXPECT_EQ(ClampTableColumnCount(0), 1);
  EXPECT_EQ(ClampTableColumnCount(1000), 96);
  EXPECT_EQ(ClampCellColumnSpan(500), 96);
  EXPECT_STREQ(TableSectionTagName(mtsFoot), "tfoot");
  EXPECT_STREQ(TableSectionTagName(mtsBody), "tbody");
  // "abcdef" at max(4, 0.54 x 10) plus padding and border.
  const THtmlLayoutCell text = Cell(0, [](auto& c) {
    c.Text = QStringLiteral(" ab\tabcdef  ");
    c.FontSize = 10;
    c.PaddingLeft = 3;
    c.BorderWidth = 1;
  });
  // The tab splits words, so the longest is "abcdef": 6 x 5.4 = 32.4. The left padding adds 3 and
  // the 1 px border counts on both sides, 37.4 in total.
  EXPECT_NEAR(EstimateCellMinWidth(text, 500), 6 * 5.4 + 3 + 2, 0.01);
  // The larger of the set width and the image width decides, 90 over 70.
  EXPECT_NEAR(EstimateCellMinWidth(Cell(0, [](auto& c) { c.WidthPx = 70; c.ImageWidth = 90; }), 500), 90, 0.01);
}

TEST(KernelTableCells, RowCellsInTableMode)
{
  THtmlLayoutBlock first = Row([](auto& r) {
    r.TableColumnCount = 3;
    r.TableCellSpacing = 2;
    r.HeightPx = 30;
    // The continuation cell in column 1 gets no fragment but keeps its column, which is why two
    // cells are expected and the second is named cell[2].
    r.CellItems = {Cell(0, [](auto& c) { c.MinWidthPx = 50; c.PaddingLeft = 4; }), Cell(1, [](auto& c) { c.IsSpanContinuation = true; }),
                   Cell(2, [](auto& c) { c.RowSpan = 3; c.PaddingTopPercent = 10; })};
  });
  const THtmlLayoutKernel k = RunLayoutKernel({first}, 400);
  const int row = k.BlockToFragmentIndexes[0];
  QList<int> cells;
  // Children are filtered by kind, so the check counts cells only, whatever else hangs below the
  // row.
  for (const int c : k.Fragments[row].ChildIndexes)
    if (k.Fragments[c].Kind == mnfTableCell) cells << c;
  ASSERT_EQ(cells.size(), 2);
  EXPECT_EQ(cells[0], row + 1);  // cells directly follow their row
  const THtmlNgFragment& a = k.Fragments[cells[0]];
  const THtmlNgFragment& b = k.Fragments[cells[1]];
  EXPECT_EQ(a.SourceNodePath, QStringLiteral("body[1]/table[0]/tbody[0]/tr[0]/cell[0]"));
  EXPECT_EQ(b.SourceNodePath, QStringLiteral("body[1]/table[0]/tbody[0]/tr[0]/cell[2]"));
  // The row as placed is max(1.5 x 20.48, 24) high; it grows later around the spanning cell.
  const float rowHeight = 30.72f;
  EXPECT_EQ(a.BorderBox, (TRectF{0, 0, 50, rowHeight}));
  // Three rows of 30.72 and the two gaps of 2 between them make 96.16, the height of the row as
  // well as of the spanning cell.
  EXPECT_NEAR(k.Fragments[row].Bounds.Height(), rowHeight * 3 + 4, 0.001);
  EXPECT_FLOAT_EQ(a.ContentBox.Left, 4);
  EXPECT_FLOAT_EQ(b.BorderBox.Left, 227);
  EXPECT_FLOAT_EQ(b.BorderBox.Width(), 173);
  EXPECT_NEAR(b.BorderBox.Height(), rowHeight * 3 + 4, 0.001);
  // The percentage is taken of the cell's width: 10 % of 173 is 17.3.
  EXPECT_FLOAT_EQ(b.ContentBox.Top, 17.3f);
  const THtmlNgConstraintSpace& space = k.ConstraintSpaces[b.ConstraintSpaceIndex];
  EXPECT_EQ(space.Kind, mncsTableCellFormattingContext);
  EXPECT_EQ(space.OwnerBlockIndex, 0);
  EXPECT_EQ(space.OwnerNodePath, b.SourceNodePath);
}

// border-spacing: 2px 10px: the columns are 2 px apart, a spanning cell crosses 10 px between rows.
TEST(KernelTableCells, RowSpanCrossesTheVerticalSpacing)
{
  THtmlLayoutBlock first = Row([](auto& r) {
    r.TableColumnCount = 2;
    r.TableCellSpacing = 2;
    // With a row spacing of its own, the 2 px spacing works between columns only: the second cell
    // starts at 50 + 2 = 52, while its height takes in two gaps of 10.
    r.TableRowSpacing = 10;
    r.HeightPx = 30;
    r.CellItems = {Cell(0, [](auto& c) { c.MinWidthPx = 50; }), Cell(1, [](auto& c) { c.RowSpan = 3; })};
  });
  const THtmlLayoutKernel k = RunLayoutKernel({first}, 400);
  const int row = k.BlockToFragmentIndexes[0];
  QList<TRectF> boxes;
  for (const int c : k.Fragments[row].ChildIndexes)
    if (k.Fragments[c].Kind == mnfTableCell) boxes << k.Fragments[c].BorderBox;
  ASSERT_EQ(boxes.size(), 2);
  // The single-row cell is as high as the row as placed (which later grows around the span).
  const float rowHeight = boxes[0].Height();
  EXPECT_NEAR(rowHeight, 30.72f, 0.001);
  EXPECT_FLOAT_EQ(boxes[1].Left, 52);
  EXPECT_NEAR(boxes[1].Height(), rowHeight * 3 + 2 * 10, 0.001);
}

TEST(KernelTableCells, DetachedRowsGetWrapperSectionAndCells)
{
  THtmlLayoutBlock flex;
  flex.Kind = mlbContainer;
  flex.IsFlexContainer = true;
  flex.FlexDirection = mfdColumn;
  flex.EstablishesFormattingContext = true;
  flex.SourceNodePath = QStringLiteral("body[1]/div[0]");
  THtmlLayoutBlock r1 = Row([](auto& r) {
    r.SourceNodePath = QStringLiteral("body[1]/div[0]/tr[0]");
    r.ParentNodePath = QStringLiteral("body[1]/div[0]");
    r.TableColumnCount = 2;
    r.HeightPx = 30;
    r.CellItems = {Cell(0), Cell(1)};
  });
  // The copy keeps the table key, the parent and both cells; only the path differs, so the two
  // rows look like rows of one table.
  THtmlLayoutBlock r2 = r1;
  r2.SourceNodePath = QStringLiteral("body[1]/div[0]/tr[1]");
  const THtmlLayoutKernel k = RunLayoutKernel({flex, r1, r2}, 400);
  int wrappers = 0, sections = 0, cells = 0;
  for (const THtmlNgFragment& f : k.Fragments) {
    wrappers += f.Kind == mnfTableWrapper;
    sections += f.Kind == mnfTableSection;
    cells += f.Kind == mnfTableCell;
  }
  EXPECT_EQ(wrappers, 1);
  EXPECT_EQ(sections, 1);
  EXPECT_EQ(cells, 4);
  // Block 0 is the flex container, so the rows are blocks 1 and 2.
  const THtmlNgFragment& first = k.Fragments[k.BlockToFragmentIndexes[1]];
  const THtmlNgFragment& second = k.Fragments[k.BlockToFragmentIndexes[2]];
  EXPECT_EQ(k.Fragments[first.ParentIndex].Kind, mnfTableSection);
  EXPECT_EQ(k.Fragments[first.ParentIndex].SourceNodePath, QStringLiteral("t1/tbody"));
  // Only the first row is put into the generated section, whose name comes from the table key; the
  // second hangs directly in a flex item.
  EXPECT_EQ(k.Fragments[second.ParentIndex].Kind, mnfFlexItem);
  // The link has to hold both ways: the section that the row names as parent must list the row
  // among its children.
  EXPECT_TRUE(k.Fragments[first.ParentIndex].ChildIndexes.contains(k.BlockToFragmentIndexes[1]));
}

}  // namespace
