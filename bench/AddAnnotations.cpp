// deps: fv_pdf_annot fv_pdf_write fv_pdf_core
// Adds 50 highlights and 50 notes to every page of a PDF file (each with its appearance stream),
// finishes the fonts and saves the result, as commenting a long document does.
// Usage: AddAnnotations <in.pdf> <out.pdf>
#include "pdf/annot/Folvane.Annotator.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: AddAnnotations <in.pdf> <out.pdf>\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    TpdfAnnotator annotator(doc.get());
    annotator.SetAuthor(QStringLiteral("Benchmark"));
    int count = 0;
    for (int32_t p = 0; p < doc->PageCount(); ++p)
      for (int i = 0; i < 50; ++i) {
        const double y = 700 - i * 13;
        annotator.AddMarkup(p, akHighlight, {TpdfRect{72, y, 300, y + 10}}, TpdfColor::Yellow(), QString());
        annotator.AddNote(p, TpdfPoint{320, y + 20}, QStringLiteral("Notiz %1").arg(i), TpdfColor::Yellow());
        count += 2;
      }
    annotator.Finish();
    doc->SaveToFile(QString::fromLocal8Bit(argv[2]));
    std::printf("%d annotations\n", count);
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
