/*
 * Holds the icon choice as plain properties and does the real work when painting. Each setter
 * ignores an unchanged value and otherwise only requests a repaint. The paint step derives a
 * destination rectangle from the widget size, converts it to device pixels, obtains a bitmap of
 * that size and draws it at the snapped position.
 */
#include "controls/icons/ombRibbon.SVGImage.h"

#include "platform/rtl/FvRtl.Math.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

TOmbSvgImage::TOmbSvgImage(QWidget* AOwner)
    : QWidget(AOwner), FGlyphCollections(QStringLiteral("RibbonIconsColor;RibbonIconsWhite")) {
  resize(32, 32);
}

void TOmbSvgImage::SetFixedColor(TAlphaColor AValue) {
  if (FFixedColor == AValue) return;
  FFixedColor = AValue;
  update();
}

void TOmbSvgImage::SetGlyph(const QString& AValue) {
  if (FGlyph == AValue) return;
  FGlyph = AValue;
  update();
}

void TOmbSvgImage::SetGlyphCollections(const QString& AValue) {
  if (FGlyphCollections == AValue) return;
  FGlyphCollections = AValue;
  update();
}

void TOmbSvgImage::SetKeepAspect(bool AValue) {
  if (FKeepAspect == AValue) return;
  FKeepAspect = AValue;
  update();
}

void TOmbSvgImage::SetSvgText(const QString& AValue) {
  if (FSvgText == AValue) return;
  FSvgText = AValue;
  update();
}

QStringList TOmbSvgImage::GlyphCollectionList() const {
  QStringList sets;
  // Works on a copy because replace changes the string in place and the property must stay as it
  // was set.
  for (const QString& part : QString(FGlyphCollections).replace(QLatin1Char(','), QLatin1Char(';'))
                                 .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) sets << name;
  }
  if (sets.isEmpty()) sets << QStringLiteral("RibbonIconsColor") << QStringLiteral("RibbonIconsWhite");
  return sets;
}

QRectF TOmbSvgImage::DestinationRect() const {
  const QRectF client(0, 0, width(), height());
  if (!FKeepAspect) return client;
  const double d = std::min(client.width(), client.height());
  // Largest centred square: a widget of 100 x 40 gives d = 40 and a rectangle from (30,0) to
  // (70,40).
  return QRectF(QPointF(client.left() + (client.width() - d) / 2, client.top() + (client.height() - d) / 2),
                QPointF(client.left() + (client.width() + d) / 2, client.top() + (client.height() + d) / 2));
}

// Sides and scales below 1 count as 1, so the bitmap is never empty; 20 x 20 at scale 1.5 gives 30
// x 30.
QSize TOmbSvgImage::PixelSizeFor(const QRectF& ADestination, double ASx, double ASy) {
  const int w = std::max(1, int(FvRoundHalfEven(std::max(1.0, ADestination.width()) * std::max(1.0, ASx))));
  const int h = std::max(1, int(FvRoundHalfEven(std::max(1.0, ADestination.height()) * std::max(1.0, ASy))));
  return QSize(w, h);
}

void TOmbSvgImage::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  const QRectF destination = DestinationRect();
  const double scale = ControlDeviceScale(this);
  const QSize pixels = PixelSizeFor(destination, scale, scale);
  // Owns only a bitmap made from SVG text and must live until the drawing is done; one from
  // GlyphBitmap belongs to the cache and is not freed here.
  std::unique_ptr<QImage> own;
  const QImage* bitmap = nullptr;
  // SVG text wins over the glyph name, and text that yields no bitmap does not fall back to the
  // glyph.
  if (!FSvgText.isEmpty()) {
    own = RasterizeSvg(FSvgText, pixels.width(), pixels.height(), FFixedColor, FFixedColor);
    bitmap = own.get();
  } else if (!FGlyph.isEmpty()) {
    bitmap = GlyphBitmap(FGlyph, GlyphCollectionList(), pixels.width(), pixels.height(), FFixedColor, FFixedColor);
  }
  if (!bitmap) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(SnapRectToPixels(destination, scale), *bitmap);
}
