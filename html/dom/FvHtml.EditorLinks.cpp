/*
 * Reads, sets and removes "a" elements over a stretch of text given by two node ids and offsets.
 * Each entry point first turns the ids into an ordered TTextRange, then cuts it into slices of the
 * editable text nodes and looks up the link around each slice. The checks work on that read-only
 * view, and the tree is changed after they have passed. Setting a link updates existing links,
 * inserts a new one at a caret or wraps the slices; removing lifts the content of the links into
 * their parents. Both finish by assigning node ids and marking the document once.
 */
#include "html/dom/FvHtml.EditorLinks.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace {

// Both nodes are borrowed from the document. OrderById fills the range before it checks it, so the
// fields may be null or out of order until it has returned True.
struct TTextRange {
  THtmlNode* Start = nullptr;
  int StartOffset = 0;
  THtmlNode* End = nullptr;
  int EndOffset = 0;
  bool Collapsed() const { return Start == End && StartOffset == EndOffset; }
};

// The half-open piece [From, To) of one text node, in UTF-16 units. RangeSlices pushes it with To
// greater than From.
struct TSlice {
  THtmlNode* Node;
  int From;
  int To;
};

struct TLinkAttrs {
  QString Href;
  QString Title;
  // Tells title="" from a missing title; Title is empty in both cases.
  bool TitleExplicit = false;
};

// Cuts every code unit up to U+0020 from both ends, so tabs, line breaks and control characters go
// as well as spaces, while a no-break space stays. Text of blanks alone gives an empty string.
QString TrimBlanks(const QString& AText)
{
  qsizetype B = 0, E = AText.size();
  while (B < E && AText[B].unicode() <= 0x20) ++B;
  while (E > B && AText[E - 1].unicode() <= 0x20) --E;
  return AText.mid(B, E - B);
}

bool OrderById(THtmlDomDocument& ADoc, uint64_t AStartId, int AStartOffset, uint64_t AEndId, int AEndOffset,
               TTextRange& ARange)
{
  ARange = {ADoc.FindNodeById(AStartId), AStartOffset, ADoc.FindNodeById(AEndId), AEndOffset};
  return ARange.Start && ARange.End &&
         OrderTextRange(ADoc, ARange.Start, ARange.StartOffset, ARange.End, ARange.EndOffset);
}

// The non-empty slices of an ordered range; False when its ends are not editable text nodes in
// order.
bool RangeSlices(const THtmlDomDocument& ADoc, const TTextRange& ARange, std::vector<TSlice>& ASlices)
{
  // With the start at offset 6 of "Hello world" and the end at offset 2 of the next node "abc",
  // the result is [6, 11) and [0, 2).
  ASlices.clear();
  const std::vector<THtmlNode*> Nodes = EditableTextNodes(ADoc);
  // Nodes.size() stands for "start not met yet"; nodes before the start are passed over until
  // then.
  size_t First = Nodes.size();
  for (size_t I = 0; I < Nodes.size(); ++I) {
    THtmlNode* N = Nodes[I];
    if (First == Nodes.size()) {
      if (N != ARange.Start) continue;
      First = I;
    }
    const int From = N == ARange.Start && I == First ? ARange.StartOffset : 0;
    const int To = N == ARange.End ? ARange.EndOffset : int(N->Text.size());
    // A range that starts at the very end of a node yields nothing for that node, so a link it
    // merely touches there takes no part. Empty text nodes drop out the same way.
    if (To > From) ASlices.push_back({N, From, To});
    // True is possible with no slices at all, so callers must test for an empty list themselves.
    if (N == ARange.End) return true;
  }
  // The end was not met after the start. The slices gathered so far are thrown away, so that a
  // caller ignoring the result sees an empty list.
  ASlices.clear();
  return false;
}

THtmlNode* LinkOf(THtmlNode* ANode)
{
  return FindAncestorByTag(ANode, {u"a"});
}

TLinkAttrs ReadLink(const THtmlNode* ALink)
{
  TLinkAttrs Out;
  Out.Href = ALink->Attr(u"href");
  if (const THtmlAttribute* T = ALink->FindAttribute(u"title")) {
    Out.Title = T->Value;
    Out.TitleExplicit = true;
  }
  return Out;
}

// Two links without a title match, as do two with equal titles, but a link with title="" does not
// match one that has no title.
bool SameLink(const TLinkAttrs& A, const TLinkAttrs& B)
{
  return A.Href == B.Href && A.TitleExplicit == B.TitleExplicit && (!A.TitleExplicit || A.Title == B.Title);
}

// AOut may already hold the first link's values when this returns False, so it counts only after
// True.
bool QueryOrdered(const THtmlDomDocument& ADoc, const TTextRange& ARange, TLinkAttrs& AOut)
{
  if (ARange.Collapsed()) {
    const THtmlNode* A = LinkOf(ARange.Start);
    if (!A) return false;
    AOut = ReadLink(A);
    return !AOut.Href.isEmpty();
  }
  std::vector<TSlice> Slices;
  if (!RangeSlices(ADoc, ARange, Slices)) return false;
  for (size_t I = 0; I < Slices.size(); ++I) {
    const THtmlNode* A = LinkOf(Slices[I].Node);
    if (!A) return false;
    const TLinkAttrs L = ReadLink(A);
    if (L.Href.isEmpty()) return false;
    if (I == 0)
      AOut = L;
    else if (!SameLink(AOut, L))
      return false;
  }
  // A range whose ends enclose no characters has no link to report.
  return !Slices.empty();
}

// Accepts a range that is wholly unlinked or wholly in the same link, so that SetLinkById has one
// clear action: wrap or update.
bool CanSetOrdered(const THtmlDomDocument& ADoc, const TTextRange& ARange)
{
  if (ARange.Collapsed()) return ARange.Start->Parent != nullptr;
  std::vector<TSlice> Slices;
  if (!RangeSlices(ADoc, ARange, Slices)) return false;
  bool Linked = false, Unlinked = false;
  TLinkAttrs First;
  for (const TSlice& S : Slices) {
    const THtmlNode* A = LinkOf(S.Node);
    if (!A) {
      Unlinked = true;
    } else {
      const TLinkAttrs L = ReadLink(A);
      if (!Linked) {
        // An "a" without an address is refused here. QueryOrdered does not report it as a link, so
        // SetLinkById would otherwise go on to wrap its text in a second "a" inside the first.
        // Later links need no such test, as they must equal this one.
        if (L.Href.isEmpty()) return false;
        First = L;
      } else if (!SameLink(First, L)) {
        return false;
      }
      Linked = true;
    }
    if (Linked && Unlinked) return false;
  }
  return !Slices.empty();
}

// The link elements of an ordered range, each once, in the order their text comes.
std::vector<THtmlNode*> LinksOfRange(const THtmlDomDocument& ADoc, const TTextRange& ARange)
{
  std::vector<THtmlNode*> Out;
  if (ARange.Collapsed()) {
    if (THtmlNode* A = LinkOf(ARange.Start)) Out.push_back(A);
    return Out;
  }
  std::vector<TSlice> Slices;
  // The result can be ignored because a failed call leaves the slices empty.
  RangeSlices(ADoc, ARange, Slices);
  // A link whose text is split over several nodes, such as plain and bold parts, turns up once per
  // slice.
  QSet<THtmlNode*> Seen;
  for (const TSlice& S : Slices)
    if (THtmlNode* A = LinkOf(S.Node); A && !Seen.contains(A)) {
      Seen.insert(A);
      Out.push_back(A);
    }
  return Out;
}

void SetAttr(THtmlNode* ANode, QStringView AName, const QString& AValue)
{
  if (THtmlAttribute* A = ANode->FindAttribute(AName))
    A->Value = AValue;
  else
    ANode->Attributes.push_back({AName.toString(), AValue});
}

// The index comes from the distance between the found attribute and the start of the vector.
// Erasing shifts the later attributes, so pointers to them must be looked up again.
void DropAttr(THtmlNode* ANode, QStringView AName)
{
  if (const THtmlAttribute* A = ANode->FindAttribute(AName))
    ANode->Attributes.erase(ANode->Attributes.begin() + (A - ANode->Attributes.data()));
}

// Writes the link's attributes on ALink; True (and ALink flagged) when that counted as a
// change. Does not flag the document: the operation does that once.
bool ApplyLinkAttributes(THtmlNode* ALink, const QString& AHref, const QString& ATitle, bool AUseTitle)
{
  bool Changed = false;
  const THtmlAttribute* Href = ALink->FindAttribute(u"href");
  if (!Href || Href->Value != AHref) {
    SetAttr(ALink, u"href", AHref);
    Changed = true;
  }
  // Looked up after the address is written, since adding "href" can reallocate the attribute
  // vector and leave an earlier pointer dangling.
  const THtmlAttribute* Title = ALink->FindAttribute(u"title");
  if (!AUseTitle) {
    if (Title) {
      DropAttr(ALink, u"title");
      Changed = true;
    }
  } else if (!Title || Title->Value != ATitle) {
    if (ATitle.isEmpty())
      DropAttr(ALink, u"title");
    else
      SetAttr(ALink, u"title", ATitle);
    Changed = true;
  }
  if (Changed) ALink->SyntaxModified = true;
  return Changed;
}

// The link is returned detached: its Parent is set, but the caller still has to put it into the
// parent's child list.
std::unique_ptr<THtmlNode> NewLink(THtmlNode* AParent, const QString& AHref, const QString& ATitle, bool AUseTitle)
{
  auto A = std::make_unique<THtmlNode>(hnElement);
  A->TagName = QStringLiteral("a");
  A->SyntaxModified = true;
  A->Parent = AParent;
  ApplyLinkAttributes(A.get(), AHref, ATitle, AUseTitle);
  return A;
}

// AIndex must lie between 0 and the number of children. The returned pointer stays valid, as
// ownership moves but the node itself does not.
THtmlNode* InsertAt(THtmlNode* AParent, int AIndex, std::unique_ptr<THtmlNode> AChild)
{
  AChild->Parent = AParent;
  THtmlNode* Out = AChild.get();
  AParent->Children.insert(AParent->Children.begin() + AIndex, std::move(AChild));
  return Out;
}

// A new link at the caret showing its address; False, unchanged, when the caret node is not a
// child of its parent.
bool InsertLinkAtCaret(const TTextRange& ARange, const QString& AHref, const QString& ATitle, bool AUseTitle,
                       THtmlNode*& ALinkText)
{
  THtmlNode* T = ARange.Start;
  THtmlNode* P = nullptr;
  int Index = -1;
  QString Head, Tail;
  // A placeholder span is replaced as a whole, so Head and Tail stay empty and the link takes its
  // index.
  THtmlNode* Span = FindPlaceholderSpan(T);
  if (Span && Span->Parent && Span->Parent->IndexOfChild(Span) >= 0) {
    P = Span->Parent;
    Index = P->IndexOfChild(Span);
    P->RemoveChild(Span).reset();
  } else {
    P = T->Parent;
    Index = P ? P->IndexOfChild(T) : -1;
    if (Index < 0) return false;
    // Both halves are copied before the node is destroyed below. A caret at 2 in "abcd" leaves
    // "ab", the link and "cd".
    Head = T->Text.left(ARange.StartOffset);
    Tail = T->Text.mid(ARange.StartOffset);
    // From here on the caret's node is gone, so the caller has to continue with ALinkText and not
    // with ARange.
    P->RemoveChild(T).reset();
    if (!Head.isEmpty()) InsertAt(P, Index++, CreateTextNode(Head, P));
  }
  THtmlNode* A = InsertAt(P, Index, NewLink(P, AHref, ATitle, AUseTitle));
  ALinkText = A->AppendChild(CreateTextNode(AHref, A));
  if (!Tail.isEmpty()) InsertAt(P, Index + 1, CreateTextNode(Tail, P));
  P->SyntaxModified = true;
  ClearScaffoldAttributes(P);
  return true;
}

// Wraps every slice's text in its own new link. Each parent's child list is rebuilt once, so the
// work stays linear however many slices share a parent.
void WrapSlices(const std::vector<TSlice>& ASlices, const QString& AHref, const QString& ATitle, bool AUseTitle)
{
  // Holds pointers into ASlices, which must not change during the call. One entry per node is
  // enough, because a text node gives at most one slice.
  QHash<const THtmlNode*, const TSlice*> ByNode;
  std::vector<THtmlNode*> Parents;
  QSet<THtmlNode*> SeenParents;
  for (const TSlice& S : ASlices) {
    ByNode.insert(S.Node, &S);
    if (!SeenParents.contains(S.Node->Parent)) {
      SeenParents.insert(S.Node->Parent);
      Parents.push_back(S.Node->Parent);
    }
  }
  for (THtmlNode* P : Parents) {
    std::vector<std::unique_ptr<THtmlNode>> Old = std::move(P->Children);
    P->Children.clear();
    // A wrapped text node becomes at most three children (head, link, tail), which is two more
    // than before.
    P->Children.reserve(Old.size() + 2 * size_t(ASlices.size()));
    for (auto& C : Old) {
      const TSlice* S = ByNode.value(C.get(), nullptr);
      if (!S) {
        P->Children.push_back(std::move(C));
        continue;
      }
      THtmlNode* T = C.get();
      // Taken before the text is cut. The slice [4, 7) of "one two three" gives "one ", a link
      // around "two", and " three".
      const QString Head = T->Text.left(S->From), Tail = T->Text.mid(S->To);
      if (!Head.isEmpty()) P->Children.push_back(CreateTextNode(Head, P));
      auto A = NewLink(P, AHref, ATitle, AUseTitle);
      // The existing node is cut down and moved into the link instead of being replaced, so the
      // slice's node pointer stays good for SetLinkById's out values.
      T->Text = T->Text.mid(S->From, S->To - S->From);
      T->SourceText.clear();
      T->SyntaxModified = true;
      A->AppendChild(std::move(C));
      P->Children.push_back(std::move(A));
      if (!Tail.isEmpty()) P->Children.push_back(CreateTextNode(Tail, P));
    }
    P->SyntaxModified = true;
  }
}

// Unwraps every link of ALinks, each parent's child list rebuilt once. A link whose parent is
// itself unwrapped is unwrapped while its parent's children move up; no recursion.
void UnwrapLinks(const std::vector<THtmlNode*>& ALinks)
{
  const QSet<THtmlNode*> Set(ALinks.begin(), ALinks.end());
  std::vector<THtmlNode*> Parents;
  QSet<THtmlNode*> SeenParents;
  for (THtmlNode* A : ALinks)
    if (!Set.contains(A->Parent) && !SeenParents.contains(A->Parent)) {
      SeenParents.insert(A->Parent);
      Parents.push_back(A->Parent);
    }
  for (THtmlNode* P : Parents) {
    std::vector<std::unique_ptr<THtmlNode>> Old = std::move(P->Children);
    P->Children.clear();
    std::vector<std::unique_ptr<THtmlNode>> Stack;
    // Pushed in reverse so that nodes come off the stack in document order.
    for (auto It = Old.rbegin(); It != Old.rend(); ++It) Stack.push_back(std::move(*It));
    while (!Stack.empty()) {
      std::unique_ptr<THtmlNode> C = std::move(Stack.back());
      Stack.pop_back();
      // The link's children go back on the stack in its place, and the emptied link is destroyed
      // at the end of this pass. After the call the pointers in ALinks are dangling.
      if (Set.contains(C.get())) {
        std::vector<std::unique_ptr<THtmlNode>> Kids = std::move(C->Children);
        C->Children.clear();
        for (auto It = Kids.rbegin(); It != Kids.rend(); ++It) Stack.push_back(std::move(*It));
        continue;
      }
      C->Parent = P;
      P->Children.push_back(std::move(C));
    }
    P->SyntaxModified = true;
  }
}

}  // namespace

// Works on local values, so the out values stay cleared on refusal even when some link was already
// read.
bool QueryLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                   int AEndOffset, QString& AHref, QString& ATitle, bool& ATitleExplicit)
{
  AHref.clear();
  ATitle.clear();
  ATitleExplicit = false;
  TTextRange R;
  TLinkAttrs L;
  if (!OrderById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, R) || !QueryOrdered(ADoc, R, L))
    return false;
  AHref = L.Href;
  ATitleExplicit = L.TitleExplicit;
  if (L.TitleExplicit) ATitle = L.Title;
  return true;
}

// Looks at the range alone. SetLinkById can still return False after this, for a refused address
// or when nothing would change.
bool CanSetLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset)
{
  TTextRange R;
  return OrderById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, R) && CanSetOrdered(ADoc, R);
}

bool SetLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
                 const QString& AHref, const QString& ATitle, bool AUseTitle, THtmlNode*& ALinkedStartNode,
                 int& ALinkedStartOffset, THtmlNode*& ALinkedEndNode, int& ALinkedEndOffset)
{
  ALinkedStartNode = ALinkedEndNode = nullptr;
  ALinkedStartOffset = ALinkedEndOffset = 0;
  // The trimmed address is the one that is checked, stored and shown as the text at a caret.
  const QString H = TrimBlanks(AHref);
  if (!IsSafeLinkUrl(H)) return false;
  TTextRange R;
  if (!OrderById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, R) || !CanSetOrdered(ADoc, R)) return false;

  // Every check comes before the first change, so a False result leaves the document as it was.
  TLinkAttrs Current;
  if (QueryOrdered(ADoc, R, Current)) {
    bool Changed = false;
    // The call stands before "|| Changed" on purpose: the other way round, links after the first
    // changed one would be skipped.
    for (THtmlNode* A : LinksOfRange(ADoc, R)) Changed = ApplyLinkAttributes(A, H, ATitle, AUseTitle) || Changed;
    if (!Changed) return false;
    ALinkedStartNode = R.Start;
    ALinkedStartOffset = R.StartOffset;
    ALinkedEndNode = R.End;
    ALinkedEndOffset = R.EndOffset;
  } else if (R.Collapsed()) {
    THtmlNode* LinkText = nullptr;
    if (!InsertLinkAtCaret(R, H, ATitle, AUseTitle, LinkText)) return false;
    // The caret's old node no longer exists. Both ends are set behind the shown address, so an
    // address of 20 characters gives offset 20 twice.
    ALinkedStartNode = ALinkedEndNode = LinkText;
    ALinkedStartOffset = ALinkedEndOffset = int(H.size());
  } else {
    std::vector<TSlice> Slices;
    if (!RangeSlices(ADoc, R, Slices) || Slices.empty()) return false;
    // WrapSlices uses each parent without a test, so this has to hold for every slice before the
    // first one is wrapped.
    for (const TSlice& S : Slices)
      if (!S.Node->Parent) return false;
    WrapSlices(Slices, H, ATitle, AUseTitle);
    // Each wrapped node now holds just its linked text, so the range runs from offset 0, set on
    // entry, to the full length of the last node.
    ALinkedStartNode = Slices.front().Node;
    ALinkedEndNode = Slices.back().Node;
    ALinkedEndOffset = int(ALinkedEndNode->Text.size());
  }
  ADoc.AssignNodeIds(ADoc.Root());
  ADoc.MarkModified();
  return true;
}

bool RemoveLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset, THtmlNode*& AUnlinkedStartNode, int& AUnlinkedStartOffset,
                    THtmlNode*& AUnlinkedEndNode, int& AUnlinkedEndOffset)
{
  AUnlinkedStartNode = AUnlinkedEndNode = nullptr;
  AUnlinkedStartOffset = AUnlinkedEndOffset = 0;
  TTextRange R;
  TLinkAttrs Current;
  // Text outside a link, or text of two different links, in the range refuses the whole removal.
  if (!OrderById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, R) || !QueryOrdered(ADoc, R, Current))
    return false;
  // Collected before anything is unwrapped, as the links are found through the ancestors of the
  // text.
  const std::vector<THtmlNode*> Links = LinksOfRange(ADoc, R);
  for (const THtmlNode* A : Links)
    if (!A->Parent) return false;
  UnwrapLinks(Links);
  // The text nodes were moved but not cut, so the old nodes and offsets still fit.
  AUnlinkedStartNode = R.Start;
  AUnlinkedStartOffset = R.StartOffset;
  AUnlinkedEndNode = R.End;
  AUnlinkedEndOffset = R.EndOffset;
  ADoc.AssignNodeIds(ADoc.Root());
  ADoc.MarkModified();
  return true;
}
