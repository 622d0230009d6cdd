/*
 * Moves paint items to the place their positioned block asks for, then sorts a scene for painting.
 * The three placement functions work out a delta from the item's current Rect, pass it to
 * TranslateSceneGeometry so that the item's rectangles move together, and copy the block's z-index
 * and position kind onto the item. Since the paint order depends on those two values, placement
 * has to be finished before PrepareScenePaintOrder runs.
 */
#include "html/scene/FvHtml.Scene.Offsets.h"

#include "html/scene/FvHtml.Scene.ItemGeometry.h"

#include <cmath>
#include <vector>

namespace {

void TakePosition(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock)
{
  AItem.ZIndex = ABlock.ZIndex;
  AItem.PositionKind = ABlock.PositionKind;
}

// A NaN or infinite offset becomes no movement; added to a rectangle it would spoil the item's
// geometry for good.
float FiniteOr0(float AValue) { return std::isfinite(AValue) ? AValue : 0.0f; }

// Puts the items in the order of AOrder (new position i takes old item AOrder[i]) by following the
// permutation's cycles, so each large item moves about once and no second item array exists.
void PermuteItems(QList<THtmlPaintItem>& AItems, const QList<int32_t>& AOrder)
{
  std::vector<bool> done(AItems.size(), false);
  for (qsizetype start = 0; start < AItems.size(); ++start) {
    if (done[start] || AOrder[start] == start) {
      done[start] = true;
      continue;
    }
    // Lifting one item out leaves a gap that the rest of the cycle fills. With AOrder {2, 0, 1}:
    // item 0 is held, slot 0 takes item 2, slot 2 takes item 1, slot 1 gets the held item. AOrder
    // must be a true permutation of the same length, as a repeated index could keep the loop from
    // ever returning to start.
    THtmlPaintItem held = std::move(AItems[start]);
    qsizetype at = start;
    for (;;) {
      const qsizetype from = AOrder[at];
      done[at] = true;
      if (from == start) {
        AItems[at] = std::move(held);
        break;
      }
      AItems[at] = std::move(AItems[from]);
      at = from;
    }
  }
}

QList<int32_t> Identity(qsizetype ACount)
{
  QList<int32_t> out(ACount);
  for (qsizetype i = 0; i < ACount; ++i) out[i] = int32_t(i);
  return out;
}

}  // namespace

void TranslateSceneGeometry(THtmlPaintItem& AItem, float ADx, float ADy)
{
  if (ADx == 0 && ADy == 0) return;
  const QPointF d(ADx, ADy);
  AItem.Rect.translate(d);
  if (!AItem.ElementBounds.isNull()) AItem.ElementBounds.translate(d);
  for (QRectF& r : AItem.CellRects) r.translate(d);
  for (QRectF& r : AItem.TableRowRects) r.translate(d);
  for (THtmlTextLayoutToken& t : AItem.TextTokens) t.Rect.translate(d);
}

THtmlPositionKind ApplyRelativeOffset(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  const float dx = B.HasPositionLeft ? B.PositionLeftPx : B.HasPositionRight ? -B.PositionRightPx : 0.0f;
  const float dy = B.HasPositionTop ? B.PositionTopPx : B.HasPositionBottom ? -B.PositionBottomPx : 0.0f;
  TranslateSceneGeometry(AItem, FiniteOr0(dx), FiniteOr0(dy));
  TakePosition(AItem, B);
  return B.PositionKind;
}

void ApplyAbsolutePosition(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float AContainerWidth,
                           float AContainerHeight)
{
  const QRectF r = AItem.Rect;
  qreal x = r.left(), y = r.top();
  // Centring beats left, and left beats right; an axis with none of them keeps its position. An
  // item 100 wide with right 20 in a container 400 wide goes to x = 280.
  if (B.PositionCenterX) x = (AContainerWidth - r.width()) / 2;
  else if (B.HasPositionLeft) x = B.PositionLeftPx;
  else if (B.HasPositionRight) x = AContainerWidth - B.PositionRightPx - r.width();
  if (B.PositionCenterY) y = (AContainerHeight - r.height()) / 2;
  else if (B.HasPositionTop) y = B.PositionTopPx;
  else if (B.HasPositionBottom) y = AContainerHeight - B.PositionBottomPx - r.height();
  TranslateSceneGeometry(AItem, FiniteOr0(float(x - r.left())), FiniteOr0(float(y - r.top())));
  TakePosition(AItem, B);
}

bool TryCenterInSingleItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, const QList<THtmlPaintItem>& AContainerItems)
{
  if (AContainerItems.size() != 1 || !(B.PositionCenterX || B.PositionCenterY)) return false;
  const QRectF host = AContainerItems.front().Rect, r = AItem.Rect;
  // Written as negated comparisons so that a NaN size is refused too. Exactly half still passes:
  // 100 x 50 in a host of 200 x 100.
  if (!(r.width() <= host.width() * 0.5) || !(r.height() <= host.height() * 0.5)) return false;
  const qreal dx = B.PositionCenterX ? host.left() + (host.width() - r.width()) / 2 - r.left() : 0;
  const qreal dy = B.PositionCenterY ? host.top() + (host.height() - r.height()) / 2 - r.top() : 0;
  TranslateSceneGeometry(AItem, float(dx), float(dy));
  TakePosition(AItem, B);
  return true;
}

void PrepareScenePaintOrder(QList<THtmlPaintItem>& AItems)
{
  // The keys and an index permutation are sorted; the items move once, at the end.
  if (AItems.size() > 1) {
    // The keys stay in the items' old order and only the indexes are sorted, so keys[order[i]]
    // belongs to new position i.
    std::vector<THtmlPaintOrderKey> keys;
    keys.reserve(AItems.size());
    for (const THtmlPaintItem& item : AItems) keys.push_back(PaintItemOrderKey(item));
    QList<int32_t> order = Identity(AItems.size());
    SortIndexesByPaintOrderKey(keys, order);
    PermuteItems(AItems, order);
  }
  for (THtmlPaintItem& item : AItems) {
    // Rows and cells stay where they are stored; their paint order is a separate index list,
    // rebuilt here even when the scene has a single item.
    if (item.Kind != mpiTableRow && item.Kind != mpiTableGroup) continue;
    item.TableRowPaintOrder = Identity(item.TableRows.size());
    SortRowPaintOrder(item.TableRows, item.TableRowPaintOrder);
    item.CellPaintOrder = Identity(item.CellItems.size());
    SortCellPaintOrder(item.CellItems, item.CellPaintOrder);
  }
}

void PrepareScenePaintOrder(THtmlPaintScene& AScene) { PrepareScenePaintOrder(AScene.Items); }
