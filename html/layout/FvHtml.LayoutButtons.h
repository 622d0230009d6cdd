#pragma once
// Call-to-action buttons of newsletter HTML: a painted link, a link in a small decorated one-cell
// table, a decorated table around a lone link, an element shown as a button, or a link with a
// percentage width around a button table. TryExtractButton finds such a button at a node or
// below it and gathers its surface (colours, border, radius, shadow, paddings, sizes and text
// properties of the link, its cell and its table) into one resolved style.
//
// Pure readings of the tree and the context's style sheet: nothing is cached, the DOM is not
// changed, nothing raises; the thread of the layout build. Recursion and walks are bounded by
// the tree's depth (the walker's own limit) and by the counts' limits.

#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;
class THtmlCssStylesheet;
struct THtmlLayoutBuildContext;

// AParentStyle is the resolved style of ANode's parent (a cell asking about itself passes its
// own style). On false AText and AHref are empty, AButtonStyle is the default style and
// AShrinksToContent false.
bool TryExtractButton(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, QString& AText,
                      QString& AHref, THtmlResolvedStyle& AButtonStyle, bool& AShrinksToContent);

// A button's label: ANode's text as a browser's innerText reads it (inline elements joined as
// they stand, block-level boxes and line breaks parting them, hidden elements left out), through
// StyledDisplayText with AStyle, ANode's own style.
QString ButtonLabelText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

// The tests and steps the extraction is made of, public for their tests.
bool HasFullBorder(const THtmlResolvedStyle& AStyle);
bool IsButtonTable(const THtmlNode* ATable);
bool HasDecorationHints(const THtmlNode* AElement);
bool FindDecoratedLinkCell(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, const THtmlNode*& ATable, const THtmlNode*& ACell,
                           THtmlResolvedStyle& ATableStyle, THtmlResolvedStyle& ACellStyle);
bool IsButtonLink(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, const THtmlResolvedStyle& AParentStyle,
                  THtmlCssStylesheet* ASheet);
bool ButtonTableHasNoWidth(const THtmlNode* ALink, THtmlCssStylesheet* ASheet);
bool ButtonTableHasDefiniteWidth(const THtmlNode* ALink, THtmlCssStylesheet* ASheet);
bool FindButtonTableInsideLink(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, const THtmlNode*& ATable, const THtmlNode*& ACell);
bool AllLinksTarget(const THtmlNode* ASubtree, const QString& AHref);

// Installs the extraction for the walker's button elements and the builder's button cells
// (SetHtmlLayoutButtonHook); the program does so while it starts and BuildHtmlLayout calls it
// again. Idempotent.
void InstallButtonLayoutHooks();
