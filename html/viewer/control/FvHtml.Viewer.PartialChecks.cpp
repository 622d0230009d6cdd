// The checks of the partial relayout: candidates, scene child and fragment shapes, token merge.
#include "html/viewer/control/FvHtml.Viewer.PartialRelayout.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rejects negative indexes as well as those past the end, so an index read from the scene state
// can be checked in one call before it is used.
template <typename T>
bool Valid(const QList<T>& AList, int32_t AIndex)
{
  return AIndex >= 0 && AIndex < AList.size();
}

QString BoolText(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

// The tolerance is inclusive: 10 and 10.5 are near, 10 and 10.6 are not. NaN is near nothing.
bool Near(double A, double B, double ATolerance = 0.5) { return std::fabs(A - B) <= ATolerance; }

bool HasFlag(THtmlDocumentDirtyFlags AFlags, THtmlDocumentDirtyFlag AFlag) { return (AFlags & HtmlDirtyFlag(AFlag)) != 0; }

}  // namespace

bool ItemFragmentsHoldBreakToken(const THtmlViewerSceneState& AState, int32_t AItem)
{
  // Looks at the item's root fragment first and then searches the fragment tree below it. An item
  // without a valid root, or a root without a tree node, counts as holding no break token beyond
  // the root's own flag.
  if (!Valid(AState.ItemRootFragmentIndexes, AItem)) return false;
  const int32_t Root = AState.ItemRootFragmentIndexes[AItem];
  if (!Valid(AState.LayoutFragments, Root)) return false;
  if (AState.LayoutFragments[Root].HasTextBreakToken) return true;
  const int32_t Start = TreeNodeOfFragment(AState, Root);
  if (Start < 0) return false;
  std::vector<int32_t> Stack{Start};
  // Each node is visited once, so a malformed tree with cycles still ends.
  QSet<int32_t> Seen;
  while (!Stack.empty()) {
    const int32_t N = Stack.back();
    Stack.pop_back();
    // Checking on removal from the stack covers the start node, bad child indexes and repeated
    // nodes in one place, so children can be pushed unchecked.
    if (!Valid(AState.FragmentTreeNodes, N) || Seen.contains(N)) continue;
    Seen.insert(N);
    const THtmlFragmentTreeNode& Node = AState.FragmentTreeNodes[N];
    // A node without a valid source fragment is not a match, but its children are still searched.
    if (Valid(AState.LayoutFragments, Node.SourceFragmentIndex) &&
        AState.LayoutFragments[Node.SourceFragmentIndex].HasTextBreakToken)
      return true;
    for (const int32_t C : Node.ChildNodeIndexes) Stack.push_back(C);
  }
  return false;
}

// Follows each layout-dirty fragment to its layout object, item and source block. It is all or
// nothing: one unsuitable item refuses the whole partial relayout, since skipping it would leave
// dirty content behind. On false, AReason names the failed check and ACandidates may hold items
// accepted before it, so the list is meaningful just on true.
bool CollectPartialLayoutCandidates(const THtmlViewerSceneState& AState, QList<int32_t>& ACandidates,
                                    QString& AReason)
{
  ACandidates.clear();
  const bool Style = HasFlag(AState.DocumentDirtyFlags, hddfStyle);
  const bool LayoutDirty = AnyFragmentDirty(AState, HtmlDirtyFlag(hddfLayout));
  // Every list the later steps index must be filled. A style change rules out the partial path
  // even if layout is dirty too, and without dirty layout there is nothing to collect.
  if (AState.Items.isEmpty() || AState.Blocks.isEmpty() || AState.LayoutFragments.isEmpty() ||
      AState.LayoutObjects.isEmpty() || AState.LayoutKernel.Fragments.isEmpty() || Style || !LayoutDirty) {
    AReason = QStringLiteral("eligibility-state items=%1 blocks=%2 fragments=%3 objects=%4 kernel=%5 style=%6 layout-dirty=%7")
                  .arg(AState.Items.size())
                  .arg(AState.Blocks.size())
                  .arg(AState.LayoutFragments.size())
                  .arg(AState.LayoutObjects.size())
                  .arg(AState.LayoutKernel.Fragments.size())
                  .arg(BoolText(Style), BoolText(LayoutDirty));
    return false;
  }
  QSet<int32_t> Taken;
  // The flag list and the fragment list may differ in length; the shorter one bounds the loop.
  const int32_t Count = int32_t(std::min(AState.DirtyFragmentFlags.size(), AState.LayoutFragments.size()));
  for (int32_t F = 0; F < Count; ++F) {
    if (!HasFlag(AState.DirtyFragmentFlags[F], hddfLayout)) continue;
    const int32_t O = LayoutObjectOfFragment(AState, F);
    if (!Valid(AState.LayoutObjects, O)) {
      AReason = QStringLiteral("eligibility-layout-object");
      return false;
    }
    const int32_t I = AState.LayoutObjects[O].ItemIndex;
    if (!Valid(AState.Items, I)) {
      AReason = QStringLiteral("eligibility-item");
      return false;
    }
    // Several dirty fragments can belong to one item. It is checked and listed once, at the
    // position of its first dirty fragment.
    if (Taken.contains(I)) continue;
    const THtmlPaintItem& Item = AState.Items[I];
    const int32_t B = Item.SourceBlockIndex;
    if (!Valid(AState.Blocks, B)) {
      AReason = QStringLiteral("eligibility-source-block");
      return false;
    }
    const THtmlLayoutBlock& Block = AState.Blocks[B];
    // A table item may span several source blocks but must start at a table row block. Any other
    // item must come from exactly one block that is not a table row, so that item and block can be
    // replaced as a pair.
    if (Item.Kind == mpiTableRow || Item.Kind == mpiTableGroup) {
      if (Item.SourceBlockCount <= 0 || Block.Kind != mlbTableRow) {
        AReason = QStringLiteral("eligibility-table-shape");
        return false;
      }
    } else {
      if (Item.SourceBlockCount != 1) {
        AReason = QStringLiteral("eligibility-block-count");
        return false;
      }
      if (Block.Kind == mlbTableRow) {
        AReason = QStringLiteral("eligibility-block-kind");
        return false;
      }
    }
    // Floats and clears tie a block's place to its neighbours, so it cannot be laid out on its
    // own.
    if (Block.FloatKind != mfNone || Block.ClearKind != mcNone) {
      AReason = QStringLiteral("eligibility-float-clear");
      return false;
    }
    // Refuses a text or container item that has no tokens, no pending continuation and no height
    // of its own. An empty container with a HeightPx of 40 passes, because its size does not
    // depend on text. The fragment walk stands late in the chain, so it runs just for items
    // without tokens.
    if ((Item.Kind == mpiText || Item.Kind == mpiContainer) && Item.TextTokens.empty() && !Item.HasTextBreakToken &&
        !ItemFragmentsHoldBreakToken(AState, I) && !(Block.HeightPx > 0) &&
        !(Block.HasMaxHeightPx && Block.MaxHeightPx > 0)) {
      AReason = QStringLiteral("eligibility-empty-text");
      return false;
    }
    QRectF Border, Content;
    // The rectangles themselves are not used; the call proves that the kernel has geometry for
    // this block.
    if (!TryGetBlockFragmentRects(AState.LayoutKernel, B, Border, Content)) {
      AReason = QStringLiteral("eligibility-kernel");
      return false;
    }
    Taken.insert(I);
    ACandidates.append(I);
  }
  // An empty list is a failure, so a true result guarantees at least one candidate.
  if (ACandidates.isEmpty()) {
    AReason = QStringLiteral("eligibility-no-items");
    return false;
  }
  return true;
}

bool SameBreakToken(const THtmlTextLayoutBreakToken& A, const THtmlTextLayoutBreakToken& B) { return A == B; }

// Compares where the text came from, its bidi state and its shaping. Script, font family and run
// signature are compared without regard to case. The token signatures come last, so they are
// computed just when all the other fields agree.
bool SameTextTokenShape(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B)
{
  const THtmlTokenShaping& AS = A.Shaping();
  const THtmlTokenShaping& BS = B.Shaping();
  return A.SourceParagraphIndex == B.SourceParagraphIndex && A.SourceFragmentIndex == B.SourceFragmentIndex &&
         A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset == B.SourceTextOffset &&
         A.SourceTextLength == B.SourceTextLength && A.TextDirection == B.TextDirection &&
         A.UnicodeBidiKind == B.UnicodeBidiKind && A.BidiLevel == B.BidiLevel &&
         A.EmbeddingLevelHint == B.EmbeddingLevelHint && A.BidiContextDepth == B.BidiContextDepth &&
         A.ClusterCount == B.ClusterCount && A.HasComplexClusters == B.HasComplexClusters &&
         A.HasBidiControls == B.HasBidiControls && AS.ShapingRunCount == BS.ShapingRunCount &&
         A.NeedsComplexShaping == B.NeedsComplexShaping &&
         AS.PrimaryScript.compare(BS.PrimaryScript, Qt::CaseInsensitive) == 0 &&
         AS.ShapingFontFamily.compare(BS.ShapingFontFamily, Qt::CaseInsensitive) == 0 &&
         AS.ShapingRunSignature.compare(BS.ShapingRunSignature, Qt::CaseInsensitive) == 0 &&
         TextTokenSignature(A) == TextTokenSignature(B);
}

// For tables the continuation is recorded on the cells, so the item's own flag is not enough.
bool ItemHasContentContinuation(const THtmlPaintItem& AItem)
{
  if (AItem.HasTextBreakToken) return true;
  for (const THtmlPaintTableCellMeta& C : AItem.TableCells)
    if (C.HasTextBreakToken) return true;
  return false;
}

// Decides whether ANew has the same structure as AOld. With AEditable the text may differ, so
// token counts, signatures and break token contents are not compared; the kind, the table grid and
// the presence of the item's break token must still agree.
bool MatchesSceneChildShape(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew, bool AEditable)
{
  if (AOld.Kind != ANew.Kind) return false;
  if (!AEditable && AOld.TextTokens.size() != ANew.TextTokens.size()) return false;
  // Checked in both modes, and needed before the cell loop below, which uses one index for both
  // items.
  if (AOld.TableRowRects.size() != ANew.TableRowRects.size() || AOld.CellRects.size() != ANew.CellRects.size() ||
      AOld.TableCells.size() != ANew.TableCells.size() || AOld.CellItems.size() != ANew.CellItems.size())
    return false;
  if (AOld.HasTextBreakToken != ANew.HasTextBreakToken) return false;
  if (!AEditable && PaintItemSignature(AOld) != PaintItemSignature(ANew)) return false;
  // The flags are known to be equal here, so testing the old one covers both items.
  if (AOld.HasTextBreakToken && !AEditable && !SameBreakToken(AOld.TextBreakToken, ANew.TextBreakToken)) return false;
  // Both token lists have the same length at this point, because the count was compared earlier
  // under the same condition.
  if (!AEditable)
    for (size_t K = 0; K < AOld.TextTokens.size(); ++K) {
      const THtmlTextLayoutToken& A = AOld.TextTokens[K];
      const THtmlTextLayoutToken& B = ANew.TextTokens[K];
      if (A.Kind != B.Kind || !SameTextTokenShape(A, B) || A.IsCollapsibleWhitespace != B.IsCollapsibleWhitespace ||
          A.HasBidiControls != B.HasBidiControls)
        return false;
    }
  for (qsizetype K = 0; K < AOld.TableCells.size(); ++K) {
    const THtmlPaintTableCellMeta& A = AOld.TableCells[K];
    const THtmlPaintTableCellMeta& B = ANew.TableCells[K];
    if (A.RowIndex != B.RowIndex || A.LastRowIndex != B.LastRowIndex || A.ColumnIndex != B.ColumnIndex ||
        A.CellIndex != B.CellIndex || A.ColSpan != B.ColSpan || A.RowSpan != B.RowSpan ||
        A.IsSpanContinuation != B.IsSpanContinuation)
      return false;
    // For editable content the position in the grid is enough; what follows compares cell content,
    // which an edit may change.
    if (AEditable) continue;
    if (A.HasTextBreakToken != B.HasTextBreakToken || A.HasClippedText != B.HasClippedText ||
        A.ContentResumeSignature != B.ContentResumeSignature)
      return false;
    if (A.HasTextBreakToken && !SameBreakToken(A.TextBreakToken, B.TextBreakToken)) return false;
  }
  return true;
}

// Checks that the fragments held in the state still describe AOld, which makes them usable as the
// base for a replacement. Each failure sets its own AReason.
bool MatchesFragmentShape(const THtmlViewerSceneState& AState, int32_t AItem, const THtmlPaintItem& AOld,
                          bool AEditable, QString& AReason)
{
  if (!Valid(AState.ItemRootFragmentIndexes, AItem)) {
    AReason = QStringLiteral("scene-fragment-item-map");
    return false;
  }
  const int32_t Root = AState.ItemRootFragmentIndexes[AItem];
  if (!Valid(AState.LayoutFragments, Root)) {
    AReason = QStringLiteral("scene-fragment-root-map");
    return false;
  }
  if (!AEditable && AState.LayoutFragments[Root].ResumeSignature != PaintItemSignature(AOld)) {
    AReason = QStringLiteral("scene-fragment-root-signature");
    return false;
  }
  // An edit may change the number of tokens of a text item, so a valid root is all that is
  // required of it.
  if (AEditable && AOld.Kind == mpiText) return true;
  int32_t TextCount = 0, RowCount = 0;
  QList<int32_t> Texts, Cells;
  for (int32_t F = 0; F < AState.LayoutFragments.size(); ++F) {
    const THtmlLayoutFragment& Fragment = AState.LayoutFragments[F];
    // Counts direct children of the root alone; deeper fragments and those of other items are
    // passed over. The lists keep fragment order, and the later comparisons pair them with tokens
    // and cells by position.
    if (Fragment.ParentIndex != Root || Fragment.ItemIndex != AItem) continue;
    switch (Fragment.Kind) {
      case mlfTextToken:
        ++TextCount;
        if (!AEditable) Texts.append(F);
        break;
      case mlfTableRow: ++RowCount; break;
      case mlfTableCell: Cells.append(F); break;
      default: break;
    }
  }
  // For example, three row fragments against two row rectangles fail in either mode. The text
  // count is left out for editable items.
  if ((!AEditable && TextCount != qsizetype(AOld.TextTokens.size())) || RowCount != AOld.TableRowRects.size() ||
      Cells.size() != AOld.CellRects.size()) {
    AReason = QStringLiteral("scene-fragment-child-count");
    return false;
  }
  if (AEditable) return true;
  for (qsizetype K = 0; K < Texts.size(); ++K) {
    const THtmlLayoutFragment& F = AState.LayoutFragments[Texts[K]];
    // The count check above makes this index valid, since it required as many text fragments as
    // tokens.
    const THtmlTextLayoutToken& T = AOld.TextTokens[size_t(K)];
    if (F.SourceParagraphIndex != T.SourceParagraphIndex || F.SourceFragmentIndex != T.SourceFragmentIndex ||
        F.SourceTextOffset != T.SourceTextOffset || F.SourceTextLength != T.SourceTextLength ||
        F.ResumeSignature != TextTokenSignature(T)) {
      AReason = QStringLiteral("scene-fragment-text-signature");
      return false;
    }
  }
  for (qsizetype K = 0; K < Cells.size(); ++K) {
    const THtmlLayoutFragment& F = AState.LayoutFragments[Cells[K]];
    // The cell fragments were counted against CellRects and not TableCells, so the index is tested
    // before use. The break tokens are compared after the flags have proved equal.
    if (K >= AOld.TableCells.size() || F.ResumeSignature != AOld.TableCells[K].ContentResumeSignature ||
        F.HasTextBreakToken != AOld.TableCells[K].HasTextBreakToken ||
        (F.HasTextBreakToken && !SameBreakToken(F.TextBreakToken.Get(), AOld.TableCells[K].TextBreakToken))) {
      AReason = QStringLiteral("scene-fragment-cell-signature");
      return false;
    }
  }
  return true;
}

// A must be the earlier, left-hand token. The source ranges must join exactly, so offset 5 with
// length 3 needs B to start at 8, and the rectangles must meet on the same line within 0.5. Style,
// link and bidi state must match too, because the merged token keeps just A's. Tokens without a
// source node do not merge.
bool CanMergeTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B)
{
  return A.Kind == mlrText && B.Kind == mlrText && !A.IsStructuralBreak && !B.IsStructuralBreak &&
         !A.IsEditorPlaceholder && !B.IsEditorPlaceholder && !A.IsTabStop && !B.IsTabStop && A.SourceNodeId != 0 &&
         A.SourceNodeId == B.SourceNodeId && A.SourceParagraphIndex == B.SourceParagraphIndex &&
         A.SourceFragmentIndex == B.SourceFragmentIndex &&
         A.SourceTextOffset + A.SourceTextLength == B.SourceTextOffset && A.TextDirection == B.TextDirection &&
         A.UnicodeBidiKind == B.UnicodeBidiKind && A.BidiLevel == B.BidiLevel &&
         A.EmbeddingLevelHint == B.EmbeddingLevelHint && A.BidiContextDepth == B.BidiContextDepth &&
         A.PreserveWhitespace == B.PreserveWhitespace && A.FontSize == B.FontSize && A.FontStyles == B.FontStyles &&
         A.FontColor == B.FontColor && A.BackgroundColor == B.BackgroundColor && A.StrikeThrough == B.StrikeThrough &&
         A.LineHeight == B.LineHeight && A.LetterSpacing == B.LetterSpacing &&
         A.FontFamily.compare(B.FontFamily, Qt::CaseInsensitive) == 0 &&
         A.LinkHref.compare(B.LinkHref, Qt::CaseInsensitive) == 0 && Near(A.Rect.top(), B.Rect.top()) &&
         Near(A.Rect.bottom(), B.Rect.bottom()) && Near(A.Rect.right(), B.Rect.left());
}

bool MergeContinuousTextTokens(const THtmlPaintItem& AOld, THtmlPaintItem& ANew, bool AEditable)
{
  // Runs just when an edit has left more tokens than before. The old count is a trigger, not a
  // target: all tokens that can merge do, even if fewer remain than AOld had.
  if (!AEditable || ANew.TextTokens.size() <= AOld.TextTokens.size()) return false;
  std::vector<THtmlTextLayoutToken> Out;
  Out.reserve(ANew.TextTokens.size());
  for (const THtmlTextLayoutToken& T : ANew.TextTokens) {
    // The comparison is with the merged token so far, so whole chains collapse: source ranges
    // 0..4, 4..6 and 6..9 become one token of length 9.
    if (Out.empty() || !CanMergeTextTokens(Out.back(), T)) {
      Out.push_back(T);
      continue;
    }
    THtmlTextLayoutToken& L = Out.back();
    L.Text += T.Text;
    // Just the right edge moves; the left edge, top and bottom stay those of the first token.
    L.Rect.setRight(T.Rect.right());
    // The length must grow with the text, because the next adjacency test adds it to the offset.
    L.SourceTextLength += T.SourceTextLength;
    L.CollapsedTrailingWidth += T.CollapsedTrailingWidth;
    L.ClusterCount += T.ClusterCount;
    // The result is collapsible whitespace if both parts are, while one part with complex
    // clusters, bidi controls or complex shaping is enough to mark the whole.
    L.IsCollapsibleWhitespace = L.IsCollapsibleWhitespace && T.IsCollapsibleWhitespace;
    L.HasComplexClusters = L.HasComplexClusters || T.HasComplexClusters;
    L.HasBidiControls = L.HasBidiControls || T.HasBidiControls;
    L.NeedsComplexShaping = L.NeedsComplexShaping || T.NeedsComplexShaping;
    THtmlTokenShaping& LS = L.EditShaping();
    LS.ShapingRunCount += T.Shaping().ShapingRunCount;
    // The run signatures are joined in text order, so "a" and "b" give "a|b".
    LS.ShapingRunSignature += QLatin1Char('|') + T.Shaping().ShapingRunSignature;
  }
  // Nothing was merged, so ANew keeps its own token list and the caller is told that it is
  // unchanged.
  if (Out.size() >= ANew.TextTokens.size()) return false;
  ANew.TextTokens = std::move(Out);
  return true;
}

bool SameRectWithin(const QRectF& A, const QRectF& B)
{
  // Containment is tested both ways, as one direction alone would accept a small rectangle inside
  // a large one.
  return RectContainsRect(A, B, 0.5f) && RectContainsRect(B, A, 0.5f);
}

// The root and text-token signatures of every item outside AChanged, from the current fragments;
// those of AChanged computed once, old token signatures kept where the token's fields are kept.
void KeepSignaturesOfUnchangedItems(THtmlViewerSceneState& S, const QList<int32_t>& AChanged,
                                    const QList<std::vector<THtmlTextLayoutToken>>* AOldTokens,
                                    const QList<qsizetype>* AKept)
{
  const int32_t Count = int32_t(S.Items.size());
  // Both lists are reset to one empty entry per item. They stay empty if the root map below does
  // not match the items, and no older signatures survive the call.
  S.ReusedRootSignatures = QList<QString>(Count);
  S.ReusedTokenSignatures = QList<QList<THtmlResumeSignature>>(Count);
  if (S.ItemRootFragmentIndexes.size() != Count) return;
  for (int32_t I = 0; I < Count; ++I) {
    const int32_t R = S.ItemRootFragmentIndexes[I];
    // Changed items are copied here as well; the last loop overwrites their entries.
    if (Valid(S.LayoutFragments, R)) S.ReusedRootSignatures[I] = S.LayoutFragments[R].ResumeSignature.ToString();
  }
  // Gathers the signatures of the root's direct text tokens in fragment order, which is what lets
  // them be paired with tokens by position later.
  for (const THtmlLayoutFragment& F : S.LayoutFragments)
    if (F.Kind == mlfTextToken && Valid(S.ReusedTokenSignatures, F.ItemIndex) &&
        F.ParentIndex == S.ItemRootFragmentIndexes[F.ItemIndex])
      S.ReusedTokenSignatures[F.ItemIndex].append(F.ResumeSignature);
  // The old token lists run parallel to AChanged. If they are absent or of another length, every
  // token signature of the changed items is computed anew.
  const bool HasOld = AOldTokens && AOldTokens->size() == AChanged.size();
  for (qsizetype C = 0; C < AChanged.size(); ++C) {
    const int32_t I = AChanged[C];
    if (!Valid(S.ReusedRootSignatures, I)) continue;
    const std::vector<THtmlTextLayoutToken>* Old = HasOld ? &(*AOldTokens)[C] : nullptr;
    // Taken out first, because the same slot is refilled with the new signatures below.
    const QList<THtmlResumeSignature> OldSignatures = std::move(S.ReusedTokenSignatures[I]);
    // Signatures and old tokens are paired by index, so with 5 tokens and 4 signatures none can be
    // matched and the old list is ignored.
    if (Old && OldSignatures.size() != qsizetype(Old->size())) Old = nullptr;
    // The number of leading tokens the caller declares unchanged, with a negative count read as 0.
    // With 3 kept out of 5, tokens 0 to 2 are reused without comparison, and 3 and 4 are reused if
    // their signature fields match.
    const size_t Same =
        Old && AKept && AKept->size() == AChanged.size() ? size_t(std::max<qsizetype>(0, (*AKept)[C])) : 0;
    const std::vector<THtmlTextLayoutToken>& Tokens = S.Items[I].TextTokens;
    QList<QString> Signatures, Texts;
    Signatures.reserve(qsizetype(Tokens.size()));
    Texts.reserve(qsizetype(Tokens.size()));
    QList<THtmlResumeSignature>& Kept = S.ReusedTokenSignatures[I];
    Kept.clear();
    Kept.reserve(qsizetype(Tokens.size()));
    for (size_t K = 0; K < Tokens.size(); ++K) {
      // A kept token keeps its signature as held, not parsed again from its text.
      if (Old && K < Old->size() && (K < Same || SameTextTokenSignature((*Old)[K], Tokens[K]))) {
        const THtmlResumeSignature& Held = OldSignatures[qsizetype(K)];
        const qsizetype P = Signatures.size();
        // The text made in an earlier pass is reused when the signature at the same position is
        // equal; otherwise it is produced again from the held one. One entry is added per token,
        // so P equals K.
        const bool Signed = P < S.SignedTokenSignatures.size() && P < S.SignedTokenTexts.size() &&
                            S.SignedTokenSignatures[P] == Held;
        Signatures.append(Signed ? S.SignedTokenTexts[P] : Held.ToString());
        Kept.append(Held);
        Texts.append(Signatures.last());
      } else {
        Signatures.append(TextTokenSignature(Tokens[K]));
        Kept.append(Signatures.last());
        Texts.append(Kept.last().ToString());
      }
    }
    // The cache holds one item at a time, the last one signed. An entry left by another item does
    // no harm, since it is compared by value before use.
    S.SignedTokenSignatures = Kept;
    S.SignedTokenTexts = std::move(Texts);
    // Built from the token signatures just gathered, so they are not computed a second time for
    // the root.
    S.ReusedRootSignatures[I] = PaintItemSignature(S.Items[I], Signatures);
  }
}
