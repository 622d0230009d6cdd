// The automatic table solve: the one-column fast path against the full solve, column sources
// from group metrics, placement, cell rectangles and metadata, text clipping, and hostile sizes.

#include "html/scene/FvHtml.Scene.TableSolve.h"

#include "html/css/FvHtml.CssDocument.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/scene/FvHtml.Scene.TableMetrics.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

THtmlLayoutCell TextCell(const QString& AText, int32_t AColumn, int32_t ASpan = 1)
{
  THtmlLayoutCell C;
  C.Text = AText;
  C.ColumnIndex = AColumn;
  C.ColSpan = ASpan;
  C.RowSpan = 1;
  C.FontSize = 14;
  return C;
}

THtmlLayoutBlock Row(const QString& AKey, int32_t AIndex, const QList<THtmlLayoutCell>& ACells)
{
  THtmlLayoutBlock B;
  B.Kind = mlbTableRow;
  B.TableKey = AKey;
  B.TableRowIndex = AIndex;
  int32_t Count = 0;
  for (const THtmlLayoutCell& C : ACells) {
    B.CellItems.append(C);
    B.Cells.append(C.Text);
    Count = std::max(Count, C.ColumnIndex + std::max(1, C.ColSpan));
  }
  B.TableColumnCount = Count;
  return B;
}

void ExpectNear(const QRectF& A, const QRectF& B, const std::string& AWhat)
{
  EXPECT_NEAR(A.left(), B.left(), 0.01) << AWhat;
  EXPECT_NEAR(A.top(), B.top(), 0.01) << AWhat;
  EXPECT_NEAR(A.right(), B.right(), 0.01) << AWhat;
  EXPECT_NEAR(A.bottom(), B.bottom(), 0.01) << AWhat;
}

bool AllFinite(const THtmlSolvedTableLayout& L)
{
  auto Ok = [](const QRectF& R) {
    return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.right()) && std::isfinite(R.bottom());
  };
  if (!Ok(L.Rect)) return false;
  for (const QRectF& R : L.TableRowRects)
    if (!Ok(R)) return false;
  for (const QRectF& R : L.CellRects)
    if (!Ok(R)) return false;
  return true;
}


}  // namespace

// The fast path must agree with the full column solve wherever it applies.
void ExpectFastPathMatchesFullSolve(const QList<THtmlLayoutBlock>& ARows, float AWidth, const std::string& AName)
{
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout Fast, Full;
  ASSERT_TRUE(TrySolveSingleColumnTable(ARows, 0, 10, AWidth, 0, AWidth, nullptr, Empty, -1, Fast)) << AName;
  SolveAutoTableLayout(Full, ARows, 0, 10, AWidth, 0, AWidth, nullptr, nullptr, Empty, -1, nullptr, false);
  EXPECT_EQ(Full.SolverTrace.WidthSource, QStringLiteral("computed")) << AName;
  ASSERT_EQ(Fast.CellRects.size(), Full.CellRects.size()) << AName;
  ASSERT_FALSE(Fast.CellRects.isEmpty()) << AName;
  for (int I = 0; I < Fast.CellRects.size(); ++I) ExpectNear(Fast.CellRects[I], Full.CellRects[I], AName + " cell " + std::to_string(I));
  for (int I = 0; I < Fast.TableRowRects.size(); ++I)
    ExpectNear(Fast.TableRowRects[I], Full.TableRowRects[I], AName + " row " + std::to_string(I));
  // The fast path does not widen its rectangle over relatively moved rows; the full solve does.
  QRectF Covered = Fast.Rect;
  for (const QRectF& R : Fast.TableRowRects) Covered = Covered.united(R);
  for (const QRectF& R : Fast.CellRects) Covered = Covered.united(R);
  ExpectNear(Covered, Full.Rect, AName + " table");
}

// One-column stacks whose column is as wide as the table's content box (a stated table width
// with its cell width, or images that fill it): the cases mail builders emit; a stated width with
// room to spare, and one below its cell's minimum that grows to it with its chrome (the full
// solve once left the chrome out, 4 px narrower). An auto-width text column is the solver's to
// narrow and is left out.
TEST(HtmlTableSolve, FastPathEqualsFullSolveForOneColumnStacks)
{
  const QList<THtmlLayoutBlock> Base{Row(QStringLiteral("t"), 0, {TextCell(QStringLiteral("Hello world, a newsletter section"), 0)}),
                                     Row(QStringLiteral("t"), 1, {TextCell(QStringLiteral("Second row"), 0)}),
                                     Row(QStringLiteral("t"), 2, {TextCell(QStringLiteral("third"), 0)})};
  QList<THtmlLayoutBlock> Px = Base;
  Px[0].WidthPx = 600;
  Px[0].TableColumnHints = {600};
  ExpectFastPathMatchesFullSolve(Px, 640, "width 600");

  QList<THtmlLayoutBlock> Pct = Base;
  Pct[0].WidthPercent = 100;
  Pct[0].TableCellSpacing = 3;
  Pct[0].TablePaddingLeft = Pct[0].TablePaddingTop = 7;
  Pct[0].TableColumnHints = {640 - 7 - 6};
  ExpectFastPathMatchesFullSolve(Pct, 640, "width 100% with chrome");

  QList<THtmlLayoutBlock> Tall = Base;
  Tall[0].WidthPx = 500;
  Tall[0].TableHeightPx = 400;
  Tall[0].TableColumnHints = {500};
  Tall[1].CellItems[0].PaddingTop = 12;
  Tall[1].CellItems[0].HeightPx = 60;
  Tall[2].PositionKind = mpRelative;
  Tall[2].HasPositionTop = true;
  Tall[2].PositionTopPx = 5;
  ExpectFastPathMatchesFullSolve(Tall, 640, "fixed height, relative row");

  QList<THtmlLayoutBlock> Images;
  for (int I = 0; I < 3; ++I) {
    THtmlLayoutCell C = TextCell(QString(), 0);
    C.ImageUrl = QStringLiteral("https://example.com/banner%1.png").arg(I);
    C.ImageWidth = 600;
    C.ImageHeight = float(40 + 30 * I);
    Images.append(Row(QStringLiteral("img"), I, {C}));
  }
  Images[0].TableIsPresentation = true;
  Images[0].TableColumnHints = {600};
  Images[0].WidthPx = 600;
  ExpectFastPathMatchesFullSolve(Images, 600, "image stack");

  for (const float Spacing : {0.0f, 2.0f}) {
    QList<THtmlLayoutBlock> Roomy = Base;
    Roomy[0].WidthPx = 300;
    Roomy[0].TableCellSpacing = Spacing;
    ExpectFastPathMatchesFullSolve(Roomy, 640, "width 300 in 640, spacing " + std::to_string(int(Spacing)));
    Roomy[0].TableColumnHints = {300};
    ExpectFastPathMatchesFullSolve(Roomy, 640, "width 300 in 640 with its hint, spacing " + std::to_string(int(Spacing)));
    // A width below the cell's minimum grows to it and the chrome, offered room or not.
    QList<THtmlLayoutBlock> Grown{Row(QStringLiteral("g"), 0, {TextCell(QStringLiteral("Internationalisation"), 0)}),
                                  Row(QStringLiteral("g"), 1, {TextCell(QStringLiteral("Two"), 0)})};
    Grown[0].WidthPx = 60;
    Grown[0].TableCellSpacing = Spacing;
    ExpectFastPathMatchesFullSolve(Grown, 320, "width 60 below the minimum, spacing " + std::to_string(int(Spacing)));
  }
  Images[0].TableCellSpacing = 4;
  Images[0].TableColumnHints = {592};
  ExpectFastPathMatchesFullSolve(Images, 600, "image stack with spacing");
}

// Every one-column table the fast path takes in the newsletter fixtures, at the page's top and in
// the nested HTML of its containers and cells, at three widths, placed by the layout kernel of its
// blocks as the scene places it: the same cell and row rectangles as the full solve, except where
// a rule of one path alone decides (printed): a nested table's own minimum widens the full
// solve's rectangle only, and the fast path alone places a sized presentation table by its
// text-align. The nested HTML is measured under the page's rules at the page's width, as built.
struct TLaidOutPage {
  QList<THtmlLayoutBlock> Blocks;
  THtmlLayoutKernel Kernel;
  std::vector<std::pair<int, int>> OneColumnTables;  // first block, count
};

// AStyles: the page's style elements, which its nested HTML is laid out with.
void CollectOneColumnTables(const QString& AHtml, const QString& AStyles, float AWidth, int ADepth,
                            std::vector<std::shared_ptr<TLaidOutPage>>& AOut)
{
  auto Page = std::make_shared<TLaidOutPage>();
  Page->Blocks = BuildHtmlLayout(AHtml, AWidth, 0, ADepth > 0 ? AStyles : QString());
  const QList<THtmlLayoutBlock>& Blocks = Page->Blocks;
  for (int I = 0; I < Blocks.size();) {
    const THtmlLayoutBlock& B = Blocks[I];
    if (ADepth < 6 && !B.NestedHtml.trimmed().isEmpty())
      CollectOneColumnTables(BuildBlockNestedHtml(B), AStyles, AWidth, ADepth + 1, AOut);
    if (B.Kind != mlbTableRow || B.TableKey.trimmed().isEmpty()) {
      ++I;
      continue;
    }
    int End = I + 1;
    while (End < Blocks.size() && Blocks[End].Kind == mlbTableRow &&
           Blocks[End].TableKey.compare(B.TableKey, Qt::CaseInsensitive) == 0)
      ++End;
    const QList<THtmlLayoutBlock> Rows = Blocks.mid(I, End - I);
    if (IsSingleColumnStackTable(Rows.first(), BuildTableModel(Rows))) Page->OneColumnTables.emplace_back(I, End - I);
    for (const THtmlLayoutBlock& R : Rows)
      for (const THtmlLayoutCell& C : R.CellItems)
        if (ADepth < 6 && !C.NestedHtml.trimmed().isEmpty())
          CollectOneColumnTables(BuildCellInheritedNestedHtml(C, C.NestedHtml), AStyles, AWidth, ADepth + 1, AOut);
    I = End;
  }
  if (Page->OneColumnTables.empty()) return;
  Page->Kernel = BuildHtmlLayoutKernel(Page->Blocks, AWidth);
  AOut.push_back(Page);
}

TEST(HtmlTableSolve, FastPathEqualsFullSolveOnTheNewsletterFixtures)
{
  const QDir Dir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters"));
  const QStringList Files = Dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(Files.isEmpty());
  int Compared = 0, ByRule = 0, Pages = 0;
  for (const QString& F : Files) {
    const QString Html = QString::fromUtf8(FvTestReadFile(Dir.filePath(F)));
    bool Counted = false;
    for (const float Width : {320.0f, 600.0f, 800.0f}) {
      const THtmlNestingContextScope Nesting(ExtractEmbeddedStyleBlock(Html), Width, nullptr);
      std::vector<std::shared_ptr<TLaidOutPage>> Laid;
      CollectOneColumnTables(Html, ExtractEmbeddedStyleBlock(Html), Width, 0, Laid);
      for (const std::shared_ptr<TLaidOutPage>& P : Laid)
        for (const auto& [First, Count] : P->OneColumnTables) {
          const QList<THtmlLayoutBlock> Rows = P->Blocks.mid(First, Count);
          const std::string Name =
              F.toStdString() + " @" + std::to_string(int(Width)) + " " + Rows.first().TableKey.toStdString();
          THtmlSolvedTableLayout Fast, Full;
          if (!TrySolveSingleColumnTable(Rows, 0, 10, Width, 0, Width, nullptr, P->Kernel, First, Fast)) continue;
          SolveAutoTableLayout(Full, Rows, 0, 10, Width, 0, Width, nullptr, nullptr, P->Kernel, First, nullptr, false);
          ++Compared;
          Counted = true;
          // Both paths grow a table to the width the page keeps a nested table at; the full
          // solve's cell minimum also counts the nested table's own, with the widths its cells
          // state, which give way in browsers: a difference by rule, printed.
          if (Full.Rect.width() > Fast.Rect.width() + 0.5) {
            ++ByRule;
            std::printf("  intended difference %s: fast path %.1f px wide, full solve %.1f px\n", Name.c_str(),
                        Fast.Rect.width(), Full.Rect.width());
            continue;
          }
          // A presentation table with a width of its own is placed by its text-align in the fast
          // path only.
          const THtmlLayoutBlock& B = Rows.first();
          const bool Aligned = B.TableIsPresentation && !B.MarginLeftAuto && !B.MarginRightAuto && B.FloatKind == mfNone &&
                               (B.TextAlign == mtaCenter || B.TextAlign == mtaRight);
          if (Aligned && std::fabs(Fast.Rect.left() - Full.Rect.left()) > 0.01) {
            ++ByRule;
            std::printf("  intended difference %s: aligned by its text-align, fast path at x %.1f, full solve at %.1f\n",
                        Name.c_str(), Fast.Rect.left(), Full.Rect.left());
            continue;
          }
          ASSERT_EQ(Fast.CellRects.size(), Full.CellRects.size()) << Name;
          for (int I = 0; I < Fast.CellRects.size(); ++I)
            ExpectNear(Fast.CellRects[I], Full.CellRects[I], Name + " cell " + std::to_string(I));
          ASSERT_EQ(Fast.TableRowRects.size(), Full.TableRowRects.size()) << Name;
          for (int I = 0; I < Fast.TableRowRects.size(); ++I)
            ExpectNear(Fast.TableRowRects[I], Full.TableRowRects[I], Name + " row " + std::to_string(I));
        }
    }
    Pages += Counted;
  }
  std::printf("one-column tables of the newsletter fixtures through the fast path: %d (from %d of %lld pages), %d of them"
              " as the full solve, %d apart by a rule of one path\n",
              Compared, Pages, static_cast<long long>(Files.size()), Compared - ByRule, ByRule);
  EXPECT_GT(Compared, 0);
}

TEST(HtmlTableSolve, QualifyingOneColumnStacks)
{
  QList<THtmlLayoutBlock> Rows{Row(QStringLiteral("s"), 0, {TextCell(QStringLiteral("any text"), 0)}),
                               Row(QStringLiteral("s"), 1, {TextCell(QStringLiteral("more"), 0)})};
  const auto Qualifies = [](const QList<THtmlLayoutBlock>& R) { return IsSingleColumnStackTable(R[0], BuildTableModel(R)); };
  EXPECT_FALSE(Qualifies(Rows));  // no width, text cells
  Rows[0].WidthPx = 600;
  EXPECT_TRUE(Qualifies(Rows));
  QList<THtmlLayoutBlock> Two = Rows;
  Two[1] = Row(QStringLiteral("s"), 1, {TextCell(QStringLiteral("x"), 0), TextCell(QStringLiteral("y"), 1)});
  EXPECT_FALSE(Qualifies(Two));
  QList<THtmlLayoutBlock> Spanning = Rows;
  Spanning[0].CellItems[0].RowSpan = 2;
  EXPECT_FALSE(Qualifies(Spanning));

  // Unsized: image-only cells qualify.
  THtmlLayoutCell Img = TextCell(QString(), 0);
  Img.ImageUrl = QStringLiteral("https://example.com/banner.png");
  QList<THtmlLayoutBlock> Images{Row(QStringLiteral("i"), 0, {Img})};
  Images[0].TableIsPresentation = true;
  EXPECT_TRUE(Qualifies(Images));
  Images[0].CellItems[0].BackgroundColor = 0xFFFF0000u;
  EXPECT_FALSE(Qualifies(Images));
}

TEST(HtmlTableSolve, NarrowTableWidenedToEighty)
{
  QList<THtmlLayoutBlock> Rows{Row(QStringLiteral("n"), 0, {TextCell(QStringLiteral("x"), 0)})};
  Rows[0].WidthPx = 40;
  THtmlSolvedTableLayout L;
  ASSERT_TRUE(TrySolveSingleColumnTable(Rows, 0, 0, 600, 0, 600, nullptr, THtmlLayoutKernel(), -1, L));
  EXPECT_NEAR(L.Rect.width(), 80, 0.01);
}

// A fixed-layout table narrower than the stated widths of its first row's cells grows to hold
// them, past the offered width if need be; columns without a width share what is left.
TEST(HtmlTableSolve, FixedTableGrowsToItsStatedColumns)
{
  struct TCase {
    const char* Name;
    float TableWidth, Offered, Spacing;
    QList<float> CellWidths;  // 0: no width
    float Table;              // expected table width
    QList<float> Columns;
  };
  const TCase kCases[] = {
      {"columns wider than the table", 300, 600, 2, {108, 200}, 314, {108, 200}},
      {"columns that fit", 300, 600, 2, {108, 0}, 300, {108, 186}},
      {"past the offered width", 100, 80, 0, {60, 60}, 120, {60, 60}},
  };
  const THtmlLayoutKernel Empty;
  for (const TCase& C : kCases) {
    QList<THtmlLayoutCell> Cells;
    for (int I = 0; I < C.CellWidths.size(); ++I) {
      Cells.append(TextCell(QStringLiteral("x"), I));
      Cells.last().WidthPx = C.CellWidths[I];
    }
    QList<THtmlLayoutBlock> Rows{Row(QStringLiteral("fx"), 0, Cells)};
    Rows[0].TableLayoutFixed = true;
    Rows[0].WidthPx = C.TableWidth;
    Rows[0].TableCellSpacing = C.Spacing;
    THtmlSolvedTableLayout L;
    SolveAutoTableLayout(L, Rows, 0, 0, C.Offered, 0, C.Offered, nullptr, nullptr, Empty, -1, nullptr, false);
    EXPECT_NEAR(L.Rect.width(), C.Table, 0.01) << C.Name;
    ASSERT_EQ(L.TableColumnWidths.size(), C.Columns.size()) << C.Name;
    for (int I = 0; I < C.Columns.size(); ++I) EXPECT_NEAR(L.TableColumnWidths[I], C.Columns[I], 0.01) << C.Name << " column " << I;
  }
}

// An automatic table whose width is below its columns' minimum grows to that minimum past the
// width it is offered, whether the width is stated in pixels, a percentage or the container's;
// a fixed-layout table keeps its stated width. The one-column fast path grows to its cell's minimum
// and the table's chrome.
TEST(HtmlTableSolve, WidthBelowMinimumGrowsToTheMinimum)
{
  const QList<THtmlLayoutCell> Cells{TextCell(QStringLiteral("Internationalisation"), 0),
                                     TextCell(QStringLiteral("Responsibilities"), 1)};
  const THtmlLayoutKernel Empty;
  enum TWidth { Pixels, Percent, Container };
  for (const TWidth Kind : {Pixels, Percent, Container}) {
    QList<THtmlLayoutBlock> Rows{Row(QStringLiteral("wb"), 0, Cells)};
    if (Kind == Percent) Rows[0].WidthPercent = 100;
    else if (Kind == Pixels) Rows[0].WidthPx = 100;
    Rows[0].TableCellSpacing = 2;
    THtmlSolvedTableLayout L;
    SolveAutoTableLayout(L, Rows, 0, 0, 100, 0, 600, nullptr, nullptr, Empty, -1, nullptr, false);
    ASSERT_EQ(L.TableColumnWidths.size(), 2);
    float Sum = 3 * 2;
    for (int I = 0; I < 2; ++I) {
      EXPECT_GE(L.TableColumnWidths[I], CellMinContentWidth(Cells[I]) - 0.01f) << Kind << " column " << I;
      Sum += L.TableColumnWidths[I];
    }
    EXPECT_NEAR(L.Rect.width(), Sum, 0.01) << Kind;
    EXPECT_GT(L.Rect.width(), 150) << Kind;
  }

  QList<THtmlLayoutBlock> Fixed{Row(QStringLiteral("wf"), 0, Cells)};
  Fixed[0].WidthPx = 100;
  Fixed[0].TableLayoutFixed = true;
  THtmlSolvedTableLayout L;
  SolveAutoTableLayout(L, Fixed, 0, 0, 100, 0, 600, nullptr, nullptr, Empty, -1, nullptr, false);
  EXPECT_NEAR(L.Rect.width(), 100, 0.01);

  QList<THtmlLayoutBlock> One{Row(QStringLiteral("wo"), 0, {Cells[0]}), Row(QStringLiteral("wo"), 1, {TextCell("Two", 0)})};
  One[0].WidthPx = 60;
  One[0].TableCellSpacing = 2;
  THtmlSolvedTableLayout Fast;
  ASSERT_TRUE(TrySolveSingleColumnTable(One, 0, 10, 320, 0, 320, nullptr, Empty, -1, Fast));
  ASSERT_EQ(Fast.TableColumnWidths.size(), 1);
  EXPECT_GE(Fast.TableColumnWidths[0], CellMinContentWidth(Cells[0]) - 0.01f);
  EXPECT_NEAR(Fast.Rect.width(), Fast.TableColumnWidths[0] + 4, 0.01);
}

TEST(HtmlTableSolve, GroupColumnsCachedAndSeeded)
{
  QList<THtmlLayoutBlock> Rows{
      Row(QStringLiteral("g"), 0, {TextCell(QStringLiteral("alpha"), 0), TextCell(QStringLiteral("beta gamma"), 1)}),
      Row(QStringLiteral("g"), 1, {TextCell(QStringLiteral("one"), 0), TextCell(QStringLiteral("two"), 1)})};
  Rows[0].WidthPx = 400;
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout Plain;
  SolveAutoTableLayout(Plain, Rows, 0, 0, 400, 0, 400, nullptr, nullptr, Empty, -1);
  ASSERT_EQ(Plain.TableColumnWidths.size(), 2);
  EXPECT_EQ(Plain.SolverTrace.WidthSource, QStringLiteral("computed"));
  const float Inner = float(Plain.TableRowRects[0].width());

  THtmlTableGroupMetricsMap Map;
  THtmlTableGroupMetrics G;
  G.ColumnWidths = {Inner * 0.25f + 0.5f, Inner * 0.75f};  // 0.5 px off: reused unchanged
  Map.insert(QStringLiteral("g"), G);
  THtmlSolvedTableLayout Cached;
  SolveAutoTableLayout(Cached, Rows, 0, 0, 400, 0, 400, &Map, nullptr, Empty, -1);
  EXPECT_EQ(Cached.SolverTrace.WidthSource, QStringLiteral("metrics-cached"));
  EXPECT_EQ(Cached.TableColumnWidths, G.ColumnWidths);

  Map[QStringLiteral("g")].ColumnWidths = {Inner * 0.6f, Inner * 0.5f};  // 10 % off: a seed
  THtmlSolvedTableLayout Seeded;
  SolveAutoTableLayout(Seeded, Rows, 0, 0, 400, 0, 400, &Map, nullptr, Empty, -1);
  EXPECT_EQ(Seeded.SolverTrace.WidthSource, QStringLiteral("computed+seed"));
  const QList<float> Seed = ScaleColumnWidths(Map[QStringLiteral("g")].ColumnWidths, Inner);
  const QList<float> Resolved = ResolveViewerTableColumnWidths(Seeded.TableModel, Inner, 2, {}, 0, false, false, true);
  ASSERT_EQ(Seeded.TableColumnWidths.size(), 2);
  for (int I = 0; I < 2; ++I) EXPECT_NEAR(Seeded.TableColumnWidths[I], 0.75f * Resolved[I] + 0.25f * Seed[I], 0.01);

  Map[QStringLiteral("g")].ColumnWidths = {Inner * 2, Inner};  // far off: computed
  THtmlSolvedTableLayout Far;
  SolveAutoTableLayout(Far, Rows, 0, 0, 400, 0, 400, &Map, nullptr, Empty, -1);
  EXPECT_EQ(Far.SolverTrace.WidthSource, QStringLiteral("computed"));
}

// A model the metrics cache gives back is measured as the rows' own: a later pass over fresh rows
// of the same table signs their pinned cells, while links and paint fields (which the metrics key
// leaves out) stay the model's, as its cells show them. The very rows the model was built of,
// laid out again, hold its cells as they are.
TEST(HtmlTableSolve, CachedModelSignsTheRowsCells)
{
  const auto Rows = [](const QString& ALink, float AOpacity) {
    THtmlLayoutCell Padded = TextCell(QStringLiteral("Rechnung padded"), 0);
    Padded.PaddingLeftPercent = 10;
    THtmlLayoutCell Linked = TextCell(QStringLiteral("Rechnung linked"), 1);
    Linked.LinkHref = ALink;
    Linked.Opacity = AOpacity;
    return QList<THtmlLayoutBlock>{Row(QStringLiteral("t"), 0, {Padded, Linked}),
                                   Row(QStringLiteral("t"), 1, {TextCell(QStringLiteral("Summe"), 0), TextCell(QStringLiteral("12,50"), 1)})};
  };
  const QString Link = QStringLiteral("http://m/a");
  struct TCase {
    const char* Name;
    QString Link;
    float Opacity;
    bool VeryRows;
  };
  const TCase Cases[] = {{"same rows", Link, 1, false},
                         {"another link", QStringLiteral("http://m/b"), 1, false},
                         {"another opacity", Link, 0.5f, false},
                         {"the very rows", Link, 1, true}};
  const THtmlLayoutKernel Empty;
  const QList<THtmlLayoutBlock> Built = Rows(Link, 1);
  for (const TCase& K : Cases) {
    ClearTableGroupMetricsCache();
    {
      const THtmlTableMeasureScope Memo;
      BuildTableGroupMetrics(Built, 500, false);  // fills the cache
    }
    ASSERT_EQ(TableGroupMetricsCacheCount(), 1);
    const QList<THtmlLayoutBlock> Fresh = K.VeryRows ? Built : Rows(K.Link, K.Opacity);
    THtmlSolvedTableLayout L;
    {
      const THtmlTableMeasureScope Memo;
      const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(Fresh, 500, false);
      EXPECT_EQ(TableGroupMetricsCacheCount(), 1) << K.Name;  // found, not stored again
      SolveAutoTableLayout(L, Fresh, 0, 0, 500, 0, 500, &Map, nullptr, Empty, 0);
    }
    EXPECT_TRUE(L.ModelCellsOfRows) << K.Name;
    EXPECT_EQ(L.ModelCellsAreRows, K.VeryRows) << K.Name;
    ASSERT_EQ(L.TableCells.size(), 4);
    for (qsizetype I = 0; I < L.TableCells.size(); ++I)
      EXPECT_EQ(L.TableCells[I].ContentResumeSignature, CellPaintSignature(L.CellItems[I], L.Cells[I]))
          << K.Name << " cell " << I;
  }
}

// A cell's paint signature is the one of the cell it shows, whether the solve takes the model of
// its own rows or the group's model of other rows under the same key, under one scene's memo as
// without: a percentage padding resolved at the cell's width, a link and plain cells.
TEST(HtmlTableSolve, CellSignaturesAsWithoutTheGroupPass)
{
  const auto Rows = [](const QString& AWord) {
    THtmlLayoutCell Padded = TextCell(AWord + QStringLiteral(" padded"), 0);
    Padded.PaddingLeftPercent = 10;
    THtmlLayoutCell Linked = TextCell(AWord + QStringLiteral(" linked"), 1);
    Linked.LinkHref = QStringLiteral("http://m/") + AWord;
    return QList<THtmlLayoutBlock>{Row(QStringLiteral("t"), 0, {Padded, Linked}),
                                   Row(QStringLiteral("t"), 1, {TextCell(AWord, 0), TextCell(AWord + AWord, 1)})};
  };
  const QList<THtmlLayoutBlock> First = Rows(QStringLiteral("Rechnung")), Second = Rows(QStringLiteral("Lieferung"));
  // Two runs of one key apart: the group's model is the second's.
  const QList<THtmlLayoutBlock> Blocks = First + QList<THtmlLayoutBlock>{THtmlLayoutBlock()} + Second;
  const THtmlLayoutKernel Empty;
  for (const bool Scoped : {false, true}) {
    std::optional<THtmlTableMeasureScope> Memo;
    if (Scoped) Memo.emplace();
    ClearTableGroupMetricsCache();
    const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(Blocks, 500, false);
    THtmlSolvedTableLayout A, B;
    SolveAutoTableLayout(A, Blocks.mid(0, 2), 0, 0, 500, 0, 500, &Map, nullptr, Empty, 0);
    SolveAutoTableLayout(B, Blocks.mid(3, 2), 0, 0, 500, 0, 500, &Map, nullptr, Empty, 3);
    EXPECT_FALSE(A.ModelCellsOfRows);
    EXPECT_TRUE(B.ModelCellsOfRows);
    Memo.reset();
    for (const THtmlSolvedTableLayout* L : {&A, &B}) {
      ASSERT_EQ(L->TableCells.size(), 4);
      EXPECT_NE(L->CellItems[0].PaddingLeft, 0);  // resolved at the cell's width
      for (qsizetype I = 0; I < L->TableCells.size(); ++I)
        EXPECT_EQ(L->TableCells[I].ContentResumeSignature, CellPaintSignature(L->CellItems[I], L->Cells[I]))
            << "scoped " << Scoped << " table " << (L == &A ? "A" : "B") << " cell " << I;
    }
  }
}

TEST(HtmlTableSolve, PlacementOfFloatsAndCentredTables)
{
  QList<THtmlLayoutBlock> Rows{Row(QStringLiteral("p"), 0, {TextCell(QStringLiteral("a"), 0), TextCell(QStringLiteral("b"), 1)})};
  Rows[0].WidthPx = 200;
  Rows[0].FloatKind = mfRight;
  Rows[0].MarginRight = 10;
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout L;
  SolveAutoTableLayout(L, Rows, 50, 0, 500, 0, 500, nullptr, nullptr, Empty, -1);
  EXPECT_NEAR(L.Rect.right(), 50 + 500 - 10, 0.01);
  EXPECT_GE(L.Rect.left(), 50);

  Rows[0].FloatKind = mfNone;
  Rows[0].MarginRight = 0;
  Rows[0].MarginLeftAuto = Rows[0].MarginRightAuto = true;
  SolveAutoTableLayout(L, Rows, 0, 0, 600, 0, 600, nullptr, nullptr, Empty, -1);
  EXPECT_NEAR(L.Rect.left() + L.Rect.width() / 2, 300, 0.5);

  Rows[0].TableHeightPx = 300;
  SolveAutoTableLayout(L, Rows, 0, 0, 600, 0, 600, nullptr, nullptr, Empty, -1);
  EXPECT_NEAR(L.Rect.height(), 300, 0.01);
  EXPECT_NEAR(L.TableRowRects[0].height(), 300, 0.01);
}

TEST(HtmlTableSolve, SolvedCellsSpansOffsetsAndSnippets)
{
  THtmlSolvedTableLayout L;
  QList<THtmlLayoutBlock> Rows{Row(QStringLiteral("c"), 0, {TextCell(QString(300, u'x'), 0, 3)}),
                               Row(QStringLiteral("c"), 1, {TextCell(QStringLiteral("a"), 0), TextCell(QStringLiteral("b"), 1),
                                                            TextCell(QStringLiteral("c"), 2)})};
  Rows[0].CellItems[0].RowSpan = 1;
  Rows[1].CellItems[0].RowSpan = 2;
  Rows.append(Row(QStringLiteral("c"), 2, {TextCell(QStringLiteral("e"), 1)}));
  Rows[2].CellItems[0].PositionKind = mpRelative;
  Rows[2].CellItems[0].HasPositionLeft = Rows[2].CellItems[0].HasPositionRight = true;
  Rows[2].CellItems[0].PositionLeftPx = 10;
  Rows[2].CellItems[0].PositionRightPx = 5;
  L.TableRows = Rows;
  L.TableModel = BuildTableModel(Rows);
  L.TableColumnWidths = {100, 50, 70};
  L.TableCellSpacing = 4;
  L.TableRowRects = {QRectF(10, 0, 228, 20), QRectF(10, 24, 228, 30), QRectF(10, 58, 228, 40)};
  BuildSolvedTableCells(L);
  ASSERT_EQ(L.CellRects.size(), L.TableModel.Cells.size());
  ASSERT_EQ(L.CellRects.size(), 5);
  ExpectNear(L.CellRects[0], QRectF(10, 0, 100 + 50 + 70 + 2 * 4, 20), "three columns");
  ExpectNear(L.CellRects[1], QRectF(10, 24, 100, 58 + 40 - 24), "two rows");
  ExpectNear(L.CellRects[4], QRectF(10 + 104 + 10, 58, 50, 40), "relative");
  EXPECT_EQ(L.Cells[0].size(), 300);
  EXPECT_EQ(L.TableCells[0].TextSnippet.size(), 160);
  EXPECT_EQ(L.TableCells[0].ColSpan, 3);
  EXPECT_EQ(L.TableCells[1].RowSpan, 2);
  EXPECT_EQ(L.TableCells[2].ContentResumeSignature, CellPaintSignature(L.CellItems[2], QStringLiteral("b")));
  EXPECT_EQ(OffsetRelativeCellRect(QRectF(0, 0, 1, 1), [] {
              THtmlLayoutCell C;
              C.PositionKind = mpRelative;
              C.HasPositionBottom = true;
              C.PositionBottomPx = 4;
              return C;
            }()),
            QRectF(0, -4, 1, 1));

  // A malformed model cell beyond the rows is left out.
  L.TableRowRects.removeLast();
  L.TableRows.removeLast();
  BuildSolvedTableCells(L);
  EXPECT_LT(L.CellRects.size(), L.TableModel.Cells.size());
}

TEST(HtmlTableSolve, TextClipAtFixedCellHeight)
{
  THtmlLayoutCell C = TextCell(QString(), 0);
  C.FontSize = 16;
  C.HeightPx = 40;
  C.PaddingTop = C.PaddingBottom = 10;
  const QString Text = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
  THtmlLayoutRun R;
  R.Kind = mlrText;
  R.Text = Text;
  R.FontSize = 16;
  C.Runs = {R};
  bool Clipped = false;
  THtmlTextLayoutBreakToken Token;
  EXPECT_TRUE(MeasureCellTextClip(C, Text, QRectF(0, 0, 200, 40), Clipped, Token));
  EXPECT_TRUE(Clipped);
  EXPECT_GT(Token.ParagraphIndex + Token.FragmentIndex + Token.FragmentTextOffset + Token.FragmentTextLength, 0);
  C.HeightPx = 0;
  EXPECT_FALSE(MeasureCellTextClip(C, Text, QRectF(0, 0, 200, 40), Clipped, Token));
  EXPECT_FALSE(Clipped);
}

// Hostile sizes end with clamped, finite geometry.
TEST(HtmlTableSolve, HostileTablesStayBounded)
{
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout L;

  QList<THtmlLayoutCell> Many;
  for (int I = 0; I < 10000; ++I) Many.append(TextCell(QStringLiteral("c"), I));
  SolveAutoTableLayout(L, {Row(QStringLiteral("wide"), 0, Many)}, 0, 0, 800, 0, 800, nullptr, nullptr, Empty, -1);
  EXPECT_LE(L.TableColumnWidths.size(), 96);
  EXPECT_TRUE(AllFinite(L));
}

TEST(HtmlTableSolve, HostileSpans)
{
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout L;
  THtmlLayoutCell Span = TextCell(QStringLiteral("span"), 0, 65535);
  Span.RowSpan = 65535;
  SolveAutoTableLayout(L, {Row(QStringLiteral("span"), 0, {Span}), Row(QStringLiteral("span"), 1, {TextCell(QStringLiteral("x"), 0)})}, 0, 0,
                       800, 0, 800, nullptr, nullptr, Empty, -1);
  EXPECT_LE(L.TableColumnWidths.size(), 96);
  EXPECT_TRUE(AllFinite(L));
}

TEST(HtmlTableSolve, HostileRowCount)
{
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout L;
  QList<THtmlLayoutBlock> Long;
  for (int I = 0; I < 100000; ++I)
    Long.append(Row(QStringLiteral("long"), I, {TextCell(QStringLiteral("r"), 0), TextCell(QStringLiteral("s"), 1)}));
  const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(Long, 800, false);
  SolveAutoTableLayout(L, Long, 0, 0, 800, 0, 800, &Map, nullptr, Empty, -1);
  EXPECT_EQ(L.TableRowRects.size(), 100000);
  EXPECT_EQ(L.CellRects.size(), 200000);
  EXPECT_TRUE(AllFinite(L));
  ClearTableGroupMetricsCache();
}

TEST(HtmlTableSolve, HostileUnbreakableText)
{
  const THtmlLayoutKernel Empty;
  THtmlSolvedTableLayout L;
  THtmlLayoutCell Huge = TextCell(QString(1 << 20, u'w'), 0);
  Huge.HeightPx = 30;
  SolveAutoTableLayout(L, {Row(QStringLiteral("huge"), 0, {Huge, TextCell(QStringLiteral("y"), 1)})}, 0, 0, 800, 0, 800, nullptr, nullptr,
                       Empty, -1);
  EXPECT_TRUE(AllFinite(L));
  EXPECT_EQ(L.CellRects.size(), 2);
  ClearTableGroupMetricsCache();
}

// The width a nested table keeps is judged again with every rule cut to its last compound: a
// sheet of many preludes and no "}" or ";" between them costs its length, and the sheet changes
// no width.
TEST(HtmlTableSolve, HostileSheetForKeptNestedWidths)
{
  const QString Nested = QStringLiteral("<table width=620><tr><td>a</td></tr></table>");
  float Plain = 0;
  {
    const THtmlNestingContextScope Scope(QStringLiteral("<style>.x .y{color:red}</style>"), 320, nullptr);
    Plain = NestedHtmlStatedTableWidth(Nested);
  }
  EXPECT_FLOAT_EQ(Plain, 620);
  const THtmlNestingContextScope Scope(QStringLiteral("<style>.x .y{color:red}") + QString(QStringLiteral("@a{")).repeated(300000) +
                                           QStringLiteral("</style>"),
                                       320, nullptr);
  EXPECT_FLOAT_EQ(NestedHtmlStatedTableWidth(Nested), Plain);
}
