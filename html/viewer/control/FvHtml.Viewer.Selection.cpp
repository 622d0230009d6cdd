/*
 * Turns the paint items of a scene into one flat list of selectable tokens and runs the text
 * selection on top of it. TSelectionTokenCollector walks items, table cells and nested documents;
 * the viewport builds the list on demand in EnsureSelectionTokens and uses it for hits, caret
 * moves and the highlight. A selection is two points, each a token index and a text offset, so it
 * has meaning only together with the list it was made from. A pointer selection runs through
 * Begin, Extend and End, and the state's Active flag tells whether a drag is under way.
 */
#include "html/viewer/control/FvHtml.Viewer.Selection.h"

#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QPainter>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace {

bool IsBlankText(const QString& AText) { return AText.trimmed().isEmpty(); }

bool RectHasArea(const QRectF& ARect) { return ARect.width() > 0 && ARect.height() > 0; }

bool IsTableItemKind(THtmlPaintItemKind AKind) { return AKind == mpiTableRow || AKind == mpiTableGroup; }

// The line layout gives each line's tokens in visual order; selection runs in reading order, so
// a line with right-to-left text is put back into source order (fragment, then offset).
std::vector<const THtmlTextLayoutToken*> ReadingOrder(const std::vector<THtmlTextLayoutToken>& ATokens)
{
  // The result points into ATokens, which therefore has to outlive it.
  std::vector<const THtmlTextLayoutToken*> Out;
  Out.reserve(ATokens.size());
  for (const THtmlTextLayoutToken& T : ATokens) Out.push_back(&T);
  size_t LineStart = 0;
  while (LineStart < Out.size()) {
    const QRectF& First = Out[LineStart]->Rect;
    size_t LineEnd = LineStart + 1;
    // An odd bidi level means right-to-left, even when the token's own direction says otherwise.
    bool HasRtl = Out[LineStart]->TextDirection == mtdRtl || (Out[LineStart]->BidiLevel & 1);
    while (LineEnd < Out.size()) {
      const QRectF& R = Out[LineEnd]->Rect;
      // A token belongs to the line while it overlaps the line's first token by more than 1 in
      // height. With the first at 0 to 20, one at 15 to 35 overlaps by 5 and joins; one at 19.5 to
      // 39 overlaps by 0.5 and starts the next line.
      if (std::min(R.bottom(), First.bottom()) - std::max(R.top(), First.top()) <= 1) break;
      HasRtl = HasRtl || Out[LineEnd]->TextDirection == mtdRtl || (Out[LineEnd]->BidiLevel & 1);
      ++LineEnd;
    }
    if (HasRtl)
      std::stable_sort(Out.begin() + ptrdiff_t(LineStart), Out.begin() + ptrdiff_t(LineEnd),
                       [](const THtmlTextLayoutToken* A, const THtmlTextLayoutToken* B) {
                         // Fragment before offset, because offsets count within their fragment.
                         // The sort is stable, so tokens equal in both keep their layout order.
                         if (A->SourceFragmentIndex != B->SourceFragmentIndex)
                           return A->SourceFragmentIndex < B->SourceFragmentIndex;
                         return A->SourceTextOffset < B->SourceTextOffset;
                       });
    LineStart = LineEnd;
  }
  return Out;
}

// Appends the tokens of items, cells and nested documents to a list owned by the caller. An
// instance keeps references to its arguments and is meant for one walk. Without a viewport it
// gives no tokens for cells or nested documents, since both are resolved through it.
class TSelectionTokenCollector {
public:
  TSelectionTokenCollector(const IHtmlSceneViewport* AViewport, THtmlSelectableTextTokens& AOut,
                           THtmlCellTokenStarts* ACellStarts = nullptr)
      : FViewport(AViewport), FOut(AOut), FCellStarts(ACellStarts)
  {
    // Built once and shared by the tables of the walk. It stays null without a viewport, which is
    // what CollectCells tests.
    if (FViewport) FCellContext = std::make_unique<TViewerTableCellRenderContext>(FViewport);
  }

  // Cells AFirst..ALast of a table item, as CollectItems gives them; with AOnly, only the cells
  // it marks (the others give no tokens). AStarts, when given, gets where each cell's tokens
  // start, one entry more for the end.
  void CollectCellRange(const THtmlPaintItem& AItem, qsizetype AFirst, qsizetype ALast,
                        const std::vector<bool>* AOnly = nullptr, std::vector<qsizetype>* AStarts = nullptr)
  {
    // Both pointers are borrowed for this call and dropped at its end, so a later walk does not
    // filter by, or write to, a caller's vector.
    FOnly = AOnly;
    FRangeStarts = AStarts;
    // A hidden item adds no tokens and leaves AStarts as it came.
    if (!AItem.VisibilityHidden) CollectCells(AItem, 0, AFirst, ALast);
    FOnly = nullptr;
    FRangeStarts = nullptr;
  }

  // AItems are moved by AOrigin (nested scenes are laid out at their own origin).
  void CollectItems(const QList<THtmlPaintItem>& AItems, const QPointF& AOrigin, int ADepth)
  {
    if (ADepth > kHtmlSelectionMaxNestingDepth) return;
    // Items are copied only when they have to be moved; at the scene's own origin they are read in
    // place.
    const bool Moved = AOrigin != QPointF(0, 0);
    for (qsizetype I = 0; I < AItems.size(); ++I) {
      const THtmlPaintItem& Source = AItems[I];
      if (Source.VisibilityHidden) continue;
      // Only the scene's own tables keep where their cells' tokens start.
      if (ADepth == 0 && FCellStarts && IsTableItemKind(Source.Kind)) {
        // Keyed by the item's index in the scene, so that a table's cell starts can be looked up
        // from its item. Cleared here too, so a table whose cells are not walked keeps an empty
        // list.
        FRangeStarts = &(*FCellStarts)[int32_t(I)];
        FRangeStarts->clear();
      }
      if (Moved)
        CollectItem(OffsetPaintItem(Source, AOrigin), ADepth);
      else
        CollectItem(Source, ADepth);
      FRangeStarts = nullptr;
    }
  }

private:
  // An item's own content comes first, then its cells, then its nested document, and this order is
  // the order of selection. Images and rules become one object, laid-out text one token for each
  // usable layout token, and text without layout tokens a single token.
  void CollectItem(const THtmlPaintItem& AItem, int ADepth)
  {
    if (AItem.Kind == mpiRule || AItem.Kind == mpiImage) {
      AddItemObject(AItem);
    } else if (!AItem.TextTokens.empty()) {
      bool First = AItem.Kind == mpiText;
      for (const THtmlTextLayoutToken* T : ReadingOrder(AItem.TextTokens)) {
        // AddLayoutToken may drop a token, so the growth of the list shows whether the block's
        // first token has been stored.
        const size_t Before = FOut.size();
        AddLayoutToken(*T, First);
        // Only the first token that makes it into the list starts the block.
        if (FOut.size() != Before) First = false;
      }
    } else if (AItem.Kind == mpiText && !AItem.Text.isEmpty()) {
      THtmlSelectableTextToken Tok;
      Tok.Rect = AItem.Rect;
      // Without layout tokens the whole text becomes one token over the item's rectangle, with no
      // source node named.
      Tok.Text = AItem.Text;
      Tok.Direction = mtdLtr;
      Tok.StartsTextBlock = true;
      FOut.push_back(std::move(Tok));
    }
    if (AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup)
      CollectCells(AItem, ADepth, 0, std::numeric_limits<qsizetype>::max());
    if (!IsBlankText(AItem.NestedHtml) && FViewport) {
      const QRectF Content = PaintItemContentRect(AItem);
      if (Content.width() > 0) {
        const THtmlSceneCacheEntry Nested = ResolveNestedScene(AItem.NestedHtml, float(Content.width()), FViewport);
        // Where the painter draws the nested document: aligned, then moved by its content offset.
        const QRectF Placed = AlignRectVertically(Content, AItem.NestedVisualHeight, AItem.VerticalAlign)
                                  .translated(0, AItem.NestedContentOffsetY);
        // The nested items start at their own origin, so the corner of the placed rectangle is
        // what moves them into this scene.
        CollectItems(Nested.Items, Placed.topLeft(), ADepth + 1);
      }
    }
  }

  void AddItemObject(const THtmlPaintItem& AItem)
  {
    QRectF R = AItem.Rect;
    // A rule of no height is selectable through an 8 px band.
    if (AItem.Kind == mpiRule && !(R.height() > 0)) R.adjust(0, -4, 0, 4);
    // An object that cannot be traced to a source node, or has no area to hit, is left out. A rule
    // of no height at y 100 passes, having been widened to 96 to 104 above.
    if (AItem.SourceNodeId == 0 || !RectHasArea(R)) return;
    THtmlSelectableTextToken Tok;
    Tok.Rect = R;
    // One character stands for the object, so offset 0 lies before it and offset 1 after it, as
    // with text.
    Tok.Text = QString(kHtmlObjectReplacementChar);
    Tok.Direction = mtdLtr;
    Tok.SourceNodeId = AItem.SourceNodeId;
    Tok.SourceTextLength = 1;
    Tok.IsObject = true;
    Tok.IsImage = AItem.Kind == mpiImage;
    if (Tok.IsImage) Tok.ImageUrl = AItem.ImageKey;
    FOut.push_back(std::move(Tok));
  }

  void AddLayoutToken(const THtmlTextLayoutToken& AToken, bool AStartsBlock)
  {
    QRectF R = AToken.Rect;
    // A line break without width gets 8 px on the side where reading goes on, or the area test
    // below would drop it. At x 50 it covers 50 to 58 in left-to-right text and 42 to 50 in
    // right-to-left text.
    if (AToken.IsStructuralBreak && !(R.width() > 0)) {
      if (AToken.TextDirection == mtdRtl)
        R.setLeft(R.right() - 8);
      else
        R.setRight(R.left() + 8);
    }
    if (!RectHasArea(R)) return;
    if (AToken.Kind == mlrText && AToken.Text.isEmpty() && !AToken.IsStructuralBreak) return;
    if ((AToken.Kind == mlrImage || AToken.Kind == mlrFormControl) && AToken.SourceNodeId == 0) return;
    THtmlSelectableTextToken Tok;
    Tok.Rect = R;
    // Images, form controls and line breaks take part as objects of length 1; the text offsets are
    // filled in for real text alone.
    Tok.IsObject = AToken.Kind == mlrImage || AToken.Kind == mlrFormControl || AToken.IsStructuralBreak;
    if (Tok.IsObject) {
      Tok.Text = QString(kHtmlObjectReplacementChar);
      Tok.SourceTextLength = 1;
    } else {
      Tok.Text = AToken.Text;
      Tok.SourceTextOffset = AToken.SourceTextOffset;
      Tok.SourceTextLength = AToken.SourceTextLength;
      Tok.CollapsedTrailingWidth = AToken.CollapsedTrailingWidth;
    }
    Tok.Direction = AToken.TextDirection;
    Tok.SourceNodeId = AToken.SourceNodeId;
    Tok.LineOriginX = float(AToken.LineOriginX);
    Tok.LineAvailableWidth = AToken.LineAvailableWidth;
    Tok.FontSize = AToken.FontSize;
    Tok.FontFamily = AToken.FontFamily;
    Tok.FontColor = AToken.FontColor;
    Tok.BackgroundColor = AToken.BackgroundColor;
    Tok.FontStyles = AToken.FontStyles;
    Tok.StrikeThrough = AToken.StrikeThrough;
    Tok.IsEditorPlaceholder = AToken.IsEditorPlaceholder;
    Tok.IsImage = AToken.Kind == mlrImage;
    // The token's object data is read for images only.
    if (Tok.IsImage) Tok.ImageUrl = AToken.Object().ImageKey;
    Tok.IsLineBreak = AToken.IsStructuralBreak;
    Tok.StartsTextBlock = AStartsBlock;
    FOut.push_back(std::move(Tok));
  }

  void AddCellTokens(const std::vector<THtmlTextLayoutToken>& ATokens)
  {
    // Text of a cell does not mark the start of a text block, unlike the first token of a text
    // item.
    for (const THtmlTextLayoutToken* T : ReadingOrder(ATokens)) AddLayoutToken(*T, false);
  }

  // The cells are walked as the cell painter draws them, so the tokens lie where the text shows.
  void CollectCells(const THtmlPaintItem& AItem, int ADepth, qsizetype AFirst, qsizetype ALast)
  {
    // The starts are taken for the first walk of the table's cells only (nested ones come in
    // their own items).
    std::vector<qsizetype>* Starts = std::exchange(FRangeStarts, nullptr);
    if (!FCellContext) return;
    IHtmlTableCellRenderContext& C = *FCellContext;
    // The three lists are read side by side, so the shortest sets the limit.
    const qsizetype Count = std::min({AItem.CellItems.size(), AItem.CellRects.size(), AItem.TableCells.size()});
    const qsizetype From = std::max<qsizetype>(0, AFirst);
    if (Starts) Starts->clear();
    // ALast is included. CollectItem passes the largest possible index to mean all cells.
    for (qsizetype I = From; I < Count && I <= ALast; ++I) {
      // Stored before any cell is skipped, so a skipped cell has an entry too, with an empty
      // range. Cells with 2, 0 and 3 tokens give 0, 2, 2, 5, and cell i owns the tokens from entry
      // i up to entry i + 1.
      if (Starts) Starts->push_back(qsizetype(FOut.size()));
      if (FOnly && (size_t(I) >= FOnly->size() || !(*FOnly)[size_t(I)])) continue;
      THtmlLayoutCell Cell = AItem.CellItems[I];
      // A continuation cell merely holds space for a cell that spans into it and has no text of
      // its own to select.
      if (Cell.VisibilityHidden || Cell.IsSpanContinuation) continue;
      QString CellText = I < AItem.Cells.size() ? AItem.Cells[I] : QString();
      // A cell whose stored text is blank after normalization gets its text from the cell's own
      // content.
      if (!C.HasMeaningfulWhitespaceNormalizedText(CellText)) CellText = C.BuildCellPlainText(Cell);
      const THtmlCellPaintPlan Plan = PlanTableCellPaint(C, AItem.CellRects[I], CellText, Cell, AItem.TableCells[I],
                                                         int32_t(I), AItem.CellRects, AItem.TableCells, AItem.CellItems);
      QImage Bitmap;
      const bool HaveBitmap = !IsBlankText(Cell.ImageUrl) && C.TryGetCachedBitmap(Cell.ImageUrl, Bitmap) && !Bitmap.isNull();
      // The layout and the image rectangle below work with the same bitmap, or both with none, so
      // that they agree on its size.
      const QImage* BitmapOrNull = HaveBitmap ? &Bitmap : nullptr;
      THtmlPreparedTableCellContent Prepared;
      // A cell that gives no prepared content is taken as one paragraph over its whole rectangle.
      if (!LayoutCellContent(C, Cell, Plan.DisplayText, Plan.PaintRect, BitmapOrNull, Prepared)) {
        float Total = 0;
        AddCellTokens(C.BuildCellParagraphTokens(Cell, AItem.CellRects[I], Total));
        continue;
      }
      const bool RunsMeaningful = C.HasMeaningfulCellRuns(Cell.Runs);
      for (const THtmlCellContentFragment& F : Prepared.Fragments) {
        if (F.Kind == mcfImage) {
          const QRectF R = ResolveCellImageRect(C, Cell, F.Rect, BitmapOrNull);
          if (!RectHasArea(R)) continue;
          THtmlSelectableTextToken Tok;
          Tok.Rect = R;
          Tok.Text = QString(kHtmlObjectReplacementChar);
          Tok.Direction = mtdLtr;
          Tok.SourceNodeId = Cell.ImageSourceNodeId;
          Tok.SourceTextLength = 1;
          Tok.IsObject = Tok.IsImage = true;
          Tok.ImageUrl = Cell.ImageUrl;
          FOut.push_back(std::move(Tok));
        } else if (F.Kind == mcfNestedHtml) {
          // Tested before the nested document is resolved, so one beyond the limit is not laid out
          // at all.
          if (ADepth + 1 > kHtmlSelectionMaxNestingDepth || IsBlankText(F.Text) || !(F.Rect.width() > 0)) continue;
          const THtmlSceneCacheEntry Nested = ResolveNestedScene(F.Text, float(F.Rect.width()), FViewport);
          CollectItems(Nested.Items, F.Rect.topLeft(), ADepth + 1);
        } else {
          THtmlLayoutCell Source = Cell;
          // A cell without usable runs gets the fragment's text as a plain run, so that both cases
          // go through the same token builder.
          if (!RunsMeaningful && !IsBlankText(F.Text)) Source = CellWithPlainTextRun(C, Cell, F.Text);
          float Total = 0;
          AddCellTokens(C.BuildCellParagraphTokens(Source, F.Rect, Total));
        }
      }
    }
    // The closing entry gives the last cell its end, so no reader needs the size of the token
    // list.
    if (Starts) Starts->push_back(qsizetype(FOut.size()));
  }

  const IHtmlSceneViewport* FViewport;
  THtmlSelectableTextTokens& FOut;
  THtmlCellTokenStarts* FCellStarts;
  std::vector<qsizetype>* FRangeStarts = nullptr;  // the table being walked keeps its starts here
  // Null means that no cell is filtered out; a cell beyond the vector's end counts as not marked.
  const std::vector<bool>* FOnly = nullptr;
  std::unique_ptr<TViewerTableCellRenderContext> FCellContext;
};

// What a press does to ASelection: true when a drag follows.
bool ApplyPress(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& AHit, bool AExtend,
                THtmlTextSelection& ASelection)
{
  const THtmlSelectableTextToken& T = ATokens[size_t(AHit.TokenIndex)];
  // With AExtend an image is an end point like any other, so a selection can be stretched over it.
  if (!AExtend && T.IsImage) {
    // An image is selected as a whole; no drag follows.
    ASelection = THtmlTextSelection{{AHit.TokenIndex, 0}, {AHit.TokenIndex, 1}};
    return false;
  }
  // Extending keeps the old anchor only when there is a valid selection to extend; otherwise the
  // press starts a new one at the hit.
  if (!(AExtend && IsSelectionValid(ASelection, qsizetype(ATokens.size())))) ASelection.Anchor = AHit;
  ASelection.Active = AHit;
  return true;
}

}  // namespace

THtmlSelectableTextTokens BuildSelectableTextTokens(const QList<THtmlPaintItem>& AItems,
                                                    const IHtmlSceneViewport* AViewport,
                                                    const QString& AEmbeddedStyles, THtmlCellTokenStarts* ACellStarts)
{
  if (ACellStarts) ACellStarts->clear();
  THtmlSelectableTextTokens Out;
  // A rough guess that saves regrowth; the list may end up shorter or longer.
  Out.reserve(size_t(AItems.size()) * 2);
  // The cells' content is laid out again under height keys: signed as the solve signed them,
  // each cell's signature is found kept, not digested again.
  const THtmlSignatureMemoScope Signatures;
  std::unique_ptr<THtmlNestingContextScope> Scope;
  // Has to stay alive until the walk is over, because nested documents are resolved during it
  // under these styles and this width.
  if (AViewport) Scope = std::make_unique<THtmlNestingContextScope>(AEmbeddedStyles, AViewport->DocumentViewportWidth(), AViewport);
  TSelectionTokenCollector(AViewport, Out, ACellStarts).CollectItems(AItems, QPointF(0, 0), 0);
  return Out;
}

// Collects the tokens of some cells of one table without walking the rest of the scene. Token
// numbers, and with them AStarts, count from 0 in the returned list and not in the scene's full
// one.
THtmlSelectableTextTokens BuildTableCellSelectableTokens(const THtmlPaintItem& AItem, qsizetype AFirst, qsizetype ALast,
                                                         const IHtmlSceneViewport* AViewport,
                                                         const QString& AEmbeddedStyles, const std::vector<bool>* AOnly,
                                                         std::vector<qsizetype>* AStarts)
{
  THtmlSelectableTextTokens Out;
  const THtmlSignatureMemoScope Signatures;
  std::unique_ptr<THtmlNestingContextScope> Scope;
  if (AViewport)
    Scope = std::make_unique<THtmlNestingContextScope>(AEmbeddedStyles, AViewport->DocumentViewportWidth(), AViewport);
  TSelectionTokenCollector(AViewport, Out).CollectCellRange(AItem, AFirst, ALast, AOnly, AStarts);
  return Out;
}

THtmlTextSelection SelectDragBetweenPoints(const THtmlSelectableTextTokens& ATokens, const QPointF& AFrom,
                                           const QPointF& ATo)
{
  THtmlTextSelection Sel{EmptySelectionPoint(), EmptySelectionPoint()};
  THtmlTextSelectionPoint Hit;
  if (!HitTestSelectionPoint(ATokens, AFrom, Hit)) return Sel;
  // A miss at ATo leaves a collapsed selection at AFrom, and a start on an image keeps the whole
  // image selected whatever ATo is.
  if (ApplyPress(ATokens, Hit, false, Sel) && HitTestSelectionPoint(ATokens, ATo, Hit)) Sel.Active = Hit;
  return Sel;
}

std::vector<uint64_t> CollectLogicalTextNodeIds(const THtmlSelectableTextTokens& ATokens)
{
  std::vector<uint64_t> Out;
  std::unordered_set<uint64_t> Seen;
  for (const THtmlSelectableTextToken& T : ATokens) {
    // Objects carry no text and are passed over, except for editor placeholders. The ids come out
    // in order of first appearance, without repeats.
    if (T.SourceNodeId == 0 || (T.IsObject && !T.IsEditorPlaceholder)) continue;
    if (Seen.insert(T.SourceNodeId).second) Out.push_back(T.SourceNodeId);
  }
  return Out;
}

QString SelectionClipboardText(const QString& ASelectedText)
{
  QString Out = ASelectedText;
  Out.remove(kHtmlObjectReplacementChar);
  return Out;
}

// ---- Viewport: tokens and pointer selection ----

void THtmlViewerViewport::ResetSelectionState()
{
  // The token list goes as a whole: nothing refers into it.
  FSelectionState = THtmlViewerSelectionState{};
  FSelectionTokensValid = false;
}

void THtmlViewerViewport::AfterSelectionChange()
{
  RepaintCaret();
  NotifySelectionChanged();
}

void THtmlViewerViewport::EnsureSelectionTokens()
{
  if (FSelectionTokensValid) return;
  THtmlViewerSelectionState& S = FSelectionState;
  const THtmlSceneTextMemoScope Memo(FTextMemo);
  // Tokens, cell starts and index are built together and refer to the same positions; replacing
  // one alone would leave the others pointing at wrong tokens.
  S.Tokens = BuildSelectableTextTokens(FScene.Items, this, FEmbeddedStylesText, &S.CellTokenStarts);
  S.TokenIndex = BuildSelectionTokenIndex(S.Tokens);
  FSelectionTokensValid = true;
  ++S.TokenBuildCount;
  // The selection keeps its points, clamped to the new list.
  if (S.Selection.Anchor.TokenIndex >= 0 && S.Selection.Active.TokenIndex >= 0) {
    for (THtmlTextSelectionPoint* P : {&S.Selection.Anchor, &S.Selection.Active}) {
      if (S.Tokens.empty()) {
        *P = EmptySelectionPoint();
        continue;
      }
      // The index is settled first, as it decides which text limits the offset. Point {9, 4} in a
      // new list of 6 tokens becomes {5, 3} when the last text has 3 characters. The point keeps
      // its number, not its content.
      P->TokenIndex = std::clamp<int32_t>(P->TokenIndex, 0, int32_t(S.Tokens.size()) - 1);
      P->TextOffset = std::clamp<int32_t>(P->TextOffset, 0, int32_t(S.Tokens[size_t(P->TokenIndex)].Text.size()));
    }
  }
}

bool THtmlViewerViewport::TryGetLogicalTextNodeIds(std::vector<uint64_t>& AIds)
{
  THtmlViewerSelectionState& S = FSelectionState;
  if (!S.LogicalTextNodeIdsValid) {
    EnsureSelectionTokens();
    AIds = CollectLogicalTextNodeIds(S.Tokens);
    // A short list is cheap to gather and is collected again at the next call; only a long one is
    // kept.
    if (AIds.size() >= size_t(kHtmlLogicalTextNodeCacheMin)) {
      S.LogicalTextNodeIds = AIds;
      S.LogicalTextNodeIdsValid = true;
    }
    return !AIds.empty();
  }
  AIds = S.LogicalTextNodeIds;
  return !AIds.empty();
}

bool THtmlViewerViewport::IsWholeDocumentSelected()
{
  EnsureSelectionTokens();
  const THtmlViewerSelectionState& S = FSelectionState;
  if (S.Tokens.empty() || !IsSelectionValid(S.Selection, qsizetype(S.Tokens.size())) ||
      IsSelectionCollapsed(S.Selection))
    return false;
  THtmlTextSelectionPoint A, B;
  // Puts the ends in order, so a selection dragged backwards over the whole document counts as
  // well.
  NormalizeSelection(S.Selection, A, B);
  return A == THtmlTextSelectionPoint{0, 0} &&
         B == THtmlTextSelectionPoint{int32_t(S.Tokens.size()) - 1, int32_t(S.Tokens.back().Text.size())};
}

void THtmlViewerViewport::BeginPointerSelection(const QPointF& APoint, bool AExtend)
{
  THtmlViewerSelectionState& S = FSelectionState;
  // A press ends both the selection of a single object and the x position remembered for vertical
  // moves.
  S.SelectedObjectNodeId = 0;
  S.NavigationGoalXValid = false;
  EnsureSelectionTokens();
  THtmlTextSelectionPoint Hit;
  S.Active = HitTestSelectionPoint(S.Tokens, S.TokenIndex, APoint, Hit);
  if (!S.Active) {
    ClearSelection();
    return;
  }
  // Replaces the plain hit result: after a press on an image no drag follows, so the flag falls
  // and later moves are ignored.
  S.Active = ApplyPress(S.Tokens, Hit, AExtend, S.Selection);
  AfterSelectionChange();
}

void THtmlViewerViewport::ExtendPointerSelection(const QPointF& APoint)
{
  THtmlViewerSelectionState& S = FSelectionState;
  if (!S.Active) return;
  // The list may have been dropped between two moves of the same drag.
  EnsureSelectionTokens();
  THtmlTextSelectionPoint Hit;
  // A move that hits nothing keeps the last point and sends no notification.
  if (!HitTestSelectionPoint(S.Tokens, S.TokenIndex, APoint, Hit)) return;
  S.Selection.Active = Hit;
  AfterSelectionChange();
}

void THtmlViewerViewport::EndPointerSelection(const QPointF& APoint)
{
  // The release point is taken in while the flag is still set, since ExtendPointerSelection
  // ignores calls without it.
  if (FSelectionState.Active) ExtendPointerSelection(APoint);
  FSelectionState.Active = false;
}

void THtmlViewerViewport::SelectDragBetween(const QPointF& AFrom, const QPointF& ATo)
{
  // Goes through the same three steps as a real drag, so the state and the notifications behave
  // alike.
  BeginPointerSelection(AFrom, false);
  ExtendPointerSelection(ATo);
  EndPointerSelection(ATo);
}

bool THtmlViewerViewport::MoveSelection(THtmlCaretMovement AMovement, bool AExtend)
{
  EnsureSelectionTokens();
  THtmlViewerSelectionState& S = FSelectionState;
  // Relies on the enum keeping the vertical movements together, from hcmLineUp to hcmPageDown.
  const bool Vertical = AMovement >= hcmLineUp && AMovement <= hcmPageDown;
  if (!Vertical) {
    S.NavigationGoalXValid = false;
  } else if (!S.NavigationGoalXValid && IsSelectionValid(S.Selection, qsizetype(S.Tokens.size()))) {
    // The goal is the caret's centre x, kept across vertical moves.
    QRectF Caret;
    const THtmlTextSelection At{S.Selection.Active, S.Selection.Active};
    // Measured at the active end, as if the selection were collapsed there. A caret at x 120 that
    // passes a line ending at x 60 still aims at 120 on the line after it.
    S.NavigationGoalX = TryGetCaretRect(S.Tokens, At, Caret) ? float(Caret.center().x()) : CaretXOfPoint(S.Tokens, S.Selection.Active);
    S.NavigationGoalXValid = true;
  }
  THtmlTextSelection Result;
  const float PageHeight = float(viewport()->height());
  // Other movements pass -1 in place of a goal. When no move is possible the selection stays and
  // no notification goes out.
  if (!MoveTextSelection(S.Tokens, S.Selection, AMovement, AExtend, Vertical ? S.NavigationGoalX : -1, PageHeight, Result))
    return false;
  S.Selection = Result;
  // A move made this way ends a pointer drag, so later mouse moves do not change its result.
  S.Active = false;
  AfterSelectionChange();
  return true;
}

void THtmlViewerViewport::PaintSelectionOverlay(QPainter& ACanvas, const QRectF& ABand)
{
  const THtmlViewerSelectionState& S = FSelectionState;
  // Painting does not build tokens; until some other call has done so, no selection is drawn.
  if (!FSelectionTokensValid || !IsSelectionValid(S.Selection, qsizetype(S.Tokens.size()))) return;
  QRectF Caret;
  if (FEditable && FCaretVisible && FCanvas && FCanvas->hasFocus() && TryGetCaretRect(S.Tokens, S.Selection, Caret)) {
    ACanvas.fillRect(Caret, QColor::fromRgba(0xFF1B1B1Bu));
    // Remembers where a caret was drawn, so that RepaintCaret can include the old place when the
    // caret moves or blinks off.
    FShownCaretRect = FShownCaretRect.united(Caret);
    return;
  }
  if (IsSelectionCollapsed(S.Selection)) return;
  // The alpha of 0x66 leaves about 60 percent of the page showing through, so text under the
  // highlight stays readable.
  const QColor Highlight = QColor::fromRgba(0x663A86FFu);
  // A null band asks for the whole selection; otherwise the token index helps to fetch the
  // rectangles for that band.
  const QList<QRectF> Rects =
      ABand.isNull() ? SelectionRects(S.Tokens, S.Selection) : SelectionRects(S.Tokens, S.TokenIndex, S.Selection, ABand);
  for (const QRectF& R : Rects) ACanvas.fillRect(R, Highlight);
}
