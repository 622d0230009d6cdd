/*
 * Connects CSS property names with the fields of a resolved style that hold their values. One
 * table maps each name to a function that copies those fields from a source style to a target
 * style. Resetting to the initial value and copying from another style are the same operation with
 * a different source, so both go through that table. The table is built on first use and not
 * changed afterwards. The test for inherited properties is separate and uses its own list.
 */
#include "html/css/FvHtml.CssProperties.h"

#include "html/css/FvHtml.CssText.h"

#include <QHash>

#include <functional>

using namespace FvCss;

bool IsInheritedCssProperty(QStringView AName)
{
  // Shorthands such as "font" and "list-style" are listed next to their longhands, and both
  // spellings of overflow-wrap are there, because the name is compared as a whole and never
  // expanded.
  static const char16_t* const kInherited[] = {
      u"color",       u"font",          u"font-size",      u"font-family",    u"font-weight",
      u"font-style",  u"text-decoration", u"text-decoration-line", u"white-space", u"text-align",
      u"direction",   u"line-height",   u"text-transform", u"letter-spacing", u"word-break",
      u"overflow-wrap", u"word-wrap",   u"visibility",     u"list-style-type",
      u"list-style-position", u"list-style-image", u"list-style", u"fill",  u"stroke"};
  for (const char16_t* n : kInherited)
    if (SameText(AName, n)) return true;
  return false;
}

namespace {

using TReset = std::function<void(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)>;

// Works only where the target is called S and the source D, so every function and lambda below
// keeps these parameter names. It is undefined again after the table.
#define FV_COPY(F) S.F = D.F

// Copies the flex and grid state in full, for the container as well as for the item. The "display"
// entry uses it, so a new flex or grid field belongs here as well as in the entry of its own
// property.
void ResetFlexGrid(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(IsFlexContainer); FV_COPY(FlexDirection); FV_COPY(FlexWrap); FV_COPY(FlexGap); FV_COPY(FlexJustify);
  FV_COPY(FlexAlignItems); FV_COPY(FlexGrow); FV_COPY(FlexShrink); FV_COPY(FlexBasisIntrinsicSize); FV_COPY(FlexBasisPx);
  FV_COPY(FlexBasisPercent); FV_COPY(FlexBasisSet); FV_COPY(FlexOrder); FV_COPY(HasFlexAlignSelf); FV_COPY(FlexAlignSelf); FV_COPY(IsGridContainer);
  FV_COPY(GridAlignContent); FV_COPY(GridJustifyItems); FV_COPY(GridAutoFlow); FV_COPY(GridAutoFlowDense);
  FV_COPY(GridColumnGap); FV_COPY(GridRowGap); FV_COPY(GridTemplateColumnsText); FV_COPY(GridTemplateRowsText);
  FV_COPY(GridTemplateAreasText); FV_COPY(GridAutoColumnsText); FV_COPY(GridAutoRowsText); FV_COPY(GridAreaName);
  FV_COPY(GridColumnStart); FV_COPY(GridColumnEnd); FV_COPY(GridColumnEndIsSpan); FV_COPY(GridColumnSpan);
  FV_COPY(GridRowStart); FV_COPY(GridRowEnd); FV_COPY(GridRowEndIsSpan); FV_COPY(GridRowSpan);
  FV_COPY(HasGridJustifySelf); FV_COPY(GridJustifySelf);
}

// Shared by "grid-column" and "grid-area". Start, end, span flag and span count move together, so
// that a placement is never put together from two styles.
void ResetGridColumn(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(GridColumnStart); FV_COPY(GridColumnEnd); FV_COPY(GridColumnEndIsSpan); FV_COPY(GridColumnSpan);
}

void ResetGridRow(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(GridRowStart); FV_COPY(GridRowEnd); FV_COPY(GridRowEndIsSpan); FV_COPY(GridRowSpan);
}

// A position is spread over a keyword-like value, pixels and percentages, with flags that tell
// which are set. Copying a value without its flag would leave the target reading its old form.
void ResetBackgroundPosition(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(BackgroundPositionX); FV_COPY(BackgroundPositionY); FV_COPY(HasBackgroundPositionXPercent);
  FV_COPY(HasBackgroundPositionYPercent); FV_COPY(HasBackgroundPositionXPx); FV_COPY(HasBackgroundPositionYPx);
  FV_COPY(BackgroundPositionXPercent); FV_COPY(BackgroundPositionYPercent); FV_COPY(BackgroundPositionXPx);
  FV_COPY(BackgroundPositionYPx);
}

// Flags and numbers are copied together here too: a width percentage left behind with its flag
// still set would compete with the size just copied.
void ResetBackgroundSize(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(BackgroundSize); FV_COPY(HasBackgroundWidthPercent); FV_COPY(HasBackgroundHeightPercent);
  FV_COPY(BackgroundWidthPercent); FV_COPY(BackgroundHeightPercent); FV_COPY(BackgroundWidthPx); FV_COPY(BackgroundHeightPx);
}

// The address and the gradient are two forms of the same property. Copying both means that taking
// over a style with an address also removes a gradient the target had, and the other way round.
void ResetBackgroundImage(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(BackgroundImageUrl); FV_COPY(HasLinearGradient); FV_COPY(LinearGradientAngleDeg); FV_COPY(LinearGradientStops);
}

// The border state consists of overall values, values for each side and several sets of edges that
// qualify them. They are copied as one, because an edge set from one style does not fit the widths
// or colours of another.
void ResetBorder(THtmlResolvedStyle& S, const THtmlResolvedStyle& D)
{
  FV_COPY(BorderColor); FV_COPY(BorderWidth); FV_COPY(BorderDashed); FV_COPY(BorderEdges); FV_COPY(BorderSideWidths);
  FV_COPY(BorderSideColors); FV_COPY(BorderStyledEdges);
  FV_COPY(BorderStyleDeclaredEdges); FV_COPY(BorderWidthDeclaredEdges); FV_COPY(BorderColorDeclaredEdges);
  FV_COPY(BorderColorCurrentEdges); FV_COPY(BorderColorIsCurrent); FV_COPY(BorderInsetEdges); FV_COPY(BorderOutsetEdges);
}

// Each side of a four-sided property when the name is in that side's list.
TReset Sides(const QStringList& ALeft, const QStringList& ATop, const QStringList& ARight, const QStringList& ABottom,
             std::function<void(THtmlResolvedStyle&, const THtmlResolvedStyle&, int)> ACopy, const QString& AName)
{
  // The lists, the copy function and the name are captured by value, since the returned function
  // lives on in the static table long after the arguments of this call are gone.
  return [=](THtmlResolvedStyle& S, const THtmlResolvedStyle& D) {
    // The side numbers are 0 left, 1 top, 2 right and 3 bottom, and the copy functions passed in
    // must use the same order. A name may be in several lists: "padding-inline" is in the left and
    // the right one, so sides 0 and 2 are copied.
    if (ALeft.contains(AName)) ACopy(S, D, 0);
    if (ATop.contains(AName)) ACopy(S, D, 1);
    if (ARight.contains(AName)) ACopy(S, D, 2);
    if (ABottom.contains(AName)) ACopy(S, D, 3);
  };
}

const QHash<QString, TReset>& ResetTable()
{
  // C++ initialises a local static once, even when several threads arrive together, and afterwards
  // the table is only read. Lookups therefore need no lock.
  static const QHash<QString, TReset> table = [] {
    QHash<QString, TReset> t;
    // Registers one function under several names. A name already in the table keeps its first
    // entry, so a second add for it would have no effect.
    auto add = [&t](std::initializer_list<const char*> ANames, TReset AReset) {
      for (const char* n : ANames)
        if (!t.contains(QLatin1String(n))) t.insert(QLatin1String(n), AReset);
    };
    // The display kind and the inline-block flag are separate fields, and the flex and grid state
    // goes with them; a copied display without its container flags would not describe the same
    // box.
    add({"display"}, [](auto& S, const auto& D) { FV_COPY(Display); FV_COPY(IsInlineBlock); ResetFlexGrid(S, D); });
    add({"flex-direction"}, [](auto& S, const auto& D) { FV_COPY(FlexDirection); });
    add({"flex-wrap"}, [](auto& S, const auto& D) { FV_COPY(FlexWrap); });
    add({"flex-flow"}, [](auto& S, const auto& D) { FV_COPY(FlexDirection); FV_COPY(FlexWrap); });
    add({"flex-grow"}, [](auto& S, const auto& D) { FV_COPY(FlexGrow); });
    add({"flex-shrink"}, [](auto& S, const auto& D) { FV_COPY(FlexShrink); });
    add({"flex-basis"}, [](auto& S, const auto& D) { FV_COPY(FlexBasisIntrinsicSize); FV_COPY(FlexBasisPx); FV_COPY(FlexBasisPercent); FV_COPY(FlexBasisSet); });
    add({"order"}, [](auto& S, const auto& D) { FV_COPY(FlexOrder); });
    // The flag and the value go together: the flag tells whether an own alignment is set at all,
    // so the value alone would not carry the "not set" state.
    add({"align-self"}, [](auto& S, const auto& D) { FV_COPY(HasFlexAlignSelf); FV_COPY(FlexAlignSelf); });
    add({"justify-self"}, [](auto& S, const auto& D) { FV_COPY(HasGridJustifySelf); FV_COPY(GridJustifySelf); });
    // The flex gap is one field beside the separate column and row gaps of the grid. "gap" copies
    // all three, "column-gap" includes the flex gap, and "row-gap" touches the grid row gap only.
    add({"gap"}, [](auto& S, const auto& D) { FV_COPY(FlexGap); FV_COPY(GridColumnGap); FV_COPY(GridRowGap); });
    add({"column-gap"}, [](auto& S, const auto& D) { FV_COPY(FlexGap); FV_COPY(GridColumnGap); });
    add({"row-gap"}, [](auto& S, const auto& D) { FV_COPY(GridRowGap); });
    add({"justify-content"}, [](auto& S, const auto& D) { FV_COPY(FlexJustify); });
    add({"align-content"}, [](auto& S, const auto& D) { FV_COPY(GridAlignContent); });
    add({"align-items"}, [](auto& S, const auto& D) { FV_COPY(FlexAlignItems); });
    add({"justify-items"}, [](auto& S, const auto& D) { FV_COPY(GridJustifyItems); });
    add({"grid-auto-flow"}, [](auto& S, const auto& D) { FV_COPY(GridAutoFlow); FV_COPY(GridAutoFlowDense); });
    add({"grid-auto-columns"}, [](auto& S, const auto& D) { FV_COPY(GridAutoColumnsText); });
    add({"grid-auto-rows"}, [](auto& S, const auto& D) { FV_COPY(GridAutoRowsText); });
    // The place-* shorthands copy what their align-* and justify-* longhands copy. A field added
    // to a longhand entry has to be added here too.
    add({"place-content"}, [](auto& S, const auto& D) { FV_COPY(GridAlignContent); FV_COPY(FlexJustify); });
    add({"place-items"}, [](auto& S, const auto& D) { FV_COPY(FlexAlignItems); FV_COPY(GridJustifyItems); });
    add({"place-self"}, [](auto& S, const auto& D) {
      FV_COPY(HasFlexAlignSelf); FV_COPY(FlexAlignSelf); FV_COPY(HasGridJustifySelf); FV_COPY(GridJustifySelf);
    });
    add({"grid-template-columns"}, [](auto& S, const auto& D) { FV_COPY(GridTemplateColumnsText); });
    add({"grid-template-rows"}, [](auto& S, const auto& D) { FV_COPY(GridTemplateRowsText); });
    add({"grid-template-areas"}, [](auto& S, const auto& D) { FV_COPY(GridTemplateAreasText); });
    add({"grid-template"}, [](auto& S, const auto& D) {
      FV_COPY(GridTemplateColumnsText); FV_COPY(GridTemplateRowsText); FV_COPY(GridTemplateAreasText);
    });
    add({"grid-column"}, ResetGridColumn);
    add({"grid-row"}, ResetGridRow);
    add({"grid-column-start"}, [](auto& S, const auto& D) { FV_COPY(GridColumnStart); });
    // The end line and its span flag are copied as a pair, since the same number means something
    // else when it is a span.
    add({"grid-column-end"}, [](auto& S, const auto& D) { FV_COPY(GridColumnEnd); FV_COPY(GridColumnEndIsSpan); });
    add({"grid-row-start"}, [](auto& S, const auto& D) { FV_COPY(GridRowStart); });
    add({"grid-row-end"}, [](auto& S, const auto& D) { FV_COPY(GridRowEnd); FV_COPY(GridRowEndIsSpan); });
    // Covers the area name and the placement on both axes, because the shorthand can set either;
    // leaving one out would keep an old placement alive beside the new name.
    add({"grid-area"}, [](auto& S, const auto& D) { FV_COPY(GridAreaName); ResetGridColumn(S, D); ResetGridRow(S, D); });
    // The last two flags are cleared and not copied, whatever the source holds: they describe how
    // the source came to its size, which is not true of a style that merely takes the size over.
    add({"font-size"}, [](auto& S, const auto& D) {
      FV_COPY(FontSize); FV_COPY(FontSizeKeyword); S.FontSizeFromLegacyFontTag = false; S.FontSizeKeywordOwn = false;
    });
    add({"font-family"}, [](auto& S, const auto& D) { FV_COPY(FontFamily); });
    add({"fill"}, [](auto& S, const auto& D) { FV_COPY(SvgFill); });
    add({"stroke"}, [](auto& S, const auto& D) { FV_COPY(SvgStroke); });
    add({"font-weight"}, [](auto& S, const auto& D) { FV_COPY(Bold); });
    add({"font-style"}, [](auto& S, const auto& D) { FV_COPY(Italic); });
    // The three line flags are independent, so all are copied to clear lines the source does not
    // have. The colour goes along, and "text-decoration-color" below copies it alone.
    add({"text-decoration", "text-decoration-line"}, [](auto& S, const auto& D) { FV_COPY(Underline); FV_COPY(Overline); FV_COPY(StrikeThrough); FV_COPY(DecorationColor); });
    add({"text-decoration-color"}, [](auto& S, const auto& D) { FV_COPY(DecorationColor); });
    // One CSS keyword is stored as three flags. Copying only some could produce a mixture that
    // matches neither the source nor the old value.
    add({"white-space"}, [](auto& S, const auto& D) { FV_COPY(PreserveWhitespace); FV_COPY(PreserveLineBreaks); FV_COPY(NoWrapText); });
    add({"color"}, [](auto& S, const auto& D) { FV_COPY(FontColor); });
    // The shorthand reuses the helpers of the longhands, so a field added to a helper is covered
    // here as well. Colour and repeat have no helper and are listed directly.
    add({"background"}, [](auto& S, const auto& D) {
      FV_COPY(BackgroundColor); FV_COPY(BackgroundColorIsCurrent); ResetBackgroundImage(S, D); FV_COPY(BackgroundRepeat); ResetBackgroundSize(S, D);
      ResetBackgroundPosition(S, D);
    });
    add({"background-color"}, [](auto& S, const auto& D) { FV_COPY(BackgroundColor); FV_COPY(BackgroundColorIsCurrent); });
    add({"background-image"}, ResetBackgroundImage);
    add({"background-size"}, ResetBackgroundSize);
    add({"background-repeat"}, [](auto& S, const auto& D) { FV_COPY(BackgroundRepeat); });
    add({"background-position", "background-position-x", "background-position-y"}, ResetBackgroundPosition);
    add({"object-fit"}, [](auto& S, const auto& D) { FV_COPY(ObjectFit); });
    // Follows the scheme of the background position: values for each axis in pixels or percent,
    // each with a flag, all copied together.
    add({"object-position", "object-position-x", "object-position-y"}, [](auto& S, const auto& D) {
      FV_COPY(ObjectPositionX); FV_COPY(ObjectPositionY); FV_COPY(HasObjectPositionXPercent); FV_COPY(HasObjectPositionYPercent);
      FV_COPY(HasObjectPositionXPx); FV_COPY(HasObjectPositionYPx); FV_COPY(ObjectPositionXPercent);
      FV_COPY(ObjectPositionYPercent); FV_COPY(ObjectPositionXPx); FV_COPY(ObjectPositionYPx);
    });
    // Every name gets its own entry, but all share the same four lists, and the name decides which
    // sides are copied. "padding-block-start" is only in the second list, so only the top changes;
    // "padding" is in all four.
    for (const char* n : {"padding", "padding-left", "padding-top", "padding-right", "padding-bottom", "padding-inline",
                          "padding-inline-start", "padding-inline-end", "padding-block", "padding-block-start", "padding-block-end"})
      add({n}, Sides({"padding", "padding-left", "padding-inline", "padding-inline-start"},
                     {"padding", "padding-top", "padding-block", "padding-block-start"},
                     {"padding", "padding-right", "padding-inline", "padding-inline-end"},
                     {"padding", "padding-bottom", "padding-block", "padding-block-end"},
                     [](THtmlResolvedStyle& S, const THtmlResolvedStyle& D, int ASide) {
                       // Each side has a plain and a percentage field. Both are copied, so that a
                       // percentage the target had does not outlive the new value.
                       if (ASide == 0) { FV_COPY(PaddingLeft); FV_COPY(PaddingLeftPercent); }
                       if (ASide == 1) { FV_COPY(PaddingTop); FV_COPY(PaddingTopPercent); }
                       if (ASide == 2) { FV_COPY(PaddingRight); FV_COPY(PaddingRightPercent); }
                       if (ASide == 3) { FV_COPY(PaddingBottom); FV_COPY(PaddingBottomPercent); }
                     },
                     QLatin1String(n)));
    // Built like the padding entries, with the same side numbers.
    for (const char* n : {"margin", "margin-top", "margin-bottom", "margin-left", "margin-right", "margin-inline",
                          "margin-inline-start", "margin-inline-end", "margin-block", "margin-block-start", "margin-block-end"})
      add({n}, Sides({"margin", "margin-left", "margin-inline", "margin-inline-start"},
                     {"margin", "margin-top", "margin-block", "margin-block-start"},
                     {"margin", "margin-right", "margin-inline", "margin-inline-end"},
                     {"margin", "margin-bottom", "margin-block", "margin-block-end"},
                     [](THtmlResolvedStyle& S, const THtmlResolvedStyle& D, int ASide) {
                       // Left and right carry an extra flag for "auto", which top and bottom do
                       // not have here. Without copying it, a target that was "auto" would stay so
                       // beside the new length.
                       if (ASide == 0) { FV_COPY(MarginLeft); FV_COPY(MarginLeftAuto); FV_COPY(MarginLeftPercent); }
                       if (ASide == 1) { FV_COPY(MarginTop); FV_COPY(MarginTopPercent); }
                       if (ASide == 2) { FV_COPY(MarginRight); FV_COPY(MarginRightAuto); FV_COPY(MarginRightPercent); }
                       if (ASide == 3) { FV_COPY(MarginBottom); FV_COPY(MarginBottomPercent); }
                     },
                     QLatin1String(n)));
    add({"text-indent"}, [](auto& S, const auto& D) { FV_COPY(TextIndent); });
    // Both axes are represented by the single OverflowHidden flag here, so the three names share
    // one entry.
    add({"overflow", "overflow-x", "overflow-y"}, [](auto& S, const auto& D) { FV_COPY(OverflowHidden); });
    add({"visibility"}, [](auto& S, const auto& D) { FV_COPY(VisibilityHidden); });
    add({"opacity"}, [](auto& S, const auto& D) { FV_COPY(Opacity); });
    // The transform is stored as separate parts, and all are copied with HasTransform. A reset
    // that cleared only the flag would leave old parts to reappear when the flag is next set.
    add({"transform"}, [](auto& S, const auto& D) {
      FV_COPY(HasTransform); FV_COPY(TransformTranslateX); FV_COPY(TransformTranslateY); FV_COPY(TransformScaleX);
      FV_COPY(TransformScaleY); FV_COPY(TransformRotationDeg); FV_COPY(TransformSkewXDeg); FV_COPY(TransformSkewYDeg);
    });
    add({"transform-origin"}, [](auto& S, const auto& D) {
      FV_COPY(TransformOriginX); FV_COPY(TransformOriginY); FV_COPY(TransformOriginXIsPercent); FV_COPY(TransformOriginYIsPercent);
    });
    add({"filter"}, [](auto& S, const auto& D) { FV_COPY(HasFilter); FV_COPY(FilterBlurPx); FV_COPY(FilterBrightness); FV_COPY(FilterGrayscale); });
    add({"isolation"}, [](auto& S, const auto& D) { FV_COPY(IsolationIsolate); });
    // Each inset edge has a number and a flag for percent, and HasClipPathInset covers them all.
    // Number and flag must come from the same style, or 10 pixels could be read as 10 percent.
    add({"clip-path"}, [](auto& S, const auto& D) {
      FV_COPY(HasClipPathInset); FV_COPY(ClipPathInsetTop); FV_COPY(ClipPathInsetRight); FV_COPY(ClipPathInsetBottom);
      FV_COPY(ClipPathInsetLeft); FV_COPY(ClipPathInsetTopIsPercent); FV_COPY(ClipPathInsetRightIsPercent);
      FV_COPY(ClipPathInsetBottomIsPercent); FV_COPY(ClipPathInsetLeftIsPercent);
    });
    // TextAlignFromAttribute is copied with the value, unlike the font-size flags above, which are
    // cleared.
    add({"text-align"}, [](auto& S, const auto& D) {
      FV_COPY(TextAlign);
      FV_COPY(TextAlignEnd);
      FV_COPY(TextAlignFromAttribute);
    });
    add({"direction"}, [](auto& S, const auto& D) { FV_COPY(TextDirection); });
    add({"unicode-bidi"}, [](auto& S, const auto& D) { FV_COPY(UnicodeBidiKind); });
    // The value is spread over two alignment fields and a baseline shift with kind, length and
    // percentage. All five are replaced, so a shift from an earlier declaration does not remain
    // under a new keyword.
    add({"vertical-align"}, [](auto& S, const auto& D) {
      FV_COPY(VerticalAlign);
      FV_COPY(InlineVerticalAlign);
      FV_COPY(BaselineShiftKind);
      FV_COPY(BaselineShiftLength);
      FV_COPY(BaselineShiftPercent);
    });
    add({"text-transform"}, [](auto& S, const auto& D) { FV_COPY(TextTransform); });
    // Copies the union of what the three longhands below copy, in line with the rule that the
    // shorthand also sets the parts it does not name.
    add({"list-style"}, [](auto& S, const auto& D) { FV_COPY(ListStyleType); FV_COPY(ListStyleInside); FV_COPY(ListStyleImageUrl); });
    add({"list-style-type"}, [](auto& S, const auto& D) { FV_COPY(ListStyleType); });
    add({"list-style-position"}, [](auto& S, const auto& D) { FV_COPY(ListStyleInside); });
    add({"list-style-image"}, [](auto& S, const auto& D) { FV_COPY(ListStyleImageUrl); });
    add({"letter-spacing"}, [](auto& S, const auto& D) { FV_COPY(LetterSpacing); });
    add({"word-break"}, [](auto& S, const auto& D) { FV_COPY(WordBreakKind); });
    add({"overflow-wrap", "word-wrap"}, [](auto& S, const auto& D) { FV_COPY(OverflowWrapKind); });
    add({"border-collapse"}, [](auto& S, const auto& D) { FV_COPY(BorderCollapse); });
    add({"border-spacing"}, [](auto& S, const auto& D) { FV_COPY(BorderSpacing); FV_COPY(BorderSpacingVertical); });
    add({"table-layout"}, [](auto& S, const auto& D) { FV_COPY(TableLayoutFixed); });
    // A width can be an intrinsic size, a percentage or pixels, each with its own field. All are
    // copied, so the forms not in use are reset as well; min-width and max-width follow the same
    // pattern.
    add({"width"}, [](auto& S, const auto& D) { FV_COPY(WidthIntrinsicSize); FV_COPY(WidthPercent); FV_COPY(WidthPx); });
    add({"min-width"}, [](auto& S, const auto& D) { FV_COPY(MinWidthIntrinsicSize); FV_COPY(MinWidthPercent); FV_COPY(MinWidthPx); });
    add({"max-width"}, [](auto& S, const auto& D) { FV_COPY(MaxWidthIntrinsicSize); FV_COPY(MaxWidthPercent); FV_COPY(MaxWidthPx); });
    add({"height"}, [](auto& S, const auto& D) { FV_COPY(HeightIntrinsicSize); FV_COPY(HeightPx); });
    add({"min-height"}, [](auto& S, const auto& D) { FV_COPY(MinHeightIntrinsicSize); FV_COPY(MinHeightPx); });
    add({"aspect-ratio"}, [](auto& S, const auto& D) { FV_COPY(HasAspectRatio); FV_COPY(AspectRatioWidth); FV_COPY(AspectRatioHeight); });
    // The extra flag tells whether a pixel limit is set, so it has to go with the number;
    // "min-height" above does without one.
    add({"max-height"}, [](auto& S, const auto& D) { FV_COPY(MaxHeightIntrinsicSize); FV_COPY(MaxHeightPx); FV_COPY(HasMaxHeightPx); });
    add({"border-radius"}, [](auto& S, const auto& D) { FV_COPY(BorderRadius); });
    add({"box-sizing"}, [](auto& S, const auto& D) { FV_COPY(BoxSizingKind); });
    add({"box-shadow"}, [](auto& S, const auto& D) { FV_COPY(HasShadow); FV_COPY(HardShadow); FV_COPY(HardShadowX); FV_COPY(HardShadowY); FV_COPY(HardShadowSpread); FV_COPY(HardShadowBlur); FV_COPY(HardShadowColor); FV_COPY(HardShadowColorIsCurrent); });
    add({"float"}, [](auto& S, const auto& D) { FV_COPY(FloatKind); });
    add({"clear"}, [](auto& S, const auto& D) { FV_COPY(ClearKind); });
    // Fixed and sticky are flags beside the position kind. Copying the kind alone would leave a
    // formerly fixed target marked as fixed.
    add({"position"}, [](auto& S, const auto& D) { FV_COPY(PositionKind); FV_COPY(PositionFixed); FV_COPY(PositionSticky); });
    add({"inset"}, [](auto& S, const auto& D) {
      FV_COPY(HasPositionLeft); FV_COPY(HasPositionTop); FV_COPY(HasPositionRight); FV_COPY(HasPositionBottom);
      FV_COPY(PositionLeftPx); FV_COPY(PositionTopPx); FV_COPY(PositionRightPx); FV_COPY(PositionBottomPx);
    });
    // The inline names stand for left and right, the block names for top and bottom. Each offset
    // has a flag, because 0 is a valid offset and cannot also mean "not set".
    add({"inset-inline"}, [](auto& S, const auto& D) { FV_COPY(HasPositionLeft); FV_COPY(PositionLeftPx); FV_COPY(HasPositionRight); FV_COPY(PositionRightPx); });
    add({"inset-inline-start", "left"}, [](auto& S, const auto& D) { FV_COPY(HasPositionLeft); FV_COPY(PositionLeftPx); });
    add({"inset-inline-end", "right"}, [](auto& S, const auto& D) { FV_COPY(HasPositionRight); FV_COPY(PositionRightPx); });
    add({"inset-block"}, [](auto& S, const auto& D) { FV_COPY(HasPositionTop); FV_COPY(PositionTopPx); FV_COPY(HasPositionBottom); FV_COPY(PositionBottomPx); });
    add({"inset-block-start", "top"}, [](auto& S, const auto& D) { FV_COPY(HasPositionTop); FV_COPY(PositionTopPx); });
    add({"inset-block-end", "bottom"}, [](auto& S, const auto& D) { FV_COPY(HasPositionBottom); FV_COPY(PositionBottomPx); });
    add({"z-index"}, [](auto& S, const auto& D) { FV_COPY(ZIndex); });
    // A unitless line height is kept as a flag and a multiplier next to the length, and the three
    // are copied together.
    add({"line-height"}, [](auto& S, const auto& D) {
      FV_COPY(LineHeight); FV_COPY(LineHeightIsUnitless); FV_COPY(LineHeightMultiplier);
      S.LineHeightFontFactor = 0;  // inherit and initial give a length, never a factor
    });
    add({"border", "border-top", "border-bottom", "border-left", "border-right", "border-color", "border-width",
         "border-top-color", "border-right-color", "border-bottom-color", "border-left-color", "border-top-width",
         "border-right-width", "border-bottom-width", "border-left-width"},
        ResetBorder);
    return t;
  }();
  return table;
}

#undef FV_COPY

}  // namespace

// Looks the name up exactly as given, without changing its letter case, and leaves the style alone
// when the table has no such name. The default style is built only after the name has been found.
void ResetCssPropertyToInitial(THtmlResolvedStyle& AStyle, QStringView AName)
{
  const auto it = ResetTable().constFind(AName.toString());
  if (it == ResetTable().cend()) return;
  const THtmlResolvedStyle initial = DefaultResolvedStyle();
  it.value()(AStyle, initial);
}

// Uses the same table entry as the reset, with ASource in place of the default style. A name that
// is not in the table copies nothing and gives no sign of it.
void CopyCssPropertyFrom(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& ASource, QStringView AName)
{
  const auto it = ResetTable().constFind(AName.toString());
  if (it != ResetTable().cend()) it.value()(AStyle, ASource);
}

QStringList CssResettablePropertyNames()
{
  QStringList out = ResetTable().keys();
  // A QHash has no fixed order of keys, so the names are sorted to give the same list on every
  // run.
  out.sort();
  return out;
}
