#include "app/window/FolvaneApp.PageLinks.h"

#include "app/document/FolvaneApp.PageTools.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QDesktopServices>
#include <QUrl>

void FvOpenLink(const QString& AUri, const TfvUrlOpener& AOpener)
{
  if (!FvIsWebOrMailLink(AUri)) {
    FvError(FvTr("Nur Web- und E-Mail-Verknüpfungen werden geöffnet."));
    return;
  }
  if (AOpener)
    AOpener(AUri);
  else
    QDesktopServices::openUrl(QUrl(AUri, QUrl::TolerantMode));
}

void FvFollowLink(TfvPageView* AView, const TpdfDestination& ADest, const QString& AUri, const TfvUrlOpener& AOpener)
{
  if (!AUri.isEmpty()) {
    if (FvConfirm(FvTr("Verknüpfung im Browser öffnen?") + QStringLiteral("\r\n") + AUri)) FvOpenLink(AUri, AOpener);
    return;
  }
  if (AView) AView->GoToDestination(ADest);
}
