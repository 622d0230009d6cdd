// The window's scanning, text-recognition, accessibility, flattening and content-editing
// commands, driven with scripted answers on small documents made here.
#include "app/window/FolvaneApp.CmdMedia.h"

#include "app/commands/FolvaneApp.DocOcr.h"
#include "app/commands/FolvaneApp.PdfUAFigures.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/convert/Folvane.ImagePages.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "pdf/structure/Folvane.Layout.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Without a text the picture is one solid blue, so recognition finds nothing in it; with a text it
// is black on white, in letters a third of the height: Png(1400, 240, ...) draws them 80 pixels
// tall. The PNG is encoded in memory and no file is made.
QByteArray Png(int AWidth, int AHeight, const QString& AText = QString())
{
  QImage image(AWidth, AHeight, QImage::Format_RGB32);
  image.fill(AText.isEmpty() ? QColor(40, 90, 160) : Qt::white);
  // The painter lives only inside this block, so it has finished with the image before the image
  // is encoded below.
  if (!AText.isEmpty()) {
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(AHeight / 3);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, AText);
  }
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

// A PDF of picture pages (A4 with APaper 1, else sized to the pictures).
QByteArray ImagePdf(const QList<QByteArray>& AImages, int32_t APaper)
{
  TpdfDocument pdf;
  PdfAppendImages(pdf, AImages, APaper);
  return pdf.SaveToBytes();
}

// Gives each test a fresh dialog script and takes both script and scanner away afterwards. A test
// must queue its answers before the command that asks, in the order in which the dialogs appear.
class ContentCommands : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    // At 1 a command such as "doc.pdfua" puts its result in a second tab and leaves the source as
    // it was; at 0 it changes the open document itself, as BlankAltTextsChangeNothing shows.
    FvSettings().SetString("umwandeln.kopie", "1");
  }
  void TearDown() override
  {
    // A scanner set by a test holds lambdas that refer to that test's local variables. It has to
    // go before another test runs, and TearDown is reached even when an ASSERT has ended the test
    // early.
    FvSetScanner({});
    FvScriptResetForTests();
  }
};

// --- Preselections ---

struct TOcrLangCase {
  // Becomes the last part of the test's name, so it must be unique in its list and consist of
  // letters and digits.
  const char* Name;
  QStringList Languages;
  const char* Ui;
  const char* Expected;
};

class OcrLanguage : public testing::TestWithParam<TOcrLangCase> {};

TEST_P(OcrLanguage, LastTagOfTheUiLanguageWins)
{
  EXPECT_EQ(FvOcrPreselectedLanguage(GetParam().Languages, GetParam().Ui), GetParam().Expected);
}

// With "de", both "de-DE" and "de-CH" fit and the later one is taken. An empty list gives the
// window's own language back, and a list without a match gives its first entry. "DE" does not
// match "de", so that case falls back to "en".
INSTANTIATE_TEST_SUITE_P(
    Lists, OcrLanguage,
    testing::Values(TOcrLangCase{"SwissGermanLast", {"en-US", "de-DE", "de-CH"}, "de", "de-CH"},
                    TOcrLangCase{"NoneInstalled", {}, "de", "de"},
                    TOcrLangCase{"NoMatchKeepsFirst", {"en", "fr"}, "de-DE", "en"},
                    TOcrLangCase{"CaseRespected", {"en", "DE"}, "de", "en"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TUaLangCase {
  const char* Name;
  const char* DocLanguage;
  const char* Expected;
};

class UaLanguage : public testing::TestWithParam<TUaLangCase> {};

TEST_P(UaLanguage, PreselectsByTagOrBareCode)
{
  EXPECT_EQ(FvPdfUAPreselectedChoice(QString::fromUtf8(GetParam().DocLanguage)), QString::fromUtf8(GetParam().Expected));
}

// Unlike the recognition languages, tags are matched here without regard to case: "EN-us" finds
// "en-US". A bare "de" takes de-DE although de-AT is offered too. "fr-CA" is not shortened to
// "fr": an unknown region leads to the first choice of the list, de-DE.
INSTANTIATE_TEST_SUITE_P(
    Languages, UaLanguage,
    testing::Values(TUaLangCase{"FullTag", "EN-us", "en-US – English (US)"},
                    TUaLangCase{"BareCode", "fr", "fr-FR – Français"},
                    TUaLangCase{"BareCodeFirstOfSeveral", "de", "de-DE – Deutsch"},
                    TUaLangCase{"UnknownRegionTakesTheFirstChoice", "fr-CA", "de-DE – Deutsch"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(UaLanguageChoices, AreTwentyFourWithTheirTags)
{
  const QStringList choices = FvPdfUALanguageChoices();
  // The size is asserted, not just expected, because the next check reads choices[1].
  ASSERT_EQ(choices.size(), 24);
  EXPECT_EQ(FvPdfUALanguageOf(choices[1]), "de-AT");
  // A tag without the dash and language name is accepted as well, and the blanks around it are
  // dropped.
  EXPECT_EQ(FvPdfUALanguageOf(" sl-SI "), "sl-SI");
}

// --- Scanning ---

TEST_F(ContentCommands, WithoutAScannerScanningIsUnavailable)
{
  TfvMainForm form;
  FvScriptAnswer({});
  form.ExecuteCommand("doc.fromscanner");
  // The whole list is compared, so a second message would fail the test too. Each entry starts
  // with the kind of box, "Info: " or "Fehler: ".
  EXPECT_EQ(FvScriptMessages(), QStringList{"Info: Scannen ist auf diesem System nicht verfügbar."});
  EXPECT_EQ(form.TabCount(), 0);
}

TEST_F(ContentCommands, AScannerErrorKeepsThePagesScannedBefore)
{
  int calls = 0;
  // Both start at -1, a value no choice yields, so the checks below cannot pass if ScanPage was
  // never called.
  int mode = -1;
  int dpi = -1;
  TfvScanner scanner;
  scanner.Available = [] { return true; };
  scanner.HasSystemDialog = [] { return false; };
  // Delivers a page on the first and second call and fails on the third, so exactly two pages
  // exist when the error arrives.
  scanner.ScanPage = [&](int32_t AMode, int32_t ADpi, QByteArray& APage, QString& AError) {
    mode = AMode;
    dpi = ADpi;
    if (++calls == 3) {
      AError = "Papierstau";
      return false;
    }
    APage = Png(120, 160);
    return true;
  };
  FvSetScanner(scanner);
  TfvMainForm form;
  // "Schwarzweiß" has to reach ScanPage as mode 2 and "600" as 600 dpi. An empty answer accepts a
  // question as it stands: each of the two for a further page causes one more call, which makes 1
  // + 2 = 3 calls.
  FvScriptAnswer({"Schwarzweiß", "600"});
  FvScriptAnswer({});  // a further page
  FvScriptAnswer({});  // a further page
  FvScriptAnswer({});  // the scanner's error
  FvScriptAnswer({"nein"});  // no text recognition
  form.ExecuteCommand("doc.fromscanner");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(dpi, 600);
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  EXPECT_EQ(form.ActiveTab()->Doc->Pdf()->PageCount(), 2);
  EXPECT_TRUE(form.ActiveTab()->Doc->Title().startsWith("Scan"));
  EXPECT_TRUE(FvScriptMessages().contains("Fehler: Papierstau"));
}

// --- Text recognition ---

TEST_F(ContentCommands, OcrMakesAPictureSearchable)
{
  if (!FvOcrAvailable()) FV_TEST_MISSING("tesseract languages missing");
  FV_REQUIRE_TOOL("pdftotext");
  TfvMainForm form;
  // Under a name in a folder of its own: the recognised copy is saved beside it.
  const QString dir = FvTestTempDir();
  // Only bytes are handed over and nothing is written under this name; the name still matters, as
  // the copy's folder and file name are derived from it.
  form.OpenBytes(dir + "/gescannt.pdf", ImagePdf({Png(1400, 240, "Folvane Rechnung")}, 0), QString());
  ASSERT_EQ(form.TabCount(), 1);
  FvScriptAnswer({"de", "Alle Seiten", "Nein"});
  FvScriptAnswer({});  // the result
  form.ExecuteCommand("doc.ocr");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  ASSERT_EQ(FvScriptMessages().size(), 1);
  // Only the start is compared, as this test does not fix what follows the bracket.
  EXPECT_TRUE(FvScriptMessages()[0].startsWith("Info: Text auf 1 Seiten erkannt (")) << FvScriptMessages()[0].toStdString();
  const QString saved = dir + "/gescannt_ocr.pdf";
  EXPECT_EQ(form.ActiveTab()->Doc->FileName(), saved);
  // pdftotext reads the file on disk, not the open tab, so this also proves that the copy was
  // saved. The "-" sends the text to standard output.
  const TFvToolResult text = FvTestRunTool("pdftotext", {saved, "-"});
  ASSERT_EQ(text.ExitCode, 0);
  EXPECT_TRUE(text.Stdout.contains("Rechnung")) << text.Stdout.toStdString();
  // The source keeps no text.
  TpdfTextExtractor extractor(form.Tab(0)->Doc->Pdf());
  EXPECT_TRUE(extractor.PageText(form.Tab(0)->Doc->Pdf()->GetPage(0)).trimmed().isEmpty());
}

// --- Accessibility ---

TEST_F(ContentCommands, MakeAccessibleAsksForTwentyAltTextsOfTwentyFive)
{
  // One picture fills each page, so there are 25 figures to describe, more than the 20 asked for
  // in one dialog.
  QList<QByteArray> images;
  for (int i = 0; i < 25; ++i) images.append(Png(400, 300));
  const QString dir = FvTestTempDir();
  const QString source = dir + "/Bilder.pdf";
  ASSERT_TRUE(FvTestWriteFile(source, ImagePdf(images, 1)));
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + source);
  ASSERT_EQ(form.TabCount(), 1);
  QStringList alts;
  for (int i = 0; i < 20; ++i) alts.append(QString("Bild %1").arg(i + 1));
  // The answers follow the command's dialogs: language and title, the notes, the alternate texts,
  // the check. The language must be given as the full text of a choice, not as a bare tag.
  FvScriptAnswer({"de-CH – Deutsch (Schweiz)", "Bildersammlung"});
  FvScriptAnswer({});  // the tagging notes
  FvScriptAnswer(alts);
  FvScriptAnswer({});  // the check
  form.ExecuteCommand("doc.pdfua");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  EXPECT_EQ(FvScriptMessages().size(), 2);
  TfvDocument& tagged = *form.ActiveTab()->Doc;
  EXPECT_EQ(tagged.FileName(), dir + "/Bilder_pdfua.pdf");
  // 25 figures less the 20 that received a text.
  EXPECT_EQ(FvFiguresWithoutAlt(tagged).size(), 5u);
  EXPECT_FALSE(tagged.Modified());  // saved with the alternate texts
  // The saved copy carries them, the language and the title.
  TfvDocument reopened;
  reopened.LoadPdf(tagged.FileName(), FvTestReadFile(tagged.FileName()), QString());
  const std::vector<int32_t> left = FvFiguresWithoutAlt(reopened);
  // Counting starts at 1, and the entries left are the last five, so the texts went to the first
  // twenty pictures in order.
  EXPECT_EQ(left, (std::vector<int32_t>{21, 22, 23, 24, 25}));
  // Asked for only here, so that the checks above run without pdfinfo.
  FV_REQUIRE_TOOL("pdfinfo");
  const TFvToolResult info = FvTestRunTool("pdfinfo", {tagged.FileName()});
  EXPECT_TRUE(info.Stdout.contains("Bildersammlung")) << info.Stdout.toStdString();
  // The blanks belong to pdfinfo's column layout and are matched literally.
  EXPECT_TRUE(info.Stdout.contains("Tagged:          yes")) << info.Stdout.toStdString();
}

TEST_F(ContentCommands, BlankAltTextsChangeNothing)
{
  FvSettings().SetString("umwandeln.kopie", "0");
  TfvMainForm form;
  form.OpenBytes("bild.pdf", ImagePdf({Png(400, 300)}, 1), QString());
  FvScriptAnswer({});
  FvScriptAnswer({});
  // Blanks alone count as no text. Were they stored, the figure would no longer be listed as
  // lacking one, and a second undo step could appear beside the tagging.
  FvScriptAnswer({"   "});  // a blank alternate text
  FvScriptAnswer({});
  form.ExecuteCommand("doc.pdfua");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  TfvDocument& d = *form.ActiveTab()->Doc;
  EXPECT_EQ(FvFiguresWithoutAlt(d).size(), 1u);
  EXPECT_EQ(d.UndoCount(), 1);  // only the tagging
  FvSettings().SetString("umwandeln.kopie", "1");
}

// --- Flattening ---

TEST_F(ContentCommands, FlattenRemovesTheFormInACopy)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  const QString source = dir + "/Formular.pdf";
  // Works on a copy in a temporary folder, since the flattened file is written beside its source
  // and the test corpus must stay as it is.
  ASSERT_TRUE(FvTestWriteFile(source, FvTestReadFile(FvTestCorpusDir() + "/pdfjs-test-pdfs/file_pdfjs_form.pdf")));
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + source);
  ASSERT_EQ(form.TabCount(), 1);
  // Declining comes first: the tab count must still be 1, so the later second tab can only stem
  // from the accepted run.
  FvScriptAnswer({"nein"});
  form.ExecuteCommand("doc.flatten");
  EXPECT_EQ(form.TabCount(), 1);
  FvScriptAnswer({});
  form.ExecuteCommand("doc.flatten");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  TpdfDocument& pdf = *form.ActiveTab()->Doc->Pdf();
  EXPECT_EQ(PdfDictGet(pdf, pdf.Catalog(), u"AcroForm"), nullptr);
  // qpdf ends with 0 only when it has found neither errors nor warnings.
  const TFvToolResult check = FvTestRunTool("qpdf", {"--check", dir + "/Formular_flat.pdf"});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  TpdfDocument& original = *form.Tab(0)->Doc->Pdf();
  EXPECT_NE(PdfDictGet(original, original.Catalog(), u"AcroForm"), nullptr);
}

// --- Content editing ---

// The picture block of the first page, -1 when none.
int32_t PictureBlock(TpdfDocument& APdf, TpdfRect& ABox)
{
  // The page is analysed anew on each call, so the result shows the document after the latest
  // edit. When no block fits, ABox keeps its old value; callers must look at the returned index
  // first.
  const std::unique_ptr<TpdfPageLayout> layout = PdfAnalyzePageLayout(APdf, 0);
  for (size_t i = 0; i < layout->Blocks.size(); ++i) {
    const TpdfLayoutKind k = layout->Blocks[i].Kind;
    // The analysis may class a picture as any of these three kinds, and the first such block wins.
    if (k == lkImage || k == lkFigure || k == lkPath) {
      ABox = layout->Blocks[i].Box;
      return int32_t(i);
    }
  }
  return -1;
}

// Builds an edit gesture on the first page from a start point and an offset. Coordinates are those
// of the PDF page, where y grows upwards, so a positive ADY moves up; an offset of 0, 0 is a plain
// click.
TfvToolGesture Gesture(double AX, double AY, double ADX, double ADY)
{
  TfvToolGesture g;
  g.Tool = ntEdit;
  g.PageIndex = 0;
  g.FromPt = TpdfPoint{AX, AY};
  g.ToPt = TpdfPoint{AX + ADX, AY + ADY};
  return g;
}

TEST_F(ContentCommands, ASmallDragIsAClickAndALargerOneMoves)
{
  TfvMainForm form;
  form.OpenBytes("bild.pdf", ImagePdf({Png(200, 100)}, 1), QString());
  TfvDocument& doc = *form.ActiveTab()->Doc;
  TpdfRect box;
  ASSERT_GE(PictureBlock(*doc.Pdf(), box), 0);
  const double cx = (box.Left + box.Right) / 2;
  const double cy = (box.Bottom + box.Top) / 2;

  // 2 right and 1 up: a click, which asks what to do with the object; "Löschen" removes it.
  FvScriptAnswer({"Löschen"});
  // The move is about 2.24 points long, the one further down about 2.83; the two hold the border
  // between click and drag from both sides.
  form.ActiveTab()->View->OnGesture(Gesture(cx, cy, 2, 1));
  TpdfRect after;
  EXPECT_LT(PictureBlock(*doc.Pdf(), after), 0);
  // Brings the picture back to where it was, so that box is again the right starting point for the
  // drag.
  form.ExecuteCommand("edit.undo");
  ASSERT_GE(PictureBlock(*doc.Pdf(), after), 0);

  // 2 and 2: a drag that moves the block without a question.
  form.ActiveTab()->View->OnGesture(Gesture(cx, cy, 2, 2));
  ASSERT_GE(PictureBlock(*doc.Pdf(), after), 0);
  EXPECT_NEAR(after.Left, box.Left + 2, 0.05);
  EXPECT_NEAR(after.Top, box.Top + 2, 0.05);

  // Empty page space: nothing happens.
  const int undo = doc.UndoCount();
  // This point lies near the lower left corner of the page, away from the picture. No answer is
  // queued for it, and an unchanged undo count shows that no edit was made.
  form.ActiveTab()->View->OnGesture(Gesture(5, 5, 0, 0));
  EXPECT_EQ(doc.UndoCount(), undo);
}

TEST_F(ContentCommands, ResizeKeepsTheTopLeftCorner)
{
  TfvMainForm form;
  form.OpenBytes("bild.pdf", ImagePdf({Png(200, 100)}, 1), QString());
  TfvDocument& doc = *form.ActiveTab()->Doc;
  TpdfRect box;
  ASSERT_GE(PictureBlock(*doc.Pdf(), box), 0);
  // The first answer picks the action for the clicked object, the second gives the new size in
  // percent of both width and height.
  FvScriptAnswer({"Größe ändern …"});
  FvScriptAnswer({"50"});
  form.ActiveTab()->View->OnGesture(Gesture((box.Left + box.Right) / 2, (box.Bottom + box.Top) / 2, 0, 0));
  TpdfRect after;
  ASSERT_GE(PictureBlock(*doc.Pdf(), after), 0);
  // With y growing upwards, keeping the top left corner means that Right and Bottom move. A box
  // from 100 to 300 across would afterwards reach from 100 to 200.
  EXPECT_NEAR(after.Left, box.Left, 0.05);
  EXPECT_NEAR(after.Top, box.Top, 0.05);
  EXPECT_NEAR(after.Right - after.Left, (box.Right - box.Left) / 2, 0.05);
  EXPECT_NEAR(after.Top - after.Bottom, (box.Top - box.Bottom) / 2, 0.05);
}

TEST_F(ContentCommands, AClickOnTextOpensTheEditorAndACommitRewritesIt)
{
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf");
  ASSERT_EQ(form.TabCount(), 1);
  TfvDocument& doc = *form.ActiveTab()->Doc;
  const std::unique_ptr<TpdfPageLayout> layout = PdfAnalyzePageLayout(*doc.Pdf(), 0);
  int32_t heading = -1;
  for (size_t i = 0; i < layout->Blocks.size(); ++i)
    if (layout->Blocks[i].Kind == lkParagraph || layout->Blocks[i].Kind == lkHeading) {
      heading = int32_t(i);
      break;
    }
  ASSERT_GE(heading, 0);
  const TpdfRect box = layout->Blocks[size_t(heading)].Box;
  // The centre of the block serves twice: the click there opens the editor, and TextEdited below
  // finds the block to rewrite by the same point.
  const TpdfPoint at{(box.Left + box.Right) / 2, (box.Bottom + box.Top) / 2};
  form.ActiveTab()->View->OnGesture(Gesture(at.X, at.Y, 0, 0));
  EXPECT_TRUE(form.ActiveTab()->View->TextEditActive());
  // Ending with false drops the edit, so the document must still count as unmodified before the
  // commit is tried.
  form.ActiveTab()->View->EndTextEdit(false);
  EXPECT_FALSE(doc.Modified());
  // Calls the window's handler directly with the values of a finished edit, instead of typing into
  // the editor.
  form.TextEdited(0, at, "Folvane Kopfzeile", 12, taLeft);
  EXPECT_TRUE(doc.Modified()) << form.LastError().toStdString();
  TpdfTextExtractor extractor(doc.Pdf());
  EXPECT_TRUE(extractor.PageText(doc.Pdf()->GetPage(0)).contains("Folvane Kopfzeile"));
}

}  // namespace
