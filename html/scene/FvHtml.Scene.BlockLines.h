#pragma once
// The laid-out lines of a block list at one width, blocks stacked top to bottom: each text
// block's paragraphs through the line layout inside its margins and padding, flowing around
// the floated blocks met before it. A plain stacking (margins of neighbours collapse to the
// larger one) for developer commands, tests and benchmarks; the scene preparation proper
// places blocks itself. Nothing raises; any thread, as far as the measures allow.

#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>

#include <vector>

struct THtmlBlockLines {
  int BlockIndex = 0;
  QRectF Bounds;
  THtmlLineLayoutResult Lines;
};

// Blocks that hold text: paragraphs, headings, quotes, preformatted text and list items.
bool IsTextLayoutBlock(const THtmlLayoutBlock& ABlock);
// AMetrics may be null.
std::vector<THtmlBlockLines> LayoutBlockLines(const QList<THtmlLayoutBlock>& ABlocks, float AWidth,
                                              const IHtmlTextLayoutMetrics* AMetrics = nullptr);

// One JSON object a line per token, in output order: "block", "line" (index within its block),
// "text", "x", "y", "w", "h" (CSS px, two decimals) and "level" (bidi level).
QByteArray HtmlBlockLinesJson(const std::vector<THtmlBlockLines>& ABlocks);
