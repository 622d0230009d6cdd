/*
 * Computes both rectangles of the scene's items first, then turns the position list of each
 * non-group layer, and last the list of all items, into a tree of vertical spans. That order is
 * needed because the tree builder looks the rectangles up by item index and does not compute them.
 * The result keeps raw pointers to the lists' storage, and the match check compares those pointers
 * and the sizes, so a caller can spot an index of other lists without visiting an item.
 */
#include "html/viewer/paint/FvHtml.Viewer.PaintItemIndex.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"

#include <cmath>
#include <utility>

namespace {

// QRectF derives right and bottom from position plus size, so testing the edges also catches a
// width or height that is NaN or infinite.
bool FiniteRect(const QRectF& R)
{
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.right()) && std::isfinite(R.bottom());
}

// The vertical span a query must treat the bounds as: an edge that is NaN never fails a
// comparison, so such an item meets every rectangle.
THtmlPaintIndexSpan SpanOf(const QRectF& ABounds)
{
  THtmlPaintIndexSpan s;
  const double top = ABounds.top(), bottom = ABounds.bottom();
  s.Top = std::isnan(top) ? -std::numeric_limits<double>::infinity() : top;
  s.Bottom = std::isnan(bottom) ? std::numeric_limits<double>::infinity() : bottom;
  return s;
}

// A default span (top +infinity, bottom -infinity) is the neutral operand, so unused leaves add
// nothing to their parents.
void Widen(THtmlPaintIndexSpan& ASpan, const THtmlPaintIndexSpan& AOther)
{
  ASpan.Top = std::min(ASpan.Top, AOther.Top);
  ASpan.Bottom = std::max(ASpan.Bottom, AOther.Bottom);
}

// AItemAt(position) is the item index at a position (possibly out of range).
template <class TItemAt>
THtmlPaintIndexList BuildList(const THtmlPaintItemIndex& AIndex, qsizetype ACount, TItemAt&& AItemAt)
{
  THtmlPaintIndexList list;
  list.Count = ACount;
  if (ACount <= 0) return list;
  // Rounded up, then raised to a power of two: 20 positions need 3 leaves, so the base is 4 and
  // the tree has 8 slots. Leaves 4 to 6 are filled, and leaf 7 keeps its empty span.
  const qsizetype leaves = (ACount + kHtmlPaintIndexLeafItems - 1) / kHtmlPaintIndexLeafItems;
  qsizetype base = 1;
  while (base < leaves) base *= 2;
  list.LeafBase = base;
  list.Nodes.assign(size_t(2 * base), THtmlPaintIndexSpan());
  double left = 0, top = 0, right = 0, bottom = 0;
  for (qsizetype p = 0; p < ACount; ++p) {
    const int32_t item = AItemAt(p);
    if (item < 0 || qsizetype(item) >= AIndex.ItemCount) continue;  // never painted
    Widen(list.Nodes[size_t(base + p / kHtmlPaintIndexLeafItems)], SpanOf(AIndex.Bounds[size_t(item)]));
    const QRectF& local = AIndex.LocalBounds[size_t(item)];
    // The span above already includes this item, so queries still find it; it is just kept out of
    // the union, which one NaN or infinite edge would spoil.
    if (!FiniteRect(local)) {
      ++list.NonFiniteCount;
      continue;
    }
    if (!list.HasLocalUnion) {
      left = local.left();
      top = local.top();
      right = local.right();
      bottom = local.bottom();
      list.HasLocalUnion = true;
      continue;
    }
    left = std::min(left, local.left());
    top = std::min(top, local.top());
    right = std::max(right, local.right());
    bottom = std::max(bottom, local.bottom());
  }
  if (list.HasLocalUnion) list.LocalUnion = QRectF(QPointF(left, top), QPointF(right, bottom));
  // Bottom up, so both children are final before their parent reads them. With a single leaf the
  // base is 1, the loop does not run, and node 1 is root and leaf at once.
  for (qsizetype n = base - 1; n >= 1; --n) {
    THtmlPaintIndexSpan& span = list.Nodes[size_t(n)];
    span = list.Nodes[size_t(2 * n)];
    Widen(span, list.Nodes[size_t(2 * n + 1)]);
  }
  return list;
}

}  // namespace

THtmlPaintItemIndex BuildPaintItemIndex(const QList<THtmlPaintItem>& AItems, const QList<THtmlPaintLayer>& ALayers)
{
  THtmlPaintItemIndex index;
  index.Built = true;
  index.ItemStorage = AItems.constData();
  index.ItemCount = AItems.size();
  index.Bounds.reserve(size_t(AItems.size()));
  index.LocalBounds.reserve(size_t(AItems.size()));
  for (const THtmlPaintItem& item : AItems) {
    const QRectF local = ComputePaintItemLocalBounds(item);
    index.LocalBounds.push_back(local);
    index.Bounds.push_back(item.HasTransform ? ComputePaintItemBounds(item) : local);
  }
  index.Layers.reserve(size_t(ALayers.size()));
  for (const THtmlPaintLayer& layer : ALayers) {
    // A group layer still gets an entry, so layer indexes stay aligned and the match check can
    // compare its list. Without nodes, a query on it returns at once.
    if (layer.IsGroupLayer) {
      index.Layers.emplace_back();
      index.Layers.back().Storage = layer.ItemIndexes.constData();
      index.Layers.back().Count = layer.ItemIndexes.size();
      continue;
    }
    const QList<int32_t>& items = layer.ItemIndexes;
    index.Layers.push_back(BuildList(index, items.size(), [&items](qsizetype p) { return items[p]; }));
    index.Layers.back().Storage = items.constData();
  }
  index.AllItems = BuildList(index, AItems.size(), [](qsizetype p) { return int32_t(p); });
  return index;
}

bool PaintItemIndexMatches(const THtmlPaintItemIndex& AIndex, const QList<THtmlPaintItem>& AItems,
                           const QList<THtmlPaintLayer>& ALayers)
{
  if (!AIndex.Built || AIndex.ItemStorage != AItems.constData() || AIndex.ItemCount != AItems.size() ||
      AIndex.Layers.size() != size_t(ALayers.size()))
    return false;
  for (qsizetype i = 0; i < ALayers.size(); ++i) {
    const QList<int32_t>& items = ALayers[i].ItemIndexes;
    const THtmlPaintIndexList& list = AIndex.Layers[size_t(i)];
    if (list.Storage != items.constData() || list.Count != items.size()) return false;
  }
  return true;
}
