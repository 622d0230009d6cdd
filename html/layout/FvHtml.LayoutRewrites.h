#pragma once
// Rewrites of newsletter shapes the kernel cannot lay out as such (CSS tables made of divs,
// rows of inline-block boxes, tables floated side by side with align) into one presentation
// table of the same columns. Each writes HTML text through the visible serialiser
// (FvHtml.LayoutSerialize.h) and answers the empty text when the shape does not fit; the
// walker then parses the text back and walks the marked table in place of the element. Pure apart from the style caches; the
// layout thread only. InstallHtmlLayoutRewriteHooks plugs them into the walker's hook table
// (BuildHtmlLayout calls it once before its first walk).

#include "html/css/FvHtml.CssStyle.h"

#include <QString>
#include <QList>

class THtmlNode;
class THtmlCssStylesheet;
struct THtmlLayoutBuildContext;

// The marker attributes of the generated tables.
inline constexpr const char16_t* kCssTableFallbackMarker = u"data-htmlviewer-css-table-fallback";
inline constexpr const char16_t* kInlineBlockFallbackMarker = u"data-htmlviewer-inlineblock-fallback";
inline constexpr const char16_t* kInlineBlockLineMarker = u"data-htmlviewer-inlineblock-line";
inline constexpr const char16_t* kAlignedPairMarker = u"data-htmlviewer-aligned-percent-pair";

// Parses AHtml and walks its table marked AMarker (AEvery: each marked table in order, none
// inside another) in AAnchor's place, the parsed tree hung below AAnchor (its node paths lie
// under AAnchor's) and kept by the context. False when none is marked.
bool WalkRewriteHtml(THtmlLayoutBuildContext& AContext, const THtmlNode* AAnchor, const QString& AHtml, QStringView AMarker,
                     const THtmlResolvedStyle& AParentStyle, bool AEvery);

// One item of a line of inline-block boxes: the box, its outer width in px (margins included),
// the white space after it (the width of a space of its parent's font, 0 for none) and whether
// it shows no line of its own (its baseline is then its bottom margin edge).
struct THtmlInlineBlockLineItem {
  const THtmlNode* Node = nullptr;
  float OuterWidth = 0;
  float GapAfter = 0;
  bool Lineless = false;
  THtmlVerticalAlign VerticalAlign = mvaTop;
};
// The lines of AItems as Chromium fills them within AAvailableWidth px: one presentation table
// (marked kInlineBlockLineMarker) per line, each cell one box with the space after it, aligned
// as AParent's text-align puts the line; AStrutBelow px of the parent's strut stay below the
// baseline. The lines in order, each with the index of its first item.
struct THtmlInlineBlockLine {
  QString Html;
  qsizetype FirstItem = 0;
};
QList<THtmlInlineBlockLine> InlineBlockLineTablesHtml(const QList<THtmlInlineBlockLineItem>& AItems, const THtmlResolvedStyle& AParent,
                                      THtmlCssStylesheet* ASheet, float AAvailableWidth, float AStrutBelow);

// A non-table element with display table holding 2 to 32 visible table-cell children and no
// loose text: one table row with a cell per child. AStyle is ANode's resolved style.
QString BuildCssTableFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);

// A container whose visible children are 2 to 48 inline-block boxes (and short text wrappers
// between them): a presentation table with a cell per box, new rows where the boxes would
// wrap. AAvailableWidth 0 means none given; ADiagnostics writes the refusals of builder columns
// to ComponentLog ("MAILHTML").
QString InlineBlockFallbackHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                                bool ADiagnostics, float AAvailableWidth);

// The inline-block table of the first element of a nested fragment that is such a row and the
// fragment's sole content (AWidth 0 means 800 px; AStyleText holds style elements in force).
// False, and AResult empty, when there is none.
bool TryInlineBlockFallbackFragment(const QString& AHtml, float AWidth, const QString& AStyleText, QString& AResult);

// Two or three aligned tables side by side in one container, nothing else visible beside them:
// one row with a cell per table (a spacer cell between a left and a right one).
QString BuildAlignedTablesRowHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// The visible HTML of ANode with its width attribute and width declaration set to 100%.
QString SerializeFullWidthNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AContainerStyle, THtmlCssStylesheet* ASheet);
// The visible outer HTML of ANode, its style resolved against AParentStyle; empty when hidden.
QString SerializeVisibleNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet);

// "#" and the red, green and blue bytes as upper-case hex (alpha dropped).
QString FormatHexColor(TAlphaColor AColor);
// "48%" → 48 (clamped at 0); false unless the trimmed text ends with "%".
bool TryParsePercentText(const QString& AText, float& AValue);
// "300" or "300px" → 300; false for percentages, unparsable text and values not above 0.
bool TryParsePixelText(const QString& AText, float& AValue);
// The table's pixel width: its style, its width attribute, else the first sized cell within
// six levels below it.
bool TablePixelWidth(const THtmlNode* ATable, const THtmlResolvedStyle& AContainerStyle, THtmlCssStylesheet* ASheet, float& AValue);

// A flex container of one to six items: a presentation table of one row (or one column) that
// keeps their order, spreads free space with filler cells as justify-content asks, aligns them
// as align-items asks and keeps rows on one line when the measured items fit AViewportWidth.
QString BuildFlexFallbackTable(const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                               float AViewportWidth);
// A cell's visible children with each flex child written as its flex table; empty when no child
// was replaced.
QString BuildCellFlexFallbackHtml(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet,
                                  float AViewportWidth);
// The item's width in px: its own outer width, an image's width, else its text measured and its
// children laid side by side (a row flex box) or over each other, with padding and margins.
float MeasureFlexItemWidth(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
float FlexItemOuterWidth(const THtmlResolvedStyle& AStyle);
float FlexItemBorderBoxWidth(const THtmlResolvedStyle& AStyle);
// A fixed-width empty cell; empty for a width not above 0.
QString SpacerCellHtml(float AWidth);
// ADeclarations appended to the style attribute of the first tag of AHtml (added when missing).
QString AppendToFirstTagStyle(const QString& AHtml, const QString& ADeclarations);
// The align attribute of the first tag set to AAlign, when AItem is a table.
QString SetTableAlignAttribute(const THtmlNode* AItem, const QString& AHtml, const QString& AAlign);
// An image item's sizes written into its first tag's style.
QString AddImageSizeStyle(const QString& AHtml, const THtmlNode* AItem, const THtmlResolvedStyle& AStyle);
// A sized image item inside a centred one-cell table of its width.
QString WrapCenteredImageTable(const QString& AHtml, const THtmlNode* AItem, const THtmlResolvedStyle& AStyle);

void InstallHtmlLayoutRewriteHooks();
