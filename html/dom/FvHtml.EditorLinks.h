#pragma once
// Hyperlinks of a text range: read, check, set and remove the "a" element (with "href" and
// optionally "title") over text positions given by node id and UTF-16 offset. Setting over
// unlinked text wraps every non-empty text slice in its own new "a"; at a caret it inserts a
// new link showing its address; over the text of one link it updates that link's attributes.
// Removing unwraps every whole "a" the range touches. Addresses are checked with IsSafeLinkUrl.
// Every out value is reset on entry. A False result leaves the document (ToHtml, Revision)
// unchanged; nothing raises; one thread at a time. Returned nodes are borrowed from ADoc.

#include "html/dom/FvHtml.Dom.h"

#include <QString>

#include <cstdint>

// True when the caret, or every non-empty slice of the range, lies in an "a" with a non-empty
// address, all of them the same link (equal address, and equal title or both without one).
bool QueryLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                   int AEndOffset, QString& AHref, QString& ATitle, bool& ATitleExplicit);
// True when SetLinkById may act on the range: a caret in a text node with a parent, a range of
// unlinked text only, or a range inside one link.
bool CanSetLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset);
// True when the document changed; the out values then give the range of the linked text.
// AUseTitle False drops any title; True with an empty ATitle drops it too.
bool SetLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
                 const QString& AHref, const QString& ATitle, bool AUseTitle, THtmlNode*& ALinkedStartNode,
                 int& ALinkedStartOffset, THtmlNode*& ALinkedEndNode, int& ALinkedEndOffset);
// True when links were removed; the out values give the (unchanged) range.
bool RemoveLinkById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset, THtmlNode*& AUnlinkedStartNode, int& AUnlinkedStartOffset,
                    THtmlNode*& AUnlinkedEndNode, int& AUnlinkedEndOffset);
