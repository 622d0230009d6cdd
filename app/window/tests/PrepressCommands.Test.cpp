// The window's prepress, layer and form-field commands and its whole-document commands
// (optimise, certificate encryption, compare, export), driven as command strings with scripted
// dialog answers; written files are checked with qpdf, pdfinfo and pdftotext.
#include "app/window/FolvaneApp.Main.h"

#include "app/document/FolvaneApp.Certs.h"
#include "app/document/FolvaneApp.PanelSources.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"
#include "pdf/forms/Folvane.FormDesign.h"
#include "pdf/navigate/Folvane.Layers.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// The name is only appended to the corpus folder; whether the file exists is not checked here but
// in Open.
QString Corpus(const char* AName) { return FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/") + QLatin1String(AName); }

// A path in the test's temp folder, with any leftover of an earlier run deleted. Without that, a
// stale file could satisfy checks on output that was not written, and QFile::copy in CopyOf would
// refuse the existing target.
QString Temp(const QString& AName)
{
  const QString path = FvTestTempDir() + u'/' + AName;
  QFile::remove(path);
  return path;
}

// A private copy of a corpus file, so that saves never touch the corpus.
QString CopyOf(const char* AName, const QString& ATarget)
{
  const QString target = Temp(ATarget);
  // The result of the copy is not looked at: when the corpus file is missing, no target appears
  // (Temp removed the old one), Open returns null and the test ends as "corpus missing".
  QFile::copy(Corpus(AName), target);
  return target;
}

// A file that can't be opened gives an empty array, the same as an empty file, so the startsWith
// and contains checks of the callers fail instead of crashing.
QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of the newest text panel of the window.
QString NewestTextPanel(TfvMainForm& AForm)
{
  // Text panels are found by their number, "text_1" to "text_200", counted down so that the
  // highest number wins: with text_1 and text_3 open, text_3 is read. A panel numbered above 200
  // would not be seen.
  for (int i = 200; i > 0; --i) {
    TombDockPanel* panel = AForm.Dock()->FindPanel(QStringLiteral("text_") + QString::number(i));
    if (!panel) continue;
    // A panel whose content is not a plain text editor is passed over and the search goes on to
    // the lower numbers.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(panel->Content())) return edit->toPlainText();
  }
  return QString();
}

// The numbers of a box line of "pdfinfo -box" for page 1: x1 y1 x2 y2.
std::vector<double> PdfInfoBox(const QString& APath, const QString& ABox)
{
  // Without a page range, pdfinfo prints the boxes of the first page, one line per box.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), APath});
  for (const QByteArray& line : r.Stdout.split('\n')) {
    if (!line.startsWith(ABox.toLatin1() + ':')) continue;
    std::vector<double> values;
    // The offset skips the box name and its colon, 9 characters for "MediaBox:". simplified()
    // reduces the column padding to single blanks, so "MediaBox:   0.00  0.00  612.00  792.00"
    // gives exactly four numbers; an unreduced line would add empty parts that read as 0.
    for (const QByteArray& part : line.mid(ABox.size() + 1).simplified().split(' ')) values.push_back(part.toDouble());
    return values;
  }
  // No such line in the output gives an empty vector, which is why callers assert a size of 4
  // before they index.
  return {};
}

// The dialog script, its recorded messages and the settings are reached through free functions and
// outlive a single test, so they are put into a known state before and after each one. A test
// queues its answers first and then runs the command, because the dialogs open inside
// ExecuteCommand.
class PrepressCommands : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    // Several tests check the number of messages or that there are none, so boxes of an earlier
    // test must not be left in the list.
    FvScriptMessages().clear();
    // Conversions work on the open document; the copy road is the shell's own business.
    FvSettings().SetString(QStringLiteral("umwandeln.kopie"), QStringLiteral("0"));
  }
  void TearDown() override
  {
    // The setting is put to a fixed "1", not to the value it had before SetUp, so whatever runs
    // next in this process finds "1".
    FvSettings().SetString(QStringLiteral("umwandeln.kopie"), QStringLiteral("1"));
    FvScriptResetForTests();
  }

  // An open PDF; the test ends when the corpus is missing.
  TfvDocument* Open(TfvMainForm& AForm, const QString& APath)
  {
    // The check comes before the command, so a missing corpus file raises no error box that would
    // need an answer; the caller gets null and ends the test.
    if (!QFileInfo::exists(APath)) return nullptr;
    AForm.ExecuteCommand(QStringLiteral("file.openpath:") + APath);
    // The pointer is borrowed: the tab owns the document, and it must not be used once that tab is
    // closed.
    return AForm.ActiveTab() ? AForm.ActiveTab()->Doc.get() : nullptr;
  }

  // A new empty document holding a required, read-only text field "Name" with a tooltip and a
  // plain text field "Ort".
  TfvDocument* FormDocument(TfvMainForm& AForm)
  {
    AForm.ExecuteCommand(QStringLiteral("file.new"));
    TfvDocument* doc = AForm.ActiveTab()->Doc.get();
    // "Name" is added first and "Ort" second; the tests rely on this order when they index the
    // fields as 0 and 1.
    TpdfNewField name = TpdfNewField::Create(ftText, QStringLiteral("Name"), 0, TpdfRect{100, 700, 300, 720});
    name.Required = true;
    name.ReadOnly = true;
    name.Tooltip = QStringLiteral("Ihr Name");
    TpdfNewField place = TpdfNewField::Create(ftText, QStringLiteral("Ort"), 0, TpdfRect{100, 650, 300, 670});
    place.Value = QStringLiteral("Bonn");
    // Both fields are added inside one BeginChange/EndChange pair, so the document starts with a
    // single undo step. Tests that count steps build on that 1 or read the count first.
    doc->BeginChange();
    PdfAddFormField(*doc->Pdf(), name);
    PdfAddFormField(*doc->Pdf(), place);
    doc->EndChange();
    return doc;
  }
};

// --- Guards ----------------------------------------------------------------------------------

class PrepressWithoutDocument : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
  }
  void TearDown() override { FvScriptResetForTests(); }
};

// The form is created without a tab, so the command must stop at its guard with this exact text.
// One answer is enough, because the error box is the one dialog expected.
TEST_P(PrepressWithoutDocument, EveryCommandNeedsAnOpenDocument)
{
  TfvMainForm form;
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand(QString::fromLatin1(GetParam()));
  EXPECT_EQ(form.LastError(), QStringLiteral("Kein Dokument geöffnet."));
}

// Each string becomes a test case of its own. A new command that needs an open document belongs in
// this list, or its guard goes untested.
INSTANTIATE_TEST_SUITE_P(Commands, PrepressWithoutDocument,
                         testing::Values("prepress.preflight", "prepress.pdfx", "prepress.cmyk", "prepress.textpaths",
                                         "prepress.boxes", "prepress.marks", "layers.showall", "layers.default",
                                         "form.detect", "form.delete", "form.edit", "form.taborder", "form.export",
                                         "form.import", "doc.optimize", "doc.certencrypt", "doc.compare",
                                         "doc.export"));

// "doc.pdfuacheck" shares the "doc." prefix with optimise, compare and export but is handled
// elsewhere; the test fails if the handling of those commands swallows other names with that
// prefix.
TEST_F(PrepressCommands, OtherDocActionsStillReachTheEarlierHandler)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  FvScriptAnswer({});  // the information
  form.ExecuteCommand(QStringLiteral("doc.pdfuacheck"));
  EXPECT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  // Recorded messages carry their kind in front, "Info: " or "Fehler: ". Just the start is
  // compared, since the findings that follow depend on the document.
  EXPECT_TRUE(FvScriptMessages().last().startsWith(QStringLiteral("Info: Befunde (PDF/UA-1")))
      << FvScriptMessages().last().toStdString();
}

// --- Prepress --------------------------------------------------------------------------------

TEST_F(PrepressCommands, PreflightOfTheGeneralCheckShowsItsReportInATextPanel)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  FvScriptAnswer({QStringLiteral("Allgemeine Druckprüfung"), QStringLiteral("abc"), QStringLiteral("150")});
  // One answer list serves one dialog, its values in the order of the dialog's fields. The second
  // value, "abc", is not a number, and the check must still run through without an error.
  form.ExecuteCommand(QStringLiteral("prepress.preflight"));
  EXPECT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  const QString report = NewestTextPanel(form);
  const QStringList lines = report.split(u'\n');
  ASSERT_GE(lines.size(), 2) << report.toStdString();
  // An empty page has no errors or warnings, only notes on the missing print boxes.
  EXPECT_EQ(lines[0], QStringLiteral("Allgemeine Druckprüfung: 0 Fehler, 0 Warnungen."));
  // contains() on a string list compares whole lines, so the code, the page, the wording and the
  // "behebbar" at the end must all match.
  EXPECT_TRUE(lines.contains(QStringLiteral("Hinweis [BOX.TRIM] Seite 1: Kein Endformatrahmen (TrimBox); es gilt der "
                                            "Seitenrahmen. – behebbar")))
      << report.toStdString();
}

TEST_F(PrepressCommands, MarksThenBoxesReadTheirBleedsAsTheDialogsSay)
{
  FV_REQUIRE_TOOL("pdfinfo");
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("marks.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  // Not a number: the marks fall back to a bleed of 3 mm, offset 3 mm.
  FvScriptAnswer({QStringLiteral("x"), QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Nein"),
                  QStringLiteral("Nein"), QStringLiteral("Nein")});
  // The page must get its marks before the boxes are set, because the second command is expected
  // to keep the trim size that the marks leave behind.
  form.ExecuteCommand(QStringLiteral("prepress.marks"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(doc->UndoCount(), 1);
  // A decimal comma: 2.5 mm.
  FvScriptAnswer({QStringLiteral("2,5")});
  FvScriptAnswer({});  // the information
  form.ExecuteCommand(QStringLiteral("prepress.boxes"));
  // This command reports by a message box, while the marks command before it raised none and so
  // had no answer queued for one.
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Endformat (TrimBox) und Anschnitt (BleedBox) gesetzt."));
  EXPECT_EQ(doc->UndoCount(), 2);

  const QString saved = Temp(QStringLiteral("marks-saved.pdf"));
  QFile out(saved);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(doc->SaveToBytes());
  // QFile buffers its writes; pdfinfo is a separate process and could read a cut-off file if this
  // were still open.
  out.close();
  const std::vector<double> media = PdfInfoBox(saved, QStringLiteral("MediaBox"));
  const std::vector<double> trim = PdfInfoBox(saved, QStringLiteral("TrimBox"));
  const std::vector<double> bleed = PdfInfoBox(saved, QStringLiteral("BleedBox"));
  ASSERT_EQ(media.size(), 4u);
  ASSERT_EQ(trim.size(), 4u);
  ASSERT_EQ(bleed.size(), 4u);
  // One inch is 72 points or 25.4 mm, so 1 mm is about 2.835 points.
  const double mm = 72.0 / 25.4;
  // The trim box must keep the page's former width of 612 points, although the media box has grown
  // around it.
  EXPECT_NEAR(trim[2] - trim[0], 612, 0.01);
  // With the fallback of 3 mm bleed and 3 mm offset, each side grows by at least 6 mm, about 17.01
  // points, so the sheet is at least 612 + 34.02 = 646.02 points wide. The 0.01 allows for pdfinfo
  // printing two decimals.
  EXPECT_GT(media[2] - media[0], 612 + 2 * 6 * mm - 0.01);  // bleed and offset on each side
  // 2.5 mm is about 7.09 points, which makes 626.17 points in all. Had the comma not been read as
  // a decimal sign, the width would be off by far more than the tolerance.
  EXPECT_NEAR(bleed[2] - bleed[0], 612 + 2 * 2.5 * mm, 0.02);
  // The left side is checked on its own; together with the total width this shows that the bleed
  // is the same on both sides.
  EXPECT_NEAR(trim[0] - bleed[0], 2.5 * mm, 0.01);
}

TEST_F(PrepressCommands, CancellingTheIccFileLeavesTheDocumentAndShowsNothing)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  TfvDocument* doc = form.ActiveTab()->Doc.get();
  // Choosing the profile from a file makes the command open a second dialog for that file, and it
  // is this one that is cancelled.
  FvScriptAnswer({QStringLiteral("PDF/X-4"), QStringLiteral("ICC-Profil aus Datei …"), QStringLiteral("3"),
                  QStringLiteral("Nein")});
  FvScriptCancel();  // the ICC file
  form.ExecuteCommand(QStringLiteral("prepress.pdfx"));
  EXPECT_TRUE(form.LastError().isEmpty());
  EXPECT_EQ(doc->UndoCount(), 0);
  EXPECT_EQ(form.TabCount(), 1);
  // Cancelling counts as a decision of the user and not as a failure: no error, no box, no undo
  // step and no new tab.
  EXPECT_TRUE(FvScriptMessages().isEmpty());
}

TEST_F(PrepressCommands, AnUnreadableIccProfileIsRefusedBeforeAnyChange)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  TfvDocument* doc = form.ActiveTab()->Doc.get();
  const QString icc = Temp(QStringLiteral("kaputt.icc"));
  QFile f(icc);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // These 11 bytes are far shorter than the 128-byte header of an ICC profile, so the data can't
  // be taken for one.
  f.write("kein Profil");
  // Closing writes the buffered bytes to disk before the command reads the file.
  f.close();
  FvScriptAnswer({QStringLiteral("PDF/X-4"), QStringLiteral("ICC-Profil aus Datei …"), QStringLiteral("3"),
                  QStringLiteral("Nein")});
  FvScriptAnswer({icc});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand(QStringLiteral("prepress.pdfx"));
  EXPECT_EQ(form.LastError(), QStringLiteral("Das ICC-Profil ist nicht lesbar."));
  // The profile is read before the document is touched, so a refusal leaves no undo step behind.
  EXPECT_EQ(doc->UndoCount(), 0);
}

TEST_F(PrepressCommands, PdfXConversionClaimsTheStandardAndReportsInAPanel)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  TfvDocument* doc = form.ActiveTab()->Doc.get();
  FvScriptAnswer({QStringLiteral("PDF/X-4"), QStringLiteral("Eigenes CMYK-Profil (Folvane)"), QStringLiteral("3"),
                  QStringLiteral("Nein")});
  form.ExecuteCommand(QStringLiteral("prepress.pdfx"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // The whole conversion has to be undone in one go, however many objects it changes.
  EXPECT_EQ(doc->UndoCount(), 1);
  EXPECT_NE(NewestTextPanel(form).indexOf(QStringLiteral("PDF/X-4: ")), -1) << NewestTextPanel(form).toStdString();
  const QString saved = Temp(QStringLiteral("pdfx.pdf"));
  QFile out(saved);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(doc->SaveToBytes());
  out.close();
  // qpdf ends with 0 when it finds neither errors nor warnings; warnings alone already give
  // another code.
  EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved}).ExitCode, 0);
  // The search runs over the raw bytes, so it finds the key only while the saver writes the object
  // that holds it uncompressed.
  EXPECT_TRUE(ReadAll(saved).contains("/OutputIntents"));
}

TEST_F(PrepressCommands, CmykAndTextPathsOnADocumentWithoutColoursOrText)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  FvScriptAnswer({QStringLiteral("Eigenes CMYK-Profil (Folvane)"), QStringLiteral("Nein")});
  FvScriptAnswer({});
  // An empty page has no colours to convert, yet the command reports success and counts as an undo
  // step, which the next check relies on.
  form.ExecuteCommand(QStringLiteral("prepress.cmyk"));
  ASSERT_FALSE(FvScriptMessages().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Alle Farben sind jetzt CMYK, Graustufen oder Sonderfarben."));

  FvScriptAnswer({QStringLiteral("nein")});  // the question
  form.ExecuteCommand(QStringLiteral("prepress.textpaths"));
  // The one step comes from the CMYK conversion; declining the question must not add another.
  EXPECT_EQ(form.ActiveTab()->Doc->UndoCount(), 1);
  FvScriptAnswer({});  // yes
  FvScriptAnswer({});  // the information
  // An empty answer accepts the question as preset. The command then finds no text and says so
  // instead of reporting a conversion.
  form.ExecuteCommand(QStringLiteral("prepress.textpaths"));
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Das Dokument enthält keinen Text, der umgewandelt werden kann."));
}

// --- Layers ----------------------------------------------------------------------------------

TEST_F(PrepressCommands, ShowAllChangesTheViewOnlyAndDefaultIsOneUndoStep)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("issue15716.pdf", QStringLiteral("layers.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  TfvDefaultLayerSource source;
  std::vector<int32_t> groups;
  // Label entries are left out; the object numbers of the remaining ones serve below both to
  // switch the layers and to find them in the file.
  for (const TfvLayer& l : source.Layers(*doc))
    if (!l.IsLabel) groups.push_back(l.Num);
  ASSERT_EQ(groups.size(), 2u);

  form.ExecuteCommand(QStringLiteral("layers.showall"));  // all shown already: nothing to do
  EXPECT_EQ(doc->UndoCount(), 0);
  source.SetLayerVisible(*doc, groups[0], false);
  source.SetLayerVisible(*doc, groups[1], false);
  // Hiding layers in the view must itself leave no undo step, otherwise the checks after
  // "layers.showall" would prove nothing about that command.
  ASSERT_EQ(doc->UndoCount(), 0);
  form.ExecuteCommand(QStringLiteral("layers.showall"));
  EXPECT_TRUE(source.LayerVisible(*doc, groups[0]));
  EXPECT_TRUE(source.LayerVisible(*doc, groups[1]));
  EXPECT_EQ(doc->UndoCount(), 0);
  // Layer visibility in the view is not part of the file, so the document must not ask to be saved
  // because of it.
  EXPECT_FALSE(doc->Modified());
  // The view's state goes into the file as one step.
  source.SetLayerVisible(*doc, groups[1], false);
  // Just the second group is hidden at this point, so the stored default can be told apart from
  // the state where everything is shown.
  form.ExecuteCommand(QStringLiteral("layers.default"));
  EXPECT_EQ(doc->UndoCount(), 1);
  // It stays false when the group is no longer found, so a lost layer fails the test as well.
  bool off = false;
  // The layers are read from the PDF objects and not from the source used above, because that one
  // would also report the mere view state.
  for (const TpdfLayer& l : PdfReadLayers(*doc->Pdf()))
    if (l.Num == groups[1]) off = !l.DefaultVisible;
  EXPECT_TRUE(off);
  EXPECT_TRUE(form.LastError().isEmpty());
}

TEST_F(PrepressCommands, LayerCommandsOnADocumentWithoutLayers)
{
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  TfvDocument* doc = form.ActiveTab()->Doc.get();
  form.ExecuteCommand(QStringLiteral("layers.showall"));
  // Nothing to show means no step, so the 1 expected below comes from "layers.default" alone.
  EXPECT_EQ(doc->UndoCount(), 0);
  form.ExecuteCommand(QStringLiteral("layers.default"));
  EXPECT_EQ(doc->UndoCount(), 1);  // an undo step all the same
  EXPECT_TRUE(form.LastError().isEmpty());
}

// --- Form fields -----------------------------------------------------------------------------

TEST_F(PrepressCommands, EditPreselectsTheFlagsAndStoresATrimmedNewName)
{
  TfvMainForm form;
  TfvDocument* doc = FormDocument(form);
  // The first dialog picks the field by its full name, the second edits it. Values missing at the
  // end of an answer list leave those inputs at their presets.
  FvScriptAnswer({QStringLiteral("Name")});
  // Left as preset except the name: the flags must come back as they were.
  FvScriptAnswer({QStringLiteral("  Vorname  ")});
  form.ExecuteCommand(QStringLiteral("form.edit"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // The fields are read anew after each command, since the vector is a snapshot that later edits
  // don't update.
  std::vector<TpdfField> fields = PdfReadFields(*doc->Pdf());
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].FullName, QStringLiteral("Vorname"));
  EXPECT_TRUE(fields[0].Required());
  EXPECT_TRUE(fields[0].ReadOnly());

  // Emptied name: the old one stays; both flags cleared.
  FvScriptAnswer({QStringLiteral("Vorname")});
  // The values are the name, the tooltip and the two flags. An empty string clears the name input,
  // whereas a value left out would keep the preset.
  FvScriptAnswer({QString(), QStringLiteral("Neu"), QStringLiteral("Nein"), QStringLiteral("Nein")});
  form.ExecuteCommand(QStringLiteral("form.edit"));
  fields = PdfReadFields(*doc->Pdf());
  EXPECT_EQ(fields[0].FullName, QStringLiteral("Vorname"));
  EXPECT_FALSE(fields[0].Required());
  EXPECT_FALSE(fields[0].ReadOnly());
  // One step from building the form and one for each of the two edits.
  EXPECT_EQ(doc->UndoCount(), 3);
}

TEST_F(PrepressCommands, RenamingAFieldBelowAParentKeepsTheParentsPrefix)
{
  TfvMainForm form;
  TfvDocument* doc = FormDocument(form);
  // Move "Ort" below a parent "Adresse", as other producers write hierarchical names.
  TpdfDocument& pdf = *doc->Pdf();
  TpdfArray* top = PdfAs<TpdfArray>(PdfEnsureAcroForm(pdf)->Get(u"Fields"));
  // With exactly two entries, index 1 below is certain to be "Ort".
  ASSERT_EQ(top->Count(), 2);
  auto parent = std::make_unique<TpdfDict>();
  parent->PutText(QStringLiteral("T"), QStringLiteral("Adresse"));
  // The pointer to the array is kept because the parent is handed over to the document next; the
  // move changes the owner, not the address of the array.
  TpdfArray* kids = parent->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
  const int32_t num = pdf.AddObject(std::move(parent));
  // Extract takes the reference out of the top list and passes on its ownership, so "Ort" is no
  // longer a top-level field and the same reference can go into the Kids array.
  std::unique_ptr<TpdfObject> ref = top->Extract(1);
  // This has to come before the reference is moved into the Kids array, because afterwards the
  // pointer is empty and there is nothing left to resolve.
  PdfAs<TpdfDict>(pdf.Resolve(ref.get()))->PutRef(QStringLiteral("Parent"), num, 0);
  kids->Add(std::move(ref));
  // The parent takes the free place at the end, so the top list is now "Name", "Adresse".
  top->Add(std::make_unique<TpdfRef>(num, 0));
  // The objects were changed directly and not through a form function, so the document is told of
  // the edit before its fields are read again.
  pdf.NoteEdit();
  // Confirms the setup: a full name joins the partial names from the top down with a dot, and the
  // field still comes second.
  ASSERT_EQ(PdfReadFields(pdf)[1].FullName, QStringLiteral("Adresse.Ort"));

  FvScriptAnswer({QStringLiteral("Adresse.Ort")});
  // The dialog takes the field's own part of the name. "Stadt" must therefore end up as
  // "Adresse.Stadt", neither replacing the prefix nor repeating it.
  FvScriptAnswer({QStringLiteral("Stadt"), QStringLiteral("Wohnort")});
  form.ExecuteCommand(QStringLiteral("form.edit"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  const std::vector<TpdfField> fields = PdfReadFields(*doc->Pdf());
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[1].FullName, QStringLiteral("Adresse.Stadt"));
  // TU is the key under which PDF stores a field's tooltip, so the second value must arrive in the
  // field's dictionary itself.
  EXPECT_EQ(fields[1].Dict->TextValue(u"TU"), QStringLiteral("Wohnort"));
}

TEST_F(PrepressCommands, DeleteAndDetectAndTheEmptyForm)
{
  TfvMainForm form;
  TfvDocument* doc = FormDocument(form);
  FvScriptAnswer({QStringLiteral("Ort")});
  form.ExecuteCommand(QStringLiteral("form.delete"));
  ASSERT_EQ(PdfReadFields(*doc->Pdf()).size(), 1u);
  FvScriptAnswer({QStringLiteral("Name")});
  form.ExecuteCommand(QStringLiteral("form.delete"));
  EXPECT_TRUE(PdfReadFields(*doc->Pdf()).empty());
  FvScriptAnswer({});
  // With no fields left there is nothing to pick, so the command shows the information at once;
  // the single empty answer is for that box.
  form.ExecuteCommand(QStringLiteral("form.edit"));
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Das Dokument enthält keine Formularfelder."));

  // Building the form and the two deletions have already left steps, so the count is taken as a
  // base instead of a fixed number.
  const int32_t undo = doc->UndoCount();
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("form.detect"));
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: 0 Formularfelder erkannt und angelegt."));
  // Detection leaves an undo step even when it adds 0 fields.
  EXPECT_EQ(doc->UndoCount(), undo + 1);
}

TEST_F(PrepressCommands, FormDataGoesOutAsFdfByACapitalExtensionAndComesBack)
{
  TfvMainForm form;
  TfvDocument* doc = FormDocument(form);
  // The extension decides the format and is in capitals here, so it has to be matched without
  // regard to case.
  const QString fdf = Temp(QStringLiteral("daten.FDF"));
  FvScriptAnswer({fdf});
  form.ExecuteCommand(QStringLiteral("form.export"));
  const QByteArray data = ReadAll(fdf);
  EXPECT_TRUE(data.startsWith("%FDF")) << data.left(40).toStdString();
  EXPECT_TRUE(data.contains("Bonn"));

  const QString xfdf = Temp(QStringLiteral("daten.xfdf"));
  FvScriptAnswer({xfdf});
  form.ExecuteCommand(QStringLiteral("form.export"));
  QByteArray xml = ReadAll(xfdf);
  EXPECT_TRUE(xml.contains("<xfdf"));
  // The XML holds no lengths or offsets, so the value can be swapped in the raw bytes although
  // "Köln" takes 5 bytes in UTF-8 and "Bonn" 4.
  xml.replace("Bonn", "Köln");
  QFile f(xfdf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(xml);
  f.close();

  FvScriptAnswer({xfdf});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("form.import"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // Just the end of the message is compared, so the test does not depend on how many fields are
  // counted.
  EXPECT_TRUE(FvScriptMessages().last().endsWith(QStringLiteral("Felder übernommen.")));
  for (const TpdfField& field : PdfReadFields(*doc->Pdf())) {
    if (field.FullName == u"Ort") {
      EXPECT_EQ(field.Value, QStringLiteral("Köln"));
    }
  }
}

TEST_F(PrepressCommands, TabOrderIsOneUndoStep)
{
  TfvMainForm form;
  TfvDocument* doc = FormDocument(form);
  const int32_t undo = doc->UndoCount();
  FvScriptAnswer({QStringLiteral("Spalten")});
  form.ExecuteCommand(QStringLiteral("form.taborder"));
  EXPECT_EQ(doc->UndoCount(), undo + 1);
  // In PDF the page entry Tabs is C for column order, which is what "Spalten" asks for. The raw
  // search depends on the page object being written uncompressed and with a single blank between
  // key and value.
  EXPECT_TRUE(doc->SaveToBytes().contains("/Tabs /C"));
}

// --- Optimise, compare, export ---------------------------------------------------------------

TEST_F(PrepressCommands, OptimiseWritesALinearisedCopyAndLeavesTheDocument)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("opt.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QString target = Temp(QStringLiteral("opt_optimiert.pdf"));
  FvScriptAnswer({QStringLiteral("Nicht verkleinern"), QStringLiteral("Hoch"), QStringLiteral("Nein"),
                  QStringLiteral("Ja")});
  // The options come first, then the file to write, then the information; the answers must be
  // queued in that order.
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.optimize"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  const QString info = FvScriptMessages().last();
  EXPECT_TRUE(info.startsWith(QStringLiteral("Info: Gespeichert: ") + target + QStringLiteral("\r\nGröße: ")))
      << info.toStdString();
  // "Nicht verkleinern" must leave 0 images scaled down. The check stops before the second number,
  // since how many images are recompressed depends on the file.
  EXPECT_NE(info.indexOf(QStringLiteral("Bilder verkleinert: 0, neu komprimiert: ")), -1);
  const TFvToolResult lin = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check-linearization"), target});
  EXPECT_EQ(lin.ExitCode, 0) << lin.Stdout.toStdString();
  EXPECT_FALSE(doc->Modified());
  // Optimising writes a separate file: the open document stays unmodified and gains no undo step,
  // unlike with certificate encryption below.
  EXPECT_EQ(doc->UndoCount(), 0);
}

TEST_F(PrepressCommands, CompareOpensTheReportInANewTabWithItsSummary)
{
  TfvMainForm form;
  const QString path = CopyOf("tracemonkey.pdf", QStringLiteral("neu.pdf"));
  TfvDocument* doc = Open(form, path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  // The other side of the comparison is the corpus file that the open copy was made from, so both
  // have the same content under different names.
  FvScriptAnswer({Corpus("tracemonkey.pdf")});
  form.ExecuteCommand(QStringLiteral("doc.compare"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // The document stays open in its own tab; the report is the second one and becomes the active
  // tab.
  ASSERT_EQ(form.TabCount(), 2);
  EXPECT_TRUE(form.ActiveTab()->Doc->Title().startsWith(QStringLiteral("Vergleich – neu.pdf")));
  EXPECT_GT(form.ActiveTab()->Doc->Pdf()->PageCount(), 0);
  EXPECT_FALSE(NewestTextPanel(form).isEmpty());
}

TEST_F(PrepressCommands, ExportTextOfOnePageAgreesWithPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvMainForm form;
  const QString path = CopyOf("tracemonkey.pdf", QStringLiteral("export.pdf"));
  TfvDocument* doc = Open(form, path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  // A capital extension again: it counts as already present, so the message below must name the
  // target with nothing appended.
  const QString target = Temp(QStringLiteral("seite2.TXT"));
  FvScriptAnswer({QStringLiteral("Text (.txt)"), QStringLiteral("2"), QStringLiteral("150")});
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.export"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Exportiert: ") + target);
  // The chosen format is remembered as a number for the next export, here 4 for text.
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("export.format"), -1), 4);
  // Line breaks and runs of blanks become single blanks, so a different line layout can't make the
  // comparison fail.
  const QString ours = QString::fromUtf8(ReadAll(target)).simplified();
  const TFvToolResult peer = FvTestRunTool(
      QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), path,
                                    QStringLiteral("-")});
  const QStringList peerWords = QString::fromUtf8(peer.Stdout).simplified().split(u' ');
  // More than 50 words give at least three sampled positions, 0, 25 and 50, before short words are
  // dropped.
  ASSERT_GT(peerWords.size(), 50);
  // The words of the page as poppler reads them appear in ours, sampled over the page.
  int found = 0, tried = 0;
  for (int i = 0; i < peerWords.size(); i += 25) {
    // The search below is for substrings, and a short word would often be found by chance inside a
    // longer one.
    if (peerWords[i].size() < 5) continue;
    ++tried;
    if (ours.contains(peerWords[i])) ++found;
  }
  // At least 80 percent of the samples must be found, written in whole numbers: with 10 tried, 8
  // are needed. Some tolerance is required because two programs may split words differently.
  EXPECT_GE(found * 10, tried * 8) << found << " of " << tried;
  EXPECT_FALSE(ours.contains(QStringLiteral("Trace-based Just-in-Time")));  // page 1's title is not there
}

TEST_F(PrepressCommands, ExportPicturesOfSeveralPagesCountsTheFiles)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("bilder.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QString target = Temp(QStringLiteral("bild"));
  const QDir folder = QFileInfo(target).dir();
  // The range is given backwards; "3-2" must still mean pages 2 and 3.
  FvScriptAnswer({QStringLiteral("Bilder (.png)"), QStringLiteral("3-2"), QStringLiteral("72")});
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.export"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: 2 Dateien exportiert."));
  // The whole temp folder is listed, so no other PNG may lie there. The names show that the page
  // number, padded to three digits, goes between the given name and the extension.
  EXPECT_EQ(folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
            QStringList({QStringLiteral("bild_002.png"), QStringLiteral("bild_003.png")}));
  const QImage third(folder.filePath(QStringLiteral("bild_003.png")));
  // At 72 dpi one point becomes one pixel, so the Letter page of 612 by 792 points gives an image
  // of the same numbers.
  EXPECT_EQ(third.width(), 612);
  EXPECT_EQ(third.height(), 792);
}

TEST_F(PrepressCommands, ExportPresetsTheLastFormatAndAppendsTheExtension)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("preset.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  FvSettings().SetInt(QStringLiteral("export.format"), 12);
  FvSettings().SetString(QStringLiteral("export.dpi"), QStringLiteral("72"));
  const QString target = Temp(QStringLiteral("alles"));
  FvScriptAnswer({});  // everything as preset: TIFF, all pages, 72 dpi
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.export"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // The target was given without an extension, so ".tif" is appended, and the message has to name
  // the file that was really written.
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Exportiert: ") + target + QStringLiteral(".tif"));
  // The setting went in as 12 and comes out as 7: what is stored afterwards is the number of the
  // format used, not the old value.
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("export.format"), -1), 7);
  const QByteArray tif = ReadAll(target + QStringLiteral(".tif"));
  // A TIFF starts with its byte order, "II" or "MM". For "MM" the next byte is 0, which would end
  // the C string, so just the two letters are compared.
  EXPECT_TRUE(tif.startsWith("II*") || tif.startsWith("MM")) << tif.left(4).toHex().toStdString();
}

TEST_F(PrepressCommands, ABadPageRangeIsRefused)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("range.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  FvScriptAnswer({QStringLiteral("Text (.txt)"), QStringLiteral("40-50"), QStringLiteral("150")});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand(QStringLiteral("doc.export"));
  // The file has 14 pages, so the range is well formed but contains none of them; the message
  // quotes the input as typed.
  EXPECT_EQ(form.LastError(), QStringLiteral("Keine gültigen Seiten in \"40-50\"."));
  FvScriptAnswer({QStringLiteral("Text (.txt)"), QStringLiteral("zwei"), QStringLiteral("150")});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.export"));
  // Text that is not a number fails earlier, when it is converted, and so gives a different
  // message from a range without valid pages.
  EXPECT_EQ(form.LastError(), QStringLiteral("'zwei' ist kein gültiger Integerwert"));
}

// --- Certificate encryption ------------------------------------------------------------------

TEST_F(PrepressCommands, CertificateEncryptionSavesAFileThatOpensOnlyWithTheRightId)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("geheim.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QString own = Temp(QStringLiteral("eigen.pfx"));
  const QString other = Temp(QStringLiteral("fremd.pfx"));
  // Two IDs with different passwords are made, so that reopening can be tried with one that is no
  // recipient and one that is.
  FvCreateDigitalId(QStringLiteral("Erika Eigen"), QString(), QString(), own, QStringLiteral("pw-eigen"));
  FvCreateDigitalId(QStringLiteral("Fritz Fremd"), QString(), QString(), other, QStringLiteral("pw-fremd"));

  const QString target = Temp(QStringLiteral("geheim_signiert.pdf"));
  FvScriptAnswer({QStringLiteral("Andere Datei (.pfx/.p12) …"), QStringLiteral("pw-eigen"), QStringLiteral("Nur lesen")});
  // After the dialog with ID, password and rights come the ID's file, the further recipients, the
  // target and the information. One answer too few or too many would shift all that follow.
  FvScriptAnswer({own});
  FvScriptCancel();  // no further recipients
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.certencrypt"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // The user's own ID counts as a recipient; without it the person encrypting could not open the
  // file again.
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Das Dokument ist für 1 Empfänger verschlüsselt."));
  // The name of the security handler stands in clear text in the file, because PDF encryption
  // covers strings and streams but not names.
  EXPECT_TRUE(ReadAll(target).contains("/Adobe.PubSec"));
  // The open document moves on to the encrypted file, so a later save goes there and not to the
  // file it was opened from.
  EXPECT_EQ(doc->FileName(), target);
  EXPECT_TRUE(doc->Pdf()->IsEncrypted());
  EXPECT_EQ(doc->UndoCount(), 1);

  // A new session: nobody's key is known. A wrong ID asks again; the right one opens.
  PdfClearRecipientDecryptors();
  // The known keys are kept outside the document, so they have to be forgotten first, or reopening
  // would go through without a question. The file must be recognisable as encrypted for
  // certificates from its bytes alone.
  EXPECT_TRUE(PdfNeedsCertificate(ReadAll(target)));
  // Closing the tab ends the document's life; the pointer taken at the start of the test must not
  // be used from here on.
  form.CloseTab(form.ActiveTab());
  FvScriptMessages().clear();
  // Each attempt takes three answers: the notice, the ID's file and its password. The first three
  // belong to the wrong ID, the next three to the right one.
  FvScriptAnswer({});
  FvScriptAnswer({other});
  FvScriptAnswer({QStringLiteral("pw-fremd")});
  FvScriptAnswer({});
  FvScriptAnswer({own});
  FvScriptAnswer({QStringLiteral("pw-eigen")});
  form.ExecuteCommand(QStringLiteral("file.openpath:") + target);
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  ASSERT_EQ(form.TabCount(), 1);
  // One notice per attempt makes two; the success itself is not announced.
  EXPECT_EQ(FvScriptMessages().size(), 2);
  EXPECT_TRUE(FvScriptMessages().first().contains(QStringLiteral("„geheim_signiert.pdf“ ist mit Zertifikaten verschlüsselt.")));
  EXPECT_EQ(form.ActiveTab()->Doc->Pdf()->PageCount(), 14);

  // Cancelling the request ends the open silently.
  PdfClearRecipientDecryptors();
  // The keys were forgotten again just before, since the successful open above had made the right
  // one known.
  form.CloseTab(form.ActiveTab());
  FvScriptAnswer({});
  FvScriptCancel();
  form.ExecuteCommand(QStringLiteral("file.openpath:") + target);
  // The notice is confirmed and the choice of the ID cancelled: no tab is left over and no error
  // is reported.
  EXPECT_EQ(form.TabCount(), 0);
  EXPECT_TRUE(form.LastError().isEmpty());
}

TEST_F(PrepressCommands, AnEllipticCurveRecipientIsReportedAndSkipped)
{
  FV_REQUIRE_TOOL("openssl");
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("ec.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QString own = Temp(QStringLiteral("ec-eigen.pfx"));
  FvCreateDigitalId(QStringLiteral("Erika Eigen"), QString(), QString(), own, QStringLiteral("pw"));
  const QString ec = Temp(QStringLiteral("ec.pem"));
  // A self-signed certificate on the P-256 curve. "-nodes" leaves its key without a password, so
  // openssl does not stop to ask for one.
  const TFvToolResult made = FvTestRunTool(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
       QStringLiteral("-keyout"), Temp(QStringLiteral("ec.key")), QStringLiteral("-out"), ec, QStringLiteral("-subj"),
       QStringLiteral("/CN=Kurt Kurve"), QStringLiteral("-days"), QStringLiteral("2")});
  ASSERT_EQ(made.ExitCode, 0) << made.Stderr.toStdString();

  const QString target = Temp(QStringLiteral("ec_signiert.pdf"));
  FvScriptAnswer({QStringLiteral("Andere Datei (.pfx/.p12) …"), QStringLiteral("pw"), QStringLiteral("Alle Rechte")});
  FvScriptAnswer({own});
  // The curve certificate is chosen as a further recipient. After its error box the command goes
  // straight on to the target and does not ask for recipients again.
  FvScriptAnswer({ec});
  FvScriptAnswer({});  // the error box for the curve certificate
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.certencrypt"));
  // A skipped recipient shows an error box but does not fail the command, so no error may be left
  // here.
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  ASSERT_EQ(FvScriptMessages().size(), 2);
  EXPECT_TRUE(FvScriptMessages()[0].startsWith(QStringLiteral("Fehler: ")));
  EXPECT_TRUE(FvScriptMessages()[0].endsWith(QStringLiteral(": nur RSA-Zertifikate können Empfänger sein.")));
  EXPECT_TRUE(FvScriptMessages()[0].contains(QStringLiteral("Kurt Kurve")));
  // The refused certificate is not counted; the 1 is the user's own ID.
  EXPECT_EQ(FvScriptMessages()[1], QStringLiteral("Info: Das Dokument ist für 1 Empfänger verschlüsselt."));
  EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(PrepressCommands, AWrongIdPasswordEndsTheEncryptionWithItsMessage)
{
  TfvMainForm form;
  TfvDocument* doc = Open(form, CopyOf("tracemonkey.pdf", QStringLiteral("pw.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QString own = Temp(QStringLiteral("pw-eigen.pfx"));
  FvCreateDigitalId(QStringLiteral("Erika Eigen"), QString(), QString(), own, QStringLiteral("richtig"));
  FvScriptAnswer({QStringLiteral("Andere Datei (.pfx/.p12) …"), QStringLiteral("falsch"), QStringLiteral("Nur lesen")});
  // No recipients, target or information are queued, because the command must end as soon as the
  // ID can't be opened with the given password.
  FvScriptAnswer({own});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand(QStringLiteral("doc.certencrypt"));
  EXPECT_TRUE(form.LastError().startsWith(QStringLiteral("Falsches Kennwort"))) << form.LastError().toStdString();
  // The ID is opened before anything is encrypted, so a wrong password leaves the document without
  // an undo step.
  EXPECT_EQ(doc->UndoCount(), 0);
}

}  // namespace
