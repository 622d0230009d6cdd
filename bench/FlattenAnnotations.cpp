// deps: fv_pdf_annot fv_pdf_write fv_pdf_core
// Flattens every comment of a PDF file into its pages and saves the result.
// Usage: FlattenAnnotations <in.pdf> <out.pdf>
//        FlattenAnnotations --make <in.pdf> <out.pdf>   (adds 10 comments of different kinds
//        to every page first: the benchmark's input)
#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/annot/Folvane.Comments.h"

#include <cstdio>
#include <cstring>

namespace {

void AddComments(TpdfDocument& ADoc)
{
  TpdfAnnotator a(&ADoc);
  a.SetAuthor(QStringLiteral("Benchmark"));
  for (int32_t p = 0; p < ADoc.PageCount(); ++p) {
    const int32_t note = a.AddNote(p, {40, 780}, QStringLiteral("Notiz %1").arg(p), TpdfColor::Yellow());
    a.AddReply(p, note, QStringLiteral("Antwort"));
    a.AddMarkup(p, akHighlight, {{72, 700, 300, 712}, {72, 686, 250, 698}}, TpdfColor::Yellow(), QString());
    a.AddMarkup(p, akStrikeOut, {{72, 660, 300, 672}}, TpdfColor::Red(), QString());
    a.AddFreeText(p, {320, 600, 520, 640}, QStringLiteral("Freier Text auf Seite %1").arg(p + 1), 11, TpdfColor::Blue(), true);
    a.AddShape(p, {80, 400, 200, 480}, false, TpdfColor::Red(), 1.5);
    a.AddShape(p, {250, 400, 400, 480}, true, TpdfColor::Blue(), 1.5);
    a.AddInk(p, {{{100, 300}, {150, 350}, {200, 310}, {260, 360}}}, TpdfColor::Blue(), 2);
    a.AddLine(p, {80, 250}, {400, 270}, TpdfColor::Red(), 1.5, true);
    a.AddStamp(p, {380, 100, 540, 150}, QStringLiteral("Entwurf"), TpdfColor::Red());
  }
  a.Finish();
}

}  // namespace

int main(int argc, char** argv)
{
  const bool make = argc == 4 && std::strcmp(argv[1], "--make") == 0;
  if (argc != 3 && !make) {
    std::fprintf(stderr, "usage: FlattenAnnotations [--make] <in.pdf> <out.pdf>\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[argc - 2]));
    if (make) {
      AddComments(*doc);
    } else {
      std::printf("%d annotations flattened\n", PdfFlattenAnnotations(*doc));
    }
    doc->SaveToFile(QString::fromLocal8Bit(argv[argc - 1]));
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
