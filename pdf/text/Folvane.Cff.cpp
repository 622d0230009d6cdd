/*
 * Reads a CFF font program: the constructor follows the chain of INDEX structures to the Top DICT
 * and from there loads charset, encoding, font dictionaries and the glyph-to-dictionary table.
 * Outlines are not decoded then; GlyphPath runs a glyph's charstring on first request and keeps
 * path and width, and Advance relies on that same run. INDEX items, names and DICT ranges are
 * views into FData, so its bytes must stay in place as long as the program is used. Damaged tables
 * mostly read as empty or default values; only data that is too short or has no Top DICT makes the
 * constructor throw its own errors.
 */
#include "pdf/text/Folvane.Cff.h"

#include "pdf/text/Folvane.Type2.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <string>

// ---------------------------------------------------------------------------------------------
// TCffReader, TCffIndex

uint32_t TCffReader::OffsetAt(int64_t APos, int ASize) const
{
  // Big-endian: the bytes 01 2C give 300. Up to four bytes fit the result.
  uint32_t v = 0;
  for (int k = 0; k < ASize; ++k) v = (v << 8) | uint32_t(U8(APos + k));
  return v;
}

// Reads an INDEX at APos and moves APos behind it, which is how the constructor gets from one
// INDEX to the next. The result keeps a pointer to this reader, so the reader must outlive it.
TCffIndex TCffReader::ReadIndex(int64_t& APos) const
{
  TCffIndex r;
  r.FReader = this;
  const int count = U16(APos);
  // An empty INDEX consists of its count alone, hence two bytes.
  if (count == 0) {
    APos += 2;
    return r;
  }
  const int offSize = U8(APos + 2);
  // Without a usable offset size the end cannot be computed, so the INDEX is treated as empty and
  // only the three bytes read are passed.
  if (offSize < 1 || offSize > 4) {
    APos += 3;
    return r;
  }
  r.FCount = count;
  r.FOffSize = offSize;
  r.FOffsets = APos + 3;
  // Offsets count from 1, so the base lies one byte before the data. For an INDEX at 10 with two
  // items and one-byte offsets, the offsets are at 13-15, the base is 15 and the data starts at
  // 16; a last offset of 6 puts the end at 21.
  r.FBase = APos + 2 + int64_t(offSize) * (count + 1);
  APos = r.FBase + OffsetAt(r.FOffsets + int64_t(offSize) * count, offSize);
  return r;
}

std::string_view TCffIndex::Item(int AIndex) const
{
  if (AIndex < 0 || AIndex >= FCount) return {};
  const int64_t o0 = FReader->OffsetAt(FOffsets + int64_t(FOffSize) * AIndex, FOffSize);
  // There is one more offset than items, so the last item has an end as well.
  const int64_t o1 = FReader->OffsetAt(FOffsets + int64_t(FOffSize) * (AIndex + 1), FOffSize);
  const int64_t start = FBase + o0, end = FBase + o1;
  // Decreasing offsets or a range outside the data give an empty item instead of a view past the
  // end.
  if (o1 < o0 || start < 0 || end > int64_t(FReader->Data.size())) return {};
  return FReader->Data.substr(size_t(start), size_t(end - start));
}

// ---------------------------------------------------------------------------------------------
// DICT data

namespace {

// Two-byte operators, which start with 12, are numbered 1200 plus their second byte, as ParseDict
// builds them: 12 7 becomes 1207.
enum : int {
  kCharset = 15,
  kEncoding = 16,
  kCharStrings = 17,
  kPrivate = 18,
  kSubrs = 19,
  kDefaultWidth = 20,
  kNominalWidth = 21,
  kFontMatrix = 1207,
  kROS = 1230,
  kFDArray = 1236,
  kFDSelect = 1237,
};

// The position in this list is the slot in TCffDict::Entries, so a key missing here is skipped by
// ParseDict and never found.
constexpr int kKeys[] = {kCharset,      kEncoding,     kCharStrings, kPrivate, kSubrs,   kDefaultWidth,
                         kNominalWidth, kFontMatrix,   kROS,         kFDArray, kFDSelect};
constexpr int kKeyCount = int(std::size(kKeys));

// Operands beyond these are counted but not kept: no key read here takes more than six, and a
// DICT holds at most 48 in a valid font.
constexpr int kKeptOperands = 6;
constexpr int kMaxOperands = 48;
// Positions taken from DICTs are clamped to this range; every position outside the data reads
// the same zeros, and the clamp keeps the position arithmetic far from overflow.
constexpr int64_t kMaxPosition = int64_t(1) << 40;

int SlotOf(int AKey)
{
  for (int i = 0; i < kKeyCount; ++i)
    if (kKeys[i] == AKey) return i;
  return -1;
}

// The keys of one DICT that the program reads; a later occurrence replaces an earlier one.
struct TCffDict {
  struct TEntry {
    // May be larger than the number of operands kept in Ops.
    int Count = -1;  // −1: key absent
    double Ops[kKeptOperands] = {};
  };
  std::array<TEntry, kKeyCount> Entries;

  const TEntry* Find(int AKey) const
  {
    const int s = SlotOf(AKey);
    return s >= 0 && Entries[size_t(s)].Count >= 0 ? &Entries[size_t(s)] : nullptr;
  }
  bool Has(int AKey) const { return Find(AKey) != nullptr; }
  // Gives 0 both for an absent key and for one without operands; Has tells them apart.
  int Count(int AKey) const
  {
    const TEntry* e = Find(AKey);
    return e ? e->Count : 0;
  }
  bool Op(int AKey, int AIndex, double& AValue) const
  {
    const TEntry* e = Find(AKey);
    // On failure AValue keeps its old value, so callers set their default first.
    if (!e || AIndex >= e->Count || AIndex >= kKeptOperands) return false;
    AValue = e->Ops[AIndex];
    return true;
  }
  // Operand AIndex rounded half to even, ADefault when absent.
  int64_t Int(int AKey, int AIndex, int64_t ADefault) const
  {
    double v = 0;
    int64_t r = 0;
    if (!Op(AKey, AIndex, v) || !FvTryToInt(v, r, true)) return ADefault;
    return std::clamp(r, -kMaxPosition, kMaxPosition);
  }
  double Rounded(int AKey, int AIndex) const
  {
    double v = 0;
    return Op(AKey, AIndex, v) ? FvRoundHalfEven(v) : 0;
  }
};

// Decodes a packed decimal number, two nibbles per byte, and leaves APos behind the byte with the
// end nibble 15. The bytes 5C 3F spell "5E-3", which is 0.005.
double RealNumber(std::string_view AData, size_t& APos)
{
  static const char* const kNibbles[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "E", "E-", "", "-"};
  std::string text;
  bool done = false;
  while (!done && APos < AData.size()) {
    const uint8_t b = uint8_t(AData[APos++]);
    for (const int n : {b >> 4, b & 15}) {
      if (n == 15) {
        done = true;
        break;
      }
      text += kNibbles[n];
    }
  }
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  // The whole text must be a number; an empty or partly readable one counts as 0.
  return ec == std::errc() && p == end ? v : 0;
}

// Operands come before their operator, so numbers are collected until an operator byte (0 to 21)
// claims them.
TCffDict ParseDict(std::string_view AData)
{
  TCffDict dict;
  double ops[kMaxOperands];
  int count = 0;
  auto push = [&](double AValue) {
    if (count < kMaxOperands) ops[count] = AValue;
    // The count goes on past the stored operands, so that a wrong operand count stays visible to
    // callers, and stops at 2^30 to avoid overflow.
    if (count < 1 << 30) ++count;
  };
  const auto* d = reinterpret_cast<const uint8_t*>(AData.data());
  const size_t n = AData.size();
  size_t i = 0;
  while (i < n) {
    const int b = d[i];
    if (b <= 21) {
      int key = b;
      ++i;
      // A 12 at the very end has no second byte and stays key 12, which has no slot.
      if (b == 12 && i < n) key = 1200 + d[i++];
      if (const int s = SlotOf(key); s >= 0) {
        TCffDict::TEntry& e = dict.Entries[size_t(s)];
        e.Count = count;
        for (int k = 0; k < std::min(count, kKeptOperands); ++k) e.Ops[k] = ops[k];
      }
      // Operands are dropped after unknown operators too, or they would be taken as the first
      // operands of the next one.
      count = 0;
    } else if (b == 28) {
      // The cast to 16 bits restores the sign: FF FE is -2. A number cut off by the end is not
      // pushed, and the step past n ends the loop.
      if (i + 2 < n) push(int16_t((d[i + 1] << 8) | d[i + 2]));
      i += 3;
    } else if (b == 29) {
      if (i + 4 < n) push(int32_t((uint32_t(d[i + 1]) << 24) | (uint32_t(d[i + 2]) << 16) | (uint32_t(d[i + 3]) << 8) | d[i + 4]));
      i += 5;
    } else if (b == 30) {
      ++i;
      push(RealNumber(AData, i));
    } else if (b >= 32 && b <= 246) {
      push(b - 139);
      ++i;
    } else if (b >= 247 && b <= 250) {
      // Covers 108 (247, 0) to 1131 (250, 255); the next branch mirrors it from -108 to -1131.
      if (i + 1 < n) push((b - 247) * 256 + d[i + 1] + 108);
      i += 2;
    } else if (b >= 251 && b <= 254) {
      if (i + 1 < n) push(-(b - 251) * 256 - d[i + 1] - 108);
      i += 2;
    } else {
      ++i;  // 22..27, 31, 255: reserved
    }
  }
  return dict;
}

// DICTs of Font DICTs and Private DICTs, parsed once per byte range and within a budget of
// bytes in all: crafted FDArrays can point thousands of Font DICTs at large overlapping ranges.
// A DICT beyond the budget reads as empty.
class TDictCache {
public:
  // A font of 100000 bytes may have 265536 bytes of DICT data parsed.
  TDictCache(const TCffReader& AReader) : FReader(AReader), FBudget(int64_t(AReader.Data.size()) * 2 + (1 << 16)) {}

  const TCffDict& Get(std::string_view AData)
  {
    // AData must be part of the reader's data: offset and length together identify the DICT.
    const uint64_t key = (uint64_t(AData.data() - FReader.Data.data()) << 32) ^ uint64_t(AData.size());
    if (AData.empty()) return FEmpty;
    // A repeated range is answered before the budget is checked, so it costs nothing.
    if (const auto it = FDicts.find(key); it != FDicts.end()) return it->second;
    if (int64_t(AData.size()) > FBudget) return FEmpty;
    FBudget -= int64_t(AData.size());
    // Growing the map does not move its elements, so a returned reference stays valid while
    // further DICTs are added.
    return FDicts.emplace(key, ParseDict(AData)).first->second;
  }

private:
  const TCffReader& FReader;
  int64_t FBudget;
  TCffDict FEmpty;
  std::unordered_map<uint64_t, TCffDict> FDicts;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TpdfCffProgram

TpdfCffProgram::TpdfCffProgram(const QByteArray& AData) : FData(AData)
{
  // The view is taken from the member FData, not from the argument, so it lasts as long as the
  // program.
  FReader.Data = std::string_view(FData.constData(), size_t(FData.size()));
  std::fill(std::begin(FEncoding), std::end(FEncoding), -1);
  if (FData.size() < 4) throw EpdfFontError(QStringLiteral("CFF-Daten zu kurz."));

  // Byte 2 of the header is the header's size and so the position of the first INDEX. The four
  // reads must stay in this order, since each one finds where the next begins.
  int64_t pos = FReader.U8(2);
  FReader.ReadIndex(pos);  // Name INDEX: only the first font is used
  const TCffIndex topDicts = FReader.ReadIndex(pos);
  FStrings = FReader.ReadIndex(pos);
  FGSubrs = FReader.ReadIndex(pos);
  if (topDicts.Count() == 0) throw EpdfFontError(QStringLiteral("CFF ohne Top DICT."));
  const TCffDict top = ParseDict(topDicts.Item(0));

  auto matrixOf = [](const TCffDict& ADict, TpdfMatrix& AMatrix) {
    if (ADict.Count(kFontMatrix) != 6) return false;
    double m[6];
    for (int k = 0; k < 6; ++k) ADict.Op(kFontMatrix, k, m[k]);
    AMatrix = TpdfMatrix::Create(m[0], m[1], m[2], m[3], m[4], m[5]);
    return true;
  };
  TpdfMatrix topMatrix;
  const bool topHasMatrix = matrixOf(top, topMatrix);
  if (topHasMatrix) FMatrix = topMatrix;
  FCIDKeyed = top.Has(kROS);

  int64_t p = top.Int(kCharStrings, 0, 0);
  FCharStrings = FReader.ReadIndex(p);
  const int n = FCharStrings.Count();
  // The charset has one entry per glyph but does not store their number, so CharStrings has to be
  // read first.
  ReadCharset(top.Int(kCharset, 0, 0), n);

  if (FCIDKeyed) {
    // The table reaches up to the highest CID in use, with -1 for CIDs without a glyph. If two
    // glyphs claim one CID, the later glyph wins.
    const int32_t maxCid = n > 0 ? *std::max_element(FCharset.begin(), FCharset.end()) : -1;
    FCidToGid.assign(size_t(maxCid + 1), -1);
    for (int g = 0; g < n; ++g) FCidToGid[size_t(FCharset[size_t(g)])] = g;
  } else {
    FNames.reserve(size_t(n));
    for (int g = 0; g < n; ++g) FNames[SidName(FCharset[size_t(g)])] = g;
    // Must follow the loop above, because encodings look glyphs up in FNames.
    ReadEncoding(top.Int(kEncoding, 0, 0));
  }

  TDictCache dicts(FReader);
  auto fontDict = [&](const TCffDict& AFontDict) {
    TCffFontDict r;
    // A font dictionary's matrix comes before the top one (which CID-keyed fonts usually omit).
    if (FCIDKeyed && matrixOf(AFontDict, r.Matrix)) {
      r.HasMatrix = true;
      if (topHasMatrix) r.Matrix = r.Matrix.Multiply(topMatrix);
    }
    const int64_t size = AFontDict.Int(kPrivate, 0, 0), offset = AFontDict.Int(kPrivate, 1, 0);
    // Without a usable Private DICT the font dictionary keeps its default widths and has no local
    // subroutines.
    if (size <= 0 || offset <= 0 || offset + size > int64_t(FReader.Data.size())) return r;
    const TCffDict& priv = dicts.Get(FReader.Data.substr(size_t(offset), size_t(size)));
    r.DefaultWidth = priv.Rounded(kDefaultWidth, 0);
    r.NominalWidth = priv.Rounded(kNominalWidth, 0);
    if (const int64_t subrs = priv.Int(kSubrs, 0, 0); subrs > 0) {
      // The Subrs offset counts from the start of the Private DICT: 40 in a DICT at 1000 means
      // position 1040.
      int64_t sp = offset + subrs;
      r.Subrs = FReader.ReadIndex(sp);
    }
    return r;
  };
  if (FCIDKeyed) {
    int64_t fp = top.Int(kFDArray, 0, 0);
    const TCffIndex fdArray = FReader.ReadIndex(fp);
    FFontDicts.reserve(size_t(fdArray.Count()));
    for (int i = 0; i < fdArray.Count(); ++i) FFontDicts.push_back(fontDict(dicts.Get(fdArray.Item(i))));
  } else {
    // A font that is not CID-keyed has its Top DICT as the only font dictionary, so FontDictOf
    // needs no special case for its contents.
    FFontDicts.push_back(fontDict(top));
  }

  // Every glyph starts with dictionary 0, which also remains the answer when there is no FDSelect
  // table.
  FFDSelect.assign(size_t(n), 0);
  if (FCIDKeyed) ReadFDSelect(top.Int(kFDSelect, 0, 0), n);
  // The program's matrix is that of the first font dictionary; glyphs of a dictionary with
  // another matrix are brought into it (GlyphPath).
  if (!FFontDicts.empty() && FFontDicts.front().HasMatrix) FMatrix = FFontDicts.front().Matrix;
}

TpdfCffProgram::~TpdfCffProgram() = default;

std::string_view TpdfCffProgram::SidName(int ASid) const
{
  if (ASid >= 0 && ASid < PdfCffStandardStringCount) return PdfCffStandardStrings[ASid];
  // SIDs after the standard strings index the font's String INDEX: PdfCffStandardStringCount + 2
  // is its item 2. An unknown SID gives an empty name.
  if (ASid >= PdfCffStandardStringCount && ASid - PdfCffStandardStringCount < FStrings.Count())
    return FStrings.Item(ASid - PdfCffStandardStringCount);
  return {};
}

// Fills FCharset with one number per glyph: a name SID, or the CID in CID-keyed fonts. Offsets 0
// to 2 select predefined charsets instead of a position. Glyph 0 is not stored in the data and
// keeps 0.
void TpdfCffProgram::ReadCharset(int64_t AOffset, int ACount)
{
  FCharset.assign(size_t(ACount), 0);
  if (AOffset >= 0 && AOffset <= 2) {
    for (int i = 1; i < ACount; ++i) {
      if (AOffset == 0)
        FCharset[size_t(i)] = i;
      else if (AOffset == 1)
        FCharset[size_t(i)] = i < int(std::size(PdfCffExpertCharset)) ? PdfCffExpertCharset[i] : 0;
      else
        FCharset[size_t(i)] = i < int(std::size(PdfCffExpertSubsetCharset)) ? PdfCffExpertSubsetCharset[i] : 0;
    }
    return;
  }
  const int format = FReader.U8(AOffset);
  if (format == 0) {
    // Since glyph 0 has no entry, glyph 3 is read at AOffset + 5.
    for (int i = 1; i < ACount; ++i) FCharset[size_t(i)] = FReader.U16(AOffset + 1 + 2 * int64_t(i - 1));
    return;
  }
  int64_t pos = AOffset + 1;
  int g = 1;
  // Every range names at least one glyph, so the glyph count bounds the loop.
  while (g < ACount && pos >= 0 && pos < int64_t(FReader.Data.size())) {
    const int first = FReader.U16(pos);
    // The count excludes the first glyph: first 34 with 2 left gives three glyphs the numbers 34,
    // 35 and 36.
    const int left = format == 1 ? FReader.U8(pos + 2) : FReader.U16(pos + 2);
    pos += format == 1 ? 3 : 4;
    for (int j = 0; j <= left && g < ACount; ++j) FCharset[size_t(g++)] = first + j;
  }
}

void TpdfCffProgram::ReadEncoding(int64_t AOffset)
{
  auto byName = [&](int ASid) {
    const auto it = FNames.find(SidName(ASid));
    return it == FNames.end() ? -1 : it->second;
  };
  if (AOffset == 0) {
    for (int code = 0; code < 256; ++code)
      if (PdfCffStandardEncoding[code] != 0) FEncoding[code] = byName(PdfCffStandardEncoding[code]);
    return;
  }
  if (AOffset == 1) return;
  FCustomEncoding = true;
  const int format = FReader.U8(AOffset);
  int64_t pos = AOffset + 1;
  // The low seven bits are the format; the top bit announces the supplement read at the end.
  if (format & 0x7F) {
    const int ranges = FReader.U8(pos++);
    // Glyph 0 is never listed, so numbering starts at 1. The ranges (65, 2 left) and (97, 0 left)
    // map 65, 66, 67 to glyphs 1, 2, 3 and 97 to glyph 4.
    int gid = 1;
    for (int r = 0; r < ranges; ++r) {
      const int first = FReader.U8(pos), left = FReader.U8(pos + 1);
      pos += 2;
      for (int j = 0; j <= left; ++j, ++gid)
        if (first + j <= 255) FEncoding[first + j] = gid;
    }
  } else {
    const int codes = FReader.U8(pos++);
    for (int i = 0; i < codes; ++i) FEncoding[FReader.U8(pos + i)] = i + 1;
    pos += codes;
  }
  if (format & 0x80) {
    // Supplements give further codes to glyphs by name, three bytes each: the code, then a
    // two-byte SID. They are applied last and so replace earlier entries; names the font lacks are
    // ignored.
    const int sups = FReader.U8(pos++);
    for (int s = 0; s < sups; ++s, pos += 3)
      if (const int gid = byName(FReader.U16(pos + 1)); gid >= 0) FEncoding[FReader.U8(pos)] = gid;
  }
}

void TpdfCffProgram::ReadFDSelect(int64_t AOffset, int ACount)
{
  if (AOffset <= 0) return;
  const int format = FReader.U8(AOffset);
  if (format == 0) {
    for (int g = 0; g < ACount; ++g) FFDSelect[size_t(g)] = uint8_t(FReader.U8(AOffset + 1 + g));
  } else if (format == 3) {
    const int ranges = FReader.U16(AOffset + 1);
    // Ranges of a valid font cover each glyph once; overlapping crafted ranges stop here.
    int64_t budget = 4 * int64_t(ACount) + 256;
    for (int r = 0; r < ranges && budget > 0; ++r) {
      // A range has no end of its own; it ends where the next one starts, and a last glyph number
      // closes the list. Starts 0 and 10 with a closing 20 cover glyphs 0-9 and 10-19.
      const int64_t at = AOffset + 3 + 3 * int64_t(r);
      const int first = FReader.U16(at), fd = FReader.U8(at + 2);
      const int end = std::min(FReader.U16(at + 3), ACount);
      for (int g = first; g < end && budget > 0; ++g, --budget) FFDSelect[size_t(g)] = uint8_t(fd);
    }
  }
}

int TpdfCffProgram::GlyphCount() const { return FCharStrings.Count(); }

// Answers from the cache or runs the charstring once. On failure APath is empty, and the glyph is
// remembered in FFailed so that it is not run again.
bool TpdfCffProgram::GlyphPath(int AGid, TpdfPath& APath)
{
  if (const auto it = FCache.find(AGid); it != FCache.end()) {
    it->second.Unpack(APath);
    return true;
  }
  APath.Clear();
  if (AGid < 0 || AGid >= GlyphCount() || FFailed.count(AGid)) return false;
  TpdfPath path;
  double width = 0;
  bool ok = false;
  // An error in one charstring becomes a failed glyph, so the other glyphs of the font stay
  // usable.
  try {
    ok = PdfType2GlyphRun(*this, AGid, path, width);
  } catch (const EpdfError&) {
    ok = false;
  }
  if (!ok) {
    FFailed.insert(AGid);
    return false;
  }
  FWidths[AGid] = width;
  // Users of the path apply FMatrix, so the path is multiplied by its own matrix and the inverse
  // of FMatrix. With scales 0.001 and 0.0005 the outline is doubled.
  if (const TCffFontDict* fd = FontDictOf(AGid); fd && fd->HasMatrix && !(fd->Matrix == FMatrix))
    path = path.Transformed(fd->Matrix.Multiply(FMatrix.Invert()));
  APath = path;
  FCache.emplace(AGid, TpdfPackedPath(path));
  return true;
}

int TpdfCffProgram::GidByLatin1(std::string_view AName) const
{
  const auto it = FNames.find(AName);
  return it == FNames.end() ? -1 : it->second;
}

int TpdfCffProgram::GidByName(const QString& AName)
{
  if (FCIDKeyed) return -1;
  std::string name;
  name.reserve(size_t(AName.size()));
  for (const QChar c : AName) {
    if (c.unicode() > 0xFF) return -1;  // glyph names are bytes
    name += char(c.unicode());
  }
  return GidByLatin1(name);
}

int TpdfCffProgram::GidByCode(int ACode)
{
  return ACode >= 0 && ACode <= 255 ? FEncoding[ACode] : -1;
}

bool TpdfCffProgram::BuiltInEncoding(std::array<QString, 256>& ANames)
{
  // On false ANames is left untouched.
  if (FCIDKeyed || !FCustomEncoding) return false;
  for (int code = 0; code < 256; ++code) {
    const int gid = FEncoding[code];
    // Unencoded codes (-1) and codes for glyph 0 both get an empty name.
    ANames[size_t(code)] = gid > 0 ? GlyphName(gid) : QString();
  }
  return true;
}

QString TpdfCffProgram::GlyphName(int AGid)
{
  if (FCIDKeyed || AGid < 0 || AGid >= GlyphCount()) return {};
  if (AGid == 0) return QStringLiteral(".notdef");
  const std::string_view name = SidName(FCharset[size_t(AGid)]);
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

int TpdfCffProgram::GidByCid(int ACid)
{
  // Without CIDs the number is taken as the glyph index itself. In CID-keyed fonts a CID without a
  // glyph gives glyph 0.
  if (!FCIDKeyed) return ACid;
  if (ACid < 0 || ACid >= int(FCidToGid.size()) || FCidToGid[size_t(ACid)] < 0) return 0;
  return FCidToGid[size_t(ACid)];
}

// The width is a by-product of running the charstring, so an unknown one is obtained through
// GlyphPath, which stores it in FWidths. Returns -1 when the glyph cannot be run.
double TpdfCffProgram::Advance(int AGid)
{
  if (const auto it = FWidths.find(AGid); it != FWidths.end()) return it->second;
  TpdfPath path;
  GlyphPath(AGid, path);
  const auto it = FWidths.find(AGid);
  return it == FWidths.end() ? -1 : it->second;
}

const TCffFontDict* TpdfCffProgram::FontDictOf(int AGid) const
{
  if (FFontDicts.empty()) return nullptr;
  size_t fd = FCIDKeyed && AGid >= 0 && size_t(AGid) < FFDSelect.size() ? FFDSelect[size_t(AGid)] : 0;
  // A dictionary number beyond the array falls back to the first: 5 with three dictionaries reads
  // dictionary 0.
  if (fd >= FFontDicts.size()) fd = 0;
  return &FFontDicts[fd];
}

int TpdfCffProgram::StandardCodeGid(int ACode) const
{
  // A code without a standard glyph has SID 0, the name .notdef; CID-keyed fonts have no
  // glyph names.
  if (FCIDKeyed || ACode < 0 || ACode > 255) return -1;
  // Goes from code to SID to name to glyph, independent of the font's own encoding in FEncoding.
  return GidByLatin1(PdfCffStandardStrings[PdfCffStandardEncoding[ACode]]);
}
