#pragma once
// A PNG file written band by band: 8-bit RGBA (straight alpha, as QImage's PNG writer keeps an
// image with alpha), not interlaced. Only the band in hand and one row are in memory, so a page
// of any height can be written. Rows go unfiltered, or Up-filtered where a row repeats the one
// above, which deflate takes as one long run.
//
// One object writes one file, on one thread. Nothing raises (only std::bad_alloc can leave).
#include "pdf/image/Folvane.Png.h"

#include <QImage>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

class TFvHtmlPngBandWriter {
public:
  // The device stays borrowed while the writer lives.
  explicit TFvHtmlPngBandWriter(QIODevice& ADevice);
  ~TFvHtmlPngBandWriter();
  TFvHtmlPngBandWriter(const TFvHtmlPngBandWriter&) = delete;
  TFvHtmlPngBandWriter& operator=(const TFvHtmlPngBandWriter&) = delete;

  // The signature and header. False for sizes outside 1..2^31-1 or a refused write.
  bool Begin(int AWidth, int AHeight);
  // The next rows, in any QImage format, AWidth wide. False when it does not fit the header
  // (width, more rows than announced) or a write failed; the writer stays failed.
  bool AddBand(const QImage& ABand);
  // Ends the file; false unless exactly the announced rows came and every write succeeded.
  bool Finish();

private:
  QIODevice& FDevice;
  std::unique_ptr<TpdfPngIdatWriter> FIdat;
  bool FOk = false;
  int FWidth = 0;
  int FHeight = 0;
  int FRows = 0;
  std::vector<uint8_t> FRow, FAbove;
};
