#pragma once
// Whole-page comparison for renderer tests: anti-aliasing differs between renderers, so
// pages are shrunk four times (4 x 4 box average) before their PSNR is taken.

#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

// Average of every 4 x 4 block, as RGB.
inline QImage FvShrink4(const QImage& AImage)
{
  const QImage src = AImage.convertToFormat(QImage::Format_RGB32);
  QImage out(std::max(1, src.width() / 4), std::max(1, src.height() / 4), QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int dy = 0; dy < 4 && y * 4 + dy < src.height(); ++dy) {
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y * 4 + dy));
        for (int dx = 0; dx < 4 && x * 4 + dx < src.width(); ++dx) {
          const QRgb p = row[x * 4 + dx];
          r += qRed(p);
          g += qGreen(p);
          b += qBlue(p);
          ++n;
        }
      }
      out.setPixel(x, y, qRgb(r / n, g / n, b / n));
    }
  }
  return out;
}

// PSNR of two shrunk images over their common area (sizes may differ by a pixel between
// renderers that round the page size differently); infinity when equal, -1 when the sizes
// differ by more than that.
inline double FvPsnr(const QImage& A, const QImage& B)
{
  if (std::abs(A.width() - B.width()) > 1 || std::abs(A.height() - B.height()) > 1) return -1;
  const int w = std::min(A.width(), B.width()), h = std::min(A.height(), B.height());
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(A.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(B.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const double dr = qRed(ra[x]) - qRed(rb[x]), dg = qGreen(ra[x]) - qGreen(rb[x]),
                   db = qBlue(ra[x]) - qBlue(rb[x]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * w * h);
  return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

// Renders page 1 of AFile with pdftoppm and mutool draw at ADpi into ADir; a null image for a
// reference that fails.
inline void FvRenderReferences(const QString& AFile, const QString& ADir, double ADpi, QImage& APoppler,
                               QImage& AMupdf)
{
  const QString dpi = QString::number(ADpi);
  if (FvTestRunTool("pdftoppm", {"-r", dpi, "-f", "1", "-l", "1", "-singlefile", "-png", AFile, ADir + "/poppler"}, {},
                    60000)
          .ExitCode == 0)
    APoppler = QImage(ADir + "/poppler.png");
  if (FvTestRunTool("mutool", {"draw", "-q", "-r", dpi, "-o", ADir + "/mupdf.png", AFile, "1"}, {}, 60000).ExitCode == 0)
    AMupdf = QImage(ADir + "/mupdf.png");
}

// The part of a page image of height APageHeight points at ADpi that shows the page area
// ALeft, ABottom, ARight, ATop (points), shrunk.
inline QImage FvPageArea(const QImage& AImage, double ADpi, double APageHeight, double ALeft, double ABottom,
                         double ARight, double ATop)
{
  const double s = ADpi / 72;
  return FvShrink4(AImage.copy(int(ALeft * s), int((APageHeight - ATop) * s), int((ARight - ALeft) * s),
                               int((ATop - ABottom) * s)));
}
