// Table paint items: which rows one item covers (table keys compared without case, a blank key
// a single row), the item kind, the first row's table fields, and the cell report of a built
// scene (column widths, row heights, cells with the ids of their elements, nested tables under
// the page's rules).
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.TableItems.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

THtmlLayoutBlock Row(const QString& AKey, const QString& AText, int32_t ARowIndex)
{
  THtmlLayoutBlock B;
  B.Kind = mlbTableRow;
  B.Opacity = 1;
  B.FontSize = 16;
  B.FontFamily = QStringLiteral("Liberation Sans");
  B.TableKey = AKey;
  B.TableRowIndex = ARowIndex;
  B.TableColumnCount = 1;
  B.TableBackgroundColor = 0xFFEEDDCCu;
  B.TableBorderRadius = 3;
  THtmlLayoutCell C;
  C.Text = AText;
  C.FontSize = 16;
  C.FontFamily = B.FontFamily;
  C.ColSpan = 1;
  C.RowSpan = 1;
  C.Opacity = 1;
  B.CellItems.append(C);
  B.Cells.append(AText);
  return B;
}

struct TRunCase {
  const char* Name;
  QList<const char*> Keys;
  int Start;
  int Last;
  THtmlPaintItemKind Kind;
};

const TRunCase kRunCases[] = {
    {"KeysIgnoreCase", {"t1", "T1", "t2"}, 0, 1, mpiTableGroup},
    {"NextKeyStartsNewItem", {"t1", "T1", "t2"}, 2, 2, mpiTableRow},
    {"BlankKeyIsOneRow", {"", "", ""}, 0, 0, mpiTableRow},
    {"SingleKeyedRow", {"k"}, 0, 0, mpiTableRow},
};

class TableRunTest : public testing::TestWithParam<TRunCase> {};

TEST_P(TableRunTest, CoversRun)
{
  const TRunCase& C = GetParam();
  QList<THtmlLayoutBlock> Blocks;
  for (int I = 0; I < C.Keys.size(); ++I)
    Blocks.append(Row(QString::fromLatin1(C.Keys[I]), QStringLiteral("cell %1").arg(I), I));
  THtmlPaintItem Item;
  int Last = -1;
  float Flow = 0;
  ASSERT_TRUE(BuildTableGroupItem(Blocks, C.Start, 20, 0, 500, 0, 500, nullptr, nullptr, THtmlLayoutKernel(), Item, Last,
                                  Flow));
  EXPECT_EQ(Last, C.Last);
  EXPECT_EQ(Item.Kind, C.Kind);
  EXPECT_EQ(Item.TableRowRects.size(), C.Last - C.Start + 1);
  EXPECT_EQ(Item.FillColor, 0xFFEEDDCCu);
  EXPECT_FLOAT_EQ(Item.CornerRadius, 3);
  EXPECT_NEAR(Item.Rect.top(), 20, 0.01);
  EXPECT_GT(Item.Rect.height(), 0);
  EXPECT_FLOAT_EQ(Flow, float(Item.Rect.bottom()));
}

INSTANTIATE_TEST_SUITE_P(Scene, TableRunTest, testing::ValuesIn(kRunCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TableItem, NoTableRowGivesNoItem)
{
  THtmlLayoutBlock P;
  P.Kind = mlbParagraph;
  THtmlPaintItem Item;
  int Last = -1;
  float Flow = 0;
  EXPECT_FALSE(BuildTableGroupItem({P}, 0, 0, 0, 500, 0, 500, nullptr, nullptr, THtmlLayoutKernel(), Item, Last, Flow));
  EXPECT_FALSE(BuildTableGroupItem({P}, 3, 0, 0, 500, 0, 500, nullptr, nullptr, THtmlLayoutKernel(), Item, Last, Flow));
  EXPECT_EQ(Last, 3);
}

TEST(TableItem, OpacityOfFirstRowIsClamped)
{
  THtmlLayoutBlock B = Row(QStringLiteral("o"), QStringLiteral("x"), 0);
  B.Opacity = 7;
  THtmlPaintItem Item;
  int Last = -1;
  float Flow = 0;
  ASSERT_TRUE(BuildTableGroupItem({B}, 0, 0, 0, 500, 0, 500, nullptr, nullptr, THtmlLayoutKernel(), Item, Last, Flow));
  EXPECT_FLOAT_EQ(Item.Opacity, 1);
}

TEST(TableReport, CellsCarryIdsRowsAndColumns)
{
  const QString Html = QStringLiteral(
      "<!doctype html><body style='margin:0;font-family:Liberation Sans'><table id='t'>"
      "<tr><td id='a'>one</td><td id='b'>two</td></tr><tr><td id='c' colspan='2'>three</td></tr>"
      "<tr><td>no id</td><td id='d'>four</td></tr></table></body>");
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 400);
  const QList<THtmlTableReport> Tables = CollectSceneTableReports(Scene.Items, Html);
  ASSERT_EQ(Tables.size(), 1);
  const THtmlTableReport& T = Tables[0];
  EXPECT_EQ(T.ColumnWidths.size(), 2);
  EXPECT_EQ(T.RowHeights.size(), 3);
  QStringList Ids;
  for (const THtmlTableCellReport& C : T.Cells) Ids << (C.Id.isEmpty() ? QStringLiteral("-") : C.Id);
  EXPECT_EQ(Ids.join(u','), u"a,b,c,-,d");
  ASSERT_EQ(T.Cells.size(), 5);
  EXPECT_EQ(T.Cells[2].ColSpan, 2);
  EXPECT_NEAR(T.Cells[2].Rect.left(), T.Cells[0].Rect.left(), 0.01);
  EXPECT_NEAR(T.Cells[2].Rect.right(), T.Cells[1].Rect.right(), 0.01);
  EXPECT_GE(T.Cells[3].Rect.top(), T.Cells[2].Rect.bottom() - 0.01);
  EXPECT_TRUE(T.Rect.contains(T.Cells[4].Rect.center()));
}

// A table in a cell is laid out as a document of its own: the page's rules reach its cells, and
// its body takes no margins (whatever the page's body rule says), so the table starts at the
// cell's content edge.
TEST(TableReport, NestedTableCellsFollowThePageRules)
{
  struct TCase {
    const char* Rules;
    float Padding;  // of every cell, by the page's rule
  };
  const TCase kCases[] = {{"td{padding:10px}", 10}, {"body{margin:30px} td{padding:6px}", 6}, {"", 1}};
  for (const TCase& C : kCases) {
    const QString Html = QStringLiteral("<!doctype html><head><style>body{font-family:'Liberation Sans';font-size:16px;"
                                        "line-height:20px} %1</style></head><body><table border=1><tr><td id='o'><table border=1><tr>"
                                        "<td id='i'>inner</td><td>cell</td></tr></table></td><td>side</td></tr></table></body>")
                             .arg(QString::fromLatin1(C.Rules));
    const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 600);
    const QList<THtmlTableReport> Tables = CollectSceneTableReports(Scene.Items, Html);
    ASSERT_EQ(Tables.size(), 2) << C.Rules;
    ASSERT_EQ(Tables[0].Cells.size(), 2);
    ASSERT_EQ(Tables[1].Cells.size(), 2);
    const QRectF Outer = Tables[0].Cells[0].Rect, Inner = Tables[1].Cells[0].Rect;
    EXPECT_EQ(Tables[1].Cells[0].Id, u"i");
    // Every cell and table has a 1 px border; a table spaces its cells by 2 px.
    EXPECT_NEAR(Inner.height(), 20 + 2 * C.Padding + 2, 0.5) << C.Rules;
    EXPECT_NEAR(Inner.top() - Outer.top(), 1 + C.Padding + 1 + 2, 0.5) << C.Rules;
    EXPECT_NEAR(Outer.height(), 2 + 2 * C.Padding + Inner.height() + 6, 0.5) << C.Rules;
  }
}

// A layout table the builder makes a container (one full-width cell centring a table) reports the
// table of its nested scene, one level down, with its cells' ids, inside the container's box.
TEST(TableReport, TablesInAContainersNestedScene)
{
  const QString Html = QStringLiteral("<!doctype html><head><style>body{font-family:'Liberation Sans';font-size:16px;"
                                      "line-height:20px} td{padding:4px}</style></head><body><table role='presentation' "
                                      "width='100%'><tr><td align='center'><table role='presentation' width='200' "
                                      "cellpadding='0' cellspacing='0'><tr><td id='a'>One</td></tr><tr><td id='b'>Two</td>"
                                      "</tr></table></td></tr></table></body>");
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 600);
  const auto Container = std::find_if(Scene.Items.cbegin(), Scene.Items.cend(),
                                      [](const THtmlPaintItem& I) { return I.Kind == mpiContainer && !I.NestedHtml.isEmpty(); });
  ASSERT_NE(Container, Scene.Items.cend()) << "the outer table is no longer a container: this test needs another page";
  const QList<THtmlTableReport> Tables = CollectSceneTableReports(Scene.Items, Html);
  ASSERT_EQ(Tables.size(), 1);
  EXPECT_EQ(Tables[0].Depth, 1);
  ASSERT_EQ(Tables[0].Cells.size(), 2);
  EXPECT_EQ(Tables[0].Cells[0].Id, u"a");
  EXPECT_EQ(Tables[0].Cells[1].Id, u"b");
  EXPECT_TRUE(Container->Rect.contains(Tables[0].Rect)) << "the table lies in its container";
  EXPECT_NEAR(Tables[0].Rect.width(), 200, 0.5);
  EXPECT_NEAR(Tables[0].Rect.center().x(), Container->Rect.center().x(), 1.0) << "centred by its cell";
}

// Two layout tables of large cells with a percentage width each, one cell holding a word longer
// than its share: that column is kept as wide as the word and the other takes what is left, in
// a mail-style table (width attributes) and in the python index's (width styles, entries in a
// definition list). Chromium 156's cell widths at 800 px; our measure of the cells' content runs
// up to 13 px wider than Chromium's, against the 88 to 122 px of an even split.
TEST(TableReport, PercentCellsKeepTheirLongestWord)
{
  QString Entries, Items;
  for (int I = 0; I < 40; ++I) Entries += QStringLiteral("entry%1 (module) ").arg(I);
  for (int I = 0; I < 60; ++I) Items += QStringLiteral("item%1 ").arg(I);
  const QString Long = QStringLiteral("averyveryverylongunbreakableidentifier_with_more_characters_to_it");
  const QString Html =
      QStringLiteral("<!doctype html><body style='margin:0;font-family:Liberation Sans;font-size:16px'>"
                     "<table role='presentation' width='100%'><tr><td width='50%' valign='top'><p>%1</p><p>%2</p><p>%1</p></td>"
                     "<td width='50%' valign='top'><p>%3</p><p>%3</p></td></tr></table>"
                     "<table style='width:100%'><tr><td style='width:33%;vertical-align:top'><dl><dt>%1</dt><dt>%2</dt>"
                     "<dt>%1</dt></dl></td><td style='width:33%;vertical-align:top'><dl><dt>%3</dt><dt>%3</dt></dl></td>"
                     "</tr></table></body>")
          .arg(Entries, Long, Items);
  const QList<THtmlTableReport> Tables = CollectSceneTableReports(BuildHtmlPaintScene(Html, 800).Items, Html);
  ASSERT_EQ(Tables.size(), 2);
  const float Chromium[2][2] = {{485.81f, 308.19f}, {508.89f, 285.11f}};
  for (int T = 0; T < 2; ++T) {
    ASSERT_EQ(Tables[T].Cells.size(), 2) << "table " << T;
    for (int C = 0; C < 2; ++C)
      EXPECT_NEAR(Tables[T].Cells[C].Rect.width(), Chromium[T][C], 0.5) << "table " << T << ", cell " << C;
  }
}

// A long full-width index whose first column has only empty cells (the python module index's
// column of hidden togglers): that column is as wide as its cells' padding, the default 1 px a
// side and 2 px by a rule, and the names and descriptions share the rest. Chromium 156's widths
// of the first row at 800 px; before, the empty column took 45 px.
TEST(TableReport, EmptyColumnIsItsPaddingWide)
{
  QString Rows;
  for (int I = 0; I < 24; ++I)
    Rows += QStringLiteral("<tr><td></td><td>name%1</td><td>A description of the module number %1 that runs on for a "
                           "while longer than one line of the table would hold at this width</td></tr>")
                .arg(I);
  const QString Html = QStringLiteral("<!doctype html><head><style>table.pad td{padding:2px}</style></head>"
                                      "<body style='margin:0;font-family:Liberation Sans;font-size:16px'>"
                                      "<table style='width:100%'>%1</table><table class='pad' style='width:100%'>%1</table></body>")
                           .arg(Rows);
  const QList<THtmlTableReport> Tables = CollectSceneTableReports(BuildHtmlPaintScene(Html, 800).Items, Html);
  ASSERT_EQ(Tables.size(), 2);
  const float Chromium[2][3] = {{2, 59.83f, 730.17f}, {4, 61.83f, 726.17f}};
  for (int T = 0; T < 2; ++T) {
    ASSERT_GE(Tables[T].Cells.size(), 3) << "table " << T;
    EXPECT_NEAR(Tables[T].Cells[0].Rect.width(), Chromium[T][0], 0.5) << "table " << T;
    for (int C = 1; C < 3; ++C)
      EXPECT_NEAR(Tables[T].Cells[C].Rect.width(), Chromium[T][C], 1) << "table " << T << ", cell " << C;
  }
}

}  // namespace

namespace {

// A form control in a cell becomes an item of its own, inside its cell.
TEST(TableItem, FormControlInCellGetsItsItem)
{
  const QString Html = QStringLiteral(
      "<!doctype html><body style='margin:0;font-family:Liberation Sans'><table><tr><td>Name</td>"
      "<td><input type='text' name='n' value='x'></td></tr></table></body>");
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 400);
  const THtmlPaintItem* Table = nullptr;
  const THtmlPaintItem* Control = nullptr;
  for (const THtmlPaintItem& I : Scene.Items) {
    if (I.Kind == mpiTableRow || I.Kind == mpiTableGroup) Table = &I;
    if (I.FormControlKind != hfckNone) Control = &I;
  }
  ASSERT_TRUE(Table && Control);
  ASSERT_EQ(Table->CellRects.size(), 2);
  EXPECT_TRUE(Table->CellRects[1].adjusted(-0.5, -0.5, 0.5, 0.5).contains(Control->Rect)) << "control inside its cell";
}

}  // namespace
