#pragma once
// The logical grid of an HTML table that the table editing and the caret anchors work on: the
// rows, every cell with its origin and spans, and for every grid slot the cell covering it.
// Irregular tables (unreadable spans, spans past the last row or across row groups, overlapping
// cells, rows of different width) are refused, never repaired. The grid borrows the nodes of
// the tree it was built from; it is stale after any change to the table.
// Nothing here flags a document as modified or moves its Revision: the calling operation does
// that once. Routines that create nodes give them ids of ADoc at once. Nothing raises; False,
// -1 or null for missing input; one thread at a time. Work is bounded by the table's size (no
// recursion; spans at most 1000, a grid at most kTableGridMaxSlots slots).

#include "html/dom/FvHtml.Dom.h"

#include <QStringView>

#include <cstdint>
#include <vector>

struct TTableLogicalCell {
  THtmlNode* Node = nullptr;  // the "td" or "th" element
  int OriginRow = 0;
  int OriginColumn = 0;
  int RowSpan = 1;             // 1..1000
  bool RowSpanToEnd = false;  // "rowspan" was 0: the cell spans to the end of its row group
  int ColumnSpan = 1;          // 1..1000
};

struct TTableLogicalGrid {
  std::vector<THtmlNode*> Rows;              // the "tr" elements in display order (see BuildTableLogicalGrid)
  std::vector<TTableLogicalCell> Cells;      // in placing order: row by row, child order
  std::vector<std::vector<int>> Slots;       // per row and column: index into Cells + 1, 0 uncovered
  int ColumnCount = 0;
};

// The column specification covering one column: Kind 0 none, 1 a "col", 2 a "colgroup" without
// "col" children (standing for its columns itself). CoveredColumns is what all specifications
// of the table cover together.
struct TTableColumnSpec {
  uint8_t Kind = 0;
  THtmlNode* Node = nullptr;
  int32_t Span = 0;
  int32_t StartColumn = 0;
  int32_t CoveredColumns = 0;
};

// A larger grid (rows times columns) is refused; it holds a 4000 x 4000 table.
constexpr int64_t kTableGridMaxSlots = int64_t(1) << 24;

// Every "tr" below ATable in document order; a "tr" is not entered, nor a nested "table".
std::vector<THtmlNode*> CollectTableRows(THtmlNode* ATable);
// The "td" and "th" children of ARow in order; empty for null.
std::vector<THtmlNode*> CellsOfRow(THtmlNode* ARow);
// The trimmed attribute AName: empty gives 1, an integer in 1..1000 gives itself, anything else
// (and a null cell) False.
bool ReadCellSpan(const THtmlNode* ACell, QStringView AName, int& ASpan);
// False (AGrid empty) for a null table, a table without rows or cells, and irregular tables.
// The rows come in the order a browser shows them: document order, except that the rows of the
// table's first "thead" child come first and those of its first "tfoot" child last.
bool BuildTableLogicalGrid(THtmlNode* ATable, TTableLogicalGrid& AGrid);
// Index of the cell record of ACell; -1 if none.
int CellIndexOfNode(const TTableLogicalGrid& AGrid, const THtmlNode* ACell);
// The cell at or above ANode, its table and the table's grid. False (ACellIndex -1) when any
// step fails.
bool LocateCellInTable(THtmlNode* ANode, THtmlNode*& ATable, TTableLogicalGrid& AGrid, int& ACellIndex);
// The cell starts above grid row ARow in the row group ARowGroup and covers ARow; a cell
// spanning to the group's end also covers the row directly below its last one (a row appended
// to the group joins the span).
bool CellCoversRow(const TTableLogicalGrid& AGrid, int ACellIndex, int ARow, const THtmlNode* ARowGroup);
// The column boundary before AColumn runs through the cell.
bool CellCoversColumn(const TTableLogicalCell& ACell, int AColumn);
// ASpan above 1 writes it into AName, otherwise AName is removed; ACell gets SyntaxModified
// either way. Nothing for null.
void SetCellSpanAttribute(THtmlNode* ACell, QStringView AName, int ASpan);
// ARow has no cells of its own, belongs to the grid of its table, and every slot of it is
// covered by a cell from above.
bool RowIsFullyCovered(THtmlNode* ARow);
// Makes sure grid column AColumn (0..999) has a "col" of its own and returns it in ACol: a new
// colgroup with cols up to AColumn (Kind 0), a "col" split into one per column (Kind 1), or a
// colgroup given one "col" per column (Kind 2). False, with nothing changed, when the column
// spec does not fit the column.
bool ExpandColumnSpec(THtmlDomDocument& ADoc, THtmlNode* ATable, const TTableColumnSpec& ASpec, int AColumn,
                      THtmlNode*& ACol);
// Moves ASource's children to the end of ATarget, after removing both cells' direct placeholder
// children; a "br" keeps two inline runs on separate lines. Neither cell is flagged. Nothing
// when either is null or ATarget lies inside ASource.
void MergeCellContent(THtmlDomDocument& ADoc, THtmlNode* ATarget, THtmlNode* ASource);
// MergeCellContent for each source in turn (those ATarget lies inside are skipped), in time
// linear in what moves.
void MergeCellContents(THtmlDomDocument& ADoc, THtmlNode* ATarget, const std::vector<THtmlNode*>& ASources);
// Child index in row ARow at which a new cell for AColumn goes (before the next cell that starts
// in that row, read off the row's slots); -1 for a row outside the grid.
int RowInsertIndexForColumn(const TTableLogicalGrid& AGrid, int ARow, int AColumn);
// The text node for the caret inside ANode after a table edit: its first content text, else its
// first placeholder or tab text, else a new placeholder appended to it. Null when ANode is not
// an attached element that can hold one.
THtmlNode* CaretNodeAfterTableEdit(THtmlDomDocument& ADoc, THtmlNode* ANode);
