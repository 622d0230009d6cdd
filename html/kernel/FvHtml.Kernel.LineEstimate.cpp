/*
 * Breaks an inline formatting block into lines by arithmetic on average advances and stores them
 * as line-box fragments of the kernel. Each run is cut into items (words, characters, kept spaces,
 * pictures, controls), and the estimator adds these to a pending line that it closes when the next
 * one does not fit or a kept line break comes. The widths and heights gathered this way are then
 * stacked from the top of the block's content box.
 */
#include "html/kernel/FvHtml.Kernel.LineEstimate.h"

#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.Fragments.h"

#include <algorithm>
#include <cmath>

namespace {

float Pos(float AValue) { return std::isfinite(AValue) ? std::max(0.f, AValue) : 0.f; }
// Unlike Pos, this keeps negative values; only NaN and the infinities become 0.
float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.f; }

// Serves one block: Run for its runs in order, then Finish once. The pending line and space live
// on between runs, so a line can span several of them.
class TLineEstimator {
public:
  TLineEstimator(const THtmlLayoutBlock& ABlock, float AAvailable, THtmlEstimatedLines& AOut)
      : B(ABlock), Out(AOut)
  {
    // Without a set line height, a font size of 16 gives 20.48, and one of 10 gives 14, since 12.8
    // is below the floor.
    DefaultHeight = B.LineHeight > 0 && std::isfinite(B.LineHeight) ? B.LineHeight : std::max(14.f, 1.28f * Finite(B.FontSize));
    M = std::max(12.f, Finite(AAvailable));
    Indent = Pos(B.TextIndent);
    Height = std::max(1.f, DefaultHeight);
  }

  void Run(const THtmlLayoutRun& R)
  {
    NoWrap = B.NoWrapText || R.NoWrapText;
    const float RunLh = Finite(R.LineHeight), BlockLh = Finite(B.LineHeight);
    const float Lh = RunLh > 0 ? RunLh : BlockLh > 0 ? BlockLh : std::max(14.f, 1.28f * std::max(Finite(B.FontSize), Finite(R.FontSize)));
    const float Fs = Finite(R.FontSize) > 0 ? R.FontSize : Finite(B.FontSize);
    // A run's spacing below 0.01 either way counts as unset and takes the block's.
    const float Ls = std::fabs(Finite(R.LetterSpacing)) < 0.01f ? Finite(B.LetterSpacing) : R.LetterSpacing;
    // At font size 16 without spacing a character advances 8.96 and a space 4.48; negative spacing
    // does not narrow them.
    const float Adv = std::max(4.f, 0.56f * Finite(Fs) + Pos(Ls));
    const float Sp = std::max(2.f, 0.5f * Adv);
    if (R.Kind == mlrImage) {
      float H = Finite(R.ImageHeight), W = Finite(R.ImageWidth);
      if (W <= 0) W = std::max(2 * Adv, Lh);
      if (R.ImageWidthPercent > 0 && std::isfinite(R.ImageWidthPercent)) {
        const float To = M * R.ImageWidthPercent / 100;
        if (H > 0 && W > 0) H = H * To / W;
        W = To;
      }
      if (R.ImageMaxWidthPx > 0 && std::isfinite(R.ImageMaxWidthPx)) {
        const float X = R.ImageMaxWidthPx;
        if (H > 0 && X < W) H = H * X / W;
        W = std::min(W, X);
      }
      // The height is scaled before the width changes, since the ratio needs the old width: 400 x
      // 200 with a 50 percent limit in 300 becomes 150 x 75.
      if (R.ImageMaxWidthPercent > 0 && std::isfinite(R.ImageMaxWidthPercent)) {
        const float A = M * R.ImageMaxWidthPercent / 100;
        if (H > 0 && W > A) H = H * A / W;
        W = std::min(W, A);
      }
      // The height is above 0 here, so the division holds; an unknown height of 0 skips the step.
      if (R.ImageMaxHeightPx > 0 && R.ImageMaxHeightPx < H) {
        W = W * R.ImageMaxHeightPx / H;
        H = R.ImageMaxHeightPx;
      }
      AddItem(Finite(W), std::max(Lh, Finite(H)));  // NaN from 0 x inf counts as 0
      return;
    }
    if (R.Kind == mlrFormControl) {
      const float W = std::max(1.f, Finite(R.FormControlWidth) + Pos(R.FormControlMarginLeft) + Pos(R.FormControlMarginRight));
      const float Base = std::max(Lh, Finite(B.LineHeight));
      const float Fh = Finite(R.FormControlHeight);
      // A control lower than the line adds an eighth of the difference: a base of 20 and a height
      // of 12 give at least 21.
      AddItem(W, std::max(Base + Pos((Base - Fh) / 8), Fh + Pos(R.FormControlMarginTop) + Pos(R.FormControlMarginBottom)));
      return;
    }
    const QString& T = R.Text;
    const bool KeepSpaces = B.PreserveWhitespace || R.PreserveWhitespace;
    const bool KeepBreaks = B.PreserveLineBreaks || R.PreserveLineBreaks;
    const bool Anywhere = R.WordBreakKind == mwbBreakAll || B.WordBreakKind == mwbBreakAll || R.OverflowWrapKind == mowBreakWord ||
                          R.OverflowWrapKind == mowAnywhere || B.OverflowWrapKind == mowBreakWord || B.OverflowWrapKind == mowAnywhere;
    const qsizetype N = T.size();
    for (qsizetype I = 0; I < N;) {
      const QChar C = T[I];
      // Skipped by itself, so CR LF makes one break and not two.
      if (C == u'\r') {
        ++I;
      } else if (C == u'\n' && KeepBreaks) {
        // Forced, so that blank lines count: "a", two breaks and "b" give three lines.
        FinishLine(true);
        ++I;
      } else if (C.isSpace()) {
        if (KeepSpaces) AddItem(Sp, Lh);
        else Pending = std::max(Pending, Sp);
        ++I;
      } else if (Anywhere) {
        AddItem(Adv, Lh);
        ++I;
      } else {
        qsizetype J = I;
        while (J < N && !T[J].isSpace()) ++J;
        AddItem(std::max(1.f, float(J - I) * Adv), Lh);
        I = J;
      }
    }
  }

  void Finish()
  {
    // An empty block still gets one line, while a kept break at the very end adds none after it.
    if (HasContent || Out.Widths.isEmpty()) FinishLine(true);
  }

private:
  void AddItem(float W, float H)
  {
    if (!HasContent) {
      Width = Indent;
      HasContent = Indent > 0.01f;
    }
    // At font size 16 and width 100, two five-letter words take 94.08; a third would reach 143.36
    // and starts a new line. An item on a line without content stays there however wide it is.
    if (!NoWrap && HasContent && Width + Pending + W > M) FinishLine(false);
    if (Pending > 0) {
      Width += Pending;
      Pending = 0;
      HasContent = true;
    }
    Width += W;
    Height = std::max(Height, H);
    HasContent = true;
  }

  void FinishLine(bool AForced)
  {
    if (AForced || HasContent || Out.Widths.isEmpty()) {
      // A line that overflows, such as unwrapped text, is reported no wider than the available
      // width.
      Out.Widths.append(std::max(1.f, std::min(M, std::max(1.f, Width))));
      Out.Heights.append(std::max(1.f, Height));
    }
    // Only the block's first line is indented.
    Indent = 0;
    Width = 0;
    // Every line starts from the block's own height, which its items can only raise.
    Height = std::max(1.f, DefaultHeight);
    Pending = 0;
    HasContent = false;
  }

  const THtmlLayoutBlock& B;
  THtmlEstimatedLines& Out;
  float DefaultHeight = 14;
  float M = 12;
  float Indent = 0;
  float Width = 0;
  float Height = 1;
  float Pending = 0;
  bool HasContent = false;
  bool NoWrap = false;
};

}  // namespace

THtmlEstimatedLines EstimateLineBoxes(const THtmlLayoutBlock& ABlock, float AAvailableWidth)
{
  THtmlEstimatedLines Out;
  if (!IsInlineFormattingBlock(ABlock)) return Out;
  TLineEstimator E(ABlock, AAvailableWidth, Out);
  if (ABlock.Runs.isEmpty()) {
    // A block without runs goes the same way as the others, through one run made of its plain text
    // and style.
    THtmlLayoutRun R;
    R.Kind = mlrText;
    R.Text = BlockPlainText(ABlock);
    R.FontSize = ABlock.FontSize;
    R.LineHeight = ABlock.LineHeight;
    R.LetterSpacing = ABlock.LetterSpacing;
    R.PreserveWhitespace = ABlock.PreserveWhitespace;
    R.PreserveLineBreaks = ABlock.PreserveLineBreaks;
    R.NoWrapText = ABlock.NoWrapText;
    R.WordBreakKind = ABlock.WordBreakKind;
    R.OverflowWrapKind = ABlock.OverflowWrapKind;
    E.Run(R);
  } else {
    for (const THtmlLayoutRun& R : ABlock.Runs) E.Run(R);
  }
  E.Finish();
  return Out;
}

void EmitBlockLineBoxes(THtmlLayoutKernel& AKernel, const QList<THtmlLayoutBlock>& ABlocks, int32_t ABlockIndex, int32_t AFragmentIndex)
{
  if (ABlockIndex < 0 || ABlockIndex >= ABlocks.size() || AFragmentIndex < 0 || AFragmentIndex >= AKernel.Fragments.size()) return;
  // Makes a repeated call harmless: a fragment that has line boxes gets no second set.
  if (FragmentHasChildOfKind(AKernel, AFragmentIndex, mnfLineBox)) return;
  const THtmlLayoutBlock& B = ABlocks[ABlockIndex];
  if (!IsInlineFormattingBlock(B)) return;
  const TRectF Cb = AKernel.Fragments[AFragmentIndex].ContentBox;
  // Written as negations so that a NaN size is turned away too.
  if (!(Cb.Width() > 0) || !(Cb.Height() > 0)) return;
  const THtmlEstimatedLines Lines = EstimateLineBoxes(B, Cb.Width());
  const int32_t Space = AKernel.Fragments[AFragmentIndex].ConstraintSpaceIndex;
  float Y = Cb.Top;
  for (qsizetype N = 0; N < Lines.Widths.size(); ++N) {
    // The estimate assumes a width of at least 12, so in a narrower content box the line is cut
    // back to the box.
    const float W = std::min(Cb.Width(), std::max(1.f, Lines.Widths[N]));
    const TRectF R{Cb.Left, Y, Cb.Left + W, std::min(Cb.Bottom, Y + Lines.Heights[N])};
    AppendKernelFragment(AKernel, AFragmentIndex, Space, -1, B.SourceNodePath + QStringLiteral("/line[%1]").arg(N),
                         B.FormattingContextPath, mnfLineBox, R, R.Width(), R.Height(), false);
    Y += Lines.Heights[N];
  }
}

void EmitMissingLineBoxes(THtmlLayoutKernel& AKernel, const QList<THtmlLayoutBlock>& ABlocks)
{
  // The two lists may differ in length; blocks beyond the shorter one, or with a fragment index
  // out of range, are passed over.
  for (qsizetype I = 0; I < ABlocks.size() && I < AKernel.BlockToFragmentIndexes.size(); ++I) {
    if (!IsInlineFormattingBlock(ABlocks[I])) continue;
    const int32_t F = AKernel.BlockToFragmentIndexes[I];
    if (F >= 0 && F < AKernel.Fragments.size()) EmitBlockLineBoxes(AKernel, ABlocks, int32_t(I), F);
  }
}
