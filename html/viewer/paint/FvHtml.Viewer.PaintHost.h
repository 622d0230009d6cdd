#pragma once
// What the layer painter needs of the viewport it paints for, beyond the scene state: its
// height, its modes, the switches the adapters read while a layer bitmap or band is rendered,
// and the item painter. The viewport implements it; tests give a small stand-in. UI thread.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QRectF>
#include <QString>

class IHtmlSceneViewport;
class QPainter;

class IHtmlViewerPaintHost {
public:
  virtual ~IHtmlViewerPaintHost() = default;

  // The viewport control's height (the band size of tall layers follows it).
  virtual float ViewportControlHeight() const = 0;
  virtual bool Editable() const = 0;
  virtual bool CaptureSnapshotMode() const = 0;
  // The document's style blocks, installed as the nesting context while painting.
  virtual QString EmbeddedStylesText() const = 0;
  // The viewport as the scene's adapters see it (null: without a viewport).
  virtual const IHtmlSceneViewport* SceneViewport() const = 0;

  // While a layer bitmap is rendered, painters treat everything as visible.
  virtual bool PaintingLayerBitmap() const = 0;
  virtual void SetPaintingLayerBitmap(bool AValue) = 0;
  // Replaces the visible rectangle the adapters report while a band bitmap is rendered.
  virtual bool HasPaintVisibleRectOverride() const = 0;
  virtual QRectF PaintVisibleRectOverride() const = 0;
  virtual void SetPaintVisibleRectOverride(bool AHas, const QRectF& ARect) = 0;

  // Paints one item already moved into the canvas's coordinates, by its kind.
  virtual void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) = 0;
};
