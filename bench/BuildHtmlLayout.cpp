// deps: fv_html_layout fv_html_css fv_html_dom Qt6::Gui
// The layout blocks of the pages named on the command line (their linked sheets put inline, as
// the builder reads style elements only): cold (BuildHtmlLayout at a width no pass has used, so
// no parsed sheet is reused) and through the layout cache (after a filling pass), against
// QTextDocument::setHtml followed by its layout (documentLayout()->documentSize()) on the same page texts at the
// same width, in this program. The cache holds what its bounds allow (64 MiB of block arrays,
// far less than the set's), so a pass in page order over all pages finds none of them: the
// pages it still holds after the filling pass are timed apart, cold and cached. Prints
// "cold cached qtextdocument blocks entries held-cold held-cached MiB-of-all-arrays", times in
// seconds, best of three.

#include "bench/FvBenchHtml.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <vector>

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<QString> pages;
  for (int i = 1; i < argc; ++i)
    pages.push_back(FvBenchReadPage(argv[i]));
  if (pages.empty()) {
    std::fprintf(stderr, "usage: BuildHtmlLayout FILE...\n");
    return 2;
  }
  size_t sink = 0;
  int64_t allBytes = 0;
  // A throw-away pass so both sides start with code and allocator warm.
  for (const QString& p : pages) {
    const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(p, 1024, 0, QString());
    sink += size_t(blocks.size());
    allBytes += EstimateLayoutBlocksBytes(blocks);
  }
  const double cold = FvBenchBestOfThree([&](int k) {
    for (size_t i = 0; i < pages.size(); ++i) sink += size_t(BuildHtmlLayout(pages[i], float(2000 + 10000 * k + int(i)), 0, QString()).size());
  });
  ClearHtmlLayoutCache();
  for (const QString& p : pages) sink += size_t(BuildCachedHtmlLayout(p, 1024, 0, QString())->size());  // fills the cache
  const double cached = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) sink += size_t(BuildCachedHtmlLayout(p, 1024, 0, QString())->size());
  });
  const int entries = HtmlLayoutCacheStats().Entries;
  std::vector<const QString*> held;
  for (const QString& p : pages)
    if (HtmlLayoutCacheContains(LayoutCacheKey(p, QString(), 1024, 1024))) held.push_back(&p);
  const double heldCold = FvBenchBestOfThree([&](int k) {
    for (size_t i = 0; i < held.size(); ++i) sink += size_t(BuildHtmlLayout(*held[i], float(3000 + 10000 * k + int(i)), 0, QString()).size());
  });
  const double heldCached = FvBenchBestOfThree([&](int) {
    for (const QString* p : held) sink += size_t(BuildCachedHtmlLayout(*p, 1024, 0, QString())->size());
  });
  const double qt = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) {
      QTextDocument doc;
      doc.setTextWidth(1024);
      doc.setHtml(p);
      sink += size_t(doc.documentLayout()->documentSize().height());
    }
  });
  std::printf("%.4f %.4f %.4f %zu %d %.4f %.4f %.1f\n", cold, cached, qt, sink, entries, heldCold, heldCached, double(allBytes) / 1048576.0);
  return 0;
}
