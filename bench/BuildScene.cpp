// deps: fv_html_scene fv_html_layout fv_html_kernel Qt6::Gui
// The paint scene of the pages named on the command line (their linked sheets put inline): HTML
// to layout blocks, the layout kernel and the paint items at 800 px, cold (every page at a width
// no pass has used, so no parsed sheet or layout is reused) and warm (at 800 px after a filling
// pass), against QTextDocument laying out the same page texts (setHtml, setTextWidth(800),
// documentLayout()->documentSize()) in this program; and, when chromium is on PATH, Chromium's
// forced layout of the same pages in 800 px frames, timed in the page (best of three per page,
// summed; 0 without chromium). Prints "cold warm qtextdocument items chromium" in seconds.

#include "bench/FvBenchHtml.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <vector>

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<QString> pages;
  for (int i = 1; i < argc; ++i) pages.push_back(FvBenchReadPage(argv[i]));
  if (pages.empty()) {
    std::fprintf(stderr, "usage: BuildScene FILE...\n");
    return 2;
  }
  size_t sink = 0, items = 0;
  // Widths a hundredth of a pixel apart are new keys to every cache and lay out alike.
  const double cold = FvBenchBestOfThree([&](int k) {
    for (const QString& p : pages) sink += size_t(BuildHtmlPaintScene(p, 800.01f + 0.01f * float(k)).Items.size());
  });
  for (const QString& p : pages) items += size_t(BuildHtmlPaintScene(p, 800).Items.size());  // fills the caches
  const double warm = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) sink += size_t(BuildHtmlPaintScene(p, 800).Items.size());
  });
  const double qt = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) {
      QTextDocument doc;
      doc.setHtml(p);
      doc.setTextWidth(800);
      sink += size_t(doc.documentLayout()->documentSize().height());
    }
  });
  const double chromium = FvBenchChromiumSeconds(
      pages, 800,
      QStringLiteral("d.body.offsetHeight; let best = 1e30;"
                     " for (let k = 0; k < 3; ++k) { d.documentElement.style.width = (799 - k) + 'px'; d.body.offsetHeight;"
                     "  d.documentElement.style.width = ''; const t0 = performance.now(); let n = d.body.offsetHeight;"
                     "  best = Math.min(best, performance.now() - t0); }"
                     " total += best / 1000;"));
  std::printf("%.4f %.4f %.4f %zu %.4f\n", cold, warm, qt, items + (sink & 0), chromium);
  return 0;
}
