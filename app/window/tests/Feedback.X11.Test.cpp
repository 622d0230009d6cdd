// Feedback and the update dialog under an X server with a window manager: the test starts
// Xvfb and openbox and runs itself again on that display as the client, which fills the
// feedback dialog of help.bug by typing (xdotool), sends it to a fake support service, and
// shows the update dialog; screenshots of each.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/tests/services/FakeService.h"
#include "app/window/FolvaneApp.FeedbackForm.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/FolvaneApp.UpdateForm.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// The name is part of the file name, so "thanks" ends up as feedback-x11-thanks.png in the build
// directory.
QString ShotPath(const char* AName) { return QString(FV_BINARY_DIR "/feedback-x11-%1.png").arg(AName); }

// A null image means the capture failed, which the callers turn into a test failure.
bool Shot(const char* AName) { return !ShootScreen(ShotPath(AName)).isNull(); }



}  // namespace

TEST(FeedbackX11, FilledByTypingAndSent)
{
  // Keeps the client process from starting a server and another client of its own.
  if (qEnvironmentVariableIsSet("FV_FEEDBACK_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  // Some of these are not used in this half, but checking them here reports a missing one before
  // any server is started.
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "openssl"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();
  // This variable swaps the skip conditions of the two tests; xcb makes the client open real X
  // windows whatever platform the parent uses.
  env.insert("FV_FEEDBACK_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FeedbackX11Client.*"});
  ASSERT_TRUE(client.waitForStarted());
  // Five minutes. The result is not tested here: a client that hangs has not printed the summary
  // expected below.
  client.waitForFinished(300000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  // The exit code is also 0 when the client's test is skipped, so the summary has to show one test
  // that passed.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(FeedbackX11Client, TypedIntoTheRealDialogs)
{
  if (!qEnvironmentVariableIsSet("FV_FEEDBACK_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  FvScriptResetForTests();
  TFakeService service;
  TfvMakerConfig config;
  config.SupportServiceUrl = service.Url();
  // Set before help.bug runs, so that the report goes to the fake service.
  FvSetMakerConfig(config);
  service.Script(R"({"tickets":[{"result":{"ticket_no":"FV-2026-0117"}}]})");

  TfvMainForm form;
  FvSetMainWindow(&form);
  form.setGeometry(20, 20, 1320, 820);
  form.show();
  // xdotool types into whatever has the focus on the display, so the window must really be shown
  // first.
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  Pump(300);

  QString message;
  TModalSteps steps;
  // Steps are queued before the command, because ExecuteCommand returns only after its dialogs
  // have closed. Each step handles one modal window, in the order added.
  steps.Add([&](QWidget* AModal) {
    auto* feedback = dynamic_cast<TfvFeedbackForm*>(AModal);
    ASSERT_TRUE(feedback);
    // Relies on the subject field having the focus when the dialog opens; Tab then moves on to the
    // description.
    RunPumping("xdotool", {"type", "--delay", "20", "Absturz beim Drucken"});
    RunPumping("xdotool", {"key", "Tab"});
    RunPumping("xdotool", {"type", "--delay", "10", "Nach dem Klick auf Drucken schliesst sich das Fenster."});
    Pump(200);
    EXPECT_TRUE(Shot("feedback"));
    EXPECT_TRUE(feedback->SendButton()->isEnabled());
    // Clicked once this step has returned, so that the answer box counts as the next step.
    QTimer::singleShot(0, [button = QPointer<QPushButton>(feedback->SendButton())] {
      // The QPointer turns null if the dialog is destroyed before the timer fires.
      if (button) Click(button);
    });
  });
  steps.Add([&](QWidget* AModal) {
    // Copied while the box exists. Any other kind of window leaves the text empty, and the
    // comparison after the command fails.
    if (auto* box = qobject_cast<QMessageBox*>(AModal)) message = box->text();
    EXPECT_TRUE(Shot("thanks"));
    RunPumping("xdotool", {"key", "Return"});
  });
  form.ExecuteCommand("help.bug");
  EXPECT_EQ(form.LastError(), QString());
  // The number comes from the scripted reply, so this shows that the answer was parsed.
  EXPECT_EQ(message, "Vielen Dank! Ihre Meldung wurde als Vorgang FV-2026-0117 angelegt.");
  const QByteArray body = FvTestReadFile(service.Last("tickets"));
  EXPECT_TRUE(body.contains("\"subject\":\"Absturz beim Drucken\"")) << body.constData();

  // Filled by hand, so the dialog is shown without asking an update service.
  TOmbRegUpdateInfo offer;
  offer.UpdateAvailable = true;
  offer.LatestVersion = "2.0.0.1";
  offer.DownloadPageUrl = "https://updates.folvane.test/";
  QString later;
  steps.Add([&](QWidget* AModal) {
    auto* update = dynamic_cast<TfvUpdateForm*>(AModal);
    ASSERT_TRUE(update);
    EXPECT_TRUE(Shot("update"));
    later = update->LaterButton()->text();
    QTimer::singleShot(0, [button = QPointer<QPushButton>(update->LaterButton())] {
      if (button) Click(button);
    });
  });
  FvShowUpdateDialog(offer);
  EXPECT_EQ(later, "Später");
  // False if an expected dialog did not appear and its step is still waiting.
  EXPECT_TRUE(steps.Done());
  // The form is a local, so the global pointer is cleared before it is destroyed.
  FvSetMainWindow(nullptr);
}
