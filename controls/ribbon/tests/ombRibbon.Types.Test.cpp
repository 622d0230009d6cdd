/*
 * Checks the ribbon's value types, colour presets, text measurement and drawing caches, and the
 * macOS-style palette and window component. Table-driven tests feed one row at a time to a pure
 * function such as the style preset or the width estimate. The cache tests work differently: the
 * caches and their counters are shared by the whole process, so a fixture empties both first, and
 * the tests then read the counters to tell a hit from a new measurement or layout. The window
 * component is driven through its setters while its root widget is alive and again after that
 * widget is gone.
 */
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.MacWindow.h"
#include "controls/ribbon/ombRibbon.Types.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Style is a plain int so that a row can also hold a number with no named style behind it.
struct TPresetCase { const char* Name; int Style; TAlphaColor Header; TAlphaColor QATHot; TAlphaColor Text; };
class RibbonPresetTest : public testing::TestWithParam<TPresetCase> {};

TEST_P(RibbonPresetTest, PicksTheColumnOfTheStyle)
{
  const TPresetCase& c = GetParam();
  const TOmbRibbonStylePalette p = OmbRibbonStylePreset(TOmbRibbonStyle(c.Style));
  EXPECT_EQ(p.HeaderColor, c.Header);
  EXPECT_EQ(p.QATButtonHotColor, c.QATHot);
  EXPECT_EQ(p.TextColor, c.Text);
  EXPECT_FLOAT_EQ(p.StatusBarTopBorderThickness, 1.0f);
}

// The last two rows pin the fallback: zrsCustom and the unnamed value 7 both yield the same three
// colours as the white row.
const TPresetCase kPresetCases[] = {
  {"White", zrsStyle2026White, 0xFFFFFFFF, 0xFFEAF2FC, 0xFF444648},
  {"Gray", zrsStyle2026Gray, 0xFFF2F2F2, 0xFFDDE3E8, 0xFF444648},
  {"Black", zrsStyle2026Black, 0xFF2F3337, 0xFF43474C, 0xFFF2F5F8},
  {"Pink", zrsStyle2026Pink, 0xFFFFF7FA, 0xFFF6E3EC, 0xFF5C4650},
  {"CustomIsWhite", zrsCustom, 0xFFFFFFFF, 0xFFEAF2FC, 0xFF444648},
  {"UnknownIsWhite", 7, 0xFFFFFFFF, 0xFFEAF2FC, 0xFF444648},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonPresetTest, testing::ValuesIn(kPresetCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonTypes, WhitePresetKeepsWarmButtonsAndBlueQuickAccess)
{
  const TOmbRibbonStylePalette p = OmbRibbonStylePreset(zrsStyle2026White);
  EXPECT_EQ(p.ButtonHotColor, 0xFFF2E1D5u);
  EXPECT_EQ(p.ButtonCheckedColor, 0xFFF2E1D5u);
  EXPECT_EQ(p.QATButtonCheckedColor, 0xFFD5E3F5u);
  EXPECT_EQ(OmbRibbonStylePreset(zrsStyle2026Black).QATBorderColor, 0xFF6A7078u);
}

TEST(RibbonTypes, WindowButtonSetAndPresentation)
{
  // A default set holds all three buttons: 14 is 2 + 4 + 8. With 15 the lowest bit is set as well,
  // yet rwbNone still does not count as contained.
  TOmbRibbonWindowButtons all;
  EXPECT_EQ(all.Bits, 14);
  EXPECT_TRUE(all.Contains(rwbMinimize) && all.Contains(rwbMaximize) && all.Contains(rwbClose));
  TOmbRibbonWindowButtons withNone{15};
  EXPECT_FALSE(withNone.Contains(rwbNone));
  // Automatic resolves to the classic presentation here, while an explicit choice passes through
  // unchanged.
  EXPECT_EQ(ResolvePresentationMode(rpmAuto), rpmClassic);
  EXPECT_EQ(ResolvePresentationMode(rpmMacToolbar), rpmMacToolbar);
  EXPECT_FLOAT_EQ(ClampSingle(5, 10, 2), 10);  // the minimum wins
  EXPECT_FLOAT_EQ(ClampSingle(5, 0, 2), 2);
  EXPECT_NEAR(ColorLuma(0x00FFFFFF), 255.0, 1e-9);  // alpha ignored
}

// ---- text measurement cache ----

struct TEstimateCase { const char* Name; const char* Text; float Size; float MinSize; TOmbFontStyles Style; float Expected; };
class RibbonEstimateTest : public testing::TestWithParam<TEstimateCase> {};

TEST_P(RibbonEstimateTest, Width)
{
  const TEstimateCase& c = GetParam();
  EXPECT_NEAR(EstimateTextWidth(QString::fromUtf8(c.Text), c.Size, 0, c.MinSize, c.Style), c.Expected, 1e-4);
}

// The estimate is characters times size times 0.56. Size 0 counts as 12, so "OK" gives 2 * 12 *
// 0.56 = 13.44. Blanks are characters too, and their presence adds 3 once: "O K" at size 10 gives
// 3 * 5.6 + 3 = 19.8. A size of 5 is raised to 8, and a larger minimum replaces the size, as 20
// does for 10.
const TEstimateCase kEstimateCases[] = {
  {"DefaultSize", "OK", 0, 0, 0, 13.44f},
  {"Bold", "OK", 0, 0, fsBold, 13.44f + 2.16f},
  {"BlankCountsOnce", "O K", 10, 0, 0, 19.8f},
  {"TwoBlanksStillOnce", "O  K", 10, 0, 0, 4 * 5.6f + 3},
  {"SmallSizeCountsAsEight", "OK", 5, 0, 0, 2 * 8 * 0.56f},
  {"MinimumSizeRaises", "OK", 10, 20, 0, 2 * 20 * 0.56f},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonEstimateTest, testing::ValuesIn(kEstimateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class RibbonTextCacheTest : public testing::Test {
protected:
  // Without both calls the exact counter values below would depend on which tests ran before in
  // the same process.
  void SetUp() override
  {
    ClearTextCaches();
    OmbTextCacheResetCounters();
  }
};

TEST_F(RibbonTextCacheTest, StatisticsStartAtZero)
{
  // The text is compared word for word, so a change to the German wording or to the order of the
  // counters has to be made here too.
  EXPECT_EQ(TextCacheStats(), "Text: 0 Aufrufe, 0 gemessen, 0 ms; Zeichnen: 0 Aufrufe, 0 Layouts, 0 ms");
}

TEST_F(RibbonTextCacheTest, EmptyTextMeasuresZeroWithoutCounting)
{
  // Empty text returns before the lookup is counted, so it leaves no trace in the statistics.
  EXPECT_EQ(MeasureWidthCached("", 0, 0, 0, 0), 0.0f);
  EXPECT_EQ(OmbTextCacheCounters().Lookups, 0);
}

TEST_F(RibbonTextCacheTest, MeasuresOnceAndBoldIsWider)
{
  const float w = MeasureWidthCached("Kommentieren", 0, 0, 0, 0);
  EXPECT_GT(w, 1.0f);
  EXPECT_EQ(MeasureWidthCached("Kommentieren", 0, 0, 0, 0), w);
  // Two calls with equal arguments make two lookups but one measurement. Style and size must
  // belong to the key, otherwise the bold and the size 20 calls below would get the stored width
  // back.
  EXPECT_EQ(OmbTextCacheCounters().Lookups, 2);
  EXPECT_EQ(OmbTextCacheCounters().Measured, 1);
  EXPECT_GT(MeasureWidthCached("Kommentieren", 0, 0, 0, fsBold), w);
  EXPECT_GT(MeasureWidthCached("Kommentieren", 20, 0, 0, 0), w);
}

TEST_F(RibbonTextCacheTest, FullSizeCacheIsEmptiedBeforeTheNextStore)
{
  // Every number is a different key, so the loop fills the cache exactly to its limit without
  // emptying it.
  for (int i = 0; i < kOmbSizeCacheLimit; ++i) MeasureWidthCached(QString::number(i), 0, 0, 0, 0);
  EXPECT_EQ(OmbTextCacheCounters().SizeEntries, kOmbSizeCacheLimit);
  MeasureWidthCached("new", 0, 0, 0, 0);
  // The store after that clears everything first, which leaves "new" as the single entry.
  EXPECT_EQ(OmbTextCacheCounters().SizeEntries, 1);
  // The counter keeps running when the cache is emptied, so the test compares against a saved
  // value. "0" was dropped with the rest and has to be measured again.
  const int64_t measured = OmbTextCacheCounters().Measured;
  MeasureWidthCached("0", 0, 0, 0, 0);
  EXPECT_EQ(OmbTextCacheCounters().Measured, measured + 1);
}

TEST_F(RibbonTextCacheTest, LayoutsAreSharedByColourNotByPlace)
{
  QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  CachedDrawText(&p, QRectF(0, 0, 100, 20), "Start", false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  CachedDrawText(&p, QRectF(50, 40, 120, 30), "Start", false, 1, 0, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  // The two draws differ in position, rectangle size and horizontal alignment but share one
  // layout. Only the pen colour changes for the next draw, and that costs a second one.
  EXPECT_EQ(OmbTextCacheCounters().Layouts, 1);
  p.setPen(Qt::red);
  CachedDrawText(&p, QRectF(0, 0, 100, 20), "Start", false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  EXPECT_EQ(OmbTextCacheCounters().Layouts, 2);
  // Right to left takes the laid-out path: the rectangle is part of the key.
  CachedDrawText(&p, QRectF(0, 0, 100, 20), "Start", false, 1, ftRightToLeft, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  CachedDrawText(&p, QRectF(0, 0, 110, 20), "Start", false, 1, ftRightToLeft, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  // Two left-to-right layouts plus one each for the widths 100 and 110 make four.
  EXPECT_EQ(OmbTextCacheCounters().Layouts, 4);
  // Nothing for an empty rectangle or text.
  CachedDrawText(&p, QRectF(0, 0, 0, 20), "Start", false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  CachedDrawText(&p, QRectF(0, 0, 10, 20), "", false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  // Three draws from left to right and two from right to left make five; the two empty ones are
  // not counted.
  EXPECT_EQ(OmbTextCacheCounters().Draws, 5);
  p.end();
  // Centred text lands in the middle of its rectangle and is clipped to it.
  QImage probe(100, 20, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::white);
  QPainter q(&probe);
  q.setPen(Qt::black);
  CachedDrawText(&q, QRectF(0, 0, 100, 20), "WWW", false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  q.end();
  // The start values are an empty range: if no dark pixel is found, maxX stays at -1 and the
  // assertion stops the test before a meaningless centre is computed.
  int minX = 100, maxX = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x)
      if (qGray(probe.pixel(x, y)) < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
  ASSERT_GE(maxX, 0);
  // The tolerance of 3 pixels leaves room for glyph side bearings and smoothed edges, which vary
  // with the font.
  EXPECT_NEAR((minX + maxX) / 2.0, 50, 3);
}

TEST_F(RibbonTextCacheTest, CanvasMeasurementNeedsAPainter)
{
  EXPECT_EQ(CachedTextWidth(nullptr, "x"), 0.0f);
  EXPECT_EQ(CachedTextHeight(nullptr, "x"), 0.0f);
  QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  // An empty string still has a line height, but no width.
  EXPECT_GT(CachedTextHeight(&p, ""), 0.0f);
  EXPECT_EQ(CachedTextWidth(&p, ""), 0.0f);
}

// ---- macOS-style palette and window component ----

TEST(RibbonMacTheme, SetsAreFixedAndSystemMeansLight)
{
  const TOmbRibbonMacPalette light = OmbRibbonMacPalette(rmtLight);
  const TOmbRibbonMacPalette dark = OmbRibbonMacPalette(rmtDark);
  EXPECT_EQ(light, (TOmbRibbonMacPalette{0xFFF4F4F5, 0xFFD1D1D3, 0xFF252528, 0xFF717176, 0xFFE8E8EA, 0xFFDCDCE0,
                                         0xFFDDE7F5, 0xFF3276D2}));
  EXPECT_EQ(dark, (TOmbRibbonMacPalette{0xFF28282A, 0xFF4A4A4D, 0xFFF5F5F7, 0xFFA9A9AE, 0xFF3A3A3D, 0xFF48484C,
                                        0xFF454B56, 0xFF78A9FF}));
  EXPECT_EQ(OmbRibbonMacPalette(rmtSystem), light);
  // Resolving has to end in a concrete theme, also when the input is the system setting.
  for (int t = 0; t < 3; ++t) EXPECT_NE(OmbRibbonResolveMacTheme(TOmbRibbonMacTheme(t)), rmtSystem);
}

TEST(RibbonMacWindow, NeverTakesNativeChrome)
{
  TOmbRibbonMacWindow w;
  // Held by pointer so that the test can destroy the root while the component still refers to it.
  auto root = std::make_unique<QWidget>();
  w.SetSourceRoot(root.get());
  w.SetActive(true);
  EXPECT_TRUE(w.Active());
  EXPECT_FALSE(w.NativeChromeActive());
  w.SetTitle("Titel");
  w.SetShowZoom(false);
  EXPECT_FALSE(w.NativeChromeActive());
  const int refreshes = w.RefreshCount();
  w.SetTitle("Titel");
  // Setting the title it already has must not trigger another refresh.
  EXPECT_EQ(w.RefreshCount(), refreshes);
  root.reset();
  // Losing the root deactivates the component, and without a root a new activation has no effect.
  EXPECT_FALSE(w.Active());
  w.SetActive(true);
  EXPECT_FALSE(w.Active());
  EXPECT_FALSE(w.NativeChromeActive());
}

}  // namespace
