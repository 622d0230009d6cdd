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
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

// Writes the pixels of an opaque page as PPM's RGB bytes, a block of rows at a time: Qt's
// generic conversion to RGB888 took as long as rendering the page and a write per row as long
// again, while one buffer for the page held three quarters of the page image once more.
bool WritePpmPixels(QFile& AOut, const QImage& AImage)
{
  const QImage argb = AImage.format() == QImage::Format_ARGB32_Premultiplied || AImage.format() == QImage::Format_RGB32 ||
                              AImage.format() == QImage::Format_ARGB32
                          ? AImage
                          : AImage.convertToFormat(QImage::Format_RGB32);
  const int w = argb.width(), h = argb.height();
  // About 256 KiB a write.
  const int rows = std::max(1, (256 * 1024) / std::max(1, w * 3));
  QByteArray block(qsizetype(w) * 3 * std::min(rows, h), Qt::Uninitialized);
  for (int top = 0; top < h; top += rows) {
    const int n = std::min(rows, h - top);
    auto* d = reinterpret_cast<uchar*>(block.data());
    for (int y = top; y < top + n; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const QRgb p = row[x];
        *d++ = uchar(qRed(p));
        *d++ = uchar(qGreen(p));
        *d++ = uchar(qBlue(p));
      }
    }
    const qint64 size = qint64(w) * 3 * n;
    if (AOut.write(block.constData(), size) != size) return false;
  }
  return true;
}

int main(int argc, char** argv)
{
  const bool png = argc == 5 && QByteArray(argv[4]) == "png";
  if (argc < 3 || argc > 5 || (argc == 5 && !png)) {
    std::fprintf(stderr, "usage: RenderPages <file.pdf> <dpi> [out-folder [png]]\n");
    return 2;
  }
  try {
    // As the command line reads it: a file of a megabyte or more on demand, a smaller one whole.
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    auto doc = QFileInfo(fileName).size() >= (int64_t(1) << 20) ? TpdfDocument::LoadFromFileOnDemand(fileName)
                                                                 : TpdfDocument::LoadFromFile(fileName);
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
        if (!WritePpmPixels(out, image)) return 1;
      }
    }
    std::printf("%d pages, %d warnings\n", int(pages), int(warnings.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
