// Code-block decoding (tier 1) of the JPEG 2000 decoder: the bit-plane coding passes over the
// MQ decoder or raw bypass input, then dequantisation into the band.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FvJpx {

namespace {

enum : uint8_t { kSig = 1, kNeg = 2, kVisit = 4, kRefined = 8 };

int32_t SigContext(int32_t AKind, int32_t h, int32_t v, int32_t d)
{
  if (AKind == 3) {
    const int32_t hv = h + v;
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : (hv == 1 ? 1 : 0);
  }
  if (AKind == 1) std::swap(h, v);
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
  if (v == 2) return 4;
  if (v == 1) return 3;
  if (d >= 2) return 2;
  return d == 1 ? 1 : 0;
}

class TT1 {
public:
  int32_t W = 0, H = 0, Stride = 0;
  std::vector<uint8_t> Flags;
  std::vector<int32_t> Mag;
  std::vector<int8_t> LowPlane;
  uint8_t Ctx[19] = {};
  TpdfMqDecoder Mq;
  int32_t Kind = 0;
  bool Causal = false;
  QByteArray RawData;
  int32_t RawPos = 0, RawEnd = 0;
  uint32_t RawBuf = 0;
  int32_t RawCt = 0;

  TT1(int32_t AW, int32_t AH, int32_t AKind, bool ACausal)
      : W(AW), H(AH), Stride(AW + 2), Flags(size_t(AW + 2) * (AH + 2), 0),
        Mag(size_t(AW + 2) * (AH + 2), 0), LowPlane(size_t(AW + 2) * (AH + 2), -1), Kind(AKind),
        Causal(ACausal)
  {
    ResetCtx();
  }

  void ResetCtx()
  {
    std::memset(Ctx, 0, sizeof Ctx);
    Ctx[0] = 4;
    Ctx[17] = 3;
    Ctx[18] = 46;
  }
  int32_t Idx(int32_t x, int32_t y) const { return x + (y + 1) * Stride + 1; }
  void RawInit(const QByteArray& AData)
  {
    RawData = AData;
    RawPos = 0;
    RawEnd = int32_t(AData.size());
    RawBuf = 0;
    RawCt = 0;
  }
  int32_t RawBit()
  {
    if (RawCt == 0) {
      RawCt = RawBuf == 0xFF ? 7 : 8;
      RawBuf = RawPos < RawEnd ? uint8_t(RawData[RawPos]) : 0xFFu;
      ++RawPos;
    }
    --RawCt;
    return int32_t(RawBuf >> RawCt) & 1;
  }
  bool LowerHidden(int32_t y) const { return Causal && (y & 3) == 3; }
  void Neighbours(int32_t x, int32_t y, int32_t& h, int32_t& v, int32_t& d) const
  {
    const int32_t i = Idx(x, y);
    const uint8_t* f = Flags.data();
    h = (f[i - 1] & kSig) + (f[i + 1] & kSig);
    v = f[i - Stride] & kSig;
    d = (f[i - Stride - 1] & kSig) + (f[i - Stride + 1] & kSig);
    if (!LowerHidden(y)) {
      v += f[i + Stride] & kSig;
      d += (f[i + Stride - 1] & kSig) + (f[i + Stride + 1] & kSig);
    }
  }
  int32_t SignOf(int32_t i) const
  {
    const uint8_t f = Flags[i];
    return (f & kSig) ? ((f & kNeg) ? -1 : 1) : 0;
  }
  int32_t DecSign(int32_t x, int32_t y, bool ARaw)
  {
    if (ARaw) return RawBit();
    const int32_t i = Idx(x, y);
    int32_t h = SignOf(i - 1) + SignOf(i + 1);
    int32_t v = SignOf(i - Stride) + (LowerHidden(y) ? 0 : SignOf(i + Stride));
    h = std::clamp(h, -1, 1);
    v = std::clamp(v, -1, 1);
    int32_t cx, x0r;
    if (h == 1) {
      cx = 12 + v;
      x0r = 0;
    } else if (h == -1) {
      cx = 12 - v;
      x0r = 1;
    } else {
      cx = v != 0 ? 10 : 9;
      x0r = v == -1 ? 1 : 0;
    }
    return Mq.Decode(Ctx[cx]) ^ x0r;
  }
  void MakeSig(int32_t x, int32_t y, int32_t p, bool ARaw)
  {
    const int32_t neg = DecSign(x, y, ARaw);
    const int32_t i = Idx(x, y);
    Flags[i] |= uint8_t(kSig | (neg ? kNeg : 0));
    Mag[i] |= int32_t(1) << p;
  }
  void Spp(int32_t p, bool ARaw)
  {
    for (int32_t y0 = 0; y0 < H; y0 += 4)
      for (int32_t x = 0; x < W; ++x)
        for (int32_t y = y0; y < std::min(y0 + 4, H); ++y) {
          const int32_t i = Idx(x, y);
          if (Flags[i] & kSig) continue;
          int32_t h, v, d;
          Neighbours(x, y, h, v, d);
          if (h + v + d == 0) continue;
          const int32_t bit = ARaw ? RawBit() : Mq.Decode(Ctx[SigContext(Kind, h, v, d)]);
          if (bit) MakeSig(x, y, p, ARaw);
          Flags[i] |= kVisit;
          LowPlane[i] = int8_t(p);
        }
  }
  void Mrp(int32_t p, bool ARaw)
  {
    for (int32_t y0 = 0; y0 < H; y0 += 4)
      for (int32_t x = 0; x < W; ++x)
        for (int32_t y = y0; y < std::min(y0 + 4, H); ++y) {
          const int32_t i = Idx(x, y);
          if ((Flags[i] & (kSig | kVisit)) != kSig) continue;
          int32_t bit;
          if (ARaw)
            bit = RawBit();
          else {
            int32_t cx;
            if (Flags[i] & kRefined)
              cx = 16;
            else {
              int32_t h, v, d;
              Neighbours(x, y, h, v, d);
              cx = h + v + d > 0 ? 15 : 14;
            }
            bit = Mq.Decode(Ctx[cx]);
          }
          if (bit) Mag[i] |= int32_t(1) << p;
          Flags[i] |= kRefined;
          LowPlane[i] = int8_t(p);
        }
  }
  void Cp(int32_t p, bool ASegSym)
  {
    for (int32_t y0 = 0; y0 < H; y0 += 4)
      for (int32_t x = 0; x < W; ++x) {
        int32_t y = y0;
        const int32_t yEnd = std::min(y0 + 4, H);
        if (yEnd - y0 == 4) {
          bool run = true;
          for (int32_t k = 0; k < 4 && run; ++k) {
            const int32_t i = Idx(x, y0 + k);
            int32_t h, v, d;
            Neighbours(x, y0 + k, h, v, d);
            if ((Flags[i] & (kSig | kVisit)) || h + v + d != 0) run = false;
          }
          if (run) {
            if (!Mq.Decode(Ctx[17])) {
              for (int32_t k = 0; k < 4; ++k) LowPlane[Idx(x, y0 + k)] = int8_t(p);
              continue;
            }
            int32_t r = Mq.Decode(Ctx[18]) << 1;
            r |= Mq.Decode(Ctx[18]);
            for (int32_t k = 0; k < r; ++k) LowPlane[Idx(x, y0 + k)] = int8_t(p);
            MakeSig(x, y0 + r, p, false);
            LowPlane[Idx(x, y0 + r)] = int8_t(p);
            y = y0 + r + 1;
          }
        }
        for (; y < yEnd; ++y) {
          const int32_t i = Idx(x, y);
          if (Flags[i] & (kSig | kVisit)) continue;
          int32_t h, v, d;
          Neighbours(x, y, h, v, d);
          if (Mq.Decode(Ctx[SigContext(Kind, h, v, d)])) MakeSig(x, y, p, false);
          LowPlane[i] = int8_t(p);
        }
      }
    for (uint8_t& f : Flags) f &= uint8_t(~kVisit);
    if (ASegSym)
      for (int k = 0; k < 4; ++k) Mq.Decode(Ctx[18]);
  }
};

}  // namespace

void TTileComp::DecodeBlock(TBand& ABand, TCodeBlock& ABlock)
{
  const int32_t w = ABlock.X1 - ABlock.X0, h = ABlock.Y1 - ABlock.Y0;
  if (w <= 0 || h <= 0 || ABlock.TotalPasses == 0) return;
  const int32_t style = Params.CbStyle;
  TT1 t1(w, h, ABand.Kind, (style & 8) != 0);
  int32_t p = ABand.Mb - ABlock.ZeroBp - 1;
  int32_t passIdx = 0;
  int32_t kind = 2;  // 0 significance, 1 refinement, 2 cleanup
  bool stop = false;
  for (size_t s = 0; s < ABlock.SegData.size() && !stop; ++s) {
    const bool raw = (style & 1) && passIdx > 9 && kind != 2;
    const QByteArray& seg = ABlock.SegData[s];
    if (raw)
      t1.RawInit(seg);
    else
      t1.Mq.Init(seg, 0, int32_t(seg.size()));
    const int32_t n = s < ABlock.SegPasses.size() ? ABlock.SegPasses[s] : 0;
    for (int32_t k = 0; k < n; ++k) {
      if (p < 0) {
        stop = true;
        break;
      }
      if (p <= 30) {
        if (kind == 0)
          t1.Spp(p, raw);
        else if (kind == 1)
          t1.Mrp(p, raw);
        else
          t1.Cp(p, (style & 32) != 0);
        if (style & 2) t1.ResetCtx();
      }
      ++passIdx;
      if (kind == 2) --p;
      kind = (kind + 1) % 3;
    }
  }
  const int32_t bw = ABand.Width();
  const int32_t shift = Params.RoiShift;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = t1.Idx(x, y);
      int64_t m = t1.Mag[i];
      if (m == 0) continue;
      int32_t lp = t1.LowPlane[i];
      if (shift > 0 && shift < 31 && m >= (int64_t(1) << shift)) {
        // Region samples: their planes move down with the magnitude, and so does the midpoint.
        m >>= shift;
        lp = std::max(lp - shift, 0);
      }
      const bool neg = (t1.Flags[i] & kNeg) != 0;
      const size_t bi = size_t(ABlock.Y0 + y - ABand.Y0) * bw + size_t(ABlock.X0 + x - ABand.X0);
      if (Params.Reversible) {
        double v = Params.QStyle != 0 ? std::nearbyint(double(m) * ABand.StepSize) : double(m);
        if (neg) v = -v;
        ABand.Coef[bi] = int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
      } else {
        double v = double(m);
        // The midpoint of the undecoded interval; after the last plane the interval is still one
        // step wide, so half a step is added there too (else the image darkens by half a step).
        if (lp >= 0) v += std::ldexp(1.0, lp - 1);
        if (neg) v = -v;
        ABand.CoefF[bi] = float(v * ABand.StepSize);
      }
    }
}

void TJpxDecoder::DecodeBlocks(TTileComp& ATc)
{
  for (TResolution& R : ATc.Res)
    for (TPrecinct& Pr : R.Precincts)
      for (size_t b = 0; b < Pr.Bands.size() && b < R.Bands.size(); ++b)
        for (TCodeBlock& cb : Pr.Bands[b].Blocks) {
          Spend(int64_t(cb.TotalPasses) * (cb.X1 - cb.X0) * (cb.Y1 - cb.Y0) / 16 + 1);
          ATc.DecodeBlock(R.Bands[b], cb);
        }
}

}  // namespace FvJpx
