// The cell memo between builds of an edited document: a build that takes cells from the build
// before gives the blocks a build without the memo gives, node ids included, and cells whose
// inherited style, place or content changed are built again.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCellMemo.h"

#include <gtest/gtest.h>

namespace {

QString Page(const char* AHead, const char* ABody)
{
  return QStringLiteral("<!doctype html><html><head>") + QString::fromUtf8(AHead) + QStringLiteral("</head><body>") +
         QString::fromUtf8(ABody) + QStringLiteral("</body></html>");
}

// The first difference of two block lists (empty when equal): the cells field by field, the rest
// as the developer JSON shows it.
std::string FirstDifference(const QList<THtmlLayoutBlock>& A, const QList<THtmlLayoutBlock>& B)
{
  if (A.size() != B.size()) return "block count " + std::to_string(A.size()) + " vs " + std::to_string(B.size());
  for (qsizetype I = 0; I < A.size(); ++I) {
    if (A[I].CellItems.size() != B[I].CellItems.size()) return "cell count of block " + std::to_string(I);
    for (qsizetype K = 0; K < A[I].CellItems.size(); ++K)
      if (!(A[I].CellItems[K] == B[I].CellItems[K]))
        return "block " + std::to_string(I) + " cell " + std::to_string(K) + " (" + A[I].CellItems[K].Text.toStdString() + ")";
  }
  const QString JA = HtmlLayoutBlocksJson(A), JB = HtmlLayoutBlocksJson(B);
  return JA == JB ? std::string() : "blocks json";
}

struct TMemoCase {
  const char* Name;
  const char* Head;
  const char* Before;
  const char* After;
  int Reused;  // cells of After taken from the memo
  float AfterWidth = 800;  // the width After is built at (Before: 800)
};
const TMemoCase kMemoCases[] = {
    // A row added above renumbers every cell below: they are found by content, their runs
    // moved to the new ids.
    {"RowAddedAboveRenumbers", "",
     "<p>x</p><table><tbody><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td><b>b2</b> c</td></tr></tbody></table>",
     "<p>x</p><table><tbody><tr><td>n</td><td>m</td></tr><tr><td>a1</td><td>b1</td></tr>"
     "<tr><td>a2</td><td><b>b2</b> c</td></tr></tbody></table>",
     4},
    // Enter in a cell: that cell's text becomes two paragraphs and is built again alone.
    {"CellSplitIntoParagraphs", "",
     "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2 und mehr</td></tr></table>",
     "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td><p>b2 und</p><p>mehr</p></td></tr></table>", 3},
    // The inherited style changed: a row's colour and a table's font reach cells whose own
    // markup stayed the same; none of those is reused.
    {"RowStyleChanged", "",
     "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>",
     "<table><tr style=\"color:#c00000\"><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>", 2},
    {"TableFontChanged", "",
     "<table><tr><td>a1</td><td>b1</td></tr></table>", "<table style=\"font-size:22px\"><tr><td>a1</td><td>b1</td></tr></table>", 0},
    // The row group's and the table's share of a key is made once per table: a second table
    // or row group restyled keeps none of its cells, the first keeps all of its own.
    {"SecondTableRestyled", "",
     "<table><tr><td>a1</td><td>b1</td></tr></table><table><tr><td>a1</td><td>b1</td></tr></table>",
     "<table><tr><td>a1</td><td>b1</td></tr></table><table style=\"font-size:22px\"><tr><td>a1</td><td>b1</td></tr></table>", 2},
    {"SecondGroupRestyled", "",
     "<table><tbody><tr><td>a1</td></tr><tr><td>a2</td></tr></tbody><tbody><tr><td>a1</td></tr></tbody></table>",
     "<table><tbody><tr><td>a1</td></tr><tr><td>a2</td></tr></tbody><tbody style=\"color:#c00000\"><tr><td>a1</td></tr>"
     "</tbody></table>",
     2},
    // An editor mark on a table keeps that table's cells out of the memo, not the next table's.
    {"MarkedTableThenPlain", "",
     "<table data-omb-editor-tab=\"1\"><tr><td>a1</td></tr></table><table><tr><td>a1</td></tr></table>",
     "<table data-omb-editor-tab=\"1\"><tr><td>a1</td></tr></table><table><tr><td>a1</td></tr></table>", 1},
    // A sheet rule by position: a row added above moves which cells it styles.
    {"PositionalRuleMoves", "<style>tr:nth-child(2) td{font-weight:bold;padding:9px}</style>",
     "<table><tbody><tr><td>a1</td></tr><tr><td>a2</td></tr><tr><td>a3</td></tr></tbody></table>",
     "<table><tbody><tr><td>n</td></tr><tr><td>a1</td></tr><tr><td>a2</td></tr><tr><td>a3</td></tr></tbody></table>", 1},
    // Another sheet: nothing is reused.
    {"SheetChanged", "<style>td{color:#0000c0}</style>", "<table><tr><td>a1</td><td>b1</td></tr></table>",
     "<table><tr><td>a1</td><td>b1</td></tr></table><style>td{color:#00c000}</style>", 0},
    // A cell that moved to another column, and one whose row lost a cell, are built again.
    {"ColumnAndRowShapeChanged", "",
     "<table><tr><td>a1</td><td>b1</td><td>c1</td></tr><tr><td>a2</td><td>b2</td></tr></table>",
     "<table><tr><td>b1</td><td>a1</td><td>c1</td></tr><tr><td>a2</td></tr></table>", 1},
    // The scroll bar took its room after the load: cells keep their build where the width reaches
    // no style, and not where a rule for the narrower width restyles them or a percentage in a
    // flex box would arrange them anew.
    {"NarrowerPlain", "", "<table><tr><td>a1</td><td style=\"width:30%\">b1</td></tr></table>",
     "<table><tr><td>a1</td><td style=\"width:30%\">b1</td></tr></table>", 2, 786},
    {"NarrowerMediaRule", "<style>@media (max-width:790px){td.n{color:#c00000;padding:7px}}</style>",
     "<table><tr><td class=\"n\">a1</td><td>b1</td></tr></table>",
     "<table><tr><td class=\"n\">a1</td><td>b1</td></tr></table>", 1, 786},
    {"NarrowerFlex", "",
     "<table><tr><td><div style=\"display:flex\"><span style=\"width:60%\">x</span><span>y</span></div></td><td>b1</td></tr></table>",
     "<table><tr><td><div style=\"display:flex\"><span style=\"width:60%\">x</span><span>y</span></div></td><td>b1</td></tr></table>", 1,
     300},
    // Cells the memo does not keep: an image and a row span.
    {"ImagesAndSpansBuilt", "",
     "<table><tr><td><img src=\"a.png\" width=\"4\" height=\"4\"></td><td rowspan=\"2\">b</td></tr><tr><td>c</td></tr></table>",
     "<table><tr><td><img src=\"a.png\" width=\"4\" height=\"4\"></td><td rowspan=\"2\">b</td></tr><tr><td>c</td></tr></table>", 1},
};

class LayoutCellMemoTest : public testing::TestWithParam<TMemoCase> {};

TEST_P(LayoutCellMemoTest, ReusedCellsEqualAFreshBuild)
{
  const TMemoCase& C = GetParam();
  const QString Before = Page(C.Head, C.Before), After = Page(C.Head, C.After);
  THtmlLayoutCellMemo Memo;
  {
    const THtmlLayoutCellMemoScope Scope(&Memo, false);
    const QList<THtmlLayoutBlock> Recorded = BuildHtmlLayout(Before, 800, 0, QString());
    // Recording leaves the build as it was.
    EXPECT_EQ(FirstDifference(Recorded, BuildHtmlLayout(Before, 800, 0, QString())), std::string());
  }
  EXPECT_EQ(Memo.Reused(), 0);
  QList<THtmlLayoutBlock> Patched;
  {
    const THtmlLayoutCellMemoScope Scope(&Memo, true);
    Patched = BuildHtmlLayout(After, C.AfterWidth, 0, QString());
  }
  const QList<THtmlLayoutBlock> Fresh = BuildHtmlLayout(After, C.AfterWidth, 0, QString());
  EXPECT_EQ(FirstDifference(Patched, Fresh), std::string());
  EXPECT_EQ(Memo.Reused(), C.Reused);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellMemoTest, testing::ValuesIn(kMemoCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Only the build the scope is for uses the memo; without a scope nothing is recorded.
TEST(LayoutCellMemo, OnlyUnderItsScope)
{
  const QString Html = Page("", "<table><tr><td>a</td><td>b</td></tr></table>");
  THtmlLayoutCellMemo Memo;
  BuildHtmlLayout(Html, 800, 0, QString());
  EXPECT_EQ(Memo.Size(), 0);
  {
    const THtmlLayoutCellMemoScope Scope(&Memo, false);
    BuildHtmlLayout(Html, 800, 0, QString());
  }
  EXPECT_EQ(Memo.Size(), 2);
  BuildHtmlLayout(Html, 800, 0, QString());
  EXPECT_EQ(Memo.Reused(), 0);
}

}  // namespace
