/*
 * Maps arbitrary tree positions onto text nodes or atoms, puts text ranges in document order and
 * judges addresses by their scheme. NormalizeEditorRangeById resolves its ends through
 * NormalizeEditorPosition, which tries FirstCaretNode ahead of the position and LastCaretNode
 * behind it, level by level up the tree. Those two searches pass over non-editable containers,
 * while CollectTextNodes does not, so OrderTextRange can also rank text inside them. The address
 * tests trim first, then let TryGetUrlScheme split off the scheme, then compare it with a fixed
 * list.
 */
#include "html/dom/FvHtml.EditorPositions.h"

#include "html/dom/FvHtml.Text.h"

namespace {

bool IsOpaqueLeaf(const THtmlNode* N)
{
  return N->Kind == hnComment || N->Kind == hnDoctype || N->Kind == hnRawText;
}

int TextLength(const THtmlNode* N)
{
  return int(N->Text.size());
}

// The caret offset at the far end of a caret node.
int EndOffsetOf(const THtmlNode* N)
{
  return N->Kind == hnText ? TextLength(N) : 1;
}

// TryGetUrlScheme refuses blanks and control characters wherever they stand, so the outer ones are
// dropped here first: " a.png " passes, "a b.png" is still refused. The result is a view into the
// caller's characters.
QStringView TrimmedUrl(QStringView AUrl)
{
  qsizetype B = 0, E = AUrl.size();
  while (B < E && AUrl[B].unicode() <= 0x20) ++B;
  while (E > B && AUrl[E - 1].unicode() <= 0x20) --E;
  return AUrl.mid(B, E - B);
}

}  // namespace

bool IsEditableAtomNode(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  if (FastMatchText(ANode->TagName, {u"br", u"hr", u"picture"})) return true;
  if (!FastSameText(ANode->TagName, u"img")) return false;
  const THtmlNode* P = ANode->Parent;
  // An img within a picture belongs to the picture's single caret step; counting both would give
  // two stops for one image.
  return !(P && P->Kind == hnElement && FastSameText(P->TagName, u"picture"));
}

bool IsNonEditableContainer(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  if (FastMatchText(ANode->TagName, {u"head", u"style", u"script", u"title", u"meta", u"link", u"base", u"template"}))
    return true;
  return FastSameText(ANode->Attr(u"contenteditable"), u"false");
}

void CollectTextNodes(THtmlNode* ANode, std::vector<THtmlNode*>& AList)
{
  if (!ANode) return;
  // An explicit stack: edited trees may be deeper than the call stack allows.
  std::vector<THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnText) AList.push_back(N);
    if (IsOpaqueLeaf(N)) continue;
    // Pushed last to first, so that with children A, B, C the top of the stack is A, and A's whole
    // subtree is done before B.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
}

THtmlNode* FirstCaretNode(THtmlNode* ANode)
{
  std::vector<THtmlNode*> Stack;
  if (ANode) Stack.push_back(ANode);
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    // Tested before the atom check, so an img with contenteditable "false" is passed over as well.
    if (IsNonEditableContainer(N) || IsOpaqueLeaf(N)) continue;
    if (N->Kind == hnText || IsEditableAtomNode(N)) return N;
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return nullptr;
}

THtmlNode* LastCaretNode(THtmlNode* ANode)
{
  // The mirror of FirstCaretNode: children pushed first to last, so the last is looked at first.
  std::vector<THtmlNode*> Stack;
  if (ANode) Stack.push_back(ANode);
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (IsNonEditableContainer(N) || IsOpaqueLeaf(N)) continue;
    if (N->Kind == hnText || IsEditableAtomNode(N)) return N;
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  return nullptr;
}

std::vector<THtmlNode*> EditableTextNodes(const THtmlDomDocument& ADoc)
{
  std::vector<THtmlNode*> Out;
  CollectTextNodes(ADoc.Root(), Out);
  return Out;
}

int EditableTextNodeLogicalIndex(const THtmlDomDocument& ADoc, uint64_t ANodeId)
{
  if (ANodeId == 0) return -1;
  int Index = 0;
  std::vector<const THtmlNode*> Stack;
  if (ADoc.Root()) Stack.push_back(ADoc.Root());
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    // Empty texts take no number: for "a", "", "b" the index of "b" is 1.
    if (N->Kind == hnText && !N->Text.isEmpty()) {
      if (N->NodeId == ANodeId) return Index;
      ++Index;
    }
    if (IsOpaqueLeaf(N)) continue;
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return -1;
}

bool NormalizeEditorPosition(THtmlDomDocument& ADoc, uint64_t ANodeId, int AOffset, THtmlNode*& ANode, int& AOutOffset)
{
  ANode = nullptr;
  AOutOffset = 0;
  THtmlNode* N = ADoc.FindNodeById(ANodeId);
  if (!N || !ADoc.IsAttachedNode(N) || AOffset < 0) return false;
  if (N->Kind == hnText) {
    if (AOffset > TextLength(N)) return false;
    ANode = N;
    AOutOffset = AOffset;
    return true;
  }
  if (IsEditableAtomNode(N)) {
    if (AOffset > 1) return false;
    ANode = N;
    AOutOffset = AOffset;
    return true;
  }
  if (N->Kind != hnElement && N->Kind != hnDocument) return false;
  // An offset equal to the child count is valid and means behind the last child. The cast relies
  // on negative offsets having been refused above.
  if (size_t(AOffset) > N->Children.size()) return false;

  THtmlNode* Container = N;
  size_t Index = size_t(AOffset);
  // The child already searched on the way up: it holds no caret node, so it is not searched again.
  const THtmlNode* Searched = nullptr;
  // Each round looks forward from Index, then backward, then climbs one level. For an empty p
  // between p "ab" and p "cd", the first round finds nothing, the climb gives Index 1 in the
  // parent, and the forward search returns "cd" at 0; without "cd" the backward search returns
  // "ab" at 2.
  for (;;) {
    const auto& Kids = Container->Children;
    for (size_t I = Index; I < Kids.size(); ++I) {
      if (Kids[I].get() == Searched) continue;
      if (THtmlNode* C = FirstCaretNode(Kids[I].get())) {
        ANode = C;
        AOutOffset = 0;
        return true;
      }
    }
    for (size_t I = std::min(Index, Kids.size()); I-- > 0;) {
      if (Kids[I].get() == Searched) continue;
      if (THtmlNode* C = LastCaretNode(Kids[I].get())) {
        ANode = C;
        AOutOffset = EndOffsetOf(C);
        return true;
      }
    }
    THtmlNode* Parent = Container->Parent;
    if (!Parent) return false;
    const int I = Parent->IndexOfChild(Container);
    if (I < 0) return false;
    // A position behind the last child continues behind the container, any other one in front of
    // it. An empty container counts as in front, although its Index equals its size.
    const bool After = Index == Kids.size() && !Kids.empty();
    const size_t Next = size_t(I) + (After ? 1 : 0);
    // There are no caret positions inside an atom, so the climb ends at its edge: 0 when coming
    // from in front of its first child, otherwise 1.
    if (IsEditableAtomNode(Parent)) {
      ANode = Parent;
      AOutOffset = Next > 0 ? 1 : 0;
      return true;
    }
    Searched = Container;
    Container = Parent;
    Index = Next;
  }
}

bool NormalizeEditorRangeById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                              int AEndOffset, uint64_t& ANormalizedStartNodeId, int& ANormalizedStartOffset,
                              uint64_t& ANormalizedEndNodeId, int& ANormalizedEndOffset)
{
  ANormalizedStartNodeId = ANormalizedEndNodeId = 0;
  ANormalizedStartOffset = ANormalizedEndOffset = 0;
  THtmlNode* S = nullptr;
  int SO = 0;
  if (!NormalizeEditorPosition(ADoc, AStartNodeId, AStartOffset, S, SO)) return false;
  THtmlNode* E = S;
  int EO = SO;
  // A collapsed range reuses the start's result and needs no second search.
  if ((AEndNodeId != AStartNodeId || AEndOffset != AStartOffset) &&
      !NormalizeEditorPosition(ADoc, AEndNodeId, AEndOffset, E, EO))
    return false;
  ANormalizedStartNodeId = S->NodeId;
  ANormalizedStartOffset = SO;
  ANormalizedEndNodeId = E->NodeId;
  ANormalizedEndOffset = EO;
  return true;
}

bool OrderTextRange(const THtmlDomDocument& ADoc, THtmlNode*& AStartNode, int& AStartOffset, THtmlNode*& AEndNode,
                    int& AEndOffset)
{
  auto Valid = [&](const THtmlNode* N, int O) {
    return N && N->Kind == hnText && ADoc.IsAttachedNode(N) && O >= 0 && O <= TextLength(N);
  };
  if (!Valid(AStartNode, AStartOffset) || !Valid(AEndNode, AEndOffset)) return false;
  if (AStartNode == AEndNode) {
    if (AEndOffset < AStartOffset) std::swap(AStartOffset, AEndOffset);
    return true;
  }
  // The rank in the list of all text nodes decides the order. Empty texts are in that list, so an
  // end in an empty node can be ordered too, where EditableTextNodeLogicalIndex would give -1.
  int SI = -1, EI = -1, I = 0;
  for (const THtmlNode* N : EditableTextNodes(ADoc)) {
    if (N == AStartNode) SI = I;
    if (N == AEndNode) EI = I;
    ++I;
  }
  if (SI < 0 || EI < 0) return false;
  if (EI < SI) {
    std::swap(AStartNode, AEndNode);
    std::swap(AStartOffset, AEndOffset);
  }
  return true;
}

bool TryGetUrlScheme(QStringView AUrl, QString& AScheme)
{
  AScheme.clear();
  qsizetype Colon = -1;
  bool Stopped = false;  // a "/", "?" or "#" came before any ":"
  for (qsizetype I = 0; I < AUrl.size(); ++I) {
    const char16_t U = AUrl[I].unicode();
    if (U <= 0x20) return false;
    // Only a colon ahead of any "/", "?" or "#" ends a scheme: "mailto:x" gives "mailto", "a/b:c"
    // is relative. The loop runs on after the colon because a blank further along must still
    // refuse the address.
    if (Colon < 0 && !Stopped) {
      if (U == u':') Colon = I;
      else if (U == u'/' || U == u'?' || U == u'#') Stopped = true;
    }
  }
  if (Colon < 0) return true;
  if (Colon == 0) return false;
  AScheme = AUrl.left(Colon).toString();
  // Folds ASCII letters only; the exact comparison with "data" in IsSafeImageUrl depends on this.
  for (QChar& C : AScheme)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(char16_t(C.unicode() + 32));
  return true;
}

bool IsSafeLinkUrl(QStringView AUrl)
{
  const QStringView U = TrimmedUrl(AUrl);
  QString Scheme;
  if (U.isEmpty() || !TryGetUrlScheme(U, Scheme)) return false;
  return Scheme.isEmpty() || FastMatchText(Scheme, {u"http", u"https", u"mailto", u"tel", u"ftp", u"sms"});
}

bool IsSafeImageUrl(QStringView AUrl)
{
  const QStringView U = TrimmedUrl(AUrl);
  QString Scheme;
  if (U.isEmpty() || !TryGetUrlScheme(U, Scheme)) return false;
  if (Scheme.isEmpty() || FastMatchText(Scheme, {u"http", u"https", u"cid", u"file"})) return true;
  if (Scheme != u"data") return false;
  static const QStringView kImageData[] = {
      u"data:image/png;base64,", u"data:image/jpeg;base64,", u"data:image/jpg;base64,",
      u"data:image/gif;base64,", u"data:image/bmp;base64,",  u"data:image/webp;base64,",
      u"data:image/x-icon;base64,", u"data:image/vnd.microsoft.icon;base64,"};
  // The scheme alone is not enough for data addresses: the type and the base64 marker must match
  // too, so "data:image/png,x" is refused.
  for (QStringView P : kImageData)
    if (FastStartsText(P, U)) return true;
  return false;
}
