// CSS colours: the readers' own rows, and every notation and named colour judged by headless
// Chromium's getComputedStyle.
#include "html/css/FvHtml.CssColors.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// The alpha byte 0x12 and the digits after it are spelled by none of the values tested below, so a
// result equal to this shows that the reader fell back and did not parse a colour that happens to
// match.
constexpr TAlphaColor kDefault = 0x12345678;

// One row of the value table. Name becomes part of the generated test name, so it must be unique
// and hold only letters, digits or underscores. Expected is 0xAARRGGBB, while CSS hex notation
// puts alpha last: #abcd doubles its digits to AA BB CC DD, and DD then moves to the top byte,
// giving 0xDDAABBCC.
struct TColorCase {
  const char* Name;
  const char16_t* Value;
  TAlphaColor Expected;
};

// Channels are clamped before they are packed: in rgb(300, -5, 50%) 300 becomes 255, -5 becomes 0,
// and 50% is 127.5, which rounds to 128 or 0x80. Hues wrap, so -120deg is 240 and gives blue, and
// 0.5turn is 180 and gives cyan. Rows expecting kDefault are those the reader must refuse, such as
// a comma hsl() without percent signs. A fully transparent colour is a successful read and yields
// 0, except inside a gradient, where the default is kept.
const TColorCase kColors[] = {
    {"HexShort", u"#ABC", 0xFFAABBCC},
    {"HexLong", u"#aabbcc", 0xFFAABBCC},
    {"HexShortAlpha", u"#abcd", 0xDDAABBCC},
    {"HexLongAlpha", u"#aabbcc80", 0x80AABBCC},
    {"HexFiveDigits", u"#abcde", kDefault},
    {"RgbClampedAndHalfEven", u"rgb(300, -5, 50%)", 0xFFFF0080},
    {"RgbaComma", u"rgba(0,0,0,0.5)", 0x80000000},
    {"RgbSpaceSlash", u"rgb(0 0 0 / 50%)", 0x80000000},
    {"AlphaNone", u"rgba(0,0,0,none)", 0x00000000},
    {"RgbWithFourArguments", u"rgb(1,2,3,1)", 0xFF010203},
    {"RgbTwoArguments", u"rgb(1,2)", kDefault},
    {"HslGreen", u"hsl(120, 100%, 50%)", 0xFF00FF00},
    {"HslUnitless", u"hsl(120, 100, 50)", kDefault},
    {"HslNegativeHue", u"hsl(-120deg 100% 50%)", 0xFF0000FF},
    {"HslTurn", u"hsl(0.5turn 100% 50%)", 0xFF00FFFF},
    {"HslGrey", u"hsl(0, 0%, 50%)", 0xFF808080},
    {"SystemColour", u"ButtonFace", 0xFFF0F0F0},
    {"Transparent", u"transparent", 0x00000000},
    {"Null", u"null", 0x00000000},
    {"RebeccaPurple", u"RebeccaPurple", 0xFF663399},
    {"Unknown", u"notacolor", kDefault},
    {"QuotedImportant", u" 'red' !important", 0xFFFF0000},
    {"GradientHexWins", u"linear-gradient(to right, #fff 0%, rgb(0,0,0) 100%)", 0xFFFFFFFF},
    {"GradientTransparent", u"linear-gradient(red, transparent)", kDefault},
    {"GradientClearRgba", u"linear-gradient(rgba(0,0,0,0), red)", kDefault},
    {"GradientNameFallback", u"linear-gradient(to bottom, darkred, navy)", 0xFFFF0000},
    {"Empty", u"", kDefault},
};

class CssColorTest : public testing::TestWithParam<TColorCase> {};
TEST_P(CssColorTest, Value)
{
  // The value is parsed a second time only for the failure message, because the assertion itself
  // prints the two integers in decimal and the channels are hard to see that way.
  EXPECT_EQ(ParseCssColorValue(GetParam().Value, kDefault), GetParam().Expected)
      << std::hex << ParseCssColorValue(GetParam().Value, kDefault);
}
INSTANTIATE_TEST_SUITE_P(Rows, CssColorTest, testing::ValuesIn(kColors), [](const auto& I) { return std::string(I.param.Name); });

// The two shades of an inset or outset border, as Chromium paints them (read off its pictures).
TEST(CssColors, BevelBorderShadesLikeChromium)
{
  // The rows fit a step of 84 on the brightest channel, the others scaled in proportion and alpha
  // kept. For 0xFF804020 the brightest is 128: light raises it to 212, so 64 becomes 106 and 32
  // becomes 53; dark lowers it to 44, giving 22 and 11. The light side stops at 255, as with 0xCC.
  // Very dark colours lighten on both sides so that the two shades stay apart: 0x20 goes up by 168
  // for light and by 84 for dark, whereas 0x30 already follows the usual rule and its dark shade
  // ends at 0.
  const struct {
    TAlphaColor Color, Light, Dark;
  } rows[] = {{0xFF3366CC, 0xFF3F7FFF, 0xFF1E3C78}, {0xFF000000, 0xFFA8A8A8, 0xFF545454}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFABABAB},
              {0xFFCCCCCC, 0xFFFFFFFF, 0xFF787878}, {0xFF808080, 0xFFD4D4D4, 0xFF2C2C2C}, {0xFFFF0000, 0xFFFF0000, 0xFFAB0000},
              {0xFF202020, 0xFFC8C8C8, 0xFF747474}, {0xFF010101, 0xFFA9A9A9, 0xFF555555}, {0xFF303030, 0xFF848484, 0xFF000000},
              {0xFF5A5A5A, 0xFFAEAEAE, 0xFF050505}, {0xFF200000, 0xFFC80000, 0xFF740000}, {0xFF804020, 0xFFD46A35, 0xFF2C160B},
              {0xFF003300, 0xFF008700, 0xFF000000}, {0x800000FF, 0x800000FF, 0x800000AB}};
  for (const auto& r : rows) {
    // The flag picks the side: false asks for the light shade, true for the dark one.
    EXPECT_EQ(BevelBorderColor(r.Color, false), r.Light) << std::hex << r.Color;
    EXPECT_EQ(BevelBorderColor(r.Color, true), r.Dark) << std::hex << r.Color;
  }
}

TEST(CssColors, ShorthandReaders)
{
  // The second argument is the current text colour, used when the value says currentcolor. The
  // other calls pass 1, which would show up in the result if it were used by mistake.
  EXPECT_EQ(ParseCssBackgroundColor(u"url(a.png) no-repeat red", 1, kDefault), 0xFFFF0000u);
  // With two colours in one value the last one wins.
  EXPECT_EQ(ParseCssBackgroundColor(u"red blue", 1, kDefault), 0xFF0000FFu);
  EXPECT_EQ(ParseCssBackgroundColor(u"currentcolor", 0xFF010203, kDefault), 0xFF010203u);
  EXPECT_EQ(ParseCssBackgroundColor(u"linear-gradient(#fff, #000) no-repeat", 1, kDefault), 0xFFFFFFFFu);
  EXPECT_EQ(ParseCssBackgroundColor(u"url(a.png)", 1, kDefault), kDefault);

  THtmlBorderSideColors sides{1, 1, 1, 1};
  // Sides are filled in the CSS order of top, right, bottom, left. Two colours alternate, and with
  // three the fourth side repeats the second colour, hence blue at both ends of the pair below.
  ASSERT_TRUE(TryParseBorderColorList(u"red blue", 0, sides));
  EXPECT_EQ(sides, (THtmlBorderSideColors{0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF}));
  ASSERT_TRUE(TryParseBorderColorList(u"red blue lime", 0, sides));
  EXPECT_EQ(sides, (THtmlBorderSideColors{0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFF0000FF}));
  // A list that is refused, for a fifth colour or for a word that is no colour, must leave the
  // caller's sides as they were, so the state after the last good parse is kept for comparison.
  const THtmlBorderSideColors before = sides;
  EXPECT_FALSE(TryParseBorderColorList(u"red red red red red", 0, sides));
  EXPECT_FALSE(TryParseBorderColorList(u"red solid", 0, sides));
  EXPECT_EQ(sides, before);

  TAlphaColor c = 0;
  // The return value says whether something shaped like a colour was found, and the out parameter
  // carries the colour or the default. The two can therefore disagree, as the five-digit case
  // below shows.
  EXPECT_TRUE(FindColorInValue(u"1px solid #00ff00", kDefault, c));
  EXPECT_EQ(c, 0xFF00FF00u);
  EXPECT_TRUE(FindColorInValue(u"2px dashed navy", kDefault, c));
  EXPECT_EQ(c, 0xFF000080u);
  EXPECT_TRUE(FindColorInValue(u"#12345 solid", kDefault, c)) << "a match counts even when it does not read";
  EXPECT_EQ(c, kDefault);
  EXPECT_FALSE(FindColorInValue(u"1px solid", kDefault, c));
  EXPECT_EQ(c, kDefault);

  // Shared by all rows without a reset. The row "solid red" comes right after one that left 5
  // here, so reading 9 proves that the fallback is written even when nothing is found.
  float w = 0;
  // The first usable length wins. In "50% 2em 3pt" the percentage is passed over and 2em counts as
  // 32, at 16 pixels to the em; 3pt would have been 4. Keywords have fixed widths, thin 1 and
  // thick 5, and brackets or commas around a length are ignored.
  const struct {
    const char16_t* Value;
    bool Found;
    float Width;
  } widths[] = {{u"1px solid red", true, 1}, {u"solid thick", true, 5}, {u"solid red", false, 9},
                {u"(2px,", true, 2},         {u"50% 2em 3pt", true, 32}, {u"-1px thin", true, 1}};
  for (const auto& r : widths) {
    EXPECT_EQ(FindBorderWidthInValue(r.Value, 9, w), r.Found) << QString::fromUtf16(r.Value).toStdString();
    EXPECT_FLOAT_EQ(w, r.Width) << QString::fromUtf16(r.Value).toStdString();
  }

  // A shadow shows only if it has some offset, blur or spread and a colour that is not fully
  // transparent. In a list one visible entry is enough, even after a none.
  EXPECT_FALSE(HasVisibleBoxShadow(u"0 0 0 black"));
  EXPECT_TRUE(HasVisibleBoxShadow(u"0 2px 4px rgba(0,0,0,.2)"));
  EXPECT_FALSE(HasVisibleBoxShadow(u"0 2px 4px transparent"));
  EXPECT_TRUE(HasVisibleBoxShadow(u"none, 0 1px red"));
  EXPECT_TRUE(HasVisibleBoxShadow(u"inset 0 0 1px #000"));
  EXPECT_FALSE(HasVisibleBoxShadow(u"NONE !important"));
}

TEST(CssColors, HardBoxShadowKeepsOffsetSpreadAndColour)
{
  // Only a single outer shadow without blur, with at least two lengths and a visible colour, is
  // read as hard. The colour may stand before or after the lengths, and the fourth length is the
  // spread, which counts even when both offsets are 0. Alpha 0.25 is 63.75 and rounds to 64, or
  // 0x40. In rows where Hard is false the remaining columns are fillers and are not compared.
  const struct {
    const char16_t* Value;
    bool Hard;
    float X, Y, Spread;
    TAlphaColor Color;
  } cases[] = {
      {u"2px 3px 0 rgba(0,0,0,0.25)", true, 2, 3, 0, 0x40000000u},
      {u"-4px 1px #c00", true, -4, 1, 0, 0xFFCC0000u},
      {u"0 0 0 3px red !important", true, 0, 0, 3, 0xFFFF0000u},
      {u"blue 1px 2px", true, 1, 2, 0, 0xFF0000FFu},
      {u"5px 5px", true, 5, 5, 0, 0xFF123456u},  // the current colour
      {u"1px 1px currentColor", true, 1, 1, 0, 0xFF123456u},
      {u"0 2px 4px rgba(0,0,0,.2)", false, 0, 0, 0, 0},
      {u"inset 2px 2px 0 #000", false, 0, 0, 0, 0},
      {u"1px 1px 0 red, 2px 2px 0 blue", false, 0, 0, 0, 0},
      {u"1px 1px 0 transparent", false, 0, 0, 0, 0},
      {u"1px", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    THtmlHardShadow h;
    const std::string name = QString::fromUtf16(c.Value).toStdString();
    // A wrong verdict ends the whole test here, since the fields of a shadow that was not read as
    // expected would say nothing useful.
    ASSERT_EQ(TryParseHardBoxShadow(c.Value, 0xFF123456u, h), c.Hard) << name;
    if (!c.Hard) continue;
    EXPECT_FLOAT_EQ(h.X, c.X) << name;
    EXPECT_FLOAT_EQ(h.Y, c.Y) << name;
    EXPECT_FLOAT_EQ(h.Spread, c.Spread) << name;
    EXPECT_EQ(h.Color, c.Color) << name;
  }
  // Where blur is drawn, a blurred shadow is read with its blur radius; a negative one is invalid.
  for (const auto& [value, hard, blur] : {std::tuple{u"0 2px 4px rgba(0,0,0,.2)", true, 4.0f}, {u"rgba(0,0,0,0.25) 0 0 2px 0", true, 2.0f},
                                          {u"1px 1px 0 red", true, 0.0f}, {u"0 0 -2px red", false, 0.0f}, {u"inset 0 0 2px red", false, 0.0f}}) {
    THtmlHardShadow h;
    // The last argument allows blur; without it the first of these values is refused in the table
    // above. Each row starts with a fresh shadow, so the refused ones must still show a blur of 0.
    ASSERT_EQ(TryParseHardBoxShadow(value, 0xFF123456u, h, true), hard) << QString::fromUtf16(value).toStdString();
    EXPECT_FLOAT_EQ(h.Blur, blur) << QString::fromUtf16(value).toStdString();
  }
  // Only a shadow that follows the text colour says so; with a transparent text colour it is
  // still read, as a later color may show it.
  for (const auto& [value, current] : {std::pair{u"1px 1px", true}, {u"1px 1px CurrentColor", true}, {u"1px 1px red", false}}) {
    THtmlHardShadow h;
    EXPECT_TRUE(TryParseHardBoxShadow(value, 0x00FFFFFFu, h)) << QString::fromUtf16(value).toStdString();
    EXPECT_EQ(h.CurrentColor, current) << QString::fromUtf16(value).toStdString();
  }
}

// "rgb(r, g, b)" / "rgba(r, g, b, a)" as getComputedStyle writes them, as 0xAARRGGBB.
TAlphaColor FromComputed(const QString& AText)
{
  // The pattern is anchored at both ends and takes whole-number channels only. A computed colour
  // written in another form does not match and becomes a marker value, so it appears as a mismatch
  // and is not half read.
  static const QRegularExpression re(QStringLiteral("^rgba?\\((\\d+), (\\d+), (\\d+)(?:, ([0-9.]+))?\\)$"));
  const QRegularExpressionMatch m = re.match(AText);
  if (!m.hasMatch()) return 0xDEADBEEF;
  // A missing alpha group is captured as empty text and means opaque, while a written "0" is not
  // empty and gives 0. An alpha of 0.5 is 127.5 and rounds to 128, or 0x80, the same rounding the
  // reader is held to.
  const uint32_t a = m.captured(4).isEmpty() ? 255 : uint32_t(qRound(m.captured(4).toDouble() * 255));
  return (a << 24) | (m.captured(1).toUInt() << 16) | (m.captured(2).toUInt() << 8) | m.captured(3).toUInt();
}

TEST(CssColors, EveryNotationAndNameAsChromiumComputesIt)
{
  // Values CSS accepts; "null", the system colours and the lenient forms of the table above
  // (mixed numbers and percentages, five digits) are this engine's own and not asked here.
  QStringList values = {"#ABC", "#aabbcc", "#abcd", "#aabbcc80", "rgb(10, 20, 30)", "rgba(0,0,0,0.5)",
                        "rgb(0 0 0 / 50%)", "rgb(100%, 0%, 50%)", "rgb(300 -5 20)", "rgba(1,2,3,0)",
                        "rgb(1 2 3 / 25%)", "hsl(120, 100%, 50%)", "hsl(-120deg 100% 50%)", "hsl(0.5turn 100% 50%)",
                        "hsl(200grad 50% 25%)", "hsl(3.14159rad 40% 60%)", "hsla(10, 20%, 30%, 0.4)",
                        "hsl(350 80% 45%)", "hsl(75 33% 71%)", "transparent", "RebeccaPurple", "notacolor"};
  QFile names(FvTestNpmRoot() + "/css-color-names/css-color-names.json");
  if (!names.open(QIODevice::ReadOnly)) FV_TEST_MISSING("npm css-color-names missing");
  const QJsonObject table = QJsonDocument::fromJson(names.readAll()).object();
  // Unreadable JSON yields an empty object, so this also stops a run that would otherwise pass
  // without having checked a single name.
  ASSERT_EQ(table.size(), 148);
  // The names are asked in capitals, which checks at the same time that the lookup ignores case.
  for (auto it = table.begin(); it != table.end(); ++it) values << it.key().toUpper();
  QString list;
  // The values go into the script between single quotes without escaping, so a value added to the
  // list must not contain one.
  for (const QString& v : values) list += "'" + v + "',";
  // An invalid assignment to style.color leaves the old value in place, so the colour is cleared
  // before each one. A refused value such as notacolor then inherits the parent's rgb(1, 2, 3),
  // which makes a refusal visible in the answer.
  const QStringList computed = FvTestChromiumRun(
      "<div id=p style='color: rgb(1, 2, 3)'><div id=c></div></div>",
      "const c = document.getElementById('c');\nfor (const v of [" + list + "]) { c.style.color = ''; c.style.color = v;"
      " fvOut.push(getComputedStyle(c).color); }");
  if (computed.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(computed.size(), values.size());
  // This must equal the parent colour in the page above, so that a value refused by both sides
  // compares equal.
  const TAlphaColor unset = 0xFF010203;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const TAlphaColor chromium = FromComputed(computed[i]);
    const TAlphaColor ours = ParseCssColorValue(values[i], unset);
    EXPECT_EQ(ours, chromium) << values[i].toStdString() << ": " << computed[i].toStdString() << " / ours " << std::hex << ours;
  }
}

// The old colour attributes read hex digits leniently (the rest as 0, three equal parts, the
// digits that matter kept), as Chromium reads a font element's color; transparent and empty
// values read as nothing.
TEST(CssColors, LegacyAttributeColoursAsChromiumReadsThem)
{
  // For example, chucknorris turns into c00c0000000 once its non-hex letters are 0, is padded to
  // twelve digits and split into c00c, 0000 and 0000, and the first two digits of each part give
  // 0xC00000.
  const QStringList values = {"chucknorris", "fff", "#fff", "cc0000", "#006600", "red", "zz0000", "#1234567890abcdef",
                              "  #0a0b0c ", "1", "abcd", "#ff00007f", "transparent", ""};
  QString list;
  for (const QString& v : values) list += "'" + v + "',";
  // Setting the attribute replaces the old one completely, so no clearing is needed between
  // values. A value that reads as nothing leaves the font element with the inherited rgb(1, 2, 3),
  // matched by the fallback below.
  const QStringList computed = FvTestChromiumRun(
      "<div style='color: rgb(1, 2, 3)'><font id=f></font></div>",
      "const f = document.getElementById('f');\nfor (const v of [" + list + "]) { f.setAttribute('color', v);"
      " fvOut.push(getComputedStyle(f).color); }");
  if (computed.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  ASSERT_EQ(computed.size(), values.size());
  const TAlphaColor unset = 0xFF010203;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const TAlphaColor ours = ParseHtmlLegacyColor(values[i], unset);
    EXPECT_EQ(ours, FromComputed(computed[i])) << values[i].toStdString() << ": " << computed[i].toStdString() << " / ours " << std::hex << ours;
  }
}

}  // namespace
