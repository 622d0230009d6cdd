// libFuzzer harness of the visibility filter's tree: the bytes are a page (UTF-8), filtered at a
// width the first byte picks. Whenever the filter hands over a tree in place of a second parse,
// it must be node for node the tree a lean parse of the written text gives, and the text must be
// the plain filter's; a difference is printed and aborts. Nothing may raise.
#include "html/dom/FvHtml.Parser.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include "html/load/tests/FvHtml.TreeDifference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
  return 0;
}
