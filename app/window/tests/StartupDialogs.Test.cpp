// The start-up checks with their dialogs: the legal terms first (accepted, declined, read with
// --rechtstexte), the later checks after the acceptance, the menu-information switch, and the
// about box, the what's-new dialog and the section dialog with the commands they hand back.
#include "app/shell/FolvaneApp.DefaultApp.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Legal.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.LegalForm.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "app/window/FolvaneApp.Main.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Reads the settings file itself instead of asking FvSettings(), so a test sees what was really
// saved and not just what is held in memory. A missing or unparsable file gives an empty object,
// so a later comparison fails with an empty string instead of crashing.
QJsonObject SettingsOnDisk()
{
  QFile f(QDir(FvSettings().Directory()).filePath("settings.json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  return QJsonDocument::fromJson(data).object();
}

// Runs AAction on the modal dialog once it is open (the modal loop is running then).
void WhenModal(std::function<void(QWidget*)> AAction)
{
  // Arm this before the call that opens the dialog, because that call blocks until the dialog
  // closes. The zero timer fires on the next turn of the event loop; if no modal widget is up by
  // then, the function queues itself again. The action is copied into the lambda, but locals it
  // captures by reference must still be alive when it runs.
  QTimer::singleShot(0, qApp, [AAction] {
    if (QWidget* modal = QApplication::activeModalWidget()) return AAction(modal);
    WhenModal(AAction);
  });
}

// Sends only the release half of a click, so it suits widgets that act on the release. sendEvent
// delivers synchronously and takes no ownership, which is why the event can live on the stack and
// the handler has finished when this returns.
void Click(QWidget* AWidget)
{
  const QPointF at(2, 2);
  QMouseEvent release(QEvent::MouseButtonRelease, at, AWidget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(AWidget, &release);
}

// Pictures of the dialogs go to FV_SHOT_DIR when it is set, for looking at them.
void Shot(QWidget* AWidget, const char* AName)
{
  const QString dir = qEnvironmentVariable("FV_SHOT_DIR");
  if (!dir.isEmpty()) AWidget->grab().save(dir + "/" + AName + ".png");
}

using TQueued = std::vector<std::pair<int, std::function<void()>>>;

// Fixture that feeds the legal dialog from a table in memory and starts each test with no accepted
// terms and no remembered what's-new version. Whatever a test changes in the reader, the link
// opener, the arguments or the script is reset in TearDown.
class StartupDialogs : public testing::Test {
protected:
  // LEGAL_INFO names the documents with their versions; the other keys hold the text of one
  // document each. A test may remove an entry to act out a missing text.
  QHash<QString, QString> Texts{
      {"LEGAL_INFO", R"({"lizenzbedingungen":{"version":"2024-01"},"agb":{"version":"2024-02"}})"},
      {"LEGAL_LIZENZBEDINGUNGEN_DE", "<h1>Lizenz- und Nutzungsbedingungen</h1><p>Text der Lizenz.</p>"},
      {"LEGAL_AGB_DE", "<h1>Allgemeine Geschäftsbedingungen</h1><p>Text der AGB.</p>"},
  };
  // The program arguments as they were before the test. Tests append their switch to this list,
  // and TearDown puts it back.
  QStringList Args;
  const TfvDialogDrivenByTest FDriven;  // these tests answer the real dialogs themselves
  void SetUp() override
  {
    FvScriptResetForTests();
    Args = FvArguments();
    // The table is looked up on every call, so a change to Texts takes effect at once, and an
    // unknown name yields an empty string. The lambda holds this, so TearDown has to take the
    // reader out before the fixture is destroyed.
    FvLegalSetReader([this](const QString& AName) { return Texts.value(AName); });
    FvSetDefaultAppAskSuppressed(true);
    // Emptying both keys makes every test begin like a first start; saving brings the file in
    // line, since some tests read it directly.
    for (const char* key : {"rechtliches.akzeptiert", "whatsnew.version"}) FvSettings().SetString(key, "");
    FvSettings().Save();
  }
  void TearDown() override
  {
    FvLegalSetReader({});
    FvSetExternalUrlOpener({});
    FvSetArguments(Args);
    FvScriptResetForTests();
  }
};

}  // namespace

TEST_F(StartupDialogs, LegalTermsComeFirstAndTheOtherChecksFollowTheAcceptance)
{
  TfvMainForm form(true);
  TQueued queued;
  // Delayed steps are collected with their milliseconds instead of being waited for. In this test
  // they are never run.
  form.SetDelayQueue([&](int AMs, std::function<void()> AStep) { queued.emplace_back(AMs, std::move(AStep)); });
  form.StartupChecks();
  ASSERT_TRUE(form.LegalTimer() && form.LegalTimer()->isActive());
  EXPECT_EQ(form.LegalTimer()->interval(), 50);
  EXPECT_EQ(FvSettings().GetString("whatsnew.version", ""), "");  // the what's-new check waits

  bool seen = false;
  // Has to be armed before LegalTimerTick, which stays in the dialog's modal loop until a button
  // ends it. A failed ASSERT in here leaves only the lambda, so the flag checked afterwards proves
  // that the callback got this far.
  WhenModal([&](QWidget* AModal) {
    auto* legal = dynamic_cast<TfvLegalForm*>(AModal);
    ASSERT_TRUE(legal);
    seen = true;
    // While the terms await an answer there is no close button, so the title bar offers no third
    // way out beside accepting and declining.
    EXPECT_FALSE(legal->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(legal->AcceptButton()->text(), "Akzeptieren");
    EXPECT_TRUE(legal->DeclineButton()->isVisible());
    EXPECT_TRUE(legal->LastHtml().contains("Mit „Akzeptieren“ bestätigen Sie"));
    EXPECT_TRUE(legal->LastHtml().contains("Text der Lizenz."));
    EXPECT_TRUE(legal->LastHtml().contains("href=\"legal:agb\""));
    // The page shown is the one built, in the program's own HTML viewer.
    EXPECT_TRUE(legal->Viewer()->Html().contains("Text der Lizenz."));
    legal->Viewer()->Viewport()->RunDocumentLifecycle(false);  // what the first paint runs
    legal->Viewer()->SelectAll();
    EXPECT_TRUE(legal->Viewer()->Viewport()->GetSelectedText().contains("Text der Lizenz."));
    // The selection is dropped before the picture is taken, so the shot does not show it
    // highlighted.
    legal->Viewer()->Viewport()->ClearSelection();
    Shot(legal, "legal-accept");
    legal->AcceptButton()->click();
  });
  form.LegalTimerTick();
  ASSERT_TRUE(seen);
  EXPECT_FALSE(form.LegalTimer()->isActive());
  // Each document of LEGAL_INFO becomes name=version, joined by semicolons. Reading from disk
  // shows that accepting also saves; the test itself does not call Save here.
  EXPECT_EQ(SettingsOnDisk().value("rechtliches.akzeptiert").toString(), "lizenzbedingungen=2024-01;agb=2024-02");
  EXPECT_TRUE(SettingsOnDisk().value("rechtliches.akzeptiert.sha256").toString().startsWith("lizenzbedingungen="));
  EXPECT_EQ(FvSettings().GetString("whatsnew.version", ""), "1.1.1.12");  // now the later checks ran

  // Accepted once, a later start asks nothing.
  TfvMainForm again(true);
  // The stored versions match the ones offered, so the legal timer is not even created and the
  // getter returns null.
  again.StartupChecks();
  EXPECT_FALSE(again.LegalTimer());
}

TEST_F(StartupDialogs, DecliningTheTermsSaysSoAndClosesWithoutTheQuitQuestion)
{
  // With the quit question switched on, the test can show that declining goes past it; with it
  // off, the check would prove nothing.
  FvSettings().SetString("app.beenden.fragen", "1");
  TfvMainForm form(true);
  form.show();
  // Both replies are queued before the tick, in the order in which the dialogs come up.
  FvScriptCancel();      // the terms: declined
  FvScriptAnswer({});    // the information; nothing is queued for a quit question
  form.LegalTimerTick();
  EXPECT_TRUE(FvScriptMessages().join("\n").contains("Ohne Zustimmung zu den Lizenz- und Nutzungsbedingungen kann "
                                                     "Folvane nicht verwendet werden. Folvane wird beendet."));
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.Closing());
  EXPECT_EQ(FvLegalAcceptedVersions(), "");
}

TEST_F(StartupDialogs, ReadModeTabsAndLinks)
{
  std::vector<QUrl> opened;
  // Records the addresses instead of opening them. The lambda refers to a local vector, so
  // TearDown must remove it.
  FvSetExternalUrlOpener([&](const QString& AUrl) { opened.push_back(QUrl(AUrl)); });
  TfvLegalForm form(false, ldLicense);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form.AcceptButton()->text(), "Schließen");
  EXPECT_TRUE(form.DeclineButton()->isHidden());
  EXPECT_TRUE(form.LastHtml().contains("Gültige Fassung: lizenzbedingungen=2024-01 · agb=2024-02"));
  EXPECT_FALSE(form.LastHtml().contains("hinweis\">"));
  form.LinkActivate("LEGAL:AGB");  // tab links are compared exactly
  // Tab switches are deferred, so pending events have to run before the check; otherwise it would
  // pass even if a switch were on its way.
  QApplication::processEvents();
  EXPECT_EQ(form.Doc(), ldLicense);
  // Surrounding blanks are tolerated, although the case of a tab link is not.
  form.LinkActivate(" legal:agb ");
  EXPECT_EQ(form.Doc(), ldLicense);  // switched only after the link's own event
  QApplication::processEvents();
  EXPECT_EQ(form.Doc(), ldTerms);
  EXPECT_TRUE(form.LastHtml().contains("Text der AGB."));
  EXPECT_TRUE(form.LastHtml().contains("href=\"legal:lizenzbedingungen\""));
  EXPECT_TRUE(form.Viewer()->Html().contains("Text der AGB."));
  Shot(&form, "legal-read");

  // The tab link where the viewer laid it out, activated through the viewer, switches back.
  form.show();
  QApplication::processEvents();
  form.Viewer()->Viewport()->RunDocumentLifecycle(false);  // what the first paint runs
  THtmlViewerLinkActivation link;
  QPointF at;
  // Probes a grid of points four pixels apart, up to 50 rows of 200, and stops at the first link
  // found, since both loops test Href. The point is kept for the activation below.
  for (int y = 0; y < 200 && link.Href.isEmpty(); y += 4)
    for (int x = 0; x < 800 && link.Href.isEmpty(); x += 4)
      if (form.Viewer()->TryGetLinkActivationAt(QPointF(x, y), link)) at = QPointF(x, y);
  EXPECT_EQ(link.Href, "legal:lizenzbedingungen");
  form.Viewer()->Viewport()->ActivateLinkAt(at);
  QApplication::processEvents();
  EXPECT_EQ(form.Doc(), ldLicense);
  form.hide();
  // Of these four, only the https and mailto links reach the opener, hence the expected size of 2.
  // Plain http and file links are dropped, and the scheme may be in upper case, unlike a tab link.
  form.LinkActivate("HTTPS://example.com/agb");
  form.LinkActivate("mailto:info@example.com");
  form.LinkActivate("file:///etc/passwd");
  form.LinkActivate("http://example.com/");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].host(), "example.com");
  EXPECT_EQ(opened[1].scheme(), "mailto");
}

TEST_F(StartupDialogs, LegalSelfCheckNamesMissingTexts)
{
  EXPECT_EQ(FvLegalDialogProblems(), "");
  Texts.remove("LEGAL_AGB_DE");
  // Each missing text adds "name/language fehlt; " to the result, and an empty result means no
  // problem.
  EXPECT_EQ(FvLegalDialogProblems(), "agb/de fehlt; ");
  Texts.remove("LEGAL_INFO");
  // Without the index the check reports just that: the AGB text is still missing too but is no
  // longer mentioned.
  EXPECT_EQ(FvLegalDialogProblems(), "keine Rechtstexte eingebaut (LEGAL_INFO fehlt)");
}

TEST_F(StartupDialogs, TheLegalSwitchShowsTheTextsForReadingWhenFinishing)
{
  for (const char* sw : {"-rechtstexte", "--RECHTSTEXTE"}) {
    // Built from the saved arguments in each pass, so the first spelling does not linger in the
    // second. The double hyphen is required, while the case of the switch does not matter.
    FvSetArguments(Args + QStringList{QString::fromLatin1(sw)});
    TfvMainForm form;
    TQueued queued;
    form.SetDelayQueue([&](int AMs, std::function<void()> AStep) { queued.emplace_back(AMs, std::move(AStep)); });
    form.FinishStartup();
    if (QLatin1StringView(sw) == QLatin1StringView("-rechtstexte")) {
      EXPECT_TRUE(queued.empty()) << "one hyphen is no switch";
      continue;
    }
    ASSERT_EQ(queued.size(), 1u);
    // A delay of zero still goes through the queue: FinishStartup returns first, and the dialog
    // opens only when the step is run.
    EXPECT_EQ(queued[0].first, 0);
    bool readMode = false;
    WhenModal([&](QWidget* AModal) {
      auto* legal = dynamic_cast<TfvLegalForm*>(AModal);
      ASSERT_TRUE(legal);
      readMode = legal->DeclineButton()->isHidden();
      // In read mode this same button merely closes the dialog.
      legal->AcceptButton()->click();
    });
    queued[0].second();
    EXPECT_TRUE(readMode);
    EXPECT_EQ(FvLegalAcceptedVersions(), "");  // reading accepts nothing
  }
}

TEST_F(StartupDialogs, MenuInfoFilesAreWrittenAfterFourAndTwelveSeconds)
{
  const QString dir = FvTestTempDir();
  TfvMainForm form;
  TQueued queued;
  form.SetDelayQueue([&](int AMs, std::function<void()> AStep) { queued.emplace_back(AMs, std::move(AStep)); });
  form.HandleStartArgs({"--MacMenuInfo=" + dir + "/menu.txt"});
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].first, 4000);
  EXPECT_EQ(queued[1].first, 12000);
  EXPECT_FALSE(QFile::exists(dir + "/menu.txt"));
  // Runs both steps at once. The second writes to a name with "-2" before the extension, so the
  // earlier result is kept beside it.
  for (auto& [ms, step] : queued) step();
  for (const char* name : {"/menu.txt", "/menu-2.txt"}) {
    QFile f(dir + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    // The file is opened without text mode, so the CRLF line ends are compared byte for byte.
    EXPECT_TRUE(f.readAll().endsWith("\r\nnicht macOS\r\n"));
  }
}

TEST_F(StartupDialogs, TheForcedWhatsNewWaitsEightHundredMilliseconds)
{
  // The version counts as already seen, so it is the switch that brings the dialog up.
  FvSettings().SetString("whatsnew.version", "1.1.1.12");
  FvSetArguments(Args + QStringList{"--neuerungen"});
  TfvMainForm form(true);
  TQueued queued;
  form.SetDelayQueue([&](int AMs, std::function<void()> AStep) { queued.emplace_back(AMs, std::move(AStep)); });
  FvWhatsNewStartupCheck(&form);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].first, 800);
  bool shown = false;
  WhenModal([&](QWidget* AModal) {
    // The type is only noted and the dialog is rejected whatever it is, so the step returns even
    // if a different dialog opened.
    shown = dynamic_cast<TfvWhatsNewForm*>(AModal) != nullptr;
    Shot(AModal, "whatsnew");
    static_cast<QDialog*>(AModal)->reject();  // Escape
  });
  queued[0].second();
  EXPECT_TRUE(shown);
  EXPECT_EQ(FvWhatsNewDialogLayoutProblems(), "");
}

// --- About box ---

TEST_F(StartupDialogs, AboutBoxHandsTheChosenLinkBackAfterItClosed)
{
  EXPECT_EQ(FvAboutDialogLayoutProblems(), "");
  QStringList calls;
  bool goneFirst = false;
  // Notes the command and whether a modal window was still open at that moment, which shows that
  // the box closes before the command runs.
  const TfvAboutCommand callback = [&](const QString& ACommand) {
    calls << ACommand;
    goneFirst = QApplication::activeModalWidget() == nullptr;
  };
  WhenModal([&](QWidget* AModal) {
    auto* about = dynamic_cast<TfvAboutForm*>(AModal);
    ASSERT_TRUE(about);
    ASSERT_EQ(about->Links().size(), 5u);
    EXPECT_EQ(about->windowTitle(), "Über Folvane");
    Shot(about, "about");
    EXPECT_TRUE(about->Links()[4]->isEnabled());  // "Hilfe (F1)" opens the help window
    EXPECT_EQ(about->Links()[4]->property("command").toString(), "file.help");
    Click(about->Links()[0]);  // "Lizenzhinweise"
  });
  FvShowAbout(callback);
  EXPECT_EQ(calls, QStringList{"file.notices"});
  EXPECT_TRUE(goneFirst);

  WhenModal([](QWidget* AModal) { static_cast<TfvAboutForm*>(AModal)->CloseButton()->click(); });
  FvShowAbout(callback);
  EXPECT_EQ(calls.size(), 1);  // closed without a link: no call

  TfvAboutForm probe;
  EXPECT_TRUE(probe.findChild<QLabel*>("rights")->text().startsWith(
      QString("© %1 Ombrel Software GmbH · ").arg(QDate::currentDate().year())));
  EXPECT_EQ(probe.Links()[0]->property("command").toString(), "file.notices");
  EXPECT_EQ(probe.Links()[2]->property("command").toString(), "file.url:https://example.com/impressum/");
}

TEST_F(StartupDialogs, AboutLinksRunAsCommandsOfTheWindow)
{
  TfvMainForm form;
  WhenModal([](QWidget* AModal) {
    // Queued before the click, because the command runs once the about box has closed and then
    // raises an error box that needs this answer. The command is logged even though it ends in an
    // error.
    FvScriptAnswer({});  // for the error box of the missing notices
    Click(static_cast<TfvAboutForm*>(AModal)->Links()[0]);
  });
  form.RibbonAboutClick();
  EXPECT_EQ(form.CommandLog(), QStringList{"file.notices"});
  EXPECT_EQ(form.LastError(), "Die Lizenzhinweise sind nicht verfügbar.");
}

// --- Section dialog ---

TEST_F(StartupDialogs, SectionDialogLendsTheSectionAndGivesItBackWithTheTileCommand)
{
  TfvMainForm form;
  TOmbRibbonBackstage* backstage = form.BackstageView();
  // The position is remembered as well as the pointer, so the end of the test can check that the
  // section came back to the same slot.
  int index = -1;
  for (int i = 0; i < backstage->SectionCount(); ++i)
    if (backstage->SectionAt(i)->objectName() == "optionen") index = i;
  ASSERT_GE(index, 0);
  TOmbRibbonBackstageSection* options = backstage->SectionAt(index);
  // The layout checks must leave the section in its place, and a null section gives a message
  // instead of a crash.
  EXPECT_EQ(FvSectionDialogLayoutProblems(options, false), "");
  EXPECT_EQ(FvSectionDialogLayoutProblems(options, true), "");
  EXPECT_EQ(FvSectionDialogLayoutProblems(nullptr, false), "kein Abschnitt");
  EXPECT_EQ(backstage->SectionAt(index), options);

  TOmbRibbonBackstageAction* reset = nullptr;
  for (QObject* c : options->children())
    if (auto* a = dynamic_cast<TOmbRibbonBackstageAction*>(c); a && a->property("command") == "view.resetlayout") reset = a;
  ASSERT_TRUE(reset);
  bool inside = false;
  WhenModal([&](QWidget* AModal) {
    auto* dialog = dynamic_cast<TfvSectionDialog*>(AModal);
    ASSERT_TRUE(dialog);
    // The section is moved into the dialog, not copied: while the dialog is open, its parent is
    // the dialog's host.
    inside = options->parentWidget() == dialog->Host() && FvSectionDialogActive();
    EXPECT_EQ(dialog->windowTitle(), "Einstellungen");
    Shot(dialog, "section-options");
    // A second dialog is refused while this one is open.
    bool ran = false;
    FvShowBackstageSectionDialog(backstage->SectionAt(0), "x", false, [&](const QString&) { ran = true; });
    EXPECT_FALSE(ran);
    // Calls the tile's handler directly. This ends the dialog, and the command is then run by the
    // main form, as its log shows below.
    reset->OnClick(reset);
  });
  bool handled = false;
  // Returns only after the dialog has closed. The flag is an output: true for a real section, left
  // false for null.
  form.RibbonMacSectionClick(options, handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(FvSectionDialogActive());
  EXPECT_EQ(form.CommandLog(), QStringList{"view.resetlayout"});
  EXPECT_EQ(backstage->SectionAt(index), options);
  EXPECT_EQ(options->parentWidget(), backstage);
  handled = false;
  form.RibbonMacSectionClick(nullptr, handled);
  EXPECT_FALSE(handled);
}
