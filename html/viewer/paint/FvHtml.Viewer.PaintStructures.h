#pragma once
// The paint structures of a viewport's scene and the layer tree built on them. From the paint
// items, layout blocks and kernel result of a THtmlViewerSceneState: the fragment list (kernel
// fragments overlaid with block and item style, then unanchored items, text tokens, table rows
// and cells), one layout object per item, the fragment tree, the paint chunks (runs of items
// that paint together), the stacking contexts with their shared clip, effect and transform
// property trees, and the paint layers (one per chunk, plus a group layer for each stacking
// context that needs a surface of its own), in paint order.
//
// Everything works on the state passed in and keeps nothing else; every index read is checked
// against its array, an index out of range counting as absent, so nothing here raises on
// malformed structures. Document-driven nesting (fragment parents, context nesting) is walked
// with explicit stacks or parent chains, never by recursion. Matrices are QTransform on row
// vectors (A * B applies A first). UI thread (one state, one thread).
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"

#include <QList>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <utility>

// ---- Kernel ----
// LayoutKernel := BuildHtmlLayoutKernel over Blocks at AWidth; emptied (width 0) when Blocks is.
void RebuildLayoutKernel(THtmlViewerSceneState& AState, float AWidth);

// ---- Whole build ----
// Rebuilds every structure, the layer list and the item index from Items, Blocks and
// LayoutKernel; the bitmaps of the old layers are dropped. AFragmentEdit: the rebuild after an editable structural update
// (text-token fragments only for table items, no item signatures). LastPaintLayersTrace gets
// "fragments=%d objects=%d chunks=%d contexts=%d layers=%d" (milliseconds) when the layers
// phase ran; the trace is kept otherwise.
void BuildPaintLayers(THtmlViewerSceneState& AState, bool AFragmentEdit);
// Drops the layer bitmaps, then empties every derived structure (the item index too) and the six
// dirty-flag lists.
void ClearPaintStructures(THtmlViewerSceneState& AState);

// ---- In-place patch after a partial relayout (FvHtml.Viewer.PaintStructures.Patch.cpp) ----
// After the items AChanged were rebuilt and the items AMoved moved in Items, and LayoutKernel
// replaced AOldKernel, brings the structures built before up to date: the fragments of those
// items and of every kernel fragment whose box changed are made again in place, with their
// layout objects and tree nodes; an item of AChanged or AMoved whose child fragment count
// changed has its run spliced in, and the objects and tree nodes are then built anew from the
// list. Chunks, contexts, property trees and layers are built anew.
// The result equals BuildPaintLayers(AState, false) of the same items, taking the reuse lists
// as that build would. False, with nothing else changed, when that cannot hold: the structures are
// missing, the kernel's tree or another item's child fragment count changed, the items are not in
// paint order, or the update is large (below); only the item index is dropped then (the items
// it described have changed). Never raises.
// An update of at least this many items that covers at least half the items also declines: the
// whole build is the cheaper pass then. ALargeUpdateItems moves that bound (the largest int32_t:
// never the whole build).
inline constexpr int32_t kHtmlPaintPatchLargeUpdateItems = 128;
// ARowOnly lists changed table items (item, row) of which only that row's block and the row's
// own cells changed, the rest of the item kept as it was: only their children of that row are
// made again.
bool TryPatchPaintLayers(THtmlViewerSceneState& AState, const THtmlLayoutKernel& AOldKernel,
                         const QList<int32_t>& AChanged, const QList<int32_t>& AMoved,
                         int32_t ALargeUpdateItems = kHtmlPaintPatchLargeUpdateItems,
                         const QList<std::pair<int32_t, int32_t>>& ARowOnly = {});

// Of table item ANew after an edit, the same item before as AOld: the one row whose children
// (its row box and the cells of its table entries) are made otherwise than before, -1 when none
// is, -2 when more than one is or the lists differ in shape. The row a TryPatchPaintLayers row
// patch may name.
int32_t OnlyChangedTableRow(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew);

// ---- The five phases, in build order (each on the complete result of the one before) ----
void BuildLayoutFragments(THtmlViewerSceneState& AState, bool AFragmentEdit);
void BuildLayoutObjects(THtmlViewerSceneState& AState);
void BuildPaintChunks(THtmlViewerSceneState& AState);
void BuildStackingContexts(THtmlViewerSceneState& AState);
// Appends the layers of context 0 and everything in it (the layers phase alone).
void BuildPaintLayerTree(THtmlViewerSceneState& AState);

// ---- Classification ----
THtmlLayoutFragmentKind FragmentKindOfKernelFragment(THtmlNgFragmentKind AKind);
THtmlLayoutObjectKind LayoutObjectKindOfItem(const THtmlPaintItem& AItem);
// False for the root context and invalid indexes; true when the context clips, isolates, has a
// rounded overflow clip or a non-neutral opacity, blur, brightness or grayscale.
bool ContextNeedsGroupLayer(const THtmlViewerSceneState& AState, int32_t AContext);

// ---- Lookups (-1 when absent) ----
int32_t TreeNodeOfFragment(const THtmlViewerSceneState& AState, int32_t AFragment);
int32_t LayoutObjectOfFragment(const THtmlViewerSceneState& AState, int32_t AFragment);
// The chunk's first fragment, else the root fragment of its first item.
int32_t ChunkOwnerFragment(const THtmlViewerSceneState& AState, int32_t AChunk);
// The first chunk whose fragments hold the object's root fragment (a linear search).
int32_t PaintChunkOfLayoutObject(const THtmlViewerSceneState& AState, int32_t AObject);

// ---- Property trees ----
// Creates the root entry (index 0) of each property list that is empty.
void EnsureRootPropertyNodes(THtmlViewerSceneState& AState);
// The innermost node of the fragment's clip, effect or transform chain, created (or an equal
// one reused) as needed; 0 when nothing on the fragment's ancestor-or-self chain applies.
int32_t EnsureClipNode(THtmlViewerSceneState& AState, int32_t AFragment);
int32_t EnsureEffectNode(THtmlViewerSceneState& AState, int32_t AFragment);
int32_t EnsureTransformNode(THtmlViewerSceneState& AState, int32_t AFragment);
// Zero for an invalid index; the local clip, else the item's Rect for an item's root fragment,
// else the fragment's Bounds.
QRectF FragmentClipRect(const THtmlViewerSceneState& AState, int32_t AFragment);
// The intersection of the clips of the fragment and its ancestors, the clipping fragments
// innermost first. False (zero rectangle, empty list) when nothing clips or it is empty.
bool TryGetFragmentClipChain(const THtmlViewerSceneState& AState, int32_t AFragment, QRectF& AClipRect,
                             QList<int32_t>& AClipFragments);
// The node's combined clip; false (zero rectangle) for an invalid node or one without.
bool TryGetClipNodeRect(const THtmlViewerSceneState& AState, int32_t AClipNode, QRectF& AClipRect);

// Node values; the neutral value for an invalid index.
QTransform CombinedMatrixOf(const THtmlViewerSceneState& AState, int32_t ATransformNode);
float CombinedOpacityOf(const THtmlViewerSceneState& AState, int32_t AEffectNode);
float LocalOpacityOf(const THtmlViewerSceneState& AState, int32_t AEffectNode);
float LocalBlurOf(const THtmlViewerSceneState& AState, int32_t AEffectNode);
float LocalBrightnessOf(const THtmlViewerSceneState& AState, int32_t AEffectNode);
float LocalGrayscaleOf(const THtmlViewerSceneState& AState, int32_t AEffectNode);

// Values of node ANode relative to the node AReference of the surface it is painted into.
float RelativeOpacityOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
float RelativeBlurOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
float RelativeBrightnessOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
float RelativeGrayscaleOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
// Combined(ANode) * inverse(Combined(AReference)); a singular reference inverts to the identity.
QTransform RelativeMatrixOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
// (dx, dy) of the relative matrix.
std::pair<float, float> RelativeTranslationOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
// Lengths of the relative matrix's two rows, each through NonZeroScale.
std::pair<float, float> RelativeScaleOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
// Degrees, atan2(m12, m11) of the relative matrix.
float RelativeRotationOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference);
