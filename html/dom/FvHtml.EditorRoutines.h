#pragma once
// The elementary edits of a THtmlDomDocument (attributes, node text, range text, an editable
// text node at a place) and the small tree routines every editing operation shares: paragraph
// blocks, ancestor look-ups, content text, shallow clones, and the placeholder span
// (<span data-omb-editor-placeholder="1" style="color:transparent">U+00A0</span>) that keeps an
// empty block editable.
// The document edits flag what they change (SyntaxModified, Revision); a False or null result
// means the document is unchanged. The tree routines that change a tree (the placeholder and
// scaffold ones) never flag the document: the calling operation does that once. Nothing raises
// for bad arguments (null, wrong kind, offsets outside the text); one thread at a time.
// Returned nodes are borrowed from their tree unless a std::unique_ptr is returned.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Text.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

// What an editing operation of several steps needs to be all-or-nothing: a copy of the whole
// tree and of the document's modified flag, revision and id counter, taken before the first
// step. Restore puts them back, so a False result leaves ToHtml and Revision as they were; the
// restored nodes are copies with the same ids and fields (node pointers taken before Restore are
// stale: look nodes up again by id). Without Restore the copy is simply dropped. Costs one copy
// of the tree; one thread at a time.
class THtmlEditRollback {
public:
  explicit THtmlEditRollback(THtmlDomDocument& ADoc);
  ~THtmlEditRollback();
  THtmlEditRollback(const THtmlEditRollback&) = delete;
  THtmlEditRollback& operator=(const THtmlEditRollback&) = delete;
  // Puts the copy back (once; later calls do nothing).
  void Restore();

private:
  THtmlDomDocument& FDoc;
  std::unique_ptr<THtmlNode> FRoot;
  bool FModified;
  uint64_t FRevision;
  uint64_t FNextNodeId;
};

// A copy of ANode's subtree with every field (ids, flags, source tokens, template contents);
// the copy has no parent. Null for null. Iterative, for trees of any depth.
std::unique_ptr<THtmlNode> CloneHtmlSubtree(const THtmlNode* ANode);

// The name is trimmed and lower-cased; an empty AValue removes the attribute. Touches ANode
// unless the stored value already equals AValue (an absent attribute set to "" still touches).
// Only for elements; does not check that ANode belongs to ADoc.
void SetAttribute(THtmlDomDocument& ADoc, THtmlNode* ANode, QStringView AName, const QString& AValue);
void RemoveAttribute(THtmlDomDocument& ADoc, THtmlNode* ANode, QStringView AName);
// For text, comment, doctype and raw-text nodes, when AText differs: the text changes without
// dirtying the id index.
void SetNodeText(THtmlDomDocument& ADoc, THtmlNode* ANode, const QString& AText);
// Flags ANode (null allowed) and the document as changed.
void TouchNode(THtmlDomDocument& ADoc, THtmlNode* ANode);
// Replaces the text between two text positions (either order). Across nodes the first keeps its
// head plus AReplacement, the last its tail, the text nodes between are emptied (not removed)
// and the atoms between are removed. True when the document changed.
bool ReplaceTextRange(THtmlDomDocument& ADoc, THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode,
                      int AEndOffset, const QString& AReplacement);
bool ReplaceTextRangeById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                          int AEndOffset, const QString& AReplacement);
// A text node where the caret can stand at or near AReferenceNode: the node itself when it is a
// non-empty text, else the first content or placeholder text of its paragraph block, else a
// new placeholder appended to that block. Null outside ADoc and without a paragraph block.
THtmlNode* EnsureEditableTextNode(THtmlDomDocument& ADoc, THtmlNode* AReferenceNode);

// p, div, li, blockquote, pre, h1-h6.
bool IsParagraphBlockNode(const THtmlNode* ANode);
// Nearest ancestor-or-self that is a paragraph block (…, or td/th; …, or td/th/dd/dt).
THtmlNode* FindParagraphBlock(THtmlNode* ANode);
THtmlNode* FindParagraphOrCell(THtmlNode* ANode);
THtmlNode* FindParagraphTarget(THtmlNode* ANode);
// The ancestor-or-self of ANode whose parent is AAncestor; null unless AAncestor is a proper
// ancestor of ANode.
THtmlNode* ChildOnPathTo(const THtmlNode* AAncestor, THtmlNode* ANode);
// A detached element with ANode's tag name, namespace and attributes, id 0, SyntaxModified;
// the second without the attribute "id". Null for null.
std::unique_ptr<THtmlNode> CloneShallow(const THtmlNode* ANode);
std::unique_ptr<THtmlNode> CloneShallowWithoutId(const THtmlNode* ANode);
// A new text node (SyntaxModified) whose Parent is AParent; not yet among AParent's children.
std::unique_ptr<THtmlNode> CreateTextNode(const QString& AText, THtmlNode* AParent);
// Some text at or below ANode is not blank (characters up to U+0020); U+00A0 is visible.
bool HasVisibleText(const THtmlNode* ANode);
// Inserts a placeholder span at AIndex (clamped to the child list) and returns its text node.
THtmlNode* InsertPlaceholder(THtmlNode* AParent, int AIndex);
THtmlNode* AppendPlaceholder(THtmlNode* AParent);
// The placeholder span whose only child is AText, its own U+00A0; null for a span that came to
// hold more (its content must not go with it) and outside placeholders.
THtmlNode* BarePlaceholderSpanOf(THtmlNode* AText);
// A placeholder span that came to hold more becomes an ordinary span: it loses its marks and its
// own U+00A0 texts (AKeep, when one of them, stays). Flags ASpan.
void UnmarkPlaceholderSpan(THtmlNode* ASpan, const THtmlNode* AKeep = nullptr);
// Removes, below ANode, the placeholder spans without visible text (ANode itself stays).
void RemoveEmptyPlaceholders(THtmlNode* ANode);
// Every element from ANode up to the root loses "data-omb-editor-scaffold".
void ClearScaffoldAttributes(THtmlNode* ANode);
// Nearest ancestor-or-self element whose tag is one of ATags (ASCII case ignored).
THtmlNode* FindAncestorByTag(THtmlNode* ANode, TFastWords ATags);
// Nearest ancestor-or-self element marked as placeholder span ("data-omb-editor-placeholder")
// or "span" marked as tab span ("data-omb-editor-tab").
THtmlNode* FindPlaceholderSpan(THtmlNode* ANode);
THtmlNode* FindTabSpan(THtmlNode* ANode);
// The first (last) text node at or below ANode that is not blank and not inside a placeholder
// span (ancestors above ANode included); null when there is none.
THtmlNode* FirstContentTextNode(THtmlNode* ANode);
THtmlNode* LastContentTextNode(THtmlNode* ANode);
// Removes every placeholder span below ANode, whatever it holds (ANode itself stays).
void RemovePlaceholderSpans(THtmlNode* ANode);
