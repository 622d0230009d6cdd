// Key bindings with real key presses: the test starts Xvfb and openbox and runs itself again on
// that display as the client. xdotool presses Ctrl+O (the default key of "file.open"), then F7
// after it was bound to "view.zoomout", then F7 again after the bindings were reset, which then
// runs nothing. What ran is read from the window's command log.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Keys.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

TEST(KeysX11, RealKeyPressesFollowTheBindings)
{
  if (qEnvironmentVariableIsSet("FV_KEYS_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1200, 800}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();
  env.insert("FV_KEYS_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeysX11Client.*"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(300000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(KeysX11Client, CtrlOReboundKeyAndReset)
{
  if (!qEnvironmentVariableIsSet("FV_KEYS_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  FvScriptResetForTests();
  FvSetArguments({"--config=" + FvTestTempDir()});
  FvKeysReload();
  TfvMainForm form;
  FvSetMainWindow(&form);
  form.setGeometry(20, 20, 1100, 700);
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  form.activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &form; }));
  form.ExecuteCommand("file.openpath:" + FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  Pump(300);
  const QStringList& log = form.CommandLog();
  auto ran = [&](qsizetype AFrom) { return log.mid(AFrom); };

  // Ctrl+O: the open dialog, answered by a queued cancel.
  FvScriptCancel();
  qsizetype n = log.size();
  ASSERT_TRUE(RunPumping("xdotool", {"key", "ctrl+o"}));
  ASSERT_TRUE(PumpUntil([&] { return log.size() > n; })) << "Ctrl+O ran nothing";
  EXPECT_EQ(ran(n), QStringList{"file.open"});

  // F7, bound by the user to "zoom out".
  FvSetKey("view.zoomout", "F7");
  n = log.size();
  ASSERT_TRUE(RunPumping("xdotool", {"key", "F7"}));
  ASSERT_TRUE(PumpUntil([&] { return log.size() > n; })) << "F7 ran nothing";
  EXPECT_EQ(ran(n), QStringList{"view.zoomout"});

  // Back on the defaults F7 runs nothing: the Ctrl+O after it is the next command.
  FvSetKey("view.zoomout", QString());
  FvKeysReload();
  EXPECT_EQ(FvKeyOf("view.zoomout"), "Strg+Minus");
  FvScriptCancel();
  n = log.size();
  ASSERT_TRUE(RunPumping("xdotool", {"key", "F7"}));
  ASSERT_TRUE(RunPumping("xdotool", {"key", "ctrl+o"}));
  ASSERT_TRUE(PumpUntil([&] { return log.size() > n; }));
  Pump(100);
  EXPECT_EQ(ran(n), QStringList{"file.open"});
  form.ExecuteCommand("file.close");
  FvSetMainWindow(nullptr);
}
