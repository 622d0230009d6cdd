#pragma once
// The paint layer record: what the viewer groups a scene's paint chunks into, and what the
// scene dump writes of it.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QTransform>

#include <cstdint>

// A group layer stands for a stacking context and composites its child layers; a chunk layer
// paints the items of one paint chunk. Relative values are relative to the property nodes the
// parent layer stands for (the root nodes for a top-level layer). The bitmaps are the layer's
// own: the painter creates, reuses and drops them; a null image means none.
struct THtmlPaintLayer {
  int32_t ParentLayerIndex = -1;
  int32_t ContextIndex = -1;
  int32_t OwnedContextIndex = -1;
  int32_t ChunkIndex = -1;
  int32_t ClipNodeIndex = 0;
  int32_t EffectNodeIndex = 0;
  int32_t TransformNodeIndex = 0;
  QList<int32_t> ChildLayerIndexes;
  QList<int32_t> ItemIndexes;
  QList<int32_t> FragmentIndexes;
  QRectF Bounds;
  bool HasClipRect = false;
  QRectF ClipRect;
  QList<int32_t> ClipFragmentIndexes;
  float CompositeOpacity = 1;
  float RelativeTransformX = 0;
  float RelativeTransformY = 0;
  float RelativeScaleX = 1;
  float RelativeScaleY = 1;
  float RelativeRotationDeg = 0;
  QTransform RelativeTransformMatrix;
  float LocalBlurPx = 0;
  float LocalBrightness = 1;
  float LocalGrayscale = 0;
  float CornerRadius = 0;
  bool HasRoundedClip = false;
  QImage Bitmap;
  QImage ViewportBitmap;
  QRectF ViewportBitmapBounds;
  bool Dirty = true;
  bool IsStackingContext = false;
  bool IsGroupLayer = false;
};
