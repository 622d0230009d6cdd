// PNG decoding checked against ImageMagick, refused PNGs, the JPEG header reader, image
// XObjects and the PNG encoder.
#include "pdf/write/Folvane.Images.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/write/tests/Write.TestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A pattern that reaches every sample value and differs per channel.
int Pattern(int X, int Y, int C, int AMax)
{
  // The result lies in 0..AMax: X = 1, Y = 2, C = 0 gives 35 at 8 bits and 35 % 2 = 1 at one bit.
  // Without the factor 997, a 13 x 11 image would stay below 422 and hardly touch the high byte of
  // 16-bit samples; with it, 35 becomes 34895.
  return (X * 7 + Y * 13 + C * 29 + X * Y) * (AMax > 255 ? 997 : 1) % (AMax + 1);
}

QByteArray Palette(int ACount)
{
  QByteArray p;
  // The values wrap at 256: entry 7 is 259 - 256 = 3, 178, 49. As 37 is odd, the first 256 entries
  // all differ in red, so a wrong index shows up as a wrong colour.
  for (int i = 0; i < ACount; ++i) p.append(char(i * 37)).append(char(255 - i * 11)).append(char(i * i));
  return p;
}

// The decoded image as 8-bit RGBA, the form ImageMagick is asked for.
QByteArray ToRgba(const TpdfImage& I)
{
  QByteArray out;
  const int64_t n = int64_t(I.Width) * I.Height;
  for (int64_t i = 0; i < n; ++i) {
    uint8_t r, g, b;
    // The palette is tested before the component count, because the samples are then indexes and
    // not grey values.
    if (!I.Palette.isEmpty()) {
      // Without the cast an index above 127 could turn negative where char is signed.
      const int idx = uint8_t(I.Data[qsizetype(i)]);
      r = uint8_t(I.Palette[idx * 3]);
      g = uint8_t(I.Palette[idx * 3 + 1]);
      b = uint8_t(I.Palette[idx * 3 + 2]);
    } else if (I.Components == 1) {
      r = g = b = uint8_t(I.Data[qsizetype(i)]);
    } else {
      r = uint8_t(I.Data[qsizetype(i * 3)]);
      g = uint8_t(I.Data[qsizetype(i * 3 + 1)]);
      b = uint8_t(I.Data[qsizetype(i * 3 + 2)]);
    }
    // Images without an alpha plane count as opaque, matching the RGBA output they are compared
    // with.
    out.append(char(r)).append(char(g)).append(char(b)).append(I.Alpha.isEmpty() ? char(255) : I.Alpha[qsizetype(i)]);
  }
  return out;
}

// ImageMagick's RGBA of the file at 16 bits, reduced to the high bytes (the decoder's rule).
QByteArray MagickRgba(const QByteArray& APng)
{
  // 16 bits, high byte first, puts the byte the decoder keeps at the front of each pair. Asking
  // for 8 bits would leave the reduction to the tool's own rounding.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("convert"), {QStringLiteral("png:-"), QStringLiteral("-depth"),
                                                                    QStringLiteral("16"), QStringLiteral("-endian"),
                                                                    QStringLiteral("MSB"), QStringLiteral("rgba:-")}, APng);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  QByteArray out;
  // Keeps every other byte, so a sample 0x1234 becomes 0x12.
  for (qsizetype i = 0; i + 1 < r.Stdout.size(); i += 2) out.append(r.Stdout[i]);
  return out;
}

// The default width of 13 does not fill whole bytes at low depths: a row of 1-bit samples takes 2
// bytes with 3 bits unused, which exercises the row padding.
struct TPngCase {
  const char* Name;
  int ColorType;
  int Depth;
  bool Interlace;
  int PaletteSize;  // PLTE entries (palette images)
  // The meaning follows the colour type: one 16-bit grey sample, three 16-bit RGB samples, or one
  // alpha byte per palette entry.
  QByteArray Trns;
  int Width = 13;
  int Height = 11;
};

class PdfPngMagickTest : public testing::TestWithParam<TPngCase> {};

TEST_P(PdfPngMagickTest, DecodesLikeImageMagick)
{
  FV_REQUIRE_TOOL("convert");
  const TPngCase& c = GetParam();
  TTestPng p;
  p.Width = c.Width;
  p.Height = c.Height;
  p.ColorType = c.ColorType;
  p.Depth = c.Depth;
  p.Interlace = c.Interlace;
  if (c.PaletteSize) p.Palette = Palette(c.PaletteSize);
  p.Trns = c.Trns;
  // Palette images are limited by their entries and not by the depth: 11 entries allow indexes 0
  // to 10, although 4 bits could hold 15.
  const int max = c.ColorType == 3 ? c.PaletteSize - 1 : (1 << c.Depth) - 1;
  const QByteArray png = TestEncodePng(p, [&](int X, int Y, int C) { return Pattern(X, Y, C, max); });
  TpdfImage image;
  ASSERT_TRUE(PdfDecodePng(png, image));
  EXPECT_EQ(image.Width, c.Width);
  EXPECT_EQ(image.Height, c.Height);
  // Expected for every depth: low depths are widened and 16-bit samples are cut to their high
  // byte.
  EXPECT_EQ(image.BitsPerComponent, 8);
  EXPECT_EQ(ToRgba(image), MagickRgba(png));
}

// The transparent colours are values Pattern really produces. At X = 1, Y = 0 it gives 7 for grey
// and 7, 36, 65 for RGB, which are 0x07, 0x24 and 0x41, so at least that pixel must become
// transparent. The small interlaced sizes leave passes empty: a single pixel fills only the first
// of the seven, and an image 3 rows high has nothing in the third, which starts at row 4.
const TPngCase kPngCases[] = {
    {"Gray1", 0, 1, false, 0, {}},
    {"Gray2", 0, 2, false, 0, {}},
    {"Gray4", 0, 4, false, 0, {}},
    {"Gray8", 0, 8, false, 0, {}},
    {"Gray16", 0, 16, false, 0, {}},
    {"Gray1Interlaced", 0, 1, true, 0, {}},
    {"Gray8Interlaced", 0, 8, true, 0, {}},
    {"Gray8Transparent", 0, 8, false, 0, QByteArray("\x00\x07", 2)},
    {"GrayAlpha8", 4, 8, false, 0, {}},
    {"GrayAlpha16", 4, 16, false, 0, {}},
    {"Rgb8", 2, 8, false, 0, {}},
    {"Rgb16", 2, 16, false, 0, {}},
    {"Rgb16Interlaced", 2, 16, true, 0, {}},
    {"Rgb8Transparent", 2, 8, false, 0, QByteArray("\x00\x07\x00\x24\x00\x41", 6)},
    {"Rgba8", 6, 8, false, 0, {}},
    {"Rgba16", 6, 16, false, 0, {}},
    {"Rgba8Interlaced", 6, 8, true, 0, {}},
    {"Palette1", 3, 1, false, 2, {}},
    {"Palette2", 3, 2, false, 4, {}},
    {"Palette4", 3, 4, false, 16, {}},
    {"Palette8", 3, 8, false, 200, {}},
    {"Palette4Interlaced", 3, 4, true, 11, {}},
    {"PaletteTrns", 3, 2, false, 4, QByteArray("\x00\x80", 2)},
    {"OnePixelInterlaced", 2, 8, true, 0, {}, 1, 1},
    {"WideInterlaced", 0, 2, true, 0, {}, 37, 3},
};
// The case names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Write, PdfPngMagickTest, testing::ValuesIn(kPngCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfPngTest, PaletteWithShortTrnsGetsOpaqueRest)
{
  TTestPng p{4, 1, 3, 2, false, Palette(4), QByteArray("\x10\x20", 2)};
  TpdfImage image;
  ASSERT_TRUE(PdfDecodePng(TestEncodePng(p, [](int X, int, int) { return X; }), image));
  // Transparency in a palette image makes the decoder expand it to RGB with a separate alpha
  // plane, so no palette remains.
  EXPECT_EQ(image.Components, 3);
  EXPECT_TRUE(image.Palette.isEmpty());
  // The pixels are indexes 0 to 3, but only two alpha values are given; entries 2 and 3 count as
  // opaque.
  EXPECT_EQ(image.Alpha, QByteArray("\x10\x20\xFF\xFF", 4));
}

TEST(PdfPngTest, TruncatedDataLeavesTheLowerRowsBlack)
{
  TTestPng p{8, 8, 0, 8, false, {}, {}};
  QByteArray png = TestEncodePng(p, [](int, int, int) { return 200; });
  // Rebuild with only the first two rows of image data.
  QByteArray raw;
  // Each row is a filter byte of 0 followed by its 8 samples.
  for (int y = 0; y < 2; ++y) raw.append('\0').append(QByteArray(8, char(200)));
  // Keeps the 8-byte signature and the 25-byte IHDR chunk: length 4, type 4, data 13, checksum 4.
  // The header thus still promises 8 rows.
  QByteArray out = png.left(8 + 25);
  uLongf len = compressBound(uLong(raw.size()));
  QByteArray z(qsizetype(len), '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 6);
  // compress2 has put the real size into len; the unused rest of the buffer must not end up in the
  // chunk.
  z.resize(qsizetype(len));
  TestPngChunk(out, "IDAT", z);
  TestPngChunk(out, "IEND", {});
  TpdfImage image;
  ASSERT_TRUE(PdfDecodePng(out, image));
  EXPECT_EQ(image.Data.left(16), QByteArray(16, char(200)));
  // Two rows of 8 samples arrived, so the other 6 * 8 = 48 must be zero.
  EXPECT_EQ(image.Data.mid(16), QByteArray(48, '\0'));
}

// Bad files are refused by PdfLoadImage with EpdfError, never read out of bounds.
struct TBadPngCase {
  const char* Name;
  // A function, so that each file is built when its test runs and not while the table is
  // initialised.
  std::function<QByteArray()> Make;
};

QByteArray WithHeader(uint32_t W, uint32_t H, int ADepth, int AColorType, int AIhdrLength = 13)
{
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  for (uint32_t v : {W, H})
    for (int s = 24; s >= 0; s -= 8) ihdr.append(char(v >> s));
  ihdr.append(char(ADepth)).append(char(AColorType)).append(3, '\0');
  // A length below 13 cuts the header short while the chunk around it is still written.
  TestPngChunk(out, "IHDR", ihdr.left(AIhdrLength));
  TestPngChunk(out, "IDAT", QByteArray::fromHex("789c030000000001"));
  TestPngChunk(out, "IEND", {});
  return out;
}

class PdfBadPngTest : public testing::TestWithParam<TBadPngCase> {};

TEST_P(PdfBadPngTest, RaisesEpdfError)
{
  EXPECT_THROW(PdfLoadImage(GetParam().Make()), EpdfError);
}

// Most cases spoil one header field. 0x7FFFFFFF squared times 4 channels comes close to 2^64, so a
// signed 64-bit size would overflow; 100000 x 100000 fits the number range but means 10^10 pixels.
// 0x80000001 is above the PNG limit of 2^31 - 1 and would be negative as a signed 32-bit width.
const TBadPngCase kBadPngCases[] = {
    {"NotAnImage", [] { return QByteArray("GIF89a........"); }},
    {"SignatureOnly", [] { return QByteArray("\x89PNG\r\n\x1a\n\0", 9); }},
    {"ShortHeader", [] { return WithHeader(4, 4, 8, 0, 9); }},
    {"ZeroWidth", [] { return WithHeader(0, 4, 8, 0); }},
    {"BadDepth", [] { return WithHeader(4, 4, 3, 0); }},
    {"PaletteOf16Bits", [] { return WithHeader(4, 4, 16, 3); }},
    {"BadColorType", [] { return WithHeader(4, 4, 8, 5); }},
    {"HugeDimensions", [] { return WithHeader(0x7FFFFFFF, 0x7FFFFFFF, 8, 6); }},
    {"TooManyPixels", [] { return WithHeader(100000, 100000, 1, 0); }},
    {"WidthPast31Bits", [] { return WithHeader(0x80000001u, 1, 8, 0); }},
    {"NoImageData", [] {
       QByteArray b = WithHeader(4, 4, 8, 0);
       // Cuts right after the IHDR chunk, at byte 33.
       return b.left(8 + 25);
     }},
    {"ChunkLengthPastEnd", [] {
       QByteArray b = WithHeader(4, 4, 8, 0);
       // The length 8 becomes 0xFF000008, far beyond the end of the file and negative if read as a
       // signed 32-bit number.
       b[8 + 25] = char(0xFF);  // the IDAT length
       return b;
     }},
};
INSTANTIATE_TEST_SUITE_P(Write, PdfBadPngTest, testing::ValuesIn(kBadPngCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ------------------------------------------------------------------------------------ JPEG

QByteArray TestJpeg(uint8_t ASof, int AComponents, bool AAdobe, int AWidth = 40)
{
  // Builds markers and a frame header without any scan data, so the result suits code that reads
  // only the header.
  QByteArray j = QByteArray::fromHex("ffd8");
  j += QByteArray::fromHex("ffe000104a46494600010100000100010000");
  if (AAdobe) j += QByteArray::fromHex("ffee000e41646f626500640000000002");
  QByteArray sof = QByteArray::fromHex("ff");
  // The segment length counts its own two bytes: 8 + 3 * 4 = 20 for four components.
  sof.append(char(ASof)).append('\0').append(char(8 + 3 * AComponents)).append(char(8));
  sof.append('\0').append(char(30)).append(char(AWidth >> 8)).append(char(AWidth & 0xFF)).append(char(AComponents));
  for (int c = 0; c < AComponents; ++c) sof.append(char(c + 1)).append(char(0x11)).append('\0');
  j += sof + QByteArray::fromHex("ffd9");
  return j;
}

TEST(PdfJpegTest, ReadsTheCorpusFileHeader)
{
  const QByteArray data = FvTestReadFile(FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages/testorig.jpg");
  if (data.isEmpty()) FV_TEST_MISSING("corpus missing");
  TpdfImage image = PdfLoadImage(data);
  EXPECT_EQ(image.Kind, ikJpeg);
  EXPECT_EQ(image.Width, 227);
  EXPECT_EQ(image.Height, 149);
  EXPECT_EQ(image.Components, 3);
  EXPECT_EQ(image.BitsPerComponent, 8);
  // The file's bytes are kept unchanged, since a PDF can hold a JPEG as it is under the DCTDecode
  // filter.
  EXPECT_EQ(image.Data, data);
}

TEST(PdfJpegTest, AdobeCmykGetsInvertedDecode)
{
  TpdfDocument doc;
  TpdfImage cmyk, rgb, progressive;
  ASSERT_TRUE(PdfReadJpegImage(TestJpeg(0xC0, 4, true), cmyk));
  ASSERT_TRUE(PdfReadJpegImage(TestJpeg(0xC0, 3, true), rgb));
  // 0xC2 marks a progressive frame, which must be accepted like the baseline frame 0xC0.
  ASSERT_TRUE(PdfReadJpegImage(TestJpeg(0xC2, 3, false), progressive));
  EXPECT_TRUE(cmyk.AdobeInverted);
  EXPECT_FALSE(progressive.AdobeInverted);
  auto* c = PdfResolveStream(doc, doc.GetObject(PdfAddImageXObject(doc, cmyk)));
  auto* r = PdfResolveStream(doc, doc.GetObject(PdfAddImageXObject(doc, rgb)));
  // One reversed pair per component turns the inverted inks back. The RGB image also carries the
  // Adobe marker but must not get the entry.
  EXPECT_EQ(c->Dict()->Get("Decode")->ToPdfString(), QStringLiteral("[1 0 1 0 1 0 1 0]"));
  EXPECT_EQ(c->Dict()->NameValue("ColorSpace"), QStringLiteral("DeviceCMYK"));
  EXPECT_EQ(r->Dict()->Get("Decode"), nullptr);
  EXPECT_EQ(r->Dict()->NameValue("Filter"), QStringLiteral("DCTDecode"));
}

TEST(PdfJpegTest, RefusesZeroWidthAndHuffmanTableMarker)
{
  TpdfImage image;
  EXPECT_FALSE(PdfReadJpegImage(TestJpeg(0xC0, 3, false, 0), image));
  // 0xC4 lies among the frame markers by number but introduces Huffman tables, so testing only the
  // range 0xC0 to 0xCF would misread it.
  EXPECT_FALSE(PdfReadJpegImage(TestJpeg(0xC4, 3, false), image));
  EXPECT_FALSE(PdfReadJpegImage(QByteArray::fromHex("ffd8ff"), image));
}

// ------------------------------------------------------------------------------ XObjects, encoder

TEST(PdfImageXObjectTest, PaletteBecomesIndexedAndAlphaASoftMask)
{
  TpdfDocument doc;
  TpdfImage pal;
  ASSERT_TRUE(PdfDecodePng(TestEncodePng({3, 2, 3, 8, false, Palette(3), {}}, [](int X, int, int) { return X; }), pal));
  auto* s = PdfResolveStream(doc, doc.GetObject(PdfAddImageXObject(doc, pal)));
  // The 2 is the highest index of three entries. Palette entry 0 starts with the bytes 00 and FF,
  // hence the cut text "<00F".
  EXPECT_EQ(s->Dict()->Get("ColorSpace")->ToPdfString().left(27), QStringLiteral("[/Indexed /DeviceRGB 2 <00F"));
  EXPECT_EQ(doc.StreamData(s), QByteArray("\0\1\2\0\1\2", 6));

  TpdfImage rgba;
  ASSERT_TRUE(PdfDecodePng(TestEncodePng({2, 2, 6, 8, false, {}, {}}, [](int X, int, int C) { return C == 3 ? 100 + X : 7; }), rgba));
  auto* m = PdfResolveStream(doc, doc.GetObject(PdfAddImageXObject(doc, rgba)));
  TpdfStream* mask = PdfResolveStream(doc, m->Dict()->Get("SMask"));
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Dict()->NameValue("ColorSpace"), QStringLiteral("DeviceGray"));
  // Alpha is 100 + X, so each of the two rows gives 0x64 and 0x65.
  EXPECT_EQ(doc.StreamData(mask), QByteArray("\x64\x65\x64\x65", 4));
}

TEST(PdfImageXObjectTest, OversizedPaletteIsCutTo256Entries)
{
  TpdfImage image;
  // 300 entries and a stray byte make 901 bytes; the decoder must keep 256 * 3 = 768, and the
  // highest index is then 255.
  QByteArray palette = Palette(300);
  palette.append('\x01');
  ASSERT_TRUE(PdfDecodePng(TestEncodePng({2, 1, 3, 8, false, palette, {}}, [](int X, int, int) { return X; }), image));
  EXPECT_EQ(image.Palette.size(), 768);
  TpdfDocument doc;
  auto* s = PdfResolveStream(doc, doc.GetObject(PdfAddImageXObject(doc, image)));
  EXPECT_TRUE(s->Dict()->Get("ColorSpace")->ToPdfString().startsWith(QStringLiteral("[/Indexed /DeviceRGB 255 <")));
}

TEST(PdfEncodePngTest, OpaquePixelsGiveRgbWithoutPhys)
{
  const QByteArray opaque = QByteArray::fromHex("ff0000ff00ff00ff0000ffffffffffff");
  const QByteArray png = PdfEncodePng(2, 2, opaque, 0);
  // Offset 25 is the signature (8), chunk length and type (8), width and height (8) and the depth
  // (1). The value 2 means RGB and 6 RGB with alpha.
  EXPECT_EQ(uint8_t(png[25]), 2);  // colour type
  EXPECT_FALSE(png.contains("pHYs"));
  TpdfImage back;
  ASSERT_TRUE(PdfDecodePng(png, back));
  EXPECT_EQ(back.Data, QByteArray::fromHex("ff000000ff000000ffffffff"));
  EXPECT_TRUE(back.Alpha.isEmpty());

  // A single pixel below full opacity is enough to need the alpha channel; here there are two,
  // 0x80 and 0x00.
  const QByteArray withAlpha = PdfEncodePng(2, 2, QByteArray::fromHex("ff00008000ff00ff0000ffffffffff00"), 300);
  EXPECT_EQ(uint8_t(withAlpha[25]), 6);
  const qsizetype phys = withAlpha.indexOf("pHYs");
  ASSERT_GT(phys, 0);
  // 300 dpi / 0.0254 = 11811 pixels per metre, 0x2E23, for both axes; the last byte 1 gives the
  // metre as unit.
  EXPECT_EQ(withAlpha.mid(phys + 4, 9), QByteArray::fromHex("00002e2300002e2301"));  // 11811 px/m
  ASSERT_TRUE(PdfDecodePng(withAlpha, back));
  EXPECT_EQ(back.Alpha, QByteArray::fromHex("80ffff00"));
}

TEST(PdfEncodePngTest, ImageMagickReadsTheFile)
{
  FV_REQUIRE_TOOL("convert");
  QByteArray pixels;
  // Pixel 0 has alpha 0 but green 255, so the comparison also proves that colours under
  // transparent pixels survive. An 8-bit value such as 0x80 widens to 0x8080, whose high byte is
  // the original.
  for (int i = 0; i < 5 * 3; ++i) pixels.append(char(i * 17)).append(char(255 - i)).append(char(i)).append(char(i * 16));
  EXPECT_EQ(MagickRgba(PdfEncodePng(5, 3, pixels, 96)), pixels);
}

}  // namespace
