// deps: fv_pdf_prepress
// Converts every colour of a PDF file to CMYK and saves the result, the way the colour
// conversion of the application runs. Prints the pages, log lines and pages per second.
// Usage: ConvertCmyk <in.pdf> <out.pdf>
#include "pdf/prepress/Folvane.CmykConvert.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: ConvertCmyk <in.pdf> <out.pdf>\n");
    return 2;
  }
  QElapsedTimer timer;
  timer.start();
  auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
  const QStringList log = PdfConvertCmyk(*doc, false, {});
  doc->SaveToFile(QString::fromLocal8Bit(argv[2]));
  const double secs = std::max<double>(timer.elapsed(), 1) / 1000.0;
  std::printf("%d pages, %lld log lines, %.1f pages/s\n", doc->PageCount(), static_cast<long long>(log.size()),
              doc->PageCount() / secs);
  return 0;
}
