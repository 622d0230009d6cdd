#pragma once
// Lists over an editor range: the kind of list the range lies in, switching lists on, off and
// between bulleted and numbered, marker styles and start numbers. Switching on turns paragraphs
// into list items and keeps each one's tag in "data-omb-editor-list-source-tag" so switching
// off restores it; a list that the range covers only in part is split, and the numbering of
// the items behind the split continues through "value" attributes.
// The targets of a range are, for every text node of it that is not blank, its nearest "li"
// or else its paragraph target (p, div, li, blockquote, pre, h1-h6, td, th, dd, dt).
// Every operation resets its out values first. A False result leaves the document (ToHtml,
// Revision) unchanged; nothing raises; one thread at a time. No recursion; the work is linear
// in the document (only lists standing directly in a list that is switched too are placed one
// by one). Returned nodes are borrowed from the document.

#include "html/dom/FvHtml.Dom.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

enum THtmlEditorListKind { helkNone, helkBullet, helkNumbered, helkMixed };

enum THtmlEditorListStyle {
  helsAutomatic,  // no declaration of its own
  helsDisc,
  helsCircle,
  helsSquare,
  helsDecimal,
  helsDecimalLeadingZero,
  helsLowerAlpha,
  helsUpperAlpha,
  helsLowerRoman,
  helsUpperRoman,
  helsNone,
  helsMixed,  // query result only
};

// The kind of the first target, helkMixed once another differs; False without targets.
bool QueryListKindById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                       int AEndOffset, THtmlEditorListKind& AListKind);
// Bullets (helkBullet) or numbers (helkNumbered): switches the targets off when all of them
// are items of lists of that kind, else turns them into items of that kind. Refused, before any
// change, for other kinds, nested targets, items outside a list, blocks directly in a list and
// selected items of one list that are not one unbroken run.
bool ToggleListById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset, THtmlEditorListKind AListKind);
// The marker style of the target items, helsMixed when they differ; False when a target is no
// list item.
bool QueryListStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                        int AEndOffset, THtmlEditorListStyle& AListStyle);
// Sets "list-style-type" on every target item (helsAutomatic removes it and the "type"
// attribute), switching the list to the kind the style needs first.
bool SetListStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                      int AEndOffset, THtmlEditorListStyle AListStyle);
// The first number of the one "ol" whose items the targets are ("start", else 1 or, reversed,
// the item count).
bool QueryOrderedListStartById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, int& AStart, bool& AExplicit, bool& AReversed);
// Writes "start" (-1000000..1000000) on that list; False when it already has that start.
bool SetOrderedListStartById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, int AStart);

// The targets of a range (borrowed, first-seen order); False when the range is not a text range,
// a non-blank text has no target, one target holds another, or there is none.
bool CollectListTargets(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                        int AEndOffset, std::vector<THtmlNode*>& ATargets);
// p, div, blockquote, pre, h1-h6, li, td, th, dd, dt.
bool IsListableBlock(const THtmlNode* ANode);
// helkBullet for an "li" in a "ul", helkNumbered in an "ol", else helkNone.
THtmlEditorListKind ListItemKind(const THtmlNode* ANode);
// A "list-style-type" keyword (trimmed, any case; lower-latin and upper-latin too).
bool ParseListStyleType(QStringView AText, THtmlEditorListStyle& AStyle);
// ANode's "type" attribute read as a "ul" (disc, circle, square) or else an "ol" would read it
// (1, a, A, i, I by the first character).
bool ListStyleFromTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlEditorListStyle& AStyle);
// The item's style, its type, the list's style, the list's type, else helsAutomatic.
THtmlEditorListStyle ListItemStyle(const THtmlNode* AItem);
// The keyword written for a style; empty for helsAutomatic and helsMixed.
QString ListStyleKeyword(THtmlEditorListStyle AStyle);
// A direct child is an element that must not stand in a "p" (address … ul, 25 names).
bool HasListBlockChild(const THtmlNode* ANode);
// Renames an item to its source tag (when restorable), else "div" or "p"; drops the source tag.
void ConvertItemToBlock(THtmlNode* AItem);

// The number an "ol" shows for one of its "li" children ("start", "reversed", "value");
// False for anything else.
bool ListItemOrdinal(const THtmlNode* AList, const THtmlNode* AItem, int& ANumber);
// Gives AItem the "value" ANumber (SyntaxModified) unless it already has it; the calling
// operation's MarkModified ends the edit.
void SetListItemValue(THtmlDomDocument& ADoc, THtmlNode* AItem, int ANumber);
