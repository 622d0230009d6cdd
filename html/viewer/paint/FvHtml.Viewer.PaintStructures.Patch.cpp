// The in-place patch of the paint structures after a partial relayout: the fragments of the
// rebuilt and moved items and of the kernel fragments whose boxes changed are made again, in
// their places, by the fragment build's own single-fragment builders; their layout objects and
// tree nodes take the new values (or, where an item's run changed its length and the list is
// spliced, are built anew from it); chunks, contexts, property trees and layers (cheap next to
// the fragment list) are built anew by the build's own phases. Anything else that would give
// the fragment list another shape declines before a field is written.
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.Internal.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"

#include <QElapsedTimer>

#include <limits>
#include <vector>

namespace {

using namespace FvPaintStructures;

bool SameRect(const TRectF& A, const TRectF& B)
{
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// The kernel fragments describe the same tree (the fragment list's first part mirrors it).
bool SameKernelShape(const THtmlLayoutKernel& A, const THtmlLayoutKernel& B)
{
  if (A.Fragments.size() != B.Fragments.size() || A.BlockToFragmentIndexes != B.BlockToFragmentIndexes) return false;
  for (qsizetype K = 0; K < A.Fragments.size(); ++K) {
    const THtmlNgFragment& X = A.Fragments[K];
    const THtmlNgFragment& Y = B.Fragments[K];
    if (X.ParentIndex != Y.ParentIndex || X.BlockIndex != Y.BlockIndex || X.Kind != Y.Kind) return false;
  }
  return true;
}

qsizetype ChildFragmentCount(const THtmlPaintItem& I)
{
  return qsizetype(I.TextTokens.size()) + I.TableRowRects.size() + I.CellRects.size();
}

THtmlLayoutFragmentKind ChildKindAt(const THtmlPaintItem& I, qsizetype AIndex)
{
  if (AIndex < qsizetype(I.TextTokens.size())) return mlfTextToken;
  if (AIndex < qsizetype(I.TextTokens.size()) + I.TableRowRects.size()) return mlfTableRow;
  return mlfTableCell;
}

}  // namespace

bool TryPatchPaintLayers(THtmlViewerSceneState& AState, const THtmlLayoutKernel& AOldKernel,
                         const QList<int32_t>& AChanged, const QList<int32_t>& AMoved, int32_t ALargeUpdateItems,
                         const QList<std::pair<int32_t, int32_t>>& ARowOnly)
{
  THtmlViewerSceneState& S = AState;
  // The caller has changed items in place already: the item index describes the old ones.
  S.PaintItemIndex = THtmlPaintItemIndex();
  QElapsedTimer watch;
  watch.start();
  const int32_t itemCount = int32_t(S.Items.size());
  const int32_t fragmentCount = int32_t(S.LayoutFragments.size());
  const THtmlLayoutKernel& kernel = S.LayoutKernel;
  const int32_t kernelCount = int32_t(kernel.Fragments.size());
  if (itemCount == 0 || fragmentCount == 0 || S.ItemRootFragmentIndexes.size() != itemCount ||
      S.FragmentTreeNodes.size() != fragmentCount || S.FragmentToLayoutObjectIndexes.size() != fragmentCount ||
      kernelCount > fragmentCount || !SameKernelShape(AOldKernel, kernel))
    return false;

  // The pre-paint phase sorts before it builds: the items must already be in that order.
  QList<int32_t> order;
  order.reserve(itemCount);
  for (int32_t I = 0; I < itemCount; ++I) order.append(I);
  SortByPaintOrder(S.Items, order);
  for (int32_t I = 0; I < itemCount; ++I)
    if (order[I] != I) return false;

  std::vector<char> affected(size_t(itemCount), 0);
  int32_t affectedCount = 0;
  for (const QList<int32_t>* List : {&AChanged, &AMoved})
    for (const int32_t I : *List) {
      if (!ValidIndex(S.Items, I)) return false;
      if (!affected[size_t(I)]) ++affectedCount;
      affected[size_t(I)] = 1;
    }
  // A large update (at least 128 items, covering at least half the scene) is one pass over
  // everything: the whole build.
  if (affectedCount >= ALargeUpdateItems && 2 * affectedCount >= itemCount) return false;

  // Where each item's children start, before and now: after the kernel fragments and the
  // unanchored roots, in item order, each item's in one run. An affected item may now have
  // another number of them (a word more or less): the runs after it move, and the list is
  // spliced. Every other item must keep its count, and every affected item's old run must hold
  // its own fragments (of the kinds it now has, where the count is kept).
  int32_t unanchored = 0;
  for (int32_t I = 0; I < itemCount; ++I) {
    const int32_t R = S.ItemRootFragmentIndexes[I];
    if (!ValidIndex(S.LayoutFragments, R) || S.LayoutFragments[R].ItemIndex != I) return false;
    if (R >= kernelCount) ++unanchored;
  }
  const int32_t base = kernelCount + unanchored;
  std::vector<int32_t> oldCount(size_t(itemCount), 0);
  for (int32_t F = base, Last = 0; F < fragmentCount; ++F) {
    const int32_t I = S.LayoutFragments[F].ItemIndex;
    if (I < Last || I >= itemCount) return false;
    Last = I;
    ++oldCount[size_t(I)];
  }
  std::vector<int32_t> oldStart(size_t(itemCount), 0), childStart(size_t(itemCount), 0);
  qsizetype oldNext = base, next = base;
  bool resized = false;
  for (int32_t I = 0; I < itemCount; ++I) {
    oldStart[size_t(I)] = int32_t(oldNext);
    childStart[size_t(I)] = int32_t(next);
    const qsizetype Count = ChildFragmentCount(S.Items[I]);
    oldNext += oldCount[size_t(I)];
    next += Count;
    if (Count == oldCount[size_t(I)]) continue;
    if (!affected[size_t(I)]) return false;
    resized = true;
  }
  if (next > std::numeric_limits<int32_t>::max()) return false;
  for (int32_t I = 0; I < itemCount; ++I) {
    if (!affected[size_t(I)]) continue;
    const THtmlPaintItem& Item = S.Items[I];
    const int32_t R = S.ItemRootFragmentIndexes[I];
    const bool SameCount = ChildFragmentCount(Item) == oldCount[size_t(I)];
    for (int32_t C = 0; C < oldCount[size_t(I)]; ++C) {
      const THtmlLayoutFragment& F = S.LayoutFragments[oldStart[size_t(I)] + C];
      if (F.ParentIndex != R || (SameCount && F.Kind != ChildKindAt(Item, C))) return false;
    }
  }

  // A table item changed in one row keeps its other children (a key in a cell of a table of
  // 10^4 cells made them all again); its count of children must hold.
  std::vector<int32_t> rowOnly(size_t(itemCount), -1);
  if (!resized)
    for (const auto& [I, Row] : ARowOnly)
      if (ValidIndex(S.Items, I) && affected[size_t(I)] && AChanged.contains(I) && S.Items[I].TextTokens.empty() &&
          Row >= 0 && Row < S.Items[I].TableRowRects.size() && Row < std::max(1, S.Items[I].SourceBlockCount))
        rowOnly[size_t(I)] = Row;

  // Kernel fragments of the blocks the rebuilt items span take their blocks' new style too.
  std::vector<char> blockTouched(size_t(S.Blocks.size()), 0);
  for (const int32_t I : AChanged) {
    const THtmlPaintItem& Item = S.Items[I];
    for (int32_t B = Item.SourceBlockIndex; B < Item.SourceBlockIndex + std::max(1, Item.SourceBlockCount); ++B)
      if (B >= 0 && B < int32_t(blockTouched.size()) &&
          (rowOnly[size_t(I)] < 0 || B == Item.SourceBlockIndex + rowOnly[size_t(I)]))
        blockTouched[size_t(B)] = 1;
  }

  std::vector<int32_t> rewritten;
  for (int32_t K = 0; K < kernelCount; ++K) {
    const THtmlNgFragment& N = kernel.Fragments[K];
    const int32_t Item = S.LayoutFragments[K].ItemIndex;
    const bool ItemAffected = Item >= 0 && Item < itemCount && affected[size_t(Item)];
    const bool BlockTouched = N.BlockIndex >= 0 && N.BlockIndex < int32_t(blockTouched.size()) &&
                              blockTouched[size_t(N.BlockIndex)];
    if (!ItemAffected && !BlockTouched && SameRect(N.Bounds, AOldKernel.Fragments[K].Bounds)) continue;
    const int32_t Parent = S.LayoutFragments[K].ParentIndex;
    S.LayoutFragments[K] = MakeKernelLayoutFragment(S, K, Parent, Item, false);
    rewritten.push_back(K);
  }
  QList<THtmlLayoutFragment> children;
  for (int32_t I = 0; I < itemCount; ++I) {
    if (!affected[size_t(I)]) continue;
    const int32_t R = S.ItemRootFragmentIndexes[I];
    if (R >= kernelCount) {
      S.LayoutFragments[R] = MakeUnanchoredItemFragment(S, I, S.LayoutFragments[R].ParentIndex, false);
      rewritten.push_back(R);
    }
  }
  // Children point only at their roots, which lie before them: a run moves as it is. Spliced,
  // the children are gathered apart while the roots they are made from stay in place.
  QList<THtmlLayoutFragment> spliced;
  if (resized) spliced.reserve(next - base);
  for (int32_t I = 0; I < itemCount; ++I) {
    if (!affected[size_t(I)]) {
      if (resized)
        for (int32_t C = 0; C < oldCount[size_t(I)]; ++C)
          spliced.append(std::move(S.LayoutFragments[oldStart[size_t(I)] + C]));
      continue;
    }
    if (rowOnly[size_t(I)] >= 0) {
      // Its row's fragment, then the cells of that row (and any without a table cell entry).
      const THtmlPaintItem& Item = S.Items[I];
      const int32_t Row = rowOnly[size_t(I)];
      const qsizetype Rows = Item.TableRowRects.size();
      for (qsizetype C = 0; C < Rows + Item.CellRects.size(); ++C) {
        const qsizetype Cell = C - Rows;
        if (C < Rows ? C != Row : Cell < Item.TableCells.size() && Item.TableCells[Cell].RowIndex != Row) continue;
        const int32_t F = childStart[size_t(I)] + int32_t(C);
        S.LayoutFragments[F] = MakeTableChildFragment(S, I, S.ItemRootFragmentIndexes[I], C);
        rewritten.push_back(F);
      }
      continue;
    }
    children.clear();
    children.reserve(ChildFragmentCount(S.Items[I]));
    AppendItemChildFragments(S, I, S.ItemRootFragmentIndexes[I], true, children);
    for (qsizetype C = 0; C < children.size(); ++C) {
      const int32_t F = childStart[size_t(I)] + int32_t(C);
      if (resized)
        spliced.append(std::move(children[C]));
      else
        S.LayoutFragments[F] = std::move(children[C]);
      rewritten.push_back(F);
    }
  }
  if (resized) {
    // The objects and tree nodes number the fragments: they follow the spliced list whole.
    S.LayoutFragments.resize(base);
    S.LayoutFragments.reserve(next);
    for (THtmlLayoutFragment& F : spliced) S.LayoutFragments.append(std::move(F));
    BuildLayoutObjects(S);
  }

  // The layout objects and tree nodes copy what they show of their fragments (built anew above
  // when spliced).
  for (const int32_t F : rewritten) {
    if (resized) break;
    const THtmlLayoutFragment& Fragment = S.LayoutFragments[F];
    THtmlFragmentTreeNode& Node = S.FragmentTreeNodes[F];
    Node.Bounds = Fragment.Bounds;
    Node.Kind = Fragment.Kind;
    const int32_t O = S.FragmentToLayoutObjectIndexes[F];
    if (!ValidIndex(S.LayoutObjects, O) || S.LayoutObjects[O].RootFragmentIndex != F) continue;
    THtmlLayoutObject& Object = S.LayoutObjects[O];
    static_cast<THtmlPaintEffects&>(Object) = static_cast<const THtmlPaintEffects&>(Fragment);
    if (ValidIndex(S.Items, Object.ItemIndex)) Object.Kind = LayoutObjectKindOfItem(S.Items[Object.ItemIndex]);
    Object.Bounds = Fragment.Bounds;
  }
  const qint64 fragmentsMs = watch.elapsed();

  S.ReusedRootSignatures.clear();
  S.ReusedTokenSignatures.clear();
  EnsureFragmentDirtyFlags(S);
  ClearFragmentDirtyFlags(S);
  EnsureDerivedDirtyFlags(S);
  ClearDerivedDirtyFlags(S);
  qint64 chunksMs = 0, contextsMs = 0, layersMs = 0;
  BuildChunksContextsAndLayers(S, chunksMs, contextsMs, layersMs);
  S.LastPaintLayersTrace = QStringLiteral("patched=%1 fragments=%2 chunks=%3 contexts=%4 layers=%5")
                               .arg(rewritten.size())
                               .arg(fragmentsMs)
                               .arg(chunksMs)
                               .arg(contextsMs)
                               .arg(layersMs);
  return true;
}
