/*
 * Places a table's cells on a rectangle of slots and answers questions about that rectangle: which
 * cell covers a row or column, and where a new cell belongs in a row. Rows flow from
 * CollectTableRows through OrderRowsForDisplay into BuildTableLogicalGrid, which LocateCellInTable
 * and RowIsFullyCovered call for themselves. CellCoversRow and RowInsertIndexForColumn read a grid
 * the caller passes in, so they have to run before the tree under that grid changes. The remaining
 * routines change the tree: they write spans, split column elements, merge cell contents and find
 * or create a text node for the caret.
 */
#include "html/dom/FvHtml.EditorTableGrid.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <memory>

namespace {

// Limits more than the span attributes: a grid may not grow wider than this, and ExpandColumnSpec
// takes column numbers below it, which bounds how many "col" elements one call can create.
constexpr int kMaxSpan = 1000;

bool IsTag(const THtmlNode* N, TFastWords ATags)
{
  return N && N->Kind == hnElement && FastMatchText(N->TagName, ATags);
}

bool IsCell(const THtmlNode* N)
{
  return IsTag(N, {u"td", u"th"});
}

// An optional sign and ASCII digits; False for anything else and past kMaxSpan in magnitude.
bool ParseSmallInteger(QStringView AText, int& AValue)
{
  qsizetype I = 0;
  bool Negative = false;
  // The sign is consumed here, so a lone "+" or "-" has no characters left and fails at the next
  // test.
  if (I < AText.size() && (AText[I] == u'+' || AText[I] == u'-')) Negative = AText[I++] == u'-';
  if (I >= AText.size()) return false;
  int V = 0;
  for (; I < AText.size(); ++I) {
    const char16_t C = AText[I].unicode();
    if (C < u'0' || C > u'9') return false;
    V = V * 10 + (C - u'0');
    // Scanning goes on after the cap, so "5000x" is still rejected for its "x". For "5000", 500 is
    // in range and the last digit takes V to 5000, held at 1001; the call returns true with 1001,
    // and ReadCellSpan refuses it by its own range test.
    if (V > kMaxSpan) V = kMaxSpan + 1;  // stays out of range, cannot overflow
  }
  AValue = Negative ? -V : V;
  return true;
}

// Drops each attribute with this name, duplicates included, and leaves SyntaxModified to the
// caller.
void RemoveAttributeQuiet(THtmlNode* ANode, QStringView AName)
{
  auto& A = ANode->Attributes;
  A.erase(std::remove_if(A.begin(), A.end(), [&](const THtmlAttribute& X) { return HtmlSameText(X.Name, AName); }),
          A.end());
}

// Parent is set but the node is not yet among AParent's children and has no id; the caller appends
// it and then assigns ids.
std::unique_ptr<THtmlNode> NewColElement(THtmlNode* AParent)
{
  auto Col = std::make_unique<THtmlNode>(hnElement);
  Col->TagName = QStringLiteral("col");
  Col->SyntaxModified = true;
  Col->Parent = AParent;
  return Col;
}

bool IsPlaceholderElement(const THtmlNode* N)
{
  return N && N->Kind == hnElement && FastSameText(N->Attr(u"data-omb-editor-placeholder"), u"1");
}

// Elements that already begin and end their own line, so no "br" is needed beside them when cells
// are merged. "br" itself is not in the list; MergeCellContents tests for it separately.
bool IsMergeBlockElement(const THtmlNode* N)
{
  return IsTag(N, {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"details", u"dialog", u"div",
                   u"dl", u"dt", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4",
                   u"h5", u"h6", u"header", u"hr", u"li", u"main", u"nav", u"ol", u"p", u"pre", u"section", u"table",
                   u"ul"});
}

// Content that counts for the line break between two merged cells.
bool CountsForMerge(const THtmlNode* N)
{
  // U+00A0 lies above U+0020, so a lone no-break space in ordinary text counts, whereas the same
  // character in a placeholder does not. An element counts even when it is empty. N must not be
  // null.
  if (IsPlaceholderElement(N) || N->Kind == hnComment || N->Kind == hnDoctype) return false;
  if (N->Kind == hnText)
    for (QChar C : N->Text)
      if (C.unicode() > 0x20) return true;
  return N->Kind != hnText;
}

// Destroys the removed nodes, so pointers to a cell's children have to be taken after this call.
// Placeholders deeper down, such as one inside a paragraph, stay with their block.
void RemoveDirectPlaceholders(THtmlNode* ANode)
{
  auto& C = ANode->Children;
  C.erase(std::remove_if(C.begin(), C.end(),
                         [](const std::unique_ptr<THtmlNode>& X) { return IsPlaceholderElement(X.get()); }),
          C.end());
}

// The rows in the order a browser shows them: the rows of the table's first "thead" child on
// top and those of its first "tfoot" child at the bottom, wherever they stand in the source;
// every other row group (further header and footer groups too) keeps its place.
void OrderRowsForDisplay(const THtmlNode* ATable, std::vector<THtmlNode*>& ARows)
{
  const THtmlNode* Head = nullptr;
  const THtmlNode* Foot = nullptr;
  for (const auto& C : ATable->Children) {
    if (!Head && IsTag(C.get(), {u"thead"})) Head = C.get();
    if (!Foot && IsTag(C.get(), {u"tfoot"})) Foot = C.get();
  }
  if (!Head && !Foot) return;
  // A missing head or foot is null and matches no row, since a collected row has a parent. With
  // the source order tfoot(F), tbody(A, B), thead(H) the ranks are 2, 1, 1, 0 and the result is H,
  // A, B, F; the stable sort keeps A before B.
  auto Rank = [&](const THtmlNode* ARow) { return ARow->Parent == Head ? 0 : ARow->Parent == Foot ? 2 : 1; };
  std::stable_sort(ARows.begin(), ARows.end(),
                   [&](const THtmlNode* A, const THtmlNode* B) { return Rank(A) < Rank(B); });
}

}  // namespace

std::vector<THtmlNode*> CollectTableRows(THtmlNode* ATable)
{
  std::vector<THtmlNode*> Rows;
  if (!ATable) return Rows;
  std::vector<THtmlNode*> Stack;
  // Children are pushed last to first so that they are popped in document order.
  for (size_t I = ATable->Children.size(); I-- > 0;) Stack.push_back(ATable->Children[I].get());
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind != hnElement) continue;
    if (IsTag(N, {u"tr"})) {
      Rows.push_back(N);
      continue;
    }
    if (IsTag(N, {u"table"})) continue;
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Rows;
}

std::vector<THtmlNode*> CellsOfRow(THtmlNode* ARow)
{
  std::vector<THtmlNode*> Cells;
  if (!ARow) return Cells;
  for (const auto& C : ARow->Children)
    if (IsCell(C.get())) Cells.push_back(C.get());
  return Cells;
}

bool ReadCellSpan(const THtmlNode* ACell, QStringView AName, int& ASpan)
{
  // ASpan keeps its old value on a False result. Zero is refused here, which is why
  // BuildTableLogicalGrid looks for a "rowspan" of 0 before calling this.
  if (!ACell) return false;
  const QString Text = ACell->Attr(AName);
  if (Text.isEmpty()) {
    ASpan = 1;
    return true;
  }
  int V = 0;
  if (!ParseSmallInteger(Text, V) || V < 1 || V > kMaxSpan) return false;
  ASpan = V;
  return true;
}

bool BuildTableLogicalGrid(THtmlNode* ATable, TTableLogicalGrid& AGrid)
{
  AGrid = TTableLogicalGrid();
  if (!ATable) return false;
  // Built in a local, so each early return leaves AGrid empty rather than half filled.
  TTableLogicalGrid G;
  G.Rows = CollectTableRows(ATable);
  OrderRowsForDisplay(ATable, G.Rows);
  const int RowCount = int(G.Rows.size());
  if (RowCount == 0) return false;
  // GroupEnd[i]: one past the last row of the run of rows that share row i's parent.
  std::vector<int> GroupEnd(size_t(RowCount), RowCount);
  // Runs backwards because each row takes over the end of the row below it when both share a
  // parent. Two rows in a thead followed by three in a tbody give 2, 2, 5, 5, 5.
  for (int I = RowCount - 1; I-- > 0;)
    GroupEnd[size_t(I)] = G.Rows[size_t(I + 1)]->Parent == G.Rows[size_t(I)]->Parent ? GroupEnd[size_t(I + 1)] : I + 1;
  G.Slots.resize(size_t(RowCount));
  int Width = 0;  // every slot array has this length
  for (int I = 0; I < RowCount; ++I) {
    // The reference stays valid while the grid widens, because the inner vectors are resized but
    // G.Slots itself is not.
    std::vector<int>& Row = G.Slots[size_t(I)];
    int Col = 0;
    for (THtmlNode* Cell : CellsOfRow(G.Rows[size_t(I)])) {
      while (Col < int(Row.size()) && Row[size_t(Col)] != 0) ++Col;
      int RowSpan = 0, ColSpan = 0;
      bool ToEnd = false;
      int Raw = -1;
      if (ParseSmallInteger(Cell->Attr(u"rowspan"), Raw) && Raw == 0) {
        // For a span of 0 in row 1 of a group ending at 4, the cell gets RowSpan 3. The flag
        // records that this number was derived, which CellCoversRow needs.
        RowSpan = GroupEnd[size_t(I)] - I;
        ToEnd = true;
      } else if (!ReadCellSpan(Cell, u"rowspan", RowSpan)) {
        return false;
      }
      // The first test matters for a span to the group's end, which ReadCellSpan never checked and
      // which can exceed 1000 in a long group.
      if (RowSpan > kMaxSpan || !ReadCellSpan(Cell, u"colspan", ColSpan)) return false;
      // Rows past the end and rows of another group are the same test: the group ends first.
      if (I + RowSpan > GroupEnd[size_t(I)] || Col + ColSpan > kMaxSpan) return false;
      if (Col + ColSpan > Width) {
        // Checked before the slots are allocated, and in 64 bits so the product cannot overflow.
        if (int64_t(RowCount) * (Col + ColSpan) > kTableGridMaxSlots) return false;
        Width = Col + ColSpan;
        for (auto& R : G.Slots) R.resize(size_t(Width), 0);
      }
      // Col is free, but the columns to its right may not be. If row 0 holds A and B with B
      // spanning two rows, a cell with "colspan" 2 in row 1 starts at column 0 and hits B's slot
      // at column 1, so the table is refused.
      for (int R = I; R < I + RowSpan; ++R)
        for (int C = Col; C < Col + ColSpan; ++C)
          if (G.Slots[size_t(R)][size_t(C)] != 0) return false;
      G.Cells.push_back({Cell, I, Col, RowSpan, ToEnd, ColSpan});
      // Taken after the push, so it is the cell's index plus one and 0 can mean an uncovered slot.
      const int Mark = int(G.Cells.size());
      for (int R = I; R < I + RowSpan; ++R)
        std::fill_n(G.Slots[size_t(R)].begin() + Col, ColSpan, Mark);
      Col += ColSpan;
    }
  }
  if (Width == 0) return false;
  G.ColumnCount = Width;
  // A slot still 0 means that some row is shorter than the widest one. Readers of a finished grid
  // can therefore rely on each slot naming a cell.
  for (const auto& R : G.Slots)
    if (std::find(R.begin(), R.end(), 0) != R.end()) return false;
  AGrid = std::move(G);
  return true;
}

int CellIndexOfNode(const TTableLogicalGrid& AGrid, const THtmlNode* ACell)
{
  if (!ACell) return -1;
  for (size_t I = 0; I < AGrid.Cells.size(); ++I)
    if (AGrid.Cells[I].Node == ACell) return int(I);
  return -1;
}

bool LocateCellInTable(THtmlNode* ANode, THtmlNode*& ATable, TTableLogicalGrid& AGrid, int& ACellIndex)
{
  ATable = nullptr;
  AGrid = TTableLogicalGrid();
  ACellIndex = -1;
  THtmlNode* Cell = FindAncestorByTag(ANode, {u"td", u"th"});
  if (!Cell) return false;
  // The search starts above the cell, so the nearest enclosing table is used, and for a nested
  // table that is the inner one.
  THtmlNode* Table = FindAncestorByTag(Cell->Parent, {u"table"});
  TTableLogicalGrid G;
  if (!Table || !BuildTableLogicalGrid(Table, G)) return false;
  const int Index = CellIndexOfNode(G, Cell);
  if (Index < 0) return false;
  ATable = Table;
  AGrid = std::move(G);
  ACellIndex = Index;
  return true;
}

bool CellCoversRow(const TTableLogicalGrid& AGrid, int ACellIndex, int ARow, const THtmlNode* ARowGroup)
{
  if (ACellIndex < 0 || ACellIndex >= int(AGrid.Cells.size())) return false;
  const TTableLogicalCell& C = AGrid.Cells[size_t(ACellIndex)];
  // A cell does not cover its own first row in this sense. ARow may equal the number of rows,
  // which is how a caller asks about a row about to be appended.
  if (C.OriginRow >= ARow || C.OriginRow >= int(AGrid.Rows.size())) return false;
  if (AGrid.Rows[size_t(C.OriginRow)]->Parent != ARowGroup) return false;
  // A cell from row 1 with RowSpan 2 covers row 2; if its span runs to the group's end, it also
  // covers row 3.
  return ARow < C.OriginRow + C.RowSpan || (C.RowSpanToEnd && ARow == C.OriginRow + C.RowSpan);
}

bool CellCoversColumn(const TTableLogicalCell& ACell, int AColumn)
{
  // Both comparisons are strict because a cell's outer edges do not cut it. A cell at column 1
  // with span 3 is crossed by the boundaries before 2 and 3, not by those before 1 and 4.
  return ACell.OriginColumn < AColumn && AColumn < ACell.OriginColumn + ACell.ColumnSpan;
}

void SetCellSpanAttribute(THtmlNode* ACell, QStringView AName, int ASpan)
{
  if (!ACell) return;
  if (ASpan > 1) {
    const QString Value = QString::number(ASpan);
    if (THtmlAttribute* A = ACell->FindAttribute(AName))
      A->Value = Value;
    else
      ACell->Attributes.push_back({AName.toString().toLower(), Value});
  } else {
    RemoveAttributeQuiet(ACell, AName);
  }
  ACell->SyntaxModified = true;
}

// Builds the whole grid on each call, so asking this for many rows of a large table is costly.
bool RowIsFullyCovered(THtmlNode* ARow)
{
  if (!ARow || !CellsOfRow(ARow).empty()) return false;
  TTableLogicalGrid G;
  if (!BuildTableLogicalGrid(FindAncestorByTag(ARow->Parent, {u"table"}), G)) return false;
  const auto It = std::find(G.Rows.begin(), G.Rows.end(), ARow);
  if (It == G.Rows.end()) return false;
  const int R = int(It - G.Rows.begin());
  // Slots hold the index plus one, hence the subtraction.
  for (int Slot : G.Slots[size_t(R)])
    if (Slot == 0 || G.Cells[size_t(Slot - 1)].OriginRow >= R) return false;
  return true;
}

bool ExpandColumnSpec(THtmlDomDocument& ADoc, THtmlNode* ATable, const TTableColumnSpec& ASpec, int AColumn,
                      THtmlNode*& ACol)
{
  ACol = nullptr;
  if (AColumn < 0 || AColumn >= kMaxSpan) return false;
  if (ASpec.Kind == 0) {
    if (!ATable || ATable->Kind != hnElement || AColumn < ASpec.CoveredColumns || ASpec.CoveredColumns < 0) return false;
    auto Group = std::make_unique<THtmlNode>(hnElement);
    Group->TagName = QStringLiteral("colgroup");
    Group->SyntaxModified = true;
    // With two columns covered and AColumn 4, cols are made for columns 2, 3 and 4, and ACol ends
    // up as the last one. The pointer survives the later move of the group, since only ownership
    // moves.
    for (int C = ASpec.CoveredColumns; C <= AColumn; ++C) ACol = Group->AppendChild(NewColElement(Group.get()));
    const THtmlNode* Before = nullptr;
    // The group has to stand before the first row or row group, and after any caption or column
    // elements that precede it.
    for (const auto& C : ATable->Children)
      if (IsTag(C.get(), {u"thead", u"tbody", u"tfoot", u"tr"})) {
        Before = C.get();
        break;
      }
    THtmlNode* Inserted = ATable->InsertChild(std::move(Group), Before);
    ATable->SyntaxModified = true;
    ADoc.AssignNodeIds(Inserted);
    return true;
  }
  THtmlNode* Spec = ASpec.Node;
  const int R = AColumn - ASpec.StartColumn;
  if (!Spec || ASpec.Span < 1 || ASpec.Span > kMaxSpan || R < 0 || R >= ASpec.Span) return false;
  if (ASpec.Kind == 1) {
    THtmlNode* Parent = Spec->Parent;
    if (!IsTag(Spec, {u"col"}) || !Parent) return false;
    if (ASpec.Span == 1) {
      ACol = Spec;
      return true;
    }
    // Removed before copying, so that the copies do not inherit the old span and cover too many
    // columns.
    RemoveAttributeQuiet(Spec, u"span");
    Spec->SyntaxModified = true;
    // Copies go in from the last column backwards, each directly after the original.
    const int At = Parent->IndexOfChild(Spec);
    // Inserting at the same place pushes earlier copies to the right, so copy K ends K places
    // after the original. With Span 4, StartColumn 2 and AColumn 4, R is 2 and ACol is the second
    // copy.
    for (int K = ASpec.Span - 1; K >= 1; --K) {
      std::unique_ptr<THtmlNode> Copy = CloneShallowWithoutId(Spec);
      Copy->Parent = Parent;
      THtmlNode* Raw = Copy.get();
      Parent->Children.insert(Parent->Children.begin() + std::ptrdiff_t(At + 1), std::move(Copy));
      ADoc.AssignNodeIds(Raw);
      if (K == R) ACol = Raw;
    }
    if (R == 0) ACol = Spec;
    Parent->SyntaxModified = true;
    return ACol != nullptr;
  }
  if (ASpec.Kind == 2) {
    if (!IsTag(Spec, {u"colgroup"})) return false;
    // Refused before the first change, because a colgroup with "col" children takes its columns
    // from them and not from its own "span".
    for (const auto& C : Spec->Children)
      if (IsTag(C.get(), {u"col"})) return false;
    RemoveAttributeQuiet(Spec, u"span");
    Spec->SyntaxModified = true;
    for (int K = 0; K < ASpec.Span; ++K) {
      THtmlNode* Col = Spec->AppendChild(NewColElement(Spec));
      ADoc.AssignNodeIds(Col);
      if (K == R) ACol = Col;
    }
    return ACol != nullptr;
  }
  return false;
}

void MergeCellContent(THtmlDomDocument& ADoc, THtmlNode* ATarget, THtmlNode* ASource)
{
  MergeCellContents(ADoc, ATarget, {ASource});
}

void MergeCellContents(THtmlDomDocument& ADoc, THtmlNode* ATarget, const std::vector<THtmlNode*>& ASources)
{
  if (!ATarget || ATarget->Kind != hnElement) return;
  // The target's last content child is carried along, never searched for again in the growing
  // target: merging a whole table into one cell stays linear.
  auto LastCounting = [](const THtmlNode* N) -> const THtmlNode* {
    for (size_t I = N->Children.size(); I-- > 0;)
      if (CountsForMerge(N->Children[I].get())) return N->Children[I].get();
    return nullptr;
  };
  const THtmlNode* Last = nullptr;
  bool Started = false;  // the target is touched only once a source really moves
  for (THtmlNode* S : ASources) {
    if (!S || S->Kind != hnElement) continue;
    bool Inside = false;
    // The walk begins at ATarget itself, so a target that is also listed as a source is skipped.
    for (const THtmlNode* N = ATarget; N && !Inside; N = N->Parent) Inside = N == S;
    if (Inside) continue;  // moving S's children into its own subtree would cut it loose
    if (!Started) {
      Started = true;
      RemoveDirectPlaceholders(ATarget);
      Last = LastCounting(ATarget);
    }
    RemoveDirectPlaceholders(S);
    const THtmlNode* First = nullptr;
    for (size_t I = 0; I < S->Children.size() && !First; ++I)
      if (CountsForMerge(S->Children[I].get())) First = S->Children[I].get();
    // "A" and "B" become A, br, B, while a paragraph followed by "B" needs no break. A source with
    // nothing but blanks or comments leaves First null and adds no break.
    if (Last && First && !IsMergeBlockElement(Last) && !IsMergeBlockElement(First) && !IsTag(Last, {u"br"}) &&
        !IsTag(First, {u"br"})) {
      auto Br = std::make_unique<THtmlNode>(hnElement);
      Br->TagName = QStringLiteral("br");
      Br->SyntaxModified = true;
      ADoc.AssignNodeIds(ATarget->AppendChild(std::move(Br)));
    }
    // Has to be read before the children move out. Last stays valid afterwards because the nodes
    // keep their addresses, and a source without counting content leaves the earlier Last in
    // force.
    if (const THtmlNode* L = LastCounting(S)) Last = L;
    for (auto& C : S->Children) {
      C->Parent = ATarget;
      ATarget->Children.push_back(std::move(C));
    }
    // The moved-from entries are null pointers, and leaving them would break later walks over the
    // children. A source listed twice is simply empty the second time.
    S->Children.clear();
  }
}

int RowInsertIndexForColumn(const TTableLogicalGrid& AGrid, int ARow, int AColumn)
{
  if (ARow < 0 || ARow >= int(AGrid.Rows.size())) return -1;
  THtmlNode* Row = AGrid.Rows[size_t(ARow)];
  // The row's slots give the next cell that starts in this row, linear in the table's width.
  if (size_t(ARow) < AGrid.Slots.size()) {
    const std::vector<int>& Slots = AGrid.Slots[size_t(ARow)];
    // The search starts one column to the right, so a cell that itself starts at AColumn stays in
    // front of the new one.
    for (int C = std::max(AColumn + 1, 0); C < int(Slots.size()); ++C) {
      const int K = Slots[size_t(C)] - 1;
      if (K < 0 || size_t(K) >= AGrid.Cells.size()) continue;
      const TTableLogicalCell& X = AGrid.Cells[size_t(K)];
      // Skips cells hanging down from above and later columns of a wide cell. With A at column 0,
      // a cell from above at 1 and B at 2, AColumn 0 gives B's child index.
      if (X.OriginRow != ARow || X.OriginColumn != C) continue;
      if (X.Node->Parent == Row) return Row->IndexOfChild(X.Node);
      break;
    }
  }
  // No cell starts further right, so the new one goes directly after the row's last cell. The
  // result is a child index that also counts text and comments, and a row without cells gives 0.
  for (size_t I = Row->Children.size(); I-- > 0;)
    if (IsCell(Row->Children[I].get())) return int(I) + 1;
  return 0;
}

THtmlNode* CaretNodeAfterTableEdit(THtmlDomDocument& ADoc, THtmlNode* ANode)
{
  if (!ANode || !ADoc.IsAttachedNode(ANode)) return nullptr;
  std::vector<THtmlNode*> Texts;
  CollectTextNodes(ANode, Texts);
  // A cell's own texts only: a caret in a table nested in it would leave the edited grid.
  std::erase_if(Texts, [ANode](THtmlNode* T) {
    return T->Kind != hnText || (IsCell(ANode) && FindAncestorByTag(T, {u"td", u"th"}) != ANode);
  });
  for (THtmlNode* T : Texts) {
    bool Blank = true;
    for (QChar C : T->Text) Blank = Blank && C.unicode() <= 0x20;
    // A placeholder's U+00A0 is not blank by this test, so it must be excluded explicitly or it
    // would win over real text further on.
    if (!Blank && !FindPlaceholderSpan(T)) return T;
  }
  for (THtmlNode* T : Texts)
    if (FindPlaceholderSpan(T) || FindTabSpan(T)) return T;
  if (ANode->Kind != hnElement || IsVoidElement(ANode->TagName)) return nullptr;
  THtmlNode* T = AppendPlaceholder(ANode);
  // T's parent is the new span, so starting there includes the span as well as its text.
  ADoc.AssignNodeIds(T->Parent);
  return T;
}
