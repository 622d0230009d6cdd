// deps: fv_pdf_prepress
// Preflight of a print file against PDF/X-4 with the total-ink check: every page's plates
// rendered at 50 dpi through the page renderer, the way the preflight report runs. Prints the
// pages, the findings and pages per second. Usage: Preflight <file.pdf>
#include "pdf/prepress/Folvane.Preflight.h"
#include "pdf/render/Folvane.Render.Skia.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: Preflight <file.pdf>\n");
    return 2;
  }
  PdfSkiaInstall();
  QElapsedTimer timer;
  timer.start();
  auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
  const std::vector<TpdfPreflightIssue> issues =
      PdfPreflight(*doc, TpdfPreflightOptions::Create(pxX4), PdfSkiaPlateRaster(*doc));
  int64_t ink = 0;
  for (const TpdfPreflightIssue& i : issues) ink += i.Code == u"INK.TOTAL";
  const double secs = std::max<double>(timer.elapsed(), 1) / 1000.0;
  std::printf("%d pages, %zu findings (%lld INK.TOTAL), %.1f pages/s\n", doc->PageCount(), issues.size(),
              static_cast<long long>(ink), doc->PageCount() / secs);
  return 0;
}
