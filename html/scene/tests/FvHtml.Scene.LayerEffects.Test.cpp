// The effects a layer bitmap carries: box blur (radius rounding, clamp, edges, halves to even),
// brightness and grayscale (luminance, saturation, clamps, alpha kept), the rounded-corner mask
// and the point test behind it.
#include "html/scene/FvHtml.Scene.LayerEffects.h"

#include <QImage>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Opaque straight pixels from red values, one row.
QImage RedRow(const std::vector<int>& ARed)
{
  // QImage leaves new pixels uninitialised, so the loop has to write the whole row. ARGB32 keeps
  // straight colours, which lets the red values be read back unchanged.
  QImage img(int(ARed.size()), 1, QImage::Format_ARGB32);
  for (int x = 0; x < int(ARed.size()); ++x) img.setPixel(x, 0, PackArgb(255, ARed[size_t(x)], 0, 0));
  return img;
}

std::vector<int> RedsOfRow(const QImage& AImg)
{
  std::vector<int> out;
  for (int x = 0; x < AImg.width(); ++x) out.push_back(qRed(AImg.pixel(x, 0)));
  return out;
}

// ---- PackArgb ----

TEST(LayerEffects, PackArgbClampsEachComponent)
{
  EXPECT_EQ(PackArgb(255, 1, 2, 3), 0xFF010203u);
  // 300 and 256 are cut to 255 and -5 is raised to 0. Without the clamp, the green 256 shifted
  // into place would set a bit of the red byte.
  EXPECT_EQ(PackArgb(300, -5, 256, 128), 0xFF00FF80u);
}

// ---- Blur ----

struct TBlurCase {
  const char* Name;
  float Radius;
  std::vector<int> Input;
  std::vector<int> Expected;
};

// The window shrinks at the ends of the row, and the sum is divided by the pixels really inside
// it, not by 2r + 1. With radius 2 and 100 at x = 2, x = 0 averages pixels 0 to 2 and gives 100 /
// 3 = 33, x = 1 averages four pixels and gives 25, and x = 2 averages five and gives 20.
const TBlurCase kBlurCases[] = {
    {"BelowHalfRoundsToZero", 0.4f, {0, 90, 0}, {0, 90, 0}},
    {"HalfRoundsToEvenZero", 0.5f, {0, 90, 0}, {0, 90, 0}},
    {"RadiusOneMeansOfThreeAndTwoAtEdges", 1.0f, {0, 90, 0, 0}, {45, 30, 30, 0}},
    // Means at the edges are halves: 3/2 rounds to 2, 9/2 to 4.
    {"MeanHalvesToEven", 1.0f, {0, 3, 0, 9, 0}, {2, 1, 4, 3, 4}},
    {"OneAndAHalfRoundsToTwo", 1.5f, {0, 0, 100, 0, 0}, {33, 25, 20, 25, 33}},
    {"TwoAndAHalfRoundsToTwo", 2.5f, {0, 0, 100, 0, 0}, {33, 25, 20, 25, 33}},
};

class LayerBlur : public testing::TestWithParam<TBlurCase> {};

TEST_P(LayerBlur, HorizontalMeans)
{
  const TBlurCase& c = GetParam();
  // One row isolates the horizontal pass: a vertical window holds a single pixel here, so that
  // pass changes nothing.
  QImage img = RedRow(c.Input);
  BoxBlurBitmap(img, c.Radius);
  EXPECT_EQ(RedsOfRow(img), c.Expected);
  EXPECT_EQ(img.format(), QImage::Format_ARGB32);
  for (int x = 0; x < img.width(); ++x) EXPECT_EQ(qAlpha(img.pixel(x, 0)), 255);
}

INSTANTIATE_TEST_SUITE_P(Scene, LayerBlur, testing::ValuesIn(kBlurCases),
                         [](const testing::TestParamInfo<TBlurCase>& I) { return std::string(I.param.Name); });

TEST(LayerEffects, BlurRadiusIsClampedToTwelve)
{
  // The row leaves 20 pixels on either side of the peak, so the clamped window of the middle
  // pixel, 8 to 32, fits completely. An unclamped radius of 30 would span all 41 pixels there and
  // give 250 / 41 = 6 instead of 10.
  std::vector<int> reds(41, 0);
  reds[20] = 250;
  QImage img = RedRow(reds);
  BoxBlurBitmap(img, 30);
  const std::vector<int> got = RedsOfRow(img);
  EXPECT_EQ(got[20], 10);  // 250 / 25
  EXPECT_EQ(got[8], 12);  // 250 / 21: the window stops at the edge
  EXPECT_EQ(got[32], 12);
  EXPECT_EQ(got[7], 0);  // 13 away: outside a radius of 12
  EXPECT_EQ(got[33], 0);
}

TEST(LayerEffects, InfiniteRadiusActsAsTwelveAndNaNDoesNothing)
{
  std::vector<int> reds(41, 0);
  reds[20] = 250;
  QImage img = RedRow(reds);
  BoxBlurBitmap(img, std::numeric_limits<float>::infinity());
  // The same results as for radius 30. The limit has to apply before the radius becomes an
  // integer, since converting infinity to int is undefined in C++.
  EXPECT_EQ(RedsOfRow(img)[32], 12);
  EXPECT_EQ(RedsOfRow(img)[33], 0);
  QImage same = RedRow(reds);
  BoxBlurBitmap(same, std::numeric_limits<float>::quiet_NaN());
  // Grayscale 1 alone would turn red 250 into 75. The unchanged row shows that a NaN brightness
  // stops the whole call, not just the brightness step.
  ApplyBrightnessGrayscale(same, std::numeric_limits<float>::quiet_NaN(), 1);
  EXPECT_EQ(RedsOfRow(same), reds);
}

TEST(LayerEffects, OnePixelWideBitmapBlursOnlyVertically)
{
  QImage img(1, 5, QImage::Format_ARGB32);
  const int reds[] = {0, 0, 90, 0, 0};
  // Green is 7 in all five pixels, so every vertical mean of it must be 7 again, whatever the
  // window size.
  for (int y = 0; y < 5; ++y) img.setPixel(0, y, PackArgb(255, reds[y], 7, 0));
  BoxBlurBitmap(img, 1);
  // At y = 1 the window gives (0 + 0 + 90) / 3 = 30. At y = 0 it holds two zeros, so the 90
  // doesn't reach the ends.
  const int expected[] = {0, 30, 30, 30, 0};
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(qRed(img.pixel(0, y)), expected[y]) << y;
    EXPECT_EQ(qGreen(img.pixel(0, y)), 7) << y;
  }
}

TEST(LayerEffects, BlurRunsBothPassesOnASquare)
{
  // All pixels are opaque, and at alpha 255 premultiplied and straight values are equal, so the
  // reds can be compared directly.
  QImage img(5, 5, QImage::Format_ARGB32_Premultiplied);
  img.fill(0xFF000000u);
  img.setPixel(2, 2, 0xFF900000u);  // red 144
  BoxBlurBitmap(img, 1);
  // Horizontal gives 48 at x = 1..3 of row 2; the vertical pass then 16 in the 3 × 3 square.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(qRed(img.pixel(x, y)), inside ? 16 : 0) << x << "," << y;
    }
}

TEST(LayerEffects, BlurOfTranslucentEdgesKeepsTheirHue)
{
  // Means of premultiplied values: the red pixel fades out as red, not towards black.
  QImage img(3, 1, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  img.setPixel(1, 0, 0xFFFF0000u);
  BoxBlurBitmap(img, 1);
  const QImage straight = img.convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(straight.pixel(0, 0)), 128);  // 255 / 2 rounds to even
  // Red and alpha are averaged alike: at x = 0 both become 128, and dividing the alpha out again
  // gives 255. Averaging straight values would have mixed in the red 0 of the transparent
  // neighbour and halved the colour as well.
  EXPECT_EQ(qRed(straight.pixel(0, 0)), 255);
  EXPECT_EQ(qAlpha(straight.pixel(1, 0)), 85);
  EXPECT_EQ(qRed(straight.pixel(1, 0)), 255);
}

TEST(LayerEffects, NullBitmapIsLeftAlone)
{
  QImage none;
  // The arguments here and in the next calls would change a real bitmap, so it is the null check
  // that has to stop them.
  BoxBlurBitmap(none, 5);
  ApplyBrightnessGrayscale(none, 2, 1);
  ApplyRoundedCornerMask(none, QRectF(), 4);
  ApplyLayerFilters(none, 5, 2, 1);
  EXPECT_TRUE(none.isNull());
}

// ---- Brightness and grayscale ----

struct TColorCase {
  const char* Name;
  // Brightness 1 and grayscale 0 are the neutral values; the tolerance cases below lie just beside
  // them.
  float Brightness, Grayscale;
  QRgb Input;  // straight ARGB
  QRgb Expected;
};

// Brightness is limited to 8 and the products saturate per component: 0A1428 is 10, 20, 40, which
// becomes 80, 160 and 320, the last cut to 255. Half grayscale takes the middle between colour and
// luminance: red (255 + 76.2) / 2 = 165.6, green and blue 76.2 / 2 = 38.1.
const TColorCase kColorCases[] = {
    {"GrayscaleOfRed", 1, 1, 0xFFFF0000u, 0xFF4C4C4Cu},  // 76 = 0.299 · 255
    {"GrayscaleKeepsAlpha", 1, 1, 0x80FF0000u, 0x804C4C4Cu},
    {"HalfGrayscaleMixes", 1, 0.5f, 0xFFFF0000u, 0xFFA62626u},  // 165.6 and 38.1
    {"GrayscaleAboveOneActsAsOne", 1, 3, 0xFF00FF00u, 0xFF969696u},  // 0.587 · 255 = 149.7
    {"BrightnessTwoDoublesAndSaturates", 2, 0, 0xFF64C81Eu, 0xFFC8FF3Cu},
    {"BrightnessTenActsAsEight", 10, 0, 0xFF0A1428u, 0xFF50A0FFu},
    {"BrightnessZeroIsBlack", 0, 0, 0xFF336699u, 0xFF000000u},
    {"BrightnessWithinToleranceDoesNothing", 1.0005f, 0, 0xFF336699u, 0xFF336699u},
    {"GrayscaleWithinToleranceDoesNothing", 1, 0.0005f, 0xFF336699u, 0xFF336699u},
    {"NegativeGrayscaleDoesNothing", 1, -1, 0xFF336699u, 0xFF336699u},
};

class LayerColorFilter : public testing::TestWithParam<TColorCase> {};

TEST_P(LayerColorFilter, StraightPixel)
{
  const TColorCase& c = GetParam();
  QImage img(2, 1, QImage::Format_ARGB32);
  img.fill(c.Input);
  ApplyBrightnessGrayscale(img, c.Brightness, c.Grayscale);
  EXPECT_EQ(img.format(), QImage::Format_ARGB32);
  // The second pixel is checked, so a filter that handled just the first one of the row would
  // fail.
  EXPECT_EQ(img.pixel(1, 0), c.Expected) << std::hex << img.pixel(1, 0);
}

INSTANTIATE_TEST_SUITE_P(Scene, LayerColorFilter, testing::ValuesIn(kColorCases),
                         [](const testing::TestParamInfo<TColorCase>& I) { return std::string(I.param.Name); });

TEST(LayerEffects, GrayscaleOnPremultipliedWorksOnStraightColours)
{
  QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(255, 0, 0, 128));
  ApplyBrightnessGrayscale(img, 2, 1);
  EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
  // Straight 152 at alpha 128 is stored as 76, and 76 · 255 / 128 reads back as 151, which is why
  // the checks below allow 1.
  const QRgb p = img.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
  EXPECT_EQ(qAlpha(p), 128);
  // 76 · 2 = 152 in straight terms; the round trip through premultiplied loses at most 1.
  EXPECT_NEAR(qRed(p), 152, 1);
  EXPECT_NEAR(qGreen(p), 152, 1);
  EXPECT_NEAR(qBlue(p), 152, 1);
}

TEST(LayerEffects, FiltersRunBlurThenColour)
{
  QImage img = RedRow({0, 150, 0});
  // The order shows in the numbers: doubling first would saturate 150 at 255, and the means would
  // then be 128, 85, 128.
  ApplyLayerFilters(img, 1, 2, 0);
  EXPECT_EQ(RedsOfRow(img), (std::vector<int>{150, 100, 150}));  // means 75, 50, 75, doubled
  QImage untouched = RedRow({0, 150, 0});
  // Each argument is close to its neutral value, so the row must come back as it was.
  ApplyLayerFilters(untouched, 0.01f, 1.001f, 0.001f);
  EXPECT_EQ(RedsOfRow(untouched), (std::vector<int>{0, 150, 0}));
}

// ---- Rounded corners ----

struct TRoundedPointCase {
  const char* Name;
  QPointF Point;
  QRectF Rect;
  float Radius;
  bool Inside;
};

// A corner is judged by the distance to its arc's centre, which lies one radius in from both
// sides. For radius 4 that is (4, 4): (0.5, 0.5) is 4.95 away and outside, (2, 2) is 2.83 away and
// inside. A distance equal to the radius counts as inside, as do points on the rectangle's edges.
const TRoundedPointCase kRoundedPoints[] = {
    {"OutsideRect", QPointF(-0.1, 5), QRectF(0, 0, 20, 10), 0, false},
    {"EdgeCountsInside", QPointF(20, 10), QRectF(0, 0, 20, 10), 0, true},
    {"TinyRadiusIsSquare", QPointF(0, 0), QRectF(0, 0, 20, 10), 0.005f, true},
    {"CornerOutsideArc", QPointF(0.5, 0.5), QRectF(0, 0, 20, 10), 4, false},
    {"CornerInsideArc", QPointF(2, 2), QRectF(0, 0, 20, 10), 4, true},
    {"StraightPartOfTopEdge", QPointF(4, 0), QRectF(0, 0, 20, 10), 4, true},
    {"StraightPartOfLeftEdge", QPointF(0, 4), QRectF(0, 0, 20, 10), 4, true},
    // 100 is reduced to 5, half the height: (1, 2) lies on the arc about (5, 5), (0.8, 1.5) 5.5 away.
    {"HugeRadiusLimitedInside", QPointF(1, 2), QRectF(0, 0, 20, 10), 100, true},
    {"HugeRadiusLimitedOutside", QPointF(0.8, 1.5), QRectF(0, 0, 20, 10), 100, false},
    {"BottomRightCorner", QPointF(19.5, 9.5), QRectF(0, 0, 20, 10), 4, false},
    {"NegativeRadiusIsSquare", QPointF(0, 0), QRectF(0, 0, 20, 10), -3, true},
};

class RoundedPoint : public testing::TestWithParam<TRoundedPointCase> {};

TEST_P(RoundedPoint, Inside)
{
  const TRoundedPointCase& c = GetParam();
  EXPECT_EQ(PointInRoundedRect(c.Point, c.Rect, c.Radius), c.Inside);
}

INSTANTIATE_TEST_SUITE_P(Scene, RoundedPoint, testing::ValuesIn(kRoundedPoints),
                         [](const testing::TestParamInfo<TRoundedPointCase>& I) { return std::string(I.param.Name); });

TEST(LayerEffects, MaskClearsAlphaOutsideTheArcAndKeepsColour)
{
  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(0xFF123456u);
  // An empty rectangle stands for the whole bitmap, so radius 10 on 20 × 20 pixels leaves a disc
  // about (10, 10).
  ApplyRoundedCornerMask(img, QRectF(), 10);
  // In straight ARGB only the alpha byte is cleared; the colour bits stay behind it.
  EXPECT_EQ(img.pixel(0, 0), 0x00123456u);
  EXPECT_EQ(img.pixel(19, 19), 0x00123456u);
  EXPECT_EQ(img.pixel(10, 0), 0xFF123456u);
  EXPECT_EQ(img.pixel(10, 10), 0xFF123456u);
  EXPECT_EQ(img.pixel(3, 3), 0xFF123456u);  // centre (3.5, 3.5) is 9.2 from (10, 10)
  EXPECT_EQ(img.pixel(2, 2), 0x00123456u);  // 10.6 away
  // The mask is symmetric.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), qAlpha(img.pixel(19 - x, 19 - y))) << x << "," << y;
}

TEST(LayerEffects, MaskOutsideItsRectangleIsTransparent)
{
  QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
  img.fill(0xFF00FF00u);
  // Pixels are tested at their centres: column 1 at 1.5 and column 8 at 8.5 miss the span 2 to 8,
  // while 2.5 and 7.5 fall inside it. The tiny radius leaves the corners square.
  ApplyRoundedCornerMask(img, QRectF(2, 2, 6, 6), 0.005f);
  EXPECT_EQ(img.pixel(1, 5), 0u);  // premultiplied: nothing is left of the pixel
  EXPECT_EQ(img.pixel(8, 5), 0u);
  EXPECT_EQ(img.pixel(2, 2), 0xFF00FF00u);
  EXPECT_EQ(img.pixel(7, 7), 0xFF00FF00u);
}

TEST(LayerEffects, OtherFormatsAreConvertedFirst)
{
  // RGB32 has no alpha channel to clear, so the mask needs the conversion before it can hide
  // anything.
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(0xFFFF0000u);
  // The rectangle covers rows 0 and 1. Radius 0 still masks: row 3 lies outside the rectangle and
  // turns transparent.
  ApplyRoundedCornerMask(img, QRectF(0, 0, 4, 2), 0);
  EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(img.pixel(0, 3)), 0);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 255);
}

}  // namespace
