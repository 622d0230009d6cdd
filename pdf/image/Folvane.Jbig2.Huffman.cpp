// JBIG2 number decoders: Huffman tables (the fifteen standard tables and user tables of tables
// segments) and the arithmetic integer and symbol-identifier decoding procedures.
#include "pdf/image/Folvane.Jbig2.Internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The standard tables B.1 to B.15: lines "RangeLow,PrefLen,RangeLen,Kind" separated by ";"
// (kind 1 lower range, 2 upper range, 3 out-of-band).
const char* const kStandardTables[15] = {
  // B.1
  "0,1,4,0;16,2,8,0;272,3,16,0;65808,3,32,2",
  // B.2
  "0,1,0,0;1,2,0,0;2,3,0,0;3,4,3,0;11,5,6,0;75,6,32,2;0,6,0,3",
  // B.3
  "-256,8,8,0;0,1,0,0;1,2,0,0;2,3,0,0;3,4,3,0;11,5,6,0;-257,8,32,1;75,7,32,2;0,6,0,3",
  // B.4
  "1,1,0,0;2,2,0,0;3,3,0,0;4,4,3,0;12,5,6,0;76,5,32,2",
  // B.5
  "-255,7,8,0;1,1,0,0;2,2,0,0;3,3,0,0;4,4,3,0;12,5,6,0;-256,7,32,1;76,6,32,2",
  // B.6
  "-2048,5,10,0;-1024,4,9,0;-512,4,8,0;-256,4,7,0;-128,5,6,0;-64,5,5,0;-32,4,5,0;0,2,7,0;"
  "128,3,7,0;256,3,8,0;512,4,9,0;1024,4,10,0;-2049,6,32,1;2048,6,32,2",
  // B.7
  "-1024,4,9,0;-512,3,8,0;-256,4,7,0;-128,5,6,0;-64,5,5,0;-32,4,5,0;0,4,5,0;32,5,5,0;"
  "64,5,6,0;128,4,7,0;256,3,8,0;512,3,9,0;1024,3,10,0;-1025,5,32,1;2048,5,32,2",
  // B.8
  "-15,8,3,0;-7,9,1,0;-5,8,1,0;-3,9,0,0;-2,7,0,0;-1,4,0,0;0,2,1,0;2,5,0,0;3,6,0,0;4,3,4,0;"
  "20,6,1,0;22,4,4,0;38,4,5,0;70,5,6,0;134,5,7,0;262,6,7,0;390,7,8,0;646,6,10,0;"
  "-16,9,32,1;1670,9,32,2;0,2,0,3",
  // B.9
  "-31,8,4,0;-15,9,2,0;-11,8,2,0;-7,9,1,0;-5,7,1,0;-3,4,1,0;-1,3,1,0;1,3,1,0;3,5,1,0;"
  "5,6,1,0;7,3,5,0;39,6,2,0;43,4,5,0;75,4,6,0;139,5,7,0;267,5,8,0;523,6,8,0;779,7,9,0;"
  "1291,6,11,0;-32,9,32,1;3339,9,32,2;0,2,0,3",
  // B.10
  "-21,7,4,0;-5,8,0,0;-4,7,0,0;-3,5,0,0;-2,2,2,0;2,5,0,0;3,6,0,0;4,7,0,0;5,8,0,0;6,2,6,0;"
  "70,5,5,0;102,6,5,0;134,6,6,0;198,6,7,0;326,6,8,0;582,6,9,0;1094,6,10,0;2118,7,11,0;"
  "-22,8,32,1;4166,8,32,2;0,2,0,3",
  // B.11
  "1,1,0,0;2,2,1,0;4,4,0,0;5,4,1,0;7,5,1,0;9,5,2,0;13,6,2,0;17,7,2,0;21,7,3,0;29,7,4,0;"
  "45,7,5,0;77,7,6,0;141,7,32,2",
  // B.12
  "1,1,0,0;2,2,0,0;3,3,1,0;5,5,0,0;6,5,1,0;8,6,1,0;10,7,0,0;11,7,1,0;13,7,2,0;17,7,3,0;"
  "25,7,4,0;41,8,5,0;73,8,32,2",
  // B.13
  "1,1,0,0;2,3,0,0;3,4,0,0;4,5,0,0;5,4,1,0;7,3,3,0;15,6,1,0;17,6,2,0;21,6,3,0;29,6,4,0;"
  "45,6,5,0;77,7,6,0;141,7,32,2",
  // B.14
  "-2,3,0,0;-1,3,0,0;0,1,0,0;1,3,0,0;2,3,0,0",
  // B.15
  "-24,7,4,0;-8,6,2,0;-4,5,1,0;-2,4,0,0;-1,3,0,0;0,1,0,0;1,3,0,0;2,4,0,0;3,5,1,0;5,6,2,0;"
  "9,7,4,0;-25,7,32,1;25,7,32,2",
};

// Reads one table string. Each number's end pointer stands on a separator, so end + 1 starts the
// next field, and a line without a trailing ";" ends the loop. Assign must come last, when all
// lines are known.
TJb2HTable ParseStandardTable(const char* AText)
{
  TJb2HTable t;
  const char* p = AText;
  while (*p) {
    TJb2HLine line;
    char* end = nullptr;
    line.RangeLow = std::strtoll(p, &end, 10);
    line.PrefLen = int32_t(std::strtol(end + 1, &end, 10));
    line.RangeLen = int32_t(std::strtol(end + 1, &end, 10));
    line.Kind = int32_t(std::strtol(end + 1, &end, 10));
    if (line.Kind == 3) t.HasOob = true;
    t.Lines.push_back(line);
    p = *end == ';' ? end + 1 : end;
  }
  t.Assign();
  return t;
}

}  // namespace

// ---- Huffman tables ------------------------------------------------------------------------

void TJb2HTable::Assign()
{
  // Clearing first lets Assign run again after Lines has changed.
  std::memset(FFirst, 0, sizeof(FFirst));
  std::memset(FCount, 0, sizeof(FCount));
  std::memset(FStart, 0, sizeof(FStart));
  FOrder.clear();
  int32_t lenMax = 0;
  for (const TJb2HLine& l : Lines) {
    if (l.PrefLen < 0 || l.PrefLen > 32) Jbig2Fail("JBIG2: ungültige Huffman-Tabelle");
    // A prefix length of 0 marks a line that has no code; it is not counted here and is passed
    // over below.
    if (l.PrefLen > 0) ++FCount[l.PrefLen];
    lenMax = std::max(lenMax, l.PrefLen);
  }
  uint64_t first = 0;
  int32_t start = 0;
  for (int32_t len = 1; len <= lenMax; ++len) {
    // The first code of a length follows the last code of the length before, with a zero bit
    // appended. Table B.1 has lengths 1, 2, 3, 3: the first codes are 0, (0 + 1) << 1 = 2 and (2 +
    // 1) << 1 = 6, giving the codes 0, 10, 110 and 111.
    first = (first + uint64_t(len == 1 ? 0 : FCount[len - 1])) << 1;
    FFirst[len] = first;
    FStart[len] = start;
    start += FCount[len];
  }
  FOrder.assign(size_t(start), 0);
  int32_t fill[33] = {};
  for (int32_t i = 0; i < int32_t(Lines.size()); ++i) {
    TJb2HLine& l = Lines[size_t(i)];
    if (l.PrefLen == 0) continue;
    // Lines of equal length get rising codes in table order, so the order of Lines is part of the
    // table's meaning.
    const int32_t k = fill[l.PrefLen]++;
    l.Code = int32_t(uint32_t(FFirst[l.PrefLen] + uint64_t(k)));
    FOrder[size_t(FStart[l.PrefLen] + k)] = i;
  }
}

// Sets up only the length and the count; Lines and FOrder stay empty. Assign must not be called on
// such a table, as it would clear the count. A length of 0 is raised to 1, so even a single symbol
// takes one bit.
std::unique_ptr<TJb2HTable> TJb2HTable::Identity(int32_t ACount, int32_t ALen)
{
  auto t = std::make_unique<TJb2HTable>();
  t->FIdentityLen = std::clamp(ALen, 1, 32);
  t->FCount[t->FIdentityLen] = ACount;
  return t;
}

// Reads the prefix bit by bit until it falls into the code range of its length, then reads the
// line's range bits. In table B.1 the prefix 10 followed by eight bits of value 5 gives 16 + 5 =
// 21. Bits past the end of the data read as zeros, so success alone does not show that the data
// was long enough; R.Overrun() does.
bool TJb2HTable::Decode(TJb2Reader& R, int64_t& AValue) const
{
  AValue = 0;
  uint64_t code = 0;
  for (int32_t len = 1; len <= 32; ++len) {
    code = code << 1 | R.Bit();
    if (FIdentityLen) {
      // With 5 symbols in 3 bits, 000 to 100 are accepted; 101 matches nothing and ends in the
      // failure after 32 bits.
      if (len == FIdentityLen && code < uint64_t(FCount[len])) {
        AValue = int64_t(code);
        return true;
      }
      continue;
    }
    if (FCount[len] == 0 || code < FFirst[len] || code - FFirst[len] >= uint64_t(FCount[len]))
      continue;
    const TJb2HLine& l = Lines[size_t(FOrder[size_t(FStart[len] + int32_t(code - FFirst[len]))])];
    switch (l.Kind) {
      case 3: return false;
      // The lower range counts downwards from RangeLow: in table B.3 range bits of value 2 give
      // -257 - 2 = -259.
      case 1: AValue = l.RangeLow - int64_t(R.Bits(l.RangeLen)); return true;
      default: AValue = l.RangeLow + int64_t(R.Bits(l.RangeLen)); return true;
    }
  }
  Jbig2Fail("JBIG2: ungültiger Huffman-Code");
}

bool TJb2HTable::DecodeInt(TJb2Reader& R, int32_t& AValue) const
{
  int64_t v = 0;
  const bool ok = Decode(R, v);
  // Keeps the low 32 bits, so a value outside the int32_t range wraps instead of raising.
  AValue = int32_t(uint32_t(uint64_t(v)));
  return ok;
}

const TJb2HTable* StandardTable(int32_t AN)
{
  // Built once for the whole program; the initialisation of a local static is thread-safe.
  static const std::array<TJb2HTable, 15> kTables = [] {
    std::array<TJb2HTable, 15> a;
    for (size_t i = 0; i < a.size(); ++i) a[i] = ParseStandardTable(kStandardTables[i]);
    return a;
  }();
  // A wrong number is an error of the calling code, hence EInternalError and not the exception for
  // bad data.
  if (AN < 1 || AN > 15) throw EInternalError(QStringLiteral("JBIG2: Standardtabelle %1").arg(AN));
  return &kTables[size_t(AN - 1)];
}

// The table stays with its segment, from where CollectRefs hands it to the segments that refer to
// it.
void TJb2Decoder::ReadCodeTable(TJb2Segment& S)
{
  TJb2Reader r = SegmentReader(S);
  S.Table = ReadCodeTableData(r, FWork);
}

// Builds the lines covering low to high from pairs of prefix length and range length, then adds
// the lower range, the upper range and, if flagged, the out-of-band line. The stored order must be
// kept, because Assign gives out codes by it.
std::unique_ptr<TJb2HTable> ReadCodeTableData(TJb2Reader& r, TJb2Work& AWork)
{
  const uint32_t flags = r.U8();
  const bool htoob = flags & 1;
  const int32_t htps = int32_t((flags >> 1) & 7) + 1;
  const int32_t htrs = int32_t((flags >> 4) & 7) + 1;
  const int64_t low = r.S32();
  const int64_t high = r.S32();
  auto table = std::make_unique<TJb2HTable>();
  // The checks on line count and overrun also bound the loop below, which could otherwise run for
  // billions of one-value lines.
  auto add = [&](int32_t APrefLen, int32_t ARangeLen, int64_t ALow, int32_t AKind) {
    // Range lengths beyond 32 bits and prefixes longer than a code can be cannot come from a
    // sound table.
    if (APrefLen > 32 || ARangeLen > 32 || int32_t(table->Lines.size()) >= kJbig2MaxTableLines)
      Jbig2Fail("JBIG2: ungültige Huffman-Tabelle");
    TJb2HLine l;
    l.PrefLen = APrefLen;
    l.RangeLen = ARangeLen;
    l.RangeLow = ALow;
    l.Kind = AKind;
    table->Lines.push_back(l);
    if (r.Overrun()) Jbig2Fail("JBIG2: Daten zu kurz");
  };
  int64_t cur = low;
  while (cur < high) {
    // Two statements fix the order of the reads; as arguments of one call they could be evaluated
    // in either order.
    const int32_t pl = int32_t(r.Bits(htps));
    const int32_t rl = int32_t(r.Bits(htrs));
    add(pl, rl, cur, 0);
    // Must follow add, which refuses a range length above 32; the field can hold up to 255, too
    // much for this shift. With low 0 and a range length of 4 the next line starts at 16.
    cur += int64_t(1) << rl;
    AWork.Spend(1);
  }
  // Being 64 bits wide, low - 1 is valid even for the smallest 32-bit low.
  add(int32_t(r.Bits(htps)), 32, low - 1, 1);
  add(int32_t(r.Bits(htps)), 32, high, 2);
  if (htoob) {
    add(int32_t(r.Bits(htps)), 0, 0, 3);
    table->HasOob = true;
  }
  table->Assign();
  return table;
}

// ---- arithmetic integer decoders -----------------------------------------------------------

void TJb2IntDec::Reset()
{
  std::memset(Ctx, 0, sizeof(Ctx));
}

// Reads a sign, a unary choice of one of six magnitude classes, then the class's value bits. The
// contexts adapt with each bit and carry over to later calls until Reset.
bool TJb2IntDec::Decode(TJb2Arith& A, int32_t& AValue)
{
  uint32_t prev = 1;
  auto bit = [&]() -> uint32_t {
    const uint32_t d = uint32_t(A.Decode(Ctx[prev]));
    // The context is the bits read so far behind a leading 1. From 256 on only the last eight bits
    // are kept under a fixed bit 8, so the index stays below 512.
    prev = prev < 256 ? (prev << 1 | d) : (((prev << 1 | d) & 511) | 256);
    return d;
  };
  const uint32_t s = bit();
  int32_t bits;
  int64_t offset;
  if (!bit()) {
    // Each class starts where the one before ends: 0 + 4 = 4, 4 + 16 = 20, 20 + 64 = 84, 84 + 256
    // = 340, 340 + 4096 = 4436. Sign 0, choice 10 and value bits 0110 give 4 + 6 = 10.
    bits = 2;
    offset = 0;
  } else if (!bit()) {
    bits = 4;
    offset = 4;
  } else if (!bit()) {
    bits = 6;
    offset = 20;
  } else if (!bit()) {
    bits = 8;
    offset = 84;
  } else if (!bit()) {
    bits = 12;
    offset = 340;
  } else {
    bits = 32;
    offset = 4436;
  }
  uint64_t v = 0;
  for (int32_t i = 0; i < bits; ++i) v = v << 1 | bit();
  const int64_t magnitude = offset + int64_t(v);
  // Minus zero is no number, so this code serves as the out-of-band signal.
  if (s && magnitude == 0) {
    AValue = 0;
    return false;
  }
  AValue = int32_t(uint32_t(uint64_t(s ? -magnitude : magnitude)));
  return true;
}

TJb2IdDec::TJb2IdDec(int32_t ALen) : Len(ALen)
{
  if (ALen < 0 || ALen > 30) Jbig2Fail("JBIG2: zu viele Symbole");
  Ctx.assign(size_t(1) << (ALen + 1), 0);
}

// The leading 1 in prev keeps prefixes of different lengths in separate contexts and is subtracted
// at the end. With Len 3 the bits 1, 0, 1 take prev through 3, 6 and 13, and 13 - 8 = 5. With Len
// 0 no bit is read and the result is 0.
int32_t TJb2IdDec::Decode(TJb2Arith& A)
{
  uint32_t prev = 1;
  for (int32_t i = 0; i < Len; ++i) prev = prev << 1 | uint32_t(A.Decode(Ctx[prev]));
  return int32_t(prev - (uint32_t(1) << Len));
}
