#pragma once
// Nested HTML of a container or table cell painted into a rectangle of the viewer's canvas: the
// fragment's nested scene is resolved at the rectangle's width, every item is moved to the
// rectangle's top-left corner and painted by the viewer's item painter; items outside the
// visible area (inflated by 200 px) are skipped unless a layer bitmap is rendered. The canvas is
// not clipped to the rectangle.
//
// Drawing nests (a nested container draws its own nested HTML), so each thread counts its
// nested drawings: at depth kHtmlNestedDrawFallbackDepth the fragment is drawn as plain text,
// at kHtmlNestedDrawDepthLimit and deeper nothing is drawn (one log line each).
//
// The scene cannot see the viewer, so the viewer hands in what it knows through
// IHtmlNestedDrawHost. UI thread (the thread that owns the canvas). An exception from one
// item's painter is logged and loses only that item; other failures (a cancelled scene build)
// pass on, with the depth and the nesting context restored.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QRectF>
#include <QString>

#include <exception>

class IHtmlSceneViewport;
class QPainter;

// What nested drawing needs of the viewport it draws for. Borrowed for one call; methods must
// not raise, except PaintSceneItem (caught per item).
class IHtmlNestedDrawHost {
public:
  virtual ~IHtmlNestedDrawHost() = default;

  // The viewport the nested scene is resolved and painted for; becomes the thread's viewport
  // while the items are painted. May be null.
  virtual const IHtmlSceneViewport* NestedSceneViewport() const = 0;
  // The viewport's scene is the fast first pass: nested HTML shows the grey placeholder.
  virtual bool SceneUsesDeferredContentPlaceholders() const = 0;
  // Snapshot capture draws the real content even then.
  virtual bool CaptureSnapshotMode() const = 0;
  // While a layer bitmap is rendered everything counts as visible.
  virtual bool PaintingLayerBitmap() const = 0;
  // The document's style blocks: the nesting context of the nested scene.
  virtual QString EmbeddedStylesText() const = 0;
  // The visible document area inflated by AMargin (an installed override as it is).
  virtual QRectF PaintVisibleRect(float AMargin) const = 0;
  // Paints one item, already moved into the canvas's coordinates, by its kind.
  virtual void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) const = 0;
  virtual void PaintDeferredContentPlaceholder(QPainter* ACanvas, const QRectF& ARect) const = 0;
};

// ARect in the canvas's (document) coordinates. Nothing for blank HTML or a null canvas.
void DrawNestedHtml(const IHtmlNestedDrawHost& AHost, QPainter* ACanvas, const QRectF& ARect, const QString& AHtml);

// How a paint failure is named in log lines: an Exception's class name and message, else the
// demangled type and what().
void DescribePaintFailure(const std::exception& AError, QString& AClassName, QString& AMessage);

// The first 12 lower-case hex digits of the MD5 of the HTML's UTF-8 bytes (log lines).
QString NestedHtmlLogDigest(const QString& AHtml);
