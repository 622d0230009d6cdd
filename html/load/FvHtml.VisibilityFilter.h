#pragma once
// The viewport visibility filter: rewrites a prepared document so that only what the style
// cascade shows at a viewport width is left. The document is parsed, its style sheet built for
// that width, and the body re-serialised without the subtrees whose display computes to none
// (media queries included). Whenever the filter cannot do its work it returns its input. Also
// the tag search and the small serialisers it writes the document with. Pure: any thread.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;

// Depth-first, pre-order: the first element named ATagName (ASCII case ignored), or null.
const THtmlNode* FindElementByTag(const THtmlNode* ARoot, QStringView ATagName);

// "<", the tag name as stored, the attributes (values escaped, quotes included), ">"; empty for
// a node that is not an element.
QString NodeOpenTagHtml(const THtmlNode* ANode);
// "</", the tag name, ">" for every element, void ones included; empty otherwise.
QString NodeCloseTagHtml(const THtmlNode* ANode);
// The children of ANode in document order, trimmed, leaving out every element whose style
// (resolved against ANodeStyle down the tree) has display none, with its subtree. Text is
// written as stored, each text node behind a comment that carries its source id.
QString SerializeVisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle,
                                     THtmlCssStylesheet* AStylesheet);

QString ApplyViewportVisibilityFilter(const QString& AHtml, float AWidth);
