#pragma once
// The index of installed font files: family, style and PostScript name of every TrueType and
// OpenType face (collections included) under fontconfig's font directories, read from the
// name, OS/2 and head tables with our own sfnt reader. Users load the face themselves from
// FileName and Index.
//
// Ownership: FvSystemFonts() is one process-wide index that lives until the program ends;
// callers never free it. Errors: nothing raises for missing folders or damaged files; such
// items are skipped. Threads: any thread. The one scan runs on first use under std::call_once,
// so concurrent first callers wait for it; afterwards the index is only read.

#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <utility>
#include <vector>

struct TFvFontFace {
  QString Family;          // typographic family (name 16), else name 1
  QString LegacyFamily;    // name 1; may be empty
  bool Bold = false;
  bool Italic = false;
  QString FileName;        // full path
  int Index = 0;           // face in a collection
  QString PostScriptName;  // name 6; may be empty
};

class TFvSystemFonts {
public:
  // An index over fontconfig's configured font directories.
  TFvSystemFonts();
  // An index over the given folders (tests, benchmarks), scanned in that order.
  explicit TFvSystemFonts(QStringList AFolders);
  TFvSystemFonts(const TFvSystemFonts&) = delete;
  TFvSystemFonts& operator=(const TFvSystemFonts&) = delete;

  // The best face of a family: a face matches by Family, PostScriptName or LegacyFamily
  // (ASCII letter case ignored); +8 for LegacyFamily, +2 for equal Bold, +2 for equal Italic,
  // +1 for a ".ttf" file; the earliest of equal scores wins. False with an empty face when
  // nothing matches.
  bool Find(const QString& AFamily, bool ABold, bool AItalic, TFvFontFace& AFace);
  // Find, then the fallback families of the name's kind (serif, mono, symbol, dingbats,
  // sans), then the first face of the index. False only for an empty index.
  bool FindWithFallback(const QString& AFamily, bool ABold, bool AItalic, TFvFontFace& AFace);
  // Every family once (case ignored), sorted by the locale's case-insensitive order.
  QStringList Families();
  // All faces in scan order.
  const std::vector<TFvFontFace>& Faces();

  // fontconfig's configured font directories (without their subfolders), in its order.
  static QStringList FontFolders();
  // True when AFamily or one of its substitutes is a family of the index (the names of Find).
  bool HasFamily(const QString& AFamily);

  // The fallback families tried for a requested name, in order: the kind's families (serif,
  // mono, symbol, dingbats, sans), each followed by its substitutes.
  static QStringList FallbackFamilies(const QString& AFamily);
  // Families tried, after a font's own fallback list, for characters it cannot show (symbols,
  // Chinese, Japanese and Korean).
  static QStringList CoverageFamilies();
  // The installed families that stand in for AFamily, best first (ASCII letter case ignored);
  // empty for a family without a row.
  static QStringList SubstituteFamilies(const QString& AFamily);
  // Every row of the substitute table: a family and its stand-ins, best first.
  static const std::vector<std::pair<QString, QStringList>>& SubstituteTable();

private:
  void Scan();
  void ScanFolder(const QString& AFolder, int ADepth);
  void AddFile(const QString& AFileName);

  QStringList FFolders;
  bool FUseFontconfig = false;
  std::once_flag FScanOnce;
  std::vector<TFvFontFace> FFaces;
  QSet<QString> FSeen;  // canonical paths of files already read
};

// The shared index of fontconfig's folders, created on first use; thread-safe.
TFvSystemFonts& FvSystemFonts();
