#pragma once
// The HTML parser: the standard's tokenizer and tree construction (scripting off) into
// THtmlNode trees, in two modes. Document mode keeps source tokens, comments, declarations and
// raw text and decodes text; lean mode (for loading, layout, scene and viewer) drops
// declarations, comments other than source-id comments, the content of script, style and head,
// white-space-only text outside white-space keeping blocks and leaked style-sheet text, and keeps
// text as written. Both give each node the id of its source position: n × 8 + kind + 1, n the
// number of "<" up to where the node's source begins; implied elements get 0.
// At most 512 elements are open: deeper start tags are inserted at that depth.
// Reentrant and thread-safe (the per-parse state lives in a thread-local slot); the caller owns
// the returned tree; never raises other than for exhausted memory.

#include "html/dom/FvHtml.Dom.h"

#include <QString>

#include <memory>

constexpr int kHtmlMaxOpenElements = 512;

// AOnlyRootUnnumbered (when given) is set when the root is the one node without an id.
std::unique_ptr<THtmlNode> ParseHtmlNodes(const QString& AHtml, bool ATrackSource, bool* AOnlyRootUnnumbered = nullptr);
std::unique_ptr<THtmlNode> ParseHtmlTree(const QString& AHtml);
// The same, AFostered set when foster parenting moved a node out of a table: written back as
// it stands, such a tree would not parse to itself.
std::unique_ptr<THtmlNode> ParseHtmlTree(const QString& AHtml, bool& AFostered);

// The fragment algorithm: AContext names the context element as html5lib's tests write it
// ("td", "svg path", "math mi"). The result is a root whose children are the fragment's nodes.
std::unique_ptr<THtmlNode> ParseHtmlFragment(const QString& AHtml, const QString& AContext, bool ATrackSource = true);

// The id of a node of kind AKind whose source begins at the 1-based position APosition, in the
// parse running on this thread; 0 outside a parse.
uint64_t SourceNodeId(qsizetype APosition, THtmlNodeKind AKind);
// The id of a node of kind AKind with ALessThans "<" in the source up to where it begins.
constexpr uint64_t HtmlNodeIdAfter(size_t ALessThans, THtmlNodeKind AKind) { return uint64_t(ALessThans) * 8 + uint64_t(AKind) + 1; }

// What lean mode drops after the tree is built, done to a tree made otherwise (one that stands
// for a text lean mode would parse).
void MakeHtmlTreeLean(THtmlNode* ARoot);
// The same for AParent's children alone, for a tree whose other nodes are lean: an element that
// is neither script, style nor head, without template contents, whose children hold nothing
// lean mode drops but blank texts. ABlankTextsOnly: its other children are known to be lean.
void MakeHtmlChildrenLean(THtmlNode* AParent, bool ABlankTextsOnly);

// The tree in html5lib's tree-construction format ("| <html>" lines, two blanks per level).
QString HtmlTreeToTestFormat(const THtmlNode& ARoot);
