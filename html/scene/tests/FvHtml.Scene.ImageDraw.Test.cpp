// Where background images and image elements' pictures go (background size and position,
// object-fit and object-position), tiled background drawing inside a clip, the soft shadow and
// the blurred one.
#include "html/scene/FvHtml.Scene.ImageDraw.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks picture placement by comparing rectangles, and drawing by reading pixels back. Two tables
// feed FitBitmapRect and ObjectFitImageRect directly, and a further test reaches the same fitting
// through the fields of a paint item. Tiles and shadows are painted on opaque white canvases, so
// an untouched pixel is recognisable. Blurred shadows are compared with a formula first, and then
// partial paintings are compared with a whole one.
struct TBackgroundFitCase {
  const char* Name;
  float ImageWidth, ImageHeight;
  QRectF Box;
  THtmlBackgroundSizeKind Size;
  // Percentages need flags because 0 is a valid percentage. The pixel sizes have none: 0 there
  // means not given.
  bool HasWPct, HasHPct;
  float WPct, HPct, WPx, HPx;
  THtmlBackgroundPositionKind PosX, PosY;
  // Pixel offsets do have flags, and a percentage on the same axis wins over them.
  bool HasXPct, HasYPct, HasXPx, HasYPx;
  float XPct, YPct, XPx, YPx;
  QRectF Expected;
};

// The box is away from the origin, so a result that leaves out its offset does not match.
const QRectF kBox200(10, 20, 200, 200);

// Cover takes the larger scale: max(200 / 100, 200 / 50) = 4 gives 400 x 200, centred at 10 + (200
// - 400) / 2 = -90. A percentage shares out the free space: 25% of 200 - 100 puts the left edge at
// 10 + 25 = 35. Pixels count inwards from the named edge: 10 from the right gives 10 + 200 - 100 -
// 10 = 100, and from the centre they are added to the centred place. An explicit width or height
// overrides cover, the missing side following the picture's ratio. A horizontal name on the
// vertical axis counts as the top.
const TBackgroundFitCase kBackgroundFits[] = {
    {"NoImageSizeGivesBox", 0, 50, kBox200, mbsCover, false, false, 0, 0, 0, 0, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, kBox200},
    {"AutoKeepsSizeAtTopLeft", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(10, 20, 100, 50)},
    {"CoverAutoPositionStartsLeft", 100, 50, kBox200, mbsCover, false, false, 0, 0, 0, 0, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(10, 20, 400, 200)},
    {"CoverCentred", 100, 50, kBox200, mbsCover, false, false, 0, 0, 0, 0, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(-90, 20, 400, 200)},
    {"ContainBottomRight", 100, 50, kBox200, mbsContain, false, false, 0, 0, 0, 0, mbpRight, mbpBottom, false, false, false, false, 0, 0, 0, 0, QRectF(10, 120, 200, 100)},
    {"WidthPercentOnlyKeepsRatio", 100, 50, kBox200, mbsAuto, true, false, 50, 0, 0, 0, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(10, 20, 100, 50)},
    {"HeightPxOnlyKeepsRatio", 100, 50, kBox200, mbsCover, false, false, 0, 0, 0, 30, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(10, 20, 60, 30)},
    {"BothSizesStretch", 100, 50, kBox200, mbsAuto, true, false, 25, 0, 0, 80, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(10, 20, 50, 80)},
    {"PercentPosition", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpAuto, mbpAuto, true, true, false, false, 25, 100, 0, 0, QRectF(35, 170, 100, 50)},
    {"PercentWinsOverPx", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpRight, mbpAuto, true, false, true, false, 50, 0, 7, 0, QRectF(60, 20, 100, 50)},
    {"PxFromRightAndBottom", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpRight, mbpBottom, false, false, true, true, 0, 0, 10, 5, QRectF(100, 165, 100, 50)},
    {"PxFromCentre", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpCenter, mbpCenter, false, false, true, true, 0, 0, 10, -5, QRectF(70, 90, 100, 50)},
    {"PxFromLeftTop", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpLeft, mbpTop, false, false, true, true, 0, 0, 4, 6, QRectF(14, 26, 100, 50)},
    {"RightNamesNoVerticalEdge", 100, 50, kBox200, mbsAuto, false, false, 0, 0, 0, 0, mbpAuto, mbpRight, false, false, false, false, 0, 0, 0, 0, QRectF(10, 20, 100, 50)},
};

class BackgroundFit : public testing::TestWithParam<TBackgroundFitCase> {};

TEST_P(BackgroundFit, Rect)
{
  const TBackgroundFitCase& c = GetParam();
  const QRectF got = FitBitmapRect(c.ImageWidth, c.ImageHeight, c.Box, c.Size, c.HasWPct, c.HasHPct, c.WPct, c.HPct, c.WPx,
                                   c.HPx, c.PosX, c.PosY, c.HasXPct, c.HasYPct, c.HasXPx, c.HasYPx, c.XPct, c.YPct, c.XPx, c.YPx);
  EXPECT_EQ(got, c.Expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
}

INSTANTIATE_TEST_SUITE_P(Scene, BackgroundFit, testing::ValuesIn(kBackgroundFits),
                         [](const testing::TestParamInfo<TBackgroundFitCase>& I) { return std::string(I.param.Name); });

struct TObjectFitCase {
  const char* Name;
  float NaturalWidth, NaturalHeight;
  // A hint of 0 means none. One hint alone scales the other side by the ratio: width 60 turns 40 x
  // 20 into 60 x 30.
  float WidthHint, HeightHint;
  THtmlObjectFitKind Fit;
  THtmlBackgroundPositionKind PosX, PosY;
  bool HasXPct, HasYPct, HasXPx, HasYPx;
  float XPct, YPct, XPx, YPx;
  QRectF Expected;
};

const QRectF kBox100(0, 0, 100, 100);

// Contain takes the smaller scale: min(100 / 200, 100 / 100) = 0.5 gives 100 x 50, centred at y
// 25. Cover keeps 200 x 100, so aligned right it starts at 100 - 200 = -100. Scale-down shrinks a
// picture only when it exceeds the box, and an excess of 0.005 px does not count. A 25% position
// of a 20 px high picture gives (100 - 20) * 0.25 = 20.
const TObjectFitCase kObjectFits[] = {
    {"FillIsBox", 200, 100, 0, 0, mofFill, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, kBox100},
    {"NoNaturalSizeIsBox", 0, 0, 0, 0, mofContain, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, kBox100},
    {"ContainCentred", 200, 100, 0, 0, mofContain, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(0, 25, 100, 50)},
    {"CoverCentred", 200, 100, 0, 0, mofCover, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(-50, 0, 200, 100)},
    {"CoverRight", 200, 100, 0, 0, mofCover, mbpRight, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(-100, 0, 200, 100)},
    {"NoneCentred", 40, 20, 0, 0, mofNone, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(30, 40, 40, 20)},
    {"NoneWidthHintKeepsRatio", 40, 20, 60, 0, mofNone, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(0, 0, 60, 30)},
    {"NoneHeightHintKeepsRatio", 40, 20, 0, 10, mofNone, mbpRight, mbpBottom, false, false, false, false, 0, 0, 0, 0, QRectF(80, 90, 20, 10)},
    {"NonePercentPosition", 40, 20, 0, 0, mofNone, mbpAuto, mbpAuto, true, true, false, false, 100, 25, 0, 0, QRectF(60, 20, 40, 20)},
    {"NonePxFromRight", 40, 20, 0, 0, mofNone, mbpRight, mbpTop, false, false, true, true, 0, 0, 5, 7, QRectF(55, 7, 40, 20)},
    {"NonePxFromCentre", 40, 20, 0, 0, mofNone, mbpCenter, mbpCenter, false, false, true, false, 0, 0, 5, 0, QRectF(35, 40, 40, 20)},
    {"ScaleDownSmallKeepsSize", 50, 50, 0, 0, mofScaleDown, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(25, 25, 50, 50)},
    {"ScaleDownLargeContains", 200, 100, 0, 0, mofScaleDown, mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0, QRectF(0, 25, 100, 50)},
    {"ScaleDownWithinTolerance", 100.005f, 50, 0, 0, mofScaleDown, mbpAuto, mbpAuto, false, false, false, false, 0, 0, 0, 0, QRectF(0, 0, 100.005f, 50)},
};

class ObjectFit : public testing::TestWithParam<TObjectFitCase> {};

TEST_P(ObjectFit, Rect)
{
  const TObjectFitCase& c = GetParam();
  const QRectF got = ObjectFitImageRect(c.NaturalWidth, c.NaturalHeight, kBox100, c.WidthHint, c.HeightHint, c.Fit, c.PosX,
                                        c.PosY, c.HasXPct, c.HasYPct, c.HasXPx, c.HasYPx, c.XPct, c.YPct, c.XPx, c.YPx);
  // The tolerance is smaller than the 0.005 px of the scale-down case, so shrinking that picture
  // to exactly 100 would still fail.
  EXPECT_NEAR(got.x(), c.Expected.x(), 1e-3);
  EXPECT_NEAR(got.y(), c.Expected.y(), 1e-3);
  EXPECT_NEAR(got.width(), c.Expected.width(), 1e-3);
  EXPECT_NEAR(got.height(), c.Expected.height(), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Scene, ObjectFit, testing::ValuesIn(kObjectFits),
                         [](const testing::TestParamInfo<TObjectFitCase>& I) { return std::string(I.param.Name); });

TEST(ImageDraw, ItemFieldsReachTheFitters)
{
  THtmlPaintItem item;
  item.BackgroundSize = mbsContain;
  item.BackgroundPositionX = mbpRight;
  item.ObjectFit = mofCover;
  // The flag makes 0% a real position: the covering picture starts at 0, where a centred one would
  // start at -50.
  item.HasObjectPositionXPercent = true;
  item.ObjectPositionXPercent = 0;
  // Contain doubles 100 x 50 to 200 x 100, which fills the width, so aligning right leaves x at 0.
  EXPECT_EQ(FitItemBackgroundRect(item, 100, 50, QRectF(0, 0, 200, 200)), QRectF(0, 0, 200, 100));
  EXPECT_EQ(FitItemObjectRect(item, 200, 100, QRectF(0, 0, 100, 100), 0, 0), QRectF(0, 0, 200, 100));
}

// All three are opaque, so they come back unchanged from the premultiplied format and can be
// compared exactly.
constexpr QRgb kWhite = 0xFFFFFFFF, kMark = 0xFF0000FF, kBody = 0xFF00FF00;

// A 50 x 10 bitmap whose first column is blue and the rest green: each tile's left edge shows.
QImage MarkedTile()
{
  QImage tile(50, 10, QImage::Format_ARGB32_Premultiplied);
  tile.fill(kBody);
  for (int y = 0; y < 10; ++y) tile.setPixel(0, y, kMark);
  return tile;
}

QImage DrawTiles(const QImage& ABitmap, const QRectF& AClip, const QRectF& ATile, THtmlBackgroundRepeatKind ARepeat)
{
  QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(kWhite);
  QPainter p(&image);
  DrawBackgroundBitmapClipped(&p, ABitmap, AClip, ATile, ARepeat);
  p.end();
  return image;
}

struct TTileProbe {
  QPoint Pixel;
  QRgb Expected;
};

struct TTileCase {
  const char* Name;
  QRectF Clip;
  QRectF Tile;
  THtmlBackgroundRepeatKind Repeat;
  // Probes sit on both sides of an edge, as with 29 and 30, so a shift of one pixel is noticed.
  std::vector<TTileProbe> Probes;
};

// With the tile at x 30 and 50 wide, the blue columns fall at 30, 80, 130 and 180. RepeatFillsClip
// covers x 10 to 109 and y 5 to 44, the pixels just beyond staying white. Stretched to twice its
// size, the tile's blue column covers pixels 0 and 1 and pixel 2 is pure green, so the edge is not
// smoothed. The far tile checks that the grid keeps its phase: -100030 + 2001 * 50 = 20. A tile of
// zero width has no step to repeat by and draws nothing.
const TTileCase kTiles[] = {
    // The first tile starts at 30 - 50 = -20, so the clip's first 30 pixels are covered too.
    {"RepeatXStartsLeftOfClip", QRectF(0, 0, 200, 60), QRectF(30, 20, 50, 10), mbrRepeatX,
     {{{0, 25}, kBody}, {{29, 25}, kBody}, {{30, 25}, kMark}, {{80, 25}, kMark}, {{180, 25}, kMark}, {{199, 25}, kBody},
      {{50, 15}, kWhite}, {{50, 35}, kWhite}}},
    {"RepeatYOnTileColumn", QRectF(0, 0, 200, 60), QRectF(30, 20, 50, 10), mbrRepeatY,
     {{{30, 0}, kMark}, {{30, 59}, kMark}, {{79, 5}, kBody}, {{80, 25}, kWhite}, {{29, 25}, kWhite}}},
    {"RepeatFillsClip", QRectF(10, 5, 100, 40), QRectF(30, 20, 50, 10), mbrRepeat,
     {{{10, 5}, kBody}, {{30, 6}, kMark}, {{109, 44}, kBody}, {{80, 44}, kMark}, {{9, 20}, kWhite}, {{110, 20}, kWhite}, {{50, 45}, kWhite}}},
    {"NoRepeatOnlyTile", QRectF(0, 0, 200, 60), QRectF(30, 20, 50, 10), mbrNoRepeat,
     {{{30, 20}, kMark}, {{79, 29}, kBody}, {{80, 25}, kWhite}, {{29, 25}, kWhite}, {{30, 30}, kWhite}}},
    {"NoRepeatClipped", QRectF(0, 0, 40, 60), QRectF(30, 20, 50, 10), mbrNoRepeat, {{{35, 25}, kBody}, {{40, 25}, kWhite}}},
    {"StretchedTile", QRectF(0, 0, 200, 60), QRectF(0, 0, 100, 20), mbrNoRepeat,
     {{{1, 10}, kMark}, {{2, 10}, kBody}, {{99, 19}, kBody}, {{100, 10}, kWhite}}},
    {"TileFarLeftOfClip", QRectF(0, 0, 200, 60), QRectF(-100030, 20, 50, 10), mbrRepeatX,
     {{{20, 25}, kMark}, {{70, 25}, kMark}, {{19, 25}, kBody}}},
    {"EmptyTileDrawsNothing", QRectF(0, 0, 200, 60), QRectF(30, 20, 0, 10), mbrRepeat, {{{30, 20}, kWhite}, {{0, 0}, kWhite}}},
};

class BackgroundTiles : public testing::TestWithParam<TTileCase> {};

TEST_P(BackgroundTiles, Pixels)
{
  const TTileCase& c = GetParam();
  const QImage image = DrawTiles(MarkedTile(), c.Clip, c.Tile, c.Repeat);
  for (const TTileProbe& probe : c.Probes)
    EXPECT_EQ(image.pixel(probe.Pixel), probe.Expected) << "at " << probe.Pixel.x() << "," << probe.Pixel.y() << ": " << std::hex
                                                        << image.pixel(probe.Pixel);
}

INSTANTIATE_TEST_SUITE_P(Scene, BackgroundTiles, testing::ValuesIn(kTiles),
                         [](const testing::TestParamInfo<TTileCase>& I) { return std::string(I.param.Name); });

// Thousands of tiny tiles give the same pixels as a few large ones would, tile for tile.
TEST(ImageDraw, ManyTinyTilesKeepTheGrid)
{
  // A new QImage has undefined pixels, so all four are set.
  QImage checker(2, 2, QImage::Format_ARGB32_Premultiplied);
  checker.setPixel(0, 0, kMark);
  checker.setPixel(1, 1, kMark);
  checker.setPixel(1, 0, kBody);
  checker.setPixel(0, 1, kBody);
  QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);  // 151 x 51 tiles
  image.fill(kWhite);
  QPainter p(&image);
  // Starting at (1, 1) with a 2 px step, the grid also needs a tile at -1, of which only half
  // shows. Blue then falls wherever x + y is even.
  DrawBackgroundBitmapClipped(&p, checker, QRectF(0, 0, 300, 100), QRectF(1, 1, 2, 2), mbrRepeat);
  p.end();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(image.pixel(x, y), ((x + y) % 2 == 0) ? kMark : kBody) << x << "," << y;
}

TEST(ImageDraw, NothingWithoutCanvasOrBitmap)
{
  // A null painter must be accepted by both functions; a null bitmap below leaves the canvas
  // white.
  DrawBackgroundBitmapClipped(nullptr, MarkedTile(), QRectF(0, 0, 10, 10), QRectF(0, 0, 5, 5), mbrRepeat);
  DrawSoftShadow(nullptr, QRectF(0, 0, 10, 10), 2);
  const QImage image = DrawTiles(QImage(), QRectF(0, 0, 200, 60), QRectF(0, 0, 50, 10), mbrRepeat);
  EXPECT_EQ(image.pixel(0, 0), kWhite);
}

TEST(ImageDraw, SoftShadowOffsetAndBrush)
{
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(kWhite);
  QPainter p(&image);
  // The box covers 10 to 50, so its shadow, moved by (1, 2), covers x 11 to 51 and y 12 to 52.
  // Only the strips outside the box are painted.
  DrawSoftShadow(&p, QRectF(10, 10, 40, 40), 0);
  // Read before the painter ends, as the brush belongs to the active painter. The call leaves its
  // shadow colour set there.
  const QColor brush = p.brush().color();
  p.end();
  // Black with alpha 0x16, which is 22, over white gives 255 - 22 = 233.
  const int shaded = 255 - 0x16;
  EXPECT_NEAR(qRed(image.pixel(50, 51)), shaded, 1);   // one right, two down
  EXPECT_NEAR(qRed(image.pixel(30, 51)), shaded, 1);
  EXPECT_EQ(image.pixel(11, 12), kWhite);  // under the box: a box without a background stays clear
  EXPECT_EQ(image.pixel(10, 30), kWhite);
  EXPECT_EQ(image.pixel(30, 11), kWhite);
  // Column 51 is the first one past the shadow's right edge.
  EXPECT_EQ(image.pixel(51, 30), kWhite);
  EXPECT_EQ(brush.rgba(), 0x16000000u);
}

// A blurred black shadow of a 100 x 60 box at (50, 50) on white, painted under AScale.
QImage BlurredShadow(float ABlur, float ARadius, float AScale = 1, float ASpread = 0)
{
  // The margins of 50 px or more around the box hold the whole of a 10 px blur, which ends 15 px
  // out.
  QImage image(int(260 * AScale), int(200 * AScale), QImage::Format_ARGB32_Premultiplied);
  image.fill(kWhite);
  THtmlPaintItem item;
  // Both flags are set for DrawHardShadow to have a shadow to paint.
  item.HasShadow = item.HardShadow = true;
  item.HardShadowBlur = ABlur;
  item.HardShadowSpread = ASpread;
  item.HardShadowColor = 0xFF000000u;
  QPainter p(&image);
  p.scale(AScale, AScale);
  DrawHardShadow(&p, item, QRectF(50, 50, 100, 60), ARadius);
  return image;
}

// How much of the shadow a pixel shows, 0 to 1.
double Shade(const QImage& AImage, int AX, int AY)
{
  // The shadow is black on white, so the drop in one channel is the shadow's opacity at that
  // pixel.
  return (255 - qRed(AImage.pixel(AX, AY))) / 255.0;
}

TEST(ImageDraw, BlurredShadowFollowsAGaussianOfHalfTheBlur)
{
  // Across an edge the shadow is the normal distribution's tail: sigma 5 for a 10 px blur.
  const QImage square = BlurredShadow(10, 0);
  // A pixel's centre lies half a pixel further out than its index, hence d + 0.5: at d = 0 the
  // shade is about 0.46, not 0.5. The probes sit at the middle of a side, at least 30 px or six
  // sigmas from the other edges, so those add nothing measurable.
  for (const int d : {0, 2, 5, 9, 14}) {
    const double expected = 0.5 * std::erfc((d + 0.5) / (5 * std::sqrt(2.0)));
    EXPECT_NEAR(Shade(square, 49 - d, 80), expected, 0.01) << "left, " << d << " px out";
    EXPECT_NEAR(Shade(square, 150 + d, 80), expected, 0.01) << "right, " << d << " px out";
    EXPECT_NEAR(Shade(square, 100, 110 + d), expected, 0.01) << "below, " << d << " px out";
  }
  // Nothing past three sigmas, and nothing inside the box.
  EXPECT_EQ(square.pixel(33, 80), kWhite);
  // The shadow is cut out under the box, right up to its first pixel at (50, 50).
  EXPECT_EQ(square.pixel(100, 80), kWhite);
  EXPECT_EQ(square.pixel(50, 50), kWhite);
  // A square corner is the product of its two edges.
  EXPECT_NEAR(Shade(square, 49, 49), 0.25 * std::pow(std::erfc(0.5 / (5 * std::sqrt(2.0))), 2), 0.01);
  // A rounded one is fainter off its corner and the same along its sides' middles.
  const QImage rounded = BlurredShadow(10, 20);
  // The pixel is 3.5 px out on both axes, where rounding takes away the nearest part of the box.
  EXPECT_LT(Shade(rounded, 46, 46), Shade(square, 46, 46) - 0.05);
  // The rounding ends 30 px to either side of this column, too far away to change the blur here.
  EXPECT_NEAR(Shade(rounded, 100, 45), Shade(square, 100, 45), 0.01);
  // Drawn scaled, it is the same shadow at device size.
  const QImage doubled = BlurredShadow(10, 0, 2);
  // At scale 2 the left edge is at 100 and pixel 94 has its centre at 94.5, so it is 5.5 device
  // pixels out. Sigma doubles as well, from 5 to 10.
  EXPECT_NEAR(Shade(doubled, 2 * 50 - 1 - 5, 160), 0.5 * std::erfc(5.5 / (10 * std::sqrt(2.0))), 0.01);
  // A spread grows the box before the blur.
  EXPECT_NEAR(Shade(BlurredShadow(10, 0, 1, 4), 45, 80), 0.5 * std::erfc(0.5 / (5 * std::sqrt(2.0))), 0.01);
}

// Only the part of a shadow the canvas keeps is made: a small canvas over a corner or an edge, or
// a clip, shows the same pixels as the whole shadow painted at once.
TEST(ImageDraw, BlurredShadowCutToTheCanvasMatchesTheWhole)
{
  // A blur of 24 has a sigma of 12, so the shadow reaches about 36 px past a box already grown by
  // 3. Each window below therefore cuts through it or lies under the box.
  const QImage whole = BlurredShadow(24, 16, 1, 3);
  struct TWindow {
    const char* Name;
    QRect Area;
    bool Clipped;  // a clip on the whole canvas instead of a small canvas
  };
  const TWindow windows[] = {
      {"TopLeftCorner", QRect(20, 20, 40, 36), false},
      {"BottomRightCorner", QRect(130, 95, 50, 40), false},
      {"TopEdge", QRect(90, 10, 20, 50), false},
      {"InsideTheBox", QRect(80, 70, 20, 20), false},
      {"ClipOverRightEdge", QRect(140, 60, 45, 30), true},
  };
  for (const TWindow& w : windows) {
    // A clipped case keeps the full canvas size, so its pixels have the same coordinates as in the
    // whole picture.
    QImage part(w.Clipped ? whole.size() : w.Area.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(kWhite);
    THtmlPaintItem item;
    item.HasShadow = item.HardShadow = true;
    item.HardShadowBlur = 24;
    item.HardShadowSpread = 3;
    item.HardShadowColor = 0xFF000000u;
    QPainter p(&part);
    if (w.Clipped)
      p.setClipRect(w.Area);
    else
      p.translate(-w.Area.topLeft());
    DrawHardShadow(&p, item, QRectF(50, 50, 100, 60), 16);
    p.end();
    // Added to a pixel of the part, this gives the matching pixel of the whole: zero for a clip,
    // the window's corner for a small canvas.
    const QPoint origin = w.Clipped ? QPoint() : w.Area.topLeft();
    int differ = 0;
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x) {
        const QPoint at = origin + QPoint(x, y);
        // Outside the clip nothing may be painted, so white is expected there whatever the whole
        // shows.
        const QRgb expected = !w.Clipped || w.Area.contains(at) ? whole.pixel(at) : kWhite;
        // Differences are counted without tolerance, giving one failure per window and not one per
        // pixel.
        differ += part.pixel(x, y) != expected;
      }
    EXPECT_EQ(differ, 0) << w.Name;
  }
}

TEST(ImageDraw, BlurredShadowStaysFiniteForHostileRadii)
{
  // Not a number, infinite, negative and huge: the drawing has to return for each of them.
  for (const float blur : {std::nanf(""), std::numeric_limits<float>::infinity(), -4.0f, 1e9f}) {
    const QImage image = BlurredShadow(blur, 0);
    // This is near the middle of the box, which stays clear whatever the blur is.
    EXPECT_EQ(image.pixel(100, 80), kWhite) << blur;
  }
}

}  // namespace
