/*
 * Copies an editor range out as an HTML fragment and puts a pasted fragment in place of a range.
 * Copying finds the lowest common ancestor of the two ends, follows the start's path down with an
 * explicit stack and attaches only pieces that lie in the range. Pasting parses, sanitises and
 * trims the text into a TPasteFragment, removes the old range, then splits the caret's paragraph
 * for blocks or the caret's text for inline content. Parsing comes before the first edit, so an
 * unusable fragment is refused early; later failures go through the rollback. Pasted nodes carry
 * id 0 until AssignNodeIds runs at the end.
 */
#include "html/dom/FvHtml.EditorFragments.h"

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

bool IsPositionNode(const THtmlNode* ANode) { return ANode->Kind == hnText || IsEditableAtomNode(ANode); }

// The largest offset a position in ANode may have. Text offsets count UTF-16 units; in an atom 0
// is the place before it and 1 the place after it.
int Extent(const THtmlNode* ANode) { return ANode->Kind == hnText ? int(ANode->Text.size()) : 1; }

bool IsSkippedKind(const THtmlNode* ANode)
{
  return ANode->Kind == hnComment || ANode->Kind == hnDoctype || ANode->Kind == hnRawText;
}

bool IsBlank(QStringView AText)
{
  // Empty text counts as blank, and so do control characters. A no-break space (U+00A0) does not,
  // so a paste made of one is kept.
  for (QChar C : AText)
    if (C.unicode() > 0x20) return false;
  return true;
}

// Whether ANode lies in the document's tree outside every atom (where the range walk reaches
// it); its depth below the root.
bool InRangeWalk(const THtmlDomDocument& ADoc, const THtmlNode* ANode, int& ADepth)
{
  ADepth = 0;
  const THtmlNode* Top = ANode;
  // The walk starts at the parent, so an atom itself may be an end of the range; only nodes inside
  // an atom are refused.
  for (const THtmlNode* P = ANode->Parent; P; P = P->Parent) {
    if (IsEditableAtomNode(P)) return false;
    ++ADepth;
    Top = P;
  }
  // The chain of a detached node ends at some other top, so its depth is of no use and the caller
  // must give up.
  return Top == ADoc.Root();
}

// Lifts the deeper node to the other's depth, then both in step: with depths 5 and 3, A first
// rises two levels. Both nodes must hang under the same root, which InRangeWalk has checked by
// then; otherwise the last loop would run past the top. The result can be one of the two nodes.
THtmlNode* LowestCommonAncestor(THtmlNode* A, int ADepthA, THtmlNode* B, int ADepthB)
{
  for (; ADepthA > ADepthB; --ADepthA) A = A->Parent;
  for (; ADepthB > ADepthA; --ADepthB) B = B->Parent;
  while (A != B) {
    A = A->Parent;
    B = B->Parent;
  }
  return A;
}

std::unique_ptr<THtmlNode> NewText(const QString& AText)
{
  auto T = std::make_unique<THtmlNode>(hnText);
  T->Text = AText;
  T->SyntaxModified = true;
  return T;
}

// Element and text copies of an atom's subtree, without comments, declarations or raw text.
std::unique_ptr<THtmlNode> CopyAtom(const THtmlNode* AAtom)
{
  auto Root = CloneShallow(AAtom);
  std::vector<std::pair<const THtmlNode*, THtmlNode*>> Stack{{AAtom, Root.get()}};
  while (!Stack.empty()) {
    // Children are appended while their parent is scanned, so siblings keep their order although
    // the stack handles the subtrees last to first. The raw Dst pointers stay valid because each
    // node is owned through a unique_ptr.
    const auto [Src, Dst] = Stack.back();
    Stack.pop_back();
    for (const auto& C : Src->Children) {
      if (C->Kind == hnText) Dst->AppendChild(NewText(C->Text));
      else if (C->Kind == hnElement) Stack.push_back({C.get(), Dst->AppendChild(CloneShallow(C.get()))});
    }
  }
  return Root;
}

// An open container of the walk. Its copy is attached to the parent's copy only when the frame
// closes, because only then is it known whether anything of the range landed in it.
struct TCopyFrame {
  const THtmlNode* Src;
  std::unique_ptr<THtmlNode> Copy;
  size_t Next;
  bool Inside;  // entered after the start node and before the end node
};

// The container's copy restricted to the range; APath runs from the container down to the
// start node. Walks only the range and the path to it.
std::unique_ptr<THtmlNode> CopyRange(const std::vector<const THtmlNode*>& APath, const THtmlNode* AStart,
                                     int AStartOffset, const THtmlNode* AEnd, int AEndOffset)
{
  // The phase only moves forward. It goes straight from BeforeStart to Done when both ends are in
  // one node.
  enum { BeforeStart, InRange, Done } Phase = BeforeStart;
  std::unique_ptr<THtmlNode> Result;
  std::vector<TCopyFrame> Frames;
  auto Attach = [&](std::unique_ptr<THtmlNode> ACopy) {
    // No open frame means that the finished piece is the container itself, so it becomes the
    // result.
    if (Frames.empty()) Result = std::move(ACopy);
    else Frames.back().Copy->AppendChild(std::move(ACopy));
  };
  auto Visit = [&](const THtmlNode* N) {
    if (IsSkippedKind(N)) return;
    if (IsPositionNode(N)) {
      bool Takes = false;
      int From = 0, To = Extent(N);
      // Both ends in one node: for the text "abcdef" with offsets 2 and 5, mid(2, 3) yields "cde".
      // An atom is taken for offsets 0 and 1.
      if (N == AStart && N == AEnd) {
        Takes = AStartOffset < AEndOffset;
        From = AStartOffset;
        To = AEndOffset;
        Phase = Done;
      } else if (N == AStart) {
        // A start at the very end of its node takes nothing from it, yet the range is open from
        // here on. For an atom, offset 0 takes it and offset 1 passes it by.
        Takes = AStartOffset < To;
        From = AStartOffset;
        Phase = InRange;
      } else if (N == AEnd) {
        // The mirror case: an end at offset 0 takes nothing from its node but still ends the walk.
        Takes = AEndOffset > 0;
        To = AEndOffset;
        Phase = Done;
      } else {
        Takes = Phase == InRange;
      }
      if (!Takes) return;
      if (N->Kind == hnText) {
        // Empty text nodes in the middle of the range are left out.
        if (To > From) Attach(NewText(N->Text.mid(From, To - From)));
      } else {
        Attach(CopyAtom(N));
      }
      return;
    }
    // The container can be the document root, which is no element; it gets a bare node of its own
    // kind.
    std::unique_ptr<THtmlNode> Copy =
        N->Kind == hnElement ? CloneShallow(N) : std::make_unique<THtmlNode>(N->Kind);
    Copy->SyntaxModified = true;
    size_t Next = 0;
    if (Phase == BeforeStart) {
      // Only the path leads to the start: what precedes it takes no part.
      const size_t Depth = Frames.size();
      // Until the start is reached the open frames are exactly the path nodes above N, so their
      // number is N's index in APath. With the path div, p, text, the div begins at the index of p
      // and its earlier children are never visited. A node off the path is given no children to
      // visit.
      if (Depth + 1 < APath.size() && APath[Depth] == N) Next = size_t(N->IndexOfChild(APath[Depth + 1]));
      else Next = N->Children.size();
    }
    Frames.push_back({N, std::move(Copy), Next, Phase == InRange});
  };

  Visit(APath.front());
  while (!Frames.empty()) {
    TCopyFrame& F = Frames.back();
    if (Phase != Done && F.Next < F.Src->Children.size()) {
      // Next is advanced before Visit runs, and F must not be used after the call: Visit may push
      // a frame and so move the vector F refers into.
      Visit(F.Src->Children[F.Next++].get());
      continue;
    }
    // The frame is taken off the stack before Attach, which would otherwise append the copy to
    // itself.
    TCopyFrame Finished = std::move(F);
    Frames.pop_back();
    // A copy left empty is dropped if it was opened on the way to the start. An element entered
    // after the start stays even when empty: a range that ends at offset 0 of the next paragraph
    // still yields that paragraph.
    if (!Finished.Copy->Children.empty() || (Finished.Inside && Finished.Copy->Kind == hnElement))
      Attach(std::move(Finished.Copy));
  }
  return Result;
}

void ClearIds(THtmlNode* ANode)
{
  std::vector<THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    N->NodeId = 0;
    // Template content hangs outside Children, so it needs a push of its own.
    if (N->TemplateContent) Stack.push_back(N->TemplateContent.get());
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
}

// The first text node at or below ANode, in document order, whose text is not empty.
THtmlNode* FirstNonEmptyText(THtmlNode* ANode)
{
  std::vector<THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnText && !N->Text.isEmpty()) return N;
    // Children are pushed last to first so that the first one is popped next, which gives document
    // order.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return nullptr;
}

bool IsHexDigit(char16_t C) { return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F'); }

// Expects a character that IsHexDigit accepts. Digits sort before capitals and capitals before
// small letters, so two comparisons decide: "B" gives 11 and "f" gives 15.
int HexValue(char16_t C)
{
  if (C <= u'9') return C - u'0';
  if (C >= u'a') return C - u'a' + 10;
  return C - u'A' + 10;
}

bool IsActiveStyle(QStringView AStyle)
{
  // The words are looked for anywhere in the normalised text, so comments, blanks, escapes and
  // capitals in the style do not hide them.
  const QString S = NormalizeStyleForCheck(AStyle);
  for (QStringView K : {u"expression", u"javascript:", u"vbscript:", u"behavior:", u"-moz-binding", u"url(",
                        u"image-set("})
    if (S.contains(K)) return true;
  return false;
}

// A value that a browser would run as script when used as an address (SVG animation targets,
// "cite", data attributes read by scripts): blanks and controls inside the scheme are ignored,
// as URL parsing does.
bool HasScriptScheme(QStringView AValue)
{
  QString Head;
  for (QChar C : AValue) {
    if (C.unicode() <= 0x20) continue;
    Head += C.unicode() >= u'A' && C.unicode() <= u'Z' ? QChar(C.unicode() + 32) : C;
    // Eleven characters are enough for the longer scheme, "javascript:", so a long value is not
    // copied whole. "Java Script:x" is read up to "javascript:".
    if (Head.size() >= 11) break;
  }
  return Head.startsWith(u"javascript:") || Head.startsWith(u"vbscript:");
}

bool IsDroppedAttribute(const THtmlAttribute& A)
{
  // The name is trimmed and lowered here because the comparisons below use lower-case literals.
  QString Name = A.Name.trimmed();
  for (QChar& Ch : Name)
    if (Ch >= u'A' && Ch <= u'Z') Ch = QChar(Ch.unicode() + 32);
  // The prefix test covers all names that begin with "on", whether or not they name an event.
  if (Name.isEmpty() || Name.startsWith(u"on")) return true;
  if (FastMatchText(Name, {u"action", u"background", u"contenteditable", u"formaction", u"formmethod", u"poster",
                           u"srcdoc", u"srcset", u"data-omb-editor-placeholder", u"data-omb-editor-scaffold",
                           u"data-omb-editor-list-source-tag", u"xlink:href"}))
    return true;
  if (Name == u"href") return !IsSafeLinkUrl(A.Value);
  if (Name == u"src") return !IsSafeImageUrl(A.Value);
  // A style is let through at this point because SanitizeElement judges it afterwards with
  // IsActiveStyle.
  return Name != u"style" && HasScriptScheme(A.Value);
}

void SanitizeElement(THtmlNode* N)
{
  if (N->TagName.contains(u':')) N->TagName = QStringLiteral("span");
  std::erase_if(N->Attributes, IsDroppedAttribute);
  for (auto It = N->Attributes.begin(); It != N->Attributes.end(); ++It)
    if (HtmlSameText(It->Name, u"style")) {
      // The erase invalidates the iterator, so the break has to follow before the loop can advance
      // it.
      if (IsActiveStyle(It->Value.trimmed())) N->Attributes.erase(It);
      break;
    }
}

// Applied by a parent to its children. The node handed to SanitizeFragmentNode is therefore
// cleaned but never dropped itself.
bool IsDroppedChild(const THtmlNode* C)
{
  if (IsSkippedKind(C)) return true;
  return C->Kind == hnElement &&
         FastMatchText(C->TagName, {u"applet", u"base", u"button", u"embed", u"frame", u"frameset", u"head", u"iframe",
                                    u"input", u"link", u"meta", u"noscript", u"object", u"script", u"select", u"style",
                                    u"template", u"textarea", u"title"});
}

// Moves ANodes into AParent before ABefore (at the end when null) in one step, whatever their
// number; the last one moved, null when there were none.
THtmlNode* InsertChildrenBefore(THtmlNode* AParent, std::vector<std::unique_ptr<THtmlNode>>& ANodes,
                                const THtmlNode* ABefore)
{
  if (ANodes.empty()) return nullptr;
  for (auto& N : ANodes) N->Parent = AParent;
  // Taken before the move, which leaves null pointers in ANodes.
  THtmlNode* Last = ANodes.back().get();
  const int Index = ABefore ? AParent->IndexOfChild(ABefore) : -1;
  auto& Kids = AParent->Children;
  // A single insert shifts the later siblings once, where inserting node by node would shift them
  // each time.
  Kids.insert(Index < 0 ? Kids.end() : Kids.begin() + Index, std::make_move_iterator(ANodes.begin()),
              std::make_move_iterator(ANodes.end()));
  ANodes.clear();
  return Last;
}

// The paste's working state after the fragment was parsed and cleaned.
struct TPasteFragment {
  // The top-level nodes, owned here with a null Parent until one of the paste functions moves them
  // into the document.
  std::vector<std::unique_ptr<THtmlNode>> Nodes;
  // True when a top-level node is a block element. A block nested in an inline element does not
  // count, so such a fragment takes the way of PasteInline.
  bool Block = false;
};

// False when nothing is left to paste, for instance when the text held only a script or comments.
// Blank text at both ends is cut away: blanks around a bold word leave just the bold element.
bool PrepareFragment(const QString& AHtml, TPasteFragment& AFragment)
{
  std::unique_ptr<THtmlNode> Root = ParseHtmlFragment(AHtml, QStringLiteral("div"), true);
  if (!Root) return false;
  SanitizeFragmentNode(Root.get());
  std::vector<std::unique_ptr<THtmlNode>>& Nodes = AFragment.Nodes;
  // The nodes outlive Root, which is freed on return, so their Parent pointers are cleared in the
  // loop below.
  Nodes = std::move(Root->Children);
  Root->Children.clear();
  auto BlankText = [](const std::unique_ptr<THtmlNode>& N) { return N->Kind == hnText && IsBlank(N->Text); };
  size_t Lead = 0;
  while (Lead < Nodes.size() && BlankText(Nodes[Lead])) ++Lead;
  Nodes.erase(Nodes.begin(), Nodes.begin() + qsizetype(Lead));
  while (!Nodes.empty() && BlankText(Nodes.back())) Nodes.pop_back();
  for (auto& N : Nodes) {
    N->Parent = nullptr;
    // The parse numbered the nodes by their place in the pasted text: the document numbers them.
    ClearIds(N.get());
    if (IsBlockElementNode(N.get())) AFragment.Block = true;
  }
  return !Nodes.empty();
}

// Blocks between the halves of the caret's paragraph. P and the caret are set on success.
bool PasteBlocks(THtmlDomDocument& ADoc, TPasteFragment& AFragment, THtmlNode* ACaret, int ACaretOffset,
                 THtmlNode*& AParent, THtmlNode*& ANewCaret, int& ANewCaretOffset)
{
  THtmlNode* Block = FindParagraphBlock(ACaret);
  if (!Block) return false;
  // Only the id is carried across the paragraph break; the block is looked up again afterwards
  // instead of relying on the old pointer.
  const uint64_t FirstId = Block->NodeId;
  THtmlNode* BreakCaret = nullptr;
  int BreakOffset = 0;
  // The same node and offset given twice make an empty range, so this splits the paragraph without
  // removing text.
  if (!InsertParagraphBreakById(ADoc, ACaret->NodeId, ACaretOffset, ACaret->NodeId, ACaretOffset, BreakCaret,
                                BreakOffset))
    return false;
  THtmlNode* First = ADoc.FindNodeById(FirstId);
  THtmlNode* Second = BreakCaret ? FindParagraphBlock(BreakCaret) : nullptr;
  // The pasted blocks need two different halves under one parent. The split is already made here,
  // so False relies on the caller to roll it back.
  if (!First || !Second || First == Second || !First->Parent || First->Parent != Second->Parent) return false;
  THtmlNode* P = First->Parent;

  // Runs of inline content between blocks become paragraphs.
  std::vector<std::unique_ptr<THtmlNode>> Insert;
  THtmlNode* Wrapper = nullptr;
  for (auto& N : AFragment.Nodes) {
    // Blank text between two blocks is mere layout and goes. Inside an open run it stays, as it
    // may separate two words.
    if (N->Kind == hnText && IsBlank(N->Text) && !Wrapper) continue;
    if (IsBlockElementNode(N.get())) {
      // A block closes the current run, so inline content after it starts a new paragraph.
      Wrapper = nullptr;
      Insert.push_back(std::move(N));
      continue;
    }
    if (!Wrapper) {
      auto W = std::make_unique<THtmlNode>(hnElement);
      W->TagName = QStringLiteral("p");
      W->SyntaxModified = true;
      Wrapper = W.get();
      Insert.push_back(std::move(W));
    }
    Wrapper->AppendChild(std::move(N));
  }
  AFragment.Nodes.clear();
  if (Insert.empty()) return false;

  // A split list item means that the pieces land directly in a list. Paragraphs, including the
  // wrappers made above, are renamed to items, items stay, and anything else, such as a table, is
  // put inside a new item.
  if ((P->IsElement(u"ul") || P->IsElement(u"ol")) && Second->IsElement(u"li")) {
    for (auto& N : Insert) {
      if (N->IsElement(u"p")) {
        N->TagName = QStringLiteral("li");
      } else if (!N->IsElement(u"li")) {
        auto Li = std::make_unique<THtmlNode>(hnElement);
        Li->TagName = QStringLiteral("li");
        Li->SyntaxModified = true;
        Li->AppendChild(std::move(N));
        N = std::move(Li);
      }
    }
  }
  THtmlNode* Last = InsertChildrenBefore(P, Insert, Second);
  // With the caret at the start of its paragraph the first half is empty and would leave a blank
  // line above the paste.
  if (!HasEditorContent(First)) P->RemoveChild(First).reset();
  // For a caret between "ab" and "cd" the blocks now stand between the two halves, and the caret
  // goes before "cd".
  if (HasEditorContent(Second)) {
    ANewCaret = FirstNonEmptyText(Second);
    ANewCaretOffset = 0;
  } else {
    // Read before the removal: afterwards the same index names the sibling that followed Second,
    // so a paragraph inserted there comes right after the pasted blocks.
    const int Index = P->IndexOfChild(Second);
    P->RemoveChild(Second).reset();
    if (THtmlNode* T = LastContentTextNode(Last)) {
      ANewCaret = T;
      ANewCaretOffset = int(T->Text.size());
    } else {
      // The last pasted block holds no text to put a caret in, so a paragraph with a placeholder
      // is added for it.
      auto Para = std::make_unique<THtmlNode>(hnElement);
      Para->TagName = QStringLiteral("p");
      Para->SyntaxModified = true;
      THtmlNode* Added = P->InsertChild(std::move(Para), size_t(Index) < P->Children.size()
                                                            ? P->Children[size_t(Index)].get()
                                                            : nullptr);
      ANewCaret = AppendPlaceholder(Added);
      ANewCaretOffset = 0;
    }
  }
  AParent = P;
  return true;
}

// Inline content into the caret's text (or in place of its placeholder).
bool PasteInline(THtmlDomDocument& ADoc, TPasteFragment& AFragment, THtmlNode* ACaret, int ACaretOffset,
                 THtmlNode*& AParent, THtmlNode*& ANewCaret, int& ANewCaretOffset)
{
  THtmlNode* P = nullptr;
  int Index = -1;
  bool HasTail = false;
  QString Tail;
  // Only a bare placeholder gives way; one that came to hold more keeps its content, unmarked, so
  // that the pasted content is not hidden in it.
  THtmlNode* Span = BarePlaceholderSpanOf(ACaret);
  if (!Span && FindPlaceholderSpan(ACaret)) DissolvePlaceholderSpans(ACaret);
  if (Span) {
    P = Span->Parent;
    Index = P ? P->IndexOfChild(Span) : -1;
    if (Index < 0) return false;
    // The caret's node may be freed together with the span, so this branch must not use ACaret
    // again.
    P->RemoveChild(Span).reset();
  } else {
    P = ACaret->Kind == hnText ? ACaret->Parent : nullptr;
    Index = P ? P->IndexOfChild(ACaret) : -1;
    // Checked before the text is cut. Both 0 and the full length are valid offsets.
    if (Index < 0 || ACaretOffset < 0 || ACaretOffset > ACaret->Text.size()) return false;
    const QString Head = ACaret->Text.left(ACaretOffset);
    Tail = ACaret->Text.mid(ACaretOffset);
    HasTail = true;
    // With nothing before the caret the text node goes and its index becomes the gap. Otherwise
    // the node keeps the head and the gap is one further: "abcd" at offset 2 keeps "ab", and "cd"
    // becomes the tail.
    if (Head.isEmpty()) {
      P->RemoveChild(ACaret).reset();
    } else {
      SetNodeText(ADoc, ACaret, Head);
      ++Index;
    }
  }
  // The sibling behind the gap, taken before the insertion. Pasted nodes and tail are both
  // inserted before it, so the tail ends up after the pasted content.
  const THtmlNode* Before = size_t(Index) < P->Children.size() ? P->Children[size_t(Index)].get() : nullptr;
  THtmlNode* Last = InsertChildrenBefore(P, AFragment.Nodes, Before);
  if (HasTail) {
    // The tail is inserted even when it is empty, so the caret gets a text node of its own behind
    // the pasted content.
    ANewCaret = P->InsertChild(NewText(Tail), Before);
    ANewCaretOffset = 0;
  } else if (THtmlNode* T = LastContentTextNode(Last)) {
    ANewCaret = T;
    ANewCaretOffset = int(T->Text.size());
  } else {
    // Neither a tail nor pasted text can hold the caret, as after a lone image pasted over a
    // placeholder.
    ANewCaret = InsertPlaceholder(P, Before ? P->IndexOfChild(Before) : int(P->Children.size()));
    ANewCaretOffset = 0;
  }
  AParent = P;
  return true;
}

}  // namespace

// Rows, row groups and cells are not in the list, so the serialiser does not unwrap them and deals
// with them on its own.
bool IsBlockElementNode(const THtmlNode* ANode)
{
  return ANode && ANode->Kind == hnElement &&
         FastMatchText(ANode->TagName,
                       {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"div", u"dl", u"dt",
                        u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5",
                        u"h6", u"header", u"hr", u"li", u"main", u"nav", u"ol", u"p", u"pre", u"section", u"table",
                        u"ul"});
}

bool SerializeEditorRangeFragmentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                      uint64_t AEndNodeId, int AEndOffset, QString& AHtmlFragment,
                                      bool APreserveContainer)
{
  AHtmlFragment.clear();
  uint64_t StartId = 0, EndId = 0;
  int StartOffset = 0, EndOffset = 0;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, StartId, StartOffset, EndId,
                                EndOffset))
    return false;
  THtmlNode* Start = ADoc.FindNodeById(StartId);
  THtmlNode* End = ADoc.FindNodeById(EndId);
  if (!Start || !End || !IsPositionNode(Start) || !IsPositionNode(End)) return false;
  if (StartOffset < 0 || StartOffset > Extent(Start) || EndOffset < 0 || EndOffset > Extent(End)) return false;
  // An empty range gives no fragment.
  if (Start == End && StartOffset >= EndOffset) return false;
  int StartDepth = 0, EndDepth = 0;
  if (!InRangeWalk(ADoc, Start, StartDepth) || !InRangeWalk(ADoc, End, EndDepth)) return false;

  THtmlNode* Container = LowestCommonAncestor(Start, StartDepth, End, EndDepth);
  // Ends in the wrong order are refused, not swapped. Different ends lie in different branches of
  // the container, so the indexes of those branches give their order.
  if (Start != End) {
    // Document order: the ends' branches below the common ancestor.
    if (Container == Start || Container == End) return false;
    if (Container->IndexOfChild(ChildOnPathTo(Container, Start)) >= Container->IndexOfChild(ChildOnPathTo(Container, End)))
      return false;
  }
  // Reached when both ends lie in one text node. Climbing through the inline elements keeps the
  // formatting: part of a bold word is copied with its bold element, and the climb stops below the
  // paragraph.
  if (Container->Kind == hnText)
    while (Container->Parent && Container->Parent->Kind == hnElement && !IsBlockElementNode(Container->Parent))
      Container = Container->Parent;

  std::vector<const THtmlNode*> Path;
  // Collected from the start upwards, then reversed, since CopyRange expects the container first.
  for (const THtmlNode* N = Start; N != Container; N = N->Parent) Path.push_back(N);
  Path.push_back(Container);
  std::reverse(Path.begin(), Path.end());

  std::unique_ptr<THtmlNode> Copy = CopyRange(Path, Start, StartOffset, End, EndOffset);
  if (!Copy) return false;
  THtmlNode Holder(hnDocument);
  Holder.SyntaxModified = true;
  if (!APreserveContainer && IsBlockElementNode(Copy.get())) {
    // Only the content of the outer block is handed on, so a part of one paragraph can later be
    // pasted as inline content.
    for (auto& C : Copy->Children) Holder.AppendChild(std::move(C));
    Copy->Children.clear();
  } else {
    // Cells outside a table element lose their structure when the fragment is parsed again: a
    // copy rooted at a row or row group keeps its way up to the table.
    if (Container->Kind == hnElement && FastMatchText(Container->TagName, {u"tr", u"tbody", u"thead", u"tfoot"}))
      for (const THtmlNode* P = Container->Parent; P && P->Kind == hnElement; P = P->Parent) {
        // The clones bring no siblings along: a range across two cells of a row gives the table,
        // the row group and the row with just those cells. This also happens when
        // APreserveContainer is False, because a row is no block element here.
        std::unique_ptr<THtmlNode> Wrap = CloneShallow(P);
        Wrap->AppendChild(std::move(Copy));
        Copy = std::move(Wrap);
        if (P->IsElement(u"table")) break;
      }
    Holder.AppendChild(std::move(Copy));
  }
  AHtmlFragment = NodeToHtml(&Holder);
  return !AHtmlFragment.isEmpty();
}

bool ReplaceEditorRangeWithHtmlFragmentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                            uint64_t AEndNodeId, int AEndOffset, const QString& AHtmlFragment,
                                            THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  if (IsBlank(AHtmlFragment)) return false;
  uint64_t StartId = 0, EndId = 0;
  int StartOffset = 0, EndOffset = 0;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, StartId, StartOffset, EndId,
                                EndOffset))
    return false;
  TPasteFragment Fragment;
  if (!PrepareFragment(AHtmlFragment, Fragment)) return false;

  // Made ahead of the first edit, since the failures below call Restore to undo whatever was
  // changed by then.
  THtmlEditRollback Rollback(ADoc);
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  // An empty range removes nothing, so the caret is simply its position.
  if (StartId == EndId && StartOffset == EndOffset) {
    Caret = ADoc.FindNodeById(StartId);
    CaretOffset = StartOffset;
  } else if (!ReplaceEditorRangeById(ADoc, StartId, StartOffset, EndId, EndOffset, QString(), Caret, CaretOffset)) {
    Rollback.Restore();
    return false;
  }
  // Pasting needs a text node, so a caret beside an atom gets a placeholder before it (offset 0)
  // or after it (offset 1). Its id is assigned at once because PasteBlocks addresses the caret by
  // id.
  if (Caret && IsEditableAtomNode(Caret)) {
    THtmlNode* Parent = Caret->Parent;
    const int Index = Parent ? Parent->IndexOfChild(Caret) : -1;
    THtmlNode* Text = Index >= 0 ? InsertPlaceholder(Parent, CaretOffset > 0 ? Index + 1 : Index) : nullptr;
    if (Text) {
      ADoc.AssignNodeIds(Parent);
      ADoc.MarkModified();
    }
    Caret = Text && Text->NodeId != 0 ? Text : nullptr;
    CaretOffset = 0;
  }
  THtmlNode* P = nullptr;
  THtmlNode* NewCaret = nullptr;
  int NewOffset = 0;
  // A null caret calls neither function and ends in the rollback below.
  const bool Done = Caret && (Fragment.Block ? PasteBlocks(ADoc, Fragment, Caret, CaretOffset, P, NewCaret, NewOffset)
                                             : PasteInline(ADoc, Fragment, Caret, CaretOffset, P, NewCaret, NewOffset));
  if (!Done || !NewCaret) {
    Rollback.Restore();
    return false;
  }
  P->SyntaxModified = true;
  ClearScaffoldAttributes(P);
  // P is the parent of all that was inserted, so this pass numbers the pasted nodes that ClearIds
  // set to 0.
  ADoc.AssignNodeIds(P);
  ADoc.MarkModified();
  ACaretNode = NewCaret;
  ACaretOffset = NewOffset;
  return true;
}

void SanitizeFragmentNode(THtmlNode* ANode)
{
  if (!ANode) return;
  std::vector<THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    N->SyntaxModified = true;
    if (N->Kind == hnElement) SanitizeElement(N);
    N->TemplateContent.reset();
    // Children are filtered before they are pushed, so a dropped subtree is never walked. The
    // explicit stack keeps deeply nested input from exhausting the call stack.
    erase_if(N->Children, [](const std::unique_ptr<THtmlNode>& C) { return IsDroppedChild(C.get()); });
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
}

QString NormalizeStyleForCheck(QStringView AStyle)
{
  QString Out;
  Out.reserve(AStyle.size());
  const qsizetype Size = AStyle.size();
  for (qsizetype I = 0; I < Size;) {
    const char16_t C = AStyle[I].unicode();
    if (C == u'/' && I + 1 < Size && AStyle[I + 1] == u'*') {
      const qsizetype Close = AStyle.indexOf(u"*/", I + 2);
      I = Close < 0 ? Size : Close + 2;
      continue;
    }
    if (C == u'\\') {
      ++I;
      uint32_t Value = 0;
      int Digits = 0;
      // At most six hex digits belong to an escape, so Value cannot overflow.
      while (Digits < 6 && I < Size && IsHexDigit(AStyle[I].unicode())) {
        Value = Value * 16 + uint32_t(HexValue(AStyle[I].unicode()));
        ++Digits;
        ++I;
      }
      if (Digits > 0) {
        // One blank after the digits ends the escape and is part of it: "exp\72 ession" becomes
        // "expression".
        if (I < Size && AStyle[I].unicode() <= 0x20) ++I;
        // Zero and values that do not fit one UTF-16 unit add nothing to the text.
        if (Value >= 1 && Value <= 0xFFFF) Out += QChar(char16_t(Value));
      } else if (I < Size) {
        const char16_t Next = AStyle[I].unicode();
        // A backslash before any other character stands for that character; before a line break it
        // yields nothing.
        if (Next != u'\n' && Next != u'\f' && Next != u'\r') Out += QChar(Next);
        ++I;
      }
      continue;
    }
    if (C > 0x20) Out += QChar(C);
    ++I;
  }
  // Lowering comes last so that letters decoded from escapes are lowered too: "\45" gives "E" and
  // then "e".
  for (QChar& Ch : Out)
    if (Ch >= u'A' && Ch <= u'Z') Ch = QChar(Ch.unicode() + 32);
  return Out;
}
