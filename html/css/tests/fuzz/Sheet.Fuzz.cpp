// libFuzzer harness of style-sheet parsing: the bytes (UTF-8) are parsed as a sheet at two
// widths, every rule's declarations are applied to a record, and the sheet is cloned and its
// candidate index asked for a small element. Nothing may raise.
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/dom/FvHtml.Dom.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  static const auto Doc = ParseHtmlDocument(QStringLiteral("<p id=a class='b c'>x</p>"));
  const THtmlNode* Para = Doc->Root();
  while (Para && Para->TagName != u"p") Para = Para->Children.empty() ? nullptr : Para->Children.back().get();
  for (const float Width : {320.0f, 1920.0f}) {
    THtmlCssStylesheet Sheet;
    ParseStylesheetText({&Sheet, Width, Width, 0}, Text);
    THtmlResolvedStyle Style;
    for (const THtmlCssRule& Rule : Sheet.Rules()) ApplyCssDeclarations(Style, Rule.StyleText, Width, 600, cssPhaseAll);
    const auto Copy = Sheet.CloneRulesOnly();
    if (Para) (void)Copy->GetCandidateRuleIndexes(Para);
  }
  return 0;
}
