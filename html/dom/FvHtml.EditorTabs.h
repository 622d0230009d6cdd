#pragma once
// Tabs: tab spans in text, the structural Tab of list items and table cells, caret anchors.
// A tab span is <span data-omb-editor-tab="1" data-omb-tab-… style="white-space:pre;…">TAB</span>;
// its tab stop lives in the data attributes, which the layout reads.
// A False result leaves the document (ToHtml, Revision) unchanged; nothing raises; one thread at
// a time. Every out value is reset on entry; returned nodes are borrowed from ADoc. Work grows
// with the size of the document (EnsureEditorCaretAnchors) or of the list or table around the
// caret; no recursion.

#include "html/dom/FvHtml.Dom.h"

#include <cstdint>

enum THtmlEditorTabAlignment : uint8_t { hetaLeft, hetaCenter, hetaRight, hetaDecimal };
enum THtmlEditorTabLeader : uint8_t { hetlNone, hetlDots, hetlDashes, hetlUnderline, hetlMiddleDot };

// The default tab interval in CSS pixels, written on every tab span.
constexpr int kEditorTabIntervalPx = 48;

// A tab span at a text position (the text is split around it); APositionPx (capped at 100000)
// is written only from 8 px on. Refused inside list items and table cells, where Tab is
// structural. The caret is the text after the span, or a new placeholder when there is none.
bool InsertTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, float APositionPx,
                   THtmlEditorTabAlignment AAlignment, THtmlEditorTabLeader ALeader, THtmlNode*& ACaretNode,
                   int& ACaretOffset);
bool InsertTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, float APositionPx,
                   THtmlEditorTabAlignment AAlignment, THtmlNode*& ACaretNode, int& ACaretOffset);
bool InsertDefaultTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, THtmlNode*& ACaretNode,
                          int& ACaretOffset);

// Tab or Shift+Tab in a list item (indent, outdent) or a table cell (next or previous cell; Tab
// in the last cell adds a row). Indent and outdent keep the order of the text: an outdented
// item takes the items after it along, nested in it. True when the key was handled (the caret
// then stays where it was, or goes to the cell); ADocumentChanged tells whether the tree changed.
bool HandleStructuralTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, bool ABackwards,
                             THtmlNode*& ACaretNode, int& ACaretOffset, bool& ADocumentChanged);

// A tab span is one unit: a text position inside one (ATextNode, AOffset) becomes the position
// before the span (offset 0) or after it (any other offset), in the text right beside it or
// else in a new empty text node put there (the caller gives it an id). Positions outside tab
// spans are left as they are. True when the tree changed.
bool MoveCaretOutOfTabSpan(THtmlNode*& ATextNode, int& AOffset);

// Gives every empty caret block (p, div, li, td, …) a placeholder and every empty list, table
// part, body and document a scaffold chain ending in one; non-editable containers are left
// alone. Returns the number of anchors added.
int EnsureEditorCaretAnchors(THtmlDomDocument& ADoc);
