// deps: fv_pdf_structure fv_pdf_core
// Validates PDF files against the accessibility rules (PDF/UA-1) and prints the number of
// findings per file.
// Usage: ValidateUA <file.pdf>...
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUAValidate.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: ValidateUA <file.pdf>...\n");
    return 2;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[i]));
      const auto issues = PdfUAValidate(*doc);
      std::printf("%s: %zu findings\n", argv[i], issues.size());
    } catch (const EpdfError& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      ++failed;
    }
  }
  return failed == argc - 1 ? 1 : 0;
}
