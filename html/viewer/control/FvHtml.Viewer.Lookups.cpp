/*
 * Walks a scene's paint items and answers lookups from the same laid-out pieces the painter uses:
 * a link at a point, the first link, the top of given nodes, and the node ids present. Each search
 * handles an item's own content and its cells, then recurses into nested documents through
 * TNestedLevel. A point enters a nested document by subtracting the placement's top-left corner,
 * while found positions come out by adding that corner to AOffset. Cell content goes through
 * PrepareCell and FragmentTokens, using a render context created at first need and shared by the
 * items of one level. The public link searches reset their outputs, so a false result leaves
 * nothing behind.
 */
#include "html/viewer/control/FvHtml.Viewer.Lookups.h"

#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Whitespace alone counts as empty, so an href of spaces is no link and a nested document of
// spaces is not resolved.
bool Blank(const QString& AText) { return AText.trimmed().isEmpty(); }

// Left and top edges inside, right and bottom outside.
bool Contains(const QRectF& ARect, const QPointF& APoint)
{
  // A point on the shared edge of two adjoining cells hits one of them: with cells at 0..100 and
  // 100..200, x = 100 belongs to the second. An empty rectangle contains no point.
  return APoint.x() >= ARect.left() && APoint.x() < ARect.right() && APoint.y() >= ARect.top() &&
         APoint.y() < ARect.bottom();
}

bool IsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

// One level of nested drawing: the same depth count, limit and fallback as the painter, so a
// search sees the document the painter draws. False beyond the limit.
class TNestedLevel {
public:
  TNestedLevel(const IHtmlSceneViewport* AViewport, const QString& AHtml, float AWidth)
  {
    // Read before FScope is set, so the value counts the enclosing levels and not this one.
    const int Depth = ThreadNestedDepth(hndkDraw);
    // Leaving here keeps FOk false and the item list empty. The negated comparison also turns away
    // a NaN width.
    if (Depth >= kHtmlNestedDrawDepthLimit || Blank(AHtml) || !(AWidth > 0)) return;
    const QString Html = Depth == kHtmlNestedDrawFallbackDepth ? BuildFallbackHtmlDocument(AHtml) : AHtml;
    // Set before the scene is resolved and held as long as this object, so both the build and a
    // recursive search through Items() run one level deeper. A caller must therefore keep the
    // object alive while it recurses.
    FScope.emplace(hndkDraw);
    // Narrow placements are widened before layout: a width of 10 becomes 24. If the source has
    // more than 2048 characters the floor is 40, so 30 stays 30 for a short document and becomes
    // 40 for a long one. The length tested is that of AHtml, not of the fallback document.
    float W = std::max(24.0f, AWidth);
    if (AHtml.size() > 2048 && W < 40) W = 40;
    FEntry = ResolveNestedScene(Html, W, AViewport);
    FOk = true;
  }
  bool Ok() const { return FOk; }
  const QList<THtmlPaintItem>& Items() const { return FEntry.Items; }

private:
  std::optional<THtmlNestedDepthScope> FScope;
  THtmlSceneCacheEntry FEntry;
  bool FOk = false;
};

// Where a container's nested document is drawn.
QRectF NestedPlacement(const THtmlPaintItem& AItem)
{
  // The top-left corner of the result is the origin of the nested document's coordinates, and its
  // width is the width the document is laid out at. Both must come from this one rectangle or hits
  // drift from what is drawn.
  return AlignRectVertically(PaintItemContentRect(AItem), AItem.NestedVisualHeight, AItem.VerticalAlign)
      .translated(0, AItem.NestedContentOffsetY);
}

QList<int32_t> CellOrder(const THtmlPaintItem& AItem)
{
  // The stored order is taken when its length matches the cells; otherwise the indexes 0, 1, 2 and
  // so on are sorted afresh. Entries of a stored order are not range-checked here, so the caller
  // checks each one.
  if (AItem.CellPaintOrder.size() == AItem.CellItems.size()) return AItem.CellPaintOrder;
  QList<int32_t> Order;
  Order.reserve(AItem.CellItems.size());
  for (int32_t I = 0; I < int32_t(AItem.CellItems.size()); ++I) Order.append(I);
  SortCellPaintOrder(AItem.CellItems, Order);
  return Order;
}

// The pieces of one cell as the painter places them.
struct TCellPieces {
  THtmlLayoutCell Cell;
  THtmlPreparedTableCellContent Prepared;
  bool RunsMeaningful = false;
};

// Plans and lays out one cell, filling APieces. AIndex must already be valid for CellItems; the
// other two arrays are checked here. False means there are no pieces to search, and the caller
// goes on without them.
bool PrepareCell(TViewerTableCellRenderContext& AContext, const THtmlPaintItem& AItem, qsizetype AIndex, TCellPieces& APieces)
{
  if (AIndex >= AItem.TableCells.size() || AIndex >= AItem.CellRects.size()) return false;
  APieces.Cell = AItem.CellItems[AIndex];
  // The item's own text list takes precedence; the cell's text serves when that list is shorter.
  const QString CellText = AIndex < AItem.Cells.size() ? AItem.Cells[AIndex] : APieces.Cell.Text;
  const THtmlCellPaintPlan Plan =
      PlanTableCellPaint(AContext, AItem.CellRects[AIndex], CellText, APieces.Cell, AItem.TableCells[AIndex],
                         int32_t(AIndex), AItem.CellRects, AItem.TableCells, AItem.CellItems);
  // A compact button yields no fragments, so the link searches pass over its inner content and
  // TargetTopInCell falls back to the cell's top.
  if (Plan.IsCompactButton) return false;
  QImage Bitmap;
  // The image is looked up in the cache alone. On a miss or a null image the layout gets a null
  // pointer and goes ahead without a bitmap.
  const bool HaveBitmap =
      !Blank(APieces.Cell.ImageUrl) && AContext.TryGetCachedBitmap(APieces.Cell.ImageUrl, Bitmap) && !Bitmap.isNull();
  if (!LayoutCellContent(AContext, APieces.Cell, Plan.DisplayText, Plan.PaintRect, HaveBitmap ? &Bitmap : nullptr,
                         APieces.Prepared))
    return false;
  APieces.RunsMeaningful = AContext.HasMeaningfulCellRuns(APieces.Cell.Runs);
  return true;
}

std::vector<THtmlTextLayoutToken> FragmentTokens(TViewerTableCellRenderContext& AContext, const TCellPieces& APieces,
                                                 const THtmlCellContentFragment& AFragment)
{
  // Without meaningful runs the fragment's text is wrapped in a plain run, so both sorts of cell
  // go through the same token builder. The builder also reports a total through its last argument,
  // which has no use here.
  const THtmlLayoutCell Source =
      APieces.RunsMeaningful ? APieces.Cell : CellWithPlainTextRun(AContext, APieces.Cell, AFragment.Text);
  float Total = 0;
  return AContext.BuildCellParagraphTokens(Source, AFragment.Rect, Total);
}

// ---- Link under a point ----

bool LinkAt(const IHtmlSceneViewport* AViewport, const QPointF& APoint, const QList<THtmlPaintItem>& AItems, QString& AHref,
            uint64_t& ANodeId);

bool LinkInNested(const IHtmlSceneViewport* AViewport, const QString& AHtml, const QRectF& APlaced, const QPointF& APoint,
                  QString& AHref, uint64_t& ANodeId)
{
  const TNestedLevel Level(AViewport, AHtml, float(APlaced.width()));
  // Moves the point into the nested document: a point at (130, 70) over a placement at (100, 50)
  // is looked up at (30, 20).
  return Level.Ok() && LinkAt(AViewport, APoint - APlaced.topLeft(), Level.Items(), AHref, ANodeId);
}

bool LinkInCell(const IHtmlSceneViewport* AViewport, std::unique_ptr<TViewerTableCellRenderContext>& AContext,
                const THtmlPaintItem& AItem, qsizetype AIndex, const QPointF& APoint, QString& AHref, uint64_t& ANodeId)
{
  const THtmlLayoutCell& Cell = AItem.CellItems[AIndex];
  // A link on the cell covers its whole rectangle and wins over links in its runs or nested
  // document, so no layout is needed.
  if (!Blank(Cell.LinkHref)) {
    AHref = Cell.LinkHref;
    ANodeId = LinkedCellNodeId(Cell);
    return true;
  }
  // The pointer is passed by reference, so a context made for this cell serves later cells of the
  // same level too.
  if (!AContext) AContext = std::make_unique<TViewerTableCellRenderContext>(AViewport);
  TCellPieces Pieces;
  if (!PrepareCell(*AContext, AItem, AIndex, Pieces)) return false;
  for (const THtmlCellContentFragment& F : Pieces.Prepared.Fragments) {
    if (F.Kind == mcfNestedHtml) {
      if (Contains(F.Rect, APoint) && LinkInNested(AViewport, F.Text, F.Rect, APoint, AHref, ANodeId)) return true;
    } else if (F.Kind != mcfImage) {
      for (const THtmlTextLayoutToken& T : FragmentTokens(*AContext, Pieces, F)) {
        if (Blank(T.LinkHref) || !Contains(T.Rect, APoint)) continue;
        AHref = T.LinkHref;
        ANodeId = T.SourceNodeId;
        return true;
      }
    }
  }
  return false;
}

bool LinkAt(const IHtmlSceneViewport* AViewport, const QPointF& APoint, const QList<THtmlPaintItem>& AItems, QString& AHref,
            uint64_t& ANodeId)
{
  std::unique_ptr<TViewerTableCellRenderContext> Context;  // one per level, made when needed
  // Goes backwards because later items are painted over earlier ones. An item under the point that
  // yields no link does not end the search, so a link lower down can still be found.
  for (qsizetype I = AItems.size() - 1; I >= 0; --I) {
    const THtmlPaintItem& Item = AItems[I];
    // The item's rectangle bounds the whole hit test: tokens, cells or nested content reaching
    // outside it are not hit.
    if (Item.VisibilityHidden || !Contains(Item.Rect, APoint)) continue;
    if (IsTableItem(Item) && !Item.CellItems.isEmpty()) {
      const QList<int32_t> Order = CellOrder(Item);
      for (qsizetype J = Order.size() - 1; J >= 0; --J) {
        const int32_t K = Order[J];
        // The order may come from the item itself, so each entry is checked against both arrays
        // before it is used as an index.
        if (K < 0 || K >= Item.CellItems.size() || K >= Item.CellRects.size()) continue;
        if (Item.CellItems[K].VisibilityHidden || !Contains(Item.CellRects[K], APoint)) continue;
        if (LinkInCell(AViewport, Context, Item, K, APoint, AHref, ANodeId)) return true;
      }
    }
    if (Item.Kind == mpiText) {
      for (const THtmlTextLayoutToken& T : Item.TextTokens) {
        if (Blank(T.LinkHref) || !Contains(T.Rect, APoint)) continue;
        AHref = T.LinkHref;
        ANodeId = T.SourceNodeId;
        return true;
      }
    }
    if (!Blank(Item.NestedHtml)) {
      // The hit area is the content rectangle, but coordinates come from the placement, which may
      // be shifted. If alignment puts the document at y = 100 and the offset is -40, its origin is
      // 60 and a point at y = 110 is looked up at 50.
      const QRectF Content = PaintItemContentRect(Item);
      if (Contains(Content, APoint) && LinkInNested(AViewport, Item.NestedHtml, NestedPlacement(Item), APoint, AHref, ANodeId))
        return true;
    }
    // The item's own link comes last, so a more specific link in its cells, text or nested
    // document wins.
    if (!Blank(Item.Url)) {
      AHref = Item.Url;
      ANodeId = Item.SourceNodeId;
      return true;
    }
  }
  return false;
}

// ---- First link ----

bool FirstLink(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems, const QPointF& AOffset,
               QString& AHref, uint64_t& ANodeId, QPointF& APoint)
{
  std::unique_ptr<TViewerTableCellRenderContext> Context;
  // Follows list order and ends at the first link. Within an item the order is text tokens, cells,
  // nested document and then the item's own link, so an inner link comes before the one enclosing
  // it.
  for (const THtmlPaintItem& Item : AItems) {
    if (Item.VisibilityHidden) continue;
    if (Item.Kind == mpiText) {
      for (const THtmlTextLayoutToken& T : Item.TextTokens) {
        if (Blank(T.LinkHref)) continue;
        AHref = T.LinkHref;
        ANodeId = T.SourceNodeId;
        APoint = T.Rect.center() + AOffset;
        return true;
      }
    }
    if (IsTableItem(Item)) {
      // The shorter length bounds the loop, since both arrays are indexed by K.
      const qsizetype Count = std::min(Item.CellItems.size(), Item.CellRects.size());
      for (qsizetype K = 0; K < Count; ++K) {
        const THtmlLayoutCell& Cell = Item.CellItems[K];
        if (Cell.VisibilityHidden) continue;
        if (!Blank(Cell.LinkHref)) {
          AHref = Cell.LinkHref;
          ANodeId = LinkedCellNodeId(Cell);
          APoint = Item.CellRects[K].center() + AOffset;
          return true;
        }
        // A cheap test that spares laying out cells without links. Nested markup counts as a
        // possible link, because its links are not known until it is resolved.
        bool HasLinkedRun = !Blank(Cell.NestedHtml);
        for (const THtmlLayoutRun& R : Cell.Runs) HasLinkedRun = HasLinkedRun || !Blank(R.LinkHref);
        if (!HasLinkedRun) continue;
        if (!Context) Context = std::make_unique<TViewerTableCellRenderContext>(AViewport);
        TCellPieces Pieces;
        if (!PrepareCell(*Context, Item, K, Pieces)) continue;
        for (const THtmlCellContentFragment& F : Pieces.Prepared.Fragments) {
          if (F.Kind == mcfNestedHtml) {
            const TNestedLevel Level(AViewport, F.Text, float(F.Rect.width()));
            // Offsets add up level by level: with AOffset (0, 200) and a fragment at (10, 20), the
            // nested items are reported from (10, 220).
            if (Level.Ok() && FirstLink(AViewport, Level.Items(), AOffset + F.Rect.topLeft(), AHref, ANodeId, APoint))
              return true;
          } else if (F.Kind != mcfImage) {
            for (const THtmlTextLayoutToken& T : FragmentTokens(*Context, Pieces, F)) {
              if (Blank(T.LinkHref)) continue;
              AHref = T.LinkHref;
              ANodeId = T.SourceNodeId;
              APoint = T.Rect.center() + AOffset;
              return true;
            }
          }
        }
      }
    }
    if (!Blank(Item.NestedHtml)) {
      const QRectF Placed = NestedPlacement(Item);
      const TNestedLevel Level(AViewport, Item.NestedHtml, float(Placed.width()));
      if (Level.Ok() && FirstLink(AViewport, Level.Items(), AOffset + Placed.topLeft(), AHref, ANodeId, APoint)) return true;
    }
    if (!Blank(Item.Url)) {
      AHref = Item.Url;
      ANodeId = Item.SourceNodeId;
      APoint = Item.Rect.center() + AOffset;
      return true;
    }
  }
  return false;
}

// ---- Fragment target ----

void Propose(bool& AFound, float& ATop, float AValue)
{
  // Keeps the smallest value. The first proposal is taken whatever ATop holds, so proposals of
  // 120, 80 and 200 leave 80.
  if (!AFound || AValue < ATop) ATop = AValue;
  AFound = true;
}

// Id 0 stands for no source node and does not match, even if the set contains it.
bool In(const QSet<uint64_t>& AIds, uint64_t AId) { return AId != 0 && AIds.contains(AId); }

void TargetTop(const IHtmlSceneViewport* AViewport, const QSet<uint64_t>& AIds, const QList<THtmlPaintItem>& AItems,
               const QPointF& AOffset, bool& AFound, float& ATop);

void TargetTopInNested(const IHtmlSceneViewport* AViewport, const QSet<uint64_t>& AIds, const QString& AHtml,
                       const QRectF& APlaced, const QPointF& AOffset, bool& AFound, float& ATop)
{
  const TNestedLevel Level(AViewport, AHtml, float(APlaced.width()));
  if (Level.Ok()) TargetTop(AViewport, AIds, Level.Items(), AOffset + APlaced.topLeft(), AFound, ATop);
}

// A cell that holds the target: the top of its matching pieces, else the cell's own top.
void TargetTopInCell(const IHtmlSceneViewport* AViewport, std::unique_ptr<TViewerTableCellRenderContext>& AContext,
                     const QSet<uint64_t>& AIds, const THtmlPaintItem& AItem, qsizetype AIndex, const QPointF& AOffset,
                     bool& AFound, float& ATop)
{
  const THtmlLayoutCell& Cell = AItem.CellItems[AIndex];
  bool RunMatch = false;
  for (const THtmlLayoutRun& R : Cell.Runs) RunMatch = RunMatch || In(AIds, R.SourceNodeId);
  // Without a matching run or nested markup the cell cannot hold the target, so the costly
  // preparation is skipped.
  if (!RunMatch && Blank(Cell.NestedHtml)) return;
  if (!AContext) AContext = std::make_unique<TViewerTableCellRenderContext>(AViewport);
  // The cell's result is kept apart from the search's. With AFound used directly, a hit in an
  // earlier item would hide that this cell found no piece and needs the fallback to its own top.
  bool Found = false;
  float Top = 0;
  TCellPieces Pieces;
  if (PrepareCell(*AContext, AItem, AIndex, Pieces)) {
    for (const THtmlCellContentFragment& F : Pieces.Prepared.Fragments) {
      if (F.Kind == mcfNestedHtml) {
        TargetTopInNested(AViewport, AIds, F.Text, F.Rect, AOffset, Found, Top);
      } else if (F.Kind != mcfImage && RunMatch) {
        for (const THtmlTextLayoutToken& T : FragmentTokens(*AContext, Pieces, F))
          if (In(AIds, T.SourceNodeId)) Propose(Found, Top, float(AOffset.y() + T.Rect.top()));
      }
    }
  }
  // A run can match while no token does, for instance when PrepareCell returned false; the cell's
  // top then stands in. Nested markup without a match proposes nothing.
  if (Found) Propose(AFound, ATop, Top);
  else if (RunMatch) Propose(AFound, ATop, float(AOffset.y() + AItem.CellRects[AIndex].top()));
}

void TargetTop(const IHtmlSceneViewport* AViewport, const QSet<uint64_t>& AIds, const QList<THtmlPaintItem>& AItems,
               const QPointF& AOffset, bool& AFound, float& ATop)
{
  std::unique_ptr<TViewerTableCellRenderContext> Context;
  for (const THtmlPaintItem& Item : AItems) {
    if (Item.VisibilityHidden) continue;
    // A match does not end the walk, since a token, a cell or a later item may lie higher.
    if (In(AIds, Item.SourceNodeId)) Propose(AFound, ATop, float(AOffset.y() + Item.Rect.top()));
    for (const THtmlTextLayoutToken& T : Item.TextTokens)
      if (In(AIds, T.SourceNodeId)) Propose(AFound, ATop, float(AOffset.y() + T.Rect.top()));
    const qsizetype Count = std::min(Item.CellItems.size(), Item.CellRects.size());
    for (qsizetype K = 0; K < Count; ++K)
      if (!Item.CellItems[K].VisibilityHidden) TargetTopInCell(AViewport, Context, AIds, Item, K, AOffset, AFound, ATop);
    if (!Blank(Item.NestedHtml)) TargetTopInNested(AViewport, AIds, Item.NestedHtml, NestedPlacement(Item), AOffset, AFound, ATop);
  }
}

void SceneIds(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems, QSet<uint64_t>& AIds)
{
  std::unique_ptr<TViewerTableCellRenderContext> Context;
  const auto Add = [&AIds](uint64_t AId) {
    if (AId != 0) AIds.insert(AId);
  };
  for (const THtmlPaintItem& Item : AItems) {
    if (Item.VisibilityHidden) continue;
    Add(Item.SourceNodeId);
    for (const THtmlTextLayoutToken& T : Item.TextTokens) Add(T.SourceNodeId);
    const qsizetype Count = std::min(Item.CellItems.size(), Item.CellRects.size());
    for (qsizetype K = 0; K < Count; ++K) {
      const THtmlLayoutCell& Cell = Item.CellItems[K];
      if (Cell.VisibilityHidden) continue;
      // Run ids are read straight from the cell, as TargetTopInCell matches on the same runs.
      // Layout is needed just for cells with nested markup.
      for (const THtmlLayoutRun& R : Cell.Runs) Add(R.SourceNodeId);
      if (Blank(Cell.NestedHtml)) continue;
      if (!Context) Context = std::make_unique<TViewerTableCellRenderContext>(AViewport);
      TCellPieces Pieces;
      if (!PrepareCell(*Context, Item, K, Pieces)) continue;
      for (const THtmlCellContentFragment& F : Pieces.Prepared.Fragments) {
        if (F.Kind != mcfNestedHtml) continue;
        const TNestedLevel Level(AViewport, F.Text, float(F.Rect.width()));
        if (Level.Ok()) SceneIds(AViewport, Level.Items(), AIds);
      }
    }
    if (!Blank(Item.NestedHtml)) {
      const TNestedLevel Level(AViewport, Item.NestedHtml, float(NestedPlacement(Item).width()));
      if (Level.Ok()) SceneIds(AViewport, Level.Items(), AIds);
    }
  }
}

}  // namespace

void CollectSceneSourceNodeIds(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems,
                               QSet<uint64_t>& AIds)
{
  // Ids are added to whatever AIds already holds, so calls for several scenes can share one set.
  SceneIds(AViewport, AItems, AIds);
}

uint64_t LinkedCellNodeId(const THtmlLayoutCell& ACell)
{
  // With runs of ids 0, 7 and 9 where the last carries the cell's link, the result is 9; if no run
  // with an id carries it, the second loop gives 7. The link comparison is case-sensitive.
  for (const THtmlLayoutRun& R : ACell.Runs)
    if (R.SourceNodeId != 0 && R.LinkHref == ACell.LinkHref) return R.SourceNodeId;
  for (const THtmlLayoutRun& R : ACell.Runs)
    if (R.SourceNodeId != 0) return R.SourceNodeId;
  return 0;
}

bool FindLinkAtPoint(const IHtmlSceneViewport* AViewport, const QPointF& APoint, const QList<THtmlPaintItem>& AItems,
                     QString& AHref, uint64_t& ANodeId)
{
  AHref.clear();
  ANodeId = 0;
  if (LinkAt(AViewport, APoint, AItems, AHref, ANodeId)) return true;
  // Cleared again so that a false result has empty outputs whatever the search wrote on its way.
  AHref.clear();
  ANodeId = 0;
  return false;
}

bool FindFirstLink(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems, const QPointF& AOffset,
                   QString& AHref, uint64_t& ANodeId, QPointF& APoint)
{
  AHref.clear();
  ANodeId = 0;
  APoint = QPointF(0, 0);
  if (FirstLink(AViewport, AItems, AOffset, AHref, ANodeId, APoint)) return true;
  AHref.clear();
  ANodeId = 0;
  APoint = QPointF(0, 0);
  return false;
}

bool FindFragmentTargetTop(const IHtmlSceneViewport* AViewport, const QSet<uint64_t>& ANodeIds,
                           const QList<THtmlPaintItem>& AItems, const QPointF& AOffset, float& ATop)
{
  ATop = 0;
  if (ANodeIds.isEmpty()) return false;
  // A separate flag is needed because 0 is also a valid top.
  bool Found = false;
  TargetTop(AViewport, ANodeIds, AItems, AOffset, Found, ATop);
  if (!Found) ATop = 0;
  return Found;
}
