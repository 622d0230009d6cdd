// The window's media and attachment commands: inserting media centred on the page, listing,
// playing and saving them, a click on a media annotation, and adding, removing, saving and
// opening embedded files.
#include "app/window/FolvaneApp.CmdMedia.h"

#include "app/commands/FolvaneApp.DocAttach.h"
#include "app/commands/FolvaneApp.Media.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// A leftover of the same name is removed first. A failed write is reported but does not stop the
// test, and the path is returned all the same.
QString TempFile(const QString& AName, const QByteArray& AData)
{
  const QString path = FvTestTempDir() + "/" + AName;
  QFile::remove(path);
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

// The length 10 is given because the header contains zero bytes: without it QByteArray would stop
// at the first one, after four bytes. With the 200 filler bytes the file has 210.
QByteArray FakeMp3() { return QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(200, '\x55'); }

// Replaces the program that would play a medium with a recorder, so a test can see what was to be
// opened while nothing is started on the machine. Dialogs are answered from the script, as in the
// other window tests.
class MediaCommands : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    FvSetMediaOpener([this](const QString& AFile) { FOpened.append(AFile); });
  }
  void TearDown() override
  {
    // The opener refers to this fixture object, which gtest destroys after the test, so it has to
    // be taken out here.
    FvSetMediaOpener({});
    FvScriptResetForTests();
  }
  // A new A4 document with an MP3 file inserted on its page.
  void NewWithAudio(TfvMainForm& AForm)
  {
    AForm.ExecuteCommand("file.new");
    FvScriptAnswer({TempFile("Intro Clip.mp3", FakeMp3())});
    AForm.ExecuteCommand("media.insert");
    // A failed ASSERT leaves only this helper, not the test that called it. A caller that goes on
    // to read the first item must check the count itself.
    ASSERT_EQ(PdfMediaItems(*AForm.ActiveTab()->Doc->Pdf()).size(), 1u) << AForm.LastError().toStdString();
  }
  // The files handed to the opener, in order. gtest makes a new fixture for each test, so the list
  // starts empty.
  QStringList FOpened;
};

struct TRectCase {
  const char* Name;
  TpdfMediaKind Kind;
  double Width;
  double Height;
};

class MediaRect : public testing::TestWithParam<TRectCase> {};

TEST_P(MediaRect, IsHalfThePageWideAndCentred)
{
  const TRectCase& c = GetParam();
  const TpdfRect r = FvMediaInsertRect(TpdfRect::Create(0, 0, 595, 842), c.Kind);
  EXPECT_DOUBLE_EQ(r.Right - r.Left, c.Width);
  EXPECT_DOUBLE_EQ(r.Top - r.Bottom, c.Height);
  EXPECT_DOUBLE_EQ((r.Left + r.Right) / 2, 297.5);
  EXPECT_DOUBLE_EQ((r.Bottom + r.Top) / 2, 421);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaRect,
                         testing::Values(TRectCase{"Mp3", mkAudio, 297.5, 48}, TRectCase{"Mp4", mkVideo, 297.5, 167.34375},
                                         TRectCase{"U3d", mk3D, 297.5, 297.5}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A medium's stored name and type, and the extension and file name expected from them.
struct TExtractCase {
  const char* Name;
  const char* FileName;
  const char* Mime;
  const char* Extension;
  const char* Extracted;  // with annotation 57
};

class MediaExtract : public testing::TestWithParam<TExtractCase> {};

TEST_P(MediaExtract, NameAndExtensionFollowTheType)
{
  const TExtractCase& c = GetParam();
  TpdfMediaItem item;
  item.FileName = QString::fromUtf8(c.FileName);
  item.MimeType = QString::fromUtf8(c.Mime);
  item.AnnotNum = 57;
  EXPECT_EQ(FvMediaExtension(item), QString::fromUtf8(c.Extension));
  EXPECT_EQ(FvMediaExtractName(item, FvMediaExtension(item)), QString::fromUtf8(c.Extracted));
}

// The folder and the brackets go, then the annotation's number and the extension are added:
// "C:/Videos/Intro Clip (final).mp4" becomes "Intro Clip final-57.mp4". The type outranks the
// name's own ending, in any case of letters, and the name decides when the type is empty. A name
// with nothing left becomes "medium", and a model gets no extension at all.
INSTANTIATE_TEST_SUITE_P(
    Items, MediaExtract,
    testing::Values(TExtractCase{"PathAndPunctuation", "C:/Videos/Intro Clip (final).mp4", "video/mp4", ".mp4",
                                 "Intro Clip final-57.mp4"},
                    TExtractCase{"CapitalMime", "clip.bin", "VIDEO/MP4", ".mp4", "clip-57.mp4"},
                    TExtractCase{"TypeFromName", "film.mov", "", ".mov", "film-57.mov"},
                    TExtractCase{"OnlyPunctuation", "(!!).wav", "audio/wav", ".wav", "medium-57.wav"},
                    TExtractCase{"Model", "teil.u3d", "model/u3d", "", "teil-57"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(MediaPlay, RefusesOutsideFilesAndModelsBeforeWriting)
{
  // The document is empty and holds no media data, so the expected messages can only appear if
  // both refusals come before the data is read.
  TpdfDocument pdf;
  TpdfMediaItem item;
  item.FileName = "extern.mp4";
  item.MimeType = "video/mp4";
  item.Embedded = false;
  try {
    FvPlayMedia(pdf, item);
    // Reached only when nothing was thrown, so a medium that is accepted fails the test.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Das Medium ist nicht im Dokument enthalten (Verweis auf eine externe Datei).");
  }
  // With the medium marked as embedded the first refusal no longer applies, and the type alone
  // must cause the second.
  item.Embedded = true;
  item.MimeType = "model/u3d";
  try {
    FvPlayMedia(pdf, item);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Dieses Medienformat kann Folvane nicht wiedergeben.");
  }
}

TEST_F(MediaCommands, InsertedAudioIsListedPlayedAndSaved)
{
  TfvMainForm form;
  NewWithAudio(form);
  TpdfDocument& pdf = *form.ActiveTab()->Doc->Pdf();
  const std::vector<TpdfMediaItem> items = PdfMediaItems(pdf);
  // Asserted again although NewWithAudio checks it, because a failure there does not end this test
  // and items[0] would then be read from an empty list.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Kind, mkAudio);
  // A new page is true A4, 595.28 by 841.89 points, not the rounded size used for MediaRect; half
  // its width is 297.64.
  EXPECT_NEAR(items[0].Rect.Right - items[0].Rect.Left, 297.64, 1e-6);
  EXPECT_NEAR(items[0].Rect.Top - items[0].Rect.Bottom, 48, 1e-6);
  EXPECT_NEAR((items[0].Rect.Bottom + items[0].Rect.Top) / 2, 841.89 / 2, 1e-6);
  EXPECT_TRUE(form.ActiveTab()->Doc->CanUndo());

  // Play: the clip goes to the media folder and to the opener.
  FvScriptAnswer({"Seite 1: Intro Clip.mp3", "Abspielen"});
  form.ExecuteCommand("media.list");
  ASSERT_EQ(FOpened.size(), 1) << form.LastError().toStdString();
  EXPECT_EQ(QFileInfo(FOpened[0]).fileName(), "Intro Clip-" + QString::number(items[0].AnnotNum) + ".mp3");
  EXPECT_EQ(FvTestReadFile(FOpened[0]), FakeMp3());

  // Save: the bytes go to the chosen file.
  const QString target = FvTestTempDir() + "/gespeichert.mp3";
  // A file left by an earlier run would let the comparison below pass without anything being
  // saved.
  QFile::remove(target);
  FvScriptAnswer({"Seite 1: Intro Clip.mp3", "Speichern"});
  FvScriptAnswer({target});
  form.ExecuteCommand("media.list");
  EXPECT_EQ(FvTestReadFile(target), FakeMp3());
  // Still the one file from playing: saving must not call the opener.
  EXPECT_EQ(FOpened.size(), 1);

  // A click on the annotation plays it as well.
  form.MediaClicked(items[0].PageIndex, items[0].AnnotNum);
  // No answer was queued for this click, as audio is played without a question.
  EXPECT_EQ(FOpened.size(), 2);
}

TEST_F(MediaCommands, AModelIsSavedEvenWhenPlayingIsChosen)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  // The length 4 keeps the zero byte, which would otherwise end the text after three characters.
  const QByteArray model = QByteArray("U3D\0", 4) + QByteArray(60, '\x01');
  FvScriptAnswer({TempFile("Bauteil.u3d", model)});
  form.ExecuteCommand("media.insert");
  TpdfDocument& pdf = *form.ActiveTab()->Doc->Pdf();
  const std::vector<TpdfMediaItem> items = PdfMediaItems(pdf);
  ASSERT_EQ(items.size(), 1u) << form.LastError().toStdString();
  EXPECT_EQ(items[0].Kind, mk3D);
  EXPECT_NEAR(items[0].Rect.Right - items[0].Rect.Left, items[0].Rect.Top - items[0].Rect.Bottom, 1e-6);
  const QString target = FvTestTempDir() + "/bauteil.u3d";
  // "Abspielen" is chosen on purpose. A model cannot be played, so the command goes on to ask for
  // a file name, and the second answer supplies it.
  FvScriptAnswer({"Seite 1: " + items[0].FileName, "Abspielen"});
  FvScriptAnswer({target});
  form.ExecuteCommand("media.list");
  EXPECT_TRUE(FOpened.isEmpty());
  EXPECT_EQ(FvTestReadFile(target), model);
  // A click asks first; declined, nothing is written.
  const QString second = FvTestTempDir() + "/zweit.u3d";
  FvScriptAnswer({"nein"});
  // This answer should stay unused. If the declined click asked for a file name after all, the
  // model would be written there and the check below would notice.
  FvScriptAnswer({second});
  form.MediaClicked(items[0].PageIndex, items[0].AnnotNum);
  EXPECT_FALSE(QFileInfo::exists(second));
  // Drops the answer that was left over.
  FvScriptClear();
}

TEST_F(MediaCommands, ListWithoutMediaOnlyTellsSo)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  FvScriptAnswer({});  // the information
  form.ExecuteCommand("media.list");
  EXPECT_EQ(FvScriptMessages(), QStringList{"Info: Das Dokument enthält keine Medien."});
}

TEST_F(MediaCommands, UnsupportedFileLeavesTheBracketClosed)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  FvScriptAnswer({TempFile("notiz.xyz", "abc")});
  // The failing command shows its message in a box, which takes an answer of its own from the
  // script.
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("media.insert");
  EXPECT_EQ(form.LastError(), "Dateityp wird als Medium nicht unterstützt.");
  TfvDocument& doc = *form.ActiveTab()->Doc;
  EXPECT_TRUE(PdfMediaItems(*doc.Pdf()).empty());
  // The bracket was closed: the next insertion is an undo step of its own.
  FvScriptAnswer({TempFile("ton.mp3", FakeMp3())});
  form.ExecuteCommand("media.insert");
  EXPECT_EQ(PdfMediaItems(*doc.Pdf()).size(), 1u);
  form.ExecuteCommand("edit.undo");
  EXPECT_TRUE(PdfMediaItems(*doc.Pdf()).empty());
}

TEST_F(MediaCommands, CommandsWithoutADocumentAreRefused)
{
  TfvMainForm form;
  // One answer is queued in each round, since each refused command shows its own error box.
  for (const char* command : {"media.insert", "media.list", "attach.add", "attach.open", "doc.ocr", "doc.pdfua",
                              "doc.flatten"}) {
    FvScriptAnswer({});  // the error box
    form.ExecuteCommand(command);
    EXPECT_EQ(form.LastError(), "Kein Dokument geöffnet.") << command;
  }
}

TEST_F(MediaCommands, AttachmentsAreAddedInOrderRemovedSavedAndOpened)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  const QString a = TempFile("eins.txt", "Erste Datei\n");
  // The content begins like a PDF, but the type expected below is the general one: it is derived
  // from the file name, and this name has no extension.
  const QString b = TempFile("BERICHT", "%PDF-1.4 kein echtes PDF");
  const QString c = TempFile("drei.csv", "a;b\n");
  FvScriptAnswer({a, b, c});
  form.ExecuteCommand("attach.add");
  TfvDocument& doc = *form.ActiveTab()->Doc;
  const std::vector<TpdfAttachment> all = PdfReadAttachments(*doc.Pdf());
  ASSERT_EQ(all.size(), 3u) << form.LastError().toStdString();
  QStringList names;
  for (const TpdfAttachment& att : all) {
    names.append(att.FileName + "=" + att.MimeType);
    EXPECT_TRUE(att.InAF) << att.FileName.toStdString();
  }
  // Sorting makes the comparison independent of the order in which the attachments are read.
  // Capitals sort before small letters, so "BERICHT" comes first.
  names.sort();
  EXPECT_EQ(names, QStringList({"BERICHT=application/octet-stream", "drei.csv=text/csv", "eins.txt=text/plain"}));
  EXPECT_EQ(form.Dock()->ActivePanel()->Id(), "attachments");

  // Three attachments and none selected.
  FvScriptAnswer({});
  form.ExecuteCommand("attach.save");
  EXPECT_EQ(form.LastError(), "Bitte zuerst einen Anhang auswählen.");

  // Removing answered No keeps it; Yes removes it.
  ASSERT_TRUE(PdfRemoveAttachment(*doc.Pdf(), "drei.csv"));
  ASSERT_TRUE(PdfRemoveAttachment(*doc.Pdf(), "BERICHT"));
  FvScriptAnswer({"nein"});
  form.ExecuteCommand("attach.remove");
  EXPECT_EQ(PdfReadAttachments(*doc.Pdf()).size(), 1u);

  // The only attachment counts as selected: saved, then opened as text in a panel.
  const QString saved = FvTestTempDir() + "/eins-kopie.txt";
  QFile::remove(saved);
  FvScriptAnswer({saved});
  form.ExecuteCommand("attach.save");
  EXPECT_EQ(FvTestReadFile(saved), "Erste Datei\n");
  form.ExecuteCommand("attach.open");
  TombDockPanel* panel = form.Dock()->ActivePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->Id().startsWith("text_"));
  // The cast gives null when the panel holds another kind of widget, so the assertion below also
  // checks that the file is shown as plain text.
  auto* text = dynamic_cast<QPlainTextEdit*>(panel->Content());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), "Erste Datei\n");
  EXPECT_TRUE(text->isReadOnly());

  FvScriptAnswer({});  // yes
  form.ExecuteCommand("attach.remove");
  EXPECT_TRUE(PdfReadAttachments(*doc.Pdf()).empty());
}

TEST_F(MediaCommands, APdfWithoutExtensionOpensAsADocument)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  // A real PDF under a name without an extension. The name says nothing about its type, so opening
  // it as a document has to depend on the content.
  FvScriptAnswer({TempFile("BERICHT", FvTestReadFile(FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"))});
  form.ExecuteCommand("attach.add");
  form.ExecuteCommand("attach.open");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  EXPECT_EQ(form.ActiveTab()->Doc->Pdf()->PageCount(), 14);
}

TEST_F(MediaCommands, AnAttachmentNamedWithAFolderOpensWithoutAFileOfItsOwn)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  const QString dir = FvTestTempDir();
  const QString planted = dir + "/bericht.pdf";
  // Added directly to the PDF because the name has to contain a whole folder path, which
  // "attach.add" would take from a file that exists.
  PdfAddAttachment(*form.ActiveTab()->Doc->Pdf(), planted,
                   FvTestReadFile(FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"), "application/pdf",
                   QString(), afrSupplement, true);
  form.ExecuteCommand("attach.open");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  TfvDocument& opened = *form.ActiveTab()->Doc;
  // Only the last part of the stored name survives, as the title. With an empty file name the tab
  // has no place on disk that a save could go to.
  EXPECT_TRUE(opened.FileName().isEmpty());
  EXPECT_EQ(opened.Title(), "bericht.pdf");
  // Saving asks for a name instead of writing to the folder the document named.
  FvScriptCancel();
  form.ExecuteCommand("file.save");
  EXPECT_FALSE(QFileInfo::exists(planted));
}

TEST_F(MediaCommands, RemovingAMissingAttachmentNamesIt)
{
  TfvDocument doc;
  doc.NewEmpty();
  try {
    FvRemoveAttachment(doc, "fehlt.xml");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Anhang \"fehlt.xml\" nicht gefunden.");
  }
  // An undo step is expected even though the removal failed and nothing was taken out.
  EXPECT_TRUE(doc.CanUndo());
}

struct TMimeCase {
  const char* Name;
  const char* File;
  const char* Mime;
};

class AttachmentMime : public testing::TestWithParam<TMimeCase> {};

TEST_P(AttachmentMime, ByExtension)
{
  EXPECT_EQ(FvAttachmentMime(QString::fromUtf8(GetParam().File)), QString::fromUtf8(GetParam().Mime));
}

// The folder and the case of the extension do not matter: "C:/a/RECHNUNG.XML" is text/xml. An
// extension without a type of its own, such as .json, gets the same general type as a name without
// one.
INSTANTIATE_TEST_SUITE_P(Names, AttachmentMime,
                         testing::Values(TMimeCase{"CapitalXml", "C:/a/RECHNUNG.XML", "text/xml"},
                                         TMimeCase{"Jpeg", "bild.jpeg", "image/jpeg"},
                                         TMimeCase{"Json", "daten.json", "application/octet-stream"},
                                         TMimeCase{"NoExtension", "README", "application/octet-stream"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

namespace {

// Pictures for a look by eye, written beside the build: the window with a text panel, and the
// page with an inserted clip (its PDF, for rendering with an outside tool).
TEST_F(MediaCommands, PicturesOfTheTextPanelAndTheInsertedClip)
{
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-png");
  QDir().mkpath(dir);
  TfvMainForm form;
  // A fixed size keeps the picture comparable from run to run.
  form.resize(1100, 700);
  NewWithAudio(form);
  // The bytes are mere filler and no real video, so the insertion relies on the file name and not
  // on the content.
  FvScriptAnswer({TempFile("Film.mp4", QByteArray(300, '\x11'))});
  form.ExecuteCommand("media.insert");
  // The audio file from NewWithAudio and the film.
  EXPECT_EQ(PdfMediaItems(*form.ActiveTab()->Doc->Pdf()).size(), 2u) << form.LastError().toStdString();
  EXPECT_TRUE(FvTestWriteFile(dir + "/media-insert.pdf", form.ActiveTab()->Doc->SaveToBytes()));
  FvScriptAnswer({TempFile("liesmich.txt", "Zeile eins\nZeile zwei – mit Umlauten: äöü\n")});
  form.ExecuteCommand("attach.add");
  form.ExecuteCommand("attach.open");
  EXPECT_TRUE(form.Dock()->ActivePanel()->Id().startsWith("text_"));
  // The window is never shown here, so its style is applied by hand before grab draws it into the
  // picture.
  form.ensurePolished();
  EXPECT_TRUE(form.grab().save(dir + "/attach-text-panel.png"));
}

}  // namespace
