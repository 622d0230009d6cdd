// The OCR road of the page layout: a corpus page as an image, recognised through the layout
// builder, gives the words tesseract's TSV output gives for the same image.
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Boxes stay in tesseract's own frame: pixels of the image, origin at the top left and y running
// down, so Top is smaller than Bottom, the reverse of the layout's rectangles.
struct TTsvWord {
  QString Text;
  double Left, Top, Right, Bottom;  // pixels
};

// Runs the tesseract command on an image file and keeps its word rows in output order. A failed
// run is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
// callers' minimum word counts then stop a test that got too little back.
std::vector<TTsvWord> TesseractWords(const QString& AImage)
{
  std::vector<TTsvWord> out;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("tesseract"), {AImage, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("deu"),
                                                                       QStringLiteral("tsv")});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QStringList rows = QString::fromUtf8(r.Stdout).split(u'\n');
  for (const QString& row : rows) {
    const QStringList c = row.split(u'\t');
    // A word row has twelve columns and level 5 in the first; the title row and the rows of pages,
    // blocks and lines differ there. The size check comes first because the text after the last
    // newline splits into one column, and c[11] would be out of range.
    if (c.size() < 12 || c[0] != u"5" || c[11].trimmed().isEmpty()) continue;
    const double l = c[6].toDouble(), t = c[7].toDouble();
    // Columns 8 and 9 hold width and height, so left 100 with width 40 gives right 140.
    out.push_back({c[11].trimmed(), l, t, l + c[8].toDouble(), t + c[9].toDouble()});
  }
  return out;
}

}  // namespace

TEST(EiPdfExtractOcr, ImagePageWordsMatchTesseractTsv)
{
  FV_REQUIRE_TOOL("tesseract");
  FV_REQUIRE_TOOL("pdftoppm");
  if (!FvOcrLanguages().contains(QStringLiteral("de"))) FV_TEST_MISSING("German recognition data missing");
  const QString pdf = FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf");
  if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus invoice missing");
  const QString stem = FvTestTempDir() + QStringLiteral("/page");
  // Must stay equal to the -r argument below: the boxes are turned from pixels into points with
  // this value.
  constexpr double kDpi = 150;
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QStringLiteral("1"),
                                                       QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                       pdf, stem})
                .ExitCode,
            0);
  // A binary PPM: "P6 width height 255" and RGB bytes; widened to RGBA for the recogniser.
  const QString png = stem + QStringLiteral(".ppm");
  const QByteArray ppm = FvTestReadFile(png);
  const QList<QByteArray> head = ppm.left(64).simplified().split(' ');
  ASSERT_GE(head.size(), 4);
  ASSERT_EQ(head[0], "P6");
  const int width = head[1].toInt(), height = head[2].toInt();
  // The pixel data is measured from the end, so the header's exact length does not matter. A 2 by
  // 1 image with an 11 byte header has 17 bytes, and 17 - 2 * 1 * 3 = 11 is where the pixels
  // start.
  const qsizetype dataStart = ppm.size() - qsizetype(width) * height * 3;
  ASSERT_GT(width, 0);
  ASSERT_GT(dataStart, 0);
  QByteArray rgba;
  rgba.reserve(qsizetype(width) * height * 4);
  // Takes three bytes at a time and adds an opaque alpha byte; the bound i + 2 keeps the last step
  // from reading past a whole triple.
  for (qsizetype i = dataStart; i + 2 < ppm.size(); i += 3) rgba.append(ppm.mid(i, 3)).append(char(255));

  auto doc = TpdfDocument::LoadFromFile(pdf);
  // The image stands in for the page: the recogniser never sees the text layer.
  const TpdfOcrRaster raster = [&](int32_t APage, double, int32_t& AWidth, int32_t& AHeight) {
    if (APage != 0) {
      AWidth = AHeight = 0;
      return QByteArray();
    }
    AWidth = width;
    AHeight = height;
    return rgba;
  };
  // The last argument false asks for recognition although this page has a readable text layer;
  // with true, as in OnlyWhereNeededSkipsPagesWithText, such a page is copied and the raster is
  // not asked for.
  const auto layout = EiLayoutOfOcr(doc.get(), FvOcrEngine(), raster, QStringLiteral("de"), kDpi, false);
  EXPECT_TRUE(layout->FromOcr);
  EXPECT_GT(layout->OcrQuality, 0.8);

  const std::vector<TTsvWord> tsv = TesseractWords(png);
  ASSERT_GE(tsv.size(), 20u);
  // At 150 dpi one pixel is 0.48 pt. The layout's y runs up from the bottom, so on a page 842 pt
  // high pixel row 100 becomes 842 - 48 = 794.
  const double pt = 72.0 / kDpi, h = layout->Pages()[0]->Height;
  int matched = 0;
  for (const TTsvWord& t : tsv) {
    // The layout's words are expected in the form EiFixOcrDigits gives, so the raw tool text goes
    // through it too; otherwise a corrected word would count as a miss.
    const QString text = EiFixOcrDigits(t.Text);
    bool hit = false;
    // Text and all four edges must agree within 1 pt, about two pixels at this resolution. Words
    // are not paired off, so one layout word may answer for several equal TSV words.
    for (const auto& line : layout->Pages()[0]->Lines())
      for (const TeiTextWord& w : line->Words)
        hit = hit || (w.Text == text && std::abs(w.R.Left - t.Left * pt) <= 1 && std::abs(w.R.Right - t.Right * pt) <= 1 &&
                      std::abs(w.R.Top - (h - t.Top * pt)) <= 1 && std::abs(w.R.Bottom - (h - t.Bottom * pt)) <= 1);
    matched += hit;
  }
  std::printf("OCR words: %d of %zu tesseract TSV words found with the same text and box\n", matched, tsv.size());
  // Nine in ten, in integers: of 20 words 18 must match, since 17 * 10 is below 20 * 9.
  EXPECT_GE(matched * 10, int(tsv.size()) * 9);
}

TEST(EiPdfExtractOcr, WellFormedWords)
{
  for (const char* good : {"Rechnung", "12,50", "DE123456789", "x", "(12,50)", "Nr.", "&"}) EXPECT_TRUE(EiIsWellFormedOcrWord(QString::fromUtf8(good))) << good;
  for (const char* bad : {"a1b2", "??", "a-", ""}) EXPECT_FALSE(EiIsWellFormedOcrWord(QString::fromUtf8(bad))) << bad;
}

// Pages whose text layer is readable are copied, not recognised.
TEST(EiPdfExtractOcr, OnlyWhereNeededSkipsPagesWithText)
{
  const QString pdf = FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf");
  if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus invoice missing");
  auto doc = TpdfDocument::LoadFromFile(pdf);
  int calls = 0, progress = 0;
  // The recogniser and the raster callback raise the same counter, so zero calls shows that
  // neither ran. Both return empty results, which would also show in the line count compared
  // below.
  const auto layout = EiLayoutOfOcr(
      doc.get(), [&](const QByteArray&, int32_t, int32_t, const QString&) { ++calls; return TpdfOcrResult(); },
      [&](int32_t, double, int32_t& W, int32_t& H) { ++calls; W = H = 0; return QByteArray(); }, QStringLiteral("de"), 300, true,
      [&](int32_t, int32_t) { ++progress; });
  EXPECT_EQ(calls, 0);
  // Progress is reported for copied pages as well, with one call more than there are pages: two
  // for a single page.
  EXPECT_EQ(progress, doc->PageCount() + 1);
  EXPECT_FALSE(layout->FromOcr);
  EXPECT_DOUBLE_EQ(layout->OcrQuality, 1.0);
  EXPECT_EQ(layout->LineCount(), EiLayoutOfDocument(doc.get())->LineCount());
}

namespace {

// The first page of APdf at ADpi: a PNG (which carries its resolution) for the tesseract
// command and the same pixels as RGBA for the recogniser.
bool RenderedPage(const QString& APdf, int ADpi, QString& APng, QByteArray& ARgba, int32_t& AWidth, int32_t& AHeight)
{
  // The resolution is part of the name, so renderings at different resolutions do not overwrite
  // each other.
  const QString stem = FvTestTempDir() + QStringLiteral("/page-") + QString::number(ADpi);
  const QStringList range = {QStringLiteral("-r"), QString::number(ADpi), QStringLiteral("-f"), QStringLiteral("1"),
                             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile")};
  // Two runs with the same range arguments give the same pixels in two formats; -singlefile leaves
  // the page number out of the names, so the results are stem.png and stem.ppm.
  if (FvTestRunTool(QStringLiteral("pdftoppm"), range + QStringList{QStringLiteral("-png"), APdf, stem}).ExitCode != 0 ||
      FvTestRunTool(QStringLiteral("pdftoppm"), range + QStringList{APdf, stem}).ExitCode != 0)
    return false;
  APng = stem + QStringLiteral(".png");
  const QByteArray ppm = FvTestReadFile(stem + QStringLiteral(".ppm"));
  const QList<QByteArray> head = ppm.left(64).simplified().split(' ');
  if (head.size() < 4 || head[0] != "P6") return false;
  AWidth = head[1].toInt();
  AHeight = head[2].toInt();
  const qsizetype start = ppm.size() - qsizetype(AWidth) * AHeight * 3;
  if (AWidth <= 0 || start <= 0) return false;
  // The loop appends, so bytes the caller left in the buffer would shift the image.
  ARgba.clear();
  for (qsizetype i = start; i + 2 < ppm.size(); i += 3) ARgba.append(ppm.mid(i, 3)).append(char(255));
  return true;
}

}  // namespace

// Told the resolution, the recogniser reads the words tesseract reads from a PNG that carries
// it; left to guess, it splits words after their first letter ("N ummer", "K undenstraße").
// The layout sizes the words from their boxes, so a line's words make the segments the text
// layer of the same page has.
TEST(EiPdfExtractOcr, KnownResolutionGivesTheWordsAndSegmentsOfTheTextLayer)
{
  FV_REQUIRE_TOOL("tesseract");
  FV_REQUIRE_TOOL("pdftoppm");
  if (!FvOcrLanguages().contains(QStringLiteral("de"))) FV_TEST_MISSING("German recognition data missing");
  const QString pdf = FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf");
  if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus invoice missing");
  constexpr int kDpi = 300;
  QString png;
  QByteArray rgba;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(RenderedPage(pdf, kDpi, png, rgba, width, height));
  auto doc = TpdfDocument::LoadFromFile(pdf);
  const TpdfOcrRaster raster = [&](int32_t APage, double, int32_t& AWidth, int32_t& AHeight) {
    AWidth = APage == 0 ? width : 0;
    AHeight = APage == 0 ? height : 0;
    return APage == 0 ? rgba : QByteArray();
  };
  // The resolution is passed twice: to the engine, because the raw RGBA bytes carry none, and to
  // the layout builder along with the raster.
  const auto layout = EiLayoutOfOcr(doc.get(), FvOcrEngine(kFvOcrTimeoutMs, kFvOcrMaxImageDimension, kDpi), raster,
                                    QStringLiteral("de"), kDpi, false);
  QStringList words;
  for (const auto& line : layout->Pages()[0]->Lines())
    for (const TeiTextWord& w : line->Words) words << w.Text;
  const std::vector<TTsvWord> tsv = TesseractWords(png);
  ASSERT_GE(tsv.size(), 50u);
  int same = 0;
  // Compares text alone, without position or number of occurrences; the boxes are covered by
  // ImagePageWordsMatchTesseractTsv.
  for (const TTsvWord& t : tsv) same += words.contains(EiFixOcrDigits(t.Text)) ? 1 : 0;
  std::printf("%d of %zu tesseract words read alike\n", same, tsv.size());
  EXPECT_GE(same * 100, int(tsv.size()) * 97);
  for (const char* whole : {"Nummer", "Kundenstraße"}) EXPECT_TRUE(words.contains(QString::fromUtf8(whole))) << whole;

  // Segments of several words of the text layer, found as segments of the OCR layout.
  QStringList ocrSegments;
  for (const auto& line : layout->Pages()[0]->Lines())
    for (const TeiSegment& s : line->Segments) ocrSegments << s.Text;
  int segments = 0, found = 0;
  const auto text = EiLayoutOfDocument(doc.get());
  for (const auto& line : text->Pages()[0]->Lines())
    for (const TeiSegment& s : line->Segments) {
      // A segment of one word says nothing about how neighbouring words are joined, so it would
      // only raise the score.
      if (s.FirstWord == s.LastWord) continue;
      ++segments;
      found += ocrSegments.contains(s.Text) ? 1 : 0;
    }
  std::printf("%d of %d text-layer segments of several words found alike\n", found, segments);
  // Without a minimum the ratio below would hold for no segments at all, as 0 >= 0.
  ASSERT_GE(segments, 10);
  EXPECT_GE(found * 10, segments * 6);
}
