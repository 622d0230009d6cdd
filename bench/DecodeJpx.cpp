// deps: fv_pdf_image fv_pdf_core
// Decodes a JPEG 2000 file (JP2 or raw codestream) to 8-bit samples and writes them as PNM,
// as opj_decompress does with a .ppm/.pgm output, on THREADS threads (0: one per core).
// Usage: DecodeJpx [--threads THREADS] <file> [<out.pnm>]
#include "pdf/image/Folvane.Jpx.h"

#include "bench/FvBench.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
    PdfSetJpxThreads(std::atoi(argv[2]));
    argc -= 2;
    argv += 2;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: DecodeJpx [--threads THREADS] <file> [<out.pnm>]\n");
    return 2;
  }
  const QByteArray data = FvBenchReadFile(argv[1]);
  TpdfJpxImage img;
  if (!PdfTryDecodeJpx(data, img)) {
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
