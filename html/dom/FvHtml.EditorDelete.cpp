#include "html/dom/FvHtml.EditorDelete.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.Text.h"

#include <vector>

namespace {

// Empty once U+00A0 counts as a space and characters up to U+0020 are trimmed.
bool IsBlankForDeletion(QStringView AText)
{
  for (QChar C : AText)
    if (C.unicode() > 0x20 && C.unicode() != 0x00A0) return false;
  return true;
}

bool IsBlankTrimmed(QStringView AText)
{
  for (QChar C : AText)
    if (C.unicode() > 0x20) return false;
  return true;
}

// Editor content for deletion: an atom, a text that is not blank or a tab, anywhere below ANode.
bool HasDeletionContent(const THtmlNode* ANode)
{
  std::vector<const THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (IsEditableAtomNode(N)) return true;
    if (N->Kind == hnText) {
      // A tab is blank but shows: a block holding a tab span is not empty.
      if (!IsBlankForDeletion(N->Text) || (!N->Text.isEmpty() && FindTabSpan(const_cast<THtmlNode*>(N)))) return true;
      continue;
    }
    if (N->Kind != hnElement && N->Kind != hnDocument) continue;
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  return false;
}

// The caret's placeholder span when it is a true placeholder (nothing but blank text in it);
// a span that came to hold real text or atoms is treated as ordinary text.
THtmlNode* BarePlaceholderOf(THtmlNode* ANode)
{
  THtmlNode* Span = FindPlaceholderSpan(ANode);
  return Span && !HasDeletionContent(Span) ? Span : nullptr;
}

// ANode lies strictly below AAncestor (a tab span around the whole block is not the caret's).
bool IsBelow(const THtmlNode* ANode, const THtmlNode* AAncestor)
{
  for (const THtmlNode* N = ANode ? ANode->Parent : nullptr; N; N = N->Parent)
    if (N == AAncestor) return true;
  return false;
}

bool IsBarePlaceholderSpan(THtmlNode* ANode)
{
  return ANode && ANode->Kind == hnElement && FindPlaceholderSpan(ANode) == ANode && !HasDeletionContent(ANode);
}

THtmlNode* Sibling(THtmlNode* ANode, int ADelta)
{
  THtmlNode* P = ANode->Parent;
  if (!P) return nullptr;
  const int I = P->IndexOfChild(ANode);
  const int J = I + ADelta;
  return I >= 0 && J >= 0 && size_t(J) < P->Children.size() ? P->Children[size_t(J)].get() : nullptr;
}

// The end of ABlock's last content text (backwards) or the start of its first one.
bool ContentCaret(THtmlNode* ABlock, bool AEnd, THtmlNode*& ACaret, int& AOffset)
{
  THtmlNode* T = AEnd ? LastContentTextNode(ABlock) : FirstContentTextNode(ABlock);
  if (!T) return false;
  ACaret = T;
  AOffset = AEnd ? int(T->Text.size()) : 0;
  return true;
}

void CaretOrPlaceholder(THtmlNode* ABlock, THtmlNode*& ACaret, int& AOffset)
{
  if (ACaret) return;
  ACaret = AppendPlaceholder(ABlock);
  AOffset = 0;
}

// Takes a tab span out; text on both sides becomes one node. Sets the caret only where a text
// neighbour gives one; True when text stood on both sides.
bool RemoveTabSpan(THtmlNode* ASpan, THtmlNode*& ACaret, int& AOffset)
{
  THtmlNode* P = ASpan->Parent;
  THtmlNode* Prev = Sibling(ASpan, -1);
  THtmlNode* Next = Sibling(ASpan, 1);
  if (Prev && Prev->Kind != hnText) Prev = nullptr;
  if (Next && Next->Kind != hnText) Next = nullptr;
  P->RemoveChild(ASpan).reset();
  if (Prev && Next) {
    AOffset = int(Prev->Text.size());
    Prev->Text += Next->Text;
    Prev->SyntaxModified = true;
    P->RemoveChild(Next).reset();
    ACaret = Prev;
  } else if (Prev) {
    ACaret = Prev;
    AOffset = int(Prev->Text.size());
  } else if (Next) {
    ACaret = Next;
    AOffset = 0;
  }
  P->SyntaxModified = true;
  return Prev && Next;
}

// A text node stands directly before or after ANode (RemoveTabSpan then puts the caret there).
bool HasTextBeside(THtmlNode* ANode)
{
  const THtmlNode* Prev = Sibling(ANode, -1);
  const THtmlNode* Next = Sibling(ANode, 1);
  return (Prev && Prev->Kind == hnText) || (Next && Next->Kind == hnText);
}

// The caret for when the tab span ASpan goes without a text beside it (its neighbours are elements
// or nothing): the end of the last content text before it in ABlock, else the start of the first
// one after it, else the text of a bare placeholder ABlock already holds, so that no second one
// is added; none when ABlock has none of these. Texts of nested blocks, of other tab spans and
// of ASpan itself are passed over. Called before ASpan is taken out.
void CaretBesideTabSpan(THtmlNode* ABlock, const THtmlNode* ASpan, THtmlNode*& ACaret, int& AOffset)
{
  enum TPlace { plText, plBarePlaceholder, plSkip };
  THtmlNode* Before = nullptr;
  THtmlNode* After = nullptr;
  THtmlNode* Placeholder = nullptr;
  bool Past = false;
  std::vector<std::pair<THtmlNode*, TPlace>> Stack{{ABlock, plText}};
  while (!Stack.empty() && !After) {
    auto [N, Place] = Stack.back();
    Stack.pop_back();
    if (N == ASpan) {
      Past = true;
      continue;
    }
    if (N->Kind == hnText) {
      if (Place == plBarePlaceholder && !Placeholder && !N->Text.isEmpty()) Placeholder = N;
      if (Place != plText || IsBlankTrimmed(N->Text)) continue;
      (Past ? After : Before) = N;
      continue;
    }
    if (N->Kind != hnElement || IsNonEditableContainer(N)) continue;
    if (N != ABlock && (IsParagraphBlockNode(N) || FindTabSpan(N) == N))
      Place = plSkip;
    else if (Place == plText && IsBarePlaceholderSpan(N))
      Place = plBarePlaceholder;
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back({N->Children[I].get(), Place});
  }
  if (Before) {
    ACaret = Before;
    AOffset = int(Before->Text.size());
  } else if (After || Placeholder) {
    ACaret = After ? After : Placeholder;
    AOffset = 0;
  }
}

// Deletes one cluster of AText's node; the caret is EnsureEditableTextNode of ACaretOf, at
// AOffsetIfSame when that is the node itself (else at its start).
bool DeleteCluster(THtmlDomDocument& ADoc, THtmlNode* ANode, int AStart, int AEnd, THtmlNode* ACaretOf,
                   int AOffsetIfSame, THtmlNode*& ACaret, int& AOffset)
{
  if (!ReplaceTextRange(ADoc, ANode, AStart, ANode, AEnd, QString())) return false;
  ACaret = EnsureEditableTextNode(ADoc, ACaretOf);
  AOffset = ACaret == ACaretOf ? AOffsetIfSame : 0;
  return ACaret != nullptr;
}

// The nearest text before (after) ANode in document order that is not blank, or lies in a
// placeholder span, or is the text of a tab span.
THtmlNode* NeighbourText(THtmlDomDocument& ADoc, THtmlNode* ANode, bool ABackwards)
{
  const std::vector<THtmlNode*> Texts = EditableTextNodes(ADoc);
  size_t At = Texts.size();
  for (size_t I = 0; I < Texts.size() && At == Texts.size(); ++I)
    if (Texts[I] == ANode) At = I;
  if (At == Texts.size()) return nullptr;
  // A tab span whose tab a range replacement emptied shows nothing and is looked past.
  // A left-over placeholder beside content of the caret's own block takes no caret step.
  THtmlNode* Block = FindParagraphBlock(ANode);
  auto Fits = [Block](THtmlNode* T) {
    if (FindPlaceholderSpan(T)) return !(BarePlaceholderOf(T) && FindParagraphBlock(T) == Block);
    return !IsBlankTrimmed(T->Text) || (!T->Text.isEmpty() && FindTabSpan(T));
  };
  if (ABackwards) {
    for (size_t I = At; I-- > 0;)
      if (Fits(Texts[I])) return Texts[I];
  } else {
    for (size_t I = At + 1; I < Texts.size(); ++I)
      if (Fits(Texts[I])) return Texts[I];
  }
  return nullptr;
}

// The nearest atom beside the caret inside ABlock, with no text between (empty texts and
// placeholders do not count); null otherwise.
THtmlNode* AtomBeside(THtmlNode* ABlock, THtmlNode* ACaret, bool ABackwards)
{
  std::vector<THtmlNode*> Nodes;
  std::vector<THtmlNode*> Stack{ABlock};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    Nodes.push_back(N);
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  size_t At = 0;
  while (At < Nodes.size() && Nodes[At] != ACaret) ++At;
  if (At == Nodes.size()) return nullptr;
  for (size_t Step = 1;; ++Step) {
    if (ABackwards ? Step > At : At + Step >= Nodes.size()) return nullptr;
    THtmlNode* N = Nodes[ABackwards ? At - Step : At + Step];
    if (N->Kind == hnText && !N->Text.isEmpty() && !BarePlaceholderOf(N)) return nullptr;
    if (IsEditableAtomNode(N)) return N;
  }
}

void Finish(THtmlDomDocument& ADoc, THtmlNode* ARegister)
{
  ADoc.AssignNodeIds(ARegister);
  ADoc.MarkModified();
}

}  // namespace

void ClearPlaceholderSpans(THtmlNode* ANode)
{
  std::vector<THtmlNode*> Stack;
  if (ANode) Stack.push_back(ANode);
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    for (size_t I = N->Children.size(); I-- > 0;) {
      THtmlNode* C = N->Children[I].get();
      if (C->Kind == hnElement && FindPlaceholderSpan(C) == C) {
        N->SyntaxModified = true;
        if (!HasDeletionContent(C)) {
          N->Children.erase(N->Children.begin() + std::ptrdiff_t(I));
          continue;
        }
        // The placeholder's own U+00A0 would show as a space once the span is ordinary.
        UnmarkPlaceholderSpan(C);
      }
      Stack.push_back(C);
    }
  }
}

bool DeletionClusterAt(QStringView AText, int AOffset, bool ABackwards, int& AStart, int& AEnd)
{
  AStart = AEnd = 0;
  if (ABackwards ? AOffset <= 0 : AOffset >= int(AText.size())) return false;
  if (AOffset < 0 || AOffset > int(AText.size())) return false;
  for (int I = 1; I <= int(AText.size());) {
    const int Start = I - 1;
    NextGraphemeCluster(AText, I);
    const int End = I - 1;
    if (ABackwards ? (Start < AOffset && AOffset <= End) : (Start <= AOffset && AOffset < End)) {
      AStart = Start;
      AEnd = End;
      return true;
    }
    if (Start >= AOffset) break;
  }
  return false;
}

bool DeleteAtById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
                  int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* T = ADoc.FindNodeById(ANodeId);
  if (!T || T->Kind != hnText || !ADoc.IsAttachedNode(T) || ATextOffset < 0 || ATextOffset > int(T->Text.size()))
    return false;
  THtmlNode* Block = FindParagraphBlock(T);
  const bool InPlaceholder = BarePlaceholderOf(T) != nullptr;

  // A. Outside paragraph blocks only a blank text directly in a cell goes.
  if (!Block) {
    THtmlNode* Cell = T->Parent;
    if (!Cell || Cell->Kind != hnElement || !FastMatchText(Cell->TagName, {u"td", u"th"}) ||
        !IsBlankForDeletion(T->Text))
      return false;
    Cell->RemoveChild(T).reset();
    ContentCaret(Cell, ABackwards, ACaretNode, ACaretOffset);
    CaretOrPlaceholder(Cell, ACaretNode, ACaretOffset);
    Cell->SyntaxModified = true;
    Finish(ADoc, Cell);
    return true;
  }

  // B. An empty block gives way to the nearest paragraph block beside it.
  if (!HasDeletionContent(Block)) {
    THtmlNode* P = Block->Parent;
    THtmlNode* Target = nullptr;
    const int BI = P ? P->IndexOfChild(Block) : -1;
    for (int I = BI + (ABackwards ? -1 : 1); BI >= 0 && I >= 0 && size_t(I) < P->Children.size() && !Target;
         I += ABackwards ? -1 : 1)
      if (IsParagraphBlockNode(P->Children[size_t(I)].get())) Target = P->Children[size_t(I)].get();
    if (Target) {
      P->RemoveChild(Block).reset();
      ContentCaret(Target, ABackwards, ACaretNode, ACaretOffset);
      CaretOrPlaceholder(Target, ACaretNode, ACaretOffset);
      P->SyntaxModified = true;
      Finish(ADoc, P);
      return true;
    }
  }

  // C. Inside a tab span the whole span goes.
  if (THtmlNode* Tab = FindTabSpan(T); Tab && Tab->Parent && IsBelow(Tab, Block) &&
                                        (ABackwards ? ATextOffset > 0 : ATextOffset < int(T->Text.size()))) {
    THtmlNode* Fallback = nullptr;
    int FallbackOffset = 0;
    if (!HasTextBeside(Tab)) CaretBesideTabSpan(Block, Tab, Fallback, FallbackOffset);
    RemoveTabSpan(Tab, ACaretNode, ACaretOffset);
    if (!ACaretNode) {
      ACaretNode = Fallback;
      ACaretOffset = FallbackOffset;
    }
    CaretOrPlaceholder(Block, ACaretNode, ACaretOffset);
    Finish(ADoc, Block);
    return true;
  }

  // D. One grapheme cluster of the caret's own text.
  int CS = 0, CE = 0;
  if (!InPlaceholder && DeletionClusterAt(T->Text, ATextOffset, ABackwards, CS, CE))
    return DeleteCluster(ADoc, T, CS, CE, T, CS, ACaretNode, ACaretOffset);

  // E. A line break element right beside the caret, at any level below the block.
  THtmlNode* Br = nullptr;
  // Empty texts (a line break leaves one before its placeholder) and left-over placeholders show
  // nothing: looked past.
  for (THtmlNode* N = T; N && N != Block && !Br; N = N->Parent) {
    THtmlNode* S = Sibling(N, ABackwards ? -1 : 1);
    while (S && ((S->Kind == hnText && S->Text.isEmpty()) || IsBarePlaceholderSpan(S)))
      S = Sibling(S, ABackwards ? -1 : 1);
    if (S && S->IsElement(u"br")) Br = S;
  }
  if (Br) {
    const bool EmptyText = T->Text.isEmpty();
    // A line break inside a placeholder span goes with the span.
    THtmlNode* BrSpan = FindPlaceholderSpan(Br);
    const bool BrGoesWithSpan = InPlaceholder && BrSpan && !HasDeletionContent(BrSpan);
    if (InPlaceholder) ClearPlaceholderSpans(Block);  // frees T
    if (!BrGoesWithSpan) {
      Br->Parent->SyntaxModified = true;
      Br->Parent->RemoveChild(Br).reset();
    }
    Block->SyntaxModified = true;
    if (ABackwards) {
      if (InPlaceholder || EmptyText)
        ContentCaret(Block, true, ACaretNode, ACaretOffset);
      else
        ACaretNode = T;
    } else if (!InPlaceholder && !EmptyText) {
      ACaretNode = T;
      ACaretOffset = ATextOffset;
    } else {
      ContentCaret(Block, false, ACaretNode, ACaretOffset);
    }
    CaretOrPlaceholder(Block, ACaretNode, ACaretOffset);
    Finish(ADoc, Block);
    return true;
  }

  // F. An atom with no text between it and the caret.
  if (THtmlNode* Atom = AtomBeside(Block, T, ABackwards))
    return ReplaceObjectRangeById(ADoc, Atom->NodeId, 0, 1, QString(), ACaretNode, ACaretOffset);

  // G. Across to the neighbouring text.
  THtmlNode* Neighbour = NeighbourText(ADoc, T, ABackwards);
  if (!Neighbour) return false;
  THtmlNode* NB = FindParagraphBlock(Neighbour);
  if (NB == Block) {
    if (THtmlNode* Tab = FindTabSpan(Neighbour); Tab && Tab->Parent && IsBelow(Tab, Block)) {
      // A caret text inside that span (a placeholder nested in it) goes with it.
      const bool CaretGoes = ChildOnPathTo(Tab, T) != nullptr;
      THtmlNode* Fallback = nullptr;
      int FallbackOffset = 0;
      if (CaretGoes && !HasTextBeside(Tab)) CaretBesideTabSpan(Block, Tab, Fallback, FallbackOffset);
      if (!RemoveTabSpan(Tab, ACaretNode, ACaretOffset) && !CaretGoes) {
        ACaretNode = T;
        ACaretOffset = InPlaceholder ? 0 : ATextOffset;
      }
      if (!ACaretNode) {
        ACaretNode = Fallback;
        ACaretOffset = FallbackOffset;
      }
      CaretOrPlaceholder(Block, ACaretNode, ACaretOffset);
      Finish(ADoc, Block);
      return true;
    }
    if (ABackwards) {
      if (!DeletionClusterAt(Neighbour->Text, int(Neighbour->Text.size()), true, CS, CE)) return false;
      return DeleteCluster(ADoc, Neighbour, CS, CE, Neighbour, CS, ACaretNode, ACaretOffset);
    }
    if (!DeletionClusterAt(Neighbour->Text, 0, false, CS, CE)) return false;
    return DeleteCluster(ADoc, Neighbour, CS, CE, T, ATextOffset, ACaretNode, ACaretOffset);
  }
  if (!NB || NB->Parent != Block->Parent || !NB->Parent) return false;
  THtmlNode* P = Block->Parent;
  const int BI = P->IndexOfChild(Block), NI = P->IndexOfChild(NB);
  if (ABackwards ? NI > BI : NI < BI) return false;
  const bool KeepCaret = !ABackwards && !InPlaceholder && !T->Text.isEmpty();
  // A caret on the own U+00A0 of a placeholder that came to hold more loses its text to the
  // clean-up below and moves to the join.
  const bool CaretCleared = T->Text == QStringView(u"\u00A0") && FindPlaceholderSpan(T->Parent) == T->Parent;
  ClearPlaceholderSpans(Block);  // may free T
  ClearPlaceholderSpans(NB);
  THtmlNode* From = ABackwards ? Block : NB;
  THtmlNode* Into = ABackwards ? NB : Block;
  if (ABackwards) {
    ContentCaret(NB, true, ACaretNode, ACaretOffset);
  } else if (KeepCaret && CaretCleared) {
    ContentCaret(NB, false, ACaretNode, ACaretOffset);
  } else if (KeepCaret) {
    ACaretNode = T;
    ACaretOffset = ATextOffset;
  }
  std::vector<std::unique_ptr<THtmlNode>> Kids = std::move(From->Children);
  From->Children.clear();
  for (auto& C : Kids) {
    C->Parent = Into;
    Into->Children.push_back(std::move(C));
  }
  if (!ACaretNode) ContentCaret(Into, false, ACaretNode, ACaretOffset);
  P->RemoveChild(From).reset();
  CaretOrPlaceholder(Into, ACaretNode, ACaretOffset);
  Into->SyntaxModified = true;
  P->SyntaxModified = true;
  Finish(ADoc, Into);
  return true;
}
