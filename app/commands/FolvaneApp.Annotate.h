#pragma once
// The annotation operations on an application document: each adds, answers, moves, resizes,
// re-texts or deletes one annotation through the annotation builder as one undo step. They ask
// and show nothing; the window, the command line and batch actions gather the options.
//
// Every annotation gets the default author (the login name of the user, empty when unknown).
// Errors: the builder's EpdfError and Exception pass through. A page index outside the
// document is refused before the change begins, so a refusal leaves no undo step behind.
// Threads: one operation at a time per document; the document moves its change notification to
// the main thread.

#include "app/document/FolvaneApp.Document.h"
#include "pdf/annot/Folvane.Annotations.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TpdfAnnotator;

// Colour, line width and font size of a new annotation.
struct TfvAnnotStyle {
  TpdfColor Color{0.85, 0.1, 0.1};
  double Width = 1.5;
  double FontSize = 11;
  static TfvAnnotStyle Default() { return {}; }
};

// The author written into new annotations and replies; callers may replace it (UI thread).
QString FvDefaultAuthor();
void FvSetDefaultAuthor(const QString& AAuthor);

// One change bracket around a builder: BeginChange, the edit, the builder's fonts written,
// EndChange. Returns what AEdit returns.
int32_t FvAnnotate(TfvDocument& ADoc, const std::function<int32_t(TpdfAnnotator&)>& AEdit);

int32_t FvAddNote(TfvDocument& ADoc, int32_t APage, const TpdfPoint& APos, const QString& AText,
                  const TfvAnnotStyle& AStyle);
int32_t FvAddFreeText(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QString& AText,
                      const TfvAnnotStyle& AStyle);
// AKind: akHighlight, akUnderline, akStrikeOut or akSquiggly.
int32_t FvAddMarkup(TfvDocument& ADoc, int32_t APage, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                    const TfvAnnotStyle& AStyle, const QString& AText);
int32_t FvAddInk(TfvDocument& ADoc, int32_t APage, const std::vector<std::vector<TpdfPoint>>& AStrokes,
                 const TfvAnnotStyle& AStyle);
int32_t FvAddShape(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, bool AEllipse,
                   const TfvAnnotStyle& AStyle);
int32_t FvAddLine(TfvDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                  const TfvAnnotStyle& AStyle);
int32_t FvAddStamp(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QString& AText,
                   const TfvAnnotStyle& AStyle);
int32_t FvAddPolygon(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, bool AClosed,
                     bool ACloud, const TfvAnnotStyle& AStyle);
// AFactor: display units per point; AUnit the unit label.
int32_t FvAddDistance(TfvDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                      double AFactor, const QString& AUnit, const TfvAnnotStyle& AStyle);
int32_t FvAddAreaMeasure(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, double AFactor,
                         const QString& AUnit, const TfvAnnotStyle& AStyle);
// The text box is 160 x 40 points, centred vertically on ATextPos, on the side away from the anchor.
int32_t FvAddCallout(TfvDocument& ADoc, int32_t APage, const TpdfPoint& AAnchor, const TpdfPoint& ATextPos,
                     const QString& AText, const TfvAnnotStyle& AStyle);
TpdfRect FvCalloutTextRect(const TpdfPoint& AAnchor, const TpdfPoint& ATextPos);
// Always 12 points high.
int32_t FvAddCaret(TfvDocument& ADoc, int32_t APage, const TpdfPoint& APos, const QString& AText,
                   const TfvAnnotStyle& AStyle);
int32_t FvAddReplaceText(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ALines,
                         const QString& AText, const TfvAnnotStyle& AStyle);
int32_t FvAddReply(TfvDocument& ADoc, int32_t APage, int32_t ANum, const QString& AText);
int32_t FvSetReviewState(TfvDocument& ADoc, int32_t APage, int32_t ANum, TpdfReviewState AState);
void FvDeleteAnnotation(TfvDocument& ADoc, int32_t APage, int32_t ANum);
void FvSetAnnotationText(TfvDocument& ADoc, int32_t APage, int32_t ANum, const QString& AText);
void FvMoveAnnotation(TfvDocument& ADoc, int32_t APage, int32_t ANum, double ADX, double ADY);
void FvResizeAnnotation(TfvDocument& ADoc, int32_t APage, int32_t ANum, const TpdfRect& ARect);

// Comment exchange as XFDF and flattening, each one undo step where it changes the document.
QByteArray FvExportComments(TfvDocument& ADoc);
int32_t FvImportComments(TfvDocument& ADoc, const QByteArray& AData);
int32_t FvFlattenComments(TfvDocument& ADoc);

// Drops near points of a polyline (Douglas-Peucker with ATolerance points); the first and last
// point always stay. Fewer than three points come back unchanged.
std::vector<TpdfPoint> FvSimplifyPoints(const std::vector<TpdfPoint>& APoints, double ATolerance);
