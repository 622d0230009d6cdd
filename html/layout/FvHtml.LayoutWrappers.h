#pragma once
// Wrappers of mail-builder HTML whose only work is to centre the content, give it a width,
// colour a band behind it or mark a builder column: one-cell and one-column tables, and
// center, section, article or div elements around tables. The walk may look through such a
// wrapper, walking its content in its place with the wrapper's box folded into the content's
// style (MergeWrapperStyle); these tests say when, and the backdrop test guards the folding of
// a coloured band.
//
// Styles passed in are the resolved style of the node passed; child styles are resolved on
// demand through ASheet (may be null). Pure apart from the style caches; nothing raises; the
// thread of the layout build. Walks up the tree stop at the body or after a few wrappers, walks
// down saturate at their limits.

#include "html/css/FvHtml.CssStyle.h"

class THtmlNode;
class THtmlCssStylesheet;

// AOut = AInner with the wrapper AOuter folded in: the content keeps what it sets itself and
// takes the wrapper's paint, size and sides where it has none; margins add up, opacity and
// scales multiply; a width taken from the wrapper makes the content border-box sized.
void MergeWrapperStyle(THtmlResolvedStyle& AOut, const THtmlResolvedStyle& AOuter, const THtmlResolvedStyle& AInner);
// Makes a content-box style a border-box one of the same size: its heights take its padding and
// border (top and bottom) in. A border-box style stays as it is.
void MakeBorderBoxSized(THtmlResolvedStyle& AStyle);
// The background colour the nearest coloured wrapper ancestor paints behind ANode; 0 when none
// or when that ancestor is rounded (a card, not a backdrop).
TAlphaColor InheritedBackdropColor(const THtmlNode* ANode, THtmlCssStylesheet* ASheet);

// A one-cell table whose cell may stand in its place (a nested table, a builder column, or a
// presentation table). ACell is the single cell as TrySingleCellTable reports it (possibly set
// on false); ACellStyle is the cell's style with ATableStyle as parent, meaningful on true.
bool IsUnwrappableCellTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet,
                            const THtmlNode*& ACell, THtmlResolvedStyle& ACellStyle);
// A one-column table that only wraps content (no multi-column layout, button, styled article,
// or banded rows), small enough to become one container.
bool IsSingleColumnWrapperTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet);
// The centring one-cell presentation table around a card or a nested table that paints nothing
// itself: true with its cell and the table's style merged into the cell's (an outer centring
// that does not reach the content's text).
bool TryUnwrapCenteringTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet,
                             const THtmlNode*& ACell, THtmlResolvedStyle& AMergedStyle);
// A center, div, section or article around tables that neither paints nor sizes anything (or a
// builder row or column div shown as a table).
bool IsPassThroughSectionWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);

// Supporting tests.
bool HasInheritScopeAncestor(const THtmlNode* ANode);
bool IsCenteredMediaCardTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet);
// Text children with text and elements other than script, style, meta and link; stops at 2.
int CountContentChildren(const THtmlNode* ANode);
// At most four one-child wrappers (center, or div, section, article, font) below body or html.
bool IsBodyLevelTable(const THtmlNode* ATable);
// Exactly one visible child, a table, and no text beside it.
bool IsTableOnlyWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

struct THtmlLayoutHookCall;
// A padded div, center, section or article around tables whose HTML was too long for one
// container, painting nothing and without side padding: a spacer for its top padding, its
// children walked in its place, a spacer for its bottom padding.
bool SplitLargePaddedWrapper(THtmlLayoutHookCall& ACall);

// Installs the centring-table, large-padded and pass-through recognisers into the walk; BuildHtmlLayout calls
// it once before its first build. Idempotent.
void InstallWrapperLayoutHooks();
