/*
 * Turns Qt events on the drawing surface into calls on the viewport and, for composed text, on the
 * text input object. A left press either hands the pointer to an object drag or starts a text
 * selection and remembers the link under it; moves feed whichever is running, and the release ends
 * it and may activate the link. Those three handlers share the press flags, press point and link,
 * so they depend on press, move and release arriving in that order. Code that needs the viewport
 * tests its pointer first, as detaching sets it to null.
 */
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"

#include "html/scene/FvHtml.Scene.Selection.h"
#include "html/viewer/control/FvHtml.Viewer.Composition.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>

#include <cmath>

namespace {

// Null both for a detached viewport and for one whose parent widget is not a viewer; callers then
// fall back to the viewport or to QWidget.
THtmlViewer* OwningViewer(const THtmlViewerViewport* AViewport)
{
  return AViewport ? dynamic_cast<THtmlViewer*>(AViewport->parentWidget()) : nullptr;
}

}  // namespace

THtmlViewerCanvas::THtmlViewerCanvas(THtmlViewerViewport* AViewport, QWidget* AParent) : QWidget(AParent), FViewport(AViewport)
{
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFocusPolicy(Qt::StrongFocus);
  // Hover feedback needs moves without a pressed button.
  setMouseTracking(true);
  // Qt sends input method events only to widgets that carry this attribute.
  setAttribute(Qt::WA_InputMethodEnabled, true);
  FTextInput = std::make_unique<THtmlViewerTextInput>(this);
}

THtmlViewerCanvas::~THtmlViewerCanvas() = default;

void THtmlViewerCanvas::paintEvent(QPaintEvent* AEvent)
{
  QWidget::paintEvent(AEvent);
  if (!FViewport) return;
  QElapsedTimer Watch;
  Watch.start();
  // Declared before the painter and so destroyed after it: the recorded time includes the
  // painter's own finish. Nanoseconds are rounded to whole microseconds, 1234567 ns becoming 1235.
  struct TRecord {
    THtmlViewerViewport* V;
    QElapsedTimer& W;
    // Recorded also when painting raises.
    ~TRecord() { V->RecordLivePaint(int64_t(std::llround(double(W.nsecsElapsed()) / 1000.0))); }
  } Record{FViewport, Watch};
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.setRenderHint(QPainter::TextAntialiasing, true);
  FViewport->PaintCanvas(Painter, QRectF(0, 0, width(), height()), AEvent->region());
  // Painted last, so the composition lies over the document's own content.
  FTextInput->PaintComposition(Painter);
}

void THtmlViewerCanvas::mousePressEvent(QMouseEvent* AEvent)
{
  QWidget::mousePressEvent(AEvent);
  if (!FViewport || FViewport->DocumentSkeletonShown()) return;
  setFocus(Qt::MouseFocusReason);
  FViewport->RestartCaretBlink();
  const QPointF P = AEvent->position();
  FMouseDownPoint = P;
  if (AEvent->button() == Qt::RightButton) {
    // A right click inside the selection keeps it for the context menu.
    FViewport->EnsureSelectionTokens();
    const THtmlTextSelection& S = FViewport->Selection();
    if (!IsSelectionCollapsed(S) && SelectionContainsPoint(FViewport->SelectionTokens(), S, P)) return;
    FViewport->BeginPointerSelection(P, false);
    return;
  }
  if (AEvent->button() != Qt::LeftButton) return;
  FLeftPressed = true;
  FSelectionMoved = false;
  // Objects get the first chance at a press. When one takes it, neither a link nor a text
  // selection is started, and the release goes to the object as well.
  FObjectPointer = FViewport->HandleObjectPointerPress(P, AEvent->modifiers());
  if (FObjectPointer) return;
  FMouseDownLink = FViewport->LinkHrefAt(P);
  FViewport->BeginPointerSelection(P, AEvent->modifiers() & Qt::ShiftModifier);
}

void THtmlViewerCanvas::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  if (!FViewport || FViewport->DocumentSkeletonShown()) return;
  const QPointF P = AEvent->position();
  // Both conditions are needed: the flag leaves out presses that this canvas did not act on, the
  // live button state a release that it never received.
  const bool Pressed = FLeftPressed && (AEvent->buttons() & Qt::LeftButton);
  if (Pressed && FObjectPointer && FViewport->HandleObjectPointerMove(P)) return;
  // Any press that moves far enough is a drag, not a click on a link.
  if (Pressed && !FSelectionMoved && QLineF(FMouseDownPoint, P).length() >= kHtmlViewerDragThreshold) FSelectionMoved = true;
  if (!Pressed || !FViewport->SelectionDragActive()) {
    FViewport->UpdatePointerFeedback(P);
    Qt::CursorShape Shape;
    // Asked after the general feedback, so that the object's cursor shape is the one that stays.
    if (FViewport->Editable() && FViewport->TryGetObjectCursorAt(P, Shape)) setCursor(Shape);
    return;
  }
  FViewport->ExtendPointerSelection(P);
}

void THtmlViewerCanvas::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  if (!FViewport || AEvent->button() != Qt::LeftButton) return;
  // Cleared before the skeleton test below, so a document that starts loading during a press does
  // not leave the button marked as held.
  FLeftPressed = false;
  const QPointF P = AEvent->position();
  if (FObjectPointer) {
    FObjectPointer = false;
    FViewport->HandleObjectPointerRelease(P);
    return;
  }
  if (FViewport->DocumentSkeletonShown()) {
    FMouseDownLink.clear();
    return;
  }
  FViewport->EndPointerSelection(P);
  // Moved out of the field before the handler can run, so no link is left over for a later
  // release.
  const QString Pressed = FMouseDownLink;
  FMouseDownLink.clear();
  // The same link under press and release, ASCII case ignored, and no drag between.
  if (!FSelectionMoved && !Pressed.isEmpty() && FViewport->LinkHrefAt(P).compare(Pressed, Qt::CaseInsensitive) == 0) {
    // The handler may load another document or destroy the viewer: the canvas is guarded.
    QPointer<THtmlViewerCanvas> Self(this);
    FViewport->ActivateLinkAt(P);
    if (!Self || !FViewport) return;
  }
  FViewport->UpdatePointerFeedback(P);
}

void THtmlViewerCanvas::keyPressEvent(QKeyEvent* AEvent)
{
  if (!FViewport) {
    QWidget::keyPressEvent(AEvent);
    return;
  }
  FViewport->RestartCaretBlink();
  const bool Command = AEvent->modifiers() & Qt::ControlModifier;
  // Select-all and copy are taken even when there is nothing to select or copy.
  if (Command && AEvent->key() == Qt::Key_A) {
    // With an owning viewer the command goes through the viewer's own SelectAll; a viewport used
    // alone selects directly.
    if (THtmlViewer* Viewer = OwningViewer(FViewport)) Viewer->SelectAll();
    else FViewport->SelectAll();
    AEvent->accept();
    return;
  }
  if (Command && AEvent->key() == Qt::Key_C) {
    FViewport->CopySelectionToClipboard();
    AEvent->accept();
    return;
  }
  if (FViewport->Editable() && FViewport->HandleEditingKey(AEvent->key(), AEvent->modifiers(), AEvent->text())) {
    AEvent->accept();
    return;
  }
  // Everything else goes on to the scroll area (keyboard scrolling).
  AEvent->ignore();
}

void THtmlViewerCanvas::focusInEvent(QFocusEvent* AEvent)
{
  QWidget::focusInEvent(AEvent);
  if (FViewport) FViewport->RestartCaretBlink();
}

void THtmlViewerCanvas::focusOutEvent(QFocusEvent* AEvent)
{
  FTextInput->FocusLost();
  if (FViewport) FViewport->StopCaretBlink();
  QWidget::focusOutEvent(AEvent);
}

void THtmlViewerCanvas::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  // While the left button is held the feedback stays, since a drag may leave the canvas and come
  // back.
  if (FViewport && !FLeftPressed) FViewport->ResetPointerFeedback();
}

void THtmlViewerCanvas::contextMenuEvent(QContextMenuEvent* AEvent)
{
  // The viewer's context menu opens over the document.
  THtmlViewer* Viewer = OwningViewer(FViewport);
  if (Viewer && Viewer->PopupMenu()) {
    // popup() returns at once and does not wait for a choice, so the event is accepted while the
    // menu is still open.
    Viewer->PopupMenu()->popup(AEvent->globalPos());
    AEvent->accept();
    return;
  }
  QWidget::contextMenuEvent(AEvent);
}

void THtmlViewerCanvas::inputMethodEvent(QInputMethodEvent* AEvent) { FTextInput->HandleInputMethodEvent(AEvent); }

QVariant THtmlViewerCanvas::inputMethodQuery(Qt::InputMethodQuery AQuery) const
{
  // An invalid variant means that the text input has no answer to this query, and QWidget's
  // default is used.
  const QVariant V = FTextInput->InputMethodQuery(AQuery);
  return V.isValid() ? V : QWidget::inputMethodQuery(AQuery);
}

bool THtmlViewerCanvas::focusNextPrevChild(bool ANext)
{
  // False tells Qt that no focus move took place; it then delivers Tab to keyPressEvent, where it
  // reaches HandleEditingKey.
  if (FViewport && FViewport->Editable()) return false;
  return QWidget::focusNextPrevChild(ANext);
}
