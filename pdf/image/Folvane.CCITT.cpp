#include "pdf/image/Folvane.CCITT.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------- run-length code tables (T.4)

// Codes as bit strings, most significant bit first, in order of run length.
constexpr std::string_view kWhiteTerm[64] = {
  "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111",
  "10011", "10100", "00111", "01000", "001000", "000011", "110100", "110101",
  "101010", "101011", "0100111", "0001100", "0001000", "0010111", "0000011", "0000100",
  "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
  "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
  "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
  "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
  "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

constexpr std::string_view kWhiteMakeUp[27] = {
  "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101",
  "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100",
  "011010101", "011010110", "011010111", "011011000", "011011001", "011011010", "011011011",
  "010011000", "010011001", "010011010", "011000", "010011011"};

constexpr std::string_view kBlackTerm[64] = {
  "0000110111", "010", "11", "10", "011", "0011", "0010", "00011",
  "000101", "000100", "0000100", "0000101", "0000111", "00000100", "00000111", "000011000",
  "0000010111", "0000011000", "0000001000", "00001100111", "00001101000", "00001101100",
  "00000110111", "00000101000", "00000010111", "00000011000", "000011001010", "000011001011",
  "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011",
  "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
  "000001101100", "000001101101", "000011011010", "000011011011", "000001010100", "000001010101",
  "000001010110", "000001010111", "000001100100", "000001100101", "000001010010", "000001010011",
  "000000100100", "000000110111", "000000111000", "000000100111", "000000101000", "000001011000",
  "000001011001", "000000101011", "000000101100", "000001011010", "000001100110", "000001100111"};

constexpr std::string_view kBlackMakeUp[27] = {
  "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
  "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011",
  "0000001001100", "0000001001101", "0000001110010", "0000001110011", "0000001110100",
  "0000001110101", "0000001110110", "0000001110111", "0000001010010", "0000001010011",
  "0000001010100", "0000001010101", "0000001011010", "0000001011011", "0000001100100",
  "0000001100101"};

// Shared by both colours.
constexpr std::string_view kExtMakeUp[13] = {
  "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100",
  "000000010101", "000000010110", "000000010111", "000000011100", "000000011101", "000000011110",
  "000000011111"};

// A colour's codes compiled into one table indexed by the next kLookBits bits: the prefix-free
// codes make the first code that matches the only one, so a direct look-up finds what trying
// lengths from 2 upwards would find.
constexpr int kLookBits = 13;

struct TRunEntry {
  uint16_t Run = 0;  // run length
  uint8_t Len = 0;   // code length; 0 where no code starts
};

struct TRunTable {
  std::array<TRunEntry, size_t(1) << kLookBits> Look{};
};

void AddCodes(TRunTable& ATable, const std::string_view* ACodes, int ACount, int ABase, int AStep)
{
  for (int i = 0; i < ACount; ++i) {
    const std::string_view code = ACodes[i];
    uint32_t bits = 0;
    for (char c : code) bits = bits << 1 | uint32_t(c == '1');
    const int len = int(code.size());
    const uint32_t first = bits << (kLookBits - len);
    const uint32_t count = uint32_t(1) << (kLookBits - len);
    for (uint32_t j = 0; j < count; ++j) {
      ATable.Look[first + j] = TRunEntry{uint16_t(ABase + AStep * i), uint8_t(len)};
    }
  }
}

struct TRunTables {
  TRunTable White, Black;
  TRunTables()
  {
    AddCodes(White, kWhiteTerm, 64, 0, 1);
    AddCodes(White, kWhiteMakeUp, 27, 64, 64);
    AddCodes(White, kExtMakeUp, 13, 1792, 64);
    AddCodes(Black, kBlackTerm, 64, 0, 1);
    AddCodes(Black, kBlackMakeUp, 27, 64, 64);
    AddCodes(Black, kExtMakeUp, 13, 1792, 64);
  }
};

// Built on first use; a function-local static is initialised once even with several threads.
const TRunTables& RunTables()
{
  static const TRunTables tables;
  return tables;
}

// ---------------------------------------------------------------- bit reader

struct TBitReader {
  const uint8_t* Data = nullptr;
  int64_t Size = 0;  // bytes
  int64_t Pos = 0;   // bits from the most significant bit of the first byte

  bool Eof() const { return (Pos >> 3) >= Size; }

  // The next AN (<= 25) bits, most significant first; bits past the end read as 0.
  uint32_t Peek(int AN) const
  {
    const int64_t byte = Pos >> 3;
    uint32_t w = 0;
    if (byte + 4 <= Size) {
      w = uint32_t(Data[byte]) << 24 | uint32_t(Data[byte + 1]) << 16 | uint32_t(Data[byte + 2]) << 8 |
          uint32_t(Data[byte + 3]);
    } else {
      for (int64_t i = 0; i < 4; ++i) {
        w = w << 8 | (byte + i < Size ? Data[byte + i] : 0u);
      }
    }
    return (w << (Pos & 7)) >> (32 - AN);
  }
  void Skip(int AN) { Pos += AN; }
  void AlignByte() { Pos = (Pos + 7) & ~int64_t(7); }
};

// ---------------------------------------------------------------- decoder

class TDecoder {
public:
  TDecoder(const uint8_t* AData, int64_t ASize, int32_t AK, int32_t AColumns, int32_t ARows, bool ABlackIs1,
           bool AEncodedByteAlign)
      : FK(AK), FColumns(AColumns <= 0 ? 1728 : AColumns), FRows(ARows), FBlackIs1(ABlackIs1),
        FByteAlign(AEncodedByteAlign), FTables(RunTables())
  {
    FIn.Data = AData;
    FIn.Size = ASize;
    FRowBytes = (int64_t(FColumns) + 7) / 8;
  }

  QByteArray Run();
  int64_t BitPos() const { return FIn.Pos; }
  // How the last Run ended: whole rows written, a row cut short by damage (-1: none), and
  // whether the output ceiling stopped it.
  int64_t RowsDone() const { return FRowsDone; }
  int64_t BrokenRow() const { return FBrokenRow; }
  bool Capped() const { return FCapped; }

private:
  bool ReadRun(bool ABlack, int64_t& ARun);
  bool DecodeRow1D();
  bool DecodeRow2D();
  void Append(int64_t APos) { FCode.push_back(int32_t(std::min<int64_t>(APos, FColumns))); }
  void CleanCodingLine();
  bool WriteRow(QByteArray& AOut, int64_t& AUsed);

  TBitReader FIn;
  const int32_t FK;
  const int32_t FColumns;
  const int32_t FRows;
  const bool FBlackIs1;
  const bool FByteAlign;
  const TRunTables& FTables;
  int64_t FRowBytes = 0;
  std::vector<int32_t> FRef;   // changing elements of the reference line
  std::vector<int32_t> FCode;  // changing elements of the coding line
  int64_t FRowsDone = 0;
  int64_t FBrokenRow = -1;
  bool FCapped = false;
};

// One run of a colour: make-up codes followed by a terminating code.
bool TDecoder::ReadRun(bool ABlack, int64_t& ARun)
{
  const TRunTable& table = ABlack ? FTables.Black : FTables.White;
  int64_t total = 0;
  for (;;) {
    const TRunEntry& e = table.Look[FIn.Peek(kLookBits)];
    if (e.Len == 0) return false;
    FIn.Skip(e.Len);
    total += e.Run;
    if (e.Run < 64) break;
  }
  ARun = total;
  return true;
}

bool TDecoder::DecodeRow1D()
{
  int64_t pos = 0;
  bool black = false;
  while (pos < FColumns) {
    int64_t run = 0;
    if (!ReadRun(black, run)) return false;
    pos += run;
    if (pos < FColumns) Append(pos);
    black = !black;
  }
  return true;
}

bool TDecoder::DecodeRow2D()
{
  int64_t a0 = -1;
  int color = 0;
  size_t resume = 0;
  const size_t n = FRef.size();
  while (a0 < FColumns) {
    size_t i = resume >= 2 ? resume - 2 : 0;
    while (i < n && (FRef[i] <= a0 || int(i & 1) != color)) ++i;
    const int64_t b1 = i < n ? FRef[i] : FColumns;
    const int64_t b2 = i + 1 < n ? FRef[i + 1] : FColumns;
    resume = i;

    const uint32_t bits = FIn.Peek(7);
    int offset = 0;
    if (bits >> 6 == 1) {  // 1: V0
      FIn.Skip(1);
    } else if (bits >> 4 == 0b011) {  // VR1
      FIn.Skip(3);
      offset = 1;
    } else if (bits >> 4 == 0b010) {  // VL1
      FIn.Skip(3);
      offset = -1;
    } else if (bits >> 4 == 0b001) {  // horizontal mode
      FIn.Skip(3);
      if (a0 < 0) a0 = 0;
      int64_t run1 = 0, run2 = 0;
      if (!ReadRun(color != 0, run1)) return false;
      if (!ReadRun(color == 0, run2)) return false;
      Append(a0 + run1);
      Append(a0 + run1 + run2);
      a0 += run1 + run2;
      continue;
    } else if (bits >> 3 == 0b0001) {  // pass mode
      FIn.Skip(4);
      a0 = b2;
      continue;
    } else if (bits >> 1 == 0b000011) {  // VR2
      FIn.Skip(6);
      offset = 2;
    } else if (bits >> 1 == 0b000010) {  // VL2
      FIn.Skip(6);
      offset = -2;
    } else if (bits == 0b0000011) {  // VR3
      FIn.Skip(7);
      offset = 3;
    } else if (bits == 0b0000010) {  // VL3
      FIn.Skip(7);
      offset = -3;
    } else {
      // Extension codes (uncompressed mode), an end-of-line inside the row, damage.
      return false;
    }
    const int64_t a1 = std::max<int64_t>(b1 + offset, 0);
    Append(a1);
    a0 = a1;
    color ^= 1;
  }
  return true;
}

// Drops elements that go backwards and those at or past the right edge.
void TDecoder::CleanCodingLine()
{
  size_t kept = 0;
  for (size_t i = 0; i < FCode.size(); ++i) {
    const int32_t v = FCode[i];
    if (v < 0 || (kept > 0 && v < FCode[kept - 1])) continue;
    FCode[kept++] = v;
  }
  while (kept > 0 && FCode[kept - 1] >= FColumns) --kept;
  FCode.resize(kept);
}

// Clears bits [AFrom, ATo) of a row (0 is black).
void ClearBits(uint8_t* ARow, int64_t AFrom, int64_t ATo)
{
  if (AFrom >= ATo) return;
  int64_t firstByte = AFrom >> 3, lastByte = (ATo - 1) >> 3;
  const uint8_t headMask = uint8_t(0xFF >> (AFrom & 7));            // bits from AFrom on
  const uint8_t tailMask = uint8_t(0xFF << (7 - ((ATo - 1) & 7)));  // bits up to ATo - 1
  if (firstByte == lastByte) {
    ARow[firstByte] &= uint8_t(~(headMask & tailMask));
    return;
  }
  ARow[firstByte] &= uint8_t(~headMask);
  if (lastByte > firstByte + 1) std::memset(ARow + firstByte + 1, 0, size_t(lastByte - firstByte - 1));
  ARow[lastByte] &= uint8_t(~tailMask);
}

// False when the row would pass the output ceiling.
bool TDecoder::WriteRow(QByteArray& AOut, int64_t& AUsed)
{
  const int64_t need = AUsed + FRowBytes;
  if (need > kPdfCcittMaxOutput) return false;
  if (need > AOut.size()) AOut.resize(qsizetype(std::min(std::max(need, int64_t(AOut.size()) * 2), kPdfCcittMaxOutput)));
  uint8_t* row = reinterpret_cast<uint8_t*>(AOut.data()) + AUsed;
  std::memset(row, 0xFF, size_t(FRowBytes));
  for (size_t i = 0; i < FCode.size(); i += 2) {
    const int64_t to = i + 1 < FCode.size() ? std::min(FCode[i + 1], FColumns) : FColumns;
    ClearBits(row, FCode[i], to);
  }
  if (FBlackIs1) {
    for (int64_t i = 0; i < FRowBytes; ++i) row[i] = uint8_t(~row[i]);
  }
  AUsed = need;
  return true;
}

QByteArray TDecoder::Run()
{
  QByteArray out;
  // The first reservation is kept small; the output grows with the rows that arrive.
  const int64_t firstRows = FRows > 0 ? FRows : 64;
  out.resize(qsizetype(std::min(std::max<int64_t>(FRowBytes * firstRows, FRowBytes), int64_t(1) << 20)));
  int64_t used = 0;
  int64_t rows = 0;
  FRef.reserve(8);
  FCode.reserve(8);

  while (!FIn.Eof() && (FRows <= 0 || rows < FRows)) {
    if (FByteAlign && FK >= 0) FIn.AlignByte();
    if (FK < 0 && FIn.Peek(24) == 0x001001) break;  // end of facsimile block
    while (FIn.Peek(12) == 1) FIn.Skip(12);        // end-of-line codes
    bool twoD = FK < 0;
    if (FK > 0) {
      twoD = FIn.Peek(1) == 0;
      FIn.Skip(1);
    }
    FCode.clear();
    const bool complete = twoD ? DecodeRow2D() : DecodeRow1D();
    CleanCodingLine();
    if (!complete && FCode.empty()) break;
    if (!WriteRow(out, used)) {
      FCapped = true;
      break;
    }
    if (!complete) {
      FBrokenRow = rows;
      break;
    }
    ++rows;
    FRef.swap(FCode);
  }
  if (FK < 0 && FIn.Peek(24) == 0x001001) FIn.Skip(24);
  FRowsDone = rows;
  out.resize(qsizetype(used));
  return out;
}

// Decodes and names what went wrong, if anything: AError stays empty for a whole image.
QByteArray DecodeChecked(const QByteArray& AData, int32_t AK, int32_t AColumns, int32_t ARows, bool ABlackIs1,
                         bool AEncodedByteAlign, int32_t AImageWidth, int32_t AImageHeight, QString& AError)
{
  AError.clear();
  const int64_t columns = AColumns <= 0 ? 1728 : AColumns;
  if (AImageWidth > 0 && columns > AImageWidth) {
    AError = QStringLiteral("CCITT: %1 Spalten, das Bild ist %2 breit").arg(columns).arg(AImageWidth);
    return {};
  }
  // The image's height bounds the rows, whatever the parameters claim.
  int32_t rows = ARows > 0 ? ARows : 0;
  if (AImageHeight > 0) rows = rows > 0 ? std::min(rows, AImageHeight) : AImageHeight;
  TDecoder dec(reinterpret_cast<const uint8_t*>(AData.constData()), AData.size(), AK, AColumns, rows, ABlackIs1,
               AEncodedByteAlign);
  QByteArray out = dec.Run();
  if (dec.Capped())
    AError = QStringLiteral("CCITT: Bild zu groß");
  else if (dec.BrokenRow() >= 0)
    AError = QStringLiteral("CCITT: Zeile %1 beschädigt").arg(dec.BrokenRow() + 1);
  else if (rows > 0 && dec.RowsDone() < rows)
    AError = QStringLiteral("CCITT: nur %1 von %2 Zeilen").arg(dec.RowsDone()).arg(rows);
  return out;
}

}  // namespace

QByteArray PdfCcittDecode(const QByteArray& AData, int32_t AK, int32_t AColumns, int32_t ARows, bool ABlackIs1,
                          bool AEncodedByteAlign, int32_t AImageWidth, int32_t AImageHeight)
{
  QString error;
  QByteArray out = DecodeChecked(AData, AK, AColumns, ARows, ABlackIs1, AEncodedByteAlign, AImageWidth,
                                 AImageHeight, error);
  if (!error.isEmpty()) throw EpdfCcittError(error);
  return out;
}

bool PdfTryCcittDecode(const QByteArray& AData, int32_t AK, int32_t AColumns, int32_t ARows, bool ABlackIs1,
                       bool AEncodedByteAlign, QByteArray& ARowsOut, int32_t AImageWidth, int32_t AImageHeight)
{
  QString error;
  ARowsOut = DecodeChecked(AData, AK, AColumns, ARows, ABlackIs1, AEncodedByteAlign, AImageWidth, AImageHeight,
                           error);
  return error.isEmpty();
}

QByteArray PdfCcittDecodeMmr(const QByteArray& AData, int32_t AOffset, int32_t AColumns, int32_t ARows,
                             int32_t& AConsumed)
{
  const int64_t offset = std::clamp<int64_t>(AOffset, 0, AData.size());
  const int64_t size = AData.size() - offset;
  TDecoder dec(reinterpret_cast<const uint8_t*>(AData.constData()) + offset, size, -1, AColumns, ARows, true, false);
  QByteArray rows = dec.Run();
  // Bits read past the end (as zeros) are not bytes the caller can skip.
  AConsumed = int32_t(std::min((dec.BitPos() + 7) / 8, size));
  return rows;
}
