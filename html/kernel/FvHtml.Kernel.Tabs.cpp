/*
 * Works out how wide each tab of a line must be so that the text after it lands aligned on its
 * stop. A walk from the left keeps a running sum. At each tab it finds the stop, measures the
 * segment up to the next tab and turns the aligned start into the tab's width, which feeds the sum
 * for the tabs after it. RealignTabStops writes the resulting widths into the line, while
 * ProjectedLineWidth runs the same walk only to predict a width.
 */
#include "html/kernel/FvHtml.Kernel.Tabs.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An item not yet in the line. Text and FontFamily refer to the caller's data, so a candidate must
// not outlive the call that built it, and FontFamily must be set because AlignTabs dereferences
// it.
struct TCandidate {
  bool IsText = false;
  QStringView Text;
  float Width = 0;
  float FontSize = 0;
  THtmlFontStyles Styles = 0;
  const QString* FontFamily = nullptr;
  float LetterSpacing = 0;
  THtmlTextDirectionKind Direction = mtdLtr;
};

bool IsTextToken(const THtmlTextLayoutToken& T) { return T.Kind == mlrText; }

// The segment after the tab at ATabIndex, DecimalWidth still without the no-separator fill.
THtmlTabSegment RawTabSegment(const THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure, int ATabIndex)
{
  THtmlTabSegment Seg;
  // An ATabIndex of -1 measures from the first token. A tab that ends the line gives zero widths
  // with ReachedLineEnd still true.
  for (size_t I = size_t(std::max(0, ATabIndex + 1)); I < ALine.LineTokens.size(); ++I) {
    const THtmlTextLayoutToken& T = ALine.LineTokens[I];
    if (T.IsTabStop) {
      Seg.ReachedLineEnd = false;
      break;
    }
    AddTabSegmentWidth(AMeasure, IsTextToken(T), T.Text, float(T.Rect.width()), T.FontSize, T.FontStyles,
                       T.FontFamily, T.LetterSpacing, T.TextDirection, Seg);
  }
  return Seg;
}

// The advance of the pending line with its tabs aligned; ATabWidths, when given, receives the
// new width of each tab in order. ACandidate joins the segment of the line's last tab.
// AFrom tokens, none a tab, add up to ASum already.
float AlignTabs(const THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure, THtmlTextDirectionKind ADirection,
                std::vector<float>* ATabWidths, const TCandidate* ACandidate, size_t AFrom = 0, float ASum = 0)
{
  float Sum = ASum;
  for (size_t I = AFrom; I < ALine.LineTokens.size(); ++I) {
    const THtmlTextLayoutToken& T = ALine.LineTokens[I];
    if (!T.IsTabStop) {
      Sum += float(T.Rect.width()) + T.InlineStartAdvance + T.InlineEndAdvance;
      continue;
    }
    // With an interval of 48, a sum of 100 and no explicit position beyond it, the stop is 144.
    const float Stop = NextTabStop(Sum, T.TabPositionPx, std::max(8.0f, T.TabIntervalPx));
    THtmlTabSegment Seg = RawTabSegment(ALine, AMeasure, int(I));
    // The candidate must join before the fill below, or a separator inside it would be missed and
    // the whole segment taken as the decimal width.
    if (ACandidate && Seg.ReachedLineEnd)
      AddTabSegmentWidth(AMeasure, ACandidate->IsText, ACandidate->Text, ACandidate->Width, ACandidate->FontSize,
                         ACandidate->Styles, *ACandidate->FontFamily, ACandidate->LetterSpacing, ACandidate->Direction, Seg);
    if (!Seg.DecimalFound) Seg.DecimalWidth = Seg.SegmentWidth;
    // A right tab with its stop at 144, a sum of 100 and a 30 px segment becomes 144 - 30 - 100 =
    // 14 px wide. A 60 px segment would need -16, so the tab shrinks to 0 and the text overruns
    // the stop.
    const float Advance =
        std::max(0.0f, TabAlignedPosition(Stop, Seg.SegmentWidth, Seg.DecimalWidth, T.TabAlignment, ADirection) - Sum);
    if (ATabWidths) ATabWidths->push_back(Advance);
    Sum += Advance;
  }
  return Sum;
}

}  // namespace

float TabAdvance(float APosition, float AInterval)
{
  const float I = std::max(8.0f, AInterval);
  // Floor keeps the remainder positive for negative positions too: -10 with an interval of 48
  // leaves 38 and advances 10, to 0.
  const float R = APosition - std::floor(APosition / I) * I;
  const float D = I - R;
  // The whole interval counts from the position itself, so 95.7 leads to 143.7 and not to 144.
  return D < 0.5f ? I : D;
}

float NextTabStop(float APosition, float ATabPosition, float AInterval)
{
  // An explicit position already reached or passed falls back to the interval grid.
  if (ATabPosition > APosition + 0.5f) return ATabPosition;
  return APosition + TabAdvance(APosition, AInterval);
}

int DecimalSeparatorPos(QStringView AText)
{
  // In "1,234.5" the comma at index 1 comes first and gives 2.
  const qsizetype Dot = AText.indexOf(u'.');
  const qsizetype Comma = AText.indexOf(u',');
  if (Dot < 0 && Comma < 0) return 0;
  if (Dot < 0) return int(Comma) + 1;
  if (Comma < 0) return int(Dot) + 1;
  return int(std::min(Dot, Comma)) + 1;
}

void AddTabSegmentWidth(const IHtmlShapedTextMeasure& AMeasure, bool AIsText, QStringView AText, float AWidth,
                        float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing,
                        THtmlTextDirectionKind ADirection, THtmlTabSegment& ASegment)
{
  // SegmentWidth takes in each item, while DecimalWidth stops growing once a separator is found.
  ASegment.SegmentWidth += AWidth;
  if (ASegment.DecimalFound) return;
  const int Sep = AIsText ? DecimalSeparatorPos(AText) : 0;
  if (Sep > 0) {
    // For "12.5" Sep is 3, so only "12" is measured.
    ASegment.DecimalWidth +=
        AMeasure.MeasureShapedTextWidth(AText.left(Sep - 1), AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
    ASegment.DecimalFound = true;
  } else {
    ASegment.DecimalWidth += AWidth;
  }
}

THtmlTabSegment MeasureTabSegment(const THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure, int ATabIndex)
{
  THtmlTabSegment Seg = RawTabSegment(ALine, AMeasure, ATabIndex);
  if (!Seg.DecimalFound) Seg.DecimalWidth = Seg.SegmentWidth;
  return Seg;
}

float TabAlignedPosition(float AStop, float ASegmentWidth, float ADecimalWidth, THtmlEditorTabAlignment AAlignment,
                         THtmlTextDirectionKind ADirection)
{
  switch (AAlignment) {
    case hetaCenter: return AStop - ASegmentWidth * 0.5f;
    case hetaRight: return AStop - ASegmentWidth;
    // With a width of 50, of which 30 lie before the separator, the segment starts 30 before the
    // stop in ltr and 20 before it in rtl.
    case hetaDecimal: return ADirection == mtdRtl ? AStop - (ASegmentWidth - ADecimalWidth) : AStop - ADecimalWidth;
    case hetaLeft: break;
  }
  return AStop;
}

void RealignTabStops(THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure, THtmlTextDirectionKind ALineDirection)
{
  std::vector<float> Widths;
  // One width comes back per tab in token order, which is what K relies on. LineWidth must take
  // the difference before setWidth replaces the old width.
  AlignTabs(ALine, AMeasure, ALineDirection, &Widths, nullptr);
  size_t K = 0;
  for (THtmlTextLayoutToken& T : ALine.LineTokens) {
    if (!T.IsTabStop) continue;
    ALine.LineWidth += Widths[K] - float(T.Rect.width());
    T.Rect.setWidth(Widths[K++]);
  }
}

float ProjectedLineWidth(const THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure,
                         THtmlTextDirectionKind ALineDirection, bool AIsText, QStringView AText, float AWidth,
                         float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing,
                         THtmlTextDirectionKind ADirection, THtmlLinePrefixAdvance* APrefix)
{
  const TCandidate C{AIsText, AText, AWidth, AFontSize, AStyles, &AFontFamily, ALetterSpacing, ADirection};
  // Every word of a line asks again: the settled start is summed once, in the same order.
  THtmlLinePrefixAdvance Start;
  if (APrefix) {
    if (APrefix->Count > ALine.LineTokens.size()) *APrefix = {};
    const std::vector<THtmlTextLayoutToken>& Tokens = ALine.LineTokens;
    // For word, space, word, tab, word the count settles at 3, and AlignTabs starts at the tab on
    // each call.
    while (APrefix->Count + 1 < Tokens.size() && !Tokens[APrefix->Count].IsTabStop) {
      const THtmlTextLayoutToken& T = Tokens[APrefix->Count++];
      APrefix->Sum += float(T.Rect.width()) + T.InlineStartAdvance + T.InlineEndAdvance;
    }
    Start = *APrefix;
  }
  const float Sum = AlignTabs(ALine, AMeasure, ALineDirection, nullptr, &C, Start.Count, Start.Sum);
  // An italic word's slant overhangs its advance in ink only: browsers break lines by advances.
  return Sum + AWidth;
}
