// The shared document operations judged by outside tools: password protection (qpdf), form
// fields and form data (pdftk), search-redaction (pdftotext and the content streams), the
// sanitiser (exiftool, pdfdetach), metadata (pdfinfo), pictures to PDF (pdfimages), and the
// refusals that come before any change.
#include "app/commands/FolvaneApp.Actions.h"
#include "app/commands/FolvaneApp.DocAttach.h"
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.FormFields.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/commands/FolvaneApp.Prepress.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/commands/FolvaneApp.Annotate.h"
#include "app/document/FolvaneApp.Document.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The tests count on this wording: "Falkenstein" twice, one mail address and one IBAN make the
// four hits of the redaction test, and "vertraulich" must survive it. Change the text only
// together with those numbers.
const QString kText = QStringLiteral("Projekt Falkenstein startet. Kontakt: erika.muster@example.de, "
                                     "IBAN DE89 3704 0044 0532 0130 00. Falkenstein bleibt vertraulich.");

// Gives each test a fresh one-page document with no undo steps, so the undo counts expected below
// start from zero. Changes are made on Doc in memory, and Saved() hands the result to the outside
// tools.
class DocOperations : public testing::Test {
protected:
  void SetUp() override
  {
    // The new document brings the page with index 0 that the text is then put on.
    Doc.NewEmpty();
    FvAddPageText(Doc, 0, TpdfRect::Create(50, 600, 545, 800), kText, 12, TpdfColor::Create(0, 0, 0));
    // As read from a file: no undo steps yet.
    Doc.LoadPdf(QString(), Doc.SaveToBytes(), QString());
  }
  // The document as a file the outside tools can read.
  QString Saved(const QString& AName)
  {
    const QString path = FvTestTempDir() + u'/' + AName;
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and cannot stand
    // in a function that returns a QString.
    EXPECT_TRUE(FvTestWriteFile(path, Doc.SaveToBytes()));
    return path;
  }
  // Returns standard output followed by standard error, so a message is found whichever stream a
  // tool uses. AExit may be null when the exit code does not matter.
  static QString Run(const QString& ATool, const QStringList& AArgs, int* AExit = nullptr)
  {
    const TFvToolResult r = FvTestRunTool(ATool, AArgs);
    if (AExit) *AExit = r.ExitCode;
    return QString::fromUtf8(r.Stdout) + QString::fromUtf8(r.Stderr);
  }
  // The "-" makes pdftotext print the text instead of writing a file beside the PDF.
  static QString Text(const QString& AFile) { return Run(QStringLiteral("pdftotext"), {AFile, QStringLiteral("-")}); }

  TfvDocument Doc;
};

// --- Encryption ------------------------------------------------------------------------------

TEST_F(DocOperations, EncryptWritesAes256WithThePermissionsQpdfReads)
{
  FV_REQUIRE_TOOL("qpdf");
  // User password first, then owner password. Only the four listed permissions are granted, so
  // assembly and annotations must show up as not allowed below.
  FvEncrypt(Doc, QStringLiteral("geheim"), QStringLiteral("chef"), TpdfPermissions{ppPrint, ppCopy, ppExtract, ppPrintHigh});
  // The document remembers the user password, not the owner's.
  EXPECT_EQ(Doc.Password(), QStringLiteral("geheim"));
  EXPECT_EQ(Doc.UndoCount(), 1);
  EXPECT_TRUE(Doc.Pdf()->IsEncrypted());  // the open document is what a save writes
  const QString file = Saved(QStringLiteral("aes.pdf"));
  const QString shown = Run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=geheim"), file});
  // AESv3 is qpdf's name for the AES-256 method.
  EXPECT_TRUE(shown.contains(QStringLiteral("AESv3"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("print high resolution: allowed"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("modify document assembly: not allowed"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("modify annotations: not allowed"))) << shown.toStdString();
  // Starts at a value that is no success, so the check for 0 can only pass when the tool's exit
  // code was stored.
  int exit = -1;
  const QString out = FvTestTempDir() + QStringLiteral("/aes-offen.pdf");
  // Decrypting with the user password and reading the text shows that the content came through,
  // not just that the encryption entries look right.
  Run(QStringLiteral("qpdf"), {QStringLiteral("--password=geheim"), QStringLiteral("--decrypt"), file, out}, &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_TRUE(Text(out).contains(QStringLiteral("Falkenstein")));
  // The counter-check: a wrong password must not open the file.
  Run(QStringLiteral("qpdf"), {QStringLiteral("--password=falsch"), QStringLiteral("--check"), file}, &exit);
  EXPECT_NE(exit, 0);
  // One undo step back to the open file.
  Doc.Undo();
  EXPECT_FALSE(Doc.Pdf()->IsEncrypted());
  // Undo has to bring back the remembered password along with the contents; otherwise the open
  // file would still carry one.
  EXPECT_TRUE(Doc.Password().isEmpty());
}

TEST_F(DocOperations, DecryptLeavesAnOpenFileWithoutPassword)
{
  FV_REQUIRE_TOOL("qpdf");
  FvEncrypt(Doc, QStringLiteral("geheim"), QString(), TpdfPermissions());
  FvDecrypt(Doc);
  EXPECT_TRUE(Doc.Password().isEmpty());
  // Encrypting and decrypting are a step each; decrypting does not take back the earlier one.
  EXPECT_EQ(Doc.UndoCount(), 2);
  const QString shown = Run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), Saved(QStringLiteral("offen.pdf"))});
  EXPECT_TRUE(shown.contains(QStringLiteral("File is not encrypted"))) << shown.toStdString();
}

// Any PDF/A claim is refused, with or without embedded files, before a step opens.
TEST_F(DocOperations, ArchiveFilesAreNeverEncrypted)
{
  FvMakePdfA(Doc, TpdfAFlavour::Make(2, u'B'));
  ASSERT_TRUE(FvClaimsPdfA(Doc));
  // Read after the conversion, so that only a step left behind by the refused calls could change
  // it.
  const int32_t steps = Doc.UndoCount();
  const QString refusal = QStringLiteral("PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden.");
  try {
    FvEncrypt(Doc, QStringLiteral("x"), QStringLiteral("x"), TpdfPermissions());
    // Reached only when nothing was thrown. ADD_FAILURE records the failure without throwing, so
    // the catch below does not swallow it.
    ADD_FAILURE() << "encrypted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), refusal);
  }
  try {
    // The recipient list is empty, yet the PDF/A message is expected: that check must come before
    // any complaint about the recipients.
    FvEncryptForRecipients(Doc, {}, TpdfPermissions());
    ADD_FAILURE() << "encrypted for recipients";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), refusal);
  }
  EXPECT_EQ(Doc.UndoCount(), steps);
  EXPECT_FALSE(Doc.Pdf()->IsEncrypted());
}

TEST_F(DocOperations, EncryptedFilesDoNotBecomeArchives)
{
  FvEncrypt(Doc, QStringLiteral("x"), QStringLiteral("x"), TpdfPermissions());
  EXPECT_THROW(FvMakePdfA(Doc), Exception);
  // The one step is the encryption; the refused conversion adds none.
  EXPECT_EQ(Doc.UndoCount(), 1);
  EXPECT_FALSE(FvClaimsPdfA(Doc));
}

// --- Form fields -----------------------------------------------------------------------------

// "FieldName: value" pairs of pdftk's field dump.
QMap<QString, QString> PdftkFields(const QString& AFile)
{
  // QMap sorts by key, so two dumps compare equal whatever order pdftk lists the fields in. The
  // name is kept between lines because pdftk prints a field's value on a later line than its name.
  QMap<QString, QString> fields;
  QString name;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftk"), {AFile, QStringLiteral("dump_data_fields_utf8")});
  for (const QString& line : QString::fromUtf8(r.Stdout).split(u'\n')) {
    if (line.startsWith(QStringLiteral("FieldName: "))) {
      // 11 is the length of "FieldName: ", as 12 is that of "FieldValue: " below. The empty entry
      // keeps a field in the map when no value line follows.
      name = line.mid(11);
      fields.insert(name, QString());
    } else if (line.startsWith(QStringLiteral("FieldValue: "))) {
      fields[name] = line.mid(12);
    }
  }
  return fields;
}

// Adds a text field, a check box and a combo box to the base document. Adding them leaves undo
// steps, so tests here read the count first instead of expecting zero.
class FormOperations : public DocOperations {
protected:
  void SetUp() override
  {
    // Must run first: it creates the page that the fields are placed on.
    DocOperations::SetUp();
    FvAddFormField(Doc, TpdfNewField::Create(ftText, QStringLiteral("Name"), 0, TpdfRect::Create(50, 500, 250, 520)));
    TpdfNewField box = TpdfNewField::Create(ftCheckBox, QStringLiteral("Zustimmung"), 0, TpdfRect::Create(50, 460, 64, 474));
    // The name of the ticked state. pdftk reports "Ja" for a ticked box, not the "TRUE" that
    // Fill() passes in.
    box.ExportValue = QStringLiteral("Ja");
    FvAddFormField(Doc, box);
    TpdfNewField choice = TpdfNewField::Create(ftCombo, QStringLiteral("Stadt"), 0, TpdfRect::Create(50, 420, 250, 440));
    choice.Options = {QStringLiteral("Bonn"), QStringLiteral("Köln")};
    FvAddFormField(Doc, choice);
    // Saved before any test calls Fill(), so this copy has the three fields but none of the
    // values.
    Clean = Saved(QStringLiteral("formular-leer.pdf"));
  }
  // Sets one value per field kind. With false as the last argument the text decides the value;
  // with true a check box is toggled instead.
  void Fill()
  {
    FvSetField(Doc, QStringLiteral("Name"), QStringLiteral("Erika Müller"), false);
    FvSetField(Doc, QStringLiteral("Zustimmung"), QStringLiteral("TRUE"), false);
    FvSetField(Doc, QStringLiteral("Stadt"), QStringLiteral("Köln"), false);
  }
  QString Clean;
};

TEST_F(FormOperations, FieldsSetRenamedAndDeletedAgreeWithPdftk)
{
  FV_REQUIRE_TOOL("pdftk");
  Fill();
  // Added and deleted again, so the name lists below also show that a deleted field leaves nothing
  // behind.
  FvAddFormField(Doc, TpdfNewField::Create(ftText, QStringLiteral("Weg"), 0, TpdfRect::Create(300, 500, 400, 520)));
  FvDeleteFormField(Doc, QStringLiteral("Weg"));
  // The field changes its name and gets a tooltip; the value "Erika Müller", set under the old
  // name, must still be there under the new one.
  TpdfNewField renamed = TpdfNewField::Create(ftText, QStringLiteral("Kunde"), 0, TpdfRect());
  renamed.Tooltip = QStringLiteral("Name des Kunden");
  FvUpdateFormField(Doc, QStringLiteral("Name"), renamed);
  // This list is in document order, with the renamed field still in first place. The list from
  // pdftk below is alphabetical, because it comes from a QMap.
  EXPECT_EQ(FvFormFieldNames(Doc), (QStringList{QStringLiteral("Kunde"), QStringLiteral("Zustimmung"), QStringLiteral("Stadt")}));
  const QMap<QString, QString> fields = PdftkFields(Saved(QStringLiteral("formular.pdf")));
  EXPECT_EQ(fields.keys(), (QStringList{QStringLiteral("Kunde"), QStringLiteral("Stadt"), QStringLiteral("Zustimmung")}));
  EXPECT_EQ(fields.value(QStringLiteral("Kunde")), QStringLiteral("Erika Müller"));
  EXPECT_EQ(fields.value(QStringLiteral("Zustimmung")), QStringLiteral("Ja"));
  EXPECT_EQ(fields.value(QStringLiteral("Stadt")), QStringLiteral("Köln"));
  // A word other than true or 1 unchecks; the toggle ignores the value.
  FvSetField(Doc, QStringLiteral("Zustimmung"), QStringLiteral("yes"), false);
  // "Off" is the PDF name for the unticked state of a check box.
  EXPECT_EQ(PdftkFields(Saved(QStringLiteral("formular2.pdf"))).value(QStringLiteral("Zustimmung")), QStringLiteral("Off"));
  FvSetField(Doc, QStringLiteral("Zustimmung"), QStringLiteral("egal"), true);
  // The box stood at Off, so the toggle ticks it although "egal" is no word for true.
  EXPECT_EQ(PdftkFields(Saved(QStringLiteral("formular3.pdf"))).value(QStringLiteral("Zustimmung")), QStringLiteral("Ja"));
}

TEST_F(FormOperations, RefusalsComeBeforeAnyChange)
{
  const int32_t steps = Doc.UndoCount();
  try {
    FvSetField(Doc, QStringLiteral("name"), QStringLiteral("x"), false);  // names are exact
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Formularfeld \"name\" nicht gefunden."));
  }
  try {
    // A name made of blanks counts as no name.
    FvAddFormField(Doc, TpdfNewField::Create(ftText, QStringLiteral("  "), 0, TpdfRect::Create(0, 0, 10, 10)));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Bitte einen Feldnamen angeben."));
  }
  // Neither refusal may leave an undo step, or the user could undo a change that never happened.
  EXPECT_EQ(Doc.UndoCount(), steps);
}

// Data exported in either format fills a clean copy to the same values.
TEST_F(FormOperations, ExportedFormDataFillsACleanCopy)
{
  FV_REQUIRE_TOOL("pdftk");
  Fill();
  // What pdftk reads from the filled original is the measure for both formats.
  const QMap<QString, QString> expected = PdftkFields(Saved(QStringLiteral("gefuellt.pdf")));
  for (const TpdfFormDataFormat format : {fdFdf, fdXfdf}) {
    const QByteArray data = FvExportFormData(Doc, format, QStringLiteral("formular.pdf"));
    // FDF files begin with this mark, while XFDF is XML, so the test tells that each format was
    // really written.
    EXPECT_EQ(data.startsWith("%FDF"), format == fdFdf);
    // A new copy for each format: values filled in by the first would otherwise hide a failed
    // import of the second.
    TfvDocument copy;
    copy.LoadPdf(Clean, FvTestReadFile(Clean), QString());
    // The result counts the fields filled: name, check box and city.
    EXPECT_EQ(FvImportFormData(copy, data), 3) << data.toStdString();
    const QString file = FvTestTempDir() + QStringLiteral("/kopie.pdf");
    ASSERT_TRUE(FvTestWriteFile(file, copy.SaveToBytes()));
    EXPECT_EQ(PdftkFields(file), expected) << (format == fdFdf ? "FDF" : "XFDF");
  }
}

// --- Redaction, sanitising, metadata ---------------------------------------------------------

TEST_F(DocOperations, SearchRedactionRemovesTermsMailAndIbanForGood)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("qpdf");
  // Shows first that pdftotext finds the word, since its absence later would otherwise prove
  // nothing.
  ASSERT_TRUE(Text(Saved(QStringLiteral("vorher.pdf"))).contains(QStringLiteral("Falkenstein")));
  // Terms ignore case; blank terms are skipped.
  const int32_t found = FvSearchRedact(Doc, {QStringLiteral(" falkenstein "), QStringLiteral("   ")}, 1 | 2);
  // Two hits for "falkenstein", one mail address and one IBAN. The term is found despite its
  // blanks and small letter, the blank term adds nothing, and 1 | 2 turns on the mail and IBAN
  // patterns.
  EXPECT_EQ(found, 4);
  // All four hits together are a single undo step.
  EXPECT_EQ(Doc.UndoCount(), 1);
  const QString file = Saved(QStringLiteral("geschwaerzt.pdf"));
  const QString text = Text(file);
  EXPECT_FALSE(text.contains(QStringLiteral("Falkenstein"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("example.de"))) << text.toStdString();
  // One group from the middle of the IBAN is enough, and it is found even if the line wraps inside
  // the number.
  EXPECT_FALSE(text.contains(QStringLiteral("0532"))) << text.toStdString();
  // The neighbouring word must stay: the redaction takes out the hits, not the whole line.
  EXPECT_TRUE(text.contains(QStringLiteral("vertraulich"))) << text.toStdString();
  // Nothing of the removed words is left in the uncompressed content either.
  const QString qdf = FvTestTempDir() + QStringLiteral("/geschwaerzt-qdf.pdf");
  // --qdf writes the streams uncompressed, and without object streams the other objects are plain
  // too, so a search in the raw bytes can find leftover words.
  Run(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), file, qdf});
  const QByteArray raw = FvTestReadFile(qdf);
  // If qpdf wrote nothing, the two absence checks below would pass on an empty array.
  ASSERT_FALSE(raw.isEmpty());
  EXPECT_FALSE(raw.contains("Falkenstein"));
  EXPECT_FALSE(raw.contains("example.de"));
  // Nothing found: no step.
  EXPECT_EQ(FvSearchRedact(Doc, {QStringLiteral("Zugspitze")}, 0), 0);
  // No terms and no patterns is allowed and finds nothing.
  EXPECT_EQ(FvSearchRedact(Doc, {}, 0), 0);
  EXPECT_EQ(Doc.UndoCount(), 1);
}

TEST_F(DocOperations, SanitiserReportsWhatTheToolsNoLongerFind)
{
  FV_REQUIRE_TOOL("exiftool");
  FV_REQUIRE_TOOL("pdfdetach");
  FvSetMetadata(Doc, QStringLiteral("Geheimbericht"), QStringLiteral("Erika Muster"), QString(), QString());
  // The contents are passed as bytes; the path supplies the name that pdfdetach lists below.
  FvAddAttachment(Doc, QStringLiteral("/tmp/notiz.txt"), "vertraulich", QString());
  FvAddNote(Doc, 0, TpdfPoint{100, 300}, QStringLiteral("Randnotiz"), TfvAnnotStyle::Default());
  const QString before = Saved(QStringLiteral("mit-allem.pdf"));
  // The tools must find the author and the attachment before the run, or not finding them
  // afterwards would say nothing.
  ASSERT_TRUE(Run(QStringLiteral("exiftool"), {QStringLiteral("-Author"), before}).contains(QStringLiteral("Erika Muster")));
  ASSERT_TRUE(Run(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), before}).contains(QStringLiteral("notiz.txt")));
  const QString report = FvSanitize(Doc);
  // The lines are separated by CR LF with no break after the last. A trailing break would add an
  // empty element here, which fails the "- " check.
  const QStringList lines = report.split(QStringLiteral("\r\n"));
  EXPECT_GE(lines.size(), 3) << report.toStdString();
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith(QStringLiteral("- "))) << line.toStdString();
  // Every run is one change, also one that finds little.
  const int32_t steps = Doc.UndoCount();
  FvSanitize(Doc);
  // The second run finds the document already cleaned and still counts as one step.
  EXPECT_EQ(Doc.UndoCount(), steps + 1);
  const QString after = Saved(QStringLiteral("bereinigt.pdf"));
  const QString exif = Run(QStringLiteral("exiftool"), {QStringLiteral("-Author"), QStringLiteral("-Title"), after});
  EXPECT_FALSE(exif.contains(QStringLiteral("Erika"))) << exif.toStdString();
  EXPECT_FALSE(exif.contains(QStringLiteral("Geheimbericht"))) << exif.toStdString();
  // startsWith works because Run() puts standard output before standard error.
  EXPECT_TRUE(Run(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), after}).startsWith(QStringLiteral("0 embedded files")));
}

TEST_F(DocOperations, MetadataShowsInPdfinfo)
{
  FV_REQUIRE_TOOL("pdfinfo");
  // The order is title, author, subject, keywords.
  FvSetMetadata(Doc, QStringLiteral("Bericht Q3"), QStringLiteral("Erika"), QStringLiteral("Bau"),
                QStringLiteral("Bau, Bericht"));
  const QString info = Run(QStringLiteral("pdfinfo"), {Saved(QStringLiteral("meta.pdf"))});
  // The " +" skips pdfinfo's padding, and the closing line break makes sure that nothing follows
  // the value.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Bericht Q3\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author: +Erika\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject: +Bau\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Keywords: +Bau, Bericht\n")))) << info.toStdString();
  // Empty texts empty the fields.
  FvSetMetadata(Doc, QStringLiteral("Nur Titel"), QString(), QString(), QString());
  const QString cleared = Run(QStringLiteral("pdfinfo"), {Saved(QStringLiteral("meta2.pdf"))});
  // Each call replaces the whole set: the author of the first call is gone because the second
  // passed an empty text.
  EXPECT_FALSE(cleared.contains(QStringLiteral("Erika"))) << cleared.toStdString();
  EXPECT_EQ(Doc.UndoCount(), 2);
}

// --- New documents and fields ----------------------------------------------------------------

TEST_F(DocOperations, PicturesBecomeOnePagePerPictureInTheirOrder)
{
  FV_REQUIRE_TOOL("pdfimages");
  QStringList files;
  // The sizes differ in width and height, so the listing shows which picture landed on which page.
  // The width also keeps the file names apart.
  for (const auto& [w, h] : {std::pair{300, 200}, std::pair{100, 400}}) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    files << FvTestTempDir() + QStringLiteral("/bild_%1.png").arg(w);
    ASSERT_TRUE(image.save(files.last()));
  }
  const QString file = FvTestTempDir() + QStringLiteral("/bilder.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, FvImagesToPdf(files)));
  const QString list = Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
  // The columns are page, image number, type, width and height. The first picture is image 0 on
  // page 1, the second image 1 on page 2.
  EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\n +1 +0 image +300 +200 ")))) << list.toStdString();
  EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\n +2 +1 image +100 +400 ")))) << list.toStdString();
  // A picture that cannot be read stops the whole call instead of being left out.
  EXPECT_THROW(FvImagesToPdf(QStringList{FvTestTempDir() + QStringLiteral("/gibtsnicht.png")}), Exception);
}

TEST_F(DocOperations, EverySignatureFieldGetsItsOwnName)
{
  const QString first = FvAddSigField(Doc, 0, TpdfRect::Create(50, 50, 200, 100));
  const QString second = FvAddSigField(Doc, 0, TpdfRect::Create(250, 50, 400, 100));
  EXPECT_TRUE(first.startsWith(QStringLiteral("Signatur")));
  EXPECT_NE(first, second);
  EXPECT_EQ(Doc.UndoCount(), 2);
  // The document has one page, so index 5 is out of range. The call must throw and leave the count
  // at two.
  EXPECT_THROW(FvAddSigField(Doc, 5, TpdfRect::Create(0, 0, 10, 10)), Exception);
  EXPECT_EQ(Doc.UndoCount(), 2);
}

// --- Batch actions ---------------------------------------------------------------------------

// PDF/A forbids encryption, and the password is never saved, so only a run sees both: it is
// refused before any file is read or written.
TEST_F(DocOperations, AnActionWithArchiveAndPasswordWritesNothing)
{
  const QString in = Saved(QStringLiteral("aktion-eingabe.pdf"));
  const QString out = FvTestTempDir() + QStringLiteral("/aktion-pdfa-kennwort");
  // Clears what an earlier run may have left, as the test later takes a missing folder as proof
  // that nothing was written.
  QDir(out).removeRecursively();
  TfvAction action = TfvAction::Default();
  action.Name = QStringLiteral("Archiv");
  action.PdfA = QStringLiteral("PDF/A-2b");
  action.Password = QStringLiteral("geheim");
  try {
    FvRunAction(action, {in}, out);
    ADD_FAILURE() << "ran";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden."));
  }
  // The refusal comes so early that not even the output folder is made.
  EXPECT_FALSE(QDir(out).exists());
  // The password alone encrypts each file as the window's protection does.
  FV_REQUIRE_TOOL("qpdf");
  // The same action without the archive setting must now run, so it was the combination that was
  // refused.
  action.PdfA.clear();
  const QString summary = FvRunAction(action, {in}, out);
  EXPECT_TRUE(summary.startsWith(QStringLiteral("Aktion „Archiv“: 1 Dateien verarbeitet, 0 Fehler."))) << summary.toStdString();
  // The output keeps the input's file name inside the target folder, and the action's password
  // opens it.
  const QString shown = Run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=geheim"),
                                                     out + QStringLiteral("/aktion-eingabe.pdf")});
  EXPECT_TRUE(shown.contains(QStringLiteral("AESv3"))) << shown.toStdString();
}

// --- Choice lists ------------------------------------------------------------------------------

TEST(DocChoices, PdfAChoicesNameEachFlavourAndReadBack)
{
  const QStringList choices = FvPdfAChoices();
  // An ASSERT, because the fixed indexes below would reach past the end of a shorter list.
  ASSERT_EQ(choices.size(), 11);
  EXPECT_EQ(choices[0], QStringLiteral("PDF/A-1a – ISO 19005-1 (PDF 1.4), barrierefrei (getaggtes PDF nötig)"));
  EXPECT_EQ(choices[6], QStringLiteral("PDF/A-3b – ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD), Grundstufe"));
  EXPECT_EQ(choices[8], QStringLiteral("PDF/A-4 – ISO 19005-4 (PDF 2.0)"));
  // Each flavour is turned into its text and read back, so a text that no longer leads to its own
  // flavour fails here.
  for (const TpdfAFlavour& f : PdfAFlavours()) {
    TpdfAFlavour back;
    ASSERT_TRUE(FvPdfAFlavourOf(FvPdfAChoice(f), back));
    EXPECT_EQ(back, f);
  }
}

TEST(DocChoices, VersionTextsAndWordsMapToTheirVersions)
{
  const QStringList choices = FvXVersionChoices();
  ASSERT_EQ(choices.size(), 7);
  // In the order of the choices: the entry at position i must map to the version at position i,
  // with "none" last.
  const TpdfXVersion expected[] = {pxX1a, pxX3, pxX4, pxX6, pxVT1, pxE1, pxNone};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(FvXVersionOf(choices[i]), expected[i]) << choices[i].toStdString();
  // The texts of the list must match exactly; a short lower-case name is not recognised and gives
  // none.
  EXPECT_EQ(FvXVersionOf(QStringLiteral("pdf/x-4")), pxNone);
  // The words of the command line ignore case. An empty or unknown word such as "x5" gives the
  // fallback passed in, here pxX3, while "Druck" is a known word and gives none in spite of the
  // fallback.
  const struct {
    const char* Word;
    TpdfXVersion Version;
  } words[] = {{"X1A", pxX1a}, {"x3", pxX3}, {"x6", pxX6}, {"vt", pxVT1}, {"VT1", pxVT1}, {"e", pxE1},
               {"e1", pxE1},   {"Druck", pxNone}, {"", pxX3}, {"x5", pxX3}};
  for (const auto& w : words) EXPECT_EQ(FvCliXVersion(QString::fromLatin1(w.Word), pxX3), w.Version) << w.Word;
}

}  // namespace
