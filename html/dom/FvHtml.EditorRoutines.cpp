/*
 * Helpers for editing the THtmlNode tree: attributes and text, replacement across text nodes,
 * lookup of blocks and cells, placeholder spans, and cloning. The setters that take the document
 * flag both node and document, whereas helpers that take only nodes leave the document's modified
 * state to the caller. Placeholder handling rests on one attribute mark and on U+00A0 counting as
 * visible text. Tree walks use loops with their own stack, so deep nesting does not use up the
 * call stack. THtmlEditRollback uses the subtree clone to put back the tree and the document's
 * counters.
 */
#include "html/dom/FvHtml.EditorRoutines.h"

#include "html/dom/FvHtml.EditorPositions.h"

#include <QSet>

#include <algorithm>

namespace {

// Everything up to U+0020 is blank, and so is an empty text. U+00A0 is not, which makes a
// placeholder's text count as content.
bool IsBlank(QStringView AText)
{
  for (QChar C : AText)
    if (C.unicode() > 0x20) return false;
  return true;
}

// Only A to Z are lowered and only characters up to U+0020 are trimmed: " ID " becomes "id", while
// letters outside ASCII stay as they are.
QString TrimmedLowerName(QStringView AName)
{
  qsizetype B = 0, E = AName.size();
  while (B < E && AName[B].unicode() <= 0x20) ++B;
  while (E > B && AName[E - 1].unicode() <= 0x20) --E;
  QString Out = AName.mid(B, E - B).toString();
  for (QChar& C : Out)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(char16_t(C.unicode() + 32));
  return Out;
}

bool IsElementTag(const THtmlNode* N, TFastWords ATags)
{
  return N && N->Kind == hnElement && FastMatchText(N->TagName, ATags);
}

// The mark alone decides; the tag name is not tested, unlike in FindTabSpan.
bool IsPlaceholderSpanElement(const THtmlNode* N)
{
  return N && N->Kind == hnElement && FastSameText(N->Attr(u"data-omb-editor-placeholder"), u"1");
}

// The search begins with ANode itself, so a node that matches is its own result. The finders built
// on this share that rule, and null gives null.
THtmlNode* FindAncestor(THtmlNode* ANode, bool (*AMatch)(const THtmlNode*))
{
  for (THtmlNode* N = ANode; N; N = N->Parent)
    if (AMatch(N)) return N;
  return nullptr;
}

// Removes, below ANode, the placeholder spans ARemove picks; the others are searched further.
template <typename F>
void RemovePlaceholderSpansWhere(THtmlNode* ANode, F ARemove)
{
  std::vector<THtmlNode*> Stack;
  if (ANode) Stack.push_back(ANode);
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    // Going from the back keeps the lower indices right after an erase. ANode itself is never
    // removed, and no flags are set here.
    for (size_t I = N->Children.size(); I-- > 0;) {
      THtmlNode* C = N->Children[I].get();
      if (IsPlaceholderSpanElement(C) && ARemove(C))
        N->Children.erase(N->Children.begin() + std::ptrdiff_t(I));
      else
        Stack.push_back(C);
    }
  }
}

// The first (ALast: last) text node below ANode that is not blank, outside placeholder spans.
THtmlNode* ContentTextNode(THtmlNode* ANode, bool ALast)
{
  // A start node inside a placeholder has no content of its own to offer, so the search ends at
  // once.
  if (!ANode || FindPlaceholderSpan(ANode)) return nullptr;
  std::vector<THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (IsPlaceholderSpanElement(N)) continue;
    if (N->Kind == hnText && !IsBlank(N->Text)) return N;
    // The push order sets the direction: pushed first to last, the last child is popped first and
    // the walk runs backwards through the document.
    if (ALast)
      for (const auto& C : N->Children) Stack.push_back(C.get());
    else
      for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return nullptr;
}

}  // namespace

void SetAttribute(THtmlDomDocument& ADoc, THtmlNode* ANode, QStringView AName, const QString& AValue)
{
  if (!ANode || ANode->Kind != hnElement) return;
  const QString Name = TrimmedLowerName(AName);
  if (Name.isEmpty()) return;
  THtmlAttribute* A = ANode->FindAttribute(Name);
  // An unchanged value leaves the document untouched, so setting the same value twice counts as
  // one edit.
  if (A && A->Value == AValue) return;
  if (AValue.isEmpty()) {
    // An empty value takes an existing attribute out. A points into the Attributes array, so the
    // pointer difference is its index.
    if (A) ANode->Attributes.erase(ANode->Attributes.begin() + (A - ANode->Attributes.data()));
  } else if (A) {
    // The name is rewritten in its trimmed, lowered form, and the attribute keeps its place in the
    // list.
    A->Name = Name;
    A->Value = AValue;
  } else {
    ANode->Attributes.push_back({Name, AValue});
  }
  TouchNode(ADoc, ANode);
}

void RemoveAttribute(THtmlDomDocument& ADoc, THtmlNode* ANode, QStringView AName)
{
  if (!ANode || ANode->Kind != hnElement) return;
  const QString Name = TrimmedLowerName(AName);
  if (Name.isEmpty()) return;
  THtmlAttribute* A = ANode->FindAttribute(Name);
  // A missing attribute is no edit: neither the node nor the document is flagged.
  if (!A) return;
  ANode->Attributes.erase(ANode->Attributes.begin() + (A - ANode->Attributes.data()));
  TouchNode(ADoc, ANode);
}

void SetNodeText(THtmlDomDocument& ADoc, THtmlNode* ANode, const QString& AText)
{
  if (!ANode) return;
  // Only these kinds are given text here; a call for an element or the document node does nothing.
  if (ANode->Kind != hnText && ANode->Kind != hnComment && ANode->Kind != hnDoctype && ANode->Kind != hnRawText) return;
  // ReplaceTextRange relies on this early return: it compares revisions to learn whether a text
  // really changed.
  if (ANode->Text == AText) return;
  ANode->Text = AText;
  ANode->SyntaxModified = true;
  ADoc.MarkTextModified();
}

void TouchNode(THtmlDomDocument& ADoc, THtmlNode* ANode)
{
  // The document is marked as modified even when ANode is null.
  if (ANode) ANode->SyntaxModified = true;
  ADoc.MarkModified();
}

bool ReplaceTextRange(THtmlDomDocument& ADoc, THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode,
                      int AEndOffset, const QString& AReplacement)
{
  // Everything is checked before the first change, so False always means unchanged.
  auto Valid = [&](const THtmlNode* N, int O) {
    return N && N->Kind == hnText && ADoc.IsAttachedNode(N) && O >= 0 && O <= int(N->Text.size());
  };
  if (!Valid(AStartNode, AStartOffset) || !Valid(AEndNode, AEndOffset)) return false;
  if (AStartNode == AEndNode) {
    // Within one node the offsets may come in either order. For "abcd" with 3 and 1 and the
    // replacement "X", Lo is 1, Hi is 3 and the result is "aXd".
    const int Lo = std::min(AStartOffset, AEndOffset), Hi = std::max(AStartOffset, AEndOffset);
    const QString& T = AStartNode->Text;
    const QString New = T.left(Lo) + AReplacement + T.mid(Hi);
    // Replacing a piece by the same characters returns False, although the range was valid.
    if (New == T) return false;
    SetNodeText(ADoc, AStartNode, New);
    return true;
  }

  const std::vector<THtmlNode*> Texts = EditableTextNodes(ADoc);
  size_t SI = Texts.size(), EI = Texts.size();
  for (size_t I = 0; I < Texts.size(); ++I) {
    if (Texts[I] == AStartNode) SI = I;
    if (Texts[I] == AEndNode) EI = I;
  }
  // An end that is not among the editable texts is refused here, before the first change.
  if (SI == Texts.size() || EI == Texts.size()) return false;
  // Index, node and offset must be swapped together, or an offset would be applied to the wrong
  // text.
  if (EI < SI) {
    std::swap(SI, EI);
    std::swap(AStartNode, AEndNode);
    std::swap(AStartOffset, AEndOffset);
  }

  // The atoms strictly between the two text nodes in document order, and the text nodes that go
  // with them (a picture may hold text, the last node among it).
  std::vector<THtmlNode*> Atoms;
  QSet<const THtmlNode*> Gone;
  {
    // InAtom is handed down to the children, so a text at any depth below a collected atom is
    // known to vanish with it.
    struct TItem {
      THtmlNode* Node;
      bool InAtom;
    };
    std::vector<TItem> Stack{{ADoc.Root(), false}};
    bool Between = false;
    while (!Stack.empty()) {
      const TItem It = Stack.back();
      Stack.pop_back();
      if (It.Node == AEndNode) {
        // An end text inside a covered atom is freed with that atom and must not be written to
        // later.
        if (It.InAtom) Gone.insert(It.Node);
        break;
      }
      bool InAtom = It.InAtom;
      // Between is still false for the start node and what comes before it, so an atom that holds
      // the start node is not collected.
      if (Between) {
        if (IsEditableAtomNode(It.Node)) {
          Atoms.push_back(It.Node);
          InAtom = true;
        }
        if (InAtom && It.Node->Kind == hnText) Gone.insert(It.Node);
      }
      if (It.Node == AStartNode) Between = true;
      for (size_t I = It.Node->Children.size(); I-- > 0;) Stack.push_back({It.Node->Children[I].get(), InAtom});
    }
  }
  bool Changed = false;
  // Reverse document order takes an atom inside another out before the outer one is freed.
  for (size_t I = Atoms.size(); I-- > 0;) {
    THtmlNode* A = Atoms[I];
    if (A->Parent && A->Parent->IndexOfChild(A) >= 0) A->Parent->RemoveChild(A).reset();
  }
  if (!Atoms.empty()) {
    ADoc.MarkModified();
    Changed = true;
  }
  // Taken after the atoms are out, so the comparison at the end sees only text changes; removed
  // atoms are carried by Changed.
  const uint64_t Before = ADoc.Revision();
  // With "abc" cut at 1, "mid" between and "xyz" cut at 2, the replacement "-" leaves "a-", an
  // empty text and "z". The text nodes stay in their elements; joining blocks is the caller's
  // work.
  SetNodeText(ADoc, AStartNode, AStartNode->Text.left(AStartOffset) + AReplacement);
  // Texts in Gone were freed with their atoms, so membership must be tested before the pointer is
  // followed.
  for (size_t I = SI + 1; I < EI; ++I)
    if (!Gone.contains(Texts[I]) && !Texts[I]->Text.isEmpty()) SetNodeText(ADoc, Texts[I], QString());
  if (!Gone.contains(AEndNode)) SetNodeText(ADoc, AEndNode, AEndNode->Text.mid(AEndOffset));
  return Changed || ADoc.Revision() != Before;
}

bool ReplaceTextRangeById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                          int AEndOffset, const QString& AReplacement)
{
  // An id that finds no node ends as False, since ReplaceTextRange checks both nodes for null
  // first.
  return ReplaceTextRange(ADoc, ADoc.FindNodeById(AStartNodeId), AStartOffset, ADoc.FindNodeById(AEndNodeId),
                          AEndOffset, AReplacement);
}

THtmlNode* EnsureEditableTextNode(THtmlDomDocument& ADoc, THtmlNode* AReferenceNode)
{
  if (!ADoc.IsAttachedNode(AReferenceNode)) return nullptr;
  // A non-empty text is returned even if it holds only spaces; the blank test below applies to the
  // other texts of the block.
  if (AReferenceNode->Kind == hnText && !AReferenceNode->Text.isEmpty()) return AReferenceNode;
  THtmlNode* B = FindParagraphBlock(AReferenceNode);
  if (!B) return nullptr;
  std::vector<THtmlNode*> Texts;
  CollectTextNodes(B, Texts);
  // A text inside a placeholder is accepted whatever it holds, so a second call does not add
  // another placeholder.
  for (THtmlNode* T : Texts)
    if (!IsBlank(T->Text) || FindPlaceholderSpan(T)) return T;
  THtmlNode* T = AppendPlaceholder(B);
  ADoc.AssignNodeIds(B);
  ADoc.MarkModified();
  return T;
}

bool IsParagraphBlockNode(const THtmlNode* ANode)
{
  // Cells are not paragraph blocks. For text standing directly in a td, FindParagraphBlock climbs
  // on and may return a div around the whole table; FindParagraphOrCell stops at the cell.
  return IsElementTag(ANode, {u"p", u"div", u"li", u"blockquote", u"pre", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
}

THtmlNode* FindParagraphBlock(THtmlNode* ANode)
{
  return FindAncestor(ANode, IsParagraphBlockNode);
}

THtmlNode* FindParagraphOrCell(THtmlNode* ANode)
{
  return FindAncestor(ANode, [](const THtmlNode* N) { return IsParagraphBlockNode(N) || IsElementTag(N, {u"td", u"th"}); });
}

THtmlNode* FindParagraphTarget(THtmlNode* ANode)
{
  return FindAncestor(ANode, [](const THtmlNode* N) {
    return IsParagraphBlockNode(N) || IsElementTag(N, {u"td", u"th", u"dd", u"dt"});
  });
}

// Gives ANode itself when it is a direct child, and null when ANode is not below AAncestor or is
// AAncestor itself. That makes it usable as a test for "lies below".
THtmlNode* ChildOnPathTo(const THtmlNode* AAncestor, THtmlNode* ANode)
{
  if (!AAncestor) return nullptr;
  for (THtmlNode* N = ANode; N; N = N->Parent)
    if (N->Parent == AAncestor) return N;
  return nullptr;
}

std::unique_ptr<THtmlNode> CloneShallow(const THtmlNode* ANode)
{
  if (!ANode) return nullptr;
  // The result is an element whatever kind the source has, without children or text, and its node
  // id is not copied.
  auto C = std::make_unique<THtmlNode>(hnElement);
  C->TagName = ANode->TagName;
  C->Namespace = ANode->Namespace;
  C->Attributes = ANode->Attributes;
  C->SyntaxModified = true;
  return C;
}

std::unique_ptr<THtmlNode> CloneShallowWithoutId(const THtmlNode* ANode)
{
  auto C = CloneShallow(ANode);
  if (C)
    std::erase_if(C->Attributes, [](const THtmlAttribute& A) { return HtmlSameText(A.Name, u"id"); });
  return C;
}

std::unique_ptr<THtmlNode> CreateTextNode(const QString& AText, THtmlNode* AParent)
{
  auto T = std::make_unique<THtmlNode>(hnText);
  T->Text = AText;
  T->SyntaxModified = true;
  // Only the child's link to the parent is set; the caller still has to put the node into the
  // parent's children.
  T->Parent = AParent;
  return T;
}

// ANode itself is looked at too. Only text counts, so a block holding just a picture has no
// visible text.
bool HasVisibleText(const THtmlNode* ANode)
{
  std::vector<const THtmlNode*> Stack;
  if (ANode) Stack.push_back(ANode);
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnText && !IsBlank(N->Text)) return true;
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  return false;
}

THtmlNode* InsertPlaceholder(THtmlNode* AParent, int AIndex)
{
  if (!AParent) return nullptr;
  auto Span = std::make_unique<THtmlNode>(hnElement);
  Span->TagName = QStringLiteral("span");
  Span->SyntaxModified = true;
  Span->Attributes = {{QStringLiteral("data-omb-editor-placeholder"), QStringLiteral("1")},
                      {QStringLiteral("style"), QStringLiteral("color:transparent")}};
  // The text node is returned rather than the span, as the caret goes there. The pointer survives
  // the move of the span, which hands over ownership without relocating nodes.
  THtmlNode* Text = Span->AppendChild(CreateTextNode(QString(QChar(0x00A0)), nullptr));
  // An index out of range is brought to the nearest end: with three children, -1 becomes 0 and 9
  // becomes 3. The caller flags AParent and assigns the ids.
  const size_t At = size_t(std::clamp(AIndex, 0, int(AParent->Children.size())));
  Span->Parent = AParent;
  AParent->Children.insert(AParent->Children.begin() + std::ptrdiff_t(At), std::move(Span));
  return Text;
}

THtmlNode* AppendPlaceholder(THtmlNode* AParent)
{
  return AParent ? InsertPlaceholder(AParent, int(AParent->Children.size())) : nullptr;
}

THtmlNode* BarePlaceholderSpanOf(THtmlNode* AText)
{
  THtmlNode* Span = AText && AText->Kind == hnText && AText->Text == QStringView(u"\u00A0") ? AText->Parent : nullptr;
  // The span must be the direct parent and hold nothing else, so removing it loses no content.
  return Span && FindPlaceholderSpan(Span) == Span && Span->Children.size() == 1 ? Span : nullptr;
}

void UnmarkPlaceholderSpan(THtmlNode* ASpan, const THtmlNode* AKeep)
{
  // The whole style attribute goes, not just its colour, so that text left in the span becomes
  // visible.
  std::erase_if(ASpan->Attributes, [](const THtmlAttribute& A) {
    return HtmlSameText(A.Name, u"data-omb-editor-placeholder") || HtmlSameText(A.Name, u"style");
  });
  // Only direct child texts of exactly one U+00A0 are dropped. AKeep is spared, because the caller
  // goes on using that node.
  erase_if(ASpan->Children, [AKeep](const std::unique_ptr<THtmlNode>& K) {
    return K.get() != AKeep && K->Kind == hnText && K->Text == QStringView(u"\u00A0");
  });
  ASpan->SyntaxModified = true;
}

void RemoveEmptyPlaceholders(THtmlNode* ANode)
{
  // A placeholder that still has its U+00A0 counts as visible and stays; this takes only those
  // left empty or blank.
  RemovePlaceholderSpansWhere(ANode, [](const THtmlNode* S) { return !HasVisibleText(S); });
}

void RemovePlaceholderSpans(THtmlNode* ANode)
{
  // Everything inside a marked span goes with it, including text that was typed there.
  RemovePlaceholderSpansWhere(ANode, [](const THtmlNode*) { return true; });
}

void ClearScaffoldAttributes(THtmlNode* ANode)
{
  // The climb goes on to the root, since scaffold marks may sit on several levels; only elements
  // that lose one are flagged.
  for (THtmlNode* N = ANode; N; N = N->Parent) {
    if (N->Kind != hnElement) continue;
    const size_t Before = N->Attributes.size();
    std::erase_if(N->Attributes,
                  [](const THtmlAttribute& A) { return HtmlSameText(A.Name, u"data-omb-editor-scaffold"); });
    if (N->Attributes.size() != Before) N->SyntaxModified = true;
  }
}

THtmlNode* FindAncestorByTag(THtmlNode* ANode, TFastWords ATags)
{
  for (THtmlNode* N = ANode; N; N = N->Parent)
    if (IsElementTag(N, ATags)) return N;
  return nullptr;
}

THtmlNode* FindPlaceholderSpan(THtmlNode* ANode)
{
  return FindAncestor(ANode, IsPlaceholderSpanElement);
}

THtmlNode* FindTabSpan(THtmlNode* ANode)
{
  // Only a span is a tab span: the mark on a block, a cell or the root is no tab (taking the
  // "span" out as one unit would take the caret's block with it).
  return FindAncestor(ANode, [](const THtmlNode* N) {
    return N->Kind == hnElement && N->TagName == u"span" && N->Attr(u"data-omb-editor-tab") == u"1";
  });
}

THtmlNode* FirstContentTextNode(THtmlNode* ANode)
{
  return ContentTextNode(ANode, false);
}

THtmlNode* LastContentTextNode(THtmlNode* ANode)
{
  return ContentTextNode(ANode, true);
}

std::unique_ptr<THtmlNode> CloneHtmlSubtree(const THtmlNode* ANode)
{
  if (!ANode) return nullptr;
  // Every field of THtmlNode but Parent and Children, which the walk below rebuilds.
  auto CopyOne = [](const THtmlNode& S) {
    // A field added to THtmlNode must be copied here as well, or a rollback would silently lose
    // it.
    auto D = std::make_unique<THtmlNode>(S.Kind);
    D->Namespace = S.Namespace;
    D->SyntaxModified = S.SyntaxModified;
    D->EditorLeadingSpace = S.EditorLeadingSpace;
    D->QuirksMode = S.QuirksMode;
    D->HasPublicId = S.HasPublicId;
    D->HasSystemId = S.HasSystemId;
    D->TagName = S.TagName;
    D->Text = S.Text;
    D->SourceOpenToken = S.SourceOpenToken;
    D->SourceCloseToken = S.SourceCloseToken;
    D->SourceText = S.SourceText;
    if (S.Doctype) D->Doctype = std::make_unique<THtmlDoctypeIds>(*S.Doctype);
    // Node ids are copied, so a clone must not stand in the same tree as its source, where an id
    // would then name two nodes.
    D->NodeId = S.NodeId;
    D->Attributes = S.Attributes;
    return D;
  };
  auto Root = CopyOne(*ANode);
  std::vector<std::pair<const THtmlNode*, THtmlNode*>> Stack{{ANode, Root.get()}};
  while (!Stack.empty()) {
    // The pair is copied, not referenced, because pop_back destroys the stack entry.
    const auto [S, D] = Stack.back();
    Stack.pop_back();
    // Template content hangs beside the normal children, so it needs its own copy and its own
    // entry in the walk.
    if (S->TemplateContent) {
      D->TemplateContent = CopyOne(*S->TemplateContent);
      Stack.push_back({S->TemplateContent.get(), D->TemplateContent.get()});
    }
    D->Children.reserve(S->Children.size());
    // The order of the stack does not matter: each parent appends its own children in order, and
    // the stack only decides which one is filled next.
    for (const auto& C : S->Children) Stack.push_back({C.get(), D->AppendChild(CopyOne(*C))});
  }
  return Root;
}

// The whole tree is cloned up front, so the cost grows with the document even if Restore is never
// called.
THtmlEditRollback::THtmlEditRollback(THtmlDomDocument& ADoc)
    : FDoc(ADoc), FRoot(CloneHtmlSubtree(ADoc.FRoot.get())), FModified(ADoc.FModified), FRevision(ADoc.FRevision),
      FNextNodeId(ADoc.FNextNodeId)
{
}

// Without a call to Restore the snapshot is simply freed and the edits stay.
THtmlEditRollback::~THtmlEditRollback() = default;

void THtmlEditRollback::Restore()
{
  // The snapshot is moved out, so it can be used once; a second call does nothing.
  if (!FRoot) return;
  // This frees the edited tree. Node pointers taken before the call are dead afterwards, but nodes
  // of the snapshot can be looked up again by their ids, which the clone kept.
  FDoc.FRoot = std::move(FRoot);
  FDoc.FModified = FModified;
  FDoc.FRevision = FRevision;
  FDoc.FNextNodeId = FNextNodeId;
  FDoc.FNodeIndex.clear();
  // The index belongs to the tree just freed, so it is emptied and marked dirty instead of being
  // reused.
  FDoc.FNodeIndexDirty = true;
}
