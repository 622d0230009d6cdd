/*
 * Fills box backgrounds, strokes box borders and places content vertically inside a box. The
 * background and the border entry both round the box to device pixels first, so fill and border
 * share the same edges. The border entry then chooses by the side widths and colours: one uniform
 * stroke, a filled triangle, or the four sides painted in index order, where a later side cuts
 * diagonally into a corner that an earlier one has filled. Painter state is changed between save
 * and restore, so a new early return has to come before the save or after the restore.
 */
#include "html/scene/FvHtml.Scene.BoxPaint.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool IsPaintable(const QRectF& ARect)
{
  // Also false for NaN sizes.
  return ARect.width() > 0 && ARect.height() > 0;
}

// The value is read as Qt's 0xAARRGGBB with its alpha kept; the plain QColor(QRgb) constructor
// would make the colour opaque.
QColor ToQColor(TAlphaColor AColor) { return QColor::fromRgba(AColor); }

// Dash and gap lengths as browsers draw them: thin borders get longer dashes relative to
// their width.
double DashLength(double AWidth) { return AWidth * (AWidth >= 3 ? 2.0 : 3.0); }
// Width 2 gives a dash of 6 and a gap of 4, width 3 a dash of 6 and a gap of 3.
double GapLength(double AWidth) { return AWidth * (AWidth >= 3 ? 1.0 : 2.0); }

QPen StrokePen(TAlphaColor AColor, float AThickness, bool ADashed)
{
  QPen pen(ToQColor(AColor), AThickness);
  // Qt's default square cap would lengthen a line by half its width at both ends, past the corners
  // of the box.
  pen.setCapStyle(Qt::FlatCap);
  // The default bevel join would cut off the corners of a stroked rectangle.
  pen.setJoinStyle(Qt::MiterJoin);
  // Qt counts dash patterns in pen widths, hence the divisions: thickness 2 gives {3, 2}.
  if (ADashed && AThickness > 0) pen.setDashPattern({DashLength(AThickness) / AThickness, GapLength(AThickness) / AThickness});
  return pen;
}

// One straight stroke. Dashed, the gap is stretched or shrunk so that the line starts and ends
// with a whole dash at its corners, as browsers fit dashes to each side; too short for two dashes
// it is solid.
void StrokeLine(QPainter* ACanvas, QPen APen, const QPointF& AFrom, const QPointF& ATo, bool ADashed)
{
  if (ADashed) {
    // The pen came by value, so a pattern fitted to this side does not carry over to the next. Its
    // width must be above zero, since the pattern is divided by it.
    const double w = APen.widthF();
    const double length = QLineF(AFrom, ATo).length();
    const double dash = DashLength(w), gap = GapLength(w);
    // The negated test sends a NaN length to the solid branch too.
    if (!(length > 2 * dash) || !std::isfinite(length)) {
      APen.setStyle(Qt::SolidLine);
    } else {
      // Two dash counts compete. At width 2 and length 100, fewer is floor(104 / 10) = 10 dashes
      // with gaps of 40 / 9 = 4.44, while 11 dashes leave gaps of 34 / 10 = 3.4. The wanted gap is
      // 4, so 4.44 wins.
      const double fewer = std::floor((length + gap) / (dash + gap));
      const double fewerGap = fewer > 1 ? (length - fewer * dash) / (fewer - 1) : gap;
      const double moreGap = (length - (fewer + 1) * dash) / fewer;
      // With room for just one dash and its gap, two dashes are drawn, one at either end; the
      // length test above keeps their gap positive. Otherwise a count whose gaps would be zero or
      // less is ruled out before the distances are compared.
      const double best = fewer < 2 ? moreGap
                          : (moreGap <= 0 || std::abs(fewerGap - gap) < std::abs(moreGap - gap)) ? fewerGap : moreGap;
      APen.setDashPattern({dash / w, std::max(best, 0.01 * w) / w});
      APen.setDashOffset(0);
    }
  }
  ACanvas->setPen(APen);
  ACanvas->drawLine(AFrom, ATo);
}

// A CSS angle of 0 points up and 90 points right; y grows downwards, so the cosine is negated. h
// is half the gradient line's length across a unit square, which puts the end colours on the
// corners: 45 degrees gives s = 0.71, c = -0.71 and h = 0.71, a line from (0, 1) to (1, 0).
QLinearGradient BoxGradient(float AAngleDeg, const QList<THtmlLinearGradientStop>& AStops)
{
  const double a = double(AAngleDeg) * std::numbers::pi / 180.0;
  const double s = std::sin(a);
  const double c = -std::cos(a);
  const double h = (std::abs(s) + std::abs(c)) * 0.5;
  // Relative to the filled shape's bounding box, 0..1 on both axes.
  QLinearGradient g(QPointF(0.5 - s * h, 0.5 - c * h), QPointF(0.5 + s * h, 0.5 + c * h));
  g.setCoordinateMode(QGradient::ObjectMode);
  QGradientStops stops;
  stops.reserve(AStops.size());
  // Lies below every clamped offset, so a first stop at 0 stays where it is.
  double last = -1;
  for (const THtmlLinearGradientStop& stop : AStops) {
    double offset = std::isfinite(stop.Offset) ? std::clamp(double(stop.Offset), 0.0, 1.0) : 0.0;
    // Qt keeps one colour per offset; a hard stop (two colours at one offset) needs the second
    // a hair later, and offsets must not run backwards.
    if (offset <= last) offset = std::min(1.0, last + 1e-6);
    // Two stops at 0.5 become 0.5 and 0.500001. Once a stop sits at 1 there is no room behind it,
    // and later stops are left out.
    if (offset <= last) continue;
    stops.append({offset, ToQColor(stop.Color)});
    last = offset;
  }
  g.setStops(stops);
  return g;
}

}  // namespace

// Rounds in device space and maps the result back, because the painter applies its transform again
// when it draws. At scale 1.5 a left edge of 1 lies at 1.5, rounds to 2 and comes back as 1.33.
QRectF SnapBoxToDevicePixels(const QPainter* ACanvas, const QRectF& ARect)
{
  if (!ACanvas || !IsPaintable(ARect)) return ARect;
  const QTransform device = ACanvas->deviceTransform();
  // Types above TxScale rotate, shear or project, so the box edges need not follow pixel rows.
  // Mirrored axes are turned away as well.
  if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)) return ARect;
  const QRectF d = device.mapRect(ARect);
  // Halves go the same way on both sides of zero: -2.5 becomes -2, where std::round would give -3.
  const auto snap = [](double AValue) { return std::floor(AValue + 0.5); };
  // The edges are rounded, not the size, so two boxes with a common edge still meet: 10.4 to 15.7
  // becomes 10 to 16.
  const QRectF s(QPointF(snap(d.left()), snap(d.top())), QPointF(snap(d.right()), snap(d.bottom())));
  // A box from 10.1 to 10.4 would round to an empty 10 to 10. The form of the test also rejects
  // NaN and infinite sizes.
  if (!(s.width() > 0 && s.height() > 0 && s.width() < 1e9 && s.height() < 1e9)) return ARect;
  return device.inverted().mapRect(s);
}

void PaintBoxBackground(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                        float AGradientAngleDeg, const QList<THtmlLinearGradientStop>& AStops, float ACornerRadius)
{
  if (!ACanvas || !IsPaintable(ARect)) return;
  const QRectF box = SnapBoxToDevicePixels(ACanvas, ARect);
  // A gradient replaces AColor altogether; with fewer than two stops the box falls back to AColor.
  const bool gradient = AHasGradient && AStops.size() >= 2;
  if (!gradient && !HtmlColorVisible(AColor)) return;
  ACanvas->save();
  const QBrush brush = gradient ? QBrush(BoxGradient(AGradientAngleDeg, AStops)) : QBrush(ToQColor(AColor));
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  // An opacity the caller has set on the painter does not apply here; transparency comes from the
  // colours' alpha.
  ACanvas->setOpacity(1);
  QPainterPath path;
  const double r = std::isfinite(ACornerRadius) ? std::max(0.0f, ACornerRadius) : 0.0;
  if (r > 0)
    path.addRoundedRect(box, r, r);
  else
    path.addRect(box);
  ACanvas->fillPath(path, brush);
  ACanvas->restore();
}

// Takes the rectangle as given: PaintBoxBorder has already snapped it before it calls here.
void PaintUniformBoxBorder(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float AThickness,
                           float ACornerRadius, THtmlBorderEdges AEdges, bool ADashed)
{
  if (!ACanvas || !(AThickness > 0) || !IsPaintable(ARect)) return;
  // An empty set of edges stands for all four sides.
  if (AEdges.IsEmpty()) AEdges.Bits = 0x0F;
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->setOpacity(1);
  const QPen pen = StrokePen(AColor, AThickness, ADashed);
  ACanvas->setPen(pen);
  ACanvas->setBrush(Qt::NoBrush);
  // Qt centres a stroke on its path: thickness 4 in a box from 0 to 100 puts the centre lines at 2
  // and 98.
  const double h = AThickness / 2.0;
  const double L = ARect.left() + h, T = ARect.top() + h, R = ARect.right() - h, B = ARect.bottom() - h;
  // Corner radius 10 with thickness 4 gives the centre line a radius of 8. A radius of half the
  // thickness or less leaves a square path.
  const double r = std::isfinite(ACornerRadius) ? std::max(0.0, double(ACornerRadius) - h) : 0.0;
  // A dashed border with round corners is one closed path and keeps the pen's unfitted pattern.
  // The maxima below stop the rectangle from turning inside out when the thickness exceeds the
  // box.
  if (AEdges.Bits == 0x0F && (r > 0 || !ADashed)) {
    // The stroke lies inside the box, as CSS borders do: its centre line is inset by half the
    // thickness, and the outer edge keeps the corner radius.
    const QRectF inset(QPointF(L, T), QPointF(std::max(L, R), std::max(T, B)));
    if (r > 0)
      ACanvas->drawRoundedRect(inset, r, r);
    else
      ACanvas->drawRect(inset);
  } else if (AEdges.Bits == 0x0F) {
    // Dashed square box: each side from corner to corner, its dashes fitted to it.
    const double left = ARect.left(), top = ARect.top(), right = ARect.right(), bottom = ARect.bottom();
    // The lines run to the outer corners, so the dashes of two sides meet in the corner square.
    StrokeLine(ACanvas, pen, QPointF(left, T), QPointF(right, T), true);
    StrokeLine(ACanvas, pen, QPointF(R, top), QPointF(R, bottom), true);
    StrokeLine(ACanvas, pen, QPointF(left, B), QPointF(right, B), true);
    StrokeLine(ACanvas, pen, QPointF(L, top), QPointF(L, bottom), true);
  } else {
    if (AEdges.Has(hbeTop)) StrokeLine(ACanvas, pen, QPointF(L, T), QPointF(R, T), ADashed);
    if (AEdges.Has(hbeRight)) StrokeLine(ACanvas, pen, QPointF(R, T), QPointF(R, B), ADashed);
    if (AEdges.Has(hbeBottom)) StrokeLine(ACanvas, pen, QPointF(L, B), QPointF(R, B), ADashed);
    if (AEdges.Has(hbeLeft)) StrokeLine(ACanvas, pen, QPointF(L, T), QPointF(L, B), ADashed);
  }
  ACanvas->restore();
}

void PaintBoxBorder(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float AThickness, float ACornerRadius,
                    THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths,
                    const THtmlBorderSideColors& ASideColors, bool ADashed)
{
  if (!ACanvas || !IsPaintable(ARect)) return;
  const QRectF box = SnapBoxToDevicePixels(ACanvas, ARect);
  bool hasSides = false;
  bool uniform = true;
  int visibleCount = 0;
  int lastVisible = -1;
  for (int side = 0; side < 4; ++side) {
    const float w = ASideWidths[size_t(side)];
    if (w > 0) hasSides = true;
    // Widths up to 0.01 apart count as equal, colours must match exactly. A NaN width fails the
    // negated test and makes the border non-uniform.
    if (!(std::abs(w - ASideWidths[0]) <= 0.01f) || ASideColors[size_t(side)] != ASideColors[0]) uniform = false;
    if (w > 0 && HtmlColorVisible(ASideColors[size_t(side)])) {
      ++visibleCount;
      lastVisible = side;
    }
  }
  // Without any side width, the single colour and thickness arguments describe the border;
  // otherwise they are ignored.
  if (!hasSides) {
    PaintUniformBoxBorder(ACanvas, box, AColor, AThickness, ACornerRadius, AEdges, ADashed);
    return;
  }
  if (uniform) {
    PaintUniformBoxBorder(ACanvas, box, ASideColors[0], ASideWidths[0], ACornerRadius, AEdges, ADashed);
    return;
  }
  const float t = ASideWidths[hbeTop], r = ASideWidths[hbeRight], b = ASideWidths[hbeBottom], l = ASideWidths[hbeLeft];
  if (visibleCount == 1) {
    // Side indices run round the box as top, right, bottom, left, so +2 is the opposite side and
    // +3 and +1 are the neighbours.
    const size_t opposite = size_t((lastVisible + 2) % 4);
    const size_t before = size_t((lastVisible + 3) % 4);
    const size_t after = size_t((lastVisible + 1) % 4);
    if (!(ASideWidths[opposite] > 0) && ASideWidths[before] > 0 && ASideWidths[after] > 0 &&
        !HtmlColorVisible(ASideColors[before]) && !HtmlColorVisible(ASideColors[after])) {
      const QPointF c = box.center();
      const double cx = c.x(), cy = c.y();
      QPolygonF tri;
      // The visible side's width is the triangle's height, the neighbours' widths reach out on
      // either side of its tip, and the figure is centred on the box. Bottom 10 with transparent
      // left and right of 5 gives (cx - 5, cy + 5), (cx, cy - 5), (cx + 5, cy + 5), a triangle
      // pointing up.
      switch (lastVisible) {
        case hbeTop: tri << QPointF(cx - l, cy - t / 2.0) << QPointF(cx, cy + t / 2.0) << QPointF(cx + r, cy - t / 2.0); break;
        case hbeRight: tri << QPointF(cx + r / 2.0, cy - t) << QPointF(cx - r / 2.0, cy) << QPointF(cx + r / 2.0, cy + b); break;
        case hbeBottom: tri << QPointF(cx - l, cy + b / 2.0) << QPointF(cx, cy - b / 2.0) << QPointF(cx + r, cy + b / 2.0); break;
        default: tri << QPointF(cx - l / 2.0, cy - t) << QPointF(cx + l / 2.0, cy) << QPointF(cx - l / 2.0, cy + b); break;
      }
      QPainterPath path;
      path.addPolygon(tri);
      path.closeSubpath();
      ACanvas->save();
      ACanvas->setRenderHint(QPainter::Antialiasing, true);
      ACanvas->setOpacity(1);
      ACanvas->fillPath(path, QBrush(ToQColor(ASideColors[size_t(lastVisible)])));
      ACanvas->restore();
      return;
    }
  }
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  ACanvas->setOpacity(1);
  ACanvas->setBrush(Qt::NoBrush);
  const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
  // Where two shown sides of different colours meet, they part on the corner's diagonal, as
  // browsers join them (inset and outset boxes show it most). The side painted first fills the
  // corner and the later one ends on the diagonal over it, so no seam lets the page through.
  auto shown = [&](int ASide) { return ASideWidths[size_t(ASide)] > 0 && HtmlColorVisible(ASideColors[size_t(ASide)]); };
  // Sides are painted in index order, so only a neighbour with a lower index has already filled
  // the corner. Side 0 is thus never cut, and side 3 may be cut at both ends. Changing the paint
  // order means changing this test.
  auto mitred = [&](int ASide, int ANeighbour) {
    return !ADashed && ANeighbour < ASide && shown(ANeighbour) && ASideColors[size_t(ANeighbour)] != ASideColors[size_t(ASide)];
  };
  for (int side = 0; side < 4; ++side) {
    const float w = ASideWidths[size_t(side)];
    const TAlphaColor color = ASideColors[size_t(side)];
    if (!(w > 0) || !HtmlColorVisible(color)) continue;
    const int before = (side + 3) % 4, after = (side + 1) % 4;
    if (mitred(side, before) || mitred(side, after)) {
      const bool mb = mitred(side, before), ma = mitred(side, after);
      // The outer edge runs from corner to corner; the inner edge stops short by the neighbour's
      // width where the end is mitred. In a box from 0 to 100 with top 4 and right 10, the right
      // band is (100, 0), (100, 100), (90, 100), (90, 4).
      QPolygonF band;
      switch (side) {
        case hbeTop:
          band << QPointF(left, top) << QPointF(right, top) << QPointF(ma ? right - r : right, top + t) << QPointF(mb ? left + l : left, top + t);
          break;
        case hbeRight:
          band << QPointF(right, top) << QPointF(right, bottom) << QPointF(right - r, ma ? bottom - b : bottom) << QPointF(right - r, mb ? top + t : top);
          break;
        case hbeBottom:
          band << QPointF(right, bottom) << QPointF(left, bottom) << QPointF(ma ? left + l : left, bottom - b) << QPointF(mb ? right - r : right, bottom - b);
          break;
        default:
          band << QPointF(left, bottom) << QPointF(left, top) << QPointF(left + l, ma ? top + t : top) << QPointF(left + l, mb ? bottom - b : bottom);
          break;
      }
      QPainterPath path;
      path.addPolygon(band);
      path.closeSubpath();
      ACanvas->fillPath(path, QBrush(ToQColor(color)));
      continue;
    }
    // An uncut side is a stroke over the box's full length, moved in by half its width so that it
    // stays inside.
    const QPen pen = StrokePen(color, w, ADashed);
    const double h = w / 2.0;
    switch (side) {
      case hbeTop: StrokeLine(ACanvas, pen, QPointF(left, top + h), QPointF(right, top + h), ADashed); break;
      case hbeRight: StrokeLine(ACanvas, pen, QPointF(right - h, top), QPointF(right - h, bottom), ADashed); break;
      case hbeBottom: StrokeLine(ACanvas, pen, QPointF(left, bottom - h), QPointF(right, bottom - h), ADashed); break;
      default: StrokeLine(ACanvas, pen, QPointF(left + h, top), QPointF(left + h, bottom), ADashed); break;
    }
  }
  ACanvas->restore();
}

QRectF AlignRectVertically(const QRectF& ARect, float AContentHeight, THtmlVerticalAlign AAlign)
{
  const double H = ARect.height();
  const double C = AContentHeight;
  // For a box 100 high and content of 40, the result starts 30 below the top for middle and 60
  // below for bottom; other alignments keep the top.
  if (C > 0 && C < H) {
    double top = ARect.top();
    if (AAlign == mvaMiddle)
      top += (H - C) / 2.0;
    else if (AAlign == mvaBottom)
      top = ARect.bottom() - C;
    return QRectF(ARect.left(), top, ARect.width(), C);
  }
  // Content taller than the box keeps the box's top and extends the rectangle downwards.
  return QRectF(ARect.left(), ARect.top(), ARect.width(), std::max(H, C));
}
