// Hostile block arrays through the whole kernel: deep nested flex and grid, huge counts, spans and
// non-finite lengths. The run must finish with every block placed and every box finite, and
// nested containers must cost layouts in proportion to their number.
#include "html/kernel/FvHtml.Kernel.Driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// Feeds the kernel extreme block lists and checks that the result is well formed, not where the
// boxes lie. ExpectSaneResult is the common check: one fragment index per block, no index 0, and
// finite boxes, sizes and content height. Its ASSERT macros need a void function and leave only
// that function, so a caller goes on after a failure. The nested container tests also compare the
// run's layout counters at two depths; the others vary field values, viewport widths and block
// counts.
void ExpectSaneResult(const THtmlLayoutKernel& K, qsizetype ABlocks)
{
  ASSERT_EQ(K.BlockToFragmentIndexes.size(), ABlocks);
  for (const int f : K.BlockToFragmentIndexes) ASSERT_TRUE(f >= 1 && f < K.Fragments.size());
  for (const THtmlNgFragment& f : K.Fragments)
    for (const float v : {f.Bounds.Left, f.Bounds.Top, f.Bounds.Right, f.Bounds.Bottom, f.BorderBox.Left, f.BorderBox.Top,
                          f.BorderBox.Right, f.BorderBox.Bottom, f.ContentBox.Left, f.ContentBox.Bottom, f.InlineSize, f.BlockSize})
      ASSERT_TRUE(std::isfinite(v)) << f.SourceNodePath.toStdString();
  ASSERT_TRUE(std::isfinite(K.EstimatedContentHeight));
}

// Containers ADepth deep, each holding nine text items and the next container; rows and columns
// alternate in flex, grids have three fraction columns.
QList<THtmlLayoutBlock> NestedContainers(int ADepth, bool AGrid)
{
  QList<THtmlLayoutBlock> blocks;
  QString path = QStringLiteral("body[1]");
  QString parent;
  // Each level adds ten blocks, so a depth of 40 gives 400. The list is flat, and every container
  // comes before its children.
  for (int depth = 0; depth < ADepth; ++depth) {
    THtmlLayoutBlock c;
    c.Kind = mlbContainer;
    c.IsFlexContainer = !AGrid;
    c.IsGridContainer = AGrid;
    c.GridTemplateColumnsText = AGrid ? QStringLiteral("repeat(3, 1fr)") : QString();
    c.FlexDirection = depth % 2 ? mfdColumn : mfdRow;
    c.FlexWrap = mfwWrap;
    c.FlexGrow = 1;
    c.FlexShrink = 1;
    c.SourceNodePath = path + QStringLiteral("/div[0]");
    c.ParentNodePath = parent;
    blocks << c;
    // Starts at 1 because index 0 among the siblings belongs to the next container's div[0].
    for (int i = 1; i < 10; ++i) {
      THtmlLayoutBlock b;
      b.Kind = mlbParagraph;
      b.SourceNodePath = c.SourceNodePath + QStringLiteral("/p[%1]").arg(i);
      b.ParentNodePath = c.SourceNodePath;
      b.MetaText = QStringLiteral("item text of some length");
      // Cycles through 1, 2 and 0, so every container mixes items that grow with items that do
      // not.
      b.FlexGrow = float(i % 3);
      b.FlexShrink = 1;
      blocks << b;
    }
    // Parent and path differ only for the outermost container, which has an empty parent but a
    // path below body[1].
    parent = c.SourceNodePath;
    path = c.SourceNodePath;
  }
  return blocks;
}

// Each container is laid out once per content rectangle, a few rectangles each, so twice the
// depth costs twice the layouts; laying a container out per item would multiply them by ten a
// level.
void ExpectLinearLayouts(bool AGrid)
{
  const auto layouts = [AGrid](int ADepth) {
    const QList<THtmlLayoutBlock> blocks = NestedContainers(ADepth, AGrid);
    THtmlKernelRunCounts n;
    ExpectSaneResult(RunLayoutKernel(blocks, 1000, &n), blocks.size());
    // The counters come from the same run that was just checked; the flag selects the pair for the
    // container type under test.
    const int64_t done = AGrid ? n.GridLayouts : n.FlexLayouts, rectangles = AGrid ? n.GridRectangles : n.FlexRectangles;
    // Three checks together: no rectangle is laid out twice, no container is skipped on average,
    // and the total stays within three per container. At depth 20 that allows 20 to 60 layouts.
    EXPECT_EQ(done, rectangles) << "depth " << ADepth;
    EXPECT_GE(done, ADepth) << "depth " << ADepth;
    EXPECT_LE(done, 3 * ADepth) << "depth " << ADepth;
    return double(done);
  };
  const double half = layouts(20), full = layouts(40);
  std::printf("%s containers 20 and 40 deep: %.0f and %.0f layouts\n", AGrid ? "grid" : "flex", half, full);
  // The bounds above would still allow 20 and then 120 layouts, a ratio of 6; this one holds the
  // growth itself to between 1.8 and 2.2.
  EXPECT_NEAR(full / half, 2, 0.2);
}

TEST(KernelHostile, FlexNestedFortyDeepTenWide) { ExpectLinearLayouts(false); }

TEST(KernelHostile, GridNestedFortyDeepTenWide) { ExpectLinearLayouts(true); }

TEST(KernelHostile, NonFiniteAndHugeFields)
{
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Comparisons with NaN are false, so a plain range check can let it through. 1e30 is finite, but
  // its square overflows a float, which tests the arithmetic as well as the input checks.
  const QList<float> values{nan, inf, -inf, -1e30f, 1e30f, -5, 0};
  QList<THtmlLayoutBlock> blocks;
  int n = 0;
  // Seven values by six kinds make 42 blocks, each with one value in nearly all its length fields.
  for (const float v : values)
    for (const THtmlLayoutBlockKind kind : {mlbParagraph, mlbTableRow, mlbImage, mlbButton, mlbContainer, mlbRule}) {
      THtmlLayoutBlock b;
      b.Kind = kind;
      b.SourceNodePath = QStringLiteral("body[1]/x[%1]").arg(n++);
      b.WidthPx = b.HeightPx = b.MinWidthPx = b.MaxWidthPx = b.MinHeightPx = v;
      b.WidthPercent = b.MaxWidthPercent = b.PaddingLeftPercent = v;
      b.MarginTop = b.MarginLeft = b.MarginBottom = b.PaddingTop = b.PaddingLeft = b.BorderWidth = v;
      b.FontSize = b.LineHeight = b.LetterSpacing = b.TextIndent = v;
      b.MetaWidth = b.MetaHeight = v;
      b.HasAspectRatio = true;
      b.AspectRatioWidth = v;
      b.AspectRatioHeight = 1;
      b.HasPositionLeft = b.HasPositionTop = true;
      b.PositionLeftPx = b.PositionTopPx = v;
      // n has already been advanced for this block, so the third and sixth kinds, images and
      // rules, are the absolute ones for every value.
      b.PositionKind = n % 3 == 0 ? mpAbsolute : mpStatic;
      // Every block carries the same table key, whatever its kind, though only the rows are of the
      // table row kind.
      b.TableKey = QStringLiteral("t");
      b.TableColumnCount = 65535;
      b.CellItems.resize(2);
      b.CellItems[0].ColSpan = 65535;
      // A negative column together with a span of 65535; the second cell keeps its defaults.
      b.CellItems[0].ColumnIndex = -4;
      b.CellItems[0].FontSize = v;
      b.CellItems[0].Text = QStringLiteral("w");
      b.Runs.resize(2);
      b.Runs[0].Text = QStringLiteral("some words here");
      b.Runs[0].FontSize = v;
      b.Runs[1].Kind = mlrImage;
      b.Runs[1].ImageWidth = b.Runs[1].ImageHeight = b.Runs[1].ImageWidthPercent = b.Runs[1].ImageMaxHeightPx = v;
      b.IsFlexContainer = kind == mlbContainer;
      blocks << b;
    }
  ExpectSaneResult(RunLayoutKernel(blocks, 800), blocks.size());
  // The same blocks again with the viewport width itself NaN, infinite, huge, negative or zero.
  for (const float w : values) ExpectSaneResult(RunLayoutKernel(blocks, w), blocks.size());
}

TEST(KernelHostile, ManyFloatsAndRows)
{
  QList<THtmlLayoutBlock> blocks;
  blocks.reserve(110000);
  for (int i = 0; i < 100000; ++i) {
    THtmlLayoutBlock b;
    b.Kind = mlbImage;
    // Sides alternate, starting on the right, so both float lists grow to 50000 entries.
    b.FloatKind = i % 2 ? mfLeft : mfRight;
    b.MetaWidth = b.MetaHeight = 10;
    b.SourceNodePath = QStringLiteral("body[1]/img[%1]").arg(i);
    blocks << b;
  }
  for (int i = 0; i < 10000; ++i) {
    THtmlLayoutBlock r;
    r.Kind = mlbTableRow;
    r.TableKey = QStringLiteral("big");
    // Each row claims 10000 columns but holds one cell. Reserving a slot for every claimed cell
    // would take 10000 x 10000 = 10^8 of them.
    r.TableColumnCount = 10000;
    r.TableRowCount = 10000;
    // Rows 0, 7, 14 and so on are head rows, scattered among the body rows instead of leading the
    // table.
    r.TableSectionKind = i % 7 == 0 ? mtsHead : mtsBody;
    r.SourceNodePath = QStringLiteral("body[1]/table[0]/tbody[0]/tr[%1]").arg(i);
    r.CellItems.resize(1);
    // Ten times the number of rows, so every cell reaches past the end of the table and overlaps
    // the spans of all rows before it.
    r.CellItems[0].RowSpan = 100000;
    r.CellItems[0].Text = QStringLiteral("cell");
    blocks << r;
  }
  ExpectSaneResult(RunLayoutKernel(blocks, 800), blocks.size());
}

}  // namespace
