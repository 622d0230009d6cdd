#pragma once
// PNG encoding of 8-bit pixels, fast enough for page images.
//
// The writer picks the smallest colour type that keeps every pixel: grey (0) when all pixels
// are opaque and grey, RGB (2) when they are opaque, RGB with alpha (6) otherwise. Rows are
// filtered with None, or Up where a row repeats the one above, and deflated at a fast level;
// equal input gives identical bytes.
//
// Every function may be called from any thread; none raises for bad input (only
// std::bad_alloc can leave them).

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>

// Pixels as 32-bit words 0xAARRGGBB in the machine's byte order (QImage's ARGB32 and RGB32),
// or with RgbaBytes as the bytes R, G, B, A (QImage's RGBA8888, the renderer's bitmaps);
// alpha not premultiplied; with IgnoreAlpha every pixel counts as opaque. Borrowed: the bits
// must live while the call runs.
struct TpdfPngPixels {
  const uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t BytesPerLine = 0;
  bool IgnoreAlpha = false;
  bool RgbaBytes = false;
  // Written as a pHYs chunk when both are above 0.
  int32_t DotsPerMeterX = 0;
  int32_t DotsPerMeterY = 0;
};

// PNG colour types the writer uses.
enum class TpdfPngColour : uint8_t { Gray = 0, Rgb = 2, Rgba = 6 };

// The colour type the pixels need, found in one pass (a premultiplied image answers the same).
TpdfPngColour PdfPngColourOf(const TpdfPngPixels& APixels);

// Writes a PNG file of the pixels in AColour, which must keep them (PdfPngColourOf's answer
// or a larger type). False when the pixels describe no image (sizes outside 1..2^31-1, no
// bits) or the device refuses a write.
bool PdfPngWrite(const TpdfPngPixels& APixels, TpdfPngColour AColour, QIODevice& ADevice);
// The same into memory, in the colour type PdfPngColourOf gives; empty when there is no image.
QByteArray PdfPngEncode(const TpdfPngPixels& APixels);

// For writers that stream their own chunks: a big-endian 32-bit value, and one chunk (length,
// type, data, CRC); false when the device refuses a write.
void PdfPngPutBE32(uint8_t* AOut, uint32_t AValue);
bool PdfPngWriteChunk(QIODevice& ADevice, const char AType[4], const uint8_t* AData, size_t ASize);
// The Adler-32 checksum of the zlib format, continued from AAdler (1 to start), as zlib's
// adler32 gives it.
uint32_t PdfPngAdler32(uint32_t AAdler, const uint8_t* AData, size_t ASize);

// Deflates filtered rows into IDAT chunks of ADeflateLevel as its output fills (the device stays
// borrowed). False once deflate or a write failed; it stays failed.
class TpdfPngIdatWriter {
public:
  TpdfPngIdatWriter(QIODevice& ADevice, int ADeflateLevel, size_t AChunkBytes);
  ~TpdfPngIdatWriter();
  TpdfPngIdatWriter(const TpdfPngIdatWriter&) = delete;
  TpdfPngIdatWriter& operator=(const TpdfPngIdatWriter&) = delete;

  bool Add(const uint8_t* AData, size_t ASize);
  // The end of the stream and the last chunk.
  bool Finish();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
