// deps: fv_pdf_core
// Decodes the filter chain of every stream of a PDF file: the objects are found by scanning for
// "obj" headers and parsed with the object parser, each stream through PdfDecodeFilters.
// Prints the number of streams and the decoded bytes. Usage: InflateStreams <file.pdf>
#include "bench/FvBench.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Parser.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: InflateStreams <file.pdf>\n");
    return 2;
  }
  const QByteArray data = FvBenchReadFile(argv[1]);
  int64_t streams = 0, decoded = 0, failed = 0;
  for (int32_t p = PdfFindBytes(data, "obj", 0); p >= 0; p = PdfFindBytes(data, "obj", p + 3)) {
    const int32_t start = FvBenchObjHeaderStart(data, p);
    if (start < 0) continue;
    try {
      TpdfParser parser(data, start);
      int32_t num = 0, gen = 0;
      std::unique_ptr<TpdfObject> obj = parser.ParseIndirect(num, gen);
      if (auto* stream = PdfAs<TpdfStream>(obj.get())) {
        decoded += PdfDecodeStreamData(stream).size();
        ++streams;
        p = std::max(p, parser.Lexer()->Position() - 3);  // past the stream data
      }
    } catch (const EpdfError&) {
      ++failed;
    }
  }
  std::printf("%lld streams, %lld bytes decoded, %lld objects unreadable\n", static_cast<long long>(streams),
              static_cast<long long>(decoded), static_cast<long long>(failed));
  return 0;
}
