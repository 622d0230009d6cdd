// The window's "doc" commands over the shared document operations, driven as command strings
// with scripted answers: properties from the panel, a document from pictures, search-and-redact
// with its pattern choices, removing hidden information, and password protection; the files
// are judged by pdfinfo, pdftotext and qpdf.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.PageContent.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Commands run as strings through a TfvMainForm, and the dialogs they raise take their answers
// from a script queued beforehand with FvScriptAnswer, one list per dialog in the order the
// dialogs appear. Results are read back from LastError, the undo count and the recorded script
// messages. For file content, Saved writes the document to the test directory and Tool hands that
// path to an outside program whose output is searched. The script state is global, so it is reset
// before and after each test.
class DocCommands : public testing::Test {
protected:
  void SetUp() override
  {
    // A reset alone leaves dialogs unscripted, so an empty answer is queued and then cleared,
    // which leaves no answer waiting. The messages are emptied last, so that a later last() sees
    // only what the test itself caused.
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    FvScriptMessages().clear();
  }
  void TearDown() override { FvScriptResetForTests(); }

  // A new document whose page carries a line with a name, an e-mail address, an IBAN and a date.
  TfvDocument* TextDocument(TfvMainForm& AForm)
  {
    AForm.ExecuteCommand(QStringLiteral("file.new"));
    TfvDocument* doc = AForm.ActiveTab()->Doc.get();
    // One line serves all the redaction cases: each pattern has exactly one hit in it, and the
    // name has none unless it is given as a term.
    FvAddPageText(*doc, 0, TpdfRect::Create(50, 600, 545, 800),
                  QStringLiteral("Falkenstein, erika@example.de, IBAN DE89 3704 0044 0532 0130 00, am 12.03.2025."), 12,
                  TpdfColor::Create(0, 0, 0));
    // The tab keeps ownership; the pointer is good only while the form and its tab exist.
    return doc;
  }
  static QString Saved(TfvDocument& ADoc, const QString& AName)
  {
    const QString path = FvTestTempDir() + u'/' + AName;
    // The bytes are written directly, without a save command, so no file dialog needs an answer. A
    // failed write is recorded but does not stop the test; the path is returned either way.
    EXPECT_TRUE(FvTestWriteFile(path, ADoc.SaveToBytes()));
    return path;
  }
  static QString Tool(const QString& ATool, const QStringList& AArgs)
  {
    // Both streams are joined, so a tool's error text shows up in the failure output. The exit
    // status is not looked at here.
    const TFvToolResult r = FvTestRunTool(ATool, AArgs);
    return QString::fromUtf8(r.Stdout) + QString::fromUtf8(r.Stderr);
  }
};

TEST_F(DocCommands, PropertiesFromThePanelShowInPdfinfo)
{
  FV_REQUIRE_TOOL("pdfinfo");
  TfvMainForm form;
  form.ExecuteCommand(QStringLiteral("file.new"));
  TfvDocument& doc = *form.ActiveTab()->Doc;
  // Read after file.new, so the difference below counts the properties command alone: four fields,
  // one undo step.
  const int32_t steps = doc.UndoCount();
  // Tabs separate title, author, subject and keywords. The comma in "Bericht, Bau" therefore stays
  // inside the keywords.
  form.ExecuteCommand(QStringLiteral("doc.metadata:Projektbericht Q3\tErika Muster\tNeubau\tBericht, Bau"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(doc.UndoCount(), steps + 1);
  const QString info = Tool(QStringLiteral("pdfinfo"), {Saved(doc, QStringLiteral("eigenschaften.pdf"))});
  // The " +" accepts the padding pdfinfo puts after its labels, and the newline pins the end of
  // the value, so extra text after it would fail.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Projektbericht Q3\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author: +Erika Muster\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject: +Neubau\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Keywords: +Bericht, Bau\n")))) << info.toStdString();
  // Only a title: the other fields are emptied.
  form.ExecuteCommand(QStringLiteral("doc.metadata:Nur Titel"));
  const QString second = Tool(QStringLiteral("pdfinfo"), {Saved(doc, QStringLiteral("eigenschaften2.pdf"))});
  EXPECT_TRUE(second.contains(QRegularExpression(QStringLiteral("Title: +Nur Titel\n")))) << second.toStdString();
  EXPECT_FALSE(second.contains(QStringLiteral("Erika"))) << second.toStdString();
  // The key without fields opens the panel and changes nothing.
  const int32_t before = doc.UndoCount();
  form.ExecuteCommand(QStringLiteral("doc.metadata"));
  EXPECT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(doc.UndoCount(), before);
}

TEST_F(DocCommands, PicturesBecomeANewUnsavedDocumentWithoutAnOpenOne)
{
  TfvMainForm form;
  QStringList files;
  for (int i = 1; i <= 2; ++i) {
    QImage image(100 * i, 60, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    files << FvTestTempDir() + QStringLiteral("/seite%1.png").arg(i);
    ASSERT_TRUE(image.save(files.last()));
  }
  // Both paths form one answer, separated by line feeds. The one at the end must not count as a
  // further picture, which the page count of 2 checks.
  FvScriptAnswer({files.join(u'\n') + u'\n'});
  form.ExecuteCommand(QStringLiteral("doc.fromimages"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // Fatal, because the next line dereferences the active tab.
  ASSERT_EQ(form.TabCount(), 1);
  TfvDocument& doc = *form.ActiveTab()->Doc;
  EXPECT_EQ(doc.Pdf()->PageCount(), 2);
  // The title "Bilder.pdf" is only a suggested name: no path stands behind it, and the document
  // already counts as modified.
  EXPECT_TRUE(doc.FileName().isEmpty());
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(doc.Title(), QStringLiteral("Bilder.pdf"));
  // Cancelled: no new tab.
  FvScriptCancel();
  form.ExecuteCommand(QStringLiteral("doc.fromimages"));
  EXPECT_EQ(form.TabCount(), 1);
}

struct TRedactCase {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  QStringList Answers;      // terms, e-mail, IBAN, telephone, card, date
  // The number expected in the closing message: MailAndDate finds one address and one date, so 2.
  int Found;
  QStringList Gone, Kept;  // in the page text afterwards
};

// Inherits the scripted setup and helpers of DocCommands and adds GetParam().
class DocRedactSearch : public DocCommands, public testing::WithParamInterface<TRedactCase> {};

TEST_P(DocRedactSearch, TheChoicesSelectTheirPatterns)
{
  FV_REQUIRE_TOOL("pdftotext");
  TfvMainForm form;
  TfvDocument* doc = TextDocument(form);
  FvScriptAnswer(GetParam().Answers);
  FvScriptAnswer({});  // the information
  form.ExecuteCommand(QStringLiteral("doc.redactsearch"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  // Fatal, since last() must not be called on an empty list.
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  EXPECT_EQ(FvScriptMessages().last(),
            QStringLiteral("Info: %1 Fundstellen geschwärzt. Erst beim Speichern ist der Inhalt dauerhaft entfernt.")
                .arg(GetParam().Found));
  // The "-" sends the extracted text to standard output, where Tool picks it up.
  const QString text = Tool(QStringLiteral("pdftotext"), {Saved(*doc, QStringLiteral("suche.pdf")), QStringLiteral("-")});
  for (const QString& w : GetParam().Gone) EXPECT_FALSE(text.contains(w)) << w.toStdString() << " in " << text.toStdString();
  for (const QString& w : GetParam().Kept) EXPECT_TRUE(text.contains(w)) << w.toStdString() << " in " << text.toStdString();
}

// The "Ja" and "Nein" entries follow the order given at Answers. TermsByLine sends three lines:
// "falkenstein" must match "Falkenstein" despite its case and the carriage return, the blank line
// must not act as a term, and "Zugspitze" is not on the page, which leaves 1 hit.
INSTANTIATE_TEST_SUITE_P(
    Choices, DocRedactSearch,
    testing::Values(
        TRedactCase{"IbanOnly", {"", "Nein", "Ja", "Nein", "Nein", "Nein"}, 1, {"0532"}, {"Falkenstein", "erika@", "12.03.2025"}},
        TRedactCase{"MailAndDate", {"", "Ja", "Nein", "Nein", "Nein", "Ja"}, 2, {"erika@", "12.03.2025"}, {"Falkenstein", "0532"}},
        TRedactCase{"TermsByLine", {"falkenstein\r\n\r\nZugspitze", "Nein", "Nein", "Nein", "Nein", "Nein"}, 1, {"Falkenstein"},
                    {"erika@", "0532"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(DocCommands, SanitizeRunsOnlyAfterYes)
{
  TfvMainForm form;
  TfvDocument* doc = TextDocument(form);
  // Gives the cleaning something to remove. The count is taken afterwards, so this step is not
  // mistaken for one of doc.sanitize.
  form.ExecuteCommand(QStringLiteral("doc.metadata:Geheim\tErika\t\t"));
  const int32_t steps = doc->UndoCount();
  FvScriptAnswer({QStringLiteral("Nein")});
  form.ExecuteCommand(QStringLiteral("doc.sanitize"));
  EXPECT_EQ(doc->UndoCount(), steps);
  FvScriptAnswer({QStringLiteral("Ja")});
  FvScriptAnswer({});  // the report
  form.ExecuteCommand(QStringLiteral("doc.sanitize"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(doc->UndoCount(), steps + 1);
  // The report has this single entry, so the message is compared whole.
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: - Metadaten (Dokumentinfo und XMP) entfernt."));
}

TEST_F(DocCommands, PasswordProtectionIsWhatQpdfReadsAfterSaving)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  TfvDocument* doc = TextDocument(form);
  // The four entries answer a single dialog: the password, its repetition, a field left empty and
  // the choice of rights.
  FvScriptAnswer({QStringLiteral("geheim"), QStringLiteral("geheim"), QString(), QStringLiteral("Nur lesen")});
  FvScriptAnswer({});  // the information
  form.ExecuteCommand(QStringLiteral("doc.encrypt"));
  ASSERT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(FvScriptMessages().last(), QStringLiteral("Info: Das Dokument wird beim Speichern mit AES-256 verschlüsselt."));
  // Encryption takes effect when the bytes are produced, so only a copy saved after the command
  // can show it.
  const QString file = Saved(*doc, QStringLiteral("geschuetzt.pdf"));
  const QString shown = Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=geheim"), file});
  // AESv3 is qpdf's name for the AES-256 method; the two refusals below come from "Nur lesen".
  EXPECT_TRUE(shown.contains(QStringLiteral("AESv3"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("print low resolution: not allowed"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("extract for any purpose: not allowed"))) << shown.toStdString();
  // Removing it again leaves a file without a key.
  FvScriptAnswer({});
  form.ExecuteCommand(QStringLiteral("doc.decrypt"));
  // No password is passed this time, and the copy has its own name, so the protected file cannot
  // be read by mistake.
  EXPECT_TRUE(Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), Saved(*doc, QStringLiteral("offen.pdf"))})
                  .contains(QStringLiteral("File is not encrypted")));
}

}  // namespace
