// The ribbon's header as the window caption: moving, double-click maximising, the system
// menu, the own window buttons and the resize handles along the left, right and top edges.
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

int64_t NowMs()
{
  static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
  return clock.elapsed() + 1;  // never 0, which means "no click"
}

QWidget* FormOf(const QWidget* ARibbon)
{
  QWidget* w = ARibbon->window();
  return w && w != ARibbon && w->isWindow() ? w : nullptr;
}

}  // namespace

void TOmbRibbon::CreateResizeHandles()
{
  const TOmbRibbonResizeEdge edges[] = {zreLeft, zreRight, zreTop, zreTopLeft, zreTopRight};
  for (size_t i = 0; i < FResizeHandles.size(); ++i) {
    auto* h = new TOmbRibbonResizeHandle(this);
    h->SetResizeEdge(edges[i]);
    h->hide();
    FResizeHandles[i] = h;
  }
}

TOmbRibbonResizeHandle* TOmbRibbon::ResizeHandle(TOmbRibbonResizeEdge AEdge) const
{
  for (TOmbRibbonResizeHandle* h : FResizeHandles)
    if (h && h->ResizeEdge() == AEdge) return h;
  return nullptr;
}

void TOmbRibbon::UpdateResizeHandles()
{
  if (FConstructing || !FResizeHandles.back()) return;
  const bool active = FEnableFormResize && IsRibbonFormResizable(FormOf(this));
  const float t = FResizeBorderThickness;
  const float d = std::max(2.0f, t / 2);
  const int ti = int(std::lround(t));
  auto [left, right, top, topLeft, topRight] = FResizeHandles;
  left->setGeometry(0, 0, ti, height());
  right->setGeometry(width() - ti, 0, ti, height());
  top->setGeometry(0, 0, width(), ti);
  bool showLeft = active, showRight = active, showTop = active;
  // Only where the ribbon touches the window's edges.
  if (QWidget* p = parentWidget()) {
    showLeft = active && std::fabs(float(x())) <= d;
    showRight = active && std::fabs(float(x() + width() - p->width())) <= d;
    showTop = active && std::fabs(float(y())) <= d;
  }
  left->setVisible(showLeft);
  right->setVisible(showRight);
  top->setVisible(showTop);
  const int c = int(std::lround(std::max(t + 3, 10.0f)));
  topLeft->setGeometry(0, 0, c, c);
  topRight->setGeometry(width() - c, 0, c, c);
  topLeft->setVisible(showTop && showLeft);
  topRight->setVisible(showTop && showRight);
  for (TOmbRibbonResizeHandle* h : FResizeHandles) h->raise();
}

bool TOmbRibbon::IsCaptionDragPoint(const QPointF& P) const
{
  if (!FUseAsFormCaption || P.y() > FCaptionHeight) return false;
  if (FEnableFormResize && P.y() <= std::max(2.0f, FResizeBorderThickness + 1)) return false;
  if (AppButtonRect().contains(P)) return false;
  if (FHelpButtonVisible && HelpButtonRect().contains(P)) return false;
  if (FShowWindowButtons && WindowButtonAt(P) != rwbNone) return false;
  if (FQuickAccessBar && !FQuickAccessBar->isHidden() && (IsMac() || !FShowQATBelow) && QATRect().contains(P))
    return false;
  return true;
}

void TOmbRibbon::ToggleFormMaximize()
{
  if (QWidget* form = FormOf(this)) ToggleRibbonFormMaximized(form);
  UpdateResizeHandles();
  Repaint();
}

void TOmbRibbon::mousePressEvent(QMouseEvent* AEvent)
{
  const QPointF p = AEvent->position();
  FHeaderDownPoint = p;
  QWidget::mousePressEvent(AEvent);
  QWidget* form = FormOf(this);
  // A move handed to the window manager ends without a release here; a press after it that
  // finds the window moved must not pair with the press that started it.
  if (FNativeMoveRunning) {
    FNativeMoveRunning = false;
    if (form) {
      const QRect now = form->geometry();
      if (std::abs(now.x() - FMoveStartBounds.x()) > 1 || std::abs(now.y() - FMoveStartBounds.y()) > 1 ||
          std::abs(now.width() - FMoveStartBounds.width()) > 1 ||
          std::abs(now.height() - FMoveStartBounds.height()) > 1)
        FLastHeaderClickTime = 0;
    }
  }
  if (FDoubleClickHandled) {
    FDoubleClickHandled = false;
    return;
  }
  if (AEvent->button() == Qt::RightButton && IsCaptionDragPoint(p)) {
    if (form) ShowRibbonSystemMenu(form, AEvent->globalPosition());
    return;
  }
  if (AEvent->button() != Qt::LeftButton) return;
  if (FShowWindowButtons) {
    if (const TOmbRibbonWindowButton b = WindowButtonAt(p); b != rwbNone) {
      FPressedWindowButton = FHotWindowButton = b;
      Repaint();
      return;
    }
  }
  if (!IsCaptionDragPoint(p) || !form) return;
  const QPointF slop = RibbonDoubleClickSize();
  const int64_t now = NowMs();
  if (FLastHeaderClickTime != 0 && now - FLastHeaderClickTime <= RibbonDoubleClickTime() &&
      std::fabs(p.x() - FLastHeaderClickPoint.x()) <= slop.x() &&
      std::fabs(p.y() - FLastHeaderClickPoint.y()) <= slop.y()) {
    ToggleFormMaximize();
    FLastHeaderClickTime = 0;
    return;
  }
  FLastHeaderClickTime = now;
  FLastHeaderClickPoint = p;
  // The move starts with the first motion: handed over at the press, the window manager
  // would keep the release and the second press of a double click to itself.
  if (CanMoveRibbonForm(form)) {
    FMoveStartBounds = form->geometry();
    FMoveStartScreen = AEvent->globalPosition();
    FMovePending = true;
  }
}

void TOmbRibbon::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
  QWidget::mouseDoubleClickEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton || !IsCaptionDragPoint(FHeaderDownPoint)) return;
  // Qt reports the second press as a double click; the own test already toggled when the
  // first press was remembered.
  if (FLastHeaderClickTime == 0) return;
  FDoubleClickHandled = false;
  FLastHeaderClickTime = 0;
  ToggleFormMaximize();
}

bool TOmbRibbon::HeaderMouseMove(QMouseEvent* AEvent)
{
  if (FMovePending) {
    if (!(AEvent->buttons() & Qt::LeftButton)) {
      FMovePending = false;
      return false;
    }
    if ((AEvent->globalPosition() - FMoveStartScreen).manhattanLength() < QApplication::startDragDistance())
      return true;
    FMovePending = false;
    QWidget* form = FormOf(this);
    if (!form) return true;
    FLastHeaderClickTime = 0;  // a drag is not the first half of a double click
    // Catch up with the motion so far, so the window stays under the point it was taken at.
    MoveRibbonFormBy(form, FMoveStartScreen, AEvent->globalPosition(), FMoveStartBounds);
    if (StartRibbonFormMove(form)) FNativeMoveRunning = true;
    else FTrackingMove = IsRibbonFormResizable(form);  // follows the mouse in normal state only
  }
  if (!FTrackingMove) return false;
  if (QWidget* form = FormOf(this)) {
    MoveRibbonFormBy(form, FMoveStartScreen, AEvent->globalPosition(), FMoveStartBounds);
    const QRect now = form->geometry();
    if (std::abs(now.x() - FMoveStartBounds.x()) > 1 || std::abs(now.y() - FMoveStartBounds.y()) > 1)
      FLastHeaderClickTime = 0;
  }
  return true;
}

bool TOmbRibbon::HeaderMouseRelease(QMouseEvent* AEvent)
{
  FMovePending = false;
  if (FNativeMoveRunning || FTrackingMove) {
    FNativeMoveRunning = FTrackingMove = false;
    return true;
  }
  if (AEvent->button() != Qt::LeftButton || FPressedWindowButton == rwbNone) return false;
  const TOmbRibbonWindowButton pressed = FPressedWindowButton;
  FPressedWindowButton = rwbNone;
  FLastHeaderClickTime = 0;
  if (WindowButtonAt(AEvent->position()) == pressed) WindowButtonAction(pressed);
  UpdateResizeHandles();
  Repaint();
  return true;
}

void TOmbRibbon::WindowButtonAction(TOmbRibbonWindowButton AButton)
{
  QWidget* form = FormOf(this);
  if (!form) return;
  switch (AButton) {
    case rwbMinimize: SetRibbonFormWindowState(form, Qt::WindowMinimized); break;
    case rwbMaximize: ToggleRibbonFormMaximized(form); break;
    case rwbClose: form->close(); break;
    default: break;
  }
}
