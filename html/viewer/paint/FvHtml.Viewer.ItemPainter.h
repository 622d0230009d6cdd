#pragma once
// The painters of the six kinds of scene item (text, rule, image, container, table row, table
// group), the grey bars that stand for nested content not laid out yet, the two table row-height
// solvers (viewer-backed and purely measured) and nested HTML drawn with these painters.
//
// Every painter takes the item already moved into the canvas's coordinates and paints it with
// the canvas's current clip and matrix; what it changes on the canvas it restores. The viewport
// is borrowed and may be null: then no bitmap is found, no load is queued, remote images are
// blocked, everything counts as visible and nested HTML is not drawn. A null canvas paints
// nothing. Painters keep no state; per-call adapters live for the call only.
//
// Raising: a failure of nested HTML inside a container is logged ("MAILHTML") and swallowed;
// other failures of a painter pass to the caller (the layer painter's guard). UI thread, except
// the row-height solvers (any thread that builds scenes).
#include "html/kernel/FvHtml.Kernel.TableRows.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.NestedDraw.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <algorithm>

class IHtmlSceneViewport;
class QPainter;

// How far a token's drawn glyphs may reach outside its box on any side (italic slant, side
// bearings, text taller than its line): a repaint that covers the box grown by this covers
// everything the token drew.
inline qreal HtmlTokenInkRoom(const THtmlTextLayoutToken& AToken) { return std::max(4.0f, AToken.FontSize); }

// Dispatches by Kind to the painters below.
void PaintSceneItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);

// Its tokens through the viewport's text draw context. A viewport draws its form-control items
// itself, from its form state (FvHtml.Viewer.FormPaint.h); here they are painted as text items.
void PaintTextItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);
// A line of StrokeColor, at least 1 px thick, along the top edge of Rect.
void PaintRuleItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);
// The cached bitmap fitted into the item (inside a frame with a caption band when it has a
// caption, fill or stroke); else the load is queued and a placeholder drawn; a remote image
// while remote images are blocked gets the framed "[Externes Bild blockiert]" box, unfetched.
void PaintImageItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);
// Shadow, background, background image, border, then the nested HTML (clipped to the content
// box when the item hides its overflow).
void PaintContainerItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);
// Both table kinds paint alike: background, the visible rows' chrome, the visible cells.
void PaintTableRowItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);
void PaintTableGroupItem(const IHtmlSceneViewport* AViewport, QPainter* ACanvas, const THtmlPaintItem& AItem);

// Three rounded grey bars (decreasing width and darkness) inside ARect; nothing for an empty one.
void PaintDeferredContentPlaceholder(QPainter* ACanvas, const QRectF& ARect);

// Row heights of a table at its column widths, cells measured with the viewport's cached
// bitmaps (SolveViewer...) or without any bitmap (SolveMeasured...). Both outputs are cleared
// first.
void SolveViewerTableRowHeights(const IHtmlSceneViewport* AViewport, const QList<THtmlLayoutBlock>& ARows,
                                const QList<float>& AColumnWidths, float ACellSpacing, QList<float>& ARowHeights,
                                QList<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments);
void SolveMeasuredTableRowHeights(const QList<THtmlLayoutBlock>& ARows, const QList<float>& AColumnWidths,
                                  float ACellSpacing, QList<float>& ARowHeights,
                                  QList<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments);

// The viewport's switches that nested drawing reads besides IHtmlSceneViewport.
struct THtmlViewerNestedDrawFlags {
  bool SceneUsesDeferredContentPlaceholders = false;
  bool CaptureSnapshotMode = false;
  QString EmbeddedStylesText;
};

// The nested-draw host of a viewport that paints with the painters above: visibility and the
// layer-bitmap switch come from the viewport (without one everything is visible). Borrows both.
class THtmlViewerNestedDrawHost final : public IHtmlNestedDrawHost {
public:
  THtmlViewerNestedDrawHost(const IHtmlSceneViewport* AViewport, const THtmlViewerNestedDrawFlags& AFlags)
      : FViewport(AViewport), FFlags(AFlags)
  {
  }
  const IHtmlSceneViewport* NestedSceneViewport() const override { return FViewport; }
  bool SceneUsesDeferredContentPlaceholders() const override { return FFlags.SceneUsesDeferredContentPlaceholders; }
  bool CaptureSnapshotMode() const override { return FFlags.CaptureSnapshotMode; }
  bool PaintingLayerBitmap() const override;
  QString EmbeddedStylesText() const override { return FFlags.EmbeddedStylesText; }
  QRectF PaintVisibleRect(float AMargin) const override;
  void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) const override;
  void PaintDeferredContentPlaceholder(QPainter* ACanvas, const QRectF& ARect) const override;

private:
  const IHtmlSceneViewport* FViewport;
  const THtmlViewerNestedDrawFlags& FFlags;
};

// What a viewport's IHtmlSceneViewport::DrawNestedHtml does: DrawNestedHtml with the host above.
void DrawViewerNestedHtml(const IHtmlSceneViewport* AViewport, const THtmlViewerNestedDrawFlags& AFlags,
                          QPainter* ACanvas, const QRectF& ARect, const QString& AHtml);
