// The OCR driver: skew estimate, deskewing and the invisible text layer.
#include "pdf/write/Folvane.Ocr.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Position of a dark pixel in the raster, with Y growing downwards.
struct TSample {
  int32_t X;
  int32_t Y;
};

// Sum of the squared bin counts of the dark samples projected along lines of angle ADegrees.
double SkewScore(const std::vector<TSample>& ASamples, std::vector<int64_t>& ABins, int32_t AWidth,
                 int32_t AStep, double ADegrees)
{
  // The caller reuses one bin array for all angles, so the old counts must go first.
  std::fill(ABins.begin(), ABins.end(), 0);
  const double t = std::tan(ADegrees * std::numbers::pi / 180.0);
  const double offset = 0.3 * AWidth + 1;
  const int64_t n = int64_t(ABins.size());
  for (const TSample& s : ASamples) {
    // Moves each sample back along the slope, so that samples on one line of this angle share a
    // bin. The offset keeps the value positive for the angles tried here.
    const double v = FvRoundHalfEven((s.Y - s.X * t + offset) / AStep);
    if (v >= 0 && v < double(n)) ++ABins[size_t(v)];
  }
  double score = 0;
  // Squaring rewards concentration: ten samples in one bin score 100, spread over ten bins only
  // 10. Text rows therefore peak at their true angle.
  for (const int64_t c : ABins) score += double(c) * double(c);
  return score;
}

// Matrix from page space to raster pixels. Both users invert it to get back to page space, so its
// scale must match the raster the coordinates come from.
TpdfMatrix RenderMatrix(TpdfPage* APage, double AScale)
{
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = AScale;
  return TpdfRenderer::PageMatrix(APage, options);
}

}  // namespace

// Returns degrees, positive when lines fall to the right in the raster. Searches coarsely first,
// then finely around the best angle. Images that are too small or have too few dark samples give
// 0.
double PdfEstimateSkew(const QByteArray& APixels, int32_t AWidth, int32_t AHeight)
{
  if (AWidth < 16 || AHeight < 16 || APixels.size() < int64_t(AWidth) * AHeight * 4) return 0;
  // Thins out large rasters: a longer side of 3508 pixels gives a step of 2.
  const int32_t step = std::max(1, std::max(AWidth, AHeight) / 1200);
  std::vector<TSample> dark;
  const auto* px = reinterpret_cast<const uint8_t*>(APixels.constData());
  for (int32_t y = 0; y < AHeight; y += step) {
    const uint8_t* row = px + int64_t(y) * AWidth * 4;
    for (int32_t x = 0; x < AWidth; x += step) {
      const uint8_t* p = row + int64_t(x) * 4;
      // Dark means an average of the three colour bytes below 128.
      if (int(p[0]) + p[1] + p[2] < 384) dark.push_back({x, y});
    }
  }
  if (dark.size() < 200) return 0;
  // Room for all shifted rows: at most 15.5 degrees is tried, whose tangent is about 0.28, and
  // with the 0.3 offset this stays under 0.6 of the width.
  const double bins = FvRoundHalfEven((AHeight + 0.6 * AWidth + 2) / step) + 2;
  std::vector<int64_t> counts(size_t(bins), 0);

  double bestScore = -1, bestAngle = 0;
  auto consider = [&](double AAngle) {
    const double score = SkewScore(dark, counts, AWidth, step, AAngle);
    // Among (nearly) equal scores the angle nearest to level wins.
    if (score > bestScore * 1.000000001 ||
        (std::abs(score - bestScore) <= bestScore * 1e-9 && std::abs(AAngle) < std::abs(bestAngle))) {
      bestScore = score;
      bestAngle = AAngle;
    }
  };
  // From -15 to 15 degrees in half steps; the second loop covers half a degree either side of the
  // winner in steps of 0.05.
  for (int i = 0; i <= 60; ++i) consider(-15 + 0.5 * i);
  const double coarse = bestAngle;
  for (int i = 0; i <= 20; ++i) consider(coarse - 0.5 + 0.05 * i);
  return FvRoundHalfEven(bestAngle * 100) / 100;
}

// Turns the page content by the opposite of AAngle, as measured by PdfEstimateSkew, about the
// centre of the crop box.
void PdfDeskewPage(TpdfDocument* ADocument, int32_t APage, double AAngle)
{
  if (AAngle == 0) return;
  TpdfPage* page = ADocument->GetPage(APage);
  const TpdfMatrix m = RenderMatrix(page, 1);
  const TpdfRect box = m.ApplyRect(page->CropBox());
  const double cx = (box.Left + box.Right) / 2, cy = (box.Bottom + box.Top) / 2;
  const double phi = -AAngle * std::numbers::pi / 180.0;
  const TpdfMatrix r{std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi), 0, 0};
  // Goes to raster space, turns there about the centre, and returns to page space. The angle was
  // measured in the raster, where Y points down, so turning directly in page space could reverse
  // its sense.
  const TpdfMatrix t = m.Multiply(TpdfMatrix::Translate(-cx, -cy))
                           .Multiply(r)
                           .Multiply(TpdfMatrix::Translate(cx, cy))
                           .Multiply(m.Invert());
  // The q and Q pair confines the rotation to the old content, so text added afterwards is not
  // turned as well.
  QByteArray content = "q " + PdfFormatNumber(t.A).toLatin1() + ' ' + PdfFormatNumber(t.B).toLatin1() + ' ' +
                       PdfFormatNumber(t.C).toLatin1() + ' ' + PdfFormatNumber(t.D).toLatin1() + ' ' +
                       PdfFormatNumber(t.E).toLatin1() + ' ' + PdfFormatNumber(t.F).toLatin1() + " cm\n";
  content += page->ContentData();
  content += "\nQ\n";
  page->SetContentData(content, true);
}

// Word boxes are in pixels at ADpi, so the inverse matrix must use the same resolution: 300 dpi
// means a scale of about 4.17.
void PdfWriteOcrLayer(TpdfDocument* ADocument, int32_t APage, const TpdfOcrResult& AResult, double ADpi)
{
  if (AResult.Words.empty()) return;
  TpdfPage* page = ADocument->GetPage(APage);
  const TpdfMatrix inv = RenderMatrix(page, ADpi / 72).Invert();
  TpdfWriterFonts fonts;
  {
    // The inner block ends the canvas before the fonts are finished, as it holds a pointer to
    // them.
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(fonts.System(QStringLiteral("Helvetica")), 10);
    for (const TpdfOcrWord& w : AResult.Words) {
      if (w.Text.trimmed().isEmpty()) continue;
      // Three corners instead of a rectangle also carry the reading direction when the page matrix
      // includes a rotation.
      canvas.TextInBox(inv.Apply(w.Left, w.Bottom), inv.Apply(w.Right, w.Bottom), inv.Apply(w.Left, w.Top), w.Text,
                       true);
    }
    canvas.Finish();
  }
  fonts.Finish();
}

// Recognises the given pages, or all pages when APages is empty, and returns how many yielded
// words. Pages with no raster or no words are passed over.
int32_t PdfOcrPages(TpdfDocument* ADocument, const TpdfOcrRecognizer& ARecognizer, const TpdfOcrRaster& ARaster,
                    const QString& ALanguage, double ADpi, bool AOnlyWithoutText,
                    const std::vector<int32_t>& APages, const TpdfOcrProgress& AProgress, bool ADeskew)
{
  std::vector<int32_t> pages = APages;
  if (pages.empty())
    for (int32_t i = 0, n = ADocument->PageCount(); i < n; ++i) pages.push_back(i);
  const int32_t total = int32_t(pages.size());
  std::unique_ptr<TpdfTextExtractor> extractor;
  int32_t count = 0;
  for (int32_t i = 0; i < total; ++i) {
    const int32_t index = pages[size_t(i)];
    PdfProgress(i, total);
    if (AProgress) AProgress(i, total);
    if (AOnlyWithoutText) {
      // Created on first need and kept for the remaining pages. Text of white space alone does not
      // count as text.
      if (!extractor) extractor = std::make_unique<TpdfTextExtractor>(ADocument);
      if (!extractor->PageText(ADocument->GetPage(index)).trimmed().isEmpty()) continue;
    }
    int32_t width = 0, height = 0;
    QByteArray pixels = ARaster(index, ADpi, width, height);
    if (pixels.isEmpty() || width <= 0 || height <= 0) continue;
    if (ADeskew) {
      const double skew = PdfEstimateSkew(pixels, width, height);
      if (std::abs(skew) >= kPdfOcrMinDeskew) {
        PdfDeskewPage(ADocument, index, skew);
        // Turning changed the page, so the old pixels no longer match it. Recognition needs a
        // fresh raster, or the words would land at the unturned positions.
        width = height = 0;
        pixels = ARaster(index, ADpi, width, height);
        if (pixels.isEmpty() || width <= 0 || height <= 0) continue;
      }
    }
    TpdfOcrResult result = ARecognizer(pixels, width, height, ALanguage);
    if (result.Words.empty()) continue;
    if (result.Width > 0 && result.Width != width) {
      // Boxes of a differently sized image cannot be placed without both of its sides.
      if (result.Height <= 0)
        throw EpdfError(QStringLiteral("Das Texterkennungsergebnis hat keine gültige Bildgröße."));
      // Brings boxes from the recogniser's image size to the raster's: with 2000 pixels against
      // 1000, coordinates double.
      const double sx = double(width) / result.Width, sy = double(height) / result.Height;
      for (TpdfOcrWord& w : result.Words) {
        w.Left *= sx;
        w.Right *= sx;
        w.Top *= sy;
        w.Bottom *= sy;
      }
    }
    PdfWriteOcrLayer(ADocument, index, result, ADpi);
    ++count;
  }
  return count;
}
