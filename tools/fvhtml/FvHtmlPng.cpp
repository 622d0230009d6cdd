#include "tools/fvhtml/FvHtmlPng.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Fast levels: a tall page is gigabytes of pixels, mostly white runs.
constexpr int kDeflateLevel = 2;
constexpr size_t kIdatBytes = 256 * 1024;

void PutBE32(uint8_t* AOut, uint32_t AValue)
{
  AOut[0] = uint8_t(AValue >> 24);
  AOut[1] = uint8_t(AValue >> 16);
  AOut[2] = uint8_t(AValue >> 8);
  AOut[3] = uint8_t(AValue);
}

bool WriteChunk(QIODevice& ADevice, const char AType[4], const uint8_t* AData, size_t ASize)
{
  uint8_t head[8];
  PutBE32(head, uint32_t(ASize));
  std::memcpy(head + 4, AType, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (ASize > 0) crc = crc32(crc, AData, uInt(ASize));
  uint8_t tail[4];
  PutBE32(tail, uint32_t(crc));
  return ADevice.write(reinterpret_cast<const char*>(head), 8) == 8 &&
         (ASize == 0 || ADevice.write(reinterpret_cast<const char*>(AData), qint64(ASize)) == qint64(ASize)) &&
         ADevice.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

}  // namespace

TFvHtmlPngBandWriter::TFvHtmlPngBandWriter(QIODevice& ADevice) : FDevice(ADevice) {}

TFvHtmlPngBandWriter::~TFvHtmlPngBandWriter()
{
  if (FStreamOpen) deflateEnd(&FStream);
}

bool TFvHtmlPngBandWriter::Begin(int AWidth, int AHeight)
{
  if (FStreamOpen || AWidth < 1 || AHeight < 1) return false;
  // A row's bytes must fit zlib's 32-bit counts.
  if (int64_t(AWidth) * 4 + 1 > int64_t(std::numeric_limits<uInt>::max())) return false;
  FStreamOpen = deflateInit(&FStream, kDeflateLevel) == Z_OK;
  if (!FStreamOpen) return false;
  FWidth = AWidth;
  FHeight = AHeight;
  const size_t rowBytes = size_t(AWidth) * 4 + 1;  // the filter byte, then R, G, B, A
  FRow.assign(rowBytes, 0);
  FAbove.assign(rowBytes, 0);
  FOut.assign(kIdatBytes, 0);
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  uint8_t header[13];
  PutBE32(header, uint32_t(AWidth));
  PutBE32(header + 4, uint32_t(AHeight));
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGB with alpha
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  FOk = FDevice.write(kSignature, 8) == 8 && WriteChunk(FDevice, "IHDR", header, sizeof header);
  return FOk;
}

bool TFvHtmlPngBandWriter::AddBand(const QImage& ABand)
{
  if (!FOk) return false;
  if (ABand.isNull() || ABand.width() != FWidth || ABand.height() > FHeight - FRows) return FOk = false;
  const QImage rgba = ABand.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return FOk = false;
  const size_t samples = FRow.size() - 1;
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* line = rgba.constScanLine(y);
    if (FRows > 0 && std::memcmp(line, FAbove.data() + 1, samples) == 0) {
      // Up-filtered, a repeated row is all zeros.
      std::fill(FRow.begin(), FRow.end(), uint8_t(0));
      FRow[0] = 2;
      if (!Deflate(FRow.data(), FRow.size(), Z_NO_FLUSH)) return FOk = false;
    } else {
      FAbove[0] = 0;
      std::memcpy(FAbove.data() + 1, line, samples);
      if (!Deflate(FAbove.data(), FAbove.size(), Z_NO_FLUSH)) return FOk = false;
    }
    ++FRows;
  }
  return true;
}

bool TFvHtmlPngBandWriter::Finish()
{
  if (!FOk || FRows != FHeight) return FOk = false;
  FOk = Deflate(nullptr, 0, Z_FINISH) && FlushChunk() && WriteChunk(FDevice, "IEND", nullptr, 0);
  return FOk;
}

bool TFvHtmlPngBandWriter::Deflate(const uint8_t* AData, size_t ASize, int AFlush)
{
  FStream.next_in = const_cast<Bytef*>(AData);
  FStream.avail_in = uInt(ASize);
  int result = Z_OK;
  do {
    FStream.next_out = FOut.data() + FUsed;
    FStream.avail_out = uInt(FOut.size() - FUsed);
    result = deflate(&FStream, AFlush);
    if (result == Z_STREAM_ERROR) return false;
    FUsed = FOut.size() - FStream.avail_out;
    if (FUsed == FOut.size() && !FlushChunk()) return false;
  } while (FStream.avail_in > 0 || (AFlush == Z_FINISH && result != Z_STREAM_END));
  return true;
}

bool TFvHtmlPngBandWriter::FlushChunk()
{
  if (FUsed > 0 && !WriteChunk(FDevice, "IDAT", FOut.data(), FUsed)) return false;
  FUsed = 0;
  return true;
}
