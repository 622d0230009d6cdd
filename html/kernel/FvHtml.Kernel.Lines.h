#pragma once
// Paragraph line layout: the paragraphs of one block or cell become positioned tokens (a word,
// a run of preserved white space, an inline image, a form control or a structural break each),
// broken into lines against the available width, flowed around floats, with editor tab stops,
// alignment and justification, bidi levels and visual order, and an optional height limit
// with a resume point. All state lives in one call; nothing raises; any thread, as far as the
// metrics and measure given allow.

#include "html/kernel/FvHtml.Kernel.Breaks.Tokens.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// A font's ascent, descent and line gap at one size, each rounded to whole pixels as browsers
// take them.
struct THtmlFontExtent {
  float Ascent = 0;
  float Descent = 0;
  float Gap = 0;
  float XHeight = 0;  // unrounded; 0 when not known
};

// Heights, the viewport width and image sizes for the line layout; the viewer implements it
// over its shared measure cache. Borrowed for one call; must not raise.
class IHtmlTextLayoutMetrics {
public:
  virtual ~IHtmlTextLayoutMetrics() = default;
  virtual float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                 const QString& AFontFamily, float ALetterSpacing) const = 0;
  virtual float MeasureTextHeight(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                                  const QString& AFontFamily) const = 0;
  // The height of a line of `line-height: normal` in the font ASample resolves to; by default
  // the height of one line of the measure.
  virtual float MeasureNormalLineHeight(const QString& ASample, float AFontSize, THtmlFontStyles AStyles,
                                        const QString& AFontFamily) const
  {
    return MeasureTextHeight(ASample, 10000, AFontSize, AStyles, AFontFamily);
  }
  // The whole-pixel ascent and descent of the font ASample resolves to; zeros when unknown (the
  // ascent is then taken as 0.8 em).
  virtual THtmlFontExtent MeasureFontExtent(const QString& ASample, float AFontSize, THtmlFontStyles AStyles,
                                            const QString& AFontFamily) const
  {
    (void)ASample, (void)AFontSize, (void)AStyles, (void)AFontFamily;
    return {};
  }
  // 0 when unknown.
  virtual float GetDocumentViewportWidth() const = 0;
  // Completes a size: a missing side follows the natural aspect ratio; both default to 16 and
  // are clamped to 1..32768.
  virtual void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint,
                                            float& AWidth, float& AHeight) const = 0;
};

// Float rectangles to flow around, in the coordinates of the text area.
struct THtmlTextFlowExclusions {
  std::vector<QRectF> LeftRects;
  std::vector<QRectF> RightRects;
};

// Line boxes between floats.
bool BandOverlapsRect(const QRectF& ARect, float ATop, float AHeight);
// The first line's indent is taken at the start edge: the right one when ARightToLeft.
QRectF ComputeLineBox(const QRectF& ABounds, float ATop, float AHeight, float ATextIndent, bool AFirstLine,
                      const THtmlTextFlowExclusions& AExclusions, bool ARightToLeft = false);
bool IsBandBlocked(float ATop, float AHeight, const THtmlTextFlowExclusions& AExclusions);
float NextClearTop(float ATop, float AHeight, const THtmlTextFlowExclusions& AExclusions);

float DefaultTextLineHeight(float AFontSize);
float ParagraphGapHeight(float AFontSize);
bool CanBreakLongWord(const THtmlParagraphFragment& AFragment);

// Height of a text wrapped at max(40, AWidth) (10000: one line), over the engine's text stack;
// 0 without a QGuiApplication.
float HtmlMeasureTextHeight(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                            const QString& AFontFamily);

// A browser's line of `line-height: normal` in the font AText resolves to (the font's ascent,
// descent and line gap at the fractional size, each rounded to whole pixels); 0 without a
// QGuiApplication.
float HtmlNormalLineHeight(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily);
// The font's extent behind that line; zeros without a QGuiApplication.
THtmlFontExtent HtmlFontExtent(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily);

struct THtmlItemFontMetrics {
  float FontSize = 0;
  QString FontFamily;  // the requested family
  float LineHeight = 0;
  float Ascent = 0;
  float Descent = 0;
};
// AMetrics may be null (the engine's own height measure is used).
THtmlItemFontMetrics ResolveItemFontMetrics(const IHtmlTextLayoutMetrics* AMetrics, const THtmlParagraphFragment& AFragment,
                                            float ADefaultFontSize, const QString& ADefaultFontFamily,
                                            const QString& ASampleText);

// What line layouts learn of words (widths, line metrics, shaping), kept between the layouts of
// one document so that a repeated word costs one lookup. Bound to the measure and metrics of
// the last call (it empties itself when they change); bounded in size. One thread at a time.
class THtmlLineLayoutMemo {
public:
  THtmlLineLayoutMemo();
  ~THtmlLineLayoutMemo();
  THtmlLineLayoutMemo(const THtmlLineLayoutMemo&) = delete;
  THtmlLineLayoutMemo& operator=(const THtmlLineLayoutMemo&) = delete;
  void Clear();
  size_t Size() const;
  struct TImpl;  // opaque; the line layout's own
  TImpl& Impl() { return *FImpl; }

private:
  std::unique_ptr<TImpl> FImpl;
};

// How many words the line layouts of this thread have measured (each miss of a memo counts).
uint64_t LineLayoutMeasuredWordCount();

struct THtmlLineLayoutParams {
  const IHtmlTextLayoutMetrics* Metrics = nullptr;  // may be null; images then keep their hints
  const IHtmlShapedTextMeasure* Measure = nullptr;  // null: the engine's text measure
  THtmlLineLayoutMemo* Memo = nullptr;              // borrowed; null: one for this call only
  QRectF Bounds;  // left, top and right edge of the text area
  float DefaultFontSize = 0;
  QString DefaultFontFamily;
  TAlphaColor DefaultFontColor = 0;
  THtmlTextAlign TextAlign = mtaAuto;
  float TextIndent = 0;
  THtmlTextFlowExclusions Exclusions;
  float DefaultLineHeight = 0;  // 0: DefaultTextLineHeight(DefaultFontSize)
  // Lines of text start from the default font at its normal height too; off where that font is
  // not the box's own but taken from its text (a cell of font-size 0).
  bool NormalLineStrut = true;
  // Quirks: the strut counts only on a line with text in the box's own font size and line
  // height; a line of smaller text alone in a <font> or span is as tall as that text.
  bool QuirkyLineStrut = false;
  float MaxHeight = 0;          // from Bounds.top(); 0 or less: none
  bool Resume = false;
  THtmlTextLayoutBreakToken ResumeToken;
};

struct THtmlLineLayoutResult {
  std::vector<THtmlTextLayoutToken> Tokens;
  std::vector<int> LineStarts;  // index in Tokens of each placed line's first token
  float ContentHeight = 0;
  bool Truncated = false;
  THtmlTextLayoutBreakToken BreakToken;  // where to resume after a stop; zero otherwise
  // What the room decided. Plain words (no images, controls, tabs, inline boxes, floats, indent,
  // nor text that breaks anywhere or not at all) whose lines ended only where the next word did
  // not fit lay out the same lines in any room from WidestFit, the widest advance the room was
  // asked to hold and held, up to below NarrowestOverflow, the narrowest it did not hold: a table
  // cell at a new column width is not laid out again. RoomShaped: no other room is known to give
  // these lines (the text was not plain, or a word was split, merged or carried by the room).
  bool RoomShaped = false;
  float WidestFit = 0;
  float NarrowestOverflow = std::numeric_limits<float>::infinity();
};

// A browser's layout unit: an advance a rounding error past the room still fits on the line.
constexpr float kHtmlLineFitSlack = 1.0f / 64;

THtmlLineLayoutResult LayoutParagraphLines(const std::vector<THtmlParagraph>& AParagraphs,
                                           const THtmlLineLayoutParams& AParams);
