#pragma once
// The widget-free rules behind the page view's pointer work: the tool set and the gesture a
// tool hands to the window, text selection over a page text (character at a point, line
// rectangles, the selected text), stepping through search hits, which annotations are hit,
// moved and resized, the resize handles and the resize rule, the ghost image's crop, the form
// field under a point, the in-place text editor's size steps, and which link addresses may
// reach the system. The view control (app/window) keeps the state and calls these.
//
// Coordinates: "PDF" is default user space of one page (y up); "content" is the view's pixel
// space of the laid-out pages (y down), see FolvaneApp.PageLayout.h.
//
// Nothing here raises or keeps state. Threads: any.

#include "app/document/FolvaneApp.PageLayout.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.Links.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// The pointer tools in their fixed order.
enum TfvTool {
  ntSelect, ntHand, ntNote, ntFreeText, ntHighlight, ntUnderline, ntStrikeOut, ntInk, ntRect, ntEllipse,
  ntLine, ntStamp, ntText, ntImage, ntRedact, ntEdit, ntField, ntSign, ntSigField, ntPolygon, ntCloud,
  ntPolyline, ntArea, ntDistance, ntCallout, ntCaret
};
inline constexpr int32_t kFvToolCount = ntCaret + 1;

// Ink tools collect a stroke; the three text tools collect a text selection.
bool FvToolIsInk(TfvTool ATool);
bool FvToolIsTextMarkup(TfvTool ATool);

// A text selection on one page: characters A..B of its page text, inclusive.
struct TfvTextSel {
  int32_t PageIndex = -1;  // -1: no selection
  int32_t A = 0;
  int32_t B = 0;
};

struct TfvSearchHit {
  int32_t PageIndex = -1;
  std::vector<TpdfQuad> Quads;  // PDF coordinates of that page
};

// What a tool hands to the window on release; every coordinate is PDF of PageIndex.
struct TfvToolGesture {
  TfvTool Tool = ntSelect;
  int32_t PageIndex = -1;
  TpdfRect Rect;
  TpdfPoint FromPt;
  TpdfPoint ToPt;
  std::vector<std::vector<TpdfPoint>> Strokes;  // ink tools
  std::vector<TpdfRect> Lines;                  // text tools: one rectangle per line
  QString SelectedText;                         // text tools
};

// Less than 4 px wide and less than 4 px high.
bool FvIsClick(const QRectF& AContentRect);

// The rectangle and firing rule of the shape tools on release. AGesture holds Tool, FromPt,
// ToPt and Rect (the dragged rectangle); AClick whether the drag was a click. Gives false when
// the tool fires nothing; true with Rect replaced by the tool's default box for a click where
// it has one (its upper-left corner at FromPt). Select, hand, ink and text tools give false:
// the view handles them itself.
bool FvShapeGesture(TfvToolGesture& AGesture, bool AClick);

// --- Text selection ---------------------------------------------------------------------------

// The character whose box contains the point; else the nearest real (not synthetic) one by
// dx + 4 dy over its box, first in page order on ties; -1 without a real character.
int32_t FvCharIndexAt(const TpdfPageText& AText, const TpdfPoint& APoint);
// One rectangle per line of characters A..B (clamped), synthetic characters skipped; a
// character joins the line when its baseline lies within half its height of the line's first.
std::vector<TpdfRect> FvSelectionRects(const TpdfPageText& AText, int32_t AA, int32_t AB);
// The text of characters A..B: lines joined by CR LF without their trailing blanks, the whole
// trimmed of blanks and control characters at both ends.
QString FvSelectionText(const TpdfPageText& AText, int32_t AA, int32_t AB);

// --- Search hits --------------------------------------------------------------------------------

// The hit to start with: the first on ACurrentPage or later, else the first of all; -1 without hits.
int32_t FvFirstHitFrom(const std::vector<TfvSearchHit>& AHits, int32_t ACurrentPage);
// The next (or previous) index with wrap-around; -1 without hits. From -1 forward gives 0.
int32_t FvStepHit(int32_t AIndex, int32_t ACount, bool ABack);
// The scroll value that shows [ALow, AHigh] of a content axis in the viewport [AScroll,
// AScroll + AExtent): unchanged when it lies inside, else ALow - AExtent / 3 clamped to 0..AMax.
double FvScrollToShow(double ALow, double AHigh, double AScroll, double AExtent, double AMax);

// --- Annotations ----------------------------------------------------------------------------

// "Screen", "RichMedia", "3D", "Movie", "Sound" (exact).
bool FvIsMediaSubtype(const QString& ASubtype);
// The topmost annotation (last first) whose rectangle grown by 2 points holds the point;
// widgets, popups, hidden annotations and replies are never hit. -1 when none.
int32_t FvAnnotationAt(const std::vector<TpdfAnnotation>& AAnnots, const TpdfPoint& APoint);
// Neither a link, nor media, nor a widget.
bool FvAnnotMovable(const TpdfAnnotation& AAnnot);
// Everything but notes, markup, carets, attachments, links, widgets and media.
bool FvAnnotSizable(const QString& ASubtype);

// Handle k (0 top-left, clockwise to 7 left-middle) of R: the 8 x 8 square centred on its point.
QRectF FvHandleRect(const QRectF& R, int32_t AHandle);
// The first handle of ARect grown by 3 px whose square grown by 3 px more holds the point; -1.
int32_t FvHandleAt(const QRectF& ARect, const QPointF& APoint);
// R0 resized by dragging handle AHandle by (ADX, ADY): edges never come closer than 8 px;
// with AKeepAspect a corner handle keeps R0's width-to-height ratio.
QRectF FvResizedRect(const QRectF& R0, int32_t AHandle, double ADX, double ADY, bool AKeepAspect);

// The pixel crop of a page bitmap under the content rectangle ASource (already grown), and
// the content rectangle it covers. False when the crop is empty or the page has no area.
bool FvGhostCrop(const QRectF& ASource, const QRectF& APage, const QSize& ABitmap, QRect& ACrop, QRectF& ACovers);

// --- Form fields --------------------------------------------------------------------------------

// The first widget, fields and their widgets in order, that lies on APage and whose rectangle
// holds the point; with AWritableOnly read-only fields are passed over. False when none.
bool FvFieldAt(const std::vector<TpdfField>& AFields, int32_t APage, const TpdfPoint& APoint, bool AWritableOnly,
               int32_t& AField, int32_t& AWidget);

// The widgets the field editor can take (writable text and combo-box fields with a page), in the
// order Tab walks them: by page, then in rows from the top, each row from the left (widgets
// whose tops differ by less than half the lower one's height share a row). Pairs of field and
// widget index.
std::vector<std::pair<int32_t, int32_t>> FvFieldTabOrder(const std::vector<TpdfField>& AFields);

// --- Links and the text editor ------------------------------------------------------------------

// An address the system may open: FvIsWebOrMailLink (platform/rtl/FvRtl.Links.h).

inline constexpr double kFvTextMinSize = 4;
inline constexpr double kFvTextMaxSize = 144;
// The format bar's size buttons: 0 one point smaller, 1 one point larger, clamped to 4..144.
double FvStepTextSize(double ASize, int32_t AButton);
