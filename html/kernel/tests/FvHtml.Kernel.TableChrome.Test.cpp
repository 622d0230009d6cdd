// Button chrome of table cells, paint rows, relative offsets and the paint order of rows and
// cells, with a context that knows one call-to-action text and measures 10 px per character and
// its letter spacing.

#include "html/kernel/FvHtml.Kernel.TableChrome.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// These tests feed hand-built cells, runs and blocks to the chrome and paint-order routines and
// compare the answers with numbers that can be worked out by hand. The context below stands in for
// text measurement and cell classification, so no real font takes part. Chrome tests start from
// one button cell and change a field or two, so a failure points at that field. The paint tests
// need no context: they build rows from blocks and sort lists of indices in place.
class TButtonContext : public IHtmlTableCellChromeContext {
public:
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override { return ACell.Text; }
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override { return !AText.trimmed().isEmpty(); }
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return ACell.Text == u"Buy"; }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
  // Size, style and family are ignored, so widths depend on length and spacing alone: "abc"
  // without spacing is 30 px, and eight letters at 4 px spacing are (10 + 4) * 8 = 112.
  float MeasureTextWidth(const QString& AText, float, THtmlFontStyles, const QString&, float ALetterSpacing) override
  {
    return (10.0f + ALetterSpacing) * float(AText.size());
  }
};

// The text must stay "Buy" for the context to take the cell as a compact action; tests that
// replace it lose that answer and set inline chrome instead.
THtmlLayoutCell Button(float AFontSize = 16)
{
  THtmlLayoutCell c;
  c.Text = QStringLiteral("Buy");
  c.Align = mtaCenter;
  c.FontSize = AFontSize;
  c.BackgroundColor = 0xFF336699;
  return c;
}

TEST(TableChrome, Candidates)
{
  TButtonContext ctx;
  // 28 and 29 px sit on either side of the largest font size accepted for a cell without inline
  // chrome.
  EXPECT_TRUE(IsChromeCandidateCell(&ctx, Button(28)));
  EXPECT_FALSE(IsChromeCandidateCell(&ctx, Button(29)));
  THtmlLayoutCell inlineChrome;
  inlineChrome.HasInlineChrome = true;
  // Without a context the answer is no, even for a cell with its own chrome; with one, that flag
  // is enough although the cell has no text.
  EXPECT_FALSE(IsChromeCandidateCell(nullptr, inlineChrome));
  EXPECT_TRUE(IsChromeCandidateCell(&ctx, inlineChrome));
}

TEST(TableChrome, NarrowSpacersOfTheSameColourMeanNoChrome)
{
  TButtonContext ctx;
  // Lays a spacer to the left of a 120 px button and asks about the button. Rectangles, metas and
  // cells are parallel lists, spacer first, so the button's index 1 must agree in all of them.
  const auto decide = [&](float ASpacerWidth, TAlphaColor ASpacerColor, TAlphaColor AButtonColor) {
    THtmlLayoutCell button = Button(), spacer;
    button.BackgroundColor = AButtonColor;
    spacer.BackgroundColor = ASpacerColor;
    THtmlPaintTableCellMeta mb, ms;
    mb.ColumnIndex = 1;
    mb.CellIndex = 1;
    ms.ColumnIndex = 0;
    ms.CellIndex = 0;
    return ShouldPaintCellChrome(&ctx, mb, 1, {QRectF(0, 0, ASpacerWidth, 40), QRectF(ASpacerWidth, 0, 120, 40)}, {ms, mb},
                                 {spacer, button});
  };
  // Only the first call meets every condition for dropping the chrome; the next two each change
  // one thing, the spacer's width or its colour.
  EXPECT_FALSE(decide(20, 0xFF336699, 0xFF336699));
  EXPECT_TRUE(decide(40, 0xFF336699, 0xFF336699));
  EXPECT_TRUE(decide(20, 0xFF000000, 0xFF336699));
  // Equal colours of 0 do not count as a match, so even the narrow spacer leaves the chrome on.
  EXPECT_TRUE(decide(20, 0, 0));
}

TEST(TableChrome, BlankSpacers)
{
  TButtonContext ctx;
  THtmlLayoutCell blank;
  EXPECT_TRUE(IsBlankSpacerCell(&ctx, blank));
  EXPECT_FALSE(IsBlankSpacerCell(nullptr, blank));
  // Each copy differs from the blank cell in one field, so that field alone has to disqualify it;
  // the upper-case tag also checks that letter case does not matter.
  THtmlLayoutCell img = blank, bg = blank, link = blank;
  img.NestedHtml = QStringLiteral("<IMG src=x>");
  bg.BackgroundImageUrl = QStringLiteral("b.png");
  link.LinkHref = QStringLiteral("http://x");
  for (const THtmlLayoutCell& c : {img, bg, link}) EXPECT_FALSE(IsBlankSpacerCell(&ctx, c));
}

TEST(TableChrome, ChromeRectangles)
{
  TButtonContext ctx;
  THtmlLayoutCell c = Button();
  c.Text = QStringLiteral("abc");
  c.HasInlineChrome = true;
  c.InlineChromePaddingLeft = c.InlineChromePaddingRight = c.InlineChromePaddingTop = c.InlineChromePaddingBottom = 10;
  THtmlCellChromeRect r = ResolveCellChromeRect(&ctx, QRectF(0, 0, 300, 100), c.Text, c);
  // The label's 30 px and 20 px of padding make only 50, yet 72 is expected: a floor applies,
  // which the 100 px box of the eight-letter label further down does not reach.
  EXPECT_DOUBLE_EQ(r.Rect.width(), 72);
  EXPECT_DOUBLE_EQ(r.Rect.left(), (300 - 72) / 2.0);  // centred by the cell's alignment
  c.InlineChromeWidthPx = 500;
  r = ResolveCellChromeRect(&ctx, QRectF(0, 0, 300, 100), c.Text, c);
  // A stated width is taken as it is, even past the 300 px cell.
  EXPECT_DOUBLE_EQ(r.Rect.width(), 500);

  THtmlLayoutCell plain = Button();
  plain.PaddingLeft = -4;
  plain.PaddingTop = 6;
  r = ResolveCellChromeRect(&ctx, QRectF(10, 10, 200, 50), plain.Text, plain);
  // Without inline chrome the box is the whole cell rectangle, and a negative padding becomes 0
  // while a positive one is kept.
  EXPECT_EQ(r.Rect, QRectF(10, 10, 200, 50));
  EXPECT_FLOAT_EQ(r.PaddingLeft, 0);
  EXPECT_FLOAT_EQ(r.PaddingTop, 6);
}

THtmlLayoutRun LabelRun(THtmlLayoutRunKind AKind, const char* AText, float ALetterSpacing)
{
  THtmlLayoutRun r;
  r.Kind = AKind;
  r.Text = QString::fromUtf8(AText);
  r.LetterSpacing = ALetterSpacing;
  return r;
}

// Name becomes part of the test's name, so it must be unique in the list and hold only letters,
// digits or underscores.
struct TLabelSpacingCase {
  const char* Name;
  float CellSpacing;
  QList<THtmlLayoutRun> Runs;
  float Expected;
};

class TableChromeLabelSpacing : public testing::TestWithParam<TLabelSpacingCase> {};

TEST_P(TableChromeLabelSpacing, FirstTextRunsElseTheCells)
{
  THtmlLayoutCell c = Button();
  c.LetterSpacing = GetParam().CellSpacing;
  c.Runs = GetParam().Runs;
  EXPECT_FLOAT_EQ(CellLabelLetterSpacing(c), GetParam().Expected);
}

// In the skipping case the blank run's 5 and the picture's 6 are passed over, and the third run's
// 3 beats the cell's 1. The last two cases show that a spacing which is no number or far too large
// counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cells, TableChromeLabelSpacing,
    testing::Values(TLabelSpacingCase{"NoRunsTakesTheCells", 1, {}, 1},
                    // A link inside the cell carries the spacing: "SEE ALL" in <a style="letter-spacing:2px">.
                    TLabelSpacingCase{"LinkRunWins", 0, {LabelRun(mlrText, "SEE ALL", 2)}, 2},
                    TLabelSpacingCase{"BlankAndPictureRunsAreSkipped", 1,
                                      {LabelRun(mlrText, " \n", 5), LabelRun(mlrImage, "", 6), LabelRun(mlrText, "Buy", 3)}, 3},
                    TLabelSpacingCase{"NotANumberIsNone", 0, {LabelRun(mlrText, "Buy", std::numeric_limits<float>::quiet_NaN())}, 0},
                    TLabelSpacingCase{"AbsurdIsNone", 1e6f, {}, 0}),
    [](const auto& I) { return std::string(I.param.Name); });

// The button box is as wide as its label with the spacing the label is drawn with.
TEST(TableChrome, ChromeRectHoldsTheLabelsLetterSpacing)
{
  TButtonContext ctx;
  THtmlLayoutCell c = Button();
  c.Text = QStringLiteral("abcdefgh");
  c.HasInlineChrome = true;
  c.InlineChromePaddingLeft = c.InlineChromePaddingRight = c.InlineChromePaddingTop = c.InlineChromePaddingBottom = 10;
  EXPECT_DOUBLE_EQ(ResolveCellChromeRect(&ctx, QRectF(0, 0, 300, 100), c.Text, c).Rect.width(), 80 + 20);
  c.Runs = {LabelRun(mlrText, "abcdefgh", 4)};
  // The run's spacing is counted once per letter, the last one included: 80 + 32 + 20 = 132.
  EXPECT_DOUBLE_EQ(ResolveCellChromeRect(&ctx, QRectF(0, 0, 300, 100), c.Text, c).Rect.width(), 80 + 8 * 4 + 20);
}

TEST(TablePaintRows, OffsetsAndOrder)
{
  THtmlLayoutBlock rel;
  rel.PositionKind = mpRelative;
  // With both sides set, left wins over right, so the box moves 7 and the 30 is not used. Bottom
  // is set without top and moves the box up by 5.
  rel.HasPositionLeft = rel.HasPositionRight = true;
  rel.PositionLeftPx = 7;
  rel.PositionRightPx = 30;
  rel.HasPositionBottom = true;
  rel.PositionBottomPx = 5;
  EXPECT_EQ(OffsetRelativeRect(QRectF(0, 0, 10, 10), rel), QRectF(7, -5, 10, 10));
  THtmlLayoutBlock stat = rel;
  stat.PositionKind = mpStatic;
  EXPECT_EQ(OffsetRelativeRect(QRectF(0, 0, 10, 10), stat), QRectF(0, 0, 10, 10));

  QList<THtmlLayoutBlock> blocks(4);
  blocks[1].PositionKind = blocks[2].PositionKind = blocks[3].PositionKind = mpRelative;
  blocks[2].ZIndex = 5;
  blocks[3].ZIndex = -1;
  blocks[0].BackgroundColor = 0xFF112233;
  const QList<THtmlPaintTableRow> rows = BuildPaintTableRows(blocks);
  EXPECT_EQ(rows[0].BackgroundColor, 0xFF112233u);
  // The list holds indices into the rows; sorting rearranges these and leaves the rows where they
  // are.
  QList<int32_t> order{0, 1, 2, 3};
  SortRowPaintOrder(rows, order);
  // The negative z-index paints first and 5 last. Between them, row 0, which is not positioned,
  // comes before row 1, positioned with no z-index set.
  EXPECT_EQ(order, QList<int32_t>({3, 0, 1, 2}));

  QList<THtmlLayoutCell> cells(3);
  cells[0].PositionKind = mpAbsolute;
  cells[0].ZIndex = 2;
  QList<int32_t> cellOrder{0, 1, 2};
  SortCellPaintOrder(cells, cellOrder);
  // The absolute cell with z-index 2 moves to the end, so it paints over the others, which keep
  // their order.
  EXPECT_EQ(cellOrder, QList<int32_t>({1, 2, 0}));
}

}  // namespace
