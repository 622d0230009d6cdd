// Hostile style input: unclosed constructs, huge values and counts, deep nesting, var() cycles
// and malformed numbers. Each must give the readers' fallback and return.
#include "html/css/FvHtml.CssBackgrounds.h"
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssComputed.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssEffects.h"
#include "html/css/FvHtml.CssGradients.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Qt::StringLiterals;

QString Repeat(const QString& APiece, int ACount)
{
  QString s;
  s.reserve(APiece.size() * ACount);
  for (int i = 0; i < ACount; ++i) s += APiece;
  return s;
}

QString Numbered(const QString& APattern, int ACount)
{
  QString s;
  for (int i = 0; i < ACount; ++i) s += APattern.arg(i);
  return s;
}

THtmlResolvedStyle Apply(const QString& ABlock)
{
  THtmlResolvedStyle s;
  ApplyCssDeclarations(s, ABlock, 800, 600, cssPhaseAll);
  return s;
}

int RuleCount(const QString& ASheet)
{
  THtmlCssStylesheet sheet;
  ParseStylesheetText({&sheet, 800, 800, 0}, ASheet);
  return int(sheet.Rules().size());
}

// The JSON line of the element with id "t" after the whole pipeline (extraction, comments,
// sheet, cascade).
QString StyleOfT(const QString& ACss, const QString& AStyleAttr = QString())
{
  const QString html = u"<style>"_s + ACss + u"</style><p id=t style=\""_s + AStyleAttr + u"\">x</p>"_s;
  for (const QString& line : HtmlComputedStylesOfDocument(html, 800).split(u'\n'))
    if (line.contains(QLatin1String("\"id\":\"t\""))) return line;
  return QString();
}

TEST(CssHostile, UnclosedCommentsStringsAndBlocks)
{
  const struct {
    const char* Name;
    QString Css;
    int Rules;
  } rows[] = {
      // Quotes are not followed between rules; the block still ends at its brace.
      {"StringToEnd", u"p { font-family: \"a; } q { color: blue }"_s, 2},
      {"BlockToEnd", u"p { color: red; q { color: blue"_s, 1},
      // A brace ends the block even inside an open parenthesis.
      {"OpenParenToEnd", u"p { width: calc(1px + (2px } q { x: y }"_s, 2},
      {"AtRuleToEnd", u"@media screen { p { color: red }"_s, 1},
      {"OnlyBraces", Repeat(u"{"_s, 1000) + Repeat(u"}"_s, 10), 0},
      {"OnlyClosers", Repeat(u"}"_s, 1000) + u"p { color: red }"_s, 1},
  };
  for (const auto& r : rows) EXPECT_LE(RuleCount(r.Css), r.Rules) << r.Name;
  EXPECT_TRUE(StyleOfT(u"#t { color: red } /* #t { color: blue }"_s).contains(QLatin1String("rgb(255, 0, 0)")));
  // Nothing after an unclosed string reaches the sheet, and what came before still applies.
  EXPECT_TRUE(StyleOfT(u"#t { color: red } #t { font-family: 'x; color: blue }"_s).contains(QLatin1String("rgb(255, 0, 0)")));
  EXPECT_TRUE(Apply(u"color: red; font-family: \"x; color: blue"_s).FontColor == ParseCssColorValue(u"red", 0));
}

TEST(CssHostile, HugeValuesAndCounts)
{
  // A 1 MB value is read and dropped, the declarations around it still apply.
  const QString big = Repeat(u"a"_s, 1 << 20);
  THtmlResolvedStyle s = Apply(u"color: red; font-family: "_s + big + u"; width: "_s + big + u"; margin-left: 3px"_s);
  EXPECT_EQ(s.FontColor, ParseCssColorValue(u"red", 0));
  EXPECT_EQ(s.MarginLeft, 3);
}

TEST(CssHostile, ManyDeclarations)
{
  THtmlResolvedStyle s;
  // 10^4 declarations in one block: the last one wins.
  s = Apply(Numbered(u"margin-left: %1px; "_s, 10000));
  EXPECT_EQ(s.MarginLeft, 9999);
  // 10^4 custom properties, each read back.
  s = Apply(Numbered(u"--v%1: %1px; "_s, 10000) + u"margin-left: var(--v9876)"_s);
  EXPECT_EQ(s.MarginLeft, 9876);
}

TEST(CssHostile, ManyRules)
{
  // 10^5 rules in one sheet.
  EXPECT_EQ(RuleCount(Numbered(u".c%1 { margin-left: 1px }\n"_s, 100000)), 100000);
}

TEST(CssHostile, ManyRulesInDocument)
{
  EXPECT_TRUE(StyleOfT(Numbered(u".c%1 { color: blue }\n"_s, 10000) + u"#t { color: red }"_s).contains(QLatin1String("rgb(255, 0, 0)")));
}

TEST(CssHostile, DeepCalcNesting)
{
  const int depth = 10000;
  const QString calc = Repeat(u"calc("_s, depth) + u"1px"_s + Repeat(u")"_s, depth);
  EXPECT_EQ(ParseCssLength(calc, -1, 100, 16), -1);
  EXPECT_EQ(ParseCssLength(Repeat(u"calc("_s, depth), -1, 100, 16), -1);
  // min() nested past the bound gives the fallback; shallow nesting still reads.
  EXPECT_EQ(ParseCssLength(Repeat(u"min(1px, "_s, depth) + u"2px"_s + Repeat(u")"_s, depth), -1, 100, 16), -1);
  EXPECT_EQ(ParseCssLength(Repeat(u"min(3px, "_s, 10) + u"2px"_s + Repeat(u")"_s, 10), -1, 100, 16), 2);
  // The unreadable declaration leaves the earlier value.
  EXPECT_EQ(Apply(u"margin-left: 5px; margin-left: "_s + calc).MarginLeft, 5);
}

TEST(CssHostile, DeepVarNesting)
{
  const int depth = 10000;
  THtmlResolvedStyle s;
  // var( nested 10^4 deep: beyond the bound the reference resolves to nothing.
  const QString vars = Repeat(u"var(--a, "_s, depth) + u"4px"_s + Repeat(u")"_s, depth);
  THtmlResolvedStyle r;
  EXPECT_EQ(ResolveCssVarReferences(vars, r), u""_s);
  s = Apply(u"margin-left: 5px; margin-left: "_s + vars);
  EXPECT_EQ(s.MarginLeft, 5);
  // Within the bound the innermost fallback is reached.
  EXPECT_EQ(Apply(u"margin-left: 5px; margin-left: "_s + Repeat(u"var(--a, "_s, 20) + u"4px"_s + Repeat(u")"_s, 20)).MarginLeft, 4);
}

TEST(CssHostile, LongVarChain)
{
  const int depth = 10000;
  THtmlResolvedStyle s;
  // A chain of 10^4 custom properties each referring to the next.
  QString chain;
  for (int i = 0; i < depth; ++i) chain += QStringLiteral("--p%1: var(--p%2); ").arg(i).arg(i + 1);
  // Each value is resolved when set: the names after it are not defined yet, so --p0 is empty
  // and the margin keeps its value.
  s = Apply(chain + u"--p10000: 7px; margin-left: 2px; margin-left: var(--p0)"_s);
  EXPECT_EQ(s.MarginLeft, 2);
  // Set from the far end, every link already holds the resolved value.
  QString backwards = u"--p10000: 7px; "_s;
  for (int i = depth; i-- > 0;) backwards += QStringLiteral("--p%1: var(--p%2); ").arg(i).arg(i + 1);
  EXPECT_EQ(Apply(backwards + u"margin-left: 2px; margin-left: var(--p0)"_s).MarginLeft, 7);
}

TEST(CssHostile, VarCyclesResolveToNothing)
{
  const struct {
    const char* Name;
    QString Block;
    float MarginLeft;
  } rows[] = {
      // Custom properties are substituted when set, so a reference to itself reads the value
      // before (or the fallback) and no cycle is stored: an empty value leaves the margin.
      {"Self", u"--a: var(--a); margin-left: var(--a)"_s, 9},
      {"Pair", u"--a: var(--b); --b: var(--a); margin-left: var(--a)"_s, 9},
      {"SelfWithFallback", u"--a: var(--a, 3px); margin-left: var(--a)"_s, 3},
      {"Doubling", u"--a: var(--a) var(--a); margin-left: var(--a)"_s, 9},
      {"Fanout", Numbered(u"--x%1: var(--x%1) var(--x%1) var(--x%1) var(--x%1); "_s, 1) + u"margin-left: var(--x0)"_s, 9},
  };
  for (const auto& r : rows) EXPECT_EQ(Apply(u"margin-left: 9px; "_s + r.Block).MarginLeft, r.MarginLeft) << r.Name;
  // A fan-out of references doubling at each level stays bounded in size.
  QString fan;
  for (int i = 0; i < 40; ++i) fan += QStringLiteral("--f%1: var(--f%2) var(--f%2); ").arg(i).arg(i + 1);
  THtmlResolvedStyle s;
  ApplyCssDeclarations(s, fan + u"--f40: x;"_s, 800, 600, cssPhaseAll);
  QString v;
  ASSERT_TRUE(TryGetCustomProperty(s, u"--f0", v));
  EXPECT_LT(v.size(), 1 << 22);
  EXPECT_LT(ResolveCssVarReferences(u"var(--f0)", s).size(), 1 << 22);
}

TEST(CssHostile, LongSelectorsAndMediaLists)
{
  // A selector of 10^4 compounds: parsed, matched against the element, not applied.
  QString sel;
  for (int i = 0; i < 10000; ++i) sel += u"div "_s;
  EXPECT_EQ(RuleCount(sel + u"p { color: blue }"_s), 1);
  EXPECT_FALSE(StyleOfT(sel + u"#t { color: blue }"_s).contains(QLatin1String("rgb(0, 0, 255)")));
  QString chained = Repeat(u".a"_s, 10000);
  EXPECT_FALSE(StyleOfT(chained + u" { color: blue }"_s).contains(QLatin1String("rgb(0, 0, 255)")));
  EXPECT_EQ(RuleCount(Repeat(u"p, "_s, 10000) + u"p { color: blue }"_s), 10001);

  // @media with 10^4 queries, the last one true.
  const QString queries = Repeat(u"(min-width: 99999px), "_s, 10000) + u"(min-width: 1px)"_s;
  EXPECT_EQ(RuleCount(u"@media "_s + queries + u" { p { color: red } }"_s), 1);
  EXPECT_EQ(RuleCount(u"@media "_s + Repeat(u"(min-width: 99999px) and "_s, 10000) + u"screen { p { color: red } }"_s), 0);
  // Blocks nest at most 32 deep; the rules below are dropped.
  EXPECT_EQ(RuleCount(Repeat(u"@media screen { "_s, 10000) + u"p { color: red }"_s), 0);
  EXPECT_EQ(RuleCount(Repeat(u"@media screen { "_s, 20) + u"p { color: red }"_s), 1);
}

TEST(CssHostile, MalformedColoursAndNumbers)
{
  // What each declaration leaves after margin-left 5px, font-size 20px and width 7px: the
  // fallbacks of the readers (margin and font size keep their value, width falls back to 0). A
  // number has no exponent, so 1e999px reads as 1 of an unknown unit, which counts as pixels;
  // font sizes are held to 1..144.
  const struct {
    const char* Name;
    const char16_t* Length;
    float Read;  // ParseCssLength with fallback -1
    float MarginLeft, FontSize, Width;
  } lengths[] = {{"HugeExponent", u"1e999px", 1, 1, 1, 1},
                 {"NegHugeExponent", u"-1e999px", -1, -1, 1, -1},
                 {"NaN", u"NaN", -1, 5, 20, 0},
                 {"NaNPx", u"nanpx", -1, 5, 20, 0},
                 {"Infinity", u"infinitypx", -1, 5, 20, 0},
                 {"DashDash", u"--", -1, 5, 20, 0},
                 {"Dot", u".px", -1, 5, 20, 0},
                 {"Signs", u"+-1px", -1, 5, 20, 0},
                 {"Exponent", u"1e", 1, 1, 1, 1},
                 // Past the range of a float: no number.
                 {"ManyDigits", u"1111111111111111111111111111111111111111111111111px", -1, 5, 20, 0},
                 // calc() adds the leading numbers of its terms.
                 {"CalcHuge", u"calc(1e38px + 1e38px + 1e38px)", 3, 3, 3, 3},
                 {"CalcNaN", u"calc(NaN * 1px)", -1, 5, 20, 0}};
  for (const auto& r : lengths) {
    EXPECT_EQ(ParseCssLength(r.Length, -1, 100, 16), r.Read) << r.Name;
    const QString v = QString::fromUtf16(r.Length);
    const THtmlResolvedStyle s =
        Apply(u"margin-left: 5px; font-size: 20px; width: 7px; margin-left: "_s + v + u"; font-size: "_s + v + u"; width: "_s + v);
    EXPECT_EQ(s.MarginLeft, r.MarginLeft) << r.Name;
    EXPECT_EQ(s.FontSize, r.FontSize) << r.Name;
    EXPECT_EQ(s.WidthPx, r.Width) << r.Name;
  }
  EXPECT_EQ(ParseCssNumber(u"1e999", -1), -1);
  EXPECT_EQ(ParseCssNumber(u"NaN", -1), -1);
  EXPECT_EQ(ParseCssNumber(u"--", -1), -1);

  const char16_t* colours[] = {u"#",          u"#12345",   u"#1234567890", u"rgb(",         u"rgb(1e999, 0, 0)",
                               u"rgb(NaN,0,0)", u"rgba(0,0,0,1e999)", u"hsl(1e999, 50%, 50%)", u"hsl(NaN, NaN%, 1%)",
                               u"rgb(((((", u"--",        u"rgb(-1e999%, 0, 0)", u"rgb(1,2,3,4,5,6)"};
  // None is a colour (an out-of-range number makes one unreadable): each gives the fallback,
  // and a colour set before stays.
  for (const char16_t* c : colours) {
    EXPECT_EQ(ParseCssColorValue(c, 0x12345678), 0x12345678u) << QString::fromUtf16(c).toStdString();
    EXPECT_EQ(Apply(u"color: rgb(1, 2, 3); color: "_s + QString::fromUtf16(c)).FontColor, ParseCssColorValue(u"rgb(1, 2, 3)", 0))
        << QString::fromUtf16(c).toStdString();
  }
}

// The engine offers no count of its work, so the hostile inputs' growth is read from the sizes of
// their results: at n and 2n each holds about twice as much (nothing dropped past a count, nothing
// repeated). Their times at n and 2n are bench/CssHostileScaling's.
TEST(CssHostile, ResultsGrowWithTheInput)
{
  const struct {
    const char* Name;
    std::function<qsizetype(int)> Size;
  } rows[] = {
      {"CustomProperties", [](int n) { return Apply(Numbered(u"--v%1: %1px; "_s, n)).CustomPropertyNames.size(); }},
      {"CustomPropertyChain",
       [](int n) {
         QString chain;
         for (int i = n; i-- > 0;) chain += QStringLiteral("--p%1: var(--p%2, %1px); ").arg(i).arg(i + 1);
         return Apply(chain).CustomPropertyNames.size();
       }},
      {"Rules", [](int n) { return qsizetype(RuleCount(Numbered(u".c%1 { margin-left: 1px }\n"_s, n))); }},
      {"SelectorList", [](int n) { return qsizetype(RuleCount(Repeat(u"p, "_s, n) + u"p { color: blue }"_s)); }},
      {"LongSelector",
       [](int n) {
         THtmlCssStylesheet sheet;
         ParseStylesheetText({&sheet, 800, 800, 0}, Repeat(u"div "_s, n) + u"p { color: blue }"_s);
         return sheet.Rules().isEmpty() ? qsizetype(0) : sheet.Rules().front().Selector.size();
       }},
      {"RulesInMediaLists",
       [](int n) { return qsizetype(RuleCount(Numbered(u"@media (min-width: 99999px), (min-width: 1px) { .c%1 { color: red } }\n"_s, n))); }},
      {"ElementsUnderManyRules",
       [](int n) {
         const QString html = u"<style>"_s + Numbered(u".c%1 { color: blue }\n"_s, n) + u"</style>"_s + Numbered(u"<p class=c%1>x</p>"_s, n);
         return HtmlComputedStylesOfDocument(html, 800).count(u'\n');
       }},
  };
  const int n = 4000;
  for (const auto& r : rows) {
    const double once = double(r.Size(n)), twice = double(r.Size(2 * n));
    ASSERT_GT(once, 0) << r.Name;
    EXPECT_NEAR(twice / once, 2.0, 0.1) << r.Name << ": " << once << " at n, " << twice << " at 2n";
  }
}

// Many openings that never close, and references that multiply at every level: work stays
// linear in the input, and a resolution stays bounded in size.
TEST(CssHostile, UnclosedOpeningsAndMultiplyingReferences)
{
  const QString urls = QString("url(").repeated(200000);
  EXPECT_EQ(ExtractCssUrl(urls), "");
  EXPECT_EQ(ExtractCssUrl(urls + "\nurl(x)"), "x");
  EXPECT_EQ(ExtractCssUrl("url(" + QString(" ").repeated(400000)), "");
  TAlphaColor c = 0;
  EXPECT_FALSE(FindColorInValue(QString("rgb(").repeated(200000), 7, c));
  EXPECT_EQ(c, 7u);
  EXPECT_EQ(ParseCssColorValue("linear-gradient(" + QString("rgba(").repeated(200000), 7), 7u);
  THtmlTransformSummary t;
  EXPECT_FALSE(TryParseTransform(QString("translate(").repeated(100000), t));
  float angle = 0;
  QList<THtmlLinearGradientStop> stops;
  EXPECT_TRUE(ParseCssLinearGradient("linear-gradient(red " + QString("1").repeated(200000) + "x, blue)", angle, stops));

  // Each value names the next one twelve times; the last four are kept as text when stored.
  THtmlResolvedStyle s;
  const QString twelve = [] {
    QString r;
    for (int i = 0; i < 12; ++i) r += "var(--v) ";
    return r;
  }();
  s.CustomPropertyNames << "--v";
  s.CustomPropertyValues << twelve;
  const QString resolved = ResolveCssVarReferences(twelve, s);
  EXPECT_LE(resolved.size(), 2 * (1 << 20));
}

}  // namespace
