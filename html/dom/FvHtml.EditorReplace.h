#pragma once
// Text in place of what an editor range covers: a range on one atom, or any range across text
// nodes, atoms, paragraph blocks, structural containers and table cells; an empty replacement
// deletes the range. The tree is cut and joined so that it stays editable, and the caret after
// the inserted text is returned. Text put into an empty block's placeholder takes the
// placeholder's place. A False result leaves the document (ToHtml, Revision) unchanged, also
// when a covered atom would leave no caret; nothing raises; one thread at a time. Returned nodes
// are borrowed from ADoc. Work grows with the size of the document (the range is ordered over
// it); no recursion, so no nesting depth can exhaust the stack.

#include "html/dom/FvHtml.Dom.h"

#include <QString>

#include <cstdint>

bool ReplaceObjectRangeById(THtmlDomDocument& ADoc, uint64_t ANodeId, int AStartOffset, int AEndOffset,
                            const QString& AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset);
bool ReplaceEditorRangeById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                            int AEndOffset, const QString& AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset);

// Typed text in AText (a text inside placeholder spans) leaves the placeholders: each enclosing
// placeholder span is unwrapped, or, when it holds more, loses its marks and its own U+00A0.
// The scaffold marks above go too. Flags what it changes; does not flag the document.
void DissolvePlaceholderSpans(THtmlNode* AText);
