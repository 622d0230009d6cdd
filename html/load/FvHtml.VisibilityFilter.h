#pragma once
// The viewport visibility filter: rewrites a prepared document so that only what the style
// cascade shows at a viewport width is left. The document is parsed, its style sheet built for
// that width, and the body re-serialised without the subtrees whose display computes to none
// (media queries included). Whenever the filter cannot do its work it returns its input. Also
// the tag search; the serialisers it writes the document with are layout's. Pure: any thread.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutSerialize.h"

#include <QString>

#include <memory>

// Depth-first, pre-order: the first element named ATagName (ASCII case ignored), or null.
const THtmlNode* FindElementByTag(const THtmlNode* ARoot, QStringView ATagName);

QString ApplyViewportVisibilityFilter(const QString& AHtml, float AWidth);

// The same text, and beside it the tree a lean parse of that text gives (ParseHtmlTree), made
// from the filter's own tree instead of a second parse; null whenever the written text might
// not read back as built (then parse the text). With the tree goes the sheet the filter resolved
// its styles with, its style cache warm for the layout of that tree (BuildHtmlLayout's AWarmSheet).
struct THtmlFilteredDocument {
  QString Html;
  std::unique_ptr<THtmlNode> Tree;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
};
THtmlFilteredDocument ApplyViewportVisibilityFilterWithTree(const QString& AHtml, float AWidth);
