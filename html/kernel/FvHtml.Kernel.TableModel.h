#pragma once
// A table's row blocks from the layout builder as a grid: one model row per row block, one model
// cell per originating cell, and row-major slots that say which cell covers each row and column.
// Column constraints, width metrics and the table paths read the grid instead of the blocks.
// Pure functions over values: any thread.
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

struct THtmlTableModelRow {
  int32_t SourceRowIndex = 0;
  int32_t RowIndex = 0;
  THtmlLayoutTableSectionKind SectionKind = mtsBody;
  int32_t ColumnCount = 0;
};

// An unoccupied slot is all zero.
struct THtmlTableModelSlot {
  bool Occupied = false;
  bool IsOrigin = false;
  int32_t RowIndex = 0;
  int32_t ColumnIndex = 0;
  int32_t CellIndex = 0;        // in its row block's CellItems
  int32_t OriginCellIndex = 0;  // the same
  int32_t ModelCellIndex = 0;   // in the model's Cells
};

// A maximal run of rows of one section kind; EndRowIndex is inclusive.
struct THtmlTableModelSectionRange {
  THtmlLayoutTableSectionKind SectionKind = mtsBody;
  int32_t StartRowIndex = 0;
  int32_t EndRowIndex = 0;
};

// A model cell shares its row block's lists instead of copying the cell: a table's cells are
// large, and a model is built per solve. Held so, the cell can neither be freed nor changed.
struct THtmlTableModelCell {
  int32_t RowIndex = 0;
  int32_t LastRowIndex = 0;
  int32_t ColumnIndex = 0;
  int32_t CellIndex = 0;  // in RowCells, within it
  QList<THtmlLayoutCell> RowCells;  // the row block's CellItems
  QList<QString> RowTexts;          // the row block's Cells
  const THtmlLayoutCell& Cell() const { return RowCells.constData()[CellIndex]; }
  // The row block's Cells entry of the same index, empty past its end.
  const QString& CellText() const;
  // The cell, for writing: this model cell's lists are its own copies after.
  THtmlLayoutCell& EditCell() { return RowCells[CellIndex]; }
};

struct THtmlTableModel {
  QString TableKey;
  int32_t ColumnCount = 0;  // at least 1 once built from rows
  QList<float> ColumnMinHints;
  QList<float> ColumnMinPercentHints;
  QList<float> ColumnHints;
  QList<float> ColumnPercentHints;
  float CellSpacing = 0;
  bool BorderCollapse = false;
  bool LayoutFixed = false;
  QList<THtmlTableModelRow> Rows;
  QList<THtmlTableModelCell> Cells;
  QList<int32_t> RowOffsets;  // index of each row's first slot
  QList<THtmlTableModelSlot> Slots;
  QList<THtmlTableModelSectionRange> SectionRanges;
};

THtmlTableModel BuildTableModel(const QList<THtmlLayoutBlock>& ARows);
// The ColumnCount BuildTableModel(ARows) gives, without building the model (0 for no rows).
int32_t TableModelColumnCount(const QList<THtmlLayoutBlock>& ARows);
// False outside the grid (ASlot cleared); otherwise ASlot is the stored slot and the result its
// Occupied flag.
bool TryGetTableModelSlot(const THtmlTableModel& AModel, int32_t ARow, int32_t AColumn, THtmlTableModelSlot& ASlot);
// The model cells that start in a row, left to right; empty outside the grid.
QList<int32_t> RowOriginCellIndexes(const THtmlTableModel& AModel, int32_t ARow);
