// Editable objects in the viewport: an image (selected as a token) or an object the host declares
// editable as a whole (selected by its 6 px border band, anywhere with Ctrl), resized by its eight
// handles, moved by a drag to a text position or nudged by the arrow keys. Only previews are
// shown here; the results go to the host as OnImageResize and OnImageMove.
#include "html/viewer/control/FvHtml.Viewer.Caret.h"

#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QLineF>
#include <QPainter>

#include <cmath>

namespace {

// Gives null when the parent is missing or is of another type; the notifications below then name
// the viewport itself as their sender.
THtmlViewer* OwningViewer(const THtmlViewerViewport* AViewport)
{
  return dynamic_cast<THtmlViewer*>(AViewport->parentWidget());
}

// Frame and handles in the caret's colour; handles are 7 px squares, white inside.
const QColor kObjectFrameColor = QColor::fromRgba(0xFF1A73E8u);
constexpr qreal kHandleSide = 7;

}  // namespace

// Maps the node behind a painted item to the editable object that holds it. The id is cleared
// first, so an unset callback, or one that leaves it alone, reads as no object: 0 stands for none
// throughout.
bool THtmlViewerViewport::TryResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId)
{
  AObjectNodeId = 0;
  if (ASourceNodeId == 0) return false;
  // A viewer points the field at its DoResolveEditableObject; a bare viewport resolves nothing.
  if (OnResolveEditableObject) OnResolveEditableObject(OwningViewer(this) ? static_cast<QObject*>(OwningViewer(this)) : this,
                                                       ASourceNodeId, AObjectNodeId);
  return AObjectNodeId != 0;
}

// Two kinds of selection meet here: a whole object remembered by its id and, when that id is 0, an
// image token covered by the text selection. Not a pure getter: it may build the tokens, and it
// drops an id that the scene no longer holds.
bool THtmlViewerViewport::TryGetSelectedObjectBounds(uint64_t& ANodeId, QRectF& ABounds)
{
  ANodeId = FSelectionState.SelectedObjectNodeId;
  ABounds = QRectF();
  if (ANodeId == 0) {
    EnsureSelectionTokens();
    return TryGetSelectedImageToken(FSelectionState.Tokens, FSelectionState.Selection, ANodeId, ABounds);
  }
  // An object may be painted as several items, so its bounds are their union: items at (0,0) sized
  // 100x20 and at (0,20) sized 80x30 give (0,0) sized 100x50. The resolve callback runs for every
  // item with a node id, on each call.
  bool Found = false;
  for (const THtmlPaintItem& Item : FScene.Items) {
    uint64_t Object = 0;
    if (!TryResolveEditableObject(Item.SourceNodeId, Object) || Object != ANodeId) continue;
    ABounds = Found ? ABounds.united(Item.Rect) : Item.Rect;
    Found = true;
  }
  if (!Found) {
    FSelectionState.SelectedObjectNodeId = 0;
    ANodeId = 0;
    ABounds = QRectF();
  }
  return Found;
}

bool THtmlViewerViewport::TrySelectEditableObjectAt(const QPointF& APoint, bool AAnywhere)
{
  uint64_t Object = 0;
  // Topmost first.
  for (qsizetype I = FScene.Items.size() - 1; I >= 0; --I)
    if (FScene.Items[I].Rect.contains(APoint) && TryResolveEditableObject(FScene.Items[I].SourceNodeId, Object)) break;
  // A failed resolve puts Object back to 0, so it is nonzero here only when the loop stopped at a
  // hit.
  if (Object == 0) return false;
  // Stored before the object is accepted, because the bounds lookup reads the id from the
  // selection state.
  FSelectionState.SelectedObjectNodeId = Object;
  uint64_t Id = 0;
  QRectF Bounds;
  if (!TryGetSelectedObjectBounds(Id, Bounds)) return false;
  // Without Ctrl only the border band selects: inside it the press is for the text.
  if (!AAnywhere && Bounds.adjusted(6, 6, -6, -6).contains(APoint)) {
    // Takes back the id stored above for measuring. With bounds from (0,0) to (100,50) the inner
    // area runs from (6,6) to (94,44): a press at (50,25) ends here, one at (3,25) selects.
    FSelectionState.SelectedObjectNodeId = 0;
    return false;
  }
  // The text selection is emptied only once the object is accepted, so a refused press leaves it
  // as it was.
  FSelectionState.Selection = THtmlTextSelection{EmptySelectionPoint(), EmptySelectionPoint()};
  FSelectionState.Active = false;
  RepaintCanvas();
  NotifySelectionChanged();
  return true;
}

bool THtmlViewerViewport::TryBeginImageResize(const QPointF& APoint)
{
  if (!FEditable) return false;
  EnsureSelectionTokens();
  uint64_t Id = 0;
  QRectF Bounds;
  THtmlImageResizeHandle Handle = hirhNone;
  if (!TryGetSelectedObjectBounds(Id, Bounds) || !TryHitImageResizeHandle(Bounds, APoint, Handle)) return false;
  FSelectionState.Active = false;
  FObjectDrag.ResizeActive = true;
  FObjectDrag.ResizeHandle = Handle;
  FObjectDrag.ResizeNodeId = Id;
  // The start bounds stay fixed for the whole drag; each preview is computed from them and the
  // current point, so steps do not add up errors.
  FObjectDrag.ResizeStartBounds = FObjectDrag.ResizePreviewBounds = Bounds;
  RepaintCanvas();
  return true;
}

void THtmlViewerViewport::UpdateImageResize(const QPointF& APoint)
{
  if (!FObjectDrag.ResizeActive) return;
  QRectF Preview;
  // A point the helper refuses leaves the last preview standing.
  if (!ResizeImageRectByHandle(FObjectDrag.ResizeStartBounds, FObjectDrag.ResizeHandle, APoint, Preview)) return;
  FObjectDrag.ResizePreviewBounds = Preview;
  RepaintCanvas();
}

void THtmlViewerViewport::EndImageResize(const QPointF& APoint)
{
  if (!FObjectDrag.ResizeActive) return;
  UpdateImageResize(APoint);
  // A copy, because the reset below wipes the state before the host is called; the callback thus
  // finds no drag in progress.
  const THtmlViewerObjectDragState D = FObjectDrag;
  const int W = HtmlViewerResizedSidePx(D.ResizePreviewBounds.width());
  const int H = HtmlViewerResizedSidePx(D.ResizePreviewBounds.height());
  // Both sizes go through the same conversion to whole pixels, so a drag that ends at the same
  // pixel size is not reported.
  const bool Changed = W != HtmlViewerResizedSidePx(D.ResizeStartBounds.width()) ||
                       H != HtmlViewerResizedSidePx(D.ResizeStartBounds.height());
  ResetImageResizeState();
  RepaintCanvas();
  if (Changed && OnImageResize) OnImageResize(OwningViewer(this) ? static_cast<QObject*>(OwningViewer(this)) : this,
                                              D.ResizeNodeId, W, H);
}

bool THtmlViewerViewport::TryBeginImageMove(const QPointF& APoint)
{
  if (!FEditable) return false;
  EnsureSelectionTokens();
  uint64_t Id = 0;
  QRectF Bounds;
  if (!TryGetSelectedObjectBounds(Id, Bounds) || !Bounds.contains(APoint)) return false;
  FSelectionState.Active = false;
  FObjectDrag.MoveActive = true;
  // A press alone is not yet a move: released without travel, it reports nothing to the host.
  FObjectDrag.MoveMoved = false;
  FObjectDrag.MoveNodeId = Id;
  FObjectDrag.MoveStartPoint = APoint;
  FObjectDrag.MoveStartBounds = FObjectDrag.MovePreviewBounds = Bounds;
  FObjectDrag.MoveTargetRange = THtmlTextSourceRange{};
  FObjectDrag.MoveTargetValid = false;
  RepaintCanvas();
  return true;
}

void THtmlViewerViewport::UpdateImageMove(const QPointF& APoint)
{
  THtmlViewerObjectDragState& D = FObjectDrag;
  if (!D.MoveActive) return;
  if (!D.MoveMoved) {
    // From (100,100), a pointer at (100.5,100.5) is about 0.71 px away and ignored; (101,100)
    // starts the move. Once started it stays a move, even if the pointer comes back to the press
    // point.
    if (QLineF(D.MoveStartPoint, APoint).length() < 1) return;
    D.MoveMoved = true;
  }
  D.MovePreviewBounds = D.MoveStartBounds.translated(APoint - D.MoveStartPoint);
  // Cleared before every hit test, so a drop position found earlier does not survive the pointer
  // leaving the text.
  D.MoveTargetRange = THtmlTextSourceRange{};
  D.MoveTargetValid = false;
  EnsureSelectionTokens();
  THtmlTextSelectionPoint P;
  THtmlTextSourceRange R;
  // The hit point becomes an empty selection and then a source range. A position in the moved node
  // itself is no target.
  if (HitTestSelectionPointOnLine(FSelectionState.Tokens, APoint, P) &&
      TrySelectionToSourceRange(FSelectionState.Tokens, THtmlTextSelection{P, P}, R) && R.StartNodeId != D.MoveNodeId) {
    D.MoveTargetRange = R;
    D.MoveTargetValid = true;
  }
  RepaintCanvas();
}

void THtmlViewerViewport::EndImageMove(const QPointF& APoint)
{
  if (!FObjectDrag.MoveActive) return;
  UpdateImageMove(APoint);
  const THtmlViewerObjectDragState D = FObjectDrag;
  // The offset is measured from the press point: pressed at (40,30) and released at (52,25), it is
  // 12 and -5. The host gets it with or without a text target, and the last argument tells which
  // case holds.
  const float Dx = float(APoint.x() - D.MoveStartPoint.x()), Dy = float(APoint.y() - D.MoveStartPoint.y());
  ResetImageMoveState();
  RepaintCanvas();
  if (D.MoveMoved && OnImageMove)
    OnImageMove(OwningViewer(this) ? static_cast<QObject*>(OwningViewer(this)) : this, D.MoveNodeId,
                D.MoveTargetRange, Dx, Dy, D.MoveTargetValid);
}

// Reports a step through the same callback as a drag, with an empty range and no valid target. The
// viewport moves nothing itself.
bool THtmlViewerViewport::TryNudgeSelectedImage(float ADeltaX, float ADeltaY)
{
  if (!FEditable || !OnImageMove || (ADeltaX == 0 && ADeltaY == 0)) return false;
  EnsureSelectionTokens();
  uint64_t Id = 0;
  QRectF Bounds;
  if (!TryGetSelectedObjectBounds(Id, Bounds)) return false;
  OnImageMove(OwningViewer(this) ? static_cast<QObject*>(OwningViewer(this)) : this, Id, THtmlTextSourceRange{},
              ADeltaX, ADeltaY, false);
  return true;
}

void THtmlViewerViewport::ResetImageResizeState()
{
  FObjectDrag.ResizeActive = false;
  FObjectDrag.ResizeHandle = hirhNone;
  FObjectDrag.ResizeNodeId = 0;
  FObjectDrag.ResizeStartBounds = FObjectDrag.ResizePreviewBounds = QRectF();
  // Ending a resize clears the move state too; the reverse does not hold.
  ResetImageMoveState();
}

void THtmlViewerViewport::ResetImageMoveState()
{
  THtmlViewerObjectDragState& D = FObjectDrag;
  D.MoveActive = D.MoveMoved = false;
  D.MoveNodeId = 0;
  D.MoveStartPoint = QPointF();
  D.MoveStartBounds = D.MovePreviewBounds = QRectF();
  D.MoveTargetRange = THtmlTextSourceRange{};
  D.MoveTargetValid = false;
}

bool THtmlViewerViewport::HandleObjectPointerPress(const QPointF& APoint, Qt::KeyboardModifiers AModifiers)
{
  if (!FEditable) return false;
  // Handles are tried before the body, as a move would also accept a press on the part of a handle
  // inside the bounds.
  if (TryBeginImageResize(APoint) || TryBeginImageMove(APoint)) return true;
  if (!TrySelectEditableObjectAt(APoint, AModifiers & Qt::ControlModifier)) return false;
  // Lets one gesture select and drag. The result is ignored: the press is used up by the selection
  // either way.
  TryBeginImageMove(APoint);
  return true;
}

bool THtmlViewerViewport::HandleObjectPointerMove(const QPointF& APoint)
{
  if (FObjectDrag.ResizeActive) UpdateImageResize(APoint);
  else if (FObjectDrag.MoveActive) UpdateImageMove(APoint);
  else return false;
  return true;
}

bool THtmlViewerViewport::HandleObjectPointerRelease(const QPointF& APoint)
{
  if (FObjectDrag.ResizeActive) EndImageResize(APoint);
  else if (FObjectDrag.MoveActive) EndImageMove(APoint);
  else return false;
  return true;
}

void THtmlViewerViewport::PaintObjectOverlay(QPainter& ACanvas)
{
  // Without a valid token list nothing is drawn, not even the frame of an object selected by its
  // id.
  if (!FEditable || !FSelectionTokensValid) return;
  const THtmlViewerObjectDragState& D = FObjectDrag;
  uint64_t Id = 0;
  QRectF Bounds;
  if (D.ResizeActive) Bounds = D.ResizePreviewBounds;
  else if (D.MoveActive && D.MoveMoved) Bounds = D.MovePreviewBounds;
  else if (!TryGetSelectedObjectBounds(Id, Bounds)) return;
  ACanvas.save();
  ACanvas.setRenderHint(QPainter::Antialiasing, false);
  if (D.MoveActive && D.MoveMoved) {
    // The preview is a dashed frame; the drop position a caret.
    ACanvas.setPen(QPen(kObjectFrameColor, 1, Qt::DashLine));
    ACanvas.setBrush(Qt::NoBrush);
    ACanvas.drawRect(Bounds);
    QRectF Caret;
    if (D.MoveTargetValid) {
      THtmlTextSelection At;
      if (TrySelectionFromSourceRange(FSelectionState.Tokens, D.MoveTargetRange, At) &&
          TryGetCaretRect(FSelectionState.Tokens, At, Caret))
        ACanvas.fillRect(Caret, kObjectFrameColor);
    }
    ACanvas.restore();
    return;
  }
  ACanvas.setPen(QPen(kObjectFrameColor, 1));
  ACanvas.setBrush(Qt::NoBrush);
  ACanvas.drawRect(Bounds);
  ACanvas.setBrush(Qt::white);
  // Relies on the eight handles having consecutive values from hirhTopLeft to hirhLeft.
  for (int H = hirhTopLeft; H <= hirhLeft; ++H) {
    const QPointF C = ImageResizeHandlePoint(Bounds, THtmlImageResizeHandle(H));
    // Centred on the handle point: for x = 100 the square spans 96.5 to 103.5.
    ACanvas.drawRect(QRectF(C.x() - kHandleSide / 2, C.y() - kHandleSide / 2, kHandleSide, kHandleSide));
  }
  ACanvas.restore();
}

bool THtmlViewerViewport::TryGetObjectCursorAt(const QPointF& APoint, Qt::CursorShape& AShape)
{
  AShape = Qt::ArrowCursor;
  if (!FEditable) return false;
  uint64_t Id = 0;
  QRectF Bounds;
  THtmlImageResizeHandle Handle = hirhNone;
  if (!TryGetSelectedObjectBounds(Id, Bounds) || !TryHitImageResizeHandle(Bounds, APoint, Handle)) return false;
  // Indexed by the handle's value, so the entries must keep the order of the enumerators; the
  // first stands for no handle.
  static const Qt::CursorShape kShapes[] = {Qt::ArrowCursor,    Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                            Qt::SizeBDiagCursor, Qt::SizeHorCursor,  Qt::SizeFDiagCursor,
                                            Qt::SizeVerCursor,  Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  AShape = kShapes[Handle];
  return true;
}
