// JBIG2 pattern dictionaries and halftone regions, with the grey-scale image decoding of
// their bit planes.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include <algorithm>

// Decodes all patterns as one wide bitmap, pattern g filling columns g * pw to (g + 1) * pw - 1,
// then cuts it into S.Patterns, where ReadHalftoneRegion finds them through its references. With
// grayMax 15 and pw 8 the strip is 128 pixels wide.
void TJb2Decoder::ReadPatternDictionary(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  const uint32_t flags = r.U8();
  const bool mmr = flags & 1;
  const int32_t tmpl = int32_t((flags >> 1) & 3);
  const int64_t pw = r.U8();
  const int64_t ph = r.U8();
  const int64_t grayMax = r.U32();
  // Every pattern is an object of its own: their number is capped besides the pixels.
  if (grayMax + 1 > kJbig2MaxPatterns) Jbig2Fail("JBIG2: zu viele Muster");
  const int64_t width = (grayMax + 1) * pw;
  std::unique_ptr<TJb2Bits> all;
  if (mmr) {
    int32_t consumed = 0;
    all = DecodeGenericMmr(S.Data, r.Pos, r.Stop, width, ph, consumed, FWork);
  } else {
    TJb2At at[4];
    // This adaptive pixel lies exactly one pattern width to the left, so the context sees the same
    // spot of the neighbouring pattern.
    at[0] = {int32_t(-pw), 0};
    at[1] = {-3, -1};
    at[2] = {2, -2};
    at[3] = {-2, -2};
    TJb2Arith arith;
    arith.Init(S.Data, r.Pos, r.Left());
    std::vector<uint8_t> ctx;
    all = DecodeGeneric(arith, ctx, width, ph, tmpl, false, at, nullptr, FWork);
  }
  S.Patterns.clear();
  for (int64_t g = 0; g <= grayMax; ++g) {
    FWork.Spend(pw * ph + 1);
    S.Patterns.push_back(all->SubRect(g * pw, 0, pw, ph));
  }
}

// Decodes a grid of gw x gh grey values, stored as bit planes, and composes for each cell the
// pattern its value selects. The finished region goes to PlaceRegion.
void TJb2Decoder::ReadHalftoneRegion(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  const TJb2RegionInfo info = ReadRegionInfo(r);
  const uint32_t flags = r.U8();
  const bool mmr = flags & 1;
  const int32_t tmpl = int32_t((flags >> 1) & 3);
  const bool enableSkip = flags & 8;
  const int32_t combOp = int32_t((flags >> 4) & 7);
  const int32_t defPixel = int32_t((flags >> 7) & 1);
  const int64_t gw = r.U32();
  const int64_t gh = r.U32();
  const int64_t gx = r.S32();
  const int64_t gy = r.S32();
  const int64_t rx = r.U16();
  const int64_t ry = r.U16();

  const std::vector<std::unique_ptr<TJb2Bits>>* patterns = nullptr;
  // No early exit: when several referred segments hold patterns, the last one wins.
  for (const uint32_t n : S.Refs) {
    const TJb2Segment* ref = FindSegment(n);
    if (ref && !ref->Patterns.empty()) patterns = &ref->Patterns;
  }
  if (!patterns) Jbig2Fail("JBIG2: Musterwörterbuch fehlt");
  const int64_t numPats = int64_t(patterns->size());
  // Pattern 0 speaks for all, as ReadPatternDictionary cuts every pattern to the same size.
  const int64_t hpw = (*patterns)[0]->W;
  const int64_t hph = (*patterns)[0]->H;

  const int64_t w = uint32_t(info.Width);
  const int64_t h = uint32_t(info.Height);
  FWork.SpendBitmap(w, h);
  auto region = std::make_unique<TJb2Bits>(w, h, defPixel);

  // The grid is bounded like a bitmap even where no bitmap of its size is made.
  if (gw > kJbig2MaxPixels || gh > kJbig2MaxPixels || gw * gh > kJbig2MaxPixels)
    Jbig2Fail("JBIG2: ungültige Bitmapgröße");
  // Grid origin and steps are in 1/256 pixel: with gx 512, rx 2048 and ry 0, column 3 starts at
  // (512 + 6144) >> 8 = 26. The 64-bit operands keep the products from overflowing.
  auto cellX = [&](int64_t m, int64_t n) { return (gx + m * ry + n * rx) >> 8; };
  auto cellY = [&](int64_t m, int64_t n) { return (gy + m * rx - n * ry) >> 8; };

  std::unique_ptr<TJb2Bits> skip;
  if (enableSkip) {
    FWork.SpendBitmap(gw, gh);
    skip = std::make_unique<TJb2Bits>(gw, gh, 0);
    for (int64_t m = 0; m < gh; ++m) {
      for (int64_t n = 0; n < gw; ++n) {
        const int64_t x = cellX(m, n);
        const int64_t y = cellY(m, n);
        // True only if the pattern lies wholly outside the region; a cell that shows even one
        // pixel is still coded.
        if (x + hpw <= 0 || x >= w || y + hph <= 0 || y >= h)
          skip->Put(n, m, 1);
      }
    }
  }

  // A single pattern gives 0 planes: nothing is decoded and every value stays 0.
  const int32_t bpp = Jbig2CodeLen(numPats);
  // All planes are held at once: their total is bounded like one bitmap.
  if (int64_t(bpp) * gw * gh > kJbig2MaxPixels) Jbig2Fail("JBIG2: ungültige Bitmapgröße");
  std::vector<std::unique_ptr<TJb2Bits>> planes(static_cast<size_t>(bpp));
  if (bpp > 0) {
    if (mmr) {
      // Each MMR plane starts where the one before ended, so the planes must be read in stored
      // order, the highest bit first.
      int32_t pos = r.Pos;
      for (int32_t j = bpp - 1; j >= 0; --j) {
        int32_t consumed = 0;
        planes[size_t(j)] = DecodeGenericMmr(S.Data, pos, r.Stop, gw, gh, consumed, FWork);
        pos = int32_t(std::min<int64_t>(int64_t(pos) + consumed, r.Stop));
      }
    } else {
      TJb2At at[4];
      at[0] = tmpl <= 1 ? TJb2At{3, -1} : TJb2At{2, -1};
      at[1] = {-3, -1};
      at[2] = {2, -2};
      at[3] = {-2, -2};
      TJb2Arith arith;
      arith.Init(S.Data, r.Pos, r.Left());
      // One arithmetic decoder and one context set serve all planes; starting either afresh
      // between planes would lose the adapted state.
      std::vector<uint8_t> ctx;
      for (int32_t j = bpp - 1; j >= 0; --j)
        planes[size_t(j)] = DecodeGeneric(arith, ctx, gw, gh, tmpl, false, at, skip.get(), FWork);
    }
    // Gray-code decoding: each plane below the top one is xor-ed with the plane above.
    for (int32_t j = bpp - 2; j >= 0; --j) {
      // Going downwards matters, since plane j + 1 must already be plain binary here. Gray bits
      // 110 become 1, 1 ^ 1 = 0, 0 ^ 0 = 0, which is value 4.
      TJb2Pixels& d = planes[size_t(j)]->D;
      const TJb2Pixels& u = planes[size_t(j + 1)]->D;
      for (size_t i = 0; i < d.size(); ++i) d[i] ^= u[i];
    }
  }

  for (int64_t m = 0; m < gh; ++m) {
    for (int64_t n = 0; n < gw; ++n) {
      if (skip && skip->Get(n, m)) continue;
      int64_t value = 0;
      for (int32_t j = bpp - 1; j >= 0; --j) value = value << 1 | planes[size_t(j)]->Get(n, m);
      // The planes can express more values than there are patterns: 5 patterns need 3 bits, so a 7
      // is drawn as pattern 4.
      value = std::min(value, numPats - 1);
      const TJb2Bits* pat = (*patterns)[size_t(value)].get();
      FWork.Spend(pat->Size() + 1);
      region->Compose(pat, cellX(m, n), cellY(m, n), combOp);
    }
  }
  planes.clear();
  skip.reset();
  PlaceRegion(S, std::move(region), info, S.Kind != 20);
}
