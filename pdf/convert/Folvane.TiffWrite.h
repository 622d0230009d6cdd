#pragma once
// Rendered pages as one little-endian, multi-page TIFF: one strip per page (or per band with
// TpdfTiffWriter), colour (RGB), greyscale or black and white, uncompressed, Deflate or LZW,
// with each page's resolution.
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

// The same file built page by page and strip by strip, so that a page's pixels need not exist
// all at once: BeginPage, AddStrip for its rows top to bottom (RGBA; every strip but the last
// with the rows of the first), EndPage; Finish hands over the file. Raises as PdfWriteTiff.
class TpdfTiffWriter {
public:
  TpdfTiffWriter(int32_t AMode, int32_t ACompression, int64_t AMaxSize = 0xFFFFFFFF);
  void BeginPage(int32_t AWidth, int32_t AHeight, double ADpi);
  void AddStrip(const QByteArray& ARgba, int32_t ARows);
  void EndPage();
  QByteArray Finish();

private:
  int FMode;
  int FComp;
  int64_t FMax;
  QByteArray FOut;
  qsizetype FLink = 0;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  double FDpi = 0;
  int64_t FRowsDone = 0;
  int32_t FRowsPerStrip = 0;
  std::vector<uint32_t> FOffsets;
  std::vector<uint32_t> FCounts;
};
