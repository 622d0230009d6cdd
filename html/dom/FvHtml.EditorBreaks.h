#pragma once
// Paragraph and line breaks at a caret or in place of a selection. A paragraph break splits the
// paragraph block around the caret into two blocks of the same kind (every element on the way
// down is split too), turns the text of a table cell with only inline content into two
// paragraphs, and in an empty list item takes the item out of its list (in a nested list: the
// Shift+Tab outdent). A line break puts a "br" into the text. Both return the caret after the
// break, at offset 0 of a text node.
// A False result leaves the document (ToHtml, Revision) unchanged, also when a selection had
// already been deleted; nothing raises; one thread at a time. Returned nodes are borrowed from
// ADoc. Work grows with the depth of the caret and the size of the split block (no recursion).

#include "html/dom/FvHtml.Dom.h"

#include <cstdint>
#include <memory>

bool InsertParagraphBreakById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                              int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset);
bool InsertLineBreakById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                         int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset);

// Splits AContainer at offset AOffset of the text node ATextNode below it: AContainer keeps what
// lies before the split point, the returned clone of AContainer (detached, no ids yet) holds the
// rest on every level of the path, and ACaretText is the text node holding the text after the
// split point. ACaretText is null (and the clone empty) when ATextNode is not below AContainer.
// The first half's text changes through SetNodeText.
std::unique_ptr<THtmlNode> SplitBranchAt(THtmlDomDocument& ADoc, THtmlNode* AContainer, THtmlNode* ATextNode,
                                         int AOffset, THtmlNode*& ACaretText);
// The nearest ancestor-or-self "td" or "th"; null when a paragraph block comes first.
THtmlNode* FindEnclosingCell(THtmlNode* ANode);
// ACell is a "td" or "th" none of whose element children is a block (address … ul, 29 names).
bool CellHasOnlyInlineContent(const THtmlNode* ACell);
