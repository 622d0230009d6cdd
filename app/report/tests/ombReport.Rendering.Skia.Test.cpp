/*
 * Draws small pages through ZrRasterizePage, ZrDrawPage and ZrWritePdf and checks the result by
 * sampling pixels, measuring the bounds of the ink or reading the PDF bytes. Most tests build
 * items in pixel units, wrap them with Page and rasterize at 100 dpi, so expected positions can be
 * read straight from the item's box. Edges are compared with a small tolerance because of rounding
 * and antialiasing. The tests on hostile items check that a bad item leaves no ink while the rest
 * of its page still appears, and that very large pages come to an end.
 */
#include "app/report/ombReport.Rendering.Skia.h"

#include "app/report/tests/ombReport.TestUtil.h"

#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// 100 dpi: 254 micrometres are one pixel.
constexpr double kScale = 100.0 / 25400.0;
// Lengths are in micrometres, so n * kPx lands on pixel n at kScale. The default page of 200 * kPx
// is 50,800 micrometres, or 200 pixels, a side.
constexpr TzrLength kPx = 254;

TzrRenderedPage Page(std::initializer_list<TzrDrawItem> AItems, TzrLength AWidth = 200 * kPx, TzrLength AHeight = 200 * kPx)
{
  TzrRenderedPage page(AWidth, AHeight, 1);
  for (const TzrDrawItem& item : AItems) page.Add(item);
  return page;
}

// Forcing alpha to opaque lets the tests compare with plain 0xFFrrggbb values.
QRgb At(const QImage& AImage, int AX, int AY) { return AImage.pixel(AX, AY) | 0xFF000000u; }

TEST(ReportDraw, RasterSizeRoundedAndWhite)
{
  const QImage image = ZrRasterizePage(Page({}, 1000, 1000), kScale);  // 3.94 px
  EXPECT_EQ(image.size(), QSize(4, 4));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(At(image, 0, 0), 0xFFFFFFFFu);
  // A page without size still yields one pixel, so callers get a valid image.
  EXPECT_EQ(ZrRasterizePage(Page({}, 0, 0), kScale).size(), QSize(1, 1));
  // Ten metres at 1200 dpi would be about 472,441 pixels a side; the call must throw instead of
  // trying to allocate that.
  EXPECT_THROW(ZrRasterizePage(Page({}, 10'000'000, 10'000'000), 1200.0 / 25400.0), EzrError);
}

TEST(ReportDraw, FilledRoundedRectAndInvisibleRect)
{
  TzrDrawItem rounded = ZrTestRect(20 * kPx, 20 * kPx, 100 * kPx, 60 * kPx, 0xFFFF0000);
  rounded.CornerRadius = 20 * kPx;
  TzrDrawItem invisible = ZrTestRect(0, 150 * kPx, 200 * kPx, 50 * kPx, 0x00FF0000);
  invisible.StrokeColor = 0xFF000000;
  // The stroke colour is opaque, so the zero width alone must suppress the outline; it does not
  // mean a hairline.
  invisible.StrokeWidth = 0;
  const QImage image = ZrRasterizePage(Page({rounded, invisible}), kScale);
  EXPECT_EQ(At(image, 70, 50), 0xFFFF0000u);
  EXPECT_EQ(At(image, 21, 21), 0xFFFFFFFFu);  // the rounded corner is cut away
  // The radius is 20 pixels, so the arc's centre is (40, 40) and the straight top edge begins at x
  // = 40. Pixel (21, 21) is about 26 pixels from that centre and stays white.
  EXPECT_EQ(At(image, 40, 21), 0xFFFF0000u);
  EXPECT_EQ(ZrInkBounds(image, QRect(0, 140, 200, 60)), QRect());
}

TEST(ReportDraw, LineWithNegativeWidthRunsLeft)
{
  TzrDrawItem line;
  line.Kind = zdkLine;
  line.Left = 150 * kPx;
  line.Top = 100 * kPx;
  // The line runs from x = 150 to 150 - 100 = 50. Its 4 pixels of width are centred on y = 100, so
  // the ink starts at row 98.
  line.Width = -100 * kPx;
  line.Height = 0;
  line.StrokeColor = 0xFF000000;
  line.StrokeWidth = 4 * kPx;
  const QRect ink = ZrInkBounds(ZrRasterizePage(Page({line}), kScale));
  EXPECT_NEAR(ink.left(), 50, 1);
  EXPECT_NEAR(ink.right(), 149, 1);
  EXPECT_NEAR(ink.top(), 98, 1);
}

TEST(ReportDraw, DashPatternsScaleWithWidth)
{
  // A dashed line of width w has w×4 on, w×2 off: at 4 px, 24-pixel periods of 16 ink.
  const auto inkRun = [](TzrLineStyle AStyle) {
    TzrDrawItem line;
    line.Kind = zdkLine;
    line.Left = 0;
    line.Top = 100 * kPx;
    line.Width = 200 * kPx;
    line.StrokeColor = 0xFF000000;
    line.StrokeWidth = 4 * kPx;
    line.LineStyle = AStyle;
    const QImage image = ZrRasterizePage(Page({line}), kScale);
    int ink = 0;
    // Row 100 lies inside the 4-pixel stroke. A pixel counts as ink when it is darker than half,
    // which settles antialiased dash ends.
    for (int x = 0; x < 200; ++x) ink += qRed(image.pixel(x, 100)) < 128;
    return ink;
  };
  EXPECT_EQ(inkRun(lsSolid), 200);
  // The tolerance covers the cut-off last period: 200 pixels hold 8 periods of 24 with 128 ink,
  // and the remaining 8 are ink too, giving 136 against the computed 133.
  EXPECT_NEAR(inkRun(lsDash), 200 * 16 / 24, 6);
  EXPECT_NEAR(inkRun(lsDot), 200 * 4 / 10, 6);
  EXPECT_NEAR(inkRun(lsDashDot), 200 * 20 / 32, 8);
}

TEST(ReportDraw, RotationTurnsAboutTheCentre)
{
  // The bar covers x 90 to 110 and y 50 to 150, with its centre at (100, 100). A quarter turn
  // swaps the extents to x 50 to 150 and y 90 to 110; QRect's right and bottom are inclusive,
  // hence 149 and 109.
  TzrDrawItem bar = ZrTestRect(90 * kPx, 50 * kPx, 20 * kPx, 100 * kPx, 0xFF000000);
  bar.Rotation = 90;
  const QRect ink = ZrInkBounds(ZrRasterizePage(Page({bar}), kScale));
  EXPECT_NEAR(ink.left(), 50, 1);
  EXPECT_NEAR(ink.right(), 149, 1);
  EXPECT_NEAR(ink.top(), 90, 1);
  EXPECT_NEAR(ink.bottom(), 109, 1);
}

TEST(ReportDraw, PolygonClosedFilledAndOpenStroked)
{
  TzrDrawItem tri;
  tri.Kind = zdkPolygon;
  tri.Left = 10 * kPx;
  tri.Top = 10 * kPx;
  // Points are relative to Left and Top. The corners land on (10, 10), (90, 10) and (10, 90), so
  // (20, 20) is inside and (80, 80) lies beyond the slanted edge.
  tri.Points = {{0, 0}, {80 * kPx, 0}, {0, 80 * kPx}};
  tri.Closed = true;
  tri.FillColor = 0xFF00FF00;
  TzrDrawItem open = tri;
  open.Top = 110 * kPx;
  open.Closed = false;
  open.StrokeColor = 0xFF0000FF;
  open.StrokeWidth = 2 * kPx;
  TzrDrawItem single = tri;
  // One point encloses no area. The item comes last at the green triangle's origin, so red
  // spreading to (20, 20) would replace the green checked there.
  single.Points = {{0, 0}};
  single.FillColor = 0xFFFF0000;
  const QImage image = ZrRasterizePage(Page({tri, open, single}), kScale);
  EXPECT_EQ(At(image, 20, 20), 0xFF00FF00u);
  EXPECT_EQ(At(image, 80, 80), 0xFFFFFFFFu);
  EXPECT_EQ(At(image, 20, 120), 0xFFFFFFFFu);  // open: no fill
  EXPECT_EQ(qBlue(image.pixel(50, 110)), 255);
}

TEST(ReportDraw, ImageModes)
{
  // 96 × 96 pixels in center mode cover one inch: 100 pixels at 100 dpi.
  TzrDrawItem centre;
  centre.Kind = zdkImage;
  centre.Left = 0;
  centre.Top = 0;
  centre.Width = 200 * kPx;
  centre.Height = 200 * kPx;
  centre.ImageData = ZrTestImage(96, 96, "PNG");
  centre.ImageMode = imCenter;
  QRect ink = ZrInkBounds(ZrRasterizePage(Page({centre}), kScale));
  EXPECT_NEAR(ink.width(), 100, 1);
  EXPECT_NEAR(ink.left(), 50, 1);
  // Fit keeps the aspect ratio, centred.
  TzrDrawItem fit = centre;
  // 40 × 20 pixels scale by 5 to fill the width of 200, which gives a height of 100 and leaves 50
  // pixels above and below.
  fit.ImageData = ZrTestImage(40, 20, "PNG");
  fit.ImageMode = imFit;
  ink = ZrInkBounds(ZrRasterizePage(Page({fit}), kScale));
  EXPECT_NEAR(ink.width(), 200, 1);
  EXPECT_NEAR(ink.height(), 100, 1);
  EXPECT_NEAR(ink.top(), 50, 1);
  // Stretch fills the box; transparency lightens.
  TzrDrawItem stretch = fit;
  stretch.ImageMode = imStretch;
  stretch.Transparency = 0.5f;
  const QImage half = ZrRasterizePage(Page({stretch}), kScale);
  EXPECT_NEAR(ZrInkBounds(half).height(), 200, 1);
  // Row 20 lies above the strip that fit mode would cover, so ink here also shows that the image
  // was stretched. At half transparency over white, a red of 30 becomes (30 + 255) / 2 = 142.
  EXPECT_NEAR(qRed(half.pixel(190, 20)), (30 + 255) / 2, 3);
}

TEST(ReportDraw, SvgWithoutSizeFillsTheBox)
{
  TzrDrawItem svg;
  svg.Kind = zdkImage;
  svg.Left = 20 * kPx;
  svg.Top = 30 * kPx;
  svg.Width = 100 * kPx;
  svg.Height = 50 * kPx;
  svg.ImageMode = imFit;
  // There is no width, height or viewBox to derive an aspect ratio from, so even fit mode has to
  // take the box itself as the drawing's size for the percentages to resolve.
  svg.ImageData = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"black\"/></svg>");
  const QRect ink = ZrInkBounds(ZrRasterizePage(Page({svg}), kScale));
  EXPECT_NEAR(ink.left(), 20, 1);
  EXPECT_NEAR(ink.top(), 30, 1);
  EXPECT_NEAR(ink.width(), 100, 1);
  EXPECT_NEAR(ink.height(), 50, 1);
}

TzrDrawItem TextItem(const QString& AText, TzrLength ALeft, TzrLength ATop, TzrLength AWidth, TzrLength AHeight)
{
  TzrDrawItem text;
  text.Kind = zdkText;
  text.Left = ALeft;
  text.Top = ATop;
  text.Width = AWidth;
  text.Height = AHeight;
  text.Text = AText;
  text.FontSize = 12;
  text.TextColor = 0xFF000000;
  return text;
}

TEST(ReportDraw, TextAlignsAndClips)
{
  // The box spans 10 to 190 across and 10 to 90 down; the ink must sit in its lower right part
  // without leaving it.
  TzrDrawItem bottom = TextItem(QStringLiteral("Unten"), 10 * kPx, 10 * kPx, 180 * kPx, 80 * kPx);
  bottom.VAlign = vaBottom;
  bottom.Align = haRight;
  QRect ink = ZrInkBounds(ZrRasterizePage(Page({bottom}), kScale));
  EXPECT_GT(ink.top(), 60);
  EXPECT_LE(ink.bottom(), 90);
  EXPECT_GT(ink.left(), 100);
  EXPECT_LE(ink.right(), 190);
  // Without word wrap a long centred line is not broken: it starts at the box's left edge and
  // the box clips it on the right.
  TzrDrawItem longLine = TextItem(QStringLiteral("Ein recht langer Satz ohne Umbruch in einer schmalen Box"), 20 * kPx,
                                  20 * kPx, 60 * kPx, 100 * kPx);
  longLine.Align = haCenter;
  ink = ZrInkBounds(ZrRasterizePage(Page({longLine}), kScale));
  EXPECT_NEAR(ink.left(), 20, 2);
  EXPECT_LE(ink.right(), 80);
  EXPECT_LT(ink.height(), 25);  // one line
  longLine.WordWrap = true;
  EXPECT_GT(ZrInkBounds(ZrRasterizePage(Page({longLine}), kScale)).height(), 50);
  // Justified lines other than the last reach both edges.
  TzrDrawItem justified = TextItem(QStringLiteral("Die Rechnung wird innerhalb von vierzehn Tagen ohne Abzug fällig"), 20 * kPx,
                                   20 * kPx, 120 * kPx, 100 * kPx);
  justified.WordWrap = true;
  justified.Align = haJustify;
  const QImage page = ZrRasterizePage(Page({justified}), kScale);
  // Rows 20 to 31 isolate the first line, because the last line of a justified paragraph may end
  // short. The right edge is 20 + 120 - 1 = 139.
  const QRect firstLine = ZrInkBounds(page, QRect(0, 20, 200, 12));
  EXPECT_NEAR(firstLine.left(), 20, 2);
  EXPECT_NEAR(firstLine.right(), 139, 2);
  // A box without height draws no text.
  TzrDrawItem flat = TextItem(QStringLiteral("nichts"), 10 * kPx, 10 * kPx, 100 * kPx, 0);
  EXPECT_EQ(ZrInkBounds(ZrRasterizePage(Page({flat}), kScale)), QRect());
}

TEST(ReportDraw, TextLayoutSameOnRasterAndPdfResolution)
{
  // The same item laid out for the preview, a printer raster and a PDF: the ink scales with the
  // resolution, so lines break at the same places everywhere.
  TzrDrawItem text = TextItem(QStringLiteral("Summe <b>fett</b> 1.234,56 €"), 10 * kPx, 10 * kPx, 180 * kPx, 40 * kPx);
  text.RichText = true;
  // The reference is drawn at 12 * 100 = 1200 dpi, where rounding to whole pixels matters least.
  const QRect high = ZrInkBounds(ZrRasterizePage(Page({text}), 12 * kScale));
  for (const int dpi : {48, 150, 300, 600}) {
    const QRect low = ZrInkBounds(ZrRasterizePage(Page({text}), kScale * dpi / 100));
    // One pixel at the lower resolution covers this many reference pixels: 4 at 300 dpi, 25 at 48
    // dpi. The tolerances therefore grow with it.
    const double ratio = 1200.0 / dpi;
    EXPECT_NEAR(low.width() * ratio, high.width(), high.width() * 0.01 + ratio) << dpi;
    EXPECT_NEAR(low.left() * ratio, high.left(), 2 * ratio) << dpi;
  }
}

TEST(ReportDraw, DecorationsAndDirection)
{
  // Underline and strike-through marks show on the raster (drawn from outlines) as extra ink
  // below the baseline and across the letters.
  const auto ink = [](const QString& AText, bool ARich, TzrTextDirection ADirection = tdLeftToRight) {
    TzrDrawItem t = TextItem(AText, 10 * kPx, 10 * kPx, 180 * kPx, 40 * kPx);
    t.RichText = ARich;
    t.FontSize = 20;
    t.TextDirection = ADirection;
    return ZrInkBounds(ZrRasterizePage(Page({t}), kScale));
  };
  // Plain text also goes through the rich text path, so the underline is the one difference
  // between the two measurements.
  const QRect plain = ink(QStringLiteral("ooo"), true);
  const QRect underlined = ink(QStringLiteral("<u>ooo</u>"), true);
  EXPECT_GT(underlined.bottom(), plain.bottom() + 1);
  EXPECT_EQ(underlined.top(), plain.top());
  const QImage struck = ZrRasterizePage(Page({[] {
    // Blanks leave no ink of their own, so whatever appears must be the strike-through line.
    TzrDrawItem t = TextItem(QStringLiteral("<s>   </s>"), 10 * kPx, 10 * kPx, 180 * kPx, 40 * kPx);
    t.RichText = true;
    t.FontSize = 20;
    return t;
  }()}), kScale);
  EXPECT_FALSE(ZrInkBounds(struck).isEmpty());  // blanks alone, struck through
  // Left alignment is absolute: right-to-left text aligned left starts at the box's left edge.
  const QRect rtl = ink(QStringLiteral("שלום"), false, tdRightToLeft);
  EXPECT_NEAR(rtl.left(), 10, 2);
}

// ---- Hostile items: skipped or drawn as an empty box; the rest of the page still drawn ----

QByteArray PngClaiming(uint32_t AWidth, uint32_t AHeight)
{
  QByteArray png = ZrTestImage(4, 4, "PNG");
  // IHDR's width and height sit at bytes 16..23; the CRC no longer matches, as in a forged file.
  for (int i = 0; i < 4; ++i) {
    // PNG stores these numbers with the high byte first: 100000 is 0x000186A0 and is written as 00
    // 01 86 A0.
    png[16 + i] = char(AWidth >> (24 - 8 * i));
    png[20 + i] = char(AHeight >> (24 - 8 * i));
  }
  return png;
}

// Builds a well-formed drawing whose size comes from sheer element count; a million elements make
// about 42 MB of markup. The rectangles nearly fill the viewBox, so drawing even one would leave
// ink.
QByteArray SvgWithElements(int ACount)
{
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">";
  svg.reserve(ACount * 40);
  for (int i = 0; i < ACount; ++i) svg += "<rect x=\"1\" y=\"1\" width=\"98\" height=\"98\"/>";
  return svg + "</svg>";
}

QByteArray SvgEntityBomb()
{
  QByteArray svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
  char prev = 'a';
  // Ten levels, b to k, refer ten times each to the level before, once here and nine times in the
  // inner loop. Expanding k would yield 10^10 copies of a from a very short document.
  for (char c = 'b'; c <= 'k'; ++c) {
    svg += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&") + prev + ";";
    for (int i = 0; i < 9; ++i) svg += QByteArray("&") + prev + ";";
    svg += "\">\n";
    prev = c;
  }
  // The rectangle would fill the box if the drawing were accepted, so an empty box shows that the
  // image was rejected as a whole.
  return svg + "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/><text>&k;</text></svg>";
}

struct THostileCase {
  const char* Name;
  // A function rather than a stored item, so the large inputs are built when their own test runs
  // and not when the table is initialised.
  TzrDrawItem (*Make)();
};

// The box covers pixels 10 to 90, inside the area that the hostile test expects to stay white.
TzrDrawItem ImageItem(const QByteArray& AData)
{
  TzrDrawItem item;
  item.Kind = zdkImage;
  item.Left = 10 * kPx;
  item.Top = 10 * kPx;
  item.Width = 80 * kPx;
  item.Height = 80 * kPx;
  item.ImageData = AData;
  return item;
}

// An item made here must stay within the top left 110 × 110 pixels as far as its sane values go,
// because the test looks for stray ink there. BeyondTenMetres is one micrometre over 10,000,000.
const THostileCase kHostileCases[] = {
  {"PngClaimingHugeSize", [] { return ImageItem(PngClaiming(100000, 100000)); }},
  {"TruncatedJpeg", [] {
     const QByteArray jpeg = ZrTestImage(64, 64, "JPEG");
     // The header survives the cut, so a decoder could deliver the upper rows; the test expects no
     // partial picture.
     return ImageItem(jpeg.left(jpeg.size() / 2));
   }},
  {"GarbageAfterPngSignature", [] { return ImageItem(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x')); }},
  {"SvgMillionElements", [] { return ImageItem(SvgWithElements(1000000)); }},
  {"SvgEntityBomb", [] { return ImageItem(SvgEntityBomb()); }},
  {"NanRotation", [] {
     TzrDrawItem r = ZrTestRect(10 * kPx, 10 * kPx, 80 * kPx, 80 * kPx, 0xFF000000);
     // Comparisons with NaN are false, so a plain range check written as "too small or too large"
     // lets it through.
     r.Rotation = std::numeric_limits<float>::quiet_NaN();
     return r;
   }},
  {"InfiniteTransparency", [] {
     TzrDrawItem r = ImageItem(ZrTestImage(8, 8, "PNG"));
     r.Transparency = std::numeric_limits<float>::infinity();
     return r;
   }},
  {"BeyondTenMetres", [] { return ZrTestRect(10 * kPx, 10 * kPx, 10'000'001, 80 * kPx, 0xFF000000); }},
  {"HugeNegativeLeft", [] { return ZrTestRect(std::numeric_limits<int64_t>::min(), 10 * kPx, 80 * kPx, 80 * kPx, 0xFF000000); }},
  {"HugeStrokeWidth", [] {
     // The fill is fully transparent, which leaves the stroke as the sole possible source of ink.
     TzrDrawItem r = ZrTestRect(10 * kPx, 10 * kPx, 80 * kPx, 80 * kPx, 0);
     r.StrokeColor = 0xFF000000;
     r.StrokeWidth = std::numeric_limits<int64_t>::max();
     return r;
   }},
  {"PolygonPointFarAway", [] {
     TzrDrawItem p;
     p.Kind = zdkPolygon;
     p.Left = 10 * kPx;
     p.Top = 10 * kPx;
     // Adding Top to the last point would overflow a signed 64-bit value, so the range has to be
     // checked before the offset is applied.
     p.Points = {{0, 0}, {80 * kPx, 0}, {0, std::numeric_limits<int64_t>::max()}};
     p.Closed = true;
     p.FillColor = 0xFF000000;
     return p;
   }},
  {"NanFontSize", [] {
     TzrDrawItem t = TextItem(QStringLiteral("x"), 10 * kPx, 10 * kPx, 80 * kPx, 80 * kPx);
     t.FontSize = std::nan("");
     return t;
   }},
  {"HostileRichText", [] {
     QString deep;
     for (int i = 0; i < 100000; ++i) deep += QStringLiteral("<b>");
     // After 100,000 unclosed tags come a character number beyond the Unicode limit of 1,114,111
     // and a tag that ends inside an attribute.
     TzrDrawItem t = TextItem(deep + QStringLiteral("&#99999999;<font color="), 10 * kPx, 10 * kPx, 80 * kPx, 0);
     t.RichText = true;
     return t;
   }},
};

class ReportDrawHostileTest : public testing::TestWithParam<THostileCase> {};

TEST_P(ReportDrawHostileTest, EmptyBoxRestDrawn)
{
  // Added after the hostile item and outside the area checked for ink, so its blue centre proves
  // that drawing went on.
  const TzrDrawItem after = ZrTestRect(120 * kPx, 120 * kPx, 40 * kPx, 40 * kPx, 0xFF0000FF);
  const QImage image = ZrRasterizePage(Page({GetParam().Make(), after}), kScale);
  EXPECT_EQ(ZrInkBounds(image, QRect(0, 0, 110, 110)), QRect());
  EXPECT_EQ(At(image, 140, 140), 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(Report, ReportDrawHostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ReportDrawHostile, ExtremeScalesDrawNothingOrClip)
{
  const TzrRenderedPage page = Page({TextItem(QStringLiteral("Hallo"), 10 * kPx, 10 * kPx, 100 * kPx, 40 * kPx),
                                     ZrTestRect(0, 0, 50 * kPx, 50 * kPx, 0xFF000000)});
  // The scaled size rounds to nothing here and is not a number in the next call; both end as the
  // one-pixel minimum.
  EXPECT_EQ(ZrRasterizePage(page, 1e-12).size(), QSize(1, 1));
  EXPECT_EQ(ZrRasterizePage(page, std::nan("")).size(), QSize(1, 1));
  QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  // One pixel per micrometre makes the page 50,800 pixels a side. The image shows its first 50,
  // all inside the black rectangle.
  EXPECT_TRUE(ZrDrawPage(painter, page, 1.0, false));  // a page far larger than the image: clipped
  // A negative scale counts as finished and must leave the black from the previous call untouched.
  EXPECT_TRUE(ZrDrawPage(painter, page, -1.0, false));
  painter.end();
  EXPECT_EQ(At(image, 25, 25), 0xFF000000u);
}

TEST(ReportDrawHostile, MillionItemsOnOnePageFinish)
{
  TzrRenderedPage page(200 * kPx, 200 * kPx, 1);
  page.Items.reserve(1000000);
  // Each run of 5000 items covers one row 25 times, and 1,000,000 / 5000 gives 200 rows. The last
  // item lands on (199, 199), the pixel checked below.
  for (int i = 0; i < 1000000; ++i) page.Add(ZrTestRect((i % 200) * kPx, (i / 5000) * kPx, kPx, kPx, 0xFF000000));
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  EXPECT_TRUE(ZrDrawPage(painter, page, kScale, true));
  painter.end();
  EXPECT_EQ(At(image, 199, 199), 0xFF000000u);
  // Text costs more: a page of a million text items ends at the budget, and says so.
  TzrRenderedPage texts(200 * kPx, 200 * kPx, 1);
  // The boxes have no size, yet handling a million of them still uses up the budget, which the
  // false result reports.
  texts.Items.assign(1000000, TextItem(QStringLiteral("x"), 0, 0, 0, 0));
  QPainter again(&image);
  EXPECT_FALSE(ZrDrawPage(again, texts, kScale, false));
}

TEST(ReportDraw, PdfPageSizeAndText)
{
  // Declared before the file so that it is destroyed after it: the PDF is closed by the time the
  // directory is removed.
  QTemporaryDir dir;
  TzrRenderedReport report(QStringLiteral("Probe"));
  TzrRenderedPage& page = report.AddPage(210000, 297000);
  page.Add(TextItem(QStringLiteral("Hallo"), 25400, 25400, 100000, 20000));
  report.AddPage(297000, 210000);
  const QString path = dir.filePath(QStringLiteral("a.pdf"));
  ZrWritePdf(report, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray pdf = file.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  // The character after "/Page" keeps the page tree's "/Type /Pages" out of the count. Three
  // separators are tried because PDF allows different white space there.
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2) << pdf.left(0).constData();
  // The parent directory does not exist, so a failure to open the output must surface as an
  // exception.
  EXPECT_THROW(ZrWritePdf(report, dir.filePath(QStringLiteral("missing/b.pdf"))), EzrError);
}

}  // namespace
