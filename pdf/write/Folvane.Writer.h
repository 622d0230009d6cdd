#pragma once
// Writing new content: writer fonts (embedded TrueType/OpenType faces as Type0 fonts with
// Identity-H encoding, glyph subsets with a six-letter tag and a ToUnicode map), the set of
// fonts of one writing job, and the content canvas that draws text, shapes, images, opacity
// and tagged content onto a page or into a form XObject.
//
// Ownership: a writer font owns its TpdfTrueType; the font set owns its fonts (callers never
// free them); a canvas borrows the font set, the page and the document, and owns its operator
// buffer and, until FinishForm, the form's resources. Fonts are only reserved by the
// canvases: the set's Finish must run after the last Finish/FinishForm of every canvas using it.
//
// Errors: EpdfError (refused operations, fonts whose licence forbids embedding, no font
// installed) and EpdfFontError from reading damaged fonts. Text the chosen font cannot show is
// drawn in a fallback font that has the characters; characters no installed font has are
// drawn as the missing glyph and kept for search and copying as marked ActualText.
//
// Threads: one thread at a time per font set and its canvases.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.TrueType.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.StructLink.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class TpdfDocument;
class TpdfPage;
class TFvSystemFonts;

class TpdfWriterFont {
public:
  // Takes ownership of AFont, also when it raises (embedding forbidden by the licence).
  explicit TpdfWriterFont(std::unique_ptr<TpdfTrueType> AFont);
  TpdfWriterFont(const TpdfWriterFont&) = delete;
  TpdfWriterFont& operator=(const TpdfWriterFont&) = delete;

  // Two bytes (the glyph index, high byte first) per code point; records the glyphs used.
  QByteArray Encode(const QString& AText);
  double TextWidth(const QString& AText, double ASize) const;
  double Ascent(double ASize) const;
  double Descent(double ASize) const;
  double LineHeight(double ASize) const;
  // The characters above U+001F the font cannot show, in text order.
  QString Missing(const QString& AText) const;
  bool HasChar(uint32_t ACodePoint) const { return FFont->HasChar(ACodePoint); }
  // Width of one code point's glyph in thousandths of the size.
  double CharWidth1000(uint32_t ACodePoint) const { return FFont->Advance1000(FFont->GlyphIndex(ACodePoint)); }
  // The font's object number in the document, reserved (a null placeholder) on first use.
  int32_t ObjectNumber(TpdfDocument* ADocument);
  // Writes the font objects once; nothing without a reserved number.
  void Finish();

  TpdfTrueType* Font() const { return FFont.get(); }
  const std::map<uint16_t, QString>& Used() const { return FUsed; }
  // The six capital letters naming the subset of the glyphs used so far.
  QString SubsetTag() const;
  // The ToUnicode CMap text of the glyphs used so far.
  QByteArray ToUnicodeCMap() const;

private:
  std::unique_ptr<TpdfTrueType> FFont;
  std::map<uint16_t, QString> FUsed;
  int32_t FNum = -1;
  TpdfDocument* FDocument = nullptr;
  bool FFinished = false;
};

class TpdfWriterFonts {
public:
  // ASystem is the catalogue System and the fallbacks use; the process-wide one when null.
  explicit TpdfWriterFonts(TFvSystemFonts* ASystem = nullptr);
  ~TpdfWriterFonts();
  TpdfWriterFonts(const TpdfWriterFonts&) = delete;
  TpdfWriterFonts& operator=(const TpdfWriterFonts&) = delete;

  // The font of the bytes (AIndex selects the face of a collection), cached under AKey#AIndex.
  TpdfWriterFont* FromData(const QString& AKey, const QByteArray& AData, int AIndex = 0);
  // Cached under the lower-case file name; the file is read only for a new font.
  TpdfWriterFont* FromFile(const QString& AFileName, int AIndex = 0);
  // An installed font of the family, or of its fallback list; raises EpdfError "Keine Schrift
  // für "%s" gefunden." only when no font is installed at all.
  TpdfWriterFont* System(const QString& AFamily, bool ABold = false, bool AItalic = false);
  // A font that can show the character in place of ABase: from ABase's fallback list, then
  // from the coverage families; nullptr when none is installed. Results are cached.
  TpdfWriterFont* FallbackFor(TpdfWriterFont* ABase, uint32_t ACodePoint);
  // Finish of every font, in creation order.
  void Finish();

  const std::vector<std::unique_ptr<TpdfWriterFont>>& Fonts() const { return FFonts; }

private:
  TpdfWriterFont* FamilyFont(const QString& AFamily, bool ABold, bool AItalic);

  TFvSystemFonts* FSystem;
  std::vector<std::unique_ptr<TpdfWriterFont>> FFonts;
  QHash<QString, TpdfWriterFont*> FByKey;
  QHash<QString, QByteArray> FFileData;  // font files read, by lower-case name
  // Installed families by "family#bold#italic"; nullptr when not installed or unreadable.
  QHash<QString, TpdfWriterFont*> FByFamily;
  std::unordered_map<TpdfWriterFont*, std::unordered_map<uint32_t, TpdfWriterFont*>> FFallbacks;
};

enum TpdfTextAlign : uint8_t { taLeft, taCenter, taRight, taJustify };

class TpdfCanvas {
public:
  // A canvas that appends to the page's content.
  TpdfCanvas(TpdfWriterFonts* AFonts, TpdfPage* APage);
  // A canvas that builds a form XObject of ADocument with the bounding box.
  TpdfCanvas(TpdfWriterFonts* AFonts, TpdfDocument* ADocument, const TpdfRect& ABBox);
  ~TpdfCanvas();
  TpdfCanvas(const TpdfCanvas&) = delete;
  TpdfCanvas& operator=(const TpdfCanvas&) = delete;

  void SetFont(TpdfWriterFont* AFont, double ASize);
  void SetFillColor(double R, double G, double B);
  void SetStrokeColor(double R, double G, double B);
  void SetFillCMYK(double C, double M, double Y, double K);
  void SetStrokeCMYK(double C, double M, double Y, double K);
  void SetLineWidth(double AWidth);
  void SetDash(const std::vector<double>& APattern);
  void SetOpacity(double AAlpha);
  void SaveState();
  void RestoreState();
  // Concatenates AMatrix to the current transformation.
  void Transform(const TpdfMatrix& AMatrix);
  // Operators written as given, one byte per character (markers the canvas has no call for).
  void Raw(const QByteArray& ABytes);

  void Text(double X, double Y, const QString& AText);
  void TextInBox(const TpdfPoint& AOrigin, const TpdfPoint& AXEnd, const TpdfPoint& AYEnd, const QString& AText,
                 bool AInvisible);
  double TextWidth(const QString& AText);
  void SetHorizontalScaling(double APercent);
  QStringList WrapText(const QString& AText, double AWidth);
  QStringList WrapText(const QString& AText, double AWidth, std::vector<bool>& AParaEnd);
  double TextBox(const TpdfRect& R, const QString& AText, TpdfTextAlign AAlign, double ALineSpacing);

  void Line(double X1, double Y1, double X2, double Y2);
  void Rectangle(const TpdfRect& R, bool AFill, bool AStroke);
  void Ellipse(const TpdfRect& R, bool AFill, bool AStroke);
  void Image(int32_t AXObjectNum, const TpdfRect& R);
  void Image(const TpdfImage& AImage, const TpdfRect& R);

  void BeginTag(IpdfStructElement* AElement);
  void EndTag();
  void BeginArtifact(const QString& AType);
  void EndArtifact();

  // Page canvas: appends the content to the page; drawing may go on afterwards.
  void Finish();
  // Form canvas: writes the form XObject and returns its object number.
  int32_t FinishForm();

  // The operators written so far (for tests and diagnostics).
  const QByteArray& Content() const { return FBuilder->Data(); }

private:
  struct TRun {
    TpdfWriterFont* Font;
    QString Text;
    bool ActualText;  // the glyphs do not map back to these characters
  };
  TpdfDict* CurrentResources();
  QString NewName(const QString& APrefix, const QString& ASubDict);
  QString FontName(TpdfWriterFont* AFont);
  QString XObjectName(int32_t ANum);
  void ApplyFill();
  void ApplyStroke();
  void WriteResources(TpdfDict* AResources);
  std::vector<TRun> Runs(const QString& AText);
  void ShowRuns(const QString& AText, TpdfWriterFont*& ACurrent, double ASize);
  double CodePointWidth(uint32_t ACodePoint);

  TpdfPage* FPage = nullptr;
  TpdfDocument* FDocument = nullptr;
  std::unique_ptr<TpdfDict> FFormResources;
  TpdfRect FFormBBox;
  TpdfWriterFonts* FFonts;
  std::unique_ptr<TpdfContentBuilder> FBuilder;
  std::vector<std::pair<TpdfWriterFont*, QString>> FFontNames;  // in the order named
  std::vector<std::pair<int32_t, QString>> FXObjects;
  QHash<QString, QString> FGStates;
  TpdfWriterFont* FFont = nullptr;
  double FFontSize = 10;
  double FHScale = 100;
  std::vector<double> FFill{0, 0, 0};
  std::vector<double> FStroke{0, 0, 0};
  double FLineWidth = 1;
  IpdfStructTree* FTagTree = nullptr;
  int32_t FTagDepth = 0;
};
