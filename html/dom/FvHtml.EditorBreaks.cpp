#include "html/dom/FvHtml.EditorBreaks.h"

#include "html/dom/FvHtml.EditorLists.h"
#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool IsTag(const THtmlNode* N, TFastWords ATags)
{
  return N && N->Kind == hnElement && FastMatchText(N->TagName, ATags);
}

bool IsPlaceholderElement(const THtmlNode* N)
{
  return N && N->Kind == hnElement && FastSameText(N->Attr(u"data-omb-editor-placeholder"), u"1");
}

// An ordered text range, and whether it is empty.
struct TBreakRange {
  THtmlNode* Start = nullptr;
  int StartOffset = 0;
  THtmlNode* End = nullptr;
  int EndOffset = 0;
  bool Collapsed() const { return Start == End && StartOffset == EndOffset; }
};

bool OrderIds(THtmlDomDocument& ADoc, uint64_t AStartId, int AStartOffset, uint64_t AEndId, int AEndOffset,
              TBreakRange& ARange)
{
  ARange = {ADoc.FindNodeById(AStartId), AStartOffset, ADoc.FindNodeById(AEndId), AEndOffset};
  return ARange.Start && ARange.End &&
         OrderTextRange(ADoc, ARange.Start, ARange.StartOffset, ARange.End, ARange.EndOffset);
}

// Deletes a non-empty range and hands back the caret it leaves; an empty range gives its start.
bool DeleteRange(THtmlDomDocument& ADoc, const TBreakRange& ARange, THtmlNode*& ANode, int& AOffset)
{
  if (ARange.Collapsed()) {
    ANode = ARange.Start;
    AOffset = ARange.StartOffset;
    return true;
  }
  if (!ReplaceEditorRangeById(ADoc, ARange.Start->NodeId, ARange.StartOffset, ARange.End->NodeId, ARange.EndOffset,
                              QString(), ANode, AOffset))
    return false;
  return ANode && ANode->Kind == hnText && ADoc.IsAttachedNode(ANode) && AOffset >= 0 &&
         AOffset <= int(ANode->Text.size());
}

// A caret text inside a copied placeholder span that shows nothing (a split at the end of a
// placeholder's text) would go with that span; it takes the span's place instead, so that the
// caret stays where the break was made (the outermost such span on the way up to AContainer).
void KeepCaretOutOfEmptyPlaceholder(THtmlNode* ACaret, THtmlNode* AContainer)
{
  THtmlNode* Span = nullptr;
  for (THtmlNode* N = ACaret; N && N != AContainer; N = N->Parent)
    if (IsPlaceholderElement(N) && !HasVisibleText(N)) Span = N;
  THtmlNode* P = Span ? Span->Parent : nullptr;
  if (!P || !ACaret->Parent) return;
  std::unique_ptr<THtmlNode> Caret = ACaret->Parent->RemoveChild(ACaret);
  const int I = P->IndexOfChild(Span);
  Caret->Parent = P;
  P->Children[size_t(I)] = std::move(Caret);
  P->SyntaxModified = true;
}

// Leading U+0020 of the caret text become one U+00A0, so that the new block still shows them.
void PrepareCaretLeadingSpace(THtmlDomDocument& ADoc, THtmlNode* ACaret)
{
  if (!ACaret || ACaret->Kind != hnText || !ACaret->Text.startsWith(u' ')) return;
  qsizetype N = 0;
  while (N < ACaret->Text.size() && ACaret->Text[N] == u' ') ++N;
  SetNodeText(ADoc, ACaret, QString(QChar(0x00A0)) + ACaret->Text.mid(N));
  ACaret->EditorLeadingSpace = true;  // typing turns the U+00A0 back
}

// An empty caret text gives way to a placeholder, whose text becomes the caret.
void ReplaceEmptyCaretText(THtmlNode*& ACaret)
{
  if (!ACaret || ACaret->Kind != hnText || !ACaret->Text.isEmpty() || !ACaret->Parent) return;
  THtmlNode* P = ACaret->Parent;
  const int I = P->IndexOfChild(ACaret);
  if (I < 0) return;
  THtmlNode* T = InsertPlaceholder(P, I);
  P->RemoveChild(ACaret).reset();
  P->SyntaxModified = true;
  ACaret = T;
}

// The "br" that ends ABlock, with only empty or collapsible white-space text after it; null when
// text or another atom comes last. Such a "br" makes no line of its own.
THtmlNode* TrailingLineBreak(THtmlNode* ABlock)
{
  std::vector<THtmlNode*> Stack{ABlock};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnText) {
      if (std::any_of(N->Text.begin(), N->Text.end(), [](QChar C) { return !IsHtmlWhitespace(C); })) return nullptr;
      continue;
    }
    if (N->Kind != hnElement) continue;
    if (N->IsElement(u"br")) return N;
    if (IsEditableAtomNode(N)) return nullptr;
    for (const auto& C : N->Children) Stack.push_back(C.get());  // the last child comes first
  }
  return nullptr;
}

// A "br" that ended the block and is all the second half holds (Enter at the end of the text
// before it): as in Chromium, whose new block holds only its placeholder, the placeholder that
// holds the new line open takes the "br"'s place.
void DropLoneTrailingBreak(THtmlNode* ASecond)
{
  THtmlNode* Br = TrailingLineBreak(ASecond);
  if (!Br || HasVisibleText(ASecond)) return;
  std::vector<const THtmlNode*> Stack{ASecond};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N != Br && N->Kind == hnElement && IsEditableAtomNode(N)) return;
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  Br->Parent->SyntaxModified = true;
  Br->Parent->RemoveChild(Br).reset();
}

// The empty caret text MoveCaretBeforeTrailingBreak put in, so that a break that fails after it
// can take it back and leave the document as it was.
struct TPlacedCaretText {
  THtmlNode* Text = nullptr;
  bool ParentWasModified = false;
  void TakeBack()
  {
    if (!Text) return;
    THtmlNode* P = Text->Parent;
    P->RemoveChild(Text).reset();
    P->SyntaxModified = ParentWasModified;
    Text = nullptr;
  }
};

// A caret in the collapsible white space after the "br" that ends AContainer stands, as Chromium
// places it, at the end of the last line: before that "br", in an empty text put there.
TPlacedCaretText MoveCaretBeforeTrailingBreak(THtmlNode* AContainer, THtmlNode*& N, int& K)
{
  if (N->Kind != hnText || !std::all_of(N->Text.begin(), N->Text.end(), IsHtmlWhitespace)) return {};
  // Where white space is kept, it is a line of its own.
  for (const THtmlNode* P = N->Parent; P; P = P == AContainer ? nullptr : P->Parent)
    if (IsTag(P, {u"pre", u"textarea", u"listing", u"xmp", u"plaintext"})) return {};
  THtmlNode* Br = TrailingLineBreak(AContainer);
  if (!Br) return {};
  // Document order: the caret text must come after the "br".
  std::vector<const THtmlNode*> Stack{AContainer};
  while (!Stack.empty() && Stack.back() != Br) {
    const THtmlNode* X = Stack.back();
    Stack.pop_back();
    if (X == N) return {};
    for (size_t I = X->Children.size(); I-- > 0;) Stack.push_back(X->Children[I].get());
  }
  if (Stack.empty()) return {};
  THtmlNode* P = Br->Parent;
  std::unique_ptr<THtmlNode> Text = CreateTextNode(QString(), P);
  const TPlacedCaretText Placed{Text.get(), P->SyntaxModified};
  N = Text.get();
  K = 0;
  P->Children.insert(P->Children.begin() + P->IndexOfChild(Br), std::move(Text));
  P->SyntaxModified = true;
  return Placed;
}

// The clean-ups after a split into AFirst and ASecond, which leave ACaret as the text that
// starts the second half. The leading blanks of a cell's second paragraph are kept visible like
// those of any other block.
void FinishSplit(THtmlDomDocument& ADoc, THtmlNode* AFirst, THtmlNode* ASecond, THtmlNode*& ACaret)
{
  ClearScaffoldAttributes(AFirst);
  ClearScaffoldAttributes(ASecond);
  if (ACaret) KeepCaretOutOfEmptyPlaceholder(ACaret, ASecond);
  RemoveEmptyPlaceholders(AFirst);
  RemoveEmptyPlaceholders(ASecond);
  DropLoneTrailingBreak(ASecond);
  PrepareCaretLeadingSpace(ADoc, ACaret);
  ReplaceEmptyCaretText(ACaret);
  // The empty line a "br" made before the split point stays: a placeholder holds it open.
  if (THtmlNode* Br = TrailingLineBreak(AFirst))
    InsertPlaceholder(Br->Parent, Br->Parent->IndexOfChild(Br) + 1);
  else if (!HasVisibleText(AFirst))
    AppendPlaceholder(AFirst);
  if (!HasVisibleText(ASecond)) ACaret = AppendPlaceholder(ASecond);
}

// Enter in the empty item AItem of a top-level list: the item becomes a paragraph after the
// items before it, and the items after it go on in a copy of the list, keeping their numbers.
bool LeaveList(THtmlDomDocument& ADoc, THtmlNode* AItem, THtmlNode* ACaret, int AOffset, THtmlNode*& ACaretNode,
               int& ACaretOffset)
{
  THtmlNode* L = AItem->Parent;
  THtmlNode* G = L->Parent;
  const int I = L->IndexOfChild(AItem);
  if (I < 0) return false;
  bool Before = false;
  for (int K = 0; K < I; ++K)
    if (IsTag(L->Children[size_t(K)].get(), {u"li"})) Before = true;
  THtmlNode* Next = nullptr;
  for (size_t K = size_t(I) + 1; K < L->Children.size() && !Next; ++K)
    if (IsTag(L->Children[K].get(), {u"li"})) Next = L->Children[K].get();
  std::optional<int> Number;
  int N = 0;
  if (Next && ListItemOrdinal(L, Next, N)) Number = N;

  std::vector<std::unique_ptr<THtmlNode>> After;
  for (size_t K = size_t(I) + 1; K < L->Children.size(); ++K) After.push_back(std::move(L->Children[K]));
  L->Children.resize(size_t(I) + 1);
  std::unique_ptr<THtmlNode> Item = L->RemoveChild(AItem);

  std::unique_ptr<THtmlNode> M;
  if (Next) {
    M = CloneShallow(L);
    for (auto& C : After) M->AppendChild(std::move(C));
    After.clear();
  }

  int J = G->IndexOfChild(L);
  if (Before) {
    L->SyntaxModified = true;
    ++J;
  } else {
    std::unique_ptr<THtmlNode> Old = G->RemoveChild(L);
    for (auto& C : Old->Children) {
      C->Parent = G;
      G->Children.insert(G->Children.begin() + J++, std::move(C));
    }
    Old->Children.clear();
  }

  Item->TagName = QStringLiteral("p");
  Item->SyntaxModified = true;
  std::erase_if(Item->Attributes,
                [](const THtmlAttribute& A) { return HtmlSameText(A.Name, u"data-omb-editor-scaffold"); });
  Item->Parent = G;
  G->Children.insert(G->Children.begin() + J++, std::move(Item));
  if (M) {
    M->Parent = G;
    G->Children.insert(G->Children.begin() + J, std::move(M));
  } else {
    for (auto& C : After) {
      C->Parent = G;
      G->Children.insert(G->Children.begin() + J++, std::move(C));
    }
  }
  if (Number) SetListItemValue(ADoc, Next, *Number);
  ADoc.AssignNodeIds(G);
  ADoc.MarkModified();
  ACaretNode = ACaret;
  ACaretOffset = std::min(AOffset, int(ACaret->Text.size()));
  return true;
}

// A caret inside a tab span leaves it before a split of AContainer; an element so marked that is
// AContainer or above it (a marked cell or block) is no tab span and would take the caret out.
void MoveCaretOutOfTabSpanBelow(const THtmlNode* AContainer, THtmlNode*& N, int& K)
{
  THtmlNode* Tab = FindTabSpan(N);
  if (Tab && ChildOnPathTo(AContainer, Tab)) MoveCaretOutOfTabSpan(N, K);
}

// The break at a caret (node, offset) that needs no deletion; every refusal comes before the
// first change.
bool ParagraphBreakAtCaret(THtmlDomDocument& ADoc, THtmlNode* N, int K, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  THtmlNode* B = FindParagraphBlock(N);
  if (!B) {
    THtmlNode* E = FindEnclosingCell(N);
    if (!CellHasOnlyInlineContent(E)) return false;
    MoveCaretOutOfTabSpanBelow(E, N, K);
    TPlacedCaretText Placed = MoveCaretBeforeTrailingBreak(E, N, K);
    THtmlNode* Caret = nullptr;
    std::unique_ptr<THtmlNode> D = SplitBranchAt(ADoc, E, N, K, Caret);
    if (!Caret) {
      Placed.TakeBack();
      return false;
    }
    auto P1 = std::make_unique<THtmlNode>(hnElement);
    P1->TagName = QStringLiteral("p");
    P1->SyntaxModified = true;
    auto P2 = CloneShallow(P1.get());
    for (auto& C : E->Children) P1->AppendChild(std::move(C));
    E->Children.clear();
    for (auto& C : D->Children) P2->AppendChild(std::move(C));
    D->Children.clear();
    D.reset();
    THtmlNode* First = E->AppendChild(std::move(P1));
    THtmlNode* Second = E->AppendChild(std::move(P2));
    FinishSplit(ADoc, First, Second, Caret);
    ADoc.AssignNodeIds(E);
    ADoc.MarkModified();
    ACaretNode = Caret;
    ACaretOffset = 0;
    return true;
  }
  if (!B->Parent) return false;
  if (IsTag(B, {u"li"}) && !HasEditorContent(B)) {
    THtmlNode* L = B->Parent;
    if (!IsTag(L, {u"ul", u"ol"}) || !L->Parent) return false;
    if (IsTag(L->Parent, {u"li"})) {
      bool Changed = false;
      const bool Handled = HandleStructuralTabById(ADoc, N->NodeId, K, true, ACaretNode, ACaretOffset, Changed);
      if (Handled && Changed) return true;
      ACaretNode = nullptr;
      ACaretOffset = 0;
      return false;
    }
    return LeaveList(ADoc, B, N, K, ACaretNode, ACaretOffset);
  }
  MoveCaretOutOfTabSpanBelow(B, N, K);
  TPlacedCaretText Placed = MoveCaretBeforeTrailingBreak(B, N, K);
  THtmlNode* Caret = nullptr;
  std::unique_ptr<THtmlNode> D = SplitBranchAt(ADoc, B, N, K, Caret);
  if (!Caret) {
    Placed.TakeBack();
    return false;
  }
  THtmlNode* Parent = B->Parent;
  D->Parent = Parent;
  THtmlNode* Second = D.get();
  Parent->Children.insert(Parent->Children.begin() + Parent->IndexOfChild(B) + 1, std::move(D));
  FinishSplit(ADoc, B, Second, Caret);
  ADoc.AssignNodeIds(Second);
  ADoc.AssignNodeIds(B);
  ADoc.MarkModified();
  ACaretNode = Caret;
  ACaretOffset = 0;
  return true;
}

// The "br" goes before a bare placeholder span that holds the caret, never into it: text typed
// there later would take the span's transparent colour. The placeholder stays the caret.
bool LineBreakBeforePlaceholder(THtmlDomDocument& ADoc, THtmlNode* ASpan, THtmlNode* N, THtmlNode*& ACaretNode,
                                int& ACaretOffset)
{
  THtmlNode* P = ASpan->Parent;
  const int I = P ? P->IndexOfChild(ASpan) : -1;
  if (I < 0) return false;
  auto Br = std::make_unique<THtmlNode>(hnElement);
  Br->TagName = QStringLiteral("br");
  Br->SyntaxModified = true;
  Br->Parent = P;
  P->Children.insert(P->Children.begin() + I, std::move(Br));
  ADoc.AssignNodeIds(P);
  ADoc.MarkModified();
  ACaretNode = N;
  ACaretOffset = 0;
  return true;
}

bool LineBreakAtCaret(THtmlDomDocument& ADoc, THtmlNode* N, int K, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  if (THtmlNode* Span = BarePlaceholderSpanOf(N))
    return LineBreakBeforePlaceholder(ADoc, Span, N, ACaretNode, ACaretOffset);
  MoveCaretOutOfTabSpan(N, K);
  THtmlNode* P = N->Parent;
  const int I = P ? P->IndexOfChild(N) : -1;
  if (I < 0) return false;
  const QString Tail = N->Text.mid(K);
  SetNodeText(ADoc, N, N->Text.left(K));
  auto Br = std::make_unique<THtmlNode>(hnElement);
  Br->TagName = QStringLiteral("br");
  Br->SyntaxModified = true;
  Br->Parent = P;
  P->Children.insert(P->Children.begin() + I + 1, std::move(Br));
  std::unique_ptr<THtmlNode> Text = CreateTextNode(Tail, P);
  THtmlNode* Caret = Text.get();
  P->Children.insert(P->Children.begin() + I + 2, std::move(Text));
  if (Tail.isEmpty()) Caret = InsertPlaceholder(P, I + 3);
  ADoc.AssignNodeIds(P);
  ADoc.MarkModified();
  ACaretNode = Caret;
  ACaretOffset = 0;
  return true;
}

// Runs ABreak at the caret a range leaves: directly for a caret, else after deleting the range
// under a rollback, so that a refused break also undoes the deletion.
template <typename F>
bool BreakAfterDeletion(THtmlDomDocument& ADoc, const TBreakRange& ARange, THtmlNode*& ACaretNode, int& ACaretOffset,
                        F ABreak)
{
  if (ARange.Collapsed()) return ABreak(ARange.Start, ARange.StartOffset);
  THtmlEditRollback Rollback(ADoc);
  THtmlNode* N = nullptr;
  int K = 0;
  if (DeleteRange(ADoc, ARange, N, K) && ABreak(N, K)) return true;
  Rollback.Restore();
  ACaretNode = nullptr;
  ACaretOffset = 0;
  return false;
}

}  // namespace

std::unique_ptr<THtmlNode> SplitBranchAt(THtmlDomDocument& ADoc, THtmlNode* AContainer, THtmlNode* ATextNode,
                                         int AOffset, THtmlNode*& ACaretText)
{
  ACaretText = nullptr;
  std::unique_ptr<THtmlNode> D = CloneShallow(AContainer);
  if (!D || !ATextNode || ATextNode->Kind != hnText || !ChildOnPathTo(AContainer, ATextNode)) return D;
  // The path from the container down to the text, without the container.
  std::vector<THtmlNode*> Path;
  for (THtmlNode* N = ATextNode; N != AContainer; N = N->Parent) Path.push_back(N);
  std::reverse(Path.begin(), Path.end());
  const int K = std::clamp(AOffset, 0, int(ATextNode->Text.size()));
  THtmlNode* Level = AContainer;
  THtmlNode* Copy = D.get();
  for (THtmlNode* X : Path) {
    if (X == ATextNode) {
      const QString Tail = X->Text.mid(K);
      SetNodeText(ADoc, X, X->Text.left(K));
      ACaretText = Copy->AppendChild(CreateTextNode(Tail, nullptr));
    }
    // Everything after X on this level goes to the copy, behind the copy of X's branch.
    THtmlNode* Branch = X == ATextNode ? nullptr : Copy->AppendChild(CloneShallow(X));
    const size_t I = size_t(Level->IndexOfChild(X));
    for (size_t J = I + 1; J < Level->Children.size(); ++J) Copy->AppendChild(std::move(Level->Children[J]));
    Level->Children.resize(I + 1);
    if (!Branch) break;
    Level = X;
    Copy = Branch;
  }
  return D;
}

THtmlNode* FindEnclosingCell(THtmlNode* ANode)
{
  for (THtmlNode* N = ANode; N; N = N->Parent) {
    if (IsParagraphBlockNode(N)) return nullptr;
    if (IsTag(N, {u"td", u"th"})) return N;
  }
  return nullptr;
}

bool CellHasOnlyInlineContent(const THtmlNode* ACell)
{
  if (!IsTag(ACell, {u"td", u"th"})) return false;
  for (const auto& C : ACell->Children)
    if (IsTag(C.get(), {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"div", u"dl", u"dt",
                        u"fieldset", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
                        u"header", u"hr", u"main", u"nav", u"ol", u"p", u"pre", u"section", u"table", u"ul"}))
      return false;
  return true;
}

bool InsertParagraphBreakById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                              int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  uint64_t S = 0, E = 0;
  int SO = 0, EO = 0;
  TBreakRange R;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, S, SO, E, EO) ||
      !OrderIds(ADoc, S, SO, E, EO, R))
    return false;
  return BreakAfterDeletion(ADoc, R, ACaretNode, ACaretOffset, [&](THtmlNode* N, int K) {
    return ParagraphBreakAtCaret(ADoc, N, K, ACaretNode, ACaretOffset);
  });
}

bool InsertLineBreakById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                         int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  TBreakRange R;
  if (!OrderIds(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, R)) return false;
  return BreakAfterDeletion(ADoc, R, ACaretNode, ACaretOffset, [&](THtmlNode* N, int K) {
    return LineBreakAtCaret(ADoc, N, K, ACaretNode, ACaretOffset);
  });
}
