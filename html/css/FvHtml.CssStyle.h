#pragma once
// THtmlResolvedStyle: the computed style of one element, the one record through which the HTML
// engine reads styles. A plain value type: copies are independent (Qt's strings and lists copy
// on write). A default-constructed record is the initial style; DefaultResolvedStyle resets one.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// 0xAARRGGBB; 0 is fully transparent.
using TAlphaColor = uint32_t;

enum THtmlDisplayKind : uint8_t { mdInline, mdBlock, mdListItem, mdTable, mdTableRow, mdTableCell, mdImage, mdButton, mdRule, mdHidden };
enum THtmlTextAlign : uint8_t { mtaAuto, mtaLeft, mtaCenter, mtaRight, mtaJustify };
enum THtmlTextDirectionKind : uint8_t { mtdAuto, mtdLtr, mtdRtl };
enum THtmlUnicodeBidiKind : uint8_t { mubNormal, mubEmbed, mubBidiOverride, mubIsolate, mubIsolateOverride, mubPlainText };
enum THtmlVerticalAlign : uint8_t { mvaTop, mvaMiddle, mvaBottom };
// Where an atomic box among words sits on its line: on the baseline (raised by a length or a
// percentage), centred on the text's x-height, at the line box's top or bottom, or at the top or
// bottom of the text's font; a picture's align="middle" centres it on the baseline itself.
enum THtmlInlineVerticalAlign : uint8_t { mivaBaseline, mivaMiddle, mivaTop, mivaBottom, mivaTextTop, mivaTextBottom, mivaBaselineMiddle };
enum THtmlTextTransformKind : uint8_t { mttNone, mttUppercase, mttLowercase, mttCapitalize };
enum THtmlListStyleType : uint8_t {
  mlstDisc, mlstCircle, mlstSquare, mlstDecimal, mlstDecimalLeadingZero,
  mlstLowerAlpha, mlstUpperAlpha, mlstLowerRoman, mlstUpperRoman, mlstNone
};
enum THtmlWordBreakKind : uint8_t { mwbNormal, mwbBreakAll, mwbKeepAll };
enum THtmlOverflowWrapKind : uint8_t { mowNormal, mowBreakWord, mowAnywhere };
enum THtmlBackgroundSizeKind : uint8_t { mbsAuto, mbsCover, mbsContain };
enum THtmlBackgroundRepeatKind : uint8_t { mbrRepeat, mbrNoRepeat, mbrRepeatX, mbrRepeatY };
enum THtmlBackgroundPositionKind : uint8_t { mbpAuto, mbpLeft, mbpCenter, mbpRight, mbpTop, mbpBottom };
enum THtmlObjectFitKind : uint8_t { mofFill, mofContain, mofCover, mofNone, mofScaleDown };
enum THtmlBoxSizingKind : uint8_t { mbxContentBox, mbxBorderBox };
enum THtmlBorderEdge : uint8_t { hbeTop, hbeRight, hbeBottom, hbeLeft };
inline constexpr int32_t kCellPaddingAllSides = 0xF;
enum THtmlFloatKind : uint8_t { mfNone, mfLeft, mfRight };
enum THtmlClearKind : uint8_t { mcNone, mcLeft, mcRight, mcBoth };
enum THtmlPositionKind : uint8_t { mpStatic, mpRelative, mpAbsolute };
enum THtmlFlexDirectionKind : uint8_t { mfdRow, mfdColumn };
enum THtmlFlexWrapKind : uint8_t { mfwNoWrap, mfwWrap };
enum THtmlFlexJustifyKind : uint8_t { mfjStart, mfjCenter, mfjEnd, mfjSpaceBetween, mfjSpaceAround, mfjSpaceEvenly };
enum THtmlFlexAlignItemsKind : uint8_t { mfaStretch, mfaStart, mfaCenter, mfaEnd, mfaBaseline };
enum THtmlGridAutoFlowKind : uint8_t { mgafRow, mgafColumn };
enum THtmlIntrinsicSizeKind : uint8_t { misNone, misMinContent, misMaxContent, misFitContent };

struct THtmlLinearGradientStop {
  TAlphaColor Color = 0;
  float Offset = 0;  // fraction of the gradient line, 0 to 1
  bool operator==(const THtmlLinearGradientStop&) const = default;
};

// A size given by min-content, max-content or fit-content (with its limit).
struct THtmlIntrinsicSizeSpec {
  THtmlIntrinsicSizeKind Kind = misNone;
  float LimitPx = 0;
  float LimitPercent = 0;
  bool HasPercentLimit = false;
  bool operator==(const THtmlIntrinsicSizeSpec&) const = default;
};

// The edges that show a border, one bit per THtmlBorderEdge.
struct THtmlBorderEdges {
  uint8_t Bits = 0;
  bool Has(THtmlBorderEdge AEdge) const { return (Bits >> AEdge) & 1; }
  void Include(THtmlBorderEdge AEdge) { Bits = uint8_t(Bits | (1u << AEdge)); }
  void Exclude(THtmlBorderEdge AEdge) { Bits = uint8_t(Bits & ~(1u << AEdge)); }
  bool IsEmpty() const { return Bits == 0; }
  bool operator==(const THtmlBorderEdges&) const = default;
};

using THtmlBorderSideWidths = std::array<float, 4>;        // indexed by THtmlBorderEdge
using THtmlBorderSideColors = std::array<TAlphaColor, 4>;  // indexed by THtmlBorderEdge

// Lengths are CSS pixels; ...Percent fields hold 0 to 100 with 0 meaning none, and a positive
// percentage wins over its pixel twin.
//
// The plain fields of THtmlResolvedStyle. Grouped by size (floats, then other four-byte
// values, then one-byte values, no padding between them, then the padded size records) so that
// a record copies as one block and two equal records mostly compare as one; see SameFields.
struct THtmlResolvedStyleFields {
  // Four-byte floats; a new float field goes here, or SameFields misses a NaN.
  float FontSize = 16;
  float LinearGradientAngleDeg = 180;
  float HardShadowX = 0;
  float HardShadowY = 0;
  float HardShadowSpread = 0;
  float HardShadowBlur = 0;
  float LetterSpacing = 0;
  float LineHeight = 0;
  float LineHeightMultiplier = 0;
  // A percentage or em line height as a factor of the element's own final font size; not
  // inherited, children take the computed length.
  float LineHeightFontFactor = 0;
  float MarginTop = 0;
  float MarginBottom = 0;
  float MarginLeft = 0;
  float MarginRight = 0;
  // Of the containing block's width; margins may be negative, so any non-zero value wins.
  float MarginTopPercent = 0;
  float MarginRightPercent = 0;
  float MarginBottomPercent = 0;
  float MarginLeftPercent = 0;
  float PaddingLeft = 0;
  float PaddingTop = 0;
  float PaddingRight = 0;
  float PaddingBottom = 0;
  float PaddingLeftPercent = 0;
  float PaddingTopPercent = 0;
  float PaddingRightPercent = 0;
  float PaddingBottomPercent = 0;
  float BorderWidth = 0;
  THtmlBorderSideWidths BorderSideWidths{};
  float MinWidthPx = 0;
  float MinWidthPercent = 0;
  float WidthPx = 0;
  float WidthPercent = 0;
  float MaxWidthPx = 0;
  float MaxWidthPercent = 0;
  float HeightPx = 0;
  float MinHeightPx = 0;
  float MaxHeightPx = 0;
  float AspectRatioWidth = 0;
  float AspectRatioHeight = 0;
  float BorderRadius = 0;
  float TextIndent = 0;
  float Opacity = 1;
  float TransformTranslateX = 0;
  float TransformTranslateY = 0;
  float TransformScaleX = 1;
  float TransformScaleY = 1;
  float TransformRotationDeg = 0;
  float TransformOriginX = 50;
  float TransformOriginY = 50;
  float TransformSkewXDeg = 0;
  float TransformSkewYDeg = 0;
  float FilterBlurPx = 0;
  float FilterBrightness = 1;
  float FilterGrayscale = 0;
  float ClipPathInsetTop = 0;
  float ClipPathInsetRight = 0;
  float ClipPathInsetBottom = 0;
  float ClipPathInsetLeft = 0;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
  float ObjectPositionXPercent = 50;
  float ObjectPositionYPercent = 50;
  float ObjectPositionXPx = 0;
  float ObjectPositionYPx = 0;
  float PositionLeftPx = 0;
  float PositionTopPx = 0;
  float PositionRightPx = 0;
  float PositionBottomPx = 0;
  float FlexGap = 0;
  float FlexGrow = 0;
  float FlexShrink = 1;
  float FlexBasisPx = 0;
  float FlexBasisPercent = 0;
  float GridColumnGap = 0;
  float GridRowGap = 0;
  float BaselineShiftLength = 0;
  float BaselineShiftPercent = 0;
  // How far the element's text baseline sits above the line's (below when negative): its own
  // super or sub shift added to the shifts of the inline elements it is in.
  float BaselineShift = 0;
  float BorderSpacing = 0;  // between columns; the second value of border-spacing is between rows
  float BorderSpacingVertical = 0;
  // Other four-byte values
  TAlphaColor FontColor = 0xFF000000;
  TAlphaColor BackgroundColor = 0;
  TAlphaColor HardShadowColor = 0;
  // text-decoration-color; 0 draws the lines in the text's colour.
  TAlphaColor DecorationColor = 0;
  int32_t HeadingLevel = 0;
  // The sides of a table cell whose padding no rule, style or cellpadding set (a bit each, in
  // THtmlBorderEdge order): they take the 1 px browsers give, in the table geometry only.
  int32_t CellPaddingUnsetSides = 0;
  TAlphaColor BorderColor = 0;
  THtmlBorderSideColors BorderSideColors{};
  int32_t ZIndex = 0;
  int32_t FlexOrder = 0;
  int32_t GridColumnStart = 0;
  int32_t GridColumnEnd = 0;
  int32_t GridColumnSpan = 1;
  int32_t GridRowStart = 0;
  int32_t GridRowEnd = 0;
  int32_t GridRowSpan = 1;
  // One-byte values
  THtmlDisplayKind Display = mdInline;
  bool IsInlineBlock = false;
  bool ReplacedIsBlock = false;
  bool FontSizeFromLegacyFontTag = false;
  // The size keyword the font size scales (0 xx-small to 7 xxx-large), inherited through em and
  // percentages; -1 once an absolute length sets it. Only such a size shrinks in a monospaced face.
  int8_t FontSizeKeyword = 3;
  bool FontSizeKeywordOwn = false;  // the element's own rules named the keyword
  // The background colour is currentColor: it follows the last color of the cascade.
  bool BackgroundColorIsCurrent = false;
  bool HasLinearGradient = false;
  bool HasShadow = false;
  // One outer box shadow: drawn at its offset, grown by its spread, crisp or blurred by its blur radius.
  bool HardShadow = false;
  // The shadow's colour is currentColor: it follows the last color of the cascade.
  bool HardShadowColorIsCurrent = false;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Overline = false;
  bool StrikeThrough = false;
  bool Monospace = false;
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  bool NoWrapText = false;
  bool LineHeightIsUnitless = false;
  bool MarginLeftAuto = false;
  bool MarginRightAuto = false;
  bool BorderDashed = false;
  THtmlBorderEdges BorderEdges;
  // Sides whose border-style is neither none nor hidden; the others' widths compute to 0.
  THtmlBorderEdges BorderStyledEdges;
  // Sides whose style, width or colour a declaration named: a style alone then draws the
  // initial medium width in the text colour, as CSS has it. Never read through the parent.
  THtmlBorderEdges BorderStyleDeclaredEdges;
  THtmlBorderEdges BorderWidthDeclaredEdges;
  THtmlBorderEdges BorderColorDeclaredEdges;
  // Sides whose colour is currentColor (named or left out), and the same for BorderColor: they
  // follow the last color of the cascade, which may come after them.
  THtmlBorderEdges BorderColorCurrentEdges;
  bool BorderColorIsCurrent = false;
  // Sides drawn inset or outset: their colours are shaded once the cascade is done.
  THtmlBorderEdges BorderInsetEdges;
  THtmlBorderEdges BorderOutsetEdges;
  THtmlBoxSizingKind BoxSizingKind = mbxContentBox;
  // A box-sizing declaration on the element itself: a table's width is its border box otherwise.
  bool BoxSizingDeclared = false;
  bool HasMaxHeightPx = false;
  bool HasAspectRatio = false;
  THtmlListStyleType ListStyleType = mlstDisc;
  bool ListStyleInside = false;  // list-style-position: inside
  bool OverflowHidden = false;
  bool VisibilityHidden = false;
  bool HasTransform = false;
  bool TransformOriginXIsPercent = true;
  bool TransformOriginYIsPercent = true;
  bool HasFilter = false;
  bool IsolationIsolate = false;
  bool HasClipPathInset = false;
  bool ClipPathInsetTopIsPercent = false;
  bool ClipPathInsetRightIsPercent = false;
  bool ClipPathInsetBottomIsPercent = false;
  bool ClipPathInsetLeftIsPercent = false;
  THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
  THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
  THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  THtmlObjectFitKind ObjectFit = mofFill;
  THtmlBackgroundPositionKind ObjectPositionX = mbpCenter;
  THtmlBackgroundPositionKind ObjectPositionY = mbpCenter;
  bool HasObjectPositionXPercent = true;
  bool HasObjectPositionYPercent = true;
  bool HasObjectPositionXPx = false;
  bool HasObjectPositionYPx = false;
  THtmlFloatKind FloatKind = mfNone;
  THtmlClearKind ClearKind = mcNone;
  THtmlPositionKind PositionKind = mpStatic;
  // Fixed: placed as an absolute box, but held by the viewport, so it never lengthens the page.
  bool PositionFixed = false;
  // Sticky: laid out as a static box, but positioned all the same, so its z-index orders it.
  bool PositionSticky = false;
  bool HasPositionLeft = false;
  bool HasPositionTop = false;
  bool HasPositionRight = false;
  bool HasPositionBottom = false;
  bool IsFlexContainer = false;
  THtmlFlexDirectionKind FlexDirection = mfdRow;
  THtmlFlexWrapKind FlexWrap = mfwNoWrap;
  THtmlFlexJustifyKind FlexJustify = mfjStart;
  THtmlFlexAlignItemsKind FlexAlignItems = mfaStretch;
  // A basis given as a length or percentage, zero included (flex: 1 is 1 1 0%); false: auto.
  bool FlexBasisSet = false;
  bool HasFlexAlignSelf = false;
  THtmlFlexAlignItemsKind FlexAlignSelf = mfaStretch;
  bool IsGridContainer = false;
  THtmlFlexJustifyKind GridAlignContent = mfjStart;
  THtmlFlexAlignItemsKind GridJustifyItems = mfaStretch;
  THtmlGridAutoFlowKind GridAutoFlow = mgafRow;
  bool GridAutoFlowDense = false;
  bool GridColumnEndIsSpan = false;
  bool GridRowEndIsSpan = false;
  bool HasGridJustifySelf = false;
  THtmlFlexAlignItemsKind GridJustifySelf = mfaStretch;
  THtmlTextAlign TextAlign = mtaAuto;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
  THtmlVerticalAlign VerticalAlign = mvaTop;
  THtmlInlineVerticalAlign InlineVerticalAlign = mivaBaseline;
  // vertical-align super (1) or sub (2) of the element itself, or a length (3): the pixels of
  // BaselineShiftLength and BaselineShiftPercent of the element's own line height; 0 keeps its
  // baseline.
  int8_t BaselineShiftKind = 0;
  THtmlTextTransformKind TextTransform = mttNone;
  THtmlWordBreakKind WordBreakKind = mwbNormal;
  THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
  bool BorderCollapse = false;
  bool TableLayoutFixed = false;
  bool IsTableHeader = false;
  // A text-align declaration on the element itself, start and inherit included; a header cell
  // then keeps the edge it gives instead of centring.
  bool TextAlignDeclared = false;
  // A vertical-align declaration or a valign attribute on the element itself, top included: a
  // cell spanning rows then stays where it says instead of centring.
  bool VerticalAlignDeclared = false;
  // text-align: end, inherited as the keyword: each element takes its own direction's end edge.
  bool TextAlignEnd = false;
  // An edge from an align attribute or center, which places blocks as well; a table starts its
  // text over under it.
  bool TextAlignFromAttribute = false;
  // Size records, which hold padding
  THtmlIntrinsicSizeSpec WidthIntrinsicSize;
  THtmlIntrinsicSizeSpec MinWidthIntrinsicSize;
  THtmlIntrinsicSizeSpec MaxWidthIntrinsicSize;
  THtmlIntrinsicSizeSpec HeightIntrinsicSize;
  THtmlIntrinsicSizeSpec MinHeightIntrinsicSize;
  THtmlIntrinsicSizeSpec MaxHeightIntrinsicSize;
  THtmlIntrinsicSizeSpec FlexBasisIntrinsicSize;

  bool operator==(const THtmlResolvedStyleFields&) const = default;
  // The same answer as operator== (floats compared as floats: -0 equals 0, NaN nothing), by one
  // comparison of the unpadded block where the records are equal bit for bit.
  bool SameFields(const THtmlResolvedStyleFields& AOther) const;
};

// The strings and lists, owned by the record. The custom-property lists are parallel, each name
// once.
struct THtmlResolvedStyle : THtmlResolvedStyleFields {
  QString FontFamily = QStringLiteral("Times New Roman");
  // SVG paint as declared (inherited): the text of fill and stroke, empty where no rule sets it.
  QString SvgFill, SvgStroke;
  QString BackgroundImageUrl;
  QList<THtmlLinearGradientStop> LinearGradientStops;
  QString ListStyleImageUrl;     // list-style-image; the marker falls back to ListStyleType
  QString GridTemplateColumnsText;
  QString GridTemplateRowsText;
  QString GridTemplateAreasText;
  QString GridAutoColumnsText;
  QString GridAutoRowsText;
  QString GridAreaName;
  QString LinkHref;
  QStringList CustomPropertyNames;
  QStringList CustomPropertyValues;
  // The entry of each custom property by its ASCII lower-cased name, kept by SetCustomProperty
  // so that finding one among thousands is no walk over the names. Trusted only while it holds
  // as many entries as CustomPropertyNames: names appended by hand leave it short (lookups then
  // walk, and the next SetCustomProperty builds it again); other changes to the arrays go
  // through SetCustomProperty.
  QHash<QString, int> CustomPropertyIndex;

  // Raises MaxWidthPx to MinWidthPx when both are set and the minimum is the larger.
  void ReconcileMinMaxWidth();

  // Every field equal, floats as floats.
  bool operator==(const THtmlResolvedStyle& AOther) const { return Equals(AOther, AOther.LinkHref); }
  // The same against AOther with AOtherLinkHref in place of its LinkHref.
  bool Equals(const THtmlResolvedStyle& AOther, const QString& AOtherLinkHref) const;
};

// The initial style; overwrites every field of AStyle (strings and lists released).
void DefaultResolvedStyle(THtmlResolvedStyle& AStyle);
THtmlResolvedStyle DefaultResolvedStyle();
