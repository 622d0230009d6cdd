// deps: fv_pdf_core
// Decodes the filter chain of every stream of a PDF file: the objects are found by scanning for
// "obj" headers and parsed with the object parser, each stream through PdfDecodeFilters.
// Prints the number of streams and the decoded bytes. Usage: InflateStreams <file.pdf>
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Parser.h"

#include <QFile>

#include <cctype>
#include <cstdio>

namespace {

// Start of the "n g obj" header whose keyword begins at AObj, or -1.
int32_t HeaderStart(const QByteArray& AData, int32_t AObj)
{
  const char* d = AData.constData();
  int32_t p = AObj;
  auto skipBack = [&](bool ADigits) {
    const int32_t before = p;
    while (p > 0 && (ADigits ? std::isdigit(uchar(d[p - 1])) : std::isspace(uchar(d[p - 1])))) --p;
    return p < before;
  };
  if (!skipBack(false) || !skipBack(true) || !skipBack(false) || !skipBack(true)) return -1;
  return p;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: InflateStreams <file.pdf>\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const QByteArray data = file.readAll();
  int64_t streams = 0, decoded = 0, failed = 0;
  for (int32_t p = PdfFindBytes(data, "obj", 0); p >= 0; p = PdfFindBytes(data, "obj", p + 3)) {
    const int32_t start = HeaderStart(data, p);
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
