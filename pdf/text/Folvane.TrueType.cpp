/*
 * Reads sfnt fonts (TrueType, OpenType and collections) from a byte array and writes smaller or
 * extracted ones. The constructor reads the table directory first, then metrics, names, style and
 * the preferred character map into fields; later queries work on those fields or go back to the
 * font bytes through the directory. Single character maps and the glyph names are parsed on first
 * use and cached, even from const methods, so one object must not be queried from several threads
 * at once. Subset and FaceData collect tables and pass them to one common writer. Damaged data
 * raises EpdfFontError, which the two lazy caches catch to keep what they have.
 */
#include "pdf/text/Folvane.TrueType.h"

#include "pdf/text/Folvane.GlyphNames.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace {

// The array of five holds four characters and the terminating zero, so a literal of another length
// does not compile. "head" becomes 0x68656164.
constexpr uint32_t TagValue(const char (&ATag)[5])
{
  // The step through uint8_t keeps a negative char from spreading its sign bits over the other
  // bytes.
  return (uint32_t(uint8_t(ATag[0])) << 24) | (uint32_t(uint8_t(ATag[1])) << 16) |
         (uint32_t(uint8_t(ATag[2])) << 8) | uint32_t(uint8_t(ATag[3]));
}

// Latin-1 maps each byte to one character, so TagFromText gets the same value back, whatever bytes
// the tag holds.
QString TagText(uint32_t ATag)
{
  const char s[4] = {char(ATag >> 24), char(ATag >> 16), char(ATag >> 8), char(ATag)};
  return QString::fromLatin1(s, 4);
}

// A tag as text → its 32-bit value; false when it is not four one-byte characters.
bool TagFromText(const QString& ATag, uint32_t& AValue)
{
  if (ATag.size() != 4) return false;
  AValue = 0;
  for (QChar c : ATag) {
    // A larger character would spill into the byte shifted in before it and yield another tag.
    if (c.unicode() > 0xFF) return false;
    AValue = (AValue << 8) | c.unicode();
  }
  return true;
}

// Codes one cmap subtable may visit (all of Unicode once): overlapping format 4 segments or
// format 12 groups of a crafted font stop here instead of running for billions of codes.
constexpr uint64_t kMaxCmapCodes = 0x110000;

// Throws the same class as ReadError, so CmapLookup and BuildPostNames treat a reached limit like
// any other damage, while Subset, FaceData and the constructor let it out.
[[noreturn]] void LimitError()
{
  throw EpdfFontError(QStringLiteral("Schriftdaten beschädigt (Arbeitsgrenze überschritten)."));
}

// The 258 glyph names of the standard Macintosh ordering used by post versions 1.0 and 2.0.
const char* const kMacGlyphNames[258] = {
  ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar",
  "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
  "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
  "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B",
  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
  "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
  "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q",
  "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
  "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
  "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
  "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
  "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
  "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
  "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
  "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation",
  "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash",
  "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta",
  "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave", "Atilde", "Otilde",
  "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright",
  "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft",
  "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
  "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute",
  "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute",
  "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent",
  "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron",
  "Zcaron", "zcaron", "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus",
  "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter",
  "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla", "scedilla", "Cacute",
  "cacute", "Ccaron", "ccaron", "dcroat",
};

// Higher ranks win: full Unicode maps before those of the basic plane, then symbol, then Macintosh
// Roman. -1 is never chosen because ReadCmap starts its best rank there. ReadCmap also recognises
// a symbol map by rank 1, so renumbering affects both places.
int CmapRank(int APlatform, int AEncoding)
{
  if (APlatform == 3 && AEncoding == 10) return 5;
  if (APlatform == 0 && (AEncoding == 4 || AEncoding == 6)) return 4;
  if (APlatform == 3 && AEncoding == 1) return 3;
  if (APlatform == 0) return 2;
  if (APlatform == 3 && AEncoding == 0) return 1;
  if (APlatform == 1 && AEncoding == 0) return 0;
  return -1;
}

// Sum of big-endian 32-bit words; a final partial word is padded with zero bytes.
uint32_t SfntChecksum(const char* AData, size_t ALength)
{
  const auto* p = reinterpret_cast<const uint8_t*>(AData);
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= ALength; i += 4)
    sum += (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3];
  if (i < ALength) {
    uint32_t w = 0;
    // Left-over bytes 01 02 03 count as 0x01020300.
    for (int k = 0; k < 4; ++k) w = (w << 8) | (i + k < ALength ? p[i + k] : 0);
    sum += w;
  }
  return sum;
}

// Overwrites bytes that must already exist; the Append functions are the ones that grow the array.
// Writing detaches a shared QByteArray, so other copies keep their bytes.
void PutU16(QByteArray& A, qsizetype APos, uint32_t AValue)
{
  A[APos] = char(AValue >> 8);
  A[APos + 1] = char(AValue);
}

void PutU32(QByteArray& A, qsizetype APos, uint32_t AValue)
{
  A[APos] = char(AValue >> 24);
  A[APos + 1] = char(AValue >> 16);
  A[APos + 2] = char(AValue >> 8);
  A[APos + 3] = char(AValue);
}

void AppendU16(QByteArray& A, uint32_t AValue)
{
  A.append(char(AValue >> 8));
  A.append(char(AValue));
}

void AppendU32(QByteArray& A, uint32_t AValue)
{
  A.append(char(AValue >> 24));
  A.append(char(AValue >> 16));
  A.append(char(AValue >> 8));
  A.append(char(AValue));
}

// Owns its bytes, so the writer can patch the head table without touching the font they were
// copied from.
struct TOutTable {
  uint32_t Tag;
  QByteArray Data;
};

// Writes an sfnt file of the tables in the given order (empty ones left out): offset table,
// directory, 4-byte aligned tables, checksums and the head checkSumAdjustment.
QByteArray WriteSfnt(uint32_t AVersion, std::vector<TOutTable>& ATables)
{
  // This changes the caller's vector. Subset relies on it: a table the font lacks arrives as an
  // empty array and simply disappears from the directory.
  std::erase_if(ATables, [](const TOutTable& T) { return T.Data.isEmpty(); });
  // The head checksum is taken with checkSumAdjustment zero; the adjustment is filled last.
  for (TOutTable& t : ATables)
    if (t.Tag == TagValue("head") && t.Data.size() >= 12) PutU32(t.Data, 8, 0);
  const uint32_t n = uint32_t(ATables.size());
  // p ends as the largest power of two not above n. For 13 tables p is 8 and log2 is 3, which
  // gives a search range of 128 and a range shift of 208 - 128 = 80.
  uint32_t p = 1, log2 = 0;
  while (p * 2 <= n) {
    p *= 2;
    ++log2;
  }
  const uint32_t searchRange = n > 0 ? 16 * p : 0;
  // Each table is rounded up to a multiple of four, so 5 bytes take 8. The offsets and the padding
  // loop below must round the same way, or the directory would point beside the tables.
  qsizetype total = 12 + 16 * qsizetype(n);
  for (const TOutTable& t : ATables) total += (t.Data.size() + 3) & ~qsizetype(3);

  QByteArray out;
  out.reserve(total);
  AppendU32(out, AVersion);
  AppendU16(out, n);
  AppendU16(out, searchRange);
  AppendU16(out, n > 0 ? log2 : 0);
  AppendU16(out, 16 * n - searchRange);
  // The first table follows the directory directly, at byte 220 for 13 tables.
  uint32_t offset = 12 + 16 * n;
  qsizetype headPos = -1;
  for (const TOutTable& t : ATables) {
    AppendU32(out, t.Tag);
    AppendU32(out, SfntChecksum(t.Data.constData(), size_t(t.Data.size())));
    AppendU32(out, offset);
    // The directory holds the length without padding. The checksum is unaffected, since padding
    // bytes are zero.
    AppendU32(out, uint32_t(t.Data.size()));
    if (t.Tag == TagValue("head")) headPos = offset;
    offset += uint32_t((t.Data.size() + 3) & ~qsizetype(3));
  }
  for (const TOutTable& t : ATables) {
    out.append(t.Data);
    while (out.size() % 4 != 0) out.append('\0');
  }
  // The sum over the finished file is taken while the adjustment field is still zero, so
  // afterwards the whole file adds up to 0xB1B0AFBA modulo 2^32. Nothing may be changed in the
  // output after this step.
  if (headPos >= 0 && headPos + 12 <= out.size()) {
    const uint32_t sum = SfntChecksum(out.constData(), size_t(out.size()));
    PutU32(out, headPos + 8, 0xB1B0AFBAu - sum);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

void TpdfTrueType::ReadError()
{
  throw EpdfFontError(QStringLiteral("Schriftdaten beschädigt (Lesen hinter dem Ende)."));
}

// Positions are 64-bit because they are sums of 32-bit offsets from the file; in 32 bits such a
// sum could wrap around and pass the check.
uint16_t TpdfTrueType::U16(uint64_t APos) const
{
  if (APos + 2 > uint64_t(FData.size())) ReadError();
  const auto* p = reinterpret_cast<const uint8_t*>(FData.constData()) + APos;
  return uint16_t((p[0] << 8) | p[1]);
}

uint32_t TpdfTrueType::U32(uint64_t APos) const
{
  if (APos + 4 > uint64_t(FData.size())) ReadError();
  const auto* p = reinterpret_cast<const uint8_t*>(FData.constData()) + APos;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string_view TpdfTrueType::View(uint64_t APos, uint64_t ALength) const
{
  // The length is compared with the remaining bytes instead of adding it to the position, so huge
  // values cannot overflow. The returned view borrows the font bytes and must not outlive this
  // object.
  if (APos > uint64_t(FData.size()) || ALength > uint64_t(FData.size()) - APos) ReadError();
  return std::string_view(FData.constData() + APos, size_t(ALength));
}

// The result points into FTables and would dangle if that vector grew, so the constructor searches
// only after its directory loop is done. The two vectors run in parallel: the same index means the
// same table.
const TpdfSfntTable* TpdfTrueType::FindTable(uint32_t ATag) const
{
  for (size_t i = 0; i < FTableTags.size(); ++i)
    if (FTableTags[i] == ATag) return &FTables[i];
  return nullptr;
}

// A read past the end fails the whole construction, also in optional tables such as name, OS/2,
// post and cmap.
TpdfTrueType::TpdfTrueType(const QByteArray& AData, int AIndex) : FData(AData)
{
  const uint64_t size = uint64_t(FData.size());
  // Twelve bytes are the fixed part of the offset table, and also reach up to the face count of a
  // collection.
  if (size < 12) throw EpdfFontError(QStringLiteral("Schriftdatei ist zu kurz."));

  if (FData.startsWith("ttcf")) {
    const uint32_t count = U32(8);
    // An index outside the collection selects the first face instead of failing. Otherwise index 2
    // takes its directory position from byte 12 + 4 * 2 = 20.
    if (AIndex < 0 || uint64_t(AIndex) >= count) AIndex = 0;
    FBase = U32(12 + 4 * uint64_t(AIndex));
  }

  const uint16_t numTables = U16(uint64_t(FBase) + 4);
  for (uint32_t i = 0; i < numTables; ++i) {
    // Only the directory lies relative to FBase; the table offsets in it count from the start of
    // the file, in a collection too.
    const uint64_t rec = uint64_t(FBase) + 12 + 16 * uint64_t(i);
    const uint32_t tag = U32(rec);
    const uint32_t offset = U32(rec + 8);
    const uint32_t length = U32(rec + 12);
    // Tables reaching beyond the file are dropped as if absent. TableData and FaceData copy a
    // table's full range without another check and depend on this.
    if (uint64_t(offset) + length > size) continue;
    TpdfSfntTable t{TagText(tag), offset, length};
    const auto it = std::find(FTableTags.begin(), FTableTags.end(), tag);
    // When a tag is repeated, the last usable entry replaces the earlier one in place, which keeps
    // both vectors in step.
    if (it != FTableTags.end()) {
      FTables[size_t(it - FTableTags.begin())] = t;
    } else {
      FTables.push_back(t);
      FTableTags.push_back(tag);
    }
  }

  const TpdfSfntTable* head = FindTable(TagValue("head"));
  const TpdfSfntTable* hhea = FindTable(TagValue("hhea"));
  const TpdfSfntTable* maxp = FindTable(TagValue("maxp"));
  if (!head || !hhea || !maxp)
    throw EpdfFontError(QStringLiteral("Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen)."));
  FIsCFF = FindTable(TagValue("CFF ")) != nullptr;

  const uint64_t h = head->Offset;
  FUnitsPerEm = U16(h + 18);
  // Keeps the em size from ever being zero.
  if (FUnitsPerEm == 0) FUnitsPerEm = 1000;
  // The box and the line metrics are signed 16-bit values; without the cast a descender of -200
  // would read as 65336.
  FXMin = int16_t(U16(h + 36));
  FYMin = int16_t(U16(h + 38));
  FXMax = int16_t(U16(h + 40));
  FYMax = int16_t(U16(h + 42));
  FMacStyle = U16(h + 44);
  FIndexToLoc = int16_t(U16(h + 50));
  FNumGlyphs = U16(uint64_t(maxp->Offset) + 4);

  const uint64_t hh = hhea->Offset;
  FAscender = int16_t(U16(hh + 4));
  FDescender = int16_t(U16(hh + 6));
  FLineGap = int16_t(U16(hh + 8));
  FNumHMetrics = U16(hh + 34);

  ReadNames();

  if (const TpdfSfntTable* os2 = FindTable(TagValue("OS/2"))) {
    FWeight = U16(uint64_t(os2->Offset) + 4);
    FFsType = U16(uint64_t(os2->Offset) + 8);
    // Both heights exist from table version 2 on and end at byte 90, hence the test of version and
    // length.
    if (U16(os2->Offset) > 1 && os2->Length > 89) {
      FXHeight = int16_t(U16(uint64_t(os2->Offset) + 86));
      FCapHeight = int16_t(U16(uint64_t(os2->Offset) + 88));
    }
  }
  // Fonts without usable heights get estimates from the ascender: 1000 gives a cap height of 700
  // and an x-height of 500. The ascender must therefore be read before this point.
  if (FCapHeight < 1) FCapHeight = int(FvRoundHalfEven(FAscender * 0.7));
  if (FXHeight < 1) FXHeight = int(FvRoundHalfEven(FAscender * 0.5));

  if (const TpdfSfntTable* post = FindTable(TagValue("post"))) {
    // The angle is signed 16.16 fixed point: 0xFFF40000 is -12 degrees.
    FItalicAngle = int32_t(U32(uint64_t(post->Offset) + 4)) / 65536.0;
    FFixedPitch = U32(uint64_t(post->Offset) + 12) != 0;
  }

  ReadCmap();
}

TpdfTrueType::~TpdfTrueType() = default;

std::unique_ptr<TpdfTrueType> TpdfTrueType::LoadFromFile(const QString& AFileName, int AIndex)
{
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(FvFormat("Die Datei \"%s\" kann nicht gelesen werden: %s", {AFileName, f.errorString()}));
  const QByteArray data = f.readAll();
  // readAll returns what it got even when reading breaks off, so only this test keeps a partial
  // file from being parsed as a font.
  if (f.error() != QFileDevice::NoError)
    throw Exception(FvFormat("Die Datei \"%s\" kann nicht gelesen werden: %s", {AFileName, f.errorString()}));
  return std::make_unique<TpdfTrueType>(data, AIndex);
}

// Anything that is not a collection counts as one face, even empty data. For a collection this is
// the number its header states, not compared with the data; the cap keeps the conversion to int
// from turning negative.
int TpdfTrueType::CollectionCount(const QByteArray& AData)
{
  if (AData.size() <= 11 || !AData.startsWith("ttcf")) return 1;
  const auto* p = reinterpret_cast<const uint8_t*>(AData.constData()) + 8;
  const uint32_t count = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  return int(std::min<uint32_t>(count, uint32_t(INT32_MAX)));
}

// Collects four names in one pass over the records. A record beyond the end of the file raises,
// while one whose text lies outside is only skipped.
void TpdfTrueType::ReadNames()
{
  const TpdfSfntTable* name = FindTable(TagValue("name"));
  if (!name) return;
  const uint64_t base = name->Offset;
  const uint16_t count = U16(base + 2);
  const uint16_t stringOffset = U16(base + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = base + 6 + 12 * uint64_t(i);
    const uint16_t platform = U16(rec);
    const uint16_t encoding = U16(rec + 2);
    const uint16_t language = U16(rec + 4);
    const uint16_t nameId = U16(rec + 6);
    const uint16_t length = U16(rec + 8);
    const uint16_t offset = U16(rec + 10);
    QString* field = nameId == 1   ? &FFamily
                      : nameId == 2 ? &FSubfamily
                      : nameId == 4 ? &FFullName
                      : nameId == 6 ? &FPostScriptName
                                    : nullptr;
    if (!field) continue;
    const uint64_t start = base + stringOffset + offset;
    if (start + length > uint64_t(FData.size())) continue;
    const auto* s = reinterpret_cast<const uint8_t*>(FData.constData()) + start;
    QString text;
    if (platform == 3 || platform == 0) {
      // UTF-16 in big-endian order; an odd last byte is ignored.
      text.resize(length / 2);
      for (int k = 0; k < length / 2; ++k) text[k] = QChar(char16_t((s[2 * k] << 8) | s[2 * k + 1]));
    } else if (platform == 1 && encoding == 0) {
      text = QString::fromLatin1(reinterpret_cast<const char*>(s), length);
    } else {
      continue;
    }
    // The first readable name fills the field, and only a Windows record in US English (0x0409)
    // may replace it. A Macintosh name thus survives a later German Windows record but not a later
    // US English one. An empty text leaves the field open for the next record.
    if (field->isEmpty() || (platform == 3 && language == 0x0409)) *field = text;
  }
}

void TpdfTrueType::ReadCmap()
{
  const TpdfSfntTable* cmap = FindTable(TagValue("cmap"));
  if (!cmap) return;
  const uint64_t base = cmap->Offset;
  const uint16_t numTables = U16(base + 2);
  int bestRank = -1;
  uint64_t bestPos = 0;
  for (uint32_t i = 0; i < numTables; ++i) {
    const uint64_t rec = base + 4 + 8 * uint64_t(i);
    const int rank = CmapRank(U16(rec), U16(rec + 2));
    const uint32_t offset = U32(rec + 4);
    // Being strictly greater, the first of several equally ranked records wins.
    if (rank > bestRank) {
      bestRank = rank;
      bestPos = base + offset;
    }
  }
  if (bestRank < 0) return;
  // Codes of a symbol map are not Unicode. GlyphIndex and GlyphToUnicode both change their
  // behaviour on this flag.
  FSymbolCmap = bestRank == 1;
  // Damage here is not caught and ends the construction, unlike in CmapLookup.
  ParseSubtable(bestPos, FCmap);
}

// Adds to the map as it reads, so when it throws, the entries found so far remain; CmapLookup
// depends on that. Formats other than 0, 4, 6 and 12 add nothing and raise nothing.
void TpdfTrueType::ParseSubtable(uint64_t APos, TpdfCodeToGlyph& AMap) const
{
  uint64_t budget = kMaxCmapCodes;
  // Called once per code in formats 4 and 12. Formats 0 and 6 need no budget, since they hold at
  // most 256 and 65535 codes.
  auto visit = [&] {
    if (budget-- == 0) LimitError();
  };
  // With overlapping ranges the later one overwrites the earlier.
  auto put = [&](uint32_t ACode, uint16_t AGlyph) { AMap[ACode] = AGlyph; };
  const uint64_t size = uint64_t(FData.size());
  const auto* d = reinterpret_cast<const uint8_t*>(FData.constData());
  switch (U16(APos)) {
    case 0:
      // Glyph 0 is stored in this format and in formats 6 and 12, but not in format 4. For such a
      // code CmapLookup answers true with glyph 0.
      for (uint32_t c = 0; c < 256; ++c) {
        if (APos + 6 + c >= size) ReadError();
        put(c, d[APos + 6 + c]);
      }
      break;
    case 4: {
      // The file stores twice the segment count, which is also the byte size of each array. Two
      // reserved bytes follow the end codes, hence 16 instead of 14: with four segments (8) the
      // arrays start at 14, 24, 32 and 40.
      const uint32_t segX2 = U16(APos + 6);
      const uint64_t endArr = APos + 14;
      const uint64_t startArr = APos + 16 + segX2;
      const uint64_t deltaArr = startArr + segX2;
      const uint64_t rangeArr = deltaArr + segX2;
      for (uint32_t i = 0; i < segX2 / 2; ++i) {
        const uint32_t endCode = U16(endArr + 2 * i);
        const uint32_t startCode = U16(startArr + 2 * i);
        const uint16_t delta = U16(deltaArr + 2 * i);
        const uint64_t rangePos = rangeArr + 2 * i;
        const uint32_t rangeOffset = U16(rangePos);
        if (startCode > endCode) continue;
        // 0xFFFF is left out because the closing segment uses it as an end mark. The 32-bit
        // counter lets the loop end when endCode is 0xFFFF.
        for (uint32_t code = startCode; code <= endCode && code < 0xFFFF; ++code) {
          visit();
          uint16_t glyph;
          if (rangeOffset == 0) {
            // The addition wraps at 65536, which is how negative deltas work: code 65 with delta
            // 0xFFE2 (-30) gives glyph 35.
            glyph = uint16_t(code + delta);
          } else {
            // The offset counts from the position of its own array entry. With the entry at byte
            // 40 and an offset of 8, the third code of the segment reads at 40 + 8 + 4 = 52.
            const uint64_t at = rangePos + rangeOffset + 2 * uint64_t(code - startCode);
            // A glyph entry beyond the file loses only this code, not the whole map.
            if (at + 2 > size) continue;
            const uint16_t v = uint16_t((d[at] << 8) | d[at + 1]);
            // Zero means no glyph and must stay zero, so the delta is not added to it.
            glyph = v != 0 ? uint16_t(v + delta) : 0;
          }
          if (glyph != 0) put(code, glyph);
        }
      }
      break;
    }
    case 6: {
      const uint32_t first = U16(APos + 6);
      const uint32_t count = U16(APos + 8);
      for (uint32_t i = 0; i < count; ++i) put(first + i, U16(APos + 10 + 2 * uint64_t(i)));
      break;
    }
    case 12: {
      const uint32_t groups = U32(APos + 12);
      for (uint32_t i = 0; i < groups; ++i) {
        const uint64_t g = APos + 16 + 12 * uint64_t(i);
        const uint32_t startCode = U32(g);
        const uint32_t endCode = U32(g + 4);
        const uint32_t startGlyph = U32(g + 8);
        // Reversed groups and those spanning more than 200001 codes are skipped whole and use no
        // budget. An inflated group count still ends, because reading the next group runs past the
        // data and raises.
        if (endCode < startCode || endCode - startCode > 200000) continue;
        // The 64-bit counter lets the loop end even when endCode is 0xFFFFFFFF.
        for (uint64_t c = startCode; c <= endCode; ++c) {
          visit();
          put(uint32_t(c), uint16_t(startGlyph + uint32_t(c - startCode)));
        }
      }
      break;
    }
    default:
      break;
  }
}

uint16_t TpdfTrueType::GlyphIndex(uint32_t ACodePoint) const
{
  auto it = FCmap.find(ACodePoint);
  if (it != FCmap.end()) return it->second;
  // Symbol fonts usually place their characters at 0xF000 to 0xF0FF, so a plain byte code such as
  // 0x41 is tried again as 0xF041. Glyph 0 means not found.
  if (FSymbolCmap && ACodePoint < 256) {
    it = FCmap.find(ACodePoint + 0xF000);
    if (it != FCmap.end()) return it->second;
  }
  return 0;
}

// Looks in exactly one character map, without the fallback of GlyphIndex. The result separates a
// missing code (false) from one mapped to glyph 0 (true).
bool TpdfTrueType::CmapLookup(int APlatform, int AEncoding, int ACode, uint16_t& AGlyph) const
{
  AGlyph = 0;
  const uint32_t key = uint32_t(APlatform) * 65536u + uint32_t(AEncoding);
  auto it = FSubCmaps.find(key);
  if (it == FSubCmaps.end()) {
    // The empty map is stored before parsing, so an absent or damaged subtable is remembered too
    // and not parsed again on each call.
    it = FSubCmaps.emplace(key, std::make_unique<TpdfCodeToGlyph>()).first;
    if (const TpdfSfntTable* cmap = FindTable(TagValue("cmap"))) {
      try {
        const uint64_t base = cmap->Offset;
        const uint16_t numTables = U16(base + 2);
        for (uint32_t i = 0; i < numTables; ++i) {
          const uint64_t rec = base + 4 + 8 * uint64_t(i);
          if (U16(rec) == uint32_t(APlatform) && U16(rec + 2) == uint32_t(AEncoding)) {
            ParseSubtable(base + U32(rec + 4), *it->second);
            // Only the first record of this platform and encoding is used.
            break;
          }
        }
      } catch (const EpdfFontError&) {
        // A damaged subtable keeps what was read before the damage.
      }
    }
  }
  const auto found = it->second->find(uint32_t(ACode));
  if (found == it->second->end()) return false;
  AGlyph = found->second;
  return true;
}

bool TpdfTrueType::HasCmap(int APlatform, int AEncoding) const
{
  uint16_t dummy;
  // The lookup is made only to fill the cache; its result does not matter. Without it the index
  // operator below would insert a null pointer and dereference it. The key must be formed as in
  // CmapLookup.
  CmapLookup(APlatform, AEncoding, 0, dummy);
  return !FSubCmaps[uint32_t(APlatform) * 65536u + uint32_t(AEncoding)]->empty();
}

void TpdfTrueType::BuildPostNames() const
{
  // Set before any early return, so callers may dereference it after this call even when the font
  // has no names.
  FPostNames = std::make_unique<QHash<QByteArray, uint16_t>>();
  const TpdfSfntTable* post = FindTable(TagValue("post"));
  if (!post) return;
  auto add = [&](const QByteArray& AName, uint16_t AGlyph) {
    // Glyphs are visited in ascending order, so a name used twice belongs to the lowest glyph.
    if (!FPostNames->contains(AName)) FPostNames->insert(AName, AGlyph);
  };
  try {
    const uint64_t base = post->Offset;
    const uint32_t version = U32(base);
    if (version == 0x00010000) {
      for (int g = 0; g < std::min(FNumGlyphs, 258); ++g) add(QByteArray(kMacGlyphNames[g]), uint16_t(g));
    } else if (version == 0x00020000) {
      const uint16_t count = U16(base + 32);
      const uint64_t size = uint64_t(FData.size());
      const uint64_t tableEnd = std::min<uint64_t>(base + post->Length, size);
      // The custom names follow the index array; a name cut off by the end of the data keeps
      // the bytes that exist.
      std::vector<QByteArray> custom;
      // Each name is one length byte followed by that many characters. The position stays below
      // the file size, so the subtraction for the available bytes cannot go negative.
      for (uint64_t pos = base + 34 + 2 * uint64_t(count); pos < tableEnd;) {
        const uint64_t len = uint8_t(FData[qsizetype(pos)]);
        const uint64_t avail = std::min(len, size - pos - 1);
        custom.emplace_back(FData.constData() + pos + 1, qsizetype(avail));
        pos += 1 + len;
      }
      for (uint32_t g = 0; g < count; ++g) {
        const uint16_t index = U16(base + 34 + 2 * uint64_t(g));
        // Indexes up to 257 mean the standard list and higher ones the custom names: 260 is
        // custom[2]. An index without a name leaves the glyph nameless.
        if (index <= 257) add(QByteArray(kMacGlyphNames[index]), uint16_t(g));
        else if (uint32_t(index - 258) < custom.size()) add(custom[index - 258], uint16_t(g));
      }
    }
  } catch (const EpdfFontError&) {
    // A damaged post table keeps the names read so far.
  }
}

uint16_t TpdfTrueType::GlyphByName(const QString& AName) const
{
  if (!FPostNames) BuildPostNames();
  // toLatin1 cannot represent such characters, and what it puts in their place could match a
  // different name.
  for (QChar c : AName)
    if (c.unicode() > 0xFF) return 0;
  return FPostNames->value(AName.toLatin1(), 0);
}

TpdfGlyphToCode TpdfTrueType::GlyphToUnicode() const
{
  TpdfGlyphToCode result;
  // Symbol codes say nothing about Unicode, so for such fonts only the glyph names below are used.
  if (!FSymbolCmap) {
    // Of several codes of one glyph the smallest wins, whatever the hash order.
    for (const auto& [code, glyph] : FCmap) {
      if (glyph == 0) continue;
      auto [it, inserted] = result.emplace(glyph, code);
      if (!inserted && code < it->second) it->second = code;
    }
  }
  if (!FPostNames) BuildPostNames();
  for (auto it = FPostNames->cbegin(); it != FPostNames->cend(); ++it) {
    const uint16_t glyph = it.value();
    // Names only fill gaps left by the character map. Each glyph has at most one name here, so the
    // hash order does not affect the result.
    if (glyph == 0 || result.count(glyph)) continue;
    const QString text = PdfGlyphNameToUnicode(QString::fromLatin1(it.key()));
    // The result holds one code per glyph, so names that stand for several UTF-16 units are passed
    // over.
    if (text.size() == 1) result.emplace(glyph, text[0].unicode());
  }
  return result;
}

int TpdfTrueType::Advance(int AGlyph) const
{
  const TpdfSfntTable* hmtx = FindTable(TagValue("hmtx"));
  if (!hmtx || FNumHMetrics == 0) return FUnitsPerEm / 2;
  // Glyphs beyond the last full entry share its advance, as in fixed-pitch fonts: with one entry,
  // each glyph reads entry 0. A negative glyph also gets the last one.
  const int g = (AGlyph >= 0 && AGlyph < FNumHMetrics) ? AGlyph : FNumHMetrics - 1;
  return U16(uint64_t(hmtx->Offset) + 4 * uint64_t(g));
}

// Position and length of a glyph's outline within FData. A length of 0 stands for an empty glyph,
// an invalid number or missing tables; a nonzero span lies inside the data, so callers index it
// directly. A loca entry beyond the file raises.
std::pair<uint64_t, uint64_t> TpdfTrueType::GlyphSpan(int AGlyph) const
{
  if (AGlyph < 0 || AGlyph >= FNumGlyphs) return {0, 0};
  const TpdfSfntTable* loca = FindTable(TagValue("loca"));
  const TpdfSfntTable* glyf = FindTable(TagValue("glyf"));
  if (!loca || !glyf) return {0, 0};
  uint64_t start, end;
  if (FIndexToLoc != 0) {
    start = U32(uint64_t(loca->Offset) + 4 * uint64_t(AGlyph));
    end = U32(uint64_t(loca->Offset) + 4 * uint64_t(AGlyph) + 4);
  } else {
    // The short form stores half the offset: entries 100 and 130 mean bytes 200 to 260. The end of
    // a glyph is the start of the next, so loca has one entry more than there are glyphs.
    start = 2 * uint64_t(U16(uint64_t(loca->Offset) + 2 * uint64_t(AGlyph)));
    end = 2 * uint64_t(U16(uint64_t(loca->Offset) + 2 * uint64_t(AGlyph) + 2));
  }
  if (start >= end || glyf->Offset + end > uint64_t(FData.size())) return {0, 0};
  return {glyf->Offset + start, end - start};
}

QByteArray TpdfTrueType::GlyphData(int AGlyph) const
{
  const auto [pos, len] = GlyphSpan(AGlyph);
  if (len == 0) return {};
  return QByteArray(FData.constData() + pos, qsizetype(len));
}

bool TpdfTrueType::HasTable(const QString& ATag) const
{
  uint32_t tag;
  return TagFromText(ATag, tag) && FindTable(tag) != nullptr;
}

// A missing table and an invalid tag both give an empty array, which WriteSfnt leaves out.
QByteArray TpdfTrueType::TableData(const QString& ATag) const
{
  uint32_t tag;
  if (!TagFromText(ATag, tag)) return {};
  const TpdfSfntTable* t = FindTable(tag);
  if (!t) return {};
  return QByteArray(FData.constData() + t->Offset, qsizetype(t->Length));
}

// Only the value 2 alone, restricted licence, forbids embedding; 2 combined with another of the
// low four bits does not match.
bool TpdfTrueType::CanEmbed() const { return (FFsType & 0x000F) != 2; }
bool TpdfTrueType::CanSubset() const { return (FFsType & 0x0100) == 0; }
// Weights from 600 up count as bold, or bit 0 of the Macintosh style.
bool TpdfTrueType::IsBold() const { return FWeight > 599 || (FMacStyle & 1) != 0; }
bool TpdfTrueType::IsItalic() const { return FItalicAngle != 0 || (FMacStyle & 2) != 0; }

// ---------------------------------------------------------------------------------------------
// Writing

QByteArray TpdfTrueType::Subset(const std::vector<uint16_t>& AGlyphs, const QByteArray& ACmap,
                                const std::vector<int>& AAdvances) const
{
  // Glyph numbers are kept: dropped glyphs become empty entries instead of being closed up.
  // References inside composite glyphs and the copied maxp table therefore stay valid.
  if (FIsCFF) throw EpdfFontError(QStringLiteral("Teilmengen werden nur für TrueType-Umrisse erzeugt."));
  const int n = FNumGlyphs;

  // Glyph closure. A glyph is flagged when it is first pushed, so the stack never holds more
  // than one entry per glyph; the set of kept glyphs is the same as flagging on pop.
  std::vector<uint8_t> used(size_t(n), 0);
  std::vector<uint16_t> stack;
  stack.reserve(AGlyphs.size() + 1);
  auto push = [&](uint32_t AGlyph) {
    if (AGlyph < uint32_t(n) && !used[AGlyph]) {
      used[AGlyph] = 1;
      stack.push_back(uint16_t(AGlyph));
    }
  };
  // Glyph 0 is the fallback for missing characters and is kept even when not requested. Requested
  // numbers beyond the glyph count are ignored by push.
  push(0);
  for (uint16_t g : AGlyphs) push(g);
  // Legitimate glyphs lie side by side in glyf; data of overlapping glyphs that adds up beyond
  // the file (plus padding) marks a crafted font.
  const uint64_t cap = uint64_t(FData.size()) + 4 * uint64_t(n);
  uint64_t collected = 0;
  const auto* d = reinterpret_cast<const uint8_t*>(FData.constData());
  while (!stack.empty()) {
    const uint16_t g = stack.back();
    stack.pop_back();
    const auto [pos, len] = GlyphSpan(g);
    // Rounded like the padding below, so the final sum is exactly the size of the new glyf table.
    collected += (len + 3) & ~uint64_t(3);
    if (collected > cap) LimitError();
    // A negative contour count marks a composite glyph. Only those refer to further glyphs.
    if (len < 10 || int16_t((d[pos] << 8) | d[pos + 1]) >= 0) continue;
    // Components start after the 10-byte glyph header, each with flags and a glyph number (4
    // bytes), two offsets (4 bytes as words, else 2) and an optional scale of 2, 4 or 8 bytes.
    // Flags 0x0029 give 4 + 4 + 2 = 10 bytes, and bit 0x0020 says another component follows at 20.
    uint64_t at = 10;
    while (at + 4 <= len) {
      const uint16_t flags = uint16_t((d[pos + at] << 8) | d[pos + at + 1]);
      push(uint16_t((d[pos + at + 2] << 8) | d[pos + at + 3]));
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  QByteArray glyf;
  glyf.reserve(qsizetype(collected));
  std::vector<uint32_t> offsets(size_t(n) + 1, 0);
  for (int g = 0; g < n; ++g) {
    // Written for dropped glyphs too: their start then equals the next start, which loca reads as
    // an empty glyph.
    offsets[size_t(g)] = uint32_t(glyf.size());
    if (!used[size_t(g)]) continue;
    const auto [pos, len] = GlyphSpan(g);
    glyf.append(FData.constData() + pos, qsizetype(len));
    while (glyf.size() % 4 != 0) glyf.append('\0');
  }
  offsets[size_t(n)] = uint32_t(glyf.size());

  // Short entries hold half the offset in 16 bits, so they reach 0x1FFFE; the largest multiple of
  // four below that is 0x1FFFC. The padding to four bytes also makes the halving exact.
  const bool longLoca = glyf.size() > 0x1FFFC;
  QByteArray loca;
  loca.reserve((n + 1) * (longLoca ? 4 : 2));
  for (uint32_t o : offsets) {
    if (longLoca) AppendU32(loca, o);
    else AppendU16(loca, o / 2);
  }

  // A head shorter than its fixed 54 bytes is extended with zeros so the fields written below
  // stay inside the copy.
  QByteArray head = TableData(QStringLiteral("head"));
  if (head.size() < 54) head.append(QByteArray(54 - head.size(), '\0'));
  PutU32(head, 8, 0);
  head[50] = 0;
  // The loca format flag must agree with longLoca, or readers would take the offsets at the wrong
  // width.
  head[51] = char(longLoca ? 1 : 0);

  QByteArray hmtx = TableData(QStringLiteral("hmtx"));
  QByteArray hhea = TableData(QStringLiteral("hhea"));
  if (!AAdvances.empty()) {
    // Keeps the old table readable while hmtx is cleared and rebuilt.
    const QByteArray src = hmtx;
    hmtx.clear();
    hmtx.reserve(4 * n);
    for (int g = 0; g < n; ++g) {
      // A negative or missing entry keeps the font's own advance, which Advance reads from the
      // original data.
      const int adv = (size_t(g) < AAdvances.size() && AAdvances[size_t(g)] >= 0) ? (AAdvances[size_t(g)] & 0xFFFF)
                                                                                  : Advance(g);
      // Side bearings follow each advance in the full entries and stand alone after them. With
      // three full entries, glyph 1 has its bearing at byte 6 and glyph 5 at 2 * 3 + 2 * 5 = 16.
      const qsizetype lsbPos = g < FNumHMetrics ? 4 * qsizetype(g) + 2 : 2 * qsizetype(FNumHMetrics) + 2 * qsizetype(g);
      AppendU16(hmtx, uint32_t(adv));
      if (lsbPos + 2 <= src.size()) hmtx.append(src.mid(lsbPos, 2));
      else AppendU16(hmtx, 0);
    }
    // The new table has a full entry for every glyph, so the count in hhea must be raised to
    // match, or readers would take later advances for side bearings.
    if (hhea.size() >= 36) PutU16(hhea, 34, uint32_t(n));
  }

  QByteArray post = TableData(QStringLiteral("post"));
  if (post.size() >= 32) {
    // Version 3.0 is the header alone, without glyph names; angle and pitch stay as they were.
    post.truncate(32);
    PutU32(post, 0, 0x00030000);
  }

  std::vector<TOutTable> tables;
  // The tables are listed in ascending tag order, capitals first. WriteSfnt does not sort, and
  // readers may search the directory by halving, so a new table must go in its sorted place.
  tables.push_back({TagValue("OS/2"), TableData(QStringLiteral("OS/2"))});
  tables.push_back({TagValue("cmap"), ACmap});
  tables.push_back({TagValue("cvt "), TableData(QStringLiteral("cvt "))});
  tables.push_back({TagValue("fpgm"), TableData(QStringLiteral("fpgm"))});
  tables.push_back({TagValue("glyf"), glyf});
  tables.push_back({TagValue("head"), head});
  tables.push_back({TagValue("hhea"), hhea});
  tables.push_back({TagValue("hmtx"), hmtx});
  tables.push_back({TagValue("loca"), loca});
  tables.push_back({TagValue("maxp"), TableData(QStringLiteral("maxp"))});
  tables.push_back({TagValue("name"), TableData(QStringLiteral("name"))});
  tables.push_back({TagValue("post"), post});
  tables.push_back({TagValue("prep"), TableData(QStringLiteral("prep"))});
  return WriteSfnt(0x00010000, tables);
}

QByteArray TpdfTrueType::FaceData() const
{
  // A single font is handed back unchanged; only a face from a collection is rebuilt as a file of
  // its own.
  if (!FData.startsWith("ttcf")) return FData;
  // Legitimate faces never hold more table bytes than the file; overlapping tables that add up
  // beyond it mark a crafted collection.
  uint64_t total = 0;
  std::vector<TOutTable> tables;
  for (size_t i = 0; i < FTables.size(); ++i) {
    const TpdfSfntTable& t = FTables[i];
    total += t.Length;
    if (total > uint64_t(FData.size())) LimitError();
    tables.push_back({FTableTags[i], QByteArray(FData.constData() + t.Offset, qsizetype(t.Length))});
    // As in subsets, a head shorter than its fixed size is extended so the adjustment fits.
    if (FTableTags[i] == TagValue("head") && tables.back().Data.size() < 54)
      tables.back().Data.append(QByteArray(54 - tables.back().Data.size(), '\0'));
  }
  // The collection's directory may be in another order, and WriteSfnt keeps the order it is given.
  std::sort(tables.begin(), tables.end(), [](const TOutTable& A, const TOutTable& B) { return A.Tag < B.Tag; });
  // The version is copied from the face's own header, so a face with CFF outlines keeps its type.
  return WriteSfnt(U32(FBase), tables);
}
