// Box backgrounds and borders, checked on the pixels of a small image: gradient direction for
// each angle, stop handling, per-side against uniform borders, the border triangle, single-edge
// borders, dashes, whole-pixel snapping; and vertical placement of content in a box.
#include "html/scene/FvHtml.Scene.BoxPaint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr TAlphaColor kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kClear = 0x00000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

QImage Paint(int AWidth, int AHeight, const std::function<void(QPainter&)>& ADraw)
{
  QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(kWhite);
  QPainter p(&image);
  ADraw(p);
  p.end();
  return image;
}

int ChannelDistance(QRgb A, QRgb B)
{
  return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B))});
}

// Red at t = 0 to blue at t = 1.
QRgb RedToBlue(double T) { return qRgb(int(std::lround(255 * (1 - T))), 0, int(std::lround(255 * T))); }

struct TGradientCase {
  const char* Name;
  float AngleDeg;
  QRectF Box;
  QList<THtmlLinearGradientStop> Stops;
  QPoint Pixel;
  QRgb Expected;
};

const QRectF kSquare(0, 0, 100, 100);
const QList<THtmlLinearGradientStop> kRedBlue = {{kRed, 0}, {kBlue, 1}};

const TGradientCase kGradients[] = {
    {"Deg180TopIsStart", 180, kSquare, kRedBlue, {50, 0}, RedToBlue(0.005)},
    {"Deg180BottomIsEnd", 180, kSquare, kRedBlue, {50, 99}, RedToBlue(0.995)},
    {"Deg90LeftIsStart", 90, kSquare, kRedBlue, {0, 50}, RedToBlue(0.005)},
    {"Deg90RightIsEnd", 90, kSquare, kRedBlue, {99, 50}, RedToBlue(0.995)},
    {"Deg0BottomIsStart", 0, kSquare, kRedBlue, {50, 99}, RedToBlue(0.005)},
    {"Deg0TopIsEnd", 0, kSquare, kRedBlue, {50, 0}, RedToBlue(0.995)},
    {"Deg45BottomLeftIsStart", 45, kSquare, kRedBlue, {0, 99}, RedToBlue(0.005)},
    {"Deg45TopRightIsEnd", 45, kSquare, kRedBlue, {99, 0}, RedToBlue(0.995)},
    {"Deg45TopLeftIsMiddle", 45, kSquare, kRedBlue, {0, 0}, RedToBlue(0.5)},
    // Relative coordinates: on a wide box the 45 degree line still runs corner to corner.
    {"Deg45WideBoxTopLeftIsMiddle", 45, QRectF(0, 0, 200, 50), kRedBlue, {0, 0}, RedToBlue(0.5)},
    {"OffsetAboveOneIsOne", 180, kSquare, {{kRed, 0}, {kBlue, 1.4f}}, {50, 99}, RedToBlue(0.995)},
    {"OffsetBelowZeroIsZero", 180, kSquare, {{kRed, -0.5f}, {kBlue, 1}}, {50, 50}, RedToBlue(0.505)},
    {"ThreeStopsMiddle", 90, kSquare, {{kRed, 0}, {kGreen, 0.5f}, {kBlue, 1}}, {50, 50}, qRgb(0, 255, 0)},
    {"HardStop", 90, kSquare, {{kRed, 0}, {kRed, 0.5f}, {kBlue, 0.5f}, {kBlue, 1}}, {52, 50}, qRgb(0, 0, 255)},
    {"GradientInOffsetBox", 90, QRectF(20, 10, 60, 40), kRedBlue, {20, 30}, RedToBlue(0.5 / 60)},
};

class BoxGradient : public testing::TestWithParam<TGradientCase> {};

TEST_P(BoxGradient, PixelColour)
{
  const TGradientCase& c = GetParam();
  const QImage image = Paint(200, 100, [&](QPainter& p) { PaintBoxBackground(&p, c.Box, 0xFF00FF00, true, c.AngleDeg, c.Stops, 0); });
  const QRgb got = image.pixel(c.Pixel);
  EXPECT_LE(ChannelDistance(got, c.Expected), 6) << std::hex << got << " expected " << c.Expected;
}

INSTANTIATE_TEST_SUITE_P(Scene, BoxGradient, testing::ValuesIn(kGradients),
                         [](const testing::TestParamInfo<TGradientCase>& I) { return std::string(I.param.Name); });

struct TFillCase {
  const char* Name;
  TAlphaColor Color;
  bool HasGradient;
  QList<THtmlLinearGradientStop> Stops;
  float Radius;
  QPoint Pixel;
  QRgb Expected;
};

const TFillCase kFills[] = {
    {"SolidColour", kGreen, false, {}, 0, {50, 50}, qRgb(0, 255, 0)},
    {"HalfAlphaOverWhite", 0x80FF0000, false, {}, 0, {50, 50}, qRgb(255, 127, 127)},
    {"SingleStopUsesColour", kGreen, true, {{kBlue, 0}}, 0, {50, 50}, qRgb(0, 255, 0)},
    {"SingleStopTransparentPaintsNothing", kClear, true, {{kBlue, 0}}, 0, {50, 50}, kWhite},
    {"TransparentPaintsNothing", kClear, false, {}, 0, {50, 50}, kWhite},
    {"RoundedCornerLeftOut", kGreen, false, {}, 20, {10, 10}, kWhite},
    {"RoundedEdgeFilled", kGreen, false, {}, 20, {50, 10}, qRgb(0, 255, 0)},
};

class BoxFill : public testing::TestWithParam<TFillCase> {};

TEST_P(BoxFill, PixelColour)
{
  const TFillCase& c = GetParam();
  QBrush brushAfter;
  const QImage image = Paint(100, 100, [&](QPainter& p) {
    p.setBrush(QColor(1, 2, 3));
    PaintBoxBackground(&p, QRectF(10, 10, 80, 80), c.Color, c.HasGradient, 180, c.Stops, c.Radius);
    brushAfter = p.brush();
  });
  EXPECT_LE(ChannelDistance(image.pixel(c.Pixel), c.Expected), 2) << std::hex << image.pixel(c.Pixel);
  EXPECT_EQ(brushAfter.color(), QColor(1, 2, 3));  // the painter's state comes back
}

INSTANTIATE_TEST_SUITE_P(Scene, BoxFill, testing::ValuesIn(kFills),
                         [](const testing::TestParamInfo<TFillCase>& I) { return std::string(I.param.Name); });

TEST(BoxPaint, NothingWithoutCanvasOrArea)
{
  PaintBoxBackground(nullptr, QRectF(0, 0, 10, 10), kRed, false, 0, {}, 0);
  PaintBoxBorder(nullptr, QRectF(0, 0, 10, 10), kRed, 1, 0, {}, {}, {}, false);
  const QImage image = Paint(20, 20, [](QPainter& p) {
    PaintBoxBackground(&p, QRectF(2, 2, 0, 10), kRed, false, 0, {}, 0);
    PaintBoxBorder(&p, QRectF(2, 2, 10, -1), kRed, 3, 0, {}, {}, {}, false);
    PaintUniformBoxBorder(&p, QRectF(2, 2, 10, 10), kRed, 0, 0, {}, false);
    PaintBoxBackground(&p, QRectF(2, 2, qQNaN(), 10), kRed, false, 0, {}, 0);
  });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixel(x, y), kWhite) << x << "," << y;
}

THtmlBorderEdges Edges(std::initializer_list<THtmlBorderEdge> AEdges)
{
  THtmlBorderEdges e;
  for (THtmlBorderEdge edge : AEdges) e.Include(edge);
  return e;
}

// Huge boxes, radii and stop counts, and non-finite values paint a bounded amount and keep the
// canvas usable.
TEST(BoxPaint, HostileValuesStayBounded)
{
  QList<THtmlLinearGradientStop> stops;
  for (int i = 0; i < 10000; ++i) stops.append({0xFF000000u | uint32_t(i * 97), float(i % 7) / 3.0f - 0.5f});
  const QRectF huge(-15000, -15000, 30000, 30000);
  const QImage image = Paint(50, 50, [&](QPainter& p) {
    PaintBoxBackground(&p, huge, kRed, true, 33, stops, 1e9f);
    PaintBoxBackground(&p, QRectF(0, 0, 10, 10), kRed, true, qQNaN(), stops, qQNaN());
    PaintBoxBorder(&p, huge, kBlue, 1e6f, 1e9f, {}, {}, {}, true);
    PaintBoxBorder(&p, huge, kBlue, 3, 0, {}, {1e6f, float(qQNaN()), 2, 2}, {kRed, kBlue, kRed, kRed}, true);
    PaintBoxBorder(&p, QRectF(0, 0, 20, 20), kBlue, qInf(), 0, {}, {}, {}, false);
    PaintBoxBorder(&p, huge, kBlue, 0.001f, 50, {}, {}, {}, true);  // millions of dashes
    PaintUniformBoxBorder(&p, huge, kBlue, 0.001f, 0, Edges({hbeTop, hbeLeft}), true);
    PaintBoxBackground(&p, QRectF(40, 40, 5, 5), kGreen, false, 0, {}, 0);
  });
  EXPECT_EQ(image.pixel(42, 42), qRgb(0, 255, 0));
}

struct TProbe {
  QPoint Pixel;
  QRgb Expected;
};

struct TBorderCase {
  const char* Name;
  QRectF Box;
  TAlphaColor Color;
  float Thickness;
  float Radius;
  THtmlBorderEdges EdgeSet;
  THtmlBorderSideWidths Widths;
  THtmlBorderSideColors Colors;
  std::vector<TProbe> Probes;
};

const QRgb kR = qRgb(255, 0, 0), kB = qRgb(0, 0, 255);
const QRectF kBox(10, 10, 80, 80);

const TBorderCase kBorders[] = {
    // Uniform stroke lies inside the box; square corners without a radius.
    {"UniformInside", kBox, kRed, 2, 0, {}, {}, {}, {{{10, 10}, kR}, {{11, 50}, kR}, {{9, 50}, kWhite}, {{12, 50}, kWhite}, {{89, 89}, kR}}},
    {"UniformRounded", kBox, kRed, 2, 20, {}, {}, {}, {{{10, 10}, kWhite}, {{50, 10}, kR}, {{89, 50}, kR}}},
    {"NoSidesUsesUniformFields", kBox, kBlue, 3, 0, {}, {0, 0, 0, 0}, {kRed, kRed, kRed, kRed}, {{{50, 12}, kB}, {{50, 13}, kWhite}}},
    // Equal widths, one colour off: four lines, radius ignored; the odd side shares the corner
    // pixels on their diagonals, with nothing of the page showing through.
    {"PerSideFourLines", kBox, kClear, 0, 20, {}, {1, 1, 1, 1}, {kRed, kRed, kRed, kBlue},
     {{{10, 10}, qRgb(128, 0, 128)}, {{10, 89}, qRgb(128, 0, 128)}, {{10, 50}, kB}, {{50, 10}, kR}, {{89, 10}, kR},
      {{89, 89}, kR}, {{50, 89}, kR}, {{11, 50}, kWhite}}},
    {"PerSideWidths", kBox, kClear, 0, 0, {}, {4, 0, 2, 0}, {kRed, kBlue, kBlue, kBlue},
     {{{50, 13}, kR}, {{50, 14}, kWhite}, {{50, 88}, kB}, {{50, 87}, kWhite}, {{89, 50}, kWhite}}},
    {"PerSideInvisibleSideSkipped", kBox, kClear, 0, 0, {}, {3, 3, 3, 3}, {kRed, kClear, kRed, kRed},
     {{{88, 50}, kWhite}, {{11, 50}, kR}}},
    // A zero-size element with widths 0, 10, 10, 10: upward red triangle of base 20 and height 10.
    {"TriangleUp", QRectF(40, 45, 20, 10), kClear, 0, 0, {}, {0, 10, 10, 10}, {kClear, kClear, kRed, kClear},
     {{{50, 53}, kR}, {{41, 54}, kR}, {{41, 46}, kWhite}, {{58, 46}, kWhite}, {{50, 44}, kWhite}}},
    {"TriangleRight", QRectF(45, 40, 10, 20), kClear, 0, 0, {}, {10, 10, 10, 0}, {kClear, kRed, kClear, kClear},
     {{{53, 50}, kR}, {{46, 41}, kWhite}, {{54, 41}, kR}}},
    // A top width (even an invisible one) is no triangle: the bottom's 10 px line fills the box.
    {"TriangleNeedsEmptyOpposite", QRectF(40, 45, 20, 10), kClear, 0, 0, {}, {2, 10, 10, 10}, {kClear, kClear, kRed, kClear},
     {{{41, 54}, kR}, {{41, 46}, kR}, {{58, 46}, kR}}},
    // 2.005 counts as 2: uniform, so the radius rounds the corners.
    {"NearUniformWidths", kBox, kClear, 0, 10, {}, {2, 2.005f, 2, 2}, {kRed, kRed, kRed, kRed},
     {{{10, 10}, kWhite}, {{50, 10}, kR}, {{50, 11}, kR}, {{50, 12}, kWhite}, {{89, 50}, kR}}},
    // One chosen edge: one line inset by half the thickness, no rounding.
    {"OneEdgeBottom", kBox, kRed, 4, 10, Edges({hbeBottom}), {}, {},
     {{{50, 86}, kR}, {{50, 89}, kR}, {{50, 85}, kWhite}, {{12, 88}, kR}, {{11, 88}, kWhite}, {{50, 11}, kWhite}}},
    {"TwoEdgesTopLeft", kBox, kBlue, 2, 0, Edges({hbeTop, hbeLeft}), {}, {},
     {{{50, 10}, kB}, {{11, 50}, kB}, {{88, 50}, kWhite}, {{50, 88}, kWhite}}},
};

class BoxBorder : public testing::TestWithParam<TBorderCase> {};

TEST_P(BoxBorder, Pixels)
{
  const TBorderCase& c = GetParam();
  const QImage image = Paint(100, 100, [&](QPainter& p) {
    PaintBoxBorder(&p, c.Box, c.Color, c.Thickness, c.Radius, c.EdgeSet, c.Widths, c.Colors, false);
  });
  for (const TProbe& probe : c.Probes)
    EXPECT_LE(ChannelDistance(image.pixel(probe.Pixel), probe.Expected), 8)
        << "at " << probe.Pixel.x() << "," << probe.Pixel.y() << ": " << std::hex << image.pixel(probe.Pixel);
}

INSTANTIATE_TEST_SUITE_P(Scene, BoxBorder, testing::ValuesIn(kBorders),
                         [](const testing::TestParamInfo<TBorderCase>& I) { return std::string(I.param.Name); });

// Boxes at fractional places are painted on whole pixels, each edge to the nearest (a half
// goes right or down): a 1 px border half a pixel off is one full line, not two half-tone ones; under
// a scale the edges snap on the device's pixels; a turned canvas keeps the box where it is.
TEST(BoxPaint, BoxesSnapToWholeDevicePixels)
{
  const struct {
    const char* Name;
    QRectF Box;
    double Scale;
    int FirstRow, LastRow;  // the rows the 1 px top and bottom border lines fill
  } cases[] = {
      {"Half", QRectF(10, 12.5, 60, 30), 1, 13, 42},
      {"BelowHalf", QRectF(10, 12.4, 60, 30.2), 1, 12, 42},
      {"AboveHalf", QRectF(10, 12.6, 60, 29.8), 1, 13, 41},
      {"Scaled", QRectF(5, 6.25, 30, 15), 2, 13, 42},
  };
  for (const auto& c : cases) {
    const QImage image = Paint(100, 100, [&](QPainter& p) {
      p.scale(c.Scale, c.Scale);
      PaintBoxBorder(&p, c.Box, kRed, float(1 / c.Scale), 0, {}, {}, {}, false);
    });
    EXPECT_EQ(image.pixel(40, c.FirstRow), kR) << c.Name;
    EXPECT_EQ(image.pixel(40, c.FirstRow - 1), kWhite) << c.Name;
    EXPECT_EQ(image.pixel(40, c.FirstRow + 1), kWhite) << c.Name;
    EXPECT_EQ(image.pixel(40, c.LastRow), kR) << c.Name;
    EXPECT_EQ(image.pixel(40, c.LastRow + 1), kWhite) << c.Name;
  }
  // Backgrounds snap the same way, so border and fill keep meeting.
  const QImage fill = Paint(100, 100, [](QPainter& p) { PaintBoxBackground(&p, QRectF(10.5, 12.5, 20, 20.4), kBlue, false, 0, {}, 0); });
  EXPECT_EQ(fill.pixel(11, 13), kB);
  EXPECT_EQ(fill.pixel(10, 13), kWhite);
  EXPECT_EQ(fill.pixel(11, 12), kWhite);
  EXPECT_EQ(fill.pixel(30, 32), kB);
  EXPECT_EQ(fill.pixel(31, 32), kWhite);
  EXPECT_EQ(fill.pixel(30, 33), kWhite);
  // Turned, the box is not moved: its half-covered pixels stay part-coloured.
  const QImage turned = Paint(100, 100, [](QPainter& p) {
    p.translate(50, 50);
    p.rotate(90);
    p.translate(-50, -50);
    PaintBoxBackground(&p, QRectF(20.5, 20, 20, 20), kBlue, false, 0, {}, 0);
  });
  EXPECT_NE(turned.pixel(70, 20), kB);
  EXPECT_NE(turned.pixel(70, 20), kWhite);
  EXPECT_EQ(turned.pixel(70, 30), kB);
}

// Dashes leave gaps along the edge, for the uniform painter and the per-side lines alike.
TEST(BoxPaint, DashedBordersHaveGaps)
{
  const auto redShare = [](const QImage& AImage, int ARow) {
    int red = 0;
    for (int x = 14; x < 86; ++x) red += ChannelDistance(AImage.pixel(x, ARow), qRgb(255, 0, 0)) < 60;
    return red / 72.0;
  };
  const QImage uniform = Paint(100, 100, [](QPainter& p) { PaintBoxBorder(&p, kBox, kRed, 2, 0, {}, {}, {}, true); });
  const QImage sides = Paint(100, 100, [](QPainter& p) {
    PaintBoxBorder(&p, kBox, 0, 0, 0, {}, {2, 2, 2, 3}, {kRed, kRed, kRed, kBlue}, true);
  });
  const QImage solid = Paint(100, 100, [](QPainter& p) { PaintBoxBorder(&p, kBox, kRed, 2, 0, {}, {}, {}, false); });
  for (const QImage* image : {&uniform, &sides}) {
    EXPECT_GT(redShare(*image, 10), 0.3);
    EXPECT_LT(redShare(*image, 10), 0.7);
    EXPECT_EQ(image->pixel(89, 10), qRgb(255, 0, 0));  // fitted to the side: a whole dash at its end
  }
  for (const QPoint corner : {QPoint(10, 10), QPoint(10, 89), QPoint(89, 89)}) EXPECT_EQ(uniform.pixel(corner), qRgb(255, 0, 0));
  EXPECT_EQ(sides.pixel(10, 10), qRgb(0, 0, 255));  // the left side, last, starts with a dash too
  EXPECT_EQ(redShare(solid, 10), 1.0);
}

struct TAlignCase {
  const char* Name;
  float Content;
  THtmlVerticalAlign Align;
  QRectF Expected;
};

const TAlignCase kAligns[] = {
    {"TopKeepsTop", 40, mvaTop, QRectF(5, 10, 50, 40)},
    {"MiddleCentres", 40, mvaMiddle, QRectF(5, 40, 50, 40)},
    {"BottomAtBottom", 40, mvaBottom, QRectF(5, 70, 50, 40)},
    {"UnknownAlignIsTop", 40, THtmlVerticalAlign(7), QRectF(5, 10, 50, 40)},
    {"TallerContentGrows", 120, mvaMiddle, QRectF(5, 10, 50, 120)},
    {"EqualContentUnchanged", 100, mvaBottom, QRectF(5, 10, 50, 100)},
    {"ZeroContentUnchanged", 0, mvaMiddle, QRectF(5, 10, 50, 100)},
    {"NegativeContentUnchanged", -5, mvaBottom, QRectF(5, 10, 50, 100)},
};

class BoxAlign : public testing::TestWithParam<TAlignCase> {};

TEST_P(BoxAlign, Rect)
{
  const TAlignCase& c = GetParam();
  const QRectF got = AlignRectVertically(QRectF(5, 10, 50, 100), c.Content, c.Align);
  EXPECT_EQ(got, c.Expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
}

INSTANTIATE_TEST_SUITE_P(Scene, BoxAlign, testing::ValuesIn(kAligns),
                         [](const testing::TestParamInfo<TAlignCase>& I) { return std::string(I.param.Name); });

}  // namespace
