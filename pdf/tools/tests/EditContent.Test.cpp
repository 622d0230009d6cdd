// In-place content editing: the content surgery, transformations checked by rendering the old
// and new places with pdftoppm, text replacement against pdftotext and pdffonts, and the
// refusals that must leave the page unchanged.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.Layout.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "pdf/tools/Folvane.EditContent.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A 612 x 792 page with a red 60 x 40 picture at (100, 500) and a blue rectangle.
std::unique_ptr<TpdfDocument> GraphicsPage(const QByteArray& APrefix = QByteArray())
{
  QByteArray pixels;
  for (int i = 0; i < 60 * 40; ++i) pixels += QByteArray("\xff\x20\x20\xff", 4);
  pixels[0] = char(0);  // one dark corner pixel shows the orientation
  TTestPdf pdf;
  // The picture has two pixels side by side, black on the left and red on the right. It looks
  // different after a half turn, which the rotation test depends on.
  const int32_t img = pdf.AddStream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                    QByteArray("\x00\x00\x00\xff\x00\x00", 6));
  // APrefix stands outside the q/Q pair, so a matrix in it acts on both the picture and the
  // rectangle. The picture's own cm ends at Q, which leaves the rectangle at 300..380 by 300..350
  // in the space set by the prefix.
  pdf.AddPage(APrefix + "q 60 0 0 40 100 500 cm /Im0 Do Q\n0 0 1 rg 300 300 80 50 re f\n",
              "<< /XObject << /Im0 " + QByteArray::number(img) + " 0 R >> >>");
  return pdf.Load();
}

// Gives the index of the first block of that kind in layout order, or -1 when the page has none.
// The index goes straight into the edit calls.
int32_t BlockOfKind(const TpdfPageLayout& L, TpdfLayoutKind K)
{
  for (int32_t i = 0; i < int32_t(L.Blocks.size()); ++i)
    if (L.Blocks[size_t(i)].Kind == K) return i;
  return -1;
}

// Uses EXPECT and not ASSERT because the function returns a value. After a failed write the path
// still comes back, and the tool that reads it reports the follow-up error. Names must differ
// within a test, since earlier results are cropped again later.
QString Save(TpdfDocument& ADoc, const QString& AName)
{
  const QString path = FvTestTempDir() + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(path, ADoc.SaveToBytes()));
  return path;
}

// pdftoppm crop (72 dpi, PDF coordinates of a 792-high page) as a PNG path.
QString Crop(const QString& APdf, const TpdfRect& R, const QString& AName)
{
  // pdftoppm takes the output name without its suffix. With -singlefile it adds no page number, so
  // the picture is found under this name plus .png.
  const QString out = FvTestTempDir() + u'/' + AName;
  // At 72 dpi one pixel is one point, but pdftoppm counts y from the top. A box with Top 540 and
  // Bottom 500 starts at pixel row 792 - 540 = 252 and is 40 rows high. The casts cut off
  // fractions, so boxes should have whole coordinates.
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-x"),
       QString::number(int(R.Left)), QStringLiteral("-y"), QString::number(int(792 - R.Top)), QStringLiteral("-W"),
       QString::number(int(R.Right - R.Left)), QStringLiteral("-H"), QString::number(int(R.Top - R.Bottom)), APdf, out});
  EXPECT_EQ(r.ExitCode, 0);
  return out + ".png";
}

// Counts the pixels that differ; "0" means equal pictures. compare writes the metric to stderr,
// and its exit code is left aside because it is also non-zero for pictures that merely differ.
QByteArray AbsoluteError(const QString& A, const QString& B)
{
  return FvTestRunTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"), A, B, QStringLiteral("null:")})
      .Stderr.trimmed();
}

}  // namespace

TEST(PdfEditContentTest, DeleteRectangleRemovesPathAndPaint)
{
  auto doc = GraphicsPage();
  auto layout = PdfAnalyzePageLayout(*doc, 0);
  PdfDeleteBlocks(*doc, *layout, {BlockOfKind(*layout, lkPath)});
  const QByteArray c = doc->GetPage(0)->ContentData();
  // The space before re and the line end after f match the operators as the fixture writes them.
  // Both must go, as a path without its paint operator would leave a broken sequence. The colour
  // operator may stay.
  EXPECT_FALSE(c.contains(" re")) << c.constData();
  EXPECT_FALSE(c.contains(" f\n")) << c.constData();
  EXPECT_TRUE(c.contains("/Im0 Do"));
}

TEST(PdfEditContentTest, MoveInsertsTranslationConjugatedByTheCtm)
{
  auto doc = GraphicsPage();
  auto layout = PdfAnalyzePageLayout(*doc, 0);
  const int32_t b = BlockOfKind(*layout, lkPath);
  // The target is 80 x 50 like the rectangle itself, so the change is a pure shift of (350 - 300,
  // 250 - 300) = (50, -50).
  PdfMoveBlock(*doc, *layout, b, TpdfRect{350, 250, 430, 300});
  // The added matrix is enclosed in its own q/Q pair, so content after the rectangle is not
  // shifted with it.
  EXPECT_TRUE(doc->GetPage(0)->ContentData().contains("\nq 1 0 0 1 50 -50 cm\n 300 300 80 50 re f\nQ\n"))
      << doc->GetPage(0)->ContentData().constData();

  auto scaled = GraphicsPage("2 0 0 2 0 0 cm\n");
  layout = PdfAnalyzePageLayout(*scaled, 0);
  // Under the doubling matrix the rectangle covers 600..760 by 600..700 on the page. This target
  // has the same size, so no scaling is mixed into the expected matrix.
  PdfMoveBlock(*scaled, *layout, BlockOfKind(*layout, lkPath), TpdfRect{700, 600, 860, 700});
  // Moving by (100, 0) in page space is (50, 0) in the doubled space.
  EXPECT_TRUE(scaled->GetPage(0)->ContentData().contains("\nq 1 0 0 1 50 0 cm\n")) << scaled->GetPage(0)->ContentData().constData();
}

TEST(PdfEditContentTest, TextCannotBeTurned)
{
  TTestPdf pdf;
  pdf.AddPage("BT /F1 12 Tf 72 720 Td (Some text) Tj ET\n", "<< /Font << /F1 " + TestHelvetica() + " >> >>");
  auto doc = pdf.Load();
  auto layout = PdfAnalyzePageLayout(*doc, 0);
  // Taken after the analysis and before the refused call, so a partial edit made ahead of the
  // exception would show up in the comparison below.
  const QByteArray before = doc->GetPage(0)->ContentData();
  try {
    PdfRotateBlock(*doc, *layout, BlockOfKind(*layout, lkParagraph), 1);
    // Reached only when nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Dieser Inhalt kann nur neu gesetzt werden."));
  }
  EXPECT_EQ(doc->GetPage(0)->ContentData(), before);
}

TEST(PdfEditContentTest, ReplacedPictureKeepsAspectAndIsCentred)
{
  auto doc = GraphicsPage();
  auto layout = PdfAnalyzePageLayout(*doc, 0);
  const int32_t b = BlockOfKind(*layout, lkImage);
  ASSERT_GE(b, 0);
  // 80 x 20 picture into the 60 x 40 box: 60 x 15, centred vertically.
  const QByteArray png = PdfEncodePng(80, 20, QByteArray(80 * 20 * 4, char(0x80)), 0);
  PdfReplaceBlockImage(*doc, *layout, b, png);
  const QByteArray c = doc->GetPage(0)->ContentData();
  EXPECT_FALSE(c.contains("/Im0 Do"));
  // The scale is the smaller of 60/80 and 40/20, so 0.75, giving 60 x 15. The 25 points left over
  // in height are halved, which puts the lower edge at 500 + 12.5.
  EXPECT_TRUE(c.contains("60 0 0 15 100 512.5 cm")) << c.constData();

  auto again = GraphicsPage();
  layout = PdfAnalyzePageLayout(*again, 0);
  const QByteArray content = again->GetPage(0)->ContentData();
  // The index b comes from the first document. It fits here because both pages are built from the
  // same content and analysed the same way.
  EXPECT_THROW(PdfReplaceBlockImage(*again, *layout, b, QByteArray("not a picture")), EpdfError);
  EXPECT_EQ(again->GetPage(0)->ContentData(), content);
}

// Where the block lands, judged by rendering: the new place of the result shows what the old
// place of the original showed (turned where it was turned).
TEST(PdfEditContentTest, TransformsLandWhereAsked)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  // This is the box the picture's matrix describes: origin (100, 500), size 60 x 40.
  const TpdfRect oldPlace{100, 500, 160, 540};
  const QString original = Save(*GraphicsPage(), QStringLiteral("original.pdf"));
  const QString oldCrop = Crop(original, oldPlace, QStringLiteral("old"));

  auto moved = GraphicsPage();
  auto layout = PdfAnalyzePageLayout(*moved, 0);
  // The target keeps the size and moves by whole points, so the picture falls on the pixel grid as
  // before and the crops can be compared exactly.
  PdfMoveBlock(*moved, *layout, BlockOfKind(*layout, lkImage), TpdfRect{200, 600, 260, 640});
  const QString movedPdf = Save(*moved, QStringLiteral("moved.pdf"));
  EXPECT_EQ(AbsoluteError(oldCrop, Crop(movedPdf, TpdfRect{200, 600, 260, 640}, QStringLiteral("moved"))), QByteArray("0"));
  // The old place is empty now.
  const QString blank = Crop(original, TpdfRect{20, 20, 80, 60}, QStringLiteral("blank"));
  EXPECT_EQ(AbsoluteError(blank, Crop(movedPdf, oldPlace, QStringLiteral("movedold"))), QByteArray("0"));

  // Twice one quarter turn (analysed again in between) equals one call of two.
  auto once = GraphicsPage();
  layout = PdfAnalyzePageLayout(*once, 0);
  PdfRotateBlock(*once, *layout, BlockOfKind(*layout, lkImage), 2);
  auto twice = GraphicsPage();
  for (int i = 0; i < 2; ++i) {
    // Each turn rewrites the page content, so the layout from before it no longer describes the
    // page. The second turn needs a new analysis and a new block index.
    layout = PdfAnalyzePageLayout(*twice, 0);
    PdfRotateBlock(*twice, *layout, BlockOfKind(*layout, lkImage), 1);
  }
  // A half turn about the centre of a 60 x 40 box covers the same box, so both results are cropped
  // at the old place.
  const QString a = Crop(Save(*once, QStringLiteral("once.pdf")), oldPlace, QStringLiteral("once"));
  const QString b = Crop(Save(*twice, QStringLiteral("twice.pdf")), oldPlace, QStringLiteral("twice"));
  EXPECT_EQ(AbsoluteError(a, b), QByteArray("0"));
  // A half turn differs from the original (the picture is not symmetric).
  EXPECT_NE(AbsoluteError(a, oldCrop), QByteArray("0"));

  // Half the width: left and bottom edges stay.
  auto resized = GraphicsPage();
  layout = PdfAnalyzePageLayout(*resized, 0);
  // The width goes from 80 to 40 while the height stays 50, a horizontal scale of 0.5 with the
  // corner (300, 300) held fixed.
  PdfMoveBlock(*resized, *layout, BlockOfKind(*layout, lkPath), TpdfRect{300, 300, 340, 350});
  const QString r = Save(*resized, QStringLiteral("resized.pdf"));
  const QString blue = Crop(original, TpdfRect{300, 300, 340, 350}, QStringLiteral("blue"));
  // Shows only that the new box is filled with blue, which would also hold for an unchanged
  // rectangle. The next check covers the strip given up on the right.
  EXPECT_EQ(AbsoluteError(blue, Crop(r, TpdfRect{300, 300, 340, 350}, QStringLiteral("rblue"))), QByteArray("0"));
  // The strip 340..380 must now look like an empty part of the page. Both crops are 40 x 50, since
  // compare needs pictures of equal size.
  EXPECT_EQ(AbsoluteError(Crop(original, TpdfRect{20, 20, 60, 70}, QStringLiteral("blank2")),
                          Crop(r, TpdfRect{340, 300, 380, 350}, QStringLiteral("rright"))),
            QByteArray("0"));
}

// ------------------------------------------------------------------------------ text

namespace {

// A page whose text is set in an embedded subset of DejaVu Sans.
std::unique_ptr<TpdfDocument> SubsetPage(const QString& AText, const TpdfRect& ABox)
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  {
    // The canvas is given a pointer to fonts, so fonts is declared first and destroyed last. The
    // scope closes both before the document is saved.
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, doc->GetPage(0));
    canvas.SetFont(fonts.System(QStringLiteral("DejaVu Sans")), 12);
    canvas.TextBox(ABox, AText, taLeft, 1.2);
    canvas.Finish();
    fonts.Finish();
  }
  // Saving and loading again gives the tests a document read from file bytes, with the font as it
  // was written out.
  return TpdfDocument::LoadFromBytes(doc->SaveToBytes());
}

QStringList FontLines(const QString& APdf)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdffonts"), {APdf});
  EXPECT_EQ(r.ExitCode, 0);
  QStringList lines = QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  // pdffonts prints a line of column titles and a line of dashes before the fonts. A file without
  // fonts gives an empty list.
  return lines.mid(2);
}

// One word as pdftotext reports it, with the box already turned into PDF coordinates, where y
// grows upwards.
struct TWord {
  TpdfRect Box;
  QString Text;
};

std::vector<TWord> Words(const QString& APdf)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), APdf, QStringLiteral("-")});
  // The groups are xMin, yMin, xMax, yMax and the text. Entities such as &amp; are not decoded, so
  // the texts compared here do without such characters.
  static const QRegularExpression re(
      QStringLiteral("<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>"));
  std::vector<TWord> out;
  for (auto it = re.globalMatch(QString::fromUtf8(r.Stdout)); it.hasNext();) {
    const auto m = it.next();
    // pdftotext measures y from the top of the page, so the two y values swap roles: yMax becomes
    // the bottom edge and yMin the top. A word with yMin 92 gets Top 792 - 92 = 700.
    out.push_back({TpdfRect{m.captured(1).toDouble(), 792 - m.captured(4).toDouble(), m.captured(3).toDouble(),
                            792 - m.captured(2).toDouble()},
                   m.captured(5)});
  }
  return out;
}

struct TReplaceCase {
  // Becomes the last part of the test's name, so only letters, digits and underscores are
  // possible.
  const char* Name;
  const char* NewText;
  int NewFonts;  // fonts added to pdffonts' list
};

class PdfReplaceTextTest : public testing::TestWithParam<TReplaceCase> {};

}  // namespace

TEST_P(PdfReplaceTextTest, LandsInsideTheBlock)
{
  FV_REQUIRE_TOOL("pdffonts");
  FV_REQUIRE_TOOL("pdftotext");
  const TpdfRect box{72, 600, 372, 700};
  auto doc = SubsetPage(QStringLiteral("Rechnung über Lieferung und Leistung im Mai"), box);
  // Written before the edit, because the replacement changes doc in place and the old font list is
  // needed for comparison.
  const QString before = Save(*doc, QStringLiteral("before.pdf"));
  auto layout = PdfAnalyzePageLayout(*doc, 0);
  const int32_t b = BlockOfKind(*layout, lkParagraph);
  ASSERT_GE(b, 0);
  // A copy of the old box, so the checks below measure against the place before the edit.
  const TpdfRect area = layout->Blocks[size_t(b)].Box;
  PdfReplaceBlockText(*doc, *layout, b, QString::fromUtf8(GetParam().NewText), TpdfTextStyle::FromBlock(*layout, b));
  const QString after = Save(*doc, QStringLiteral("after.pdf"));
  // The fonts already in the file stay listed, so the expected number is the old one plus the
  // fonts the case adds.
  EXPECT_EQ(FontLines(after).size(), FontLines(before).size() + GetParam().NewFonts) << FontLines(after).join(u'\n').toStdString();
  // pdffonts answers yes or no in its columns for embedding, subsetting and the Unicode map. The
  // spaces keep part of a font name from matching.
  for (const QString& l : FontLines(after)) EXPECT_TRUE(l.contains(QStringLiteral(" yes "))) << l.toStdString();
  QString text;
  for (const TWord& w : Words(after)) {
    text += w.Text + u' ';
    // One point of tolerance allows for differences between the block's box and the word boxes of
    // pdftotext.
    EXPECT_GE(w.Box.Left, area.Left - 1) << w.Text.toStdString();
    EXPECT_LE(w.Box.Top, area.Top + 1) << w.Text.toStdString();
    // The new text may run up to 30 points below the old block, which leaves room for further
    // lines.
    EXPECT_GE(w.Box.Bottom, area.Bottom - 30) << w.Text.toStdString();
    // The right limit is a 72 point margin of the page, 540 plus one point, and not the old
    // block's right edge. The new text may be wider than the old.
    EXPECT_LE(w.Box.Right, 612 - 72 + 1) << w.Text.toStdString();
  }
  // The words are joined in the order pdftotext gives them, so a lost glyph or a changed order
  // fails here.
  EXPECT_EQ(text.trimmed(), QString::fromUtf8(GetParam().NewText));
}

// All letters of "Leistung im Mai" occur in the page's first text, so its subset is enough. "Juni"
// needs a J, which that text lacks, and so one more font is expected.
INSTANTIATE_TEST_SUITE_P(Edit, PdfReplaceTextTest,
                         testing::Values(TReplaceCase{"SubsetHasEveryGlyph", "Leistung im Mai", 0},
                                         TReplaceCase{"MissingGlyphFallsBack", "Leistung im Juni", 1}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfEditContentTest, TextThatDoesNotFitIsRefused)
{
  // The box lies 20 points above the page's lower edge, so a long text cannot grow downwards.
  auto doc = SubsetPage(QStringLiteral("Fußnote"), TpdfRect{72, 20, 300, 40});
  auto layout = PdfAnalyzePageLayout(*doc, 0);
  const int32_t b = BlockOfKind(*layout, lkParagraph);
  ASSERT_GE(b, 0);
  const QByteArray before = doc->GetPage(0)->ContentData();
  QString lots;
  for (int i = 0; i < 40; ++i) lots += QStringLiteral("Fußnote ");
  // The second pass adds a Q, a letter the page's text does not contain, so the refusal is also
  // tested where the embedded subset cannot supply each glyph.
  for (bool fallback : {false, true}) {
    // The layout can be used again in the second pass because the first refusal left the page
    // content as it was.
    TpdfTextStyle style = TpdfTextStyle::FromBlock(*layout, b);
    try {
      PdfReplaceBlockText(*doc, *layout, b, fallback ? lots + u'Q' : lots, style);
      FAIL();
    } catch (const EpdfError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Der Text passt nicht in den Bereich."));
    }
    EXPECT_EQ(doc->GetPage(0)->ContentData(), before);
  }
}

TEST(PdfEditContentTest, FontNamesAndStyles)
{
  // The subset tag before the plus sign must be ignored, Helvetica maps to Arial, and Oblique
  // counts as italic.
  const fvedit::TFontMatch m = fvedit::MatchFontName(QStringLiteral("ABCDEF+Helvetica-BoldOblique"));
  EXPECT_EQ(m.Family, QStringLiteral("Arial"));
  EXPECT_TRUE(m.Bold);
  EXPECT_TRUE(m.Italic);
  // The style may also follow a comma, and the PS ending must not stop the family from being
  // found.
  EXPECT_EQ(fvedit::MatchFontName(QStringLiteral("TimesNewRomanPS,Bold")).Family, QStringLiteral("Times New Roman"));
  // A font without a name still gets a family, so the caller has something to set text in.
  EXPECT_EQ(fvedit::MatchFontName(QString()).Family, QStringLiteral("Arial"));
}
