#pragma once
// The eight resize handles of a selected image: where each one sits on the image rectangle, which
// one lies under a point (within 5 px on both axes, corners before edges), and the rectangle a
// drag of one of them gives. A drag scales the image uniformly, so its aspect ratio stays: an edge
// handle scales by its own axis and keeps the centre line of the opposite edge, a corner scales by
// the drag projected on the diagonal and keeps the opposite corner. Neither side gets below 16 px
// or above 32767 px. Document coordinates. Pure functions; nothing raises; any thread.
#include <QPointF>
#include <QRectF>

#include <cstdint>

enum THtmlImageResizeHandle : uint8_t {
  hirhNone,
  hirhTopLeft,
  hirhTop,
  hirhTopRight,
  hirhRight,
  hirhBottomRight,
  hirhBottom,
  hirhBottomLeft,
  hirhLeft
};

// How far (px, each axis) from a handle's centre a point still hits it.
inline constexpr float kHtmlImageResizeHandleReach = 5;
inline constexpr float kHtmlImageResizeMinSide = 16;
inline constexpr float kHtmlImageResizeMaxSide = 32767;

// The handle's centre; the rectangle's centre for hirhNone.
QPointF ImageResizeHandlePoint(const QRectF& ARect, THtmlImageResizeHandle AHandle);
// The first handle (in enumeration order) within reach of APoint; a rectangle without area has
// none. AHandle is hirhNone when the result is false.
bool TryHitImageResizeHandle(const QRectF& ARect, const QPointF& APoint, THtmlImageResizeHandle& AHandle);
// The rectangle after dragging AHandle of AStart (the rectangle when the drag began) to
// APointer. False, with AResult = AStart, for hirhNone or a rectangle without area.
bool ResizeImageRectByHandle(const QRectF& AStart, THtmlImageResizeHandle AHandle, const QPointF& APointer,
                             QRectF& AResult);
