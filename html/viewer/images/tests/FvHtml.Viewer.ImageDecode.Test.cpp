// Fetching and decoding one image key: natural sizes and pixels against ImageMagick, gifsicle
// and rsvg-convert on fixtures generated here, data URLs, the local-file policy, the fetch
// hooks, the poster of animated GIFs and hostile files (huge declared sizes, frame bombs,
// element bombs, recursive `use`).
#include "html/viewer/images/FvHtml.Viewer.ImageDecode.h"

#include "platform/os/FvOs.ImageDecode.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>

namespace {

// The static local is set up on the first call, so the fixtures of the whole run share one
// directory and a file written by one helper can be read by the next.
QString Tmp()
{
  static const QString dir = FvTestTempDir();
  return dir;
}

QString TmpFile(const QString& AName) { return Tmp() + u'/' + AName; }

// Runs an oracle tool; a failure of the tool itself fails the test.
QByteArray Tool(const QString& AProgram, const QStringList& AArgs)
{
  const TFvToolResult r = FvTestRunTool(AProgram, AArgs);
  // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. After a
  // failed tool the helper still returns whatever reached stdout, so callers check sizes before
  // they index into it.
  EXPECT_EQ(r.ExitCode, 0) << AProgram.toStdString() << " " << AArgs.join(u' ').toStdString() << ": "
                           << r.Stderr.toStdString();
  return r.Stdout;
}

QSize IdentifySize(const QString& AFile)
{
  // The [0] keeps identify to the first frame. Without it the format is printed once per frame
  // with nothing between: three 40 x 30 frames give "40 3040 3040 30", which splits into four
  // parts instead of two.
  const QStringList parts = QString::fromUtf8(Tool("identify", {"-format", "%w %h", AFile + "[0]"})).split(u' ');
  // Anything but two parts gives the invalid default QSize, which a caller can test with
  // isValid().
  return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// The oracle's pixels of one frame (GIF frames composed as a viewer shows them), as RGBA8888.
QImage OraclePixels(const QString& AFile, const QSize& ASize, int AFrame = 0)
{
  // The raw output has no header and no row padding: the frames follow one another as plain 8-bit
  // RGBA. Coalescing makes each of them full size, so a frame can be found by multiplication
  // alone.
  const QByteArray rgba = Tool("convert", {AFile, "-coalesce", "-depth", "8", "rgba:-"});
  const qsizetype frameBytes = qsizetype(ASize.width()) * ASize.height() * 4;
  // A stream too short for the wanted frame gives a null image, which MaxChannelDifference reports
  // as -1. For 40 x 30 a frame is 4800 bytes, so frame 2 needs at least 14400.
  if (frameBytes <= 0 || rgba.size() < frameBytes * (AFrame + 1)) return {};
  QImage image(ASize, QImage::Format_RGBA8888);
  // Rows are copied one by one into QImage's own scan lines. In a 40 x 30 animation, row 5 of
  // frame 2 starts at 2 * 4800 + 5 * 160 = 10400.
  for (int y = 0; y < ASize.height(); ++y)
    memcpy(image.scanLine(y), rgba.constData() + frameBytes * AFrame + qsizetype(y) * ASize.width() * 4,
           size_t(ASize.width()) * 4);
  return image;
}

// Largest channel difference of two images of one size, premultiplied (the colour under a
// transparent pixel does not count); -1 on a size mismatch.
int MaxChannelDifference(const QImage& A, const QImage& B)
{
  // A null first image also gives -1. Since -1 passes an upper bound, tests that allow a tolerance
  // need a second check that the result is at least 0.
  if (A.size() != B.size() || A.isNull()) return -1;
  // Premultiplying turns (255, 0, 0, 0) and (0, 0, 255, 0) into the same four zero bytes, so two
  // decoders may leave different colours under full transparency and still agree.
  const QImage a = A.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const QImage b = B.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* pa = a.constScanLine(y);
    const uchar* pb = b.constScanLine(y);
    // The loop runs over four bytes per pixel, so a difference in alpha counts like one in a
    // colour channel.
    for (int x = 0; x < a.width() * 4; ++x) worst = std::max(worst, std::abs(int(pa[x]) - int(pb[x])));
  }
  return worst;
}

// Runs FetchAndDecodeImage with an empty cancel query. An exception passes through and skips the
// check on the durable flag, so tests that expect one call FetchAndDecodeImage themselves.
QImage Decode(const QString& AKey, bool AAllowLocal, QSizeF& ANatural, THtmlImageFetchOutcome* AOutcome = nullptr)
{
  // Starts true so that the expectation below holds only if the call itself clears the flag; none
  // of the sources read through this helper may be reported as durable.
  bool durable = true;
  QImage image = FetchAndDecodeImage(AKey, AAllowLocal, ANatural, durable, {}, AOutcome);
  EXPECT_FALSE(durable);
  return image;
}

// Encodes through a QBuffer that writes straight into the returned array. PNG is lossless, so
// tests can compare a decoded picture with the sample at a difference of 0.
QByteArray PngBytes(const QImage& AImage)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(AImage);
  return bytes;
}

// The checksum PNG requires for its chunks, worked out bit by bit with the register starting at
// all ones and inverted at the end. A wrong value could get a fixture refused for its checksum
// instead of for its size.
uint32_t Crc32(const QByteArray& AData)
{
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : AData) {
    // The cast matters where char is signed: the byte 0x89 would otherwise widen to 0xFFFFFF89 and
    // disturb the upper 24 bits of the register.
    crc ^= uint8_t(c);
    // Subtracting the low bit from 0 gives a mask of all ones when the bit is set and 0 when it is
    // not, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers with the high byte first: 60000 is 0xEA60 and is written as 00 00 EA 60.
void AppendBig32(QByteArray& AOut, uint32_t AValue)
{
  for (int shift = 24; shift >= 0; shift -= 8) AOut.append(char((AValue >> shift) & 0xFF));
}

void AppendPngChunk(QByteArray& AOut, const char* AType, const QByteArray& AData)
{
  // The length field counts the data alone, while the checksum below covers type and data but not
  // the length. An empty chunk such as IEND therefore still carries a checksum, that of its four
  // type letters.
  AppendBig32(AOut, uint32_t(AData.size()));
  const QByteArray typed = QByteArray(AType) + AData;
  AOut += typed;
  AppendBig32(AOut, Crc32(typed));
}

// A valid PNG head declaring AW x AH RGBA pixels, followed by a few bytes of image data.
QByteArray PngDeclaring(uint32_t AW, uint32_t AH)
{
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  AppendBig32(ihdr, AW);
  AppendBig32(ihdr, AH);
  // Bit depth 8 and colour type 6, which is RGBA, then the zero compression, filter and interlace
  // methods. Four bytes a pixel make the declared size as costly as possible at this depth.
  ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
  AppendPngChunk(png, "IHDR", ihdr);
  // qCompress puts a four-byte length before the zlib stream, which PNG does not have, so those
  // bytes are cut off. The 64 zero bytes inside are far less than one row of a 60000 wide picture,
  // which takes 240001 bytes with its filter byte.
  AppendPngChunk(png, "IDAT", qCompress(QByteArray(64, '\0')).mid(4));
  AppendPngChunk(png, "IEND", {});
  return png;
}

// GIF stores 16-bit values with the low byte first: 2000 is 0x07D0 and is written as D0 07.
void AppendLittle16(QByteArray& AOut, int AValue) { AOut.append(char(AValue & 0xFF)).append(char((AValue >> 8) & 0xFF)); }

// A GIF89a of AFrames 1 x 1 frames on an AW x AH screen, each ADelayCs centiseconds: frame 0
// paints pixel (0, 0) white on the white background, the others pixel (AFrames % AW ...) black.
QByteArray GifFrameBomb(int AW, int AH, int AFrames, int ADelayCs)
{
  QByteArray gif("GIF89a");
  AppendLittle16(gif, AW);
  AppendLittle16(gif, AH);
  gif.append(char(0x80)).append(char(0)).append(char(0));  // global table of 2 colours, background 0
  // The explicit lengths here and below are needed because the strings contain zero bytes; an
  // append without a length would stop at the first of them.
  gif.append("\xff\xff\xff\x00\x00\x00", 6);                 // white, black
  // The application block that makes a GIF loop, with a repeat count of 0 for endless. Its 19
  // bytes are 3 of introducer, the 11 letters and 5 of sub-block and terminator.
  gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int i = 0; i < AFrames; ++i) {
    // The zero flag byte asks for no disposal and no transparent colour, so a pixel painted by one
    // frame stays on the screen under the later ones and the black pixels add up.
    gif.append("\x21\xf9\x04\x00", 4);
    AppendLittle16(gif, ADelayCs);
    gif.append("\x00\x00", 2);
    gif.append(char(0x2C));
    // Frames after the first walk along the rows and wrap at the bottom. On a 40 x 30 screen,
    // frame 45 lands on (5, 1) and frame 1250 on (10, 1), because 31 % 30 is 1. The 1 x 1 frame
    // thus stays inside the screen.
    AppendLittle16(gif, i == 0 ? 0 : i % AW);
    AppendLittle16(gif, i == 0 ? 0 : (i / AW) % AH);
    AppendLittle16(gif, 1);
    AppendLittle16(gif, 1);
    gif.append(char(0));
    // LZW, minimum code size 2: clear (4), the colour index, end (5), in 3-bit codes.
    const int index = i == 0 ? 0 : 1;
    // Codes are packed from the low bits up, and three codes of 3 bits need 9 bits, hence two
    // bytes. Index 0 gives 4 + 0 + 320 = 0x144, written 44 01; index 1 gives 0x14C, written 4C 01.
    const int bits = 4 | (index << 3) | (5 << 6);
    // In order: the minimum code size, the length of the data block, its two bytes and the empty
    // block that ends the frame's data.
    gif.append(char(2)).append(char(2)).append(char(bits & 0xFF)).append(char(bits >> 8)).append(char(0));
  }
  gif.append(char(0x3B));
  return gif;
}

// A high-water mark in kilobytes on Linux. It does not fall when memory is freed, so the
// difference of two readings catches even a short-lived allocation, but counts just the growth
// beyond the earlier peak.
int64_t PeakRssKb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool HaveTools(const QStringList& ATools)
{
  for (const QString& t : ATools)
    if (!FvTestHaveTool(t)) return false;
  return true;
}

}  // namespace

// ---- Raster fixtures against ImageMagick ----
struct TRasterCase {
  // The instantiation uses this as the test's name suffix, so it has to be unique within the suite
  // and made of characters GoogleTest accepts.
  const char* Name;
  // The extension also tells convert which format to write.
  const char* File;
  QStringList Make;  // convert arguments before the output file
};

class HtmlImageDecodeOracle : public testing::TestWithParam<TRasterCase> {};

// Natural size equals identify's, every pixel within 1 of convert's; read through a bare path and
// a file: URL of a document allowed local files.
TEST_P(HtmlImageDecodeOracle, SizeAndPixelsEqualImageMagick)
{
  if (!HaveTools({"convert", "identify"})) FV_TEST_MISSING("ImageMagick missing");
  const TRasterCase& c = GetParam();
  const QString file = TmpFile(QString::fromLatin1(c.File));
  Tool("convert", c.Make + QStringList{file});
  const QSize size = IdentifySize(file);
  ASSERT_TRUE(size.isValid());
  // The oracle decodes the same file the viewer reads, not the gradient it was made from. For the
  // JPEG this compares two decoders on the same lossy data, so the compression loss itself does
  // not count.
  const QImage oracle = OraclePixels(file, size);
  for (const QString& key : {file, QUrl::fromLocalFile(file).toString()}) {
    QSizeF natural;
    THtmlImageFetchOutcome outcome = hifoNone;
    const QImage image = Decode(key, true, natural, &outcome);
    ASSERT_FALSE(image.isNull()) << key.toStdString();
    EXPECT_EQ(outcome, hifoDecoded);
    EXPECT_EQ(natural, QSizeF(size));
    EXPECT_EQ(image.size(), size);
    // Guards the next check: on a size mismatch or a null picture the difference is -1, which
    // would pass as at most 1.
    EXPECT_GE(MaxChannelDifference(image, oracle), 0);
    EXPECT_LE(MaxChannelDifference(image, oracle), 1) << key.toStdString();
  }
}

// The alpha case takes its transparency from a second gradient and forces colour type 6, so many
// alpha levels go through the premultiplied comparison. The WebP case is lossless.
INSTANTIATE_TEST_SUITE_P(
    Viewer, HtmlImageDecodeOracle,
    testing::Values(TRasterCase{"Png", "gradient.png", {"-size", "173x91", "gradient:#204080-#e0c010"}},
                    TRasterCase{"PngAlpha", "alpha.png",
                                {"-size", "64x32", "gradient:red-blue", "(", "-size", "64x32", "gradient:white-black",
                                 ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-define",
                                 "png:color-type=6"}},
                    TRasterCase{"Jpeg", "swirl.jpg",
                                {"-size", "160x120", "gradient:red-blue", "-swirl", "120", "-quality", "90"}},
                    TRasterCase{"Gif", "checker.gif", {"-size", "64x40", "pattern:checkerboard"}},
                    TRasterCase{"WebpLossless", "lossless.webp",
                                {"-size", "90x70", "gradient:#00ff80-#ff0040", "-define", "webp:lossless=true"}}),
    [](const auto& I) { return std::string(I.param.Name); });

// ---- GIF frames against gifsicle and ImageMagick ----
namespace {

// gifsicle's logical screen and frame delays (seconds).
bool GifsicleInfo(const QString& AFile, QSize& AScreen, std::vector<double>& ADelays)
{
  const QString info = QString::fromUtf8(Tool("gifsicle", {"--info", AFile}));
  const QRegularExpressionMatch screen = QRegularExpression(QStringLiteral("logical screen (\\d+)x(\\d+)")).match(info);
  // Returns before either output is written, so the caller has to assert on the result before it
  // uses them.
  if (!screen.hasMatch()) return false;
  AScreen = QSize(screen.captured(1).toInt(), screen.captured(2).toInt());
  ADelays.clear();
  // One "+ image #n" block per frame; a frame without a delay line has none.
  const QStringList blocks = info.split(QStringLiteral("+ image #"));
  // Starts at 1 because the text before the first marker describes the whole file: three frames
  // split into four parts.
  for (int i = 1; i < blocks.size(); ++i) {
    const QRegularExpressionMatch d = QRegularExpression(QStringLiteral("delay ([0-9.]+)s")).match(blocks[i]);
    // Storing 0 for a missing delay keeps the list in step with the frames; skipping the entry
    // would shift every later delay by one.
    ADelays.push_back(d.hasMatch() ? d.captured(1).toDouble() : 0.0);
  }
  return true;
}

}  // namespace

struct TGifCase {
  const char* Name;
  const char* File;
  QStringList Frames;  // one convert image per frame
  // Counted from 0, as OraclePixels counts. It is compared with the composed frame, not with the
  // bare image listed above.
  int ExpectedFrame;   // the frame the decode shows
};

class HtmlGifPosterOracle : public testing::TestWithParam<TGifCase> {};

TEST_P(HtmlGifPosterOracle, FrameShownEqualsTheOracles)
{
  if (!HaveTools({"convert", "identify", "gifsicle"})) FV_TEST_MISSING("ImageMagick or gifsicle missing");
  const TGifCase& c = GetParam();
  const QString file = TmpFile(QString::fromLatin1(c.File));
  // The options stand before the images, so they apply to each of them. The delay is in hundredths
  // of a second, which makes 0.1 s per frame.
  Tool("convert", QStringList{"-delay", "10", "-size", "40x30"} + c.Frames + QStringList{file});
  QSize screen;
  std::vector<double> oracleDelays;
  ASSERT_TRUE(GifsicleInfo(file, screen, oracleDelays));
  std::vector<double> delays;
  const QByteArray bytes = FvTestReadFile(file);
  ASSERT_TRUE(ReadGifFrameDelays(bytes, delays));
  // Has to stop the test on a mismatch, because the loop below indexes both lists by the length of
  // the first.
  ASSERT_EQ(delays.size(), oracleDelays.size());
  for (size_t i = 0; i < delays.size(); ++i) EXPECT_NEAR(delays[i], oracleDelays[i], 1e-9) << i;
  QSizeF natural;
  const QImage image = Decode(file, true, natural);
  EXPECT_EQ(natural, QSizeF(screen));
  EXPECT_LE(MaxChannelDifference(image, OraclePixels(file, screen, c.ExpectedFrame)), 1);
  EXPECT_GE(MaxChannelDifference(image, OraclePixels(file, screen, c.ExpectedFrame)), 0);
}

// Three frames of 0.1 s are sampled at 0.075, 0.15, 0.225 and 0.299 s: frames 0, 1, 2, 2.
INSTANTIATE_TEST_SUITE_P(
    Viewer, HtmlGifPosterOracle,
    testing::Values(TGifCase{"FirstFrameShown", "shown.gif", {"pattern:checkerboard", "xc:white"}, 0},
                    TGifCase{"BlankFirstFrameReplacedByLastMeaningful",
                             "blank.gif",
                             {"xc:white", "pattern:checkerboard", "pattern:vertical"},
                             2},
                    TGifCase{"AllFlatKeepsFirstFrame", "flat.gif", {"xc:white", "xc:#f8f8f8", "xc:#fafafa"}, 0}),
    [](const auto& I) { return std::string(I.param.Name); });

// The first sample lies after time 0, since the first frame has been looked at by then. For 0.1 s
// the last sample is pulled back to 1 ms before the end, and for 2.0 s the list stops after five
// samples, halfway through.
TEST(HtmlImageDecode, PosterSampleTimes)
{
  // Compares with a small tolerance because sums such as 0.2 + 0.4 have no exact binary form;
  // lists of different length are unequal before any element is read.
  const auto near = [](const std::vector<double>& A, const std::vector<double>& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
      if (std::abs(A[i] - B[i]) > 1e-9) return false;
    return true;
  };
  EXPECT_TRUE(near(AnimatedPosterSampleTimes(0.1), {0.04, 0.08, 0.099}));
  EXPECT_TRUE(near(AnimatedPosterSampleTimes(2.0), {0.2, 0.4, 0.6, 0.8, 1.0}));
  EXPECT_TRUE(AnimatedPosterSampleTimes(0).empty());
}

// ---- SVG against rsvg-convert ----
struct TSvgCase {
  // Also the base name of the two files the test writes, so two cases with one name would
  // overwrite each other's files.
  const char* Name;
  const char* Svg;
};

class HtmlSvgOracle : public testing::TestWithParam<TSvgCase> {};

TEST_P(HtmlSvgOracle, SizeAndPixelsEqualRsvg)
{
  if (!HaveTools({"rsvg-convert", "identify", "convert"})) FV_TEST_MISSING("rsvg-convert or ImageMagick missing");
  const TSvgCase& c = GetParam();
  const QString svg = TmpFile(QString::fromLatin1(c.Name) + ".svg"), png = TmpFile(QString::fromLatin1(c.Name) + ".rsvg.png");
  ASSERT_TRUE(FvTestWriteFile(svg, QByteArray(c.Svg)));
  Tool("rsvg-convert", {"-o", png, svg});
  // The expected size is read from the oracle's PNG and not from the SVG text, so the conversion
  // of units is checked as well.
  const QSize size = IdentifySize(png);
  QSizeF natural;
  const QImage image = Decode(svg, true, natural);
  EXPECT_EQ(natural, QSizeF(size));
  EXPECT_GE(MaxChannelDifference(image, OraclePixels(png, size)), 0);
  EXPECT_LE(MaxChannelDifference(image, OraclePixels(png, size)), 1);
}

// ViewBoxScaled draws at twice its user units, so its rectangle covers 80 x 40 pixels from (10,
// 10). In Points a CSS point is 4/3 pixel, which makes 24pt x 12pt a 32 x 16 picture.
INSTANTIATE_TEST_SUITE_P(
    Viewer, HtmlSvgOracle,
    testing::Values(
        TSvgCase{"Pixels", "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                           "<rect width='120' height='80' fill='#fff'/><rect x='10' y='10' width='50' height='30' "
                           "fill='#c03020'/><rect x='60' y='40' width='50' height='30' fill='#2040c0' "
                           "fill-opacity='0.5'/></svg>"},
        TSvgCase{"ViewBoxScaled", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 100 50'>"
                                  "<rect x='5' y='5' width='40' height='20' fill='#208020'/></svg>"},
        TSvgCase{"Points", "<svg xmlns='http://www.w3.org/2000/svg' width='24pt' height='12pt'>"
                           "<rect width='16' height='16' fill='#000'/></svg>"},
        TSvgCase{"UseCopies", "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                              "width='60' height='20'><rect id='r' width='10' height='10' fill='#f0a000'/>"
                              "<use xlink:href='#r' x='20'/><use href='#r' x='40' y='10'/></svg>"}),
    [](const auto& I) { return std::string(I.param.Name); });

// ---- Data URLs and fetch routes ----
TEST(HtmlImageDecode, DataUrls)
{
  QImage sample(37, 23, QImage::Format_ARGB32_Premultiplied);
  sample.fill(QColor(10, 200, 90));
  // One odd pixel away from the centre lines shows a mirrored, shifted or reordered picture, which
  // a single flat colour would hide.
  sample.setPixel(3, 4, qRgb(250, 0, 0));
  const QByteArray base64 = PngBytes(sample).toBase64();
  QString broken;
  // Puts a line break, blanks and a tab after each 20 characters, as hand-wrapped HTML does. The
  // decoder has to drop them, or the Base64 text would come out as broken bytes.
  for (qsizetype i = 0; i < base64.size(); i += 20) broken += QString::fromLatin1(base64.mid(i, 20)) + "\r\n  \t";
  QSizeF natural, naturalBroken;
  const QImage plain = Decode("data:image/png;base64," + QString::fromLatin1(base64), false, natural);
  const QImage spread = Decode(" data:image/png;base64," + broken, false, naturalBroken);
  EXPECT_EQ(natural, QSizeF(37, 23));
  EXPECT_EQ(naturalBroken, natural);
  EXPECT_EQ(MaxChannelDifference(plain, sample), 0);
  EXPECT_EQ(MaxChannelDifference(spread, sample), 0);

  // Percent-encoded SVG without Base64: rasterised at its intrinsic size, clamped to 2048.
  const QString svg = QString::fromLatin1(QUrl::toPercentEncoding(
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='5000'><rect width='40' height='5000' fill='red'/></svg>"));
  // Each side is clamped by itself: the height drops from 5000 to 2048 while the width stays 40.
  // Unlike a large raster picture, the SVG also reports the clamped size as its natural size.
  EXPECT_EQ(Decode("data:image/svg+xml," + svg, false, natural).size(), QSize(40, 2048));
  EXPECT_EQ(natural, QSizeF(40, 2048));
  // No size, no view box: the 300 x 150 viewport.
  EXPECT_EQ(Decode("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg'/%3E", false, natural).size(),
            QSize(300, 150));
  // A view box gives the proportions: a missing side follows from the other, and without either
  // the picture is as large as they allow within 300 x 150 (Chromium's natural sizes).
  const struct {
    const char* Attributes;
    // For a 30 x 60 view box the scale is the smaller of 300 / 30 and 150 / 60, so 2.5, which
    // gives 75 x 150. With height 40 and a 20 x 10 box the width becomes 80. A box of width 0
    // gives no proportions and falls back to 300 x 150.
    QSizeF Natural;
  } boxes[] = {{"viewBox='0 0 30 30'", {150, 150}},
               {"viewBox='0,0,90,30'", {300, 100}},
               {"viewBox='0 0 30 60'", {75, 150}},
               {"width='40' viewBox='0 0 20 10'", {40, 20}},
               {"height='40' viewBox='0 0 20 10'", {80, 40}},
               {"viewBox='0 0 0 10'", {300, 150}}};
  for (const auto& b : boxes) {
    const QString doc = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' %1><rect width='5' height='5'/></svg>")
                            .arg(QLatin1String(b.Attributes));
    const QImage image = Decode("data:image/svg+xml," + QString::fromLatin1(QUrl::toPercentEncoding(doc)), false, natural);
    EXPECT_EQ(natural, b.Natural) << b.Attributes;
    EXPECT_EQ(QSizeF(image.size()), b.Natural) << b.Attributes;
  }

  // Malformed, empty and broken payloads.
  THtmlImageFetchOutcome outcome = hifoDecoded;
  // Without a comma there is no payload to decode. The outcome starts as hifoDecoded, so hifoNone
  // shows that it was written on this path too.
  EXPECT_TRUE(Decode("data:image/png;base64", false, natural, &outcome).isNull());
  EXPECT_EQ(outcome, hifoNone);
  EXPECT_TRUE(Decode("data:image/png;base64,", false, natural).isNull());
  // The natural size is reset as well; otherwise it would still hold the 300 x 150 of the last
  // box.
  EXPECT_EQ(natural, QSizeF(0, 0));
  EXPECT_TRUE(Decode("data:image/svg+xml,not-svg", false, natural).isNull());
  bool durable = false;
  // A payload that is valid Base64 but no picture raises, unlike the empty and malformed ones
  // above, which just give a null image.
  EXPECT_THROW(FetchAndDecodeImage("data:image/png;base64,AAAAAAAA", false, natural, durable), EhtmlImageDecodeError);
}

TEST(HtmlImageDecode, LocalFilesOnlyForLocalDocuments)
{
  QImage sample(8, 6, QImage::Format_ARGB32_Premultiplied);
  sample.fill(Qt::blue);
  const QString file = TmpFile("local.png");
  ASSERT_TRUE(FvTestWriteFile(file, PngBytes(sample)));
  for (const QString& key : {file, QUrl::fromLocalFile(file).toString()}) {
    QSizeF natural;
    THtmlImageFetchOutcome outcome = hifoNone;
    // The file exists and decodes a few lines below, so the null image can come from the policy
    // alone. The outcome hifoBlocked sets this apart from a missing file, which gives hifoNone.
    EXPECT_TRUE(Decode(key, false, natural, &outcome).isNull()) << key.toStdString();
    EXPECT_EQ(outcome, hifoBlocked);
    EXPECT_EQ(natural, QSizeF(0, 0));
    // The same key is asked again with permission: the earlier refusal must not stick to the key.
    EXPECT_EQ(Decode(key, true, natural, &outcome).size(), QSize(8, 6));
    EXPECT_EQ(outcome, hifoDecoded);
  }
  QSizeF natural;
  THtmlImageFetchOutcome outcome = hifoDecoded;
  EXPECT_TRUE(Decode(TmpFile("missing.png"), true, natural, &outcome).isNull());
  EXPECT_EQ(outcome, hifoNone);
}

TEST(HtmlImageDecode, RemoteKeysWaitForTheRemoteFetch)
{
  QImage sample(5, 4, QImage::Format_ARGB32_Premultiplied);
  sample.fill(Qt::red);
  int calls = 0;
  QString asked;
  // The hook is global to the process, so the installed one is kept and put back at the end. The
  // replacement below captures locals by reference and must not outlive this test.
  const THtmlImageResourceFetch installed = HtmlRemoteImageFetch();
  SetHtmlRemoteImageFetch({});
  QSizeF natural;
  THtmlImageFetchOutcome outcome = hifoNone;
  EXPECT_TRUE(Decode("https://example.invalid/a.png", true, natural, &outcome).isNull());
  // Without a fetch the key is put off rather than failed, so a caller can tell that asking again
  // later may succeed.
  EXPECT_EQ(outcome, hifoDeferred);
  SetHtmlRemoteImageFetch([&](const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                              const THtmlBrowserCancelQuery&) {
    ++calls;
    asked = AUrl;
    ABytes = PngBytes(sample);
    AFinalUrl = AUrl;
    AMimeType = QStringLiteral("image/png");
    return true;
  });
  EXPECT_EQ(Decode(" HTTPS:\\\\example.invalid/a.png", false, natural, &outcome).size(), QSize(5, 4));
  EXPECT_EQ(outcome, hifoDecoded);
  EXPECT_EQ(calls, 1);
  // Shows what is cleaned up before the hook is called: the leading blank is gone and both
  // backslashes are slashes, while the upper-case scheme is handed on as written.
  EXPECT_EQ(asked, "HTTPS://example.invalid/a.png");
  SetHtmlRemoteImageFetch({});
  EXPECT_FALSE(HasHtmlRemoteImageFetch());
  SetHtmlRemoteImageFetch(installed);
}

// What the fetch says about the bytes: SVG by type or final URL, raster otherwise, and a
// mislabelled SVG type over PNG bytes still decodes.
TEST(HtmlImageDecode, ResponseTypes)
{
  QImage sample(9, 7, QImage::Format_ARGB32_Premultiplied);
  sample.fill(Qt::green);
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    const char* Mime;
    const char* FinalUrl;
    QSize Size;  // invalid: none
  };
  // The SVG is 11 x 3 and the PNG 9 x 7, so the size of the result shows which of the two was
  // decoded.
  const QByteArray svg("<svg xmlns='http://www.w3.org/2000/svg' width='11' height='3'/>");
  const TCase cases[] = {
      {"SvgMimeOverPng", PngBytes(sample), "image/svg+xml", "https://x.invalid/a", QSize(9, 7)},
      {"SvgByType", svg, " IMAGE/SVG+XML ", "https://x.invalid/a", QSize(11, 3)},
      {"SvgByFinalUrl", svg, "", "https://x.invalid/A.SVG", QSize(11, 3)},
      {"NonImageMimeDecodedAnyway", PngBytes(sample), "text/html", "https://x.invalid/a", QSize(9, 7)},
      {"EmptyResponse", QByteArray(), "image/png", "https://x.invalid/a", QSize()},
  };
  for (const TCase& c : cases) {
    SetHtmlImageResourceFetchForTests([&](const QString&, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                                          const THtmlBrowserCancelQuery&) {
      ABytes = c.Bytes;
      AFinalUrl = QString::fromLatin1(c.FinalUrl);
      AMimeType = QString::fromLatin1(c.Mime);
      // The empty case reports a failed fetch, which has to end as hifoFailed with a null image
      // and no exception.
      return !c.Bytes.isEmpty();
    });
    QSizeF natural;
    THtmlImageFetchOutcome outcome = hifoNone;
    const QImage image = Decode("https://x.invalid/a", false, natural, &outcome);
    // A null QImage has size 0 x 0 while a default QSize is -1 x -1, so the null result is mapped
    // to the latter to match the table's mark for no picture.
    EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.Size) << c.Name;
    EXPECT_EQ(outcome, c.Size.isValid() ? hifoDecoded : hifoFailed) << c.Name;
  }
  // Undecodable bytes raise to the caller.
  SetHtmlImageResourceFetchForTests([](const QString&, QByteArray& ABytes, QString&, QString& AMimeType,
                                       const THtmlBrowserCancelQuery&) {
    ABytes = "not an image";
    AMimeType = QStringLiteral("image/png");
    return true;
  });
  QSizeF natural;
  bool durable = false;
  EXPECT_THROW(FetchAndDecodeImage("https://x.invalid/b", false, natural, durable), EhtmlImageDecodeError);
  // Removes the stub, which would otherwise answer the fetches of later tests in this process.
  SetHtmlImageResourceFetchForTests({});
}

TEST(HtmlImageDecode, ContentTests)
{
  struct TCase {
    const char* Name;
    QRgb A, B;
    bool Meaningful;
  };
  // The cases stand on both sides of two limits: a luminance range of 12 and an alpha range of 24
  // are enough. The alpha cases use black, so the luminance range stays 0 and alpha alone decides.
  const TCase cases[] = {
      {"Flat", qRgb(40, 40, 40), qRgb(40, 40, 40), false},
      {"LuminanceRange11", qRgb(100, 100, 100), qRgb(111, 111, 111), false},
      {"LuminanceRange12", qRgb(100, 100, 100), qRgb(112, 112, 112), true},
      {"AlphaRange23", qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 23), false},
      {"AlphaRange24", qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 24), true},
  };
  for (const TCase& c : cases) {
    QImage image(96, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(c.A);
    image.setPixel(2, 2, c.B);  // on the sampling grid (steps 2 and 2)
    EXPECT_EQ(HasMeaningfulImageContent(image), c.Meaningful) << c.Name;
  }
  EXPECT_FALSE(HasMeaningfulImageContent(QImage()));
  EXPECT_TRUE(IsGifData("GIF89a;"));
  EXPECT_TRUE(IsGifData("GIF87a;"));
  // The signature is six characters long, so five are too few even though they match so far.
  EXPECT_FALSE(IsGifData("GIF89"));
  EXPECT_FALSE(IsGifData("GIF88a;"));
}

// ---- Size limits and hostile input ----
TEST(HtmlImageDecode, LargeImagesDecodeScaledWithTheirNaturalSize)
{
  if (!FvTestHaveTool("convert")) FV_TEST_MISSING("ImageMagick missing");
  for (const char* name : {"wide.png", "wide.jpg"}) {
    const QString file = TmpFile(QString::fromLatin1(name));
    Tool("convert", {"-size", "5000x1000", "gradient:white-black", file});
    QSizeF natural;
    const QImage image = Decode(file, true, natural);
    // The longer side is brought down to 2048 and the other follows: 1000 * 2048 / 5000 = 409.6,
    // rounded to 410. The natural size below stays unscaled because layout needs it.
    EXPECT_EQ(image.size(), QSize(2048, 410)) << name;
    EXPECT_EQ(natural, QSizeF(5000, 1000)) << name;
  }
}

TEST(HtmlImageDecode, HugeDeclaredPngIsRefusedWithoutAllocating)
{
  // Decoded in full this picture would take 60000 * 60000 * 4 bytes, about 14.4 GB, from a file of
  // well under a kilobyte.
  const QByteArray png = PngDeclaring(60000, 60000);
  const int64_t before = PeakRssKb();
  QImage image;
  TfvImageDecodeInfo info;
  TfvImageDecodeLimits limits;
  limits.MaxSide = 2048;
  EXPECT_FALSE(FvDecodeImageLimited(png, limits, image, &info));
  // The declared size is reported even though the decode is refused.
  EXPECT_EQ(info.SourceSize, QSize(60000, 60000));
  EXPECT_THROW(DecodeRasterImage(png), EhtmlImageDecodeError);
  const QString key = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
  QSizeF natural;
  bool durable = false;
  EXPECT_THROW(FetchAndDecodeImage(key, false, natural, durable), EhtmlImageDecodeError);
  // Both sides are in kilobytes, so the bound is 256 MiB for the three attempts together.
  EXPECT_LT(PeakRssKb() - before, 256 * 1024);
}

TEST(HtmlImageDecode, GifFrameBombStaysBounded)
{
  // 10,000 frames on a 2000 x 2000 screen, the first one blank: the poster search reads a
  // bounded number of frames and the first frame stands.
  const QByteArray gif = GifFrameBomb(2000, 2000, 10000, 1);
  std::vector<double> delays;
  ASSERT_TRUE(ReadGifFrameDelays(gif, delays));
  EXPECT_EQ(delays.size(), 10000u);
  QImage first;
  ASSERT_TRUE(FvDecodeImageLimited(gif, TfvImageDecodeLimits(), first));
  ASSERT_FALSE(HasMeaningfulImageContent(first));  // so the poster search runs
  const int64_t before = PeakRssKb();
  QSizeF natural;
  const QImage image = DecodeRasterImage(gif, &natural);
  EXPECT_EQ(natural, QSizeF(2000, 2000));
  EXPECT_EQ(image.size(), QSize(2000, 2000));
  EXPECT_LT(PeakRssKb() - before, 512 * 1024);
  // Frames past the first show black pixels: within the budget a later frame becomes the poster.
  const QImage small = DecodeRasterImage(GifFrameBomb(40, 30, 10000, 1));
  EXPECT_TRUE(HasMeaningfulImageContent(small));
}

TEST(HtmlImageDecode, HostileSvgIsRefused)
{
  struct TCase {
    const char* Name;
    QByteArray Svg;
  };
  // The head leaves the root element open, so each case adds its own body and closing tag; the
  // Truncated case leaves the closing tag out on purpose.
  const QByteArray head("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                        "width='50' height='50'>");
  QByteArray million = head;
  million.reserve(9 * 1000000 + 100);
  for (int i = 0; i < 1000000; ++i) million += "<rect/>";
  million += "</svg>";
  // Ten levels of ten copies each: 10^10 elements once expanded.
  QByteArray laughs = head + "<g id='l0'><rect width='1' height='1'/></g>";
  // Each level refers ten times to the one below, so the text grows by ten short elements a level
  // while the expanded tree grows tenfold. A limit on the length of the text would not catch it.
  for (int level = 1; level <= 10; ++level) {
    laughs += "<g id='l" + QByteArray::number(level) + "'>";
    for (int k = 0; k < 10; ++k) laughs += "<use xlink:href='#l" + QByteArray::number(level - 1) + "'/>";
    laughs += "</g>";
  }
  laughs += "</svg>";
  const TCase cases[] = {
      {"MillionElements", million},
      {"MutualUse", head + "<g id='a'><use href='#b'/></g><g id='b'><use xlink:href='#a'/></g></svg>"},
      {"SelfUse", head + "<use id='u' href='#u'/></svg>"},
      {"ExponentialUse", laughs},
      {"NotSvg", "<html><body/></html>"},
      {"Truncated", head + "<rect"},
  };
  // Each input goes through three entry points, which refuse in different ways: a null image,
  // false, and an exception.
  for (const TCase& c : cases) {
    EXPECT_TRUE(RasterizeSvgImage(c.Svg).isNull()) << c.Name;
    QSizeF size;
    EXPECT_FALSE(TryGetSvgIntrinsicSize(c.Svg, size)) << c.Name;
    // The raster fallback of a refused SVG does not hand it to Qt's SVG reader either.
    EXPECT_THROW(DecodeRasterImage(c.Svg), EhtmlImageDecodeError) << c.Name;
  }
  QByteArray unsized = laughs;
  // Without width and height the size has to be found some other way, and that path must refuse
  // the expansion too. The copy detaches on this change.
  unsized.replace("width='50' height='50'", "");
  EXPECT_THROW(DecodeRasterImage(unsized), EhtmlImageDecodeError);
  // Deep but finite reuse stays allowed.
  EXPECT_EQ(RasterizeSvgImage(head + "<g id='a'><rect width='5' height='5'/></g><use href='#a'/><use href='#a'/></svg>")
                .size(),
            QSize(50, 50));
}
