/*
 * Finds the resize handle under a point and computes the rectangle that dragging it gives. The hit
 * test takes the handle centres from the same point function callers use, so both agree on where a
 * handle sits. A drag runs in three steps: choose the fixed point opposite the handle and measure
 * the pointer from it, turn that into one clamped scale factor, then build the scaled rectangle
 * outward from the fixed point.
 */
#include "html/scene/FvHtml.Scene.ResizeHandles.h"

#include <cmath>

QPointF ImageResizeHandlePoint(const QRectF& ARect, THtmlImageResizeHandle AHandle)
{
  const double L = ARect.left(), T = ARect.top(), R = ARect.right(), B = ARect.bottom();
  const double Cx = (L + R) / 2, Cy = (T + B) / 2;
  switch (AHandle) {
    case hirhTopLeft: return {L, T};
    case hirhTop: return {Cx, T};
    case hirhTopRight: return {R, T};
    case hirhRight: return {R, Cy};
    case hirhBottomRight: return {R, B};
    case hirhBottom: return {Cx, B};
    case hirhBottomLeft: return {L, B};
    case hirhLeft: return {L, Cy};
    case hirhNone: break;
  }
  return {Cx, Cy};
}

bool TryHitImageResizeHandle(const QRectF& ARect, const QPointF& APoint, THtmlImageResizeHandle& AHandle)
{
  AHandle = hirhNone;
  // The negated comparison refuses a NaN side as well as a zero or negative one.
  if (!(ARect.width() > 0) || !(ARect.height() > 0)) return false;
  // Handles overlap on a small image and the first match wins: with the top edge from x 0 to 8, a
  // point at x 6 reaches both hirhTop (4) and hirhTopRight (8) and gets hirhTop.
  for (int H = hirhTopLeft; H <= hirhLeft; ++H) {
    const QPointF P = ImageResizeHandlePoint(ARect, THtmlImageResizeHandle(H));
    if (std::abs(P.x() - APoint.x()) <= kHtmlImageResizeHandleReach &&
        std::abs(P.y() - APoint.y()) <= kHtmlImageResizeHandleReach) {
      AHandle = THtmlImageResizeHandle(H);
      return true;
    }
  }
  return false;
}

bool ResizeImageRectByHandle(const QRectF& AStart, THtmlImageResizeHandle AHandle, const QPointF& APointer,
                             QRectF& AResult)
{
  AResult = AStart;
  const double W = AStart.width(), H = AStart.height();
  if (AHandle == hirhNone || AHandle > hirhLeft || !(W > 0) || !(H > 0)) return false;
  const double L = AStart.left(), T = AStart.top(), R = AStart.right(), B = AStart.bottom();
  const double Cx = (L + R) / 2, Cy = (T + B) / 2;
  const double Px = APointer.x(), Py = APointer.y();
  // Ax, Ay is the point that stays put; Dx, Dy is the size the pointer asks for, measured from it.
  // Past that point they turn negative, and the lower bound on the scale keeps the image from
  // flipping over.
  double Ax = 0, Ay = 0, Dx = W, Dy = H;
  switch (AHandle) {
    case hirhTopLeft: Ax = R, Ay = B, Dx = R - Px, Dy = B - Py; break;
    case hirhTop: Ax = Cx, Ay = B, Dy = B - Py; break;
    case hirhTopRight: Ax = L, Ay = B, Dx = Px - L, Dy = B - Py; break;
    case hirhRight: Ax = L, Ay = Cy, Dx = Px - L; break;
    case hirhBottomRight: Ax = L, Ay = T, Dx = Px - L, Dy = Py - T; break;
    case hirhBottom: Ax = Cx, Ay = T, Dy = Py - T; break;
    case hirhBottomLeft: Ax = R, Ay = T, Dx = R - Px, Dy = Py - T; break;
    case hirhLeft: Ax = R, Ay = Cy, Dx = R - Px; break;
    case hirhNone: break;
  }
  // Bottom right corner of a 200 by 100 image at the origin dragged to (300, 100): (300 * 200 +
  // 100 * 100) / (200 * 200 + 100 * 100) = 1.4, so 280 by 140.
  double S = 1;
  if (AHandle == hirhTop || AHandle == hirhBottom) S = Dy / H;
  else if (AHandle == hirhRight || AHandle == hirhLeft) S = Dx / W;
  else S = (Dx * W + Dy * H) / (W * W + H * H);
  // The shorter side decides the lower bound and the longer side the upper one: 200 by 100 may
  // shrink to max(0.08, 0.16) = 0.16, which is 32 by 16.
  const double Lo = std::max(kHtmlImageResizeMinSide / W, kHtmlImageResizeMinSide / H);
  const double Hi = std::min(kHtmlImageResizeMaxSide / W, kHtmlImageResizeMaxSide / H);
  // A NaN pointer would pass both tests: it stops at the lower bound.
  if (!(S >= Lo)) S = Lo;
  else if (S > Hi) S = Hi;
  const double Nw = W * S, Nh = H * S;
  switch (AHandle) {
    case hirhTopLeft: AResult = QRectF(QPointF(Ax - Nw, Ay - Nh), QPointF(Ax, Ay)); break;
    case hirhTop: AResult = QRectF(QPointF(Ax - Nw / 2, Ay - Nh), QPointF(Ax + Nw / 2, Ay)); break;
    case hirhTopRight: AResult = QRectF(QPointF(Ax, Ay - Nh), QPointF(Ax + Nw, Ay)); break;
    case hirhRight: AResult = QRectF(QPointF(Ax, Ay - Nh / 2), QPointF(Ax + Nw, Ay + Nh / 2)); break;
    case hirhBottomRight: AResult = QRectF(QPointF(Ax, Ay), QPointF(Ax + Nw, Ay + Nh)); break;
    case hirhBottom: AResult = QRectF(QPointF(Ax - Nw / 2, Ay), QPointF(Ax + Nw / 2, Ay + Nh)); break;
    case hirhBottomLeft: AResult = QRectF(QPointF(Ax - Nw, Ay), QPointF(Ax, Ay + Nh)); break;
    case hirhLeft: AResult = QRectF(QPointF(Ax - Nw, Ay - Nh / 2), QPointF(Ax, Ay + Nh / 2)); break;
    case hirhNone: break;
  }
  return true;
}
