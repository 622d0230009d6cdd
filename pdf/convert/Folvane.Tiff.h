#pragma once
// TIFF files (classic 32-bit offsets, both byte orders) read into one decoded image per
// full-resolution page: strips and tiles, no compression, PackBits, LZW, Deflate, CCITT and
// JPEG, the horizontal predictor, planar data, 16-bit samples, palettes and alpha. A single-
// strip JPEG page is passed through undecoded.
//
// Every size comes from the file: buffers are computed in 64 bits and capped
// (kPdfTiffMaxPixels); past the cap EpdfError is raised before anything is allocated.
// Errors: EpdfError with a German message; no pages are returned after an error.
// Threads: pure functions.

#include "pdf/write/Folvane.Images.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// Largest page accepted, in pixels, as for PNG.
inline constexpr int64_t kPdfTiffMaxPixels = kPdfMaxPngPixels;

struct TpdfTiffPage {
  TpdfImage Image;
  double DpiX = 0;  // 0 when the file gives none
  double DpiY = 0;
};

bool PdfIsTiff(const QByteArray& AData);
std::vector<TpdfTiffPage> PdfReadTiff(const QByteArray& AData);
