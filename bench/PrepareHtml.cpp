// deps: fv_html_load fv_html_layout fv_html_css fv_html_dom
// The viewer's preparation of the pages named on the command line: PrepareHtmlDocument cold
// (the prepared-document and layout caches cleared before each page: the layout cache would
// otherwise answer the second and third passes), then the same page again from the cache,
// and the primary-content extraction of each page (the lenient path's reduction). The first two
// are the best of three passes over all pages; the extraction takes one pass, as the Readability
// run it is set against does (a pass takes most of a minute). Prints "cold cachehit extract
// pages" in seconds.

#include "bench/FvBench.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/load/FvHtml.PrimaryContent.h"

#include <chrono>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point AFrom) { return std::chrono::duration<double>(TClock::now() - AFrom).count(); }

template <typename TPass>
double BestOfThree(TPass APass)
{
  double Best = 1e300;
  for (int I = 0; I < 3; ++I) {
    const TClock::time_point T = TClock::now();
    APass();
    Best = std::min(Best, Seconds(T));
  }
  return Best;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: PrepareHtml PAGE...\n");
    return 2;
  }
  std::vector<QString> Pages;
  for (int I = 1; I < argc; ++I) Pages.push_back(QString::fromUtf8(FvBenchReadFile(argv[I])));
  const THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(1024);
  size_t Sink = 0;
  double Hit = 1e300;
  const double Cold = BestOfThree([&] {
    double HitPass = 0;
    for (const QString& P : Pages) {
      ClearPreparedDocumentCache();
      ClearHtmlLayoutCache();
      Sink += PrepareHtmlDocument(P, Options).PreparedHtml.size();
      const TClock::time_point T = TClock::now();
      Sink += PrepareHtmlDocument(P, Options).PreparedHtml.size();
      HitPass += Seconds(T);
    }
    Hit = std::min(Hit, HitPass);
  });
  const TClock::time_point ExtractStart = TClock::now();
  for (const QString& P : Pages) Sink += size_t(ExtractPrimaryContent(P).size());
  const double Extract = Seconds(ExtractStart);
  // The cold figure above includes the cache-hit calls; take them out.
  std::printf("%.3f %.6f %.3f %zu\n", Cold - Hit, Hit, Extract, Pages.size());
  return Sink == 0 ? 1 : 0;
}
