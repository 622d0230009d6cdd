#pragma once
// TOmbSvgImage: a small control that shows one icon of the icon library, or given SVG text,
// sharp at the device resolution of its window. All drawing goes through the glyph rasteriser;
// the control keeps no bitmap of its own and asks again on every paint.

#include "controls/icons/ombRibbon.Glyphs.h"

#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QWidget>

class TOmbSvgImage : public QWidget {
public:
  explicit TOmbSvgImage(QWidget* AOwner = nullptr);

  TAlphaColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TAlphaColor AValue);
  const QString& Glyph() const { return FGlyph; }
  void SetGlyph(const QString& AValue);
  const QString& GlyphCollections() const { return FGlyphCollections; }
  void SetGlyphCollections(const QString& AValue);
  bool KeepAspect() const { return FKeepAspect; }
  void SetKeepAspect(bool AValue);
  const QString& SvgText() const { return FSvgText; }
  void SetSvgText(const QString& AValue);

  // The set names of GlyphCollections (split at ";" and ",", trimmed, empty parts dropped);
  // the two ribbon sets when none remains.
  QStringList GlyphCollectionList() const;
  // The rectangle the icon is drawn into, in logical units.
  QRectF DestinationRect() const;
  // Bitmap size in device pixels for a destination at the device scales ASx and ASy.
  static QSize PixelSizeFor(const QRectF& ADestination, double ASx, double ASy);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  TAlphaColor FFixedColor = 0;  // accent and base colour at once; 0 keeps the icon's colours
  QString FGlyph;
  QString FGlyphCollections;
  bool FKeepAspect = true;
  QString FSvgText;
};
