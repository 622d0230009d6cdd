#pragma once
// What the table code asks about a cell's HTML before it lays it out or measures it: which of
// its representations (content HTML, nested HTML) to use, whether it is a compact call-to-action
// button, whether it carries visible content; the minimum and preferred widths of short inline
// HTML from its styled text; and the minimum and preferred widths of nested HTML from one wide
// layout of it (cached in the shared measure table, guarded against measuring itself).
//
// The heuristics count markers in the HTML text and depend only on their arguments (the
// structured-HTML choice also on this thread's embedded styles); they write nothing but
// "MAILHTML" log lines. Any thread; nothing here raises on its own, but the nested layout's
// exceptions pass through (nothing is cached for them).
//
// Marker counting (CountHtmlMarker), HasMeaningfulWhitespaceNormalizedText, MeasureLongestTokenWidth,
// MeasureTextWidthForViewer and ResolveInlineImageDimensions live in FvHtml.Scene.Adapters.h.
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

// Longest HTML kept as content or cached as a nested scene.
inline constexpr int kHtmlCellHtmlMaxChars = 2097152;

// ---- Cell HTML heuristics ----

// Characters other than blanks, tabs and line ends once tags, style/script elements, no-break
// and zero-width-non-joiner references and code-point placeholders are gone.
int CountVisibleTextChars(const QString& AHtml);
// A has at least 4 more visible characters than B.
bool HasRicherVisibleText(const QString& A, const QString& B);
// The HTML the table code lays out for the cell: its content HTML or its nested HTML.
QString GetCellStructuredHtml(const THtmlLayoutCell& ACell);
bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml);
// The structured HTML holds the element of the source node (its id written on the element).
bool StructuredHtmlHoldsNode(const QString& AHtml, uint64_t ASourceNodeId);
// Block or table structure worth a nested layout (the builder's inherit wrappers do not count).
bool HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml);
bool IsCompactActionCell(const THtmlLayoutCell& ACell);
// A presentation cell that is one link with button chrome.
bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell);
bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const QString& AStructuredHtml);
// AText has 1 to 48 characters and AHtml one link and no block or image markup.
bool IsSingleLinkHtml(const QString& AText, const QString& AHtml);
bool HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& ARuns);
// An empty cell that exists only for its height.
bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell);
THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const QString& AText);
// The same from a block; the run links to the block's MetaUrl.
THtmlLayoutRun BuildPlainBlockTextRun(const THtmlLayoutBlock& ABlock, const QString& AText);
bool IsCacheableNestedHtml(const QString& AHtml);
// The cell's plain text on one line, at most 60 characters (for log lines).
QString CellTextPreview(const THtmlLayoutCell& ACell);

// ---- Inline intrinsic text metrics ----

struct THtmlInlineIntrinsicTextSegment {
  QString Text;
  float FontSize = 16;  // px, at least 1
  THtmlFontStyles FontStyles = 0;
  QString FontFamily;
  float LetterSpacing = 0;
};

// The visible text of AHtml (styles resolved over this thread's embedded styles, white space
// collapsed) as font segments; AText is their text. Empty HTML gives no segment.
QList<THtmlInlineIntrinsicTextSegment> CollectInlineIntrinsicTextSegments(const QString& AHtml, QString& AText);
// Widest word (U+0020 separates words, across segments) and the whole text on one line, in px.
void MeasureInlineIntrinsicSegments(const QList<THtmlInlineIntrinsicTextSegment>& ASegments, float& AMinWidth,
                                    float& APreferredWidth);
void ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth, float& APreferredWidth);
// The cell's runs laid out at max(24, AWidth) (limited by a hidden overflow); cached in the
// shared measure table; 0 when the cell has no paragraphs.
float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth);

// ---- Nested HTML intrinsic widths ----

// The trimmed run texts that are not blank, joined by single spaces.
QString RunsPlainText(const QList<THtmlLayoutRun>& ARuns);
bool HasExplicitWidthConstraint(const THtmlLayoutBlock& ABlock);
// Padding left + right + twice the border width.
float BlockHorizontalChrome(const THtmlLayoutBlock& ABlock);
// This thread's CSS width, else its viewport's document width, else 1200.
float NestedIntrinsicCssWidth();
// MD5(html) "|style=" embedded-styles key "|css=" css width x 10 "|img=" image generation.
QString NestedIntrinsicBaseKey(const QString& AHtml, float ACssWidth);
// Cached per HTML, styles, CSS width and image generation; a nested HTML being measured on
// this thread answers 48 and 80 (uncached). Nesting deeper than the scene depth limit answers 0
// and 0 without laying out.
void ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMinWidth, float& APreferredWidth);
float ExtractNestedHtmlIntrinsicPreferredWidth(const QString& AHtml);
// The widest pixel width the tables of nested HTML keep under the thread's style rules (laid out
// as the intrinsic widths lay it out): a rule's percentage overrides the width a tag states.
float NestedHtmlStatedTableWidth(const QString& AHtml);
void BlockIntrinsicWidths(const THtmlLayoutBlock& ABlock, float& AMinWidth, float& APreferredWidth);
// AWidth narrowed to the block's intrinsic width, unless its width is given or it is pinned
// left and right.
float ShrinkToIntrinsicWidth(const THtmlLayoutBlock& ABlock, float AWidth);
// The widths the HTML's img tags imply: the natural width of unsized images (16 x 16 means
// unknown) and, in APercentImageWidth, the pixel width of percent-wide images.
float ImgTagsIntrinsicWidth(const QString& AHtml, float& APercentImageWidth);
