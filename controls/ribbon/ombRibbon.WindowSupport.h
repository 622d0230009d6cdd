#pragma once
// What a window frame does, for a frameless window whose caption is drawn by the ribbon:
// edge handles that resize the window, header moves, the system menu, maximising to the
// screen's work area and restoring to the bounds the window had before.
//
// Moves and resizes go to the window manager (QWindow::startSystemMove/startSystemResize);
// where it refuses, the handle follows the mouse itself until the button is released.
// UI thread only; every routine accepts a null window and then does nothing or answers false.

#include "controls/ribbon/ombRibbon.Types.h"

#include <QPointF>
#include <QRect>
#include <QWidget>

enum TOmbRibbonResizeEdge : uint8_t {
  zreNone, zreLeft, zreTop, zreRight, zreBottom, zreTopLeft, zreTopRight, zreBottomLeft, zreBottomRight
};

Qt::CursorShape RibbonResizeCursor(TOmbRibbonResizeEdge AEdge) noexcept;
Qt::Edges RibbonResizeQtEdges(TOmbRibbonResizeEdge AEdge) noexcept;
bool RibbonResizeChangesWidth(TOmbRibbonResizeEdge AEdge) noexcept;

// A transparent strip on a window edge that shows the edge's cursor and starts a resize.
class TOmbRibbonResizeHandle : public QWidget {
public:
  explicit TOmbRibbonResizeHandle(QWidget* AParent = nullptr);

  TOmbRibbonResizeEdge ResizeEdge() const noexcept { return FResizeEdge; }
  void SetResizeEdge(TOmbRibbonResizeEdge AValue);
  virtual bool CanResizeForm() const;

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  TOmbRibbonResizeEdge FResizeEdge = zreNone;
  // Fallback resize by mouse tracking when the window manager refused.
  bool FTracking = false;
  QPointF FStartPos;
  QRect FStartGeometry;
};

// The bottom-right corner handle; draws four diagonal strokes.
class TOmbRibbonSizeGripHandle : public TOmbRibbonResizeHandle {
public:
  explicit TOmbRibbonSizeGripHandle(QWidget* AParent = nullptr);
  TAlphaColor GripColor() const noexcept { return FGripColor; }
  void SetGripColor(TAlphaColor AValue);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  TAlphaColor FGripColor = 0xFF6A7078;
};

// Paints the grip strokes into a W x H area (also used by tests on an image).
void PaintRibbonSizeGrip(QPainter* ACanvas, float AWidth, float AHeight, TAlphaColor AColor);

// The bounds a window returns to when it leaves the maximised state; one per window, owned
// by it and found by type among its children.
class TOmbRibbonWindowRestoreState : public QObject {
public:
  explicit TOmbRibbonWindowRestoreState(QObject* AParent) : QObject(AParent) {}
  QRect Bounds;
  bool HasBounds = false;
};

QWidget* RibbonFormOf(const QWidget* AControl);
bool IsRibbonFormMaximized(const QWidget* AForm);
bool IsRibbonFormBorderless(const QWidget* AForm);
bool IsRibbonFormResizable(const QWidget* AForm);
bool CanMoveRibbonForm(const QWidget* AForm);
QPointF RibbonDoubleClickSize();
int RibbonDoubleClickTime();
bool IsRibbonResizeActive(const QWidget* AForm);
bool IsRibbonWidthResizeActive(const QWidget* AForm);
// Lays out every ribbon within the window again.
void RefreshFormRibbons(QWidget* AForm);
// Hands the move to the window manager; false when it refused (the caller may then track
// the mouse itself with MoveRibbonFormBy).
bool StartRibbonFormMove(QWidget* AForm);
// Records the active resize and hands it to the window manager; false when refused (the
// active resize then stays set until EndRibbonFormResize).
bool StartRibbonFormResize(QWidget* AForm, TOmbRibbonResizeEdge AEdge);
void EndRibbonFormResize();
// The system menu (Wiederherstellen, Verschieben, Größe ändern, Minimieren, Maximieren,
// Schließen) at a screen point; returns after the menu closed.
void ShowRibbonSystemMenu(QWidget* AForm, const QPointF& AScreenPoint);
void ToggleRibbonFormMaximized(QWidget* AForm);
void MoveRibbonFormBy(QWidget* AForm, const QPointF& AStartScreenPos, const QPointF& ACurrentScreenPos,
                      const QRect& AStartBounds);
void SetRibbonFormWindowState(QWidget* AForm, Qt::WindowState AState);
// A maximised frameless window covers the work area (the screen without panels).
void FitFormToWorkArea(QWidget* AForm);
void RememberNormalBounds(QWidget* AForm);
bool GetRestoreBounds(QWidget* AForm, QRect& ABounds);
void ApplyRestoreBounds(QWidget* AForm, const QRect& ABounds);
TOmbRibbonWindowRestoreState* RibbonRestoreStateOf(QWidget* AForm, bool ACreate);

// The first descendant of a type; the ribbon classes carry no meta-object of their own, so
// QObject::findChild cannot tell them apart.
template <class T>
T* FindRibbonChild(const QObject* AParent, bool ADirectOnly = false)
{
  if (!AParent) return nullptr;
  for (QObject* c : AParent->children()) {
    if (auto* t = dynamic_cast<T*>(c)) return t;
    if (!ADirectOnly)
      if (T* t = FindRibbonChild<T>(c)) return t;
  }
  return nullptr;
}
