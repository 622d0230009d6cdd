#pragma once
// Scene preparation: one pass over a document's layout blocks in document order turns them,
// with the layout kernel computed for the same blocks, into the ordered paint items of a scene.
// A block flow context carries the vertical position, the pending bottom margin and the active
// floats from block to block; absolutely positioned blocks are set aside and placed after the
// flow. Each block becomes at most one item (a run of table rows one table item); the items pass
// through one emit routine that may split a container in two and adds items for form controls.
// Table runs are solved by the table builder; nested HTML of containers becomes nested scenes
// (FvHtml.Scene.NestedScene.h), one nesting level deeper.
// Runs on any thread; keeps nothing between calls. The viewport may be null everywhere.

#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class IHtmlSceneViewport;

// The silent abort of a cancelled scene build ("HTML scene preparation cancelled."); callers
// that already treat a cancelled preparation as silent catch it as EHtmlPreparationCancelled.
FV_DECLARE_EXCEPTION(EHtmlSceneCancelled, EHtmlPreparationCancelled);

struct THtmlBlockFlowContext {
  float TopPos = 0;            // where the next in-flow block starts, before its top margin
  float FloatBandTop = -1;     // -1: no float active
  float FloatBandBottom = -1;
  std::vector<QRectF> LeftFloatRects;   // kept sorted by top
  std::vector<QRectF> RightFloatRects;
  float PendingBottomMargin = 0;
  bool PreviousCollapsible = false;
  float FloatTopFloor = 0;  // the top of the last float placed: no later one stands above it
};

void InitBlockFlowContext(THtmlBlockFlowContext& AContext);

// The calling thread's cancel query, asked before every block of every build on this thread
// (nested builds included). The scope installs one and restores the previous on every exit.
using THtmlSceneCancelQuery = std::function<bool()>;
class THtmlSceneCancelScope {
public:
  explicit THtmlSceneCancelScope(THtmlSceneCancelQuery AQuery);
  ~THtmlSceneCancelScope();
  THtmlSceneCancelScope(const THtmlSceneCancelScope&) = delete;
  THtmlSceneCancelScope& operator=(const THtmlSceneCancelScope&) = delete;

private:
  THtmlSceneCancelQuery FPrevious;
};
// Raises EHtmlSceneCancelled when the thread's query reports cancelled.
void CheckSceneCancelled();

// ABlocks are only read (each is copied before it is adjusted); AKernel is the kernel of the
// same blocks; AItems receives the items with PaintOrder = list index. Returns the content
// height. Raises EHtmlSceneCancelled when cancelled (AItems is then left empty).
float BuildSceneItems(const QList<THtmlLayoutBlock>& ABlocks, float AWidth, bool ARootScene,
                      const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                      QList<THtmlPaintItem>& AItems);

// Appends AItem (split in two for a container with an escaping positive z-index) and the
// form-control items of its tokens and cells, each with PaintOrder = its index.
void EmitSceneItem(QList<THtmlPaintItem>& AItems, const THtmlPaintItem& AItem, const IHtmlSceneViewport* AViewport);
// Nothing unless the token is a visible form control with a node id and a positive inset rect.
void AppendFormControlItem(QList<THtmlPaintItem>& AItems, const THtmlPaintItem& AOwner,
                           const THtmlTextLayoutToken& AToken, float AOpacity, bool AHidden,
                           THtmlPositionKind APosition, int32_t AZIndex);
bool CellHasFormControl(const THtmlLayoutCell& ACell);

// Margin rules.
float CollapseMargins(float A, float B);
bool IsEmptyCollapsibleBlock(const THtmlLayoutBlock& ABlock);

// The steps of the scene flow, for callers that place blocks again the way BuildSceneItems
// places them (same float arithmetic, same order).
// ABlock, a copy, adjusted as the flow adjusts every block before it looks at it.
// AKernel and ABlockIndex tell whether it is a flex or grid item.
void PrepareSceneFlowBlock(THtmlLayoutBlock& ABlock, float AWidth, const IHtmlSceneViewport* AViewport,
                           const THtmlLayoutKernel& AKernel, int32_t ABlockIndex);
// An empty collapsible block: only its margins join the pending one.
void PassEmptyCollapsibleBlock(THtmlBlockFlowContext& AContext, const THtmlLayoutBlock& ABlock);
// Before an in-flow block: the pending margin takes its leading flow margin, then the position
// moves past the pending and the block's top margin (collapsed where both may collapse).
// ATopBefore and APendingBefore get the position and pending margin between the two steps.
void AdvancePastTopMargin(THtmlBlockFlowContext& AContext, const THtmlLayoutBlock& ABlock, float& ATopBefore,
                          float& APendingBefore);
// The left edge and width of a non-floated block the kernel places (rows, images, rules,
// buttons, containers, blocks in a float-free band) from its kernel box AKernelBox; AX and AW
// keep the flow's values where the flow keeps them.
void ResolveFlowBlockBox(const THtmlLayoutBlock& ABlock, const QRectF& AKernelBox, float AWidth, bool ARootScene,
                         float& AX, float& AW);

// Float upkeep on the flow context.
void ApplyBlockClear(THtmlBlockFlowContext& AContext, THtmlClearKind AClear);
void PruneFlowFloats(THtmlBlockFlowContext& AContext);
void UpdateFloatBand(THtmlBlockFlowContext& AContext);
void RegisterFloatRect(THtmlBlockFlowContext& AContext, THtmlFloatKind AKind, const QRectF& ARect);
// The room a float keeps the flow's lines and boxes out of: its border box ABorderBox with its
// own margins round it.
QRectF FloatMarginBox(const THtmlLayoutBlock& ABlock, const QRectF& ABorderBox);

// A plain list item's box reaches round the blocks inside it (a nested list, a paragraph after
// its text), though only its line is a block of its own: its line's item takes the bounds of the
// item's blocks as its ElementBounds (a coloured or bordered item has a box block instead). Set
// anew on AItems, the items of ABlocks.
void SetListItemBounds(QList<THtmlPaintItem>& AItems, const QList<THtmlLayoutBlock>& ABlocks);

// The whole road from HTML text to a scene, as the developer commands get their blocks:
// parse, style, build layout blocks at AWidth, run the kernel, build the items (root scene,
// no viewport). ABlockIds, when given, receives the id attribute of every block's source
// element by block index (item.SourceBlockIndex), empty where there is none.
THtmlPaintScene BuildHtmlPaintScene(const QString& AHtml, float AWidth, QList<QString>* ABlockIds = nullptr);
// The same from blocks already built; the kernel is run here.
THtmlPaintScene BuildPaintSceneFromBlocks(const QList<THtmlLayoutBlock>& ABlocks, float AWidth,
                                          const IHtmlSceneViewport* AViewport = nullptr, bool ARootScene = true);
