#include "tools/fvhtml/FvHtmlPng.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Fast levels: a tall page is gigabytes of pixels, mostly white runs.
constexpr int kDeflateLevel = 2;
constexpr size_t kIdatBytes = 256 * 1024;
constexpr int kConvertRows = 64;

}  // namespace

TFvHtmlPngBandWriter::TFvHtmlPngBandWriter(QIODevice& ADevice) : FDevice(ADevice) {}

TFvHtmlPngBandWriter::~TFvHtmlPngBandWriter() = default;

bool TFvHtmlPngBandWriter::Begin(int AWidth, int AHeight)
{
  if (FIdat || AWidth < 1 || AHeight < 1) return false;
  FIdat = std::make_unique<TpdfPngIdatWriter>(FDevice, kDeflateLevel, kIdatBytes);
  FWidth = AWidth;
  FHeight = AHeight;
  const size_t rowBytes = size_t(AWidth) * 4 + 1;  // the filter byte, then R, G, B, A
  FRow.assign(rowBytes, 0);
  FAbove.assign(rowBytes, 0);
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  uint8_t header[13];
  PdfPngPutBE32(header, uint32_t(AWidth));
  PdfPngPutBE32(header + 4, uint32_t(AHeight));
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGB with alpha
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  FOk = FDevice.write(kSignature, 8) == 8 && PdfPngWriteChunk(FDevice, "IHDR", header, sizeof header);
  return FOk;
}

bool TFvHtmlPngBandWriter::AddBand(const QImage& ABand)
{
  if (!FOk) return false;
  if (ABand.isNull() || ABand.width() != FWidth || ABand.height() > FHeight - FRows) return FOk = false;
  const size_t samples = FRow.size() - 1;
  // Converted a few rows at a time: a whole band's copy would double the band's memory.
  QImage rgba;
  for (int y = 0; y < ABand.height(); ++y) {
    const int chunkRow = y % kConvertRows;
    if (chunkRow == 0) {
      const int rows = std::min(kConvertRows, ABand.height() - y);
      QImage view(ABand.constScanLine(y), ABand.width(), rows, ABand.bytesPerLine(), ABand.format());
      if (!ABand.colorTable().isEmpty()) view.setColorTable(ABand.colorTable());
      rgba = view.convertToFormat(QImage::Format_RGBA8888);
      if (rgba.isNull()) return FOk = false;
    }
    const uchar* line = rgba.constScanLine(chunkRow);
    if (FRows > 0 && std::memcmp(line, FAbove.data() + 1, samples) == 0) {
      // Up-filtered, a repeated row is all zeros.
      std::fill(FRow.begin(), FRow.end(), uint8_t(0));
      FRow[0] = 2;
      if (!FIdat->Add(FRow.data(), FRow.size())) return FOk = false;
    } else {
      FAbove[0] = 0;
      std::memcpy(FAbove.data() + 1, line, samples);
      if (!FIdat->Add(FAbove.data(), FAbove.size())) return FOk = false;
    }
    ++FRows;
  }
  return true;
}

bool TFvHtmlPngBandWriter::Finish()
{
  if (!FOk || FRows != FHeight) return FOk = false;
  FOk = FIdat->Finish() && PdfPngWriteChunk(FDevice, "IEND", nullptr, 0);
  return FOk;
}
