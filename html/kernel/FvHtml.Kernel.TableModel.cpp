/*
 * Lays a table's rows out as a slot grid and answers lookups in it. The column count is settled
 * first, because row offsets and the slot list are sized from it. AddCell then records one model
 * cell at a time and marks the slots it covers, drawing on a write budget shared by the whole
 * table. Lookups go back from a row and column through the offsets to the stored slot, whose
 * ModelCellIndex leads to the cell.
 */
#include "html/kernel/FvHtml.Kernel.TableModel.h"

#include <algorithm>
#include <utility>

namespace {

// Grids are bounded by what a row can name: a cell spanning the whole 16-bit range still fits,
// a damaged count cannot ask for billions of slots.
constexpr int32_t kMaxColumns = 65536;
// With 100 rows the grid may have at most 4194304 / 100 = 41943 columns.
constexpr int64_t kMaxSlots = int64_t(1) << 22;

int32_t SpanOf(int32_t ASpan) { return std::max(1, ASpan); }

// Overlapping spans rewrite the same slots again and again; past this many writes per slot a
// cell covers only its own row, so a damaged table costs time in proportion to its grid.
constexpr int64_t kWritesPerSlot = 8;

// Where cells overlap, the last one written owns the slot. A cell that loses its origin slot stays
// in Cells but is no longer found through the row's origins.
void AddCell(THtmlTableModel& AModel, int32_t ARowCount, int32_t ARow, int32_t AColumn, int32_t ACellIndex,
             const THtmlLayoutBlock& ABlock, int64_t& AWritesLeft)
{
  const int32_t model = int32_t(AModel.Cells.size());
  const THtmlLayoutCell& source = ABlock.CellItems[ACellIndex];
  // Summed in 64 bits so a huge span cannot overflow, then cut at the table's end: row 2 with span
  // 5 in a 4-row table ends at min(4, 7) - 1 = 3.
  const int32_t lastRowIndex = int32_t(std::min<int64_t>(ARowCount, int64_t(ARow) + SpanOf(source.RowSpan)) - 1);
  AModel.Cells.append(THtmlTableModelCell{ARow, lastRowIndex, AColumn, ACellIndex, ABlock.CellItems, ABlock.Cells});
  const THtmlTableModelCell& added = AModel.Cells.constLast();
  // A cell left of the grid writes nothing; one right of it is modelled without slots.
  if (AColumn < 0 || AColumn >= AModel.ColumnCount) return;
  const int32_t lastColumn = int32_t(std::min<int64_t>(AModel.ColumnCount - 1, int64_t(AColumn) + SpanOf(source.ColSpan) - 1));
  const int64_t area = int64_t(added.LastRowIndex - ARow + 1) * (lastColumn - AColumn + 1);
  // A cell larger than the remaining budget uses it up, so later cells also cover just their own
  // row. LastRowIndex keeps the full span either way.
  const int32_t lastRow = area <= AWritesLeft ? added.LastRowIndex : ARow;
  AWritesLeft -= std::min(area, AWritesLeft);
  for (int32_t r = ARow; r <= lastRow; ++r)
    for (int32_t c = AColumn; c <= lastColumn; ++c) {
      THtmlTableModelSlot& slot = AModel.Slots[AModel.RowOffsets[r] + c];
      slot.Occupied = true;
      slot.IsOrigin = r == ARow && c == AColumn;
      slot.RowIndex = r;
      slot.ColumnIndex = c;
      slot.CellIndex = ACellIndex;
      slot.OriginCellIndex = ACellIndex;
      slot.ModelCellIndex = model;
    }
}

}  // namespace

const QString& THtmlTableModelCell::CellText() const
{
  // Static, so the returned reference outlives the call.
  static const QString kNone;
  return CellIndex < RowTexts.size() ? RowTexts.constData()[CellIndex] : kNone;
}

// The grid is as wide as the furthest column a cell reaches, banner rows aside.
int32_t TableModelColumnCount(const QList<THtmlLayoutBlock>& ARows)
{
  const int32_t n = int32_t(ARows.size());
  if (n == 0) return 0;
  int32_t columns = 0, largestDeclared = 0;
  for (const THtmlLayoutBlock& block : ARows) {
    largestDeclared = std::max(largestDeclared, block.TableColumnCount);
    int32_t count = 0, extent = 0;
    const THtmlLayoutCell* last = nullptr;
    for (const THtmlLayoutCell& cell : block.CellItems) {
      if (cell.IsSpanContinuation) continue;
      ++count;
      last = &cell;
      // A negative column counts as 0, and a span below 1 as 1.
      extent = std::max(extent, int32_t(std::min<int64_t>(kMaxColumns, std::max(0, cell.ColumnIndex) + int64_t(SpanOf(cell.ColSpan)))));
    }
    // A lone full-width cell, such as a banner row, does not widen the grid.
    const bool loneBanner = count == 1 && last->ColumnIndex == 0 && last->ColSpan >= block.TableColumnCount;
    if (!loneBanner) columns = std::max(columns, extent);
  }
  // Reached when every row is a banner or empty. A table declared with one column and one cell per
  // row ends here and gets its declared 1.
  if (columns < 1) columns = largestDeclared;
  columns = std::clamp(columns, 1, kMaxColumns);
  if (int64_t(n) * columns > kMaxSlots) columns = int32_t(std::max<int64_t>(1, kMaxSlots / n));
  return columns;
}

// Table-wide settings are taken from the first row block; later blocks supply their cells, section
// kind and column count.
THtmlTableModel BuildTableModel(const QList<THtmlLayoutBlock>& ARows)
{
  THtmlTableModel model;
  const int32_t n = int32_t(ARows.size());
  if (n == 0) return model;
  const THtmlLayoutBlock& first = ARows.front();
  model.TableKey = first.TableKey;
  model.ColumnMinHints = first.TableColumnMinHints;
  model.ColumnMinPercentHints = first.TableColumnMinPercentHints;
  model.ColumnHints = first.TableColumnHints;
  model.ColumnPercentHints = first.TableColumnPercentHints;
  model.CellSpacing = first.TableCellSpacing;
  model.BorderCollapse = first.TableBorderCollapse;
  model.LayoutFixed = first.TableLayoutFixed;
  model.Rows.resize(n);
  model.RowOffsets.resize(n);
  for (int32_t i = 0; i < n; ++i) model.Rows[i] = {i, i, ARows[i].TableSectionKind, ARows[i].TableColumnCount};
  model.ColumnCount = TableModelColumnCount(ARows);
  for (int32_t r = 0; r < n; ++r) model.RowOffsets[r] = r * model.ColumnCount;
  model.Slots.resize(qsizetype(n) * model.ColumnCount);
  // A grid of 10 rows by 5 columns has 50 slots and so 400 writes.
  int64_t writesLeft = kWritesPerSlot * model.Slots.size();
  // At most one model cell per row cell: the list grows once, not by copying cells as it goes.
  qsizetype cellCount = 0;
  for (const THtmlLayoutBlock& block : ARows) cellCount += block.CellItems.size();
  model.Cells.reserve(cellCount);

  for (int32_t i = 0; i < n; ++i) {
    const THtmlLayoutBlock& block = ARows[i];
    // Without ready grid slots the cells' own column indexes place them. Continuations are
    // skipped, since the spanning cell already fills their slots.
    if (block.TableGridSlots.isEmpty()) {
      for (int32_t k = 0; k < block.CellItems.size(); ++k)
        if (!block.CellItems[k].IsSpanContinuation) AddCell(model, n, i, block.CellItems[k].ColumnIndex, k, block, writesLeft);
      continue;
    }
    // Slots covered from a row above carry another origin row and are passed over, so a spanning
    // cell is added once. The index check must come before AddCell, which reads CellItems
    // unchecked.
    for (const THtmlLayoutTableGridSlot& slot : block.TableGridSlots)
      if (slot.Occupied && slot.IsOrigin && slot.OriginRowIndex == i && slot.OriginCellIndex >= 0 &&
          slot.OriginCellIndex < block.CellItems.size())
        AddCell(model, n, i, slot.OriginColumnIndex, slot.OriginCellIndex, block, writesLeft);
  }

  // Rows of kinds A, B, B, A give the ranges 0 to 0, 1 to 2 and 3 to 3. The last range is still
  // open when the loop ends and is closed after it.
  THtmlTableModelSectionRange range{model.Rows[0].SectionKind, 0, 0};
  for (int32_t r = 1; r < n; ++r) {
    if (model.Rows[r].SectionKind == range.SectionKind) continue;
    range.EndRowIndex = r - 1;
    model.SectionRanges.append(range);
    range = {model.Rows[r].SectionKind, r, r};
  }
  range.EndRowIndex = n - 1;
  model.SectionRanges.append(range);
  return model;
}

bool TryGetTableModelSlot(const THtmlTableModel& AModel, int32_t ARow, int32_t AColumn, THtmlTableModelSlot& ASlot)
{
  ASlot = {};
  if (ARow < 0 || ARow >= AModel.RowOffsets.size() || AColumn < 0 || AColumn >= AModel.ColumnCount) return false;
  const qsizetype index = qsizetype(AModel.RowOffsets[ARow]) + AColumn;
  if (index < 0 || index >= AModel.Slots.size()) return false;
  ASlot = AModel.Slots[index];
  return ASlot.Occupied;
}

QList<int32_t> RowOriginCellIndexes(const THtmlTableModel& AModel, int32_t ARow)
{
  QList<int32_t> out;
  if (ARow < 0 || ARow >= AModel.RowOffsets.size()) return out;
  for (int32_t c = 0; c < AModel.ColumnCount; ++c) {
    THtmlTableModelSlot slot;
    if (TryGetTableModelSlot(AModel, ARow, c, slot) && slot.IsOrigin) out.append(slot.ModelCellIndex);
  }
  return out;
}
