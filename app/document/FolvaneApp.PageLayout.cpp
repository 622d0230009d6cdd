/*
 * Turns a document's pages and the view settings into one column of page rectangles, then answers
 * position questions from the stored result. Update must run first: it picks a zoom, builds a
 * matrix pair for the pages, groups them into rows and centres the rows, while the query methods
 * only read what it left and never touch the document. The page cache, the choice of the next page
 * to render and the render hold keep their own small state. They meet the layout through page
 * indexes, the list from VisiblePages and the page rectangles.
 */
#include "app/document/FolvaneApp.PageLayout.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kPxPerPt = 4.0 / 3.0;

}  // namespace

double FvClampZoom(double AZoom)
{
  // std::clamp would hand a NaN straight back, so non-finite values are replaced before it.
  if (!std::isfinite(AZoom)) return 1;
  return std::clamp(AZoom, kFvMinZoom, kFvMaxZoom);
}

int32_t FvNormalRotation(int64_t ADegrees)
{
  // C++ keeps the sign of the dividend in %, hence the second step: -90 gives -90, then 270, and
  // 270 stays.
  return int32_t((ADegrees % 360 + 360) % 360);
}

TpdfRect FvPdfRectOf(const TpdfPoint& A, const TpdfPoint& B)
{
  return TpdfRect::Create(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y));
}

// --- Layout ------------------------------------------------------------------------------------

bool TfvPageLayout::Update(TpdfDocument* ADocument, const TfvLayoutParams& AParams)
{
  if (!ADocument) {
    // Without a document the key is emptied too, so the next Update with one cannot match it and
    // computes anew.
    FPages.clear();
    FContentSize = QSizeF(0, 0);
    FZoom = FvClampZoom(AParams.Zoom);  // a zoom set before the document stays
    FKey.clear();
    FVersion = -1;
    FEstimated = false;
    return true;
  }
  // The floor of 50 pixels keeps the fit zoom positive when the box is smaller than its margins.
  const double availW = std::max(50.0, AParams.BoxWidth - 2 * kFvPageGap);
  const double availH = std::max(50.0, AParams.BoxHeight - 2 * kFvPageGap);
  // An estimate stands until the list is built; then the key changes.
  const bool estimate = AParams.Estimate && !ADocument->PageListBuilt();
  const QString key = QString::asprintf("%d|%d|%.4f|%d|%.1f|%.1f|%d%d%d", AParams.Version, int(AParams.Mode),
                                        AParams.Zoom, AParams.Rotation, availW, availH, AParams.TwoPage ? 1 : 0,
                                        AParams.Cover ? 1 : 0, estimate ? 1 : 0);
  if (key == FKey && FVersion == AParams.Version) return false;

  int32_t count = estimate ? ADocument->ClaimedPageCount() : -1;
  // Known: pages found through the counts; the claim is checked page by page on the way, and a
  // tree that fails the check has its list built (then nothing is estimated).
  int32_t known = 0;
  if (count > 0) {
    const int32_t wanted = std::min(count, kFvEstimateKnownPages);
    for (; known < wanted && !ADocument->PageListBuilt(); ++known) ADocument->GetPage(known);
  }
  const bool estimated = count > 0 && !ADocument->PageListBuilt();
  if (!estimated) {
    count = ADocument->PageCount();
    known = count;
  }
  std::vector<TpdfPage*> pages(size_t(std::max(count, 0)));
  std::vector<QSizeF> sizes(pages.size());
  double widest = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A claimed count above 0 makes known at least 1, so page 0 is measured before it is copied.
    // With 500 claimed pages, 0 to 3 are measured and 4 to 499 repeat page 0.
    if (i >= known) {
      // An estimated page takes the first page's size and matrix.
      pages[i] = pages[0];
      sizes[i] = sizes[0];
      continue;
    }
    pages[i] = ADocument->GetPage(i);
    const TpdfRect crop = pages[i]->CropBox();
    double w = crop.Width(), h = crop.Height();
    // The page's own rotation and the view's each swap the sides, so two quarter turns cancel: 595
    // x 842 becomes 842 x 595 and then 595 x 842 again.
    if (pages[i]->Rotate() % 180 != 0) std::swap(w, h);
    if (AParams.Rotation % 180 != 0) std::swap(w, h);
    sizes[i] = QSizeF(w, h);
    widest = std::max(widest, w);
  }

  double zoom = FvClampZoom(AParams.Zoom);
  if (AParams.Mode != zmCustom && count > 0) {
    // The 9 points stand for the gap between two pages, 9 x 4/3 = 12 pixels at zoom 1. For a
    // single page 595 wide and availW 1000, fit is 1000 / 793.3, about 1.26; fit-page may only
    // lower that, for instance to 0.71 for a height of 842 and availH 800.
    const double needed = AParams.TwoPage ? 2 * widest + 9 : widest;
    double fit = needed > 0 ? availW / (needed * kPxPerPt) : 0;
    if (AParams.Mode == zmFitPage) {
      const double h = sizes[std::clamp(AParams.CurrentPage, 0, count - 1)].height();
      if (h > 0) fit = std::min(fit, availH / (h * kPxPerPt));
    }
    if (fit > 0) zoom = FvClampZoom(fit);
  }

  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = zoom * kPxPerPt;
  options.Rotation = AParams.Rotation;
  FPages.assign(pages.size(), TfvPageInfo{});
  for (int32_t i = 0; i < count; ++i) {
    TfvPageInfo& info = FPages[i];
    // The copy relies on page 0 still lying at the origin, so it has to happen before the rows are
    // placed. Moving a rectangle later leaves M and Inv valid, as they are relative to its corner.
    if (i >= known) {
      info = FPages[0];
      continue;
    }
    info.M = TpdfRenderer::PageMatrix(pages[i], options);
    info.Inv = info.M.Invert();
    const TpdfRect ext = info.M.ApplyRect(pages[i]->CropBox());
    info.Rect = QRectF(0, 0, ext.Right - ext.Left, ext.Top - ext.Bottom);
  }

  // Rows of page indexes; one page per row unless two pages per row are asked and possible.
  std::vector<std::pair<int32_t, int32_t>> rows;  // first, last
  // Five pages with a cover give the rows 0, 1-2, 3-4; without one 0-1, 2-3, 4.
  if (AParams.TwoPage && count >= 2) {
    for (int32_t i = 0; i < count;) {
      const int32_t n = (i == 0 && AParams.Cover) ? 1 : std::min(2, count - i);
      rows.emplace_back(i, i + n - 1);
      i += n;
    }
  } else {
    for (int32_t i = 0; i < count; ++i) rows.emplace_back(i, i);
  }
  double y = kFvPageGap, widestRow = 0;
  for (const auto& [first, last] : rows) {
    double x = 0, rowH = 0;
    for (int32_t i = first; i <= last; ++i) {
      QRectF& r = FPages[i].Rect;
      r.moveTo(x, y);
      x = r.right() + kFvPageGap;
      rowH = std::max(rowH, r.height());
    }
    widestRow = std::max(widestRow, FPages[last].Rect.right() - FPages[first].Rect.left());
    y += rowH + kFvPageGap;
  }
  // Rows are centred in the wider of the box and the widest row. A 600 pixel row in availW 1000
  // moves by 200 + 12, while a row wider than the box starts at 12.
  const double span = std::max(widestRow, availW);
  for (const auto& [first, last] : rows) {
    const double w = FPages[last].Rect.right() - FPages[first].Rect.left();
    const double dx = (span - w) / 2 + kFvPageGap;
    for (int32_t i = first; i <= last; ++i) FPages[i].Rect.translate(dx, 0);
  }
  FContentSize = QSizeF(span + 2 * kFvPageGap, y);
  FZoom = zoom;
  // The key is stored only at the end, so when reading a page raises above, the old layout and key
  // remain and the next call tries again.
  FKey = key;
  FVersion = AParams.Version;
  FEstimated = estimated;
  return true;
}

QRectF TfvPageLayout::PageRect(int32_t AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) return QRectF(0, 0, 0, 0);
  return FPages[AIndex].Rect;
}

int32_t TfvPageLayout::PageAt(const QPointF& APoint, bool ANearest) const
{
  for (int32_t i = 0; i < Count(); ++i)
    if (FPages[i].Rect.contains(APoint)) return i;
  if (!ANearest) return -1;
  int32_t best = -1;
  double bestD = 0;
  // Only the vertical distance counts: in the gap between two pages of equal height in a row both
  // are at 0, and the strict comparison keeps the left one.
  for (int32_t i = 0; i < Count(); ++i) {
    const QRectF& r = FPages[i].Rect;
    const double d = (APoint.y() >= r.top() && APoint.y() <= r.bottom())
                         ? 0
                         : std::min(std::abs(APoint.y() - r.top()), std::abs(APoint.y() - r.bottom()));
    if (best < 0 || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

std::vector<int32_t> TfvPageLayout::VisiblePages(const QRectF& AViewport) const
{
  std::vector<int32_t> out;
  // Pages are sorted by their tops, so the first visible one is found by bisection; a long
  // document then costs nothing per scroll step.
  auto it = std::lower_bound(FPages.begin(), FPages.end(), AViewport.top(),
                             [](const TfvPageInfo& P, double Y) { return P.Rect.bottom() < Y; });
  // Two pages of a row share their top but may differ in height: step back over the row.
  while (it != FPages.begin() && std::prev(it)->Rect.top() == it->Rect.top()) --it;
  // Later rows start lower still, so the loop can end at the first top below the viewport. The
  // intersection test then drops pages of a row that lie beside the viewport.
  for (; it != FPages.end(); ++it) {
    if (it->Rect.top() > AViewport.bottom()) break;
    if (it->Rect.intersects(AViewport)) out.push_back(int32_t(it - FPages.begin()));
  }
  return out;
}

int32_t TfvPageLayout::CurrentPageAt(double AScrollY, double ABoxHeight) const
{
  const double y = AScrollY + ABoxHeight / 3;
  int32_t current = 0;
  // Both pages of a row share their top, so the right one is reported for a two-page row. With
  // tops 12 and 1146 and a box height of 900, scroll 0 tests y 300 and gives page 0; scroll 900
  // tests 1200 and gives page 1.
  for (int32_t i = 0; i < Count() && FPages[i].Rect.top() <= y; ++i) current = i;
  return current;
}

TpdfPoint TfvPageLayout::ContentToPdf(int32_t APage, const QPointF& APoint) const
{
  // The result for a bad index looks like a real point, so callers that must tell them apart check
  // the index first.
  if (APage < 0 || APage >= Count()) return TpdfPoint{0, 0};
  const TfvPageInfo& p = FPages[APage];
  return p.Inv.Apply(APoint.x() - p.Rect.left(), APoint.y() - p.Rect.top());
}

QPointF TfvPageLayout::PdfToContent(int32_t APage, const TpdfPoint& APoint) const
{
  if (APage < 0 || APage >= Count()) return QPointF(0, 0);
  const TfvPageInfo& p = FPages[APage];
  const TpdfPoint q = p.M.Apply(APoint);
  return QPointF(q.X + p.Rect.left(), q.Y + p.Rect.top());
}

QRectF TfvPageLayout::PdfRectToContent(int32_t APage, const TpdfRect& ARect) const
{
  const QPointF c[4] = {PdfToContent(APage, {ARect.Left, ARect.Bottom}), PdfToContent(APage, {ARect.Right, ARect.Bottom}),
                        PdfToContent(APage, {ARect.Right, ARect.Top}), PdfToContent(APage, {ARect.Left, ARect.Top})};
  double l = c[0].x(), t = c[0].y(), r = l, b = t;
  for (const QPointF& p : c) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

TpdfRect TfvPageLayout::ContentRectToPdf(int32_t APage, const QRectF& ARect) const
{
  // Two opposite corners are enough while the matrix turns by quarter steps; FvPdfRectOf sorts
  // them, since a turn or the flipped y axis can exchange them.
  return FvPdfRectOf(ContentToPdf(APage, ARect.topLeft()), ContentToPdf(APage, ARect.bottomRight()));
}

double TfvPageLayout::GoToY(int32_t APage, double ATop) const
{
  if (APage < 0 || APage >= Count()) return 0;
  // NaN means no height was given; page 0 then yields 12 - 12 = 0, the very top.
  if (std::isnan(ATop)) return FPages[APage].Rect.top() - kFvPageGap;
  return PdfToContent(APage, TpdfPoint{0, ATop}).y() - 8;
}

// --- Page cache --------------------------------------------------------------------------------

bool TfvPageCache::NeedsRender(int32_t APage, double AScale, int32_t AVersion) const
{
  const TfvCacheEntry* e = Find(APage);
  // An entry with a null image counts as present, so a page that failed to render is not tried
  // again until the scale or version changes.
  return !e || e->Version != AVersion || std::abs(e->Scale - AScale) > 0.001;
}

// The pointer refers into the map: it survives a Put for other pages, but not the removal of its
// entry by Evict or Clear.
const TfvCacheEntry* TfvPageCache::Find(int32_t APage) const
{
  const auto it = FEntries.find(APage);
  return it == FEntries.end() ? nullptr : &it->second;
}

void TfvPageCache::Evict(const std::vector<int32_t>& AVisible)
{
  if (AVisible.empty()) {
    FEntries.clear();
    return;
  }
  // Takes the list to be in ascending page order, as VisiblePages returns it. Visible pages 10 to
  // 12 keep entries 7 to 15.
  const int32_t first = AVisible.front() - kFvCacheMargin, last = AVisible.back() + kFvCacheMargin;
  std::erase_if(FEntries, [&](const auto& E) { return E.first < first || E.first > last; });
}

int64_t TfvPageCache::Bytes() const
{
  int64_t sum = 0;
  for (const auto& [page, entry] : FEntries) sum += entry.Image.sizeInBytes();
  return sum;
}

int32_t FvChooseRenderPage(const TfvPageLayout& ALayout, const std::vector<int32_t>& AVisible,
                           const std::function<bool(int32_t)>& ANeedsRender, double ACenterY)
{
  int32_t best = -1;
  double bestD = 0;
  for (const int32_t page : AVisible) {
    if (!ANeedsRender(page)) continue;
    // With centres at 400 and 1500 and ACenterY 700 the distances are 300 and 800, so the first
    // page is chosen if it still needs rendering.
    const double d = std::abs(ALayout.PageRect(page).center().y() - ACenterY);
    if (best < 0 || d < bestD) {
      best = page;
      bestD = d;
    }
  }
  return best;
}

// --- Render hold -------------------------------------------------------------------------------

uint64_t FvTickCount()
{
  // The steady clock does not jump when the system time is set; its starting point is arbitrary,
  // so only differences mean anything.
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// FSince moves only when the previous hold has run out, whereas each call extends FUntil. Calls at
// 1000, 1150, 1300 and 1450 leave FSince at 1000 and FUntil at 1630, yet Waiting ends at 1600
// through the 600 ms cap. Moving FSince on each call would let steady resizing postpone rendering
// without end.
void TfvRenderHold::Start(uint64_t ANow)
{
  if (ANow >= FUntil) FSince = ANow;
  FUntil = ANow + kFvHoldQuietMs;
}
