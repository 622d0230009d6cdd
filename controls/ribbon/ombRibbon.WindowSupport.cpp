/*
 * Lets a frameless window be moved, resized, maximised and restored through its ribbon. An edge
 * handle offers a press to the window manager first; when that is refused it follows the mouse
 * itself until release, then lays the ribbons out again. While a resize is recorded, the two
 * file-level variables say which window and edge it concerns, and the IsRibbon...Active queries
 * read them. State changes go through SetRibbonFormWindowState, which stores the normal bounds in
 * a child object of the window before maximising and reads them back before restoring.
 */
#include "controls/ribbon/ombRibbon.WindowSupport.h"

#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Only one sizing runs at a time: the one the user's mouse started.
QPointer<QWidget> GActiveResizeForm;
// Set and cleared together with GActiveResizeForm; a resize counts as active only when the form
// matches and this is not zreNone.
TOmbRibbonResizeEdge GActiveResizeEdge = zreNone;

// A default QRect has width and height 0, so bounds that were never filled in fail this test.
bool Usable(const QRect& ARect) { return ARect.width() >= 1 && ARect.height() >= 1; }

// Dereferences AForm without a check, so callers test for null first.
bool IsNormalState(const QWidget* AForm)
{
  return !(AForm->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace

Qt::CursorShape RibbonResizeCursor(TOmbRibbonResizeEdge AEdge) noexcept
{
  switch (AEdge) {
    case zreLeft: case zreRight: return Qt::SizeHorCursor;
    case zreTop: case zreBottom: return Qt::SizeVerCursor;
    case zreTopLeft: case zreBottomRight: return Qt::SizeFDiagCursor;
    case zreTopRight: case zreBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
  }
}

// Corners combine two flags, which lets mouseMoveEvent treat the horizontal and vertical side
// independently. zreNone yields no edges at all.
Qt::Edges RibbonResizeQtEdges(TOmbRibbonResizeEdge AEdge) noexcept
{
  switch (AEdge) {
    case zreLeft: return Qt::LeftEdge;
    case zreTop: return Qt::TopEdge;
    case zreRight: return Qt::RightEdge;
    case zreBottom: return Qt::BottomEdge;
    case zreTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case zreTopRight: return Qt::TopEdge | Qt::RightEdge;
    case zreBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case zreBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
  }
}

// Corners count as width changes too; only the pure top and bottom edges, and zreNone, do not.
bool RibbonResizeChangesWidth(TOmbRibbonResizeEdge AEdge) noexcept
{
  return AEdge != zreNone && AEdge != zreTop && AEdge != zreBottom;
}

// ---- handles ----

TOmbRibbonResizeHandle::TOmbRibbonResizeHandle(QWidget* AParent) : QWidget(AParent)
{
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, moves arrive only while a button is held, and the hover cursor in
  // mouseMoveEvent would not follow the window state.
  setMouseTracking(true);
}

void TOmbRibbonResizeHandle::SetResizeEdge(TOmbRibbonResizeEdge AValue)
{
  if (FResizeEdge == AValue) return;
  FResizeEdge = AValue;
  setCursor(RibbonResizeCursor(AValue));
}

bool TOmbRibbonResizeHandle::CanResizeForm() const { return IsRibbonFormResizable(RibbonFormOf(this)); }

void TOmbRibbonResizeHandle::mousePressEvent(QMouseEvent* AEvent)
{
  QWidget::mousePressEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton || FResizeEdge == zreNone || !CanResizeForm()) return;
  QWidget* form = RibbonFormOf(this);
  // When the window manager accepts, it drives the resize from here on, so the active record is
  // dropped at once and no tracking starts.
  if (StartRibbonFormResize(form, FResizeEdge)) {
    EndRibbonFormResize();
    RefreshFormRibbons(form);
    return;
  }
  // After a refusal the active resize stays recorded until mouseReleaseEvent. Each move is
  // computed from this start position and geometry, so rounding does not build up over the drag.
  FTracking = true;
  FStartPos = AEvent->globalPosition();
  FStartGeometry = form->geometry();
}

void TOmbRibbonResizeHandle::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  if (FTracking) {
    QWidget* form = RibbonFormOf(this);
    if (!form) return;
    const QPoint d = (AEvent->globalPosition() - FStartPos).toPoint();
    QRect r = FStartGeometry;
    const Qt::Edges e = RibbonResizeQtEdges(FResizeEdge);
    // minimumSizeHint is invalid (-1, -1) for a widget without a layout; the final expandedTo
    // keeps the limit at 1 x 1 or more.
    const QSize min = form->minimumSizeHint().expandedTo(form->minimumSize()).expandedTo(QSize(1, 1));
    // QRect::right() is left + width - 1, hence the + 1. With left 100, width 400 and minimum 300,
    // right is 499 and left stops at 200, which leaves exactly 300. The opposite side never moves,
    // so a drag past the minimum does not push the window along.
    if (e & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() - min.width() + 1));
    if (e & Qt::RightEdge) r.setRight(std::max(r.right() + d.x(), r.left() + min.width() - 1));
    if (e & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() - min.height() + 1));
    if (e & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + d.y(), r.top() + min.height() - 1));
    form->setGeometry(r);
    return;
  }
  // Evaluated on each move without tracking, because the window may have been maximised or
  // restored since the edge was set; a form that cannot be resized shows the plain arrow.
  setCursor(CanResizeForm() ? RibbonResizeCursor(FResizeEdge) : Qt::ArrowCursor);
}

void TOmbRibbonResizeHandle::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  if (!FTracking) return;
  FTracking = false;
  // Clear the record before the refresh, so that ribbons laid out now no longer see an active
  // resize.
  EndRibbonFormResize();
  RefreshFormRibbons(RibbonFormOf(this));
}

TOmbRibbonSizeGripHandle::TOmbRibbonSizeGripHandle(QWidget* AParent) : TOmbRibbonResizeHandle(AParent)
{
  SetResizeEdge(zreBottomRight);
}

void TOmbRibbonSizeGripHandle::SetGripColor(TAlphaColor AValue)
{
  if (FGripColor == AValue) return;
  FGripColor = AValue;
  update();
}

void TOmbRibbonSizeGripHandle::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  PaintRibbonSizeGrip(&p, width(), height(), FGripColor);
}

void PaintRibbonSizeGrip(QPainter* ACanvas, float AWidth, float AHeight, TAlphaColor AColor)
{
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing);
  // The alpha of AColor is discarded and replaced by 0xF0; only its colour channels matter.
  ACanvas->setPen(QPen(OmbColor((AColor & 0x00FFFFFFu) | 0xF0000000u), 1.6));
  for (int i = 0; i <= 3; ++i) {
    // The strokes are 8, 12, 16 and 20 long on each axis. In a 24 x 24 area the first runs from
    // (15, 23) to (23, 15) and the last from (3, 23) to (23, 3).
    const float len = 8 + 4 * i;
    ACanvas->drawLine(QPointF(AWidth - 1 - len, AHeight - 1), QPointF(AWidth - 1, AHeight - 1 - len));
  }
  ACanvas->restore();
}

// ---- free routines ----

QWidget* RibbonFormOf(const QWidget* AControl) { return AControl ? AControl->window() : nullptr; }

// Full screen counts as maximised here, so such a window cannot be edge-resized and toggling it
// leads back to the normal state.
bool IsRibbonFormMaximized(const QWidget* AForm)
{
  return AForm && (AForm->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool IsRibbonFormBorderless(const QWidget* AForm)
{
  return AForm && AForm->isWindow() && (AForm->windowFlags() & Qt::FramelessWindowHint);
}

bool IsRibbonFormResizable(const QWidget* AForm)
{
  return IsRibbonFormBorderless(AForm) && !IsRibbonFormMaximized(AForm);
}

// Unlike resizing, this also allows a maximised window; MoveRibbonFormBy adds the stricter test
// for the normal state.
bool CanMoveRibbonForm(const QWidget* AForm)
{
  return IsRibbonFormBorderless(AForm) && !(AForm->windowState() & Qt::WindowMinimized);
}

QPointF RibbonDoubleClickSize()
{
  // A platform distance of 0 or 1 is raised to 2, so a tiny slip between the clicks still fits the
  // area.
  const int d = std::max(2, QGuiApplication::styleHints()->mouseDoubleClickDistance());
  return {float(d), float(d)};
}

int RibbonDoubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// The form is held in a QPointer, which turns null when the window is destroyed; a dead window
// therefore never matches a non-null AForm.
bool IsRibbonResizeActive(const QWidget* AForm)
{
  return AForm && GActiveResizeForm == AForm && GActiveResizeEdge != zreNone;
}

bool IsRibbonWidthResizeActive(const QWidget* AForm)
{
  return IsRibbonResizeActive(AForm) && RibbonResizeChangesWidth(GActiveResizeEdge);
}

void RefreshFormRibbons(QWidget* AForm)
{
  if (!AForm) return;
  // Searches the whole widget tree below the window and picks ribbons by dynamic_cast, so nested
  // ones are found too.
  for (QWidget* w : AForm->findChildren<QWidget*>())
    if (auto* r = dynamic_cast<TOmbRibbon*>(w)) r->UpdateLayout();
}

bool StartRibbonFormMove(QWidget* AForm)
{
  // windowHandle() is null until the native window exists; this then answers false like a refusal.
  if (!CanMoveRibbonForm(AForm) || !AForm->windowHandle()) return false;
  return AForm->windowHandle()->startSystemMove();
}

bool StartRibbonFormResize(QWidget* AForm, TOmbRibbonResizeEdge AEdge)
{
  if (!IsRibbonFormResizable(AForm) || AEdge == zreNone) return false;
  // Recorded before the hand-over, so code that runs inside startSystemResize already sees the
  // resize as active. A missing native window also leaves the record set.
  GActiveResizeForm = AForm;
  GActiveResizeEdge = AEdge;
  QWindow* w = AForm->windowHandle();
  return w && w->startSystemResize(RibbonResizeQtEdges(AEdge));
}

void EndRibbonFormResize()
{
  GActiveResizeForm = nullptr;
  GActiveResizeEdge = zreNone;
}

void ShowRibbonSystemMenu(QWidget* AForm, const QPointF& AScreenPoint)
{
  if (!AForm) return;
  // menu.exec runs its own event loop in which the window can be destroyed; the QPointer reveals
  // that before the chosen action touches it.
  QPointer<QWidget> form = AForm;
  QMenu menu;
  const bool maximised = IsRibbonFormMaximized(AForm);
  QAction* restore = menu.addAction(OmbTr(QStringLiteral("Wiederherstellen")));  // fvtr
  restore->setEnabled(maximised);
  QAction* move = menu.addAction(OmbTr(QStringLiteral("Verschieben")));  // fvtr
  move->setEnabled(!maximised && CanMoveRibbonForm(AForm));
  QAction* size = menu.addAction(OmbTr(QStringLiteral("Größe ändern")));  // fvtr
  size->setEnabled(IsRibbonFormResizable(AForm));
  QAction* minimise = menu.addAction(OmbTr(QStringLiteral("Minimieren")));  // fvtr
  QAction* maximise = menu.addAction(OmbTr(QStringLiteral("Maximieren")));  // fvtr
  maximise->setEnabled(!maximised);
  menu.addSeparator();
  QAction* close = menu.addAction(OmbTr(QStringLiteral("Schließen")));  // fvtr
  close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  AForm->activateWindow();
  QAction* chosen = menu.exec(AScreenPoint.toPoint());
  if (!chosen || !form) return;
  if (chosen == restore) SetRibbonFormWindowState(form, Qt::WindowNoState);
  else if (chosen == move) StartRibbonFormMove(form);
  else if (chosen == size) StartRibbonFormResize(form, zreBottomRight), EndRibbonFormResize();
  else if (chosen == minimise) SetRibbonFormWindowState(form, Qt::WindowMinimized);
  else if (chosen == maximise) SetRibbonFormWindowState(form, Qt::WindowMaximized);
  else if (chosen == close) form->close();
}

void ToggleRibbonFormMaximized(QWidget* AForm)
{
  if (!AForm || (AForm->windowState() & Qt::WindowMinimized)) return;
  SetRibbonFormWindowState(AForm, IsRibbonFormMaximized(AForm) ? Qt::WindowNoState : Qt::WindowMaximized);
}

void MoveRibbonFormBy(QWidget* AForm, const QPointF& AStartScreenPos, const QPointF& ACurrentScreenPos,
                      const QRect& AStartBounds)
{
  if (!CanMoveRibbonForm(AForm) || !IsNormalState(AForm)) return;
  const QPointF d = ACurrentScreenPos - AStartScreenPos;
  // The target is always start bounds plus total travel, not the previous position plus a step.
  // With left 100 and a pointer that went from 500 to 512.6, x is 113.
  const int x = int(std::lround(AStartBounds.left() + d.x()));
  const int y = int(std::lround(AStartBounds.top() + d.y()));
  if (x == AForm->x() && y == AForm->y()) return;
  AForm->setGeometry(x, y, AStartBounds.width(), AStartBounds.height());
}

TOmbRibbonWindowRestoreState* RibbonRestoreStateOf(QWidget* AForm, bool ACreate)
{
  if (!AForm) return nullptr;
  // Looks at direct children only, so the state of another window nested deeper is not mistaken
  // for this one's.
  auto* s = FindRibbonChild<TOmbRibbonWindowRestoreState>(AForm, true);
  if (!s && ACreate) s = new TOmbRibbonWindowRestoreState(AForm);
  return s;
}

void RememberNormalBounds(QWidget* AForm)
{
  // Minimised, maximised and full-screen geometry is never stored, so a record from the last
  // normal state survives those states.
  if (!AForm || IsRibbonFormMaximized(AForm) || !IsNormalState(AForm)) return;
  if (!Usable(AForm->geometry())) return;
  auto* s = RibbonRestoreStateOf(AForm, true);
  s->Bounds = AForm->geometry();
  s->HasBounds = true;
}

bool GetRestoreBounds(QWidget* AForm, QRect& ABounds)
{
  ABounds = QRect();
  if (!AForm) return false;
  // In the normal state the live geometry wins and refreshes an existing record, but does not
  // create one. In other states the answer comes from the record, and ABounds stays empty when
  // there is none.
  if (IsNormalState(AForm) && Usable(AForm->geometry())) {
    ABounds = AForm->geometry();
    if (auto* s = RibbonRestoreStateOf(AForm, false)) s->Bounds = ABounds, s->HasBounds = true;
    return true;
  }
  auto* s = RibbonRestoreStateOf(AForm, false);
  if (!s || !s->HasBounds || !Usable(s->Bounds)) return false;
  ABounds = s->Bounds;
  return true;
}

void ApplyRestoreBounds(QWidget* AForm, const QRect& ABounds)
{
  if (!AForm || !Usable(ABounds)) return;
  AForm->setGeometry(ABounds);
  auto* s = RibbonRestoreStateOf(AForm, true);
  // Read back after setGeometry, because Qt limits the size to the widget's minimum and maximum;
  // the record holds what the window really got.
  s->Bounds = AForm->geometry();
  s->HasBounds = Usable(s->Bounds);
}

void SetRibbonFormWindowState(QWidget* AForm, Qt::WindowState AState)
{
  if (!AForm) return;
  QRect restore;
  bool haveRestore = false;
  const bool wasMaximised = IsRibbonFormMaximized(AForm);
  // Must happen before the state changes: afterwards the geometry may already be the maximised
  // one, and RememberNormalBounds would refuse to store it. A window that is already maximised
  // keeps its earlier record.
  if (AState == Qt::WindowMaximized && !wasMaximised) RememberNormalBounds(AForm);
  else if (AState == Qt::WindowNoState && wasMaximised) haveRestore = GetRestoreBounds(AForm, restore);

  if (AState == Qt::WindowMinimized) {
    // The maximised flag is left in place, so the window still counts as maximised while it is
    // minimised.
    AForm->setWindowState((AForm->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
    return;
  }
  if (AState == Qt::WindowMaximized) {
    AForm->setWindowState((AForm->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
    FitFormToWorkArea(AForm);
    return;
  }
  AForm->setWindowState(AForm->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  // Bounds are applied only when leaving the maximised or full-screen state; restoring a merely
  // minimised window just clears its flags.
  if (haveRestore) ApplyRestoreBounds(AForm, restore);
}

void FitFormToWorkArea(QWidget* AForm)
{
  if (!IsRibbonFormBorderless(AForm) || !AForm->windowHandle()) return;
  // A maximised window is placed on the work area by the window manager already; setting
  // its geometry here would take the maximised state away.
  if (IsRibbonFormMaximized(AForm)) return;
  QScreen* screen = AForm->screen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  if (!Usable(work) || AForm->geometry() == work) return;
  AForm->setGeometry(work);
}
