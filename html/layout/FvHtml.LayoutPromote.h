#pragma once
// Promoted containers: a card, banner or small layout packed into one table or one wrapper
// cell stays whole as one container block instead of falling apart into unrelated rows and
// paragraphs. IsPromotableContainer says whether a candidate of the walk is to stay whole;
// BuildPromotedContainerSource writes its HTML for container acceptance, marking a promoted
// table so that it is never promoted again when it shows up inside its own nested HTML.
//
// Pure apart from the style caches and the thread's regular-expression pool; ASheet may be
// null; nothing raises; the thread of the layout build. Every count saturates at its limit.

#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;
class THtmlCssStylesheet;
struct THtmlLayoutHookCall;

// The attribute a promoted table's opening tag carries.
inline constexpr const char16_t* kPromotedContainerMarker = u"data-htmlviewer-promoted-container-source";

// A small container that is none of: already promoted, holding an image of unknown width, a
// plain wrapper cell or card table, banded without a background, a multi-column layout, a text
// article, a builder column grid, a decorated text-only box, a large tree.
bool IsPromotableContainer(const THtmlNode* ANode, THtmlCssStylesheet* ASheet);
// The HTML of a promotable ANode (AStyle its resolved style): a table (or an element holding
// table parts) as its visible outer HTML with the marker after "<table", full width when the
// table is sized; anything else as its children with split links rejoined. Empty for null.
QString BuildPromotedContainerSource(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// The opening table tag of AHtml with width="100%" and without a width declaration; any other
// text unchanged. Applying it twice gives the same text.
QString ForceFullWidthTableTag(const QString& AHtml);
// A direct child that is a row group, row, cell, caption, colgroup or col.
bool HasTableStructureChild(const THtmlNode* ANode);
// An img below ANode with neither a width attribute nor an inline width declaration.
bool HasImageWithoutWidth(const THtmlNode* ANode);

// Evidence that a wrapper table packs a card or a small layout worth keeping whole: a builder
// column class on the table or its sole cell (with AWrapperClasses also "container", "wrapper",
// "content", "tableblock" classes and "section" ids), or a box of its own (a width short of the
// line, a maximum width, paint, border or padding on the table or that cell) around nested
// tables. Without it the ordinary walk keeps its rows, cells and centring
// look-through, which browsers lay out alike. ATableStyle is the table's resolved style.
bool HasPromotionEvidence(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet, bool AWrapperClasses);

// ---- Walker recognisers ----
// Each answers true when it took the element over (a container block appended).

// A one-cell table whose promotable cell becomes one container with the table's box folded in;
// a lone link that reads as a button becomes one button block (shrunk to its label in a framed
// table without a width), unless its cell is sized: the builder's button cell keeps that one.
bool PromoteUnwrappableCellTable(THtmlLayoutHookCall& ACall);
// A promotable single-column wrapper table becomes one container carrying its marked source.
bool PromoteSingleColumnWrapper(THtmlLayoutHookCall& ACall);
// A promotable positioned box or builder section becomes one container; a one-cell section
// table gives the container its width and fills it. A box with an absolutely positioned
// descendant is left to the walk, which places that child against it.
bool PromoteSectionContainer(THtmlLayoutHookCall& ACall);
// A div-like box with one element child held off the sides by 0-160 px margins around a table:
// forced boxing (an indented flow without a table keeps its inset blocks).
bool BoxSideMarginWrapper(THtmlLayoutHookCall& ACall);

// Installs the walk of a promoted one-cell table met again in nested HTML and the four
// recognisers above. The container installer calls it. Idempotent.
void InstallPromotedContainerHooks();
