/*
 * Computes where scene items lie, how they are transformed and in which order they are painted. An
 * item's local bounds collect its parts and effect margins, and its transform matrix then maps
 * them to the final bounds. Numbers that are not finite are replaced by neutral values or lead
 * back to the untransformed result. Painting order goes through small keys, which a stable merge
 * sort arranges, so equal items keep their order. The last functions sort items into layers,
 * chunks and phases and tell what an arriving image does to an item.
 */
#include "html/scene/FvHtml.Scene.ItemGeometry.h"

#include "html/scene/FvHtml.Scene.ImageCache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Beyond these a transform shows nothing meaningful; the clamps keep every product finite.
constexpr float kMaxScale = 1.0e4f;
constexpr float kMaxTranslate = 1.0e6f;
constexpr double kMaxShear = 1.0e4;

// The neutral value is the one that changes nothing: 1 for a scale or an opacity, 0 for a shift.
float Finite(float AValue, float ANeutral) { return std::isfinite(AValue) ? AValue : ANeutral; }
float ClampScale(float AValue) { return std::clamp(Finite(AValue, 1), -kMaxScale, kMaxScale); }
float ClampTranslate(float AValue) { return std::clamp(Finite(AValue, 0), -kMaxTranslate, kMaxTranslate); }
// Whole turns are dropped and the sign is kept: 725 becomes 5 and -370 becomes -10.
float FiniteAngle(float ADeg) { return std::isfinite(ADeg) ? std::fmod(ADeg, 360.0f) : 0.0f; }
double Radians(double ADeg) { return ADeg * std::numbers::pi / 180.0; }

// One positive side is enough, so a line of 100 x 0 counts and only a rectangle without extent in
// both directions is ignored.
bool HasArea(const QRectF& R) { return R.width() > 0 || R.height() > 0; }

bool IsFiniteRect(const QRectF& R)
{
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.right()) && std::isfinite(R.bottom());
}

// Checks the six affine values; the matrices built here leave the perspective part at its default.
bool IsFiniteMatrix(const QTransform& M)
{
  return std::isfinite(M.m11()) && std::isfinite(M.m12()) && std::isfinite(M.m21()) && std::isfinite(M.m22()) &&
         std::isfinite(M.dx()) && std::isfinite(M.dy());
}

bool IsPositioned(const THtmlPaintItem& AItem) { return AItem.PositionKind != mpStatic; }
bool IsFloated(const THtmlPaintItem& AItem) { return AItem.FloatKind == mfLeft || AItem.FloatKind == mfRight; }

// A filter flag alone is not enough: blur 0, brightness 1 and grayscale 0 leave the picture
// unchanged, and so the item needs no layer for them.
bool HasVisibleFilter(const THtmlPaintItem& AItem)
{
  return AItem.HasFilter && (AItem.FilterBlurPx > 0.01f || std::fabs(AItem.FilterBrightness - 1) > 0.001f ||
                             AItem.FilterGrayscale > 0.001f);
}

// The same thresholds are used when the matrix is built, so a transform too small to be seen
// neither creates a layer nor changes the matrix.
bool HasVisibleTransform(const THtmlPaintItem& AItem)
{
  return AItem.HasTransform &&
         (std::fabs(AItem.TransformTranslateX) > 0.01f || std::fabs(AItem.TransformTranslateY) > 0.01f ||
          std::fabs(AItem.TransformRotationDeg) > 0.01f || std::fabs(AItem.TransformSkewXDeg) > 0.01f ||
          std::fabs(AItem.TransformSkewYDeg) > 0.01f || std::fabs(AItem.TransformScaleX - 1) > 0.001f ||
          std::fabs(AItem.TransformScaleY - 1) > 0.001f);
}

}  // namespace

QRectF TranslateRect(const QRectF& ARect, const QPointF& AOffset) { return ARect.translated(AOffset); }

QRectF UnionNonEmptyRects(const QRectF& A, const QRectF& B)
{
  if (!HasArea(A)) return B;
  if (!HasArea(B)) return A;
  // QRectF::united drops rectangles of zero width or height; a line still counts here.
  const qreal l = std::min(A.left(), B.left()), t = std::min(A.top(), B.top());
  const qreal r = std::max(A.right(), B.right()), b = std::max(A.bottom(), B.bottom());
  return QRectF(QPointF(l, t), QPointF(r, b));
}

// Rectangles that only touch, such as 0 to 10 and 10 to 20, have no common area. The negated
// comparisons also turn a computed edge that is not a number into the empty result.
QRectF IntersectRectsOrEmpty(const QRectF& A, const QRectF& B)
{
  const qreal l = std::max(A.left(), B.left()), t = std::max(A.top(), B.top());
  const qreal r = std::min(A.right(), B.right()), b = std::min(A.bottom(), B.bottom());
  if (!(l < r) || !(t < b)) return QRectF(0, 0, 0, 0);
  return QRectF(QPointF(l, t), QPointF(r, b));
}

bool RectContainsRect(const QRectF& AOuter, const QRectF& AInner, float ATolerance)
{
  return AInner.left() >= AOuter.left() - ATolerance && AInner.top() >= AOuter.top() - ATolerance &&
         AInner.right() <= AOuter.right() + ATolerance && AInner.bottom() <= AOuter.bottom() + ATolerance;
}

// A scale within 0.001 of zero becomes 1, which keeps the matrix invertible. Negative scales,
// which mirror, pass unchanged.
float NonZeroScale(float AScale) { return std::fabs(AScale) <= 0.001f ? 1.0f : AScale; }

bool IsIdentityMatrix(const QTransform& M)
{
  return std::fabs(M.m11() - 1) <= 0.001 && std::fabs(M.m12()) <= 0.001 && std::fabs(M.m21()) <= 0.001 &&
         std::fabs(M.m22() - 1) <= 0.001 && std::fabs(M.dx()) <= 0.01 && std::fabs(M.dy()) <= 0.01;
}

// A scale of 2 with a shift of 10 has the inverse scale 0.5 and shift -5, so 3 maps to 16 and back
// to 3. A matrix that cannot be inverted gives the identity, which the caller cannot tell from a
// real result.
QTransform InvertAffineMatrix(const QTransform& M)
{
  const double det = M.m11() * M.m22() - M.m12() * M.m21();
  if (!std::isfinite(det) || std::fabs(det) <= 0.000001) return QTransform();
  const QTransform r(M.m22() / det, -M.m12() / det, -M.m21() / det, M.m11() / det,
                     (M.m21() * M.dy() - M.dx() * M.m22()) / det, (M.dx() * M.m12() - M.m11() * M.dy()) / det);
  return IsFiniteMatrix(r) ? r : QTransform();
}

// Qt computes x as m11 * x + m21 * y + dx, so the horizontal skew belongs in m21 and the vertical
// one in m12. A horizontal skew of 45 degrees moves the point (0, 10) to (10, 10).
QTransform SkewMatrix(float ASkewXDeg, float ASkewYDeg)
{
  const auto shear = [](float ADeg) {
    const double t = std::tan(Radians(FiniteAngle(ADeg)));
    // Near 90 degrees the tangent is finite but enormous, and the clamp holds it at 10000.
    return std::isfinite(t) ? std::clamp(t, -kMaxShear, kMaxShear) : 0.0;
  };
  const double m12 = std::fabs(ASkewYDeg) > 0.01f ? shear(ASkewYDeg) : 0.0;
  const double m21 = std::fabs(ASkewXDeg) > 0.01f ? shear(ASkewXDeg) : 0.0;
  return QTransform(1, m12, m21, 1, 0, 0);
}

// A percentage is taken of the rectangle's own side: 50 percent of a width of 200 with the left
// edge at 30 gives 130. Other values are distances from the top-left corner.
QPointF TransformOriginPoint(const QRectF& ARect, float AOriginX, float AOriginY, bool AOriginXIsPercent,
                             bool AOriginYIsPercent)
{
  const qreal ox = AOriginXIsPercent ? ARect.width() * AOriginX / 100.0 : AOriginX;
  const qreal oy = AOriginYIsPercent ? ARect.height() * AOriginY / 100.0 : AOriginY;
  return QPointF(ARect.left() + ox, ARect.top() + oy);
}

// Lets a matrix made for an item at AOrigin act on a rectangle that lies elsewhere. With the item
// at (100, 50) and ARect at (0, 0), points are shifted by (100, 50), sent through the matrix and
// shifted back. AOrigin is thus the place of the top-left corner in the matrix's coordinates, not
// the centre of a rotation. If both places agree, AMatrix comes out unchanged.
QTransform MatrixAboutOffset(const QTransform& AMatrix, const QPointF& AOrigin, const QRectF& ARect)
{
  const QPointF d = AOrigin - ARect.topLeft();
  return QTransform::fromTranslate(d.x(), d.y()) * AMatrix * QTransform::fromTranslate(-d.x(), -d.y());
}

// All four corners are mapped, because after a rotation or a mirroring any of them can be the
// outermost: 10 x 20 turned by 90 degrees needs 20 x 10.
QRectF MatrixRectBounds(const QRectF& ARect, const QTransform& AMatrix)
{
  if (IsIdentityMatrix(AMatrix) || !IsFiniteMatrix(AMatrix)) return ARect;
  const QPointF c[4] = {AMatrix.map(ARect.topLeft()), AMatrix.map(ARect.topRight()), AMatrix.map(ARect.bottomLeft()),
                        AMatrix.map(ARect.bottomRight())};
  qreal l = c[0].x(), r = c[0].x(), t = c[0].y(), b = c[0].y();
  for (const QPointF& p : c) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  const QRectF out(QPointF(l, t), QPointF(r, b));
  // Finite factors can still overflow in the products, so the result is tested as well as the
  // matrix.
  return IsFiniteRect(out) ? out : ARect;
}

// The blur margin is added after the mapping and is therefore not scaled with the item: a blur of
// 3 adds 6 on each side.
QRectF TransformedBounds(const QPointF& AOrigin, const QRectF& ARect, const QTransform& AMatrix, float ABlurPx)
{
  QRectF b = MatrixRectBounds(ARect, MatrixAboutOffset(AMatrix, AOrigin, ARect));
  if (ABlurPx > 0.01f && std::isfinite(ABlurPx)) b.adjust(-2.0 * ABlurPx, -2.0 * ABlurPx, 2.0 * ABlurPx, 2.0 * ABlurPx);
  return b;
}

// Qt applies the left factor of a product first. A point is therefore shifted, then scaled, skewed
// and rotated about the origin point, so a shift of 10 under a scale of 2 moves the picture by 20.
// Changing the order of the factors changes the picture.
QTransform BuildItemTransformMatrix(const QRectF& ARect, float ATranslateX, float ATranslateY, float AScaleX,
                                    float AScaleY, float ARotationDeg, float AOriginX, float AOriginY,
                                    bool AOriginXIsPercent, bool AOriginYIsPercent, float ASkewXDeg, float ASkewYDeg)
{
  const float tx = ClampTranslate(ATranslateX), ty = ClampTranslate(ATranslateY);
  const float sx = ClampScale(AScaleX), sy = ClampScale(AScaleY);
  const float rot = FiniteAngle(ARotationDeg), skx = FiniteAngle(ASkewXDeg), sky = FiniteAngle(ASkewYDeg);
  const QPointF o = TransformOriginPoint(ARect, ClampTranslate(AOriginX), ClampTranslate(AOriginY), AOriginXIsPercent,
                                         AOriginYIsPercent);
  QTransform m;
  if (std::fabs(tx) > 0.01f || std::fabs(ty) > 0.01f) m = m * QTransform::fromTranslate(tx, ty);
  // Without scale, skew or rotation the origin point has no effect, so the plain shift, or the
  // identity, is returned without rounding from the trigonometry.
  if (std::fabs(sx - 1) <= 0.001f && std::fabs(sy - 1) <= 0.001f && std::fabs(rot) <= 0.01f &&
      std::fabs(skx) <= 0.01f && std::fabs(sky) <= 0.01f)
    return m;
  const double c = std::cos(Radians(rot)), s = std::sin(Radians(rot));
  // The origin point is moved to zero before the scale, skew and rotation and moved back after
  // them, which keeps it in place. With y growing downwards, a positive angle turns clockwise.
  m = m * QTransform::fromTranslate(-o.x(), -o.y()) * QTransform::fromScale(NonZeroScale(sx), NonZeroScale(sy)) *
      SkewMatrix(skx, sky) * QTransform(c, s, -s, c, 0, 0) * QTransform::fromTranslate(o.x(), o.y());
  return IsFiniteMatrix(m) ? m : QTransform();
}

QTransform BuildItemTransformMatrix(const QRectF& ARect, const THtmlPaintTransform& T)
{
  // Seven floats follow one another here, so the compiler would not notice two that were swapped.
  // The order must be that of the parameters above.
  return BuildItemTransformMatrix(ARect, T.TransformTranslateX, T.TransformTranslateY, T.TransformScaleX,
                                  T.TransformScaleY, T.TransformRotationDeg, T.TransformOriginX, T.TransformOriginY,
                                  T.TransformOriginXIsPercent, T.TransformOriginYIsPercent, T.TransformSkewXDeg,
                                  T.TransformSkewYDeg);
}

void DrawTransformedBitmap(QPainter* ACanvas, const QImage* ABitmap, const QPointF& AOrigin, const QRectF& ADest,
                           float AOpacity, bool AClip, const QRectF& AClipRect, const QTransform& AMatrix)
{
  if (!ACanvas || !ABitmap || ABitmap->isNull() || !(ADest.width() > 0) || !(ADest.height() > 0)) return;
  ACanvas->save();
  // The clip is set before the transform, so AClipRect is read in the caller's coordinates and
  // does not turn with the bitmap.
  if (AClip) ACanvas->setClipRect(AClipRect, Qt::IntersectClip);
  const QTransform about = MatrixAboutOffset(AMatrix, AOrigin, ADest);
  if (!IsIdentityMatrix(about)) ACanvas->setTransform(about, true);
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Multiplied with the opacity the painter already has, so nested fading adds up. An opacity that
  // is not finite counts as 1.
  ACanvas->setOpacity(ACanvas->opacity() * std::clamp(Finite(AOpacity, 1), 0.0f, 1.0f));
  // A bitmap made at one pixel per unit with its sides rounded up is drawn unscaled: stretched
  // over the fractional size, its rows would be resampled and one of them lost.
  const bool OnePerUnit =
      ABitmap->width() == int(std::ceil(ADest.width())) && ABitmap->height() == int(std::ceil(ADest.height()));
  // A destination of 100.4 x 20.2 with a bitmap of 101 x 21 is drawn at 101 x 21 from the same
  // top-left corner.
  const QRectF Dest = OnePerUnit ? QRectF(ADest.topLeft(), QSizeF(ABitmap->size())) : ADest;
  ACanvas->drawImage(Dest, *ABitmap, QRectF(ABitmap->rect()));
  ACanvas->restore();
}

// AFull, AVisible and AClipRect share one coordinate system, and AOffset leads from there to the
// canvas. Only the part common to all of them is drawn.
void DrawBitmapVisiblePart(QPainter* ACanvas, const QImage* ABitmap, const QRectF& AFull, const QRectF& AVisible,
                           const QPointF& AOffset, float AOpacity, bool AClip, const QRectF& AClipRect)
{
  if (!ACanvas || !ABitmap || ABitmap->isNull() || !(AFull.width() > 0) || !(AFull.height() > 0)) return;
  QRectF v = IntersectRectsOrEmpty(AFull, AVisible);
  if (AClip) v = IntersectRectsOrEmpty(v, AClipRect);
  if (v.isEmpty()) return;
  // Bitmap pixels per unit: a bitmap 200 wide for a full width of 100 gives 2, so a visible part
  // starting 30 units in and 40 wide is read from pixel 60 over 80 pixels.
  const qreal kx = ABitmap->width() / AFull.width(), ky = ABitmap->height() / AFull.height();
  const QRectF src((v.left() - AFull.left()) * kx, (v.top() - AFull.top()) * ky, v.width() * kx, v.height() * ky);
  ACanvas->save();
  // The clip has to be shifted by the same offset as the drawn part, or the two would no longer
  // cover each other.
  if (AClip) ACanvas->setClipRect(AClipRect.translated(AOffset), Qt::IntersectClip);
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  ACanvas->setOpacity(ACanvas->opacity() * std::clamp(Finite(AOpacity, 1), 0.0f, 1.0f));
  ACanvas->drawImage(v.translated(AOffset), *ABitmap, src);
  ACanvas->restore();
}

THtmlPaintItem OffsetPaintItem(const THtmlPaintItem& AItem, const QPointF& AOffset)
{
  THtmlPaintItem out = AItem;  // the lists share until written, so AItem stays as it is
  // Returning before the loops keeps the lists shared, since walking them for writing would copy
  // them.
  if (std::fabs(AOffset.x()) <= 0.001 && std::fabs(AOffset.y()) <= 0.001) return out;
  out.Rect.translate(AOffset);
  for (QRectF& r : out.CellRects) r.translate(AOffset);
  for (QRectF& r : out.TableRowRects) r.translate(AOffset);
  for (THtmlTextLayoutToken& t : out.TextTokens) t.Rect.translate(AOffset);
  return out;
}

// The margins for shadow, stroke and blur are already in the local bounds, so they are rotated and
// scaled together with the item.
QRectF ComputePaintItemBounds(const THtmlPaintItem& AItem)
{
  const QRectF b = ComputePaintItemLocalBounds(AItem);
  return AItem.HasTransform ? MatrixRectBounds(b, BuildItemTransformMatrix(b, AItem)) : b;
}

QRectF ComputePaintItemLocalBounds(const THtmlPaintItem& AItem)
{
  QRectF b = AItem.Rect;
  for (const THtmlTextLayoutToken& t : AItem.TextTokens) b = UnionNonEmptyRects(b, t.Rect);
  for (const QRectF& r : AItem.CellRects) b = UnionNonEmptyRects(b, r);
  for (const QRectF& r : AItem.TableRowRects) b = UnionNonEmptyRects(b, r);
  // Nested content higher than its container sticks out below unless it is clipped. With the top
  // at 100, paddings of 5 and a nested height of 300, the bottom moves to 410.
  if (AItem.Kind == mpiContainer && !AItem.OverflowHidden && AItem.NestedVisualHeight > AItem.Rect.height())
    b.setBottom(std::max(b.bottom(), AItem.Rect.top() + AItem.PaddingTop + AItem.NestedVisualHeight + AItem.PaddingBottom));
  // One margin serves all four sides. It is the largest that any single effect needs, not their
  // sum.
  float a = AItem.HasShadow ? 12.0f : 0.0f;
  if (AItem.HardShadow) {
    // Offsets of 4 and 6, a spread of 2 and a blur of 10 reach 6 + 2 + 15 = 23.
    const float reach = std::max(std::fabs(AItem.HardShadowX), std::fabs(AItem.HardShadowY)) + std::max(0.0f, AItem.HardShadowSpread) +
                        1.5f * std::max(0.0f, AItem.HardShadowBlur);
    // The cap keeps an extreme shadow from blowing up the bounds, and a reach that is not finite
    // is left out.
    if (std::isfinite(reach)) a = std::max(a, std::min(reach, 4096.0f));
  }
  if (AItem.StrokeThickness > 0) a = std::max(a, std::max(1.0f, AItem.StrokeThickness));
  if (AItem.HasFilter && AItem.FilterBlurPx > 0 && std::isfinite(AItem.FilterBlurPx)) a = std::max(a, 2 * AItem.FilterBlurPx);
  if (a > 0 && std::isfinite(a)) b.adjust(-a, -a, a, a);
  return b;
}

// An empty edge set means all four sides. A side's own width goes before the common thickness, but
// with a common thickness of 0 no side has a stroke.
float PaintItemStrokeSide(const THtmlPaintItem& AItem, THtmlBorderEdge AEdge)
{
  if (!(AItem.StrokeThickness > 0) || !(AItem.StrokeEdges.IsEmpty() || AItem.StrokeEdges.Has(AEdge))) return 0;
  const float Side = AItem.StrokeSideWidths[AEdge];
  return std::max(0.0f, Side > 0 ? Side : AItem.StrokeThickness);
}

QRectF PaintItemContentRect(const THtmlPaintItem& AItem)
{
  // Negative padding counts as 0, so the content never reaches over the stroke: a left padding of
  // 10 and a stroke of 2 start it 12 units inside.
  auto In = [&](float APadding, THtmlBorderEdge AEdge) { return qreal(std::max(0.0f, APadding) + PaintItemStrokeSide(AItem, AEdge)); };
  return AItem.Rect.adjusted(In(AItem.PaddingLeft, hbeLeft), In(AItem.PaddingTop, hbeTop), -In(AItem.PaddingRight, hbeRight),
                             -In(AItem.PaddingBottom, hbeBottom));
}

void AppendIndex(QList<int32_t>& AIndexes, int32_t AIndex) { AIndexes.append(AIndex); }

int PaintOrderClass(THtmlPositionKind APositionKind, int32_t AZIndex) { return PaintLayerOf(APositionKind, AZIndex); }

// An item holding content with a higher positive z-index that escapes it is ordered as if it were
// relatively positioned with that z-index. A static item at 0 with an escaping 5 thus sorts as
// relative at 5.
THtmlPaintOrderKey PaintItemOrderKey(const THtmlPaintItem& AItem)
{
  int32_t z = AItem.ZIndex;
  THtmlPositionKind p = AItem.PositionKind;
  if (AItem.HasEscapingPositiveZIndex && AItem.ZIndex < AItem.EscapingPositiveZIndex) {
    z = AItem.EscapingPositiveZIndex;
    p = mpRelative;
  }
  return THtmlPaintOrderKey{PaintOrderClass(p, z), z, AItem.PaintOrder};
}

// Class decides first, then z-index, then paint order. Equal keys give false both ways round,
// which the stable merge relies on.
bool PaintOrderKeyAfter(const THtmlPaintOrderKey& A, const THtmlPaintOrderKey& B)
{
  if (A.Class != B.Class) return A.Class > B.Class;
  if (A.Z != B.Z) return A.Z > B.Z;
  return A.PaintOrder > B.PaintOrder;
}

bool PaintItemComesAfter(const THtmlPaintItem& A, const THtmlPaintItem& B)
{
  return PaintOrderKeyAfter(PaintItemOrderKey(A), PaintItemOrderKey(B));
}

namespace {

// Sorts the half-open range from ALo to AHi. AScratch must be as long as AIndexes, because both
// are addressed by the same positions.
void MergeSortIndexes(const std::vector<THtmlPaintOrderKey>& AKeys, QList<int32_t>& AIndexes, QList<int32_t>& AScratch,
                      qsizetype ALo, qsizetype AHi)
{
  if (AHi - ALo < 2) return;
  const qsizetype mid = ALo + (AHi - ALo) / 2;
  MergeSortIndexes(AKeys, AIndexes, AScratch, ALo, mid);
  MergeSortIndexes(AKeys, AIndexes, AScratch, mid, AHi);
  const auto after = [&](int32_t A, int32_t B) { return PaintOrderKeyAfter(AKeys[A], AKeys[B]); };
  // When the last of the left half does not come after the first of the right half, the range is
  // already in order and the merge is skipped.
  if (!after(AIndexes[mid - 1], AIndexes[mid])) return;
  qsizetype i = ALo, j = mid, k = ALo;
  // The right one goes first only when the left one is painted after it: equal keys keep their order.
  while (i < mid && j < AHi) AScratch[k++] = after(AIndexes[i], AIndexes[j]) ? AIndexes[j++] : AIndexes[i++];
  while (i < mid) AScratch[k++] = AIndexes[i++];
  while (j < AHi) AScratch[k++] = AIndexes[j++];
  for (qsizetype m = ALo; m < AHi; ++m) AIndexes[m] = AScratch[m];
}

}  // namespace

// The values in AIndexes are used as positions in AKeys, so each of them must be a valid one.
void SortIndexesByPaintOrderKey(const std::vector<THtmlPaintOrderKey>& AKeys, QList<int32_t>& AIndexes)
{
  if (AIndexes.size() < 2) return;
  QList<int32_t> scratch(AIndexes.size());
  MergeSortIndexes(AKeys, AIndexes, scratch, 0, AIndexes.size());
}

// Sorts positions in AIndexes instead of the indexes themselves, with one key per entry, so an
// invalid index never reaches the key list and a repeated one keeps its place. With indexes 7 and
// 2, where 2 paints first, the positions become 1, 0 and the result 2, 7.
void SortByPaintOrder(const QList<THtmlPaintItem>& AItems, QList<int32_t>& AIndexes)
{
  if (AIndexes.size() < 2) return;
  // Indexes outside the items sort as the first painted, ahead of every valid one, in their order.
  std::vector<THtmlPaintOrderKey> keys;
  keys.reserve(AIndexes.size());
  QList<int32_t> positions(AIndexes.size());
  for (qsizetype i = 0; i < AIndexes.size(); ++i) {
    const int32_t at = AIndexes[i];
    keys.push_back(at >= 0 && at < AItems.size() ? PaintItemOrderKey(AItems[at]) : THtmlPaintOrderKey{-1, 0, int32_t(i)});
    positions[i] = int32_t(i);
  }
  SortIndexesByPaintOrderKey(keys, positions);
  QList<int32_t> out(AIndexes.size());
  for (qsizetype i = 0; i < positions.size(); ++i) out[i] = AIndexes[positions[i]];
  AIndexes = std::move(out);
}

THtmlLayoutFragmentKind LayoutFragmentKindOf(const THtmlPaintItem& AItem)
{
  switch (AItem.Kind) {
    case mpiImage: return mlfImage;
    case mpiTableRow:
    case mpiTableGroup: return mlfTableRow;
    case mpiContainer: return mlfContainer;
    default: return mlfBlock;
  }
}

// A z-index counts only on a positioned item. The other reasons apply to static items too, as each
// of them affects the item as a whole.
bool PaintItemNeedsLayer(const THtmlPaintItem& AItem)
{
  if (IsPositioned(AItem) && AItem.ZIndex != 0) return true;
  if (AItem.IsolationIsolate || AItem.HasLocalClipRect || std::fabs(AItem.Opacity - 1) > 0.001f) return true;
  return HasVisibleFilter(AItem) || HasVisibleTransform(AItem);
}

// This test and the next widen the one before: whatever needs a layer needs isolation, and
// whatever needs isolation gets its own chunk.
bool PaintItemNeedsIsolation(const THtmlPaintItem& AItem)
{
  return PaintItemNeedsLayer(AItem) || AItem.OverflowHidden || AItem.HasLocalClipRect ||
         (AItem.Kind == mpiContainer && !AItem.NestedHtml.trimmed().isEmpty());
}

bool PaintItemNeedsOwnChunk(const THtmlPaintItem& AItem)
{
  return PaintItemNeedsIsolation(AItem) || IsFloated(AItem) || AItem.Kind == mpiTableRow ||
         AItem.Kind == mpiTableGroup || AItem.Kind == mpiContainer;
}

// The tests run from strongest to weakest, so a float with reduced opacity becomes a stacking
// context and not a float.
THtmlPaintChunkKind PaintChunkKindOf(const THtmlPaintItem& AItem)
{
  if (PaintItemNeedsLayer(AItem)) return mpcStackingContext;
  // A positioned float, or one inside a positioned box, paints in that box's layer.
  if (IsPositioned(AItem)) return mpcPositioned;
  if (IsFloated(AItem)) return mpcFloat;
  return mpcNormalFlow;
}

// A negative z-index is tested before the float, so such a chunk goes behind the flow whatever its
// kind. A float in turn goes before the test for a positive z-index.
THtmlStackingContextPhase StackingPhaseOf(const THtmlPaintChunk& AChunk)
{
  if (AChunk.ZIndex < 0) return mscpNegativeZ;
  if (AChunk.Kind == mpcFloat) return mscpFloat;
  if (AChunk.ZIndex > 0) return mscpPositiveZ;
  if (AChunk.PositionKind != mpStatic) return mscpPositionedAuto;
  return mscpInFlow;
}

// Collects the strongest effect over all places where the item can name the image, and returns
// early once a relayout is certain.
THtmlImageDependency PaintItemImageState(const THtmlPaintItem& AItem, const QString& AUrl)
{
  // A blank key is rejected first, so an item without an image is not compared with the URL.
  const auto names = [&](const QString& AKey) { return !AKey.trimmed().isEmpty() && SameImageUrl(AKey, AUrl); };
  THtmlImageDependency d = hidNone;
  if (names(AItem.ImageKey)) {
    if (!(AItem.ImageWidthHint > 0 && AItem.ImageHeightHint > 0)) return hidRelayout;
    d = hidRepaint;
  }
  if (names(AItem.BackgroundImageKey)) d = MaxImageDependency(d, hidRepaint);
  if (!AItem.NestedHtml.isEmpty()) {
    const THtmlImageDependency nested = HtmlImageDependency(AItem.NestedHtml, AUrl);
    // Nested HTML that names the image decides at once, and the tests below are skipped. If the
    // item clips its content, a relayout inside it counts as a repaint.
    if (nested != hidNone) return MaxImageDependency(d, ClipImageDependency(nested, AItem.OverflowHidden));
  }
  // A list marker's image changes the marker from its text, whether it arrived or failed.
  if (names(AItem.ListMarkerImageKey)) return hidRelayout;
  for (const THtmlTextLayoutToken& t : AItem.TextTokens)
    if (t.Kind == mlrImage && names(t.Object().ImageKey)) return hidRelayout;
  for (const THtmlLayoutCell& c : AItem.CellItems) {
    d = MaxImageDependency(d, CellImageDependency(c, AUrl));
    // Nothing ranks above a relayout, so the remaining cells need not be searched.
    if (d == hidRelayout) return d;
  }
  // A row background only needs painting again, and the first match is enough because further rows
  // could not raise the result.
  for (const THtmlPaintTableRow& r : AItem.TableRows)
    if (names(r.BackgroundImageKey)) return MaxImageDependency(d, hidRepaint);
  return d;
}
