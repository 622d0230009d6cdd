#pragma once
// The small geometry and classification routines the viewer builds fragments, chunks, stacking
// contexts and layers with: rectangle helpers, the bounds an item really covers, the 2D
// transform of an item about its transform origin, drawing a layer bitmap under a transform or
// through a window, the paint-order key, and which items need a layer or a chunk of their own.
// Matrices are QTransform (row vectors: (x, y) -> (x·m11 + y·m21 + dx, x·m12 + y·m22 + dy);
// A * B applies A first). Transform inputs that are not finite count as neutral and huge ones
// are clamped, so every matrix and bound is finite. Nothing raises; any thread (the drawing
// routines on the canvas's thread).
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

class QPainter;

QRectF TranslateRect(const QRectF& ARect, const QPointF& AOffset);
// B when A has neither width nor height above 0; A when B has neither; else both's bounds.
QRectF UnionNonEmptyRects(const QRectF& A, const QRectF& B);
// (0, 0, 0, 0) when the common part is empty.
QRectF IntersectRectsOrEmpty(const QRectF& A, const QRectF& B);
bool RectContainsRect(const QRectF& AOuter, const QRectF& AInner, float ATolerance);

// 1 within 0.001 of 0, else the scale.
float NonZeroScale(float AScale);
bool IsIdentityMatrix(const QTransform& AMatrix);
// The identity for a (nearly) singular matrix.
QTransform InvertAffineMatrix(const QTransform& AMatrix);
QTransform SkewMatrix(float ASkewXDeg, float ASkewYDeg);
QPointF TransformOriginPoint(const QRectF& ARect, float AOriginX, float AOriginY, bool AOriginXIsPercent,
                             bool AOriginYIsPercent);
// Maps v to M(v + d) - d, d = AOrigin - ARect's top-left.
QTransform MatrixAboutOffset(const QTransform& AMatrix, const QPointF& AOrigin, const QRectF& ARect);
QRectF MatrixRectBounds(const QRectF& ARect, const QTransform& AMatrix);
QRectF TransformedBounds(const QPointF& AOrigin, const QRectF& ARect, const QTransform& AMatrix, float ABlurPx);
// Translate, then scale, skew and rotate about the transform origin.
QTransform BuildItemTransformMatrix(const QRectF& ARect, float ATranslateX, float ATranslateY, float AScaleX,
                                    float AScaleY, float ARotationDeg, float AOriginX, float AOriginY,
                                    bool AOriginXIsPercent, bool AOriginYIsPercent, float ASkewXDeg, float ASkewYDeg);
QTransform BuildItemTransformMatrix(const QRectF& ARect, const THtmlPaintTransform& ATransform);

// Both borrow canvas and bitmap; null ones draw nothing. The canvas state is restored.
void DrawTransformedBitmap(QPainter* ACanvas, const QImage* ABitmap, const QPointF& AOrigin, const QRectF& ADest,
                           float AOpacity, bool AClip, const QRectF& AClipRect, const QTransform& AMatrix);
void DrawBitmapVisiblePart(QPainter* ACanvas, const QImage* ABitmap, const QRectF& AFull, const QRectF& AVisible,
                           const QPointF& AOffset, float AOpacity, bool AClip, const QRectF& AClipRect);

// A moved copy: Rect, cell and row rectangles, text token rectangles.
THtmlPaintItem OffsetPaintItem(const THtmlPaintItem& AItem, const QPointF& AOffset);
// Tokens, cells, rows, nested overflow, shadow, stroke, blur and transform.
QRectF ComputePaintItemBounds(const THtmlPaintItem& AItem);
// The same before the item's own transform: what the fragment, chunk and layer that carry the
// transform cover (the layer applies it when it composites, so it must not be counted twice).
QRectF ComputePaintItemLocalBounds(const THtmlPaintItem& AItem);
// The width of one side of the item's border: a border on some sides only insets those.
float PaintItemStrokeSide(const THtmlPaintItem& AItem, THtmlBorderEdge AEdge);
QRectF PaintItemContentRect(const THtmlPaintItem& AItem);
void AppendIndex(QList<int32_t>& AIndexes, int32_t AIndex);

// 0 for a negative z-index, 1 static, 2 positioned with z 0, 3 positioned with a positive z.
int PaintOrderClass(THtmlPositionKind APositionKind, int32_t AZIndex);
// The item's key (class, z, PaintOrder), an escaping positive z-index raising it to positioned.
struct THtmlPaintOrderKey {
  int Class = 1;
  int32_t Z = 0;
  int32_t PaintOrder = 0;
};
THtmlPaintOrderKey PaintItemOrderKey(const THtmlPaintItem& AItem);
// A is painted after B: a greater class, or the same class and a greater z, or both the same and a
// greater PaintOrder.
bool PaintOrderKeyAfter(const THtmlPaintOrderKey& A, const THtmlPaintOrderKey& B);
bool PaintItemComesAfter(const THtmlPaintItem& A, const THtmlPaintItem& B);
// Stable top-down merge sort of indexes into AKeys; ranges already in order are not merged.
void SortIndexesByPaintOrderKey(const std::vector<THtmlPaintOrderKey>& AKeys, QList<int32_t>& AIndexes);
// Stable merge sort of indexes into AItems by the items' paint order.
void SortByPaintOrder(const QList<THtmlPaintItem>& AItems, QList<int32_t>& AIndexes);

THtmlLayoutFragmentKind LayoutFragmentKindOf(const THtmlPaintItem& AItem);
bool PaintItemNeedsLayer(const THtmlPaintItem& AItem);
bool PaintItemNeedsIsolation(const THtmlPaintItem& AItem);
bool PaintItemNeedsOwnChunk(const THtmlPaintItem& AItem);
THtmlPaintChunkKind PaintChunkKindOf(const THtmlPaintItem& AItem);
THtmlStackingContextPhase StackingPhaseOf(const THtmlPaintChunk& AChunk);
THtmlImageDependency PaintItemImageState(const THtmlPaintItem& AItem, const QString& AUrl);
