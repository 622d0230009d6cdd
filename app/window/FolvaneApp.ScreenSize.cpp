/*
 * Feeds SetHtmlScreenSize through two stored connections, one for a change of the primary screen
 * and one for that screen's geometry.
 */
#include "app/window/FolvaneApp.ScreenSize.h"

#include "html/css/FvHtml.CssValues.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QMetaObject::Connection GPrimaryChanged;
QMetaObject::Connection GGeometryChanged;

void FollowScreen(QScreen* AScreen)
{
  // The former primary screen may still be connected; without this its next resize would overwrite
  // the size of the new one.
  QObject::disconnect(GGeometryChanged);
  SetHtmlScreenSize(AScreen ? QSizeF(AScreen->size()) : QSizeF());
  if (AScreen)
    GGeometryChanged = QObject::connect(AScreen, &QScreen::geometryChanged, AScreen,
                                        [](const QRect& AGeometry) { SetHtmlScreenSize(QSizeF(AGeometry.size())); });
}

}  // namespace

void FvInstallHtmlScreenSize()
{
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  QObject::disconnect(GPrimaryChanged);
  GPrimaryChanged = QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, FollowScreen);
  FollowScreen(QGuiApplication::primaryScreen());
}
