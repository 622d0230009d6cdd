// Repaint requests of the viewport and the repaint of every live viewport.
#include "html/scene/FvHtml.Scene.Selection.h"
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
  if (FEditDamage.Collecting) {
    FEditDamage.Requested = true;
    return;
  }
  if (FCanvas) FCanvas->update();
}

namespace {

// Device pixels around a damaged rectangle: antialiased edges and glyphs a little outside
// their boxes.
QRect DamagePixels(const QRectF& ARect) { return ARect.adjusted(-8, -4, 8, 4).toAlignedRect(); }

}  // namespace

void THtmlViewerViewport::RepaintCaret()
{
  const THtmlViewerSelectionState& S = FSelectionState;
  // Controls paint their own carets and are drawn from the form state.
  const bool CaretOnly = FEditable && FCanvas && !FShownSelectionMarks && FSelectionTokensValid &&
                         IsSelectionValid(S.Selection, qsizetype(S.Tokens.size())) &&
                         IsSelectionCollapsed(S.Selection) && !FObjectDrag.ResizeActive && !FObjectDrag.MoveActive &&
                         !(FFormControls && FFormControls->HasControls());
  if (!CaretOnly) {
    RepaintCanvas();
    return;
  }
  if (FSuspendLiveCanvasRepaint) return;
  QRectF Now;
  if (!(FCaretVisible && FCanvas->hasFocus() && TryGetCaretRect(S.Tokens, S.Selection, Now))) Now = QRectF();
  const QRectF Damage = FShownCaretRect.united(Now);
  if (Damage.isNull()) return;
  if (FEditDamage.Collecting) {
    FEditDamage.Requested = true;
    FEditDamage.Rect = FEditDamage.Rect.united(Damage);
    return;
  }
  FCanvas->update(DamagePixels(Damage));
}

void THtmlViewerViewport::AddEditDamage(const QRectF& ARect, bool AFull)
{
  if (!FEditDamage.Collecting) return;
  FEditDamage.Requested = true;
  FEditDamage.Full = FEditDamage.Full || AFull;
  FEditDamage.Partial = FEditDamage.Partial || !AFull;
  FEditDamage.Rect = FEditDamage.Rect.united(ARect);
}

void THtmlViewerViewport::FlushEditDamage()
{
  const TEditDamage D = FEditDamage;
  FEditDamage = TEditDamage{};
  if (!D.Requested || FSuspendLiveCanvasRepaint || !FCanvas) return;
  // Requests no changed item accounts for repaint everything.
  if (D.Full || !D.Partial || (FFormControls && FFormControls->HasControls())) FCanvas->update();
  else if (!D.Rect.isNull()) FCanvas->update(DamagePixels(D.Rect));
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
