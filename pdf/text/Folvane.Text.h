#pragma once
// Text of pages with geometry. TpdfTextExtractor walks a page's content and the form XObjects
// it draws, follows the text state and records one TpdfTextChar per shown glyph (its text, its
// quadrilateral, origin, advance, font and the marked-content facts). TpdfPageText holds these
// characters in content order with a plain-text rendering of the page (spaces and line breaks
// inserted from the geometry) and answers Find, QuadsFor, CharAt and TextInRect. Geometry is in
// the page's default user space, before rotation and crop box.
//
// Ownership: the extractor borrows its document and, when given one, the font cache; Extract
// returns a page text the caller owns. A page text owns copies of its characters and is
// immutable once built.
//
// Errors: missing resources, fonts, XObjects and operands never raise. Errors of the document
// while reading the page's content, a form's data or a font pass out of Extract. Limits: forms
// nest at most PdfMaxFormDepth deep below the page and a form already being drawn is not drawn
// again inside itself; a page's walk stops after PdfTextWorkBudget units of work (one per
// operator and per glyph, more for entering a form; forms included) or PdfMaxPageChars
// characters, keeping what it found so far. Saved states (q) and open marked content are kept
// up to a fixed depth and counted beyond it, so they stay paired; a form cannot restore states
// saved outside it.
//
// Threads: an extractor, its font cache and its page texts belong to one thread at a time; a
// finished page text may be read from several threads.

#include "pdf/core/Folvane.Geometry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TpdfDocument;
class TpdfFontCache;
class TpdfPage;

constexpr int PdfMaxFormDepth = 20;
constexpr int64_t PdfTextWorkBudget = 5'000'000;
constexpr int64_t PdfMaxPageChars = 1'000'000;

struct TpdfQuad {
  TpdfPoint P1;  // origin side, descent line
  TpdfPoint P2;  // advance side, descent line
  TpdfPoint P3;  // advance side, ascent line
  TpdfPoint P4;  // origin side, ascent line

  // The box of the smallest and largest x and y of the four points.
  TpdfRect Bounds() const;
  static TpdfQuad FromRect(const TpdfRect& R);
  bool operator==(const TpdfQuad&) const = default;
};

struct TpdfTextChar {
  QString Text;        // usually one character; several for ligatures and ActualText
  TpdfQuad Quad;
  TpdfPoint Origin;    // on the baseline, text rise included
  TpdfPoint Advance;   // on the baseline at the glyph's width from the origin
  double FontSize = 0; // |font size| × sqrt(|det(text matrix × CTM)|)
  QString FontName;    // base font without subset tag
  bool Synthetic = false;  // placeholder inside an ActualText span that was never closed
  int32_t MCID = -1;
  int32_t MCOwner = 0;     // object number of the form with StructParents it comes from, else 0
  bool Artifact = false;
  int32_t OpIndex = -1;    // index of the page-level operator that showed it
};

struct TpdfTextMatch {
  int32_t Start = 0;   // position in the page text (UTF-16 code units)
  int32_t Length = 0;
  std::vector<TpdfQuad> Quads;
};

class TpdfPageText {
public:
  // Empty: no characters, empty text.
  TpdfPageText() = default;
  // Copies of the characters in the given order, with the text built as by extraction.
  static std::unique_ptr<TpdfPageText> FromChars(const std::vector<TpdfTextChar>& AChars);

  const QString& Text() const { return FText; }
  const std::vector<TpdfTextChar>& Chars() const { return FChars; }
  // For each code unit of Text the index of its character, or -1 for an inserted space or line
  // break.
  const std::vector<int32_t>& CharIndex() const { return FCharIndex; }

  // Non-overlapping matches from the start; never across a line break. Case-insensitive
  // matching lower-cases each code unit; nothing else is folded.
  std::vector<TpdfTextMatch> Find(const QString& ASearch, bool ACaseSensitive) const;
  // One axis-aligned box per line of the text range.
  std::vector<TpdfQuad> QuadsFor(int32_t AStart, int32_t ALength) const;
  // The first character whose box contains the point (edges included), or -1.
  int32_t CharAt(const TpdfPoint& P) const;
  // The characters whose box centres lie in the rectangle, in content order, lines separated by
  // CR LF.
  QString TextInRect(const TpdfRect& R) const;

private:
  friend class TpdfTextExtractor;
  void BuildText();

  std::vector<TpdfTextChar> FChars;
  QString FText;
  std::vector<int32_t> FCharIndex;
};

class TpdfTextExtractor {
public:
  // With AFonts nullptr the extractor creates and owns its own cache; a given cache stays the
  // caller's and must live as long as the extractor.
  explicit TpdfTextExtractor(TpdfDocument* ADocument, TpdfFontCache* AFonts = nullptr);
  ~TpdfTextExtractor();
  TpdfTextExtractor(const TpdfTextExtractor&) = delete;
  TpdfTextExtractor& operator=(const TpdfTextExtractor&) = delete;

  // The page's text with its characters; owned by the caller. With AMaxOps >= 0 the walk ends
  // before page-level operator AMaxOps (the operators a caller analysed).
  std::unique_ptr<TpdfPageText> Extract(TpdfPage* APage, int32_t AMaxOps = -1);
  QString PageText(TpdfPage* APage);
  TpdfFontCache* Fonts() const { return FFonts; }

private:
  TpdfDocument* FDocument;
  TpdfFontCache* FFonts;
  std::unique_ptr<TpdfFontCache> FOwnedFonts;
};

// The text of all pages, separated by form feeds (U+000C).
QString PdfDocumentText(TpdfDocument* ADocument);
// The same text handed out in pieces as it is read (each page's text and each form feed), so
// that a caller writing it out never holds it whole.
void PdfDocumentTextPieces(TpdfDocument* ADocument, const std::function<void(const QString& APiece)>& APiece);
