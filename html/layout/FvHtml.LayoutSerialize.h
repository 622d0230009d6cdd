#pragma once
// The visible serialiser of layout: writes a subtree back as HTML without the elements whose
// display computes to none, each text behind a comment carrying its source id, so a rewrite or
// a nested fragment parsed again still names the nodes it came from. Reads the tree and the
// style sheet's caches only; one thread at a time per tree; nothing raises.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;

// True when ACell (a td or th) is made a plain block or a list item by its rules or style
// attribute, which the cascade overrides with the table-cell display of its tag.
bool HtmlCellDeclaredAsBlock(const THtmlNode* ACell, THtmlCssStylesheet* ASheet);
// "<", the tag name as stored, the attributes (values escaped, quotes included), ">"; empty for
// a node that is not an element.
QString NodeOpenTagHtml(const THtmlNode* ANode);
// "</", the tag name, ">" for every element, void ones included; empty otherwise.
QString NodeCloseTagHtml(const THtmlNode* ANode);
// The visible outer HTML of ANode (its style resolved against AParentStyle) appended to AOut:
// nothing for a subtree whose display computes to none; text behind its source-id comment.
void AppendVisibleNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                           QString& AOut);
// The children of ANode in document order, trimmed, leaving out every element whose style
// (resolved against ANodeStyle down the tree) has display none, with its subtree. Text is
// written as stored, each text node behind a comment that carries its source id.
QString SerializeVisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle,
                                     THtmlCssStylesheet* AStylesheet);
