#pragma once
// Painting of laid-out text: one token of the line layout drawn on a QPainter (mixed scripts as
// shaping runs in visual order, letter-spaced text cluster by cluster, emoji as images, italic
// overhang, strike-through), the merge of adjacent compatible tokens into longer ones for text
// export, and the line layout of a table cell's runs.
//
// Drawing goes through the same font set-up as the text measure (FvHtml.Kernel.TextMeasure.h):
// unhinted design advances at fractional sizes, so painted glyphs sit where the line layout
// measured them. A null canvas draws nothing. Nothing raises. Threads: one canvas per thread;
// the functions themselves keep no state (emoji images come from the locked emoji cache).

#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <cmath>
#include <functional>
#include <vector>

class QPainter;

// Adjacent tokens that continue one another (same style, same source, same line, small gap)
// joined into one; for export and probes, never for painting.
bool CanMergeTextPaintTokens(const THtmlTextLayoutToken& APrevious, const THtmlTextLayoutToken& ANext);
std::vector<THtmlTextLayoutToken> MergeTextPaintTokens(const std::vector<THtmlTextLayoutToken>& ATokens);

// The cell's height limit: AHeight when the cell clips its overflow and AHeight > 0, else 0.
float CellOverflowClipHeight(const THtmlLayoutCell& ACell, float AHeight);
// The line breaker sums a line's words, which run up to about a pixel past the whole text's width
// the columns are solved from: a cell's paragraphs that wrap only by that much are given this much
// more room, on the side away from their alignment, so that a column as wide as its text keeps the
// text on one line as browsers do.
constexpr float kCellLineSlack = 1.0f;
using THtmlLineLayoutFunction =
    std::function<THtmlLineLayoutResult(const std::vector<THtmlParagraph>&, const THtmlLineLayoutParams&)>;
// The rooms in which LayoutCellLines gives the same lines again (see
// THtmlLineLayoutResult::WidestFit): of its layout and, where it tried one, of that with the slack.
struct THtmlCellLinesRooms {
  bool Known = false;  // false: no other room is known to give these lines
  float WidestFit = 0, NarrowestOverflow = 0;
  bool Slack = false;  // the layout with the slack was tried
  float SlackWidestFit = 0, SlackNarrowestOverflow = 0;
};
// ALayout of AParagraphs in AParams; when that wraps a paragraph (at most once each), the layout
// with the slack instead if no paragraph wraps there and no line's whole text, measured by the
// params' metrics, is wider than the room. ARooms, when given, gets its rooms.
THtmlLineLayoutResult LayoutCellLines(const std::vector<THtmlParagraph>& AParagraphs, const THtmlLineLayoutParams& AParams,
                                      const THtmlLineLayoutFunction& ALayout, THtmlCellLinesRooms* ARooms = nullptr);
// Whether LayoutCellLines of the paragraphs ARooms were taken of, in AParams (the same but for
// their bounds' width), gives the same lines.
bool CellLinesHoldIn(const THtmlCellLinesRooms& ARooms, const THtmlLineLayoutParams& AParams);
// The cell's runs laid out into ARect by LayoutCellLines (a height limit when the cell clips);
// ATotalHeight gets the content height (0 without paragraphs). AMetrics and AMemo are borrowed and
// may be null (AMemo null: the words are measured for this call only).
std::vector<THtmlTextLayoutToken> LayoutCellParagraphTokens(const IHtmlTextLayoutMetrics* AMetrics,
                                                            const THtmlLayoutCell& ACell, const QRectF& ARect,
                                                            float& ATotalHeight, THtmlLineLayoutMemo* AMemo = nullptr);

// The rectangle a token's glyphs cover: its Rect centred on one line's height, widened on the
// trailing side for italic overhang.
QRectF ComputeTextDrawRect(const THtmlTextLayoutToken& AToken);
// The indexes of ARuns in visual order for ABaseDirection (mtdAuto: the first run's direction).
std::vector<int> VisualRunOrder(const std::vector<THtmlTextShapingRun>& ARuns, THtmlTextDirectionKind ABaseDirection);

// The end offset of every grapheme cluster of AText from its start, as one line in ADirection;
// empty when the text has no shaping runs or there is no QGuiApplication.
std::vector<float> MeasureClusterOffsets(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                         const QString& AFontFamily, float ALetterSpacing,
                                         THtmlTextDirectionKind ADirection);

// The pixel row a text token's glyphs stand on: the line layout's baseline rounded to the
// nearest row, a half row going down, as Chromium draws. NaN for a token without a baseline.
double TokenGlyphBaseline(const THtmlTextLayoutToken& AToken);

// AToken's glyphs, then its decoration lines across its rect.
void DrawTextToken(QPainter* ACanvas, const THtmlTextLayoutToken& AToken);
// AToken's glyphs alone.
void DrawTextTokenGlyphs(QPainter* ACanvas, const THtmlTextLayoutToken& AToken);

// Where Chromium draws a text's decoration lines, in whole rows from the glyphs' baseline row
// (down is positive), for the font size and the font's ascent: a tenth of the size thick, in whole
// rows and at least one; the underline half that, rounded up, below the baseline; the line-through
// two thirds down the whole-pixel ascent less half the thickness; the overline on the ascent.
struct THtmlDecorationRows {
  int Thickness = 1;
  int Underline = 1, LineThrough = 0, Overline = 0;  // the top row of each
};
THtmlDecorationRows HtmlDecorationRows(float AFontSize, double AAscent);
// AToken's underline, overline and line-through (none: nothing) from ALeft to ARight on its glyphs' rows.
void DrawTextTokenDecorations(QPainter* ACanvas, const THtmlTextLayoutToken& AToken, double ALeft, double ARight);
// One text on one line into ABox, aligned leading (mtdRtl: trailing), its glyphs on the row
// ABaseline, or (NaN) the font's ascent below the box's top.
void DrawTextRun(QPainter* ACanvas, const QRectF& ABox, const QString& AText, float AFontSize,
                 THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
                 bool AStrikeThrough, THtmlTextDirectionKind ADirection, double ABaseline = std::nan(""));
// True when AText held an emoji cluster and was drawn (emoji as images, the rest as text);
// false, with nothing drawn, otherwise.
bool DrawTextWithEmoji(QPainter* ACanvas, const QRectF& ABox, const QString& AText, float AFontSize,
                       THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
                       THtmlTextDirectionKind ADirection, double ABaseline = std::nan(""));
// A line max(1, AFontSize/14) thick at 55 % of ABox's height.
void DrawStrikeLine(QPainter* ACanvas, const QRectF& ABox, TAlphaColor AColor, float AFontSize);

// The rows a text token's font covers where DrawTextToken puts it (its baseline less the
// font's whole-pixel ascent, plus its descent, at 96 dpi): the content area of an inline box.
void HtmlTokenFontExtent(const THtmlTextLayoutToken& AToken, double& ATop, double& ABottom);

// Below the baseline of a line of ALineHeight px set in the font: its whole-pixel descent and the
// lower half of the leading, which takes the odd pixel, as browsers lay out a line box's strut.
float HtmlStrutBelowBaseline(float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, float ALineHeight);

// The canvas font and pen for a text: what every draw above sets first (exposed for the
// token drawing of FvHtml.Kernel.TextDraw.h).
void SetCanvasTextFont(QPainter* ACanvas, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                       TAlphaColor AColor);
// The font SetCanvasTextFont sets on a device of ADpi (kept per thread; the reference holds
// until the next call).
const QFont& CanvasTextFont(float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, int ADpi);
