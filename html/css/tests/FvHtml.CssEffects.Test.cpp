// Transforms, origins, filters, clip paths and the CSS-wide keyword tables.
#include "html/css/FvHtml.CssEffects.h"
#include "html/css/FvHtml.CssProperties.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The element order here is the column order of Expected in the transform rows; the two are
// compared by index, so a reordering has to be made in both.
std::vector<float> Summary(const THtmlTransformSummary& S)
{
  return {S.TranslateX, S.TranslateY, S.ScaleX, S.ScaleY, S.Rotation, S.SkewX, S.SkewY};
}

TEST(CssEffects, Transforms)
{
  // Expected is checked for rows with Result false as well, so it pins what the summary holds
  // after a refused value. scale(1.0005) returns false yet still leaves 1.0005 in both scales,
  // while a percentage translate or a three-number matrix leaves the identity. Repeated functions
  // accumulate: translateX adds 5 + 5 = 10, scale multiplies 2 * 3 = 6. For matrix(0, 1, -1, 0,
  // 10, 20) the first column (0, 1) has length 1 and angle atan2(1, 0) = 90 degrees.
  const struct {
    const char16_t* Value;
    bool Result;
    std::vector<float> Expected;
  } rows[] = {
      {u"none", false, {0, 0, 1, 1, 0, 0, 0}},
      {u"", false, {0, 0, 1, 1, 0, 0, 0}},
      {u"translate(10px, 20px)", true, {10, 20, 1, 1, 0, 0, 0}},
      {u"translate(10px 20px)", true, {10, 20, 1, 1, 0, 0, 0}},
      {u"translateX(5px) translateX(5px)", true, {10, 0, 1, 1, 0, 0, 0}},
      {u"translate(-50%, -50%)", false, {0, 0, 1, 1, 0, 0, 0}},
      {u"scale(2)", true, {0, 0, 2, 2, 0, 0, 0}},
      {u"scale(2) scale(3)", true, {0, 0, 6, 6, 0, 0, 0}},
      {u"scale(1.0005)", false, {0, 0, 1.0005f, 1.0005f, 0, 0, 0}},
      {u"scaleY(-1)", true, {0, 0, 1, -1, 0, 0, 0}},
      {u"rotate(90deg)", true, {0, 0, 1, 1, 90, 0, 0}},
      {u"rotate(0.25turn)", true, {0, 0, 1, 1, 90, 0, 0}},
      {u"rotate(100grad)", true, {0, 0, 1, 1, 90, 0, 0}},
      {u"rotate(45)", true, {0, 0, 1, 1, 45, 0, 0}},
      {u"matrix(0, 1, -1, 0, 10, 20)", true, {10, 20, 1, 1, 90, 0, 0}},
      {u"matrix(1, 0, 0)", false, {0, 0, 1, 1, 0, 0, 0}},
      {u"skew(10deg, 20deg)", true, {0, 0, 1, 1, 0, 10, 20}},
      {u"perspective(100px) rotateX(30deg)", false, {0, 0, 1, 1, 0, 0, 0}},
      {u"ROTATE(90DEG)", true, {0, 0, 1, 1, 90, 0, 0}},
  };
  for (const auto& r : rows) {
    THtmlTransformSummary s;
    EXPECT_EQ(TryParseTransform(r.Value, s), r.Result) << QString::fromUtf16(r.Value).toStdString();
    const std::vector<float> got = Summary(s);
    // The loop runs over the seven values of Summary, so a row with fewer Expected entries would
    // be read past its end.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], r.Expected[i], 1e-4) << QString::fromUtf16(r.Value).toStdString() << " #" << i;
  }
  // 1.5708 is a rounded pi/2 and gives about 90.0002 degrees, which the 1e-4 tolerance of the
  // table would reject.
  THtmlTransformSummary s;
  EXPECT_TRUE(TryParseTransform(u"rotate(1.5708rad)", s));
  EXPECT_NEAR(s.Rotation, 90, 0.01);
}

TEST(CssEffects, OriginsClipsAndFilters)
{
  // XP and YP tell whether the number is a percentage: "10px 25%" gives X = 10 in pixels and Y =
  // 25 percent. A single keyword leaves the other axis at 50 percent, and keywords may come in
  // either order.
  const struct {
    const char16_t* Value;
    float X, Y;
    bool XP, YP;
  } origins[] = {{u"", 50, 50, true, true},      {u"left top", 0, 0, true, true}, {u"top left", 0, 0, true, true},
                 {u"bottom", 50, 100, true, true}, {u"10px 25%", 10, 25, false, true}, {u"right", 100, 50, true, true}};
  for (const auto& o : origins) {
    // No row expects -1, so a coordinate the parser leaves unwritten fails the comparison.
    float x = -1, y = -1;
    bool xp = false, yp = false;
    TryParseTransformOrigin(o.Value, x, y, xp, yp);
    EXPECT_EQ(std::vector<float>({x, y, float(xp), float(yp)}), std::vector<float>({o.X, o.Y, float(o.XP), float(o.YP)}))
        << QString::fromUtf16(o.Value).toStdString();
  }
  THtmlClipInset c;
  ASSERT_TRUE(TryParseClipPathInset(u"inset(10px)", c));
  EXPECT_EQ(std::vector<float>({c.Top, c.Right, c.Bottom, c.Left}), std::vector<float>({10, 10, 10, 10}));
  // Two values mean top/bottom and right/left, each side with its own unit flag; the radius after
  // "round" shows in none of the four sides.
  ASSERT_TRUE(TryParseClipPathInset(u"INSET(10% 5px round 4px)", c));
  EXPECT_TRUE(c.TopIsPercent && c.BottomIsPercent && !c.LeftIsPercent);
  EXPECT_EQ(std::vector<float>({c.Top, c.Right, c.Bottom, c.Left}), std::vector<float>({10, 5, 10, 5}));
  EXPECT_FALSE(TryParseClipPathInset(u"inset()", c));
  EXPECT_FALSE(TryParseClipPathInset(u"circle(50%)", c));

  // Blurs add up (4 + 2 = 6). Brightness 20 comes back as 8, and grayscale 0.3 with 0.9 as 1, not
  // 1.2. Rows with Result false still expect the neutral 0, 1, 0 in place of the -1 start values.
  const struct {
    const char16_t* Value;
    bool Result;
    float Blur, Brightness, Gray;
  } filters[] = {{u"blur(4px) blur(2px)", true, 6, 1, 0}, {u"brightness(150%)", true, 0, 1.5f, 0}, {u"brightness(20)", true, 0, 8, 0},
                 {u"grayscale(0.3) grayscale(0.9)", true, 0, 1, 1}, {u"grayscale(50%)", true, 0, 1, 0.5f},
                 {u"brightness(1)", false, 0, 1, 0}, {u"sepia(1)", false, 0, 1, 0}, {u"none", false, 0, 1, 0}};
  for (const auto& f : filters) {
    float b = -1, br = -1, g = -1;
    EXPECT_EQ(TryParseFilter(f.Value, b, br, g), f.Result) << QString::fromUtf16(f.Value).toStdString();
    EXPECT_EQ(std::vector<float>({b, br, g}), std::vector<float>({f.Blur, f.Brightness, f.Gray})) << QString::fromUtf16(f.Value).toStdString();
  }
}

TEST(CssProperties, InheritedNamesAndResets)
{
  EXPECT_TRUE(IsInheritedCssProperty(u"COLOR"));
  EXPECT_TRUE(IsInheritedCssProperty(u"text-decoration"));
  EXPECT_FALSE(IsInheritedCssProperty(u"margin-left"));

  // The auto flag must go together with the length, and the opposite margin must stay.
  THtmlResolvedStyle s;
  s.FontColor = 0xFFFF0000;
  s.MarginLeft = 5;
  s.MarginLeftAuto = true;
  s.MarginRight = 6;
  ResetCssPropertyToInitial(s, u"margin-left");
  EXPECT_EQ(s.MarginLeft, 0);
  EXPECT_FALSE(s.MarginLeftAuto);
  EXPECT_EQ(s.MarginRight, 6);
  ResetCssPropertyToInitial(s, u"color");
  EXPECT_EQ(s.FontColor, 0xFF000000u);

  // Resetting display also clears the flex and grid fields. Comparing whole records catches a
  // leftover in any compared field, while FontSize 20 has to survive.
  THtmlResolvedStyle d;
  d.Display = mdBlock;
  d.IsFlexContainer = true;
  d.FlexBasisPx = 30;
  d.GridRowStart = 2;
  d.GridColumnSpan = 3;
  d.FontSize = 20;
  ResetCssPropertyToInitial(d, u"display");
  THtmlResolvedStyle expected;
  expected.FontSize = 20;
  EXPECT_EQ(d, expected);

  // The inline pair covers left and right, pixels and percent alike; top and bottom keep their 4.
  THtmlResolvedStyle p;
  p.PaddingLeft = p.PaddingRight = p.PaddingTop = p.PaddingBottom = 4;
  p.PaddingLeftPercent = 10;
  ResetCssPropertyToInitial(p, u"padding-inline");
  EXPECT_EQ(std::vector<float>({p.PaddingLeft, p.PaddingLeftPercent, p.PaddingRight, p.PaddingTop, p.PaddingBottom}),
            std::vector<float>({0, 0, 0, 4, 4}));

  // Resetting the x name clears the vertical offset too, since the result must equal a default
  // record.
  THtmlResolvedStyle b;
  b.BackgroundPositionX = mbpRight;
  b.BackgroundPositionYPx = 5;
  ResetCssPropertyToInitial(b, u"background-position-x");
  EXPECT_EQ(b, THtmlResolvedStyle());

  THtmlResolvedStyle f;
  f.FontSize = 30;
  f.FontSizeFromLegacyFontTag = true;
  f.Bold = true;
  const THtmlResolvedStyle before = f;
  // One record goes through all three names, so each must leave it untouched: even "font" keeps
  // the size 30 and the bold.
  for (const char16_t* none : {u"font", u"border-style", u"unknown"}) {
    ResetCssPropertyToInitial(f, none);
    EXPECT_EQ(f, before) << QString::fromUtf16(none).toStdString();
  }
  ResetCssPropertyToInitial(f, u"font-size");
  EXPECT_EQ(f.FontSize, 16);
  EXPECT_FALSE(f.FontSizeFromLegacyFontTag);
  EXPECT_TRUE(f.Bold);
}

}  // namespace
