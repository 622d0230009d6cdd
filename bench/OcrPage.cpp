// deps: fv_pdf_ocr fv_pdf_write fv_pdf_render fv_pdf_core
// Recognises the words of one page image the way the OCR command does (RGBA pixels handed to
// the recogniser) and prints their number, as `tesseract <image> stdout tsv` lists them.
// Usage: OcrPage <image.png> [language-tag]
#include "pdf/ocr/FolvaneApp.Ocr.h"

#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: OcrPage <image.png> [language-tag]\n");
    return 2;
  }
  try {
    const QImage image = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 2;
    }
    QByteArray pixels;
    pixels.reserve(qsizetype(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
      pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    const QString language = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en");
    const TpdfOcrResult result = FvOcrEngine()(pixels, image.width(), image.height(), language);
    std::printf("%d words in %d x %d\n", int(result.Words.size()), int(result.Width), int(result.Height));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
