#pragma once
// Creating and editing annotations with appearance streams of their own drawing: notes, free
// text, callouts, stamps, carets, replace-text proposals, text markup and links; ink, shapes,
// lines, polygons (with cloudy borders) and measurements; deleting, moving, resizing, changing
// the text, replies and review states.
//
// Ownership: the annotator borrows its document and, when given one, the writer font set; it
// owns a set it made itself. Appearances that draw text refer to fonts that reach the document
// only with Finish, which callers run once before saving.
//
// Errors: EpdfError for invalid page indexes (from the document), for the operations' own
// checks (raised before anything is added) and for non-finite coordinates. Geometry driven by
// callers or imports is bounded: wavy lines and cloud borders draw at most kPdfMaxWaves waves per
// line or edge, widening their step beyond that.
//
// Threads: an annotator and its document are used by one thread at a time.

#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/navigate/Folvane.Outline.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class TpdfWriterFonts;
class TpdfWriterFont;
class TpdfCanvas;
class TpdfContentBuilder;

constexpr int32_t kPdfMaxWaves = 2000;

// Raises EpdfError "Anmerkung: ungültige Koordinaten." when a value is NaN or infinite.
void PdfCheckFinite(std::initializer_list<double> AValues);

// The current UTC time as a PDF date ("D:" yyyyMMddHHmmss "Z").
QByteArray PdfAnnotNow();

// A measured value as shown: two decimals with the locale's decimal separator, a blank, the unit.
QString PdfMeasureText(double AValue, const QString& AUnit);

class TpdfAnnotator {
public:
  // AFonts may be null: the annotator then makes and owns a set.
  explicit TpdfAnnotator(TpdfDocument* ADocument, TpdfWriterFonts* AFonts = nullptr);
  ~TpdfAnnotator();
  TpdfAnnotator(const TpdfAnnotator&) = delete;
  TpdfAnnotator& operator=(const TpdfAnnotator&) = delete;

  const QString& Author() const { return FAuthor; }
  void SetAuthor(const QString& AAuthor) { FAuthor = AAuthor; }
  TpdfWriterFonts* Fonts() const { return FFonts; }
  // Writes the fonts used so far into the document.
  void Finish();

  // --- Adding (each returns the new annotation's object number) ------------------------------
  int32_t AddNote(int32_t APageIndex, const TpdfPoint& APos, const QString& AText, const TpdfColor& AColor);
  int32_t AddFreeText(int32_t APageIndex, const TpdfRect& ARect, const QString& AText, double AFontSize,
                      const TpdfColor& AColor, bool ABorder);
  int32_t AddCallout(int32_t APageIndex, const TpdfRect& ATextRect, const TpdfPoint& AAnchor, const QString& AText,
                     double AFontSize, const TpdfColor& AColor);
  int32_t AddStamp(int32_t APageIndex, const TpdfRect& ARect, const QString& AText, const TpdfColor& AColor);
  int32_t AddCaret(int32_t APageIndex, const TpdfPoint& APos, double AHeight, const QString& AText,
                   const TpdfColor& AColor);
  int32_t AddReplaceText(int32_t APageIndex, const std::vector<TpdfRect>& ALines, const QString& ANewText,
                         const TpdfColor& AColor);
  int32_t AddMarkup(int32_t APageIndex, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                    const TpdfColor& AColor, const QString& AContents);
  int32_t AddLink(int32_t APageIndex, const TpdfRect& ARect, const QString& AUri);
  int32_t AddLink(int32_t APageIndex, const TpdfRect& ARect, const TpdfDestination& ADest);

  int32_t AddInk(int32_t APageIndex, const std::vector<std::vector<TpdfPoint>>& AStrokes, const TpdfColor& AColor,
                 double AWidth);
  int32_t AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor, double AWidth);
  int32_t AddShape(int32_t APageIndex, const TpdfRect& ARect, bool AEllipse, const TpdfColor& AColor, double AWidth,
                   bool AFill, const TpdfColor& AFillColor);
  int32_t AddLine(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo, const TpdfColor& AColor,
                  double AWidth, bool AArrow);
  int32_t AddPolygon(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AClosed, const TpdfColor& AColor,
                     double AWidth, bool ACloud);
  int32_t AddDistance(int32_t APageIndex, const TpdfPoint& AFrom, const TpdfPoint& ATo, double AFactor,
                      const QString& AUnit, const TpdfColor& AColor);
  int32_t AddAreaMeasure(int32_t APageIndex, const std::vector<TpdfPoint>& APoints, bool AArea, double AFactor,
                         const QString& AUnit, const TpdfColor& AColor);

  // --- Editing (annotations addressed by object number) -------------------------------------
  // Removes the annotation (and its popup) from the page's Annots and deletes the objects; a
  // number not on that page changes nothing.
  void Delete(int32_t APageIndex, int32_t ANum);
  // Shifts Rect, QuadPoints, Vertices, L, CL, InkList and the popup's Rect; the appearance follows.
  void Move(int32_t APageIndex, int32_t ANum, double ADX, double ADY);
  // Maps the geometry onto ARect; shapes, ink, lines, polygons and free text are drawn anew (the
  // object keeps its number), other kinds leave the scaling of their appearance to the viewer.
  void Resize(int32_t APageIndex, int32_t ANum, const TpdfRect& ARect);
  // Sets the text. Free text (callouts included) and stamps are drawn anew in their own size and
  // colour; the dictionary stays, only AP, Rect, Contents and M change.
  void SetContents(int32_t APageIndex, int32_t ANum, const QString& AText);
  // A hidden note replying to AParentNum (IRT with the parent's own generation). Raises
  // EpdfError "Anmerkung nicht gefunden." when the parent is no dictionary object.
  int32_t AddReply(int32_t APageIndex, int32_t AParentNum, const QString& AText);
  // A reply carrying a review state; earlier states stay.
  int32_t SetReviewState(int32_t APageIndex, int32_t AParentNum, TpdfReviewState AState);

private:
  TpdfWriterFont* TextFont();
  // Drops an annotation made only to take its drawing: out of the page's Annots and deleted.
  void Discard(int32_t APageIndex, int32_t ANum);
  // The shared dictionary of every new annotation (Type … P, in this order).
  std::unique_ptr<TpdfDict> CommonDict(TpdfPage* APage, const QString& ASubtype, const TpdfRect& ARect,
                                       const QString& AContents, const TpdfColor& AColor);
  // A form XObject over ABBox from raw content; returns its object number.
  int32_t AddAppearance(const TpdfRect& ABBox, const QByteArray& AContent, std::unique_ptr<TpdfDict> AResources = {});
  // Puts AP (when AAppearance > 0), stores the dictionary and appends it to the page's Annots.
  int32_t Register(TpdfPage* APage, std::unique_ptr<TpdfDict> ADict, int32_t AAppearance);
  TpdfDict* AnnotDict(int32_t ANum);

  TpdfDocument* FDocument;
  TpdfWriterFonts* FFonts;
  std::unique_ptr<TpdfWriterFonts> FOwnedFonts;
  TpdfWriterFont* FFont = nullptr;
  QString FAuthor;
};
