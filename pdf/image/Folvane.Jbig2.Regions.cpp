// JBIG2 region decoding procedures: generic regions (arithmetic templates 0 to 3 with adaptive
// pixels and typical prediction, or MMR) and generic refinement regions.
//
// The context of a pixel is built from sliding windows over the rows above (17 pixels
// around x each) and the pixels just decoded, so one decision costs a few shifts; adaptive
// pixels outside the windows are read from the bitmap with bounds checks.
#include "pdf/image/Folvane.Jbig2.Internal.h"
#include "pdf/image/Folvane.CCITT.h"

#include <algorithm>
#include <cstring>

namespace {

// Window of one row: bit k holds the pixel at x + 8 - k.
constexpr uint32_t kWinMask = 0x1FFFF;

// Row ARow (may be outside) of B, copied into a zero-padded line: Line[16 + x] is pixel x.
struct TPadded {
  std::vector<uint8_t> Buf;
  void Load(const TJb2Bits& B, int64_t ARow, int32_t AWidth)
  {
    Buf.assign(size_t(AWidth) + 40, 0);
    if (ARow >= 0 && ARow < B.H && B.W > 0)
      std::memcpy(Buf.data() + 16, B.Row(int32_t(ARow)), size_t(std::min(AWidth, B.W)));
  }
  // Only the pixels AX0 - 16 .. AX0 + AWidth + 23 of row ARow of B, so that Line[16 + x] is
  // pixel AX0 + x: a narrow refinement of a wide reference copies its own width, not the row.
  void LoadSpan(const TJb2Bits& B, int64_t ARow, int64_t AX0, int32_t AWidth)
  {
    Buf.assign(size_t(AWidth) + 40, 0);
    if (ARow < 0 || ARow >= B.H) return;
    const int64_t first = AX0 - 16;
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(first + int64_t(Buf.size()), B.W);
    if (lo < hi)
      std::memcpy(Buf.data() + (lo - first), B.Row(int32_t(ARow)) + lo, size_t(hi - lo));
  }
  // Pixel x; AX from -16 up to the width + 23.
  uint32_t At(int64_t AX) const { return Buf[size_t(AX + 16)]; }
  // The window around AX.
  uint32_t Window(int64_t AX) const
  {
    uint32_t w = 0;
    for (int64_t k = 0; k <= 16; ++k) w |= Get(AX + 8 - k) << k;
    return w;
  }
  uint32_t Get(int64_t AX) const
  {
    return AX >= -16 && AX + 16 < int64_t(Buf.size()) ? Buf[size_t(AX + 16)] : 0;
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

template <int T, bool Nominal>
void GenericRows(TJb2Arith& A, uint8_t* ACtx, TJb2Bits& B, bool ATpgdon, const TJb2At* AAt,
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
  TPadded up1, up2;
  uint8_t ltp = 0;
  for (int32_t y = 0; y < B.H; ++y) {
    uint8_t* row = B.Row(y);
    if (ATpgdon) {
      ltp ^= uint8_t(A.Decode(ACtx[kTpContext[T]]));
      if (ltp) {
        if (y > 0) std::memcpy(row, B.Row(y - 1), size_t(w));
        continue;
      }
    }
    up1.Load(B, y - 1, w);
    up2.Load(B, y - 2, w);
    uint32_t w1 = up1.Window(0);
    uint32_t w2 = up2.Window(0);
    uint32_t c = 0;
    const uint8_t* skip = ASkip && y < ASkip->H ? ASkip->Row(y) : nullptr;
    const int32_t skipW = ASkip ? ASkip->W : 0;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = 0;
      if (!(skip && x < skipW && skip[x])) {
        uint32_t at[4];
        if constexpr (Nominal) {
          if constexpr (T == 0) {
            at[0] = (w1 >> 5) & 1;
            at[1] = (w1 >> 11) & 1;
            at[2] = (w2 >> 6) & 1;
            at[3] = (w2 >> 10) & 1;
          } else {
            at[0] = (w1 >> (T == 1 ? 5 : 6)) & 1;
          }
        } else {
          for (int32_t i = 0; i < nAt; ++i) {
            const TAtSource& s = src[i];
            if (allFast || s.Kind != 3) {
              const uint32_t win = s.Kind == 0 ? c : (s.Kind == 1 ? w1 : w2);
              at[i] = (win >> s.Shift) & 1;
            } else {
              at[i] = B.Get(int64_t(x) + s.At.X, int64_t(y) + s.At.Y);
            }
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
        v = uint32_t(A.Decode(ACtx[cx]));
        row[x] = uint8_t(v);
      }
      c = ((c << 1) | v) & 0xFF;
      w1 = ((w1 << 1) | up1.At(int64_t(x) + 9)) & kWinMask;
      w2 = ((w2 << 1) | up2.At(int64_t(x) + 9)) & kWinMask;
    }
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
  const bool nominal = NominalAt(t, AAt);
  switch (t) {
    case 0:
      if (nominal)
        GenericRows<0, true>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      else
        GenericRows<0, false>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      break;
    case 1:
      if (nominal)
        GenericRows<1, true>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      else
        GenericRows<1, false>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      break;
    case 2:
      if (nominal)
        GenericRows<2, true>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      else
        GenericRows<2, false>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      break;
    default:
      if (nominal)
        GenericRows<3, true>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      else
        GenericRows<3, false>(A, ctx, *bits, ATpgdon, AAt, ASkip);
      break;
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
  const int32_t w = b.W;
  TPadded up1, ref[3];
  // Reference rows are read relative to x - ADx: the span under this row starts there.
  const int64_t refOffset = -int64_t(ADx);
  uint8_t ltp = 0;
  uint8_t* ctx = ACtx.data();
  for (int32_t y = 0; y < b.H; ++y) {
    if (ATpgron) ltp ^= uint8_t(A.Decode(ctx[t0 ? 0x0100 : 0x0080]));
    uint8_t* row = b.Row(y);
    up1.Load(b, y - 1, w);
    const int64_t yr = int64_t(y) - ADy;
    uint32_t wr[3];
    for (int32_t k = 0; k < 3; ++k) {
      ref[k].LoadSpan(AReference, yr - 1 + k, refOffset, w);
      wr[k] = ref[k].Window(0);
    }
    uint32_t w1 = up1.Window(0);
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
        v = uint32_t(A.Decode(ctx[cx]));
      }
      row[x] = uint8_t(v);
      c = ((c << 1) | v) & 0xFF;
      w1 = ((w1 << 1) | up1.At(int64_t(x) + 9)) & kWinMask;
      for (int32_t k = 0; k < 3; ++k) wr[k] = ((wr[k] << 1) | ref[k].At(int64_t(x) + 9)) & kWinMask;
    }
  }
  return bits;
}
