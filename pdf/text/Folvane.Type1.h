#pragma once
// Type 1 programs: glyph outlines, widths, names and the built-in encoding of a Type 1 font
// file as PDF embeds it (clear-text part, then the eexec-encrypted part in binary or
// hexadecimal form; no PFB segment headers). Charstrings are interpreted unhinted, with flex
// and hint replacement through the usual OtherSubrs and accented characters through seac;
// multiple-master fonts are not interpreted.
//
// Ownership: the program holds the decrypted subroutines and charstrings; paths handed out
// are the caller's copies. Errors: the constructor raises EpdfFontError only for a
// hexadecimal eexec part in which a digit is followed by whitespace; every other damage leaves
// fewer or no glyphs. GlyphPath and Advance never raise. Limits: 64 operands, 10 nested
// subroutine levels, seac 3 runs deep, and a work budget per glyph. Threads: the caches change
// on lookups, so a program is used by one thread at a time.

#include "pdf/text/Folvane.FontProgram.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TpdfType1Program : public TpdfFontProgram {
public:
  // ALength1 is the stream's Length1 (0 when absent): the size of the clear-text part.
  TpdfType1Program(const QByteArray& AData, int ALength1);
  ~TpdfType1Program() override;

  int GlyphCount() const override;
  bool GlyphPath(int AGid, TpdfPath& APath) override;
  int GidByName(const QString& AName) override;
  // Through the built-in encoding; −1 for an unused code.
  int GidByCode(int ACode) override;
  QString GlyphName(int AGid) override;
  // The hsbw or sbw width (0 when the charstring sets none); −1 when the glyph fails.
  double Advance(int AGid) override;

  int LenIV() const { return FLenIV; }

  // eexec (key 55665) and charstring (key 4330) decryption: the first ADrop plain bytes are
  // discarded (none when ADrop is not above 0).
  static QByteArray Decrypt(std::string_view ACipher, uint16_t AKey, int ADrop);

private:
  friend class TType1Run;
  int GidByLatin1(const std::string& AName) const;
  void ReadPrivate(const QByteArray& APlain);

  // The decrypted charstrings one after another, which the subroutines and glyphs are spans of:
  // a font has thousands of short ones, and a buffer each would cost about as much again. Its
  // subroutine table has as many spans as it declares, so a span is two 32-bit numbers.
  struct TSpan {
    uint32_t Offset = 0, Size = 0;
  };
  std::string_view CharString(const TSpan& ASpan) const
  {
    return std::string_view(FCharStrings.constData() + ASpan.Offset, size_t(ASpan.Size));
  }

  QByteArray FCharStrings;
  std::vector<TSpan> FSubrs;
  std::vector<std::string> FGlyphNames;
  std::vector<TSpan> FGlyphs;
  std::unordered_map<std::string, int> FByName;
  // The built-in encoding: the glyph of each code, −1 for none.
  std::array<int, 256> FCodeGid;
  std::unordered_map<int, TpdfPackedPath> FCache;
  // Glyphs whose decoding failed: a hostile glyph spends its work budget once, not per call.
  std::unordered_set<int> FFailed;
  std::unordered_map<int, double> FWidths;
  int FLenIV = 4;
};
