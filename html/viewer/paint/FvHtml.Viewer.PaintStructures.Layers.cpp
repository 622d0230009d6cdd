// The property trees, the stacking contexts and the layer tree: the last two phases of the
// layer build, and the whole build.
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.Internal.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace FvPaintStructures;

// A NaN width or height compares false, so such a rectangle counts as empty, like one of zero or
// negative size.
bool HasPositiveArea(const QRectF& R) { return R.width() > 0 && R.height() > 0; }

// ---- Property trees with memos for one build ----

struct TNodeKey {
  // An index into the property tree the key is used for, not a fragment. Together with the
  // fragment it narrows a search to the few nodes that may be reused; their values are compared
  // afterwards.
  int32_t Parent;
  int32_t Fragment;
  bool operator==(const TNodeKey&) const = default;
};
size_t qHash(const TNodeKey& K, size_t ASeed = 0) { return qHashMulti(ASeed, K.Parent, K.Fragment); }

struct TEffectValues {
  float Opacity = 1, Blur = 0, Brightness = 1, Grayscale = 0;
};

// Opacity counts with or without a filter, while the filter values stay neutral unless HasFilter
// is set. A brightness of 12 becomes 8, a negative blur 0 and a NaN opacity 1, so the nodes built
// from these values start from finite numbers in range.
TEffectValues EffectValuesOf(const THtmlLayoutFragment& F)
{
  TEffectValues V;
  V.Opacity = ClampFinite(F.Opacity, 0, 1, 1);
  if (F.HasFilter) {
    V.Blur = AtLeastZero(F.FilterBlurPx);
    V.Brightness = ClampFinite(F.FilterBrightness, 0, 8, 1);
    V.Grayscale = ClampFinite(F.FilterGrayscale, 0, 1, 0);
  }
  return V;
}

// An effect this weak gets no property node: an opacity of 0.9995 is treated as 1.
// ContextNeedsGroupLayer uses the same limits, so change them together.
bool EffectValuesNeutral(const TEffectValues& V)
{
  return std::fabs(V.Opacity - 1) <= 0.001f && V.Blur <= 0.01f && std::fabs(V.Brightness - 1) <= 0.001f &&
         V.Grayscale <= 0.001f;
}

// The origin is not tested, because without a shift, scale, turn or skew it moves nothing. The
// defaults for non-finite values are the neutral ones, so a NaN alone does not make a transform
// visible.
bool TransformIsVisible(const THtmlLayoutFragment& F)
{
  if (!F.HasTransform) return false;
  const float sx = NonZeroScale(FiniteOr(F.TransformScaleX, 1)), sy = NonZeroScale(FiniteOr(F.TransformScaleY, 1));
  return std::fabs(FiniteOr(F.TransformTranslateX, 0)) > 0.01f ||
         std::fabs(FiniteOr(F.TransformTranslateY, 0)) > 0.01f || std::fabs(sx - 1) > 0.001f ||
         std::fabs(sy - 1) > 0.001f || std::fabs(FiniteOr(F.TransformRotationDeg, 0)) > 0.01f ||
         std::fabs(FiniteOr(F.TransformSkewXDeg, 0)) > 0.01f || std::fabs(FiniteOr(F.TransformSkewYDeg, 0)) > 0.01f;
}

bool FragmentClips(const THtmlLayoutFragment& F) { return F.OverflowHidden || F.HasLocalClipRect; }

// Containment is asked both ways, since one way alone would also accept a small rectangle inside a
// larger one.
bool ClipRectsEqual(const QRectF& A, const QRectF& B)
{
  return RectContainsRect(A, B, 0.05f) && RectContainsRect(B, A, 0.05f);
}

// Finds or appends property nodes. A node's chain depends only on its tree parent's chain and
// its own fragment, so each tree node's answer is memoised: a build costs one step per tree node
// and lookup, however deep the document nests. The memos hold while the structures do not
// change, i.e. for one build or one call.
class TPropertyTreeBuilder {
 public:
  // The fragment tree must be finished before this runs, because the memos are sized by its node
  // count and indexed by tree node. The roots are ensured first so that node 0 exists as the
  // parent of the outermost nodes.
  explicit TPropertyTreeBuilder(THtmlViewerSceneState& AState) : S(AState)
  {
    EnsureRootPropertyNodes(S);
    const qsizetype n = S.FragmentTreeNodes.size();
    FClipMemo.assign(n, TClipInfo{});
    FEffectMemo.assign(n, -1);
    FTransformMemo.assign(n, -1);
    // Nodes already in the state are indexed too, so a second builder on the same state finds the
    // nodes of an earlier one instead of appending copies. The loops start at 1 because node 0 is
    // the root and must not be matched to a fragment.
    for (int32_t i = 1; i < S.ClipNodes.size(); ++i)
      FClipIndex[{S.ClipNodes[i].ParentIndex, S.ClipNodes[i].FragmentIndex}].append(i);
    for (int32_t i = 1; i < S.EffectNodes.size(); ++i)
      FEffectIndex[{S.EffectNodes[i].ParentIndex, S.EffectNodes[i].FragmentIndex}].append(i);
    for (int32_t i = 1; i < S.TransformNodes.size(); ++i)
      FTransformIndex[{S.TransformNodes[i].ParentIndex, S.TransformNodes[i].FragmentIndex}].append(i);
  }

  // The memoised counterpart of TryGetFragmentClipChain. AFragments lists the clipping fragments
  // from the innermost outwards. When nothing clips, or the clips have no area in common, it
  // returns false with a zero rectangle and an empty list.
  bool TryGetClipChain(int32_t AFragment, QRectF& ARect, QList<int32_t>& AFragments)
  {
    ARect = QRectF(0, 0, 0, 0);
    AFragments.clear();
    const int32_t node = TreeNodeOfFragment(S, AFragment);
    if (!ValidIndex(S.FragmentTreeNodes, node)) return false;
    const TClipInfo& info = ClipInfo(node);
    if (!info.HasAny || info.Empty) return false;
    for (int32_t n = info.Nearest; n >= 0;) {
      AFragments.append(S.FragmentTreeNodes[n].SourceFragmentIndex);
      // The step goes through the tree parent because Nearest may be the node itself: following
      // n's own Nearest would stay at n for ever.
      const int32_t p = FClipMemo[n].Parent;
      n = p >= 0 ? FClipMemo[p].Nearest : -1;
    }
    ARect = FClipRects[size_t(info.Inter)];
    return true;
  }

  // Returns the root, 0, both when nothing clips and when the intersection is empty. ClipNodeOf
  // relies on this check, since it expects a clipping node whose chain is not empty.
  int32_t EnsureClip(int32_t AFragment)
  {
    const int32_t node = TreeNodeOfFragment(S, AFragment);
    if (!ValidIndex(S.FragmentTreeNodes, node)) return 0;
    const TClipInfo& info = ClipInfo(node);
    if (!info.HasAny || info.Empty) return 0;
    return ClipNodeOf(info.Nearest);
  }

  int32_t EnsureEffect(int32_t AFragment)
  {
    return ChainNode(AFragment, FEffectMemo,
                     [this](int32_t ANode, int32_t ACurrent) { return EffectStep(ANode, ACurrent); });
  }

  // As for effects, a result of 0 means the root: no visible transform at or above the fragment,
  // or a fragment without a tree node.
  int32_t EnsureTransform(int32_t AFragment)
  {
    return ChainNode(AFragment, FTransformMemo,
                     [this](int32_t ANode, int32_t ACurrent) { return TransformStep(ANode, ACurrent); });
  }

 private:
  // One for every tree node, so the intersection is an index: few nodes clip.
  struct TClipInfo {
    int32_t Inter = -1;    // the intersection of the clips below, in FClipRects (-1: none)
    int32_t Nearest = -1;  // nearest clipping ancestor-or-self tree node
    int32_t Parent = -1;   // the tree parent the chain continues to (-1: it ends here)
    int32_t Node = -1;     // the clip node of Nearest's chain, -1 until made
    // Also set for nodes that nothing clips, so a negative answer is remembered and not worked out
    // again.
    bool Known = false;
    bool HasAny = false;   // some ancestor-or-self clips with a positive rectangle
    bool Empty = false;    // their intersection is empty
  };

  int32_t ValidParentNode(int32_t ANode) const
  {
    const int32_t p = S.FragmentTreeNodes[ANode].ParentIndex;
    // Parents come first; anything else would be a cycle.
    return p >= 0 && p < ANode ? p : -1;
  }

  bool NodeHasFragment(int32_t ANode) const
  {
    return ValidIndex(S.LayoutFragments, S.FragmentTreeNodes[ANode].SourceFragmentIndex);
  }

  // Hands out an index and not a reference, because a later append may move the rectangles in
  // memory.
  int32_t AddClipRect(const QRectF& ARect)
  {
    FClipRects.push_back(ARect);
    return int32_t(FClipRects.size() - 1);
  }

  // Works in two passes: it collects the unresolved nodes upwards until one is known or the chain
  // ends, then resolves them from the outermost inwards, so the parent's answer is there when a
  // node reads it. The pending list takes the place of recursion, so deep nesting does not use up
  // the call stack.
  const TClipInfo& ClipInfo(int32_t ANode)
  {
    if (FClipMemo[ANode].Known) return FClipMemo[ANode];
    std::vector<int32_t> pending;
    for (int32_t n = ANode; n >= 0 && !FClipMemo[n].Known;) {
      pending.push_back(n);
      // The chain ends at a node without a fragment.
      n = NodeHasFragment(n) ? ValidParentNode(n) : -1;
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      const int32_t n = *it;
      TClipInfo& info = FClipMemo[n];
      info.Known = true;
      // A node without a fragment keeps the default answer and no parent, so clips above it do not
      // reach the nodes below it.
      if (!NodeHasFragment(n)) continue;
      const int32_t p = ValidParentNode(n);
      info.Parent = p;
      TClipInfo up;
      if (p >= 0) up = FClipMemo[p];
      // A node starts with its parent's answer and changes it only if it clips itself. Node is not
      // copied: ClipNodeOf records it at the clipping tree node, and others reach it through
      // Nearest.
      info.HasAny = up.HasAny;
      info.Empty = up.Empty;
      info.Inter = up.Inter;
      info.Nearest = up.Nearest;
      const int32_t f = S.FragmentTreeNodes[n].SourceFragmentIndex;
      if (!FragmentClips(S.LayoutFragments[f])) continue;
      const QRectF r = FragmentClipRect(S, f);
      // A clip rectangle without area is ignored; it does not hide the content.
      if (!HasPositiveArea(r)) continue;
      info.Nearest = n;
      // The first clip is taken as it is, later ones are intersected. With x, y, width and height,
      // (0, 0, 100, 50) and then (0, 30, 200, 100) leave (0, 30, 100, 20). A further clip starting
      // at y = 60 leaves nothing and sets Empty, which the descendants inherit.
      if (!info.HasAny) {
        info.Inter = AddClipRect(r);
      } else if (!info.Empty) {
        info.Inter = AddClipRect(IntersectRectsOrEmpty(FClipRects[size_t(info.Inter)], r));
      }
      info.HasAny = true;
      if (!HasPositiveArea(FClipRects[size_t(info.Inter)])) info.Empty = true;
    }
    return FClipMemo[ANode];
  }

  // The clip node of a clipping tree node whose chain is not empty; its ancestors' first.
  int32_t ClipNodeOf(int32_t ANode)
  {
    std::vector<int32_t> pending;
    // Climbs from one clipping node to the next and stops at the first that already has its clip
    // node, since that one's ancestors were made before it.
    for (int32_t n = ANode; n >= 0 && FClipMemo[n].Node < 0;) {
      pending.push_back(n);
      const int32_t p = FClipMemo[n].Parent;
      n = p >= 0 ? FClipMemo[p].Nearest : -1;
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      const int32_t n = *it;
      const int32_t p = FClipMemo[n].Parent;
      const int32_t outer = p >= 0 ? FClipMemo[p].Nearest : -1;
      // The outermost clip hangs under the root. Otherwise the outer clip's node is already set,
      // because the pending list is worked off from its far end.
      const int32_t current = outer >= 0 ? FClipMemo[outer].Node : 0;
      const int32_t f = S.FragmentTreeNodes[n].SourceFragmentIndex;
      const QRectF r = FragmentClipRect(S, f);
      int32_t found = -1;
      // The key alone does not decide: a node for the same parent and fragment may hold another
      // rectangle, so the rectangle has to match too.
      for (int32_t c : FClipIndex.value({current, f}))
        if (S.ClipNodes[c].HasClipRect && ClipRectsEqual(S.ClipNodes[c].ClipRect, r)) {
          found = c;
          break;
        }
      if (found < 0) {
        THtmlClipPropertyNode C;
        C.ParentIndex = current;
        C.FragmentIndex = f;
        C.HasClipRect = true;
        C.ClipRect = r;
        // P refers into the list that is appended to below, so it must not be used after the
        // append.
        const THtmlClipPropertyNode& P = S.ClipNodes[current];
        // The combined rectangle narrows step by step down the tree. A parent without one does not
        // narrow, so the node's own rectangle is taken unchanged.
        const QRectF combined = P.HasCombinedClipRect ? IntersectRectsOrEmpty(P.CombinedClipRect, r) : r;
        C.HasCombinedClipRect = HasPositiveArea(combined);
        C.CombinedClipRect = C.HasCombinedClipRect ? combined : QRectF(0, 0, 0, 0);
        C.IsRoot = false;
        found = int32_t(S.ClipNodes.size());
        S.ClipNodes.append(C);
        // Registered at once, so a later lookup by this builder finds the node.
        FClipIndex[{current, f}].append(found);
      }
      FClipMemo[n].Node = found;
    }
    return std::clamp<int32_t>(FClipMemo[ANode].Node, 0, int32_t(S.ClipNodes.size()) - 1);
  }

  // Walks up to the first tree node with a known answer, then resolves downwards: a node's answer
  // is AStep(node, its parent's answer).
  template <typename TStep>
  int32_t ChainNode(int32_t AFragment, std::vector<int32_t>& AMemo, const TStep& AStep)
  {
    const int32_t node = TreeNodeOfFragment(S, AFragment);
    if (!ValidIndex(S.FragmentTreeNodes, node)) return 0;
    std::vector<int32_t> pending;
    // In these memos -1 means not resolved yet, and 0 is a real answer, the root. Take tree nodes
    // 1, 4 and 9, each the parent of the next, where only 4 is translucent: 1 gets 0, 4 gets a new
    // effect node, and 9 gets that same node. Asking for 4 later costs one lookup.
    for (int32_t n = node; n >= 0 && AMemo[n] < 0; n = ValidParentNode(n)) pending.push_back(n);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      const int32_t p = ValidParentNode(*it);
      AMemo[*it] = AStep(*it, p >= 0 ? AMemo[p] : 0);
    }
    return std::max(AMemo[node], 0);
  }

  // A node without a fragment, or with a neutral effect, passes on the answer of its parent.
  // Unlike the clip chain, this chain therefore does not end at a node without a fragment.
  int32_t EffectStep(int32_t ANode, int32_t ACurrent)
  {
    if (!NodeHasFragment(ANode)) return ACurrent;
    const int32_t f = S.FragmentTreeNodes[ANode].SourceFragmentIndex;
    const TEffectValues v = EffectValuesOf(S.LayoutFragments[f]);
    if (EffectValuesNeutral(v)) return ACurrent;
    // Compared with the local values, because the parent in the key already fixes what lies above.
    for (int32_t e : FEffectIndex.value({ACurrent, f})) {
      const THtmlEffectPropertyNode& E = S.EffectNodes[e];
      if (std::fabs(E.LocalOpacity - v.Opacity) <= 0.001f && std::fabs(E.LocalBlurPx - v.Blur) <= 0.01f &&
          std::fabs(E.LocalBrightness - v.Brightness) <= 0.001f && std::fabs(E.LocalGrayscale - v.Grayscale) <= 0.001f)
        return e;
    }
    THtmlEffectPropertyNode E;
    E.ParentIndex = ACurrent;
    E.FragmentIndex = f;
    E.LocalOpacity = v.Opacity;
    E.LocalBlurPx = v.Blur;
    E.LocalBrightness = v.Brightness;
    E.LocalGrayscale = v.Grayscale;
    E.CombinedOpacity = v.Opacity;
    E.CombinedBlurPx = v.Blur;
    E.CombinedBrightness = v.Brightness;
    E.CombinedGrayscale = v.Grayscale;
    if (ValidIndex(S.EffectNodes, ACurrent)) {
      const THtmlEffectPropertyNode& P = S.EffectNodes[ACurrent];
      // Opacity and brightness multiply, blur and grayscale add up. Opacity 0.5 in a parent of 0.5
      // gives 0.25, blur 3 in a parent of 2 gives 5, and grayscale 0.6 in a parent of 0.7 is
      // capped at 1. The Relative functions undo this by dividing or subtracting, so both sides
      // must use the same rule.
      E.CombinedOpacity = P.CombinedOpacity * v.Opacity;
      E.CombinedBlurPx = P.CombinedBlurPx + v.Blur;
      E.CombinedBrightness = std::clamp(P.CombinedBrightness * v.Brightness, 0.0f, 8.0f);
      E.CombinedGrayscale = std::clamp(P.CombinedGrayscale + v.Grayscale, 0.0f, 1.0f);
    }
    E.IsRoot = false;
    const int32_t index = int32_t(S.EffectNodes.size());
    S.EffectNodes.append(E);
    FEffectIndex[{ACurrent, f}].append(index);
    return index;
  }

  int32_t TransformStep(int32_t ANode, int32_t ACurrent)
  {
    if (!NodeHasFragment(ANode)) return ACurrent;
    const int32_t f = S.FragmentTreeNodes[ANode].SourceFragmentIndex;
    const THtmlLayoutFragment& F = S.LayoutFragments[f];
    if (!TransformIsVisible(F)) return ACurrent;
    // Existing nodes hold values that went through these same replacements, so the lookup has to
    // compare with them and not with the raw style. A raw NaN would match no node, and a new one
    // would be appended.
    const float tx = FiniteOr(F.TransformTranslateX, 0), ty = FiniteOr(F.TransformTranslateY, 0);
    const float sx = NonZeroScale(FiniteOr(F.TransformScaleX, 1)), sy = NonZeroScale(FiniteOr(F.TransformScaleY, 1));
    const float rot = FiniteOr(F.TransformRotationDeg, 0);
    const float ox = FiniteOr(F.TransformOriginX, 50), oy = FiniteOr(F.TransformOriginY, 50);
    const float skx = FiniteOr(F.TransformSkewXDeg, 0), sky = FiniteOr(F.TransformSkewYDeg, 0);
    const auto near = [](float A, float B, float ATol) { return std::fabs(A - B) <= ATol; };
    for (int32_t t : FTransformIndex.value({ACurrent, f})) {
      const THtmlTransformPropertyNode& T = S.TransformNodes[t];
      if (near(T.TranslateX, tx, 0.01f) && near(T.TranslateY, ty, 0.01f) && near(T.ScaleX, sx, 0.001f) &&
          near(T.ScaleY, sy, 0.001f) && near(T.RotationDeg, rot, 0.01f) && near(T.OriginX, ox, 0.01f) &&
          near(T.OriginY, oy, 0.01f) && near(T.SkewXDeg, skx, 0.01f) && near(T.SkewYDeg, sky, 0.01f) &&
          T.OriginXIsPercent == F.TransformOriginXIsPercent && T.OriginYIsPercent == F.TransformOriginYIsPercent)
        return t;
    }
    THtmlTransformPropertyNode T;
    T.ParentIndex = ACurrent;
    T.FragmentIndex = f;
    T.TranslateX = tx;
    T.TranslateY = ty;
    T.ScaleX = sx;
    T.ScaleY = sy;
    T.RotationDeg = rot;
    T.OriginX = ox;
    T.OriginY = oy;
    T.OriginXIsPercent = F.TransformOriginXIsPercent;
    T.OriginYIsPercent = F.TransformOriginYIsPercent;
    T.SkewXDeg = skx;
    T.SkewYDeg = sky;
    // The origin lies in the box's border box; the fragment's bounds may reach past it (the
    // kernel's estimate, shadows, overflowing text).
    const QRectF box = ValidIndex(S.Items, F.ItemIndex) ? S.Items[F.ItemIndex].Rect : F.Bounds;
    T.LocalMatrix = BuildItemTransformMatrix(box, tx, ty, sx, sy, rot, ox, oy, F.TransformOriginXIsPercent,
                                             F.TransformOriginYIsPercent, skx, sky);
    // QTransform applies the left factor first, so the node's own transform comes before those of
    // its ancestors. With a local shift of 10 under a scale of 2, x = 5 becomes 15 and then 30;
    // the reverse order would give 20.
    T.CombinedMatrix = T.LocalMatrix * CombinedMatrixOf(S, ACurrent);
    T.IsIdentity = IsIdentityMatrix(T.LocalMatrix);
    T.IsRoot = false;
    const int32_t index = int32_t(S.TransformNodes.size());
    S.TransformNodes.append(T);
    FTransformIndex[{ACurrent, f}].append(index);
    return index;
  }

  THtmlViewerSceneState& S;
  // Indexed by fragment tree node, as are the effect and transform memos; fragment indexes have to
  // be translated first.
  std::vector<TClipInfo> FClipMemo;
  std::vector<QRectF> FClipRects;
  std::vector<int32_t> FEffectMemo;
  std::vector<int32_t> FTransformMemo;
  // The value is a list because nodes with the same parent and fragment can differ in their
  // rectangle or style values.
  QHash<TNodeKey, QList<int32_t>> FClipIndex;
  QHash<TNodeKey, QList<int32_t>> FEffectIndex;
  QHash<TNodeKey, QList<int32_t>> FTransformIndex;
};

// ---- Layers ----

enum THtmlStackingPaintNodeKind : uint8_t { spnkChunk, spnkContext };

// One entry in the paint sequence of a context: a chunk of its own or a whole child context. The
// sort keys are copied out so that both kinds can be compared in one list.
struct THtmlStackingPaintNode {
  THtmlStackingPaintNodeKind Kind = spnkChunk;
  // Points into PaintChunks or StackingContexts, depending on Kind.
  int32_t Index = -1;
  THtmlStackingContextPhase Phase = mscpInFlow;
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
};

// A comes after B.
bool StackingPaintNodeAfter(const THtmlStackingPaintNode& A, const THtmlStackingPaintNode& B)
{
  // Phases compare by their enum value, so the order of the enum's members is the paint order. The
  // z-index counts in the negative and positive phases alone: there -2 comes before -1, while in
  // other phases the paint order decides at once.
  if (A.Phase != B.Phase) return A.Phase > B.Phase;
  if ((A.Phase == mscpNegativeZ || A.Phase == mscpPositiveZ) && A.ZIndex != B.ZIndex) return A.ZIndex > B.ZIndex;
  return A.PaintOrder > B.PaintOrder;
}

std::vector<THtmlStackingPaintNode> CollectStackingPaintNodes(const THtmlViewerSceneState& S, int32_t AContext)
{
  std::vector<THtmlStackingPaintNode> nodes;
  const THtmlStackingContext& X = S.StackingContexts[AContext];
  nodes.reserve(size_t(X.ChunkIndexes.size() + X.ChildContextIndexes.size()));
  for (int32_t c : X.ChunkIndexes) {
    if (!ValidIndex(S.PaintChunks, c)) continue;
    const THtmlPaintChunk& K = S.PaintChunks[c];
    nodes.push_back({spnkChunk, c, StackingPhaseOf(K), K.PaintOrder, K.ZIndex});
  }
  for (int32_t x : X.ChildContextIndexes) {
    if (!ValidIndex(S.StackingContexts, x)) continue;
    const THtmlStackingContext& C = S.StackingContexts[x];
    nodes.push_back({spnkContext, x, C.Phase, C.PaintOrder, C.ZIndex});
  }
  // Stable: equal keys keep chunks before contexts, each in list order.
  std::stable_sort(nodes.begin(), nodes.end(), [](const THtmlStackingPaintNode& A, const THtmlStackingPaintNode& B) {
    // The arguments are swapped because the helper answers "comes after" while the sort asks for
    // "comes before".
    return StackingPaintNodeAfter(B, A);
  });
  return nodes;
}

// Expresses the layer's values relative to the nodes the layer above stands for, so that an
// ancestor's effect is not applied twice. A layer with combined opacity 0.25 under a group with
// 0.5 gets 0.5. The layer's effect and transform node indexes must be set before the call.
void SetRelativeValues(const THtmlViewerSceneState& S, THtmlPaintLayer& L, int32_t AEffect, int32_t ATransform)
{
  L.CompositeOpacity = RelativeOpacityOf(S, L.EffectNodeIndex, AEffect);
  L.RelativeTransformMatrix = RelativeMatrixOf(S, L.TransformNodeIndex, ATransform);
  const auto [tx, ty] = RelativeTranslationOf(S, L.TransformNodeIndex, ATransform);
  const auto [sx, sy] = RelativeScaleOf(S, L.TransformNodeIndex, ATransform);
  L.RelativeTransformX = tx;
  L.RelativeTransformY = ty;
  L.RelativeScaleX = sx;
  L.RelativeScaleY = sy;
  L.RelativeRotationDeg = RelativeRotationOf(S, L.TransformNodeIndex, ATransform);
  L.LocalBlurPx = RelativeBlurOf(S, L.EffectNodeIndex, AEffect);
  L.LocalBrightness = RelativeBrightnessOf(S, L.EffectNodeIndex, AEffect);
  L.LocalGrayscale = RelativeGrayscaleOf(S, L.EffectNodeIndex, AEffect);
}

// The radius is stored even when the box does not hide its overflow; the rounded clip needs both.
// Without a valid fragment the layer keeps the values it has.
void SetCornerFromFragment(const THtmlViewerSceneState& S, THtmlPaintLayer& L, int32_t AFragment)
{
  if (!ValidIndex(S.LayoutFragments, AFragment)) return;
  const THtmlLayoutFragment& F = S.LayoutFragments[AFragment];
  L.CornerRadius = AtLeastZero(F.CornerRadius);
  L.HasRoundedClip = F.OverflowHidden && L.CornerRadius > 0.01f;
}

// The append may move the list, so references into PaintLayers must not be kept across this call,
// and the parent is looked up again after it. A parent of -1 makes a top-level layer. Parents are
// appended before their children and so have the lower index.
int32_t LinkLayerToParent(THtmlViewerSceneState& S, THtmlPaintLayer&& ALayer, int32_t AParent)
{
  ALayer.ParentLayerIndex = AParent;
  const int32_t index = int32_t(S.PaintLayers.size());
  S.PaintLayers.append(std::move(ALayer));
  if (ValidIndex(S.PaintLayers, AParent) && AParent != index) S.PaintLayers[AParent].ChildLayerIndexes.append(index);
  return index;
}

int32_t AddChunkLayer(THtmlViewerSceneState& S, TPropertyTreeBuilder& ATrees, int32_t AChunk, int32_t AContext,
                      int32_t AParent, int32_t AEffect, int32_t ATransform)
{
  const THtmlPaintChunk& K = S.PaintChunks[AChunk];
  THtmlPaintLayer L;
  L.ContextIndex = AContext;
  L.OwnedContextIndex = -1;
  L.ChunkIndex = AChunk;
  L.ItemIndexes = K.ItemIndexes;
  L.FragmentIndexes = K.FragmentIndexes;
  L.Bounds = K.Bounds;
  L.Dirty = true;
  L.IsStackingContext = K.IsStackingContext;
  L.IsGroupLayer = false;
  const int32_t f = ChunkOwnerFragment(S, AChunk);
  // A chunk without an owner fragment takes over the nodes of the layer it goes under, so it adds
  // no effect or transform of its own, and its clip node is the root.
  if (f < 0) {
    L.ClipNodeIndex = 0;
    L.EffectNodeIndex = AEffect;
    L.TransformNodeIndex = ATransform;
  } else {
    L.ClipNodeIndex = ATrees.EnsureClip(f);
    L.EffectNodeIndex = ATrees.EnsureEffect(f);
    L.TransformNodeIndex = ATrees.EnsureTransform(f);
  }
  SetRelativeValues(S, L, AEffect, ATransform);
  SetCornerFromFragment(S, L, f);
  QRectF clip;
  QList<int32_t> clipFragments;
  // A clip is recorded only where it cuts something. With x, y, width and height, bounds (10, 10,
  // 50, 20) inside a clip (0, 0, 100, 100) need none, and the layer is left without one.
  if (ATrees.TryGetClipChain(f, clip, clipFragments) && !RectContainsRect(clip, L.Bounds, 0.5f)) {
    L.HasClipRect = true;
    L.ClipRect = clip;
    L.ClipFragmentIndexes = clipFragments;
  }
  return LinkLayerToParent(S, std::move(L), AParent);
}

// Takes the clip, effect and transform nodes from the context, which must have been filled in by
// the contexts phase. The layer gets no items of its own. Its bounds are provisional until
// FinishGroupLayer has seen the children.
int32_t AddContextGroupLayer(THtmlViewerSceneState& S, int32_t AContext, int32_t AParent, int32_t AEffect,
                             int32_t ATransform)
{
  const THtmlStackingContext& X = S.StackingContexts[AContext];
  THtmlPaintLayer L;
  L.ContextIndex = AContext;
  L.OwnedContextIndex = AContext;
  L.ChunkIndex = -1;
  L.ClipNodeIndex = X.ClipNodeIndex;
  L.EffectNodeIndex = X.EffectNodeIndex;
  L.TransformNodeIndex = X.TransformNodeIndex;
  L.Bounds = X.Bounds;
  if (X.HasClipRect && !RectContainsRect(X.ClipRect, L.Bounds, 0.5f)) {
    L.HasClipRect = true;
    L.ClipRect = X.ClipRect;
    L.ClipFragmentIndexes = X.ClipFragmentIndexes;
  }
  L.Dirty = true;
  L.IsStackingContext = true;
  L.IsGroupLayer = true;
  SetRelativeValues(S, L, AEffect, ATransform);
  SetCornerFromFragment(S, L, X.OwnerFragmentIndex);
  if (X.OwnerFragmentIndex >= 0) L.FragmentIndexes = {X.OwnerFragmentIndex};
  return LinkLayerToParent(S, std::move(L), AParent);
}

// Called once the group's content is in place. Nested groups finish first, so the child bounds
// read here already include their own content and blur.
void FinishGroupLayer(THtmlViewerSceneState& S, int32_t AGroup)
{
  THtmlPaintLayer& G = S.PaintLayers[AGroup];
  QRectF bounds = G.Bounds;
  for (int32_t c : G.ChildLayerIndexes) {
    if (!ValidIndex(S.PaintLayers, c)) continue;
    const THtmlPaintLayer& C = S.PaintLayers[c];
    // Child bounds are in the child's own space, so the relative matrix brings them into the
    // group's space before the union.
    bounds = UnionNonEmptyRects(bounds, MatrixRectBounds(C.Bounds, C.RelativeTransformMatrix));
  }
  // Blur spreads colour past the edges, so the bounds grow by twice the radius on each side: a
  // blur of 4 adds 8 pixels. This comes after the union because the blur covers the children as
  // well.
  if (G.LocalBlurPx > 0.01f)
    bounds.adjust(-2.0 * G.LocalBlurPx, -2.0 * G.LocalBlurPx, 2.0 * G.LocalBlurPx, 2.0 * G.LocalBlurPx);
  G.Bounds = bounds;
  QRectF clip;
  // Tested again because the bounds have grown: a clip that contained the context's bounds may now
  // cut the content. When the test does not hold, a clip set earlier stays.
  if (TryGetClipNodeRect(S, G.ClipNodeIndex, clip) && !RectContainsRect(clip, G.Bounds, 0.5f)) {
    G.HasClipRect = true;
    G.ClipRect = clip;
  }
}

// One context being laid into layers; the nesting of contexts comes from the document, so the
// walk keeps its own stack.
struct TContextFrame {
  int32_t Context = -1;
  int32_t Layer = -1;  // the layer its content goes under
  // The effect and transform nodes the layers above already account for; the content's values are
  // worked out relative to these.
  int32_t Effect = 0;
  int32_t Transform = 0;
  int32_t Group = -1;  // the group layer made for it
  std::vector<THtmlStackingPaintNode> Nodes;
  size_t Next = 0;
};

// Walks the contexts depth first, so layers are appended in paint order. A frame stays on the
// stack until its nodes are used up, so child contexts are finished before the group that holds
// them.
void BuildContextLayers(THtmlViewerSceneState& S, TPropertyTreeBuilder& ATrees, int32_t ARoot)
{
  std::vector<TContextFrame> stack;
  const auto enter = [&](int32_t X, int32_t P, int32_t E, int32_t T) {
    if (!ValidIndex(S.StackingContexts, X)) return;
    TContextFrame fr;
    fr.Context = X;
    fr.Layer = P;
    fr.Effect = E;
    fr.Transform = T;
    // With a group, the content goes under it and is measured against the context's own nodes.
    // Without one, it goes straight under the outer layer and stays relative to the outer nodes,
    // so its layers carry the context's transform themselves.
    if (ContextNeedsGroupLayer(S, X)) {
      fr.Group = AddContextGroupLayer(S, X, P, E, T);
      fr.Layer = fr.Group;
      fr.Effect = S.StackingContexts[X].EffectNodeIndex;
      fr.Transform = S.StackingContexts[X].TransformNodeIndex;
    }
    const int32_t own = S.StackingContexts[X].ChunkIndex;
    // The context's own chunk comes before the sorted nodes, so even children with a negative
    // z-index paint above it. It is not in ChunkIndexes, so it is not added a second time.
    if (ValidIndex(S.PaintChunks, own)) AddChunkLayer(S, ATrees, own, X, fr.Layer, fr.Effect, fr.Transform);
    fr.Nodes = CollectStackingPaintNodes(S, X);
    stack.push_back(std::move(fr));
  };
  enter(ARoot, -1, 0, 0);
  while (!stack.empty()) {
    TContextFrame& fr = stack.back();
    if (fr.Next >= fr.Nodes.size()) {
      if (fr.Group >= 0) FinishGroupLayer(S, fr.Group);
      stack.pop_back();
      continue;
    }
    const THtmlStackingPaintNode node = fr.Nodes[fr.Next++];
    if (node.Kind == spnkChunk) {
      AddChunkLayer(S, ATrees, node.Index, fr.Context, fr.Layer, fr.Effect, fr.Transform);
    } else {
      // enter() may grow the stack: take the values first.
      const int32_t layer = fr.Layer, effect = fr.Effect, transform = fr.Transform;
      enter(node.Index, layer, effect, transform);
    }
  }
}

// Needs empty context lists, since context 0 must be the root made here. The steps build on each
// other: contexts are created, linked to their parents, given their chunks and bounds, and then
// their property nodes. The layers phase reads all of this.
void BuildStackingContextsWith(THtmlViewerSceneState& S, TPropertyTreeBuilder& ATrees)
{
  const int32_t chunkCount = int32_t(S.PaintChunks.size());
  const int32_t fragmentCount = int32_t(S.LayoutFragments.size());
  std::vector<int32_t> ownedContext(size_t(fragmentCount), -1);

  THtmlStackingContext root;
  root.IsRoot = true;
  root.Phase = mscpInFlow;
  S.StackingContexts.append(root);

  for (int32_t j = 0; j < chunkCount; ++j) {
    THtmlPaintChunk& K = S.PaintChunks[j];
    if (!K.IsStackingContext) {
      K.ContextIndex = -1;
      continue;
    }
    THtmlStackingContext X;
    X.ChunkIndex = j;
    X.OwnerFragmentIndex = ChunkOwnerFragment(S, j);
    X.OwnerLayoutObjectIndex = LayoutObjectOfFragment(S, X.OwnerFragmentIndex);
    X.OwnerFragmentTreeNodeIndex = TreeNodeOfFragment(S, X.OwnerFragmentIndex);
    X.Bounds = K.Bounds;
    X.PaintOrder = K.PaintOrder;
    X.ZIndex = K.ZIndex;
    X.PositionKind = K.PositionKind;
    X.Phase = StackingPhaseOf(K);
    X.IsRoot = false;
    const int32_t index = int32_t(S.StackingContexts.size());
    S.StackingContexts.append(X);
    K.ContextIndex = index;
    // When two stacking chunks have the same owner fragment, the later context takes its place for
    // the fragments below.
    if (X.OwnerFragmentIndex >= 0 && X.OwnerFragmentIndex < fragmentCount) ownedContext[X.OwnerFragmentIndex] = index;
  }

  // The nearest context at or above each fragment, in one pass (parents come first).
  std::vector<int32_t> contextAt(size_t(fragmentCount), 0);
  for (int32_t f = 0; f < fragmentCount; ++f) {
    // Neither -1 (owns none) nor 0 (the root) counts here. With fragments 0, 1 and 2, each the
    // parent of the next, and context 3 owned by fragment 1, the result is 0, 3, 3.
    if (ownedContext[f] > 0) {
      contextAt[f] = ownedContext[f];
      continue;
    }
    const int32_t p = S.LayoutFragments[f].ParentIndex;
    contextAt[f] = p >= 0 && p < f ? contextAt[p] : 0;
  }
  const auto contextOfFragment = [&](int32_t AFragment) {
    return AFragment >= 0 && AFragment < fragmentCount ? contextAt[AFragment] : 0;
  };

  for (int32_t c = 1; c < S.StackingContexts.size(); ++c) {
    const int32_t owner = S.StackingContexts[c].OwnerFragmentIndex;
    int32_t parent = 0;
    if (owner >= 0 && owner < fragmentCount) {
      const int32_t p = S.LayoutFragments[owner].ParentIndex;
      // The search starts at the owner's parent, because the owner itself maps to this very
      // context.
      parent = p >= 0 && p < owner ? contextOfFragment(p) : 0;
    }
    // A context can only nest in an earlier one; anything else is malformed and goes to the root.
    if (parent >= c) parent = 0;
    S.StackingContexts[c].ParentIndex = parent;
    S.StackingContexts[parent].ChildContextIndexes.append(c);
  }

  for (int32_t j = 0; j < chunkCount; ++j) {
    THtmlPaintChunk& K = S.PaintChunks[j];
    // A stacking chunk already belongs to the context it created. Adding it here as well would
    // make it paint twice.
    if (K.IsStackingContext) continue;
    const int32_t c = contextOfFragment(ChunkOwnerFragment(S, j));
    K.ContextIndex = c;
    THtmlStackingContext& X = S.StackingContexts[c];
    X.ChunkIndexes.append(j);
    X.Bounds = UnionNonEmptyRects(X.Bounds, K.Bounds);
  }

  // Each context's bounds into every ancestor's; parents have lower indexes, so a walk per
  // context could be long: children are folded into parents from the last context down instead.
  for (int32_t c = int32_t(S.StackingContexts.size()) - 1; c >= 1; --c) {
    // With context 3 inside 2 and 2 inside 1, the bounds of 3 go into 2 first, and 2 then carries
    // them into 1. Going upwards from 1 would pass on the bounds of 2 before they were complete.
    const int32_t p = S.StackingContexts[c].ParentIndex;
    if (ValidIndex(S.StackingContexts, p))
      S.StackingContexts[p].Bounds = UnionNonEmptyRects(S.StackingContexts[p].Bounds, S.StackingContexts[c].Bounds);
  }

  // The root is left out, as it has no owner fragment. The clip and effect node set here are what
  // ContextNeedsGroupLayer decides by, so this must be done before layers are built.
  for (int32_t c = 1; c < S.StackingContexts.size(); ++c) {
    const int32_t owner = S.StackingContexts[c].OwnerFragmentIndex;
    QRectF clip;
    QList<int32_t> clipFragments;
    const bool hasClip = ATrees.TryGetClipChain(owner, clip, clipFragments);
    const int32_t clipNode = ATrees.EnsureClip(owner);
    const int32_t effectNode = ATrees.EnsureEffect(owner);
    const int32_t transformNode = ATrees.EnsureTransform(owner);
    THtmlStackingContext& X = S.StackingContexts[c];
    X.HasClipRect = hasClip;
    X.ClipRect = clip;
    X.ClipFragmentIndexes = clipFragments;
    X.ClipNodeIndex = clipNode;
    X.EffectNodeIndex = effectNode;
    X.TransformNodeIndex = transformNode;
  }

  // The root has no chunk of its own, so its order values come from its first chunk or, failing
  // that, its first child context. Its phase stays in-flow.
  THtmlStackingContext& R = S.StackingContexts[0];
  if (!R.ChunkIndexes.isEmpty()) {
    const THtmlPaintChunk& K = S.PaintChunks[R.ChunkIndexes.first()];
    R.PaintOrder = K.PaintOrder;
    R.ZIndex = K.ZIndex;
    R.PositionKind = K.PositionKind;
  } else if (!R.ChildContextIndexes.isEmpty()) {
    const THtmlStackingContext& C = S.StackingContexts[R.ChildContextIndexes.first()];
    R.PaintOrder = C.PaintOrder;
    R.ZIndex = C.ZIndex;
    R.PositionKind = C.PositionKind;
  }
}

// Old nodes must go before a rebuild. The transform lookup compares style values but not the box
// around which the matrix was built, so a node kept after a layout change could bring along a
// matrix for the old box. The builder puts the roots back.
void ResetPropertyLists(THtmlViewerSceneState& S)
{
  S.StackingContexts.clear();
  S.ClipNodes.clear();
  S.EffectNodes.clear();
  S.TransformNodes.clear();
}
}  // namespace

// ---- Classification ----

bool ContextNeedsGroupLayer(const THtmlViewerSceneState& AState, int32_t AContext)
{
  // The root context gets no group layer, so its content becomes top-level layers.
  if (AContext <= 0 || !ValidIndex(AState.StackingContexts, AContext)) return false;
  const THtmlStackingContext& X = AState.StackingContexts[AContext];
  if (X.HasClipRect) return true;
  if (ValidIndex(AState.LayoutFragments, X.OwnerFragmentIndex)) {
    const THtmlLayoutFragment& F = AState.LayoutFragments[X.OwnerFragmentIndex];
    if (F.IsolationIsolate || (F.OverflowHidden && F.CornerRadius > 0.01f)) return true;
  }
  // A transform alone does not ask for a group, because the layers of the content can carry it in
  // their relative matrices. Opacity and filters have to act on the content as a whole: two
  // overlapping boxes faded one by one would show through each other.
  const int32_t e = X.EffectNodeIndex;
  return std::fabs(LocalOpacityOf(AState, e) - 1) > 0.001f || LocalBlurOf(AState, e) > 0.01f ||
         std::fabs(LocalBrightnessOf(AState, e) - 1) > 0.001f || LocalGrayscaleOf(AState, e) > 0.001f;
}
// ---- Phases ----

void BuildStackingContexts(THtmlViewerSceneState& AState)
{
  // Cleared before the check, so a scene without chunks does not keep the contexts and nodes of
  // the last build.
  ResetPropertyLists(AState);
  if (AState.PaintChunks.isEmpty()) return;
  TPropertyTreeBuilder trees(AState);
  BuildStackingContextsWith(AState, trees);
}

// Needs the contexts of BuildStackingContexts. The new builder starts with empty memos but finds
// that phase's property nodes through its lookup tables. Layers are appended after those already
// in the list.
void BuildPaintLayerTree(THtmlViewerSceneState& AState)
{
  if (AState.StackingContexts.isEmpty()) return;
  TPropertyTreeBuilder trees(AState);
  BuildContextLayers(AState, trees, 0);
}

void FvPaintStructures::BuildChunksContextsAndLayers(THtmlViewerSceneState& AState, qint64& AChunksMs,
                                                     qint64& AContextsMs, qint64& ALayersMs)
{
  QElapsedTimer watch;
  watch.start();
  AChunksMs = AContextsMs = ALayersMs = 0;
  for (THtmlPaintLayer& L : AState.PaintLayers) {
    L.Bitmap = QImage();
    L.ViewportBitmap = QImage();
  }
  AState.PaintLayers.clear();
  // Dropped together with the layers, since it holds addresses of their item lists.
  AState.PaintItemIndex = THtmlPaintItemIndex();
  BuildPaintChunks(AState);
  // restart() returns the time passed and starts again from zero, so each duration covers one
  // phase.
  AChunksMs = watch.restart();
  // One set of memos serves the contexts and the layers phase: the structures below do not
  // change between them.
  ResetPropertyLists(AState);
  std::unique_ptr<TPropertyTreeBuilder> trees;
  if (!AState.PaintChunks.isEmpty()) {
    trees = std::make_unique<TPropertyTreeBuilder>(AState);
    BuildStackingContextsWith(AState, *trees);
  }
  AContextsMs = watch.restart();
  // Without chunks there are no layers, but the index over all items is still built, so a paint
  // can query the items directly. The layers duration stays 0.
  if (AState.PaintChunks.isEmpty()) {
    AState.PaintItemIndex = BuildPaintItemIndex(AState.Items, AState.PaintLayers);
    return;
  }

  BuildContextLayers(AState, *trees, 0);
  EnsureDerivedDirtyFlags(AState);
  ClearDerivedDirtyFlags(AState);
  // Built last because it keeps the address of each layer's item list, which has to be final by
  // then.
  AState.PaintItemIndex = BuildPaintItemIndex(AState.Items, AState.PaintLayers);
  ALayersMs = watch.elapsed();
}

// Runs the build from fragments to layers, where each phase reads the results of the one before.
// The old structures are cleared before the test for items, so an empty scene ends up with none.
// The trace is written only when the build produced chunks.
void BuildPaintLayers(THtmlViewerSceneState& AState, bool AFragmentEdit)
{
  QElapsedTimer watch;
  watch.start();
  ClearPaintStructures(AState);
  EnsureDerivedDirtyFlags(AState);
  ClearDerivedDirtyFlags(AState);
  if (AState.Items.isEmpty()) return;

  BuildLayoutFragments(AState, AFragmentEdit);
  const qint64 fragmentsMs = watch.restart();
  BuildLayoutObjects(AState);
  const qint64 objectsMs = watch.restart();
  qint64 chunksMs = 0, contextsMs = 0, layersMs = 0;
  BuildChunksContextsAndLayers(AState, chunksMs, contextsMs, layersMs);
  if (AState.PaintChunks.isEmpty()) return;
  AState.LastPaintLayersTrace = QStringLiteral("fragments=%1 objects=%2 chunks=%3 contexts=%4 layers=%5")
                                    .arg(fragmentsMs)
                                    .arg(objectsMs)
                                    .arg(chunksMs)
                                    .arg(contextsMs)
                                    .arg(layersMs);
}
// ---- Property trees ----

void EnsureRootPropertyNodes(THtmlViewerSceneState& AState)
{
  // Adds a root only to an empty list, so repeated calls change nothing. Index 0 of each tree is
  // thereby the root, which the Ensure functions return for "no such property".
  if (AState.ClipNodes.isEmpty()) {
    THtmlClipPropertyNode C;
    C.ClipRect = QRectF(0, 0, 0, 0);
    C.CombinedClipRect = QRectF(0, 0, 0, 0);
    C.IsRoot = true;
    AState.ClipNodes.append(C);
  }
  if (AState.EffectNodes.isEmpty()) {
    THtmlEffectPropertyNode E;
    E.IsRoot = true;
    AState.EffectNodes.append(E);
  }
  if (AState.TransformNodes.isEmpty()) {
    THtmlTransformPropertyNode T;
    T.IsRoot = true;
    T.IsIdentity = true;
    AState.TransformNodes.append(T);
  }
}

// Sets up a whole builder for one answer, at a cost that grows with the fragment tree and the
// existing nodes. A caller with many fragments should share one builder, as the layer build does.
// The same holds for the effect and transform versions.
int32_t EnsureClipNode(THtmlViewerSceneState& AState, int32_t AFragment)
{
  TPropertyTreeBuilder trees(AState);
  return trees.EnsureClip(AFragment);
}

int32_t EnsureEffectNode(THtmlViewerSceneState& AState, int32_t AFragment)
{
  TPropertyTreeBuilder trees(AState);
  return trees.EnsureEffect(AFragment);
}

int32_t EnsureTransformNode(THtmlViewerSceneState& AState, int32_t AFragment)
{
  TPropertyTreeBuilder trees(AState);
  return trees.EnsureTransform(AFragment);
}

// An explicit clip rectangle wins. The root fragment of an item uses the item's own rectangle,
// since fragment bounds may reach past the box. Other fragments use their bounds. An invalid index
// gives a rectangle without area, which the clip chains ignore.
QRectF FragmentClipRect(const THtmlViewerSceneState& AState, int32_t AFragment)
{
  if (!ValidIndex(AState.LayoutFragments, AFragment)) return QRectF(0, 0, 0, 0);
  const THtmlLayoutFragment& F = AState.LayoutFragments[AFragment];
  if (F.HasLocalClipRect) return F.LocalClipRect;
  if (ValidIndex(AState.Items, F.ItemIndex) && ValidIndex(AState.ItemRootFragmentIndexes, F.ItemIndex) &&
      AState.ItemRootFragmentIndexes[F.ItemIndex] == AFragment)
    return AState.Items[F.ItemIndex].Rect;
  return F.Bounds;
}

bool TryGetFragmentClipChain(const THtmlViewerSceneState& AState, int32_t AFragment, QRectF& AClipRect,
                             QList<int32_t>& AClipFragments)
{
  AClipRect = QRectF(0, 0, 0, 0);
  AClipFragments.clear();
  QRectF running;
  bool any = false;
  QList<int32_t> fragments;
  int32_t node = TreeNodeOfFragment(AState, AFragment);
  // The step limit ends the walk even if the parent links form a cycle, because this version does
  // not check that parents come first.
  for (qsizetype steps = 0; ValidIndex(AState.FragmentTreeNodes, node) && steps <= AState.FragmentTreeNodes.size();
       ++steps) {
    const THtmlFragmentTreeNode& N = AState.FragmentTreeNodes[node];
    const int32_t f = N.SourceFragmentIndex;
    if (!ValidIndex(AState.LayoutFragments, f)) break;
    if (FragmentClips(AState.LayoutFragments[f])) {
      const QRectF r = FragmentClipRect(AState, f);
      if (HasPositiveArea(r)) {
        running = any ? IntersectRectsOrEmpty(running, r) : r;
        any = true;
        fragments.append(f);
        // No clip further up can make an empty intersection larger, so the walk stops. The outputs
        // were cleared at the start and are filled only on success.
        if (!HasPositiveArea(running)) return false;
      }
    }
    node = N.ParentIndex;
  }
  if (!any || !HasPositiveArea(running)) return false;
  AClipRect = running;
  AClipFragments = fragments;
  return true;
}

bool TryGetClipNodeRect(const THtmlViewerSceneState& AState, int32_t AClipNode, QRectF& AClipRect)
{
  AClipRect = QRectF(0, 0, 0, 0);
  if (!ValidIndex(AState.ClipNodes, AClipNode) || !AState.ClipNodes[AClipNode].HasCombinedClipRect) return false;
  AClipRect = AState.ClipNodes[AClipNode].CombinedClipRect;
  return true;
}

// An invalid node counts as the identity, so callers can pass the index of a missing node without
// a check of their own.
QTransform CombinedMatrixOf(const THtmlViewerSceneState& AState, int32_t ATransformNode)
{
  return ValidIndex(AState.TransformNodes, ATransformNode) ? AState.TransformNodes[ATransformNode].CombinedMatrix
                                                           : QTransform();
}

float CombinedOpacityOf(const THtmlViewerSceneState& AState, int32_t AEffectNode)
{
  return ValidIndex(AState.EffectNodes, AEffectNode)
             ? ClampFinite(AState.EffectNodes[AEffectNode].CombinedOpacity, 0, 1, 1)
             : 1.0f;
}

float LocalOpacityOf(const THtmlViewerSceneState& AState, int32_t AEffectNode)
{
  return ValidIndex(AState.EffectNodes, AEffectNode)
             ? ClampFinite(AState.EffectNodes[AEffectNode].LocalOpacity, 0, 1, 1)
             : 1.0f;
}

float LocalBlurOf(const THtmlViewerSceneState& AState, int32_t AEffectNode)
{
  return ValidIndex(AState.EffectNodes, AEffectNode) ? AtLeastZero(AState.EffectNodes[AEffectNode].LocalBlurPx) : 0.0f;
}

float LocalBrightnessOf(const THtmlViewerSceneState& AState, int32_t AEffectNode)
{
  return ValidIndex(AState.EffectNodes, AEffectNode)
             ? ClampFinite(AState.EffectNodes[AEffectNode].LocalBrightness, 0, 8, 1)
             : 1.0f;
}

float LocalGrayscaleOf(const THtmlViewerSceneState& AState, int32_t AEffectNode)
{
  return ValidIndex(AState.EffectNodes, AEffectNode)
             ? ClampFinite(AState.EffectNodes[AEffectNode].LocalGrayscale, 0, 1, 0)
             : 0.0f;
}

float RelativeOpacityOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const float o = CombinedOpacityOf(AState, ANode), q = CombinedOpacityOf(AState, AReference);
  // Undoes the multiplication along the tree: 0.25 under 0.5 gives 0.5. A reference close to zero
  // cannot be divided by, so the answer is then 1 for a node with any opacity and 0 otherwise.
  if (q > 0.0001f) return std::clamp(o / q, 0.0f, 1.0f);
  return o > 0 ? 1.0f : 0.0f;
}

float RelativeBlurOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const float b = ValidIndex(AState.EffectNodes, ANode) ? AtLeastZero(AState.EffectNodes[ANode].CombinedBlurPx) : 0.0f;
  if (!ValidIndex(AState.EffectNodes, AReference)) return b;
  // Blur adds up along the tree, so the relative value is the difference: 5 under 2 leaves 3. It
  // does not go below 0 when the reference has the larger blur.
  return std::max(b - AtLeastZero(AState.EffectNodes[AReference].CombinedBlurPx), 0.0f);
}

float RelativeBrightnessOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const float v =
      ValidIndex(AState.EffectNodes, ANode) ? ClampFinite(AState.EffectNodes[ANode].CombinedBrightness, 0, 8, 1) : 1.0f;
  if (!ValidIndex(AState.EffectNodes, AReference)) return v;
  const float w = ClampFinite(AState.EffectNodes[AReference].CombinedBrightness, 0, 8, 1);
  // Brightness multiplies, so this divides: 1.5 under 3 gives 0.5. A reference that is almost
  // black gives the neutral 1, which avoids a division by nearly zero.
  return w > 0.0001f ? std::clamp(v / w, 0.0f, 8.0f) : 1.0f;
}

float RelativeGrayscaleOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const float g =
      ValidIndex(AState.EffectNodes, ANode) ? ClampFinite(AState.EffectNodes[ANode].CombinedGrayscale, 0, 1, 0) : 0.0f;
  if (!ValidIndex(AState.EffectNodes, AReference)) return g;
  const float r = ClampFinite(AState.EffectNodes[AReference].CombinedGrayscale, 0, 1, 0);
  // Grayscale is a sum, so 0.8 under 0.3 leaves 0.5.
  return std::clamp(g - r, 0.0f, 1.0f);
}

QTransform RelativeMatrixOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  // The combined matrix of a node ends with the reference's matrix when the reference is an
  // ancestor, so multiplying by the inverse on the right cancels it. A node shifted by 130 in
  // total under a reference shifted by 100 is left with 30.
  return CombinedMatrixOf(AState, ANode) * InvertAffineMatrix(CombinedMatrixOf(AState, AReference));
}

std::pair<float, float> RelativeTranslationOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const QTransform m = RelativeMatrixOf(AState, ANode, AReference);
  return {float(m.dx()), float(m.dy())};
}

std::pair<float, float> RelativeScaleOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const QTransform m = RelativeMatrixOf(AState, ANode, AReference);
  // The scale along each axis is the length of that axis's matrix row, so a rotation does not
  // disturb it: a scale of 2 turned by 90 degrees has m11 = 0 and m12 = 2, which gives 2. A length
  // has no sign, so mirroring does not show here.
  return {NonZeroScale(float(std::hypot(m.m11(), m.m12()))), NonZeroScale(float(std::hypot(m.m21(), m.m22())))};
}

float RelativeRotationOf(const THtmlViewerSceneState& AState, int32_t ANode, int32_t AReference)
{
  const QTransform m = RelativeMatrixOf(AState, ANode, AReference);
  // The angle of the transformed x axis in degrees, from -180 to 180. A quarter turn has m11 = 0
  // and m12 = 1 and gives 90.
  return float(std::atan2(m.m12(), m.m11()) * 180.0 / std::numbers::pi);
}
