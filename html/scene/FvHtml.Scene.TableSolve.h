#pragma once
// The complete geometry of one table run: outer rectangle, column widths, row heights and
// rectangles, and every cell's rectangle and paint metadata. One-column stacks take a direct
// path; every other table goes through the kernel's width metrics and column solver together
// with the group metrics of FvHtml.Scene.TableMetrics.h. Row heights come from the kernel's row
// solver with the cell content flow of FvHtml.Kernel.CellFlow.h as measure when a flow context
// is given (else the viewer's cell height adapters).
//
// The viewport, kernel and flow context are borrowed for the call and may be null or empty.
// Hostile sizes are clamped: at most 96 columns, spans limited by the model. Nothing raises for
// ordinary input; any thread that builds scenes may call.
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.TableMetrics.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QList>
#include <QRectF>
#include <QString>

struct THtmlSolvedTableLayout {
  QRectF Rect;
  QList<THtmlLayoutBlock> TableRows;
  THtmlTableModel TableModel;
  QList<QRectF> TableRowRects;
  QList<float> TableColumnWidths;
  float TableCellSpacing = 0;
  bool TableBorderCollapse = false;
  QString TableKey;
  QList<QString> Cells;
  QList<THtmlLayoutCell> CellItems;
  QList<QRectF> CellRects;
  QList<THtmlPaintTableCellMeta> TableCells;
  THtmlPaintTableSolverTrace SolverTrace;
  // TableModel's cells measure-sign as TableRows' (the model was built of these rows, or the
  // metrics cache found it under their key): a cell's measure signature is taken of the row's
  // cell, signed once per solve.
  bool ModelCellsOfRows = false;
  // TableModel's cells are TableRows' (built of these very rows, in this pass or in the
  // one whose metrics the cache holds): a cell's paint signature is the row's cell's too, kept
  // with its pin.
  bool ModelCellsAreRows = false;
};

// The solve of the same table before an edit of the text of one row's cells, taken over where
// it still holds. With the same column widths a row's height depends only on its own cells: when
// no cell spans rows and the table states no height, the other rows keep theirs, and when the
// edited row keeps its height too, every cell outside it keeps its box and metadata. Reused tells
// the caller that only the edited row's cells were laid out.
//
// After a structural edit (the document laid out again into new row blocks) PreviousRows holds
// the blocks the previous solve was made of, its rows from PreviousFirst on, and AddedRows the
// rows the edit put after EditedRow (a Tab in the last cell). Then the rows past EditedRow +
// AddedRows are the previous ones from EditedRow + 1 on. A row outside the edited ones is taken
// over only where its block and every cell equal the previous ones, node ids aside (a row added
// before them renumbers them; no height, width or signature reads an id): its height stays, and
// with the same column widths its cells keep their layout, moved with their row.
struct THtmlTableSolveReuse {
  const THtmlPaintItem* Previous = nullptr;  // borrowed; built at the same place and width
  int32_t EditedRow = -1;                    // among the table's rows
  const QList<THtmlLayoutBlock>* PreviousRows = nullptr;  // borrowed
  int32_t PreviousFirst = 0;
  int32_t AddedRows = 0;
  bool Reused = false;
};

// AX, AY: the corner offered to the table, AWidth the width there; AOuterLeft/AOuterWidth the
// wider box used when the table does not fit (scene builder: 0 and the document width).
// AGroupMetrics from BuildTableGroupMetrics or null. Empty rows leave the layout all zero.
// ATryFastPath false sends one-column stacks through the full solve too (for comparisons).
void SolveAutoTableLayout(THtmlSolvedTableLayout& ALayout, const QList<THtmlLayoutBlock>& ARows, float AX, float AY,
                          float AWidth, float AOuterLeft, float AOuterWidth, const THtmlTableGroupMetricsMap* AGroupMetrics,
                          const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex,
                          IHtmlTableCellFlowContext* ACellFlow = nullptr, bool ATryFastPath = true,
                          THtmlTableSolveReuse* AReuse = nullptr);
// A table of automatic layout with no width, float or percent limit of its own: it takes the CSS
// width, its columns' max-content widths (grown by percent columns) within the offered width (a
// pixel limit narrows that width).
bool IsCssAutoWidthTable(const THtmlLayoutBlock& AFirstRow);
bool ShouldFillPresentationTableWidth(const THtmlLayoutBlock& AFirstRow, const THtmlTableModel& AModel,
                                      const THtmlTableWidthMetrics& AWidthMetrics, float AAvailableWidth);
// For items of kind mpiTableRow or mpiTableGroup: rectangle, rows, columns, cells and trace.
void ApplySolvedTableToPaintItem(THtmlPaintItem& AItem, const THtmlSolvedTableLayout& ALayout);

// ---- Single-column fast path ----

// True when it solved the table (arguments as SolveAutoTableLayout).
bool TrySolveSingleColumnTable(const QList<THtmlLayoutBlock>& ARows, float AX, float AY, float AWidth, float AOuterLeft,
                               float AOuterWidth, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                               int32_t ABlockIndex, THtmlSolvedTableLayout& ALayout,
                               IHtmlTableCellFlowContext* ACellFlow = nullptr);
bool IsSingleColumnStackTable(const THtmlLayoutBlock& AFirstRow, const THtmlTableModel& AModel,
                              IHtmlTableCellFlowContext* ACellFlow = nullptr);
bool IsImageOnlyCell(const THtmlLayoutCell& ACell, IHtmlTableCellFlowContext* ACellFlow = nullptr);
float MaxNaturalImageCellWidth(const THtmlTableModel& AModel);
bool HasFullWidthCellHtml(const THtmlTableModel& AModel, IHtmlTableCellFlowContext* ACellFlow = nullptr);

// ---- Solved cells ----

// Needs TableRows, TableRowRects, TableColumnWidths, TableCellSpacing and TableModel; fills Cells,
// CellItems, CellRects and TableCells (cells outside the rows are left out).
// With APrevious (cells in the same order, at the same geometry) only the cells of row ARow are
// built, the others copied; false, with ALayout's cells unspecified, when its cells do not line up.
void BuildSolvedTableCells(THtmlSolvedTableLayout& ALayout, IHtmlTableCellFlowContext* ACellFlow = nullptr);
bool BuildSolvedTableRowCells(THtmlSolvedTableLayout& ALayout, const THtmlPaintItem& APrevious, int32_t ARow,
                              IHtmlTableCellFlowContext* ACellFlow = nullptr);
QRectF OffsetRelativeCellRect(const QRectF& ARect, const THtmlLayoutCell& ACell);
// Whether the cell's text overflows a fixed cell height (or its hidden overflow) inside ARect,
// and where it stops.
bool MeasureCellTextClip(const THtmlLayoutCell& ACell, const QString& AText, const QRectF& ARect, bool& AClipped,
                         THtmlTextLayoutBreakToken& ABreakToken, IHtmlTableCellFlowContext* ACellFlow = nullptr);
