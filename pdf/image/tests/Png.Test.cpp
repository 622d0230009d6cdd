// PNG writer: the colour type it picks, the file judged by pngcheck, and the pixels read back
// through Qt's libpng reader identical to the ones written.
#include "pdf/image/Folvane.Png.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace {

// Fills an image of the format through a function of (x, y) giving 0xAARRGGBB.
template <typename TPixel>
QImage Make(int AWidth, int AHeight, QImage::Format AFormat, TPixel APixel)
{
  QImage image(AWidth, AHeight, AFormat);
  for (int y = 0; y < AHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < AWidth; ++x) row[x] = APixel(x, y);
  }
  return image;
}

TpdfPngPixels PixelsOf(const QImage& AImage)
{
  TpdfPngPixels p;
  p.Bits = AImage.constBits();
  p.Width = AImage.width();
  p.Height = AImage.height();
  p.BytesPerLine = AImage.bytesPerLine();
  p.IgnoreAlpha = AImage.format() == QImage::Format_RGB32;
  return p;
}

uint32_t Noise(int x, int y)
{
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12;
  return h;
}

struct TPngCase {
  const char* Name;
  QImage Image;
  TpdfPngColour Colour;
  const char* PngcheckKind;  // what pngcheck calls the colour type
};

std::vector<TPngCase> Cases()
{
  const QImage::Format argb = QImage::Format_ARGB32;
  return {
    {"opaque colour", Make(37, 23, argb, [](int x, int y) { return qRgb(x * 7, y * 11, 200); }), TpdfPngColour::Rgb,
     "24-bit RGB"},
    {"opaque grey", Make(37, 23, argb, [](int x, int) { return qRgb(x * 6, x * 6, x * 6); }),
     TpdfPngColour::Gray, "8-bit grayscale"},
    // One pixel whose red differs from green, the last one: not grey.
    {"grey but one pixel", Make(9, 5, argb, [](int x, int y) { return x == 8 && y == 4 ? qRgb(9, 8, 8) : qRgb(3, 3, 3); }),
     TpdfPngColour::Rgb, "24-bit RGB"},
    {"blue apart from red and green", Make(4, 4, argb, [](int, int) { return qRgb(5, 5, 6); }), TpdfPngColour::Rgb,
     "24-bit RGB"},
    {"one clear pixel", Make(16, 16, argb, [](int x, int y) { return x == 15 && y == 15 ? 0u : qRgb(255, 255, 255); }),
     TpdfPngColour::Rgba, "32-bit RGB+alpha"},
    {"grey with alpha keeps alpha", Make(8, 8, argb, [](int x, int) { return qRgba(40, 40, 40, x * 30); }),
     TpdfPngColour::Rgba, "32-bit RGB+alpha"},
    // RGB32's top byte is not alpha, whatever it holds.
    {"RGB32 top byte ignored", Make(8, 8, QImage::Format_RGB32, [](int x, int y) { return (uint32_t(x * 16) << 24) | (qRgb(x, y, 1) & 0xFFFFFFu); }),
     TpdfPngColour::Rgb, "24-bit RGB"},
    // Incompressible: the data spans several IDAT chunks.
    {"noise over several chunks", Make(300, 200, argb, [](int x, int y) { return Noise(x, y); }), TpdfPngColour::Rgba,
     "32-bit RGB+alpha"},
    // Repeated rows (Up-filtered) between unlike ones, and a padded row: 13 pixels in a wider
    // buffer.
    {"repeated rows", Make(13, 40, argb, [](int x, int y) { return y / 10 % 2 ? qRgb(x, 0, 0) : qRgb(0, 0, x + y); }),
     TpdfPngColour::Rgb, "24-bit RGB"},
    {"one pixel", Make(1, 1, argb, [](int, int) { return qRgb(7, 7, 7); }), TpdfPngColour::Gray, "8-bit grayscale"},
  };
}

TEST(PdfPng, ColourTypeByPngcheckAndPixelsReadBack)
{
  const bool pngcheck = FvTestHaveTool(QStringLiteral("pngcheck"));
  for (const TPngCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const TpdfPngPixels pixels = PixelsOf(c.Image);
    EXPECT_EQ(PdfPngColourOf(pixels), c.Colour);
    const QByteArray png = PdfPngEncode(pixels);
    ASSERT_GT(png.size(), 33);
    EXPECT_EQ(uint8_t(png[25]), uint8_t(c.Colour));
    if (pngcheck) {
      const QString file = FvTestTempDir() + "/" + QString::fromLatin1(c.Name).replace(' ', '_') + ".png";
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(png);
      out.close();
      const TFvToolResult r = FvTestRunTool(QStringLiteral("pngcheck"), {QStringLiteral("-v"), file});
      EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
      EXPECT_TRUE(r.Stdout.contains(c.PngcheckKind)) << r.Stdout.constData();
      EXPECT_TRUE(r.Stdout.contains(QByteArray::number(c.Image.width()) + " x " + QByteArray::number(c.Image.height())))
          << r.Stdout.constData();
    }
    // The same pixels laid out as RGBA bytes give the same file.
    if (c.Image.format() == QImage::Format_ARGB32) {
      const QImage rgba = c.Image.convertToFormat(QImage::Format_RGBA8888);
      TpdfPngPixels bytes = PixelsOf(rgba);
      bytes.RgbaBytes = true;
      EXPECT_EQ(PdfPngColourOf(bytes), c.Colour);
      EXPECT_EQ(PdfPngEncode(bytes), png);
    }
    const QImage back = QImage::fromData(png, "png");
    ASSERT_EQ(back.size(), c.Image.size());
    const QImage::Format compare = c.Colour == TpdfPngColour::Rgba ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    EXPECT_EQ(back.convertToFormat(compare), c.Image.convertToFormat(compare));
  }
}

TEST(PdfPng, PaddedRowsAndEqualInputGiveEqualBytes)
{
  // The pixels of a 13-pixel-wide image inside 20-pixel rows; the padding is noise.
  const QImage wide = Make(20, 9, QImage::Format_ARGB32, [](int x, int y) { return x < 13 ? qRgb(x, y, 3) : Noise(x, y); });
  TpdfPngPixels pixels = PixelsOf(wide);
  pixels.Width = 13;
  const QByteArray png = PdfPngEncode(pixels);
  EXPECT_EQ(png, PdfPngEncode(pixels));
  const QImage back = QImage::fromData(png, "png");
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), wide.copy(0, 0, 13, 9).convertToFormat(QImage::Format_RGB32));
}

TEST(PdfPng, DotsPerMetreAsPhys)
{
  QImage image = Make(4, 4, QImage::Format_ARGB32, [](int, int) { return qRgb(1, 2, 3); });
  TpdfPngPixels pixels = PixelsOf(image);
  EXPECT_FALSE(PdfPngEncode(pixels).contains("pHYs"));
  pixels.DotsPerMeterX = pixels.DotsPerMeterY = 5906;  // 150 dpi
  const QImage back = QImage::fromData(PdfPngEncode(pixels), "png");
  EXPECT_EQ(back.dotsPerMeterX(), 5906);
  EXPECT_EQ(back.dotsPerMeterY(), 5906);
}

TEST(PdfPng, NoImageOrARefusedWriteFails)
{
  const QImage image = Make(4, 4, QImage::Format_ARGB32, [](int x, int y) { return Noise(x, y); });
  struct TBad {
    const char* Name;
    TpdfPngPixels Pixels;
  };
  TpdfPngPixels noBits = PixelsOf(image), noWidth = noBits, shortRows = noBits;
  noBits.Bits = nullptr;
  noWidth.Width = 0;
  shortRows.BytesPerLine = 15;
  for (const TBad& bad : {TBad{"no bits", noBits}, TBad{"no width", noWidth}, TBad{"rows too short", shortRows}}) {
    SCOPED_TRACE(bad.Name);
    EXPECT_TRUE(PdfPngEncode(bad.Pixels).isEmpty());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(PdfPngWrite(bad.Pixels, TpdfPngColour::Rgba, buffer));
  }
  // A device open for reading refuses every write.
  QByteArray empty;
  QBuffer readOnly(&empty);
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_FALSE(PdfPngWrite(PixelsOf(image), TpdfPngColour::Rgba, readOnly));
}

// The IDAT chunks of a PNG file, in order.
std::vector<QByteArray> IdatChunks(const QByteArray& APng)
{
  std::vector<QByteArray> chunks;
  for (qsizetype at = 8; at + 12 <= APng.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(APng.constData() + at);
    const qsizetype length = qsizetype(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    if (APng.mid(at + 4, 4) == "IDAT") chunks.push_back(APng.mid(at + 8, length));
    at += 12 + length;
  }
  return chunks;
}

TEST(PdfPng, Adler32AsZlibs)
{
  std::mt19937 random(7);
  QByteArray noise(200000, Qt::Uninitialized);
  for (char& c : noise) c = char(random());
  struct TCase {
    const char* Name;
    QByteArray Data;
  };
  // Runs of 0xFF are the largest sums; lengths around 16 and zlib's 5552 meet the block edges.
  const TCase cases[] = {
    {"empty", QByteArray()},
    {"one byte", QByteArray(1, '\xFF')},
    {"fifteen", noise.left(15)},
    {"sixteen", noise.left(16)},
    {"seventeen", noise.left(17)},
    {"5551", QByteArray(5551, '\xFF')},
    {"5552", QByteArray(5552, '\xFF')},
    {"5553", QByteArray(5553, '\xFF')},
    {"long run of 0xFF", QByteArray(100003, '\xFF')},
    {"noise", noise},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto* data = reinterpret_cast<const uint8_t*>(c.Data.constData());
    const uLong expected = adler32(adler32(0, nullptr, 0), data, uInt(c.Data.size()));
    EXPECT_EQ(PdfPngAdler32(1, data, size_t(c.Data.size())), uint32_t(expected));
    // Continued in uneven pieces from the running value.
    uint32_t running = 1;
    for (qsizetype at = 0, step = 1; at < c.Data.size(); at += step, step = step * 3 + 1)
      running = PdfPngAdler32(running, data + at, size_t(std::min(step, c.Data.size() - at)));
    EXPECT_EQ(running, uint32_t(expected));
  }
}

TEST(PdfPng, IdatStreamIsZlibsOwnCutIntoEqualChunks)
{
  // Text-like rows (long runs, repeats) and noise, fed in uneven pieces.
  std::mt19937 random(3);
  QByteArray data;
  for (int i = 0; i < 400; ++i) {
    data += QByteArray(int(random() % 700), char(random() % 3 ? 0xFF : 0));
    for (int k = int(random() % 300); k > 0; --k) data += char(random());
  }
  for (const int level : {0, 1, 2, 6, 9}) {
    for (const size_t chunk : {size_t(1), size_t(2), size_t(5), size_t(4096), size_t(64 * 1024)}) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", chunk " << chunk);
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      png.fill('\0', 8);  // where a signature would be
      buffer.seek(8);
      {
        TpdfPngIdatWriter idat(buffer, level, chunk);
        const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
        for (qsizetype at = 0, step = 1; at < data.size(); at += step, step = step % 9000 * 2 + 1)
          ASSERT_TRUE(idat.Add(p + at, size_t(std::min(step, data.size() - at))));
        ASSERT_TRUE(idat.Finish());
      }
      const std::vector<QByteArray> chunks = IdatChunks(png);
      ASSERT_FALSE(chunks.empty());
      QByteArray stream;
      for (size_t i = 0; i < chunks.size(); ++i) {
        if (i + 1 < chunks.size()) {
          EXPECT_EQ(size_t(chunks[i].size()), chunk);
        }
        stream += chunks[i];
      }
      QByteArray plain(data.size(), Qt::Uninitialized);
      uLongf plainSize = uLongf(plain.size());
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
                           reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())),
                Z_OK);
      EXPECT_EQ(plain.left(qsizetype(plainSize)), data);
      // Levels 1 to 9 compress independently of the output's cuts: byte for byte what zlib
      // makes of the whole input at once.
      if (level > 0) {
        QByteArray whole(qsizetype(compressBound(uLong(data.size()))), Qt::Uninitialized);
        uLongf wholeSize = uLongf(whole.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &wholeSize,
                            reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), level),
                  Z_OK);
        EXPECT_EQ(stream, whole.left(qsizetype(wholeSize)));
      }
    }
  }
}

TEST(PdfPng, RowsEqualOnlyInTheirColoursAreUpFiltered)
{
  // RGB32 rows that repeat in colour while their ignored top bytes differ encode as the same
  // rows with an opaque top byte: the repeat is found in the converted bytes.
  const auto colour = [](int x, int y) { return qRgb(x * 9, y / 4 * 20, 7); };
  const QImage mixed = Make(21, 16, QImage::Format_RGB32, [&](int x, int y) {
    return (uint32_t(y * 13 + x) << 24) | (colour(x, y) & 0xFFFFFFu);
  });
  const QImage plain = Make(21, 16, QImage::Format_RGB32, colour);
  const QByteArray png = PdfPngEncode(PixelsOf(mixed));
  EXPECT_EQ(png, PdfPngEncode(PixelsOf(plain)));
  EXPECT_EQ(QImage::fromData(png, "png").convertToFormat(QImage::Format_RGB32), plain);
}

}  // namespace
