#pragma once
// CFF programs: glyph outlines, widths, names, codes and CIDs of a font in the Compact Font
// Format (CFF 1.0): bare FontFile3 data (Type1C, CIDFontType0C) and the "CFF " table of an
// OpenType font. Only the first font of a FontSet is read; CFF2 is not supported. Outlines and
// widths come from the Type 2 charstrings (Folvane.Type2.h).
//
// Ownership: the program keeps its own (implicitly shared, never changed) copy of the bytes;
// every structure it reads is a view into them. Paths handed out are the caller's copies.
// Errors: the constructor raises EpdfFontError (an EpdfError) only for data shorter than four
// bytes and for an empty Top DICT INDEX; other damage reads as zeros or empty items. GlyphPath
// and Advance never raise. Threads: the outline and width caches change on lookups, so a
// program is used by one thread at a time.

#include "pdf/text/Folvane.FontProgram.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Constant tables (Folvane.Cff.Tables.cpp): SIDs 0..390 name the standard strings; the Expert
// and ExpertSubset charsets and the Standard encoding hold SIDs.
constexpr int PdfCffStandardStringCount = 391;
extern const char* const PdfCffStandardStrings[PdfCffStandardStringCount];
extern const uint16_t PdfCffExpertCharset[166];
extern const uint16_t PdfCffExpertSubsetCharset[87];
extern const uint16_t PdfCffStandardEncoding[256];

class TCffIndex;

// Big-endian reads over the CFF bytes; a read outside them yields 0, never an error.
struct TCffReader {
  std::string_view Data;

  int U8(int64_t APos) const
  {
    return APos < 0 || APos >= int64_t(Data.size()) ? 0 : uint8_t(Data[size_t(APos)]);
  }
  int U16(int64_t APos) const { return (U8(APos) << 8) | U8(APos + 1); }
  uint32_t OffsetAt(int64_t APos, int ASize) const;
  // Reads the INDEX at APos and moves APos behind it.
  TCffIndex ReadIndex(int64_t& APos) const;
};

// A CFF INDEX read lazily: items are located when asked for, so an INDEX costs no memory
// however many items its count claims. An item whose offsets run backwards or past the data
// is empty (it still counts).
class TCffIndex {
public:
  TCffIndex() = default;
  int Count() const { return FCount; }
  std::string_view Item(int AIndex) const;

private:
  friend struct TCffReader;
  const TCffReader* FReader = nullptr;
  int FCount = 0;
  int FOffSize = 0;
  int64_t FOffsets = 0;  // position of offset 0
  int64_t FBase = 0;     // offsets count from 1 relative to this position
};

// What a glyph run needs of one Font DICT (the only one of a name-keyed font).
struct TCffFontDict {
  double DefaultWidth = 0;
  double NominalWidth = 0;
  TCffIndex Subrs;
  bool HasMatrix = false;  // a FontMatrix of its own (CID-keyed fonts)
  TpdfMatrix Matrix;
};

class TpdfCffProgram : public TpdfFontProgram {
public:
  // Parses the font; raises EpdfFontError "CFF-Daten zu kurz." / "CFF ohne Top DICT.".
  explicit TpdfCffProgram(const QByteArray& AData);
  ~TpdfCffProgram() override;

  bool CIDKeyed() const { return FCIDKeyed; }

  int GlyphCount() const override;
  // Runs the glyph's charstring once; later calls return the cached outline.
  bool GlyphPath(int AGid, TpdfPath& APath) override;
  int GidByName(const QString& AName) override;
  int GidByCode(int ACode) override;
  QString GlyphName(int AGid) override;
  // CID-keyed: the glyph of the CID, 0 (.notdef) when the charset lacks it.
  int GidByCid(int ACid) override;
  // defaultWidthX, or nominalWidthX plus the charstring's width operand; −1 when unknown.
  double Advance(int AGid) override;
  // A name-keyed font with an Encoding of its own (not Standard, not Expert): its names.
  bool BuiltInEncoding(std::array<QString, 256>& ANames) override;

  // For the Type 2 interpreter.
  std::string_view CharString(int AGid) const { return FCharStrings.Item(AGid); }
  const TCffIndex& GlobalSubrs() const { return FGSubrs; }
  // The Font DICT of a glyph; nullptr when the font has none (an empty FDArray).
  const TCffFontDict* FontDictOf(int AGid) const;
  // The glyph that the name of a code in the Standard encoding has in this font; −1 for none.
  int StandardCodeGid(int ACode) const;

private:
  std::string_view SidName(int ASid) const;
  int GidByLatin1(std::string_view AName) const;
  void ReadCharset(int64_t AOffset, int ACount);
  void ReadEncoding(int64_t AOffset);
  void ReadFDSelect(int64_t AOffset, int ACount);

  QByteArray FData;
  TCffReader FReader;
  TCffIndex FCharStrings;
  TCffIndex FGSubrs;
  std::vector<TCffFontDict> FFontDicts;  // one per Font DICT; one for a name-keyed font
  std::vector<uint8_t> FFDSelect;        // Font DICT per glyph
  std::vector<int32_t> FCharset;         // SID (name-keyed) or CID per glyph
  int FEncoding[256];
  bool FCustomEncoding = false;
  bool FCIDKeyed = false;
  TCffIndex FStrings;
  std::unordered_map<std::string_view, int> FNames;  // name-keyed: glyph name → glyph
  std::vector<int32_t> FCidToGid;                     // CID-keyed: CID → glyph, −1 for none
  std::unordered_map<int, TpdfPackedPath> FCache;
  // Glyphs whose decoding failed: a hostile glyph spends its work budget once, not per call.
  std::unordered_set<int> FFailed;
  std::unordered_map<int, double> FWidths;
};
