#pragma once
// Deletion of one step at a caret: a grapheme cluster, a tab span, a line break, an atom, an
// empty paragraph block or the boundary between two sibling paragraph blocks, backwards
// (Backspace) or forwards (Delete). A selection is deleted by ReplaceEditorRangeById with an
// empty text instead. A False result leaves the document (ToHtml, Revision) unchanged; nothing
// raises; one thread at a time. Returned nodes are borrowed from ADoc.

#include "html/dom/FvHtml.Dom.h"

#include <cstdint>

// ANodeId must name an attached text node and 0 <= ATextOffset <= its length. True when
// something was deleted; the out values (reset on entry) then give the caret.
bool DeleteAtById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
                  int& ACaretOffset);

// The grapheme cluster (0-based start, end) that a deletion at AOffset removes: backwards the one
// with start < AOffset <= end, forwards the one with start <= AOffset < end. False at the edge.
bool DeletionClusterAt(QStringView AText, int AOffset, bool ABackwards, int& AStart, int& AEnd);

// Removes the placeholder spans below ANode that hold nothing but blank text; one that came to
// hold real text or atoms loses its placeholder marks and its own U+00A0 instead, so its content
// stays and shows.
// Flags the parents it changes; does not flag the document.
void ClearPlaceholderSpans(THtmlNode* ANode);
