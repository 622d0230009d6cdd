#pragma once
// Upkeep of the float rectangles of the block flow (sorted, without rectangles hidden behind
// others or ended above the current position), the band questions of the float search (room
// between the floats over a span, the next float boundary) and the block predicates of how a
// block meets floats and margins. Flow coordinates: x from the flow's left edge, y downwards.
// Pure; nothing raises; any thread.
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QRectF>

#include <vector>

// No boundary: the largest single value.
inline constexpr float kHtmlNoBandBoundary = 3.40282347e38f;

void AppendRect(std::vector<QRectF>& ARects, const QRectF& ARect);
void AppendRect(QList<QRectF>& ARects, const QRectF& ARect);
// Ascending by top, equal tops ascending by bottom.
void SortRectsByTop(std::vector<QRectF>& ARects);
void SortRectsByTop(QList<QRectF>& ARects);
// Drops rectangles another one spans vertically and reaches at least as far into the flow.
void MergeFloatRects(std::vector<QRectF>& ARects, bool AIsLeft);
void MergeFloatRects(QList<QRectF>& ARects, bool AIsLeft);
void NormalizeExclusions(std::vector<QRectF>& ALeftRects, std::vector<QRectF>& ARightRects);
void NormalizeExclusions(QList<QRectF>& ALeftRects, QList<QRectF>& ARightRects);
void NormalizeExclusions(THtmlTextFlowExclusions& AExclusions);
// Keeps, in order, the rectangles whose bottom lies below AY.
void PruneRectsAbove(std::vector<QRectF>& ARects, float AY);
void PruneRectsAbove(QList<QRectF>& ARects, float AY);

// The room between the floats overlapping [ATop, ATop + AHeight).
void BandEdges(float ATop, float AHeight, float AWidth, const THtmlTextFlowExclusions& AExclusions, float& ALeft,
               float& ARight);
// The nearest float top below AY or bottom of a float covering AY; AY when there is none.
float NextBandBoundary(float AY, const THtmlTextFlowExclusions& AExclusions);
// The room that stays free over the whole span, and the first boundary below ATop.
void FreeSpanEdges(float ATop, float AHeight, float AWidth, const THtmlTextFlowExclusions& AExclusions, float& ALeft,
                   float& ARight, float& ANext);
// The smallest bottom among the floats overlapping the band; NextBandBoundary when none does.
float NextClearY(float AY, float AHeight, const THtmlTextFlowExclusions& AExclusions);

float BlockMinimumWidth(const THtmlLayoutBlock& ABlock, float AContainerWidth);
bool BlockNeedsFloatFreeBand(const THtmlLayoutBlock& ABlock);
bool CanCollapseWhenEmpty(const THtmlLayoutBlock& ABlock);
// Whether an empty block takes no room, its margins collapsing through it (clearance aside).
bool CollapsesThroughWhenEmpty(const THtmlLayoutBlock& ABlock);
// Whether the block's margins collapse with its in-flow neighbours': padding and borders keep
// margins apart from the block's content only, never from its siblings.
bool CollapsesWithSiblings(const THtmlLayoutBlock& ABlock);
// A rule with a border or height of its own is a box of that size.
bool IsBoxedRule(const THtmlLayoutBlock& ABlock);
float ClampToMaxHeight(const THtmlLayoutBlock& ABlock, float AHeight);
