#pragma once
// The HTML a table cell or a mail-builder block carries for nested layout: its children with the
// links that parsing split around a block put back together, only its outermost (styled)
// tables, or its children inside a copy of the element whose own box is reset. Written with
// the visible serialiser of layout, so hidden subtrees are left out and texts keep their
// source ids. Also the tests for small undecorated text tables, which callers take as text
// rather than as layout.
//
// Pure functions of the tree and the style services (child styles are resolved against the
// style passed, which is always the node's own resolved style; ASheet may be null). Results are
// owned by the caller; nothing raises; the layout thread only. Every walk is iterative and
// bounded, so no tree depth can exhaust the stack.

#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;
class THtmlCssStylesheet;

// The declarations that take the box away from an inherit-scope copy of an element.
inline constexpr const char16_t* kInheritScopeBoxReset =
    u"display:block;margin:0;padding:0;border:0;border-radius:0;box-shadow:none;background:none;background-image:none;"
    u"width:auto;min-width:0;max-width:none;height:auto;min-height:0;max-height:none;overflow:visible;position:static;"
    u"left:auto;top:auto;right:auto;bottom:auto;float:none;clear:none;";

// The visible HTML of ANode's children, trimmed. A block that directly follows an empty link
// (href set, no content) goes back inside that link, and an equal empty link right after the
// block is dropped. Empty for an absent node.
QString SerializeChildrenRejoiningLinks(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet);
// The visible HTML of the outermost tables below ANode that are not plain data tables, trimmed.
QString SerializeStyledTablesHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet);
// One of those outermost visible tables is a plain data table, which SerializeStyledTablesHtml
// leaves out.
bool StyledTablesHtmlLeavesOutTables(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet);
// The HTML of the outermost tables at or below ANode, the document's style sheet not applied, trimmed.
QString SerializeOuterTablesHtml(const THtmlNode* ANode);
// A small undecorated table of text (no images, at most one nested table, no layout attributes
// or box declarations on its parts).
bool IsPlainDataTable(const THtmlNode* ATable);
// A small undecorated one-column table of text (1 to 6 rows, at most one cell per row).
bool IsPlainTextColumnTable(const THtmlNode* ATable);
// ANode holds two or more text blocks (paragraphs, headings, lists, quotations) and one of them
// takes vertical margins or paddings from ASheet that its own defaults and attributes do not
// give it: markup that reads as undecorated is spaced by the sheet between its blocks, which
// runs lose (a lone block's outer space the cell keeps). With ADefaultsCount any vertical margin
// counts, the defaults' too. Divisions holding text are text blocks too, spaced by their own
// vertical padding, sheet or not; the margins need a sheet unless defaults count. Looks at most
// 160 elements deep. A text block bounded to a percent of its parent's width, or padded or
// margined at its sides, counts alone, and so does a block box of a set height, min-height or
// max-height holding no picture, outside the tables below.
// With AListsCount a list indented from the cell's edge or hanging its markers counts alone too.
bool TextBlocksSpacedApart(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet,
                           bool ADefaultsCount = false, bool AListsCount = true);
// ANode's children (links rejoined) inside a copy of ANode without its style attribute, marked
// data-htmlviewer-scope="1" and carrying the box reset; the children's HTML alone when ANode is
// not an element or they serialise to nothing.
QString SerializeInheritScopeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet);

// AInner (ANode's children written alone) inside bare copies of ANode (with AWithNode) and its
// ancestors up to the nearest table part, when a sheet rule reaches one of ANode's descendants
// through other elements (".col3 p"); the copies keep tag and attributes and lose their box.
QString WrapInContextShellsHtml(const THtmlNode* ANode, THtmlCssStylesheet* ASheet, const QString& AInner, bool AWithNode);

// Installs the cell HTML producers above into the builder (styled tables, outer tables, links
// rejoined); BuildHtmlLayout calls it once before its first build. Idempotent.
void InstallCellHtmlHooks();
