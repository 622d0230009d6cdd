#pragma once
// Tables in the scene: the paint item that stands for a run of table rows of one TableKey
// (solved by the automatic table solve of FvHtml.Scene.TableSolve.h), and the developer
// report of every table of a scene: column widths, row heights and cell rectangles in
// document coordinates, with the id of each cell's element, tables inside the nested HTML of
// cells included.
//
// Nothing raises for ordinary input (a cancelled nested build passes through). Any thread that
// builds scenes; the viewport, kernel and metrics are borrowed for the call and may be null or
// empty.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.TableMetrics.h"
#include "html/scene/FvHtml.Scene.TableSolve.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class IHtmlSceneViewport;

// The run of table rows from AIndex on (rows whose TableKey equals the first's, ignoring case,
// while that key is not blank) becomes one item: mpiTableGroup for more than one row with a key,
// else mpiTableRow, with the solved geometry, the first row's table fill, radius, opacity,
// effects and clip. AOffset is the left edge of the wider box AOuterWidth describes. False (and
// AItem empty) when ABlocks[AIndex] is no table row. ALastIndex: the run's last row. AReuse: the
// item before an edit of one row's cells (see THtmlTableSolveReuse).
bool BuildTableGroupItem(const QList<THtmlLayoutBlock>& ABlocks, int AIndex, float ATop, float ALeft, float AWidth,
                         float AOffset, float AOuterWidth, const THtmlTableGroupMetricsMap* ATableMetrics,
                         const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel, THtmlPaintItem& AItem,
                         int& ALastIndex, float& AFlowBottom, THtmlTableSolveReuse* AReuse = nullptr);

// One cell of the report.
struct THtmlTableCellReport {
  int32_t Row = 0;
  int32_t Column = 0;
  int32_t RowSpan = 1;
  int32_t ColSpan = 1;
  QRectF Rect;
  QString Id;  // of the cell's element; empty when it has none or the cell shows no node
};

struct THtmlTableReport {
  int32_t Depth = 0;  // 0 for the document's tables, 1 and more inside nested HTML
  QString TableKey;
  QRectF Rect;
  QList<float> ColumnWidths;
  QList<float> RowHeights;
  QList<THtmlTableCellReport> Cells;
};

// The tables of AItems (document order), AHtml the source their node ids come from, moved by
// (ADX, ADy). Cells holding nested HTML are resolved as nested scenes at their content width
// and their tables reported too (up to the nested scene depth limit).
QList<THtmlTableReport> CollectSceneTableReports(const QList<THtmlPaintItem>& AItems, const QString& AHtml,
                                                 const IHtmlSceneViewport* AViewport = nullptr, float ADx = 0,
                                                 float ADy = 0, int ADepth = 0);
// The report of HTML laid out AWidth wide as one compact JSON object a line per table:
// "depth", "key", "x", "y", "w", "h", "columns", "rows", "cells" (each "id", "row", "col",
// "rowSpan", "colSpan", "x", "y", "w", "h"); numbers with two decimals.
QByteArray HtmlTableCellsJsonLines(const QString& AHtml, float AWidth);
