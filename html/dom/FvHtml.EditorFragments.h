#pragma once
// HTML fragments between a THtmlDomDocument and the clipboard: the part of the document an
// editor range covers written as HTML (what the viewer's copy puts on the clipboard), and pasted
// HTML cleaned of scripts, event handlers, unsafe addresses and active style, then put in place
// of an editor range. Pasted nodes get ids no other node of the document holds.
// Nothing raises for bad input; the serialisation never changes the document (it may run on a
// document parsed for that one call); a False paste leaves the document (ToHtml, Revision)
// unchanged. One thread at a time per document. Returned nodes are borrowed from ADoc.

#include "html/dom/FvHtml.Dom.h"

#include <QString>
#include <QStringView>

#include <cstdint>

// address, article, aside, blockquote, center, dd, div, dl, dt, fieldset, figcaption, figure,
// footer, form, h1-h6, header, hr, li, main, nav, ol, p, pre, section, table, ul (ASCII case
// ignored). Null and non-elements are inline.
bool IsBlockElementNode(const THtmlNode* ANode);

// The range (normalised like every editor range, ends in document order) copied with its
// cut text, its atoms whole and the elements around it, written in the plain form. The copy is
// rooted at the lowest node holding both ends (for a range inside one text node: the text with
// the inline elements around it); with APreserveContainer False an outer block element of the
// copy is left out. AHtmlFragment is cleared first; True exactly when it is not empty. Work is
// bounded by the range and the depth of its ends, not by the document.
bool SerializeEditorRangeFragmentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                      uint64_t AEndNodeId, int AEndOffset, QString& AHtmlFragment,
                                      bool APreserveContainer);

// Parses AHtmlFragment as the content of a "div", sanitises it and puts it in place of the range:
// inline content into the caret's text, blocks between the two halves of the caret's paragraph
// (paragraphs become list items inside a list). The caret after the pasted content is returned;
// True exactly when the document changed and a caret resulted.
bool ReplaceEditorRangeWithHtmlFragmentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                            uint64_t AEndNodeId, int AEndOffset, const QString& AHtmlFragment,
                                            THtmlNode*& ACaretNode, int& ACaretOffset);

// Cleans ANode and its subtree in place (iteratively): comments, declarations and raw text go;
// script, style, frames, form controls, head and meta elements go with their content; event
// handlers, unsafe href/src, active attributes, the editor's own bookkeeping attributes and
// styles that can run code or fetch go; a tag name with ":" becomes "span". Every node left is
// marked SyntaxModified. Null is ignored.
void SanitizeFragmentNode(THtmlNode* ANode);

// The text the style check scans: comments and white space removed, CSS escapes decoded, ASCII
// lower case.
QString NormalizeStyleForCheck(QStringView AStyle);
