// The editing keys on a real screen: each key case is typed with xdotool into
// `fvhtmlview --editable` under the test's own Xvfb and openbox; the HTML the test host hands
// back when the window closes (Ctrl+Q) shows the case's text, which the oracle test of the same
// cases holds against Chromium's contenteditable.
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kHangGuardMs = 120000;  // a hang guard, not a time limit

// xdotool's names of the script keys.
QString XdotoolKey(const QString& AName)
{
  static const std::pair<const char*, const char*> kKeys[] = {
      {"Left", "Left"},           {"Right", "Right"},           {"Up", "Up"},                 {"Down", "Down"},
      {"Home", "Home"},           {"End", "End"},               {"PgUp", "Prior"},            {"PgDn", "Next"},
      {"CtrlLeft", "ctrl+Left"},  {"CtrlRight", "ctrl+Right"},  {"CtrlHome", "ctrl+Home"},    {"CtrlEnd", "ctrl+End"},
      {"ShiftLeft", "shift+Left"}, {"ShiftRight", "shift+Right"}, {"ShiftEnd", "shift+End"},  {"ShiftUp", "shift+Up"},
      {"ShiftDown", "shift+Down"}, {"BS", "BackSpace"},         {"Del", "Delete"},            {"CtrlBS", "ctrl+BackSpace"},
      {"Enter", "Return"},        {"ShiftEnter", "shift+Return"}, {"Tab", "Tab"},             {"ShiftTab", "shift+Tab"},
      {"Undo", "ctrl+z"},         {"Redo", "ctrl+y"},           {"Bold", "ctrl+b"},
  };
  for (const auto& [Ours, Theirs] : kKeys)
    if (AName == QLatin1String(Ours)) return QString::fromLatin1(Theirs);
  return QString();
}

class TEditView {
public:
  TEditView(const TFvTestXServer& AServer, const QString& AFile) : FDisplay(AServer.Display())
  {
    QProcessEnvironment Env = AServer.Environment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    FProcess.setProcessEnvironment(Env);
    FProcess.start(QStringLiteral(FV_BINARY_DIR "/fvhtmlview"),
                   {QStringLiteral("--width"), QStringLiteral("400"), QStringLiteral("--height"), QStringLiteral("300"),
                    QStringLiteral("--editable"), AFile});
  }
  ~TEditView()
  {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished();
  }
  bool WaitFor(const QString& ALine)
  {
    const QDeadlineTimer Guard(kHangGuardMs);
    while (!Guard.hasExpired()) {
      while (FProcess.canReadLine())
        if (QString::fromUtf8(FProcess.readLine()).trimmed() == ALine) return true;
      if (FProcess.state() == QProcess::NotRunning) return false;
      FProcess.waitForReadyRead(200);
    }
    return false;
  }
  TFvToolResult X(const QStringList& AArgs) const
  {
    return FvTestRunTool(QStringLiteral("env"),
                         QStringList{QStringLiteral("DISPLAY=") + FDisplay, QStringLiteral("xdotool")} << AArgs);
  }
  QString Window()
  {
    if (FWindow.isEmpty())
      FWindow = QString::fromUtf8(X({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral("^fvhtmlview$")})
                                      .Stdout)
                    .split(u'\n', Qt::SkipEmptyParts)
                    .value(0);
    return FWindow;
  }
  // Runs the script's keys and texts (through XTEST, into the activated window); false for a key
  // xdotool has no name for.
  bool Run(const QString& AScript)
  {
    X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Window()});
    QString Text;
    const auto Flush = [&] {
      if (!Text.isEmpty()) X({QStringLiteral("type"), Text});
      Text.clear();
    };
    for (qsizetype I = 0; I < AScript.size(); ++I) {
      if (AScript[I] != u'{') {
        Text += AScript[I];
        continue;
      }
      Flush();
      const qsizetype End = AScript.indexOf(u'}', I);
      const QString Key = XdotoolKey(AScript.mid(I + 1, End - I - 1));
      I = End;
      if (Key.isEmpty()) return false;
      X({QStringLiteral("key"), Key});
    }
    Flush();
    return true;
  }
  // Ctrl+Q, then the HTML after the line "html".
  QString Close()
  {
    X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Window()});
    X({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    if (!FProcess.waitForFinished(kHangGuardMs)) return QString();
    const QString Out = QString::fromUtf8(FProcess.readAllStandardOutput());
    const qsizetype At = Out.indexOf(QStringLiteral("html\n"));
    return At < 0 ? QString() : Out.mid(At + 5).trimmed();
  }
  QProcess& Process() { return FProcess; }

private:
  QProcess FProcess;
  QString FDisplay;
  QString FWindow;
};

TEST(ViewerEditingX11Oracle, XdotoolKeysInFvhtmlviewGiveTheCaseText)
{
  for (const char* Tool : {"Xvfb", "openbox", "xdotool"})
    if (!FvTestHaveTool(QString::fromLatin1(Tool))) FV_TEST_MISSING(Tool << " missing");
  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  const QString Dir = FvTestTempDir();
  int Ran = 0, Typed = 0;
  for (const TFvEditKeyCase& C : kFvEditKeyCases) {
    SCOPED_TRACE(C.Name);
    // xdotool types a character beyond the basic plane through a keycode it remaps for the
    // moment, which the client sometimes reads before the new map: such text is typed by the
    // offscreen cases only.
    const QString Script = QString::fromUtf8(C.Script);
    if (std::any_of(Script.begin(), Script.end(), [](QChar Ch) { return Ch.isSurrogate(); })) continue;
    ++Typed;
    const QString File = Dir + QStringLiteral("/%1.html").arg(QLatin1String(C.Name));
    ASSERT_TRUE(FvTestWriteFile(File, FvEditDoc(C.Body).toUtf8()));
    TEditView View(Server, File);
    ASSERT_TRUE(View.WaitFor(QStringLiteral("complete"))) << View.Process().readAllStandardError().constData();
    ASSERT_TRUE(View.Run(QString::fromUtf8(C.Script)));
    const QString Html = View.Close();
    ASSERT_FALSE(Html.isEmpty()) << View.Process().readAllStandardError().constData();
    // The host's HTML, shown in a viewer of our own, as the offscreen case shows it.
    TFvEditFixture F = FvEditOpen(Html);
    EXPECT_EQ(FvEditShownText(F.V), QString::fromUtf8(C.Expected)) << Html.toStdString();
    ++Ran;
  }
  EXPECT_EQ(Ran, Typed);
  EXPECT_GT(Typed, int(std::size(kFvEditKeyCases)) / 2);
}

}  // namespace
