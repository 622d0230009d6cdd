// Cell intrinsic widths, column constraints and table width metrics, with a context that
// measures ten pixels per character and knows no image or nested layout.

#include "html/kernel/FvHtml.Kernel.TableConstraints.h"

#include "html/dom/FvHtml.RegexPool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TCharContext : public IHtmlTableIntrinsicContext {
public:
  void ResolveInlineImageDimensions(const QString&, float AWidthHint, float AHeightHint, float& AW, float& AH) override
  {
    // Without a declared width the natural size is unknown: 16 x 16.
    AW = AWidthHint > 0 ? AWidthHint : 16;
    AH = AWidthHint > 0 && AHeightHint > 0 ? AHeightHint : 16;
  }
  float MeasureLongestTokenWidth(const QString& AText, float, THtmlFontStyles, const QString&, float) override
  {
    qsizetype longest = 0;
    for (const QString& word : AText.split(u' ', Qt::SkipEmptyParts)) longest = std::max(longest, word.size());
    return 10.0f * float(longest);
  }
  float MeasureTextWidth(const QString& AText, float, THtmlFontStyles, const QString&, float) override
  {
    return 10.0f * float(AText.size());
  }
  QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return ACell.NestedHtml; }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const QString&) override { return false; }
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const QString& AHtml) override { return AHtml; }
  QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml) override { return AHtml; }
  void ExtractNestedHtmlIntrinsicWidths(const QString&, float& AMin, float& APref) override { AMin = APref = 0; }
  bool HtmlHasComplexIntrinsicLayoutStructure(const QString&) override { return true; }
  void ExtractIntrinsicInlineHtmlMetrics(const QString&, QString& AText, float& AMin, float& APref) override
  {
    AText.clear();
    AMin = APref = 0;
  }
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override { return !AText.trimmed().isEmpty(); }
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override { return ACell.Text; }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell&, const QString&) override { return false; }
  bool IsCompactActionCell(const THtmlLayoutCell&) override { return false; }
};

THtmlLayoutCell TextCell(const char* AText, bool APresentation, int32_t AColumn = 0, int32_t AColSpan = 1)
{
  THtmlLayoutCell c;
  THtmlLayoutRun run;
  run.Kind = mlrText;
  run.Text = QString::fromLatin1(AText);
  run.PreserveLineBreaks = true;
  c.Runs = {run};
  c.TableIsPresentation = APresentation;
  c.ColumnIndex = AColumn;
  c.ColSpan = AColSpan;
  c.RowSpan = 1;
  return c;
}

THtmlLayoutBlock Row(QList<THtmlLayoutCell> ACells, THtmlLayoutTableSectionKind ASection = mtsBody)
{
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.TableSectionKind = ASection;
  b.TableColumnCount = int32_t(ACells.size());
  b.CellItems = std::move(ACells);
  return b;
}

TEST(TableIntrinsic, PresentationDampingOfTwoParagraphs)
{
  TCharContext ctx;
  float mn = 0, pref = 0;
  // "aaaa" and six words of four letters: longest word 40, widest line 290.
  ComputeCellIntrinsicWidths(ctx, TextCell("aaaa\nbbbb bbbb bbbb bbbb bbbb bbbb", true), 1200, mn, pref);
  EXPECT_FLOAT_EQ(mn, 40);
  EXPECT_FLOAT_EQ(pref, 40 + 250 * 0.72f);
  // A data cell takes its text undamped; its default 1 px a side is padding the layout gives it.
  ComputeCellIntrinsicWidths(ctx, TextCell("aaaa\nbbbb bbbb bbbb bbbb bbbb bbbb", false), 1200, mn, pref);
  EXPECT_FLOAT_EQ(mn, 40);
  EXPECT_FLOAT_EQ(pref, 290);
}

// A button cell's label sits inside the button's own paddings and the cell's borders; its
// column holds them all, as the cell's height is measured with them (ten pixels per character).
TEST(TableIntrinsic, ButtonCellHoldsTheButtonsPaddings)
{
  TCharContext ctx;
  THtmlLayoutCell c = TextCell("Collect", true);
  c.Runs.clear();
  c.Text = QStringLiteral("Collect");
  c.HasInlineChrome = true;
  c.InlineChromePaddingLeft = c.InlineChromePaddingRight = 16;
  c.PaddingLeft = c.PaddingRight = 3;
  c.BorderWidth = 2;
  EXPECT_FLOAT_EQ(CellHorizontalChrome(c), 3 + 3 + 2 + 2 + 16 + 16);
  EXPECT_FLOAT_EQ(ResolveCellMinContentWidth(ctx, c, 600), 70 + 42);
  EXPECT_FLOAT_EQ(ResolveCellPreferredWidth(ctx, c, 600), 70 + 42);
  // A compact action cell takes no allowance on its label once its paddings count.
  class TActionContext final : public TCharContext {
  public:
    bool IsCompactActionCell(const THtmlLayoutCell&) override { return true; }
  } action;
  EXPECT_FLOAT_EQ(ResolveCellPreferredWidth(action, c, 600), 70 + 42);
  // Without the chrome the same paddings are no part of the cell, and the label keeps its
  // allowance (6 px in a presentation table).
  c.HasInlineChrome = false;
  EXPECT_FLOAT_EQ(CellHorizontalChrome(c), 10);
  EXPECT_FLOAT_EQ(ResolveCellPreferredWidth(action, c, 600), 70 + 6 + 10);
}

// A cell "zip file (" + chip + ")" where the chip is an inline box with padding and borders: its
// sides take room on the line, as the lines place them (ten pixels per character). No space
// parts the brackets from the chip, so they make one piece with its first and last words, as in
// Chromium (whose narrowest such cell is "(" chip ")").
struct TChipCase {
  const char* Name;
  const char* Chip;
  float Padding, Border;
  float Min, Preferred;
  bool NoWrap = false;
};

const TChipCase kChips[] = {
    {"NoSides", ".tar", 0, 0, 60, 150},
    {"PaddedChip", ".tar", 6, 0, 72, 162},
    {"BorderedChip", ".tar", 1, 1, 64, 154},
    // Of a chip of two words each side goes with its own word only: ".tar.gz" and ")".
    {"TwoWordChip", "ab .tar.gz", 6, 0, 86, 222},
    // A no-wrap chip (a path in a code span) is one piece, both sides and brackets on it.
    {"NoWrapChip", "ab .tar.gz", 6, 0, 132, 222, true},
    // A space before and after the chip parts it from the brackets.
    {"SpacedChip", " .tar ", 6, 0, 52, 182},
};

class TableIntrinsicChip : public testing::TestWithParam<TChipCase> {};

TEST_P(TableIntrinsicChip, SidesOfInlineBoxesCount)
{
  TCharContext ctx;
  THtmlLayoutCell c = TextCell("zip file (", false);
  c.Runs[0].PreserveLineBreaks = false;
  THtmlLayoutRun chip = c.Runs[0], close = c.Runs[0];
  chip.Text = QString::fromLatin1(GetParam().Chip);
  chip.NoWrapText = GetParam().NoWrap;
  THtmlInlineBoxChrome box;
  box.BoxId = 7;
  box.PaddingLeft = box.PaddingRight = GetParam().Padding;
  box.BorderWidths[hbeLeft] = box.BorderWidths[hbeRight] = GetParam().Border;
  box.Starts = box.Ends = true;
  chip.InlineBoxes = {box};
  close.Text = QStringLiteral(")");
  c.Runs << chip << close;
  const QList<THtmlCellIntrinsicFragment> f = BuildCellIntrinsicFragments(ctx, c, 600);
  ASSERT_EQ(f.size(), 1);
  EXPECT_FLOAT_EQ(f[0].MinWidth, GetParam().Min);
  EXPECT_FLOAT_EQ(f[0].PreferredWidth, GetParam().Preferred);
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableIntrinsicChip, testing::ValuesIn(kChips),
                         [](const testing::TestParamInfo<TChipCase>& I) { return std::string(I.param.Name); });

struct TImageCase {
  const char* Name;
  bool Presentation;
  float DeclaredHeight;
  float Min, Preferred;
};

const TImageCase kImages[] = {
    {"UnknownSize", false, 0, 48, 120},
    {"UnknownSizePresentation", true, 0, 24, 72},
    {"SmallDeclaredHeight", false, 20, 24, 40},
};

class TableIntrinsicImage : public testing::TestWithParam<TImageCase> {};

TEST_P(TableIntrinsicImage, Widths)
{
  TCharContext ctx;
  THtmlLayoutCell c;
  c.ImageUrl = QStringLiteral("x.png");
  c.ImageHeight = GetParam().DeclaredHeight;
  c.TableIsPresentation = GetParam().Presentation;
  const QList<THtmlCellIntrinsicFragment> f = BuildCellIntrinsicFragments(ctx, c, 600);
  ASSERT_EQ(f.size(), 1);
  EXPECT_FLOAT_EQ(f[0].MinWidth, GetParam().Min);
  EXPECT_FLOAT_EQ(f[0].PreferredWidth, GetParam().Preferred);
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableIntrinsicImage, testing::ValuesIn(kImages),
                         [](const testing::TestParamInfo<TImageCase>& I) { return std::string(I.param.Name); });

TEST(TableIntrinsic, NestedDefaultsClampsAndTableWidths)
{
  TCharContext ctx;
  THtmlLayoutCell nested;
  nested.NestedHtml = QStringLiteral("<div>x</div>");
  QList<THtmlCellIntrinsicFragment> f = BuildCellIntrinsicFragments(ctx, nested, 600);
  ASSERT_EQ(f.size(), 1);
  EXPECT_EQ(f[0].Kind, mcfNestedHtml);
  EXPECT_FLOAT_EQ(f[0].MinWidth, 96);
  EXPECT_FLOAT_EQ(f[0].PreferredWidth, 180);
  nested.TableIsPresentation = true;
  f = BuildCellIntrinsicFragments(ctx, nested, 600);
  EXPECT_FLOAT_EQ(f[0].MinWidth, 40);
  EXPECT_FLOAT_EQ(f[0].PreferredWidth, 72);
  nested.NestedHtml = QStringLiteral("<table width=\"600\"><tr><td>x</td></tr></table>");
  f = BuildCellIntrinsicFragments(ctx, nested, 500);
  EXPECT_FLOAT_EQ(f[0].PreferredWidth, 500);

  EXPECT_FLOAT_EQ(ExtractExplicitTableWidth(QStringLiteral("<table width=\"100%\">")), 0);
  EXPECT_FLOAT_EQ(ExtractExplicitTableWidth(QStringLiteral("<TABLE style=\"border:0;width: 320px\"><table width=250>")), 320);

  THtmlLayoutCell wide = TextCell(QByteArray(200, 'w').constData(), false);
  EXPECT_FLOAT_EQ(ResolveCellMinContentWidth(ctx, wide, 3000), 960);
  // Text 20 plus chrome 4: a short cell wants no more than its content, as in Chromium (a floor
  // of 48 made a menu's short links take equal columns).
  THtmlLayoutCell small = TextCell("ab", false);
  small.PaddingLeft = 1;
  small.PaddingRight = 3;
  EXPECT_FLOAT_EQ(ResolveCellPreferredWidth(ctx, small, 30), 24);
  // A text wants its whole line, past the width it is measured at (as max-content in browsers),
  // up to a million px.
  EXPECT_FLOAT_EQ(ResolveCellPreferredWidth(ctx, TextCell("abcdefghij", false), 30), 100);
  EXPECT_FLOAT_EQ(ResolveCellPreferredWidth(ctx, TextCell(QByteArray(200000, 'w').constData(), false), 1200), 1e6f);
}

// A layout table's percentages stand as stated, as in Chromium.
TEST(TableConstraints, PresentationPercentagesStand)
{
  TCharContext ctx;
  THtmlLayoutCell a = TextCell("a", true, 0), b = TextCell("b", true, 1);
  a.WidthPercent = 60;
  b.WidthPercent = 40;
  const THtmlTableModel model = BuildTableModel({Row({a, b})});
  const THtmlColumnConstraints c = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, false, true, 600, 1200);
  ASSERT_EQ(c.size(), 2);
  EXPECT_NEAR(c[0].PercentWidth, 60, 1e-3);
  EXPECT_NEAR(c[1].PercentWidth, 40, 1e-3);
  EXPECT_NEAR(c[0].IntrinsicPercentWidth, 360, 1e-2);
  EXPECT_NEAR(c[1].IntrinsicPercentWidth, 240, 1e-2);
}

TEST(TableConstraints, ExplicitWidthsPromotedWithALogLine)
{
  QStringList log;
  SetComponentLogHook([&log](const QString& ACategory, const QString& AText) { log << ACategory + u' ' + AText; },
                      [] { return true; });
  TCharContext ctx;
  QList<THtmlLayoutCell> cells;
  for (int i = 0; i < 3; ++i) {
    cells << TextCell("x", true, i);
    cells.back().WidthPx = 200;
  }
  const THtmlColumnConstraints c =
      BuildColumnConstraints(ctx, BuildTableModel({Row(cells)}), {}, {}, {}, {}, false, true, 600, 1200);
  SetComponentLogHook({}, {});
  EXPECT_TRUE(log.contains(QStringLiteral("MAILHTML table explicit-span promote target=600.00 total=600.00 cols=3"))) << log.join(u'\n').toStdString();
  for (const THtmlTableColumnConstraint& col : c) {
    EXPECT_TRUE(col.Seeded);
    EXPECT_GE(col.SpecifiedWidth, 200);
  }
}

TEST(TableConstraints, ColumnsOnlyInsideSpansArePhantom)
{
  TCharContext ctx;
  THtmlLayoutBlock header = Row({TextCell("head", false, 0, 3)});
  header.TableColumnCount = 3;
  THtmlLayoutBlock body = Row({TextCell("a", false, 0), TextCell("c", false, 2)});
  body.TableColumnCount = 3;
  const THtmlTableModel model = BuildTableModel({header, body});
  const THtmlColumnConstraints c = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, false, false, 600, 1200);
  ASSERT_EQ(c.size(), 3);
  EXPECT_FALSE(c[0].IsPhantom);
  EXPECT_TRUE(c[1].IsPhantom);
  EXPECT_FLOAT_EQ(c[1].LayoutMinWidthFloor, 0);
  EXPECT_FLOAT_EQ(c[0].LayoutMinWidthFloor, 1);
  // Nothing covered at all: no column is phantom.
  THtmlTableModel bare = model;
  bare.Cells.clear();
  for (const THtmlTableColumnConstraint& col : BuildColumnConstraints(ctx, bare, {}, {}, {}, {}, false, false, 600, 1200)) {
    EXPECT_FALSE(col.IsPhantom);
    EXPECT_FLOAT_EQ(col.MinWidth, 1);
  }
}

// A data table's empty cell is its padding wide, and a column of empty cells keeps that width (a
// module index's first column is 4 px in Chromium). A column with one filled cell is as wide as
// that cell's content, with no floor of its own.
TEST(TableConstraints, EmptyColumnIsItsPaddingWide)
{
  TCharContext ctx;
  THtmlLayoutCell empty;
  empty.PaddingLeft = empty.PaddingRight = 2;
  const THtmlCellContentWidths w = ResolveCellContentWidths(ctx, empty, 600);
  EXPECT_FLOAT_EQ(w.MinWidth, 4);
  EXPECT_FLOAT_EQ(w.PreferredWidth, 4);
  EXPECT_FLOAT_EQ(ResolveCellMinContentWidth(ctx, TextCell("a", false), 600), 10);

  QList<THtmlLayoutBlock> rows;
  for (int r = 0; r < 3; ++r) {
    THtmlLayoutCell gap = empty;
    gap.ColumnIndex = 0;
    gap.ColSpan = gap.RowSpan = 1;
    // The description's line (900 px) is wider than the table: no spare width to share out.
    rows << Row({gap, TextCell("name", false, 1), TextCell(QByteArray("dddd ").repeated(18).constData(), false, 2)});
  }
  const THtmlTableModel model = BuildTableModel(rows);
  const THtmlColumnConstraints c = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, false, false, 600, 1200);
  ASSERT_EQ(c.size(), 3);
  EXPECT_FLOAT_EQ(c[0].MinWidth, 4);
  EXPECT_FLOAT_EQ(c[0].MaxContentWidth, 4);
  EXPECT_FLOAT_EQ(ColumnShrinkFloor(c[0], 24), 4);
  EXPECT_FLOAT_EQ(c[1].MinWidth, 40);
  const THtmlColumnWidths solved = SolveTableColumnWidths(c, 600, false);
  ASSERT_EQ(solved.size(), 3);
  EXPECT_NEAR(solved[0], 4, 0.01);

  rows[1].CellItems[0] = TextCell("x", false, 0);
  const THtmlColumnConstraints filled =
      BuildColumnConstraints(ctx, BuildTableModel(rows), {}, {}, {}, {}, false, false, 600, 1200);
  // The content decides: "x" needs 10 px here.
  EXPECT_FLOAT_EQ(filled[0].MinWidth, 10);
}

TEST(TableConstraints, FixedLayoutReadsTheHeadRowOnly)
{
  TCharContext ctx;
  THtmlLayoutCell h = TextCell("h", false, 0), late = TextCell("b", false, 0);
  h.WidthPx = 120;
  late.WidthPx = 300;
  const THtmlTableModel model = BuildTableModel({Row({h}, mtsHead), Row({TextCell("a", false, 0)}), Row({late})});
  const THtmlColumnConstraints c = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, true, false, 600, 1200);
  EXPECT_TRUE(c[0].HasFixedWidth);
  EXPECT_FLOAT_EQ(c[0].FixedWidth, 120);
}

TEST(TableConstraints, LargeStatedCellIsNotMeasured)
{
  TCharContext ctx;
  THtmlLayoutCell c;
  c.TableIsPresentation = true;
  c.NestedHtml = QString(300, u'x');
  c.WidthPx = 250;
  THtmlLayoutCell other = TextCell("o", true, 1);
  const THtmlColumnConstraints cols =
      BuildColumnConstraints(ctx, BuildTableModel({Row({c, other})}), {}, {}, {}, {}, false, true, 600, 1200);
  EXPECT_FLOAT_EQ(cols[0].MinWidth, 1);
  EXPECT_FLOAT_EQ(cols[0].MaxContentWidth, 250);
}

TEST(TableColumnResolution, SeedsThatFitAreKept)
{
  TCharContext ctx;
  const THtmlTableModel model = BuildTableModel({Row({TextCell("a", false, 0), TextCell("b", false, 1), TextCell("c", false, 2)})});
  THtmlColumnWidths w = ResolveTableColumnWidths(ctx, model, 600, 0, {200, 200, 196}, 2, false, false, 1200);
  EXPECT_EQ(w, THtmlColumnWidths({200, 200, 196}));
  w = ResolveTableColumnWidths(ctx, model, 600, 0, {220, 220, 216}, 2, false, false, 1200);
  EXPECT_NE(w, THtmlColumnWidths({220, 220, 216}));
  EXPECT_LE(SumPositiveWidths(w), 600);
  w = ResolveTableColumnWidths(ctx, model, 600, 0, {300, 0, 296}, 2, false, false, 1200);
  EXPECT_NE(w, THtmlColumnWidths({300, 0, 296}));
}

// Columns of the same pixel width in a wider table: each column's widest is its width, however
// long its text, so they share the rest alike (the longer text wraps).
struct TPixelColumnsCase {
  const char* Name;
  const char* FirstText;
  float FirstWidth, SecondWidth, TableWidth;
  float First, Second;
};

const TPixelColumnsCase kPixelColumns[] = {
    {"EqualWidths", "aaaa aaaa aaaa aaaa", 100, 100, 300, 150, 150},
    {"ShortTexts", "a", 100, 100, 300, 150, 150},
};

class TableColumnPixelWidths : public testing::TestWithParam<TPixelColumnsCase> {};

TEST_P(TableColumnPixelWidths, RestSharedAlike)
{
  const TPixelColumnsCase& p = GetParam();
  TCharContext ctx;
  THtmlLayoutCell a = TextCell(p.FirstText, false, 0), b = TextCell("b", false, 1);
  a.WidthPx = p.FirstWidth;
  b.WidthPx = p.SecondWidth;
  const THtmlTableModel model = BuildTableModel({Row({a, b})});
  const THtmlColumnConstraints cols = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, false, false, p.TableWidth, 1200);
  ASSERT_EQ(cols.size(), 2);
  EXPECT_FLOAT_EQ(cols[0].MaxContentWidth, p.FirstWidth);
  const THtmlColumnWidths w = ResolveTableColumnWidths(ctx, model, p.TableWidth, 0, {}, 0, false, false, 1200, true);
  ASSERT_EQ(w.size(), 2);
  EXPECT_NEAR(w[0], p.First, 0.01);
  EXPECT_NEAR(w[1], p.Second, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableColumnPixelWidths, testing::ValuesIn(kPixelColumns),
                         [](const auto& I) { return std::string(I.param.Name); });

// In fixed layout the stated columns of the reference row give the width the table needs, and the
// resolved columns fill the width given, the unstated ones sharing what the stated leave.
TEST(TableColumnResolution, FixedLayoutStatedWidthsAndFilling)
{
  TCharContext ctx;
  THtmlLayoutCell a = TextCell("a", false, 0), b = TextCell("b", false, 1), c = TextCell("c", false, 2);
  a.WidthPx = 108;
  c.WidthPx = 50;
  const THtmlTableModel model = BuildTableModel({Row({a, b, c})});
  const THtmlColumnConstraints cols = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, true, false, 300, 1200);
  EXPECT_FLOAT_EQ(FixedLayoutColumnsWidth(cols, 2), 108 + 50 + 2 * 2);
  EXPECT_FLOAT_EQ(FixedLayoutColumnsWidth(cols, -5), 108 + 50);
  EXPECT_FLOAT_EQ(FixedLayoutColumnsWidth({}, 2), 0);
  const THtmlColumnWidths w = ResolveTableColumnWidths(ctx, model, 300, 3, {}, 2, true, false, 1200);
  ASSERT_EQ(w.size(), 3);
  EXPECT_FLOAT_EQ(w[0], 108);
  EXPECT_FLOAT_EQ(w[1], 300 - 2 * 2 - 108 - 50);
  EXPECT_FLOAT_EQ(w[2], 50);
}

// Words that cannot break make a table wider than its room, as in browsers; minimums that only
// stated cell widths give (wider than the room together) give way and the columns share the room.
TEST(TableColumnResolution, UnbreakableContentOverflowsStatedMinimumsGiveWay)
{
  TCharContext ctx;
  THtmlLayoutCell a = TextCell("aaaaaaaaaaaaaaaaaaaa", false, 0), b = TextCell("bbbbbbbbbbbbbbbbbbbb", false, 1);
  THtmlTableModel model = BuildTableModel({Row({a, b})});
  THtmlColumnWidths w = ResolveTableColumnWidths(ctx, model, 300, 0, {}, 0, false, false, 1200);
  ASSERT_EQ(w.size(), 2);
  EXPECT_GE(w[0], 200 - 0.5);
  EXPECT_GE(w[1], 200 - 0.5);

  THtmlLayoutCell c = TextCell("a b", false, 0), d = TextCell("c d", false, 1);
  c.WidthPx = c.MinWidthPx = 200;
  d.WidthPx = d.MinWidthPx = 200;
  model = BuildTableModel({Row({c, d})});
  w = ResolveTableColumnWidths(ctx, model, 300, 0, {}, 0, false, false, 1200);
  ASSERT_EQ(w.size(), 2);
  EXPECT_LE(SumPositiveWidths(w), 300 + 0.5);
  EXPECT_NEAR(w[0], w[1], 0.5);
}

// In a layout table a stated width below the content caps the column's minimum, except for text
// that may not wrap: the column holds "one two three four" (180 px) whole.
TEST(TableColumnConstraints, StatedWidthSqueezesAllButNoWrapText)
{
  TCharContext ctx;
  for (const bool noWrap : {false, true}) {
    THtmlLayoutCell a = TextCell("one two three four", true, 0), b = TextCell("b", true, 1);
    a.Runs[0].NoWrapText = noWrap;
    a.WidthPx = 50;
    const THtmlTableModel model = BuildTableModel({Row({a, b})});
    const THtmlColumnConstraints cols = BuildColumnConstraints(ctx, model, {}, {}, {}, {}, false, true, 300, 1200);
    ASSERT_EQ(cols.size(), 2);
    EXPECT_FLOAT_EQ(cols[0].MinWidth, noWrap ? 180 : 50) << noWrap;
  }
}

TEST(TableWidthMetrics, OwnWidthsLimitsAndBudget)
{
  TCharContext ctx;
  const THtmlTableModel model = BuildTableModel({Row({TextCell("a", false, 0), TextCell("b", false, 1)})});
  THtmlLayoutBlock table;
  table.WidthPercent = 100;
  table.PaddingLeft = table.PaddingRight = 10;
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, model, table, 500, 1200).UsedWidth, 500);
  table.MaxWidthPx = 480;
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, model, table, 500, 1200).UsedWidth, 480);

  THtmlLayoutBlock fixed;
  fixed.TableLayoutFixed = true;
  const THtmlTableWidthMetrics f = ComputeTableWidthMetrics(ctx, model, fixed, 500, 1200);
  EXPECT_FLOAT_EQ(f.UsedWidth, std::max(std::min(f.GridMaxWidth, 500.0f), f.MinimumWidth));

  THtmlLayoutBlock squeezed;
  squeezed.TableCellSpacing = 4;
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, model, squeezed, 20, 1200).ColumnBudget, 80);

  // A data table without any width is as wide as its content wants, within the room (CSS's
  // automatic table layout): here "aaaa bbbb" and "cc" on one line each.
  const THtmlTableModel data = BuildTableModel({Row({TextCell("aaaa bbbb", false, 0), TextCell("cc", false, 1)})});
  const THtmlTableWidthMetrics wants = ComputeTableWidthMetrics(ctx, data, THtmlLayoutBlock(), 500, 1200);
  EXPECT_FLOAT_EQ(wants.UsedWidth, wants.GridMaxWidth);
  EXPECT_FLOAT_EQ(wants.ContentPreferredWidth, wants.GridMaxWidth);
  EXPECT_GE(wants.GridMaxWidth, 110);
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, data, THtmlLayoutBlock(), 60, 1200).UsedWidth,
                  std::max(60.0f, wants.MinimumWidth));

  THtmlLayoutCell l = TextCell("l", true, 0), r = TextCell("r", true, 1);
  l.WidthPercent = r.WidthPercent = 50;
  THtmlLayoutBlock presentation;
  presentation.TableIsPresentation = true;
  const float used = ComputeTableWidthMetrics(ctx, BuildTableModel({Row({l, r})}), presentation, 600, 1200).UsedWidth;
  EXPECT_GE(used, 600 * 0.9764f - 0.01f);
}

}  // namespace

// ---- Content widths in one pass, and their memo ----

class TCountingContext final : public TCharContext {
public:
  int Measures = 0;
  float MeasureTextWidth(const QString& AText, float ASize, THtmlFontStyles AStyles, const QString& AFamily,
                         float ASpacing) override
  {
    ++Measures;
    return TCharContext::MeasureTextWidth(AText, ASize, AStyles, AFamily, ASpacing);
  }
};

struct TContentCase {
  const char* Name;
  THtmlLayoutCell Cell;
};

THtmlLayoutCell Styled(THtmlLayoutCell ACell, float APadding, bool ANoWrap)
{
  ACell.PaddingLeft = ACell.PaddingRight = APadding;
  ACell.NoWrapText = ANoWrap;
  return ACell;
}

THtmlLayoutCell ImageCell(float AWidth)
{
  THtmlLayoutCell c = TextCell("caption text", false);
  c.ImageUrl = QStringLiteral("x.png");
  c.ImageWidth = AWidth;
  return c;
}

THtmlLayoutCell NestedCell()
{
  THtmlLayoutCell c = TextCell("see", true);
  c.NestedHtml = QStringLiteral("<table width=300><tr><td>x</td></tr></table>");
  return c;
}

const TContentCase kContentCases[] = {
    {"Data", TextCell("aaaa bbbbbbbb cc", false)},
    {"PresentationParagraphs", TextCell("aaaa\nbbbb bbbb bbbb bbbb bbbb", true)},
    {"PaddedNoWrap", Styled(TextCell("one two three", false), 6, true)},
    {"WiderThanAvailable", TextCell(QByteArray(90, 'w').constData(), false)},
    {"TextAndImage", ImageCell(220)},
    {"Nested", NestedCell()},
    {"Empty", THtmlLayoutCell()},
};

class TableContentWidths : public testing::TestWithParam<TContentCase> {};

// The one pass gives what the three routines give one by one.
TEST_P(TableContentWidths, OnePassMatchesTheRoutines)
{
  TCharContext ctx;
  for (const float width : {1200.0f, 300.0f, 30.0f}) {
    const THtmlCellContentWidths w = ResolveCellContentWidths(ctx, GetParam().Cell, width);
    EXPECT_EQ(w.MinWidth, ResolveCellMinContentWidth(ctx, GetParam().Cell, width)) << width;
    EXPECT_EQ(w.PreferredWidth, ResolveCellPreferredWidth(ctx, GetParam().Cell, width)) << width;
    EXPECT_EQ(w.FragmentPreferredWidth, ResolveCellFragmentPreferredWidth(ctx, GetParam().Cell, width)) << width;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableContentWidths, testing::ValuesIn(kContentCases),
                         [](const testing::TestParamInfo<TContentCase>& I) { return std::string(I.param.Name); });

bool SameConstraints(const THtmlColumnConstraints& A, const THtmlColumnConstraints& B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i)
    if (A[i].MinWidth != B[i].MinWidth || A[i].MaxContentWidth != B[i].MaxContentWidth ||
        A[i].SpecifiedWidth != B[i].SpecifiedWidth || A[i].Seeded != B[i].Seeded || A[i].IsPhantom != B[i].IsPhantom)
      return false;
  return true;
}

TEST(TableContentWidthsMemo, EachCellMeasuredOncePerListAndWidth)
{
  const THtmlTableModel model = BuildTableModel(
      {Row({TextCell("name", false, 0), TextCell("amount due", false, 1)}), Row({TextCell("x", false, 0, 2)}),
       Row({TextCell("Lieferung", false, 0), TextCell("12345,67", false, 1)})});
  TCountingContext plain;
  const THtmlColumnConstraints expected = BuildColumnConstraints(plain, model, {}, {}, {}, {}, false, false, 600, 1200);
  const int perBuild = plain.Measures;
  ASSERT_GT(perBuild, 0);
  BuildColumnConstraints(plain, model, {}, {}, {}, {}, false, false, 400, 1200);
  EXPECT_EQ(plain.Measures, 2 * perBuild);  // no memo without a scope

  TCountingContext counted;
  {
    const THtmlCellWidthsMemoScope memo;
    EXPECT_TRUE(SameConstraints(BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 1200), expected));
    const int first = counted.Measures;
    EXPECT_EQ(first, perBuild);
    {
      const THtmlCellWidthsMemoScope inner;  // shares the outer memo
      EXPECT_TRUE(SameConstraints(BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 1200), expected));
    }
    // Only the spanning cell's fragments are measured again, at any table width.
    const int again = counted.Measures - first;
    EXPECT_LT(again, first);
    BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 400, 1200);
    EXPECT_EQ(counted.Measures, first + 2 * again);
    const int known = counted.Measures;

    // An edited copy detaches its cells from the held list: they are measured afresh.
    THtmlTableModel edited = model;
    edited.Cells[3].EditCell().Runs[0].Text = QStringLiteral("a much longer name");
    const THtmlColumnConstraints changed = BuildColumnConstraints(counted, edited, {}, {}, {}, {}, false, false, 600, 1200);
    EXPECT_GT(counted.Measures, known);
    EXPECT_GT(changed[0].MaxContentWidth, expected[0].MaxContentWidth);
    // Another measure width is another entry.
    const int before = counted.Measures;
    BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 900);
    EXPECT_GT(counted.Measures, before);
  }
  // The scope ended: measured again.
  const int after = counted.Measures;
  BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 1200);
  EXPECT_GT(counted.Measures, after);
}

bool SameEntries(const QList<THtmlCellWidthsEntry>& A, const QList<THtmlCellWidthsEntry>& B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i)
    if (A[i].Cell != B[i].Cell || A[i].Row != B[i].Row || A[i].Column != B[i].Column ||
        A[i].MeasureWidth != B[i].MeasureWidth || A[i].Widths.MinWidth != B[i].Widths.MinWidth ||
        A[i].Widths.PreferredWidth != B[i].Widths.PreferredWidth ||
        A[i].Widths.FragmentPreferredWidth != B[i].Widths.FragmentPreferredWidth)
      return false;
  return true;
}

// A list the memo gave comes back while nothing was measured since; a measure at another width
// shows in the next one, and another memo's list seeds what it lacks.
TEST(TableContentWidthsMemo, ListGivenAgainOnlyWhileItHolds)
{
  const THtmlTableModel model = BuildTableModel({Row({TextCell("name", false, 0), TextCell("amount due", false, 1)}),
                                                  Row({TextCell("Lieferung", false, 0), TextCell("12345,67", false, 1)})});
  TCountingContext counted;
  QList<THtmlCellWidthsEntry> first;
  {
    const THtmlCellWidthsMemoScope memo;
    BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 1200);
    first = MemoizedCellWidths(model.Cells);
    ASSERT_EQ(first.size(), model.Cells.size());
    SeedCellWidths(model.Cells, first, -1);  // its own list: nothing to add
    EXPECT_TRUE(SameEntries(MemoizedCellWidths(model.Cells), first));
    BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 900);
    const QList<THtmlCellWidthsEntry> both = MemoizedCellWidths(model.Cells);
    ASSERT_EQ(both.size(), 2 * model.Cells.size());
    EXPECT_EQ(both[0].MeasureWidth, 900.0f);  // the newest width first
  }
  const THtmlCellWidthsMemoScope memo;
  SeedCellWidths(model.Cells, first.mid(0, 1), -1);  // another memo's entry: taken in
  EXPECT_EQ(MemoizedCellWidths(model.Cells).size(), 1);
  // The other cells measured at the same width: the next list has them.
  const int before = counted.Measures;
  BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 1200);
  EXPECT_GT(counted.Measures, before);
  EXPECT_TRUE(SameEntries(MemoizedCellWidths(model.Cells), first));
}

// ---- Constraints kept across the widths of one solve ----

namespace {

bool SameBits(float A, float B) { return std::memcmp(&A, &B, sizeof(float)) == 0; }

bool EveryFieldEqual(const THtmlColumnConstraints& A, const THtmlColumnConstraints& B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i) {
    const THtmlTableColumnConstraint &a = A[i], &b = B[i];
    if (!SameBits(a.MinWidth, b.MinWidth) || !SameBits(a.MaxContentWidth, b.MaxContentWidth) ||
        !SameBits(a.FixedWidth, b.FixedWidth) || !SameBits(a.PercentWidth, b.PercentWidth) ||
        !SameBits(a.SpecifiedWidth, b.SpecifiedWidth) || !SameBits(a.IntrinsicPercentWidth, b.IntrinsicPercentWidth) ||
        !SameBits(a.LayoutMinWidthFloor, b.LayoutMinWidthFloor) || a.HasFixedWidth != b.HasFixedWidth ||
        a.Seeded != b.Seeded || a.IsPhantom != b.IsPhantom)
      return false;
  }
  return true;
}

struct THints {
  QList<float> Min, MinPercent, Widths, Percent;
};

// Asked first with the First hints at FirstWidth, then with the Second ones at SecondWidth.
struct TKeptConstraintsCase {
  const char* Name;
  QList<THtmlLayoutCell> Cells;
  bool Fixed, Presentation;
  THints First, Second;
  float FirstWidth, SecondWidth;
};

THtmlLayoutCell With(THtmlLayoutCell ACell, float THtmlLayoutCell::*AField, float AValue)
{
  ACell.*AField = AValue;
  return ACell;
}

const QList<THtmlLayoutCell> kPlainRow = {TextCell("name", false, 0), TextCell("amount due", false, 1)};

const TKeptConstraintsCase kKeptCases[] = {
    {"PlainData", kPlainRow, false, false, {}, {}, 600, 300},
    {"PercentCell", {With(TextCell("a", false, 0), &THtmlLayoutCell::WidthPercent, 50), TextCell("b", false, 1)}, false,
     false, {}, {}, 600, 300},
    {"MinPercentCell", {With(TextCell("a", false, 0), &THtmlLayoutCell::MinWidthPercent, 40), TextCell("b", false, 1)},
     false, false, {}, {}, 600, 300},
    // Its minimum is clamped to the table's width: 500 at 600, 300 at 300.
    {"MinPixelCell", {With(TextCell("a", false, 0), &THtmlLayoutCell::MinWidthPx, 500), TextCell("b", false, 1)}, false,
     false, {}, {}, 600, 300},
    {"PercentHints", kPlainRow, false, false, {{}, {}, {100, 0}, {30, 0}}, {{}, {}, {100, 0}, {30, 0}}, 600, 300},
    {"MinPercentHints", kPlainRow, false, false, {{}, {25, 0}, {}, {}}, {{}, {25, 0}, {}, {}}, 600, 300},
    {"Presentation", {TextCell("a", true, 0), With(TextCell("b", true, 1), &THtmlLayoutCell::WidthPx, 700)}, false, true,
     {}, {}, 600, 300},
    {"Fixed", kPlainRow, true, false, {}, {}, 600, 300},
    // A percentage counts for a column with a hint, even a hint of 0: the second ask is not the first.
    {"PercentUnderZeroHint", kPlainRow, false, false, {{}, {}, {}, {50}}, {{}, {}, {0}, {50}}, 600, 600},
    // Hints that do not count (none, 0, negative) and one that does.
    {"HintsThatDoNotCount", kPlainRow, false, false, {{}, {}, {}, {}}, {{0, -5}, {}, {0, 0}, {}}, 600, 300},
    {"HintThatCounts", kPlainRow, false, false, {{}, {}, {}, {}}, {{}, {}, {0, 400}, {}}, 600, 300},
};

void PrintTo(const TKeptConstraintsCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TableKeptConstraints : public testing::TestWithParam<TKeptConstraintsCase> {};

// Under the memo, the second ask gives exactly what it gives without the memo.
TEST_P(TableKeptConstraints, SecondAskEqualsAFreshBuild)
{
  const TKeptConstraintsCase& C = GetParam();
  const THtmlTableModel model = BuildTableModel({Row(C.Cells)});
  const auto Ask = [&](TCharContext& AContext, const THints& AHints, float AWidth) {
    return BuildColumnConstraints(AContext, model, AHints.Min, AHints.MinPercent, AHints.Widths, AHints.Percent, C.Fixed,
                                  C.Presentation, AWidth, 1200);
  };
  TCharContext ctx;
  const THtmlColumnConstraints fresh = Ask(ctx, C.Second, C.SecondWidth);
  const THtmlCellWidthsMemoScope memo;
  Ask(ctx, C.First, C.FirstWidth);
  EXPECT_TRUE(EveryFieldEqual(Ask(ctx, C.Second, C.SecondWidth), fresh));
}

INSTANTIATE_TEST_SUITE_P(Kernel, TableKeptConstraints, testing::ValuesIn(kKeptCases),
                         [](const testing::TestParamInfo<TKeptConstraintsCase>& I) { return std::string(I.param.Name); });

// A data table asked at three widths (as one solve asks) walks its cells once: the spanning
// cell's fragments, which no memo holds, are measured once, not three times.
TEST(TableKeptConstraints, ThreeWidthsOneWalk)
{
  const THtmlTableModel model = BuildTableModel(
      {Row({TextCell("name", false, 0), TextCell("amount due", false, 1)}), Row({TextCell("x y", false, 0, 2)})});
  TCountingContext counted;
  const THtmlCellWidthsMemoScope memo;
  const THtmlColumnConstraints first = BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 600, 1200);
  const int once = counted.Measures;
  ASSERT_GT(once, 0);
  EXPECT_TRUE(EveryFieldEqual(BuildColumnConstraints(counted, model, {}, {}, {}, {}, false, false, 450, 1200), first));
  EXPECT_TRUE(EveryFieldEqual(BuildColumnConstraints(counted, model, {}, {}, {0, 0}, {}, false, false, 300, 1200), first));
  EXPECT_EQ(counted.Measures, once);
}

}  // namespace

// Percent columns grow an automatic grid as in Chromium: a column's max-content over its
// percentage, the other columns' max-content over what the percentages leave, the measure width
// where they leave nothing; the spacing between the columns on top.
TEST(TableConstraints, PercentColumnsScaleTheGrid)
{
  const auto col = [](float APercent, float AMax) {
    THtmlTableColumnConstraint c;
    c.MinWidth = 10;
    c.PercentWidth = APercent;
    c.IntrinsicPercentWidth = APercent * 6;  // of a 600 px table: never read
    c.ContentMaxWidth = AMax;
    c.MaxContentWidth = std::max(AMax, c.IntrinsicPercentWidth);
    return c;
  };
  struct TCase {
    const char* Name;
    THtmlColumnConstraints Columns;
    float Expected;
  };
  const TCase kCases[] = {
      {"NoPercent", {col(0, 40), col(0, 70)}, 0},
      {"OthersLeftTheRest", {col(30, 20), col(0, 70)}, 100 + 1},
      {"PercentContentWins", {col(25, 50), col(0, 30)}, 200 + 1},
      {"PercentsOnly", {col(40, 52), col(60, 52)}, 130 + 1},
      {"NothingLeftTakesTheMeasure", {col(40, 10), col(60, 10), col(0, 10)}, 1200},
  };
  for (const TCase& C : kCases)
    EXPECT_NEAR(PercentGridMaxWidth(C.Columns, 1, 1200), C.Expected, 1e-3) << C.Name;
}
