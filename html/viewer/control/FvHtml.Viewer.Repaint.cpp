// Repaint requests of the viewport and the repaint of every live viewport.
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"

void THtmlViewerViewport::RepaintCanvas()
{
  // Controls are painted into the layers from the form state, which changes without the scene:
  // a document with form controls invalidates every layer (also while live repaint is off).
  if (FFormControls && FFormControls->HasControls()) InvalidateAllPaintLayers(FScene);
  if (FSuspendLiveCanvasRepaint) return;
  if (FCanvas) FCanvas->update();
}

void THtmlViewerViewport::RepaintLiveViewers()
{
  // The live list's own repaint: a snapshot taken under its lock, each viewport repainted once,
  // outside the lock.
  ::RepaintLiveViewers();
}

bool THtmlViewerViewport::IsControlShowing(const QWidget* AControl)
{
  // isVisible covers the control, every parent and the window.
  return AControl && AControl->isVisible() && AControl->window() && AControl->window()->isVisible();
}

bool THtmlViewerViewport::IsLiveViewport(const THtmlViewerViewport* AViewport)
{
  return AViewport && ::IsLiveViewport(static_cast<const IHtmlLiveViewport*>(AViewport));
}

void THtmlViewerViewport::ResetLivePaintMetrics()
{
  FLastLivePaintElapsedUs = 0;
  FLastLivePaintCompletedTicks = 0;
  FLivePaintCount = 0;
  FLivePaintTotalUs = 0;
}

void THtmlViewerViewport::RecordLivePaint(int64_t AElapsedUs)
{
  FLastLivePaintElapsedUs = AElapsedUs;
  ++FLivePaintCount;
  FLivePaintTotalUs += AElapsedUs;
  FLastLivePaintCompletedTicks = FClock->NowMs();
}
