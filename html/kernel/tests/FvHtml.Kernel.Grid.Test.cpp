// Grid formatting: track lists, areas and item boxes of containers worked out by hand, the work
// of one container, and a hostile grid that must stay bounded.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/FvHtml.Kernel.Grid.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Pins grid results to numbers worked out by hand, first for the track and area parsers called
// directly, then for whole containers sent through RunLayoutKernel. The container tests build a
// flat block list, the container first and its items after it, tied together only by node path
// strings. Boxes are read back through BlockToFragmentIndexes, so block 0 is the container and
// item n is block n + 1. The last tests check layout counts, horizontal limits and finite results
// rather than exact boxes.
TEST(KernelGrid, TrackListsAndLengths)
{
  EXPECT_EQ(ExpandGridTrackList(QStringLiteral("repeat(3, 100px 1fr)"), 800, 0, 1).size(), 6);
  EXPECT_EQ(ExpandGridTrackList(QStringLiteral("repeat(2, repeat(2, 50px))"), 800, 0, 1),
            (QStringList{"50px", "50px", "50px", "50px"}));
  // Four columns need 4 x 200 + 3 x 20 = 860 of the 1000; a fifth would need 1080. The next line
  // has no gap, so five fill the 1000 exactly and an exact fit has to count.
  EXPECT_EQ(ExpandGridTrackList(QStringLiteral("repeat(auto-fill, minmax(200px, 1fr))"), 1000, 20, 1).size(), 4);
  EXPECT_EQ(ExpandGridTrackList(QStringLiteral("repeat(auto-fit, minmax(200px, 1fr))"), 1000, 0, 1).size(), 5);
  // A count of zero or one that is no number still yields its list once, so neither track is lost.
  EXPECT_EQ(ExpandGridTrackList(QStringLiteral("repeat(0, 10px) repeat(x, 20px)"), 800, 0, 1), (QStringList{"10px", "20px"}));
  EXPECT_EQ(ExpandGridTrackList(QStringLiteral("repeat(10000, 1fr)"), 800, 0, 1).size(), kMaxGridTracks);
  EXPECT_FLOAT_EQ(ParseGridTrackLength(QStringLiteral("12pt"), 800, 0), 12);
  EXPECT_FLOAT_EQ(ParseGridTrackLength(QStringLiteral("50%"), 300, 0), 150);
  // 0.5fr takes the same share as 1fr here: 300 / 2 = 150 each.
  const QList<float> fr = SizeGridTracks(QStringLiteral("0.5fr 1fr"), 300, 0, 2, QString(), {}, {});
  EXPECT_FLOAT_EQ(fr[0], 150);
  EXPECT_FLOAT_EQ(fr[1], 150);
  // The two lists are the min-content and max-content widths by column; they may be shorter than
  // the track count, as for the third column. The auto column starts at 30 and takes the 50 left
  // over, ending at 80, beyond its max-content width of 60.
  const QList<float> mixed = SizeGridTracks(QStringLiteral("100px auto 50%"), 400, 10, 3, QString(), {0, 30}, {0, 60});
  EXPECT_FLOAT_EQ(mixed[0], 100);
  EXPECT_FLOAT_EQ(mixed[1], 30 + (400 - 100 - 30 - 200 - 20));
  EXPECT_FLOAT_EQ(mixed[2], 200);
  // fit-content() of a percentage: the content's max-content width up to the limit.
  const QList<float> narrow = SizeGridTracks(QStringLiteral("fit-content(30%) auto"), 800, 0, 2, QString(), {51, 100}, {52, 190});
  EXPECT_FLOAT_EQ(narrow[0], 52);
  EXPECT_FLOAT_EQ(narrow[1], 800 - 52);
  // The limit is 30% of 800 = 240. Content that would like 500 is cut to it, and the auto column
  // takes the other 560; in the narrow case above, 52 is under the limit and stays.
  const QList<float> wide = SizeGridTracks(QStringLiteral("fit-content(30%) auto"), 800, 0, 2, QString(), {100, 10}, {500, 10});
  EXPECT_FLOAT_EQ(wide[0], 240);
  EXPECT_FLOAT_EQ(wide[1], 800 - 240);
}

TEST(KernelGrid, TemplateAreas)
{
  // Both quote styles make a row, the dot leaves its cell unnamed, and the string without a
  // closing quote adds neither a row nor an area.
  const THtmlGridAreas a = ParseGridTemplateAreas(QStringLiteral("\"a a\" 'b .' \"unterminated"));
  EXPECT_EQ(a.ColumnCount, 2);
  EXPECT_EQ(a.RowCount, 2);
  // Fatal on purpose: the lines below index the list. Columns and rows are counted from 1.
  ASSERT_EQ(a.Areas.size(), 2);
  EXPECT_EQ(a.Areas[0].Name, QStringLiteral("a"));
  EXPECT_EQ(a.Areas[0].Column, 1);
  EXPECT_EQ(a.Areas[0].ColumnSpan, 2);
  EXPECT_EQ(a.Areas[1].Row, 2);
  EXPECT_EQ(a.Areas[1].ColumnSpan, 1);
}

THtmlLayoutBlock GridContainer(std::function<void(THtmlLayoutBlock&)> ASet)
{
  THtmlLayoutBlock c;
  c.Kind = mlbContainer;
  c.IsGridContainer = true;
  c.EstablishesFormattingContext = true;
  // Has to equal the ParentNodePath set in GridItem, or the items are no longer children of this
  // container.
  c.SourceNodePath = QStringLiteral("body[1]/div[0]");
  // Start alignment keeps each item at its own height within the row, while the stretched
  // justification makes it as wide as its columns; the expected boxes below rely on both.
  c.FlexAlignItems = mfaStart;
  c.GridJustifyItems = mfaStretch;
  // Runs last, so a test can override any default above. It is called without a check and must
  // hold a function.
  ASet(c);
  return c;
}

THtmlLayoutBlock GridItem(int AIndex, float AHeight, std::function<void(THtmlLayoutBlock&)> ASet = {})
{
  THtmlLayoutBlock b;
  b.Kind = mlbContainer;
  b.SourceNodePath = QStringLiteral("body[1]/div[0]/div[%1]").arg(AIndex);
  b.ParentNodePath = QStringLiteral("body[1]/div[0]");
  b.HeightPx = AHeight;
  // The default argument is an empty std::function, and calling one throws.
  if (ASet) ASet(b);
  return b;
}

TEST(KernelGrid, PlacesItemsByLinesAreasAndAutoFlow)
{
  const QList<THtmlLayoutBlock> blocks{
      GridContainer([](auto& c) {
        // The fraction column gets 400 - 200 - 2 x 10 = 180. The first item names its area in
        // capitals, so its box across the full width also shows that area names match regardless
        // of case.
        c.GridTemplateColumnsText = QStringLiteral("100px 1fr 100px");
        c.GridTemplateAreasText = QStringLiteral("\"head head head\" \"side main main\"");
        c.GridColumnGap = 10;
        c.GridRowGap = 5;
      }),
      GridItem(0, 40, [](auto& b) { b.GridAreaName = QStringLiteral("HEAD"); }),
      GridItem(1, 30, [](auto& b) { b.GridColumnStart = 2; b.GridColumnEnd = 4; b.GridRowStart = 2; }),
      // Its cell is taken: the search moves on in row order to column 1 of row 3.
      GridItem(2, 50, [](auto& b) { b.GridColumnStart = 2; b.GridRowStart = 2; }),
      // Column line 1 is taken in row 3 too: on to column 2, aligned to its end.
      GridItem(3, 20, [](auto& b) { b.WidthPx = 50; b.GridColumnEnd = 2; b.HasGridJustifySelf = true; b.GridJustifySelf = mfaEnd; }),
  };
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, 400);
  const auto box = [&](int i) { return k.Fragments[k.BlockToFragmentIndexes[i]].BorderBox; };
  // Columns 100, 180, 100 with gaps of 10; rows 40, 30 and 50 with gaps of 5.
  EXPECT_EQ(box(1), (TRectF{0, 0, 400, 40}));
  EXPECT_EQ(box(2), (TRectF{110, 45, 400, 75}));
  EXPECT_EQ(box(3), (TRectF{0, 80, 100, 130}));
  // Column 2 runs from 110 to 290, so a 50 wide item aligned to its end starts at 240. Row 3
  // starts at 45 + 30 + 5 = 80.
  EXPECT_EQ(box(4), (TRectF{240, 80, 290, 100}));
  // An item's own fragment sits inside a wrapper fragment of the grid item kind, whose path
  // extends the item's path.
  const THtmlNgFragment& wrapper = k.Fragments[k.Fragments[k.BlockToFragmentIndexes[2]].ParentIndex];
  EXPECT_EQ(wrapper.Kind, mnfGridItem);
  EXPECT_EQ(wrapper.SourceNodePath, QStringLiteral("body[1]/div[0]/div[1]/grid-item[1]"));
  // With no height set, the container takes its rows and gaps: 40 + 30 + 50 + 2 x 5.
  EXPECT_FLOAT_EQ(k.Fragments[k.BlockToFragmentIndexes[0]].BorderBox.Height(), 130);
}

TEST(KernelGrid, DenseFillsHolesAndSpansMakeColumns)
{
  QList<THtmlLayoutBlock> blocks{GridContainer([](auto& c) {
                                   c.GridTemplateColumnsText = QStringLiteral("repeat(3, 100px)");
                                   c.GridAutoFlowDense = true;
                                 }),
                                 GridItem(0, 30, [](auto& b) { b.GridColumnSpan = 2; }), GridItem(1, 30, [](auto& b) { b.GridColumnSpan = 2; }),
                                 GridItem(2, 30)};
  THtmlLayoutKernel k = RunLayoutKernel(blocks, 300);
  // The second item spans two columns and cannot use the one left in row 1, so it opens row 2.
  // Dense flow then returns to the hole in column 3 of row 1; without it the search would go on
  // from row 2.
  EXPECT_EQ(k.Fragments[k.BlockToFragmentIndexes[3]].BorderBox, (TRectF{200, 0, 300, 30}));
  THtmlLayoutBlock spanning = GridContainer([](auto&) {});
  // No columns are declared, so the span of 3 has to create them. Together they fill the 300, and
  // the next item drops to row 2 at 20.
  const QList<THtmlLayoutBlock> auto3{spanning, GridItem(0, 20, [](auto& b) { b.GridColumnSpan = 3; }), GridItem(1, 20)};
  k = RunLayoutKernel(auto3, 300);
  EXPECT_FLOAT_EQ(k.Fragments[k.BlockToFragmentIndexes[2]].BorderBox.Top, 20);
  EXPECT_FLOAT_EQ(k.Fragments[k.BlockToFragmentIndexes[1]].BorderBox.Width(), 300);
}

TEST(KernelGrid, ColumnFlowPastTheLastColumnStaysInside)
{
  QList<THtmlLayoutBlock> blocks{GridContainer([](auto& c) {
    c.GridTemplateColumnsText = QStringLiteral("100px 100px");
    c.GridTemplateRowsText = QStringLiteral("50px");
    c.GridAutoFlow = mgafColumn;
  })};
  // Six items for a template of two cells, so column flow runs out of declared columns after the
  // second.
  for (int i = 0; i < 6; ++i) blocks << GridItem(i, 20);
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, 200);
  for (int i = 1; i <= 6; ++i) {
    const TRectF r = k.Fragments[k.BlockToFragmentIndexes[i]].BorderBox;
    EXPECT_GE(r.Left, 0) << i;
    // The half pixel allows for float rounding. Only the horizontal edges are checked, not the row
    // an item lands in.
    EXPECT_LE(r.Right, 200.5f) << i;
  }
}

// Placing every item and estimating the container's height reads one layout per content
// rectangle (the height estimate's and the placement's), however many items there are.
TEST(KernelGrid, LaidOutOncePerRectangleWhateverTheItems)
{
  const auto layouts = [](int AItems) {
    QList<THtmlLayoutBlock> blocks{GridContainer([](auto& c) { c.GridTemplateColumnsText = QStringLiteral("repeat(4, 1fr)"); })};
    for (int i = 0; i < AItems; ++i) blocks << GridItem(i, 10 + i % 7);
    THtmlKernelRunCounts n;
    const THtmlLayoutKernel k = RunLayoutKernel(blocks, 400, &n);
    // Holds for multiples of four only: the last item then stands in the fourth 100 px column, at
    // 300.
    EXPECT_FLOAT_EQ(k.Fragments[k.BlockToFragmentIndexes[AItems]].BorderBox.Left, 300) << AItems;
    // Equal counts mean that no content rectangle was laid out twice.
    EXPECT_EQ(n.GridLayouts, n.GridRectangles) << AItems;
    return n.GridLayouts;
  };
  EXPECT_EQ(layouts(12), 2);
  EXPECT_EQ(layouts(48), 2);
}

TEST(KernelGrid, HostileGridStaysBounded)
{
  QList<THtmlLayoutBlock> blocks{GridContainer([](auto& c) { c.GridTemplateColumnsText = QStringLiteral("repeat(10000, 1fr)"); })};
  for (int i = 0; i < 200; ++i)
    blocks << GridItem(i, 10, [&](auto& b) {
      // Spans far beyond the tracks on both axes; odd items ask for 65535 columns, and every third
      // item, from the first on, has a negative row line.
      b.GridRowSpan = 100000;
      b.GridColumnSpan = i % 2 ? 65535 : 1;
      b.GridRowStart = i % 3 ? 0 : -5;
    });
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, 1000);
  ASSERT_EQ(k.BlockToFragmentIndexes.size(), blocks.size());
  // Infinity and NaN both fail here, so an overflow anywhere in the placement shows up in a
  // fragment's far edges.
  for (const THtmlNgFragment& f : k.Fragments) ASSERT_TRUE(std::isfinite(f.Bounds.Bottom) && std::isfinite(f.Bounds.Right));
}

}  // namespace
