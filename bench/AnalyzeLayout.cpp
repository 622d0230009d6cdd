// deps: fv_pdf_structure fv_pdf_core
// Analyses the layout of every page of a PDF (lines, tables, reading order, headings), as the
// layout exports do, and prints the number of pages and blocks; with -v every block.
// Usage: AnalyzeLayout [-v] <file.pdf>
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.Layout.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  const bool verbose = argc == 3 && std::strcmp(argv[1], "-v") == 0;
  if (argc != 2 && !verbose) {
    std::fprintf(stderr, "usage: AnalyzeLayout [-v] <file.pdf>\n");
    return 2;
  }
  static const char* const kinds[] = {"P", "H", "LI", "Figure", "Table", "Cell", "Artifact", "Image", "Path", "Form"};
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[argc - 1]));
    int64_t blocks = 0;
    for (int32_t i = 0; i < doc->PageCount(); ++i) {
      const auto layout = PdfAnalyzePageLayout(*doc, i);
      blocks += int64_t(layout->Blocks.size());
      if (!verbose) continue;
      for (const QString& n : layout->Notes) std::printf("note: %s\n", qPrintable(n));
      for (const TpdfLayoutBlock& b : layout->Blocks)
        std::printf("p%d %s%d [%d,%d %dx%d] %.1f%s |%s|\n", i + 1, kinds[b.Kind], b.Level, b.Row, b.Col, b.RowSpan, b.ColSpan,
                    b.FontSize, b.Bold ? " bold" : "", qPrintable(b.Text.left(70)));
    }
    std::printf("%d pages, %lld blocks\n", doc->PageCount(), static_cast<long long>(blocks));
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
