// deps: fv_pdf_tools
// Opens a PDF, optimises it with the default options (150 dpi, JPEG quality 75) and writes the
// result. Prints the summary line.
// Usage: Optimize IN OUT
#include "pdf/tools/Folvane.Optimize.h"

#include "platform/rtl/FvRtl.Files.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: Optimize IN OUT\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    TpdfOptimizeReport report;
    const QByteArray bytes = PdfOptimize(*doc, TpdfOptimizeOptions::Default(), report);
    FvWriteFileAtomic(QString::fromLocal8Bit(argv[2]), bytes);
    std::printf("%s\n", report.Summary().toUtf8().constData());
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
