#pragma once
// The kernel's own table columns and cell fragments: a table's content width divided into
// columns from its first row's hints and cell minimums, and one cell fragment with its own
// constraint space per cell of a row, right after the row is placed or, for rows placed
// outside table mode, in a final pass that also supplies the missing wrapper and sections.
// Pure over values; any thread.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>

inline constexpr int32_t kMaxKernelTableColumns = 96;

int32_t ClampTableColumnCount(int32_t ACount);
int32_t ClampCellColumnSpan(int32_t ASpan);
const char* TableSectionTagName(THtmlLayoutTableSectionKind AKind);
float EstimateCellMinWidth(const THtmlLayoutCell& ACell, float AAvailableWidth);

struct THtmlKernelTableColumns {
  QList<float> Widths;
  QList<float> Offsets;  // from the left of the table content box
};
THtmlKernelTableColumns ComputeTableColumnWidths(const THtmlLayoutBlock& ARow, float AAvailableWidth);

// The columns one table's rows share in a kernel run: they follow from its first row and width.
struct THtmlKernelTableColumnsMemo {
  int32_t FirstRow = -1;
  float Width = 0;
  THtmlKernelTableColumns Columns;
};

// Cells of row ARowIndex (fragment ARowFragment) in the table whose first row is AFirstRow and
// whose content box is ATableContent; nothing when the row already has cells. AMemo, where
// given, keeps the columns for the table's next rows.
void EmitTableRowCells(THtmlLayoutKernel& AKernel, const QList<THtmlLayoutBlock>& ABlocks, int32_t ARowIndex, int32_t ARowFragment,
                       int32_t AFirstRow, const TRectF& ATableContent, THtmlKernelTableColumnsMemo* AMemo = nullptr);
// Wrapper, sections and cells for the rows that still have no cells.
void EmitDetachedTableStructure(THtmlLayoutKernel& AKernel, const QList<THtmlLayoutBlock>& ABlocks);
