#pragma once
// The questions the builder asks about one table cell before it chooses how the cell is drawn
// (runs, nested HTML, one image, button chrome or a spacer): what lies beside its tables,
// whether anything besides images is there, which boxes take space without text, whether the
// cell is a call-to-action button, a mail-builder column or a spacer, and whether its text
// blocks agree on one alignment. Read-only walks of the tree; child styles are resolved on
// demand against the style the caller passes, through ASheet (may be null). An absent node
// answers false or 0. Nothing raises; one thread at a time per tree.

#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;
class THtmlCssStylesheet;

// ---- What a cell holds ----

// Something other than table structure and head elements is visible among the cell's children:
// loose text, an image or an element with text. AStyle is the cell's resolved style.
bool HasContentBesideTables(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// As above, but image-only children and image elements do not count, spacer boxes do.
bool HasNonImageContent(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// An "img" or "picture" element at any depth below ANode.
bool HasImageDescendant(const THtmlNode* ANode);
// A one-cell table around one image with at most a little loose text.
bool IsSingleImageTable(const THtmlNode* ATable);
// ANode shows images and nothing else; AStyle is its own resolved style.
bool IsImageOnlyContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// A box that takes visible space without text (rule, border, padding, height, background, or a
// div/p/center holding a no-break space or a line break); AStyle is its own resolved style.
bool IsSpacerBox(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

// ---- Builder cell tests ----

// The cell holds one link (or, in a button container spanning its tables, two to one target)
// and nothing else; ASpaceAbove/ASpaceBelow are the blank lines measured before and after it.
bool IsButtonCell(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet, float& ASpaceAbove,
                  float& ASpaceBelow);
// Links with a non-blank href in the subtree, until one differs from the first (ASCII case
// ignored); true when at least one was counted and none differed.
bool CollectLinkTarget(const THtmlNode* ANode, THtmlCssStylesheet* ASheet, int& ACount, bool& AHasPercentWidth);
// The text of the text nodes not inside an "a" element, concatenated.
QString TextOutsideLinks(const THtmlNode* ANode);
// Raises ASpaceAbove (before the first link) or ASpaceBelow (after it) to the line height of
// each no-break-space text and each "br" met.
void MeasureSpacerLines(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, bool& AAfterLink,
                        float& ASpaceAbove, float& ASpaceBelow);
// A button-container class or id on ANode or one of its 11 nearest ancestors.
bool InButtonContainer(const THtmlNode* ANode);
// The cell and its enclosing cells each span the widest row of their tables (16 levels at most).
bool SpansFullWidthChain(const THtmlNode* ACell);
// An MJML or Unlayer column class or id in the subtree.
bool HasBuilderColumnClass(const THtmlNode* ANode);
// The text blocks of the cell that have content of their own agree on one alignment.
bool UniformBlockAlignment(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet,
                           THtmlTextAlign& AAlign);
// The first links to AHref (every link when AHref is blank) paint a background of their own.
bool LinkHasOwnSurface(const THtmlNode* ANode, const QString& AHref, THtmlCssStylesheet* ASheet);
// A "rio-spacer" cell without text or media: AHeight is the tallest declared height of its
// visible descendants; true when above 0.
bool SpacerCellHeight(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet, float& AHeight);
// The first image of a text-less cell: its own alignment (a block image's auto side margins, else
// its text-align), else its innermost wrapper's text-align, and the
// margins and paddings of the image and of its wrappers (a, div, p, center, span, picture and
// table structure) that the cell's own padding leaves out. Hidden subtrees hold no image.
struct THtmlCellImageInsets {
  THtmlTextAlign Align = mtaAuto;
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
THtmlCellImageInsets FindCellImageInsets(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet);
// The width of one border edge: 0 when the edge is not set, else its own width or the common one.
float BorderSideWidth(const THtmlResolvedStyle& AStyle, THtmlBorderEdge AEdge);
