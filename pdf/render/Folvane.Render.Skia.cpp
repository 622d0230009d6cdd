#include "pdf/render/Folvane.Render.Skia.h"

#include "pdf/core/Folvane.Objects.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QColor>
#include <QRect>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Cairo keeps device coordinates in 24.8 fixed point; points beyond this are clamped, which
// only bends geometry far outside any page.
constexpr double kCoordLimit = 4194304.0;

double Clamp01(double AValue)
{
  return std::isnan(AValue) ? 0.0 : std::clamp(AValue, 0.0, 1.0);
}

double Channel(double AValue)
{
  return FvRoundHalfEven(Clamp01(AValue) * 255.0) / 255.0;
}

cairo_matrix_t ToCairo(const TpdfMatrix& M)
{
  cairo_matrix_t m;
  cairo_matrix_init(&m, M.A, M.B, M.C, M.D, M.E, M.F);
  return m;
}

bool Finite(const TpdfMatrix& M)
{
  return std::isfinite(M.A) && std::isfinite(M.B) && std::isfinite(M.C) && std::isfinite(M.D) &&
         std::isfinite(M.E) && std::isfinite(M.F);
}

bool Invertible(const TpdfMatrix& M)
{
  const double det = M.A * M.D - M.B * M.C;
  return Finite(M) && std::isfinite(det) && std::abs(det) > 1e-14;
}

double ClampCoord(double AValue)
{
  return std::isnan(AValue) ? 0.0 : std::clamp(AValue, -kCoordLimit, kCoordLimit);
}

void AddPath(cairo_t* ACr, const TpdfPath& APath, const TpdfMatrix* AMatrix)
{
  const TpdfPoint* p = APath.Points.data();
  int pi = 0;
  auto pt = [&](int AIndex, double& X, double& Y) {
    const TpdfPoint q = AMatrix ? AMatrix->Apply(p[AIndex]) : p[AIndex];
    X = ClampCoord(q.X);
    Y = ClampCoord(q.Y);
  };
  for (int i = 0; i < APath.VerbCount; ++i) {
    double x1, y1, x2, y2, x3, y3;
    switch (APath.Verbs[size_t(i)]) {
      case pvMove:
        if (pi + 1 > APath.PointCount) return;
        pt(pi++, x1, y1);
        cairo_move_to(ACr, x1, y1);
        break;
      case pvLine:
        if (pi + 1 > APath.PointCount) return;
        pt(pi++, x1, y1);
        cairo_line_to(ACr, x1, y1);
        break;
      case pvCurve:
        if (pi + 3 > APath.PointCount) return;
        pt(pi, x1, y1);
        pt(pi + 1, x2, y2);
        pt(pi + 2, x3, y3);
        pi += 3;
        cairo_curve_to(ACr, x1, y1, x2, y2, x3, y3);
        break;
      case pvClose: cairo_close_path(ACr); break;
    }
  }
}

// Whether every point of the path, mapped by AMatrix, stays inside Cairo's range.
bool PathInRange(const TpdfPath& APath, const TpdfMatrix& AMatrix)
{
  for (int i = 0; i < APath.PointCount; ++i) {
    const TpdfPoint q = AMatrix.Apply(APath.Points[size_t(i)]);
    if (!(std::abs(q.X) < kCoordLimit && std::abs(q.Y) < kCoordLimit)) return false;
  }
  return true;
}

// --- Converted images --------------------------------------------------------------------------
// A bitmap becomes a premultiplied ARGB32 image (a stencil an Alpha8 one, painted through with
// the fill colour); smaller mip levels come from 2 x 2 box averages of the level above. A
// bitmap that comes premultiplied is drawn from its own pixels.

// The pixels of a premultiplied bitmap as a read-only image sharing them; it holds a reference,
// so it may outlive the bitmap.
QImage SharedImage(const TpdfBitmap& ABitmap)
{
  auto* held = new QByteArray(ABitmap.Pixels);
  QImage img(reinterpret_cast<const uchar*>(held->constData()), ABitmap.Width, ABitmap.Height,
             qsizetype(ABitmap.Width) * 4, QImage::Format_ARGB32_Premultiplied,
             [](void* AHeld) { delete static_cast<QByteArray*>(AHeld); }, held);
  if (img.isNull()) delete held;  // the image took no ownership then
  return img;
}

QImage ConvertBitmap(const TpdfBitmap& ABitmap)
{
  const int w = ABitmap.Width, h = ABitmap.Height;
  const auto* src = reinterpret_cast<const uint8_t*>(ABitmap.Pixels.constData());
  if (ABitmap.IsStencil) {
    QImage img(w, h, QImage::Format_Alpha8);
    if (img.isNull()) return img;
    for (int y = 0; y < h; ++y) {
      uchar* out = img.scanLine(y);
      const uint8_t* in = src + int64_t(y) * w * 4;
      for (int x = 0; x < w; ++x) out[x] = in[x * 4 + 3];
    }
    return img;
  }
  if (ABitmap.Premultiplied) return SharedImage(ABitmap);
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  for (int y = 0; y < h; ++y)
    PdfPremultiplyRow(src + int64_t(y) * w * 4, reinterpret_cast<uint32_t*>(img.scanLine(y)), w);
  return img;
}

// Halves the width (AX) and/or the height (AY) by averaging neighbours.
QImage HalveImage(const QImage& AImage, bool AX, bool AY)
{
  const int w = AImage.width(), h = AImage.height();
  const int nw = AX ? std::max(1, w / 2) : w, nh = AY ? std::max(1, h / 2) : h;
  QImage out(nw, nh, AImage.format());
  if (out.isNull()) return out;
  const int fx = AX && w > 1 ? 1 : 0, fy = AY && h > 1 ? 1 : 0;
  if (AImage.format() == QImage::Format_Alpha8) {
    for (int y = 0; y < nh; ++y) {
      const uchar* r0 = AImage.constScanLine(std::min(h - 1, y * (fy + 1)));
      const uchar* r1 = AImage.constScanLine(std::min(h - 1, y * (fy + 1) + fy));
      uchar* o = out.scanLine(y);
      for (int x = 0; x < nw; ++x) {
        const int x0 = std::min(w - 1, x * (fx + 1)), x1 = std::min(w - 1, x * (fx + 1) + fx);
        o[x] = uchar((r0[x0] + r0[x1] + r1[x0] + r1[x1] + 2) / 4);
      }
    }
    return out;
  }
  // Premultiplied pixels: each channel is averaged on its own, as the decoder's halving does.
  for (int y = 0; y < nh; ++y) {
    const auto* r0 = reinterpret_cast<const uint32_t*>(AImage.constScanLine(std::min(h - 1, y * (fy + 1))));
    const auto* r1 = reinterpret_cast<const uint32_t*>(AImage.constScanLine(std::min(h - 1, y * (fy + 1) + fy)));
    PdfHalveRow(r0, r1, w, AX, reinterpret_cast<uint32_t*>(out.scanLine(y)));
  }
  return out;
}

// The bitmap converted and halved in the same pass (a level-one mip image on its way down),
// so that the full-size premultiplied image is never made.
QImage ConvertHalved(const TpdfBitmap& ABitmap, bool AX, bool AY)
{
  if (ABitmap.IsStencil || ABitmap.Premultiplied) return HalveImage(ConvertBitmap(ABitmap), AX, AY);
  const int w = ABitmap.Width, h = ABitmap.Height;
  const int nw = AX ? std::max(1, w / 2) : w, nh = AY ? std::max(1, h / 2) : h;
  const int fx = AX && w > 1 ? 1 : 0, fy = AY && h > 1 ? 1 : 0;
  QImage out(nw, nh, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  const auto* src = reinterpret_cast<const uint8_t*>(ABitmap.Pixels.constData());
  for (int y = 0; y < nh; ++y) {
    const uint8_t* r0 = src + int64_t(std::min(h - 1, y * (fy + 1))) * w * 4;
    const uint8_t* r1 = src + int64_t(std::min(h - 1, y * (fy + 1) + fy)) * w * 4;
    auto* o = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < nw; ++x) {
      const int x0 = std::min(w - 1, x * (fx + 1)) * 4, x1 = std::min(w - 1, x * (fx + 1) + fx) * 4;
      uint32_t pa, pb, pc, pd;
      std::memcpy(&pa, r0 + x0, 4), std::memcpy(&pb, r0 + x1, 4), std::memcpy(&pc, r1 + x0, 4), std::memcpy(&pd, r1 + x1, 4);
      if ((pa & pb & pc & pd) >> 24 == 0xFF) {
        // Opaque: average the bytes two lanes at a time, then R and B change places.
        const uint32_t lo = ((pa & 0x00FF00FF) + (pb & 0x00FF00FF) + (pc & 0x00FF00FF) + (pd & 0x00FF00FF) +
                             0x00020002) >> 2 & 0x00FF00FF;
        const uint32_t hi = (((pa >> 8) & 0x00FF00FF) + ((pb >> 8) & 0x00FF00FF) + ((pc >> 8) & 0x00FF00FF) +
                             ((pd >> 8) & 0x00FF00FF) + 0x00020002) >> 2 & 0x00FF00FF;
        const uint32_t v = lo | hi << 8;  // bytes R, G, B, A
        o[x] = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
        continue;
      }
      const uint8_t* q[4] = {r0 + x0, r0 + x1, r1 + x0, r1 + x1};
      uint32_t r = 0, g = 0, b = 0, a = 0;
      for (const uint8_t* p : q) {
        const uint32_t pa = p[3];
        a += pa;
        if (pa == 255) {
          r += p[0], g += p[1], b += p[2];
        } else {
          r += (p[0] * pa + 127) / 255, g += (p[1] * pa + 127) / 255, b += (p[2] * pa + 127) / 255;
        }
      }
      o[x] = ((a + 2) / 4) << 24 | ((r + 2) / 4) << 16 | ((g + 2) / 4) << 8 | ((b + 2) / 4);
    }
  }
  return out;
}

// Process-wide cache of converted images by (bitmap identity, mip level); the entries of one
// bitmap lie next to each other, so that they go together when the bitmap is dropped.
class TImageCache {
public:
  bool Find(uint64_t AKey, QImage& AImage)
  {
    std::scoped_lock lock(FMutex);
    auto it = FMap.find(AKey);
    if (it == FMap.end()) return false;
    FOrder.splice(FOrder.end(), FOrder, it->second.Pos);
    AImage = it->second.Image;
    return true;
  }
  void Add(uint64_t AKey, const QImage& AImage)
  {
    const int64_t bytes = AImage.sizeInBytes();
    if (bytes > kPdfSkiaImageCacheBudget) return;
    std::scoped_lock lock(FMutex);
    if (auto it = FMap.find(AKey); it != FMap.end()) {
      FTotal -= it->second.Image.sizeInBytes();
      FOrder.erase(it->second.Pos);
      FMap.erase(it);
    }
    while (FTotal + bytes > kPdfSkiaImageCacheBudget && !FOrder.empty()) {
      auto it = FMap.find(FOrder.front());
      if (it != FMap.end()) {
        FTotal -= it->second.Image.sizeInBytes();
        FMap.erase(it);
      }
      FOrder.pop_front();
    }
    FOrder.push_back(AKey);
    FMap.emplace(AKey, TEntry{AImage, std::prev(FOrder.end())});
    FTotal += bytes;
  }
  void Drop(uint64_t AFirst, uint64_t AEnd)
  {
    std::scoped_lock lock(FMutex);
    for (auto it = FMap.lower_bound(AFirst); it != FMap.end() && it->first < AEnd;) {
      FTotal -= it->second.Image.sizeInBytes();
      FOrder.erase(it->second.Pos);
      it = FMap.erase(it);
    }
  }
  int64_t Bytes()
  {
    std::scoped_lock lock(FMutex);
    return FTotal;
  }

private:
  struct TEntry {
    QImage Image;
    std::list<uint64_t>::iterator Pos;
  };
  std::mutex FMutex;
  std::map<uint64_t, TEntry> FMap;
  std::list<uint64_t> FOrder;
  int64_t FTotal = 0;
};

TImageCache& ImageCache()
{
  static TImageCache cache;
  return cache;
}

uint64_t CacheKey(int64_t AId, int ALevelX, int ALevelY)
{
  return (uint64_t(AId) << 10) | (uint64_t(ALevelX) << 5) | uint64_t(ALevelY);
}

// The converted image at mip level (ALevelX, ALevelY), through the cache when the bitmap has
// an identity. A colour image at the bitmap's own size is not kept: a premultiplied bitmap is
// drawn from its own pixels, and any other converted is as large as the bitmap, which the
// renderer's cache holds already; keeping it held every picture of a document twice.
QImage BitmapImage(const TpdfBitmap& ABitmap, int ALevelX, int ALevelY)
{
  const bool cached = ABitmap.Id > 0 && (ABitmap.IsStencil || ALevelX > 0 || ALevelY > 0);
  QImage img;
  if (cached && ImageCache().Find(CacheKey(ABitmap.Id, ALevelX, ALevelY), img)) return img;
  // Only the level drawn is kept; the levels on the way are passed through.
  int lx = 0, ly = 0;
  if (ALevelX > 0 || ALevelY > 0) {
    img = ConvertHalved(ABitmap, ALevelX > 0, ALevelY > 0);
    lx = ALevelX > 0, ly = ALevelY > 0;
  } else {
    img = ConvertBitmap(ABitmap);
  }
  while (!img.isNull() && (lx < ALevelX || ly < ALevelY)) {
    const bool hx = lx < ALevelX, hy = ly < ALevelY;
    img = HalveImage(img, hx, hy);
    lx += hx;
    ly += hy;
  }
  if (cached && !img.isNull()) ImageCache().Add(CacheKey(ABitmap.Id, ALevelX, ALevelY), img);
  return img;
}

// How a bitmap of AWidth x AHeight (its own size) is sampled when drawn with AFull: shrinking
// uses a mip level (each halving taken while the level stays at least as large as the drawn
// size) and bilinear filtering; moderate enlargement bilinear; enlargement by four or more
// stays crisp unless asked.
cairo_filter_t ImageSampling(int AWidth, int AHeight, const TpdfMatrix& AFull, bool AInterpolate, int& ALevelX,
                             int& ALevelY)
{
  const double sx = std::hypot(AFull.A, AFull.B), sy = std::hypot(AFull.C, AFull.D);
  const int w = AWidth, h = AHeight;
  ALevelX = ALevelY = 0;
  if (w > sx || h > sy) {
    while (ALevelX < 30 && (w >> (ALevelX + 1)) >= std::max(1.0, sx)) ++ALevelX;
    while (ALevelY < 30 && (h >> (ALevelY + 1)) >= std::max(1.0, sy)) ++ALevelY;
    return CAIRO_FILTER_BILINEAR;
  }
  return AInterpolate || (4.0 * w > sx && 4.0 * h > sy) ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST;
}

cairo_surface_t* SurfaceOf(QImage& AImage)
{
  return cairo_image_surface_create_for_data(
    AImage.bits(), AImage.format() == QImage::Format_Alpha8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
    AImage.width(), AImage.height(), int(AImage.bytesPerLine()));
}

// A source surface over the image's pixels. Cairo only reads a source; bits() would copy an
// image shared with the cache or with a bitmap.
cairo_surface_t* SourceSurfaceOf(const QImage& AImage)
{
  return cairo_image_surface_create_for_data(const_cast<uchar*>(AImage.constBits()),
                                             AImage.format() == QImage::Format_Alpha8 ? CAIRO_FORMAT_A8
                                                                                      : CAIRO_FORMAT_ARGB32,
                                             AImage.width(), AImage.height(), int(AImage.bytesPerLine()));
}

// --- Small fills (glyphs) ---------------------------------------------------------------------
// Text is drawn as one small filled outline per glyph. The coverage of such a fill depends
// only on its shape relative to its first point and that point's position within a pixel, so
// it is rasterised once per thread into an Alpha8 mask (positions rounded to a quarter pixel)
// and afterwards composited from the mask.

constexpr double kGlyphMaxSize = 96;      // larger fills are drawn directly
// A long text document at 150 dpi needs some 15,000 masks (glyphs of a few fonts and sizes at
// sixteen positions within a pixel); a full cache is emptied at once, so a smaller one drew
// its glyphs anew several times over. The byte bound below stays the limit on memory.
constexpr size_t kGlyphCacheEntries = 32768;
// Bytes held, the table's own per entry included: a text page has thousands of masks of a
// few hundred bytes, where a QImage each would cost more than its pixels.
constexpr int64_t kGlyphCacheBytes = int64_t(16) * 1024 * 1024;
constexpr size_t kGlyphBlockBytes = 64 * 1024;  // several of the largest masks
constexpr int64_t kGlyphEntryBytes = 64;  // a hash node with its bucket

// Sizes and offsets are glyph-sized (kGlyphMaxSize): 16 bits each keep a cache entry at a
// smaller heap block.
struct TGlyphMask {
  uint8_t* Bits = nullptr;  // Alpha8 rows of Stride bytes, in one of the cache's blocks
  int16_t Width = 0, Height = 0, Stride = 0;
  int16_t OffsetX = 0, OffsetY = 0;  // of the mask's top-left pixel from the first point's pixel
};

struct TGlyphCache {
  std::unordered_map<uint64_t, TGlyphMask> Map;
  // Masks are carved from blocks in order and go all at once, with the map.
  std::vector<std::unique_ptr<uint8_t[]>> Blocks;
  size_t BlockUsed = kGlyphBlockBytes;
  int64_t Bytes = 0;

  void Clear()
  {
    Map.clear();
    Blocks.clear();
    BlockUsed = kGlyphBlockBytes;
    Bytes = 0;
  }
  // Zeroed room for ABytes, 16-byte aligned as the heap's own; null when over a block.
  uint8_t* Allocate(size_t ABytes)
  {
    const size_t size = (ABytes + 15) & ~size_t(15);
    if (size > kGlyphBlockBytes) return nullptr;
    if (BlockUsed + size > kGlyphBlockBytes) {
      Blocks.push_back(std::make_unique<uint8_t[]>(kGlyphBlockBytes));
      BlockUsed = 0;
      Bytes += int64_t(kGlyphBlockBytes);
    }
    uint8_t* r = Blocks.back().get() + BlockUsed;
    BlockUsed += size;
    return r;
  }
  // Gives the end of the last allocation, ABits of AOldBytes, back down to ANewBytes; the
  // caller has zeroed what it gives back.
  void ShrinkLast(const uint8_t* ABits, size_t AOldBytes, size_t ANewBytes)
  {
    const size_t oldSize = (AOldBytes + 15) & ~size_t(15), newSize = (ANewBytes + 15) & ~size_t(15);
    if (Blocks.empty() || ABits + oldSize != Blocks.back().get() + BlockUsed || newSize >= oldSize) return;
    BlockUsed -= oldSize - newSize;
  }
};

// Cuts a freshly drawn mask down to the rows and columns that have coverage, in place: a
// glyph's mask has a blank pixel on every side and blank ends of its rows, and a pixel the
// mask does not reach composites as one of no coverage. A blank mask keeps one pixel.
void CropMask(TGlyphMask& AMask, TGlyphCache& ACache)
{
  int left = AMask.Width, right = -1, top = AMask.Height, bottom = -1;
  for (int y = 0; y < AMask.Height; ++y) {
    const uint8_t* row = AMask.Bits + size_t(y) * size_t(AMask.Stride);
    int x0 = 0;
    while (x0 < AMask.Width && row[x0] == 0) ++x0;
    if (x0 == AMask.Width) continue;
    int x1 = AMask.Width - 1;
    while (row[x1] == 0) --x1;
    left = std::min(left, x0), right = std::max(right, x1);
    top = std::min(top, y), bottom = y;
  }
  if (right < 0) left = right = top = bottom = 0;
  const int width = right - left + 1, height = bottom - top + 1, stride = (width + 3) & ~3;
  const size_t oldBytes = size_t(AMask.Stride) * size_t(AMask.Height);
  if (width == AMask.Width && height == AMask.Height) return;
  // Row by row towards the start: a row never lands on one still to be moved.
  for (int y = 0; y < height; ++y)
    std::memmove(AMask.Bits + size_t(y) * size_t(stride),
                 AMask.Bits + size_t(top + y) * size_t(AMask.Stride) + size_t(left), size_t(width));
  for (int y = 0; y < height; ++y)
    std::memset(AMask.Bits + size_t(y) * size_t(stride) + size_t(width), 0, size_t(stride - width));
  const size_t newBytes = size_t(stride) * size_t(height);
  std::memset(AMask.Bits + newBytes, 0, oldBytes - newBytes);
  AMask.OffsetX += left;
  AMask.OffsetY += top;
  AMask.Width = width;
  AMask.Height = height;
  AMask.Stride = stride;
  ACache.ShrinkLast(AMask.Bits, oldBytes, newBytes);
}

TGlyphCache& GlyphCache()
{
  thread_local TGlyphCache cache;
  return cache;
}

// Whether the path is one axis-aligned rectangle in device space (a move, three or four lines
// and perhaps a close), as the clip of a page or a form; its box in ABox.
bool DeviceBox(const TpdfPath& APath, const TpdfMatrix& AMatrix, TpdfSkiaClipBox& ABox)
{
  if (APath.PointCount < 4 || APath.PointCount > 5 || APath.VerbCount < 4 || APath.VerbCount > 6 ||
      APath.Verbs[0] != pvMove)
    return false;
  for (int i = 1; i < APath.VerbCount; ++i)
    if (APath.Verbs[size_t(i)] != (i < APath.PointCount ? pvLine : pvClose)) return false;
  TpdfPoint q[5];
  for (int i = 0; i < APath.PointCount; ++i) {
    q[i] = AMatrix.Apply(APath.Points[size_t(i)]);
    if (!(std::abs(q[i].X) < kCoordLimit && std::abs(q[i].Y) < kCoordLimit)) return false;
  }
  if (APath.PointCount == 5 && (q[4].X != q[0].X || q[4].Y != q[0].Y)) return false;
  const bool across = q[0].Y == q[1].Y && q[1].X == q[2].X && q[2].Y == q[3].Y && q[3].X == q[0].X;
  const bool down = q[0].X == q[1].X && q[1].Y == q[2].Y && q[2].X == q[3].X && q[3].Y == q[0].Y;
  if (!across && !down) return false;
  ABox.X1 = std::min(q[0].X, q[2].X), ABox.X2 = std::max(q[0].X, q[2].X);
  ABox.Y1 = std::min(q[0].Y, q[2].Y), ABox.Y2 = std::max(q[0].Y, q[2].Y);
  return true;
}

// Pixman's product of two 8-bit values scaled to 255, rounded as it rounds.
inline uint32_t MulUn8(uint32_t A, uint32_t B)
{
  const uint32_t t = A * B + 0x80;
  return ((t >> 8) + t) >> 8;
}

// The same for the two channels in bits 0-7 and 16-23 of AX at once.
inline uint32_t MulRb(uint32_t AX, uint32_t AA)
{
  uint32_t t = AX * AA + 0x800080;
  t = (t + ((t >> 8) & 0xFF00FF)) >> 8;
  return t & 0xFF00FF;
}

// Two such channel pairs added, each channel saturating at 255.
inline uint32_t AddRb(uint32_t AX, uint32_t AY)
{
  uint32_t t = AX + AY;
  t |= 0x1000100 - ((t >> 8) & 0xFF00FF);
  return t & 0xFF00FF;
}

// A cached mask composited with OVER in one colour straight onto the pixels of the image the
// cairo context draws on, as pixman composites a solid source through an A8 mask (the same
// sums and rounding, so the pixels are the same): Cairo's general mask path costs several times
// the blending for a glyph of a hundred pixels. False, leaving the drawing to Cairo, where the
// target is no 32-bit image at whole-pixel offsets, or the clip is no box the mask lies wholly
// inside.
bool CompositeMaskDirect(cairo_t* ACr, const TpdfSkiaClipBox& AClip, const TGlyphMask& AMask, int AX, int AY,
                         const TpdfRGBA& AColor)
{
  if (!AClip.Box) return false;
  cairo_surface_t* target = cairo_get_group_target(ACr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (sx != 1 || sy != 1 || ox != std::floor(ox) || oy != std::floor(oy) || std::abs(ox) > kCoordLimit || std::abs(oy) > kCoordLimit)
    return false;
  // Only pixels wholly inside the clip box are drawn here: an edge pixel's coverage is Cairo's.
  const QRect mask(AX, AY, AMask.Width, AMask.Height);
  if (AX < std::ceil(AClip.X1) || AY < std::ceil(AClip.Y1) || AX + AMask.Width > std::floor(AClip.X2) ||
      AY + AMask.Height > std::floor(AClip.Y2))
    return false;
  // A clip set past the device (a group's own) would show in Cairo's extents: those must be the
  // box's, within the surface.
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  const QRect surface(-int(ox), -int(oy), width, height);
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  cairo_clip_extents(ACr, &cx1, &cy1, &cx2, &cy2);
  const double bx1 = std::max(AClip.X1, double(surface.left())), by1 = std::max(AClip.Y1, double(surface.top()));
  const double bx2 = std::min(AClip.X2, double(surface.left() + width)), by2 = std::min(AClip.Y2, double(surface.top() + height));
  if (cx1 != std::floor(bx1) || cy1 != std::floor(by1) || cx2 != std::ceil(bx2) || cy2 != std::ceil(by2)) return false;
  const QRect part = mask.intersected(surface);
  if (part.isEmpty()) return true;

  // The source as pixman holds it: the colour Cairo is given, as its premultiplied 16-bit
  // channels, their high bytes.
  const auto short8 = [](double AValue) { return uint32_t(uint16_t(AValue * 65535.0 + 0.5)) >> 8; };
  const double a = Channel(AColor.A);
  const uint32_t src[4] = {short8(Channel(AColor.B) * a), short8(Channel(AColor.G) * a), short8(Channel(AColor.R) * a), short8(a)};

  const uint32_t srcRb = src[0] | src[2] << 16, srcAg = src[1] | src[3] << 16;
  cairo_surface_flush(target);
  uint8_t* bits = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  if (!bits) return false;
  const uint32_t opaque = src[3] == 0xFF ? (src[0] | src[1] << 8 | src[2] << 16 | 0xFFu << 24) : 0;
  const int n = part.width();
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const uint8_t* __restrict m = AMask.Bits + size_t(y - AY) * size_t(AMask.Stride) + size_t(part.left() - AX);
    uint32_t* __restrict d = reinterpret_cast<uint32_t*>(bits + ptrdiff_t(y + int(oy)) * stride) + (part.left() + int(ox));
    for (int x = 0; x < n; ++x) {
      const uint32_t c = m[x];
      if (c == 0) continue;
      if (c == 0xFF && opaque) {
        d[x] = opaque;
        continue;
      }
      // Source in the mask, then over the pixel: two channels per word, as pixman sums them.
      const uint32_t inverse = 0xFF - MulUn8(src[3], c), p = d[x];
      const uint32_t rb = AddRb(MulRb(srcRb, c), MulRb(p & 0xFF00FF, inverse));
      const uint32_t ag = AddRb(MulRb(srcAg, c), MulRb((p >> 8) & 0xFF00FF, inverse));
      d[x] = rb | ag << 8;
    }
  }
  cairo_surface_mark_dirty_rectangle(target, part.x(), part.y(), part.width(), part.height());
  return true;
}

// std::lround for |AValue| < 2^31, without the library call: a double minus its truncation is
// exact, so the halves round away from zero as there.
inline int32_t RoundNear(double AValue)
{
  int32_t i = int32_t(AValue);
  const double f = AValue - double(i);
  i += int32_t(f >= 0.5) - int32_t(f <= -0.5);
  return i;
}

class TSkSoftMask final : public TpdfSoftMask {
public:
  QImage Image;  // Alpha8: the mask value
  QRect Bounds;  // the rectangle it covers in the pixels of its canvas
  double Scale = 1;
};

}  // namespace

int64_t PdfSkiaImageCacheBytes()
{
  return ImageCache().Bytes();
}

void PdfSkiaDropCachedImages(int64_t AId)
{
  if (AId > 0) ImageCache().Drop(CacheKey(AId, 0, 0), CacheKey(AId + 1, 0, 0));
}

int PdfSkiaBlendMode(const QString& ABlend)
{
  static const std::pair<const char16_t*, cairo_operator_t> kModes[] = {
    {u"Multiply", CAIRO_OPERATOR_MULTIPLY},      {u"Screen", CAIRO_OPERATOR_SCREEN},
    {u"Overlay", CAIRO_OPERATOR_OVERLAY},        {u"Darken", CAIRO_OPERATOR_DARKEN},
    {u"Lighten", CAIRO_OPERATOR_LIGHTEN},        {u"ColorDodge", CAIRO_OPERATOR_COLOR_DODGE},
    {u"ColorBurn", CAIRO_OPERATOR_COLOR_BURN},   {u"HardLight", CAIRO_OPERATOR_HARD_LIGHT},
    {u"SoftLight", CAIRO_OPERATOR_SOFT_LIGHT},   {u"Difference", CAIRO_OPERATOR_DIFFERENCE},
    {u"Exclusion", CAIRO_OPERATOR_EXCLUSION},    {u"Hue", CAIRO_OPERATOR_HSL_HUE},
    {u"Saturation", CAIRO_OPERATOR_HSL_SATURATION}, {u"Color", CAIRO_OPERATOR_HSL_COLOR},
    {u"Luminosity", CAIRO_OPERATOR_HSL_LUMINOSITY},
  };
  if (PdfBlendIsNormal(ABlend)) return CAIRO_OPERATOR_OVER;
  for (const auto& [name, op] : kModes)
    if (ABlend == QStringView(name)) return op;
  return CAIRO_OPERATOR_OVER;
}

TpdfSkiaDevice::TpdfSkiaDevice() = default;

TpdfSkiaDevice::TpdfSkiaDevice(QImage* ATarget) : FTarget(ATarget) {}

TpdfSkiaDevice::TpdfSkiaDevice(QImage* ATarget, int ABandTop) : FTarget(ATarget), FBandTop(ABandTop) {}

TpdfSkiaDevice::~TpdfSkiaDevice()
{
  ReleasePage();
}

void TpdfSkiaDevice::ReleasePage()
{
  for (TMaskCapture& c : FCaptures) {
    cairo_destroy(c.Canvas.Cr);
    cairo_surface_destroy(c.Canvas.Surface);
  }
  FCaptures.clear();
  if (FPage.Cr) cairo_destroy(FPage.Cr);
  if (FPage.Surface) cairo_surface_destroy(FPage.Surface);
  FPage = TCanvas();
  FKnockout.clear();
  FGroups.clear();
}

QImage TpdfSkiaDevice::Snapshot() const
{
  if (FTarget || FImage.isNull()) return QImage();
  if (FPage.Surface) cairo_surface_flush(FPage.Surface);
  return FImage.copy();
}

QImage TpdfSkiaDevice::TakeImage()
{
  if (FTarget) return QImage();
  ReleasePage();
  return std::exchange(FImage, QImage());
}

void TpdfSkiaDevice::DoBeginPage(int AWidthPx, int AHeightPx, const TpdfRGBA& ABackground)
{
  ReleasePage();
  QImage* target = FTarget;
  if (!target) {
    if (AWidthPx > kPdfSkiaMaxSide || AHeightPx > kPdfSkiaMaxSide ||
        int64_t(AWidthPx) * AHeightPx > kPdfSkiaMaxPixels)
      throw EpdfError(QStringLiteral("Seitenbild zu groß: %1 x %2 Pixel.").arg(AWidthPx).arg(AHeightPx));
    FImage = QImage(AWidthPx, AHeightPx, QImage::Format_ARGB32_Premultiplied);
    if (FImage.isNull())
      throw EpdfError(QStringLiteral("Kein Speicher für ein Seitenbild von %1 x %2 Pixeln.").arg(AWidthPx).arg(AHeightPx));
    const QColor bg = QColor::fromRgbF(float(Channel(ABackground.R)), float(Channel(ABackground.G)),
                                       float(Channel(ABackground.B)), float(Channel(ABackground.A)));
    FImage.fill(qPremultiply(bg.rgba()));
    target = &FImage;
  } else if (target->format() != QImage::Format_ARGB32_Premultiplied) {
    throw EInternalError(QStringLiteral("Ausgabegerät: Zielbild im falschen Format"));
  }
  FPage.Surface = SurfaceOf(*target);
  FPage.Cr = cairo_create(FPage.Surface);
  if (cairo_status(FPage.Cr) != CAIRO_STATUS_SUCCESS) {
    ReleasePage();
    throw EpdfError(QStringLiteral("Seitenbild kann nicht angelegt werden."));
  }
  FPage.Base = FBandTop ? TpdfMatrix::Translate(0, -FBandTop) : TpdfMatrix::Identity();
  FPage.Bounds = QRect(0, 0, target->width(), target->height());
  if (FTarget && ABackground.A > 0) {
    cairo_save(FPage.Cr);
    cairo_set_antialias(FPage.Cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(FPage.Cr, 0, 0, AWidthPx, AHeightPx);
    cairo_clip(FPage.Cr);
    cairo_set_source_rgba(FPage.Cr, Channel(ABackground.R), Channel(ABackground.G), Channel(ABackground.B),
                          Channel(ABackground.A));
    cairo_paint(FPage.Cr);
    cairo_restore(FPage.Cr);
  }
}

void TpdfSkiaDevice::DoEndPage()
{
  if (FPage.Surface) cairo_surface_flush(FPage.Surface);
}

void TpdfSkiaDevice::DoSave()
{
  cairo_save(Cr());
  Canvas().SavedClips.push_back(Canvas().Clip);
}

void TpdfSkiaDevice::DoRestore()
{
  cairo_restore(Cr());
  TCanvas& canvas = Canvas();
  if (!canvas.SavedClips.empty()) {
    canvas.Clip = canvas.SavedClips.back();
    canvas.SavedClips.pop_back();
  }
}

bool TpdfSkiaDevice::SetMatrix(const TpdfMatrix& AMatrix) const
{
  const TpdfMatrix m = AMatrix.Multiply(Canvas().Base);
  if (!Invertible(m)) return false;
  const cairo_matrix_t cm = ToCairo(m);
  cairo_set_matrix(Cr(), &cm);
  return true;
}

void TpdfSkiaDevice::BuildDevicePath(const TpdfPath& APath, const TpdfMatrix& AMatrix) const
{
  cairo_t* cr = Cr();
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  const TpdfMatrix m = AMatrix.Multiply(Canvas().Base);
  AddPath(cr, APath, &m);
}

void TpdfSkiaDevice::NoteDrawn()
{
  if (FCaptures.empty()) return;
  TMaskCapture& c = FCaptures.back();
  cairo_t* cr = c.Canvas.Cr;
  cairo_identity_matrix(cr);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const QRect r = QRect(QPoint(int(std::floor(x1)), int(std::floor(y1))), QPoint(int(std::ceil(x2)), int(std::ceil(y2))))
                    .intersected(c.Canvas.Bounds);
  c.Drawn = c.Drawn.united(r);
}

void TpdfSkiaDevice::PaintShape(int AOperator, const std::function<void(int, bool)>& ADraw) const
{
  if (!InKnockout()) {
    ADraw(AOperator, false);
    return;
  }
  ADraw(CAIRO_OPERATOR_DEST_OUT, true);
  ADraw(AOperator == CAIRO_OPERATOR_OVER ? CAIRO_OPERATOR_ADD : AOperator, false);
}

void TpdfSkiaDevice::DoClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd)
{
  cairo_t* cr = Cr();
  BuildDevicePath(APath, AMatrix);
  cairo_set_fill_rule(cr, AEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr);
  TpdfSkiaClipBox& clip = Canvas().Clip;
  TpdfSkiaClipBox box;
  if (clip.Box && DeviceBox(APath, AMatrix.Multiply(Canvas().Base), box)) {
    clip.X1 = std::max(clip.X1, box.X1), clip.Y1 = std::max(clip.Y1, box.Y1);
    clip.X2 = std::min(clip.X2, box.X2), clip.Y2 = std::min(clip.Y2, box.Y2);
  } else {
    clip.Box = false;
  }
}

bool TpdfSkiaDevice::FillSmall(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                               const TpdfRGBA& AColor, int AOperator, uint64_t AShape) const
{
  if (InKnockout() || APath.PointCount < 3 || APath.PointCount > 4096) return false;
  const TpdfMatrix m = AMatrix.Multiply(Canvas().Base);
  if (!Finite(m)) return false;
  const TpdfPoint p0 = m.Apply(APath.Points[0]);
  if (!(std::abs(p0.X) < kCoordLimit && std::abs(p0.Y) < kCoordLimit)) return false;
  const double fx = std::floor(p0.X), fy = std::floor(p0.Y);
  const int qx = RoundNear((p0.X - fx) * 4), qy = RoundNear((p0.Y - fy) * 4);
  // A named outline's shape in device space is its name and the matrix without its move; any
  // other path's is its relative device coordinates in 1/256 pixel.
  uint64_t h = 0;
  if (AShape) {
    h = PdfHashMix(PdfHashMix(PdfHashMix(PdfHashMix(PdfHashMix(AShape, PdfHashBits(m.A)), PdfHashBits(m.B)), PdfHashBits(m.C)),
                              PdfHashBits(m.D)),
            uint64_t(qx * 5 + qy) << 1 | (AEvenOdd ? 1 : 0));
  }
  TGlyphCache& cache = GlyphCache();
  auto it = AShape ? cache.Map.find(h) : cache.Map.end();
  std::vector<TpdfPoint>& rel = FScratch;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  if (it == cache.Map.end()) {
    if (!AShape) h = PdfHashMix(uint64_t(APath.VerbCount) << 1 | (AEvenOdd ? 1 : 0), uint64_t(qx * 5 + qy));
    rel.resize(size_t(APath.PointCount));
    for (int i = 0; i < APath.PointCount; ++i) {
      const TpdfPoint q = m.Apply(APath.Points[size_t(i)]);
      const double rx = q.X - p0.X, ry = q.Y - p0.Y;
      if (!(std::abs(rx) <= kGlyphMaxSize && std::abs(ry) <= kGlyphMaxSize)) return false;
      rel[size_t(i)] = TpdfPoint{rx, ry};
      minX = std::min(minX, rx), maxX = std::max(maxX, rx), minY = std::min(minY, ry), maxY = std::max(maxY, ry);
      if (!AShape) h = PdfHashMix(h, uint64_t(uint32_t(RoundNear(rx * 256))) << 32 | uint32_t(RoundNear(ry * 256)));
    }
    if (maxX - minX > kGlyphMaxSize || maxY - minY > kGlyphMaxSize) return false;
    if (!AShape) {
      for (int i = 0; i < APath.VerbCount; ++i) h = PdfHashMix(h, APath.Verbs[size_t(i)]);
      it = cache.Map.find(h);
    }
  }
  if (it == cache.Map.end()) {
    const double ax = qx / 4.0, ay = qy / 4.0;  // the first point within its pixel
    TGlyphMask g;
    g.OffsetX = int(std::floor(ax + minX)) - 1;
    g.OffsetY = int(std::floor(ay + minY)) - 1;
    g.Width = int(std::ceil(ax + maxX)) - g.OffsetX + 1;
    g.Height = int(std::ceil(ay + maxY)) - g.OffsetY + 1;
    g.Stride = (g.Width + 3) & ~3;  // Cairo's A8 rows, whole 32-bit words
    if (g.Width <= 0 || g.Height <= 0 || g.Stride <= 0) return false;
    if (cache.Map.size() >= kGlyphCacheEntries || cache.Bytes > kGlyphCacheBytes) cache.Clear();
    g.Bits = cache.Allocate(size_t(g.Stride) * size_t(g.Height));
    if (!g.Bits) return false;
    cache.Bytes += kGlyphEntryBytes;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(g.Bits, CAIRO_FORMAT_A8, g.Width, g.Height, g.Stride);
    cairo_t* mc = cairo_create(surface);
    cairo_set_fill_rule(mc, AEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const TpdfMatrix toMask = TpdfMatrix::Translate(ax - g.OffsetX, ay - g.OffsetY);
    int pi = 0;
    for (int i = 0; i < APath.VerbCount; ++i) {
      auto at = [&](int k) { return toMask.Apply(rel[size_t(k)]); };
      switch (APath.Verbs[size_t(i)]) {
        case pvMove: { const TpdfPoint a = at(pi++); cairo_move_to(mc, a.X, a.Y); break; }
        case pvLine: { const TpdfPoint a = at(pi++); cairo_line_to(mc, a.X, a.Y); break; }
        case pvCurve: {
          if (pi + 3 > APath.PointCount) break;
          const TpdfPoint a = at(pi), b = at(pi + 1), c = at(pi + 2);
          pi += 3;
          cairo_curve_to(mc, a.X, a.Y, b.X, b.Y, c.X, c.Y);
          break;
        }
        case pvClose: cairo_close_path(mc); break;
      }
      if (pi > APath.PointCount) break;
    }
    cairo_fill(mc);
    cairo_destroy(mc);
    cairo_surface_destroy(surface);
    CropMask(g, cache);
    it = cache.Map.emplace(h, g).first;
  }
  cairo_t* cr = Cr();
  const TGlyphMask& mask = it->second;
  cairo_identity_matrix(cr);
  if (DirectMasks && AOperator == CAIRO_OPERATOR_OVER &&
      CompositeMaskDirect(cr, Canvas().Clip, mask, int(fx) + mask.OffsetX, int(fy) + mask.OffsetY, AColor))
    return true;
  cairo_surface_t* surface =
    cairo_image_surface_create_for_data(mask.Bits, CAIRO_FORMAT_A8, mask.Width, mask.Height, mask.Stride);
  cairo_set_operator(cr, cairo_operator_t(AOperator));
  cairo_set_source_rgba(cr, Channel(AColor.R), Channel(AColor.G), Channel(AColor.B), Channel(AColor.A));
  cairo_mask_surface(cr, surface, fx + it->second.OffsetX, fy + it->second.OffsetY);
  cairo_surface_destroy(surface);
  return true;
}

void TpdfSkiaDevice::DoFillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                                const TpdfRGBA& AColor, const QString& ABlend)
{
  if (APath.IsEmpty() || !(AColor.A > 0)) return;
  NoteDrawn();
  if (FillSmall(APath, AMatrix, AEvenOdd, AColor, PdfSkiaBlendMode(ABlend))) return;
  FillLarge(APath, AMatrix, AEvenOdd, AColor, ABlend);
}

void TpdfSkiaDevice::DoFillGlyph(const TpdfPath& APath, uint64_t AShape, const TpdfMatrix& AMatrix,
                                 const TpdfRGBA& AColor, const QString& ABlend)
{
  if (APath.IsEmpty() || !(AColor.A > 0)) return;
  NoteDrawn();
  if (FillSmall(APath, AMatrix, false, AColor, PdfSkiaBlendMode(ABlend), AShape)) return;
  FillLarge(APath, AMatrix, false, AColor, ABlend);
}

void TpdfSkiaDevice::FillLarge(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                               const TpdfRGBA& AColor, const QString& ABlend)
{
  cairo_t* cr = Cr();
  BuildDevicePath(APath, AMatrix);
  cairo_set_fill_rule(cr, AEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  PaintShape(PdfSkiaBlendMode(ABlend), [&](int AOp, bool AOpaque) {
    cairo_set_operator(cr, cairo_operator_t(AOp));
    cairo_set_source_rgba(cr, Channel(AColor.R), Channel(AColor.G), Channel(AColor.B),
                          AOpaque ? 1.0 : Channel(AColor.A));
    cairo_fill_preserve(cr);
  });
  cairo_new_path(cr);
}

void TpdfSkiaDevice::DoStrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                                  const TpdfRGBA& AColor, const QString& ABlend)
{
  if (APath.IsEmpty() || !(AColor.A > 0)) return;
  NoteDrawn();
  cairo_t* cr = Cr();
  const TpdfMatrix full = AMatrix.Multiply(Canvas().Base);
  if (!Invertible(full)) return;
  const double f = std::sqrt(std::abs(AMatrix.A * AMatrix.D - AMatrix.B * AMatrix.C));
  double width = std::isfinite(AStyle.Width) ? std::abs(AStyle.Width) : 0;
  if (f > 0 && width * f < 1) width = 1 / f;

  cairo_save(cr);
  const cairo_matrix_t cm = ToCairo(full);
  cairo_set_matrix(cr, &cm);
  cairo_new_path(cr);
  if (PathInRange(APath, full)) {
    AddPath(cr, APath, nullptr);
  } else {
    // Clamp in device space, then map back, so the pen keeps its shape.
    const TpdfMatrix inv = full.Invert();
    TpdfPath dev = APath.Transformed(full);
    for (int i = 0; i < dev.PointCount; ++i) {
      TpdfPoint& p = dev.Points[size_t(i)];
      p = inv.Apply(ClampCoord(p.X), ClampCoord(p.Y));
    }
    AddPath(cr, dev, nullptr);
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, AStyle.Cap == lcRound    ? CAIRO_LINE_CAP_ROUND
                         : AStyle.Cap == lcSquare ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, AStyle.Join == ljRound   ? CAIRO_LINE_JOIN_ROUND
                          : AStyle.Join == ljBevel ? CAIRO_LINE_JOIN_BEVEL
                                                   : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, std::isfinite(AStyle.MiterLimit) ? std::max(1.0, AStyle.MiterLimit) : 10.0);
  if (!AStyle.Dash.empty()) {
    std::vector<double> dashes;
    double sum = 0;
    for (double d : AStyle.Dash) {
      const double v = std::isfinite(d) ? std::abs(d) : 0;
      dashes.push_back(v);
      sum += v;
    }
    if (sum > 0 && std::isfinite(sum)) {
      if (dashes.size() % 2 == 1) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
      cairo_set_dash(cr, dashes.data(), int(dashes.size()), std::isfinite(AStyle.DashPhase) ? AStyle.DashPhase : 0);
    }
  }
  PaintShape(PdfSkiaBlendMode(ABlend), [&](int AOp, bool AOpaque) {
    cairo_set_operator(cr, cairo_operator_t(AOp));
    cairo_set_source_rgba(cr, Channel(AColor.R), Channel(AColor.G), Channel(AColor.B),
                          AOpaque ? 1.0 : Channel(AColor.A));
    cairo_stroke_preserve(cr);
  });
  cairo_new_path(cr);
  cairo_restore(cr);
}

void TpdfSkiaDevice::DoDrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                                 double AAlpha, bool AInterpolate, const QString& ABlend)
{
  NoteDrawn();
  const TpdfMatrix full = AMatrix.Multiply(Canvas().Base);
  if (!Invertible(full)) return;
  const double alpha = Clamp01(AAlpha);
  if (alpha <= 0) return;
  // The drawn size decides the sampling, from the image's own size: a bitmap decoded at a mip
  // level already takes only the halvings left.
  const int w = ABitmap.FullWidth > 0 ? ABitmap.FullWidth : ABitmap.Width;
  const int h = ABitmap.FullHeight > 0 ? ABitmap.FullHeight : ABitmap.Height;
  int levelX = 0, levelY = 0;
  const cairo_filter_t filter = ImageSampling(w, h, full, AInterpolate, levelX, levelY);
  QImage img = BitmapImage(ABitmap, std::max(0, levelX - ABitmap.LevelX), std::max(0, levelY - ABitmap.LevelY));
  if (img.isNull()) return;

  cairo_t* cr = Cr();
  cairo_surface_t* surface = SourceSurfaceOf(img);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t pm;
  cairo_matrix_init_scale(&pm, img.width(), img.height());
  cairo_pattern_set_matrix(pattern, &pm);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, filter);

  cairo_save(cr);
  const cairo_matrix_t cm = ToCairo(TpdfMatrix::Create(1, 0, 0, -1, 0, 1).Multiply(full));
  cairo_set_matrix(cr, &cm);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_clip(cr);
  PaintShape(PdfSkiaBlendMode(ABlend), [&](int AOp, bool AOpaque) {
    cairo_set_operator(cr, cairo_operator_t(AOp));
    const double a = AOpaque ? 1.0 : alpha;
    if (ABitmap.IsStencil) {
      cairo_set_source_rgba(cr, Channel(AColor.R), Channel(AColor.G), Channel(AColor.B), a);
      cairo_mask(cr, pattern);
    } else if (AOpaque) {
      // The shape of an image is its own alpha, at full strength.
      cairo_mask(cr, pattern);
    } else {
      cairo_set_source(cr, pattern);
      cairo_paint_with_alpha(cr, a);
    }
  });
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
}

void TpdfSkiaDevice::DoFillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient,
                                    double AAlpha, const QString& ABlend)
{
  if (AGradient.Colors.size() < 2 || APath.IsEmpty()) return;
  NoteDrawn();
  const TpdfMatrix full = AMatrix.Multiply(Canvas().Base);
  if (!Invertible(full)) return;
  for (double c : AGradient.Coords)
    if (!std::isfinite(c)) return;
  const auto& k = AGradient.Coords;
  cairo_pattern_t* pattern = AGradient.Kind == gkAxial
                               ? cairo_pattern_create_linear(k[0], k[1], k[2], k[3])
                               : cairo_pattern_create_radial(k[0], k[1], std::abs(k[2]), k[3], k[4], std::abs(k[5]));
  if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(pattern);
    return;
  }
  const size_t n = std::min(AGradient.Colors.size(), AGradient.Positions.size());
  auto stop = [&](double APos, const TpdfRGBA& C, double AA) {
    cairo_pattern_add_color_stop_rgba(pattern, Clamp01(APos), Channel(C.R), Channel(C.G), Channel(C.B), AA);
  };
  // One extension alone: a transparent stop beyond the other end, with the pad extension.
  if (AGradient.ExtendEnd && !AGradient.ExtendStart) stop(0, AGradient.Colors[0], 0);
  for (size_t i = 0; i < n; ++i) stop(AGradient.Positions[i], AGradient.Colors[i], Channel(AGradient.Colors[i].A));
  if (AGradient.ExtendStart && !AGradient.ExtendEnd) stop(1, AGradient.Colors[n - 1], 0);
  cairo_pattern_set_extend(pattern,
                           AGradient.ExtendStart || AGradient.ExtendEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);

  cairo_t* cr = Cr();
  cairo_save(cr);
  const cairo_matrix_t cm = ToCairo(full);
  cairo_set_matrix(cr, &cm);
  cairo_new_path(cr);
  if (PathInRange(APath, full)) {
    AddPath(cr, APath, nullptr);
  } else {
    // The path in device space with clamped points; the pattern keeps its own space.
    cairo_identity_matrix(cr);
    AddPath(cr, APath, &full);
    cairo_set_matrix(cr, &cm);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  const double alpha = Clamp01(AAlpha);
  PaintShape(PdfSkiaBlendMode(ABlend), [&](int AOp, bool AOpaque) {
    cairo_set_operator(cr, cairo_operator_t(AOp));
    if (AOpaque || alpha >= 1) {
      cairo_set_source(cr, pattern);
      cairo_fill_preserve(cr);
    } else {
      cairo_save(cr);
      cairo_clip_preserve(cr);
      cairo_set_source(cr, pattern);
      cairo_paint_with_alpha(cr, alpha);
      cairo_restore(cr);
    }
  });
  cairo_new_path(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

void TpdfSkiaDevice::DoBeginGroup(double AAlpha, const QString& ABlend, bool AKnockout)
{
  cairo_t* cr = Cr();
  cairo_identity_matrix(cr);
  cairo_push_group(cr);
  FGroups.push_back({Clamp01(AAlpha), PdfSkiaBlendMode(ABlend)});
  FKnockout.push_back(AKnockout);
}

void TpdfSkiaDevice::DoEndGroup()
{
  NoteDrawn();
  cairo_t* cr = Cr();
  const TGroup g = FGroups.empty() ? TGroup{1, CAIRO_OPERATOR_OVER} : FGroups.back();
  if (!FGroups.empty()) FGroups.pop_back();
  if (!FKnockout.empty()) FKnockout.pop_back();
  cairo_identity_matrix(cr);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, cairo_operator_t(g.Operator));
  cairo_paint_with_alpha(cr, g.Alpha);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

std::unique_ptr<TpdfDevice> TpdfSkiaDevice::DoMakeTileDevice(int AWidthPx, int AHeightPx)
{
  auto tile = std::make_unique<TpdfSkiaDevice>();
  tile->BeginPage(AWidthPx, AHeightPx, TpdfRGBA{0, 0, 0, 0});
  return tile;
}

void TpdfSkiaDevice::DoFillTiles(TpdfDevice& ATile, const TpdfMatrix& ATileMatrix)
{
  auto* tile = dynamic_cast<TpdfSkiaDevice*>(&ATile);
  if (tile == nullptr || tile->FImage.isNull()) return;
  NoteDrawn();
  const TpdfMatrix full = ATileMatrix.Multiply(Canvas().Base);
  if (!Invertible(full)) return;
  cairo_t* cr = Cr();
  cairo_surface_t* surface = SurfaceOf(tile->FImage);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t pm = ToCairo(full);
  cairo_matrix_invert(&pm);
  cairo_pattern_set_matrix(pattern, &pm);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  PaintShape(CAIRO_OPERATOR_OVER, [&](int AOp, bool AOpaque) {
    cairo_set_operator(cr, cairo_operator_t(AOp));
    if (AOpaque) {
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      cairo_mask(cr, pattern);
    } else {
      cairo_set_source(cr, pattern);
      cairo_paint(cr);
    }
  });
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
}

void TpdfSkiaDevice::DoImageLevels(int AWidth, int AHeight, const TpdfMatrix& AMatrix, int& ALevelX,
                                   int& ALevelY) const
{
  ImageSampling(AWidth, AHeight, AMatrix.Multiply(Canvas().Base), false, ALevelX, ALevelY);
}

TpdfRect TpdfSkiaDevice::DoClipBounds() const
{
  cairo_t* cr = Cr();
  if (!cr) return TpdfDevice::DoClipBounds();
  // In device pixels, also while a mask canvas with its own scale is the target.
  const cairo_matrix_t cm = ToCairo(Canvas().Base);
  cairo_set_matrix(cr, &cm);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return TpdfRect::Create(x1, y1, x2, y2);
}

bool TpdfSkiaDevice::DoSupportsSoftMask() const
{
  return true;
}

// Cairo's ARGB32 is the premultiplied layout, so a bitmap that comes so is drawn as it is.
bool TpdfSkiaDevice::DoTakesPremultiplied() const
{
  return true;
}

void TpdfSkiaDevice::DoBeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop)
{
  const TCanvas& below = Canvas();
  TMaskCapture capture;
  // Only what the clip lets through can ever be masked: a mask set inside a small clip (a
  // pattern cell) costs the clip's pixels, not the page's.
  QRect bounds = below.Bounds;
  if (below.Cr) {
    cairo_identity_matrix(below.Cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(below.Cr, &x1, &y1, &x2, &y2);
    if (x2 > x1 && y2 > y1) {
      const auto edge = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
      bounds = bounds.intersected(QRect(QPoint(edge(std::floor(x1)), edge(std::floor(y1))),
                                        QPoint(edge(std::ceil(x2)) - 1, edge(std::ceil(y2)) - 1)));
    }
    if (bounds.isEmpty()) bounds = QRect(below.Bounds.topLeft(), QSize(1, 1));
  }
  capture.MaskBounds = bounds;
  capture.Luminosity = ALuminosity;
  const int64_t pixels = int64_t(bounds.width()) * bounds.height();
  if (pixels > kPdfSkiaMaxMaskPixels) capture.Scale = std::sqrt(double(kPdfSkiaMaxMaskPixels) / double(pixels));
  const int mw = std::max(1, int(std::ceil(bounds.width() * capture.Scale)));
  const int mh = std::max(1, int(std::ceil(bounds.height() * capture.Scale)));
  capture.Image = QImage(mw, mh, QImage::Format_ARGB32_Premultiplied);
  if (capture.Image.isNull())
    throw EpdfError(QStringLiteral("Kein Speicher für eine weiche Maske von %1 x %2 Pixeln.").arg(mw).arg(mh));
  // A luminosity mask starts from its opaque backdrop colour; an alpha mask from nothing.
  capture.Image.fill(ALuminosity ? qRgb(qRound(Channel(ABackdrop.R) * 255), qRound(Channel(ABackdrop.G) * 255),
                                        qRound(Channel(ABackdrop.B) * 255))
                                 : 0u);
  capture.Canvas.Surface = SurfaceOf(capture.Image);
  capture.Canvas.Cr = cairo_create(capture.Canvas.Surface);
  capture.Canvas.Base = below.Base.Multiply(TpdfMatrix::Translate(-bounds.left(), -bounds.top()))
                          .Multiply(TpdfMatrix::Scale(capture.Scale, capture.Scale));
  capture.Canvas.Bounds = QRect(0, 0, mw, mh);
  capture.Backdrop = capture.Image.pixel(0, 0);
  FCaptures.push_back(std::move(capture));
  FKnockout.push_back(false);
}

TpdfSoftMaskRef TpdfSkiaDevice::DoEndSoftMask(const QByteArray& ATransfer)
{
  if (FCaptures.empty()) return nullptr;
  TMaskCapture capture = std::move(FCaptures.back());
  FCaptures.pop_back();
  if (!FKnockout.empty()) FKnockout.pop_back();
  cairo_surface_flush(capture.Canvas.Surface);
  cairo_destroy(capture.Canvas.Cr);
  cairo_surface_destroy(capture.Canvas.Surface);

  auto mask = std::make_shared<TSkSoftMask>();
  const int w = capture.Image.width(), h = capture.Image.height();
  mask->Image = QImage(w, h, QImage::Format_Alpha8);
  if (mask->Image.isNull()) return nullptr;
  const bool transfer = ATransfer.size() == 256;
  const auto* tr = reinterpret_cast<const uint8_t*>(ATransfer.constData());
  auto value = [&](uint32_t APixel) {
    int v;
    if (capture.Luminosity) {
      const QRgb p = qAlpha(APixel) == 255 ? APixel : qUnpremultiply(APixel);
      // 0.3 R + 0.59 G + 0.11 B in hundredths, rounded half to even.
      const int n = 30 * qRed(p) + 59 * qGreen(p) + 11 * qBlue(p);
      v = n / 100;
      const int rest = n % 100;
      if (rest > 50 || (rest == 50 && (v & 1))) ++v;
    } else {
      v = qAlpha(APixel);
    }
    v = std::clamp(v, 0, 255);
    return transfer ? tr[v] : uchar(v);
  };
  // Outside what the drawing calls could reach the mask keeps its starting value.
  const uchar outside = value(capture.Luminosity ? capture.Backdrop : 0u);
  const QRect drawn = capture.Drawn.intersected(QRect(0, 0, w, h));
  for (int y = 0; y < h; ++y) {
    uchar* out = mask->Image.scanLine(y);
    if (drawn.isEmpty() || y < drawn.top() || y > drawn.bottom()) {
      std::memset(out, outside, size_t(w));
      continue;
    }
    const auto* in = reinterpret_cast<const uint32_t*>(capture.Image.constScanLine(y));
    std::memset(out, outside, size_t(drawn.left()));
    for (int x = drawn.left(); x <= drawn.right(); ++x) out[x] = value(in[x]);
    std::memset(out + drawn.right() + 1, outside, size_t(w - drawn.right() - 1));
  }
  mask->Bounds = capture.MaskBounds;
  mask->Scale = capture.Scale;
  return mask;
}

void TpdfSkiaDevice::DoBeginMasked(const TpdfSoftMaskRef&)
{
  cairo_t* cr = Cr();
  cairo_identity_matrix(cr);
  cairo_push_group(cr);
  FKnockout.push_back(false);
}

void TpdfSkiaDevice::DoEndMasked(const TpdfSoftMaskRef& AMask)
{
  NoteDrawn();
  cairo_t* cr = Cr();
  if (!FKnockout.empty()) FKnockout.pop_back();
  cairo_identity_matrix(cr);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  auto* mask = dynamic_cast<TSkSoftMask*>(AMask.get());
  if (!mask || mask->Image.isNull()) {
    cairo_paint(cr);
    return;
  }
  QImage& img = mask->Image;
  cairo_surface_t* surface = SurfaceOf(img);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t pm;
  cairo_matrix_init_scale(&pm, mask->Scale, mask->Scale);
  cairo_matrix_translate(&pm, -mask->Bounds.left(), -mask->Bounds.top());
  cairo_pattern_set_matrix(pattern, &pm);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  cairo_pattern_set_filter(pattern, mask->Scale < 1 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
}
