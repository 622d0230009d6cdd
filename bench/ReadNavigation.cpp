// deps: fv_pdf_navigate fv_pdf_annot fv_pdf_forms
// Reads the outline, the annotations of every page and the form fields of a PDF file, as the
// side panels do on opening. Prints the counts. With --make N OUT it writes the test input:
// N pages, one bookmark per page (nested ten deep per chapter), five links per page and one
// text field per page. Usage: ReadNavigation <file.pdf> | ReadNavigation --make <pages> <out.pdf>
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/navigate/Folvane.Outline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void Make(int APages, const QString& AOut)
{
  TpdfDocument doc;
  auto form = std::make_unique<TpdfDict>();
  TpdfArray* fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  for (int p = 0; p < APages; ++p) {
    TpdfPage* page = doc.InsertPage(p, TpdfRect{0, 0, 612, 792});
    TpdfArray* annots = page->Annotations(true);
    for (int k = 0; k < 5; ++k) {
      auto link = std::make_unique<TpdfDict>();
      link->PutName(QStringLiteral("Subtype"), QStringLiteral("Link"));
      link->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({72.0, 100.0 + 20 * k, 300.0, 115.0 + 20 * k}));
      TpdfDestination dest = TpdfDestination::ToPage((p * 7 + k) % APages, 700);
      link->Put(QStringLiteral("Dest"), PdfDestinationToArray(doc, dest));
      annots->Add(std::make_unique<TpdfRef>(doc.AddObject(std::move(link)), 0));
    }
    auto field = std::make_unique<TpdfDict>();
    field->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
    field->PutText(QStringLiteral("T"), QStringLiteral("feld%1").arg(p));
    field->PutText(QStringLiteral("V"), QStringLiteral("Wert %1").arg(p));
    field->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
    field->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({72, 600, 300, 620}));
    const int32_t num = doc.AddObject(std::move(field));
    annots->Add(std::make_unique<TpdfRef>(num, 0));
    fields->Add(std::make_unique<TpdfRef>(num, 0));
  }
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  TpdfOutlineItem root(QString(), -1);
  TpdfOutlineItem* chapter = nullptr;
  for (int p = 0; p < APages; ++p) {
    if (p % 10 == 0) {
      chapter = root.Add(QStringLiteral("Kapitel %1").arg(p / 10 + 1), p, NAN);
      chapter->Open = (p / 10) % 2 == 0;
    } else {
      chapter->Add(QStringLiteral("Abschnitt %1").arg(p), p, 700);
    }
  }
  PdfWriteOutline(doc, &root);
  doc.SaveToFile(AOut);
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    if (argc == 4 && QByteArray(argv[1]) == "--make") {
      Make(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
      return 0;
    }
    if (argc != 2) {
      std::fprintf(stderr, "usage: ReadNavigation <file.pdf> | ReadNavigation --make <pages> <out.pdf>\n");
      return 2;
    }
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    const auto outline = PdfReadOutline(*doc);
    const TpdfPageMap pages(*doc);
    long long annots = 0;
    for (int32_t p = 0; p < doc->PageCount(); ++p) annots += static_cast<long long>(PdfReadAnnotations(*doc, p, pages).size());
    const auto fields = PdfReadFields(*doc);
    std::printf("%d bookmarks, %lld annotations, %zu fields\n", outline->Count(), annots, fields.size());
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
