// The "invoice" group of the main window on a hybrid PDF, an XML invoice and a PDF without an
// invoice; the automatic capture of a printed invoice and the capture settings.
#include "app/window/FolvaneApp.CmdInvoice.h"
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "einvoice/model/tests/support/ombEInvoice.CaptureFixture.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The sample paths are functions, so the corpus folder is asked for at each call and not while
// static objects are still being set up. Tests that need an output file take its path from
// TempFile and leave these samples as input.
QString Hybrid() { return FvTestCorpusDir() + "/zugferd-corpus/XML-Rechnung/FX/XRECHNUNG_Einfach.pdf"; }
QString UblXml() { return FvTestCorpusDir() + "/en16931-cen/ubl/examples/ubl-tc434-example1.xml"; }
QString CiiXml() { return FvTestCorpusDir() + "/en16931-cen/cii/examples/CII_business_example_01.xml"; }
QString Plain() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

// Deletes a leftover of the same name, so a file found there after a command was written during
// the current test. Asking twice for one name therefore gives the same path and drops the first
// file.
QString TempFile(const QString& AName)
{
  const QString dir = FvTestTempDir() + "/rechnung";
  QDir().mkpath(dir);
  const QString path = dir + "/" + AName;
  QFile::remove(path);
  return path;
}

// Works through TempFile because QFile::copy does not overwrite an existing target; without the
// removal a second run would go on with the old copy.
QString CopyOf(const QString& ASource, const QString& AName)
{
  const QString target = TempFile(AName);
  QFile::copy(ASource, target);
  return target;
}

// Reads the file itself instead of asking FvSettings, so a value that reached only the memory is
// noticed. A file that cannot be opened or holds no JSON object gives an empty object, whose
// values read as empty strings. A leading UTF-8 mark is cut off first.
QJsonObject SettingsOnDisk()
{
  QFile f(QDir(FvSettings().Directory()).filePath("settings.json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  return QJsonDocument::fromJson(data).object();
}

// What the capture form was opened with.
struct TFormCall {
  int Count = 0;
  // Borrowed pointer to the document handed to the form; the tests compare it with the tab's
  // document and never free it.
  TfvDocument* Doc = nullptr;
  QByteArray Bytes;
  // Kept after the command has returned, so a test can play the form's part later and hand over a
  // finished invoice.
  TfvCaptureOpenProc Open;
};

class InvoiceCommands : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});  // scripted: no dialog opens
    FvScriptClear();
    FvSetCaptureFormOpener([this](TfvDocument& ADoc, const QByteArray& ABytes, const QString&, const TfvCaptureOpenProc& AOpen) {
      ++Form.Count;
      Form.Doc = &ADoc;
      Form.Bytes = ABytes;
      Form.Open = AOpen;
    });
  }
  void TearDown() override
  {
    // Opener and recognizer are installed globally while googletest builds a new fixture for each
    // test. Left in place, the lambdas would point to a destroyed fixture when the next window
    // calls them.
    FvSetCaptureFormOpener({});
    FvSetCaptureRecognizer({});
    FvScriptResetForTests();
  }
  void Open(TfvMainForm& AForm, const QString& AFile)
  {
    // Goes through the command and not through a loader, so the file arrives in a tab as it would
    // for a user. A failed ASSERT here leaves only this helper; the calling test still runs on.
    AForm.ExecuteCommand("file.openpath:" + AFile);
    ASSERT_EQ(AForm.LastError(), QString());
    ASSERT_GE(AForm.TabCount(), 1);
  }
  TFormCall Form;
};

// --- Refusals ---

struct TRefusal {
  const char* Name;
  // Index into the files array of GiveTheirMessage; a changed order there changes the meaning of
  // the rows.
  int File;  // 0 none, 1 hybrid, 2 XML, 3 PDF without invoice
  const char* Command;
  const char* Error;
};

// The same command is refused for different reasons depending on what is open. The row with an
// unknown action expects the message about the missing invoice, so that check comes before the
// action name matters. The row in capitals has a readable invoice and an empty error: the name is
// compared case-sensitively and nothing happens.
const TRefusal kRefusals[] = {
    {"ShowXmlWithoutDocument", 0, "invoice.showxml", "Kein Dokument geöffnet."},
    {"EmbedWithoutDocument", 0, "invoice.embed", "Kein Dokument geöffnet."},
    {"FromPdfWithoutDocument", 0, "invoice.frompdf", "Kein Dokument geöffnet."},
    {"ShowXmlOfPlainPdf", 3, "invoice.showxml", "Das Dokument enthält keine lesbare E-Rechnung."},
    {"ReportOfPlainPdf", 3, "invoice.report", "Das Dokument enthält keine lesbare E-Rechnung."},
    {"VisualOfPlainPdf", 3, "invoice.visual", "Das Dokument enthält keine lesbare E-Rechnung."},
    {"EditOfPlainPdf", 3, "invoice.edit", "Das Dokument enthält keine E-Rechnung."},
    {"FromPdfOfXml", 2, "invoice.frompdf", "Bitte eine PDF-Rechnung öffnen."},
    {"UnknownActionOfPlainPdf", 3, "invoice.gibtsnicht", "Das Dokument enthält keine lesbare E-Rechnung."},
    {"CapitalsDoNothing", 1, "invoice.VALIDATE", ""},
};

class InvoiceRefusals : public InvoiceCommands, public testing::WithParamInterface<TRefusal> {};

TEST_P(InvoiceRefusals, GiveTheirMessage)
{
  const TRefusal& r = GetParam();
  TfvMainForm form;
  const QString files[] = {QString(), Hybrid(), UblXml(), Plain()};
  // Zero skips the opening, so the empty first entry of the array is not used as a path. The tab
  // count is taken afterwards and is therefore the right base for the rows with and without a
  // document.
  if (r.File) Open(form, files[r.File]);
  const int tabs = form.TabCount();
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand(QString::fromLatin1(r.Command));
  // The answer for the box had to be queued beforehand, since the box asks while the command is
  // still running. After that a refusal must leave its text in LastError, the tabs as they were
  // and the capture form closed.
  EXPECT_EQ(form.LastError(), QString::fromUtf8(r.Error));
  EXPECT_EQ(form.TabCount(), tabs);
  EXPECT_EQ(Form.Count, 0);
}

// The row name becomes the end of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, InvoiceRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<TRefusal>& AInfo) { return std::string(AInfo.param.Name); });

// --- Installed actions ---

// Without an installed action the window's own runs: each begins with a file or folder dialog,
// and a cancelled one ends the command without a message; the argument is ignored.
TEST_F(InvoiceCommands, OwnActionsRunWithoutAnInstalledOne)
{
  TfvMainForm form;
  for (const char* command : {"invoice.batch", "invoice.sign:egal", "invoice.verifysig"}) {
    // One cancel is queued per command, right before it, because each of the three asks with its
    // own dialog. The message list is checked in each round, so a box shown by an earlier command
    // would also fail the later ones.
    FvScriptCancel();
    form.ExecuteCommand(QString::fromLatin1(command));
    EXPECT_EQ(form.LastError(), QString()) << command;
    EXPECT_TRUE(FvScriptMessages().isEmpty()) << command;
  }
}

TEST_F(InvoiceCommands, InstalledActionsGetTheForm)
{
  TfvMainForm form;
  QStringList seen;
  // Taken out again however the test ends: the table outlives it, the lambdas do not.
  struct TUninstall {
    ~TUninstall()
    {
      for (const char* action : {"batch", "sign", "verifysig"}) FvSetInvoiceAction(QString::fromLatin1(action), {});
    }
  } uninstall;
  for (const char* action : {"batch", "sign", "verifysig"})
    FvSetInvoiceAction(QString::fromLatin1(action), [&, action](TfvMainForm& AForm, TfvDocument* ADoc) {
      EXPECT_EQ(&AForm, &form);
      seen << QString::fromLatin1(action) + (ADoc ? "+doc" : "");
    });
  form.ExecuteCommand("invoice.batch");
  Open(form, UblXml());
  form.ExecuteCommand("invoice.sign");
  form.ExecuteCommand("invoice.verifysig");
  EXPECT_EQ(form.LastError(), QString());
  // No entry ends in "+doc". The first command runs without a document, but the other two run with
  // the UBL file open and still get a null pointer: an open XML invoice is not passed on to these
  // actions.
  EXPECT_EQ(seen, QStringList({"batch", "sign", "verifysig"}));
}

// --- Showing, saving, reporting ---

TEST_F(InvoiceCommands, ShowXmlOpensAnIndentedTextPanelThatXmllintReads)
{
  FV_REQUIRE_TOOL("xmllint");
  TfvMainForm form;
  Open(form, Hybrid());
  form.ExecuteCommand("invoice.showxml");
  ASSERT_EQ(form.LastError(), QString());
  TombDockPanel* panel = form.Dock()->ActivePanel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->Id().startsWith("text_"));
  EXPECT_EQ(panel->Caption(), "XML – XRECHNUNG_Einfach.pdf");
  // The editor carries the panel's id as its object name. The id is looked up at run time because
  // just its prefix "text_" is fixed here.
  auto* memo = form.Dock()->findChild<QPlainTextEdit*>(panel->Id());
  ASSERT_TRUE(memo);
  const QString text = memo->toPlainText();
  EXPECT_TRUE(text.contains("\n  <")) << "not indented";
  // The text is taken from the widget and encoded again, so xmllint judges what the user sees and
  // could copy, not the bytes embedded in the PDF. Exit code 0 means it is still well-formed after
  // the indenting.
  const QString out = TempFile("gezeigt.xml");
  ASSERT_TRUE(FvTestWriteFile(out, text.toUtf8()));
  EXPECT_EQ(FvTestRunTool("xmllint", {"--noout", out}).ExitCode, 0);
  EXPECT_TRUE(text.contains("CrossIndustryInvoice"));
}

TEST_F(InvoiceCommands, SaveXmlWritesTheEmbeddedFileAsPdfdetachSeesIt)
{
  FV_REQUIRE_TOOL("pdfdetach");
  TfvMainForm form;
  Open(form, Hybrid());
  const QString target = TempFile("gespeichert.xml");
  FvScriptAnswer({target});
  form.ExecuteCommand("invoice.savexml");
  ASSERT_EQ(form.LastError(), QString());
  // The name comes from the parsed document and serves only to name the comparison file. An empty
  // one would mean that no embedded invoice was found.
  const QString name = form.ActiveTab()->Doc->Hybrid().FileName;
  ASSERT_FALSE(name.isEmpty());
  const QString detached = TempFile("detached-" + name);
  // The tool reads the sample itself, so the expected bytes do not pass through the program under
  // test. It takes attachment number 1, which has to be the invoice in this sample.
  ASSERT_EQ(FvTestRunTool("pdfdetach", {"-save", "1", "-o", detached, Hybrid()}).ExitCode, 0);
  // Compared byte for byte: saving must not indent or re-encode the XML, unlike the text panel,
  // which shows it indented.
  EXPECT_EQ(FvTestReadFile(target), FvTestReadFile(detached));
  // A cancelled dialog writes nothing and says nothing.
  const QString other = TempFile("abgebrochen.xml");
  FvScriptCancel();
  form.ExecuteCommand("invoice.savexml");
  EXPECT_EQ(form.LastError(), QString());
  EXPECT_FALSE(QFileInfo::exists(other));
}

struct TReportCase {
  const char* Name;
  const char* File;
  bool Text;
};

class InvoiceReports : public InvoiceCommands, public testing::WithParamInterface<TReportCase> {};

TEST_P(InvoiceReports, TheExtensionChoosesTextOrHtmlBothWithSignature)
{
  TfvMainForm form;
  Open(form, UblXml());
  const QString target = TempFile(QString::fromLatin1(GetParam().File));
  FvScriptAnswer({target});
  form.ExecuteCommand("invoice.report");
  ASSERT_EQ(form.LastError(), QString());
  const QByteArray data = FvTestReadFile(target);
  // The UTF-8 mark of three bytes is required for both formats. It is cut off before the
  // comparison, as it would otherwise stand in front of the expected first word.
  ASSERT_TRUE(data.startsWith("\xEF\xBB\xBF"));
  const QString text = QString::fromUtf8(data.mid(3));
  if (GetParam().Text) {
    EXPECT_TRUE(text.startsWith("Prüfbericht Folvane – ubl-tc434-example1.xml")) << text.left(80).toStdString();
    EXPECT_FALSE(text.contains("<html", Qt::CaseInsensitive));
  } else {
    EXPECT_TRUE(text.contains("<html", Qt::CaseInsensitive)) << text.left(80).toStdString();
  }
}

// The extension is compared without regard to case, so "bericht.TxT" gives text like
// "bericht.txt". HTML is the fallback: "bericht.dat" gets it too, although nothing in the name
// asks for it.
INSTANTIATE_TEST_SUITE_P(Rows, InvoiceReports,
                         testing::Values(TReportCase{"LowerTxt", "bericht.txt", true}, TReportCase{"MixedTxt", "bericht.TxT", true},
                                         TReportCase{"Html", "bericht.html", false}, TReportCase{"Other", "bericht.dat", false}),
                         [](const testing::TestParamInfo<TReportCase>& AInfo) { return std::string(AInfo.param.Name); });

// --- Converting, rendering, validating ---

TEST_F(InvoiceCommands, ConvertWritesTheChosenProfileAndOpensIt)
{
  FV_REQUIRE_TOOL("xmllint");
  TfvMainForm form;
  Open(form, UblXml());
  const QString target = TempFile("umgewandelt.xml");
  // The answers are used in the order in which the command asks: profile, target file, notes,
  // opening. The profile name comes from the same table as the command's list, so a changed
  // caption does not break the test.
  FvScriptAnswer({EiProfileInfo(epXRechnungCii).Name});
  FvScriptAnswer({target});
  FvScriptAnswer({"ja"});  // notes, when there are any
  FvScriptAnswer({"ja"});  // open it
  form.ExecuteCommand("invoice.convert");
  ASSERT_EQ(form.LastError(), QString());
  const QByteArray xml = FvTestReadFile(target);
  EXPECT_TRUE(xml.contains("CrossIndustryInvoice"));
  // The root element alone would only prove the syntax. The identifier proves that the chosen
  // profile was written into the file, and as the source is UBL, a plain copy of it would fail
  // both checks.
  EXPECT_TRUE(xml.contains("urn:xeinkauf.de:kosit:xrechnung_3.0"));
  EXPECT_EQ(FvTestRunTool("xmllint", {"--noout", target}).ExitCode, 0);
  ASSERT_EQ(form.TabCount(), 2);
  EXPECT_EQ(form.ActiveTab()->Doc->FileName(), QFileInfo(target).absoluteFilePath());
  EXPECT_EQ(form.ActiveTab()->Doc->InvoiceSyntax(), esCii);
  // Cancelling the choice ends quietly.
  FvScriptCancel();
  form.ExecuteCommand("invoice.convert");
  // By now the converted file is the active tab, so this second run starts from the CII document.
  // Cancelling the first question must neither set an error nor add a tab.
  EXPECT_EQ(form.LastError(), QString());
  EXPECT_EQ(form.TabCount(), 2);
}

TEST_F(InvoiceCommands, VisualOpensTheRenderingInANewTabWithoutAFile)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvMainForm form;
  Open(form, Hybrid());
  form.ExecuteCommand("invoice.visual");
  ASSERT_EQ(form.LastError(), QString());
  ASSERT_EQ(form.TabCount(), 2);
  // The rendering has a title but no file on disk, so the test has to write its bytes out before a
  // tool can read them.
  TfvDocument& sicht = *form.ActiveTab()->Doc;
  EXPECT_EQ(sicht.Title(), "Sicht – XRECHNUNG_Einfach.pdf");
  EXPECT_FALSE(QFileInfo::exists(sicht.FileName()));
  const QString pdf = TempFile("sicht.pdf");
  ASSERT_TRUE(FvTestWriteFile(pdf, sicht.SaveToBytes()));
  // The number comes from the invoice in the first tab, which still holds the source, and is
  // looked for in the text that pdftotext extracts from the rendering. This ties the picture to
  // the data without fixing the layout; the dash sends the text to standard output.
  const QString number = form.Tab(0)->Doc->Invoice()->Id;
  ASSERT_FALSE(number.isEmpty());
  EXPECT_TRUE(QString::fromUtf8(FvTestRunTool("pdftotext", {pdf, "-"}).Stdout).contains(number));
}

TEST_F(InvoiceCommands, ValidateReadsAgainAndShowsTheInvoicePanel)
{
  TfvMainForm form;
  for (const QString& file : {UblXml(), Hybrid()}) {
    Open(form, file);
    // Closed first, so that the panel seen afterwards was brought up by the command and not by
    // opening the file. On the second pass the tab of the first file is still open, and the
    // command must work on the active one.
    form.Dock()->ClosePanel("invoice");
    TfvDocument& doc = *form.ActiveTab()->Doc;
    const int32_t version = doc.Version();
    form.ExecuteCommand("invoice.validate");
    EXPECT_EQ(form.LastError(), QString());
    EXPECT_TRUE(doc.HasInvoice());
    // The growing version is the sign of a fresh read. The step is not fixed, so reading may count
    // up more than once.
    EXPECT_GT(doc.Version(), version);
    EXPECT_TRUE(form.Dock()->IsPanelVisible("invoice"));
    // Behind another panel of its group it comes to the front, the document stays active.
    form.Dock()->ActivatePanel("properties");
    form.ExecuteCommand("invoice.validate");
    ASSERT_NE(form.Dock()->ActivePanel(), nullptr);
    EXPECT_EQ(form.Dock()->ActivePanel()->Id(), "invoice");
    // The active panel and the active tab are separate: the first moves to the invoice panel,
    // while the document that commands act on stays the same.
    EXPECT_EQ(form.ActiveTab()->Doc.get(), &doc);
  }
}

// --- Embedding ---

struct TEmbedCase {
  const char* Name;
  bool Cii;
  const char* Message;
};

class InvoiceEmbed : public InvoiceCommands, public testing::WithParamInterface<TEmbedCase> {};

TEST_P(InvoiceEmbed, APlainPdfBecomesAHybridThatPdfdetachLists)
{
  FV_REQUIRE_TOOL("pdfdetach");
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  // Works on a copy because the document is changed here, and the sample must stay a PDF without
  // an invoice for the other tests.
  Open(form, CopyOf(Plain(), "einbetten.pdf"));
  FvScriptAnswer({GetParam().Cii ? CiiXml() : UblXml()});
  FvScriptAnswer({});  // the message
  form.ExecuteCommand("invoice.embed");
  ASSERT_EQ(form.LastError(), QString());
  TfvDocument& doc = *form.ActiveTab()->Doc;
  EXPECT_TRUE(doc.HasInvoice());
  EXPECT_TRUE(doc.Modified());
  EXPECT_TRUE(form.Dock()->IsPanelVisible("invoice"));
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  // Compared as a prefix, since the text for the UBL file goes on with notes whose wording is not
  // fixed here.
  EXPECT_TRUE(FvScriptMessages().back().startsWith(QString::fromUtf8(GetParam().Message))) << FvScriptMessages().back().toStdString();
  const QString saved = TempFile("eingebettet.pdf");
  ASSERT_TRUE(FvTestWriteFile(saved, doc.SaveToBytes()));
  // The attachment is listed as "factur-x.xml" although neither source file has that name: the
  // embedding gives the name, not the chosen file. Both tools read the bytes as they would be
  // saved, while the open document itself is still marked as modified.
  EXPECT_TRUE(FvTestRunTool("pdfdetach", {"-list", saved}).Stdout.contains("factur-x.xml"));
  EXPECT_EQ(FvTestRunTool("qpdf", {"--check", saved}).ExitCode, 0);
}

// The two rows differ in syntax. Factur-X carries CII, so the CII file goes in without notes,
// while the UBL file has to be converted and the message lists what to know about that.
INSTANTIATE_TEST_SUITE_P(
    Rows, InvoiceEmbed,
    testing::Values(TEmbedCase{"Cii", true, "Info: ZUGFeRD-Rechnung erzeugt (PDF/A-3b). Bitte speichern."},
                    TEmbedCase{"UblWithNotes", false, "Info: ZUGFeRD-Rechnung erzeugt. Hinweise:\r\nDie Rechnung wurde aus"}),
    [](const testing::TestParamInfo<TEmbedCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(InvoiceCommands, EmbedOfAnXmlInvoiceTakesItsOwnXmlAndCancelChangesNothing)
{
  TfvMainForm form;
  Open(form, CiiXml());
  // A single answer is queued because an open XML invoice is its own source. A PDF does not have
  // one, so the second half of the test meets the file dialog and cancels it.
  FvScriptAnswer({});  // the message; no file dialog is asked
  form.ExecuteCommand("invoice.embed");
  EXPECT_EQ(form.LastError(), QString());
  EXPECT_EQ(FvScriptMessages().back(), "Info: ZUGFeRD-Rechnung erzeugt (PDF/A-3b). Bitte speichern.");
  Open(form, Plain());
  const int32_t version = form.ActiveTab()->Doc->Version();
  FvScriptCancel();
  form.ExecuteCommand("invoice.embed");
  EXPECT_EQ(form.LastError(), QString());
  // An unchanged version shows that the document was not touched at all, which the missing invoice
  // alone would not prove.
  EXPECT_EQ(form.ActiveTab()->Doc->Version(), version);
  EXPECT_FALSE(form.ActiveTab()->Doc->HasInvoice());
}

// --- Capture form ---

TEST_F(InvoiceCommands, FromPdfOfAHybridHintsThenOpensTheFormWhoseFileOpensInATab)
{
  TfvMainForm form;
  Open(form, Hybrid());
  FvScriptAnswer({});  // the hint
  form.ExecuteCommand("invoice.frompdf");
  ASSERT_EQ(form.LastError(), QString());
  ASSERT_EQ(FvScriptMessages().size(), 1);
  EXPECT_TRUE(FvScriptMessages().front().startsWith("Info: Dieses PDF enthält bereits eine E-Rechnung (ZUGFeRD/Factur-X)."));
  ASSERT_EQ(Form.Count, 1);
  EXPECT_EQ(Form.Doc, form.ActiveTab()->Doc.get());
  // The form gets the PDF itself as bytes along with the document, so it can work on them without
  // reading the file again.
  EXPECT_TRUE(Form.Bytes.startsWith("%PDF-"));
  ASSERT_TRUE(Form.Open);
  // Plays the form's last step. The file does not exist, as TempFile has just removed it, so the
  // new tab must be filled from the bytes passed in and only borrow the name.
  Form.Open(TempFile("erfasst.xml"), FvTestReadFile(UblXml()));
  EXPECT_EQ(form.TabCount(), 2);
  EXPECT_TRUE(form.ActiveTab()->Doc->HasInvoice());
}

TEST_F(InvoiceCommands, WithoutAnInstalledFormFromPdfSaysSo)
{
  FvSetCaptureFormOpener({});
  TfvMainForm form;
  Open(form, Plain());
  FvScriptAnswer({});
  form.ExecuteCommand("invoice.frompdf");
  EXPECT_EQ(form.LastError(), QString());
  ASSERT_EQ(FvScriptMessages().size(), 1);
  EXPECT_EQ(FvScriptMessages().front(),
            "Info: Das Erfassungsformular für E-Rechnungen ist in dieser Ausgabe nicht enthalten.");
}

// --- Automatic capture ---

std::unique_ptr<TfvDocument> Printed(const QString& AFile = Plain())
{
  auto doc = std::make_unique<TfvDocument>();
  // Loaded from bytes under a title instead of through a path, as a print arrives. The result
  // belongs to the caller and is in no tab yet, which is the state CaptureInvoiceAuto has to
  // decide about.
  doc->LoadConverted("Gedruckte Rechnung", FvTestReadFile(AFile));
  return doc;
}

class InvoiceAutoCapture : public InvoiceCommands {
protected:
  void SetUp() override
  {
    InvoiceCommands::SetUp();
    Folder = FvTestTempDir() + "/e-rechnungen";
    QDir(Folder).removeRecursively();
    FvSettings().SetString("erfassen.ordner", Folder);
    FvSettings().SetString("erfassen.drucker.auto", "1");
    // Ignores the PDF and returns either a full or an empty capture, so these tests do not depend
    // on how well a page is recognized. Complete is read at the call, so a test may still switch
    // it after SetUp.
    FvSetCaptureRecognizer([this](TpdfDocument&, const QString&) {
      ++Recognized;
      return Complete ? EiTestFullCapture() : std::make_unique<TeiExtractedInvoice>();
    });
  }
  void TearDown() override
  {
    // The settings and the target are shared by the whole process; without this, later tests would
    // go on writing into this folder or in the last target used.
    FvSettings().SetString("erfassen.ordner", QString());
    FvSetCaptureTarget(etZugferd);
    InvoiceCommands::TearDown();
  }
  QString Folder;
  bool Complete = true;
  int Recognized = 0;
};

TEST_F(InvoiceAutoCapture, ACompleteCaptureIsWrittenInTheTargetOfTheSettingAndOpened)
{
  FV_REQUIRE_TOOL("xmllint");
  FvSetCaptureTarget(etXRechnungCii);
  // The number holds a slash and a colon, which cannot stand in a Windows file name. The expected
  // path comes from the program's own helper, so the test requires the same result without fixing
  // the replacement. An empty folder argument leads to the folder from the settings.
  const QString expected = FvCaptureOutputName(QString(), "RE/2024:17", ".xml");
  EXPECT_TRUE(expected.startsWith(Folder + "/"));
  TfvMainForm form;
  std::unique_ptr<TfvDocument> doc = Printed();
  // The pointer is passed by reference so that ownership can be decided inside. If the file is
  // written, its path is returned and the caller keeps the document; if the form has to open, the
  // result is empty and a tab takes the document over. The flag says whether dialogs may appear.
  const QString written = form.CaptureInvoiceAuto(doc, true);
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(doc) << "the document stays the caller's";
  EXPECT_EQ(Form.Count, 0);
  const QByteArray xml = FvTestReadFile(written);
  EXPECT_TRUE(xml.contains("CrossIndustryInvoice"));
  EXPECT_EQ(FvTestRunTool("xmllint", {"--noout", written}).ExitCode, 0);
  ASSERT_EQ(form.TabCount(), 1);
  EXPECT_EQ(form.ActiveTab()->Doc->FileName(), written);
  EXPECT_TRUE(form.ActiveTab()->Doc->HasInvoice());
  EXPECT_TRUE(FvScriptMessages().isEmpty());
}

TEST_F(InvoiceAutoCapture, AnOriginalThatCannotBeTakenOverGivesTheHintWithTheReport)
{
  FV_REQUIRE_TOOL("qpdf");
  FvSetCaptureTarget(etZugferd);
  TpdfDocument locked;
  locked.InsertPage(0, TpdfRect{0, 0, 595, 842});
  // Only an owner password is set, so the file opens without asking, but it is encrypted, which
  // PDF/A forbids. That leads to the case in which the original cannot be kept as the visible
  // part.
  locked.SetEncryption(QString(), QStringLiteral("eigner"), TpdfPermissions());
  const QString source = TempFile("verschluesselt.pdf");
  ASSERT_TRUE(FvTestWriteFile(source, locked.SaveToBytes()));
  TfvMainForm form;
  std::unique_ptr<TfvDocument> doc = Printed(source);
  FvScriptAnswer({});  // the hint
  const QString written = form.CaptureInvoiceAuto(doc, true);
  // The capture still succeeds: a file is written and opened, with its pages made from the
  // captured data. The hint informs and does not stop anything.
  ASSERT_TRUE(written.endsWith("_ZUGFeRD.pdf")) << written.toStdString();
  EXPECT_EQ(FvTestRunTool("qpdf", {"--check", written}).ExitCode, 0);
  EXPECT_EQ(form.TabCount(), 1);
  ASSERT_EQ(FvScriptMessages().size(), 1);
  EXPECT_TRUE(FvScriptMessages().front().startsWith(
      "Info: Hinweis: Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen. Die sichtbare Rechnung wurde aus den "
      "bestätigten Daten neu erzeugt.\r\n\r\n"));
  // The fixed sentences above are about 140 characters long, so a length over 200 proves that the
  // report really follows them.
  EXPECT_GT(FvScriptMessages().front().size(), 200);
}

TEST_F(InvoiceAutoCapture, WithoutAutomaticModeOrWithErrorsTheFormOpensOnTheDocumentsTab)
{
  // Each pass has its own reason for the form: first a complete capture with the automatic mode
  // off, then the automatic mode with an empty capture. Either alone must be enough.
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    FvSettings().SetString("erfassen.drucker.auto", automatic ? "1" : "0");
    Complete = !automatic;  // the automatic mode meets an incomplete capture
    // The fixture lives through both passes, so the count would otherwise reach 2 in the second
    // one.
    Form = {};
    TfvMainForm form;
    std::unique_ptr<TfvDocument> doc = Printed();
    // Remembered before the call, because the unique_ptr is empty afterwards and the tab's
    // document could no longer be compared with it.
    TfvDocument* raw = doc.get();
    EXPECT_EQ(form.CaptureInvoiceAuto(doc, true), QString());
    EXPECT_FALSE(doc) << "the tab owns it";
    ASSERT_EQ(form.TabCount(), 1);
    EXPECT_EQ(form.ActiveTab()->Doc.get(), raw);
    EXPECT_EQ(Form.Count, 1);
    EXPECT_EQ(Form.Doc, raw);
    // True for a missing folder as well as for an empty one, so the test does not care whether the
    // folder is created early.
    EXPECT_FALSE(QDir(Folder).exists() && !QDir(Folder).isEmpty());
  }
}

TEST_F(InvoiceAutoCapture, ACaptureThatBreaksABusinessRuleGoesToReview)
{
  // No capture error, but XRechnung needs the seller's contact (BR-DE-5): no export, the form.
  FvSetCaptureTarget(etXRechnungUbl);
  FvSetCaptureRecognizer([](TpdfDocument&, const QString&) {
    std::unique_ptr<TeiExtractedInvoice> capture = EiTestFullCapture();
    capture->SetManual(fkSellerContact, QString());
    return capture;
  });
  std::unique_ptr<TeiExtractedInvoice> probe = EiTestFullCapture();
  probe->SetManual(fkSellerContact, QString());
  // Secures the premise: the capture on its own has no errors for this target, so what stops the
  // export below can only be the later check of the finished invoice.
  ASSERT_FALSE(probe->HasErrors(etXRechnungUbl));
  TfvMainForm form;
  std::unique_ptr<TfvDocument> doc = Printed();
  // Without dialogs the call gives up and leaves the document with the caller, so the same one can
  // be used again in the next line. The form count of 1 after both calls shows that the first did
  // not open it.
  EXPECT_EQ(form.CaptureInvoiceAuto(doc, false), QString());
  EXPECT_EQ(form.CaptureInvoiceAuto(doc, true), QString());
  EXPECT_EQ(Form.Count, 1);
  EXPECT_FALSE(QDir(Folder).exists() && !QDir(Folder).isEmpty());
}

TEST_F(InvoiceAutoCapture, NoDialogNoPdfOrAnOpenTabAreRespected)
{
  TfvMainForm form;
  // An incomplete capture without a dialog: nothing at all.
  Complete = false;
  std::unique_ptr<TfvDocument> doc = Printed();
  EXPECT_EQ(form.CaptureInvoiceAuto(doc, false), QString());
  EXPECT_TRUE(doc);
  EXPECT_EQ(form.TabCount(), 0);
  // An XML invoice is no printed invoice, also with a dialog.
  auto xml = std::make_unique<TfvDocument>();
  xml->LoadInvoiceXml(UblXml(), FvTestReadFile(UblXml()));
  EXPECT_EQ(form.CaptureInvoiceAuto(xml, true), QString());
  EXPECT_TRUE(xml);
  // The count comes from the first call alone; the XML document is turned away before the
  // recognizer is asked.
  EXPECT_EQ(Recognized, 1);
  // A document a tab shows: that tab is activated for the form.
  Open(form, Plain());
  TfvDocument& first = *form.ActiveTab()->Doc;
  Open(form, Hybrid());
  // This form of the call takes a plain reference, as the document already belongs to a tab. The
  // hybrid is in front at this moment, so the check that follows proves the switch, and the
  // unchanged tab count proves that no second tab was made.
  EXPECT_EQ(form.CaptureInvoiceAuto(first, true), QString());
  EXPECT_EQ(form.ActiveTab()->Doc.get(), &first);
  EXPECT_EQ(form.TabCount(), 2);
  EXPECT_EQ(Form.Doc, &first);
}

TEST_F(InvoiceAutoCapture, APrintedInvoiceFromTheStartArgumentsIsCapturedAfterItsDelay)
{
  TfvMainForm form;
  std::vector<std::pair<int, std::function<void()>>> queued;
  // Collects the steps instead of starting a timer, so the test sees the delay of 300 and decides
  // itself when the step runs. Until then no tab may appear.
  form.SetDelayQueue([&](int AMs, std::function<void()> AStep) { queued.emplace_back(AMs, std::move(AStep)); });
  FvSetCaptureTarget(etXRechnungUbl);
  const QString printed = CopyOf(Plain(), "gedruckt-auto.pdf");
  form.HandleStartArgs({"--gedruckt-rechnung=" + printed});
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].first, 300);
  EXPECT_EQ(form.TabCount(), 0);
  queued[0].second();
  // One tab, not two: after a successful capture only the written invoice is opened, and the print
  // it came from does not get a tab. The file name and the root element both show the UBL target.
  ASSERT_EQ(form.TabCount(), 1);
  EXPECT_TRUE(form.ActiveTab()->Doc->FileName().endsWith("_XRechnung.xml"));
  EXPECT_TRUE(FvTestReadFile(form.ActiveTab()->Doc->FileName()).contains("<Invoice"));
}

TEST_F(InvoiceAutoCapture, AFailingCaptureKeepsThePrintInATabAndShowsTheError)
{
  // The return type is written out because the body only throws; the compiler would deduce void,
  // which does not fit the recognizer.
  FvSetCaptureRecognizer([](TpdfDocument&, const QString&) -> std::unique_ptr<TeiExtractedInvoice> {
    throw Exception("Erkennung gescheitert");
  });
  TfvMainForm form;
  std::vector<std::function<void()>> queued;
  form.SetDelayQueue([&](int, std::function<void()> AStep) { queued.push_back(std::move(AStep)); });
  form.HandleStartArgs({"--gedruckt-rechnung=" + CopyOf(Plain(), "gedruckt-fehler.pdf")});
  ASSERT_EQ(queued.size(), 1u);
  FvScriptAnswer({});  // the error box
  // The exception must be caught inside the step, since nobody above a delayed call could handle
  // it. The print has no other place in the window yet, so it has to end up in a tab or the user
  // would lose it.
  queued[0]();
  EXPECT_EQ(form.LastError(), "Erkennung gescheitert");
  ASSERT_EQ(form.TabCount(), 1);
  EXPECT_TRUE(form.ActiveTab()->Doc->Title().startsWith("Gedruckte Rechnung"));
}

// --- Capture settings ---

TEST_F(InvoiceCommands, SettingsAreStoredTrimmedAndKeptOnDiskAndTheResetRunsOnce)
{
  FvSetCaptureTarget(etZugferd);
  FvSettings().SetString("lernen.aktiv", "1");
  FvSettings().SetString("lernen.teilen", "1");
  TfvMainForm form;
  // The answers follow the order of the fields: target, folder, automatic mode, own companies,
  // learning, sharing, reset. The folder of three blanks is stored as empty, the blanks around the
  // company list go, and "Nein" becomes "0". Both learning values were set to "1" before, so the
  // change can only come from here.
  FvScriptAnswer({FvTargetName(etXRechnungCii), "   ", "Nein", "  Meine GmbH; Zweigstelle  ", "Nein", "Nein", "Ja"});
  form.ExecuteCommand("file.invoicesettings");
  ASSERT_EQ(form.LastError(), QString());
  EXPECT_EQ(FvCaptureTarget(), etXRechnungCii);
  const QJsonObject disk = SettingsOnDisk();
  EXPECT_EQ(disk.value("erfassen.ordner").toString(), QString());
  EXPECT_EQ(disk.value("erfassen.drucker.auto").toString(), "0");
  EXPECT_EQ(disk.value("erfassen.eigene_firma").toString(), "Meine GmbH; Zweigstelle");
  EXPECT_EQ(disk.value("lernen.aktiv").toString(), "0");
  EXPECT_EQ(disk.value("lernen.teilen").toString(), "0");
  EXPECT_EQ(form.StatusBar()->LeftText(), "Gelerntes zurückgesetzt – Grundmodell wird wieder verwendet.");
  // Taking the presets keeps everything, and the reset is not asked for again.
  form.StatusBar()->SetLeftText("Bereit");
  FvScriptAnswer({});
  form.ExecuteCommand("file.invoicesettings");
  EXPECT_EQ(FvCaptureTarget(), etXRechnungCii);
  // The defaults passed here are the opposite of the expected values, so a key that has vanished
  // fails the check instead of passing by chance.
  EXPECT_EQ(FvSettings().GetString("erfassen.drucker.auto", "1"), "0");
  EXPECT_EQ(FvSettings().GetString("erfassen.eigene_firma", ""), "Meine GmbH; Zweigstelle");
  EXPECT_EQ(FvSettings().GetString("lernen.aktiv", "1"), "0");
  EXPECT_EQ(FvSettings().GetString("lernen.teilen", "1"), "0");
  // The text was set to "Bereit" before the second run, so a repeated reset would show up by
  // replacing it.
  EXPECT_EQ(form.StatusBar()->LeftText(), "Bereit");
  // Cancel changes nothing.
  FvScriptCancel();
  form.ExecuteCommand("file.invoicesettings");
  EXPECT_EQ(FvCaptureTarget(), etXRechnungCii);
  // Back to the defaults for the other tests.
  FvScriptAnswer({FvTargetName(etZugferd), "", "Ja", "", "Ja", "Ja", "Nein"});
  form.ExecuteCommand("file.invoicesettings");
  EXPECT_EQ(FvSettings().GetString("erfassen.drucker.auto", ""), "1");
  EXPECT_EQ(FvSettings().GetString("lernen.aktiv", ""), "1");
}

}  // namespace

// --- End of the session ---

TEST_F(InvoiceCommands, TheSessionEndAsksTheWindowsCloseQuery)
{
  QStringList traced;
  FvSetTraceSink([&](const QString& ALine) { traced << ALine; });
  struct TUninstall {
    ~TUninstall() { FvSetTraceSink({}); }
  } uninstall;  // also when an assertion ends the test early
  {
    TfvMainForm form;
    // A new document counts as unsaved, which is what makes the closing window ask at all. Cancel
    // refuses the end of the session, and a "nein" lets it go on without saving.
    form.ExecuteCommand("file.new");
    ASSERT_EQ(form.TabCount(), 1);
    FvScriptCancel();  // save the changes: cancel
    EXPECT_FALSE(FvTerminateQuery());
    EXPECT_TRUE(form.StartupLog().back().contains("FormCloseQuery: abgelehnt"));
    FvScriptAnswer({"nein"});  // do not save
    EXPECT_TRUE(FvTerminateQuery());
  }
  EXPECT_TRUE(FvTerminateQuery()) << "no window: the program may end";
  FvSetTraceSink({});
  // One line per call, whatever the answer was: refused, agreed and without a window. The inner
  // block matters for the third, since the window has to be destroyed before the query is made.
  EXPECT_EQ(traced, QStringList({"TerminateQuery", "TerminateQuery", "TerminateQuery"}));
}

// --- New-invoice dialog ---

QStringList SellerAnswers(const QString& AName, const QString& ARemember)
{
  // Fifteen answers matched by position, the last being whether the seller is remembered. A field
  // added to the page has to be added here and in the edit test, which writes out its own list.
  return {AName, "Lieferantenstraße 20", "80333", "München", "DE", "DE123456789", "rechnung@lieferant.de", "", "", "Hans Muster",
          "+49 89 123456", "DE02 1203 0000 0000 2020 51", "BYLADEM1001", "Lieferant GmbH", ARemember};
}

TEST_F(InvoiceCommands, NewInvoiceRunsItsFourPagesAndOpensThePdfItSaved)
{
  FV_REQUIRE_TOOL("pdfdetach");
  FvSettings().SetString("Rechnung.Verkaeufer.Name", "Alt GmbH");
  TfvMainForm form;
  const QString target = TempFile("RE-1.pdf");
  // The blanks around the number are trimmed and the short date is accepted: "31-12-25" becomes 31
  // December 2025. Of "381 – Gutschrift" only the code "381" reaches the invoice.
  FvScriptAnswer({" RE-1 ", "31-12-25", "", "", "381 – Gutschrift", "EUR", "04011000-1234512345-06"});
  FvScriptAnswer(SellerAnswers("Lieferant GmbH", "Ja"));
  FvScriptAnswer({"Kunden AG", "Kundenstraße 15", "69876", "Frankfurt", "DE", "", "einkauf@kunde.de",
                  "0204:04011000-1234512345-07"});
  FvScriptAnswer({});  // the Peppol hint
  // Four parts where five are needed, as the tax rate is missing. The page reports the position
  // and is asked again, so the next answer can be the complete line; the mistake does not end the
  // command and LastError stays empty.
  FvScriptAnswer({"Beratung; 2; HUR; 50"});
  FvScriptAnswer({});  // the error box
  FvScriptAnswer({"Beratung; 2; HUR; 50; 19", "", "ZUGFeRD / Factur-X (PDF)"});
  FvScriptAnswer({target});
  FvScriptAnswer({});  // the validation text
  form.ExecuteCommand("invoice.new");
  ASSERT_EQ(form.LastError(), QString());
  const QStringList messages = FvScriptMessages();
  ASSERT_EQ(messages.size(), 3) << messages.join("\n").toStdString();
  EXPECT_TRUE(messages[0].startsWith("Info: Hinweis: Die elektronische Adresse des Käufers ist keine gültige Peppol-ID"));
  EXPECT_EQ(messages[1], "Fehler: Position 1: erwartet „Bezeichnung; Menge; Einheit; Einzelpreis; USt-%“.");
  EXPECT_TRUE(messages[2].startsWith("Info: ")) << messages[2].toStdString();
  EXPECT_TRUE(FvTestRunTool("pdfdetach", {"-list", target}).Stdout.contains("factur-x.xml"));
  ASSERT_EQ(form.TabCount(), 1);
  const TeiInvoice* inv = form.ActiveTab()->Doc->Invoice();
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->Id, "RE-1");
  EXPECT_EQ(inv->TypeCode, "381");
  EXPECT_EQ(inv->IssueDate, FvParseDraftDate("2025-12-31"));
  // The name was "Alt GmbH" before, so this proves that "Ja" on the seller page replaces the
  // stored defaults.
  EXPECT_EQ(FvSettings().GetString("Rechnung.Verkaeufer.Name", ""), "Lieferant GmbH");
  EXPECT_EQ(FvSettings().GetString("Rechnung.Verkaeufer.Iban", ""), "DE02 1203 0000 0000 2020 51");
}

TEST_F(InvoiceCommands, EditingAnInvoiceKeepsItsDataAndSellerDefaultsStayWhenNotRemembered)
{
  FV_REQUIRE_TOOL("xmllint");
  FvSettings().SetString("Rechnung.Verkaeufer.Name", "Gemerkt GmbH");
  TfvMainForm form;
  Open(form, UblXml());
  // A reference into the first tab's document; it stays usable because the result opens in a
  // second tab and the first is not closed.
  const TeiInvoice& source = *form.ActiveTab()->Doc->Invoice();
  const QString target = TempFile("bearbeitet.xml");
  FvScriptAnswer({});                                  // head as it is
  FvScriptAnswer({"Anderer Name", "", "", "", "", "", "", "", "", "", "", "", "", "", "Nein"});
  FvScriptAnswer({});                                  // buyer as it is
  FvScriptAnswer({});                                  // positions as they are, XRechnung (CII)
  FvScriptAnswer({target});
  FvScriptAnswer({});                                  // the validation text
  form.ExecuteCommand("invoice.edit");
  ASSERT_EQ(form.LastError(), QString());
  EXPECT_EQ(FvTestRunTool("xmllint", {"--noout", target}).ExitCode, 0);
  const QByteArray xml = FvTestReadFile(target);
  // The source is UBL, so this shows that the edited invoice was written anew in the preselected
  // format. The old number and the new seller name in one file show that untouched pages keep
  // their data while the changed page takes effect.
  EXPECT_TRUE(xml.contains("CrossIndustryInvoice"));
  EXPECT_TRUE(xml.contains(source.Id.toUtf8()));
  EXPECT_TRUE(xml.contains("Anderer Name"));
  EXPECT_EQ(FvSettings().GetString("Rechnung.Verkaeufer.Name", ""), "Gemerkt GmbH");
  EXPECT_EQ(form.TabCount(), 2);
  EXPECT_FALSE(form.Tab(0)->Doc->Modified()) << "the open document is not changed";
}

struct THeadCase {
  const char* Name;
  const char* Number;
  const char* Date;
  const char* Error;
};

class InvoiceHead : public InvoiceCommands, public testing::WithParamInterface<THeadCase> {};

TEST_P(InvoiceHead, RefusesWhatPageOneCannotTake)
{
  TfvMainForm form;
  // Only number and date are given. A mistake on this page ends the command and stays in
  // LastError, unlike one in the positions, after which the page is shown again.
  FvScriptAnswer({QString::fromUtf8(GetParam().Number), QString::fromUtf8(GetParam().Date)});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("invoice.new");
  EXPECT_EQ(form.LastError(), QString::fromUtf8(GetParam().Error));
  EXPECT_EQ(form.TabCount(), 0);
}

// The three rows fail at different points: a number of blanks is empty after trimming, "31.12" has
// no year, and "31.02.2025" has the right form but names a day that February does not have.
INSTANTIATE_TEST_SUITE_P(
    Rows, InvoiceHead,
    testing::Values(THeadCase{"BlankNumber", "   ", "31.12.2025", "Bitte eine Rechnungsnummer angeben."},
                    THeadCase{"TwoPartDate", "RE-1", "31.12", "Bitte ein gültiges Rechnungsdatum angeben (TT.MM.JJJJ)."},
                    THeadCase{"ImpossibleDate", "RE-1", "31.02.2025", "Bitte ein gültiges Rechnungsdatum angeben (TT.MM.JJJJ)."}),
    [](const testing::TestParamInfo<THeadCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(InvoiceCommands, CancellingAnyPageEndsQuietly)
{
  // The index is the number of pages answered before the cancel. With 2, head and seller are
  // filled in and the buyer page is cancelled; with 3, the positions are.
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    TfvMainForm form;
    // The fixture's script serves all four rounds, so each starts by clearing what the one before
    // may have left.
    FvScriptClear();
    if (page > 0) FvScriptAnswer({"RE-1", "01.02.2025"});
    if (page > 1) FvScriptAnswer(SellerAnswers("X", "Nein"));
    if (page > 2) FvScriptAnswer({});
    FvScriptCancel();
    form.ExecuteCommand("invoice.new");
    EXPECT_EQ(form.LastError(), QString());
    EXPECT_EQ(form.TabCount(), 0);
  }
}

// --- Pictures ---

namespace {

// Saves the next modal dialog as a picture and cancels it.
void GrabNextDialog(const QString& AFile)
{
  // A modal dialog blocks the caller in its own event loop, so the picture has to be scheduled
  // before the command and is taken by the timer inside that loop. The path is captured by value
  // because this function has returned by then.
  QTimer::singleShot(50, [AFile] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      w->grab().save(AFile);
      // Without the reject the dialog would stay open and the waiting command would never return
      // to the test.
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    }
  });
}

}  // namespace

// Pictures go to FV_SHOT_DIR when it is set, for looking at them.
TEST_F(InvoiceCommands, PicturesOfTheXmlPanelAndTheSettingsDialog)
{
  QString dir = qEnvironmentVariable("FV_SHOT_DIR");
  if (dir.isEmpty()) dir = FvTestTempDir();
  TfvMainForm form;
  form.resize(1280, 800);
  Open(form, Hybrid());
  form.ExecuteCommand("invoice.showxml");
  form.show();
  // Lets the pending layout and paint events run, so that the picture shows the finished window.
  QApplication::processEvents();
  ASSERT_TRUE(form.grab().save(dir + "/rechnung-xml-panel.png"));
  // The real dialog, not a scripted one.
  FvScriptResetForTests();
  // Named, because a temporary would be destroyed at the end of the statement; it has to last for
  // both dialogs below.
  const TfvDialogDrivenByTest driven;
  const QString dialog = dir + "/rechnung-einstellungen.png";
  // The folder may be a lasting one from the environment. Without the removal, a picture from an
  // earlier run would satisfy the check even if no dialog appeared.
  QFile::remove(dialog);
  GrabNextDialog(dialog);
  form.ExecuteCommand("file.invoicesettings");
  EXPECT_TRUE(QFileInfo::exists(dialog));
  EXPECT_EQ(FvCaptureTarget(), etZugferd) << "a cancelled dialog changes nothing";
  // The first page of the new-invoice dialog; cancelled, it ends the command quietly.
  const QString head = dir + "/rechnung-neu-kopf.png";
  QFile::remove(head);
  GrabNextDialog(head);
  form.ExecuteCommand("invoice.new");
  EXPECT_TRUE(QFileInfo::exists(head));
  EXPECT_EQ(form.LastError(), QString());
}
