/*
 * Inserts tables at a text position and edits existing ones: rows and columns are added or
 * removed, cells merged or split, column widths set. An edit finds its reference cell in a logical
 * grid, where spans are resolved to slots, and makes its checks before touching the tree. The Can
 * functions run those same checks and throw the result away. The grid is a snapshot: once the tree
 * changes, the code goes on reading spans and origins from it, never from the nodes. Edits that
 * yield a caret clear it first, so a refused call leaves null and 0.
 */
#include "html/dom/FvHtml.EditorTables.h"

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Text.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Upper bound for a rowspan that is to grow and for the column count of a table that is to gain a
// column.
constexpr int kMaxSpan = 1000;

bool IsTag(const THtmlNode* N, TFastWords ATags)
{
  return N && N->Kind == hnElement && FastMatchText(N->TagName, ATags);
}

bool IsPlaceholderElement(const THtmlNode* N)
{
  return N && N->Kind == hnElement && FastSameText(N->Attr(u"data-omb-editor-placeholder"), u"1");
}

// The element starts without an id; the edits call AssignNodeIds once it hangs in the tree.
std::unique_ptr<THtmlNode> NewElement(const QString& ATag)
{
  auto E = std::make_unique<THtmlNode>(hnElement);
  E->TagName = ATag;
  E->SyntaxModified = true;
  return E;
}

// A non-empty text or an atom at or below ANode, not inside a placeholder span below ANode
// (the ancestors of ANode are not asked).
bool HasContentBelow(const THtmlNode* ANode)
{
  // The walk keeps its own stack, so deep nesting costs no call depth. The visiting order does not
  // matter, because only the existence of content is asked. ANode must not be null.
  std::vector<const THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    // This also holds for ANode itself: a placeholder element passed in has no content, whatever
    // text it carries.
    if (IsPlaceholderElement(N)) continue;
    if (N->Kind == hnText) {
      if (!N->Text.isEmpty()) return true;
      continue;
    }
    if (IsEditableAtomNode(N)) return true;
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  return false;
}

void ResetCaret(THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
}

THtmlNode* AttachedNode(THtmlDomDocument& ADoc, uint64_t ANodeId)
{
  // A node found by id counts only while it is attached to the document, so callers may edit its
  // surroundings once they get a non-null result.
  THtmlNode* N = ADoc.FindNodeById(ANodeId);
  return N && ADoc.IsAttachedNode(N) ? N : nullptr;
}

void InsertChildAt(THtmlNode* AParent, int AIndex, std::unique_ptr<THtmlNode> AChild)
{
  AChild->Parent = AParent;
  // An index outside the list is pulled to the nearest end: with three children, -1 becomes 0 and
  // 7 becomes 3.
  const size_t At = size_t(std::clamp(AIndex, 0, int(AParent->Children.size())));
  AParent->Children.insert(AParent->Children.begin() + std::ptrdiff_t(At), std::move(AChild));
}

void SetRawText(THtmlNode* AText, const QString& AValue)
{
  // An unchanged text keeps its SyntaxModified state, so a cut at the very end of a text does not
  // mark it.
  if (AText->Text == AValue) return;
  AText->Text = AValue;
  AText->SyntaxModified = true;
}

// The table, its grid and the reference cell of a table edit.
struct TTableContext {
  THtmlNode* Table = nullptr;
  // Slots hold the cell index plus one: a slot value of 1 is cell 0, and At returns -1 for a slot
  // value of 0. Cells and rows refer to live nodes, so a node must not be used through the grid
  // after it has been destroyed.
  TTableLogicalGrid Grid;
  // Stays -1 until LocateReference succeeds; Cell() may be called only after that.
  int CellIndex = -1;
  const TTableLogicalCell& Cell() const { return Grid.Cells[size_t(CellIndex)]; }
  int RowCount() const { return int(Grid.Rows.size()); }
  // The cell index covering a slot (every slot of a built grid is covered).
  int At(int ARow, int AColumn) const { return Grid.Slots[size_t(ARow)][size_t(AColumn)] - 1; }
};

bool LocateReference(THtmlDomDocument& ADoc, uint64_t ANodeId, TTableContext& AContext)
{
  THtmlNode* N = AttachedNode(ADoc, ANodeId);
  return N && LocateCellInTable(N, AContext.Table, AContext.Grid, AContext.CellIndex);
}

// A copy of ACell for a new slot: no id, the given spans (written in place), a placeholder as
// its only content.
std::unique_ptr<THtmlNode> EmptyCellLike(const THtmlNode* ACell, int ARowSpan, int AColumnSpan)
{
  std::unique_ptr<THtmlNode> C = CloneShallowWithoutId(ACell);
  SetCellSpanAttribute(C.get(), u"rowspan", ARowSpan);
  SetCellSpanAttribute(C.get(), u"colspan", AColumnSpan);
  AppendPlaceholder(C.get());
  return C;
}

// Ends a successful table edit: ids for what was inserted, one MarkModified, the caret.
bool FinishTableEdit(THtmlDomDocument& ADoc, THtmlNode* ATable, THtmlNode* ACaretCell, THtmlNode*& ACaretNode,
                     int& ACaretOffset)
{
  // Ids come first, so that the caret node handed out below already belongs to a fully numbered
  // table.
  ADoc.AssignNodeIds(ATable);
  ADoc.MarkModified();
  ACaretNode = CaretNodeAfterTableEdit(ADoc, ACaretCell);
  ACaretOffset = 0;
  // The caret cell is an attached "td" or "th", which always yields a caret; the document has
  // changed either way, so the answer is True.
  return true;
}

// --- Rows ---------------------------------------------------------------------------------

struct TRowInsertPlan {
  int Boundary = 0;     // the grid row the new row takes
  int TemplateRow = 0;  // the row copied
  // Indexes of the cells that reach across the boundary. They grow by one row instead of getting a
  // new cell beneath them.
  std::vector<int> Spanning;
};

bool PlanRowInsert(const TTableContext& AContext, bool ABefore, TRowInsertPlan& APlan)
{
  const TTableLogicalCell& C = AContext.Cell();
  // The new row goes beside the whole reference cell, not beside one of its rows. For a cell at
  // row 1 with a row span of 2, inserting before gives boundary 1 and template 1; inserting after
  // gives boundary 3 and template 2. The boundary may equal the row count when the cell ends in
  // the last row.
  APlan.Boundary = ABefore ? C.OriginRow : C.OriginRow + C.RowSpan;
  APlan.TemplateRow = ABefore ? APlan.Boundary : APlan.Boundary - 1;
  if (APlan.TemplateRow < 0 || APlan.TemplateRow >= AContext.RowCount()) return false;
  // The new row joins the template row's parent, so spanning cells are looked for with respect to
  // that group only.
  const THtmlNode* Group = AContext.Grid.Rows[size_t(APlan.TemplateRow)]->Parent;
  if (!Group) return false;
  for (int K = 0; K < int(AContext.Grid.Cells.size()); ++K) {
    if (!CellCoversRow(AContext.Grid, K, APlan.Boundary, Group)) continue;
    const TTableLogicalCell& X = AContext.Grid.Cells[size_t(K)];
    // Such a cell would need a rowspan above the limit, so the insertion is refused. A
    // RowSpanToEnd cell is exempt because its attribute is not rewritten.
    if (X.RowSpan >= kMaxSpan && !X.RowSpanToEnd) return false;
    APlan.Spanning.push_back(K);
  }
  return true;
}

struct TRowDeletePlan {
  int Row = 0;
  int CaretCell = -1;
};

bool PlanRowDelete(const TTableContext& AContext, TRowDeletePlan& APlan)
{
  const TTableLogicalCell& C = AContext.Cell();
  const int Rows = AContext.RowCount();
  // Only the row in which the reference cell starts is deleted, even when the cell spans several.
  APlan.Row = C.OriginRow;
  // The only row of a table cannot be deleted; there would be no cell left for the caret.
  if (Rows < 2) return false;
  const THtmlNode* Group = AContext.Grid.Rows[size_t(APlan.Row)]->Parent;
  if (!Group) return false;
  // The caret goes to the row below, or to the row above when the last row is deleted. If the
  // reference cell itself reaches into the row below, it is its own caret cell, since the deletion
  // moves it down rather than destroying it.
  const int Neighbour = APlan.Row + 1 < Rows ? APlan.Row + 1 : APlan.Row - 1;
  APlan.CaretCell = AContext.At(Neighbour, C.OriginColumn);
  if (APlan.CaretCell < 0) return false;
  // A cell starting in the deleted row with a longer span has to move to the next row. That works
  // only if a next row exists in the same group; otherwise the whole deletion is refused.
  for (const TTableLogicalCell& X : AContext.Grid.Cells)
    if (X.OriginRow == APlan.Row && X.RowSpan > 1 &&
        (APlan.Row + 1 >= Rows || AContext.Grid.Rows[size_t(APlan.Row + 1)]->Parent != Group))
      return false;
  return true;
}

// --- Columns ------------------------------------------------------------------------------

void SetColSpan(THtmlNode* ANode, int ASpan)
{
  const QString Value = QString::number(ASpan);
  if (THtmlAttribute* A = ANode->FindAttribute(u"span"))
    A->Value = Value;
  else
    ANode->Attributes.push_back({QStringLiteral("span"), Value});
  ANode->SyntaxModified = true;
}

// Keeps the col elements in step with a new column. A column that no element describes needs
// nothing. A colgroup without col children, or a col spanning several columns, grows by one, say
// from 3 to 4; a col for a single column is cloned beside itself.
void InsertColumnSpec(const TTableColumnSpec& ASpec, bool ABefore)
{
  THtmlNode* Node = ASpec.Node;
  if (!Node || !Node->Parent) return;
  if (ASpec.Kind == 2 || ASpec.Span > 1) {
    SetColSpan(Node, ASpec.Span + 1);
    return;
  }
  THtmlNode* Parent = Node->Parent;
  const int At = Parent->IndexOfChild(Node);
  InsertChildAt(Parent, ABefore ? At : At + 1, CloneShallowWithoutId(Node));
}

// The reverse of InsertColumnSpec: a span of 3 becomes 2, while an element describing just this
// column is removed.
void DeleteColumnSpec(const TTableColumnSpec& ASpec)
{
  THtmlNode* Node = ASpec.Node;
  if (!Node || !Node->Parent) return;
  if (ASpec.Span >= 2) {
    SetColSpan(Node, ASpec.Span - 1);
    return;
  }
  THtmlNode* Parent = Node->Parent;
  // Must be read before the removal, because the next statement destroys the node.
  const bool WasCol = IsTag(Node, {u"col"});
  Parent->RemoveChild(Node).reset();
  // A colgroup that has lost its last col would be counted by LocateColumnSpec as describing
  // columns itself and would shift the ones after it, so it goes too.
  if (WasCol && IsTag(Parent, {u"colgroup"}) && !HasColChild(Parent) && Parent->Parent)
    Parent->Parent->RemoveChild(Parent).reset();
}

struct TColumnInsertPlan {
  int Boundary = 0;        // the grid column the new column takes
  int TemplateColumn = 0;  // the column copied
  TTableColumnSpec Spec;
};

bool PlanColumnInsert(const TTableContext& AContext, bool ABefore, TColumnInsertPlan& APlan)
{
  const TTableLogicalCell& C = AContext.Cell();
  const int N = AContext.Grid.ColumnCount;
  // Cell spans and col spans lie within the column count, so with at most 999 columns an increment
  // by one cannot exceed 1000.
  if (N >= kMaxSpan) return false;
  // Same rule as for rows: a cell at column 2 with a column span of 2 gives boundary 2 and
  // template 2 for before, boundary 4 and template 3 for after. The template column thus always
  // runs through the reference cell.
  APlan.Boundary = ABefore ? C.OriginColumn : C.OriginColumn + C.ColumnSpan;
  APlan.TemplateColumn = ABefore ? APlan.Boundary : APlan.Boundary - 1;
  // Fails when the col elements carry an unreadable span or describe more columns than the grid
  // has, so such a table is left unchanged.
  return LocateColumnSpec(AContext.Table, APlan.TemplateColumn, N, APlan.Spec);
}

struct TColumnDeletePlan {
  int Column = 0;
  int CaretCell = -1;
  TTableColumnSpec Spec;
};

bool PlanColumnDelete(const TTableContext& AContext, TColumnDeletePlan& APlan)
{
  const TTableLogicalCell& C = AContext.Cell();
  const int N = AContext.Grid.ColumnCount;
  APlan.Column = C.OriginColumn;
  // The last remaining column cannot be deleted.
  if (N < 2 || !LocateColumnSpec(AContext.Table, APlan.Column, N, APlan.Spec)) return false;
  // The caret takes the cell to the right, or to the left at the table's right edge. If the
  // reference cell spans the column to its right, this is the reference cell itself, which only
  // shrinks.
  APlan.CaretCell = AContext.At(C.OriginRow, APlan.Column + 1 < N ? APlan.Column + 1 : APlan.Column - 1);
  return APlan.CaretCell >= 0;
}

// --- Merge --------------------------------------------------------------------------------

struct TMergePlan {
  THtmlNode* Table = nullptr;
  TTableLogicalGrid Grid;
  int Top = 0, Bottom = 0, Left = 0, Right = 0;  // inclusive
  int Anchor = -1;
  std::vector<int> Covered;  // grid order, the anchor first
};

// Turns two nodes into the rectangle spanned by their cells and accepts it only if whole cells
// fill it. The nodes may come in either order, since the corners are taken as minimum and maximum.
bool PrepareCellMerge(THtmlDomDocument& ADoc, uint64_t AStartNodeId, uint64_t AEndNodeId, TMergePlan& APlan)
{
  THtmlNode* A = AttachedNode(ADoc, AStartNodeId);
  THtmlNode* B = AttachedNode(ADoc, AEndNodeId);
  if (!A || !B) return false;
  THtmlNode* CellA = FindAncestorByTag(A, {u"td", u"th"});
  THtmlNode* CellB = FindAncestorByTag(B, {u"td", u"th"});
  if (!CellA || !CellB) return false;
  // The search starts above the cell, so each cell is tied to its nearest table. Cells of an outer
  // and a nested table therefore never merge.
  THtmlNode* Table = FindAncestorByTag(CellA->Parent, {u"table"});
  if (!Table || Table != FindAncestorByTag(CellB->Parent, {u"table"})) return false;
  TTableLogicalGrid& G = APlan.Grid;
  if (!BuildTableLogicalGrid(Table, G)) return false;
  const int IA = CellIndexOfNode(G, CellA), IB = CellIndexOfNode(G, CellB);
  if (IA < 0 || IB < 0) return false;
  const TTableLogicalCell& X = G.Cells[size_t(IA)];
  const TTableLogicalCell& Y = G.Cells[size_t(IB)];
  APlan.Table = Table;
  APlan.Top = std::min(X.OriginRow, Y.OriginRow);
  // For a single cell at row 0, column 0 and one at row 1, column 1 with a column span of 2, the
  // rectangle is rows 0 to 1 and columns 0 to 2.
  APlan.Bottom = std::max(X.OriginRow + X.RowSpan, Y.OriginRow + Y.RowSpan) - 1;
  APlan.Left = std::min(X.OriginColumn, Y.OriginColumn);
  APlan.Right = std::max(X.OriginColumn + X.ColumnSpan, Y.OriginColumn + Y.ColumnSpan) - 1;
  // All rows must share one parent, because a rowspan cannot reach from one row group into
  // another.
  const THtmlNode* Group = G.Rows[size_t(APlan.Top)]->Parent;
  for (int R = APlan.Top; R <= APlan.Bottom; ++R)
    if (G.Rows[size_t(R)]->Parent != Group) return false;
  std::vector<char> Seen(G.Cells.size(), 0);
  for (int R = APlan.Top; R <= APlan.Bottom; ++R)
    for (int C = APlan.Left; C <= APlan.Right; ++C) {
      const int K = G.Slots[size_t(R)][size_t(C)] - 1;
      if (K < 0) return false;
      const TTableLogicalCell& Z = G.Cells[size_t(K)];
      // A cell that sticks out of the rectangle refuses the merge; the rectangle is not enlarged
      // to take it in.
      if (Z.OriginRow < APlan.Top || Z.OriginRow + Z.RowSpan - 1 > APlan.Bottom || Z.OriginColumn < APlan.Left ||
          Z.OriginColumn + Z.ColumnSpan - 1 > APlan.Right)
        return false;
      // A spanning cell fills several slots but is listed once, at its first slot. Scanning from
      // the top left also puts the anchor first.
      if (!Seen[size_t(K)]) {
        Seen[size_t(K)] = 1;
        APlan.Covered.push_back(K);
      }
    }
  // Both nodes lay in the same cell, so there is nothing to merge.
  if (APlan.Covered.size() < 2) return false;
  APlan.Anchor = G.Slots[size_t(APlan.Top)][size_t(APlan.Left)] - 1;
  const TTableLogicalCell& Anchor = G.Cells[size_t(APlan.Anchor)];
  if (Anchor.OriginRow != APlan.Top || Anchor.OriginColumn != APlan.Left) return false;
  // The merge removes these cells through their parent row, so each needs one.
  for (int K : APlan.Covered)
    if (K != APlan.Anchor && !G.Cells[size_t(K)].Node->Parent) return false;
  return true;
}

// --- Table insertion ----------------------------------------------------------------------

struct TInsertPlan {
  THtmlNode* Text = nullptr;
  THtmlNode* Block = nullptr;
  bool Inside = false;  // B is a li, td or th
};

bool PlanTableInsert(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows,
                     TInsertPlan& APlan)
{
  // Each side is checked before the product is formed, so the multiplication sees only sides
  // within the limit.
  if (AColumns < 1 || AColumns > kEditorTableMaxSide || ARows < 1 || ARows > kEditorTableMaxSide ||
      AColumns * ARows > kEditorTableMaxCells)
    return false;
  THtmlNode* T = AttachedNode(ADoc, AReferenceNodeId);
  // An offset equal to the text length is valid and means the end of the text.
  if (!T || T->Kind != hnText || ATextOffset < 0 || ATextOffset > T->Text.size()) return false;
  THtmlNode* B = FindParagraphOrCell(T);
  if (!B) return false;
  APlan.Text = T;
  APlan.Block = B;
  APlan.Inside = IsListOrCellContainer(B);
  // A li, td or th takes the table inside itself. A paragraph is split instead, and the table
  // becomes its sibling, so the paragraph's parent must accept flow content.
  return APlan.Inside || IsFlowContainerNode(B->Parent);
}

// The new table; AFirstText receives the placeholder text of its first cell.
std::unique_ptr<THtmlNode> BuildNewTable(int AColumns, int ARows, THtmlNode*& AFirstText)
{
  AFirstText = nullptr;
  auto Table = NewElement(QStringLiteral("table"));
  Table->Attributes = {{QStringLiteral("style"), QStringLiteral("border-collapse:collapse;width:100%")}};
  THtmlNode* Body = Table->AppendChild(NewElement(QStringLiteral("tbody")));
  for (int R = 0; R < ARows; ++R) {
    THtmlNode* Row = Body->AppendChild(NewElement(QStringLiteral("tr")));
    for (int C = 0; C < AColumns; ++C) {
      THtmlNode* Cell = Row->AppendChild(NewElement(QStringLiteral("td")));
      Cell->Attributes = {{QStringLiteral("style"), QStringLiteral("border:1px solid #b7b7b7;padding:4px")}};
      THtmlNode* Text = AppendPlaceholder(Cell);
      // Only the first pass stores its text, so the caret target is row 0, column 0.
      if (!AFirstText) AFirstText = Text;
    }
  }
  return Table;
}

// Inside a li, td or th: the caret's content is split and the table goes between the halves.
void InsertTableInside(const TInsertPlan& APlan, int AOffset, std::unique_ptr<THtmlNode> ATable)
{
  THtmlNode* B = APlan.Block;
  THtmlNode* T = APlan.Text;
  // Either the text node itself, when it lies directly in the block, or the inline branch that
  // contains it.
  THtmlNode* X = ChildOnPathTo(B, T);
  int Place = 0;
  if (X == T) {
    // Taken before the text is cut. With abcd and offset 2, the node keeps ab, cd becomes a new
    // node, and the table goes between them. At offset 0 the emptied node is removed and the table
    // takes its index.
    const QString Right = T->Text.mid(AOffset);
    const int At = B->IndexOfChild(T);
    SetRawText(T, T->Text.left(AOffset));
    if (T->Text.isEmpty()) {
      B->RemoveChild(T).reset();
      Place = At;
    } else {
      Place = At + 1;
    }
    // The right part goes in first at the same index; the table inserted there later pushes it one
    // place on.
    if (!Right.isEmpty()) InsertChildAt(B, Place, CreateTextNode(Right, B));
  } else {
    // Cuts the branch in place: X keeps the left half, and the result is null when nothing with
    // content lies to the right.
    std::unique_ptr<THtmlNode> RightHalf = SplitInlineBranch(X, T, AOffset);
    const int At = B->IndexOfChild(X);
    if (!HasInsertableContent(X)) {
      B->RemoveChild(X).reset();
      Place = At;
    } else {
      Place = At + 1;
    }
    if (RightHalf) InsertChildAt(B, Place, std::move(RightHalf));
  }
  // Put in before the clean-up, so that placeholders it removes cannot shift the place; the
  // new cells' placeholders are visible and stay.
  const THtmlNode* Table = ATable.get();
  InsertChildAt(B, Place, std::move(ATable));
  RemoveEmptyPlaceholders(B);
  ClearScaffoldAttributes(B);
  // Looked up again, since the clean-up may have removed siblings in front of the table.
  const int TableAt = B->IndexOfChild(Table);
  bool ContentAfter = false;
  for (size_t I = size_t(TableAt) + 1; I < B->Children.size() && !ContentAfter; ++I)
    ContentAfter = HasInsertableContent(B->Children[I].get());
  // With nothing of substance behind the table there would be no text position after it in this
  // block, so a paragraph with a placeholder is added.
  if (!ContentAfter) AppendPlaceholder(B->AppendChild(NewElement(QStringLiteral("p"))));
}

}  // namespace

// --- Routines -----------------------------------------------------------------------------

bool IsFlowContainerNode(const THtmlNode* ANode)
{
  if (!ANode) return false;
  if (ANode->Kind == hnDocument) return true;
  // A p is not in the list, so a table is never placed as a direct child of one through this test.
  return IsTag(ANode, {u"body", u"article", u"aside", u"blockquote", u"center", u"dd", u"details", u"dialog", u"div",
                       u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"header", u"li", u"main", u"nav",
                       u"section", u"td", u"th"});
}

bool IsListOrCellContainer(const THtmlNode* ANode)
{
  return IsTag(ANode, {u"li", u"td", u"th"});
}

bool HasInsertableContent(const THtmlNode* ANode)
{
  // A node for which a placeholder span is found does not count, even if it holds text. The cast
  // only satisfies the parameter type.
  return ANode && !FindPlaceholderSpan(const_cast<THtmlNode*>(ANode)) && HasContentBelow(ANode);
}

bool IsPlaceholderOnlyBlock(const THtmlNode* ANode)
{
  // Empty text nodes do not count: a paragraph split at its very start keeps its emptied text
  // node beside the placeholder.
  if (!ANode) return false;
  // Counts the children that matter. Exactly one is required, so a block with no children, or with
  // empty texts only, yields False.
  int Count = 0;
  for (const auto& C : ANode->Children) {
    if (C->Kind == hnText && C->Text.isEmpty()) continue;
    if (++Count > 1 || !IsPlaceholderElement(C.get())) return false;
  }
  return Count == 1;
}

std::unique_ptr<THtmlNode> SplitInlineBranch(THtmlNode* ABranch, THtmlNode* ATextNode, int AOffset)
{
  if (!ABranch || !ATextNode || ATextNode->Kind != hnText || !ChildOnPathTo(ABranch, ATextNode)) return nullptr;
  // The elements from ABranch down to the text node's parent; the clones are built bottom-up.
  std::vector<THtmlNode*> Path;
  // Runs from the inside out: the text's parent comes first and ABranch last, which is the order
  // the halves are nested in.
  for (THtmlNode* N = ATextNode->Parent; N; N = N->Parent) {
    Path.push_back(N);
    if (N == ABranch) break;
  }
  const int Offset = std::clamp(AOffset, 0, int(ATextNode->Text.size()));
  std::unique_ptr<THtmlNode> Below;  // the right half of the level below, null when empty
  const THtmlNode* Child = ATextNode;
  // Example: a b holds x, an i with abcd, and y, split at 2. The first pass leaves ab in the i and
  // puts cd in its clone. The second leaves x and the i in the b, while the b's clone receives the
  // cloned i and then y.
  for (THtmlNode* X : Path) {
    std::unique_ptr<THtmlNode> D = CloneShallow(X);
    bool Content = false;
    if (Child == ATextNode) {
      const QString Rest = ATextNode->Text.mid(Offset);
      SetRawText(ATextNode, ATextNode->Text.left(Offset));
      Content = !Rest.isEmpty();
      D->AppendChild(CreateTextNode(Rest, D.get()));
    } else if (Below) {
      D->AppendChild(std::move(Below));
      Content = true;
    }
    // Child stays on the left; its right half is already in D, so only the siblings after it move.
    const int At = X->IndexOfChild(Child);
    for (size_t I = size_t(At) + 1; I < X->Children.size(); ++I) {
      Content = Content || HasContentBelow(X->Children[I].get());
      // Ownership passes to D, and the parent link has to follow it.
      X->Children[I]->Parent = D.get();
      D->Children.push_back(std::move(X->Children[I]));
    }
    // Cuts off the null pointers left behind by the moves.
    X->Children.resize(size_t(At) + 1);
    // Nothing inside a placeholder span counts, and D stands alone (no ancestors above it).
    if (IsPlaceholderElement(D.get())) Content = false;
    // A right half without content is destroyed together with the siblings moved into it. A level
    // further up may still find content among its own siblings and then starts from a fresh clone.
    Below = Content ? std::move(D) : nullptr;
    Child = X;
  }
  return Below;
}

bool ReadColSpan(const THtmlNode* ANode, int& ASpan)
{
  return ReadCellSpan(ANode, u"span", ASpan);
}

bool HasColChild(const THtmlNode* ANode)
{
  if (!ANode) return false;
  return std::any_of(ANode->Children.begin(), ANode->Children.end(),
                     [](const std::unique_ptr<THtmlNode>& C) { return IsTag(C.get(), {u"col"}); });
}

// Finds the col or colgroup describing a column by laying their spans end to end. With cols
// spanning 1 and 2 in a table of four columns, column 2 belongs to the second col, which starts at
// 1, and three columns are covered. Column 3 then gives True with Kind 0: the layout is valid, but
// no element describes it.
bool LocateColumnSpec(THtmlNode* ATable, int AColumn, int AColumnCount, TTableColumnSpec& ASpec)
{
  // Cleared up front and filled only at the end, so a False result leaves an empty spec.
  ASpec = TTableColumnSpec();
  if (!ATable || AColumn < 0 || AColumn >= AColumnCount) return false;
  TTableColumnSpec Found;
  int Start = 0;
  // Takes the next columns for one element; False means an unreadable span or one running past the
  // last column.
  auto Visit = [&](THtmlNode* ANode, uint8_t AKind) {
    int Span = 0;
    if (!ReadColSpan(ANode, Span) || Start + Span > AColumnCount) return false;
    // Keeps the first match, while the walk goes on to check the remaining elements and to total
    // the covered columns.
    if (Found.Kind == 0 && AColumn >= Start && AColumn < Start + Span) Found = {AKind, ANode, Span, Start, 0};
    Start += Span;
    return true;
  };
  for (const auto& C : ATable->Children) {
    if (IsTag(C.get(), {u"col"})) {
      if (!Visit(C.get(), 1)) return false;
    } else if (IsTag(C.get(), {u"colgroup"})) {
      // A colgroup speaks for columns itself only when it has no col children; otherwise its own
      // span is ignored and each col is counted.
      if (!HasColChild(C.get())) {
        if (!Visit(C.get(), 2)) return false;
        continue;
      }
      for (const auto& G : C->Children)
        if (IsTag(G.get(), {u"col"}) && !Visit(G.get(), 1)) return false;
    }
  }
  Found.CoveredColumns = Start;
  ASpec = Found;
  return true;
}

// --- Table insertion ----------------------------------------------------------------------

bool CanInsertTableById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows)
{
  // Planning only reads the tree, so this can be called freely, and it answers by the same tests
  // InsertTableById starts with.
  TInsertPlan Plan;
  return PlanTableInsert(ADoc, AReferenceNodeId, ATextOffset, AColumns, ARows, Plan);
}

bool InsertTableById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows,
                     THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TInsertPlan Plan;
  if (!PlanTableInsert(ADoc, AReferenceNodeId, ATextOffset, AColumns, ARows, Plan)) return false;
  THtmlNode* FirstText = nullptr;
  std::unique_ptr<THtmlNode> Table = BuildNewTable(AColumns, ARows, FirstText);
  if (Plan.Inside) {
    THtmlNode* B = Plan.Block;
    InsertTableInside(Plan, ATextOffset, std::move(Table));
    B->SyntaxModified = true;
    ADoc.AssignNodeIds(B);
    ADoc.MarkModified();
    // The table was moved by ownership, not copied, so the pointer taken while building it still
    // names the node now in the tree. The offset is already 0.
    ACaretNode = FirstText;
    return true;
  }
  // Beside a paragraph: the split happens first, and is undone when the table cannot follow.
  THtmlEditRollback Rollback(ADoc);
  // Ids rather than pointers are kept, and the nodes are looked up again after the paragraph break
  // has changed the tree.
  const uint64_t HolderId = Plan.Block->Parent->NodeId;
  const uint64_t BlockId = Plan.Block->NodeId;
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  // Start and end are the same position, so nothing is deleted and the paragraph is merely split
  // at the caret.
  if (!InsertParagraphBreakById(ADoc, AReferenceNodeId, ATextOffset, AReferenceNodeId, ATextOffset, Caret,
                                CaretOffset)) {
    Rollback.Restore();
    return false;
  }
  THtmlNode* H = ADoc.FindNodeById(HolderId);
  THtmlNode* Second = FindParagraphBlock(Caret);
  // The second half must be a direct child of the same holder, or its index there would mean
  // nothing; in that case the split is rolled back.
  if (!H || !Second || Second->Parent != H || !ADoc.IsAttachedNode(H)) {
    Rollback.Restore();
    return false;
  }
  // Placing the table at the second half's index puts it between the halves.
  InsertChildAt(H, H->IndexOfChild(Second), std::move(Table));
  // A split at the very start leaves a first half holding just a placeholder. It is dropped, so
  // that no blank paragraph appears above the table.
  THtmlNode* First = ADoc.FindNodeById(BlockId);
  if (First && First != Second && First->Parent == H && IsPlaceholderOnlyBlock(First))
    H->RemoveChild(First).reset();
  H->SyntaxModified = true;
  ADoc.AssignNodeIds(H);
  ADoc.MarkModified();
  ACaretNode = FirstText;
  return true;
}

// --- Rows ---------------------------------------------------------------------------------

bool CanInsertTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore)
{
  TTableContext X;
  TRowInsertPlan Plan;
  return LocateReference(ADoc, AReferenceNodeId, X) && PlanRowInsert(X, ABefore, Plan);
}

bool InsertTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
                        int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TTableContext X;
  TRowInsertPlan Plan;
  if (!LocateReference(ADoc, AReferenceNodeId, X) || !PlanRowInsert(X, ABefore, Plan)) return false;
  const TTableLogicalGrid& G = X.Grid;
  const int CaretColumn = X.Cell().OriginColumn;
  std::vector<char> Spanning(G.Cells.size(), 0);
  // Turns the index list into a flag per cell, for a constant-time test in the loop below.
  for (int K : Plan.Spanning) Spanning[size_t(K)] = 1;
  THtmlNode* Template = G.Rows[size_t(Plan.TemplateRow)];
  std::unique_ptr<THtmlNode> Row = CloneShallowWithoutId(Template);
  THtmlNode* CaretCell = nullptr;
  // Walks the template row cell by cell: after a cell at column 0 with a column span of 2, the
  // next column visited is 2. Cells crossing the boundary get no copy; the others get an empty one
  // with the same column span and a rowspan of 1.
  for (int Col = 0; Col < G.ColumnCount;) {
    const int K = X.At(Plan.TemplateRow, Col);
    const TTableLogicalCell& Cell = G.Cells[size_t(K)];
    THtmlNode* Target = Cell.Node;
    if (!Spanning[size_t(K)]) {
      Target = Row->AppendChild(EmptyCellLike(Cell.Node, 1, Cell.ColumnSpan));
    }
    // The caret goes to whatever covers the reference column in the new row, either a new cell or
    // a spanning one.
    if (Cell.OriginColumn <= CaretColumn && CaretColumn < Cell.OriginColumn + Cell.ColumnSpan) CaretCell = Target;
    Col = Cell.OriginColumn + Cell.ColumnSpan;
  }
  for (int K : Plan.Spanning) {
    const TTableLogicalCell& Cell = G.Cells[size_t(K)];
    // A RowSpanToEnd cell covers the new row without a change to its attribute.
    if (!Cell.RowSpanToEnd) SetCellSpanAttribute(Cell.Node, u"rowspan", Cell.RowSpan + 1);
  }
  THtmlNode* Group = Template->Parent;
  const int At = Group->IndexOfChild(Template);
  InsertChildAt(Group, ABefore ? At : At + 1, std::move(Row));
  return FinishTableEdit(ADoc, X.Table, CaretCell, ACaretNode, ACaretOffset);
}

bool CanDeleteTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId)
{
  TTableContext X;
  TRowDeletePlan Plan;
  return LocateReference(ADoc, AReferenceNodeId, X) && PlanRowDelete(X, Plan);
}

bool DeleteTableRowById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TTableContext X;
  TRowDeletePlan Plan;
  if (!LocateReference(ADoc, AReferenceNodeId, X) || !PlanRowDelete(X, Plan)) return false;
  const TTableLogicalGrid& G = X.Grid;
  const int I = Plan.Row;
  THtmlNode* Row = G.Rows[size_t(I)];
  // Cells that start above and pass through the row lose one row, for example from 3 to 2. Cells
  // starting in the row are left to the second loop.
  for (const TTableLogicalCell& Cell : G.Cells) {
    if (Cell.OriginRow < I && I < Cell.OriginRow + Cell.RowSpan && !Cell.RowSpanToEnd)
      SetCellSpanAttribute(Cell.Node, u"rowspan", Cell.RowSpan - 1);
  }
  // Cells starting in the row with a span move down, left to right (the grid's order).
  for (const TTableLogicalCell& Cell : G.Cells) {
    if (Cell.OriginRow != I || Cell.RowSpan <= 1) continue;
    if (!Cell.RowSpanToEnd) SetCellSpanAttribute(Cell.Node, u"rowspan", Cell.RowSpan - 1);
    // The next row exists and shares the group; PlanRowDelete has refused every other case.
    THtmlNode* Next = G.Rows[size_t(I + 1)];
    std::unique_ptr<THtmlNode> Moved = Row->RemoveChild(Cell.Node);
    if (!Moved) continue;
    // Two cells moved in front of the same neighbour keep their order, because the right one is
    // inserted later.
    InsertChildAt(Next, RowInsertIndexForColumn(G, I + 1, Cell.OriginColumn), std::move(Moved));
    Next->SyntaxModified = true;
  }
  THtmlNode* CaretCell = G.Cells[size_t(Plan.CaretCell)].Node;
  // Destroys the row with everything still in it, so this has to come after the surviving cells
  // have moved out.
  Row->Parent->RemoveChild(Row).reset();
  return FinishTableEdit(ADoc, X.Table, CaretCell, ACaretNode, ACaretOffset);
}

// --- Columns ------------------------------------------------------------------------------

bool CanInsertTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore)
{
  TTableContext X;
  TColumnInsertPlan Plan;
  return LocateReference(ADoc, AReferenceNodeId, X) && PlanColumnInsert(X, ABefore, Plan);
}

bool InsertTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
                           int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TTableContext X;
  TColumnInsertPlan Plan;
  if (!LocateReference(ADoc, AReferenceNodeId, X) || !PlanColumnInsert(X, ABefore, Plan)) return false;
  const TTableLogicalGrid& G = X.Grid;
  const int Q = Plan.Boundary;
  std::vector<char> Copied(G.Cells.size(), 0);
  struct TCopy {
    int Row;
    std::unique_ptr<THtmlNode> Cell;
  };
  // Copies wait here until the grid has been read through and are then placed row by row.
  std::vector<TCopy> Copies;
  THtmlNode* CaretCell = nullptr;
  for (int R = 0; R < X.RowCount(); ++R) {
    const int K = X.At(R, Plan.TemplateColumn);
    const TTableLogicalCell& Cell = G.Cells[size_t(K)];
    // Cells crossing the boundary are widened further down instead of copied. A cell spanning rows
    // 0 and 1 is copied once, at row 0 with its rowspan of 2, and skipped at row 1.
    if (CellCoversColumn(Cell, Q) || Copied[size_t(K)]) continue;
    Copied[size_t(K)] = 1;
    std::unique_ptr<THtmlNode> Copy = CloneShallowWithoutId(Cell.Node);
    SetCellSpanAttribute(Copy.get(), u"colspan", 1);
    if (!Cell.RowSpanToEnd) SetCellSpanAttribute(Copy.get(), u"rowspan", Cell.RowSpan);
    AppendPlaceholder(Copy.get());
    // The template column runs through the reference cell, so the walk comes across it and the
    // caret lands in its copy.
    if (K == X.CellIndex) CaretCell = Copy.get();
    Copies.push_back({Cell.OriginRow, std::move(Copy)});
  }
  for (const TTableLogicalCell& Cell : G.Cells)
    if (CellCoversColumn(Cell, Q)) SetCellSpanAttribute(Cell.Node, u"colspan", Cell.ColumnSpan + 1);
  for (TCopy& C : Copies) {
    THtmlNode* Row = G.Rows[size_t(C.Row)];
    // Q - 1 is the column just left of the new one. For a new first column it is -1, which lies
    // ahead of all cells.
    InsertChildAt(Row, RowInsertIndexForColumn(G, C.Row, Q - 1), std::move(C.Cell));
    Row->SyntaxModified = true;
  }
  InsertColumnSpec(Plan.Spec, ABefore);
  return FinishTableEdit(ADoc, X.Table, CaretCell, ACaretNode, ACaretOffset);
}

bool CanDeleteTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId)
{
  TTableContext X;
  TColumnDeletePlan Plan;
  return LocateReference(ADoc, AReferenceNodeId, X) && PlanColumnDelete(X, Plan);
}

bool DeleteTableColumnById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, THtmlNode*& ACaretNode,
                           int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TTableContext X;
  TColumnDeletePlan Plan;
  if (!LocateReference(ADoc, AReferenceNodeId, X) || !PlanColumnDelete(X, Plan)) return false;
  const int K = Plan.Column;
  for (const TTableLogicalCell& Cell : X.Grid.Cells) {
    // Skips cells that do not cover the column.
    if (Cell.OriginColumn > K || K >= Cell.OriginColumn + Cell.ColumnSpan) continue;
    // A wider cell keeps its content and gives up one column; only a cell of width one is
    // destroyed with its content.
    if (Cell.ColumnSpan >= 2) {
      SetCellSpanAttribute(Cell.Node, u"colspan", Cell.ColumnSpan - 1);
    } else if (THtmlNode* Row = Cell.Node->Parent) {
      Row->RemoveChild(Cell.Node).reset();
      Row->SyntaxModified = true;
    }
  }
  DeleteColumnSpec(Plan.Spec);
  return FinishTableEdit(ADoc, X.Table, X.Grid.Cells[size_t(Plan.CaretCell)].Node, ACaretNode, ACaretOffset);
}

// --- Merge and split ----------------------------------------------------------------------

bool CanMergeTableCellsById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, uint64_t AEndNodeId)
{
  TMergePlan Plan;
  return PrepareCellMerge(ADoc, AStartNodeId, AEndNodeId, Plan);
}

bool MergeTableCellsById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, uint64_t AEndNodeId, THtmlNode*& ACaretNode,
                         int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TMergePlan Plan;
  if (!PrepareCellMerge(ADoc, AStartNodeId, AEndNodeId, Plan)) return false;
  const TTableLogicalGrid& G = Plan.Grid;
  const TTableLogicalCell& Anchor = G.Cells[size_t(Plan.Anchor)];
  const int Height = Plan.Bottom - Plan.Top + 1;
  // A RowSpanToEnd anchor that already ends at the bottom row keeps its attribute. Otherwise the
  // height is written: rows 1 to 3 give 3.
  if (!(Anchor.RowSpanToEnd && Anchor.OriginRow + Anchor.RowSpan - 1 == Plan.Bottom))
    SetCellSpanAttribute(Anchor.Node, u"rowspan", Height);
  SetCellSpanAttribute(Anchor.Node, u"colspan", Plan.Right - Plan.Left + 1);
  std::vector<THtmlNode*> Sources;
  QSet<const THtmlNode*> Gone;
  std::vector<THtmlNode*> Rows;
  for (int K : Plan.Covered) {
    if (K == Plan.Anchor) continue;
    THtmlNode* Cell = G.Cells[size_t(K)].Node;
    Sources.push_back(Cell);
    Gone.insert(Cell);
    if (Rows.empty() || Rows.back() != Cell->Parent) Rows.push_back(Cell->Parent);
  }
  // Must run before the cells are erased, since erasing them destroys whatever they still own.
  MergeCellContents(ADoc, Anchor.Node, Sources);
  std::sort(Rows.begin(), Rows.end());
  // Leaves each row in the list once, so no row is passed over twice.
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  // One pass per row: removing cells one by one would cost the row's length each time.
  for (THtmlNode* Row : Rows)
    erase_if(Row->Children, [&](const std::unique_ptr<THtmlNode>& C) { return Gone.contains(C.get()); });
  return FinishTableEdit(ADoc, Plan.Table, Anchor.Node, ACaretNode, ACaretOffset);
}

bool CanSplitTableCellById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId)
{
  TTableContext X;
  // A cell of one row and one column has nothing to split; SplitTableCellById makes the same test.
  return LocateReference(ADoc, AReferenceNodeId, X) && (X.Cell().RowSpan > 1 || X.Cell().ColumnSpan > 1);
}

bool SplitTableCellById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ResetCaret(ACaretNode, ACaretOffset);
  TTableContext X;
  if (!LocateReference(ADoc, AReferenceNodeId, X)) return false;
  const TTableLogicalCell& C = X.Cell();
  if (C.RowSpan <= 1 && C.ColumnSpan <= 1) return false;
  for (int R = C.OriginRow; R < C.OriginRow + C.RowSpan; ++R) {
    // The original cell keeps the top left slot. A cell of two by two at column 0 gets one new
    // cell in its first row, for column 1, and two in its second, for columns 0 and 1.
    const int FirstColumn = R == C.OriginRow ? C.OriginColumn + 1 : C.OriginColumn;
    const int LastColumn = C.OriginColumn + C.ColumnSpan - 1;
    // Happens in the first row of a cell that is one column wide: the original already fills it.
    if (FirstColumn > LastColumn) continue;
    // Every slot of the row goes in front of the same next cell: one insertion per row.
    THtmlNode* Row = X.Grid.Rows[size_t(R)];
    const int At = RowInsertIndexForColumn(X.Grid, R, FirstColumn);
    std::vector<std::unique_ptr<THtmlNode>> New;
    for (int Col = FirstColumn; Col <= LastColumn; ++Col) {
      New.push_back(EmptyCellLike(C.Node, 1, 1));
      New.back()->Parent = Row;
    }
    // Moved rather than copied, since each pointer is the sole owner of its cell.
    Row->Children.insert(Row->Children.begin() + std::ptrdiff_t(At), std::make_move_iterator(New.begin()),
                         std::make_move_iterator(New.end()));
  }
  // The loop's bounds come from the grid, and the attributes of the original are reduced once all
  // freed slots are filled.
  SetCellSpanAttribute(C.Node, u"rowspan", 1);
  SetCellSpanAttribute(C.Node, u"colspan", 1);
  return FinishTableEdit(ADoc, X.Table, C.Node, ACaretNode, ACaretOffset);
}

// --- Column width -------------------------------------------------------------------------

namespace {

// The width applies to the leftmost column of the reference cell. Kind 0 is accepted, because a
// column without a col element can still be given one.
bool PlanColumnWidth(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, TTableContext& AContext,
                     TTableColumnSpec& ASpec)
{
  return LocateReference(ADoc, AReferenceNodeId, AContext) &&
         LocateColumnSpec(AContext.Table, AContext.Cell().OriginColumn, AContext.Grid.ColumnCount, ASpec) &&
         (ASpec.Kind == 0 || (ASpec.Node && ASpec.Node->Parent));
}

QString StyleOf(const THtmlNode* ANode)
{
  const THtmlAttribute* A = ANode->FindAttribute(u"style");
  return A ? A->Value : QString();
}

}  // namespace

bool CanSetTableColumnWidthById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId)
{
  TTableContext X;
  TTableColumnSpec Spec;
  // True says only that the column can take a width. The range and the comparison with the present
  // width are checked in SetTableColumnWidthById.
  return PlanColumnWidth(ADoc, AReferenceNodeId, X, Spec);
}

bool SetTableColumnWidthById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int AWidthPx)
{
  TTableContext X;
  TTableColumnSpec Spec;
  if (!PlanColumnWidth(ADoc, AReferenceNodeId, X, Spec)) return false;
  if (AWidthPx < kEditorColumnMinWidthPx || AWidthPx > kEditorColumnMaxWidthPx) return false;
  const QString Value = QString::number(AWidthPx) + QStringLiteral("px");
  if (Spec.Node) {
    const QString Style = StyleOf(Spec.Node);
    // Setting the width the element already has would change nothing, so the document is not
    // marked as modified and the answer is False.
    if (SetStyleDeclaration(Style, u"width", Value) == Style) return false;
  }
  THtmlNode* Col = nullptr;
  if (!ExpandColumnSpec(ADoc, X.Table, Spec, X.Cell().OriginColumn, Col) || !Col) return false;
  // Read from Col, which need not be the node in Spec, so its other style declarations are kept.
  const QString Style = SetStyleDeclaration(StyleOf(Col), u"width", Value);
  if (THtmlAttribute* A = Col->FindAttribute(u"style"))
    A->Value = Style;
  else
    Col->Attributes.push_back({QStringLiteral("style"), Style});
  Col->SyntaxModified = true;
  // No caret is handed out here, so the ids and the modified mark are set directly instead of
  // through FinishTableEdit.
  ADoc.AssignNodeIds(X.Table);
  ADoc.MarkModified();
  return true;
}
