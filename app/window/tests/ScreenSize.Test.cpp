// The style engine's screen size as the window program keeps it: the primary screen's size at
// installation, a new size when that screen changes, and media queries of HTML pages decided by it.
#include "app/window/FolvaneApp.ScreenSize.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssValues.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

int RulesAt(float AWidth)
{
  return int(BuildDocumentStylesheet(QStringLiteral("<style>@media (min-device-width: 1500px) { p { color: red } }</style>"), AWidth)
                 ->Rules()
                 .size());
}

TEST(WindowScreenSize, FollowsThePrimaryScreen)
{
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  SetHtmlScreenSize({});
  FvInstallHtmlScreenSize();
  EXPECT_EQ(ResolveDeviceWidth(-1), float(screen->size().width()));
  EXPECT_EQ(ResolveDeviceHeight(-1), float(screen->size().height()));
  // The offscreen screen cannot be resized: its change signal stands in for the platform's.
  emit screen->geometryChanged(QRect(0, 0, 1920, 1080));
  EXPECT_EQ(ResolveDeviceWidth(-1), 1920);
  EXPECT_EQ(ResolveDeviceHeight(-1), 1080);
  EXPECT_EQ(RulesAt(800), 1) << "a page 800px wide on a 1920px screen";
  emit screen->geometryChanged(QRect(0, 0, 1280, 720));
  EXPECT_EQ(ResolveDeviceWidth(-1), 1280);
  EXPECT_EQ(RulesAt(800), 0);
  // Another primary screen: its size is taken at once.
  emit qApp->primaryScreenChanged(screen);
  EXPECT_EQ(ResolveDeviceWidth(-1), float(screen->size().width()));
  // Installed a second time, one change still sets the size once and correctly.
  FvInstallHtmlScreenSize();
  emit screen->geometryChanged(QRect(0, 0, 1600, 900));
  EXPECT_EQ(ResolveDeviceWidth(-1), 1600);
  SetHtmlScreenSize({});
}

}  // namespace
