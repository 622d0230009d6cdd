#pragma once
// The annotations of one page as records: the shared vocabulary of the annotation code (colour,
// kind, review state) and the reader that turns a page's Annots array into records.
//
// The reader never changes the document and never raises for malformed data: entries that are
// not dictionaries are skipped, wrong types leave defaults, non-numbers in number arrays count
// as 0. Only an invalid page index raises (EpdfError from the document).
//
// Threads: as the document (one thread at a time).

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/navigate/Folvane.Outline.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TpdfColor {
  double R = 0;
  double G = 0;
  double B = 0;

  static TpdfColor Create(double AR, double AG, double AB) { return TpdfColor{AR, AG, AB}; }
  static TpdfColor Yellow() { return TpdfColor{1, 0.92, 0.23}; }
  static TpdfColor Red() { return TpdfColor{0.86, 0.15, 0.15}; }
  static TpdfColor Blue() { return TpdfColor{0.15, 0.35, 0.85}; }
  static TpdfColor Black() { return TpdfColor{0, 0, 0}; }
  bool operator==(const TpdfColor&) const = default;
};

enum TpdfAnnotKind {
  akText, akFreeText, akHighlight, akUnderline, akStrikeOut, akSquiggly, akInk, akSquare, akCircle,
  akLine, akStamp, akLink, akWidget, akPopup, akPolygon, akPolyLine, akCaret, akOther
};

enum TpdfReviewState { rsNone, rsAccepted, rsRejected, rsCancelled, rsCompleted };

// PDF subtype, XFDF element and German caption of each kind; empty where a kind has none.
QString PdfAnnotKindSubtype(TpdfAnnotKind AKind);
QString PdfAnnotKindXfdf(TpdfAnnotKind AKind);
QString PdfAnnotKindCaption(TpdfAnnotKind AKind);
// Exact, case-sensitive match of a subtype name; akOther for every other name.
TpdfAnnotKind PdfAnnotKindOf(const QString& ASubtype);

QString PdfReviewStateName(TpdfReviewState AState);
// Case-insensitive match of the five names; rsNone for any other text.
TpdfReviewState PdfReviewStateOf(const QString& AName);

struct TpdfAnnotation {
  TpdfAnnotKind Kind = akOther;
  QString Subtype;
  int32_t Num = -1;  // object number when Annots holds a reference; -1 for a direct dictionary
  int32_t PageIndex = 0;
  TpdfRect Rect;     // normalised
  QString Contents;
  QString Author;
  QString Subject;
  double ModDate = 0;  // 0 when missing or unreadable
  std::vector<double> Color;
  double Opacity = 1;
  int32_t Flags = 0;
  std::vector<TpdfRect> Quads;
  std::vector<std::vector<TpdfPoint>> InkList;
  TpdfPoint LineStart;
  TpdfPoint LineEnd;
  QString Uri;
  // Only links get a target; every other annotation keeps the empty destination (page -1).
  TpdfDestination Destination;
  bool HasAppearance = false;
  QString Name;
  int32_t InReplyTo = -1;
  QString ReplyType = QStringLiteral("R");
  QString State;
  QString StateModel;
  QString Intent;
  std::vector<TpdfPoint> Vertices;
  TpdfDict* Dict = nullptr;  // owned by the document; valid while it is unchanged
};

// The annotations of page APageIndex in Annots order.
std::vector<TpdfAnnotation> PdfReadAnnotations(TpdfDocument& ADocument, int32_t APageIndex);
// The same with a page map the caller built once for many pages.
std::vector<TpdfAnnotation> PdfReadAnnotations(TpdfDocument& ADocument, int32_t APageIndex,
                                               const TpdfPageMap& APages);
