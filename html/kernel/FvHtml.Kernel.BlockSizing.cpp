/*
 * Turns a flat list of layout blocks into a parent/child tree and works out block widths and
 * heights from their styles and content. Character counts scaled by font size give the estimates;
 * where a text measurer is installed, plain text blocks and button labels can be measured instead.
 * ResolveBlockWidth picks one source for the width and then applies the minimum and maximum
 * limits. EstimateBlockHeight takes a width that is already known, finds the content height for
 * the block's kind, applies the height limits and adds padding and border last. For flex and grid
 * containers it needs the tree and its placement callbacks. Nothing is kept between calls.
 */
#include "html/kernel/FvHtml.Kernel.BlockSizing.h"

#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.LineEstimate.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// Also turns NaN into 0, because std::max returns its first argument when the comparison fails;
// the constant must stay first. Infinity passes through.
float Pos(float AValue) { return std::max(0.f, AValue); }

// Used as max(floor, factor x font size + positive letter spacing).
float Advance(float AFloor, float AFactor, float AFontSize, float ALetterSpacing)
{
  // At font size 16, factor 0.54 and spacing 1 this gives 9.64. Negative spacing is dropped rather
  // than narrowing the text, and a NaN font size yields the floor.
  return std::max(AFloor, AFactor * AFontSize + Pos(ALetterSpacing));
}

// If the bounds cross, a value below ALow still gives ALow. NaN fails both tests and comes back
// unchanged, so callers wrap the value in Finite first.
float Clamp(float AValue, float ALow, float AHigh)
{
  if (AValue < ALow) return ALow;
  if (AValue > AHigh) return AHigh;
  return AValue;
}

// NaN from hostile fields would poison every comparison below; it counts as 0.
float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.f; }

// Counts UTF-16 units, not glyphs, as do the other text lengths here.
int TrimmedLength(const QString& AText) { return int(AText.trimmed().size()); }

}  // namespace

// Links blocks in one pass over the list, so a parent is found only if it comes before its child.
// Parents holds -1 for a root, and Ordinals holds a block's position among its siblings, or -1 for
// a root.
THtmlKernelBlockTree BuildBlockTree(const QList<THtmlLayoutBlock>& ABlocks)
{
  THtmlKernelBlockTree T;
  // The tree points at the caller's list without copying it, so the list must outlive the tree.
  T.Blocks = &ABlocks;
  const auto N = int32_t(ABlocks.size());
  T.Parents.fill(-1, N);
  T.Ordinals.fill(-1, N);
  T.Children.resize(N);
  QHash<QString, int32_t> ByPath;
  ByPath.reserve(N);
  for (int32_t I = 0; I < N; ++I) {
    const THtmlLayoutBlock& B = ABlocks[I];
    int32_t Parent = -1;
    // The explicit parent path is tried first; an unknown path gives -1 and falls through to the
    // search by source path.
    if (!B.ParentNodePath.isEmpty()) Parent = ByPath.value(B.ParentNodePath, -1);
    if (Parent < 0) {
      QStringView P(B.SourceNodePath);
      // Cuts one path segment at a time until an earlier block matches, so the nearest listed
      // ancestor wins. For "a/b/c" it tries "a/b" and then "a", which skips over nodes that
      // produced no block.
      for (qsizetype Slash = P.lastIndexOf(u'/'); Slash >= 0 && Parent < 0; Slash = P.lastIndexOf(u'/')) {
        P = P.left(Slash);
        const auto It = ByPath.constFind(P.toString());
        if (It != ByPath.constEnd()) Parent = It.value();
      }
    }
    T.Parents[I] = Parent;
    // Registered only after the parent lookup, so a block cannot become its own parent. When two
    // blocks share a path, later children attach to the latest one. Empty paths are left out, so
    // they never match.
    if (!B.SourceNodePath.isEmpty()) ByPath.insert(B.SourceNodePath, I);
    if (Parent >= 0) {
      T.Ordinals[I] = int32_t(T.Children[Parent].size());
      T.Children[Parent].append(I);
    }
  }
  return T;
}

// True if a width, minimum or maximum is set in pixels, percent or as an intrinsic keyword. Zero
// and negative lengths count as unset.
bool HasExplicitWidth(const THtmlLayoutBlock& B)
{
  return B.WidthIntrinsicSize.Kind != misNone || B.MinWidthIntrinsicSize.Kind != misNone || B.MaxWidthIntrinsicSize.Kind != misNone ||
         B.WidthPx > 0 || B.WidthPercent > 0 || B.MinWidthPx > 0 || B.MinWidthPercent > 0 || B.MaxWidthPx > 0 ||
         B.MaxWidthPercent > 0;
}

// A maximum height counts only with its flag set and a positive value; minimum heights are not
// considered.
bool HasExplicitHeight(const THtmlLayoutBlock& B) { return B.HeightPx > 0 || (B.HasMaxHeightPx && B.MaxHeightPx > 0); }

float BlockAspectRatio(const THtmlLayoutBlock& B)
{
  if (B.HasAspectRatio && B.AspectRatioWidth > 0.001f && B.AspectRatioHeight > 0.001f) return B.AspectRatioWidth / B.AspectRatioHeight;
  return 0;
}

bool IsInlineFormattingBlock(const THtmlLayoutBlock& B)
{
  return B.Kind == mlbParagraph || B.Kind == mlbHeading || B.Kind == mlbQuote || B.Kind == mlbPreformatted || B.Kind == mlbListItem;
}

// Only space, tab, line feed and carriage return end a word, so text joined by a no-break space
// counts as one. "ab cde" gives 3.
int LongestWordLength(const QString& AText)
{
  int Best = 0, Current = 0;
  for (const QChar C : AText) {
    const char16_t U = C.unicode();
    if (U == 32 || U == 9 || U == 10 || U == 13) {
      Current = 0;
    } else {
      Best = std::max(Best, ++Current);
    }
  }
  return Best;
}

// MetaUrl stands in only when MetaText is blank. Runs are not included, so EstimateMinContentWidth
// scans them separately.
QString BlockPlainText(const THtmlLayoutBlock& B)
{
  QString Out = B.MetaText.trimmed();
  if (Out.isEmpty()) Out = B.MetaUrl.trimmed();
  const auto Add = [&Out](const QString& AText) {
    const QString T = AText.trimmed();
    if (T.isEmpty()) return;
    if (!Out.isEmpty()) Out += u' ';
    Out += T;
  };
  for (const QString& C : B.Cells) Add(C);
  for (const THtmlLayoutCell& C : B.CellItems) Add(C.Text);
  return Out;
}

// Weight is a rough character count; an image or form control counts as 4 characters on top of its
// text.
int RunsContentWeight(const QList<THtmlLayoutRun>& ARuns)
{
  int W = 0;
  for (const THtmlLayoutRun& R : ARuns) {
    W += TrimmedLength(R.Text);
    if (R.Kind == mlrImage || R.Kind == mlrFormControl) W += 4;
  }
  return W;
}

// Markup is discounted because much of it is tags: 80 characters of ContentHtml add 10. The
// divisions are integer ones, so fewer than 8 add nothing.
int CellContentWeight(const THtmlLayoutCell& C)
{
  return TrimmedLength(C.Text) + TrimmedLength(C.ContentHtml) / 8 + TrimmedLength(C.NestedHtml) / 10 + RunsContentWeight(C.Runs) +
         (C.ImageUrl.trimmed().isEmpty() ? 0 : 6);
}

// Extends the character count to the whole block. A background image or an image block adds 12
// once, even when both apply.
int BlockContentWeight(const THtmlLayoutBlock& B)
{
  int W = TrimmedLength(B.MetaText) + TrimmedLength(B.MetaUrl) + TrimmedLength(B.NestedHtml) / 10 + RunsContentWeight(B.Runs);
  for (const QString& C : B.Cells) W += TrimmedLength(C);
  for (const THtmlLayoutCell& C : B.CellItems) W += CellContentWeight(C);
  if (!B.BackgroundImageUrl.trimmed().isEmpty() || B.Kind == mlbImage) W += 12;
  return W;
}

// The narrowest width the content is expected to bear, mostly the longest word times an estimated
// advance. The result stays between 12 and the available width, or is 12 when less than that is
// available.
float EstimateMinContentWidth(const THtmlLayoutBlock& B, float AAvailable)
{
  const float Available = Finite(AAvailable);
  float R = 0;
  switch (B.Kind) {
    case mlbTableRow: {
      // The row takes its most demanding cell, not the sum of its cells. The HTML fields are
      // looked at only when the cell has no text.
      for (const THtmlLayoutCell& C : B.CellItems) {
        float A = Pos(C.MinWidthPx);
        if (C.ImageWidth > 0) A = std::max(A, C.ImageWidth);
        int W = LongestWordLength(C.Text.trimmed());
        if (W == 0) W = LongestWordLength(C.ContentHtml.trimmed());
        if (W == 0) W = LongestWordLength(C.NestedHtml.trimmed());
        if (W > 0)
          A = std::max(A, float(W) * Advance(4, 0.54f, C.FontSize, C.LetterSpacing) + C.PaddingLeft + C.PaddingRight + 2 * C.BorderWidth);
        R = std::max(R, A);
      }
      if (R <= 0) {
        // With no cell giving a width, the row takes one column's share, counting at most 3
        // columns: 600 available and 5 columns give 200.
        const int N = B.TableColumnCount <= 0 ? 1 : std::min(3, int(B.TableColumnCount));
        R = std::max(120.f, Available / float(N));
      }
      break;
    }
    case mlbImage:
      if (B.MetaWidth > 0) R = B.MetaWidth;
      else if (B.MetaHeight > 0 && BlockAspectRatio(B) > 0) R = B.MetaHeight * BlockAspectRatio(B);
      else R = std::min(Available, 160.f);
      break;
    case mlbRule: R = Available; break;
    case mlbButton:
      if (B.FormControlKind != hfckNone) {
        R = float(TrimmedLength(B.MetaText)) * Advance(5, 0.48f, B.FontSize, B.LetterSpacing) + (B.FormControlKind == hfckSelect ? 20 : 16);
      } else {
        // A label is counted as at least 4 characters, so a very short or empty one still leaves a
        // usable button.
        R = float(std::max(4, LongestWordLength(B.MetaText.trimmed()))) * Advance(5, 0.58f, B.FontSize, B.LetterSpacing) +
            (B.PaddingLeft > 0 || B.PaddingRight > 0 ? 8 : 24) + BoxInsetExtent(B.PaddingLeft, B.PaddingRight, B.BorderWidth);
      }
      break;
    case mlbContainer:
      // Grows with the square root of the markup length, so long markup widens the box slowly: 400
      // characters give 20 x 7 + 84 = 224, limited by the available width.
      if (!B.NestedHtml.trimmed().isEmpty())
        R = std::max(72.f, std::min(Available, std::sqrt(std::max(1.f, float(B.NestedHtml.size()))) * 7 + 84));
      else
        R = std::max(56.f, std::min(Available, 120.f));
      break;
    default: {
      // A collects the longest word over the block's own text, its runs and its cells, while R
      // collects the widest image or control. The wider of the two results is used.
      int A = LongestWordLength(BlockPlainText(B));
      for (const THtmlLayoutRun& Run : B.Runs) {
        if (Run.Kind == mlrImage) R = std::max(R, Run.ImageWidth);
        else if (Run.Kind == mlrFormControl)
          R = std::max(R, Run.FormControlWidth + Pos(Run.FormControlMarginLeft) + Pos(Run.FormControlMarginRight));
        else A = std::max(A, LongestWordLength(Run.Text.trimmed()));
      }
      for (const THtmlLayoutCell& C : B.CellItems) A = std::max(A, LongestWordLength(C.Text.trimmed()));
      // Without a single word the width comes from the square root of the content weight: 160
      // characters of nested HTML weigh 16 and count as a 4-character word.
      if (A < 1) A = std::max(1, int(std::ceil(std::sqrt(std::max(1.f, float(BlockContentWeight(B)))))));
      R = std::max(R, float(A) * Advance(4, 0.56f, B.FontSize, B.LetterSpacing) + Pos(B.TextIndent) +
                          BoxInsetExtent(B.PaddingLeft, B.PaddingRight, B.BorderWidth));
      break;
    }
  }
  return Clamp(Finite(R), 12, std::max(12.f, Available));
}

// The width the content would like on one line, limited to the available width. It differs from
// the minimum by counting all the text rather than its longest word.
float EstimatePreferredWidth(const THtmlLayoutBlock& B, float AAvailable)
{
  const float Available = Finite(AAvailable);
  float Fb = Finite(B.FontSize);
  // The largest font among the block and its runs sets the advance for the whole block, with 14 as
  // the fallback when no size is positive.
  for (const THtmlLayoutRun& Run : B.Runs) Fb = std::max(Fb, Finite(Run.FontSize));
  if (Fb <= 0) Fb = 14;
  float R = 0;
  switch (B.Kind) {
    case mlbTableRow:
      // Fewer than two columns take the whole width. Otherwise 600 available and 4 columns give
      // 600 / 3 = 200, since at most 3 columns are counted.
      R = B.TableColumnCount < 2 ? Available : std::min(Available, std::max(120.f, Available / float(std::min(3, int(B.TableColumnCount)))));
      break;
    case mlbImage:
      if (B.MetaWidth > 0) R = B.MetaWidth;
      else if (B.MetaHeight > 0 && BlockAspectRatio(B) > 0) R = B.MetaHeight * BlockAspectRatio(B);
      else if (B.MetaHeight > 0 && B.MetaHeight <= Available) R = B.MetaHeight * 1.4f;
      else R = std::min(Available, 160.f);
      break;
    case mlbRule: R = Available; break;
    case mlbButton:
      if (B.FormControlKind != hfckNone) {
        R = float(TrimmedLength(B.MetaText)) * Advance(5, 0.48f, Fb, B.LetterSpacing) + (B.FormControlKind == hfckSelect ? 20 : 16);
      } else {
        // The transform is applied before measuring because upper-case text has a different width
        // and may have a different length.
        const QString T = ApplyTextTransform(B.MetaText.trimmed(), B.TextTransform);
        const int N = std::max(4, int(T.size()));
        const float C = B.Bold && B.TextTransform == mttUppercase ? Advance(5, 0.62f, Fb, B.LetterSpacing)
                                                                 : Advance(5, 0.48f, Fb, B.LetterSpacing);
        const IHtmlTextMeasurer* Measurer = HtmlTextMeasurer();
        // Without a measurer M is 0, which sends even an inline-block button to the character
        // estimate below.
        const float M = Measurer ? Finite(Measurer->MeasureTextWidth(T, Fb, B.Bold, B.Italic, B.FontFamily, B.LetterSpacing)) : 0.f;
        // An inline-block link shrinks to its label's line, as Chromium sizes it; other buttons keep room.
        if (B.IsInlineBlock && M > 0)
          R = std::ceil(M * 64) / 64 + BoxInsetExtent(B.PaddingLeft, B.PaddingRight, B.BorderWidth);
        else
          R = std::max(1.2f * M, float(N) * C) + 2 + BoxInsetExtent(B.PaddingLeft, B.PaddingRight, B.BorderWidth);
      }
      break;
    case mlbContainer: {
      // The share from the markup stops at 220, so the base width is at most 316: 100 characters
      // give 10 x 10 + 96 = 196.
      const float C = B.NestedHtml.trimmed().isEmpty() ? 80.f
                                                       : std::min(220.f, 10 * std::sqrt(std::max(1.f, float(B.NestedHtml.size())))) + 96;
      R = std::min(Available, std::max(72.f, C));
      break;
    }
    default: {
      const float M = Advance(4, 0.48f, Fb, B.LetterSpacing);
      // All text is laid on one line: 20 characters at size 16 give 20 x 7.68 = 153.6 before
      // indent, padding and border.
      R = float(std::max(1, BlockContentWeight(B))) * M + Pos(B.TextIndent) + BoxInsetExtent(B.PaddingLeft, B.PaddingRight, B.BorderWidth);
      // The content weight has already counted a control as 4 characters, so only the width beyond
      // 4 x M is added. A control 100 wide with M = 7.68 adds 69.28.
      for (const THtmlLayoutRun& Run : B.Runs)
        if (Run.Kind == mlrFormControl)
          R += Pos(Run.FormControlWidth + Pos(Run.FormControlMarginLeft) + Pos(Run.FormControlMarginRight) - 4 * M);
      break;
    }
  }
  return Clamp(Finite(R), 12, std::max(12.f, Available));
}

namespace {

// The runs that take room on the block's lines: an outside list marker hangs in the list's
// indent instead.
std::span<const THtmlLayoutRun> LineRuns(const THtmlLayoutBlock& B)
{
  // A view into B.Runs, not a copy: it is valid only while the block lives and its run list is
  // unchanged.
  std::span<const THtmlLayoutRun> Runs(B.Runs.constData(), size_t(B.Runs.size()));
  if (!B.ListMarkerInside && !B.ListMarkerText.isEmpty() && !Runs.empty() && Runs.front().Kind == mlrText &&
      Runs.front().Text == B.ListMarkerText)
    Runs = Runs.subspan(1);
  return Runs;
}

}  // namespace

// A text block's min- and max-content widths measured in its fonts, when a measurer is
// installed and the block holds text runs only; the estimates count characters.
bool MeasureTextContentWidths(const THtmlLayoutBlock& B, float& AMin, float& AMax)
{
  const IHtmlTextMeasurer* M = HtmlTextMeasurer();
  // Kinds ordered after mlbListItem are refused, so this test depends on the order of the
  // enumerators. On false the outputs are left untouched and the caller must use its estimate.
  if (!M || B.Kind > mlbListItem || B.Kind == mlbPreformatted || B.Runs.isEmpty()) return false;
  float Line = 0, Word = 0, Widest = 0;
  for (const THtmlLayoutRun& R : LineRuns(B)) {
    // One image, control or tab stop rejects the whole block, since its width cannot be had from
    // the text measurer.
    if (R.Kind != mlrText || R.IsTabStop) return false;
    if (R.IsStructuralBreak) {  // a line break: the widest line is the most the text needs
      Widest = std::max(Widest, Line);
      Line = 0;
      continue;
    }
    const QString T = R.Text.simplified();
    if (T.isEmpty()) continue;
    const float Fs = R.FontSize > 0 ? R.FontSize : B.FontSize;
    const auto Width = [&](const QString& AText) {
      return Finite(M->MeasureTextWidth(AText, Fs, R.Bold || B.Bold, R.Italic || B.Italic,
                                        R.FontFamily.isEmpty() ? B.FontFamily : R.FontFamily, R.LetterSpacing));
    };
    // Word by word with the spaces between, as the lines are broken: a line measured whole
    // kerns across its spaces and may come out narrower than the words it must hold.
    const float Space = Width(QStringLiteral(" "));
    // simplified() removed the run's leading space; it is put back only when the line already
    // holds text, as a space at the start of a line takes no room.
    if (R.Text.startsWith(u' ') && Line > 0) Line += Space;
    bool First = true;
    for (const QString& W : T.split(u' ', Qt::SkipEmptyParts)) {
      const float Ww = Width(W);
      Line += (First ? 0 : Space) + Ww;
      Word = std::max(Word, Ww);
      First = false;
    }
  }
  // The last line has no break after it, so it is compared here.
  Line = std::max(Line, Widest);
  if (Line <= 0) return false;
  // Words of 30 and 40 with a space of 4 give Word = 40 and Line = 74; with an inset of 20 the
  // results are 60.05 and 94.05.
  const float Inset = Pos(B.PaddingLeft) + Pos(B.PaddingRight) + 2 * Pos(B.BorderWidth) + Pos(B.TextIndent);
  // A hair more, so that the measured line does not wrap by rounding.
  AMin = Word + Inset + 0.05f;
  AMax = std::max(AMin, Line + Inset + 0.05f);
  return true;
}

// Lines broken word by word in the measured widths, each as tall as the block's line-height
// or, for `normal`, its font's normal line: the grid sizes its rows with it, where the
// per-character estimate leaves gaps between the rows the text then paints into.
bool MeasureTextContentHeight(const THtmlLayoutBlock& B, float AWidth, float& AHeight)
{
  const IHtmlTextMeasurer* M = HtmlTextMeasurer();
  if (!M || B.Kind > mlbListItem || B.Kind == mlbPreformatted || B.Runs.isEmpty() || B.PreserveLineBreaks) return false;
  // Blocks with a height, minimum or maximum of their own are refused, because the height returned
  // here comes from the text alone.
  if (B.HeightPx > 0 || B.MinHeightPx > 0 || B.HasMaxHeightPx || B.HeightIntrinsicSize.Kind != misNone ||
      B.MinHeightIntrinsicSize.Kind != misNone || B.MaxHeightIntrinsicSize.Kind != misNone)
    return false;
  const float Inset = Pos(B.PaddingLeft) + Pos(B.PaddingRight) + 2 * Pos(B.BorderWidth);
  const float Avail = std::max(1.f, Finite(AWidth) - Inset);
  const auto Styles = [](bool ABold, bool AItalic) { return THtmlFontStyles((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0)); };
  // The strut is the least height of a line, so a run in a smaller font does not make its line
  // lower than the block's own.
  const float Strut = B.LineHeight > 0 ? B.LineHeight : HtmlNormalLineHeight(QStringLiteral("Mg"), B.FontSize, Styles(B.Bold, B.Italic), B.FontFamily);
  // Written as a negated test so that NaN is refused as well.
  if (!(Strut > 0)) return false;
  float Line = Pos(B.TextIndent), LineH = Strut, Total = 0;
  bool Spaced = false, Any = false;
  for (const THtmlLayoutRun& R : LineRuns(B)) {
    if (R.Kind != mlrText || R.IsStructuralBreak || R.IsTabStop) return false;
    const QString T = R.Text.simplified();
    // Spaced tells whether white space separates this run's first word from the previous text,
    // whichever run holds it. A run of spaces only sets it and leaves it set for the next run.
    if (R.Text.startsWith(u' ')) Spaced = true;
    if (T.isEmpty()) continue;
    const float Fs = R.FontSize > 0 ? R.FontSize : B.FontSize;
    const bool Bold = R.Bold || B.Bold, Italic = R.Italic || B.Italic;
    const QString Family = R.FontFamily.isEmpty() ? B.FontFamily : R.FontFamily;
    const float Lh = R.LineHeight > 0 ? R.LineHeight : B.LineHeight > 0 ? B.LineHeight : HtmlNormalLineHeight(T, Fs, Styles(Bold, Italic), Family);
    if (!(Lh > 0)) return false;
    const auto Width = [&](const QString& AText) { return Finite(M->MeasureTextWidth(AText, Fs, Bold, Italic, Family, R.LetterSpacing)); };
    const float Space = Width(QStringLiteral(" "));
    bool First = true;
    for (const QString& W : T.split(u' ', Qt::SkipEmptyParts)) {
      const float Ww = Width(W);
      // Adjoining runs without a space between them, such as a word that is partly bold, get no
      // gap and therefore no chance to break.
      const float Gap = Any && (!First || Spaced) ? Space : 0;
      // A break needs a preceding word and a gap, so a word wider than the line overflows instead
      // of leaving an empty line. With 100 available, a space of 5 and words of 60, 50 and 30, the
      // second wraps (115) and the third fits (85): two lines.
      if (Any && Gap > 0 && !B.NoWrapText && !R.NoWrapText && Line + Gap + Ww > Avail) {
        Total += LineH;
        Line = Ww;
        // The new line starts again from the strut, so a tall run raises only the lines it appears
        // on.
        LineH = std::max(Strut, Lh);
      } else {
        Line += Gap + Ww;
        LineH = std::max(LineH, Lh);
      }
      First = false;
      Any = true;
    }
    Spaced = R.Text.endsWith(u' ');
  }
  if (!Any) return false;
  // Total holds only the lines closed by a wrap; the one still open is added here.
  AHeight = Total + LineH + Pos(B.PaddingTop) + Pos(B.PaddingBottom) + 2 * Pos(B.BorderWidth);
  return true;
}

// Taking the larger of the two estimates keeps the maximum from falling below the minimum, for
// instance when one long word outweighs the average advance.
float EstimateMaxContentWidth(const THtmlLayoutBlock& B, float AAvailable)
{
  return std::max(EstimatePreferredWidth(B, std::max(32.f, AAvailable)), EstimateMinContentWidth(B, AAvailable));
}

// A percentage limit comes before a pixel limit; with neither, the basis itself is the limit. The
// result is at least 12.
float ResolveIntrinsicLimit(const THtmlIntrinsicSizeSpec& S, float ABasis)
{
  if (S.HasPercentLimit && S.LimitPercent > 0) return std::max(12.f, ABasis * S.LimitPercent * 0.01f);
  if (S.LimitPx > 0) return std::max(12.f, S.LimitPx);
  return std::max(12.f, ABasis);
}

float IntrinsicWidthForSpec(const THtmlLayoutBlock& B, float AAvailable, const THtmlIntrinsicSizeSpec& S)
{
  switch (S.Kind) {
    case misMinContent: return EstimateMinContentWidth(B, AAvailable);
    case misMaxContent: return EstimateMaxContentWidth(B, AAvailable);
    case misFitContent:
      // Fit-content takes the limit but stays between minimum and maximum: with 60 and 300, a
      // limit of 200 gives 200 and a limit of 40 gives 60.
      return std::min(EstimateMaxContentWidth(B, AAvailable),
                      std::max(EstimateMinContentWidth(B, AAvailable), ResolveIntrinsicLimit(S, AAvailable)));
    case misNone: break;
  }
  return EstimatePreferredWidth(B, AAvailable);
}

// Padding and border on the left and right, read side by side. Negative or non-finite padding
// counts as 0.
float BlockInlineChrome(const THtmlLayoutBlock& B)
{
  return Pos(Finite(B.PaddingLeft)) + Pos(Finite(B.PaddingRight)) + LayoutBlockBorderSide(B, hbeLeft) + LayoutBlockBorderSide(B, hbeRight);
}

// The sources are tried in a fixed order: pixels, percent, intrinsic keyword, measured text,
// estimate, and otherwise the full available width. AShrink asks for a width that follows the
// content; AMeasured allows the text measurer for it.
float ResolveBlockWidth(const THtmlLayoutBlock& B, float AAvailable, bool AShrink, bool AMeasured)
{
  const float E = std::max(0.f, Finite(AAvailable));
  // Pixel widths come as border boxes already; a percentage of a content box leaves the
  // padding and border outside it, so that width:100% with padding overflows as in browsers.
  const float Chrome = B.BoxSizingKind == mbxBorderBox ? 0.f : BlockInlineChrome(B);
  // With 400 available, 50% and 10 of padding on both sides, a content box without a border gives
  // 220 and a border box 200.
  const auto Percent = [&](float APercent) { return E * APercent * 0.01f + Chrome; };
  float C = E;
  float Least = 12;  // for widths from estimates; a measured text is as narrow as it measures
  float Mn = 0, Mx = 0;
  if (B.WidthPx > 0) {
    C = B.WidthPx;
  } else if (B.WidthPercent > 0) {
    C = Percent(B.WidthPercent);
  } else if (B.WidthIntrinsicSize.Kind != misNone) {
    C = IntrinsicWidthForSpec(B, E, B.WidthIntrinsicSize);
  } else if (AShrink && AMeasured && MeasureTextContentWidths(B, Mn, Mx)) {
    C = std::min(Mx, E);
    // A measured text of 5 lowers the floor to 5, while wider ones keep 12. Without this a single
    // narrow character would be widened to 12.
    Least = std::clamp(Mx, 1.f, 12.f);
  } else if (AShrink || B.IsInlineBlock) {
    C = EstimatePreferredWidth(B, E);
  }
  // F gathers the largest of the minimum widths; 0 means there is none.
  float F = 0;
  if (B.MinWidthIntrinsicSize.Kind != misNone) F = std::max(F, Pos(IntrinsicWidthForSpec(B, E, B.MinWidthIntrinsicSize)));
  if (B.MinWidthPx > 0) F = std::max(F, B.MinWidthPx);
  if (B.MinWidthPercent > 0) F = std::max(F, Percent(B.MinWidthPercent));
  C = Finite(C);
  if (F > 0) C = std::max(C, Finite(F));
  // The ceiling starts at no less than C, so a width beyond the available space is cut only by a
  // maximum that is actually set.
  float G = std::max(E, C);
  if (B.MaxWidthIntrinsicSize.Kind != misNone) G = std::min(G, IntrinsicWidthForSpec(B, E, B.MaxWidthIntrinsicSize));
  if (B.MaxWidthPx > 0) G = std::min(G, B.MaxWidthPx);
  if (B.MaxWidthPercent > 0) G = std::min(G, Percent(B.MaxWidthPercent));
  return Clamp(C, Least, std::max(Least, Finite(G)));
}

// The kind of keyword makes no difference to height: the content height is returned, at least 1.
float IntrinsicHeightForSpec(float AHeight, const THtmlIntrinsicSizeSpec&) { return std::max(1.f, AHeight); }

// Returns the height with padding and border included. ATree may be null and AIndex negative; a
// container is then sized without placing children.
float EstimateBlockHeight(const THtmlKernelBlockTree* ATree, int32_t AIndex, const THtmlLayoutBlock& B, float AWidth)
{
  // Without a line height, a font size of 16 gives 1.28 x 16 = 20.48.
  const float L = B.LineHeight > 0 ? B.LineHeight : std::max(14.f, 1.28f * Finite(B.FontSize));
  const float Cw = std::max(8.f, Finite(AWidth) - BoxInsetExtent(B.PaddingLeft, B.PaddingRight, B.BorderWidth));
  const float Border = Pos(Finite(B.BorderWidth));
  const float Inset = Pos(Finite(B.PaddingTop)) + Pos(Finite(B.PaddingBottom)) + 2 * Border;
  // A border-box height holds the padding and border the result adds back. A control's height
  // keeps its own rule (the built-in faces give theirs without the padding).
  const bool BorderBox = B.BoxSizingKind == mbxBorderBox && B.FormControlKind == hfckNone;
  const auto Inner = [&](float AHeight) { return BorderBox ? std::max(0.f, AHeight - Inset) : AHeight; };
  float G = 0;
  switch (B.Kind) {
    case mlbTableRow:
      G = std::max(1.5f * L, 24.f);
      for (const THtmlLayoutCell& C : B.CellItems) {
        if (C.ImageHeight > 0) G = std::max(G, C.ImageHeight + 8);
        const int W = CellContentWeight(C);
        if (W > 0) {
          // Estimated characters per line: 440 of width at size 16 gives 440 / 8.8 = 50, so a
          // weight of 120 needs 3 lines.
          const float PerLine = std::max(8.f, Cw / std::max(4.f, 0.55f * Finite(B.FontSize)));
          const float Lines = std::ceil(float(W) / PerLine);
          G = std::max(G, L * std::max(1.f, Lines));
        }
      }
      break;
    case mlbImage:
      if (B.MetaHeight > 0) G = B.MetaHeight;
      else if (BlockAspectRatio(B) > 0) G = std::max(1.6f * L, Cw / BlockAspectRatio(B));
      else G = std::max(1.6f * L, 48.f);
      break;
    case mlbRule: G = std::max(1.f, Finite(B.BorderWidth)); break;
    case mlbButton: {
      // An inline-block link's label takes one line of its face's normal height.
      const IHtmlTextMeasurer* M = HtmlTextMeasurer();
      float Ascent = 0, Descent = 0, Gap = 0;
      // The order of the tests matters: the measurer is called only when it exists and no line
      // height or MetaHeight has been given, and Ascent and Descent are meaningful only after that
      // call succeeds.
      const bool Measured = B.FormControlKind == hfckNone && B.IsInlineBlock && B.LineHeight <= 0 && B.MetaHeight <= 0 && M &&
                            M->MeasureFontExtent(Finite(B.FontSize) > 0 ? B.FontSize : 16, B.Bold, B.Italic, B.FontFamily, Ascent,
                                                 Descent, Gap) &&
                            Ascent + Descent > 0;
      if (Measured) G = Ascent + Descent + Gap;
      else if (B.FormControlKind != hfckNone && B.HeightPx > 0) G = B.HeightPx;
      else if (B.MetaHeight > 0) G = B.MetaHeight;
      else if (B.LineHeight > 0) G = B.LineHeight;
      else if (B.PaddingTop > 0 || B.PaddingBottom > 0) G = L;
      else G = std::max(1.8f * L, 32.f);
      // Keeps a small MetaHeight from squeezing the label: at font size 16 a MetaHeight of 20
      // becomes 1.4 x 20.48 = 28.67. Form controls and measured labels are exempt.
      if (!Measured && B.FormControlKind == hfckNone && !B.MetaText.trimmed().isEmpty() && B.LineHeight <= 0 && B.PaddingTop <= 0 &&
          B.PaddingBottom <= 0)
        G = std::max(G, 1.4f * L);
      break;
    }
    case mlbContainer: {
      const bool HasChildren = ATree && AIndex >= 0 && AIndex < ATree->Children.size() && !ATree->Children[AIndex].isEmpty();
      // Picks the callback by container type, flex before grid. The callback may be unset, which
      // is why both the pointer and what it points to are tested below.
      const auto* Place = !HasChildren ? nullptr : B.IsFlexContainer ? &ATree->PlaceFlexItem : &ATree->PlaceGridItem;
      if ((B.IsFlexContainer || B.IsGridContainer) && Place && *Place) {
        float Bottom = 0;
        // Children are placed in a box of the content width and zero height, and the lowest bottom
        // edge gives the height. Items side by side therefore do not add up: bottoms at 40 and 60
        // give 60.
        for (const int32_t C : ATree->Children[AIndex]) {
          float W = 0, H = 0, X = 0, Y = 0;
          (*Place)(AIndex, C, TRectF{0, 0, Cw, 0}, W, H, X, Y);
          Bottom = std::max(Bottom, Y + H);
        }
        G = std::max(24.f, Finite(Bottom));
      } else if (B.HeightPx > 0) {
        G = Inner(B.HeightPx);
      } else if (!B.NestedHtml.trimmed().isEmpty()) {
        G = 0;
      } else {
        G = std::max(2 * L, 24.f);
      }
      // An aspect ratio can only raise the height here; taller content keeps its own.
      if (BlockAspectRatio(B) > 0) G = std::max(G, Cw / BlockAspectRatio(B));
      break;
    }
    default: {
      float Sum = 0;
      // The lines are broken at the content width Cw, and their heights are summed. An empty
      // result still leaves one line.
      for (const float H : EstimateLineBoxes(B, Cw).Heights) Sum += H;
      G = std::max(L, Sum);
      break;
    }
  }
  G = Finite(G);
  if (B.HeightIntrinsicSize.Kind != misNone) G = IntrinsicHeightForSpec(G, B.HeightIntrinsicSize);
  // From here G is a content height, so lengths of a border box pass through Inner. HeightPx only
  // raises it: with HeightPx 100 and an inset of 20, a G of 50 becomes 80 and the result is 100
  // again.
  if (B.HeightPx > 0) G = std::max(G, Inner(B.HeightPx));
  if (B.MinHeightIntrinsicSize.Kind != misNone) G = std::max(G, IntrinsicHeightForSpec(G, B.MinHeightIntrinsicSize));
  if (B.MinHeightPx > 0) G = std::max(G, Inner(B.MinHeightPx));
  if (B.MaxHeightIntrinsicSize.Kind != misNone) G = std::min(G, IntrinsicHeightForSpec(G, B.MaxHeightIntrinsicSize));
  // Applied after the other limits, so the maximum also cuts a height raised by HeightPx.
  if (B.HasMaxHeightPx && B.MaxHeightPx > 0) G = std::min(G, Inner(B.MaxHeightPx));
  const float Result = Finite(G + Inset);
  // The box is never lower than its two borders, nor lower than 1, even when the sum above was not
  // finite and became 0.
  return std::max(Result, std::max(1.f, 2 * Border));
}
