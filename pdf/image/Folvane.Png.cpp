#include "pdf/image/Folvane.Png.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void PdfPngPutBE32(uint8_t* AOut, uint32_t AValue)
{
  AOut[0] = uint8_t(AValue >> 24);
  AOut[1] = uint8_t(AValue >> 16);
  AOut[2] = uint8_t(AValue >> 8);
  AOut[3] = uint8_t(AValue);
}

bool PdfPngWriteChunk(QIODevice& ADevice, const char AType[4], const uint8_t* AData, size_t ASize)
{
  uint8_t head[8];
  PdfPngPutBE32(head, uint32_t(ASize));
  std::memcpy(head + 4, AType, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (ASize > 0) crc = crc32(crc, AData, uInt(ASize));
  uint8_t tail[4];
  PdfPngPutBE32(tail, uint32_t(crc));
  return ADevice.write(reinterpret_cast<const char*>(head), 8) == 8 &&
         (ASize == 0 || ADevice.write(reinterpret_cast<const char*>(AData), qint64(ASize)) == qint64(ASize)) &&
         ADevice.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

uint32_t PdfPngAdler32(uint32_t AAdler, const uint8_t* AData, size_t ASize)
{
  // Largest run whose sums stay within 32 bits before they are reduced (zlib's NMAX).
  constexpr uint32_t kBase = 65521;
  constexpr size_t kRun = 5552;
  uint64_t s1 = AAdler & 0xFFFFu, s2 = AAdler >> 16;
#if defined(__SSE2__)
  // Sixteen bytes at a time: their plain sum for s1, and for s2 the sum weighted 16..1 plus
  // 16 times the s1 before them.
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (ASize >= 16) {
    const size_t blocks = std::min(ASize, kRun) / 16;
    s2 += s1 * blocks * 16;
    __m128i v1 = zero, v2 = zero, before = zero;
    for (size_t b = 0; b < blocks; ++b, AData += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData));
      before = _mm_add_epi32(before, v1);
      v1 = _mm_add_epi32(v1, _mm_sad_epu8(v, zero));
      v2 = _mm_add_epi32(v2, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
      v2 = _mm_add_epi32(v2, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
    }
    v2 = _mm_add_epi32(v2, _mm_slli_epi32(before, 4));
    alignas(16) uint32_t a[4], c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), v1);
    _mm_store_si128(reinterpret_cast<__m128i*>(c), v2);
    s1 = (s1 + a[0] + a[2]) % kBase;
    s2 = (s2 + uint64_t(c[0]) + c[1] + c[2] + c[3]) % kBase;
    ASize -= blocks * 16;
  }
#endif
  while (ASize > 0) {
    const size_t n = std::min(ASize, kRun);
    for (size_t i = 0; i < n; ++i) {
      s1 += AData[i];
      s2 += s1;
    }
    AData += n;
    ASize -= n;
    s1 %= kBase;
    s2 %= kBase;
  }
  return uint32_t(s2 << 16 | s1);
}

namespace {

// Level 2 with these filters is about as small as the adaptive filters at level 1 and far
// faster; the levels above it double the time for a sixth less.
constexpr int kDeflateLevel = 2;
constexpr size_t kIdatBytes = 64 * 1024;

bool Describes(const TpdfPngPixels& APixels)
{
  return APixels.Bits && APixels.Width > 0 && APixels.Height > 0 &&
         APixels.BytesPerLine >= int64_t(APixels.Width) * 4;
}

// A pixel of the RGBA byte layout as the word 0xAARRGGBB.
inline uint32_t RgbaWord(const uint32_t* AIn, int32_t AX)
{
  const auto* p = reinterpret_cast<const uint8_t*>(AIn + AX);
  return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// One source row as the colour type's bytes.
void ConvertRow(const uint32_t* AIn, int32_t AWidth, TpdfPngColour AColour, bool ARgbaBytes, uint8_t* AOut)
{
  if (ARgbaBytes) {
    const auto* in = reinterpret_cast<const uint8_t*>(AIn);
    const int32_t step = AColour == TpdfPngColour::Rgba ? 4 : 3;
    if (AColour == TpdfPngColour::Gray) {
      for (int32_t x = 0; x < AWidth; ++x) AOut[x] = in[x * 4];
    } else {
      for (int32_t x = 0; x < AWidth; ++x, AOut += step) std::memcpy(AOut, in + x * 4, size_t(step));
    }
    return;
  }
  switch (AColour) {
    case TpdfPngColour::Gray:
      for (int32_t x = 0; x < AWidth; ++x) AOut[x] = uint8_t(AIn[x]);
      break;
    case TpdfPngColour::Rgb: {
      // 0xAARRGGBB shifted up and stored big-endian is R, G, B and a byte the next pixel
      // overwrites; the last pixel goes byte by byte.
      int32_t x = 0;
      for (; x + 1 < AWidth; ++x, AOut += 3) {
        uint32_t p = AIn[x] << 8;
        if constexpr (std::endian::native == std::endian::little) p = __builtin_bswap32(p);
        std::memcpy(AOut, &p, 4);
      }
      const uint32_t p = AIn[x];
      AOut[0] = uint8_t(p >> 16), AOut[1] = uint8_t(p >> 8), AOut[2] = uint8_t(p);
      break;
    }
    case TpdfPngColour::Rgba:
      for (int32_t x = 0; x < AWidth; ++x, AOut += 4) {
        const uint32_t p = AIn[x];
        AOut[0] = uint8_t(p >> 16), AOut[1] = uint8_t(p >> 8), AOut[2] = uint8_t(p), AOut[3] = uint8_t(p >> 24);
      }
      break;
  }
}

}  // namespace

TpdfPngColour PdfPngColourOf(const TpdfPngPixels& APixels)
{
  if (!Describes(APixels)) return TpdfPngColour::Rgba;
  bool grey = true;
  for (int32_t y = 0; y < APixels.Height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(APixels.Bits + y * APixels.BytesPerLine);
    // Branch-free over the row: the AND keeps an alpha byte of 255 only if every pixel has
    // it; the XOR of a word with itself shifted is zero in its low 16 bits where R = G = B.
    uint32_t all = ~0u, spread = 0;
    for (int32_t x = 0; x < APixels.Width; ++x) {
      uint32_t p = row[x];
      // On a little-endian machine the RGBA bytes read as 0xAABBGGRR, which tests the same.
      if constexpr (std::endian::native == std::endian::big)
        if (APixels.RgbaBytes) p = RgbaWord(row, x);
      all &= p;
      spread |= (p ^ (p >> 8)) & 0xFFFFu;
    }
    if (!APixels.IgnoreAlpha && (all >> 24) != 0xFFu) return TpdfPngColour::Rgba;
    if (spread != 0) {
      if (APixels.IgnoreAlpha) return TpdfPngColour::Rgb;
      grey = false;
    }
  }
  return grey ? TpdfPngColour::Gray : TpdfPngColour::Rgb;
}

bool PdfPngWrite(const TpdfPngPixels& APixels, TpdfPngColour AColour, QIODevice& ADevice)
{
  if (!Describes(APixels)) return false;
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  if (ADevice.write(kSignature, 8) != 8) return false;
  uint8_t header[13];
  PdfPngPutBE32(header, uint32_t(APixels.Width));
  PdfPngPutBE32(header + 4, uint32_t(APixels.Height));
  header[8] = 8;  // bits per sample
  header[9] = uint8_t(AColour);
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  if (!PdfPngWriteChunk(ADevice, "IHDR", header, sizeof header)) return false;
  if (APixels.DotsPerMeterX > 0 && APixels.DotsPerMeterY > 0) {
    uint8_t phys[9];
    PdfPngPutBE32(phys, uint32_t(APixels.DotsPerMeterX));
    PdfPngPutBE32(phys + 4, uint32_t(APixels.DotsPerMeterY));
    phys[8] = 1;  // metres
    if (!PdfPngWriteChunk(ADevice, "pHYs", phys, sizeof phys)) return false;
  }
  const size_t samples = AColour == TpdfPngColour::Gray ? 1 : AColour == TpdfPngColour::Rgb ? 3 : 4;
  const size_t rowBytes = size_t(APixels.Width) * samples;
  // Filter byte plus samples, for this row and the one above.
  std::vector<uint8_t> row(rowBytes + 1), above(rowBytes + 1), zeros;
  TpdfPngIdatWriter idat(ADevice, kDeflateLevel, kIdatBytes);
  const size_t inBytes = size_t(APixels.Width) * 4;
  for (int32_t y = 0; y < APixels.Height; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(APixels.Bits + y * APixels.BytesPerLine);
    // A repeated row (white space, the sides of a frame) is Up-filtered to zeros, which
    // deflate takes as one long run; anything else goes unfiltered, which on page images is
    // smaller than the predicting filters at fast levels. A source row equal to the one above
    // converts to the same bytes, so it is not converted; one that differs may still convert
    // to them.
    const bool same = y > 0 && std::memcmp(in, APixels.Bits + (y - 1) * APixels.BytesPerLine, inBytes) == 0;
    if (!same) ConvertRow(in, APixels.Width, AColour, APixels.RgbaBytes, row.data() + 1);
    if (same || (y > 0 && std::memcmp(row.data() + 1, above.data() + 1, rowBytes) == 0)) {
      if (zeros.empty()) zeros.assign(rowBytes + 1, 0), zeros[0] = 2;
      if (!idat.Add(zeros.data(), zeros.size())) return false;
      continue;
    }
    row[0] = 0;
    if (!idat.Add(row.data(), row.size())) return false;
    std::swap(row, above);
  }
  return idat.Finish() && PdfPngWriteChunk(ADevice, "IEND", nullptr, 0);
}

QByteArray PdfPngEncode(const TpdfPngPixels& APixels)
{
  if (!Describes(APixels)) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!PdfPngWrite(APixels, PdfPngColourOf(APixels), buffer)) return {};
  return bytes;
}

// ---- TpdfPngIdatWriter ----

struct TpdfPngIdatWriter::TState {
  TState(QIODevice& ADevice, size_t AChunkBytes) : Device(ADevice), Out(std::max<size_t>(AChunkBytes, 1)) {}
  bool Run(const uint8_t* AData, size_t ASize, int AFlush)
  {
    if (Raw && ASize > 0) Adler = PdfPngAdler32(Adler, AData, ASize);
    while (Ok) {
      // avail_in is 32 bits wide: a huge row goes in pieces.
      const size_t piece = std::min<size_t>(ASize, size_t(1) << 30);
      Stream.next_in = const_cast<Bytef*>(AData);
      Stream.avail_in = uInt(piece);
      const int flush = piece == ASize ? AFlush : Z_NO_FLUSH;
      int r = Z_OK;
      do {
        Stream.next_out = Out.data() + Used;
        Stream.avail_out = uInt(Out.size() - Used);
        r = deflate(&Stream, flush);
        Used = Out.size() - Stream.avail_out;
        if (r == Z_STREAM_ERROR || (Used == Out.size() && !Flush())) return Ok = false;
      } while (Stream.avail_in > 0 || (flush == Z_FINISH && r != Z_STREAM_END));
      AData += piece;
      ASize -= piece;
      if (ASize == 0) {
        if (flush != Z_FINISH) return true;
        if (Raw) {
          uint8_t tail[4];
          PdfPngPutBE32(tail, Adler);
          if (!Put(tail, 4)) return Ok = false;
        }
        return Flush();
      }
    }
    return false;
  }
  // Bytes of the zlib wrapping into the output, a chunk written whenever it fills.
  bool Put(const uint8_t* AData, size_t ASize)
  {
    for (size_t i = 0; i < ASize; ++i) {
      Out[Used++] = AData[i];
      if (Used == Out.size() && !Flush()) return false;
    }
    return true;
  }
  bool Flush()
  {
    if (Used > 0 && !PdfPngWriteChunk(Device, "IDAT", Out.data(), Used)) return false;
    Used = 0;
    return true;
  }

  QIODevice& Device;
  z_stream Stream{};
  std::vector<uint8_t> Out;
  size_t Used = 0;
  bool Ok = false;
  // Deflating without zlib's wrapping, which this writes itself: zlib's checksum of the input
  // took a sixth of deflate's time at level 2, this one a third of that.
  bool Raw = false;
  uint32_t Adler = 1;
};

TpdfPngIdatWriter::TpdfPngIdatWriter(QIODevice& ADevice, int ADeflateLevel, size_t AChunkBytes)
    : FState(std::make_unique<TState>(ADevice, AChunkBytes))
{
  TState& s = *FState;
  const int level = ADeflateLevel == Z_DEFAULT_COMPRESSION ? 6 : ADeflateLevel;
  // Levels 1 to 9 compress the same with or without the wrapping, however the output is cut;
  // level 0 sizes its stored blocks by the room left, so it keeps zlib's own wrapping.
  s.Raw = level >= 1 && level <= 9;
  if (!s.Raw) {
    s.Ok = deflateInit(&s.Stream, ADeflateLevel) == Z_OK;
    return;
  }
  s.Ok = deflateInit2(&s.Stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  // The header zlib writes: deflate with a 32 KiB window, the level's class, a multiple of 31.
  const uint32_t levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  uint32_t header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | levelClass << 6;
  header += 31 - header % 31;
  const uint8_t head[2] = {uint8_t(header >> 8), uint8_t(header)};
  if (s.Ok) s.Ok = s.Put(head, 2);
}

TpdfPngIdatWriter::~TpdfPngIdatWriter() { deflateEnd(&FState->Stream); }

bool TpdfPngIdatWriter::Add(const uint8_t* AData, size_t ASize) { return FState->Run(AData, ASize, Z_NO_FLUSH); }

bool TpdfPngIdatWriter::Finish() { return FState->Run(nullptr, 0, Z_FINISH); }
