// JPEG decoding: marker parsing and Huffman entropy decoding of sequential and progressive
// scans into one coefficient buffer per component; the output stage then turns them into
// samples one MCU row at a time. A sequential frame coded in one scan that nothing after it
// can change goes to the output stage row by row while it is decoded, without the buffers.
// The data is all in memory, or read through a window of it. No Qt here: Folvane.Jpeg.Image.cpp
// has the forms over QByteArray.
#include "pdf/image/Folvane.Jpeg.Internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Frames whose coefficient buffers (64 per block, blocks up to whole MCUs) would exceed this
// are refused as well; only very thin frames with large sampling factors come near it.
constexpr int64_t kMaxCoefficients = 2 * kPdfJpegMaxSamples;

// Work budget of all scans of a frame, in decoded blocks per block of the frame. Real
// progressive files decode each block a handful of times; hostile files with thousands of
// scans would otherwise cost their scan count times the frame.
constexpr int64_t kScanWorkPerBlock = 64;

// Bytes read at a time when the data comes through a reader (more when a segment is longer):
// a read costs little beside the decoding of what it brings.
constexpr int64_t kWindowBytes = 16 * 1024;

// ---------------------------------------------------------------- Huffman table

// Bits looked at in one step of Huffman decoding.
constexpr int kLookBits = 11;

struct THuffTable {
  bool Defined = false;
  int32_t MaxCode[18] = {};  // lengths 1..17
  int32_t ValPtr[17] = {};
  int32_t MinCode[17] = {};
  int32_t Count = 0;              // values held
  // The arrays are left unset until Build fills them: a decoder allocates a table only for
  // the ones the data defines, and does not clear what Build writes anyway.
  std::array<uint8_t, 16 * 255> Values;
  // Next kLookBits bits → length × 256 + value of the code they start with, 0 when it is
  // longer. Made by running the bit-by-bit decoding on every pattern, so damaged tables
  // decode the same either way.
  std::array<uint16_t, 1 << kLookBits> Look;
  // For AC tables: next kLookBits bits → a code of a non-zero coefficient together with its
  // extra bits, when both fit, or an end of block: value × 2^20 + run × 2^10 + code length ×
  // 2^6 + bits taken; 0 otherwise. The bits taken are the low six, so that the shift by them
  // needs no mask; an end of block (every code of no size but the run of sixteen) runs to 64,
  // past the block, and takes its code. For DC tables the same for a DC difference (its
  // size the value of the code) with no run; 0 for sizes past 16.
  std::array<int32_t, 1 << kLookBits> Fast;
  // For AC tables where Fast has a coefficient: the coefficient (or end of block) whose code
  // and extra bits follow within the same bits, as a Fast entry whose bits taken and code
  // length count from the first coefficient's start, and 2^17 set; where none does, the first's
  // bits taken and code length alone (run and value 0). Two coefficients a step, with one
  // lookup on the decoding's critical path.
  std::array<int32_t, 1 << kLookBits> Next;

  void Build(const uint8_t* ACounts, const uint8_t* AValues, int32_t ACount, bool ADc)
  {
    Count = ACount;
    std::memcpy(Values.data(), AValues, size_t(ACount));
    int32_t code = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
      const int32_t n = ACounts[len - 1];
      ValPtr[len] = index;
      MinCode[len] = code;
      MaxCode[len] = n > 0 ? code + n - 1 : -1;
      index += n;
      code = (code + n) * 2;
    }
    MaxCode[17] = std::numeric_limits<int32_t>::max();
    // A table whose codes fit their lengths fills each code's range of patterns, which gives
    // what the bit-by-bit decoding gives; an oversubscribed one runs that decoding on each.
    bool fits = true;
    for (int len = 1; len <= kLookBits; ++len) fits = fits && MaxCode[len] < (1 << len);
    if (fits) {
      Look.fill(0);
      for (int len = 1; len <= kLookBits; ++len) {
        for (int32_t c = MinCode[len]; c <= MaxCode[len]; ++c) {
          std::fill_n(Look.data() + (c << (kLookBits - len)), 1 << (kLookBits - len),
                      uint16_t(len << 8 | ValueAt(len, c)));
        }
      }
    }
    for (int32_t i = 0; i < (1 << kLookBits) && !fits; ++i) {
      int len = 1;
      int32_t c = i >> (kLookBits - 1);
      while (len <= kLookBits && c > MaxCode[len]) {
        ++len;
        if (len <= kLookBits) c = i >> (kLookBits - len);  // past it no shift: the code is longer
      }
      Look[size_t(i)] = len > kLookBits ? 0 : uint16_t(len << 8 | ValueAt(len, c));
    }
    if (fits) BuildFast(ADc);
    for (int32_t i = 0; i < (1 << kLookBits) && !fits; ++i) {
      const int32_t len = Look[size_t(i)] >> 8, rs = Look[size_t(i)] & 0xFF;
      const int32_t size = ADc ? rs : rs & 15;
      Fast[size_t(i)] = 0;
      if (ADc) {
        if (len == 0 || len + size > kLookBits) continue;
        const int32_t bits = size > 0 ? (i >> (kLookBits - len - size)) & ((1 << size) - 1) : 0;
        const int32_t value = size > 0 && bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        Fast[size_t(i)] = int32_t(uint32_t(value) << 20) | len << 6 | (len + size);
        continue;
      }
      if (len == 0 || rs == 0xF0) continue;
      if (size == 0) {
        Fast[size_t(i)] = 64 << 10 | len << 6 | len;
        continue;
      }
      if (len + size > kLookBits) continue;
      const int32_t bits = (i >> (kLookBits - len - size)) & ((1 << size) - 1);
      const int32_t value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
      Fast[size_t(i)] = int32_t(uint32_t(value) << 20) | (rs >> 4) << 10 | len << 6 | (len + size);
    }
    constexpr int32_t kMask = (1 << kLookBits) - 1;
    // Selected rather than branched on: each branch here would be mispredicted often, and a
    // table is built for every image.
    for (int32_t i = 0; i < (1 << kLookBits) && !ADc; ++i) {
      const int32_t first = Fast[size_t(i)], taken = first & 63;
      // The bits past the first coefficient, the unknown rest zero: a second entry that fits
      // in them is the same whatever the rest.
      const int32_t second = Fast[size_t((i << taken) & kMask)];
      const bool one = first != 0 && ((first >> 10) & 127) != 64;
      const bool two = second != 0 && (second & 63) <= kLookBits - taken;
      const int32_t pair = (second & ~int32_t(0x3FF)) | 1 << 17 | (taken + ((second >> 6) & 15)) << 6 |
                           (taken + (second & 63));
      Next[size_t(i)] = one ? (two ? pair : taken * 65) : 0;
    }
    Defined = true;
  }

  // Fast from the codes of a table whose codes fit their lengths: each code's patterns, by
  // the extra bits that fit after it, as the per-pattern rule in Build gives them.
  void BuildFast(bool ADc)
  {
    Fast.fill(0);
    for (int len = 1; len <= kLookBits; ++len) {
      for (int32_t c = MinCode[len]; c <= MaxCode[len]; ++c) {
        const int32_t rs = ValueAt(len, c), size = ADc ? rs : rs & 15;
        int32_t* at = Fast.data() + (c << (kLookBits - len));
        const int32_t span = 1 << (kLookBits - len);
        if (!ADc && rs == 0xF0) continue;
        if (size == 0) {  // a DC difference of 0, or an end of block
          std::fill_n(at, span, (ADc ? 0 : 64 << 10) | len << 6 | len);
          continue;
        }
        if (len + size > kLookBits) continue;
        const int32_t run = ADc ? 0 : rs >> 4, sub = 1 << (kLookBits - len - size);
        for (int32_t bits = 0; bits < (1 << size); ++bits) {
          const int32_t value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
          std::fill_n(at + bits * sub, sub, int32_t(uint32_t(value) << 20) | run << 10 | len << 6 | (len + size));
        }
      }
    }
  }

  // A code longer than kLookBits from the held bits ABuf (at least 17 of ACount).
  int32_t DecodeLong(uint64_t& ABuf, int& ACount) const
  {
    int len = kLookBits + 1;
    int32_t code = int32_t(ABuf >> (64 - len));
    while (len <= 16 && code > MaxCode[len]) {
      ++len;
      code = int32_t(ABuf >> (64 - len));
    }
    if (len > 16) len = 17;  // no code: 17 bits taken, value 0
    ABuf <<= len;
    ACount -= len;
    return len > 16 ? 0 : ValueAt(len, code);
  }

  // The value of code ACode of length ALen (≤ MaxCode[ALen]); 0 for codes without one.
  int32_t ValueAt(int ALen, int32_t ACode) const
  {
    const int32_t index = ACode + ValPtr[ALen] - MinCode[ALen];
    return index >= 0 && index < Count ? Values[size_t(index)] : 0;
  }
};

// ---------------------------------------------------------------- decoder

enum class TScanKind { Sequential, DcFirst, DcRefine, AcFirst, AcRefine };

class TDecoder {
public:
  // AColorTransform: the PDF ColorTransform value, -1 when not given. With ASink (borrowed)
  // the rows go there, otherwise into the memory AImage (borrowed) gives.
  TDecoder(const TJpegSource& ASource, int32_t AColorTransform, const TpdfJpegRowSink* ASink = nullptr,
           const TJpegImageMemory* AImage = nullptr)
      : FOrigin(ASource.Read ? 0 : uintptr_t(ASource.Data)), FEnd(ASource.Read ? 0 : ASource.Size), FSize(ASource.Size),
        FRead(ASource.Read), FColorTransform(AColorTransform), FSink(ASink), FImageMemory(AImage)
  {
  }

  // Parses the data and decodes its scans; in header-only mode it returns after the first
  // frame header. Raises TJpegRefused.
  void Run(bool AHeaderOnly);
  // Writes the image after Run (a sink has then had every row). Raises TJpegRefused when the
  // sink stops.
  void Output();

  bool FrameRead() const { return FFrameRead; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t ComponentCount() const { return int32_t(FComps.size()); }

private:
  // The data from APos (0..FSize) on, at least min(AN, FSize - APos) bytes of it; valid until
  // the next call. All of it is there unless it comes through a reader.
  const uint8_t* At(int64_t APos, int64_t AN)
  {
    if (APos < FBase || std::min(APos + AN, FSize) > FEnd) Slide(APos, AN);
    return Ptr(APos);
  }
  // Byte APos of the data, in the window.
  const uint8_t* Ptr(int64_t APos) const { return reinterpret_cast<const uint8_t*>(FOrigin + uintptr_t(APos)); }
  // Out of the bit reader's way: it slides once in some ten thousand bytes, and never in memory.
  [[gnu::cold, gnu::noinline]] void Slide(int64_t APos, int64_t AN);
  // The first position from AFrom below ALimit (≤ FSize) that holds AByte; ALimit when none.
  int64_t Find(int64_t AFrom, int64_t ALimit, uint8_t AByte);
  uint8_t Byte(int64_t APos)
  {
    if (APos < 0 || APos >= FSize) throw TJpegRefused{"JPEG: Daten zu kurz"};
    return *At(APos, 1);
  }
  int32_t Word(int64_t APos) { return Byte(APos) << 8 | Byte(APos + 1); }

  void FindStart();
  void ReadFrame(int64_t APos);
  void AllocateFrame();
  void EnsureCoefs();
  bool Transform() const;
  bool NothingChangesAfter(int64_t AEntropyStart);
  void StreamScan(const std::vector<TJpegComponent*>& AComps, int64_t AMcus);
  int64_t ReadHuffmanTables(int64_t APos, int64_t AEnd);
  int64_t ReadQuantTables(int64_t APos, int64_t AEnd);
  void DecodeScan(int64_t APos, int64_t AEnd);
  void SeekMarkerAfterScan();
  void Restart();
  // Before the entropy-coded data of a scan from FPos: the window holds FPos, so that the bit
  // reader, which only moves on, never needs to look back.
  void EnterEntropyData() { At(FPos, 8); }
  // The memory of the whole image (null with a sink).
  uint8_t* ImageMemory() const
  {
    return FSink || !FImageMemory ? nullptr : (*FImageMemory)(FWidth, FHeight, int32_t(FComps.size()));
  }

  // Entropy bits: a left-aligned 64-bit buffer. Past a marker or the end of the data it is
  // fed zero bits without moving.
  uint8_t NextByte()
  {
    if (FMarkerHit || FPos >= FSize) return 0;
    if (FPos + 2 > FEnd && FEnd < FSize) Slide(FPos, 2);  // FBase ≤ FPos here, see FillInto
    const uint8_t* at = Ptr(FPos);
    const uint8_t b = at[0];
    if (b != 0xFF) {
      ++FPos;
      return b;
    }
    if (FPos + 1 < FSize && at[1] == 0) {
      FPos += 2;
      return 0xFF;
    }
    FMarkerHit = true;
    return 0;
  }
  void Fill() { FillInto(FBitBuf, FBitCount); }
  // Fill on a copy of the bit buffer (ACount below 57: at least one byte goes in).
  void FillInto(uint64_t& ABuf, int& ACount)
  {
    // Whole bytes at once while no 0xFF is among the next eight. Only a reader's window ends
    // before the data: its last bytes go one by one, and NextByte slides it on. It starts at
    // or before FPos while a scan is decoded (EnterEntropyData).
    if (!FMarkerHit && FPos + 8 <= FEnd) {
      uint64_t v;
      std::memcpy(&v, Ptr(FPos), 8);
      const uint64_t inv = ~v;
      if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
        v = __builtin_bswap64(v);
        const int bytes = (63 - ACount) >> 3;
        ABuf |= (v >> (64 - 8 * bytes)) << (64 - 8 * bytes - ACount);
        ACount += 8 * bytes;
        FPos += bytes;
        return;
      }
    }
    while (ACount <= 56) {
      ABuf |= uint64_t(NextByte()) << (56 - ACount);
      ACount += 8;
    }
  }
  // AN bits (0..16), most significant first.
  uint32_t Bits(int AN)
  {
    if (AN == 0) return 0;
    if (FBitCount < AN) Fill();
    const uint32_t r = uint32_t(FBitBuf >> (64 - AN));
    FBitBuf <<= AN;
    FBitCount -= AN;
    return r;
  }
  uint32_t Bit() { return Bits(1); }
  // T.81 RECEIVE and EXTEND of a value of AN bits. A size beyond 16 bits cannot come from
  // valid data: its bits are consumed and it counts as 0.
  int32_t Receive(int AN)
  {
    if (AN > 16) {
      for (int left = AN; left > 0; left -= 16) Bits(std::min(left, 16));
      return 0;
    }
    if (AN == 0) return 0;
    const int32_t v = int32_t(Bits(AN));
    return v < (1 << (AN - 1)) ? v - (1 << AN) + 1 : v;
  }
  int32_t Decode(const THuffTable& ATable)
  {
    if (FBitCount < 17) Fill();
    return DecodeHeld(ATable);
  }
  // Decode with at least 17 bits in the buffer. Codes past 16 bits take 17 and give 0.
  int32_t DecodeHeld(const THuffTable& ATable)
  {
    const uint16_t look = ATable.Look[size_t(FBitBuf >> (64 - kLookBits))];
    if (look != 0) {
      Skip(look >> 8);
      return look & 0xFF;
    }
    return ATable.DecodeLong(FBitBuf, FBitCount);
  }
  void Skip(int AN)
  {
    FBitBuf <<= AN;
    FBitCount -= AN;
  }

  // The bit buffer in locals while one block is decoded, so that it stays in registers; it
  // goes back to the decoder at the end.
  struct TCursor {
    TDecoder& D;
    uint64_t Buf;
    int Count;
    explicit TCursor(TDecoder& AD) : D(AD), Buf(AD.FBitBuf), Count(AD.FBitCount) {}
    ~TCursor()
    {
      D.FBitBuf = Buf;
      D.FBitCount = Count;
    }
    TCursor(const TCursor&) = delete;
    TCursor& operator=(const TCursor&) = delete;
    // At least AN (up to 57) bits held.
    void Need(int AN)
    {
      if (Count < AN) D.FillInto(Buf, Count);
    }
    void Take(int AN)
    {
      Buf <<= AN;
      Count -= AN;
    }
    // A Huffman code from at least 17 held bits.
    int32_t Huff(const THuffTable& ATable)
    {
      const uint16_t look = ATable.Look[size_t(Buf >> (64 - kLookBits))];
      if (look == 0) return ATable.DecodeLong(Buf, Count);
      Take(look >> 8);
      return int32_t(look & 0xFF);
    }
    // RECEIVE and EXTEND of AN (1..16) held bits.
    int32_t Receive(int AN)
    {
      const int32_t v = int32_t(Buf >> (64 - AN));
      Take(AN);
      return v < (1 << (AN - 1)) ? v - (1 << AN) + 1 : v;
    }
    // AN bits (0..16), refilled as needed.
    uint32_t Bits(int AN)
    {
      if (AN == 0) return 0;
      Need(AN);
      const uint32_t v = uint32_t(Buf >> (64 - AN));
      Take(AN);
      return v;
    }
    uint32_t Bit()
    {
      Need(1);
      const uint32_t v = uint32_t(Buf >> 63);
      Take(1);
      return v;
    }
  };

  void DecodeBlock(TJpegComponent& AComp, int16_t* ACoefs);
  void DecodeSequential(TJpegComponent& AComp, int16_t* ACoefs);
  void DecodeAcFirst(TJpegComponent& AComp, int16_t* ACoefs);
  void DecodeAcRefine(TJpegComponent& AComp, int16_t* ACoefs);

  // The window: bytes FBase up to FEnd of the data (all of them without a reader), byte APos
  // at address FOrigin + APos (an address, so that the bit reader's step costs one addition).
  uintptr_t FOrigin;
  int64_t FBase = 0, FEnd;
  const int64_t FSize;
  const TpdfJpegReader* FRead;
  std::vector<uint8_t> FWindow;
  const int32_t FColorTransform;
  const TpdfJpegRowSink* FSink;
  const TJpegImageMemory* FImageMemory;
  int64_t FPos = 0;
  uint32_t FQuant[4][64] = {};
  // Allocated when the data defines them: with their lookup tables they are too large to
  // keep eight on the stack, or to clear for every small image.
  std::unique_ptr<THuffTable> FDc[4], FAc[4];
  static const THuffTable& Table(const std::unique_ptr<THuffTable>& ATable)
  {
    static const THuffTable kUndefined{};
    return ATable ? *ATable : kUndefined;
  }
  std::vector<TJpegComponent> FComps;
  int32_t FWidth = 0, FHeight = 0;
  bool FProgressive = false;
  int32_t FHMax = 1, FVMax = 1;
  int32_t FMcusX = 0, FMcusY = 0;
  int32_t FRestart = 0;
  bool FAdobe = false;
  int32_t FAdobeTransform = -1;
  bool FFrameRead = false;
  bool FAllocated = false;   // block counts computed for the frame
  bool FStreamed = false;    // the output is written
  uint64_t FBitBuf = 0;
  int FBitCount = 0;
  bool FMarkerHit = false;
  int32_t FEobRun = 0;
  int64_t FWorkLeft = 0;
  // The scan being decoded.
  TScanKind FKind = TScanKind::Sequential;
  int32_t FSs = 0, FSe = 63, FAl = 0;
};

// Reads the window anew from APos: as much as it holds, at least AN bytes (or up to the end).
void TDecoder::Slide(int64_t APos, int64_t AN)
{
  if (!FRead || APos < 0 || APos > FSize) throw TJpegRefused{"JPEG: Daten zu kurz"};
  const int64_t need = std::min(AN, FSize - APos);
  const int64_t room = std::min(std::max(kWindowBytes, need), FSize - APos);
  if (int64_t(FWindow.size()) < room) FWindow.resize(size_t(room));
  int64_t got = 0;
  while (got < need) {
    const int64_t n = (*FRead)(APos + got, FWindow.data() + got, room - got);
    if (n <= 0 || n > room - got) throw TJpegRefused{"JPEG: Daten nicht lesbar"};
    got += n;
  }
  FOrigin = uintptr_t(FWindow.data()) - uintptr_t(APos);
  FBase = APos;
  FEnd = APos + got;
}

int64_t TDecoder::Find(int64_t AFrom, int64_t ALimit, uint8_t AByte)
{
  while (AFrom < ALimit) {
    const uint8_t* at = At(AFrom, 1);
    const int64_t n = std::min(ALimit, FEnd) - AFrom;
    if (const void* hit = std::memchr(at, AByte, size_t(n))) return AFrom + (static_cast<const uint8_t*>(hit) - at);
    AFrom += n;
  }
  return ALimit;
}

void TDecoder::FindStart()
{
  if (FSize >= 4) {
    const uint8_t* at = At(0, 2);
    if (at[0] == 0xFF && at[1] == 0xD8) {
      FPos = 2;
      return;
    }
  }
  for (int64_t i = 0; i + 1 < FSize; ++i) {
    const uint8_t* at = At(i, 2);
    if (at[0] == 0xFF && at[1] == 0xD8) {
      FPos = i + 2;
      return;
    }
  }
  throw TJpegRefused{"JPEG: kein Bildanfang"};
}

void TDecoder::Run(bool AHeaderOnly)
{
  FindStart();
  while (FPos + 2 <= FSize) {
    const uint8_t* at = At(FPos, 2);
    if (at[0] != 0xFF) {
      ++FPos;
      continue;
    }
    const uint8_t m = at[1];
    FPos += 2;
    if (m == 0xFF) {  // fill byte: the second 0xFF starts the next test
      --FPos;
      continue;
    }
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (m == 0xD9) break;

    const int32_t length = Word(FPos);
    const int64_t start = FPos + 2;
    int64_t content = int64_t(length) - 2;
    if (content < 0 || start + content > FSize) content = FSize - start;
    const int64_t end = start + content;
    FPos = end;
    switch (m) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        FProgressive = m == 0xC2;
        ReadFrame(start);
        if (AHeaderOnly) return;
        AllocateFrame();
        break;
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA:
      case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        throw TJpegRefused{"JPEG: Kodierung nicht unterstützt (verlustfrei/arithmetisch)"};
      case 0xC4:
        FPos = ReadHuffmanTables(start, end);
        break;
      case 0xDB:
        FPos = ReadQuantTables(start, end);
        break;
      case 0xDA:
        if (!FFrameRead) throw TJpegRefused{"JPEG: Scan vor Bildkopf"};
        DecodeScan(start, end);
        break;
      case 0xDD:
        FRestart = Word(start);
        break;
      case 0xEE:
        if (content >= 12) {
          const uint8_t* at = At(start, 12);
          if (std::memcmp(at, "Adobe", 5) == 0) {
            FAdobe = true;
            FAdobeTransform = at[11];
          }
        }
        break;
      default:
        break;
    }
  }
  if (!FFrameRead) throw TJpegRefused{"JPEG: kein Bildkopf"};
}

void TDecoder::ReadFrame(int64_t APos)
{
  if (Byte(APos) != 8) throw TJpegRefused{"JPEG: nur 8 Bit Genauigkeit"};
  const int32_t height = Word(APos + 1);
  const int32_t width = Word(APos + 3);
  const int32_t count = Byte(APos + 5);
  if (count == 0 || count > 4 || width == 0) throw TJpegRefused{"JPEG: ungültiger Bildkopf"};
  std::vector<TJpegComponent> comps(static_cast<size_t>(count));
  int32_t hMax = 1, vMax = 1;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = APos + 6 + 3 * int64_t(i);
    TJpegComponent& c = comps[size_t(i)];
    c.Id = Byte(p);
    const uint8_t sampling = Byte(p + 1);
    c.H = std::max(sampling >> 4, 1);
    c.V = std::max(sampling & 15, 1);
    c.Tq = Byte(p + 2) & 3;
    hMax = std::max(hMax, c.H);
    vMax = std::max(vMax, c.V);
  }
  FComps = std::move(comps);
  FWidth = width;
  FHeight = height;
  FHMax = hMax;
  FVMax = vMax;
  FFrameRead = true;
  FAllocated = false;
}

void TDecoder::AllocateFrame()
{
  const int64_t samples = int64_t(FWidth) * FHeight * int64_t(FComps.size());
  if (samples > kPdfJpegMaxSamples) throw TJpegRefused{"JPEG: Bild zu groß"};
  FMcusX = int32_t((int64_t(FWidth) + 8 * FHMax - 1) / (8 * FHMax));
  FMcusY = int32_t((int64_t(FHeight) + 8 * FVMax - 1) / (8 * FVMax));
  int64_t total = 0;
  for (TJpegComponent& c : FComps) {
    const int64_t w = (int64_t(FWidth) * c.H + FHMax - 1) / FHMax;
    const int64_t h = (int64_t(FHeight) * c.V + FVMax - 1) / FVMax;
    c.BlocksPerLine = int32_t((w + 7) / 8);
    c.BlocksPerColumn = int32_t((h + 7) / 8);
    c.BlocksPerLineMcu = FMcusX * c.H;
    c.BlocksPerColumnMcu = FMcusY * c.V;
    total += int64_t(c.BlocksPerLineMcu) * c.BlocksPerColumnMcu * 64;
  }
  if (total > kMaxCoefficients) throw TJpegRefused{"JPEG: Bild zu groß"};
  FWorkLeft = std::max<int64_t>(total / 64, 1) * kScanWorkPerBlock;
  FAllocated = true;
  FStreamed = false;
}

// The coefficient buffers of the whole frame, zeroed, on first need.
void TDecoder::EnsureCoefs()
{
  for (TJpegComponent& c : FComps) {
    if (c.Coefs.empty()) c.Coefs.assign(size_t(c.BlocksPerLineMcu) * size_t(c.BlocksPerColumnMcu) * 64, 0);
  }
}

// Whether YCbCr (YCCK) is converted: the caller's ColorTransform, else the Adobe segment's
// transform byte, else three components unless their ids are "R", "G", "B".
bool TDecoder::Transform() const
{
  const size_t nc = FComps.size();
  bool t;
  if (FColorTransform >= 0) {
    t = FColorTransform != 0;
  } else if (FAdobe) {
    t = FAdobeTransform != 0;
  } else {
    t = nc == 3 && !(FComps[0].Id == 82 && FComps[1].Id == 71 && FComps[2].Id == 66);
  }
  return t && nc >= 3;
}

// Whether the data after the scan whose entropy-coded data starts at AEntropyStart holds
// nothing that changes the image: no further scan or frame, no table, no Adobe segment. Walks
// the markers as Run does.
bool TDecoder::NothingChangesAfter(int64_t AEntropyStart)
{
  int64_t p = AEntropyStart;
  while (p + 1 < FSize) {
    p = Find(p, FSize - 1, 0xFF);
    if (p >= FSize - 1) return true;
    const uint8_t m = At(p, 2)[1];
    if (m != 0x00 && m != 0xFF && !(m >= 0xD0 && m <= 0xD7)) break;
    ++p;
  }
  while (p + 2 <= FSize) {
    const uint8_t* at = At(p, 2);
    if (at[0] != 0xFF) {
      ++p;
      continue;
    }
    const uint8_t m = at[1];
    p += 2;
    if (m == 0xFF) {
      --p;
      continue;
    }
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (m == 0xD9) return true;
    if ((m >= 0xC0 && m <= 0xCF) || m == 0xDA || m == 0xDB || m == 0xEE) return false;
    if (p + 2 > FSize) return true;  // Run refuses the data there
    const int64_t start = p + 2;
    const uint8_t* at2 = At(p, 2);
    int64_t content = int64_t(at2[0] << 8 | at2[1]) - 2;
    if (content < 0 || start + content > FSize) content = FSize - start;
    p = start + content;
  }
  return true;
}

// Zeroes a block of coefficients, sixteen bytes a store: a 128-byte memset became a slow
// string instruction here.
inline void ZeroBlock(int16_t* ABlock)
{
  typedef int16_t TBlockPart __attribute__((vector_size(16)));
  const TBlockPart zero{};
  for (int i = 0; i < 8; ++i) std::memcpy(ABlock + 8 * i, &zero, sizeof(zero));
}

// Decodes a sequential scan of every component into the output stage: each block goes through
// the inverse DCT as soon as it is decoded, and each MCU row out once complete. One block of
// coefficients is all that is kept.
void TDecoder::StreamScan(const std::vector<TJpegComponent*>& AComps, int64_t AMcus)
{
  TJpegOutput out(FComps, FWidth, FHeight, FHMax, FVMax, Transform(), FSink, ImageMemory());
  EnterEntropyData();
  alignas(32) int16_t block[64];
  int64_t n = 0;
  auto afterMcu = [&] {
    ++n;
    if (FRestart > 0 && n % FRestart == 0 && n < AMcus) Restart();
  };
  // Blocks never decoded (padding of a non-interleaved scan) hold no samples of the image.
  auto decode = [&](TJpegComponent& AComp, int32_t AV, int32_t ABlock) {
    ZeroBlock(block);
    DecodeBlock(AComp, block);
    out.PutBlock(int32_t(&AComp - FComps.data()), AV, ABlock, block, FQuant[AComp.Tq]);
  };
  // An interleaved MCU's blocks in order, with what each needs worked out once: component,
  // its index and quantisation table, row in the MCU, and column in the component's blocks
  // (the MCU's column times Step, plus First).
  struct TMcuBlock {
    TJpegComponent* Comp;
    int32_t Index, V, First, Step;
    const uint32_t* Quant;
  };
  std::vector<TMcuBlock> mcu;
  for (TJpegComponent* cp : AComps) {
    for (int32_t v = 0; v < cp->V; ++v) {
      for (int32_t h = 0; h < cp->H; ++h) mcu.push_back({cp, int32_t(cp - FComps.data()), v, h, cp->H, FQuant[cp->Tq]});
    }
  }
  for (int32_t my = 0; my < FMcusY; ++my) {
    if (AComps.size() == 1) {
      // Non-interleaved: the component's own blocks, row by row.
      TJpegComponent& c = *AComps[0];
      for (int32_t v = 0; v < c.V && int64_t(my) * c.V + v < c.BlocksPerColumn; ++v) {
        for (int32_t col = 0; col < c.BlocksPerLine; ++col) {
          decode(c, v, col);
          afterMcu();
        }
      }
    } else {
      for (int32_t mx = 0; mx < FMcusX; ++mx) {
        for (const TMcuBlock& b : mcu) {
          ZeroBlock(block);
          DecodeSequential(*b.Comp, block);
          out.PutBlock(b.Index, b.V, mx * b.Step + b.First, block, b.Quant);
        }
        afterMcu();
      }
    }
    if (!out.EmitRows(my)) throw TJpegRefused{"JPEG: Dekodierung abgebrochen"};
  }
  if (!out.Finish()) throw TJpegRefused{"JPEG: Dekodierung abgebrochen"};
  FStreamed = true;
}

int64_t TDecoder::ReadHuffmanTables(int64_t APos, int64_t AEnd)
{
  uint8_t counts[16];
  uint8_t values[16 * 255];
  while (APos < AEnd) {
    const uint8_t tcth = Byte(APos++);
    int32_t total = 0;
    for (int i = 0; i < 16; ++i) {
      counts[i] = Byte(APos++);
      total += counts[i];
    }
    if (APos + total > FSize) throw TJpegRefused{"JPEG: Daten zu kurz"};
    std::memcpy(values, At(APos, total), size_t(total));
    APos += total;
    std::unique_ptr<THuffTable>& table = (tcth > 15 ? FAc : FDc)[tcth & 3];
    if (!table) table.reset(new THuffTable);  // not value-initialised: Build sets what is read
    table->Build(counts, values, total, tcth <= 15);
  }
  return APos;
}

int64_t TDecoder::ReadQuantTables(int64_t APos, int64_t AEnd)
{
  while (APos < AEnd) {
    const uint8_t pqtq = Byte(APos++);
    uint32_t* table = FQuant[pqtq & 3];
    for (int k = 0; k < 64; ++k) {
      if (pqtq > 15) {
        table[kJpegZigZag[k]] = uint32_t(Word(APos));
        APos += 2;
      } else {
        table[kJpegZigZag[k]] = Byte(APos++);
      }
    }
  }
  return APos;
}

void TDecoder::DecodeBlock(TJpegComponent& AComp, int16_t* ACoefs)
{
  switch (FKind) {
    case TScanKind::Sequential:
      DecodeSequential(AComp, ACoefs);
      break;
    case TScanKind::DcFirst:
      AComp.Pred = int32_t(uint32_t(AComp.Pred) + uint32_t(Receive(Decode(Table(FDc[AComp.DcTable])))));
      ACoefs[0] = int16_t(uint32_t(AComp.Pred) << FAl);
      break;
    case TScanKind::DcRefine:
      if (Bit()) ACoefs[0] = int16_t(uint16_t(ACoefs[0]) | uint16_t(1u << FAl));
      break;
    case TScanKind::AcFirst:
      DecodeAcFirst(AComp, ACoefs);
      break;
    case TScanKind::AcRefine:
      DecodeAcRefine(AComp, ACoefs);
      break;
  }
}

// A block of a first AC scan of a progressive frame: 33 bits hold a code and its extra bits
// or the bits of an end-of-band run.
void TDecoder::DecodeAcFirst(TJpegComponent& AComp, int16_t* ACoefs)
{
  if (FEobRun > 0) {
    --FEobRun;
    return;
  }
  TCursor cur(*this);
  const THuffTable& ac = Table(FAc[AComp.AcTable]);
  for (int k = FSs; k <= FSe;) {
    cur.Need(33);
    const int32_t rs = cur.Huff(ac);
    const int32_t r = rs >> 4, s = rs & 15;
    if (s > 0) {
      k += r;
      if (k > 63) break;
      ACoefs[kJpegZigZag[k]] = int16_t(uint32_t(cur.Receive(s)) << FAl);
      ++k;
    } else if (r < 15) {
      FEobRun = (1 << r) - 1;
      if (r > 0) FEobRun += int32_t(cur.Bits(r));
      break;
    } else {
      k += 16;
    }
  }
}

// A block of an AC refinement scan: a correction bit for every coefficient already non-zero
// on the way.
void TDecoder::DecodeAcRefine(TJpegComponent& AComp, int16_t* ACoefs)
{
  TCursor cur(*this);
  const int32_t p1 = 1 << FAl, m1 = -(1 << FAl);
  const THuffTable& ac = Table(FAc[AComp.AcTable]);
  auto refine = [&](int16_t& ACoef) {
    if (cur.Bit() && (ACoef & p1) == 0) ACoef = int16_t(ACoef >= 0 ? ACoef + p1 : ACoef + m1);
  };
  int k = FSs;
  if (FEobRun <= 0) {
    while (k <= FSe) {
      cur.Need(33);
      const int32_t rs = cur.Huff(ac);
      int32_t r = rs >> 4;
      const int32_t s = rs & 15;
      int32_t value = 0;
      if (s > 0) {
        value = cur.Bit() ? p1 : m1;
      } else if (r < 15) {
        FEobRun = 1 << r;
        if (r > 0) FEobRun += int32_t(cur.Bits(r));
        break;
      }
      while (k <= FSe) {
        int16_t& z = ACoefs[kJpegZigZag[k]];
        if (z == 0) {
          if (r == 0) {
            if (value != 0) z = int16_t(value);
            ++k;
            break;
          }
          --r;
        } else {
          refine(z);
        }
        ++k;
      }
    }
  }
  if (FEobRun > 0) {
    for (; k <= FSe; ++k) {
      int16_t& z = ACoefs[kJpegZigZag[k]];
      if (z != 0) refine(z);
    }
    --FEobRun;
  }
}

// A block of a sequential scan: 33 bits hold a code (up to 17) and its extra bits (up to 16).
void TDecoder::DecodeSequential(TJpegComponent& AComp, int16_t* ACoefs)
{
  TCursor cur(*this);
  cur.Need(33);
  const THuffTable& dcTable = Table(FDc[AComp.DcTable]);
  int32_t dc = 0;
  if (const int32_t fast = dcTable.Fast[size_t(cur.Buf >> (64 - kLookBits))]; fast != 0) {
    cur.Take(fast & 63);
    dc = fast >> 20;
  } else if (const int32_t dcSize = cur.Huff(dcTable); dcSize > 16) {
    // Damaged data only: the bits are taken, the value is 0.
    for (int left = dcSize; left > 0; left -= 16) cur.Bits(std::min(left, 16));
  } else if (dcSize > 0) {
    dc = cur.Receive(dcSize);
  }
  AComp.Pred = int32_t(uint32_t(AComp.Pred) + uint32_t(dc));
  ACoefs[0] = int16_t(AComp.Pred);
  const THuffTable& ac = Table(FAc[AComp.AcTable]);
  int16_t spare = 0;  // where a missing second coefficient goes
  // The fast step needs only the bits it looks at, the full one a code and its extra bits:
  // refilled when shorter than the former, each refill brings six or seven bytes.
  for (int k = 1; k < 64;) {
    cur.Need(kLookBits);
    const int32_t fast = ac.Fast[size_t(cur.Buf >> (64 - kLookBits))];
    if (fast != 0) [[likely]] {  // code and value in one step
      k += (fast >> 10) & 127;
      if (k > 63) [[unlikely]] {
        cur.Take((fast >> 6) & 15);  // the code only, as below
        break;
      }
      ACoefs[kJpegZigZag[k]] = int16_t(fast >> 20);
      if (++k > 63) [[unlikely]] {  // the block's last coefficient
        cur.Take(fast & 63);
        break;
      }
      // The coefficient after it in the same bits, without a branch (one taken or not would
      // be mispredicted often): where there is none, Next takes the first's bits alone and
      // its zero goes to a spare word. (Masks rather than conditions, which the compiler
      // turns back into branches.)
      const int32_t step = ac.Next[size_t(cur.Buf >> (64 - kLookBits))];
      k += (step >> 10) & 127;
      if (k > 63) [[unlikely]] {
        cur.Take((step >> 6) & 15);
        break;
      }
      const uintptr_t two = uintptr_t(0) - uintptr_t((step >> 17) & 1);  // all ones or zero
      const uintptr_t to = uintptr_t(ACoefs + kJpegZigZag[k]), away = uintptr_t(&spare);
      *reinterpret_cast<int16_t*>((to & two) | (away & ~two)) = int16_t(step >> 20);
      k += (step >> 17) & 1;
      cur.Take(step & 63);
      continue;
    }
    cur.Need(33);
    const int32_t rs = cur.Huff(ac);
    const int32_t r = rs >> 4, s = rs & 15;
    if (s > 0) {
      k += r;
      if (k > 63) break;
      ACoefs[kJpegZigZag[k]] = int16_t(cur.Receive(s));
      ++k;
    } else if (rs == 0xF0) {
      k += 16;
    } else {
      break;
    }
  }
}

void TDecoder::Restart()
{
  FBitBuf = 0;
  FBitCount = 0;
  FMarkerHit = false;
  while (FPos + 1 < FSize) {
    const uint8_t* at = At(FPos, 2);
    if (at[0] == 0xFF) {
      const uint8_t m = at[1];
      if (m >= 0xD0 && m <= 0xD7) {
        FPos += 2;
        break;
      }
      if (m != 0x00 && m != 0xFF) break;
    }
    ++FPos;
  }
  if (FPos + 1 >= FSize) FPos = FSize;
  for (TJpegComponent& c : FComps) c.Pred = 0;
  FEobRun = 0;
}

void TDecoder::SeekMarkerAfterScan()
{
  while (FPos + 1 < FSize) {
    const uint8_t* at = At(FPos, 2);
    if (at[0] == 0xFF) {
      const uint8_t m = at[1];
      if (m != 0x00 && m != 0xFF && !(m >= 0xD0 && m <= 0xD7)) return;
    }
    ++FPos;
  }
  FPos = FSize;
}

void TDecoder::DecodeScan(int64_t APos, int64_t AEnd)
{
  const int32_t count = Byte(APos);
  std::vector<TJpegComponent*> comps;
  comps.reserve(size_t(count));
  int64_t p = APos + 1;
  for (int32_t i = 0; i < count; ++i, p += 2) {
    const int32_t id = Byte(p);
    const uint8_t tables = Byte(p + 1);
    TJpegComponent* found = nullptr;
    for (TJpegComponent& c : FComps) {
      if (c.Id == id) found = &c;
    }
    if (!found) throw TJpegRefused{"JPEG: unbekannte Komponente im Scan"};
    found->DcTable = (tables >> 4) & 3;
    found->AcTable = tables & 3;
    comps.push_back(found);
  }
  FSs = Byte(p);
  FSe = std::min<int32_t>(Byte(p + 1), 63);
  const uint8_t ahal = Byte(p + 2);
  const int32_t ah = ahal >> 4;
  FAl = ahal & 15;
  FPos = AEnd;
  FBitBuf = 0;
  FBitCount = 0;
  FMarkerHit = false;
  for (TJpegComponent& c : FComps) c.Pred = 0;
  FEobRun = 0;

  if (!FProgressive) {
    FKind = TScanKind::Sequential;
  } else if (FSs == 0) {
    FKind = ah == 0 ? TScanKind::DcFirst : TScanKind::DcRefine;
  } else {
    FKind = ah == 0 ? TScanKind::AcFirst : TScanKind::AcRefine;
  }

  if (!FAllocated) {  // cannot happen: only header-only mode reads a frame without its counts
    SeekMarkerAfterScan();
    return;
  }

  // Number of MCUs and blocks each.
  int64_t mcus = 0, blocksPerMcu = 0;
  if (count == 1) {
    mcus = int64_t(comps[0]->BlocksPerLine) * comps[0]->BlocksPerColumn;
    blocksPerMcu = 1;
  } else {
    mcus = int64_t(FMcusX) * FMcusY;
    for (const TJpegComponent* c : comps) blocksPerMcu += int64_t(c->H) * c->V;
  }
  const int64_t work = mcus * std::max<int64_t>(blocksPerMcu, 1);
  if (work > FWorkLeft) {  // past the budget: the scan is ignored
    FWorkLeft = 0;
    SeekMarkerAfterScan();
    return;
  }
  FWorkLeft -= work;

  if (mcus > 0) {
    const bool needDc = FKind == TScanKind::Sequential || FKind == TScanKind::DcFirst;
    const bool needAc = FKind == TScanKind::Sequential || FKind == TScanKind::AcFirst || FKind == TScanKind::AcRefine;
    for (const TJpegComponent* c : comps) {
      if ((needDc && !Table(FDc[c->DcTable]).Defined) || (needAc && !Table(FAc[c->AcTable]).Defined)) {
        throw TJpegRefused{"JPEG: Huffman-Tabelle fehlt"};
      }
    }
  }

  // A sequential scan of every component, first of its frame, that nothing after it changes:
  // straight to the output stage.
  if (!FProgressive && FComps[0].Coefs.empty() && comps.size() == FComps.size() && !FStreamed) {
    uint32_t seen = 0;
    for (const TJpegComponent* c : comps) seen |= 1u << (c - FComps.data());
    if (seen == (1u << FComps.size()) - 1 && NothingChangesAfter(AEnd)) {
      StreamScan(comps, mcus);
      SeekMarkerAfterScan();
      return;
    }
  }

  EnsureCoefs();
  EnterEntropyData();
  // MCUs row by row; a restart interval counted down rather than divided.
  int64_t n = 0;
  int32_t untilRestart = FRestart;
  auto afterMcu = [&] {
    ++n;
    if (FRestart > 0 && --untilRestart == 0) {
      untilRestart = FRestart;
      if (n < mcus) Restart();
    }
  };
  if (count == 1) {
    TJpegComponent& c = *comps[0];
    for (int64_t row = 0; row < c.BlocksPerColumn; ++row) {
      int16_t* line = c.Coefs.data() + row * c.BlocksPerLineMcu * 64;
      for (int64_t col = 0; col < c.BlocksPerLine; ++col) {
        DecodeBlock(c, line + col * 64);
        afterMcu();
      }
    }
  } else {
    for (int64_t row = 0; row < FMcusY; ++row) {
      for (int64_t col = 0; col < FMcusX; ++col) {
        for (TJpegComponent* cp : comps) {
          TJpegComponent& c = *cp;
          for (int32_t v = 0; v < c.V; ++v) {
            int16_t* line = c.Coefs.data() + (row * c.V + v) * c.BlocksPerLineMcu * 64;
            for (int32_t h = 0; h < c.H; ++h) DecodeBlock(c, line + (col * c.H + h) * 64);
          }
        }
        afterMcu();
      }
    }
  }
  SeekMarkerAfterScan();
}

void TDecoder::Output()
{
  if (FStreamed) return;
  EnsureCoefs();  // a frame without scans decodes from zero coefficients
  TJpegOutput out(FComps, FWidth, FHeight, FHMax, FVMax, Transform(), FSink, ImageMemory());
  const int16_t* coefs[4] = {};
  const uint32_t* quant[4] = {};
  for (int32_t my = 0; my < FMcusY; ++my) {
    for (size_t i = 0; i < FComps.size(); ++i) {
      const TJpegComponent& c = FComps[i];
      coefs[i] = c.Coefs.data() + int64_t(my) * c.V * c.BlocksPerLineMcu * 64;
      quant[i] = FQuant[c.Tq];
    }
    if (!out.EmitBand(my, coefs, quant)) throw TJpegRefused{"JPEG: Dekodierung abgebrochen"};
  }
  if (!out.Finish()) throw TJpegRefused{"JPEG: Dekodierung abgebrochen"};
  for (TJpegComponent& c : FComps) std::vector<int16_t>().swap(c.Coefs);
}

}  // namespace

void JpegDecode(const TJpegSource& ASource, int32_t AColorTransform, const TpdfJpegRowSink* ASink,
                const TJpegImageMemory& AImage)
{
  TDecoder dec(ASource, AColorTransform, ASink, &AImage);
  dec.Run(false);
  dec.Output();
}

bool JpegFrameInfo(const TJpegSource& ASource, int32_t& AWidth, int32_t& AHeight, int32_t& AComponents)
{
  TDecoder dec(ASource, -1);
  dec.Run(true);
  if (!dec.FrameRead() || dec.Width() <= 0) return false;
  AWidth = dec.Width();
  AHeight = dec.Height();
  AComponents = dec.ComponentCount();
  return true;
}

bool PdfTryDecodeJpegRows(const TpdfJpegReader& ARead, int64_t ASize, const TpdfJpegRowSink& ASink,
                          int32_t AColorTransform)
{
  try {
    JpegDecode(TJpegSource{nullptr, std::max<int64_t>(ASize, 0), &ARead}, AColorTransform, &ASink, {});
    return true;
  } catch (const TJpegRefused&) {
    return false;
  }
}
