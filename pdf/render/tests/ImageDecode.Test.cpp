// Image decoding: sample depths, colour spaces, Decode arrays and codecs against pdfimages
// -png (poppler) on the same PDF; masks, colour key, placeholders and the platform JPEG path
// against the values they must give.
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/image/Folvane.Jpeg.h"
#include "pdf/image/tests/Jbig2.TestEncoder.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/render/tests/PageCompare.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

bool OracleRequired()
{
  return qEnvironmentVariable("CI") == QLatin1String("true");
}

#define REQUIRE_TOOL(name)                                                    \
  do {                                                                        \
    if (!FvTestHaveTool(name)) {                                              \
      if (OracleRequired()) FAIL() << name << " missing";                     \
      GTEST_SKIP() << name << " missing";                                     \
    }                                                                         \
  } while (0)

// An image XObject stream; AExtra adds entries.
std::unique_ptr<TpdfStream> Image(int AWidth, int AHeight, int ABits, const QByteArray& AData,
                                  const std::function<void(TpdfDict&)>& AExtra = {})
{
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", AWidth);
  d->PutInt("Height", AHeight);
  if (ABits > 0) d->PutInt("BitsPerComponent", ABits);
  if (AExtra) AExtra(*d);
  return std::make_unique<TpdfStream>(std::move(d), AData);
}

// A one-page PDF that draws the image; the document keeps it as object AObject.
struct TImagePdf {
  std::unique_ptr<TpdfDocument> Doc = std::make_unique<TpdfDocument>();
  int32_t Object = 0;

  // The page is as many points wide and high as the image has samples.
  explicit TImagePdf(std::unique_ptr<TpdfStream> AImage)
  {
    const int64_t w = AImage->Dict()->IntValue("Width"), h = AImage->Dict()->IntValue("Height");
    Object = Doc->AddObject(std::move(AImage));
    TpdfPage* page = Doc->InsertPage(0, TpdfRect::Create(0, 0, double(std::max<int64_t>(w, 1)), double(std::max<int64_t>(h, 1))));
    auto xo = std::make_unique<TpdfDict>();
    xo->PutRef("Im0", Object, 0);
    page->ResourcesForWrite()->Put("XObject", std::move(xo));
    page->SetContentData(QByteArray("q ") + QByteArray::number(w) + " 0 0 " + QByteArray::number(h) + " 0 0 cm /Im0 Do Q\n", false);
  }
  TpdfStream* Stream() { return PdfResolveStream(*Doc, Doc->GetObject(Object)); }
  TpdfBitmap Decode() { return PdfImageToBitmap(Doc.get(), Stream(), nullptr); }
  QString Save(const QString& AName)
  {
    const QString file = FvTestTempDir() + "/" + AName + ".pdf";
    EXPECT_TRUE(FvTestWriteFile(file, Doc->SaveToBytes()));
    return file;
  }
};

// The first image pdfimages -png extracts from the file, as 8-bit RGB.
QImage PdfImagesFirst(const QString& AFile)
{
  const QString prefix = AFile + "-img";
  const TFvToolResult r = FvTestRunTool("pdfimages", {"-png", AFile, prefix});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return QImage(prefix + "-000.png").convertToFormat(QImage::Format_RGB888);
}

// The page rendered by pdftoppm eight times enlarged (the page is as many points as the image
// has samples; poppler keeps enlargements of four and more crisp), read back at the centre of
// every sample as 8-bit RGB: the oracle where pdfimages writes raw indices.
QImage PdftoppmSamples(const QString& AFile)
{
  const QString prefix = AFile + "-ppm";
  const TFvToolResult r = FvTestRunTool("pdftoppm", {"-r", "576", "-png", "-singlefile", AFile, prefix});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QImage big = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB888);
  QImage out(big.width() / 8, big.height() / 8, QImage::Format_RGB888);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.setPixel(x, y, big.pixel(x * 8 + 4, y * 8 + 4));
  return out;
}

// Largest and mean absolute channel difference between our bitmap and the oracle's image.
struct TDiff {
  int Max = 0;
  double Mean = 0;
};

TDiff Compare(const TpdfBitmap& A, const QImage& B)
{
  TDiff d;
  EXPECT_EQ(A.Width, B.width());
  EXPECT_EQ(A.Height, B.height());
  if (A.Width != B.width() || A.Height != B.height()) return TDiff{255, 255};
  int64_t sum = 0;
  for (int y = 0; y < A.Height; ++y) {
    const uchar* row = B.constScanLine(y);
    for (int x = 0; x < A.Width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(int(uchar(A.Pixels[(qsizetype(y) * A.Width + x) * 4 + c])) - int(row[x * 3 + c]));
        d.Max = std::max(d.Max, diff);
        sum += diff;
      }
  }
  d.Mean = double(sum) / (3.0 * A.Width * A.Height);
  return d;
}

QByteArray Pattern(int ABytes, uint32_t ASeed)
{
  QByteArray r(ABytes, '\0');
  uint32_t s = ASeed;
  for (int i = 0; i < ABytes; ++i) {
    s = s * 1664525u + 1013904223u;
    r[i] = char(s >> 24);
  }
  return r;
}

struct TOracleCase {
  const char* Name;
  int Width, Height, Bits;
  std::function<void(TpdfDict&)> Extra;
  int Components;     // for the size of the sample data
  int MaxDiff;        // largest channel difference allowed
  bool Render = false;  // judged by pdftoppm (pdfimages writes 1-bit indices as grey)
};

const TOracleCase kOracleCases[] = {
  {"Gray1", 37, 11, 1, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }, 1, 0},
  {"Gray2", 37, 11, 2, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }, 1, 1},
  {"Gray4", 37, 11, 4, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }, 1, 1},
  {"Gray8", 37, 11, 8, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }, 1, 0},
  {"Gray16", 37, 11, 16, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }, 1, 1},
  {"RGB8", 23, 9, 8, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceRGB"); }, 3, 0},
  {"RGB16", 23, 9, 16, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceRGB"); }, 3, 1, true},
  {"RGB4", 23, 9, 4, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceRGB"); }, 3, 1},
  {"Gray8Decode10", 37, 11, 8,
   [](TpdfDict& d) {
     d.PutName("ColorSpace", "DeviceGray");
     d.Put("Decode", TpdfArray::FromNumbers({1, 0}));
   },
   1, 1},
  {"RGB8DecodeMixed", 23, 9, 8,
   [](TpdfDict& d) {
     d.PutName("ColorSpace", "DeviceRGB");
     d.Put("Decode", TpdfArray::FromNumbers({1, 0, 0, 1, 0.5, 1}));
   },
   3, 1},
  {"Indexed1", 41, 7, 1,
   [](TpdfDict& d) {
     auto cs = std::make_unique<TpdfArray>();
     cs->AddName("Indexed").AddName("DeviceRGB").AddInt(1);
     cs->Add(std::make_unique<TpdfString>(QByteArray("\xC0\x20\x10\x05\x80\xF0", 6)));
     d.Put("ColorSpace", std::move(cs));
   },
   1, 0, true},
  {"Indexed4", 41, 7, 4,
   [](TpdfDict& d) {
     auto cs = std::make_unique<TpdfArray>();
     cs->AddName("Indexed").AddName("DeviceRGB").AddInt(15);
     cs->Add(std::make_unique<TpdfString>(Pattern(48, 5)));
     d.Put("ColorSpace", std::move(cs));
   },
   1, 0},
  {"Indexed8", 41, 7, 8,
   [](TpdfDict& d) {
     auto cs = std::make_unique<TpdfArray>();
     cs->AddName("Indexed").AddName("DeviceRGB").AddInt(255);
     cs->Add(std::make_unique<TpdfString>(Pattern(768, 9)));
     d.Put("ColorSpace", std::move(cs));
   },
   1, 0},
};

class RenderImageOracle : public testing::TestWithParam<TOracleCase> {};

TEST_P(RenderImageOracle, MatchesPdfimages)
{
  REQUIRE_TOOL("pdfimages");
  REQUIRE_TOOL("pdftoppm");
  const TOracleCase& c = GetParam();
  const int stride = (c.Width * c.Components * c.Bits + 7) / 8;
  TImagePdf pdf(Image(c.Width, c.Height, c.Bits, Pattern(stride * c.Height, 17), c.Extra));
  const TpdfBitmap ours = pdf.Decode();
  const QString file = pdf.Save(c.Name);
  const QImage ref = c.Render ? PdftoppmSamples(file) : PdfImagesFirst(file);
  const TDiff d = Compare(ours, ref);
  EXPECT_LE(d.Max, c.MaxDiff) << "mean " << d.Mean;
  EXPECT_FALSE(ours.IsStencil);
  EXPECT_EQ(uchar(ours.Pixels[3]), 255);
}

INSTANTIATE_TEST_SUITE_P(Render, RenderImageOracle, testing::ValuesIn(kOracleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Codecs against pdfimages --------------------------------------------------------------

// Pixels with smooth gradients and edges, RGB.
QByteArray Photo(int AWidth, int AHeight)
{
  QByteArray p(AWidth * AHeight * 3, '\0');
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      const int i = (y * AWidth + x) * 3;
      p[i] = char(x * 255 / AWidth);
      p[i + 1] = char(y * 255 / AHeight);
      p[i + 2] = char(((x / 8 + y / 8) % 2) ? 200 : 40);
    }
  return p;
}

TEST(RenderImageCodec, JpegMatchesDjpegOnBothPaths)
{
  REQUIRE_TOOL("djpeg");
  const QByteArray jpeg = PdfEncodeJpeg(Photo(64, 48), 64, 48, 3, 90);
  TImagePdf pdf(Image(64, 48, 8, jpeg, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceRGB");
    d.PutName("Filter", "DCTDecode");
  }));
  const QString dir = FvTestTempDir();
  FvTestWriteFile(dir + "/a.jpg", jpeg);
  auto djpeg = [&](QStringList AArgs) {
    AArgs << "-outfile" << dir + "/a.ppm" << dir + "/a.jpg";
    const TFvToolResult r = FvTestRunTool("djpeg", AArgs);
    EXPECT_EQ(r.ExitCode, 0);
    return QImage(dir + "/a.ppm").convertToFormat(QImage::Format_RGB888);
  };
  // Our own decoder replicates chroma samples (djpeg -nosmooth); its IDCT rounds a little
  // differently.
  PdfSetJpegHook(nullptr);
  TDiff d = Compare(pdf.Decode(), djpeg({"-nosmooth"}));
  EXPECT_LE(d.Max, 3);
  // The platform decoder is libjpeg itself, with smooth chroma upsampling.
  PdfSetJpegHook(&PdfSkiaDecodeEncoded);
  d = Compare(pdf.Decode(), djpeg({"-dct", "int"}));
  EXPECT_LE(d.Max, 1);
}

TEST(RenderImageCodec, JpegWithDecodeIsInvertedAlsoThroughThePlatformDecoder)
{
  const QByteArray jpeg = PdfEncodeJpeg(Photo(32, 16), 32, 16, 3, 95);
  auto make = [&](bool AInvert) {
    return std::make_unique<TImagePdf>(Image(32, 16, 8, jpeg, [&](TpdfDict& d) {
      d.PutName("ColorSpace", "DeviceRGB");
      d.PutName("Filter", "DCTDecode");
      if (AInvert) d.Put("Decode", TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0}));
    }));
  };
  PdfSetJpegHook(&PdfSkiaDecodeEncoded);
  const TpdfBitmap plain = make(false)->Decode();
  const TpdfBitmap inverted = make(true)->Decode();
  ASSERT_EQ(plain.Width, 32);
  ASSERT_EQ(inverted.Width, 32);
  for (int i = 0; i < 32 * 16 * 4; i += 4)
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(255 - uchar(plain.Pixels[i + c]), uchar(inverted.Pixels[i + c]), 1) << i;
}

// A platform decoder that always answers with a 2 x 1 bitmap: black, white.
bool TwoPixelHook(const QByteArray&, TpdfBitmap& ABitmap)
{
  ABitmap = TpdfBitmap{2, 1, QByteArray("\0\0\0\xFF\xFF\xFF\xFF\xFF", 8)};
  return true;
}

TEST(RenderImageCodec, FallbackBitmapGetsTheImageSizeAndStencilsTakeDarkAsPainted)
{
  // Data our own decoder refuses, so the platform decoder's bitmap is the last resort.
  const QByteArray junk("\xFF\xD8 not a jpeg", 12);
  PdfSetJpegHook(&TwoPixelHook);
  TImagePdf image(Image(4, 2, 8, junk, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
    d.PutName("Filter", "DCTDecode");
    d.Put("Decode", TpdfArray::FromNumbers({1, 0}));
  }));
  const TpdfBitmap b = image.Decode();
  PdfSetJpegHook(&PdfSkiaDecodeEncoded);
  ASSERT_EQ(b.Width, 4);
  ASSERT_EQ(b.Height, 2);
  // Left half black, inverted by Decode to white; right half the other way round.
  EXPECT_EQ(uchar(b.Pixels[0]), 255);
  EXPECT_EQ(uchar(b.Pixels[3 * 4]), 0);

  PdfSetJpegHook(&TwoPixelHook);
  TImagePdf mask(Image(4, 2, 1, junk, [](TpdfDict& d) {
    d.PutBool("ImageMask", true);
    d.PutName("Filter", "DCTDecode");
  }));
  const TpdfBitmap m = mask.Decode();
  PdfSetJpegHook(&PdfSkiaDecodeEncoded);
  ASSERT_TRUE(m.IsStencil);
  ASSERT_EQ(m.Width, 4);
  EXPECT_EQ(uchar(m.Pixels[3]), 255) << "black samples are painted";
  EXPECT_EQ(uchar(m.Pixels[3 * 4 + 3]), 0) << "white samples are not";
}

TEST(RenderImageCodec, Jbig2MatchesPdfimages)
{
  REQUIRE_TOOL("pdfimages");
  const TTestBitmap page = TestPattern(83, 29, 3);
  const QByteArray data = TestSegment(0, 48, {}, 1, TestPageInfo(83, 29)) +
                          TestSegment(1, 38, {}, 1, TestGenericRegionData(page, 0, 0, 0, 0, false, TestNominalAt(0)));
  TImagePdf pdf(Image(83, 29, 1, data, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
    d.PutName("Filter", "JBIG2Decode");
  }));
  const TpdfBitmap ours = pdf.Decode();
  EXPECT_EQ(Compare(ours, PdfImagesFirst(pdf.Save("jbig2"))).Max, 0);
  EXPECT_EQ(uchar(ours.Pixels[0]), page.Get(0, 0) ? 0 : 255);
}

TEST(RenderImageCodec, Jbig2PageIsCroppedOrPaddedToTheImage)
{
  TTestBitmap page(10, 4);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 4; ++y) page.Set(x, y, 1);
  const QByteArray data = TestSegment(0, 48, {}, 1, TestPageInfo(10, 4)) +
                          TestSegment(1, 38, {}, 1, TestGenericRegionData(page, 0, 0, 0, 0, false, TestNominalAt(0)));
  // Larger image: the page's black top-left, white padding elsewhere.
  TImagePdf larger(Image(12, 6, 1, data, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
    d.PutName("Filter", "JBIG2Decode");
  }));
  const TpdfBitmap b = larger.Decode();
  ASSERT_EQ(b.Width, 12);
  EXPECT_EQ(uchar(b.Pixels[(0 * 12 + 9) * 4]), 0);
  EXPECT_EQ(uchar(b.Pixels[(0 * 12 + 10) * 4]), 255);
  EXPECT_EQ(uchar(b.Pixels[(4 * 12 + 0) * 4]), 255);
  // Smaller image: cropped, all black.
  TImagePdf smaller(Image(5, 2, 1, data, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
    d.PutName("Filter", "JBIG2Decode");
  }));
  const TpdfBitmap s = smaller.Decode();
  ASSERT_EQ(s.Width, 5);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(uchar(s.Pixels[i * 4]), 0);
}

TEST(RenderImageCodec, CcittFromGhostscriptMatchesPdfimages)
{
  REQUIRE_TOOL("gs");
  REQUIRE_TOOL("pdfimages");
  // A 1-bit image written by Ghostscript, which codes monochrome images as CCITT fax.
  const QString dir = FvTestTempDir();
  const QString ps = dir + "/fax.ps", pdfFile = dir + "/fax.pdf";
  QByteArray hex;
  const QByteArray bits = Pattern(12 * 40, 23);
  hex = bits.toHex();
  FvTestWriteFile(ps, "%!PS\n/DeviceGray setcolorspace 20 20 translate 300 200 scale\n"
                      "<< /ImageType 1 /Width 96 /Height 40 /BitsPerComponent 1 /Decode [0 1]\n"
                      "   /ImageMatrix [96 0 0 -40 0 40] /DataSource currentfile /ASCIIHexDecode filter >> image\n" +
                        hex + ">\nshowpage\n");
  const TFvToolResult g = FvTestRunTool(
    "gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dMaxInlineImageSize=0",
           "-sOutputFile=" + pdfFile, ps});
  ASSERT_EQ(g.ExitCode, 0) << g.Stderr.constData();
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(pdfFile);
  TpdfPage* page = doc->GetPage(0);
  TpdfDict* xobjects = PdfDictDict(*doc, page->Resources(), "XObject");
  ASSERT_TRUE(xobjects);
  TpdfStream* image = nullptr;
  for (int i = 0; i < xobjects->Count() && !image; ++i) image = PdfResolveStream(*doc, xobjects->GetValueAt(i));
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->Dict()->ToPdfString().contains("CCITTFaxDecode")) << image->Dict()->ToPdfString().toStdString();
  const TpdfBitmap ours = PdfImageToBitmap(doc.get(), image, page->Resources());
  EXPECT_EQ(Compare(ours, PdfImagesFirst(pdfFile)).Max, 0);
}

TEST(RenderImageCodec, JpxAlphaIsKeptOnlyWithSMaskInData)
{
  REQUIRE_TOOL("opj_compress");
  const QString dir = FvTestTempDir();
  // A PAM with an alpha channel, which opj_compress codes as a fourth, opacity component.
  QByteArray pam("P7\nWIDTH 40\nHEIGHT 24\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) pam.append(char(x * 6)).append(char(y * 10)).append(char(128)).append(char((x * 255) / 39));
  ASSERT_TRUE(FvTestWriteFile(dir + "/a.pam", pam));
  const TFvToolResult r = FvTestRunTool("opj_compress", {"-i", dir + "/a.pam", "-o", dir + "/a.jp2", "-n", "3"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  // opj_compress writes no channel definition; one marks the fourth component as opacity.
  QByteArray jp2 = FvTestReadFile(dir + "/a.jp2");
  const qsizetype header = jp2.indexOf("jp2h") - 4;
  ASSERT_GT(header, 0);
  QByteArray cdef("\0\0\0\x22" "cdef\0\x04", 10);
  for (const char* e : {"\0\0\0\0\0\x01", "\0\x01\0\0\0\x02", "\0\x02\0\0\0\x03", "\0\x03\0\x01\0\0"})
    cdef.append(e, 6);
  const uint32_t length = ((uint32_t(uint8_t(jp2.at(header + 2))) << 8) | uint8_t(jp2.at(header + 3))) + uint32_t(cdef.size());
  jp2.insert(header + qsizetype(length) - cdef.size(), cdef);
  jp2[header + 2] = char(length >> 8);
  jp2[header + 3] = char(length);
  for (const bool inData : {true, false}) {
    TImagePdf pdf(Image(40, 24, 0, jp2, [&](TpdfDict& d) {
      d.PutName("Filter", "JPXDecode");
      if (inData) d.PutInt("SMaskInData", 1);
    }));
    const TpdfBitmap b = pdf.Decode();
    ASSERT_EQ(b.Width, 40);
    // opj_compress codes losslessly by default: colour and alpha come back exactly.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        const uchar* p = reinterpret_cast<const uchar*>(b.Pixels.constData()) + (y * 40 + x) * 4;
        ASSERT_EQ(p[0], x * 6);
        ASSERT_EQ(p[1], y * 10);
        ASSERT_EQ(p[2], 128);
        ASSERT_EQ(p[3], inData ? (x * 255) / 39 : 255) << x << " " << y << " " << inData;
      }
  }
}

// --- Masks, colour key, limits ---------------------------------------------------------------

TEST(RenderImageMask, ImageMaskPaintsZeroSamplesOrOnesWithInvertedDecode)
{
  for (const bool invert : {false, true}) {
    TImagePdf pdf(Image(8, 1, 1, QByteArray("\x0F", 1), [&](TpdfDict& d) {
      d.PutBool("ImageMask", true);
      if (invert) d.Put("Decode", TpdfArray::FromNumbers({1, 0}));
    }));
    const TpdfBitmap b = pdf.Decode();
    ASSERT_TRUE(b.IsStencil);
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(uchar(b.Pixels[x * 4]), 0);
      EXPECT_EQ(uchar(b.Pixels[x * 4 + 3]), ((x < 4) != invert) ? 255 : 0) << x << invert;
    }
  }
}

TEST(RenderImageMask, ColourKeyHidesExactlyTheSamplesInRange)
{
  const QByteArray px("\x0A\x0A\x0A" "\x0B\x00\x00" "\x00\x05\x0A" "\xFF\xFF\xFF", 12);
  TImagePdf pdf(Image(4, 1, 8, px, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceRGB");
    d.Put("Mask", TpdfArray::FromNumbers({0, 10, 0, 10, 0, 10}));
  }));
  const TpdfBitmap b = pdf.Decode();
  EXPECT_EQ(uchar(b.Pixels[3]), 0);
  EXPECT_EQ(uchar(b.Pixels[7]), 255);
  EXPECT_EQ(uchar(b.Pixels[11]), 0);
  EXPECT_EQ(uchar(b.Pixels[15]), 255);
}

TEST(RenderImageMask, SoftMaskOfHalfSizeIsStretchedAndExplicitMaskCuts)
{
  TImagePdf pdf(Image(4, 2, 8, QByteArray(8, char(128)), [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }));
  const int32_t smask = pdf.Doc->AddObject(Image(2, 1, 8, QByteArray("\x40\xFF", 2), [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
  }));
  pdf.Stream()->Dict()->PutRef("SMask", smask, 0);
  TpdfBitmap b = pdf.Decode();
  EXPECT_EQ(uchar(b.Pixels[0 * 4 + 3]), 0x40);
  EXPECT_EQ(uchar(b.Pixels[1 * 4 + 3]), 0x40);
  EXPECT_EQ(uchar(b.Pixels[2 * 4 + 3]), 255);
  EXPECT_EQ(uchar(b.Pixels[(4 + 1) * 4 + 3]), 0x40);

  // An explicit 1-bit mask: 1 samples are masked out.
  pdf.Stream()->Dict()->Remove("SMask");
  const int32_t mask = pdf.Doc->AddObject(Image(4, 1, 1, QByteArray("\x50", 1), [](TpdfDict& d) {
    d.PutBool("ImageMask", true);
  }));
  pdf.Stream()->Dict()->PutRef("Mask", mask, 0);
  b = pdf.Decode();
  EXPECT_EQ(uchar(b.Pixels[0 * 4 + 3]), 255);
  EXPECT_EQ(uchar(b.Pixels[1 * 4 + 3]), 0);
  EXPECT_EQ(uchar(b.Pixels[2 * 4 + 3]), 255);
  EXPECT_EQ(uchar(b.Pixels[3 * 4 + 3]), 0);

  // A soft mask that cannot be decoded leaves the image opaque.
  pdf.Stream()->Dict()->Remove("Mask");
  const int32_t bad = pdf.Doc->AddObject(Image(4, 2, 8, QByteArray("junk"), [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
    d.PutName("Filter", "JPXDecode");
  }));
  pdf.Stream()->Dict()->PutRef("SMask", bad, 0);
  b = pdf.Decode();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(uchar(b.Pixels[i * 4 + 3]), 255);
}

TEST(RenderImageLimits, EmptyPlaceholderAndUnknownFilter)
{
  EXPECT_TRUE(TImagePdf(Image(0, 5, 8, QByteArray(10, 0))).Decode().IsEmpty());
  const TpdfBitmap huge = TImagePdf(Image(12000, 10001, 8, QByteArray())).Decode();
  EXPECT_TRUE(huge.Placeholder);
  EXPECT_EQ(huge.Width, 64);
  EXPECT_EQ(huge.Height, 64);
  EXPECT_EQ(uchar(huge.Pixels[0]), 200);
  const TpdfBitmap failed = TImagePdf(Image(20, 5000, 8, QByteArray("xx"), [](TpdfDict& d) {
                              d.PutName("Filter", "JPXDecode");
                            })).Decode();
  EXPECT_TRUE(failed.Placeholder);
  EXPECT_EQ(failed.Width, 20);
  EXPECT_EQ(failed.Height, 64);
  const TpdfBitmap unknown = TImagePdf(Image(3, 3, 8, QByteArray(9, 0), [](TpdfDict& d) {
                               d.PutName("Filter", "FooDecode");
                             })).Decode();
  EXPECT_TRUE(unknown.Placeholder);
  // Short data: missing samples read as 0.
  const TpdfBitmap shortData = TImagePdf(Image(4, 1, 8, QByteArray("\xFF", 1), [](TpdfDict& d) {
                                 d.PutName("ColorSpace", "DeviceGray");
                               })).Decode();
  EXPECT_EQ(uchar(shortData.Pixels[0]), 255);
  EXPECT_EQ(uchar(shortData.Pixels[4]), 0);
}

// An image just over the pixel limit, as a large page scanned finely gives: 11000 x 11000
// samples of one bit. The top half is black on its left 2744 samples and white elsewhere, the
// bottom half a checkerboard of single pixels.
std::unique_ptr<TpdfStream> HugeScan(bool AStencil)
{
  constexpr int kSide = 11000, kStride = (kSide + 7) / 8;
  QByteArray data(qsizetype(kStride) * kSide, char(0xFF));
  for (int y = 0; y < kSide; ++y) {
    char* row = data.data() + qsizetype(y) * kStride;
    if (y < kSide / 2)
      std::memset(row, 0, kSide / 4 / 8);
    else
      std::memset(row, y % 2 ? 0x55 : 0xAA, kStride);
  }
  return Image(kSide, kSide, 1, data, [AStencil](TpdfDict& d) {
    if (AStencil)
      d.PutBool("ImageMask", true);
    else
      d.PutName("ColorSpace", "DeviceGray");
  });
}

TEST(RenderImageLimits, ImageOverTheLimitIsDrawnReduced)
{
  TImagePdf pdf(HugeScan(false));
  // Writers that put pixels back into a file never get a lowered resolution.
  EXPECT_TRUE(pdf.Decode().Placeholder);
  const TpdfBitmap b = PdfImageToBitmapReduced(pdf.Doc.get(), pdf.Stream(), nullptr);
  ASSERT_FALSE(b.Placeholder);
  ASSERT_EQ(b.Width, 5500);
  ASSERT_EQ(b.Height, 5500);
  ASSERT_LE(int64_t(b.Width) * b.Height, kPdfImageMaxPixels);
  auto at = [&](int x, int y, int c) { return int(uchar(b.Pixels[(qsizetype(y) * b.Width + x) * 4 + c])); };
  EXPECT_EQ(at(0, 0, 0), 0);
  EXPECT_EQ(at(1371, 2749, 1), 0);
  EXPECT_EQ(at(1372, 0, 2), 255);
  EXPECT_EQ(at(5499, 2749, 0), 255);
  // Each 2 x 2 cell of the checkerboard holds two black and two white samples.
  EXPECT_EQ(at(100, 2750, 0), 128);
  EXPECT_EQ(at(5499, 5499, 2), 128);
  EXPECT_EQ(at(3000, 4000, 3), 255);

  // A soft mask of its own size applies to the reduced image.
  const int32_t mask = pdf.Doc->AddObject(Image(1, 2, 8, QByteArray("\xFF\x00", 2), [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
  }));
  pdf.Stream()->Dict()->PutRef("SMask", mask, 0);
  const TpdfBitmap masked = PdfImageToBitmapReduced(pdf.Doc.get(), pdf.Stream(), nullptr);
  EXPECT_EQ(uchar(masked.Pixels[3]), 255);
  EXPECT_EQ(uchar(masked.Pixels[(qsizetype(5499) * 5500 + 10) * 4 + 3]), 0);
}

// The same scan as Flate data with the PNG Up predictor: inflated a band at a time, each band
// predicted from the last row of the one before.
TEST(RenderImageLimits, FlateImageOverTheLimitIsStreamed)
{
  const std::unique_ptr<TpdfStream> plain = HugeScan(false);
  const QByteArray& samples = plain->Data();
  constexpr int kSide = 11000, kStride = (kSide + 7) / 8;
  QByteArray filtered;
  filtered.reserve(qsizetype(kStride + 1) * kSide);
  for (int y = 0; y < kSide; ++y) {
    filtered += char(2);
    for (int x = 0; x < kStride; ++x) {
      const uchar up = y > 0 ? uchar(samples[qsizetype(y - 1) * kStride + x]) : 0;
      filtered += char(uchar(samples[qsizetype(y) * kStride + x]) - up);
    }
  }
  TImagePdf pdf(Image(kSide, kSide, 1, PdfDeflate(filtered, 6), [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceGray");
    d.PutName("Filter", "FlateDecode");
    auto parms = std::make_unique<TpdfDict>();
    parms->PutInt("Predictor", 12);
    parms->PutInt("Columns", kSide);
    parms->PutInt("BitsPerComponent", 1);
    d.Put("DecodeParms", std::move(parms));
  }));
  const TpdfBitmap b = PdfImageToBitmapReduced(pdf.Doc.get(), pdf.Stream(), nullptr);
  ASSERT_EQ(b.Width, 5500);
  ASSERT_EQ(b.Height, 5500);
  TImagePdf reference(HugeScan(false));
  const TpdfBitmap r = PdfImageToBitmapReduced(reference.Doc.get(), reference.Stream(), nullptr);
  EXPECT_TRUE(b.Pixels == r.Pixels);
}

TEST(RenderImageLimits, StencilOverTheLimitIsDrawnReduced)
{
  TImagePdf pdf(HugeScan(true));
  const TpdfBitmap b = PdfImageToBitmapReduced(pdf.Doc.get(), pdf.Stream(), nullptr);
  ASSERT_TRUE(b.IsStencil);
  ASSERT_EQ(b.Width, 5500);
  // A stencil paints where its samples are 0: the black quarter fully, the checkerboard half.
  EXPECT_EQ(uchar(b.Pixels[3]), 255);
  EXPECT_EQ(uchar(b.Pixels[2000 * 4 + 3]), 0);
  EXPECT_EQ(uchar(b.Pixels[(qsizetype(4000) * 5500 + 7) * 4 + 3]), 128);
}

// The page drawn with the reduced scan looks as poppler draws it from the full one.
TEST(RenderImageLimits, PageWithImageOverTheLimitMatchesPdftoppm)
{
  REQUIRE_TOOL("pdftoppm");
  TImagePdf pdf(HugeScan(false));
  const QString file = pdf.Save(QStringLiteral("huge-scan"));
  constexpr double kDpi = 12;
  const QImage ours = PdfSkiaPageImage(*pdf.Doc, 0, kDpi / 72);
  const QString dir = FvTestTempDir();
  ASSERT_EQ(FvTestRunTool("pdftoppm", {"-r", QString::number(kDpi), "-singlefile", "-png", file, dir + "/huge-ref"}, {},
                          120000)
                .ExitCode,
            0);
  const QImage theirs(dir + "/huge-ref.png");
  ASSERT_FALSE(theirs.isNull());
  const double psnr = FvPsnr(FvShrink4(ours), FvShrink4(theirs));
  EXPECT_GE(psnr, 30) << "PSNR " << psnr;
}

// --- Decoding at the drawn size -------------------------------------------------------------

// A JPEG photo drawn smaller than its size is decoded band by band and halved on the way; the
// page must come out as from the full-size bitmap (the platform decoder's) that the device
// halves itself: pixel for pixel where the halving happens after the conversion (CMYK), nearly
// so where the decoder averages before it.
enum THalvedExtra { heNone, heDecode, heSoftMask };

struct THalvedCase {
  const char* Name;
  // "grey", "420" (our encoder), "444" (cjpeg, no subsampling), "cmyk" (ImageMagick, 4:2:0),
  // "photo" (the corpus photo, 4:2:0)
  const char* Kind;
  int Width, Height;      // of the image
  double DrawnW, DrawnH;  // page and drawn size in points (= pixels at 72 dpi)
  int LevelX, LevelY;     // the device's mip level for that
  THalvedExtra Extra;
  bool Halved;            // decoded halved (else at full size)
};

const THalvedCase kHalvedCases[] = {
  {"GreyQuarterOddSides", "grey", 301, 203, 70, 47, 2, 2, heNone, true},
  {"GreyMoreAcrossThanDown", "grey", 301, 203, 33, 90, 3, 1, heNone, true},
  {"GreyHeightOnly", "grey", 64, 129, 64, 60, 0, 1, heNone, true},
  {"Colour444InvertedDecode", "444", 157, 96, 38, 23, 2, 2, heDecode, true},
  {"Colour444Tenth", "444", 157, 96, 15, 9, 3, 3, heNone, true},
  {"Colour420WholeBands", "420", 200, 128, 50, 32, 2, 2, heNone, true},
  {"Colour420OddSides", "420", 203, 121, 101, 30, 1, 2, heNone, true},
  {"Cmyk420", "cmyk", 130, 90, 30, 20, 2, 2, heNone, true},
  {"Photo420Quarter", "photo", 227, 149, 56, 37, 2, 2, heNone, true},
  {"Photo420Half", "photo", 227, 149, 113, 74, 1, 1, heNone, true},
  // Past the decoder's three halvings the chain halves on.
  {"Photo420Sixteenth", "photo", 227, 149, 14, 9, 4, 4, heNone, true},
  {"SoftMaskKeepsTheFullSize", "grey", 64, 64, 16, 16, 2, 2, heSoftMask, false},
  {"DrawnLarger", "grey", 40, 30, 80, 60, 0, 0, heNone, false},
};

class RenderImageHalved : public testing::TestWithParam<THalvedCase> {};

TEST_P(RenderImageHalved, PageMatchesTheFullSizeBitmap)
{
  const THalvedCase& c = GetParam();
  const QByteArray kind(c.Kind);
  const QByteArray rgb = Photo(c.Width, c.Height);
  QByteArray jpeg;
  if (kind == "photo") {
    jpeg = FvTestReadFile(FvTestCorpusDir() + "/libjpeg-turbo-testimages/testimages/testorig.jpg");
  } else if (kind == "444" || kind == "cmyk") {
    const QString dir = FvTestTempDir();
    FvTestWriteFile(dir + "/halved.ppm",
                    "P6\n" + QByteArray::number(c.Width) + " " + QByteArray::number(c.Height) + "\n255\n" + rgb);
    if (kind == "444") {
      REQUIRE_TOOL("cjpeg");
      ASSERT_EQ(FvTestRunTool("cjpeg", {"-sample", "1x1", "-quality", "90", "-outfile", dir + "/halved.jpg",
                                        dir + "/halved.ppm"}).ExitCode, 0);
    } else {
      REQUIRE_TOOL("convert");
      ASSERT_EQ(FvTestRunTool("convert", {dir + "/halved.ppm", "-colorspace", "CMYK", "-sampling-factor", "2x2",
                                          dir + "/halved.jpg"}).ExitCode, 0);
    }
    jpeg = FvTestReadFile(dir + "/halved.jpg");
  } else if (kind == "grey") {
    QByteArray grey(c.Width * c.Height, '\0');
    for (int i = 0; i < grey.size(); ++i) grey[i] = rgb[i * 3 + (i / c.Width) % 3];
    jpeg = PdfEncodeJpeg(grey, c.Width, c.Height, 1, 90);
  } else {
    jpeg = PdfEncodeJpeg(rgb, c.Width, c.Height, 3, 90);
  }
  ASSERT_FALSE(jpeg.isEmpty());

  auto doc = std::make_unique<TpdfDocument>();
  const int32_t mask =
    doc->AddObject(Image(2, 2, 8, QByteArray("\x80\xff\x40\x20", 4), [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }));
  const int32_t object = doc->AddObject(Image(c.Width, c.Height, 8, jpeg, [&](TpdfDict& d) {
    d.PutName("ColorSpace", kind == "grey" ? "DeviceGray" : kind == "cmyk" ? "DeviceCMYK" : "DeviceRGB");
    d.PutName("Filter", "DCTDecode");
    if (c.Extra == heDecode) d.Put("Decode", TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0}));
    if (c.Extra == heSoftMask) d.PutRef("SMask", mask, 0);
  }));
  TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, c.DrawnW, c.DrawnH));
  auto xo = std::make_unique<TpdfDict>();
  xo->PutRef("Im0", object, 0);
  page->ResourcesForWrite()->Put("XObject", std::move(xo));
  page->SetContentData("q " + QByteArray::number(c.DrawnW) + " 0 0 " + QByteArray::number(c.DrawnH) +
                         " 0 0 cm /Im0 Do Q\n", false);

  // The level the device samples from, which the renderer asks the decoder for.
  TpdfSkiaDevice device;
  device.BeginPage(1, 1, TpdfRGBA{1, 1, 1, 1});
  int lx = -1, ly = -1;
  device.ImageLevels(c.Width, c.Height, TpdfMatrix::Create(c.DrawnW, 0, 0, c.DrawnH, 0, 0), lx, ly);
  device.EndPage();
  EXPECT_EQ(lx, c.LevelX);
  EXPECT_EQ(ly, c.LevelY);

  PdfSkiaInstall();
  TpdfRenderer full(doc.get()), halved(doc.get());
  full.SetImageDecoder(&PdfImageToBitmapReduced);
  halved.SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
  TpdfStream* stream = PdfResolveStream(*doc, doc->GetObject(object));
  const TpdfBitmap bitmap = halved.DecodeImage(stream, nullptr, false, object, c.LevelX, c.LevelY);
  EXPECT_EQ(bitmap.LevelX > 0 || bitmap.LevelY > 0, c.Halved);
  EXPECT_EQ(bitmap.Width, c.Halved ? std::max(1, c.Width >> c.LevelX) : c.Width);
  EXPECT_EQ(bitmap.Height, c.Halved ? std::max(1, c.Height >> c.LevelY) : c.Height);
  if (c.Halved) {
    EXPECT_EQ(bitmap.FullWidth, c.Width);
  }

  const TpdfRenderOptions options = TpdfRenderOptions::Default();
  const QImage want = PdfSkiaRenderPage(full, 0, options);
  const QImage got = PdfSkiaRenderPage(halved, 0, options);
  ASSERT_EQ(got.size(), want.size());
  if (!c.Halved || kind == "cmyk") {
    EXPECT_EQ(got, want);
    return;
  }
  // Grey and colour cells are averaged before the conversion and rounded once instead of at
  // each halving, and halved chroma is averaged as it is, not after the platform decoder's
  // interpolation: close to the full-size path on a photo, and apart by that interpolation's
  // blur on the fixture's sharp blue squares.
  const double psnr = FvPsnr(got, want);
  EXPECT_GE(psnr, kind == "420" ? 25 : 40) << "PSNR " << psnr;
}

INSTANTIATE_TEST_SUITE_P(Render, RenderImageHalved, testing::ValuesIn(kHalvedCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A photo of a document read from its file on demand is decoded from the file piece by piece,
// never read in whole, into the same bitmap as from memory.
TEST(RenderImageHalved, ALargePhotoLeftInTheFileDecodesAsFromMemory)
{
  const int w = 1024, h = 768;
  const QByteArray jpeg = PdfEncodeJpeg(FvTestNoise(w * h * 3, 99), w, h, 3, 100);
  ASSERT_GT(jpeg.size(), 1 << 20);
  TpdfDocument built;
  const int32_t object = built.AddObject(Image(w, h, 8, jpeg, [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceRGB");
    d.PutName("Filter", "DCTDecode");
  }));
  built.InsertPage(0, TpdfRect::Create(0, 0, 256, 192));
  built.Catalog()->PutRef("Photo", object, 0);
  const QByteArray bytes = built.SaveToBytes();
  const QString path = FvTestTempDir() + "/large-photo.pdf";
  ASSERT_TRUE(FvTestWriteFile(path, bytes));

  const std::unique_ptr<TpdfDocument> fromBytes = TpdfDocument::LoadFromBytes(bytes);
  const std::unique_ptr<TpdfDocument> fromFile = TpdfDocument::LoadFromFileOnDemand(path);
  const auto decode = [&](TpdfDocument& ADoc) {
    TpdfRenderer renderer(&ADoc);
    renderer.SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
    const int32_t num = PdfAs<TpdfRef>(ADoc.Catalog()->Get("Photo"))->Num();
    return renderer.DecodeImage(PdfResolveStream(ADoc, ADoc.GetObject(num)), nullptr, false, num, 2, 2);
  };
  const TpdfBitmap want = decode(*fromBytes), got = decode(*fromFile);
  EXPECT_EQ(got.Width, w / 4);
  EXPECT_EQ(got.Height, h / 4);
  EXPECT_EQ(got.Width, want.Width);
  EXPECT_EQ(got.Height, want.Height);
  EXPECT_TRUE(got.Pixels == want.Pixels);
  EXPECT_TRUE(PdfResolveStream(*fromFile, fromFile->Catalog()->Get("Photo"))->IsSpilled());
}

// --- Decoded images handed to the device -------------------------------------------------------

// A page of 100 x 80 points drawing one RGB image with a soft mask (its left columns fully
// transparent) three times: at its own size, shrunk two mip levels and enlarged on a slant.
struct TSoftImagePage {
  static constexpr int kWidth = 45, kHeight = 31;
  std::unique_ptr<TpdfDocument> Doc = std::make_unique<TpdfDocument>();
  int32_t Object = 0;
  const std::vector<TpdfMatrix> Draws = {TpdfMatrix::Create(45, 0, 0, 31, 5, 5),
                                         TpdfMatrix::Create(11, 0, 0, 7, 60, 60),
                                         TpdfMatrix::Create(50, 10, -8, 40, 40, 20)};

  TSoftImagePage()
  {
    QByteArray alpha(kWidth * kHeight, '\0');
    for (int i = 0; i < alpha.size(); ++i) alpha[i] = char(std::clamp((i % kWidth) * 9 - 60, 0, 255));
    const int32_t mask =
      Doc->AddObject(Image(kWidth, kHeight, 8, alpha, [](TpdfDict& d) { d.PutName("ColorSpace", "DeviceGray"); }));
    Object = Doc->AddObject(Image(kWidth, kHeight, 8, Photo(kWidth, kHeight), [&](TpdfDict& d) {
      d.PutName("ColorSpace", "DeviceRGB");
      d.PutRef("SMask", mask, 0);
    }));
    TpdfPage* page = Doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 80));
    auto xo = std::make_unique<TpdfDict>();
    xo->PutRef("Im0", Object, 0);
    page->ResourcesForWrite()->Put("XObject", std::move(xo));
    page->SetContentData("q 45 0 0 31 5 5 cm /Im0 Do Q q 11 0 0 7 60 60 cm /Im0 Do Q "
                         "q 50 10 -8 40 40 20 cm /Im0 Do Q\n",
                         false);
  }
  TpdfStream* Stream() { return PdfResolveStream(*Doc, Doc->GetObject(Object)); }
  TpdfBitmap Rgba() { return PdfImageToBitmapReduced(Doc.get(), Stream(), nullptr); }
  // The page as the device draws the RGBA bitmap handed to it directly.
  QImage DrawnDirectly()
  {
    const TpdfRenderOptions options = TpdfRenderOptions::Default();
    TpdfPage* page = Doc->GetPage(0);
    int w = 0, h = 0;
    TpdfRenderer::PageSize(page, options, w, h);
    const TpdfMatrix base = TpdfRenderer::PageMatrix(page, options);
    const TpdfBitmap rgba = Rgba();
    TpdfSkiaDevice d;
    d.BeginPage(w, h, TpdfRGBA{1, 1, 1, 1});
    for (const TpdfMatrix& m : Draws) d.DrawImage(rgba, m.Multiply(base), TpdfRGBA{0, 0, 0, 1}, 1, false, "Normal");
    d.EndPage();
    return d.Snapshot();
  }
  static QImage Render(TpdfRenderer& ARenderer)
  {
    ARenderer.SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
    return PdfSkiaRenderPage(ARenderer, 0, TpdfRenderOptions::Default());
  }
};

// The renderer hands the raster device its images premultiplied and keeps them so; the page
// is the one the RGBA bitmap gives, also when drawn again from the caches, and the image used
// three times is decoded once.
TEST(RenderImageDrawn, PagesFromTheCachesMatchTheRgbaBitmapDrawnDirectly)
{
  PdfSkiaInstall();
  TSoftImagePage pdf;
  const QImage want = pdf.DrawnDirectly();
  TpdfRenderer renderer(pdf.Doc.get());
  EXPECT_EQ(TSoftImagePage::Render(renderer), want);
  EXPECT_EQ(renderer.ImageCacheCount(), 1);
  EXPECT_EQ(TSoftImagePage::Render(renderer), want) << "from the caches";
  TpdfRenderer fresh(pdf.Doc.get());
  EXPECT_EQ(TSoftImagePage::Render(fresh), want) << "another renderer";
}

// One renderer serving a device that takes premultiplied images and one that takes RGBA keeps
// an entry for each: neither gets the other's pixels.
TEST(RenderImageCache, PremultipliedAndRgbaAreKeptApart)
{
  TSoftImagePage pdf;
  const TpdfBitmap rgba = pdf.Rgba();
  TpdfBitmap converted = rgba;
  PdfPremultiplyBitmap(converted);
  ASSERT_NE(converted.Pixels, rgba.Pixels);
  TpdfRenderer renderer(pdf.Doc.get());
  renderer.SetImageDecoder(&PdfImageToBitmapReduced);
  const TpdfBitmap first = renderer.DecodeImage(pdf.Stream(), nullptr, true, pdf.Object, 0, 0, true);
  const TpdfBitmap plain = renderer.DecodeImage(pdf.Stream(), nullptr, true, pdf.Object, 0, 0, false);
  const TpdfBitmap again = renderer.DecodeImage(pdf.Stream(), nullptr, true, pdf.Object, 0, 0, true);
  const TpdfBitmap uncached = renderer.DecodeImage(pdf.Stream(), nullptr, false, pdf.Object, 0, 0, true);
  EXPECT_TRUE(first.Premultiplied);
  EXPECT_EQ(first.Pixels, converted.Pixels);
  EXPECT_FALSE(plain.Premultiplied);
  EXPECT_EQ(plain.Pixels, rgba.Pixels);
  EXPECT_NE(plain.Id, first.Id);
  EXPECT_EQ(again.Id, first.Id);
  EXPECT_EQ(again.Pixels, converted.Pixels);
  EXPECT_TRUE(uncached.Premultiplied);
  EXPECT_EQ(uncached.Pixels, converted.Pixels);
  EXPECT_EQ(renderer.ImageCacheCount(), 2);
}

// What the device made of a renderer's bitmap (the shrunk level of the small drawing) serves
// that renderer's next page and goes when the renderer lets the bitmap go: a loop with a
// renderer per page would otherwise fill the process-wide cache with levels nobody can use.
TEST(RenderImageDrawn, ConvertedLevelsGoWithTheirRenderersBitmap)
{
  PdfSkiaInstall();
  TSoftImagePage pdf;
  const int64_t before = PdfSkiaImageCacheBytes();
  const int64_t level = (TSoftImagePage::kWidth >> 2) * (TSoftImagePage::kHeight >> 2) * 4;
  {
    TpdfRenderer renderer(pdf.Doc.get());
    const QImage first = TSoftImagePage::Render(renderer);
    EXPECT_EQ(PdfSkiaImageCacheBytes() - before, level);
    EXPECT_EQ(TSoftImagePage::Render(renderer), first);
    EXPECT_EQ(PdfSkiaImageCacheBytes() - before, level);
    renderer.ClearImageCache();
    EXPECT_EQ(PdfSkiaImageCacheBytes(), before);
    EXPECT_EQ(TSoftImagePage::Render(renderer), first);
    EXPECT_EQ(PdfSkiaImageCacheBytes() - before, level);
  }
  EXPECT_EQ(PdfSkiaImageCacheBytes(), before);
}

TEST(RenderImageColour, CmykGoesThroughTheColourSpace)
{
  TImagePdf pdf(Image(2, 1, 8, QByteArray("\x00\xFF\x00\x00\x20\x40\x60\x80", 8), [](TpdfDict& d) {
    d.PutName("ColorSpace", "DeviceCMYK");
  }));
  const TpdfBitmap b = pdf.Decode();
  const TpdfRGB magenta = PdfCmykToRgb(0, 1, 0, 0);
  EXPECT_EQ(uchar(b.Pixels[0]), uchar(std::lround(magenta.R * 255)));
  EXPECT_EQ(uchar(b.Pixels[1]), uchar(std::lround(magenta.G * 255)));
  const TpdfRGB mixed = PdfCmykToRgb(0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0, 0x80 / 255.0);
  EXPECT_NEAR(uchar(b.Pixels[6]), mixed.B * 255, 0.51);
}

}  // namespace
