/*
 * Turns the scene's blocks and paint items into one flat fragment list, then derives layout
 * objects, tree nodes and paint chunks from it. The phases share THtmlViewerSceneState and link to
 * each other by index, so they run in order: kernel, fragments, objects, chunks. The list has
 * three parts: one fragment per kernel fragment at the same index, a root for each item no kernel
 * fragment stands for, then the children of the items, item by item. Single-fragment builders do
 * the work for the full build and for the in-place patch alike, so a patched fragment comes out as
 * a built one would. The patch computes positions from that three-part order, so a change to the
 * order here has to be made there too.
 */
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.Internal.h"

#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using namespace FvPaintStructures;

// Built from two corners, so width and height are plain differences: Left 10 and Right 30 give a
// width of 20.
QRectF ToQRectF(const TRectF& R) { return QRectF(QPointF(R.Left, R.Top), QPointF(R.Right, R.Bottom)); }
// The clamps every fragment gets when appended and every overlay applies.
void NormaliseEffects(THtmlPaintEffects& E)
{
  // One fragment can pass through here several times: a kernel fragment with an item is clamped
  // after its block style, after its item style and once more at the end. Each clamp must
  // therefore leave an already clamped value as it is.
  E.Opacity = ClampFinite(E.Opacity, 0, 1, 1);
  E.CornerRadius = AtLeastZero(E.CornerRadius);
  E.FilterBlurPx = AtLeastZero(E.FilterBlurPx);
  // Made finite first, then kept off zero: a transform with a zero scale has no inverse.
  E.TransformScaleX = NonZeroScale(FiniteOr(E.TransformScaleX, 1));
  E.TransformScaleY = NonZeroScale(FiniteOr(E.TransformScaleY, 1));
  E.FilterBrightness = ClampFinite(E.FilterBrightness, 0, 8, 1);
  E.FilterGrayscale = ClampFinite(E.FilterGrayscale, 0, 1, 0);
}

// Blocks, items and table cells are all sources and only need fields of these names. A field added
// here must also go into SameCellFragmentFields, or a cell that differs only in it would count as
// unchanged. Values are copied raw; NormaliseEffects has to run afterwards.
template <typename TSource>
void CopyTransformFields(THtmlPaintEffects& E, const TSource& S)
{
  E.HasTransform = S.HasTransform;
  E.TransformTranslateX = S.TransformTranslateX;
  E.TransformTranslateY = S.TransformTranslateY;
  E.TransformScaleX = S.TransformScaleX;
  E.TransformScaleY = S.TransformScaleY;
  E.TransformRotationDeg = S.TransformRotationDeg;
  E.TransformOriginX = S.TransformOriginX;
  E.TransformOriginY = S.TransformOriginY;
  E.TransformOriginXIsPercent = S.TransformOriginXIsPercent;
  E.TransformOriginYIsPercent = S.TransformOriginYIsPercent;
  E.TransformSkewXDeg = S.TransformSkewXDeg;
  E.TransformSkewYDeg = S.TransformSkewYDeg;
}

// Raw copies as well: blur, brightness and grayscale get their ranges only when NormaliseEffects
// runs on the fragment later.
template <typename TSource>
void CopyFilterFields(THtmlPaintEffects& E, const TSource& S)
{
  E.HasFilter = S.HasFilter;
  E.FilterBlurPx = S.FilterBlurPx;
  E.FilterBrightness = S.FilterBrightness;
  E.FilterGrayscale = S.FilterGrayscale;
}

// Needs F.Bounds to be set already, because the clip insets are resolved against it. It leaves the
// item index alone.
void ApplyBlockStyleToFragment(const THtmlViewerSceneState& S, THtmlLayoutFragment& F, int32_t ABlock)
{
  // A block index out of range leaves the fragment neutral.
  if (!ValidIndex(S.Blocks, ABlock)) return;
  const THtmlLayoutBlock& B = S.Blocks[ABlock];
  // The block's index serves as its paint order, so block 7 paints as 7, unless an item is applied
  // on top and brings its own PaintOrder.
  F.PaintOrder = ABlock;
  F.ZIndex = B.ZIndex;
  F.PositionKind = B.PositionKind;
  F.OverflowHidden = B.OverflowHidden;
  F.IsolationIsolate = B.IsolationIsolate;
  CopyTransformFields(F, B);
  CopyFilterFields(F, B);
  F.Opacity = B.Opacity;
  F.CornerRadius = B.BorderRadius;
  F.Text = B.MetaText;
  F.Url = B.MetaUrl;
  QRectF Clip;
  F.HasLocalClipRect = TryResolveClipPathInsetRect(F.Bounds, B.HasClipPathInset, B.ClipPathInsetTop,
                                                   B.ClipPathInsetRight, B.ClipPathInsetBottom, B.ClipPathInsetLeft,
                                                   B.ClipPathInsetTopIsPercent, B.ClipPathInsetRightIsPercent,
                                                   B.ClipPathInsetBottomIsPercent, B.ClipPathInsetLeftIsPercent, Clip);
  // The rectangle is reset when there is no clip, so whatever the resolver left in Clip does not
  // reach the fragment.
  F.LocalClipRect = F.HasLocalClipRect ? Clip : QRectF(0, 0, 0, 0);
  NormaliseEffects(F);
}

// Overwrites the effects, text and URL a block may have set, but not the clip: the two callers
// treat that differently. A kernel fragment keeps its block's clip when the item has none, while
// an unanchored root takes the item's clip fields as they are.
void CopyItemEffects(THtmlLayoutFragment& F, const THtmlPaintItem& I)
{
  F.PaintOrder = I.PaintOrder;
  F.ZIndex = I.ZIndex;
  F.PositionKind = I.PositionKind;
  F.OverflowHidden = I.OverflowHidden;
  F.Opacity = I.Opacity;
  F.CornerRadius = I.CornerRadius;
  F.IsolationIsolate = I.IsolationIsolate;
  CopyTransformFields(F, I);
  CopyFilterFields(F, I);
  F.HasTextBreakToken = I.HasTextBreakToken;
  F.TextBreakToken = {};
  // Edit() is called only when there is a token to store; other fragments keep the default value
  // assigned above.
  if (I.HasTextBreakToken) F.TextBreakToken.Edit() = I.TextBreakToken;
  F.Text = I.Text;
  F.Url = I.Url;
}

// The item's signature, taken from the reuse list when it holds one.
QString ItemSignatureOf(const THtmlViewerSceneState& S, int32_t AItem)
{
  // The list goes by item index and may have gaps: a null entry means nothing was kept for this
  // item, and its signature is computed again.
  if (ValidIndex(S.ReusedRootSignatures, AItem) && !S.ReusedRootSignatures[AItem].isNull())
    return S.ReusedRootSignatures[AItem];
  return PaintItemSignature(S.Items[AItem]);
}

// Runs after ApplyBlockStyleToFragment, so the item's values win over the block's where both set
// one.
void ApplyItemStyleToFragment(const THtmlViewerSceneState& S, THtmlLayoutFragment& F, int32_t AItem, bool AFragmentEdit)
{
  if (!ValidIndex(S.Items, AItem)) return;
  const THtmlPaintItem& I = S.Items[AItem];
  F.Kind = LayoutFragmentKindOf(I);
  F.ItemIndex = AItem;
  // The box is extended, not replaced: a kernel box from x 0 to 100 with an item reaching to 140
  // becomes 0 to 140. The block's clip was resolved before this, from the kernel box alone.
  F.Bounds = UnionNonEmptyRects(F.Bounds, ComputePaintItemLocalBounds(I));
  F.SourceParagraphIndex = -1;
  F.SourceFragmentIndex = -1;
  F.SourceTextOffset = 0;
  F.SourceTextLength = 0;
  CopyItemEffects(F, I);
  // Only a clip of the item's own replaces the block's; without one the block's stays in force.
  if (I.HasLocalClipRect) {
    F.HasLocalClipRect = true;
    F.LocalClipRect = I.LocalClipRect;
  }
  // A fragment edit leaves the signature null and saves the cost of computing it.
  F.ResumeSignature = AFragmentEdit ? QString() : ItemSignatureOf(S, AItem);
  NormaliseEffects(F);
}

// The common start of all fragments built here: effects stay at the type's defaults, and -1 as
// parent or item means none.
THtmlLayoutFragment NeutralFragment(THtmlLayoutFragmentKind AKind, int32_t AParent, int32_t AItem,
                                    const QRectF& ABounds)
{
  THtmlLayoutFragment F;
  F.Kind = AKind;
  F.ParentIndex = AParent;
  F.ItemIndex = AItem;
  F.Bounds = ABounds;
  F.LocalClipRect = QRectF(0, 0, 0, 0);
  return F;
}

// Takes the fragment by value, so callers can move theirs in and the clamped copy is moved on into
// the list.
void AppendLayoutFragment(QList<THtmlLayoutFragment>& AList, THtmlLayoutFragment AFragment)
{
  NormaliseEffects(AFragment);
  AList.append(std::move(AFragment));
}

}  // namespace

// ---- Single fragments, as the fragment build makes them ----

THtmlLayoutFragment FvPaintStructures::MakeKernelLayoutFragment(const THtmlViewerSceneState& S, int32_t AKernel,
                                                                int32_t AParent, int32_t AItem, bool AFragmentEdit)
{
  // AKernel is not checked; both callers loop over the kernel's own range. The patch passes the
  // parent and item index of the fragment it replaces, so the links in the list stay as they were.
  const THtmlNgFragment& K = S.LayoutKernel.Fragments[AKernel];
  // Starts without an item; ApplyItemStyleToFragment fills in the index when AItem is given.
  THtmlLayoutFragment F = NeutralFragment(FragmentKindOfKernelFragment(K.Kind), AParent, -1, ToQRectF(K.Bounds));
  // Block first, item second, since the item overrides. A fragment without a block, such as a
  // viewport or flex line may be, gets no item either: the build finds the item through the block.
  if (K.BlockIndex >= 0) {
    ApplyBlockStyleToFragment(S, F, K.BlockIndex);
    if (AItem >= 0) ApplyItemStyleToFragment(S, F, AItem, AFragmentEdit);
  }
  // Needed for fragments without a block, which have not been clamped on the way.
  NormaliseEffects(F);
  return F;
}

// For an item that no kernel fragment stands for. It draws on the item alone; the block
// contributes at most the parent index, which the caller has looked up.
THtmlLayoutFragment FvPaintStructures::MakeUnanchoredItemFragment(const THtmlViewerSceneState& S, int32_t AItem,
                                                                  int32_t AParent, bool AFragmentEdit)
{
  const THtmlPaintItem& I = S.Items[AItem];
  THtmlLayoutFragment F = NeutralFragment(LayoutFragmentKindOf(I), AParent, AItem, ComputePaintItemLocalBounds(I));
  CopyItemEffects(F, I);
  F.HasLocalClipRect = I.HasLocalClipRect;
  F.LocalClipRect = I.LocalClipRect;
  F.ResumeSignature = AFragmentEdit ? QString() : ItemSignatureOf(S, AItem);
  NormaliseEffects(F);
  return F;
}

namespace {

// A child takes the item's order, z-index and position kind, but not its opacity, transform or
// filter: those sit on the root fragment. The parent is the root for every kind of child, so a
// cell hangs beside its row, not under it.
THtmlLayoutFragment ItemChildFragment(const THtmlPaintItem& I, int32_t AItem, int32_t ARoot, THtmlLayoutFragmentKind AKind,
                                      const QRectF& ABounds)
{
  THtmlLayoutFragment F = NeutralFragment(AKind, ARoot, AItem, ABounds);
  F.PaintOrder = I.PaintOrder;
  F.ZIndex = I.ZIndex;
  F.PositionKind = I.PositionKind;
  return F;
}

// c must be a valid index into CellRects. The two other cell lists may be shorter and are tested
// one by one: with 6 rectangles and 4 CellItems, cells 4 and 5 keep neutral effects.
THtmlLayoutFragment CellChildFragment(const THtmlPaintItem& I, int32_t AItem, int32_t ARoot, int32_t c)
{
  THtmlLayoutFragment F = ItemChildFragment(I, AItem, ARoot, mlfTableCell, I.CellRects[c]);
  if (c < I.CellItems.size()) {
    const THtmlLayoutCell& C = I.CellItems[c];
    F.OverflowHidden = C.OverflowHidden;
    F.Opacity = C.Opacity;
    F.CornerRadius = C.BorderRadius;
    F.IsolationIsolate = C.IsolationIsolate;
    CopyTransformFields(F, C);
    CopyFilterFields(F, C);
    QRectF clip;
    // The insets are resolved against the cell's own rectangle, not the table's.
    F.HasLocalClipRect = TryResolveClipPathInsetRect(
        F.Bounds, C.HasClipPathInset, C.ClipPathInsetTop, C.ClipPathInsetRight, C.ClipPathInsetBottom,
        C.ClipPathInsetLeft, C.ClipPathInsetTopIsPercent, C.ClipPathInsetRightIsPercent,
        C.ClipPathInsetBottomIsPercent, C.ClipPathInsetLeftIsPercent, clip);
    F.LocalClipRect = F.HasLocalClipRect ? clip : QRectF(0, 0, 0, 0);
  }
  if (c < I.TableCells.size()) {
    const THtmlPaintTableCellMeta& M = I.TableCells[c];
    if (M.HasTextBreakToken) {
      F.HasTextBreakToken = true;
      F.TextBreakToken.Edit() = M.TextBreakToken;
    }
    // The signature is taken whether or not the cell has a break token.
    F.ResumeSignature = M.ContentResumeSignature;
  }
  return F;
}

}  // namespace

// The order is fixed: tokens, rows, cells. With 3 tokens, 2 rows and 4 cells, the rows are
// children 3 and 4 and the cells 5 to 8. The patch finds kinds and positions by the same
// arithmetic. Without tokens the rows start at 0.
void FvPaintStructures::AppendItemChildFragments(const THtmlViewerSceneState& S, int32_t AItem, int32_t ARoot,
                                                 bool AEmitTokens, QList<THtmlLayoutFragment>& AOut)
{
  const THtmlPaintItem& I = S.Items[AItem];
  // Kept signatures are matched to tokens by position alone, so the list is used only if its
  // length equals the token count; otherwise each signature is computed afresh.
  const QList<THtmlResumeSignature>* reused = ValidIndex(S.ReusedTokenSignatures, AItem) &&
                                         S.ReusedTokenSignatures[AItem].size() == qsizetype(I.TextTokens.size())
                                     ? &S.ReusedTokenSignatures[AItem]
                                     : nullptr;
  qsizetype token = 0;
  if (AEmitTokens)
    for (const THtmlTextLayoutToken& T : I.TextTokens) {
      THtmlLayoutFragment F = ItemChildFragment(I, AItem, ARoot, mlfTextToken, T.Rect);
      F.SourceParagraphIndex = T.SourceParagraphIndex;
      F.SourceFragmentIndex = T.SourceFragmentIndex;
      F.SourceTextOffset = T.SourceTextOffset;
      F.SourceTextLength = T.SourceTextLength;
      F.Text = T.Text;
      F.Url = T.LinkHref;
      F.ResumeSignature = reused ? (*reused)[token] : THtmlResumeSignature(TextTokenSignature(T));
      ++token;
      AppendLayoutFragment(AOut, std::move(F));
    }
  for (const QRectF& R : I.TableRowRects) AppendLayoutFragment(AOut, ItemChildFragment(I, AItem, ARoot, mlfTableRow, R));
  for (int32_t c = 0; c < I.CellRects.size(); ++c) AppendLayoutFragment(AOut, CellChildFragment(I, AItem, ARoot, c));
}

namespace {

// What CellChildFragment reads of a cell.
bool SameCellFragmentFields(const THtmlLayoutCell& A, const THtmlLayoutCell& B)
{
  // Must cover whatever CellChildFragment reads of a cell. A field left out would let a changed
  // cell pass as the same, and a patch limited to one row would keep its stale fragment.
  // Comparison is exact; a NaN differs even from itself, which costs only extra work.
  return A.OverflowHidden == B.OverflowHidden && A.Opacity == B.Opacity && A.BorderRadius == B.BorderRadius &&
         A.IsolationIsolate == B.IsolationIsolate && A.HasTransform == B.HasTransform &&
         A.TransformTranslateX == B.TransformTranslateX && A.TransformTranslateY == B.TransformTranslateY &&
         A.TransformScaleX == B.TransformScaleX && A.TransformScaleY == B.TransformScaleY &&
         A.TransformRotationDeg == B.TransformRotationDeg && A.TransformOriginX == B.TransformOriginX &&
         A.TransformOriginY == B.TransformOriginY && A.TransformOriginXIsPercent == B.TransformOriginXIsPercent &&
         A.TransformOriginYIsPercent == B.TransformOriginYIsPercent && A.TransformSkewXDeg == B.TransformSkewXDeg &&
         A.TransformSkewYDeg == B.TransformSkewYDeg && A.HasFilter == B.HasFilter &&
         A.FilterBlurPx == B.FilterBlurPx && A.FilterBrightness == B.FilterBrightness &&
         A.FilterGrayscale == B.FilterGrayscale && A.HasClipPathInset == B.HasClipPathInset &&
         A.ClipPathInsetTop == B.ClipPathInsetTop && A.ClipPathInsetRight == B.ClipPathInsetRight &&
         A.ClipPathInsetBottom == B.ClipPathInsetBottom && A.ClipPathInsetLeft == B.ClipPathInsetLeft &&
         A.ClipPathInsetTopIsPercent == B.ClipPathInsetTopIsPercent &&
         A.ClipPathInsetRightIsPercent == B.ClipPathInsetRightIsPercent &&
         A.ClipPathInsetBottomIsPercent == B.ClipPathInsetBottomIsPercent &&
         A.ClipPathInsetLeftIsPercent == B.ClipPathInsetLeftIsPercent;
}

}  // namespace

// Tells which single table row differs between two states of an item: its index, -1 if no compared
// field differs, or -2 if more than one row is touched or the shape changed. The patch takes only
// rows from 0 up, so both negative results lead to no row-only patch.
int32_t OnlyChangedTableRow(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew)
{
  constexpr int32_t kSeveral = -2;
  const qsizetype Rows = ANew.TableRowRects.size(), Cells = ANew.CellRects.size();
  // With other counts the children no longer line up by index. Paint order, z-index and position
  // kind are copied into every child, so a change there touches all rows, not one.
  if (AOld.TableRowRects.size() != Rows || AOld.CellRects.size() != Cells ||
      AOld.CellItems.size() != ANew.CellItems.size() || AOld.TableCells.size() != ANew.TableCells.size() ||
      AOld.PaintOrder != ANew.PaintOrder || AOld.ZIndex != ANew.ZIndex || AOld.PositionKind != ANew.PositionKind)
    return kSeveral;
  int32_t Changed = -1;
  // Accepts the first row and any repeat of it, and refuses a second one: marks 2, 2 succeed, a
  // following 3 returns false and ends the search.
  const auto Mark = [&Changed](int32_t ARow) {
    if (Changed >= 0 && Changed != ARow) return false;
    Changed = ARow;
    return true;
  };
  // A row that grows and pushes the next one down changes two rectangles, so this already yields
  // the result for several.
  for (qsizetype R = 0; R < Rows; ++R)
    if (AOld.TableRowRects[R] != ANew.TableRowRects[R] && !Mark(int32_t(R))) return kSeveral;
  // Cells without a table entry are made again with any row.
  for (qsizetype C = 0; C < std::min(Cells, ANew.TableCells.size()); ++C) {
    const THtmlPaintTableCellMeta& O = AOld.TableCells[C];
    const THtmlPaintTableCellMeta& N = ANew.TableCells[C];
    // The break tokens are compared only where both sides have one. Indexing the old CellItems
    // with C is covered by the equal sizes checked at the top.
    const bool Same = O.RowIndex == N.RowIndex && AOld.CellRects[C] == ANew.CellRects[C] &&
                      O.HasTextBreakToken == N.HasTextBreakToken &&
                      (!N.HasTextBreakToken || O.TextBreakToken == N.TextBreakToken) &&
                      O.ContentResumeSignature == N.ContentResumeSignature &&
                      (C >= ANew.CellItems.size() || SameCellFragmentFields(AOld.CellItems[C], ANew.CellItems[C]));
    if (Same) continue;
    // A cell that moved to another row concerns two rows at once.
    if (O.RowIndex != N.RowIndex || !Mark(N.RowIndex)) return kSeveral;
  }
  return Changed;
}

// AChild counts rows first and then cells, with no room for text tokens, so it matches the list
// only for items without tokens. With 3 rows, child 4 is cell 1.
THtmlLayoutFragment FvPaintStructures::MakeTableChildFragment(const THtmlViewerSceneState& S, int32_t AItem,
                                                              int32_t ARoot, qsizetype AChild)
{
  const THtmlPaintItem& I = S.Items[AItem];
  THtmlLayoutFragment F = AChild < I.TableRowRects.size()
                              ? ItemChildFragment(I, AItem, ARoot, mlfTableRow, I.TableRowRects[AChild])
                              : CellChildFragment(I, AItem, ARoot, int32_t(AChild - I.TableRowRects.size()));
  // This path bypasses AppendLayoutFragment, so the clamps must be applied here.
  NormaliseEffects(F);
  return F;
}

// ---- Kernel ----

void RebuildLayoutKernel(THtmlViewerSceneState& AState, float AWidth)
{
  if (!AState.Blocks.isEmpty()) {
    AState.LayoutKernel = BuildHtmlLayoutKernel(AState.Blocks, AWidth);
    return;
  }
  THtmlLayoutKernel empty;
  // With no blocks the previous kernel must not survive. The root indexes are 0 here too, so they
  // are no proof that a fragment exists.
  empty.ViewportWidth = 0;
  empty.EstimatedContentHeight = 0;
  empty.RootFragmentIndex = 0;
  empty.RootConstraintSpaceIndex = 0;
  AState.LayoutKernel = empty;
}

// ---- Classification ----

THtmlLayoutFragmentKind FragmentKindOfKernelFragment(THtmlNgFragmentKind AKind)
{
  // Kinds not named fall to mlfBlock, so a new kernel kind is a block until it is listed. Where an
  // item is applied to the fragment, the item's kind replaces this one.
  switch (AKind) {
    case mnfImage: return mlfImage;
    case mnfTableRow: return mlfTableRow;
    case mnfViewport:
    case mnfContainer:
    case mnfFlexContainer:
    case mnfFlexLine:
    case mnfFlexItem:
    case mnfGridContainer:
    case mnfGridItem:
    case mnfTableWrapper:
    case mnfTableSection: return mlfContainer;
    default: return mlfBlock;
  }
}

// A single row and a row group share one object kind; whatever is not listed is a block.
THtmlLayoutObjectKind LayoutObjectKindOfItem(const THtmlPaintItem& AItem)
{
  switch (AItem.Kind) {
    case mpiImage: return mloImage;
    case mpiTableRow:
    case mpiTableGroup: return mloTableRow;
    case mpiContainer: return mloContainer;
    default: return mloBlock;
  }
}

// ---- Phases ----

void BuildLayoutFragments(THtmlViewerSceneState& AState, bool AFragmentEdit)
{
  THtmlViewerSceneState& S = AState;
  const QList<THtmlNgFragment>& kernel = S.LayoutKernel.Fragments;
  const int32_t itemCount = int32_t(S.Items.size());
  // A fragment edit leaves out the text tokens of all but table items. The count and the append
  // below both ask this one function, so they cannot disagree.
  const auto emitsTokens = [AFragmentEdit](const THtmlPaintItem& I) {
    return !AFragmentEdit || I.Kind == mpiTableRow || I.Kind == mpiTableGroup;
  };

  // Only the first item of a block is tied to its kernel fragments. If items 4 and 5 both start at
  // block 2, item 4 is anchored and item 5 gets a root of its own further down.
  QList<int32_t> blockFirstItem(S.Blocks.size(), -1);
  for (int32_t i = 0; i < itemCount; ++i) {
    const int32_t b = std::as_const(S.Items)[i].SourceBlockIndex;
    if (ValidIndex(blockFirstItem, b) && blockFirstItem[b] < 0) blockFirstItem[b] = i;
  }
  const auto itemOfKernel = [&](const THtmlNgFragment& K) {
    return K.BlockIndex >= 0 && ValidIndex(blockFirstItem, K.BlockIndex) ? blockFirstItem[K.BlockIndex] : -1;
  };

  // The exact count, so the list is allocated once: a page's fragments are mostly its text
  // tokens, and shrinking an over-sized list would briefly hold it twice.
  std::vector<bool> anchored(size_t(itemCount), false);
  // Flags rather than a sum, because several kernel fragments may belong to one block and so to
  // one item.
  for (const THtmlNgFragment& K : kernel)
    if (const int32_t item = itemOfKernel(K); item >= 0) anchored[size_t(item)] = true;
  // For example, 10 kernel fragments, 1 unanchored item, 2 rows, 6 cells and 20 tokens make 39.
  qsizetype count = kernel.size();
  for (int32_t i = 0; i < itemCount; ++i) {
    const THtmlPaintItem& I = std::as_const(S.Items)[i];
    if (!anchored[size_t(i)]) ++count;
    count += I.TableRowRects.size() + I.CellRects.size();
    if (emitsTokens(I)) count += qsizetype(I.TextTokens.size());
  }
  QList<THtmlLayoutFragment>& out = S.LayoutFragments;
  out = QList<THtmlLayoutFragment>();  // the old list goes before the new one is allocated
  out.reserve(count);
  S.ItemRootFragmentIndexes = QList<int32_t>(itemCount, -1);

  QList<int32_t> kernelToFragment(kernel.size(), -1);

  for (int32_t k = 0; k < kernel.size(); ++k) {
    const THtmlNgFragment& K = kernel[k];
    // A parent is found only if it was appended earlier; one that comes later in the kernel still
    // maps to -1 and the fragment becomes a root.
    const int32_t parent = ValidIndex(kernel, K.ParentIndex) ? kernelToFragment[K.ParentIndex] : -1;
    const int32_t item = itemOfKernel(K);
    // Nothing is in the list before this loop, so index equals k. The patch relies on that when it
    // addresses fragments by kernel index.
    const int32_t index = int32_t(out.size());
    out.append(MakeKernelLayoutFragment(S, k, parent, item, AFragmentEdit));
    kernelToFragment[k] = index;
    // If several kernel fragments carry the same item, the last becomes its root; the earlier ones
    // still hold the item's index.
    if (item >= 0) S.ItemRootFragmentIndexes[item] = index;
  }

  // An unanchored root hangs under the kernel fragment of its block, or has parent -1 if the block
  // or its fragment cannot be found.
  const QList<int32_t>& blockToKernel = S.LayoutKernel.BlockToFragmentIndexes;
  for (int32_t i = 0; i < itemCount; ++i) {
    if (S.ItemRootFragmentIndexes[i] >= 0) continue;
    int32_t parent = -1;
    const int32_t block = std::as_const(S.Items)[i].SourceBlockIndex;
    if (ValidIndex(blockToKernel, block)) {
      const int32_t k = blockToKernel[block];
      if (ValidIndex(kernelToFragment, k)) parent = kernelToFragment[k];
    }
    S.ItemRootFragmentIndexes[i] = int32_t(out.size());
    out.append(MakeUnanchoredItemFragment(S, i, parent, AFragmentEdit));
  }

  // Children follow only when all roots are in place, so each item's children form one unbroken
  // run, in item order. The patch checks for these runs and replaces or splices them whole.
  for (int32_t i = 0; i < itemCount; ++i) {
    const int32_t root = S.ItemRootFragmentIndexes[i];
    if (!ValidIndex(out, root)) continue;
    AppendItemChildFragments(S, i, root, emitsTokens(std::as_const(S.Items)[i]), out);
  }

  // The appends above must match the count made beforehand; the assertion checks this in debug
  // builds.
  Q_ASSERT(out.size() == count);
  out.squeeze();
  // Kept signatures go by item and token position, so they serve this one build and are dropped
  // before the items can change.
  S.ReusedRootSignatures.clear();
  S.ReusedTokenSignatures.clear();
  EnsureFragmentDirtyFlags(S);
  ClearFragmentDirtyFlags(S);
  EnsureDerivedDirtyFlags(S);
  ClearDerivedDirtyFlags(S);
}

// Needs the finished fragment list and the item roots. Makes one object per item with a valid
// root, maps every fragment of an item to that object, links objects to parents and children, then
// mirrors the fragments as tree nodes. The patch calls it again after a splice, since all the
// indexes made here number the fragments.
void BuildLayoutObjects(THtmlViewerSceneState& AState)
{
  THtmlViewerSceneState& S = AState;
  const int32_t itemCount = int32_t(S.Items.size());
  const int32_t fragmentCount = int32_t(S.LayoutFragments.size());
  // The old lists go before the new ones are allocated.
  S.LayoutObjects = QList<THtmlLayoutObject>();
  S.LayoutObjects.reserve(itemCount);
  S.FragmentTreeNodes = QList<THtmlFragmentTreeNode>();
  S.FragmentTreeNodes = QList<THtmlFragmentTreeNode>(fragmentCount);
  S.FragmentToLayoutObjectIndexes = QList<int32_t>();
  S.FragmentToLayoutObjectIndexes = QList<int32_t>(fragmentCount, -1);
  S.FragmentToTreeNodeIndexes = QList<int32_t>();
  S.FragmentToTreeNodeIndexes = QList<int32_t>(fragmentCount, -1);
  // Items without a valid root get no object, so object numbers can fall behind item numbers: if
  // item 0 has none, item 1 is object 0.
  std::vector<int32_t> itemToObject(size_t(itemCount), -1);

  for (int32_t i = 0; i < itemCount; ++i) {
    const int32_t r = ValidIndex(S.ItemRootFragmentIndexes, i) ? S.ItemRootFragmentIndexes[i] : -1;
    if (!ValidIndex(S.LayoutFragments, r)) continue;
    const THtmlLayoutFragment& F = S.LayoutFragments[r];
    THtmlLayoutObject O;
    // Assigns only the shared effects base; the object's own fields are filled in below.
    static_cast<THtmlPaintEffects&>(O) = static_cast<const THtmlPaintEffects&>(F);
    O.Kind = LayoutObjectKindOfItem(std::as_const(S.Items)[i]);
    O.ParentIndex = -1;
    O.ItemIndex = i;
    O.RootFragmentIndex = r;
    O.Bounds = F.Bounds;
    const int32_t o = int32_t(S.LayoutObjects.size());
    S.LayoutObjects.append(std::move(O));
    itemToObject[size_t(i)] = o;
    S.FragmentToLayoutObjectIndexes[r] = o;
  }

  // Extends the mapping from the roots to every fragment that names the item, so a token or cell
  // leads to its item's object as well.
  for (int32_t f = 0; f < fragmentCount; ++f) {
    const int32_t i = S.LayoutFragments[f].ItemIndex;
    if (i >= 0 && i < itemCount) S.FragmentToLayoutObjectIndexes[f] = itemToObject[size_t(i)];
  }

  const int32_t objectCount = int32_t(S.LayoutObjects.size());
  // Children are counted first so that each child list is allocated once, at its exact size.
  std::vector<int32_t> childCounts(size_t(objectCount), 0);
  for (int32_t o = 0; o < objectCount; ++o) {
    const int32_t r = S.LayoutObjects[o].RootFragmentIndex;
    // Finds the nearest ancestor fragment that belongs to another object. If the root's parent is
    // fragment 5 without an object, and 5's parent is 2, owned by object 1, the result is 1. With
    // none found the object stays at -1, a top-level one.
    int32_t parent = -1;
    // Parents come first, so the walk ends; fragments of the object itself are passed over.
    for (int32_t f = S.LayoutFragments[r].ParentIndex; f >= 0 && f < fragmentCount;) {
      const int32_t candidate = S.FragmentToLayoutObjectIndexes[f];
      if (candidate >= 0 && candidate != o) {
        parent = candidate;
        break;
      }
      const int32_t next = S.LayoutFragments[f].ParentIndex;
      // The index must fall with each step; a parent at or after its child would otherwise let the
      // walk run in a circle.
      if (next >= f) break;
      f = next;
    }
    S.LayoutObjects[o].ParentIndex = parent;
    if (parent >= 0) ++childCounts[size_t(parent)];
  }
  for (int32_t o = 0; o < objectCount; ++o) S.LayoutObjects[o].ChildObjectIndexes.reserve(childCounts[size_t(o)]);
  for (int32_t o = 0; o < objectCount; ++o) {
    const int32_t p = S.LayoutObjects[o].ParentIndex;
    if (p >= 0) S.LayoutObjects[p].ChildObjectIndexes.append(o);
  }

  std::vector<int32_t> nodeChildCounts(size_t(fragmentCount), 0);
  for (int32_t f = 0; f < fragmentCount; ++f) {
    const THtmlLayoutFragment& F = S.LayoutFragments[f];
    THtmlFragmentTreeNode& N = S.FragmentTreeNodes[f];
    // The same rule for nodes: a parent that does not lie before its child is dropped and the node
    // becomes a root, which keeps the tree free of cycles.
    N.ParentIndex = F.ParentIndex >= 0 && F.ParentIndex < f ? F.ParentIndex : -1;
    N.LayoutObjectIndex = S.FragmentToLayoutObjectIndexes[f];
    // Node and fragment share one index, so the mapping table below is the identity.
    N.SourceFragmentIndex = f;
    N.Bounds = F.Bounds;
    N.Kind = F.Kind;
    // True for one fragment per object; the item's other fragments point to the same object
    // without being its root.
    N.IsLayoutObjectRoot = N.LayoutObjectIndex >= 0 && S.LayoutObjects[N.LayoutObjectIndex].RootFragmentIndex == f;
    if (N.IsLayoutObjectRoot) S.LayoutObjects[N.LayoutObjectIndex].FragmentTreeNodeIndex = f;
    S.FragmentToTreeNodeIndexes[f] = f;
    if (N.ParentIndex >= 0) ++nodeChildCounts[size_t(N.ParentIndex)];
  }
  for (int32_t f = 0; f < fragmentCount; ++f)
    S.FragmentTreeNodes[f].ChildNodeIndexes.reserve(nodeChildCounts[size_t(f)]);
  // Going up by fragment index puts each node's children in list order.
  for (int32_t f = 0; f < fragmentCount; ++f) {
    const int32_t p = S.FragmentTreeNodes[f].ParentIndex;
    if (p >= 0) S.FragmentTreeNodes[p].ChildNodeIndexes.append(f);
  }
}

// Walks the fragments in list order and gathers neighbouring items with like properties into
// chunks. Needs the layout objects and their fragment mapping from BuildLayoutObjects.
void BuildPaintChunks(THtmlViewerSceneState& AState)
{
  THtmlViewerSceneState& S = AState;
  S.PaintChunks.clear();
  S.PaintChunks.reserve(std::min<qsizetype>(S.LayoutObjects.size(), 16));

  bool open = false;
  THtmlPaintChunk chunk;
  int openClass = 0;
  int32_t openParent = -1;
  // Does nothing to the list when no chunk is open. The chunk is assigned anew because a
  // moved-from one has no dependable content.
  const auto close = [&]() {
    if (open) S.PaintChunks.append(std::move(chunk));
    chunk = THtmlPaintChunk();
    open = false;
  };

  for (int32_t f = 0; f < S.LayoutFragments.size(); ++f) {
    const int32_t o = S.FragmentToLayoutObjectIndexes.value(f, -1);
    // Only an object's root fragment counts, so each item enters once; tokens, rows and cells are
    // passed over.
    if (!ValidIndex(S.LayoutObjects, o) || S.LayoutObjects[o].RootFragmentIndex != f) continue;
    const THtmlLayoutObject& O = S.LayoutObjects[o];
    const int32_t i = O.ItemIndex;
    if (!ValidIndex(S.Items, i)) continue;
    const THtmlPaintItem& I = std::as_const(S.Items)[i];
    const int32_t r = O.RootFragmentIndex;
    const int32_t p = ValidIndex(S.LayoutFragments, r) ? S.LayoutFragments[r].ParentIndex : -1;
    const bool ownChunk = PaintItemNeedsOwnChunk(I);
    const bool needsLayer = PaintItemNeedsLayer(I);
    const int orderClass = PaintOrderClass(O.PositionKind, O.ZIndex);
    const THtmlPaintChunkKind kind = PaintChunkKindOf(I);
    // Compared with the open chunk alone: items with z-index 0, 0, 5, 0 that are otherwise alike
    // give three chunks of 2, 1 and 1 items. The last does not rejoin the first, as that would
    // paint it ahead of the item with 5.
    const bool start = !open || ownChunk || needsLayer != chunk.IsStackingContext || orderClass != openClass ||
                       O.ZIndex != chunk.ZIndex || kind != chunk.Kind || p != openParent;
    if (start) {
      close();
      open = true;
      chunk.Kind = kind;
      // These values come from the chunk's first item. Later members must match in z-index, kind,
      // order class, parent and layer need, but may differ in PositionKind or OverflowHidden
      // without changing the chunk.
      chunk.PaintOrder = O.PaintOrder;
      chunk.ZIndex = O.ZIndex;
      chunk.PositionKind = O.PositionKind;
      chunk.OverflowHidden = O.OverflowHidden;
      chunk.IsStackingContext = needsLayer;
      chunk.ContextIndex = -1;
      chunk.Bounds = ComputePaintItemLocalBounds(I);
      chunk.ItemIndexes.reserve(16);
      chunk.ItemIndexes.append(i);
      if (r >= 0) {
        chunk.FragmentIndexes.reserve(16);
        chunk.FragmentIndexes.append(r);
      }
      openClass = orderClass;
      openParent = p;
      // Closed at once, so the next item cannot join it however alike it is.
      if (ownChunk) close();
    } else {
      chunk.ItemIndexes.append(i);
      if (r >= 0) chunk.FragmentIndexes.append(r);
      chunk.Bounds = UnionNonEmptyRects(chunk.Bounds, ComputePaintItemLocalBounds(I));
    }
  }
  // The last chunk has no successor to close it.
  close();
  S.PaintChunks.squeeze();
}
// Empties what was derived for painting, but keeps the blocks, items and layout kernel it can be
// built from again. The lists refer to each other by index, so they are cleared together; one left
// behind would point into empty lists.
void ClearPaintStructures(THtmlViewerSceneState& AState)
{
  for (THtmlPaintLayer& L : AState.PaintLayers) {
    L.Bitmap = QImage();
    L.ViewportBitmap = QImage();
  }
  AState.PaintLayers.clear();
  AState.PaintItemIndex = THtmlPaintItemIndex();
  AState.StackingContexts.clear();
  AState.ClipNodes.clear();
  AState.EffectNodes.clear();
  AState.TransformNodes.clear();
  AState.PaintChunks.clear();
  AState.ItemRootFragmentIndexes.clear();
  AState.LayoutFragments.clear();
  AState.LayoutObjects.clear();
  AState.FragmentTreeNodes.clear();
  AState.FragmentToLayoutObjectIndexes.clear();
  AState.FragmentToTreeNodeIndexes.clear();
  AState.DirtyFragmentFlags.clear();
  AState.DirtyLayoutObjectFlags.clear();
  AState.DirtyFragmentTreeNodeFlags.clear();
  AState.DirtyPaintChunkFlags.clear();
  AState.DirtyContextFlags.clear();
  AState.DirtyPaintLayerFlags.clear();
}

// ---- Lookups ----

int32_t TreeNodeOfFragment(const THtmlViewerSceneState& AState, int32_t AFragment)
{
  return ValidIndex(AState.FragmentToTreeNodeIndexes, AFragment) ? AState.FragmentToTreeNodeIndexes[AFragment] : -1;
}

// Gives -1 both for an index out of range and for a fragment that belongs to no item.
int32_t LayoutObjectOfFragment(const THtmlViewerSceneState& AState, int32_t AFragment)
{
  return ValidIndex(AState.FragmentToLayoutObjectIndexes, AFragment) ? AState.FragmentToLayoutObjectIndexes[AFragment]
                                                                     : -1;
}

// The owner is the root fragment of the chunk's first item. If the chunk lists no fragments, the
// root is looked up through that item instead; -1 means neither way led to one.
int32_t ChunkOwnerFragment(const THtmlViewerSceneState& AState, int32_t AChunk)
{
  if (!ValidIndex(AState.PaintChunks, AChunk)) return -1;
  const THtmlPaintChunk& K = AState.PaintChunks[AChunk];
  if (!K.FragmentIndexes.isEmpty()) return K.FragmentIndexes.first();
  if (!K.ItemIndexes.isEmpty() && ValidIndex(AState.ItemRootFragmentIndexes, K.ItemIndexes.first()))
    return AState.ItemRootFragmentIndexes[K.ItemIndexes.first()];
  return -1;
}

// Chunks list only root fragments, so the search goes by the object's root. It scans the chunks
// from the start on each call, which adds up if done for many objects. -1 means no chunk holds the
// object.
int32_t PaintChunkOfLayoutObject(const THtmlViewerSceneState& AState, int32_t AObject)
{
  if (!ValidIndex(AState.LayoutObjects, AObject)) return -1;
  const int32_t r = AState.LayoutObjects[AObject].RootFragmentIndex;
  if (r < 0) return -1;
  for (int32_t c = 0; c < AState.PaintChunks.size(); ++c)
    if (AState.PaintChunks[c].FragmentIndexes.contains(r)) return c;
  return -1;
}
