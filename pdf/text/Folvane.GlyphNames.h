#pragma once
// Glyph names and simple encodings: glyph name → Unicode text by the Adobe Glyph List rules,
// the named base encodings of simple fonts with their Differences, and look-ups in the
// built-in data of the standard 14 fonts (Folvane.GlyphTables.h).
//
// Nothing here raises. The routines read only constant data and may be called from any
// thread; a TpdfSimpleEncoding belongs to its owner (a font) and is not shared, except the
// immutable ones PdfSharedBaseEncoding hands out.

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>

class TpdfArray;

enum TpdfBaseEncoding { beStandard, beWinAnsi, beMacRoman, beSymbol, beZapf, beNone };

// The glyph names of the 256 codes of a simple font; an empty name means no glyph.
struct TpdfSimpleEncoding {
  std::array<QString, 256> Names;

  // Names from the base table; beSymbol, beZapf and beNone leave every name empty.
  void Init(TpdfBaseEncoding ABase);
  // Applies a Differences array (borrowed; nullptr changes nothing): a number sets the current
  // code, a name is stored at it when it lies in 0..255 and advances it; other items are ignored.
  void ApplyDifferences(const TpdfArray* ADifferences);
  // The lowest code whose name equals AGlyph exactly, or -1.
  int Code(QStringView AGlyph) const;
};

// One immutable encoding per base, made once per process and shared by every font that uses a
// base unchanged (a font would otherwise hold 256 names of its own); never null. Any thread.
std::shared_ptr<const TpdfSimpleEncoding> PdfSharedBaseEncoding(TpdfBaseEncoding ABase);

// The Unicode text of a glyph name: suffixes after "." are dropped, "_" joins components, each
// component by the glyph list, uniXXXX[XXXX...], uXXXX[XX] or the Zapf Dingbats list. Empty when
// the name cannot be mapped.
QString PdfGlyphNameToUnicode(QStringView AName);

// StandardEncoding and MacExpertEncoding → beStandard, WinAnsiEncoding → beWinAnsi,
// MacRomanEncoding → beMacRoman (exact, case-sensitive); false with ABase unchanged otherwise.
bool PdfBaseEncodingFromName(QStringView AName, TpdfBaseEncoding& ABase);

// Advance width (1/1000 em) of a code unit in one of the twelve Latin standard fonts (index
// 0..11 in the order of PdfStd14FontNames); -1 when the font has no glyph for it or the index is
// out of range.
int PdfStd14Width(int AFontIndex, char16_t AUnit);
