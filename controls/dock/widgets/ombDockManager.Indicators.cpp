/*
 * Draws the drop targets of a drag and tells which of them a point hits. Configure fixes which
 * buttons exist, SetFeedback which one is lit and where the preview and the insertion bar lie;
 * both store the state and ask for a repaint if a value differs. ButtonRect is the shared source
 * of geometry for HitTestAt and PaintButton, so the lit button and the hit button stay in the same
 * place. Coordinates are the overlay's own, so the manager gives it the size of the site host
 * before it is shown.
 */
#include "controls/dock/widgets/ombDockManager.Indicators.h"

#include "controls/dock/widgets/ombDockManager.Theme.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kButton = 34;
constexpr TombDockPosition kSides[] = {dkLeft, dkTop, dkRight, dkBottom};

QColor C(TombDockColor AColor)
{
  return QColor::fromRgba(AColor);
}

void FillRound(QPainter& ACanvas, const QRectF& R, double ARadius, const QColor& AColor)
{
  QPainterPath path;
  path.addRoundedRect(R, ARadius, ARadius);
  ACanvas.fillPath(path, AColor);
}

void StrokeRound(QPainter& ACanvas, const QRectF& R, double ARadius, const QColor& AColor, double AWidth)
{
  ACanvas.setPen(QPen(AColor, AWidth));
  ACanvas.setBrush(Qt::NoBrush);
  ACanvas.drawRoundedRect(R, ARadius, ARadius);
}
}  // namespace

TombDockIndicatorOverlay::TombDockIndicatorOverlay(QWidget* AParent, TombDockManagerBase* AManager)
    : QWidget(AParent), FManager(AManager)
{
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

void TombDockIndicatorOverlay::Repaint()
{
  ++FRepaintRequests;
  update();
}

void TombDockIndicatorOverlay::Configure(bool AHasGroup, const QRectF& AGroupRect, bool AGroupSides, bool AShowSite)
{
  if (AHasGroup == FHasGroup && AGroupRect == FGroupRect && AGroupSides == FGroupSides && AShowSite == FShowSite) return;
  FHasGroup = AHasGroup;
  FGroupRect = AGroupRect;
  FGroupSides = AGroupSides;
  FShowSite = AShowSite;
  Repaint();
}

void TombDockIndicatorOverlay::SetFeedback(const TombDockIndicatorHit& AHot, bool AHasPreview, const QRectF& APreview,
                                           bool AHasInsertMark, const QRectF& AInsertMark)
{
  // Equals ignores the position of a hit of kind ikNone, so moving over empty ground counts as
  // unchanged.
  if (AHot.Equals(FHot) && AHasPreview == FHasPreview && APreview == FPreview && AHasInsertMark == FHasInsertMark &&
      AInsertMark == FInsertMark)
    return;
  FHot = AHot;
  FHasPreview = AHasPreview;
  FPreview = APreview;
  FHasInsertMark = AHasInsertMark;
  FInsertMark = AInsertMark;
  Repaint();
}

// Centres a 34 pixel button and rounds the centre, which keeps the edges on whole pixels. A site
// button's centre lies 27 pixels from its edge, leaving 10 free: in a 400 x 300 overlay dkRight
// gives the centre (373, 150) and the rectangle (356, 133, 34, 34). Compass buttons stand 39
// apart, 5 between them. A combination without a button, such as ikSite with dkCenter, gives an
// empty rectangle.
QRectF TombDockIndicatorOverlay::ButtonRect(TombDockIndicatorKind AKind, TombDockPosition APosition) const
{
  const double w = width(), h = height();
  QPointF c;
  if (AKind == ikSite) {
    switch (APosition) {
      case dkLeft: c = {27, h / 2}; break;
      case dkTop: c = {w / 2, 27}; break;
      case dkRight: c = {w - 27, h / 2}; break;
      case dkBottom: c = {w / 2, h - 27}; break;
      default: return {};
    }
  } else if (AKind == ikGroup) {
    c = FGroupRect.center();
    switch (APosition) {
      case dkLeft: c.rx() -= 39; break;
      case dkTop: c.ry() -= 39; break;
      case dkRight: c.rx() += 39; break;
      case dkBottom: c.ry() += 39; break;
      case dkCenter: break;
      default: return {};
    }
  } else {
    return {};
  }
  const double x = FvRoundHalfEven(c.x()), y = FvRoundHalfEven(c.y());
  return QRectF(x - kButton / 2, y - kButton / 2, kButton, kButton);
}

TombDockIndicatorHit TombDockIndicatorOverlay::HitTestAt(QPointF P) const
{
  const auto hit = [&](TombDockIndicatorKind AKind, TombDockPosition APosition) {
    // The target reaches 2 pixels beyond the drawn button, 38 in all, so compass neighbours 39
    // apart still don't overlap. The right and bottom edges don't belong to it.
    const QRectF r = ButtonRect(AKind, APosition).adjusted(-2, -2, 2, 2);
    return !r.isEmpty() && P.x() >= r.left() && P.x() < r.right() && P.y() >= r.top() && P.y() < r.bottom();
  };
  // The compass is tested before the site buttons and painted after them, so where the two overlap
  // the button on top gets the hit.
  if (FHasGroup) {
    if (hit(ikGroup, dkCenter)) return TombDockIndicatorHit::Make(ikGroup, dkCenter);
    if (FGroupSides) {
      for (TombDockPosition side : kSides) {
        if (hit(ikGroup, side)) return TombDockIndicatorHit::Make(ikGroup, side);
      }
    }
  }
  if (FShowSite) {
    for (TombDockPosition side : kSides) {
      if (hit(ikSite, side)) return TombDockIndicatorHit::Make(ikSite, side);
    }
  }
  return TombDockIndicatorHit::None();
}

void TombDockIndicatorOverlay::paintEvent(QPaintEvent*)
{
  const TombDockTheme& theme = FManager->GetTheme();
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  // Preview and bar are painted first, so the buttons stay readable above them.
  if (FHasPreview) {
    FillRound(canvas, FPreview, 2, C(theme.PreviewFill()));
    StrokeRound(canvas, FPreview.adjusted(1, 1, -1, -1), 2, C(theme.Accent()), 2);
  }
  if (FHasInsertMark) FillRound(canvas, FInsertMark, 1, C(theme.Accent()));
  if (FShowSite) {
    for (TombDockPosition side : kSides) PaintButton(canvas, ikSite, side);
  }
  if (FHasGroup) {
    if (FGroupSides) {
      for (TombDockPosition side : kSides) PaintButton(canvas, ikGroup, side);
    }
    PaintButton(canvas, ikGroup, dkCenter);
  }
}

void TombDockIndicatorOverlay::PaintButton(QPainter& ACanvas, TombDockIndicatorKind AKind, TombDockPosition APosition)
{
  const QRectF B = ButtonRect(AKind, APosition);
  if (B.isEmpty()) return;
  const TombDockTheme& theme = FManager->GetTheme();
  // Kind and position must both match: the left compass button and the left site button share a
  // position.
  const bool hot = FHot.Kind == AKind && FHot.Position == APosition;
  FillRound(ACanvas, B.translated(0, 1.5), 5, QColor(0, 0, 0, 48));
  FillRound(ACanvas, B, 5,
            C(hot ? BlendColor(theme.IndicatorBackground(), theme.Accent(), 0.22) : theme.IndicatorBackground()));
  StrokeRound(ACanvas, B.adjusted(0.5, 0.5, -0.5, -0.5), 5, C(hot ? theme.Accent() : theme.IndicatorBorder()), 1);
  const QRectF G = B.adjusted(8, 9, -8, -9);
  const QColor glyph = C(theme.IndicatorGlyph());
  StrokeRound(ACanvas, G, 1.5, glyph, 1.5);
  if (APosition == dkCenter) {
    FillRound(ACanvas, G, 1.5, C(ColorWithAlpha(theme.IndicatorGlyph(), 96)));
    const QRectF bar(G.left(), G.top(), G.width() * 0.45, 3.5);
    QPainterPath path;
    path.addRoundedRect(bar.adjusted(0, 0, 0, 1), 1, 1);
    // The path is one pixel taller than the bar and is cut back to it, so the upper corners are
    // round and the lower ones square, like a tab.
    ACanvas.fillPath(path.intersected([&] {
                       QPainterPath clip;
                       clip.addRect(bar);
                       return clip;
                     }()),
                     glyph);
    return;
  }
  // The glyph is 18 x 16 pixels, so on the left a site button fills about 5 pixels of its width
  // and a group button 9, the half that a split would take.
  const double share = AKind == ikSite ? 0.28 : 0.5;
  QRectF F = G;
  switch (APosition) {
    case dkLeft: F.setWidth(G.width() * share); break;
    case dkRight: F.setLeft(G.right() - G.width() * share); break;
    case dkTop: F.setHeight(G.height() * share); break;
    default: F.setTop(G.bottom() - G.height() * share); break;
  }
  FillRound(ACanvas, F, 1, glyph);
  if (AKind != ikSite) return;
  ACanvas.setPen(QPen(glyph, 1.5, Qt::SolidLine, Qt::RoundCap));
  const double cx = G.center().x(), cy = G.center().y();
  QPointF from, tip, back;
  // The arrow runs from the far side of the glyph to just short of the filled strip. back points
  // from the tip towards the tail, and across is set at right angles to it, so the same drawing
  // calls serve all four directions.
  switch (APosition) {
    case dkLeft: from = {G.right() - 3, cy}; tip = {F.right() + 3, cy}; back = {3, 0}; break;
    case dkRight: from = {G.left() + 3, cy}; tip = {F.left() - 3, cy}; back = {-3, 0}; break;
    case dkTop: from = {cx, G.bottom() - 2}; tip = {cx, F.bottom() + 2}; back = {0, 3}; break;
    default: from = {cx, G.top() + 2}; tip = {cx, F.top() - 2}; back = {0, -3}; break;
  }
  const QPointF across = back.x() != 0 ? QPointF(0, 3) : QPointF(3, 0);
  ACanvas.drawLine(from, tip);
  ACanvas.drawLine(tip, tip + back + across);
  ACanvas.drawLine(tip, tip + back - across);
}
