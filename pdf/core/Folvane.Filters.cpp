/*
 * Decodes a stream by running its named filters one after another and stops at the first one it
 * does not handle. PdfDecodeFilters first works out how much a single step may produce and sets
 * that as the thread's limit; TByteBuilder and the predictors check against it, so the decoders
 * need no parameter for it. Flate and LZW results then pass through PdfApplyPredictor. The image
 * ceiling is shared by the whole process and may come from a provider asked on demand, hence the
 * atomics and the mutex. PdfSetStreamData goes the other way, storing new data with matching
 * dictionary entries.
 */
#include "pdf/core/Folvane.Filters.h"

#include "pdf/core/Folvane.Objects.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <zlib.h>

namespace {

std::atomic<int64_t> GMaxImageDecoded{kPdfDefaultMaxImageDecodedSize};
// Not null while a provider still waits to be asked; cleared once its answer is stored or a fixed
// ceiling is set.
std::atomic<int64_t (*)()> GMaxImageProvider{nullptr};
std::mutex GMaxImageProviderMutex;
// Raised by PdfDecodeFilters for the stream it decodes.
thread_local int64_t GDecodeLimit = kPdfMaxDecodedSize;

// The default argument is evaluated at each call, so the message names the limit in force at that
// moment. The chain check passes its own, larger limit.
[[noreturn]] void RaiseTooLarge(int64_t ALimit = GDecodeLimit)
{
  throw EpdfError(FvFormat("Entpackte Daten sind zu groß (mehr als %d MB).", {int(ALimit / (1024 * 1024))}));
}

int64_t ClampCapacity(int64_t AWanted)
{
  // The lower bound keeps the capacity above zero, which the doubling in Grow depends on; the
  // upper one stops a guess made from the input size from reserving more than a step may produce.
  return std::clamp<int64_t>(AWanted, 16, GDecodeLimit);
}

// Colour components of an image's colour space; 4 (the most any process colour space has)
// when it cannot be told.
int64_t Components(TpdfObject* ASpace, const TpdfResolveFunc& AResolve)
{
  auto resolve = [&](TpdfObject* AObject) { return (AResolve && AObject) ? AResolve(AObject) : AObject; };
  ASpace = resolve(ASpace);
  QString family;
  TpdfArray* arr = PdfAs<TpdfArray>(ASpace);
  if (const auto* n = PdfAs<TpdfName>(ASpace)) family = n->Value();
  else if (arr && arr->Count() > 0)
    if (const auto* n = PdfAs<TpdfName>(resolve(arr->GetItem(0)))) family = n->Value();
  // An Indexed image stores one palette index per pixel, so it counts as one component whatever
  // its base space is.
  if (family == u"DeviceGray" || family == u"G" || family == u"CalGray" || family == u"Indexed" || family == u"I" ||
      family == u"Separation")
    return 1;
  if (family == u"DeviceRGB" || family == u"RGB" || family == u"CalRGB" || family == u"Lab") return 3;
  if (family == u"ICCBased" && arr && arr->Count() > 1) {
    TpdfObject* o = resolve(arr->GetItem(1));
    TpdfDict* d = PdfAs<TpdfStream>(o) ? PdfAs<TpdfStream>(o)->Dict() : nullptr;
    // The profile stream's N gives the count; without a usable stream or entry, 4 is assumed. Too
    // high a guess only loosens the limit, while too low a one could reject a valid image.
    const int64_t n = d ? d->IntValue(u"N", 4) : 4;
    return std::clamp<int64_t>(n, 1, 32);
  }
  if (family == u"DeviceN" && arr && arr->Count() > 1)
    if (const auto* names = PdfAs<TpdfArray>(resolve(arr->GetItem(1)))) return std::clamp<int64_t>(names->Count(), 1, 32);
  return 4;
}

// Sets the thread's decode limit for one stream and puts the old one back.
class TLimitScope {
public:
  // The destructor restores the old limit also when a decoder raises. Scopes may nest: a decode
  // started on the same thread from inside AResolve gets its own limit, and the outer one returns
  // afterwards.
  explicit TLimitScope(int64_t ALimit) : FOld(GDecodeLimit) { GDecodeLimit = ALimit; }
  ~TLimitScope() { GDecodeLimit = FOld; }
  TLimitScope(const TLimitScope&) = delete;
  TLimitScope& operator=(const TLimitScope&) = delete;

private:
  int64_t FOld;
};

}  // namespace

int64_t PdfMaxImageDecodedSize()
{
  // The first load spares the lock once no provider is waiting. The second, under the lock, is
  // needed because another thread may have asked the provider in the meantime. The provider runs
  // with the mutex held, so it must not call back into this function or the two setters. If it
  // raises, it stays registered and is asked again next time.
  if (GMaxImageProvider.load()) {
    const std::lock_guard lock(GMaxImageProviderMutex);
    if (int64_t (*provider)() = GMaxImageProvider.load()) {
      // Stored before the provider is cleared: a thread that finds no provider skips the lock and
      // must then already see the new value.
      GMaxImageDecoded = provider();
      GMaxImageProvider = nullptr;
    }
  }
  return std::max(GMaxImageDecoded.load(), kPdfMaxDecodedSize);
}

void PdfSetMaxImageDecodedSize(int64_t ABytes)
{
  // Without the lock, a provider running on another thread could store its answer after this call
  // and overwrite the explicit value.
  const std::lock_guard lock(GMaxImageProviderMutex);
  GMaxImageProvider = nullptr;
  GMaxImageDecoded = ABytes;
}

void PdfSetMaxImageDecodedSizeProvider(int64_t (*AProvider)())
{
  const std::lock_guard lock(GMaxImageProviderMutex);
  GMaxImageProvider = AProvider;
}

int64_t PdfDecodeLimit()
{
  return GDecodeLimit;
}

int64_t PdfStreamDecodeLimit(TpdfStream* AStream, const TpdfResolveFunc& AResolve)
{
  TpdfDict* dict = AStream ? AStream->Dict() : nullptr;
  if (!dict) return kPdfMaxDecodedSize;
  auto resolve = [&](TpdfObject* AObject) { return (AResolve && AObject) ? AResolve(AObject) : AObject; };
  const auto* subtype = PdfAs<TpdfName>(resolve(dict->Get(u"Subtype")));
  if (!subtype || subtype->Value() != u"Image") return kPdfMaxDecodedSize;
  // Looks up the full key first, then the short form used by inline images. Clamping to 0 to 2^30
  // before the conversion keeps negative or huge file values from spoiling the products below.
  auto number = [&](QStringView AKey, QStringView AShort, int64_t ADefault) {
    TpdfObject* o = resolve(dict->Has(AKey) ? dict->Get(AKey) : dict->Get(AShort));
    const auto* n = PdfAs<TpdfNumber>(o);
    return n ? int64_t(std::clamp(n->Value(), 0.0, double(int64_t(1) << 30))) : ADefault;
  };
  const int64_t width = number(u"Width", u"W", 0), height = number(u"Height", u"H", 0);
  const auto* mask = PdfAs<TpdfBool>(resolve(dict->Has(u"ImageMask") ? dict->Get(u"ImageMask") : dict->Get(u"IM")));
  const bool isMask = mask && mask->Value();
  const int64_t bits = isMask ? 1 : std::clamp<int64_t>(number(u"BitsPerComponent", u"BPC", 8), 1, 16);
  const int64_t comps =
      isMask ? 1 : Components(dict->Has(u"ColorSpace") ? dict->Get(u"ColorSpace") : dict->Get(u"CS"), AResolve);
  // Each factor is at most 2^30, 32 or 16: the products fit 64 bits.
  const int64_t rowBytes = (width * comps * bits + 7) / 8;
  int64_t declared = 0;
  // A declared size beyond 64 bits gets the highest limit allowed rather than an error; the
  // decoder raises only if the data really grows that far.
  if (!FvTryMul(rowBytes + 1, height, declared)) return PdfMaxImageDecodedSize();  // + 1: a predictor byte per row
  // Example: 20000 x 20000 RGB at 8 bits has rows of 60000 bytes, so 60001 * 20000 + 4096 =
  // 1200024096 bytes are allowed under the default ceiling. A 1000 x 1000 image stays at the 256
  // MiB floor. PdfMaxImageDecodedSize never returns less than that floor, so the clamp bounds are
  // in order.
  return std::clamp(declared + 4096, kPdfMaxDecodedSize, PdfMaxImageDecodedSize());
}

// ---------------------------------------------------------------- TByteBuilder

void TByteBuilder::Init(int64_t ACapacity)
{
  FCapacity = ClampCapacity(ACapacity);
  // The buffer is not cleared: bytes from FCount on are garbage until they are written and
  // committed.
  FData = QByteArray(qsizetype(FCapacity), Qt::Uninitialized);
  FBuf = FData.data();
  FCount = 0;
}

void TByteBuilder::Grow(int64_t AMore)
{
  // Covers a builder that was never initialised or was emptied by Done.
  if (FCapacity == 0) Init(16);
  if (FCapacity - FCount >= AMore) return;
  const int64_t need = FCount + AMore;
  if (need > GDecodeLimit) RaiseTooLarge();
  int64_t cap = FCapacity;
  while (cap < need) cap *= 2;
  // Doubling may overshoot the limit although the needed size still fits, so the last step is cut
  // to the limit instead of failing.
  cap = std::min(cap, GDecodeLimit);
  FData.resize(qsizetype(cap));
  // The resize may move the buffer. Pointers obtained from Space before this point are invalid
  // afterwards, which is why the decoders fetch a new one for every write.
  FBuf = FData.data();
  FCapacity = cap;
}

QByteArray TByteBuilder::Done()
{
  FData.truncate(qsizetype(FCount));
  // Results are kept (decoded streams, new contents): a buffer sized by a guess gives back
  // what it did not use. Shrinking reallocates in place, without a copy.
  if (FCapacity - FCount > 4096 && FCapacity - FCount > FCount / 8) FData.squeeze();
  QByteArray r = std::move(FData);
  FData = QByteArray();
  FBuf = nullptr;
  FCount = FCapacity = 0;
  return r;
}

// ---------------------------------------------------------------- Flate

namespace {

// Hands zlib the next piece of input once it has used up the last one; pieces fit zlib's
// 32-bit counters.
void FeedZlib(z_stream& z, const uint8_t*& ANext, int64_t& ALeft)
{
  if (z.avail_in != 0 || ALeft <= 0) return;
  const uInt n = uInt(std::min<int64_t>(ALeft, UINT_MAX));
  // The cast is needed because next_in may be declared without const; zlib only reads the input.
  z.next_in = const_cast<Bytef*>(ANext);
  z.avail_in = n;
  ANext += n;
  ALeft -= n;
}

} // namespace

QByteArray PdfInflate(const QByteArray& AData)
{
  if (AData.isEmpty()) return {};
  const auto* in = reinterpret_cast<const uint8_t*>(AData.constData());
  // A zlib header has compression method 8 in its low four bits and, read as a 16-bit big-endian
  // number, is a multiple of 31. Example: 78 9C is 30876 = 31 * 996. Anything else is tried as raw
  // deflate, which the negative window size selects.
  const bool zlibHeader = AData.size() >= 2 && (in[0] & 0x0F) == 8 && ((in[0] << 8) + in[1]) % 31 == 0;
  z_stream z{};
  if (inflateInit2(&z, zlibHeader ? 15 : -15) != Z_OK)
    throw EpdfError(QStringLiteral("zlib: inflateInit fehlgeschlagen."));
  // Frees zlib's state on every way out, including the exception raised by Space.
  struct TEnd { z_stream* Z; ~TEnd() { inflateEnd(Z); } } end{&z};

  TByteBuilder out;
  out.Init(int64_t(AData.size()) * 4);
  const uint8_t* next = in;
  int64_t left = AData.size();
  for (;;) {
    FeedZlib(z, next, left);
    // Inflate straight into the output buffer; past the ceiling Space raises.
    char* dst = out.Space(1);
    // The free room can exceed what zlib's 32-bit avail_out can hold; the rest is offered in the
    // next round.
    const uInt room = uInt(std::min<int64_t>(out.Spare(), UINT_MAX));
    z.next_out = reinterpret_cast<Bytef*>(dst);
    z.avail_out = room;
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Committed before the return code is examined, so bytes written ahead of damaged data or a
    // truncated end are kept.
    out.Commit(int64_t(room - z.avail_out));
    if (rc == Z_STREAM_END) break;
    // zlib could make no progress. With all input used up the stream is truncated and decoding
    // ends; otherwise the next round supplies fresh input or room.
    if (rc == Z_BUF_ERROR) {
      if (z.avail_in == 0 && left == 0) break;
      continue;
    }
    if (rc != Z_OK) break;  // damaged data: keep what came before the damage
  }
  return out.Done();
}

QByteArray PdfDeflate(const QByteArray& AData, int32_t ALevel)
{
  z_stream z{};
  if (deflateInit(&z, ALevel) != Z_OK)
    throw EpdfError(QStringLiteral("zlib: deflateInit fehlgeschlagen."));
  struct TEnd { z_stream* Z; ~TEnd() { deflateEnd(Z); } } end{&z};

  // deflateBound is a safe upper limit, so one pass normally suffices.
  TByteBuilder out;
  out.Init(int64_t(deflateBound(&z, uLong(AData.size()))));
  const uint8_t* next = reinterpret_cast<const uint8_t*>(AData.constData());
  int64_t left = AData.size();
  for (;;) {
    FeedZlib(z, next, left);
    // Asks for at least 64 KiB in each round, so a small input grows the buffer beyond its
    // deflateBound size. The compressed output is held to the thread's limit as well and raises
    // past it.
    char* dst = out.Space(65536);
    const uInt room = uInt(std::min<int64_t>(out.Spare(), UINT_MAX));
    z.next_out = reinterpret_cast<Bytef*>(dst);
    z.avail_out = room;
    // left counts input not yet handed over, so Z_FINISH starts in the round that feeds the last
    // piece and is repeated until zlib reports the end. Empty input finishes at once and still
    // gives a valid zlib stream.
    const int rc = deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
    out.Commit(int64_t(room - z.avail_out));
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw EInternalError(QStringLiteral("zlib: deflate fehlgeschlagen."));
  }
  return out.Done();
}

// ---------------------------------------------------------------- LZW

QByteArray PdfLzwDecode(const QByteArray& AData, int32_t AEarlyChange)
{
  // Each entry is its prefix code plus one byte; strings are written back to front.
  struct TEntry { int16_t Prefix; uint8_t Last; uint8_t First; int32_t Length; };
  static constexpr int kMaxEntries = 4096;
  TEntry table[kMaxEntries];
  // Codes 0 to 255 stand for themselves. Entries 256 (clear) and 257 (end) stay unset; both codes
  // are handled before the table is read.
  for (int i = 0; i < 256; ++i) table[i] = {-1, uint8_t(i), uint8_t(i), 1};

  TByteBuilder out;
  out.Init(int64_t(AData.size()) * 3);
  const auto* in = reinterpret_cast<const uint8_t*>(AData.constData());
  const int64_t totalBits = int64_t(AData.size()) * 8;
  int64_t bitPos = 0;
  int width = 9;
  int nextCode = 258;
  int prev = -1;
  uint32_t acc = 0;
  int accBits = 0;
  int64_t byteIx = 0;

  // Follows the prefix chain from the last byte to the first. The stored length tells where the
  // last byte goes, so the string needs no reversal.
  auto putString = [&](int ACode) {
    const int32_t len = table[ACode].Length;
    char* dst = out.Space(len);
    for (int c = ACode, k = len - 1; k >= 0; --k) {
      dst[k] = char(table[c].Last);
      c = table[c].Prefix;
    }
    out.Commit(len);
  };

  for (;;) {
    // This check also protects the refill below: while width bits remain unread, in[byteIx] stays
    // inside the input.
    if (totalBits - bitPos < width) break;
    while (accBits < width) {
      acc = (acc << 8) | in[byteIx++];
      accBits += 8;
    }
    // The oldest unread bits are the highest of the accBits valid ones. Example: bytes 80 0B give
    // accBits 16 and width 9; 0x800B >> 7 is 256, the clear code, and 7 bits remain for the next
    // code.
    const int code = int((acc >> (accBits - width)) & ((1u << width) - 1));
    accBits -= width;
    bitPos += width;

    if (code == 256) {
      width = 9;
      nextCode = 258;
      prev = -1;
      continue;
    }
    if (code == 257) break;
    // The first code after a start or a clear has no predecessor, so it adds no entry and must be
    // a plain byte.
    if (prev < 0) {
      if (code >= 258) break;
      out.Add(uint8_t(code));
      prev = code;
      continue;
    }
    if (code > nextCode) break;
    // The entry is added before the string is written, because code may be that very entry.
    // Example: codes 65, 258 set entry 258 to "AA" and write "A", then "AA". When the table is
    // full, decoding goes on with the existing entries until a clear code.
    if (nextCode < kMaxEntries) {
      // code == nextCode: the new entry ends with the previous string's own first byte.
      const uint8_t first = code < nextCode ? table[code].First : table[prev].First;
      table[nextCode] = {int16_t(prev), first, table[prev].First, table[prev].Length + 1};
      ++nextCode;
    } else if (code == nextCode) {
      break;  // cannot happen with 12-bit codes; guards the table all the same
    }
    putString(code);
    prev = code;
    // With AEarlyChange 1 the width becomes 10 once nextCode is 511, with 0 once it is 512. The
    // sum is made in 64 bits because AEarlyChange comes from the file.
    if (int64_t(nextCode) + AEarlyChange >= (int64_t(1) << width) && width < 12) ++width;
  }
  return out.Done();
}

// ---------------------------------------------------------------- ASCIIHex, ASCII85, RunLength

QByteArray PdfAsciiHexDecode(const QByteArray& AData)
{
  TByteBuilder out;
  out.Init(int64_t(AData.size()) / 2 + 1);
  int high = -1;
  for (const char ch : AData) {
    if (ch == '>') break;
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.Add(uint8_t(high * 16 + v));
      high = -1;
    }
  }
  // A digit left without a partner counts as the high half: a final 7 gives 0x70.
  if (high >= 0) out.Add(uint8_t(high * 16));
  return out.Done();
}

QByteArray PdfAscii85Decode(const QByteArray& AData)
{
  TByteBuilder out;
  out.Init(AData.size());
  const char* p = AData.constData();
  const char* end = p + AData.size();
  // Without this skip the '<' would count as a digit and the '~' would end the decoding at once.
  if (AData.size() >= 2 && p[0] == '<' && p[1] == '~') p += 2;
  uint64_t value = 0;
  int digits = 0;
  auto put = [&](uint32_t AValue, int ACount) {
    const uint8_t b[4] = {uint8_t(AValue >> 24), uint8_t(AValue >> 16), uint8_t(AValue >> 8), uint8_t(AValue)};
    out.AddBytes(reinterpret_cast<const char*>(b), ACount);
  };
  for (; p < end; ++p) {
    const uint8_t ch = uint8_t(*p);
    if (ch == '~') break;
    if (ch == 0 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 32) continue;
    if (ch == 'z') {
      // 'z' stands for four zero bytes only between groups; inside a group it is ignored.
      if (digits == 0) put(0, 4);
      continue;
    }
    if (ch < '!' || ch > 'u') continue;
    value = value * 85 + (ch - '!');
    if (++digits == 5) {
      put(uint32_t(value), 4);  // modulo 2^32
      value = 0;
      digits = 0;
    }
  }
  // A last group of n digits gives n - 1 bytes; a single digit gives none. Padding with the
  // highest digit, 84, makes up for the digits cut off. Example: "5l" is 20, 75 and padded becomes
  // 1090685999, whose top byte is 0x41, "A".
  if (digits >= 2) {
    for (int k = digits; k < 5; ++k) value = value * 85 + 84;
    put(uint32_t(value), digits - 1);
  }
  return out.Done();
}

QByteArray PdfRunLengthDecode(const QByteArray& AData)
{
  TByteBuilder out;
  out.Init(int64_t(AData.size()) * 2);
  const auto* p = reinterpret_cast<const uint8_t*>(AData.constData());
  const int64_t n = AData.size();
  int64_t i = 0;
  while (i < n) {
    const int len = p[i++];
    if (len == 128) break;
    if (len < 128) {
      // A length byte of 0 to 127 announces one byte more than its value; a run cut off by the end
      // of the input gives what is there.
      const int64_t count = std::min<int64_t>(len + 1, n - i);
      out.AddBytes(reinterpret_cast<const char*>(p + i), count);
      i += count;
    } else {
      if (i >= n) break;
      // Lengths 129 to 255 repeat the next byte 128 down to 2 times; 253 gives 4 copies.
      const int count = 257 - len;
      char* dst = out.Space(count);
      std::memset(dst, p[i], size_t(count));
      out.Commit(count);
      ++i;
    }
  }
  return out.Done();
}

// ---------------------------------------------------------------- predictors

namespace {

// Reads ABits bits from the highest bit of each byte downwards. A sample may cross a byte border:
// 3 bits at position 6 take the last two bits of one byte and the first of the next.
uint32_t GetBits(const uint8_t* ARow, int64_t ABitPos, int ABits)
{
  uint32_t v = 0;
  for (int k = 0; k < ABits; ++k) {
    const int64_t b = ABitPos + k;
    v = (v << 1) | ((ARow[b >> 3] >> (7 - (b & 7))) & 1u);
  }
  return v;
}

void SetBits(uint8_t* ARow, int64_t ABitPos, int ABits, uint32_t AValue)
{
  for (int k = 0; k < ABits; ++k) {
    const int64_t b = ABitPos + k;
    const uint8_t mask = uint8_t(0x80u >> (b & 7));
    if ((AValue >> (ABits - 1 - k)) & 1u) ARow[b >> 3] |= mask;
    else ARow[b >> 3] &= uint8_t(~mask);
  }
}

QByteArray TiffPredictorDecode(const QByteArray& AData, int64_t AColors, int ABits, int64_t ARowBytes, int64_t AColumns)
{
  QByteArray r = AData;
  if (ABits > 8 && ABits != 16) return r;
  // Only whole rows are processed; a partial row at the end is returned as it came.
  const int64_t rows = r.size() / ARowBytes;
  if (rows == 0) return r;
  // data() detaches the copy here, so the bytes of AData stay untouched.
  auto* data = reinterpret_cast<uint8_t*>(r.data());
  for (int64_t row = 0; row < rows; ++row) {
    uint8_t* p = data + row * ARowBytes;
    if (ABits == 8) {
      // Must run left to right: each sample adds the already restored sample of the same colour,
      // AColors places before it. The first pixel is stored as it is.
      for (int64_t i = AColors; i < ARowBytes; ++i) p[i] = uint8_t(p[i] + p[i - AColors]);
    } else if (ABits == 16) {
      const int64_t samples = ARowBytes / 2;
      for (int64_t s = AColors; s < samples; ++s) {
        const uint32_t left = (uint32_t(p[2 * (s - AColors)]) << 8) | p[2 * (s - AColors) + 1];
        const uint32_t cur = (uint32_t(p[2 * s]) << 8) | p[2 * s + 1];
        const uint32_t v = (cur + left) & 0xFFFF;
        p[2 * s] = uint8_t(v >> 8);
        p[2 * s + 1] = uint8_t(v);
      }
    } else {
      // Packed samples (PDF allows 1, 2 and 4; 3, 5, 6 and 7 are handled alike).
      const int64_t samples = AColumns * AColors;
      const uint32_t mask = (1u << ABits) - 1;
      for (int64_t s = AColors; s < samples; ++s) {
        const uint32_t v = (GetBits(p, s * ABits, ABits) + GetBits(p, (s - AColors) * ABits, ABits)) & mask;
        SetBits(p, s * ABits, ABits, v);
      }
    }
  }
  return r;
}

QByteArray PngPredictorDecode(const QByteArray& AData, int64_t APixelBytes, int64_t ARowBytes)
{
  const int64_t stride = ARowBytes + 1;
  // Each row is preceded by its filter byte. Rounding up counts a cut last row, so its filter byte
  // at in[src] always exists.
  const int64_t rows = (int64_t(AData.size()) + stride - 1) / stride;
  int64_t total = 0;
  if (!FvTryMul(rows, ARowBytes, total) || total > GDecodeLimit) RaiseTooLarge();
  QByteArray r(qsizetype(total), '\0');
  auto* out = reinterpret_cast<uint8_t*>(r.data());
  const auto* in = reinterpret_cast<const uint8_t*>(AData.constData());
  const int64_t inSize = AData.size();
  const uint8_t* up = nullptr;  // the row above; none for the first row (zeros)
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t src = row * stride;
    // The filter byte of the row decides, not the Predictor value, so all PNG predictor numbers
    // decode alike.
    const int filter = in[src];
    uint8_t* cur = out + row * ARowBytes;
    const int64_t avail = std::min(ARowBytes, inSize - src - 1);
    if (avail > 0) std::memcpy(cur, in + src + 1, size_t(avail));  // a short last row stays zero-padded
    const int64_t bpp = std::min(APixelBytes, ARowBytes);
    switch (filter) {
      case 1:  // Sub
        for (int64_t i = bpp; i < ARowBytes; ++i) cur[i] = uint8_t(cur[i] + cur[i - bpp]);
        break;
      case 2:  // Up
        if (up)
          for (int64_t i = 0; i < ARowBytes; ++i) cur[i] = uint8_t(cur[i] + up[i]);
        break;
      case 3:  // Average
        for (int64_t i = 0; i < ARowBytes; ++i) {
          const int left = i >= bpp ? cur[i - bpp] : 0;
          const int above = up ? up[i] : 0;
          // The sum is formed in int, so two neighbours of 255 average to 255 without wrapping;
          // only the final addition wraps to 8 bits.
          cur[i] = uint8_t(cur[i] + ((left + above) >> 1));
        }
        break;
      case 4:  // Paeth
        for (int64_t i = 0; i < ARowBytes; ++i) {
          const int a = i >= bpp ? cur[i - bpp] : 0;
          const int b = up ? up[i] : 0;
          const int c = (up && i >= bpp) ? up[i - bpp] : 0;
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Picks the neighbour closest to a + b - c, ties going to a, then b. Example: a 10, b
          // 20, c 15 gives p 15 with distances 5, 5, 0, so c is chosen.
          const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          cur[i] = uint8_t(cur[i] + pred);
        }
        break;
      default:  // None and unknown filter bytes
        break;
    }
    // The next row needs this one in its decoded form, so rows cannot be processed out of order.
    up = cur;
  }
  return r;
}

}  // namespace

QByteArray PdfPredictorDecode(const QByteArray& AData, int32_t APredictor, int32_t AColors,
                              int32_t ABitsPerComponent, int32_t AColumns)
{
  if (APredictor <= 1) return AData;
  const int64_t colors = AColors < 1 ? 1 : AColors;
  const int64_t bits = ABitsPerComponent < 1 ? 8 : ABitsPerComponent;
  const int64_t columns = AColumns < 1 ? 1 : AColumns;
  // Sizes from file data: computed in 64 bits; beyond the ceiling no output can be built.
  int64_t pixelBits = 0, rowBits = 0;
  if (!FvTryMul(colors, bits, pixelBits) || !FvTryMul(pixelBits, columns, rowBits) ||
      rowBits / 8 > GDecodeLimit) {
    if (AData.isEmpty() || APredictor == 2) return AData;  // no whole row: nothing changes
    RaiseTooLarge();
  }
  // Example: 3 colours of 8 bits and 100 columns give 3 bytes per pixel and 300 per row. One
  // colour of 1 bit and 10 columns gives 1 and 2: PNG filters look back at least one whole byte.
  const int64_t pixelBytes = std::max<int64_t>(1, (pixelBits + 7) / 8);
  const int64_t rowBytes = (rowBits + 7) / 8;
  if (APredictor == 2) return TiffPredictorDecode(AData, colors, int(std::min<int64_t>(bits, 64)), rowBytes, columns);
  return PngPredictorDecode(AData, pixelBytes, rowBytes);
}

// ---------------------------------------------------------------- chain

namespace {

int32_t ParamInt(const TpdfDict* AParams, const char* AKey, int32_t ADefault)
{
  const int64_t v = AParams->IntValue(QLatin1StringView(AKey), ADefault);
  // Clamped rather than cut: 2^40 becomes INT32_MAX, where a plain conversion would give 0.
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

QByteArray PdfApplyPredictor(const QByteArray& AData, const TpdfDict* AParams)
{
  if (!AParams) return AData;
  const int32_t predictor = ParamInt(AParams, "Predictor", 1);
  if (predictor <= 1) return AData;
  return PdfPredictorDecode(AData, predictor, ParamInt(AParams, "Colors", 1),
                            ParamInt(AParams, "BitsPerComponent", 8), ParamInt(AParams, "Columns", 1));
}

TpdfDecodeResult PdfDecodeFilters(TpdfStream* AStream, const TpdfResolveFunc& AResolve)
{
  // Must stand before chainLimit and every decoder call, since both read GDecodeLimit.
  const TLimitScope scope(PdfStreamDecodeLimit(AStream, AResolve));
  const int64_t chainLimit = 4 * GDecodeLimit;
  TpdfDecodeResult r;
  r.Data = AStream->Data();
  TpdfDict* dict = AStream->Dict();
  auto resolve = [&](TpdfObject* AObject) { return (AResolve && AObject) ? AResolve(AObject) : AObject; };

  TpdfObject* filterObj = dict->Has(u"Filter") ? dict->Get(u"Filter") : dict->Get(u"F");
  TpdfObject* paramObj = dict->Has(u"DecodeParms") ? dict->Get(u"DecodeParms") : dict->Get(u"DP");
  filterObj = resolve(filterObj);
  paramObj = resolve(paramObj);

  std::vector<TpdfObject*> filters;
  if (PdfAs<TpdfName>(filterObj)) {
    filters.push_back(filterObj);
  } else if (auto* arr = PdfAs<TpdfArray>(filterObj)) {
    for (int32_t i = 0; i < arr->Count(); ++i) filters.push_back(resolve(arr->GetItem(i)));
  }
  std::vector<TpdfObject*> params;
  if (PdfAs<TpdfDict>(paramObj)) {
    params.push_back(paramObj);
  } else if (auto* arr = PdfAs<TpdfArray>(paramObj)) {
    for (int32_t i = 0; i < arr->Count(); ++i) params.push_back(resolve(arr->GetItem(i)));
  }

  int64_t produced = 0;
  for (size_t i = 0; i < filters.size(); ++i) {
    const auto* nameObj = PdfAs<TpdfName>(filters[i]);
    // Skipped without removing the entry, so the later filters keep the parameters at their own
    // index.
    if (!nameObj) continue;
    TpdfDict* parms = i < params.size() ? PdfAs<TpdfDict>(params[i]) : nullptr;
    const QString& name = nameObj->Value();
    if (name == u"FlateDecode" || name == u"Fl") {
      r.Data = PdfApplyPredictor(PdfInflate(r.Data), parms);
    } else if (name == u"LZWDecode" || name == u"LZW") {
      if (parms) {
        const int32_t early = ParamInt(parms, "EarlyChange", 1);
        r.Data = PdfApplyPredictor(PdfLzwDecode(r.Data, early), parms);
      } else {
        r.Data = PdfLzwDecode(r.Data, 1);
      }
    } else if (name == u"ASCIIHexDecode" || name == u"AHx") {
      r.Data = PdfAsciiHexDecode(r.Data);
    } else if (name == u"ASCII85Decode" || name == u"A85") {
      r.Data = PdfAscii85Decode(r.Data);
    } else if (name == u"RunLengthDecode" || name == u"RL") {
      r.Data = PdfRunLengthDecode(r.Data);
    } else if (name == u"Crypt") {
      continue;  // decryption is the document's job, before the chain
    } else {
      // Data now holds the input of this filter; it and the filters after it are left to the
      // caller.
      r.ImageFilter = name;
      r.ImageParams = parms;
      break;
    }
    // Counts the size after the predictor. With a limit of 256 MiB, four full steps still pass and
    // further output raises.
    produced += r.Data.size();
    if (produced > chainLimit) RaiseTooLarge(chainLimit);
  }
  return r;
}

QByteArray PdfDecodeStreamData(TpdfStream* AStream, const TpdfResolveFunc& AResolve)
{
  return PdfDecodeFilters(AStream, AResolve).Data;
}

void PdfSetStreamData(TpdfStream* AStream, const QByteArray& AData, bool ACompress)
{
  TpdfDict* dict = AStream->Dict();
  dict->Remove(u"Filter");
  dict->Remove(u"DecodeParms");
  dict->Remove(u"DL");
  if (ACompress) {
    AStream->SetData(PdfDeflate(AData, 6));
    dict->PutName(QStringLiteral("Filter"), QStringLiteral("FlateDecode"));
  } else {
    AStream->SetData(AData);
  }
  // Read back after SetData, so with ACompress the length is that of the compressed bytes.
  dict->PutInt(QStringLiteral("Length"), AStream->Data().size());
}
