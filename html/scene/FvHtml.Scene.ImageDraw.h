#pragma once
// Where a picture goes inside a box and how it is drawn there: the background image rectangle
// from background-size and background-position, the picture of an image element from object-fit
// and object-position, a background bitmap drawn once or tiled inside a clip, and the soft drop
// shadow of a box. The geometry routines are pure and may be called from any thread; the drawing
// routines use the painter they are given (a null painter or a null bitmap draws nothing) and
// leave its state as they found it, apart from the brush DrawSoftShadow sets. None raises.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QImage>
#include <QRectF>

class QPainter;

// Rectangle of a background image of AImageWidth x AImageHeight inside ABox: scaled by the size
// kind (cover, contain, else 1) unless a percent or pixel width/height overrides it, then placed
// by the position per axis (percent first, then pixels from the named edge). May extend past ABox;
// ABox itself when the image has no size.
QRectF FitBitmapRect(float AImageWidth, float AImageHeight, const QRectF& ABox, THtmlBackgroundSizeKind ASizeKind,
                     bool AHasWidthPercent, bool AHasHeightPercent, float AWidthPercent, float AHeightPercent,
                     float AWidthPx, float AHeightPx, THtmlBackgroundPositionKind APositionX,
                     THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                     bool AHasYPx, float AXPercent, float AYPercent, float AXPx, float AYPx);

// Start of a box of ASize along one axis of extent AExtent beginning at AStart, for an
// object-position kind with its optional percent and pixel offsets.
float AlignOffset(float AStart, float AExtent, float ASize, THtmlBackgroundPositionKind AKind, bool AHasPercent,
                  bool AHasPx, float APercent, float APx);

// Rectangle of an image element's picture (natural size ANaturalWidth x ANaturalHeight) inside
// ABox for object-fit and object-position. The hints are the element's width/height attributes
// (0 when absent) and give the intrinsic size for "none" and "scale-down".
QRectF ObjectFitImageRect(float ANaturalWidth, float ANaturalHeight, const QRectF& ABox, float AWidthHint,
                          float AHeightHint, THtmlObjectFitKind AFit, THtmlBackgroundPositionKind APositionX,
                          THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                          bool AHasYPx, float AXPercent, float AYPercent, float AXPx, float AYPx);

// The same two from an item's background and object-position fields.
QRectF FitItemBackgroundRect(const THtmlPaintItem& AItem, float AImageWidth, float AImageHeight, const QRectF& ABox);
QRectF FitItemObjectRect(const THtmlPaintItem& AItem, float ANaturalWidth, float ANaturalHeight, const QRectF& ABox,
                         float AWidthHint, float AHeightHint);

// Draws the whole ABitmap into ATile, or tiles of ATile's size from ATile across AClip (along a
// row, a column or both), clipped to AClip. Nothing for an empty tile.
void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClip, const QRectF& ATile,
                                 THtmlBackgroundRepeatKind ARepeat);

// A faint rounded shadow one pixel right and two down of ARect. Leaves the painter's brush set to
// the shadow colour (callers set their own brush before filling).
void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius);
// The item's shadow: ARect moved by its offset and grown by its spread, in its colour, blurred
// by its blur radius (crisp where the canvas turns or the blur would take too many pixels), drawn
// only outside ARect (the box's own background, if any, is no part of it).
void DrawHardShadow(QPainter* ACanvas, const THtmlPaintItem& AItem, const QRectF& ARect, float ACornerRadius);
// The hard shadow where the item has one, the soft one otherwise.
template <typename TSoft>
void DrawItemShadow(QPainter* ACanvas, const THtmlPaintItem& AItem, const QRectF& ARect, float ACornerRadius, TSoft ASoft)
{
  if (AItem.HardShadow)
    DrawHardShadow(ACanvas, AItem, ARect, ACornerRadius);
  else
    ASoft();
}
