// Copy on a real screen: `fvhtmlview` under the test's own Xvfb and openbox, a selection made
// with xdotool (Ctrl+A, or a drag inside a paragraph), Ctrl+C, then the clipboard read back with
// xclip. It offers text/plain and text/html; parse5 and
// headless Chromium read the HTML with exactly the copied text.
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/");
constexpr int kHangGuardMs = 120000;  // a hang guard, not a time limit

bool HaveTools()
{
  bool All = true;
  for (const char* Tool : {"Xvfb", "openbox", "xdotool", "xclip", "chromium", "node"})
    All = FvTestHaveTool(QString::fromLatin1(Tool)) && All;
  return All;
}

QString Spaced(const QString& AText) { return AText.simplified(); }

// The text parse5 finds in the body of AHtml (empty when parse5 is missing or fails).
QString Parse5BodyText(const QByteArray& AHtml)
{
  const QString Root = FvTestNpmRoot();
  if (Root.isEmpty() || !QDir(Root + QStringLiteral("/parse5")).exists()) return QStringLiteral("<no parse5>");
  const QString Script = QStringLiteral(R"(
    const p5 = require(process.argv[1] + '/parse5');
    const doc = p5.parse(require('fs').readFileSync(0, 'utf8'));
    const text = n => n.nodeName === '#text' ? n.value : (n.childNodes || []).map(text).join(' ');
    const find = (n, tag) => n.nodeName === tag ? n : (n.childNodes || []).map(c => find(c, tag)).find(x => x);
    process.stdout.write(text(find(doc, 'body')));
  )");
  const TFvToolResult R = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), Script, Root}, AHtml);
  return R.ExitCode == 0 ? QString::fromUtf8(R.Stdout) : QStringLiteral("<parse5 failed>");
}

class TCopyView {
public:
  TCopyView(const TFvTestXServer& AServer, const QString& AFile) : FDisplay(AServer.Display())
  {
    QProcessEnvironment Env = AServer.Environment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    FProcess.setProcessEnvironment(Env);
    FProcess.start(QStringLiteral(FV_BINARY_DIR "/fvhtmlview"),
                   {QStringLiteral("--width"), QStringLiteral("700"), QStringLiteral("--height"), QStringLiteral("500"), AFile});
  }
  ~TCopyView()
  {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished();
  }
  bool WaitComplete()
  {
    const QDeadlineTimer Guard(kHangGuardMs);
    while (!Guard.hasExpired() && FProcess.state() != QProcess::NotRunning) {
      while (FProcess.canReadLine())
        if (QString::fromUtf8(FProcess.readLine()).trimmed() == u"complete") return true;
      FProcess.waitForReadyRead(200);
    }
    return false;
  }
  TFvToolResult X(const QStringList& AArgs) const
  {
    return FvTestRunTool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + FDisplay, QStringLiteral("xdotool")}
                                                    << AArgs);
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
  void Move(int AX, int AY)
  {
    X({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), Window(), QString::number(AX),
       QString::number(AY)});
  }
  void Keys(const QString& AKeys) { X({QStringLiteral("key"), QStringLiteral("--window"), Window(), AKeys}); }
  void Button(const char* AAction) { X({QString::fromLatin1(AAction), QStringLiteral("1")}); }
  TFvToolResult Clip(const QString& ATarget) const
  {
    return FvTestRunTool(QStringLiteral("xclip"), {QStringLiteral("-display"), FDisplay, QStringLiteral("-o"),
                                                   QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                   QStringLiteral("-t"), ATarget});
  }

  // The clipboard's targets once they name AWanted: the key reaches the viewer asynchronously.
  QString WaitTargets(const QString& AWanted) const
  {
    QString Targets;
    const QDeadlineTimer Guard(kHangGuardMs);
    while (!Guard.hasExpired() && !Targets.contains(AWanted))
      Targets = QString::fromUtf8(Clip(QStringLiteral("TARGETS")).Stdout);
    return Targets;
  }

private:
  QProcess FProcess;
  QString FDisplay;
  QString FWindow;
};

struct TCopyCase {
  const char* Name;
  bool Drag;  // a drag inside the first paragraph, else Ctrl+A
};

TEST(ViewerCopyX11Oracle, CtrlCOffersTextAndHtmlThatChromiumShowsAsTheSelectedText)
{
  if (!HaveTools()) FV_TEST_MISSING("Xvfb, openbox, xdotool, xclip, node or chromium missing");
  TFvTestXServer Server;
  QString Error;
  ASSERT_TRUE(Server.Start(QSize(1024, 768), Error)) << qPrintable(Error);
  for (const TCopyCase& Case : {TCopyCase{"select-all", false}, TCopyCase{"drag-in-paragraph", true}}) {
    SCOPED_TRACE(Case.Name);
    TCopyView View(Server, kFixtures + QStringLiteral("select-text.html"));
    ASSERT_TRUE(View.WaitComplete());
    ASSERT_FALSE(View.Window().isEmpty());
    View.Move(300, 200);  // the canvas takes the focus with a click
    View.Button("click");
    if (Case.Drag) {
      View.Move(40, 18);
      View.Button("mousedown");
      View.Move(330, 18);
      View.Button("mouseup");
    } else {
      View.Keys(QStringLiteral("ctrl+a"));
    }
    View.Keys(QStringLiteral("ctrl+c"));
    const QString Targets = View.WaitTargets(QStringLiteral("text/html"));
    EXPECT_TRUE(Targets.contains(QStringLiteral("text/plain"))) << qPrintable(Targets);
    EXPECT_TRUE(Targets.contains(QStringLiteral("text/html"))) << qPrintable(Targets);
    const QString Text = QString::fromUtf8(View.Clip(QStringLiteral("text/plain")).Stdout);
    const QByteArray Html = View.Clip(QStringLiteral("text/html")).Stdout;
    ASSERT_FALSE(Spaced(Text).isEmpty());
    if (Case.Drag) EXPECT_LT(Spaced(Text).size(), 80) << qPrintable(Text);  // part of one line, not the page
    else EXPECT_TRUE(Text.contains(QStringLiteral("Closing words of the page."))) << qPrintable(Text);
    // parse5 reads the HTML with the copied text (its text nodes joined; compared without spaces).
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    EXPECT_EQ(Parse5BodyText(Html).remove(kSpace), QString(Text).remove(kSpace));
    // Chromium shows it with exactly that text (compared without white space: the copied text
    // joins table cells without a separator where Chromium puts a tab).
    const QStringList Shown = FvTestChromiumRun(QString::fromUtf8(Html), QStringLiteral("fvOut = [document.body.innerText];"), 700);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(QString(Shown[0]).remove(kSpace).toStdString(), QString(Text).remove(kSpace).toStdString())
        << Html.constData();
  }
}

}  // namespace
