#pragma once
// A table row's own decoration, painted before the row's cells: soft shadow, background colour,
// background image (laid out over the rows that share it) and border. Card-like newsletter
// sections (call to action, speaker, card) get rounded corners and a shadow without explicit
// styles, except in presentation tables. The viewer's services come through
// IHtmlTableRowPaintContext, borrowed for one call. A null context or canvas paints nothing;
// the canvas state is restored; nothing raises; the thread that owns the canvas calls.
#include "html/kernel/FvHtml.Kernel.TableChrome.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

class IHtmlTableRowPaintContext {
public:
  virtual ~IHtmlTableRowPaintContext() = default;
  virtual bool AllowRemoteImages() const = 0;
  virtual bool IsRemoteUrl(const QString& AUrl) const = 0;
  // Neither loaded nor drawn from the cache; the blocked placeholder stands in.
  virtual bool IsImageBlocked(const QString& AUrl) const { return IsRemoteUrl(AUrl) && !AllowRemoteImages(); }
  // A decoded bitmap for the URL when the viewer holds one (an implicitly shared copy).
  virtual bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const = 0;
  // The row is repainted when the image arrives.
  virtual void QueueImageLoad(const QString& AUrl) = 0;
  virtual QRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect,
                               THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct,
                               float ASizeHPct, float ASizeWPx, float ASizeHPx, THtmlBackgroundPositionKind APosX,
                               THtmlBackgroundPositionKind APosY, bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx,
                               bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx, float APosYPx) const = 0;
  virtual void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClipRect,
                                           const QRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) = 0;
  virtual void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius) = 0;
};

// ALayerRect: where the row's background image is laid out (the union of the rows sharing it
// when the layer spans the table, else the row rectangle; empty means the row rectangle).
// ACellBoxes: the boxes of the cells that start in the row, given for separated borders; a plain
// row's colour (square, no shadow, border or image) fills these alone, the spacing between the
// cells showing what lies under the row. Empty: the row rectangle.
void PaintTableRowChrome(IHtmlTableRowPaintContext* AContext, QPainter* ACanvas, const QRectF& ARowRect,
                         const THtmlPaintTableRow& ARow, const QRectF& ALayerRect, const QList<QRectF>& ACellBoxes = {});
// The row's colour goes to its cells' boxes rather than the row rectangle.
bool RowColourFillsCells(const THtmlPaintTableRow& ARow);
bool IsCardLikeSection(THtmlLayoutSectionKind AKind);
float RowCornerRadius(const THtmlPaintTableRow& ARow);
bool RowHasShadow(const THtmlPaintTableRow& ARow);
