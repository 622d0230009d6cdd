// deps: fv_app_shell fv_pdf_convert
// Scans pages from the first SANE device into one PDF, the way "PDF aus Scanner" does: each
// page through FvScanPages as PNG bytes in memory, then all pages into the document.
// Usage: ScanPages <pages> <mode 0 colour|1 gray> <dpi> <out.pdf>
#include "app/shell/FolvaneApp.Scan.h"
#include "pdf/convert/Folvane.ImagePages.h"
#include "pdf/core/Folvane.Document.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (argc != 5) {
    std::fprintf(stderr, "usage: ScanPages <pages> <mode> <dpi> <out.pdf>\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const int pages = std::atoi(argv[1]);
  QElapsedTimer timer;
  timer.start();
  QList<QByteArray> images;
  for (int i = 0; i < pages; ++i) {
    QByteArray page;
    QString message;
    if (!FvScanPages(std::atoi(argv[2]), std::atoi(argv[3]), page, message)) {
      std::fprintf(stderr, "page %d: %s\n", i + 1, qPrintable(message));
      return 1;
    }
    images.append(page);
  }
  TpdfDocument pdf;
  PdfAppendImages(pdf, images, 0);
  pdf.SaveToFile(QString::fromLocal8Bit(argv[4]));
  const double secs = std::max<double>(timer.elapsed(), 1) / 1000.0;
  std::printf("%d pages, %.1f pages/s\n", pdf.PageCount(), pdf.PageCount() / secs);
  return 0;
}
