// libFuzzer harness of the HTML document model: the bytes (UTF-8, lone surrogates and NULs
// as they come) are parsed as a document, as a lean tree and as a fragment; the document is
// serialised in all three forms and parsed again; the first line, when it is short, is used as
// a selector against every element. Nothing may raise.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Selectors.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Html = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const auto Doc = THtmlDomDocument::Parse(Html);
  const auto Lean = ParseHtmlTree(Html);
  const auto Fragment = ParseHtmlFragment(Html, Size % 2 ? QStringLiteral("td") : QStringLiteral("svg path"));
  (void)HtmlTreeToTestFormat(*Fragment);
  (void)Doc->ToHtmlForExport();
  (void)Doc->ToHtmlForDocumentExport();
  Doc->MarkModified();
  const auto Again = ParseHtmlNodes(Doc->ToHtml(), true);
  const QString Selector = Html.section(u'\n', 0, 0).left(200);
  std::vector<const THtmlNode*> Stack{Doc->Root()};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnElement) (void)MatchesCssSelector(Selector, N);
    if (N->Kind == hnText) (void)SplitEmojiTextRuns(N->Text);
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  (void)CalculateSelectorSpecificity(Selector);
  return 0;
}
