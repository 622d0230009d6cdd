#pragma once
// The viewport's drawing and input surface: a plain widget inside the scroll area's viewport
// widget, sized to the laid-out document (document coordinates are the canvas's own). Its paint
// fills the visible band with the document background and paints the skeleton, the loading
// text or the paint layers through the viewport. Pointer, key, focus and context-menu events
// become viewport operations: link activation on a click that did not turn into a drag, pointer
// feedback (cursor, hint, hovered link), the caret blink, select-all and copy. Wheel and the keys
// it leaves alone go on to the scroll area; drags are handled by the viewport (the canvas does
// not accept drops itself, so they reach it).
//
// Owned by Qt (child of the viewport widget), it knows its viewport until the viewport detaches
// it; without one every handler only does what QWidget does. UI thread only.

#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>

class THtmlViewerTextInput;
class THtmlViewerViewport;

// A press that moves this far (px) becomes a drag: its release activates no link.
inline constexpr float kHtmlViewerDragThreshold = 6;

class THtmlViewerCanvas : public QWidget {
public:
  THtmlViewerCanvas(THtmlViewerViewport* AViewport, QWidget* AParent);
  ~THtmlViewerCanvas() override;
  THtmlViewerViewport* Viewport() const { return FViewport; }
  // The viewport is going away: paint nothing more.
  void DetachViewport() { FViewport = nullptr; }

  // The press state, for tests and the selection.
  const QString& MouseDownLink() const { return FMouseDownLink; }
  bool SelectionMoved() const { return FSelectionMoved; }
  // Typing and input methods of an editable document (FvHtml.Viewer.Composition.h); owned.
  THtmlViewerTextInput* TextInput() const { return FTextInput.get(); }
  QVariant inputMethodQuery(Qt::InputMethodQuery AQuery) const override;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void inputMethodEvent(QInputMethodEvent* AEvent) override;
  // Tab and Shift+Tab are editing keys in an editable document, not focus moves.
  bool focusNextPrevChild(bool ANext) override;

private:
  THtmlViewerViewport* FViewport;
  QString FMouseDownLink;
  QPointF FMouseDownPoint;
  bool FLeftPressed = false;
  bool FSelectionMoved = false;
  bool FObjectPointer = false;  // an object resize, move or selection took the press
  std::unique_ptr<THtmlViewerTextInput> FTextInput;
};
