#pragma once
// Printing inks of a document and how much of them a page lays down: the ink list (the four
// process inks, then every spot colorant the pages, forms, patterns, shadings, Type 3 fonts and
// annotation appearances name), the coverage of a page measured from separation plates that the
// page renderer supplies through TpdfPlateRaster, and the output-preview composition of plates
// into an RGB picture. Nothing here renders.
//
// Errors: malformed resources and colour spaces add nothing (a spot's preview stays grey);
// errors of the object model pass to the caller, as do errors the plate raster raises.
// Threads: as the document (one thread at a time). PdfSimulateInks is pure.

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// At most this many plates are rendered for one page; a DeviceN may name thousands of
// colorants, the inks past the bound keep an average of 0.
inline constexpr int32_t kPdfInkMaxPlates = 64;
// Resource and colour-space nesting followed while collecting inks.
inline constexpr int32_t kPdfInkMaxResourceDepth = 12;
inline constexpr int32_t kPdfInkMaxSpaceDepth = 6;

struct TpdfInk {
  QString Name;          // "Cyan", "Magenta", "Yellow", "Black" or a colorant name
  bool Process = false;  // one of the four process inks
  double R = 0.5;        // preview colour at full tint, 0..1
  double G = 0.5;
  double B = 0.5;
};

struct TpdfInkCoverage {
  QStringList Inks;             // in PdfCollectInks order
  std::vector<double> Average;  // per ink, per cent of full coverage; 0 for an unusable plate
  double MaxTotal = 0;          // largest per-pixel total, per cent
  double OverLimit = 0;         // per cent of pixels above the limit; 0 without a limit
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint16_t> Total;  // Width x Height, rows as delivered: sum of all inks, per cent
};

// The four process inks first, then the spot colorants in the order met, each once.
std::vector<TpdfInk> PdfCollectInks(TpdfDocument& ADocument);

// Coverage of page APage from plates at ADpi; ALimit > 0 counts the pixels above it. Without a
// raster the result is empty. Collects the inks itself.
TpdfInkCoverage PdfInkCoverage(TpdfDocument& ADocument, int32_t APage, double ADpi, double ALimit,
                               const TpdfPlateRaster& ARaster);
// The same over inks collected once by the caller (a run over many pages).
TpdfInkCoverage PdfInkCoverageOf(const std::vector<TpdfInk>& AInks, int32_t APage, double ADpi, double ALimit,
                                 const TpdfPlateRaster& ARaster);

// Plates multiplied like transparent films over white paper: AWidth x AHeight pixels of R, G,
// B, 255. A plate shorter than the picture leaves the remaining pixels untouched by its ink.
QByteArray PdfSimulateInks(const std::vector<QByteArray>& APlates, const std::vector<TpdfInk>& AInks, int32_t AWidth,
                           int32_t AHeight);
