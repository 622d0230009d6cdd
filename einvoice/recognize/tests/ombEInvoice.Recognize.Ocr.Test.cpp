// OCR text of low quality lowers confidences: a corpus invoice rasterised by pdftoppm, coarse
// and fine, recognised by Tesseract through the OCR layout road, then recognised.
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString kInvoice =
    QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/BASIC/zugferd_2p0_BASIC_Taxifahrt.pdf");

// The first page rendered by pdftoppm at ADpi as RGBA bytes; ANoise per thousand of the pixels
// turned black (a fixed pseudo-random pattern), as on a poor scan.
QByteArray Rendered(const QString& APdf, int ADpi, int ANoise, int32_t& AWidth, int32_t& AHeight) {
  const QString stem = FvTestTempDir() + QStringLiteral("/page");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(ADpi), QStringLiteral("-f"), QStringLiteral("1"),
                                                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), APdf, stem});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QByteArray ppm = FvTestReadFile(stem + QStringLiteral(".ppm"));
  const QList<QByteArray> head = ppm.left(64).simplified().split(' ');
  if (head.size() < 4 || head[0] != "P6") return {};
  AWidth = head[1].toInt();
  AHeight = head[2].toInt();
  const qsizetype start = ppm.size() - qsizetype(AWidth) * AHeight * 3;
  if (AWidth <= 0 || start <= 0) return {};
  QByteArray rgba;
  rgba.reserve(qsizetype(AWidth) * AHeight * 4);
  uint32_t seed = 12345;
  for (qsizetype i = start; i + 2 < ppm.size(); i += 3) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 1000 < uint32_t(ANoise)) rgba.append("\0\0\0", 3);
    else rgba.append(ppm.mid(i, 3));
    rgba.append(char(255));
  }
  return rgba;
}

class TDampRecognizer : public TRecognizer {
public:
  using TRecognizer::TRecognizer;
  int Damped(TeiFieldKey AKey, int AConfidence) {
    FInv = std::make_unique<TeiExtractedInvoice>();
    FInv->SetRecognized(AKey, QStringLiteral("x"), EiNoSource(), QString(), QStringLiteral("label"), AConfidence);
    DampOcrConfidence();
    return FInv->Fields[AKey].Confidence;
  }
};

struct TOcrCase {
  const char* Name;
  int Dpi;
  int Noise;
  bool Low;  // the quality must come out below 0.85
};

class OcrConfidence : public testing::TestWithParam<TOcrCase> {};

TEST_P(OcrConfidence, QualityOfTheRecognisedPageDampsConfidences) {
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("tesseract");
  if (!FvOcrLanguages().contains(QStringLiteral("de"))) FV_TEST_MISSING("German recognition data missing");
  const QString pdf = FvTestCorpusDir() + kInvoice;
  if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus invoice missing");
  int32_t width = 0, height = 0;
  const QByteArray rgba = Rendered(pdf, GetParam().Dpi, GetParam().Noise, width, height);
  ASSERT_FALSE(rgba.isEmpty());
  auto doc = TpdfDocument::LoadFromFile(pdf);
  const TpdfOcrRaster raster = [&](int32_t APage, double, int32_t& AWidth, int32_t& AHeight) {
    AWidth = APage == 0 ? width : 0;
    AHeight = APage == 0 ? height : 0;
    return APage == 0 ? rgba : QByteArray();
  };
  auto layout = EiLayoutOfOcr(doc.get(), FvOcrEngine(), raster, QStringLiteral("de"), GetParam().Dpi, false);
  ASSERT_TRUE(layout->FromOcr);
  const double q = layout->OcrQuality;
  std::printf("%d dpi: OCR quality %.3f\n", GetParam().Dpi, q);
  // A clean page comes out near the threshold, on either side by Tesseract's version; only the
  // noisy one is sure to fall below it.
  if (GetParam().Low) {
    EXPECT_LT(q, 0.85);
  }
  const double factor = q < 0.85 ? std::max(0.5, q / 0.85) : 1.0;

  TDampRecognizer step(layout.get(), nullptr, nullptr, nullptr);
  for (const int c : {100, 81, 55, 7}) EXPECT_EQ(step.Damped(fkNumber, c), int(std::nearbyint(c * factor))) << c;
  if (GetParam().Low) {
    EXPECT_LT(step.Damped(fkNumber, 80), 80);
  }

  // The whole run: every recognised field carries the damped confidence of the same layout
  // read as if it were text.
  const auto damped = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  layout->FromOcr = false;
  const auto plain = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    const TeiField& a = damped->Fields[size_t(k)];
    const TeiField& b = plain->Fields[size_t(k)];
    ASSERT_EQ(a.State, b.State) << k;
    if (a.State == fsRecognized) {
      EXPECT_EQ(a.Confidence, int(std::nearbyint(b.Confidence * factor))) << k;
    }
  }
  EXPECT_EQ(damped->Lines().size(), plain->Lines().size());
}

INSTANTIATE_TEST_SUITE_P(Renderings, OcrConfidence,
                         testing::Values(TOcrCase{"Fine300Dpi", 300, 0, false}, TOcrCase{"Noisy150Dpi", 150, 30, true}),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
