// The partial relayout of the viewport's layout phase: the items named by layout-dirty fragments
// are rebuilt with the scene's own builders, placed the way the full scene build places them,
// checked against the items they replace, and written back; in an editable update the blocks
// after a grown or shrunk item are placed again below it by the flow's own steps. Anything that cannot be shown to equal the full
// build rejects the attempt, and the caller builds the whole scene.
#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"
#include "html/scene/FvHtml.Scene.FloatBands.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.SelectionIndex.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/scene/FvHtml.Scene.TableItems.h"
#include "html/viewer/control/FvHtml.Viewer.PartialRelayout.h"
#include "html/viewer/control/FvHtml.Viewer.Selection.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

template <typename T>
bool Valid(const QList<T>& AList, int32_t AIndex)
{
  return AIndex >= 0 && AIndex < AList.size();
}

bool Near(double A, double B, double ATolerance = 0.5) { return std::fabs(A - B) <= ATolerance; }

QString BoolText(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

bool EnclosesPath(const QString& AOuter, const QString& AInner)
{
  return !AOuter.isEmpty() && AInner.size() > AOuter.size() && AInner[AOuter.size()] == u'/' && AInner.startsWith(AOuter);
}

// The scene build draws a container without nested HTML as a box that grows with the blocks
// inside it and moves them with its own offsets; such blocks are left to the full build.
bool BlockInsideBox(const QList<THtmlLayoutBlock>& ABlocks, int32_t ABlock)
{
  const THtmlLayoutBlock& B = ABlocks[ABlock];
  for (int32_t J = 0; J < ABlock; ++J) {
    const THtmlLayoutBlock& O = ABlocks[J];
    if (O.Kind != mlbContainer || !O.NestedHtml.trimmed().isEmpty()) continue;
    if (EnclosesPath(O.SourceNodePath, B.SourceNodePath) || O.SourceNodePath == B.ParentNodePath ||
        EnclosesPath(O.SourceNodePath, B.ParentNodePath))
      return true;
  }
  return false;
}

// Items the scene build emits beside their owner (form controls of tokens and cells) keep the
// item array in step with the blocks only when nothing of the kind is there.
bool ItemEmitsCompanions(const THtmlPaintItem& AItem)
{
  for (const THtmlTextLayoutToken& T : AItem.TextTokens)
    if (T.Kind == mlrFormControl || T.FormControlKind != hfckNone) return true;
  for (const THtmlLayoutCell& C : AItem.CellItems)
    if (CellHasFormControl(C)) return true;
  return false;
}

bool IsTableKind(THtmlPaintItemKind AKind) { return AKind == mpiTableRow || AKind == mpiTableGroup; }

bool TextKind(THtmlPaintItemKind AKind) { return AKind == mpiText || AKind == mpiTableRow || AKind == mpiTableGroup; }

// A plain text token that draws the same pixels in both (its signed fields and its box).
bool SameDrawnToken(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B)
{
  return A.Kind == mlrText && B.Kind == mlrText && A.Rect == B.Rect && A.IsEditorPlaceholder == B.IsEditorPlaceholder &&
         A.InlineBoxes.isEmpty() && B.InlineBoxes.isEmpty() && SameTextTokenSignature(A, B);
}

// What a changed item repaints. A text item that kept its box: the boxes of its changed tokens,
// old and new (each token is drawn on its own), with room for glyphs outside them; a token in an
// inline box its line across the item, as the box's chrome spans its tokens; otherwise all the
// item covered before and covers now. The first AKept tokens are known to be the same.
QRectF ChangedItemDamage(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew, size_t AKept)
{
  const QRectF All = ComputePaintItemBounds(AOld).united(ComputePaintItemBounds(ANew));
  if (AOld.Kind != mpiText || ANew.Kind != mpiText || AOld.Rect != ANew.Rect || AOld.HasTransform ||
      ANew.HasTransform || AOld.TextTokens.empty() || ANew.TextTokens.empty())
    return All;
  QRectF Damage;
  const auto AddLine = [&](const THtmlTextLayoutToken& T) {
    const qreal Room = HtmlTokenInkRoom(T);
    if (!T.InlineBoxes.isEmpty() || !std::isfinite(T.Rect.left()) || !std::isfinite(T.Rect.right()))
      Damage = Damage.united(QRectF(QPointF(All.left(), T.Rect.top() - Room), QPointF(All.right(), T.Rect.bottom() + Room)));
    else
      Damage = Damage.united(T.Rect.adjusted(-Room, -Room, Room, Room));
  };
  const size_t N = std::max(AOld.TextTokens.size(), ANew.TextTokens.size());
  for (size_t K = std::min(AKept, N); K < N; ++K) {
    const THtmlTextLayoutToken* A = K < AOld.TextTokens.size() ? &AOld.TextTokens[K] : nullptr;
    const THtmlTextLayoutToken* B = K < ANew.TextTokens.size() ? &ANew.TextTokens[K] : nullptr;
    if (A && B && SameDrawnToken(*A, *B)) continue;
    if (A) AddLine(*A);
    if (B) AddLine(*B);
  }
  return Damage;
}

// The selection tokens of one item without a copy of it (its token list can be long): the
// item is lent to a list of one and given back, also when the collection raises.
THtmlSelectableTextTokens TokensOfItem(THtmlPaintItem& AItem, const IHtmlSceneViewport* AViewport,
                                       const QString& AEmbeddedStyles)
{
  struct TLent {
    THtmlPaintItem& Item;
    QList<THtmlPaintItem> List;
    ~TLent()
    {
      if (!List.isEmpty()) Item = std::move(List.front());
    }
  } Lent{AItem, {}};
  Lent.List.reserve(1);
  Lent.List.append(std::move(AItem));
  return BuildSelectableTextTokens(Lent.List, AViewport, AEmbeddedStyles);
}

// Built again in place, the item has every box where it had it.
bool SamePlacement(const THtmlPaintItem& A, const THtmlPaintItem& B)
{
  if (A.Rect != B.Rect || A.TextTokens.size() != B.TextTokens.size() || A.TableRowRects != B.TableRowRects ||
      A.CellRects != B.CellRects || A.TableCells.size() != B.TableCells.size())
    return false;
  for (size_t K = 0; K < A.TextTokens.size(); ++K)
    if (A.TextTokens[K].Rect != B.TextTokens[K].Rect) return false;
  for (qsizetype K = 0; K < A.TableCells.size(); ++K)
    if (A.TableCells[K].Rect != B.TableCells[K].Rect) return false;
  return true;
}

}  // namespace

bool THtmlViewerViewport::TryShiftFollowingItems(int32_t AItem, int32_t ABlock, const THtmlPaintItem& AOld,
                                                 const THtmlPaintItem& ANew, float AFlowBottom,
                                                 int32_t ACandidateCount, bool AHasFloats,
                                                 const THtmlLayoutKernel& AKernel, QList<int32_t>& AShifted)
{
  if (!FEditUpdate.TextUpdateActive || AHasFloats || ACandidateCount != 1) return false;
  if (AOld.Kind != ANew.Kind || !TextKind(AOld.Kind)) return false;
  if (!Near(AOld.Rect.left(), ANew.Rect.left()) || !Near(AOld.Rect.top(), ANew.Rect.top())) return false;
  if (AOld.Kind == mpiText && !Near(AOld.Rect.width(), ANew.Rect.width())) return false;
  for (const THtmlLayoutBlock& B : FScene.Blocks)
    if (IsAbsolutelyPositioned(B)) return false;

  const THtmlLayoutKernel& Kernel = AKernel;
  QRectF OldOuter, OldContent, NewOuter, NewContent;
  if (!TryGetBlockFragmentRects(FScene.LayoutKernel, ABlock, OldOuter, OldContent) ||
      !TryGetBlockFragmentRects(Kernel, ABlock, NewOuter, NewContent))
    return false;
  if (!Near(OldOuter.left(), NewOuter.left()) || !Near(OldOuter.top(), NewOuter.top()) ||
      !Near(OldOuter.width(), NewOuter.width()))
    return false;
  // The kernel estimates line boxes its own way (its line step need not be the text layout's),
  // so there what follows must move by the block's kernel growth.
  const double KernelDy = NewOuter.bottom() - OldOuter.bottom();
  // Moved by one delta, a position is not the float sum the flow makes of the sizes above it
  // (nor are the lines inside): each following item is placed again by the flow's own steps
  // from the changed item's bottom on, and built again there by the builder the flow uses.
  const float Width = DocumentViewportWidth();
  THtmlBlockFlowContext Flow;
  InitBlockFlowContext(Flow);
  // After an item, as the flow's branch that built it (text, block item, table) leaves it.
  enum TBuilt { bText, bBlockItem, bTable };
  const auto Settle = [&Flow](const THtmlLayoutBlock& B, const THtmlPaintItem& AItem, TBuilt ABuilt,
                              float AItemFlowBottom) {
    const float Bottom = float(AItem.Rect.bottom());
    Flow.TopPos = Bottom;
    if (ABuilt == bText)
      Flow.PendingBottomMargin = B.MarginBottom;
    else
      Flow.PendingBottomMargin = B.MarginBottom + std::max(0.0f, AItemFlowBottom - Bottom);
    Flow.PreviousCollapsible =
        (ABuilt != bTable || B.Kind == mlbTableRow) && CollapsesWithSiblings(B) && !B.MarginBottomHoldsChrome;
  };
  {
    // A table's bottom margin is its last row's, as the flow takes it.
    const qsizetype End = std::min<qsizetype>(ABlock + std::max(1, ANew.SourceBlockCount) - 1, FScene.Blocks.size() - 1);
    THtmlLayoutBlock B = FScene.Blocks[ANew.Kind == mpiTableGroup ? End : ABlock];
    PrepareSceneFlowBlock(B, Width, this, FScene.LayoutKernel, int32_t(ANew.Kind == mpiTableGroup ? End : ABlock));
    Settle(B, ANew, ANew.Kind == mpiText ? bText : bTable, AFlowBottom);
  }
  const THtmlTableGroupMetricsMap Metrics;
  const THtmlTextFlowExclusions NoExclusions;
  QList<int32_t> Moved;
  QList<THtmlPaintItem> Placed;
  float OldBottom = float(AOld.Rect.bottom()), NewBottom = float(ANew.Rect.bottom());  // the item above
  int32_t NextBlock = ABlock + std::max(1, ANew.SourceBlockCount);
  for (int32_t J = AItem + 1; J < FScene.Items.size(); ++J) {
    const THtmlPaintItem& Old = FScene.Items[J];
    const int32_t Bj = Old.SourceBlockIndex;
    if (Bj < NextBlock || !Valid(FScene.Blocks, Bj) || ItemEmitsCompanions(Old)) return false;
    // Blocks without an item between two items only pass their margins on.
    for (; NextBlock < Bj; ++NextBlock) {
      THtmlLayoutBlock E = FScene.Blocks[NextBlock];
      PrepareSceneFlowBlock(E, Width, this, FScene.LayoutKernel, NextBlock);
      // A cleared one may move below floats: the whole flow's to place.
      if (!IsEmptyCollapsibleBlock(E) || E.ClearKind != mcNone) return false;
      PassEmptyCollapsibleBlock(Flow, E);
    }
    THtmlLayoutBlock B = FScene.Blocks[Bj];
    PrepareSceneFlowBlock(B, Width, this, FScene.LayoutKernel, Bj);
    // Offsets, floats and boxes around blocks are the whole flow's to place.
    if (B.PositionKind != mpStatic || Old.PositionKind != mpStatic || B.FloatKind != mfNone ||
        (B.Kind == mlbContainer && B.NestedHtml.trimmed().isEmpty()) || IsEmptyCollapsibleBlock(B))
      return false;
    QRectF A, AC, K, KC;
    if (!TryGetBlockFragmentRects(FScene.LayoutKernel, Bj, A, AC) || !TryGetBlockFragmentRects(Kernel, Bj, K, KC))
      return false;
    if (!Near(A.width(), K.width()) || !Near(A.height(), K.height())) return false;
    // The kernel must move it alike, or the blocks are not simply stacked.
    if (!Near(K.top() - A.top(), KernelDy)) return false;
    if (!std::isfinite(K.left()) || !std::isfinite(K.top()) || !std::isfinite(K.width()) || !std::isfinite(K.height()))
      return false;
    float TopBefore = 0, PendingBefore = 0;
    AdvancePastTopMargin(Flow, B, TopBefore, PendingBefore);
    ApplyBlockClear(Flow, B.ClearKind);
    PruneFlowFloats(Flow);
    const float Y = Flow.TopPos;
    // The flow retraced here is the one that placed the item: its gap to the item above is the
    // one it had (up to rounding; a margin rule missed here would be off by a margin).
    if (!Near(Y - NewBottom, float(Old.Rect.top()) - OldBottom, 0.05))
      return false;
    // Without floats the float-free band is the whole width at the flow's position.
    const bool Boxed = BlockNeedsFloatFreeBand(B);
    float X = 0, W = Width;
    if (Boxed || B.Kind >= mlbTableRow) ResolveFlowBlockBox(B, K, Width, true, X, W);
    THtmlPaintItem New;
    float FlowBottom = 0;
    int Last = Bj;
    TBuilt Built = bBlockItem;
    if (BuildBlockPaintItem(B, Y, X, W, true, this, Kernel, Bj, New, FlowBottom)) {
    } else if (BuildTableGroupItem(FScene.Blocks, Bj, Y, X, W, 0, Width, &Metrics, this, Kernel, New, Last,
                                   FlowBottom)) {
      Built = bTable;
      New.ZIndex = B.ZIndex;
      New.PositionKind = B.PositionKind;
    } else {
      Built = bText;
      float TX = 0, TW = 0, CW = 0;
      if (Boxed)
        ResolveBlockInlinePlacement(B, X, W, Kernel, Bj, TX, TW, CW);
      else
        ResolveBlockInlinePlacement(B, 0, Width, Kernel, Bj, TX, TW, CW);
      BuildTextPaintItem(New, B, TX, Y, TW, NoExclusions);
    }
    // The same item, moved: its kind, blocks, children and size.
    if (New.Kind != Old.Kind || Last - Bj + 1 != std::max(1, Old.SourceBlockCount) ||
        New.TextTokens.size() != Old.TextTokens.size() || New.TableRowRects.size() != Old.TableRowRects.size() ||
        New.CellRects.size() != Old.CellRects.size() || New.TableCells.size() != Old.TableCells.size() ||
        (New.Kind == mpiContainer && New.HasEscapingPositiveZIndex) || ItemEmitsCompanions(New) ||
        !Near(New.Rect.left(), Old.Rect.left() + (K.left() - A.left())) || !Near(New.Rect.width(), Old.Rect.width()) ||
        !Near(New.Rect.height(), Old.Rect.height()))
      return false;
    New.SourceBlockIndex = Bj;
    New.SourceBlockCount = Old.SourceBlockCount;
    New.PaintOrder = Old.PaintOrder;
    if (Built == bTable && Last > Bj) {
      THtmlLayoutBlock End = FScene.Blocks[Last];
      PrepareSceneFlowBlock(End, Width, this, FScene.LayoutKernel, Last);
      Settle(End, New, Built, FlowBottom);
    } else {
      Settle(B, New, Built, FlowBottom);
    }
    NextBlock = Bj + std::max(1, Old.SourceBlockCount);
    OldBottom = float(Old.Rect.bottom());
    NewBottom = float(New.Rect.bottom());
    // Only the width above changed: this item stays as it is.
    if (SamePlacement(Old, New)) continue;
    Moved.append(J);
    Placed.append(std::move(New));
  }
  // Written only now: a refusal above leaves the scene as it was.
  for (qsizetype K = 0; K < Moved.size(); ++K) FScene.Items[Moved[K]] = std::move(Placed[K]);
  AShifted.append(Moved);
  return true;
}

bool THtmlViewerViewport::TryRelayoutPartialLine(const THtmlLayoutBlock& B, const THtmlPaintItem& AOld, float AX,
                                                 float AY, float AWidth, THtmlPaintItem& ANew,
                                                 size_t& AKeptTokens) const
{
  const THtmlViewerEditUpdateState& E = FEditUpdate;
  const THtmlTextSourceRange& R = E.Range;
  if (!E.TextUpdateActive || E.AuthoritativeBlockUpdateActive || R.StartNodeId == 0 || R.StartNodeId != R.EndNodeId ||
      R.StartTextOffset != R.EndTextOffset)
    return false;
  if (E.Replacement.isEmpty() || E.Replacement.contains(u'\n') || E.Replacement.contains(u'\r') ||
      E.Replacement.contains(QChar(0x2029)))
    return false;
  if (B.Runs.size() != 1 || AOld.TextTokens.empty() || AOld.Kind != mpiText) return false;
  // Heights the block fixes, markers and indents that only the first line takes, and lines
  // whose order the bidi algorithm decides are left to the whole layout.
  if (B.HeightPx > 0 || B.HasMaxHeightPx || B.FormControlKind != hfckNone || !B.ListMarkerText.isEmpty() ||
      B.TextIndent != 0 || B.TextDirection == mtdRtl || B.TextAlign == mtaJustify)
    return false;
  const THtmlLayoutRun& Run = B.Runs.front();
  if (Run.Kind != mlrText || Run.SourceNodeId != R.StartNodeId || Run.IsStructuralBreak || Run.IsTabStop ||
      Run.IsEditorPlaceholder || Run.PreserveLineBreaks || Run.PreserveWhitespace || Run.TextDirection == mtdRtl)
    return false;
  // The caret stood at the end of the run's former text.
  if (R.StartTextOffset != Run.SourceTextOffset + Run.Text.size() - E.Replacement.size()) return false;
  const auto& Tokens = AOld.TextTokens;
  const THtmlTextLayoutToken& Last = Tokens.back();
  if (Last.Kind != mlrText || Last.SourceNodeId != R.StartNodeId || Last.IsStructuralBreak || Last.IsTabStop ||
      Last.SourceParagraphIndex != 0 || Last.TextDirection == mtdRtl)
    return false;
  // The first token of the last line; a paragraph of one line is laid out whole.
  size_t K = Tokens.size() - 1;
  while (K > 0 && Near(Tokens[K - 1].Rect.top(), Last.Rect.top())) --K;
  if (K == 0) return false;
  const THtmlTextLayoutToken& L = Tokens[K];
  if (L.Kind != mlrText || L.SourceNodeId != R.StartNodeId || L.IsCollapsibleWhitespace) return false;
  const std::vector<THtmlParagraph> Paragraphs = BuildBlockParagraphs(B);
  if (Paragraphs.size() != 1 || Paragraphs.front().Fragments.size() != 1) return false;
  const THtmlParagraphFragment& Fragment = Paragraphs.front().Fragments.front();
  if (Fragment.SourceNodeId != R.StartNodeId || L.SourceFragmentIndex != 0) return false;
  const int D = L.SourceTextOffset - Fragment.SourceTextOffset;
  if (D <= 0 || D > Fragment.Text.size() || !QStringView(Fragment.Text).mid(D).startsWith(L.Text)) return false;

  const float PL = std::max(0.0f, B.PaddingLeft), PT = std::max(0.0f, B.PaddingTop);
  const float PR = std::max(0.0f, B.PaddingRight), PB = std::max(0.0f, B.PaddingBottom);
  if (!std::isfinite(AX) || !std::isfinite(AY) || !(AWidth - PL - PR > 0)) return false;
  if (!Near(AOld.Rect.left(), AX, 0.001) || !Near(AOld.Rect.top(), AY, 0.001) ||
      !Near(AOld.Rect.width(), AWidth, 0.001))
    return false;
  const float FontSize = DefaultBlockFontSize(B);
  // Without a line height the line box is as tall as its tallest token (one run: all alike),
  // whatever that font's metrics make it (Arial's is below 1.2 em).
  const float LineHeight = L.LineHeight > 0   ? L.LineHeight
                           : B.LineHeight > 0 ? B.LineHeight
                           : L.Rect.height() > 0 ? float(L.Rect.height())
                                                 : std::max(1.0f, FontSize * 1.2f);
  const float LineTop = float(L.Rect.top()) - std::max(0.0f, LineHeight - float(L.Rect.height())) * 0.5f;

  THtmlLineLayoutParams P;
  P.Bounds = QRectF(QPointF(AX + PL, LineTop), QPointF(AX + AWidth - PR, LineTop));
  P.DefaultFontSize = FontSize;
  P.DefaultFontFamily = B.FontFamily;
  P.DefaultFontColor = B.FontColor;
  P.TextAlign = B.TextAlign;
  P.DefaultLineHeight = std::max(0.0f, B.LineHeight);
  P.NormalLineStrut = B.FontSize > 0;
  P.QuirkyLineStrut = !B.StandardsMode;
  P.Resume = true;
  P.ResumeToken.ParagraphIndex = 0;
  P.ResumeToken.FragmentIndex = 0;
  P.ResumeToken.FragmentTextOffset = D;
  P.ResumeToken.TextDirection = L.TextDirection;
  P.ResumeToken.EmbeddingLevelHint = L.EmbeddingLevelHint;
  P.ResumeToken.BidiContextDepth = L.BidiContextDepth;
  THtmlLineLayoutResult Laid = LayoutParagraphLinesWithSharedMetrics(Paragraphs, std::move(P));
  if (Laid.Tokens.empty() || Laid.Truncated) return false;
  // The line starts where it did: otherwise its top was not the one the whole layout uses.
  const THtmlTextLayoutToken& First = Laid.Tokens.front();
  if (First.SourceTextOffset != L.SourceTextOffset || !Near(First.Rect.top(), L.Rect.top(), 0.001) ||
      !Near(First.Rect.left(), L.Rect.left(), 0.001))
    return false;
  const float Bottom = AY + std::max(0.0f, LineTop + Laid.ContentHeight - (AY + PT)) + PT + PB;
  if (Bottom < AY) return false;
  ANew = AOld;
  ANew.TextTokens.resize(K);
  ANew.TextTokens.insert(ANew.TextTokens.end(), std::make_move_iterator(Laid.Tokens.begin()),
                         std::make_move_iterator(Laid.Tokens.end()));
  ANew.HasTextBreakToken = false;
  ANew.TextBreakToken = THtmlTextLayoutBreakToken();
  ANew.Rect = QRectF(QPointF(AX, AY), QPointF(AX + AWidth, Bottom));
  AKeptTokens = K;
  return true;
}

namespace {

// Node ids of an old build and the ids a new build gives the same nodes.
using TNodeIdMap = std::vector<std::pair<uint64_t, uint64_t>>;

// AOld is taken as ANew in AMap; false where it is already taken as another id, or where only
// one of them names a node.
bool MapNodeId(TNodeIdMap& AMap, uint64_t AOld, uint64_t ANew)
{
  if ((AOld == 0) != (ANew == 0)) return false;
  for (const auto& [O, N] : AMap)
    if (O == AOld) return N == ANew;
  AMap.emplace_back(AOld, ANew);
  return true;
}

// With AIds, the runs may name other nodes than before, each old id always the same new one:
// AIds gets the pairs.
bool SameRunsForTokens(const QList<THtmlLayoutRun>& A, const QList<THtmlLayoutRun>& B, TNodeIdMap* AIds = nullptr)
{
  if (A.size() != B.size()) return false;
  for (qsizetype K = 0; K < A.size(); ++K) {
    const THtmlLayoutRun& X = A[K];
    const THtmlLayoutRun& Y = B[K];
    if (AIds ? !MapNodeId(*AIds, X.SourceNodeId, Y.SourceNodeId) : X.SourceNodeId != Y.SourceNodeId) return false;
    if (X.Kind != Y.Kind || X.Text != Y.Text ||
        X.SourceTextOffset != Y.SourceTextOffset || X.SourceTextLength != Y.SourceTextLength ||
        X.IsEditorPlaceholder != Y.IsEditorPlaceholder || X.IsStructuralBreak != Y.IsStructuralBreak ||
        X.IsTabStop != Y.IsTabStop || X.FontColor != Y.FontColor || X.FontSize != Y.FontSize ||
        X.FontFamily != Y.FontFamily || X.LinkHref != Y.LinkHref)
      return false;
  }
  return true;
}

// Cell I of two builds of a table gives the same selection tokens: the same box, place in the
// grid, content and node ids. With AIds, the same but for its node ids, each old one always
// becoming the same new one (AIds gets them); nested HTML is not taken so.
bool SameCellForTokens(const THtmlPaintItem& A, const THtmlPaintItem& B, qsizetype I, TNodeIdMap* AIds = nullptr)
{
  const THtmlPaintTableCellMeta& M = A.TableCells[I];
  const THtmlPaintTableCellMeta& N = B.TableCells[I];
  const THtmlLayoutCell& X = A.CellItems[I];
  const THtmlLayoutCell& Y = B.CellItems[I];
  // A renumbered cell (a row or section tag added above) differs in its node ids alone: they are
  // looked at first, before the texts.
  if (!AIds) {
    if (X.ImageSourceNodeId != Y.ImageSourceNodeId || X.Runs.size() != Y.Runs.size()) return false;
    for (qsizetype K = 0; K < X.Runs.size(); ++K)
      if (X.Runs[K].SourceNodeId != Y.Runs[K].SourceNodeId) return false;
  }
  const QString NoText;
  return A.CellRects[I] == B.CellRects[I] && M.Rect == N.Rect && M.RowIndex == N.RowIndex &&
         M.LastRowIndex == N.LastRowIndex && M.ColumnIndex == N.ColumnIndex && M.CellIndex == N.CellIndex &&
         M.ColSpan == N.ColSpan && M.RowSpan == N.RowSpan && M.IsSpanContinuation == N.IsSpanContinuation &&
         M.HasTextBreakToken == N.HasTextBreakToken && M.HasClippedText == N.HasClippedText &&
         (I < A.Cells.size() ? A.Cells[I] : NoText) == (I < B.Cells.size() ? B.Cells[I] : NoText) &&
         X.Text == Y.Text && X.ContentHtml == Y.ContentHtml && X.NestedHtml == Y.NestedHtml &&
         (!AIds || X.NestedHtml.trimmed().isEmpty()) && X.ImageUrl == Y.ImageUrl &&
         (AIds ? MapNodeId(*AIds, X.ImageSourceNodeId, Y.ImageSourceNodeId)
               : X.ImageSourceNodeId == Y.ImageSourceNodeId) &&
         X.VisibilityHidden == Y.VisibilityHidden && X.IsSpanContinuation == Y.IsSpanContinuation &&
         X.FontColor == Y.FontColor && SameRunsForTokens(X.Runs, Y.Runs, AIds);
}

// The tokens ATokens[AFrom, ATo) of cell AI of AItem name only its nodes (none where its nested
// HTML gives them).
bool TokensNameCellNodes(const THtmlSelectableTextTokens& ATokens, qsizetype AFrom, qsizetype ATo,
                         const THtmlPaintItem& AItem, qsizetype AI)
{
  const THtmlLayoutCell& C = AItem.CellItems[AI];
  if (!C.NestedHtml.trimmed().isEmpty()) return true;
  for (qsizetype K = AFrom; K < ATo; ++K) {
    const uint64_t Id = ATokens[size_t(K)].SourceNodeId;
    if (Id == 0 || Id == C.ImageSourceNodeId) continue;
    if (std::none_of(C.Runs.cbegin(), C.Runs.cend(), [Id](const THtmlLayoutRun& R) { return R.SourceNodeId == Id; }))
      return false;
  }
  return true;
}

// Starts, as THtmlCellTokenStarts holds them, that can belong to a list of ATokenCount tokens.
bool PlausibleStarts(const std::vector<qsizetype>& AStarts, qsizetype ACells, qsizetype ATokenCount)
{
  if (qsizetype(AStarts.size()) != ACells + 1 || AStarts.front() < 0 || AStarts.back() > ATokenCount) return false;
  return std::is_sorted(AStarts.cbegin(), AStarts.cend());
}

qsizetype CellCount(const THtmlPaintItem& AItem)
{
  return std::min({AItem.CellItems.size(), AItem.CellRects.size(), AItem.TableCells.size()});
}

// Where ARun occurs in ATokens: its one start, or -1.
qsizetype FindTokenRun(const THtmlSelectableTextTokens& ATokens, const THtmlSelectableTextTokens& ARun)
{
  if (ARun.empty() || ARun.size() > ATokens.size()) return -1;
  qsizetype Start = -1;
  for (size_t P = 0; P + ARun.size() <= ATokens.size(); ++P) {
    bool Match = true;
    for (size_t J = 0; J < ARun.size() && Match; ++J) {
      const THtmlSelectableTextToken& A = ATokens[P + J];
      const THtmlSelectableTextToken& B = ARun[J];
      Match = A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset == B.SourceTextOffset &&
              Near(A.Rect.left(), B.Rect.left()) && Near(A.Rect.top(), B.Rect.top()) && A.Text == B.Text;
    }
    if (!Match) continue;
    if (Start >= 0) return -1;
    Start = qsizetype(P);
  }
  return Start;
}

}  // namespace

void THtmlViewerViewport::ShiftCellTokenStarts(int32_t AExcept, qsizetype AFrom, qsizetype ATo, qsizetype ADelta)
{
  THtmlCellTokenStarts& All = FSelectionState.CellTokenStarts;
  for (auto It = All.begin(); It != All.end();) {
    std::vector<qsizetype>& Starts = It->second;
    if (It->first == AExcept || Starts.empty() || Starts.back() <= AFrom) {
      ++It;
    } else if (Starts.front() >= ATo) {
      for (qsizetype& P : Starts) P += ADelta;
      ++It;
    } else {
      // Tokens of this table were replaced: its starts are no longer known.
      It = All.erase(It);
    }
  }
}

bool THtmlViewerViewport::SpliceTableCellTokens(int32_t AItem, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew,
                                                double AFollowDy, qsizetype& AStart, std::vector<QRectF>& ARemoved,
                                                qsizetype& AInserted)
{
  THtmlSelectableTextTokens& Tokens = FSelectionState.Tokens;
  const auto Found = FSelectionState.CellTokenStarts.find(AItem);
  const qsizetype OldCount = CellCount(AOld), NewCount = CellCount(ANew);
  if (Found == FSelectionState.CellTokenStarts.end() ||
      !PlausibleStarts(Found->second, OldCount, qsizetype(Tokens.size())))
    return false;
  const std::vector<qsizetype>& Starts = Found->second;
  // Per cell: kept as it is, kept with its node ids renamed, or laid out again.
  enum TCellFate : uint8_t { cfKept, cfRenamed, cfBuilt };
  std::vector<TCellFate> Fates(size_t(NewCount), cfBuilt);
  std::vector<TNodeIdMap> Renames(static_cast<size_t>(OldCount));
  qsizetype First = NewCount, Last = -1;
  for (qsizetype I = 0; I < OldCount; ++I) {
    const qsizetype From = Starts[size_t(I)], To = Starts[size_t(I) + 1];
    // The list must hold this table's cells where the starts say.
    if (!TokensNameCellNodes(Tokens, From, To, AOld, I)) return false;
    if (SameCellForTokens(AOld, ANew, I)) {
      Fates[size_t(I)] = cfKept;
      continue;
    }
    TNodeIdMap& Ids = Renames[size_t(I)];
    bool Renamed = SameCellForTokens(AOld, ANew, I, &Ids);
    for (qsizetype K = From; K < To && Renamed; ++K) {
      const uint64_t Id = Tokens[size_t(K)].SourceNodeId;
      Renamed = Id == 0 || std::any_of(Ids.cbegin(), Ids.cend(), [Id](const auto& P) { return P.first == Id; });
    }
    Fates[size_t(I)] = Renamed ? cfRenamed : cfBuilt;
    First = std::min(First, I);
    Last = I;
  }
  if (NewCount > OldCount) {
    First = std::min(First, OldCount);
    Last = NewCount - 1;
  }
  if (Last < 0) {
    // No cell changed: only what follows the table moves.
    AStart = Starts.back();
    ARemoved.clear();
    AInserted = 0;
  } else {
    std::vector<bool> Build(size_t(NewCount), false);
    for (qsizetype I = First; I <= Last; ++I) Build[size_t(I)] = Fates[size_t(I)] == cfBuilt;
    std::vector<qsizetype> BuiltStarts;
    THtmlSelectableTextTokens Built =
        BuildTableCellSelectableTokens(ANew, First, Last, this, FEmbeddedStylesText, &Build, &BuiltStarts);
    if (qsizetype(BuiltStarts.size()) != Last - First + 2) return false;
    // The old tokens from the first changed cell to the last (to the table's end where cells
    // were added) give way to the kept, renamed and built cells' tokens.
    const qsizetype OldFrom = Starts[size_t(First)];
    const qsizetype OldTo = Starts[size_t(std::min(Last + 1, OldCount))];
    THtmlSelectableTextTokens Region;
    Region.reserve(size_t(OldTo - OldFrom) + Built.size());
    std::vector<qsizetype> NewStarts(Starts.begin(), Starts.begin() + First);
    NewStarts.reserve(size_t(NewCount) + 1);
    for (qsizetype I = First; I <= Last; ++I) {
      NewStarts.push_back(OldFrom + qsizetype(Region.size()));
      if (Fates[size_t(I)] == cfBuilt) {
        const auto B = Built.begin() + BuiltStarts[size_t(I - First)];
        Region.insert(Region.end(), std::make_move_iterator(B),
                      std::make_move_iterator(Built.begin() + BuiltStarts[size_t(I - First) + 1]));
        continue;
      }
      for (qsizetype K = Starts[size_t(I)]; K < Starts[size_t(I) + 1]; ++K) {
        Region.push_back(Tokens[size_t(K)]);
        if (Fates[size_t(I)] != cfRenamed) continue;
        uint64_t& Id = Region.back().SourceNodeId;
        for (const auto& [O, N] : Renames[size_t(I)])
          if (O == Id && Id != 0) {
            Id = N;
            break;
          }
      }
    }
    const qsizetype Delta = qsizetype(Region.size()) - (OldTo - OldFrom);
    if (NewCount > OldCount)
      NewStarts.push_back(OldFrom + qsizetype(Region.size()));
    else
      for (qsizetype I = Last + 1; I <= OldCount; ++I) NewStarts.push_back(Starts[size_t(I)] + Delta);
    ARemoved.clear();
    ARemoved.reserve(size_t(OldTo - OldFrom));
    for (qsizetype K = OldFrom; K < OldTo; ++K) ARemoved.push_back(Tokens[size_t(K)].Rect);
    const auto At = Tokens.begin() + OldFrom;
    if (Delta == 0) {
      std::move(Region.begin(), Region.end(), At);
    } else {
      const auto After = Tokens.erase(At, Tokens.begin() + OldTo);
      Tokens.insert(After, std::make_move_iterator(Region.begin()), std::make_move_iterator(Region.end()));
    }
    ShiftCellTokenStarts(AItem, OldFrom, OldTo, Delta);
    AStart = OldFrom;
    AInserted = qsizetype(Region.size());
    FSelectionState.CellTokenStarts[AItem] = std::move(NewStarts);
  }
  // What follows the table moved with its bottom.
  if (std::fabs(AFollowDy) > 0.001)
    for (auto It = Tokens.begin() + FSelectionState.CellTokenStarts[AItem].back(); It != Tokens.end(); ++It)
      It->Rect.translate(0, AFollowDy);
  ++FSelectionState.CellTokenSpliceCount;
  return true;
}

bool THtmlViewerViewport::SpliceTableSelectionTokens(int32_t AItem, const THtmlPaintItem& AOld,
                                                     const THtmlPaintItem& ANew, double AFollowDy, qsizetype& AStart,
                                                     std::vector<QRectF>& ARemoved, qsizetype& AInserted)
{
  // Only the cells: a caption's tokens or nested HTML would come after them.
  if (!AOld.TextTokens.empty() || !ANew.TextTokens.empty() || !AOld.NestedHtml.trimmed().isEmpty() ||
      !ANew.NestedHtml.trimmed().isEmpty() || AOld.VisibilityHidden || ANew.VisibilityHidden)
    return false;
  const qsizetype OldCount = CellCount(AOld), NewCount = CellCount(ANew);
  if (OldCount < 1 || NewCount < OldCount) return false;
  // Where the list says where each cell's tokens start, only the changed cells are laid out.
  if (SpliceTableCellTokens(AItem, AOld, ANew, AFollowDy, AStart, ARemoved, AInserted)) return true;
  // Otherwise the starts of this table are not known after the splice, nor those after it.
  FSelectionState.CellTokenStarts.clear();
  // From the first cell that changed to the last (to the table's end where cells were added),
  // so that the tokens after the spliced run belong to cells the edit left alone or to what
  // follows the table.
  qsizetype First = 0;
  while (First < OldCount && SameCellForTokens(AOld, ANew, First)) ++First;
  qsizetype Last = OldCount - 1;
  if (NewCount == OldCount && std::fabs(AFollowDy) <= 0.001)
    while (Last > First && SameCellForTokens(AOld, ANew, Last)) --Last;
  // The old and the new run are both converted: past half of a large table a rebuild of the
  // whole list costs less.
  constexpr qsizetype kSmallTableCells = 256;
  if (OldCount > kSmallTableCells && 2 * (Last + 1 - First) > OldCount) return false;
  THtmlSelectableTextTokens& Tokens = FSelectionState.Tokens;
  qsizetype Start = -1, Removed = 0;
  if (First < OldCount) {
    const THtmlSelectableTextTokens Old = BuildTableCellSelectableTokens(AOld, First, Last, this, FEmbeddedStylesText);
    Start = FindTokenRun(Tokens, Old);
    Removed = qsizetype(Old.size());
  } else {
    // Only cells added after the last: they go after its tokens.
    qsizetype Anchor = OldCount - 1;
    THtmlSelectableTextTokens Last;
    for (; Anchor >= 0; --Anchor) {
      Last = BuildTableCellSelectableTokens(AOld, Anchor, Anchor, this, FEmbeddedStylesText);
      if (!Last.empty()) break;
    }
    const qsizetype At = Anchor < 0 ? -1 : FindTokenRun(Tokens, Last);
    if (At >= 0) Start = At + qsizetype(Last.size());
  }
  if (Start < 0 || Start + Removed > qsizetype(Tokens.size())) return false;
  const qsizetype NewLast = NewCount == OldCount ? Last : NewCount - 1;
  THtmlSelectableTextTokens New =
      First < NewCount ? BuildTableCellSelectableTokens(ANew, First, NewLast, this, FEmbeddedStylesText)
                       : THtmlSelectableTextTokens();
  const auto At = Tokens.begin() + Start;
  ARemoved.clear();
  for (auto It = At; It != At + Removed; ++It) ARemoved.push_back(It->Rect);
  const auto After = Tokens.erase(At, At + Removed);
  AInserted = qsizetype(New.size());
  const auto Tail = Tokens.insert(After, std::make_move_iterator(New.begin()), std::make_move_iterator(New.end())) +
                    AInserted;
  // What follows the table moved with its bottom.
  if (std::fabs(AFollowDy) > 0.001)
    for (auto It = Tail; It != Tokens.end(); ++It) It->Rect.translate(0, AFollowDy);
  AStart = Start;
  return true;
}

bool THtmlViewerViewport::PatchSelectionTokens(const QList<int32_t>& AItems, QList<THtmlPaintItem>& AOldItems,
                                               double AFollowDy)
{
  if (AItems.size() != AOldItems.size()) return false;
  const THtmlSceneTextMemoScope Memo(FTextMemo);
  // Worked on in place: the list is marked invalid until the end, so a failure leaves it to
  // the rebuild.
  THtmlSelectableTextTokens& Tokens = FSelectionState.Tokens;
  // The index follows each splice while it can; otherwise it is built once at the end.
  bool IndexFollows = FSelectionState.TokenIndex.TokenCount == qsizetype(Tokens.size());
  std::vector<QRectF> Removed;
  for (qsizetype K = 0; K < AItems.size(); ++K) {
    if (!Valid(FScene.Items, AItems[K])) return false;
    const THtmlPaintItem& NewItem = FScene.Items[AItems[K]];
    if (IsTableKind(AOldItems[K].Kind) && IsTableKind(NewItem.Kind)) {
      // A table is spliced from its first changed cell on, not converted as a whole.
      qsizetype Start = 0, Inserted = 0;
      if (!SpliceTableSelectionTokens(AItems[K], AOldItems[K], NewItem, AFollowDy, Start, Removed, Inserted))
        return false;
      // Tokens after the table moved with it: their bands are not known, unless there are none.
      // A splice of more tokens than the list holds (a table renumbered as a whole) costs the
      // patch more than a build does.
      IndexFollows = IndexFollows &&
                     (std::fabs(AFollowDy) <= 0.001 || Start + Inserted == qsizetype(Tokens.size())) &&
                     qsizetype(Removed.size()) + Inserted <= qsizetype(Tokens.size()) &&
                     PatchSelectionTokenIndex(FSelectionState.TokenIndex, Tokens, Start, Removed, Inserted);
      continue;
    }
    if (std::fabs(AFollowDy) > 0.001) return false;
    // The item's run, converted as the whole list is, must occur exactly once.
    const THtmlSelectableTextTokens Old = TokensOfItem(AOldItems[K], this, FEmbeddedStylesText);
    const qsizetype Start = FindTokenRun(Tokens, Old);
    if (Start < 0) return false;
    THtmlSelectableTextTokens New = TokensOfItem(FScene.Items[AItems[K]], this, FEmbeddedStylesText);
    if (New.empty()) return false;
    const auto At = Tokens.begin() + Start;
    const qsizetype Inserted = qsizetype(New.size());
    if (IndexFollows) {
      Removed.clear();
      for (auto It = At; It != At + qsizetype(Old.size()); ++It) Removed.push_back(It->Rect);
    }
    ShiftCellTokenStarts(-1, Start, Start + qsizetype(Old.size()), Inserted - qsizetype(Old.size()));
    if (New.size() == Old.size()) {
      std::move(New.begin(), New.end(), At);
    } else {
      const auto After = Tokens.erase(At, At + qsizetype(Old.size()));
      Tokens.insert(After, std::make_move_iterator(New.begin()), std::make_move_iterator(New.end()));
    }
    IndexFollows =
        IndexFollows && PatchSelectionTokenIndex(FSelectionState.TokenIndex, Tokens, Start, Removed, Inserted);
  }
  THtmlViewerSelectionState& S = FSelectionState;
  if (IndexFollows) {
    ++S.TokenIndexPatchCount;
  } else {
    S.TokenIndex = BuildSelectionTokenIndex(S.Tokens);
  }
  S.LogicalTextNodeIdsValid = false;
  FSelectionTokensValid = true;
  // The selection keeps its points, clamped to the patched list, as after a rebuild.
  if (S.Selection.Anchor.TokenIndex >= 0 && S.Selection.Active.TokenIndex >= 0)
    for (THtmlTextSelectionPoint* P : {&S.Selection.Anchor, &S.Selection.Active}) {
      P->TokenIndex = std::clamp<int32_t>(P->TokenIndex, 0, int32_t(S.Tokens.size()) - 1);
      P->TextOffset = std::clamp<int32_t>(P->TextOffset, 0, int32_t(S.Tokens[size_t(P->TokenIndex)].Text.size()));
    }
  return true;
}

bool THtmlViewerViewport::TryApplyPartialLayoutUpdate(bool AFast)
{
  QElapsedTimer Watch;
  Watch.start();
  FLastPartialLayoutRejectReason.clear();
  const auto Reject = [this](const QString& AReason) {
    FLastPartialLayoutRejectReason = AReason;
    return false;
  };
  if (AFast || FSceneUsesDeferredContentPlaceholders) return Reject(QStringLiteral("deferred-scene"));
  QList<int32_t> Candidates;
  QString Reason;
  if (!CollectPartialLayoutCandidates(FScene, Candidates, Reason))
    return Reject(Reason.isEmpty() ? QStringLiteral("eligibility") : Reason);
  const bool Editable = FEditUpdate.TextUpdateActive;
  const int64_t ProbeMs = Watch.elapsed();
  // In an editable update a valid token list is patched item by item at the end; otherwise it
  // is rebuilt on demand from the new items.
  const bool PatchSelection = Editable && FSelectionTokensValid;
  QList<THtmlPaintItem> OldCandidates;
  // The candidates' tokens before the change, whose signatures the unchanged ones keep.
  QList<std::vector<THtmlTextLayoutToken>> OldTokens;
  QList<qsizetype> KeptTokens;  // per candidate, as TryRelayoutPartialLine gives it
  InvalidateSelectionTokens();
  const int64_t SelectionMs = Watch.elapsed() - ProbeMs;

  bool HasFloats = false;
  for (const THtmlLayoutBlock& B : FScene.Blocks)
    if (B.FloatKind != mfNone) {
      HasFloats = true;
      break;
    }

  const float Width = DocumentViewportWidth();
  THtmlImageNaturalSizes Sizes;
  const int64_t Revision = CollectImageRevision(&Sizes);
  FImageState.ActiveBuildImageGeneration = Revision;
  const THtmlThreadImageScope ImageScope(&Sizes, true, Revision, &FImageState);
  const THtmlSceneTextMemoScope Memo(FTextMemo);
  const THtmlTextFlowExclusions NoExclusions;
  // The kernel is a function of the blocks: run anew, it is what the full build would use.
  const THtmlLayoutKernel Kernel = BuildHtmlLayoutKernel(FScene.Blocks, Width);

  QList<int32_t> Shifted;
  double BottomDelta = 0;
  bool PartialLine = false;  // the last text candidate took the last-line path
  QList<std::pair<int32_t, int32_t>> RowOnly;  // table items changed in one row: (item, row)
  // What the changed items covered before and cover now.
  QRectF Damage;
  try {
    for (const int32_t I : Candidates) {
      if (!Valid(FScene.Items, I)) return Reject(QStringLiteral("item-index"));
      THtmlPaintItem Old = FScene.Items[I];
      const int32_t BIndex = Old.SourceBlockIndex;
      if (!Valid(FScene.Blocks, BIndex)) return Reject(QStringLiteral("block-index"));
      THtmlLayoutBlock B = FScene.Blocks[BIndex];
      QRectF Outer, Content;
      if (!TryGetBlockFragmentRects(FScene.LayoutKernel, BIndex, Outer, Content) ||
          !TryGetBlockFragmentRects(Kernel, BIndex, Outer, Content))
        return Reject(QStringLiteral("kernel-geometry"));
      // Placements the full build makes from the flow around the block are left to it.
      // An item lifted into the layer of a positioned box around its block is placed so too.
      if (B.PositionKind != mpStatic || Old.PositionKind != mpStatic) return Reject(QStringLiteral("block-position"));
      if (B.Kind == mlbContainer) return Reject(QStringLiteral("block-container"));
      if (IsEmptyCollapsibleBlock(B)) return Reject(QStringLiteral("block-empty"));
      if (BlockInsideBox(FScene.Blocks, BIndex)) return Reject(QStringLiteral("block-in-box"));
      if (ItemEmitsCompanions(Old)) return Reject(QStringLiteral("companions"));
      ResolveBlockPaddingPercents(B, std::max(0.0f, Width));
      const float Y = float(Old.Rect.top());

      THtmlPaintItem New;
      size_t Kept = 0;  // leading tokens New holds exactly as Old does
      float FlowBottom = 0;
      if (Old.Kind == mpiText) {
        if (HasFloats) return Reject(QStringLiteral("float-layout"));
        if (BlockNeedsFloatFreeBand(B)) return Reject(QStringLiteral("float-band"));
        float X = 0, W = 0, CW = 0;
        ResolveBlockInlinePlacement(B, 0, Width, Kernel, BIndex, X, W, CW);
        PartialLine = TryRelayoutPartialLine(B, Old, X, Y, W, New, Kept);
        if (PartialLine)
          ++FPartialLineRelayoutCount;
        else
          BuildTextPaintItem(New, B, X, Y, W, NoExclusions);
        if (New.TextTokens.empty() && !(New.Rect.height() > 0)) return Reject(QStringLiteral("empty-item"));
      } else if (Old.Kind == mpiTableRow || Old.Kind == mpiTableGroup) {
        if (HasFloats) return false;
        float X = float(Outer.left()), W = std::max(1.0f, float(Outer.width()));
        if (B.WidthIntrinsicSize.Kind == misFitContent) X = 0, W = Width;
        // The full build shares one metrics table per call, filled on demand.
        const THtmlTableGroupMetricsMap Metrics;
        int Last = BIndex;
        // Text edited in one row's cells, with the images the table was built with: the old
        // solve holds for what the edit left alone.
        THtmlTableSolveReuse Reuse;
        const int32_t EditedRow = FEditUpdate.CellBlock - BIndex;
        if (Editable && EditedRow >= 0 && EditedRow < Old.SourceBlockCount &&
            FImageState.LastBuiltImageGeneration == Revision) {
          Reuse.Previous = &Old;
          Reuse.EditedRow = EditedRow;
        }
        if (!BuildTableGroupItem(FScene.Blocks, BIndex, Y, X, W, 0, Width, &Metrics, this, Kernel, New,
                                 Last, FlowBottom, Reuse.Previous ? &Reuse : nullptr) ||
            Last - BIndex + 1 != Old.SourceBlockCount)
          return false;
        New.ZIndex = B.ZIndex;
        New.PositionKind = B.PositionKind;
        if (Reuse.Reused) {
          ++FTableRowRelayoutCount;
          // Past the first row (whose block gives the item its style) the other rows' children
          // are the old ones; so they stay in the paint structures.
          if (Reuse.EditedRow > 0 && New.ZIndex == Old.ZIndex && New.PositionKind == Old.PositionKind &&
              New.TableRowRects == Old.TableRowRects && New.CellRects.size() == Old.CellRects.size())
            RowOnly.append({I, Reuse.EditedRow});
        }
      } else {
        float X = float(Outer.left()), W = std::max(1.0f, float(Outer.width()));
        if (B.Kind == mlbImage && !B.ReplacedIsBlock && (B.TextAlign == mtaCenter || B.TextAlign == mtaRight) &&
            Outer.width() < Width - 0.01)
          X = 0, W = Width;
        if (!BuildBlockPaintItem(B, Y, X, W, true, this, Kernel, BIndex, New, FlowBottom)) return false;
      }
      New.SourceBlockIndex = BIndex;
      New.SourceBlockCount = Old.SourceBlockCount;
      New.PaintOrder = Old.PaintOrder;
      if (ItemEmitsCompanions(New)) return Reject(QStringLiteral("companions"));

      if (!MatchesSceneChildShape(Old, New, Editable)) return Reject(QStringLiteral("scene-child-shape"));
      QString FragmentReason;
      if (!MatchesFragmentShape(FScene, I, Old, Editable, FragmentReason))
        return Reject(FragmentReason.isEmpty() ? QStringLiteral("scene-fragment-shape") : FragmentReason);

      const double Delta = New.Rect.bottom() - Old.Rect.bottom();
      const bool Same = std::fabs(Delta) <= 0.001 ? SameRectWithin(Old.Rect, New.Rect)
                                                  : !Editable && SameRectWithin(Old.Rect, New.Rect);
      if (!Same &&
          !TryShiftFollowingItems(I, BIndex, Old, New, FlowBottom, int32_t(Candidates.size()), HasFloats, Kernel,
                                  Shifted)) {
        if (Editable && Old.Kind == New.Kind && TextKind(Old.Kind) && std::fabs(Delta) <= 0.001 &&
            Near(Old.Rect.left(), New.Rect.left()) && Near(Old.Rect.top(), New.Rect.top())) {
          // Same left, top and height: only the width moved, nothing follows from it.
        } else {
          return Reject(QString::asprintf(
              "flow-geometry old=%.2f,%.2f %.2fx%.2f new=%.2f,%.2f %.2fx%.2f kernel=%.2f,%.2f %.2fx%.2f", Old.Rect.left(),
              Old.Rect.top(), Old.Rect.width(), Old.Rect.height(), New.Rect.left(), New.Rect.top(), New.Rect.width(),
              New.Rect.height(), Outer.left(), Outer.top(), Outer.width(), Outer.height()));
        }
      }
      BottomDelta += Delta;
      Damage = Damage.united(ChangedItemDamage(Old, New, Kept));
      KeptTokens.append(qsizetype(Kept));
      // The old tokens are copied once: the selection patch reads them first, then the
      // signatures take them over.
      if (PatchSelection)
        OldCandidates.append(std::move(Old));
      else
        OldTokens.append(std::move(Old.TextTokens));
      FScene.Items[I] = std::move(New);
    }
  } catch (const Exception&) {
    // The full build meets the same failure and shows it.
    return false;
  }
  // Every other block must keep its kernel box (the shifted ones were checked when moved).
  // The kernel estimates line boxes its own way and may wrap an edited paragraph where the text
  // layout does not: the blocks after it may then move there, all alike and by the paragraph's
  // own kernel growth, as the scene flow that places them stays what it was.
  {
    int32_t EditedBlock = -1;
    double KernelGrowth = 0;
    if (Editable && Candidates.size() == 1 && !HasFloats &&
        std::none_of(FScene.Blocks.begin(), FScene.Blocks.end(), IsAbsolutelyPositioned)) {
      const int32_t Bc = FScene.Items[Candidates.front()].SourceBlockIndex;
      QRectF A, AC, B, BC;
      if (TryGetBlockFragmentRects(FScene.LayoutKernel, Bc, A, AC) && TryGetBlockFragmentRects(Kernel, Bc, B, BC) &&
          Near(A.left(), B.left()) && Near(A.top(), B.top()) && Near(A.width(), B.width())) {
        EditedBlock = Bc;
        KernelGrowth = B.bottom() - A.bottom();
      }
    }
    QSet<int32_t> Moved(Candidates.begin(), Candidates.end());
    for (const int32_t J : Shifted) Moved.insert(J);
    for (int32_t J = 0; J < FScene.Items.size(); ++J) {
      if (Moved.contains(J)) continue;
      QRectF A, AC, B, BC;
      const int32_t Bj = FScene.Items[J].SourceBlockIndex;
      const bool HasOld = TryGetBlockFragmentRects(FScene.LayoutKernel, Bj, A, AC);
      if (HasOld != TryGetBlockFragmentRects(Kernel, Bj, B, BC)) return Reject(QStringLiteral("kernel-moved"));
      if (HasOld && EditedBlock >= 0 && Bj > EditedBlock && Near(A.left(), B.left()) && Near(A.width(), B.width()) &&
          Near(A.height(), B.height()) && Near(B.top() - A.top(), KernelGrowth))
        continue;
      if (HasOld && !SameRectWithin(A, B))
        return Reject(QString::asprintf("kernel-moved block=%d old=%.2f,%.2f %.2fx%.2f new=%.2f,%.2f %.2fx%.2f", Bj,
                                        A.left(), A.top(), A.width(), A.height(), B.left(), B.top(), B.width(),
                                        B.height()));
    }
  }
  // Moved items would move their tokens too; the list is then rebuilt on demand.
  if (PatchSelection && Shifted.isEmpty()) PatchSelectionTokens(Candidates, OldCandidates);
  for (THtmlPaintItem& O : OldCandidates) OldTokens.append(std::move(O.TextTokens));
  const THtmlLayoutKernel OldKernel = FScene.LayoutKernel;
  FScene.LayoutKernel = Kernel;
  const int64_t ItemsMs = Watch.elapsed() - ProbeMs - SelectionMs;

  if (std::fabs(BottomDelta) > 0.001) {
    float Raw = FSceneContentHeight + float(BottomDelta);
    for (const THtmlPaintItem& Item : FScene.Items)
      if (std::isfinite(Item.Rect.bottom())) Raw = std::max(Raw, float(Item.Rect.bottom()));
    FSceneContentHeight = Raw;
    SetCanvasSize(Width, EditableContentHeight(ExtendContentHeight(Raw, FScene.Items, this)));
  }
  // The signatures of the items kept (moved or not) stay what they were; the fragment build
  // takes them.
  KeepSignaturesOfUnchangedItems(FScene, Candidates, &OldTokens, &KeptTokens);
  QList<int32_t> Restamped = Shifted;
  for (const int32_t I : FEditUpdate.Renumbered) {
    if (!Valid(FScene.Items, I)) continue;
    if (Valid(FScene.ReusedRootSignatures, I)) FScene.ReusedRootSignatures[I] = QString();
    if (Valid(FScene.ReusedTokenSignatures, I)) FScene.ReusedTokenSignatures[I].clear();
    if (!Restamped.contains(I) && !Candidates.contains(I)) Restamped.append(I);
  }
  ClearFragmentDirtyFlags(FScene);
  ClearDerivedDirtyFlags(FScene);
  const int64_t SyncMs = Watch.elapsed() - ProbeMs - SelectionMs - ItemsMs;
  // The paint structures are patched in place where that gives what their full build gives;
  // the repainted items' fragments then carry the paint flags, and the pre-paint phase takes
  // the paint-only path. Otherwise it rebuilds them from the patched items.
  if (TryPatchPaintLayers(FScene, OldKernel, Candidates, Restamped, kHtmlPaintPatchLargeUpdateItems, RowOnly)) {
    const QList<int32_t>& Repaint = FEditable && !FCaptureSnapshotMode ? Candidates : Candidates + Shifted;
    for (const int32_t I : Repaint)
      if (Valid(FScene.ItemRootFragmentIndexes, I))
        SetFragmentSubtreeDirty(FScene, FScene.ItemRootFragmentIndexes[I], kHtmlAllPaintDirtyFlags);
  }
  const int64_t GeometryMs = Watch.elapsed() - ProbeMs - SelectionMs - ItemsMs - SyncMs;

  FImageState.LastBuiltImageGeneration = Revision;
  FLastSceneKey = SceneKeyFor(Width, Revision, false);
  FPendingImageLayoutRefresh = false;
  FLastLoadTrace = QStringLiteral(
                       "editable-partial candidates=%1 changed=%2 shifted=%3 fast=%4 probe=%5ms selection=%6ms items=%7ms "
                       "sync=%8ms geometry=%9ms")
                       .arg(Candidates.size())
                       .arg(Candidates.size())
                       .arg(Shifted.size())
                       .arg(BoolText(PartialLine))
                       .arg(ProbeMs)
                       .arg(SelectionMs)
                       .arg(ItemsMs)
                       .arg(SyncMs)
                       .arg(GeometryMs);
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("partial-layout update items=%1 partial-scene=%2")
                                               .arg(Candidates.size())
                                               .arg(BoolText(!FScene.PaintLayers.isEmpty())));
  FLastPartialLayoutRejectReason.clear();
  // The lines moved or grew: the list items round them reach as far as they now do.
  SetListItemBounds(FScene.Items, FScene.Blocks);
  // Moved items repaint everything below the first change.
  if (!Shifted.isEmpty() || std::fabs(BottomDelta) > 0.001)
    Damage = Damage.united(QRectF(QPointF(-1e5, Damage.isNull() ? -1e5 : Damage.top()), QPointF(1e5, 1e7)));
  AddEditDamage(Damage, false);
  return true;
}
