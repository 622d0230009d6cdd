// libFuzzer harness of the line layout over generated token input: the first bytes pick the
// width, alignment, indent, a float, a height limit and the fragment settings; the rest is
// UTF-16 as it comes (bidi controls, lone surrogates and all), cut into up to four fragments.
// The layout must end with finite positions, and laying out again from each break token under a
// small height limit must get through the text; nothing may raise.
#include "html/kernel/FvHtml.Kernel.Lines.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

class TFuzzMeasure : public IHtmlShapedTextMeasure {
public:
  float MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles, const QString&, float ALetterSpacing,
                               THtmlTextDirectionKind) const override
  {
    return float(AText.size()) * (AFontSize * 0.5f + ALetterSpacing);
  }
};

class TFuzzMetrics : public IHtmlTextLayoutMetrics {
public:
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles, const QString&, float) const override
  {
    return float(AText.size()) * AFontSize * 0.5f;
  }
  float MeasureTextHeight(const QString&, float, float AFontSize, THtmlFontStyles, const QString&) const override
  {
    return AFontSize * 1.25f;
  }
  float GetDocumentViewportWidth() const override { return 0; }
  void ResolveInlineImageDimensions(const QString&, float AW, float AH, float& AWidth, float& AHeight) const override
  {
    AWidth = AW > 0 ? AW : 16;
    AHeight = AH > 0 ? AH : 16;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 4 || Size > (1u << 21)) return 0;
  const TFuzzMeasure Measure;
  const TFuzzMetrics Metrics;
  THtmlLineLayoutParams P;
  P.Metrics = &Metrics;
  P.Measure = &Measure;
  P.Bounds = QRectF(0, 0, 40 + Data[0] * 4, 0);
  P.DefaultFontSize = 10;
  P.TextAlign = THtmlTextAlign(Data[1] % 5);
  P.TextIndent = float(int(Data[1] >> 3) - 8) * 4;
  if (Data[2] & 1) P.Exclusions.LeftRects.push_back(QRectF(0, 0, Data[2] & 0xF0, 30));
  if (Data[2] & 2) P.Exclusions.RightRects.push_back(QRectF(P.Bounds.right() - 30, 10, 30, 40));
  const QString Whole = QString::fromUtf16(reinterpret_cast<const char16_t*>(Data + 4), qsizetype((Size - 4) / 2));
  std::vector<THtmlParagraph> Paragraphs(1);
  const qsizetype Piece = Whole.size() / 4 + 1;
  for (int I = 0; I < 4 && I * Piece < Whole.size(); ++I) {
    THtmlParagraphFragment F;
    F.Text = Whole.mid(I * Piece, Piece);
    const uint8_t Flags = uint8_t(Data[3] >> I);
    F.PreserveWhitespace = Flags & 1;
    F.NoWrapText = (Flags & 2) && I == 1;
    if (Flags & 4) F.WordBreakKind = mwbBreakAll;
    F.IsTabStop = (Flags & 8) && I == 2;
    F.TextDirection = THtmlTextDirectionKind(I == 3 ? Flags % 3 : 0);
    F.LetterSpacing = float(Flags & 3);
    Paragraphs[0].Fragments.push_back(F);
  }
  const THtmlLineLayoutResult Whole1 = LayoutParagraphLines(Paragraphs, P);
  for (const THtmlTextLayoutToken& T : Whole1.Tokens)
    if (!std::isfinite(T.Rect.left()) || !std::isfinite(T.Rect.top()) || T.Rect.top() < -1000) std::abort();
  // Cut at a small height limit and resumed from each break token, the layout must get through.
  THtmlLineLayoutParams Cut = P;
  Cut.MaxHeight = 8 + float(Data[3] & 0x3F);
  for (size_t Round = 0; Round <= Whole1.Tokens.size() + 1; ++Round) {
    const THtmlLineLayoutResult R = LayoutParagraphLines(Paragraphs, Cut);
    if (!R.Truncated || R.Tokens.empty()) break;  // done, or a line taller than the limit
    Cut.Resume = true;
    Cut.ResumeToken = R.BreakToken;
  }
  return 0;
}
