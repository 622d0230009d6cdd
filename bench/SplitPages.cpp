// deps: fv_app_commands
// Splits a PDF into parts of N pages, as the window's "page.split" does: OUTBASE-001.pdf, ...
// Usage: SplitPages IN N OUTBASE
#include "app/commands/FolvaneApp.PageOps.h"
#include "app/document/FolvaneApp.Document.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Loads the input once, then extracts each run of pages from that one document and writes it out
// before starting the next.
int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: SplitPages IN N OUTBASE\n");
    return 2;
  }
  try {
    const QString in = QString::fromLocal8Bit(argv[1]);
    // Text that is no number reads as 0 and becomes 1, so the loop below always advances.
    const int size = std::max(1, std::atoi(argv[2]));
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    TfvDocument doc;
    doc.LoadPdf(in, file.readAll(), QString());
    const int count = doc.Pdf()->PageCount();
    int parts = 0;
    for (int first = 0; first < count; first += size, ++parts) {
      std::vector<int32_t> pages;
      // Zero-based; 10 pages with N = 4 give 0-3, 4-7 and a short 8-9.
      for (int p = first; p < std::min(count, first + size); ++p) pages.push_back(p);
      // Three digits are a minimum: part 1000 ends in -1000.
      const QString name = QString::fromLocal8Bit(argv[3]) + QStringLiteral("-%1.pdf").arg(parts + 1, 3, 10, QChar(u'0'));
      FvWriteFileAtomic(name, FvExtractPages(doc, pages));
    }
    std::printf("%d parts\n", parts);
  } catch (const Exception& e) {
    // Parts written before the exception stay on disk.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
