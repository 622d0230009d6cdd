#pragma once
// Fixtures of the report drawing tests: encoded images made on the spot, pixel statistics and
// the peak signal-to-noise ratio of two rasters.

#include "app/report/ombReport.Rendering.DisplayList.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cmath>

// An encoded image of AWidth × AHeight: a colour field with a darker diagonal band, so scaling
// and placement show.
inline QByteArray ZrTestImage(int AWidth, int AHeight, const char* AFormat, QColor AColor = QColor(30, 120, 200))
{
  QImage image(AWidth, AHeight, QImage::Format_ARGB32);
  image.fill(AColor);
  QPainter p(&image);
  p.setPen(QPen(QColor(20, 20, 20), std::max(1, AWidth / 10)));
  p.drawLine(0, 0, AWidth, AHeight);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, AFormat, 95);
  return bytes;
}

// A smooth SVG (gradients, shapes and a stroke) with a view box of 200 × 100.
inline QByteArray ZrTestSvg()
{
  return QByteArrayLiteral(
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">"
    "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#ffcc00\"/>"
    "<stop offset=\"1\" stop-color=\"#3366ff\"/></linearGradient></defs>"
    "<rect x=\"0\" y=\"0\" width=\"200\" height=\"100\" fill=\"url(#g)\"/>"
    "<circle cx=\"60\" cy=\"50\" r=\"35\" fill=\"#cc2244\" fill-opacity=\"0.8\"/>"
    "<rect x=\"110\" y=\"20\" width=\"70\" height=\"60\" rx=\"10\" fill=\"none\" stroke=\"#113311\" stroke-width=\"6\"/>"
    "<path d=\"M10 90 L190 10\" stroke=\"white\" stroke-width=\"4\"/></svg>");
}

// The bounding box of pixels that are not (nearly) white; an empty rectangle when none.
inline QRect ZrInkBounds(const QImage& AImage, const QRect& AWithin = QRect())
{
  const QImage img = AImage.convertToFormat(QImage::Format_ARGB32);
  const QRect area = AWithin.isNull() ? img.rect() : AWithin.intersected(img.rect());
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = line[x];
      if (qRed(c) < 235 || qGreen(c) < 235 || qBlue(c) < 235) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Peak signal-to-noise ratio over the RGB channels; 99 for equal images.
inline double ZrPsnr(const QImage& A, const QImage& B)
{
  const QImage a = A.convertToFormat(QImage::Format_RGB32);
  const QImage b = B.convertToFormat(QImage::Format_RGB32).scaled(a.size());
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const double dr = qRed(la[x]) - qRed(lb[x]);
      const double dg = qGreen(la[x]) - qGreen(lb[x]);
      const double db = qBlue(la[x]) - qBlue(lb[x]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

inline TzrDrawItem ZrTestRect(TzrLength ALeft, TzrLength ATop, TzrLength AWidth, TzrLength AHeight, TzrColor AFill)
{
  TzrDrawItem item;
  item.Kind = zdkRect;
  item.Left = ALeft;
  item.Top = ATop;
  item.Width = AWidth;
  item.Height = AHeight;
  item.FillColor = AFill;
  return item;
}
