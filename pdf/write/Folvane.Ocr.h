#pragma once
// Making scanned pages searchable: rasterise a page, straighten it when the scan is skewed,
// recognise its words through a caller-supplied recogniser and lay the words over the image
// as invisible text. The engine holds neither a recogniser nor a rasteriser.
//
// Ownership: the document is borrowed; results are values.
// Errors: what the raster function, the recogniser, font look-up or page access raise passes
// to the caller and ends the run; pages done before keep their changes.
// Threads: everything runs on the calling thread, which calls the callbacks; the document must
// not be used elsewhere meanwhile.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TpdfDocument;

// One word in the pixel space of the recognised image (y down, Top < Bottom).
struct TpdfOcrWord {
  QString Text;
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

struct TpdfOcrResult {
  int32_t Width = 0;  // the size of the image the recogniser actually analysed
  int32_t Height = 0;
  std::vector<TpdfOcrWord> Words;
};

// The page at ADpi / 72 pixels per point: 4 bytes per pixel (colour channels first), rows from
// the top. Empty bytes or a zero size: no image.
using TpdfOcrRaster = std::function<QByteArray(int32_t APage, double ADpi, int32_t& AWidth, int32_t& AHeight)>;
using TpdfOcrRecognizer =
    std::function<TpdfOcrResult(const QByteArray& APixels, int32_t AWidth, int32_t AHeight, const QString& ALanguage)>;
using TpdfOcrProgress = std::function<void(int32_t ADone, int32_t ATotal)>;

// Skews below this (degrees) are left alone.
inline constexpr double kPdfOcrMinDeskew = 0.2;

// Recognises the pages (0-based, in the given order; empty: all) and writes their text layers;
// the number of pages that received one. With AOnlyWithoutText pages that already have text
// are skipped; pages without an image or without words are skipped and not counted.
int32_t PdfOcrPages(TpdfDocument* ADocument, const TpdfOcrRecognizer& ARecognizer, const TpdfOcrRaster& ARaster,
                    const QString& ALanguage, double ADpi, bool AOnlyWithoutText,
                    const std::vector<int32_t>& APages, const TpdfOcrProgress& AProgress, bool ADeskew);

// Skew of the text lines in degrees (positive: lines falling to the right, y down), rounded to
// two decimals; 0 when it cannot be estimated.
double PdfEstimateSkew(const QByteArray& APixels, int32_t AWidth, int32_t AHeight);

// Rotates the page's content by the opposite of AAngle (degrees) about the crop box centre.
void PdfDeskewPage(TpdfDocument* ADocument, int32_t APage, double AAngle);

// Writes the result's words as invisible text over the page rendered at ADpi.
void PdfWriteOcrLayer(TpdfDocument* ADocument, int32_t APage, const TpdfOcrResult& AResult, double ADpi);
