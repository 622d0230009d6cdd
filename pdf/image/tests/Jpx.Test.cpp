// JPEG 2000 decoder pieces on small generated inputs: JP2 boxes, header checks, tile output
// without data, the 1-D wavelet edge cases, tag trees and the public entry's colour handling.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace FvJpx;

namespace {

// Big-endian, as JPEG 2000 markers and boxes store numbers. Bits above the low 16 are dropped, so
// 0x1234 becomes the bytes 12 34.
void Put16(QByteArray& A, uint32_t V) { A.append(char(V >> 8)).append(char(V)); }
void Put32(QByteArray& A, uint32_t V) { Put16(A, V >> 16); Put16(A, V & 0xFFFF); }

// The length field counts its own eight header bytes: contents of 5 bytes give 13. AType must have
// at least four characters, since exactly four are copied.
QByteArray Box(const char* AType, const QByteArray& AContents)
{
  QByteArray b;
  Put32(b, uint32_t(AContents.size() + 8));
  b.append(AType, 4).append(AContents);
  return b;
}

// The defaults give a valid 4 x 2 image, so a test names only the field it changes. Designated
// initialisers must follow the order of declaration here.
struct TSizOptions {
  int32_t W = 4, H = 2;
  int32_t Comps = 1;
  // The top bit marks signed samples and the low seven hold the depth minus 1: 0x25 is 38 bits,
  // 0x87 is signed 8 bits.
  uint8_t Ssiz = 7;  // 8 bits unsigned
  uint8_t Dx = 1, Dy = 1;
  uint8_t CbW = 4, CbH = 4;  // code-block exponents minus 2
  uint8_t CbStyle = 0;
  uint8_t Levels = 1;
  int32_t TileW = 0;  // 0: one tile
};

// SOC, SIZ, COD and QCD of a one-tile image; reversible, no quantisation.
QByteArray MainHeader(const TSizOptions& A)
{
  QByteArray cs("\xFF\x4F", 2);
  QByteArray siz;
  Put16(siz, 0);
  // Tiles are as high as the image and so form a single row: W = 65536 with TileW = 1 gives 65536
  // tiles.
  const uint32_t tw = uint32_t(A.TileW ? A.TileW : A.W);
  // The order is fixed: image size, image offset, tile size, tile offset, each as a horizontal and
  // vertical pair.
  for (uint32_t v : {uint32_t(A.W), uint32_t(A.H), 0u, 0u, tw, uint32_t(A.H), 0u, 0u}) Put32(siz, v);
  Put16(siz, uint32_t(A.Comps));
  for (int32_t c = 0; c < A.Comps; ++c) siz.append(char(A.Ssiz)).append(char(A.Dx)).append(char(A.Dy));
  cs.append("\xFF\x51", 2);
  // A segment length counts its own two bytes but not the marker. With one component siz holds 39
  // bytes and the field says 41.
  Put16(cs, uint32_t(siz.size() + 2));
  cs.append(siz);
  // The first five bytes are no precincts or SOP/EPH markers, LRCP progression, one layer and no
  // component transform. The closing 1 selects the reversible 5/3 wavelet.
  const QByteArray cod = QByteArray("\x00\x00\x00\x01\x00", 5) + char(A.Levels) + char(A.CbW) +
                         char(A.CbH) + char(A.CbStyle) + '\x01';
  cs.append("\xFF\x52", 2);
  Put16(cs, uint32_t(cod.size() + 2));
  cs.append(cod);
  QByteArray qcd(1, char(0x40));  // two guard bits, no quantisation
  // One entry per subband, the low-pass band plus three for each level: the default single level
  // needs 4. The exponent 9 sits in the upper five bits.
  for (int i = 0; i < 1 + 3 * A.Levels; ++i) qcd.append(char(9 << 3));
  cs.append("\xFF\x5C", 2);
  Put16(cs, uint32_t(qcd.size() + 2));
  cs.append(qcd);
  return cs;
}

QByteArray EmptyTilePart()
{
  QByteArray t("\xFF\x90", 2);
  Put16(t, 10);
  Put16(t, 0);
  // The tile-part length runs from the first byte of the SOT marker: 12 bytes of SOT segment and 2
  // of SOD.
  Put32(t, 14);  // SOT and SOD only: the tile carries no data
  t.append('\0').append('\1').append("\xFF\x93", 2);
  return t;
}

// An empty string means the stream decoded. Only EpdfJpxError is turned into text; another
// exception type leaves the function and fails the calling test.
QString DecodeError(const QByteArray& ACs)
{
  TJpxDecoder dec(ACs);
  try {
    dec.Decode();
  } catch (const EpdfJpxError& e) {
    return e.Message();
  }
  return QString();
}

TEST(JpxBoxes, ReadsColourPaletteMappingAndOpacity)
{
  QByteArray pclr;
  Put16(pclr, 2);
  // Each byte is a column's depth minus 1, with the top bit for signed. 0x8B is thus a signed
  // 12-bit column, yet its entry 0x0FFF is expected as 4095, without sign extension.
  pclr.append(char(3)).append(char(7)).append(char(7)).append(char(0x8B));  // 8, 8, 12 bits
  pclr.append("\x01\x02\x0F\xFF", 4).append("\x03\x04\x00\x05", 4);
  // Four bytes per channel: component (16 bits), mapping type, palette column. Both channels take
  // component 0 through the palette, to columns 0 and 2.
  QByteArray cmap("\x00\x00\x01\x00\x00\x00\x01\x02", 8);
  QByteArray cdef;
  // One definition follows: channel 1 has type 1, opacity, and association 0, the whole image.
  Put16(cdef, 1);
  Put16(cdef, 1);
  Put16(cdef, 1);
  Put16(cdef, 0);
  // The first colr box uses method 4 and carries no enumerated space; the second uses method 1
  // with 0x11, so EnumCs must end up as 17.
  const QByteArray jp2h = Box("jp2h", Box("colr", QByteArray("\x04\x00\x00", 3)) +
                                          Box("colr", QByteArray("\x01\x00\x00\x00\x00\x00\x11", 7)) +
                                          Box("pclr", pclr) + Box("cmap", cmap) + Box("cdef", cdef));
  QByteArray file = Box("jP  ", "\r\n\x87\n") + jp2h + Box("jp2c", "first");
  // The last box with LBox 0 runs to the end of the file and replaces the first codestream.
  file.append(QByteArray("\0\0\0\0jp2c", 8)).append("second");
  TJp2Info info;
  ReadBoxes(file, 0, file.size(), info);
  EXPECT_EQ(info.EnumCs, 17);
  EXPECT_EQ(info.Codestream, QByteArray("second"));
  ASSERT_EQ(info.Palette.size(), 2u);
  EXPECT_EQ(info.PalDepth, (std::vector<int32_t>{8, 8, 12}));
  EXPECT_EQ(info.Palette[0], (std::vector<int32_t>{1, 2, 0x0FFF}));
  EXPECT_EQ(info.Palette[1], (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(info.CmapCol, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(info.CmapType, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(info.AlphaChannel, 1);
}

TEST(JpxBoxes, ClampsBoxRunningPastTheEnd)
{
  QByteArray file = Box("jP  ", "\r\n\x87\n");
  // The box claims 0x1000 = 4096 bytes, but only its header and three bytes of contents are there.
  file.append(QByteArray("\x00\x00\x10\x00jp2c", 8)).append("abc");
  TJp2Info info;
  ReadBoxes(file, 0, file.size(), info);
  EXPECT_EQ(info.Codestream, QByteArray("abc"));
}

// An empty Error marks a header that must be accepted, so cases can sit on both sides of a limit.
struct THeaderCase {
  const char* Name;
  TSizOptions Siz;
  QString Error;
};

TEST(JpxHeaders, RejectsInvalidHeaders)
{
  const QString kHtj2k = "JPEG 2000: HTJ2K-Codestreams (Teil 15) werden nicht unterstützt";
  // The code-block cases straddle the limit on area: exponents 10 and 2 give 1024 x 4 = 4096
  // samples and pass, while 10 and 3 give 8192 and fail.
  const THeaderCase cases[] = {
      {"ok", {}, QString()},
      {"too_many_components", {.Comps = 16385}, "JPEG 2000: ungültiger SIZ-Abschnitt"},
      {"zero_subsampling", {.Dx = 0}, "JPEG 2000: ungültige Komponente"},
      {"depth_39", {.Ssiz = 0x26}, "JPEG 2000: ungültige Komponente"},
      {"depth_38", {.Ssiz = 0x25}, QString()},
      {"codeblock_10_2", {.CbW = 8, .CbH = 0}, QString()},
      {"codeblock_10_3", {.CbW = 8, .CbH = 1}, "JPEG 2000: ungültige Code-Block-Größe"},
      {"levels_33", {.Levels = 33}, "JPEG 2000: zu viele Zerlegungsstufen"},
      {"tiles_65536", {.W = 65536, .TileW = 1}, "JPEG 2000: ungültige Kachelung"},
      // Each tile copies the parameters of every component: their product is bounded.
      {"tiles_times_components", {.W = 100, .Comps = 16384, .TileW = 1}, "JPEG 2000: ungültige Kachelung"},
      {"high_throughput_blocks", {.CbStyle = 0x40}, kHtj2k},
  };
  for (const THeaderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeError(MainHeader(c.Siz) + "\xFF\xD9"), c.Error);
  }
  EXPECT_EQ(DecodeError(QByteArray("\xFF\x51\x00\x00", 4)), "JPEG 2000: kein SOC");
  EXPECT_EQ(DecodeError(QByteArray("\xFF\x4F\xFF\x90\x00\x0A", 6)), "JPEG 2000: SIZ fehlt");
  QByteArray coc = MainHeader({.Comps = 3});
  // The component index is 3, but three components are numbered 0 to 2.
  coc.append(QByteArray("\xFF\x53\x00\x09\x03\x00\x01\x04\x04\x00\x01\xFF\xD9", 13));
  EXPECT_EQ(DecodeError(coc), "JPEG 2000: COC für unbekannte Komponente");
  QByteArray longSeg = MainHeader({});
  // The length says 256 bytes, while the data ends right after the length field.
  longSeg.append(QByteArray("\xFF\x64\x01\x00", 4));
  EXPECT_EQ(DecodeError(longSeg), "JPEG 2000: Abschnitt zu lang");
  // A CAP segment announcing Part 15 refuses the stream even before any COD says so.
  QByteArray cap = MainHeader({});
  // The capability word is 0x00020000; Part 15 is flagged by bit 32 - 15 = 17.
  cap.append(QByteArray("\xFF\x50\x00\x08\x00\x02\x00\x00\x00\x00\xFF\xD9", 12));
  EXPECT_EQ(DecodeError(cap), kHtj2k);
  TpdfJpxImage img;
  EXPECT_FALSE(PdfTryDecodeJpx(cap, img));
}

TEST(JpxHeaders, SegmentlessMarkersAreSkipped)
{
  // 0xFF30 has no length field. Reading one would take the following FF D9 as a length of 65497
  // and run past the end.
  const QByteArray cs = MainHeader({}) + QByteArray("\xFF\x30\xFF\xD9", 4);
  EXPECT_EQ(DecodeError(cs), QString());
}

TEST(JpxTiles, EmptyImageIsZeroAndEmptyTileIsAtDcLevel)
{
  TJpxDecoder noTiles(MainHeader({}) + "\xFF\xD9");
  noTiles.Decode();
  // With no tile-part nothing writes the 4 x 2 output, so it keeps its zeros. A tile without data
  // is still reconstructed, and the level shift lifts its zero coefficients to 2^7 = 128.
  EXPECT_EQ(noTiles.FOut[0], std::vector<int32_t>(8, 0));
  TJpxDecoder empty(MainHeader({}) + EmptyTilePart() + "\xFF\xD9");
  empty.Decode();
  EXPECT_EQ(empty.FOut[0], std::vector<int32_t>(8, 128));
  // A signed component comes out offset by half its range as well.
  TJpxDecoder sgn(MainHeader({.Ssiz = 0x87}) + EmptyTilePart() + "\xFF\xD9");
  sgn.Decode();
  EXPECT_EQ(sgn.FOut[0], std::vector<int32_t>(8, 128));
}

// A lone sample at an odd coordinate is a high-pass one and is halved; at an even coordinate it
// passes unchanged. The integer version rounds toward zero: -7 gives -3, where an arithmetic shift
// would give -4.
TEST(JpxWavelet, SingleSampleAtOddCoordinateIsHalved)
{
  int32_t a[] = {7}, b[] = {-7}, c[] = {7};
  Idwt53(a, 3, 4);
  Idwt53(b, 3, 4);
  Idwt53(c, 2, 3);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(b[0], -3);
  EXPECT_EQ(c[0], 7);
  float f[] = {7.0f};
  Idwt97(f, 5, 6);
  EXPECT_FLOAT_EQ(f[0], 3.5f);
}

TEST(JpxTagTree, DecodesValuesAgainstThresholds)
{
  // Leaves 0 and 1 of a 2 x 1 tree with values 0 and 1: root 0 (bit 1), leaf 0 is 0 (bit 1).
  TBitReader bits;
  bits.Data = QByteArray("\xC0\x00", 2);  // 1 1 0 ...
  bits.Stop = 2;
  TTagTree tree(2, 1);
  EXPECT_TRUE(tree.Decode(bits, 0, 1));
  EXPECT_FALSE(tree.Decode(bits, 1, 1));  // reads 0: leaf 1 is at least 1
  // The first call used two bits, root and leaf 0. The second finds the root known and reads one
  // more, so all three come from the first byte.
  EXPECT_EQ(bits.Pos, 1);
}

TEST(JpxImage, PaletteAlphaAndColourSpace)
{
  // One 8-bit component of index 0 everywhere (no tile-part), mapped through a palette.
  QByteArray pclr;
  Put16(pclr, 2);
  pclr.append(char(3)).append(char(7)).append(char(7)).append(char(0x0B));  // 8, 8, 12 bits
  pclr.append("\x10\x20\x0F\xFF", 4).append("\x30\x40\x08\x00", 4);
  // Three channels, all from component 0 through palette columns 0, 1 and 2. The cdef box then
  // makes channel 2 the opacity, which leaves two colour components.
  const QByteArray cmap("\x00\x00\x01\x00\x00\x00\x01\x01\x00\x00\x01\x02", 12);
  QByteArray cdef;
  Put16(cdef, 1);
  for (uint32_t v : {2u, 1u, 0u}) Put16(cdef, v);
  const QByteArray cs = MainHeader({}) + "\xFF\xD9";
  const QByteArray file = Box("jP  ", "\r\n\x87\n") +
                          Box("jp2h", Box("pclr", pclr) + Box("cmap", cmap) + Box("cdef", cdef)) +
                          Box("jp2c", cs);
  TpdfJpxImage img;
  ASSERT_TRUE(PdfTryDecodeJpx(file, img));
  EXPECT_EQ(img.Width, 4);
  EXPECT_EQ(img.Height, 2);
  EXPECT_EQ(img.Components, 2);
  EXPECT_EQ(img.ColorSpace, QString());  // two colour channels name no device space
  EXPECT_EQ(img.Samples.left(2), QByteArray("\x10\x20", 2));
  EXPECT_EQ(img.Alpha, QByteArray(8, char(0xFF)));  // 12-bit 4095 becomes 255

  TpdfJpxImage raw;
  // A bare codestream has no colr box, so the colour space follows from the three components. 4 x
  // 2 x 3 gives the 24 samples.
  ASSERT_TRUE(PdfTryDecodeJpx(MainHeader({.Comps = 3}) + EmptyTilePart() + "\xFF\xD9", raw));
  EXPECT_EQ(raw.ColorSpace, "DeviceRGB");
  EXPECT_TRUE(raw.IccProfile.isEmpty());
  EXPECT_EQ(raw.Samples, QByteArray(24, char(128)));
}

TEST(JpxImage, SyccIsConvertedAndEnumeratedSpaceWins)
{
  // No tile-part: every sample 0, so Cb = Cr = -128 after removing the offset.
  const QByteArray cs = MainHeader({.Comps = 3, .Dx = 2, .Dy = 2}) + "\xFF\xD9";
  auto jp2 = [&](uint8_t AEnum) {
    return Box("jP  ", "\r\n\x87\n") +
           Box("jp2h", Box("colr", QByteArray("\x01\x00\x00\x00\x00\x00", 6) + char(AEnum))) +
           Box("jp2c", cs);
  };
  TpdfJpxImage sycc;
  ASSERT_TRUE(PdfTryDecodeJpx(jp2(18), sycc));
  EXPECT_EQ(sycc.ColorSpace, "DeviceRGB");
  // With Y = 0, red and blue fall below zero and clamp to 0; green is 135.46, which becomes 135 =
  // 0x87.
  EXPECT_EQ(sycc.Samples.left(3), QByteArray("\x00\x87\x00", 3));  // G = 0.344136 * 128 + 0.714136 * 128
  TpdfJpxImage grey;
  ASSERT_TRUE(PdfTryDecodeJpx(jp2(17), grey));
  EXPECT_EQ(grey.ColorSpace, "DeviceGray");
  // The enumerated grey names the colour space although the codestream has three components, and
  // their count is left as it is.
  EXPECT_EQ(grey.Components, 3);
}

TEST(JpxImage, DamagedInputGivesFalseAndEmptyImage)
{
  const QByteArray inputs[] = {
      QByteArray(),
      MainHeader({.Dx = 0}) + "\xFF\xD9",
      Box("jP  ", "\r\n\x87\n") + Box("jp2h", QByteArray()),
      MainHeader({.W = 20001, .H = 20000}) + "\xFF\xD9",
  };
  for (const QByteArray& in : inputs) {
    TpdfJpxImage img;
    // The image is filled beforehand so that the checks show a failed decode clears old contents,
    // not merely leaves a fresh object empty.
    img.Width = 5;
    img.Samples = "x";
    EXPECT_FALSE(PdfTryDecodeJpx(in, img));
    EXPECT_EQ(img.Width, 0);
    EXPECT_EQ(img.Components, 0);
    EXPECT_TRUE(img.Samples.isEmpty());
    EXPECT_TRUE(img.ColorSpace.isEmpty());
  }
}

// Inputs found by mutation (hundreds of tiles of tiny precincts) that once took seconds and
// gigabytes: refused from the headers, before anything is allocated.
class JpxHostileTest : public testing::TestWithParam<const char*> {};

TEST_P(JpxHostileTest, RefusedBeforeAllocating)
{
  QFile f(QStringLiteral(FV_SOURCE_DIR "/pdf/image/tests/data/jpx/fuzz/") + QString::fromLatin1(GetParam()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  try {
    // This entry point reports refusal by throwing, which lets the test check the message;
    // returning at all is a failure.
    PdfDecodeJpx(f.readAll());
    ADD_FAILURE() << "decoded";
  } catch (const EpdfJpxError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("JPEG 2000: zu viele Bezirke"));
  }
}

// Test names may not contain hyphens, so the lambda cuts the 23 characters of the common prefix
// and leaves, for example, m0124. A parameter shorter than that would make substr throw.
INSTANTIATE_TEST_SUITE_P(Image, JpxHostileTest,
                         testing::Values("hostile-tiny-precincts-m0124", "hostile-tiny-precincts-m1420",
                                         "hostile-tiny-precincts-m3276"),
                         [](const auto& I) { return std::string(I.param).substr(23); });

}  // namespace
