#pragma once
// The paint layers and the per-fragment dirty flags of a viewport as ordered JSON (what the
// scene dump writes under "paintLayers" and "dirtyFragments"), and the rectangle overlap test the
// painters use to skip what lies outside the visible area. Bitmaps are never written. The caller
// owns every returned value. Nothing raises on data; pure functions, any thread.
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.PaintLayer.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QList>
#include <QRectF>

// One layer with AIndex as "index": its indexes, bounds, clip (null when it has none), index
// arrays, composite values (opacity and scales to three decimals, translations to two), the
// relative matrix, its own effects and its flags.
TFvJsonValue PaintLayerToJson(int AIndex, const THtmlPaintLayer& ALayer);
// One object per layer, in order, each with its position as "index".
TFvJsonValue PaintLayersToJson(const QList<THtmlPaintLayer>& ALayers);
// One object {"fragmentIndex", "flags"} per fragment whose set is not empty, in index order;
// the flags as DirtyFlagsText writes them ("layout,paint").
TFvJsonValue DirtyFragmentsToJson(const QList<THtmlDocumentDirtyFlags>& AFlags);

// True when the rectangles overlap or only touch (along an edge or at a corner).
bool RectsOverlap(const QRectF& A, const QRectF& B);
