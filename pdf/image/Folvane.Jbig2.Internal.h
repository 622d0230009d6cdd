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
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

// Largest bitmap (pixels) any segment may ask for.
constexpr int64_t kJbig2MaxPixels = 400000000;
// Work of one decoding, counted in pixels decoded, copied or composed plus one per coded item:
// room for a largest page with a region and a refinement of it, far beyond any real page.
constexpr int64_t kJbig2MaxWork = 6 * kJbig2MaxPixels;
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
struct TWork {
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
    Spend(AW * AH + 1);
  }
};

// The pixel bytes of a bitmap: a QByteArray, so that a finished page is handed out without a
// copy, with the handful of vector-like operations the decoder uses.
class TPixels {
public:
  TPixels() = default;
  TPixels(std::initializer_list<uint8_t> AList)
    : FBytes(reinterpret_cast<const char*>(AList.begin()), qsizetype(AList.size())) {}
  TPixels& operator=(const std::vector<uint8_t>& AOther)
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

class TBits {
public:
  int32_t W = 0;
  int32_t H = 0;
  TPixels D;

  // Raises "ungültige Bitmapgröße" for a negative size or more than kJbig2MaxPixels pixels.
  TBits(int64_t AW, int64_t AH, int32_t AFill);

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
  void Compose(const TBits* ASrc, int64_t AX, int64_t AY, int32_t AOp);
  std::unique_ptr<TBits> SubRect(int64_t AX, int64_t AY, int64_t AW, int64_t AH) const;
  std::unique_ptr<TBits> Clone() const;
};

// Big-endian reading over Data[Pos, Stop). Byte reads raise "Daten zu kurz" at the end; bit
// reading past the end yields zeros (Overrun then tells).
struct TReader {
  QByteArray Data;
  int32_t Pos = 0;
  int32_t Stop = 0;
  uint32_t BitBuf = 0;
  uint32_t BitCnt = 0;

  TReader(const QByteArray& AData, int32_t APos, int32_t AStop);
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

struct TAt {
  int32_t X = 0;
  int32_t Y = 0;
};

struct TArith {
  TpdfMqDecoder Mq;
  void Init(const QByteArray& AData, int32_t AStart, int32_t ALen) { Mq.Init(AData, AStart, ALen); }
  int32_t Decode(uint8_t& ACx) { return Mq.Decode(ACx); }
};

// ---- Huffman tables and integer decoders --------------------------------------------------

struct THLine {
  int32_t PrefLen = 0;
  int32_t RangeLen = 0;
  int64_t RangeLow = 0;
  int32_t Kind = 0;  // 0 ordinary, 1 lower range, 2 upper range, 3 out-of-band
  int32_t Code = 0;
};

class THTable {
public:
  std::vector<THLine> Lines;
  bool HasOob = false;

  // Assigns the canonical prefix codes and builds the look-up.
  void Assign();
  // One value; false for OOB (AValue 0). Raises "ungültiger Huffman-Code" after 32 bits
  // without a match.
  bool Decode(TReader& R, int64_t& AValue) const;
  bool DecodeInt(TReader& R, int32_t& AValue) const;

  // A table of ACount lines whose codes are the line index in ALen bits (the symbol
  // identifiers of a Huffman-coded aggregation), held without one line per code.
  static std::unique_ptr<THTable> Identity(int32_t ACount, int32_t ALen);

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
const THTable* StandardTable(int32_t AN);
// A user table from the data of a tables segment.
std::unique_ptr<THTable> ReadCodeTableData(TReader& R, TWork& AWork);

// The contexts of one arithmetic integer-decoding procedure (IAx).
struct TIntDec {
  uint8_t Ctx[512] = {};
  void Reset();
  bool Decode(TArith& A, int32_t& AValue);
};

// The symbol identifier decoding procedure (IAID) for ALen-bit codes.
struct TIdDec {
  std::vector<uint8_t> Ctx;
  int32_t Len = 0;
  explicit TIdDec(int32_t ALen);
  int32_t Decode(TArith& A);
};

// ---- segments ------------------------------------------------------------------------------

struct TSegment {
  uint32_t Number = 0;
  uint32_t Kind = 0;
  uint32_t Page = 0;
  std::vector<uint32_t> Refs;
  int32_t DataStart = 0;
  int32_t DataLen = 0;
  QByteArray Data;
  std::vector<std::unique_ptr<TBits>> Symbols;
  std::vector<std::unique_ptr<TBits>> Patterns;
  std::unique_ptr<THTable> Table;
  std::unique_ptr<TBits> Region;
  int32_t RegionX = 0;
  int32_t RegionY = 0;
  std::vector<uint8_t> GbCtx;
  std::vector<uint8_t> GrCtx;
};

struct TRegionInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t CombOp = 0;
};

// ---- region decoding procedures ------------------------------------------------------------

// Generic region with arithmetic coding: template 0..3, AAt the AT pixels (4 for template 0,
// else 1), ASkip an optional bitmap of pixels left 0 undecoded. ACtx is enlarged as needed.
std::unique_ptr<TBits> DecodeGeneric(TArith& A, std::vector<uint8_t>& ACtx, int64_t AW, int64_t AH,
                                     int32_t ATemplate, bool ATpgdon, const TAt* AAt,
                                     const TBits* ASkip, TWork& AWork);
// Generic region with MMR coding of AData[AStart, AEnd); AConsumed is the bytes used.
std::unique_ptr<TBits> DecodeGenericMmr(const QByteArray& AData, int32_t AStart, int32_t AEnd,
                                        int64_t AW, int64_t AH, int32_t& AConsumed, TWork& AWork);
// Generic refinement region (template 0 or 1, AAt two pairs) against AReference.
std::unique_ptr<TBits> DecodeRefinement(TArith& A, std::vector<uint8_t>& ACtx, int64_t AW,
                                        int64_t AH, int32_t ATemplate, const TBits& AReference,
                                        int32_t ADx, int32_t ADy, bool ATpgron, const TAt* AAt,
                                        TWork& AWork);

// ---- text regions --------------------------------------------------------------------------

struct TTextCtx {
  TIntDec IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY;
  TIdDec IAID;
  std::vector<uint8_t> GrCtx;
  explicit TTextCtx(int32_t ACodeLen) : IAID(ACodeLen) {}
};

struct TTextParams {
  bool Huff = false;
  bool Refine = false;
  int32_t W = 0;
  int32_t H = 0;
  int32_t NumInstances = 0;
  int32_t Strips = 1;
  int32_t LogStrips = 0;
  std::vector<const TBits*> Syms;
  int32_t SymCodeLen = 0;
  int32_t DefPixel = 0;
  int32_t CombOp = 0;
  int32_t Transposed = 0;
  int32_t RefCorner = 0;
  int32_t DsOffset = 0;
  int32_t RTemplate = 0;
  TAt RAt[2];
  const THTable* TFS = nullptr;
  const THTable* TDS = nullptr;
  const THTable* TDT = nullptr;
  const THTable* TRDW = nullptr;
  const THTable* TRDH = nullptr;
  const THTable* TRDX = nullptr;
  const THTable* TRDY = nullptr;
  const THTable* TRSize = nullptr;
  const THTable* SymIdTable = nullptr;
};

// The text region decoding procedure; A may be null when AParams.Huff. With ADirect the
// instances are ORed straight into that bitmap at (ADirectX, ADirectY), clipped to the
// region's rectangle, and the result is null: the same as ORing a white region of them there.
std::unique_ptr<TBits> DecodeTextRegion(const TTextParams& AParams, TArith* A, TTextCtx& ACtx,
                                        TReader& R, TWork& AWork, TBits* ADirect = nullptr,
                                        int64_t ADirectX = 0, int64_t ADirectY = 0);
// The Huffman table of symbol identifiers that precedes a Huffman-coded text region.
std::unique_ptr<THTable> ReadSymbolIdTable(TReader& R, int64_t ANumSyms);

// The smallest n with 2^n >= ACount (0 for 0 or 1).
int32_t Jbig2CodeLen(int64_t ACount);

// ---- the decoder ---------------------------------------------------------------------------

class TDecoder {
public:
  TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  void ReadSegmentHeaders(const QByteArray& AData);
  // Decodes every segment of the target page in order.
  void DecodeAll();
  // The page; the decoder gives its page bitmap away.
  TpdfJbig2Image Result();

  // Segments read so far (tests look at them).
  const std::vector<std::unique_ptr<TSegment>>& Segments() const { return FSegs; }
  uint32_t TargetPage() const { return FTargetPage; }

private:
  std::vector<std::unique_ptr<TSegment>> FSegs;
  // Segments already decoded (or passed over), by number: references only reach back.
  std::map<uint32_t, TSegment*> FByNum;
  std::unique_ptr<TBits> FPage;
  int32_t FPageDefault = 0;
  int32_t FPageOp = 0;
  bool FPageHeightUnknown = false;
  int64_t FPageMaxRow = 0;
  uint32_t FTargetPage = 1;
  TWork FWork;

  TSegment* FindSegment(uint32_t ANumber) const;
  void DecodeSegment(TSegment& S);
  TReader SegmentReader(const TSegment& S) const;
  TRegionInfo ReadRegionInfo(TReader& R) const;
  void ReadPageInfo(TSegment& S);
  void ReadEndOfStripe(TSegment& S);
  void GrowPage(int64_t ARowEnd);
  void PlaceRegion(TSegment& S, std::unique_ptr<TBits> ABitmap, const TRegionInfo& AInfo,
                   bool AImmediate);
  void ReadGenericRegion(TSegment& S);
  void ReadRefinementRegion(TSegment& S);
  void ReadCodeTable(TSegment& S);
  void ReadSymbolDictionary(TSegment& S);
  void ReadTextRegion(TSegment& S);
  void ReadPatternDictionary(TSegment& S);
  void ReadHalftoneRegion(TSegment& S);
  // Symbols and user tables of the referred-to segments, in reference order.
  void CollectRefs(const TSegment& S, std::vector<const TBits*>& ASyms,
                   std::vector<const THTable*>& ATables) const;
};
