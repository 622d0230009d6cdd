#include "html/scene/FvHtml.Scene.ImageDraw.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One axis of a background position: percent first, then pixels from the named edge.
double BackgroundAxisStart(double AStart, double AExtent, double ASize, THtmlBackgroundPositionKind AKind,
                           THtmlBackgroundPositionKind AFarKind, bool AHasPercent, bool AHasPx, double APercent,
                           double APx)
{
  if (AHasPercent) return AStart + (AExtent - ASize) * APercent / 100.0;
  const double px = AHasPx ? APx : 0.0;
  if (AKind == mbpCenter) return AStart + (AExtent - ASize) * 0.5 + px;
  if (AKind == AFarKind) return AStart + AExtent - ASize - px;
  return AStart + px;
}

// Beyond this many tiles the grid is filled with a texture brush instead of one draw per tile.
constexpr double kMaxDrawnTiles = 4096;

}  // namespace

QRectF FitBitmapRect(float AImageWidth, float AImageHeight, const QRectF& ABox, THtmlBackgroundSizeKind ASizeKind,
                     bool AHasWidthPercent, bool AHasHeightPercent, float AWidthPercent, float AHeightPercent,
                     float AWidthPx, float AHeightPx, THtmlBackgroundPositionKind APositionX,
                     THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                     bool AHasYPx, float AXPercent, float AYPercent, float AXPx, float AYPx)
{
  const double iw = AImageWidth, ih = AImageHeight;
  if (!(iw > 0) || !(ih > 0)) return ABox;
  const double bw = ABox.width(), bh = ABox.height();
  double s = 1;
  if (ASizeKind == mbsCover)
    s = std::max(bw / iw, bh / ih);
  else if (ASizeKind == mbsContain)
    s = std::min(bw / iw, bh / ih);
  if (!(s > 0)) s = 1;
  double w = AHasWidthPercent ? std::max(0.0, bw * AWidthPercent / 100.0) : (AWidthPx > 0 ? double(AWidthPx) : 0.0);
  double h = AHasHeightPercent ? std::max(0.0, bh * AHeightPercent / 100.0) : (AHeightPx > 0 ? double(AHeightPx) : 0.0);
  if (w > 0 && !(h > 0))
    h = w * ih / iw;
  else if (h > 0 && !(w > 0))
    w = h * iw / ih;
  else if (!(w > 0) && !(h > 0)) {
    w = iw * s;
    h = ih * s;
  }
  const double x = BackgroundAxisStart(ABox.left(), bw, w, APositionX, mbpRight, AHasXPercent, AHasXPx, AXPercent, AXPx);
  const double y = BackgroundAxisStart(ABox.top(), bh, h, APositionY, mbpBottom, AHasYPercent, AHasYPx, AYPercent, AYPx);
  return QRectF(x, y, w, h);
}

float AlignOffset(float AStart, float AExtent, float ASize, THtmlBackgroundPositionKind AKind, bool AHasPercent,
                  bool AHasPx, float APercent, float APx)
{
  if (AHasPercent) return AStart + (AExtent - ASize) * APercent / 100.0f;
  const float px = AHasPx ? APx : 0.0f;
  if (AKind == mbpCenter) return AStart + (AExtent - ASize) * 0.5f + px;
  if (AKind == mbpRight || AKind == mbpBottom) return AStart + AExtent - ASize - px;
  return AStart + px;
}

QRectF ObjectFitImageRect(float ANaturalWidth, float ANaturalHeight, const QRectF& ABox, float AWidthHint,
                          float AHeightHint, THtmlObjectFitKind AFit, THtmlBackgroundPositionKind APositionX,
                          THtmlBackgroundPositionKind APositionY, bool AHasXPercent, bool AHasYPercent, bool AHasXPx,
                          bool AHasYPx, float AXPercent, float AYPercent, float AXPx, float AYPx)
{
  const float nw = ANaturalWidth, nh = ANaturalHeight;
  if (!(nw > 0) || !(nh > 0)) return ABox;
  float w = AWidthHint, h = AHeightHint;
  if (w > 0 && !(h > 0))
    h = w * nh / nw;
  else if (h > 0 && !(w > 0))
    w = h * nw / nh;
  else if (!(w > 0) && !(h > 0)) {
    w = nw;
    h = nh;
  }
  const auto fitted = [&](THtmlBackgroundSizeKind AKind) {
    return FitBitmapRect(nw, nh, ABox, AKind, false, false, 0, 0, 0, 0, APositionX, APositionY, AHasXPercent,
                         AHasYPercent, AHasXPx, AHasYPx, AXPercent, AYPercent, AXPx, AYPx);
  };
  const auto positioned = [&] {
    const float x = AlignOffset(float(ABox.left()), float(ABox.width()), w, APositionX, AHasXPercent, AHasXPx, AXPercent, AXPx);
    const float y = AlignOffset(float(ABox.top()), float(ABox.height()), h, APositionY, AHasYPercent, AHasYPx, AYPercent, AYPx);
    return QRectF(x, y, w, h);
  };
  switch (AFit) {
    case mofContain: return fitted(mbsContain);
    case mofCover: return fitted(mbsCover);
    case mofNone: return positioned();
    case mofScaleDown:
      if (ABox.width() + 0.01 >= w && ABox.height() + 0.01 >= h) return positioned();
      return fitted(mbsContain);
    case mofFill:
    default: return ABox;
  }
}

QRectF FitItemBackgroundRect(const THtmlPaintItem& AItem, float AImageWidth, float AImageHeight, const QRectF& ABox)
{
  return FitBitmapRect(AImageWidth, AImageHeight, ABox, AItem.BackgroundSize, AItem.HasBackgroundWidthPercent,
                       AItem.HasBackgroundHeightPercent, AItem.BackgroundWidthPercent, AItem.BackgroundHeightPercent,
                       AItem.BackgroundWidthPx, AItem.BackgroundHeightPx, AItem.BackgroundPositionX,
                       AItem.BackgroundPositionY, AItem.HasBackgroundPositionXPercent,
                       AItem.HasBackgroundPositionYPercent, AItem.HasBackgroundPositionXPx,
                       AItem.HasBackgroundPositionYPx, AItem.BackgroundPositionXPercent,
                       AItem.BackgroundPositionYPercent, AItem.BackgroundPositionXPx, AItem.BackgroundPositionYPx);
}

QRectF FitItemObjectRect(const THtmlPaintItem& AItem, float ANaturalWidth, float ANaturalHeight, const QRectF& ABox,
                         float AWidthHint, float AHeightHint)
{
  return ObjectFitImageRect(ANaturalWidth, ANaturalHeight, ABox, AWidthHint, AHeightHint, AItem.ObjectFit,
                            AItem.ObjectPositionX, AItem.ObjectPositionY, AItem.HasObjectPositionXPercent,
                            AItem.HasObjectPositionYPercent, AItem.HasObjectPositionXPx, AItem.HasObjectPositionYPx,
                            AItem.ObjectPositionXPercent, AItem.ObjectPositionYPercent, AItem.ObjectPositionXPx,
                            AItem.ObjectPositionYPx);
}

void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClip, const QRectF& ATile,
                                 THtmlBackgroundRepeatKind ARepeat)
{
  if (!ACanvas || ABitmap.isNull()) return;
  const double tw = ATile.width(), th = ATile.height();
  if (!(tw > 0) || !(th > 0) || !std::isfinite(ATile.left()) || !std::isfinite(ATile.top())) return;
  if (!(AClip.width() > 0) || !(AClip.height() > 0)) return;
  ACanvas->save();
  ACanvas->setClipRect(AClip, Qt::IntersectClip);
  ACanvas->setOpacity(1);
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRectF source(0, 0, ABitmap.width(), ABitmap.height());
  const bool repeatX = ARepeat == mbrRepeat || ARepeat == mbrRepeatX;
  const bool repeatY = ARepeat == mbrRepeat || ARepeat == mbrRepeatY;
  // Tiles start at the tile moved back in whole steps to the clip's start (never forward), but
  // tiles wholly before the clip are skipped: they would be clipped away anyway.
  const auto firstStart = [](double AStart, double AStep, double AClipStart) {
    if (AStart > AClipStart) return AStart - std::ceil((AStart - AClipStart) / AStep) * AStep;
    return AStart + std::floor((AClipStart - AStart) / AStep) * AStep;
  };
  double x0 = ATile.left(), x1 = ATile.left() + tw;
  if (repeatX) {
    x0 = firstStart(ATile.left(), tw, AClip.left());
    x1 = AClip.right();
  }
  double y0 = ATile.top(), y1 = ATile.top() + th;
  if (repeatY) {
    y0 = firstStart(ATile.top(), th, AClip.top());
    y1 = AClip.bottom();
  }
  const double columns = repeatX ? std::max(0.0, std::ceil((x1 - x0) / tw)) : 1;
  const double rows = repeatY ? std::max(0.0, std::ceil((y1 - y0) / th)) : 1;
  if (!std::isfinite(columns) || !std::isfinite(rows)) {
    // Nothing sensible to draw.
  } else if (columns * rows <= kMaxDrawnTiles) {
    for (int row = 0; row < int(rows); ++row)
      for (int column = 0; column < int(columns); ++column)
        ACanvas->drawImage(QRectF(x0 + column * tw, y0 + row * th, tw, th), ABitmap, source);
  } else {
    // Tiny tiles over a large box: one fill with the bitmap as a texture of the tile's size.
    QBrush brush(ABitmap);
    QTransform place;
    place.translate(x0, y0);
    place.scale(tw / ABitmap.width(), th / ABitmap.height());
    brush.setTransform(place);
    const QRectF band(QPointF(x0, y0), QPointF(repeatX ? x1 : x0 + tw, repeatY ? y1 : y0 + th));
    ACanvas->fillRect(band & AClip, brush);
  }
  ACanvas->restore();
}

void DrawHardShadow(QPainter* ACanvas, const THtmlPaintItem& AItem, const QRectF& ARect, float ACornerRadius)
{
  if (!ACanvas || !HtmlColorVisible(AItem.HardShadowColor)) return;
  const auto finite = [](float AValue) { return std::isfinite(AValue) ? double(std::clamp(AValue, -4096.0f, 4096.0f)) : 0.0; };
  const double spread = finite(AItem.HardShadowSpread);
  const QRectF r = ARect.translated(finite(AItem.HardShadowX), finite(AItem.HardShadowY)).adjusted(-spread, -spread, spread, spread);
  if (!(r.width() > 0 && r.height() > 0)) return;
  const double radius = std::isfinite(ACornerRadius) ? std::max(0.0f, ACornerRadius) : 0.0;
  // A rounded box's shadow keeps its corners, grown or shrunk with the spread.
  const double shadowRadius = radius > 0 ? std::max(0.0, radius + spread) : 0.0;
  QPainterPath shadow, box;
  if (shadowRadius > 0)
    shadow.addRoundedRect(r, shadowRadius, shadowRadius);
  else
    shadow.addRect(r);
  if (radius > 0)
    box.addRoundedRect(ARect, radius, radius);
  else
    box.addRect(ARect);
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->fillPath(shadow.subtracted(box), QBrush(QColor::fromRgba(AItem.HardShadowColor)));
  ACanvas->restore();
}

void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius)
{
  if (!ACanvas) return;
  const QColor shadow = QColor::fromRgba(0x16000000u);
  const QRectF r(QPointF(ARect.left() + 1, ARect.top() + 2), QPointF(ARect.right() + 1, ARect.bottom() + 2));
  if (r.width() > 0 && r.height() > 0) {
    QPainterPath path;
    const double radius = std::isfinite(ACornerRadius) ? std::max(0.0f, ACornerRadius) : 0.0;
    if (radius > 0)
      path.addRoundedRect(r, radius, radius);
    else
      path.addRect(r);
    ACanvas->save();
    ACanvas->setRenderHint(QPainter::Antialiasing, true);
    ACanvas->setOpacity(1);
    ACanvas->fillPath(path, QBrush(shadow));
    ACanvas->restore();
  }
  ACanvas->setBrush(shadow);
}
