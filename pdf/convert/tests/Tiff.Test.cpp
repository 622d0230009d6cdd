// The TIFF reader against libtiff: files made by tiffcp and ImageMagick from our own writer's
// output, decoded pixels compared with tiff2rgba, resolutions with what was written.
#include "pdf/convert/Folvane.ImagePages.h"
#include "pdf/convert/Folvane.Tiff.h"
#include "pdf/convert/Folvane.TiffWrite.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

namespace {

// Builds one page of RGBA pixels, four bytes each with alpha 255. The seed moves the first and
// third channels while the second depends on x alone, so two pages with different seeds never
// match by accident of layout. At 255 - v + y the sum can pass 255, hence the last modulo.
TpdfTiffSource Pattern(int32_t AWidth, int32_t AHeight, int ASeed) {
  TpdfTiffSource s;
  s.Width = AWidth;
  s.Height = AHeight;
  s.Dpi = 200;
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      const int v = (x * 13 + y * 7 + ASeed * 31) % 256;
      s.Pixels.append(char(v)).append(char((x * 5) % 256)).append(char((255 - v + y) % 256)).append(char(255));
    }
  return s;
}

// RGBA of a decoded page, as libtiff's RGBA interface shows it.
QByteArray Rgba(const TpdfImage& I) {
  QByteArray out;
  // Rows are padded to whole bytes: 37 one-bit samples take (37 + 7) / 8 = 5 bytes. The 64-bit
  // product keeps wide images from overflowing.
  const int64_t rowLen = (int64_t(I.Width) * I.Components * I.BitsPerComponent + 7) / 8;
  for (int32_t y = 0; y < I.Height; ++y)
    for (int32_t x = 0; x < I.Width; ++x) {
      const auto* row = reinterpret_cast<const uint8_t*>(I.Data.constData()) + y * rowLen;
      uint32_t px[4] = {0, 0, 0, 255};
      // Fetches component c of the current pixel. It serves depths of 1, 2, 4 and 8 bits; at 16
      // bits the shift count below would be negative, so deeper pages must reach this helper
      // already reduced to 8.
      auto sample = [&](int c) -> uint32_t {
        const int64_t bit = (int64_t(x) * I.Components + c) * I.BitsPerComponent;
        if (I.BitsPerComponent == 8) return row[bit / 8];
        // Samples are packed from the high bit down. For a one-bit image at x = 10, bit is 10, so
        // byte 1 is shifted right by 8 - 1 - 2 = 5 and masked with 1.
        const uint32_t v = (row[bit / 8] >> (8 - I.BitsPerComponent - bit % 8)) & ((1u << I.BitsPerComponent) - 1);
        // Without a palette the sample is stretched to 0..255, so a 4-bit 5 becomes 5 * 255 / 15 =
        // 85. With one it must stay unscaled, because it is an index.
        return I.Palette.isEmpty() ? v * 255 / ((1u << I.BitsPerComponent) - 1) : v;
      };
      if (!I.Palette.isEmpty()) {
        const uint32_t i = sample(0);
        // The palette holds three bytes for each entry, so index 5 reads bytes 15 to 17.
        for (int c = 0; c < 3; ++c) px[c] = uint8_t(I.Palette[qsizetype(i * 3 + c)]);
      } else if (I.Components == 1) {
        px[0] = px[1] = px[2] = sample(0);
      } else {
        for (int c = 0; c < 3; ++c) px[c] = sample(c);
      }
      // Alpha is a separate plane with one byte per pixel and no row padding, unlike the colour
      // data. Without it the pixel keeps the opaque 255 set above.
      if (!I.Alpha.isEmpty()) px[3] = uint8_t(I.Alpha[qsizetype(y) * I.Width + x]);
      for (uint32_t v : px) out.append(char(v));
    }
  return out;
}

// Reads N bytes at P as a little-endian number by starting from the last byte: 1E 00 00 00 gives
// 30. N may be at most 4, and the caller must keep P + N inside the data.
uint32_t Le(const QByteArray& D, qsizetype P, int N) {
  uint32_t v = 0;
  for (int i = N - 1; i >= 0; --i) v = (v << 8) | uint8_t(D[P + i]);
  return v;
}

// The strips of tiff2rgba's uncompressed little-endian output.
QByteArray StripsOf(const QByteArray& T) {
  // Bytes 4 to 7 of the header hold the offset of the first directory. Only that directory is
  // walked, which is why callers pass single-page files.
  const qsizetype ifd = Le(T, 4, 4);
  std::vector<uint32_t> offs, counts;
  for (uint32_t i = 0; i < Le(T, ifd, 2); ++i) {
    const qsizetype e = ifd + 2 + 12 * i;
    const uint32_t tag = Le(T, e, 2), type = Le(T, e + 2, 2), count = Le(T, e + 4, 4);
    // Type 3 is a 16-bit value; other types are read as 32-bit, which is enough for the two strip
    // tags kept below.
    const int size = type == 3 ? 2 : 4;
    // Values that fit in four bytes sit in the entry itself, otherwise the entry holds their
    // offset. Two 16-bit values are inline, two 32-bit ones (8 bytes) are not.
    const qsizetype at = count * size <= 4 ? e + 8 : Le(T, e + 8, 4);
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < count; ++k) v.push_back(Le(T, at + k * size, size));
    // 273 lists the strip offsets and 279 the strip byte counts. They pair up by index, and
    // joining the strips in that order gives the rows from top to bottom.
    if (tag == 273) offs = v;
    if (tag == 279) counts = v;
  }
  QByteArray out;
  for (size_t i = 0; i < offs.size() && i < counts.size(); ++i) out += T.mid(offs[i], counts[i]);
  return out;
}

struct TReadCase {
  const char* Name;
  int Mode;            // our writer's mode for the source
  QStringList Tool;    // program and arguments; %in and %out replaced
  // The page count the reader must return, and the number of pages then compared.
  int Pages;
};

class TiffRead : public testing::TestWithParam<TReadCase> {};

// Our writer makes a two-page source, the case's tool re-encodes it, and PdfReadTiff reads the
// result. Each page is then also split off and decoded by tiff2rgba, so libtiff's pixels are the
// reference and not the source, which grey, bilevel and palette conversions change.
TEST_P(TiffRead, PixelsEqualTiff2rgba) {
  const QString dir = FvTestTempDir() + u'/' + QString::fromLatin1(GetParam().Name);
  QDir().mkpath(dir);
  const QString src = dir + QStringLiteral("/src.tif");
  const QString made = dir + QStringLiteral("/made.tif");
  // The pages differ in size, so swapped pages show up. Neither width is a multiple of 16, which
  // leaves partly filled tiles at the right edge in the tiled case: 37 = 2 * 16 + 5.
  std::vector<TpdfTiffSource> pages = {Pattern(37, 23, 1), Pattern(20, 41, 2)};
  ASSERT_TRUE(FvTestWriteFile(src, PdfWriteTiff(pages, GetParam().Mode, 0)));
  QStringList args = GetParam().Tool;
  // Taking the program off the front leaves only its arguments in args for the run below.
  const QString program = args.takeFirst();
  if (!FvTestToolOnPath(program)) FV_TEST_MISSING(program.toStdString() << " missing");
  FV_REQUIRE_TOOL("tiff2rgba");
  FV_REQUIRE_TOOL("tiffcp");
  // The lists carry placeholders until here, since the paths depend on the case's own directory.
  for (QString& a : args) a.replace(QStringLiteral("%in"), src).replace(QStringLiteral("%out"), made);
  const TFvToolResult t = FvTestRunTool(program, args);
  ASSERT_EQ(t.ExitCode, 0) << t.Stderr.toStdString();
  const std::vector<TpdfTiffPage> read = PdfReadTiff(FvTestReadFile(made));
  // This must stop the test on a mismatch, because the loop indexes read by the expected count.
  ASSERT_EQ(int(read.size()), GetParam().Pages);
  for (int p = 0; p < GetParam().Pages; ++p) {
    const QString one = dir + QStringLiteral("/p%1.tif").arg(p);
    const QString rgba = dir + QStringLiteral("/p%1.rgba.tif").arg(p);
    // tiff2rgba converts the first directory only, so page p is first copied out with tiffcp's
    // comma syntax, which counts from 0.
    ASSERT_EQ(FvTestRunTool(QStringLiteral("tiffcp"), {made + QStringLiteral(",%1").arg(p), one}).ExitCode, 0);
    // Uncompressed output is required, because StripsOf joins the stored bytes without decoding
    // them.
    const TFvToolResult r = FvTestRunTool(QStringLiteral("tiff2rgba"), {QStringLiteral("-c"), QStringLiteral("none"), one, rgba});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    // Comparing as hex makes a failure print readable bytes.
    EXPECT_EQ(Rgba(read[size_t(p)].Image).toHex(), StripsOf(FvTestReadFile(rgba)).toHex()) << "page " << p;
    EXPECT_NEAR(read[size_t(p)].DpiX, 200, 0.01);
  }
}

const QString kIn = QStringLiteral("%in");
const QString kOut = QStringLiteral("%out");
// Puts the options between the program and the two paths: Cp({"-c", "lzw"}) gives tiffcp -c lzw
// %in %out.
QStringList Cp(std::initializer_list<const char*> AArgs) {
  QStringList l{QStringLiteral("tiffcp")};
  for (const char* a : AArgs) l << QString::fromLatin1(a);
  return l << kIn << kOut;
}

// The fax cases use mode 2 because G3 and G4 encode bilevel data only. With 5 rows per strip the
// 23-row page is cut into strips of 5, 5, 5, 5 and 3 rows. Names also serve as directory and test
// names, so they must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffRead,
    testing::Values(TReadCase{"RgbNone", 0, Cp({"-c", "none"}), 2}, TReadCase{"RgbLzw", 0, Cp({"-c", "lzw"}), 2},
                    TReadCase{"RgbLzwPredictor", 0, Cp({"-c", "lzw:2"}), 2}, TReadCase{"RgbZip", 0, Cp({"-c", "zip"}), 2},
                    TReadCase{"RgbPackBits", 0, Cp({"-c", "packbits"}), 2},
                    TReadCase{"RgbTiled", 0, Cp({"-c", "zip", "-t", "-w", "16", "-l", "16"}), 2},
                    TReadCase{"RgbPlanar", 0, Cp({"-c", "lzw", "-p", "separate"}), 2},
                    TReadCase{"RgbBigEndian", 0, Cp({"-c", "packbits", "-B"}), 2},
                    TReadCase{"RgbStrips", 0, Cp({"-c", "none", "-r", "5"}), 2},
                    TReadCase{"GreyLzw", 1, Cp({"-c", "lzw"}), 2},
                    TReadCase{"BilevelG3", 2, Cp({"-c", "g3"}), 2}, TReadCase{"BilevelG3TwoD", 2, Cp({"-c", "g3:2d"}), 2},
                    TReadCase{"BilevelG4", 2, Cp({"-c", "g4"}), 2},
                    TReadCase{"BilevelG4FillOrder2", 2, Cp({"-c", "g4", "-f", "lsb2msb"}), 2},
                    TReadCase{"Rgb16Bit", 0, {QStringLiteral("convert"), kIn, QStringLiteral("-depth"), QStringLiteral("16"), kOut}, 2},
                    TReadCase{"Palette", 0, {QStringLiteral("convert"), kIn, QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"), QStringLiteral("Palette"), kOut}, 2},
                    TReadCase{"RgbAlpha", 0, {QStringLiteral("convert"), kIn, QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"), QStringLiteral("A"), QStringLiteral("-evaluate"), QStringLiteral("set"), QStringLiteral("100%"), kOut}, 2}),
    [](const testing::TestParamInfo<TReadCase>& I) { return std::string(I.param.Name); });

// JPEG in TIFF: one strip is passed through as JPEG data (tables merged); tiles are decoded
// one by one and come close to libtiff's decoding (lossy, so within a small difference).
TEST(TiffRead, JpegStripPassedThroughTilesDecoded) {
  FV_REQUIRE_TOOL("tiffcp");
  FV_REQUIRE_TOOL("tiff2rgba");
  const QString dir = FvTestTempDir() + QStringLiteral("/jpeg");
  QDir().mkpath(dir);
  // 48 is three whole tiles of 16, but 40 rows need two and a half, so the last tile row is partly
  // padding that must not appear in the page.
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/src.tif"), PdfWriteTiff({Pattern(48, 40, 3)}, 0, 0)));
  ASSERT_EQ(FvTestRunTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("jpeg:r"), dir + QStringLiteral("/src.tif"), dir + QStringLiteral("/strip.tif")}).ExitCode, 0);
  ASSERT_EQ(FvTestRunTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("jpeg:r"), QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("16"),
                                                     QStringLiteral("-l"), QStringLiteral("16"), dir + QStringLiteral("/src.tif"), dir + QStringLiteral("/tiled.tif")}).ExitCode, 0);
  const auto strip = PdfReadTiff(FvTestReadFile(dir + QStringLiteral("/strip.tif")));
  ASSERT_EQ(strip.size(), 1u);
  // The strip's data stays compressed, so it is checked by kind and width and not given to Rgba,
  // which reads raw samples.
  EXPECT_EQ(strip[0].Image.Kind, ikJpeg);
  EXPECT_EQ(strip[0].Image.Width, 48);
  const auto tiled = PdfReadTiff(FvTestReadFile(dir + QStringLiteral("/tiled.tif")));
  ASSERT_EQ(tiled.size(), 1u);
  // Has to hold before Rgba is called below.
  ASSERT_EQ(tiled[0].Image.Kind, ikRaw);
  ASSERT_EQ(FvTestRunTool(QStringLiteral("tiff2rgba"), {QStringLiteral("-c"), QStringLiteral("none"), dir + QStringLiteral("/tiled.tif"), dir + QStringLiteral("/tiled.rgba.tif")}).ExitCode, 0);
  const QByteArray ours = Rgba(tiled[0].Image);
  const QByteArray theirs = StripsOf(FvTestReadFile(dir + QStringLiteral("/tiled.rgba.tif")));
  // Equal lengths are needed before the loop, which indexes theirs by the length of ours.
  ASSERT_EQ(ours.size(), theirs.size());
  int worst = 0;
  // The bytes go through uint8_t first, since a signed char would turn 127 against 128 into a
  // difference of 255 instead of 1.
  for (qsizetype i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i]))));
  EXPECT_LE(worst, 8);
}

struct TBadCase {
  const char* Name;
  QByteArray Data;
};

class TiffBad : public testing::TestWithParam<TBadCase> {};

// Only EpdfError passes; a normal return or another exception type fails the case.
TEST_P(TiffBad, Raises) { EXPECT_THROW(PdfReadTiff(GetParam().Data), EpdfError); }

// Little-endian header whose directory offset is 8, directly behind it, so ADir starts where the
// header points. The explicit length keeps the zero bytes, at which a plain C string would end.
QByteArray Header(QByteArray ADir) { return QByteArray("II\x2A\x00\x08\x00\x00\x00", 8) + ADir; }
// Packs one 12-byte directory entry: tag and type in two bytes each, count and value in four. A
// small 16-bit value also reads correctly, as its low bytes come first.
QByteArray Entry(uint16_t ATag, uint16_t AType, uint32_t ACount, uint32_t AValue) {
  QByteArray e;
  for (uint32_t v : {uint32_t(ATag), uint32_t(AType)}) e.append(char(v & 0xFF)).append(char(v >> 8));
  for (uint32_t v : {ACount, AValue}) for (int i = 0; i < 4; ++i) e.append(char((v >> (8 * i)) & 0xFF));
  return e;
}
// Wraps the entries in their count and a zero next-directory offset, which ends the chain. The
// count is written as one byte plus a zero, so at most 255 entries fit.
QByteArray Dir(std::initializer_list<QByteArray> AEntries) {
  QByteArray d;
  d.append(char(AEntries.size())).append('\0');
  for (const QByteArray& e : AEntries) d += e;
  return d + QByteArray(4, '\0');
}

// HeaderOnly points at byte 8 of an 8-byte file, and DirectoryPastEnd announces five entries but
// holds none. HugeClaimedSize multiplies to 1.6e19 pixels, beyond a signed 64-bit integer, with a
// strip of 4 bytes. UnknownCompression keeps its size and strip small, with 99 as the compression
// value.
INSTANTIATE_TEST_SUITE_P(
    Crafted, TiffBad,
    testing::Values(TBadCase{"HeaderOnly", QByteArray("II\x2A\x00\x08\x00\x00\x00", 8)},
                    TBadCase{"DirectoryPastEnd", Header(QByteArray("\x05\x00", 2))},
                    TBadCase{"NoPage", Header(Dir({Entry(256, 3, 1, 0), Entry(257, 3, 1, 5)}))},
                    TBadCase{"HugeClaimedSize", Header(Dir({Entry(256, 4, 1, 4000000000u), Entry(257, 4, 1, 4000000000u), Entry(273, 4, 1, 8), Entry(279, 4, 1, 4)}))},
                    TBadCase{"UnknownCompression", Header(Dir({Entry(256, 3, 1, 2), Entry(257, 3, 1, 2), Entry(259, 3, 1, 99), Entry(273, 4, 1, 8), Entry(279, 4, 1, 4)}))}),
    [](const testing::TestParamInfo<TBadCase>& I) { return std::string(I.param.Name); });

// Tag values are checked against the file before anything is kept for them.
TEST(TiffRead, TagValuesBeyondTheFileOrBudgetRaise) {
  // Returns the error text, or an empty string when nothing is raised, which then fails the
  // comparison with the expected message.
  const auto message = [](const QByteArray& AData) {
    try {
      PdfReadTiff(AData);
    } catch (const EpdfError& e) {
      return e.Message();
    }
    return QString();
  };
  // The file is 8 + 2 + 3 * 12 + 4 = 50 bytes long, while tag 700 claims 1048576 bytes from offset
  // 8.
  EXPECT_EQ(message(Header(Dir({Entry(256, 3, 1, 2), Entry(257, 3, 1, 2), Entry(700, 1, 1048576, 8)}))),
            QStringLiteral("TIFF: unerwartetes Ende."));
  // Here the count is small, but three 32-bit values at offset 4000 still lie beyond the 50 bytes.
  EXPECT_EQ(message(Header(Dir({Entry(256, 3, 1, 2), Entry(257, 3, 1, 2), Entry(273, 4, 3, 4000)}))),
            QStringLiteral("TIFF: unerwartetes Ende."));
  // A hundred tags that each claim the whole file: in it, but more values than it can hold.
  QByteArray tags;
  tags.append(char(100)).append('\0');
  // The file is 8 + 2 + 1200 + 4 = 1214 bytes, so 1200 bytes from offset 8 are in range for each
  // tag. Only the sum of 120000 values is too much, which reaches the second check and its
  // different message.
  for (int i = 0; i < 100; ++i) tags += Entry(uint16_t(700 + i), 1, 1200, 8);
  EXPECT_EQ(message(Header(tags + QByteArray(4, '\0'))), QStringLiteral("TIFF: zu viele Tag-Werte."));
}

TEST(TiffRead, ThumbnailSkippedLoopStopsResolutionUnits) {
  // A page, then a reduced-resolution copy, the chain pointing back at the first directory.
  QByteArray f("II\x2A\x00\x08\x00\x00\x00", 8);
  // Builds a one-pixel page whose single strip byte is the first byte of the file, so no pixel
  // data has to be added.
  auto dir = [](uint32_t ASubfile, uint32_t AUnit, uint32_t ANext, uint32_t ARes) {
    QByteArray d;
    const QList<QByteArray> e = {Entry(254, 4, 1, ASubfile), Entry(256, 3, 1, 1), Entry(257, 3, 1, 1), Entry(273, 4, 1, 0),
                                 Entry(279, 4, 1, 1), Entry(282, 5, 1, ARes), Entry(296, 3, 1, AUnit)};
    d.append(char(e.size())).append('\0');
    for (const QByteArray& x : e) d += x;
    for (int i = 0; i < 4; ++i) d.append(char((ANext >> (8 * i)) & 0xFF));
    return d;
  };
  // Seven entries make 2 + 84 + 4 = 90 bytes. The directories thus start at 8 and 98 and the
  // resolution at 188; adding an entry means changing the 7 here too.
  const uint32_t dirLen = 2 + 7 * 12 + 4;
  const uint32_t res = 8 + 2 * dirLen;
  f += dir(0, 3, 8 + dirLen, res) + dir(1, 2, 8, res);
  // The resolution is a fraction, numerator first: 11811 / 100 = 118.11. With unit 3, centimetres,
  // that is 118.11 * 2.54 = 299.9994 dpi.
  for (uint32_t v : {11811u, 100u}) for (int i = 0; i < 4; ++i) f.append(char((v >> (8 * i)) & 0xFF));
  const auto pages = PdfReadTiff(f);
  ASSERT_EQ(pages.size(), 1000u);  // the loop runs 2000 directories, half of them thumbnails
  EXPECT_NEAR(pages[0].DpiX, 299.9994, 1e-4);
}

TEST(ImagePages, SizesFromResolutionAndPaper) {
  TpdfDocument doc;
  TpdfImage img;
  img.Width = 960;
  img.Height = 480;
  img.Components = 3;
  img.BitsPerComponent = 8;
  img.Data = QByteArray(960 * 480 * 3, '\x40');
  // The three calls cover a known resolution, 960 / 96 * 72 = 720 points; a fixed paper size, A4
  // turned to landscape for the wide picture; and no resolution, where one pixel becomes one
  // point.
  ExImagePage(doc, img, 96, 96, 0);
  ExImagePage(doc, img, 96, 0, 1);
  ExImagePage(doc, img, 0, 0, 0);
  EXPECT_EQ(doc.GetPage(0)->CropBox(), (TpdfRect{0, 0, 720, 360}));
  EXPECT_EQ(doc.GetPage(1)->CropBox(), (TpdfRect{0, 0, 841.89, 595.28}));
  EXPECT_EQ(doc.GetPage(2)->CropBox(), (TpdfRect{0, 0, 960, 480}));
}

// Page sizes of pictures as img2pdf makes them: each TIFF page from its own resolution, a PNG
// without one at 96 dpi.
TEST(ImagePages, SizesAgreeWithImg2pdf) {
  FV_REQUIRE_TOOL("img2pdf");
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("convert");
  const QString dir = FvTestTempDir() + QStringLiteral("/img2pdf");
  QDir().mkpath(dir);
  // Size and resolution both vary, so each page has its own box: 200 x 100 at 200 dpi is 72 x 36
  // points, 90 x 300 at 150 dpi is 43.2 x 144.
  std::vector<TpdfTiffSource> src = {Pattern(200, 100, 1), Pattern(90, 300, 2), Pattern(333, 77, 3)};
  src[1].Dpi = 150;
  src[2].Dpi = 300;
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/p.tif"), PdfWriteTiff(src, 0, 1)));
  // -strip drops the metadata, so the PNG carries no resolution.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("123x45"), QStringLiteral("xc:blue"),
                                                      QStringLiteral("-strip"), dir + QStringLiteral("/b.png")}).ExitCode, 0);
  TpdfDocument doc;
  PdfAppendImages(doc, {FvTestReadFile(dir + QStringLiteral("/p.tif")), FvTestReadFile(dir + QStringLiteral("/b.png"))}, 0);
  ASSERT_EQ(doc.PageCount(), 4);
  const TFvToolResult made = FvTestRunTool(QStringLiteral("img2pdf"), {dir + QStringLiteral("/p.tif"), dir + QStringLiteral("/b.png"),
                                                                       QStringLiteral("-o"), dir + QStringLiteral("/ref.pdf")});
  ASSERT_EQ(made.ExitCode, 0) << made.Stderr.toStdString();
  // The page range makes pdfinfo print a numbered size line for each page, which is the form the
  // expression below matches.
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("4"),
                                                                       dir + QStringLiteral("/ref.pdf")});
  const QRegularExpression size(QStringLiteral("Page +(\\d+) size: +([\\d.]+) x ([\\d.]+) pts"));
  int seen = 0;
  for (auto m = size.globalMatch(QString::fromUtf8(info.Stdout)); m.hasNext();) {
    const auto x = m.next();
    // pdfinfo counts pages from 1, GetPage from 0.
    const TpdfRect box = doc.GetPage(x.captured(1).toInt() - 1)->CropBox();
    EXPECT_NEAR(box.Right - box.Left, x.captured(2).toDouble(), 0.01) << "page " << x.captured(1).toStdString();
    EXPECT_NEAR(box.Top - box.Bottom, x.captured(3).toDouble(), 0.01) << "page " << x.captured(1).toStdString();
    ++seen;
  }
  // Without this count, output that matches nowhere would skip the loop and pass.
  EXPECT_EQ(seen, 4) << info.Stdout.toStdString();
}

TEST(ImagePages, TextPagesGiveBackTheLines) {
  FV_REQUIRE_TOOL("pdftotext");
  TpdfDocument doc;
  QString text;
  for (int i = 1; i <= 60; ++i) text += QStringLiteral("Zeile %1\tmit Tab und Umlaut ä\r\n").arg(i);
  text += QStringLiteral("\fNach dem Seitenvorschub\f");
  PdfImportText(doc, text, 11, 0);
  ASSERT_EQ(doc.PageCount(), 4);  // 51 lines, 9 lines and a blank line, the form feed's page, the trailing one
  const QString path = FvTestTempDir() + QStringLiteral("/text.pdf");
  ASSERT_TRUE(FvTestWriteFile(path, doc.SaveToBytes()));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  ASSERT_EQ(r.ExitCode, 0);
  // pdftotext gives back every line in order (runs of blanks count as one).
  QStringList got;
  // Simplifying also removes the form feed that pdftotext puts at page ends, which would otherwise
  // stick to the next page's first line. Blank lines are dropped on both sides, so page breaks are
  // checked by the page count alone.
  for (const QString& l : QString::fromUtf8(r.Stdout).split(u'\n'))
    if (!l.simplified().isEmpty()) got << l.simplified();
  QStringList want;
  // Splitting at form feeds too separates the text behind the page break from what precedes it.
  for (const QString& l : text.split(QRegularExpression(QStringLiteral("[\r\n\f]+"))))
    if (!l.simplified().isEmpty()) want << l.simplified();
  EXPECT_EQ(got, want);
  TpdfDocument empty;
  PdfImportText(empty, QString(), 11, 0);
  EXPECT_EQ(empty.PageCount(), 0);
}

}  // namespace
