#pragma once
// The writer's look-up of installed fonts by family: the font folders fontconfig uses are
// scanned once (lazily, on the first look-up) for TrueType and OpenType files and collections,
// and every face is listed with its names and style. A family that is not installed is
// replaced from a fallback list chosen by the kind of family asked for.
//
// Ownership: PdfSystemFonts returns the one process-wide catalogue; nobody frees it.
// Errors: none; unreadable or damaged files are left out of the list.
// Threads: the catalogue locks its scan and look-ups, so any thread may call.

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

struct TpdfFontFace {
  QString Family;          // typographic family (name 16), else the legacy family
  QString LegacyFamily;    // name 1
  bool Bold = false;
  bool Italic = false;
  QString FileName;        // full path
  int Index = 0;           // face index inside a collection
  QString PostScriptName;  // name 6
};

class TpdfSystemFonts {
public:
  // A catalogue of the given folders (searched recursively); the default folders when empty.
  explicit TpdfSystemFonts(QStringList AFolders = {});

  // The best face of the family, else of the first installed family of its fallback list,
  // else the first installed face; false only when no font is installed.
  bool FindWithFallback(const QString& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace);
  // The best face of exactly this family (no fallback).
  bool Find(const QString& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace);
  // The fallback list for a requested family.
  static QStringList FallbackFamilies(const QString& AFamily);
  // Families tried, after a font's own fallback list, for characters it cannot show (symbols,
  // Chinese, Japanese and Korean).
  static QStringList CoverageFamilies();
  // Every face found (scanning first when needed).
  std::vector<TpdfFontFace> Faces();

private:
  void ScanLocked();
  bool FindLocked(const QString& AFamily, bool ABold, bool AItalic, TpdfFontFace& AFace) const;

  std::mutex FLock;
  QStringList FFolders;
  bool FScanned = false;
  std::vector<TpdfFontFace> FFaces;
};

// The process-wide catalogue over the default font folders.
TpdfSystemFonts& PdfSystemFonts();
