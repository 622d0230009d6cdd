#pragma once
// What the scene's per-viewport adapters need of a viewer: which part of the document is on
// screen, its bitmaps, its image loads, its remote-image switch, its widths and its nested
// documents. The viewer implements it; the scene never sees a widget. Everywhere a viewport is
// taken, null means "without a viewport" and the adapters answer neutrally (nothing allowed, no
// bitmap, no drawing, everything visible).
//
// The viewport a thread builds, paints or measures for is part of the thread's nesting context
// (ThreadViewport, FvHtml.Scene.MeasureCache.h).

#include <QList>
#include <QRectF>
#include <QString>

class QImage;
class QPainter;
struct THtmlPaintItem;
struct THtmlSceneProbe;
struct THtmlViewportImageState;

// Borrowed: an adapter holds it for one call and never outlives its creator. UI thread, except
// where a method says otherwise. Methods must not raise. All are const: the loads and nested
// documents they reach are the viewer's process-wide state, not the viewport's.
class IHtmlSceneViewport {
public:
  virtual ~IHtmlSceneViewport() = default;

  // True while the viewer renders a layer bitmap: then everything counts as visible.
  virtual bool IsPaintingLayerBitmap() const = 0;
  // The scrolled viewport area in document coordinates, inflated by AMargin (an override the
  // viewer installs is returned as it is).
  virtual QRectF PaintVisibleRect(float AMargin) const = 0;

  virtual bool AllowRemoteImages() const = 0;
  // Whether the viewport refuses the image altogether (no load, no cached bitmap): a remote
  // one while remote images are off, a local file of a document from the network.
  virtual bool IsImageBlocked(const QString& AUrl) const;
  // A copy of the shared cache's bitmap for the URL (the copy stays valid after an eviction);
  // false and a null image when there is none.
  virtual bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const = 0;
  // Queues the URL with the viewer's image loader; AForce also retries a deferred failure.
  virtual void QueueImageLoad(const QString& AUrl, bool AForce) const = 0;
  // True while the URL's last fetch failed and waits to be tried again.
  virtual bool IsImageBroken(const QString& AUrl) const
  {
    Q_UNUSED(AUrl);
    return false;
  }

  // The width the document is laid out at; 0 when unknown. Any thread that builds for it.
  virtual float DocumentViewportWidth() const = 0;
  // The quick first layout pass is running: measured heights must not be reused later. Any
  // thread that builds for it.
  virtual bool FastLayoutPassActive() const = 0;
  // The image generation the viewport builds with (for image-dependent keys); may be null.
  virtual const THtmlViewportImageState* ImageState() const = 0;

  // Draws a form control item of nested HTML from the document's form state (the item's source
  // node is the document's control); false when there is no such control to draw.
  virtual bool PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem) const
  {
    Q_UNUSED(ACanvas);
    Q_UNUSED(AItem);
    return false;
  }
  // Nested HTML of a container or cell drawn at ARect (document coordinates) on ACanvas.
  virtual void DrawNestedHtml(QPainter& ACanvas, const QRectF& ARect, const QString& AHtml) const = 0;
  // The height of nested HTML laid out at AWidth in this viewport's nesting context.
  virtual float MeasureNestedHtmlHeight(const QString& AHtml, float AWidth) const = 0;
  // The probes of the nested document's scene at ARect's width, moved to ARect's top left.
  virtual void CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect, QList<THtmlSceneProbe>& ATextProbes,
                                        QList<THtmlSceneProbe>& AImageProbes, int ADepth) const = 0;
};
