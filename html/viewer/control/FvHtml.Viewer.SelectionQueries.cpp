// The viewport's public selection operations: clear and select all, the selected text, caret
// bounds and line position, the selected image and table column, the formats of the selection,
// and reading and setting the selection as source or logical text ranges.
#include "html/viewer/control/FvHtml.Viewer.SelectionQueries.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Selection.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <algorithm>

namespace {

// Searches from the last item to the first, and in each item tries the nested HTML before the
// item's own table cells, so for a table inside a table cell the inner column is found. APoint is
// in the coordinates of AItems. AColumn and AWidths are written only on a hit, so the caller must
// set them beforehand to what a miss should give.
bool FindTableColumn(const QList<THtmlPaintItem>& AItems, const QPointF& APoint, const IHtmlSceneViewport* AViewport,
                     int ADepth, int32_t& AColumn, QList<float>& AWidths)
{
  // The document itself is depth 0, so nested scenes down to depth 40 are searched. This is the
  // limit the token collection has too, and it ends the recursion.
  if (ADepth > kHtmlSelectionMaxNestingDepth) return false;
  for (qsizetype I = AItems.size() - 1; I >= 0; --I) {
    const THtmlPaintItem& Item = AItems[I];
    if (Item.VisibilityHidden) continue;
    if (!Item.NestedHtml.trimmed().isEmpty()) {
      const QRectF Content = PaintItemContentRect(Item);
      // The nested scene is laid out for the content width, so an item without any width has
      // nothing to search.
      if (Content.width() > 0 && Content.contains(APoint)) {
        const THtmlSceneCacheEntry Nested = ResolveNestedScene(Item.NestedHtml, float(Content.width()), AViewport);
        // Nested items have their origin at the top left of the content area: with content at
        // (100, 60), the point (130, 90) is looked up as (30, 30). A miss inside does not end the
        // search; the item's own cells are tried next.
        if (FindTableColumn(Nested.Items, APoint - Content.topLeft(), AViewport, ADepth + 1, AColumn, AWidths)) return true;
      }
    }
    if (Item.TableColumnWidths.isEmpty() || Item.CellRects.isEmpty() || Item.TableCells.isEmpty()) continue;
    // Cell C is described by both lists at the same index, so the shorter one bounds the loop.
    const qsizetype Count = std::min(Item.CellRects.size(), Item.TableCells.size());
    for (qsizetype C = 0; C < Count; ++C) {
      const int32_t Column = Item.TableCells[C].ColumnIndex;
      // A cell whose column has no entry in the widths is passed over, so a reported column can be
      // used as an index into AWidths. A point on the edge shared by two cells lies in both
      // rectangles, and the first in the list wins.
      if (Item.CellRects[C].contains(APoint) && Column >= 0 && Column < Item.TableColumnWidths.size()) {
        AColumn = Column;
        AWidths = Item.TableColumnWidths;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Gives a miss a defined result, column -1 with no widths, before the recursive search starts at
// depth 0.
bool FindTableColumnAtPoint(const QList<THtmlPaintItem>& AItems, const QPointF& APoint,
                            const IHtmlSceneViewport* AViewport, int32_t& AColumn, QList<float>& AWidths)
{
  AColumn = -1;
  AWidths.clear();
  return FindTableColumn(AItems, APoint, AViewport, 0, AColumn, AWidths);
}

// Drops the selection but keeps the token list, so no rebuild is needed. All state is reset before
// AfterSelectionChange runs, which therefore meets the finished state.
void THtmlViewerViewport::ClearSelection()
{
  THtmlViewerSelectionState& S = FSelectionState;
  S.NavigationGoalXValid = false;
  S.SelectedObjectNodeId = 0;
  S.Selection = THtmlTextSelection{EmptySelectionPoint(), EmptySelectionPoint()};
  S.Active = false;
  ResetImageResizeState();
  AfterSelectionChange();
}

void THtmlViewerViewport::SelectAll()
{
  THtmlViewerSelectionState& S = FSelectionState;
  S.NavigationGoalXValid = false;
  EnsureSelectionTokens();
  // Signed on purpose of the empty case: without tokens Last is -1, which the check First > Last
  // below also covers.
  int32_t First = 0, Last = int32_t(S.Tokens.size()) - 1;
  if (FEditable) {
    while (First <= Last && S.Tokens[size_t(First)].SourceNodeId == 0) ++First;
    while (Last >= First && S.Tokens[size_t(Last)].SourceNodeId == 0) --Last;
  }
  // Reached with no tokens at all, or in an editable document when no token has a source node.
  // Trimming works on both ends only; tokens without a source node between two others stay
  // selected.
  if (S.Tokens.empty() || First > Last) {
    ClearSelection();
    return;
  }
  // The end offset lies behind the last character: with five tokens, the last being "abc", the
  // selection runs from {0, 0} to {4, 3}.
  S.Selection = THtmlTextSelection{{First, 0}, {Last, int32_t(S.Tokens[size_t(Last)].Text.size())}};
  S.Active = false;
  AfterSelectionChange();
}

QString THtmlViewerViewport::GetSelectedText() const
{
  // No rebuild: while the token list waits for its rebuild there is no text.
  if (!FSelectionTokensValid) return QString();
  return SelectionText(FSelectionState.Tokens, FSelectionState.Selection);
}

// Follows the rule of GetSelectedText: being const it does not rebuild, and a token list awaiting
// its rebuild gives false and a default range.
bool THtmlViewerViewport::TryGetSelectionSourceRange(THtmlTextSourceRange& ARange) const
{
  ARange = THtmlTextSourceRange{};
  if (!FSelectionTokensValid) return false;
  return TrySelectionToSourceRange(FSelectionState.Tokens, FSelectionState.Selection, ARange);
}

// Brings the whole token at the active end into view, vertically only. The token list must be
// current, which ApplySelectionSourceRange ensures before calling.
void THtmlViewerViewport::ScrollSelectionCaretIntoView()
{
  const THtmlViewerSelectionState& S = FSelectionState;
  if (!IsSelectionValid(S.Selection, qsizetype(S.Tokens.size()))) return;
  const QRectF R = S.Tokens[size_t(S.Selection.Active.TokenIndex)].Rect;
  // Scroll positions include the top padding, token rectangles do not. With position 100, padding
  // 10 and height 400 the visible band is 90 to 490; a token ending at 520 scrolls to 520 - 400 +
  // 10 = 130. If a token sticks out on both sides, its top edge decides.
  const float Top = ScrollPositionY() - float(FContentPadding.top());
  const float Height = float(viewport()->height());
  if (R.top() < Top)
    SetScrollPositionY(float(R.top()) + float(FContentPadding.top()));
  else if (R.bottom() > Top + Height)
    SetScrollPositionY(float(R.bottom()) - Height + float(FContentPadding.top()));
}

// Shared by the set and restore calls, which differ only in AFocus. Tokens are ensured before the
// range is mapped, because a selection consists of token indexes and offsets.
bool THtmlViewerViewport::ApplySelectionSourceRange(const THtmlTextSourceRange& ARange, bool AFocus)
{
  THtmlViewerSelectionState& S = FSelectionState;
  S.NavigationGoalXValid = false;
  ResetImageResizeState();
  EnsureSelectionTokens();
  const bool Ok = TrySelectionFromSourceRange(S.Tokens, ARange, S.Selection);
  S.Active = false;
  if (Ok) {
    if (AFocus && FCanvas) FCanvas->setFocus();
    ScrollSelectionCaretIntoView();
  }
  // Also runs when the range could not be mapped, as the drag, resize and caret goal state has
  // been reset by then.
  AfterSelectionChange();
  return Ok;
}

bool THtmlViewerViewport::SetSelectionSourceRange(const THtmlTextSourceRange& ARange)
{
  return ApplySelectionSourceRange(ARange, true);
}

bool THtmlViewerViewport::RestoreSelectionSourceRange(const THtmlTextSourceRange& ARange)
{
  return ApplySelectionSourceRange(ARange, false);
}

// Expresses the source range through positions in the list of logical text nodes. With ids {7, 12,
// 15}, a range from node 12 offset 3 to node 15 offset 2 gives 1, 3, 2, 2.
bool THtmlViewerViewport::TryGetSelectionLogicalTextRange(int32_t& AStartNodeIndex, int32_t& AStartTextOffset,
                                                          int32_t& AEndNodeIndex, int32_t& AEndTextOffset)
{
  AStartNodeIndex = -1;
  AStartTextOffset = 0;
  AEndNodeIndex = -1;
  AEndTextOffset = 0;
  std::vector<uint64_t> Ids;
  THtmlTextSourceRange Range;
  if (!TryGetLogicalTextNodeIds(Ids) || !TryGetSelectionSourceRange(Range)) return false;
  const auto Start = std::find(Ids.begin(), Ids.end(), Range.StartNodeId);
  const auto End = std::find(Ids.begin(), Ids.end(), Range.EndNodeId);
  // An end in a node that is not in the list has no index; the outputs then keep their failure
  // values from above.
  if (Start == Ids.end() || End == Ids.end()) return false;
  AStartNodeIndex = int32_t(Start - Ids.begin());
  AEndNodeIndex = int32_t(End - Ids.begin());
  AStartTextOffset = Range.StartTextOffset;
  AEndTextOffset = Range.EndTextOffset;
  return true;
}

// The reverse of TryGetSelectionLogicalTextRange: index 1 in {7, 12, 15} becomes node 12 again.
bool THtmlViewerViewport::ApplySelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset,
                                                         int32_t AEndNodeIndex, int32_t AEndTextOffset, bool AFocus)
{
  std::vector<uint64_t> Ids;
  TryGetLogicalTextNodeIds(Ids);
  const int32_t Count = int32_t(Ids.size());
  // An empty id list makes Count 0 and refuses every index. Returning here leaves the present
  // selection untouched.
  if (AStartNodeIndex < 0 || AStartNodeIndex >= Count || AEndNodeIndex < 0 || AEndNodeIndex >= Count) return false;
  const THtmlTextSourceRange Range{Ids[size_t(AStartNodeIndex)], std::max(0, AStartTextOffset),
                                   Ids[size_t(AEndNodeIndex)], std::max(0, AEndTextOffset)};
  return ApplySelectionSourceRange(Range, AFocus);
}

bool THtmlViewerViewport::SetSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset,
                                                       int32_t AEndNodeIndex, int32_t AEndTextOffset)
{
  return ApplySelectionLogicalTextRange(AStartNodeIndex, AStartTextOffset, AEndNodeIndex, AEndTextOffset, true);
}

bool THtmlViewerViewport::RestoreSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset,
                                                           int32_t AEndNodeIndex, int32_t AEndTextOffset)
{
  return ApplySelectionLogicalTextRange(AStartNodeIndex, AStartTextOffset, AEndNodeIndex, AEndTextOffset, false);
}

bool THtmlViewerViewport::TryGetSelectedImage(uint64_t& ANodeId, QRectF& ABounds) const
{
  ANodeId = 0;
  ABounds = QRectF();
  if (!FSelectionTokensValid) return false;
  return TryGetSelectedImageToken(FSelectionState.Tokens, FSelectionState.Selection, ANodeId, ABounds);
}

bool THtmlViewerViewport::TryGetCaretBounds(QRectF& ABounds)
{
  EnsureSelectionTokens();
  return TryGetCaretRect(FSelectionState.Tokens, FSelectionState.Selection, ABounds);
}

// Gives the caret's distance from the start edge of its line, 0 on failure.
bool THtmlViewerViewport::TryGetCaretLinePosition(float& APosition)
{
  APosition = 0;
  EnsureSelectionTokens();
  const THtmlViewerSelectionState& S = FSelectionState;
  QRectF Caret;
  // Must precede the token access below, which indexes the list by the selection's active end.
  if (!IsSelectionValid(S.Selection, qsizetype(S.Tokens.size())) || !TryGetCaretRect(S.Tokens, S.Selection, Caret))
    return false;
  const THtmlSelectableTextToken& T = S.Tokens[size_t(S.Selection.Active.TokenIndex)];
  if (!(T.LineAvailableWidth > 0)) return false;
  const float X = float(Caret.center().x());
  // Right-to-left lines are measured from their right edge: with origin 20, width 600 and caret x
  // 500 the result is 120, against 480 for left-to-right. A caret outside the start edge is
  // clamped to 0.
  const float P = T.Direction == mtdRtl ? T.LineOriginX + T.LineAvailableWidth - X : X - T.LineOriginX;
  APosition = std::max(0.0f, P);
  return true;
}

bool THtmlViewerViewport::TryGetSelectedTableColumnLayout(int32_t& AColumnIndex, QList<float>& AColumnWidths)
{
  AColumnIndex = -1;
  AColumnWidths.clear();
  EnsureSelectionTokens();
  const THtmlViewerSelectionState& S = FSelectionState;
  if (!IsSelectionValid(S.Selection, qsizetype(S.Tokens.size()))) return false;
  // Only the active end counts: a selection across several columns reports the one holding the
  // centre of its active token.
  const QPointF Probe = S.Tokens[size_t(S.Selection.Active.TokenIndex)].Rect.center();
  // Has to stay alive during the search, which resolves nested scenes.
  THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  return FindTableColumnAtPoint(FScene.Items, Probe, this, AColumnIndex, AColumnWidths);
}

bool THtmlViewerViewport::TryGetSelectionInlineFormatState(THtmlEditorInlineFormat AFormat, bool& AAnyFormatted,
                                                           bool& AAllFormatted)
{
  // This and the font and colour queries below update the tokens first, so they are not const,
  // unlike GetSelectedText, and give an answer even when the list was waiting for its rebuild.
  EnsureSelectionTokens();
  return SelectionInlineFormatState(FSelectionState.Tokens, FSelectionState.Selection, AFormat, AAnyFormatted,
                                    AAllFormatted);
}

bool THtmlViewerViewport::TryGetSelectionFontFamilyState(QString& AFontFamily, bool& AMixed)
{
  AFontFamily.clear();
  EnsureSelectionTokens();
  return SelectionFontFamilyState(FSelectionState.Tokens, FSelectionState.Selection, AFontFamily, AMixed);
}

bool THtmlViewerViewport::TryGetSelectionFontSizeState(float& AFontSize, bool& AMixed)
{
  EnsureSelectionTokens();
  return SelectionFontSizeState(FSelectionState.Tokens, FSelectionState.Selection, AFontSize, AMixed);
}

bool THtmlViewerViewport::TryGetSelectionFontColorState(TAlphaColor& AFontColor, bool& AMixed)
{
  EnsureSelectionTokens();
  return SelectionFontColorState(FSelectionState.Tokens, FSelectionState.Selection, AFontColor, AMixed);
}

bool THtmlViewerViewport::TryGetSelectionBackgroundColorState(TAlphaColor& ABackgroundColor, bool& AMixed)
{
  EnsureSelectionTokens();
  return SelectionBackgroundColorState(FSelectionState.Tokens, FSelectionState.Selection, ABackgroundColor, AMixed);
}
