#pragma once
// Editor tab stops of the line layout. A tab token's width is the distance to its stop, an
// explicit position or the next multiple of the interval; the text up to the next tab (its
// segment) is aligned at the stop: left, centre, right or on its decimal separator. The widths
// of the pending line's tabs are recomputed whenever the line changes. Pure functions apart
// from the measure and the line they are given; nothing raises; any thread.

#include "html/kernel/FvHtml.Kernel.Breaks.Tokens.h"

#include <QStringView>

// The engine's tab interval when an editor tab names none usable (below 8 px).
inline constexpr float kHtmlDefaultTabIntervalPx = 48;

struct THtmlTabSegment {
  float SegmentWidth = 0;
  float DecimalWidth = 0;  // width up to the decimal separator; the whole width when none
  bool DecimalFound = false;
  bool ReachedLineEnd = true;
};

// Distance to the next multiple of max(8, AInterval); a whole interval within 0.5 px of a stop.
float TabAdvance(float APosition, float AInterval);
float NextTabStop(float APosition, float ATabPosition, float AInterval);
// 1-based position of the first "." or ",", whichever comes first; 0 when none.
int DecimalSeparatorPos(QStringView AText);
void AddTabSegmentWidth(const IHtmlShapedTextMeasure& AMeasure, bool AIsText, QStringView AText, float AWidth,
                        float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing,
                        THtmlTextDirectionKind ADirection, THtmlTabSegment& ASegment);
// The items after the tab at ATabIndex up to the next tab or the end of the line.
THtmlTabSegment MeasureTabSegment(const THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure, int ATabIndex);
float TabAlignedPosition(float AStop, float ASegmentWidth, float ADecimalWidth, THtmlEditorTabAlignment AAlignment,
                         THtmlTextDirectionKind ADirection);
// Gives every tab of the line its width for ALineDirection (the line's base direction).
void RealignTabStops(THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure, THtmlTextDirectionKind ALineDirection);
// The advance of a pending line's first Count tokens, none of them a tab, summed in order; the
// last token (a merge may still widen it) is never counted. Its owner resets it whenever the
// line loses tokens or a token before the last one changes.
struct THtmlLinePrefixAdvance {
  size_t Count = 0;
  float Sum = 0;
};
// The width the line would have with a candidate item of AWidth appended, its last tab
// realigned for it; advances only, so an italic slant takes no room. The line is not changed;
// APrefix, when given, keeps the sum of the line's settled start between calls.
float ProjectedLineWidth(const THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure,
                         THtmlTextDirectionKind ALineDirection, bool AIsText, QStringView AText, float AWidth,
                         float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing,
                         THtmlTextDirectionKind ADirection, THtmlLinePrefixAdvance* APrefix = nullptr);
