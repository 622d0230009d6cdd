#pragma once
// The widget-free half of the page view: page layout (one or two pages per row, cover page),
// zoom and fit modes, rotation, the geometry between view, content and PDF coordinates, the
// page cache with its eviction rule and the render hold with an injectable clock. The view
// control (app/window) owns one of each and adds painting, scroll bars and input.
//
// Coordinates: content coordinates are pixels of the whole laid-out column of pages; a page
// maps PDF points to pixels relative to its rectangle's top-left corner with M. Pixels per
// point = Zoom x 4/3 (96 pixels per inch); the display scale only enters the page bitmaps.
//
// Ownership: the layout borrows the document only during Update. Errors: Update raises what
// the document raises for a damaged page tree. Threads: UI thread only.

#include "pdf/core/Folvane.Geometry.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TpdfDocument;

enum TfvZoomMode { zmCustom, zmFitWidth, zmFitPage };

inline constexpr double kFvMinZoom = 0.1;
inline constexpr double kFvMaxZoom = 8;
inline constexpr double kFvPageGap = 12;      // pixels between and around pages
inline constexpr double kFvZoomStep = 1.25;

struct TfvPageInfo {
  QRectF Rect;     // page rectangle in content coordinates
  TpdfMatrix M;    // PDF to pixels relative to Rect's top-left corner
  TpdfMatrix Inv;  // inverse of M
};

// What a layout depends on besides the pages.
struct TfvLayoutParams {
  int32_t Version = 0;  // the document's change counter
  TfvZoomMode Mode = zmFitWidth;
  double Zoom = 1;
  int32_t Rotation = 0;  // view rotation, 0..359
  double BoxWidth = 0;   // paint box
  double BoxHeight = 0;
  bool TwoPage = false;
  bool Cover = false;
  int32_t CurrentPage = 0;  // the page fit-page sizes itself to
  // While the document's page list is not built: lay out the count the tree's root claims,
  // the first pages at their sizes and the rest at the first page's, rather than walk the
  // whole tree now (the caller builds the list later and lays out again).
  bool Estimate = false;
};

// Pages an estimated layout reads at their own sizes.
inline constexpr int32_t kFvEstimateKnownPages = 4;

class TfvPageLayout {
public:
  // Lays out the pages of ADocument (null: no pages). False when the layout stands as it was
  // (same key and version); true when it was computed anew, Zoom() then holds the zoom the
  // fit mode chose (or the given one).
  bool Update(TpdfDocument* ADocument, const TfvLayoutParams& AParams);
  // Forces the next Update to compute anew.
  void Invalidate() { FKey.clear(); FVersion = -1; }

  const std::vector<TfvPageInfo>& Pages() const { return FPages; }
  int32_t Count() const { return int32_t(FPages.size()); }
  QSizeF ContentSize() const { return FContentSize; }
  double Zoom() const { return FZoom; }
  const QString& Key() const { return FKey; }
  // The layout holds estimated pages (see TfvLayoutParams::Estimate).
  bool Estimated() const { return FEstimated; }

  // The page rectangle; (0, 0, 0, 0) out of range.
  QRectF PageRect(int32_t AIndex) const;
  // The first page containing the content point; else with ANearest the page at the smallest
  // vertical distance (first on ties); else -1.
  int32_t PageAt(const QPointF& APoint, bool ANearest) const;
  // Pages whose rectangles intersect the viewport (content coordinates), in page order.
  std::vector<int32_t> VisiblePages(const QRectF& AViewport) const;
  // The page whose top lies last at or above scroll + box height / 3; 0 without such a page.
  int32_t CurrentPageAt(double AScrollY, double ABoxHeight) const;
  TpdfPoint ContentToPdf(int32_t APage, const QPointF& APoint) const;
  QPointF PdfToContent(int32_t APage, const TpdfPoint& APoint) const;
  // The bounding rectangle of the four transformed corners.
  QRectF PdfRectToContent(int32_t APage, const TpdfRect& ARect) const;
  TpdfRect ContentRectToPdf(int32_t APage, const QRectF& ARect) const;
  // Content y a GoToPage scrolls to (before clamping): 12 above the page, or 8 above the PDF
  // height ATop when that is a number.
  double GoToY(int32_t APage, double ATop) const;

private:
  std::vector<TfvPageInfo> FPages;
  QSizeF FContentSize;
  double FZoom = 1;
  QString FKey;
  int32_t FVersion = -1;
  bool FEstimated = false;
};

double FvClampZoom(double AZoom);
// Any angle as 0..359.
int32_t FvNormalRotation(int64_t ADegrees);
// The rectangle with the smaller coordinates as left/bottom and the larger as right/top.
TpdfRect FvPdfRectOf(const TpdfPoint& A, const TpdfPoint& B);

// --- Page cache ------------------------------------------------------------------------------

struct TfvCacheEntry {
  QImage Image;          // null when rendering failed
  double Scale = 0;      // pixels per point, display scale included
  int32_t Version = -1;  // document version it was rendered from
};

inline constexpr int32_t kFvCacheMargin = 3;  // pages kept on either side of the visible ones

class TfvPageCache {
public:
  // Unless an entry of this version exists whose scale is within 0.001 of AScale.
  bool NeedsRender(int32_t APage, double AScale, int32_t AVersion) const;
  const TfvCacheEntry* Find(int32_t APage) const;
  void Put(int32_t APage, TfvCacheEntry AEntry) { FEntries[APage] = std::move(AEntry); }
  void Clear() { FEntries.clear(); }
  // Drops every entry more than kFvCacheMargin below the first or above the last visible
  // page; every entry when none is visible.
  void Evict(const std::vector<int32_t>& AVisible);
  int32_t Count() const { return int32_t(FEntries.size()); }
  int64_t Bytes() const;
  int32_t FirstPage() const { return FEntries.empty() ? -1 : FEntries.begin()->first; }
  int32_t LastPage() const { return FEntries.empty() ? -1 : FEntries.rbegin()->first; }

private:
  std::map<int32_t, TfvCacheEntry> FEntries;
};

// Among the visible pages that need rendering, the one whose vertical centre is nearest to
// ACenterY (first in page order on ties); -1 when none needs it.
int32_t FvChooseRenderPage(const TfvPageLayout& ALayout, const std::vector<int32_t>& AVisible,
                           const std::function<bool(int32_t)>& ANeedsRender, double ACenterY);

// --- Render hold -----------------------------------------------------------------------------

// Milliseconds of a monotonic clock; the view takes it as its default clock.
using TfvClock = std::function<uint64_t()>;
uint64_t FvTickCount();

inline constexpr uint64_t kFvHoldQuietMs = 180;
inline constexpr uint64_t kFvHoldMaxMs = 600;

// Rendering waits for 180 ms of quiet after the last resize or zoom step, never longer than
// 600 ms in all.
class TfvRenderHold {
public:
  void Start(uint64_t ANow);
  bool Waiting(uint64_t ANow) const { return ANow < FUntil && ANow - FSince < kFvHoldMaxMs; }

private:
  uint64_t FUntil = 0;
  uint64_t FSince = 0;
};
