#include "html/scene/FvHtml.Scene.TableSolve.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/kernel/FvHtml.Kernel.TableCells.h"
#include "html/kernel/FvHtml.Kernel.TableRows.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.Signatures.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

float Fin(float V) { return std::isfinite(V) ? V : 0.0f; }
float Pos(float V) { return std::max(0.0f, Fin(V)); }
// Cells and rows of hostile input may declare infinite or absurd sizes; heights and widths that
// reach the geometry stay finite and below this.
constexpr float kMaxTableExtent = 1e7f;
float Extent(float V) { return std::min(Pos(V), kMaxTableExtent); }
void SanitizeExtents(QList<float>& AValues)
{
  for (float& V : AValues) V = Extent(V);
}

// A solve asks several times per cell: the view spares the trimmed copy.
bool Blank(const QString& S) { return HtmlTrimBlanksView(S).isEmpty(); }
bool Floats(const THtmlLayoutBlock& B) { return B.FloatKind == mfLeft || B.FloatKind == mfRight; }

// The cell heuristics come from the caller's flow context, else the shared one.
IHtmlTableCellFlowContext& Flow(IHtmlTableCellFlowContext* F) { return F ? *F : SharedTableCellFlowContext(); }

// Cell heights for the row solver: the kernel's cell content flow when a flow context is given
// (with the viewport's cached bitmap of the cell's image), else the viewer's height adapters.
class TSolveCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
public:
  TSolveCellHeightMeasure(const IHtmlSceneViewport* AViewport, IHtmlTableCellFlowContext* AFlow)
      : FAccess(AViewport), FFlow(AFlow), FViewer(AViewport), FViewerMeasure(AViewport)
  {
  }
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
  {
    if (FFlow) {
      if (!ACell.ImageUrl.isEmpty()) {
        QImage Bitmap;
        if (FAccess.TryGetCachedBitmap(ACell.ImageUrl, Bitmap) && !Bitmap.isNull())
          return Extent(MeasureCellFlowHeightWithBitmaps(*FFlow, ACell, ASpanWidth, &Bitmap));
      }
      return Extent(MeasureCellFlowHeight(*FFlow, ACell, ASpanWidth));
    }
    if (!FViewer) return Extent(FPlain.MeasureCellHeight(ACell, ASpanWidth));
    return Extent(FViewerMeasure.MeasureCellHeight(ACell, ASpanWidth));
  }

private:
  THtmlViewportImageAccess FAccess;
  IHtmlTableCellFlowContext* FFlow;
  const IHtmlSceneViewport* FViewer;
  TViewerTableCellHeightMeasure FViewerMeasure;
  TMeasuredTableCellHeightMeasure FPlain;
};

// Solves the rows at the columns: heights per row and the span adjustments.
void SolveRowHeights(const IHtmlSceneViewport* AViewport, IHtmlTableCellFlowContext* AFlow,
                     const QList<THtmlLayoutBlock>& ARows, const QList<float>& AColumns, float ASpacing,
                     QList<float>& AHeights, QList<THtmlPaintTableRowSpanAdjustment>& AAdjustments)
{
  TSolveCellHeightMeasure Measure(AViewport, AFlow);
  // The group pass signed these cells already where it ran.
  for (const THtmlLayoutBlock& R : ARows) HtmlPinSignedCells(R.CellItems);
  const float RowSpacing = ARows.isEmpty() ? ASpacing : TableRowSpacingOf(ARows.first());
  SolveTableRowHeights(Measure, ARows, AColumns, ASpacing, AHeights, AAdjustments, RowSpacing);
  while (AHeights.size() < ARows.size()) AHeights.append(0.0f);
  SanitizeExtents(AHeights);
}

float TableHeightFloor(const THtmlLayoutBlock& B) { return Extent(std::max(Fin(B.TableHeightPx), Fin(B.TableMinHeightPx))); }

bool HasPercentWidth(const THtmlLayoutBlock& B) { return B.WidthPercent > 0 || B.MinWidthPercent > 0 || B.MaxWidthPercent > 0; }

// The table's percentages resolved to AWidth, the table's width: they were taken of its container
// once, and taken of the table's own width again they would shrink it once more.
THtmlLayoutBlock WithPercentsResolved(const THtmlLayoutBlock& B, float AWidth)
{
  THtmlLayoutBlock R = B;
  if (R.WidthPercent > 0) {
    R.WidthPx = AWidth;
    R.WidthPercent = 0;
  }
  R.MinWidthPercent = 0;
  R.MaxWidthPercent = 0;
  return R;
}

// A content-box table's percentage gives its content box: its padding and border come around
// that width, still within its maximum (a border box already).
float WithContentBoxInset(const THtmlLayoutBlock& B, float APlacedWidth)
{
  if (!B.TableWidthContentBox || !(B.WidthPercent > 0)) return APlacedWidth;
  const float W = APlacedWidth + Extent(B.TablePaddingLeft) + Extent(B.TablePaddingRight) +
                  Extent(B.TableBorderSideWidths[hbeLeft]) + Extent(B.TableBorderSideWidths[hbeRight]);
  return B.MaxWidthPx > 0 ? std::max(APlacedWidth, std::min(W, B.MaxWidthPx)) : W;
}

// The kernel's fragment of an in-flow table is the table's width already.
bool KernelHoldsWidth(const THtmlLayoutBlock& B, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
  QRectF Border, Content;
  return !Floats(B) && TryGetBlockFragmentRects(AKernel, ABlockIndex, Border, Content) && Border.width() > 0;
}

struct TChrome {
  float Hc = 0, Vc = 0, ContentLeft = 0;
};

TChrome ChromeOf(const THtmlLayoutBlock& B, float ALeft)
{
  const float Sp = Extent(B.TableCellSpacing), Sv = Extent(TableRowSpacingOf(B));
  const THtmlBorderSideWidths& Bw = B.TableBorderSideWidths;
  TChrome C;
  C.Hc = Extent(B.TablePaddingLeft) + Extent(B.TablePaddingRight) + 2 * Sp + Extent(Bw[hbeLeft]) + Extent(Bw[hbeRight]);
  C.Vc = Extent(B.TablePaddingTop) + Extent(B.TablePaddingBottom) + 2 * Sv + Extent(Bw[hbeTop]) + Extent(Bw[hbeBottom]);
  C.ContentLeft = ALeft + Extent(B.TablePaddingLeft) + Sp + Extent(Bw[hbeLeft]);
  return C;
}

// A cell's minimum for growing its table; an image sized in percent gives way in browsers.
float CellContentMinimum(const QList<THtmlTableModelCell>& ACells, qsizetype AIndex)
{
  const THtmlLayoutCell& C = ACells[AIndex].Cell();
  if (C.ImageWidthPercent > 0 || C.ImageMaxWidthPercent > 0) return 0;
  // A nested table's minimum counts the widths its cells state, which give way as well.
  if (!Blank(C.NestedHtml) || C.ContentHtml.contains(QLatin1String("<table"), Qt::CaseInsensitive)) return 0;
  for (const THtmlLayoutRun& R : C.Runs)
    if (R.Kind == mlrImage && (R.ImageWidthPercent > 0 || R.ImageMaxWidthPercent > 0)) return 0;
  return Extent(CellMinContentWidth(ACells, AIndex));
}

// The sum of the columns' content minimums (words, images and the cells' chrome, not the widths
// cells state) and the spacing between them; spanning cells are left to the solver.
float ContentMinimumWidth(const THtmlTableModel& AModel, const THtmlLayoutBlock& B)
{
  QList<float> Least(std::clamp(AModel.ColumnCount, 0, kMaxKernelTableColumns), 0.0f);
  for (qsizetype I = 0; I < AModel.Cells.size(); ++I) {
    const THtmlTableModelCell& MC = AModel.Cells[I];
    if (MC.Cell().IsSpanContinuation || MC.Cell().ColSpan > 1 || MC.ColumnIndex < 0 || MC.ColumnIndex >= Least.size()) continue;
    Least[MC.ColumnIndex] = std::max(Least[MC.ColumnIndex], CellContentMinimum(AModel.Cells, I));
  }
  double Sum = 0;
  for (float V : Least) Sum += V;
  if (Least.size() > 1) Sum += double(Least.size() - 1) * Extent(B.TableCellSpacing);
  return Extent(float(Sum));
}

// Row rectangles from the table's top; every row as wide as AWidth from AContentLeft.
QList<QRectF> BuildRowRects(const QList<THtmlLayoutBlock>& ARows, const QList<float>& AHeights, float AContentLeft,
                            float AWidth, float AY)
{
  const THtmlLayoutBlock& B = ARows.first();
  const float Sp = Extent(TableRowSpacingOf(B));
  QList<QRectF> Rects;
  Rects.reserve(ARows.size());
  double Top = double(AY) + Extent(B.TableBorderSideWidths[hbeTop]) + Extent(B.TablePaddingTop) + Sp;
  for (int J = 0; J < ARows.size(); ++J) {
    const float Hj = J < AHeights.size() ? AHeights[J] : 0.0f;
    Rects.append(OffsetRowRect(QRectF(AContentLeft, Top, AWidth, Hj), ARows[J]));
    Top += double(Hj) + Sp;
  }
  return Rects;
}

float SumRows(const QList<float>& AHeights, float ASpacing)
{
  double S = 0;
  for (float H : AHeights) S += H;
  if (AHeights.size() > 1) S += double(AHeights.size() - 1) * ASpacing;
  return float(S);
}

void LogAutoTable(const THtmlLayoutBlock& B, const THtmlTableModel& AModel, const THtmlTableWidthMetrics& M, float U,
                  const QList<float>& AColumns)
{
  const QByteArray Key = B.TableKey.left(160).toUtf8();
  ComponentLog(QStringLiteral("MAILHTML"),
               QString::asprintf("auto-table metrics key=%s cols=%d min=%.2f intrinsic=%.2f soft=%.2f content=%.2f used=%.2f "
                                 "pref=%.2f solved=%s",
                                 Key.constData(), AModel.ColumnCount, double(M.GridMinWidth), double(M.IntrinsicPreferredWidth),
                                 double(M.SoftPreferredWidth), double(M.ContentPreferredWidth), double(M.UsedWidth),
                                 double(U), ColumnWidthsText(AColumns).toUtf8().constData()));
  for (const THtmlTableModelCell& MC : AModel.Cells) {
    const THtmlLayoutCell& C = MC.Cell();
    ComponentLog(QStringLiteral("MAILHTML"),
                 QString::asprintf("auto-table cell key=%s row=%d col=%d span=%d min=%.2f pref=%.2f widthPx=%.2f pct=%.2f "
                                   "text=\"%s\"",
                                   Key.constData(), MC.RowIndex, MC.ColumnIndex, C.ColSpan, double(CellMinContentWidth(C)),
                                   double(CellPreferredWidth(C)), double(C.WidthPx), double(C.WidthPercent),
                                   CellTextPreview(C).toUtf8().constData()));
  }
}

// The previous solve's row heights hold for the rows the edit left alone: the same columns at the
// same place, the same rows, no cell spanning rows (its height is shared out over them) and no
// stated table height (it is shared out over all rows).
bool ReusableRowHeights(const THtmlTableSolveReuse& AReuse, const QList<THtmlLayoutBlock>& ARows,
                        const THtmlTableModel& AModel, const QList<float>& AColumns, const QString& ASource, float AY,
                        float AStretch)
{
  const THtmlPaintItem* P = AReuse.Previous;
  const int32_t Added = AReuse.PreviousRows ? AReuse.AddedRows : 0;
  if (!P || Added < 0 || AReuse.EditedRow < 0 || AReuse.EditedRow + Added >= ARows.size() || AStretch > 0) return false;
  const THtmlPaintTableSolverTrace& Tr = P->TableSolverTrace;
  // Solved the same way (the one-column path measures its rows its own way).
  if (Tr.WidthSource != ASource || Tr.RowHeights.size() + Added != ARows.size() || !Tr.RowSpanAdjustments.isEmpty() ||
      P->TableColumnWidths != AColumns || P->TableRowRects.size() + Added != ARows.size() ||
      P->Rect.top() != double(AY))
    return false;
  for (const THtmlTableModelCell& MC : AModel.Cells)
    if (MC.Cell().RowSpan > 1 || MC.LastRowIndex != MC.RowIndex) return false;
  return true;
}

// The rows hold the very cell lists (not equal ones: the same) the group's model was built of
// or, for a cached model, whose metrics key found it.
bool SameCellLists(const QList<QList<THtmlLayoutCell>>& ASources, const QList<THtmlLayoutBlock>& ARows)
{
  if (ASources.size() != ARows.size()) return false;
  for (qsizetype R = 0; R < ARows.size(); ++R)
    if (ASources[R].constData() != ARows[R].CellItems.constData() || ASources[R].size() != ARows[R].CellItems.size())
      return false;
  return true;
}

bool SameRunsButNodeIds(const QList<THtmlLayoutRun>& A, const QList<THtmlLayoutRun>& B)
{
  if (A.size() != B.size()) return false;
  if (A.constData() == B.constData()) return true;
  for (qsizetype I = 0; I < A.size(); ++I) {
    if (A[I].SourceNodeId == B[I].SourceNodeId) {
      if (!(A[I] == B[I])) return false;
      continue;
    }
    THtmlLayoutRun Renumbered = B[I];
    Renumbered.SourceNodeId = A[I].SourceNodeId;
    if (!(A[I] == Renumbered)) return false;
  }
  return true;
}

// The same cell but for the node ids, which a renumbering of the rows changes.
bool SameCellButNodeIds(const THtmlLayoutCell& A, const THtmlLayoutCell& B)
{
  if (!SameRunsButNodeIds(A.Runs, B.Runs)) return false;
  // Rows before the edited one keep their ids: no copy to compare them (a table's worth of cells).
  const auto SameIds = [](const QList<THtmlLayoutRun>& X, const QList<THtmlLayoutRun>& Y) {
    if (X.constData() == Y.constData()) return true;
    for (qsizetype I = 0; I < X.size(); ++I)
      if (X[I].SourceNodeId != Y[I].SourceNodeId) return false;
    return true;
  };
  if (A.ImageSourceNodeId == B.ImageSourceNodeId && SameIds(A.Runs, B.Runs)) return A == B;
  THtmlLayoutCell Renumbered = B;
  Renumbered.Runs = A.Runs;
  Renumbered.ImageSourceNodeId = A.ImageSourceNodeId;
  return A == Renumbered;
}

// What a row's height reads of its block besides its cells.
bool SameRowButNodeIds(const THtmlLayoutBlock& A, const THtmlLayoutBlock& B)
{
  if (A.Kind != B.Kind || A.HeightPx != B.HeightPx || A.PaddingTop != B.PaddingTop ||
      A.PaddingBottom != B.PaddingBottom || A.HasMaxHeightPx != B.HasMaxHeightPx || A.MaxHeightPx != B.MaxHeightPx ||
      A.CellItems.size() != B.CellItems.size())
    return false;
  for (qsizetype C = 0; C < A.CellItems.size(); ++C)
    if (!SameCellButNodeIds(A.CellItems[C], B.CellItems[C])) return false;
  return true;
}

// The previous row of row ARow after a structural edit; -1 for the edited and the added rows.
int32_t PreviousRowOf(const THtmlTableSolveReuse& R, int32_t ARow)
{
  if (ARow < R.EditedRow) return ARow;
  if (ARow <= R.EditedRow + R.AddedRows) return -1;
  return ARow - R.AddedRows;
}

// After a structural edit: every row outside the edited ones is the previous one, node ids aside,
// between the same spacings.
bool PreviousRowsKept(const THtmlTableSolveReuse& R, const QList<THtmlLayoutBlock>& ARows)
{
  const QList<THtmlLayoutBlock>& Old = *R.PreviousRows;
  const qsizetype Count = ARows.size() - R.AddedRows;
  if (R.AddedRows < 0 || R.EditedRow < 0 || R.EditedRow >= Count || R.PreviousFirst < 0 ||
      R.PreviousFirst + Count > Old.size())
    return false;
  const THtmlLayoutBlock& A = Old[R.PreviousFirst];
  const THtmlLayoutBlock& B = ARows.first();
  if (A.TableCellSpacing != B.TableCellSpacing || TableRowSpacingOf(A) != TableRowSpacingOf(B)) return false;
  for (int32_t Row = 0; Row < ARows.size(); ++Row) {
    const int32_t Was = PreviousRowOf(R, Row);
    if (Was >= 0 && !SameRowButNodeIds(Old[R.PreviousFirst + Was], ARows[Row])) return false;
  }
  return true;
}

// The previous solve's content widths at the places of this model's cells: those past the edited
// row move down by the added rows and their cells.
QList<THtmlCellWidthsEntry> ShiftedCellWidths(const THtmlTableSolveReuse& R, const THtmlTableModel& AModel)
{
  QList<THtmlCellWidthsEntry> Entries = R.Previous->TableSolverTrace.CellWidths;
  if (!R.PreviousRows || R.AddedRows <= 0) return Entries;
  int32_t AddedCells = 0;
  for (const THtmlTableModelCell& MC : AModel.Cells)
    if (MC.RowIndex > R.EditedRow && MC.RowIndex <= R.EditedRow + R.AddedRows) ++AddedCells;
  for (THtmlCellWidthsEntry& E : Entries)
    if (E.Row > R.EditedRow) {
      E.Row += R.AddedRows;
      E.Cell += AddedCells;
    }
  return Entries;
}

bool BuildSolvedTableShiftedRowCells(THtmlSolvedTableLayout& L, const THtmlTableSolveReuse& R,
                                     IHtmlTableCellFlowContext* ACellFlow);

// The model's rows are the row blocks in their order: a row's index is its block's.
bool SameRowOrder(const THtmlTableModel& AModel, const QList<THtmlLayoutBlock>& ARows)
{
  if (AModel.Rows.size() != ARows.size()) return false;
  for (qsizetype R = 0; R < AModel.Rows.size(); ++R)
    if (AModel.Rows[R].RowIndex != R || AModel.Rows[R].SourceRowIndex != R) return false;
  return true;
}

}  // namespace

// ---- Automatic solve ----

bool IsCssAutoWidthTable(const THtmlLayoutBlock& B)
{
  // A pixel limit only caps that width; the offered width already holds it.
  return !B.TableLayoutFixed && !Floats(B) && !(B.WidthPx > 0) && !(B.WidthPercent > 0) && !(B.MaxWidthPercent > 0) &&
         !(B.MinWidthPx > 0) && !(B.MinWidthPercent > 0) && B.WidthIntrinsicSize.Kind == misNone;
}

bool ShouldFillPresentationTableWidth(const THtmlLayoutBlock& B, const THtmlTableModel& AModel,
                                      const THtmlTableWidthMetrics& M, float AF)
{
  if (!B.TableIsPresentation || B.TableLayoutFixed || Floats(B) || B.WidthPx > 0 || B.WidthPercent > 0) return false;
  if (AModel.ColumnCount < 2 || AModel.ColumnCount > 4 || !(AF > 0) || !(M.UsedWidth < 0.85f * AF)) return false;
  bool Wide = false, Padded = false;
  for (const THtmlTableModelCell& MC : AModel.Cells) {
    const THtmlLayoutCell& C = MC.Cell();
    if (C.IsSpanContinuation) continue;
    if (C.WidthPx >= 0.3f * AF || C.MinWidthPx >= 0.3f * AF) Wide = true;
    if (!(C.WidthPx > 0) && !(C.WidthPercent > 0) && C.PaddingLeft + C.PaddingRight >= 32 &&
        (!Blank(C.ContentHtml) || !Blank(C.NestedHtml)))
      Padded = true;
  }
  return Wide && Padded;
}

namespace {
bool SolveSingleColumn(const QList<THtmlLayoutBlock>& ARows, float AX, float AY, float AWidth, float AOuterLeft,
                       float AOuterWidth, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                       int32_t ABlockIndex, THtmlSolvedTableLayout& ALayout, IHtmlTableCellFlowContext* ACellFlow);
}  // namespace

void SolveAutoTableLayout(THtmlSolvedTableLayout& ALayout, const QList<THtmlLayoutBlock>& ARows, float AX, float AY,
                          float AWidth, float AOuterLeft, float AOuterWidth, const THtmlTableGroupMetricsMap* AGroupMetrics,
                          const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex,
                          IHtmlTableCellFlowContext* ACellFlow, bool ATryFastPath, THtmlTableSolveReuse* AReuse)
{
  if (AReuse) AReuse->Reused = false;
  const THtmlTableMeasureScope Memo;
  ALayout = THtmlSolvedTableLayout();
  if (ARows.isEmpty()) return;
  PrefetchTableRows(ARows);
  AX = Fin(AX);
  AY = Fin(AY);
  const float W = Extent(AWidth);
  AOuterWidth = Extent(AOuterWidth);
  // Where the fast path declines it leaves the model it built of these rows, the full solve's own.
  THtmlTableModel Built;
  bool HasBuilt = false;
  if (ATryFastPath) {
    if (SolveSingleColumn(ARows, AX, AY, W, AOuterLeft, AOuterWidth, AViewport, AKernel, ABlockIndex, ALayout, ACellFlow))
      return;
    Built = std::move(ALayout.TableModel);
    HasBuilt = !Built.Rows.isEmpty();
    ALayout = THtmlSolvedTableLayout();
  }

  const THtmlLayoutBlock& B = ARows.first();
  ALayout.TableRows = ARows;
  ALayout.TableCellSpacing = B.TableCellSpacing;
  ALayout.TableBorderCollapse = B.TableBorderCollapse;
  ALayout.TableKey = B.TableKey;

  float PlaceW = W;
  if (Floats(B) && (B.WidthPercent > 0 || B.MinWidthPercent > 0 || B.MaxWidthPercent > 0)) PlaceW = std::max(W, Fin(AOuterWidth));
  float PX = 0, PW = 0, PCW = 0;
  const bool Percent = HasPercentWidth(B);
  std::optional<THtmlLayoutBlock> Placed;
  if (Percent && KernelHoldsWidth(B, AKernel, ABlockIndex)) Placed = WithPercentsResolved(B, W);
  ResolveBlockInlinePlacement(Placed ? *Placed : B, AX, PlaceW, AKernel, ABlockIndex, PX, PW, PCW);
  PX = Fin(PX);
  PW = Extent(WithContentBoxInset(B, PW));

  const bool Fit = B.WidthIntrinsicSize.Kind == misFitContent;
  // A width the page states holds below 80 px too, as in CSS; the content's minimum still wins.
  const bool Stated = !Fit && (B.WidthPx > 0 || B.WidthPercent > 0);
  const float Floor = Stated ? 1.0f : 80.0f;
  float F = Fit ? std::max(80.0f, W) : std::max(Floor, PW);
  std::optional<THtmlLayoutBlock> Sized;
  if (Percent) Sized = WithPercentsResolved(B, F);
  const THtmlLayoutBlock& MB = Sized ? *Sized : B;
  THtmlTableGroupMetrics G;
  bool HasGroup = false;
  if (!Blank(B.TableKey) && AGroupMetrics) {
    const auto It = AGroupMetrics->constFind(B.TableKey);
    if (It != AGroupMetrics->constEnd()) {
      G = It.value();
      HasGroup = true;
      if (!G.Model.Rows.isEmpty()) {
        ALayout.TableModel = G.Model;
        // Its cells as the group measured them, in this solve's memo too.
        SeedCellWidths(ALayout.TableModel.Cells, G.CellWidths, -1);
      }
    }
  }
  // Built only where the group has no model: a table solve builds it once.
  if (!HasGroup || G.Model.Rows.isEmpty()) {
    ALayout.TableModel = HasBuilt ? std::move(Built) : BuildTableModel(ARows);
    ALayout.ModelCellsOfRows = true;
    ALayout.ModelCellsAreRows = true;
  } else {
    ALayout.ModelCellsOfRows = SameCellLists(G.ModelSources, ARows);
    ALayout.ModelCellsAreRows = ALayout.ModelCellsOfRows && G.ModelOfSources;
  }
  // After a structural edit nothing is taken over unless the other rows are the previous ones.
  const bool Structural = AReuse && AReuse->Previous && AReuse->PreviousRows;
  THtmlTableSolveReuse* const Caller = AReuse;
  if (Structural && !PreviousRowsKept(*AReuse, ARows)) AReuse = nullptr;
  // After an edit of one row's text the other cells are those the previous solve measured.
  if (AReuse && AReuse->Previous && AReuse->EditedRow >= 0 && SameRowOrder(ALayout.TableModel, ARows))
    SeedCellWidths(ALayout.TableModel.Cells, ShiftedCellWidths(*AReuse, ALayout.TableModel), AReuse->EditedRow);
  // Measured once, of the group's model where there is one.
  THtmlTableWidthMetrics M = ComputeViewerTableWidthMetrics(ALayout.TableModel, MB, F);
  // A stated width below 80 px still holds its columns' minimum and its chrome.
  if (Stated && !B.TableLayoutFixed) F = std::max(F, std::min(80.0f, M.MinimumWidth + ChromeOf(B, 0).Hc));
  // A width below the columns' minimum grows to that minimum and its chrome, overflowing the
  // container as browsers do; squeezing would break words. A table only its chrome overflows keeps
  // its width (mail image stacks). Without a pixel width only the content's minimum counts: a
  // cell's stated width gives way in browsers (mail columns wider than their container).
  // The columns' minimum leaves the table's chrome out; the one-column fast path counts it too.
  if (!B.TableLayoutFixed && M.MinimumWidth > F + 0.5f && W > F + 0.5f)
    F = std::min(W, std::max(M.MinimumWidth, M.GridMinWidth + ChromeOf(B, 0).Hc));
  // The content's minimum measures every cell: it is asked only where the columns' does not fit.
  const bool Short = !B.TableLayoutFixed && M.MinimumWidth > F + 0.5f;
  const float Least = !Short || B.WidthPx > 0 ? M.MinimumWidth
                                              : std::min(M.MinimumWidth, ContentMinimumWidth(ALayout.TableModel, B));
  const bool Grown = Short && Least > F + 0.5f;
  if (Grown) F = Least + ChromeOf(B, 0).Hc;
  // A fixed table narrower than its stated columns grows to hold them, as in CSS, even past the
  // offered width; squeezing would change widths the page states.
  if (B.TableLayoutFixed) {
    const THtmlColumnConstraints Stated = BuildColumnConstraints(
        SharedTableIntrinsicContext(), ALayout.TableModel, B.TableColumnMinHints, B.TableColumnMinPercentHints,
        B.TableColumnHints, B.TableColumnPercentHints, true, B.TableIsPresentation, F, kHtmlTableMeasureWidth);
    F = std::max(F, Extent(FixedLayoutColumnsWidth(Stated, Pos(B.TableCellSpacing)) + ChromeOf(B, 0).Hc));
  }

  const THtmlTableModel& Model = ALayout.TableModel;
  const float Pct = TablePercentCoverage(B);
  const bool LogOn = IsAutoWidthPresentationTable(B, Pct) && Model.ColumnCount >= 2 && Model.ColumnCount <= 6 &&
                     M.ContentPreferredWidth - M.GridMinWidth > 8;

  float P = ComputeTablePreferredWidth(B, M, G, HasGroup, F);
  if (HasGroup && !(P > 0) && G.PreferredWidth > 0) P = G.PreferredWidth;
  if (B.TableIsPresentation) P = std::max(P, std::min(F, 0.96f * M.UsedWidth));
  // A table without a width of its own is as wide as its columns' max-content widths, or the
  // offered width when they do not fit, as in CSS; the mail-tuned preference stopped a fifth of
  // the way from the minimum and wrapped text that fits (a plain table of 420 rows came out 3.5
  // times as tall as in a browser).
  const bool CssWidth = IsCssAutoWidthTable(B) && !ShouldFillPresentationTableWidth(B, Model, M, F);
  // Percent columns scale that width: each asks for a table its content fills at its percentage.
  if (CssWidth)
    P = std::max(M.MinimumWidth, M.PercentGridMaxWidth > 0 ? M.PercentGridMaxWidth : M.GridMaxWidth) + ChromeOf(B, 0).Hc;
  if (ShouldFillPresentationTableWidth(B, Model, M, F)) P = F;
  // A grown table takes all of its minimum; a preference clamped to the columns alone lost the chrome.
  const float U = Grown ? F : std::min(F, std::max(CssWidth ? 1.0f : Floor, Fin(P)));

  float T;
  if (B.FloatKind == mfRight)
    T = AX + std::max(0.0f, W - Fin(B.MarginRight) - U);
  else if (B.FloatKind == mfLeft)
    T = PX;
  else if (B.MarginLeftAuto && B.MarginRightAuto && Fit)
    T = AX + std::max(0.0f, (W - U) * 0.5f);
  else if (B.MarginLeftAuto && B.MarginRightAuto && U > PW + 0.5f)
    T = AX + std::max(0.0f, (W - U) * 0.5f);
  else if (B.MarginLeftAuto && B.MarginRightAuto)
    T = PX + std::max(0.0f, (PW - U) * 0.5f);
  else if (B.MarginLeftAuto)
    T = PX + std::max(0.0f, PW - U);
  else
    T = PX;

  const float Sp = Pos(B.TableCellSpacing);
  const TChrome Ch = ChromeOf(B, T);
  const float I = std::max(1.0f, U - Ch.Hc);

  QString Source = QStringLiteral("computed");
  const int32_t N = std::max(Model.ColumnCount, EffectiveTableColumnCount(B));
  QList<float> Columns, Seed;
  if (HasGroup && !G.ColumnWidths.isEmpty()) {
    const float S = SumPositiveWidths(G.ColumnWidths);
    const int K = int(G.ColumnWidths.size());
    const float Bu = std::max(1.0f, I - float(std::max(0, K - 1)) * Sp);
    const float Rel = std::fabs(S - Bu) / Bu;
    if (K == N && std::fabs(S - Bu) <= (B.TableIsPresentation ? 2.5f : 1.5f)) {
      Columns = G.ColumnWidths;
      Source = QStringLiteral("metrics-cached");
    } else if (K == N && S > 0 && Rel <= (B.TableIsPresentation ? 0.3f : 0.2f)) {
      Seed = ScaleColumnWidths(G.ColumnWidths, Bu);
      Source = QStringLiteral("metrics-seeded");
    }
  }
  if (Columns.isEmpty()) {
    // A table of CSS width has its columns fill it, as one with a width of its own does.
    Columns = ResolveViewerTableColumnWidths(Model, I, N, B.TableColumnHints, B.TableCellSpacing, B.TableLayoutFixed,
                                             B.TableIsPresentation, CssWidth || B.WidthPx > 0 || B.WidthPercent > 0);
    if (!Seed.isEmpty() && Seed.size() == Columns.size()) {
      Columns = BlendColumnWidths(Columns, Seed, 0.25f);
      Source = QStringLiteral("computed+seed");
    }
  }
  SanitizeExtents(Columns);
  if (LogOn && ComponentLogEnabled()) LogAutoTable(B, Model, M, U, Columns);
  // The content widths the columns took, kept for the next solve; taken now, as laying the cells
  // out may leave the model with cell lists the memo does not know.
  QList<THtmlCellWidthsEntry> Measured;
  if (SameRowOrder(Model, ARows)) Measured = MemoizedCellWidths(Model.Cells);

  QList<float> Heights;
  QList<THtmlPaintTableRowSpanAdjustment> Adjustments;
  const bool Reuse =
      AReuse && ReusableRowHeights(*AReuse, ARows, Model, Columns, Source, AY, TableHeightFloor(B) - Ch.Vc);
  if (Reuse) {
    // The edited rows alone: without spans a row's height is its own cells' and its own box's.
    const int32_t Added = Structural ? AReuse->AddedRows : 0;
    const QList<THtmlLayoutBlock> Edited = ARows.mid(AReuse->EditedRow, 1 + Added);
    QList<float> EditedHeights;
    SolveRowHeights(AViewport, ACellFlow, Edited, Columns, B.TableCellSpacing, EditedHeights, Adjustments);
    Heights = AReuse->Previous->TableSolverTrace.RowHeights;
    Heights.insert(AReuse->EditedRow + 1, Added, 0.0f);
    for (int32_t K = 0; K <= Added; ++K) Heights[AReuse->EditedRow + K] = EditedHeights[K];
  }
  // A row that changed its height moves the cells below it: the whole table is solved, unless
  // the other rows were shown to be the previous ones (their heights hold, their cells move).
  if (!Reuse || (!Structural && Heights != AReuse->Previous->TableSolverTrace.RowHeights)) {
    SolveRowHeights(AViewport, ACellFlow, ARows, Columns, B.TableCellSpacing, Heights, Adjustments);
    StretchRowHeights(std::max(0.0f, TableHeightFloor(B) - Ch.Vc), TableRowSpacingOf(B), Heights);
  }
  SanitizeExtents(Heights);

  const float Ht = std::max(SumRows(Heights, TableRowSpacingOf(B)) + Ch.Vc, TableHeightFloor(B));
  ALayout.Rect = QRectF(QPointF(T, AY), QPointF(T + U, AY + Ht));
  ALayout.TableColumnWidths = Columns;
  // Columns wider than the table (a nested table's minimum) widen its rows with them, as in browsers.
  const float Spread = SumPositiveWidths(Columns) + float(std::max<qsizetype>(0, Columns.size() - 1)) * Sp;
  ALayout.TableRowRects = BuildRowRects(ARows, Heights, Ch.ContentLeft, Spread > I + 0.5f ? Spread : I, AY);
  for (const QRectF& R : ALayout.TableRowRects) ALayout.Rect = ALayout.Rect.united(R);

  const bool SameRows = Reuse && !Structural && Heights == AReuse->Previous->TableSolverTrace.RowHeights &&
                        ALayout.TableRowRects == AReuse->Previous->TableRowRects;
  if (SameRows && BuildSolvedTableRowCells(ALayout, *AReuse->Previous, AReuse->EditedRow, ACellFlow))
    AReuse->Reused = true;
  else if (Reuse && Structural && BuildSolvedTableShiftedRowCells(ALayout, *AReuse, ACellFlow))
    Caller->Reused = true;
  else
    BuildSolvedTableCells(ALayout, ACellFlow);

  THtmlPaintTableSolverTrace& Tr = ALayout.SolverTrace;
  Tr.TableKey = B.TableKey;
  Tr.WidthSource = Source;
  Tr.AvailableWidth = W;
  Tr.EffectiveBlockWidth = PW;
  Tr.TableAvailableWidth = F;
  Tr.PreferredWidth = U;
  Tr.GridMinWidth = M.GridMinWidth;
  Tr.IntrinsicPreferredWidth = M.IntrinsicPreferredWidth;
  Tr.SoftPreferredWidth = M.SoftPreferredWidth;
  Tr.ContentPreferredWidth = M.ContentPreferredWidth;
  Tr.UsedWidth = SumPositiveWidths(Columns);
  Tr.UsedMeasuredHeights = AViewport == nullptr;
  Tr.RowHeights = Heights;
  Tr.RowSpanAdjustments = Adjustments;
  Tr.CellWidths = std::move(Measured);

  for (const QRectF& R : ALayout.CellRects) ALayout.Rect = ALayout.Rect.united(R);
}

void ApplySolvedTableToPaintItem(THtmlPaintItem& AItem, const THtmlSolvedTableLayout& ALayout)
{
  if (AItem.Kind != mpiTableRow && AItem.Kind != mpiTableGroup) return;
  AItem.Rect = ALayout.Rect;
  AItem.TableRows = BuildViewerPaintTableRows(ALayout.TableRows);
  AItem.TableRowRects = ALayout.TableRowRects;
  AItem.TableColumnWidths = ALayout.TableColumnWidths;
  AItem.TableCellSpacing = ALayout.TableCellSpacing;
  AItem.TableBorderCollapse = ALayout.TableBorderCollapse;
  AItem.TableKey = ALayout.TableKey;
  AItem.Cells = ALayout.Cells;
  AItem.CellItems = ALayout.CellItems;
  AItem.CellRects = ALayout.CellRects;
  AItem.TableCells = ALayout.TableCells;
  AItem.TableSolverTrace = ALayout.SolverTrace;
}

// ---- Single-column fast path ----

bool IsImageOnlyCell(const THtmlLayoutCell& C, IHtmlTableCellFlowContext* ACellFlow)
{
  return !Blank(C.ImageUrl) && Blank(C.LinkHref) && Blank(C.ContentHtml) && Blank(C.NestedHtml) &&
         Blank(C.BackgroundImageUrl) && C.BackgroundColor == 0 && !(C.BorderWidth > 0) && !(C.BorderRadius > 0) &&
         !C.HasShadow && !C.OverflowHidden && !C.VisibilityHidden && C.SectionKind == mlsNone &&
         !Flow(ACellFlow).HasMeaningfulCellRuns(C.Runs) && !HasMeaningfulWhitespaceNormalizedText(C.Text);
}

bool IsSingleColumnStackTable(const THtmlLayoutBlock& B, const THtmlTableModel& AModel, IHtmlTableCellFlowContext* ACellFlow)
{
  if (AModel.ColumnCount != 1 || AModel.Rows.isEmpty() || AModel.Cells.isEmpty()) return false;
  if (!Blank(B.BackgroundImageUrl) || B.HasShadow || B.SectionKind != mlsNone || B.OverflowHidden || B.VisibilityHidden)
    return false;
  if (!(B.TableIsPresentation || B.WidthPx > 0 || B.WidthPercent >= 90 || (B.MarginLeftAuto && B.MarginRightAuto)))
    return false;
  const bool Sized = B.WidthPx > 0 || B.WidthPercent > 0 || B.MaxWidthPx > 0 || B.MaxWidthPercent > 0;
  QList<int> PerRow(AModel.Rows.size(), 0);
  for (const THtmlTableModelCell& MC : AModel.Cells) {
    const THtmlLayoutCell& C = MC.Cell();
    if (MC.ColumnIndex != 0 || C.ColSpan > 1 || C.RowSpan > 1 || C.IsSpanContinuation || MC.LastRowIndex != MC.RowIndex ||
        MC.RowIndex < 0 || MC.RowIndex >= AModel.Rows.size())
      return false;
    if (!Sized) {
      if (!Blank(Flow(ACellFlow).GetCellStructuredHtml(C)) || !Blank(C.ContentHtml) || !Blank(C.NestedHtml) ||
          !Blank(C.BackgroundImageUrl))
        return false;
      const bool Spacer = Flow(ACellFlow).IsExplicitSpacerCell(C);
      if (!Spacer && !IsImageOnlyCell(C, ACellFlow)) return false;
    }
    ++PerRow[MC.RowIndex];
  }
  for (int Count : PerRow)
    if (Count != 1) return false;
  return true;
}

float MaxNaturalImageCellWidth(const THtmlTableModel& AModel)
{
  float Best = 0;
  for (const THtmlTableModelCell& MC : AModel.Cells) {
    const THtmlLayoutCell& C = MC.Cell();
    if (Blank(C.ImageUrl) || C.ImageWidth > 0 || C.ImageWidthPercent > 0 || C.ImageMaxWidthPx > 0 ||
        C.ImageMaxWidthPercent > 0 || C.OverflowHidden)
      continue;
    float Wn = 0, Hn = 0;
    ResolveInlineImageDimensions(C.ImageUrl, C.ImageWidth, C.ImageHeight, Wn, Hn);
    if (!(Wn > 0) || !(Hn > 0)) continue;
    if (std::fabs(Wn - 16) <= 0.01f && std::fabs(Hn - 16) <= 0.01f) continue;
    Best = std::max(Best, std::min(kHtmlTableMeasureWidth, Wn + Fin(CellHorizontalChrome(C))));
  }
  return Best;
}

bool HasFullWidthCellHtml(const THtmlTableModel& AModel, IHtmlTableCellFlowContext* ACellFlow)
{
  static const QString kMarkers[] = {QStringLiteral("width=\"100%\""), QStringLiteral("width='100%'"),
                                     QStringLiteral("width=100%"), QStringLiteral("width:100%")};
  for (const THtmlTableModelCell& MC : AModel.Cells) {
    QString Html = Flow(ACellFlow).GetCellStructuredHtml(MC.Cell()).toLower();
    if (Html.isEmpty()) continue;
    Html.remove(u' ');
    Html.remove(u'\t');
    Html.remove(u'\n');
    Html.remove(u'\r');
    for (const QString& M : kMarkers)
      if (Html.contains(M)) return true;
  }
  return false;
}

namespace {

// The widest pixel width a table nested in a cell keeps under the page's style rules, with the
// cell's insets: it holds in browsers, as in the full solve's cell minimum.
float NestedTableKeptWidth(const THtmlTableModel& AModel, IHtmlTableCellFlowContext* ACellFlow)
{
  float Most = 0;
  for (const THtmlTableModelCell& MC : AModel.Cells) {
    const THtmlLayoutCell& C = MC.Cell();
    if (Blank(C.NestedHtml) && !C.ContentHtml.contains(QLatin1String("<table"), Qt::CaseInsensitive)) continue;
    const QString Html = Flow(ACellFlow).GetCellStructuredHtml(C);
    if (Blank(Html)) continue;
    const float T =
        NestedHtmlStatedTableWidth(PrepareNestedHtmlWithEmbeddedStyles(Flow(ACellFlow).BuildCellInheritedNestedHtml(C, Html)));
    if (T > 0) Most = std::max(Most, Extent(T + CellHorizontalChrome(C)));
  }
  return Most;
}

// The fast path. Where it declines, ALayout holds nothing but the model of ARows (none for no rows
// or more than one column: the full solve may take the group's).
bool SolveSingleColumn(const QList<THtmlLayoutBlock>& ARows, float AX, float AY, float AWidth, float AOuterLeft,
                       float AOuterWidth, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                       int32_t ABlockIndex, THtmlSolvedTableLayout& ALayout, IHtmlTableCellFlowContext* ACellFlow)
{
  ALayout = THtmlSolvedTableLayout();
  if (ARows.isEmpty()) return false;
  AX = Fin(AX);
  AY = Fin(AY);
  const float W = Extent(AWidth);
  AOuterWidth = Extent(AOuterWidth);
  const THtmlLayoutBlock& B = ARows.first();
  ALayout.TableRows = ARows;
  if (TableModelColumnCount(ARows) != 1) return false;
  ALayout.TableModel = BuildTableModel(ARows);
  ALayout.ModelCellsOfRows = true;
  ALayout.ModelCellsAreRows = true;
  if (!IsSingleColumnStackTable(B, ALayout.TableModel, ACellFlow)) return false;
  const THtmlTableModel& Model = ALayout.TableModel;

  float PX = 0, PW = 0, PCW = 0;
  std::optional<THtmlLayoutBlock> Placed;
  if (HasPercentWidth(B) && KernelHoldsWidth(B, AKernel, ABlockIndex)) Placed = WithPercentsResolved(B, W);
  ResolveBlockInlinePlacement(Placed ? *Placed : B, AX, W, AKernel, ABlockIndex, PX, PW, PCW);
  PX = Fin(PX);
  PW = Extent(WithContentBoxInset(B, PW));

  // A width of the table's own holds however narrow (an icon's 16 px table); else a floor.
  const float Fl = std::max(B.WidthPx > 0 ? 1.0f : B.TableIsPresentation ? 24.0f : 80.0f, PW);
  float Wt = Fl, Iw = 0;
  const float Mi = MaxNaturalImageCellWidth(Model);
  if (Wt < Mi) {
    Wt = Mi;
    Iw = Mi;
  }
  const bool SomeAuto = B.MarginLeftAuto || B.MarginRightAuto;
  if (B.TableIsPresentation && !(B.WidthPx > 0) && !(B.WidthPercent > 0) && (SomeAuto || Floats(B)) &&
      ((!(B.MaxWidthPx > 0) && !(B.MaxWidthPercent > 0)) ||
       (TablePercentCoverage(B) < 0.6f && !HasFullWidthCellHtml(Model, ACellFlow)))) {
    const THtmlTableWidthMetrics M = ComputeViewerTableWidthMetrics(Model, B, std::max(Fl, W));
    Iw = ComputeTablePreferredWidth(B, M, THtmlTableGroupMetrics(), false, Fl);
    if (M.GridMaxWidth > 0) Iw = std::min(Iw, std::max(M.MinimumWidth, M.GridMaxWidth));
    if (Iw > 0) {
      const float Low = std::max(24.0f, M.MinimumWidth);
      const float High = std::max({24.0f, M.MinimumWidth, Fl});
      Wt = Iw < Low ? Low : (Iw > High ? High : Iw);
    }
  }
  // As in the full solve: a column whose minimum exceeds the width grows the table past it.
  if (!B.TableLayoutFixed) {
    float Least = 0;
    for (qsizetype I = 0; I < Model.Cells.size(); ++I) Least = std::max(Least, CellContentMinimum(Model.Cells, I));
    // Nested tables are left out of that minimum but for the width the page keeps them at.
    Least = std::max(Least, NestedTableKeptWidth(Model, ACellFlow));
    if (Least > Wt + 0.5f) Wt = Least + ChromeOf(B, 0).Hc;
  }

  float BX = AX, BW = W, BR = Fin(B.MarginRight);
  if (Wt > W + 0.5f) {
    BX = Fin(AOuterLeft) + Pos(B.MarginLeft);
    BW = std::max(W, Fin(AOuterWidth) - Pos(B.MarginLeft) - Pos(B.MarginRight));
    BR = 0;
  }
  const bool Aligned = B.TableIsPresentation && !Floats(B) && !B.MarginLeftAuto && !B.MarginRightAuto &&
                       (B.WidthPx > 0 || B.WidthPercent > 0 || B.MinWidthPx > 0 || B.MinWidthPercent > 0 ||
                        B.MaxWidthPx > 0 || B.MaxWidthPercent > 0);
  float T;
  if (B.FloatKind == mfRight)
    T = BX + std::max(0.0f, BW - BR - Wt);
  else if (B.FloatKind == mfLeft)
    T = PX;
  else if (B.MarginLeftAuto && B.MarginRightAuto)
    T = BX + std::max(0.0f, (BW - Wt) * 0.5f);
  else if (B.MarginLeftAuto)
    T = BX + std::max(0.0f, BW - BR - Wt);
  else if (Aligned && B.TextAlign == mtaCenter)
    T = BX + std::max(0.0f, (BW - Wt) * 0.5f);
  else if (Aligned && B.TextAlign == mtaRight)
    T = BX + std::max(0.0f, BW - Wt);
  else
    T = PX;

  const TChrome Ch = ChromeOf(B, T);
  const float C = std::max(1.0f, Wt - Ch.Hc);
  ALayout.TableCellSpacing = B.TableCellSpacing;
  ALayout.TableBorderCollapse = B.TableBorderCollapse;
  ALayout.TableKey = B.TableKey;
  ALayout.TableColumnWidths = {C};

  QList<float> Heights(ARows.size(), 0.0f);
  TSolveCellHeightMeasure Measure(AViewport, ACellFlow);
  for (const THtmlTableModelCell& MC : Model.Cells) {
    if (MC.RowIndex < 0 || MC.RowIndex >= Heights.size()) continue;
    Heights[MC.RowIndex] = std::max(Heights[MC.RowIndex], Fin(Measure.MeasureCellHeight(MC.Cell(), C)));
  }
  StretchRowHeights(std::max(0.0f, TableHeightFloor(B) - Ch.Vc), TableRowSpacingOf(B), Heights);
  SanitizeExtents(Heights);
  const float Ht = std::max(SumRows(Heights, TableRowSpacingOf(B)) + Ch.Vc, TableHeightFloor(B));
  ALayout.Rect = QRectF(QPointF(T, AY), QPointF(T + Wt, AY + Ht));
  ALayout.TableRowRects = BuildRowRects(ARows, Heights, Ch.ContentLeft, C, AY);

  BuildSolvedTableCells(ALayout, ACellFlow);

  THtmlPaintTableSolverTrace& Tr = ALayout.SolverTrace;
  Tr.TableKey = B.TableKey;
  Tr.WidthSource = Iw > Fl + 8 ? QStringLiteral("single-column-fast-path-intrinsic") : QStringLiteral("single-column-fast-path");
  Tr.AvailableWidth = W;
  Tr.EffectiveBlockWidth = PW;
  Tr.TableAvailableWidth = std::max(Fl, Wt);
  Tr.PreferredWidth = Tr.GridMinWidth = Tr.IntrinsicPreferredWidth = Tr.SoftPreferredWidth = Tr.ContentPreferredWidth =
      Tr.UsedWidth = Wt;
  Tr.UsedMeasuredHeights = AViewport == nullptr;
  Tr.RowHeights = Heights;
  return true;
}

}  // namespace

bool TrySolveSingleColumnTable(const QList<THtmlLayoutBlock>& ARows, float AX, float AY, float AWidth, float AOuterLeft,
                               float AOuterWidth, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                               int32_t ABlockIndex, THtmlSolvedTableLayout& ALayout, IHtmlTableCellFlowContext* ACellFlow)
{
  if (SolveSingleColumn(ARows, AX, AY, AWidth, AOuterLeft, AOuterWidth, AViewport, AKernel, ABlockIndex, ALayout, ACellFlow))
    return true;
  ALayout = THtmlSolvedTableLayout();
  return false;
}

// ---- Solved cells ----

QRectF OffsetRelativeCellRect(const QRectF& ARect, const THtmlLayoutCell& C)
{
  if (C.PositionKind != mpRelative) return ARect;
  const float Dx = C.HasPositionLeft ? Fin(C.PositionLeftPx) : (C.HasPositionRight ? -Fin(C.PositionRightPx) : 0.0f);
  const float Dy = C.HasPositionTop ? Fin(C.PositionTopPx) : (C.HasPositionBottom ? -Fin(C.PositionBottomPx) : 0.0f);
  return ARect.translated(Dx, Dy);
}

bool MeasureCellTextClip(const THtmlLayoutCell& C, const QString& AText, const QRectF& ARect, bool& AClipped,
                         THtmlTextLayoutBreakToken& ABreakToken, IHtmlTableCellFlowContext* ACellFlow)
{
  AClipped = false;
  ABreakToken = THtmlTextLayoutBreakToken();
  // Only a fixed height or a hidden overflow can clip: most cells have neither, and are done
  // before their texts are read.
  if (!(C.HeightPx > 0) && !C.OverflowHidden) return false;
  if (!(ARect.width() > 0) || !(ARect.height() > 0) || !Blank(C.ImageUrl) || !Blank(C.NestedHtml) || !Blank(C.ContentHtml))
    return false;
  float Limit = 0;
  if (C.HeightPx > 0)
    Limit = std::max(0.0f, Fin(C.HeightPx) - Fin(C.PaddingTop) - Fin(C.PaddingBottom));
  else if (C.OverflowHidden)
    Limit = std::max(0.0f, float(ARect.height()) - Fin(C.PaddingTop) - Fin(C.PaddingBottom));
  if (!(Limit > 0)) return false;
  const QRectF Box(QPointF(ARect.left() + Fin(C.PaddingLeft), ARect.top() + Fin(C.PaddingTop)),
                   QPointF(ARect.right() - Fin(C.PaddingRight), ARect.top() + Fin(C.PaddingTop) + 10000));
  if (!(Box.width() > 0)) return false;

  std::vector<THtmlParagraph> Paragraphs;
  if (Flow(ACellFlow).HasMeaningfulCellRuns(C.Runs)) {
    Paragraphs = BuildParagraphsFromRuns(C.Runs);
  } else {
    const QString Text = HtmlTrimBlanks(AText);
    if (!HasMeaningfulWhitespaceNormalizedText(Text)) return false;
    Paragraphs = BuildParagraphsFromRun(Flow(ACellFlow).BuildPlainCellTextRun(C, Text));
  }
  if (Paragraphs.empty()) return false;

  THtmlLineLayoutParams P;
  P.Bounds = Box;
  P.DefaultFontSize = C.FontSize > 0 ? C.FontSize : 13;
  P.DefaultFontFamily = C.FontFamily;
  P.DefaultFontColor = C.FontColor;
  P.TextAlign = C.Align;
  P.TextIndent = Fin(C.TextIndent);
  P.DefaultLineHeight = Pos(C.LineHeight);
  P.NormalLineStrut = C.FontSize > 0 && !C.FontFromRuns;
  P.QuirkyLineStrut = !C.StandardsMode;
  P.MaxHeight = Limit;
  const THtmlLineLayoutResult R = LayoutParagraphLinesWithSharedMetrics(Paragraphs, P);
  AClipped = R.Truncated;
  if (AClipped) ABreakToken = R.BreakToken;
  return AClipped;
}

namespace {

// The row's own cell where it signs as ACell (the model cell with its percentages resolved)
// measures: the row heights signed that one, pinned.
// AResolved: CellPaddingPercentsResolved(MC.Cell(), the cell's span width).
const THtmlLayoutCell& MeasuredCell(const THtmlSolvedTableLayout& L, const THtmlTableModelCell& MC,
                                    const THtmlLayoutCell& ACell, bool AResolved)
{
  if (!L.ModelCellsOfRows || !AResolved) return ACell;
  const QList<THtmlLayoutCell>& Row = L.TableRows[MC.RowIndex].CellItems;
  return MC.CellIndex >= 0 && MC.CellIndex < Row.size() ? Row[MC.CellIndex] : ACell;
}

// A shared list's header (its reference count) stands just before its data.
template <class T> void Prefetch(const T& AShared)
{
  if (const auto* Data = AShared.constData(); Data && !AShared.isEmpty())
    __builtin_prefetch(reinterpret_cast<const char*>(Data) - sizeof(QArrayData), 1);
}

// Asks for the blocks a copy of the model cell writes the reference counts of, and its paint
// signature: fetched a few cells ahead, the copies of a table's cells do not wait for memory one
// after another.
void PrefetchCellBlocks(const THtmlTableModelCell& MC, bool APinned)
{
  const THtmlLayoutCell& C = MC.Cell();
  if (APinned) PrefetchPinnedCellPaintSignature(C, MC.CellText());
  Prefetch(C.Text);
  Prefetch(C.Runs);
  Prefetch(C.FontFamily);
  Prefetch(C.LinkHref);
  Prefetch(C.ImageUrl);
  Prefetch(MC.CellText());
}

// HtmlTrimBlanks(AText).left(160): the text itself where it is that already (most cells), without
// the two copies.
QString Snippet(const QString& AText)
{
  const QStringView T = HtmlTrimBlanksView(AText).left(160);
  return T.size() == AText.size() ? AText : T.toString();
}

// Where a cell of the model goes: its columns' width and its box before its own offsets.
struct TCellPlace {
  float SpanWidth = 0;
  QRectF Box;
};

// Cells of the solved rows and columns, in model order; ATake answers for each cell that is laid
// out whether it is taken from elsewhere (true, having appended it) instead of built here, and
// may name a previous cell whose clip, signature and snippet this one has (AKnown).
template <typename TTake>
bool BuildCellsOfLayout(THtmlSolvedTableLayout& L, IHtmlTableCellFlowContext* ACellFlow, TTake ATake)
{
  L.Cells.clear();
  L.CellItems.clear();
  L.CellRects.clear();
  L.TableCells.clear();
  if (L.TableRows.isEmpty() || L.TableRowRects.isEmpty() || L.TableColumnWidths.isEmpty()) return true;
  const qsizetype N = L.TableModel.Cells.size();
  L.Cells.reserve(N);
  L.CellItems.reserve(N);
  L.CellRects.reserve(N);
  L.TableCells.reserve(N);
  const float Sp = L.TableCellSpacing;
  const QList<float>& Cols = L.TableColumnWidths;
  // Left edges of the columns relative to a row's left edge (width plus spacing each).
  QList<double> ColLeft(Cols.size() + 1, 0.0);
  for (int I = 0; I < Cols.size(); ++I) ColLeft[I + 1] = ColLeft[I] + double(Cols[I]) + Sp;
  const int LastRow = int(L.TableRows.size()) - 1;
  const int LastRect = int(L.TableRowRects.size()) - 1;
  // Read only: the model is often the group's too, and writing access would copy its cells.
  const QList<THtmlTableModelCell>& Cells = std::as_const(L.TableModel.Cells);
  constexpr qsizetype kAhead = 4;
  for (qsizetype K = 0; K < std::min(N, kAhead); ++K) PrefetchCellBlocks(Cells[K], L.ModelCellsAreRows);
  for (qsizetype K = 0; K < N; ++K) {
    const THtmlTableModelCell& MC = Cells[K];
    if (K + kAhead < N) PrefetchCellBlocks(Cells[K + kAhead], L.ModelCellsAreRows);
    if (MC.RowIndex < 0 || MC.RowIndex > LastRow || MC.RowIndex > LastRect || MC.LastRowIndex > LastRect ||
        MC.LastRowIndex < MC.RowIndex)
      continue;
    const int32_t Span = std::max<int32_t>(1, MC.Cell().ColSpan);
    const float SpanW = SpanColumnsWidth(Cols, MC.ColumnIndex, Span, Sp);
    const QRectF& RowRect = L.TableRowRects[MC.RowIndex];
    const double Left = RowRect.left() + ColLeft[std::clamp<qsizetype>(MC.ColumnIndex, 0, Cols.size())];
    const TCellPlace Place{
        SpanW, QRectF(QPointF(Left, RowRect.top()), QPointF(Left + SpanW, L.TableRowRects[MC.LastRowIndex].bottom()))};
    bool Taken = false;
    const THtmlPaintTableCellMeta* Known = nullptr;
    if (!ATake(MC, Place, Taken, Known)) return false;
    if (Taken) continue;
    // Resolved in its place in the layout (reserved above): a cell is large to move.
    const QString& Text = MC.CellText();
    // Resolving leaves most cells as they are (no percentage padding): asked once.
    const bool Resolved = CellPaddingPercentsResolved(MC.Cell(), SpanW);
    THtmlLayoutCell& Cell = L.CellItems.emplaceBack(MC.Cell());
    if (!Resolved) ResolveCellPaddingPercents(Cell, SpanW);
    const QRectF Rect = OffsetRelativeCellRect(Place.Box, Cell);

    // Written in its place (reserved above), not moved there.
    THtmlPaintTableCellMeta& Meta = L.TableCells.emplaceBack();
    Meta.RowIndex = MC.RowIndex;
    Meta.LastRowIndex = MC.LastRowIndex;
    Meta.ColumnIndex = MC.ColumnIndex;
    Meta.CellIndex = MC.CellIndex;
    Meta.ColSpan = Span;
    Meta.RowSpan = std::max<int32_t>(1, Cell.RowSpan);
    Meta.Rect = Rect;
    // A known cell showed this very text (the take compared it).
    Meta.TextSnippet = Known ? Known->TextSnippet : Snippet(Text);
    Meta.NestedHtmlLength = Known ? Known->NestedHtmlLength : int32_t(HtmlTrimBlanksView(Cell.NestedHtml).size());
    Meta.ImageUrl = Cell.ImageUrl;
    Meta.IsSpanContinuation = Cell.IsSpanContinuation;
    if (Known) {
      Meta.TextBreakToken = Known->TextBreakToken;
      Meta.HasTextBreakToken = Known->HasTextBreakToken;
      Meta.HasClippedText = Known->HasClippedText;
      Meta.ContentResumeSignature = Known->ContentResumeSignature;
    } else {
      bool Clipped = false;
      MeasureCellTextClip(Cell, Text, Rect, Clipped, Meta.TextBreakToken, ACellFlow);
      Meta.HasTextBreakToken = Clipped;
      Meta.HasClippedText = Clipped;
      // Links and paint fields are the model cell's own: a cached model's rows may differ in them.
      // A copy of the row's cell, its paddings already resolved, paints as the row's (pinned) cell.
      const THtmlLayoutCell& Measured = MeasuredCell(L, MC, Cell, Resolved);
      Meta.ContentResumeSignature = L.ModelCellsAreRows && &Measured != &Cell
                                        ? PinnedCellPaintSignature(Measured, Text)
                                        : CellPaintSignatureOfMeasure(CellMeasureSignature(Measured, Text), Cell);
    }

    L.Cells.append(Text);
    L.CellRects.append(Rect);
  }
  return true;
}

}  // namespace

void BuildSolvedTableCells(THtmlSolvedTableLayout& L, IHtmlTableCellFlowContext* ACellFlow)
{
  BuildCellsOfLayout(L, ACellFlow, [](const THtmlTableModelCell&, const TCellPlace&, bool&,
                                     const THtmlPaintTableCellMeta*&) { return true; });
}

bool BuildSolvedTableRowCells(THtmlSolvedTableLayout& L, const THtmlPaintItem& APrevious, int32_t ARow,
                              IHtmlTableCellFlowContext* ACellFlow)
{
  const qsizetype Count = std::min({APrevious.Cells.size(), APrevious.CellItems.size(), APrevious.CellRects.size(),
                                    APrevious.TableCells.size()});
  const auto Take = [&](const THtmlTableModelCell& MC, const TCellPlace&, bool& ATaken,
                        const THtmlPaintTableCellMeta*&) {
    const qsizetype K = L.TableCells.size();
    if (K >= Count) return false;
    const THtmlPaintTableCellMeta& M = APrevious.TableCells[K];
    // The same cell of the model at this place, else the lists do not line up.
    if (M.RowIndex != MC.RowIndex || M.LastRowIndex != MC.LastRowIndex || M.ColumnIndex != MC.ColumnIndex ||
        M.CellIndex != MC.CellIndex)
      return false;
    ATaken = MC.RowIndex != ARow;
    // A cell taken over shows the text it showed: else the edit reached it.
    if (ATaken && APrevious.Cells[K] != MC.CellText()) return false;
    if (ATaken) {
      L.Cells.append(APrevious.Cells[K]);
      L.CellItems.append(APrevious.CellItems[K]);
      L.CellRects.append(APrevious.CellRects[K]);
      L.TableCells.append(APrevious.TableCells[K]);
    }
    return true;
  };
  const bool Built = BuildCellsOfLayout(L, ACellFlow, Take);
  return Built && L.TableCells.size() == Count;
}

namespace {

// After a structural edit the cells of the rows the edit left alone (PreviousRowsKept) keep what
// the previous solve gave them, moved with their rows and under their new node ids: their boxes
// come of the same column widths, their clip (where a box that moved cannot clip) and their
// signatures (which read no id) are the previous ones. The edited and added rows are laid out.
bool BuildSolvedTableShiftedRowCells(THtmlSolvedTableLayout& L, const THtmlTableSolveReuse& R,
                                     IHtmlTableCellFlowContext* ACellFlow)
{
  const THtmlPaintItem& P = *R.Previous;
  const qsizetype Count =
      std::min({P.Cells.size(), P.CellItems.size(), P.CellRects.size(), P.TableCells.size()});
  qsizetype K = 0;
  const auto Take = [&](const THtmlTableModelCell& MC, const TCellPlace& APlace, bool&,
                        const THtmlPaintTableCellMeta*& AKnown) {
    while (K < Count && P.TableCells[K].RowIndex == R.EditedRow) ++K;
    const int32_t Was = PreviousRowOf(R, MC.RowIndex);
    if (Was < 0) return true;
    if (K >= Count) return false;
    const qsizetype At = K++;
    const THtmlPaintTableCellMeta& M = P.TableCells[At];
    // The same cell of the model at its previous place, else the lists do not line up.
    if (M.RowIndex != Was || M.LastRowIndex != Was || MC.LastRowIndex != MC.RowIndex ||
        M.ColumnIndex != MC.ColumnIndex || M.CellIndex != MC.CellIndex)
      return false;
    const THtmlLayoutCell& C = MC.Cell();
    // HTML cells sign the thread's styles too; a cell whose padding percents resolve is another
    // cell than the model's.
    if (!Blank(C.ContentHtml) || !Blank(C.NestedHtml) || P.Cells[At] != MC.CellText() ||
        !CellPaddingPercentsResolved(C, APlace.SpanWidth) || !SameCellButNodeIds(P.CellItems[At], C))
      return true;
    // A fixed height or a hidden overflow clips by the box: one that moved is measured again.
    const bool MayClip = C.HeightPx > 0 || C.OverflowHidden;
    if (MayClip && OffsetRelativeCellRect(APlace.Box, C) != P.CellRects[At]) return true;
    AKnown = &M;
    return true;
  };
  const bool Built = BuildCellsOfLayout(L, ACellFlow, Take);
  while (K < Count && P.TableCells[K].RowIndex == R.EditedRow) ++K;
  // Every previous cell was met at its place.
  return Built && K == Count;
}

}  // namespace
