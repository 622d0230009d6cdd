// deps: fv_html_dom Qt6::Core
// Parses every file named on the command line as a document and as a lean tree and
// serialises each document, all in memory after one warm-up pass; prints the best of three
// wall times in seconds. With --parse-only it times the document parse alone (the work parse5
// does in the reference run).

#include "bench/FvBench.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"

#include <chrono>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
  bool ParseOnly = false;
  std::vector<QString> Pages;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--parse-only") == 0) ParseOnly = true;
    else Pages.push_back(QString::fromUtf8(FvBenchReadFile(argv[I])));
  }
  if (Pages.empty()) {
    std::fprintf(stderr, "usage: ParseHtml [--parse-only] FILE...\n");
    return 2;
  }
  size_t Sink = 0;
  auto Run = [&]() {
    for (const QString& Html : Pages) {
      const auto Doc = THtmlDomDocument::Parse(Html);
      Sink += Doc->Root()->Children.size();
      if (ParseOnly) continue;
      Sink += ParseHtmlTree(Html)->Children.size();
      Sink += size_t(NodeToHtml(Doc->Root()).size());
    }
  };
  Run();  // warm
  double Best = 1e30;
  for (int K = 0; K < 3; ++K) {
    const auto T0 = std::chrono::steady_clock::now();
    Run();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
  }
  std::printf("%.4f %zu\n", Best, Sink);
  return 0;
}
