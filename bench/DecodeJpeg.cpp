// deps: fv_pdf_image fv_pdf_core
// Decodes a JPEG file to interleaved samples and writes them as PNM (grey or RGB), as djpeg
// -pnm does. Usage: DecodeJpeg <file.jpg> [<out.pnm>]
#include "pdf/image/Folvane.Jpeg.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: DecodeJpeg <file.jpg> [<out.pnm>]\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const QByteArray data = file.readAll();
  TpdfJpegImage img;
  if (!PdfTryDecodeJpeg(data, img)) {
    std::fprintf(stderr, "not decodable: %s\n", argv[1]);
    return 1;
  }
  if (argc == 3 && (img.Components == 1 || img.Components == 3)) {
    QFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray header = QByteArray(img.Components == 1 ? "P5\n" : "P6\n") + QByteArray::number(img.Width) +
                              ' ' + QByteArray::number(img.Height) + "\n255\n";
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(header) != header.size() ||
        out.write(img.Samples) != img.Samples.size()) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
  }
  std::printf("%d x %d, %d components\n", img.Width, img.Height, img.Components);
  return 0;
}
