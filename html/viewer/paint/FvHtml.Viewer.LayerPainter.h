#pragma once
// Paints a viewport's paint layers onto a canvas. A layer is painted straight onto the target, or
// rendered first into a bitmap of its own (1 pixel per document unit) and composited with its
// opacity, transform, clip and effects; a tall layer that cannot have a whole bitmap is rendered
// into a band bitmap around the visible part and reused while scrolling stays inside it. Without
// layers every item is painted directly in document order. Items are painted through the host's
// PaintSceneItem.
//
// Ownership: the painter borrows the scene state and the host for its lifetime (a viewport keeps
// one, or builds one per paint: it holds no state of its own that matters between calls). The
// layer bitmaps it creates belong to the layer records in the state; it frees them when a layer
// stops using them.
//
// Failures: an exception of a failed item (without layers), a failed layer-bitmap composite and a
// failed direct layer paint are caught, logged under "MAILHTML" and skipped; any other failure
// reaches the caller, with the nesting context, the host's paint switches and every saved canvas
// state restored. UI thread only.
//
// Items: a paint looks only at the items the scene's item index names as candidates for the
// visible rectangle (THtmlPaintItemIndex, built with the layers; rebuilt here when the item or
// layer lists it describes were replaced); a scene without one has every item looked at. Either
// way the same items are painted in the same order.
//
// Hostile documents: layer trees are walked with explicit stacks (no recursion a document
// controls), each layer at most once per walk, group bitmaps nest at most
// kHtmlLayerBitmapMaxNesting deep, and the pixels all layer bitmaps of the state hold are kept
// under kHtmlLayerBitmapPixelBudget (a root layer over it is painted directly; layers out of sight
// give their bitmaps back first).
#include "html/viewer/paint/FvHtml.Viewer.PaintHost.h"
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

class QPainter;

inline constexpr int kHtmlLayerBitmapMaxSide = 8192;
inline constexpr int64_t kHtmlLayerBitmapMaxPixels = 8388608;  // 8192 × 1024
inline constexpr float kHtmlTallLayerMinHeight = 1024;
inline constexpr float kHtmlTallLayerViewportExtra = 400;
inline constexpr float kHtmlBandMinViewportHeight = 256;
inline constexpr float kHtmlBandMinHeight = 1536;
// Group bitmaps rendered inside one another at most; deeper groups are painted into the deepest.
inline constexpr int kHtmlLayerBitmapMaxNesting = 32;
// All layer and band bitmaps of one scene together (128 MiB of ARGB32).
inline constexpr int64_t kHtmlLayerBitmapPixelBudget = 4 * kHtmlLayerBitmapMaxPixels;

class THtmlLayerPainter {
public:
  THtmlLayerPainter(THtmlViewerSceneState& AState, IHtmlViewerPaintHost& AHost);

  // Paints the scene. AVisible is in document coordinates; AOffset is added to document
  // coordinates to get canvas coordinates. A null canvas paints nothing.
  void PaintLayersToCanvas(QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset);

  // Whether the layer is rendered into a layer bitmap (false for an index out of range, in an
  // editable document without snapshot mode, for a tall layer of one nested document, and past
  // kHtmlLayerBitmapMaxSide a side or kHtmlLayerBitmapMaxPixels pixels).
  bool LayerUsesBitmap(int ALayerIndex) const;
  // Brings the layer bitmap up to date: creates, resizes, frees or re-renders it (only when
  // dirty), a group layer's children first.
  void RenderLayerBitmap(int ALayerIndex);
  // Brings the band bitmap of a tall layer painted directly up to date; true when a usable band
  // bitmap covers the visible part of the layer (false when that part is taller than a band).
  bool RenderLayerViewportBitmap(int ALayerIndex, const QRectF& AVisible);
  // Paints the layer and its descendants straight onto ACanvas with clip and transform only.
  void PaintLayerDirect(int ALayerIndex, QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset);

  // The layer's clip when it applies (the clip node has a rectangle that does not contain the
  // layer's bounds within 0.5), in document coordinates.
  bool TryGetEffectiveLayerClip(int ALayerIndex, QRectF& AClip) const;
  // Max(1024, viewport height + 400): a layer higher than this is tall.
  float TallLayerThreshold() const;
  // Pixels held by the layer and band bitmaps of the state.
  int64_t HeldBitmapPixels() const;
  // Items whose bounds this painter has looked at so far (the growth check and the visibility
  // test of each paint).
  int64_t ItemsExamined() const { return FItemsExamined; }

private:
  bool ValidLayer(int AIndex) const { return AIndex >= 0 && AIndex < FState.PaintLayers.size(); }
  bool UsesBitmapWithinBudget(int AIndex);
  bool FitsBudget(int64_t AHeldNow, int64_t AWanted) const;
  void SetLayerBitmap(int AIndex, QImage ABitmap);
  void SetLayerViewportBitmap(int AIndex, QImage ABitmap);
  void RenderLayerBitmapTree(int ALayerIndex);
  void PaintLayerDirectTree(int ALayerIndex, QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset,
                            bool ANewWalk);
  void PaintItemsWithoutLayers(QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset);
  // Enlarges a root chunk layer's bounds to its items' local bounds (and sets it dirty then).
  void GrowLayerBounds(int ALayerIndex);
  // At an outer entry: FIndex := the state's item index, rebuilt when stale; null without one.
  void RefreshItemIndex();
  void FreeLayerTreeBitmaps(int ALayerIndex);
  QRectF LayerVisibleBounds(const THtmlPaintLayer& ALayer) const;
  // Starts a walk: each layer at most once until the next one.
  void BeginWalk();
  bool MarkVisited(int AIndex);
  // Counts the held pixels again (always when AForce, else when the layer list changed).
  void RecountHeldPixels(bool AForce);

  THtmlViewerSceneState& FState;
  IHtmlViewerPaintHost& FHost;
  std::vector<uint32_t> FVisitStamp;
  uint32_t FWalk = 0;
  int64_t FHeldPixels = 0;
  const THtmlPaintLayer* FCountedLayers = nullptr;
  qsizetype FCountedSize = -1;
  int FEntryDepth = 0;
  const THtmlPaintItemIndex* FIndex = nullptr;
  int64_t FItemsExamined = 0;
};
