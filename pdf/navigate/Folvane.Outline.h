#pragma once
// Bookmarks (the catalog's outline tree) and destinations: reading them into a small tree of
// items, writing such a tree back, and resolving destinations and simple actions into one
// record the viewer navigates by.
//
// Readers never raise for malformed data and never change the document: wrong types, missing
// keys and dangling references give the defaults (empty title, page -1, NaN coordinates). The
// outline walk reads at most kPdfOutlineMaxDepth levels and every outline dictionary once, so
// loops through First/Next end at the repeated item. PdfWriteOutline is the one writer.
//
// Threads: as the document (one thread at a time).

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// Where a bookmark or link leads. Coordinates are in default user space; NaN means unset.
// Kind is the PDF name of the destination kind; unknown names are kept as found.
struct TpdfDestination {
  int32_t PageIndex = -1;
  QString Kind = QStringLiteral("XYZ");
  double Left = std::numeric_limits<double>::quiet_NaN();
  double Top = std::numeric_limits<double>::quiet_NaN();
  double Zoom = std::numeric_limits<double>::quiet_NaN();
  // The other two edges of a FitR rectangle.
  double Right = std::numeric_limits<double>::quiet_NaN();
  double Bottom = std::numeric_limits<double>::quiet_NaN();

  // [page /XYZ null ATop null].
  static TpdfDestination ToPage(int32_t APageIndex, double ATop);
};

// One bookmark; owns its children. The outline as a whole is a root item with an empty title
// and page -1 whose children are the top-level bookmarks.
class TpdfOutlineItem {
public:
  TpdfOutlineItem(const QString& ATitle, int32_t APageIndex);
  TpdfOutlineItem(const TpdfOutlineItem&) = delete;
  TpdfOutlineItem& operator=(const TpdfOutlineItem&) = delete;

  std::vector<std::unique_ptr<TpdfOutlineItem>> FChildren;
  QString Title;
  TpdfDestination Destination;
  QString Uri;  // target of a URI action; empty when none
  bool Open = false;
  bool Bold = false;
  bool Italic = false;
  std::vector<double> Color;  // empty or exactly 3 RGB components in 0..1

  // Appends a child leading to APageIndex at ATop; the item owns it.
  TpdfOutlineItem* Add(const QString& ATitle, int32_t APageIndex, double ATop);
  // All descendants, recursively; 0 for a leaf.
  int32_t Count() const;
  // Descendants shown when this item is expanded: each child, plus the visible descendants of
  // the open ones (the number a PDF outline stores as Count).
  int32_t VisibleCount() const;
};

// Object number and dictionary of every page to its index, built once per call so looking up
// many destinations costs no page scan each; the Dests name tree likewise, read on the first
// named destination. Valid while the document is not changed.
class TpdfPageMap {
public:
  explicit TpdfPageMap(TpdfDocument& ADocument);
  // Integer: its value; real: 0; reference: the first page with that object number (the
  // generation is not compared); otherwise the page whose dictionary it resolves to; else -1.
  int32_t IndexOf(TpdfObject* AObject) const;
  // The same as PdfLookupNamedDestination, without walking the name tree again.
  TpdfObject* NamedDestination(const QByteArray& AName) const;

private:
  TpdfDocument& FDocument;
  QHash<int32_t, int32_t> FByNumber;
  QHash<const TpdfObject*, int32_t> FByDict;
  // Each key's first entry in the walk's order, value unresolved; filled on first use.
  mutable bool FNamesRead = false;
  mutable QHash<QByteArray, TpdfObject*> FNames;
};

// Deepest outline level read below the root (levels 0 to kPdfOutlineMaxDepth - 1).
constexpr int32_t kPdfOutlineMaxDepth = 64;

// The outline as a new root the caller owns; an empty root when there is none.
std::unique_ptr<TpdfOutlineItem> PdfReadOutline(TpdfDocument& ADocument);
// Replaces the catalog's Outlines with the tree under ARoot (its children; the root itself is
// not written). Null or childless: removes Outlines.
void PdfWriteOutline(TpdfDocument& ADocument, const TpdfOutlineItem* ARoot);

// A destination given as name, string, array, reference or null.
TpdfDestination PdfResolveDestination(TpdfDocument& ADocument, TpdfObject* ADest);
TpdfDestination PdfResolveDestination(TpdfDocument& ADocument, TpdfObject* ADest, const TpdfPageMap& APages);
// GoTo (true when its page was found) and URI actions; every other type gives false. The
// outputs are set in every case (empty destination, empty URI when not understood).
bool PdfReadAction(TpdfDocument& ADocument, TpdfDict* AAction, TpdfDestination& ADest, QString& AUri);
bool PdfReadAction(TpdfDocument& ADocument, TpdfDict* AAction, TpdfDestination& ADest, QString& AUri,
                   const TpdfPageMap& APages);
// A new explicit destination array; empty when the page index is outside the document.
std::unique_ptr<TpdfArray> PdfDestinationToArray(TpdfDocument& ADocument, const TpdfDestination& ADest);
// The Names/Dests tree first, then the catalog's Dests dictionary (key decoded as UTF-8); a
// dictionary value gives its D entry. Null when not found.
TpdfObject* PdfLookupNamedDestination(TpdfDocument& ADocument, const QByteArray& AName);
// See TpdfPageMap::IndexOf; scans the pages once per call.
int32_t PdfPageIndexOfObject(TpdfDocument& ADocument, TpdfObject* AObject);

// URI bytes as text: UTF-8 when they are valid UTF-8, else one character per byte.
QString PdfUriFromBytes(const QByteArray& ABytes);
// URI text as 7-bit bytes: UTF-8 with every byte outside printable ASCII percent-encoded.
QByteArray PdfUriToBytes(const QString& AUri);
