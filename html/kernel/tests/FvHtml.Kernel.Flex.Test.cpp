// Flex item placement on hand-made containers whose item boxes are worked out by hand, and the
// work bound of nested containers (each laid out once per pass).
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/FvHtml.Kernel.Flex.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

THtmlLayoutBlock Container(std::function<void(THtmlLayoutBlock&)> ASet = {})
{
  THtmlLayoutBlock c;
  c.Kind = mlbContainer;
  c.IsFlexContainer = true;
  c.EstablishesFormattingContext = true;
  c.SourceNodePath = QStringLiteral("body[1]/div[0]");
  c.FormattingContextPath = c.SourceNodePath;
  c.FontSize = 16;
  if (ASet) ASet(c);
  return c;
}

THtmlLayoutBlock Item(int AIndex, float AWidth, float AHeight, std::function<void(THtmlLayoutBlock&)> ASet = {})
{
  THtmlLayoutBlock b;
  b.Kind = mlbImage;
  b.SourceNodePath = QStringLiteral("body[1]/div[0]/img[%1]").arg(AIndex);
  b.ParentNodePath = QStringLiteral("body[1]/div[0]");
  b.FormattingContextPath = b.ParentNodePath;
  b.FlexBasisPx = AWidth;
  b.MetaHeight = AHeight;
  b.HeightPx = AHeight;
  b.FlexShrink = 1;
  if (ASet) ASet(b);
  return b;
}

struct TBoxes {
  QList<THtmlFlexPlacement> Places;
};

TBoxes Lay(const QList<THtmlLayoutBlock>& ABlocks, const TRectF& AContent)
{
  const THtmlKernelBlockTree tree = BuildBlockTree(ABlocks);
  THtmlFlexLayouter flex(tree);
  TBoxes out;
  for (int i = 1; i < ABlocks.size(); ++i) {
    THtmlFlexPlacement p;
    EXPECT_TRUE(flex.Place(0, i, AContent, p)) << i;
    out.Places << p;
  }
  return out;
}

struct TFlexCase {
  const char* Name;
  QList<THtmlLayoutBlock> Blocks;
  TRectF Content;
  QList<TRectF> Expected;  // x, y, right, bottom of each item in block order
  QList<int> Lines;
};

const TFlexCase kFlex[] = {
    {"WrapSharesLines",
     {Container([](auto& c) { c.FlexWrap = mfwWrap; c.FlexGap = 10; c.FlexAlignItems = mfaStart; }), Item(0, 100, 40), Item(1, 100, 40),
      Item(2, 100, 40)},
     {0, 0, 250, 0},
     {{0, 0, 100, 40}, {110, 0, 210, 40}, {0, 50, 100, 90}},
     {0, 0, 1}},
    {"NoWrapShrinksByBase",
     {Container([](auto& c) { c.FlexGap = 10; c.FlexAlignItems = mfaStart; }), Item(0, 100, 40), Item(1, 100, 40), Item(2, 100, 40)},
     {0, 0, 250, 0},
     {{0, 0, 100 - 70.f / 3, 40}, {100 - 70.f / 3 + 10, 0, 2 * (100 - 70.f / 3) + 10, 40}, {2 * (100 - 70.f / 3) + 20, 0, 250, 40}},
     {0, 0, 0}},
    {"ShrinkFloorOf12",
     {Container([](auto& c) { c.FlexAlignItems = mfaStart; }), Item(0, 20, 10), Item(1, 500, 10)},
     {0, 0, 100, 0},
     {{0, 0, 12, 10}, {12, 0, 12 + 500 - 420 * 500 / 520.f, 10}},
     {0, 0}},
    // A basis of 0 starts an item at its padding and border (a content box) or keeps them in its
    // border box; a basis of 0% grows by the weights alone, whatever the items hold.
    {"ZeroBasisKeepsTheSides",
     {Container([](auto& c) { c.FlexAlignItems = mfaStart; }),
      Item(0, 0, 40, [](auto& b) { b.FlexBasisSet = true, b.PaddingLeft = 5, b.PaddingRight = 7, b.BorderWidth = 1; }),
      Item(1, 0, 40, [](auto& b) {
        b.FlexBasisSet = true, b.PaddingLeft = 5, b.PaddingRight = 7, b.BoxSizingKind = mbxBorderBox;
      })},
     {0, 0, 500, 0},
     {{0, 0, 14, 42}, {14, 0, 26, 40}},
     {0, 0}},
    {"ZeroBasisGrowsByWeightsAlone",
     {Container([](auto& c) { c.FlexAlignItems = mfaStart; }),
      Item(0, 0, 40, [](auto& b) { b.FlexBasisSet = true, b.FlexGrow = 1, b.MetaWidth = 300; }),
      Item(1, 0, 40, [](auto& b) { b.FlexBasisSet = true, b.FlexGrow = 1; })},
     {0, 0, 500, 0},
     {{0, 0, 250, 40}, {250, 0, 500, 40}},
     {0, 0}},
    {"GrowByWeights",
     {Container([](auto& c) { c.FlexAlignItems = mfaStart; }), Item(0, 100, 40, [](auto& b) { b.FlexGrow = 1; }),
      Item(1, 200, 40, [](auto& b) { b.FlexGrow = 3; })},
     {0, 0, 500, 0},
     {{0, 0, 150, 40}, {150, 0, 500, 40}},
     {0, 0}},
    {"SpaceBetweenSingleItemAtStart",
     {Container([](auto& c) { c.FlexJustify = mfjSpaceBetween; c.FlexAlignItems = mfaStart; }), Item(0, 100, 40)},
     {10, 20, 510, 20},
     {{10, 20, 110, 60}},
     {0}},
    {"SpaceAroundTwoItems",
     {Container([](auto& c) { c.FlexJustify = mfjSpaceAround; c.FlexAlignItems = mfaStart; }), Item(0, 100, 40), Item(1, 100, 40)},
     {0, 0, 300, 0},
     {{25, 0, 125, 40}, {175, 0, 275, 40}},
     {0, 0}},
    {"SpaceEvenlyAndCentreAlign",
     {Container([](auto& c) { c.FlexJustify = mfjSpaceEvenly; c.FlexAlignItems = mfaCenter; }), Item(0, 60, 20), Item(1, 60, 60)},
     {0, 0, 300, 0},
     {{60, 20, 120, 40}, {180, 0, 240, 60}},
     {0, 0}},
    {"StretchWithoutHeightTakesLine",
     {Container(), Item(0, 50, 30, [](auto& b) { b.HeightPx = 0; b.MarginTop = 4; b.MarginBottom = 6; }), Item(1, 50, 80)},
     {0, 0, 400, 0},
     {{0, 4, 50, 74}, {50, 0, 100, 80}},
     {0, 0}},
    {"OrderMovesLastFirst",
     {Container([](auto& c) { c.FlexAlignItems = mfaEnd; }), Item(0, 50, 20), Item(1, 50, 30), Item(2, 50, 40, [](auto& b) { b.FlexOrder = -1; })},
     {0, 0, 400, 0},
     {{50, 20, 100, 40}, {100, 10, 150, 40}, {0, 0, 50, 40}},
     {0, 0, 0}},
    {"ColumnWithoutHeightStacks",
     {Container([](auto& c) { c.FlexDirection = mfdColumn; c.FlexAlignItems = mfaStart; }),
      Item(0, 0, 40, [](auto& b) { b.WidthPx = 100; b.MarginTop = 5; }), Item(1, 0, 30, [](auto& b) { b.WidthPx = 80; b.MarginLeft = 7; })},
     {0, 0, 300, 0},
     {{0, 5, 100, 45}, {7, 45, 87, 75}},
     {0, 0}},
    {"ColumnStretchAndEnd",
     {Container([](auto& c) { c.FlexDirection = mfdColumn; }), Item(0, 0, 40, [](auto& b) { b.MetaWidth = 50; }),
      Item(1, 0, 30, [](auto& b) { b.WidthPx = 80; b.HasFlexAlignSelf = true; b.FlexAlignSelf = mfaEnd; })},
     {0, 0, 300, 0},
     {{0, 0, 300, 40}, {220, 40, 300, 70}},
     {0, 0}},
};

class KernelFlexTest : public testing::TestWithParam<TFlexCase> {};
TEST_P(KernelFlexTest, PlacesItems)
{
  const TFlexCase& c = GetParam();
  const TBoxes got = Lay(c.Blocks, c.Content);
  ASSERT_EQ(got.Places.size(), c.Expected.size());
  for (qsizetype i = 0; i < c.Expected.size(); ++i) {
    const THtmlFlexPlacement& p = got.Places[i];
    EXPECT_NEAR(p.X, c.Expected[i].Left, 0.01) << "item " << i;
    EXPECT_NEAR(p.Y, c.Expected[i].Top, 0.01) << "item " << i;
    EXPECT_NEAR(p.X + p.Width, c.Expected[i].Right, 0.01) << "item " << i;
    EXPECT_NEAR(p.Y + p.Height, c.Expected[i].Bottom, 0.01) << "item " << i;
    EXPECT_EQ(p.Line, c.Lines[i]) << "item " << i;
  }
}
INSTANTIATE_TEST_SUITE_P(Kernel, KernelFlexTest, testing::ValuesIn(kFlex), [](const auto& I) { return std::string(I.param.Name); });

// Five pixels a character, so that the words' widths are worked out by hand.
class TFiveEach final : public IHtmlTextMeasurer {
public:
  float MeasureTextWidth(const QString& AText, float, bool, bool, const QString&, float) const override
  {
    return 5.f * float(AText.size());
  }
};

// Growing text items share what their bases and paddings leave; an item whose share stays below
// its longest word keeps the word's width, and the others share the rest: bases 8, 0 and 30 leave
// 162 of 200, the first item's share of 40.5 is below its 100 px word and 8 px of padding, so the
// other two share what 108 and 30 leave, 62, by 1 to 2.
TEST(KernelFlex, GrowingItemsShareWhatTheirSidesLeave)
{
  const TFiveEach measurer;
  SetHtmlTextMeasurer(&measurer);
  const auto text = [](int AIndex, const char* AText, float AGrow, float ALeft, float ARight) {
    return Item(AIndex, 0, 18, [&](auto& b) {
      b.Kind = mlbParagraph;
      b.FlexBasisSet = true;
      b.FlexGrow = AGrow;
      b.PaddingLeft = ALeft;
      b.PaddingRight = ARight;
      THtmlLayoutRun r;
      r.Kind = mlrText;
      r.Text = QString::fromLatin1(AText);
      b.Runs << r;
    });
  };
  const TBoxes got = Lay({Container([](auto& c) { c.FlexAlignItems = mfaStart; }), text(0, "Supercalifragilistic", 1, 4, 4),
                          text(1, "B", 1, 0, 0), text(2, "C", 2, 30, 0)},
                         {0, 0, 200, 0});
  SetHtmlTextMeasurer(nullptr);
  ASSERT_EQ(got.Places.size(), 3);
  const float ends[] = {108, 108 + 62.f / 3, 200};
  float start = 0;
  // Within 0.1 px: a measured word's width carries 0.05 px of slack.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got.Places[i].X, start, 0.1) << "item " << i;
    EXPECT_NEAR(got.Places[i].X + got.Places[i].Width, ends[i], 0.1) << "item " << i;
    start = ends[i];
  }
}

TEST(KernelFlex, LineAndItemFragmentsInTheTree)
{
  QList<THtmlLayoutBlock> blocks{Container([](auto& c) { c.FlexWrap = mfwWrap; c.FlexAlignItems = mfaStart; }), Item(0, 100, 40),
                                 Item(1, 100, 40), Item(2, 100, 50), Item(3, 90, 30)};
  blocks[0].WidthPx = 250;
  blocks[3].MarginTop = 3;  // the third item, first of line 1
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, 600);
  QList<int> lines;
  for (int f = 0; f < k.Fragments.size(); ++f)
    if (k.Fragments[f].Kind == mnfFlexLine) lines << f;
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(k.Fragments[lines[1]].SourceNodePath, QStringLiteral("body[1]/div[0]/flex-line[1]"));
  EXPECT_EQ(k.Fragments[lines[1]].ParentIndex, k.BlockToFragmentIndexes[0]);
  // The second line holds items 2 and 3 and spans the cross size of its tallest item.
  const THtmlNgFragment& line = k.Fragments[lines[1]];
  EXPECT_FLOAT_EQ(line.BorderBox.Top, 40);
  EXPECT_FLOAT_EQ(line.BorderBox.Height(), 53);
  const THtmlNgFragment& own = k.Fragments[k.BlockToFragmentIndexes[4]];
  const THtmlNgFragment& wrapper = k.Fragments[own.ParentIndex];
  EXPECT_EQ(wrapper.Kind, mnfFlexItem);
  EXPECT_EQ(wrapper.SourceNodePath, QStringLiteral("body[1]/div[0]/img[3]/flex-item[1-3]"));
  EXPECT_EQ(wrapper.ParentIndex, lines[1]);
  EXPECT_LT(own.ParentIndex, k.BlockToFragmentIndexes[4]);
  EXPECT_EQ(own.BorderBox, (TRectF{100, 40, 190, 70}));
  // The container's height estimate placed the same items.
  EXPECT_FLOAT_EQ(k.Fragments[k.BlockToFragmentIndexes[0]].BorderBox.Height(), 93);
}

// Nested containers ten wide and deep: every container is laid out once per rectangle, so the
// run finishes with a few layouts a container; laying each out again per item would take
// 10^depth item sizings.
TEST(KernelFlex, NestedContainersLaidOutOncePerPass)
{
  QList<THtmlLayoutBlock> blocks;
  std::function<void(const QString&, const QString&, int)> add = [&](const QString& APath, const QString& AParent, int ADepth) {
    THtmlLayoutBlock c = Container();
    c.SourceNodePath = APath;
    c.ParentNodePath = AParent;
    blocks << c;
    for (int i = 0; i < 10; ++i) {
      const QString child = APath + QStringLiteral("/div[%1]").arg(i);
      if (i == 0 && ADepth < 12) {
        add(child, APath, ADepth + 1);
      } else {
        THtmlLayoutBlock b = Item(i, 10, 10);
        b.SourceNodePath = child;
        b.ParentNodePath = APath;
        blocks << b;
      }
    }
  };
  add(QStringLiteral("body[1]/div[0]"), QString(), 0);
  THtmlKernelRunCounts n;
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, 800, &n);
  ASSERT_EQ(k.BlockToFragmentIndexes.size(), blocks.size());
  for (const int f : k.BlockToFragmentIndexes) ASSERT_GE(f, 1);
  EXPECT_GT(k.EstimatedContentHeight, 0);
  const int containers = 13;
  EXPECT_EQ(n.FlexLayouts, n.FlexRectangles);
  EXPECT_GE(n.FlexLayouts, containers);
  EXPECT_LE(n.FlexLayouts, 3 * containers);
  EXPECT_EQ(n.GridLayouts, 0);
}

}  // namespace
