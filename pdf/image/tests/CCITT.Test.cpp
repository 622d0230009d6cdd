// CCITT fax decoder: hand-coded bit streams for the coding rules, and streams that libtiff's
// tiffcp encodes (G3 1-D, G3 2-D, G4) from bitmaps written here, decoded back to the bitmap.
#include "pdf/image/Folvane.CCITT.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// "0101 1..." → bytes, most significant bit first, zero-padded; spaces are ignored.
QByteArray Bits(const std::string& ABits)
{
  QByteArray out;
  int n = 0;
  for (char c : ABits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.append('\0');
    if (c == '1') out[out.size() - 1] = char(uchar(out.back()) | (0x80 >> (n % 8)));
    ++n;
  }
  return out;
}

QByteArray Hex(const char* AHex) { return QByteArray::fromHex(AHex); }

// ---------------------------------------------------------------- hand-coded streams

const std::string kEol = "000000000001";

struct TCcittCase {
  const char* Name;
  std::string Coded;
  int32_t K, Columns, Rows;
  bool BlackIs1, ByteAlign;
  QByteArray Expected;
};

// Codes used below: white 0 = 00110101, white 4 = 1011, white 10 = 00111, white 1728 make-up =
// 010011011, white 2560 = 000000011111, white 64 = 11011; black 2 = 11, black 3 = 10,
// black 4 = 011; V0 = 1, VR1 = 011, VL1 = 010, horizontal = 001, pass = 0001.
const TCcittCase kCcittCases[] = {
  {"ColumnsZeroMeans1728", "010011011 00110101", 0, 0, 1, false, false, QByteArray(216, '\xFF')},
  {"NegativeColumnsMean1728", "010011011 00110101", 0, -5, 1, false, false, QByteArray(216, '\xFF')},
  {"RowStartingBlack", "00110101 10 1011", 0, 7, 1, false, false, Hex("1F")},
  // 3000 white: 2560 + 384 (00110111) + 56 (01011001), then 8 black (000101).
  {"RunBeyond2560", "000000011111 00110111 01011001 000101", 0, 3008, 1, false, false,
   QByteArray(375, '\xFF') + QByteArray(1, '\0')},
  {"BlackZeroRun", "1011 0000110111 1011", 0, 8, 1, false, false, Hex("FF")},
  {"TwoOfFiveRows", "1011 011 " "1011 011 " "1011 011 " "1011 011 " "1011 011", 0, 8, 2, false, false,
   Hex("F0F0")},
  {"AllRowsWhenRowsZero", "1011 011 " "1011 011 " "1011 011 " "1011 011 " "1011 011", 0, 8, 0, false, false,
   Hex("F0F0F0F0F0")},
  {"BlackIs1AllWhite", "00111", 0, 10, 1, true, false, Hex("0000")},
  {"BlackIs0AllWhite", "00111", 0, 10, 1, false, false, Hex("FFFF")},
  {"EndOfLineCodesSkipped", kEol + kEol + "1011 011" + kEol + "1011 011", 0, 8, 0, false, false, Hex("F0F0")},
  // Every row starts on a byte boundary: 7 bits of codes, one fill bit.
  {"EncodedByteAlign", "1011 011 0 1011 011 0", 0, 8, 0, false, true, Hex("F0F0")},
  // Mixed: tag 0 (two-dimensional) for the first row against an all-white line, then tag 1.
  {"MixedFirstRow2D", kEol + "0 001 1011 011" + kEol + "1 1011 011", 1, 8, 0, false, false, Hex("F0F0")},
  // G4: row 1 horizontal (4 white, 4 black), row 2 V0 twice copies it, then end of block.
  {"G4VerticalCopiesRow", "001 1011 011 1 1 " + kEol + kEol, -1, 8, 0, false, false, Hex("F0F0")},
  // Row 2 shifts both edges: VR1 then VL1 → black from 5 to 7.
  {"G4VerticalOffsets", "001 1011 011 011 010", -1, 8, 0, false, false, Hex("F0F9")},
  // Pass mode over the black run of the reference line reaches the right edge: all white.
  {"G4PassMode", "001 1011 011 0001", -1, 8, 0, false, false, Hex("F0FF")},
  {"G4EndOfBlockFirst", kEol + kEol + "001 1011 011", -1, 8, 0, false, false, QByteArray()},
  // The uncompressed-mode extension (0000001111) after a vertical code: the row keeps black
  // from 0 to its first change, later data is ignored.
  {"G4ExtensionEndsDecoding", "001 1011 011 1 0000001111 1 1", -1, 8, 0, false, false, Hex("F0F0")},
  {"AllZeroTailWritesNothing", "1011 011 00000000 00000000", 0, 8, 0, false, false, Hex("F0")},
  {"EmptyData", "", 0, 8, 0, false, false, QByteArray()},
};

class PdfCcittCodingTest : public testing::TestWithParam<TCcittCase> {};

TEST_P(PdfCcittCodingTest, DecodesRows)
{
  const TCcittCase& c = GetParam();
  QByteArray out;
  const bool whole = PdfTryCcittDecode(Bits(c.Coded), c.K, c.Columns, c.Rows, c.BlackIs1, c.ByteAlign, out);
  EXPECT_EQ(out.toHex().toStdString(), c.Expected.toHex().toStdString());
  // The raising form agrees: the same rows, or the error where the image is not whole.
  if (whole)
    EXPECT_TRUE(PdfCcittDecode(Bits(c.Coded), c.K, c.Columns, c.Rows, c.BlackIs1, c.ByteAlign) == out);
  else
    EXPECT_THROW(PdfCcittDecode(Bits(c.Coded), c.K, c.Columns, c.Rows, c.BlackIs1, c.ByteAlign), EpdfCcittError);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfCcittCodingTest, testing::ValuesIn(kCcittCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Failures, with the image's own size where it takes part (0: not known).
struct TCcittFailCase {
  const char* Name;
  std::string Coded;
  int32_t K, Columns, Rows, ImageWidth, ImageHeight;
  const char* Message;  // nullptr: a whole image
  QByteArray Rows0;     // the rows the Try form hands out
};

const TCcittFailCase kCcittFailCases[] = {
  {"DamagedSecondRow", "001 1011 011 1 0000001111 1 1", -1, 8, 0, 0, 0, "CCITT: Zeile 2 beschädigt", Hex("F0F0")},
  {"FewerRowsThanAsked", "1011 011 1011 011", 0, 8, 3, 0, 0, "CCITT: nur 2 von 3 Zeilen", Hex("F0F0")},
  {"FewerRowsThanTheImage", "1011 011 1011 011", 0, 8, 0, 8, 3, "CCITT: nur 2 von 3 Zeilen", Hex("F0F0")},
  {"ImageHeightBoundsTheRows", "1011 011 1011 011 1011 011", 0, 8, 1000000, 8, 2, nullptr, Hex("F0F0")},
  {"ColumnsWiderThanTheImage", "1011 011", 0, 16, 1, 8, 1, "CCITT: 16 Spalten, das Bild ist 8 breit", {}},
  {"DefaultColumnsWiderThanTheImage", "1011 011", 0, 0, 1, 100, 1, "CCITT: 1728 Spalten, das Bild ist 100 breit",
   {}},
  {"ColumnsNarrowerThanTheImage", "1011 011", 0, 8, 1, 9, 1, nullptr, Hex("F0")},
};

class PdfCcittFailTest : public testing::TestWithParam<TCcittFailCase> {};

TEST_P(PdfCcittFailTest, SaysWhy)
{
  const TCcittFailCase& c = GetParam();
  QByteArray out;
  EXPECT_EQ(PdfTryCcittDecode(Bits(c.Coded), c.K, c.Columns, c.Rows, false, false, out, c.ImageWidth, c.ImageHeight),
            c.Message == nullptr);
  EXPECT_EQ(out.toHex().toStdString(), c.Rows0.toHex().toStdString());
  std::string message;
  try {
    PdfCcittDecode(Bits(c.Coded), c.K, c.Columns, c.Rows, false, false, c.ImageWidth, c.ImageHeight);
  } catch (const EpdfError& E) {
    message = E.Message().toStdString();
  }
  EXPECT_EQ(message, c.Message ? c.Message : "");
}

INSTANTIATE_TEST_SUITE_P(Image, PdfCcittFailTest, testing::ValuesIn(kCcittFailCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfCcittMmr, EndOfBlockIsConsumed)
{
  int32_t consumed = -1;
  EXPECT_TRUE(PdfCcittDecodeMmr(Bits(kEol + kEol), 0, 8, 0, consumed).isEmpty());
  EXPECT_EQ(consumed, 3);
}

TEST(PdfCcittMmr, ConsumedCountsFromOffsetAndRoundsUp)
{
  // Two junk bytes, then one row (9 bits) and the end-of-block code: 33 bits → 5 bytes.
  const QByteArray data = QByteArray("\x55\xAA", 2) + Bits("001 1011 011 " + kEol + kEol) + QByteArray(4, '\x33');
  int32_t consumed = -1;
  const QByteArray rows = PdfCcittDecodeMmr(data, 2, 8, 0, consumed);
  EXPECT_EQ(rows.toHex(), QByteArray("0f"));  // BlackIs1: the black half is 1
  EXPECT_EQ(consumed, 5);
}

TEST(PdfCcittMmr, ConsumedNeverPastTheData)
{
  // A row that runs off the end reads zero bits past it; the count stays within the data.
  int32_t consumed = -1;
  // Horizontal mode, then white 12 (001000) whose last three bits lie past the data.
  PdfCcittDecodeMmr(Bits("001 00100"), 0, 64, 0, consumed);
  EXPECT_EQ(consumed, 1);
  PdfCcittDecodeMmr(Bits("1"), 7, 64, 0, consumed);
  EXPECT_EQ(consumed, 0);
}

TEST(PdfCcittLimits, HugeColumnsStopAtTheOutputCeiling)
{
  // One bit (V0 against an all-white line) completes a row of 2^30 pixels.
  const int32_t columns = 1 << 30;
  QByteArray out;
  EXPECT_FALSE(PdfTryCcittDecode(QByteArray(4, '\xFF'), -1, columns, 0, false, false, out));
  const int64_t rowBytes = columns / 8;
  EXPECT_EQ(out.size(), kPdfCcittMaxOutput / rowBytes * rowBytes);
  EXPECT_LE(out.size(), kPdfCcittMaxOutput);
}

TEST(PdfCcittLimits, HugeRowCountReservesLittle)
{
  QByteArray out;
  EXPECT_FALSE(PdfTryCcittDecode(Bits("1011 011"), 0, 8, 0x7FFFFFFF, false, false, out));
  EXPECT_EQ(out.toHex(), QByteArray("f0"));
}

// ---------------------------------------------------------------- against libtiff

// A bitmap with 1 for black, rows padded to bytes with 0 (TIFF min-is-white, our BlackIs1).
struct TBitmap {
  int32_t Width = 0, Height = 0;
  QByteArray Bits;
  int32_t RowBytes() const { return (Width + 7) / 8; }
  void Set(int32_t AX, int32_t AY)
  {
    Bits[qsizetype(AY) * RowBytes() + AX / 8] = char(uchar(Bits[qsizetype(AY) * RowBytes() + AX / 8]) | (0x80 >> (AX % 8)));
  }
};

TBitmap MakeBitmap(int32_t AWidth, int32_t AHeight, const std::function<bool(int32_t, int32_t)>& ABlack)
{
  TBitmap b{AWidth, AHeight, QByteArray(qsizetype((AWidth + 7) / 8) * AHeight, '\0')};
  for (int32_t y = 0; y < AHeight; ++y) {
    for (int32_t x = 0; x < AWidth; ++x) {
      if (ABlack(x, y)) b.Set(x, y);
    }
  }
  return b;
}

uint32_t Lcg(uint32_t& AState)
{
  AState = AState * 1664525u + 1013904223u;
  return AState >> 8;
}

// Shapes like a scanned page: letters as rectangles and diagonal strokes.
TBitmap PageBitmap()
{
  return MakeBitmap(997, 160, [](int32_t x, int32_t y) {
    const bool box = (x / 13) % 3 != 0 && (y / 17) % 4 == 1 && (x + y) % 11 != 0;
    const bool stroke = std::abs((x % 61) - (y % 61)) < 3;
    const bool frame = x < 4 || x > 990 || y == 0 || y == 159;
    return box || stroke || frame;
  });
}

// Every run length from 1 to 2700 in both colours (each length twice in a row, so that the
// colours alternate over it), rows starting either colour, and whole black and white rows.
TBitmap RunsBitmap()
{
  const int32_t w = 6000, h = 1240;
  TBitmap b{w, h, QByteArray(qsizetype((w + 7) / 8) * h, '\0')};
  int32_t step = 0;
  bool black = false;
  for (int32_t y = 0; y < h; ++y) {
    if (y == 5) {
      for (int32_t x = 0; x < w; ++x) b.Set(x, y);
      continue;
    }
    if (y == 6) continue;
    for (int32_t x = 0; x < w;) {
      const int32_t run = step / 2 % 2700 + 1;
      ++step;
      if (black) {
        for (int32_t i = x; i < std::min(w, x + run); ++i) b.Set(i, y);
      }
      x += run;
      black = !black;
    }
  }
  return b;
}

TBitmap NoiseBitmap()
{
  uint32_t state = 7;
  return MakeBitmap(203, 90, [&state](int32_t, int32_t y) { return Lcg(state) % 100 < uint32_t(10 + y / 2); });
}

// A one-strip uncompressed bi-level little-endian TIFF.
QByteArray WriteTiff(const TBitmap& AB)
{
  auto u16 = [](QByteArray& o, uint32_t v) { o.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](QByteArray& o, uint32_t v) { u16(o, v & 0xFFFF); u16(o, v >> 16); };
  QByteArray out("II*\0", 4);
  u32(out, uint32_t(8 + AB.Bits.size()));
  out.append(AB.Bits);
  const uint32_t entries[][3] = {{256, 4, uint32_t(AB.Width)}, {257, 4, uint32_t(AB.Height)}, {258, 3, 1},
                                 {259, 3, 1},  {262, 3, 0}, {273, 4, 8}, {277, 3, 1},
                                 {278, 4, uint32_t(AB.Height)}, {279, 4, uint32_t(AB.Bits.size())}};
  u16(out, 9);
  for (const auto& e : entries) {
    u16(out, e[0]);
    u16(out, e[1]);
    u32(out, 1);
    if (e[1] == 3) {
      u16(out, e[2]);
      u16(out, 0);
    } else {
      u32(out, e[2]);
    }
  }
  u32(out, 0);
  return out;
}

// The data of the only strip of a little-endian TIFF, or empty.
QByteArray StripData(const QByteArray& ATiff)
{
  auto u16 = [&](qsizetype p) { return uint32_t(uchar(ATiff[p])) | uint32_t(uchar(ATiff[p + 1])) << 8; };
  auto u32 = [&](qsizetype p) { return u16(p) | u16(p + 2) << 16; };
  if (ATiff.size() < 8 || !ATiff.startsWith("II")) return {};
  const qsizetype ifd = qsizetype(u32(4));
  const uint32_t n = u16(ifd);
  uint32_t offset = 0, count = 0, strips = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const qsizetype e = ifd + 2 + 12 * qsizetype(i);
    const uint32_t tag = u16(e), type = u16(e + 2);
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 273) {
      offset = value;
      strips = u32(e + 4);
    }
    if (tag == 279) count = value;
  }
  if (strips != 1) return {};
  return ATiff.mid(offset, count);
}

struct TTiffCase {
  const char* Name;
  const char* Compression;  // tiffcp -c
  int32_t K;
  TBitmap (*Make)();
};

const TTiffCase kTiffCases[] = {
  {"G3OneD_Page", "g3:1d", 0, PageBitmap},       {"G3TwoD_Page", "g3:2d", 1, PageBitmap},
  {"G4_Page", "g4", -1, PageBitmap},             {"G3OneD_Runs", "g3:1d", 0, RunsBitmap},
  {"G3TwoD_Runs", "g3:2d", 1, RunsBitmap},       {"G4_Runs", "g4", -1, RunsBitmap},
  {"G3OneD_Noise", "g3:1d", 0, NoiseBitmap},     {"G3TwoD_Noise", "g3:2d", 1, NoiseBitmap},
  {"G4_Noise", "g4", -1, NoiseBitmap},
};

class PdfCcittTiffTest : public testing::TestWithParam<TTiffCase> {
protected:
  // The bitmap coded by tiffcp; empty when the tool is missing.
  QByteArray Encode(const TBitmap& AB, const char* ACompression)
  {
    const QString dir = FvTestTempDir();
    const QString src = dir + "/src.tif", dst = dir + "/dst.tif";
    EXPECT_TRUE(FvTestWriteFile(src, WriteTiff(AB)));
    const TFvToolResult r = FvTestRunTool("tiffcp", {"-c", ACompression, "-r", QString::number(AB.Height), src, dst});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    return StripData(FvTestReadFile(dst));
  }
};

TEST_P(PdfCcittTiffTest, DecodesTiffcpStrip)
{
  FV_REQUIRE_TOOL("tiffcp");
  const TTiffCase& c = GetParam();
  const TBitmap b = c.Make();
  const QByteArray coded = Encode(b, c.Compression);
  ASSERT_FALSE(coded.isEmpty());
  const QByteArray out = PdfCcittDecode(coded, c.K, b.Width, b.Height, true, false);
  ASSERT_EQ(out.size(), b.Bits.size());
  EXPECT_TRUE(out == b.Bits);
  // Without a row limit the trailing codes (return to control, end of block) end it cleanly.
  EXPECT_TRUE(PdfCcittDecode(coded, c.K, b.Width, 0, true, false) == b.Bits);
  // Black is 0 without BlackIs1.
  QByteArray inverted = out;
  for (char& ch : inverted) ch = char(~ch);
  const QByteArray plain = PdfCcittDecode(coded, c.K, b.Width, b.Height, false, false);
  for (int32_t y = 0; y < b.Height; ++y) {
    // Padding bits are white (1) in both forms, so compare the pixels only.
    for (int32_t x = 0; x < b.Width; ++x) {
      const qsizetype at = qsizetype(y) * b.RowBytes() + x / 8;
      const int mask = 0x80 >> (x % 8);
      ASSERT_EQ(uchar(plain[at]) & mask, uchar(inverted[at]) & mask) << x << "," << y;
    }
  }
}

TEST_P(PdfCcittTiffTest, DamagedDataKeepsTheRowsBefore)
{
  FV_REQUIRE_TOOL("tiffcp");
  const TTiffCase& c = GetParam();
  const TBitmap b = c.Make();
  QByteArray coded = Encode(b, c.Compression);
  ASSERT_FALSE(coded.isEmpty());
  // Zeros in the middle: no code is all zeros, so the row there fails.
  const qsizetype at = coded.size() / 2;
  std::memset(coded.data() + at, 0, size_t(std::min<qsizetype>(6, coded.size() - at)));
  QByteArray out;
  EXPECT_FALSE(PdfTryCcittDecode(coded, c.K, b.Width, b.Height, true, false, out));
  const qsizetype rb = b.RowBytes();
  ASSERT_EQ(out.size() % rb, 0);
  const qsizetype rows = out.size() / rb;
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, b.Height);
  // Every complete row before the damaged one equals the source.
  EXPECT_TRUE(out.left((rows - 1) * rb) == b.Bits.left((rows - 1) * rb));
  // Cut short: the rows that were there.
  QByteArray cut;
  EXPECT_FALSE(PdfTryCcittDecode(coded.left(at), c.K, b.Width, b.Height, true, false, cut));
  EXPECT_LE(cut.size(), out.size());
  EXPECT_TRUE(cut.left(cut.size() - rb) == b.Bits.left(cut.size() - rb));
}

INSTANTIATE_TEST_SUITE_P(Image, PdfCcittTiffTest, testing::ValuesIn(kTiffCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
