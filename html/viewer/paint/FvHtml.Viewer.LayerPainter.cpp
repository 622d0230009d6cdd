#include "html/viewer/paint/FvHtml.Viewer.LayerPainter.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.LayerEffects.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QPainter>
#include <QPainterPath>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");

QString ExceptionClassName(const std::exception& E)
{
  if (const auto* own = dynamic_cast<const Exception*>(&E)) return QString::fromLatin1(own->ClassName());
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(E).name(), nullptr, nullptr, &status);
  const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(E).name());
  std::free(name);
  return out;
}

QString ExceptionMessage(const std::exception& E)
{
  if (const auto* own = dynamic_cast<const Exception*>(&E)) return own->Message();
  return QString::fromLocal8Bit(E.what());
}

// "<what> idx=%d <field>=%d err=%s: %s"
void LogPaintFailure(const char* AWhat, const char* AField, int AIndex, int AValue, const std::exception& E)
{
  if (!ComponentLogEnabled()) return;
  ComponentLog(kLogCategory, FvFormat(QStringLiteral("%s idx=%d %s=%d err=%s: %s"),
                                      {AWhat, AIndex, AField, AValue, ExceptionClassName(E), ExceptionMessage(E)}));
}

int CeilSide(qreal AExtent)
{
  if (!(AExtent > 1)) return 1;  // also NaN
  if (AExtent >= 1e9) return 1000000000;
  return int(std::ceil(AExtent));
}

int64_t PixelsOf(const QImage& AImage) { return AImage.isNull() ? 0 : int64_t(AImage.width()) * AImage.height(); }

bool FitsBitmapLimits(int AWidth, int AHeight)
{
  return AWidth <= kHtmlLayerBitmapMaxSide && AHeight <= kHtmlLayerBitmapMaxSide &&
         int64_t(AWidth) * AHeight <= kHtmlLayerBitmapMaxPixels;
}

// A transparent bitmap of the size, or the old one when its size already matches.
QImage SizedBitmap(const QImage& AOld, int AWidth, int AHeight, bool& AResized)
{
  AResized = false;
  if (!AOld.isNull() && AOld.width() == AWidth && AOld.height() == AHeight) return AOld;
  AResized = true;
  QImage out(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  if (!out.isNull()) out.fill(Qt::transparent);
  return out;
}

// Restores a painter's saved states however the paint ends.
class TCanvasSaves {
public:
  explicit TCanvasSaves(QPainter* ACanvas) : FCanvas(ACanvas) {}
  ~TCanvasSaves()
  {
    while (FCount > 0) Restore();
  }
  TCanvasSaves(const TCanvasSaves&) = delete;
  TCanvasSaves& operator=(const TCanvasSaves&) = delete;
  void Save()
  {
    FCanvas->save();
    ++FCount;
  }
  void Restore()
  {
    FCanvas->restore();
    --FCount;
  }
  int Count() const { return FCount; }

private:
  QPainter* FCanvas;
  int FCount = 0;
};

// The host's painting-layer-bitmap switch, set for the scope and restored after.
class TPaintingLayerBitmapScope {
public:
  TPaintingLayerBitmapScope(IHtmlViewerPaintHost& AHost, bool AValue)
      : FHost(AHost), FOld(AHost.PaintingLayerBitmap())
  {
    FHost.SetPaintingLayerBitmap(AValue);
  }
  ~TPaintingLayerBitmapScope() { FHost.SetPaintingLayerBitmap(FOld); }
  TPaintingLayerBitmapScope(const TPaintingLayerBitmapScope&) = delete;
  TPaintingLayerBitmapScope& operator=(const TPaintingLayerBitmapScope&) = delete;

private:
  IHtmlViewerPaintHost& FHost;
  bool FOld;
};

class TVisibleRectOverrideScope {
public:
  TVisibleRectOverrideScope(IHtmlViewerPaintHost& AHost, const QRectF& ARect)
      : FHost(AHost), FOldHas(AHost.HasPaintVisibleRectOverride()), FOldRect(AHost.PaintVisibleRectOverride())
  {
    FHost.SetPaintVisibleRectOverride(true, ARect);
  }
  ~TVisibleRectOverrideScope() { FHost.SetPaintVisibleRectOverride(FOldHas, FOldRect); }
  TVisibleRectOverrideScope(const TVisibleRectOverrideScope&) = delete;
  TVisibleRectOverrideScope& operator=(const TVisibleRectOverrideScope&) = delete;

private:
  IHtmlViewerPaintHost& FHost;
  bool FOldHas;
  QRectF FOldRect;
};

bool EmptyRect(const QRectF& ARect) { return !(ARect.width() > 0) || !(ARect.height() > 0); }

// The part of the document a layer's bitmap holds: its bounds grown to start on a whole pixel.
// What is painted into it keeps the fractions of its positions, so glyphs and edges land on the
// rows they would take painted straight onto the page; a bitmap that began 0.44 px down would
// be drawn from a whole row and carry every baseline of its text a row up.
QRectF BitmapRect(const QRectF& ABounds)
{
  const qreal left = std::floor(ABounds.left()), top = std::floor(ABounds.top());
  if (!std::isfinite(left) || !std::isfinite(top) || std::fabs(left) >= 1e9 || std::fabs(top) >= 1e9) return ABounds;
  return QRectF(QPointF(left, top), QPointF(std::max(left, ABounds.right()), std::max(top, ABounds.bottom())));
}

// How far an item's ink may reach past its bounds into rows painted on their own.
constexpr qreal kStripInkMargin = 200;

void ClearCanvas(QPainter& ACanvas, const QImage& ABitmap)
{
  ACanvas.setCompositionMode(QPainter::CompositionMode_Source);
  ACanvas.fillRect(ABitmap.rect(), Qt::transparent);
  ACanvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Everything counts as visible while a layer bitmap is rendered.
const QRectF kEverywhere(-1e9, -1e9, 2e9, 2e9);

// The clip a walk has gathered, in device coordinates: a rectangle while every clip was taken
// under a transform without rotation or shear, else a path.
struct THtmlDeviceClip {
  bool Has = false;
  bool IsRect = true;
  QRectF Rect;
  QPainterPath Path;

  // ARect is in the coordinates AWorld maps to the device.
  void Intersect(const QRectF& ARect, const QTransform& AWorld)
  {
    if (IsRect && AWorld.type() <= QTransform::TxScale) {
      const QRectF mapped = AWorld.mapRect(ARect);
      Rect = Has ? IntersectRectsOrEmpty(Rect, mapped) : mapped;
      Has = true;
      return;
    }
    QPainterPath path;
    path.addRect(ARect);
    IntersectPath(path, AWorld);
  }

  // APath is in the coordinates AWorld maps to the device.
  void IntersectPath(const QPainterPath& APath, const QTransform& AWorld)
  {
    const QPainterPath mapped = AWorld.map(APath);
    if (Has && IsRect) {
      QPainterPath old;
      old.addRect(Rect);
      Path = old.intersected(mapped);
    } else {
      Path = Has ? Path.intersected(mapped) : mapped;
    }
    IsRect = false;
    Has = true;
  }

  // Intersects the canvas clip with it; leaves the canvas with the identity transform.
  void ApplyTo(QPainter* ACanvas) const
  {
    if (!Has) return;
    ACanvas->setWorldTransform(QTransform());
    if (IsRect)
      ACanvas->setClipRect(Rect, Qt::IntersectClip);
    else
      ACanvas->setClipPath(Path, Qt::IntersectClip);
  }
};

// The rounded corners of the boxes that clip a layer (overflow hidden with a corner radius), as
// one path in document coordinates; empty where no such box clips it. A box's own layer is not
// cut by its own corners: it draws them itself.
QPainterPath RoundedLayerClip(const THtmlViewerSceneState& S, const THtmlPaintLayer& L)
{
  // The innermost boxes cut the most; past a few, each intersection costs more than it shows.
  constexpr int kMaxRounded = 8;
  QPainterPath path;
  int rounded = 0;
  for (int32_t N = L.ClipNodeIndex, Up = 0; N >= 0 && N < S.ClipNodes.size() && Up < 256 && rounded < kMaxRounded;
       N = S.ClipNodes[N].ParentIndex, ++Up) {
    const THtmlClipPropertyNode& C = S.ClipNodes[N];
    if (C.IsRoot || !C.HasClipRect || C.FragmentIndex < 0 || C.FragmentIndex >= S.LayoutFragments.size()) continue;
    if (L.FragmentIndexes.contains(C.FragmentIndex)) continue;
    const THtmlLayoutFragment& F = S.LayoutFragments[C.FragmentIndex];
    if (!F.OverflowHidden || !(F.CornerRadius > 0.01f) || !std::isfinite(F.CornerRadius)) continue;
    QPainterPath corner;
    corner.addRoundedRect(C.ClipRect, F.CornerRadius, F.CornerRadius);
    path = rounded++ > 0 ? path.intersected(corner) : corner;
  }
  return path;
}

// Cuts ACanvas to ALayer's rounded clip moved by AOffset, for as long as it lives.
class TRoundedClipScope {
public:
  TRoundedClipScope(QPainter* ACanvas, const THtmlViewerSceneState& S, const THtmlPaintLayer& ALayer, const QPointF& AOffset)
  {
    const QPainterPath path = RoundedLayerClip(S, ALayer);
    if (!ACanvas || path.isEmpty()) return;
    FCanvas = ACanvas;
    FCanvas->save();
    FCanvas->setClipPath(path.translated(AOffset), Qt::IntersectClip);
  }
  ~TRoundedClipScope()
  {
    if (FCanvas) FCanvas->restore();
  }
  TRoundedClipScope(const TRoundedClipScope&) = delete;
  TRoundedClipScope& operator=(const TRoundedClipScope&) = delete;

private:
  QPainter* FCanvas = nullptr;
};

// Counts the public entries on the stack, so the held pixels are counted once per outer call.
struct THtmlLayerPainterEntry {
  explicit THtmlLayerPainterEntry(int& ADepth) : FDepth(ADepth) { ++FDepth; }
  ~THtmlLayerPainterEntry() { --FDepth; }
  THtmlLayerPainterEntry(const THtmlLayerPainterEntry&) = delete;
  THtmlLayerPainterEntry& operator=(const THtmlLayerPainterEntry&) = delete;
  int& FDepth;
};

// AItem moved by AOffset, painted. Unmoved it is painted as it is: a moved copy would copy every
// token of it for each paint.
void PaintItemAt(IHtmlViewerPaintHost& AHost, QPainter* ACanvas, const THtmlPaintItem& AItem, const QPointF& AOffset)
{
  if (std::fabs(AOffset.x()) <= 0.001 && std::fabs(AOffset.y()) <= 0.001)
    AHost.PaintSceneItem(ACanvas, AItem);
  else
    AHost.PaintSceneItem(ACanvas, OffsetPaintItem(AItem, AOffset));
}

}  // namespace

THtmlLayerPainter::THtmlLayerPainter(THtmlViewerSceneState& AState, IHtmlViewerPaintHost& AHost)
    : FState(AState), FHost(AHost)
{
}

// ---- Questions ----

float THtmlLayerPainter::TallLayerThreshold() const
{
  return std::max(kHtmlTallLayerMinHeight, FHost.ViewportControlHeight() + kHtmlTallLayerViewportExtra);
}

bool THtmlLayerPainter::TryGetEffectiveLayerClip(int ALayerIndex, QRectF& AClip) const
{
  AClip = QRectF();
  if (!ValidLayer(ALayerIndex)) return false;
  const THtmlPaintLayer& layer = std::as_const(FState).PaintLayers[ALayerIndex];
  QRectF clip;
  if (!TryGetClipNodeRect(FState, layer.ClipNodeIndex, clip)) return false;
  if (RectContainsRect(clip, layer.Bounds, 0.5f)) return false;
  AClip = clip;
  return true;
}

bool THtmlLayerPainter::LayerUsesBitmap(int ALayerIndex) const
{
  if (!ValidLayer(ALayerIndex)) return false;
  if (FHost.Editable() && !FHost.CaptureSnapshotMode()) return false;
  const THtmlViewerSceneState& state = FState;
  const THtmlPaintLayer& layer = state.PaintLayers[ALayerIndex];
  const QRectF held = BitmapRect(layer.Bounds);
  const int w = CeilSide(held.width()), h = CeilSide(held.height());
  if (!FHost.CaptureSnapshotMode()) {
    const float tall = std::max(kHtmlTallLayerMinHeight,
                                float(std::ceil(FHost.ViewportControlHeight())) + kHtmlTallLayerViewportExtra);
    if (h > tall && layer.ItemIndexes.size() == 1) {
      const int32_t item = layer.ItemIndexes[0];
      if (item >= 0 && item < state.Items.size() && state.Items[item].Kind == mpiContainer &&
          !state.Items[item].NestedHtml.trimmed().isEmpty())
        return false;  // a tall single nested document is painted directly
    }
  }
  return FitsBitmapLimits(w, h);
}

int64_t THtmlLayerPainter::HeldBitmapPixels() const
{
  int64_t n = 0;
  for (const THtmlPaintLayer& layer : FState.PaintLayers) n += PixelsOf(layer.Bitmap) + PixelsOf(layer.ViewportBitmap);
  return n;
}

// ---- Bookkeeping ----

void THtmlLayerPainter::RecountHeldPixels(bool AForce)
{
  if (FEntryDepth > 1) return;
  FState.PaintLayers.detach();  // painters keep pointers to the layers' images
  // Between full counts only this painter adds bitmaps; others only drop them, which leaves the
  // count too high, never too low.
  if (!AForce && FCountedLayers == FState.PaintLayers.constData() && FCountedSize == FState.PaintLayers.size()) return;
  FHeldPixels = HeldBitmapPixels();
  FCountedLayers = FState.PaintLayers.constData();
  FCountedSize = FState.PaintLayers.size();
}

void THtmlLayerPainter::RefreshItemIndex()
{
  if (FEntryDepth > 1) return;
  FIndex = nullptr;
  THtmlPaintItemIndex& index = FState.PaintItemIndex;
  if (!index.Built) return;  // a scene not made by the builders: every item is looked at
  // Lists replaced since the build (a detached copy, new items) get an index of their own.
  if (!PaintItemIndexMatches(index, FState.Items, FState.PaintLayers))
    index = BuildPaintItemIndex(FState.Items, FState.PaintLayers);
  FIndex = &index;
}

bool THtmlLayerPainter::FitsBudget(int64_t AHeldNow, int64_t AWanted) const
{
  return AHeldNow + AWanted <= kHtmlLayerBitmapPixelBudget;
}

bool THtmlLayerPainter::UsesBitmapWithinBudget(int AIndex)
{
  if (!LayerUsesBitmap(AIndex)) return false;
  const THtmlPaintLayer& layer = FState.PaintLayers[AIndex];
  const QRectF held = BitmapRect(layer.Bounds);
  const int64_t wanted = int64_t(CeilSide(held.width())) * CeilSide(held.height());
  return FitsBudget(FHeldPixels - PixelsOf(layer.Bitmap) - PixelsOf(layer.ViewportBitmap), wanted);
}

void THtmlLayerPainter::SetLayerBitmap(int AIndex, QImage ABitmap)
{
  QImage& slot = FState.PaintLayers[AIndex].Bitmap;
  FHeldPixels += PixelsOf(ABitmap) - PixelsOf(slot);
  slot = std::move(ABitmap);
}

void THtmlLayerPainter::SetLayerViewportBitmap(int AIndex, QImage ABitmap)
{
  QImage& slot = FState.PaintLayers[AIndex].ViewportBitmap;
  FHeldPixels += PixelsOf(ABitmap) - PixelsOf(slot);
  slot = std::move(ABitmap);
}

void THtmlLayerPainter::BeginWalk()
{
  if (FVisitStamp.size() != size_t(FState.PaintLayers.size())) {
    FVisitStamp.assign(size_t(FState.PaintLayers.size()), 0);
    FWalk = 0;
  }
  if (++FWalk == 0) {  // wrapped: forget every old mark
    std::fill(FVisitStamp.begin(), FVisitStamp.end(), 0);
    FWalk = 1;
  }
}

bool THtmlLayerPainter::MarkVisited(int AIndex)
{
  if (!ValidLayer(AIndex) || size_t(AIndex) >= FVisitStamp.size()) return false;
  if (FVisitStamp[size_t(AIndex)] == FWalk) return false;
  FVisitStamp[size_t(AIndex)] = FWalk;
  return true;
}

QRectF THtmlLayerPainter::LayerVisibleBounds(const THtmlPaintLayer& ALayer) const
{
  return UnionNonEmptyRects(ALayer.Bounds, TransformedBounds(ALayer.Bounds.topLeft(), ALayer.Bounds,
                                                             ALayer.RelativeTransformMatrix, ALayer.LocalBlurPx));
}

void THtmlLayerPainter::FreeLayerTreeBitmaps(int ALayerIndex)
{
  BeginWalk();
  std::vector<int> stack{ALayerIndex};
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (!MarkVisited(i)) continue;
    if (!FState.PaintLayers[i].Bitmap.isNull()) {
      SetLayerBitmap(i, QImage());
      FState.PaintLayers[i].Dirty = true;
    }
    if (!FState.PaintLayers[i].ViewportBitmap.isNull()) {
      SetLayerViewportBitmap(i, QImage());
      FState.PaintLayers[i].ViewportBitmapBounds = QRectF();
    }
    for (const int32_t child : FState.PaintLayers[i].ChildLayerIndexes) stack.push_back(child);
  }
}

// ---- Layer bitmaps ----

void THtmlLayerPainter::RenderLayerBitmap(int ALayerIndex)
{
  const THtmlLayerPainterEntry entry(FEntryDepth);
  RecountHeldPixels(false);
  RefreshItemIndex();
  RenderLayerBitmapTree(ALayerIndex);
}

void THtmlLayerPainter::RenderLayerBitmapTree(int ALayerIndex)
{
  // A group's children are rendered before they are composited into it; a frame per group being
  // rendered stands in for the recursion.
  struct TFrame {
    int Layer;
    int NextChild = 0;
    bool ChildRendered = false;
    std::unique_ptr<QPainter> Canvas;
  };
  std::vector<TFrame> frames;
  std::optional<THtmlNestingContextScope> nesting;
  std::optional<TPaintingLayerBitmapScope> painting;

  // Applies the mask and the effects and clears Dirty.
  const auto finish = [&](int AIndex, std::unique_ptr<QPainter> ACanvas) {
    THtmlPaintLayer& layer = FState.PaintLayers[AIndex];
    ACanvas->end();
    ACanvas.reset();
    if (layer.HasRoundedClip && layer.CornerRadius > 0.01f) {
      const QRectF mask = layer.HasClipRect ? TranslateRect(layer.ClipRect, -BitmapRect(layer.Bounds).topLeft())
                                            : QRectF(0, 0, layer.Bitmap.width(), layer.Bitmap.height());
      ApplyRoundedCornerMask(layer.Bitmap, mask, layer.CornerRadius);
    }
    ApplyLayerFilters(layer.Bitmap, layer.LocalBlurPx, layer.LocalBrightness, layer.LocalGrayscale);
    layer.Dirty = false;
  };

  // Steps up to painting; pushes a frame for a group that must be rendered.
  const auto enter = [&](int AIndex) {
    if (!ValidLayer(AIndex)) return;
    if (!UsesBitmapWithinBudget(AIndex)) {
      if (!FState.PaintLayers[AIndex].Bitmap.isNull()) SetLayerBitmap(AIndex, QImage());
      return;
    }
    if (!FState.PaintLayers[AIndex].ViewportBitmap.isNull()) SetLayerViewportBitmap(AIndex, QImage());
    FState.PaintLayers[AIndex].ViewportBitmapBounds = QRectF(0, 0, 0, 0);
    {
      const THtmlPaintLayer& layer = FState.PaintLayers[AIndex];
      const QRectF held = BitmapRect(layer.Bounds);
      bool resized = false;
      QImage sized = SizedBitmap(layer.Bitmap, CeilSide(held.width()), CeilSide(held.height()), resized);
      if (resized) {
        SetLayerBitmap(AIndex, std::move(sized));
        FState.PaintLayers[AIndex].Dirty = true;
      }
    }
    THtmlPaintLayer& layer = FState.PaintLayers[AIndex];
    if (layer.IsGroupLayer)
      for (const int32_t child : layer.ChildLayerIndexes)
        if (ValidLayer(child) && FState.PaintLayers[child].Dirty) layer.Dirty = true;
    if (!layer.Dirty) return;
    if (!nesting) {
      nesting.emplace(FHost.EmbeddedStylesText(), ThreadCssWidth(), FHost.SceneViewport());
      painting.emplace(FHost, true);
    }
    if (layer.Bitmap.isNull()) {
      layer.Dirty = false;
      return;
    }
    auto canvas = std::make_unique<QPainter>();
    if (!canvas->begin(&layer.Bitmap)) {  // the old content stays
      layer.Dirty = false;
      return;
    }
    ClearCanvas(*canvas, layer.Bitmap);
    if (layer.IsGroupLayer) {
      frames.push_back(TFrame{AIndex, 0, false, std::move(canvas)});
      return;
    }
    const QPointF offset = -BitmapRect(layer.Bounds).topLeft();
    for (const int32_t item : std::as_const(layer.ItemIndexes))
      if (item >= 0 && item < FState.Items.size())
        PaintItemAt(FHost, canvas.get(), std::as_const(FState.Items)[item], offset);
    finish(AIndex, std::move(canvas));
  };

  // Draws a rendered child's bitmap into its group's bitmap.
  const auto composite = [&](const TFrame& AGroup, int AChild) {
    const THtmlPaintLayer& group = FState.PaintLayers[AGroup.Layer];
    const THtmlPaintLayer& child = FState.PaintLayers[AChild];
    if (child.Bitmap.isNull()) return;  // a child without a bitmap adds nothing
    const float opacity = std::clamp(std::isfinite(child.CompositeOpacity) ? child.CompositeOpacity : 1.0f, 0.0f, 1.0f);
    if (!(opacity > 0)) return;
    const QPointF corner = BitmapRect(group.Bounds).topLeft();
    const QRectF held = BitmapRect(child.Bounds);
    const QRectF local = TranslateRect(held, -corner);
    const TRoundedClipScope rounded(AGroup.Canvas.get(), FState, child, -corner);
    QRectF clip;
    if (TryGetEffectiveLayerClip(AChild, clip)) {
      clip = TranslateRect(clip, -corner);
      if (EmptyRect(clip)) return;
      DrawTransformedBitmap(AGroup.Canvas.get(), &child.Bitmap, held.topLeft(), local, opacity, true, clip,
                            child.RelativeTransformMatrix);
      return;
    }
    const QRectF target = TransformedBounds(held.topLeft(), local, child.RelativeTransformMatrix, 0);
    if (EmptyRect(target)) return;
    DrawTransformedBitmap(AGroup.Canvas.get(), &child.Bitmap, held.topLeft(), local, opacity, false, QRectF(),
                          child.RelativeTransformMatrix);
  };

  BeginWalk();
  if (!MarkVisited(ALayerIndex)) return;
  enter(ALayerIndex);
  while (!frames.empty()) {
    TFrame& top = frames.back();
    const QList<int32_t>& children = FState.PaintLayers[top.Layer].ChildLayerIndexes;
    if (top.NextChild >= children.size()) {
      std::unique_ptr<QPainter> canvas = std::move(top.Canvas);
      const int layer = top.Layer;
      frames.pop_back();
      finish(layer, std::move(canvas));
      continue;
    }
    const int child = children[top.NextChild];
    if (!top.ChildRendered) {
      top.ChildRendered = true;
      // A layer met twice (a malformed tree) is neither rendered again nor drawn into itself.
      if (!ValidLayer(child) || !MarkVisited(child)) {
        ++top.NextChild;
        top.ChildRendered = false;
        continue;
      }
      if (frames.size() >= size_t(kHtmlLayerBitmapMaxNesting) && FState.PaintLayers[child].IsGroupLayer) {
        // Deeper groups are drawn straight into this bitmap: a bitmap and a painter per level
        // would let the document's nesting decide the memory.
        if (!FState.PaintLayers[child].Bitmap.isNull()) SetLayerBitmap(child, QImage());
        PaintLayerDirectTree(child, top.Canvas.get(), kEverywhere,
                             -BitmapRect(FState.PaintLayers[top.Layer].Bounds).topLeft(), false);
        ++top.NextChild;
        top.ChildRendered = false;
        continue;
      }
      const size_t depth = frames.size();
      enter(child);  // may push the child's frame; top is not used again before it is done
      if (frames.size() != depth) continue;
    }
    TFrame& group = frames.back();
    composite(group, child);
    ++group.NextChild;
    group.ChildRendered = false;
  }
}

bool THtmlLayerPainter::RenderLayerViewportBitmap(int ALayerIndex, const QRectF& AVisible)
{
  const THtmlLayerPainterEntry entry(FEntryDepth);
  RecountHeldPixels(false);
  RefreshItemIndex();
  if (!ValidLayer(ALayerIndex) || FHost.Editable() || FHost.CaptureSnapshotMode()) return false;
  const float viewportHeight = FHost.ViewportControlHeight();
  {
    const THtmlPaintLayer& layer = FState.PaintLayers[ALayerIndex];
    const QRectF& b = layer.Bounds;
    if (EmptyRect(b) || b.width() > kHtmlLayerBitmapMaxSide || !(b.height() > TallLayerThreshold())) return false;
    if (!IsIdentityMatrix(layer.RelativeTransformMatrix) || layer.LocalBlurPx > 0.01f ||
        std::fabs(layer.LocalBrightness - 1) > 0.001f || std::fabs(layer.LocalGrayscale) > 0.001f || layer.HasRoundedClip)
      return false;
  }
  const QRectF bounds = FState.PaintLayers[ALayerIndex].Bounds;
  const QRectF v(QPointF(std::max(bounds.left(), AVisible.left()), std::max(bounds.top(), AVisible.top())),
                 QPointF(std::min(bounds.right(), AVisible.right()), std::min(bounds.bottom(), AVisible.bottom())));
  if (EmptyRect(v)) return false;
  {
    const THtmlPaintLayer& layer = FState.PaintLayers[ALayerIndex];
    if (!layer.ViewportBitmap.isNull() && !layer.Dirty && RectContainsRect(layer.ViewportBitmapBounds, v, 0.5f))
      return true;
  }
  const qreal vh = std::max<qreal>(kHtmlBandMinViewportHeight, viewportHeight);
  const qreal bandHeight = std::min<qreal>(bounds.height(), std::max<qreal>(kHtmlBandMinHeight, 3 * vh));
  const qreal top = std::max(bounds.top(), std::min(AVisible.top() - vh, bounds.bottom() - bandHeight));
  // On whole pixels, as a layer's bitmap (BitmapRect).
  const QRectF band(QPointF(std::floor(bounds.left()), std::floor(top)), QPointF(bounds.right(), top + bandHeight));
  // A caller that shows more than a band (a whole-document capture) gets the layer painted
  // directly rather than a band with parts missing.
  if (!RectContainsRect(band, v, 0.5f)) return false;
  const int w = CeilSide(band.width()), h = CeilSide(band.height());
  if (!FitsBitmapLimits(w, h)) return false;
  {
    const THtmlPaintLayer& layer = FState.PaintLayers[ALayerIndex];
    const int64_t held = FHeldPixels - PixelsOf(layer.ViewportBitmap) - PixelsOf(layer.Bitmap);
    if (!FitsBudget(held, int64_t(w) * h)) return false;
  }
  bool resized = false;
  {
    // Scoped: a second reference would make the paint below copy the whole bitmap.
    QImage sized = SizedBitmap(FState.PaintLayers[ALayerIndex].ViewportBitmap, w, h, resized);
    if (resized) SetLayerViewportBitmap(ALayerIndex, std::move(sized));
  }
  QImage& bitmap = FState.PaintLayers[ALayerIndex].ViewportBitmap;
  if (bitmap.isNull()) return false;
  // A band moved by whole rows keeps the rows it shares with the old one; only the rows it
  // newly covers are painted.
  int shift = 0;
  {
    const THtmlPaintLayer& layer = FState.PaintLayers[ALayerIndex];
    const QRectF& old = layer.ViewportBitmapBounds;
    const qreal dy = band.top() - old.top();
    if (!resized && !layer.Dirty && !EmptyRect(old) && old.left() == band.left() && old.width() == band.width() &&
        old.height() == band.height() && std::fabs(dy - std::round(dy)) < 1e-6 && std::fabs(dy) < h)
      shift = int(std::lround(dy));
  }
  FState.PaintLayers[ALayerIndex].ViewportBitmapBounds = QRectF(0, 0, 0, 0);  // a failed render is never reused
  {
    QRect rows = bitmap.rect();
    if (shift != 0) {
      const qsizetype stride = bitmap.bytesPerLine();
      uchar* bits = bitmap.bits();
      const int kept = h - std::abs(shift);
      if (shift > 0) {
        std::memmove(bits, bits + stride * shift, size_t(stride) * size_t(kept));
        rows = QRect(0, kept, w, shift);
      } else {
        std::memmove(bits + stride * -shift, bits, size_t(stride) * size_t(kept));
        rows = QRect(0, 0, w, -shift);
      }
    }
    QRectF cull = band;
    if (shift != 0) {
      // Items just outside the new rows can still reach into them (shadows, tall glyphs).
      const qreal top = band.top() + rows.top(), bottom = top + rows.height();
      cull = QRectF(QPointF(band.left(), std::max(band.top(), top - kStripInkMargin)),
                    QPointF(band.right(), std::min(band.bottom(), bottom + kStripInkMargin)));
    }
    const THtmlNestingContextScope nesting(FHost.EmbeddedStylesText(), ThreadCssWidth(), FHost.SceneViewport());
    // What items look at for their own parts (a table's rows and cells): the rows painted now.
    const TVisibleRectOverrideScope visible(FHost, TranslateRect(cull, -band.topLeft()));
    QPainter canvas;
    if (canvas.begin(&bitmap)) {
      if (shift != 0) {
        canvas.setClipRect(rows);
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        canvas.fillRect(rows, Qt::transparent);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
      } else {
        ClearCanvas(canvas, bitmap);
      }
      PaintLayerDirectTree(ALayerIndex, &canvas, cull, -band.topLeft(), true);
      canvas.end();
    }
  }
  THtmlPaintLayer& layer = FState.PaintLayers[ALayerIndex];
  layer.ViewportBitmapBounds = band;
  layer.Dirty = false;
  return true;
}

// ---- Direct painting ----

void THtmlLayerPainter::PaintLayerDirect(int ALayerIndex, QPainter* ACanvas, const QRectF& AVisible,
                                         const QPointF& AOffset)
{
  const THtmlLayerPainterEntry entry(FEntryDepth);
  RecountHeldPixels(false);
  RefreshItemIndex();
  PaintLayerDirectTree(ALayerIndex, ACanvas, AVisible, AOffset, true);
}

void THtmlLayerPainter::PaintLayerDirectTree(int ALayerIndex, QPainter* ACanvas, const QRectF& AVisible,
                                             const QPointF& AOffset, bool ANewWalk)
{
  if (!ACanvas) return;
  // The painter's own save and clip per nesting level would copy its whole clip history at every
  // level; each frame carries its transform and its clip in device coordinates instead, and the
  // canvas is saved once around the items of one layer.
  struct TFrame {
    int Layer = -1;
    int NextChild = 0;
    QTransform World;
    THtmlDeviceClip Clip;
  };
  std::vector<TFrame> frames;
  const QTransform base = ACanvas->worldTransform();

  const auto enter = [&](int AIndex, const QTransform& AParentWorld, const THtmlDeviceClip& AParentClip) {
    if (!ValidLayer(AIndex)) return;
    const THtmlPaintLayer& layer = FState.PaintLayers[AIndex];
    if (!(layer.CompositeOpacity > 0)) return;
    if (!RectsOverlap(LayerVisibleBounds(layer), AVisible)) return;
    const QRectF dst = TranslateRect(layer.Bounds, AOffset);
    THtmlDeviceClip clip = AParentClip;
    QRectF own;
    if (TryGetEffectiveLayerClip(AIndex, own)) {
      own = TranslateRect(own, AOffset);
      if (EmptyRect(own)) return;
      clip.Intersect(own, AParentWorld);
    }
    if (const QPainterPath rounded = RoundedLayerClip(FState, layer); !rounded.isEmpty())
      clip.IntersectPath(rounded.translated(AOffset), AParentWorld);
    QTransform world = AParentWorld;
    const QTransform m = MatrixAboutOffset(layer.RelativeTransformMatrix, layer.Bounds.topLeft(), dst);
    if (!IsIdentityMatrix(m)) world = m * AParentWorld;
    if (layer.IsGroupLayer) {
      frames.push_back(TFrame{AIndex, 0, world, std::move(clip)});
      return;
    }
    TCanvasSaves saves(ACanvas);
    const auto paint = [&](int32_t AItem) {
      if (AItem < 0 || AItem >= FState.Items.size()) return;
      const THtmlPaintItem& it = std::as_const(FState.Items)[AItem];
      ++FItemsExamined;
      if (!RectsOverlap(FIndex ? FIndex->Bounds[size_t(AItem)] : ComputePaintItemBounds(it), AVisible)) return;
      if (saves.Count() == 0) {
        saves.Save();
        clip.ApplyTo(ACanvas);
        ACanvas->setWorldTransform(world);
      }
      PaintItemAt(FHost, ACanvas, it, AOffset);
    };
    const QList<int32_t>& items = layer.ItemIndexes;
    if (FIndex)
      ForEachPaintIndexCandidate(FIndex->Layers[size_t(AIndex)], AVisible.top(), AVisible.bottom(),
                                 [&](qsizetype APosition) { paint(items[APosition]); });
    else
      for (const int32_t item : items) paint(item);
  };

  if (ANewWalk) {  // else the caller's walk has marked the layer already
    BeginWalk();
    if (!MarkVisited(ALayerIndex)) return;
  }
  enter(ALayerIndex, base, THtmlDeviceClip());
  while (!frames.empty()) {
    TFrame& top = frames.back();
    const QList<int32_t>& children = FState.PaintLayers[top.Layer].ChildLayerIndexes;
    if (top.NextChild >= children.size()) {
      frames.pop_back();
      continue;
    }
    const int child = children[top.NextChild++];
    if (!MarkVisited(child)) continue;
    const QTransform world = top.World;  // enter may grow frames and move top
    const THtmlDeviceClip clip = top.Clip;
    enter(child, world, clip);
  }
}

void THtmlLayerPainter::PaintItemsWithoutLayers(QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset)
{
  const auto paint = [&](int i) {
    const THtmlPaintItem& item = std::as_const(FState.Items)[i];
    ++FItemsExamined;
    if (!RectsOverlap(FIndex ? FIndex->Bounds[size_t(i)] : ComputePaintItemBounds(item), AVisible)) return;
    try {
      PaintItemAt(FHost, ACanvas, item, AOffset);
    } catch (const std::exception& E) {
      LogPaintFailure("paint fallback item failed", "kind", i, int(item.Kind), E);
    }
  };
  if (FIndex)
    ForEachPaintIndexCandidate(FIndex->AllItems, AVisible.top(), AVisible.bottom(),
                               [&](qsizetype APosition) { paint(int(APosition)); });
  else
    for (int i = 0; i < FState.Items.size(); ++i) paint(i);
}

void THtmlLayerPainter::GrowLayerBounds(int ALayerIndex)
{
  THtmlPaintLayer& layer = FState.PaintLayers[ALayerIndex];
  if (FIndex) {
    // When the union of the finite local bounds lies inside, no item can enlarge the layer; a
    // non-finite one can replace the bounds, so then the items are taken in order as below.
    const THtmlPaintIndexList& list = FIndex->Layers[size_t(ALayerIndex)];
    if (list.NonFiniteCount == 0 && (!list.HasLocalUnion || RectContainsRect(layer.Bounds, list.LocalUnion, 0.5f)))
      return;
  }
  for (const int32_t item : std::as_const(layer.ItemIndexes)) {
    if (item < 0 || item >= FState.Items.size()) continue;
    ++FItemsExamined;
    const QRectF b =
        FIndex ? FIndex->LocalBounds[size_t(item)] : ComputePaintItemLocalBounds(std::as_const(FState.Items)[item]);
    if (!RectContainsRect(layer.Bounds, b, 0.5f)) {
      layer.Bounds = UnionNonEmptyRects(layer.Bounds, b);
      layer.Dirty = true;
    }
  }
}

// ---- The entry ----

void THtmlLayerPainter::PaintLayersToCanvas(QPainter* ACanvas, const QRectF& AVisible, const QPointF& AOffset)
{
  if (!ACanvas) return;
  const THtmlLayerPainterEntry entry(FEntryDepth);
  RecountHeldPixels(true);
  RefreshItemIndex();
  if (FState.PaintLayers.isEmpty()) {
    PaintItemsWithoutLayers(ACanvas, AVisible, AOffset);
    return;
  }

  // Items that grew past their layer enlarge it; layers outside the visible part are skipped.
  const int count = int(FState.PaintLayers.size());
  std::vector<char> visible(size_t(count), 0);
  for (int i = 0; i < count; ++i) {
    if (FState.PaintLayers[i].ParentLayerIndex >= 0) continue;
    if (!FState.PaintLayers[i].IsGroupLayer) GrowLayerBounds(i);
    visible[size_t(i)] = RectsOverlap(LayerVisibleBounds(FState.PaintLayers[i]), AVisible) ? 1 : 0;
  }
  // Past half the budget, layers out of sight give their bitmaps back first.
  if (FHeldPixels > kHtmlLayerBitmapPixelBudget / 2)
    for (int i = 0; i < count; ++i)
      if (FState.PaintLayers[i].ParentLayerIndex < 0 && !visible[size_t(i)]) FreeLayerTreeBitmaps(i);

  for (int i = 0; i < count; ++i) {
    if (FState.PaintLayers[i].ParentLayerIndex >= 0 || !visible[size_t(i)]) continue;
    if (UsesBitmapWithinBudget(i)) {
      RenderLayerBitmapTree(i);
      const THtmlPaintLayer& layer = FState.PaintLayers[i];
      if (layer.Bitmap.isNull() || !(layer.CompositeOpacity > 0)) continue;
      const QRectF held = BitmapRect(layer.Bounds);
      QRectF clip;
      const bool clipped = TryGetEffectiveLayerClip(i, clip);
      if (clipped && EmptyRect(TranslateRect(clip, AOffset))) continue;
      const TRoundedClipScope rounded(ACanvas, FState, layer, AOffset);
      try {
        if (!FHost.CaptureSnapshotMode() && IsIdentityMatrix(layer.RelativeTransformMatrix) &&
            layer.Bounds.height() > TallLayerThreshold())
          DrawBitmapVisiblePart(ACanvas, &layer.Bitmap, held, AVisible, AOffset, layer.CompositeOpacity, clipped, clip);
        else
          DrawTransformedBitmap(ACanvas, &layer.Bitmap, held.topLeft(), TranslateRect(held, AOffset),
                                layer.CompositeOpacity, clipped, TranslateRect(clip, AOffset),
                                layer.RelativeTransformMatrix);
      } catch (const std::exception& E) {
        LogPaintFailure("paint layer composite failed", "chunk", i, layer.ChunkIndex, E);
      }
      continue;
    }
    // The layer is painted directly now: a bitmap it held before is given back.
    if (!FState.PaintLayers[i].Bitmap.isNull()) SetLayerBitmap(i, QImage());
    if (RenderLayerViewportBitmap(i, AVisible) && !FState.PaintLayers[i].ViewportBitmap.isNull()) {
      const THtmlPaintLayer& layer = FState.PaintLayers[i];
      QRectF clip;
      const bool clipped = TryGetEffectiveLayerClip(i, clip);
      const TRoundedClipScope rounded(ACanvas, FState, layer, AOffset);
      DrawTransformedBitmap(ACanvas, &layer.ViewportBitmap, layer.ViewportBitmapBounds.topLeft(),
                            TranslateRect(layer.ViewportBitmapBounds, AOffset), layer.CompositeOpacity, clipped,
                            TranslateRect(clip, AOffset), QTransform());
      continue;
    }
    try {
      PaintLayerDirectTree(i, ACanvas, AVisible, AOffset, true);
    } catch (const std::exception& E) {
      LogPaintFailure("direct paint layer failed", "chunk", i, FState.PaintLayers[i].ChunkIndex, E);
    }
  }
}
