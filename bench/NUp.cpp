// deps: fv_pdf_tools
// Opens a PDF, puts four pages on each A4 sheet (2 x 2, margin 18 pt) and writes the new
// document. Prints the sheet count.
// Usage: NUp IN OUT
#include "pdf/tools/Folvane.PageTools.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: NUp IN OUT\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    auto sheets = PdfNUp(*doc, 2, 2, 595.276, 841.89, 18, false);
    sheets->SaveToFile(QString::fromLocal8Bit(argv[2]));
    std::printf("%d sheets\n", sheets->PageCount());
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
