// JPEG encoding: baseline sequential, Huffman tables and quantisation tables of T.81 Annex K,
// 4:2:0 colour or grey, computed in double precision so that equal input gives equal bytes.
#include "pdf/image/Folvane.Jpeg.Internal.h"

#include "pdf/image/Folvane.Jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// T.81 Table K.1 and K.2, natural order.
constexpr int32_t kLumQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int32_t kChromQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// T.81 Tables K.3 to K.6: code counts per length 1..16 and the values.
constexpr uint8_t kDcLumCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Like the luminance counts, these sum to 12, so both tables share kDcValues and differ only in
// code lengths.
constexpr uint8_t kDcChromCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// The symbol is the bit length of a DC difference. Level-shifted samples keep a DC coefficient
// within ±1024, so a difference needs at most 11 bits.
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts sum to 162: ten value sizes for each of 16 zero runs, plus 0x00 and 0xF0. PutDht is
// given the same 162.
constexpr uint8_t kAcLumCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumValues[162] = {
  0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
  0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
  0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
  0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
  0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
  0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
  0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
  0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
  0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromValues[162] = {
  0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
  0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
  0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
  0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
  0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
  0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
  0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
  0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
  0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Canonical codes and sizes indexed by symbol.
struct THuffCodes {
  // Right-aligned code bits; a symbol missing from the table keeps size 0, for which
  // TBitWriter::Write puts out nothing.
  uint16_t Code[256] = {};
  uint8_t Size[256] = {};
  // Numbers the codes of one length consecutively and appends a zero bit on moving to the next
  // length, the same derivation a decoder makes from the DHT counts. With kDcLumCounts, symbol 0
  // gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 starts at 1110.
  THuffCodes(const uint8_t* ACounts, const uint8_t* AValues)
  {
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
      for (int i = 0; i < ACounts[len - 1]; ++i, ++k) {
        Code[AValues[k]] = uint16_t(code);
        Size[AValues[k]] = uint8_t(len);
        ++code;
      }
      code <<= 1;
    }
  }
};

// Built once (function-local statics are thread-safe): forward DCT cosines and the codes.
struct TEncodeTables {
  double Cos[8][8];  // Cos[u][x] = cos(u (2x + 1) π / 16)
  THuffCodes DcLum{kDcLumCounts, kDcValues};
  THuffCodes DcChrom{kDcChromCounts, kDcValues};
  THuffCodes AcLum{kAcLumCounts, kAcLumValues};
  THuffCodes AcChrom{kAcChromCounts, kAcChromValues};
  TEncodeTables()
  {
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) Cos[u][x] = std::cos(double(u * (2 * x + 1)) * M_PI / 16.0);
    }
  }
};

const TEncodeTables& EncodeTables()
{
  static const TEncodeTables tables;
  return tables;
}

// Entropy-coded output with byte stuffing.
class TBitWriter {
public:
  // FBuf's size is capacity only; FPos counts the bytes really written, so PutByte can grow the
  // buffer by doubling and Bytes must cut it.
  TBitWriter() { FBuf.resize(65536); }
  void PutByte(uint8_t AByte)
  {
    if (FPos == FBuf.size()) FBuf.resize(FBuf.size() * 2);
    FBuf[qsizetype(FPos++)] = char(AByte);
  }
  // Appends the low ALen bits of ACode, highest bit first. Fewer than 8 bits are pending between
  // calls and callers pass at most 16, so the live bits (23 at most) fit FAcc; bits already
  // written just shift out at the top.
  void Write(uint32_t ACode, int ALen)
  {
    if (ALen == 0) return;
    // The mask matters because EncodeBlock passes negative numbers cast to unsigned, whose upper
    // bits would overwrite pending ones.
    FAcc = (FAcc << ALen) | (ACode & ((1u << ALen) - 1));
    FBits += ALen;
    while (FBits >= 8) {
      const uint8_t b = uint8_t(FAcc >> (FBits - 8));
      PutByte(b);
      // A 0xFF in the scan data would read as the start of a marker, so a zero byte follows it.
      if (b == 0xFF) PutByte(0x00);
      FBits -= 8;
    }
  }
  // Fills the last partial byte with one bits. Call it after the last block and before Bytes, or
  // up to 7 bits are lost.
  void Flush()
  {
    if (FBits > 0) Write(0x7F, 8 - FBits);
  }
  QByteArray Bytes() const { return FBuf.left(qsizetype(FPos)); }

private:
  QByteArray FBuf;
  qsizetype FPos = 0;
  uint32_t FAcc = 0;
  int FBits = 0;
};

// Magnitude category of a coefficient or difference: 0 gives 0, 5 and -5 both give 3.
int BitCount(int32_t AValue)
{
  uint32_t a = uint32_t(AValue < 0 ? -AValue : AValue);
  int n = 0;
  while (a != 0) {
    ++n;
    a >>= 1;
  }
  return n;
}

// Forward DCT and quantisation of one 8 × 8 block (ABlock[y][x]) into natural order.
void ForwardDct(const TEncodeTables& ATables, const double ABlock[8][8], const int32_t* AQuant, int32_t* ACoefs)
{
  static const double c0 = std::sqrt(0.5);
  double t[8][8];  // t[y][u]
  // The 2-D transform is separable: rows first into t, then columns, which takes 16
  // multiplications per coefficient instead of 64.
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      double s = 0.0;
      for (int x = 0; x < 8; ++x) s += ABlock[y][x] * ATables.Cos[u][x];
      t[y][u] = s;
    }
  }
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      double s = 0.0;
      for (int y = 0; y < 8; ++y) s += t[y][u] * ATables.Cos[v][y];
      const double cu = u == 0 ? c0 : 1.0, cv = v == 0 ? c0 : 1.0;
      // A flat block of 100 sums to 6400 at u = v = 0; the two factors c0 and the division by 4
      // make that 800, and a quantiser of 16 leaves 50.
      ACoefs[v * 8 + u] = int32_t(std::lrint(s * cu * cv / 4.0 / double(AQuant[v * 8 + u])));
    }
  }
}

// Codes one quantised block as a DC difference followed by run/size pairs in zig-zag order. APred
// belongs to one component and is updated here, so blocks must arrive in the order they have in
// the scan.
void EncodeBlock(TBitWriter& AOut, const int32_t* ACoefs, int32_t& APred, const THuffCodes& ADc,
                 const THuffCodes& AAc)
{
  const int32_t d = ACoefs[0] - APred;
  APred = ACoefs[0];
  int n = BitCount(d);
  AOut.Write(ADc.Code[n], ADc.Size[n]);
  // A negative value is sent as the low n bits of value - 1, so its first bit is 0: -3 gives 00
  // and 3 gives 11, both with n = 2.
  AOut.Write(uint32_t(d < 0 ? d - 1 : d), n);
  int zeros = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = ACoefs[kJpegZigZag[k]];
    if (v == 0) {
      ++zeros;
      continue;
    }
    // A symbol has room for a run of 15 at most, so 0xF0 stands for 16 zeros. 35 zeros before a 5
    // become two 0xF0 and then symbol 0x33 (run 3, size 3). Doing this only once a nonzero value
    // turns up keeps trailing zeros out of it.
    while (zeros >= 16) {
      AOut.Write(AAc.Code[0xF0], AAc.Size[0xF0]);
      zeros -= 16;
    }
    n = BitCount(v);
    const int sym = zeros * 16 + n;
    AOut.Write(AAc.Code[sym], AAc.Size[sym]);
    AOut.Write(uint32_t(v < 0 ? v - 1 : v), n);
    zeros = 0;
  }
  // End of block replaces the trailing zeros; a block whose last coefficient is nonzero has none,
  // as the decoder stops at 64 by itself.
  if (zeros > 0) AOut.Write(AAc.Code[0x00], AAc.Size[0x00]);
}

// Big-endian, as JPEG segments need; AValue must lie in 0..65535.
void Put16(QByteArray& AOut, int32_t AValue)
{
  AOut.append(char(AValue >> 8));
  AOut.append(char(AValue & 0xFF));
}

// AClassId carries the class in the high four bits (0 DC, 1 AC) and the table number in the low
// four. The length 19 + ACount covers itself (2), this byte and the 16 counts.
void PutDht(QByteArray& AOut, uint8_t AClassId, const uint8_t* ACounts, const uint8_t* AValues, int ACount)
{
  AOut.append('\xFF');
  AOut.append('\xC4');
  Put16(AOut, 19 + ACount);
  AOut.append(char(AClassId));
  AOut.append(reinterpret_cast<const char*>(ACounts), 16);
  AOut.append(reinterpret_cast<const char*>(AValues), ACount);
}

}  // namespace

// APixels holds rows without padding, AComponents bytes a pixel. With three or more components the
// first three are taken as RGB and the rest skipped; with one or two, only the first is coded, as
// grey. Bad dimensions or too few bytes give an empty array.
QByteArray PdfEncodeJpeg(const QByteArray& APixels, int32_t AWidth, int32_t AHeight, int32_t AComponents,
                         int32_t AQuality)
{
  // The frame header stores both dimensions in 16 bits.
  if (AWidth < 1 || AWidth > 65535 || AHeight < 1 || AHeight > 65535 || AComponents < 1) return {};
  if (int64_t(APixels.size()) < int64_t(AWidth) * AHeight * AComponents) return {};
  const TEncodeTables& tables = EncodeTables();
  const bool color = AComponents >= 3;

  // Quantisation tables scaled by the quality.
  const int32_t q = std::clamp(AQuality, 1, 100);
  // Quality 50 gives 100 percent, leaving the tables as they are; 75 gives 50, turning 16 into (16
  // * 50 + 50) / 100 = 8; 100 gives 0.
  const int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
  int32_t lumQ[64], chromQ[64];
  for (int i = 0; i < 64; ++i) {
    // The lower bound avoids a division by zero in ForwardDct at quality 100; the upper one fits
    // the 8-bit table entries written below.
    lumQ[i] = std::clamp((kLumQuant[i] * scale + 50) / 100, 1, 255);
    chromQ[i] = std::clamp((kChromQuant[i] * scale + 50) / 100, 1, 255);
  }

  // Planes of one MCU row (level-shifted, edge values repeated past the image).
  const int32_t mcuSize = color ? 16 : 8;
  // Rounded up to whole MCUs: a colour image 17 pixels wide has 2 and a band width of 32.
  const int32_t mcusX = (AWidth + mcuSize - 1) / mcuSize;
  const int32_t mcusY = (AHeight + mcuSize - 1) / mcuSize;
  const int32_t bandW = mcusX * mcuSize;
  std::vector<double> planeY(size_t(bandW) * mcuSize), planeCb, planeCr;
  if (color) {
    planeCb.resize(planeY.size());
    planeCr.resize(planeY.size());
  }
  const uint8_t* px = reinterpret_cast<const uint8_t*>(APixels.constData());

  TBitWriter out;
  // DC prediction runs separately for each component and over the whole scan, as no restart
  // markers are written.
  int32_t predY = 0, predCb = 0, predCr = 0;
  double block[8][8];
  int32_t coefs[64];
  for (int32_t my = 0; my < mcusY; ++my) {
    for (int32_t j = 0; j < mcuSize; ++j) {
      const int64_t y = std::min<int64_t>(int64_t(my) * mcuSize + j, AHeight - 1);
      for (int32_t i = 0; i < bandW; ++i) {
        const int64_t x = std::min<int64_t>(i, AWidth - 1);
        const uint8_t* p = px + (y * AWidth + x) * AComponents;
        const size_t at = size_t(j) * size_t(bandW) + size_t(i);
        if (color) {
          const double r = p[0], g = p[1], b = p[2];
          // Only Y is shifted by 128. Cb and Cr are already centred on zero here, which equals
          // adding 128 and subtracting it again.
          planeY[at] = 0.299 * r + 0.587 * g + 0.114 * b - 128.0;
          planeCb[at] = -0.168736 * r - 0.331264 * g + 0.5 * b;
          planeCr[at] = 0.5 * r - 0.418688 * g - 0.081312 * b;
        } else {
          planeY[at] = double(p[0]) - 128.0;
        }
      }
    }
    for (int32_t mx = 0; mx < mcusX; ++mx) {
      const int32_t x0 = mx * mcuSize;
      if (!color) {
        for (int j = 0; j < 8; ++j) {
          for (int i = 0; i < 8; ++i) block[j][i] = planeY[size_t(j) * size_t(bandW) + size_t(x0 + i)];
        }
        ForwardDct(tables, block, lumQ, coefs);
        EncodeBlock(out, coefs, predY, tables.DcLum, tables.AcLum);
        continue;
      }
      // The four Y blocks of an MCU go left to right, then down, followed by Cb and Cr; the
      // decoder relies on this order.
      for (int b = 0; b < 4; ++b) {
        const int32_t bx = x0 + (b & 1) * 8, by = (b >> 1) * 8;
        for (int j = 0; j < 8; ++j) {
          for (int i = 0; i < 8; ++i) block[j][i] = planeY[size_t(by + j) * size_t(bandW) + size_t(bx + i)];
        }
        ForwardDct(tables, block, lumQ, coefs);
        EncodeBlock(out, coefs, predY, tables.DcLum, tables.AcLum);
      }
      for (int c = 0; c < 2; ++c) {
        const std::vector<double>& plane = c == 0 ? planeCb : planeCr;
        for (int j = 0; j < 8; ++j) {
          for (int i = 0; i < 8; ++i) {
            // Each chroma sample is the mean of a 2 × 2 square. The band is 16 rows high and a
            // multiple of 16 wide, so r1 and the right neighbour stay inside the plane.
            const size_t r0 = size_t(2 * j) * size_t(bandW) + size_t(x0 + 2 * i);
            const size_t r1 = r0 + size_t(bandW);
            block[j][i] = (plane[r0] + plane[r0 + 1] + plane[r1] + plane[r1 + 1]) / 4.0;
          }
        }
        ForwardDct(tables, block, chromQ, coefs);
        EncodeBlock(out, coefs, c == 0 ? predCb : predCr, tables.DcChrom, tables.AcChrom);
      }
    }
  }
  out.Flush();

  // Headers, entropy-coded data, end of image.
  QByteArray file;
  file.reserve(1024);
  file.append("\xFF\xD8", 2);
  // The explicit length is needed because the segment contains zero bytes.
  file.append("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  file.append('\xFF');
  file.append('\xDB');
  // 2 length bytes plus 65 (table number and 64 entries) for each table.
  Put16(file, color ? 132 : 67);
  file.append('\x00');
  // The file wants zig-zag order while lumQ is in natural order; EncodeBlock walks the
  // coefficients through the same index.
  for (int k = 0; k < 64; ++k) file.append(char(lumQ[kJpegZigZag[k]]));
  if (color) {
    file.append('\x01');
    for (int k = 0; k < 64; ++k) file.append(char(chromQ[kJpegZigZag[k]]));
  }
  file.append('\xFF');
  file.append('\xC0');
  // 8 fixed bytes plus 3 for each component.
  Put16(file, color ? 17 : 11);
  file.append('\x08');
  Put16(file, AHeight);
  Put16(file, AWidth);
  if (color) {
    // Component 1 is sampled 2 × 2 with quantisation table 0, components 2 and 3 are sampled 1 × 1
    // with table 1. This must match the block order and the tables used above.
    file.append("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  } else {
    file.append("\x01\x01\x11\x00", 4);
  }
  PutDht(file, 0x00, kDcLumCounts, kDcValues, 12);
  PutDht(file, 0x10, kAcLumCounts, kAcLumValues, 162);
  if (color) {
    PutDht(file, 0x01, kDcChromCounts, kDcValues, 12);
    PutDht(file, 0x11, kAcChromCounts, kAcChromValues, 162);
    // Component 1 uses Huffman tables 0, components 2 and 3 tables 1; the last three bytes select
    // coefficients 0 to 63 in a single pass.
    file.append("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
  } else {
    file.append("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  }
  file.append(out.Bytes());
  file.append("\xFF\xD9", 2);
  return file;
}
