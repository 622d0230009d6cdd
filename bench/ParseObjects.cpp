// deps: fv_pdf_core
// Tokenises and parses every object of a PDF file: each "N G obj" header is found by a byte
// scan and read with ParseIndirect, and the objects inside object streams are decoded and
// parsed too. Prints the number of objects parsed.
#include "bench/FvBench.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Parser.h"

#include <algorithm>
#include <cstdio>

namespace {

// Parses the objects packed into an object stream; returns how many were read.
long ParseObjectStream(TpdfStream* AStream)
{
  const QByteArray data = PdfDecodeStreamData(AStream);
  const int64_t count = AStream->Dict()->IntValue(QStringLiteral("N"), 0);
  const int64_t first = AStream->Dict()->IntValue(QStringLiteral("First"), 0);
  if (count <= 0 || first < 0 || first >= data.size()) return 0;
  TpdfLexer header(data, 0, int32_t(first));
  TpdfLexer body(data, 0, -1);
  TpdfParser parser(&body);
  long parsed = 0;
  for (int64_t i = 0; i < count; ++i) {
    const TpdfToken num = header.NextToken();
    const TpdfToken off = header.NextToken();
    if (num.Kind != tkNumber || off.Kind != tkNumber) break;
    if (off.IntValue < 0 || first + off.IntValue >= data.size()) continue;
    body.SetPosition(int32_t(first + off.IntValue));
    if (parser.ParseObject()) ++parsed;
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: ParseObjects FILE.pdf\n");
    return 2;
  }
  const QByteArray data = FvBenchReadFile(argv[1]);

  TpdfLexer lexer(data);
  TpdfParser parser(&lexer);
  long objects = 0, streams = 0, failures = 0, packed = 0;
  int32_t p = PdfFindBytes(data, "obj", 0);
  while (p >= 0) {
    const int32_t start = FvBenchObjHeaderStart(data, p);
    int32_t next = p + 3;
    if (start >= 0) {
      lexer.SetPosition(start);
      int32_t num = 0, gen = 0;
      try {
        const std::unique_ptr<TpdfObject> obj = parser.ParseIndirect(num, gen);
        ++objects;
        if (obj->Kind() == okStream) {
          ++streams;
          auto* stream = static_cast<TpdfStream*>(obj.get());
          if (stream->Dict()->IsType(QStringLiteral("ObjStm"))) packed += ParseObjectStream(stream);
        }
        // Continue after the object, so that stream data is not scanned for headers.
        next = std::max(next, lexer.Position());
      } catch (const EpdfError&) {
        ++failures;
      }
    }
    p = PdfFindBytes(data, "obj", next);
  }
  std::printf("%ld objects (%ld streams), %ld in object streams, %ld unreadable headers\n", objects,
              streams, packed, failures);
  return 0;
}
