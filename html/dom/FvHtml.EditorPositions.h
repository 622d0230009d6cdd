#pragma once
// Editor positions and ranges over a THtmlDomDocument. A position is a node id (0 names no node)
// and an offset: UTF-16 code units in a text node, 0 (before) or 1 (after) at an atom, a child
// index in an element or the root. A caret position lies in a text node or at an atom. The
// editing operations take positions the caller read off the rendered page, so every one of them
// is checked here before any change; the safe-address tests are the only place that decides
// which link targets and image sources the editor writes.
// Nothing here changes a document or raises; a document is used by one thread at a time, the
// URL tests are pure and may run on any thread. Returned nodes are borrowed from the document.

#include "html/dom/FvHtml.Dom.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// "br", "hr", "picture", and "img" unless its parent is a "picture": one caret step wide, with
// no caret positions inside. False for null and for non-elements.
bool IsEditableAtomNode(const THtmlNode* ANode);
// Elements that caret searches never enter: head, style, script, title, meta, link, base,
// template, and any element whose "contenteditable" is "false".
bool IsNonEditableContainer(const THtmlNode* ANode);
// Appends ANode and the text nodes below it (empty ones included) in document order; comments,
// declarations and raw text are not entered.
void CollectTextNodes(THtmlNode* ANode, std::vector<THtmlNode*>& AList);
// The first (last) text node or atom at or below ANode, not entering non-editable containers,
// comments, declarations or raw text; null when there is none.
THtmlNode* FirstCaretNode(THtmlNode* ANode);
THtmlNode* LastCaretNode(THtmlNode* ANode);

// The text nodes of the whole document in document order.
std::vector<THtmlNode*> EditableTextNodes(const THtmlDomDocument& ADoc);
// The 0-based index of the text node ANodeId among the document's non-empty text nodes; -1 for
// 0, for an unknown id, for a node that is not text and for an empty text.
int EditableTextNodeLogicalIndex(const THtmlDomDocument& ADoc, uint64_t ANodeId);

// Moves a position onto the nearest caret position (the first caret node after it, else the
// last one before it, widening outwards). False when the position is invalid or the document
// has no caret position around it.
bool NormalizeEditorPosition(THtmlDomDocument& ADoc, uint64_t ANodeId, int AOffset, THtmlNode*& ANode, int& AOutOffset);
// Both ends normalised, not reordered; all four results 0 on failure.
bool NormalizeEditorRangeById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                              int AEndOffset, uint64_t& ANormalizedStartNodeId, int& ANormalizedStartOffset,
                              uint64_t& ANormalizedEndNodeId, int& ANormalizedEndOffset);
// Puts two text positions of ADoc into document order (swapping nodes and offsets together).
// False, with nothing changed, unless both are attached text nodes with offsets inside them.
bool OrderTextRange(const THtmlDomDocument& ADoc, THtmlNode*& AStartNode, int& AStartOffset, THtmlNode*& AEndNode,
                    int& AEndOffset);

// The lower-case scheme of AUrl, empty for a relative address. False when AUrl holds a
// character at or below U+0020 or starts with ":".
bool TryGetUrlScheme(QStringView AUrl, QString& AScheme);
// Relative addresses and http, https, mailto, tel, ftp, sms.
bool IsSafeLinkUrl(QStringView AUrl);
// Relative addresses, http, https, cid, file, and base64 data addresses of eight image types.
bool IsSafeImageUrl(QStringView AUrl);
