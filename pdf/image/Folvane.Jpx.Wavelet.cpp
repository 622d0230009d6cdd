// Inverse wavelet transform, component transforms and tile output of the JPEG 2000 decoder.
#include "pdf/image/Folvane.Jpx.Internal.h"
#include "pdf/image/Folvane.CpuFeatures.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The lifting and output loops are built twice on x86-64, for AVX2 and for the baseline; the
// better one is chosen at the first call.
#if FV_CPU_X86
#define FV_JPX_AVX2 1
#define FV_JPX_BODY inline __attribute__((always_inline))
#else
#define FV_JPX_BODY inline
#endif

namespace FvJpx {

namespace {

// Precincts of the whole image: each is a handful of allocations, and the packet walk visits
// each once per layer.
constexpr int64_t kMaxImagePrecincts = int64_t(1) << 22;
// The set-up of one tile-component, in the units of the work budget.
constexpr int64_t kTileCompWork = 1024;

// The precincts every tile will build, counted from the headers alone, so that a file of many
// tiles of tiny precincts is refused before anything is allocated.
int64_t CountPrecincts(const TJpxDecoder& ADec)
{
  int64_t total = 0;
  for (int32_t t = 0; t < int32_t(ADec.FTiles.size()); ++t) {
    const int32_t p = t % ADec.FTilesX, q = t / ADec.FTilesX;
    const int64_t tx0 = std::max<int64_t>(int64_t(ADec.FXTO) + int64_t(p) * ADec.FXT, ADec.FXO);
    const int64_t ty0 = std::max<int64_t>(int64_t(ADec.FYTO) + int64_t(q) * ADec.FYT, ADec.FYO);
    const int64_t tx1 = std::min<int64_t>(int64_t(ADec.FXTO) + int64_t(p + 1) * ADec.FXT, ADec.FXsiz);
    const int64_t ty1 = std::min<int64_t>(int64_t(ADec.FYTO) + int64_t(q + 1) * ADec.FYT, ADec.FYsiz);
    const TTileInfo& info = ADec.FTiles[size_t(t)];
    for (size_t c = 0; c < ADec.FComps.size(); ++c) {
      const TCompParams P = c < info.Params.size() ? info.Params[c] : TCompParams();
      const TComp& comp = ADec.FComps[c];
      const int64_t x0 = JpxCeilDiv(tx0, comp.Dx), y0 = JpxCeilDiv(ty0, comp.Dy);
      const int64_t x1 = JpxCeilDiv(tx1, comp.Dx), y1 = JpxCeilDiv(ty1, comp.Dy);
      for (int32_t r = 0; r <= P.Levels; ++r) {
        const int32_t sh = P.Levels - r;
        const int64_t rx0 = JpxCeilDiv(x0, int64_t(1) << sh), rx1 = JpxCeilDiv(x1, int64_t(1) << sh);
        const int64_t ry0 = JpxCeilDiv(y0, int64_t(1) << sh), ry1 = JpxCeilDiv(y1, int64_t(1) << sh);
        if (rx0 >= rx1 || ry0 >= ry1) continue;
        const int64_t ppx = int64_t(1) << P.PPx[size_t(r)], ppy = int64_t(1) << P.PPy[size_t(r)];
        total += (JpxCeilDiv(rx1, ppx) - JpxFloorDiv(rx0, ppx)) * (JpxCeilDiv(ry1, ppy) - JpxFloorDiv(ry0, ppy));
        if (total > kMaxImagePrecincts) throw EpdfJpxError("JPEG 2000: zu viele Bezirke");
      }
    }
  }
  return total;
}

// The resolution AR from the lower one (ALLData, ALLW × ALLH) and the three bands of AR: even
// columns and rows come from the lower resolution, odd ones from the bands, row by row. A
// source shorter than its size says is left out (its samples stay 0).
template <typename T>
void Interleave(const std::vector<T>& ALLData, int32_t ALLW, int32_t ALLH, const TResolution& AR,
                const std::vector<T>* ABandData[3], std::vector<T>& AOut)
{
  const int32_t w = AR.X1 - AR.X0, h = AR.Y1 - AR.Y0;
  // A damaged tile can give a resolution an inverted extent: it holds no samples.
  if (w <= 0 || h <= 0) {
    AOut.clear();
    return;
  }
  AOut.assign(size_t(w) * h, T(0));
  struct TSrc {
    const T* Data = nullptr;
    int32_t W = 0, H = 0;
  };
  auto source = [](const std::vector<T>& AData, int32_t AW, int32_t AH) {
    return AData.size() < size_t(AW) * AH ? TSrc{} : TSrc{AData.data(), AW, AH};
  };
  // [odd row][odd column]: LL, HL / LH, HH.
  TSrc srcs[2][2] = {{source(ALLData, ALLW, ALLH), {}}, {{}, {}}};
  for (int32_t k = 0; k < 3; ++k) {
    const TBand& b = AR.Bands[k];
    srcs[k == 0 ? 0 : 1][k == 1 ? 0 : 1] = source(*ABandData[k], b.Width(), b.Height());
  }
  // Offsets of the first even column and row (the odd ones follow them).
  const int32_t ue = AR.X0 & 1, ve = AR.Y0 & 1;
  for (int32_t row = 0; row < h; ++row) {
    const int32_t odd = (AR.Y0 + row) & 1;
    const int32_t srow = (row - (odd ? 1 - ve : ve)) / 2;
    T* out = AOut.data() + size_t(row) * w;
    for (int32_t par = 0; par < 2; ++par) {
      const TSrc& s = srcs[odd][par];
      if (s.Data == nullptr || srow >= s.H) continue;
      const T* in = s.Data + size_t(srow) * s.W;
      const int32_t first = par == 0 ? ue : 1 - ue;
      const int32_t n = std::min(s.W, (w - first + 1) / 2);
      for (int32_t k = 0; k < n; ++k) out[first + 2 * k] = in[k];
    }
  }
}

// Lifting helpers: the neighbours of index i in a line of ALen samples (ALen ≥ 2) with the
// symmetric extension, which mirrors -1 to 1 and ALen to ALen - 2.
inline int32_t Before(int32_t i) { return i > 0 ? i - 1 : 1; }
inline int32_t After(int32_t i, int32_t ALen) { return i + 1 < ALen ? i + 1 : ALen - 2; }

// a + b + AAdd, shifted right by AShift, in 32 bits so the loops vectorise: sums of valid
// samples stay far inside the range, and damaged ones wrap instead of overflowing.
inline int32_t LiftSum(int32_t a, int32_t b, uint32_t AAdd, int AShift)
{
  return int32_t(uint32_t(a) + uint32_t(b) + AAdd) >> AShift;
}


// 5/3 lifting over whole rows: ARows[i] is the row of absolute index AI0 + i, AW samples long.
FV_JPX_BODY void Idwt53RowsBody(int32_t* const* ARows, int32_t AW, int32_t AI0, int32_t AI1)
{
  const int32_t len = AI1 - AI0;
  if (len <= 0) return;
  if (len == 1) {
    if (AI0 & 1)
      for (int32_t x = 0; x < AW; ++x) ARows[0][x] /= 2;
    return;
  }
  for (int32_t i = AI0 & 1; i < len; i += 2) {
    int32_t* d = ARows[i];
    const int32_t *a = ARows[Before(i)], *b = ARows[After(i, len)];
    for (int32_t x = 0; x < AW; ++x) d[x] = int32_t(uint32_t(d[x]) - uint32_t(LiftSum(a[x], b[x], 2, 2)));
  }
  for (int32_t i = 1 - (AI0 & 1); i < len; i += 2) {
    int32_t* d = ARows[i];
    const int32_t *a = ARows[Before(i)], *b = ARows[After(i, len)];
    for (int32_t x = 0; x < AW; ++x) d[x] = int32_t(uint32_t(d[x]) + uint32_t(LiftSum(a[x], b[x], 0, 1)));
  }
}

#if FV_JPX_AVX2
__attribute__((target("avx2"))) void Idwt53RowsAvx2(int32_t* const* ARows, int32_t AW, int32_t AI0, int32_t AI1)
{
  Idwt53RowsBody(ARows, AW, AI0, AI1);
}
#endif

void Idwt53Rows(int32_t* const* ARows, int32_t AW, int32_t AI0, int32_t AI1)
{
#if FV_JPX_AVX2
  if (FvCpuHasAvx2()) return Idwt53RowsAvx2(ARows, AW, AI0, AI1);
#endif
  Idwt53RowsBody(ARows, AW, AI0, AI1);
}

constexpr double kK = 1.230174104914001, kDelta = 0.443506852043971, kGamma = 0.882911075530934,
                 kBeta = -0.052980118572961, kAlpha = -1.586134342059924;

// 9/7 lifting over whole rows, as Idwt53Rows.
void Idwt97Rows(float* const* ARows, int32_t AW, int32_t AI0, int32_t AI1)
{
  const int32_t len = AI1 - AI0;
  if (len <= 0) return;
  if (len == 1) {
    if (AI0 & 1)
      for (int32_t x = 0; x < AW; ++x) ARows[0][x] = float(ARows[0][x] / 2.0);
    return;
  }
  for (int32_t i = 0; i < len; ++i) {
    float* d = ARows[i];
    if ((AI0 + i) & 1)
      for (int32_t x = 0; x < AW; ++x) d[x] = float(d[x] / kK);
    else
      for (int32_t x = 0; x < AW; ++x) d[x] = float(d[x] * kK);
  }
  auto step = [&](int32_t AParity, double ACoef) {
    for (int32_t i = ((AI0 & 1) != AParity) ? 1 : 0; i < len; i += 2) {
      float* d = ARows[i];
      const float *a = ARows[Before(i)], *b = ARows[After(i, len)];
      for (int32_t x = 0; x < AW; ++x) d[x] = float(d[x] - ACoef * (double(a[x]) + double(b[x])));
    }
  };
  step(0, kDelta);
  step(1, kGamma);
  step(0, kBeta);
  step(1, kAlpha);
}

// Both passes over a resolution: each row on its own, then the columns as whole rows.
template <typename T, typename F, typename FR>
void Filter2D(std::vector<T>& AData, const TResolution& AR, F AFilter, FR ARowsFilter)
{
  const int32_t w = AR.X1 - AR.X0, h = AR.Y1 - AR.Y0;
  if (w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; ++y) AFilter(AData.data() + size_t(y) * w, AR.X0, AR.X1);
  std::vector<T*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = AData.data() + size_t(y) * w;
  ARowsFilter(rows.data(), w, AR.Y0, AR.Y1);
}

// ASamples plus AShift, clamped to 0 .. AMax.
FV_JPX_BODY void LevelShiftBody(int32_t* ASamples, size_t ACount, int64_t AShift, int64_t AMax)
{
  if (AShift <= (int64_t(1) << 30) && AMax <= INT32_MAX) {
    const int32_t shift = int32_t(AShift), top = int32_t(AMax);
    // Clamped before the shift, so the sum never leaves 32 bits.
    for (size_t i = 0; i < ACount; ++i) ASamples[i] = std::clamp(ASamples[i], -shift, top - shift) + shift;
    return;
  }
  for (size_t i = 0; i < ACount; ++i) ASamples[i] = int32_t(std::clamp<int64_t>(ASamples[i] + AShift, 0, AMax));
}

#if FV_JPX_AVX2
__attribute__((target("avx2"))) void LevelShiftAvx2(int32_t* ASamples, size_t ACount, int64_t AShift, int64_t AMax)
{
  LevelShiftBody(ASamples, ACount, AShift, AMax);
}
#endif

void LevelShift(int32_t* ASamples, size_t ACount, int64_t AShift, int64_t AMax)
{
#if FV_JPX_AVX2
  if (FvCpuHasAvx2()) return LevelShiftAvx2(ASamples, ACount, AShift, AMax);
#endif
  LevelShiftBody(ASamples, ACount, AShift, AMax);
}

}  // namespace

void Idwt53(int32_t* AData, int32_t AI0, int32_t AI1)
{
  const int32_t len = AI1 - AI0;
  if (len <= 0) return;
  if (len == 1) {
    if (AI0 & 1) AData[0] /= 2;
    return;
  }
  // The edges mirror: index -1 reads 1 and index len reads len - 2.
  int32_t* d = AData;
  int32_t i = AI0 & 1;
  if (i == 0) {
    d[0] -= int32_t((2 * int64_t(d[1]) + 2) >> 2);
    i = 2;
  }
  for (; i + 1 < len; i += 2) d[i] = int32_t(uint32_t(d[i]) - uint32_t(LiftSum(d[i - 1], d[i + 1], 2, 2)));
  if (i < len) d[i] -= int32_t((2 * int64_t(d[i - 1]) + 2) >> 2);
  i = 1 - (AI0 & 1);
  if (i == 0) {
    d[0] += int32_t((2 * int64_t(d[1])) >> 1);
    i = 2;
  }
  for (; i + 1 < len; i += 2) d[i] = int32_t(uint32_t(d[i]) + uint32_t(LiftSum(d[i - 1], d[i + 1], 0, 1)));
  if (i < len) d[i] += int32_t((2 * int64_t(d[i - 1])) >> 1);
}

void Idwt97(float* AData, int32_t AI0, int32_t AI1)
{
  const int32_t len = AI1 - AI0;
  if (len <= 0) return;
  if (len == 1) {
    if (AI0 & 1) AData[0] = float(AData[0] / 2.0);
    return;
  }
  for (int32_t i = 0; i < len; ++i)
    AData[i] = float(((AI0 + i) & 1) ? AData[i] / kK : AData[i] * kK);
  auto step = [&](int32_t AParity, double ACoef) {
    for (int32_t i = ((AI0 & 1) != AParity) ? 1 : 0; i < len; i += 2)
      AData[i] = float(AData[i] - ACoef * (double(AData[Before(i)]) + double(AData[After(i, len)])));
  };
  step(0, kDelta);
  step(1, kGamma);
  step(0, kBeta);
  step(1, kAlpha);
}

void TJpxDecoder::Spend(int64_t AAmount)
{
  FWork -= AAmount;
  if (FWork < 0) throw EpdfJpxError("JPEG 2000: Daten zu aufwendig");
}

void TJpxDecoder::InverseDwt(TTileComp& ATc)
{
  // Each band is released once its resolution is built: at most two resolutions are held.
  const bool rev = ATc.Params.Reversible;
  TResolution& R0 = ATc.Res[0];
  int32_t w = R0.X1 - R0.X0, h = R0.Y1 - R0.Y0;
  std::vector<int32_t> cur;
  std::vector<float> curF;
  if (rev)
    cur = std::move(R0.Bands[0].Coef);
  else
    curF = std::move(R0.Bands[0].CoefF);
  for (size_t r = 1; r < ATc.Res.size(); ++r) {
    TResolution& R = ATc.Res[r];
    if (rev) {
      const std::vector<int32_t>* bands[3] = {&R.Bands[0].Coef, &R.Bands[1].Coef, &R.Bands[2].Coef};
      std::vector<int32_t> out;
      Interleave(cur, std::max(w, 0), std::max(h, 0), R, bands, out);
      Filter2D(out, R, Idwt53, Idwt53Rows);
      cur = std::move(out);
      for (TBand& b : R.Bands) std::vector<int32_t>().swap(b.Coef);
    } else {
      const std::vector<float>* bands[3] = {&R.Bands[0].CoefF, &R.Bands[1].CoefF, &R.Bands[2].CoefF};
      std::vector<float> out;
      Interleave(curF, std::max(w, 0), std::max(h, 0), R, bands, out);
      Filter2D(out, R, Idwt97, Idwt97Rows);
      curF = std::move(out);
      for (TBand& b : R.Bands) std::vector<float>().swap(b.CoefF);
    }
    w = R.X1 - R.X0;
    h = R.Y1 - R.Y0;
  }
  if (rev)
    ATc.Data = std::move(cur);
  else
    ATc.DataF = std::move(curF);
}

void TJpxDecoder::StoreTile(std::vector<TTileComp>& ATcs, const TTileInfo& AInfo)
{
  if (AInfo.Mct == 1 && ATcs.size() >= 3) {
    TTileComp &a = ATcs[0], &b = ATcs[1], &c = ATcs[2];
    const bool same = a.X1 - a.X0 == b.X1 - b.X0 && a.X1 - a.X0 == c.X1 - c.X0 &&
                      a.Y1 - a.Y0 == b.Y1 - b.Y0 && a.Y1 - a.Y0 == c.Y1 - c.Y0;
    const size_t n = a.Data.size();
    if (same && a.Params.Reversible && b.Params.Reversible && c.Params.Reversible &&
        b.Data.size() == n && c.Data.size() == n) {
      for (size_t i = 0; i < n; ++i) {
        const int64_t y0 = a.Data[i], y1 = b.Data[i], y2 = c.Data[i];
        const int64_t g = y0 - ((y1 + y2) >> 2);
        a.Data[i] = int32_t(y2 + g);
        b.Data[i] = int32_t(g);
        c.Data[i] = int32_t(y1 + g);
      }
    } else if (same && !a.Params.Reversible && !b.Params.Reversible && !c.Params.Reversible &&
               b.DataF.size() == a.DataF.size() && c.DataF.size() == a.DataF.size()) {
      for (size_t i = 0; i < a.DataF.size(); ++i) {
        const double y = a.DataF[i], cb = b.DataF[i], cr = c.DataF[i];
        a.DataF[i] = float(y + 1.402 * cr);
        b.DataF[i] = float(y - 0.34413 * cb - 0.71414 * cr);
        c.DataF[i] = float(y + 1.772 * cb);
      }
    }
  }
  for (size_t ci = 0; ci < ATcs.size(); ++ci) {
    const TTileComp& tc = ATcs[ci];
    const TComp& comp = FComps[ci];
    const int32_t depth = std::min(comp.Depth, 31);
    const int64_t maxV = (int64_t(1) << depth) - 1, shift = int64_t(1) << (depth - 1);
    const int32_t x0c = int32_t(JpxCeilDiv(FXO, comp.Dx)), y0c = int32_t(JpxCeilDiv(FYO, comp.Dy));
    const int32_t w = tc.X1 - tc.X0, h = tc.Y1 - tc.Y0;
    if (w <= 0 || h <= 0) continue;
    const size_t n = size_t(w) * h;
    std::vector<int32_t>& out = FOut[ci];
    const int32_t ow = FOutW[ci], oh = FOutH[ci];
    if (out.empty() && tc.X0 == x0c && tc.Y0 == y0c && w == ow && h == oh && tc.Data.size() == n) {
      // One tile covers the component: its samples become the plane in place.
      std::vector<int32_t>& d = ATcs[ci].Data;
      LevelShift(d.data(), d.size(), shift, maxV);
      out = std::move(d);
      continue;
    }
    if (out.empty()) out.assign(size_t(ow) * oh, 0);
    // The columns of the tile that fall into the output.
    const int32_t xs = std::max(0, x0c - tc.X0), xe = std::min(w, ow + x0c - tc.X0);
    const bool ints = tc.Data.size() == n, floats = !ints && tc.DataF.size() == n;
    for (int32_t y = 0; y < h && xs < xe; ++y) {
      const int32_t oy = tc.Y0 + y - y0c;
      if (oy < 0 || oy >= oh) continue;
      int32_t* o = out.data() + size_t(oy) * ow + (tc.X0 - x0c);
      const size_t row = size_t(y) * w;
      if (ints) {
        const int32_t* in = tc.Data.data() + row;
        for (int32_t x = xs; x < xe; ++x) o[x] = int32_t(std::clamp<int64_t>(in[x] + shift, 0, maxV));
      } else if (floats) {
        const float* in = tc.DataF.data() + row;
        for (int32_t x = xs; x < xe; ++x) {
          const int64_t t = int64_t(std::clamp(std::nearbyint(double(in[x])), -4e18, 4e18));
          o[x] = int32_t(std::clamp<int64_t>(t + shift, 0, maxV));
        }
      } else {
        for (int32_t x = xs; x < xe; ++x) o[x] = int32_t(std::clamp<int64_t>(shift, 0, maxV));
      }
    }
  }
}

void TJpxDecoder::DecodeTile(int32_t ATile)
{
  const int32_t p = ATile % FTilesX, q = ATile / FTilesX;
  const int32_t tx0 = int32_t(std::max<int64_t>(int64_t(FXTO) + int64_t(p) * FXT, FXO));
  const int32_t ty0 = int32_t(std::max<int64_t>(int64_t(FYTO) + int64_t(q) * FYT, FYO));
  const int32_t tx1 = int32_t(std::min<int64_t>(int64_t(FXTO) + int64_t(p + 1) * FXT, FXsiz));
  const int32_t ty1 = int32_t(std::min<int64_t>(int64_t(FYTO) + int64_t(q + 1) * FYT, FYsiz));
  const TTileInfo& info = FTiles[ATile];
  std::vector<TTileComp> tcs(FComps.size());
  int64_t blocks = 0;
  for (size_t c = 0; c < tcs.size(); ++c) {
    tcs[c].Params = c < info.Params.size() ? info.Params[c] : TCompParams();
    BuildTileComp(tcs[c], FComps[c], tx0, ty0, tx1, ty1, blocks);
  }
  if (!info.Data.isEmpty() || !info.Headers.isEmpty()) DecodePackets(ATile, tcs);
  DecodeBlocks(tcs);
  for (TTileComp& tc : tcs) Spend(int64_t(std::max(0, tc.X1 - tc.X0)) * std::max(0, tc.Y1 - tc.Y0) / 16 + 1);
  JpxParallelFor(tcs.size(), FThreads, [&](size_t AIndex) { InverseDwt(tcs[AIndex]); });
  StoreTile(tcs, info);
}

void TJpxDecoder::Decode()
{
  ReadHeaders();
  const size_t nc = FComps.size();
  FOut.assign(nc, {});
  FOutW.assign(nc, 0);
  FOutH.assign(nc, 0);
  int64_t total = 0;
  for (size_t c = 0; c < nc; ++c) {
    const int64_t w = JpxCeilDiv(FXsiz, FComps[c].Dx) - JpxCeilDiv(FXO, FComps[c].Dx);
    const int64_t h = JpxCeilDiv(FYsiz, FComps[c].Dy) - JpxCeilDiv(FYO, FComps[c].Dy);
    total += w * h;
    if (w * h > kJpxMaxTotalSamples || total > kJpxMaxTotalSamples)
      throw EpdfJpxError("JPEG 2000: Bild zu groß");
    FOutW[c] = int32_t(w);
    FOutH[c] = int32_t(h);
  }
  // The work budget grows with the declared image size: a few dozen coding passes per sample
  // plus the packet visits of a generous layer count.
  FWork = total * 64 + (int64_t(1) << 26);
  // Tile and precinct set-up, charged before the output planes are allocated.
  Spend(int64_t(FTiles.size()) * int64_t(nc) * kTileCompWork);
  Spend(CountPrecincts(*this) * 256);
  // Planes are allocated by the first tile stored into them (or taken over from it).
  for (int32_t t = 0; t < int32_t(FTiles.size()); ++t) DecodeTile(t);
  for (size_t c = 0; c < nc; ++c)
    if (FOut[c].empty()) FOut[c].assign(size_t(FOutW[c]) * FOutH[c], 0);
}

}  // namespace FvJpx
