// deps: fv_pdf_forms fv_pdf_write fv_pdf_core
// Lays a dynamic XFA form out into pages and fields and saves the result.
// Usage: LayoutXfa IN.pdf OUT.pdf
//        LayoutXfa --make N OUT.pdf   (a form that repeats a row N times)
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/forms/Folvane.XfaLayout.h"

#include <cstdio>
#include <cstring>

namespace {

int Make(int ACount, const QString& APdf) {
  // Rectangles and lines only: pdf.js lays text out only with fonts the file carries. The rows
  // are written out, not repeated from data, so both sides lay out the same content.
  const QString row = QStringLiteral(
      "<subform layout=\"lr-tb\" w=\"7.5in\">"
      "<subform w=\"50pt\" h=\"18pt\"><draw w=\"48pt\" h=\"16pt\"><value><rectangle/></value></draw></subform>"
      "<subform w=\"250pt\" h=\"18pt\"><draw w=\"248pt\" h=\"16pt\"><value><rectangle><fill/></rectangle></value></draw></subform>"
      "<subform w=\"80pt\" h=\"18pt\"><draw w=\"78pt\" h=\"16pt\"><value><line slope=\"/\"/></value></draw></subform>"
      "<subform w=\"60pt\" h=\"18pt\"><draw x=\"2pt\" y=\"2pt\" w=\"10pt\" h=\"10pt\"><value><arc/></value></draw></subform>"
      "</subform>");
  const QString xdp = QStringLiteral(
      "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">"
      "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\" layout=\"tb\">"
      "<pageSet><pageArea><contentArea x=\"0.5in\" y=\"0.5in\" w=\"7.5in\" h=\"10in\"/><medium short=\"8.5in\" long=\"11in\"/>"
      "<draw x=\"0.5in\" y=\"10.6in\" w=\"3in\" h=\"12pt\"><value><rectangle><fill><color value=\"200,200,200\"/></fill></rectangle></value></draw>"
      "</pageArea></pageSet>%1</subform></template>"
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1/></xfa:data></xfa:datasets>"
      "</xdp:xdp>")
                          .arg(row.repeated(ACount));
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
  auto form = std::make_unique<TpdfDict>();
  form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  auto s = std::make_unique<TpdfStream>();
  PdfSetStreamData(s.get(), xdp.toUtf8(), true);
  form->Put(QStringLiteral("XFA"), PdfAddRef(doc, std::move(s)));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  doc.Catalog()->PutBool(QStringLiteral("NeedsRendering"), true);
  doc.SaveToFile(APdf);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return Make(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 3) {
      std::fprintf(stderr, "usage: LayoutXfa IN.pdf OUT.pdf | --make N OUT.pdf\n");
      return 2;
    }
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    const int pages = PdfLayoutDynamicXfa(*doc);
    doc->SaveToFile(QString::fromLocal8Bit(argv[2]));
    std::printf("%d pages\n", pages);
    return pages > 0 ? 0 : 1;
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
