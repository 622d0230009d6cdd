// The value layer: lengths in every unit, calc()/min()/max()/clamp(), percentages, the
// splitters, custom properties with var() and the device size.
#include "html/css/FvHtml.CssValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Passed as the fallback argument, so a row that expects it says the text was refused, which a
// result of 0 could not show.
constexpr float kFb = -777;  // a fallback no case produces by itself

struct TLengthCase {
  const char* Name;
  const char16_t* Text;
  // What percentages and vw are taken of: 50% of 300 is 150, and 10vw at 500 is 50. With 0 there
  // is no base and both give the fallback; vh and vmin give it even with a base.
  float PercentBase;
  // The font size for em: 1.5em at 20 is 30, and at 0 it is refused. ch takes half of it, so 2ch
  // at 10 is 10. rem ignores it and counts 16 each, and 2ex without a base still gives 16.
  float EmBase;
  float Expected;
};

// Absolute units count 96 pixels to the inch, so 2.54cm is 96 and 1pt is 96 / 72 = 1.3333334. One
// unreadable term refuses a whole calc(): "calc(10px + abc)" gives the fallback, not 10. In
// clamp(10px, 5px, 20px) the middle 5 is raised to the lower bound 10.
const TLengthCase kLengths[] = {
    {"Px", u"12px", 0, 0, 12},
    {"Bare", u"12", 0, 0, 12},
    {"UpperUnit", u"12PX", 0, 0, 12},
    {"CommaDecimal", u"12,5px", 0, 0, 12.5f},
    {"LeadingDotInch", u".5in", 0, 0, 48},
    {"Pica", u"1pc", 0, 0, 16},
    {"Point", u"1pt", 0, 0, 1.3333334f},
    {"Centimetre", u"2.54cm", 0, 0, 96},
    {"Millimetre", u"25.4mm", 0, 0, 96},
    {"UnknownUnitCountsAsPx", u"10q", 0, 0, 10},
    {"Word", u"abc", 0, 0, kFb},
    {"Empty", u"", 0, 0, kFb},
    {"Auto", u"auto", 0, 0, kFb},
    {"EmWithBase", u"1.5em", 0, 20, 30},
    {"EmWithoutBase", u"1.5em", 0, 0, kFb},
    {"RemIsAlways16", u"2rem", 0, 40, 32},
    {"ExWithoutBase", u"2ex", 0, 0, 16},
    {"ChWithBase", u"2ch", 0, 10, 10},
    {"Vw", u"10vw", 500, 0, 50},
    {"VwWithoutBase", u"10vw", 0, 0, kFb},
    {"Vh", u"10vh", 500, 0, kFb},
    {"Vmin", u"10vmin", 500, 0, kFb},
    {"PercentWithoutBase", u"50%", 0, 0, kFb},
    {"PercentWithBase", u"50%", 300, 0, 150},
    {"Important", u"12px !important", 0, 0, 12},
    {"QuotedValue", u"'7px'", 0, 0, 7},
    {"ExponentNotRead", u"1e3px", 0, 0, 1},
    {"HugeExponentStopsAtMantissa", u"1e999px", 0, 0, 1},
    {"Negative", u"-4px", 0, 0, -4},
    {"Calc", u"calc(100% - 20px)", 300, 0, 280},
    {"CalcUnitsNotConverted", u"calc(2em + 4px)", 0, 0, 6},
    {"CalcTimesIsText", u"calc(10px * 2)", 0, 0, 10},
    {"CalcPercentWithoutBase", u"calc(50% + 10px)", 0, 0, kFb},
    {"CalcLeadingMinus", u"calc(-10px + 4px)", 0, 0, -6},
    {"CalcTwoOperators", u"calc(10px - -5px)", 0, 0, 5},
    {"CalcEmpty", u"calc()", 0, 0, kFb},
    {"CalcUnclosed", u"calc(10px", 0, 0, kFb},
    {"CalcBadTerm", u"calc(10px + abc)", 0, 0, kFb},
    {"MinIgnoresThird", u"min(10px, 20px, 1px)", 0, 0, 10},
    {"Max", u"max(1in, 50px)", 0, 0, 96},
    {"Clamp", u"clamp(10px, 5px, 20px)", 0, 0, 10},
    {"ClampHigh", u"clamp(10px, 50px, 20px)", 0, 0, 20},
    {"MinOneArgument", u"min(10px)", 0, 0, kFb},
    {"NestedCalcInMin", u"min(calc(100% - 10px), 500px)", 300, 0, 290},
};

class CssLengthTest : public testing::TestWithParam<TLengthCase> {};
TEST_P(CssLengthTest, Pixels)
{
  const TLengthCase& c = GetParam();
  // Compared within a few float steps, since unit conversions such as points and centimetres need
  // not come out exact. The fallback goes before the two bases.
  EXPECT_FLOAT_EQ(ParseCssLength(c.Text, kFb, c.PercentBase, c.EmBase), c.Expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, CssLengthTest, testing::ValuesIn(kLengths), [](const auto& I) { return std::string(I.param.Name); });

TEST(CssValues, MinWithUnreadableArgumentTakesTheFallback)
{
  // Neither call gives 5, so the checks below show that the output was written.
  float v = 5;
  // The function is well formed, so the call succeeds although foo has no value. With a fallback
  // of 0 the result is 0; a 10 would mean the bad argument had been skipped.
  EXPECT_TRUE(TryParseCssMinMaxClamp(u"min(foo, 10px)", 0, 0, 0, v));
  EXPECT_EQ(v, 0);
  // One argument is too few: the call fails, yet it still writes the fallback, so a caller must
  // not count on the old value surviving.
  EXPECT_FALSE(TryParseCssMinMaxClamp(u"min(10px)", 3, 0, 0, v));
  EXPECT_EQ(v, 3);
}

TEST(CssValues, Percentages)
{
  // Results are held to 0..100: 150% becomes 100 and -5% becomes 0.
  EXPECT_EQ(ParseCssPercentValue(u"150%"), 100);
  EXPECT_EQ(ParseCssPercentValue(u"-5%"), 0);
  // A number without its percent sign gives 0, so a caller cannot tell refused text from a real
  // 0%.
  EXPECT_EQ(ParseCssPercentValue(u"40"), 0);
  EXPECT_EQ(ParseCssPercentValue(u"calc(10% + 5%)"), 15);
  // One px term refuses the whole sum; the 10% is not kept.
  EXPECT_EQ(ParseCssPercentValue(u"calc(10% + 5px)"), 0);
  EXPECT_EQ(ParseCssPercentValue(u"max(10%, 20%)"), 20);
  EXPECT_EQ(ParseCssPercentValue(u"33.5%"), 33.5f);
}

TEST(CssValues, NumbersAndNormalising)
{
  // The decimal comma becomes a dot and the unit is dropped. The next rows add a zero before a
  // leading dot and keep the sign.
  EXPECT_EQ(ExtractCssNumberText(u"12,5px"), "12.5");
  EXPECT_EQ(ExtractCssNumberText(u".5em"), "0.5");
  EXPECT_EQ(ExtractCssNumberText(u"-.25"), "-0.25");
  EXPECT_EQ(ExtractCssNumberText(u"+.5"), "+0.5");
  EXPECT_EQ(ExtractCssNumberText(u"px"), "");
  EXPECT_EQ(ExtractCssNumberText(u"auto"), "");
  // Extraction stops before an exponent, while ParseCssNumber below reads it: "1e2" gives 100.
  EXPECT_EQ(ExtractCssNumberText(u"1e3"), "1");
  EXPECT_EQ(NormalizeCssValue(u"  \"Open Sans\" !IMPORTANT "), "Open Sans");
  EXPECT_EQ(ParseCssNumber(u"+2.5", 0), 2.5f);
  EXPECT_EQ(ParseCssNumber(u"1e2", 0), 100);
  // Text that is no finite decimal number gives the fallback 9, including "1e999", which
  // overflows, and the words nan and inf.
  for (const char16_t* bad : {u"", u"abc", u"nan", u"inf", u"1e999", u"0x10", u"--1", u"."}) EXPECT_EQ(ParseCssNumber(bad, 9), 9) << QString::fromUtf16(bad).toStdString();
}

TEST(CssValues, SplittersKeepQuotesAndParenthesesWhole)
{
  // The semicolon inside the quoted url() does not split, and the blank piece between two
  // semicolons is dropped.
  EXPECT_EQ(SplitCssDeclarations(u"color: red; background: url('a;b.png'); ;width:1px"),
            QStringList({"color: red", "background: url('a;b.png')", "width:1px"}));
  EXPECT_EQ(SplitCssTopLevelCommas(u"rgb(1,2,3), red"), QStringList({"rgb(1,2,3)", "red"}));
  // With the flag set, a slash becomes a token of its own; without it, "12px/1.5" stays whole. The
  // comma remains on the token before it.
  EXPECT_EQ(SplitCssValueTokens(u"bold 12px/1.5 'Open Sans', serif", true),
            QStringList({"bold", "12px", "/", "1.5", "'Open Sans',", "serif"}));
  EXPECT_EQ(SplitCssValueTokens(u"12px/1.5 a", false), QStringList({"12px/1.5", "a"}));
  EXPECT_EQ(SplitCssDeclarations(u"   "), QStringList());
  EXPECT_TRUE(DeclarationListHasProperty(u"Color : red; width: 1px", u" COLOR"));
  // Here "color" stands inside a value, so it is not taken for a property name.
  EXPECT_FALSE(DeclarationListHasProperty(u"background: url(x:color)", u"color"));
  EXPECT_FALSE(DeclarationListHasProperty(u"color: red", u""));
  // Positions count from 1, so that 0 can mean none: in "a(b,c),d" the comma at 4 is inside the
  // parentheses and the one at 7 is found.
  EXPECT_EQ(FindTopLevelComma(u"a(b,c),d"), 7);
  EXPECT_EQ(FindTopLevelComma(u"abc"), 0);
}

TEST(CssValues, VarReferences)
{
  THtmlResolvedStyle s;
  SetCustomProperty(s, u"--a", u" 4px ");
  const struct {
    const char16_t* In;
    const char* Out;
  } rows[] = {
      {u"var(--a)", "4px"},
      {u"var(--b, 2px)", "2px"},
      {u"var(--b)", ""},
      {u"var(--b, var(--a))", "4px"},
      {u"1px solid var(--a", "1px solid var(--a"},
      {u"calc(var(--a) + 1px)", "calc(4px + 1px)"},
      {u"VAR(--A)", "4px"},
  };
  // A missing name without a fallback becomes nothing, while an unclosed reference stays as
  // written. Names match in any case, and a fallback may itself hold a reference.
  for (const auto& r : rows) EXPECT_EQ(ResolveCssVarReferences(r.In, s), QString::fromUtf8(r.Out)) << r.Out;
  QString nine;
  for (int i = 0; i < 9; ++i) nine += QStringLiteral("var(--a) ");
  // One text has at most eight references replaced, so the ninth stays literal.
  EXPECT_EQ(ResolveCssVarReferences(nine, s), QString("4px ").repeated(8) + "var(--a) ");
}

TEST(CssValues, SelfReferenceEndsAndResolvesToNothing)
{
  THtmlResolvedStyle s;
  // Nine references: the stored value keeps its ninth, which names the property itself.
  s.CustomPropertyNames << "--x";
  s.CustomPropertyValues << QString("a ").repeated(8) + "var(--x)";
  const QString r = ResolveCssVarReferences(u"var(--x)", s);
  // The lookup must end although the value names itself, and no reference may be left in the
  // result.
  EXPECT_FALSE(r.contains("var(")) << r.size();
  EXPECT_TRUE(r.startsWith("a a "));
}

TEST(CssValues, CustomPropertiesBelongToTheirRecord)
{
  THtmlResolvedStyle parent;
  SetCustomProperty(parent, u"--c", u"red");
  SetCustomProperty(parent, u"  ", u"ignored");
  // The child starts as a copy of the parent's properties; setting its own must leave the parent's
  // red alone.
  THtmlResolvedStyle child = parent;
  SetCustomProperty(child, u"--C", u"blue");
  QString v;
  ASSERT_TRUE(TryGetCustomProperty(parent, u"--c", v));
  EXPECT_EQ(v, "red");
  ASSERT_TRUE(TryGetCustomProperty(child, u"--c", v));
  EXPECT_EQ(v, "blue");
  // "--C" replaced "--c" and did not add a second entry. The blank name set on the parent was not
  // stored either, or the copy would hold two.
  EXPECT_EQ(child.CustomPropertyNames.size(), 1);
  EXPECT_FALSE(TryGetCustomProperty(child, u"--d", v));
  // A failed lookup clears the output, which still held "blue" from the call before.
  EXPECT_EQ(v, "");
  EXPECT_EQ(IndexOfCustomProperty(child, u"--d"), -1);
}

// Lookups go through the record's index by name; arrays filled by hand (as tests and older
// callers do) are still found, and the next set builds the index again.
TEST(CssValues, CustomPropertyLookupFollowsHandFilledArrays)
{
  THtmlResolvedStyle s;
  s.CustomPropertyNames << "--Hand" << "--hand" << "--b";
  s.CustomPropertyValues << "1" << "2" << "3";
  // The first of names equal but for case counts, with or without the index.
  EXPECT_EQ(IndexOfCustomProperty(s, u"--HAND"), 0);
  // Appended after the three names filled in by hand, so its index is 3.
  SetCustomProperty(s, u"--new", u"4");
  const struct {
    const char16_t* Name;
    int Index;
  } rows[] = {{u"--hand", 0}, {u"--B", 2}, {u"--new", 3}, {u"--NEW", 3}, {u"--none", -1}};
  for (const auto& r : rows) EXPECT_EQ(IndexOfCustomProperty(s, r.Name), r.Index) << QString::fromUtf16(r.Name).toStdString();
  // Without twins the index is whole again; a name appended by hand after it is still found.
  THtmlResolvedStyle t;
  SetCustomProperty(t, u"--a", u"1");
  t.CustomPropertyNames << "--late";
  t.CustomPropertyValues << "2";
  QString v;
  // The name was appended after the index was built, so a miss in the index alone must not end the
  // search.
  ASSERT_TRUE(TryGetCustomProperty(t, u"--LATE", v));
  EXPECT_EQ(v, "2");
  SetCustomProperty(t, u"--late", u"3");
  SetCustomProperty(t, u"--c", u"4");
  ASSERT_TRUE(TryGetCustomProperty(t, u"--late", v));
  EXPECT_EQ(v, "3");
  // Setting "--late" again changed its value in place: order and count of the names stay as they
  // were.
  EXPECT_EQ(t.CustomPropertyNames, QStringList({"--a", "--late", "--c"}));
  EXPECT_EQ(t.CustomPropertyIndex.size(), 3);
}

TEST(CssValues, DeviceSizeIsWhatTheWindowSetOrTheFallback)
{
  // The size is shared by the whole process, so it is cleared before the fallbacks are checked and
  // again at the end, or later tests would see 1920 by 1080.
  SetHtmlScreenSize({});
  // A negative fallback is raised to 0.
  EXPECT_EQ(ResolveDeviceWidth(-5), 0);
  EXPECT_EQ(ResolveDeviceHeight(700), 700);
  SetHtmlScreenSize(QSizeF(1920, 1080));
  EXPECT_EQ(ResolveDeviceWidth(5), 1920);
  EXPECT_EQ(ResolveDeviceHeight(5), 1080);
  SetHtmlScreenSize({});
}

TEST(CssStyle, DefaultRecordAndMinMaxWidth)
{
  THtmlResolvedStyle s;
  s.FontFamily = "Arial";
  s.LinearGradientStops << THtmlLinearGradientStop{0xFF000000, 0.5f};
  s.CustomPropertyNames << "--a";
  s.CustomPropertyValues << "1";
  // The in-place overload must also empty the text, list and custom properties set above, or the
  // comparison with a new default record fails.
  DefaultResolvedStyle(s);
  EXPECT_EQ(s, DefaultResolvedStyle());
  EXPECT_EQ(s.FontFamily, "Times New Roman");
  EXPECT_EQ(s.FontColor, 0xFF000000u);
  EXPECT_TRUE(s.HasObjectPositionXPercent && s.TransformOriginYIsPercent);
  EXPECT_EQ(s.GridRowSpan, 1);
  s.MinWidthPx = 300;
  s.MaxWidthPx = 200;
  s.ReconcileMinMaxWidth();
  // A maximum below the minimum is raised to it: 200 becomes 300.
  EXPECT_EQ(s.MaxWidthPx, 300);
  s.MaxWidthPx = 0;
  s.ReconcileMinMaxWidth();
  // A maximum of 0 stands for no limit, so it is left alone and not raised to 300.
  EXPECT_EQ(s.MaxWidthPx, 0);
  THtmlResolvedStyle copy = s;
  copy.FontFamily = "Courier";
  EXPECT_EQ(s.FontFamily, "Times New Roman");
}

}  // namespace
