/*
 * Cuts an editor range out of the tree and puts replacement text in its place.
 * ReplaceEditorRangeById orders the two ends in document order, tries to drop a whole table, lets
 * ClassifyRange choose a join and turns atom ends into text ends. ReplaceTextRange then edits the
 * texts and removes covered atoms, after which the chosen join moves or deletes nodes around the
 * two remaining texts. Refusals come before lasting changes: the empty helper texts put in beside
 * atoms are taken out again when nothing is replaced. The last steps tidy placeholders and find a
 * caret that is not left in an empty text.
 */
#include "html/dom/FvHtml.EditorReplace.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.EditorTabs.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool IsPositionNode(const THtmlNode* N)
{
  return N && (N->Kind == hnText || IsEditableAtomNode(N));
}

// The largest caret offset in a position node: "abc" gives 3, while an atom has just 0 (before it)
// and 1 (after it).
int Extent(const THtmlNode* N)
{
  return N->Kind == hnText ? int(N->Text.size()) : 1;
}

// The offset may equal the text length, which is the place behind the last character. A node that
// is neither text nor atom has no valid position.
bool ValidPosition(const THtmlDomDocument& ADoc, const THtmlNode* N, int AOffset)
{
  if (!N || !ADoc.IsAttachedNode(N) || AOffset < 0) return false;
  if (N->Kind == hnText) return AOffset <= int(N->Text.size());
  return IsEditableAtomNode(N) && AOffset <= 1;
}

// Only the length counts here, so a text of one space is non-empty.
bool IsNonEmptyText(const THtmlNode* N)
{
  return N && N->Kind == hnText && !N->Text.isEmpty();
}

// An index outside the list gives null, so callers may ask for I - 1 and I + 1 at the edges
// without a test of their own.
THtmlNode* ChildAt(const THtmlNode* AParent, int AIndex)
{
  return AIndex >= 0 && size_t(AIndex) < AParent->Children.size() ? AParent->Children[size_t(AIndex)].get() : nullptr;
}

// AIndex must lie between 0 and the number of children. The parent owns the child afterwards, and
// the returned pointer stays good because only the unique_ptr moves. Neither flags nor node ids
// are set here.
THtmlNode* InsertAt(THtmlNode* AParent, int AIndex, std::unique_ptr<THtmlNode> AChild)
{
  AChild->Parent = AParent;
  THtmlNode* Out = AChild.get();
  AParent->Children.insert(AParent->Children.begin() + AIndex, std::move(AChild));
  return Out;
}

// Every node in document order from ARoot, not entering the children of atoms.
void EditorNodeSequence(THtmlNode* ARoot, std::vector<THtmlNode*>& AOut)
{
  std::vector<THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    AOut.push_back(N);
    if (IsEditableAtomNode(N)) continue;
    // Children are pushed last to first, so that the first one is popped next and the list comes
    // out in document order.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
}

// The number of entries of ASequence, from AIndex on, that belong to the subtree of ASequence[AIndex].
size_t SubtreeSpan(const std::vector<THtmlNode*>& ASequence, size_t AIndex)
{
  // In pre-order a subtree is one run; its length is the number of nodes walked below ANode.
  size_t Count = 0;
  // Push order does not matter since nodes are only counted, but atoms must be skipped just as in
  // EditorNodeSequence. A table with one row, one cell and one text, standing at index 5, gives 4,
  // so the first entry behind it is 9.
  std::vector<const THtmlNode*> Stack{ASequence[AIndex]};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    ++Count;
    if (IsEditableAtomNode(N)) continue;
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  return Count;
}

// The containers that a join of blocks may cut through. Cells are in the list but table and tr are
// not, so a path that climbs out of a table fails at its row.
bool IsStructuralContainer(const THtmlNode* N)
{
  if (!N) return false;
  if (N->Kind == hnDocument) return true;
  return N->Kind == hnElement &&
         FastMatchText(N->TagName, {u"html",   u"body",   u"address", u"article",    u"aside",   u"blockquote",
                                    u"center", u"details", u"div",    u"fieldset",   u"figcaption", u"figure",
                                    u"footer", u"form",   u"header",  u"main",       u"nav",     u"section",
                                    u"summary", u"ul",    u"ol",      u"li",         u"dl",      u"dt",
                                    u"dd",     u"td",     u"th"});
}

THtmlNode* CellOf(THtmlNode* N)
{
  return FindAncestorByTag(N, {u"td", u"th"});
}

// The search starts above the cell, so a cell in a nested table gives the inner table, not the
// outer one.
THtmlNode* TableOfCell(THtmlNode* ACell)
{
  return ACell ? FindAncestorByTag(ACell->Parent, {u"table"}) : nullptr;
}

// Deletes the siblings after (ABefore: before) ANode in its parent.
void DeleteSiblings(THtmlNode* ANode, bool ABefore)
{
  // ANode must have a parent. The erased siblings are freed with their subtrees: for child 2 of 5,
  // "after" erases 3 and 4, and "before" erases 0 and 1.
  THtmlNode* P = ANode->Parent;
  const int I = P->IndexOfChild(ANode);
  if (I < 0) return;
  auto& K = P->Children;
  if (ABefore)
    K.erase(K.begin(), K.begin() + I);
  else
    K.erase(K.begin() + I + 1, K.end());
}

// The children go behind those ATo already has, in their old order. AFrom stays in the tree,
// empty, and its removal is up to the caller.
void MoveChildren(THtmlNode* AFrom, THtmlNode* ATo)
{
  std::vector<std::unique_ptr<THtmlNode>> Kids = std::move(AFrom->Children);
  AFrom->Children.clear();
  ATo->Children.reserve(ATo->Children.size() + Kids.size());
  for (auto& C : Kids) {
    C->Parent = ATo;
    ATo->Children.push_back(std::move(C));
  }
}

// After a replacement: an emptied caret text gives way to a neighbouring text or a placeholder.
void FixEmptyCaret(THtmlDomDocument& ADoc, THtmlNode*& ACaret, int& AOffset)
{
  if (!ACaret || ACaret->Kind != hnText || !ACaret->Text.isEmpty() || !ACaret->Parent) return;
  THtmlNode* P = ACaret->Parent;
  const int I = P->IndexOfChild(ACaret);
  if (I < 0) return;
  THtmlNode* Prev = ChildAt(P, I - 1);
  THtmlNode* Next = ChildAt(P, I + 1);
  // The end of the preceding text is the same place in the document as the emptied caret, so it is
  // preferred; the start of the following text comes second.
  if (IsNonEmptyText(Prev)) {
    P->RemoveChild(ACaret).reset();
    ACaret = Prev;
    AOffset = int(Prev->Text.size());
  } else if (IsNonEmptyText(Next)) {
    P->RemoveChild(ACaret).reset();
    ACaret = Next;
    AOffset = 0;
  } else {
    // The placeholder goes in at the caret text's index and pushes it one further on; the removal
    // goes by pointer, so that shift does no harm.
    THtmlNode* T = InsertPlaceholder(P, I);
    P->RemoveChild(ACaret).reset();
    ACaret = T;
    AOffset = 0;
  }
  P->SyntaxModified = true;
  ADoc.AssignNodeIds(P);
}

// True only while the text is exactly one U+00A0, so callers must ask before they change the text.
bool IsBarePlaceholderText(const THtmlNode* N)
{
  return N && N->Kind == hnText && N->Text == QStringView(u"\u00A0") && FindPlaceholderSpan(const_cast<THtmlNode*>(N));
}

// Text typed into a placeholder would stay inside the transparent span (invisible, and dropped
// with the span by later edits): the typed text takes the placeholder's place instead.
void TakePlaceholderPlace(THtmlDomDocument& ADoc, THtmlNode* AText, const QString& AReplacement, int& ACaretOffset)
{
  // The whole text is overwritten, not just added to. Typing "ab" behind the U+00A0 first gives
  // three characters with the caret at 3; here the text becomes "ab" and the caret 2.
  AText->Text = AReplacement;
  AText->SyntaxModified = true;
  ACaretOffset = int(AReplacement.size());
  DissolvePlaceholderSpans(AText);
  ADoc.MarkModified();
}

// A range that ends at the end of a placeholder's text takes that text along: the emptied span
// goes too, or it would stay behind as an invisible caret place holding nothing.
void RemoveEmptiedEndPlaceholder(const THtmlNode* AStart, THtmlNode* AEnd)
{
  THtmlNode* Span = AEnd == AStart ? nullptr : FindPlaceholderSpan(AEnd);
  // The span stays when it also holds the start text, which is still needed for the caret. It
  // stays as well while its U+00A0 is left, since HasVisibleText counts that character as visible.
  if (!Span || !Span->Parent || ChildOnPathTo(Span, const_cast<THtmlNode*>(AStart)) || HasVisibleText(Span)) return;
  THtmlNode* P = Span->Parent;
  // This frees AEnd along with the span, so callers must not use the end node afterwards.
  P->RemoveChild(Span).reset();
  P->SyntaxModified = true;
}

// Sibling blocks share a parent and become one block. Blocks in containers have different parents,
// with nothing but structural containers up to the common ancestor. For two cells of one table,
// and for none, the elements stay and only texts and covered atoms change.
enum TJoinKind { jkNone, jkSiblingBlocks, jkBlocksInContainers, jkTwoCells };

// Kind tells which of the later fields are set. StartBlock and EndBlock are filled for each kind
// and may be null when an end has no paragraph block.
struct TJoin {
  TJoinKind Kind = jkNone;
  THtmlNode* StartBlock = nullptr;
  THtmlNode* EndBlock = nullptr;
  THtmlNode* Ancestor = nullptr;     // blocks in containers
  THtmlNode* StartBranch = nullptr;  // children of Ancestor holding the two ends
  THtmlNode* EndBranch = nullptr;
  THtmlNode* Table = nullptr;  // two cells
};

// Decides how a range between two ordered position nodes is joined; False when it may not be
// replaced at all (it leaves a table, or crosses blocks that cannot be joined).
bool ClassifyRange(THtmlNode* AStart, THtmlNode* AEnd, TJoin& AJoin)
{
  THtmlNode* SB = FindParagraphBlock(AStart);
  THtmlNode* EB = FindParagraphBlock(AEnd);
  AJoin.StartBlock = SB;
  AJoin.EndBlock = EB;
  // A join needs two different blocks; ends in the same block are dealt with by the text
  // replacement alone.
  const bool Blocks = SB && EB && SB != EB;
  if (Blocks && SB->Parent == EB->Parent && SB->Parent &&
      SB->Parent->IndexOfChild(SB) < SB->Parent->IndexOfChild(EB)) {
    AJoin.Kind = jkSiblingBlocks;
  } else if (Blocks && SB->Parent != EB->Parent && SB->Parent && EB->Parent) {
    // Ancestors as a set: nesting may be deep, so no pairwise ancestry tests.
    QSet<const THtmlNode*> EndLine;
    for (const THtmlNode* N = EB->Parent; N; N = N->Parent) EndLine.insert(N);
    THtmlNode* A = nullptr;
    // The first ancestor of the start that also lies above the end is the nearest common one.
    for (THtmlNode* N = SB->Parent; N && !A; N = N->Parent)
      if (EndLine.contains(N)) A = N;
    bool Ok = A != nullptr;
    // The ancestor A is tested too before the loop leaves at it. One element outside the
    // structural list on either path rules the join out.
    for (THtmlNode* N = SB->Parent; Ok; N = N->Parent) {
      Ok = IsStructuralContainer(N);
      if (N == A) break;
    }
    for (THtmlNode* N = EB->Parent; Ok; N = N->Parent) {
      Ok = IsStructuralContainer(N);
      if (N == A) break;
    }
    if (Ok) {
      // For a div with a p followed by another p in body, A is body and the branches are the div
      // and the second p. When the start stands directly in a div and the end in a p inside that
      // div, both branches are the div and no join is made.
      THtmlNode* SBr = ChildOnPathTo(A, SB);
      THtmlNode* EBr = ChildOnPathTo(A, EB);
      if (SBr && EBr && SBr != EBr && A->IndexOfChild(SBr) < A->IndexOfChild(EBr)) {
        AJoin.Kind = jkBlocksInContainers;
        AJoin.Ancestor = A;
        AJoin.StartBranch = SBr;
        AJoin.EndBranch = EBr;
      }
    }
  }
  THtmlNode* SC = CellOf(AStart);
  THtmlNode* EC = CellOf(AEnd);
  const bool TwoCells = SC && EC && SC != EC && TableOfCell(SC) && TableOfCell(SC) == TableOfCell(EC);
  // A join of blocks found above takes precedence; the cells matter only when there is none.
  if (TwoCells && AJoin.Kind == jkNone) {
    AJoin.Kind = jkTwoCells;
    AJoin.Table = TableOfCell(SC);
  }
  // One end in a cell and the other outside it, or in a cell of another table, is refused: cutting
  // there would tear a table apart.
  if (SC != EC && !TwoCells) return false;
  // An end without a block, such as text directly in body, is allowed: the texts are replaced and
  // no blocks are joined.
  return SB == EB || !SB || !EB || AJoin.Kind != jkNone || TwoCells;
}

// A text node to stand for an atom end: the neighbouring text when there is one, else a new
// empty one (not yet flagged or numbered: it is taken out again if the replacement fails).
THtmlNode* TextEndAtAtom(THtmlNode* AAtom, int AOffset, int& ATextOffset, std::vector<THtmlNode*>& ACreated)
{
  THtmlNode* P = AAtom->Parent;
  const int I = P ? P->IndexOfChild(AAtom) : -1;
  if (I < 0) return nullptr;
  // The side decides whether the atom is covered. A start at 0 uses the text before it, so the
  // atom lies inside the range and goes; a start at 1 uses the text after it, so the atom stays.
  // For the end it is the other way round: 1 covers the atom and 0 spares it.
  THtmlNode* Beside = ChildAt(P, AOffset == 1 ? I + 1 : I - 1);
  if (Beside && Beside->Kind == hnText) {
    ATextOffset = AOffset == 1 ? 0 : int(Beside->Text.size());
    return Beside;
  }
  THtmlNode* T = InsertAt(P, AOffset == 1 ? I + 1 : I, CreateTextNode(QString(), P));
  ACreated.push_back(T);
  ATextOffset = 0;
  return T;
}

void RemoveCreated(const std::vector<THtmlNode*>& ACreated)
{
  for (size_t I = ACreated.size(); I-- > 0;)
    if (THtmlNode* P = ACreated[I]->Parent) P->RemoveChild(ACreated[I]).reset();
}

bool DeleteWholeTable(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ASequence, THtmlNode* AStart,
                      int AStartOffset, THtmlNode* AEnd, int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  // Both ends must have the same nearest table. For a nested table that is the inner one, and only
  // that one can be deleted.
  THtmlNode* Table = FindAncestorByTag(AStart, {u"table"});
  if (!Table || Table != FindAncestorByTag(AEnd, {u"table"}) || !Table->Parent) return false;
  const auto It = std::find(ASequence.begin(), ASequence.end(), Table);
  if (It == ASequence.end()) return false;
  const size_t TI = size_t(It - ASequence.begin());
  const size_t TEnd = TI + SubtreeSpan(ASequence, TI);
  THtmlNode *First = nullptr, *Last = nullptr;
  for (size_t I = TI; I < TEnd; ++I)
    if (IsPositionNode(ASequence[I])) {
      if (!First) First = ASequence[I];
      Last = ASequence[I];
    }
  // The table goes only when the range runs from its first caret place to its last; a range one
  // character short leaves it standing. AStart is never null here, so when no position was found
  // the first test already returns, before Extent would read a null Last.
  if (AStart != First || AStartOffset != 0 || AEnd != Last || AEndOffset != Extent(Last)) return false;

  // The caret place is looked up before the removal, since ASequence then holds pointers to freed
  // nodes. The nearest position before the table wins; one behind it is sought only if there is
  // none.
  THtmlNode* Before = nullptr;
  for (size_t I = TI; I-- > 0 && !Before;)
    if (IsPositionNode(ASequence[I])) Before = ASequence[I];
  THtmlNode* After = nullptr;
  for (size_t I = TEnd; I < ASequence.size() && !After && !Before; ++I)
    if (IsPositionNode(ASequence[I])) After = ASequence[I];
  THtmlNode* P = Table->Parent;
  const int Index = P->IndexOfChild(Table);
  P->RemoveChild(Table).reset();
  P->SyntaxModified = true;
  if (Before) {
    ACaretNode = Before;
    ACaretOffset = Extent(Before);
  } else if (After) {
    ACaretNode = After;
    ACaretOffset = 0;
  } else {
    // With no position left outside the table, a placeholder takes the table's old index and holds
    // the caret.
    ACaretNode = InsertPlaceholder(P, Index);
    ACaretOffset = 0;
  }
  ADoc.AssignNodeIds(ADoc.Root());
  ADoc.MarkModified();
  return true;
}

// Removes the emptied ABlock, then each ancestor below AStop that became empty.
void RemoveEmptiedUpTo(THtmlNode* ABlock, const THtmlNode* AStop)
{
  // AStop itself stays even if empty. When a p was the only child of an li, and that the only
  // child of a ul, all three go; a container with other children ends the climb.
  THtmlNode* N = ABlock;
  while (N && N != AStop && N->Children.empty()) {
    THtmlNode* P = N->Parent;
    if (!P) break;
    P->RemoveChild(N).reset();
    N = P;
  }
}

}  // namespace

void DissolvePlaceholderSpans(THtmlNode* AText)
{
  // Nested placeholders (a line break typed into one leaves one inside the other) go one by one.
  for (THtmlNode* Span = FindPlaceholderSpan(AText); Span && Span->Parent; Span = FindPlaceholderSpan(AText)) {
    THtmlNode* P = Span->Parent;
    // The only child is AText or an element that leads to it. It takes the span's slot, so the
    // text keeps its place among the siblings.
    if (Span->Children.size() == 1) {
      const int I = P->IndexOfChild(Span);
      if (I < 0) break;
      // The child has to leave the span first, because overwriting the slot destroys the span and
      // what it still owns.
      std::unique_ptr<THtmlNode> Only = std::move(Span->Children[0]);
      Span->Children.clear();
      Only->Parent = P;
      P->Children[size_t(I)] = std::move(Only);  // frees the span
    } else {
      // Without its mark the span is no longer found by the next search, so the loop moves on
      // outward and ends.
      UnmarkPlaceholderSpan(Span, AText);
    }
    P->SyntaxModified = true;
  }
  ClearScaffoldAttributes(AText->Parent);
}

bool ReplaceObjectRangeById(THtmlDomDocument& ADoc, uint64_t ANodeId, int AStartOffset, int AEndOffset,
                            const QString& AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* Atom = ADoc.FindNodeById(ANodeId);
  if (!Atom || !ADoc.IsAttachedNode(Atom) || !IsEditableAtomNode(Atom)) return false;
  if (AEndOffset < AStartOffset) std::swap(AStartOffset, AEndOffset);
  // After the swap the start is the smaller offset, so these two tests cover both ends.
  if (AStartOffset < 0 || AEndOffset > 1) return false;
  const bool Covered = AStartOffset == 0 && AEndOffset == 1;
  // A collapsed range, 0..0 or 1..1, can only insert text beside the atom; deleting nothing is
  // reported as no change.
  if (!Covered && (AStartOffset != AEndOffset || AReplacement.isEmpty())) return false;
  THtmlNode* P = Atom->Parent;
  const int C = P ? P->IndexOfChild(Atom) : -1;
  if (C < 0) return false;
  // The block must be found now: a covered atom is freed below and can no longer be climbed from.
  THtmlNode* Block = FindParagraphBlock(Atom);
  const bool After = !Covered && AStartOffset == 1;
  // A deletion that would leave no caret is refused before anything changes.
  if (AReplacement.isEmpty() && !IsNonEmptyText(ChildAt(P, C - 1)) && !IsNonEmptyText(ChildAt(P, C + 1)) && !Block)
    return false;

  if (Covered) P->RemoveChild(Atom).reset();
  if (!AReplacement.isEmpty()) {
    // Once a covered atom is gone its old index C holds the next sibling, while C - 1 is the
    // previous one in either case. C + 1 is used only when the atom stays and text goes behind it.
    THtmlNode* Neighbour = ChildAt(P, After ? C + 1 : C - 1);
    if (IsNonEmptyText(Neighbour)) {
      if (After) {
        // "xy" put before "cd" gives "xycd" with the caret at 2; appended to "ab" it gives "abxy"
        // with the caret at 4.
        Neighbour->Text.prepend(AReplacement);
        ACaretOffset = int(AReplacement.size());
      } else {
        Neighbour->Text.append(AReplacement);
        ACaretOffset = int(Neighbour->Text.size());
      }
      Neighbour->SyntaxModified = true;
      ACaretNode = Neighbour;
    } else {
      ACaretNode = InsertAt(P, After ? C + 1 : C, CreateTextNode(AReplacement, P));
      ACaretOffset = int(AReplacement.size());
    }
  } else if (THtmlNode* Prev = ChildAt(P, C - 1); IsNonEmptyText(Prev)) {
    ACaretNode = Prev;
    ACaretOffset = int(Prev->Text.size());
  } else if (THtmlNode* Next = ChildAt(P, C); IsNonEmptyText(Next)) {
    ACaretNode = Next;
    ACaretOffset = 0;
  } else {
    // Block cannot be null here, because the check before the removal refused a deletion with
    // neither neighbouring text nor block.
    ACaretNode = AppendPlaceholder(Block);
    ACaretOffset = 0;
  }
  ADoc.AssignNodeIds(P);
  // The placeholder may have been appended to a block above P, outside the subtree numbered by the
  // line before.
  if (Block && Block != P) ADoc.AssignNodeIds(Block);
  ADoc.MarkModified();
  return true;
}

bool ReplaceEditorRangeById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                            int AEndOffset, const QString& AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  uint64_t SId = 0, EId = 0;
  int SO = 0, EO = 0;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, SId, SO, EId, EO))
    return false;
  THtmlNode* S = ADoc.FindNodeById(SId);
  THtmlNode* E = ADoc.FindNodeById(EId);
  if (!ValidPosition(ADoc, S, SO) || !ValidPosition(ADoc, E, EO)) return false;

  if (S == E) {
    if (S->Kind != hnText) return ReplaceObjectRangeById(ADoc, SId, SO, EO, AReplacement, ACaretNode, ACaretOffset);
    if (EO < SO) std::swap(SO, EO);
    // A tab span is one unit: text typed at its tab goes beside the span, never into it.
    if (SO == EO && !AReplacement.isEmpty() && FindTabSpan(S)) {
      if (MoveCaretOutOfTabSpan(S, SO)) ADoc.AssignNodeIds(S);
      // The end has to follow the moved start, or the range would no longer be collapsed.
      EO = SO;
    }
    // This must be read before the replacement, after which the text is no longer a lone U+00A0.
    const bool InPlaceholder = !AReplacement.isEmpty() && IsBarePlaceholderText(S);
    if (!ReplaceTextRange(ADoc, S, SO, S, EO, AReplacement)) return false;
    ACaretNode = S;
    ACaretOffset = SO + int(AReplacement.size());
    if (InPlaceholder) TakePlaceholderPlace(ADoc, S, AReplacement, ACaretOffset);
    FixEmptyCaret(ADoc, ACaretNode, ACaretOffset);
    return ACaretNode != nullptr;
  }

  std::vector<THtmlNode*> Sequence;
  EditorNodeSequence(ADoc.Root(), Sequence);
  const auto SIt = std::find(Sequence.begin(), Sequence.end(), S);
  const auto EIt = std::find(Sequence.begin(), Sequence.end(), E);
  // The sequence does not enter atoms, so an end lying inside one is not found and the range is
  // refused.
  if (SIt == Sequence.end() || EIt == Sequence.end()) return false;
  if (EIt < SIt) {
    std::swap(S, E);
    std::swap(SO, EO);
  }

  // Only a deletion takes the table out; typed text over a fully covered table goes into its first
  // text and the cells stay.
  if (AReplacement.isEmpty() &&
      DeleteWholeTable(ADoc, Sequence, S, SO, E, EO, ACaretNode, ACaretOffset))
    return ACaretNode != nullptr;

  TJoin Join;
  if (!ClassifyRange(S, E, Join)) return false;

  // Nothing has changed so far. The text ends may add empty text nodes beside atoms; they are the
  // only change made before the replacement can still report "no change", and are taken out again.
  std::vector<THtmlNode*> Created;
  int STO = SO, ETO = EO;
  THtmlNode* ST = S->Kind == hnText ? S : TextEndAtAtom(S, SO, STO, Created);
  THtmlNode* ET = E->Kind == hnText ? E : TextEndAtAtom(E, EO, ETO, Created);
  if (!ST || !ET) {
    RemoveCreated(Created);
    return false;
  }
  // A join goes on even when no text changes. Deleting from the end of "ab" in one p to the start
  // of "cd" in the next leaves both texts as they are, yet the two paragraphs must still become
  // one.
  const bool Joins = Join.Kind == jkSiblingBlocks || Join.Kind == jkBlocksInContainers;
  const bool InPlaceholder = !AReplacement.isEmpty() && IsBarePlaceholderText(ST);
  if (!ReplaceTextRange(ADoc, ST, STO, ET, ETO, AReplacement) && !Joins) {
    RemoveCreated(Created);
    return false;
  }
  // The helper texts stay from here on, so their parents are flagged and they get their ids now.
  for (THtmlNode* T : Created) {
    if (T->Parent) T->Parent->SyntaxModified = true;
    ADoc.AssignNodeIds(T);
  }

  switch (Join.Kind) {
  case jkSiblingBlocks: {
    THtmlNode *SB = Join.StartBlock, *EB = Join.EndBlock;
    // What follows the start on its way up to SB goes, then what precedes the end up to EB. The
    // path elements stay, so partly covered inline markup keeps its remaining half.
    for (THtmlNode* N = ST; N != SB; N = N->Parent) DeleteSiblings(N, false);
    for (THtmlNode* N = ET; N != EB; N = N->Parent) DeleteSiblings(N, true);
    // The move must come before the erase, which would otherwise free the end text together with
    // its block.
    MoveChildren(EB, SB);
    THtmlNode* P = SB->Parent;
    const int From = P->IndexOfChild(SB), To = P->IndexOfChild(EB);
    // With the blocks at 1 and 3, children 2 and 3 are erased: the blocks between and the emptied
    // end block.
    P->Children.erase(P->Children.begin() + From + 1, P->Children.begin() + To + 1);
    SB->SyntaxModified = true;
    P->SyntaxModified = true;
    ADoc.AssignNodeIds(SB);
    ADoc.MarkModified();
    break;
  }
  case jkBlocksInContainers: {
    THtmlNode *SB = Join.StartBlock, *EB = Join.EndBlock, *A = Join.Ancestor;
    // The climb passes the block and goes up to the branch, so whatever follows the start block
    // inside its containers is deleted as well.
    for (THtmlNode* N = ST; N != Join.StartBranch; N = N->Parent) DeleteSiblings(N, false);
    for (THtmlNode* N = ET; N != Join.EndBranch; N = N->Parent) DeleteSiblings(N, true);
    MoveChildren(EB, SB);
    for (THtmlNode* N = SB; N && N != A; N = N->Parent) N->SyntaxModified = true;
    for (THtmlNode* N = EB; N && N != A; N = N->Parent) N->SyntaxModified = true;
    const int From = A->IndexOfChild(Join.StartBranch), To = A->IndexOfChild(Join.EndBranch);
    // The end branch is kept, unlike in the sibling case, because it may hold content behind the
    // end block. With branches at 0 and 3, only 1 and 2 go.
    A->Children.erase(A->Children.begin() + From + 1, A->Children.begin() + To);
    // EB was emptied by the move, so it goes together with containers that held nothing else, up
    // to but not including A.
    RemoveEmptiedUpTo(EB, A);
    A->SyntaxModified = true;
    ADoc.AssignNodeIds(ADoc.Root());
    ADoc.MarkModified();
    break;
  }
  case jkTwoCells: {
    const THtmlNode* SC = CellOf(ST);
    const THtmlNode* EC = CellOf(ET);
    // Rows and cells stay in place. Flags are set from each cell up to the table, so that the
    // changed parts are marked along both paths.
    for (THtmlNode* N = const_cast<THtmlNode*>(SC); N && N != Join.Table; N = N->Parent) N->SyntaxModified = true;
    for (THtmlNode* N = const_cast<THtmlNode*>(EC); N && N != Join.Table; N = N->Parent) N->SyntaxModified = true;
    Join.Table->SyntaxModified = true;
    ADoc.AssignNodeIds(Join.Table);
    ADoc.MarkModified();
    break;
  }
  case jkNone:
    if (!Created.empty()) ADoc.MarkModified();
    break;
  }

  // ET may be freed by this call; from here on only ST is used.
  RemoveEmptiedEndPlaceholder(ST, ET);
  ACaretNode = ST;
  // A start at 1 with "xy" put in gives 3. When a placeholder was replaced, the next line
  // overwrites this value.
  ACaretOffset = STO + int(AReplacement.size());
  if (InPlaceholder) TakePlaceholderPlace(ADoc, ST, AReplacement, ACaretOffset);
  FixEmptyCaret(ADoc, ACaretNode, ACaretOffset);
  if (ACaretNode && ACaretNode->Parent) ADoc.AssignNodeIds(ACaretNode->Parent);
  return ACaretNode != nullptr;
}
