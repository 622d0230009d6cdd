// deps: fv_html_css fv_html_dom Qt6::Gui
// The computed style of every element of the pages named on the command line (their linked
// sheets put inline, as the engine reads style elements only), cold (every page at a width the
// parsed-sheet cache has not seen) and warm (one width, after a warm-up pass), against
// QTextDocument::setHtml of the same page texts, Qt's own HTML and CSS import, in this program,
// and, when chromium is on PATH, Chromium's style recalculation of the same pages: each page in a
// frame, a class on the root element toggled that a descendant rule depends on, which makes every
// element's style recalculated, then every element's computed style read, timed in the page (best of three per page, summed; 0 without chromium).
// Prints "cold warm qtextdocument elements chromium" in seconds.

#include "bench/FvBenchHtml.h"
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <vector>

namespace {

size_t StyleAll(const QString& AHtml, float AWidth)
{
  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument(AHtml);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(AHtml, AWidth);
  THtmlResolvedStyle base;
  base.WidthPx = AWidth;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  size_t n = 0;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    if (node->Kind == hnElement) {
      THtmlResolvedStyle s;
      if (map.TryGetStyle(node, base, s)) n += size_t(s.FontSize > 0) + 1;
    }
    for (const auto& c : node->Children) stack.push_back(c.get());
  }
  return n;
}

// Seconds Chromium spends on style recalculation of the pages, or 0 when it cannot run.
double ChromiumRecalcSeconds(const std::vector<QString>& APages)
{
  return FvBenchChromiumSeconds(
      APages, 1024,
      QStringLiteral("const all = [...d.getElementsByTagName('*')];"
                     " const s = d.createElement('style'); s.textContent = '.fv-bench * { --fv-bench: 1 }'; d.head.appendChild(s);"
                     " for (const e of all) getComputedStyle(e).color;"
                     " let best = 1e30;"
                     " for (let k = 0; k < 3; ++k) { const t0 = performance.now(); d.documentElement.classList.toggle('fv-bench'); let n = 0;"
                     "  for (const e of all) n += getComputedStyle(e).color.length;"
                     "  best = Math.min(best, performance.now() - t0); }"
                     " total += best / 1000;"));
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<QString> pages;
  for (int i = 1; i < argc; ++i)
    pages.push_back(FvBenchReadPage(argv[i]));
  if (pages.empty()) {
    std::fprintf(stderr, "usage: CascadeHtml FILE...\n");
    return 2;
  }
  size_t sink = 0;
  // Cold: a width never used before for every page of every pass, so each sheet is parsed anew.
  const double cold = FvBenchBestOfThree([&](int k) {
    for (size_t i = 0; i < pages.size(); ++i) sink += StyleAll(pages[i], float(2000 + 10000 * k + int(i)));
  });
  for (const QString& p : pages) sink += StyleAll(p, 1024);  // warm-up
  const double warm = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) sink += StyleAll(p, 1024);
  });
  const double qt = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) {
      QTextDocument doc;
      doc.setHtml(p);
      sink += size_t(doc.blockCount());
    }
  });
  const double chromium = ChromiumRecalcSeconds(pages);
  std::printf("%.4f %.4f %.4f %zu %.4f\n", cold, warm, qt, sink, chromium);
  return 0;
}
