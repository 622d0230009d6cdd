/*
 * Checks the path from an icon name to a finished bitmap: lookup across sets, recolouring,
 * rasterising, caching and the reporting of failures. Most tests draw a small or registered icon
 * and sample single pixels at places where the expected colour can be worked out by hand. The
 * rasteriser keeps state for the whole process, so the fixture resets it around each test and
 * collects failure messages in a list. The last test covers pure geometry and needs no fixture.
 */
#include "controls/icons/ombRibbon.Glyphs.h"

#include "controls/icons/ombRibbon.GlyphData.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Ink body, accent bar and a signal dot on one canvas, each in its own place.
const char kRoleSvg[] =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)~"
    R"~(<rect x="2" y="2" width="8" height="8" fill="#2F3B46"/>)~"
    R"~(<rect x="14" y="2" width="8" height="8" fill="currentColor"/>)~"
    R"~(<rect x="2" y="14" width="8" height="8" fill="#D64545"/>)~"
    R"~(<rect x="14" y="14" width="8" height="8"/></svg>)~";

// Converts to unpremultiplied ARGB first, so the result can be compared directly with 0xAARRGGBB
// constants.
QRgb Pixel(const QImage& AImage, int AX, int AY) {
  return AImage.convertToFormat(QImage::Format_ARGB32).pixel(AX, AY);
}

class GlyphRasterTest : public testing::Test {
protected:
  // The reset comes first, so cached bitmaps, counters or a failure from an earlier test cannot
  // influence this one.
  void SetUp() override {
    ResetGlyphRasterizerForTest();
    SetGlyphFailureReporter([this](const QString& AText) { Reports << AText; });
  }
  void TearDown() override {
    // The reporter captures this fixture, so it has to go before the fixture is destroyed; a later
    // report would write into a dead list.
    SetGlyphFailureReporter({});
    ResetGlyphRasterizerForTest();
  }
  QStringList Reports;
};

}  // namespace

TEST_F(GlyphRasterTest, RecoloursInkAccentAndUnfilledShapes) {
  // At 24x24 one canvas unit is one pixel, so the sample points lie inside the four squares, well
  // away from blended edges.
  const auto image = RasterizeSvg(QString::fromLatin1(kRoleSvg), 24, 24, 0xFF00A000, 0xFF0000C0);
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(*image, 6, 6), 0xFF0000C0u);    // ink -> base
  EXPECT_EQ(Pixel(*image, 18, 6), 0xFF00A000u);   // currentColor -> accent
  EXPECT_EQ(Pixel(*image, 6, 18), 0xFFD64545u);   // signal colour stays
  EXPECT_EQ(Pixel(*image, 18, 18), 0xFF0000C0u);  // no fill -> base via the root
  // The gap between the squares, from 10 to 14 in both directions, stays transparent.
  EXPECT_EQ(qAlpha(Pixel(*image, 12, 12)), 0);
}

TEST_F(GlyphRasterTest, ColourZeroKeepsAuthoredColours) {
  const auto image = RasterizeSvg(QString::fromLatin1(kRoleSvg), 24, 24, 0, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(*image, 6, 6), 0xFF2F3B46u);
  EXPECT_EQ(Pixel(*image, 18, 18), 0xFF000000u);  // SVG default black
}

TEST_F(GlyphRasterTest, WhiteSetStaysWhiteWhenRecoloured) {
  const auto image = GlyphBitmapSquare(QStringLiteral("zoom_in"), {QStringLiteral("RibbonIconsWhite")}, 32, 0xFF00A000,
                                       0xFF0000C0);
  ASSERT_TRUE(image);
  const QImage argb = image->convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) == 255) {
        // Only fully opaque pixels are judged, which leaves out the blended edges. The count
        // afterwards makes sure that there were some.
        ++opaque;
        EXPECT_EQ(argb.pixel(x, y), 0xFFFFFFFFu);
      }
  EXPECT_GT(opaque, 20);
}

TEST_F(GlyphRasterTest, SignalColourSurvivesRecolouring) {
  const QString svg = GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__Delete"));
  const auto image = RasterizeSvg(svg, 96, 96, 0xFF00A000, 0xFF0000C0);
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(*image, 48, 50), 0xFFD64545u);  // the cross
  EXPECT_EQ(Pixel(*image, 48, 26), 0xFF0000C0u);  // the lid in the base colour
  const QString junk = GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__JunkMail"));
  // A second signal colour, checked in the text only: replacing the base colour must not touch it.
  EXPECT_TRUE(ReplaceSvgBaseColor(junk, 0xFF112233).contains(QStringLiteral("#D68B00")));
}

// The envelope of forward_thin sits 2.1 units below its own coordinates, inside the
// enlarging group; its arrow stays where its coordinates put it.
TEST_F(GlyphRasterTest, EnvelopeOffsetInsideGlyphFitGroup) {
  const QString svg = GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsColor__forward_thin"));
  EXPECT_TRUE(svg.contains(QStringLiteral(
      R"~(transform="translate(12 14) scale(1.1) translate(-12 -12)" data-ombmail-glyph-fit="large-action">)~")));
  EXPECT_TRUE(svg.contains(QStringLiteral(R"~(<g transform="translate(0 2.1)" data-ombmail-envelope-offset="forward">)~")));
  // Envelope top edge at y 6.5 (own) + 2.1 -> 8.6, enlarged about the centre and moved down:
  // 14 + 1.1 * (8.6 - 12) = 10.26 canvas units, 42 px at 4 px a unit.
  const auto image = RasterizeSvg(svg, 96, 96, 0xFF00A000, 0xFF0000C0);
  ASSERT_TRUE(image);
  EXPECT_GT(qAlpha(Pixel(*image, 48, 41)), 100);
  // Without the offset the edge would lie at 14 + 1.1 * (6.5 - 12) = 7.95 units, or row 32 at 4
  // pixels a unit.
  EXPECT_EQ(qAlpha(Pixel(*image, 48, 32)), 0);  // where the unshifted edge would be
}

TEST_F(GlyphRasterTest, WhiteSwatchTakesTheAccent) {
  const QStringList sets{QStringLiteral("RibbonIconsWhite")};
  const QImage* swatch = GlyphBitmapSquare(QStringLiteral("color_swatch"), sets, 24, 0xFFC03020, 0xFF102030);
  ASSERT_TRUE(swatch);
  // Unlike other icons of the white set, the swatch shows the accent in its middle, while its
  // outline stays white.
  EXPECT_EQ(Pixel(*swatch, 12, 12), 0xFFC03020u);
  EXPECT_TRUE(GetGlyphSvg(QStringLiteral("ZRSVG_RibbonIconsWhite__color_swatch")).contains(QStringLiteral("stroke=\"#FFFFFF\"")));
}

TEST_F(GlyphRasterTest, NameFoundIgnoringCaseAndBlanks) {
  const QStringList sets{QStringLiteral("RibbonIconsColor")};
  const QImage* a = GlyphBitmapSquare(QStringLiteral(" save"), sets, 32, 0xFF2D4B73, 0xFF1F2933);
  const QImage* b = GlyphBitmapSquare(QStringLiteral("Save"), sets, 32, 0xFF2D4B73, 0xFF1F2933);
  ASSERT_TRUE(a);
  // Compares pointers, not pixels: both spellings must lead to the same cached image.
  EXPECT_EQ(a, b);  // one cache entry
  EXPECT_TRUE(GlyphExists(QStringLiteral("SAVE")));
  // GlyphExists ignores case but, unlike the bitmap lookup, does not strip blanks.
  EXPECT_FALSE(GlyphExists(QStringLiteral(" Save")));
  // The key spells out what changes the picture: icon, size, both colours with alpha, stroke
  // factor and thinning with its size range. A new setting that affects drawing belongs in it, or
  // stale bitmaps would be handed out.
  EXPECT_EQ(GlyphCacheKey(QStringLiteral("RibbonIconsColor"), QStringLiteral("Save"), 32, 32, 0xFF2D4B73, 0xFF1F2933),
            QStringLiteral("ZRSVG_RibbonIconsColor__Save|32x32|FF2D4B73|FF1F2933|stroke=1|thin=0|thinrange=0-2147483647"));
}

TEST_F(GlyphRasterTest, SecondSetAnswersAndFirstIsAskedEveryTime) {
  const QStringList sets{QStringLiteral("RibbonLargeIconsColor"), QStringLiteral("RibbonIconsColor")};
  EXPECT_TRUE(GlyphBitmapSquare(QStringLiteral("add"), sets, 16, 0, 0));
  EXPECT_TRUE(GlyphBitmapSquare(QStringLiteral("add"), sets, 16, 0, 0));
  // The first call tries both sets, which makes 2. The second call tries the first set again,
  // which makes 3, and finds the other set's bitmap in the cache.
  EXPECT_EQ(GlyphRasterStats().section(QLatin1Char(','), 0, 0), QStringLiteral("Symbole: 3 gerastert"));
  // An unknown name is an ordinary miss: no bitmap, but no report either.
  EXPECT_FALSE(GlyphBitmapSquare(QStringLiteral("no_such_icon"), sets, 16, 0, 0));
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(GlyphRasterTest, AlphaChangesTheKeyNotTheText) {
  EXPECT_EQ(SvgHexColor(0xFF2D4B73), SvgHexColor(0x802D4B73));
  const QStringList sets{QStringLiteral("RibbonIconsColor")};
  // The SVG text is the same for both colours, yet the entries must differ because the key holds
  // all eight hex digits.
  EXPECT_NE(GlyphBitmapSquare(QStringLiteral("add"), sets, 16, 0xFF2D4B73, 0), GlyphBitmapSquare(QStringLiteral("add"), sets, 16, 0x802D4B73, 0));
}

TEST_F(GlyphRasterTest, NothingVisibleOrNoSizeGivesNoBitmap) {
  const QString clear = QStringLiteral(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="none"/></svg>)~");
  // Valid SVG that paints nothing counts as no bitmap, just like a zero side, empty text or text
  // that is not SVG.
  EXPECT_FALSE(RasterizeSvg(clear, 24, 24, 0, 0));
  EXPECT_FALSE(RasterizeSvg(QString::fromLatin1(kRoleSvg), 0, 24, 0, 0));
  EXPECT_FALSE(RasterizeSvg(QString(), 24, 24, 0, 0));
  EXPECT_FALSE(RasterizeSvg(QStringLiteral("not svg at all"), 24, 24, 0, 0));
}

TEST_F(GlyphRasterTest, IntrinsicSize) {
  EXPECT_EQ(SvgIntrinsicSize(QStringLiteral(R"~(<svg viewBox="0 0 25 24">)~")), QSizeF(25, 24));
  // A viewBox with only three numbers is not usable, so the default canvas of 24x24 applies.
  EXPECT_EQ(SvgIntrinsicSize(QStringLiteral(R"~(<svg viewBox="0,0 20">)~")), QSizeF(24, 24));
  // Units are dropped, not converted: 30pt counts as 30.
  EXPECT_EQ(SvgIntrinsicSize(QStringLiteral(R"~(<svg width="40px" height="30pt">)~")), QSizeF(40, 30));
  EXPECT_EQ(ParseSvgLength(QStringLiteral(" 12.5% ")), 12.5);
  EXPECT_EQ(ParseSvgLength(QStringLiteral("abc")), 0);
}

TEST_F(GlyphRasterTest, WideBitmapFitsUniformlyAndCentred) {
  // The 24 unit square is scaled by the smaller ratio, 1, and centred: (48 - 24) / 2 = 12, so it
  // fills columns 12 to 35. The samples sit on both sides of each edge.
  const auto image = RasterizeSvg(QStringLiteral(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24"/></svg>)~"), 48, 24, 0, 0xFF000000);
  ASSERT_TRUE(image);
  EXPECT_EQ(qAlpha(Pixel(*image, 11, 12)), 0);
  EXPECT_EQ(qAlpha(Pixel(*image, 12, 12)), 255);
  EXPECT_EQ(qAlpha(Pixel(*image, 35, 12)), 255);
  EXPECT_EQ(qAlpha(Pixel(*image, 36, 12)), 0);
}

TEST_F(GlyphRasterTest, ThinningOnlyInsideItsRange) {
  const QString bar = QStringLiteral(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="4" y="8" width="16" height="8"/></svg>)~");
  auto opaque = [](const QImage& AImage) {
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
      for (int x = 0; x < AImage.width(); ++x) n += qAlpha(AImage.pixel(x, y)) > 128;
    return n;
  };
  const int plain = opaque(*RasterizeSvg(bar, 24, 24, 0, 0));
  // The thinning settings are globals that later calls read. Amount 1 takes one pixel off each
  // side of the bar, from 16x8 to 14x6.
  GlyphThinAmount = 1;
  const int thin = opaque(*RasterizeSvg(bar, 24, 24, 0, 0));
  // A size of 24 now lies above the upper limit, so the bar is drawn at full weight although the
  // amount is still 1.
  GlyphThinMax = 16;
  const int outside = opaque(*RasterizeSvg(bar, 24, 24, 0, 0));
  // Restored before the checks, so the defaults are back whatever the checks find.
  GlyphThinAmount = 0;
  GlyphThinMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(plain, 16 * 8);
  EXPECT_EQ(thin, 14 * 6);
  EXPECT_EQ(outside, plain);
}

TEST_F(GlyphRasterTest, FailureReportedOnceThenNothing) {
  const QStringList sets{QStringLiteral("RibbonIconsColor")};
  // Puts a bitmap into the cache while the registry still works; the end of the test needs it.
  ASSERT_TRUE(GlyphBitmapSquare(QStringLiteral("add"), sets, 16, 0, 0));
  // Registers a key that is already there. The duplicate shows up at the next lookup, even though
  // that asks for a different icon.
  SetGlyphRegistryExtraForTest([] { RegisterGlyphSvg("ZRSVG_RibbonIconsColor__add", "add", "<svg/>"); });
  EXPECT_FALSE(GlyphBitmapSquare(QStringLiteral("cut"), sets, 16, 0, 0));
  // Taking the extra entry away does not undo the failure, which stays in force until a reset.
  SetGlyphRegistryExtraForTest({});
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("Die SVG-Glyph-Daten konnten nicht initialisiert werden.")));
  EXPECT_TRUE(Reports[0].contains(QStringLiteral("\r\n\r\nTechnische Meldung: Doppelter Schlüssel")));
  // Even a cached bitmap is no longer handed out, and no second message comes.
  EXPECT_FALSE(GlyphBitmapSquare(QStringLiteral("add"), sets, 16, 0, 0));
  EXPECT_EQ(Reports.size(), 1);
}

TEST(GlyphGeometry, SnapAndArrows) {
  // Edges are scaled, rounded with halves going to the even number, and scaled back: 0.25 * 2 =
  // 0.5 becomes 0, and 0.75 * 2 = 1.5 becomes 2, hence 1. The other two edges already lie on whole
  // pixels.
  EXPECT_EQ(SnapRectToPixels(QRectF(QPointF(0.25, 0.75), QPointF(10.5, 11.5)), 2), QRectF(QPointF(0, 1), QPointF(10.5, 11.5)));
  EXPECT_EQ(SnapRectToPixels(QRectF(QPointF(0.5, 1.5), QPointF(2.5, 3.5)), 0.5), QRectF(QPointF(0, 2), QPointF(2, 4)));
  // Direction 0 points up: centred on (10, 10), the base is 8 wide at y 12 and the tip lies 4
  // above it at y 8.
  const QPolygonF up = ArrowTrianglePolygon(QPointF(10, 10), 8, 4, 1, 0);
  EXPECT_EQ(up, QPolygonF({QPointF(6, 12), QPointF(14, 12), QPointF(10, 8)}));
  // Direction 7 gives the same triangle pointing down.
  const QPolygonF odd = ArrowTrianglePolygon(QPointF(10, 10), 8, 4, 1, 7);
  EXPECT_EQ(odd, QPolygonF({QPointF(6, 8), QPointF(14, 8), QPointF(10, 12)}));
  const QPolygonF right = ArrowTrianglePolygon(QPointF(10, 10), 1, 1, 1, 3);  // at least 2 wide
  EXPECT_EQ(right, QPolygonF({QPointF(9, 9), QPointF(9, 11), QPointF(11, 10)}));
  // Sizes round up to whole pixels and never fall below 1; a null first argument is accepted.
  EXPECT_EQ(GlyphPixelSize(nullptr, 16.2), 17);
  EXPECT_EQ(GlyphPixelSize(nullptr, 0), 1);
}
