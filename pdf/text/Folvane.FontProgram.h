#pragma once
// Font programs: glyph outlines and widths of an embedded or substituted font file.
// TpdfFontProgram is the abstract base; TpdfTrueTypeProgram draws TrueType glyf outlines and
// hands OpenType fonts with CFF outlines on to a CFF program.
//
// Ownership: a TpdfTrueTypeProgram owns its TpdfTrueType, its CFF program and its glyph cache;
// paths handed out are the caller's copies. Errors: construction raises the font's
// EpdfFontError; GlyphPath raises nothing for bad data (false for a glyph that cannot be
// decoded, remembered so it is not tried again); memory exhaustion still leaves it. Threads:
// the glyph cache changes on lookups, so a program is used by one thread at a time.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/text/Folvane.Path.h"
#include "pdf/text/Folvane.TrueType.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class TpdfFontProgram {
public:
  // FontMatrix starts as (0.001, 0, 0, 0.001, 0, 0); descendants replace it.
  TpdfFontProgram();
  virtual ~TpdfFontProgram();
  TpdfFontProgram(const TpdfFontProgram&) = delete;
  TpdfFontProgram& operator=(const TpdfFontProgram&) = delete;

  // Glyph space → text space.
  const TpdfMatrix& FontMatrix() const { return FMatrix; }

  // Glyph ids run from 0 to GlyphCount() − 1; −1 means no glyph.
  virtual int GlyphCount() const = 0;
  // The glyph's outline in glyph space; false when the glyph cannot be drawn.
  virtual bool GlyphPath(int AGid, TpdfPath& APath) = 0;
  virtual int GidByName(const QString& AName);
  // Glyph of a single-byte code through the program's built-in encoding.
  virtual int GidByCode(int ACode);
  virtual QString GlyphName(int AGid);
  virtual int GidByCid(int ACid);
  // Advance width in glyph space; −1 when unknown.
  virtual double Advance(int AGid);
  // The glyph names of the program's own encoding (code → name; empty where none) when the
  // program carries one of its own; false when it has none or only the standard encoding.
  virtual bool BuiltInEncoding(std::array<QString, 256>& ANames);

protected:
  TpdfMatrix FMatrix;
};

class TpdfTrueTypeProgram : public TpdfFontProgram {
public:
  // Takes ownership of AFont. For a font with a "CFF " table the outlines and names come
  // from a CFF program over that table; its errors propagate.
  explicit TpdfTrueTypeProgram(std::unique_ptr<TpdfTrueType> AFont);
  ~TpdfTrueTypeProgram() override;

  TpdfTrueType* Font() const { return FFont.get(); }

  int GlyphCount() const override;
  bool GlyphPath(int AGid, TpdfPath& APath) override;
  // ".notdef" (glyph 0) is never found by name.
  int GidByName(const QString& AName) override;
  // With CFF outlines: the CFF program's encoding, names and CIDs; else the base answers.
  int GidByCode(int ACode) override;
  QString GlyphName(int AGid) override;
  int GidByCid(int ACid) override;
  bool BuiltInEncoding(std::array<QString, 256>& ANames) override;
  double Advance(int AGid) override;
  // The CFF program of the outlines, or nullptr for TrueType outlines.
  TpdfFontProgram* Cff() const { return FCff.get(); }

private:
  struct TDecodeBudget;
  bool DecodeGlyph(int AGid, int ADepth, const TpdfMatrix& M, TpdfPath& APath, TDecodeBudget& ABudget);

  std::unique_ptr<TpdfTrueType> FFont;
  std::unique_ptr<TpdfFontProgram> FCff;
  std::unordered_map<int, TpdfPackedPath> FCache;
  // Glyphs whose decoding failed: a hostile glyph spends its work budget once, not per call.
  std::unordered_set<int> FFailed;
};

// The program of a bare CFF font (the "CFF " table of an OpenType font). Raises EpdfFontError
// when the data cannot be read as CFF.
std::unique_ptr<TpdfFontProgram> PdfCreateCffProgram(const QByteArray& AData);
