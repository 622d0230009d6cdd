// A web page with a form in `fvhtmlview --page` under the test's own Xvfb and openbox: a click on
// the submit button while a required field is empty reports that field and sends nothing; after
// xdotool's clicks and typing the viewer submits the query headless Chromium submits after the
// same clicks and typing (npm playwright-core, forms-oracle.js), the hidden input included.
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPoint>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>


namespace {

constexpr int kWidth = 600, kHeight = 400;
constexpr int kHangGuardMs = 120000;  // a hang guard, not a time limit

QString FixtureFile() { return QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/forms-page.html"); }

// Report lines of fvhtmlview up to and including the first that starts with APrefix.
QStringList Until(QProcess& AProcess, const QString& APrefix)
{
  QStringList Lines;
  const QDeadlineTimer Guard(kHangGuardMs);
  while (!Guard.hasExpired()) {
    while (AProcess.canReadLine()) {
      Lines << QString::fromUtf8(AProcess.readLine()).trimmed();
      if (Lines.back().startsWith(APrefix)) return Lines;
    }
    if (AProcess.state() == QProcess::NotRunning) break;
    AProcess.waitForReadyRead(200);
  }
  ADD_FAILURE() << "no line starting with " << qPrintable(APrefix) << "; got " << qPrintable(Lines.join(u" / "))
                << " stderr: " << AProcess.readAllStandardError().left(400).constData();
  return {};
}

TEST(ViewerFormsViewX11Oracle, PageFormSubmitsWhatChromiumSubmits)
{
  for (const char* Tool : {"Xvfb", "openbox", "xdotool", "node", "chromium"})
    if (!FvTestHaveTool(QString::fromLatin1(Tool))) FV_TEST_MISSING(Tool << " missing");
  const QString NpmRoot = FvTestNpmRoot();
  if (NpmRoot.isEmpty()) FV_TEST_MISSING("npm missing");

  // Chromium: the same clicks and typing, then a click on the submit button.
  const QJsonArray Steps{QJsonArray{"click", "field"}, QJsonArray{"key", "End"}, QJsonArray{"type", "yz"},
                         QJsonArray{"click", "need"}, QJsonArray{"type", "n"}};
  const QString StepsFile = FvTestTempDir() + QStringLiteral("/forms-page-steps.json");
  ASSERT_TRUE(FvTestWriteFile(StepsFile, QJsonDocument(Steps).toJson()));
  qputenv("NODE_PATH", NpmRoot.toUtf8());
  const TFvToolResult Node =
      FvTestRunTool(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/forms-oracle.js"),
                                             FixtureFile(), QString::number(kWidth), StepsFile});
  ASSERT_EQ(Node.ExitCode, 0) << Node.Stderr.constData();
  const QString Chromium = QString::fromUtf8(Node.Stdout).trimmed();
  ASSERT_FALSE(Chromium.isEmpty());

  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  QProcess View;
  QProcessEnvironment Env = Server.Environment();
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  View.setProcessEnvironment(Env);
  View.start(QStringLiteral(FV_BINARY_DIR "/fvhtmlview"), {QStringLiteral("--width"), QString::number(kWidth), QStringLiteral("--height"),
                                                           QString::number(kHeight), QStringLiteral("--page"), FixtureFile()});
  ASSERT_FALSE(Until(View, QStringLiteral("complete")).isEmpty());
  const auto X = [&](const QStringList& AArgs) {
    return FvTestRunTool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + Server.Display(), QStringLiteral("xdotool")}
                                                    << AArgs)
               .ExitCode == 0;
  };
  const TFvToolResult Search =
      FvTestRunTool(QStringLiteral("env"), {QStringLiteral("DISPLAY=") + Server.Display(), QStringLiteral("xdotool"),
                                            QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^fvhtmlview$")});
  const QString Window = QString::fromUtf8(Search.Stdout).split(u'\n', Qt::SkipEmptyParts).value(0);
  ASSERT_FALSE(Window.isEmpty());
  ASSERT_TRUE(X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Window}));
  // The page has no margin; each control sits at the top left of its 50 px block.
  const auto Click = [&](int AX, int AY) {
    return X({QStringLiteral("mousemove"), QStringLiteral("--window"), Window, QString::number(AX), QString::number(AY),
              QStringLiteral("click"), QStringLiteral("1")});
  };
  const QPoint Field(150, 10), Need(150, 60), Submit(60, 115);

  ASSERT_TRUE(Click(Submit.x(), Submit.y()));
  const QStringList Blocked = Until(View, QStringLiteral("invalid"));
  ASSERT_FALSE(Blocked.isEmpty());
  EXPECT_EQ(Blocked.back().toStdString(), "invalid need");
  EXPECT_EQ(Blocked.filter(QStringLiteral("submit")).size(), 0);

  ASSERT_TRUE(Click(Field.x(), Field.y()));
  ASSERT_TRUE(X({QStringLiteral("key"), QStringLiteral("End")}));
  ASSERT_TRUE(X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("yz")}));
  ASSERT_TRUE(Click(Need.x(), Need.y()));
  ASSERT_TRUE(X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("n")}));
  ASSERT_TRUE(Click(Submit.x(), Submit.y()));
  const QStringList Sent = Until(View, QStringLiteral("submit"));
  ASSERT_FALSE(Sent.isEmpty());
  EXPECT_EQ(Sent.back().toStdString(), ("submit GET /submit " + Chromium).toStdString());
  std::printf("submitted: %s\n", qPrintable(Chromium));
  View.kill();
  View.waitForFinished();
}

}  // namespace
