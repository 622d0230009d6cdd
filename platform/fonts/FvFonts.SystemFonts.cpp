/*
 * Finds font files on the system, reads family names and style flags straight from their tables,
 * and answers lookups by family, with substitutes when a family is absent. The first query runs
 * Scan once: it takes the folders from fontconfig or from the constructor, walks them and has each
 * font file parsed into entries of FFaces. Later queries only read that list, and its order
 * decides ties. FindWithFallback builds on Find, the substitute table and a guess at the kind of
 * font, and ends with the first face scanned.
 */
#include "platform/fonts/FvFonts.SystemFonts.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <unordered_set>

namespace {

// Folders are followed through links, so a link back to a parent would recurse without end; this
// depth stops it. The starting folder counts as depth 0.
constexpr int kMaxFolderDepth = 16;
// A face whose name table claims more bytes than this is skipped, so a damaged length cannot cause
// a huge read.
constexpr int64_t kMaxNameTable = 1000000;
constexpr uint32_t kMaxCollectionFaces = 64;

// Reads N bytes at P: nothing when P is negative or the file is shorter than P + N.
QByteArray ReadAt(QFile& AFile, int64_t P, int64_t N)
{
  // The result is either complete or empty, so callers test isEmpty() once and then index within N
  // freely. Asking for zero bytes also gives an empty array, which AddFace has to tell apart from
  // a failure.
  if (P < 0 || N < 0 || P + N > AFile.size()) return {};
  if (!AFile.seek(P)) return {};
  QByteArray r = AFile.read(N);
  return r.size() == N ? r : QByteArray();
}

// No range check: callers must have made sure that P lies inside B. The cast matters because char
// may be signed, and a byte such as 0xE9 would otherwise spread its sign into the numbers built
// from it.
uint8_t Byte(const QByteArray& B, int64_t P)
{
  return uint8_t(B.constData()[P]);
}

uint16_t U16(const QByteArray& B, int64_t P)
{
  return uint16_t((Byte(B, P) << 8) | Byte(B, P + 1));
}

uint32_t U32(const QByteArray& B, int64_t P)
{
  return (uint32_t(Byte(B, P)) << 24) | (uint32_t(Byte(B, P + 1)) << 16) | (uint32_t(Byte(B, P + 2)) << 8)
       | uint32_t(Byte(B, P + 3));
}

// Copies UTF-16 units one by one, so surrogate pairs carry over unchanged. An odd last byte is
// ignored: N = 5 gives two characters.
QString Utf16BE(const QByteArray& B, int64_t P, int64_t N)
{
  QString s;
  s.reserve(N / 2);
  for (int64_t i = 0; i + 1 < N; i += 2) s.append(QChar(U16(B, P + i)));
  return s;
}

// Folds only A to Z, independent of locale; other letters must match exactly.
bool AsciiEqualsNoCase(const QString& A, const QString& B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i) {
    char16_t a = A[i].unicode(), b = B[i].unicode();
    if (a >= 'A' && a <= 'Z') a += 32;
    if (b >= 'A' && b <= 'Z') b += 32;
    if (a != b) return false;
  }
  return true;
}

// Reads one face whose table directory starts at AOffset: 0 for a single font, an entry of the
// offset list for a collection. Appends to AFaces only at the very end, so a face with missing or
// unusable names leaves no trace. Missing style tables do not reject it; the regular defaults then
// stand.
void AddFace(QFile& AFile, const QString& AFileName, int64_t AOffset, int AIndex,
             std::vector<TFvFontFace>& AFaces)
{
  const QByteArray header = ReadAt(AFile, AOffset, 12);
  if (header.isEmpty()) return;
  const int count = U16(header, 4);
  const QByteArray dir = ReadAt(AFile, AOffset + 12, int64_t(count) * 16);
  // With a count of zero the empty directory is no read error; the face is then rejected below
  // because no name table was found.
  if (dir.isEmpty() && count > 0) return;
  int64_t nameOff = 0, nameLen = 0, os2Off = 0, headOff = 0;
  // Directory entries are 16 bytes: tag, checksum, offset, length. The offsets count from the
  // start of the file even inside a collection, so they are used without adding AOffset.
  for (int i = 0; i < count; ++i) {
    const int64_t e = int64_t(i) * 16;
    const QByteArray tag = dir.mid(e, 4);
    if (tag == "name") {
      nameOff = U32(dir, e + 8);
      nameLen = U32(dir, e + 12);
    } else if (tag == "OS/2") {
      os2Off = U32(dir, e + 8);
    } else if (tag == "head") {
      headOff = U32(dir, e + 8);
    }
  }
  if (nameOff == 0 || nameLen == 0 || nameLen > kMaxNameTable) return;
  const QByteArray name = ReadAt(AFile, nameOff, nameLen);
  if (name.isEmpty()) return;

  TFvFontFace face;
  face.FileName = AFileName;
  face.Index = AIndex;
  QString id1, id2, id6, id16;
  if (name.size() >= 6) {
    const int records = U16(name, 2);
    const int64_t storage = U16(name, 4);
    for (int k = 0; k < records; ++k) {
      // Records of 12 bytes follow a 6-byte header, so the fields of record k start at r + 6 and
      // end before r + 18. For k = 2, r is 24 and the record covers bytes 30 to 41.
      const int64_t r = 12 * int64_t(k);
      if (name.size() < r + 18) break;
      const int platform = U16(name, r + 6);
      const int language = U16(name, r + 10);
      const int nameId = U16(name, r + 12);
      const int64_t len = U16(name, r + 14);
      const int64_t off = U16(name, r + 16);
      // Only platform 3, Windows, is read, whose strings are UTF-16BE. A record pointing past the
      // table is skipped on its own, and the remaining records still count.
      if (platform != 3 || storage + off + len > name.size()) continue;
      QString* target = nameId == 1 ? &id1 : nameId == 2 ? &id2 : nameId == 6 ? &id6 : nameId == 16 ? &id16 : nullptr;
      if (!target) continue;
      const bool english = language == 1033;
      // For the two family names, English (1033) always replaces what is there, while another
      // language only fills an empty slot. A German name followed by an English one ends as the
      // English one, and so does the reverse order.
      if ((nameId == 1 || nameId == 16) && !english && !target->isEmpty()) continue;
      *target = Utf16BE(name, storage + off, len);
    }
  }
  // Name 16 groups all styles of a large family, while name 1 may split them up, for example "X"
  // against "X Light". Both are kept, since Find accepts either.
  face.Family = !id16.isEmpty() ? id16 : id1;
  face.LegacyFamily = id1;
  face.PostScriptName = id6;
  if (face.Family.isEmpty()) return;

  int weight = 400;
  int selection = 0;
  int macStyle = 0;
  if (os2Off != 0)
    if (const QByteArray os2 = ReadAt(AFile, os2Off, 64); !os2.isEmpty()) {
      weight = U16(os2, 4);
      selection = U16(os2, 62);
    }
  if (headOff != 0)
    if (const QByteArray head = ReadAt(AFile, headOff, 54); !head.isEmpty()) macStyle = U16(head, 44);
  // Any one sign is enough, since fonts do not set them all consistently. A weight of 700 with no
  // flag set is bold, and so is a weight of 400 with selection bit 5.
  face.Bold = weight >= 600 || (selection & 0x20) != 0 || (macStyle & 1) != 0;
  face.Italic = (selection & 1) != 0 || (macStyle & 2) != 0 || id2.contains(u"Italic")
             || id2.contains(u"Oblique");
  AFaces.push_back(std::move(face));
}

// fontconfig is loaded when the folders are first asked for, not with the program: a command
// that never looks for a font does not load it and FreeType, expat and libpng below it.
struct TFontconfig {
  // decltype takes only the types from the header and calls nothing, so the program gets no link
  // dependency on the library.
  decltype(&FcInitLoadConfig) InitLoadConfig = nullptr;
  decltype(&FcConfigGetFontDirs) GetFontDirs = nullptr;
  decltype(&FcStrListNext) StrListNext = nullptr;
  decltype(&FcStrListDone) StrListDone = nullptr;
  decltype(&FcConfigDestroy) ConfigDestroy = nullptr;
};

// Its entry points, bound once; null when the library or one of them is missing.
const TFontconfig* Fontconfig()
{
  // The static initialiser runs once, even with several threads, and a failure is remembered as
  // well: a missing library is not looked for again. The handle is not closed, as the pointers
  // must stay valid until the program ends.
  static const TFontconfig* const loaded = []() -> const TFontconfig* {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TFontconfig f;
    bool complete = true;
    const auto bind = [&](auto& AEntry, const char* AName) {
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(dlsym(library, AName));
      // One missing entry makes the whole set unusable, so callers need to test only the returned
      // pointer and not each function.
      complete = complete && AEntry;
    };
    bind(f.InitLoadConfig, "FcInitLoadConfig");
    bind(f.GetFontDirs, "FcConfigGetFontDirs");
    bind(f.StrListNext, "FcStrListNext");
    bind(f.StrListDone, "FcStrListDone");
    bind(f.ConfigDestroy, "FcConfigDestroy");
    return complete ? &f : nullptr;
  }();
  return loaded;
}

}  // namespace

// With this constructor Scan replaces the folder list by the one fontconfig reports.
TFvSystemFonts::TFvSystemFonts() : FUseFontconfig(true) {}

TFvSystemFonts::TFvSystemFonts(QStringList AFolders) : FFolders(std::move(AFolders)) {}

// Gives an empty list when the library or its configuration cannot be loaded, so a scan then finds
// no faces instead of failing. Each name is copied into a QString before the list and the
// configuration are released.
QStringList TFvSystemFonts::FontFolders()
{
  QStringList result;
  const TFontconfig* fc = Fontconfig();
  if (!fc) return result;
  // Reading the configuration only; fontconfig's own font cache is neither built nor used.
  FcConfig* config = fc->InitLoadConfig();
  if (!config) return result;
  if (FcStrList* dirs = fc->GetFontDirs(config)) {
    while (FcChar8* dir = fc->StrListNext(dirs)) result << QString::fromUtf8(reinterpret_cast<const char*>(dir));
    fc->StrListDone(dirs);
  }
  fc->ConfigDestroy(config);
  return result;
}

// Each query goes through here first. call_once makes concurrent first callers wait until the list
// is complete; afterwards FFaces is no longer changed by the code below, so references and
// pointers into it stay valid.
void TFvSystemFonts::Scan()
{
  std::call_once(FScanOnce, [this] {
    if (FUseFontconfig) FFolders = FontFolders();
    for (const QString& folder : FFolders) {
      if (folder.isEmpty()) continue;
      ScanFolder(folder, 0);
    }
    // The set of paths serves only to detect duplicates during the walk.
    FSeen.clear();
  });
}

void TFvSystemFonts::ScanFolder(const QString& AFolder, int ADepth)
{
  if (ADepth > kMaxFolderDepth) return;
  QDir dir(AFolder);
  if (!dir.exists()) return;
  // Sorted by name so that the scan order, and with it the winner among equally good faces in
  // Find, does not depend on the order the file system returns.
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
  for (const QFileInfo& info : entries) {
    if (info.isDir()) {
      ScanFolder(info.filePath(), ADepth + 1);
      continue;
    }
    const QString suffix = info.suffix().toLower();
    if (suffix != u"ttf" && suffix != u"otf" && suffix != u"ttc") continue;
    // Configured folders may overlap or link into each other: read each file once.
    const QString canonical = info.canonicalFilePath();
    // The canonical path resolves links and is empty for a link whose target is gone. It is only
    // the key for duplicates; the face keeps the path under which it was first met.
    if (canonical.isEmpty() || FSeen.contains(canonical)) continue;
    FSeen.insert(canonical);
    AddFile(info.filePath());
  }
}

void TFvSystemFonts::AddFile(const QString& AFileName)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
  try {
    const QByteArray header = ReadAt(file, 0, 12);
    if (header.isEmpty()) return;
    // A collection starts with this tag, has its face count at byte 8 and a list of 4-byte offsets
    // from byte 12. The position in that list becomes the face's index. Anything else is read as a
    // single font at offset 0.
    if (header.startsWith("ttcf")) {
      const uint32_t count = U32(header, 8);
      if (count < 1 || count > kMaxCollectionFaces) return;
      const QByteArray offsets = ReadAt(file, 12, int64_t(count) * 4);
      if (offsets.isEmpty()) return;
      for (uint32_t i = 0; i < count; ++i) AddFace(file, AFileName, U32(offsets, 4 * i), int(i), FFaces);
    } else {
      AddFace(file, AFileName, 0, 0, FFaces);
    }
  } catch (...) {
    // A damaged file keeps the faces read so far.
  }
}

const std::vector<TFvFontFace>& TFvSystemFonts::Faces()
{
  Scan();
  return FFaces;
}

// The family decides whether a face matches; style only ranks. A request for bold therefore
// succeeds with a regular face if the family has nothing better, and callers that need the exact
// style must check AFace. Without a match AFace is reset to an empty face.
bool TFvSystemFonts::Find(const QString& AFamily, bool ABold, bool AItalic, TFvFontFace& AFace)
{
  Scan();
  const TFvFontFace* best = nullptr;
  int bestScore = -1;
  for (const TFvFontFace& f : FFaces) {
    const bool legacy = AsciiEqualsNoCase(AFamily, f.LegacyFamily);
    if (!legacy && !AsciiEqualsNoCase(AFamily, f.Family) && !AsciiEqualsNoCase(AFamily, f.PostScriptName))
      continue;
    // The 8 for the legacy name outweighs style and file type together, at most 5. For a bold
    // upright request, two legacy matches score 8+2+1 = 11 for a regular .ttf and 8+2+2 = 12 for a
    // bold .otf, so the bold one wins.
    int score = legacy ? 8 : 0;
    if (f.Bold == ABold) score += 2;
    if (f.Italic == AItalic) score += 2;
    if (f.FileName.endsWith(u".ttf", Qt::CaseInsensitive)) score += 1;
    // Strictly greater, so on equal scores the face scanned first is kept.
    if (score > bestScore) {
      bestScore = score;
      best = &f;
    }
  }
  AFace = best ? *best : TFvFontFace{};
  return best != nullptr;
}

namespace {

// Families documents name and the Debian fonts that stand in for them, best first: metric twins
// where Debian has one (so lines break as in the original), else fontconfig's own choice, or a
// face of the same kind and script coverage where fontconfig has none.
const char* const kSubstitutes[][4] = {
    {"Arial", "Liberation Sans", "Arimo", nullptr},
    {"Helvetica", "Nimbus Sans", "Liberation Sans", nullptr},
    {"Arial Narrow", "Nimbus Sans Narrow", "Liberation Sans Narrow", nullptr},
    {"Times New Roman", "Liberation Serif", "Tinos", nullptr},
    {"Times", "Nimbus Roman", "Liberation Serif", nullptr},
    {"Courier New", "Liberation Mono", "Cousine", nullptr},
    {"Courier", "Nimbus Mono PS", "Liberation Mono", nullptr},
    {"Calibri", "Carlito", nullptr, nullptr},
    {"Cambria", "Caladea", "Liberation Serif", nullptr},
    {"Cambria Math", "STIX Math", "STIX Two Math", "DejaVu Math TeX Gyre"},
    {"Segoe UI", "Noto Sans", "DejaVu Sans", nullptr},
    {"Segoe UI Symbol", "Noto Sans Symbols2", "Noto Sans Symbols", "DejaVu Sans"},
    {"Segoe UI Emoji", "Noto Color Emoji", nullptr, nullptr},
    {"Tahoma", "Noto Sans", "DejaVu Sans", nullptr},
    {"Verdana", "Noto Sans", "DejaVu Sans", nullptr},
    {"Georgia", "Gelasio", "Noto Serif", "DejaVu Serif"},
    {"Consolas", "DejaVu Sans Mono", "Liberation Mono", nullptr},
    {"Symbol", "Standard Symbols PS", nullptr, nullptr},
    {"ZapfDingbats", "D050000L", nullptr, nullptr},
    {"Palatino Linotype", "P052", nullptr, nullptr},
    {"Book Antiqua", "P052", nullptr, nullptr},
    {"Century Gothic", "URW Gothic", nullptr, nullptr},
    {"Bookman Old Style", "URW Bookman", nullptr, nullptr},
    {"Century Schoolbook", "C059", nullptr, nullptr},
    {"Yu Gothic UI", "Noto Sans CJK JP", nullptr, nullptr},
    {"Microsoft YaHei UI", "Noto Sans CJK SC", nullptr, nullptr},
    {"Malgun Gothic", "Noto Sans CJK KR", nullptr, nullptr},
    {"Nirmala UI", "Noto Sans Devanagari", "Noto Sans Bengali", "Noto Sans Tamil"},
    {"Leelawadee UI", "Noto Sans Thai", "Noto Sans Lao", "Noto Sans Khmer"},
    {"Lao UI", "Noto Sans Lao", nullptr, nullptr},
    {"Myanmar Text", "Noto Sans Myanmar", nullptr, nullptr},
    {"Khmer UI", "Noto Sans Khmer", nullptr, nullptr},
};

// The families of a kind of font, before their substitutes.
QStringList KindFamilies(const QString& AFamily)
{
  // Matches parts of the name, and the order of the tests matters. "MS Sans Serif" contains both
  // words and must not count as a serif face, so it falls through to the sans list at the end.
  // "DejaVu Sans Mono" is caught by MONO before that.
  const QString n = AFamily.toUpper();
  if (n.contains(u"TIMES") || (n.contains(u"SERIF") && !n.contains(u"SANS")))
    return {"Times New Roman", "DejaVu Serif", "Noto Serif", "Times"};
  if (n.contains(u"COURIER") || n.contains(u"MONO"))
    return {"Courier New", "DejaVu Sans Mono", "Noto Sans Mono", "Courier"};
  if (n.contains(u"SYMBOL")) return {"Symbol", "Segoe UI Symbol"};
  if (n.contains(u"DINGBATS")) return {"Segoe UI Symbol", "Wingdings"};
  if (n.contains(u"CALIBRI")) return {"Calibri", "Arial", "Helvetica", "DejaVu Sans", "Noto Sans"};
  if (n.contains(u"CAMBRIA")) return {"Cambria", "Times New Roman", "DejaVu Serif", "Noto Serif"};
  return {"Arial", "Helvetica", "DejaVu Sans", "Noto Sans", "Segoe UI", "FreeSans"};
}

}  // namespace

const std::vector<std::pair<QString, QStringList>>& TFvSystemFonts::SubstituteTable()
{
  static const std::vector<std::pair<QString, QStringList>> table = [] {
    std::vector<std::pair<QString, QStringList>> rows;
    for (const auto& row : kSubstitutes) {
      QStringList subs;
      // Stops at the first null or at the end of the row: a row with three substitutes has no null
      // to end it.
      for (int i = 1; i < 4 && row[i]; ++i) subs << QString::fromLatin1(row[i]);
      rows.emplace_back(QString::fromLatin1(row[0]), subs);
    }
    return rows;
  }();
  return table;
}

// Only whole names match, apart from ASCII case and surrounding blanks: "arial " finds the row,
// "Arial Bold" gives an empty list.
QStringList TFvSystemFonts::SubstituteFamilies(const QString& AFamily)
{
  const QString name = AFamily.trimmed();
  for (const auto& [family, subs] : SubstituteTable())
    if (AsciiEqualsNoCase(family, name)) return subs;
  return {};
}

QStringList TFvSystemFonts::FallbackFamilies(const QString& AFamily)
{
  // The two Office faces with free twins go first, so that their twin is tried before the kind's.
  QStringList result;
  // Keeps the order of first mention and drops repeats. For "Calibri Light" the result is Carlito,
  // Arial, Liberation Sans, Arimo, Helvetica, Nimbus Sans, DejaVu Sans, Noto Sans; the second
  // mention of Liberation Sans, under Helvetica, is skipped.
  for (const QString& family : KindFamilies(AFamily)) {
    if (family == u"Calibri" || family == u"Cambria") {
      for (const QString& sub : SubstituteFamilies(family))
        if (!result.contains(sub)) result << sub;
      continue;
    }
    if (!result.contains(family)) result << family;
    for (const QString& sub : SubstituteFamilies(family))
      if (!result.contains(sub)) result << sub;
  }
  return result;
}

// A fixed list in order of preference; it is not checked against the installed fonts, so a name in
// it may have no face.
QStringList TFvSystemFonts::CoverageFamilies()
{
  return {"DejaVu Sans",      "Noto Sans CJK SC",   "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Serif CJK SC",
          "Noto Sans Symbols", "Noto Sans Symbols2", "FreeSans",         "FreeSerif"};
}

bool TFvSystemFonts::HasFamily(const QString& AFamily)
{
  TFvFontFace face;
  // The style arguments do not matter here, since Find never rejects a face for its style.
  if (Find(AFamily.trimmed(), false, false, face)) return true;
  for (const QString& sub : SubstituteFamilies(AFamily))
    if (Find(sub, false, false, face)) return true;
  return false;
}

bool TFvSystemFonts::FindWithFallback(const QString& AFamily, bool ABold, bool AItalic, TFvFontFace& AFace)
{
  if (Find(AFamily, ABold, AItalic, AFace)) return true;
  for (const QString& family : FallbackFamilies(AFamily))
    if (Find(family, ABold, AItalic, AFace)) return true;
  // Find has already run the scan, so the list can be read directly. False is returned only when
  // there are no faces at all; otherwise the last resort is the first face scanned, whatever its
  // family and style.
  if (FFaces.empty()) return false;
  AFace = FFaces.front();
  return true;
}

QStringList TFvSystemFonts::Families()
{
  Scan();
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  QStringList all;
  for (const TFvFontFace& f : FFaces) all << f.Family;
  std::sort(all.begin(), all.end(), [&](const QString& A, const QString& B) { return collator.compare(A, B) < 0; });
  QStringList result;
  // Sorting has put names that compare equal next to each other, so a look at the last one kept is
  // enough: "Arial" and "ARIAL" give one entry. The comparison must be the one used for sorting.
  for (const QString& f : all)
    if (result.isEmpty() || collator.compare(result.back(), f) != 0) result << f;
  return result;
}

TFvSystemFonts& FvSystemFonts()
{
  // Built on the first call, which is thread-safe for a local static. No folder is read yet; that
  // waits for the first query.
  static TFvSystemFonts instance;
  return instance;
}
