// Form controls on a real screen: the same clicks and keys (typing, Backspace, Home and End, Tab
// and Shift+Tab, copy and paste, Space, Enter, arrows and type-ahead) given by xdotool to a
// viewport window under the test's own Xvfb and openbox, and by playwright to headless Chromium,
// then a click on the submit button: both submit the same query. The window half runs as a second copy of this
// program on the X server.
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const char* const kClientVar = "FV_FORMS_X11_CLIENT";
constexpr int kWidth = 600, kHeight = 500;

QString FixtureFile() { return QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/forms-x11.html"); }

struct TStep {
  const char* Op;        // "click", "type" or "key"
  const char* Arg;       // element id, text, or the key's xdotool name
  const char* Name;      // click: the control's name and which of that name
  int Occurrence;
  const char* Chromium;  // key: playwright's name
};

const TStep kSteps[] = {
    {"click", "text", "text", 0, nullptr},       {"key", "End", nullptr, 0, "End"},
    {"type", "xyz", nullptr, 0, nullptr},        {"key", "BackSpace", nullptr, 0, "Backspace"},
    {"key", "Home", nullptr, 0, "Home"},         {"type", "A", nullptr, 0, nullptr},
    {"key", "Tab", nullptr, 0, "Tab"},           {"type", "ab cd", nullptr, 0, nullptr},
    {"key", "ctrl+BackSpace", nullptr, 0, "Control+Backspace"},
    // Copy the second field, back with Shift+Tab, paste at the end of the first.
    {"key", "ctrl+a", nullptr, 0, "Control+A"},  {"key", "ctrl+c", nullptr, 0, "Control+C"},
    {"key", "shift+Tab", nullptr, 0, "Shift+Tab"}, {"key", "End", nullptr, 0, "End"},
    {"key", "ctrl+v", nullptr, 0, "Control+V"},
    {"click", "check", "check", 0, nullptr},     {"click", "box", "box", 0, nullptr},
    {"key", "space", nullptr, 0, "Space"},       {"click", "box", "box", 0, nullptr},
    {"click", "radio2", "radio", 1, nullptr},    {"click", "area", "area", 0, nullptr},
    {"type", "!", nullptr, 0, nullptr},          {"key", "Return", nullptr, 0, "Enter"},
    {"type", "z", nullptr, 0, nullptr},          {"click", "sel", "sel", 0, nullptr},
    {"key", "Down", nullptr, 0, "ArrowDown"},    {"key", "Return", nullptr, 0, "Enter"},
    {"type", "cc", nullptr, 0, nullptr},
};

bool HaveTools()
{
  bool All = true;
  for (const char* Tool : {"Xvfb", "openbox", "xdotool", "import", "node", "chromium"})
    All = FvTestHaveTool(QString::fromLatin1(Tool)) && All;
  return All;
}

TEST(ViewerFormsX11Oracle, ClicksAndKeysSubmitWhatChromiumSubmits)
{
  if (qEnvironmentVariableIsSet(kClientVar)) GTEST_SKIP() << "the client runs the other half";
  if (!HaveTools()) FV_TEST_MISSING("Xvfb, openbox, xdotool, node or chromium missing");
  const QString NpmRoot = FvTestNpmRoot();
  if (NpmRoot.isEmpty()) FV_TEST_MISSING("npm missing");

  QJsonArray Steps;
  for (const TStep& S : kSteps) {
    const QString Arg = QString::fromUtf8(S.Chromium ? S.Chromium : S.Arg);
    Steps.append(QJsonArray{QString::fromUtf8(S.Op), Arg});
  }
  const QString StepsFile = FvTestTempDir() + QStringLiteral("/form-steps.json");
  ASSERT_TRUE(FvTestWriteFile(StepsFile, QJsonDocument(Steps).toJson()));
  QProcess Node;
  QProcessEnvironment NodeEnv = QProcessEnvironment::systemEnvironment();
  NodeEnv.insert(QStringLiteral("NODE_PATH"), NpmRoot);
  Node.setProcessEnvironment(NodeEnv);
  Node.start(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/forms-oracle.js"), FixtureFile(),
                                      QString::number(kWidth), StepsFile});
  ASSERT_TRUE(Node.waitForFinished(120000));  // hang guard
  ASSERT_EQ(Node.exitCode(), 0) << Node.readAllStandardError().toStdString();
  const QString Chromium = QString::fromUtf8(Node.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(Chromium.isEmpty());

  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  QProcessEnvironment Env = Server.Environment();
  Env.insert(QString::fromLatin1(kClientVar), QStringLiteral("1"));
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const TFvTestXServer::TClientRun Client = TFvTestXServer::RunClient(Env, QStringLiteral("ViewerFormsX11OracleClient.*"));
  ASSERT_EQ(Client.ExitCode, 0) << Client.Output.toStdString();
  QString Ours;
  for (const QString& Line : Client.Output.split(u'\n'))
    if (Line.startsWith(QStringLiteral("SUBMIT "))) Ours = Line.mid(7).trimmed();
  EXPECT_EQ(Ours.toStdString(), Chromium.toStdString()) << Client.Output.toStdString();
  std::printf("submitted: %s\n", qPrintable(Chromium));
}

// ---- The client half, on the X server ----

// Counts presses of F12, the barrier key: once it arrives, every event sent before it has been
// handled (the X server delivers a client's events in order).
class TBarrier : public QObject {
public:
  int Count = 0;

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_F12) {
      ++Count;
      return true;
    }
    return QObject::eventFilter(AObject, AEvent);
  }
};

// Runs xdotool while the window keeps handling its events.
bool XdoTool(const QStringList& AArgs)
{
  QProcess P;
  P.start(QStringLiteral("xdotool"), AArgs);
  if (!P.waitForStarted()) return false;
  const QDeadlineTimer Guard(60000);  // hang guard only
  while (P.state() != QProcess::NotRunning && !Guard.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    P.waitForFinished(10);
  }
  return P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

// Sends the barrier key and handles events until it has come back.
bool Settle(TBarrier& ABarrier)
{
  const int Want = ABarrier.Count + 1;
  if (!XdoTool({QStringLiteral("key"), QStringLiteral("F12")})) return false;
  QTimer Wake;  // wakes the wait below now and then, so the hang guard is looked at
  Wake.start(100);
  QEventLoop Loop;
  const QDeadlineTimer Guard(60000);  // hang guard only
  while (ABarrier.Count < Want && !Guard.hasExpired()) Loop.processEvents(QEventLoop::WaitForMoreEvents);
  return ABarrier.Count >= Want;
}

TEST(ViewerFormsX11OracleClient, ClicksAndKeys)
{
  if (!qEnvironmentVariableIsSet(kClientVar)) GTEST_SKIP() << "runs under the X server test";
  ClearSceneCaches();
  TBarrier Barrier;
  qApp->installEventFilter(&Barrier);
  THtmlViewerViewport V;
  V.setWindowTitle(QStringLiteral("fvforms"));
  V.SetContentPadding(QMarginsF());
  V.resize(kWidth, kHeight);
  V.LoadHtml(QString::fromUtf8(FvTestReadFile(FixtureFile())));
  QString Submitted;
  V.FormControls().OnFormSubmit = [&](QObject*, const THtmlViewerFormSubmission& ASubmission) {
    Submitted = ASubmission.QueryString;
  };
  V.show();
  {
    // Mapped and painted before it is activated: the barrier key needs the focus.
    QTimer Wake;
    Wake.start(100);
    QEventLoop Loop;
    const QDeadlineTimer Guard(60000);  // hang guard only
    while (V.LivePaintCount() == 0 && !Guard.hasExpired()) Loop.processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_GT(V.LivePaintCount(), 0);
  }
  const QString Window = QString::number(V.winId());
  ASSERT_TRUE(XdoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Window}));
  ASSERT_TRUE(Settle(Barrier));

  // The centre of the control, in window coordinates (no padding: the canvas is at 0, 0).
  const auto Centre = [&](const QString& AName, int AOccurrence) {
    for (const THtmlPaintItem& Item : V.Scene().Items) {
      THtmlViewerFormControlSnapshot S;
      if (Item.FormControlKind == hfckNone || !V.FormControls().FormState().TryGetControl(Item.SourceNodeId, S)) continue;
      if (S.Name == AName && AOccurrence-- == 0) return Item.Rect.center();
    }
    ADD_FAILURE() << "no control " << AName.toStdString();
    return QPointF();
  };
  const auto Click = [&](const QPointF& AP) {
    return XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), Window, QString::number(std::lround(AP.x())),
                    QString::number(std::lround(AP.y())), QStringLiteral("click"), QStringLiteral("1")});
  };
  for (const TStep& S : kSteps) {
    SCOPED_TRACE(S.Arg);
    const QString Op = QString::fromUtf8(S.Op), Arg = QString::fromUtf8(S.Arg);
    if (Op == u"click") ASSERT_TRUE(Click(Centre(QString::fromUtf8(S.Name), S.Occurrence)));
    else if (Op == u"type") ASSERT_TRUE(XdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), Arg}));
    else ASSERT_TRUE(XdoTool({QStringLiteral("key"), Arg}));
    ASSERT_TRUE(Settle(Barrier));
  }
  // The real popup window, below the select, on the screen for a person to look at; Esc then
  // closes it without changing the selection, so both sides still submit alike.
  ASSERT_TRUE(Click(Centre(QStringLiteral("sel"), 0)));
  ASSERT_TRUE(Settle(Barrier));
  ASSERT_TRUE(V.FormControls().IsFormSelectPopupOpen());
  ASSERT_NE(V.FormControls().SelectPopupSurface(), nullptr);
  EXPECT_TRUE(V.FormControls().SelectPopupSurface()->isVisible());
  const THtmlPaintItem* Select = V.FormControls().TryGetFormControlPaintItem(V.FormControls().OpenSelectNodeId());
  ASSERT_NE(Select, nullptr);
  const QPoint Below = V.Canvas()->mapToGlobal(QPoint(int(std::lround(Select->Rect.left())), int(std::lround(Select->Rect.bottom()))));
  EXPECT_EQ(V.FormControls().SelectPopupSurface()->geometry().topLeft(), Below);
  const QString Dir = QStringLiteral(FV_BINARY_DIR "/html-viewer-pictures/forms");
  QDir().mkpath(Dir);
  const QString Shot = Dir + QStringLiteral("/x11-open-popup.png");
  QProcess Import;
  Import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), Shot});
  while (Import.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Import.waitForFinished(10);
  }
  ASSERT_TRUE(XdoTool({QStringLiteral("key"), QStringLiteral("Escape")}));
  ASSERT_TRUE(Settle(Barrier));
  EXPECT_FALSE(V.FormControls().IsFormSelectPopupOpen());
  ASSERT_TRUE(Click(Centre(QStringLiteral("submit"), 0)));
  ASSERT_TRUE(Settle(Barrier));
  std::printf("SUBMIT %s\n", qPrintable(Submitted));
  std::fflush(stdout);
  qApp->removeEventFilter(&Barrier);
}

}  // namespace
