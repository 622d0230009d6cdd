#pragma once
// Dirty flags of a viewport's document: one set for the whole document, which the lifecycle reads
// to choose its phases, and one set per element of each paint structure. Changes are recorded on
// fragments and propagated upwards (tree nodes, layout objects, the chunk that paints an object,
// the stacking contexts and layers above it) so that a paint-only update re-renders only the
// dirty root layers. A flag array may be shorter than its structure; a missing entry means no
// flags, and the operations size the arrays (or check the index) before use.
// Works on the state passed in; nothing raises. UI thread.
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

void AddDocumentDirtyFlags(THtmlViewerSceneState& AState, THtmlDocumentDirtyFlags AFlags);
void SetDocumentLifecyclePhase(THtmlViewerSceneState& AState, THtmlDocumentLifecyclePhase APhase);

// Ensure*: resize to the structure's length, keeping existing entries, new ones empty.
// Clear*: empty every entry, lengths kept. The derived arrays are the five other than fragments.
void EnsureFragmentDirtyFlags(THtmlViewerSceneState& AState);
void ClearFragmentDirtyFlags(THtmlViewerSceneState& AState);
void EnsureDerivedDirtyFlags(THtmlViewerSceneState& AState);
void ClearDerivedDirtyFlags(THtmlViewerSceneState& AState);

// False for the empty set; else whether some fragment shares a flag with AFlags.
bool AnyFragmentDirty(const THtmlViewerSceneState& AState, THtmlDocumentDirtyFlags AFlags);
// The scene's structures are all there, the document needs neither style nor layout, and some
// fragment needs pre-paint, paint or composite.
bool CanUsePaintOnlyUpdate(const THtmlViewerSceneState& AState);

// The fragment and every fragment of its tree-node subtree (the fragment alone without a node).
void SetFragmentSubtreeDirty(THtmlViewerSceneState& AState, int32_t AFragment, THtmlDocumentDirtyFlags AFlags);
// The element and its ancestors by ParentIndex (ParentLayerIndex for layers); an empty set does
// nothing. A layer also gets Dirty when the flags hold pre-paint, paint or composite.
void SetTreeNodeDirty(THtmlViewerSceneState& AState, int32_t ANode, THtmlDocumentDirtyFlags AFlags);
void SetLayoutObjectDirty(THtmlViewerSceneState& AState, int32_t AObject, THtmlDocumentDirtyFlags AFlags);
void SetPaintLayerDirty(THtmlViewerSceneState& AState, int32_t ALayer, THtmlDocumentDirtyFlags AFlags);
// The chunk, its stacking context chain and every layer of the chunk (with their ancestors).
void SetPaintChunkDirty(THtmlViewerSceneState& AState, int32_t AChunk, THtmlDocumentDirtyFlags AFlags);
// Passes every dirty fragment's flags to its tree node, layout object and chunk chains. Flags only
// accumulate.
void PropagateFragmentDirtyFlags(THtmlViewerSceneState& AState);

// Dirty on every layer; the number of layers.
int32_t InvalidateAllPaintLayers(THtmlViewerSceneState& AState);
// Dirty on the layer and each ancestor, up to the first index outside the list.
void InvalidatePaintLayerChain(THtmlViewerSceneState& AState, int32_t ALayer);

// The layer painter's two answers, by layer index (THtmlLayerPainter's LayerUsesBitmap and
// RenderLayerBitmap).
using THtmlLayerUsesBitmapProc = std::function<bool(int32_t ALayer)>;
using THtmlRenderLayerBitmapProc = std::function<void(int32_t ALayer)>;
// Each dirty root layer (Dirty, or with flags) is rendered again when it uses a bitmap; otherwise
// its bitmap is dropped. Empty procs count as "no bitmap".
void RefreshDirtyLayerBitmaps(THtmlViewerSceneState& AState, const THtmlLayerUsesBitmapProc& ALayerUsesBitmap,
                              const THtmlRenderLayerBitmapProc& ARenderLayerBitmap);

// For images that finished loading (image keys): each layer showing one gets its chain Dirty and
// its items' root fragments layout, pre-paint, paint and composite flags when the image can
// change the layout, paint and composite only when its size is known. The caller adds the
// matching document flags. Returns the largest impact found (0 none, 1 repaint, 2 relayout).
int InvalidateItemsForLoadedImages(THtmlViewerSceneState& AState, const QList<QString>& AImageKeys);

// Idle, no document flags, no structure flags, every layer Dirty. The viewport resets its own
// preload fields (queued false, completed exactly when it has no preload hints).
void ResetDocumentLifecycle(THtmlViewerSceneState& AState);
