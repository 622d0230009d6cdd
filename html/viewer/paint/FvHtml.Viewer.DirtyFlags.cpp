/*
 * Marks what has to be redone after a change and carries those marks to the layers that get
 * rendered. The usual path runs down the fragment tree in SetFragmentSubtreeDirty, up through tree
 * nodes, layout objects, contexts and layers in PropagateFragmentDirtyFlags, and ends at the root
 * layers in RefreshDirtyLayerBitmaps. Flag arrays run parallel to their structures by index, so
 * they are sized before they are written. Setters and propagation only OR flags in; the Clear
 * functions and ResetDocumentLifecycle take them out. A layer also has a separate Dirty mark, and
 * either kind gets a root layer refreshed.
 */
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Also serves as the end-of-chain test: a negative parent index fails here and stops the walk.
template <typename T>
bool ValidIndex(const QList<T>& AList, int32_t AIndex)
{
  return AIndex >= 0 && AIndex < AList.size();
}

// Entries belong to an index, not to an element: after a rebuild, the flags at index 3 apply to
// whatever now sits there. Growing from 3 to 5 adds zero entries at 3 and 4; shrinking drops the
// tail.
void SizeFlags(QList<THtmlDocumentDirtyFlags>& AFlags, qsizetype ACount)
{
  if (AFlags.size() != ACount) AFlags.resize(ACount, THtmlDocumentDirtyFlags(0));
}

void ClearFlags(QList<THtmlDocumentDirtyFlags>& AFlags)
{
  std::fill(AFlags.begin(), AFlags.end(), THtmlDocumentDirtyFlags(0));
}

// True only when every asked bit is present: 0b110 contains 0b010 but not 0b011. An empty AFlags
// is contained in anything.
bool Contains(THtmlDocumentDirtyFlags AHave, THtmlDocumentDirtyFlags AFlags) { return (AHave & AFlags) == AFlags; }

// What one propagation has already passed up each chain, per element: a later chain that reaches
// an element holding its flags stops there, the element's ancestors having had them in the same
// call. Outside a propagation every chain is walked whole, so flags left by an earlier structure
// (arrays are kept across rebuilds) never stop a walk.
struct TPropagationMemo {
  // Each vector must be as long as the matching flag array, because AlreadyPassed indexes it
  // unchecked. Contexts and Layers stay empty until the index step of PropagateFragmentDirtyFlags,
  // which runs before the first chunk is marked.
  std::vector<THtmlDocumentDirtyFlags> Nodes, Objects, Contexts, Layers;
};

// Tests and records in one step. With 0b01 recorded, asking for 0b01 returns true and ends the
// walk; asking for 0b11 records 0b11 and returns false, so the new bit still travels up. Without a
// memo nothing counts as passed.
bool AlreadyPassed(std::vector<THtmlDocumentDirtyFlags>* ADone, int32_t AIndex, THtmlDocumentDirtyFlags AFlags)
{
  if (!ADone) return false;
  THtmlDocumentDirtyFlags& done = (*ADone)[size_t(AIndex)];
  if (Contains(done, AFlags)) return true;
  done |= AFlags;
  return false;
}

// Adds the flags to AIndex and its ancestors (AParentOf). A parent is taken only while the steps
// stay within the list's length, which cuts any cycle.
template <typename TParentOf>
void AddAlongChain(QList<THtmlDocumentDirtyFlags>& AFlags, int32_t AIndex, THtmlDocumentDirtyFlags AAdd,
                   const TParentOf& AParentOf, std::vector<THtmlDocumentDirtyFlags>* ADone)
{
  // The index is checked against the flag array while AParentOf reads the structure, so both must
  // have the same length; callers size the arrays first. With parents 0 -> 1 -> 0 in a list of
  // two, both get the flags and the walk ends after two steps.
  for (qsizetype steps = 0; ValidIndex(AFlags, AIndex) && steps < AFlags.size(); ++steps) {
    if (AlreadyPassed(ADone, AIndex, AAdd)) return;
    AFlags[AIndex] |= AAdd;
    AIndex = AParentOf(AIndex);
  }
}

void MarkPaintLayerChain(THtmlViewerSceneState& AState, int32_t ALayer, THtmlDocumentDirtyFlags AFlags,
                         TPropagationMemo* AMemo)
{
  // Style or layout flags alone are recorded without setting Dirty. RefreshDirtyLayerBitmaps still
  // picks such a layer up through its non-zero flags.
  const bool repaint = (AFlags & kHtmlAllPaintDirtyFlags) != 0;
  int32_t l = ALayer;
  for (qsizetype steps = 0; ValidIndex(AState.PaintLayers, l) && steps < AState.PaintLayers.size(); ++steps) {
    if (AlreadyPassed(AMemo ? &AMemo->Layers : nullptr, l, AFlags)) return;
    AState.DirtyPaintLayerFlags[l] |= AFlags;
    if (repaint) AState.PaintLayers[l].Dirty = true;
    l = AState.PaintLayers[l].ParentLayerIndex;
  }
}

// AChunkLayers: the layers of the chunk when the caller has them at hand; else all are searched.
void MarkPaintChunk(THtmlViewerSceneState& AState, int32_t AChunk, THtmlDocumentDirtyFlags AFlags,
                    const std::vector<int32_t>* AChunkLayers, TPropagationMemo* AMemo)
{
  // AChunk is not checked here, so callers must pass a valid index and sized arrays.
  AState.DirtyPaintChunkFlags[AChunk] |= AFlags;
  AddAlongChain(
      AState.DirtyContextFlags, AState.PaintChunks[AChunk].ContextIndex, AFlags,
      [&](int32_t C) { return AState.StackingContexts[C].ParentIndex; }, AMemo ? &AMemo->Contexts : nullptr);
  if (AChunkLayers) {
    for (int32_t l : *AChunkLayers) MarkPaintLayerChain(AState, l, AFlags, AMemo);
    return;
  }
  for (int32_t l = 0; l < AState.PaintLayers.size(); ++l)
    if (AState.PaintLayers[l].ChunkIndex == AChunk) MarkPaintLayerChain(AState, l, AFlags, AMemo);
}

constexpr THtmlDocumentDirtyFlags kLayoutImpactFlags =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | kHtmlAllPaintDirtyFlags);
// Pre-paint is left out, yet the set still overlaps kHtmlAllPaintDirtyFlags, so fragments marked
// with it satisfy CanUsePaintOnlyUpdate.
constexpr THtmlDocumentDirtyFlags kPaintImpactFlags =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite));

}  // namespace

void AddDocumentDirtyFlags(THtmlViewerSceneState& AState, THtmlDocumentDirtyFlags AFlags)
{
  AState.DocumentDirtyFlags |= AFlags;
}

void SetDocumentLifecyclePhase(THtmlViewerSceneState& AState, THtmlDocumentLifecyclePhase APhase)
{
  AState.LifecyclePhase = APhase;
}

void EnsureFragmentDirtyFlags(THtmlViewerSceneState& AState)
{
  SizeFlags(AState.DirtyFragmentFlags, AState.LayoutFragments.size());
}

void ClearFragmentDirtyFlags(THtmlViewerSceneState& AState) { ClearFlags(AState.DirtyFragmentFlags); }

void EnsureDerivedDirtyFlags(THtmlViewerSceneState& AState)
{
  SizeFlags(AState.DirtyLayoutObjectFlags, AState.LayoutObjects.size());
  SizeFlags(AState.DirtyFragmentTreeNodeFlags, AState.FragmentTreeNodes.size());
  SizeFlags(AState.DirtyPaintChunkFlags, AState.PaintChunks.size());
  SizeFlags(AState.DirtyContextFlags, AState.StackingContexts.size());
  SizeFlags(AState.DirtyPaintLayerFlags, AState.PaintLayers.size());
}

void ClearDerivedDirtyFlags(THtmlViewerSceneState& AState)
{
  ClearFlags(AState.DirtyLayoutObjectFlags);
  ClearFlags(AState.DirtyFragmentTreeNodeFlags);
  ClearFlags(AState.DirtyPaintChunkFlags);
  ClearFlags(AState.DirtyContextFlags);
  ClearFlags(AState.DirtyPaintLayerFlags);
}

bool AnyFragmentDirty(const THtmlViewerSceneState& AState, THtmlDocumentDirtyFlags AFlags)
{
  if (AFlags == 0) return false;
  for (THtmlDocumentDirtyFlags F : AState.DirtyFragmentFlags)
    if ((F & AFlags) != 0) return true;
  return false;
}

bool CanUsePaintOnlyUpdate(const THtmlViewerSceneState& AState)
{
  if (AState.Items.isEmpty() || AState.LayoutFragments.isEmpty() || AState.PaintChunks.isEmpty() ||
      AState.StackingContexts.isEmpty() || AState.PaintLayers.isEmpty())
    return false;
  // Style and layout are looked up in the document's set only. A layout flag on a fragment does
  // not block the paint-only path, so code that marks fragments for layout must also call
  // AddDocumentDirtyFlags.
  if ((AState.DocumentDirtyFlags & (HtmlDirtyFlag(hddfStyle) | HtmlDirtyFlag(hddfLayout))) != 0) return false;
  return AnyFragmentDirty(AState, kHtmlAllPaintDirtyFlags);
}

void SetFragmentSubtreeDirty(THtmlViewerSceneState& AState, int32_t AFragment, THtmlDocumentDirtyFlags AFlags)
{
  EnsureFragmentDirtyFlags(AState);
  if (!ValidIndex(AState.LayoutFragments, AFragment)) return;
  const int32_t node = TreeNodeOfFragment(AState, AFragment);
  if (!ValidIndex(AState.FragmentTreeNodes, node)) {
    AState.DirtyFragmentFlags[AFragment] |= AFlags;
    return;
  }
  // An explicit stack keeps deep trees off the call stack. Only higher child indexes are pushed,
  // so every path through the tree is finite.
  std::vector<int32_t> stack{node};
  while (!stack.empty()) {
    const int32_t n = stack.back();
    stack.pop_back();
    if (!ValidIndex(AState.FragmentTreeNodes, n)) continue;
    const THtmlFragmentTreeNode& N = AState.FragmentTreeNodes[n];
    // A node without a valid source fragment gets no flags, but its children are still visited.
    if (ValidIndex(AState.DirtyFragmentFlags, N.SourceFragmentIndex))
      AState.DirtyFragmentFlags[N.SourceFragmentIndex] |= AFlags;
    // Children come after their parent; an index that does not could only close a cycle.
    for (int32_t c : N.ChildNodeIndexes)
      if (c > n) stack.push_back(c);
  }
}

void SetTreeNodeDirty(THtmlViewerSceneState& AState, int32_t ANode, THtmlDocumentDirtyFlags AFlags)
{
  if (AFlags == 0) return;
  EnsureDerivedDirtyFlags(AState);
  AddAlongChain(
      AState.DirtyFragmentTreeNodeFlags, ANode, AFlags,
      [&](int32_t N) { return AState.FragmentTreeNodes[N].ParentIndex; }, nullptr);
}

void SetLayoutObjectDirty(THtmlViewerSceneState& AState, int32_t AObject, THtmlDocumentDirtyFlags AFlags)
{
  if (AFlags == 0) return;
  EnsureDerivedDirtyFlags(AState);
  AddAlongChain(
      AState.DirtyLayoutObjectFlags, AObject, AFlags, [&](int32_t O) { return AState.LayoutObjects[O].ParentIndex; },
      nullptr);
}

void SetPaintLayerDirty(THtmlViewerSceneState& AState, int32_t ALayer, THtmlDocumentDirtyFlags AFlags)
{
  if (AFlags == 0) return;
  EnsureDerivedDirtyFlags(AState);
  MarkPaintLayerChain(AState, ALayer, AFlags, nullptr);
}

void SetPaintChunkDirty(THtmlViewerSceneState& AState, int32_t AChunk, THtmlDocumentDirtyFlags AFlags)
{
  // The chunk is checked here because MarkPaintChunk uses the index directly, whereas the chain
  // walks of the other setters check their own.
  if (AFlags == 0 || !ValidIndex(AState.PaintChunks, AChunk)) return;
  EnsureDerivedDirtyFlags(AState);
  MarkPaintChunk(AState, AChunk, AFlags, nullptr, nullptr);
}

void PropagateFragmentDirtyFlags(THtmlViewerSceneState& AState)
{
  // Both calls must come first: the memo vectors take their lengths from these arrays, and the
  // chain walks write into them.
  EnsureFragmentDirtyFlags(AState);
  EnsureDerivedDirtyFlags(AState);
  // Indexed once per call instead of searched per dirty fragment: the chunk of each root
  // fragment (the first chunk holding it) and the layers of each chunk.
  QHash<int32_t, int32_t> chunkOfRoot;
  std::vector<std::vector<int32_t>> chunkLayers;
  std::vector<THtmlDocumentDirtyFlags> chunksDone;
  TPropagationMemo memo;
  memo.Nodes.assign(size_t(AState.DirtyFragmentTreeNodeFlags.size()), 0);
  memo.Objects.assign(size_t(AState.DirtyLayoutObjectFlags.size()), 0);
  // The index is built when the first dirty fragment with a layout object turns up, so a call with
  // nothing dirty skips the scan of chunks and layers.
  bool indexed = false;
  const auto index = [&]() {
    indexed = true;
    // Chunks are scanned in ascending order and the first one wins: if chunks 0 and 2 both list
    // fragment 7, it maps to 0.
    for (int32_t c = 0; c < AState.PaintChunks.size(); ++c)
      for (int32_t f : AState.PaintChunks[c].FragmentIndexes)
        if (!chunkOfRoot.contains(f)) chunkOfRoot.insert(f, c);
    chunkLayers.resize(size_t(AState.PaintChunks.size()));
    for (int32_t l = 0; l < AState.PaintLayers.size(); ++l)
      if (ValidIndex(AState.PaintChunks, AState.PaintLayers[l].ChunkIndex))
        chunkLayers[size_t(AState.PaintLayers[l].ChunkIndex)].push_back(l);
    chunksDone.assign(size_t(AState.PaintChunks.size()), 0);
    memo.Contexts.assign(size_t(AState.DirtyContextFlags.size()), 0);
    memo.Layers.assign(size_t(AState.DirtyPaintLayerFlags.size()), 0);
  };
  for (int32_t f = 0; f < AState.DirtyFragmentFlags.size(); ++f) {
    const THtmlDocumentDirtyFlags F = AState.DirtyFragmentFlags[f];
    if (F == 0) continue;
    AddAlongChain(
        AState.DirtyFragmentTreeNodeFlags, TreeNodeOfFragment(AState, f), F,
        [&](int32_t N) { return AState.FragmentTreeNodes[N].ParentIndex; }, &memo.Nodes);
    const int32_t object = LayoutObjectOfFragment(AState, f);
    // A fragment without a layout object has marked its tree nodes by now, but reaches no chunk or
    // layer.
    if (!ValidIndex(AState.LayoutObjects, object)) continue;
    AddAlongChain(
        AState.DirtyLayoutObjectFlags, object, F, [&](int32_t O) { return AState.LayoutObjects[O].ParentIndex; },
        &memo.Objects);
    if (!indexed) index();
    const int32_t root = AState.LayoutObjects[object].RootFragmentIndex;
    const int32_t chunk = root < 0 ? -1 : chunkOfRoot.value(root, -1);
    // Fragments under one root share a chunk, so fifty of them with equal flags mark it once. A
    // later one that brings a new flag marks it again.
    if (chunk < 0 || AlreadyPassed(&chunksDone, chunk, F)) continue;
    MarkPaintChunk(AState, chunk, F, &chunkLayers[size_t(chunk)], &memo);
  }
}

int32_t InvalidateAllPaintLayers(THtmlViewerSceneState& AState)
{
  for (THtmlPaintLayer& L : AState.PaintLayers) L.Dirty = true;
  return int32_t(AState.PaintLayers.size());
}

void InvalidatePaintLayerChain(THtmlViewerSceneState& AState, int32_t ALayer)
{
  // Sets the Dirty mark alone and leaves the flag arrays untouched, so they need not be sized for
  // this call.
  int32_t l = ALayer;
  for (qsizetype steps = 0; ValidIndex(AState.PaintLayers, l) && steps < AState.PaintLayers.size(); ++steps) {
    AState.PaintLayers[l].Dirty = true;
    l = AState.PaintLayers[l].ParentLayerIndex;
  }
}

void RefreshDirtyLayerBitmaps(THtmlViewerSceneState& AState, const THtmlLayerUsesBitmapProc& ALayerUsesBitmap,
                              const THtmlRenderLayerBitmapProc& ARenderLayerBitmap)
{
  for (int32_t l = 0; l < AState.PaintLayers.size(); ++l) {
    const THtmlPaintLayer& L = AState.PaintLayers[l];
    // Child layers are skipped; a change in one arrives here because the chain walks mark its
    // ancestors up to the root.
    if (L.ParentLayerIndex >= 0) continue;
    const bool flagged = ValidIndex(AState.DirtyPaintLayerFlags, l) && AState.DirtyPaintLayerFlags[l] != 0;
    if (!L.Dirty && !flagged) continue;
    // This function itself resets neither Dirty nor the flags. The index is tested again before
    // the bitmap is dropped, since ALayerUsesBitmap has run in between.
    if (ALayerUsesBitmap && ARenderLayerBitmap && ALayerUsesBitmap(l))
      ARenderLayerBitmap(l);
    else if (ValidIndex(AState.PaintLayers, l))
      AState.PaintLayers[l].Bitmap = QImage();
  }
}

int InvalidateItemsForLoadedImages(THtmlViewerSceneState& AState, const QList<QString>& AImageKeys)
{
  int largest = 0;
  if (AImageKeys.isEmpty()) return 0;
  for (int32_t l = 0; l < AState.PaintLayers.size(); ++l) {
    int impact = 0;
    for (int32_t i : AState.PaintLayers[l].ItemIndexes) {
      if (!ValidIndex(AState.Items, i)) continue;
      for (const QString& key : AImageKeys) {
        // The layer takes the strongest impact among its items and keys: one item giving 1 and
        // another giving 2 make it 2. Nothing ranks higher, so the search stops there.
        impact = std::max(impact, int(PaintItemImageState(AState.Items[i], key)));
        if (impact >= 2) break;
      }
      if (impact >= 2) break;
    }
    if (impact <= 0) continue;
    largest = std::max(largest, impact);
    InvalidatePaintLayerChain(AState, l);
    const THtmlDocumentDirtyFlags flags = impact >= 2 ? kLayoutImpactFlags : kPaintImpactFlags;
    // Every item of the layer is marked, not just those showing the image. Only fragments get
    // flags here; PropagateFragmentDirtyFlags has to run for them to reach chunks and layers.
    const QList<int32_t> items = AState.PaintLayers[l].ItemIndexes;
    for (int32_t i : items)
      if (ValidIndex(AState.ItemRootFragmentIndexes, i))
        SetFragmentSubtreeDirty(AState, AState.ItemRootFragmentIndexes[i], flags);
  }
  return largest;
}

void ResetDocumentLifecycle(THtmlViewerSceneState& AState)
{
  AState.LifecyclePhase = hdlpIdle;
  AState.DocumentDirtyFlags = 0;
  ClearFragmentDirtyFlags(AState);
  ClearDerivedDirtyFlags(AState);
  // The Dirty marks outlast the cleared flags, so the next RefreshDirtyLayerBitmaps visits every
  // root layer.
  InvalidateAllPaintLayers(AState);
}
