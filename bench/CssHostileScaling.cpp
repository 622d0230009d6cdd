// deps: fv_html_css fv_html_dom
// The style engine's hostile inputs (those of its hostile tests) at a size n and at 2n: the best
// of three wall times of each, and their ratio, which stays near 2 while the work is linear in
// the input (4 would be quadratic). Prints a line "name seconds(n) seconds(2n) ratio" per input,
// then "total seconds(2n) 2*seconds(n)" summed over all of them.
// Usage: CssHostileScaling [n]   (default 10000)
#include "bench/FvBenchHtml.h"
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssComputed.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssValues.h"

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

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

void Apply(const QString& ABlock)
{
  THtmlResolvedStyle s;
  ApplyCssDeclarations(s, ABlock, 800, 600, cssPhaseAll);
}

void Sheet(const QString& AText)
{
  THtmlCssStylesheet sheet;
  ParseStylesheetText({&sheet, 800, 800, 0}, AText);
}

struct TInput {
  const char* Name;
  // The input of size n, built outside the timing, and the work on it.
  std::function<QString(int)> Build;
  std::function<void(const QString&)> Work;
};

}  // namespace

int main(int argc, char** argv)
{
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const TInput inputs[] = {
      {"unclosed-comment", [](int k) { return u"p { color: red } /*"_s + Repeat(u"p { color: blue } "_s, k); }, Sheet},
      {"unclosed-blocks", [](int k) { return Repeat(u"p { color: red; "_s, k); }, Sheet},
      {"long-value", [](int k) { return u"color: red; font-family: "_s + Repeat(u"a"_s, 100 * k) + u"; margin-left: 3px"_s; }, Apply},
      {"declarations", [](int k) { return Numbered(u"margin-left: %1px; "_s, k); }, Apply},
      {"custom-properties", [](int k) { return Numbered(u"--v%1: %1px; "_s, k) + u"margin-left: var(--v1)"_s; }, Apply},
      {"rules", [](int k) { return Numbered(u".c%1 { margin-left: 1px }\n"_s, 10 * k); }, Sheet},
      {"calc-nesting", [](int k) { return Repeat(u"calc("_s, k) + u"1px"_s + Repeat(u")"_s, k); },
       [](const QString& AText) { ParseCssLength(AText, -1, 100, 16); }},
      {"var-nesting", [](int k) { return u"margin-left: "_s + Repeat(u"var(--a, "_s, k) + u"4px"_s + Repeat(u")"_s, k); }, Apply},
      {"var-chain",
       [](int k) {
         QString chain;
         for (int i = 0; i < k; ++i) chain += QStringLiteral("--p%1: var(--p%2); ").arg(i).arg(i + 1);
         return chain + u"margin-left: var(--p0)"_s;
       },
       Apply},
      {"long-selector", [](int k) { return Repeat(u"div "_s, k) + u"p { color: blue }"_s; }, Sheet},
      {"selector-list", [](int k) { return Repeat(u"p, "_s, k) + u"p { color: blue }"_s; }, Sheet},
      {"media-queries", [](int k) { return u"@media "_s + Repeat(u"(min-width: 99999px), "_s, k) + u"(min-width: 1px) { p { color: red } }"_s; },
       Sheet},
      {"malformed-colours", [](int k) { return Repeat(u"rgb(1e999, NaN, -- "_s, k); },
       [](const QString& AText) { ParseCssColorValue(AText, 0); }},
      {"elements-under-rules",
       [](int k) { return u"<style>"_s + Numbered(u".c%1 { color: blue }\n"_s, k) + u"</style>"_s + Numbered(u"<p class=c%1>x</p>"_s, k); },
       [](const QString& AText) { HtmlComputedStylesOfDocument(AText, 800); }},
  };
  double once = 0, twice = 0;
  for (const TInput& input : inputs) {
    const QString small = input.Build(n), large = input.Build(2 * n);
    const double a = FvBenchBestOfThree([&](int) { input.Work(small); });
    const double b = FvBenchBestOfThree([&](int) { input.Work(large); });
    once += a;
    twice += b;
    std::printf("%-22s %9.4f %9.4f %6.2f\n", input.Name, a, b, a > 0 ? b / a : 0.0);
  }
  std::printf("total %.4f %.4f\n", twice, 2 * once);
  return 0;
}
