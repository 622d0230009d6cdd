// The help chat on a real display: the test starts Xvfb and openbox and runs itself again as
// the client. There F1 (xdotool) opens the chat from the main window, six questions are typed
// with xdotool and sent with Return, and after each answer has settled the newest turn is in
// view; the chat is shot in the light and the dark theme; a real click on the command link
// that an answer offers runs it through the main window's dispatcher, a forged one runs
// nothing; a pasted megabyte and 10,000 "<" show as text; a chapter link opens the help window;
// Escape closes and F1 greets afresh.
// Back here the settings file (read with jq) keeps the chat's width.
#include "app/help/FolvaneApp.HelpProvider.h"
#include "app/help/ombHelp.Renderer.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/tests/HelpChat.TestSupport.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const char* const kClientVar = "FV_HELPCHAT_X11_CLIENT";
const char* const kConfigVar = "FV_HELPCHAT_X11_CONFIG";
constexpr int kKeptWidth = 640;

QString ShotPath(const QString& AName) { return QString(FV_BINARY_DIR "/helpchat-x11-%1.png").arg(AName); }

// The chat window alone, cut from a shot of the whole screen.
QImage ShootChat(const QString& AName)
{
  TfvHelpChatDialog* chat = FvHelpChatWindow();
  const QImage screen = ShootScreen(ShotPath(AName));
  if (screen.isNull() || !chat) return {};
  const QImage window = screen.copy(chat->frameGeometry());
  window.save(ShotPath(AName));
  return window;
}

// The answer has settled: the scroll timer pinned the view until the height stayed.
// F1 on the real display until the chat shows. Qt may count the main window active a moment
// before the server's keyboard focus is back on it (after the chat closed), and a key sent then
// is lost; it is sent again only while no chat shows.
bool PressF1UntilChatShows()
{
  const auto shown = [] { return FvHelpChatWindow() && FvHelpChatWindow()->isVisible(); };
  for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
    if (QWidget* active = QApplication::activeWindow()) ServerFocusOn(active);
    if (!RunPumping("xdotool", {"key", "F1"})) return false;
    const QDeadlineTimer wait(5000);
    while (!wait.hasExpired() && !shown()) Pump(20);
  }
  return shown();
}

bool Settled(TOmbHelpChatFrame* AFrame, qsizetype ATurns)
{
  return FvHelpConversation().Turns().size() >= ATurns && !AFrame->ScrollTimerActive();
}

}  // namespace

TEST(HelpChatX11Oracle, QuestionsTypedSentAndKeptInView)
{
  if (qEnvironmentVariableIsSet(kClientVar)) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "jq"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  const QString config = FvTestTempDir() + "/helpchat-config";
  QDir().mkpath(config);
  QProcessEnvironment env = xserver.Environment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("XDG_RUNTIME_DIR", FvTestTempDir());
  env.insert(kClientVar, "1");
  env.insert(kConfigVar, config);
  const TFvTestXServer::TClientRun client = TFvTestXServer::RunClient(env, "HelpChatX11Client.*");
  EXPECT_EQ(client.ExitCode, 0) << client.Output.toStdString();
  ASSERT_TRUE(client.Output.contains("[  PASSED  ] 1 test")) << client.Output.toStdString();

  const TFvToolResult jq = FvTestRunTool("jq", {"-r", ".\"hilfechat.breite\"", config + "/settings.json"});
  EXPECT_EQ(jq.ExitCode, 0) << jq.Stderr.toStdString();
  EXPECT_EQ(QString::fromUtf8(jq.Stdout).trimmed(), QString::number(kKeptWidth));
}

TEST(HelpChatX11Client, TypedQuestionsLinksAndHostileInput)
{
  if (!qEnvironmentVariableIsSet(kClientVar)) GTEST_SKIP() << "runs under the X server test";
  FvScriptResetForTests();
  const QString config = qEnvironmentVariable(kConfigVar);
  FvSettings() = TfvSettings({QStringLiteral("--config=") + config}, config, config);
  FvSettings().Load();
  THelpChatPacks packs;
  ASSERT_TRUE(packs.Install()) << "language library not built";
  ResetChatBounds();

  TfvMainForm form;
  FvSetMainWindow(&form);
  form.setGeometry(20, 20, 1100, 760);
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  form.activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &form; }));
  form.ExecuteCommand("file.openpath:" + FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  const QStringList& log = form.CommandLog();

  // F1 on the main window opens the chat, greeted, with the input focused.
  ASSERT_TRUE(PressF1UntilChatShows()) << "F1 opened no chat";
  TfvHelpChatDialog* chat = FvHelpChatWindow();
  TOmbHelpChatFrame* frame = chat->ChatFrame();
  ASSERT_TRUE(PumpUntil([&] { return chat->windowHandle()->isExposed() && frame->InputEdit()->hasFocus(); }));
  EXPECT_EQ(chat->size(), QSize(560, 680));
  EXPECT_EQ(FvHelpConversation().Turns().size(), 1);
  // The user makes it wider; closing keeps that width.
  chat->resize(kKeptWidth, 620);
  ASSERT_TRUE(PumpUntil([&] { return chat->width() == kKeptWidth; }));
  EXPECT_FALSE(FvHelpChatAtEnd()) << FvHelpChatScrollInfo().toStdString() << ": the greeting alone fits";

  const char* const questions[] = {"seite drehen", "mehrere seiten pro blatt drucken", "dokument unterschreiben",
                                   "pdf mit kennwort sichern", "text in gescanntem dokument erkennen",
                                   "text hervorheben"};
  int pinned = 0;
  for (const char* q : questions) {
    SCOPED_TRACE(q);
    const qsizetype turns = FvHelpConversation().Turns().size();
    Type(QString::fromLatin1(q));
    ASSERT_TRUE(PumpUntil([&] { return Settled(frame, turns + 1); }))
        << "no answer; input \"" << frame->InputEdit()->text().toStdString() << "\", focus "
        << frame->InputEdit()->hasFocus();
    EXPECT_TRUE(FvHelpConversation().Turns().last().startsWith(ChatQuestionHtml(QString::fromLatin1(q))))
        << "the typed question reached the chat as typed";
    EXPECT_TRUE(frame->InputEdit()->text().isEmpty());
    // Once the page is longer than the view, the newest turn is in view after each answer.
    if (turns >= 3) {
      EXPECT_TRUE(FvHelpChatAtEnd()) << FvHelpChatScrollInfo().toStdString();
      pinned += FvHelpChatAtEnd() ? 1 : 0;
    }
  }
  EXPECT_GE(pinned, 3);
  Pump(200);
  const QImage light = ShootChat("hell");
  ASSERT_TRUE(FvThemeAnwenden(vsDunkel, false));
  PumpUntil([&] { return !frame->ScrollTimerActive(); });
  Pump(300);
  const QImage dark = ShootChat("dunkel");
  ASSERT_TRUE(FvThemeAnwenden(vsHell, false));
  PumpUntil([&] { return !frame->ScrollTimerActive(); });
  Pump(200);
  // The page's ground around the turns follows the window's theme.
  ASSERT_FALSE(light.isNull());
  ASSERT_FALSE(dark.isNull());
  EXPECT_GT(ColourShare(light, frame->Viewer(), FvPalette(vsHell).Inhalt), 0.1);
  EXPECT_GT(ColourShare(dark, frame->Viewer(), FvPalette(vsDunkel).Inhalt), 0.1);
  EXPECT_LT(ColourShare(dark, frame->Viewer(), FvPalette(vsHell).Inhalt), 0.02) << "white ground in the dark theme";
  EXPECT_TRUE(FvHelpChatAtEnd()) << "the newest turn stays in view after the theme changed";

  // The last answer offers its command: a real click runs it through the dispatcher.
  ASSERT_TRUE(frame->LastPageHtml().contains(QStringLiteral("href=\"cmd:tool:highlight\"")));
  QPointF point;
  ASSERT_TRUE(FindLinkPoint(frame->Viewer(), QStringLiteral("cmd:tool:highlight"), point));
  THtmlViewerViewport* port = frame->Viewer()->Viewport();
  const QPoint global = port->Canvas()->mapToGlobal(point.toPoint());
  EXPECT_TRUE(port->viewport()->rect().contains(port->viewport()->mapFromGlobal(global))) << "the link is in view";
  qsizetype logged = log.size();
  ASSERT_TRUE(RunPumping("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return log.size() > logged; })) << "the click ran nothing";
  EXPECT_EQ(log.mid(logged), QStringList{"tool:highlight"});
  // Commands the chat did not offer run nothing, whatever the page says.
  logged = log.size();
  for (const char* forged : {"cmd:view.zoomin", "cmd:file.exit", "CMD:file.close"})
    frame->ViewerLinkActivate(QString::fromLatin1(forged));
  Pump(100);
  EXPECT_EQ(log.size(), logged);

  // Hostile input into the real input line, sent with Return: it shows as text, runs nothing,
  // and the window goes on answering. The link click left the focus on the page.
  Click(frame->InputEdit());
  ASSERT_TRUE(PumpUntil([&] { return frame->InputEdit()->hasFocus(); }));
  for (const QString& hostile : {QString(1 << 20, u'x'), QString(10000, u'<')}) {
    const qsizetype turns = FvHelpConversation().Turns().size();
    frame->InputEdit()->setText(hostile);
    ASSERT_TRUE(RunPumping("xdotool", {"key", "Return"}));
    ASSERT_TRUE(PumpUntil([&] { return Settled(frame, turns + 1); }));
    EXPECT_FALSE(frame->LastPageHtml().contains(QStringLiteral("<<")));
    EXPECT_TRUE(FvHelpChatAtEnd()) << FvHelpChatScrollInfo().toStdString();
  }
  EXPECT_EQ(log.size(), logged);
  port->SelectAll();
  EXPECT_TRUE(port->GetSelectedText().contains(QString(200, u'<')));
  port->ClearSelection();
  const qsizetype turns = FvHelpConversation().Turns().size();
  Type(QStringLiteral("seite drehen"));
  ASSERT_TRUE(PumpUntil([&] { return Settled(frame, turns + 1); }));
  EXPECT_TRUE(FvHelpChatAtEnd());
  EXPECT_FALSE(ShootChat("feindlich").isNull());

  // The answer's chapter link opens the help window at its topic.
  const QRegularExpressionMatch chapter =
      QRegularExpression(QStringLiteral("href=\"(hilfe:[^\"]+)\"")).match(FvHelpConversation().Turns().last());
  ASSERT_TRUE(chapter.hasMatch());
  ASSERT_TRUE(FindLinkPoint(frame->Viewer(), chapter.captured(1), point));
  const QPoint chapterAt = port->Canvas()->mapToGlobal(point.toPoint());
  EXPECT_TRUE(port->viewport()->rect().contains(port->viewport()->mapFromGlobal(chapterAt))) << "the link is in view";
  ASSERT_TRUE(RunPumping("xdotool", {"mousemove", QString::number(chapterAt.x()), QString::number(chapterAt.y()), "click", "1"}));
  ASSERT_TRUE(PumpUntil([] { return FvHelpForm() && FvHelpForm()->isVisible(); })) << "no help window";
  EXPECT_EQ(log.size(), logged);
  FvHelpForm()->close();

  // A real Escape closes (and resets); F1 greets afresh at the kept size.
  ASSERT_TRUE(ActivateForKeys(chat)) << "the chat did not get the keyboard focus";
  ASSERT_TRUE(RunPumping("xdotool", {"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return !chat->isVisible(); })) << "Escape did not close";
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
  ASSERT_TRUE(ActivateForKeys(&form)) << "the main window did not get the keyboard focus";
  ASSERT_TRUE(PressF1UntilChatShows());
  EXPECT_EQ(FvHelpChatWindow(), chat);
  EXPECT_EQ(FvHelpConversation().Turns().size(), 1) << "greeted again";
  EXPECT_EQ(chat->width(), kKeptWidth);
  form.ExecuteCommand("file.close");
  FvSetMainWindow(nullptr);
}
