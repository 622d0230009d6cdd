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

// Peak signal-to-noise ratio over the RGB channels of the area both images cover (rasterisers
// round a page's pixel size differently); 99 for equal images.
inline double ZrPsnr(const QImage& A, const QImage& B)
{
  const QImage a = A.convertToFormat(QImage::Format_RGB32);
  const QImage b = B.convertToFormat(QImage::Format_RGB32);
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  if (w <= 0 || h <= 0) return 0;
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const double dr = qRed(la[x]) - qRed(lb[x]);
      const double dg = qGreen(la[x]) - qGreen(lb[x]);
      const double db = qBlue(la[x]) - qBlue(lb[x]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * w * h);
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

// A text item whose words name it, so an extractor's words can be matched to their box.
inline TzrDrawItem ZrTestText(const QString& AText, TzrLength ALeft, TzrLength ATop, TzrLength AWidth, TzrLength AHeight,
                              double ASize = 11)
{
  TzrDrawItem text;
  text.Kind = zdkText;
  text.Left = ALeft;
  text.Top = ATop;
  text.Width = AWidth;
  text.Height = AHeight;
  text.Text = AText;
  text.FontSize = ASize;
  text.TextColor = 0xFF000000;
  return text;
}

// One page of A4 holding every kind of draw item: rounded and dashed outlines, lines in every
// style, ellipses, polygons, PNG (with alpha), JPEG and SVG images in the three modes with
// transparency, rotations of 0, 90 and 33 degrees, and text aligned four ways, right-to-left and
// tagged. Texts come first in the item list's text items (see ZrTestShowcaseTexts).
inline void ZrTestShowcase(TzrRenderedPage& APage)
{
  constexpr TzrLength mm = 1000;
  // Shapes.
  TzrDrawItem rounded = ZrTestRect(10 * mm, 10 * mm, 50 * mm, 25 * mm, 0xFFFFE0A0);
  rounded.CornerRadius = 5 * mm;
  rounded.StrokeColor = 0xFF803000;
  rounded.StrokeWidth = 800;
  APage.Add(rounded);
  TzrDrawItem dashedBox = ZrTestRect(70 * mm, 10 * mm, 50 * mm, 25 * mm, 0);
  dashedBox.StrokeColor = 0xFF0000C0;
  dashedBox.StrokeWidth = 600;
  dashedBox.LineStyle = lsDash;
  APage.Add(dashedBox);
  const TzrLineStyle styles[] = {lsSolid, lsDash, lsDot, lsDashDot};
  for (int i = 0; i < 4; ++i) {
    TzrDrawItem line;
    line.Kind = zdkLine;
    line.Left = 130 * mm;
    line.Top = (12 + 6 * i) * mm;
    line.Width = 70 * mm;
    line.Height = i == 3 ? 4 * mm : 0;
    line.StrokeColor = 0xFF202020;
    line.StrokeWidth = 700;
    line.LineStyle = styles[i];
    APage.Add(line);
  }
  TzrDrawItem ellipse = ZrTestRect(10 * mm, 45 * mm, 40 * mm, 25 * mm, 0xFF60C060);
  ellipse.Kind = zdkEllipse;
  ellipse.StrokeColor = 0xFF004000;
  ellipse.StrokeWidth = 500;
  ellipse.LineStyle = lsDot;
  APage.Add(ellipse);
  TzrDrawItem star;
  star.Kind = zdkPolygon;
  star.Left = 60 * mm;
  star.Top = 45 * mm;
  star.Points = {{15 * mm, 0}, {20 * mm, 10 * mm}, {30 * mm, 10 * mm}, {22 * mm, 17 * mm}, {25 * mm, 27 * mm},
                 {15 * mm, 20 * mm}, {5 * mm, 27 * mm}, {8 * mm, 17 * mm}, {0, 10 * mm}, {10 * mm, 10 * mm}};
  star.Closed = true;
  star.FillColor = 0xFFE04040;
  star.StrokeColor = 0xFF400000;
  star.StrokeWidth = 600;
  APage.Add(star);
  TzrDrawItem zigzag;
  zigzag.Kind = zdkPolygon;
  zigzag.Left = 100 * mm;
  zigzag.Top = 45 * mm;
  zigzag.Points = {{0, 20 * mm}, {10 * mm, 0}, {20 * mm, 20 * mm}, {30 * mm, 0}};
  zigzag.StrokeColor = 0xFF2040A0;
  zigzag.StrokeWidth = 1500;
  zigzag.FillColor = 0xFFFF0000;  // open: never filled
  APage.Add(zigzag);
  TzrDrawItem tilted = ZrTestRect(150 * mm, 45 * mm, 40 * mm, 20 * mm, 0xFF8080FF);
  tilted.Rotation = 33;
  APage.Add(tilted);
  TzrDrawItem upright = ZrTestRect(150 * mm, 75 * mm, 40 * mm, 8 * mm, 0xFF404080);
  upright.Rotation = 90;
  APage.Add(upright);
  // Images: PNG with alpha, JPEG, SVG; three modes; transparency; a rotated one.
  const auto image = [&](const QByteArray& AData, TzrLength ALeft, TzrLength ATop, TzrImageMode AMode, float ATransparency,
                         float ARotation) {
    TzrDrawItem item;
    item.Kind = zdkImage;
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = 40 * mm;
    item.Height = 25 * mm;
    item.ImageData = AData;
    item.ImageMode = AMode;
    item.Transparency = ATransparency;
    item.Rotation = ARotation;
    APage.Add(item);
  };
  const QByteArray png = ZrTestImage(80, 40, "PNG", QColor(200, 40, 160, 170));
  const QByteArray jpeg = ZrTestImage(120, 90, "JPEG", QColor(40, 160, 90));
  const QByteArray svg = ZrTestSvg();
  image(png, 10 * mm, 90 * mm, imStretch, 0, 0);
  image(png, 55 * mm, 90 * mm, imFit, 0.3f, 0);
  image(png, 100 * mm, 90 * mm, imCenter, 0, 0);
  image(jpeg, 145 * mm, 90 * mm, imFit, 0, 0);
  image(jpeg, 10 * mm, 120 * mm, imStretch, 0.5f, 33);
  image(svg, 55 * mm, 120 * mm, imStretch, 0, 0);
  image(svg, 100 * mm, 120 * mm, imFit, 0, 0);
  image(svg, 145 * mm, 120 * mm, imCenter, 0, 90);
  // Text.
  const QString words = QStringLiteral("Die Rechnung wird innerhalb von vierzehn Tagen ohne Abzug zur Zahlung fällig");
  const TzrHAlign aligns[] = {haLeft, haCenter, haRight, haJustify};
  for (int i = 0; i < 4; ++i) {
    TzrDrawItem t = ZrTestText(words, (10 + 48 * i) * mm, 155 * mm, 44 * mm, 30 * mm);
    t.WordWrap = true;
    t.Align = aligns[i];
    t.VAlign = i % 2 ? vaCenter : vaTop;
    APage.Add(t);
  }
  TzrDrawItem rtl = ZrTestText(QStringLiteral("שלום עולם"), 10 * mm, 190 * mm, 60 * mm, 10 * mm, 14);
  rtl.TextDirection = tdRightToLeft;
  rtl.Align = haRight;
  APage.Add(rtl);
  TzrDrawItem rich = ZrTestText(QStringLiteral("Normal <b>Fett</b> <i>Kursiv</i> <font size=\"18pt\" color=\"navy\">Gross</font> "
                                               "<span style=\"font-weight:700;font-style:italic\">Beides</span> Ende"),
                                80 * mm, 190 * mm, 120 * mm, 12 * mm, 12);
  rich.RichText = true;
  APage.Add(rich);
  TzrDrawItem single = ZrTestText(QStringLiteral("Einzeilig ohne Umbruch"), 10 * mm, 205 * mm, 60 * mm, 8 * mm, 10);
  single.VAlign = vaBottom;
  single.Bold = true;
  APage.Add(single);
  TzrDrawItem turned = ZrTestText(QStringLiteral("Gedreht"), 150 * mm, 215 * mm, 40 * mm, 10 * mm, 12);
  turned.Rotation = 90;
  turned.Align = haCenter;
  turned.VAlign = vaCenter;
  APage.Add(turned);
}
