/*
 * Checks the TIFF writer at two levels: exact bytes for tiny inputs, and decoding by libtiff's
 * tools for larger ones. Pattern makes source pages, PdfWriteTiff encodes them, and tiff2rgba
 * turns the result into plain RGBA, which RgbaOf collects. Expected computes the same pixels
 * independently from the source, so the two must agree byte for byte. The remaining tests cover
 * the LZW code stream, the size limit and a source with too few pixels.
 */
#include "pdf/convert/Folvane.TiffWrite.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(TiffWrite, TwoPixelsUncompressedLayout) {
  TpdfTiffSource s{2, 1, QByteArray("\x01\x02\x03\xff\x04\x05\x06\xff", 8), 0};
  const QByteArray t = PdfWriteTiff({s}, 0, 0);
  // The offset 30 adds up from the parts checked below: 8 header bytes, 6 of pixels without alpha,
  // 8 of sample depths and 8 of resolution.
  EXPECT_EQ(t.left(8).toHex(), QByteArray("49492a001e000000"));  // directory at 30
  EXPECT_EQ(t.mid(8, 6).toHex(), QByteArray("010203040506"));
  // Three 16-bit sample depths of 8, followed by two zero bytes that bring the resolution to
  // offset 22.
  EXPECT_EQ(t.mid(14, 8).toHex(), QByteArray("0800080008000000"));
  // The source gives 0 as its resolution, and the file then states 150 dpi.
  EXPECT_EQ(t.mid(22, 8).toHex(), QByteArray("983a000064000000"));  // 15000/100
  EXPECT_EQ(t.mid(30, 2).toHex(), QByteArray("0c00"));
  // The directory is a 2-byte count, twelve 12-byte entries and the 4-byte next offset, 180 bytes
  // for the whole file.
  EXPECT_EQ(t.size(), 30 + 2 + 12 * 12 + 4);
  EXPECT_EQ(t.right(4).toHex(), QByteArray("00000000"));
}

TEST(TiffWrite, LzwEmptyAndCodeWidths) {
  // Codes start 9 bits wide, high bit first. Empty input is Clear (256) and end (257), 100000000
  // 100000001, padded with zeros to 80 40 40; "A" puts 001000001 between them.
  EXPECT_EQ(TiffLzwEncode(QByteArray()).toHex(), QByteArray("804040"));
  EXPECT_EQ(TiffLzwEncode(QByteArray("A")).toHex(), QByteArray("80106020"));
}

// Pixels that exercise every mode: colours, grey 127/128 at the black-and-white threshold, and
// a width of 9 so that a black-and-white row takes two bytes.
TpdfTiffSource Pattern(int32_t AWidth, int32_t AHeight, int ASeed) {
  TpdfTiffSource s;
  s.Width = AWidth;
  s.Height = AHeight;
  s.Dpi = 96;
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      const int v = (x * 37 + y * 11 + ASeed * 5) % 256;
      if (x == 0) s.Pixels.append(QByteArray(3, char(127)));
      else if (x == 1) s.Pixels.append(QByteArray(3, char(128)));
      else s.Pixels.append(char(v)).append(char(255 - v)).append(char((v * 3) % 256));
      // Alpha is deliberately not 255: Expected demands opaque output, so a writer that let alpha
      // into the colours or the file would fail.
      s.Pixels.append(char(200));
    }
  return s;
}

QByteArray Expected(const TpdfTiffSource& S, int AMode) {
  QByteArray out;
  for (qsizetype i = 0; i < S.Pixels.size(); i += 4) {
    const auto r = uint8_t(S.Pixels[i]), g = uint8_t(S.Pixels[i + 1]), b = uint8_t(S.Pixels[i + 2]);
    // The weights add up to 1000, so equal channels keep their value: 127 stays 127 and turns
    // black, 128 turns white. The division truncates, and the writer's rounding has to match it
    // exactly.
    const uint32_t grey = (r * 299u + g * 587u + b * 114u) / 1000u;
    if (AMode == 0) out.append(char(r)).append(char(g)).append(char(b));
    else if (AMode == 1) out.append(QByteArray(3, char(grey)));
    else out.append(QByteArray(3, grey < 128 ? char(0) : char(255)));
    out.append(char(255));
  }
  return out;
}

uint32_t Le(const QByteArray& D, qsizetype P, int N) {
  uint32_t v = 0;
  for (int i = N - 1; i >= 0; --i) v = (v << 8) | uint8_t(D[P + i]);
  return v;
}

// The RGBA strips of the first directory of an uncompressed little-endian TIFF (tiff2rgba's).
QByteArray RgbaOf(const QByteArray& T) {
  const qsizetype ifd = Le(T, 4, 4);
  const uint32_t n = Le(T, ifd, 2);
  std::vector<uint32_t> offs, counts;
  // Reads a tag's values from the entry itself when they fit in four bytes, else from the offset
  // stored there. One 32-bit strip offset is inline, two are not.
  auto values = [&](qsizetype E) {
    const uint32_t type = Le(T, E + 2, 2), count = Le(T, E + 4, 4);
    const int size = type == 3 ? 2 : 4;
    const qsizetype at = count * size <= 4 ? E + 8 : Le(T, E + 8, 4);
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(Le(T, at + i * size, size));
    return v;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const qsizetype e = ifd + 2 + 12 * i;
    if (Le(T, e, 2) == 273) offs = values(e);
    if (Le(T, e, 2) == 279) counts = values(e);
  }
  QByteArray out;
  for (size_t i = 0; i < offs.size() && i < counts.size(); ++i) out += T.mid(offs[i], counts[i]);
  return out;
}

// Mode is 0 for colour, 1 for grey and 2 for black and white; Compression is 0 for none, 1 for
// Deflate and 2 for LZW.
struct TModeCase {
  const char* Name;
  int Mode;
  int Compression;
};

class TiffModes : public testing::TestWithParam<TModeCase> {};

TEST_P(TiffModes, TiffinfoAcceptsAndTiff2rgbaDecodesThePixels) {
  FV_REQUIRE_TOOL("tiffinfo");
  FV_REQUIRE_TOOL("tiff2rgba");
  // In black and white the widths give rows of 2 bytes with 7 spare bits, exactly 5 bytes, and 38
  // bytes with 4 spare bits.
  const std::vector<TpdfTiffSource> pages = {Pattern(9, 5, 1), Pattern(40, 33, 2), Pattern(300, 20, 3)};
  const QString dir = FvTestTempDir();
  const QString path = dir + QStringLiteral("/%1.tif").arg(QString::fromLatin1(GetParam().Name));
  ASSERT_TRUE(FvTestWriteFile(path, PdfWriteTiff(pages, GetParam().Mode, GetParam().Compression)));
  const TFvToolResult info = FvTestRunTool(QStringLiteral("tiffinfo"), {QStringLiteral("-D"), path});
  EXPECT_EQ(info.ExitCode, 0) << info.Stderr.toStdString();
  // libtiff reports warnings on stderr while the exit code can still be 0, so both are checked.
  EXPECT_TRUE(info.Stderr.isEmpty()) << info.Stderr.toStdString();
  EXPECT_EQ(info.Stdout.count("TIFF Directory"), 3);
  EXPECT_TRUE(info.Stdout.contains("Resolution: 96, 96 pixels/inch")) << info.Stdout.toStdString();
  for (int p = 0; p < 3; ++p) {
    const QString out = dir + QStringLiteral("/%1-%2.rgba.tif").arg(QString::fromLatin1(GetParam().Name)).arg(p);
    // tiff2rgba converts the first directory; a page is picked with tiffcp's comma syntax.
    const TFvToolResult one = FvTestRunTool(QStringLiteral("tiffcp"), {path + QStringLiteral(",%1").arg(p), out + QStringLiteral(".one")});
    ASSERT_EQ(one.ExitCode, 0) << one.Stderr.toStdString();
    const TFvToolResult r = FvTestRunTool(QStringLiteral("tiff2rgba"), {QStringLiteral("-c"), QStringLiteral("none"), out + QStringLiteral(".one"), out});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    EXPECT_EQ(RgbaOf(FvTestReadFile(out)), Expected(pages[size_t(p)], GetParam().Mode)) << "page " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, TiffModes,
    testing::Values(TModeCase{"ColourNone", 0, 0}, TModeCase{"ColourDeflate", 0, 1}, TModeCase{"ColourLzw", 0, 2},
                    TModeCase{"GreyNone", 1, 0}, TModeCase{"GreyDeflate", 1, 1}, TModeCase{"GreyLzw", 1, 2},
                    TModeCase{"BlackWhiteNone", 2, 0}, TModeCase{"BlackWhiteDeflate", 2, 1},
                    TModeCase{"BlackWhiteLzw", 2, 2}),
    [](const testing::TestParamInfo<TModeCase>& I) { return std::string(I.param.Name); });

TEST(TiffWrite, LongInputWidensAndClears) {
  // Distinct pairs fill the table quickly: the code width grows to 12 bits and Clear follows
  // code 4093; tiff2rgba (via a one-row greyscale page) must decode it all.
  FV_REQUIRE_TOOL("tiff2rgba");
  TpdfTiffSource s;
  s.Width = 20000;
  s.Height = 1;
  // Equal red, green and blue survive the grey conversion unchanged, so the encoder gets these
  // exact bytes. A strip holds whole rows, so a single row of 20000 bytes has to go through as one
  // LZW stream.
  for (int i = 0; i < s.Width; ++i) s.Pixels.append(QByteArray(3, char((i * 7 + i / 256) % 256))).append(char(255));
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/l.tif"), PdfWriteTiff({s}, 1, 2)));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("tiff2rgba"),
                                        {QStringLiteral("-c"), QStringLiteral("none"), dir + QStringLiteral("/l.tif"), dir + QStringLiteral("/l.rgba.tif")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_EQ(RgbaOf(FvTestReadFile(dir + QStringLiteral("/l.rgba.tif"))), Expected(s, 1));
}

TEST(TiffWrite, RaisesBeforeAnOffsetOverflows) {
  // Uncompressed 9x5 RGB = 135 bytes per page: the limit lets two pages through, not three.
  const std::vector<TpdfTiffSource> pages = {Pattern(9, 5, 1), Pattern(9, 5, 2), Pattern(9, 5, 3)};
  const qsizetype two = PdfWriteTiff({pages[0], pages[1]}, 0, 0).size();
  // The limit is inclusive: a file of exactly that size is still written.
  EXPECT_EQ(PdfWriteTiff({pages[0], pages[1]}, 0, 0, two).size(), two);
  // A third page needs 135 bytes for pixels alone, so 100 spare bytes cannot hold it.
  EXPECT_ANY_THROW(PdfWriteTiff(pages, 0, 0, two + 100));
}

TEST(TiffWrite, TooFewPixelsRaise) {
  // A 10 x 10 page needs 400 bytes of RGBA, but only 10 are given.
  EXPECT_ANY_THROW(PdfWriteTiff({TpdfTiffSource{10, 10, QByteArray(10, '\0'), 0}}, 0, 0));
}

}  // namespace
