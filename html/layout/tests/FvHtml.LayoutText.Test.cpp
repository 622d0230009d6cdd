// The shared text, length, transform and style-attribute routines of the layout builder, and
// the box-inset helpers of the block records.
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

struct TWhitespaceCase {
  const char* Name;
  const char16_t* Input;
  bool Pre;
  bool PreLine;
  const char16_t* Expected;
};
// Space, tab, CR and LF make up a run that collapses to one space; a form feed, a vertical tab or
// a no-break space is kept and ends the run. References are decoded twice, and before collapsing:
// "&amp;amp;" ends as "&", and "&#9;&#10;" joins the blank after it. With Pre or PreLine a break
// comes out as CR LF, and LF CR counts as one break. PreLine also drops blanks around breaks and
// at both ends, so " a b " gives "a b", while normal mode keeps one space at each end.
const TWhitespaceCase kWhitespace[] = {
    {"NormalCollapses", u"a \r\n  b\tc", false, false, u"a b c"},
    {"PreLineKeepsLines", u"a \r\n  b\tc", false, true, u"a\r\nb c"},
    {"PreKeepsAll", u"a\n\tb", true, false, u"a\r\n\tb"},
    {"BreaksPreservedPre", u"\r\n\r\n", true, false, u"\r\n\r\n"},
    {"BreaksPreservedPreLine", u"\r\n\r\n", false, true, u"\r\n\r\n"},
    {"LfCrIsOneBreak", u"a\n\rb", false, true, u"a\r\nb"},
    {"NotTrimmed", u"  a  ", false, false, u" a "},
    {"NbspKept", u"a\u00A0\u00A0b", false, false, u"a\u00A0\u00A0b"},
    {"DecodedTwice", u"&amp;amp; &amp;lt;", false, false, u"& <"},
    {"LeftoverNbspEntity", u"a&amp;NBSP;b", false, false, u"a\u00A0b"},
    {"RunsAtBothEnds", u"   a    b   ", false, false, u" a b "},
    {"SingleSpacesKept", u"a b c", false, false, u"a b c"},
    {"NbspEndsARun", u"a \u00A0 b  \u00A0", false, false, u"a \u00A0 b \u00A0"},
    {"MixedRunIsOneSpace", u"a \t\r\n\n\r  b", false, false, u"a b"},
    {"RunAfterSettledPrefix", u"ab cd \n ef", false, false, u"ab cd ef"},
    {"LoneCrIsASpace", u"a\rb\r\rc", false, false, u"a b c"},
    {"OnlyBlanks", u"\n \t ", false, false, u" "},
    {"EmptyNormal", u"", false, false, u""},
    {"ReferencesGiveBlanks", u"a&#9;&#10; b", false, false, u"a b"},
    {"OtherSpacesKept", u"a\f\v b", false, false, u"a\f\v b"},
    {"PreKeepsDoubleSpaces", u"a  b\t", true, false, u"a  b\t"},
    {"PreLineTrimsSettledText", u" a b ", false, true, u"a b"},
};
class NormalizeWhitespaceTest : public testing::TestWithParam<TWhitespaceCase> {};
TEST_P(NormalizeWhitespaceTest, Text)
{
  const auto& c = GetParam();
  EXPECT_EQ(NormalizeWhitespace(QString::fromUtf16(c.Input), c.Pre, c.PreLine), QString::fromUtf16(c.Expected));
}
INSTANTIATE_TEST_SUITE_P(Layout, NormalizeWhitespaceTest, testing::ValuesIn(kWhitespace), [](const auto& I) { return std::string(I.param.Name); });

struct TTransformCase {
  const char* Name;
  const char16_t* Input;
  THtmlTextTransformKind Kind;
  const char16_t* Expected;
};
// A word starts at the beginning of the text and after a blank, a hyphen, an opening bracket or a
// slash, but not after an apostrophe, a dot, a comma or a no-break space. The first character uses
// up the start even if it has no capital here, so "3d" and a quoted x stay small. Letters after
// the start are lowered: "hELLO" gives "Hello". Just ASCII letters change case.
const TTransformCase kTransforms[] = {
    {"CapitalizeWordStarts", u"rock-and-roll (live)/demo", mttCapitalize, u"Rock-And-Roll (Live)/Demo"},
    {"CapitalizeApostrophe", u"o'neil", mttCapitalize, u"O'neil"},
    {"CapitalizeDot", u"a.b", mttCapitalize, u"A.b"},
    {"CapitalizeDigitStartsWord", u"3d model", mttCapitalize, u"3d Model"},
    {"CapitalizeLowersRest", u"hELLO", mttCapitalize, u"Hello"},
    {"CapitalizeNotAfterNbsp", u"a\u00A0b", mttCapitalize, u"A\u00A0b"},
    {"CapitalizeNotAfterQuoteOrComma", u"\"x,y", mttCapitalize, u"\"x,y"},
    {"CapitalizeAccentedStays", u"\u00E9lan vital", mttCapitalize, u"\u00E9lan Vital"},
    {"UppercaseAsciiOnly", u"stra\u00DFe \u00E4", mttUppercase, u"STRA\u00DFE \u00E4"},
    {"Lowercase", u"AbC \u00C4", mttLowercase, u"abc \u00C4"},
    {"None", u"AbC", mttNone, u"AbC"},
    {"Empty", u"", mttCapitalize, u""},
};
class TextTransformTest : public testing::TestWithParam<TTransformCase> {};
TEST_P(TextTransformTest, Text)
{
  const auto& c = GetParam();
  const QString out = ApplyTextTransform(QString::fromUtf16(c.Input), c.Kind);
  EXPECT_EQ(out, QString::fromUtf16(c.Expected));
  // One character in gives one character out, so positions in the text stay valid after the
  // transform. The sharp s stays as it is for the same reason: written as SS it would lengthen the
  // text.
  EXPECT_EQ(out.size(), QString::fromUtf16(c.Input).size());
}
INSTANTIATE_TEST_SUITE_P(Layout, TextTransformTest, testing::ValuesIn(kTransforms), [](const auto& I) { return std::string(I.param.Name); });

struct TLengthCase {
  const char* Name;
  const char* Input;
  // Comes back for a blank text and for a percentage, which has no pixel value here. Words such as
  // "abc" or "auto" give 0 instead.
  float Default;
  float Expected;
};
// The default of 7 lies apart from the other results, so a fallback can be told from a parsed
// value. Numbers are held between 1 and 32768: "0" gives 1 and "99999" gives 32768. The unit may
// be missing or in capitals, and fractions are kept.
const TLengthCase kLengths[] = {
    {"Px", "120px", 7, 120},  {"PxUpper", "120PX", 7, 120}, {"Bare", " 120 ", 7, 120},     {"ZeroClampsToOne", "0", 7, 1},
    {"Percent", "50%", 7, 7}, {"Empty", "  ", 7, 7},        {"NotANumber", "abc", 7, 0}, {"Huge", "99999", 7, 32768},
    {"Auto", "AUTO", 7, 0},   {"Inherit", "inherit", 7, 0}, {"Fraction", "12.5", 0, 12.5f},
};
class ParseLengthPxTest : public testing::TestWithParam<TLengthCase> {};
TEST_P(ParseLengthPxTest, Value)
{
  const auto& c = GetParam();
  EXPECT_FLOAT_EQ(ParseLengthPx(QString::fromLatin1(c.Input), c.Default), c.Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, ParseLengthPxTest, testing::ValuesIn(kLengths), [](const auto& I) { return std::string(I.param.Name); });

// Searches depth first in document order, starting with the node itself, and gives null when
// nothing matches. The tag is compared exactly as the tree stores it. The result points into the
// tree, so the caller must keep the root alive while using it.
const THtmlNode* FirstElement(const THtmlNode* ANode, QStringView ATag)
{
  if (ANode->Kind == hnElement && ANode->TagName == ATag) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = FirstElement(c.get(), ATag)) return f;
  return nullptr;
}

// A picture's size as the cascade leaves it: rules and the style attribute over the width and
// height attributes, a declared auto giving no height.
TEST(LayoutText, DeclaredPictureSize)
{
  // A declared auto hides the attribute, so height=40 under "height: auto !important" reads 0,
  // just as if no height were given. Of two declarations in one style attribute the later wins,
  // whatever the case of its name: 10px and then 20px gives 20. A class rule beats both attributes
  // and gives 50 by 25.
  struct TCase {
    const char* Html;
    float Width, Height;
  } cases[] = {
      {"<img width=100 height=40 style='height: auto !important'>", 100, 0},
      {"<img height=40 style='height: 10px; HEIGHT: 20px'>", 0, 20},
      {"<img width=100 height=40>", 100, 40},
      {"<img>", 0, 0},
      {"<style>img.r { width: 50px; height: 25px }</style><img class=r width=100 height=40>", 50, 25},
      {"<style>img.a { height: auto }</style><img class=a height=40>", 0, 0},
      {"<img width=100 style='width: 60px'>", 60, 0},
  };
  for (const auto& c : cases) {
    const QString html = QString::fromLatin1(c.Html);
    const auto root = ParseHtmlTree(html);
    const auto sheet = BuildDocumentStylesheet(html, 800);
    const THtmlNode* img = FirstElement(root.get(), u"img");
    // The image is resolved straight against the default style, so nothing inherited from the
    // elements around it plays a part.
    const THtmlResolvedStyle s = ResolveNodeStyle(img, DefaultResolvedStyle(), sheet.get());
    EXPECT_FLOAT_EQ(DeclaredWidthPx(img, s), c.Width) << c.Html;
    EXPECT_FLOAT_EQ(DeclaredHeightPx(img, s), c.Height) << c.Html;
  }
}

TEST(LayoutText, EditorAttributes)
{
  // The attributes sit on the span and the i, while the lookups below start from the b and u
  // inside them, so both must search upwards. The interval of 4 and the position of 250000 are out
  // of range and come out as 48 and 100000. The alignment is read in any case.
  const auto root = ParseHtmlTree(QStringLiteral(
      "<span data-omb-editor-tab=1 data-omb-tab-interval-px=4 data-omb-tab-position-px=250000 data-omb-tab-alignment=DECIMAL "
      "data-omb-tab-leader=middle-dot><b>x</b></span><i data-omb-editor-placeholder=1><u>p</u></i><s>n</s>"));
  THtmlEditorTab tab;
  ASSERT_TRUE(EditorTabInfo(FirstElement(root.get(), u"b"), tab));
  EXPECT_FLOAT_EQ(tab.IntervalPx, 48);
  EXPECT_FLOAT_EQ(tab.PositionPx, 100000);
  EXPECT_EQ(tab.Alignment, hetaDecimal);
  EXPECT_EQ(tab.Leader, hetlMiddleDot);
  // The s has no tab around it, so the call reports false, and the interval still reads 48 after
  // it.
  EXPECT_FALSE(EditorTabInfo(FirstElement(root.get(), u"s"), tab));
  EXPECT_FLOAT_EQ(tab.IntervalPx, 48);
  EXPECT_TRUE(IsEditorPlaceholderNode(FirstElement(root.get(), u"u")));
  EXPECT_FALSE(IsEditorPlaceholderNode(FirstElement(root.get(), u"s")));
}

TEST(LayoutText, TrackingPixelsAndFragments)
{
  // Small size alone is not enough here: at 1 by 1 open.gif is taken for a tracker and logo.png is
  // not. Alt text that says something spares the image, while blank alt text counts as none. The
  // source is matched in any case, and a size of 0 by 0 passes as small, but 300 by 200 does not.
  EXPECT_TRUE(IsTrackingPixelSource(1, 1, QStringLiteral("https://x/open.gif"), QString()));
  EXPECT_FALSE(IsTrackingPixelSource(1, 1, QStringLiteral("https://x/open.gif"), QStringLiteral("logo")));
  EXPECT_TRUE(IsTrackingPixelSource(0, 0, QStringLiteral("https://x/TRACK?id=1"), QStringLiteral("  ")));
  EXPECT_FALSE(IsTrackingPixelSource(300, 200, QStringLiteral("https://x/track"), QString()));
  EXPECT_FALSE(IsTrackingPixelSource(1, 1, QStringLiteral("https://x/logo.png"), QString()));
  // Pixels by declared size alone: unknown sizes (0) and a wider spacer are not pixels.
  struct {
    float W, H;
    const char* Alt;
    bool Pixel;
  } const pixels[] = {{1, 1, "", true}, {1, 1, " ", true}, {1, 1, "Logo", false}, {0, 0, "", false}, {1, 0, "", false}, {40, 1, "", false}, {1, 2, "", false}};
  for (const auto& p : pixels) EXPECT_EQ(IsPixelImage(p.W, p.H, QString::fromUtf8(p.Alt)), p.Pixel) << p.W << "x" << p.H << " '" << p.Alt << "'";
  // A fragment matches anywhere in the text, whatever the case, and an empty list matches nothing.
  EXPECT_TRUE(ContainsAnyFragment(QStringLiteral("Footer-Links"), {QStringLiteral("FOOTER")}));
  EXPECT_FALSE(ContainsAnyFragment(QStringLiteral("x"), {}));
  // Both comments go, the one with a line break inside included, which leaves "abcd" with its 4
  // characters.
  EXPECT_EQ(HtmlLengthWithoutComments(QStringLiteral("ab<!-- x\n -->cd<!--y-->")), 4);
}

TEST(LayoutText, StyleDeclarations)
{
  QString v;
  // The last declaration of a name wins, and the name is matched in any case with the blanks
  // around it ignored. The value loses its outer blanks but keeps its case.
  EXPECT_TRUE(StyleDeclarationValue(QStringLiteral("color:red; COLOR : Blue"), QStringLiteral("color"), v));
  EXPECT_EQ(v, QStringLiteral("Blue"));
  EXPECT_FALSE(StyleDeclarationValue(QStringLiteral("padding:0"), QStringLiteral("width"), v));
  // The whole name must match, so a max-width does not answer for width.
  EXPECT_FALSE(StyleDeclarationValue(QStringLiteral("max-width: 10px"), QStringLiteral("width"), v));
  EXPECT_FALSE(StyleDeclarationValue(QStringLiteral(";"), QStringLiteral("color"), v));
  // A declaration with nothing but blanks for a value counts as not found.
  EXPECT_FALSE(StyleDeclarationValue(QStringLiteral("color: ;"), QStringLiteral("color"), v));
  // The name asked for is trimmed as well. The priority stays in the value, so a caller that wants
  // the bare length has to take it off.
  EXPECT_TRUE(StyleDeclarationValue(QStringLiteral("width: 5px !important"), QStringLiteral(" width "), v));
  EXPECT_EQ(v, QStringLiteral("5px !important"));
}

struct TColorCase {
  const char* Name;
  const char* Input;
  bool Ok;
  TAlphaColor Expected;
};
// Accepted colours come out opaque. rgb(300, 0, 10) has its red held at 255 and gives FFFF000A.
// Three or six places after the hash are accepted, and "#ggg" passes as black, so success does not
// prove that the digits were readable. Names, rgba and other lengths are refused. A gradient gives
// its first hex colour, but one that starts with transparent is refused even though #fff follows.
const TColorCase kColors[] = {
    {"Short", "#FFF", true, 0xFFFFFFFF},
    {"Long", "#1a2b3c", true, 0xFF1A2B3C},
    {"FiveDigits", "#12345", false, 0},
    {"EightDigits", "#11223344", false, 0},
    {"NotHexIsBlack", "#ggg", true, 0xFF000000},
    {"RgbClamped", "rgb(300, 0, 10)", true, 0xFFFF000A},
    {"Rgba", "rgba(1, 2, 3, 0.5)", false, 0},
    {"Name", "red", false, 0},
    {"GradientHex", "linear-gradient(#ff0000, #0000ff)", true, 0xFFFF0000},
    {"GradientNameOnly", "linear-gradient(to right, navy, white)", false, 0},
    {"GradientTransparent", "linear-gradient(transparent, #fff)", false, 0},
    {"Empty", "  ", false, 0},
};
class StyleColorTest : public testing::TestWithParam<TColorCase> {};
TEST_P(StyleColorTest, Color)
{
  const auto& c = GetParam();
  // Starts at a value that no case expects, so a refused text must be seen to set the colour to 0
  // and not just leave it alone.
  TAlphaColor color = 1;
  EXPECT_EQ(TryParseStyleColor(QString::fromLatin1(c.Input), color), c.Ok);
  EXPECT_EQ(color, c.Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, StyleColorTest, testing::ValuesIn(kColors), [](const auto& I) { return std::string(I.param.Name); });

TEST(LayoutText, GradientFallbackText)
{
  // Among the stops a hex colour is taken before rgb(), and rgb() before a name, wherever they
  // stand: rgb(10, 20, 30) loses to #0000ff but beats red. Of navy and white the result is white.
  // A fully transparent stop gives no fallback at all, and neither does a plain colour outside a
  // gradient.
  EXPECT_EQ(GradientFallbackColorText(QStringLiteral("linear-gradient(to right, navy, white)")), QStringLiteral("white"));
  EXPECT_EQ(GradientFallbackColorText(QStringLiteral("linear-gradient(rgba(0,0,0,0), #fff)")), QString());
  EXPECT_EQ(GradientFallbackColorText(QStringLiteral("linear-gradient(rgb(10, 20, 30), #0000ff)")), QStringLiteral("#0000ff"));
  EXPECT_EQ(GradientFallbackColorText(QStringLiteral("linear-gradient(rgb(10, 20, 30), red)")), QStringLiteral("rgb(10, 20, 30)"));
  EXPECT_EQ(GradientFallbackColorText(QStringLiteral("#fff")), QString());
}

TEST(LayoutModel, BoxInsets)
{
  // The width grows by both paddings and by the border once per side: 200 + 10 + 20 + 2 * 2 = 234.
  // The minimum and maximum are 0, which means not set, and must stay 0 so that the inset alone
  // does not turn into a limit.
  float mn = 0, w = 200, mx = 0;
  AddBoxInsetToWidths(mn, w, mx, 10, 20, 2, false);
  EXPECT_FLOAT_EQ(w, 234);
  EXPECT_FLOAT_EQ(mn, 0);
  EXPECT_FLOAT_EQ(mx, 0);
  w = 200;
  // With the last argument true the width already includes padding and border, so nothing is
  // added.
  AddBoxInsetToWidths(mn, w, mx, 10, 20, 2, true);
  EXPECT_FLOAT_EQ(w, 200);
  // Negative parts count as 0, so just the 3 is left.
  EXPECT_FLOAT_EQ(BoxInsetExtent(-5, 3, -1), 3);
  THtmlLayoutCell cell;
  // The percentage is added to the pixels: 4 + 5 % of 300 = 19. The top padding is also taken from
  // the width, 10 % of 300 = 30. Resolving clears the percentages, which is why the second call
  // changes nothing; otherwise the left padding would grow to 34.
  cell.PaddingLeft = 4;
  cell.PaddingLeftPercent = 5;
  cell.PaddingTopPercent = 10;
  ResolveCellPaddingPercents(cell, 300);
  EXPECT_FLOAT_EQ(cell.PaddingLeft, 19);
  EXPECT_FLOAT_EQ(cell.PaddingTop, 30);
  EXPECT_FLOAT_EQ(cell.PaddingLeftPercent, 0);
  ResolveCellPaddingPercents(cell, 300);
  EXPECT_FLOAT_EQ(cell.PaddingLeft, 19);
  THtmlLayoutBlock block;
  block.PaddingRightPercent = 50;
  // A negative width counts as no width, so 50 % of it gives 0 and not -50.
  ResolveBlockPaddingPercents(block, -100);
  EXPECT_FLOAT_EQ(block.PaddingRight, 0);
}

// A cell's paddings in the 1/64 px Chromium lays boxes out in: a 0.3em padding at 14 px rows
// 28.97 px tall, not 29, in a table of one-line rows with a 1 px rule.
TEST(LayoutModel, CellPaddingsInSixtyFourthsOfAPixel)
{
  // The value is cut down to a whole 64th, not rounded: 4.2 * 64 = 268.8 becomes 268, and 268 / 64
  // = 4.1875, where rounding would give 269. In the same way 0.01 is less than one 64th and
  // becomes 0. Multiples of 1/64 in this range are exact in a float, so the checks can ask for
  // equality.
  const struct {
    float Px, Expected;
  } cases[] = {{4.2f, 4.1875f}, {5, 5}, {0.01f, 0}, {7.99f, 7.984375f}, {0, 0}};
  for (const auto& c : cases) {
    THtmlResolvedStyle s = DefaultResolvedStyle();
    s.PaddingTop = s.PaddingBottom = s.PaddingLeft = s.PaddingRight = c.Px;
    THtmlLayoutCell cell;
    CopyStyleToCell(s, cell);
    EXPECT_EQ(cell.PaddingTop, c.Expected) << c.Px;
    EXPECT_EQ(cell.PaddingBottom, c.Expected) << c.Px;
    EXPECT_EQ(cell.PaddingLeft, c.Expected) << c.Px;
    EXPECT_EQ(cell.PaddingRight, c.Expected) << c.Px;
  }
}

// A cell measured without a resolved copy must be the cell the copy would have been, to the bit:
// the measure keys are written from the fields' bits.
TEST(LayoutModel, PaddingPercentsResolvedOnlyWhenResolvingKeepsEveryBit)
{
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* Name;
    float Padding, Percent, Width;
    // True when resolving leaves the four paddings and the four percentages as they were, bit for
    // bit, so that the copy can be spared.
    bool Resolved;
  };
  const TCase cases[] = {
      {"plain", 4, 0, 300, true},
      {"zero", 0, 0, 300, true},
      {"percent", 4, 5, 300, false},
      {"negative percent", 4, -5, 300, false},  // cleared to 0
      {"negative padding", -3, 0, 300, false},  // clamped to 0
      {"negative zero", -0.0f, 0, 300, false},  // becomes +0
      {"negative zero percent", 4, -0.0f, 300, false},
      {"NaN padding", nan, 0, 300, false},
      {"infinite padding", inf, 0, 300, true},
      {"infinite width", 4, 0, inf, false},  // 0 % of infinity is NaN
      {"NaN width", 4, 0, nan, true},  // taken as no width
  };
  for (const TCase& c : cases) {
    // The special value moves through the four sides while the others stay at a plain 2, so a
    // check that forgets one side fails.
    for (int side = 0; side < 4; ++side) {
      THtmlLayoutCell cell;
      cell.PaddingLeft = cell.PaddingTop = cell.PaddingRight = cell.PaddingBottom = 2;
      float* paddings[] = {&cell.PaddingLeft, &cell.PaddingTop, &cell.PaddingRight, &cell.PaddingBottom};
      float* percents[] = {&cell.PaddingLeftPercent, &cell.PaddingTopPercent, &cell.PaddingRightPercent,
                           &cell.PaddingBottomPercent};
      *paddings[side] = c.Padding;
      *percents[side] = c.Percent;
      // Copied after the special value is written. The pointer lists above keep pointing into the
      // unresolved cell, which serves as the reference for the comparison.
      THtmlLayoutCell resolved = cell;
      ResolveCellPaddingPercents(resolved, c.Width);
      bool same = true;
      for (int k = 0; k < 4; ++k) {
        const float* r[] = {&resolved.PaddingLeft, &resolved.PaddingTop, &resolved.PaddingRight, &resolved.PaddingBottom};
        const float* rp[] = {&resolved.PaddingLeftPercent, &resolved.PaddingTopPercent, &resolved.PaddingRightPercent,
                             &resolved.PaddingBottomPercent};
        // Compares bits because == would take -0 and +0 for equal and a NaN for different from
        // itself.
        same = same && std::memcmp(r[k], paddings[k], sizeof(float)) == 0 && std::memcmp(rp[k], percents[k], sizeof(float)) == 0;
      }
      // The expectation is first held against what resolving really does and then against the
      // predicate, so the two cannot drift apart unnoticed: a change to one needs the other to
      // follow.
      EXPECT_EQ(same, c.Resolved) << c.Name << " side " << side;
      EXPECT_EQ(CellPaddingPercentsResolved(cell, c.Width), c.Resolved) << c.Name << " side " << side;
    }
  }
}

}  // namespace
