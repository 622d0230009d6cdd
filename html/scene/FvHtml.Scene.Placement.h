#pragma once
// The horizontal geometry of a layout block inside a container of known left edge and width:
// its left edge, border-box width and content width, from the block's margins, widths and
// alignment, the floors mail HTML needs, and the block's kernel fragment when there is one.
// Scene preparation and the table solvers place blocks with it. Pure; nothing raises; any
// thread (the optional context is the caller's and used only during the call).
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QRectF>
#include <QString>

#include <cstdint>

// What placement measures through the viewer; a null context measures list markers with the
// engine's text measurer and knows no nested HTML widths.
class IHtmlBlockPlacementContext {
public:
  virtual ~IHtmlBlockPlacementContext() = default;
  virtual float MeasureMarkerTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic, bool AUnderline,
                                       const QString& AFontFamily, float ALetterSpacing) = 0;
  // The minimum intrinsic width of the block's nested HTML wrapped with its inherited styles;
  // 0 when unknown.
  virtual float NestedHtmlMinimumWidth(const THtmlLayoutBlock& ABlock) = 0;
};

// The block's fragment index, or -1 when the block index lies outside BlockToFragmentIndexes or
// its fragment index outside Fragments.
int32_t BlockFragmentIndex(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex);
// False when the block index lies outside BlockToFragmentIndexes or its fragment index outside
// Fragments; AFragment is cleared first.
bool TryGetBlockFragment(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlNgFragment& AFragment);
// The border rectangle is BorderBox when that has a positive width or height, else Bounds; the
// content rectangle is ContentBox cut to the border rectangle.
bool TryGetBlockFragmentRects(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, TRectF& ABorderRect,
                              TRectF& AContentRect);
bool TryGetBlockFragmentRects(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, QRectF& ABorderRect,
                              QRectF& AContentRect);

bool IsAbsolutelyPositioned(const THtmlLayoutBlock& ABlock);
// Whether the kernel placed the block as an item of a flex or grid box: a formatting context
// of its own, which keeps its children's margins inside.
bool IsKernelFlexOrGridItem(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex);
// The width of one side of the block's border, 0 on a side it does not draw.
float BlockBorderSide(const THtmlLayoutBlock& ABlock, THtmlBorderEdge AEdge);
// The value itself for border-box sizing or a value of 0 or less; else value plus positive chrome.
float BorderBoxWidth(float AValue, float AChrome, THtmlBoxSizingKind ABoxSizing);
// Where a list item's content starts: its whole content inset (the marker column), not below 0;
// 0 for other blocks. The marker itself hangs into that column (ListMarkerHang).
float ListMarkerInset(const THtmlLayoutBlock& ABlock, IHtmlBlockPlacementContext* AContext = nullptr);

// AKernel may be empty (no fragments); then only the first placement applies.
void ResolveBlockInlinePlacement(const THtmlLayoutBlock& ABlock, float AContainerX, float AContainerWidth,
                                 const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, float& AX, float& AWidth,
                                 float& AContentWidth, IHtmlBlockPlacementContext* AContext = nullptr);
