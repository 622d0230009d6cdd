/*
 * Carries resolved CSS styles over into layout blocks, table cells and text runs, and does the box
 * arithmetic that follows on those fields. A copy overwrites the style fields of its target;
 * percentage paddings then become pixels once a reference width is known, and content-box widths
 * can then grow by padding and border. The order matters: copying again brings the raw values
 * back, and widths grown before the percentages are resolved miss their share. A second group of
 * functions keeps the start and end edges of inline boxes right when text is split and joined, and
 * sums the room they take. Nothing here keeps state between calls; each function works on its
 * arguments alone.
 */
#include "html/layout/FvHtml.LayoutModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Returns a string literal, so the caller never frees it and may keep the pointer.
const char* HtmlLayoutBlockKindName(THtmlLayoutBlockKind AKind)
{
  // There is no default label, so a compiler that checks enum switches can report a new kind that
  // has no name here.
  switch (AKind) {
    case mlbParagraph: return "paragraph";
    case mlbHeading: return "heading";
    case mlbQuote: return "quote";
    case mlbPreformatted: return "preformatted";
    case mlbListItem: return "listItem";
    case mlbTableRow: return "tableRow";
    case mlbImage: return "image";
    case mlbRule: return "rule";
    case mlbButton: return "button";
    case mlbContainer: return "container";
  }
  // Reached only by a value outside the cases above, which is then named like a plain paragraph
  // instead of giving null.
  return "paragraph";
}

// Space that two opposite paddings and a border of equal width on both sides add to a content
// size. Negative inputs count as 0, so the result is never below 0: paddings 10 and 6 with border
// 2 give 10 + 6 + 2 * 2 = 20, and paddings -5 and 6 without a border give 6.
float BoxInsetExtent(float AFirstPadding, float ASecondPadding, float ABorderWidth)
{
  return std::max(0.0f, AFirstPadding) + std::max(0.0f, ASecondPadding) + 2 * std::max(0.0f, ABorderWidth);
}

// Turns content-box widths into outer widths in place. With paddings 10 and 10 and border 1 the
// inset is 22, so widths 0, 200 and 300 become 0, 222 and 322. The call leaves no mark that it
// ran, so a second call on the same content-box values adds the inset again.
void AddBoxInsetToWidths(float& AMinWidth, float& AWidth, float& AMaxWidth, float ALeftPadding, float ARightPadding,
                         float ABorderWidth, bool ABorderBox)
{
  // Under border-box sizing the declared widths already include padding and border.
  if (ABorderBox) return;
  const float inset = BoxInsetExtent(ALeftPadding, ARightPadding, ABorderWidth);
  if (inset <= 0) return;
  // A width of 0 stays 0. Adding the inset to it would turn an unset limit into a real one, for
  // example a maximum width of 22 px that squeezes the box to its own padding.
  for (float* w : {&AMinWidth, &AWidth, &AMaxWidth})
    if (*w > 0) *w += inset;
}

// Width of one border side as it is drawn. The shared BorderWidth must be above 0 for any side to
// count, and an empty BorderEdges set stands for all four sides. A side width above 0 wins over
// the shared one: with BorderWidth 1, no edges listed and a left side width of 3, left gives 3 and
// right gives 1. With only the left edge listed, right gives 0.
float LayoutBlockBorderSide(const THtmlLayoutBlock& B, THtmlBorderEdge AEdge)
{
  // Written as a negated comparison so that a NaN width also ends here with 0.
  if (!(B.BorderWidth > 0) || !(B.BorderEdges.IsEmpty() || B.BorderEdges.Has(AEdge))) return 0;
  const float Side = B.BorderSideWidths[AEdge];
  return std::max(0.0f, Side > 0 ? Side : B.BorderWidth);
}

// Grows the three pixel widths of a block by its padding and its real border sides. The right
// padding comes from the caller, not from the block's PaddingRight. Percentage paddings are not
// looked at, so ResolveBlockPaddingPercents has to run first if they are to count.
void AddBlockBoxInsetToWidths(THtmlLayoutBlock& B, float ARightPadding)
{
  // Each border side is folded into the padding of its side and the border argument is 0, because
  // AddBoxInsetToWidths would double one width while the sides here may differ. Left padding 10
  // with border 3 and right padding 8 with border 1 give 13 + 9 = 22.
  AddBoxInsetToWidths(B.MinWidthPx, B.WidthPx, B.MaxWidthPx, std::max(0.0f, B.PaddingLeft) + LayoutBlockBorderSide(B, hbeLeft),
                      std::max(0.0f, ARightPadding) + LayoutBlockBorderSide(B, hbeRight), 0, B.BoxSizingKind == mbxBorderBox);
}

// Cuts a length down to a whole number of 1/64 px: 4.2 * 64 = 268.8, cut to 268, gives 4.1875.
// Values already on that grid come back unchanged. The cut goes toward zero, so a negative length
// moves up, not down.
float HtmlLayoutUnitFloor(float APx) { return std::trunc(APx * 64.0f) / 64.0f; }

// Adds the pixel part and the percentage part of one padding, each held at 0 or above: 10 px plus
// 5 percent of 600 gives 10 + 30 = 40. With a reference width of 0 or less only the pixel part is
// left.
float PaddingWithPercent(float APaddingPx, float APaddingPercent, float AReferenceWidth)
{
  return std::max(0.0f, APaddingPx) + std::max(0.0f, AReferenceWidth) * std::max(0.0f, APaddingPercent) * 0.01f;
}

namespace {

// Shared by blocks and cells, which name their padding fields alike. Folds each percentage into
// its pixel field in place.
template <typename T>
void ResolvePaddingPercents(T& ABox, float AReferenceWidth)
{
  ABox.PaddingLeft = PaddingWithPercent(ABox.PaddingLeft, ABox.PaddingLeftPercent, AReferenceWidth);
  // Top and bottom also use the reference width, not a height, as CSS defines percentage padding.
  ABox.PaddingTop = PaddingWithPercent(ABox.PaddingTop, ABox.PaddingTopPercent, AReferenceWidth);
  ABox.PaddingRight = PaddingWithPercent(ABox.PaddingRight, ABox.PaddingRightPercent, AReferenceWidth);
  ABox.PaddingBottom = PaddingWithPercent(ABox.PaddingBottom, ABox.PaddingBottomPercent, AReferenceWidth);
  // Clearing the percentages makes the step repeatable: a second call, even with another finite
  // width, adds nothing. It has to come last, since the lines above still read them. It also means
  // a new width needs the original percentages copied from the style again.
  ABox.PaddingLeftPercent = ABox.PaddingTopPercent = ABox.PaddingRightPercent = ABox.PaddingBottomPercent = 0;
}

}  // namespace

// These two wrappers are the way in for other source files, as the template is local to this one.
void ResolveBlockPaddingPercents(THtmlLayoutBlock& ABlock, float AReferenceWidth) { ResolvePaddingPercents(ABlock, AReferenceWidth); }
void ResolveCellPaddingPercents(THtmlLayoutCell& ACell, float AReferenceWidth) { ResolvePaddingPercents(ACell, AReferenceWidth); }

// Tells whether ResolveCellPaddingPercents with the same width would leave all eight padding
// fields bit for bit as they are, so a caller can find out without writing to the cell. It has to
// follow any change made to PaddingWithPercent or to the template above.
bool CellPaddingPercentsResolved(const THtmlLayoutCell& ACell, float AReferenceWidth)
{
  // Bits are compared because == treats 0.0 and -0.0 as equal, while resolving turns -0.0 into 0.0
  // and so does change the field.
  const auto Bits = [](float AValue) { return std::bit_cast<uint32_t>(AValue); };
  // Runs the real formula with percentage 0, which is enough because the percentages are tested
  // separately. Padding 12 stays 12 and is kept; padding -3 would become 0 and is not.
  const auto Kept = [&](float APadding) { return Bits(PaddingWithPercent(APadding, 0, AReferenceWidth)) == Bits(APadding); };
  // The OR is 0 only when all four percentages are exactly +0.0; a single set bit, even the sign
  // of -0.0, makes the cell count as unresolved.
  return (Bits(ACell.PaddingLeftPercent) | Bits(ACell.PaddingTopPercent) | Bits(ACell.PaddingRightPercent) |
          Bits(ACell.PaddingBottomPercent)) == 0 &&
         Kept(ACell.PaddingLeft) && Kept(ACell.PaddingTop) && Kept(ACell.PaddingRight) && Kept(ACell.PaddingBottom);
}

// Overwrites the listed fields without conditions, so values set on them earlier are lost,
// including resolved paddings and grown widths; adjustments therefore come after this call. Block
// fields not listed, such as its kind, keep their value. A new style property reaches blocks only
// once it has a line here, and cells and runs need their own line in the functions below.
void CopyStyleToBlock(const THtmlResolvedStyle& AStyle, THtmlLayoutBlock& ABlock)
{
  ABlock.LinkHref = AStyle.LinkHref;
  ABlock.IsInlineBlock = AStyle.IsInlineBlock;
  ABlock.ReplacedIsBlock = AStyle.ReplacedIsBlock;
  ABlock.TableLayoutFixed = AStyle.TableLayoutFixed;
  ABlock.BackgroundColor = AStyle.BackgroundColor;
  ABlock.BackgroundImageUrl = AStyle.BackgroundImageUrl;
  ABlock.HasLinearGradient = AStyle.HasLinearGradient;
  ABlock.LinearGradientAngleDeg = AStyle.LinearGradientAngleDeg;
  ABlock.LinearGradientStops = AStyle.LinearGradientStops;
  ABlock.FontColor = AStyle.FontColor;
  ABlock.TextAlign = AStyle.TextAlign;
  ABlock.TextAlignFromAttribute = AStyle.TextAlignFromAttribute;
  ABlock.VerticalAlign = AStyle.VerticalAlign;
  ABlock.TextDirection = AStyle.TextDirection;
  ABlock.UnicodeBidiKind = AStyle.UnicodeBidiKind;
  ABlock.BorderColor = AStyle.BorderColor;
  ABlock.BorderWidth = AStyle.BorderWidth;
  ABlock.BorderDashed = AStyle.BorderDashed;
  // An empty edge set means all sides to LayoutBlockBorderSide, so the edges have to travel
  // together with the shared and the per-side widths.
  ABlock.BorderEdges = AStyle.BorderEdges;
  ABlock.BorderSideWidths = AStyle.BorderSideWidths;
  ABlock.BorderSideColors = AStyle.BorderSideColors;
  // Pixel paddings go over unrounded here, whereas CopyStyleToCell cuts them to 1/64 px. The
  // percentages stay separate until ResolveBlockPaddingPercents gets a reference width.
  ABlock.PaddingLeft = AStyle.PaddingLeft;
  ABlock.PaddingTop = AStyle.PaddingTop;
  ABlock.PaddingRight = AStyle.PaddingRight;
  ABlock.PaddingBottom = AStyle.PaddingBottom;
  ABlock.PaddingLeftPercent = AStyle.PaddingLeftPercent;
  ABlock.PaddingTopPercent = AStyle.PaddingTopPercent;
  ABlock.PaddingRightPercent = AStyle.PaddingRightPercent;
  ABlock.PaddingBottomPercent = AStyle.PaddingBottomPercent;
  ABlock.MarginTop = AStyle.MarginTop;
  ABlock.MarginBottom = AStyle.MarginBottom;
  ABlock.MarginLeft = AStyle.MarginLeft;
  ABlock.MarginRight = AStyle.MarginRight;
  ABlock.MarginLeftAuto = AStyle.MarginLeftAuto;
  ABlock.MarginRightAuto = AStyle.MarginRightAuto;
  ABlock.LineHeight = AStyle.LineHeight;
  // The multiplier counts only for a unitless line height; otherwise 0 is stored, whatever number
  // the style still holds. A multiplier of 1.5 arrives as 1.5 with the flag set and as 0 without
  // it.
  ABlock.LineHeightMultiplier = AStyle.LineHeightIsUnitless ? AStyle.LineHeightMultiplier : 0;
  ABlock.LetterSpacing = AStyle.LetterSpacing;
  ABlock.PreserveWhitespace = AStyle.PreserveWhitespace;
  ABlock.PreserveLineBreaks = AStyle.PreserveLineBreaks;
  ABlock.NoWrapText = AStyle.NoWrapText;
  ABlock.WordBreakKind = AStyle.WordBreakKind;
  ABlock.OverflowWrapKind = AStyle.OverflowWrapKind;
  ABlock.FontSize = AStyle.FontSize;
  ABlock.FontFamily = AStyle.FontFamily;
  ABlock.Bold = AStyle.Bold;
  ABlock.Italic = AStyle.Italic;
  ABlock.Underline = AStyle.Underline;
  ABlock.StrikeThrough = AStyle.StrikeThrough;
  ABlock.TextTransform = AStyle.TextTransform;
  ABlock.BorderRadius = AStyle.BorderRadius;
  ABlock.HasShadow = AStyle.HasShadow;
  ABlock.HardShadow = AStyle.HardShadow;
  ABlock.HardShadowX = AStyle.HardShadowX;
  ABlock.HardShadowY = AStyle.HardShadowY;
  ABlock.HardShadowSpread = AStyle.HardShadowSpread;
  ABlock.HardShadowBlur = AStyle.HardShadowBlur;
  ABlock.HardShadowColor = AStyle.HardShadowColor;
  // Needed with the widths below: AddBlockBoxInsetToWidths reads it to decide whether they still
  // lack padding and border.
  ABlock.BoxSizingKind = AStyle.BoxSizingKind;
  ABlock.WidthIntrinsicSize = AStyle.WidthIntrinsicSize;
  ABlock.MinWidthIntrinsicSize = AStyle.MinWidthIntrinsicSize;
  ABlock.MaxWidthIntrinsicSize = AStyle.MaxWidthIntrinsicSize;
  ABlock.MinWidthPx = AStyle.MinWidthPx;
  ABlock.MinWidthPercent = AStyle.MinWidthPercent;
  ABlock.WidthPx = AStyle.WidthPx;
  ABlock.WidthPercent = AStyle.WidthPercent;
  ABlock.MaxWidthPx = AStyle.MaxWidthPx;
  ABlock.MaxWidthPercent = AStyle.MaxWidthPercent;
  ABlock.HeightIntrinsicSize = AStyle.HeightIntrinsicSize;
  ABlock.MinHeightIntrinsicSize = AStyle.MinHeightIntrinsicSize;
  ABlock.MaxHeightIntrinsicSize = AStyle.MaxHeightIntrinsicSize;
  ABlock.HeightPx = AStyle.HeightPx;
  ABlock.MinHeightPx = AStyle.MinHeightPx;
  ABlock.MaxHeightPx = AStyle.MaxHeightPx;
  ABlock.HasMaxHeightPx = AStyle.HasMaxHeightPx;
  ABlock.HasAspectRatio = AStyle.HasAspectRatio;
  ABlock.AspectRatioWidth = AStyle.AspectRatioWidth;
  ABlock.AspectRatioHeight = AStyle.AspectRatioHeight;
  ABlock.TextIndent = AStyle.TextIndent;
  ABlock.OverflowHidden = AStyle.OverflowHidden;
  ABlock.VisibilityHidden = AStyle.VisibilityHidden;
  ABlock.Opacity = AStyle.Opacity;
  ABlock.HasTransform = AStyle.HasTransform;
  ABlock.TransformTranslateX = AStyle.TransformTranslateX;
  ABlock.TransformTranslateY = AStyle.TransformTranslateY;
  ABlock.TransformScaleX = AStyle.TransformScaleX;
  ABlock.TransformScaleY = AStyle.TransformScaleY;
  ABlock.TransformRotationDeg = AStyle.TransformRotationDeg;
  ABlock.TransformOriginX = AStyle.TransformOriginX;
  ABlock.TransformOriginY = AStyle.TransformOriginY;
  ABlock.TransformOriginXIsPercent = AStyle.TransformOriginXIsPercent;
  ABlock.TransformOriginYIsPercent = AStyle.TransformOriginYIsPercent;
  ABlock.TransformSkewXDeg = AStyle.TransformSkewXDeg;
  ABlock.TransformSkewYDeg = AStyle.TransformSkewYDeg;
  ABlock.HasFilter = AStyle.HasFilter;
  ABlock.FilterBlurPx = AStyle.FilterBlurPx;
  ABlock.FilterBrightness = AStyle.FilterBrightness;
  ABlock.FilterGrayscale = AStyle.FilterGrayscale;
  ABlock.IsolationIsolate = AStyle.IsolationIsolate;
  ABlock.HasClipPathInset = AStyle.HasClipPathInset;
  ABlock.ClipPathInsetTop = AStyle.ClipPathInsetTop;
  ABlock.ClipPathInsetRight = AStyle.ClipPathInsetRight;
  ABlock.ClipPathInsetBottom = AStyle.ClipPathInsetBottom;
  ABlock.ClipPathInsetLeft = AStyle.ClipPathInsetLeft;
  ABlock.ClipPathInsetTopIsPercent = AStyle.ClipPathInsetTopIsPercent;
  ABlock.ClipPathInsetRightIsPercent = AStyle.ClipPathInsetRightIsPercent;
  ABlock.ClipPathInsetBottomIsPercent = AStyle.ClipPathInsetBottomIsPercent;
  ABlock.ClipPathInsetLeftIsPercent = AStyle.ClipPathInsetLeftIsPercent;
  ABlock.BackgroundSize = AStyle.BackgroundSize;
  ABlock.BackgroundRepeat = AStyle.BackgroundRepeat;
  ABlock.HasBackgroundWidthPercent = AStyle.HasBackgroundWidthPercent;
  ABlock.HasBackgroundHeightPercent = AStyle.HasBackgroundHeightPercent;
  ABlock.BackgroundWidthPercent = AStyle.BackgroundWidthPercent;
  ABlock.BackgroundHeightPercent = AStyle.BackgroundHeightPercent;
  ABlock.BackgroundWidthPx = AStyle.BackgroundWidthPx;
  ABlock.BackgroundHeightPx = AStyle.BackgroundHeightPx;
  ABlock.BackgroundPositionX = AStyle.BackgroundPositionX;
  ABlock.BackgroundPositionY = AStyle.BackgroundPositionY;
  ABlock.HasBackgroundPositionXPercent = AStyle.HasBackgroundPositionXPercent;
  ABlock.HasBackgroundPositionYPercent = AStyle.HasBackgroundPositionYPercent;
  ABlock.HasBackgroundPositionXPx = AStyle.HasBackgroundPositionXPx;
  ABlock.HasBackgroundPositionYPx = AStyle.HasBackgroundPositionYPx;
  ABlock.BackgroundPositionXPercent = AStyle.BackgroundPositionXPercent;
  ABlock.BackgroundPositionYPercent = AStyle.BackgroundPositionYPercent;
  ABlock.BackgroundPositionXPx = AStyle.BackgroundPositionXPx;
  ABlock.BackgroundPositionYPx = AStyle.BackgroundPositionYPx;
  ABlock.ObjectFit = AStyle.ObjectFit;
  ABlock.ObjectPositionX = AStyle.ObjectPositionX;
  ABlock.ObjectPositionY = AStyle.ObjectPositionY;
  ABlock.HasObjectPositionXPercent = AStyle.HasObjectPositionXPercent;
  ABlock.HasObjectPositionYPercent = AStyle.HasObjectPositionYPercent;
  ABlock.HasObjectPositionXPx = AStyle.HasObjectPositionXPx;
  ABlock.HasObjectPositionYPx = AStyle.HasObjectPositionYPx;
  ABlock.ObjectPositionXPercent = AStyle.ObjectPositionXPercent;
  ABlock.ObjectPositionYPercent = AStyle.ObjectPositionYPercent;
  ABlock.ObjectPositionXPx = AStyle.ObjectPositionXPx;
  ABlock.ObjectPositionYPx = AStyle.ObjectPositionYPx;
  ABlock.FloatKind = AStyle.FloatKind;
  ABlock.ClearKind = AStyle.ClearKind;
  ABlock.PositionKind = AStyle.PositionKind;
  ABlock.PositionFixed = AStyle.PositionFixed;
  ABlock.PositionLeftPx = AStyle.PositionLeftPx;
  ABlock.PositionTopPx = AStyle.PositionTopPx;
  ABlock.PositionRightPx = AStyle.PositionRightPx;
  ABlock.PositionBottomPx = AStyle.PositionBottomPx;
  // An offset of 0 is a valid position, so these flags are what tells a declared 0 from no offset
  // at all.
  ABlock.HasPositionLeft = AStyle.HasPositionLeft;
  ABlock.HasPositionTop = AStyle.HasPositionTop;
  ABlock.HasPositionRight = AStyle.HasPositionRight;
  ABlock.HasPositionBottom = AStyle.HasPositionBottom;
  ABlock.ZIndex = AStyle.ZIndex;
  ABlock.IsFlexContainer = AStyle.IsFlexContainer;
  ABlock.FlexDirection = AStyle.FlexDirection;
  ABlock.FlexWrap = AStyle.FlexWrap;
  ABlock.FlexGap = AStyle.FlexGap;
  ABlock.FlexJustify = AStyle.FlexJustify;
  ABlock.FlexAlignItems = AStyle.FlexAlignItems;
  ABlock.FlexGrow = AStyle.FlexGrow;
  ABlock.FlexShrink = AStyle.FlexShrink;
  ABlock.FlexBasisIntrinsicSize = AStyle.FlexBasisIntrinsicSize;
  ABlock.FlexBasisPx = AStyle.FlexBasisPx;
  ABlock.FlexBasisPercent = AStyle.FlexBasisPercent;
  ABlock.FlexBasisSet = AStyle.FlexBasisSet;
  ABlock.FlexOrder = AStyle.FlexOrder;
  ABlock.HasFlexAlignSelf = AStyle.HasFlexAlignSelf;
  ABlock.FlexAlignSelf = AStyle.FlexAlignSelf;
  ABlock.IsGridContainer = AStyle.IsGridContainer;
  ABlock.GridAlignContent = AStyle.GridAlignContent;
  ABlock.GridJustifyItems = AStyle.GridJustifyItems;
  ABlock.GridAutoFlow = AStyle.GridAutoFlow;
  ABlock.GridAutoFlowDense = AStyle.GridAutoFlowDense;
  ABlock.GridColumnGap = AStyle.GridColumnGap;
  ABlock.GridRowGap = AStyle.GridRowGap;
  ABlock.GridTemplateColumnsText = AStyle.GridTemplateColumnsText;
  ABlock.GridTemplateRowsText = AStyle.GridTemplateRowsText;
  ABlock.GridTemplateAreasText = AStyle.GridTemplateAreasText;
  ABlock.GridAutoColumnsText = AStyle.GridAutoColumnsText;
  ABlock.GridAutoRowsText = AStyle.GridAutoRowsText;
  ABlock.GridAreaName = AStyle.GridAreaName;
  ABlock.GridColumnStart = AStyle.GridColumnStart;
  ABlock.GridColumnEnd = AStyle.GridColumnEnd;
  ABlock.GridColumnEndIsSpan = AStyle.GridColumnEndIsSpan;
  ABlock.GridColumnSpan = AStyle.GridColumnSpan;
  ABlock.GridRowStart = AStyle.GridRowStart;
  ABlock.GridRowEnd = AStyle.GridRowEnd;
  ABlock.GridRowEndIsSpan = AStyle.GridRowEndIsSpan;
  ABlock.GridRowSpan = AStyle.GridRowSpan;
  ABlock.HasGridJustifySelf = AStyle.HasGridJustifySelf;
  ABlock.GridJustifySelf = AStyle.GridJustifySelf;
}

// Compares box ids in order and ignores the Starts and Ends flags, so two pieces cut from the same
// text still count as being in the same boxes. Ids 1, 2 against 2, 1 differ, and two empty lists
// are the same.
bool HtmlSameInlineBoxes(const THtmlInlineBoxes& A, const THtmlInlineBoxes& B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype I = 0; I < A.size(); ++I)
    if (A[I].BoxId != B[I].BoxId) return false;
  return true;
}

// Boxes for one piece of a text of ATextLength characters, with AOffset counted from the start of
// that text. For length 10, the piece at 0 of length 4 keeps Starts and loses Ends, the piece at 4
// of length 6 keeps Ends and loses Starts, and a piece from 3 to 7 loses both. Each edge is thus
// counted once over all the pieces.
THtmlInlineBoxes HtmlInlineBoxesOfPiece(const THtmlInlineBoxes& ABoxes, int AOffset, int ALength, int ATextLength)
{
  if (ABoxes.isEmpty()) return ABoxes;
  const bool AtStart = AOffset <= 0, AtEnd = AOffset + ALength >= ATextLength;
  if (AtStart && AtEnd) return ABoxes;
  THtmlInlineBoxes Out = ABoxes;
  for (THtmlInlineBoxChrome& B : Out) {
    // The flags are only ever cleared, never set, so a piece can be split again: an edge that its
    // parent piece did not have cannot come back.
    B.Starts = B.Starts && AtStart;
    B.Ends = B.Ends && AtEnd;
  }
  return Out;
}

// Counterpart of the split, for when a following piece is joined to ATarget: the joined text ends
// where the appended piece ends, and its Starts flags stay. Joining the pieces 0 to 4 and 4 to 10
// gives back both edges. Boxes are paired by position and ids are not checked, so the lists should
// be ones that HtmlSameInlineBoxes accepts.
void HtmlAppendInlineBoxEnds(THtmlInlineBoxes& ATarget, const THtmlInlineBoxes& AAppended)
{
  for (qsizetype I = 0; I < ATarget.size() && I < AAppended.size(); ++I)
    if (ATarget[I].Ends != AAppended[I].Ends) ATarget[I].Ends = AAppended[I].Ends;
}

// Horizontal room before a piece, summed over nested boxes. Boxes that began in an earlier piece
// add nothing, so a split text is not widened at each cut.
float HtmlInlineBoxesStartAdvance(const THtmlInlineBoxes& ABoxes)
{
  float A = 0;
  for (const THtmlInlineBoxChrome& B : ABoxes)
    if (B.Starts) A += B.StartAdvance();
  return A;
}

// The same for the room after a piece, counting only the boxes that end in it.
float HtmlInlineBoxesEndAdvance(const THtmlInlineBoxes& ABoxes)
{
  float A = 0;
  for (const THtmlInlineBoxChrome& B : ABoxes)
    if (B.Ends) A += B.EndAdvance();
  return A;
}

// Unlike the advances this ignores Starts and Ends, since a box has its upper side along every
// piece it covers. Nested boxes add up: rooms of 2 and 3 give 5, not 3.
float HtmlInlineBoxesRoomAbove(const THtmlInlineBoxes& ABoxes)
{
  float A = 0;
  for (const THtmlInlineBoxChrome& B : ABoxes) A += B.RoomAbove();
  return A;
}

float HtmlInlineBoxesRoomBelow(const THtmlInlineBoxes& ABoxes)
{
  float A = 0;
  for (const THtmlInlineBoxChrome& B : ABoxes) A += B.RoomBelow();
  return A;
}

// Gives a run its text properties and, of the box, only the background colour; padding and borders
// are not copied. Overline, decoration colour and baseline shift are copied to runs alone, while
// TextTransform goes to blocks and cells but not to runs.
void CopyTextStyleToRun(const THtmlResolvedStyle& AStyle, THtmlLayoutRun& ARun)
{
  ARun.TextDirection = AStyle.TextDirection;
  ARun.UnicodeBidiKind = AStyle.UnicodeBidiKind;
  ARun.FontSize = AStyle.FontSize;
  ARun.FontFamily = AStyle.FontFamily;
  ARun.FontColor = AStyle.FontColor;
  ARun.BackgroundColor = AStyle.BackgroundColor;
  ARun.Bold = AStyle.Bold;
  ARun.Italic = AStyle.Italic;
  ARun.Underline = AStyle.Underline;
  ARun.Overline = AStyle.Overline;
  ARun.StrikeThrough = AStyle.StrikeThrough;
  ARun.DecorationColor = AStyle.DecorationColor;
  // Only the line height itself is copied; the unitless multiplier goes to blocks and cells.
  ARun.LineHeight = AStyle.LineHeight;
  ARun.LetterSpacing = AStyle.LetterSpacing;
  ARun.BaselineShift = AStyle.BaselineShift;
  ARun.PreserveWhitespace = AStyle.PreserveWhitespace;
  ARun.PreserveLineBreaks = AStyle.PreserveLineBreaks;
  ARun.NoWrapText = AStyle.NoWrapText;
  ARun.WordBreakKind = AStyle.WordBreakKind;
  ARun.OverflowWrapKind = AStyle.OverflowWrapKind;
  ARun.LinkHref = AStyle.LinkHref;
}

// Cell counterpart of CopyStyleToBlock with a smaller set of fields: text alignment, pixel
// margins, maximum height, object fit, flex and grid are not copied, so the cell keeps what it had
// there. It also overwrites paddings that were already resolved, so ResolveCellPaddingPercents
// belongs after it.
void CopyStyleToCell(const THtmlResolvedStyle& AStyle, THtmlLayoutCell& ACell)
{
  ACell.BackgroundImageUrl = AStyle.BackgroundImageUrl;
  ACell.BoxSizingKind = AStyle.BoxSizingKind;
  ACell.MinWidthPx = AStyle.MinWidthPx;
  ACell.MinWidthPercent = AStyle.MinWidthPercent;
  ACell.WidthPx = AStyle.WidthPx;
  ACell.WidthPercent = AStyle.WidthPercent;
  ACell.MaxWidthPx = AStyle.MaxWidthPx;
  ACell.MaxWidthPercent = AStyle.MaxWidthPercent;
  ACell.TextIndent = AStyle.TextIndent;
  ACell.MarginLeftAuto = AStyle.MarginLeftAuto;
  ACell.MarginRightAuto = AStyle.MarginRightAuto;
  ACell.OverflowHidden = AStyle.OverflowHidden;
  ACell.VisibilityHidden = AStyle.VisibilityHidden;
  ACell.Opacity = AStyle.Opacity;
  ACell.HasTransform = AStyle.HasTransform;
  ACell.TransformTranslateX = AStyle.TransformTranslateX;
  ACell.TransformTranslateY = AStyle.TransformTranslateY;
  ACell.TransformScaleX = AStyle.TransformScaleX;
  ACell.TransformScaleY = AStyle.TransformScaleY;
  ACell.TransformRotationDeg = AStyle.TransformRotationDeg;
  ACell.TransformOriginX = AStyle.TransformOriginX;
  ACell.TransformOriginY = AStyle.TransformOriginY;
  ACell.TransformOriginXIsPercent = AStyle.TransformOriginXIsPercent;
  ACell.TransformOriginYIsPercent = AStyle.TransformOriginYIsPercent;
  ACell.TransformSkewXDeg = AStyle.TransformSkewXDeg;
  ACell.TransformSkewYDeg = AStyle.TransformSkewYDeg;
  ACell.HasFilter = AStyle.HasFilter;
  ACell.FilterBlurPx = AStyle.FilterBlurPx;
  ACell.FilterBrightness = AStyle.FilterBrightness;
  ACell.FilterGrayscale = AStyle.FilterGrayscale;
  ACell.IsolationIsolate = AStyle.IsolationIsolate;
  ACell.HasClipPathInset = AStyle.HasClipPathInset;
  ACell.ClipPathInsetTop = AStyle.ClipPathInsetTop;
  ACell.ClipPathInsetRight = AStyle.ClipPathInsetRight;
  ACell.ClipPathInsetBottom = AStyle.ClipPathInsetBottom;
  ACell.ClipPathInsetLeft = AStyle.ClipPathInsetLeft;
  ACell.ClipPathInsetTopIsPercent = AStyle.ClipPathInsetTopIsPercent;
  ACell.ClipPathInsetRightIsPercent = AStyle.ClipPathInsetRightIsPercent;
  ACell.ClipPathInsetBottomIsPercent = AStyle.ClipPathInsetBottomIsPercent;
  ACell.ClipPathInsetLeftIsPercent = AStyle.ClipPathInsetLeftIsPercent;
  ACell.BackgroundSize = AStyle.BackgroundSize;
  ACell.BackgroundRepeat = AStyle.BackgroundRepeat;
  ACell.HasBackgroundWidthPercent = AStyle.HasBackgroundWidthPercent;
  ACell.HasBackgroundHeightPercent = AStyle.HasBackgroundHeightPercent;
  ACell.BackgroundWidthPercent = AStyle.BackgroundWidthPercent;
  ACell.BackgroundHeightPercent = AStyle.BackgroundHeightPercent;
  ACell.BackgroundWidthPx = AStyle.BackgroundWidthPx;
  ACell.BackgroundHeightPx = AStyle.BackgroundHeightPx;
  ACell.BackgroundPositionX = AStyle.BackgroundPositionX;
  ACell.BackgroundPositionY = AStyle.BackgroundPositionY;
  ACell.HasBackgroundPositionXPercent = AStyle.HasBackgroundPositionXPercent;
  ACell.HasBackgroundPositionYPercent = AStyle.HasBackgroundPositionYPercent;
  ACell.HasBackgroundPositionXPx = AStyle.HasBackgroundPositionXPx;
  ACell.HasBackgroundPositionYPx = AStyle.HasBackgroundPositionYPx;
  ACell.BackgroundPositionXPercent = AStyle.BackgroundPositionXPercent;
  ACell.BackgroundPositionYPercent = AStyle.BackgroundPositionYPercent;
  ACell.BackgroundPositionXPx = AStyle.BackgroundPositionXPx;
  ACell.BackgroundPositionYPx = AStyle.BackgroundPositionYPx;
  ACell.FloatKind = AStyle.FloatKind;
  ACell.ClearKind = AStyle.ClearKind;
  ACell.PositionKind = AStyle.PositionKind;
  ACell.PositionLeftPx = AStyle.PositionLeftPx;
  ACell.PositionTopPx = AStyle.PositionTopPx;
  ACell.PositionRightPx = AStyle.PositionRightPx;
  ACell.PositionBottomPx = AStyle.PositionBottomPx;
  ACell.HasPositionLeft = AStyle.HasPositionLeft;
  ACell.HasPositionTop = AStyle.HasPositionTop;
  ACell.HasPositionRight = AStyle.HasPositionRight;
  ACell.HasPositionBottom = AStyle.HasPositionBottom;
  ACell.ZIndex = AStyle.ZIndex;
  // Browsers lay boxes out in 1/64 px and drop the rest: a 0.3em padding at 14 px is 4.1875,
  // and a long table of such rows would otherwise drift a pixel below theirs every 30 rows.
  ACell.PaddingLeft = HtmlLayoutUnitFloor(AStyle.PaddingLeft);
  // Each side is cut by itself, not the sum: 4.2 above and below gives 2 * 4.1875 = 8.375, while
  // cutting 8.4 once would give 8.390625.
  ACell.PaddingTop = HtmlLayoutUnitFloor(AStyle.PaddingTop);
  ACell.PaddingRight = HtmlLayoutUnitFloor(AStyle.PaddingRight);
  ACell.PaddingBottom = HtmlLayoutUnitFloor(AStyle.PaddingBottom);
  // Percentages are copied as they are; the cut applies to the pixel part only, and what
  // ResolveCellPaddingPercents adds later is not rounded.
  ACell.PaddingLeftPercent = AStyle.PaddingLeftPercent;
  ACell.PaddingTopPercent = AStyle.PaddingTopPercent;
  ACell.PaddingRightPercent = AStyle.PaddingRightPercent;
  ACell.PaddingBottomPercent = AStyle.PaddingBottomPercent;
  ACell.BackgroundColor = AStyle.BackgroundColor;
  ACell.HasLinearGradient = AStyle.HasLinearGradient;
  ACell.LinearGradientAngleDeg = AStyle.LinearGradientAngleDeg;
  ACell.LinearGradientStops = AStyle.LinearGradientStops;
  ACell.FontColor = AStyle.FontColor;
  ACell.FontFamily = AStyle.FontFamily;
  ACell.FontSize = AStyle.FontSize;
  ACell.LineHeight = AStyle.LineHeight;
  // Same rule as for blocks: 0 unless the line height is unitless.
  ACell.LineHeightMultiplier = AStyle.LineHeightIsUnitless ? AStyle.LineHeightMultiplier : 0;
  ACell.LetterSpacing = AStyle.LetterSpacing;
  ACell.TextDirection = AStyle.TextDirection;
  ACell.UnicodeBidiKind = AStyle.UnicodeBidiKind;
  ACell.PreserveWhitespace = AStyle.PreserveWhitespace;
  ACell.PreserveLineBreaks = AStyle.PreserveLineBreaks;
  ACell.NoWrapText = AStyle.NoWrapText;
  ACell.WordBreakKind = AStyle.WordBreakKind;
  ACell.OverflowWrapKind = AStyle.OverflowWrapKind;
  ACell.HeightPx = AStyle.HeightPx;
  ACell.MinHeightPx = AStyle.MinHeightPx;
  ACell.Bold = AStyle.Bold;
  ACell.Italic = AStyle.Italic;
  ACell.Underline = AStyle.Underline;
  ACell.StrikeThrough = AStyle.StrikeThrough;
  ACell.TextTransform = AStyle.TextTransform;
  ACell.LinkHref = AStyle.LinkHref;
  ACell.BorderColor = AStyle.BorderColor;
  ACell.BorderWidth = AStyle.BorderWidth;
  ACell.BorderDashed = AStyle.BorderDashed;
  ACell.BorderEdges = AStyle.BorderEdges;
  ACell.BorderSideWidths = AStyle.BorderSideWidths;
  ACell.BorderSideColors = AStyle.BorderSideColors;
  ACell.BorderRadius = AStyle.BorderRadius;
  // Only the flag is copied; the offsets, spread, blur and colour of a hard shadow go to blocks
  // alone.
  ACell.HasShadow = AStyle.HasShadow;
  ACell.VerticalAlign = AStyle.VerticalAlign;
}
