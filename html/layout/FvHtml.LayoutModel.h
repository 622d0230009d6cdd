#pragma once
// The records of the layout builder's output: blocks (in document order), their inline runs,
// the cells of table rows and the slots of a table's occupancy grid, with the small geometry
// helpers that turn paddings and borders into box insets. Plain value records: a copy is
// independent; nodes are named by source id and node path, never by pointer. Lengths are CSS
// pixels, colours 0xAARRGGBB with 0 meaning none. Pure functions; any thread.

#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/FvHtml.FormControls.h"

#include <QList>
#include <QString>

#include <cstdint>

enum THtmlLayoutBlockKind : uint8_t {
  mlbParagraph, mlbHeading, mlbQuote, mlbPreformatted, mlbListItem, mlbTableRow, mlbImage, mlbRule, mlbButton, mlbContainer
};
enum THtmlLayoutRunKind : uint8_t { mlrText, mlrImage, mlrFormControl };
enum THtmlLayoutSectionKind : uint8_t { mlsNone, mlsHero, mlsCta, mlsFooter, mlsSpeaker, mlsCard };
enum THtmlLayoutTableSectionKind : uint8_t { mtsBody, mtsHead, mtsFoot };

// One column of one row of a table's occupancy grid.
struct THtmlLayoutTableGridSlot {
  bool Occupied = false;
  bool IsOrigin = false;
  int32_t OriginRowIndex = 0;
  int32_t OriginColumnIndex = 0;
  int32_t OriginCellIndex = 0;
  bool operator==(const THtmlLayoutTableGridSlot&) const = default;
};

// The padding, border and background of an inline element around the text it holds. Runs of
// one element carry the same BoxId; Starts/Ends mark the piece that opens or closes the element
// (a piece cut by a line break has no side there, as browsers slice inline boxes).
struct THtmlInlineBoxChrome {
  uint64_t BoxId = 0;
  float PaddingLeft = 0;
  float PaddingRight = 0;
  float PaddingTop = 0;
  float PaddingBottom = 0;
  THtmlBorderSideWidths BorderWidths{};  // indexed by THtmlBorderEdge
  THtmlBorderSideColors BorderColors{};
  float BorderRadius = 0;
  TAlphaColor BackgroundColor = 0;
  bool Starts = false;
  bool Ends = false;
  // An inline-block is one box on its line: its vertical margins, padding and border take room
  // above and below its text and make the line taller. A plain inline box only overflows it.
  bool Atomic = false;
  float MarginTop = 0;
  float MarginBottom = 0;
  float StartAdvance() const { return PaddingLeft + BorderWidths[hbeLeft]; }
  float EndAdvance() const { return PaddingRight + BorderWidths[hbeRight]; }
  float RoomAbove() const { return Atomic ? MarginTop + PaddingTop + BorderWidths[hbeTop] : 0.0f; }
  float RoomBelow() const { return Atomic ? MarginBottom + PaddingBottom + BorderWidths[hbeBottom] : 0.0f; }
  bool operator==(const THtmlInlineBoxChrome&) const = default;
};
using THtmlInlineBoxes = QList<THtmlInlineBoxChrome>;  // outermost first

// Same elements, sides aside: text of both may share one piece.
bool HtmlSameInlineBoxes(const THtmlInlineBoxes& A, const THtmlInlineBoxes& B);
// The boxes of the piece [AOffset, AOffset + ALength) of a text ATextLength long: a
// start side only at offset 0, an end side only where the text ends.
THtmlInlineBoxes HtmlInlineBoxesOfPiece(const THtmlInlineBoxes& ABoxes, int AOffset, int ALength, int ATextLength);
// ATarget followed by text with AAppended (same elements): the end sides become the appended's.
void HtmlAppendInlineBoxEnds(THtmlInlineBoxes& ATarget, const THtmlInlineBoxes& AAppended);
// Advance the opened and closed sides add before and after a piece's text.
float HtmlInlineBoxesStartAdvance(const THtmlInlineBoxes& ABoxes);
float HtmlInlineBoxesEndAdvance(const THtmlInlineBoxes& ABoxes);
// Room the inline-blocks among the boxes take above and below a piece's text, on every line.
float HtmlInlineBoxesRoomAbove(const THtmlInlineBoxes& ABoxes);
float HtmlInlineBoxesRoomBelow(const THtmlInlineBoxes& ABoxes);

// An inline run: text, an image or a form control, each with the text style in effect.
struct THtmlLayoutRun {
  // Fields stand by size (strings and lists, then 4 bytes, then 1), so that the record holds no
  // padding: a wide table holds a million of them.
  QString Text;
  uint64_t SourceNodeId{};
  QString FontFamily;
  THtmlInlineBoxes InlineBoxes;
  QString LinkHref;
  QString ImageUrl;
  QString ImageAlt;
  QString FormControlKey;
  QList<THtmlLinearGradientStop> FormControlLinearGradientStops;
  int32_t SourceTextOffset{};
  int32_t SourceTextLength{};
  // On a break between two blocks of a cell's runs: the space their collapsed margins leave
  // between them, in px.
  float BlockGapPx{};
  float TabIntervalPx{};
  float TabPositionPx{};
  float FontSize{};
  TAlphaColor FontColor{};
  TAlphaColor BackgroundColor{};
  TAlphaColor DecorationColor{};  // 0: the text's colour
  float LineHeight{};
  float LetterSpacing{};
  float BaselineShift{};  // the text's baseline above the line's: vertical-align super or sub
  float ImageWidth{};
  float ImageHeight{};
  float ImageWidthPercent{};
  float ImageMaxWidthPercent{};
  float ImageMaxWidthPx{};
  float ImageMaxHeightPx{};
  float ImageBorderRadius{};
  float ImageOffsetX{};
  float ImageOffsetY{};
  THtmlViewerFormControlKind FormControlKind{};
  float FormControlWidth{};
  float FormControlHeight{};
  // A width in percent of the line's width (FormControlWidth is then its intrinsic width), and the
  // padding and border that a content-box width leaves out.
  float FormControlWidthPercent{};
  float FormControlWidthInset{};
  // From the control's top border edge to its label's baseline, where it sits on the line; 0: its bottom edge.
  float FormControlBaseline{};
  float FormControlMarginLeft{};
  float FormControlMarginTop{};
  float FormControlMarginRight{};
  float FormControlMarginBottom{};
  TAlphaColor FormControlBorderColor{};
  // Per side where the page gives the sides colours of their own (a transparent border with one
  // side shown); all zero otherwise.
  THtmlBorderSideColors FormControlBorderSideColors{};
  float FormControlBorderWidth{};
  float FormControlBorderRadius{};
  float FormControlLinearGradientAngleDeg{};
  float FormControlPaddingLeft{};
  float FormControlPaddingTop{};
  float FormControlPaddingRight{};
  float FormControlPaddingBottom{};
  // The control's label keeps its letter spacing; the run's own is 0, as its box is sized already.
  float FormControlLetterSpacing{};
  THtmlLayoutRunKind Kind{};
  bool IsStructuralBreak{};
  // Text or a picture of a ::before or ::after rule: shown, but no part of the document's text.
  // Such a picture that fails to load shows nothing, not the broken-image sign.
  bool IsGenerated{};
  bool IsTabStop{};
  bool IsEditorPlaceholder{};
  THtmlEditorTabAlignment TabAlignment{};
  THtmlEditorTabLeader TabLeader{};
  THtmlTextDirectionKind TextDirection{};
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  bool Bold{};
  bool Italic{};
  bool Underline{};
  bool Overline{};
  bool StrikeThrough{};
  bool PreserveWhitespace{};
  bool PreserveLineBreaks{};
  bool NoWrapText{};
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  THtmlInlineVerticalAlign ImageVerticalAlign{};  // with BaselineShift, where the picture sits on its line
  bool FormControlHasLinearGradient{};
  bool FormControlHasShadow{};
  THtmlTextAlign FormControlTextAlign{};
  bool operator==(const THtmlLayoutRun&) const = default;
};
// Strings, lists and plain values only: a growing list of them moves its bytes, not each record.
Q_DECLARE_TYPEINFO(THtmlLayoutRun, Q_RELOCATABLE_TYPE);

// One cell of a table-row block; fields named like block fields mean the same for the cell.
struct THtmlLayoutCell {
  // Fields stand by size (strings and lists, then 4 bytes, then 1), so that the record holds no
  // padding: a wide table holds a million of them.
  QString Text;
  QList<THtmlLayoutRun> Runs;
  QString ContentHtml;
  QString NestedHtml;
  QString ImageUrl;
  QString ImageAlt;
  uint64_t ImageSourceNodeId{};
  QString BackgroundImageUrl;
  QList<THtmlLinearGradientStop> LinearGradientStops;
  QString FontFamily;
  QString LinkHref;
  float ImageWidth{};
  float ImageHeight{};
  float ImageWidthPercent{};
  float ImageMaxWidthPercent{};
  float ImageMaxWidthPx{};
  float ImageMaxHeightPx{};
  float ImageBorderRadius{};
  float MinWidthPx{};
  float MinWidthPercent{};
  float WidthPx{};
  float WidthPercent{};
  float MaxWidthPx{};
  float MaxWidthPercent{};
  float InlineChromeWidthPx{};
  float InlineChromeWidthPercent{};
  float InlineChromePaddingLeft{};
  float InlineChromePaddingTop{};
  float InlineChromePaddingRight{};
  float InlineChromePaddingBottom{};
  float InlineChromeOuterInsetLeft{};
  float InlineChromeOuterInsetTop{};
  float InlineChromeOuterInsetRight{};
  float InlineChromeOuterInsetBottom{};
  float TextIndent{};
  float Opacity{};
  float TransformTranslateX{};
  float TransformTranslateY{};
  float TransformScaleX{};
  float TransformScaleY{};
  float TransformRotationDeg{};
  float TransformOriginX{};
  float TransformOriginY{};
  float TransformSkewXDeg{};
  float TransformSkewYDeg{};
  float FilterBlurPx{};
  float FilterBrightness{};
  float FilterGrayscale{};
  float ClipPathInsetTop{};
  float ClipPathInsetRight{};
  float ClipPathInsetBottom{};
  float ClipPathInsetLeft{};
  float BackgroundWidthPercent{};
  float BackgroundHeightPercent{};
  float BackgroundWidthPx{};
  float BackgroundHeightPx{};
  float BackgroundPositionXPercent{};
  float BackgroundPositionYPercent{};
  float BackgroundPositionXPx{};
  float BackgroundPositionYPx{};
  float PositionLeftPx{};
  float PositionTopPx{};
  float PositionRightPx{};
  float PositionBottomPx{};
  int32_t ZIndex{};
  float PaddingLeft{};
  float PaddingTop{};
  float PaddingRight{};
  float PaddingBottom{};
  float PaddingLeftPercent{};
  float PaddingTopPercent{};
  float PaddingRightPercent{};
  float PaddingBottomPercent{};
  int32_t ColumnIndex{};
  int32_t ColSpan{};
  int32_t RowSpan{};
  TAlphaColor BackgroundColor{};
  float LinearGradientAngleDeg{};
  TAlphaColor FontColor{};
  float FontSize{};
  float LineHeight{};
  // A unitless line height's factor, which the content inherits instead of the length (0: none).
  float LineHeightMultiplier{};
  float LetterSpacing{};
  float HeightPx{};
  float MinHeightPx{};
  TAlphaColor BorderColor{};
  float BorderWidth{};
  THtmlBorderSideWidths BorderSideWidths{};
  THtmlBorderSideColors BorderSideColors{};
  // Collapsed, an edge cell's share of the table's outer border: the part outside its box on each
  // side, so that the table draws its border along the cells that have one, not all round.
  THtmlBorderSideWidths CollapsedOuterWidths{};
  THtmlBorderSideColors CollapsedOuterColors{};
  float BorderRadius{};
  // The page is laid out without quirks: its nested HTML is laid out so too.
  bool StandardsMode{};
  // The image is an inline box on its line's baseline in a page without quirks: the line keeps
  // the strut's descent below it.
  bool ImageOnBaseline{};
  THtmlLayoutSectionKind SectionKind{};
  THtmlBoxSizingKind BoxSizingKind{};
  bool InlineChromeWidthAuto{};
  THtmlTextAlign InlineChromeAlign{};
  bool HasInlineChrome{};
  bool InlineChromeUsesCellSurface{};
  bool MarginLeftAuto{};
  bool MarginRightAuto{};
  bool OverflowHidden{};
  bool VisibilityHidden{};
  bool HasTransform{};
  bool TransformOriginXIsPercent{};
  bool TransformOriginYIsPercent{};
  bool HasFilter{};
  bool IsolationIsolate{};
  bool HasClipPathInset{};
  bool ClipPathInsetTopIsPercent{};
  bool ClipPathInsetRightIsPercent{};
  bool ClipPathInsetBottomIsPercent{};
  bool ClipPathInsetLeftIsPercent{};
  THtmlBackgroundSizeKind BackgroundSize{};
  THtmlBackgroundRepeatKind BackgroundRepeat{};
  bool HasBackgroundWidthPercent{};
  bool HasBackgroundHeightPercent{};
  THtmlBackgroundPositionKind BackgroundPositionX{};
  THtmlBackgroundPositionKind BackgroundPositionY{};
  bool HasBackgroundPositionXPercent{};
  bool HasBackgroundPositionYPercent{};
  bool HasBackgroundPositionXPx{};
  bool HasBackgroundPositionYPx{};
  THtmlFloatKind FloatKind{};
  THtmlClearKind ClearKind{};
  THtmlPositionKind PositionKind{};
  bool HasPositionLeft{};
  bool HasPositionTop{};
  bool HasPositionRight{};
  bool HasPositionBottom{};
  THtmlTextAlign Align{};
  // Align came from an align attribute (or a header cell's default), not from CSS.
  bool AlignFromAttribute{};
  bool HasLinearGradient{};
  // FontSize and FontFamily were taken from the runs of a cell of font-size 0: its own lines
  // have no strut of that font.
  bool FontFromRuns{};
  // Text in the cell has a size of its own (a rule on a descendant under a cell of font-size 0),
  // though its runs gave way to the cell's HTML: the cell is no collapsed spacer.
  bool HoldsSizedText{};
  THtmlTextDirectionKind TextDirection{};
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  bool PreserveWhitespace{};
  bool PreserveLineBreaks{};
  bool NoWrapText{};
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  bool Bold{};
  bool Italic{};
  bool Underline{};
  bool StrikeThrough{};
  THtmlTextTransformKind TextTransform{};
  bool BorderDashed{};
  THtmlBorderEdges BorderEdges{};
  bool HasShadow{};
  THtmlVerticalAlign VerticalAlign{};
  bool TableIsPresentation{};
  bool IsSpanContinuation{};
  bool IsDivider{};
  bool operator==(const THtmlLayoutCell&) const = default;
};
Q_DECLARE_TYPEINFO(THtmlLayoutCell, Q_RELOCATABLE_TYPE);

// One block of the output. Fields named like THtmlResolvedStyle fields hold the style's value
// unless the builder says otherwise; Min/Width/MaxWidthPx are border-box widths.
struct THtmlLayoutBlock {
  THtmlLayoutBlockKind Kind{};
  uint64_t SourceNodeId{};
  QString LinkHref;
  bool IsInlineBlock{};
  bool ReplacedIsBlock{};
  // An image alone on its line, an inline box on the baseline of a page without quirks: the line
  // keeps the strut's descent below it.
  bool ImageOnBaseline{};
  // An image block of a ::before or ::after picture (see THtmlLayoutRun::IsGenerated).
  bool IsGeneratedImage{};
  int32_t Level{};
  QString TableKey;
  THtmlLayoutTableSectionKind TableSectionKind{};
  int32_t TableRowIndex{};
  int32_t TableRowCount{};
  int32_t TableColumnCount{};
  QList<float> TableColumnMinHints;
  QList<float> TableColumnMinPercentHints;
  QList<float> TableColumnHints;
  QList<float> TableColumnPercentHints;
  float TableCellSpacing{};
  float TableRowSpacing{-1};  // between rows; negative: as TableCellSpacing
  float TablePaddingLeft{};
  float TablePaddingTop{};
  float TablePaddingRight{};
  float TablePaddingBottom{};
  TAlphaColor TableBackgroundColor{};
  float TableBorderRadius{};
  // The table's own border in the separated model, per side (0 for a side without one): it
  // counts in the table's width and height and is painted around it.
  THtmlBorderSideWidths TableBorderSideWidths{};
  THtmlBorderSideColors TableBorderSideColors{};
  TAlphaColor TableBorderColor{};
  bool TableBorderDashed{};
  float TableHeightPx{};
  float TableMinHeightPx{};
  bool TableLayoutFixed{};
  bool TableIsPresentation{};
  bool PreserveNestedTableMinContent{};
  bool TableBorderCollapse{};
  // A table with rules and no border attribute: its border is hidden, so its edge cells have none
  // at the table's edges (collapsed only).
  bool TableEdgesHidden{};
  // The table's percentage width is its content box: its padding and border come on top.
  bool TableWidthContentBox{};
  QList<THtmlLayoutTableGridSlot> TableGridSlots;
  QList<THtmlLayoutRun> Runs;
  QList<QString> Cells;
  QList<THtmlLayoutCell> CellItems;
  QString MetaText;
  QString MetaUrl;
  THtmlViewerFormControlKind FormControlKind{};
  QString NestedHtml;
  // The page is laid out without quirks: its nested HTML is laid out so too.
  bool StandardsMode{};
  // Quirks: the first block of a body or cell, with nothing above it holding a margin; a default
  // margin its nested content starts with is dropped there, as at the top of the body itself.
  bool AtQuirkyTop{};
  float NestedLeadingMarginAdjustment{};
  float MetaWidth{};
  float MetaHeight{};
  TAlphaColor BackgroundColor{};
  QString BackgroundImageUrl;
  bool HasLinearGradient{};
  float LinearGradientAngleDeg{};
  QList<THtmlLinearGradientStop> LinearGradientStops;
  THtmlLayoutSectionKind SectionKind{};
  TAlphaColor FontColor{};
  THtmlTextAlign TextAlign{};
  // TextAlign came from an align attribute, not from CSS.
  bool TextAlignFromAttribute{};
  THtmlVerticalAlign VerticalAlign{};
  THtmlTextDirectionKind TextDirection{};
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  TAlphaColor BorderColor{};
  float BorderWidth{};
  bool BorderDashed{};
  THtmlBorderEdges BorderEdges{};
  THtmlBorderSideWidths BorderSideWidths{};
  THtmlBorderSideColors BorderSideColors{};
  float PaddingLeft{};
  float PaddingTop{};
  float PaddingRight{};
  float PaddingBottom{};
  float PaddingLeftPercent{};
  float PaddingTopPercent{};
  float PaddingRightPercent{};
  float PaddingBottomPercent{};
  float MarginTop{};
  float MarginBottom{};
  float MarginLeft{};
  float MarginRight{};
  // The parts of MarginLeft and MarginRight that are the sides of the boxes around it folded
  // into the block (their margins, padding and borders), not its own margins.
  float FoldedInsetLeft{};
  float FoldedInsetRight{};
  // The part of MarginBottom that is the body's bottom side folded into its last block: the
  // page ends past it, but a positioned box after the block starts before it.
  float FoldedMarginBottom{};
  bool MarginLeftAuto{};
  bool MarginRightAuto{};
  // The top margin of the paragraph a float was lifted out of, or of a padded box folded into
  // its blocks after a closed box: it collapses with the margin before it, and the block's own
  // top margin follows.
  float LeadingFlowMargin{};
  // A float met inside a paragraph: how many of the paragraph's runs (the block after it) came
  // before it. The float stands on the line those runs end on, or below it.
  int32_t FloatLineAnchor{};
  // The top or bottom margin holds the padding and border of a box folded into its blocks: it
  // adds to the margin beside it instead of collapsing with it.
  bool MarginTopHoldsChrome{};
  bool MarginBottomHoldsChrome{};
  float LineHeight{};
  // A unitless line height's factor, which the content inherits instead of the length (0: none).
  float LineHeightMultiplier{};
  float LetterSpacing{};
  bool PreserveWhitespace{};
  bool PreserveLineBreaks{};
  bool NoWrapText{};
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  float FontSize{};
  QString FontFamily;
  bool Bold{};
  bool Italic{};
  bool Underline{};
  bool StrikeThrough{};
  THtmlTextTransformKind TextTransform{};
  float BorderRadius{};
  bool HasShadow{};
  // One outer shadow (see THtmlResolvedStyle).
  bool HardShadow{};
  float HardShadowX{};
  float HardShadowY{};
  float HardShadowSpread{};
  float HardShadowBlur{};
  TAlphaColor HardShadowColor{};
  THtmlBoxSizingKind BoxSizingKind{};
  THtmlIntrinsicSizeSpec WidthIntrinsicSize{};
  THtmlIntrinsicSizeSpec MinWidthIntrinsicSize{};
  THtmlIntrinsicSizeSpec MaxWidthIntrinsicSize{};
  float MinWidthPx{};
  float MinWidthPercent{};
  float WidthPx{};
  float WidthPercent{};
  float MaxWidthPx{};
  float MaxWidthPercent{};
  THtmlIntrinsicSizeSpec HeightIntrinsicSize{};
  THtmlIntrinsicSizeSpec MinHeightIntrinsicSize{};
  THtmlIntrinsicSizeSpec MaxHeightIntrinsicSize{};
  float HeightPx{};
  float MinHeightPx{};
  float MaxHeightPx{};
  bool HasMaxHeightPx{};
  bool HasAspectRatio{};
  float AspectRatioWidth{};
  float AspectRatioHeight{};
  float TextIndent{};
  float ListContentInset{};
  QString ListMarkerText;
  bool ListMarkerInside{};  // list-style-position: inside; the marker then takes room in the line
  // list-style-image: drawn for the marker run once its image is known; until then, or when it
  // fails to load, the marker run's text stands.
  QString ListMarkerImageUrl;
  // list-style-type none with an image: the marker run only stands in for the image and is
  // dropped while the image is not known.
  bool ListMarkerImageOnly{};
  bool OverflowHidden{};
  bool VisibilityHidden{};
  float Opacity{};
  bool HasTransform{};
  float TransformTranslateX{};
  float TransformTranslateY{};
  float TransformScaleX{};
  float TransformScaleY{};
  float TransformRotationDeg{};
  float TransformOriginX{};
  float TransformOriginY{};
  bool TransformOriginXIsPercent{};
  bool TransformOriginYIsPercent{};
  float TransformSkewXDeg{};
  float TransformSkewYDeg{};
  bool HasFilter{};
  float FilterBlurPx{};
  float FilterBrightness{};
  float FilterGrayscale{};
  bool IsolationIsolate{};
  bool HasClipPathInset{};
  float ClipPathInsetTop{};
  float ClipPathInsetRight{};
  float ClipPathInsetBottom{};
  float ClipPathInsetLeft{};
  bool ClipPathInsetTopIsPercent{};
  bool ClipPathInsetRightIsPercent{};
  bool ClipPathInsetBottomIsPercent{};
  bool ClipPathInsetLeftIsPercent{};
  THtmlBackgroundSizeKind BackgroundSize{};
  THtmlBackgroundRepeatKind BackgroundRepeat{};
  bool BackgroundLayerSpansTable{};
  bool HasBackgroundWidthPercent{};
  bool HasBackgroundHeightPercent{};
  float BackgroundWidthPercent{};
  float BackgroundHeightPercent{};
  float BackgroundWidthPx{};
  float BackgroundHeightPx{};
  THtmlBackgroundPositionKind BackgroundPositionX{};
  THtmlBackgroundPositionKind BackgroundPositionY{};
  bool HasBackgroundPositionXPercent{};
  bool HasBackgroundPositionYPercent{};
  bool HasBackgroundPositionXPx{};
  bool HasBackgroundPositionYPx{};
  float BackgroundPositionXPercent{};
  float BackgroundPositionYPercent{};
  float BackgroundPositionXPx{};
  float BackgroundPositionYPx{};
  THtmlObjectFitKind ObjectFit{};
  THtmlBackgroundPositionKind ObjectPositionX{};
  THtmlBackgroundPositionKind ObjectPositionY{};
  bool HasObjectPositionXPercent{};
  bool HasObjectPositionYPercent{};
  bool HasObjectPositionXPx{};
  bool HasObjectPositionYPx{};
  float ObjectPositionXPercent{};
  float ObjectPositionYPercent{};
  float ObjectPositionXPx{};
  float ObjectPositionYPx{};
  THtmlFloatKind FloatKind{};
  THtmlClearKind ClearKind{};
  THtmlPositionKind PositionKind{};
  bool PositionFixed{};  // a fixed box or a block inside one: it does not lengthen the page
  float PositionLeftPx{};
  float PositionTopPx{};
  float PositionRightPx{};
  float PositionBottomPx{};
  bool HasPositionLeft{};
  bool HasPositionTop{};
  bool HasPositionRight{};
  bool HasPositionBottom{};
  bool PositionCenterX{};
  bool PositionCenterY{};
  int32_t ZIndex{};
  // The first block of a relatively positioned box folded into its blocks: it and the next
  // FoldedBoxBlocks - 1 blocks paint in the box's layer, over its colour, above the in-flow
  // content after it. The insets reach from its blocks to its border box; its bottom takes the
  // last block's margin when the box holds it.
  int32_t FoldedBoxBlocks{};
  int32_t FoldedBoxZIndex{};
  TAlphaColor FoldedBoxColor{};
  float FoldedBoxTopInset{};
  float FoldedBoxLeftInset{};
  float FoldedBoxRightInset{};
  bool FoldedBoxHoldsBottomMargin{};
  bool HasEscapingPositiveZIndex{};
  int32_t EscapingPositiveZIndex{};
  // A table's, a row's or a cell's set height: a minimum the content may pass, not the box's height.
  bool HeightIsMinimum{};
  QString SourceNodePath;
  QString ParentNodePath;
  QString FormattingContextPath;
  bool AllowAdjacentParagraphMarginCollapse{};
  bool EstablishesFormattingContext{};
  bool IsFlexContainer{};
  THtmlFlexDirectionKind FlexDirection{};
  THtmlFlexWrapKind FlexWrap{};
  float FlexGap{};
  THtmlFlexJustifyKind FlexJustify{};
  THtmlFlexAlignItemsKind FlexAlignItems{};
  float FlexGrow{};
  float FlexShrink{};
  THtmlIntrinsicSizeSpec FlexBasisIntrinsicSize{};
  float FlexBasisPx{};
  float FlexBasisPercent{};
  bool FlexBasisSet{};
  int32_t FlexOrder{};
  bool HasFlexAlignSelf{};
  THtmlFlexAlignItemsKind FlexAlignSelf{};
  bool IsGridContainer{};
  THtmlFlexJustifyKind GridAlignContent{};
  THtmlFlexAlignItemsKind GridJustifyItems{};
  THtmlGridAutoFlowKind GridAutoFlow{};
  bool GridAutoFlowDense{};
  float GridColumnGap{};
  float GridRowGap{};
  QString GridTemplateColumnsText;
  QString GridTemplateRowsText;
  QString GridTemplateAreasText;
  QString GridAutoColumnsText;
  QString GridAutoRowsText;
  QString GridAreaName;
  int32_t GridColumnStart{};
  int32_t GridColumnEnd{};
  bool GridColumnEndIsSpan{};
  int32_t GridColumnSpan{};
  int32_t GridRowStart{};
  int32_t GridRowEnd{};
  bool GridRowEndIsSpan{};
  int32_t GridRowSpan{};
  bool HasGridJustifySelf{};
  THtmlFlexAlignItemsKind GridJustifySelf{};
  bool operator==(const THtmlLayoutBlock&) const = default;
};
Q_DECLARE_TYPEINFO(THtmlLayoutBlock, Q_RELOCATABLE_TYPE);

// A table's spacing between rows (and above the first, below the last).
inline float TableRowSpacingOf(const THtmlLayoutBlock& ARow)
{
  return ARow.TableRowSpacing >= 0 ? ARow.TableRowSpacing : ARow.TableCellSpacing;
}

// The name of a block kind as the developer command writes it ("paragraph", "listItem", ...).
const char* HtmlLayoutBlockKindName(THtmlLayoutBlockKind AKind);

// max(0, first) + max(0, second) + 2 x max(0, border).
float BoxInsetExtent(float AFirstPadding, float ASecondPadding, float ABorderWidth);
// Content-box widths above 0 grow by the horizontal inset; border-box and unset widths stay.
void AddBoxInsetToWidths(float& AMinWidth, float& AWidth, float& AMaxWidth, float ALeftPadding, float ARightPadding,
                         float ABorderWidth, bool ABorderBox);
// The border a block shows at AEdge: its own width there, else the block's one width; every
// side when the block names none.
float LayoutBlockBorderSide(const THtmlLayoutBlock& ABlock, THtmlBorderEdge AEdge);
// AddBoxInsetToWidths for a block's own widths, with the borders at its left and right sides.
void AddBlockBoxInsetToWidths(THtmlLayoutBlock& ABlock, float ARightPadding);
// APx cut down to the 1/64 px a browser lays boxes out in.
float HtmlLayoutUnitFloor(float APx);
float PaddingWithPercent(float APaddingPx, float APaddingPercent, float AReferenceWidth);
// Percentage paddings folded into the pixel paddings against AReferenceWidth, then cleared.
void ResolveBlockPaddingPercents(THtmlLayoutBlock& ABlock, float AReferenceWidth);
void ResolveCellPaddingPercents(THtmlLayoutCell& ACell, float AReferenceWidth);
// True when ResolveCellPaddingPercents(ACell, AReferenceWidth) would leave every bit of the cell
// as it is: most cells have no percentage padding and need no resolved copy.
bool CellPaddingPercentsResolved(const THtmlLayoutCell& ACell, float AReferenceWidth);
// Every block field with a namesake in the style takes the style's value.
void CopyStyleToBlock(const THtmlResolvedStyle& AStyle, THtmlLayoutBlock& ABlock);
// Every cell field with a namesake in the style takes the style's value.
void CopyStyleToCell(const THtmlResolvedStyle& AStyle, THtmlLayoutCell& ACell);
// The text style of a run (font, colours, spacing, white space, wrapping, link) from the style.
void CopyTextStyleToRun(const THtmlResolvedStyle& AStyle, THtmlLayoutRun& ARun);
