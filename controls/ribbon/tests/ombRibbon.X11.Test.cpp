// Moving, maximising and restoring a frameless window under a real X server with a window
// manager: the test starts Xvfb and openbox, then runs itself again on that display as the
// client, which drives the mouse with xdotool and takes screenshots with ImageMagick.
#include "controls/ribbon/ombRibbon.MacToolbar.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs a tool while the client keeps handling its events.
bool RunPumping(const QString& AProgram, const QStringList& AArgs)
{
  QProcess p;
  p.start(AProgram, AArgs);
  if (!p.waitForStarted()) return false;
  const QDeadlineTimer guard(60000);  // hang guard only
  while (p.state() != QProcess::NotRunning && !guard.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    p.waitForFinished(10);
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Handles events until the condition holds (hang guard only).
bool PumpUntil(const std::function<bool()>& ACondition)
{
  const QDeadlineTimer guard(20000);
  while (!guard.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (ACondition()) return true;
    QThread::msleep(10);
  }
  return ACondition();
}

void Pump(int AMs)
{
  const QDeadlineTimer until(AMs);
  while (!until.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString Num(double AValue) { return QString::number(qRound(AValue)); }

bool Near(const QRect& A, const QRect& B) { return (A.topLeft() - B.topLeft()).manhattanLength() <= 2 && A.size() == B.size(); }

void Shot(const char* AName)
{
  RunPumping(QStringLiteral("import"), {"-window", "root", QString(FV_BINARY_DIR "/ribbon-x11-%1.png").arg(AName)});
}

}  // namespace

TEST(RibbonX11, FramelessWindowMovesMaximisesAndRestores)
{
  if (qEnvironmentVariableIsSet("FV_RIBBON_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");

  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1280, 800}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();

  env.insert("FV_RIBBON_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RibbonX11Client*.*"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(120000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests")) << out.toStdString();
}

TEST(RibbonX11Client, DrivenByTheMouse)
{
  if (!qEnvironmentVariableIsSet("FV_RIBBON_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.setWindowTitle("Folvane");
  auto* ribbon = new TOmbRibbon(&form);
  ribbon->SetCaption("Folvane");
  ribbon->SetUseAsFormCaption(true);
  ribbon->SetShowWindowButtons(true);
  form.setGeometry(100, 100, 800, 500);
  ribbon->setGeometry(0, 0, 800, 166);
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow() || form.windowHandle()->isExposed(); }));
  Pump(300);
  const QRect start = form.geometry();
  Shot("start");

  // Drag the header by (150, 80) after a first motion that hands the move to the window
  // manager (it moves the window from there on).
  QPoint grab = form.mapToGlobal(QPoint(400, 16));
  ASSERT_TRUE(RunPumping("xdotool", {"mousemove", Num(grab.x()), Num(grab.y()), "mousedown", "1"}));
  Pump(200);
  grab.rx() += QApplication::startDragDistance();
  ASSERT_TRUE(RunPumping("xdotool", {"mousemove", Num(grab.x()), Num(grab.y())}));
  Pump(200);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(RunPumping("xdotool", {"mousemove", Num(grab.x() + 15 * i), Num(grab.y() + 8 * i)}));
    Pump(30);
  }
  ASSERT_TRUE(RunPumping("xdotool", {"mouseup", "1"}));
  const QRect moved = start.translated(150, 80);
  EXPECT_TRUE(PumpUntil([&] { return Near(form.geometry(), moved) || Near(form.geometry(), moved.translated(QApplication::startDragDistance(), 0)); }))
      << form.geometry().x() << "," << form.geometry().y();
  Shot("moved");
  const QRect normal = form.geometry();
  Pump(600);  // past the double-click time, so the next click stands alone

  // Maximise with the header's own button: the window covers the work area.
  auto clickButton = [&](TOmbRibbonWindowButton AButton) {
    const QPoint c = ribbon->mapToGlobal(ribbon->WindowButtonRect(AButton).center().toPoint());
    return RunPumping("xdotool", {"mousemove", Num(c.x()), Num(c.y()), "click", "1"});
  };
  ASSERT_TRUE(clickButton(rwbMaximize));
  const QRect work = form.screen()->availableGeometry();
  EXPECT_TRUE(PumpUntil([&] { return IsRibbonFormMaximized(&form) && form.geometry() == work; }))
      << form.geometry().width() << "x" << form.geometry().height();
  ribbon->setGeometry(0, 0, form.width(), 166);
  Pump(200);
  Shot("maximised");
  EXPECT_FALSE(ribbon->ResizeHandle(zreLeft)->isVisible());

  // Restore with the same button: back to the bounds before maximising.
  ASSERT_TRUE(clickButton(rwbMaximize));
  EXPECT_TRUE(PumpUntil([&] { return !IsRibbonFormMaximized(&form) && Near(form.geometry(), normal); }))
      << form.geometry().x() << "," << form.geometry().y() << " " << form.width() << "x" << form.height();
  ribbon->setGeometry(0, 0, form.width(), 166);
  Pump(600);
  Shot("restored");

  // A double click on the header maximises too.
  const QPoint head = form.mapToGlobal(QPoint(420, 16));
  ASSERT_TRUE(RunPumping("xdotool", {"mousemove", Num(head.x()), Num(head.y()), "click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return IsRibbonFormMaximized(&form); }));
}

// The macOS-style toolbar's empty strip is a title bar too: dragged, the window follows; a
// double click maximises it.
TEST(RibbonX11ClientMac, ToolbarStripMovesAndMaximises)
{
  if (!qEnvironmentVariableIsSet("FV_RIBBON_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.setWindowTitle("Folvane");
  auto* ribbon = new TOmbRibbon(&form);
  ribbon->SetCaption("Folvane");
  ribbon->SetUseAsFormCaption(true);
  ribbon->SetShowWindowButtons(true);
  ribbon->SetPresentationMode(rpmMacToolbar);
  form.setGeometry(200, 150, 700, 400);
  ribbon->setGeometry(0, 0, 700, ribbon->height());
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow() || form.windowHandle()->isExposed(); }));
  Pump(300);
  TOmbRibbonMacToolbar* bar = ribbon->MacToolbar();
  ASSERT_TRUE(bar->isVisible());
  const QRect start = form.geometry();
  QPoint grab = bar->mapToGlobal(QPoint(300, 26));
  ASSERT_TRUE(RunPumping("xdotool", {"mousemove", Num(grab.x()), Num(grab.y()), "mousedown", "1"}));
  Pump(200);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(RunPumping("xdotool", {"mousemove", Num(grab.x() - 10 * i), Num(grab.y() - 5 * i)}));
    Pump(30);
  }
  ASSERT_TRUE(RunPumping("xdotool", {"mouseup", "1"}));
  // The window manager takes over at the first motion; the window may lag by that step.
  const QRect moved = start.translated(-100, -50);
  EXPECT_TRUE(PumpUntil([&] { return Near(form.geometry(), moved) || Near(form.geometry(), moved.translated(10, 5)); }))
      << form.geometry().x() << "," << form.geometry().y();
  Shot("mac-moved");
  Pump(600);
  const QPoint strip = bar->mapToGlobal(QPoint(320, 26));
  ASSERT_TRUE(
      RunPumping("xdotool", {"mousemove", Num(strip.x()), Num(strip.y()), "click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return IsRibbonFormMaximized(&form) && form.geometry() == form.screen()->availableGeometry(); }));
  ribbon->setGeometry(0, 0, form.width(), ribbon->height());
  Pump(300);
  Shot("mac-maximised");
}
