// Page boxes, labels, page size and N-up, judged by pdfinfo -box, qpdf --json and, for N-up,
// each cell of a sheet against its source page (pdftoppm + ImageMagick, PSNR >= 30 dB).

#include "pdf/tools/Folvane.PageTools.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// APages pages of 595 x 842 with a coloured block and a number each.
std::unique_ptr<TpdfDocument> MakeDoc(int APages, double AW = 595, double AH = 842)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (int i = 0; i < APages; ++i) {
    TpdfPage* page = doc->InsertPage(i, TpdfRect{0, 0, AW, AH});
    // The red value steps through 0.2, 0.35, 0.5, 0.65 and 0.8 and starts over with the sixth
    // page, so the first five pages differ in colour as well as in number.
    const double shade = 0.2 + 0.15 * (i % 5);
    // The block leaves 60 pt free on both sides: at a width of 595 it runs from x = 60 to 535. The
    // number starts at (150, 300), off a 200 x 100 page; the tests with such pages look only at
    // boxes and operators.
    page->SetContentData(QStringLiteral("%1 0.3 0.6 rg 60 60 %2 %3 re f 0 g BT /F1 120 Tf 150 300 Td (%4) Tj ET")
                             .arg(shade)
                             .arg(AW - 120)
                             .arg(AH / 3)
                             .arg(i + 1)
                             .toLatin1(),
                         true);
    auto fonts = std::make_unique<TpdfDict>();
    auto font = std::make_unique<TpdfDict>();
    font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
    font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
    font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
    fonts->Put(QStringLiteral("F1"), std::move(font));
    page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  }
  return doc;
}

QString Save(TpdfDocument& ADoc, const QString& AName)
{
  const QString file = FvTestTempDir() + u'/' + AName;
  FvTestWriteFile(file, ADoc.SaveToBytes());
  return file;
}

TEST(PageToolsTest, BoxesAndSizesInPdfinfo)
{
  FV_REQUIRE_TOOL("pdfinfo");
  auto doc = MakeDoc(3);
  PdfSetPageBoxMargins(*doc, {0}, pbCropBox, 20, 20, 20, 20);
  // Margins come in the order left, bottom, right, top: 10 and 30 move only the left and the upper
  // edge, which gives 10 0 595 812.
  PdfSetPageBoxMargins(*doc, {1}, pbTrimBox, 10, 0, 0, 30);
  // 300 from the left and 300 from the right exceed the width of 595, so no box would be left.
  EXPECT_THROW(PdfSetPageBoxMargins(*doc, {2}, pbCropBox, 300, 0, 300, 0), EpdfError);
  auto small = MakeDoc(2, 200, 100);
  // With scaling the factor is min(400 / 200, 400 / 100) = 2. The content becomes 400 x 200 and is
  // centred by moving it up (400 - 200) / 2 = 100, hence the matrix checked at the end.
  PdfResizePages(*small, {0}, 400, 400, true);
  // Without scaling the content stays and the box grows from its upper left corner: the top stays
  // at 100, the bottom becomes 100 - 400 = -300.
  PdfResizePages(*small, {1}, 400, 400, false);
  const QString f = Save(*doc, QStringLiteral("boxes.pdf")), g = Save(*small, QStringLiteral("size.pdf"));
  // simplified() folds pdfinfo's column padding into single blanks, so the expected texts do not
  // depend on its layout.
  const QString info = QString::fromUtf8(FvTestRunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", f}).Stdout).simplified();
  EXPECT_TRUE(info.contains(QStringLiteral("Page 1 CropBox: 20.00 20.00 575.00 822.00"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Page 2 TrimBox: 10.00 0.00 595.00 812.00"))) << info.toStdString();
  const QString sizes = QString::fromUtf8(FvTestRunTool("pdfinfo", {"-box", "-f", "1", "-l", "2", g}).Stdout).simplified();
  EXPECT_TRUE(sizes.contains(QStringLiteral("Page 1 MediaBox: 0.00 0.00 400.00 400.00"))) << sizes.toStdString();
  EXPECT_TRUE(sizes.contains(QStringLiteral("Page 2 MediaBox: 0.00 -300.00 400.00 100.00"))) << sizes.toStdString();
  EXPECT_TRUE(small->GetPage(0)->ContentData().startsWith("2 0 0 2 0 100 cm\n"));
}

TEST(PageToolsTest, LabelsInQpdfJson)
{
  FV_REQUIRE_TOOL("qpdf");
  auto doc = MakeDoc(5);
  // A range holds the zero-based first page, style, prefix and start number, and runs up to the
  // next range's first page.
  PdfSetPageLabels(*doc, {{0, plsLowerRoman, QString(), 1}, {2, plsDecimal, QStringLiteral("A-"), 7}, {4, plsNone, QStringLiteral("Anhang"), 1}});
  const QString f = Save(*doc, QStringLiteral("labels.pdf"));
  const QJsonObject json =
      QJsonDocument::fromJson(FvTestRunTool("qpdf", {"--json", "--json-key=pagelabels", f}).Stdout).object();
  const QJsonArray labels = json.value(QStringLiteral("pagelabels")).toArray();
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[0].toObject().value("index").toInt(), 0);
  EXPECT_EQ(labels[0].toObject().value("label").toObject().value("/S").toString(), QStringLiteral("/r"));
  // toInt() gives 0 for a missing key, so the 1 shows that a start number is really there.
  EXPECT_EQ(labels[0].toObject().value("label").toObject().value("/St").toInt(), 1);
  EXPECT_EQ(labels[1].toObject().value("label").toObject().value("/St").toInt(), 7);
  EXPECT_EQ(labels[1].toObject().value("label").toObject().value("/P").toString(), QStringLiteral("u:A-"));
  // Without a style there is no running number: the label is the prefix alone.
  EXPECT_FALSE(labels[2].toObject().value("label").toObject().contains("/S"));
  // An empty list takes the whole entry out of the catalog instead of leaving an empty tree.
  PdfSetPageLabels(*doc, {});
  EXPECT_FALSE(doc->Catalog()->Has(u"PageLabels"));
}

// The labels a reader shows, read back from a saved file: every style, prefixes, start numbers.
TEST(PageToolsTest, LabelsReadBackAsReadersShowThem)
{
  auto doc = MakeDoc(12);
  EXPECT_TRUE(PdfPageLabels(*doc).empty());
  EXPECT_EQ(PdfPageLabelOf({}, 0), QString());
  // Letters repeat after Z: start 25 gives Y, Z and then AA for 27, and 53 = 2 * 26 + 1 gives aaa.
  PdfSetPageLabels(*doc, {{0, plsLowerRoman, QString(), 1},
                          {4, plsDecimal, QStringLiteral("A-"), 7},
                          {6, plsUpperLetters, QString(), 25},
                          {9, plsNone, QStringLiteral("Anhang"), 1},
                          {10, plsUpperRoman, QString(), 1999},
                          {11, plsLowerLetters, QString(), 53}});
  std::unique_ptr<TpdfDocument> back = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  const std::vector<TpdfPageLabelRange> ranges = PdfPageLabels(*back);
  ASSERT_EQ(ranges.size(), 6u);
  const char* const expected[] = {"i", "ii", "iii", "iv", "A-7", "A-8", "Y", "Z", "AA", "Anhang", "MCMXCIX", "aaa"};
  for (int32_t page = 0; page < 12; ++page)
    EXPECT_EQ(PdfPageLabelOf(ranges, page), QString::fromLatin1(expected[page])) << page;
}

// 4-up on A4 of five pages: two sheets; every cell of the first sheet, cut from its rendering,
// looks like its source page rendered at the cell's size.
TEST(PageToolsTest, NUpCellsMatchTheirSourcePages)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  auto doc = MakeDoc(5);
  // Two columns and two rows with a margin of 18 around the sheet and no gap between cells: (595 -
  // 36) / 2 = 279.5 and (842 - 36) / 2 = 403.
  auto sheets = PdfNUp(*doc, 2, 2, 595, 842, 18, false);
  ASSERT_EQ(sheets->PageCount(), 2);
  // The fifth page stands alone on the second sheet, and the names start again at P0 there.
  EXPECT_TRUE(sheets->GetPage(1)->ContentData().contains("/P0 Do"));
  EXPECT_FALSE(sheets->GetPage(1)->ContentData().contains("/P1 Do"));
  const QString src = Save(*doc, QStringLiteral("quelle.pdf")), out = Save(*sheets, QStringLiteral("4up.pdf"));
  const QString dir = FvTestTempDir();
  // At 72 dpi one pixel is one point, so the cell positions worked out below serve directly as
  // pixel offsets.
  ASSERT_EQ(FvTestRunTool("pdftoppm", {"-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", out, dir + "/blatt"}).ExitCode, 0);
  // Cell size 279.5 x 403 pt; the page (595 x 842) scales by 0.4698 to 279.5 x 395.6, centred.
  const double m = std::min(279.5 / 595, 403.0 / 842);
  const int w = int(595 * m), h = int(842 * m);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Cells fill row by row from the upper left: k = 2 is the first cell of the lower row. Rows
    // count downwards, as image rows do.
    const int c = k % 2, r = k / 2;
    const double x = 18 + c * 279.5 + (279.5 - 595 * m) / 2;
    const double y = 18 + r * 403 + (403 - 842 * m) / 2;
    const QString cell = dir + QStringLiteral("/zelle%1.png").arg(k), ref = dir + QStringLiteral("/seite%1").arg(k);
    ASSERT_EQ(FvTestRunTool("convert", {dir + "/blatt.png", "-crop", QStringLiteral("%1x%2+%3+%4").arg(w).arg(h).arg(qRound(x)).arg(qRound(y)),
                                        "+repage", cell}).ExitCode, 0);
    // Rendered to exactly w x h, because compare needs two images of the same size.
    ASSERT_EQ(FvTestRunTool("pdftoppm", {"-scale-to-x", QString::number(w), "-scale-to-y", QString::number(h), "-f",
                                         QString::number(k + 1), "-l", QString::number(k + 1), "-png", "-singlefile", src, ref})
                  .ExitCode,
              0);
    // The exit code is not checked: compare also reports mere differences through it. The metric
    // itself arrives on stderr.
    const TFvToolResult psnr = FvTestRunTool("compare", {"-metric", "PSNR", cell, ref + ".png", "null:"});
    const QString value = QString::fromUtf8(psnr.Stderr).section(u' ', 0, 0);
    EXPECT_TRUE(value == u"inf" || value.toDouble() >= 30.0) << psnr.Stderr.toStdString();
  }
}

TEST(PageToolsTest, NUpFramesOutlineEachPlacedPage)
{
  auto doc = MakeDoc(3, 200, 100);
  auto sheets = PdfNUp(*doc, 2, 1, 841.89, 595.276, 18, true);
  ASSERT_EQ(sheets->PageCount(), 2);
  const QByteArray content = sheets->GetPage(0)->ContentData();
  EXPECT_EQ(content.count("re S Q"), 2);
  // The free second cell gets no frame.
  EXPECT_EQ(sheets->GetPage(1)->ContentData().count("re S Q"), 1);
}

}  // namespace
