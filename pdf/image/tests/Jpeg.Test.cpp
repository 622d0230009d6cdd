// JPEG decoder: the libjpeg-turbo test images and variants made from them with cjpeg and
// jpegtran (subsamplings, grey, progressive, restart intervals, odd sizes) and a CMYK file from
// Ghostscript, each compared with djpeg; hand-made files for the colour rules and the header
// rules; damaged and hostile data.
#include "pdf/image/tests/Jpeg.TestUtil.h"

#include "pdf/image/Folvane.Jpeg.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

QString TestImages() { return FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages"; }

// ---------------------------------------------------------------- against djpeg

// How a test file is made: a tool run on a corpus file (or taken as it is).
struct TJpegCase {
  const char* Name;
  const char* Tool;     // "" (corpus file as it is), "cjpeg", "jpegtran" or "gs"
  const char* Args;     // space-separated
  const char* Input;    // corpus file name, or a PostScript program for gs
};

// A page with four CMYK areas and a black stroke for Ghostscript's CMYK JPEG device.
const char* const kCmykPage =
  "%!PS\n<< /PageSize [83 61] >> setpagedevice\n"
  "0.2 0.7 0.1 0.05 setcmykcolor 0 0 40 61 rectfill\n"
  "0.9 0.1 0.3 0.4 setcmykcolor 40 0 43 30 rectfill\n"
  "0 0 0 1 setcmykcolor 10 10 moveto 70 50 lineto 3 setlinewidth stroke\n"
  "1 0.5 0 0 setcmykcolor 50 45 10 0 360 arc fill\nshowpage\n";

const TJpegCase kJpegCases[] = {
  {"CorpusBaseline", "", "", "testorig.jpg"},
  {"CorpusIntegerDct", "", "", "testimgint.jpg"},
  {"Sampling444", "cjpeg", "-sample 1x1 -quality 90", "testorig.ppm"},
  {"Sampling422", "cjpeg", "-sample 2x1", "testorig.ppm"},
  {"Sampling440", "cjpeg", "-sample 1x2", "testorig.ppm"},
  {"Sampling420", "cjpeg", "-sample 2x2 -quality 60", "testorig.ppm"},
  {"Sampling3x2", "cjpeg", "-sample 3x2", "testorig.ppm"},
  {"Sampling4x1", "cjpeg", "-sample 4x1", "testorig.ppm"},
  {"Grey", "cjpeg", "-grayscale", "testorig.ppm"},
  {"Quality100", "cjpeg", "-quality 100 -sample 1x1", "testorig.ppm"},
  {"Optimized", "cjpeg", "-optimize", "testorig.ppm"},
  {"RestartEveryMcu", "cjpeg", "-restart 1B", "testorig.ppm"},
  {"RestartEveryRow", "cjpeg", "-restart 1 -sample 1x1", "testorig.ppm"},
  {"Progressive", "cjpeg", "-progressive", "testorig.ppm"},
  {"ProgressiveGrey", "cjpeg", "-progressive -grayscale -quality 95", "testorig.ppm"},
  {"Progressive444Restart", "cjpeg", "-progressive -sample 1x1 -restart 2B", "testorig.ppm"},
  {"JpegtranProgressive", "jpegtran", "-progressive", "testorig.jpg"},
  {"JpegtranCropOddSize", "jpegtran", "-crop 101x67+17+9", "testorig.jpg"},
  {"JpegtranCropProgressive", "jpegtran", "-progressive -crop 61x35+32+16", "testorig.jpg"},
  {"GhostscriptCmyk", "gs", "", kCmykPage},
};

class PdfJpegDjpegTest : public testing::TestWithParam<TJpegCase> {
protected:
  // The test file; empty (and the test skipped) when a tool is missing.
  QByteArray MakeFile(const TJpegCase& C)
  {
    const QString input = TestImages() + "/" + C.Input;
    if (QString(C.Tool).isEmpty()) return FvTestReadFile(input);
    if (!FvTestHaveTool(C.Tool)) return {};
    const QString dir = FvTestTempDir();
    const QString out = dir + "/case.jpg";
    QStringList args = QString(C.Args).split(' ', Qt::SkipEmptyParts);
    if (QString(C.Tool) == "gs") {
      const QString ps = dir + "/page.ps";
      FvTestWriteFile(ps, C.Input);
      args = QStringList{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=jpegcmyk", "-r72", "-sOutputFile=" + out, ps};
    } else {
      args << "-outfile" << out << input;
    }
    const TFvToolResult r = FvTestRunTool(C.Tool, args);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    return FvTestReadFile(out);
  }
};

TEST_P(PdfJpegDjpegTest, MatchesDjpeg)
{
  const TJpegCase& c = GetParam();
  FV_REQUIRE_TOOL("djpeg");
  const QByteArray jpeg = MakeFile(c);
  if (jpeg.isEmpty()) FV_TEST_MISSING(c.Tool << " missing");

  // djpeg without fancy upsampling replicates chroma as we do.
  const TFvToolResult r = FvTestRunTool("djpeg", {"-dct", "int", "-nosmooth", "-pnm"}, jpeg);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const TTestPnm ref = TestReadPnm(r.Stdout);
  ASSERT_GT(ref.Width, 0);

  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(jpeg, img));
  ASSERT_EQ(img.Width, ref.Width);
  ASSERT_EQ(img.Height, ref.Height);
  QByteArray ours = img.Samples;
  if (img.Components == 4) {
    // djpeg writes CMYK (Adobe, inverted) as RGB: R = C × K / 255 and so on.
    ASSERT_EQ(ref.Channels, 3);
    ours = TestCmykToRgb(img.Samples);
  } else {
    ASSERT_EQ(img.Components, ref.Channels);
  }
  // Inverse DCT, upsampling and colour conversion are the integer ones djpeg uses by default:
  // every sample is the same.
  const TTestDiff d = TestCompare(ours, ref.Pixels);
  EXPECT_EQ(d.MaxDiff, 0) << "PSNR " << d.Psnr << " dB";
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegDjpegTest, testing::ValuesIn(kJpegCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJpegCorpus, RefusesArithmeticAnd12Bit)
{
  for (const char* name : {"testimgari.jpg", "monkey12.jpg"}) {
    SCOPED_TRACE(name);
    const QByteArray data = FvTestReadFile(TestImages() + "/" + name);
    ASSERT_FALSE(data.isEmpty());
    TpdfJpegImage img;
    img.Width = 5;
    EXPECT_FALSE(PdfTryDecodeJpeg(data, img));
    EXPECT_EQ(img.Width, 0);
    EXPECT_EQ(img.Height, 0);
    EXPECT_EQ(img.Components, 0);
    EXPECT_TRUE(img.Samples.isEmpty());
  }
}

TEST(PdfJpegCorpus, InfoReportsTheFrame)
{
  int32_t w = 0, h = 0, n = 0;
  ASSERT_TRUE(PdfJpegInfo(FvTestReadFile(TestImages() + "/testorig.jpg"), w, h, n));
  EXPECT_EQ(w, 227);
  EXPECT_EQ(h, 149);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(PdfJpegInfo(FvTestReadFile(TestImages() + "/testorig.ppm"), w, h, n));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(n, 0);
}

// A restart marker with an unexpected number is accepted: every RSTn renumbered to RST3.
TEST(PdfJpegRestart, MarkerNumbersAreNotCompared)
{
  FV_REQUIRE_TOOL("cjpeg");
  const TFvToolResult r = FvTestRunTool("cjpeg", {"-restart", "1B", TestImages() + "/testorig.ppm"});
  ASSERT_EQ(r.ExitCode, 0);
  QByteArray renumbered = r.Stdout;
  int markers = 0;
  for (qsizetype i = 0; i + 1 < renumbered.size(); ++i) {
    if (uchar(renumbered[i]) == 0xFF && (uchar(renumbered[i + 1]) & 0xF8) == 0xD0) {
      renumbered[i + 1] = char(0xD3);
      ++markers;
    }
  }
  ASSERT_GT(markers, 100);
  TpdfJpegImage a, b;
  ASSERT_TRUE(PdfTryDecodeJpeg(r.Stdout, a));
  ASSERT_TRUE(PdfTryDecodeJpeg(renumbered, b));
  EXPECT_TRUE(a.Samples == b.Samples);
}

// ---------------------------------------------------------------- colour rules

const std::vector<TTestJpegComp> kYcc = {{1, -28}, {2, 20}, {3, -30}};  // Y 100, Cb 148, Cr 98

struct TColorCase {
  const char* Name;
  std::vector<TTestJpegComp> Comps;
  int Adobe;           // transform byte, -1 none
  int ColorTransform;  // argument
  std::vector<int> Expected;
};

// YCbCr (100, 148, 98) → RGB: R = 100 + 1.402 × −30 = 57.94, G = 100 − 0.344136 × 20 −
// 0.714136 × −30 = 114.54, B = 100 + 1.772 × 20 = 135.44.
const TColorCase kColorCases[] = {
  {"YCbCrByDefault", kYcc, -1, -1, {58, 115, 135}},
  {"ColorTransformZeroWinsOverAdobe", kYcc, 1, 0, {100, 148, 98}},
  {"AdobeZeroNoTransform", kYcc, 0, -1, {100, 148, 98}},
  {"AdobeOneTransform", {{82, -28}, {71, 20}, {66, -30}}, 1, -1, {58, 115, 135}},
  {"IdsRgbNoTransform", {{82, -28}, {71, 20}, {66, -30}}, -1, -1, {100, 148, 98}},
  {"IdsRgbWithColorTransformOne", {{82, -28}, {71, 20}, {66, -30}}, -1, 1, {58, 115, 135}},
  {"YcckBecomesCmyk", {{1, -28}, {2, 20}, {3, -30}, {4, 50}}, 2, -1, {197, 140, 120, 178}},
  {"FourWithoutAdobeAsDecoded", {{1, -28}, {2, 20}, {3, -30}, {4, 50}}, -1, -1, {100, 148, 98, 178}},
  {"AdobeCmykNotInverted", {{1, -28}, {2, 20}, {3, -30}, {4, 50}}, 0, -1, {100, 148, 98, 178}},
  {"Grey", {{1, 77}}, -1, 1, {205}},
  {"TwoComponentsNoTransform", {{1, -28}, {2, 20}}, -1, 1, {100, 148}},
};

class PdfJpegColorTest : public testing::TestWithParam<TColorCase> {};

TEST_P(PdfJpegColorTest, ConvertsAsTheRulesSay)
{
  const TColorCase& c = GetParam();
  TTestJpegLayout layout;
  layout.Comps = c.Comps;
  layout.AdobeTransform = c.Adobe;
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(layout), img, c.ColorTransform));
  ASSERT_EQ(img.Width, 8);
  ASSERT_EQ(img.Height, 8);
  ASSERT_EQ(img.Components, int(c.Expected.size()));
  for (int p = 0; p < 64; ++p) {
    for (size_t i = 0; i < c.Expected.size(); ++i) {
      ASSERT_EQ(int(uchar(img.Samples[qsizetype(p * c.Expected.size() + i)])), c.Expected[i]) << "pixel " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegColorTest, testing::ValuesIn(kColorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// 4:2:0 at 17 × 9: chroma samples cover 2 × 2 pixels; two MCUs per row. Chroma DC values
// differ per block, so the replication is visible: the second MCU's chroma starts at x 16.
TEST(PdfJpegSampling, ChromaCoversTwoByTwo)
{
  // Y blocks: 4 per MCU, 2 MCUs; Cb and Cr one each per MCU. Scan order: MCU 1 (Y Y Y Y Cb Cr),
  // then MCU 2.
  TTestJpegLayout layout;
  layout.Comps = {{1, 0, 0x22}, {2, 0, 0x11}, {3, 0, 0x11}};
  layout.Width = 17;
  layout.Height = 9;
  layout.ScanRepeats = 0;
  TTestBits bits;
  auto block = [&](int ADc) {
    const int a = std::abs(ADc);
    int n = 0;
    while ((a >> n) != 0) ++n;
    bits.Put(uint32_t(n), 4);
    bits.Put(uint32_t(ADc < 0 ? ADc - 1 : ADc), n);
    bits.Put(0, 1);
  };
  // MCU 1: Y all 0 (128); Cb +10; Cr −10. MCU 2: Y differences +0; Cb −20 (prediction
  // continues: Cb 10 − 20 = −10), Cr +20 (→ 10).
  for (int i = 0; i < 4; ++i) block(0);
  block(10);
  block(-10);
  for (int i = 0; i < 4; ++i) block(0);
  block(-20);
  block(20);
  QByteArray sos;
  sos.append('\x03').append("\x01\x00\x02\x00\x03\x00", 6).append("\x00\x3F\x00", 3);
  TestPutSegment(layout.ExtraScans, 0xDA, sos);
  layout.ExtraScans.append(bits.Done());
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(layout), img, 0));
  ASSERT_EQ(img.Width, 17);
  ASSERT_EQ(img.Height, 9);
  ASSERT_EQ(img.Samples.size(), 17 * 9 * 3);
  auto at = [&](int x, int y, int c) { return int(uchar(img.Samples[(y * 17 + x) * 3 + c])); };
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 17; ++x) {
      ASSERT_EQ(at(x, y, 0), 128);
      ASSERT_EQ(at(x, y, 1), x < 16 ? 138 : 118) << x << "," << y;
      ASSERT_EQ(at(x, y, 2), x < 16 ? 118 : 138) << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------- header rules

TTestJpegLayout GreyLayout(int ADc = -28)
{
  TTestJpegLayout s;
  s.Comps = {{1, ADc}};
  return s;
}

// Replaces the first occurrence of marker AFrom's two bytes.
QByteArray ReplaceMarker(QByteArray AData, int AFrom, int ATo)
{
  for (qsizetype i = 0; i + 1 < AData.size(); ++i) {
    if (uchar(AData[i]) == 0xFF && uchar(AData[i + 1]) == AFrom) {
      AData[i + 1] = char(ATo);
      break;
    }
  }
  return AData;
}

qsizetype MarkerAt(const QByteArray& AData, int AMarker)
{
  for (qsizetype i = 0; i + 1 < AData.size(); ++i) {
    if (uchar(AData[i]) == 0xFF && uchar(AData[i + 1]) == AMarker) return i;
  }
  return -1;
}

// The file with its frame header's byte at AOffset (from the marker) set to AValue.
QByteArray PatchFrame(const QByteArray& AData, int AOffset, int AValue)
{
  QByteArray d = AData;
  d[MarkerAt(d, 0xC0) + AOffset] = char(AValue);
  return d;
}

struct THeaderCase {
  const char* Name;
  QByteArray (*Make)();
  bool Decodes;
  int Sample;  // first sample when it decodes
};

const THeaderCase kHeaderCases[] = {
  {"Plain", [] { return TestBuildJpeg(GreyLayout()); }, true, 100},
  {"LeadingGarbage", [] { return QByteArray("garbage\xFF\x00", 9) + TestBuildJpeg(GreyLayout()); }, true, 100},
  {"NoStartOfImage", [] { return TestBuildJpeg(GreyLayout()).mid(2); }, false, 0},
  {"ExtendedSequential", [] { return ReplaceMarker(TestBuildJpeg(GreyLayout()), 0xC0, 0xC1); }, true, 100},
  {"ExtendedTwelveBit", [] { auto s = GreyLayout(); s.Sof = 0xC1; s.Precision = 12; return TestBuildJpeg(s); }, false, 0},
  {"ProgressiveTwelveBit", [] { auto s = GreyLayout(); s.Sof = 0xC2; s.Precision = 12; return TestBuildJpeg(s); }, false, 0},
  {"Lossless", [] { return ReplaceMarker(TestBuildJpeg(GreyLayout()), 0xC0, 0xC3); }, false, 0},
  {"Arithmetic", [] { return ReplaceMarker(TestBuildJpeg(GreyLayout()), 0xC0, 0xC9); }, false, 0},
  {"JpgMarkerSkipped", [] { auto d = TestBuildJpeg(GreyLayout()); return d.insert(2, QByteArray("\xFF\xC8\x00\x03\x00", 5)); }, true, 100},
  {"FillBytesBeforeMarkers", [] { auto d = TestBuildJpeg(GreyLayout()); return d.insert(2, QByteArray(5, '\xFF')); }, true, 100},
  {"NoComponents", [] { return PatchFrame(TestBuildJpeg(GreyLayout()), 9, 0); }, false, 0},
  {"FiveComponents", [] { return PatchFrame(TestBuildJpeg(GreyLayout()), 9, 5); }, false, 0},
  {"WidthZero", [] { return PatchFrame(TestBuildJpeg(GreyLayout()), 8, 0); }, false, 0},
  {"ScanBeforeFrame", [] {
     QByteArray d = TestBuildJpeg(GreyLayout());
     return d.insert(2, TestScanSegment({{1, 0}}));
   }, false, 0},
  {"UnknownComponentInScan", [] {
     auto s = GreyLayout();
     s.ScanRepeats = 0;
     s.ExtraScans = TestScanSegment({{7, 0}});
     return TestBuildJpeg(s);
   }, false, 0},
  {"HuffmanTableMissing", [] { auto s = GreyLayout(); s.Tables = false; return TestBuildJpeg(s); }, false, 0},
  {"NoFrameHeader", [] { return QByteArray("\xFF\xD8\xFF\xD9", 4); }, false, 0},
  {"SegmentLengthPastTheEnd", [] { return QByteArray("\xFF\xD8\xFF", 3); }, false, 0},
  {"HuffmanTableCutOff", [] {
     QByteArray d = TestBuildJpeg(GreyLayout());
     return d.left(MarkerAt(d, 0xC4) + 12);
   }, false, 0},
  {"FrameHeaderCutOff", [] {
     QByteArray d = TestBuildJpeg(GreyLayout());
     return d.left(MarkerAt(d, 0xC0) + 7);
   }, false, 0},
  // Missing entropy data decodes from zero bits: the DC category 0 code is 0000.
  {"ScanDataMissing", [] {
     QByteArray d = TestBuildJpeg(GreyLayout());
     return d.left(MarkerAt(d, 0xDA) + 10);
   }, true, 128},
  // A DC category past 16 bits cannot come from valid data; it counts as 0.
  {"DcCategoryBeyond16", [] {
     QByteArray d = TestBuildJpeg(GreyLayout());
     d[MarkerAt(d, 0xC4) + 5 + 16 + 5] = char(200);  // value of code 0101 (category 5) becomes 200
     return d;
   }, true, 128},
};

class PdfJpegHeaderTest : public testing::TestWithParam<THeaderCase> {};

TEST_P(PdfJpegHeaderTest, DecodesOrRefuses)
{
  const THeaderCase& c = GetParam();
  TpdfJpegImage img;
  const bool ok = PdfTryDecodeJpeg(c.Make(), img);
  EXPECT_EQ(ok, c.Decodes);
  if (ok) {
    ASSERT_EQ(img.Samples.size(), qsizetype(img.Width) * img.Height * img.Components);
    ASSERT_FALSE(img.Samples.isEmpty());
    EXPECT_EQ(int(uchar(img.Samples[0])), c.Sample);
  } else {
    EXPECT_EQ(img.Width, 0);
    EXPECT_TRUE(img.Samples.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Image, PdfJpegHeaderTest, testing::ValuesIn(kHeaderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfJpegHeader, HeightZeroGivesNoSamples)
{
  auto s = GreyLayout();
  s.Height = 0;
  const QByteArray data = TestBuildJpeg(s);
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(data, img));
  EXPECT_EQ(img.Width, 8);
  EXPECT_EQ(img.Height, 0);
  EXPECT_EQ(img.Components, 1);
  EXPECT_TRUE(img.Samples.isEmpty());
  int32_t w = 0, h = 0, n = 0;
  EXPECT_TRUE(PdfJpegInfo(data, w, h, n));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 0);
}

TEST(PdfJpegHeader, InfoStopsAfterTheFrameHeader)
{
  QByteArray d = TestBuildJpeg(GreyLayout());
  const qsizetype sof = MarkerAt(d, 0xC0);
  d = d.left(sof + 13) + QByteArray("\xFF\xC4\x00\x40\x00", 5);  // a DHT cut off
  int32_t w = 0, h = 0, n = 0;
  ASSERT_TRUE(PdfJpegInfo(d, w, h, n));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(n, 1);
  TpdfJpegImage img;
  EXPECT_FALSE(PdfTryDecodeJpeg(d, img));
}

// Segments after the last scan that change the image: a quantisation table (applied at the
// end) and an Adobe segment (it decides the colour transform).
TEST(PdfJpegHeader, TablesAfterTheScanApply)
{
  TTestJpegLayout s = GreyLayout(-28);  // 128 + (−28 × 8) / 8 = 100
  QByteArray dqt;
  TestPutSegment(dqt, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\x10'));
  s.ExtraScans = dqt;
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(s), img));
  EXPECT_EQ(int(uchar(img.Samples[0])), 72);  // 128 − 28 × 16 / 8

  TTestJpegLayout c;
  c.Comps = kYcc;
  TestPutSegment(c.ExtraScans, 0xEE, QByteArray("Adobe\x00\x64\x00\x00\x00\x00\x00", 12));
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(c), img));
  EXPECT_EQ(int(uchar(img.Samples[0])), 100);  // transform 0: as decoded
}

// A sequential file decodes alike whether its scan goes straight to the output (nothing after
// it) or into the coefficient buffers first (a table segment follows it).
TEST(PdfJpegHeader, SameImageWithSegmentsAfterTheScan)
{
  FV_REQUIRE_TOOL("cjpeg");
  for (const QStringList& args : {QStringList{"-sample", "2x2"}, QStringList{"-sample", "1x1", "-restart", "3B"},
                                  QStringList{"-grayscale"}}) {
    const TFvToolResult r = FvTestRunTool("cjpeg", args + QStringList{TestImages() + "/testorig.ppm"});
    ASSERT_EQ(r.ExitCode, 0);
    QByteArray com, dht;
    TestPutSegment(com, 0xFE, "a comment");
    QByteArray table(1, '\x03');
    QByteArray counts(16, '\0');
    counts[0] = 1;
    table.append(counts).append('\0');
    TestPutSegment(dht, 0xC4, table);  // an AC table no scan uses
    const QByteArray plain = r.Stdout;
    const qsizetype eoi = plain.size() - 2;
    TpdfJpegImage a, b, c;
    ASSERT_TRUE(PdfTryDecodeJpeg(plain, a));
    ASSERT_TRUE(PdfTryDecodeJpeg(QByteArray(plain).insert(eoi, com), b));
    ASSERT_TRUE(PdfTryDecodeJpeg(QByteArray(plain).insert(eoi, dht), c));
    EXPECT_TRUE(a.Samples == b.Samples);
    EXPECT_TRUE(a.Samples == c.Samples);
  }
}

// ---------------------------------------------------------------- hostile data

TEST(PdfJpegLimits, HugeFrameIsRefusedButReported)
{
  auto s = GreyLayout();
  s.Comps = {{1, 0}, {2, 0}, {3, 0}};
  s.Width = 65535;
  s.Height = 65535;
  const QByteArray data = TestBuildJpeg(s);
  TpdfJpegImage img;
  EXPECT_FALSE(PdfTryDecodeJpeg(data, img));
  EXPECT_TRUE(img.Samples.isEmpty());
  int32_t w = 0, h = 0, n = 0;
  EXPECT_TRUE(PdfJpegInfo(data, w, h, n));
  EXPECT_EQ(w, 65535);
  EXPECT_EQ(n, 3);
}

TEST(PdfJpegLimits, OversubscribedHuffmanTable)
{
  // 255 codes of length 2 and more: the code space overflows; decoding must stay in bounds.
  QByteArray d = TestBuildJpeg(GreyLayout());
  const qsizetype dht = MarkerAt(d, 0xC4);
  QByteArray table(1, '\0');
  QByteArray counts(16, '\xFF');
  table.append(counts).append(QByteArray(16 * 255, '\x03'));
  QByteArray seg;
  TestPutSegment(seg, 0xC4, table);
  d.insert(dht, seg);
  // The later DHT of the file replaces it; insert one after as well, replacing the DC table.
  d.insert(MarkerAt(d, 0xDA), seg);
  TpdfJpegImage img;
  EXPECT_TRUE(PdfTryDecodeJpeg(d, img));
  EXPECT_EQ(img.Samples.size(), 64);
}

// A progressive refinement scan whose spectral end lies past 63: the band ends at 63.
TEST(PdfJpegLimits, SpectralEndBeyond63)
{
  auto s = GreyLayout(-28);
  s.Sof = 0xC2;  // the builder's scan (Ss 0) is then a DC first scan
  auto acScan = [](uint8_t AAhAl) {
    QByteArray sos("\x01\x01\x00\x01\xFF", 5);
    sos.append(char(AAhAl));
    QByteArray out;
    TestPutSegment(out, 0xDA, sos);
    out.append('\x7F');  // "0": end of band (run 0), then fill bits
    return out;
  };
  // AC first (sets nothing), then a refinement whose end-of-band run refines 1 to Se.
  s.ExtraScans = acScan(0x01) + acScan(0x10);
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(s), img));
  EXPECT_EQ(img.Samples.size(), 64);
  EXPECT_EQ(int(uchar(img.Samples[0])), 100);
}

TEST(PdfJpegLimits, EndlessScansArePastTheBudget)
{
  // 100000 scans of a one-block image: the first set the sample to 100; the last one (to 178)
  // lies past the work budget and is ignored.
  auto s = GreyLayout(-28);
  s.ScanRepeats = 100000;
  s.ExtraScans = TestScanSegment({{1, 50}});
  TpdfJpegImage img;
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(s), img));
  EXPECT_EQ(int(uchar(img.Samples[0])), 100);
  // Within the budget the last scan counts.
  s.ScanRepeats = 3;
  ASSERT_TRUE(PdfTryDecodeJpeg(TestBuildJpeg(s), img));
  EXPECT_EQ(int(uchar(img.Samples[0])), 178);
}

// Whether position APos of a file lies in entropy-coded data (after a whole scan header).
bool InEntropyData(const QByteArray& AData, qsizetype APos)
{
  qsizetype last = -1;
  for (qsizetype i = 2; i + 1 < APos; ++i) {
    const uchar m = uchar(AData[i + 1]);
    if (uchar(AData[i]) == 0xFF && m != 0 && m != 0xFF && (m & 0xF8) != 0xD0) last = i;
  }
  if (last < 0 || uchar(AData[last + 1]) != 0xDA || last + 4 > AData.size()) return false;
  const qsizetype length = uchar(AData[last + 2]) << 8 | uchar(AData[last + 3]);
  return APos > last + 2 + length;
}

// Truncations and damaged bytes of real files: never a crash or a partial image; truncation in
// the entropy-coded data still gives the full-size image.
TEST(PdfJpegDamage, TruncatedAndCorruptFiles)
{
  QList<QByteArray> files = {FvTestReadFile(TestImages() + "/testorig.jpg")};
  if (FvTestHaveTool("cjpeg")) {
    for (const QStringList& args : {QStringList{"-progressive"}, QStringList{"-restart", "1B", "-sample", "1x1"},
                                    QStringList{"-progressive", "-grayscale"}}) {
      const TFvToolResult r = FvTestRunTool("cjpeg", args + QStringList{TestImages() + "/testorig.ppm"});
      ASSERT_EQ(r.ExitCode, 0);
      files << r.Stdout;
    }
  }
  for (const QByteArray& file : files) {
    ASSERT_FALSE(file.isEmpty());
    for (qsizetype len = 0; len < file.size(); len += 97) {
      TpdfJpegImage img;
      const bool ok = PdfTryDecodeJpeg(file.left(len), img);
      if (InEntropyData(file, len)) {
        ASSERT_TRUE(ok) << len;
        ASSERT_EQ(img.Width, 227);
        ASSERT_EQ(img.Height, 149);
      }
      ASSERT_EQ(img.Samples.size(), qsizetype(img.Width) * img.Height * img.Components) << len;
    }
    uint32_t state = 99;
    for (int round = 0; round < 200; ++round) {
      QByteArray bad = file;
      for (int i = 0; i < 4; ++i) {
        state = state * 1664525u + 1013904223u;
        bad[qsizetype((state >> 8) % uint32_t(bad.size()))] = char(state >> 24);
      }
      TpdfJpegImage img;
      if (PdfTryDecodeJpeg(bad, img)) {
        ASSERT_EQ(img.Samples.size(), qsizetype(img.Width) * img.Height * img.Components);
      } else {
        ASSERT_TRUE(img.Samples.isEmpty());
      }
    }
  }
}

}  // namespace
