#pragma once
// The CSS effects a paint layer's bitmap carries once it is rendered: a separable box blur for
// the blur filter, the brightness and grayscale filter, and the rounded-corner mask of a rounded
// clip. CPU code on the bitmap's own pixels, in place. A null image is "no bitmap" and is left
// alone. Any 32-bit format works; other formats are converted to premultiplied ARGB32 first.
// Nothing raises; any thread, one bitmap per thread at a time.
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdint>

// Alpha in the top byte, then red, green, blue; each component clamped to 0..255.
uint32_t PackArgb(int A, int R, int G, int B);

// Blur when ABlurPx > 0.01, then brightness and grayscale when |ABrightness - 1| > 0.001 or
// AGrayscale > 0.001.
void ApplyLayerFilters(QImage& ABitmap, float ABlurPx, float ABrightness, float AGrayscale);

// Box blur of radius ARadius rounded half to even and clamped to 0..12 (nothing at 0): a
// horizontal then a vertical pass, each channel the rounded mean of the pixels in reach.
void BoxBlurBitmap(QImage& ABitmap, float ARadius);

// Each colour channel c becomes (c·(1 − g) + lum·g)·k with g = AGrayscale in 0..1, k = ABrightness
// in 0..8 and lum = 0.299·R + 0.587·G + 0.114·B; alpha is kept.
void ApplyBrightnessGrayscale(QImage& ABitmap, float ABrightness, float AGrayscale);

// Every pixel whose centre lies outside the rounded rectangle gets alpha 0. An empty ARect stands
// for the whole bitmap.
void ApplyRoundedCornerMask(QImage& ABitmap, const QRectF& ARect, float ARadius);

// Edges count as inside; the radius is limited to half the smaller side, 0.01 or less is square.
bool PointInRoundedRect(const QPointF& APoint, const QRectF& ARect, float ARadius);
