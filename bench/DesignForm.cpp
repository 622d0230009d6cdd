// deps: fv_pdf_forms fv_pdf_write fv_pdf_core
// Creates N text fields on a blank document with the form designer, imports an FDF for them
// (values set with appearances, then recalculated) and saves the result in full.
// Usage: DesignForm N DATA.fdf OUT.pdf
//        DesignForm --make N OUT.pdf OUT.fdf   (the same form made once, and its data)
#include "pdf/forms/Folvane.FormData.h"
#include "pdf/forms/Folvane.FormDesign.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kPerPage = 25;

std::unique_ptr<TpdfDocument> Design(int ACount)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (int p = 0; p * kPerPage < ACount; ++p) doc->InsertPage(p, TpdfRect{0, 0, 612, 792});
  for (int i = 0; i < ACount; ++i) {
    const double y = 750 - (i % kPerPage) * 28;
    PdfAddFormField(*doc, TpdfNewField::Create(ftText, QStringLiteral("Feld%1").arg(i + 1), i / kPerPage, TpdfRect::Create(72, y, 400, y + 20)));
  }
  return doc;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
      const int count = std::atoi(argv[2]);
      Design(count)->SaveToFile(QString::fromLocal8Bit(argv[3]));
      QByteArray fdf = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n";
      for (int i = 0; i < count; ++i)
        fdf += "<< /T (Feld" + QByteArray::number(i + 1) + ") /V (Wert " + QByteArray::number(i + 1) + " fuer das Formular) >>\n";
      fdf += "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
      QFile f(QString::fromLocal8Bit(argv[4]));
      return f.open(QIODevice::WriteOnly) && f.write(fdf) == fdf.size() ? 0 : 1;
    }
    if (argc != 4) {
      std::fprintf(stderr, "usage: DesignForm N DATA.fdf OUT.pdf | DesignForm --make N OUT.pdf OUT.fdf\n");
      return 2;
    }
    auto doc = Design(std::atoi(argv[1]));
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const int32_t filled = PdfImportFormData(*doc, f.readAll());
    doc->SaveToFile(QString::fromLocal8Bit(argv[3]));
    std::printf("%d fields\n", filled);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
