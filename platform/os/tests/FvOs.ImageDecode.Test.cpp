#include "platform/os/FvOs.ImageDecode.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

TfvImageDecodeLimits Limits(int64_t AMaxPixels, int AMaxSide, bool AWholeFactors)
{
  TfvImageDecodeLimits limits;
  limits.MaxPixels = AMaxPixels;
  limits.MaxSide = AMaxSide;
  limits.WholeFactors = AWholeFactors;
  return limits;
}

QByteArray Encoded(const QImage& AImage, const char* AFormat)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, AFormat).write(AImage);
  return bytes;
}

}  // namespace

struct TTargetCase {
  const char* Name;
  QSize Source;
  TfvImageDecodeLimits Limits;
  QSize Expected;  // invalid: refused
};

class FvOsImageDecodeTarget : public testing::TestWithParam<TTargetCase> {};

TEST_P(FvOsImageDecodeTarget, ReducedSize)
{
  const TTargetCase& c = GetParam();
  EXPECT_EQ(FvImageDecodeTargetSize(c.Source, c.Limits), c.Expected);
}

// Whole factors as the page renderer reduces (2..64, rounded up) and the exact fit of the viewer's
// 2048 px a side.
INSTANTIATE_TEST_SUITE_P(
    Os, FvOsImageDecodeTarget,
    testing::Values(TTargetCase{"FitsUnchanged", QSize(2048, 100), Limits(0, 2048, false), QSize(2048, 100)},
                    TTargetCase{"SideFit", QSize(5000, 1000), Limits(0, 2048, false), QSize(2048, 410)},
                    TTargetCase{"SideFitTall", QSize(10, 60000), Limits(0, 2048, false), QSize(1, 2048)},
                    TTargetCase{"PixelFit", QSize(4000, 4000), Limits(4000000, 0, false), QSize(2000, 2000)},
                    TTargetCase{"WholeUnderLimit", QSize(1000, 1000), Limits(1000000, 0, true), QSize(1000, 1000)},
                    TTargetCase{"WholeHalved", QSize(2000, 1000), Limits(1000000, 0, true), QSize(1000, 500)},
                    TTargetCase{"WholeOddSides", QSize(3001, 3001), Limits(1000000, 0, true), QSize(751, 751)},
                    TTargetCase{"WholeBeyond64", QSize(100000, 100000), Limits(1000000, 0, true), QSize()}),
    [](const auto& I) { return std::string(I.param.Name); });

// The JPEG reader reduces while decoding; the declared size is reported beside the decoded one.
TEST(FvOsImageDecode, JpegDecodesReduced)
{
  QImage image(3000, 2000, QImage::Format_RGB32);
  image.fill(qRgb(30, 120, 200));
  const QByteArray jpeg = Encoded(image, "jpeg");
  ASSERT_FALSE(jpeg.isEmpty());
  QImage out;
  TfvImageDecodeInfo info;
  ASSERT_TRUE(FvDecodeImageLimited(jpeg, Limits(0, 1000, false), out, &info));
  EXPECT_EQ(out.size(), QSize(1000, 667));
  EXPECT_EQ(info.SourceSize, QSize(3000, 2000));
  EXPECT_EQ(info.Format, "jpeg");
  ASSERT_TRUE(FvDecodeImageLimited(jpeg, Limits(1000000, 0, true), out, &info));
  EXPECT_EQ(out.size(), QSize(1000, 667));
  EXPECT_FALSE(FvDecodeImageLimited(QByteArray(), Limits(0, 0, false), out));
  EXPECT_FALSE(FvDecodeImageLimited("no image at all", Limits(0, 0, false), out));
  // Vector documents are not raster images, even where a Qt reader knows them.
  EXPECT_FALSE(FvDecodeImageLimited("<svg xmlns='http://www.w3.org/2000/svg' width='5' height='5'/>",
                                    Limits(0, 0, false), out));
  EXPECT_TRUE(out.isNull());
}

// A reader that decodes whole images first (PNG) is refused when the whole image is over the cap,
// even where it accepts a scaled size.
TEST(FvOsImageDecode, FullDecodeCap)
{
  QImage image(400, 300, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QByteArray png = Encoded(image, "png");
  TfvImageDecodeLimits limits = Limits(0, 100, false);
  QImage out;
  ASSERT_TRUE(FvDecodeImageLimited(png, limits, out));
  EXPECT_EQ(out.size(), QSize(100, 75));
  limits.MaxFullPixels = 400 * 300 - 1;
  EXPECT_FALSE(FvDecodeImageLimited(png, limits, out));
  EXPECT_EQ(FvImageFullDecodeCap(limits), 400 * 300 - 1);
  limits.MaxFullPixels = 0;
  EXPECT_EQ(FvImageFullDecodeCap(limits), int64_t(QImageReader::allocationLimit()) * 1024 * 1024 / 4);
}
