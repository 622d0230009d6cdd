// The window's shell: closing with its questions and the window state kept in the settings,
// start arguments with the start-up screen's finishing text, dropped files, the "view" group,
// the help topic and the information page's fields.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/tools/Folvane.PageTools.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString Tracemonkey() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

QString SettingsFile() { return QDir(FvSettings().Directory()).filePath("settings.json"); }

// Reads the file itself and not FvSettings(), so that the tests see what was really written and
// not what is only in memory. A file that is missing or does not parse gives an empty object, in
// which strings read as empty and numbers as 0.
QJsonObject SettingsOnDisk()
{
  QFile f(SettingsFile());
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  return QJsonDocument::fromJson(data).object();
}

// The store cannot remove keys: each goes back to its default.
void ClearWindowKeys()
{
  for (const char* key : {"fenster.links", "fenster.oben", "fenster.breite", "fenster.hoehe"})
    FvSettings().SetInt(QString::fromLatin1(key), 0);
  for (const char* key : {"fenster.maximiert", "fenster.menueband", "app.beenden.fragen"})
    FvSettings().SetString(QString::fromLatin1(key), "1");
  // An empty layout is what the closing test relies on to see that a refused close wrote nothing.
  FvSettings().SetString("fenster.layout", QString());
  // Saved at once because several tests compare the file on disk and not the store in memory.
  FvSettings().Save();
}

// Tests that move, drop or delete a file work on such a copy, so the corpus stays untouched. An
// older copy is removed first because QFile::copy does not overwrite.
QString Copy(const QString& AName)
{
  const QString target = FvTestTempDir() + "/" + AName;
  QFile::remove(target);
  QFile::copy(Tracemonkey(), target);
  return target;
}

class MainShell : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});  // scripted: no dialog opens
    // Clearing the queue leaves scripted mode on, so a question that a test did not expect raises
    // instead of waiting for a user.
    FvScriptClear();
    ClearWindowKeys();
  }
  void TearDown() override { FvScriptResetForTests(); }
};

// --- Closing and window state ---

// With nothing that would be lost the window closes without the quit question (nothing is
// queued: a question would raise in scripted mode).
TEST_F(MainShell, NothingUnsavedClosesWithoutTheQuitQuestion)
{
  FvSettings().SetString("app.beenden.fragen", "1");
  {
    // The inner scope destroys the empty window before the second one is created.
    TfvMainForm empty(true);
    EXPECT_TRUE(empty.FormCloseQuery());
  }
  TfvMainForm form(true);
  form.ExecuteCommand("file.openpath:" + FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  ASSERT_FALSE(form.ActiveTab()->Doc->Modified());
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_TRUE(FvScriptMessages().isEmpty()) << FvScriptMessages().join('|').toStdString();
}

TEST_F(MainShell, ClosingAsksToQuitThenForEachModifiedTabAndSavesTheState)
{
  FvSettings().SetString("app.beenden.fragen", "1");
  TfvMainForm form(true);
  // A normal window state makes the expected values definite: the maximised flag is "0" and the
  // stored width is the window's own.
  form.setWindowState(Qt::WindowNoState);
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  form.ExecuteCommand("page.rotateright");  // a change that would be lost
  ASSERT_TRUE(form.ActiveTab()->Doc->Modified()) << form.LastError().toStdString();

  FvScriptAnswer({});   // quit: yes
  // Answers are taken in the order they were queued: the first goes to the quit question, the
  // second to the question about the changed tab. Cancelling the second one stops the whole close.
  FvScriptCancel();     // save the changes: cancel
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_TRUE(form.StartupLog().back().contains("FormCloseQuery: abgelehnt"));
  // The earlier yes is not remembered. Declining here ends the close before any tab is asked
  // about, so one answer is enough.
  FvScriptAnswer({"nein"});  // the quit question comes again and is declined
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_TRUE(form.StartupLog().back().contains("Beenden abgebrochen"));
  // Neither refused close may write the window state; the layout on disk is still the empty one
  // from SetUp.
  EXPECT_TRUE(SettingsOnDisk().value("fenster.layout").toString().isEmpty());

  FvScriptAnswer({});        // quit: yes
  // Declining to save the tab does not stop the close, unlike the cancel above.
  FvScriptAnswer({"nein"});  // do not save
  EXPECT_TRUE(form.FormCloseQuery());
  const QJsonObject saved = SettingsOnDisk();
  EXPECT_FALSE(saved.value("fenster.layout").toString().isEmpty());
  EXPECT_EQ(saved.value("fenster.maximiert").toString(), "0");
  EXPECT_EQ(saved.value("fenster.menueband").toString(), "1");
  EXPECT_EQ(saved.value("fenster.breite").toInt(), form.width());
  // The temporary file beside the settings must be gone once they are written.
  EXPECT_FALSE(QFileInfo::exists(SettingsFile() + ".tmp"));
}

TEST_F(MainShell, StateIsWrittenOnlyWhenItChanges)
{
  TfvMainForm form;
  // Fixed bounds make the first save a real change and give the check on the left edge a known
  // value, 20.
  form.setGeometry(20, 30, 900, 700);
  form.SaveWindowState();
  EXPECT_EQ(SettingsOnDisk().value("fenster.links").toInt(), 20);
  // A mark in the file shows whether the next tick wrote it again.
  FvSettings().SetString("test.marke", "1");
  form.SaveWindowState();
  // The mark exists in memory only. Since the window did not change, the second call skips the
  // write and the mark does not reach the file.
  EXPECT_FALSE(SettingsOnDisk().contains("test.marke"));
  // A collapsed ribbon counts as a change, so the next save writes the whole store and takes the
  // mark along.
  form.Ribbon()->SetExpanded(false);
  form.SaveWindowState();
  const QJsonObject saved = SettingsOnDisk();
  EXPECT_EQ(saved.value("fenster.menueband").toString(), "0");
  EXPECT_TRUE(saved.contains("test.marke"));
  FvSettings().SetString("test.marke", QString());
  // Minimised: the stored maximised flag stays what it was.
  FvSettings().SetString("fenster.maximiert", "1");
  form.setWindowState(Qt::WindowMinimized);
  // The ribbon is changed together with the minimising so that the save really writes; without a
  // change the file would simply stay as it was and say nothing about the flag.
  form.Ribbon()->SetExpanded(true);
  form.SaveWindowState();
  EXPECT_EQ(SettingsOnDisk().value("fenster.maximiert").toString(), "1");
  EXPECT_EQ(SettingsOnDisk().value("fenster.menueband").toString(), "1");
}

// One saved window position and whether it should come back. The width is text so that the same
// column can hold a number and a word.
struct TPlacementCase {
  const char* Name;
  const char* Width;  // stored as text when not a number
  int Left;
  bool Restored;
};

// Deriving from MainShell brings its SetUp and TearDown; the interface adds GetParam().
class Placement : public MainShell, public testing::WithParamInterface<TPlacementCase> {};

TEST_P(Placement, BoundsComeBackOnlyWhenLargeAndOnADisplay)
{
  bool isNumber = false;
  // For "breit" the conversion fails and gives 0, and the text itself is stored instead. The width
  // of 0 is then used only in the comparison that must not match.
  const int width = QString::fromLatin1(GetParam().Width).toInt(&isNumber);
  if (isNumber) FvSettings().SetInt("fenster.breite", width);
  else FvSettings().SetString("fenster.breite", QString::fromLatin1(GetParam().Width));
  FvSettings().SetInt("fenster.hoehe", 500);
  FvSettings().SetInt("fenster.links", GetParam().Left);
  FvSettings().SetInt("fenster.oben", 10);
  FvSettings().SetString("fenster.maximiert", "1");
  TfvMainForm form;
  form.RestorePlacement();
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized) << "the maximised flag applies in every case";
  if (GetParam().Restored) {
    // The window is maximised at this point, so geometry() would not tell the restored bounds;
    // NormalBounds() gives those that apply when it is no longer maximised.
    EXPECT_EQ(form.NormalBounds(), QRect(GetParam().Left, 10, width, 500));
  } else {
    EXPECT_NE(form.NormalBounds(), QRect(GetParam().Left, 10, width, 500));
    // The position is refused along with the size: in the case "Narrow" the point 10,10 lies on
    // the screen and still must not be used.
    EXPECT_NE(form.geometry().topLeft(), QPoint(GetParam().Left, 10));
  }
}

// A width of 700 is taken and 639 is refused, so the limit lies between them. The last case has a
// good size and fails on its position alone. The lambda names each run after its case, and
// GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(MainShell, Placement,
                         testing::Values(TPlacementCase{"OnTheScreen", "700", 10, true},
                                         TPlacementCase{"Narrow", "639", 10, false},
                                         TPlacementCase{"NotANumber", "breit", 10, false},
                                         TPlacementCase{"OffEveryDisplay", "700", -20000, false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(MainShell, ALayoutThatCannotLoadFallsBackSilently)
{
  TfvMainForm form;
  FvSettings().SetString("fenster.layout", "{kein Layout");
  FvSettings().SetString("fenster.menueband", "0");
  form.RestoreLayout();
  EXPECT_FALSE(form.LayoutRestored());
  // The ribbon state is restored on its own and does not depend on the layout being readable.
  EXPECT_FALSE(form.Ribbon()->Expanded());
  EXPECT_EQ(form.LastError(), "");
  // After the failed load the dock still produces a usable layout, and loading that one sets the
  // flag, so an earlier failure does not stick.
  const QString good = form.Dock()->SaveLayoutToString();
  FvSettings().SetString("fenster.layout", good);
  form.RestoreLayout();
  EXPECT_TRUE(form.LayoutRestored());
}

// --- Start arguments ---

struct TArgsCase {
  const char* Name;
  std::vector<const char*> Files;  // copies of tracemonkey by these names; "" for a missing file
  int Tabs;
  const char* Finish;
};

// Each case runs with the scripted mode and the cleared window settings of MainShell.
class StartArgs : public MainShell, public testing::WithParamInterface<TArgsCase> {};

TEST_P(StartArgs, OpenFilesAndNameThemWhenFinishing)
{
  QStringList args;
  // An empty name stands for a path that is never created. In "MissingIgnored" that leaves one of
  // two arguments, so one tab opens and the finishing text names eins.pdf as if it had been the
  // only one.
  for (const char* name : GetParam().Files)
    args << (*name ? Copy(QString::fromLatin1(name)) : FvTestTempDir() + "/fehlt.pdf");
  TfvMainForm form;
  form.FormShow(args);
  EXPECT_EQ(form.TabCount(), GetParam().Tabs) << form.LastError().toStdString();
  // The finishing text is read only after pending events have run, since it may be set from one of
  // them.
  QApplication::processEvents();
  EXPECT_EQ(form.StartupFinishText(), QString::fromUtf8(GetParam().Finish));
}

INSTANTIATE_TEST_SUITE_P(MainShell, StartArgs,
                         testing::Values(TArgsCase{"None", {}, 0, "Startseite"},
                                         TArgsCase{"One", {"eins.pdf"}, 1, "eins.pdf geöffnet"},
                                         TArgsCase{"Two", {"eins.pdf", "zwei.pdf"}, 2, "2 Dokumente geöffnet"},
                                         TArgsCase{"MissingIgnored", {"", "eins.pdf"}, 1, "eins.pdf geöffnet"},
                                         TArgsCase{"SingleDashIsAFile", {"-strich.pdf"}, 1, "-strich.pdf geöffnet"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(MainShell, CommandArgumentsRunLaterEachOnce)
{
  TfvMainForm form;
  std::vector<std::pair<int, std::function<void()>>> queued;
  // The delayed steps are collected here instead of being started by a timer, so the test sees the
  // delay and decides when each step runs.
  form.SetDelayQueue([&](int AMs, std::function<void()> AStep) { queued.emplace_back(AMs, std::move(AStep)); });
  form.HandleStartArgs({"--befehl=view.resetlayout", "--BEFEHL=view.theme:hell", "--unbekannt"});
  // Two of the three arguments are commands: the option name is matched without regard to case,
  // and the unknown option is passed over without an error.
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].first, 4000);
  // Handling the arguments only queues the commands; none may have run yet.
  EXPECT_TRUE(form.CommandLog().isEmpty());
  for (auto& [ms, step] : queued) step();
  // Each command runs once and in the order of the arguments, and the part after the colon,
  // "hell", stays with its command.
  EXPECT_EQ(form.CommandLog(), QStringList({"view.resetlayout", "view.theme:hell"}));
}

TEST_F(MainShell, PrintedFileGoesOnlyAfterItWasLoadedAndOnlyFromTheHandOverFolder)
{
  TfvMainForm form;
  // Damaged: loading raises and the file stays.
  const QString handover = FvUserTempDir();
  // With an empty folder name the paths below would start at the root directory, so the test stops
  // here.
  ASSERT_FALSE(handover.isEmpty());
  QDir().mkpath(handover);
  const QString damaged = handover + "/gedruckt-kaputt.pdf";
  ASSERT_TRUE(FvTestWriteFile(damaged, "%PDF-1.7 kaputt"));
  // The error has to leave the call before the file is removed, otherwise a print job that could
  // not be read would be lost.
  EXPECT_THROW(form.HandleStartArgs({"--gedruckt-rechnung=" + damaged}), Exception);
  EXPECT_TRUE(QFileInfo::exists(damaged));
  EXPECT_EQ(form.TabCount(), 0);
  QFile::remove(damaged);
  // A good one from the hand-over folder: opened, then removed.
  const QString printed = handover + "/gedruckt.pdf";
  // A file left over from an earlier run would make the copy fail.
  QFile::remove(printed);
  ASSERT_TRUE(QFile::copy(Tracemonkey(), printed));
  // The printed invoice goes to the capture a moment later; unrecognised, it opens in a tab.
  form.SetDelayQueue([](int, std::function<void()> AStep) { AStep(); });
  FvScriptAnswer({});  // the capture form's message
  form.HandleStartArgs({"--gedruckt-rechnung=" + printed});
  EXPECT_EQ(form.TabCount(), 1);
  EXPECT_TRUE(form.ActiveTab()->Doc->Title().startsWith("Gedruckte Rechnung"));
  EXPECT_FALSE(QFileInfo::exists(printed));
  // A file named elsewhere is opened but never deleted.
  const QString elsewhere = Copy("anderswo.pdf");
  // The folder decides about deleting: this file loads just as well but lies outside the hand-over
  // folder, so it must survive.
  form.HandleStartArgs({"--gedruckt=" + elsewhere});
  EXPECT_EQ(form.TabCount(), 2);
  EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

// --- Dropped files ---

TEST_F(MainShell, DroppedFilesOpenByTheirExtension)
{
  // The extension is in capitals to show that its case does not matter.
  const QString pdf = Copy("GROSS.PDF");
  const QString docx = FvTestTempDir() + "/brief.docx";
  // The document exists, so only its extension can be the reason for refusing it.
  ASSERT_TRUE(FvTestWriteFile(docx, "PK"));
  TfvMainForm form;
  QMimeData none;
  // Two different reasons to refuse: one file exists but has the wrong extension, the other has
  // the right extension but does not exist.
  none.setUrls({QUrl::fromLocalFile(docx), QUrl::fromLocalFile(FvTestTempDir() + "/fehlt.pdf")});
  EXPECT_EQ(form.DragOver(&none), Qt::IgnoreAction);
  // A drop is filtered again by itself, so one that arrives although the drag was refused still
  // opens nothing.
  form.DragDrop(&none);
  EXPECT_EQ(form.TabCount(), 0);
  QMimeData some;
  some.setUrls({QUrl::fromLocalFile(docx), QUrl::fromLocalFile(pdf)});
  // One usable file is enough to accept a mixed drop; the others are left out without stopping it.
  EXPECT_EQ(TfvMainForm::AcceptedDropFiles(&some), QStringList{pdf});
  EXPECT_EQ(form.DragOver(&some), Qt::CopyAction);
  form.DragDrop(&some);
  EXPECT_EQ(form.TabCount(), 1);
  EXPECT_EQ(form.ActiveTab()->Doc->FileName(), pdf);
}

// A file that is no PDF opens as its conversion, in a tab titled as a PDF of that name; the recent
// list keeps only files the tabs show themselves.
TEST_F(MainShell, OtherFilesOpenConvertedToPdf)
{
  const QString text = FvTestTempDir() + QStringLiteral("/notiz.txt");
  ASSERT_TRUE(FvTestWriteFile(text, "Einkaufsliste\nBrot\nMilch\n"));
  TfvMainForm form;
  form.resize(1000, 700);
  form.ExecuteCommand("file.openpath:" + text);
  ASSERT_EQ(form.TabCount(), 1);
  const TfvDocument& doc = *form.ActiveTab()->Doc;
  EXPECT_EQ(doc.Title(), QStringLiteral("notiz.pdf"));
  ASSERT_NE(doc.Pdf(), nullptr);
  EXPECT_EQ(doc.Pdf()->PageCount(), 1);
  EXPECT_FALSE(FvSettings().Recent().contains(text));
}

// --- View commands ---

TEST_F(MainShell, PageMovesStayInsideTheDocument)
{
  TfvMainForm form;
  form.resize(1000, 700);
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  ASSERT_EQ(form.TabCount(), 1);
  TfvPageView* v = form.ActiveTab()->View;
  struct TStep {
    const char* Command;
    int Page;
  };
  // The steps build on each other, so their order matters. Commands count pages from 1 and
  // CurrentPage() from 0: "view.page:5" gives 4. Page 999 does not exist and leaves the view at 4,
  // while "abc" leads to the first page. The document has 14 pages, so the last is 13, and moving
  // on from there or back from 0 changes nothing.
  const TStep steps[] = {{"view.page:5", 4},   {"view.page:999", 4}, {"view.page:abc", 0}, {"view.prev", 0},
                         {"view.last", 13},    {"view.next", 13},    {"view.first", 0},    {"view.next", 1}};
  for (const TStep& s : steps) {
    form.ExecuteCommand(QString::fromLatin1(s.Command));
    EXPECT_EQ(v->CurrentPage(), s.Page) << s.Command;
  }
  form.ExecuteCommand("view.twopage");
  EXPECT_TRUE(v->TwoPage());
  // The chosen page layout is also stored in the settings, not just applied to this view.
  EXPECT_EQ(FvSettings().GetString("view.pages", ""), "twopage");
}

TEST_F(MainShell, PanelTogglesReadingModeAndSplitView)
{
  TfvMainForm form;
  form.resize(1000, 700);
  form.ExecuteCommand("view.split");  // no document: nothing, no error
  EXPECT_TRUE(form.SplitId().isEmpty());
  EXPECT_EQ(form.LastError(), "");
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  ASSERT_EQ(form.TabCount(), 1);

  // The same command shows the panel and, when given again, hides it; while the panel is active it
  // also decides the help topic.
  form.ExecuteCommand("view.panel:thumbs");
  EXPECT_TRUE(form.Dock()->IsPanelVisible("thumbs"));
  EXPECT_EQ(form.Dock()->ActivePanel()->Id(), "thumbs");
  EXPECT_EQ(form.ContextHelpTopic(), "seiten");
  form.ExecuteCommand("view.panel:thumbs");
  EXPECT_FALSE(form.Dock()->IsPanelVisible("thumbs"));

  form.ExecuteCommand("view.reading");
  // The window is not shown by this test, so isVisible() would be false for its children in any
  // case. isHidden() tells whether the widget itself was hidden.
  EXPECT_TRUE(form.Ribbon()->isHidden());
  EXPECT_TRUE(form.StatusBar()->isHidden());
  // The dock moves up into the space of the hidden ribbon.
  EXPECT_EQ(form.Dock()->y(), 0);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&form, &escape);
  EXPECT_FALSE(form.ReadingMode());
  EXPECT_FALSE(form.Ribbon()->isHidden());
  EXPECT_FALSE(form.StatusBar()->isHidden());

  // Full screen drives reading mode; Escape ends both.
  form.ExecuteCommand("view.fullscreen");
  EXPECT_TRUE(form.windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(form.ReadingMode());
  EXPECT_TRUE(form.Ribbon()->isHidden());
  // One press has to undo both at once; leaving full screen but staying in reading mode would keep
  // the ribbon hidden.
  QApplication::sendEvent(&form, &escape);
  EXPECT_FALSE(form.windowState() & Qt::WindowFullScreen);
  EXPECT_FALSE(form.ReadingMode());

  form.ActiveTab()->View->GoToPage(3);
  form.ExecuteCommand("view.split");
  ASSERT_EQ(form.SplitId(), form.ActiveTab()->Id + "-split");
  ASSERT_TRUE(form.SplitView());
  // The split view shows the same document object, not a second copy loaded from the file, so both
  // views work on the same pages.
  EXPECT_EQ(form.SplitView()->Document(), form.ActiveTab()->Doc.get());
  // The new view starts at the page the main view stands on, which is why that was moved to page
  // index 3 first.
  EXPECT_EQ(form.SplitView()->CurrentPage(), 3);
  EXPECT_EQ(form.Dock()->FindPanel(form.SplitId())->Caption(), "tracemonkey.pdf (2)");
  form.ExecuteCommand("view.split");
  EXPECT_TRUE(form.SplitId().isEmpty());
  // Closing the document takes its split view with it.
  form.ExecuteCommand("view.split");
  // The id is kept before closing so that the dock can still be asked for the panel afterwards.
  const QString split = form.SplitId();
  form.ExecuteCommand("file.close");
  EXPECT_EQ(form.Dock()->FindPanel(split), nullptr);
  EXPECT_EQ(form.LastError(), "");
}

TEST_F(MainShell, HelpTopicFollowsRibbonPageAndBackstage)
{
  TfvMainForm form;
  form.resize(1000, 700);
  for (int i = 0; i < form.Ribbon()->PageCount(); ++i) {
    // The page is found by its caption, so its place in the ribbon may change. If no page has that
    // caption, the active page stays and the topic check fails.
    if (form.Ribbon()->PageByIndex(i)->Caption() != "Ansicht") continue;
    form.Ribbon()->SetActivePageIndex(i);
  }
  EXPECT_EQ(form.ContextHelpTopic(), "navigieren");
  // While the backstage is shown its section decides the topic, although the "Ansicht" page is
  // still the active one in the ribbon.
  form.BackstageView()->show();
  for (int i = 0; i < form.BackstageView()->SectionCount(); ++i)
    if (form.BackstageView()->SectionAt(i)->objectName() == "drucken") form.BackstageView()->SetActiveIndex(i);
  EXPECT_EQ(form.ContextHelpTopic(), "drucken");
  form.BackstageView()->hide();
}

// --- Information page ---

struct TInfoField {
  const char* Name;
  // Relative to the widget that directly holds the label, as geometry() reports it. That is why
  // the two version labels have a y of 0 while the others are placed further down.
  QRect Bounds;
  int Size;
  const char* Text;  // the start of the text
};

TEST_F(MainShell, InformationPageFields)
{
  TfvMainForm form;
  TOmbRibbonBackstageSection* info = nullptr;
  // The section is looked up by its object name, which is "datenschutz" although its caption reads
  // "Info".
  for (int i = 0; i < form.BackstageView()->SectionCount(); ++i)
    if (form.BackstageView()->SectionAt(i)->objectName() == "datenschutz") info = form.BackstageView()->SectionAt(i);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Caption(), "Info");
  EXPECT_EQ(info->Glyph(), "info");
  const TInfoField fields[] = {
      {"info.product", {40, 34, 540, 52}, 30, "Folvane"},
      {"info.heading", {44, 96, 440, 30}, 18, "Produktinformationen"},
      {"info.description", {44, 128, 720, 44}, 13, "Folvane – PDF-Betrachter und -Editor"},
      {"info.versionlabel", {16, 0, 260, 44}, 13, "Aktuell installierte Version"},
      {"info.version", {300, 0, 400, 44}, 16, "Folvane 1.1.1.12"},
      {"info.licenseheading", {44, 236, 720, 26}, 15, "Lizenz"},
      {"info.terms", {44, 262, 720, 44}, 12, ""},
      {"info.providerheading", {44, 340, 720, 26}, 15, "Anbieter"},
      {"info.provider", {44, 366, 720, 104}, 12, "Ombrel Software GmbH\r\n"},
  };
  for (const TInfoField& f : fields) {
    // findChild searches all levels below the section, so labels inside a nested widget are found
    // too.
    auto* label = info->findChild<QLabel*>(QString::fromLatin1(f.Name));
    ASSERT_TRUE(label) << f.Name;
    EXPECT_EQ(label->geometry(), f.Bounds) << f.Name;
    // pixelSize() is -1 for a font set in points, so this also checks that the size was given in
    // pixels.
    EXPECT_EQ(label->font().pixelSize(), f.Size) << f.Name;
    EXPECT_TRUE(label->text().startsWith(QString::fromUtf8(f.Text))) << f.Name;
    EXPECT_TRUE(label->wordWrap()) << f.Name;
  }
  EXPECT_EQ(info->findChild<QLabel*>("info.product")->font().family(), "Ombrel Sans");
  EXPECT_TRUE(info->findChild<QLabel*>("info.version")->font().bold());
  const QStringList lines = info->findChild<QLabel*>("info.provider")->text().split("\r\n");
  // An assertion, because the lines are read by index below.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[1].endsWith(", Deutschland"));
  EXPECT_TRUE(lines[2].startsWith("E-Mail: "));
  EXPECT_TRUE(lines[3].startsWith("Vertreten durch den Geschäftsführer "));
  EXPECT_TRUE(lines[4].startsWith("Registergericht: ") && lines[4].contains(" · USt-IdNr.: "));

  // One tile of the page in its expected order. The command is compared only by its beginning, so
  // the web entries check that a secure address is opened but not which one.
  struct TTileRow {
    int Y;
    const char* Caption;
    const char* Glyph;
    const char* Command;
  };
  // The tiles stand 70 pixels apart and are 64 high, which leaves a gap of 6: the first ends at
  // 546 and the second starts at 552.
  const TTileRow tiles[] = {{482, "Lizenzbedingungen und AGB", "document_text", "file.legal"},
                            {552, "Lizenzhinweise", "document_text", "file.notices"},
                            {622, "Datenschutz", "shield_checkmark", "file.url:https://"},
                            {692, "Impressum", "info", "file.url:https://"},
                            {762, "Folvane im Web", "globe", "file.url:https://"},
                            {832, "Hilfe (F1)", "question_circle", "file.help"}};
  std::vector<TOmbRibbonBackstageAction*> actions;
  // children() lists the direct children in the order they were added, so the comparison by index
  // also checks the order of the tiles.
  for (QObject* child : info->children())
    if (auto* a = dynamic_cast<TOmbRibbonBackstageAction*>(child)) actions.push_back(a);
  // The count must match before the loop, which uses the same index for both lists.
  ASSERT_EQ(actions.size(), std::size(tiles));
  for (size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i]->geometry(), QRect(44, tiles[i].Y, 720, 64)) << tiles[i].Caption;
    EXPECT_EQ(actions[i]->Caption(), QString::fromUtf8(tiles[i].Caption));
    EXPECT_EQ(actions[i]->Glyph(), tiles[i].Glyph);
    EXPECT_TRUE(actions[i]->property("command").toString().startsWith(tiles[i].Command)) << tiles[i].Caption;
    EXPECT_TRUE(FvUsedGlyphs().contains(tiles[i].Glyph));
  }
  EXPECT_EQ(actions[3]->Heading(), "Impressum Ombrel Software GmbH");
}

// The page box shows the page label with the physical number in brackets where the document
// labels its pages, and takes a label, the bracketed number or a plain number.
TEST_F(MainShell, PageBoxShowsLabelsAndTakesThem)
{
  TpdfDocument pdf;
  for (int i = 0; i < 6; ++i) pdf.InsertPage(i, TpdfRect::Create(0, 0, 300, 400));
  // Each entry gives the index of its first page, the number style, a prefix and the first number.
  // Roman numerals start at index 0 and decimals at index 3, so the six pages are labelled i, ii,
  // iii, 1, 2, 3.
  PdfSetPageLabels(pdf, {{0, plsLowerRoman, QString(), 1}, {3, plsDecimal, QString(), 1}});
  TfvMainForm form;
  form.OpenBytes("etiketten.pdf", pdf.SaveToBytes(), QString());
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  TfvPageView* view = form.ActiveTab()->View;
  EXPECT_EQ(form.PageEdit()->text(), "i (1)");
  const QFontMetrics fm(form.PageEdit()->font());
  // A field can only become the application's focus widget in an active window, so the window is
  // shown and activated before anything is typed.
  form.show();
  form.activateWindow();
  QApplication::processEvents();
  // Puts the text into the box, confirms it with Return and gives back the page index counted from
  // 0. setText() alone does not move the view; the key press does.
  auto type = [&](const QString& AText) {
    // The window looks at a key at its first stop, the focused field.
    form.PageEdit()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.PageEdit());
    form.PageEdit()->setText(AText);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.PageEdit(), &key);
    return view->CurrentPage();
  };
  EXPECT_EQ(type("iii"), 2);
  EXPECT_EQ(form.PageEdit()->text(), "iii (3)");
  // The box has to grow with its text, or the number in brackets would be cut off.
  EXPECT_GE(form.PageEdit()->width(), fm.horizontalAdvance("iii (3)"));
  EXPECT_EQ(type("III"), 2);  // case is a second choice
  EXPECT_EQ(type("2"), 4);    // the label "2" is the fifth page
  EXPECT_EQ(form.PageEdit()->text(), "2 (5)");
  // This is the form in which the box shows a page itself, so confirming its text unchanged must
  // lead back to the same page.
  EXPECT_EQ(type("ii (2)"), 1);
  // A number in brackets is always the physical page: 6 is index 5, while no page carries the
  // label "6".
  EXPECT_EQ(type("(6)"), 5);
  EXPECT_EQ(type("Quatsch"), 5);  // unknown: stays, and the box shows the page again
  EXPECT_EQ(form.PageEdit()->text(), "3 (6)");
  EXPECT_EQ(type("99"), 5);       // beyond the last label and page: the last page
}

// The zoom box always shows the zoom in force and takes a typed one.
TEST_F(MainShell, ZoomBoxShowsTheCurrentZoom)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  TfvPageView* view = form.ActiveTab()->View;
  // The zoom is set on the view itself and not by a command, so the box has to follow the view.
  view->SetZoom(1.37);
  EXPECT_EQ(form.ZoomCombo()->currentText(), "137%");
  form.ExecuteCommand("view.zoomin");
  // The size of a zoom step is not fixed here; the expected text is worked out from the view's own
  // value, rounded to whole percent.
  EXPECT_EQ(form.ZoomCombo()->currentText(), QString::number(std::lround(view->Zoom() * 100)) + "%");
  view->SetZoom(1.5);
  EXPECT_EQ(form.ZoomCombo()->currentText(), "150%");
  // A zoom that is also an entry of the list has to select that entry, not just show its text.
  EXPECT_EQ(form.ZoomCombo()->currentIndex(), form.ZoomCombo()->findText("150%"));
  // The first entry is the fit to the page width, a mode and not a fixed percentage, so the box
  // shows its name.
  form.ZoomCombo()->setCurrentIndex(0);
  EXPECT_EQ(view->ZoomMode(), zmFitWidth);
  EXPECT_EQ(form.ZoomCombo()->currentText(), "Seitenbreite");
  // The space before the percent sign is accepted, and the box then shows the value in its own
  // form, "80%".
  form.ZoomCombo()->lineEdit()->setText("80 %");
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(form.ZoomCombo()->lineEdit(), &key);
  EXPECT_DOUBLE_EQ(view->Zoom(), 0.8);
  EXPECT_EQ(form.ZoomCombo()->currentText(), "80%");
  form.CloseTab(form.ActiveTab());
  // Without a document there is no zoom in force, so the box is empty.
  EXPECT_EQ(form.ZoomCombo()->currentText(), "");
}

// Save dialogs (export, copies, parts) propose their file beside the active document.
TEST_F(MainShell, SaveDialogsOpenInTheDocumentsFolder)
{
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(QFile::copy(FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf", dir + "/bericht.pdf"));
  TfvMainForm form;
  // No document is open yet, so the bare name comes back unchanged.
  EXPECT_EQ(FvProposedSavePath("bericht.docx"), "bericht.docx");
  form.ExecuteCommand("file.openpath:" + dir + "/bericht.pdf");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  EXPECT_EQ(FvProposedSavePath("bericht.docx"), dir + "/bericht.docx");
  // A path that is already absolute is kept and not moved to the document's folder.
  EXPECT_EQ(FvProposedSavePath("/anderswo/x.pdf"), "/anderswo/x.pdf");
  form.ExecuteCommand("file.new");  // a document without a file: the working folder again
  EXPECT_EQ(FvProposedSavePath("neu.pdf"), "neu.pdf");
}

}  // namespace
