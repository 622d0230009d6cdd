// deps: fv_pdf_render fv_pdf_core
// Renders every page of a PDF file at a resolution the way the export does (a renderer of its
// own per page, the font programs shared, the heap kept between the pages), and writes each
// page as a binary PPM (or, with "png", as the program's PNG) into a folder, as pdftoppm and
// mutool draw do. Prints the number of pages and the warnings.
// Usage: RenderPages <file.pdf> <dpi> [out-folder [png]]
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"

#include <QFile>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
  const bool png = argc == 5 && QByteArray(argv[4]) == "png";
  if (argc < 3 || argc > 5 || (argc == 5 && !png)) {
    std::fprintf(stderr, "usage: RenderPages <file.pdf> <dpi> [out-folder [png]]\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    const double scale = std::atof(argv[2]) / 72;
    QStringList warnings;
    const int32_t pages = doc->PageCount();
    std::optional<TpdfSkiaPageRunMemory> pageRun;
    if (pages > 1) pageRun.emplace();
    const auto programs = std::make_shared<TpdfFontProgramCache>(doc.get());
    for (int32_t i = 0; i < pages; ++i) {
      const QImage image = PdfSkiaPageImage(*doc, i, scale, &warnings, programs);
      if (png) {
        PdfSkiaSaveImage(image, QString::fromLocal8Bit(argv[3]) + QStringLiteral("/page-%1.png").arg(i + 1));
      } else if (argc == 4) {
        QFile out(QString::fromLocal8Bit(argv[3]) + QStringLiteral("/page-%1.ppm").arg(i + 1));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        out.write(QByteArray("P6\n") + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) +
                  "\n255\n");
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y)
          out.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
      }
    }
    std::printf("%d pages, %d warnings\n", int(pages), int(warnings.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
