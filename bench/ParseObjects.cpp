// deps: fv_pdf_core
// Tokenises and parses every top-level object of a PDF file: each "N G obj" header is found
// by a byte scan and read with ParseIndirect. Objects inside object streams are not opened
// (that needs the stream filters). Prints the number of objects parsed.
#include "pdf/core/Folvane.Parser.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

bool IsWhite(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Start of the "N G" before the "obj" at APos, or -1.
int32_t HeaderStart(const uint8_t* B, int32_t APos)
{
  int32_t q = APos;
  if (q == 0 || !IsWhite(B[q - 1])) return -1;
  while (q > 0 && IsWhite(B[q - 1])) --q;
  if (q == 0 || !IsDigit(B[q - 1])) return -1;
  while (q > 0 && IsDigit(B[q - 1])) --q;
  if (q == 0 || !IsWhite(B[q - 1])) return -1;
  while (q > 0 && IsWhite(B[q - 1])) --q;
  if (q == 0 || !IsDigit(B[q - 1])) return -1;
  while (q > 0 && IsDigit(B[q - 1])) --q;
  return q;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: ParseObjects FILE.pdf\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const QByteArray data = file.readAll();
  const auto* b = reinterpret_cast<const uint8_t*>(data.constData());

  TpdfLexer lexer(data);
  TpdfParser parser(&lexer);
  long objects = 0, streams = 0, failures = 0;
  int32_t p = PdfFindBytes(data, "obj", 0);
  while (p >= 0) {
    const int32_t start = HeaderStart(b, p);
    int32_t next = p + 3;
    if (start >= 0) {
      lexer.SetPosition(start);
      int32_t num = 0, gen = 0;
      try {
        const std::unique_ptr<TpdfObject> obj = parser.ParseIndirect(num, gen);
        ++objects;
        if (obj->Kind() == okStream) ++streams;
        // Continue after the object, so that stream data is not scanned for headers.
        next = std::max(next, lexer.Position());
      } catch (const EpdfError&) {
        ++failures;
      }
    }
    p = PdfFindBytes(data, "obj", next);
  }
  std::printf("%ld objects (%ld streams), %ld unreadable headers\n", objects, streams, failures);
  return 0;
}
