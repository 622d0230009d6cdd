// deps: fv_html_dom Qt6::Core
// Parses every file named on the command line as a document and as a lean tree and
// serialises each document, all in memory after one warm-up pass. Prints the best of three
// wall times in seconds: the three jobs together (each parsed document freed before the next
// page), then each job alone (document parse with the tree freed, lean parse with the tree
// freed, serialisation of documents parsed beforehand), then a checksum. With --parse-only it
// times the document parse alone (the work parse5 does in the reference run).

#include "bench/FvBench.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One warm-up pass, then the best of three.
double BestOfThree(const std::function<void()>& ARun)
{
  ARun();
  double Best = 1e30;
  for (int K = 0; K < 3; ++K) {
    const auto T0 = std::chrono::steady_clock::now();
    ARun();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
  }
  return Best;
}

}  // namespace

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
  const double Document = BestOfThree([&] {
    for (const QString& Html : Pages) Sink += THtmlDomDocument::Parse(Html)->Root()->Children.size();
  });
  if (ParseOnly) {
    std::printf("%.4f %zu\n", Document, Sink);
    return 0;
  }
  const double Total = BestOfThree([&] {
    for (const QString& Html : Pages) {
      const auto Doc = THtmlDomDocument::Parse(Html);
      Sink += Doc->Root()->Children.size();
      Sink += ParseHtmlTree(Html)->Children.size();
      Sink += size_t(NodeToHtml(Doc->Root()).size());
    }
  });
  const double Lean = BestOfThree([&] {
    for (const QString& Html : Pages) Sink += ParseHtmlTree(Html)->Children.size();
  });
  std::vector<std::unique_ptr<THtmlDomDocument>> Docs;
  Docs.reserve(Pages.size());
  for (const QString& Html : Pages) Docs.push_back(THtmlDomDocument::Parse(Html));
  const double Serialise = BestOfThree([&] {
    for (const auto& Doc : Docs) Sink += size_t(NodeToHtml(Doc->Root()).size());
  });
  std::printf("%.4f %.4f %.4f %.4f %zu\n", Total, Document, Lean, Serialise, Sink);
  return 0;
}
