#include "pdf/render/Folvane.ImageDecode.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/image/Folvane.CCITT.h"
#include "pdf/image/Folvane.CpuFeatures.h"
#include "pdf/image/Folvane.Jbig2.h"
#include "pdf/image/Folvane.Jpeg.h"
#include "pdf/image/Folvane.Jpx.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "pdf/text/Folvane.ColorSpace.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

std::atomic<TpdfJpegHookFunc> GJpegHook{nullptr};

int32_t RoundedInt(TpdfDocument* ADocument, TpdfObject* AObject, int32_t ADefault)
{
  const double v = ADocument ? PdfResolveNumber(*ADocument, AObject, ADefault) : ADefault;
  int32_t r = ADefault;
  if (FvTryToInt(v, r, true)) return r;
  // Sizes beyond 32 bits are certainly over the pixel limit; keep their sign.
  return std::isfinite(v) && v > 0 ? INT32_MAX : ADefault;
}

int64_t IntParam(TpdfDocument* ADocument, TpdfDict* AParams, QAnyStringView AKey, int64_t ADefault)
{
  if (!AParams) return ADefault;
  TpdfObject* o = ADocument ? ADocument->Resolve(AParams->Get(AKey)) : AParams->Get(AKey);
  const TpdfNumber* n = PdfAs<TpdfNumber>(o);
  if (!n) return ADefault;
  int64_t r = ADefault;
  return FvTryToInt(n->Value(), r, true) ? r : ADefault;
}

bool BoolParam(TpdfDocument* ADocument, TpdfDict* AParams, QAnyStringView AKey, bool ADefault)
{
  if (!AParams) return ADefault;
  TpdfObject* o = ADocument ? ADocument->Resolve(AParams->Get(AKey)) : AParams->Get(AKey);
  const TpdfBool* b = PdfAs<TpdfBool>(o);
  return b ? b->Value() : ADefault;
}

TpdfArray* ArrayEntry(TpdfDocument* ADocument, TpdfDict* ADict, QAnyStringView AKey, QAnyStringView AShortKey)
{
  TpdfObject* o = PdfDictEntry(ADict, AKey, AShortKey);
  return ADocument ? PdfResolveArray(*ADocument, o) : PdfAs<TpdfArray>(o);
}

// The numbers of an array, non-numbers read as 0.
std::vector<double> Numbers(TpdfDocument* ADocument, TpdfArray* AArray)
{
  std::vector<double> r;
  if (!AArray) return r;
  r.reserve(size_t(AArray->Count()));
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    TpdfObject* item = AArray->GetItem(i);
    r.push_back(ADocument ? PdfResolveNumber(*ADocument, item, 0) : AArray->NumberAt(i, 0));
  }
  return r;
}

int32_t CountNumbers(TpdfDocument* ADocument, TpdfArray* AArray)
{
  if (!AArray) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    TpdfObject* item = ADocument ? ADocument->Resolve(AArray->GetItem(i)) : AArray->GetItem(i);
    if (PdfAs<TpdfNumber>(item)) ++n;
  }
  return n;
}

uint8_t ToByte(double AValue)
{
  const double v = FvRoundHalfEven(std::clamp(AValue, 0.0, 1.0) * 255.0);
  return uint8_t(v);
}

// Reads samples of 1..16 bits, most significant bit first; past the data they read as 0.
class TSampleReader {
public:
  TSampleReader(const QByteArray& AData, int32_t ABits) :
    FData(reinterpret_cast<const uint8_t*>(AData.constData())), FSize(AData.size()), FBits(ABits)
  {}
  void Seek(int64_t AByte) { FBit = AByte * 8; }
  uint32_t Next()
  {
    uint32_t v = 0;
    if (FBits == 8) {
      const int64_t p = FBit >> 3;
      v = p < FSize ? FData[p] : 0;
    } else if (FBits == 16) {
      const int64_t p = FBit >> 3;
      v = (p < FSize ? uint32_t(FData[p]) << 8 : 0) | (p + 1 < FSize ? FData[p + 1] : 0);
    } else {
      const int64_t p = FBit >> 3;
      const int shift = 8 - int(FBit & 7) - FBits;
      v = p < FSize ? (FData[p] >> shift) & ((1u << FBits) - 1) : 0;
    }
    FBit += FBits;
    return v;
  }

private:
  const uint8_t* FData;
  int64_t FSize;
  int32_t FBits;
  int64_t FBit = 0;
};

// A row of RGB samples as opaque RGBA pixels.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four pixels a step: sixteen bytes read (the last four for the next step), shuffled apart.
__attribute__((target("ssse3"))) int32_t RgbRowToRgbaSsse3(const uint8_t* AIn, uint8_t* AOut, int32_t AWidth)
{
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  int32_t x = 0;
  for (; x + 6 <= AWidth; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AIn + int64_t(x) * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + int64_t(x) * 4), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  return x;
}
#endif

void RgbRowToRgba(const uint8_t* AIn, uint8_t* AOut, int32_t AWidth)
{
  int32_t x = 0;
#if FV_CPU_X86
  if (FvCpuHasSsse3()) x = RgbRowToRgbaSsse3(AIn, AOut, AWidth);
#endif
  for (; x < AWidth; ++x)
    AOut[x * 4] = AIn[x * 3], AOut[x * 4 + 1] = AIn[x * 3 + 1], AOut[x * 4 + 2] = AIn[x * 3 + 2], AOut[x * 4 + 3] = 255;
}

int32_t ValidBits(int32_t ABits)
{
  return (ABits == 1 || ABits == 2 || ABits == 4 || ABits == 8 || ABits == 16) ? ABits : 8;
}

// An RGBA bitmap scaled to AWidth x AHeight by nearest neighbour (unchanged when it fits).
TpdfBitmap ResizeNearest(const TpdfBitmap& ABitmap, int32_t AWidth, int32_t AHeight)
{
  if (ABitmap.Width == AWidth && ABitmap.Height == AHeight) return ABitmap;
  TpdfBitmap r;
  r.Width = AWidth;
  r.Height = AHeight;
  r.Pixels = QByteArray(qsizetype(int64_t(AWidth) * AHeight * 4), Qt::Uninitialized);
  const auto* src = reinterpret_cast<const uint32_t*>(ABitmap.Pixels.constData());
  auto* dst = reinterpret_cast<uint32_t*>(r.Pixels.data());
  std::vector<int32_t> xs(static_cast<size_t>(AWidth));
  for (int32_t x = 0; x < AWidth; ++x) xs[size_t(x)] = int32_t(int64_t(x) * ABitmap.Width / AWidth);
  for (int32_t y = 0; y < AHeight; ++y) {
    const uint32_t* row = src + int64_t(int64_t(y) * ABitmap.Height / AHeight) * ABitmap.Width;
    uint32_t* out = dst + int64_t(y) * AWidth;
    for (int32_t x = 0; x < AWidth; ++x) out[x] = row[xs[size_t(x)]];
  }
  return r;
}

// The samples of a decoded bitmap at AWidth x AHeight: R, G and B (AComponents 3) or R (1).
// Used where the bitmap cannot be drawn unchanged: a Decode array, a colour key, a mask.
QByteArray BitmapToSamples(const TpdfBitmap& ABitmap, int32_t AWidth, int32_t AHeight, int32_t AComponents)
{
  const TpdfBitmap sized = ResizeNearest(ABitmap, AWidth, AHeight);
  const int64_t count = int64_t(AWidth) * AHeight;
  QByteArray r(qsizetype(count * AComponents), Qt::Uninitialized);
  const auto* src = reinterpret_cast<const uint8_t*>(sized.Pixels.constData());
  auto* dst = reinterpret_cast<uint8_t*>(r.data());
  for (int64_t i = 0; i < count; ++i)
    for (int32_t c = 0; c < AComponents; ++c) dst[i * AComponents + c] = src[i * 4 + c];
  return r;
}

bool BitmapUsable(const TpdfBitmap& ABitmap)
{
  return ABitmap.Width > 0 && ABitmap.Height > 0 &&
         ABitmap.Pixels.size() >= int64_t(ABitmap.Width) * ABitmap.Height * 4;
}

void DecodeDct(TpdfImageData& AResult, const QByteArray& AData, TpdfDocument* ADocument, TpdfDict* AParams,
               int32_t AWidth, int32_t AHeight, bool AAllowBitmap)
{
  const int32_t colorTransform = int32_t(IntParam(ADocument, AParams, "ColorTransform", -1));
  const TpdfJpegHookFunc hook = GJpegHook.load(std::memory_order_acquire);
  int32_t w = 0, h = 0, comps = 0;
  // Over the pixel limit the platform decoder gives a reduced bitmap: taken below, as the last
  // resort, after the own decoder had its chance at the full size.
  const bool overLimit = int64_t(AWidth) * AHeight > kPdfImageMaxPixels;
  if (colorTransform < 0 && hook && !overLimit && PdfJpegInfo(AData, w, h, comps) && w == AWidth && h == AHeight &&
      (comps == 1 || comps == 3)) {
    TpdfBitmap bmp;
    if (hook(AData, bmp) && bmp.Width == AWidth && bmp.Height == AHeight && BitmapUsable(bmp)) {
      if (AAllowBitmap) {
        AResult.IsBitmap = true;
        AResult.Bitmap = std::move(bmp);
      } else {
        AResult.Components = comps;
        AResult.Samples = BitmapToSamples(bmp, AWidth, AHeight, comps);
      }
      return;
    }
  }
  TpdfJpegImage jpeg;
  if (PdfTryDecodeJpeg(AData, jpeg, colorTransform) && jpeg.Width == AWidth && jpeg.Height == AHeight) {
    AResult.Components = jpeg.Components;
    AResult.Samples = std::move(jpeg.Samples);
    return;
  }
  // Last resort: whatever the platform decoder makes of it, at whatever size.
  AResult.IsBitmap = true;
  TpdfBitmap bmp;
  if (hook && hook(AData, bmp) && BitmapUsable(bmp))
    AResult.Bitmap = std::move(bmp);
  else
    AResult.Failed = true;
}

void DecodeJbig2(TpdfImageData& AResult, const QByteArray& AData, TpdfDocument* ADocument, TpdfDict* AParams,
                 int32_t AWidth, int32_t AHeight)
{
  QByteArray globals;
  if (AParams) {
    TpdfStream* g = ADocument ? PdfResolveStream(*ADocument, AParams->Get("JBIG2Globals"))
                              : PdfAs<TpdfStream>(AParams->Get("JBIG2Globals"));
    if (g) globals = ADocument ? ADocument->DecodeStream(g).Data : PdfDecodeFilters(g).Data;
  }
  // The page may not be larger than the image: such a page is refused before it is decoded.
  TpdfJbig2Image page;
  if (!PdfTryDecodeJbig2(AData, globals, page, AWidth, AHeight)) {
    AResult.Failed = true;
    return;
  }
  if (page.Width != AWidth || page.Height != AHeight) {
    TpdfJbig2Image fitted;
    fitted.Width = AWidth;
    fitted.Height = AHeight;
    fitted.Pixels = QByteArray(qsizetype(int64_t(AWidth) * AHeight), '\0');
    const int32_t rows = std::min(AHeight, page.Height), cols = std::min(AWidth, page.Width);
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(fitted.Pixels.data() + int64_t(y) * AWidth, page.Pixels.constData() + int64_t(y) * page.Width,
                  size_t(cols));
    page = std::move(fitted);
  }
  AResult.OneBit = true;
  AResult.Samples = PdfJbig2ToBits(page);
}

// The side of the square cells an image over the pixel limit is averaged in, so that the
// reduced image fits under it; 1 when it fits already.
int32_t ReductionFactor(int64_t AWidth, int64_t AHeight)
{
  int32_t k = 1;
  while (((AWidth + k - 1) / k) * ((AHeight + k - 1) / k) > kPdfImageMaxPixels) ++k;
  return k;
}

// Sums of k x k cells of RGBA rows, alpha-weighted so that transparent pixels lend no colour,
// written out one row of cells at a time.
class TCellAverager {
public:
  TCellAverager(TpdfBitmap& AOut, int32_t AWidth, int32_t AFactor) :
    FOut(AOut), FWidth(AWidth), FK(AFactor), FSums(size_t(AOut.Width) * 4, 0)
  {}
  void AddRow(const uint8_t* ARgba)
  {
    for (int32_t x = 0; x < FWidth; ++x) {
      uint64_t* sum = &FSums[size_t(x / FK) * 4];
      const uint32_t a = ARgba[x * 4 + 3];
      sum[0] += uint64_t(ARgba[x * 4]) * a;
      sum[1] += uint64_t(ARgba[x * 4 + 1]) * a;
      sum[2] += uint64_t(ARgba[x * 4 + 2]) * a;
      sum[3] += a;
    }
    if (++FRows == FK) Emit();
  }
  // Writes the last, shorter row of cells of an image whose height is no multiple of k.
  void Finish()
  {
    if (FRows > 0) Emit();
  }

private:
  void Emit()
  {
    auto* out = reinterpret_cast<uint8_t*>(FOut.Pixels.data()) + int64_t(FCellRow) * FOut.Width * 4;
    for (int32_t c = 0; c < FOut.Width; ++c) {
      uint64_t* sum = &FSums[size_t(c) * 4];
      const int64_t count = int64_t(std::min(FK, FWidth - c * FK)) * FRows;
      out[c * 4 + 3] = uint8_t((sum[3] + uint64_t(count) / 2) / uint64_t(count));
      for (int i = 0; i < 3; ++i) out[c * 4 + i] = sum[3] ? uint8_t((sum[i] + sum[3] / 2) / sum[3]) : 0;
      std::fill(sum, sum + 4, 0);
    }
    FRows = 0;
    ++FCellRow;
  }

  TpdfBitmap& FOut;
  int32_t FWidth, FK;
  std::vector<uint64_t> FSums;
  int32_t FRows = 0, FCellRow = 0;
};

// A one-byte plane of AWidth x AHeight averaged in cells of AFactor (AWidth, AHeight become
// the reduced size).
QByteArray ReducePlane(const QByteArray& APlane, int32_t& AWidth, int32_t& AHeight, int32_t AFactor)
{
  if (AFactor <= 1 || APlane.size() < int64_t(AWidth) * AHeight) return APlane;
  const int32_t w2 = (AWidth + AFactor - 1) / AFactor, h2 = (AHeight + AFactor - 1) / AFactor;
  QByteArray r(qsizetype(int64_t(w2) * h2), '\0');
  std::vector<uint32_t> sums(size_t(w2), 0);
  const auto* src = reinterpret_cast<const uint8_t*>(APlane.constData());
  auto* dst = reinterpret_cast<uint8_t*>(r.data());
  for (int32_t y2 = 0; y2 < h2; ++y2) {
    const int32_t rows = std::min(AFactor, AHeight - y2 * AFactor);
    for (int32_t y = y2 * AFactor; y < y2 * AFactor + rows; ++y)
      for (int32_t x = 0; x < AWidth; ++x) sums[size_t(x / AFactor)] += src[int64_t(y) * AWidth + x];
    for (int32_t c = 0; c < w2; ++c) {
      const uint32_t count = uint32_t(std::min(AFactor, AWidth - c * AFactor) * rows);
      dst[int64_t(y2) * w2 + c] = uint8_t((sums[size_t(c)] + count / 2) / count);
      sums[size_t(c)] = 0;
    }
  }
  AWidth = w2;
  AHeight = h2;
  return r;
}

// Halves rows of four-byte pixels as they come, top to bottom, through the steps of a mip
// chain (step i halves the width while i < the level in x, the height while i < the level in
// y), keeping one row a step: the pixels the device's halving of the whole bitmap gives.
class THalvingChain {
public:
  THalvingChain(int32_t AWidth, int32_t AHeight, int ALevelX, int ALevelY)
  {
    int32_t w = AWidth, h = AHeight;
    for (int i = 0; i < std::max(ALevelX, ALevelY); ++i) {
      TStep& s = FSteps.emplace_back();
      s.Width = w;
      s.HalveX = i < ALevelX;
      // A height of one stays one row, averaged with itself.
      s.PairRows = i < ALevelY && h > 1;
      s.PairedRows = s.PairRows ? h / 2 * 2 : h;
      if (s.PairRows) s.Held.resize(size_t(w));
      w = s.HalveX ? std::max(1, w / 2) : w;
      h = i < ALevelY ? std::max(1, h / 2) : h;
      s.Out.resize(size_t(w));
    }
    FOut.Width = w;
    FOut.Height = h;
    FOut.Pixels = QByteArray(qsizetype(int64_t(w) * h * 4), Qt::Uninitialized);
  }
  void AddRow(const uint32_t* ARow) { Feed(0, ARow); }
  bool Complete() const { return FOutRows == FOut.Height; }
  TpdfBitmap Take() { return std::move(FOut); }

private:
  struct TStep {
    int32_t Width = 0, Rows = 0, PairedRows = 0;
    bool HalveX = false, PairRows = false;
    std::vector<uint32_t> Held, Out;  // the upper row of a pair; the step's output row
  };
  void Feed(size_t AStep, const uint32_t* ARow)
  {
    if (AStep == FSteps.size()) {
      if (FOutRows < FOut.Height)
        std::memcpy(FOut.Pixels.data() + int64_t(FOutRows++) * FOut.Width * 4, ARow, size_t(FOut.Width) * 4);
      return;
    }
    TStep& s = FSteps[AStep];
    const int32_t row = s.Rows++;
    if (row >= s.PairedRows) return;  // the odd last row of a halved height
    if (s.PairRows && row % 2 == 0) {
      std::memcpy(s.Held.data(), ARow, size_t(s.Width) * 4);
      return;
    }
    PdfHalveRow(s.PairRows ? s.Held.data() : ARow, ARow, s.Width, s.HalveX, s.Out.data());
    Feed(AStep + 1, s.Out.data());
  }

  std::vector<TStep> FSteps;
  TpdfBitmap FOut;
  int32_t FOutRows = 0;
};

// Whether the last filter of the stream is the JPEG one.
bool EndsWithDct(TpdfDocument* ADocument, TpdfDict* ADict)
{
  auto resolve = [&](TpdfObject* AObject) { return ADocument ? ADocument->Resolve(AObject) : AObject; };
  TpdfObject* filter = resolve(PdfDictEntry(ADict, "Filter", "F"));
  if (auto* list = PdfAs<TpdfArray>(filter)) filter = list->Count() > 0 ? resolve(list->GetItem(list->Count() - 1)) : nullptr;
  const auto* name = PdfAs<TpdfName>(filter);
  return name && (name->Value() == u"DCTDecode" || name->Value() == u"DCT");
}

// For data left in the document's file, whose only filter is the JPEG one: its DecodeParms
// (AParams, null without), so that the data can be decoded piecewise from the file instead of
// read whole. False for data in memory, for any other filter chain and for encrypted data.
bool DctInFile(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict*& AParams)
{
  if (!AImage->IsSpilled() || (ADocument && ADocument->IsEncrypted())) return false;
  auto resolve = [&](TpdfObject* AObject) { return ADocument ? ADocument->Resolve(AObject) : AObject; };
  TpdfDict* dict = AImage->Dict();
  TpdfObject* filter = resolve(PdfDictEntry(dict, "Filter", "F"));
  TpdfObject* parms = resolve(PdfDictEntry(dict, "DecodeParms", "DP"));
  if (auto* list = PdfAs<TpdfArray>(filter)) {
    if (list->Count() != 1) return false;
    filter = resolve(list->GetItem(0));
    auto* parmsList = PdfAs<TpdfArray>(parms);
    parms = parmsList && parmsList->Count() > 0 ? resolve(parmsList->GetItem(0)) : parmsList ? nullptr : parms;
  }
  const auto* name = PdfAs<TpdfName>(filter);
  if (!name || (name->Value() != u"DCTDecode" && name->Value() != u"DCT")) return false;
  AParams = PdfAs<TpdfDict>(parms);
  return true;
}

// PdfImageToBitmapHalved's band path; false where it does not apply or the data is refused.
bool HalvedJpeg(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources, int ALevelX, int ALevelY,
                TpdfBitmap& AResult)
{
  if (!AImage || (ALevelX < 1 && ALevelY < 1)) return false;
  TpdfDict* dict = AImage->Dict();
  const int32_t w = RoundedInt(ADocument, PdfDictEntry(dict, "Width", "W"), 0);
  const int32_t h = RoundedInt(ADocument, PdfDictEntry(dict, "Height", "H"), 0);
  if (w <= 0 || h <= 0 || int64_t(w) * h > kPdfImageMaxPixels) return false;
  // Masks and a colour key make pixels see-through, which the halving would average.
  TpdfObject* imageMask = PdfDictEntry(dict, "ImageMask", "IM");
  if (const TpdfBool* im = PdfAs<TpdfBool>(ADocument ? ADocument->Resolve(imageMask) : imageMask); im && im->Value())
    return false;
  if (dict->Get("Mask") || dict->Get("SMask") || !EndsWithDct(ADocument, dict)) return false;
  std::unique_ptr<TpdfColorSpace> space =
    TpdfColorSpace::Load(ADocument, PdfDictEntry(dict, "ColorSpace", "CS"), AResources);
  TpdfArray* decode = ArrayEntry(ADocument, dict, "Decode", "D");
  // Data still in the file is read piecewise as the decoder asks for it; its frame header
  // lies in the first bytes, after the markers before it.
  TpdfDict* inFileParams = nullptr;
  const bool inFile = DctInFile(ADocument, AImage, inFileParams);
  TpdfDecodeResult d;
  int32_t iw = 0, ih = 0, ic = 0;
  bool haveInfo = false;
  if (inFile) {
    constexpr int64_t kHead = 256 * 1024;
    QByteArray head(qsizetype(std::min(kHead, AImage->DataSize())), Qt::Uninitialized);
    head.truncate(qsizetype(AImage->ReadDataPart(0, head.data(), head.size())));
    haveInfo = PdfJpegInfo(head, iw, ih, ic);
    d.ImageParams = inFileParams;
  }
  const bool piecewise = inFile && haveInfo;
  if (!piecewise) {
    d = ADocument ? ADocument->DecodeStream(AImage) : PdfDecodeFilters(AImage);
    if (d.ImageFilter != QLatin1StringView("DCTDecode") && d.ImageFilter != QLatin1StringView("DCT")) return false;
    haveInfo = PdfJpegInfo(d.Data, iw, ih, ic);
  }
  std::optional<THalvingChain> chain;
  int32_t rowWidth = w;
  const int32_t colorTransform = int32_t(IntParam(ADocument, d.ImageParams, "ColorTransform", -1));
  TpdfJpegRowSink sink;
  // Chroma smoothed where the full-size path takes the platform decoder's pixels (the same
  // condition as there), replicated where it takes the own decoder's.
  const bool greyOrColour = haveInfo && (ic == 1 || ic == 3);
  sink.SmoothChroma = colorTransform < 0 && PdfJpegHook() && greyOrColour;
  // Grey and colour samples are averaged in the decoder, before their nearly linear
  // conversion, so only the small image is converted; CMYK's conversion is far from linear.
  // The decoder halves up to three times (a block's eight samples); the chain does the rest.
  const int shrinkX = greyOrColour ? std::min(ALevelX, 3) : 0, shrinkY = greyOrColour ? std::min(ALevelY, 3) : 0;
  sink.ShrinkX = shrinkX;
  sink.ShrinkY = shrinkY;
  sink.Begin = [&](int32_t AWidth, int32_t AHeight, int32_t AComponents) {
    const bool shrunk = (shrinkX > 0 || shrinkY > 0) && (AWidth != w || AHeight != h) && AWidth == w >> shrinkX &&
                        AHeight == h >> shrinkY;
    if ((!shrunk && (AWidth != w || AHeight != h)) || AComponents == 2) return false;
    // Samples of another count than the colour space's read as grey, RGB or CMYK, as above.
    if (AComponents != space->Components())
      space = AComponents == 1 ? TpdfColorSpace::Gray() : AComponents == 4 ? TpdfColorSpace::CMYK() : TpdfColorSpace::RGB();
    chain.emplace(AWidth, AHeight, shrunk ? ALevelX - shrinkX : ALevelX, shrunk ? ALevelY - shrinkY : ALevelY);
    rowWidth = AWidth;
    return true;
  };
  TpdfBitmap band;
  sink.Rows = [&](int32_t, int32_t ARows, const uint8_t* ASamples, int64_t ARowBytes) {
    // A row at a time, so that the converted row is still in the cache when it is halved.
    for (int32_t y = 0; y < ARows; ++y) {
      const QByteArray samples =
        QByteArray::fromRawData(reinterpret_cast<const char*>(ASamples + y * ARowBytes), qsizetype(ARowBytes));
      PdfSamplesToRgba(band, rowWidth, 1, samples, 8, *space, decode, nullptr);
      chain->AddRow(reinterpret_cast<const uint32_t*>(band.Pixels.constData()));
    }
    return true;
  };
  // A file changed under the job fails the read; the caller's full decoding then reports it.
  const TpdfJpegReader read = [&](int64_t AOffset, uint8_t* ABuffer, int64_t ALength) -> int64_t {
    try {
      return AImage->ReadDataPart(AOffset, reinterpret_cast<char*>(ABuffer), ALength);
    } catch (const EpdfError&) {
      return 0;
    }
  };
  const bool decoded = piecewise ? PdfTryDecodeJpegRows(read, AImage->DataSize(), sink, colorTransform)
                                 : PdfTryDecodeJpegRows(d.Data, sink, colorTransform);
  if (!decoded || !chain || !chain->Complete()) return false;
  AResult = chain->Take();
  AResult.FullWidth = w;
  AResult.FullHeight = h;
  AResult.LevelX = ALevelX;
  AResult.LevelY = ALevelY;
  return true;
}

}  // namespace

void PdfPremultiplyRow(const uint8_t* ARgba, uint32_t* AOut, int32_t AWidth)
{
#if defined(__SSE2__)
  // Four pixels a group: an opaque group needs only R and B swapped, any other goes through
  // the plain loop. A group is read whole before it is written, so the row may be AOut.
  constexpr int32_t kGroup = 4;
  const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u)), green = _mm_set1_epi32(0x0000FF00),
                low = _mm_set1_epi32(0x000000FF);
#else
  constexpr int32_t kGroup = 1;
#endif
  int32_t x = 0;
  while (x < AWidth) {
#if defined(__SSE2__)
    if (x + 4 <= AWidth) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARgba + int64_t(x) * 4));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xFFFF) {
        const __m128i rb =
          _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + x),
                         _mm_or_si128(_mm_or_si128(opaque, rb), _mm_and_si128(v, green)));
        x += 4;
        continue;
      }
    }
#endif
    for (const int32_t end = std::min(AWidth, x + kGroup); x < end; ++x) {
      const uint8_t* in = ARgba + int64_t(x) * 4;
      const uint32_t r = in[0], g = in[1], b = in[2], a = in[3];
      if (a == 255)
        AOut[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      else
        AOut[x] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
    }
  }
}

void PdfPremultiplyBitmap(TpdfBitmap& ABitmap)
{
  if (ABitmap.IsStencil || ABitmap.Premultiplied || ABitmap.IsEmpty()) return;
  auto* px = reinterpret_cast<uint8_t*>(ABitmap.Pixels.data());
  const int64_t row = int64_t(ABitmap.Width) * 4;
  for (int32_t y = 0; y < ABitmap.Height; ++y)
    PdfPremultiplyRow(px + y * row, reinterpret_cast<uint32_t*>(px + y * row), ABitmap.Width);
  ABitmap.Premultiplied = true;
}

void PdfHalveRow(const uint32_t* ARow0, const uint32_t* ARow1, int32_t ASrcWidth, bool AHalveX, uint32_t* AOut)
{
  const int32_t step = AHalveX && ASrcWidth > 1 ? 2 : 1;
  const int32_t outWidth = AHalveX ? std::max(1, ASrcWidth / 2) : ASrcWidth;
  int32_t x = 0;
#if defined(__SSE2__)
  // Four output pixels a step; each byte lane on its own in 16 bits, so the rounding is the
  // same as below ((a + b + 1) / 2 where only the rows are averaged).
  if (step == 2) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    auto rows = [&](int32_t AAt, bool AHigh) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARow0 + AAt));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARow1 + AAt));
      return AHigh ? _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero))
                   : _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    };
    for (; x + 4 <= outWidth; x += 4) {
      const __m128i s0 = rows(2 * x, false), s1 = rows(2 * x, true), s2 = rows(2 * x + 4, false),
                    s3 = rows(2 * x + 4, true);
      const __m128i t0 = _mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));
      const __m128i t1 = _mm_add_epi16(_mm_unpacklo_epi64(s2, s3), _mm_unpackhi_epi64(s2, s3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + x),
                       _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(t0, two), 2),
                                        _mm_srli_epi16(_mm_add_epi16(t1, two), 2)));
    }
  } else {
    for (; x + 4 <= outWidth; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + x),
                       _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ARow0 + x)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARow1 + x))));
  }
#endif
  // Four pixels summed two byte lanes at a time in 16-bit halves of a word.
  for (; x < outWidth; ++x) {
    const int32_t x0 = x * step, x1 = x0 + step - 1;
    const uint32_t a = ARow0[x0], b = ARow0[x1], c = ARow1[x0], d = ARow1[x1];
    const uint32_t lo = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + 0x00020002u;
    const uint32_t hi = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                        ((d >> 8) & 0x00FF00FFu) + 0x00020002u;
    AOut[x] = ((lo >> 2) & 0x00FF00FFu) | (((hi >> 2) & 0x00FF00FFu) << 8);
  }
}

TpdfBitmap PdfImageToBitmapHalved(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources, int ALevelX,
                                  int ALevelY)
{
  TpdfBitmap r;
  if (HalvedJpeg(ADocument, AImage, AResources, ALevelX, ALevelY, r)) return r;
  return PdfImageToBitmapReduced(ADocument, AImage, AResources);
}

void PdfSetJpegHook(TpdfJpegHookFunc AHook)
{
  GJpegHook.store(AHook, std::memory_order_release);
}

TpdfJpegHookFunc PdfJpegHook()
{
  return GJpegHook.load(std::memory_order_acquire);
}

TpdfObject* PdfDictEntry(TpdfDict* ADict, QAnyStringView AKey, QAnyStringView AShortKey)
{
  if (!ADict) return nullptr;
  TpdfObject* o = ADict->Get(AKey);
  return o ? o : ADict->Get(AShortKey);
}

TpdfBitmap PdfPlaceholderBitmap(int64_t AWidth, int64_t AHeight)
{
  TpdfBitmap r;
  r.Width = int32_t(std::clamp<int64_t>(AWidth, 1, 64));
  r.Height = int32_t(std::clamp<int64_t>(AHeight, 1, 64));
  r.Pixels = QByteArray(qsizetype(r.Width) * r.Height * 4, char(200));
  for (qsizetype i = 3; i < r.Pixels.size(); i += 4) r.Pixels[i] = char(255);
  r.Placeholder = true;
  return r;
}

TpdfImageData PdfDecodeImageData(TpdfDocument* ADocument, TpdfStream* AImage, int32_t AWidth, int32_t AHeight,
                                 bool AAllowBitmap)
{
  TpdfImageData r;
  TpdfDecodeResult d = ADocument ? ADocument->DecodeStream(AImage) : PdfDecodeFilters(AImage);
  r.Samples = std::move(d.Data);
  const QString& filter = d.ImageFilter;
  if (filter.isEmpty()) return r;
  const QByteArray data = std::exchange(r.Samples, QByteArray());
  if (filter == QLatin1StringView("DCTDecode") || filter == QLatin1StringView("DCT")) {
    DecodeDct(r, data, ADocument, d.ImageParams, AWidth, AHeight, AAllowBitmap);
  } else if (filter == QLatin1StringView("CCITTFaxDecode") || filter == QLatin1StringView("CCF")) {
    r.OneBit = true;
    TpdfDict* p = d.ImageParams;
    // Columns and Rows are bounded by the image's own size. Damaged data keeps the rows decoded
    // before the damage, as viewers show them; refused parameters give no rows at all.
    const bool whole = PdfTryCcittDecode(
        data, int32_t(IntParam(ADocument, p, "K", 0)),
        int32_t(std::clamp<int64_t>(IntParam(ADocument, p, "Columns", AWidth), INT32_MIN, INT32_MAX)),
        int32_t(std::clamp<int64_t>(IntParam(ADocument, p, "Rows", AHeight), INT32_MIN, INT32_MAX)),
        BoolParam(ADocument, p, "BlackIs1", false), BoolParam(ADocument, p, "EncodedByteAlign", false), r.Samples,
        AWidth, AHeight);
    if (!whole && r.Samples.isEmpty()) r.Failed = true;
  } else if (filter == QLatin1StringView("JPXDecode")) {
    TpdfJpxImage jpx;
    if (PdfTryDecodeJpx(data, jpx) && jpx.Width == AWidth && jpx.Height == AHeight && jpx.Components >= 1) {
      r.Components = jpx.Components;
      r.JpxAlpha = std::move(jpx.Alpha);
      r.Samples = std::move(jpx.Samples);
    } else {
      r.Failed = true;
    }
  } else if (filter == QLatin1StringView("JBIG2Decode")) {
    DecodeJbig2(r, data, ADocument, d.ImageParams, AWidth, AHeight);
  } else {
    r.Failed = true;
  }
  return r;
}

void PdfSamplesToRgba(TpdfBitmap& ABitmap, int32_t AWidth, int32_t AHeight, const QByteArray& ASamples,
                      int32_t ABits, const TpdfColorSpace& ASpace, const TpdfObject* ADecode,
                      std::vector<uint16_t>* ARaw)
{
  const int64_t count = int64_t(AWidth) * AHeight;
  ABitmap.Width = AWidth;
  ABitmap.Height = AHeight;
  // Every path below writes every byte; a bitmap of the same size is reused (band by band).
  if (ABitmap.Pixels.size() != count * 4 || !ABitmap.Pixels.isDetached())
    ABitmap.Pixels = QByteArray(qsizetype(count * 4), Qt::Uninitialized);
  const int32_t n = std::max(1, ASpace.Components());
  const int32_t bits = ValidBits(ABits);

  std::vector<double> decode = ASpace.DefaultDecode(bits);
  if (const auto* arr = PdfAs<TpdfArray>(ADecode); arr && arr->Count() >= 2 * n) {
    decode.assign(size_t(2 * n), 0);
    for (int32_t i = 0; i < 2 * n; ++i) decode[size_t(i)] = arr->NumberAt(i, 0);
  }
  if (int64_t(decode.size()) < 2 * n) {
    decode.assign(size_t(2 * n), 0);
    for (int32_t c = 0; c < n; ++c) decode[size_t(2 * c + 1)] = 1;
  }
  const double maxV = double((1u << bits) - 1);
  const int64_t stride = (int64_t(AWidth) * n * bits + 7) / 8;
  const auto* src = reinterpret_cast<const uint8_t*>(ASamples.constData());
  const int64_t srcSize = ASamples.size();
  auto* dst = reinterpret_cast<uint8_t*>(ABitmap.Pixels.data());
  if (ARaw) ARaw->assign(size_t(count * n), 0);

  const bool plainProfile = (!ASpace.HasIcc() || ASpace.IccIsSRgb()) && !PdfPlateActive() && bits == 8;
  const bool identity = std::all_of(decode.begin(), decode.begin() + 2 * n, [&, i = 0](double v) mutable {
    return v == double((i++) & 1);
  });

  if (plainProfile && identity && (ASpace.Kind() == csRGB || ASpace.Kind() == csGray)) {
    const bool rgb = ASpace.Kind() == csRGB;
    for (int32_t y = 0; y < AHeight; ++y) {
      const int64_t rowStart = int64_t(y) * stride;
      uint8_t* out = dst + int64_t(y) * AWidth * 4;
      uint16_t* raw = ARaw ? ARaw->data() + int64_t(y) * AWidth * n : nullptr;
      if (rgb && !raw && rowStart + int64_t(AWidth) * 3 <= srcSize) {
        RgbRowToRgba(src + rowStart, out, AWidth);  // a whole row of data: no checks per pixel
      } else if (rgb) {
        for (int32_t x = 0; x < AWidth; ++x) {
          const int64_t p = rowStart + int64_t(x) * 3;
          const bool have = p + 2 < srcSize;
          // Past the data the samples read as 0.
          out[x * 4] = have ? src[p] : 0;
          out[x * 4 + 1] = have ? src[p + 1] : 0;
          out[x * 4 + 2] = have ? src[p + 2] : 0;
          if (raw && have) {
            raw[x * 3] = src[p];
            raw[x * 3 + 1] = src[p + 1];
            raw[x * 3 + 2] = src[p + 2];
          }
          out[x * 4 + 3] = 255;
        }
      } else if (!raw && rowStart + AWidth <= srcSize) {
        const uint8_t* in = src + rowStart;
        for (int32_t x = 0; x < AWidth; ++x) {
          const uint8_t v = in[x];
          out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = v;
          out[x * 4 + 3] = 255;
        }
      } else {
        for (int32_t x = 0; x < AWidth; ++x) {
          const int64_t p = rowStart + x;
          const uint8_t v = p < srcSize ? src[p] : 0;
          out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = v;
          out[x * 4 + 3] = 255;
          if (raw) raw[x] = v;
        }
      }
    }
    return;
  }

  TSampleReader reader(ASamples, bits);
  if (n == 1 && bits <= 8) {
    const int32_t entries = 1 << bits;
    std::vector<uint8_t> table(size_t(entries) * 3);
    for (int32_t v = 0; v < entries; ++v) {
      const double c = decode[0] + v * (decode[1] - decode[0]) / maxV;
      const TpdfRGB rgb = ASpace.ToRGB(std::span<const double>(&c, 1));
      table[size_t(v) * 3] = ToByte(rgb.R);
      table[size_t(v) * 3 + 1] = ToByte(rgb.G);
      table[size_t(v) * 3 + 2] = ToByte(rgb.B);
    }
    for (int32_t y = 0; y < AHeight; ++y) {
      reader.Seek(int64_t(y) * stride);
      uint8_t* out = dst + int64_t(y) * AWidth * 4;
      uint16_t* raw = ARaw ? ARaw->data() + int64_t(y) * AWidth : nullptr;
      for (int32_t x = 0; x < AWidth; ++x) {
        const uint32_t s = reader.Next();
        std::memcpy(out + x * 4, &table[size_t(s) * 3], 3);
        out[x * 4 + 3] = 255;
        if (raw) raw[x] = uint16_t(s);
      }
    }
    return;
  }

  // General path: every pixel through the colour space; runs of equal samples reuse the
  // previous conversion, which keeps flat areas of CMYK and multi-ink images cheap.
  std::vector<uint32_t> samples(static_cast<size_t>(n)), last(size_t(n), UINT32_MAX);
  std::vector<double> comps(static_cast<size_t>(n));
  uint8_t lastRgb[3] = {0, 0, 0};
  for (int32_t y = 0; y < AHeight; ++y) {
    reader.Seek(int64_t(y) * stride);
    uint8_t* out = dst + int64_t(y) * AWidth * 4;
    uint16_t* raw = ARaw ? ARaw->data() + int64_t(y) * AWidth * n : nullptr;
    for (int32_t x = 0; x < AWidth; ++x) {
      bool same = true;
      for (int32_t c = 0; c < n; ++c) {
        samples[size_t(c)] = reader.Next();
        same = same && samples[size_t(c)] == last[size_t(c)];
        if (raw) raw[x * n + c] = uint16_t(samples[size_t(c)]);
      }
      if (!same) {
        for (int32_t c = 0; c < n; ++c)
          comps[size_t(c)] = decode[size_t(2 * c)] +
                             samples[size_t(c)] * (decode[size_t(2 * c + 1)] - decode[size_t(2 * c)]) / maxV;
        const TpdfRGB rgb = ASpace.ToRGB(comps);
        lastRgb[0] = ToByte(rgb.R);
        lastRgb[1] = ToByte(rgb.G);
        lastRgb[2] = ToByte(rgb.B);
        last = samples;
      }
      std::memcpy(out + x * 4, lastRgb, 3);
      out[x * 4 + 3] = 255;
    }
  }
}

void PdfApplyAlphaPlane(TpdfBitmap& ABitmap, const QByteArray& APlane, int32_t AMaskWidth, int32_t AMaskHeight,
                        bool AInvert)
{
  if (AMaskWidth < 1 || AMaskHeight < 1 || APlane.size() < int64_t(AMaskWidth) * AMaskHeight) return;
  if (ABitmap.IsEmpty()) return;
  const int32_t w = ABitmap.Width, h = ABitmap.Height;
  std::vector<int32_t> xs(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x)
    xs[size_t(x)] = int32_t(std::min<int64_t>(AMaskWidth - 1, int64_t(AMaskWidth) * x / w));
  const auto* plane = reinterpret_cast<const uint8_t*>(APlane.constData());
  auto* px = reinterpret_cast<uint8_t*>(ABitmap.Pixels.data());
  for (int32_t y = 0; y < h; ++y) {
    const int64_t my = std::min<int64_t>(AMaskHeight - 1, int64_t(AMaskHeight) * y / h);
    const uint8_t* row = plane + my * AMaskWidth;
    uint8_t* out = px + int64_t(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t m = row[xs[size_t(x)]];
      if (AInvert) m = 255 - m;
      out[x * 4 + 3] = uint8_t(out[x * 4 + 3] * m / 255);
    }
  }
}

namespace {

// The image samples as a one-byte plane; with AReduce an image over the pixel limit is averaged
// in cells (AWidth and AHeight then give the reduced size), else it gives nothing.
QByteArray DecodeSamples(TpdfDocument* ADocument, TpdfStream* AImage, int32_t& AWidth, int32_t& AHeight, bool AMask,
                         bool AReduce)
{
  TpdfDict* dict = AImage ? AImage->Dict() : nullptr;
  AWidth = RoundedInt(ADocument, PdfDictEntry(dict, "Width", "W"), 0);
  AHeight = RoundedInt(ADocument, PdfDictEntry(dict, "Height", "H"), 0);
  if (AWidth <= 0 || AHeight <= 0 || int64_t(AWidth) * AHeight > kPdfImageMaxReducedPixels) return {};
  int32_t k = ReductionFactor(AWidth, AHeight);
  if (k > 1 && !AReduce) return {};
  const int32_t w2 = (AWidth + k - 1) / k, h2 = (AHeight + k - 1) / k;

  TpdfImageData d = PdfDecodeImageData(ADocument, AImage, AWidth, AHeight, true);
  if (d.Failed) {
    AWidth = w2;
    AHeight = h2;
    return QByteArray(qsizetype(int64_t(w2) * h2), char(255));
  }
  if (d.IsBitmap) {
    // The bitmap's red channel is a sample like any other: it still goes through Decode and,
    // for a stencil, the threshold (white is "not painted"). A platform decoder may have
    // reduced it already; it is taken at the reduced size.
    AWidth = w2;
    AHeight = h2;
    k = 1;
    d.Samples = BitmapToSamples(d.Bitmap, AWidth, AHeight, 1);
    d.Components = 1;
  }
  int32_t bits = AMask ? 1 : ValidBits(RoundedInt(ADocument, PdfDictEntry(dict, "BitsPerComponent", "BPC"), 8));
  if (d.OneBit) bits = 1;
  if (d.Components > 0) bits = 8;
  const int32_t n = std::max(1, d.Components);
  double d0 = 0, d1 = 1;
  if (TpdfArray* decode = ArrayEntry(ADocument, dict, "Decode", "D"); decode && decode->Count() >= 2) {
    const std::vector<double> v = Numbers(ADocument, decode);
    d0 = v[0];
    d1 = v[1];
  }
  const double maxV = double((1u << bits) - 1);
  const int64_t stride = (int64_t(AWidth) * n * bits + 7) / 8;
  QByteArray r(qsizetype(int64_t(w2) * h2), Qt::Uninitialized);
  auto* out = reinterpret_cast<uint8_t*>(r.data());
  TSampleReader reader(d.Samples, bits);
  // One output byte per possible sample value.
  std::vector<uint8_t> table(size_t(1) << bits);
  for (size_t s = 0; s < table.size(); ++s) {
    const double value = d0 + double(s) * (d1 - d0) / maxV;
    table[s] = AMask ? (value < 0.5 ? 255 : 0) : uint8_t(std::clamp(FvRoundHalfEven(value * 255), 0.0, 255.0));
  }
  if (k == 1) {
    for (int32_t y = 0; y < AHeight; ++y) {
      reader.Seek(int64_t(y) * stride);
      for (int32_t x = 0; x < AWidth; ++x) {
        const uint32_t s = reader.Next();
        for (int32_t c = 1; c < n; ++c) reader.Next();
        out[int64_t(y) * AWidth + x] = table[s];
      }
    }
    return r;
  }
  // Averaged row by row into the cells, without a plane of the full size.
  std::vector<uint32_t> sums(size_t(w2), 0);
  for (int32_t y = 0; y < AHeight; ++y) {
    reader.Seek(int64_t(y) * stride);
    for (int32_t x = 0; x < AWidth; ++x) {
      const uint32_t s = reader.Next();
      for (int32_t c = 1; c < n; ++c) reader.Next();
      sums[size_t(x / k)] += table[s];
    }
    if ((y + 1) % k != 0 && y + 1 < AHeight) continue;
    const int32_t rows = y % k + 1;
    for (int32_t c = 0; c < w2; ++c) {
      const uint32_t count = uint32_t(std::min(k, AWidth - c * k) * rows);
      out[int64_t(y / k) * w2 + c] = uint8_t((sums[size_t(c)] + count / 2) / count);
      sums[size_t(c)] = 0;
    }
  }
  AWidth = w2;
  AHeight = h2;
  return r;
}

// The sample rows ATop to ATop + ARows of an image (fewer bytes where the data ends).
using TBandSource = std::function<QByteArray(int32_t ATop, int32_t ARows)>;

// Samples of AWidth x AHeight to RGBA averaged in cells of AFactor, a band of rows at a time
// from ASource, with the colour key applied before averaging.
void SamplesToRgbaReduced(TpdfBitmap& AResult, int32_t AWidth, int32_t AHeight, const TBandSource& ASource,
                          int32_t ABits, const TpdfColorSpace& ASpace, TpdfArray* ADecode,
                          const std::vector<double>* AColorKey, int32_t AFactor)
{
  const int32_t n = std::max(1, ASpace.Components());
  AResult.Width = (AWidth + AFactor - 1) / AFactor;
  AResult.Height = (AHeight + AFactor - 1) / AFactor;
  AResult.Pixels = QByteArray(qsizetype(int64_t(AResult.Width) * AResult.Height * 4), '\0');
  TCellAverager cells(AResult, AWidth, AFactor);
  // Bands of whole cells, about four million pixels each.
  const int32_t band = AFactor * int32_t(std::max<int64_t>(1, (int64_t(1) << 22) / (int64_t(AWidth) * AFactor)));
  std::vector<uint16_t> raw;
  for (int32_t top = 0; top < AHeight; top += band) {
    const int32_t rows = std::min(band, AHeight - top);
    TpdfBitmap rgba;
    PdfSamplesToRgba(rgba, AWidth, rows, ASource(top, rows), ABits, ASpace, ADecode, AColorKey ? &raw : nullptr);
    auto* px = reinterpret_cast<uint8_t*>(rgba.Pixels.data());
    if (AColorKey) {
      const int64_t count = int64_t(AWidth) * rows;
      for (int64_t i = 0; i < count; ++i) {
        bool inside = true;
        for (int32_t c = 0; c < n && inside; ++c) {
          const double v = raw[size_t(i * n + c)];
          inside = (*AColorKey)[size_t(2 * c)] <= v && v <= (*AColorKey)[size_t(2 * c + 1)];
        }
        if (inside) px[i * 4 + 3] = 0;
      }
    }
    for (int32_t y = 0; y < rows; ++y) cells.AddRow(px + int64_t(y) * AWidth * 4);
  }
  cells.Finish();
}

// Inflates a Flate image stream a band of rows at a time, so that an image over the pixel
// limit never lies decoded in memory whole. PNG predictors carry the previous row across
// bands; the TIFF predictor works within a row.
class TFlateBands {
public:
  TFlateBands(const QByteArray& AData, int64_t AStride, int32_t APredictor, int32_t AColors, int32_t ABits,
              int32_t AColumns) :
    FData(AData), FStride(AStride), FPredictor(APredictor), FColors(AColors), FBits(ABits), FColumns(AColumns)
  {
    FOk = inflateInit(&FZ) == Z_OK;
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FData.constData()));
    FZ.avail_in = uInt(std::min<qsizetype>(FData.size(), INT32_MAX));
  }
  ~TFlateBands()
  {
    if (FOk) inflateEnd(&FZ);
  }
  TFlateBands(const TFlateBands&) = delete;
  TFlateBands& operator=(const TFlateBands&) = delete;

  QByteArray Next(int32_t ARows)
  {
    const bool png = FPredictor >= 10;
    const int64_t rowIn = png ? FStride + 1 : FStride;
    QByteArray in = Inflate(rowIn * ARows);
    if (FPredictor < 2) return in;
    if (!png) return PdfPredictorDecode(in, FPredictor, FColors, FBits, FColumns);
    // The previous decoded row goes first, unfiltered, so that Up, Average and Paeth see it.
    const int64_t whole = in.size() / rowIn;
    QByteArray withPrevious(qsizetype(rowIn), '\0');
    if (!FPrevious.isEmpty()) withPrevious.replace(1, FPrevious.size(), FPrevious);
    withPrevious += in.left(qsizetype(whole * rowIn));
    QByteArray out = PdfPredictorDecode(withPrevious, FPredictor, FColors, FBits, FColumns).mid(qsizetype(FStride));
    if (out.size() >= FStride) FPrevious = out.right(qsizetype(FStride));
    return out;
  }

private:
  QByteArray Inflate(int64_t ABytes)
  {
    QByteArray out(qsizetype(ABytes), Qt::Uninitialized);
    int64_t have = 0;
    while (FOk && !FEnd && have < ABytes) {
      FZ.next_out = reinterpret_cast<Bytef*>(out.data() + have);
      FZ.avail_out = uInt(std::min<int64_t>(ABytes - have, INT32_MAX));
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      have = ABytes - FZ.avail_out;
      // Damaged data keeps what came before it, as the whole-stream decoder does.
      if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR) || (rc == Z_BUF_ERROR && FZ.avail_in == 0))
        FEnd = true;
    }
    out.truncate(qsizetype(have));
    return out;
  }

  QByteArray FData;
  int64_t FStride;
  int32_t FPredictor, FColors, FBits, FColumns;
  z_stream FZ{};
  bool FOk = false, FEnd = false;
  QByteArray FPrevious;
};

// The predictor parameters of a stream whose only filter is Flate, or false for any other chain.
bool OnlyFlate(TpdfDocument* ADocument, TpdfStream* AImage, int32_t& APredictor, int32_t& AColors, int32_t& ABits,
               int32_t& AColumns)
{
  TpdfDict* dict = AImage->Dict();
  auto resolve = [&](TpdfObject* AObject) { return ADocument ? ADocument->Resolve(AObject) : AObject; };
  TpdfObject* filter = resolve(PdfDictEntry(dict, "Filter", "F"));
  TpdfObject* parms = resolve(PdfDictEntry(dict, "DecodeParms", "DP"));
  if (auto* list = PdfAs<TpdfArray>(filter); list && list->Count() == 1) {
    filter = resolve(list->GetItem(0));
    if (auto* plist = PdfAs<TpdfArray>(parms)) parms = plist->Count() > 0 ? resolve(plist->GetItem(0)) : nullptr;
  }
  const auto* name = PdfAs<TpdfName>(filter);
  if (!name || (name->Value() != u"FlateDecode" && name->Value() != u"Fl")) return false;
  auto* p = PdfAs<TpdfDict>(parms);
  APredictor = int32_t(IntParam(ADocument, p, "Predictor", 1));
  AColors = int32_t(IntParam(ADocument, p, "Colors", 1));
  ABits = int32_t(IntParam(ADocument, p, "BitsPerComponent", 8));
  AColumns = int32_t(IntParam(ADocument, p, "Columns", 1));
  return APredictor < 2 || APredictor == 2 || (APredictor >= 10 && APredictor <= 15);
}

TpdfBitmap ImageToBitmap(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources, bool AReduce)
{
  TpdfBitmap result;
  if (!AImage) return result;
  TpdfDict* dict = AImage->Dict();
  const int32_t w = RoundedInt(ADocument, PdfDictEntry(dict, "Width", "W"), 0);
  const int32_t h = RoundedInt(ADocument, PdfDictEntry(dict, "Height", "H"), 0);
  if (w <= 0 || h <= 0) return result;
  if (int64_t(w) * h > kPdfImageMaxReducedPixels) return PdfPlaceholderBitmap(w, h);
  const int32_t k = ReductionFactor(w, h);
  if (k > 1 && !AReduce) return PdfPlaceholderBitmap(w, h);
  const int64_t count = int64_t(w) * h;

  auto resolve = [&](TpdfObject* AObject) { return ADocument ? ADocument->Resolve(AObject) : AObject; };
  if (const TpdfBool* im = PdfAs<TpdfBool>(resolve(PdfDictEntry(dict, "ImageMask", "IM"))); im && im->Value()) {
    int32_t mw = 0, mh = 0;
    const QByteArray coverage = DecodeSamples(ADocument, AImage, mw, mh, true, AReduce);
    if (coverage.isEmpty()) return result;
    result.Width = mw;
    result.Height = mh;
    result.IsStencil = true;
    const int64_t covered = int64_t(mw) * mh;
    result.Pixels = QByteArray(qsizetype(covered * 4), '\0');
    auto* px = reinterpret_cast<uint8_t*>(result.Pixels.data());
    for (int64_t i = 0; i < covered; ++i) px[i * 4 + 3] = uint8_t(coverage[qsizetype(i)]);
    return result;
  }

  std::unique_ptr<TpdfColorSpace> space =
    TpdfColorSpace::Load(ADocument, PdfDictEntry(dict, "ColorSpace", "CS"), AResources);
  TpdfArray* decode = ArrayEntry(ADocument, dict, "Decode", "D");
  TpdfArray* colorKey = PdfAs<TpdfArray>(resolve(dict->Get("Mask")));
  const bool allowBitmap = !PdfPlateActive() && (space->Kind() == csGray || space->Kind() == csRGB) &&
                           (!space->HasIcc() || space->IccIsSRgb()) && !decode && !colorKey;
  const int32_t w2 = (w + k - 1) / k, h2 = (h + k - 1) / k;
  int32_t predictor = 1, colors = 1, predictorBits = 8, columns = 1;
  TpdfImageData d;
  if (k > 1 && OnlyFlate(ADocument, AImage, predictor, colors, predictorBits, columns)) {
    // The common scan: inflated band by band, never whole.
    const int32_t bits = ValidBits(RoundedInt(ADocument, PdfDictEntry(dict, "BitsPerComponent", "BPC"), 8));
    const int32_t n = std::max(1, space->Components());
    const int64_t stride = (int64_t(w) * n * bits + 7) / 8;
    TFlateBands bands(AImage->Data(), stride, predictor, colors, predictorBits, columns);
    const bool keyed = colorKey && CountNumbers(ADocument, colorKey) >= 2 * n;
    const std::vector<double> key = keyed ? Numbers(ADocument, colorKey) : std::vector<double>();
    SamplesToRgbaReduced(result, w, h, [&](int32_t, int32_t ARows) { return bands.Next(ARows); }, bits, *space,
                         decode, keyed ? &key : nullptr, k);
  } else {
    d = PdfDecodeImageData(ADocument, AImage, w, h, allowBitmap);
    if (d.Failed) return PdfPlaceholderBitmap(w, h);
  }
  // The size of the samples and the cells they are averaged in; a platform decoder may have
  // reduced an image over the limit already.
  int32_t sw = w, sh = h, factor = k;

  if (!result.IsEmpty()) {
    // Drawn from the streamed bands above.
  } else if (d.IsBitmap && allowBitmap) {
    // A platform decoder that reduced further than the cells keeps its own, smaller size.
    const bool smaller = k > 1 && d.Bitmap.Width <= w2 && d.Bitmap.Height <= h2;
    result = smaller ? std::move(d.Bitmap) : ResizeNearest(d.Bitmap, w2, h2);
  } else {
    if (d.IsBitmap) {
      // The platform decoder's bitmap stands for 8-bit samples, so Decode and the colour key
      // still apply, at the image's own size (or the reduced one).
      sw = w2;
      sh = h2;
      factor = 1;
      d.Components = space->Components() == 1 ? 1 : 3;
      d.Samples = BitmapToSamples(d.Bitmap, sw, sh, d.Components);
    }
    int32_t bits = RoundedInt(ADocument, PdfDictEntry(dict, "BitsPerComponent", "BPC"), 8);
    bits = ValidBits(bits > 31 ? 8 : bits);
    if (d.OneBit) bits = 1;
    if (d.Components > 0) {
      bits = 8;
      if (d.Components != space->Components())
        space = d.Components == 1 ? TpdfColorSpace::Gray()
                                  : d.Components == 4 ? TpdfColorSpace::CMYK() : TpdfColorSpace::RGB();
    }
    const int32_t n = std::max(1, space->Components());
    const bool keyed = colorKey && CountNumbers(ADocument, colorKey) >= 2 * n;
    const std::vector<double> key = keyed ? Numbers(ADocument, colorKey) : std::vector<double>();
    if (factor > 1) {
      const int64_t stride = (int64_t(sw) * n * ValidBits(bits) + 7) / 8;
      const QByteArray& samples = d.Samples;
      auto slice = [&](int32_t ATop, int32_t ARows) {
        const int64_t from = int64_t(ATop) * stride;
        if (from >= samples.size()) return QByteArray();
        return QByteArray::fromRawData(samples.constData() + from,
                                       qsizetype(std::min<int64_t>(int64_t(ARows) * stride, samples.size() - from)));
      };
      SamplesToRgbaReduced(result, sw, sh, slice, bits, *space, decode, keyed ? &key : nullptr, factor);
    } else {
      const int64_t samplesCount = int64_t(sw) * sh;
      std::vector<uint16_t> raw;
      PdfSamplesToRgba(result, sw, sh, d.Samples, bits, *space, decode, colorKey ? &raw : nullptr);
      if (keyed && int64_t(raw.size()) >= samplesCount * n) {
        auto* px = reinterpret_cast<uint8_t*>(result.Pixels.data());
        for (int64_t i = 0; i < samplesCount; ++i) {
          bool inside = true;
          for (int32_t c = 0; c < n && inside; ++c) {
            const double v = raw[size_t(i * n + c)];
            inside = key[size_t(2 * c)] <= v && v <= key[size_t(2 * c + 1)];
          }
          if (inside) px[i * 4 + 3] = 0;
        }
      }
    }
  }

  const TpdfNumber* inData = PdfAs<TpdfNumber>(resolve(dict->Get("SMaskInData")));
  if (!d.JpxAlpha.isEmpty() && inData && inData->Value() > 0 && d.JpxAlpha.size() == count) {
    int32_t aw = w, ah = h;
    const QByteArray alpha = ReducePlane(d.JpxAlpha, aw, ah, k);
    PdfApplyAlphaPlane(result, alpha, aw, ah, false);
  }

  if (TpdfStream* mask = PdfAs<TpdfStream>(resolve(dict->Get("Mask")))) {
    int32_t mw = 0, mh = 0;
    const QByteArray plane = DecodeSamples(ADocument, mask, mw, mh, true, AReduce);
    if (!plane.isEmpty()) PdfApplyAlphaPlane(result, plane, mw, mh, false);
  }
  if (TpdfStream* smask = PdfAs<TpdfStream>(resolve(dict->Get("SMask")))) {
    int32_t mw = 0, mh = 0;
    const QByteArray plane = DecodeSamples(ADocument, smask, mw, mh, false, AReduce);
    if (!plane.isEmpty()) PdfApplyAlphaPlane(result, plane, mw, mh, false);
  }
  return result;
}

}  // namespace

QByteArray PdfDecodeImageSamples(TpdfDocument* ADocument, TpdfStream* AImage, int32_t& AWidth, int32_t& AHeight,
                                 bool AMask)
{
  return DecodeSamples(ADocument, AImage, AWidth, AHeight, AMask, false);
}

TpdfBitmap PdfImageToBitmap(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources)
{
  return ImageToBitmap(ADocument, AImage, AResources, false);
}

TpdfBitmap PdfImageToBitmapReduced(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources)
{
  return ImageToBitmap(ADocument, AImage, AResources, true);
}
