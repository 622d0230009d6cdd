// The page view's text selection and search hits.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"

#include <QScrollBar>

#include <algorithm>

// Keeps one range of selected characters and one list of search hits for the page view. A press
// sets the anchor and each drag rebuilds the range from it, while the selected text and its
// rectangles are worked out from the stored range on request. A search collects hits page by page,
// and stepping through them scrolls the view to the current one. Without an open PDF the lookups
// give an empty result or -1.
TpdfPageText* TfvPageView::PageTextOf(int32_t APage)
{
  if (!FDoc || !FDoc->Pdf() || APage < 0) return nullptr;
  return FDoc->PageText(APage);
}

int32_t TfvPageView::CharIndexAt(int32_t APage, const TpdfPoint& APoint)
{
  const TpdfPageText* text = PageTextOf(APage);
  return text ? FvCharIndexAt(*text, APoint) : -1;
}

std::vector<TpdfRect> TfvPageView::SelectionLines()
{
  const TpdfPageText* text = FSel.PageIndex >= 0 ? PageTextOf(FSel.PageIndex) : nullptr;
  return text ? FvSelectionRects(*text, FSel.A, FSel.B) : std::vector<TpdfRect>();
}

QString TfvPageView::SelectedText()
{
  const TpdfPageText* text = FSel.PageIndex >= 0 ? PageTextOf(FSel.PageIndex) : nullptr;
  return text ? FvSelectionText(*text, FSel.A, FSel.B) : QString();
}

void TfvPageView::SelectAllOnPage()
{
  UpdateLayout();
  if (FCurrentPage >= FLayout.Count()) return;
  const TpdfPageText* text = PageTextOf(FCurrentPage);
  if (!text || text->Chars().empty()) return;
  // Both ends of the range are inclusive: a page of 300 characters gives 0 to 299.
  FSel = TfvTextSel{FCurrentPage, 0, int32_t(text->Chars().size()) - 1};
  update();
  if (OnSelectionChange) OnSelectionChange();
}

void TfvPageView::ClearSelection()
{
  FSel = TfvTextSel{};
  FSelAnchor = -1;
  update();
  if (OnSelectionChange) OnSelectionChange();
}

void TfvPageView::SelectionPress(int32_t APage, const TpdfPoint& APoint, bool AShift)
{
  ClearAnnotSelection();
  FSelAnchor = CharIndexAt(APage, APoint);
  // Shift extends a selection on the same page from its lower end: with 5 to 12 selected, dragging
  // to 20 gives 5 to 20. Until that drag the old range stays.
  if (AShift && FSel.PageIndex == APage)
    FSelAnchor = FSel.A;
  else
    FSel = TfvTextSel{};
  update();
}

void TfvPageView::SelectionDrag(const TpdfPoint& APoint)
{
  if (FSelAnchor < 0 || FDownPage < 0) return;
  const int32_t found = CharIndexAt(FDownPage, APoint);
  if (found < 0) return;
  // Ordering the ends lets a drag run backwards: anchor 12 and character 5 give 5 to 12.
  FSel = TfvTextSel{FDownPage, std::min(FSelAnchor, found), std::max(FSelAnchor, found)};
}

// --- Search -------------------------------------------------------------------------------------

int32_t TfvPageView::Search(const QString& AText, bool ACaseSensitive)
{
  FHits.clear();
  FHitIndex = -1;
  UpdateLayout();
  if (FDoc && FDoc->Pdf() && !AText.isEmpty()) {
    for (int32_t page = 0; page < FLayout.Count(); ++page) {
      const TpdfPageText* text = PageTextOf(page);
      if (!text) continue;
      for (const TpdfTextMatch& m : text->Find(AText, ACaseSensitive)) FHits.push_back(TfvSearchHit{page, m.Quads});
    }
  }
  if (!FHits.empty()) {
    // SearchNext steps before it shows, so the index starts one short: 2 if hit 3 is to come
    // first, -1 for hit 0.
    FHitIndex = FvFirstHitFrom(FHits, FCurrentPage) - 1;
    SearchNext(false);
  }
  update();
  return HitCount();
}

void TfvPageView::SearchNext(bool ABack)
{
  if (FHits.empty()) return;
  FHitIndex = FvStepHit(FHitIndex, HitCount(), ABack);
  ShowCurrentHit();
  update();
}

// Needs a valid FHitIndex, which SearchNext sets. Only the first quad is brought into view. A
// changed scroll value runs OnScroll, which also updates the current page.
void TfvPageView::ShowCurrentHit()
{
  const TfvSearchHit& hit = FHits[size_t(FHitIndex)];
  UpdateLayout();
  if (hit.Quads.empty() || hit.PageIndex < 0 || hit.PageIndex >= FLayout.Count()) return;
  const QRectF r = FLayout.PdfRectToContent(hit.PageIndex, hit.Quads.front().Bounds());
  const QPointF at = ScrollOffset();
  const double y = FvScrollToShow(r.top(), r.bottom(), at.y(), BoxHeight(), FVScroll->maximum());
  const double x = FvScrollToShow(r.left(), r.right(), at.x(), BoxWidth(), FHScroll->maximum());
  if (y != at.y()) SetScrollClamped(FVScroll, y);
  if (x != at.x()) SetScrollClamped(FHScroll, x);
}

void TfvPageView::ShowHit(int32_t APageIndex, const std::vector<TpdfQuad>& AQuads)
{
  // A copy first: the quads may be those of a hit about to be dropped.
  std::vector<TpdfQuad> quads = AQuads;
  FHits.clear();
  FHitIndex = -1;
  if (!quads.empty()) {
    FHits.push_back(TfvSearchHit{APageIndex, std::move(quads)});
    SearchNext(false);
    return;
  }
  GoToPage(APageIndex);
  update();
}

void TfvPageView::ClearSearch()
{
  FHits.clear();
  FHitIndex = -1;
  update();
}
