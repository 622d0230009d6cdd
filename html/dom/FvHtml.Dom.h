#pragma once
// The tree of the HTML engine: THtmlNode (kinds, attributes, children, source tokens) and
// THtmlDomDocument, which owns a tree parsed with its source tokens, numbers and indexes its
// nodes and records whether it was changed. A node owns its children; destroying it destroys its
// subtree (iteratively, so no tree depth can exhaust the stack). Nodes and documents carry no
// locks: one thread at a time (a node may still be freed on another thread than made it).
// Nothing here raises for ordinary input.

#include <QHash>
#include <QString>
#include <QStringView>

#include "html/dom/FvHtml.NodeList.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

enum THtmlNodeKind : uint8_t { hnDocument, hnElement, hnText, hnComment, hnDoctype, hnRawText };

// The namespace of an element: HTML, or SVG and MathML inside foreign content.
enum THtmlNamespace : uint8_t { hnsHtml, hnsSvg, hnsMathMl };

enum THtmlQuirksMode : uint8_t { hqNoQuirks, hqLimitedQuirks, hqQuirks };

struct THtmlAttribute {
  QString Name;   // lower case for parsed attributes (SVG/MathML ones as the standard adjusts them)
  QString Value;  // decoded
};

// Memory of attribute lists, carved from a thread's blocks as the nodes are: a parse would
// otherwise make one heap allocation for nearly every element. Any thread may free it; a block
// goes back to the heap when the last list in it is freed. Raises std::bad_alloc only.
// HtmlCarveListBytes and HtmlFreeListBytes (FvHtml.NodeList.h) serve child lists too.

template <class T>
struct THtmlCarvedAllocator {
  using value_type = T;
  THtmlCarvedAllocator() noexcept = default;
  template <class U>
  THtmlCarvedAllocator(const THtmlCarvedAllocator<U>&) noexcept {}
  static_assert(alignof(T) <= alignof(void*), "pieces are aligned to a pointer");
  T* allocate(size_t ACount)
  {
    if (ACount > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(HtmlCarveListBytes(ACount * sizeof(T)));
  }
  void deallocate(T* APtr, size_t) noexcept { HtmlFreeListBytes(APtr); }
  friend bool operator==(const THtmlCarvedAllocator&, const THtmlCarvedAllocator&) noexcept { return true; }
};

using THtmlAttributeList = std::vector<THtmlAttribute, THtmlCarvedAllocator<THtmlAttribute>>;

// A doctype's name and identifiers.
struct THtmlDoctypeIds {
  QString Name;
  QString PublicId;
  QString SystemId;
};

class THtmlNode final {
public:
  explicit THtmlNode(THtmlNodeKind AKind) : Kind(AKind) {}
  ~THtmlNode();
  THtmlNode(const THtmlNode&) = delete;
  THtmlNode& operator=(const THtmlNode&) = delete;
  // Nodes are carved in creation order from blocks of many: a parse costs one allocation per
  // block, not per node, and a tree's nodes lie together in memory for the walks over it. When
  // its last node is freed, on whichever thread, a block is kept by that thread for its next
  // parse (a few at most, given back when the thread ends) or goes back to the heap.
  static void* operator new(size_t ASize);
  static void operator delete(void* APtr) noexcept;

  const THtmlNodeKind Kind;
  THtmlNamespace Namespace = hnsHtml;
  bool SyntaxModified = false;
  // Text only: a paragraph break turned the text's leading blanks into one U+00A0, which typing
  // in front of it turns back into a space.
  bool EditorLeadingSpace = false;
  // Document root only: the quirks mode the parser determined.
  THtmlQuirksMode QuirksMode = hqNoQuirks;
  // Doctype only: which identifiers the declaration had (an empty one counts as given).
  bool HasPublicId = false;
  bool HasSystemId = false;
  QString TagName;
  // Text of a text or raw-text node, inner text of a comment, "!DOCTYPE …" of a doctype.
  QString Text;
  QString SourceOpenToken;
  QString SourceCloseToken;
  QString SourceText;
  // Doctype only (else null): name and identifiers, apart so that every other node is smaller.
  std::unique_ptr<THtmlDoctypeIds> Doctype;
  uint64_t NodeId = 0;
  THtmlNode* Parent = nullptr;
  THtmlAttributeList Attributes;
  THtmlNodeList<THtmlNode> Children;
  // A template element's contents (a node of kind hnDocument), else null.
  std::unique_ptr<THtmlNode> TemplateContent;

  // The value of the attribute named AName (ASCII case ignored), trimmed of characters at or
  // below U+0020; empty when absent. Inline: asked of nearly every node, most lack the name.
  QString Attr(QStringView AName) const;
  // The attribute entry named AName (ASCII case ignored), or null.
  const THtmlAttribute* FindAttribute(QStringView AName) const;
  THtmlAttribute* FindAttribute(QStringView AName);
  bool IsElement(QStringView ATag) const
  {
    // Inline, as the parser and the style engine ask this for nearly every node. constData, as
    // utf16() would copy a name that views static text.
    return Kind == hnElement && Namespace == hnsHtml && TagName.size() == ATag.size() &&
           std::memcmp(TagName.constData(), ATag.utf16(), size_t(ATag.size()) * sizeof(char16_t)) == 0;
  }

  // Appends AChild (taking ownership) and sets its parent. Inline: a parse and the filter's
  // built tree append nearly every node.
  THtmlNode* AppendChild(std::unique_ptr<THtmlNode> AChild)
  {
    AChild->Parent = this;
    Children.push_back(std::move(AChild));
    return Children.back().get();
  }
  // Inserts AChild in front of ABefore (appends when ABefore is null or not a child). The
  // append inline: the parser inserts nearly every node at the end.
  THtmlNode* InsertChild(std::unique_ptr<THtmlNode> AChild, const THtmlNode* ABefore)
  {
    return ABefore ? InsertChildBefore(std::move(AChild), ABefore) : AppendChild(std::move(AChild));
  }
  // Takes AChild out of the child list and hands it to the caller.
  std::unique_ptr<THtmlNode> RemoveChild(const THtmlNode* AChild);
  int IndexOfChild(const THtmlNode* AChild) const;

private:
  THtmlNode* InsertChildBefore(std::unique_ptr<THtmlNode> AChild, const THtmlNode* ABefore);
};

class THtmlDomDocument {
public:
  // Takes ownership of ARoot and numbers the nodes that have no id yet.
  THtmlDomDocument(const QString& AOriginalHtml, std::unique_ptr<THtmlNode> ARoot);
  ~THtmlDomDocument();

  // Parses AHtml with source tokens and wraps it.
  static std::unique_ptr<THtmlDomDocument> Parse(const QString& AHtml);

  bool Modified() const { return FModified; }
  const QString& OriginalHtml() const { return FOriginalHtml; }
  uint64_t Revision() const { return FRevision; }
  THtmlNode* Root() const { return FRoot.get(); }
  uint64_t NextNodeId() const { return FNextNodeId; }

  // The node with that id (the later one in document order when two share it); null for 0.
  THtmlNode* FindNodeById(uint64_t ANodeId);
  void MarkModified();
  // Gives ids to ANode's subtree where they are 0.
  void AssignNodeIds(THtmlNode* ANode);
  bool IsAttachedNode(const THtmlNode* ANode) const;

  // The source text while unchanged, else the serialised tree.
  QString ToHtml() const;
  QString ToHtmlForExport() const;
  QString ToHtmlForDocumentExport() const;
  // Where the text of the text node ANodeId lies in the plain serialisation (1-based start).
  bool TryGetSerializedTextNodeSpan(uint64_t ANodeId, QString& AHtml, int& AStart, int& ALength);

private:
  struct TParsed {};
  // A fresh parse's tree whose every node but the root has its id: the root's is given alone.
  THtmlDomDocument(TParsed, const QString& AOriginalHtml, std::unique_ptr<THtmlNode> ARoot, bool AOnlyRootUnnumbered);
  // The editor's text edit (FvHtml.EditorRoutines) changes text without dirtying the id index.
  friend void SetNodeText(THtmlDomDocument& ADoc, THtmlNode* ANode, const QString& AText);
  // Puts a failed edit's document back as it was (FvHtml.EditorRoutines).
  friend class THtmlEditRollback;
  void MarkTextModified();
  void RebuildNodeIndex();

  bool FModified = false;
  uint64_t FNextNodeId = 0;
  QHash<uint64_t, THtmlNode*> FNodeIndex;
  bool FNodeIndexDirty = true;
  QString FOriginalHtml;
  uint64_t FRevision = 0;
  std::unique_ptr<THtmlNode> FRoot;
};

std::unique_ptr<THtmlDomDocument> ParseHtmlDocument(const QString& AHtml);

// ASCII-only case-insensitive comparison, as the engine compares tag and attribute names.
// Inline: every walk asks it of every tag, and most names differ in length.
inline bool HtmlSameText(QStringView A, QStringView B)
{
  if (A.size() != B.size()) return false;
  const char16_t* a = reinterpret_cast<const char16_t*>(A.utf16());
  const char16_t* b = reinterpret_cast<const char16_t*>(B.utf16());
  const auto fold = [](char16_t U) { return U >= u'A' && U <= u'Z' ? char16_t(U + 32) : U; };
  // Equal units need no folding.
  for (qsizetype I = 0; I < A.size(); ++I)
    if (a[I] != b[I] && fold(a[I]) != fold(b[I])) return false;
  return true;
}

inline const THtmlAttribute* THtmlNode::FindAttribute(QStringView AName) const
{
  // The length first: most names differ in it.
  for (const THtmlAttribute& A : Attributes)
    if (A.Name.size() == AName.size() && HtmlSameText(A.Name, AName)) return &A;
  return nullptr;
}

inline THtmlAttribute* THtmlNode::FindAttribute(QStringView AName)
{
  return const_cast<THtmlAttribute*>(std::as_const(*this).FindAttribute(AName));
}

// A value with blanks at an end, trimmed (out of line: few values have them).
QString HtmlTrimmedAttrValue(const QString& AValue);

inline QString THtmlNode::Attr(QStringView AName) const
{
  if (AName.isEmpty()) return QString();
  const THtmlAttribute* A = FindAttribute(AName);
  if (!A) return QString();
  const QString& V = A->Value;
  // Nothing to trim: the value itself, as the trim would hand back.
  if (V.isEmpty() || (V.constData()[0].unicode() > 0x20 && V.constData()[V.size() - 1].unicode() > 0x20)) return V;
  return HtmlTrimmedAttrValue(V);
}

bool IsHtmlWhitespace(QChar AChar);
bool IsVoidElement(QStringView ATagName);
