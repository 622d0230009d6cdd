// JPEG decoding: marker parsing, Huffman entropy decoding of sequential and progressive scans
// into one coefficient buffer per component, then inverse DCT, upsampling by replication and
// colour conversion band by band (one MCU row at a time) into the interleaved samples.
#include "pdf/image/Folvane.Jpeg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Zig-zag index → natural (row-major) index.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Frames whose coefficient buffers (64 per block, blocks up to whole MCUs) would exceed this
// are refused as well; only very thin frames with large sampling factors come near it.
constexpr int64_t kMaxCoefficients = 2 * kPdfJpegMaxSamples;

// Work budget of all scans of a frame, in decoded blocks per block of the frame. Real
// progressive files decode each block a handful of times; hostile files with thousands of
// scans would otherwise cost their scan count times the frame.
constexpr int64_t kScanWorkPerBlock = 64;

// ---------------------------------------------------------------- inverse DCT table

// kIdct.C[x][u] = c(u) / 2 × cos((2x + 1) u π / 16), c(0) = 1/√2.
struct TIdctTable {
  double C[8][8];
  // CT[u][x] = C[x][u] for the first four x (the others follow from symmetry).
  double CT[8][4];
  TIdctTable()
  {
    for (int x = 0; x < 8; ++x) {
      for (int u = 0; u < 8; ++u) {
        const double cu = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
        C[x][u] = cu / 2.0 * std::cos((2.0 * x + 1.0) * u * M_PI / 16.0);
      }
    }
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 4; ++x) CT[u][x] = C[x][u];
    }
  }
};

const TIdctTable kIdct;

// ---------------------------------------------------------------- colour conversion tables

// Products of the YCbCr → RGB conversion for every chroma sample, in double as computed
// directly: R = Y + 1.402 Cr, G = Y − 0.344136 Cb − 0.714136 Cr, B = Y + 1.772 Cb.
struct TColorTables {
  double CrR[256], CbG[256], CrG[256], CbB[256];
  TColorTables()
  {
    for (int i = 0; i < 256; ++i) {
      const double c = double(i - 128);
      CrR[i] = 1.402 * c;
      CbG[i] = 0.344136 * c;
      CrG[i] = 0.714136 * c;
      CbB[i] = 1.772 * c;
    }
  }
};

const TColorTables kColor;

inline uint8_t ClampRound(double AValue)
{
  if (AValue <= 0.0) return 0;
  if (AValue >= 255.0) return 255;
  return uint8_t(std::lrint(AValue));  // the default rounding mode: nearest, ties to even
}

// ---------------------------------------------------------------- Huffman table

struct THuffTable {
  bool Defined = false;
  int32_t MaxCode[18] = {};  // lengths 1..17
  int32_t ValPtr[17] = {};
  int32_t MinCode[17] = {};
  int32_t Count = 0;              // values held
  std::array<uint8_t, 16 * 255> Values{};
  std::array<uint16_t, 512> Look{};  // next 9 bits → length × 256 + value

  void Build(const uint8_t* ACounts, const uint8_t* AValues, int32_t ACount)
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
    Look.fill(0);
    for (int len = 1; len <= 9; ++len) {
      for (int32_t j = 0; j < ACounts[len - 1]; ++j) {
        const int32_t c = MinCode[len] + j;
        const int32_t v = ValPtr[len] + j;
        // Over-subscribed counts give codes that cannot start within 9 bits.
        if (v >= Count || c >= (1 << len)) continue;
        const int32_t first = c << (9 - len), n = 1 << (9 - len);
        for (int32_t i = 0; i < n; ++i) Look[size_t(first + i)] = uint16_t(len << 8 | Values[size_t(v)]);
      }
    }
    Defined = true;
  }
};

// ---------------------------------------------------------------- decoder

struct TComponent {
  int32_t Id = 0;
  int32_t H = 1, V = 1;
  int32_t Tq = 0;
  int32_t BlocksPerLine = 0, BlocksPerColumn = 0;
  int32_t BlocksPerLineMcu = 0, BlocksPerColumnMcu = 0;
  std::vector<int16_t> Coefs;
  int32_t Pred = 0;
  int32_t DcTable = 0, AcTable = 0;
};

enum class TScanKind { Sequential, DcFirst, DcRefine, AcFirst, AcRefine };

class TDecoder {
public:
  explicit TDecoder(const QByteArray& AData)
      : FData(reinterpret_cast<const uint8_t*>(AData.constData())), FSize(AData.size())
  {
  }

  void Run(bool AHeaderOnly);
  TpdfJpegImage Output(int32_t AColorTransform);

  bool FrameRead() const { return FFrameRead; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t ComponentCount() const { return int32_t(FComps.size()); }

private:
  uint8_t Byte(int64_t APos) const
  {
    if (APos < 0 || APos >= FSize) throw EJpeg(QStringLiteral("JPEG: Daten zu kurz"));
    return FData[APos];
  }
  int32_t Word(int64_t APos) const { return Byte(APos) << 8 | Byte(APos + 1); }

  void FindStart();
  void ReadFrame(int64_t APos);
  void AllocateFrame();
  int64_t ReadHuffmanTables(int64_t APos, int64_t AEnd);
  int64_t ReadQuantTables(int64_t APos, int64_t AEnd);
  void DecodeScan(int64_t APos, int64_t AEnd);
  void SeekMarkerAfterScan();
  void Restart();

  // Entropy bits: a left-aligned 64-bit buffer. Past a marker or the end of the data it is
  // fed zero bits without moving.
  uint8_t NextByte()
  {
    if (FMarkerHit || FPos >= FSize) return 0;
    const uint8_t b = FData[FPos];
    if (b != 0xFF) {
      ++FPos;
      return b;
    }
    if (FPos + 1 < FSize && FData[FPos + 1] == 0) {
      FPos += 2;
      return 0xFF;
    }
    FMarkerHit = true;
    return 0;
  }
  void Fill()
  {
    while (FBitCount <= 56) {
      FBitBuf |= uint64_t(NextByte()) << (56 - FBitCount);
      FBitCount += 8;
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
    if (FBitCount < 9) Fill();
    const uint16_t look = ATable.Look[size_t(FBitBuf >> 55)];
    if (look != 0) {
      FBitBuf <<= look >> 8;
      FBitCount -= look >> 8;
      return look & 0xFF;
    }
    int32_t code = int32_t(Bit());
    int len = 1;
    while (len <= 16 && code > ATable.MaxCode[len]) {
      code = code * 2 + int32_t(Bit());
      ++len;
    }
    if (len > 16) return 0;
    const int32_t index = code + ATable.ValPtr[len] - ATable.MinCode[len];
    return index >= 0 && index < ATable.Count ? ATable.Values[size_t(index)] : 0;
  }

  void DecodeBlock(TComponent& AComp, int16_t* ACoefs);

  const uint8_t* FData;
  int64_t FSize;
  int64_t FPos = 0;
  uint32_t FQuant[4][64] = {};
  THuffTable FDc[4], FAc[4];
  std::vector<TComponent> FComps;
  int32_t FWidth = 0, FHeight = 0;
  bool FProgressive = false;
  int32_t FHMax = 1, FVMax = 1;
  int32_t FMcusX = 0, FMcusY = 0;
  int32_t FRestart = 0;
  bool FAdobe = false;
  int32_t FAdobeTransform = -1;
  bool FFrameRead = false;
  bool FAllocated = false;
  uint64_t FBitBuf = 0;
  int FBitCount = 0;
  bool FMarkerHit = false;
  int32_t FEobRun = 0;
  int64_t FWorkLeft = 0;
  // The scan being decoded.
  TScanKind FKind = TScanKind::Sequential;
  int32_t FSs = 0, FSe = 63, FAl = 0;
};

void TDecoder::FindStart()
{
  if (FSize >= 4 && FData[0] == 0xFF && FData[1] == 0xD8) {
    FPos = 2;
    return;
  }
  for (int64_t i = 0; i + 1 < FSize; ++i) {
    if (FData[i] == 0xFF && FData[i + 1] == 0xD8) {
      FPos = i + 2;
      return;
    }
  }
  throw EJpeg(QStringLiteral("JPEG: kein Bildanfang"));
}

void TDecoder::Run(bool AHeaderOnly)
{
  FindStart();
  while (FPos + 2 <= FSize) {
    if (FData[FPos] != 0xFF) {
      ++FPos;
      continue;
    }
    const uint8_t m = FData[FPos + 1];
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
        throw EJpeg(QStringLiteral("JPEG: Kodierung nicht unterstützt (verlustfrei/arithmetisch)"));
      case 0xC4:
        FPos = ReadHuffmanTables(start, end);
        break;
      case 0xDB:
        FPos = ReadQuantTables(start, end);
        break;
      case 0xDA:
        if (!FFrameRead) throw EJpeg(QStringLiteral("JPEG: Scan vor Bildkopf"));
        DecodeScan(start, end);
        break;
      case 0xDD:
        FRestart = Word(start);
        break;
      case 0xEE:
        if (content >= 12 && std::memcmp(FData + start, "Adobe", 5) == 0) {
          FAdobe = true;
          FAdobeTransform = FData[start + 11];
        }
        break;
      default:
        break;
    }
  }
  if (!FFrameRead) throw EJpeg(QStringLiteral("JPEG: kein Bildkopf"));
}

void TDecoder::ReadFrame(int64_t APos)
{
  if (Byte(APos) != 8) throw EJpeg(QStringLiteral("JPEG: nur 8 Bit Genauigkeit"));
  const int32_t height = Word(APos + 1);
  const int32_t width = Word(APos + 3);
  const int32_t count = Byte(APos + 5);
  if (count == 0 || count > 4 || width == 0) throw EJpeg(QStringLiteral("JPEG: ungültiger Bildkopf"));
  std::vector<TComponent> comps(static_cast<size_t>(count));
  int32_t hMax = 1, vMax = 1;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = APos + 6 + 3 * int64_t(i);
    TComponent& c = comps[size_t(i)];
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
  if (samples > kPdfJpegMaxSamples) throw EJpeg(QStringLiteral("JPEG: Bild zu groß"));
  FMcusX = int32_t((int64_t(FWidth) + 8 * FHMax - 1) / (8 * FHMax));
  FMcusY = int32_t((int64_t(FHeight) + 8 * FVMax - 1) / (8 * FVMax));
  int64_t total = 0;
  for (TComponent& c : FComps) {
    const int64_t w = (int64_t(FWidth) * c.H + FHMax - 1) / FHMax;
    const int64_t h = (int64_t(FHeight) * c.V + FVMax - 1) / FVMax;
    c.BlocksPerLine = int32_t((w + 7) / 8);
    c.BlocksPerColumn = int32_t((h + 7) / 8);
    c.BlocksPerLineMcu = FMcusX * c.H;
    c.BlocksPerColumnMcu = FMcusY * c.V;
    total += int64_t(c.BlocksPerLineMcu) * c.BlocksPerColumnMcu * 64;
  }
  if (total > kMaxCoefficients) throw EJpeg(QStringLiteral("JPEG: Bild zu groß"));
  for (TComponent& c : FComps) {
    c.Coefs.assign(size_t(c.BlocksPerLineMcu) * size_t(c.BlocksPerColumnMcu) * 64, 0);
  }
  FWorkLeft = std::max<int64_t>(total / 64, 1) * kScanWorkPerBlock;
  FAllocated = true;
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
    if (APos + total > FSize) throw EJpeg(QStringLiteral("JPEG: Daten zu kurz"));
    std::memcpy(values, FData + APos, size_t(total));
    APos += total;
    (tcth > 15 ? FAc : FDc)[tcth & 3].Build(counts, values, total);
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
        table[kZigZag[k]] = uint32_t(Word(APos));
        APos += 2;
      } else {
        table[kZigZag[k]] = Byte(APos++);
      }
    }
  }
  return APos;
}

void TDecoder::DecodeBlock(TComponent& AComp, int16_t* ACoefs)
{
  switch (FKind) {
    case TScanKind::Sequential: {
      const THuffTable& ac = FAc[AComp.AcTable];
      AComp.Pred = int32_t(uint32_t(AComp.Pred) + uint32_t(Receive(Decode(FDc[AComp.DcTable]))));
      ACoefs[0] = int16_t(AComp.Pred);
      for (int k = 1; k < 64;) {
        const int32_t rs = Decode(ac);
        const int32_t r = rs >> 4, s = rs & 15;
        if (s > 0) {
          k += r;
          if (k > 63) break;
          ACoefs[kZigZag[k]] = int16_t(Receive(s));
          ++k;
        } else if (rs == 0xF0) {
          k += 16;
        } else {
          break;
        }
      }
      break;
    }
    case TScanKind::DcFirst:
      AComp.Pred = int32_t(uint32_t(AComp.Pred) + uint32_t(Receive(Decode(FDc[AComp.DcTable]))));
      ACoefs[0] = int16_t(uint32_t(AComp.Pred) << FAl);
      break;
    case TScanKind::DcRefine:
      if (Bit()) ACoefs[0] = int16_t(uint16_t(ACoefs[0]) | uint16_t(1u << FAl));
      break;
    case TScanKind::AcFirst: {
      if (FEobRun > 0) {
        --FEobRun;
        break;
      }
      const THuffTable& ac = FAc[AComp.AcTable];
      for (int k = FSs; k <= FSe;) {
        const int32_t rs = Decode(ac);
        const int32_t r = rs >> 4, s = rs & 15;
        if (s > 0) {
          k += r;
          if (k > 63) break;
          ACoefs[kZigZag[k]] = int16_t(uint32_t(Receive(s)) << FAl);
          ++k;
        } else if (r < 15) {
          FEobRun = (1 << r) - 1;
          if (r > 0) FEobRun += int32_t(Bits(r));
          break;
        } else {
          k += 16;
        }
      }
      break;
    }
    case TScanKind::AcRefine: {
      const int32_t p1 = 1 << FAl, m1 = -(1 << FAl);
      const THuffTable& ac = FAc[AComp.AcTable];
      auto refine = [&](int16_t& ACoef) {
        if (Bit() && (ACoef & p1) == 0) ACoef = int16_t(ACoef >= 0 ? ACoef + p1 : ACoef + m1);
      };
      int k = FSs;
      if (FEobRun <= 0) {
        while (k <= FSe) {
          const int32_t rs = Decode(ac);
          int32_t r = rs >> 4;
          const int32_t s = rs & 15;
          int32_t value = 0;
          if (s > 0) {
            value = Bit() ? p1 : m1;
          } else if (r < 15) {
            FEobRun = 1 << r;
            if (r > 0) FEobRun += int32_t(Bits(r));
            break;
          }
          while (k <= FSe) {
            int16_t& z = ACoefs[kZigZag[k]];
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
          int16_t& z = ACoefs[kZigZag[k]];
          if (z != 0) refine(z);
        }
        --FEobRun;
      }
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
    if (FData[FPos] == 0xFF) {
      const uint8_t m = FData[FPos + 1];
      if (m >= 0xD0 && m <= 0xD7) {
        FPos += 2;
        break;
      }
      if (m != 0x00 && m != 0xFF) break;
    }
    ++FPos;
  }
  if (FPos + 1 >= FSize) FPos = FSize;
  for (TComponent& c : FComps) c.Pred = 0;
  FEobRun = 0;
}

void TDecoder::SeekMarkerAfterScan()
{
  while (FPos + 1 < FSize) {
    if (FData[FPos] == 0xFF) {
      const uint8_t m = FData[FPos + 1];
      if (m != 0x00 && m != 0xFF && !(m >= 0xD0 && m <= 0xD7)) return;
    }
    ++FPos;
  }
  FPos = FSize;
}

void TDecoder::DecodeScan(int64_t APos, int64_t AEnd)
{
  const int32_t count = Byte(APos);
  std::vector<TComponent*> comps;
  comps.reserve(size_t(count));
  int64_t p = APos + 1;
  for (int32_t i = 0; i < count; ++i, p += 2) {
    const int32_t id = Byte(p);
    const uint8_t tables = Byte(p + 1);
    TComponent* found = nullptr;
    for (TComponent& c : FComps) {
      if (c.Id == id) found = &c;
    }
    if (!found) throw EJpeg(QStringLiteral("JPEG: unbekannte Komponente im Scan"));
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
  for (TComponent& c : FComps) c.Pred = 0;
  FEobRun = 0;

  if (!FProgressive) {
    FKind = TScanKind::Sequential;
  } else if (FSs == 0) {
    FKind = ah == 0 ? TScanKind::DcFirst : TScanKind::DcRefine;
  } else {
    FKind = ah == 0 ? TScanKind::AcFirst : TScanKind::AcRefine;
  }

  if (!FAllocated) {  // a frame header read but not allocated cannot happen outside header-only mode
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
    for (const TComponent* c : comps) blocksPerMcu += int64_t(c->H) * c->V;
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
    for (const TComponent* c : comps) {
      if ((needDc && !FDc[c->DcTable].Defined) || (needAc && !FAc[c->AcTable].Defined)) {
        throw EJpeg(QStringLiteral("JPEG: Huffman-Tabelle fehlt"));
      }
    }
  }

  for (int64_t n = 0; n < mcus; ++n) {
    if (count == 1) {
      TComponent& c = *comps[0];
      const int64_t col = n % c.BlocksPerLine, row = n / c.BlocksPerLine;
      DecodeBlock(c, c.Coefs.data() + (row * c.BlocksPerLineMcu + col) * 64);
    } else {
      const int64_t row = n / FMcusX, col = n % FMcusX;
      for (TComponent* cp : comps) {
        TComponent& c = *cp;
        for (int32_t v = 0; v < c.V; ++v) {
          for (int32_t h = 0; h < c.H; ++h) {
            const int64_t bc = col * c.H + h, br = row * c.V + v;
            DecodeBlock(c, c.Coefs.data() + (br * c.BlocksPerLineMcu + bc) * 64);
          }
        }
      }
    }
    if (FRestart > 0 && (n + 1) % FRestart == 0 && n + 1 < mcus) Restart();
  }
  SeekMarkerAfterScan();
}

// ---------------------------------------------------------------- output

// Inverse DCT of one block of dequantised coefficients into 8 × 8 samples (stride AStride).
// Rows first (horizontal frequencies), then columns; even and odd frequencies are summed
// apart and combined by the symmetry C[7−x][u] = (−1)^u C[x][u].
void InverseDct(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride)
{
  double f[64];
  bool anyAc = false;
  for (int i = 1; i < 64; ++i) {
    if (ACoefs[i] != 0) {
      anyAc = true;
      break;
    }
  }
  if (!anyAc) {
    // Every sample is C[x][0] × C[y][0] × F(0,0), as the passes below would give.
    const double dc = double(ACoefs[0]) * double(AQuant[0]);
    const uint8_t v = ClampRound(kIdct.C[0][0] * (kIdct.C[0][0] * dc) + 128.0);
    for (int y = 0; y < 8; ++y) std::memset(AOut + y * AStride, v, 8);
    return;
  }
  for (int i = 0; i < 64; ++i) f[i] = double(ACoefs[i]) * double(AQuant[i]);

  // Pass 1: each row v of coefficients → tmp[v][x].
  double tmp[64];
  for (int v = 0; v < 8; ++v) {
    const double* in = f + v * 8;
    double* out = tmp + v * 8;
    double e[4] = {0, 0, 0, 0}, o[4] = {0, 0, 0, 0};
    bool any = false;
    for (int u = 0; u < 8; u += 2) {
      if (in[u] == 0.0) continue;
      any = true;
      for (int x = 0; x < 4; ++x) e[x] += kIdct.CT[u][x] * in[u];
    }
    for (int u = 1; u < 8; u += 2) {
      if (in[u] == 0.0) continue;
      any = true;
      for (int x = 0; x < 4; ++x) o[x] += kIdct.CT[u][x] * in[u];
    }
    if (!any) {
      std::fill(out, out + 8, 0.0);
      continue;
    }
    for (int x = 0; x < 4; ++x) {
      out[x] = e[x] + o[x];
      out[7 - x] = e[x] - o[x];
    }
  }
  // Pass 2: each column x: out[y][x] = Σv C[y][v] tmp[v][x], vectorised across x.
  double e[4][8] = {}, o[4][8] = {};
  for (int v = 0; v < 8; v += 2) {
    const double* t = tmp + v * 8;
    for (int y = 0; y < 4; ++y) {
      const double c = kIdct.CT[v][y];
      for (int x = 0; x < 8; ++x) e[y][x] += c * t[x];
    }
  }
  for (int v = 1; v < 8; v += 2) {
    const double* t = tmp + v * 8;
    for (int y = 0; y < 4; ++y) {
      const double c = kIdct.CT[v][y];
      for (int x = 0; x < 8; ++x) o[y][x] += c * t[x];
    }
  }
  for (int y = 0; y < 4; ++y) {
    uint8_t* top = AOut + y * AStride;
    uint8_t* bottom = AOut + (7 - y) * AStride;
    for (int x = 0; x < 8; ++x) {
      top[x] = ClampRound(e[y][x] + o[y][x] + 128.0);
      bottom[x] = ClampRound(e[y][x] - o[y][x] + 128.0);
    }
  }
}

TpdfJpegImage TDecoder::Output(int32_t AColorTransform)
{
  TpdfJpegImage img;
  const int32_t nc = int32_t(FComps.size());
  img.Width = FWidth;
  img.Height = FHeight;
  img.Components = nc;
  img.Samples.resize(qsizetype(int64_t(FWidth) * FHeight * nc));
  if (FHeight == 0) return img;

  bool transform;
  if (AColorTransform >= 0) {
    transform = AColorTransform != 0;
  } else if (FAdobe) {
    transform = FAdobeTransform != 0;
  } else {
    transform = nc == 3 && !(FComps[0].Id == 82 && FComps[1].Id == 71 && FComps[2].Id == 66);
  }
  transform = transform && nc >= 3;

  // Band planes of one MCU row per component, and each component's source column per pixel.
  struct TBand {
    std::vector<uint8_t> Plane;
    int64_t Stride = 0;
    std::vector<int32_t> Cols;
  };
  std::vector<TBand> bands(static_cast<size_t>(nc));
  for (int32_t i = 0; i < nc; ++i) {
    const TComponent& c = FComps[size_t(i)];
    TBand& b = bands[size_t(i)];
    b.Stride = int64_t(c.BlocksPerLineMcu) * 8;
    b.Plane.resize(size_t(b.Stride) * size_t(c.V) * 8);
    b.Cols.resize(size_t(FWidth));
    for (int32_t x = 0; x < FWidth; ++x) b.Cols[size_t(x)] = int32_t(int64_t(x) * c.H / FHMax);
  }

  uint8_t* dst = reinterpret_cast<uint8_t*>(img.Samples.data());
  const int64_t rowBytes = int64_t(FWidth) * nc;
  const uint8_t* src[4] = {};
  const int32_t* cols[4] = {};
  for (int32_t my = 0; my < FMcusY; ++my) {
    for (int32_t i = 0; i < nc; ++i) {
      const TComponent& c = FComps[size_t(i)];
      TBand& b = bands[size_t(i)];
      const uint32_t* quant = FQuant[c.Tq];
      for (int32_t v = 0; v < c.V; ++v) {
        const int64_t br = int64_t(my) * c.V + v;
        for (int32_t bc = 0; bc < c.BlocksPerLineMcu; ++bc) {
          InverseDct(c.Coefs.data() + (br * c.BlocksPerLineMcu + bc) * 64, quant,
                     b.Plane.data() + v * 8 * b.Stride + bc * 8, b.Stride);
        }
      }
      cols[i] = b.Cols.data();
    }
    const int64_t y0 = int64_t(my) * 8 * FVMax;
    const int64_t y1 = std::min<int64_t>(y0 + 8 * FVMax, FHeight);
    for (int64_t y = y0; y < y1; ++y) {
      for (int32_t i = 0; i < nc; ++i) {
        const TComponent& c = FComps[size_t(i)];
        const int64_t row = y * c.V / FVMax - int64_t(my) * 8 * c.V;
        src[i] = bands[size_t(i)].Plane.data() + row * bands[size_t(i)].Stride;
      }
      uint8_t* out = dst + y * rowBytes;
      if (transform) {
        const uint8_t *s0 = src[0], *s1 = src[1], *s2 = src[2];
        const int32_t *c0 = cols[0], *c1 = cols[1], *c2 = cols[2];
        for (int32_t x = 0; x < FWidth; ++x) {
          const double yy = double(s0[c0[x]]);
          const uint8_t cb = s1[c1[x]], cr = s2[c2[x]];
          uint8_t r = ClampRound(yy + kColor.CrR[cr]);
          uint8_t g = ClampRound(yy - kColor.CbG[cb] - kColor.CrG[cr]);
          uint8_t bl = ClampRound(yy + kColor.CbB[cb]);
          if (nc == 4) {
            out[0] = uint8_t(255 - r);
            out[1] = uint8_t(255 - g);
            out[2] = uint8_t(255 - bl);
            out[3] = src[3][cols[3][x]];
            out += 4;
          } else {
            out[0] = r;
            out[1] = g;
            out[2] = bl;
            out += 3;
          }
        }
      } else {
        for (int32_t x = 0; x < FWidth; ++x) {
          for (int32_t i = 0; i < nc; ++i) *out++ = src[i][cols[i][x]];
        }
      }
    }
  }
  for (TComponent& c : FComps) std::vector<int16_t>().swap(c.Coefs);
  return img;
}

}  // namespace

bool PdfDecodeJpeg(const QByteArray& AData, TpdfJpegImage& AImage, int32_t AColorTransform)
{
  AImage = TpdfJpegImage();
  try {
    TDecoder dec(AData);
    dec.Run(false);
    AImage = dec.Output(AColorTransform);
    return true;
  } catch (const EJpeg&) {
    AImage = TpdfJpegImage();
    return false;
  }
}

bool PdfJpegInfo(const QByteArray& AData, int32_t& AWidth, int32_t& AHeight, int32_t& AComponents)
{
  AWidth = AHeight = AComponents = 0;
  try {
    TDecoder dec(AData);
    dec.Run(true);
    if (!dec.FrameRead() || dec.Width() <= 0) return false;
    AWidth = dec.Width();
    AHeight = dec.Height();
    AComponents = dec.ComponentCount();
    return true;
  } catch (const EJpeg&) {
    return false;
  }
}
