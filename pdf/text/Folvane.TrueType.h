#pragma once
// TpdfTrueType: one font of the sfnt container (TrueType outlines, or OpenType with a "CFF "
// table; a collection is opened by index) read from bytes. It answers metrics, style, names,
// the cmap subtables, post glyph names, advances, raw glyf data and embedding rights, and
// writes subset programs.
//
// Ownership: the object shares the byte array it was given (read only, never changed) and owns
// its maps; every byte array and map it returns is the caller's. Errors: EpdfFontError with a
// German message (opening a damaged font, reading loca/hmtx past the data, subsetting CFF
// outlines, a crafted font exceeding the work limits). Threads: the post names and the cmap
// subtables other than the best one are built lazily on lookups, so one object is used by one
// thread at a time.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

FV_DECLARE_EXCEPTION(EpdfFontError, EpdfError);

// One entry of the table directory. Offset counts from the start of the data (not from the
// start of the font inside a collection).
struct TpdfSfntTable {
  QString Tag;  // four characters, one per byte, trailing spaces kept ("CFF ", "cvt ")
  uint32_t Offset = 0;
  uint32_t Length = 0;
};

using TpdfCodeToGlyph = std::unordered_map<uint32_t, uint16_t>;
using TpdfGlyphToCode = std::unordered_map<uint16_t, uint32_t>;

class TpdfTrueType {
public:
  // Opens font AIndex of AData (a collection index out of range selects font 0). Raises
  // EpdfFontError for data that is not a readable sfnt font.
  explicit TpdfTrueType(const QByteArray& AData, int AIndex = 0);
  ~TpdfTrueType();
  TpdfTrueType(const TpdfTrueType&) = delete;
  TpdfTrueType& operator=(const TpdfTrueType&) = delete;

  // Reads the whole file and opens it; a file that cannot be read raises Exception.
  static std::unique_ptr<TpdfTrueType> LoadFromFile(const QString& AFileName, int AIndex = 0);
  // Number of fonts of a collection header ("ttcf"), 1 for anything else.
  static int CollectionCount(const QByteArray& AData);

  bool HasTable(const QString& ATag) const;
  // A copy of the table's bytes; empty when absent.
  QByteArray TableData(const QString& ATag) const;

  // Glyph of a character through the best cmap (with the symbol-font rule); 0 when none.
  uint16_t GlyphIndex(uint32_t ACodePoint) const;
  bool HasChar(uint32_t ACodePoint) const { return GlyphIndex(ACodePoint) != 0; }
  // One subtable by platform and encoding, parsed on first use and cached.
  bool HasCmap(int APlatform, int AEncoding) const;
  bool CmapLookup(int APlatform, int AEncoding, int ACode, uint16_t& AGlyph) const;
  // Glyph of a post glyph name; 0 when unknown.
  uint16_t GlyphByName(const QString& AName) const;
  // A new glyph → code point map from the best cmap and the post names.
  TpdfGlyphToCode GlyphToUnicode() const;

  // Advance width in font units; raises EpdfFontError when hmtx runs past the data.
  int Advance(int AGlyph) const;
  double Advance1000(int AGlyph) const { return Advance(AGlyph) * 1000.0 / FUnitsPerEm; }
  // The glyph's bytes in glyf; empty for an empty or missing glyph. Raises EpdfFontError
  // when loca runs past the data.
  QByteArray GlyphData(int AGlyph) const;

  bool CanEmbed() const;
  bool CanSubset() const;
  bool IsBold() const;
  bool IsItalic() const;

  // A complete TrueType program holding AGlyphs (and glyph 0 and every component they use),
  // glyph ids unchanged. ACmap is the whole cmap table to write (empty: none); AAdvances new
  // advances by glyph id (empty: hmtx and hhea unchanged). Raises EpdfFontError for CFF
  // outlines and for crafted data beyond the work limits.
  QByteArray Subset(const std::vector<uint16_t>& AGlyphs, const QByteArray& ACmap = {},
                    const std::vector<int>& AAdvances = {}) const;
  // The chosen font alone as an sfnt file: the data unchanged for a single font; for a face of
  // a collection a new file of that face's tables (so a collection is never embedded whole).
  QByteArray FaceData() const;

  int UnitsPerEm() const { return FUnitsPerEm; }
  int NumGlyphs() const { return FNumGlyphs; }
  int Ascender() const { return FAscender; }
  int Descender() const { return FDescender; }
  int LineGap() const { return FLineGap; }
  int CapHeight() const { return FCapHeight; }
  int XHeight() const { return FXHeight; }
  int Weight() const { return FWeight; }
  double ItalicAngle() const { return FItalicAngle; }
  bool FixedPitch() const { return FFixedPitch; }
  uint16_t MacStyle() const { return FMacStyle; }
  uint16_t FsType() const { return FFsType; }
  int XMin() const { return FXMin; }
  int YMin() const { return FYMin; }
  int XMax() const { return FXMax; }
  int YMax() const { return FYMax; }
  const QString& Family() const { return FFamily; }
  const QString& Subfamily() const { return FSubfamily; }
  const QString& FullName() const { return FFullName; }
  const QString& PostScriptName() const { return FPostScriptName; }
  bool IsCFF() const { return FIsCFF; }
  bool SymbolCmap() const { return FSymbolCmap; }

private:
  const TpdfSfntTable* FindTable(uint32_t ATag) const;
  uint16_t U16(uint64_t APos) const;
  uint32_t U32(uint64_t APos) const;
  [[noreturn]] static void ReadError();
  void ReadNames();
  void ReadCmap();
  void ParseSubtable(uint64_t APos, TpdfCodeToGlyph& AMap) const;
  void BuildPostNames() const;
  // Start and length of a glyph's bytes inside FData; length 0 for an empty glyph.
  std::pair<uint64_t, uint64_t> GlyphSpan(int AGlyph) const;
  std::string_view View(uint64_t APos, uint64_t ALength) const;

  QByteArray FData;
  uint32_t FBase = 0;
  std::vector<TpdfSfntTable> FTables;
  std::vector<uint32_t> FTableTags;  // the tags of FTables as numbers, for quick lookups
  int FUnitsPerEm = 1000;
  int FIndexToLoc = 0;
  int FNumGlyphs = 0;
  int FNumHMetrics = 0;
  int FAscender = 0;
  int FDescender = 0;
  int FLineGap = 0;
  int FXMin = 0;
  int FYMin = 0;
  int FXMax = 0;
  int FYMax = 0;
  int FCapHeight = 0;
  int FXHeight = 0;
  int FWeight = 400;
  uint16_t FFsType = 0;
  double FItalicAngle = 0;
  bool FFixedPitch = false;
  uint16_t FMacStyle = 0;
  QString FFamily;
  QString FSubfamily;
  QString FFullName;
  QString FPostScriptName;
  TpdfCodeToGlyph FCmap;
  mutable std::unordered_map<uint32_t, std::unique_ptr<TpdfCodeToGlyph>> FSubCmaps;
  // Names are bytes of the post table, one character per byte.
  mutable std::unique_ptr<QHash<QByteArray, uint16_t>> FPostNames;
  bool FSymbolCmap = false;
  bool FIsCFF = false;
};
