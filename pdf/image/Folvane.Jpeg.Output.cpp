// JPEG output stage: integer inverse DCT, upsampling (replicated, or interpolated for a sink
// that asks) and colour conversion in fixed point, one MCU row at a time.
#include "pdf/image/Folvane.Jpeg.Internal.h"
#include "pdf/image/Folvane.CpuFeatures.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

// The hot loops are built twice on x86-64, for AVX2 and for the baseline; the better one is
// chosen at the first call.
#if FV_CPU_X86
#define FV_JPEG_AVX2 1
#define FV_JPEG_BODY inline __attribute__((always_inline))
#else
#define FV_JPEG_BODY inline
#endif

namespace {

// Bytes of pixel rows a sink gets at most in one call (at least one row): a band of a wide
// image would otherwise hold 16 of its rows at once.
constexpr int64_t kSinkPieceBytes = 16 * 1024;

// ---------------------------------------------------------------- inverse DCT

// Eight 32-bit lanes; the compiler maps them to the widest vectors of the target.
typedef int32_t TI8 __attribute__((vector_size(32)));
typedef uint32_t TU8 __attribute__((vector_size(32)));

// The integer inverse DCT of the IJG library (Loeffler, Ligtenberg and Moschytz; 13 fraction
// bits in the constants, 2 extra bits between the passes), so samples come out exactly as
// djpeg's default method gives them. Each pass runs the eight 1-D transforms in the lanes.
constexpr int kConstBits = 13, kPass1Bits = 2;
constexpr uint32_t kFix0_298631336 = 2446, kFix0_390180644 = 3196, kFix0_541196100 = 4433,
                  kFix0_765366865 = 6270, kFix0_899976223 = 7373, kFix1_175875602 = 9633,
                  kFix1_501321110 = 12299, kFix1_847759065 = 15137, kFix1_961570560 = 16069,
                  kFix2_053119869 = 16819, kFix2_562915447 = 20995, kFix3_072711026 = 25172;

// One 1-D pass over A[0..7] (frequency index 0..7) into A (sample index 0..7), rounded and
// shifted right by AShift. The sums run unsigned, so damaged data wraps instead of overflowing.
inline void Idct1D(TU8* A, int AShift)
{
  // Even part.
  TU8 z1 = (A[2] + A[6]) * kFix0_541196100;
  const TU8 tmp2 = z1 - A[6] * kFix1_847759065;
  const TU8 tmp3 = z1 + A[2] * kFix0_765366865;
  const TU8 tmp0 = (A[0] + A[4]) << kConstBits;
  const TU8 tmp1 = (A[0] - A[4]) << kConstBits;
  const TU8 round = TU8{} + (uint32_t(1) << (AShift - 1));
  const TU8 t10 = tmp0 + tmp3 + round, t13 = tmp0 - tmp3 + round;
  const TU8 t11 = tmp1 + tmp2 + round, t12 = tmp1 - tmp2 + round;
  // Odd part.
  TU8 o0 = A[7], o1 = A[5], o2 = A[3], o3 = A[1];
  z1 = o0 + o3;
  TU8 z2 = o1 + o2, z3 = o0 + o2, z4 = o1 + o3;
  const TU8 z5 = (z3 + z4) * kFix1_175875602;
  o0 = o0 * kFix0_298631336;
  o1 = o1 * kFix2_053119869;
  o2 = o2 * kFix3_072711026;
  o3 = o3 * kFix1_501321110;
  z1 = z1 * -kFix0_899976223;
  z2 = z2 * -kFix2_562915447;
  z3 = z3 * -kFix1_961570560 + z5;
  z4 = z4 * -kFix0_390180644 + z5;
  o0 += z1 + z3;
  o1 += z2 + z4;
  o2 += z2 + z3;
  o3 += z1 + z4;
  A[0] = TU8((TI8)(t10 + o3) >> AShift);
  A[7] = TU8((TI8)(t10 - o3) >> AShift);
  A[1] = TU8((TI8)(t11 + o2) >> AShift);
  A[6] = TU8((TI8)(t11 - o2) >> AShift);
  A[2] = TU8((TI8)(t12 + o1) >> AShift);
  A[5] = TU8((TI8)(t12 - o1) >> AShift);
  A[3] = TU8((TI8)(t13 + o0) >> AShift);
  A[4] = TU8((TI8)(t13 - o0) >> AShift);
}

// Rows become lanes: the 8 × 8 transpose in three rounds of two-vector shuffles.
inline void Transpose(TU8* A)
{
  TU8 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(A[i], A[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(A[i], A[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4) {
    for (int j = 0; j < 2; ++j) {
      u[i + j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[i + j + 2] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  }
  // u[0] holds rows 0..3 of columns 0 and 4, u[2] columns 1 and 5, u[1] 2 and 6, u[3] 3 and 7;
  // u[4..7] the same for rows 4..7.
  const int order[4] = {0, 2, 1, 3};
  for (int k = 0; k < 4; ++k) {
    A[k] = __builtin_shufflevector(u[order[k]], u[order[k] + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    A[k + 4] = __builtin_shufflevector(u[order[k]], u[order[k] + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Whether a block holds F(0,0) alone; then ADc is the sample all its 64 come out as (both
// passes reduce to one rounded shift).
FV_JPEG_BODY bool DcOnly(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t& ADc)
{
  uint64_t any = 0;
  for (int i = 1; i < 16; ++i) {
    uint64_t w;
    std::memcpy(&w, ACoefs + 4 * i, 8);
    any |= w;
  }
  uint64_t first;
  std::memcpy(&first, ACoefs, 8);
  if ((any | (first & ~uint64_t(0xFFFF))) != 0) return false;
  const int64_t dc = (int64_t(ACoefs[0]) * AQuant[0]) << kPass1Bits;
  ADc = uint8_t(std::clamp<int64_t>(((dc + (1 << (kPass1Bits + 2))) >> (kPass1Bits + 3)) + 128, 0, 255));
  return true;
}

// Both passes of a block's inverse DCT (coefficients times the quantisation table): A[x]
// holds column x of the samples, clamped to 0..255, its lanes the rows. Columns first, then
// rows, as the IJG integer method.
FV_JPEG_BODY void IdctColumns(const int16_t* ACoefs, const uint32_t* AQuant, TU8* A)
{
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) A[v][u] = uint32_t(int32_t(ACoefs[v * 8 + u])) * AQuant[v * 8 + u];
  }
  Idct1D(A, kConstBits - kPass1Bits);
  Transpose(A);
  Idct1D(A, kConstBits + kPass1Bits + 3);
  const TI8 lo = TI8{}, hi = TI8{} + 255;
  for (int x = 0; x < 8; ++x) {
    TI8 r = (TI8)A[x] + 128;
    r = r < lo ? lo : r;
    A[x] = TU8(r > hi ? hi : r);
  }
}

// Inverse DCT of one block into 8 × 8 samples (stride AStride).
FV_JPEG_BODY void InverseDctBody(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride)
{
  uint8_t dc;
  if (DcOnly(ACoefs, AQuant, dc)) {
    for (int y = 0; y < 8; ++y) std::memset(AOut + y * AStride, dc, 8);
    return;
  }
  TU8 a[8];
  IdctColumns(ACoefs, AQuant, a);
  // Each lane gathers four samples of its row as bytes, and pairs of those words are the rows.
  const TU8 left = a[0] | a[1] << 8 | a[2] << 16 | a[3] << 24;
  const TU8 right = a[4] | a[5] << 8 | a[6] << 16 | a[7] << 24;
  typedef uint64_t TQ4 __attribute__((vector_size(32)));
  const TQ4 rows0145 = (TQ4)__builtin_shufflevector(left, right, 0, 8, 1, 9, 4, 12, 5, 13);
  const TQ4 rows2367 = (TQ4)__builtin_shufflevector(left, right, 2, 10, 3, 11, 6, 14, 7, 15);
  const int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (int i = 0; i < 4; ++i) {
    const uint64_t r0 = rows0145[i], r1 = rows2367[i];
    std::memcpy(AOut + order[i] * AStride, &r0, 8);
    std::memcpy(AOut + order[i + 4] * AStride, &r1, 8);
  }
}

// Inverse DCT of one block straight into the rounded means of its cells of KCellX × KCellY
// samples: 8 / KCellX × 8 / KCellY samples at AOut (stride AStride). The sums are taken in
// the vectors the transform leaves, so the full-size samples are never stored.
template <int KCellX, int KCellY>
FV_JPEG_BODY void InverseDctShrinkBody(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride)
{
  constexpr int kN = KCellX * KCellY, kShift = __builtin_ctz(unsigned(kN));
  constexpr int kOutX = 8 / KCellX, kOutY = 8 / KCellY;
  uint8_t dc;
  if (DcOnly(ACoefs, AQuant, dc)) {  // every cell's mean is the one sample
    for (int oy = 0; oy < kOutY; ++oy) std::memset(AOut + oy * AStride, dc, kOutX);
    return;
  }
  TU8 a[8];
  IdctColumns(ACoefs, AQuant, a);
  // Output columns as bytes of the lanes' words: column ox in byte ox % 4 of word ox / 4.
  TU8 words[(kOutX + 3) / 4] = {};
  for (int ox = 0; ox < kOutX; ++ox) {
    TU8 s = a[ox * KCellX];
    for (int i = 1; i < KCellX; ++i) s += a[ox * KCellX + i];
    // Neighbouring lanes (rows) summed pairwise, then by fours, then all eight.
    if constexpr (KCellY >= 2) s += __builtin_shufflevector(s, s, 1, 0, 3, 2, 5, 4, 7, 6);
    if constexpr (KCellY >= 4) s += __builtin_shufflevector(s, s, 2, 3, 0, 1, 6, 7, 4, 5);
    if constexpr (KCellY >= 8) s += __builtin_shufflevector(s, s, 4, 5, 6, 7, 0, 1, 2, 3);
    words[ox / 4] |= ((s + uint32_t(kN / 2)) >> kShift) << (8 * (ox % 4));
  }
  for (int oy = 0; oy < kOutY; ++oy) {
    for (int w = 0; w < (kOutX + 3) / 4; ++w) {
      const uint32_t row = words[w][oy * KCellY];
      std::memcpy(AOut + oy * AStride + 4 * w, &row, size_t(std::min(kOutX - 4 * w, 4)));
    }
  }
}

using TInverseDctShrink = TJpegOutput::TTransform;

template <int KCellX, int KCellY>
void InverseDctShrink(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride)
{
  InverseDctShrinkBody<KCellX, KCellY>(ACoefs, AQuant, AOut, AStride);
}

#if FV_JPEG_AVX2
template <int KCellX, int KCellY>
__attribute__((target("avx2"))) void InverseDctShrinkAvx2(const int16_t* ACoefs, const uint32_t* AQuant,
                                                          uint8_t* AOut, int64_t AStride)
{
  InverseDctShrinkBody<KCellX, KCellY>(ACoefs, AQuant, AOut, AStride);
}
#endif

// The fused transform for cells of 2^ALogX × 2^ALogY (each 0 to 3), for this processor.
TInverseDctShrink InverseDctShrinkFor(int ALogX, int ALogY)
{
#define FV_JPEG_SHRINK_ROW(F, X) {&F<X, 1>, &F<X, 2>, &F<X, 4>, &F<X, 8>}
#define FV_JPEG_SHRINK_TABLE(F) \
  {FV_JPEG_SHRINK_ROW(F, 1), FV_JPEG_SHRINK_ROW(F, 2), FV_JPEG_SHRINK_ROW(F, 4), FV_JPEG_SHRINK_ROW(F, 8)}
#if FV_JPEG_AVX2
  static constexpr TInverseDctShrink kAvx2[4][4] = FV_JPEG_SHRINK_TABLE(InverseDctShrinkAvx2);
  if (FvCpuHasAvx2()) return kAvx2[ALogX][ALogY];
#endif
  static constexpr TInverseDctShrink kPlain[4][4] = FV_JPEG_SHRINK_TABLE(InverseDctShrink);
  return kPlain[ALogX][ALogY];
#undef FV_JPEG_SHRINK_TABLE
#undef FV_JPEG_SHRINK_ROW
}

#if FV_JPEG_AVX2
__attribute__((target("avx2"))) void InverseDctAvx2(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut,
                                                    int64_t AStride)
{
  InverseDctBody(ACoefs, AQuant, AOut, AStride);
}
#endif

void InverseDctPlain(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride)
{
  InverseDctBody(ACoefs, AQuant, AOut, AStride);
}

// The full-size transform for this processor.
TJpegOutput::TTransform InverseDctFor()
{
#if FV_JPEG_AVX2
  if (FvCpuHasAvx2()) return &InverseDctAvx2;
#endif
  return &InverseDctPlain;
}

// YCbCr → RGB of one row in the IJG library's fixed point (16 fraction bits):
// R = Y + 1.402 Cr, G = Y − 0.34414 Cb − 0.71414 Cr, B = Y + 1.772 Cb (Cb and Cr less 128),
// rounded and clamped as djpeg does. With AK (YCCK) the three results are inverted and K
// follows them.
constexpr int32_t kFixCrR = 91881, kFixCbB = 116130, kFixCrG = 46802, kFixCbG = 22554, kHalf = 1 << 15;

inline void YccPixel(int32_t AY, int32_t ACb, int32_t ACr, int32_t& R, int32_t& G, int32_t& B)
{
  R = std::clamp(AY + ((kFixCrR * ACr + kHalf) >> 16), 0, 255);
  G = std::clamp(AY + ((-kFixCbG * ACb - kFixCrG * ACr + kHalf) >> 16), 0, 255);
  B = std::clamp(AY + ((kFixCbB * ACb + kHalf) >> 16), 0, 255);
}

#if FV_JPEG_AVX2
// YCbCr → RGB as below, eight pixels a step in AVX2; returns the pixels done (a multiple of
// eight, leaving at least two pixels for the caller: the stores reach 4 bytes past their 24).
__attribute__((target("avx2"))) int32_t ConvertYccAvx2(const uint8_t* AY, const uint8_t* ACb, const uint8_t* ACr,
                                                       uint8_t* AOut, int32_t AWidth)
{
  const __m256i c128 = _mm256_set1_epi32(128), half = _mm256_set1_epi32(kHalf);
  const __m256i crR = _mm256_set1_epi32(kFixCrR), cbB = _mm256_set1_epi32(kFixCbB);
  const __m256i cbG = _mm256_set1_epi32(-kFixCbG), crG = _mm256_set1_epi32(-kFixCrG);
  const __m256i zero = _mm256_setzero_si256(), max = _mm256_set1_epi32(255);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 10 <= AWidth; x += 8) {
    const __m256i y = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(AY + x)));
    const __m256i cb = _mm256_sub_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ACb + x))), c128);
    const __m256i cr = _mm256_sub_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ACr + x))), c128);
    __m256i r = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cr, crR), half), 16));
    __m256i g = _mm256_add_epi32(
        y, _mm256_srai_epi32(
               _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cb, cbG), _mm256_mullo_epi32(cr, crG)), half), 16));
    __m256i b = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cb, cbB), half), 16));
    r = _mm256_max_epi32(_mm256_min_epi32(r, max), zero);
    g = _mm256_max_epi32(_mm256_min_epi32(g, max), zero);
    b = _mm256_max_epi32(_mm256_min_epi32(b, max), zero);
    const __m256i w = _mm256_shuffle_epi8(
        _mm256_or_si256(r, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(b, 16))), pack);
    uint8_t* o = AOut + int64_t(x) * 3;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(w, 1));
  }
  return x;
}
#endif

// From pixel AFrom on.
FV_JPEG_BODY void ConvertYccBody(const uint8_t* AY, const uint8_t* ACb, const uint8_t* ACr, const uint8_t* AK,
                                 uint8_t* AOut, int32_t AWidth, int32_t AFrom)
{
  const int step = AK ? 4 : 3;
  int32_t x = AFrom;
  const TI8 lo = TI8{}, hi = TI8{} + 255;
  // Eight pixels at a time. The loop stops before the row's last pixel without K: each pixel
  // is written as four bytes, the fourth overwritten by the next pixel.
  for (; x + 8 + (AK ? 0 : 1) <= AWidth; x += 8) {
    TI8 y, cb, cr;
    for (int i = 0; i < 8; ++i) {
      y[i] = AY[x + i];
      cb[i] = int32_t(ACb[x + i]) - 128;
      cr[i] = int32_t(ACr[x + i]) - 128;
    }
    TI8 r = y + ((kFixCrR * cr + kHalf) >> 16);
    TI8 g = y + ((-kFixCbG * cb - kFixCrG * cr + kHalf) >> 16);
    TI8 b = y + ((kFixCbB * cb + kHalf) >> 16);
    r = r < lo ? lo : (r > hi ? hi : r);
    g = g < lo ? lo : (g > hi ? hi : g);
    b = b < lo ? lo : (b > hi ? hi : b);
    uint8_t* o = AOut + int64_t(x) * step;
    if (AK) {
      TI8 k;
      for (int i = 0; i < 8; ++i) k[i] = AK[x + i];
      const TI8 w = (255 - r) | (255 - g) << 8 | (255 - b) << 16 | k << 24;
      std::memcpy(o, &w, 32);
    } else {
      const TI8 w = r | g << 8 | b << 16;
      for (int i = 0; i < 8; ++i) {
        const uint32_t word = uint32_t(w[i]);
        std::memcpy(o + 3 * i, &word, 4);
      }
    }
  }
  for (; x < AWidth; ++x) {
    int32_t r, g, b;
    YccPixel(AY[x], int32_t(ACb[x]) - 128, int32_t(ACr[x]) - 128, r, g, b);
    uint8_t* o = AOut + int64_t(x) * step;
    if (AK) {
      o[0] = uint8_t(255 - r);
      o[1] = uint8_t(255 - g);
      o[2] = uint8_t(255 - b);
      o[3] = AK[x];
    } else {
      o[0] = uint8_t(r);
      o[1] = uint8_t(g);
      o[2] = uint8_t(b);
    }
  }
}

#if FV_JPEG_AVX2
__attribute__((target("avx2"))) void ConvertYccWithAvx2(const uint8_t* AY, const uint8_t* ACb, const uint8_t* ACr,
                                                        const uint8_t* AK, uint8_t* AOut, int32_t AWidth)
{
  ConvertYccBody(AY, ACb, ACr, AK, AOut, AWidth, AK ? 0 : ConvertYccAvx2(AY, ACb, ACr, AOut, AWidth));
}
#endif

void ConvertYcc(const uint8_t* AY, const uint8_t* ACb, const uint8_t* ACr, const uint8_t* AK, uint8_t* AOut,
                int32_t AWidth)
{
#if FV_JPEG_AVX2
  if (FvCpuHasAvx2()) return ConvertYccWithAvx2(AY, ACb, ACr, AK, AOut, AWidth);
#endif
  ConvertYccBody(AY, ACb, ACr, AK, AOut, AWidth, 0);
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

// Interpolated upsampling of the IJG library ("fancy"): each output sample is 3/4 of the
// nearer input sample and 1/4 of the next one, rounded with the library's alternating biases,
// so that rows come out as djpeg gives them by default.

// Across: each of AN values gives two outputs, 3/4 of it and 1/4 of its left or right
// neighbour (itself at the ends), plus the bias of that side, shifted down by KShift.
template <int KShift, int KLeftBias, int KRightBias, typename T>
void InterpolateAcross(const T* AIn, int32_t AN, uint8_t* AOut)
{
  auto pair = [&](int32_t I, int32_t ALeft, int32_t ARight) {
    const int32_t v = int32_t(AIn[I]) * 3;
    AOut[2 * I] = uint8_t((v + ALeft + KLeftBias) >> KShift);
    AOut[2 * I + 1] = uint8_t((v + ARight + KRightBias) >> KShift);
  };
  pair(0, AIn[0], AIn[AN > 1 ? 1 : 0]);
  int32_t i = 1;
#if defined(__SSE2__)
  // Eight inner samples a step in 16-bit lanes (at most 4 × 1020 + 8), the two outputs of
  // each interleaved and packed to bytes.
  const __m128i zero = _mm_setzero_si128(), left = _mm_set1_epi16(KLeftBias), right = _mm_set1_epi16(KRightBias);
  auto load = [&](int32_t AAt) {
    if constexpr (sizeof(T) == 1)
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(AIn + AAt)), zero);
    else
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(AIn + AAt));
  };
  for (; i + 9 <= AN; i += 8) {
    const __m128i cur = load(i), v = _mm_add_epi16(cur, _mm_add_epi16(cur, cur));
    const __m128i even = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(v, load(i - 1)), left), KShift);
    const __m128i odd = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(v, load(i + 1)), right), KShift);
    const __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi16(even, odd), _mm_unpackhi_epi16(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + 2 * i), bytes);
  }
#endif
  for (; i + 1 < AN; ++i) {
    const int32_t v = int32_t(AIn[i]) * 3;
    AOut[2 * i] = uint8_t((v + int32_t(AIn[i - 1]) + KLeftBias) >> KShift);
    AOut[2 * i + 1] = uint8_t((v + int32_t(AIn[i + 1]) + KRightBias) >> KShift);
  }
  if (AN > 1) pair(AN - 1, AIn[AN - 2], AIn[AN - 1]);
}

// Down: one output row between the nearer row and the further one (above when AUpper).
void InterpolateDown(const uint8_t* ANear, const uint8_t* AFar, bool AUpper, int32_t AWidth, uint8_t* AOut)
{
  const int32_t bias = AUpper ? 1 : 2;
  for (int32_t x = 0; x < AWidth; ++x) AOut[x] = uint8_t((ANear[x] * 3 + AFar[x] + bias) >> 2);
}

// The cell of a component for AShrink halvings of the image: how many of its samples one
// halved pixel covers (ASampling of AMax), or 0 where that is not a power of two up to 8.
int32_t ShrinkCell(int32_t AShrink, int32_t ASampling, int32_t AMax)
{
  const int32_t covered = (1 << AShrink) * ASampling;
  if (covered % AMax != 0) return 0;
  const int32_t cell = covered / AMax;
  return cell >= 1 && cell <= 8 && (cell & (cell - 1)) == 0 ? cell : 0;
}

}  // namespace

TJpegOutput::TJpegOutput(const std::vector<TJpegComponent>& AComps, int32_t AWidth, int32_t AHeight,
                         int32_t AHMax, int32_t AVMax, bool ATransform, const TpdfJpegRowSink* ASink,
                         uint8_t* AImage)
    : FWidth(AWidth), FHeight(AHeight), FComponents(int32_t(AComps.size())), FOutWidth(AWidth), FOutHeight(AHeight),
      FHMax(AHMax), FVMax(AVMax), FTransform(ATransform && AComps.size() >= 3), FSink(ASink),
      FImage(ASink ? nullptr : AImage)
{
  const int32_t nc = FComponents;
  if (FSink && (FSink->ShrinkX > 0 || FSink->ShrinkY > 0)) {
    const int32_t lx = std::clamp(FSink->ShrinkX, 0, 3), ly = std::clamp(FSink->ShrinkY, 0, 3);
    bool fits = (AWidth >> lx) >= 1 && (AHeight >> ly) >= 1;
    for (const TJpegComponent& c : AComps)
      fits = fits && ShrinkCell(lx, c.H, AHMax) > 0 && ShrinkCell(ly, c.V, AVMax) > 0;
    if (fits) {
      FShrunk = true;
      FShrinkX = lx;
      FShrinkY = ly;
      FOutWidth = AWidth >> lx;
      FOutHeight = AHeight >> ly;
    }
  }
  const bool smooth = FSink && FSink->SmoothChroma && !FShrunk;
  // Interpolating down, the last band carries the row the band before it held back. A band
  // wider than kSinkPieceBytes goes out in pieces of fewer rows.
  if (FSink) {
    const int64_t rowBytes = int64_t(FOutWidth) * nc, bandRows = ((8 * AVMax) >> FShrinkY) + (smooth ? 1 : 0);
    FPieceRows = int32_t(std::clamp<int64_t>(kSinkPieceBytes / rowBytes, 1, bandRows));
    FRows.resize(size_t(rowBytes * FPieceRows));
  }
  FBands.resize(size_t(nc));
  for (int32_t i = 0; i < nc; ++i) {
    const TJpegComponent& c = AComps[size_t(i)];
    TBand& b = FBands[size_t(i)];
    b.H = c.H;
    b.V = c.V;
    b.BlocksPerLineMcu = c.BlocksPerLineMcu;
    if (FShrunk) {
      // Every component has one sample a row pixel: no upsampling.
      b.CellX = ShrinkCell(FShrinkX, c.H, AHMax);
      b.CellY = ShrinkCell(FShrinkY, c.V, AVMax);
      b.OutX = 8 / b.CellX;
      b.OutY = 8 / b.CellY;
      b.Transform = b.CellX > 1 || b.CellY > 1
                      ? InverseDctShrinkFor(__builtin_ctz(unsigned(b.CellX)), __builtin_ctz(unsigned(b.CellY)))
                      : InverseDctFor();
      b.Stride = int64_t(c.BlocksPerLineMcu) * b.OutX;
      b.Plane.resize(size_t(b.Stride) * size_t(c.V) * size_t(b.OutY));
      continue;
    }
    b.Transform = InverseDctFor();
    b.Stride = int64_t(c.BlocksPerLineMcu) * 8;
    b.Plane.resize(size_t(b.Stride) * size_t(c.V) * 8);
    b.SampledWidth = int32_t((int64_t(AWidth) * c.H + FHMax - 1) / FHMax);
    b.SampledHeight = int32_t((int64_t(AHeight) * c.V + FVMax - 1) / FVMax);
    // The library's choice: across only with more than two samples a row.
    const bool across = 2 * c.H == FHMax, down = 2 * c.V == FVMax;
    if (smooth && across && c.V == FVMax && b.SampledWidth > 2) b.Upsample = usH2V1;
    if (smooth && c.H == FHMax && down) b.Upsample = usH1V2;
    if (smooth && across && down && b.SampledWidth > 2) b.Upsample = usH2V2;
    if (b.Upsample == usH1V2 || b.Upsample == usH2V2) FDown = true;
    if (b.Upsample == usH2V2) b.Sums.resize(size_t(b.SampledWidth));
    if (b.Upsample != usReplicate) {
      b.Wide.resize(size_t(std::max(AWidth, 2 * b.SampledWidth)));
    } else if (c.H != FHMax) {
      if (2 * c.H != FHMax) {  // halved columns need no table (Widen2)
        b.Cols.resize(size_t(AWidth));
        for (int32_t x = 0; x < AWidth; ++x) b.Cols[size_t(x)] = int32_t(int64_t(x) * c.H / FHMax);
      }
      b.Wide.resize(size_t(AWidth));
    }
  }
  if (FDown)
    for (TBand& b : FBands) b.Last.resize(size_t(b.Stride));
}

bool TJpegOutput::Finish()
{
  if (!FSink || FBegun) return true;
  FBegun = true;
  return !FSink->Begin || FSink->Begin(FOutWidth, FOutHeight, FComponents);
}

void TJpegOutput::MakeRow(const uint8_t* const* ANear, const uint8_t* const* AFar, bool AUpper, uint8_t* AOut)
{
  const int32_t nc = FComponents, width = FOutWidth;
  const uint8_t* src[4] = {};
  for (int32_t i = 0; i < nc; ++i) {
    TBand& b = FBands[size_t(i)];
    uint8_t* wide = b.Wide.data();
    if (FShrunk) {
      src[i] = ANear[i];
      continue;
    }
    switch (b.Upsample) {
      case usH2V1:
        InterpolateAcross<2, 1, 2>(ANear[i], b.SampledWidth, wide);
        break;
      case usH1V2:
        InterpolateDown(ANear[i], AFar[i], AUpper, width, wide);
        break;
      case usH2V2: {
        // The column sums 3 × nearer + further row, then across them in sixteenths.
        int16_t* sums = b.Sums.data();
        for (int32_t x = 0; x < b.SampledWidth; ++x) sums[x] = int16_t(ANear[i][x] * 3 + AFar[i][x]);
        InterpolateAcross<4, 8, 7>(sums, b.SampledWidth, wide);
        break;
      }
      case usReplicate:
        if (b.H == FHMax) {
          wide = const_cast<uint8_t*>(ANear[i]);
        } else if (2 * b.H == FHMax) {
          Widen2(ANear[i], wide, width);
        } else {
          const int32_t* cols = b.Cols.data();
          for (int32_t x = 0; x < width; ++x) wide[x] = ANear[i][cols[x]];
        }
        break;
    }
    src[i] = wide;
  }
  if (FTransform) {
    ConvertYcc(src[0], src[1], src[2], nc == 4 ? src[3] : nullptr, AOut, width);
  } else if (nc == 1) {
    std::memcpy(AOut, src[0], size_t(width));
  } else {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t i = 0; i < nc; ++i) *AOut++ = src[i][x];
    }
  }
}

bool TJpegOutput::EmitBand(int32_t AMcuRow, const int16_t* const* ACoefs, const uint32_t* const* AQuant)
{
  for (int32_t i = 0; i < FComponents; ++i) {
    const TBand& b = FBands[size_t(i)];
    for (int32_t v = 0; v < b.V; ++v) {
      for (int32_t bc = 0; bc < b.BlocksPerLineMcu; ++bc)
        PutBlock(i, v, bc, ACoefs[i] + (int64_t(v) * b.BlocksPerLineMcu + bc) * 64, AQuant[i]);
    }
  }
  return EmitRows(AMcuRow);
}

bool TJpegOutput::EmitRows(int32_t AMcuRow)
{
  const int32_t nc = FComponents;
  const int64_t bandRows = (8 * FVMax) >> FShrinkY;
  const int64_t y0 = int64_t(AMcuRow) * bandRows;
  const int64_t y1 = std::min<int64_t>(y0 + bandRows, FOutHeight);
  if (FSink && !FBegun) {
    FBegun = true;
    if (FSink->Begin && !FSink->Begin(FOutWidth, FOutHeight, nc)) return false;
  }
  if (y1 <= y0) return true;
  // The band's pixel rows: a component's sample at (x, y) is its plane's at column
  // x × H div Hmax and row y × V div Vmax, or between it and its neighbours where interpolated.
  // Interpolating down needs the next band's first row for the band's last one: that row goes
  // out with the next band, from the plane rows kept in Last.
  const int64_t rowBytes = int64_t(FOutWidth) * nc;
  const bool lagging = FDown && y1 < FHeight;
  const int64_t top = FDown && AMcuRow > 0 ? y0 - 1 : y0, end = lagging ? y1 - 1 : y1;
  int64_t pieceTop = top;  // first row in FRows
  const uint8_t* nearRows[4] = {};
  const uint8_t* farRows[4] = {};
  for (int64_t y = top; y < end; ++y) {
    const int64_t local = y - y0;  // -1: the previous band's last row
    const bool upper = (local & 1) == 0;
    for (int32_t i = 0; i < nc; ++i) {
      TBand& b = FBands[size_t(i)];
      const uint8_t* plane = b.Plane.data();
      if (FShrunk) {
        nearRows[i] = plane + local * b.Stride;
      } else if (local < 0) {
        nearRows[i] = b.Last.data();
        farRows[i] = plane;
      } else if (b.Upsample == usH1V2 || b.Upsample == usH2V2) {
        const int64_t r = local / 2;
        nearRows[i] = plane + r * b.Stride;
        if (upper)
          farRows[i] = r > 0 ? nearRows[i] - b.Stride : AMcuRow > 0 ? b.Last.data() : nearRows[i];
        else
          farRows[i] = r + 1 < 8 * b.V && int64_t(AMcuRow) * 8 * b.V + r + 1 < b.SampledHeight ? nearRows[i] + b.Stride
                                                                                             : nearRows[i];
      } else {
        nearRows[i] = plane + (local * b.V / FVMax) * b.Stride;
      }
    }
    if (!FSink) {
      MakeRow(nearRows, farRows, upper, FImage + y * rowBytes);
      continue;
    }
    MakeRow(nearRows, farRows, upper, FRows.data() + (y - pieceTop) * rowBytes);
    if (y + 1 - pieceTop == FPieceRows || y + 1 == end) {
      if (FSink->Rows && !FSink->Rows(int32_t(pieceTop), int32_t(y + 1 - pieceTop), FRows.data(), rowBytes))
        return false;
      pieceTop = y + 1;
    }
  }
  if (lagging)
    for (TBand& b : FBands) std::memcpy(b.Last.data(), b.Plane.data() + (8 * b.V - 1) * b.Stride, size_t(b.Stride));
  return true;
}
