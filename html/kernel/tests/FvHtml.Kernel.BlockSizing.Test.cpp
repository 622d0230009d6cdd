// The kernel's size estimates on blocks whose widths, heights and lines are worked out by hand
// from the character factors, one named row per case.
#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/FvHtml.Kernel.LineEstimate.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The font size of 12 is what the expected numbers in the tables rest on: 0.48 x 12 = 5.76 and
// 0.56 x 12 = 6.72 per character, and 1.28 x 12 = 15.36 per line. Changing it here shifts the text
// rows of each table. The setter runs last, so a row can still override the size.
THtmlLayoutBlock Make(THtmlLayoutBlockKind AKind, const std::function<void(THtmlLayoutBlock&)>& ASet = {})
{
  THtmlLayoutBlock b;
  b.Kind = AKind;
  b.FontSize = 12;
  // Calling an empty std::function throws, so the check is what lets a row leave the setter out.
  if (ASet) ASet(b);
  return b;
}

THtmlLayoutRun Text(const char* AText)
{
  THtmlLayoutRun r;
  r.Text = QString::fromUtf8(AText);
  return r;
}

// One call of ResolveBlockWidth with the width it has to return. The expected width is the border
// box, so padding and border are part of it where the row sets them.
struct TWidthCase {
  const char* Name;
  THtmlLayoutBlock Block;
  float Available;
  // When set, a paragraph without a width takes its preferred width instead of filling the room:
  // "abc defg" in 600 px gives 46.08, not 600.
  bool Shrink;
  float Expected;
};

// The rows also fix the order in which limits apply. The maximum has the last word, even over a
// minimum: 400 at least and 200 at most gives 200. A minimum may exceed the room, so 900 in 600
// stays 900, and a percentage minimum beats a smaller width, 10% of 600 = 60 over 20. A width that
// is not a number counts as not set and the block fills 600, while an infinite one ends at the
// floor of 12.
const TWidthCase kWidths[] = {
    {"MaxBeatsWidth", Make(mlbParagraph, [](auto& b) { b.WidthPx = 300; b.MaxWidthPx = 200; }), 800, false, 200},
    {"MaxBeatsMin", Make(mlbParagraph, [](auto& b) { b.MinWidthPx = 400; b.MaxWidthPx = 200; }), 800, false, 200},
    // A block fills a narrow room as browsers fill it (a 14 px flex item's box), down to 12 px.
    {"NarrowAvailableFilled", Make(mlbParagraph), 20, false, 20},
    {"NarrowAvailableAtLeast12", Make(mlbParagraph), 10, false, 12},
    {"Percent", Make(mlbParagraph, [](auto& b) { b.WidthPercent = 50; }), 600, false, 300},
    // A percentage sizes the content box: padding and border come on top (width:100% with
    // padding overflows); a border box holds them.
    {"PercentOfContentBox",
     Make(mlbParagraph, [](auto& b) {
       // 600 + 8 + 6 + 2 x 2 = 618: the one border value counts on both sides.
       b.WidthPercent = 100;
       b.PaddingLeft = 8, b.PaddingRight = 6, b.BorderWidth = 2;
     }),
     600, false, 618},
    {"PercentOfBorderBox",
     Make(mlbParagraph, [](auto& b) {
       // The padding of 8 and the two borders of 2 lie inside the 600, so the result does not
       // grow.
       b.WidthPercent = 100;
       b.PaddingLeft = 8, b.BorderWidth = 2, b.BoxSizingKind = mbxBorderBox;
     }),
     600, false, 600},
    {"MaxPercentOfContentBox",
     Make(mlbParagraph, [](auto& b) { b.MaxWidthPercent = 50, b.PaddingLeft = b.PaddingRight = 10; }), 600, false, 320},
    {"MinAboveAvailableOverflows", Make(mlbParagraph, [](auto& b) { b.MinWidthPx = 900; }), 600, false, 900},
    {"MaxPercent", Make(mlbParagraph, [](auto& b) { b.MaxWidthPercent = 30; }), 600, false, 180},
    {"MinPercent", Make(mlbParagraph, [](auto& b) { b.WidthPx = 20; b.MinWidthPercent = 10; }), 600, false, 60},
    // "abc defg" weighs 8 characters at max(4, 0.48 x 12) = 5.76 each.
    {"InlineBlockPreferred", Make(mlbParagraph, [](auto& b) { b.IsInlineBlock = true; b.Runs = {Text("abc defg")}; }), 600, false, 46.08f},
    {"ShrinkPreferred", Make(mlbParagraph, [](auto& b) { b.Runs = {Text("abc defg")}; }), 600, true, 46.08f},
    {"ShrinkFloorIs12", Make(mlbParagraph, [](auto& b) { b.Runs = {Text("a")}; }), 600, true, 12},
    {"MinContentKeyword",
     Make(mlbParagraph, [](auto& b) { b.WidthIntrinsicSize.Kind = misMinContent; b.Runs = {Text("ab abcdef")}; }), 600, false,
     6 * 6.72f},
    {"FitContentLimit",
     Make(mlbParagraph, [](auto& b) {
       // The limit of 30 is narrower than the longest word, 11 letters x 6.72 = 73.92, so the
       // word's width wins. The preferred width, 21 characters x 5.76 = 120.96, is larger still
       // and does not come into play.
       b.WidthIntrinsicSize = {misFitContent, 30, 0, false};
       b.Runs = {Text("ab abcdef ghijklmnopq")};
     }),
     600, false, 11 * 6.72f},
    {"NaNWidthIgnored", Make(mlbParagraph, [](auto& b) { b.WidthPx = std::numeric_limits<float>::quiet_NaN(); }), 600, false, 600},
    {"InfiniteWidthFinite", Make(mlbParagraph, [](auto& b) { b.WidthPx = std::numeric_limits<float>::infinity(); }), 600, false, 12},
};

class KernelWidthTest : public testing::TestWithParam<TWidthCase> {};
TEST_P(KernelWidthTest, ResolvesUsedWidth)
{
  // The tolerance absorbs float rounding in products such as 8 x 5.76.
  EXPECT_NEAR(ResolveBlockWidth(GetParam().Block, GetParam().Available, GetParam().Shrink), GetParam().Expected, 0.01);
}
// The lambda makes the row's name part of the test name. GoogleTest requires such names to be
// unique within the table and free of spaces and punctuation, so a new row needs a name of letters
// and digits. The same holds for the tables below.
INSTANTIATE_TEST_SUITE_P(Kernel, KernelWidthTest, testing::ValuesIn(kWidths), [](const auto& I) { return std::string(I.param.Name); });

struct TIntrinsicCase {
  const char* Name;
  THtmlLayoutBlock Block;
  float Available;
  // Preferred is not required to be at least Min. The two are estimated separately and some rows
  // expect the smaller number in Preferred.
  float Min, Preferred;
};

// Several estimates depend on the room as well as the content: the same 10000 characters of nested
// HTML give 784 and 316 in 2000 px, but 50 and 50 in 50 px. The button's label is measured without
// its outer spaces, so " abcd " comes to 4 x 5.76 + 20 = 43.04.
const TIntrinsicCase kIntrinsic[] = {
    {"ImageWithoutSizes", Make(mlbImage), 600, 160, 160},
    {"ImageMetaHeightOnly", Make(mlbImage, [](auto& b) { b.MetaHeight = 100; }), 600, 160, 140},
    {"ContainerLongNestedHtml", Make(mlbContainer, [](auto& b) { b.NestedHtml = QString(10000, u'x'); }), 2000, 784, 316},
    // The floor of 72 gives way to the final clamp into the available width.
    {"ContainerNestedHtmlNarrow", Make(mlbContainer, [](auto& b) { b.NestedHtml = QString(10000, u'x'); }), 50, 50, 50},
    {"RowThreeColumns", Make(mlbTableRow, [](auto& b) { b.TableColumnCount = 3; }), 900, 300, 300},
    {"RowEmptyCellsFiveColumns",
     Make(mlbTableRow, [](auto& b) { b.TableColumnCount = 5; b.CellItems.resize(2); }), 900, 300, 300},
    {"RowWidestCellWord",
     Make(mlbTableRow, [](auto& b) {
       b.TableColumnCount = 2;
       b.CellItems.resize(2);
       b.CellItems[0].Text = QStringLiteral("abcdefghij");
       b.CellItems[0].FontSize = 10;
       b.CellItems[0].PaddingLeft = 4;
       b.CellItems[1].MinWidthPx = 40;
     }),
     900, 58, 450},
    {"RuleTakesAvailable", Make(mlbRule), 420, 420, 420},
    {"FormButton",
     Make(mlbButton, [](auto& b) { b.FormControlKind = hfckSelect; b.MetaText = QStringLiteral(" abcd "); }), 600, 4 * 5.76f + 20,
     4 * 5.76f + 20},
    {"ParagraphLongestWordAndIndent",
     Make(mlbParagraph, [](auto& b) {
       // The 5 in both sums is the left padding of 3 plus a border of 1 on each side, and the 10
       // is the indent. The minimum takes the longest word, 5 x 6.72 + 15 = 48.6, and the
       // preferred width takes the whole text, 8 x 5.76 + 15 = 61.08.
       b.Runs = {Text("ab abcde")};
       b.TextIndent = 10;
       b.PaddingLeft = 3;
       b.BorderWidth = 1;
     }),
     600, 5 * 6.72f + 10 + 5, 8 * 5.76f + 10 + 5},
};

class KernelIntrinsicTest : public testing::TestWithParam<TIntrinsicCase> {};
TEST_P(KernelIntrinsicTest, EstimatesContentWidths)
{
  const TIntrinsicCase& c = GetParam();
  EXPECT_NEAR(EstimateMinContentWidth(c.Block, c.Available), c.Min, 0.01);
  EXPECT_NEAR(EstimatePreferredWidth(c.Block, c.Available), c.Preferred, 0.01);
  // The max-content estimate never falls below the minimum. For the image with only a meta height
  // the pair is 160 and 140, so 160 is expected here.
  EXPECT_NEAR(EstimateMaxContentWidth(c.Block, c.Available), std::max(c.Min, c.Preferred), 0.01);
}
INSTANTIATE_TEST_SUITE_P(Kernel, KernelIntrinsicTest, testing::ValuesIn(kIntrinsic),
                         [](const auto& I) { return std::string(I.param.Name); });

struct THeightCase {
  const char* Name;
  THtmlLayoutBlock Block;
  float Width;
  float Expected;
};

// A height in pixels acts as a floor for text: with a height of 10, five lines still give 5 x
// 15.36 + 2 = 78.8. A maximum cuts instead, so three lines of 46.08 in total become 20. An image
// with a ratio of 4 to 1 at a width of 400 is 100 tall. Padding that is not a number and an
// infinite height are both dropped, which leaves the rule at 1.
const THeightCase kHeights[] = {
    {"RuleWithInsets", Make(mlbRule, [](auto& b) { b.BorderWidth = 3; b.PaddingTop = 2; b.PaddingBottom = 1; }), 500, 3 + 3 + 6},
    // Five words of 4 letters at 6.72 in a 40 px content box: one word a line, 15.36 each.
    {"HeightIsAMinimum", Make(mlbParagraph, [](auto& b) { b.HeightPx = 10; b.Runs = {Text("aaaa bbbb cccc dddd eeee")}; b.PaddingTop = 2; }),
     40, 5 * 15.36f + 2},
    {"MaxHeightLimits", Make(mlbParagraph, [](auto& b) { b.HasMaxHeightPx = true; b.MaxHeightPx = 20; b.Runs = {Text("aaaa bbbb cccc")}; }),
     40, 20},
    {"EmptyParagraphOneLine", Make(mlbParagraph), 300, 15.36f},
    {"ImageRatio",
     Make(mlbImage, [](auto& b) { b.HasAspectRatio = true; b.AspectRatioWidth = 4; b.AspectRatioHeight = 1; }), 400, 100},
    {"ImageDefault", Make(mlbImage), 400, 48},
    {"ContainerWithoutChildren", Make(mlbContainer, [](auto& b) { b.IsFlexContainer = true; b.LineHeight = 20; }), 400, 40},
    {"ContainerNestedHtml", Make(mlbContainer, [](auto& b) { b.NestedHtml = QStringLiteral("<p>x</p>"); }), 400, 1},
    {"ButtonLabel", Make(mlbButton, [](auto& b) { b.MetaText = QStringLiteral("Go"); }), 400, 32},
    {"FormButtonHeight", Make(mlbButton, [](auto& b) { b.FormControlKind = hfckText; b.HeightPx = 22; }), 400, 22},
    // A border-box height holds its padding and border (a 44 px bar of 6 px padding and 1 px
    // border is 44 px tall, not 58); a content-box one adds them.
    {"ContainerBorderBoxHeight",
     Make(mlbContainer, [](auto& b) {
       b.HeightPx = 44;
       b.PaddingTop = b.PaddingBottom = 6;
       b.BorderWidth = 1;
       b.BoxSizingKind = mbxBorderBox;
       b.NestedHtml = QStringLiteral("<p>x</p>");
     }),
     400, 44},
    {"ContainerContentBoxHeight",
     Make(mlbContainer, [](auto& b) {
       // 44 + 2 x 6 + 2 x 1 = 58, from the same values as the row above but without the border-box
       // setting.
       b.HeightPx = 44;
       b.PaddingTop = b.PaddingBottom = 6;
       b.BorderWidth = 1;
       b.NestedHtml = QStringLiteral("<p>x</p>");
     }),
     400, 58},
    {"BorderBoxMinAndMaxHeight",
     Make(mlbParagraph, [](auto& b) {
       // One line and the padding make 15.36 + 10 = 25.36, which the minimum raises to 40. As the
       // minimum measures the border box, the padding is not added again to make 50.
       b.MinHeightPx = 40;
       b.PaddingTop = 10;
       b.BoxSizingKind = mbxBorderBox;
       b.Runs = {Text("a")};
     }),
     400, 40},
    // 30 characters at 100 / 6.6 = 15.2 a line: two lines of 20 beat max(1.5 x 20, 24).
    {"RowCellLines",
     Make(mlbTableRow, [](auto& b) {
       b.CellItems.resize(1);
       // The text has no place to break, yet two lines are expected: a cell's lines are estimated
       // from its character count and not from its words.
       b.CellItems[0].Text = QString(30, u'x');
       b.LineHeight = 20;
     }),
     100, 40},
    {"RowImageCell", Make(mlbTableRow, [](auto& b) { b.CellItems.resize(1); b.CellItems[0].ImageHeight = 50; }), 100, 58},
    {"NaNPaddingIgnored",
     Make(mlbRule, [](auto& b) { b.PaddingTop = std::numeric_limits<float>::quiet_NaN(); b.HeightPx = std::numeric_limits<float>::infinity(); }),
     100, 1},
};

class KernelHeightTest : public testing::TestWithParam<THeightCase> {};
TEST_P(KernelHeightTest, EstimatesBorderBoxHeight)
{
  // The first two arguments are null and 0, so no list of blocks is supplied and the estimate has
  // only the block and the width to go by.
  EXPECT_NEAR(EstimateBlockHeight(nullptr, 0, GetParam().Block, GetParam().Width), GetParam().Expected, 0.01);
}
INSTANTIATE_TEST_SUITE_P(Kernel, KernelHeightTest, testing::ValuesIn(kHeights), [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelSizing, WeightsWordsAndPredicates)
{
  // Tabs and newlines separate words just as spaces do: the lengths are 2, 4 and 3.
  EXPECT_EQ(LongestWordLength(QStringLiteral("ab\tabcd\nabc")), 4);
  EXPECT_EQ(LongestWordLength(QString()), 0);
  THtmlLayoutBlock b = Make(mlbParagraph);
  b.MetaText = QStringLiteral(" meta ");
  b.Cells = {QStringLiteral(" c1 "), QStringLiteral("  ")};
  b.CellItems.resize(1);
  b.CellItems[0].Text = QStringLiteral("cell");
  b.CellItems[0].ContentHtml = QString(17, u'h');
  b.CellItems[0].ImageUrl = QStringLiteral("i.png");
  b.Runs = {Text(" run "), THtmlLayoutRun{}};
  b.Runs[1].Kind = mlrImage;
  // The parts are trimmed and joined by single spaces, and the blank second cell leaves no extra
  // space. The text of the runs is not part of the result.
  EXPECT_EQ(BlockPlainText(b), QStringLiteral("meta c1 cell"));
  EXPECT_EQ(CellContentWeight(b.CellItems[0]), 4 + 2 + 6);
  EXPECT_EQ(RunsContentWeight(b.Runs), 3 + 4);
  // The parts add up without overlap: 4 for the trimmed "meta", 7 for the runs, 2 for "c1" and 12
  // for the cell item, 25 in all. The blank cell adds nothing.
  EXPECT_EQ(BlockContentWeight(b), 4 + 7 + 2 + 12);
  EXPECT_FALSE(HasExplicitWidth(b));
  // A maximum on its own already counts as an explicit size, here as a keyword for the width and
  // further down as a flagged pixel value for the height.
  b.MaxWidthIntrinsicSize.Kind = misMaxContent;
  EXPECT_TRUE(HasExplicitWidth(b));
  EXPECT_FALSE(HasExplicitHeight(b));
  b.HasMaxHeightPx = true;
  b.MaxHeightPx = 3;
  EXPECT_TRUE(HasExplicitHeight(b));
  b.HasAspectRatio = true;
  b.AspectRatioWidth = 16;
  // A nearly zero side counts as no ratio at all. Dividing by it would give 16 / 0.0005 = 32000.
  b.AspectRatioHeight = 0.0005f;
  EXPECT_EQ(BlockAspectRatio(b), 0);
}

struct TLinesCase {
  const char* Name;
  THtmlLayoutBlock Block;
  float Available;
  // Parallel lists with one entry per line, both empty for a block kind that has no inline lines.
  QList<float> Widths, Heights;
};

THtmlLayoutRun Image(float W, float H, float MaxPercent)
{
  THtmlLayoutRun r;
  r.Kind = mlrImage;
  r.ImageWidth = W;
  r.ImageHeight = H;
  // The percentage refers to the available width, and the height follows in proportion: 800 x 400
  // limited to 50% of 600 becomes 300 x 150.
  r.ImageMaxWidthPercent = MaxPercent;
  return r;
}

// A space weighs half a letter, so "aaa bbb" needs 20.16 + 3.36 + 20.16 = 43.68: it fits in 44 and
// wraps in 40. With break-all, five letters make 33.6 and a sixth would make 40.32, so ten letters
// split evenly. Without it the word of 67.2 stays on one line and its width is reported as 40.
// With a font size of 0 a letter falls back to 4 px and a line to 14, and the indent of 30 fills
// the first line alone because 30 + 20 exceeds 40. An empty line has width 1, not 0.
const TLinesCase kLines[] = {
    {"TwoWordsWrap", Make(mlbParagraph, [](auto& b) { b.Runs = {Text("aaa bbb")}; }), 40, {20.16f, 20.16f}, {15.36f, 15.36f}},
    {"TwoWordsFit", Make(mlbParagraph, [](auto& b) { b.Runs = {Text("aaa bbb")}; }), 44, {43.68f}, {15.36f}},
    {"IndentCountsAsContent",
     Make(mlbParagraph, [](auto& b) { b.TextIndent = 30; b.FontSize = 0; b.Runs = {Text("aaaaa")}; }), 40, {30, 20}, {14, 14}},
    {"EmptyParagraph", Make(mlbParagraph), 300, {1}, {15.36f}},
    {"PreservedBreaks",
     Make(mlbPreformatted, [](auto& b) { b.PreserveLineBreaks = true; b.Runs = {Text("a\n\nb")}; }), 300, {6.72f, 1, 6.72f},
     {15.36f, 15.36f, 15.36f}},
    {"NoWrapCappedAtAvailable",
     Make(mlbParagraph, [](auto& b) { b.NoWrapText = true; b.Runs = {Text("aaaa bbbb cccc")}; }), 40, {40}, {15.36f}},
    {"BreakAllSplitsWord",
     Make(mlbParagraph, [](auto& b) { b.WordBreakKind = mwbBreakAll; b.Runs = {Text("aaaaaaaaaa")}; }), 40, {33.6f, 33.6f},
     {15.36f, 15.36f}},
    {"LongWordStaysWhole", Make(mlbParagraph, [](auto& b) { b.Runs = {Text("aaaaaaaaaa")}; }), 40, {40}, {15.36f}},
    {"ImageMaxWidthPercent", Make(mlbParagraph, [](auto& b) { b.Runs = {Image(800, 400, 50)}; }), 600, {300}, {150}},
    {"NotInlineKind", Make(mlbImage), 600, {}, {}},
};

class KernelLineEstimateTest : public testing::TestWithParam<TLinesCase> {};
TEST_P(KernelLineEstimateTest, EstimatesLineBoxes)
{
  const TLinesCase& c = GetParam();
  const THtmlEstimatedLines lines = EstimateLineBoxes(c.Block, c.Available);
  // Ends the test on a wrong line count, because the loop below indexes both lists by the expected
  // size.
  ASSERT_EQ(lines.Widths.size(), c.Widths.size());
  ASSERT_EQ(lines.Heights.size(), c.Heights.size());
  for (qsizetype i = 0; i < c.Widths.size(); ++i) {
    EXPECT_NEAR(lines.Widths[i], c.Widths[i], 0.01) << "line " << i;
    EXPECT_NEAR(lines.Heights[i], c.Heights[i], 0.01) << "line " << i;
  }
}
INSTANTIATE_TEST_SUITE_P(Kernel, KernelLineEstimateTest, testing::ValuesIn(kLines), [](const auto& I) { return std::string(I.param.Name); });

TEST(KernelLineEstimate, LineFragmentsOnceAndClippedToContent)
{
  // The room of 48 less the margin of 3 and the padding of 5 leaves 40 for the text. Two words
  // need 26.88 + 3.36 + 26.88 = 57.12, so each of the three gets its own line. Together they are
  // 46.08 tall, more than the maximum of 20, which is what brings the clipping into play.
  THtmlLayoutBlock b = Make(mlbParagraph, [](auto& x) {
    x.SourceNodePath = QStringLiteral("body[1]/p[0]");
    x.Runs = {Text("aaaa bbbb cccc")};
    x.HasMaxHeightPx = true;
    x.MaxHeightPx = 20;
    x.PaddingLeft = 5;
    x.MarginLeft = 3;
  });
  const QList<THtmlLayoutBlock> blocks{b};
  THtmlLayoutKernel k = RunLayoutKernel(blocks, 48);
  const int f = k.BlockToFragmentIndexes[0];
  // A copy rather than a reference, so it stays valid should the fragment list grow and move its
  // elements.
  const TRectF cb = k.Fragments[f].ContentBox;
  QList<int> lines;
  for (int c : k.Fragments[f].ChildIndexes)
    if (k.Fragments[c].Kind == mnfLineBox) lines << c;
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(k.Fragments[lines[0]].SourceNodePath, QStringLiteral("body[1]/p[0]/line[0]"));
  const TRectF first = k.Fragments[lines[0]].BorderBox;
  EXPECT_FLOAT_EQ(first.Left, cb.Left);
  EXPECT_FLOAT_EQ(first.Top, cb.Top);
  EXPECT_NEAR(first.Width(), 26.88, 0.001);
  EXPECT_NEAR(first.Height(), 15.36, 0.001);
  // Lines past the limited height end at the content box's bottom.
  EXPECT_FLOAT_EQ(k.Fragments[lines[1]].BorderBox.Bottom, cb.Bottom);
  // Tops keep advancing by a full line of 15.36 past the limit. Just the bottoms are held to the
  // content box.
  EXPECT_NEAR(k.Fragments[lines[2]].BorderBox.Top, cb.Top + 2 * 15.36, 0.001);
  EXPECT_FLOAT_EQ(k.Fragments[lines[2]].BorderBox.Bottom, cb.Bottom);
  // The paragraph's constraint space names the last line box as its owner, so the owner index does
  // not lead back to the paragraph's own fragment.
  EXPECT_EQ(k.ConstraintSpaces[k.Fragments[f].ConstraintSpaceIndex].OwnerFragmentIndex, lines[2]);
  const qsizetype before = k.Fragments.size();
  // The layout has already emitted the lines. Both calls must notice this and add nothing, or the
  // paragraph would carry its lines twice.
  EmitBlockLineBoxes(k, blocks, 0, f);
  EmitMissingLineBoxes(k, blocks);
  EXPECT_EQ(k.Fragments.size(), before);
}

}  // namespace
