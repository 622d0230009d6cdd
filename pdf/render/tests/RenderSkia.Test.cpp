// The Cairo raster device and the page-image routines: pens, dashes, image sampling,
// gradients, blend modes, knockout groups, soft masks, encoding and the region renderer.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

const TpdfRGBA kRed{1, 0, 0, 1};
const TpdfRGBA kBlack{0, 0, 0, 1};
const TpdfRGBA kWhite{1, 1, 1, 1};

TpdfPath Rect(double X, double Y, double W, double H)
{
  TpdfPath p;
  p.Rect(X, Y, W, H);
  return p;
}

TpdfPath Line(double X0, double Y0, double X1, double Y1)
{
  TpdfPath p;
  p.MoveTo(X0, Y0);
  p.LineTo(X1, Y1);
  return p;
}

QRgb Px(const QImage& AImage, int X, int Y)
{
  return qUnpremultiply(AImage.pixel(X, Y));
}

// Rows of column AX that are darker than mid grey.
int DarkRows(const QImage& AImage, int AX)
{
  int n = 0;
  for (int y = 0; y < AImage.height(); ++y) n += qRed(Px(AImage, AX, y)) < 128;
  return n;
}

TEST(RenderSkiaDevice, HairlinesAreOnePixelAndWidthsScaleWithTheMatrix)
{
  // The lines lie so that their edges fall on pixel edges.
  for (const auto& [width, y, expected] : {std::tuple{0.0, 10.25, 1}, std::tuple{3.0, 10.0, 6}}) {
    TpdfSkiaDevice d;
    d.BeginPage(40, 40, kWhite);
    TpdfStrokeStyle pen;
    pen.Width = width;
    d.StrokePath(Line(0, y, 20, y), TpdfMatrix::Scale(2, 2), pen, kBlack, "Normal");
    d.EndPage();
    EXPECT_EQ(DarkRows(d.Snapshot(), 20), expected) << width;
  }
}

// Lengths of the alternating dark and light runs along row AY.
std::vector<int> Runs(const QImage& AImage, int AY)
{
  std::vector<int> runs;
  bool dark = qRed(Px(AImage, 0, AY)) < 128;
  int n = 0;
  for (int x = 0; x < AImage.width(); ++x) {
    const bool d = qRed(Px(AImage, x, AY)) < 128;
    if (d != dark) {
      runs.push_back(n);
      n = 0;
      dark = d;
    }
    ++n;
  }
  runs.push_back(n);
  return runs;
}

TEST(RenderSkiaDevice, DashesAreDoubledWhenOddAndZeroSumIsSolid)
{
  struct TCase {
    std::vector<double> Dash;
    std::vector<int> Runs;
  };
  for (const TCase& c : {TCase{{3}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}}, // [2 1 0 2 1 0]: on 2, off 1, on 0, off 2, on 1, off 0, …
                         TCase{{2, 1, 0}, {2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1}},
                         TCase{{0, 0}, {30}}}) {
    TpdfSkiaDevice d;
    d.BeginPage(30, 4, kWhite);
    TpdfStrokeStyle pen;
    pen.Width = 2;
    pen.Dash = c.Dash;
    d.StrokePath(Line(0, 2, 30, 2), TpdfMatrix::Identity(), pen, kBlack, "");
    d.EndPage();
    std::vector<int> runs = Runs(d.Snapshot(), 2);
    EXPECT_EQ(runs, c.Runs) << c.Dash.size();
  }
}

// A checkerboard of single black and white pixels.
TpdfBitmap Checker(int ASize)
{
  TpdfBitmap b;
  b.Width = b.Height = ASize;
  b.Pixels = QByteArray(ASize * ASize * 4, char(255));
  for (int y = 0; y < ASize; ++y)
    for (int x = 0; x < ASize; ++x)
      if ((x + y) % 2) std::memset(b.Pixels.data() + (y * ASize + x) * 4, 0, 3);
  return b;
}

TEST(RenderSkiaDevice, ImageSamplingFollowsTheDrawnSize)
{
  auto draw = [](int ASize, bool AInterpolate) {
    TpdfSkiaDevice d;
    d.BeginPage(ASize, ASize, kWhite);
    d.DrawImage(Checker(100), TpdfMatrix::Scale(ASize, ASize), kBlack, 1, AInterpolate, "Normal");
    d.EndPage();
    return d.Snapshot();
  };
  // Shrunk to half: a mip level averages each pair into mid grey.
  const QImage half = draw(50, false);
  EXPECT_NEAR(qRed(Px(half, 20, 20)), 128, 3);
  // Four times larger: nearest neighbour keeps pure black and white.
  const QImage big = draw(400, false);
  int mixed = 0;
  for (int x = 0; x < 400; ++x) mixed += qRed(Px(big, x, 201)) > 5 && qRed(Px(big, x, 201)) < 250;
  EXPECT_EQ(mixed, 0);
  // Asked to interpolate, or enlarged less than four times: smooth transitions.
  for (const QImage& smooth : {draw(400, true), draw(300, false)}) {
    mixed = 0;
    for (int x = 0; x < smooth.width(); ++x)
      mixed += qRed(Px(smooth, x, smooth.height() / 2 + 1)) > 5 && qRed(Px(smooth, x, smooth.height() / 2 + 1)) < 250;
    EXPECT_GT(mixed, smooth.width() / 4);
  }
}

// A bitmap the renderer keeps (it has an identity) is converted for drawing; only forms smaller
// than the bitmap itself (mip levels, stencil masks) stay in the process-wide cache, and a
// drawing served from the cache equals the first one.
TEST(RenderSkiaDevice, CachedImagesKeepOnlyFormsSmallerThanTheBitmap)
{
  TpdfBitmap checker = Checker(100);
  checker.Id = PdfNextBitmapId();
  TpdfBitmap stencil = Checker(100);
  stencil.IsStencil = true;
  for (int i = 0; i < 100 * 100; ++i) stencil.Pixels[i * 4 + 3] = char(stencil.Pixels[i * 4] ? 0 : 255);
  stencil.Id = PdfNextBitmapId();
  auto draw = [](const TpdfBitmap& ABitmap, int ASize) {
    TpdfSkiaDevice d;
    d.BeginPage(ASize, ASize, kWhite);
    d.DrawImage(ABitmap, TpdfMatrix::Scale(ASize, ASize), kRed, 1, false, "Normal");
    d.EndPage();
    return d.Snapshot();
  };
  struct TCase {
    const TpdfBitmap* Bitmap;
    int Size;
    int64_t Kept;  // bytes the first drawing adds to the cache
  };
  TpdfBitmap premultiplied = Checker(100);
  PdfPremultiplyBitmap(premultiplied);
  premultiplied.Id = PdfNextBitmapId();
  const TCase cases[] = {
    {&checker, 100, 0},           // own size: as large as the bitmap
    {&checker, 150, 0},           // enlarged: the own size again
    {&checker, 50, 50 * 50 * 4},  // one mip level down
    {&checker, 25, 25 * 25 * 4},  // two levels down
    {&stencil, 100, 100 * 100},   // an Alpha8 mask, a quarter of the bitmap
    {&premultiplied, 100, 0},     // drawn from the bitmap's own pixels
    {&premultiplied, 50, 50 * 50 * 4},
  };
  for (const TCase& c : cases) {
    const int64_t before = PdfSkiaImageCacheBytes();
    const QImage first = draw(*c.Bitmap, c.Size);
    EXPECT_EQ(PdfSkiaImageCacheBytes() - before, c.Kept) << c.Size;
    const QImage again = draw(*c.Bitmap, c.Size);
    EXPECT_EQ(PdfSkiaImageCacheBytes() - before, c.Kept) << c.Size;
    EXPECT_EQ(first, again) << c.Size;
  }
}

// Premultiplied words of every colour value under every alpha, rounded to the nearest (never
// a tie: 255 is odd). Odd pixels of the second row are opaque, so groups of four mix both
// kinds; both rows are converted apart and in place.
TEST(RenderSkiaDevice, PremultipliedRowsRoundEveryColourUnderEveryAlpha)
{
  constexpr int kWidth = 256 * 256 + 3;
  for (const bool mixed : {false, true}) {
    QByteArray rgba(kWidth * 4, '\0');
    for (int i = 0; i < kWidth; ++i) {
      const int c = i & 255, a = mixed && i % 2 ? 255 : (i >> 8) & 255;
      rgba[i * 4] = char(c), rgba[i * 4 + 1] = char(255 - c), rgba[i * 4 + 2] = char(c ^ 0x5A);
      rgba[i * 4 + 3] = char(a);
    }
    const auto* in = reinterpret_cast<const uint8_t*>(rgba.constData());
    std::vector<uint32_t> apart(kWidth);
    PdfPremultiplyRow(in, apart.data(), kWidth);
    QByteArray inPlace = rgba;
    auto* row = reinterpret_cast<uint8_t*>(inPlace.data());
    PdfPremultiplyRow(row, reinterpret_cast<uint32_t*>(row), kWidth);
    int wrong = 0;
    for (int i = 0; i < kWidth; ++i) {
      const uint8_t* p = in + i * 4;
      auto mul = [&](int C) { return uint32_t(std::lround(C * p[3] / 255.0)); };
      const uint32_t want = uint32_t(p[3]) << 24 | mul(p[0]) << 16 | mul(p[1]) << 8 | mul(p[2]);
      uint32_t got;
      std::memcpy(&got, inPlace.constData() + i * 4, 4);
      wrong += apart[size_t(i)] != want || got != want;
    }
    EXPECT_EQ(wrong, 0) << mixed;
  }
}

// An RGBA bitmap with a soft edge: opaque, partly and fully transparent pixels.
TpdfBitmap Vignette(int AWidth, int AHeight)
{
  TpdfBitmap b;
  b.Width = AWidth;
  b.Height = AHeight;
  b.Pixels = QByteArray(AWidth * AHeight * 4, '\0');
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      char* p = b.Pixels.data() + (y * AWidth + x) * 4;
      const int edge = std::min({x, y, AWidth - 1 - x, AHeight - 1 - y});
      p[0] = char(x * 255 / AWidth), p[1] = char(y * 255 / AHeight), p[2] = char((x * y) & 255);
      p[3] = char(std::min(255, edge * 40));
    }
  return b;
}

// A bitmap handed over premultiplied draws the same pixels as its RGBA form at every size,
// from the cache too; converting a copy leaves the bytes it shared as they were.
TEST(RenderSkiaDevice, PremultipliedBitmapsDrawAsTheirRgbaForm)
{
  struct TCase {
    const char* Name;
    TpdfBitmap Rgba;
    double Size;
  };
  const TCase cases[] = {
    {"OpaqueOwnSize", Checker(101), 101}, {"OpaqueTwoLevelsDown", Checker(101), 24},
    {"SoftOwnSize", Vignette(67, 45), 67}, {"SoftEnlarged", Vignette(67, 45), 150},
    {"SoftOneLevelDown", Vignette(67, 45), 30}, {"SoftThreeLevelsDown", Vignette(67, 45), 8},
    {"OneColumn", Vignette(1, 40), 9},
  };
  for (const TCase& c : cases) {
    for (const bool cached : {false, true}) {
      TpdfBitmap rgba = c.Rgba, premultiplied = c.Rgba;
      const QByteArray before(c.Rgba.Pixels.constData(), c.Rgba.Pixels.size());
      PdfPremultiplyBitmap(premultiplied);
      ASSERT_TRUE(premultiplied.Premultiplied);
      EXPECT_EQ(rgba.Pixels, before) << c.Name;
      if (cached) rgba.Id = PdfNextBitmapId(), premultiplied.Id = PdfNextBitmapId();
      auto draw = [&](const TpdfBitmap& ABitmap) {
        TpdfSkiaDevice d;
        d.BeginPage(160, 160, kWhite);
        d.DrawImage(ABitmap, TpdfMatrix::Create(c.Size, 0, 0.3 * c.Size, c.Size, 3, 2), kBlack, 1, false, "Normal");
        d.EndPage();
        return d.Snapshot();
      };
      const QImage want = draw(rgba);
      EXPECT_EQ(draw(premultiplied), want) << c.Name << (cached ? " cached" : "");
      EXPECT_EQ(draw(premultiplied), want) << c.Name << (cached ? " cached, again" : " again");
    }
  }
}

TEST(RenderSkiaDevice, StencilsPaintTheirFillColourEachTime)
{
  TpdfBitmap stencil;
  stencil.Width = stencil.Height = 2;
  stencil.IsStencil = true;
  stencil.Id = 77;
  stencil.Pixels = QByteArray(16, '\0');
  stencil.Pixels[3] = stencil.Pixels[15] = char(255);
  TpdfSkiaDevice d;
  d.BeginPage(20, 10, kWhite);
  // Matrices that put the image's first row at the top of the device, as a page matrix does.
  d.DrawImage(stencil, TpdfMatrix::Create(10, 0, 0, -10, 0, 10), kRed, 1, false, "Normal");
  d.DrawImage(stencil, TpdfMatrix::Create(10, 0, 0, -10, 10, 10), TpdfRGBA{0, 0, 1, 1}, 1, false, "Normal");
  d.EndPage();
  const QImage img = d.Snapshot();
  EXPECT_EQ(Px(img, 2, 2), qRgb(255, 0, 0));    // painted, top-left sample
  EXPECT_EQ(Px(img, 7, 2), qRgb(255, 255, 255));  // not painted
  EXPECT_EQ(Px(img, 12, 2), qRgb(0, 0, 255));
}

TEST(RenderSkiaDevice, GradientWithStartExtensionOnlyIsClearPastItsEnd)
{
  TpdfGradient g;
  g.Kind = gkAxial;
  g.Coords = {10, 0, 20, 0, 0, 0};
  for (int i = 0; i <= 256; ++i) {
    g.Positions.push_back(i / 256.0);
    g.Colors.push_back(TpdfRGBA{i / 256.0, 0, 1 - i / 256.0, 1});
  }
  g.ExtendStart = true;
  TpdfSkiaDevice d;
  d.BeginPage(30, 4, kWhite);
  d.FillGradient(Rect(0, 0, 30, 4), TpdfMatrix::Identity(), g, 1, "Normal");
  d.EndPage();
  const QImage img = d.Snapshot();
  EXPECT_EQ(Px(img, 2, 2), qRgb(0, 0, 255));      // first colour continued
  EXPECT_EQ(Px(img, 27, 2), qRgb(255, 255, 255));  // nothing past the end
  EXPECT_GT(qRed(Px(img, 15, 2)), 100);
}

struct TBlendCase {
  const char* Name;
  int (*Channel)(int S, int B);
};

const TBlendCase kBlendCases[] = {
  {"Multiply", [](int s, int b) { return s * b / 255; }},
  {"Screen", [](int s, int b) { return s + b - s * b / 255; }},
  {"Darken", [](int s, int b) { return std::min(s, b); }},
  {"Lighten", [](int s, int b) { return std::max(s, b); }},
  {"Difference", [](int s, int b) { return std::abs(s - b); }},
  {"Exclusion", [](int s, int b) { return s + b - 2 * s * b / 255; }},
  {"Normal", [](int s, int) { return s; }},
  {"Unknown", [](int s, int) { return s; }},
};

class RenderSkiaBlend : public testing::TestWithParam<TBlendCase> {};

TEST_P(RenderSkiaBlend, SeparableModesMatchTheirFormula)
{
  const TpdfRGBA back{0.8, 0.4, 0.2, 1}, src{0.5, 0.9, 0.1, 1};
  TpdfSkiaDevice d;
  d.BeginPage(4, 4, back);
  d.FillPath(Rect(0, 0, 4, 4), TpdfMatrix::Identity(), false, src, GetParam().Name);
  d.EndPage();
  const QRgb p = Px(d.Snapshot(), 2, 2);
  const int s[3] = {128, 230, 26}, b[3] = {204, 102, 51};
  EXPECT_NEAR(qRed(p), GetParam().Channel(s[0], b[0]), 2);
  EXPECT_NEAR(qGreen(p), GetParam().Channel(s[1], b[1]), 2);
  EXPECT_NEAR(qBlue(p), GetParam().Channel(s[2], b[2]), 2);
}

INSTANTIATE_TEST_SUITE_P(Render, RenderSkiaBlend, testing::ValuesIn(kBlendCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RenderSkiaDevice, KnockoutGroupReplacesInsteadOfMixing)
{
  for (const bool knockout : {true, false}) {
    TpdfSkiaDevice d;
    d.BeginPage(30, 10, kWhite);
    d.BeginGroup(1, "Normal", knockout);
    d.FillPath(Rect(0, 0, 20, 10), TpdfMatrix::Identity(), false, TpdfRGBA{1, 0, 0, 0.5}, "Normal");
    d.FillPath(Rect(10, 0, 20, 10), TpdfMatrix::Identity(), false, TpdfRGBA{0, 0, 1, 0.5}, "Normal");
    d.EndGroup();
    d.EndPage();
    const QRgb overlap = Px(d.Snapshot(), 15, 5);
    if (knockout) {
      EXPECT_NEAR(qRed(overlap), 128, 2) << "white shows through where only blue is";
      EXPECT_NEAR(qGreen(overlap), 128, 2);
      EXPECT_EQ(qBlue(overlap), 255);
    } else {
      EXPECT_NEAR(qRed(overlap), 128, 2);
      EXPECT_NEAR(qGreen(overlap), 64, 2);
    }
  }
}

TEST(RenderSkiaDevice, LuminositySoftMaskAndTransfer)
{
  for (const bool hide : {false, true}) {
    TpdfSkiaDevice d;
    d.BeginPage(10, 10, kWhite);
    d.BeginSoftMask(true, kBlack);
    d.FillPath(Rect(0, 0, 10, 10), TpdfMatrix::Identity(), false, kWhite, "Normal");
    const TpdfSoftMaskRef mask = d.EndSoftMask(hide ? QByteArray(256, '\0') : QByteArray());
    ASSERT_TRUE(mask);
    d.BeginMasked(mask);
    d.FillPath(Rect(0, 0, 10, 10), TpdfMatrix::Identity(), false, kRed, "Normal");
    d.EndMasked(mask);
    d.EndPage();
    EXPECT_EQ(Px(d.Snapshot(), 5, 5), hide ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
  }
}

TEST(RenderSkiaDevice, AlphaSoftMaskStartsTransparent)
{
  TpdfSkiaDevice d;
  d.BeginPage(10, 10, kWhite);
  // Backdrop given, but an alpha mask ignores it: only the drawn half lets content through.
  d.BeginSoftMask(false, kWhite);
  d.FillPath(Rect(0, 0, 5, 10), TpdfMatrix::Identity(), false, kBlack, "Normal");
  const TpdfSoftMaskRef mask = d.EndSoftMask({});
  d.BeginMasked(mask);
  d.FillPath(Rect(0, 0, 10, 10), TpdfMatrix::Identity(), false, kRed, "Normal");
  d.EndMasked(mask);
  d.EndPage();
  const QImage img = d.Snapshot();
  EXPECT_EQ(Px(img, 2, 5), qRgb(255, 0, 0));
  EXPECT_EQ(Px(img, 7, 5), qRgb(255, 255, 255));
}

TEST(RenderSkiaDevice, LuminosityMaskKeepsItsBackdropOutsideTheClippedDrawing)
{
  TpdfSkiaDevice d;
  d.BeginPage(20, 10, kWhite);
  // White backdrop (lets everything through), black drawn only inside a clip on the left.
  d.BeginSoftMask(true, kWhite);
  d.Save();
  d.ClipPath(Rect(0, 0, 10, 10), TpdfMatrix::Identity(), false);
  d.FillPath(Rect(0, 0, 20, 10), TpdfMatrix::Identity(), false, kBlack, "Normal");
  d.Restore();
  const TpdfSoftMaskRef mask = d.EndSoftMask({});
  d.BeginMasked(mask);
  d.FillPath(Rect(0, 0, 20, 10), TpdfMatrix::Identity(), false, kRed, "Normal");
  d.EndMasked(mask);
  d.EndPage();
  const QImage img = d.Snapshot();
  EXPECT_EQ(Px(img, 5, 5), qRgb(255, 255, 255));
  EXPECT_EQ(Px(img, 15, 5), qRgb(255, 0, 0));
}

TEST(RenderSkiaDevice, ClipBoundsAreDevicePixels)
{
  TpdfSkiaDevice d;
  d.BeginPage(100, 50, kWhite);
  EXPECT_EQ(d.ClipBounds(), TpdfRect::Create(0, 0, 100, 50));
  d.Save();
  d.ClipPath(Rect(10, 5, 20, 10), TpdfMatrix::Scale(2, 2), false);
  EXPECT_EQ(d.ClipBounds(), TpdfRect::Create(20, 10, 60, 30));
  // A mask is captured only where the clip lets drawing through.
  d.BeginSoftMask(true, kBlack);
  EXPECT_EQ(d.ClipBounds(), TpdfRect::Create(20, 10, 60, 30));
  d.EndSoftMask({});
  d.Restore();
  d.EndPage();
}

// Glyph-sized fills are composited from masks cached per thread, many to a shared block. A
// few hundred shapes of every width up to the largest mask (quarter-pixel steps, odd and even
// row lengths) drawn twice, the second time all from the cache after every mask was made,
// give the same pixels; both match the shapes drawn as plain fills (the same outline behind
// more moves than a mask is made for) to within two levels.
TEST(RenderSkiaDevice, GlyphMasksOfEveryWidthMatchThePlainFill)
{
  constexpr int kCell = 104, kColumns = 8;
  std::vector<std::pair<double, double>> sizes;  // width, height
  for (double w = 0.75; w <= 95; w += 0.25 * 3) sizes.push_back({w, 3 + std::fmod(w * 7, 11)});
  const int rows = int(sizes.size() + kColumns - 1) / kColumns;
  auto draw = [&](bool APlain) {
    TpdfSkiaDevice d;
    d.BeginPage(kCell * kColumns, kCell * rows, kWhite);
    for (size_t i = 0; i < sizes.size(); ++i) {
      const auto [w, h] = sizes[i];
      // Quarter-pixel corners: where a mask puts its shape is where the plain fill does.
      const double x = double(i % kColumns) * kCell + 4.25 + double(i % 4) * 0.25;
      const double y = double(i / kColumns) * kCell + 4.5 + double(i % 3) * 0.25;
      TpdfPath p;
      if (APlain)
        for (int k = 0; k < 4100; ++k) p.MoveTo(x, y);
      p.MoveTo(x, y);
      p.LineTo(x + w, y + h * 0.25);
      p.CurveTo(x + w, y + h, x + w * 0.5, y + h, x + 1, y + h * 0.75);
      p.Close();
      d.FillPath(p, TpdfMatrix::Identity(), false, kBlack, "Normal");
    }
    d.EndPage();
    return d.Snapshot();
  };
  const QImage first = draw(false), cached = draw(false), plain = draw(true);
  ASSERT_EQ(first.size(), plain.size());
  EXPECT_TRUE(first == cached);
  int worst = 0, inked = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) {
      const int a = qRed(Px(first, x, y)), b = qRed(Px(plain, x, y));
      worst = std::max(worst, std::abs(a - b));
      inked += a < 128;
    }
  EXPECT_LE(worst, 2);
  EXPECT_GT(inked, 20000);
}

// A mask keeps only its inked rows and columns, and the room it gives back serves the next
// mask: a blank sliver, then shapes under a blend mode, match the plain fills drawn apart,
// and nothing of the sliver shows.
TEST(RenderSkiaDevice, GlyphMasksCutToTheirInkMatchThePlainFill)
{
  auto draw = [&](bool APlain, const char* ABlend) {
    TpdfSkiaDevice d;
    d.BeginPage(120, 40, TpdfRGBA{0.8, 0.6, 0.4, 1});
    for (int i = 0; i < 6; ++i) {
      const double x = 4.25 + i * 19.5, y = 6.5 + (i % 2) * 0.25;
      TpdfPath p;
      if (APlain)
        for (int k = 0; k < 4100; ++k) p.MoveTo(x, y);
      p.MoveTo(x, y);
      if (i == 0) {
        p.LineTo(x + 9, y);  // no area: a blank mask
        p.LineTo(x + 3, y);
      } else {
        p.LineTo(x + 3 * i, y + 2);
        p.CurveTo(x + 3 * i, y + 20, x + 2, y + 24 - i, x + 0.5, y + 9);
      }
      p.Close();
      d.FillPath(p, TpdfMatrix::Identity(), false, TpdfRGBA{0.1, 0.3, 0.9, 0.7}, ABlend);
    }
    d.EndPage();
    return d.Snapshot();
  };
  for (const char* blend : {"Normal", "Multiply", "Difference"}) {
    SCOPED_TRACE(blend);
    const QImage first = draw(false, blend), cached = draw(false, blend), plain = draw(true, blend);
    EXPECT_TRUE(first == cached);
    int worst = 0;
    for (int y = 0; y < first.height(); ++y)
      for (int x = 0; x < first.width(); ++x)
        for (int shift : {0, 8, 16}) {
          const int a = int(Px(first, x, y) >> shift) & 0xFF, b = int(Px(plain, x, y) >> shift) & 0xFF;
          worst = std::max(worst, std::abs(a - b));
        }
    EXPECT_LE(worst, 2);
    EXPECT_EQ(Px(first, 8, 6), Px(first, 8, 30));  // the sliver left the backdrop as it was
  }
}

// A glyph-sized shape with its first point at AX, AY.
TpdfPath Glyph(double AX, double AY, double AW, double AH)
{
  TpdfPath p;
  p.MoveTo(AX, AY);
  p.LineTo(AX + AW, AY + AH * 0.25);
  p.CurveTo(AX + AW, AY + AH, AX + AW * 0.5, AY + AH, AX + 1, AY + AH * 0.75);
  p.Close();
  return p;
}

// Glyph masks the device blends itself give Cairo's pixels: opaque and translucent colours on a
// coloured page, overlapping shapes, a clip box at fractions of a pixel with shapes across its
// edges, a clip that is no box, a clip given up again, a group, and a band of a page.
TEST(RenderSkiaDevice, DirectGlyphMasksGiveCairosPixels)
{
  const auto scene = [](TpdfSkiaDevice& D) {
    const auto row = [&](double AY, const TpdfRGBA& AColor) {
      for (int i = 0; i < 16; ++i)
        D.FillPath(Glyph(3.25 + i * 9.5 + (i % 4) * 0.25, AY + (i % 3) * 0.25, 4 + i % 7, 9 + i % 5), TpdfMatrix::Identity(), false,
                   AColor, "Normal");
    };
    row(2, kBlack);
    row(16, TpdfRGBA{0.1, 0.3, 0.9, 0.7});
    row(18.5, TpdfRGBA{0.9, 0.2, 0.1, 1});  // over the row above
    D.Save();
    D.ClipPath(Rect(20.3, 28.6, 70.4, 18.1), TpdfMatrix::Identity(), false);
    row(31, kBlack);
    D.Save();
    D.ClipPath(Glyph(0, 40, 160, 40), TpdfMatrix::Identity(), false);  // no box
    row(44, TpdfRGBA{0.2, 0.6, 0.2, 0.5});
    D.Restore();
    D.Restore();
    row(58, kBlack);  // the clip is given up
    D.BeginGroup(0.5, QStringLiteral("Normal"), false);
    row(72, TpdfRGBA{0.5, 0.1, 0.6, 0.8});
    D.EndGroup();
  };
  const auto draw = [&](bool ADirect) {
    TpdfSkiaDevice d;
    d.DirectMasks = ADirect;
    d.BeginPage(160, 90, TpdfRGBA{0.8, 0.7, 0.5, 1});
    scene(d);
    d.EndPage();
    return d.Snapshot();
  };
  const auto band = [&](bool ADirect) {
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(255, 255, 255));
    TpdfSkiaDevice d(&image, 25);
    d.DirectMasks = ADirect;
    d.BeginPage(160, 90, TpdfRGBA{0.8, 0.7, 0.5, 1});
    scene(d);
    d.EndPage();
    return image;
  };
  const QImage direct = draw(true), cairo = draw(false);
  ASSERT_FALSE(direct.isNull());
  EXPECT_TRUE(direct == cairo);
  EXPECT_TRUE(band(true) == band(false));
  // Something was drawn in every row, and nothing of the clipped row left its box.
  int inked = 0;
  for (int y = 0; y < direct.height(); ++y)
    for (int x = 0; x < direct.width(); ++x) inked += qRed(Px(direct, x, y)) < 100;
  EXPECT_GT(inked, 600);
  EXPECT_EQ(Px(direct, 7, 34), Px(direct, 0, 89));
}

// A glyph filled by its outline's name finds its mask by that name and the matrix: under
// scales, a rotation, a mirror, quarter-pixel moves and a size too large for a mask, first
// drawn and then from the cache, it gives the pixels of the same outline filled by its points.
TEST(RenderSkiaDevice, NamedGlyphsDrawAsTheirOutlineFilledByItsPoints)
{
  const TpdfPath outline = Glyph(0, 0, 0.6, 0.7);
  const TpdfPath other = Glyph(0, 0, 0.7, 0.6);
  const uint64_t shape = PdfPathShape(outline);
  EXPECT_EQ(shape, PdfPathShape(Glyph(0, 0, 0.6, 0.7)));
  EXPECT_NE(shape, PdfPathShape(other));
  const std::vector<TpdfMatrix> matrices = {
    TpdfMatrix::Scale(12, 12),  TpdfMatrix::Scale(24, 24), TpdfMatrix::Scale(12, -12),
    TpdfMatrix{10, 6, -6, 10, 0, 0}, TpdfMatrix::Scale(300, 300),
  };
  const auto draw = [&](bool ANamed) {
    TpdfSkiaDevice d;
    d.BeginPage(400, 420, TpdfRGBA{0.9, 0.8, 0.7, 1});
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < matrices.size(); ++i)
        for (int k = 0; k < 4; ++k) {
          const TpdfMatrix m = matrices[i].Multiply(
            TpdfMatrix::Translate(20 + k * 30.25 + pass * 150, 30 + double(i) * 40 + k * 0.25));
          const TpdfRGBA colour = k % 2 ? TpdfRGBA{0.1, 0.2, 0.8, 0.6} : kBlack;
          if (ANamed)
            d.FillGlyph(i % 2 ? other : outline, i % 2 ? PdfPathShape(other) : shape, m, colour, "Normal");
          else
            d.FillPath(i % 2 ? other : outline, m, false, colour, "Normal");
        }
    d.EndPage();
    return d.Snapshot();
  };
  const QImage named = draw(true), points = draw(false);
  ASSERT_FALSE(named.isNull());
  EXPECT_TRUE(named == points);
  int inked = 0;
  for (int y = 0; y < named.height(); ++y)
    for (int x = 0; x < named.width(); ++x) inked += qRed(Px(named, x, y)) < 100;
  EXPECT_GT(inked, 2000);
}

TEST(RenderSkiaDevice, HugeCoordinatesAndSingularMatricesDoNotBreakTheSurface)
{
  TpdfSkiaDevice d;
  d.BeginPage(20, 20, kWhite);
  d.FillPath(Rect(-1e12, -1e12, 2e12, 2e12), TpdfMatrix::Identity(), false, kRed, "Normal");
  TpdfStrokeStyle pen;
  pen.Width = 1;
  d.StrokePath(Line(0, 0, 10, 10), TpdfMatrix::Create(0, 0, 0, 0, 0, 0), pen, kBlack, "Normal");
  d.DrawImage(Checker(4), TpdfMatrix::Create(1, 1, 1, 1, 0, 0), kBlack, 1, false, "Normal");
  d.FillPath(Rect(0, 0, 10, 10), TpdfMatrix::Identity(), false, TpdfRGBA{0, 0, 1, 1}, "Normal");
  d.EndPage();
  const QImage img = d.Snapshot();
  EXPECT_EQ(Px(img, 15, 15), qRgb(255, 0, 0));
  EXPECT_EQ(Px(img, 5, 5), qRgb(0, 0, 255));
}

// --- Page images ------------------------------------------------------------------------------

// One page of 200 x 100 points with a red square at (10, 10)-(30, 30) in user space.
std::unique_ptr<TpdfDocument> RedSquarePdf(int ARotate)
{
  auto doc = std::make_unique<TpdfDocument>();
  TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 200, 100));
  page->SetContentData("1 0 0 rg 10 10 20 20 re f\n", false);
  if (ARotate) page->SetRotate(ARotate);
  return doc;
}

TEST(RenderSkiaPages, PageImageAndPixels)
{
  auto doc = RedSquarePdf(0);
  const QImage img = PdfSkiaPageImage(*doc, 0, 2);
  ASSERT_EQ(img.size(), QSize(400, 200));
  EXPECT_EQ(Px(img, 40, 200 - 40), qRgb(255, 0, 0));
  EXPECT_EQ(Px(img, 100, 100), qRgb(255, 255, 255));
  const QByteArray px = PdfSkiaImagePixels(img);
  ASSERT_EQ(px.size(), 400 * 200 * 4);
  const qsizetype i = (qsizetype(160) * 400 + 40) * 4;
  EXPECT_EQ(px.mid(i, 4), QByteArray("\xFF\x00\x00\xFF", 4));
  EXPECT_TRUE(PdfSkiaImagePixels(QImage()).isEmpty());
}

TEST(RenderSkiaPages, EncodingIgnoresPngQualityAndWritesJpeg)
{
  auto doc = RedSquarePdf(0);
  const QImage img = PdfSkiaPageImage(*doc, 0, 1);
  const QByteArray png90 = PdfSkiaEncodeImage(img, false, 90);
  EXPECT_TRUE(png90.startsWith("\x89PNG"));
  EXPECT_EQ(png90, PdfSkiaEncodeImage(img, false, 10));
  EXPECT_TRUE(PdfSkiaEncodeImage(img, true, 90).startsWith("\xFF\xD8"));
  EXPECT_TRUE(PdfSkiaEncodeImage(QImage(), false, 80).isEmpty());
  TpdfBitmap back;
  ASSERT_TRUE(PdfSkiaDecodeEncoded(png90, back));
  EXPECT_EQ(back.Width, 200);
  EXPECT_FALSE(PdfSkiaDecodeEncoded(QByteArray(), back));
}

// PNG colour type (byte 25 of the file): 0 for grey, 2 for RGB, 6 for RGB with alpha. Opaque
// page images are written as grey or RGB, anything with a see-through pixel keeps its alpha;
// the file is what pngcheck calls valid and of that type, and the pixels read back are the
// same either way.
TEST(RenderSkiaPages, OpaqueImagesAreWrittenAsRgbOrGreyWithTheSamePixels)
{
  auto doc = RedSquarePdf(0);
  const QImage page = PdfSkiaPageImage(*doc, 0, 1);
  // Grey ink with edges between pixels: shades of grey only.
  auto greyDoc = std::make_unique<TpdfDocument>();
  greyDoc->InsertPage(0, TpdfRect::Create(0, 0, 200, 100))->SetContentData("0.3 g 10.5 10.5 20.3 20.3 re f\n", false);
  const QImage greyPage = PdfSkiaPageImage(*greyDoc, 0, 1);
  QImage seeThrough = page.copy();
  seeThrough.setPixel(3, 5, qRgba(0, 0, 0, 0));
  QImage halfThrough = page.copy();
  for (int x = 0; x < 40; ++x) halfThrough.setPixel(x, 50, qPremultiply(qRgba(200, 100, x * 6, x * 6)));
  QImage greyPixels(30, 20, QImage::Format_Grayscale8);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) greyPixels.scanLine(y)[x] = uchar(x * 8 + y);
  struct TRow {
    const char* Name;
    QImage Image;
    char ColourType;
    const char* PngcheckKind;
  };
  const bool pngcheck = FvTestHaveTool(QStringLiteral("pngcheck"));
  for (const TRow& row : {TRow{"opaque page", page, 2, "24-bit RGB"}, TRow{"grey page", greyPage, 0, "8-bit grayscale"},
                          TRow{"grey bytes", greyPixels, 0, "8-bit grayscale"},
                          TRow{"one clear pixel", seeThrough, 6, "32-bit RGB+alpha"},
                          TRow{"half see-through row", halfThrough, 6, "32-bit RGB+alpha"}}) {
    SCOPED_TRACE(row.Name);
    const QByteArray png = PdfSkiaEncodeImage(row.Image, false, 80);
    ASSERT_GT(png.size(), 26);
    EXPECT_EQ(png[25], row.ColourType);
    // The file the command line writes: the same bytes.
    const QString file = FvTestTempDir() + "/" + QString::fromLatin1(row.Name).replace(' ', '_') + ".png";
    PdfSkiaSaveImage(row.Image, file);
    EXPECT_EQ(FvTestReadFile(file), png);
    if (pngcheck) {
      const TFvToolResult r = FvTestRunTool(QStringLiteral("pngcheck"), {file});
      EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
      EXPECT_TRUE(r.Stdout.contains(row.PngcheckKind)) << r.Stdout.constData();
    }
    const QImage back = QImage::fromData(png, "png");
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              row.Image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

TEST(RenderSkiaPages, SaveImageWritesPngOrRaises)
{
  auto doc = RedSquarePdf(0);
  const QImage img = PdfSkiaPageImage(*doc, 0, 1);
  const QString file = FvTestTempDir() + "/page.jpg";
  PdfSkiaSaveImage(img, file);
  EXPECT_TRUE(FvTestReadFile(file).startsWith("\x89PNG"));
  EXPECT_THROW(PdfSkiaSaveImage(img, FvTestTempDir() + "/missing/folder/page.png"), EpdfError);
}

TEST(RenderSkiaPages, RegionRendererCropsRotatedPagesWhereTheRegionIs)
{
  for (const int rotate : {0, 90, 180, 270}) {
    auto doc = RedSquarePdf(rotate);
    TpdfRegionRenderer region = PdfSkiaRegionRenderer(*doc);
    // The square itself, at 144 dpi: 40 x 40 pixels of red, whatever the rotation.
    const QImage square = QImage::fromData(region(0, TpdfRect::Create(10, 10, 30, 30), 144));
    ASSERT_EQ(square.size(), QSize(40, 40)) << rotate;
    EXPECT_EQ(Px(square, 20, 20), qRgb(255, 0, 0)) << rotate;
    EXPECT_EQ(Px(square, 2, 37), qRgb(255, 0, 0)) << rotate;
    // A zero-width region is the whole page; one outside the page is nothing.
    const QImage whole = QImage::fromData(region(0, TpdfRect::Create(5, 5, 5, 50), 72));
    EXPECT_EQ(whole.size(), rotate % 180 ? QSize(100, 200) : QSize(200, 100)) << rotate;
    EXPECT_TRUE(region(0, TpdfRect::Create(500, 500, 600, 600), 72).isEmpty());
  }
}

TEST(RenderSkiaPages, PlateRasterOfAnUnusedInkIsEmptyOfInk)
{
  auto doc = RedSquarePdf(0);
  TpdfPlateRaster plate = PdfSkiaPlateRaster(*doc);
  int w = 0, h = 0;
  const QByteArray cyan = plate(0, 72, "Cyan", false, w, h);
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 100);
  EXPECT_EQ(cyan, QByteArray(200 * 100, '\0'));
  const QByteArray magenta = plate(0, 72, "Magenta", false, w, h);
  EXPECT_GT(uchar(magenta[(100 - 20) * 200 + 20]), 200);
}

}  // namespace
