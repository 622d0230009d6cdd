/*
 * Sends a clicked link one of two ways: a non-empty address wins over the destination and waits
 * for a yes, and an Exception thrown while opening it ends in FvError instead of reaching the
 * caller.
 */
#include "app/window/FolvaneApp.PageLinks.h"

#include "app/document/FolvaneApp.PageTools.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"

#include "platform/rtl/FvRtl.Exception.h"

void FvOpenLink(const QString& AUri)
{
  try {
    FvOpenExternalUrl(AUri);
  } catch (const Exception& E) {
    FvError(E.Message());
  }
}

void FvFollowLink(TfvPageView* AView, const TpdfDestination& ADest, const QString& AUri)
{
  if (!AUri.isEmpty()) {
    if (FvConfirm(FvTr("Verknüpfung im Browser öffnen?") + QStringLiteral("\r\n") + AUri)) FvOpenLink(AUri);
    return;
  }
  if (AView) AView->GoToDestination(ADest);
}
