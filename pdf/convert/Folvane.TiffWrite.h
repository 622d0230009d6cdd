#pragma once
// Rendered pages as one little-endian, multi-page TIFF: one strip per page, colour (RGB),
// greyscale or black and white, uncompressed, Deflate or LZW, with each page's resolution.
//
// Errors: EpdfError when the file would pass the 4 GiB that 32-bit offsets reach, or a source
// holds fewer pixels than its size says. Threads: pure functions.

#include <QByteArray>

#include <cstdint>
#include <vector>

struct TpdfTiffSource {
  int32_t Width = 0;
  int32_t Height = 0;
  QByteArray Pixels;  // RGBA, rows top to bottom
  double Dpi = 0;     // 0 or less: no own resolution (150 is written)
};

// Mode 0 colour, 1 greyscale, other black and white. Compression 1 Deflate, 2 LZW, other none.
QByteArray PdfWriteTiff(const std::vector<TpdfTiffSource>& ASources, int32_t AMode, int32_t ACompression);
// As above with the largest file size given (tests use a small one; the default is what
// 32-bit offsets reach).
QByteArray PdfWriteTiff(const std::vector<TpdfTiffSource>& ASources, int32_t AMode, int32_t ACompression,
                        int64_t AMaxSize);
QByteArray TiffLzwEncode(const QByteArray& AData);
