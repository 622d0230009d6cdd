// The page view's overlays: search hits, text selection, the annotation ghost and frame with
// its handles, the active tool's feedback and ink strokes.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Replaces the alpha of the given colour instead of scaling it.
QColor WithAlpha(uint32_t AColor, int AAlpha)
{
  QColor c = QColor::fromRgba(AColor);
  c.setAlpha(AAlpha);
  return c;
}

}  // namespace

// Draws in view coordinates from back to front, so the annotation frame lies over hits and text
// selection, and tool feedback and ink over the frame.
void TfvPageView::PaintOverlays(QPainter& APainter)
{
  APainter.save();
  APainter.setRenderHint(QPainter::Antialiasing, true);
  const QPointF offset = ScrollOffset();
  // A palette entry of 0 means no accent colour is set, and the fixed opaque one is used.
  const uint32_t accent = FPalette.Akzent ? FPalette.Akzent : 0xFF2F6FD6;
  // PDF point to content, then minus the scroll offset to reach the view.
  auto toView = [&](int32_t APage, const TpdfPoint& P) { return FLayout.PdfToContent(APage, P) - offset; };

  // 1. Search hits.
  for (size_t i = 0; i < FHits.size(); ++i) {
    const TfvSearchHit& hit = FHits[i];
    // Hits may name a page that the current layout does not have; those are skipped.
    if (hit.PageIndex < 0 || hit.PageIndex >= FLayout.Count()) continue;
    // All quads of a hit go into one path, so a hit of several pieces is filled in one step.
    QPainterPath path;
    for (const TpdfQuad& q : hit.Quads) {
      path.moveTo(toView(hit.PageIndex, q.P1));
      path.lineTo(toView(hit.PageIndex, q.P2));
      path.lineTo(toView(hit.PageIndex, q.P3));
      path.lineTo(toView(hit.PageIndex, q.P4));
      path.closeSubpath();
    }
    // The current hit stands out by its colour and by a stronger alpha, 0xA0 against 0x60.
    APainter.fillPath(path, QColor::fromRgba(int32_t(i) == FHitIndex ? 0xA0FF9632 : 0x60FFE600));
  }

  // 2. Text selection.
  if (FSel.PageIndex >= 0 && FSel.PageIndex < FLayout.Count())
    for (const TpdfRect& r : SelectionLines())
      APainter.fillRect(FLayout.PdfRectToContent(FSel.PageIndex, r).translated(-offset), WithAlpha(accent, 80));

  // 3. A dropped ghost goes once its page shows the annotation at the new place.
  if (FDropPending && FDoc && !FCache.NeedsRender(FDragPage, RenderScale(), FDoc->Version())) ReleaseGhost();

  // 4. The ghost: the old place covered, the image at the drag or drop offset.
  if (!FDragImage.isNull() && (FAnnotDrag || FDropPending)) {
    const QRectF source = FDragRect.translated(-offset);
    // The white is translucent, so the old place is faded and still shows through until the page
    // is rendered again.
    APainter.fillRect(source, QColor::fromRgba(0xB0FFFFFF));
    APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // AnnotDrop resets FAnnotDragDelta, so after the drop the offset comes from FDropDelta;
    // otherwise the ghost would jump back to its old place.
    APainter.drawImage(source.translated(FAnnotDrag ? FAnnotDragDelta : FDropDelta), FDragImage);
  }

  // 5. Frame and handles of the selected annotation.
  if (FSelAnnotPage >= 0 && FSelAnnotPage < FLayout.Count()) {
    QRectF r = FAnnotResize ? FResizeRect.normalized() : SelectedAnnotRect();
    // Only a running drag needs the offset, because AnnotDrop has already moved the selection
    // rectangle itself.
    if (FAnnotDrag) r.translate(FAnnotDragDelta);
    r.translate(-offset);
    QPen dash(QColor::fromRgba(accent), 1.5);
    // Qt counts dashes in pen widths. Dividing by the width of 1.5 gives dashes of 4 and gaps of 3
    // units.
    dash.setDashPattern({4 / 1.5, 3 / 1.5});
    APainter.setPen(dash);
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRect(r.adjusted(-3, -3, 3, 3));
    // No handles during a drag, in step with HandleAt, which offers none then either.
    if (FSelAnnotSizable && !FAnnotDrag) {
      APainter.setPen(QPen(QColor::fromRgba(accent), 1.5));
      APainter.setBrush(Qt::white);
      for (int32_t k = 0; k < 8; ++k) APainter.drawRect(FvHandleRect(r.adjusted(-3, -3, 3, 3), k));
    }
  }

  // 6. Feedback of the tool while the button is held on a page.
  if (FDown && FDownPage >= 0 && !FAnnotDrag && !FAnnotResize && !FPanning) {
    // Both corners are content positions, so the shape stays on the page when the view scrolls
    // during the drag.
    const QRectF r = QRectF(FDownPos - offset, FCurPos - offset).normalized();
    const QColor a = QColor::fromRgba(accent);
    switch (FTool) {
      case ntSelect:
        // The rubber band appears only as long as the drag has selected no text.
        if (!HasSelection()) {
          APainter.setPen(QPen(WithAlpha(accent, 128), 1.5));
          APainter.setBrush(WithAlpha(accent, 16));
          APainter.drawRect(r);
        }
        break;
      case ntFreeText: case ntRect: case ntStamp: case ntText: case ntImage: case ntField: case ntSign:
      case ntSigField:
        APainter.setPen(QPen(a, 1.5));
        APainter.setBrush(WithAlpha(accent, 24));
        APainter.drawRect(r);
        break;
      case ntEllipse:
        APainter.setPen(QPen(a, 1.5));
        APainter.setBrush(WithAlpha(accent, 24));
        APainter.drawEllipse(r);
        break;
      case ntLine: case ntEdit: case ntDistance: case ntCallout:
        APainter.setPen(QPen(a, 2));
        // Drawn between the two points themselves, since the normalized rectangle no longer tells
        // which diagonal was dragged.
        APainter.drawLine(FDownPos - offset, FCurPos - offset);
        break;
      case ntRedact:
        APainter.setPen(QPen(QColor::fromRgba(0xFF000000), 1.5));
        APainter.setBrush(QColor::fromRgba(0xC0000000));
        APainter.drawRect(r);
        break;
      default: break;
    }
  }

  // 7. Ink strokes.
  if (FvToolIsInk(FTool) && (FInk.size() >= 2 || !FInkStrokes.empty()) && FInkPage >= 0 &&
      FInkPage < FLayout.Count()) {
    QPen pen(QColor::fromRgba(0xFFD03030), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    APainter.setPen(pen);
    APainter.setBrush(Qt::NoBrush);
    auto stroke = [&](const std::vector<TpdfPoint>& S) {
      // A stroke of one point is not drawn, just as FinishGesture does not report it.
      if (S.size() < 2) return;
      QPolygonF line;
      // Ink is stored in PDF coordinates and converted at each paint, so it keeps its place when
      // the view is scrolled or zoomed.
      for (const TpdfPoint& p : S) line << toView(FInkPage, p);
      APainter.drawPolyline(line);
    };
    for (const auto& s : FInkStrokes) stroke(s);
    stroke(FInk);
  }
  // Gives the caller back its pen, brush and render hints.
  APainter.restore();
}
