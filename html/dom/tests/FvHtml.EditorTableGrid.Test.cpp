// The logical grid of tables and the routines the table editing builds on: which tables are
// refused, the look-ups, column specifications split into one "col" per column, merged cell
// content and the caret text after a table edit. Nothing here may move Revision or ToHtml; a
// False result must leave the tree as it was.

#include "html/dom/FvHtml.EditorTableGrid.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace {

// Joins the serialised children and leaves out the node's own tag, so a cell or table is compared
// by its content alone. A node without children gives an empty string.
QString Inner(const THtmlNode* ANode)
{
  QString Out;
  for (const auto& C : ANode->Children) Out += NodeToHtml(C.get());
  return Out;
}

// "row,column,rowspan,colspan" per cell, "*" when the span runs to the group's end.
QString GridText(const TTableLogicalGrid& G)
{
  // The parts follow the order of G.Cells, so the expected strings pin that order as well as the
  // numbers: row by row in the logical order, left to right within a row. A cell at row 0, column
  // 0 whose rowspan of 0 resolved to three rows reads "0,0,3,1*".
  QStringList Parts;
  for (const TTableLogicalCell& C : G.Cells)
    Parts << QStringLiteral("%1,%2,%3,%4%5")
                 .arg(C.OriginRow)
                 .arg(C.OriginColumn)
                 .arg(C.RowSpan)
                 .arg(C.ColumnSpan)
                 .arg(C.RowSpanToEnd ? QStringLiteral("*") : QString());
  return Parts.join(u' ');
}

// The document's state that none of these routines may change.
struct TDocState {
  // The serialised text alone is too weak a witness: the caret cases further down append a
  // placeholder to the tree and still expect the same ToHtml. The tree dump catches such a change,
  // and the counter catches an edit that was undone or left no trace in either text.
  QString Html;
  QString Tree;
  uint64_t Revision;
  explicit TDocState(const THtmlDomDocument& D)
      : Html(D.ToHtml()), Tree(HtmlTreeToTestFormat(*D.Root())), Revision(D.Revision())
  {
  }
  // Compares all three members, so any test that uses it demands that text, tree and counter are
  // equal together.
  bool operator==(const TDocState&) const = default;
};

// One table and the grid expected of it. A null Cells is the sign of a refusal, so a new case for
// a refused table needs no flag of its own.
struct TGridCase {
  const char* Name;
  const char* Html;   // body content; the first table is the one built
  const char* Cells;  // GridText, or nullptr when the table is refused
  // Read for accepted tables only; the refused cases put 0 here.
  int Columns;
};

// Row numbers are logical, not source order: the first thead moves to the top, the first tfoot to
// the end, and later ones stay in place as bodies do. In OnlyFirstHeadAndFootMove the head with h
// and j gives rows 0 and 1, the body row 2, the second foot rows 3 and 4, the second head row 5
// and the foot f1 row 6. Refusals come from holes, overlaps, bad spans and limits: in
// ColumnPast1000, 999 + 2 makes 1001 columns; in Overlap, c spans columns 0 and 1 of row 1, where
// b already holds column 1.
const TGridCase kGridCases[] = {
    {"TwoByTwo", "<table><tr><td>a<td>b<tr><td>c<td>d</table>", "0,0,1,1 0,1,1,1 1,0,1,1 1,1,1,1", 2},
    {"Ragged", "<table><tr><td>a<td>b<tr><td>c</table>", nullptr, 0},
    {"RowSpanPushesNextRow", "<table><tr><td rowspan=2>a<td>b<tr><td>c</table>", "0,0,2,1 0,1,1,1 1,1,1,1", 2},
    {"RowSpanZeroToGroupEnd", "<table><tbody><tr><td rowspan=0>a<td>b<tr><td>c<tr><td>d</tbody><tfoot><tr><td>e<td>f</table>",
     "0,0,3,1* 0,1,1,1 1,1,1,1 2,1,1,1 3,0,1,1 3,1,1,1", 2},
    {"FootBeforeBodyComesLast", "<table><tfoot><tr><td colspan=2>f</tfoot><tbody><tr><td>a<td>b</table>",
     "0,0,1,1 0,1,1,1 1,0,1,2", 2},
    {"HeadAfterBodyComesFirst", "<table><tr><td>a<td>b<tbody><tr><td>c<td>d</tbody><thead><tr><th colspan=2>h</table>",
     "0,0,1,2 1,0,1,1 1,1,1,1 2,0,1,1 2,1,1,1", 2},
    {"OnlyFirstHeadAndFootMove",
     "<table><tfoot><tr><td colspan=2>f1</tfoot><tbody><tr><td>a<td>b</tbody><thead><tr><td rowspan=2>h<td>i<tr><td>j"
     "</thead><tfoot><tr><td>x<td rowspan=0>y<tr><td>z</tfoot><thead><tr><td colspan=2>h2</thead></table>",
     "0,0,2,1 0,1,1,1 1,1,1,1 2,0,1,1 2,1,1,1 3,0,1,1 3,1,2,1* 4,0,1,1 5,0,1,2 6,0,1,2", 2},
    {"RowSpanAcrossGroups", "<table><thead><tr><td rowspan=3>a</thead><tbody><tr><td>b<tr><td>c</table>", nullptr, 0},
    {"RowSpanPastLastRow", "<table><tr><td rowspan=3>a<tr><td>b</table>", nullptr, 0},
    {"ColSpan1001", "<table><tr><td colspan=1001>a</table>", nullptr, 0},
    {"ColSpan1000", "<table><tr><td colspan=1000>a</table>", "0,0,1,1000", 1000},
    {"ColumnPast1000", "<table><tr><td colspan=999>a<td colspan=2>b</table>", nullptr, 0},
    {"RowSpanNotANumber", "<table><tr><td rowspan=x>a</table>", nullptr, 0},
    {"RowSpanTrailingText", "<table><tr><td rowspan=2x>a<tr><td>b</table>", nullptr, 0},
    {"ColSpanZero", "<table><tr><td colspan=0>a</table>", nullptr, 0},
    {"RowSpan1001", "<table><tr><td rowspan=1001>a</table>", nullptr, 0},
    {"Overlap", "<table><tr><td>a<td rowspan=2>b<tr><td colspan=2>c</table>", nullptr, 0},
    {"EmptyAndSpacedSpans", "<table><tr><td colspan=\"\">a<td rowspan=\" 2 \">b<tr><td>c</table>", "0,0,1,1 0,1,2,1 1,0,1,1", 2},
    {"NestedTableAddsNoRows", "<table><tr><td>a<table><tr><td>x<td>y<td>z</table><td>b</table>", "0,0,1,1 0,1,1,1", 2},
    {"CaptionAndColsIgnored", "<table><caption>c</caption><colgroup><col span=5></colgroup><tr><th>a<td>b</table>",
     "0,0,1,1 0,1,1,1", 2},
    {"SpansTileRectangle", "<table><tr><td colspan=2 rowspan=2>a<td>b<tr><td>c<tr><td>d<td colspan=2>e</table>",
     "0,0,2,2 0,2,1,1 1,2,1,1 2,0,1,1 2,1,1,2", 3},
    {"NoRows", "<table><caption>c</caption></table>", nullptr, 0},
    {"RowsWithoutCells", "<table><tr></tr><tr></tr></table>", nullptr, 0},
    {"EmptyRowBelowSpans", "<table><tr><td rowspan=2>a<td rowspan=2>b<tr></tr></table>", "0,0,2,1 0,1,2,1", 2},
};

class EditorTableGridBuildTest : public testing::TestWithParam<TGridCase> {};

// Builds the grid of the first table and checks it two ways: the cell list against the expected
// text, and the slot matrix against the cells' own rectangles. The second check needs no expected
// data, so it holds for any accepted case added later.
TEST_P(EditorTableGridBuildTest, CellsAndRefusals)
{
  const TGridCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const TDocState Before(*Doc);
  TTableLogicalGrid G;
  const bool Ok = BuildTableLogicalGrid(EdElement(*Doc, u"table"), G);
  // Placed before the refusal branch so that it covers accepted and refused tables alike.
  EXPECT_EQ(TDocState(*Doc), Before);
  ASSERT_EQ(Ok, C.Cells != nullptr);
  if (!Ok) {
    // A refusal must hand back an empty grid, not the part built before the fault was found. A
    // caller that overlooks the result then finds no cells to work on.
    EXPECT_TRUE(G.Rows.empty() && G.Cells.empty() && G.Slots.empty() && G.ColumnCount == 0);
    return;
  }
  EXPECT_EQ(GridText(G), QString::fromUtf8(C.Cells));
  EXPECT_EQ(G.ColumnCount, C.Columns);
  // Must be an ASSERT, as is the width check in the loop: the code below indexes the slots by row
  // and column and would read out of bounds after a mere EXPECT.
  ASSERT_EQ(G.Slots.size(), G.Rows.size());
  // Every slot names the cell whose rectangle holds it.
  for (size_t R = 0; R < G.Slots.size(); ++R) {
    ASSERT_EQ(int(G.Slots[R].size()), G.ColumnCount);
    for (int Col = 0; Col < G.ColumnCount; ++Col) {
      // A slot holds the cell's index plus one, which leaves 0 for a slot no cell has claimed.
      // Value 1 therefore names G.Cells[0], and an accepted grid may contain no 0 at all, since a
      // hole means refusal.
      const int S = G.Slots[R][size_t(Col)];
      ASSERT_GT(S, 0);
      const TTableLogicalCell& Cell = G.Cells[size_t(S - 1)];
      EXPECT_TRUE(int(R) >= Cell.OriginRow && int(R) < Cell.OriginRow + Cell.RowSpan && Col >= Cell.OriginColumn &&
                  Col < Cell.OriginColumn + Cell.ColumnSpan);
    }
  }
}

// The lambda makes the case's Name part of the test name. GoogleTest needs these to be unique
// within the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dom, EditorTableGridBuildTest, testing::ValuesIn(kGridCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorTableGrid, SpanReadingAndNullInput)
{
  // Both values are signed on purpose: a leading plus is read as part of a valid number, while the
  // minus makes the span a refusal.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td rowspan=+3 colspan=-1>a</table>"));
  THtmlNode* Td = EdElement(*Doc, u"td");
  int Span = 0;
  EXPECT_TRUE(ReadCellSpan(Td, u"rowspan", Span));
  EXPECT_EQ(Span, 3);
  EXPECT_FALSE(ReadCellSpan(Td, u"colspan", Span));
  // An attribute that is absent is no error: the read succeeds and yields the default span of 1.
  // The variable held 3 from the earlier read, so the 1 below shows that it was really written.
  EXPECT_TRUE(ReadCellSpan(Td, u"other", Span));
  EXPECT_EQ(Span, 1);
  EXPECT_FALSE(ReadCellSpan(nullptr, u"rowspan", Span));
  TTableLogicalGrid G;
  EXPECT_FALSE(BuildTableLogicalGrid(nullptr, G));
  EXPECT_TRUE(CellsOfRow(nullptr).empty());
  EXPECT_TRUE(CollectTableRows(nullptr).empty());
  // Table and Index start with values a failed look-up must not leave behind. The document root
  // lies in no cell, so the call has to reset them to null and -1.
  THtmlNode* Table = Td;
  int Index = 7;
  EXPECT_FALSE(LocateCellInTable(Doc->Root(), Table, G, Index));
  EXPECT_EQ(Index, -1);
  EXPECT_EQ(Table, nullptr);
  EXPECT_FALSE(RowIsFullyCovered(nullptr));
  // G is still empty here, after the failed builds, so row 0 does not exist and neither does cell
  // 0 in the next check.
  EXPECT_EQ(RowInsertIndexForColumn(G, 0, 0), -1);
  EXPECT_FALSE(CellCoversRow(G, 0, 1, nullptr));
  EXPECT_EQ(CaretNodeAfterTableEdit(*Doc, nullptr), nullptr);
}

TEST(EditorTableGrid, LookUps)
{
  // The first table has three columns and two bodies of two rows; its td elements are numbers 0 to
  // 8 in document order and its rows 0 to 3. The second table owns td 9 to 12 and rows 4 to 6, the
  // third owns rows 7 and 8. The later tables serve as foreign nodes for the index look-up and as
  // material for the covered-row checks.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<table><tbody><tr><td rowspan=0>a<td colspan=2>b<tr><td>c<td id=d>d<b>x</b></tbody>"
      "<tbody><tr><td rowspan=2>e<td>f<td>g<tr><td>h<td>i</tbody></table>"
      "<table><tr><td rowspan=2>j<td rowspan=2>k<tr></tr><tr><td>l<td>m</table>"
      "<table><tr><td>n<td rowspan=2>o<tr></tr></table>"));
  const TDocState Before(*Doc);
  THtmlNode* Table = nullptr;
  TTableLogicalGrid G;
  int Index = -1;
  // Starts from a text nested in a b element, so the look-up has to climb through inline markup to
  // reach the cell, then on to its table, and build the grid on the way.
  ASSERT_TRUE(LocateCellInTable(EdText(*Doc, u"x"), Table, G, Index));
  EXPECT_EQ(Table, EdElement(*Doc, u"table"));
  EXPECT_EQ(G.Cells[size_t(Index)].Node, EdElement(*Doc, u"td", 3));
  EXPECT_EQ(CellIndexOfNode(G, EdElement(*Doc, u"td", 2)), 2);
  // Number 9 is j in the second table: a real cell, but not one of this grid, so no index is
  // given.
  EXPECT_EQ(CellIndexOfNode(G, EdElement(*Doc, u"td", 9)), -1);
  EXPECT_EQ(GridText(G), QStringLiteral("0,0,2,1* 0,1,1,2 1,1,1,1 1,2,1,1 2,0,2,1 2,1,1,1 2,2,1,1 3,1,1,1 3,2,1,1"));
  THtmlNode* Body1 = EdElement(*Doc, u"tbody");
  THtmlNode* Body2 = EdElement(*Doc, u"tbody", 1);
  // The span to the group's end also takes in a row appended to the group (index 2 here).
  EXPECT_FALSE(CellCoversRow(G, 0, 0, Body1));
  // The row a cell starts in does not count as covered, which is why row 0 was refused above; row
  // 1, inside the span, does. The question is whether a row put at that index would cut through
  // the cell.
  EXPECT_TRUE(CellCoversRow(G, 0, 1, Body1));
  EXPECT_TRUE(CellCoversRow(G, 0, 2, Body1));
  EXPECT_FALSE(CellCoversRow(G, 0, 3, Body1));
  // The same index asked for the other body is refused, because a span is bound to the row group
  // its cell lives in.
  EXPECT_FALSE(CellCoversRow(G, 0, 1, Body2));
  EXPECT_TRUE(CellCoversRow(G, 4, 3, Body2));
  // Cell 4 is e, at row 2 with a fixed rowspan of 2, so it ends before row 4. Unlike the open span
  // of cell 0, it does not stretch over a row appended to its group.
  EXPECT_FALSE(CellCoversRow(G, 4, 4, Body2));
  // A cell index outside the grid is answered with False instead of being used to index the cells.
  EXPECT_FALSE(CellCoversRow(G, 99, 1, Body1));
  // Cell 1 is b, spanning columns 1 and 2. As with rows, the origin column is not counted: column
  // 2 lies inside the span, column 3 just past it.
  EXPECT_FALSE(CellCoversColumn(G.Cells[1], 1));
  EXPECT_TRUE(CellCoversColumn(G.Cells[1], 2));
  EXPECT_FALSE(CellCoversColumn(G.Cells[1], 3));
  // Row 1 starts at column 1 (column 0 is covered): a cell for column 0 goes first, one for the
  // last column after the row's last cell.
  EXPECT_EQ(RowInsertIndexForColumn(G, 1, 0), 0);
  // The index returned is a position among the row's own cells, not a column. Row 1 holds c at
  // column 1 and d at column 2, so a new cell for column 1 goes behind c, at 1, and one for column
  // 2 behind d, at 2.
  EXPECT_EQ(RowInsertIndexForColumn(G, 1, 1), 1);
  EXPECT_EQ(RowInsertIndexForColumn(G, 1, 2), 2);
  EXPECT_EQ(RowInsertIndexForColumn(G, 3, 0), 0);
  // The grid has rows 0 to 3, so row 4 has no position to offer and gives -1.
  EXPECT_EQ(RowInsertIndexForColumn(G, 4, 0), -1);
  // Rows with cells of their own, and a cell-less row of a ragged table, are not covered rows.
  EXPECT_TRUE(RowIsFullyCovered(EdElement(*Doc, u"tr", 5)));
  // Row 5 is covered because j and k both reach down into it and leave no column free. In row 8
  // the span of o fills column 1, but nothing fills column 0, so that row has a hole and its table
  // has no valid grid.
  EXPECT_FALSE(RowIsFullyCovered(EdElement(*Doc, u"tr", 4)));
  EXPECT_FALSE(RowIsFullyCovered(EdElement(*Doc, u"tr", 6)));
  EXPECT_FALSE(RowIsFullyCovered(EdElement(*Doc, u"tr", 8)));
  EXPECT_EQ(TDocState(*Doc), Before);
}

TEST(EditorTableGrid, SetCellSpanAttribute)
{
  // The attribute is written in capitals in the source and addressed in lower case afterwards, so
  // setting it must find the existing one and change its value.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td ROWSPAN=3>a</table>"));
  const uint64_t Revision = Doc->Revision();
  THtmlNode* Td = EdElement(*Doc, u"td");
  SetCellSpanAttribute(Td, u"colspan", 12);
  SetCellSpanAttribute(Td, u"rowspan", 4);
  EXPECT_EQ(Td->Attr(u"colspan"), u"12");
  EXPECT_EQ(Td->Attr(u"rowspan"), u"4");
  // The mark on the node tells that its original source syntax no longer matches its attributes.
  EXPECT_TRUE(Td->SyntaxModified);
  // A span of 1 is the default, so it is expressed by removing the attribute and not by writing
  // the number.
  SetCellSpanAttribute(Td, u"rowspan", 1);
  EXPECT_EQ(Td->FindAttribute(u"rowspan"), nullptr);
  SetCellSpanAttribute(nullptr, u"rowspan", 2);
  // The routine edits the node alone; raising the document's counter is left to the caller. The
  // null cell just before must be ignored.
  EXPECT_EQ(Doc->Revision(), Revision);
}

// One column specification, given by hand, and the table expected once the wanted column has a col
// of its own. The spec is not looked up from the table, so a case can also describe one that does
// not fit.
struct TColumnSpecCase {
  const char* Name;
  const char* Html;
  // As the cases use it: 0 when no specification covers the column, 1 for a col, 2 for a colgroup
  // without col children. Other values are refused.
  uint8_t Kind;
  const char* Node;  // EdLocate name of the column spec's node, "" for none
  // Start and Column count from 0; Covered is the number of columns the existing specifications
  // take up in all. With Start 1 and Span 3 the spec stands for columns 1 to 3.
  int Span, Start, Covered, Column;
  const char* Table;  // the table's inner HTML afterwards (implied tags are not written), nullptr when refused
  int ColIndex;       // which "col" of the document is returned
};

// In ColSplitThirdColumn a col of span 3 becomes three cols that each keep the class, and column 2
// is the third of them. An id stays on the first col only, since it may not occur twice. Without a
// specification, cols are added from the first uncovered column up to the wanted one: with 1
// covered and column 2 wanted, that is two cols, and the second is returned. A col of span 1 is
// returned with its markup untouched. Columns end at 999, so 1000 is refused.
const TColumnSpecCase kColumnSpecCases[] = {
    {"NoSpecNewGroupAfterCaption", "<table><caption>c</caption><tr><td>a<td>b<td>c</table>", 0, "", 0, 0, 1, 2,
     "<caption>c</caption><colgroup><col><col></colgroup><tr><td>a</td><td>b</td><td>c</td></tr>", 1},
    {"NoSpecAtEnd", "<table></table>", 0, "", 0, 0, 0, 0, "<colgroup><col></colgroup>", 0},
    {"ColSplitThirdColumn", "<table><colgroup><col span=3 class=k><col></colgroup><tr><td>a</table>", 1, "e:col", 3, 0, 4, 2,
     "<colgroup><col class=\"k\"><col class=\"k\"><col class=\"k\"><col></colgroup><tr><td>a</td></tr>", 2},
    {"ColSplitFirstColumn", "<table><col span=2 id=q><tr><td>a</table>", 1, "e:col", 2, 0, 2, 0,
     "<colgroup><col id=\"q\"><col></colgroup><tr><td>a</td></tr>", 0},
    {"ColOfSpanOne", "<table><col><col class=z><tr><td>a</table>", 1, "e:col:1", 1, 1, 2, 1,
     "<col><col class=z><tr><td>a</td></tr>", 1},
    {"GroupWithoutCols", "<table><colgroup span=1></colgroup><colgroup span=3 class=g></colgroup><tr><td>a</table>", 2,
     "e:colgroup:1", 3, 1, 4, 2,
     "<colgroup span=1></colgroup><colgroup class=\"g\"><col><col><col></colgroup><tr><td>a</td></tr>", 1},
    {"RefusedNoTable", "<table></table>", 0, "", 0, 0, 0, 0, nullptr, 0},
    {"RefusedColumnInsideCovered", "<table><col span=3></table>", 0, "e:table", 0, 0, 3, 2, nullptr, 0},
    {"RefusedColumnPastSpan", "<table><col span=2></table>", 1, "e:col", 2, 0, 2, 2, nullptr, 0},
    {"RefusedColumnBeforeSpan", "<table><col><col span=2></table>", 1, "e:col:1", 2, 1, 3, 0, nullptr, 0},
    {"RefusedSpecIsNoCol", "<table><colgroup span=2></colgroup></table>", 1, "e:colgroup", 2, 0, 2, 1, nullptr, 0},
    {"RefusedGroupHasCols", "<table><colgroup><col span=2></colgroup></table>", 2, "e:colgroup", 2, 0, 2, 1, nullptr, 0},
    {"RefusedGroupColumnPastSpan", "<table><colgroup span=2></colgroup></table>", 2, "e:colgroup", 2, 0, 2, 5, nullptr, 0},
    {"RefusedColumn1000", "<table></table>", 0, "e:table", 0, 0, 0, 1000, nullptr, 0},
    {"RefusedUnknownKind", "<table><col span=2></table>", 3, "e:col", 2, 0, 2, 1, nullptr, 0},
};

class EditorTableColumnSpecTest : public testing::TestWithParam<TColumnSpecCase> {};

TEST_P(EditorTableColumnSpecTest, OneColPerColumn)
{
  const TColumnSpecCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const TDocState Before(*Doc);
  THtmlNode* Table = EdElement(*Doc, u"table");
  TTableColumnSpec Spec;
  Spec.Kind = C.Kind;
  Spec.Node = EdLocate(*Doc, QString::fromUtf8(C.Node));
  Spec.Span = C.Span;
  Spec.StartColumn = C.Start;
  Spec.CoveredColumns = C.Covered;
  // Kind 0 is told the table through ATable; the refusal of a missing table passes none.
  THtmlNode* ForTable = (C.Kind == 0 && std::string_view(C.Name) == "RefusedNoTable") ? nullptr : Table;
  // Starts as a non-null pointer so that a refusal which forgets to clear the result is noticed.
  THtmlNode* Col = Table;
  const bool Ok = ExpandColumnSpec(*Doc, ForTable, Spec, C.Column, Col);
  ASSERT_EQ(Ok, C.Table != nullptr);
  // Checked for successes too: the split changes the tree, yet leaves the counter to the caller.
  EXPECT_EQ(Doc->Revision(), Before.Revision);
  if (!Ok) {
    EXPECT_EQ(Col, nullptr);
    EXPECT_EQ(TDocState(*Doc), Before);
    return;
  }
  EXPECT_EQ(Inner(Table).toStdString(), std::string(C.Table));
  EXPECT_EQ(Col, EdElement(*Doc, u"col", C.ColIndex));
  // Each node must have an id of its own that is not 0. A col cloned from the original along with
  // its id would make the second insert fail.
  std::set<uint64_t> Ids;
  for (const THtmlNode* N : EdAllNodes(Doc->Root())) EXPECT_TRUE(N->NodeId != 0 && Ids.insert(N->NodeId).second);
}

INSTANTIATE_TEST_SUITE_P(Dom, EditorTableColumnSpecTest, testing::ValuesIn(kColumnSpecCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The numbers form a valid split of a col with span 2; all that is wrong is that the clone has no
// parent, so there is no place to insert the new cols beside it.
TEST(EditorTableGrid, ExpandRefusesDetachedCol)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<table><col span=2></table>"));
  const TDocState Before(*Doc);
  std::unique_ptr<THtmlNode> Loose = CloneShallow(EdElement(*Doc, u"col"));
  THtmlNode* Col = nullptr;
  EXPECT_FALSE(ExpandColumnSpec(*Doc, EdElement(*Doc, u"table"), {1, Loose.get(), 2, 0, 2}, 1, Col));
  EXPECT_EQ(Col, nullptr);
  EXPECT_EQ(TDocState(*Doc), Before);
}

struct TMergeCase {
  const char* Name;
  const char* Target;  // inner HTML of the first cell
  const char* Source;  // inner HTML of the second cell
  const char* Merged;  // the first cell's inner HTML afterwards
};

// Spelled exactly as the serialiser writes it, including quotes and attribute order, because the
// same text is used as input and inside the expected results.
#define FV_PH "<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">&nbsp;</span>"

// A br is put between the two contents when they would otherwise run together on one line; a block
// or a br at the seam already separates them. Comments and blanks are passed over in that decision
// but stay where they are, so the br in SpacesAndCommentsSkipped follows the target's trailing
// blank. Placeholders directly in a cell are dropped, and an emptied target then takes the source
// without a br. One nested in a b element stays and counts as content, hence the br before c.
const TMergeCase kMergeCases[] = {
    {"TwoWords", "a", "b", "a<br>b"},
    {"TargetEndsWithParagraph", "<p>a</p>", "b", "<p>a</p>b"},
    {"SourceStartsWithParagraph", "a", "<p>b</p>", "a<p>b</p>"},
    {"SourceStartsWithList", "a", "<ul><li>b</li></ul>", "a<ul><li>b</li></ul>"},
    {"TargetEndsWithBr", "a<br>", "b", "a<br>b"},
    {"SpacesAndCommentsSkipped", "a<!--x--> ", " <i>b</i>", "a<!--x--> <br> <i>b</i>"},
    {"PlaceholdersRemoved", FV_PH, FV_PH, ""},
    {"EmptyTargetTakesSource", FV_PH, "<b>b</b>", "<b>b</b>"},
    {"EmptySource", "a", "", "a"},
    {"NestedPlaceholderStays", "<b>" FV_PH "</b>", "c", "<b>" FV_PH "</b><br>c"},
};

class EditorTableMergeTest : public testing::TestWithParam<TMergeCase> {};

TEST_P(EditorTableMergeTest, ContentMovesToTarget)
{
  const TMergeCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>%1</td><td>%2</td></tr></table>")
                                               .arg(QString::fromUtf8(C.Target), QString::fromUtf8(C.Source)));
  const uint64_t Revision = Doc->Revision();
  THtmlNode* A = EdElement(*Doc, u"td");
  THtmlNode* B = EdElement(*Doc, u"td", 1);
  MergeCellContent(*Doc, A, B);
  EXPECT_EQ(Inner(A), QString::fromUtf8(C.Merged));
  // The source cell is emptied but remains in the tree; removing it or adjusting spans is not part
  // of the merge.
  EXPECT_TRUE(B->Children.empty());
  EXPECT_EQ(Doc->Revision(), Revision);
  // Moved nodes must be linked to their new parent, and an inserted br needs an id just like
  // parsed nodes. A stale Parent would not show in the serialised text compared above.
  for (const THtmlNode* N : EdAllNodes(A)) {
    EXPECT_NE(N->NodeId, 0u);
    for (const auto& K : N->Children) EXPECT_EQ(K->Parent, N);
  }
}

INSTANTIATE_TEST_SUITE_P(Dom, EditorTableMergeTest, testing::ValuesIn(kMergeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The first call would move the outer cell's content, including the nested table, into a cell
// inside that same table and so tie the tree into a loop. The second passes one cell as both
// target and source.
TEST(EditorTableGrid, MergeIntoOwnSubtreeDoesNothing)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>a<table><tr><td>b</table></table>"));
  const TDocState Before(*Doc);
  MergeCellContent(*Doc, EdElement(*Doc, u"td", 1), EdElement(*Doc, u"td"));
  MergeCellContent(*Doc, EdElement(*Doc, u"td"), EdElement(*Doc, u"td"));
  EXPECT_EQ(TDocState(*Doc), Before);
}

TEST(EditorTableGrid, MergeIntoOwnSubtreeKeepsTargetPlaceholder)
{
  const auto Doc =
      THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>a<table><tr><td>" FV_PH "</table></table>"));
  const TDocState Before(*Doc);
  // The source contains the target, so nothing may move. The target's own placeholder must survive
  // as well, which means the refusal has to be decided before any placeholder is removed. The null
  // entry in the source list is simply passed over.
  MergeCellContents(*Doc, EdElement(*Doc, u"td", 1), {EdElement(*Doc, u"td"), nullptr});
  EXPECT_EQ(TDocState(*Doc), Before);
}

// One cell content and the text node the caret should land in. In the expected texts the bytes C2
// A0 are the UTF-8 form of the no-break space inside a placeholder.
struct TCaretCase {
  const char* Name;
  const char* Cell;    // inner HTML of the cell
  const char* Caret;   // the text of the node handed back; nullptr for none
  bool Appended;       // a placeholder was appended
};

// The order of preference is text with content, then the text of an existing placeholder, then a
// newly appended one. ContentBeforePlaceholder thus picks z although the placeholder comes first.
// Blank text does not count, but a tab inside its marked span does. Texts in a nested table belong
// to other cells: even a placeholder there does not stop the outer cell from getting its own.
const TCaretCase kCaretCases[] = {
    {"ContentText", " <b> </b><i>xy</i>", "xy", false},
    {"ContentBeforePlaceholder", FV_PH "z", "z", false},
    {"PlaceholderText", " " FV_PH, "\xC2\xA0", false},
    {"TabText", "<span data-omb-editor-tab=\"1\">\t</span>", "\t", false},
    {"EmptyCellGetsPlaceholder", "", "\xC2\xA0", true},
    {"BlankCellGetsPlaceholder", "<b> </b>", "\xC2\xA0", true},
    {"OwnTextAfterNestedTable", "<table><tr><td>x</td></tr></table>y", "y", false},
    {"NestedTableTextsAreNotTheCells", "<table><tr><td>x" FV_PH "</td></tr></table>", "\xC2\xA0", true},
};

class EditorTableCaretTest : public testing::TestWithParam<TCaretCase> {};

TEST_P(EditorTableCaretTest, TextForTheCaret)
{
  const TCaretCase& C = GetParam();
  const auto Doc =
      THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>%1</td></tr></table>").arg(QString::fromUtf8(C.Cell)));
  const TDocState Before(*Doc);
  THtmlNode* Td = EdElement(*Doc, u"td");
  // Taken before the call, which may append to the cell; the difference tells a reused text from a
  // new placeholder.
  const size_t Children = Td->Children.size();
  THtmlNode* T = CaretNodeAfterTableEdit(*Doc, Td);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->Text, QString::fromUtf8(C.Caret));
  EXPECT_NE(T->NodeId, 0u);
  EXPECT_EQ(Td->Children.size(), Children + (C.Appended ? 1 : 0));
  if (C.Appended) {
    // The text sits inside the placeholder's span, and the span directly inside the cell, so the
    // cell is two levels up.
    EXPECT_EQ(T->Parent->Parent, Td);
  }
  // Counter and text are compared singly because the full state would differ in the tree when a
  // placeholder is appended. The serialised document must stay the same even then.
  EXPECT_EQ(Doc->Revision(), Before.Revision);
  EXPECT_EQ(Doc->ToHtml(), Before.Html);
}

INSTANTIATE_TEST_SUITE_P(Dom, EditorTableCaretTest, testing::ValuesIn(kCaretCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorTableGrid, CaretRefusesDetachedAndAtoms)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>a<br></table>"));
  const TDocState Before(*Doc);
  // The clone is a td but does not belong to the document. The call must return null and must not
  // append a placeholder to it either.
  std::unique_ptr<THtmlNode> Loose = CloneShallow(EdElement(*Doc, u"td"));
  EXPECT_EQ(CaretNodeAfterTableEdit(*Doc, Loose.get()), nullptr);
  EXPECT_TRUE(Loose->Children.empty());
  // A br cannot hold text, so there is no place in it for a caret.
  EXPECT_EQ(CaretNodeAfterTableEdit(*Doc, EdElement(*Doc, u"br")), nullptr);
  EXPECT_EQ(TDocState(*Doc), Before);
}

// Builds table > tbody > ARows rows of ACells cells directly, without the parser.
std::unique_ptr<THtmlDomDocument> BigTable(int ARows, int ACells, const QString& AFirstColSpan)
{
  auto Root = std::make_unique<THtmlNode>(hnDocument);
  auto Element = [](const char* ATag) {
    auto E = std::make_unique<THtmlNode>(hnElement);
    E->TagName = QString::fromLatin1(ATag);
    return E;
  };
  // Ownership passes to the parent with the unique_ptr; the pointer returned is a plain reference
  // to the child, used here to fill it further.
  THtmlNode* Table = Root->AppendChild(Element("table"));
  THtmlNode* Body = Table->AppendChild(Element("tbody"));
  for (int R = 0; R < ARows; ++R) {
    THtmlNode* Row = Body->AppendChild(Element("tr"));
    for (int C = 0; C < ACells; ++C) {
      THtmlNode* Cell = Row->AppendChild(Element("td"));
      // The first cell of each row gets the span, and an empty string leaves the attribute out.
      if (C == 0 && !AFirstColSpan.isEmpty()) Cell->Attributes.push_back({QStringLiteral("colspan"), AFirstColSpan});
    }
  }
  return std::make_unique<THtmlDomDocument>(QString(), std::move(Root));
}

// Large tables are built in time proportional to their size; a grid past the slot budget is
// refused before its slots are allocated; nested tables are walked without recursion.
TEST(EditorTableGrid, HostileSizes)
{
  // Shared by all three blocks on purpose. When the second build is refused, G still holds the
  // million cells of the first, so the empty slots there show that old contents are cleared too.
  TTableLogicalGrid G;
  {
    const auto Doc = BigTable(1000, 1000, QString());
    ASSERT_TRUE(BuildTableLogicalGrid(EdElement(*Doc, u"table"), G));
    EXPECT_EQ(G.Cells.size(), 1000000u);
    EXPECT_EQ(G.ColumnCount, 1000);
  }
  {
    // One row more than the budget allows at 1000 columns each; a budget of 1,000,000 slots, for
    // instance, would give 1001 rows. A single cell of colspan 1000 per row keeps the tree small
    // while the grid would be huge.
    const int Rows = int(kTableGridMaxSlots / 1000) + 1;
    const auto Doc = BigTable(Rows, 1, QStringLiteral("1000"));
    EXPECT_FALSE(BuildTableLogicalGrid(EdElement(*Doc, u"table"), G));
    EXPECT_TRUE(G.Slots.empty());
  }
  {
    QString Html;
    // The tags are left open, so each table starts inside the previous cell and the tables nest
    // 100 deep.
    for (int I = 0; I < 100; ++I) Html += QStringLiteral("<table><tr><td>");
    const auto Doc = THtmlDomDocument::Parse(Html + QStringLiteral("x"));
    THtmlNode* Table = nullptr;
    int Index = -1;
    ASSERT_TRUE(LocateCellInTable(EdText(*Doc, u"x"), Table, G, Index));
    EXPECT_EQ(G.Cells.size(), 1u);
    // Now the outermost table: its grid has one row, as the 99 tables inside add none of theirs.
    ASSERT_TRUE(BuildTableLogicalGrid(EdElement(*Doc, u"table"), G));
    EXPECT_EQ(G.Rows.size(), 1u);
  }
}

// Chromium places the cells of regular tables where the grid says: with every column 40 px
// wide, a cell's left edge gives its first column and its width its column span. Of irregular
// tables, those Chromium lays out with a hole or an overlap are refused by us.
TEST(EditorTableGridOracle, OriginColumnsAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kTables[] = {
      "<tr><td>a<td>b<tr><td>c<td>d",
      "<tr><td rowspan=2>a<td>b<tr><td>c",
      "<tr><td colspan=2 rowspan=2>a<td>b<tr><td>c<tr><td>d<td colspan=2>e",
      "<tbody><tr><td rowspan=0>a<td>b<td>c<tr><td colspan=2>d<tr><td>e<td>f</tbody>"
      "<tbody><tr><td>g<td>h<td>i<tr><th>j<th colspan=2>k</tbody>",
      "<thead><tr><th colspan=3>h</thead><tr><td>a<td rowspan=3>b<td>c<tr><td>d<td>e<tr><td colspan=1>f<td>g",
      "<tr><td rowspan=3>a<td colspan=3>b<tr><td rowspan=2>c<td>d<td rowspan=2>e<tr><td>f",
      "<tr><td>a<td colspan=\"\">b<td rowspan=\" 2 \">c<tr><td colspan=2>d",
      "<tr><td>a<table><tr><td>x<td>y<td>z</table><td>b<tr><td colspan=2>c",
      "<tfoot><tr><td colspan=3>f</tfoot><tbody><tr><td rowspan=2>a<td>b<td>c<tr><td colspan=2>d</tbody>",
      "<tbody><tr><td>a<td>b</tbody><thead><tr><th rowspan=2>h<th>i<tr><th>j</thead><tfoot><tr><td colspan=2>f"
      "</tfoot><thead><tr><td>k<td rowspan=0>l<tr><td>m</thead><tfoot><tr><th colspan=2>g</tfoot>",
      // refused
      "<tr><td>a<td>b<tr><td>c",
      "<tr><td>a<tr><td>b<td>c<td>d",
      "<tr><td>a<td rowspan=2>b<tr><td colspan=2>c",
  };
  QJsonArray Cases;
  std::vector<bool> Accepted;
  for (const char* Rows : kTables) {
    const QString Html = QStringLiteral("<table id=t>") + QString::fromUtf8(Rows) + QStringLiteral("</table>");
    const auto Doc = THtmlDomDocument::Parse(Html);
    TTableLogicalGrid G;
    const bool Ok = BuildTableLogicalGrid(EdElement(*Doc, u"table"), G);
    Accepted.push_back(Ok);
    QJsonArray Cells;
    // A refused grid is empty, so its list stays empty and is not compared later. Row spans are
    // not listed; they come into play through the cover count in the script.
    for (const TTableLogicalCell& C : G.Cells)
      Cells.append(QStringLiteral("%1,%2,%3").arg(C.OriginRow).arg(C.OriginColumn).arg(C.ColumnSpan));
    Cases.append(QJsonObject{{QStringLiteral("html"), Html}, {QStringLiteral("cells"), Cells}});
  }
  // Pins the number of refusals to the three tables at the end of the list.
  ASSERT_EQ(std::count(Accepted.begin(), Accepted.end(), false), 3);
  // Cells of the outer table only (a nested table's cells have another table above them); rows
  // in the order shown, from their tops; columns from the 40 px tracks.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfor(const c of cases){const d=document.createElement('div');document.body.appendChild(d);"
          "d.innerHTML=c.html;const t=d.querySelector('#t');"
          "const cg=document.createElement('colgroup');for(let i=0;i<8;i++){const k=document.createElement('col');"
          "k.style.width='40px';cg.appendChild(k);}t.insertBefore(cg,t.firstChild);"
          "const tl=t.getBoundingClientRect().left;"
          "const rows=[...t.rows].sort((a,b)=>a.getBoundingClientRect().top-b.getBoundingClientRect().top);"
          "const tops=rows.map(r=>r.getBoundingClientRect().top);"
          "const bottoms=rows.map(r=>r.getBoundingClientRect().bottom);const cells=[];const cover=new Map();"
          "for(const r of rows)for(const x of r.cells){const b=x.getBoundingClientRect();"
          "const row=tops.findIndex(v=>Math.abs(v-b.top)<0.5);const col=Math.round((b.left-tl)/40);"
          "const span=Math.round(b.width/40);cells.push(row+','+col+','+span);"
          "const last=bottoms.findIndex(v=>Math.abs(v-b.bottom)<0.5);"
          "for(let i=row;i<=last;i++)for(let j=col;j<col+span;j++){const k=i+','+j;cover.set(k,(cover.get(k)||0)+1);}}"
          "let width=0;for(const k of cover.keys())width=Math.max(width,+k.split(',')[1]+1);"
          "let regular=true;for(let i=0;i<rows.length;i++)for(let j=0;j<width;j++)if(cover.get(i+','+j)!==1)regular=false;"
          "fvOut.push(JSON.stringify({cells,regular}));d.remove();}");
  // Without padding, borders and spacing a cell's edges fall on the 40 px tracks: a left edge at
  // 80 px with a width of 80 px means column 2, span 2. The fixed height keeps the rows' tops
  // apart, which the script needs to tell rows by position. It then counts how many cells cover
  // each slot; any count other than 1 is a hole or an overlap and makes the table irregular.
  const QString Style = QStringLiteral(
      "<style>table{table-layout:fixed;border-collapse:collapse;border-spacing:0}td,th{padding:0;border:0;"
      "overflow:hidden;white-space:nowrap;font:10px monospace;height:20px}</style>");
  const QStringList Out = FvTestChromiumRun(Style, Script);
  // The loop reads Out by the index of the case, so a missing answer has to end the test here.
  ASSERT_EQ(Out.size(), Cases.size()) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const QJsonObject Got = QJsonDocument::fromJson(Out[I].toUtf8()).object();
    const QJsonObject C = Cases[I].toObject();
    const std::string Html = C.value(u"html").toString().toStdString();
    // Compared for every table, so it works both ways: a regular table must have been accepted and
    // an irregular one refused.
    EXPECT_EQ(Got.value(u"regular").toBool(), bool(Accepted[size_t(I)])) << Html << " " << Out[I].toStdString();
    if (Accepted[size_t(I)]) {
      // Arrays are compared in order, which works because both sides list the cells row by row as
      // displayed, with a first head on top and a first foot at the bottom.
      EXPECT_EQ(Got.value(u"cells").toArray(), C.value(u"cells").toArray()) << Html;
    }
  }
}

}  // namespace
