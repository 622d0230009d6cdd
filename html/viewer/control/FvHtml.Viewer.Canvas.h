#pragma once
// The viewport's drawing surface: a plain widget inside the scroll area's viewport widget,
// sized to the laid-out document (document coordinates are the canvas's own). Its paint
// fills the visible band with the document background and paints the loading text or the
// paint layers through the viewport; input comes with a later canvas. Owned by Qt (child of the
// viewport widget), it knows its viewport until the viewport detaches it. UI thread only.

#include <QWidget>

class THtmlViewerViewport;

class THtmlViewerCanvas : public QWidget {
public:
  THtmlViewerCanvas(THtmlViewerViewport* AViewport, QWidget* AParent);
  THtmlViewerViewport* Viewport() const { return FViewport; }
  // The viewport is going away: paint nothing more.
  void DetachViewport() { FViewport = nullptr; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  THtmlViewerViewport* FViewport;
};
