// The property readers: fonts, backgrounds and positions, gradients and list styles, margins
// and paddings, the table box rules, flex, grid, insets and aspect ratios.
#include "html/css/FvHtml.CssBackgrounds.h"
#include "html/css/FvHtml.CssBoxes.h"
#include "html/css/FvHtml.CssFonts.h"
#include "html/css/FvHtml.CssGradients.h"
#include "html/dom/FvHtml.Dom.h"

#include <gtest/gtest.h>

namespace {

// Runs the font shorthand on a fresh style in which only the font size is set, so em sizes resolve
// against ASize and a test sees just what the shorthand itself wrote.
THtmlResolvedStyle Font(const char16_t* AValue, float ASize = 16)
{
  THtmlResolvedStyle s;
  s.FontSize = ASize;
  ApplyCssFontShorthand(AValue, s);
  return s;
}

TEST(CssFonts, Shorthand)
{
  // 30px is an absolute line height, so the unitless flag stays false. The family list stays one
  // string, comma included.
  THtmlResolvedStyle s = Font(u"italic bold 12px/30px Georgia, serif");
  EXPECT_TRUE(s.Italic && s.Bold);
  EXPECT_EQ(s.FontSize, 12);
  EXPECT_EQ(s.LineHeight, 30);
  EXPECT_FALSE(s.LineHeightIsUnitless);
  EXPECT_EQ(s.FontFamily, "Georgia, serif");
  // The em size is taken from the size already in the style: 1.2 * 20 = 24. Without a slash part
  // the line height reads 0.
  s = Font(u"700 1.2em Arial", 20);
  EXPECT_TRUE(s.Bold);
  EXPECT_EQ(s.FontSize, 24);
  EXPECT_EQ(s.LineHeight, 0);
  EXPECT_EQ(s.FontFamily, "Arial");
  // A bare number after the slash is kept twice: as pixels for this size (12 * 1.5 = 18) and as
  // the multiplier itself, with the flag telling the two kinds of line height apart. The quotes
  // around the family name are dropped.
  s = Font(u"12px/1.5 'Open Sans'");
  EXPECT_EQ(s.LineHeight, 18);
  EXPECT_TRUE(s.LineHeightIsUnitless);
  EXPECT_EQ(s.LineHeightMultiplier, 1.5f);
  EXPECT_EQ(s.FontFamily, "Open Sans");
  // A shorthand without a size is refused as a whole, so even the bold in front of it must not be
  // applied. The comparison holds only while the default font size is the 16 that Font sets.
  EXPECT_EQ(Font(u"bold Arial"), THtmlResolvedStyle());
  // Sizes are held to the range 1 to 144.
  EXPECT_EQ(Font(u"200px Arial").FontSize, 144);
  EXPECT_EQ(Font(u"0.5px Arial").FontSize, 1);
  s = Font(u"16px/normal Arial");
  EXPECT_EQ(s.LineHeight, 0);
  EXPECT_FALSE(Font(u"300 12px Arial").Bold);
  // The italic flag is set by hand on a used style because Font starts afresh each time. It shows
  // that the word normal leaves an italic already there in place.
  s.Italic = true;
  ApplyCssFontShorthand(u"normal 12px Arial", s);
  EXPECT_TRUE(s.Italic);
}

TEST(CssFonts, SizesFamiliesAndLineHeights)
{
  // The relative words step by a factor of 1.2 from the last argument: 20 * 1.2 = 24. Going down,
  // 1 / 1.2 would be about 0.83, and the floor of 1 takes over.
  EXPECT_FLOAT_EQ(ParseCssFontSize(u"larger", 0, 20), 24);
  EXPECT_FLOAT_EQ(ParseCssFontSize(u"smaller", 0, 1), 1);
  // Chromium: smaller of 16px and 30px computes to 13.3333px and 25px.
  EXPECT_NEAR(ParseCssFontSize(u"smaller", 0, 16), 13.3333f, 1e-3);
  EXPECT_FLOAT_EQ(ParseCssFontSize(u"smaller", 0, 30), 25);
  EXPECT_FLOAT_EQ(ParseCssFontSize(u"50%", 0, 20), 10);
  // With an inherited size of 0 the em falls back to 16, hence 32. The keyword medium is 16
  // whatever size is inherited.
  EXPECT_FLOAT_EQ(ParseCssFontSize(u"2em", 0, 0), 32);
  EXPECT_FLOAT_EQ(ParseCssFontSize(u"medium", 0, 50), 16);
  // A token counts as a size when it has a unit it knows, and it may carry a decimal comma or an
  // attached line height. A bare 12 is refused, and so is 12px3, because of what follows the unit.
  for (const char16_t* yes : {u"12px", u"1,5em", u"medium/1.2", u"calc(1em + 2px)", u"50%"}) EXPECT_TRUE(IsCssFontSizeToken(yes));
  for (const char16_t* no : {u"12", u"10vw", u"bold", u"12px3"}) EXPECT_FALSE(IsCssFontSizeToken(no));
  // Duplicates are found after the quotes are removed and without regard to case, and the first
  // spelling is the one kept. Empty entries between commas vanish.
  EXPECT_EQ(NormalizeCssFontFamilyList(u"Arial, 'arial', 'Helvetica' , ,"), "Arial, Helvetica");
  EXPECT_EQ(NormalizeCssFontFamilyList(u"  "), "");
  EXPECT_EQ(LegacyFontSizeToPx(u"7", 3), 48);
  // Chromium holds a size past 7 to 7, and one without digits names none.
  EXPECT_EQ(LegacyFontSizeToPx(u"8", 3), 48);
  EXPECT_EQ(LegacyFontSizeToPx(u"x", 3), 3);
  // A signed size counts from the second argument: 3 + 1 is step 4, which is 18px. Unsigned 7
  // ignores that argument.
  EXPECT_EQ(LegacyFontSizeToPx(u"+1", 3), 18);
  // A bare number up to 10 multiplies the font size (10 * 16 = 160), while the larger ones here
  // are read as pixels, so 10.5 stays 10.5. The last argument, -1, comes back for normal and for
  // an em without a font size to resolve it. A rem needs no such size, and 12pt is 12 * 96 / 72 =
  // 16.
  const struct {
    const char16_t* Text;
    float Size;
    float Expected;
  } heights[] = {{u"1.5", 16, 24}, {u"10", 16, 160}, {u"10.5", 16, 10.5f}, {u"20", 16, 20}, {u"150%", 16, 24},
                 {u"2em", 16, 32}, {u"2em", 0, -1},  {u"normal", 16, -1},  {u"2rem", 0, 32}, {u"12pt", 16, 16}};
  for (const auto& h : heights) EXPECT_FLOAT_EQ(ParseCssLineHeight(h.Text, h.Size, -1), h.Expected) << QString::fromUtf16(h.Text).toStdString();
  float m = 9;
  EXPECT_TRUE(ParseCssLineHeightMultiplier(u"1.5", m));
  EXPECT_EQ(m, 1.5f);
  EXPECT_TRUE(ParseCssLineHeightMultiplier(u"+2", m));
  EXPECT_EQ(m, 2);
  // A refusal has to write 0, not leave the old multiplier. The first entry proves it, since m
  // still holds 2 at that point. The bare 12 is refused although it is a number, in line with the
  // pixel reading of large numbers above.
  for (const char16_t* no : {u".8", u"1,5", u"1.5em", u"12", u"0"}) {
    EXPECT_FALSE(ParseCssLineHeightMultiplier(no, m)) << QString::fromUtf16(no).toStdString();
    EXPECT_EQ(m, 0);
  }
}

TEST(CssBackgrounds, UrlsAndImageSources)
{
  EXPECT_EQ(ExtractCssUrl(u"url(a.png)"), "a.png");
  EXPECT_EQ(ExtractCssUrl(u"URL( 'b c.png' )"), "b c.png");
  EXPECT_EQ(ExtractCssUrl(u"#fff url(\"x/y.png\") no-repeat"), "x/y.png");
  EXPECT_EQ(ExtractCssUrl(u"url()"), "");
  EXPECT_EQ(ExtractCssUrl(u"none"), "");
  EXPECT_EQ(ExtractCssUrl(u"url('a).png')"), "a");
  // A url() broken by a line feed is passed over and the search goes on to the next one.
  EXPECT_EQ(ExtractCssUrl(u"url(a\nb) url(c)"), "c");

  // One div for each way to name an image: a plain attribute, a data attribute that wins over
  // background and has its url() unwrapped, a none that lets data-background step in, and no image
  // at all.
  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument(
      "<div id=a background=bg.gif></div><div id=b data-bg='url(a.png)' background=b.png></div>"
      "<div id=c background-image=none data-background=c.png></div><div id=d></div>");
  std::vector<const THtmlNode*> divs;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->TagName == u"div") divs.push_back(n);
    // Children go onto the stack in reverse so that they come off in document order. The checks
    // below index the divs by position and would compare the wrong ones otherwise.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  ASSERT_EQ(divs.size(), 4u);
  EXPECT_EQ(BackgroundImageSourceOf(divs[0]), "bg.gif");
  EXPECT_EQ(BackgroundImageSourceOf(divs[1]), "a.png");
  EXPECT_EQ(BackgroundImageSourceOf(divs[2]), "c.png");
  EXPECT_EQ(BackgroundImageSourceOf(divs[3]), "");
  EXPECT_EQ(BackgroundImageSourceOf(nullptr), "");
}

TEST(CssBackgrounds, SizesAndRepeats)
{
  THtmlResolvedStyle s;
  // The 7 is a marker: cover leaves the pixel width alone, and the next value, which names a
  // width, has to clear it.
  s.BackgroundWidthPx = 7;
  ApplyCssBackgroundSize(u"cover", s);
  EXPECT_EQ(s.BackgroundSize, mbsCover);
  EXPECT_EQ(s.BackgroundWidthPx, 7);
  ApplyCssBackgroundSize(u"50% auto", s);
  EXPECT_EQ(s.BackgroundSize, mbsAuto);
  EXPECT_TRUE(s.HasBackgroundWidthPercent);
  EXPECT_EQ(s.BackgroundWidthPercent, 50);
  EXPECT_FALSE(s.HasBackgroundHeightPercent);
  EXPECT_EQ(s.BackgroundWidthPx, 0);
  // Pixels and percentages exclude each other on an axis, so setting 100px must also drop the
  // percentage flag left by the call before.
  ApplyCssBackgroundSize(u"100px 20px", s);
  EXPECT_EQ(s.BackgroundWidthPx, 100);
  EXPECT_EQ(s.BackgroundHeightPx, 20);
  EXPECT_FALSE(s.HasBackgroundWidthPercent);
  ApplyCssBackgroundSize(u"10em", s);
  EXPECT_EQ(s.BackgroundWidthPx, 10);
  // Percentages are capped at 1000, and a negative length below becomes 0.
  ApplyCssBackgroundSize(u"2000%", s);
  EXPECT_EQ(s.BackgroundWidthPercent, 1000);
  ApplyCssBackgroundSize(u"-5px", s);
  EXPECT_EQ(s.BackgroundWidthPx, 0);
  // An unknown word takes the style back to its defaults. Comparing the whole style catches
  // anything left over from the calls above.
  ApplyCssBackgroundSize(u"foo", s);
  EXPECT_EQ(s, THtmlResolvedStyle());

  // The size is what follows the slash, as far as it reads as a size. Slashes inside a url() do
  // not count, so a/b.png is skipped. After cover the 20px is not taken, and no-repeat after the
  // slash gives an empty text.
  EXPECT_EQ(ExtractBackgroundSizeFromShorthand(u"url(a.png) center / cover no-repeat"), "cover");
  EXPECT_EQ(ExtractBackgroundSizeFromShorthand(u"center/50% auto"), "50% auto");
  EXPECT_EQ(ExtractBackgroundSizeFromShorthand(u"url(a/b.png) 0 0 / 10px"), "10px");
  EXPECT_EQ(ExtractBackgroundSizeFromShorthand(u"center / cover 20px"), "cover");
  EXPECT_EQ(ExtractBackgroundSizeFromShorthand(u"center / no-repeat"), "");
  EXPECT_EQ(ExtractBackgroundSizeFromShorthand(u"red"), "");

  // The first word is for the horizontal axis and the second for the vertical one, so repeat
  // no-repeat tiles only along X.
  EXPECT_EQ(ParseCssBackgroundRepeat(u"repeat no-repeat", mbrRepeat), mbrRepeatX);
  EXPECT_EQ(ParseCssBackgroundRepeat(u"no-repeat repeat", mbrRepeat), mbrRepeatY);
  // A value with no known word gives back the second argument.
  EXPECT_EQ(ParseCssBackgroundRepeat(u"space", mbrNoRepeat), mbrNoRepeat);
  EXPECT_EQ(ParseCssBackgroundRepeat(u"url(tile-repeat-y.png) left top", mbrRepeat), mbrRepeatY);
}

// One axis of a position, gathered so that a table row can be compared in one step. The flags
// matter: an explicit 0% has its flag set and differs from an absent percentage, though both hold
// 0. X and Y fill the fields by position, so their order here must match theirs.
struct TAxis {
  THtmlBackgroundPositionKind Kind;
  bool HasPercent;
  float Percent;
  bool HasPx;
  float Px;
  bool operator==(const TAxis&) const = default;
};
TAxis X(const THtmlResolvedStyle& S)
{
  return {S.BackgroundPositionX, S.HasBackgroundPositionXPercent, S.BackgroundPositionXPercent, S.HasBackgroundPositionXPx, S.BackgroundPositionXPx};
}
TAxis Y(const THtmlResolvedStyle& S)
{
  return {S.BackgroundPositionY, S.HasBackgroundPositionYPercent, S.BackgroundPositionYPercent, S.HasBackgroundPositionYPx, S.BackgroundPositionYPx};
}
// Centre as a keyword or as the filler for an unnamed axis. A written 50% is not equal to it,
// because that also sets the percentage flag.
constexpr TAxis kCentre{mbpCenter, false, 0, false, 0};

TEST(CssBackgrounds, Positions)
{
  // A lone value leaves the other axis centred, and two plain lengths are horizontal first.
  // Keywords pick their own axis, so bottom may come before right, and an offset belongs to the
  // keyword before it. Pixels from a far edge are kept as written: right 10px stays at the right
  // with 10. Unknown words are skipped, and text after a slash is not part of the position.
  const struct {
    const char16_t* Value;
    TAxis H;
    TAxis V;
  } rows[] = {
      {u"left", {mbpLeft, false, 0, false, 0}, kCentre},
      {u"top", kCentre, {mbpTop, false, 0, false, 0}},
      {u"center", kCentre, kCentre},
      {u"10px 20px", {mbpLeft, false, 0, true, 10}, {mbpTop, false, 0, true, 20}},
      {u"25% 75%", {mbpLeft, true, 25, false, 0}, {mbpTop, true, 75, false, 0}},
      {u"0% 100%", {mbpLeft, true, 0, false, 0}, {mbpRight, true, 100, false, 0}},
      {u"50%", {mbpCenter, true, 50, false, 0}, kCentre},
      {u"right 10px bottom 20px", {mbpRight, false, 0, true, 10}, {mbpBottom, false, 0, true, 20}},
      // A percentage from the far edge is kept as the same point from the near one.
      {u"bottom 5% right", {mbpRight, false, 0, false, 0}, {mbpBottom, true, 95, false, 0}},
      {u"right 10% top 5%", {mbpRight, true, 90, false, 0}, {mbpTop, true, 5, false, 0}},
      {u"left bottom 20px", {mbpLeft, false, 0, false, 0}, {mbpBottom, false, 0, true, 20}},
      {u"center right 10%", {mbpRight, true, 90, false, 0}, kCentre},
      {u"top right 10px", {mbpRight, false, 0, true, 10}, {mbpTop, false, 0, false, 0}},
      {u"left right 10px", {mbpLeft, false, 0, false, 0}, {mbpRight, false, 0, false, 0}},
      {u"top left", {mbpLeft, false, 0, false, 0}, {mbpTop, false, 0, false, 0}},
      {u"center top", kCentre, {mbpTop, false, 0, false, 0}},
      {u"10em", {mbpLeft, false, 0, true, 10}, kCentre},
      {u"foo 10px", {mbpLeft, false, 0, true, 10}, kCentre},
      {u"center/cover", kCentre, kCentre},
  };
  // Each row gets its own style, since a flag left by one value would spoil the next comparison.
  for (const auto& r : rows) {
    THtmlResolvedStyle s;
    ApplyCssBackgroundPosition(r.Value, s);
    EXPECT_EQ(X(s), r.H) << QString::fromUtf16(r.Value).toStdString();
    EXPECT_EQ(Y(s), r.V) << QString::fromUtf16(r.Value).toStdString();
  }
  THtmlResolvedStyle s;
  // When no word is understood the style is not touched at all, not even to centre it.
  ApplyCssBackgroundPosition(u"foo bar", s);
  EXPECT_EQ(s, THtmlResolvedStyle());
  // The object position has fields of its own, so the background position must still be in its
  // initial state afterwards.
  ApplyCssObjectPosition(u"right top", s);
  EXPECT_EQ(s.ObjectPositionX, mbpRight);
  EXPECT_EQ(s.ObjectPositionY, mbpTop);
  EXPECT_FALSE(s.HasObjectPositionXPercent);
  EXPECT_EQ(s.BackgroundPositionX, mbpAuto);
}

TEST(CssBackgrounds, OnePositionAxis)
{
  // The untouched state of an axis. The single-axis reader has to leave the other axis in it,
  // where the shorthand would have centred that axis.
  constexpr TAxis kStart{mbpAuto, false, 0, false, 0};
  const struct {
    const char16_t* Value;
    bool Horizontal;
    TAxis Axis;
  } rows[] = {
      {u"right 10px", true, {mbpRight, false, 0, true, 10}},
      {u"right 10%", true, {mbpRight, true, 90, false, 0}},
      {u"30%", true, {mbpLeft, true, 30, false, 0}},
      {u"center", true, kCentre},
      {u"bottom 20px", false, {mbpBottom, false, 0, true, 20}},
      {u"bottom 20%", false, {mbpBottom, true, 80, false, 0}},
      {u"30%", false, {mbpTop, true, 30, false, 0}},
      {u"bottom", false, {mbpBottom, false, 0, false, 0}},
      {u"foo", false, kStart},
  };
  // The flag picks the axis, which is why 30% alone becomes left in one row and top in another.
  // Percentages from a far edge are turned round here too: bottom 20% is stored as 80.
  for (const auto& r : rows) {
    THtmlResolvedStyle s;
    ApplyCssBackgroundPositionAxis(r.Value, s, r.Horizontal);
    EXPECT_EQ(r.Horizontal ? X(s) : Y(s), r.Axis) << QString::fromUtf16(r.Value).toStdString();
    EXPECT_EQ(r.Horizontal ? Y(s) : X(s), kStart) << QString::fromUtf16(r.Value).toStdString();
  }
}

// Takes the offsets alone, so that they can be compared with a tolerance and without the colours.
std::vector<float> Offsets(const QList<THtmlLinearGradientStop>& AStops)
{
  std::vector<float> o;
  for (const auto& s : AStops) o.push_back(s.Offset);
  return o;
}

TEST(CssGradients, LinearGradientsAndListStyles)
{
  float angle = 0;
  QList<THtmlLinearGradientStop> stops;
  // Without a direction the gradient runs downwards, which is 180 degrees. Stops without an offset
  // at the two ends get 0 and 1, and the colours are ARGB with a full alpha byte.
  ASSERT_TRUE(ParseCssLinearGradient(u"linear-gradient(red, blue)", angle, stops));
  EXPECT_EQ(angle, 180);
  EXPECT_EQ(stops, (QList<THtmlLinearGradientStop>{{0xFFFF0000, 0}, {0xFF0000FF, 1}}));
  // Stops without an offset are spread evenly between their neighbours: with blue at 40%, green
  // lands at 0.2. An offset below an earlier one is raised to it, so blue 10% after red 50%
  // becomes 0.5 and green between them does as well. Offsets end at 1, so 150% gives 1. Angles are
  // brought into one turn: -90 becomes 270 and 450 becomes 90. An unknown side falls back to 180.
  const struct {
    const char16_t* Value;
    float Angle;
    std::vector<float> Offsets;
  } rows[] = {
      {u"linear-gradient(to right, #fff 20%, #000)", 90, {0.2f, 1}},
      {u"linear-gradient(45deg, red, green, blue)", 45, {0, 0.5f, 1}},
      {u"linear-gradient(red 50%, green, blue 10%)", 180, {0.5f, 0.5f, 0.5f}},
      {u"linear-gradient(red, green, blue 40%, yellow)", 180, {0, 0.2f, 0.4f, 1}},
      {u"linear-gradient(-90deg, red, blue)", 270, {0, 1}},
      {u"linear-gradient(450deg, red, blue)", 90, {0, 1}},
      {u"linear-gradient(to top left, red, blue)", 315, {0, 1}},
      {u"linear-gradient(to middle, red, blue)", 180, {0, 1}},
      {u"linear-gradient(0.25turn, red, blue)", 180, {0, 1}},
      {u"repeating-linear-gradient(red, blue)", 180, {0, 1}},
      {u"linear-gradient(rgba(0, 0, 0, 0.5) 30%, red 150%)", 180, {0.3f, 1}},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(ParseCssLinearGradient(r.Value, angle, stops)) << QString::fromUtf16(r.Value).toStdString();
    EXPECT_FLOAT_EQ(angle, r.Angle) << QString::fromUtf16(r.Value).toStdString();
    const std::vector<float> got = Offsets(stops);
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ(got.size(), r.Offsets.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], r.Offsets[i], 1e-6) << QString::fromUtf16(r.Value).toStdString();
  }
  // This reads the stops left by the last row of the table, so that row has to stay last. Its
  // alpha of 0.5 is 127.5 out of 255, rounded to 0x80.
  EXPECT_EQ(stops.first().Color, 0x80000000u);
  // A gradient needs two colours and a closing parenthesis. The list still holds the last row's
  // stops when the first bad value comes, so it shows that a refusal empties the list.
  for (const char16_t* bad : {u"linear-gradient(red)", u"linear-gradient()", u"linear-gradient(red, 10px)", u"red", u"linear-gradient(red, blue"}) {
    EXPECT_FALSE(ParseCssLinearGradient(bad, angle, stops)) << QString::fromUtf16(bad).toStdString();
    EXPECT_TRUE(stops.isEmpty());
  }

  THtmlListStyleType k = mlstNone;
  EXPECT_TRUE(ParseCssListStyleType(u"lower-latin", k));
  EXPECT_EQ(k, mlstLowerAlpha);
  EXPECT_TRUE(ParseCssListStyleType(u"Upper-Roman", k));
  EXPECT_EQ(k, mlstUpperRoman);
  EXPECT_FALSE(ParseCssListStyleType(u"armenian", k));
  EXPECT_TRUE(ParseCssListStyleShorthand(u"square inside", k));
  EXPECT_EQ(k, mlstSquare);
  EXPECT_TRUE(ParseCssListStyleShorthand(u"url(dot.png)\tcircle", k));
  EXPECT_EQ(k, mlstCircle);
  // This reader reports only whether a type was named, so a position alone gives false although it
  // is a valid part of the shorthand.
  EXPECT_FALSE(ParseCssListStyleShorthand(u"inside", k));
  bool inside = false;
  EXPECT_TRUE(ParseCssListStylePosition(u" INSIDE ", inside));
  EXPECT_TRUE(inside);
  EXPECT_TRUE(ParseCssListStylePosition(u"outside", inside));
  EXPECT_FALSE(inside);
  // Starting from true shows that a refused value leaves the flag alone, even though its first
  // word would be valid by itself.
  inside = true;
  EXPECT_FALSE(ParseCssListStylePosition(u"inside square", inside));
  EXPECT_TRUE(inside);
  // The whole shorthand, starting from a decimal item placed inside: what it leaves.
  const struct {
    const char16_t* Value;
    bool Valid;
    THtmlListStyleType Kind;
    bool Inside;
    const char16_t* Image = u"";  // the image a valid value leaves
  } kShorthands[] = {
      {u"square\tInside", true, mlstSquare, true},
      {u"square", true, mlstSquare, false},
      {u"inside", true, mlstDisc, true},
      {u"none", true, mlstNone, false},
      {u"none inside", true, mlstNone, true},
      {u"url(\"inside dot.png\") outside", true, mlstDisc, false, u"inside dot.png"},
      {u"none url(dot.png)", true, mlstNone, false, u"dot.png"},
      {u"URL('Dots/Big.PNG') square", true, mlstSquare, false, u"Dots/Big.PNG"},
      {u"linear-gradient(red, blue) inside", true, mlstDisc, true, u"linear-gradient(red, blue)"},
      {u"none radial-gradient(red, blue)", true, mlstNone, false},
      {u"url(a.png) url(b.png)", false, mlstDecimal, true},
      {u"square none", true, mlstSquare, false},
      {u"lower-greek inside", true, mlstDecimal, true},
      {u"square circle", false, mlstDecimal, true},
      {u"inside outside", false, mlstDecimal, true},
      {u"none none none", false, mlstDecimal, true},
      {u"square 3px", false, mlstDecimal, true},
      {u"", false, mlstDecimal, true},
  };
  // A valid value resets what it does not mention: square alone moves the marker outside, and
  // inside alone brings back the disc. A refused one leaves everything. The word none goes to
  // whichever part is still open, so square none keeps the square and drops the image, while a
  // third none has nowhere to go. Two types, two positions or two images are refused.
  for (const auto& c : kShorthands) {
    THtmlListStyleType kind = mlstDecimal;
    bool in = true;
    EXPECT_EQ(ParseCssListStyleValue(c.Value, kind, in), c.Valid) << QString::fromUtf16(c.Value).toStdString();
    EXPECT_EQ(kind, c.Kind) << QString::fromUtf16(c.Value).toStdString();
    EXPECT_EQ(in, c.Inside) << QString::fromUtf16(c.Value).toStdString();
    // The old image tells the outcomes apart: a valid value without an image has to clear it, and
    // a refused one has to keep it.
    QString image = QStringLiteral("old.png");
    kind = mlstDecimal;
    ParseCssListStyleValue(c.Value, kind, in, image);
    EXPECT_EQ(image, QString::fromUtf16(c.Valid ? c.Image : u"old.png")) << QString::fromUtf16(c.Value).toStdString();
  }
  // The longhand: a url(), a linear gradient or none; anything else leaves the image as it was.
  const struct {
    const char16_t* Value;
    bool Valid;
    const char16_t* Image;
  } kImages[] = {
      {u"url(data:image/png;base64,iVBO)", true, u"data:image/png;base64,iVBO"},
      {u" url( \"marks/Tick.svg\" ) ", true, u"marks/Tick.svg"},
      {u"NONE", true, u""},
      {u"radial-gradient(red, blue)", true, u""},
      {u"Linear-Gradient(45deg, red, blue)", true, u"Linear-Gradient(45deg, red, blue)"},
      {u"repeating-linear-gradient(red, blue 20%)", true, u"repeating-linear-gradient(red, blue 20%)"},
      {u"linear-gradient(red)", true, u""},
      {u"square", false, u"old.png"},
      {u"url(a.png) url(b.png)", false, u"old.png"},
      {u"", false, u"old.png"},
  };
  // An image that is accepted but cannot be used, such as a radial gradient or a linear one with a
  // single colour, returns true and empties the image just as none does. The text of a usable
  // gradient is stored with its case unchanged, and a data URL stays whole despite its semicolon
  // and comma.
  for (const auto& c : kImages) {
    QString image = QStringLiteral("old.png");
    EXPECT_EQ(ParseCssListStyleImage(c.Value, image), c.Valid) << QString::fromUtf16(c.Value).toStdString();
    EXPECT_EQ(image, QString::fromUtf16(c.Image)) << QString::fromUtf16(c.Value).toStdString();
  }
}

TEST(CssBoxes, MarginsPaddingsAndTableRows)
{
  THtmlResolvedStyle s;
  ApplyCssMarginShorthand(u"0 auto", s);
  EXPECT_TRUE(s.MarginLeftAuto && s.MarginRightAuto);
  EXPECT_EQ(s.MarginTop, 0);
  // With three values the left side copies the right one, 20. A length must also clear the auto
  // flags set by the call before.
  ApplyCssMarginShorthand(u"10px 20px 30px", s);
  EXPECT_EQ(std::vector<float>({s.MarginTop, s.MarginRight, s.MarginBottom, s.MarginLeft}), std::vector<float>({10, 20, 30, 20}));
  EXPECT_FALSE(s.MarginLeftAuto);
  // 1em is 16 at the default font size, and 2pt is 2 * 96 / 72, about 2.67.
  ApplyCssMarginShorthand(u"1em 2pt", s);
  EXPECT_EQ(s.MarginTop, 16);
  EXPECT_FLOAT_EQ(s.MarginLeft, 2.6666667f);
  // The pixel margins are filled first to show that a percentage or auto sets them to 0. Margin
  // percentages may be negative or above 100, unlike the padding ones further down.
  s.MarginTop = s.MarginRight = s.MarginBottom = s.MarginLeft = 8;
  ApplyCssMarginShorthand(u"5% -2.5% 150% auto", s);
  EXPECT_EQ(std::vector<float>({s.MarginTop, s.MarginRight, s.MarginBottom, s.MarginLeft}), std::vector<float>({0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>({s.MarginTopPercent, s.MarginRightPercent, s.MarginBottomPercent, s.MarginLeftPercent}),
            std::vector<float>({5, -2.5f, 150, 0}));
  EXPECT_TRUE(s.MarginLeftAuto);
  // One margin side: a length replaces a percentage and the other way round; junk changes nothing.
  struct TSide {
    const char16_t* Value;
    float Px, Percent;
    bool Auto;
  };
  // The starting values 7, 3 and true differ from what a valid length or percentage leaves, so a
  // field that was not rewritten shows up. The auto row must bring both numbers to 0.
  for (const TSide& r : {TSide{u"50%", 0, 50, false}, TSide{u"12px", 12, 0, false}, TSide{u"-10%", 0, -10, false},
                         TSide{u"auto", 0, 0, true}, TSide{u"5%px", 7, 3, true}, TSide{u"%", 7, 3, true}, TSide{u"x", 7, 3, true}}) {
    bool isAuto = true;
    float px = 7, percent = 3;
    ApplyCssMarginSide(r.Value, &isAuto, px, percent);
    EXPECT_EQ(std::vector<float>({px, percent, float(isAuto)}), std::vector<float>({r.Px, r.Percent, float(r.Auto)}))
        << QString::fromUtf16(r.Value).toStdString();
  }
  s.MarginLeftAuto = false;
  ApplyCssMarginShorthand(u"10px\t20px", s);
  EXPECT_EQ(s.MarginRight, 10);
  // A padding side holds pixels or a percentage, and the other one is 0. Negative lengths become
  // 0, and percentages stop at 100.
  ApplyCssPaddingShorthand(u"10% 5px", s);
  EXPECT_EQ(s.PaddingTopPercent, 10);
  EXPECT_EQ(s.PaddingTop, 0);
  EXPECT_EQ(s.PaddingLeft, 5);
  EXPECT_EQ(s.PaddingLeftPercent, 0);
  ApplyCssPaddingShorthand(u"-4px", s);
  EXPECT_EQ(s.PaddingBottom, 0);
  ApplyCssPaddingShorthand(u"150%", s);
  EXPECT_EQ(s.PaddingRightPercent, 100);
  // A fifth value is ignored, and the left side still takes the fourth.
  ApplyCssPaddingShorthand(u"1px 2px 3px 4px 5px", s);
  EXPECT_EQ(s.PaddingLeft, 4);

  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument("<table><tr><td>x</td></tr></table><div>y</div>");
  const THtmlNode* table = nullptr;
  const THtmlNode* row = nullptr;
  const THtmlNode* div = nullptr;
  // The order of this walk does not matter, because each tag occurs once and is kept by name.
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->TagName == u"table") table = n;
    if (n->TagName == u"tr") row = n;
    if (n->TagName == u"div") div = n;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  ASSERT_TRUE(table && row && div);
  THtmlResolvedStyle t;
  t.Display = mdBlock;
  ApplyTableDisplayByTag(table, t);
  EXPECT_EQ(t.Display, mdTable);
  // A hidden table has to stay hidden. If the tag won over the display here, it would show up on
  // the page.
  t.Display = mdHidden;
  ApplyTableDisplayByTag(table, t);
  EXPECT_EQ(t.Display, mdHidden);
  // Margins, paddings, width and float are all given first, and the reset must leave a style that
  // equals one with nothing but its display set.
  THtmlResolvedStyle r;
  r.Display = mdTableRow;
  ApplyCssMarginShorthand(u"10px 5%", r);
  ApplyCssPaddingShorthand(u"5px", r);
  r.WidthPercent = 50;
  r.FloatKind = mfLeft;
  THtmlResolvedStyle expected;
  expected.Display = mdTableRow;
  ResetTableRowBox(row, r);
  EXPECT_EQ(r, expected);
  // The copy carries the table row display over to a style that is then used with a div.
  THtmlResolvedStyle d = r;
  d.MarginTop = 3;
  ResetTableRowBox(div, d);
  EXPECT_EQ(d.MarginTop, 0) << "the display decides, not the tag";
}

TEST(CssBoxes, FlexGridInsetsAndRatios)
{
  // Set: the basis is a length or percentage, 0 included (numbers alone give 0%), not auto.
  const struct {
    const char16_t* Value;
    float Grow, Shrink, Px, Percent;
    bool Set;
  } flex[] = {{u"none", 0, 0, 0, 0, false},      {u"2", 2, 1, 0, 0, true},        {u"1 30%", 1, 1, 0, 30, true},
              {u"1 2 100px", 1, 2, 100, 0, true}, {u"auto", 1, 1, 0, 0, false},    {u"-1", 0, 1, 0, 0, true},
              {u"initial", 0, 1, 0, 0, false},   {u"3em", 1, 1, 48, 0, true},     {u"0 1 0", 0, 1, 0, 0, true},
              {u"1 1 auto", 1, 1, 0, 0, false},  {u"2 3", 2, 3, 0, 0, true},      {u"1 content", 1, 1, 0, 0, false}};
  // The basis starts at 9 so that a shorthand which forgot to rewrite it would show. A single
  // number is the grow factor with shrink 1, a basis alone such as 3em gives 1 and 1 with 3 * 16 =
  // 48, and a negative grow factor becomes 0. A third 0 is read as the basis.
  for (const auto& f : flex) {
    THtmlResolvedStyle s;
    s.FlexBasisPx = 9;
    ApplyFlexShorthand(f.Value, s);
    EXPECT_EQ(std::vector<float>({s.FlexGrow, s.FlexShrink, s.FlexBasisPx, s.FlexBasisPercent}),
              std::vector<float>({f.Grow, f.Shrink, f.Px, f.Percent}))
        << QString::fromUtf16(f.Value).toStdString();
    EXPECT_EQ(s.FlexBasisSet, f.Set) << QString::fromUtf16(f.Value).toStdString();
  }
  THtmlResolvedStyle s;
  ApplyFlexBasis(u"fit-content(40%)", s);
  EXPECT_EQ(s.FlexBasisIntrinsicSize, (THtmlIntrinsicSizeSpec{misFitContent, 0, 40, true}));
  // The word content has to wipe the fit-content size set just before, on the same style.
  ApplyFlexBasis(u"content", s);
  EXPECT_EQ(s.FlexBasisIntrinsicSize, THtmlIntrinsicSizeSpec());
  ApplyFlexFlow(u"column-reverse wrap", s);
  EXPECT_EQ(s.FlexDirection, mfdColumn);
  EXPECT_EQ(s.FlexWrap, mfwWrap);

  // The words safe and last are passed over and the keyword after them counts. An empty value
  // gives back the second argument.
  EXPECT_EQ(ParseAlignKeyword(u"safe center", mfaEnd), mfaCenter);
  EXPECT_EQ(ParseAlignKeyword(u"last baseline", mfaEnd), mfaBaseline);
  EXPECT_EQ(ParseAlignKeyword(u"stretch", mfaEnd), mfaStretch);
  EXPECT_EQ(ParseAlignKeyword(u"", mfaEnd), mfaEnd);
  EXPECT_EQ(ParseJustifyKeyword(u"space-evenly", mfjCenter), mfjSpaceEvenly);
  EXPECT_EQ(ParseJustifyKeyword(u"bottom", mfjCenter), mfjEnd);
  // An unknown word gives start here, not the second argument.
  EXPECT_EQ(ParseJustifyKeyword(u"foo", mfjCenter), mfjStart);
  QString a, b;
  // The two halves may be separated by a space or by a slash, and a single word below serves for
  // both.
  for (const char16_t* v : {u"center end", u"center / end"}) {
    SplitPlaceValue(v, a, b);
    EXPECT_EQ(QStringList({a, b}), QStringList({"center", "end"}));
  }
  SplitPlaceValue(u"start", a, b);
  EXPECT_EQ(QStringList({a, b}), QStringList({"start", "start"}));

  const struct {
    const char16_t* Value;
    int32_t Start, End;
    bool EndIsSpan;
    int32_t Span;
  } lines[] = {{u"2 / 5", 2, 5, false, 3}, {u"span 3", 0, 0, false, 3}, {u"1 / span 2", 1, 2, true, 2},
               {u"3 / 1", 3, 1, false, 1}, {u"span 0", 0, 0, false, 1}, {u"span 2 / 7", 0, 7, false, 2}};
  // A line of 0 means that none was given. For 2 / 5 the span is 5 - 2 = 3, but it never falls
  // below 1, as 3 / 1 and span 0 show. With 1 / span 2 the end holds the count 2, and only the
  // flag tells that it is not a line number. All four outputs start from other values, so each
  // must be written.
  for (const auto& l : lines) {
    int32_t st = -1, en = -1, sp = -1;
    bool is = true;
    ParseGridLinePair(l.Value, st, en, is, sp);
    EXPECT_EQ(std::vector<int>({st, en, is, sp}), std::vector<int>({l.Start, l.End, l.EndIsSpan, l.Span}))
        << QString::fromUtf16(l.Value).toStdString();
  }
  // Area names are stored in lower case, and the numeric form that follows has to clear the name.
  ApplyGridArea(u"Header", s);
  EXPECT_EQ(s.GridAreaName, "header");
  // The order is row start, column start, row end, column end, so the rows run from 1 to 3 and the
  // columns from 2 to 4, each with a span of 2.
  ApplyGridArea(u"1 / 2 / 3 / 4", s);
  EXPECT_EQ(s.GridAreaName, "");
  EXPECT_EQ(std::vector<int>({s.GridRowStart, s.GridRowEnd, s.GridRowSpan, s.GridColumnStart, s.GridColumnEnd, s.GridColumnSpan}),
            std::vector<int>({1, 3, 2, 2, 4, 2}));
  ApplyGridArea(u"2", s);
  EXPECT_EQ(std::vector<int>({s.GridRowStart, s.GridColumnStart, s.GridRowSpan}), std::vector<int>({0, 0, 1}));
  // The areas text keeps everything before the slash, row sizes included, while the row text picks
  // out just those sizes.
  ApplyGridTemplate(u"'a a' 40px 'b b' 1fr / 100px 1fr", s);
  EXPECT_EQ(s.GridTemplateAreasText, "'a a' 40px 'b b' 1fr");
  EXPECT_EQ(s.GridTemplateRowsText, "40px 1fr");
  EXPECT_EQ(s.GridTemplateColumnsText, "100px 1fr");
  // A value without strings or a slash is taken as columns. It clears the areas but leaves the row
  // text of the call before, which is why the last check still finds 40px 1fr.
  ApplyGridTemplate(u"50px 2fr", s);
  EXPECT_EQ(s.GridTemplateColumnsText, "50px 2fr");
  EXPECT_EQ(s.GridTemplateAreasText, "");
  EXPECT_EQ(s.GridTemplateRowsText, "40px 1fr");
  ApplyGridAutoFlow(u"column dense", s);
  EXPECT_TRUE(s.GridAutoFlow == mgafColumn && s.GridAutoFlowDense);

  // An auto side counts as not positioned, so only top and bottom get their flags.
  ApplyInsetShorthand(u"10px auto", s);
  EXPECT_TRUE(s.HasPositionTop && s.HasPositionBottom && !s.HasPositionLeft && !s.HasPositionRight);
  EXPECT_EQ(s.PositionTopPx, 10);
  float w = 0, h = 0;
  EXPECT_TRUE(TryParseAspectRatio(u"16 / 9", w, h));
  EXPECT_EQ(std::vector<float>({w, h}), std::vector<float>({16, 9}));
  // A single number is a width over a height of 1. A zero width gives no usable ratio and is
  // refused.
  EXPECT_TRUE(TryParseAspectRatio(u"1.5", w, h));
  EXPECT_EQ(std::vector<float>({w, h}), std::vector<float>({1.5f, 1}));
  EXPECT_FALSE(TryParseAspectRatio(u"0 / 1", w, h));
  EXPECT_FALSE(TryParseAspectRatio(u"auto", w, h));
}

}  // namespace
