#include "html/scene/FvHtml.Scene.FloatSearch.h"

#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"
#include "html/scene/FvHtml.Scene.FloatBands.h"
#include "html/scene/FvHtml.Scene.Placement.h"

#include <algorithm>
#include <cmath>

namespace {

float Pos(float AValue) { return std::isfinite(AValue) ? std::clamp(AValue, 0.0f, 1.0e7f) : 0.0f; }

bool IsTextKind(THtmlLayoutBlockKind AKind) { return AKind <= mlbListItem; }

float WordWidth(const QString& AWord, float AFontSize, bool ABold, bool AItalic, const QString& AFamily)
{
  return Pos(HtmlTextMeasure().MeasureTextWidth(AWord, AFontSize, ABold, AItalic, AFamily, 0));
}

// The widest word of ARun; words are cut at blanks, tabs, CR and LF.
float WidestWord(const THtmlLayoutRun& ARun, float AFontSize, bool ABold, bool AItalic, const QString& AFamily)
{
  float Widest = 0;
  const QString& T = ARun.Text;
  qsizetype Start = 0;
  for (qsizetype I = 0; I <= T.size(); ++I) {
    const bool Cut = I == T.size() || T[I] == u' ' || T[I] == u'\t' || T[I] == u'\r' || T[I] == u'\n';
    if (!Cut) continue;
    if (I > Start) Widest = std::max(Widest, WordWidth(T.mid(Start, I - Start), AFontSize, ABold, AItalic, AFamily));
    Start = I + 1;
  }
  return Widest;
}

}  // namespace

float EstimateFloatBlockHeight(const THtmlLayoutBlock& B, float AWidth, const IHtmlSceneViewport* AViewport,
                               const THtmlLayoutKernel& AKernel, int ABlockIndex)
{
  Q_UNUSED(AViewport);
  const bool P = B.TableIsPresentation;
  float X = 0, W = 0, CW = 0;
  ResolveBlockInlinePlacement(B, 0, Pos(AWidth), AKernel, ABlockIndex, X, W, CW);
  CW = Pos(CW);
  const float PT = Pos(B.PaddingTop), PB = Pos(B.PaddingBottom);
  float H = 0;
  THtmlNgFragment Fragment;
  if (TryGetBlockFragment(AKernel, ABlockIndex, Fragment) && Fragment.Bounds.Height() > 0) {
    H = std::max(1.0f, Pos(Fragment.Bounds.Height()));
  } else if (B.Kind == mlbRule) {
    return 12;
  } else if (B.Kind == mlbTableRow) {
    // Table group metrics arrive with the table builder; until then the row's own estimate.
    const float F = Pos(B.FontSize);
    H = P ? std::max(18.0f, 1.2f * F + PT + PB + 4) : std::max(60.0f, 2 * F + PT + PB + 12);
  } else if (B.Kind == mlbImage) {
    const float A = P ? std::max(24.0f, CW - 16) : std::max(80.0f, CW - 16);
    const bool Constrained = B.WidthPercent > 0 || B.MaxWidthPx > 0 || B.MaxWidthPercent > 0;
    // Without a bitmap: the registered natural size or the HTML's size hints.
    const float Ih = Pos(ComputeRenderedImageHeight(B.MetaUrl, QImage(), B.MetaWidth, B.MetaHeight, A, Constrained));
    H = P ? std::max(24.0f, Ih) : std::max(90.0f, Ih);
  } else if (B.Kind == mlbButton) {
    const float F = B.FontSize > 0 ? Pos(B.FontSize) : 16;
    const float A = P ? std::max(24.0f, CW - 8) : std::max(80.0f, CW - 8);
    THtmlLayoutRun Run;
    Run.Kind = mlrText;
    Run.Text = B.MetaText.trimmed();
    Run.FontSize = F;
    Run.FontFamily = B.FontFamily;
    Run.FontColor = B.FontColor;
    Run.Bold = B.Bold;
    Run.Italic = B.Italic;
    Run.Underline = B.Underline;
    Run.LineHeight = B.LineHeight;
    THtmlLineLayoutParams Params;
    Params.Bounds = QRectF(0, 0, A, 0);
    Params.DefaultFontSize = F;
    Params.DefaultFontFamily = B.FontFamily;
    Params.DefaultFontColor = B.FontColor;
    Params.TextAlign = B.TextAlign == mtaAuto ? mtaCenter : B.TextAlign;
    Params.DefaultLineHeight = Pos(B.LineHeight);
    Params.NormalLineStrut = B.FontSize > 0;
    Params.QuirkyLineStrut = !B.StandardsMode;
    if (B.HasMaxHeightPx && B.MaxHeightPx > 0) Params.MaxHeight = Pos(B.MaxHeightPx - PT - PB);
    const float T = Pos(LayoutParagraphLinesWithSharedMetrics(BuildParagraphsFromRun(Run), Params).ContentHeight);
    H = P ? std::max(18.0f, T + PT + PB + 2) : std::max(32.0f, T + PT + PB + 6);
  } else if (B.Kind == mlbContainer) {
    // Nested HTML is not measured yet (its scene counts 0 high).
    const float Extra = (!P && (B.HasShadow || B.SectionKind == mlsHero || B.SectionKind == mlsCta || B.SectionKind == mlsCard)) ? 2 : 0;
    const float Hn = PT + PB + Extra;
    H = P ? std::max(18.0f, Hn) : std::max(80.0f, Hn);
  } else {
    const float F = DefaultBlockFontSize(B);
    const float Line = B.LineHeight > 0 ? Pos(B.LineHeight) : 1.5f * F;
    H = std::max(24.0f, Line + PT + PB + 8);
  }
  return ClampToMaxHeight(B, H);
}

float EstimateFloatBlockMinWidth(const THtmlLayoutBlock& B, float AWidth, const THtmlLayoutKernel& AKernel,
                                 int ABlockIndex)
{
  AWidth = Pos(AWidth);
  const bool P = B.TableIsPresentation;
  const float Base = Pos(BlockMinimumWidth(B, AWidth));
  auto Fit = [&](float AValue) { return std::max(P ? 24.0f : 80.0f, std::min(AWidth, AValue)); };
  const float PL = Pos(B.PaddingLeft), PR = Pos(B.PaddingRight);
  // A rule without a width of its own shortens to the room beside the floats, as Chromium's does
  // (it clips its overflow, so it never runs under them).
  if (B.Kind == mlbRule && !(B.WidthPx > 0) && !(B.WidthPercent > 0)) return Fit(Base);
  // A clipping box of no set width (a formatting context of its own) narrows to the room beside
  // the floats, as Chromium's does: the kernel's box, the whole line's width, is no minimum.
  const bool NarrowsBesideFloats = B.OverflowHidden && B.FloatKind == mfNone && !(B.WidthPx > 0) && !(B.WidthPercent > 0) &&
                                   (IsTextKind(B.Kind) || B.Kind == mlbContainer);
  // A floated text of no set width shrinks to its text, however wide the kernel's box: that is
  // all the room it looks for.
  float MinW = 0, MaxW = 0;
  const bool ShrinksToText = (B.FloatKind == mfLeft || B.FloatKind == mfRight) && IsTextKind(B.Kind) && !(B.WidthPx > 0) &&
                             !(B.WidthPercent > 0) && MeasureTextContentWidths(B, MinW, MaxW);
  THtmlNgFragment Fragment;
  if (!NarrowsBesideFloats && TryGetBlockFragment(AKernel, ABlockIndex, Fragment) && Fragment.Bounds.Width() > 0)
    return std::max(Base, ShrinksToText ? std::min(Pos(Fragment.Bounds.Width()), Pos(MaxW)) : Pos(Fragment.Bounds.Width()));
  if (B.Kind == mlbTableRow) {
    // Without table metrics: the row's cells side by side at their widest words.
    float R = 0;
    for (const THtmlLayoutCell& C : B.CellItems) {
      float Cell = 0;
      for (const THtmlLayoutRun& Run : C.Runs)
        Cell = std::max(Cell, WidestWord(Run, Run.FontSize > 0 ? Run.FontSize : DefaultBlockFontSize(B), Run.Bold,
                                         Run.Italic, Run.FontFamily));
      R += Cell + Pos(C.PaddingLeft) + Pos(C.PaddingRight);
    }
    return Fit(std::max(Base, R));
  }
  if (B.Kind == mlbImage) {
    float R = Base;
    if (B.MetaWidth > 0) R = std::max(R, Pos(B.MetaWidth) + PL + PR);
    return Fit(R);
  }
  if (B.Kind == mlbButton) {
    const float F = B.FontSize > 0 ? Pos(B.FontSize) : 16;
    const float T = WordWidth(B.MetaText.trimmed(), F, B.Bold, B.Italic, B.FontFamily);
    return Fit(std::max(Base, T + PL + PR + (P ? 8 : 12)));
  }
  if (B.Kind == mlbContainer) return Fit(Base);  // nested widths arrive with nested scenes
  float R = Base;
  if (IsTextKind(B.Kind)) {
    for (const THtmlLayoutRun& Run : B.Runs) {
      if (Run.Kind != mlrText) continue;
      const float F = Run.FontSize > 0 ? Run.FontSize : DefaultBlockFontSize(B);
      R = std::max(R, WidestWord(Run, F, Run.Bold, Run.Italic, Run.FontFamily) + PL + PR + 4);
    }
  }
  return std::max(R, PL + PR + 24);
}

void FindFloatFreeBand(const THtmlLayoutBlock& ABlock, float ATop, float AWidth, float AHeight, float ARequiredWidth,
                       const THtmlTextFlowExclusions& AFloats, float& AY, float& AX, float& AAvailableWidth)
{
  Q_UNUSED(ABlock);
  AY = ATop;
  AX = 0;
  AAvailableWidth = AWidth;
  if (AFloats.LeftRects.empty() && AFloats.RightRects.empty()) return;
  // Every step moves below one more float boundary, so the walk ends after at most twice the
  // number of float edges.
  const size_t Limit = 2 * (AFloats.LeftRects.size() + AFloats.RightRects.size()) + 4;
  for (size_t Step = 0; Step < Limit; ++Step) {
    float L = 0, R = AWidth, N = AY;
    FreeSpanEdges(AY, AHeight, AWidth, AFloats, L, R, N);
    AX = L;
    AAvailableWidth = std::max(0.0f, R - L);
    if (AAvailableWidth >= ARequiredWidth) return;
    N = std::max(N, NextClearY(AY, AHeight, AFloats));
    if (!(AY < N) || !std::isfinite(N) || N >= kHtmlNoBandBoundary) break;
    AY = N;
  }
  AX = 0;
  AAvailableWidth = AWidth;
}
