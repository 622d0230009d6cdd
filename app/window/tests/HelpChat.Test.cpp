// The help chat window offscreen: the frame over a small conversation of its own (asking from
// the input, links, the scroll timer on a manual clock, AtEnd and ScrollInfo, hostile
// questions), and the window with its entry points over the shipped packs (placement and kept
// bounds, closing, greeting once, shutdown, the main window's help.chat).
#include "app/window/FolvaneApp.HelpChatDialog.h"

#include "app/help/FolvaneApp.HelpChat.h"
#include "app/help/ombHelp.Renderer.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "platform/testing/FvTestUtil.h"
#include "HelpChat.TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// A product with three sections; the first names the command "Vergrößern" in bold, so its
// answer offers "cmd:view.zoomin".
class TChatTestProduct : public IOmbHelpProduct {
public:
  QString LanguageTag() override { return QStringLiteral("de"); }
  QString ProductName() override { return QStringLiteral("Folvane"); }
  QString ProductVersion() override { return QStringLiteral("1.0"); }
  // The topic id doubles as the link, and every section carries the topic title "Hilfe", the one
  // TopicTitle gives for known ids. The keys have the form "ansicht#zoom"; the link table uses
  // exactly that key in its "ok:" row, so renaming a key here breaks that row.
  std::vector<TOmbHelpSection> Sections() override
  {
    auto section = [](const char* AKey, const char* ATopic, const char* ATitle, const char* ABody) {
      TOmbHelpSection s;
      s.Key = QString::fromUtf8(AKey);
      s.TopicId = s.Link = QString::fromUtf8(ATopic);
      s.TopicTitle = QStringLiteral("Hilfe");
      s.SectionTitle = QString::fromUtf8(ATitle);
      s.BodyHtml = QString::fromUtf8(ABody);
      return s;
    };
    return {section("ansicht#zoom", "navigieren", "Ansicht vergrößern",
                    "<p>Mit <b>Vergrößern</b> unter Ansicht wird die Seite größer dargestellt. Die Taste Strg+Plus "
                    "vergrößert ebenfalls.</p><p>Zum Verkleinern dient Strg+Minus.</p>"),
            section("seiten#drehen", "seiten", "Seiten drehen",
                    "<p>Unter Seiten drehen Sie einzelne Seiten oder das ganze Dokument um 90 Grad.</p>"
                    "<p>Die Drehung wird beim Speichern übernommen.</p><p>Weitere Zeilen füllen die Antwort, damit "
                    "der Verlauf nach einigen Fragen länger ist als das Fenster hoch.</p>"),
            section("drucken#blatt", "drucken", "Mehrere Seiten auf ein Blatt drucken",
                    "<p>Im Druckdialog wählen Sie Mehrere und die Zahl der Seiten je Blatt.</p>")};
  }
  // Reads the chat pack straight from the source tree by upper-cased tag: "de" gives CHAT_DE.json.
  // The frame tests therefore need no built language library, unlike the window tests below.
  QByteArray ChatPackBytes(const QString& ALanguageTag) override
  {
    return FvTestReadFile(FV_SOURCE_DIR "/langpack/chat/CHAT_" + ALanguageTag.toUpper() + ".json");
  }
  // An unknown id yields a null string. The link table depends on the difference:
  // "hilfe:navigieren" opens its topic, "hilfe:gibtsnicht" opens nothing.
  QString TopicTitle(const QString& ATopicId) override
  {
    return QStringList{"navigieren", "seiten", "drucken"}.contains(ATopicId) ? QStringLiteral("Hilfe") : QString();
  }
  // The title must stay the same word that the first section sets in bold, otherwise its answer no
  // longer offers the command and the link tests fail at their first assertion.
  std::vector<TOmbHelpCommand> Commands() override { return {{QStringLiteral("view.zoomin"), QStringLiteral("Vergrößern")}}; }
  QStringList Texts(TOmbHelpText AId) override { return FvHelpTextSource(AId); }
  std::shared_ptr<IolLearner> Learner() override { return nullptr; }
};

// A frame on its own manual clock over its own conversation; the viewer lays every page out at
// once, so the page's height is final when the load returns.
struct TChatFrameRig {
  // Order matters: the frame is given pointers to the clock and the conversation, so both are
  // declared before it and are destroyed after it. The callbacks set below capture this, so a rig
  // must stay where it was built and not be copied or moved.
  THtmlViewerManualClock Clock;
  TOmbHelpConversation Chat{std::make_shared<TChatTestProduct>()};
  TOmbHelpChatFrame Frame{nullptr, &Clock};
  QStringList Commands;
  QStringList Topics;

  TChatFrameRig()
  {
    // Always picking 0 takes chance out of the conversation, so the same question gives the same
    // turn in every run.
    Chat.SetRandomFunc([](int) { return 0; });
    // Both callbacks only record the id. The tests compare these whole lists, so a command that
    // ran twice would fail as much as one that did not run.
    Chat.OnExecuteCommand = [this](const QString& AId) { Commands << AId; };
    Chat.OnOpenTopic = [this](const QString& AId) { Topics << AId; };
    Frame.SetConversation(&Chat);
    Frame.SetCss(FvHelpChatCss());
    Frame.resize(560, 680);
    Frame.Viewer()->Viewport()->SetCaptureSnapshotMode(true);
    Frame.show();
    // Lets the pending show and resize events arrive before a test starts to measure or to count
    // renders.
    QCoreApplication::processEvents();
  }
};

// Sends the press directly to the widget and returns after it was handled, so no keyboard focus is
// needed and the caller can check results at once. The event lives on the stack because sendEvent
// does not take ownership; no release follows.
void PressKey(QWidget* AWidget, int AKey)
{
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
}

// ---- Asking from the input ----

enum TAskWay { awEnter, awKeypadEnter, awButton };
struct TAskCase {
  const char* Name;
  const char* Input;
  TAskWay Way;
  const char* Asked;  // the question that reached the conversation; null: nothing asked
};
class HelpChatAsk : public testing::TestWithParam<TAskCase> {};

TEST_P(HelpChatAsk, TrimmedInputIsAskedAndBlankInputLeftAlone)
{
  const TAskCase& c = GetParam();
  TChatFrameRig rig;
  rig.Frame.InputEdit()->setText(QString::fromUtf8(c.Input));
  // Counted after the text was set, so the difference below comes from asking alone.
  const int renders = rig.Frame.RenderCount();
  if (c.Way == awButton) rig.Frame.AskButton()->click();
  else PressKey(rig.Frame.InputEdit(), c.Way == awEnter ? Qt::Key_Return : Qt::Key_Enter);
  // Blank input must leave no trace: no render, no turn, and the blanks remain in the field rather
  // than being cleared as after a real question.
  if (!c.Asked) {
    EXPECT_EQ(rig.Frame.RenderCount(), renders);
    EXPECT_TRUE(rig.Chat.Turns().isEmpty());
    EXPECT_EQ(rig.Frame.InputEdit()->text(), QString::fromUtf8(c.Input)) << "blank input stays as it was";
    return;
  }
  EXPECT_EQ(rig.Frame.RenderCount(), renders + 1) << "one question, one page";
  ASSERT_EQ(rig.Chat.Turns().size(), 1);
  // A turn begins with the question's own markup and the answer follows, so a prefix check is
  // enough. For "  seiten drehen \t" the prefix is built from "seiten drehen", which shows that
  // the trimmed text was passed on.
  EXPECT_TRUE(rig.Chat.Turns()[0].startsWith(ChatQuestionHtml(QString::fromUtf8(c.Asked))))
      << rig.Chat.Turns()[0].left(200).toStdString();
  EXPECT_TRUE(rig.Frame.InputEdit()->text().isEmpty());
  EXPECT_TRUE(rig.Frame.LastPageHtml().contains(QStringLiteral("Seiten drehen")));
}

// The last argument turns Name into the test's suffix, so the names in a table must be unique and
// consist of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    HelpChat, HelpChatAsk,
    testing::Values(TAskCase{"EnterAsks", "seiten drehen", awEnter, "seiten drehen"},
                    TAskCase{"KeypadEnterAsks", "seiten drehen", awKeypadEnter, "seiten drehen"},
                    TAskCase{"ButtonAsksTrimmed", "  seiten drehen \t", awButton, "seiten drehen"},
                    TAskCase{"EnterWithBlanksDoesNothing", "   ", awEnter, nullptr},
                    TAskCase{"ButtonWithBlanksDoesNothing", " \t ", awButton, nullptr},
                    TAskCase{"EmptyDoesNothing", "", awEnter, nullptr}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- Links ----

struct TLinkCase {
  const char* Name;
  const char* Href;
  bool Renders;
  // Commands and topics leave the chat through callbacks and add nothing to the page, which is why
  // the rows that set one of them have Renders false.
  const char* Command;  // what reached the command procedure; null: nothing
  const char* Topic;    // what was opened as a help topic; null: nothing
};
class HelpChatLink : public testing::TestWithParam<TLinkCase> {};

// Each row runs after the question that offers "cmd:view.zoomin".
TEST_P(HelpChatLink, OnlyHandledLinksRenderAndOnlyOfferedCommandsRun)
{
  const TLinkCase& c = GetParam();
  TChatFrameRig rig;
  rig.Frame.AskQuestion(QStringLiteral("ansicht vergrößern"));
  ASSERT_TRUE(rig.Frame.LastPageHtml().contains(QStringLiteral("href=\"cmd:view.zoomin\""))) << "the answer offers the command";
  // Taken after the question above, which rendered a page itself; only what the link causes is
  // counted.
  const int renders = rig.Frame.RenderCount();
  rig.Frame.ViewerLinkActivate(QString::fromUtf8(c.Href));
  EXPECT_EQ(rig.Frame.RenderCount(), renders + (c.Renders ? 1 : 0));
  EXPECT_EQ(rig.Commands, c.Command ? QStringList{QString::fromUtf8(c.Command)} : QStringList());
  EXPECT_EQ(rig.Topics, c.Topic ? QStringList{QString::fromUtf8(c.Topic)} : QStringList());
}

// An offered command is matched as a whole: after "cmd:view.zoomin" was offered,
// "cmd:view.zoomin:500" is still refused, as is the never offered "cmd:file.exit". In the same way
// "ok:" is accepted for the key of the answer just given and not for "nicht#da".
INSTANTIATE_TEST_SUITE_P(
    HelpChat, HelpChatLink,
    testing::Values(TLinkCase{"OfferedCommandRunsWithoutRender", "cmd:view.zoomin", false, "view.zoomin", nullptr},
                    TLinkCase{"ForgedCommandDoesNothing", "cmd:file.exit", false, nullptr, nullptr},
                    TLinkCase{"ForgedCommandWithArgumentDoesNothing", "cmd:view.zoomin:500", false, nullptr, nullptr},
                    TLinkCase{"SuggestedQuestionRenders", "frage:seiten drehen", true, nullptr, nullptr},
                    TLinkCase{"BlankQuestionDoesNothing", "frage:   ", false, nullptr, nullptr},
                    TLinkCase{"ConfirmOfAnOfferedAnswerRenders", "ok:ansicht#zoom", true, nullptr, nullptr},
                    TLinkCase{"ConfirmOfAnythingElseDoesNothing", "ok:nicht#da", false, nullptr, nullptr},
                    TLinkCase{"HelpTopicOpensWithoutRender", "hilfe:navigieren", false, nullptr, "navigieren"},
                    TLinkCase{"UnknownHelpTopicDoesNothing", "hilfe:gibtsnicht", false, nullptr, nullptr},
                    TLinkCase{"FileDoesNothing", "file:///etc/passwd", false, nullptr, nullptr},
                    TLinkCase{"ScriptDoesNothing", "javascript:alert(1)", false, nullptr, nullptr},
                    TLinkCase{"EmptyDoesNothing", "", false, nullptr, nullptr}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(HelpChatFrame, ACommandOfferedInAnEarlierChatIsForgottenByReset)
{
  TChatFrameRig rig;
  rig.Frame.AskQuestion(QStringLiteral("ansicht vergrößern"));
  rig.Frame.ResetChat();
  rig.Frame.ViewerLinkActivate(QStringLiteral("cmd:view.zoomin"));
  EXPECT_TRUE(rig.Commands.isEmpty());
  // Asking a question starts the scroll timer, so this also shows that no timer is left running
  // once the chat was reset.
  EXPECT_FALSE(rig.Frame.ScrollTimerActive());
}

// A click on the page reaches the conversation on the next turn of the event loop, not inside
// the viewer's own event.
TEST(HelpChatFrame, AClickedLinkIsHandledAfterTheViewersEvent)
{
  TChatFrameRig rig;
  rig.Frame.AskQuestion(QStringLiteral("ansicht vergrößern"));
  QPointF point;
  ASSERT_TRUE(FindLinkPoint(rig.Frame.Viewer(), QStringLiteral("cmd:view.zoomin"), point));
  // Goes through the viewer's own link activation, whereas the table above calls
  // ViewerLinkActivate, which acts before it returns. The empty list right after this call proves
  // the delay; processEvents then delivers the waiting link.
  rig.Frame.Viewer()->Viewport()->ActivateLinkAt(point);
  EXPECT_TRUE(rig.Commands.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.Commands, QStringList{QStringLiteral("view.zoomin")});
}

// ---- Scrolling ----

TEST(HelpChatFrame, WithoutAPageNothingIsAtTheEnd)
{
  // Declared before the frame that points to it, so it is destroyed last.
  THtmlViewerManualClock clock;
  TOmbHelpChatFrame frame(nullptr, &clock);
  EXPECT_EQ(frame.ScrollInfo(), "kein Verlauf");
  EXPECT_FALSE(frame.AtEnd());
  frame.Render();  // without a conversation: nothing
  EXPECT_EQ(frame.RenderCount(), 0);
  EXPECT_EQ(frame.ScrollInfo(), "kein Verlauf");
  frame.ScrollTimerTimer();  // a tick without a page is harmless
  EXPECT_FALSE(frame.AtEnd());
}

// AtEnd means scrolled to the end of a page that is higher than the window; a page that fits
// answers false although all of it is visible.
TEST(HelpChatFrame, AShortPageIsNotAtTheEndAndALongOneIsPinnedToIt)
{
  TChatFrameRig rig;
  rig.Chat.Greet(QString());
  rig.Frame.Render();
  EXPECT_FALSE(rig.Frame.AtEnd()) << rig.Frame.ScrollInfo().toStdString() << ": the greeting fits, nothing to scroll";
  const QRegularExpression info(QStringLiteral("^Inhalt (\\d+), Bounds (\\d+), Fenster (\\d+), Position (\\d+), Ticks (\\d+)$"));
  // Each question lengthens the page, and the loop ends as soon as the frame reports the end. The
  // limit of 8 only keeps a broken AtEnd from looping forever; the assertion below then prints the
  // scroll state.
  for (int i = 0; i < 8 && !rig.Frame.AtEnd(); ++i) rig.Frame.AskQuestion(QStringLiteral("seiten drehen"));
  ASSERT_TRUE(rig.Frame.AtEnd()) << rig.Frame.ScrollInfo().toStdString();
  const QRegularExpressionMatch m = info.match(rig.Frame.ScrollInfo());
  ASSERT_TRUE(m.hasMatch()) << rig.Frame.ScrollInfo().toStdString();
  const int content = m.captured(1).toInt(), bounds = m.captured(2).toInt(), view = m.captured(3).toInt(),
            position = m.captured(4).toInt();
  EXPECT_EQ(m.captured(5).toInt(), 0) << "no tick yet after the render";
  EXPECT_GE(bounds, content) << "the bounds hold the page and its padding";
  EXPECT_GT(bounds, view + 20);
  // The furthest position is the height of the bounds less that of the window: with bounds of 900
  // and a window of 680 it would be 220.
  EXPECT_EQ(position, bounds - view) << "scrolled to the end";
  // Scrolled up, the newest turn is out of view; the timer's tick pins it again.
  rig.Frame.Viewer()->Viewport()->SetScrollPositionY(0);
  EXPECT_FALSE(rig.Frame.AtEnd());
  // Moving the manual clock by one interval fires exactly one tick. The count was 0 after the
  // render, so it must be 1 now.
  rig.Clock.Advance(TOmbHelpChatFrame::kScrollIntervalMs);
  EXPECT_TRUE(rig.Frame.AtEnd());
  EXPECT_EQ(rig.Frame.ScrollTicks(), 1);
}

TEST(HelpChatFrame, TheScrollTimerStopsOnceTheHeightStaysOrAfterItsLastTick)
{
  TChatFrameRig rig;
  rig.Frame.AskQuestion(QStringLiteral("seiten drehen"));
  ASSERT_TRUE(rig.Frame.ScrollTimerActive());
  // A steady page: 50 ticks at least, and by then the height has stayed the same long enough.
  rig.Clock.Advance(49 * TOmbHelpChatFrame::kScrollIntervalMs);
  EXPECT_TRUE(rig.Frame.ScrollTimerActive());
  // By now 89 intervals have passed in all, yet the count below is 50: the timer stopped itself at
  // the fiftieth tick and the remaining time added nothing.
  rig.Clock.Advance(40 * TOmbHelpChatFrame::kScrollIntervalMs);
  EXPECT_FALSE(rig.Frame.ScrollTimerActive());
  EXPECT_EQ(rig.Frame.ScrollTicks(), 50);

  // A page whose height changes on every tick: pinned for 151 ticks, then left alone.
  rig.Frame.Render();
  // The render just before restarted the timer and its count; without that the total below would
  // carry on from 50 instead of ending at 151.
  const QString tall = QStringLiteral("<p>Zeile</p>").repeated(200);
  const QString low = QStringLiteral("<p>kurz</p>");
  // Even rounds load the low page and odd ones the tall page, so no two ticks in a row see the
  // same height. The limit of 400 ends the loop if the timer never stops.
  for (int i = 0; i < 400 && rig.Frame.ScrollTimerActive(); ++i) {
    // Loaded into the viewer directly, past the frame's Render, because a render would start the
    // tick count again. The tick is then called by hand instead of through the clock.
    rig.Frame.Viewer()->LoadHtml(i % 2 ? tall : low);
    rig.Frame.ScrollTimerTimer();
  }
  EXPECT_FALSE(rig.Frame.ScrollTimerActive());
  EXPECT_EQ(rig.Frame.ScrollTicks(), 151);
}

// ---- Hostile questions ----

struct THostileCase {
  const char* Name;
  QString Question;
};
class HelpChatHostile : public testing::TestWithParam<THostileCase> {};

TEST_P(HelpChatHostile, QuestionsShowAsEscapedTextAndRunNothing)
{
  TChatFrameRig rig;
  rig.Frame.AskQuestion(GetParam().Question);
  ASSERT_EQ(rig.Chat.Turns().size(), 1);
  const QString& turn = rig.Chat.Turns()[0];
  // The longest question has 1048576 characters, so this bound holds only if the question is
  // shortened before it becomes part of the turn. Escaping makes it grow as well: 10000 less-than
  // signs written as entities of four characters would alone fill the 40000.
  EXPECT_LE(turn.size(), 40000) << "a turn stays small";
  const QString page = rig.Frame.LastPageHtml();
  // Each check catches a different row: unescaped less-than signs would stand side by side, while
  // the markup row would leave a script or an img tag in the page.
  EXPECT_FALSE(page.contains(QStringLiteral("<<"))) << "markup of the question reached the page";
  EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
  EXPECT_FALSE(page.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
  EXPECT_TRUE(rig.Commands.isEmpty());
  EXPECT_FALSE(rig.Frame.Viewer()->EnableJavaScriptEngine());
  // What the viewer shows is the text of the question.
  THtmlViewerViewport* port = rig.Frame.Viewer()->Viewport();
  port->SelectAll();
  const QString shown = port->GetSelectedText();
  // Only the beginning is compared because long questions are shortened. In the markup row these
  // 40 characters reach into the img tag, so the whole script element must be readable as text.
  // Trimming covers a cut that ends on a blank.
  const QString start = GetParam().Question.left(40).trimmed();
  EXPECT_TRUE(shown.contains(start)) << shown.left(300).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    HelpChat, HelpChatHostile,
    testing::Values(THostileCase{"MegabyteOfText", QString(1 << 20, u'x')},
                    THostileCase{"TenThousandLessThan", QString(10000, u'<')},
                    THostileCase{"MarkupAndScript",
                                 QStringLiteral("<script>alert(1)</script><img src=x onerror=alert(1)> <b>fett</b>")}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(HelpChatFrame, TheInputTakesAtMostItsLengthOfAPastedMegabyte)
{
  TChatFrameRig rig;
  // setText obeys the maximum length of the line edit just as pasting does, so what Return asks is
  // already the limited text.
  rig.Frame.InputEdit()->setText(QString(1 << 20, u'<'));
  PressKey(rig.Frame.InputEdit(), Qt::Key_Return);
  ASSERT_EQ(rig.Chat.Turns().size(), 1);
  EXPECT_TRUE(rig.Frame.InputEdit()->text().isEmpty());
  EXPECT_FALSE(rig.Frame.LastPageHtml().contains(QStringLiteral("<<")));
}

// ---- The window and its entry points, over the shipped packs ----

class HelpChatWindow : public testing::Test {
protected:
  void SetUp() override
  {
    // Comes before everything else because the window and its conversation work on the installed
    // packs. The two resets then give each test an empty dialog script and default bounds, as both
    // outlive a single test.
    if (!FPacks.Install()) FV_TEST_MISSING("language library not built");
    FvScriptResetForTests();
    ResetChatBounds();
  }
  void TearDown() override
  {
    // Must come before the bounds are reset: shutting down writes the open window's bounds to the
    // settings, and in the other order the next test would find them there.
    FvHelpChatShutdown();
    ResetChatBounds();
    FvScriptResetForTests();
  }
  static TfvHelpChatDialog* Window() { return FvHelpChatWindow(); }
  // Reads the four bounds as the settings hold them. Without stored values this is (-1, -1, 560,
  // 680), where -1 stands for no stored place.
  static QRect Stored()
  {
    TfvSettings& s = FvSettings();
    return QRect(s.GetInt("hilfechat.links", -1), s.GetInt("hilfechat.oben", -1), s.GetInt("hilfechat.breite", 560),
                 s.GetInt("hilfechat.hoehe", 680));
  }
  // A member, so the packs stay installed until the fixture is destroyed, which GoogleTest does
  // after TearDown has shut the chat down.
  THelpChatPacks FPacks;
};

TEST_F(HelpChatWindow, EntryPointsWithoutTheWindow)
{
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(FvHelpChatScrollInfo(), "kein Chat");
  EXPECT_FALSE(FvHelpChatAtEnd());
  // Without a window the question is dropped, not kept for later. The accessor in the next line
  // always returns a conversation, making a new one when needed, so an empty list here means that
  // nothing was asked.
  FvHelpChatTestAsk(QStringLiteral("seite drehen"));
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
  // Shutdown without a window still frees the conversation; the next question gets a new one.
  FvHelpConversation().Greet(QStringLiteral("start"));
  ASSERT_EQ(FvHelpConversation().Turns().size(), 1);
  FvHelpChatShutdown();
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
  EXPECT_FALSE(FvHelpAsk(QStringLiteral("seite drehen"), 3).empty());
}

struct TPlaceCase {
  const char* Name;
  int Left, Top, Width, Height;
  bool Centred;
  int ExpectWidth, ExpectHeight;
};
// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HelpChatPlace : public HelpChatWindow, public testing::WithParamInterface<TPlaceCase> {};

TEST_P(HelpChatPlace, TheStoredBoundsPlaceTheWindow)
{
  const TPlaceCase& c = GetParam();
  // Has to precede the constructor, which reads the stored bounds once to place the window.
  ResetChatBounds(c.Left, c.Top, c.Width, c.Height);
  TfvHelpChatDialog window;
  EXPECT_EQ(window.windowTitle(), "Folvane fragen");
  EXPECT_EQ(window.size(), QSize(c.ExpectWidth, c.ExpectHeight));
  EXPECT_EQ(window.minimumSize(), QSize(420, 360));
  if (c.Centred) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred within the available area, with the size after it was raised to the minimum: 300 by
    // 200 becomes 420 by 360, and on an area 1000 wide such a window starts 290 from its left
    // edge.
    EXPECT_EQ(window.pos(), QPoint(area.left() + (area.width() - c.ExpectWidth) / 2,
                                   area.top() + (area.height() - c.ExpectHeight) / 2));
  } else {
    EXPECT_EQ(window.pos(), QPoint(c.Left, c.Top));
  }
}

// A stored place counts only if both coordinates are non-negative and it lies on a present screen;
// one negative value is enough to centre the window. The size is kept or raised regardless of
// that, so the last three rows still expect 600 by 500.
INSTANTIATE_TEST_SUITE_P(
    HelpChat, HelpChatPlace,
    testing::Values(TPlaceCase{"DefaultsCentred", -1, -1, 560, 680, true, 560, 680},
                    TPlaceCase{"SmallSizeRaisedCentred", -1, -1, 300, 200, true, 420, 360},
                    TPlaceCase{"SmallSizeRaisedAtStoredPlace", 20, 30, 300, 200, false, 420, 360},
                    TPlaceCase{"StoredPlaceAndSize", 40, 10, 600, 500, false, 600, 500},
                    TPlaceCase{"OnlyTopNegativeCentred", 40, -5, 600, 500, true, 600, 500},
                    TPlaceCase{"OnlyLeftNegativeCentred", -1, 10, 600, 500, true, 600, 500},
                    TPlaceCase{"OnARemovedScreenCentred", 30000, 20000, 600, 500, true, 600, 500}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(HelpChatWindow, ShowingTwiceKeepsOneWindowAndOneGreeting)
{
  QStringList ran;
  FvShowHelpChat(QStringLiteral("start"), [&](const QString& A) { ran << A; });
  TfvHelpChatDialog* first = Window();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(FvHelpConversation().Turns().size(), 1);
  const QString greeting = FvHelpConversation().Turns()[0];
  // Another topic and an empty callback: a visible window is reused and its chat goes on.
  // Comparing the text of the turns, not just their number, shows that the greeting was not
  // replaced by one for "seiten".
  FvShowHelpChat(QStringLiteral("seiten"), {});
  EXPECT_EQ(Window(), first);
  EXPECT_EQ(FvHelpConversation().Turns(), QStringList{greeting});
  // The conversation's interface texts reach the frame.
  EXPECT_EQ(first->ChatFrame()->AskButton()->text(), "Fragen");
  EXPECT_TRUE(first->ChatFrame()->InputEdit()->placeholderText().startsWith(QStringLiteral("Wie mache ich")));
  EXPECT_TRUE(first->ChatFrame()->LastPageHtml().contains(QStringLiteral("<style>"))) << "the help style is in place";
  EXPECT_FALSE(first->ChatFrame()->LastPageHtml().contains(QStringLiteral("<!--HILFE-CSS-->")));
  FvHelpChatTestAsk(QStringLiteral("seite drehen"));
  EXPECT_EQ(FvHelpConversation().Turns().size(), 2);
  EXPECT_TRUE(ran.isEmpty());
}

TEST_F(HelpChatWindow, EscapeClosesSavesTheBoundsAndTheNextOpeningGreetsAgain)
{
  FvShowHelpChat(QStringLiteral("start"), {});
  TfvHelpChatDialog* window = Window();
  ASSERT_NE(window, nullptr);
  window->setGeometry(33, 44, 610, 520);
  FvHelpChatTestAsk(QStringLiteral("seite drehen"));
  ASSERT_EQ(FvHelpConversation().Turns().size(), 2);
  // Text typed but not asked belongs to the chat being closed, so it must be gone afterwards like
  // the turns.
  window->ChatFrame()->InputEdit()->setText(QStringLiteral("halb getippt"));
  // Sent to the window itself, not to the input field.
  PressKey(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Window(), window) << "closing only hides";
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
  EXPECT_TRUE(window->ChatFrame()->InputEdit()->text().isEmpty());
  EXPECT_FALSE(window->ChatFrame()->ScrollTimerActive());
  EXPECT_EQ(Stored(), QRect(33, 44, 610, 520));
  // Saved to the file, not only in memory.
  TfvSettings reread;
  // A second settings object has nothing but the file to read from. The default of 0 below differs
  // from any stored width, so a missing entry cannot pass for a saved one.
  reread.Load();
  EXPECT_EQ(reread.GetInt("hilfechat.breite", 0), 610);
  FvShowHelpChat(QStringLiteral("start"), {});
  EXPECT_EQ(Window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(FvHelpConversation().Turns().size(), 1) << "a fresh greeting";
}

TEST_F(HelpChatWindow, ClosingMaximisedKeepsTheStoredBounds)
{
  // Stored before opening, so the window starts with these bounds and any overwriting on close
  // shows up. The size of a maximised window is that of the screen and would be useless as its
  // normal size next time.
  ResetChatBounds(25, 35, 500, 450);
  FvShowHelpChat(QStringLiteral("start"), {});
  TfvHelpChatDialog* window = Window();
  ASSERT_NE(window, nullptr);
  window->setWindowState(Qt::WindowMaximized);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Stored(), QRect(25, 35, 500, 450));
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty()) << "the chat still starts afresh";
}

TEST_F(HelpChatWindow, ShutdownSavesTheBoundsAndFreesWindowAndConversation)
{
  FvShowHelpChat(QStringLiteral("start"), {});
  ASSERT_NE(Window(), nullptr);
  Window()->setGeometry(15, 25, 480, 400);
  // QPointer turns null when its object is destroyed, which tells a deleted window from one that
  // is merely hidden, as after Escape.
  QPointer<TfvHelpChatDialog> watch = Window();
  FvHelpChatShutdown();
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(FvHelpChatScrollInfo(), "kein Chat");
  EXPECT_EQ(Stored(), QRect(15, 25, 480, 400));
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
  // A new window binds to the new conversation.
  FvShowHelpChat(QStringLiteral("start"), {});
  // Compares addresses: a frame still bound to the freed conversation would be caught here.
  EXPECT_EQ(Window()->ChatFrame()->Conversation(), &FvHelpConversation());
  EXPECT_EQ(FvHelpConversation().Turns().size(), 1);
}

// ---- From the main window ----

TEST_F(HelpChatWindow, HelpChatFromTheMainWindowRunsOfferedCommandsThroughItsDispatcher)
{
  TfvMainForm form;
  // Registers a window that lives on this test's stack, so the pointer is taken back at the end,
  // before the form is destroyed.
  FvSetMainWindow(&form);
  EXPECT_TRUE(form.Ribbon()->HelpButtonVisible());
  form.ExecuteCommand(QStringLiteral("help.chat"));
  EXPECT_EQ(form.LastError(), "");
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(FvHelpConversation().Turns().size(), 1);
  // The conversation's command callback is the window's dispatcher: an offered command runs.
  form.ExecuteCommand(QStringLiteral("file.new"));
  ASSERT_EQ(form.TabCount(), 1);
  // Taken after file.new, so that the part of the log from here on holds only what the chat
  // started.
  const qsizetype logged = form.CommandLog().size();
  ASSERT_TRUE(FvHelpConversation().OnExecuteCommand);
  FvHelpConversation().OnExecuteCommand(QStringLiteral("view.zoomin"));
  EXPECT_EQ(form.CommandLog().mid(logged), QStringList{"view.zoomin"});
  // A forged link of the page runs nothing.
  Window()->ChatFrame()->ViewerLinkActivate(QStringLiteral("cmd:view.zoomin"));
  // This chat has only its greeting and no answer has offered a command, so even view.zoomin is
  // refused when it comes as a link. The one new log entry is from the direct call of the callback
  // above.
  Window()->ChatFrame()->ViewerLinkActivate(QStringLiteral("cmd:file.exit"));
  EXPECT_EQ(form.CommandLog().size(), logged + 1);
  FvSetMainWindow(nullptr);
}

TEST_F(HelpChatWindow, TheMainWindowsDestructionEndsTheChat)
{
  {
    // The inner scope destroys the main window while the chat is still open. The checks after it
    // run before TearDown, so it is the form's destruction that ended the chat.
    TfvMainForm form;
    form.ExecuteCommand(QStringLiteral("help.chat"));
    ASSERT_NE(Window(), nullptr);
  }
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(FvHelpConversation().Turns().isEmpty());
}

}  // namespace
