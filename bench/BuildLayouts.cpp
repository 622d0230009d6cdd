// deps: fv_einvoice_pdf fv_pdf_core
// The page text layouts of PDF files (text layer, words, lines, segments, ruling lines).
// Prints the number of files, words and lines. Compared against pdftotext -bbox-layout, which
// writes every word with its box, on the same files.
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "pdf/core/Folvane.Document.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: BuildLayouts file.pdf...\n");
    return 2;
  }
  long files = 0, words = 0, lines = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      const auto layout = EiLayoutOfDocument(doc.get());
      for (const TeiTextLine* line : layout->AllLines()) {
        ++lines;
        words += long(line->Words.size());
      }
      ++files;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
    }
  }
  std::printf("%ld files, %ld lines, %ld words\n", files, lines, words);
  return 0;
}
