// What the viewport does besides showing the document: pointer feedback (cursor, hint, hovered
// link), the debounced relayout after a resize, drags handed to the owning viewer, the caret
// blink and the selection-changed notification.
#include "html/scene/FvHtml.Scene.Selection.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Links.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QToolTip>

// ---- Pointer feedback ----

void THtmlViewerViewport::UpdatePointerFeedback(const QPointF& APoint)
{
  // The href reaches three outlets from here: the cursor on every call, the hint and the hover
  // event when the href differs from the last one.
  QString Link;
  uint64_t NodeId = 0;
  // While the loading text or the skeleton is up the scene is not hit-tested, so a link under it
  // cannot bring up the hand cursor. An href that trims to nothing counts as no link.
  if (FLoadingText.isEmpty() && !FShowDocumentSkeleton && FindSceneLinkAt(APoint, Link, NodeId)) Link = Link.trimmed();
  else Link.clear();
  const Qt::CursorShape Shape = Link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor;
  viewport()->setCursor(Shape);
  if (FCanvas) FCanvas->setCursor(Shape);
  // Two places with the same href count as one link, even under different nodes: the hint stays as
  // it was and no second hover event goes out.
  if (Link == FHoveredLink) return;
  FHoveredLink = Link;
  if (FCanvas) {
    // Qt shows the hint when the pointer rests over the canvas.
    const QString Hint = LinkHintFor(Link, NodeId);
    FCanvas->setToolTip(Hint);
    if (Hint.isEmpty()) QToolTip::hideText();
  }
  // The handler gets the resolved href, while FHoveredLink keeps the raw trimmed one, because the
  // comparison above is made against raw text.
  if (OnLinkHover) OnLinkHover(this, ResolveSelfLinkHref(Link, LinkBaseUrl()));
}

void THtmlViewerViewport::ResetPointerFeedback()
{
  viewport()->unsetCursor();
  if (FCanvas) {
    FCanvas->unsetCursor();
    FCanvas->setToolTip(QString());
  }
  QToolTip::hideText();
  // The handler hears of the end of a hover once; a repeated reset finds the link empty and stops
  // here.
  if (FHoveredLink.isEmpty()) return;
  // Cleared before the call, so a handler that comes back into the viewport finds no hovered link.
  FHoveredLink.clear();
  if (OnLinkHover) OnLinkHover(this, QString());
}

// ---- Selection notification and caret blink ----

void THtmlViewerViewport::NotifySelectionChanged()
{
  // Comes before the handler, so the caret is already in its visible phase when outside code runs.
  RestartCaretBlink();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

bool THtmlViewerViewport::HasCollapsedCaretSelection() const
{
  const THtmlTextSelection& S = FSelectionState.Selection;
  // The selection's points are indexes into the token list, so they mean nothing until that list
  // is valid.
  return FSelectionTokensValid && IsSelectionValid(S, qsizetype(FSelectionState.Tokens.size())) && IsSelectionCollapsed(S);
}

bool THtmlViewerViewport::CaretWanted() const
{
  // A caret blinks in an editable document with the focus and a collapsed selection, and in a
  // focused form control that takes text.
  if (FFormControls && FFormControls->ActiveFormControlAcceptsText()) return true;
  return FEditable && FCanvas && FCanvas->hasFocus() && HasCollapsedCaretSelection();
}

void THtmlViewerViewport::RestartCaretBlink()
{
  // A caret that has just moved starts in the visible half of the blink, so its new place shows at
  // once.
  FCaretVisible = true;
  if (!FCaretBlinkTimer) return;
  FCaretBlinkTimer->Stop();
  if (CaretWanted()) FCaretBlinkTimer->Start();
  RepaintCaret();
}

void THtmlViewerViewport::StopCaretBlink()
{
  FCaretVisible = false;
  if (FCaretBlinkTimer) FCaretBlinkTimer->Stop();
  RepaintCaret();
}

void THtmlViewerViewport::CaretBlinkTimerFired()
{
  // Focus or selection may have changed since the last tick, so the timer checks again and
  // switches itself off.
  if (!CaretWanted()) {
    StopCaretBlink();
    return;
  }
  FCaretVisible = !FCaretVisible;
  RepaintCaret();
}

// ---- Resize ----

void THtmlViewerViewport::ResizeLayoutTimerFired()
{
  // Stopped first, so the timer acts once per resize; the suppressed case below is what arms it
  // again.
  FResizeLayoutTimer->Stop();
  if (!FResizeLayoutPending || FDestroying) return;
  if (FSuppressResizeRebuild) {
    // The pending flag stays set here, so a suppressed relayout is put off to a later tick and not
    // lost.
    FResizeLayoutTimer->Start();
    return;
  }
  // Cleared before the run, so a resize noted during the relayout is not wiped out by it.
  FResizeLayoutPending = false;
  if (!FScene.Blocks.isEmpty()) RunDocumentLifecycle(false);
}

void THtmlViewerViewport::RequestLiveCanvasRepaint()
{
  EnsureCanvas();
  if (FCanvas) FCanvas->update();
  else update();
}

// ---- Drags ----

namespace {

// Gives null when the parent is not a THtmlViewer; both forwarders then refuse the drag.
THtmlViewer* OwningViewer(QWidget* AViewport) { return dynamic_cast<THtmlViewer*>(AViewport->parentWidget()); }

}  // namespace

bool THtmlViewerViewport::ForwardDragOver(const QMimeData* AData, const QPointF& APointInViewport)
{
  THtmlViewer* Viewer = OwningViewer(this);
  if (!Viewer) return false;
  // Starts as false, so a viewer that leaves it alone refuses the drag.
  bool Accept = false;
  // Event positions are relative to the inner viewport() widget, while the viewer expects its own
  // coordinates, so the point is mapped on the way.
  Viewer->DragOver(AData, viewport()->mapTo(Viewer, APointInViewport), Accept);
  return Accept;
}

bool THtmlViewerViewport::ForwardDragDrop(const QMimeData* AData, const QPointF& APointInViewport)
{
  THtmlViewer* Viewer = OwningViewer(this);
  if (!Viewer) return false;
  Viewer->DragDrop(AData, viewport()->mapTo(Viewer, APointInViewport));
  return true;
}

void THtmlViewerViewport::dragEnterEvent(QDragEnterEvent* AEvent)
{
  if (ForwardDragOver(AEvent->mimeData(), AEvent->position())) AEvent->acceptProposedAction();
  else AEvent->ignore();
}

void THtmlViewerViewport::dragMoveEvent(QDragMoveEvent* AEvent)
{
  if (ForwardDragOver(AEvent->mimeData(), AEvent->position())) AEvent->acceptProposedAction();
  else AEvent->ignore();
}

void THtmlViewerViewport::dropEvent(QDropEvent* AEvent)
{
  // DragDrop reports no result, so a drop counts as accepted whenever an owning viewer exists.
  if (ForwardDragDrop(AEvent->mimeData(), AEvent->position())) AEvent->acceptProposedAction();
  else AEvent->ignore();
}
