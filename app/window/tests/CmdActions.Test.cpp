// Batch actions: their JSON form and folder, the inputs of a run, a run with its summary, and
// the window's editor and runner driven with scripted answers.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.Actions.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

QString Tracemonkey() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

// The action folder and the scripted dialog answers outlive a single test, so both are reset
// before and after each one; the reset in SetUp also covers leftovers of a run that broke off
// before TearDown.
class Actions : public testing::Test {
protected:
  void SetUp() override
  {
    QDir(FvActionDir()).removeRecursively();
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
  }
  void TearDown() override
  {
    QDir(FvActionDir()).removeRecursively();
    FvScriptResetForTests();
  }
};

TEST_F(Actions, JsonKeepsEveryFieldButThePassword)
{
  TfvAction a = TfvAction::Default();
  EXPECT_EQ(a.StepCount(), 0);
  a.Name = "Ablage: Rechnungen/2026";
  a.RedactIban = true;
  a.PdfA = "3b";
  a.OptimizeDpi = 200;
  a.Password = "geheim";
  a.OutputFormat = "docx";
  a.Watermark = "Kopie \"intern\"";
  // Six fields besides the name are set, yet the count is 5: not every field that differs from its
  // default is a step.
  EXPECT_EQ(a.StepCount(), 5);
  FvSaveAction(a);
  // The characters ":" and "/" of the name become "_" in the file name.
  const QString file = FvActionDir() + "/Ablage_ Rechnungen_2026.json";
  ASSERT_TRUE(QFileInfo::exists(file));
  const QByteArray stored = FvTestReadFile(file);
  // The file starts with a UTF-8 byte order mark, is indented by two spaces and has the name as
  // its first key.
  EXPECT_TRUE(stored.startsWith("\xEF\xBB\xBF{\n  \"name\": "));
  EXPECT_FALSE(stored.contains("geheim"));
  // Loading takes the action's name, not the altered file name; the list of names below gives the
  // original spelling as well.
  const TfvAction b = FvLoadAction(a.Name);
  EXPECT_EQ(b.Name, a.Name);
  EXPECT_TRUE(b.RedactIban);
  EXPECT_EQ(b.PdfA, "3b");
  EXPECT_EQ(b.OptimizeDpi, 200);
  EXPECT_EQ(b.Watermark, a.Watermark);
  EXPECT_EQ(b.OutputFormat, "docx");
  EXPECT_TRUE(b.Password.isEmpty());
  EXPECT_EQ(FvActionNames(), QStringList{a.Name});
}

// Valid says whether FromJson must accept Text.
struct TJsonCase {
  const char* Name;
  const char* Text;
  bool Valid;
};

class ActionJson : public testing::TestWithParam<TJsonCase> {};

TEST_P(ActionJson, OnlyObjectsAreActionsAndMissingKeysTakeDefaults)
{
  // Both outcomes are checked: an invalid text that is accepted fails at the first expectation,
  // and a valid one that raises fails in the handler.
  try {
    const TfvAction a = TfvAction::FromJson(QString::fromUtf8(GetParam().Text));
    EXPECT_TRUE(GetParam().Valid);
    EXPECT_EQ(a.OutputFormat, "pdf");
    EXPECT_EQ(a.OptimizeDpi, 150);
  } catch (const Exception& e) {
    EXPECT_FALSE(GetParam().Valid);
    EXPECT_EQ(e.Message(), "Ungültige Aktionsdatei.");
  }
}

// "Array" is well-formed JSON but no object. "Sparse" has an unknown key, which must be ignored,
// and lacks the format and resolution, which must come out as "pdf" and 150. The case names become
// part of the test names, where gtest permits only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ActionJson,
                         testing::Values(TJsonCase{"Array", "[1, 2]", false}, TJsonCase{"NoJson", "name=x", false},
                                         TJsonCase{"Sparse", "{\"name\": \"x\", \"unbekannt\": 1}", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Actions, FoldersGiveTheirListedTypesAndFilesAreTakenAsGiven)
{
  const QString dir = FvTestTempDir();
  QDir().mkpath(dir + "/unter");
  // The subfolder and the upper-case extension check that a folder is searched recursively and
  // that types match regardless of case.
  ASSERT_TRUE(FvTestWriteFile(dir + "/unter/BERICHT.PDF", FvTestReadFile(Tracemonkey())));
  ASSERT_TRUE(FvTestWriteFile(dir + "/daten.dat", "x"));
  EXPECT_EQ(FvActionInputs({dir}), QStringList{dir + "/unter/BERICHT.PDF"});
  // The same .dat file that the folder search left out is kept when named directly, while a path
  // that does not exist is dropped without an error.
  EXPECT_EQ(FvActionInputs({dir + "/daten.dat", dir + "/fehlt.pdf"}), QStringList{dir + "/daten.dat"});
  // The unlisted file given directly fails on loading: an error line, the run goes on.
  TfvAction a = TfvAction::Default();
  a.Name = "Kopie";
  const QString out = FvTestTempDir();
  const QString summary = FvRunAction(a, {dir + "/daten.dat", dir + "/unter/BERICHT.PDF"}, out);
  EXPECT_TRUE(summary.startsWith("Aktion „Kopie“: 1 Dateien verarbeitet, 1 Fehler.\r\n\r\n")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("daten.dat: FEHLER – "));
  EXPECT_TRUE(summary.contains("BERICHT.PDF: BERICHT.pdf\r\n"));
  EXPECT_TRUE(QFileInfo::exists(out + "/BERICHT.pdf"));
}

TEST_F(Actions, CancellingBeforeTheThirdFileKeepsTwo)
{
  const QString in = FvTestTempDir();
  QStringList files;
  for (int i = 0; i < 5; ++i) {
    files.append(in + QString("/notiz%1.txt").arg(i));
    ASSERT_TRUE(FvTestWriteFile(files.back(), "Notiz"));
  }
  TfvAction a = TfvAction::Default();
  a.Name = "Text";
  const QString out = FvTestTempDir();
  // The index counts from 0, so setting the flag at 2 stops the run before the third file: notiz0
  // and notiz1 are written and stay. The files not reached are not counted as errors.
  const QString summary = FvRunAction(a, files, out, [](const QString&, int32_t AIndex, int32_t, bool& ACancel) {
    ACancel = AIndex == 2;
  });
  EXPECT_TRUE(summary.startsWith("Aktion „Text“: 2 Dateien verarbeitet, 0 Fehler.")) << summary.toStdString();
  EXPECT_TRUE(summary.endsWith("Abgebrochen.\r\n"));
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
}

TEST_F(Actions, PageNumbersSuffixAndPasswordReachTheOutput)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("qpdf");
  const QString in = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(in + "/brief.txt", "Sehr geehrte Damen und Herren"));
  TfvAction a = TfvAction::Default();
  a.Name = "Nummern";
  a.PageNumbers = true;
  a.Suffix = "_fertig";
  a.Password = "pw123";
  const QString out = FvTestTempDir();
  const QString summary = FvRunAction(a, {in + "/brief.txt"}, out);
  ASSERT_TRUE(summary.contains("brief.txt: brief_fertig.pdf")) << summary.toStdString();
  const QString result = out + "/brief_fertig.pdf";
  // The pair of checks shows that the password really protects the file: opening it without one
  // must fail, and with it the structure must be sound.
  EXPECT_NE(FvTestRunTool("qpdf", {"--check", result}).ExitCode, 0);  // no password given
  const TFvToolResult check = FvTestRunTool("qpdf", {"--password=pw123", "--check", result});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  const TFvToolResult text = FvTestRunTool("pdftotext", {"-upw", "pw123", result, "-"});
  EXPECT_TRUE(text.Stdout.contains("Seite 1 von 1")) << text.Stdout.toStdString();
  EXPECT_TRUE(text.Stdout.contains("Sehr geehrte"));
}

TEST_F(Actions, ARunNeverReplacesItsInput)
{
  const QString dir = FvTestTempDir();
  const QByteArray original = FvTestReadFile(Tracemonkey());
  ASSERT_TRUE(FvTestWriteFile(dir + "/vertrag.pdf", original));
  TfvAction a = TfvAction::Default();
  a.Name = "Schwärzen";
  a.RedactTerms = "the";
  // The output folder is the input's own folder, and with no suffix and the PDF format the target
  // would be the input itself. The run must report this as an error for the file and leave its
  // bytes unchanged.
  const QString summary = FvRunAction(a, {dir + "/vertrag.pdf"}, dir);
  EXPECT_TRUE(summary.contains("vertrag.pdf: FEHLER – „vertrag.pdf“ würde die Eingabedatei überschreiben."))
      << summary.toStdString();
  EXPECT_EQ(FvTestReadFile(dir + "/vertrag.pdf"), original);
}

// --- The window ---

TEST_F(Actions, RunWithoutActionsOnlyHints)
{
  TfvMainForm form;
  FvScriptAnswer({});
  form.ExecuteCommand("action.run");
  EXPECT_EQ(FvScriptMessages(),
            QStringList{"Info: Es gibt noch keine Aktion. Legen Sie zuerst unter „Aktionen bearbeiten“ eine an."});
}

TEST_F(Actions, EditorWritesTheRowsBack)
{
  TfvMainForm form;
  // Scripted answers are used in the order they are queued: the first picks the entry for a new
  // action, the second fills the 13 rows of the editor from top to bottom, and the third is for
  // the closing message. A row added or moved in the editor shifts the values here.
  FvScriptAnswer({"Neue Aktion …"});
  FvScriptAnswer({"  Ablage  ", "Ja", "Max;Muster", "Nein", "Ja", " Entwurf ", "Nein", "2b", "Nein", "Nein", "html",
                  "_neu", "Nein"});
  FvScriptAnswer({});  // saved
  form.ExecuteCommand("action.edit");
  ASSERT_EQ(FvScriptMessages(), QStringList{"Info: Aktion „Ablage“ gespeichert (6 Schritte)."})
      << form.LastError().toStdString();
  // The name was entered with blanks around it and is found without them; the watermark is trimmed
  // in the same way.
  TfvAction a = FvLoadAction("Ablage");
  EXPECT_TRUE(a.Sanitize);
  EXPECT_EQ(a.RedactTerms, "Max;Muster");
  EXPECT_EQ(a.Watermark, "Entwurf");
  EXPECT_EQ(a.PdfA, "2b");
  EXPECT_EQ(a.OutputFormat, "html");
  EXPECT_EQ(a.Suffix, "_neu");
  // Ocr holds text, not a flag; "Nein" in its row must leave it empty.
  EXPECT_TRUE(a.Ocr.isEmpty());

  // An action with only the IBAN flag shows "Ja" in the redaction row; saved unchanged, all
  // three flags are set, and an empty PDF/A level stays empty.
  a = TfvAction::Default();
  a.Name = "Iban";
  a.RedactIban = true;
  FvSaveAction(a);
  FvScriptAnswer({"Iban"});
  FvScriptAnswer({});  // every row as shown
  FvScriptAnswer({});
  form.ExecuteCommand("action.edit");
  const TfvAction b = FvLoadAction("Iban");
  EXPECT_TRUE(b.RedactEmail && b.RedactIban && b.RedactPhone);
  EXPECT_TRUE(b.PdfA.isEmpty());
  EXPECT_EQ(b.OutputFormat, "pdf");
}

TEST_F(Actions, RunnerShowsTheSummaryAndACancelledOutputRunsNothing)
{
  TfvAction a = TfvAction::Default();
  a.Name = "Kopie";
  FvSaveAction(a);
  const QString in = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(in + "/eins.txt", "Eins"));
  const QString out = FvTestTempDir();
  TfvMainForm form;
  // The answers follow the order of the questions: action and kind of input, then the input, then
  // the output folder. Cancelling the last one must end the command before anything is written.
  FvScriptAnswer({"Kopie", "Dateien wählen", ""});
  FvScriptAnswer({in + "/eins.txt"});
  FvScriptCancel();  // no output folder
  form.ExecuteCommand("action.run");
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

  // The second run takes the folder road instead: the input is the folder itself, and eins.txt is
  // found in it and written as eins.pdf.
  FvScriptAnswer({"Kopie", "Ordner wählen", ""});
  FvScriptAnswer({in});
  FvScriptAnswer({out});
  form.ExecuteCommand("action.run");
  EXPECT_TRUE(QFileInfo::exists(out + "/eins.pdf")) << form.LastError().toStdString();
  // The summary opens in a docking panel that becomes the active one. The ASSERT lines stop the
  // test before a null panel or a content of another type is used.
  TombDockPanel* panel = form.Dock()->ActivePanel();
  ASSERT_NE(panel, nullptr);
  auto* text = dynamic_cast<QPlainTextEdit*>(panel->Content());
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().startsWith("Aktion „Kopie“: 1 Dateien verarbeitet, 0 Fehler."));
}

}  // namespace
