// JPEG output stage: inverse DCT in double precision, upsampling by replication and colour
// conversion, one MCU row at a time.
#include "pdf/image/Folvane.Jpeg.Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The hot loops are built twice on x86-64, for AVX2 and for the baseline; the better one is
// chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FV_JPEG_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FV_JPEG_CLONES
#endif

namespace {

// ---------------------------------------------------------------- inverse DCT table

// Four doubles; the compiler maps them to the widest vectors of the target.
typedef double TV4 __attribute__((vector_size(32)));

// kIdct.C[x][u] = c(u) / 2 × cos((2x + 1) u π / 16), c(0) = 1/√2.
struct TIdctTable {
  double C[8][8];
  TV4 Col[8][2];  // Col[u] = C[0..7][u]: the eight samples of frequency u
  TIdctTable()
  {
    for (int x = 0; x < 8; ++x) {
      for (int u = 0; u < 8; ++u) {
        const double cu = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
        C[x][u] = cu / 2.0 * std::cos((2.0 * x + 1.0) * u * M_PI / 16.0);
      }
    }
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) Col[u][x / 4][x % 4] = C[x][u];
    }
  }
};

const TIdctTable kIdct;

// Nearest integer, ties to even (the default rounding mode), without a library call.
inline int32_t RoundEven(double AValue)
{
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(AValue));
#else
  return int32_t(std::nearbyint(AValue));
#endif
}

// 0 for values up to 0, 255 from 255 on, else the nearest integer (ties to even).
inline uint8_t ClampRound(double AValue)
{
  return uint8_t(RoundEven(std::min(std::max(AValue, 0.0), 255.0)));
}

// Two rows of samples from the even and odd sums of one row: AE + AO and AE − AO, each plus
// 128, clamped to 0..255 and rounded to nearest with ties to even.
inline void StoreRows(const TV4* AE, const TV4* AO, uint8_t* ATop, uint8_t* ABottom)
{
  alignas(32) double top[8], bottom[8];
  for (int h = 0; h < 2; ++h) {
    const TV4 t = AE[h] + AO[h], b = AE[h] - AO[h];
    std::memcpy(top + 4 * h, &t, sizeof t);
    std::memcpy(bottom + 4 * h, &b, sizeof b);
  }
#if defined(__SSE2__)
  const __m128d lo = _mm_setzero_pd(), hi = _mm_set1_pd(255.0), bias = _mm_set1_pd(128.0);
  auto row = [&](const double* ASum, uint8_t* AOut) {
    __m128i q[4];
    for (int i = 0; i < 4; ++i) {
      // cvtpd2dq rounds in the default mode: nearest, ties to even.
      q[i] = _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_load_pd(ASum + 2 * i), bias), lo), hi));
    }
    const __m128i a = _mm_unpacklo_epi64(q[0], q[1]), b = _mm_unpacklo_epi64(q[2], q[3]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(AOut), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128()));
  };
  row(top, ATop);
  row(bottom, ABottom);
#else
  for (int x = 0; x < 8; ++x) {
    ATop[x] = ClampRound(top[x] + 128.0);
    ABottom[x] = ClampRound(bottom[x] + 128.0);
  }
#endif
}

// Inverse DCT of one block (coefficients times the quantisation table) into 8 × 8 samples
// (stride AStride): rows first (horizontal frequencies), then columns. The row pass adds the
// sample vector of each non-zero coefficient; the column pass sums even and odd frequencies
// apart and combines them by the symmetry C[7−y][v] = (−1)^v C[y][v]. Terms of zero
// coefficients are left out (they are zero).
FV_JPEG_CLONES
void InverseDct(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride)
{
  uint32_t rows = 0;  // bit v: coefficient row v holds a non-zero entry
  for (int v = 0; v < 8; ++v) {
    uint64_t a, b;
    std::memcpy(&a, ACoefs + v * 8, 8);
    std::memcpy(&b, ACoefs + v * 8 + 4, 8);
    if ((a | b) != 0) rows |= 1u << v;
  }
  if (rows <= 1) {
    uint64_t a, b;
    std::memcpy(&a, ACoefs, 8);
    std::memcpy(&b, ACoefs + 4, 8);
    if (((a & ~uint64_t(0xFFFF)) | b) == 0) {
      // Only F(0,0): every sample is C[y][0] × (C[x][0] × F(0,0)), as the passes below give.
      const double dc = double(ACoefs[0]) * double(AQuant[0]);
      const uint8_t s = ClampRound(kIdct.C[0][0] * (kIdct.C[0][0] * dc) + 128.0);
      for (int y = 0; y < 8; ++y) std::memset(AOut + y * AStride, s, 8);
      return;
    }
  }

  // Row pass: t[v][x] = Σu C[x][u] F(v,u).
  TV4 t[8][2];
  for (int v = 0; v < 8; ++v) {
    if ((rows >> v & 1) == 0) continue;
    const int16_t* in = ACoefs + v * 8;
    const uint32_t* q = AQuant + v * 8;
    TV4 a0 = {0, 0, 0, 0}, a1 = {0, 0, 0, 0};
    for (int u = 0; u < 8; ++u) {
      if (in[u] == 0) continue;
      const double f = double(in[u]) * double(q[u]);
      a0 += kIdct.Col[u][0] * f;
      a1 += kIdct.Col[u][1] * f;
    }
    t[v][0] = a0;
    t[v][1] = a1;
  }
  // Column pass: out[y][x] = Σv C[y][v] t[v][x] for four y at a time, with their mirrors 7 − y.
  for (int y = 0; y < 4; ++y) {
    TV4 e[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}}, o[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int v = 0; v < 8; v += 2) {
      if ((rows >> v & 1) == 0) continue;
      const double c = kIdct.C[y][v];
      e[0] += t[v][0] * c;
      e[1] += t[v][1] * c;
    }
    for (int v = 1; v < 8; v += 2) {
      if ((rows >> v & 1) == 0) continue;
      const double c = kIdct.C[y][v];
      o[0] += t[v][0] * c;
      o[1] += t[v][1] * c;
    }
    StoreRows(e, o, AOut + y * AStride, AOut + (7 - y) * AStride);
  }
}

typedef int64_t TV4L __attribute__((vector_size(32)));

// YCbCr → RGB of one row: R = Y + 1.402 Cr, G = Y − 0.344136 Cb − 0.714136 Cr,
// B = Y + 1.772 Cb in double (Cb and Cr less 128), clamped and rounded as ClampRound. With
// AK (YCCK) the three results are inverted and K follows them.
FV_JPEG_CLONES
void ConvertYcc(const uint8_t* AY, const uint8_t* ACb, const uint8_t* ACr, const uint8_t* AK, uint8_t* AOut,
                int32_t AWidth)
{
  const int step = AK ? 4 : 3;
  int32_t x = 0;
  // Four pixels at a time. Adding 1.5 × 2^52 to a value in 0..255 rounds it to an integer in
  // the default rounding mode (nearest, ties to even) and leaves that integer in the low bits.
  const TV4 zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
  const TV4 magic = {6755399441055744.0, 6755399441055744.0, 6755399441055744.0, 6755399441055744.0};
  auto round = [&](TV4 AV, TV4L& AOut) {
    AV = AV > zero ? AV : zero;
    AV = AV < top ? AV : top;
    const TV4 r = AV + magic;
    std::memcpy(&AOut, &r, sizeof AOut);
    AOut &= 0xFF;
  };
  // The loop stops before the row's last pixel without K: each pixel is written as four
  // bytes, the fourth overwritten by the next pixel.
  for (; x + 4 + (AK ? 0 : 1) <= AWidth; x += 4) {
    TV4 y, cb, cr;
    for (int i = 0; i < 4; ++i) {
      y[i] = AY[x + i];
      cb[i] = double(int32_t(ACb[x + i]) - 128);
      cr[i] = double(int32_t(ACr[x + i]) - 128);
    }
    TV4L r, g, b, w;
    round(y + 1.402 * cr, r);
    round(y - 0.344136 * cb - 0.714136 * cr, g);
    round(y + 1.772 * cb, b);
    if (AK) {
      TV4L k;
      for (int i = 0; i < 4; ++i) k[i] = AK[x + i];
      w = (255 - r) | (255 - g) << 8 | (255 - b) << 16 | k << 24;
    } else {
      w = r | g << 8 | b << 16;
    }
    uint8_t* o = AOut + int64_t(x) * step;
    for (int i = 0; i < 4; ++i) {
      const uint32_t word = uint32_t(w[i]);
      std::memcpy(o + step * i, &word, 4);
    }
  }
  for (; x < AWidth; ++x) {
    const double yy = AY[x], cb = double(int32_t(ACb[x]) - 128), cr = double(int32_t(ACr[x]) - 128);
    const uint8_t r = ClampRound(yy + 1.402 * cr);
    const uint8_t g = ClampRound(yy - 0.344136 * cb - 0.714136 * cr);
    const uint8_t b = ClampRound(yy + 1.772 * cb);
    uint8_t* o = AOut + int64_t(x) * step;
    if (AK) {
      o[0] = uint8_t(255 - r);
      o[1] = uint8_t(255 - g);
      o[2] = uint8_t(255 - b);
      o[3] = AK[x];
    } else {
      o[0] = r;
      o[1] = g;
      o[2] = b;
    }
  }
}

// ADst[x] = ASrc[x div 2] for x below AWidth.
void Widen2(const uint8_t* ASrc, uint8_t* ADst, int32_t AWidth)
{
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 32 <= AWidth; x += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + x / 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + x), _mm_unpacklo_epi8(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + x + 16), _mm_unpackhi_epi8(v, v));
  }
#endif
  for (; x < AWidth; ++x) ADst[x] = ASrc[x >> 1];
}

}  // namespace

TJpegOutput::TJpegOutput(const std::vector<TJpegComponent>& AComps, int32_t AWidth, int32_t AHeight,
                         int32_t AHMax, int32_t AVMax, bool ATransform)
    : FHMax(AHMax), FVMax(AVMax), FTransform(ATransform && AComps.size() >= 3)
{
  const int32_t nc = int32_t(AComps.size());
  FImage.Width = AWidth;
  FImage.Height = AHeight;
  FImage.Components = nc;
  FImage.Samples.resize(qsizetype(int64_t(AWidth) * AHeight * nc));
  FBands.resize(size_t(nc));
  for (int32_t i = 0; i < nc; ++i) {
    const TJpegComponent& c = AComps[size_t(i)];
    TBand& b = FBands[size_t(i)];
    b.H = c.H;
    b.V = c.V;
    b.BlocksPerLineMcu = c.BlocksPerLineMcu;
    b.Stride = int64_t(c.BlocksPerLineMcu) * 8;
    b.Plane.resize(size_t(b.Stride) * size_t(c.V) * 8);
    if (c.H != FHMax) {
      b.Cols.resize(size_t(AWidth));
      for (int32_t x = 0; x < AWidth; ++x) b.Cols[size_t(x)] = int32_t(int64_t(x) * c.H / FHMax);
      b.Wide.resize(size_t(AWidth));
    }
  }
}

void TJpegOutput::EmitBand(int32_t AMcuRow, const int16_t* const* ACoefs, const uint32_t* const* AQuant)
{
  const int32_t nc = FImage.Components, width = FImage.Width;
  for (int32_t i = 0; i < nc; ++i) {
    TBand& b = FBands[size_t(i)];
    for (int32_t v = 0; v < b.V; ++v) {
      for (int32_t bc = 0; bc < b.BlocksPerLineMcu; ++bc) {
        InverseDct(ACoefs[i] + (int64_t(v) * b.BlocksPerLineMcu + bc) * 64, AQuant[i],
                   b.Plane.data() + v * 8 * b.Stride + bc * 8, b.Stride);
      }
    }
  }
  // The band's pixel rows: a component's sample at (x, y) is its plane's at column
  // x × H div Hmax and row y × V div Vmax.
  uint8_t* dst = reinterpret_cast<uint8_t*>(FImage.Samples.data());
  const int64_t rowBytes = int64_t(width) * nc;
  const int64_t y0 = int64_t(AMcuRow) * 8 * FVMax;
  const int64_t y1 = std::min<int64_t>(y0 + 8 * FVMax, FImage.Height);
  const uint8_t* src[4] = {};
  for (int64_t y = y0; y < y1; ++y) {
    for (int32_t i = 0; i < nc; ++i) {
      TBand& b = FBands[size_t(i)];
      const int64_t row = y * b.V / FVMax - int64_t(AMcuRow) * 8 * b.V;
      const uint8_t* plane = b.Plane.data() + row * b.Stride;
      if (b.Cols.empty()) {
        src[i] = plane;
        continue;
      }
      uint8_t* wide = b.Wide.data();
      if (2 * b.H == FHMax) {
        Widen2(plane, wide, width);
      } else {
        const int32_t* cols = b.Cols.data();
        for (int32_t x = 0; x < width; ++x) wide[x] = plane[cols[x]];
      }
      src[i] = wide;
    }
    uint8_t* out = dst + y * rowBytes;
    if (FTransform) {
      ConvertYcc(src[0], src[1], src[2], nc == 4 ? src[3] : nullptr, out, width);
    } else if (nc == 1) {
      std::memcpy(out, src[0], size_t(width));
    } else {
      for (int32_t x = 0; x < width; ++x) {
        for (int32_t i = 0; i < nc; ++i) *out++ = src[i][x];
      }
    }
  }
}
