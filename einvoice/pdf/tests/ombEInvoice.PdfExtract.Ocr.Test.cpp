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

struct TTsvWord {
  QString Text;
  double Left, Top, Right, Bottom;  // pixels
};

std::vector<TTsvWord> TesseractWords(const QString& AImage)
{
  std::vector<TTsvWord> out;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("tesseract"), {AImage, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("deu"),
                                                                       QStringLiteral("tsv")});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QStringList rows = QString::fromUtf8(r.Stdout).split(u'\n');
  for (const QString& row : rows) {
    const QStringList c = row.split(u'\t');
    if (c.size() < 12 || c[0] != u"5" || c[11].trimmed().isEmpty()) continue;
    const double l = c[6].toDouble(), t = c[7].toDouble();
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
  const qsizetype dataStart = ppm.size() - qsizetype(width) * height * 3;
  ASSERT_GT(width, 0);
  ASSERT_GT(dataStart, 0);
  QByteArray rgba;
  rgba.reserve(qsizetype(width) * height * 4);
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
  const auto layout = EiLayoutOfOcr(doc.get(), FvOcrEngine(), raster, QStringLiteral("de"), kDpi, false);
  EXPECT_TRUE(layout->FromOcr);
  EXPECT_GT(layout->OcrQuality, 0.8);

  const std::vector<TTsvWord> tsv = TesseractWords(png);
  ASSERT_GE(tsv.size(), 20u);
  const double pt = 72.0 / kDpi, h = layout->Pages()[0]->Height;
  int matched = 0;
  for (const TTsvWord& t : tsv) {
    const QString text = EiFixOcrDigits(t.Text);
    bool hit = false;
    for (const auto& line : layout->Pages()[0]->Lines())
      for (const TeiTextWord& w : line->Words)
        hit = hit || (w.Text == text && std::abs(w.R.Left - t.Left * pt) <= 1 && std::abs(w.R.Right - t.Right * pt) <= 1 &&
                      std::abs(w.R.Top - (h - t.Top * pt)) <= 1 && std::abs(w.R.Bottom - (h - t.Bottom * pt)) <= 1);
    matched += hit;
  }
  std::printf("OCR words: %d of %zu tesseract TSV words found with the same text and box\n", matched, tsv.size());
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
  const auto layout = EiLayoutOfOcr(
      doc.get(), [&](const QByteArray&, int32_t, int32_t, const QString&) { ++calls; return TpdfOcrResult(); },
      [&](int32_t, double, int32_t& W, int32_t& H) { ++calls; W = H = 0; return QByteArray(); }, QStringLiteral("de"), 300, true,
      [&](int32_t, int32_t) { ++progress; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(progress, doc->PageCount() + 1);
  EXPECT_FALSE(layout->FromOcr);
  EXPECT_DOUBLE_EQ(layout->OcrQuality, 1.0);
  EXPECT_EQ(layout->LineCount(), EiLayoutOfDocument(doc.get())->LineCount());
}
