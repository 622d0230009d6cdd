#pragma once
// The paint item of one layout block: a dispatcher by block kind and the builders of text,
// rule, button and container items, each starting from an empty item with opacity 1, placing
// the block inside the span it is offered, filling geometry and copying the visual fields, and
// reporting a flow bottom (where the next block may start). Text goes through the block
// paragraphs and the line layout. Images and runs of table rows go to their own builders
// (FvHtml.Scene.ImageItems.h, FvHtml.Scene.TableItems.h); nested HTML of containers is
// carried, not laid out (its height counts 0). Nothing raises; any thread as far as the text
// measure allows. The viewport may be null.

#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QRectF>

#include <optional>
#include <vector>

class IHtmlSceneViewport;

// False for text kinds and table rows (AItem then stays empty).
bool BuildBlockPaintItem(const THtmlLayoutBlock& ABlock, float ATop, float ALeft, float AWidth, bool ARootScene,
                         const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel, int ABlockIndex,
                         THtmlPaintItem& AItem, float& AFlowBottom);

// How far a list item's outside marker hangs before its content edge: the width of its marker
// run (the first run, text and trailing space) as the line layout measures it; 0 for other
// blocks, inside markers and right-to-left items. The first line starts that far out, so the
// marker stands in the list's padding and the first word at the content edge.
float ListMarkerHang(const THtmlLayoutBlock& ABlock);
// The room an inside disc, circle or square takes beyond its measured run, so the first word
// stands where browsers put it; 0 for other blocks and markers.
float InsideSymbolMarkerExtra(const THtmlLayoutBlock& ABlock);
// A list item whose marker image is known (its natural size registered): AOut is the block with
// the marker run turned into that image, followed by browsers' 7 px gap. False, AOut untouched,
// while the image is unknown or failed, or for a block without such a marker: the text stands.
// ADrop: how far below the line layout's baseline the image's bottom belongs (the image run is
// that much shorter, so its line is as tall as browsers make it).
bool ResolveListMarkerImage(const THtmlLayoutBlock& ABlock, THtmlLayoutBlock& AOut, float* ADrop = nullptr);

// An outside marker of text (a number) hangs before where the item's first line would start
// without the floats of the item's own (ALineStart, the content edge at least), as browsers set
// the marker before placing them; AX is the block's left edge as BuildTextPaintItem had it.
// Discs, circles and squares stand at the content edge already.
void HangTextMarkerBeforeOwnFloats(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AX, float ALineStart);

// AX, AWidth: the text block's border box inside the flow; AExclusions in flow coordinates.
void BuildTextPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AX, float AY, float AWidth,
                        const THtmlTextFlowExclusions& AExclusions);

void BuildRulePaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float ATop, float ALeft, float AWidth,
                        bool ARootScene, const THtmlLayoutKernel& AKernel, int ABlockIndex, float& AFlowBottom);
void BuildButtonPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float ATop, float ALeft, float AWidth,
                          bool ARootScene, const THtmlLayoutKernel& AKernel, int ABlockIndex, float& AFlowBottom);
void BuildContainerPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float ATop, float ALeft, float AWidth,
                             bool ARootScene, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                             int ABlockIndex, float& AFlowBottom);

// The field groups every block builder copies, for the image and table builders
// (FvHtml.Scene.ImageItems.h, FvHtml.Scene.TableItems.h): effects, background, border, and the
// block's clip-path inset resolved over AItem.Rect.
void CopyBlockEffects(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
void CopyBlockBackground(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
void CopyBlockStroke(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
void ApplyBlockClipPath(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
bool TryResolveClipPathInsetRect(const QRectF& ARect, bool AHasInset, float ATop, float ARight, float ABottom,
                                 float ALeft, bool ATopIsPercent, bool ARightIsPercent, bool ABottomIsPercent,
                                 bool ALeftIsPercent, QRectF& AClipRect);

// The text layout metrics every scene text layout goes through: the shared metrics adapter
// unless another was set (null restores it).
void SetSharedTextLayoutMetrics(const IHtmlTextLayoutMetrics* AMetrics);
const IHtmlTextLayoutMetrics* SharedSceneTextLayoutMetrics();
// While one lives, every scene text layout of its thread shares its word memo (one scene build
// measures a repeated word once). Nests; the previous memo is restored on every exit. Given a
// memo, the scope borrows it: its words outlive the scope (a viewer keeps them between edits).
class THtmlSceneTextMemoScope {
public:
  THtmlSceneTextMemoScope();
  explicit THtmlSceneTextMemoScope(THtmlLineLayoutMemo& AMemo);
  ~THtmlSceneTextMemoScope();
  THtmlSceneTextMemoScope(const THtmlSceneTextMemoScope&) = delete;
  THtmlSceneTextMemoScope& operator=(const THtmlSceneTextMemoScope&) = delete;

private:
  std::optional<THtmlLineLayoutMemo> FOwn;
  THtmlLineLayoutMemo* FPrevious;
};

// The memo of the thread's innermost THtmlSceneTextMemoScope; null outside every one.
THtmlLineLayoutMemo* SceneTextMemo();

// LayoutParagraphLines with AParams.Metrics := the shared metrics (and the thread's scene memo
// when the caller gave none).
THtmlLineLayoutResult LayoutParagraphLinesWithSharedMetrics(const std::vector<THtmlParagraph>& AParagraphs,
                                                            THtmlLineLayoutParams AParams);
