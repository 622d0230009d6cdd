#pragma once
// The layout kernel: an ordered block array and a viewport width in, a fragment tree out. Each
// block is placed once, in block order (block flow, table rows, flex item, grid item, float or
// absolute), then final passes add the missing table structure and line boxes, rebuild the child
// lists, grow parents around their in-flow children and centre out-of-flow boxes. Flex and grid
// containers are laid out once per run and content rectangle. Keeps nothing between runs, never
// raises, never changes the blocks; any thread.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QByteArray>
#include <QList>

// How often one run laid out flex and grid containers, and the distinct container and content
// rectangles among those layouts.
struct THtmlKernelRunCounts {
  int64_t FlexLayouts = 0, FlexRectangles = 0;
  int64_t GridLayouts = 0, GridRectangles = 0;
};

// ACounts, when given, receives the run's layout counts.
THtmlLayoutKernel RunLayoutKernel(const QList<THtmlLayoutBlock>& ABlocks, float AViewportWidth, THtmlKernelRunCounts* ACounts = nullptr);
// The layout entry of the scene and the viewer; RunLayoutKernel's result unchanged.
THtmlLayoutKernel BuildHtmlLayoutKernel(const QList<THtmlLayoutBlock>& ABlocks, float AViewportWidth);

// The tree as the developer command prints it: {"viewportWidth", "height", "spaces": [...],
// "fragments": [...]}, one object per fragment with kind, id (from AIds by block index, empty
// when missing), x, y, w, h (border box), parent and block.
QByteArray HtmlLayoutKernelJson(const THtmlLayoutKernel& AKernel, const QList<QString>& AIds);
// The id attribute of every block's source element in AHtml (the text the blocks were built
// from), empty where there is none.
QList<QString> HtmlLayoutBlockIds(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks);
