// Inverse wavelet transform, component transforms and tile output of the JPEG 2000 decoder.
#include "pdf/image/Folvane.Jpx.Internal.h"

#include <algorithm>
#include <cmath>

namespace FvJpx {

namespace {

constexpr int64_t kMaxComponentSamples = 400000000;
// Total over all components, so that many large components cannot exhaust memory; three
// components of the largest size (an RGB image) still fit.
constexpr int64_t kMaxTotalSamples = 3 * kMaxComponentSamples;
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

inline int32_t Mirror(int32_t AIndex, int32_t AI0, int32_t AI1)
{
  while (AIndex < AI0 || AIndex >= AI1) {
    if (AIndex < AI0) AIndex = 2 * AI0 - AIndex;
    if (AIndex >= AI1) AIndex = 2 * AI1 - AIndex - 2;
  }
  return AIndex;
}

template <typename T>
void Interleave(const TBand* ALL, const std::vector<T>& ALLData, int32_t ALLW, int32_t ALLH,
                const TResolution& AR, const std::vector<T>* ABandData[3], std::vector<T>& AOut)
{
  (void)ALL;
  const int32_t w = AR.X1 - AR.X0, h = AR.Y1 - AR.Y0;
  AOut.assign(size_t(w) * h, T(0));
  for (int32_t v = AR.Y0; v < AR.Y1; ++v)
    for (int32_t u = AR.X0; u < AR.X1; ++u) {
      const bool ou = u & 1, ov = v & 1;
      const int32_t sx = int32_t(JpxFloorDiv(u, 2) - (ou ? JpxFloorDiv(AR.X0, 2) : JpxCeilDiv(AR.X0, 2)));
      const int32_t sy = int32_t(JpxFloorDiv(v, 2) - (ov ? JpxFloorDiv(AR.Y0, 2) : JpxCeilDiv(AR.Y0, 2)));
      const std::vector<T>* src;
      int32_t sw, sh;
      if (!ou && !ov) {
        src = &ALLData;
        sw = ALLW;
        sh = ALLH;
      } else {
        const TBand& b = AR.Bands[ou && !ov ? 0 : (!ou && ov ? 1 : 2)];
        src = ABandData[ou && !ov ? 0 : (!ou && ov ? 1 : 2)];
        sw = b.Width();
        sh = b.Height();
      }
      if (sx < 0 || sy < 0 || sx >= sw || sy >= sh || src->size() < size_t(sw) * sh) continue;
      AOut[size_t(v - AR.Y0) * w + (u - AR.X0)] = (*src)[size_t(sy) * sw + sx];
    }
}

template <typename T, typename F>
void Filter2D(std::vector<T>& AData, const TResolution& AR, F AFilter)
{
  const int32_t w = AR.X1 - AR.X0, h = AR.Y1 - AR.Y0;
  std::vector<T> line(size_t(std::max(w, h)));
  for (int32_t y = 0; y < h; ++y) AFilter(AData.data() + size_t(y) * w, AR.X0, AR.X1);
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) line[y] = AData[size_t(y) * w + x];
    AFilter(line.data(), AR.Y0, AR.Y1);
    for (int32_t y = 0; y < h; ++y) AData[size_t(y) * w + x] = line[y];
  }
}

}  // namespace

void Idwt53(int32_t* AData, int32_t AI0, int32_t AI1)
{
  if (AI1 - AI0 <= 0) return;
  if (AI1 - AI0 == 1) {
    if (AI0 & 1) AData[0] /= 2;
    return;
  }
  auto at = [&](int32_t n) -> int32_t& { return AData[Mirror(n, AI0, AI1) - AI0]; };
  for (int32_t n = AI0 + (AI0 & 1); n < AI1; n += 2)
    AData[n - AI0] -= int32_t(JpxFloorDiv(int64_t(at(n - 1)) + at(n + 1) + 2, 4));
  for (int32_t n = AI0 + 1 - (AI0 & 1); n < AI1; n += 2)
    AData[n - AI0] += int32_t(JpxFloorDiv(int64_t(at(n - 1)) + at(n + 1), 2));
}

void Idwt97(float* AData, int32_t AI0, int32_t AI1)
{
  if (AI1 - AI0 <= 0) return;
  if (AI1 - AI0 == 1) {
    if (AI0 & 1) AData[0] = float(AData[0] / 2.0);
    return;
  }
  constexpr double K = 1.230174104914001, delta = 0.443506852043971, gamma = 0.882911075530934,
                   beta = -0.052980118572961, alpha = -1.586134342059924;
  for (int32_t n = AI0; n < AI1; ++n)
    AData[n - AI0] = float((n & 1) ? AData[n - AI0] / K : AData[n - AI0] * K);
  auto at = [&](int32_t n) { return double(AData[Mirror(n, AI0, AI1) - AI0]); };
  auto step = [&](int32_t AParity, double ACoef) {
    for (int32_t n = AI0 + ((AI0 & 1) != AParity ? 1 : 0); n < AI1; n += 2)
      AData[n - AI0] = float(AData[n - AI0] - ACoef * (at(n - 1) + at(n + 1)));
  };
  step(0, delta);
  step(1, gamma);
  step(0, beta);
  step(1, alpha);
}

void TJpxDecoder::Spend(int64_t AAmount)
{
  FWork -= AAmount;
  if (FWork < 0) throw EpdfJpxError("JPEG 2000: Daten zu aufwendig");
}

void TJpxDecoder::InverseDwt(TTileComp& ATc)
{
  const bool rev = ATc.Params.Reversible;
  const TResolution& R0 = ATc.Res[0];
  int32_t w = R0.X1 - R0.X0, h = R0.Y1 - R0.Y0;
  std::vector<int32_t> cur = rev ? R0.Bands[0].Coef : std::vector<int32_t>();
  std::vector<float> curF = rev ? std::vector<float>() : R0.Bands[0].CoefF;
  for (size_t r = 1; r < ATc.Res.size(); ++r) {
    const TResolution& R = ATc.Res[r];
    if (rev) {
      const std::vector<int32_t>* bands[3] = {&R.Bands[0].Coef, &R.Bands[1].Coef, &R.Bands[2].Coef};
      std::vector<int32_t> out;
      Interleave(&R0.Bands[0], cur, std::max(w, 0), std::max(h, 0), R, bands, out);
      Filter2D(out, R, Idwt53);
      cur = std::move(out);
    } else {
      const std::vector<float>* bands[3] = {&R.Bands[0].CoefF, &R.Bands[1].CoefF, &R.Bands[2].CoefF};
      std::vector<float> out;
      Interleave(&R0.Bands[0], curF, std::max(w, 0), std::max(h, 0), R, bands, out);
      Filter2D(out, R, Idwt97);
      curF = std::move(out);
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
        const int64_t g = y0 - JpxFloorDiv(y1 + y2, 4);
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
    for (int32_t y = 0; y < h; ++y) {
      const int32_t oy = tc.Y0 + y - y0c;
      if (oy < 0 || oy >= oh) continue;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t ox = tc.X0 + x - x0c;
        if (ox < 0 || ox >= ow) continue;
        const size_t i = size_t(y) * w + x;
        int64_t t = 0;
        if (tc.Data.size() == n)
          t = tc.Data[i];
        else if (tc.DataF.size() == n)
          t = int64_t(std::clamp(std::nearbyint(double(tc.DataF[i])), -4e18, 4e18));
        out[size_t(oy) * ow + ox] = int32_t(std::clamp<int64_t>(t + shift, 0, maxV));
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
  for (TTileComp& tc : tcs) {
    DecodeBlocks(tc);
    Spend(int64_t(std::max(0, tc.X1 - tc.X0)) * std::max(0, tc.Y1 - tc.Y0) / 16 + 1);
    InverseDwt(tc);
  }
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
    if (w * h > kMaxComponentSamples || total > kMaxTotalSamples)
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
  for (size_t c = 0; c < nc; ++c) FOut[c].assign(size_t(FOutW[c]) * FOutH[c], 0);
  for (int32_t t = 0; t < int32_t(FTiles.size()); ++t) DecodeTile(t);
}

}  // namespace FvJpx
