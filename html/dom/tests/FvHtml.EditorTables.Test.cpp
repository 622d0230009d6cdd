// Table insertion and table editing: one table of named cases runs every operation next to its
// Can… test (they must agree) and checks the HTML, the caret and, for every refusal, that ToHtml
// and Revision did not move. Chromium judges where cells really go: the logical grid of tables
// with spans, the refusal of irregular ones, and the tables after every edit.

#include "html/dom/FvHtml.EditorTables.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The text inside the span is U+00A0, a no-break space, and it has to stay in step with the caret
// check in Edit, which expects exactly that character when a case names "@" as its caret.
const char* const kPh = "<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";

// The order matters twice: kOpNames is indexed by these values, and the Chromium test loops from
// toTable to toWidth. A new operation therefore needs a name at the same position there, a branch
// in RunTableOp, and a place before toWidth unless the end of that loop changes too.
enum TTableOp { toTable, toRowBefore, toRowAfter, toDeleteRow, toColumnBefore, toColumnAfter, toDeleteColumn, toMerge,
                toSplit, toWidth };

// Runs AOp (with its Can… test first) at the node ARef (second node AOther for a merge);
// AArg: the text offset for a table (columns and rows in ACols, ARows), the width in px.
bool RunTableOp(THtmlDomDocument& ADoc, TTableOp AOp, uint64_t ARef, uint64_t AOther, int AArg, int ACols, int ARows,
                bool& ACan, THtmlNode*& ACaret, int& ACaretOffset)
{
  // The outputs start at values that no refusal may leave behind. Edit expects a null caret and
  // offset 0 after a refusal, so an operation that returned false without writing its outputs
  // would still show the root and -1 and fail.
  ACaret = ADoc.Root();
  ACaretOffset = -1;
  switch (AOp) {
  case toTable:
    // The Can… test has to come first in each branch, because the operation changes the tree.
    // Asked afterwards, it would judge the edited document instead of the one the operation was
    // given.
    ACan = CanInsertTableById(ADoc, ARef, AArg, ACols, ARows);
    return InsertTableById(ADoc, ARef, AArg, ACols, ARows, ACaret, ACaretOffset);
  case toRowBefore:
  case toRowAfter:
    // Both directions share one branch: the comparison yields true for "before" and false for
    // "after", which is the flag the row functions take. The column branch below works the same
    // way.
    ACan = CanInsertTableRowById(ADoc, ARef, AOp == toRowBefore);
    return InsertTableRowById(ADoc, ARef, AOp == toRowBefore, ACaret, ACaretOffset);
  case toDeleteRow:
    ACan = CanDeleteTableRowById(ADoc, ARef);
    return DeleteTableRowById(ADoc, ARef, ACaret, ACaretOffset);
  case toColumnBefore:
  case toColumnAfter:
    ACan = CanInsertTableColumnById(ADoc, ARef, AOp == toColumnBefore);
    return InsertTableColumnById(ADoc, ARef, AOp == toColumnBefore, ACaret, ACaretOffset);
  case toDeleteColumn:
    ACan = CanDeleteTableColumnById(ADoc, ARef);
    return DeleteTableColumnById(ADoc, ARef, ACaret, ACaretOffset);
  case toMerge:
    ACan = CanMergeTableCellsById(ADoc, ARef, AOther);
    return MergeTableCellsById(ADoc, ARef, AOther, ACaret, ACaretOffset);
  case toSplit:
    ACan = CanSplitTableCellById(ADoc, ARef);
    return SplitTableCellById(ADoc, ARef, ACaret, ACaretOffset);
  case toWidth:
    // This test takes no width, so it answers whether the column can have a width at all. A width
    // out of range or equal to the present one is refused by the setter alone, which is why the
    // cases can hold Can true beside Result false here.
    ACan = CanSetTableColumnWidthById(ADoc, ARef);
    // The setter has no caret outputs, so the neutral pair is written by hand. Without these two
    // lines the start values from above would remain, and each refused width case would fail the
    // caret check in Edit.
    ACaret = nullptr;
    ACaretOffset = 0;
    return SetTableColumnWidthById(ADoc, ARef, AArg);
  }
  // Reached just for a value outside the enumeration. ACan then keeps what the caller put there,
  // which is false at both call sites.
  return false;
}

// One row of kTableCases. The initialisers are positional, so a new field without a default, or
// one put in the middle, shifts the meaning of the values in the rows below; append new fields at
// the end with a default.
struct TTableCase {
  const char* Name;
  TTableOp Op;
  const char* Html;
  // Found with EdText before the edit, so the text must occur in Html. Edit stops if it does not,
  // since a missing node would turn into id 0 and make a refusal pass for the wrong reason.
  const char* Ref;    // text of the reference node; null: id 0
  const char* Other;  // merge: text of the second node
  int Arg;
  bool Can;
  // Differs from Can in the three refused width cases, where the column is fine but the value is
  // not: the width it already has, 23 and 4097.
  bool Result;
  // Null also marks the one insertion that succeeds without a full comparison, Table63x15: there
  // Edit counts the new cells instead of comparing a very long string.
  const char* Expected;  // ToHtml afterwards (kPh stands for "@"); null when refused
  // Null skips the caret checks, as in the width cases that succeed. Otherwise the caret must
  // stand at offset 0 of a text node with this text.
  const char* Caret;     // text of the caret node ("@": a placeholder)
  // Read by toTable alone. The insertion cases that compare against NEW2X1 pass 2, 1 explicitly,
  // because the defaults would ask for two rows.
  int Cols = 2;
  int Rows = 2;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TTableCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TTableCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// A macro and not a constant, because adjacent string literals are joined by the compiler: that
// lets a case write "<p>a</p>" T2 and lets QStringLiteral take it directly. The columns are a, c
// and b, d.
#define T2 "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
// The markup expected of each cell of an inserted table. The "@" is replaced by Expand when the
// case runs; the part before it is repeated in Edit, where the cells of a large table are counted,
// so both must change together.
#define NEWTD "<td style=\"border:1px solid #b7b7b7;padding:4px\">@</td>"
#define NEW2X1 "<table style=\"border-collapse:collapse;width:100%\"><tbody><tr>" NEWTD NEWTD "</tr></tbody></table>"

// In the first case the new row goes in at row 2, below the span of a (rows 0 and 1). The cell x
// covers rows 0 to 2, crosses that boundary and grows from 3 to 4, so new cells are needed for
// columns 0 and 1 alone. The quoting in Expected is deliberate: a tag whose attributes were edited
// or cloned comes out with quotes (id="x"), an untouched one keeps its source spelling (id=k).
// Insertions straight into the root also bring out a <body> tag.
const TTableCase kTableCases[] = {
    // Rows.
    {"RowBelowRowspanGrowsCrossingCell", toRowAfter,
     "<table><tr><td rowspan=2>a</td><td>b</td><td rowspan=3 id=x>x</td></tr><tr><td colspan=1 id=k>c</td></tr>"
     "<tr><td>d</td><td>e</td></tr></table>",
     "a", nullptr, 0, true, true,
     "<table><tr><td rowspan=2>a</td><td>b</td><td rowspan=\"4\" id=\"x\">x</td></tr><tr><td colspan=1 "
     "id=k>c</td></tr><tr><td>@</td><td>@</td></tr><tr><td>d</td><td>e</td></tr></table>",
     "@"},
    {"RowAboveKeepsColspanOfTemplate", toRowBefore,
     "<table><tr><td colspan=2 class=w>a</td></tr><tr><td>b</td><td>c</td></tr></table>",
     "a", nullptr, 0, true, true,
     "<table><tr><td colspan=\"2\" class=\"w\">@</td></tr><tr><td colspan=2 class=w>a</td></tr><tr><td>b</td>"
     "<td>c</td></tr></table>",
     "@"},
    {"RowInsideRowspanToEndGrowsByItself", toRowAfter,
     "<table><tbody><tr><td rowspan=0>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", "c", nullptr, 0, true,
     true,
     "<table><tbody><tr><td rowspan=0>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>@</td></tr></tbody></table>",
     "@"},
    {"RowOutsideTableRefused", toRowAfter, "<p>a</p>" T2, "a", nullptr, 0, false, false, nullptr, nullptr},
    {"RowRaggedTableRefused", toRowAfter, "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a",
     nullptr, 0, false, false, nullptr, nullptr},
    {"RowOverlappingTableRefused", toRowBefore,
     "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td colspan=2>c</td></tr></table>", "a", nullptr, 0, false,
     false, nullptr, nullptr},
    {"RowUnknownNode", toRowAfter, T2, nullptr, nullptr, 0, false, false, nullptr, nullptr},
    {"DeleteFirstRowMovesRowspanDown", toDeleteRow,
     "<table><tr><td rowspan=3>a</td><td>b</td><td rowspan=2>c</td></tr><tr><td>d</td></tr><tr><td>f</td><td>g</td>"
     "</tr></table>",
     "b", nullptr, 0, true, true,
     "<table><tr><td rowspan=\"2\">a</td><td>d</td><td>c</td></tr><tr><td>f</td><td>g</td></tr></table>",
     "d"},
    {"DeleteRowShrinksCrossingCell", toDeleteRow,
     "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>", "c",
     nullptr, 0, true, true, "<table><tr><td>a</td><td>b</td></tr><tr><td>d</td><td>e</td></tr></table>",
     "e"},
    {"DeleteLastRowCaretAbove", toDeleteRow, T2, "d", nullptr, 0, true, true,
     "<table><tr><td>a</td><td>b</td></tr></table>", "b"},
    {"DeleteOnlyRowRefused", toDeleteRow, "<table><tr><td>a</td><td>b</td></tr></table>", "a", nullptr, 0, false, false,
     nullptr, nullptr},
    // Columns.
    {"ColumnAfterGrowsSpanningCell", toColumnAfter,
     "<table><tr><td colspan=2>a</td></tr><tr><td rowspan=1 class=q>b</td><td>c</td></tr></table>", "b", nullptr, 0,
     true,
     true,
     "<table><tr><td colspan=\"3\">a</td></tr><tr><td rowspan=1 class=q>b</td><td class=\"q\">@</td><td>c</td>"
     "</tr></table>",
     "@"},
    {"ColumnBeforeCopiesRowspanOnce", toColumnBefore,
     "<table><colgroup><col class=one><col span=2></colgroup><tr><td rowspan=2>a</td><td>b</td><td>c</td></tr><tr>"
     "<td>d</td><td>e</td></tr></table>",
     "a", nullptr, 0, true, true,
     "<table><colgroup><col class=\"one\"><col class=one><col span=2></colgroup><tr><td rowspan=\"2\">@</td><td "
     "rowspan=2>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>",
     "@"},
    {"ColumnInSpannedColGrowsSpan", toColumnAfter,
     "<table><colgroup><col><col span=2></colgroup><tr><td>a</td><td>b</td><td>c</td></tr></table>", "c", nullptr, 0,
     true, true,
     "<table><colgroup><col><col span=\"3\"></colgroup><tr><td>a</td><td>b</td><td>c</td><td>@</td></tr>"
     "</table>",
     "@"},
    {"ColumnSpecPastTableRefused", toColumnAfter,
     "<table><colgroup span=3></colgroup><tr><td>a</td><td>b</td></tr></table>", "a", nullptr, 0, false, false, nullptr,
     nullptr},
    {"DeleteColumnThroughColspan", toDeleteColumn,
     "<table><colgroup><col span=2><col></colgroup><tr><td colspan=2>a</td><td>b</td></tr><tr><td>c</td><td>d</td>"
     "<td>e</td></tr></table>",
     "c", nullptr, 0, true, true,
     "<table><colgroup><col span=\"1\"><col></colgroup><tr><td>a</td><td>b</td></tr><tr><td>d</td><td>e</td></tr>"
     "</table>",
     "d"},
    {"DeleteLastColumnRemovesColAndColgroup", toDeleteColumn,
     "<table><colgroup><col></colgroup><colgroup><col></colgroup><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td>"
     "</tr></table>",
     "b", nullptr, 0, true, true,
     "<table><colgroup><col></colgroup><tr><td>a</td></tr><tr><td>c</td></tr></table>", "a"},
    {"DeleteColumnKeepsCoveredRowEmpty", toDeleteColumn,
     "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td>c</td></tr></table>", "a", nullptr, 0, true, true,
     "<table><tr><td rowspan=2>b</td></tr><tr></tr></table>", "b"},
    {"DeleteOnlyColumnRefused", toDeleteColumn, "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>", "a", nullptr,
     0, false, false, nullptr, nullptr},
    // Merge and split.
    {"MergeDiagonalTakesAllFour", toMerge, T2, "d", "a", 0, true, true,
     "<table><tr><td rowspan=\"2\" colspan=\"2\">a<br>b<br>c<br>d</td></tr><tr></tr></table>", "a"},
    {"MergeParagraphsNeedNoBreak", toMerge, "<table><tr><td><p>a</p></td><td>b</td><td>" "\u00A0" "</td></tr></table>",
     "a", "b", 0, true, true, "<table><tr><td colspan=\"2\"><p>a</p>b</td><td>\u00A0</td></tr></table>",
     "a"},
    {"MergeDropsPlaceholders", toMerge,
     "<table><tr><td>a</td><td><span data-omb-editor-placeholder=1>\u00A0</span></td></tr></table>", "a", "\u00A0", 0,
     true, true, "<table><tr><td colspan=\"2\">a</td></tr></table>", "a"},
    {"MergeCellStickingOutRefused", toMerge,
     "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>", "c",
     "e", 0, false, false, nullptr, nullptr},
    {"MergeOneCellRefused", toMerge, T2, "a", "a", 0, false, false, nullptr, nullptr},
    {"MergeAcrossTablesRefused", toMerge, T2 "<table><tr><td>x</td><td>y</td></tr></table>", "a", "x", 0, false, false,
     nullptr, nullptr},
    {"MergeAcrossRowGroupsRefused", toMerge,
     "<table><thead><tr><td>a</td></tr></thead><tr><td>b</td></tr></table>", "a", "b", 0, false, false,
     nullptr, nullptr},
    {"SplitColspanThree", toSplit,
     "<table><tr><td colspan=3 id=s>a</td><td>z</td></tr><tr><td>b</td><td>c</td><td>d</td><td>y</td></tr></table>",
     "a", nullptr, 0, true, true,
     "<table><tr><td id=\"s\">a</td><td>@</td><td>@</td><td>z</td></tr><tr><td>b</td><td>c</td><td>d</td><td>y</td>"
     "</tr>"
     "</table>",
     "a"},
    {"SplitBlock", toSplit,
     "<table><tr><td>p</td><td colspan=2 rowspan=2>a</td><td>q</td></tr><tr><td>r</td><td>s</td></tr></table>", "a",
     nullptr, 0, true, true,
     "<table><tr><td>p</td><td>a</td><td>@</td><td>q</td></tr><tr><td>r</td><td>@</td><td>@</td><td>s</td></tr>"
     "</table>",
     "a"},
    {"SplitSingleRefused", toSplit, T2, "a", nullptr, 0, false, false, nullptr, nullptr},
    // Widths.
    {"WidthAddsColgroup", toWidth, "<table><caption>k</caption><tr><td>a</td><td>b</td></tr></table>", "b", nullptr,
     120, true, true,
     "<table><caption>k</caption><colgroup><col><col style=\"width:120px\"></colgroup><tr><td>a</td><td>b</td>"
     "</tr></table>",
     nullptr},
    {"WidthSplitsSpannedCol", toWidth,
     "<table><colgroup><col span=3 class=k></colgroup><tr><td>a</td><td>b</td><td>c</td></tr></table>", "c", nullptr,
     4096, true, true,
     "<table><colgroup><col class=\"k\"><col class=\"k\"><col class=\"k\" style=\"width:4096px\"></colgroup><tr>"
     "<td>a</td><td>b</td><td>c</td></tr></table>",
     nullptr},
    {"WidthOfColgroupWithoutCols", toWidth,
     "<table><colgroup span=2 style=\"color:red\"></colgroup><tr><td>a</td><td>b</td></tr></table>", "a", nullptr, 24,
     true, true,
     "<table><colgroup style=\"color:red\"><col style=\"width:24px\"><col></colgroup><tr><td>a</td><td>b</td>"
     "</tr></table>",
     nullptr},
    {"WidthSameValueRefused", toWidth,
     "<table><colgroup><col style=\"width:120px\"></colgroup><tr><td>a</td></tr></table>",
     "a", nullptr, 120, true, false, nullptr, nullptr},
    {"WidthTooSmallRefused", toWidth, T2, "a", nullptr, 23, true, false, nullptr, nullptr},
    {"WidthTooLargeRefused", toWidth, T2, "a", nullptr, 4097, true, false, nullptr, nullptr},
    // Table insertion.
    {"TableInCellAfterText", toTable, "<table><tr><td>ab</td></tr></table>", "ab", nullptr, 2, true, true,
     "<table><tr><td>ab" NEW2X1 "<p>@</p></td></tr></table>", "@", 2, 1},
    {"TableInListItemSplitsInline", toTable, "<ul><li>x<b class=c>ab</b>y</li></ul>", "ab", nullptr, 1, true, true,
     "<ul><li>x<b class=c>a</b>" NEW2X1 "<b class=\"c\">b</b>y</li></ul>", "@", 2, 1},
    {"TableInCellStartRemovesEmptyLeft", toTable, "<table><tr><td><i>ab</i></td></tr></table>", "ab", nullptr, 0, true,
     true, "<table><tr><td>" NEW2X1 "<i>ab</i></td></tr></table>", "@", 2, 1},
    {"TableInPlaceholderCell", toTable,
     "<table><tr><td data-omb-editor-scaffold=1><span data-omb-editor-placeholder=\"1\">\u00A0</span></td></tr>"
     "</table>",
     "\u00A0", nullptr, 1, true, true, "<table><tr><td>" NEW2X1 "<p>@</p></td></tr></table>", "@", 2, 1},
    {"TableBesideParagraphMiddle", toTable, "<p class=k>abcd</p>", "abcd", nullptr, 2, true, true,
     "<body><p class=k>ab</p>" NEW2X1 "<p class=\"k\">cd</p></body>", "@", 2, 1},
    {"TableBesideParagraphStart", toTable, "<div><p>abcd</p></div>", "abcd", nullptr, 0, true, true,
     "<div>" NEW2X1 "<p>abcd</p></div>", "@", 2, 1},
    {"TableBesideParagraphEnd", toTable, "<h2>abcd</h2><p>z</p>", "abcd", nullptr, 4, true, true,
     "<body><h2>abcd</h2>" NEW2X1 "<h2>@</h2><p>z</p></body>", "@", 2, 1},
    {"TableBesideParagraphInCell", toTable, "<table><tr><td><p>ab</p></td></tr></table>", "ab", nullptr, 1, true, true,
     "<table><tr><td><p>a</p>" NEW2X1 "<p>b</p></td></tr></table>", "@", 2, 1},
    {"TableInParagraphOfList", toTable, "<ul><p>ab</p></ul>", "ab", nullptr, 1, false, false, nullptr, nullptr},
    {"TableWithoutParagraph", toTable, "<span>ab</span>", "ab", nullptr, 1, false, false, nullptr, nullptr},
    {"Table63x15", toTable, "<table><tr><td>ab</td></tr></table>", "ab", nullptr, 1, true, true, nullptr, nullptr, 63,
     15},
    {"Table32x32Refused", toTable, "<table><tr><td>ab</td></tr></table>", "ab", nullptr, 1, false, false, nullptr,
     nullptr, 32, 32},
    {"Table64ColumnsRefused", toTable, "<table><tr><td>ab</td></tr></table>", "ab", nullptr, 1, false, false, nullptr,
     nullptr, 64, 1},
    {"TableNoRowsRefused", toTable, "<table><tr><td>ab</td></tr></table>", "ab", nullptr, 1, false, false, nullptr,
     nullptr, 1, 0},
    {"TableOffsetOutsideRefused", toTable, "<table><tr><td>ab</td></tr></table>", "ab", nullptr, 3, false, false,
     nullptr, nullptr},
};

// Replaces each "@" in the text, so no expected HTML can contain a literal one. Edit calls it
// after the branches for refused and merely counted cases have returned, hence with a text that is
// not null.
QString Expand(const char* AText)
{
  QString S = QString::fromUtf8(AText);
  return S.replace(u'@', QString::fromUtf8(kPh));
}

// The fixture holds no state. Each case parses its own document, so cases can run alone or in any
// order.
class EditorTableTest : public testing::TestWithParam<TTableCase> {};

TEST_P(EditorTableTest, Edit)
{
  const TTableCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // The state is captured in two forms, and a refusal must leave both alone: the HTML the document
  // hands out and what the test helper EdTreeHtml makes of the document.
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  const uint64_t Revision = Doc->Revision();
  const THtmlNode* Ref = C.Ref ? EdText(*Doc, QString::fromUtf8(C.Ref)) : nullptr;
  const THtmlNode* Other = C.Other ? EdText(*Doc, QString::fromUtf8(C.Other)) : nullptr;
  // Guards the case table itself. A typing error in Ref would otherwise pass id 0 to the
  // operation, which is refused just as RowUnknownNode is.
  ASSERT_EQ(Ref != nullptr, C.Ref != nullptr);
  bool Can = false;
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  const bool Result = RunTableOp(*Doc, C.Op, Ref ? Ref->NodeId : 0, Other ? Other->NodeId : 0, C.Arg, C.Cols, C.Rows,
                                 Can, Caret, CaretOffset);
  EXPECT_EQ(Can, C.Can);
  // An assertion and not an expectation, since the rest of the test follows the branch for the
  // actual result. The HTML in the message shows what an unexpected success did to the document.
  ASSERT_EQ(Result, C.Result) << Doc->ToHtml().toStdString();
  if (!Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), Revision);
    // The document was just parsed and the Can… test has run on it as well, so this also shows
    // that asking does not mark the document as modified.
    EXPECT_FALSE(Doc->Modified());
    // RunTableOp handed in the root and -1, so null and 0 mean that the refusing operation cleared
    // both outputs. For a width the pair comes from RunTableOp itself.
    EXPECT_TRUE(Caret == nullptr && CaretOffset == 0);
    return;
  }
  // Asks for growth and not for an exact step. RowspanLimit pins the exact value for one row
  // insertion, which moves the revision from 0 to 1.
  EXPECT_GT(Doc->Revision(), Revision);
  if (C.Op == toTable && C.Expected == nullptr) {
    // For 63 columns and 15 rows this expects 945 cells. The cell that the table goes into has no
    // style attribute and so is not counted. The neighbouring cases mark the refused side: 64
    // columns, and 32 by 32, which would be 1024 cells.
    EXPECT_EQ(Doc->ToHtml().count(u"<td style=\"border:1px solid #b7b7b7;padding:4px\">"), C.Cols * C.Rows);
    return;
  }
  EXPECT_EQ(Doc->ToHtml(), Expand(C.Expected));
  if (C.Caret) {
    ASSERT_TRUE(Caret);
    // For "@" the comparison is with the no-break space inside the placeholder, not with the
    // markup of kPh, because the caret is a text node. The text does not tell which of several
    // placeholders holds it.
    EXPECT_EQ(Caret->Text, QString::fromUtf8(C.Caret[0] == '@' ? "\u00A0" : C.Caret));
    EXPECT_EQ(CaretOffset, 0);
    // Comparing pointers catches two mistakes at once: a caret node that was created but got no
    // id, and one that was detached or replaced while the tree was rebuilt.
    EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret) << "the caret is numbered and attached";
  }
  // Nodes that an edit creates or clones need fresh ids. A clone that kept the id of its source
  // would make later calls, which address nodes by id, ambiguous.
  QSet<uint64_t> Ids;
  for (const THtmlNode* N : EdAllNodes(Doc->Root())) {
    EXPECT_NE(N->NodeId, 0u);
    EXPECT_FALSE(Ids.contains(N->NodeId)) << "ids stay unique";
    Ids.insert(N->NodeId);
    // Children are owned by their parent's list, while Parent is a plain back pointer. Moving a
    // subtree to another list does not correct it by itself, so merges and inline splits are the
    // likely places for a stale one.
    for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
  }
  // The edited document reads back as the same tree.
  EXPECT_EQ(THtmlDomDocument::Parse(Doc->ToHtml())->ToHtml(), Doc->ToHtml());
}

// The case names become part of the test names, so each must be unique and consist of letters,
// digits and underscores. With a blank or a hyphen in a name GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorTableTest, testing::ValuesIn(kTableCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A cell whose row span is already 1000 blocks a row across it; one spanning to the end of its
// group never does.
TEST(EditorTables, RowspanLimit)
{
  // Both spans cover the same 1000 rows but differ in how they take one more: "1000" would have to
  // be rewritten as 1001, whereas "0" means "to the end of the row group" and needs no new number.
  for (const char* Span : {"1000", "0"}) {
    QString Html =
        QStringLiteral("<table><tbody><tr><td rowspan=%1>a</td><td>b</td></tr>").arg(QString::fromLatin1(Span));
    // Rows 1 to 999 hold a single cell because column 0 is covered from the first row. Together
    // with that row this makes 1000 rows, so the span of 1000 ends exactly at the last one and the
    // table stays regular.
    for (int I = 1; I < 1000; ++I) Html += QStringLiteral("<tr><td>r%1</td></tr>").arg(I);
    const auto Doc = THtmlDomDocument::Parse(Html + QStringLiteral("</tbody></table>"));
    const uint64_t B = EdText(*Doc, u"b")->NodeId;
    const bool ToEnd = Span[0] == '0';
    // A row after the first would lie inside the cell a, so the answer depends on whether the span
    // has to grow.
    EXPECT_EQ(CanInsertTableRowById(*Doc, B, false), ToEnd) << Span;
    EXPECT_EQ(CanInsertTableRowById(*Doc, B, true), true) << "above the first row nothing crosses";
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    const QString Before = Doc->ToHtml();
    // Tries the same limit from the middle: the boundary above r5 also lies inside a. This is the
    // call that really edits, and its result must agree with the answer given for the first row.
    EXPECT_EQ(InsertTableRowById(*Doc, EdText(*Doc, u"r5")->NodeId, true, Caret, Offset), ToEnd);
    if (!ToEnd) {
      EXPECT_EQ(Doc->ToHtml(), Before);
    }
    // One successful insertion counts as one revision step, however many nodes it touched. The
    // value 0 also shows that the two Can… calls above left the counter alone.
    EXPECT_EQ(Doc->Revision(), ToEnd ? 1u : 0u);
  }
}

// A width set once reads as set: the same width again changes nothing.
TEST(EditorTables, SameWidthTwice)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(T2));
  // The variable holds the id of the text d, in the second row. Its column is the one that b
  // heads, so the width lands on the second col element.
  const uint64_t B = EdText(*Doc, u"d")->NodeId;
  ASSERT_TRUE(SetTableColumnWidthById(*Doc, B, 120));
  const QString Once = Doc->ToHtml();
  const uint64_t Revision = Doc->Revision();
  // Still true although the next call is refused, because the test does not know which width will
  // be asked for. A caller cannot take it as a promise that the setter will change something.
  EXPECT_TRUE(CanSetTableColumnWidthById(*Doc, B));
  EXPECT_FALSE(SetTableColumnWidthById(*Doc, B, 120));
  EXPECT_EQ(Doc->ToHtml(), Once);
  EXPECT_EQ(Doc->Revision(), Revision);
  // The first call had to create a colgroup with two cols to reach column 1. This one must reuse
  // the empty first col and leave the 120 px beside it alone, so one colgroup is expected, not
  // two.
  EXPECT_TRUE(SetTableColumnWidthById(*Doc, EdText(*Doc, u"a")->NodeId, 60));
  EXPECT_EQ(Doc->ToHtml(),
            QStringLiteral("<table><colgroup><col style=\"width:60px\"><col style=\"width:120px\"></colgroup>"
                           "<tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"));
}

// Column specifications: spans, kinds, and specifications that run past the table.
TEST(EditorTables, LocateColumnSpec)
{
  // The specifications cover columns 0 and 1 (colgroup with span 2), 2 and 3 (col with span 2,
  // written with blanks around the digit) and 4 (plain col). The cell spans six columns, so column
  // 5 exists in the table but has no specification.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<table><colgroup span=2></colgroup><colgroup><col span=' 2 '><col></colgroup><tr><td colspan=6>a</td></tr>"
      "</table>"));
  THtmlNode* Table = EdElement(*Doc, u"table");
  TTableColumnSpec S;
  // Column 1 is the second column of the colgroup, yet StartColumn is 0: the result names where
  // the specification begins, not the column asked for. Kind 2 is a colgroup without cols of its
  // own, and CoveredColumns adds up 2 + 2 + 1 for the whole table.
  ASSERT_TRUE(LocateColumnSpec(Table, 1, 6, S));
  EXPECT_EQ(S.Kind, 2);
  EXPECT_EQ(S.StartColumn, 0);
  EXPECT_EQ(S.CoveredColumns, 5);
  ASSERT_TRUE(LocateColumnSpec(Table, 3, 6, S));
  EXPECT_EQ(S.Kind, 1);
  EXPECT_EQ(S.Span, 2);
  EXPECT_EQ(S.StartColumn, 2);
  // The same S is used again on purpose. Column 5 is inside the table but past the five covered
  // ones, which counts as success with Kind 0, and Node must be null instead of keeping the col of
  // the previous call.
  ASSERT_TRUE(LocateColumnSpec(Table, 5, 6, S));
  EXPECT_EQ(S.Kind, 0);
  EXPECT_EQ(S.Node, nullptr);
  // Columns are counted from 0, so 6 is outside a table of six. The next check fails for another
  // reason: column 0 is valid, but five specified columns do not fit into a table of four.
  EXPECT_FALSE(LocateColumnSpec(Table, 6, 6, S));
  EXPECT_FALSE(LocateColumnSpec(Table, 0, 4, S)) << "the specifications cover five columns";
}

// The split helper of the insertion keeps the left part in place and hands back the right one.
TEST(EditorTables, SplitInlineBranchAndContent)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p><b id=k>x<i>abc</i><br>y</b></p>"));
  THtmlNode* B = EdElement(*Doc, u"b");
  THtmlNode* T = EdText(*Doc, u"abc");
  // Cuts "abc" after its first letter. The left side stays in B as x and <i>a</i>; the right side
  // becomes a new b with <i>bc</i>, the br and y. The result belongs to the caller and is not
  // attached to the document, which is why the test can inspect it on its own.
  std::unique_ptr<THtmlNode> Right = SplitInlineBranch(B, T, 1);
  ASSERT_TRUE(Right);
  EXPECT_EQ(T->Text, QStringLiteral("a"));
  EXPECT_EQ(Right->TagName, QStringLiteral("b"));
  // Copying every attribute includes the id, so a caller that puts the right part into the tree
  // ends up with the same HTML id twice. This is the HTML attribute, not the NodeId of the node.
  EXPECT_EQ(Right->Attr(u"id"), QStringLiteral("k")) << "a shallow clone keeps every attribute";
  ASSERT_EQ(Right->Children.size(), 3u);
  EXPECT_EQ(Right->Children[0]->Children[0]->Text, QStringLiteral("bc"));
  EXPECT_EQ(B->Children.size(), 2u);
  EXPECT_TRUE(HasInsertableContent(B));
  // After the first call T holds "a" and is the last thing in B, so offset 1 is the very end of
  // the branch. Null tells the caller that there is no right part to insert.
  EXPECT_EQ(SplitInlineBranch(B, T, 1), nullptr) << "nothing right of the offset";
  EXPECT_FALSE(HasInsertableContent(nullptr));
  const auto Ph = THtmlDomDocument::Parse(
      QStringLiteral("<p><span data-omb-editor-placeholder=1><b>\u00A0</b></span><br></p><div><p></p></div>"));
  // The text below a placeholder does not count as content, even when the question is asked about
  // the b inside the span. In the next line the br beside the span is enough to make the paragraph
  // count, while a div holding just an empty paragraph does not.
  EXPECT_FALSE(HasInsertableContent(EdElement(*Ph, u"b")));
  EXPECT_TRUE(HasInsertableContent(EdElement(*Ph, u"p")));
  EXPECT_FALSE(HasInsertableContent(EdElement(*Ph, u"div")));
  // The br stands beside the placeholder, so the block is not placeholder-only. The two lines that
  // follow remove it and add an empty text, which turns the answer around.
  EXPECT_FALSE(IsPlaceholderOnlyBlock(EdElement(*Ph, u"p")));
  // Edits the child list directly, past the editor functions. That is enough here because the
  // helpers under test read the nodes themselves.
  EdElement(*Ph, u"span")->Parent->Children.pop_back();  // the br
  EdElement(*Ph, u"span")->Parent->AppendChild(CreateTextNode(QString(), nullptr));
  EXPECT_TRUE(IsPlaceholderOnlyBlock(EdElement(*Ph, u"p"))) << "an empty text does not count";
  const auto Only = THtmlDomDocument::Parse(QStringLiteral("<p><span data-omb-editor-placeholder=' 1 '>x</span></p>"));
  // Blanks around the attribute value are tolerated, and the text inside the span does not matter:
  // "x" serves as well as a no-break space. The attribute is what makes a placeholder.
  EXPECT_TRUE(IsPlaceholderOnlyBlock(EdElement(*Only, u"p")));
  // The root accepts block content directly and a paragraph does not, which is why a table asked
  // for inside a paragraph is placed beside it and splits it.
  EXPECT_TRUE(IsFlowContainerNode(Ph->Root()));
  EXPECT_FALSE(IsFlowContainerNode(EdElement(*Ph, u"p")));
}

// Huge and deep tables: a 1000 x 1000 table is edited in linear work (every operation, and a
// merge of all its cells into one), and an edit inside 100 nested tables reaches the innermost.
TEST(EditorTables, LargeAndNestedTables)
{
  // Just the last cell says z, so the far corner can be found by its text; the other 999,999 cells
  // share the text x.
  QString Html = QStringLiteral("<table>");
  for (int R = 0; R < 1000; ++R) {
    Html += QStringLiteral("<tr>");
    for (int C = 0; C < 1000; ++C)
      Html += (R == 999 && C == 999) ? QStringLiteral("<td>z</td>") : QStringLiteral("<td>x</td>");
    Html += QStringLiteral("</tr>");
  }
  const auto Doc = THtmlDomDocument::Parse(Html + QStringLiteral("</table>"));
  const uint64_t First = EdText(*Doc, u"x")->NodeId, Last = EdText(*Doc, u"z")->NodeId;
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  EXPECT_FALSE(CanInsertTableColumnById(*Doc, First, true)) << "1000 columns are the most";
  // Grows the table to 1001 rows. The next call deletes the row of the new caret, which is the
  // inserted one, and brings it back to 1000. Each id is read before the call stores the next
  // caret in the same variable.
  ASSERT_TRUE(InsertTableRowById(*Doc, First, false, Caret, Offset));
  ASSERT_TRUE(DeleteTableRowById(*Doc, Caret->NodeId, Caret, Offset));
  // Takes the column of First away together with that node, so First must not be used after this
  // line. The steps below go on from the caret, and the deletion leaves 999 columns, which makes
  // room for the insertion that was refused at 1000.
  ASSERT_TRUE(DeleteTableColumnById(*Doc, First, Caret, Offset));
  ASSERT_TRUE(InsertTableColumnById(*Doc, Caret->NodeId, true, Caret, Offset));
  ASSERT_TRUE(SetTableColumnWidthById(*Doc, Last, 50));
  // The caret stands in the column just inserted and Last in the opposite corner, so the rectangle
  // covers the whole table. The grid below must then hold a single cell of 1000 by 1000, which
  // also shows that the previous steps restored the size.
  ASSERT_TRUE(MergeTableCellsById(*Doc, Caret->NodeId, Last, Caret, Offset));
  TTableLogicalGrid G;
  ASSERT_TRUE(BuildTableLogicalGrid(EdElement(*Doc, u"table"), G));
  ASSERT_EQ(G.Cells.size(), 1u);
  EXPECT_EQ(G.Cells[0].ColumnSpan, 1000);
  EXPECT_EQ(G.Cells[0].RowSpan, 1000);
  // The reverse of the merge: one cell becomes one per slot. The grid has to be built again
  // because the old one describes the table before the split, and an exact count of 1,000,000
  // shows that nothing of the earlier contents of G was kept.
  ASSERT_TRUE(SplitTableCellById(*Doc, Caret->NodeId, Caret, Offset));
  ASSERT_TRUE(BuildTableLogicalGrid(EdElement(*Doc, u"table"), G));
  EXPECT_EQ(G.Cells.size(), 1000000u);

  QString Nested;
  // Each level has two cells, a label o0 to o99 and the next table. The word deep therefore lies
  // in the second cell of the innermost table, beside o99, and has 100 table ancestors.
  for (int I = 0; I < 100; ++I) Nested += QStringLiteral("<table><tr><td>o%1</td><td>").arg(I);
  Nested += QStringLiteral("deep");
  for (int I = 0; I < 100; ++I) Nested += QStringLiteral("</td></tr></table>");
  const auto N = THtmlDomDocument::Parse(Nested);
  const uint64_t Deep = EdText(*N, u"deep")->NodeId;
  // Must act on the nearest table. If an outer one were taken, the later merge of o99 with the
  // cell of deep would still work, but the nesting counted at the end would not show it; here it
  // is the assertion that the edit is possible at this depth.
  ASSERT_TRUE(InsertTableColumnById(*N, Deep, false, Caret, Offset));
  // Offset 2 cuts the word into "de" and "ep" with a 3 by 3 table between them. The id Deep stays
  // valid and is used by the merge in the next line.
  ASSERT_TRUE(InsertTableById(*N, Deep, 2, 3, 3, Caret, Offset));
  ASSERT_TRUE(MergeTableCellsById(*N, EdText(*N, u"o99")->NodeId, Deep, Caret, Offset));
  // The 100 nested tables and the inserted one. The merge moves the contents of its cells, the new
  // table included, without losing or doubling a table.
  EXPECT_EQ(N->ToHtml().count(u"<table"), 101);
  for (const THtmlNode* X : EdAllNodes(N->Root()))
    for (const auto& Child : X->Children) EXPECT_EQ(Child->Parent, X);

  // A table inserted into text under 10^4 nested inline elements splits the whole chain.
  const auto Chain = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>x</td></tr></table>"));
  THtmlNode* At = EdElement(*Chain, u"td");
  // AppendChild returns the node it took over, so At walks down one level per turn and ends as the
  // innermost b, where the text goes.
  for (int I = 0; I < 10000; ++I) {
    auto B = std::make_unique<THtmlNode>(hnElement);
    B->TagName = QStringLiteral("b");
    At = At->AppendChild(std::move(B));
  }
  At->AppendChild(CreateTextNode(QStringLiteral("leftright"), At));
  // The nodes made by hand must be numbered before the insertion, because it finds its text by id.
  Chain->AssignNodeIds(Chain->Root());
  Chain->MarkModified();
  // Offset 4 falls between "left" and "right". The inline elements around the text must be split
  // along with it, so the cell ends up with two separate chains of b elements and the table
  // between them.
  ASSERT_TRUE(InsertTableById(*Chain, EdText(*Chain, u"leftright")->NodeId, 4, 1, 1, Caret, Offset));
  EXPECT_TRUE(EdText(*Chain, u"left") && EdText(*Chain, u"right"));
  EXPECT_EQ(EdElement(*Chain, u"td")->Children.size(), 4u) << "x, the left chain, the table, the right chain";
}

}  // namespace

namespace {

// Our grid of every table of ADoc in document order, as the Chromium script below writes its
// measurement: {"r":regular,"c":[[row,column,rowspan,colspan],...]} (cells only when regular).
QString GridsOf(const THtmlDomDocument& ADoc)
{
  // The result is compared with the browser's answer as plain text, so key order, the order of the
  // four numbers and the absence of blanks must match what JSON.stringify writes. A 2 by 1 block
  // at the top left reads [0,0,2,1].
  QStringList Tables;
  for (THtmlNode* N : EdAllNodes(ADoc.Root())) {
    // Nested tables are listed too. After a table insertion the outer table comes first and the
    // new one second, the same order in which querySelectorAll reports them to the script.
    if (N->Kind != hnElement || N->TagName != u"table") continue;
    TTableLogicalGrid G;
    const bool Ok = BuildTableLogicalGrid(N, G);
    QStringList Cells;
    // The order of the cells counts as well: the script takes them row by row from t.rows, which
    // puts head rows first and foot rows last wherever the groups stand in the source. For a table
    // that fails to build the script writes an empty list, so G.Cells must be empty then.
    for (const TTableLogicalCell& C : G.Cells)
      Cells << QStringLiteral("[%1,%2,%3,%4]").arg(C.OriginRow).arg(C.OriginColumn).arg(C.RowSpan).arg(C.ColumnSpan);
    Tables << QStringLiteral("{\"r\":%1,\"c\":[%2]}").arg(Ok ? u"true" : u"false", Cells.join(u','));
  }
  return QStringLiteral("[") + Tables.join(u',') + QStringLiteral("]");
}

// Indexed by TTableOp, and also the vocabulary of the script, which chooses its prediction by
// these exact strings. A renamed entry would fall through to "nothing moves" there.
const char* const kOpNames[] = {"table", "rowBefore", "rowAfter", "deleteRow", "columnBefore", "columnAfter",
                                "deleteColumn", "merge", "split", "width"};

}  // namespace

// Chromium lays out our HTML, every column forced to 30 px and every row to 20 px, and measures
// where each cell goes: (1) before any edit, a table is regular for Chromium (every slot covered
// once, every span as written) exactly when our grid builds, and then every cell sits where the
// grid says; irregular tables are refused by every operation. (2) After every operation at every
// cell (and every merge of two cells) of the regular tables, Chromium puts every cell of the
// result where our grid of the result says, and every original cell where Chromium's placement
// of the original predicts for the edit (rows or columns shifted and spans grown or shrunk
// across the new or deleted one, the merged rectangle, the split cell); the cell words are those
// of the original less exactly the deleted cells, the row and column counts move by one, a split
// leaves one cell per slot, and a set width is the width Chromium gives the column.
TEST(EditorTablesOracle, EditsAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // The first nine tables are regular and the last six are not, a split that is asserted below.
  // Within one table each cell needs its own letter, because the letter is how both the test and
  // the script find the cell again after an edit.
  const char* const kTables[] = {
      "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr><tr><td>g</td><td>h</td>"
      "<td>i</td></tr></table>",
      "<table><tr><td rowspan=2>a</td><td colspan=2>b</td></tr><tr><td>c</td><td>d</td></tr><tr><td>e</td><td>f</td>"
      "<td>g</td></tr></table>",
      "<table><tr><td>a</td><td rowspan=3>b</td><td>c</td></tr><tr><td colspan=1>d</td><td>e</td></tr><tr><td>f</td>"
      "<td>g</td></tr></table>",
      "<table><thead><tr><th colspan=2>a</th><th>b</th></tr></thead><tbody><tr><td rowspan=0>c</td><td>d</td><td>e</td>"
      "</tr><tr><td colspan=2>f</td></tr><tr><td>g</td><td>h</td></tr></tbody></table>",
      "<table><tr><td>a</td><td>b</td><td>c</td><td>d</td></tr><tr><td>e</td><td rowspan=2 colspan=2>f</td><td>g</td>"
      "</tr><tr><td>h</td><td>i</td></tr></table>",
      "<table><colgroup><col span=2><col></colgroup><tr><td>a</td><td colspan=2>b</td></tr><tr><td>c</td><td>d</td>"
      "<td>e</td></tr></table>",
      "<table><colgroup span=2></colgroup><colgroup><col></colgroup><tr><td rowspan=2>a</td><td>b</td><td>c</td></tr>"
      "<tr><td>d</td><td>e</td></tr></table>",
      "<table><tr><td rowspan=2>a</td><td rowspan=2>b</td></tr><tr></tr><tr><td>c</td><td>d</td></tr></table>",
      "<table><tfoot><tr><td colspan=2>f</td><td>g</td></tr></tfoot><tbody><tr><td rowspan=2>a</td><td>b</td><td>c</td>"
      "</tr><tr><td>d</td><td>e</td></tr></tbody><thead><tr><th>h</th><th colspan=2>i</th></tr></thead></table>",
      // Irregular: ragged, overlapping, past the last row, across row groups, too wide, a hole.
      "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
      "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td colspan=2>c</td></tr></table>",
      "<table><tr><td rowspan=3>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
      "<table><thead><tr><td rowspan=2>a</td><td>b</td></tr></thead><tbody><tr><td>c</td><td>d</td></tr></tbody>"
      "</table>",
      "<table><tr><td colspan=1001>a</td></tr></table>",
      "<table><tr><td rowspan=2>a</td><td>b</td><td>c</td></tr><tr><td colspan=3>d</td></tr></table>",
  };
  QJsonArray Tables, Edits;
  int Irregular = 0;
  for (const char* Html : kTables) {
    const QString Source = QString::fromUtf8(Html);
    const auto Probe = THtmlDomDocument::Parse(Source);
    Tables.append(QJsonObject{{QStringLiteral("html"), Source}, {QStringLiteral("ours"), GridsOf(*Probe)}});
    TTableLogicalGrid G;
    const bool Regular = BuildTableLogicalGrid(EdElement(*Probe, u"table"), G);
    std::vector<QString> Labels;
    // Collects just texts inside cells, since these serve as reference nodes and as the words the
    // script looks for.
    for (THtmlNode* N : EdAllNodes(Probe->Root()))
      if (N->Kind == hnText && FindAncestorByTag(N, {u"td", u"th"})) Labels.push_back(N->Text);
    // For a merge J runs over the labels after I, so each unordered pair comes up once: 36 pairs
    // for nine cells. For the other operations J starts at the last label, which makes the inner
    // loop run exactly once per cell, with a second node that is ignored.
    for (int Op = toTable; Op <= toWidth; ++Op)
      for (size_t I = 0; I < Labels.size(); ++I)
        for (size_t J = Op == toMerge ? I + 1 : Labels.size() - 1; J < Labels.size(); ++J) {
          // A fresh document for each combination, since a successful edit changes it. The ids
          // have to be looked up again in this document and cannot be taken from Probe.
          const auto Doc = THtmlDomDocument::Parse(Source);
          const uint64_t Ref = EdText(*Doc, Labels[I])->NodeId, Other = EdText(*Doc, Labels[J])->NodeId;
          // Gives each reference cell its own width, 40, 47, 54 and so on, all inside the accepted
          // range and different from the 30 px forced on columns elsewhere. For a table insertion
          // the argument is the text offset instead: 1, the end of a one-letter label.
          const int Width = 40 + 7 * int(I);
          bool Can = false;
          THtmlNode* Caret = nullptr;
          int Offset = 0;
          const bool Done = RunTableOp(*Doc, TTableOp(Op), Ref, Other, Op == toTable ? 1 : Width, 3, 2, Can, Caret,
                                       Offset);
          // Inserting a table is left out here because it needs a place in a cell's contents and
          // not a regular grid around it.
          if (!Regular && Op != toTable) {
            EXPECT_FALSE(Can || Done) << kOpNames[Op] << " on the irregular " << Html;
          }
          // Refusals are normal on regular tables too, for example splitting a cell that spans one
          // slot. They must leave the source text and revision 0 and are not sent to the browser.
          if (!Done) {
            EXPECT_EQ(Doc->ToHtml(), Source) << kOpNames[Op] << " refused yet changed " << Html;
            EXPECT_EQ(Doc->Revision(), 0u);
            continue;
          }
          // A table inserted into an irregular one ends here: the script predicts from the
          // placement of the original, and that needs a regular original.
          if (!Regular) continue;
          TTableLogicalGrid After;
          EXPECT_TRUE(BuildTableLogicalGrid(EdElement(*Doc, u"table"), After)) << kOpNames[Op] << " keeps " << Html;
          // "orig", "html", "op", "ref", "other" and "width" are read by the script. "ours"
          // travels along unused there and is compared when the answers are back.
          Edits.append(QJsonObject{{QStringLiteral("orig"), Source}, {QStringLiteral("html"), Doc->ToHtml()},
                                   {QStringLiteral("ours"), GridsOf(*Doc)}, {QStringLiteral("op"), kOpNames[Op]},
                                   {QStringLiteral("ref"), Labels[I]}, {QStringLiteral("other"), Labels[J]},
                                   {QStringLiteral("width"), Width}});
        }
    Irregular += !Regular;
  }
  ASSERT_EQ(Irregular, 6);
  // Keeps the comparison from passing on nearly nothing: if operations started to refuse too much,
  // the loop above would skip the cases without an error, and the number of edits would drop below
  // this mark.
  ASSERT_GT(Edits.size(), 250);
  // place(): per table of a container, whether Chromium's layout is regular and its cells as
  // [row, column, rowspan, colspan]; words(): the cell words of the first table.
  const QString Script =
      QStringLiteral("const tables = ") + QString::fromUtf8(QJsonDocument(Tables).toJson(QJsonDocument::Compact)) +
      QStringLiteral(";\nconst edits = ") + QString::fromUtf8(QJsonDocument(Edits).toJson(QJsonDocument::Compact)) +
      QStringLiteral(R"JS(;
const W=30, H=20;
function box(html, plain){const d=document.createElement('div');d.className=plain?'plain':'fvbox';
  document.body.appendChild(d);d.innerHTML=html;if(plain)return d;
  for(const t of d.querySelectorAll('table')){let before=null,own=0;
    for(const ch of t.children){if(ch.tagName==='COL'){own+=ch.span;continue;}
      if(ch.tagName==='COLGROUP'){const cols=[...ch.children].filter(x=>x.tagName==='COL');
        own+=cols.length?cols.reduce((s,x)=>s+x.span,0):ch.span;continue;}
      before=ch;break;}
    const cg=document.createElement('colgroup');for(let i=0;i<60;i++)cg.appendChild(document.createElement('col'));
    t.insertBefore(cg,before);t.style.width=((own+60)*W)+'px';}
  return d;}
function cellsOf(t){return [...t.rows].flatMap(r=>[...r.cells]);}
function measure(t){const tb=t.getBoundingClientRect();const rows=[...t.rows].map(r=>r.getBoundingClientRect());
  return cellsOf(t).map(x=>{const b=x.getBoundingClientRect();
    const row=rows.findIndex(r=>Math.abs(r.top-b.top)<0.5);
    const last=rows.findIndex(r=>Math.abs(r.bottom-b.bottom)<0.5);
    return [row,Math.round((b.left-tb.left)/W),last-row+1,Math.round(b.width/W)];});}
function regular(t,cells){const cover=new Map();let width=0;
  cellsOf(t).forEach((x,i)=>{const [r,c,rs,cs]=cells[i];width=Math.max(width,c+cs);
    if(r<0||rs<1)cover.set('bad',2);
    if(cs!==x.colSpan||(x.getAttribute('rowspan')!=='0'&&rs!==x.rowSpan))cover.set('bad',2);
    for(let i2=r;i2<r+rs;i2++)for(let j=c;j<c+cs;j++){const k=i2+','+j;cover.set(k,(cover.get(k)||0)+1);}});
  if(cover.has('bad'))return false;
  for(let i=0;i<t.rows.length;i++)for(let j=0;j<width;j++)if(cover.get(i+','+j)!==1)return false;
  return width>0;}
function place(d){return [...d.querySelectorAll('table')].map(t=>{const c=measure(t);const r=regular(t,c);
  return {r:r,c:r?c:[]};});}
function words(t){return cellsOf(t).flatMap(x=>x.innerText.split(/\s+/).filter(w=>w));}
// Where the cell i of the original must be after the edit, from Chromium's own placement of the
// original; null when the edit deletes it.
function expected(e,t0,m0,i,ref,other){let [r,c,rs,cs]=m0[i];const x=t0.rows.length&&cellsOf(t0)[i];
  if(e.op==='rowBefore'||e.op==='rowAfter'){const b=e.op==='rowBefore'?ref[0]:ref[0]+ref[2];
    if(r>=b)r++;else if(r+rs>b)rs++;
    else if(r+rs===b&&x.getAttribute('rowspan')==='0'&&x.parentElement.parentElement===t0.rows[b-1].parentElement)rs++;}
  if(e.op==='deleteRow'){const k=ref[0];if(r===k&&rs===1)return null;if(r<=k&&k<r+rs)rs--;else if(r>k)r--;}
  if(e.op==='columnBefore'||e.op==='columnAfter'){const q=e.op==='columnBefore'?ref[1]:ref[1]+ref[3];
    if(c>=q)c++;else if(c+cs>q)cs++;}
  if(e.op==='deleteColumn'){const k=ref[1];if(c<=k&&k<c+cs){if(cs===1)return null;cs--;}else if(c>k)c--;}
  if(e.op==='merge'){const top=Math.min(ref[0],other[0]),left=Math.min(ref[1],other[1]);
    const h=Math.max(ref[0]+ref[2],other[0]+other[2])-top,w=Math.max(ref[1]+ref[3],other[1]+other[3])-left;
    if(r>=top&&c>=left&&r+rs<=top+h&&c+cs<=left+w)return [top,left,h,w];}
  if(e.op==='split'&&r===ref[0]&&c===ref[1])return [r,c,1,1];
  return [r,c,rs,cs];}
function labelled(t,w){return cellsOf(t).findIndex(x=>x.innerText.split(/\s+/).includes(w));}
for(const c of tables){const d=box(c.html);fvOut.push(JSON.stringify(place(d)));d.remove();}
for(const e of edits){
  const d0=box(e.orig),t0=d0.querySelector('table'),m0=measure(t0),cells0=cellsOf(t0);
  const d1=box(e.html),t1=d1.querySelector('table'),got=place(d1),m1=got[0].c;
  const ref=m0[labelled(t0,e.ref)],other=m0[labelled(t0,e.other)];
  const rows0=t0.rows.length,cols0=Math.max(...m0.map(x=>x[1]+x[3]));
  const rows1=t1.rows.length,cols1=m1.length?Math.max(...m1.map(x=>x[1]+x[3])):-1;
  let want=words(t0),problems=[];
  if(e.op==='deleteRow')want=want.filter((w,i)=>!(m0[i][0]===ref[0]&&m0[i][2]===1));
  if(e.op==='deleteColumn')want=want.filter((w,i)=>!(m0[i][1]<=ref[1]&&ref[1]<m0[i][1]+m0[i][3]&&m0[i][3]===1));
  if(JSON.stringify(words(t1).sort())!==JSON.stringify(want.sort()))problems.push('words');
  const dr={rowBefore:1,rowAfter:1,deleteRow:-1}[e.op]||0,dc={columnBefore:1,columnAfter:1,deleteColumn:-1}[e.op]||0;
  if(e.op!=='merge'&&e.op!=='split'&&(rows1!==rows0+dr||cols1!==cols0+dc))problems.push('size');
  words(t0).forEach((w,i)=>{const want=expected(e,t0,m0,i,ref,other),at=labelled(t1,w);
    if(want&&(at<0||JSON.stringify(m1[at])!==JSON.stringify(want)))
      problems.push(w+' at '+JSON.stringify(m1[at])+' not '+JSON.stringify(want));});
  if(e.op==='split'&&m1.length!==m0.length+ref[2]*ref[3]-1)problems.push('split count');
  if(e.op==='width'){const d2=box(e.html,true),t2=d2.querySelector('table');const k=ref[1];
    const i=m1.findIndex(x=>x[1]===k&&x[3]===1);
    if(i>=0&&Math.abs(cellsOf(t2)[i].getBoundingClientRect().width-e.width)>0.5)problems.push('width');d2.remove();}
  fvOut.push(JSON.stringify(got));fvOut.push(problems.join(' ')||'ok');d0.remove();d1.remove();}
)JS");
  // With columns of 30 px and no spacing, position and width divided by 30 give column and span: a
  // cell 60 px from the left and 60 px wide is column 2 with span 2. Rows are found by comparing
  // edges, since an inserted table makes its row taller than 20 px. Text has size 0 so that it
  // stretches nothing. The .plain rules leave column widths alone, because there the width that
  // was set is measured.
  const QString Style = QStringLiteral(
      "<style>.fvbox table{table-layout:fixed;border-collapse:separate;border-spacing:0;border:0}"
      ".fvbox col,.fvbox colgroup{width:30px!important}.fvbox tr{height:20px}"
      ".fvbox td,.fvbox th{padding:0;border:0;overflow:hidden;vertical-align:top;font-size:0;line-height:0}"
      ".fvbox td *,.fvbox th *{margin:0!important;padding:0!important;border:0!important}"
      ".plain table{border-spacing:0;border:0}.plain td,.plain th{padding:0;border:0;font:8px monospace}</style>");
  const QStringList Out = FvTestChromiumRun(Style, Script);
  // Must hold before any indexing below: the script writes one line per table and then two per
  // edit.
  ASSERT_EQ(Out.size(), Tables.size() + 2 * Edits.size()) << "no answer from chromium";
  for (qsizetype I = 0; I < Tables.size(); ++I) {
    const QJsonObject C = Tables[I].toObject();
    // Checks the grid before any edit. An irregular table must be irregular on both sides, a
    // regular one must have the same cells in the same order.
    EXPECT_EQ(Out[I], C.value(u"ours").toString()) << C.value(u"html").toString().toStdString();
  }
  for (qsizetype I = 0; I < Edits.size(); ++I) {
    const QJsonObject E = Edits[I].toObject();
    // With 15 tables, edit 3 has its measured grids at 21 and the verdict of the script at 22.
    const qsizetype At = Tables.size() + 2 * I;
    // The arguments are passed in a single call on purpose: Qt then fills all markers in one pass,
    // so a percent sign inside the HTML, as in width:100%, cannot be taken for a marker.
    const std::string What = QStringLiteral("%1 at %2/%3 of %4\n ours: %5")
                                 .arg(E.value(u"op").toString(), E.value(u"ref").toString(),
                                      E.value(u"other").toString(), E.value(u"orig").toString(),
                                      E.value(u"html").toString())
                                 .toStdString();
    // Compares our grid of the result with the browser's, which would still pass if an edit put
    // cells in the wrong place consistently. The next check covers that with the predictions:
    // deleting the column of d in the second table must shrink b from two columns to one and drop
    // d and g.
    EXPECT_EQ(Out[At], E.value(u"ours").toString()) << What;
    EXPECT_EQ(Out[At + 1], QStringLiteral("ok")) << What;
  }
}
