// deps: fv_pdf_forms fv_pdf_write fv_pdf_core
// Proposes form fields on every page of a PDF and prints how many were found.
// Usage: DetectFields IN.pdf
//        DetectFields --make N OUT.pdf   (a paper-style form of N pages: labelled boxes, lines,
//                                         leader runs, rows of squares and circles)
#include "pdf/forms/Folvane.FieldDetect.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

// Builds each page's content stream as text, from the top down, then saves once after the last
// page. Exceptions are left to the handler in main.
int Make(int APages, const QString& AOut)
{
  TpdfDocument doc;
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  font->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
  // One font object serves the whole document; each page refers to it by this number under the
  // name F1, which the text operators below use.
  const int32_t fontNum = doc.AddObject(std::move(font));
  for (int p = 0; p < APages; ++p) {
    TpdfPage* page = doc.InsertPage(p, TpdfRect{0, 0, 595, 842});
    page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::make_unique<TpdfDict>())->PutRef(QStringLiteral("F1"), fontNum, 0);
    QByteArray c = "0.5 w\n";
    // Appends to the current page's c, captured by reference. The label goes into a PDF string
    // literal unescaped, so it must hold no backslash or unbalanced parenthesis.
    auto text = [&](double x, double y, const QByteArray& t) {
      c += "BT /F1 9 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + t + ") Tj ET\n";
    };
    // The blocks share y, each starting where the last one stopped: 800 - 12*24 = 512, - 8*22 =
    // 336, - 5*20 = 236, - 4*22 = 148 for the circles. Taller or added rows must keep that last
    // value above the page's bottom edge.
    double y = 800;
    for (int i = 0; i < 12; ++i, y -= 24) {  // a table of labelled cells
      c += "40 " + QByteArray::number(y) + " 250 20 re S 300 " + QByteArray::number(y) + " 250 20 re S\n";
      text(44, y + 6, "Angabe " + QByteArray::number(i + 1) + ":");
      text(304, y + 6, "Wert " + QByteArray::number(i + 1) + ":");
    }
    for (int i = 0; i < 8; ++i, y -= 22) {  // lines to write on
      c += "150 " + QByteArray::number(y) + " m 400 " + QByteArray::number(y) + " l S\n";
      text(40, y + 2, "Zeile " + QByteArray::number(i + 1));
    }
    // These leaders are underscore characters in the shown text, not stroked lines like those
    // above.
    for (int i = 0; i < 5; ++i, y -= 20) text(40, y, "Name " + QByteArray::number(i + 1) + " ____________________");
    for (int i = 0; i < 4; ++i, y -= 22) {  // rows of squares: check boxes and combs
      // Even rows get eight 12-unit squares 12 apart, which touch and form a comb from x 150 to
      // 246. Odd rows get two squares 40 apart, at 150 and 190, which stand alone as check boxes.
      for (int k = 0; k < (i % 2 ? 2 : 8); ++k) c += QByteArray::number(150 + k * (i % 2 ? 40 : 12)) + ' ' + QByteArray::number(y) + " 12 12 re S\n";
      text(40, y + 2, "Auswahl " + QByteArray::number(i + 1));
    }
    for (int k = 0; k < 3; ++k) {  // a row of circles
      // Each circle is four Bézier curves, counterclockwise from its rightmost point around (x, y
      // + 5). The control distance kk is about 0.552 times r, the usual approximation of a quarter
      // circle, so changing r means changing kk and the fixed 5 and 10 offsets too.
      const double x = 150 + k * 60, r = 5, kk = 2.76;
      const QByteArray cy = QByteArray::number(y + 5);
      c += QByteArray::number(x + r) + ' ' + cy + " m " + QByteArray::number(x + r) + ' ' + QByteArray::number(y + 5 + kk) + ' ' +
           QByteArray::number(x + kk) + ' ' + QByteArray::number(y + 10) + ' ' + QByteArray::number(x) + ' ' +
           QByteArray::number(y + 10) + " c " + QByteArray::number(x - kk) + ' ' + QByteArray::number(y + 10) + ' ' +
           QByteArray::number(x - r) + ' ' + QByteArray::number(y + 5 + kk) + ' ' + QByteArray::number(x - r) + ' ' + cy +
           " c " + QByteArray::number(x - r) + ' ' + QByteArray::number(y + 5 - kk) + ' ' + QByteArray::number(x - kk) + ' ' +
           QByteArray::number(y) + ' ' + QByteArray::number(x) + ' ' + QByteArray::number(y) + " c " +
           QByteArray::number(x + kk) + ' ' + QByteArray::number(y) + ' ' + QByteArray::number(x + r) + ' ' +
           QByteArray::number(y + 5 - kk) + ' ' + QByteArray::number(x + r) + ' ' + cy + " c h S\n";
      text(x + 9, y + 2, k == 0 ? "Ja" : k == 1 ? "Nein" : "Vielleicht");
    }
    page->SetContentData(c, true);
  }
  doc.SaveToFile(AOut);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  // Covers both modes, so a failed build, load or detection ends with 1, while wrong arguments
  // return 2.
  try {
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return Make(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 2) {
      std::fprintf(stderr, "usage: DetectFields IN.pdf | DetectFields --make N OUT.pdf\n");
      return 2;
    }
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    int64_t total = 0;
    // Pages are numbered from 0. The proposals are only counted here, and the document is not
    // saved.
    for (int32_t p = 0; p < doc->PageCount(); ++p) total += int64_t(PdfDetectFormFields(*doc, p).size());
    std::printf("%d pages, %lld proposals\n", doc->PageCount(), static_cast<long long>(total));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
