// The page view's pointer: tools, panning, gestures, cursors and the test hook.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

bool CtrlHeld(Qt::KeyboardModifiers AMods)
{
  // On macOS Qt reports Command as Control and the Control key as Meta, so accepting both covers
  // either key there.
  return (AMods & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

void TfvPageView::SetTool(TfvTool AValue)
{
  FTool = AValue;
  // Unfinished ink belongs to the tool that drew it and is dropped on a change of tool.
  FInk.clear();
  FInkStrokes.clear();
  ToolCursor();
  update();
}

void TfvPageView::ToolCursor()
{
  setCursor(FTool == ntSelect ? Qt::IBeamCursor : FTool == ntHand ? Qt::PointingHandCursor : Qt::CrossCursor);
}

// Feeds view coordinates into the same handlers as the real mouse. Action 2 ignores X and Y: a
// release acts at the position of the last press or move.
void TfvPageView::TestPointer(int32_t AAction, double X, double Y)
{
  const QPointF p(X, Y);
  switch (AAction) {
    case 0: PointerDown(p, Qt::LeftButton, Qt::NoModifier); break;
    case 1: PointerMove(p, Qt::LeftButton, Qt::NoModifier); break;
    case 2: PointerUp(Qt::LeftButton, Qt::NoModifier); break;
    case 3: PointerDown(p, Qt::LeftButton, Qt::ControlModifier); break;
    case 4: PointerMove(p, Qt::LeftButton, Qt::ControlModifier); break;
    default: break;
  }
}

void TfvPageView::mousePressEvent(QMouseEvent* AEvent)
{
  AEvent->accept();
  PointerDown(AEvent->position(), AEvent->button(), AEvent->modifiers());
}

void TfvPageView::mouseMoveEvent(QMouseEvent* AEvent)
{
  AEvent->accept();
  PointerMove(AEvent->position(), AEvent->buttons(), AEvent->modifiers());
}

void TfvPageView::mouseReleaseEvent(QMouseEvent* AEvent)
{
  AEvent->accept();
  PointerUp(AEvent->button(), AEvent->modifiers());
}

// Qt sends the second press of a double click here instead of to mousePressEvent. The first press
// has already selected the annotation, FDown stays false, and the release that follows is ignored
// by PointerUp.
void TfvPageView::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
  AEvent->accept();
  if (FTool == ntSelect && FSelAnnotPage >= 0 && OnAnnotEdit) OnAnnotEdit(FSelAnnotPage, FSelAnnotNum);
}

// --- Press ----------------------------------------------------------------------------------------

void TfvPageView::PointerDown(const QPointF& APos, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods)
{
  setFocus(Qt::MouseFocusReason);
  // Open editors are closed and reported first, for any button, so the hit tests below see the
  // document with those edits in it.
  EndFieldEdit(true);
  EndTextEdit(true);
  if (AButton != Qt::LeftButton || !FDoc) return;
  UpdateLayout();
  // Content coordinates are view coordinates plus the scroll offset. FDownPos and FCurPos are kept
  // in them and so stay on the same spot of the page while the view scrolls.
  const QPointF content = APos + ScrollOffset();
  FDownPos = FCurPos = content;
  FPanStart = APos;
  FDown = true;
  FDownPage = FLayout.PageAt(content, false);

  // Panning with Ctrl comes before every tool. Page -1 keeps the drag from being taken for a
  // gesture.
  if (FCtrlPans && CtrlHeld(AMods)) {
    FPanning = true;
    FDownPage = -1;
    setCursor(Qt::SizeAllCursor);
    return;
  }
  if (FTool == ntSelect || FTool == ntHand) {
    // Handles go before annotations and page tests, because they lie around the frame and may
    // cover another annotation or the gap between pages.
    const int32_t handle = HandleAt(content);
    if (handle >= 0) {
      StartResize(handle);
      return;
    }
  }
  if (FTool == ntHand && FDownPage >= 0) {
    TpdfAnnotation annot;
    if (IsMovableAnnotationAt(FDownPage, ToPdf(FDownPage, content), annot)) {
      SelectAnnotation(FDownPage, annot);
      return;
    }
  }
  if (FTool == ntHand || (FTool == ntSelect && FDownPage < 0)) {
    // FPanning stays false here; PointerMove recognises this pan by the tool and the missing page.
    FDownPage = -1;  // the drag pans
    return;
  }
  if (FDownPage < 0) {
    // The remaining tools need a page under the press, so moves and release are ignored.
    FDown = false;
    return;
  }
  const TpdfPoint pt = ToPdf(FDownPage, content);
  if (FTool == ntSelect) {
    if (!SelectToolPress(FDownPage, pt)) SelectionPress(FDownPage, pt, (AMods & Qt::ShiftModifier) != 0);
  } else if (FvToolIsTextMarkup(FTool)) {
    FSelAnchor = CharIndexAt(FDownPage, pt);
    FSel = TfvTextSel{};
    update();
  } else if (FvToolIsInk(FTool)) {
    // Ink belongs to a single page: starting on another one discards the earlier strokes.
    if (FInkPage != FDownPage) FInkStrokes.clear();
    FInkPage = FDownPage;
    FInk = {pt};
  }
}

// --- Move -----------------------------------------------------------------------------------------

void TfvPageView::PointerMove(const QPointF& APos, Qt::MouseButtons, Qt::KeyboardModifiers AMods)
{
  if (!FDown) {
    UpdateHoverCursor(APos, AMods);
    return;
  }
  const QPointF content = APos + ScrollOffset();
  // Resizing is tested before panning, since with the hand tool the next condition would otherwise
  // scroll the view.
  if (FAnnotResize) {
    ResizeMove(content, (AMods & Qt::ShiftModifier) != 0);
    return;
  }
  if (FPanning || (!FAnnotDrag && (FTool == ntHand || (FTool == ntSelect && FDownPage < 0)))) {
    // Measured in view coordinates, because content coordinates shift with every scroll. Moving
    // the pointer 10 to the right gives d.x = -10, so the page follows it; the start is then reset
    // for the next step.
    const QPointF d = FPanStart - APos;
    FPanStart = APos;
    ScrollBy(d.x(), d.y());
    return;
  }
  if (FDownPage < 0) return;
  if (FAnnotDrag) {
    AnnotDragMove(content);
    return;
  }
  const QRectF page = FLayout.PageRect(FDownPage);
  // The gesture stays on the page where it began: with a right edge at 600, a pointer at 650
  // counts as 600.
  FCurPos = QPointF(std::clamp(content.x(), page.left(), page.right()),
                    std::clamp(content.y(), page.top(), page.bottom()));
  const TpdfPoint pt = ToPdf(FDownPage, FCurPos);
  if (FTool == ntSelect || FvToolIsTextMarkup(FTool))
    SelectionDrag(pt);
  else if (FvToolIsInk(FTool) && FInkPage == FDownPage)
    FInk.push_back(pt);
  // Near the edges the view scrolls along, one step per move.
  if (APos.y() < 0)
    ScrollBy(0, -20);
  else if (APos.y() > BoxHeight())
    ScrollBy(0, 20);
  update();
}

// Shows beforehand what a press would do and so tests in a similar order to PointerDown: Ctrl pan,
// handles, then fields and links before movable annotations.
void TfvPageView::UpdateHoverCursor(const QPointF& APos, Qt::KeyboardModifiers AMods)
{
  if (FCtrlPans && CtrlHeld(AMods)) {
    setCursor(Qt::PointingHandCursor);
    return;
  }
  if (FTool != ntSelect && FTool != ntHand) return;
  if (!FDoc) return;
  UpdateLayout();
  const QPointF content = APos + ScrollOffset();
  const int32_t handle = HandleAt(content);
  if (handle >= 0) {
    static const Qt::CursorShape kShapes[4] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                               Qt::SizeHorCursor};
    // Handles four apart lie opposite each other and share a shape: handle 5 gives 5 % 4 = 1, the
    // vertical arrow.
    setCursor(kShapes[handle % 4]);
    return;
  }
  const int32_t page = FLayout.PageAt(content, false);
  if (FTool == ntSelect && page < 0) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  TpdfAnnotation annot;
  // Off the pages there is no page to convert with; the empty point is not used then, as the last
  // line tests the page first.
  const TpdfPoint pt = page >= 0 ? ToPdf(page, content) : TpdfPoint{};
  if (FTool == ntSelect) {
    TpdfField field;
    TpdfWidget widget;
    if (FieldAt(page, pt, field, widget) ||
        (AnnotationAt(page, pt, annot) && annot.Kind == akLink))
      setCursor(Qt::PointingHandCursor);
    else if (IsMovableAnnotationAt(page, pt, annot))
      setCursor(Qt::SizeAllCursor);
    else
      setCursor(Qt::IBeamCursor);
    return;
  }
  setCursor(page >= 0 && IsMovableAnnotationAt(page, pt, annot) ? Qt::SizeAllCursor : Qt::PointingHandCursor);
}

// --- Release --------------------------------------------------------------------------------------

void TfvPageView::PointerUp(Qt::MouseButton AButton, Qt::KeyboardModifiers)
{
  if (!FDown || AButton != Qt::LeftButton) return;
  // Cleared before anything else, so the callbacks below already find the button released. Pan,
  // resize and annotation drag each end on their own, and only what is left on a page becomes a
  // tool gesture.
  FDown = false;
  if (FPanning) {
    FPanning = false;
    ToolCursor();
    return;
  }
  if (FAnnotResize) {
    ResizeEnd();
    return;
  }
  if (FAnnotDrag) {
    AnnotDrop();
    return;
  }
  if (FDownPage < 0) return;
  FinishGesture();
}

// Turns the finished drag into one TfvToolGesture in PDF coordinates. Without a move FCurPos still
// equals FDownPos, so the rectangle is empty. Gestures with nothing to apply only repaint.
void TfvPageView::FinishGesture()
{
  const int32_t page = FDownPage;
  const QRectF dragged = QRectF(FDownPos, FCurPos).normalized();
  const bool click = FvIsClick(dragged);
  TfvToolGesture g;
  g.Tool = FTool;
  g.PageIndex = page;
  g.Rect = FLayout.ContentRectToPdf(page, dragged);
  g.FromPt = ToPdf(page, FDownPos);
  g.ToPt = ToPdf(page, FCurPos);

  if (FTool == ntSelect) {
    // A plain click leaves no one-character selection behind.
    if (click && FSel.PageIndex >= 0 && FSel.A == FSel.B) FSel = TfvTextSel{};
    update();
    return;
  }
  if (FvToolIsTextMarkup(FTool)) {
    if (!HasSelection()) {
      update();
      return;
    }
    // Lines and text are read before the selection is cleared, as both are taken from it.
    g.Lines = SelectionLines();
    g.SelectedText = SelectedText();
    FSel = TfvTextSel{};
    FSelAnchor = -1;
  } else if (FvToolIsInk(FTool)) {
    std::vector<TpdfPoint> stroke = std::move(FInk);
    // A moved-from vector has no guaranteed content, hence the explicit clear.
    FInk.clear();
    // One point makes no line, so a mere click with an ink tool reports nothing.
    if (stroke.size() < 2) {
      update();
      return;
    }
    g.PageIndex = FInkPage;
    g.Strokes = {std::move(stroke)};
    FInkStrokes.clear();
  } else if (!FvShapeGesture(g, click)) {
    update();
    return;
  }
  update();
  // Called last, when selection and ink are already reset, so the handler meets a view ready for
  // the next gesture.
  if (OnGesture) OnGesture(g);
}
