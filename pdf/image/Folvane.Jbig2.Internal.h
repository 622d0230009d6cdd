#pragma once
// Building blocks of the JBIG2 decoder, shared by its source files (segments and generic
// regions, Huffman tables, symbols and text, patterns and halftones) and by its tests. Not
// for use elsewhere: PdfDecodeJbig2 in Folvane.Jbig2.h is the entry point.
//
// Bitmaps hold one byte per pixel (1 black). Everything here belongs to one decoding and one
// thread; only the standard Huffman tables are shared (read-only once built). Errors raise
// EpdfJbig2Error.

#include "pdf/image/Folvane.Jbig2.h"
#include "pdf/image/Folvane.Mq.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

// Largest bitmap (pixels) any segment may ask for.
constexpr int64_t kJbig2MaxPixels = 400000000;
// Work of one decoding, counted in pixels decoded, copied or composed plus one per coded item:
// room for a largest page with a region and a refinement of it, far beyond any real page.
constexpr int64_t kJbig2MaxWork = 6 * kJbig2MaxPixels;
// The budget a decoding actually gets is sized from the page it can show: this many units per
// page pixel (the page, an immediate region placed on it and a refinement of the whole page
// take six) plus a fixed part for tiny pages.
constexpr int64_t kJbig2WorkPerPagePixel = 6;
constexpr int64_t kJbig2BaseWork = int64_t(1) << 22;
// Symbols of one dictionary or one text region (the identifier contexts grow with 2^bits).
constexpr int64_t kJbig2MaxSymbols = int64_t(1) << 20;
// Patterns of one pattern dictionary.
constexpr int64_t kJbig2MaxPatterns = int64_t(1) << 16;
// Lines of one user Huffman table.
constexpr int32_t kJbig2MaxTableLines = 1 << 16;
// Height classes of one symbol dictionary that end before their first symbol.
constexpr int32_t kJbig2MaxEmptyClasses = 4096;

[[noreturn]] void Jbig2Fail(const char* AMessage);

// The work budget of one decoding; Spend raises when it is used up.
struct TJb2Work {
  int64_t Left = kJbig2MaxWork;
  void Spend(int64_t AUnits)
  {
    Left -= AUnits;
    if (Left < 0) Jbig2Fail("JBIG2: Arbeitsgrenze überschritten");
  }
  // The work of a bitmap of AW x AH pixels; a size no bitmap may have fails as such first.
  void SpendBitmap(int64_t AW, int64_t AH)
  {
    if (AW < 0 || AH < 0 || AW > kJbig2MaxPixels || AH > kJbig2MaxPixels ||
        AW * AH > kJbig2MaxPixels)
      Jbig2Fail("JBIG2: ungültige Bitmapgröße");
    // Rows are charged as well: a bitmap of no width still walks its rows.
    Spend(AW * AH + AH + 1);
  }
};

// The pixel bytes of a bitmap: a QByteArray, so that a finished page is handed out without a
// copy, with the handful of vector-like operations the decoder uses.
class TJb2Pixels {
public:
  TJb2Pixels() = default;
  TJb2Pixels(std::initializer_list<uint8_t> AList)
    : FBytes(reinterpret_cast<const char*>(AList.begin()), qsizetype(AList.size())) {}
  TJb2Pixels& operator=(const std::vector<uint8_t>& AOther)
  {
    FBytes = QByteArray(reinterpret_cast<const char*>(AOther.data()), qsizetype(AOther.size()));
    return *this;
  }
  void assign(size_t ASize, uint8_t AFill) { FBytes = QByteArray(qsizetype(ASize), char(AFill)); }
  size_t size() const { return size_t(FBytes.size()); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(FBytes.data()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(FBytes.constData()); }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  uint8_t& operator[](size_t AIndex) { return data()[AIndex]; }
  uint8_t operator[](size_t AIndex) const { return data()[AIndex]; }
  operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
  bool operator==(const std::vector<uint8_t>& AOther) const
  {
    return size() == AOther.size() && std::equal(begin(), end(), AOther.begin());
  }
  // The bytes themselves, given away.
  QByteArray Take() { return std::move(FBytes); }

private:
  QByteArray FBytes;
};

class TJb2Bits {
public:
  int32_t W = 0;
  int32_t H = 0;
  TJb2Pixels D;

  // Raises "ungültige Bitmapgröße" for a negative size or more than kJbig2MaxPixels pixels.
  TJb2Bits(int64_t AW, int64_t AH, int32_t AFill);

  uint8_t Get(int64_t AX, int64_t AY) const
  {
    return AX >= 0 && AY >= 0 && AX < W && AY < H ? D[size_t(AY * W + AX)] : 0;
  }
  void Put(int64_t AX, int64_t AY, int32_t AV)
  {
    if (AX >= 0 && AY >= 0 && AX < W && AY < H) D[size_t(AY * W + AX)] = uint8_t(AV);
  }
  uint8_t* Row(int32_t AY) { return D.data() + size_t(AY) * size_t(W); }
  const uint8_t* Row(int32_t AY) const { return D.data() + size_t(AY) * size_t(W); }
  int64_t Size() const { return int64_t(W) * H; }

  // Combines ASrc placed at (AX, AY) into this bitmap: 0 OR, 1 AND, 2 XOR, 3 XNOR, else REPLACE.
  void Compose(const TJb2Bits* ASrc, int64_t AX, int64_t AY, int32_t AOp);
  std::unique_ptr<TJb2Bits> SubRect(int64_t AX, int64_t AY, int64_t AW, int64_t AH) const;
  std::unique_ptr<TJb2Bits> Clone() const;
};

// ARows rows of AN pixels of ASrc combined into ADst by AOp8, eight pixels at a time: glyph
// rows are short, and a byte loop spends more on its set-up than on them. With AOverlap
// (an operation that may meet a pixel twice) a row's last pixels are one more word
// overlapping the ones before instead of a loop over the rest.
template <typename TOp>
inline void Jbig2CombineRowsWith(uint8_t* ADst, size_t ADstStride, const uint8_t* ASrc, size_t ASrcStride,
                                 size_t AN, int64_t ARows, bool AOverlap, TOp AOp8)
{
  auto word = [&](uint8_t* d, const uint8_t* s) {
    uint64_t a, b;
    std::memcpy(&a, d, 8);
    std::memcpy(&b, s, 8);
    a = AOp8(a, b);
    std::memcpy(d, &a, 8);
  };
  auto half = [&](uint8_t* d, const uint8_t* s) {
    uint32_t a, b;
    std::memcpy(&a, d, 4);
    std::memcpy(&b, s, 4);
    a = uint32_t(AOp8(uint64_t(a), uint64_t(b)));
    std::memcpy(d, &a, 4);
  };
  for (int64_t r = 0; r < ARows; ++r, ADst += ADstStride, ASrc += ASrcStride) {
    size_t i = 0;
    for (; i + 8 <= AN; i += 8) word(ADst + i, ASrc + i);
    if (i == AN) continue;
    if (AOverlap && AN >= 8) {
      word(ADst + AN - 8, ASrc + AN - 8);
    } else if (AOverlap && AN >= 4) {
      half(ADst, ASrc);
      half(ADst + AN - 4, ASrc + AN - 4);
    } else {
      for (; i < AN; ++i) ADst[i] = uint8_t(AOp8(uint64_t(ADst[i]), uint64_t(ASrc[i])));
    }
  }
}

// Combines ARows rows of AN pixels of ASrc into ADst: 0 OR, 1 AND, 2 XOR, 3 XNOR, else REPLACE.
inline void Jbig2CombineRows(uint8_t* ADst, size_t ADstStride, const uint8_t* ASrc, size_t ASrcStride,
                             size_t AN, int64_t ARows, int32_t AOp)
{
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  switch (AOp) {
    case 0:
      Jbig2CombineRowsWith(ADst, ADstStride, ASrc, ASrcStride, AN, ARows, true,
                           [](uint64_t a, uint64_t b) { return a | b; });
      break;
    case 1:
      Jbig2CombineRowsWith(ADst, ADstStride, ASrc, ASrcStride, AN, ARows, true,
                           [](uint64_t a, uint64_t b) { return a & b; });
      break;
    case 2:
      Jbig2CombineRowsWith(ADst, ADstStride, ASrc, ASrcStride, AN, ARows, false,
                           [](uint64_t a, uint64_t b) { return a ^ b; });
      break;
    case 3:
      // Pixels are 0 or 1: flipping bit 0 of each byte is 1 - (d ^ s).
      Jbig2CombineRowsWith(ADst, ADstStride, ASrc, ASrcStride, AN, ARows, false,
                           [](uint64_t a, uint64_t b) { return (a ^ b) ^ kOnes; });
      break;
    default:
      for (int64_t r = 0; r < ARows; ++r, ADst += ADstStride, ASrc += ASrcStride)
        std::memcpy(ADst, ASrc, AN);
      break;
  }
}

// Big-endian reading over Data[Pos, Stop). Byte reads raise "Daten zu kurz" at the end; bit
// reading past the end yields zeros (Overrun then tells).
struct TJb2Reader {
  QByteArray Data;
  int32_t Pos = 0;
  int32_t Stop = 0;
  uint32_t BitBuf = 0;
  uint32_t BitCnt = 0;

  TJb2Reader(const QByteArray& AData, int32_t APos, int32_t AStop);
  uint32_t U8();
  uint32_t U16();
  uint32_t U32();
  int32_t S32() { return int32_t(U32()); }
  int32_t S8() { return int32_t(int8_t(uint8_t(U8()))); }
  uint32_t Bit();
  uint32_t Bits(int32_t AN);  // AN <= 32
  void AlignByte() { BitCnt = 0; }
  // Moves the byte position by AN (clamped just past the end).
  void Skip(int64_t AN);
  bool Overrun() const { return Pos > Stop; }
  int32_t Left() const { return Pos < Stop ? Stop - Pos : 0; }
};

struct TJb2At {
  int32_t X = 0;
  int32_t Y = 0;
};

struct TJb2Arith {
  TpdfMqDecoder Mq;
  void Init(const QByteArray& AData, int32_t AStart, int32_t ALen) { Mq.Init(AData, AStart, ALen); }
  int32_t Decode(uint8_t& ACx) { return Mq.Decode(ACx); }
};

// ---- Huffman tables and integer decoders --------------------------------------------------

struct TJb2HLine {
  int32_t PrefLen = 0;
  int32_t RangeLen = 0;
  int64_t RangeLow = 0;
  int32_t Kind = 0;  // 0 ordinary, 1 lower range, 2 upper range, 3 out-of-band
  int32_t Code = 0;
};

class TJb2HTable {
public:
  std::vector<TJb2HLine> Lines;
  bool HasOob = false;

  // Assigns the canonical prefix codes and builds the look-up.
  void Assign();
  // One value; false for OOB (AValue 0). Raises "ungültiger Huffman-Code" after 32 bits
  // without a match.
  bool Decode(TJb2Reader& R, int64_t& AValue) const;
  bool DecodeInt(TJb2Reader& R, int32_t& AValue) const;

  // A table of ACount lines whose codes are the line index in ALen bits (the symbol
  // identifiers of a Huffman-coded aggregation), held without one line per code.
  static std::unique_ptr<TJb2HTable> Identity(int32_t ACount, int32_t ALen);

private:
  // Codes of prefix length L are FFirst[L] .. FFirst[L] + FCount[L] - 1, for the lines
  // FOrder[FStart[L] ..] in table order.
  uint64_t FFirst[33] = {};
  int32_t FCount[33] = {};
  int32_t FStart[33] = {};
  std::vector<int32_t> FOrder;
  int32_t FIdentityLen = 0;  // > 0: an identity table
};

// Table B.N (1..15) of the standard, built once and shared.
const TJb2HTable* StandardTable(int32_t AN);
// A user table from the data of a tables segment.
std::unique_ptr<TJb2HTable> ReadCodeTableData(TJb2Reader& R, TJb2Work& AWork);

// The contexts of one arithmetic integer-decoding procedure (IAx).
struct TJb2IntDec {
  uint8_t Ctx[512] = {};
  void Reset();
  bool Decode(TJb2Arith& A, int32_t& AValue);
};

// The symbol identifier decoding procedure (IAID) for ALen-bit codes.
struct TJb2IdDec {
  std::vector<uint8_t> Ctx;
  int32_t Len = 0;
  explicit TJb2IdDec(int32_t ALen);
  int32_t Decode(TJb2Arith& A);
};

// ---- segments ------------------------------------------------------------------------------

struct TJb2Segment {
  uint32_t Number = 0;
  uint32_t Kind = 0;
  uint32_t Page = 0;
  std::vector<uint32_t> Refs;
  int32_t DataStart = 0;
  int32_t DataLen = 0;
  QByteArray Data;
  std::vector<std::unique_ptr<TJb2Bits>> Symbols;
  std::vector<std::unique_ptr<TJb2Bits>> Patterns;
  std::unique_ptr<TJb2HTable> Table;
  std::unique_ptr<TJb2Bits> Region;
  int32_t RegionX = 0;
  int32_t RegionY = 0;
  std::vector<uint8_t> GbCtx;
  std::vector<uint8_t> GrCtx;
};

struct TJb2RegionInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t CombOp = 0;
};

// ---- region decoding procedures ------------------------------------------------------------

// Generic region with arithmetic coding: template 0..3, AAt the AT pixels (4 for template 0,
// else 1), ASkip an optional bitmap of pixels left 0 undecoded. ACtx is enlarged as needed.
std::unique_ptr<TJb2Bits> DecodeGeneric(TJb2Arith& A, std::vector<uint8_t>& ACtx, int64_t AW, int64_t AH,
                                     int32_t ATemplate, bool ATpgdon, const TJb2At* AAt,
                                     const TJb2Bits* ASkip, TJb2Work& AWork);
// Generic region with MMR coding of AData[AStart, AEnd); AConsumed is the bytes used.
std::unique_ptr<TJb2Bits> DecodeGenericMmr(const QByteArray& AData, int32_t AStart, int32_t AEnd,
                                        int64_t AW, int64_t AH, int32_t& AConsumed, TJb2Work& AWork);
// Generic refinement region (template 0 or 1, AAt two pairs) against AReference.
std::unique_ptr<TJb2Bits> DecodeRefinement(TJb2Arith& A, std::vector<uint8_t>& ACtx, int64_t AW,
                                        int64_t AH, int32_t ATemplate, const TJb2Bits& AReference,
                                        int32_t ADx, int32_t ADy, bool ATpgron, const TJb2At* AAt,
                                        TJb2Work& AWork);

// ---- text regions --------------------------------------------------------------------------

struct TJb2TextCtx {
  TJb2IntDec IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY;
  TJb2IdDec IAID;
  std::vector<uint8_t> GrCtx;
  explicit TJb2TextCtx(int32_t ACodeLen) : IAID(ACodeLen) {}
};

struct TJb2TextParams {
  bool Huff = false;
  bool Refine = false;
  int32_t W = 0;
  int32_t H = 0;
  int32_t NumInstances = 0;
  int32_t Strips = 1;
  int32_t LogStrips = 0;
  std::vector<const TJb2Bits*> Syms;
  int32_t SymCodeLen = 0;
  int32_t DefPixel = 0;
  int32_t CombOp = 0;
  int32_t Transposed = 0;
  int32_t RefCorner = 0;
  int32_t DsOffset = 0;
  int32_t RTemplate = 0;
  TJb2At RAt[2];
  const TJb2HTable* TFS = nullptr;
  const TJb2HTable* TDS = nullptr;
  const TJb2HTable* TDT = nullptr;
  const TJb2HTable* TRDW = nullptr;
  const TJb2HTable* TRDH = nullptr;
  const TJb2HTable* TRDX = nullptr;
  const TJb2HTable* TRDY = nullptr;
  const TJb2HTable* TRSize = nullptr;
  const TJb2HTable* SymIdTable = nullptr;
};

// The text region decoding procedure; A may be null when AParams.Huff. With ADirect the
// instances are ORed straight into that bitmap at (ADirectX, ADirectY), clipped to the
// region's rectangle, and the result is null: the same as ORing a white region of them there.
std::unique_ptr<TJb2Bits> DecodeTextRegion(const TJb2TextParams& AParams, TJb2Arith* A, TJb2TextCtx& ACtx,
                                        TJb2Reader& R, TJb2Work& AWork, TJb2Bits* ADirect = nullptr,
                                        int64_t ADirectX = 0, int64_t ADirectY = 0);
// The Huffman table of symbol identifiers that precedes a Huffman-coded text region.
std::unique_ptr<TJb2HTable> ReadSymbolIdTable(TJb2Reader& R, int64_t ANumSyms);

// The smallest n with 2^n >= ACount (0 for 0 or 1).
int32_t Jbig2CodeLen(int64_t ACount);

// ---- the decoder ---------------------------------------------------------------------------

class TJb2Decoder {
public:
  TJb2Decoder() = default;
  TJb2Decoder(const TJb2Decoder&) = delete;
  TJb2Decoder& operator=(const TJb2Decoder&) = delete;

  void ReadSegmentHeaders(const QByteArray& AData);
  // The size of the image the page is shown as (0: not known); the page may not exceed it.
  void SetImageSize(int64_t AWidth, int64_t AHeight);
  // Decodes every segment of the target page in order.
  void DecodeAll();
  // The page; the decoder gives its page bitmap away.
  TpdfJbig2Image Result();

  // Segments read so far (tests look at them).
  const std::vector<std::unique_ptr<TJb2Segment>>& Segments() const { return FSegs; }
  uint32_t TargetPage() const { return FTargetPage; }

private:
  std::vector<std::unique_ptr<TJb2Segment>> FSegs;
  // Segments already decoded (or passed over), by number: references only reach back.
  std::map<uint32_t, TJb2Segment*> FByNum;
  std::unique_ptr<TJb2Bits> FPage;
  int32_t FPageDefault = 0;
  int32_t FPageOp = 0;
  bool FPageHeightUnknown = false;
  int64_t FPageMaxRow = 0;
  uint32_t FTargetPage = 1;
  TJb2Work FWork;
  int64_t FImageW = 0;
  int64_t FImageH = 0;

  TJb2Segment* FindSegment(uint32_t ANumber) const;
  // Checks the target page's size against the image and sizes the work budget from it,
  // before any segment is decoded.
  void SizeBudget();
  void DecodeSegment(TJb2Segment& S);
  TJb2Reader SegmentReader(const TJb2Segment& S) const;
  TJb2RegionInfo ReadRegionInfo(TJb2Reader& R) const;
  void ReadPageInfo(TJb2Segment& S);
  void ReadEndOfStripe(TJb2Segment& S);
  void GrowPage(int64_t ARowEnd);
  void PlaceRegion(TJb2Segment& S, std::unique_ptr<TJb2Bits> ABitmap, const TJb2RegionInfo& AInfo,
                   bool AImmediate);
  void ReadGenericRegion(TJb2Segment& S);
  void ReadRefinementRegion(TJb2Segment& S);
  void ReadCodeTable(TJb2Segment& S);
  void ReadSymbolDictionary(TJb2Segment& S);
  void ReadTextRegion(TJb2Segment& S);
  void ReadPatternDictionary(TJb2Segment& S);
  void ReadHalftoneRegion(TJb2Segment& S);
  // Symbols and user tables of the referred-to segments, in reference order.
  void CollectRefs(const TJb2Segment& S, std::vector<const TJb2Bits*>& ASyms,
                   std::vector<const TJb2HTable*>& ATables) const;
};
