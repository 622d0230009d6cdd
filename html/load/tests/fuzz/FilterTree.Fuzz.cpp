// libFuzzer harness of the visibility filter's tree: the bytes are a page (UTF-8), filtered at a
// width the first byte picks. Whenever the filter hands over a tree in place of a second parse,
// it must be node for node the tree a lean parse of the written text gives, and the text must be
// the plain filter's; a difference is printed and aborts. Nothing may raise. The layout's style
// map of the tree with the filter's warm sheet and notes must be the map without the notes.
#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include "html/load/tests/FvHtml.TreeDifference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The map the layout builds over the filter's tree with its sheet, the notes dropped first
// unless AWithNotes.
void BuildMap(const THtmlFilteredDocument& AFiltered, float AWidth, bool AWithNotes, THtmlComputedStyleMap& AMap)
{
  std::vector<THtmlStyleNote> notes = AFiltered.Sheet->TakeStyleNotes(AFiltered.Tree.get());
  if (AWithNotes) AFiltered.Sheet->KeepStyleNotes(AFiltered.Tree.get(), std::move(notes));
  THtmlResolvedStyle base = DefaultResolvedStyle();
  base.WidthPx = AWidth;
  AMap.Build(AFiltered.Tree.get(), base, AFiltered.Sheet.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize > 1 << 18) return 0;
  const float width = ASize > 0 && AData[0] % 2 ? 320.0f : 1024.0f;
  const QString page = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  const THtmlFilteredDocument filtered = ApplyViewportVisibilityFilterWithTree(page, width);
  if (filtered.Html != ApplyViewportVisibilityFilter(page, width)) {
    std::fprintf(stderr, "the filter wrote another text beside its tree\n");
    std::abort();
  }
  if (!filtered.Tree) return 0;
  const QString difference = HtmlTreeDifference(*filtered.Tree, *ParseHtmlTree(filtered.Html));
  if (!difference.isEmpty()) {
    std::fprintf(stderr, "filter tree differs from the parse at %s\n", qPrintable(difference));
    std::abort();
  }
  const THtmlFilteredDocument again = ApplyViewportVisibilityFilterWithTree(page, width);
  THtmlComputedStyleMap noted, plain;
  BuildMap(filtered, width, true, noted);
  BuildMap(again, width, false, plain);
  std::vector<std::pair<const THtmlNode*, const THtmlNode*>> todo{{filtered.Tree.get(), again.Tree.get()}};
  while (!todo.empty()) {
    const auto [a, b] = todo.back();
    todo.pop_back();
    const THtmlResolvedStyleKeySeed *seedA = nullptr, *seedB = nullptr;
    const THtmlResolvedStyle* styleA = a->Kind == hnElement ? noted.Find(a, seedA) : nullptr;
    const THtmlResolvedStyle* styleB = a->Kind == hnElement ? plain.Find(b, seedB) : nullptr;
    if (a->Children.size() != b->Children.size() || (styleA && !(styleB && *styleA == *styleB)) || (seedA != nullptr) != (seedB != nullptr) ||
        (seedA && (seedA->A != seedB->A || seedA->B != seedB->B))) {
      std::fprintf(stderr, "the style map with the filter's notes differs at <%s>\n", qPrintable(a->TagName));
      std::abort();
    }
    for (size_t i = 0; i < a->Children.size(); ++i) todo.push_back({a->Children[i].get(), b->Children[i].get()});
  }
  return 0;
}
