#pragma once
// Tables of the editor: inserting a new table at a caret, inserting and deleting rows and
// columns, merging a rectangle of cells, splitting a spanned cell and setting a column's width.
// Every edit but the insertion works on the table's logical grid (FvHtml.EditorTableGrid.h), so
// irregular tables are refused by all of them. Each Can… test answers, without changing
// anything, whether its operation would act. The reference node is any node inside a cell.
// Every out value is reset on entry; a successful edit hands back a caret text node inside the
// table at offset 0. A False result leaves the document (ToHtml, Revision) unchanged; nothing
// raises; one thread at a time. Returned nodes are borrowed from ADoc. Work grows with the
// table (or the document for the insertion), never with its square; no recursion.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorTableGrid.h"

#include <cstdint>
#include <memory>

// A new table has 1..63 columns and 1..63 rows, at most 1000 cells; its width 24..4096 px.
constexpr int kEditorTableMaxSide = 63;
constexpr int kEditorTableMaxCells = 1000;
constexpr int kEditorColumnMinWidthPx = 24;
constexpr int kEditorColumnMaxWidthPx = 4096;

// At a text position whose paragraph or cell can hold a table: inside a li, td or th the table
// goes between the two halves of the caret's content; beside another paragraph block (whose
// parent is a flow container) the paragraph is split and the table stands between the halves.
bool CanInsertTableById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows);
bool InsertTableById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows,
                     THtmlNode*& ACaretNode, int& ACaretOffset);

// A row above (ABefore) or below the reference cell's rows; cells reaching across grow.
bool CanInsertTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore);
bool InsertTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
                        int& ACaretOffset);
// The row where the reference cell begins; cells spanning it shrink, cells starting in it with
// a row span move down.
bool CanDeleteTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId);
bool DeleteTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset);
// A column left (ABefore) or right of the reference cell's columns; the column specification
// ("col", "colgroup") follows.
bool CanInsertTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore);
bool InsertTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
                           int& ACaretOffset);
// The column where the reference cell begins.
bool CanDeleteTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId);
bool DeleteTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, THtmlNode*& ACaretNode,
                           int& ACaretOffset);
// The rectangle spanned by the cells of the two nodes, when it holds whole cells only (at
// least two) of one row group: one cell with the content of all, in row order.
bool CanMergeTableCellsById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, uint64_t AEndNodeId);
bool MergeTableCellsById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, uint64_t AEndNodeId, THtmlNode*& ACaretNode,
                         int& ACaretOffset);
// A cell with a row or column span becomes single cells (the new ones empty).
bool CanSplitTableCellById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId);
bool SplitTableCellById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset);
// The width of the column where the reference cell begins, as "width" in the style of that
// column's own "col" (spanned "col"/"colgroup" elements are split, a missing "colgroup" added).
bool CanSetTableColumnWidthById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId);
bool SetTableColumnWidthById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int AWidthPx);

// The document, body, article, aside, blockquote, center, dd, details, dialog, div, fieldset,
// figcaption, figure, footer, form, header, li, main, nav, section, td, th.
bool IsFlowContainerNode(const THtmlNode* ANode);
// li, td, th.
bool IsListOrCellContainer(const THtmlNode* ANode);
// A non-empty text or an atom at or below ANode, outside placeholder spans (ancestors included).
bool HasInsertableContent(const THtmlNode* ANode);
// ANode's only child (empty text nodes aside) is a placeholder span.
bool IsPlaceholderOnlyBlock(const THtmlNode* ANode);
// Splits ABranch at (ATextNode, AOffset): ABranch keeps the left part, the right part goes into
// shallow clones of ABranch and the elements down to ATextNode, handed to the caller (detached,
// without ids); null when it has no insertable content or ATextNode is not below ABranch.
std::unique_ptr<THtmlNode> SplitInlineBranch(THtmlNode* ABranch, THtmlNode* ATextNode, int AOffset);

// The "span" of a "col" or "colgroup": blank gives 1, else an integer in 1..1000.
bool ReadColSpan(const THtmlNode* ANode, int& ASpan);
bool HasColChild(const THtmlNode* ANode);
// The column specification of ATable covering AColumn (0..AColumnCount-1): Kind 0 when none
// does. False when a specification has a bad span or runs past AColumnCount.
bool LocateColumnSpec(THtmlNode* ATable, int AColumn, int AColumnCount, TTableColumnSpec& ASpec);
