#include "html/scene/FvHtml.Scene.ImageDraw.h"

#include "html/scene/FvHtml.Scene.BoxPaint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Bitmaps of a blurred shadow's edges beyond this many pixels are not made: the shadow is drawn crisp.
constexpr double kMaxShadowPixels = 4.0 * 1024 * 1024;
// Nor are rounded corners whose blur passes would take more weighted sums than this.
constexpr double kMaxShadowBlurSums = 256.0 * 1024 * 1024;

// The share of a Gaussian of ASigma that falls on [AFrom, ATo] seen from AAt.
double GaussCoverage(double AFrom, double ATo, double AAt, double ASigma)
{
  const double k = 1.0 / (std::sqrt(2.0) * std::max(1e-3, ASigma));
  return 0.5 * (std::erf((AAt - AFrom) * k) - std::erf((AAt - ATo) * k));
}

// What a rounded shadow lacks against a square one at one corner: the part of the corner's
// square outside its arc, blurred, in device pixels over Area.
struct TShadowCornerCut {
  QRect Area;
  std::vector<float> Alpha;  // row by row over Area
  float At(int AX, int AY) const
  {
    return Area.contains(AX, AY) ? Alpha[size_t(AY - Area.top()) * size_t(Area.width()) + size_t(AX - Area.left())] : 0.0f;
  }
};

// One pass of the blur along rows (AAlongRows) or columns, with pixel-wide Gaussian weights.
void BlurPass(std::vector<float>& AAlpha, int AWidth, int AHeight, double ASigma, int AReach, bool AAlongRows)
{
  std::vector<double> weights(size_t(2 * AReach + 1));
  for (int k = -AReach; k <= AReach; ++k) weights[size_t(k + AReach)] = GaussCoverage(k - 0.5, k + 0.5, 0, ASigma);
  const int lines = AAlongRows ? AHeight : AWidth, length = AAlongRows ? AWidth : AHeight;
  const size_t step = AAlongRows ? 1 : size_t(AWidth);
  std::vector<float> line{};
  line.resize(size_t(length));
  for (int l = 0; l < lines; ++l) {
    float* first = AAlpha.data() + (AAlongRows ? size_t(l) * size_t(AWidth) : size_t(l));
    for (int i = 0; i < length; ++i) line[size_t(i)] = first[size_t(i) * step];
    for (int i = 0; i < length; ++i) {
      double sum = 0;
      for (int k = std::max(-AReach, -i); k <= std::min(AReach, length - 1 - i); ++k) sum += weights[size_t(k + AReach)] * line[size_t(i + k)];
      first[size_t(i) * step] = float(sum);
    }
  }
}

TShadowCornerCut ShadowCornerCut(const QRectF& ASquare, const QPointF& ACentre, double ARx, double ARy, double ASx, double ASy,
                                 int AEx, int AEy)
{
  TShadowCornerCut cut;
  cut.Area = ASquare.adjusted(-AEx, -AEy, AEx, AEy).toAlignedRect();
  const int w = cut.Area.width(), h = cut.Area.height();
  QImage mask(cut.Area.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-cut.Area.topLeft());
    QPainterPath square, arc;
    square.addRect(ASquare);
    arc.addEllipse(ACentre, ARx, ARy);
    p.fillPath(square.subtracted(arc), Qt::black);
  }
  cut.Alpha.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < w; ++x) cut.Alpha[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(row[x]) / 255.0);
  }
  BlurPass(cut.Alpha, w, h, ASx, AEx, true);
  BlurPass(cut.Alpha, w, h, ASy, AEy, false);
  return cut;
}

// The shadow of ARect (corners of ARadius) blurred with a Gaussian of ASigma, as browsers blur
// it (sigma is half the blur radius), outside ABox only. Each axis's coverage of the square is
// the difference of two error functions; a rounded one takes off its corners' blurred cuts.
// Only the edges are made pixel by pixel, in device space; the inside is one fill. False where
// the canvas turns or skews, or the edges would take too many pixels.
bool DrawBlurredShadow(QPainter* ACanvas, const QRectF& ARect, double ARadius, const QPainterPath& ABox, double ASigma,
                       TAlphaColor AColor)
{
  const QTransform world = ACanvas->worldTransform();
  if (world.type() > QTransform::TxScale || !(world.m11() > 0) || !(world.m22() > 0)) return false;
  const QRectF r = world.mapRect(ARect);
  const double sx = ASigma * world.m11(), sy = ASigma * world.m22();
  if (!(sx < 4096 && sy < 4096)) return false;
  const int ex = int(std::ceil(3 * sx)), ey = int(std::ceil(3 * sy));
  const double rx = std::min(ARadius * world.m11(), r.width() / 2), ry = std::min(ARadius * world.m22(), r.height() / 2);
  const bool rounded = rx > 0.01 && ry > 0.01;
  const QRect outer = QRectF(r.adjusted(-ex, -ey, ex, ey)).toAlignedRect();
  // The core, where the shadow is at full strength: past the blur and the corners' reach.
  const double ix = ex + (rounded ? rx : 0), iy = ey + (rounded ? ry : 0);
  const QRect core(QPoint(int(std::ceil(r.left() + ix)), int(std::ceil(r.top() + iy))),
                   QPoint(int(std::floor(r.right() - ix)) - 1, int(std::floor(r.bottom() - iy)) - 1));
  const bool hasCore = core.isValid() && core.width() > 0 && core.height() > 0;
  QList<QRect> bands;
  if (hasCore) {
    bands << QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), core.top() - 1))
          << QRect(QPoint(outer.left(), core.bottom() + 1), QPoint(outer.right(), outer.bottom()))
          << QRect(QPoint(outer.left(), core.top()), QPoint(core.left() - 1, core.bottom()))
          << QRect(QPoint(core.right() + 1, core.top()), QPoint(outer.right(), core.bottom()));
  } else {
    bands << outer;
  }
  double pixels = 0;
  for (const QRect& b : bands) pixels += double(std::max(0, b.width())) * std::max(0, b.height());
  double sums = 0;
  if (rounded) {
    const double corner = (rx + 2 * ex + 1) * (ry + 2 * ey + 1);
    pixels += 4 * corner;
    sums = 4 * corner * double(2 * ex + 1 + 2 * ey + 1);
  }
  if (!(pixels <= kMaxShadowPixels) || !(sums <= kMaxShadowBlurSums)) return false;
  const QColor c = QColor::fromRgba(AColor);
  ACanvas->save();
  ACanvas->resetTransform();
  QPainterPath outside;
  outside.addRect(QRectF(outer).adjusted(-1, -1, 1, 1));
  ACanvas->setClipPath(outside.subtracted(world.map(ABox)), Qt::IntersectClip);
  // Only pixels the canvas keeps are made: a large shadow mostly off the canvas or outside its
  // clip costs what shows. The budget above looks at the whole shadow, so each band or layer
  // bitmap of one page draws it alike.
  QRect visible = ACanvas->clipBoundingRect().toAlignedRect();
  if (const QPaintDevice* device = ACanvas->device(); device && device->width() > 0 && device->height() > 0) {
    const qreal dpr = std::max<qreal>(1, device->devicePixelRatio());
    visible &= QRectF(0, 0, device->width() / dpr, device->height() / dpr).toAlignedRect();
  }
  std::vector<TShadowCornerCut> cuts;
  if (rounded) {
    const auto cut = [&](const QRectF& ASquare, const QPointF& ACentre) {
      if (ASquare.adjusted(-ex, -ey, ex, ey).toAlignedRect().intersects(visible))
        cuts.push_back(ShadowCornerCut(ASquare, ACentre, rx, ry, sx, sy, ex, ey));
    };
    cut(QRectF(r.left(), r.top(), rx, ry), QPointF(r.left() + rx, r.top() + ry));
    cut(QRectF(r.right() - rx, r.top(), rx, ry), QPointF(r.right() - rx, r.top() + ry));
    cut(QRectF(r.left(), r.bottom() - ry, rx, ry), QPointF(r.left() + rx, r.bottom() - ry));
    cut(QRectF(r.right() - rx, r.bottom() - ry, rx, ry), QPointF(r.right() - rx, r.bottom() - ry));
  }
  if (hasCore) ACanvas->fillRect(core, c);
  std::vector<double> fx;
  for (const QRect& whole : bands) {
    const QRect b = whole & visible;
    if (b.width() <= 0 || b.height() <= 0) continue;
    QImage band(b.size(), QImage::Format_ARGB32_Premultiplied);
    fx.resize(size_t(b.width()));
    for (int i = 0; i < b.width(); ++i) fx[size_t(i)] = GaussCoverage(r.left(), r.right(), b.left() + i + 0.5, sx);
    for (int j = 0; j < b.height(); ++j) {
      const int y = b.top() + j;
      const double fy = GaussCoverage(r.top(), r.bottom(), y + 0.5, sy);
      QRgb* line = reinterpret_cast<QRgb*>(band.scanLine(j));
      for (int i = 0; i < b.width(); ++i) {
        double a = fx[size_t(i)] * fy;
        for (const TShadowCornerCut& cut : cuts) a -= cut.At(b.left() + i, y);
        a = std::clamp(a, 0.0, 1.0) * c.alphaF();
        line[i] = qRgba(int(std::lround(c.red() * a)), int(std::lround(c.green() * a)), int(std::lround(c.blue() * a)), int(std::lround(255 * a)));
      }
    }
    ACanvas->drawImage(b.topLeft(), band);
  }
  ACanvas->restore();
  return true;
}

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
  // On the pixels the box's background takes, so no seam shows between them.
  const QRectF rect = SnapBoxToDevicePixels(ACanvas, ARect);
  const auto finite = [](float AValue) { return std::isfinite(AValue) ? double(std::clamp(AValue, -4096.0f, 4096.0f)) : 0.0; };
  const double spread = finite(AItem.HardShadowSpread);
  const QRectF r = rect.translated(finite(AItem.HardShadowX), finite(AItem.HardShadowY)).adjusted(-spread, -spread, spread, spread);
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
    box.addRoundedRect(rect, radius, radius);
  else
    box.addRect(rect);
  const double blur = std::isfinite(AItem.HardShadowBlur) ? std::clamp(double(AItem.HardShadowBlur), 0.0, 512.0) : 0.0;
  if (blur > 0.01 && DrawBlurredShadow(ACanvas, r, shadowRadius, box, blur / 2, AItem.HardShadowColor)) return;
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
    const double radius = std::isfinite(ACornerRadius) ? std::max(0.0f, ACornerRadius) : 0.0;
    const auto shape = [radius](const QRectF& ABox) {
      QPainterPath p;
      if (radius > 0) p.addRoundedRect(ABox, radius, radius);
      else p.addRect(ABox);
      return p;
    };
    // Only outside the box, as a browser draws a box shadow: a box without a background of
    // its own does not turn grey.
    const QPainterPath path = shape(r).subtracted(shape(ARect));
    ACanvas->save();
    ACanvas->setRenderHint(QPainter::Antialiasing, true);
    ACanvas->setOpacity(1);
    ACanvas->fillPath(path, QBrush(shadow));
    ACanvas->restore();
  }
  ACanvas->setBrush(shadow);
}
