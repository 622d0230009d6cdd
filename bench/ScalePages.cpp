// deps: fv_pdf_convert fv_pdf_core
// Times what grows with the page count: "insert N" appends N empty pages to a new document,
// "text N" imports a text of N lines with a form feed after every tenth (N / 10 pages) and
// saves it. Prints the seconds; bench/cases/scale-*.sh fit the exponent over several N.
// Usage: ScalePages insert|text N
#include "pdf/convert/Folvane.ImagePages.h"
#include "pdf/core/Folvane.Document.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
  if (argc != 3 || (std::strcmp(argv[1], "insert") != 0 && std::strcmp(argv[1], "text") != 0)) {
    std::fprintf(stderr, "usage: ScalePages insert|text N\n");
    return 2;
  }
  const int n = std::atoi(argv[2]);
  const bool text = std::strcmp(argv[1], "text") == 0;
  QString input;
  if (text) {
    for (int i = 0; i < n; ++i) {
      input += QStringLiteral("Zeile %1 mit etwas Text, damit die Seite nicht leer bleibt.\n").arg(i + 1);
      if (i % 10 == 9) input += QChar(0x0C);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  TpdfDocument doc;
  doc.SetMaxPages(0);
  if (text) {
    PdfImportText(doc, input, 11, 1);
    doc.SaveToBytes();
  } else {
    for (int i = 0; i < n; ++i) doc.InsertPage(-1, TpdfRect{0, 0, 595, 842});
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d\n", secs, doc.PageCount());
  return 0;
}
