#include "html/scene/FvHtml.Scene.LayerEffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Makes the image one of the two 32-bit ARGB formats the routines work on; false for none.
bool EnsureArgb32(QImage& ABitmap)
{
  if (ABitmap.isNull()) return false;
  const QImage::Format f = ABitmap.format();
  if (f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
    ABitmap.convertTo(QImage::Format_ARGB32_Premultiplied);
  return !ABitmap.isNull() && ABitmap.depth() == 32;
}

// Converts to AFormat for the work and back to the original format when done.
class TFormatScope {
public:
  TFormatScope(QImage& ABitmap, QImage::Format AFormat) : FBitmap(ABitmap), FOriginal(ABitmap.format())
  {
    if (FOriginal != AFormat) FBitmap.convertTo(AFormat);
  }
  ~TFormatScope()
  {
    if (FBitmap.format() != FOriginal) FBitmap.convertTo(FOriginal);
  }
  TFormatScope(const TFormatScope&) = delete;
  TFormatScope& operator=(const TFormatScope&) = delete;

private:
  QImage& FBitmap;
  QImage::Format FOriginal;
};

// The mean of ACount values summing to ASum, to the nearest integer with halves to even.
inline uint32_t RoundedMean(uint32_t ASum, uint32_t ACount)
{
  const uint32_t q = ASum / ACount, rem = ASum % ACount;
  const uint32_t twice = rem * 2;
  if (twice > ACount || (twice == ACount && (q & 1u))) return q + 1;
  return q;
}

// One pass over ACount pixels (read ASourceStride apart, written ATargetStride apart): each becomes
// the mean of those within ARadius.
void BlurLine(const uint32_t* ASource, ptrdiff_t ASourceStride, uint32_t* ATarget, ptrdiff_t ATargetStride,
              int ACount, int ARadius, std::vector<uint32_t>& APrefix)
{
  APrefix.assign(size_t(ACount + 1) * 4, 0);
  for (int i = 0; i < ACount; ++i) {
    const uint32_t p = ASource[i * ASourceStride];
    uint32_t* row = &APrefix[size_t(i) * 4];
    uint32_t* next = row + 4;
    next[0] = row[0] + (p >> 24);
    next[1] = row[1] + ((p >> 16) & 0xFFu);
    next[2] = row[2] + ((p >> 8) & 0xFFu);
    next[3] = row[3] + (p & 0xFFu);
  }
  for (int i = 0; i < ACount; ++i) {
    const int lo = std::max(0, i - ARadius), hi = std::min(ACount - 1, i + ARadius);
    const uint32_t n = uint32_t(hi - lo + 1);
    const uint32_t* a = &APrefix[size_t(lo) * 4];
    const uint32_t* b = &APrefix[size_t(hi + 1) * 4];
    ATarget[i * ATargetStride] = (RoundedMean(b[0] - a[0], n) << 24) | (RoundedMean(b[1] - a[1], n) << 16) |
                           (RoundedMean(b[2] - a[2], n) << 8) | RoundedMean(b[3] - a[3], n);
  }
}

inline int ClampByte(double AValue)
{
  if (!(AValue > 0)) return 0;  // also NaN
  return AValue >= 255 ? 255 : int(std::nearbyint(AValue));
}

}  // namespace

uint32_t PackArgb(int A, int R, int G, int B)
{
  const auto c = [](int V) { return uint32_t(std::clamp(V, 0, 255)); };
  return (c(A) << 24) | (c(R) << 16) | (c(G) << 8) | c(B);
}

void ApplyLayerFilters(QImage& ABitmap, float ABlurPx, float ABrightness, float AGrayscale)
{
  if (ABitmap.isNull()) return;
  if (ABlurPx > 0.01f) BoxBlurBitmap(ABitmap, ABlurPx);
  if (std::fabs(ABrightness - 1) > 0.001f || AGrayscale > 0.001f) ApplyBrightnessGrayscale(ABitmap, ABrightness, AGrayscale);
}

void BoxBlurBitmap(QImage& ABitmap, float ARadius)
{
  if (std::isnan(ARadius)) return;
  const int r = int(std::clamp(std::nearbyint(double(ARadius)), 0.0, 12.0));
  if (r <= 0 || !EnsureArgb32(ABitmap)) return;
  // The mean runs over premultiplied values: averaging straight colours would weigh the black of
  // transparent pixels into the edges and darken them. For opaque pixels both are the same.
  const TFormatScope premultiplied(ABitmap, QImage::Format_ARGB32_Premultiplied);
  const int w = ABitmap.width(), h = ABitmap.height();
  uint8_t* bits = ABitmap.bits();
  if (!bits) return;
  const ptrdiff_t stride = ABitmap.bytesPerLine() / 4;
  std::vector<uint32_t> temp(size_t(w) * size_t(h));
  std::vector<uint32_t> prefix;
  const auto* source = reinterpret_cast<const uint32_t*>(bits);
  for (int y = 0; y < h; ++y) BlurLine(source + y * stride, 1, temp.data() + size_t(y) * w, 1, w, r, prefix);
  // The vertical pass runs row by row over column sums of the rows in reach, so memory is read in
  // order.
  auto* target = reinterpret_cast<uint32_t*>(bits);
  std::vector<uint32_t> sums(size_t(w) * 4, 0);
  const auto addRow = [&](int ARow, bool AAdd) {
    const uint32_t* row = temp.data() + size_t(ARow) * w;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      uint32_t* sum = &sums[size_t(x) * 4];
      const uint32_t c[4] = {p >> 24, (p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu};
      for (int k = 0; k < 4; ++k) sum[k] = AAdd ? sum[k] + c[k] : sum[k] - c[k];
    }
  };
  for (int y = 0; y <= std::min(r, h - 1); ++y) addRow(y, true);
  for (int y = 0; y < h; ++y) {
    const uint32_t n = uint32_t(std::min(h - 1, y + r) - std::max(0, y - r) + 1);
    uint32_t* out = target + y * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t* sum = &sums[size_t(x) * 4];
      out[x] = (RoundedMean(sum[0], n) << 24) | (RoundedMean(sum[1], n) << 16) | (RoundedMean(sum[2], n) << 8) |
               RoundedMean(sum[3], n);
    }
    if (y + r + 1 < h) addRow(y + r + 1, true);
    if (y - r >= 0) addRow(y - r, false);
  }
}

void ApplyBrightnessGrayscale(QImage& ABitmap, float ABrightness, float AGrayscale)
{
  if (std::isnan(ABrightness) || std::isnan(AGrayscale)) return;
  if (std::fabs(ABrightness - 1) <= 0.001f && AGrayscale <= 0.001f) return;
  if (!EnsureArgb32(ABitmap)) return;
  // The arithmetic is on straight colours: on premultiplied ones, saturating at 255 would give
  // colours above their alpha.
  const TFormatScope straight(ABitmap, QImage::Format_ARGB32);
  const double g = std::clamp(double(AGrayscale), 0.0, 1.0), k = std::clamp(double(ABrightness), 0.0, 8.0);
  for (int y = 0; y < ABitmap.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(ABitmap.scanLine(y));
    if (!line) return;
    for (int x = 0; x < ABitmap.width(); ++x) {
      const uint32_t p = line[x];
      const int a = int(p >> 24), r = int((p >> 16) & 0xFFu), gr = int((p >> 8) & 0xFFu), b = int(p & 0xFFu);
      const double lum = std::clamp(0.299 * r + 0.587 * gr + 0.114 * b, 0.0, 255.0);
      const auto channel = [&](int C) { return ClampByte((C * (1 - g) + lum * g) * k); };
      line[x] = PackArgb(a, channel(r), channel(gr), channel(b));
    }
  }
}

bool PointInRoundedRect(const QPointF& APoint, const QRectF& ARect, float ARadius)
{
  const QRectF r = ARect.normalized();
  const qreal x = APoint.x(), y = APoint.y();
  if (!(x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom())) return false;
  const qreal radius = std::isfinite(ARadius) ? std::max<qreal>(0, ARadius) : 0;
  const qreal e = std::min(radius, std::min(r.width(), r.height()) * 0.5);
  if (e <= 0.01) return true;
  if ((x >= r.left() + e && x <= r.right() - e) || (y >= r.top() + e && y <= r.bottom() - e)) return true;
  const qreal cx = x < r.left() + e ? r.left() + e : r.right() - e;
  const qreal cy = y < r.top() + e ? r.top() + e : r.bottom() - e;
  const qreal dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= e * e;
}

void ApplyRoundedCornerMask(QImage& ABitmap, const QRectF& ARect, float ARadius)
{
  if (!EnsureArgb32(ABitmap)) return;
  const int w = ABitmap.width(), h = ABitmap.height();
  const QRectF rect = ARect.width() > 0 && ARect.height() > 0 ? ARect : QRectF(0, 0, w, h);
  // Straight pixels keep their colour under alpha 0; a premultiplied pixel with alpha 0 has no
  // colour left, so it becomes 0 as a whole (anything else would still add light when drawn).
  const uint32_t keep = ABitmap.format() == QImage::Format_ARGB32 ? 0x00FFFFFFu : 0u;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(ABitmap.scanLine(y));
    if (!line) return;
    for (int x = 0; x < w; ++x)
      if (!PointInRoundedRect(QPointF(x + 0.5, y + 0.5), rect, ARadius)) line[x] &= keep;
  }
}
