#include "platform/testing/FvTestXServer.h"

#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

TFvTestXServer::~TFvTestXServer()
{
  for (QProcess* p : {&FWm, &FXvfb}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(5000)) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
}

bool TFvTestXServer::Start(const QSize& AScreen, QString& AError)
{
  const QString screen = QStringLiteral("%1x%2x24").arg(AScreen.width()).arg(AScreen.height());
  FXvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
  if (!FXvfb.waitForStarted()) {
    AError = "Xvfb did not start";
    return false;
  }
  QByteArray number;
  const QDeadlineTimer serverGuard(20000);  // hang guard only
  while (!number.contains('\n') && !serverGuard.hasExpired() && FXvfb.state() == QProcess::Running) {
    FXvfb.waitForReadyRead(100);
    number += FXvfb.readAllStandardOutput();
  }
  if (number.trimmed().isEmpty()) {
    AError = "Xvfb gave no display: " + QString::fromLocal8Bit(FXvfb.readAllStandardError());
    return false;
  }
  FDisplay = ":" + QString::fromLatin1(number.trimmed());
  FWm.setProcessEnvironment(Environment());
  // openbox now and then gives up at once on a loaded machine; it is started again a few times.
  QString wmErrors;
  for (int attempt = 0; attempt < 3; ++attempt) {
    FWm.start("openbox", {});
    if (!FWm.waitForStarted()) {
      AError = "openbox did not start";
      return false;
    }
    // A window mapped before openbox manages the screen stays undecorated and unmanaged, and one
    // mapped between its announcement and the end of its start-up is never mapped at all: wait
    // for the client list, which openbox writes once it manages windows.
    const QDeadlineTimer wmGuard(20000);  // hang guard only
    while (!wmGuard.hasExpired()) {
      const TFvToolResult root =
          FvTestRunTool("xprop", {"-display", FDisplay, "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"});
      if (root.ExitCode == 0 && root.Stdout.contains("_NET_SUPPORTING_WM_CHECK(WINDOW): window id") &&
          root.Stdout.contains("_NET_CLIENT_LIST(WINDOW)"))
        return true;
      if (FWm.state() != QProcess::Running) break;
      FWm.waitForFinished(50);
    }
    if (FWm.state() == QProcess::Running) break;
    wmErrors += QString::fromLocal8Bit(FWm.readAllStandardError());
  }
  if (!wmErrors.isEmpty()) AError = "openbox did not take the screen: " + wmErrors.trimmed();
  else AError = "openbox did not take the screen";
  return false;
}

TFvTestXServer::TClientRun TFvTestXServer::RunClient(const QProcessEnvironment& AEnvironment, const QString& AFilter)
{
  QProcess client;
  client.setProcessEnvironment(AEnvironment);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + AFilter});
  TClientRun run;
  if (!client.waitForStarted()) {
    run.Output = "the client did not start";
    return run;
  }
  client.waitForFinished(300000);  // hang guard
  run.Output = QString::fromLocal8Bit(client.readAll());
  run.ExitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
  return run;
}

QProcessEnvironment TFvTestXServer::Environment() const
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", FDisplay);
  return env;
}
