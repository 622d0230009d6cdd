/*
 * Finds installed font faces by mapping font files into memory and reading their name and style
 * tables. Faces, Find and FindWithFallback take FLock and call ScanLocked, which does its work
 * once and passes each file to ReadFile; ReadFace then fills a TpdfFontFace for each usable face,
 * collected in FFaces. FindLocked scores the faces of one family, and FindWithFallback repeats
 * that search over substitute families. The methods ending in Locked rely on the caller holding
 * FLock, which is not recursive, so they must not call a method that takes it.
 */
#include "pdf/write/Folvane.SystemFonts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace {

// Collections with more faces than this are damaged or hostile.
constexpr uint32_t kMaxFacesPerFile = 256;
// The table count is a 16-bit field, so a damaged header could claim 65535 entries; this caps the
// loop in ReadFace.
constexpr uint32_t kMaxTables = 512;

// Big-endian reads that give 0 outside the file, so ReadFace can follow damaged offsets. Positions
// are 64-bit, so sums of 32-bit file offsets cannot wrap past the check.
struct TSfntView {
  const uint8_t* Data;
  uint64_t Size;
  uint32_t U32(uint64_t P) const
  {
    return P + 4 > Size ? 0 : (uint32_t(Data[P]) << 24) | (uint32_t(Data[P + 1]) << 16) | (uint32_t(Data[P + 2]) << 8) | Data[P + 3];
  }
  uint16_t U16(uint64_t P) const { return P + 2 > Size ? 0 : uint16_t((Data[P] << 8) | Data[P + 1]); }
};

// Reads the names and style of the face whose offset table starts at ABase; false when it is
// no sfnt face.
bool ReadFace(const TSfntView& V, uint64_t ABase, TpdfFontFace& AFace)
{
  const uint32_t version = V.U32(ABase);
  // A base beyond the end of the file reads as version 0 and is rejected here.
  if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565) return false;
  const uint32_t numTables = std::min<uint32_t>(V.U16(ABase + 4), kMaxTables);
  uint64_t nameAt = 0, nameLen = 0, os2At = 0, os2Len = 0, headAt = 0;
  for (uint32_t i = 0; i < numTables; ++i) {
    const uint64_t rec = ABase + 12 + 16 * uint64_t(i);
    const uint32_t tag = V.U32(rec), off = V.U32(rec + 8), len = V.U32(rec + 12);
    // Table offsets count from the start of the file, not from ABase, also inside a collection. A
    // table running past the end is treated as absent.
    if (uint64_t(off) + len > V.Size) continue;
    if (tag == 0x6E616D65) nameAt = off, nameLen = len;      // name
    else if (tag == 0x4F532F32) os2At = off, os2Len = len;   // OS/2
    else if (tag == 0x68656164) headAt = off;                // head
  }
  if (!nameAt) return false;
  QString names[17];
  bool english[17] = {};
  const uint32_t count = V.U16(nameAt + 2);
  const uint64_t strings = nameAt + V.U16(nameAt + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = nameAt + 6 + 12 * uint64_t(i);
    if (rec + 12 > nameAt + nameLen) break;
    const uint16_t platform = V.U16(rec), encoding = V.U16(rec + 2), language = V.U16(rec + 4);
    const uint16_t id = V.U16(rec + 6), len = V.U16(rec + 8), off = V.U16(rec + 10);
    // Besides selecting the wanted names, this keeps id within the 17 entries of names and
    // english.
    if (id != 1 && id != 6 && id != 16) continue;
    if (strings + off + len > V.Size) continue;
    const uint8_t* s = V.Data + strings + off;
    QString text;
    if (platform == 3 || platform == 0) {
      text.resize(len / 2);
      for (int k = 0; k < len / 2; ++k) text[k] = QChar(char16_t((s[2 * k] << 8) | s[2 * k + 1]));
    } else if (platform == 1 && encoding == 0) {
      text = QString::fromLatin1(reinterpret_cast<const char*>(s), len);
    } else {
      continue;
    }
    const bool en = platform == 3 && language == 0x0409;
    // The first usable record fills a name, and an English one for platform 3 may replace it once,
    // so the result does not hang on which language the font lists first.
    if (names[id].isEmpty() || (en && !english[id])) {
      names[id] = text;
      english[id] = en;
    }
  }
  AFace.LegacyFamily = names[1];
  AFace.Family = names[16].isEmpty() ? names[1] : names[16];
  AFace.PostScriptName = names[6];
  // The style bits lie in bytes 62 and 63, so a table shorter than 64 bytes cannot supply them and
  // head is used instead.
  if (os2At && os2Len >= 64) {
    const uint16_t sel = V.U16(os2At + 62);
    AFace.Bold = sel & 0x20;
    AFace.Italic = sel & 0x01;
  } else if (headAt) {
    const uint16_t mac = V.U16(headAt + 44);
    AFace.Bold = mac & 1;
    AFace.Italic = mac & 2;
  }
  return !AFace.Family.isEmpty();
}

void ReadFile(const QString& APath, std::vector<TpdfFontFace>& AFaces)
{
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 12) return;
  const uchar* map = f.map(0, f.size());
  if (!map) return;
  const TSfntView v{map, uint64_t(f.size())};
  std::vector<uint64_t> bases;
  if (std::memcmp(map, "ttcf", 4) == 0) {
    const uint32_t n = std::min(v.U32(8), kMaxFacesPerFile);
    // An offset outside the file reads as 0, which points back at the collection header; ReadFace
    // rejects that, and the other faces keep their own index.
    for (uint32_t i = 0; i < n; ++i) bases.push_back(v.U32(12 + 4 * uint64_t(i)));
  } else {
    bases.push_back(0);
  }
  for (size_t i = 0; i < bases.size(); ++i) {
    TpdfFontFace face;
    face.FileName = APath;
    face.Index = int(i);
    if (ReadFace(v, bases[i], face)) AFaces.push_back(std::move(face));
  }
  // Unmapping is possible here because ReadFace has copied the names into QStrings; no face points
  // into the mapping.
  f.unmap(const_cast<uchar*>(map));
}

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

}  // namespace

TpdfSystemFonts::TpdfSystemFonts(QStringList AFolders) : FFolders(std::move(AFolders))
{
  if (FFolders.isEmpty()) {
    // The folders of fontconfig's default configuration.
    FFolders << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
      FFolders << d + QStringLiteral("/fonts");
    FFolders << QDir::homePath() + QStringLiteral("/.fonts");
    FFolders.removeDuplicates();
  }
}

void TpdfSystemFonts::ScanLocked()
{
  if (FScanned) return;
  // Set before the search, so an empty result also counts as scanned and fonts installed later are
  // not noticed by this catalogue.
  FScanned = true;
  QStringList files;
  for (const QString& folder : FFolders) {
    QDirIterator it(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc"), QStringLiteral("*.otc")},
                    QDir::Files | QDir::Readable, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) files << it.next();
  }
  // Path order makes ties in FindLocked and the last resort in FindWithFallback repeatable; nested
  // folders can list a file twice.
  files.sort();
  files.removeDuplicates();
  for (const QString& file : files) ReadFile(file, FFaces);
}

std::vector<TpdfFontFace> TpdfSystemFonts::Faces()
{
  std::scoped_lock guard(FLock);
  ScanLocked();
  return FFaces;
}

bool TpdfSystemFonts::FindLocked(const QString& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const
{
  int best = -1;
  const TpdfFontFace* found = nullptr;
  for (const TpdfFontFace& f : FFaces) {
    const bool legacy = SameText(f.LegacyFamily, AFamily);
    if (!legacy && !SameText(f.Family, AFamily) && !SameText(f.PostScriptName, AFamily)) continue;
    // A legacy name match outweighs everything else: with both styles wrong it scores 8, while a
    // typographic match with both styles right in a .ttf file reaches 2 + 2 + 1 = 5. On equal
    // scores the earlier face stays.
    const int score = (legacy ? 8 : 0) + (f.Bold == ABold ? 2 : 0) + (f.Italic == AItalic ? 2 : 0) +
                      (f.FileName.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive) ? 1 : 0);
    if (score > best) {
      best = score;
      found = &f;
    }
  }
  if (!found) return false;
  AFace = *found;
  return true;
}

bool TpdfSystemFonts::Find(const QString& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace)
{
  std::scoped_lock guard(FLock);
  ScanLocked();
  return FindLocked(AFamily, ABold, AItalic, AFace);
}

QStringList TpdfSystemFonts::FallbackFamilies(const QString& AFamily)
{
  const QString u = AFamily.toUpper();
  // The order of the tests matters: "MS Sans Serif" contains SERIF but also SANS, so it passes on
  // to the sans-serif list at the end.
  if (u.contains(QStringLiteral("TIMES")) || (u.contains(QStringLiteral("SERIF")) && !u.contains(QStringLiteral("SANS"))))
    return {"Times New Roman", "Liberation Serif", "DejaVu Serif", "Noto Serif", "Times"};
  if (u.contains(QStringLiteral("COURIER")) || u.contains(QStringLiteral("MONO")))
    return {"Courier New", "Liberation Mono", "DejaVu Sans Mono", "Noto Sans Mono", "Courier"};
  if (u.contains(QStringLiteral("SYMBOL"))) return {"Symbol", "Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols"};
  if (u.contains(QStringLiteral("DINGBATS"))) return {"Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols2", "Wingdings"};
  return {"Arial", "Liberation Sans", "Helvetica", "DejaVu Sans", "Noto Sans", "Segoe UI", "FreeSans"};
}

QStringList TpdfSystemFonts::CoverageFamilies()
{
  return {"DejaVu Sans",      "Noto Sans CJK SC",   "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Serif CJK SC",
          "Noto Sans Symbols", "Noto Sans Symbols2", "FreeSans",         "FreeSerif"};
}

bool TpdfSystemFonts::FindWithFallback(const QString& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace)
{
  std::scoped_lock guard(FLock);
  ScanLocked();
  if (FindLocked(AFamily, ABold, AItalic, AFace)) return true;
  for (const QString& family : FallbackFamilies(AFamily))
    if (FindLocked(family, ABold, AItalic, AFace)) return true;
  if (FFaces.empty()) return false;
  AFace = FFaces.front();
  return true;
}

TpdfSystemFonts& PdfSystemFonts()
{
  static TpdfSystemFonts instance;
  return instance;
}
