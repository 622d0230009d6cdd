// Box and image painting judged by headless Chromium: one-element fixtures (borders, colours
// with alpha, linear gradients, soft shadows, background images by size, position and repeat,
// object-fit with object-position) are screenshot in one page, a cell each, and the same boxes
// are painted here with the scene's painters from hand-built fields. Both are halved and
// compared with ImageMagick; the fixed list must reach 30 dB PSNR, every figure is printed.
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The margins leave room for shadows. The widest one, 4 px offset, 16 px blur and 2 px spread,
// reaches at most 22 px past the right and bottom edges, where 40 px are free, and 14 px past the
// left and top, where 20 are.
constexpr int kCellWidth = 160, kCellHeight = 120, kColumns = 6;
// Every fixture's element sits at (20, 20) of its cell; 100 x 60 unless its style says otherwise.
const QRectF kRect(20, 20, 100, 60);

// Test pictures: flat blocks, so only their placement matters, not how each side interpolates.
QImage Quadrants(int AWidth, int AHeight)
{
  QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  const QRgb colors[4] = {qRgb(220, 40, 40), qRgb(40, 160, 60), qRgb(40, 80, 200), qRgb(240, 200, 40)};
  // The index is 1 for the right half plus 2 for the bottom half. In the 40 x 20 picture, pixel
  // (25, 12) gives 1 + 2 = 3, the yellow corner. Four different corners make a shifted, mirrored
  // or wrongly clipped picture show up in the figure.
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) image.setPixel(x, y, colors[(x >= AWidth / 2) + 2 * (y >= AHeight / 2)]);
  return image;
}

QImage Checker()
{
  // Squares of 8 px: pixel (3, 3) gives 0 + 0, even, so orange, and (9, 3) gives 1 + 0, odd, so
  // dark blue. Two squares each way make up the 16 px tile, so it repeats without a seam.
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? qRgb(30, 30, 120) : qRgb(250, 170, 60));
  return image;
}

// %A: 40 x 20 quadrants, %B: 16 x 16 checker, %C: 200 x 50 quadrants, %D: 80 x 40 quadrants.
const QImage& Picture(char AName)
{
  // Built once and kept for the whole run, so the references handed out stay valid. The files
  // given to Chromium are saved from these same images, which keeps both sides on identical
  // pixels.
  static const QImage a = Quadrants(40, 20), b = Checker(), c = Quadrants(200, 50), d = Quadrants(80, 40);
  switch (AName) {
    case 'A': return a;
    case 'B': return b;
    case 'C': return c;
    default: return d;
  }
}

using TPainter = std::function<void(QPainter&)>;

// Style is what Chromium draws and Paint what is drawn here. Most rows write the two by hand, so a
// change to one needs the matching change to the other. Rows are filled by position, which is why
// the image rows pass nullptr for Outside before they can name a Tag.
struct TPaintFixture {
  const char* Name;
  const char* Style;  // the element's inline style; %A.. stand for the pictures' URLs
  TPainter Paint;
  const char* Outside = nullptr;  // why the case is only printed, not held to the figure
  const char* Tag = "div";  // "img:X": an image element showing picture X
};

TPainter Fill(TAlphaColor AColor, float ARadius = 0, QRectF ARect = kRect)
{
  // Captured by value, because the painter is stored in the table and runs long after this call
  // has returned. Colours are ARGB with the alpha first: rgba(255,0,0,0.5) becomes 0x80FF0000, as
  // 0.5 x 255 rounds to 128.
  return [=](QPainter& p) { PaintBoxBackground(&p, ARect, AColor, false, 0, {}, ARadius); };
}

TPainter Gradient(float AAngle, QList<THtmlLinearGradientStop> AStops, float ARadius = 0, QRectF ARect = kRect)
{
  // The angle is in CSS degrees, 180 running from top to bottom and 90 from left to right, and
  // stop positions are fractions, so 30% is written 0.3f.
  return [=](QPainter& p) { PaintBoxBackground(&p, ARect, 0, true, AAngle, AStops, ARadius); };
}

TPainter Border(TAlphaColor AColor, float AWidth, float ARadius = 0, bool ADashed = false, TAlphaColor ABackground = 0)
{
  return [=](QPainter& p) {
    // The background is painted first and over the full rectangle, since in CSS it also lies under
    // the border. BorderAlphaOverBackground depends on it: black at 0.4 over #ffd166 leaves 0.6 of
    // each channel, about (153, 125, 61).
    PaintBoxBackground(&p, kRect, ABackground, false, 0, {}, ARadius);
    PaintBoxBorder(&p, kRect, AColor, AWidth, ARadius, {}, {}, {}, ADashed);
  };
}

TPainter Sides(THtmlBorderSideWidths AWidths, THtmlBorderSideColors AColors, QRectF ARect = kRect, bool ADashed = false)
{
  // Widths and colours go in CSS order: top, right, bottom, left. The single colour, width and
  // radius are passed as 0, so the per-side values alone describe the border.
  return [=](QPainter& p) { PaintBoxBorder(&p, ARect, 0, 0, 0, {}, AWidths, AColors, ADashed); };
}

TPainter Shadowed(TAlphaColor ABackground, float ARadius)
{
  return [=](QPainter& p) {
    // The shadow has to come first so that the box covers the part of it that lies underneath.
    DrawSoftShadow(&p, kRect, ARadius);
    PaintBoxBackground(&p, kRect, ABackground, false, 0, {}, ARadius);
  };
}

// A box's shadow from its CSS fields (offset, blur radius, spread, colour), then its background.
TPainter CastShadow(TAlphaColor ABackground, float ARadius, float AX, float AY, float ABlur, float ASpread, TAlphaColor AColor)
{
  return [=](QPainter& p) {
    THtmlPaintItem item;
    // Both flags are set together with the offset, blur, spread and colour, as the painter reads
    // the shadow from an item and not from arguments.
    item.HasShadow = item.HardShadow = true;
    item.HardShadowX = AX;
    item.HardShadowY = AY;
    item.HardShadowBlur = ABlur;
    item.HardShadowSpread = ASpread;
    item.HardShadowColor = AColor;
    DrawHardShadow(&p, item, kRect, ARadius);
    PaintBoxBackground(&p, kRect, ABackground, false, 0, {}, ARadius);
  };
}

TPainter Background(char APicture, const std::function<void(THtmlPaintItem&)>& ASetup)
{
  // The capture copies the setup function itself, though it arrives by reference; the lambda
  // passed in by the table is gone by the time the painter runs.
  return [=](QPainter& p) {
    THtmlPaintItem item;
    ASetup(item);
    const QImage& bitmap = Picture(APicture);
    // The tile is placed from the picture's own size and the fields that the row set. Fields left
    // alone keep the item's defaults, so the BackgroundRepeat row, whose setup is empty, checks
    // those defaults against plain CSS.
    const QRectF tile = FitItemBackgroundRect(item, bitmap.width(), bitmap.height(), kRect);
    DrawBackgroundBitmapClipped(&p, bitmap, kRect, tile, item.BackgroundRepeat);
  };
}

// The same from the style itself: a page of one element goes through the cascade and the scene,
// and its item's background fields place the picture.
TPainter Declared(char APicture, const char* AStyle)
{
  return [=](QPainter& p) {
    // The file name only has to give the item a picture key; the pixels come from Picture below.
    // The style is filled into the page by a single arg call, so percent signs in it, as in "right
    // 10%", are not read as place markers.
    const QString style = QString::fromUtf8(AStyle).replace(QStringLiteral("%") + QLatin1Char(APicture), QStringLiteral("picture.png"));
    const THtmlPaintScene scene = BuildHtmlPaintScene(
        QStringLiteral("<!doctype html><html><body style=\"margin:0\"><div style=\"width:100px;height:60px;%1\"></div></body></html>").arg(style),
        400);
    const auto item = std::find_if(scene.Items.begin(), scene.Items.end(),
                                   [](const THtmlPaintItem& AItem) { return !AItem.BackgroundImageKey.isEmpty(); });
    // With no such item the cell stays white. A missing 40 x 20 picture then costs enough, at
    // about 18 dB, for the row to fail on its figure instead of dereferencing end().
    if (item == scene.Items.end()) return;
    const QImage& bitmap = Picture(APicture);
    const QRectF tile = FitItemBackgroundRect(*item, bitmap.width(), bitmap.height(), kRect);
    DrawBackgroundBitmapClipped(&p, bitmap, kRect, tile, item->BackgroundRepeat);
  };
}

// An image element's picture: fitted into its box and clipped to it.
TPainter Object(char APicture, const std::function<void(THtmlPaintItem&)>& ASetup)
{
  return [=](QPainter& p) {
    THtmlPaintItem item;
    item.ObjectPositionX = item.ObjectPositionY = mbpCenter;  // object-position starts at 50% 50%
    ASetup(item);
    const QImage& bitmap = Picture(APicture);
    // The fitted rectangle may be larger than the box, and the clip in the next line cuts it.
    // ObjectFitNoneOverflow centres 200 x 50 in 100 x 60, which puts the picture at x = 20 - 50 =
    // -30 of the cell and shows its middle 100 px.
    const QRectF fitted = FitItemObjectRect(item, bitmap.width(), bitmap.height(), kRect, 0, 0);
    DrawBackgroundBitmapClipped(&p, bitmap, kRect, fitted, mbrNoRepeat);
  };
}

// kClear is fully transparent and serves for sides that are absent as well as for the transparent
// sides that shape the triangles.
constexpr TAlphaColor kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kClear = 0;

const char* const kCornerJoins = "per-side borders with radii: the lines take no radius, browsers round each side";

const std::vector<TPaintFixture>& Fixtures()
{
  // Built on the first call and kept, so the references taken by the test stay valid. The order of
  // the rows sets their cells, and both the page and the comparison work it out from the same
  // index.
  static const std::vector<TPaintFixture> fixtures = {
      {"SolidColour", "background:#3366cc", Fill(0xFF3366CC)},
      {"ColourHalfAlpha", "background:rgba(255,0,0,0.5)", Fill(0x80FF0000)},
      {"ColourLowAlpha", "background:rgba(0,60,0,0.2)", Fill(0x33003C00)},
      {"RoundedBackground", "background:#2a9d8f;border-radius:16px", Fill(0xFF2A9D8F, 16)},
      {"UniformBorder", "border:4px solid #e63946", Border(0xFFE63946, 4)},
      {"UniformBorderOnBackground", "border:5px solid #1d3557;background:#a8dadc", Border(0xFF1D3557, 5, 0, false, 0xFFA8DADC)},
      {"UniformBorderRadius", "border:3px solid #1d3557;border-radius:12px", Border(0xFF1D3557, 3, 12)},
      {"BorderAlphaOverBackground", "border:6px solid rgba(0,0,0,0.4);background:#ffd166",
       Border(0x66000000, 6, 0, false, 0xFFFFD166)},
      {"ThinBorder", "border:1px solid #333", Border(0xFF333333, 1)},
      {"PerSideWidthsAndColours",
       "border-style:solid;border-width:2px 6px 4px 8px;border-color:#d00 #00d #0a0 #f80",
       Sides({2, 6, 4, 8}, {0xFFDD0000, 0xFF0000DD, 0xFF00AA00, 0xFFFF8800})},
      {"PerSideOneColourOff", "border:3px solid #444;border-left-color:#e00", Sides({3, 3, 3, 3}, {0xFF444444, 0xFF444444, 0xFF444444, 0xFFEE0000})},
      // Sides of two colours meet on the corner's diagonal; an outset box shades its sides.
      {"OutsetBorder", "border:8px outset #3366cc", Sides({8, 8, 8, 8}, {0xFF3F7FFF, 0xFF1E3C78, 0xFF1E3C78, 0xFF3F7FFF})},
      {"InsetBorderUneven", "border-style:inset;border-width:4px 10px 6px 12px;border-color:#808080",
       Sides({4, 10, 6, 12}, {0xFF2C2C2C, 0xFFD4D4D4, 0xFFD4D4D4, 0xFF2C2C2C})},
      {"BottomBorderOnly", "border-bottom:4px solid #c00", Sides({0, 0, 4, 0}, {kClear, kClear, 0xFFCC0000, kClear})},
      {"TopAndLeftOnly", "border-top:3px solid #06c;border-left:5px solid #06c",
       Sides({3, 0, 0, 5}, {0xFF0066CC, kClear, kClear, 0xFF0066CC})},
      {"TriangleUp",
       "width:0;height:0;border-left:10px solid transparent;border-right:10px solid transparent;border-bottom:10px solid red",
       Sides({0, 10, 10, 10}, {kClear, kClear, kRed, kClear}, QRectF(20, 20, 20, 10))},
      {"TriangleRightLarge",
       "width:0;height:0;border-top:20px solid transparent;border-bottom:20px solid transparent;border-left:30px solid #0a0",
       Sides({20, 0, 20, 30}, {kClear, kClear, kClear, 0xFF00AA00}, QRectF(20, 20, 30, 40))},
      {"GradientToBottom", "background:linear-gradient(#f00,#00f)", Gradient(180, {{kRed, 0}, {kBlue, 1}})},
      {"Gradient90", "background:linear-gradient(90deg,#ff0,#f0f)", Gradient(90, {{0xFFFFFF00, 0}, {0xFFFF00FF, 1}})},
      {"Gradient0", "background:linear-gradient(0deg,#0c0,#fff)", Gradient(0, {{0xFF00CC00, 0}, {0xFFFFFFFF, 1}})},
      {"Gradient270", "background:linear-gradient(270deg,#000,#0ff)", Gradient(270, {{0xFF000000, 0}, {0xFF00FFFF, 1}})},
      {"Gradient45Square", "width:80px;height:80px;background:linear-gradient(45deg,#f00,#00f)",
       Gradient(45, {{kRed, 0}, {kBlue, 1}}, 0, QRectF(20, 20, 80, 80))},
      {"Gradient135Square", "width:80px;height:80px;background:linear-gradient(135deg,#fc0,#06c)",
       Gradient(135, {{0xFFFFCC00, 0}, {0xFF0066CC, 1}}, 0, QRectF(20, 20, 80, 80))},
      {"GradientFourStops", "background:linear-gradient(90deg,#f00 0%,#ff0 30%,#0a0 60%,#00f 100%)",
       Gradient(90, {{kRed, 0}, {0xFFFFFF00, 0.3f}, {0xFF00AA00, 0.6f}, {kBlue, 1}})},
      {"GradientHardStop", "background:linear-gradient(180deg,#f00 50%,#00f 50%)",
       Gradient(180, {{kRed, 0.5f}, {kBlue, 0.5f}})},
      {"GradientInnerStops", "background:linear-gradient(90deg,#fff 20%,#333 80%)",
       Gradient(90, {{0xFFFFFFFF, 0.2f}, {0xFF333333, 0.8f}})},
      {"GradientAlphaStops", "background:linear-gradient(rgba(0,0,255,0),rgba(0,0,255,1))",
       Gradient(180, {{0x000000FF, 0}, {0xFF0000FF, 1}})},
      {"GradientRounded", "border-radius:14px;background:linear-gradient(90deg,#7b2ff7,#f107a3)",
       Gradient(90, {{0xFF7B2FF7, 0}, {0xFFF107A3, 1}}, 14)},
      {"SoftShadow", "background:#f4f4f4;border-radius:8px;box-shadow:1px 2px 0 rgba(0,0,0,0.0863)", Shadowed(0xFFF4F4F4, 8)},
      {"SoftShadowSquare", "background:#fff;box-shadow:1px 2px 0 rgba(0,0,0,0.0863)", Shadowed(0xFFFFFFFF, 0)},
      // Blurred shadows: a Gaussian of half the blur radius, square and rounded, with spread.
      {"BlurredShadow", "background:#fff;box-shadow:0 2px 4px rgba(0,0,0,0.2)", CastShadow(0xFFFFFFFF, 0, 0, 2, 4, 0, 0x33000000)},
      {"BlurredShadowRounded", "background:#fff;border-radius:8px;box-shadow:1px 2px 6px rgba(0,0,0,0.3)",
       CastShadow(0xFFFFFFFF, 8, 1, 2, 6, 0, 0x4D000000)},
      {"BlurredShadowWide", "background:#f4f4f4;border-radius:4px;box-shadow:4px 4px 16px 2px #036",
       CastShadow(0xFFF4F4F4, 4, 4, 4, 16, 2, 0xFF003366)},
      {"BlurredShadowThin", "background:#fff;box-shadow:rgba(0,0,0,0.25) 0 0 2px 0", CastShadow(0xFFFFFFFF, 0, 0, 0, 2, 0, 0x40000000)},
      {"BackgroundNoRepeat", "background:url(%A) no-repeat", Background('A', [](THtmlPaintItem& i) { i.BackgroundRepeat = mbrNoRepeat; })},
      {"BackgroundRepeat", "background:url(%B)", Background('B', [](THtmlPaintItem&) {})},
      {"BackgroundRepeatXOffset", "background:url(%B) repeat-x 0 20px", Background('B', [](THtmlPaintItem& i) {
         // One row of tiles, 20 px down the box, so from y = 40 to 56 of the cell.
         i.BackgroundRepeat = mbrRepeatX;
         i.HasBackgroundPositionYPx = true;
         i.BackgroundPositionYPx = 20;
       })},
      {"BackgroundRepeatXPercent", "background:url(%B) repeat-x 30% 50%", Background('B', [](THtmlPaintItem& i) {
         // A percentage applies to the free space, not to the box: 30% of 100 - 16 is 25.2 px and
         // 50% of 60 - 16 is 22 px. The row must also run left from there to fill the box.
         i.BackgroundRepeat = mbrRepeatX;
         i.HasBackgroundPositionXPercent = i.HasBackgroundPositionYPercent = true;
         i.BackgroundPositionXPercent = 30;
         i.BackgroundPositionYPercent = 50;
       })},
      {"BackgroundRepeatYCentre", "background:url(%B) repeat-y center top", Background('B', [](THtmlPaintItem& i) {
         // The column of tiles stands (100 - 16) / 2 = 42 px from the left edge of the box.
         i.BackgroundRepeat = mbrRepeatY;
         i.BackgroundPositionX = mbpCenter;
         i.BackgroundPositionY = mbpTop;
       })},
      {"BackgroundRepeatCentred", "background:url(%B) center", Background('B', [](THtmlPaintItem& i) {
         // Centring sets the phase of the tiling. One tile starts at (42, 22), so going back in
         // steps of 16 the first whole tile starts at (10, 6), with cut tiles before it on both
         // axes.
         i.BackgroundPositionX = i.BackgroundPositionY = mbpCenter;
       })},
      {"BackgroundRightBottomPx", "background:url(%A) no-repeat right 10px bottom 5px", Background('A', [](THtmlPaintItem& i) {
         // With right and bottom the offsets count inwards from the far edges: x = 100 - 40 - 10 =
         // 50 and y = 60 - 20 - 5 = 35 within the box.
         i.BackgroundRepeat = mbrNoRepeat;
         i.BackgroundPositionX = mbpRight;
         i.BackgroundPositionY = mbpBottom;
         i.HasBackgroundPositionXPx = i.HasBackgroundPositionYPx = true;
         i.BackgroundPositionXPx = 10;
         i.BackgroundPositionYPx = 5;
       })},
      {"BackgroundPercentPosition", "background:url(%A) no-repeat 25% 75%", Background('A', [](THtmlPaintItem& i) {
         // 25% of the free 60 px is 15 and 75% of the free 40 px is 30.
         i.BackgroundRepeat = mbrNoRepeat;
         i.HasBackgroundPositionXPercent = i.HasBackgroundPositionYPercent = true;
         i.BackgroundPositionXPercent = 25;
         i.BackgroundPositionYPercent = 75;
       })},
      {"BackgroundCoverCentre", "background:url(%D) center/cover no-repeat", Background('D', [](THtmlPaintItem& i) {
         // Cover takes the larger scale, 60 / 40 = 1.5 against 100 / 80 = 1.25. The picture
         // becomes 120 x 60 and loses 10 px on the left and on the right.
         i.BackgroundSize = mbsCover;
         i.BackgroundRepeat = mbrNoRepeat;
         i.BackgroundPositionX = i.BackgroundPositionY = mbpCenter;
       })},
      {"BackgroundContainCentre", "background:url(%D) center/contain no-repeat", Background('D', [](THtmlPaintItem& i) {
         // Contain takes the smaller scale, 1.25, giving 100 x 50 with a bare strip of 5 px above
         // and below.
         i.BackgroundSize = mbsContain;
         i.BackgroundRepeat = mbrNoRepeat;
         i.BackgroundPositionX = i.BackgroundPositionY = mbpCenter;
       })},
      {"BackgroundContainRepeat", "background:url(%D) 0 0/contain", Background('D', [](THtmlPaintItem& i) {
         // The same 100 x 50 tile from the top left, now repeated, so the last 10 px of the box
         // show the top of a second row.
         i.BackgroundSize = mbsContain;
       })},
      {"BackgroundSizePxRepeat", "background:url(%A) 0 0/30px auto", Background('A', [](THtmlPaintItem& i) {
         // The height stays automatic and follows the picture's ratio: 40 x 20 becomes 30 x 15,
         // four full rows and three and a third columns.
         i.BackgroundWidthPx = 30;
       })},
      {"BackgroundSizePercent", "background:url(%D) right bottom/50% 50% no-repeat", Background('D', [](THtmlPaintItem& i) {
         // Percentages of the box on both axes give 50 x 30, which drops the picture's 2:1 ratio,
         // and the keywords put it at (50, 30) in the box.
         i.BackgroundRepeat = mbrNoRepeat;
         i.HasBackgroundWidthPercent = i.HasBackgroundHeightPercent = true;
         i.BackgroundWidthPercent = i.BackgroundHeightPercent = 50;
         i.BackgroundPositionX = mbpRight;
         i.BackgroundPositionY = mbpBottom;
       })},
      // Edge offsets read from the style: a percentage from the far edge, an offset on the
      // second keyword of three, one axis alone.
      {"BackgroundEdgePercents", "background:url(%A) no-repeat;background-position:right 10% bottom 20%",
       Declared('A', "background:url(%A) no-repeat;background-position:right 10% bottom 20%")},
      {"BackgroundBottomPercentRight", "background:url(%A) no-repeat;background-position:bottom 5% right",
       Declared('A', "background:url(%A) no-repeat;background-position:bottom 5% right")},
      {"BackgroundCentreRightPercent", "background:url(%A) no-repeat;background-position:center right 10%",
       Declared('A', "background:url(%A) no-repeat;background-position:center right 10%")},
      {"BackgroundLeftBottomPx", "background:url(%A) no-repeat;background-position:left bottom 20px",
       Declared('A', "background:url(%A) no-repeat;background-position:left bottom 20px")},
      {"BackgroundShorthandEdges", "background:url(%A) no-repeat right 10px bottom 5px",
       Declared('A', "background:url(%A) no-repeat right 10px bottom 5px")},
      {"BackgroundXFromRight", "background:url(%A) no-repeat;background-position-x:right 10px",
       Declared('A', "background:url(%A) no-repeat;background-position-x:right 10px")},
      {"BackgroundYFromBottom", "background:url(%A) no-repeat;background-position-y:bottom 20%",
       Declared('A', "background:url(%A) no-repeat;background-position-y:bottom 20%")},
      {"ObjectFitFill", "object-fit:fill", Object('D', [](THtmlPaintItem& i) { i.ObjectFit = mofFill; }), nullptr, "img:D"},
      {"ObjectFitContain", "object-fit:contain", Object('D', [](THtmlPaintItem& i) { i.ObjectFit = mofContain; }), nullptr, "img:D"},
      {"ObjectFitContainLeftTop", "object-fit:contain;object-position:left top", Object('C', [](THtmlPaintItem& i) {
         // The wide picture is halved to 100 x 25 and sits at the top. It fills the width, so here
         // only the vertical keyword moves it.
         i.ObjectFit = mofContain;
         i.ObjectPositionX = mbpLeft;
         i.ObjectPositionY = mbpTop;
       }), nullptr, "img:C"},
      {"ObjectFitCover", "object-fit:cover", Object('D', [](THtmlPaintItem& i) { i.ObjectFit = mofCover; }), nullptr, "img:D"},
      {"ObjectFitCoverRight", "object-fit:cover;object-position:right center", Object('C', [](THtmlPaintItem& i) {
         // Scaled by 60 / 50 = 1.2 to 240 x 60 and aligned right, so the visible 100 px come from
         // the right half alone and the left-hand colours must not appear. The vertical position
         // stays at the centre set by Object.
         i.ObjectFit = mofCover;
         i.ObjectPositionX = mbpRight;
       }), nullptr, "img:C"},
      {"ObjectFitNone", "object-fit:none", Object('A', [](THtmlPaintItem& i) { i.ObjectFit = mofNone; }), nullptr, "img:A"},
      {"ObjectFitNoneRightBottom", "object-fit:none;object-position:right bottom", Object('A', [](THtmlPaintItem& i) {
         i.ObjectFit = mofNone;
         i.ObjectPositionX = mbpRight;
         i.ObjectPositionY = mbpBottom;
       }), nullptr, "img:A"},
      {"ObjectFitNonePercent", "object-fit:none;object-position:10% 90%", Object('A', [](THtmlPaintItem& i) {
         // Of the free 60 x 40 px this takes 10% and 90%, which places the picture at (6, 36) in
         // the box.
         i.ObjectFit = mofNone;
         i.HasObjectPositionXPercent = i.HasObjectPositionYPercent = true;
         i.ObjectPositionXPercent = 10;
         i.ObjectPositionYPercent = 90;
       }), nullptr, "img:A"},
      {"ObjectFitNonePx", "object-fit:none;object-position:left 10px top 5px", Object('A', [](THtmlPaintItem& i) {
         i.ObjectFit = mofNone;
         i.ObjectPositionX = mbpLeft;
         i.ObjectPositionY = mbpTop;
         i.HasObjectPositionXPx = i.HasObjectPositionYPx = true;
         i.ObjectPositionXPx = 10;
         i.ObjectPositionYPx = 5;
       }), nullptr, "img:A"},
      {"ObjectFitNoneOverflow", "object-fit:none", Object('C', [](THtmlPaintItem& i) { i.ObjectFit = mofNone; }), nullptr, "img:C"},
      {"ObjectFitScaleDownSmall", "object-fit:scale-down", Object('A', [](THtmlPaintItem& i) { i.ObjectFit = mofScaleDown; }), nullptr, "img:A"},
      {"ObjectFitScaleDownLarge", "object-fit:scale-down;object-position:right top", Object('C', [](THtmlPaintItem& i) {
         // Scale-down picks the smaller of none and contain. At 200 px wide the picture does not
         // fit, so it is contained at 100 x 25; the 40 x 20 picture in the row above keeps its own
         // size.
         i.ObjectFit = mofScaleDown;
         i.ObjectPositionX = mbpRight;
         i.ObjectPositionY = mbpTop;
       }), nullptr, "img:C"},
      {"DashedBorder", "border:2px dashed #c00", Border(0xFFCC0000, 2, 0, true)},
      {"DashedThinBorder", "border:1px dashed #333", Border(0xFF333333, 1, 0, true)},
      {"DashedThickBorder", "border:6px dashed #2a9d8f", Border(0xFF2A9D8F, 6, 0, true)},
      {"DashedPerSide", "border-style:dashed;border-width:2px 4px;border-color:#c00 #06c",
       Sides({2, 4, 2, 4}, {0xFFCC0000, 0xFF0066CC, 0xFFCC0000, 0xFF0066CC}, kRect, true)},
      {"DashedBottomOnly", "border-bottom:3px dashed #c00", Sides({0, 0, 3, 0}, {kClear, kClear, 0xFFCC0000, kClear}, kRect, true)},
      // Close to the floor: around a rounded outline one dash pattern runs on where browsers fit
      // each side; on a wide box a diagonal gradient runs corner to corner here, at the true
      // angle in CSS. Both still reach the figure.
      {"DashedBorderRadius", "border:4px dashed #06c;border-radius:10px", Border(0xFF0066CC, 4, 10, true)},
      {"Gradient45Wide", "background:linear-gradient(45deg,#f00,#00f)", Gradient(45, {{kRed, 0}, {kBlue, 1}})},
      // Only printed.
      {"PerSideWithRadius", "border:6px solid #444;border-left-color:#e00;border-radius:20px",
       Sides({6, 6, 6, 6}, {0xFF444444, 0xFF444444, 0xFF444444, 0xFFEE0000}), kCornerJoins},
  };
  return fixtures;
}

QString ElementHtml(const TPaintFixture& AFixture, const QHash<char, QString>& AUrls)
{
  QString style = QString::fromUtf8(AFixture.Style);
  // Only a percent sign followed by a picture letter is replaced, so lengths such as "50% 50%"
  // pass through unchanged.
  for (auto it = AUrls.begin(); it != AUrls.end(); ++it) style.replace(QStringLiteral("%") + QLatin1Char(it.key()), it.value());
  const QString tag = QString::fromLatin1(AFixture.Tag);
  // The picture's letter is the character after the four of "img:". An image element has no
  // closing tag, hence the separate form.
  if (tag.startsWith(QLatin1String("img:")))
    return QStringLiteral("<img src=\"%1\" style=\"%2\">").arg(AUrls.value(char(tag.at(4).unicode())), style);
  return QStringLiteral("<%1 style=\"%2\"></%1>").arg(tag, style);
}

// PSNR of two same-sized images after halving both with ImageMagick; 100 for identical ones,
// NaN when the tools failed.
double HalvedPsnr(const QImage& AOurs, const QImage& AChromium, const QString& AStem)
{
  const QString ours = AStem + QStringLiteral("-ours.png"), theirs = AStem + QStringLiteral("-chromium.png");
  // Both sides are flattened to RGB32 first, so that an alpha channel on one of them cannot enter
  // the comparison.
  if (!AOurs.convertToFormat(QImage::Format_RGB32).save(ours) || !AChromium.convertToFormat(QImage::Format_RGB32).save(theirs))
    return qQNaN();
  for (const QString& file : {ours, theirs}) {
    // Halving 160 x 120 to 80 x 60 averages blocks of 2 x 2 pixels. This evens out differences in
    // edge smoothing between the two renderers, while a misplaced or wrongly coloured area still
    // counts.
    const TFvToolResult r = FvTestRunTool(QStringLiteral("convert"), {file, QStringLiteral("-scale"), QStringLiteral("50%"),
                                                                       file + QStringLiteral(".half.png")});
    if (r.ExitCode != 0) return qQNaN();
  }
  const TFvToolResult r = FvTestRunTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"),
                                                                     ours + QStringLiteral(".half.png"),
                                                                     theirs + QStringLiteral(".half.png"), QStringLiteral("null:")});
  // compare exits with 1 when the images merely differ, which is the normal case here; higher
  // codes mean that it failed.
  if (r.ExitCode != 0 && r.ExitCode != 1) return qQNaN();
  // The metric is written to stderr, and some versions add a second number in brackets, so only
  // the first word is read. Identical images give "inf", turned into 100 to keep the printed table
  // numeric.
  const QString figure = QString::fromUtf8(r.Stderr).trimmed().section(QLatin1Char(' '), 0, 0);
  if (figure == QLatin1String("inf")) return 100;
  bool ok = false;
  const double value = figure.toDouble(&ok);
  return ok ? value : qQNaN();
}

TEST(BoxPaint, OracleChromiumOneElementFixtures)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  const QString dir = FvTestTempDir();
  QHash<char, QString> urls;
  for (char name : {'A', 'B', 'C', 'D'}) {
    const QString file = dir + QStringLiteral("/picture-%1.png").arg(QLatin1Char(name));
    // Saved as PNG, which loses nothing, and fatal on failure, since a missing picture would spoil
    // many cells at once.
    ASSERT_TRUE(Picture(name).convertToFormat(QImage::Format_RGB32).save(file));
    urls.insert(name, QUrl::fromLocalFile(file).toString());
  }
  const std::vector<TPaintFixture>& fixtures = Fixtures();
  // Rounded up, so a last row that is only partly filled still counts: 7 fixtures would give (7 +
  // 5) / 6 = 2 rows.
  const int rows = int((fixtures.size() + kColumns - 1) / kColumns);
  // Each cell clips its content so that a shadow cannot reach its neighbour. With border-box
  // sizing the borders lie inside the 100 x 60, as the painters expect of kRect. Inline styles win
  // over these rules, so a triangle's zero width holds and its box is just the sum of its borders,
  // 20 x 10 for TriangleUp.
  QString page = QStringLiteral(
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff}"
      ".cell{position:absolute;width:%1px;height:%2px;overflow:hidden}"
      ".cell>*{position:absolute;left:20px;top:20px;width:100px;height:60px;box-sizing:border-box;display:block}"
      "</style></head><body>")
                     .arg(kCellWidth)
                     .arg(kCellHeight);
  // Fixture 8 goes to column 2, row 1, so left 320 and top 120. The element's HTML is filled in
  // last, because a percent sign with a digit inside it would be taken as a place marker by a
  // later arg call.
  for (size_t i = 0; i < fixtures.size(); ++i)
    page += QStringLiteral("<div class=\"cell\" style=\"left:%1px;top:%2px\">%3</div>")
                .arg(int(i % kColumns) * kCellWidth)
                .arg(int(i / kColumns) * kCellHeight)
                .arg(ElementHtml(fixtures[i], urls));
  page += QStringLiteral("</body></html>");
  const QString pageFile = dir + QStringLiteral("/box-paint.html");
  ASSERT_TRUE(FvTestWriteFile(pageFile, page.toUtf8()));
  const QString shotFile = dir + QStringLiteral("/box-paint.png");
  // A scale factor of 1 makes one CSS pixel one pixel of the screenshot, and the window covers the
  // whole grid, as only the window is captured. The profile lies in the test's own directory,
  // apart from any browser already in use.
  const TFvToolResult run = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
       QStringLiteral("--force-device-scale-factor=1"),
       QStringLiteral("--window-size=%1,%2").arg(kColumns * kCellWidth).arg(rows * kCellHeight),
       QStringLiteral("--user-data-dir=") + dir + QStringLiteral("/box-paint-profile"), QStringLiteral("--screenshot=") + shotFile,
       QUrl::fromLocalFile(pageFile).toString()});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  // An unreadable screenshot gives a null image of size 0 x 0, which the size check below turns
  // into a failure. That check also ensures that each cell copied later lies inside the image.
  const QImage shot = QImage(shotFile).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(kColumns * kCellWidth, rows * kCellHeight));

  std::printf("%-28s %8s  %s\n", "fixture", "PSNR dB", "list");
  for (size_t i = 0; i < fixtures.size(); ++i) {
    const TPaintFixture& f = fixtures[i];
    const QImage theirs = shot.copy(int(i % kColumns) * kCellWidth, int(i / kColumns) * kCellHeight, kCellWidth, kCellHeight);
    QImage ours(kCellWidth, kCellHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and white matches the page's background, which shows
    // through translucent colours and around the box.
    ours.fill(Qt::white);
    QPainter painter(&ours);
    f.Paint(painter);
    // The painter must finish before the image is read and saved.
    painter.end();
    // The fixture's name becomes part of the file names, so it has to be unique and valid there;
    // the pair of images stays beside the screenshot for looking at a low figure.
    const double psnr = HalvedPsnr(ours, theirs, dir + QLatin1Char('/') + QLatin1String(f.Name));
    // The joined text is a temporary that lives until printf returns, so passing its c_str() is
    // valid.
    std::printf("%-28s %8.2f  %s\n", f.Name, psnr, f.Outside ? (std::string("printed only: ") + f.Outside).c_str() : "fixed");
    if (!f.Outside) {
      // 30 dB stands for a root mean square error of about 8 levels out of 255 over the whole
      // cell, white margin included.
      EXPECT_GE(psnr, 30.0) << f.Name;  // NaN fails too
    }
  }
  std::fflush(stdout);
}

}  // namespace
