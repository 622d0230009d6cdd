#pragma once
// A vertical index over the paint items of each paint layer, so a paint looks only at the items
// that can meet its visible rectangle instead of every item of every layer: per layer, its item
// positions (in paint order) grouped in runs of kHtmlPaintIndexLeafItems, and a balanced tree over
// the runs holding the lowest top and the highest bottom beneath each node. A query walks the
// tree left to right, so the candidates come in paint order; it never leaves out an item whose
// bounds meet the rectangle vertically (items with non-finite edges are always candidates). The
// painter still tests each candidate's bounds, so what is painted equals the full walk.
// Each item's bounds (ComputePaintItemBounds and ComputePaintItemLocalBounds) are kept too, and
// per layer the union of the local bounds, so the layer-growth check need not visit every item.
// Memory: two rectangles per item and about one tree node per four item positions.
//
// The index refers to its lists by position and to their storage by address: it is valid for
// the item list and the layers' item lists it was built from while they are not changed in place
// (IndexMatches compares storage and sizes). The paint structure builders rebuild it with the
// layers. Pure data, copyable; nothing raises; any thread.
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.PaintLayer.h"

#include <QList>
#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

inline constexpr int32_t kHtmlPaintIndexLeafItems = 8;

struct THtmlPaintIndexSpan {
  double Top = std::numeric_limits<double>::infinity();
  double Bottom = -std::numeric_limits<double>::infinity();
};

// The index of one run of item positions: a layer's ItemIndexes, or all items in order.
struct THtmlPaintIndexList {
  const int32_t* Storage = nullptr;  // the ItemIndexes it was built from (null for all items)
  qsizetype Count = 0;                // positions
  // Min of the tops and max of the bottoms beneath each node; node 1 is the root, the leaves
  // (runs of kHtmlPaintIndexLeafItems positions) start at LeafBase.
  std::vector<THtmlPaintIndexSpan> Nodes;
  qsizetype LeafBase = 0;
  // The edges of the local bounds of the valid items whose local bounds are finite, and how many
  // valid items have local bounds that are not.
  bool HasLocalUnion = false;
  QRectF LocalUnion;
  qsizetype NonFiniteCount = 0;
};

struct THtmlPaintItemIndex {
  bool Built = false;
  const THtmlPaintItem* ItemStorage = nullptr;
  qsizetype ItemCount = 0;
  std::vector<QRectF> Bounds;       // ComputePaintItemBounds by item index
  std::vector<QRectF> LocalBounds;  // ComputePaintItemLocalBounds by item index
  std::vector<THtmlPaintIndexList> Layers;  // by layer index (empty for group layers)
  THtmlPaintIndexList AllItems;             // positions = item indexes, for a scene without layers
};

THtmlPaintItemIndex BuildPaintItemIndex(const QList<THtmlPaintItem>& AItems, const QList<THtmlPaintLayer>& ALayers);
// Built from exactly these lists (by storage and size, layer by layer).
bool PaintItemIndexMatches(const THtmlPaintItemIndex& AIndex, const QList<THtmlPaintItem>& AItems,
                           const QList<THtmlPaintLayer>& ALayers);

// Calls AVisit(position) in ascending order for every position whose item may meet ATop ..
// ABottom vertically (at least every valid item whose bounds do, both edges included; also
// positions of invalid item indexes that share a run with one).
template <class TVisit>
void ForEachPaintIndexCandidate(const THtmlPaintIndexList& AList, double ATop, double ABottom, TVisit&& AVisit)
{
  if (AList.Count <= 0 || AList.Nodes.size() < 2) return;
  // The tree is at most about 60 levels deep, so the stack never holds more than that many
  // right siblings at once.
  qsizetype stack[128];
  int depth = 0;
  stack[depth++] = 1;
  while (depth > 0) {
    const qsizetype node = stack[--depth];
    const THtmlPaintIndexSpan& span = AList.Nodes[size_t(node)];
    if (ATop > span.Bottom || span.Top > ABottom) continue;
    if (node >= AList.LeafBase) {
      const qsizetype first = (node - AList.LeafBase) * kHtmlPaintIndexLeafItems;
      const qsizetype last = std::min<qsizetype>(AList.Count, first + kHtmlPaintIndexLeafItems);
      for (qsizetype p = first; p < last; ++p) AVisit(p);
      continue;
    }
    stack[depth++] = 2 * node + 1;
    stack[depth++] = 2 * node;
  }
}
