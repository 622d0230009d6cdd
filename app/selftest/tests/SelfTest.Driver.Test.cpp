// The driver on a real main window: checks, cases, command steps, waiting, the closer, the
// output folder, the options and the reports.
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/window/FolvaneApp.PageView.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.Main.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <system_error>

#include <gtest/gtest.h>

namespace {

// The length is given explicitly, so exactly these three bytes are compared at the start of the
// log.
const QByteArray kBom("\xEF\xBB\xBF", 3);

// A driver over a fresh window whose start timer never fires: the test drives it by hand.
struct TDriverFixture {
  // The output folder is prepared before the driver is built on it. The timer is stopped in the
  // constructor, before a test can run the event loop.
  TDriverFixture()
  {
    Dir = FvTestTempDir() + QStringLiteral("/out");
    FvSelfTestPrepareDir(Dir);
    TfvSelfTestOptions o;
    o.Dir = Dir;
    o.Config = FvTestTempDir();
    Driver = std::make_unique<TfvSelfTest>(&Form, o);
    Driver->StartTimer()->stop();
  }
  // The scripted answers are shared by the whole process. Without the reset they would stay on for
  // the next test.
  ~TDriverFixture() { FvScriptResetForTests(); }
  QString Read(const QString& AName) const { return QString::fromUtf8(FvTestReadFile(Dir + u'/' + AName)); }

  // Declared before Driver because members are destroyed in reverse order: the driver, which was
  // given a pointer to the form, goes first.
  TfvMainForm Form;
  QString Dir;
  std::unique_ptr<TfvSelfTest> Driver;
};

}  // namespace

TEST(SelfTestDriver, ChecksCountAndFailedOnesAreLoggedWithTheirCase)
{
  TDriverFixture f;
  f.Driver->RunCase(QStringLiteral("Fall A"), {QStringLiteral("X.Y()")},
                    [&] {
                      f.Driver->Check(true, QStringLiteral("gut"));
                      f.Driver->Check(false, QStringLiteral("erstes Problem"));
                      f.Driver->Check(false, QStringLiteral("zweites Problem"));
                    },
                    QStringLiteral("Folvane-Endtest"));
  EXPECT_EQ(f.Driver->Passed(), 1);
  EXPECT_EQ(f.Driver->Failed(), 2);
  ASSERT_EQ(f.Driver->Cases().size(), 1u);
  EXPECT_EQ(f.Driver->Cases()[0].Failures, QStringList({"erstes Problem", "zweites Problem"}));
  // Two checks failed and the code is still 1, so it is a flag and not a count.
  EXPECT_EQ(f.Driver->ExitCode(), 1);
  const QString log = f.Read(QStringLiteral("selftest.txt"));
  EXPECT_TRUE(FvTestReadFile(f.Dir + QStringLiteral("/selftest.txt")).startsWith(kBom));
  // "(0." begins the line with the duration, so this also expects the case to take less than a
  // second.
  EXPECT_TRUE(log.contains(QStringLiteral("Fall A\r\n  FEHLER: erstes Problem\r\n  FEHLER: zweites Problem\r\n  (0.")));
  // The pattern has no multiline option, so ^ and $ span the whole file: one case without commands
  // leaves exactly one progress line.
  EXPECT_TRUE(f.Read(QStringLiteral("progress.txt")).contains(QRegularExpression(QStringLiteral("^ {0,7}\\d+ ms  Fall A\r\n$"))));
}

// A raised exception becomes one more failure of its case, while the passes counted before it
// stay: 2 from case B and 1 from case C make 3.
TEST(SelfTestDriver, AnExceptionEndsItsCaseAfterTheChecksBefore)
{
  TDriverFixture f;
  bool after = false;
  f.Driver->RunCase(QStringLiteral("Fall B"), {},
                    [&] {
                      f.Driver->Check(true, QStringLiteral("eins"));
                      f.Driver->Check(true, QStringLiteral("zwei"));
                      f.Driver->Doc();  // no tab: raises
                      after = true;
                    },
                    QStringLiteral("Folvane-Endtest"));
  f.Driver->RunCase(QStringLiteral("Fall C"), {}, [&] { f.Driver->Check(true, QStringLiteral("drei")); },
                    QStringLiteral("Folvane-Endtest"));
  EXPECT_FALSE(after);
  EXPECT_EQ(f.Driver->Passed(), 3);
  // For this exception type the entry names the class before the message.
  EXPECT_EQ(f.Driver->Cases()[0].Failures,
            QStringList({"Ausnahme EfvSelfTestSetup: kein aktives Dokument"}));
  EXPECT_TRUE(f.Driver->Cases()[1].Failures.isEmpty());
  EXPECT_TRUE(f.Driver->Log().contains(QRegularExpression(QStringLiteral("^  \\(\\d+\\.\\d s\\)$"))));
}

// An exception from the standard library is caught as well. Its entry starts with "Ausnahme: ",
// without a class name.
TEST(SelfTestDriver, ALibraryExceptionFailsItsCaseAndTheRunGoesOn)
{
  TDriverFixture f;
  f.Driver->RunCase(QStringLiteral("Fall D"), {},
                    [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
                    QStringLiteral("Folvane-Endtest"));
  f.Driver->RunCase(QStringLiteral("Fall E"), {}, [&] { f.Driver->Check(true, QStringLiteral("danach")); },
                    QStringLiteral("Folvane-Endtest"));
  ASSERT_EQ(f.Driver->Cases().size(), 2u);
  ASSERT_EQ(f.Driver->Cases()[0].Failures.size(), 1);
  EXPECT_TRUE(f.Driver->Cases()[0].Failures[0].startsWith(QStringLiteral("Ausnahme: ")));
  EXPECT_TRUE(f.Driver->Cases()[1].Failures.isEmpty());
  EXPECT_EQ(f.Driver->ExitCode(), 1);
}

// Exec counts as one check per command. The known command gives the pass, the unknown one a
// failure with the window's error in brackets.
TEST(SelfTestDriver, ExecPassesOnlyWhenTheWindowReportsNoError)
{
  TDriverFixture f;
  f.Driver->RunCase(QStringLiteral("Befehle"), {},
                    [&] {
                      f.Driver->Exec(QStringLiteral("view.theme:hell"));
                      f.Driver->Exec(QStringLiteral("gibtsnicht.aktion"));
                    },
                    QStringLiteral("Folvane-Endtest"));
  EXPECT_EQ(f.Driver->Passed(), 1);
  ASSERT_EQ(f.Driver->Cases()[0].Failures.size(), 1);
  const QString failure = f.Driver->Cases()[0].Failures[0];
  // The fixed text "gibtsnicht.aktion ohne Fehler (" has 31 characters and the closing bracket is
  // the 32nd, so a length above 32 proves that the brackets hold a message.
  EXPECT_TRUE(failure.startsWith(QStringLiteral("gibtsnicht.aktion ohne Fehler (")) && failure.endsWith(u')') &&
              failure.size() > 32)
      << failure.toStdString();
  const QString progress = f.Read(QStringLiteral("progress.txt"));
  // Both commands appear in the progress file, whether they worked or not.
  EXPECT_TRUE(progress.contains(QStringLiteral(" ms    > view.theme:hell\r\n")));
  EXPECT_TRUE(progress.contains(QStringLiteral(" ms    > gibtsnicht.aktion\r\n")));
}

// A queued call and a zero timer reach the event loop by different ways; a wait of 0 ms has to
// serve both.
TEST(SelfTestDriver, WaitRunsQueuedWorkAndTimers)
{
  TDriverFixture f;
  bool queued = false, timer = false;
  QMetaObject::invokeMethod(qApp, [&] { queued = true; }, Qt::QueuedConnection);
  QTimer::singleShot(0, [&] { timer = true; });
  f.Driver->Wait(0);  // at least one round of events
  EXPECT_TRUE(queued);
  EXPECT_TRUE(timer);
}

TEST(SelfTestDriver, ScriptedAnswersAreOnAndEmptiedBetweenCases)
{
  TDriverFixture f;
  // Already on before any case has run: building the driver is enough.
  EXPECT_TRUE(FvScriptActive());
  // Leaves one answer unused on purpose.
  f.Driver->RunCase(QStringLiteral("legt an"), {}, [] { FvScriptAnswer({QStringLiteral("x")}); },
                    QStringLiteral("Folvane-Endtest"));
  bool raised = false;
  f.Driver->RunCase(QStringLiteral("sieht nichts"), {},
                    [&] {
                      TScriptEntry e;
                      // Caught inside the case, because RunCase would otherwise turn the exception
                      // into a failure and the test could not tell what was raised.
                      try {
                        FvScriptNext(e);
                      } catch (const EfvScriptError&) {
                        raised = true;
                      }
                    },
                    QStringLiteral("Folvane-Endtest"));
  EXPECT_TRUE(raised) << "the answer of the first case never reaches the second";
}

// Class name and title both have to fit. The class is given in lower case here and still finds
// TfvAskForm; the 1 is the result the form ends with, equal to QDialog::Accepted.
TEST(SelfTestDriver, CloserEndsTheMatchingFormAfterInspectingIt)
{
  QDialog other, wanted;
  FvSetFormClass(&other, "TfvAboutForm");
  FvSetFormClass(&wanted, "TfvAskForm");
  wanted.setWindowTitle(QStringLiteral("Frage"));
  other.show();
  wanted.show();
  QWidget* seen = nullptr;
  TfvModalCloser closer(QStringLiteral("tfvaskform"), QStringLiteral("Frage"), 1, [&](QWidget* W) { seen = W; });
  // Ticked by hand, so the test needs no event loop and no waiting.
  closer.Tick();
  EXPECT_TRUE(closer.Found);
  EXPECT_EQ(seen, &wanted);
  EXPECT_FALSE(closer.Active());
  EXPECT_EQ(wanted.result(), QDialog::Accepted);
  EXPECT_FALSE(wanted.isVisible());
  EXPECT_TRUE(other.isVisible());
}

// Marks the exact limit: after 120 ticks without a match the closer still waits, and tick 121
// rejects the open modal form and ends the closer. Found stays false, which tells this end from a
// real match.
TEST(SelfTestDriver, CloserCancelsModalFormsAfter120TicksWithoutMatch)
{
  QDialog modal;
  modal.setModal(true);
  FvSetFormClass(&modal, "TfvAskForm");
  modal.setWindowTitle(QStringLiteral("anders"));
  modal.show();
  TfvModalCloser closer(QString(), QStringLiteral("Gibt es nicht"), 1);
  for (int i = 0; i < 120; ++i) closer.Tick();
  EXPECT_TRUE(closer.Active()) << "still waiting after 120 ticks";
  EXPECT_TRUE(modal.isVisible());
  closer.Tick();
  EXPECT_FALSE(closer.Found);
  EXPECT_FALSE(closer.Active());
  EXPECT_FALSE(modal.isVisible());
  EXPECT_EQ(modal.result(), QDialog::Rejected);
}

// No Config is set here, so Run records a single failed case instead of the catalogue.
TEST(SelfTestDriver, RunWithoutConfigIsTheOneEnvironmentCase)
{
  TfvMainForm form;
  TfvSelfTestOptions o;
  o.Dir = FvTestTempDir() + QStringLiteral("/env");
  FvSelfTestPrepareDir(o.Dir);
  TfvSelfTest driver(&form, o);
  driver.StartTimer()->stop();
  driver.Run();
  ASSERT_EQ(driver.Cases().size(), 1u);
  EXPECT_EQ(driver.Cases()[0].Name, u"Testumgebung");
  EXPECT_TRUE(driver.Cases()[0].Ids.isEmpty());
  EXPECT_EQ(driver.Cases()[0].Failures,
            QStringList({"Selbsttest nur mit --config=<Testordner> (Einstellungen sonst im Benutzerprofil)"}));
  EXPECT_EQ(driver.ExitCode(), 1);
  // This test builds its driver without the fixture, so it has to reset the scripted answers
  // itself.
  FvScriptResetForTests();
}

// --- Options and output folder ------------------------------------------------------------------

struct TOptionCase {
  const char* Name;
  QStringList Args;
  const char* Dir;  // relative to /start; empty: the default folder
  // The expected report path, already made absolute; empty when no report is asked for.
  const char* JUnit;
  // Whether --selftest was among the arguments; --junit alone doesn't count.
  bool Wanted;
};
class SelfTestOptionsTest : public testing::TestWithParam<TOptionCase> {};
// Relative paths are resolved against the start folder passed as the second argument, /start here.
TEST_P(SelfTestOptionsTest, ReadsTheSwitches)
{
  const TOptionCase& c = GetParam();
  const TfvSelfTestOptions o = TfvSelfTestOptions::FromArgs(c.Args, QStringLiteral("/start"));
  EXPECT_EQ(o.Wanted, c.Wanted);
  EXPECT_EQ(o.Dir, *c.Dir ? QString::fromUtf8(c.Dir) : FvSelfTestDefaultDir());
  EXPECT_EQ(o.JUnit, QString::fromUtf8(c.JUnit));
}
// Switch names are read without regard to case, and quotes around a value are dropped:
// --SELFTEST="mein Ordner" gives /start/mein Ordner. Of two report paths the later one counts, and
// an absolute path stays as it is. Without --selftest the report path is still read.
const TOptionCase kOptionCases[] = {
    {"Bare", {"--selftest"}, "", "", true},
    {"CapitalsAndQuotedBlank", {"--SELFTEST=\"mein Ordner\""}, "/start/mein Ordner", "", true},
    {"LaterJUnitWins", {"--selftest=a", "--junit=x.xml", "--JUNIT=/abs/y.xml"}, "/start/a", "/abs/y.xml", true},
    {"NoSwitch", {"--junit=x.xml"}, "", "/start/x.xml", false},
};
// The row name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestOptionsTest, testing::ValuesIn(kOptionCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SelfTestOutputFolder, DefaultIsPrivateToTheUser)
{
  const QString dir = FvSelfTestDefaultDir();
  EXPECT_FALSE(dir.startsWith(QStringLiteral("/tmp/Folvane-selftest")));
  EXPECT_TRUE(dir.endsWith(QStringLiteral("/Folvane-selftest")));
}

// The marker file decides whether a folder may be emptied. Follows it through four states: new,
// marked with old files, unmarked with files, and empty.
TEST(SelfTestOutputFolder, OnlyAMarkedFolderIsEmptied)
{
  const QString base = FvTestTempDir();
  // A new folder is made and marked.
  const QString fresh = base + QStringLiteral("/neu/tief");
  FvSelfTestPrepareDir(fresh);
  EXPECT_TRUE(QFile::exists(fresh + QStringLiteral("/.folvane-selftest")));
  // The mask leaves just the read bits of group and others, and both must be off.
  EXPECT_EQ(QFile::permissions(fresh) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  // A marked folder with old files is emptied.
  ASSERT_TRUE(FvTestWriteFile(fresh + QStringLiteral("/alt.txt"), "alt"));
  ASSERT_TRUE(QDir().mkpath(fresh + QStringLiteral("/sub/dir")));
  FvSelfTestPrepareDir(fresh);
  // QDir::Hidden is needed to see the marker, whose name starts with a dot. It has to be there
  // again after emptying, or the next run would be refused.
  EXPECT_EQ(QDir(fresh).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({".folvane-selftest"}));
  // A user's folder with files is refused and left as it was.
  const QString user = base + QStringLiteral("/eigene");
  ASSERT_TRUE(QDir().mkpath(user));
  ASSERT_TRUE(FvTestWriteFile(user + QStringLiteral("/brief.txt"), "wichtig"));
  // The refusal has to come before anything is written. A marker left behind here would let the
  // next call empty the user's folder.
  EXPECT_THROW(FvSelfTestPrepareDir(user), EfvSelfTestSetup);
  EXPECT_EQ(FvTestReadFile(user + QStringLiteral("/brief.txt")), "wichtig");
  EXPECT_FALSE(QFile::exists(user + QStringLiteral("/.folvane-selftest")));
  // An empty folder of the user's is fine.
  const QString empty = base + QStringLiteral("/leer");
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_NO_THROW(FvSelfTestPrepareDir(empty));
}

TEST(SelfTestOutputFolder, ADamagedSettingsFileIsRefused)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/cfg");
  // The folder itself doesn't exist yet either; missing settings are accepted.
  EXPECT_NO_THROW(FvSelfTestCheckConfig(dir));  // none yet
  ASSERT_TRUE(QDir().mkpath(dir));
  // A BOM before the JSON is accepted.
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/settings.json"), "\xEF\xBB\xBF{\"version\": 1}"));
  EXPECT_NO_THROW(FvSelfTestCheckConfig(dir));
  // Cut off inside a string, as after an interrupted write, so it can't be parsed.
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/settings.json"), "{\"version\": 1, \"recent\": [\""));
  EXPECT_THROW(FvSelfTestCheckConfig(dir), EfvSelfTestSetup);
}

// --- Catalogue -----------------------------------------------------------------------------------

TEST(SelfTestCatalogue, ADryDriverCollectsEveryCaseAndRunsNone)
{
  // A dry driver records name, step and ids of each case without calling its body, which is why no
  // check is counted.
  const std::unique_ptr<TfvSelfTest> dry = TfvSelfTest::CreateDry();
  dry->Run();
  ASSERT_EQ(dry->Cases().size(), 67u);
  EXPECT_EQ(dry->Passed() + dry->Failed(), 0);
  int empty = 0;
  // Indexes 0 to 65 are the main cases; the language case follows as number 66 and has its own
  // step name.
  for (size_t i = 0; i < 66; ++i) {
    EXPECT_EQ(dry->Cases()[i].Step, u"Folvane-Endtest");
    if (dry->Cases()[i].Ids.isEmpty()) ++empty;
    // Ids have the form of a call, such as "X.Y()".
    for (const QString& id : dry->Cases()[i].Ids) EXPECT_TRUE(id.contains(u'(') && id.endsWith(u')')) << id.toStdString();
  }
  EXPECT_EQ(empty, 7);
  EXPECT_EQ(dry->Cases()[66].Step, u"Folvane-Sprachtest");
  EXPECT_EQ(dry->Cases()[66].Ids.size(), 7);
}

struct TCatalogueRow { const char* Name; int Index; const char* Title; int Ids; };
class SelfTestCatalogueRowTest : public testing::TestWithParam<TCatalogueRow> {};
// RunMain collects the main cases without the language case, so valid indexes are 0 to 65. at()
// throws on a wrong index instead of reading past the end.
TEST_P(SelfTestCatalogueRowTest, TitleAndNumberOfIds)
{
  const std::unique_ptr<TfvSelfTest> dry = TfvSelfTest::CreateDry();
  dry->RunMain();
  const TfvCase& c = dry->Cases().at(size_t(GetParam().Index));
  EXPECT_EQ(c.Name, QString::fromUtf8(GetParam().Title));
  EXPECT_EQ(c.Ids.size(), GetParam().Ids);
}
// Index is the zero-based position in the run. Adding or moving a case shifts the rows behind it,
// and the totals in the tests around this one change with it.
const TCatalogueRow kCatalogueRows[] = {
    {"First", 0, "Oberfläche: Ribbon, Glyphen, Styles", 7},
    {"Resize", 3, "Fenstergröße ändern (flüssig)", 0},
    {"Drop", 13, "Datei auf das Fenster ziehen", 2},
    {"Capture", 18, "E-Rechnung: aus PDF erfassen (Erkennung, Dialog, Export)", 33},
    {"Commands", 37, "Dokumentbefehle: PDF-A und E-Rechnung", 84},
    {"SidePanels", 51, "Seitenfenster: eigene Instanzen über die Host-Schnittstelle", 34},
    {"Last", 65, "Schließen, Fenster, Layout", 1},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestCatalogueRowTest, testing::ValuesIn(kCatalogueRows),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SelfTestCatalogue, EveryCaseHasItsPlace)
{
  const std::vector<TfvCaseProc> procs = FvSelfTestMainCases();
  ASSERT_EQ(procs.size(), 66u);
  EXPECT_TRUE(procs[0] && procs[1] && procs[2] && procs[3] && procs[4] && procs[13]);
}

// --- Gestures and view probes ---------------------------------------------------------------------

TEST(SelfTestDriver, GesturesReachTheViewAsTheyWouldFromThePointer)
{
  // Uses a real document in a shown window, because the gestures go through the page view of the
  // active tab.
  TDriverFixture f;
  const QString pdf = f.Dir + QStringLiteral("/g.pdf");
  FvWriteSelfTestPdf(pdf);
  f.Form.resize(1200, 800);
  f.Form.show();
  f.Form.OpenFile(pdf);
  ASSERT_EQ(f.Form.TabCount(), 1) << f.Form.LastError().toStdString();
  TfvPageView& view = f.Driver->View();
  std::vector<TfvToolGesture> seen;
  // Takes the place of any handler set before, so the gestures end up in this list.
  view.OnGesture = [&seen](const TfvToolGesture& G) { seen.push_back(G); };
  // The tiny rectangle does not limit the highlight: the gesture arrives with more than two text
  // lines, among them the search word.
  f.Driver->Gesture(ntHighlight, 0, TpdfRect::Create(0, 0, 1, 1));
  // Ink makes one stroke of three points from the rectangle. It starts at X 350, has its middle
  // point at X (350 + 450) / 2 = 400 on the upper value Y 380, and ends back at Y 300.
  f.Driver->Gesture(ntInk, 0, TpdfRect::Create(350, 300, 450, 380));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Tool, ntHighlight);
  EXPECT_GT(seen[0].Lines.size(), 2u);
  EXPECT_TRUE(seen[0].SelectedText.contains(QStringLiteral("Suchwort"))) << seen[0].SelectedText.toStdString();
  // The highlight has to select text to fill its lines, and must not leave that selection in the
  // view.
  EXPECT_FALSE(view.HasSelection()) << "the selection is cleared again";
  EXPECT_TRUE(seen[1].Lines.empty());
  ASSERT_EQ(seen[1].Strokes.size(), 1u);
  ASSERT_EQ(seen[1].Strokes[0].size(), 3u);
  EXPECT_EQ(seen[1].Strokes[0][1].X, 400);
  EXPECT_EQ(seen[1].Strokes[0][1].Y, 380);
  EXPECT_EQ(seen[1].FromPt.X, 350);
  EXPECT_EQ(seen[1].ToPt.Y, 300);
  // The background probe: a view too small to hold its two sample points gives -1.
  EXPECT_GE(BackgroundLevel(view), 0);
  EXPECT_LE(BackgroundLevel(view), 765);
  // The fixed size overrides the window's layout, which would otherwise stretch the view again.
  view.setFixedSize(6, 40);
  EXPECT_EQ(BackgroundLevel(view), -1);
  f.Form.hide();
}

// --- Language samples ---------------------------------------------------------------------------

struct TSampleCase {
  const char* Name;
  const char* Pack;
  // False when the pack can't be parsed or its "messages" is not an object; no samples are
  // expected then.
  bool Readable;
  QStringList Keys;
  // Empty means that no format sample is expected, and HaveFormat must then be false.
  const char* FormatKey;
};
class SelfTestLanguageSamplesTest : public testing::TestWithParam<TSampleCase> {};
TEST_P(SelfTestLanguageSamplesTest, TakesTheFirstSuitableEntriesInPackOrder)
{
  const TfvLanguageSamples s = FvLanguageSamples(QByteArray(GetParam().Pack));
  EXPECT_EQ(s.Readable, GetParam().Readable);
  EXPECT_EQ(s.Keys, GetParam().Keys);
  EXPECT_EQ(s.FormatKey, QString::fromUtf8(GetParam().FormatKey));
  EXPECT_EQ(s.HaveFormat, *GetParam().FormatKey != 0);
}
// In the long row Zebra comes before Affe, so the pack's own order counts. Passed over are "M&aus"
// (has an &), "Hund" (same as its translation), "Katze\nzwei" (line break) and "Leer" (no
// translation). Igel and Bär make four, so Elch is left out. The format sample is the first key
// with a single %s: "Zahl %d" doesn't fit, "Name %s" does, and "Datei %s" comes too late. In the
// last row neither two %s nor a lone %d will do.
const TSampleCase kSampleCases[] = {
    {"NotJson", "{\"messages\": ", false, {}, ""},
    {"MessagesNoObject", "{\"messages\": []}", false, {}, ""},
    {"PackOrderNotSorted",
     "{\"messages\": {\"Zebra\": \"zebra\", \"Affe\": \"ape\", \"M&aus\": \"mouse\", \"Hund\": \"Hund\","
     " \"Katze\\nzwei\": \"cat\", \"Leer\": \"\", \"Igel\": \"hedgehog\", \"Bär\": \"bear\", \"Elch\": \"moose\","
     " \"Zahl %d\": \"number %d\", \"Name %s\": \"name %s\", \"Datei %s\": \"file %s\"}}",
     true, {"Zebra", "Affe", "Igel", "Bär"}, "Name %s"},
    {"NoFormatSample", "{\"messages\": {\"A\": \"a\", \"%s und %s\": \"%s and %s\", \"%d\": \"%d\"}}", true, {"A"}, ""},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestLanguageSamplesTest, testing::ValuesIn(kSampleCases),
                         [](const auto& I) { return std::string(I.param.Name); });
