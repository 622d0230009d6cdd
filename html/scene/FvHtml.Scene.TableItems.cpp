/*
 * Turns a run of table rows into one paint item and, for developers, lists the tables of a
 * finished scene. The item takes its geometry from the table solve and its fill, border, opacity,
 * effects and clip from the run's first row. The report walks paint items, finds cell ids by
 * parsing the same HTML again, and goes down into nested HTML by resolving it at its content
 * width, adding up offsets and depth on the way. A nesting context set on the thread before that
 * walk supplies the styles, width and viewport the nested scenes are resolved under. The JSON
 * writer builds a scene, collects its reports and writes them out line by line.
 */
#include "html/scene/FvHtml.Scene.TableItems.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Json.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.TableSolve.h"
#include "platform/rtl/FvRtl.Json.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The item, the last index and the reuse flag are reset before the first test, so a false return
// leaves ALastIndex at AIndex and nothing of an earlier call. AFlowBottom is written on success
// only.
bool BuildTableGroupItem(const QList<THtmlLayoutBlock>& ABlocks, int AIndex, float ATop, float ALeft, float AWidth,
                         float AOffset, float AOuterWidth, const THtmlTableGroupMetricsMap* ATableMetrics,
                         const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel, THtmlPaintItem& AItem,
                         int& ALastIndex, float& AFlowBottom, THtmlTableSolveReuse* AReuse)
{
  if (AReuse) AReuse->Reused = false;
  AItem = THtmlPaintItem();
  AItem.Opacity = 1;
  ALastIndex = AIndex;
  if (AIndex < 0 || AIndex >= ABlocks.size() || ABlocks[AIndex].Kind != mlbTableRow) return false;
  const THtmlLayoutBlock& First = ABlocks[AIndex];
  const bool Keyed = !First.TableKey.trimmed().isEmpty();
  int Last = AIndex;
  // The blank test trims the key, but this comparison does not: " a" and "a" are two runs. With
  // keys "T1", "t1", "T2" from index 4 on, Last stops at 5 and Rows holds two blocks. A blank key
  // never enters the loop, so its row stands alone.
  while (Keyed && Last + 1 < ABlocks.size() && ABlocks[Last + 1].Kind == mlbTableRow &&
         ABlocks[Last + 1].TableKey.compare(First.TableKey, Qt::CaseInsensitive) == 0)
    ++Last;
  const QList<THtmlLayoutBlock> Rows = ABlocks.mid(AIndex, Last - AIndex + 1);

  THtmlSolvedTableLayout Layout;
  SolveAutoTableLayout(Layout, Rows, ALeft, ATop, AWidth, AOffset, AOuterWidth, ATableMetrics, AViewport, AKernel,
                       AIndex, nullptr, true, AReuse);
  AItem.Kind = (Last > AIndex && Keyed) ? mpiTableGroup : mpiTableRow;
  ApplySolvedTableToPaintItem(AItem, Layout);
  AItem.SourceNodeId = First.SourceNodeId;
  AItem.FillColor = First.TableBackgroundColor;
  AItem.CornerRadius = First.TableBorderRadius;
  // A copy, since the loop below clamps the widths in place and the block must stay as it is.
  THtmlBorderSideWidths Bw = First.TableBorderSideWidths;
  AItem.StrokeEdges = THtmlBorderEdges();
  for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    // NaN, infinite and negative widths become 0 here, so their edge is not included and draws
    // nothing.
    Bw[E] = std::isfinite(Bw[E]) ? std::clamp(Bw[E], 0.0f, 1e7f) : 0.0f;  // hostile widths stay drawable
    if (Bw[E] > 0) AItem.StrokeEdges.Include(E);
  }
  // Widths of 1, 0, 2, 0 include the top and bottom edges and give a thickness of 2; the side
  // widths keep the 1 and the 2 apart.
  if (!AItem.StrokeEdges.IsEmpty()) {
    AItem.StrokeThickness = std::max({Bw[hbeTop], Bw[hbeRight], Bw[hbeBottom], Bw[hbeLeft]});
    AItem.StrokeSideWidths = Bw;
    AItem.StrokeSideColors = First.TableBorderSideColors;
    AItem.StrokeColor = First.TableBorderColor;
    AItem.StrokeDashed = First.TableBorderDashed;
  }
  // An opacity that is not finite counts as opaque, so a bad value does not hide the table; 1.5
  // becomes 1 and -1 becomes 0.
  AItem.Opacity = std::isfinite(First.Opacity) ? std::clamp(First.Opacity, 0.0f, 1.0f) : 1.0f;
  CopyBlockEffects(AItem, First);
  ApplyBlockClipPath(AItem, First);
  AFlowBottom = float(AItem.Rect.bottom());
  ALastIndex = Last;
  return true;
}

namespace {

// Node ids of one parse to their nodes, and the table rows of each table in document order.
class THtmlCellIdIndex {
public:
  // The index owns the tree, and the map points into it. The walk keeps its own stack, so deep
  // nesting does not use up the call stack; children are pushed in reverse to be visited in
  // document order. Nodes with id 0 are not indexed. AHtml must be the text the items' node ids
  // come from, or ids will name other nodes.
  explicit THtmlCellIdIndex(const QString& AHtml) : FRoot(ParseHtmlTree(AHtml))
  {
    std::vector<const THtmlNode*> Stack{FRoot.get()};
    while (!Stack.empty()) {
      const THtmlNode* N = Stack.back();
      Stack.pop_back();
      if (N->NodeId != 0) FNodes.insert(N->NodeId, N);
      for (auto It = N->Children.rbegin(); It != N->Children.rend(); ++It) Stack.push_back(It->get());
    }
  }

  // The id of cell ACellIndex of row ARow counted from the table row AFirstRowNode.
  QString CellId(uint64_t AFirstRowNode, int ARow, int ACellIndex) const
  {
    // An id the tree does not know, or one of an element other than tr, yields an empty string
    // instead of another cell's id.
    const THtmlNode* First = FNodes.value(AFirstRowNode);
    if (!First || !First->IsElement(u"tr")) return QString();
    const THtmlNode* Table = First->Parent;
    while (Table && !Table->IsElement(u"table")) Table = Table->Parent;
    if (!Table) return QString();
    // Direct rows and those of the table's sections go into one list in source order. Rows of
    // tables inside cells are not reached, because the search goes no deeper than a section's
    // children.
    std::vector<const THtmlNode*> Rows;
    for (const auto& C : Table->Children) {
      if (C->IsElement(u"tr")) Rows.push_back(C.get());
      else if (C->IsElement(u"thead") || C->IsElement(u"tbody") || C->IsElement(u"tfoot"))
        for (const auto& R : C->Children)
          if (R->IsElement(u"tr")) Rows.push_back(R.get());
    }
    const auto It = std::find(Rows.begin(), Rows.end(), First);
    // ARow counts from First, not from the top of the table: with five rows and First at position
    // 2, ARow may be 0 to 2, and 3 yields an empty string.
    if (It == Rows.end() || ARow < 0 || ARow >= Rows.end() - It) return QString();
    const THtmlNode* Row = *(It + ARow);
    // Only td and th advance K, so text between the cells does not shift the index.
    int K = 0;
    for (const auto& C : Row->Children) {
      if (!C->IsElement(u"td") && !C->IsElement(u"th")) continue;
      if (K++ == ACellIndex) return C->Attr(u"id");
    }
    return QString();
  }

private:
  // Must live as long as FNodes is read: the map holds plain pointers to nodes of this tree.
  std::unique_ptr<THtmlNode> FRoot;
  QHash<uint64_t, const THtmlNode*> FNodes;
};

// The position of cell ACell among the element cells of its row: the cells of the same row
// before it that are not continuations of a span from above.
int ElementCellIndex(const QList<THtmlPaintTableCellMeta>& ACells, qsizetype ACell)
{
  // A continuation has no element in this row's HTML, so it is not counted. With cells 0 (a
  // continuation), 1 and 2 in the row, cell 2 gets index 1, the second td of the source.
  const THtmlPaintTableCellMeta& M = ACells[ACell];
  int K = 0;
  for (const THtmlPaintTableCellMeta& O : ACells)
    if (O.RowIndex == M.RowIndex && O.CellIndex < M.CellIndex && !O.IsSpanContinuation) ++K;
  return K;
}

// Adds a table before the tables inside its cells. AHtml must be the source of AItems at this very
// level, which is why the recursion passes the fragment's own text along with the fragment's
// items. ADx and ADy place this level's origin in the document.
void CollectInto(QList<THtmlTableReport>& AOut, const QList<THtmlPaintItem>& AItems, const QString& AHtml,
                 const IHtmlSceneViewport* AViewport, float ADx, float ADy, int ADepth)
{
  const THtmlCellIdIndex Ids(AHtml);
  for (const THtmlPaintItem& I : AItems) {
    // A container's nested HTML (a layout table the builder made a container, say), resolved at
    // its content width as the nested painter resolves it.
    if (I.Kind == mpiContainer && !I.NestedHtml.trimmed().isEmpty() && ADepth + 1 < kHtmlNestedSceneDepthLimit) {
      const QRectF Content = PaintItemContentRect(I);
      // Written so that a NaN width is turned away too.
      if (!(Content.width() > 0)) continue;
      const THtmlSceneCacheEntry Scene = ResolveNestedScene(I.NestedHtml, float(Content.width()), AViewport);
      // A container raises the depth although it is no table itself: a table directly inside a
      // top-level container is reported with depth 1.
      CollectInto(AOut, Scene.Items, I.NestedHtml, AViewport, ADx + float(Content.left()), ADy + float(Content.top()),
                  ADepth + 1);
      continue;
    }
    if (I.Kind != mpiTableRow && I.Kind != mpiTableGroup) continue;
    THtmlTableReport T;
    T.Depth = ADepth;
    T.TableKey = I.TableKey;
    T.Rect = I.Rect.translated(ADx, ADy);
    T.ColumnWidths = I.TableColumnWidths;
    for (const QRectF& R : I.TableRowRects) T.RowHeights.append(float(R.height()));
    // The three lists are read side by side by cell number; the shortest one bounds the loop, so
    // lists of unequal length are not read past their end.
    const qsizetype N = std::min({I.TableCells.size(), I.CellItems.size(), I.CellRects.size()});
    std::vector<qsizetype> Shown;
    for (qsizetype C = 0; C < N; ++C) {
      const THtmlPaintTableCellMeta& M = I.TableCells[C];
      // A cell over two rows is reported once, with RowSpan 2, and its content is opened once, as
      // Shown skips the continuation too.
      if (M.IsSpanContinuation || I.CellItems[C].IsSpanContinuation) continue;
      THtmlTableCellReport R;
      R.Row = M.RowIndex;
      R.Column = M.ColumnIndex;
      R.RowSpan = M.RowSpan;
      R.ColSpan = M.ColSpan;
      R.Rect = I.CellRects[C].translated(ADx, ADy);
      // SourceNodeId is that of the run's first row, so the row index is an offset from that row,
      // as CellId expects.
      R.Id = Ids.CellId(I.SourceNodeId, M.RowIndex, ElementCellIndex(I.TableCells, C));
      T.Cells.append(R);
      Shown.push_back(C);
    }
    AOut.append(T);
    // At the last permitted depth a table is still reported, but its cells are no longer opened.
    if (ADepth + 1 >= kHtmlNestedSceneDepthLimit) continue;
    // Nested HTML of the cells, placed as the cell painter places it.
    const std::unique_ptr<IHtmlTableCellRenderContext> Context = CreateTableCellRenderContext(AViewport);
    if (!Context) continue;
    for (qsizetype C : Shown) {
      THtmlLayoutCell Cell = I.CellItems[C];  // the plan may adjust its copy
      // The item's own text for the cell comes first; the cell's Text stands in when that list is
      // shorter.
      const QString CellText = C < I.Cells.size() ? I.Cells[C] : Cell.Text;
      const THtmlCellPaintPlan Plan = PlanTableCellPaint(*Context, I.CellRects[C], CellText, Cell, I.TableCells[C],
                                                         int32_t(C), I.CellRects, I.TableCells, I.CellItems);
      THtmlPreparedTableCellContent Prepared;
      if (!LayoutCellContent(*Context, Cell, Plan.DisplayText, Plan.PaintRect, nullptr, Prepared)) continue;
      for (const THtmlCellContentFragment& F : Prepared.Fragments) {
        if (F.Kind != mcfNestedHtml || F.Text.trimmed().isEmpty() || !(F.Rect.width() > 0)) continue;
        const THtmlSceneCacheEntry Scene = ResolveNestedScene(F.Text, float(F.Rect.width()), AViewport);
        // Fragment rectangles are taken to be in the item's coordinates already, so only this
        // level's offset is added and not the cell's position.
        CollectInto(AOut, Scene.Items, F.Text, AViewport, ADx + float(F.Rect.left()), ADy + float(F.Rect.top()),
                    ADepth + 1);
      }
    }
  }
}

TFvJsonValue Num(double AValue) { return JsonRoundedNumber(AValue, 2); }

TFvJsonValue Numbers(const QList<float>& AValues)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (float V : AValues) A.Append(Num(V));
  return A;
}

void AddRect(TFvJsonValue& O, const QRectF& R)
{
  O.Add(QStringLiteral("x"), Num(R.x()));
  O.Add(QStringLiteral("y"), Num(R.y()));
  O.Add(QStringLiteral("w"), Num(R.width()));
  O.Add(QStringLiteral("h"), Num(R.height()));
}

}  // namespace

// At depth 0 the styles are read from the document itself. At a greater depth AHtml is a fragment,
// so the styles already on the thread are kept.
QList<THtmlTableReport> CollectSceneTableReports(const QList<THtmlPaintItem>& AItems, const QString& AHtml,
                                                 const IHtmlSceneViewport* AViewport, float ADx, float ADy, int ADepth)
{
  QList<THtmlTableReport> Out;
  // The nested scenes must be the ones the scene was built with, under the document's rules.
  const QString Styles = ADepth == 0 ? DocumentEmbeddedStyles(AHtml) : ThreadEmbeddedStyles();
  // Must stay alive until CollectInto returns, since nested scenes are resolved inside it. Width
  // and viewport are passed on as the thread has them.
  const THtmlNestingContextScope Nesting(Styles, ThreadCssWidth(), ThreadViewport());
  CollectInto(Out, AItems, AHtml, AViewport, ADx, ADy, ADepth);
  return Out;
}

// A width already set on the thread wins over AWidth for the nesting context, while the scene
// itself is laid out at AWidth. Each line ends in a line feed, the last one too; HTML without
// tables gives an empty array.
QByteArray HtmlTableCellsJsonLines(const QString& AHtml, float AWidth)
{
  // The reports re-resolve the nested scenes: their media queries at the page's width, as built.
  const THtmlNestingContextScope Nesting(ThreadEmbeddedStyles(), ThreadCssWidth() > 0 ? ThreadCssWidth() : AWidth, ThreadViewport());
  const THtmlPaintScene Scene = BuildHtmlPaintScene(AHtml, AWidth);
  QByteArray Out;
  for (const THtmlTableReport& T : CollectSceneTableReports(Scene.Items, AHtml)) {
    TFvJsonValue O = TFvJsonValue::Object();
    O.Add(QStringLiteral("depth"), TFvJsonValue::Number(int64_t(T.Depth)));
    O.Add(QStringLiteral("key"), TFvJsonValue::String(T.TableKey));
    AddRect(O, T.Rect);
    O.Add(QStringLiteral("columns"), Numbers(T.ColumnWidths));
    O.Add(QStringLiteral("rows"), Numbers(T.RowHeights));
    TFvJsonValue Cells = TFvJsonValue::Array();
    for (const THtmlTableCellReport& C : T.Cells) {
      TFvJsonValue Co = TFvJsonValue::Object();
      Co.Add(QStringLiteral("id"), TFvJsonValue::String(C.Id));
      Co.Add(QStringLiteral("row"), TFvJsonValue::Number(int64_t(C.Row)));
      Co.Add(QStringLiteral("col"), TFvJsonValue::Number(int64_t(C.Column)));
      Co.Add(QStringLiteral("rowSpan"), TFvJsonValue::Number(int64_t(C.RowSpan)));
      Co.Add(QStringLiteral("colSpan"), TFvJsonValue::Number(int64_t(C.ColSpan)));
      AddRect(Co, C.Rect);
      Cells.Append(std::move(Co));
    }
    O.Add(QStringLiteral("cells"), std::move(Cells));
    Out += FvJsonWrite(O);
    Out += '\n';
  }
  return Out;
}
