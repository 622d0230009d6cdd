// Code-block decoding (tier 1) of the JPEG 2000 decoder: the bit-plane coding passes over the
// MQ decoder or raw bypass input, then dequantisation into the band.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace FvJpx {

namespace {

// Flags of a sample: the significance of its eight neighbours (so a context is one table
// look-up), its own state, and the signs of its four direct neighbours.
enum : uint16_t {
  kNW = 1 << 0, kN = 1 << 1, kNE = 1 << 2, kW = 1 << 3, kE = 1 << 4, kSW = 1 << 5, kS = 1 << 6,
  kSE = 1 << 7,
  kSig = 1 << 8, kNeg = 1 << 9, kVisit = 1 << 10, kRefined = 1 << 11,
  kWNeg = 1 << 12, kENeg = 1 << 13, kNNeg = 1 << 14, kSNeg = 1 << 15,
  kAround = 0xFF, kBelow = kSW | kS | kSE
};

constexpr int32_t SigContext(int32_t AKind, int32_t h, int32_t v, int32_t d)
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

// Significance context by band kind and neighbour bits; sign context (bits 0..4) and the bit
// to flip (bit 7) by the significance and sign bits of the four direct neighbours. Built by the
// compiler: read-only data, nothing to run or copy when a program starts.
struct TT1Tables {
  uint8_t Sig[4][256] = {};
  uint8_t Sign[256] = {};
  constexpr TT1Tables()
  {
    for (int32_t kind = 0; kind < 4; ++kind)
      for (int32_t n = 0; n < 256; ++n) {
        const int32_t h = ((n & kW) != 0) + ((n & kE) != 0), v = ((n & kN) != 0) + ((n & kS) != 0);
        const int32_t d = ((n & kNW) != 0) + ((n & kNE) != 0) + ((n & kSW) != 0) + ((n & kSE) != 0);
        Sig[kind][n] = uint8_t(SigContext(kind, h, v, d));
      }
    // Index bits: W, E, N, S significant, then W, E, N, S negative.
    for (int32_t n = 0; n < 256; ++n) {
      auto sgn = [&](int32_t ABit) { return (n >> ABit & 1) ? ((n >> (ABit + 4) & 1) ? -1 : 1) : 0; };
      const int32_t h = std::clamp(sgn(0) + sgn(1), -1, 1), v = std::clamp(sgn(2) + sgn(3), -1, 1);
      int32_t cx = 0, x0r = 0;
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
      Sign[n] = uint8_t(cx | x0r << 7);
    }
  }
};

constexpr TT1Tables kT1;

class TT1 {
public:
  // Samples are stored stripe by stripe, the four of a stripe column side by side, so one
  // 64-bit load tells whether a column has anything to do; a border of one column and one
  // stripe surrounds the block.
  int32_t W = 0, H = 0, Stride = 0;  // Stride: samples from one stripe to the next
  std::vector<uint16_t> Flags;
  std::vector<int32_t> Mag;
  std::vector<int8_t> LowPlane;
  uint8_t Ctx[19] = {};
  TpdfMqDecoder Mq;
  const uint8_t* SigLut = nullptr;
  bool Causal = false;
  QByteArray RawData;
  int32_t RawPos = 0, RawEnd = 0;
  uint32_t RawBuf = 0;
  int32_t RawCt = 0;

  // Prepares a block of AW × AH samples; the arrays keep their memory from block to block.
  void Reset(int32_t AW, int32_t AH, int32_t AKind, bool ACausal)
  {
    W = AW;
    H = AH;
    Stride = (AW + 2) * 4;
    const size_t n = size_t(Stride) * size_t((AH + 3) / 4 + 2);
    Flags.assign(n, 0);
    Mag.assign(n, 0);
    LowPlane.assign(n, -1);
    SigLut = kT1.Sig[AKind];
    Causal = ACausal;
    ResetCtx();
  }

  void ResetCtx()
  {
    std::memset(Ctx, 0, sizeof Ctx);
    Ctx[0] = 4;
    Ctx[17] = 3;
    Ctx[18] = 46;
  }
  int32_t Idx(int32_t x, int32_t y) const { return ((y >> 2) + 1) * Stride + (x + 1) * 4 + (y & 3); }
  // The four flags of the stripe column starting at AIndex, lane k for row k.
  uint64_t Column(int32_t AIndex) const
  {
    uint64_t c;
    std::memcpy(&c, Flags.data() + AIndex, 8);
    return c;
  }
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
  // The neighbour bits that count for row y: in causal mode the last row of a stripe does not
  // look into the next stripe.
  uint16_t AroundMask(int32_t y) const { return Causal && (y & 3) == 3 ? kAround & ~kBelow : kAround; }
  int32_t DecSign(int32_t i, uint16_t AMask, bool ARaw)
  {
    if (ARaw) return RawBit();
    uint32_t f = Flags[size_t(i)];
    if (!(AMask & kS)) f &= ~uint32_t(kS | kSNeg);
    const uint32_t n = (f >> 3 & 1) | (f >> 4 & 1) << 1 | (f >> 1 & 1) << 2 | (f >> 6 & 1) << 3 | (f >> 12) << 4;
    const uint8_t e = kT1.Sign[n];
    return Mq.Decode(Ctx[e & 31]) ^ (e >> 7);
  }
  // Sample i (row k of its stripe) becomes significant.
  void MakeSig(int32_t i, int32_t k, int32_t p, uint16_t AMask, bool ARaw)
  {
    const bool neg = DecSign(i, AMask, ARaw) != 0;
    uint16_t* f = Flags.data();
    const int32_t n = k > 0 ? i - 1 : i - Stride + 3, s = k < 3 ? i + 1 : i + Stride - 3;
    f[i] |= uint16_t(kSig | (neg ? kNeg : 0));
    f[n - 4] |= kSE;
    f[n] |= uint16_t(kS | (neg ? kSNeg : 0));
    f[n + 4] |= kSW;
    f[i - 4] |= uint16_t(kE | (neg ? kENeg : 0));
    f[i + 4] |= uint16_t(kW | (neg ? kWNeg : 0));
    f[s - 4] |= kNE;
    f[s] |= uint16_t(kN | (neg ? kNNeg : 0));
    f[s + 4] |= kNW;
    Mag[size_t(i)] |= int32_t(1) << p;
  }
  // Neighbour masks of the four rows of a stripe, one per 16-bit lane; rows past the block's
  // end get no mask, so they never ask for work.
  uint64_t LaneMasks(int32_t ARows, const uint16_t* AMasks) const
  {
    uint64_t m = 0;
    for (int32_t k = 0; k < ARows; ++k) m |= uint64_t(AMasks[k]) << (16 * k);
    return m;
  }
  void StripeMasks(uint16_t* AMasks) const
  {
    for (int32_t k = 0; k < 4; ++k) AMasks[k] = AroundMask(k);
  }
  static constexpr uint64_t kLanes = 0x0001000100010001ull;
  void Spp(int32_t p, bool ARaw)
  {
    uint16_t masks[4];
    StripeMasks(masks);
    uint16_t* flags = Flags.data();
    for (int32_t y0 = 0; y0 < H; y0 += 4) {
      const int32_t rows = std::min(4, H - y0);
      const uint64_t lanes = LaneMasks(rows, masks);
      for (int32_t x = 0, i0 = Idx(0, y0); x < W; ++x, i0 += 4) {
        // Samples not significant with a significant neighbour: bit 8 of a lane.
        const uint64_t c = Column(i0);
        if ((((c & lanes) + 0xFF * kLanes) & ~c & (kSig * kLanes)) == 0) continue;
        for (int32_t k = 0, i = i0; k < rows; ++k, ++i) {
          const uint16_t f = flags[i];
          const uint32_t nb = f & masks[k];
          if ((f & kSig) || nb == 0) continue;
          const int32_t bit = ARaw ? RawBit() : Mq.Decode(Ctx[SigLut[nb]]);
          if (bit) MakeSig(i, k, p, masks[k], ARaw);
          flags[i] |= kVisit;
          LowPlane[size_t(i)] = int8_t(p);
        }
      }
    }
  }
  void Mrp(int32_t p, bool ARaw)
  {
    uint16_t masks[4];
    StripeMasks(masks);
    uint16_t* flags = Flags.data();
    for (int32_t y0 = 0; y0 < H; y0 += 4) {
      const int32_t rows = std::min(4, H - y0);
      for (int32_t x = 0, i0 = Idx(0, y0); x < W; ++x, i0 += 4) {
        // Significant samples not visited in this plane yet.
        const uint64_t c = Column(i0);
        if (((c >> 8) & ~(c >> 10) & kLanes) == 0) continue;
        for (int32_t k = 0, i = i0; k < rows; ++k, ++i) {
          const uint16_t f = flags[i];
          if ((f & (kSig | kVisit)) != kSig) continue;
          int32_t bit;
          if (ARaw)
            bit = RawBit();
          else
            bit = Mq.Decode(Ctx[(f & kRefined) ? 16 : ((f & masks[k]) ? 15 : 14)]);
          if (bit) Mag[size_t(i)] |= int32_t(1) << p;
          flags[i] |= kRefined;
          LowPlane[size_t(i)] = int8_t(p);
        }
      }
    }
  }
  void Cp(int32_t p, bool ASegSym)
  {
    uint16_t masks[4];
    StripeMasks(masks);
    uint16_t* flags = Flags.data();
    int8_t* low = LowPlane.data();
    const uint64_t runMask = LaneMasks(4, masks) | (kSig | kVisit) * kLanes;
    for (int32_t y0 = 0; y0 < H; y0 += 4) {
      const int32_t rows = std::min(4, H - y0);
      for (int32_t x = 0, i0 = Idx(0, y0); x < W; ++x, i0 += 4) {
        int32_t k = 0;
        if (rows == 4 && (Column(i0) & runMask) == 0) {
          if (!Mq.Decode(Ctx[17])) {
            std::memset(low + i0, int8_t(p), 4);
            continue;
          }
          int32_t r = Mq.Decode(Ctx[18]) << 1;
          r |= Mq.Decode(Ctx[18]);
          for (k = 0; k < r; ++k) low[i0 + k] = int8_t(p);
          MakeSig(i0 + r, r, p, masks[r], false);
          low[i0 + r] = int8_t(p);
          k = r + 1;
        }
        for (int32_t i = i0 + k; k < rows; ++k, ++i) {
          const uint16_t f = flags[i];
          if (f & (kSig | kVisit)) continue;
          if (Mq.Decode(Ctx[SigLut[f & masks[k]]])) MakeSig(i, k, p, masks[k], false);
          low[i] = int8_t(p);
        }
      }
    }
    for (uint16_t& f : Flags) f &= uint16_t(~kVisit);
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
  thread_local TT1 t1;
  t1.Reset(w, h, ABand.Kind, (style & 8) != 0);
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
      // The magnitude with one fractional bit and the midpoint of the planes not decoded: cut-short
      // passes leave them unknown, and after the last plane the interval is still one step wide.
      const int32_t lp = t1.LowPlane[i];
      int64_t d = (m << 1) + (lp >= 0 ? int64_t(1) << lp : 0);
      // Region samples sit above the background's planes: threshold and shift on the same
      // half-bit magnitude as OpenJPEG and Grok, which agree on the region conformance stream.
      if (shift > 0 && shift < 31 && d >= (int64_t(1) << shift)) d >>= shift;
      const bool neg = (t1.Flags[i] & kNeg) != 0;
      const size_t bi = size_t(ABlock.Y0 + y - ABand.Y0) * bw + size_t(ABlock.X0 + x - ABand.X0);
      if (Params.Reversible) {
        // After the last plane the half bit is dropped: the integer magnitude is exact.
        if (Params.QStyle == 0) {
          const int64_t v = std::min<int64_t>(d >> 1, 2147483647);
          ABand.Coef[bi] = int32_t(neg ? -v : v);
          continue;
        }
        double v = std::nearbyint(double(d >> 1) * ABand.StepSize);
        if (neg) v = -v;
        ABand.Coef[bi] = int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
      } else {
        double v = double(d) * 0.5;
        if (neg) v = -v;
        ABand.CoefF[bi] = float(v * ABand.StepSize);
      }
    }
}

void TJpxDecoder::DecodeBlocks(std::vector<TTileComp>& ATcs)
{
  // The budget is charged for every block first; then the blocks, which share nothing, are
  // decoded on the decoder's threads.
  struct TJob {
    TTileComp* Tc;
    TBand* Band;
    TCodeBlock* Block;
  };
  std::vector<TJob> jobs;
  for (TTileComp& tc : ATcs)
    for (TResolution& R : tc.Res)
      for (TPrecinct& Pr : R.Precincts)
        for (size_t b = 0; b < Pr.Bands.size() && b < R.Bands.size(); ++b)
          for (TCodeBlock& cb : Pr.Bands[b].Blocks) {
            if (cb.TotalPasses == 0) continue;
            Spend(int64_t(cb.TotalPasses) * (cb.X1 - cb.X0) * (cb.Y1 - cb.Y0) / 16 + 1);
            jobs.push_back({&tc, &R.Bands[b], &cb});
          }
  JpxParallelFor(jobs.size(), jobs.size() >= 16 ? FThreads : 1,
                 [&](size_t AIndex) { jobs[AIndex].Tc->DecodeBlock(*jobs[AIndex].Band, *jobs[AIndex].Block); });
}

namespace {
std::atomic<int32_t> GJpxThreads{0};
}  // namespace

}  // namespace FvJpx

void PdfSetJpxThreads(int32_t ACount) { FvJpx::GJpxThreads = std::max(ACount, 0); }

namespace FvJpx {

int32_t JpxThreads()
{
  const int32_t n = GJpxThreads;
  if (n > 0) return std::min(n, 64);
  return int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void JpxParallelFor(size_t ACount, int32_t AThreads, const std::function<void(size_t)>& AFn)
{
  const size_t threads = std::min(size_t(std::max(AThreads, 1)), ACount);
  if (threads <= 1) {
    for (size_t i = 0; i < ACount; ++i) AFn(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (size_t i; (i = next++) < ACount;) AFn(i);
    } catch (...) {
      next = ACount;
      std::scoped_lock guard(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace FvJpx
