// JBIG2 region decoding procedures: generic regions (arithmetic templates 0 to 3 with adaptive
// pixels and typical prediction, or MMR) and generic refinement regions.
//
// With the adaptive pixels where encoders put them the context itself slides along the row:
// a shift, a mask and the new pixels from zero-padded lines. Otherwise it is gathered from
// sliding windows over the rows above (17 pixels around x each) and the pixels just decoded;
// adaptive pixels outside the windows are read from the bitmap with bounds checks.
#include "pdf/image/Folvane.Jbig2.Internal.h"
#include "pdf/image/Folvane.CCITT.h"

#include <algorithm>
#include <cstring>

namespace {

// Window of one row: bit k holds the pixel at x + 8 - k.
constexpr uint32_t kWinMask = 0x1FFFF;

// Row ARow (may be outside) of B, copied into a zero-padded line: Line[16 + x] is pixel x.
// Lines of narrow bitmaps (symbols, glyph refinements) live inside the object: no allocation.
class TPadded {
public:
  TPadded() = default;
  TPadded(const TPadded&) = delete;
  TPadded& operator=(const TPadded&) = delete;

  void Load(const TJb2Bits& B, int64_t ARow, int32_t AWidth)
  {
    uint8_t* buf = Prepare(AWidth);
    if (ARow >= 0 && ARow < B.H && B.W > 0)
      std::memcpy(buf + 16, B.Row(int32_t(ARow)), size_t(std::min(AWidth, B.W)));
  }
  // Only the pixels AX0 - 16 .. AX0 + AWidth + 23 of row ARow of B, so that Line[16 + x] is
  // pixel AX0 + x: a narrow refinement of a wide reference copies its own width, not the row.
  void LoadSpan(const TJb2Bits& B, int64_t ARow, int64_t AX0, int32_t AWidth)
  {
    uint8_t* buf = Prepare(AWidth);
    if (ARow < 0 || ARow >= B.H) return;
    const int64_t first = AX0 - 16;
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(first + int64_t(FSize), B.W);
    if (lo < hi) std::memcpy(buf + (lo - first), B.Row(int32_t(ARow)) + lo, size_t(hi - lo));
  }
  // Pixel x; AX from -16 up to the width + 23.
  uint32_t At(int64_t AX) const { return FBuf[size_t(AX + 16)]; }
  // Pixel 0 of the line, with the padding either side.
  const uint8_t* Line() const { return FBuf + 16; }
  // The window around x = 0 (the padding holds its pixels left of 0).
  uint32_t StartWindow() const
  {
    uint32_t w = 0;
    for (int32_t k = 0; k <= 16; ++k) w |= uint32_t(FBuf[24 - k]) << k;
    return w;
  }

private:
  uint8_t FLocal[296];
  std::vector<uint8_t> FHeap;
  uint8_t* FBuf = FLocal;
  size_t FSize = 0;

  uint8_t* Prepare(int32_t AWidth)
  {
    FSize = size_t(AWidth) + 40;
    if (FSize <= sizeof(FLocal)) {
      FBuf = FLocal;
    } else {
      if (FHeap.size() < FSize) FHeap.resize(FSize);
      FBuf = FHeap.data();
    }
    std::memset(FBuf, 0, FSize);
    return FBuf;
  }
};

// Where an adaptive pixel comes from: 0 the current row's last pixels, 1 and 2 the windows of
// the rows one and two above, 3 the bitmap itself.
struct TAtSource {
  int32_t Kind = 3;
  int32_t Shift = 0;
  TJb2At At;
};

TAtSource AtSource(const TJb2At& A)
{
  TAtSource s;
  s.At = A;
  if (A.Y == 0 && A.X >= -8 && A.X <= -1) {
    s.Kind = 0;
    s.Shift = -A.X - 1;
  } else if ((A.Y == -1 || A.Y == -2) && A.X >= -8 && A.X <= 8) {
    s.Kind = -A.Y;
    s.Shift = 8 - A.X;
  }
  return s;
}

// Whether the adaptive pixels sit where the standard puts them by default (the usual case,
// which the decoding loop handles with fixed shifts).
bool NominalAt(int32_t ATemplate, const TJb2At* AAt)
{
  auto is = [&](int32_t i, int32_t x, int32_t y) { return AAt[i].X == x && AAt[i].Y == y; };
  switch (ATemplate) {
    case 0: return is(0, 3, -1) && is(1, -3, -1) && is(2, 2, -2) && is(3, -2, -2);
    case 1: return is(0, 3, -1);
    default: return is(0, 2, -1);
  }
}

// Three zero-padded lines (16 pixels before, 24 after) for the rows two above, one above and
// the one being decoded, rotated row by row: no copy or clearing per row, and no allocation for
// the narrow bitmaps symbols are.
class TLines {
public:
  explicit TLines(int32_t AWidth) : FStride(size_t(AWidth) + 40)
  {
    uint8_t* base = FLocal;
    if (3 * FStride > sizeof(FLocal)) {
      FHeap.assign(3 * FStride, 0);
      base = FHeap.data();
    } else {
      std::memset(FLocal, 0, 3 * FStride);
    }
    for (int32_t i = 0; i < 3; ++i) FLine[i] = base + size_t(i) * FStride + 16;
  }
  // Pixel 0 of the row two above, one above and the current one.
  uint8_t* Up2() const { return FLine[0]; }
  uint8_t* Up1() const { return FLine[1]; }
  uint8_t* Cur() const { return FLine[2]; }
  // The current row becomes the one above.
  void Next()
  {
    uint8_t* old = FLine[0];
    FLine[0] = FLine[1];
    FLine[1] = FLine[2];
    FLine[2] = old;
  }

private:
  size_t FStride;
  uint8_t* FLine[3] = {};
  uint8_t FLocal[3 * 552];
  std::vector<uint8_t> FHeap;
};

// The window of a padded line at x = 0: bit k holds pixel 8 - k, the pixels left of 0 white.
inline uint32_t StartWindow(const uint8_t* ALine)
{
  uint32_t w = 0;
  for (int32_t p = 0; p <= 8; ++p) w |= uint32_t(ALine[p]) << (8 - p);
  return w;
}

template <int T, bool Nominal, bool HasSkip>
void GenericRows(TJb2Arith& AArith, uint8_t* ACtx, TJb2Bits& B, bool ATpgdon, const TJb2At* AAt,
                 const TJb2Bits* ASkip)
{
  static constexpr uint32_t kTpContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  const int32_t nAt = T == 0 ? 4 : 1;
  TAtSource src[4];
  bool allFast = true;
  for (int32_t i = 0; i < nAt; ++i) {
    src[i] = AtSource(AAt[i]);
    allFast = allFast && src[i].Kind != 3;
  }
  const int32_t w = B.W;
  TLines lines(w);
  // A local copy keeps the coder's state in registers: the pixel stores cannot alias it.
  TpdfMqDecoder mq = AArith.Mq;
  uint8_t ltp = 0;
  for (int32_t y = 0; y < B.H; ++y) {
    uint8_t* row = B.Row(y);
    const uint8_t* up1 = lines.Up1();
    const uint8_t* up2 = lines.Up2();
    uint8_t* cur = lines.Cur();
    if (ATpgdon) {
      ltp ^= uint8_t(mq.Decode(ACtx[kTpContext[T]]));
      if (ltp) {
        // The row repeats the one above (white above the first).
        if (y > 0) std::memcpy(row, B.Row(y - 1), size_t(w));
        std::memcpy(cur, up1, size_t(w));
        lines.Next();
        continue;
      }
    }
    uint32_t w1 = StartWindow(up1);
    uint32_t w2 = StartWindow(up2);
    uint32_t c = 0;
    const uint8_t* skip = nullptr;
    int32_t skipW = 0;
    if constexpr (HasSkip) {
      skip = y < ASkip->H ? ASkip->Row(y) : nullptr;
      skipW = ASkip->W;
    }
    if constexpr (Nominal) {
      // The context itself slides: each group of pixels (this row, one above, two above)
      // moves up a bit per pixel and takes in one new pixel at its low end.
      constexpr uint32_t kKeep = T == 0 ? 0xF7EE : (T == 1 ? 0x1DF6 : (T == 2 ? 0x37A : 0x3EE));
      constexpr int32_t kAhead1 = T <= 1 ? 4 : 3;  // the pixel of the row above taken in
      constexpr int32_t kAt1 = T == 0 ? 4 : (T == 1 ? 3 : (T == 2 ? 2 : 4));
      constexpr int32_t kAhead2 = T <= 1 ? 3 : 2;  // and of the row two above
      constexpr int32_t kAt2 = T == 0 ? 11 : (T == 1 ? 9 : 7);
      uint32_t cx;
      if constexpr (T == 0)
        cx = ((w1 >> 1) & 0x7F0) | ((w2 << 5) & 0xF800);
      else if constexpr (T == 1)
        cx = ((w1 >> 2) & 0x1F8) | ((w2 << 3) & 0x1E00);
      else if constexpr (T == 2)
        cx = ((w1 >> 4) & 0x7C) | (w2 & 0x380);
      else
        cx = (w1 >> 2) & 0x3F0;
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = 0;
        bool skipped = false;
        if constexpr (HasSkip) skipped = skip && x < skipW && skip[x];
        if (!skipped) v = uint32_t(mq.Decode(ACtx[cx]));
        row[x] = uint8_t(v);
        cur[x] = uint8_t(v);
        cx = ((cx << 1) & kKeep) | v | uint32_t(up1[x + kAhead1]) << kAt1;
        if constexpr (T != 3) cx |= uint32_t(up2[x + kAhead2]) << kAt2;
      }
      lines.Next();
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = 0;
      bool skipped = false;
      if constexpr (HasSkip) skipped = skip && x < skipW && skip[x];
      if (!skipped) {
        uint32_t at[4];
        for (int32_t i = 0; i < nAt; ++i) {
          const TAtSource& s = src[i];
          if (allFast || s.Kind != 3) {
            const uint32_t win = s.Kind == 0 ? c : (s.Kind == 1 ? w1 : w2);
            at[i] = (win >> s.Shift) & 1;
          } else {
            at[i] = B.Get(int64_t(x) + s.At.X, int64_t(y) + s.At.Y);
          }
        }
        uint32_t cx;
        if constexpr (T == 0) {
          cx = (c & 0xF) | at[0] << 4 | ((w1 >> 6) & 0x1F) << 5 | at[1] << 10 | at[2] << 11 |
               ((w2 >> 7) & 7) << 12 | at[3] << 15;
        } else if constexpr (T == 1) {
          cx = (c & 7) | at[0] << 3 | ((w1 >> 6) & 0x1F) << 4 | ((w2 >> 6) & 0xF) << 9;
        } else if constexpr (T == 2) {
          cx = (c & 3) | at[0] << 2 | ((w1 >> 7) & 0xF) << 3 | ((w2 >> 7) & 7) << 7;
        } else {
          cx = (c & 0xF) | at[0] << 4 | ((w1 >> 7) & 0x1F) << 5;
        }
        v = uint32_t(mq.Decode(ACtx[cx]));
      }
      row[x] = uint8_t(v);
      cur[x] = uint8_t(v);
      c = ((c << 1) | v) & 0xFF;
      w1 = ((w1 << 1) | up1[x + 9]) & kWinMask;
      w2 = ((w2 << 1) | up2[x + 9]) & kWinMask;
    }
    lines.Next();
  }
  AArith.Mq = mq;
}

template <int T>
void GenericTemplate(TJb2Arith& A, uint8_t* ACtx, TJb2Bits& B, bool ATpgdon, const TJb2At* AAt,
                     const TJb2Bits* ASkip)
{
  const bool nominal = NominalAt(T, AAt);
  if (ASkip) {
    if (nominal)
      GenericRows<T, true, true>(A, ACtx, B, ATpgdon, AAt, ASkip);
    else
      GenericRows<T, false, true>(A, ACtx, B, ATpgdon, AAt, ASkip);
  } else {
    if (nominal)
      GenericRows<T, true, false>(A, ACtx, B, ATpgdon, AAt, ASkip);
    else
      GenericRows<T, false, false>(A, ACtx, B, ATpgdon, AAt, ASkip);
  }
}

void EnsureContexts(std::vector<uint8_t>& ACtx, size_t ACount)
{
  if (ACtx.size() < ACount) ACtx.resize(ACount, 0);
}

}  // namespace

std::unique_ptr<TJb2Bits> DecodeGeneric(TJb2Arith& A, std::vector<uint8_t>& ACtx, int64_t AW, int64_t AH,
                                     int32_t ATemplate, bool ATpgdon, const TJb2At* AAt,
                                     const TJb2Bits* ASkip, TJb2Work& AWork)
{
  static constexpr size_t kContexts[4] = {65536, 8192, 1024, 1024};
  const int32_t t = ATemplate & 3;
  EnsureContexts(ACtx, kContexts[t]);
  AWork.SpendBitmap(AW, AH);
  auto bits = std::make_unique<TJb2Bits>(AW, AH, 0);
  uint8_t* ctx = ACtx.data();
  switch (t) {
    case 0: GenericTemplate<0>(A, ctx, *bits, ATpgdon, AAt, ASkip); break;
    case 1: GenericTemplate<1>(A, ctx, *bits, ATpgdon, AAt, ASkip); break;
    case 2: GenericTemplate<2>(A, ctx, *bits, ATpgdon, AAt, ASkip); break;
    default: GenericTemplate<3>(A, ctx, *bits, ATpgdon, AAt, ASkip); break;
  }
  return bits;
}

std::unique_ptr<TJb2Bits> DecodeGenericMmr(const QByteArray& AData, int32_t AStart, int32_t AEnd,
                                        int64_t AW, int64_t AH, int32_t& AConsumed, TJb2Work& AWork)
{
  AConsumed = 0;
  AWork.SpendBitmap(AW, AH);
  auto bits = std::make_unique<TJb2Bits>(AW, AH, 0);
  if (bits->W == 0 || bits->H == 0) return bits;
  const int32_t end = std::clamp<int32_t>(AEnd, 0, int32_t(AData.size()));
  const int32_t start = std::clamp<int32_t>(AStart, 0, end);
  // The coded bytes end with the segment (or the size the caller knows), not the array.
  const QByteArray view = QByteArray::fromRawData(AData.constData(), end);
  const QByteArray rows = PdfCcittDecodeMmr(view, start, bits->W, bits->H, AConsumed);
  const int64_t stride = (int64_t(bits->W) + 7) / 8;
  const int64_t n = std::min<int64_t>(bits->H, rows.size() / stride);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rows.constData());
  for (int64_t y = 0; y < n; ++y) {
    uint8_t* d = bits->Row(int32_t(y));
    const uint8_t* s = p + y * stride;
    for (int32_t x = 0; x < bits->W; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return bits;
}

std::unique_ptr<TJb2Bits> DecodeRefinement(TJb2Arith& A, std::vector<uint8_t>& ACtx, int64_t AW,
                                        int64_t AH, int32_t ATemplate, const TJb2Bits& AReference,
                                        int32_t ADx, int32_t ADy, bool ATpgron, const TJb2At* AAt,
                                        TJb2Work& AWork)
{
  EnsureContexts(ACtx, 8192);
  AWork.SpendBitmap(AW, AH);
  auto bits = std::make_unique<TJb2Bits>(AW, AH, 0);
  TJb2Bits& b = *bits;
  const bool t0 = (ATemplate & 1) == 0;
  const TAtSource a1 = AtSource(AAt[0]);
  const TJb2At a2 = AAt[1];
  // The second adaptive pixel, in the reference windows when it lies there.
  const bool a2Fast = a2.Y >= -1 && a2.Y <= 1 && a2.X >= -8 && a2.X <= 8;
  const int32_t a2Shift = 8 - a2.X;
  // Template 1, or template 0 with both adaptive pixels up and left (the usual choice): every
  // context group is a run of neighbours, so the context slides instead of being gathered.
  const bool sliding = !t0 || (AAt[0].X == -1 && AAt[0].Y == -1 && a2.X == -1 && a2.Y == -1);
  const int32_t w = b.W;
  TPadded up1, ref[3];
  // Reference rows are read relative to x - ADx: the span under this row starts there.
  const int64_t refOffset = -int64_t(ADx);
  uint8_t ltp = 0;
  uint8_t* ctx = ACtx.data();
  // A local copy keeps the coder's state in registers: the pixel stores cannot alias it.
  TpdfMqDecoder mq = A.Mq;
  for (int32_t y = 0; y < b.H; ++y) {
    if (ATpgron) ltp ^= uint8_t(mq.Decode(ctx[t0 ? 0x0100 : 0x0080]));
    uint8_t* row = b.Row(y);
    up1.Load(b, y - 1, w);
    const int64_t yr = int64_t(y) - ADy;
    uint32_t wr[3];
    for (int32_t k = 0; k < 3; ++k) {
      ref[k].LoadSpan(AReference, yr - 1 + k, refOffset, w);
      wr[k] = ref[k].StartWindow();
    }
    uint32_t w1 = up1.StartWindow();
    if (!ltp && sliding) {
      const uint8_t* u = up1.Line();
      const uint8_t* r0 = ref[0].Line();
      const uint8_t* r1 = ref[1].Line();
      const uint8_t* r2 = ref[2].Line();
      if (t0) {
        uint32_t cx = ((w1 >> 7) & 7) << 1 | ((wr[2] >> 7) & 7) << 4 | ((wr[1] >> 7) & 7) << 7 |
                      ((wr[0] >> 7) & 7) << 10;
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = uint32_t(mq.Decode(ctx[cx]));
          row[x] = uint8_t(v);
          cx = ((cx << 1) & 0x1B6C) | v | uint32_t(u[x + 2]) << 1 | uint32_t(r2[x + 2]) << 4 |
               uint32_t(r1[x + 2]) << 7 | uint32_t(r0[x + 2]) << 10;
        }
      } else {
        uint32_t cx = ((w1 >> 7) & 7) << 1 | ((wr[2] >> 7) & 3) << 4 | ((wr[1] >> 7) & 7) << 6 |
                      ((wr[0] >> 8) & 1) << 9;
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = uint32_t(mq.Decode(ctx[cx]));
          row[x] = uint8_t(v);
          cx = ((cx << 1) & 0x1AC) | v | uint32_t(u[x + 2]) << 1 | uint32_t(r2[x + 2]) << 4 |
               uint32_t(r1[x + 2]) << 6 | uint32_t(r0[x + 1]) << 9;
        }
      }
      continue;
    }
    uint32_t c = 0;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v;
      bool typical = false;
      if (ltp) {
        const uint32_t n = ((wr[0] >> 7) & 7) | ((wr[1] >> 7) & 7) << 3 | ((wr[2] >> 7) & 7) << 6;
        if (n == 0 || n == 0x1FF) {
          v = n ? 1 : 0;
          typical = true;
        }
      }
      if (!typical) {
        uint32_t cx;
        if (t0) {
          uint32_t at1;
          if (a1.Kind == 0)
            at1 = (c >> a1.Shift) & 1;
          else if (a1.Kind == 1)
            at1 = (w1 >> a1.Shift) & 1;
          else
            at1 = b.Get(int64_t(x) + a1.At.X, int64_t(y) + a1.At.Y);
          const uint32_t at2 =
              a2Fast ? (wr[a2.Y + 1] >> a2Shift) & 1
                     : AReference.Get(int64_t(x) - ADx + a2.X, yr + a2.Y);
          cx = (c & 1) | ((w1 >> 7) & 1) << 1 | ((w1 >> 8) & 1) << 2 | at1 << 3 |
               ((wr[2] >> 7) & 7) << 4 | ((wr[1] >> 7) & 7) << 7 | ((wr[0] >> 7) & 3) << 10 |
               at2 << 12;
        } else {
          cx = (c & 1) | ((w1 >> 7) & 7) << 1 | ((wr[2] >> 7) & 3) << 4 |
               ((wr[1] >> 7) & 7) << 6 | ((wr[0] >> 8) & 1) << 9;
        }
        v = uint32_t(mq.Decode(ctx[cx]));
      }
      row[x] = uint8_t(v);
      c = ((c << 1) | v) & 0xFF;
      w1 = ((w1 << 1) | up1.At(int64_t(x) + 9)) & kWinMask;
      for (int32_t k = 0; k < 3; ++k) wr[k] = ((wr[k] << 1) | ref[k].At(int64_t(x) + 9)) & kWinMask;
    }
  }
  A.Mq = mq;
  return bits;
}
