// The page view's annotation selection, ghost-image moves and resize handles.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"

#include <cmath>

// Reads a page's annotations once and then answers from FAnnotCache. A failed read is cached as an
// empty list too, so hovering over an unreadable page does not parse it again on each move.
const std::vector<TpdfAnnotation>& TfvPageView::PageAnnotations(int32_t APage)
{
  auto it = FAnnotCache.find(APage);
  if (it != FAnnotCache.end()) return it->second;
  std::vector<TpdfAnnotation> annots;
  if (FDoc && FDoc->Pdf()) {
    try {
      // The page map is built on first need and shared by later reads. If building it throws, the
      // pointer stays null and the next uncached page tries again.
      if (!FAnnotPages) FAnnotPages = std::make_unique<TpdfPageMap>(*FDoc->Pdf());
      annots = PdfReadAnnotations(*FDoc->Pdf(), APage, *FAnnotPages);
    } catch (const std::exception&) {
      annots.clear();  // a page that cannot be read has no annotations to offer
    }
  }
  return FAnnotCache.emplace(APage, std::move(annots)).first->second;
}

bool TfvPageView::AnnotationAt(int32_t APage, const TpdfPoint& APoint, TpdfAnnotation& AAnnot)
{
  if (APage < 0) return false;
  const std::vector<TpdfAnnotation>& annots = PageAnnotations(APage);
  const int32_t i = FvAnnotationAt(annots, APoint);
  if (i < 0) return false;
  AAnnot = annots[size_t(i)];
  return true;
}

// AAnnot is filled even when the result is false because the annotation hit cannot be moved, so
// callers must go by the return value.
bool TfvPageView::IsMovableAnnotationAt(int32_t APage, const TpdfPoint& APoint, TpdfAnnotation& AAnnot)
{
  return AnnotationAt(APage, APoint, AAnnot) && FvAnnotMovable(AAnnot);
}

// SelectedAnnotRect, HandleAt and PaintOverlays test FSelAnnotPage before they use the rectangle
// or the sizable flag, so those two may stay stale here.
void TfvPageView::ClearAnnotSelection()
{
  FSelAnnotPage = FSelAnnotNum = -1;
  update();
}

bool TfvPageView::DragImageActive() const
{
  if (FDragImage.isNull()) return false;
  if (FAnnotDrag) return true;
  // After a drop the ghost still counts until the page has been rendered for the current scale and
  // document version.
  return FDropPending && FDoc && FCache.NeedsRender(FDragPage, RenderScale(), FDoc->Version());
}

void TfvPageView::ReleaseGhost()
{
  FDragImage = QImage();
  FDropPending = false;
}

void TfvPageView::SelectAnnotation(int32_t APage, const TpdfAnnotation& AAnnot)
{
  FSelAnnotPage = APage;
  FSelAnnotNum = AAnnot.Num;
  FSelAnnotRect = AAnnot.Rect;
  FSelAnnotSizable = FvAnnotSizable(AAnnot.Subtype);
  FSel = TfvTextSel{};
  FSelAnchor = -1;
  // Any press on an annotation starts as a drag; AnnotDrop decides by the distance whether it was
  // a move or only a selection.
  FAnnotDrag = true;
  FAnnotDragDelta = QPointF();
  ReleaseGhost();
  FDragPage = APage;
  // The ghost is cut from the page image already in the cache. Without one, FDragImage stays null
  // and only the frame follows the pointer.
  if (const TfvCacheEntry* e = FCache.Find(APage); e && !e->Image.isNull()) {
    const QRectF source = FLayout.PdfRectToContent(APage, AAnnot.Rect).adjusted(-2, -2, 2, 2);
    QRect crop;
    QRectF covers;
    if (FvGhostCrop(source, FLayout.PageRect(APage), e->Image.size(), crop, covers)) {
      FDragImage = e->Image.copy(crop);
      FDragRect = covers;
    }
  }
  update();
  if (OnSelectionChange) OnSelectionChange();
}

QRectF TfvPageView::SelectedAnnotRect()
{
  if (FSelAnnotPage < 0) return QRectF();
  return FLayout.PdfRectToContent(FSelAnnotPage, FSelAnnotRect).normalized();
}

int32_t TfvPageView::HandleAt(const QPointF& AContent)
{
  if (FSelAnnotPage < 0 || !FSelAnnotSizable || FAnnotDrag) return -1;
  return FvHandleAt(SelectedAnnotRect(), AContent);
}

void TfvPageView::StartResize(int32_t AHandle)
{
  FResizeHandle = AHandle;
  FAnnotResize = true;
  FResizeRect = SelectedAnnotRect();
  // A handle can stick out over the page edge, so the page comes from the selection and not from
  // where the press landed.
  FDownPage = FSelAnnotPage;
  ReleaseGhost();
}

void TfvPageView::AnnotDragMove(const QPointF& AContent)
{
  FCurPos = AContent;
  FAnnotDragDelta = AContent - FDownPos;
  update();
}

void TfvPageView::AnnotDrop()
{
  FAnnotDrag = false;
  const QPointF delta = FAnnotDragDelta;
  FAnnotDragDelta = QPointF();
  // Three content units on either axis make a move: a delta of (2, 2) leaves the annotation in
  // place, (3, 0) moves it.
  if (FSelAnnotPage >= 0 && (std::abs(delta.x()) >= 3 || std::abs(delta.y()) >= 3)) {
    // Subtracting two converted points cancels the page's own offset and leaves the pure shift in
    // PDF units.
    const TpdfPoint a = ToPdf(FSelAnnotPage, FDownPos);
    const TpdfPoint b = ToPdf(FSelAnnotPage, FDownPos + delta);
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    FSelAnnotRect = TpdfRect{FSelAnnotRect.Left + dx, FSelAnnotRect.Bottom + dy, FSelAnnotRect.Right + dx,
                             FSelAnnotRect.Top + dy};
    FDropDelta = delta;
    FDropPending = !FDragImage.isNull();
    if (OnAnnotMove) OnAnnotMove(FSelAnnotPage, FSelAnnotNum, dx, dy);
  } else {
    ReleaseGhost();
  }
  update();
}

void TfvPageView::ResizeMove(const QPointF& AContent, bool AKeepAspect)
{
  const QPointF d = AContent - FDownPos;
  // Works from the untouched selection rectangle and the whole distance since the press, so errors
  // do not add up from move to move.
  FResizeRect = FvResizedRect(SelectedAnnotRect(), FResizeHandle, d.x(), d.y(), AKeepAspect);
  update();
}

void TfvPageView::ResizeEnd()
{
  FAnnotResize = false;
  const QRectF r = FResizeRect.normalized();
  const QRectF now = SelectedAnnotRect();
  // The resize is dropped only if size and position all changed by less than 2: pulling the right
  // edge by 1.5 does nothing, by 5 it is reported.
  if (FSelAnnotPage >= 0 && !(std::abs(r.width() - now.width()) < 2 && std::abs(r.height() - now.height()) < 2 &&
                              std::abs(r.left() - now.left()) < 2 && std::abs(r.top() - now.top()) < 2)) {
    FSelAnnotRect = FLayout.ContentRectToPdf(FSelAnnotPage, r);
    if (OnAnnotResize) OnAnnotResize(FSelAnnotPage, FSelAnnotNum, FSelAnnotRect);
  }
  update();
}
