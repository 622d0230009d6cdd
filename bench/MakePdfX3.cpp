// deps: fv_pdf_prepress
// Converts a PDF file to PDF/X-3 (colours to CMYK, transparency flattened by regions at 300 dpi)
// and saves it, the way the application's PDF/X command runs. Prints pages, log lines, pages/s.
// Usage: MakePdfX3 <in.pdf> <out.pdf>
#include "pdf/prepress/Folvane.MakePdfX.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakePdfX3 <in.pdf> <out.pdf>\n");
    return 2;
  }
  QElapsedTimer timer;
  timer.start();
  auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
  const QStringList log = PdfMakePdfX(*doc, TpdfMakeXOptions::Create(pxX3), PdfSkiaPlateRaster(*doc));
  doc->SaveToFile(QString::fromLocal8Bit(argv[2]));
  const double secs = std::max<double>(timer.elapsed(), 1) / 1000.0;
  std::printf("%d pages, %lld log lines, %.1f pages/s\n", doc->PageCount(), static_cast<long long>(log.size()),
              doc->PageCount() / secs);
  return 0;
}
