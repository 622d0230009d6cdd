#include "html/viewer/control/FvHtml.Viewer.Canvas.h"

#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

THtmlViewerCanvas::THtmlViewerCanvas(THtmlViewerViewport* AViewport, QWidget* AParent) : QWidget(AParent), FViewport(AViewport)
{
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFocusPolicy(Qt::StrongFocus);
}

void THtmlViewerCanvas::paintEvent(QPaintEvent* AEvent)
{
  QWidget::paintEvent(AEvent);
  if (!FViewport) return;
  QElapsedTimer Watch;
  Watch.start();
  struct TRecord {
    THtmlViewerViewport* V;
    QElapsedTimer& W;
    // Recorded also when painting raises.
    ~TRecord() { V->RecordLivePaint(int64_t(std::llround(double(W.nsecsElapsed()) / 1000.0))); }
  } Record{FViewport, Watch};
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.setRenderHint(QPainter::TextAntialiasing, true);
  FViewport->PaintCanvas(Painter, QRectF(0, 0, width(), height()));
}
