// Table rows: one block per row with its cells, row and column spans with their clamps, the
// pending spans of the rows below, and the occupancy grid of each table run.
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <gtest/gtest.h>

namespace {

// Keeps the table row blocks of a laid out body in layout order and drops the rest, so an index
// counts rows across all the tables in the body. A test that must see paragraphs between tables,
// or that no row came out, calls BuildHtmlLayout itself.
QList<THtmlLayoutBlock> Rows(const QString& ABody)
{
  QList<THtmlLayoutBlock> rows;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout("<!doctype html><body>" + ABody + "</body>", 800, 0, QString()))
    if (b.Kind == mlbTableRow) rows << b;
  return rows;
}

// Each row as "column:text/colSpan/rowSpan" per cell, "~" marking a span continuation.
QString Cells(const QList<THtmlLayoutBlock>& ARows)
{
  QStringList rows;
  for (const THtmlLayoutBlock& r : ARows) {
    QStringList cells;
    // A slot covered from a row above has an entry of its own in CellItems, with its column index
    // and spans of 1, so it prints as "0:~/1/1". The markers are filled one after another, so a
    // case's cell text must not hold a percent sign followed by a digit, which the next arg would
    // take for a marker.
    for (const THtmlLayoutCell& c : r.CellItems)
      cells << QStringLiteral("%1:%2%3/%4/%5").arg(c.ColumnIndex).arg(c.IsSpanContinuation ? "~" : "").arg(c.Text).arg(c.ColSpan).arg(c.RowSpan);
    rows << cells.join(u' ');
  }
  return rows.join(QStringLiteral(" | "));
}

struct TTableCase {
  const char* Name;
  const char* Body;
  const char* Expected;
};
// With rowspan=2 on "a" the next row holds a continuation in column 0 and "c" moves to column 1.
// rowspan=0 runs to the end of the group: "a" in the second of five rows spans 4. rowspan=9 in a
// group of two rows becomes 2. colspan=200 becomes 96, which leaves no column for "lost", and the
// unreadable colspan=x counts as 1. In SpanBeyondRowWaits "w" fills columns 0 to 2 of the second
// row, so "s" has no continuation there but still shows up in column 2 of the third.
const TTableCase kTables[] = {
    {"Plain", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", "0:a/1/1 1:b/1/1 | 0:c/1/1 1:d/1/1"},
    {"RowSpanContinues", "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "0:a/1/2 1:b/1/1 | 0:~/1/1 1:c/1/1"},
    {"RowSpanZeroToGroupEnd", "<table><tbody><tr><td>x</td></tr><tr><td rowspan=0>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></tbody></table>",
     "0:x/1/1 | 0:a/1/4 | 0:~/1/1 1:b/1/1 | 0:~/1/1 1:c/1/1 | 0:~/1/1 1:d/1/1"},
    {"RowSpanCutToGroup", "<table><tbody><tr><td rowspan=9>a</td><td>b</td></tr><tr><td>c</td></tr></tbody><tbody><tr><td>d</td></tr></tbody></table>",
     "0:a/1/2 1:b/1/1 | 0:~/1/1 1:c/1/1 | 0:d/1/1"},
    {"ColSpanClamped", "<table><tr><td colspan=200>a</td><td>lost</td></tr><tr><td colspan=x>b</td></tr></table>", "0:a/96/1 | 0:b/1/1"},
    {"HiddenCellTakesNoColumn", "<table><tr><td style='display:none'>h</td><td>a</td></tr></table>", "0:a/1/1"},
    {"SpanBeyondRowWaits", "<table><tr><td>a</td><td>b</td><td rowspan=3>s</td></tr><tr><td colspan=3>w</td></tr><tr><td>c</td><td>d</td></tr></table>",
     "0:a/1/1 1:b/1/1 2:s/1/3 | 0:w/3/1 | 0:c/1/1 1:d/1/1 2:~/1/1"},
    {"CellContent", "<table><tr><td><p>one</p><p>two <b>bold</b></p></td><td><a href='/i'><img src='i.png'></a></td></tr></table>",
     "0:one\r\ntwo bold/1/1 1:/1/1"},
    // A relative row or row group offsets its cells; it stays in its table's grid.
    {"RelativeRowStaysARow", "<table><tr style='position:relative;top:4px'><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
     "0:a/1/1 1:b/1/1 | 0:c/1/1 1:d/1/1"},
    {"RelativeGroupKeepsItsRows", "<table><tbody style='position:relative;z-index:1'><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>",
     "0:a/1/1 | 0:b/1/1"},
};
class LayoutTableTest : public testing::TestWithParam<TTableCase> {};
TEST_P(LayoutTableTest, Cells)
{
  EXPECT_EQ(Cells(Rows(QString::fromUtf8(GetParam().Body))), QString::fromUtf8(GetParam().Expected));
}
// Name becomes the last part of the test's name, so gtest needs it unique within its table and
// made of letters, digits and underscores. The same holds for the other case tables that pass this
// lambda.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutTableTest, testing::ValuesIn(kTables), [](const auto& I) { return std::string(I.param.Name); });

// A cell is centred as browsers centre cells nobody aligns, spanning rows or not; an alignment
// said by the cell, its row, the row group or the table (top included, attribute or
// declaration) stays; a cell that alone sets its row's height keeps its top.
TEST(LayoutTables, CellsCentredUnlessAligned)
{
  // The alignment checked is that of the first cell in the first row. Beside "b<br>b" the cell "a"
  // is the shorter one and has room to be centred in. Beside empty cells, one of them holding just
  // a line break, "a<br>a" sets the row's height by itself and keeps its top. A lone cell would do
  // the same, but height=90 on the table makes the row taller than its text, so it is centred.
  const struct {
    const char* Name;
    // Goes into a style element ahead of the table. An empty string leaves that element empty, so
    // the cases are built alike.
    const char* Style;
    const char* Table;
    THtmlVerticalAlign Expected;
  } rows[] = {
      {"Nothing said", "", "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", mvaMiddle},
      {"Cell rule", "td{vertical-align:top}", "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", mvaTop},
      {"Cell attribute", "", "<table><tr><td rowspan=2 valign=top>a</td><td>b</td></tr><tr><td>c</td></tr></table>", mvaTop},
      {"Cell bottom", "", "<table><tr><td rowspan=2 style='vertical-align:bottom'>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       mvaBottom},
      {"Row attribute", "", "<table><tr valign=top><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", mvaTop},
      {"Group rule", "tbody{vertical-align:top}",
       "<table><tbody><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", mvaTop},
      {"Table rule", "table{vertical-align:top}", "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", mvaTop},
      {"Beside a taller cell", "", "<table><tr><td>a</td><td>b<br>b</td></tr></table>", mvaMiddle},
      {"Beside a topped cell", "", "<table><tr><td valign=top>a</td><td>b<br>b</td></tr></table>", mvaTop},
      {"Beside empty cells", "", "<table><tr><td>a<br>a</td><td></td><td><br></td></tr></table>", mvaTop},
      {"Alone in a taller table", "", "<table height=90><tr><td>a</td></tr></table>", mvaMiddle},
  };
  for (const auto& r : rows) {
    const QString body = QStringLiteral("<style>%1</style>").arg(QString::fromLatin1(r.Style)) +
                         QString::fromLatin1(r.Table);
    const QList<THtmlLayoutBlock> found = Rows(body);
    // The asserts guard the indexing below. One that fails ends the whole test, so the cases after
    // it are not run.
    ASSERT_FALSE(found.isEmpty()) << r.Name;
    ASSERT_FALSE(found[0].CellItems.isEmpty()) << r.Name;
    EXPECT_EQ(found[0].CellItems[0].VerticalAlign, r.Expected) << r.Name;
  }
}

TEST(LayoutTables, RowOutsideATableIsDropped)
{
  // The div asks for a table row but has no table around it. It gives no block and its text goes
  // with it, which leaves the paragraph as block 0.
  const auto blocks = BuildHtmlLayout(QStringLiteral("<div style='display:table-row'>gone</div><p>kept</p>"), 800, 0, QString());
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(HtmlLayoutBlockText(blocks[0]), QStringLiteral("kept"));
}

TEST(LayoutTables, GridMetadataPerTableRun)
{
  // Gives five blocks: 0 to 2 are the rows of the first table, 3 is the paragraph and 4 is the row
  // of the second table.
  const auto blocks = BuildHtmlLayout(QStringLiteral("<table><thead><tr><th>h</th><th>i</th></tr></thead><tr><td rowspan=2>a</td><td>b</td></tr>"
                                                     "<tr><td>c</td></tr></table><p>between</p><table><tr><td>z</td></tr></table>"),
                                      800, 0, QString());
  ASSERT_EQ(blocks.size(), 5);
  EXPECT_EQ(blocks[0].TableSectionKind, mtsHead);
  // This row stands directly in the table, without a tbody, and still counts as a body row.
  EXPECT_EQ(blocks[1].TableSectionKind, mtsBody);
  // Head and body rows share one grid. Their indexes run on from 0 to 2, and each row repeats the
  // totals of the whole table. The grid has one slot per column, so the last row has two slots
  // although its markup holds a single cell.
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(blocks[r].TableRowIndex, r);
    EXPECT_EQ(blocks[r].TableRowCount, 3);
    EXPECT_EQ(blocks[r].TableColumnCount, 2);
    EXPECT_EQ(blocks[r].TableGridSlots.size(), 2);
  }
  // Column 0 of the last row lies under "a", which starts in row 1 with rowspan=2. The slot is
  // occupied without being an origin, and it points back to row 1, cell 0, where the content is.
  const THtmlLayoutTableGridSlot covered = blocks[2].TableGridSlots[0];
  EXPECT_TRUE(covered.Occupied);
  EXPECT_FALSE(covered.IsOrigin);
  EXPECT_EQ(covered.OriginRowIndex, 1);
  EXPECT_EQ(covered.OriginCellIndex, 0);
  EXPECT_TRUE(blocks[2].TableGridSlots[1].IsOrigin);
  EXPECT_EQ(blocks[2].TableGridSlots[1].OriginCellIndex, 1);  // after the continuation
  // The second table is a run of its own: its row index starts again at 0, its count covers its
  // own row, and its key differs from the first table's.
  EXPECT_EQ(blocks[4].TableRowIndex, 0);
  EXPECT_EQ(blocks[4].TableRowCount, 1);
  EXPECT_NE(blocks[4].TableKey, blocks[0].TableKey);
  EXPECT_EQ(blocks[0].Cells, (QList<QString>{"h", "i"}));
}

TEST(LayoutTables, TableBoxFoldsIntoItsRows)
{
  // The table has no block of its own, so its box is spread over its rows. The margin of 10 above
  // goes to the first row and the 20 below to the last, which leaves the first row with a bottom
  // margin of 0. Spacing, padding and background are carried as table fields.
  const auto rows = Rows(QStringLiteral("<table cellspacing=4 style='margin:10px 0 20px;padding:3px;background:#123456'>"
                                        "<tr><th>a</th></tr><tr><td>b</td></tr></table>"  // a header cell: a data table
                                        "<table role=presentation style='border-collapse:collapse'><tr><td>c</td></tr></table>"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_FLOAT_EQ(rows[0].TableCellSpacing, 4);
  EXPECT_FLOAT_EQ(rows[0].TablePaddingLeft, 3);
  // A six-digit colour comes out opaque, with alpha FF in the top byte. The row declares no
  // background, so it paints the table's.
  EXPECT_EQ(rows[0].TableBackgroundColor, 0xFF123456u);
  EXPECT_EQ(rows[0].BackgroundColor, 0xFF123456u);
  // Just a lower bound, so the test still passes if something else adds to the space above the
  // first row.
  EXPECT_GE(rows[0].MarginTop, 10);
  EXPECT_FLOAT_EQ(rows[0].MarginBottom, 0);
  EXPECT_FLOAT_EQ(rows[1].MarginBottom, 20);
  EXPECT_FALSE(rows[0].TableIsPresentation);
  EXPECT_TRUE(rows[2].TableIsPresentation);
  // In the collapsing model there is no gap between cells, so the spacing is 0.
  EXPECT_FLOAT_EQ(rows[2].TableCellSpacing, 0);
  EXPECT_TRUE(rows[2].TableBorderCollapse);
}

// The table's own border reaches its rows per side, from the border attribute or CSS; the
// collapsing model folds it into the cells' borders instead.
TEST(LayoutTables, TableBorderPerSide)
{
  struct TCase {
    // Just the opening tag. The loop below adds two rows and the closing tag.
    const char* Table;
    THtmlBorderSideWidths Widths;  // top, right, bottom, left
  };
  // A border attribute without a value counts as 1. The four values of border-width land in the
  // order top, right, bottom, left, so "1px 2px 3px 4px" reads {1, 2, 3, 4}, and border-left fills
  // the last entry and leaves the others 0.
  const TCase kCases[] = {
      {"<table border=2>", {2, 2, 2, 2}},
      {"<table border>", {1, 1, 1, 1}},
      {"<table border=0>", {0, 0, 0, 0}},
      {"<table style='border:3px solid red'>", {3, 3, 3, 3}},
      {"<table style='border-style:solid;border-width:1px 2px 3px 4px'>", {1, 2, 3, 4}},
      {"<table style='border-left:5px dashed'>", {0, 0, 0, 5}},
      // Collapsed, the table holds the outer half of the wider of its border and its cells' (1 px).
      {"<table border=2 style='border-collapse:collapse'>", {1, 1, 1, 1}},
      {"<table>", {0, 0, 0, 0}},
  };
  for (const TCase& C : kCases) {
    const auto rows = Rows(QString::fromLatin1(C.Table) + QStringLiteral("<tr><td>a</td></tr><tr><td>b</td></tr></table>"));
    ASSERT_EQ(rows.size(), 2) << C.Table;
    // Both rows must carry all four widths: the first row also holds the bottom border and the
    // last one the top, whichever edge of the table they touch.
    for (const THtmlLayoutBlock& r : rows)
      for (int e = 0; e < 4; ++e) EXPECT_FLOAT_EQ(r.TableBorderSideWidths[e], C.Widths[e]) << C.Table << " side " << e;
  }
  const auto red = Rows(QStringLiteral("<table style='border:3px solid #ff0000'><tr><td>a</td></tr></table>"));
  ASSERT_EQ(red.size(), 1);
  EXPECT_EQ(red[0].TableBorderSideColors[hbeLeft], 0xFFFF0000u);
  EXPECT_TRUE(Rows(QStringLiteral("<table style='border:2px dashed'><tr><td>a</td></tr></table>"))[0].TableBorderDashed);
  // The border attribute draws in a visible colour on every side.
  const auto attr = Rows(QStringLiteral("<table border=1><tr><td>a</td></tr></table>"));
  ASSERT_EQ(attr.size(), 1);
  // The top byte is the alpha. The test asks that it is not 0 and leaves the colour itself open.
  for (int e = 0; e < 4; ++e) EXPECT_NE(attr[0].TableBorderSideColors[e] >> 24, 0u) << "side " << e;
}

// Column width hints from the table's own col and colgroup children, one entry per column
// slot, as "min/min%/width/width%" per slot; every row of the table carries them.
struct THintCase {
  const char* Name;
  const char* Table;
  // Empty when the table gives no hints. A list of more than 8 slots is shortened to its length
  // and last entry, as in "96 slots, last 0/0/2/0".
  const char* Expected;
};
// A max-width without a width serves as the width hint, so "min-width:40px;max-width:90px" gives
// 40/0/90/0. An unreadable span counts as 1. When a colgroup has col children they make the slots
// and its own 99px is not passed on to them; without children it fills as many slots as its span
// says. Spans of 90 and 50 would make 140 slots, so the cap at 96 leaves 6 for the second col.
const THintCase kHints[] = {
    {"None", "<table><tr><td>a</td></tr></table>", ""},
    {"ColWidths", "<table><col width=120><col style='width:30%'><col style='min-width:40px;max-width:90px'><tr><td>a</td></tr></table>",
     "0/0/120/0 0/0/0/30 40/0/90/0"},
    {"ColSpanFillsSlots", "<table><col span=2 style='width:50px'><col span=x width=10><tr><td>a</td></tr></table>", "0/0/50/0 0/0/50/0 0/0/10/0"},
    {"ColgroupWithCols", "<table><colgroup style='width:99px'><col><col style='width:20px'></colgroup><tr><td>a</td></tr></table>",
     "0/0/0/0 0/0/20/0"},
    {"ColgroupWithoutCols", "<table><colgroup span=2 style='width:25%'></colgroup><col width=7><tr><td>a</td></tr></table>",
     "0/0/0/25 0/0/0/25 0/0/7/0"},
    {"SpanCappedAt96", "<table><col span=90 width=1><col span=50 width=2><tr><td>a</td></tr></table>", "96 slots, last 0/0/2/0"},
};
class LayoutColumnHintTest : public testing::TestWithParam<THintCase> {};
TEST_P(LayoutColumnHintTest, Slots)
{
  // The added table has no col elements. It gives the second row, which shows that hints do not
  // carry over from one table to the next.
  const QList<THtmlLayoutBlock> rows = Rows(QString::fromUtf8(GetParam().Table) + "<table><tr><td>other</td></tr></table>");
  ASSERT_EQ(rows.size(), 2);
  const THtmlLayoutBlock& r = rows[0];
  // The four hint lists run in parallel, one index per column slot. Their sizes are compared first
  // because the loop below indexes all of them by the length of one.
  ASSERT_EQ(r.TableColumnMinHints.size(), r.TableColumnHints.size());
  ASSERT_EQ(r.TableColumnMinPercentHints.size(), r.TableColumnHints.size());
  ASSERT_EQ(r.TableColumnPercentHints.size(), r.TableColumnHints.size());
  QStringList entries;
  for (qsizetype k = 0; k < r.TableColumnHints.size(); ++k)
    entries << QStringLiteral("%1/%2/%3/%4").arg(r.TableColumnMinHints[k]).arg(r.TableColumnMinPercentHints[k]).arg(r.TableColumnHints[k]).arg(r.TableColumnPercentHints[k]);
  const QString got = entries.size() > 8 ? QStringLiteral("%1 slots, last %2").arg(entries.size()).arg(entries.last()) : entries.join(u' ');
  EXPECT_EQ(got, QString::fromUtf8(GetParam().Expected));
  EXPECT_TRUE(rows[1].TableColumnHints.isEmpty());  // the next table has none of them
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutColumnHintTest, testing::ValuesIn(kHints), [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

// The table's width and the limits around it reach every row block: "WidthPx/WidthPercent/
// MaxWidthPx/MaxWidthPercent auto-margins float align" of the first row.
struct TRowWidthCase {
  const char* Name;
  const char* Body;
  const char* Expected;
};
// A max-width below the pixel width replaces it and is reported as well: 600 capped at 500 gives
// 500/0/500/0. align=center sets both side margins to auto, while align=right makes the table
// float. A wrapper's max-width reaches a table sized in percent, giving 0/100/520/0, but leaves a
// table of fixed width alone, so 450 inside a 300px wrapper stays 450 with no limit.
const TRowWidthCase kRowWidths[] = {
    {"NoWidth", "<table><tr><td>a</td></tr></table>", "0/0/0/0 -- none auto"},
    {"PercentAttribute", "<table width='100%'><tr><td>a</td></tr></table>", "0/100/0/0 -- none auto"},
    {"PixelStyle", "<table style='width:300px'><tr><td>a</td></tr></table>", "300/0/0/0 -- none auto"},
    {"PercentStyle", "<table style='width:50%'><tr><td>a</td></tr></table>", "0/50/0/0 -- none auto"},
    {"PixelAttributeCappedByMaxWidth", "<table width=600 style='max-width:500px'><tr><td>a</td></tr></table>", "500/0/500/0 -- none auto"},
    {"CentredByAttribute", "<table align=center width=400><tr><td>a</td></tr></table>", "400/0/0/0 LR none center"},
    {"AlignRightFloats", "<table align=right width=200><tr><td>a</td></tr></table>", "200/0/0/0 -- right right"},
    {"WrapperLimitsPercentTable", "<div style='max-width:520px'><table width='100%'><tr><td>a</td></tr></table></div>",
     "0/100/520/0 -- none auto"},
    {"WrapperDoesNotLimitFixedTable", "<div style='max-width:300px'><table width=450><tr><td>a</td></tr></table></div>",
     "450/0/0/0 -- none auto"},
};
class LayoutRowWidthTest : public testing::TestWithParam<TRowWidthCase> {};
TEST_P(LayoutRowWidthTest, FirstRow)
{
  QList<THtmlLayoutBlock> rows = Rows(QString::fromUtf8(GetParam().Body));
  ASSERT_FALSE(rows.isEmpty());
  const THtmlLayoutBlock& r = rows.first();
  // Both lists are indexed by the numeric value of the enum, so their order must follow the
  // enumerators. A TextAlign of 5 or more prints "?", while a new FloatKind needs an entry here
  // first.
  const char* floats[] = {"none", "left", "right"};
  const char* aligns[] = {"auto", "left", "center", "right", "justify"};
  const QString got = QStringLiteral("%1/%2/%3/%4 %5%6 %7 %8")
                          .arg(r.WidthPx)
                          .arg(r.WidthPercent)
                          .arg(r.MaxWidthPx)
                          .arg(r.MaxWidthPercent)
                          .arg(r.MarginLeftAuto ? "L" : "-")
                          .arg(r.MarginRightAuto ? "R" : "-")
                          .arg(floats[r.FloatKind])
                          .arg(int(r.TextAlign) < 5 ? aligns[r.TextAlign] : "?");
  EXPECT_EQ(got, QString::fromUtf8(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutRowWidthTest, testing::ValuesIn(kRowWidths), [](const auto& I) { return std::string(I.param.Name); });
