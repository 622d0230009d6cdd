/*
 * Checks the message, input, file and colour dialogs, both answered by script and built directly
 * as forms. One table queues a scripted entry, runs a dialog function and compares its result,
 * written as a single string, with the expected text. A second table runs dialogs with no script
 * and expects the running test to be failed instead of a window that waits. The remaining tests
 * look at form layout, the colour controls, the text window and the theme colours. Script queue,
 * chosen style and dark-mode probe are shared by the program, so the tests put them back when they
 * are done.
 */
#include "app/window/FolvaneApp.Dialogs.h"

#include "app/shell/FolvaneApp.Busy.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Pictures of the dialogs for a look by eye; written beside the build.
void SavePng(QWidget& AWidget, const char* AName)
{
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-png");
  QDir().mkpath(dir);
  // The dialogs are drawn without having been shown, so the style has to be applied to the widget
  // explicitly before the picture is taken.
  AWidget.ensurePolished();
  EXPECT_TRUE(AWidget.grab().save(dir + u'/' + QLatin1String(AName) + QStringLiteral(".png")));
}

QString B(bool A) { return A ? "true" : "false"; }

// One row of the script table. Run folds the return value and the output parameters into one
// string separated by bars, so that a single comparison also catches an output that changed when
// it should not have.
struct TScriptCase {
  const char* Name;
  bool Cancel;
  QStringList Values;
  std::function<QString()> Run;
  const char* Expected;
};

// The first and last field start with a value and the password field is empty, so a case can tell
// a filled field from one that kept its start value. With the answers 1 and 2 the result is
// "true|1|2|z".
std::vector<TfvField> Three()
{
  return {TfvField::Text("A", "x"), TfvField::Password("B"), TfvField::Memo("C", "z")};
}

// The fields are taken by value because FvAsk writes the answers into them; a case cannot see the
// changes of another.
QString Ask(std::vector<TfvField> AFields)
{
  const bool ok = FvAsk("T", AFields);
  QString r = B(ok);
  for (const auto& f : AFields) r += u'|' + f.Value;
  return r;
}

// The colour is written as upper-case hex with its alpha part, so 0xFF1264A3 reads FF1264A3. In
// the table, a value that is no hex number still returns true but leaves the colour as it was.
QString Color(uint32_t AStart)
{
  uint32_t c = AStart;
  const bool ok = FvPickColor("Farbe", c);
  return B(ok) + u'|' + QString::number(c, 16).toUpper();
}

const TScriptCase kScriptCases[] = {
    {"AskFewerValuesFillFirstFields", false, {"1", "2"}, [] { return Ask(Three()); }, "true|1|2|z"},
    {"AskExtraValuesIgnored", false, {"1", "2", "3", "4"}, [] { return Ask(Three()); }, "true|1|2|3"},
    {"AskCancelled", true, {}, [] { return Ask(Three()); }, "false|x||z"},
    {"AskTextMemo", false, {"neu"},
     [] {
       QString v = "alt";
       const bool ok = FvAskText("T", "C", v, true);
       return B(ok) + u'|' + v;
     },
     "true|neu"},
    {"OpenSeveralFiles", false, {"/a.pdf", "/b.pdf"},
     [] {
       // Several chosen files come back in one string with a line break between the paths.
       QString files = "alt";
       const bool ok = FvOpenFile("Öffnen", FvFilterOpen(), files, true);
       return B(ok) + u'|' + files;
     },
     "true|/a.pdf\n/b.pdf"},
    {"OpenWithoutValue", false, {},
     [] {
       // The old content is cleared although nothing was chosen, so a caller cannot rely on its
       // start value after a false result.
       QString files = "alt";
       const bool ok = FvOpenFile("Öffnen", FvFilterPdf(), files, false);
       return B(ok) + u'|' + files;
     },
     "false|"},
    {"SaveTakesFirstValue", false, {"/o/x.pdf", "/o/y.pdf"},
     [] {
       // A save has one target: the first value is taken and the second is ignored, but the entry
       // counts as used up.
       QString name = "alt";
       const bool ok = FvSaveFile("Speichern", FvFilterPdf(), "/in/a.pdf", name);
       return B(ok) + u'|' + name;
     },
     "true|/o/x.pdf"},
    {"SaveCancelled", true, {},
     [] {
       // A cancelled save empties the name as well; neither the old value nor the proposed path
       // comes back.
       QString name = "alt";
       const bool ok = FvSaveFile("Speichern", FvFilterPdf(), "/in/a.pdf", name);
       return B(ok) + u'|' + name;
     },
     "false|"},
    {"FolderEmptyValueKeepsFolder", false, {""},
     [] {
       // An empty folder counts as cancelled and, unlike the file dialogs, leaves the start value
       // in place.
       QString folder = "/start";
       const bool ok = FvSelectFolder("Ordner", folder);
       return B(ok) + u'|' + folder;
     },
     "false|/start"},
    {"FolderChosen", false, {"/d"},
     [] {
       QString folder = "/start";
       const bool ok = FvSelectFolder("Ordner", folder);
       return B(ok) + u'|' + folder;
     },
     "true|/d"},
    {"ColorHexWithHashes", false, {"##1264a3"}, [] { return Color(0xFF000000); }, "true|FF1264A3"},
    {"ColorWordLeavesColour", false, {"red"}, [] { return Color(0xFF00FF00); }, "true|FF00FF00"},
    {"ColorCancelled", true, {}, [] { return Color(0xFF00FF00); }, "false|FF00FF00"},
    {"ConfirmWithoutValue", false, {}, [] { return B(FvConfirm("?")); }, "true"},
    {"ConfirmJaAnyCase", false, {"JA"}, [] { return B(FvConfirm("?")); }, "true"},
    {"ConfirmOtherWord", false, {"nein"}, [] { return B(FvConfirm("?")); }, "false"},
    {"ConfirmCancelled", true, {}, [] { return B(FvConfirm("?")); }, "false"},
    {"ConfirmCancelNein", false, {"NEIN"}, [] { return QString::number(FvConfirmCancel("?")); }, "4"},
    {"ConfirmCancelOther", false, {"egal"}, [] { return QString::number(FvConfirmCancel("?")); }, "3"},
    {"ConfirmCancelCancelled", true, {}, [] { return QString::number(FvConfirmCancel("?")); }, "2"},
    {"QuitNein", false, {"Nein"},
     [] {
       // The flag starts as true and comes back as false in both quit cases, so it is written
       // whether the answer is yes or no.
       bool again = true;
       const bool ok = FvConfirmQuit("Folvane", again);
       return B(ok) + u'|' + B(again);
     },
     "false|false"},
    {"QuitYes", false, {},
     [] {
       bool again = true;
       const bool ok = FvConfirmQuit("Folvane", again);
       return B(ok) + u'|' + B(again);
     },
     "true|false"},
    {"InfoRecorded", false, {},
     [] {
       // A plain message also uses up one queue entry, here one without values, and is recorded
       // with its kind in front.
       FvInfo("Hallo");
       return FvScriptMessages().join(u'/');
     },
     "Info: Hallo"},
    {"ErrorRecorded", false, {},
     [] {
       FvError("Weh");
       return FvScriptMessages().join(u'/');
     },
     "Fehler: Weh"},
};

}  // namespace

// Recorded messages and queued entries would otherwise reach the next case. The reset afterwards
// also turns script mode off for later tests that count on unscripted dialogs.
class FvDialogScriptTest : public testing::TestWithParam<TScriptCase> {
protected:
  void SetUp() override { FvScriptResetForTests(); }
  void TearDown() override { FvScriptResetForTests(); }
};

TEST_P(FvDialogScriptTest, ScriptedAnswerOpensNoWindow)
{
  const TScriptCase& c = GetParam();
  if (c.Cancel) {
    FvScriptCancel();
  } else {
    // An empty list still queues an entry: ConfirmWithoutValue gets a yes from it, whereas an
    // empty queue would raise.
    FvScriptAnswer(c.Values);
  }
  EXPECT_EQ(c.Run(), QString::fromUtf8(c.Expected));
  // A modal depth of zero shows that no dialog was left open.
  EXPECT_EQ(FvModalDepth(), 0);
  // Each call took exactly its one entry: the next one finds the queue empty.
  EXPECT_THROW(FvConfirm("?"), EfvScriptError);
}

INSTANTIATE_TEST_SUITE_P(Window, FvDialogScriptTest, testing::ValuesIn(kScriptCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvDialogs, EmptyQueueRaisesTheSelfTestMessage)
{
  FvScriptResetForTests();
  // Queueing an entry and then clearing the queue turns script mode on with nothing in it. A reset
  // alone would leave the mode off, and the message would take the unscripted path.
  FvScriptAnswer({});
  FvScriptClear();
  try {
    // An exception is the expected way out, so reaching FAIL is the error. The catch block is
    // needed because the exact message is compared, not just the type.
    FvInfo("x");
    FAIL();
  } catch (const EfvScriptError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Selbsttest: keine vorbereitete Antwort für eine Rückfrage."));
  }
  // Running out of answers does not end script mode.
  EXPECT_TRUE(FvScriptActive());
  FvScriptResetForTests();
}

// Under the test runner a dialog without a scripted answer never waits for a person: it fails
// the running test with its title and text and counts as cancelled.
struct TUnscriptedCase {
  const char* Name;
  std::function<bool()> Run;  // true when the dialog was answered as if accepted
  // Has to occur somewhere in the reported failure; the whole message is not compared.
  const char* Text;
};

// Error and Info have no answer to give and return a fixed false. ConfirmCancel counts as accepted
// for any result but mrCancel.
const TUnscriptedCase kUnscriptedCases[] = {
    {"Error", [] { FvError("Die Datei fehlt."); return false; }, "Die Datei fehlt."},
    {"Info", [] { FvInfo("Gespeichert."); return false; }, "Gespeichert."},
    {"Confirm", [] { return FvConfirm("Wirklich löschen?"); }, "Wirklich löschen?"},
    {"ConfirmCancel", [] { return FvConfirmCancel("Änderungen speichern?") != mrCancel; }, "Änderungen speichern?"},
    {"Ask",
     [] {
       std::vector<TfvField> f{TfvField::Text("Titel", "")};
       return FvAsk("Eigenschaften", f);
     },
     "Eigenschaften"},
    {"OpenFile",
     [] {
       QString files;
       return FvOpenFile("Öffnen", FvFilterPdf(), files, false);
     },
     "Öffnen"},
    {"SaveFile",
     [] {
       // Here the proposed path is expected instead of the title, so the failure has to tell which
       // file was about to be saved.
       QString file;
       return FvSaveFile("Speichern unter", FvFilterPdf(), "/tmp/a.pdf", file);
     },
     "/tmp/a.pdf"},
    {"SelectFolder",
     [] {
       QString folder = "/tmp";
       return FvSelectFolder("Ordner wählen", folder);
     },
     "Ordner wählen"},
    {"PickColor",
     [] {
       uint32_t color = 0xFF000000;
       return FvPickColor("Farbe", color);
     },
     "Farbe"},
    {"Quit",
     [] {
       bool dontAsk = false;
       return FvConfirmQuit("Folvane", dontAsk);
     },
     "Folvane"},
};

class FvUnscriptedDialogTest : public testing::TestWithParam<TUnscriptedCase> {
protected:
  void SetUp() override { FvScriptResetForTests(); }
};

TEST_P(FvUnscriptedDialogTest, FailsTheTestWithItsTextAndCountsAsCancelled)
{
  bool accepted = true;
  // The macro catches the failure the dialog adds, so this test passes exactly when the dialog
  // reports one with the given text. accepted starts as true, so a Run that gave no result could
  // not pass as cancelled.
  EXPECT_NONFATAL_FAILURE(accepted = GetParam().Run(), GetParam().Text);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(FvModalDepth(), 0) << "no modal loop ran";
}

INSTANTIATE_TEST_SUITE_P(Window, FvUnscriptedDialogTest, testing::ValuesIn(kUnscriptedCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Run only by the test below, in a child process: a test that meets an error it did not expect.
TEST(FvDialogs, DISABLED_MeetsAnUnexpectedError)
{
  FvScriptResetForTests();
  FvError("Die Vorlage fehlt: vorlage.pdf");
}

TEST(FvDialogs, AnUnexpectedDialogFailsItsTestProgramInsteadOfWaiting)
{
  // The program starts itself again with a filter for the disabled test. Its failure then stays in
  // the child process and can be read from the exit code and the output.
  const TFvToolResult r = FvTestRunTool(
      QCoreApplication::applicationFilePath(),
      {"--gtest_filter=FvDialogs.DISABLED_MeetsAnUnexpectedError", "--gtest_also_run_disabled_tests"});
  // Exit code 1 is what a googletest program returns when a test failed, so the unexpected error
  // reached the runner.
  EXPECT_EQ(r.ExitCode, 1) << r.Stdout.toStdString();
  EXPECT_TRUE(r.Stdout.contains("unscripted dialog \"Folvane\": Die Vorlage fehlt: vorlage.pdf")) << r.Stdout.toStdString();
}

TEST(FvDialogs, SaveAppendsTheProposedExtensionAndFiltersConvert)
{
  // The extension of the proposal is added only to a name that has none. A typed .txt stays even
  // though the proposal ends in .pdf.
  EXPECT_EQ(FvSaveFileResult("/home/u/Summary", "/Out/Report.pdf"), "/home/u/Summary.pdf");
  EXPECT_EQ(FvSaveFileResult("/home/u/Summary.txt", "/Out/Report.pdf"), "/home/u/Summary.txt");
  EXPECT_EQ(FvFilterToQt(FvFilterPdf()), "PDF-Dateien (*.pdf);;Alle Dateien (*)");
  EXPECT_EQ(FvFilterToQt(FvFilterImage()), "Bilder (*.png *.jpg *.jpeg)");
}

TEST(FvDialogs, AskFormLayoutAndWriteBack)
{
  // Two fields are edge cases on purpose: a choice whose value is not in its list, and a choice
  // with no items at all.
  std::vector<TfvField> fields{TfvField::Text("Titel", "Bericht"), TfvField::Password("Kennwort"),
                               TfvField::Choice("Format", {"PDF/A-2b", "PDF/A-3b"}, "unbekannt"),
                               TfvField::Choice("Leer", {}, "bleibt"),
                               TfvField::Folder("Ziel", "/tmp", "/home"), TfvField::Memo("Notiz", "Zeile 1\nZeile 2")};
  // The expected height works out as 16 + 280 + 140 + 52 = 488, so a new field type or row height
  // changes this sum.
  TfvAskForm form("Export", fields);
  // 16 + text 56 + password 56 + choice 56 + choice 56 + folder 56 + memo 140, buttons +52.
  EXPECT_EQ(form.size(), QSize(452, 16 + 5 * 56 + 140 + 52));
  auto* choice = qobject_cast<QComboBox*>(form.Editors()[2]);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->currentText(), "PDF/A-2b");  // a value not among the choices selects the first
  EXPECT_EQ(qobject_cast<QLineEdit*>(form.Editors()[1])->echoMode(), QLineEdit::Password);
  qobject_cast<QLineEdit*>(form.Editors()[0])->setText("Neu");
  // Editors and fields are matched by position, so the vector must keep the order it had when the
  // form was built.
  form.WriteBack(fields);
  EXPECT_EQ(fields[0].Value, "Neu");
  // The unknown value is replaced by the first choice even though nobody touched the box.
  EXPECT_EQ(fields[2].Value, "PDF/A-2b");
  EXPECT_EQ(fields[3].Value, "bleibt");  // no items: nothing written back
  EXPECT_EQ(fields[5].Value, "Zeile 1\nZeile 2");
  SavePng(form, "ask");
}

TEST(FvDialogs, ColourDialogHexField)
{
  TfvColorDialog dialog("Farbe wählen", 0xFF1264A3);
  TfvColorPickLink* link = dialog.Link();
  // The mask drops the alpha part; the hex field shows just red, green and blue.
  EXPECT_EQ(link->Color() & 0xFFFFFF, 0x1264A3u);
  EXPECT_EQ(link->Hex()->text(), "#1264A3");
  const int thumbX = link->Thumb()->x();
  link->Hex()->setText("#12AB");
  link->HexChange();
  EXPECT_EQ(link->Color() & 0xFFFFFF, 0x1264A3u);  // four digits change nothing
  link->Hex()->setText("#12AB34");
  link->HexChange();
  // A complete value also moves the thumb, so the field and the bar stay in step.
  EXPECT_NE(link->Thumb()->x(), thumbX);
  const uint32_t c = link->Color();
  // One step of tolerance per channel allows for rounding when the colour is converted for the
  // controls and back.
  EXPECT_NEAR(int((c >> 16) & 0xFF), 0x12, 1);
  EXPECT_NEAR(int((c >> 8) & 0xFF), 0xAB, 1);
  EXPECT_NEAR(int(c & 0xFF), 0x34, 1);
  link->BarDown(0);  // red end of the bar
  link->BarUp();
  // Position 0 puts the left edge of the thumb at 16 - 13 = 3.
  EXPECT_EQ(link->Thumb()->x(), 16 - 13);
  EXPECT_TRUE(link->Hex()->text().startsWith('#'));
  link->SetColor(0xFF1264A3);
  SavePng(dialog, "color");
}

TEST(FvDialogs, QuitFormAndTextWindow)
{
  TfvQuitForm quit("Folvane");
  EXPECT_EQ(quit.windowTitle(), "Folvane beenden");
  EXPECT_EQ(quit.size(), QSize(420, 150));
  EXPECT_FALSE(quit.DontAsk()->isChecked());
  SavePng(quit, "quit");
  // The long text must not stretch the window: it keeps its fixed start size and can be made
  // smaller down to the minimum.
  const auto text = FvBuildTextWindow("Lizenz", QString("Lange Zeile mit vielen Wörtern. ").repeated(80));
  EXPECT_EQ(text->size(), QSize(960, 720));
  EXPECT_EQ(text->minimumSize(), QSize(480, 320));
  SavePng(*text, "text");
}

TEST(FvDialogs, ThemeAdjustsInputAndButtonHeights)
{
  QWidget form;
  form.resize(400, 300);
  auto* edit = new QLineEdit(&form);
  edit->setGeometry(10, 100, 200, 24);
  auto* tall = new QPushButton("Hoch", &form);
  tall->setGeometry(10, 150, 100, 44);
  auto* small = new QPushButton("Klein", &form);
  small->setGeometry(10, 200, 100, 30);
  FvThemeAufObjektAnwenden(&form);
  // The field grows from 24 to 28 and moves up by half the difference, 100 - 4 / 2 = 98, so its
  // middle stays at 112 beside its label.
  EXPECT_EQ(edit->geometry(), QRect(10, 98, 200, 28));
  // The button height is raised to 32 where it is lower, but a taller button is not shrunk.
  EXPECT_EQ(tall->height(), 44);
  EXPECT_EQ(small->height(), 32);
  // Applying the theme again must not move the field by another two pixels, or controls would
  // creep upwards with each style change.
  FvThemeAufObjektAnwenden(&form);  // a second pass changes nothing
  EXPECT_EQ(edit->geometry(), QRect(10, 98, 200, 28));
}

TEST(FvDialogs, DarkStyleRecolours)
{
  // A fixed answer makes the result independent of the desktop the test runs on.
  FvSetSystemDunkelProbe([] { return false; });
  ASSERT_TRUE(FvThemeAnwenden(vsDunkel, false));
  EXPECT_TRUE(FvThemeIstDunkel());
  EXPECT_TRUE(FvThemeFehler().isEmpty());
  TfvQuitForm quit("Folvane");
  EXPECT_EQ(quit.palette().color(QPalette::Window), QColor::fromRgba(kFvPaletteDunkel.Inhalt));
  SavePng(quit, "quit-dark");
  TfvColorDialog color("Farbe wählen", 0xFF00A7E1);
  SavePng(color, "color-dark");
  // The style belongs to the whole program, so the light one is put back for the tests that
  // follow.
  ASSERT_TRUE(FvThemeAnwenden(vsHell, false));
  FvSetSystemDunkelProbe({});
}

TEST(FvDialogs, RibbonTakesThePaletteColours)
{
  FvSetSystemDunkelProbe([] { return true; });
  FvThemeSetAktuell(vsSystem);  // automatic, the desktop asks for dark
  TOmbRibbonStyler styler;
  TOmbRibbon ribbon;
  FvThemeRibbon(&styler, &ribbon);
  EXPECT_EQ(styler.Style(), zrsCustom);
  EXPECT_EQ(styler.TextColor(), 0xFFF4F4F4u);
  EXPECT_EQ(styler.ButtonAccentColor(), 0xFF4F9EE3u);
  EXPECT_EQ(styler.HeaderColor(), kFvPaletteDunkel.Kopf);
  EXPECT_EQ(ribbon.MacTheme(), rmtSystem);  // the chosen style, not the effective one
  EXPECT_EQ(ribbon.HeaderTextColor(), 0xFFFFFFFFu);
  // The probe still reports a dark desktop, so the light colours below show that an explicit
  // choice wins over it.
  FvThemeSetAktuell(vsHell);
  // The ribbon may be null; the styler is coloured all the same.
  FvThemeRibbon(&styler, nullptr);
  EXPECT_EQ(styler.Style(), zrsStyle2026White);
  EXPECT_EQ(styler.TextColor(), kFvPaletteHell.Text);
  EXPECT_EQ(styler.ButtonAccentColor(), kFvPaletteHell.Akzent);
  FvSetSystemDunkelProbe({});
}
