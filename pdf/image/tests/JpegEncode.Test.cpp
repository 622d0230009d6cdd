// JPEG encoder: the file layout byte for byte, the quality scaling, the Annex K tables against
// cjpeg's, and round trips through djpeg and our decoder.
#include "pdf/image/tests/Jpeg.TestUtil.h"

#include "pdf/image/Folvane.Jpeg.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Encodes small synthetic images and the corpus photo with PdfEncodeJpeg and checks the bytes that
// come back. SplitFile cuts a file into marker segments and entropy-coded data; QuantTables and
// HuffmanTables then pull the tables out of those segments, so the tests can compare layout and
// tables without decoding. The round-trip tests go the other way: they decode the file with
// PdfTryDecodeJpeg and with djpeg, and hold both results to a PSNR limit. No state is shared
// between tests.
QString TestImages() { return FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages"; }

// Marker holds the second marker byte only, so 0xDB stands for FF DB.
struct TSegment {
  int Marker = 0;
  QByteArray Content;  // without marker and length
};

// The segments up to SOS, then the entropy-coded data; false when the file is not laid out as
// marker segments followed by one scan and EOI.
bool SplitFile(const QByteArray& AFile, std::vector<TSegment>& ASegments, QByteArray& AEntropy)
{
  if (!AFile.startsWith("\xFF\xD8") || !AFile.endsWith("\xFF\xD9")) return false;
  qsizetype p = 2;
  // Four bytes are needed for a marker and its length; running out of them before SOS makes the
  // split fail.
  while (p + 4 <= AFile.size()) {
    if (uchar(AFile[p]) != 0xFF) return false;
    const int marker = uchar(AFile[p + 1]);
    const int len = uchar(AFile[p + 2]) << 8 | uchar(AFile[p + 3]);
    // The stored length counts its own two bytes but not the marker. The content is therefore len
    // - 2 bytes from p + 4, and the next segment starts at p + 2 + len.
    ASegments.push_back({marker, AFile.mid(p + 4, len - 2)});
    p += 2 + len;
    if (marker == 0xDA) {
      // SOS itself is already in ASegments as the last entry. The data after it runs up to the two
      // EOI bytes, which are left out.
      AEntropy = AFile.mid(p, AFile.size() - 2 - p);
      return true;
    }
  }
  return false;
}

// The tables of the file's DQT segments by number, in zig-zag order.
std::map<int, QByteArray> QuantTables(const std::vector<TSegment>& ASegments)
{
  std::map<int, QByteArray> tables;
  for (const TSegment& s : ASegments) {
    if (s.Marker != 0xDB) continue;
    // One DQT segment may carry several tables, each one number byte and 64 entries: 130 bytes of
    // content give tables at p = 0 and p = 65.
    for (qsizetype p = 0; p + 65 <= s.Content.size(); p += 65) tables[s.Content[p] & 3] = s.Content.mid(p + 1, 64);
  }
  return tables;
}

// The DHT tables by class and number (0x00, 0x10, ...): counts and values.
std::map<int, QByteArray> HuffmanTables(const std::vector<TSegment>& ASegments)
{
  std::map<int, QByteArray> tables;
  for (const TSegment& s : ASegments) {
    if (s.Marker != 0xC4) continue;
    qsizetype p = 0;
    while (p + 17 <= s.Content.size()) {
      int total = 0;
      // The 16 counts say how many codes there are of each length, so their sum is the number of
      // value bytes that follow. With 12 values a table takes 17 + 12 = 29 bytes, and the next one
      // starts there.
      for (int i = 0; i < 16; ++i) total += uchar(s.Content[p + 1 + i]);
      tables[uchar(s.Content[p])] = s.Content.mid(p + 1, 16 + total);
      p += 17 + total;
    }
  }
  return tables;
}

// A deterministic test picture. Values wrap at 256, so besides smooth slopes it has hard edges: in
// row 0, component 0, x = 36 gives 252 and x = 37 gives 3.
QByteArray Gradient(int32_t AWidth, int32_t AHeight, int32_t AComponents)
{
  QByteArray px(qsizetype(AWidth) * AHeight * AComponents, '\0');
  for (int32_t y = 0; y < AHeight; ++y) {
    for (int32_t x = 0; x < AWidth; ++x) {
      for (int32_t c = 0; c < AComponents; ++c) {
        px[(qsizetype(y) * AWidth + x) * AComponents + c] = char((x * 7 + y * 3 + c * 60) & 0xFF);
      }
    }
  }
  return px;
}

// ---------------------------------------------------------------- layout

struct TLayoutCase {
  const char* Name;
  int32_t Width, Height, Components;
  const char* Sof;  // hex of the SOF0 content
  const char* Sos;  // hex of the SOS content
  std::vector<int> DhtIds;
};

// The SOF0 hex reads precision, height, width, component count, then number, sampling and
// quantization table per component. For 17 × 9 colour that is 08, 0009, 0011, 03, then 01 22 00 (2
// × 2 sampling, table 0) and two components with 11 and table 1. Four components must give the
// same header as three, and two the header form of grey.
const TLayoutCase kLayoutCases[] = {
  {"Grey1x1", 1, 1, 1, "08000100010101 1100", "010100003f00", {0x00, 0x10}},
  {"Colour17x9", 17, 9, 3, "08000900110301220002110103 1101", "0301000211031100 3f00", {0x00, 0x10, 0x01, 0x11}},
  {"Rgba17x9", 17, 9, 4, "08000900110301220002110103 1101", "0301000211031100 3f00", {0x00, 0x10, 0x01, 0x11}},
  {"GreyPairs", 9, 3, 2, "08000300090101 1100", "010100003f00", {0x00, 0x10}},
};

class PdfJpegEncodeLayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(PdfJpegEncodeLayoutTest, MarkersInOrder)
{
  const TLayoutCase& c = GetParam();
  const QByteArray file = PdfEncodeJpeg(Gradient(c.Width, c.Height, c.Components), c.Width, c.Height, c.Components, 80);
  std::vector<TSegment> segs;
  QByteArray entropy;
  ASSERT_TRUE(SplitFile(file, segs, entropy));
  const bool color = c.Components >= 3;
  // Colour has APP0, DQT, SOF0, four DHT and SOS; grey has two DHT fewer. This must be an
  // assertion, because the indexing of segs below relies on the count.
  ASSERT_EQ(segs.size(), color ? 8u : 6u);
  EXPECT_EQ(segs[0].Marker, 0xE0);
  EXPECT_EQ(segs[0].Content.toHex(), QByteArray("4a46494600010100000100010000"));
  EXPECT_EQ(segs[1].Marker, 0xDB);
  // Both colour tables share one DQT segment, 2 × 65 bytes; the second table's number is at offset
  // 65.
  EXPECT_EQ(segs[1].Content.size(), color ? 130 : 65);
  EXPECT_EQ(segs[1].Content[0], 0);
  if (color) {
    EXPECT_EQ(segs[1].Content[65], 1);
  }
  EXPECT_EQ(segs[2].Marker, 0xC0);
  // fromHex skips the spaces in the case strings, and going back through toHex makes a mismatch
  // readable.
  EXPECT_EQ(segs[2].Content.toHex(), QByteArray::fromHex(c.Sof).toHex());
  for (size_t i = 0; i < c.DhtIds.size(); ++i) {
    const TSegment& s = segs[3 + i];
    EXPECT_EQ(s.Marker, 0xC4);
    EXPECT_EQ(uchar(s.Content[0]), c.DhtIds[i]);
    // The high digit of the number byte is the class, 1 for AC. With the two length bytes, an AC
    // table takes 2 + 1 + 16 + 162 = 181 and a DC table 2 + 1 + 16 + 12 = 31.
    EXPECT_EQ(s.Content.size() + 2, c.DhtIds[i] & 0x10 ? 181 : 31);
  }
  EXPECT_EQ(segs.back().Marker, 0xDA);
  EXPECT_EQ(segs.back().Content.toHex(), QByteArray::fromHex(c.Sos).toHex());
  // Byte stuffing: every 0xFF of the entropy-coded data is followed by 0x00.
  ASSERT_FALSE(entropy.isEmpty());
  for (qsizetype i = 0; i < entropy.size(); ++i) {
    if (uchar(entropy[i]) == 0xFF) {
      // A 0xFF as the last byte would run into the EOI marker, so it too must have its zero.
      ASSERT_LT(i + 1, entropy.size());
      ASSERT_EQ(entropy[i + 1], 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegEncodeLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJpegEncode, OneGreyPixelWholeFile)
{
  // Grey 128: every coefficient 0. DC category 0 is "00", end of block "1010", then two fill
  // bits 1: 0x2B.
  const QByteArray file = PdfEncodeJpeg(QByteArray(1, char(128)), 1, 1, 1, 50);
  std::vector<TSegment> segs;
  QByteArray entropy;
  ASSERT_TRUE(SplitFile(file, segs, entropy));
  EXPECT_EQ(entropy.toHex(), QByteArray("2b"));
  // In file order: SOI, APP0, DQT, SOF0, the DC and AC tables, SOS, one byte of data, EOI. Each
  // segment counts its content plus 4 bytes of marker and length, for example 65 + 4 = 69 for DQT.
  EXPECT_EQ(file.size(), 2 + 18 + 69 + 13 + 33 + 183 + 10 + 1 + 2);
}

TEST(PdfJpegEncode, StuffsFfBytesAndFillsWithOnes)
{
  // Noise at quality 100 gives long codes and many 0xFF bytes.
  QByteArray px(64 * 64, '\0');
  // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
  // such a generator repeat after short periods.
  uint32_t state = 5;
  for (char& ch : px) {
    state = state * 1664525u + 1013904223u;
    ch = char(state >> 24);
  }
  const QByteArray file = PdfEncodeJpeg(px, 64, 64, 1, 100);
  std::vector<TSegment> segs;
  QByteArray entropy;
  ASSERT_TRUE(SplitFile(file, segs, entropy));
  int stuffed = 0;
  for (qsizetype i = 0; i + 1 < entropy.size(); ++i) {
    if (uchar(entropy[i]) == 0xFF) {
      ASSERT_EQ(entropy[i + 1], 0) << i;
      ++stuffed;
    }
  }
  // Without this the loop above could pass on data that has no 0xFF at all.
  EXPECT_GT(stuffed, 10);
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(file, img));
  EXPECT_GE(TestCompare(img.Samples, px).Psnr, 40.0);
  FV_REQUIRE_TOOL("djpeg");
  const TFvToolResult r = FvTestRunTool("djpeg", {"-pnm"}, file);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_GE(TestCompare(TestReadPnm(r.Stdout).Pixels, px).Psnr, 40.0);
}

// ---------------------------------------------------------------- quality and tables

QByteArray QuantOf(const QByteArray& AFile, int ATable)
{
  std::vector<TSegment> segs;
  QByteArray entropy;
  if (!SplitFile(AFile, segs, entropy)) return {};
  // A table the file lacks comes back as an empty array, since the map's operator[] inserts one.
  return QuantTables(segs)[ATable];
}

TEST(PdfJpegEncode, QualityScaling)
{
  const QByteArray px = Gradient(16, 16, 3);
  auto file = [&](int q) { return PdfEncodeJpeg(px, 16, 16, 3, q); };
  // Qualities outside 1 to 100 are expected to act as the nearest limit, down to identical bytes.
  EXPECT_EQ(file(0), file(1));
  EXPECT_EQ(file(-7), file(1));
  EXPECT_EQ(file(150), file(100));
  EXPECT_EQ(QuantOf(file(1), 0), QByteArray(64, char(255)));
  EXPECT_EQ(QuantOf(file(1), 1), QByteArray(64, char(255)));
  // A divisor of 0 is not possible, so 1 is the finest quantization.
  EXPECT_EQ(QuantOf(file(100), 0), QByteArray(64, char(1)));
  // Quality 75: scale 50, each entry (base + 1) div 2.
  const QByteArray q50 = QuantOf(file(50), 0), q75 = QuantOf(file(75), 0);
  ASSERT_EQ(q50.size(), 64);
  // Quality 50 leaves the base table unscaled, so q50 serves as the base: an entry of 11 becomes
  // (11 + 1) / 2 = 6, and 16 becomes 8.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(uchar(q75[i]), (uchar(q50[i]) + 1) / 2) << i;
}

// cjpeg at quality 50 writes the Annex K tables unscaled, and without -optimize the Annex K
// Huffman tables: ours must be the same.
TEST(PdfJpegEncode, TablesMatchCjpeg)
{
  FV_REQUIRE_TOOL("cjpeg");
  const TFvToolResult r = FvTestRunTool("cjpeg", {"-quality", "50", "-baseline", TestImages() + "/testorig.ppm"});
  ASSERT_EQ(r.ExitCode, 0);
  std::vector<TSegment> theirs, ours;
  QByteArray entropy;
  ASSERT_TRUE(SplitFile(r.Stdout, theirs, entropy));
  // The picture may differ from the one cjpeg gets, because neither fixed set of tables depends on
  // the pixels.
  ASSERT_TRUE(SplitFile(PdfEncodeJpeg(Gradient(16, 16, 3), 16, 16, 3, 50), ours, entropy));
  EXPECT_EQ(QuantTables(ours), QuantTables(theirs));
  const auto huffOurs = HuffmanTables(ours), huffTheirs = HuffmanTables(theirs);
  // Four tables, DC and AC for luma and for chroma; the count also keeps two empty maps from
  // passing as equal.
  ASSERT_EQ(huffOurs.size(), 4u);
  EXPECT_EQ(huffOurs, huffTheirs);
}

// ---------------------------------------------------------------- pixel forms

TEST(PdfJpegEncode, ExtraBytesOfAPixelAreIgnored)
{
  const QByteArray rgb = Gradient(23, 19, 3);
  QByteArray rgba, grey, pairs;
  for (qsizetype i = 0; i < rgb.size(); i += 3) {
    // The surplus bytes change from pixel to pixel, so an encoder that let them into the samples
    // would give a different file.
    rgba.append(rgb.mid(i, 3)).append(char(i & 0xFF));
    grey.append(rgb[i]);
    pairs.append(rgb[i]).append(char(~i));
  }
  EXPECT_EQ(PdfEncodeJpeg(rgba, 23, 19, 4, 85), PdfEncodeJpeg(rgb, 23, 19, 3, 85));
  EXPECT_EQ(PdfEncodeJpeg(pairs, 23, 19, 2, 85), PdfEncodeJpeg(grey, 23, 19, 1, 85));
  // Equal input, equal bytes.
  EXPECT_EQ(PdfEncodeJpeg(rgb, 23, 19, 3, 85), PdfEncodeJpeg(rgb, 23, 19, 3, 85));
}

struct TBadArgs {
  const char* Name;
  qsizetype Bytes;
  int32_t Width, Height, Components;
};

// Each case breaks one rule and keeps the rest. 65536 is one more than the 16-bit size fields of
// SOF0 hold, with 70000 bytes so that the buffer is long enough; 2 × 2 × 3 needs 12 bytes and gets
// 11.
const TBadArgs kBadArgs[] = {
  {"WidthZero", 100, 0, 1, 1},         {"HeightZero", 100, 1, 0, 1},
  {"NegativeWidth", 100, -4, 1, 1},    {"WidthPast16Bits", 70000, 65536, 1, 1},
  {"HeightPast16Bits", 70000, 1, 65536, 1}, {"NoComponents", 100, 2, 2, 0},
  {"TooFewBytes", 11, 2, 2, 3},
};

class PdfJpegEncodeArgsTest : public testing::TestWithParam<TBadArgs> {};

TEST_P(PdfJpegEncodeArgsTest, GivesNothing)
{
  const TBadArgs& c = GetParam();
  EXPECT_TRUE(PdfEncodeJpeg(QByteArray(c.Bytes, 'x'), c.Width, c.Height, c.Components, 75).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegEncodeArgsTest, testing::ValuesIn(kBadArgs),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- round trips

struct TRoundTrip {
  const char* Name;
  bool Grey;
  int32_t Quality;
  double MinPsnr;  // against the source
};

// 4:2:0 halves the chroma resolution, so colour stays below grey at equal quality.
const TRoundTrip kRoundTrips[] = {
  {"Colour90", false, 90, 36.0},
  {"Colour50", false, 50, 30.0},
  {"Grey90", true, 90, 45.0},
  {"Grey20", true, 20, 31.0},
};

class PdfJpegEncodeRoundTripTest : public testing::TestWithParam<TRoundTrip> {};

TEST_P(PdfJpegEncodeRoundTripTest, DecodesCloseToTheSource)
{
  const TRoundTrip& c = GetParam();
  const TTestPnm src = TestReadPnm(FvTestReadFile(TestImages() + "/testorig.ppm"));
  ASSERT_EQ(src.Channels, 3);
  QByteArray px = src.Pixels;
  if (c.Grey) {
    QByteArray g;
    // The green channel serves as the grey picture, so no colour conversion enters the comparison.
    for (qsizetype i = 0; i < px.size(); i += 3) g.append(px[i + 1]);
    px = g;
  }
  const int32_t comps = c.Grey ? 1 : 3;
  const QByteArray file = PdfEncodeJpeg(px, src.Width, src.Height, comps, c.Quality);
  ASSERT_FALSE(file.isEmpty());

  TpdfJpegImage ours;
  ASSERT_TRUE(PdfTryDecodeJpeg(file, ours));
  // The shape is asserted first because the PSNR only means something when samples line up one to
  // one.
  ASSERT_EQ(ours.Width, src.Width);
  ASSERT_EQ(ours.Height, src.Height);
  ASSERT_EQ(ours.Components, comps);
  const TTestDiff mine = TestCompare(ours.Samples, px);
  EXPECT_GE(mine.Psnr, c.MinPsnr);

  FV_REQUIRE_TOOL("djpeg");
  const TFvToolResult r = FvTestRunTool("djpeg", {"-pnm"}, file);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const TTestPnm theirs = TestReadPnm(r.Stdout);
  ASSERT_EQ(theirs.Width, src.Width);
  ASSERT_EQ(theirs.Channels, comps);
  // An independent decoder must reach the same limit; an error that our encoder and decoder share
  // would cancel out in the check above.
  EXPECT_GE(TestCompare(theirs.Pixels, px).Psnr, c.MinPsnr);
  std::printf("  %s: %d bytes, PSNR ours %.1f dB, djpeg %.1f dB\n", c.Name, int(file.size()), mine.Psnr,
              TestCompare(theirs.Pixels, px).Psnr);
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegEncodeRoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const auto& I) { return std::string(I.param.Name); });

// 17 × 9: the last MCU column and the rows below 9 are filled with the edge pixels, so the
// edge column decodes close to its own colour rather than a mix with black.
TEST(PdfJpegEncode, EdgesRepeatIntoThePartialMcu)
{
  QByteArray px(17 * 9 * 3, '\0');
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 17; ++x) {
      char* p = px.data() + (y * 17 + x) * 3;
      // With 2 × 2 chroma sampling an MCU is 16 × 16, so column 16 is the only real column of the
      // second MCU. Its light colour differs strongly from the dark columns before it and from
      // black.
      p[0] = char(x == 16 ? 240 : 30);
      p[1] = char(x == 16 ? 220 : 40);
      p[2] = char(x == 16 ? 200 : 50);
    }
  }
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(PdfEncodeJpeg(px, 17, 9, 3, 95), img));
  for (int y = 0; y < 9; ++y) {
    const int at = (y * 17 + 16) * 3;
    // Red and blue lean on the chroma samples, each of which covers columns 16 and 17. Were column
    // 17 filled with black, the mean would pull these values far beyond the tolerance of 12.
    EXPECT_NEAR(uchar(img.Samples[at]), 240, 12) << y;
    EXPECT_NEAR(uchar(img.Samples[at + 2]), 200, 12) << y;
  }
}

}  // namespace
