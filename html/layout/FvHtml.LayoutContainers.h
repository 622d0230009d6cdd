#pragma once
// Container blocks of newsletter markup: the tests that single out section containers and
// div-like boxes, the acceptance chain that decides whether such a box is laid out as one
// container block carrying its own HTML, and the banded-table test both use.
//
// The tests read the tree, inline style text and the resolved styles passed in (child styles
// are resolved on demand through ASheet, which may be null); an absent node answers false or 0.
// Every walk is iterative and every count saturates at its limit. Nothing raises. They run on
// the thread of the layout build that calls them; the acceptance appends to that build only.

#include "html/css/FvHtml.CssStyle.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QString>


class THtmlNode;
class THtmlCssStylesheet;
struct THtmlLayoutBuildContext;
struct THtmlLayoutHookCall;

// ---- Section and nested-container tests ----

// A relatively positioned container with children, or a mail-builder section that is decorated,
// positioned, centred or holds a table.
bool IsSectionLayoutContainer(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// Headings, lists, tables, builder blocks, or enough text blocks, wrappers and images below.
bool HasStructuredContent(const THtmlNode* ANode);
// A div, center, section or article whose content goes to container acceptance as nested HTML.
bool IsNestedContainerCandidate(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
bool ContainsTableSelfOrDescendant(const THtmlNode* ANode);
// The style attribute declares AProperty with a value that paints (not none, transparent, a
// global keyword or empty).
bool StyleDeclaresVisibleValue(const THtmlNode* ANode, const QString& AProperty);
// ANode and its descendants carrying a class or an id, saturating at ALimit.
int CountClassedElements(const THtmlNode* ANode, int ALimit);
// Element children other than style and script that are not hidden.
int CountVisibleChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
bool HasSingleVisibleTableChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

// ---- Container acceptance ----

// Appends one mlbContainer block carrying AHtml (trimmed) and the box styling of AStyle to the
// build, flushing the pending paragraph first; false (nothing appended) when the container is
// rejected. ANode may be null (only the text tests apply). AForce skips the heuristic
// rejections. Rejections and the acceptance of traced containers write a "MAILHTML" line
// through ComponentLog.
bool TryAddContainerBlock(THtmlLayoutBuildContext& AContext, const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASection,
                          const QString& AHtml, const THtmlNode* ANode, bool AForce);
// Builder rows and columns, heroes and banners, and elements with a background of their own:
// the containers whose decisions are logged.
bool IsContainerTraceFocus(const THtmlNode* ANode);
// As many opening as closing a tags (always true without any "<a").
bool HasBalancedAnchors(const QString& AHtml);
int CountClassOrIdCarriers(const THtmlNode* ANode, int ALimit);
int CountStyleCarriers(const THtmlNode* ANode, int ALimit);
// The nearest single-column table among ANode and its ancestors that is banded or a styled
// article; null when none.
const THtmlNode* EnclosingStyledColumnTable(const THtmlNode* ANode);
bool IsSoleCellOfRow(const THtmlNode* ANode);
// A table whose attributes say it only lays out (role, cellpadding/cellspacing/align, or a
// width with border 0).
bool HasLayoutTableAttributes(const THtmlNode* ATable);
// The first table below ANode in pre-order, null when none.
const THtmlNode* FindFirstDescendantTable(const THtmlNode* ANode);
// Plain flowing text that the paragraph flow renders better than a box.
bool IsFlowTextContainer(const THtmlNode* ANode);
bool CreatesStackingContext(const THtmlResolvedStyle& AStyle);
// The largest positive z-index of a positioned descendant not held by a stacking context
// in between; 0 when none or when the container is a stacking context itself.
int MaxEscapingZIndex(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

// ---- Banded tables ----

// Descendants whose class-id text (class, one blank, id; trimmed, lower case) contains
// AFragment (lower case), saturating at ALimit.
int CountClassOrIdMatches(const THtmlNode* ANode, const QString& AFragment, int ALimit);
// The height attribute, else an inline height declaration, in px; true when above 0.
bool TryGetDeclaredHeight(const THtmlNode* ANode, float& AHeight);
// A row or cell at most 4.5 px high that paints a colour or a border.
bool IsThinRuleRow(const THtmlNode* ANode);
// Three or more rows with two decorated rows, three decorated cells or a thin rule among them.
bool IsBandedTable(const THtmlNode* ANode);

// ---- Walker hooks ----

// An absolutely positioned element below ANode (AStyle its resolved style), within a budget of
// 256 elements beyond which the answer is yes: such a child is placed by its own geometry
// against the box, which a nested document would lose.
bool HasAbsoluteDescendant(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

// The nested-container recogniser: a div-like candidate holding a table or a picture goes to
// acceptance with its children's HTML (inside a scope copy when it paints a background), and so
// does one painting a plain colour or border round headings, paragraphs and lists; other boxes
// of text blocks, a wrapper that paints and sizes nothing and a box with absolute children are
// left to the walk.
bool BoxNestedContainer(THtmlLayoutHookCall& ACall);

// Installs the container recognisers at their points of the walk; BuildHtmlLayout calls it once
// before its first build. Idempotent.
void InstallContainerLayoutHooks();
