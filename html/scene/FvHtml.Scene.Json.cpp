/*
 * Turns a laid-out paint scene into JSON text that can be compared and read. PaintSceneJsonText
 * has PaintSceneToJson build one value tree, in which a converter per scene list maps its elements
 * to objects, and then writes that tree out. The small helpers at the top fix how numbers,
 * colours, enum names and optional parts look, so a change to one of them changes the output
 * wherever it is used. A second, shorter output gives one line per paint item with its element id
 * and rectangle; it takes the node-to-id table from HtmlElementIdsByNodeId as input. The
 * converters only read the scene and keep no state between calls.
 */
#include "html/scene/FvHtml.Scene.Json.h"

#include "html/dom/FvHtml.Parser.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "platform/rtl/FvRtl.Math.h"

#include <cmath>
#include <iterator>

namespace {

// The font style flags have no strike-out member of their own; a set fourth bit is one.
constexpr THtmlFontStyles kFontStyleStrikeOut = 8;

// Takes 64 bits so that 32-bit indexes, container sizes and node ids go through one helper without
// being cut.
TFvJsonValue Int(int64_t AValue) { return TFvJsonValue::Number(AValue); }
TFvJsonValue Bool(bool AValue) { return TFvJsonValue::Bool(AValue); }
TFvJsonValue Str(const QString& AValue) { return TFvJsonValue::String(AValue); }
TFvJsonValue Label(const char* AValue) { return TFvJsonValue::String(QString::fromLatin1(AValue)); }
// Writes an enum's number as a string, so the value 2 comes out as "2" in quotes. Members that go
// through Int give a bare number instead, so swapping the two helpers changes the type a reader
// sees.
TFvJsonValue Ordinal(int AValue) { return TFvJsonValue::String(QString::number(AValue)); }
TFvJsonValue Color(TAlphaColor AValue) { return TFvJsonValue::String(JsonColorText(AValue)); }
// N2, N3 and N4 set the precision by the kind of quantity: two decimals for lengths and positions,
// three for scales, angles, opacity and filter factors, four for matrix coefficients, where a
// small error grows with the coordinate it multiplies. A value that is not finite becomes null
// through each of them.
TFvJsonValue N2(double AValue) { return JsonRoundedNumber(AValue, 2); }
TFvJsonValue N3(double AValue) { return JsonRoundedNumber(AValue, 3); }
TFvJsonValue N4(double AValue) { return JsonRoundedNumber(AValue, 4); }

// Adds members without repeating the QStringLiteral noise at every line.
struct TObj {
  // The converters end with std::move(O.V) because V is a member of a local: a plain return would
  // copy the whole subtree, as neither elision nor the implicit move applies to a member.
  TFvJsonValue V = TFvJsonValue::Object();
  // Returns the builder itself, so calls chain and members are added in the order they are
  // written. The value is taken by copy or move, which lets finished arrays and objects be moved
  // in without duplicating them.
  TObj& operator()(const char* AKey, TFvJsonValue AValue)
  {
    V.Add(QString::fromLatin1(AKey), std::move(AValue));
    return *this;
  }
};

// The switch has no default on purpose of the fallback below it: a value outside the listed ones
// leaves the switch and yields "unknown". The label functions return string literals, so the
// pointers stay valid for the whole run and need no freeing.
const char* LayoutObjectKindLabel(THtmlLayoutObjectKind AKind)
{
  switch (AKind) {
    case mloBlock: return "block";
    case mloImage: return "image";
    case mloTableRow: return "tableRow";
    case mloContainer: return "container";
  }
  return "unknown";
}

const char* PaintChunkKindLabel(THtmlPaintChunkKind AKind)
{
  switch (AKind) {
    case mpcNormalFlow: return "normalFlow";
    case mpcFloat: return "float";
    case mpcPositioned: return "positioned";
    case mpcStackingContext: return "stackingContext";
  }
  return "unknown";
}

// These names are part of the output and differ in style from the chunk kinds: phases use hyphens
// ("negative-z"), chunk kinds use camel case ("normalFlow").
const char* PhaseLabel(THtmlStackingContextPhase APhase)
{
  switch (APhase) {
    case mscpNegativeZ: return "negative-z";
    case mscpInFlow: return "in-flow";
    case mscpFloat: return "float";
    case mscpPositionedAuto: return "positioned-auto";
    case mscpPositiveZ: return "positive-z";
  }
  return "unknown";
}

// Here the default branch carries a meaning: a value other than the four listed is reported as
// "auto", not as "unknown", so a newly added alignment would silently read as "auto" until it gets
// its own case.
const char* TextAlignLabel(THtmlTextAlign AValue)
{
  switch (AValue) {
    case mtaLeft: return "left";
    case mtaCenter: return "center";
    case mtaRight: return "right";
    case mtaJustify: return "justify";
    default: return "auto";
  }
}

const char* FloatKindLabel(THtmlFloatKind AValue)
{
  switch (AValue) {
    case mfLeft: return "left";
    case mfRight: return "right";
    default: return "none";
  }
}

const char* BackgroundSizeLabel(THtmlBackgroundSizeKind AValue)
{
  switch (AValue) {
    case mbsCover: return "cover";
    case mbsContain: return "contain";
    default: return "auto";
  }
}

const char* BackgroundRepeatLabel(THtmlBackgroundRepeatKind AValue)
{
  switch (AValue) {
    case mbrNoRepeat: return "no-repeat";
    case mbrRepeatX: return "repeat-x";
    case mbrRepeatY: return "repeat-y";
    default: return "repeat";
  }
}

// One function serves both axes, for background and object positions alike, so it accepts "top"
// for an X position as readily as "left"; it does not check that the keyword fits the axis.
const char* PositionLabel(THtmlBackgroundPositionKind AValue)
{
  switch (AValue) {
    case mbpLeft: return "left";
    case mbpCenter: return "center";
    case mbpRight: return "right";
    case mbpTop: return "top";
    case mbpBottom: return "bottom";
    default: return "auto";
  }
}

// The fallback is "fill", the initial value of object-fit in CSS, as "repeat" and "auto" are for
// background-repeat and background-size above.
const char* ObjectFitLabel(THtmlObjectFitKind AValue)
{
  switch (AValue) {
    case mofContain: return "contain";
    case mofCover: return "cover";
    case mofNone: return "none";
    case mofScaleDown: return "scale-down";
    default: return "fill";
  }
}

const char* SectionKindLabel(THtmlLayoutSectionKind AValue)
{
  switch (AValue) {
    case mlsHero: return "hero";
    case mlsCta: return "cta";
    case mlsFooter: return "footer";
    case mlsSpeaker: return "speaker";
    case mlsCard: return "card";
    default: return "none";
  }
}

const char* TextDirectionLabel(THtmlTextDirectionKind AValue)
{
  switch (AValue) {
    case mtdLtr: return "ltr";
    case mtdRtl: return "rtl";
    default: return "auto";
  }
}

// A fragment that is neither floated nor out of flow counts as in flow, so that is the fallback
// here as well.
const char* FlowKindLabel(THtmlNgFragmentFlowKind AValue)
{
  switch (AValue) {
    case mnffFloat: return "float";
    case mnffOutOfFlow: return "out-of-flow";
    default: return "in-flow";
  }
}

// "isolationIsolate" through "filterGrayscale", shared by items, fragments and layout objects.
void AddTransformAndFilter(TObj& O, bool AIsolate, const THtmlPaintTransform& T, const THtmlPaintFilter& F)
{
  // The transform and filter members are written even when hasTransform or hasFilter is false, so
  // the set of keys stays the same for each element and two outputs can be compared line by line.
  // Callers pass one object for both T and F, as it binds to either type.
  O("isolationIsolate", Bool(AIsolate))("hasTransform", Bool(T.HasTransform));
  O("transformTranslateX", N2(T.TransformTranslateX))("transformTranslateY", N2(T.TransformTranslateY));
  O("transformScaleX", N3(T.TransformScaleX))("transformScaleY", N3(T.TransformScaleY));
  O("transformRotationDeg", N3(T.TransformRotationDeg));
  O("transformOriginX", N2(T.TransformOriginX))("transformOriginY", N2(T.TransformOriginY));
  O("transformOriginXIsPercent", Bool(T.TransformOriginXIsPercent));
  O("transformOriginYIsPercent", Bool(T.TransformOriginYIsPercent));
  O("transformSkewXDeg", N3(T.TransformSkewXDeg))("transformSkewYDeg", N3(T.TransformSkewYDeg));
  O("hasFilter", Bool(F.HasFilter))("filterBlurPx", N2(F.FilterBlurPx));
  O("filterBrightness", N3(F.FilterBrightness))("filterGrayscale", N3(F.FilterGrayscale));
}

// The flag is written in both cases, but the "textBreakToken" key appears only when there is one.
// Readers must test hasTextBreakToken or the presence of the key, not look for null.
void AddBreakToken(TObj& O, bool AHas, const THtmlTextLayoutBreakToken& AToken)
{
  O("hasTextBreakToken", Bool(AHas));
  if (AHas) O("textBreakToken", TextBreakTokenToJson(AToken));
}

// The other way of showing an optional part: the key stays and its value is null. Clip nodes and
// stacking contexts use this, while localClipRect on items, fragments and layout objects is left
// out altogether.
TFvJsonValue RectOrNull(bool AHas, const QRectF& ARect) { return AHas ? RectToJson(ARect) : TFvJsonValue::Null(); }

// A row carries no index or rectangle of its own. It is matched by its position in "tableRows";
// the rectangles are in the separate "tableRowRects" array of the same item.
TFvJsonValue TableRowToJson(const THtmlPaintTableRow& R)
{
  TObj O;
  O("backgroundColor", Color(R.BackgroundColor))("backgroundImageKey", Str(R.BackgroundImageKey));
  O("borderColor", Color(R.BorderColor))("borderWidth", N2(R.BorderWidth))("borderRadius", N2(R.BorderRadius));
  O("hasShadow", Bool(R.HasShadow))("zIndex", Int(R.ZIndex))("sectionKind", Label(SectionKindLabel(R.SectionKind)));
  O("tableIsPresentation", Bool(R.TableIsPresentation));
  O("backgroundSize", Label(BackgroundSizeLabel(R.BackgroundSize)));
  O("backgroundRepeat", Label(BackgroundRepeatLabel(R.BackgroundRepeat)));
  O("backgroundPositionX", Label(PositionLabel(R.BackgroundPositionX)));
  O("backgroundPositionY", Label(PositionLabel(R.BackgroundPositionY)));
  return std::move(O.V);
}

// Nested HTML is represented by its length alone, which shows that the content changed in size
// without copying the markup into the output.
TFvJsonValue TableCellToJson(const THtmlPaintTableCellMeta& C)
{
  TObj O;
  O("rowIndex", Int(C.RowIndex))("lastRowIndex", Int(C.LastRowIndex))("columnIndex", Int(C.ColumnIndex));
  O("cellIndex", Int(C.CellIndex))("colSpan", Int(C.ColSpan))("rowSpan", Int(C.RowSpan));
  O("rect", RectToJson(C.Rect))("textSnippet", Str(C.TextSnippet))("nestedHtmlLength", Int(C.NestedHtmlLength));
  O("imageUrl", Str(C.ImageUrl))("isSpanContinuation", Bool(C.IsSpanContinuation))("hasClippedText", Bool(C.HasClippedText));
  O("contentResumeSignature", Str(C.ContentResumeSignature));
  AddBreakToken(O, C.HasTextBreakToken, C.TextBreakToken);
  return std::move(O.V);
}

TFvJsonValue SolverTraceToJson(const THtmlPaintTableSolverTrace& T)
{
  TObj O;
  O("tableKey", Str(T.TableKey))("widthSource", Str(T.WidthSource));
  O("availableWidth", N2(T.AvailableWidth))("effectiveBlockWidth", N2(T.EffectiveBlockWidth));
  O("tableAvailableWidth", N2(T.TableAvailableWidth))("preferredWidth", N2(T.PreferredWidth));
  O("gridMinWidth", N2(T.GridMinWidth))("intrinsicPreferredWidth", N2(T.IntrinsicPreferredWidth));
  O("softPreferredWidth", N2(T.SoftPreferredWidth))("contentPreferredWidth", N2(T.ContentPreferredWidth));
  O("usedWidth", N2(T.UsedWidth))("usedMeasuredHeights", Bool(T.UsedMeasuredHeights));
  O("rowHeights", FloatArrayToJson(T.RowHeights));
  TFvJsonValue Adjustments = TFvJsonValue::Array();
  // Each adjustment gets a fresh builder, since its value is moved into the array at the end of
  // the pass. The list order is kept, and a table without adjustments gives an empty array, not a
  // missing key.
  for (const THtmlPaintTableRowSpanAdjustment& A : T.RowSpanAdjustments) {
    TObj J;
    J("startRow", Int(A.StartRow))("spanRows", Int(A.SpanRows))("desiredHeight", N2(A.DesiredHeight));
    J("currentSpanHeight", N2(A.CurrentSpanHeight))("addedHeight", N2(A.AddedHeight));
    J("distributionMode", Str(A.DistributionMode));
    Adjustments.Append(std::move(J.V));
  }
  // Adjustments is moved away here, so nothing may be appended to it after this step.
  O("rowSpanAdjustments", std::move(Adjustments));
  return std::move(O.V);
}

// Both probe kinds share one type, and AImage decides which members are shown: alt text, caption
// and key for an image, the text for the other kind. The rectangle and the URL are common to both.
TFvJsonValue ProbeToJson(const THtmlSceneProbe& P, bool AImage)
{
  TObj O;
  O("rect", RectToJson(P.Rect));
  if (AImage)
    O("imageAlt", Str(P.ImageAlt))("imageCaption", Str(P.ImageCaption))("imageKey", Str(P.ImageKey));
  else
    O("text", Str(P.Text));
  O("url", Str(P.Url));
  return std::move(O.V);
}

// Calls AFn with the position and the element and appends the results in list order. The
// converters write that position as "index", so an element's "index" equals its place in the
// array. An empty list gives an empty array.
template <typename TList, typename TFn>
TFvJsonValue MapArray(const TList& AList, TFn AFn)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (int I = 0; I < int(AList.size()); ++I) A.Append(AFn(I, AList[I]));
  return A;
}

}  // namespace

// Scales, rounds to a whole number and scales back: 1.236 with two decimals becomes 123.6, then
// 124, then 1.24. Rounding hides tiny floating-point differences, so two scenes that differ only
// below the last kept decimal mostly give the same text.
TFvJsonValue JsonRoundedNumber(double AValue, int ADecimals)
{
  // JSON has no way to write NaN or infinity. Null keeps the member in place and shows that the
  // value was not a usable number.
  if (!std::isfinite(AValue)) return TFvJsonValue::Null();
  const double Scale = std::pow(10.0, ADecimals);
  // If this product overflows to infinity, the size test below fails and AValue is used as it is,
  // so a huge finite input still gives a finite number.
  const double Scaled = AValue * Scale;
  // Beyond 2^52 a double has no fraction left to round.
  double R = std::fabs(Scaled) < 4503599627370496.0 ? FvRoundHalfEven(Scaled) / Scale : AValue;
  // Negative zero compares equal to 0, so this assignment replaces it with positive zero. For
  // example -0.001 with two decimals scales to -0.1, rounds to -0 and stays -0 after the division.
  if (R == 0) R = 0;  // no "-0"
  return TFvJsonValue::Number(R);
}

// Writes eight hex digits, highest byte first and padded with zeros: 0x000080FF gives "#000080FF".
// The cast to an unsigned 32-bit type keeps a colour with its top bit set from being formatted as
// a negative number. The padding keeps a colour with a zero top byte at full length.
QString JsonColorText(TAlphaColor AColor)
{
  return QLatin1Char('#') + QStringLiteral("%1").arg(uint32_t(AColor), 8, 16, QLatin1Char('0')).toUpper();
}

// The six numbers are rounded separately, so they need not add up exactly: left 0.004 and width
// 0.004 give "left" 0 and "width" 0, but "right" 0.008 is written as 0.01. QRectF's right() is x
// plus width, without the one-pixel offset that QRect has.
TFvJsonValue RectToJson(const QRectF& ARect)
{
  TObj O;
  O("left", N2(ARect.left()))("top", N2(ARect.top()))("right", N2(ARect.right()))("bottom", N2(ARect.bottom()));
  O("width", N2(ARect.width()))("height", N2(ARect.height()));
  return std::move(O.V);
}

// Writes the same keys in the same order as the QRectF overload, so a reader cannot tell which
// rectangle type a member came from. Keep the two in step.
TFvJsonValue RectToJson(const TRectF& ARect)
{
  TObj O;
  O("left", N2(ARect.Left))("top", N2(ARect.Top))("right", N2(ARect.Right))("bottom", N2(ARect.Bottom));
  O("width", N2(ARect.Width()))("height", N2(ARect.Height()));
  return std::move(O.V);
}

// m31 and m32 are the translation and are lengths, hence two decimals where the coefficients get
// four. The third column is not written, which loses nothing for an affine matrix, where it is 0,
// 0, 1.
TFvJsonValue MatrixToJson(const QTransform& AMatrix)
{
  TObj O;
  O("m11", N4(AMatrix.m11()))("m12", N4(AMatrix.m12()))("m21", N4(AMatrix.m21()))("m22", N4(AMatrix.m22()));
  O("m31", N2(AMatrix.m31()))("m32", N2(AMatrix.m32()));
  return std::move(O.V);
}

TFvJsonValue IntegerArrayToJson(const QList<int32_t>& AValues)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (int32_t V : AValues) A.Append(Int(V));
  return A;
}

// A value that is not finite becomes a null element and is not skipped, so the positions still
// match the rows or columns the list describes.
TFvJsonValue FloatArrayToJson(const QList<float>& AValues)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (float V : AValues) A.Append(N2(V));
  return A;
}

TFvJsonValue RectArrayToJson(const QList<QRectF>& ARects)
{
  TFvJsonValue A = TFvJsonValue::Array();
  for (const QRectF& R : ARects) A.Append(RectToJson(R));
  return A;
}

// Turns the flag set into names in a fixed order, so equal sets give equal text. No flags give an
// empty array; bold together with the fourth bit (1000 in binary) gives "bold" and "strikeout".
TFvJsonValue FontStylesToJson(THtmlFontStyles AStyles)
{
  TFvJsonValue A = TFvJsonValue::Array();
  if (AStyles & hfsBold) A.Append(Label("bold"));
  if (AStyles & hfsItalic) A.Append(Label("italic"));
  if (AStyles & hfsUnderline) A.Append(Label("underline"));
  if (AStyles & kFontStyleStrikeOut) A.Append(Label("strikeout"));
  return A;
}

// The direction is written here as a name such as "rtl", while a token's own textDirection is
// written as its number in a string.
TFvJsonValue TextBreakTokenToJson(const THtmlTextLayoutBreakToken& T)
{
  TObj O;
  O("paragraphIndex", Int(T.ParagraphIndex))("fragmentIndex", Int(T.FragmentIndex));
  O("fragmentTextOffset", Int(T.FragmentTextOffset))("fragmentTextLength", Int(T.FragmentTextLength));
  O("textDirection", Label(TextDirectionLabel(T.TextDirection)));
  O("embeddingLevelHint", Int(T.EmbeddingLevelHint))("bidiContextDepth", Int(T.BidiContextDepth));
  return std::move(O.V);
}

TFvJsonValue TextTokenToJson(const THtmlTextLayoutToken& T)
{
  TObj O;
  // Only image and form control tokens are named apart; a token of another kind is reported as
  // "text".
  O("kind", Label(T.Kind == mlrImage ? "image" : T.Kind == mlrFormControl ? "formControl" : "text"));
  O("rect", RectToJson(T.Rect))("text", Str(T.Text));
  O("sourceParagraphIndex", Int(T.SourceParagraphIndex))("sourceFragmentIndex", Int(T.SourceFragmentIndex));
  O("sourceNodeId", Int(int64_t(T.SourceNodeId)));
  O("sourceTextOffset", Int(T.SourceTextOffset))("sourceTextLength", Int(T.SourceTextLength));
  O("structuralBreak", Bool(T.IsStructuralBreak))("tabStop", Bool(T.IsTabStop));
  O("tabIntervalPx", N2(T.TabIntervalPx))("tabPositionPx", N2(T.TabPositionPx));
  // These enums have no label function, so their numbers are written. Reordering their members
  // changes the output although the layout stays the same.
  O("tabAlignment", Ordinal(T.TabAlignment))("tabLeader", Ordinal(T.TabLeader));
  O("fontSize", N2(T.FontSize))("fontFamily", Str(T.FontFamily));
  O("fontColor", Color(T.FontColor))("backgroundColor", Color(T.BackgroundColor));
  // "strikeThrough" is a separate member from the "strikeout" entry that fontStyles may contain;
  // the two come from different fields and are not reconciled here.
  O("fontStyles", FontStylesToJson(T.FontStyles))("strikeThrough", Bool(T.StrikeThrough));
  O("lineHeight", N2(T.LineHeight))("letterSpacing", N2(T.LetterSpacing));
  O("textDirection", Ordinal(T.TextDirection))("unicodeBidi", Ordinal(T.UnicodeBidiKind));
  O("bidiLevel", Int(T.BidiLevel))("embeddingLevelHint", Int(T.EmbeddingLevelHint))("bidiContextDepth", Int(T.BidiContextDepth));
  O("preserveWhitespace", Bool(T.PreserveWhitespace))("collapsibleWhitespace", Bool(T.IsCollapsibleWhitespace));
  O("clusterCount", Int(T.ClusterCount))("complexClusters", Bool(T.HasComplexClusters))("hasBidiControls", Bool(T.HasBidiControls));
  // Shaping details and the image and form control details are reached through accessors, not
  // plain members. They are written for each token whatever its kind, so a text token has the
  // image and form control keys too.
  const THtmlTokenShaping& S = T.Shaping();
  O("primaryScript", Str(S.PrimaryScript))("shapingFontFamily", Str(S.ShapingFontFamily));
  O("shapingRunCount", Int(S.ShapingRunCount))("shapingRunSignature", Str(S.ShapingRunSignature));
  O("needsComplexShaping", Bool(T.NeedsComplexShaping))("baselineOffset", N2(T.BaselineOffset));
  O("linkHref", Str(T.LinkHref))("imageKey", Str(T.Object().ImageKey))("imageAlt", Str(T.Object().ImageAlt));
  O("imageBorderRadius", N2(T.Object().ImageBorderRadius))("formControlKey", Str(T.Object().FormControlKey));
  O("formControlKind", Int(int64_t(T.FormControlKind)));
  O("formControlMarginLeft", N2(T.Object().FormControlMarginLeft))("formControlMarginTop", N2(T.Object().FormControlMarginTop));
  O("formControlMarginRight", N2(T.Object().FormControlMarginRight))("formControlMarginBottom", N2(T.Object().FormControlMarginBottom));
  return std::move(O.V);
}

// AIndex is the item's place in the scene's list, which is not the same as paintOrder. Large or
// repeated content is cut down: nested HTML appears as a length, and text tokens are merged and
// limited in number.
TFvJsonValue PaintItemToJson(int AIndex, const THtmlPaintItem& I)
{
  TObj O;
  O("index", Int(AIndex))("kind", Label(HtmlPaintItemKindLabel(I.Kind)));
  O("paintOrder", Int(I.PaintOrder))("sourceBlockIndex", Int(I.SourceBlockIndex))("sourceBlockCount", Int(I.SourceBlockCount));
  O("rect", RectToJson(I.Rect))("text", Str(I.Text))("nestedHtmlLength", Int(I.NestedHtml.size()));
  O("cellCount", Int(I.Cells.size()))("rowCount", Int(I.TableRows.size()));
  O("fillColor", Color(I.FillColor))("strokeColor", Color(I.StrokeColor));
  O("strokeThickness", N2(I.StrokeThickness))("fontSize", N2(I.FontSize))("fontFamily", Str(I.FontFamily));
  O("fontColor", Color(I.FontColor))("fontStyles", FontStylesToJson(I.FontStyles))("strikeThrough", Bool(I.StrikeThrough));
  O("paddingLeft", N2(I.PaddingLeft))("paddingTop", N2(I.PaddingTop))("paddingRight", N2(I.PaddingRight));
  O("paddingBottom", N2(I.PaddingBottom))("textAlign", Label(TextAlignLabel(I.TextAlign)))("url", Str(I.Url));
  O("sourceNodeId", Int(int64_t(I.SourceNodeId)))("formControlKind", Int(int64_t(I.FormControlKind)));
  O("formControlKey", Str(I.FormControlKey))("imageKey", Str(I.ImageKey));
  O("imageWidthHint", N2(I.ImageWidthHint))("imageHeightHint", N2(I.ImageHeightHint));
  O("imageAlt", Str(I.ImageAlt))("imageCaption", Str(I.ImageCaption));
  O("objectFit", Label(ObjectFitLabel(I.ObjectFit)));
  O("objectPositionX", Label(PositionLabel(I.ObjectPositionX)))("objectPositionY", Label(PositionLabel(I.ObjectPositionY)));
  O("cornerRadius", N2(I.CornerRadius))("hasShadow", Bool(I.HasShadow))("textIndent", N2(I.TextIndent));
  O("overflowHidden", Bool(I.OverflowHidden))("visibilityHidden", Bool(I.VisibilityHidden));
  AddBreakToken(O, I.HasTextBreakToken, I.TextBreakToken);
  O("opacity", N3(I.Opacity))("hasLocalClipRect", Bool(I.HasLocalClipRect));
  // Written only when the flag is set, so a rectangle that means nothing never reaches the output.
  if (I.HasLocalClipRect) O("localClipRect", RectToJson(I.LocalClipRect));
  // The item is passed twice because it supplies both the transform and the filter members.
  AddTransformAndFilter(O, I.IsolationIsolate, I, I);
  O("backgroundImageKey", Str(I.BackgroundImageKey));
  O("backgroundSize", Label(BackgroundSizeLabel(I.BackgroundSize)));
  O("backgroundRepeat", Label(BackgroundRepeatLabel(I.BackgroundRepeat)));
  O("backgroundPositionX", Label(PositionLabel(I.BackgroundPositionX)));
  O("backgroundPositionY", Label(PositionLabel(I.BackgroundPositionY)));
  O("floatKind", Label(FloatKindLabel(I.FloatKind)))("zIndex", Int(I.ZIndex));

  // From here on the tokens are the merged ones, so the count and the array describe the result of
  // the merge and can differ from the size of I.TextTokens.
  const auto Tokens = MergeTextPaintTokens(I.TextTokens);
  const int64_t Count = int64_t(Tokens.size());
  const bool Truncated = Count > kHtmlJsonMaxTextTokens;
  // Half of the limit goes to the start of the text and half to its end. Integer division means
  // that an odd limit writes one token fewer than it allows.
  constexpr int64_t Half = kHtmlJsonMaxTextTokens / 2;
  TFvJsonValue TokenArray = TFvJsonValue::Array();
  for (int64_t K = 0; K < Count; ++K) {
    // Jumps over the middle. With a limit of 4 and 10 tokens, K runs 0, 1, then changes from 2 to
    // 8 and goes on with 8 and 9. The jump happens once, since Count - Half is greater than Half
    // whenever the list is truncated. The limit must be at least 2: with Half at 0 the jump would
    // land on Count, past the last token.
    if (Truncated && K == Half) K = Count - Half;
    TokenArray.Append(TextTokenToJson(Tokens[K]));
  }
  // textTokenCount is the number before truncation, so a reader can work out how many were dropped
  // by subtracting the length of "textTokens".
  O("textTokenCount", Int(Count))("textTokensTruncated", Bool(Truncated))("textTokens", std::move(TokenArray));

  O("cellRects", RectArrayToJson(I.CellRects))("tableRowRects", RectArrayToJson(I.TableRowRects));
  O("tableColumnWidths", FloatArrayToJson(I.TableColumnWidths))("tableCellSpacing", N2(I.TableCellSpacing));
  O("tableBorderCollapse", Bool(I.TableBorderCollapse))("tableKey", Str(I.TableKey));
  // The position is ignored because a cell names its own place through rowIndex, columnIndex and
  // cellIndex.
  O("tableCells", MapArray(I.TableCells, [](int, const THtmlPaintTableCellMeta& C) { return TableCellToJson(C); }));
  O("tableSolverTrace", SolverTraceToJson(I.TableSolverTrace));
  O("tableRows", MapArray(I.TableRows, [](int, const THtmlPaintTableRow& R) { return TableRowToJson(R); }));
  return std::move(O.V);
}

// The flat list keeps the tree in its parentIndex members; nothing is nested in the output. The
// lambda deduces a value as its return type, so moving O.V out does not leave a reference to a
// dead local.
TFvJsonValue LayoutFragmentsToJson(const QList<THtmlLayoutFragment>& AFragments)
{
  return MapArray(AFragments, [](int AIndex, const THtmlLayoutFragment& F) {
    TObj O;
    O("index", Int(AIndex))("kind", Label(HtmlLayoutFragmentKindLabel(F.Kind)));
    O("parentIndex", Int(F.ParentIndex))("itemIndex", Int(F.ItemIndex))("bounds", RectToJson(F.Bounds));
    O("sourceParagraphIndex", Int(F.SourceParagraphIndex))("sourceFragmentIndex", Int(F.SourceFragmentIndex));
    O("sourceTextOffset", Int(F.SourceTextOffset))("sourceTextLength", Int(F.SourceTextLength));
    // positionKind goes through Int and is therefore a bare enum number, here and in layout
    // objects, chunks and stacking contexts.
    O("paintOrder", Int(F.PaintOrder))("zIndex", Int(F.ZIndex))("positionKind", Int(F.PositionKind));
    O("overflowHidden", Bool(F.OverflowHidden))("opacity", N3(F.Opacity))("cornerRadius", N2(F.CornerRadius));
    O("hasLocalClipRect", Bool(F.HasLocalClipRect));
    if (F.HasLocalClipRect) O("localClipRect", RectToJson(F.LocalClipRect));
    AddTransformAndFilter(O, F.IsolationIsolate, F, F);
    // Get() runs even when HasTextBreakToken is false, because the flag is tested only inside
    // AddBreakToken. It must therefore be callable on a fragment without a token.
    AddBreakToken(O, F.HasTextBreakToken, F.TextBreakToken.Get());
    O("resumeSignature", Str(F.ResumeSignature.ToString()))("text", Str(F.Text))("url", Str(F.Url));
    return std::move(O.V);
  });
}

// Carries links in both directions, parentIndex up and childObjectIndexes down, which makes a
// mismatch between the two visible in the output.
TFvJsonValue LayoutObjectsToJson(const QList<THtmlLayoutObject>& AObjects)
{
  return MapArray(AObjects, [](int AIndex, const THtmlLayoutObject& L) {
    TObj O;
    O("index", Int(AIndex))("kind", Label(LayoutObjectKindLabel(L.Kind)));
    O("parentIndex", Int(L.ParentIndex))("itemIndex", Int(L.ItemIndex))("rootFragmentIndex", Int(L.RootFragmentIndex));
    O("fragmentTreeNodeIndex", Int(L.FragmentTreeNodeIndex))("bounds", RectToJson(L.Bounds));
    O("paintOrder", Int(L.PaintOrder))("zIndex", Int(L.ZIndex))("positionKind", Int(L.PositionKind));
    O("overflowHidden", Bool(L.OverflowHidden))("opacity", N3(L.Opacity))("cornerRadius", N2(L.CornerRadius));
    O("hasLocalClipRect", Bool(L.HasLocalClipRect));
    if (L.HasLocalClipRect) O("localClipRect", RectToJson(L.LocalClipRect));
    AddTransformAndFilter(O, L.IsolationIsolate, L, L);
    O("childObjectIndexes", IntegerArrayToJson(L.ChildObjectIndexes));
    return std::move(O.V);
  });
}

// The kind label falls back to "block" for an unlisted value, so "block" here does not prove that
// the space was given that kind.
TFvJsonValue ConstraintSpacesToJson(const QList<THtmlNgConstraintSpace>& ASpaces)
{
  return MapArray(ASpaces, [](int AIndex, const THtmlNgConstraintSpace& S) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(S.ParentIndex))("ownerBlockIndex", Int(S.OwnerBlockIndex));
    O("ownerFragmentIndex", Int(S.OwnerFragmentIndex))("kind", Label(HtmlNgConstraintSpaceKindLabel(S.Kind)));
    O("ownerNodePath", Str(S.OwnerNodePath))("formattingContextPath", Str(S.FormattingContextPath));
    O("availableInlineSize", N2(S.AvailableInlineSize))("availableBlockSize", N2(S.AvailableBlockSize));
    O("originX", N2(S.OriginX))("originY", N2(S.OriginY))("isFormattingContextRoot", Bool(S.IsFormattingContextRoot));
    return std::move(O.V);
  });
}

// Three rectangles are written per fragment, and inlineSize and blockSize are written from their
// own fields, not worked out from the rectangles, so a disagreement shows up.
TFvJsonValue KernelFragmentsToJson(const QList<THtmlNgFragment>& AFragments)
{
  return MapArray(AFragments, [](int AIndex, const THtmlNgFragment& F) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(F.ParentIndex))("constraintSpaceIndex", Int(F.ConstraintSpaceIndex));
    O("blockIndex", Int(F.BlockIndex))("kind", Label(HtmlNgFragmentKindLabel(F.Kind)))("flowKind", Label(FlowKindLabel(F.FlowKind)));
    O("sourceNodePath", Str(F.SourceNodePath))("formattingContextPath", Str(F.FormattingContextPath));
    O("bounds", RectToJson(F.Bounds))("borderBox", RectToJson(F.BorderBox))("contentBox", RectToJson(F.ContentBox));
    O("inlineSize", N2(F.InlineSize))("blockSize", N2(F.BlockSize));
    O("fragmentOffsetX", N2(F.FragmentOffsetX))("fragmentOffsetY", N2(F.FragmentOffsetY));
    O("isFormattingContextRoot", Bool(F.IsFormattingContextRoot))("isOutOfFlow", Bool(F.IsOutOfFlow));
    O("childIndexes", IntegerArrayToJson(F.ChildIndexes));
    return std::move(O.V);
  });
}

TFvJsonValue FragmentTreeNodesToJson(const QList<THtmlFragmentTreeNode>& ANodes)
{
  return MapArray(ANodes, [](int AIndex, const THtmlFragmentTreeNode& N) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(N.ParentIndex))("layoutObjectIndex", Int(N.LayoutObjectIndex));
    O("sourceFragmentIndex", Int(N.SourceFragmentIndex))("bounds", RectToJson(N.Bounds));
    O("kind", Label(HtmlLayoutFragmentKindLabel(N.Kind)))("isLayoutObjectRoot", Bool(N.IsLayoutObjectRoot));
    O("childNodeIndexes", IntegerArrayToJson(N.ChildNodeIndexes));
    return std::move(O.V);
  });
}

TFvJsonValue PaintChunksToJson(const QList<THtmlPaintChunk>& AChunks)
{
  return MapArray(AChunks, [](int AIndex, const THtmlPaintChunk& C) {
    TObj O;
    O("index", Int(AIndex))("kind", Label(PaintChunkKindLabel(C.Kind)))("bounds", RectToJson(C.Bounds));
    O("paintOrder", Int(C.PaintOrder))("zIndex", Int(C.ZIndex))("positionKind", Int(C.PositionKind));
    O("overflowHidden", Bool(C.OverflowHidden))("isStackingContext", Bool(C.IsStackingContext));
    O("contextIndex", Int(C.ContextIndex))("itemIndexes", IntegerArrayToJson(C.ItemIndexes));
    O("fragmentIndexes", IntegerArrayToJson(C.FragmentIndexes));
    return std::move(O.V);
  });
}

// The clip, effect and transform indexes refer to the property nodes by number; the nodes
// themselves are written once, in their own arrays. A context without a clip shows "clipRect" as
// null.
TFvJsonValue StackingContextsToJson(const QList<THtmlStackingContext>& AContexts)
{
  return MapArray(AContexts, [](int AIndex, const THtmlStackingContext& S) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(S.ParentIndex))("chunkIndex", Int(S.ChunkIndex));
    O("ownerFragmentIndex", Int(S.OwnerFragmentIndex))("ownerLayoutObjectIndex", Int(S.OwnerLayoutObjectIndex));
    O("ownerFragmentTreeNodeIndex", Int(S.OwnerFragmentTreeNodeIndex))("clipNodeIndex", Int(S.ClipNodeIndex));
    O("effectNodeIndex", Int(S.EffectNodeIndex))("transformNodeIndex", Int(S.TransformNodeIndex));
    O("bounds", RectToJson(S.Bounds))("paintOrder", Int(S.PaintOrder))("zIndex", Int(S.ZIndex));
    O("positionKind", Int(S.PositionKind))("phase", Label(PhaseLabel(S.Phase)));
    O("isRoot", Bool(S.IsRoot))("hasClipRect", Bool(S.HasClipRect))("clipRect", RectOrNull(S.HasClipRect, S.ClipRect));
    O("clipFragmentIndexes", IntegerArrayToJson(S.ClipFragmentIndexes))("chunkIndexes", IntegerArrayToJson(S.ChunkIndexes));
    O("childContextIndexes", IntegerArrayToJson(S.ChildContextIndexes));
    return std::move(O.V);
  });
}

// The node's own clip and the combined one have separate flags, and each rectangle is null or not
// by its own flag, so a node without a clip of its own can still show a combined one.
TFvJsonValue ClipNodesToJson(const QList<THtmlClipPropertyNode>& ANodes)
{
  return MapArray(ANodes, [](int AIndex, const THtmlClipPropertyNode& C) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(C.ParentIndex))("fragmentIndex", Int(C.FragmentIndex));
    O("isRoot", Bool(C.IsRoot))("hasClipRect", Bool(C.HasClipRect))("clipRect", RectOrNull(C.HasClipRect, C.ClipRect));
    O("hasCombinedClipRect", Bool(C.HasCombinedClipRect));
    O("combinedClipRect", RectOrNull(C.HasCombinedClipRect, C.CombinedClipRect));
    return std::move(O.V);
  });
}

// Local and combined values stand side by side, so a wrong result can be traced to the node where
// the combined value first departs from what is expected.
TFvJsonValue EffectNodesToJson(const QList<THtmlEffectPropertyNode>& ANodes)
{
  return MapArray(ANodes, [](int AIndex, const THtmlEffectPropertyNode& E) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(E.ParentIndex))("fragmentIndex", Int(E.FragmentIndex));
    O("localOpacity", N3(E.LocalOpacity))("combinedOpacity", N3(E.CombinedOpacity));
    O("localBlurPx", N2(E.LocalBlurPx))("combinedBlurPx", N2(E.CombinedBlurPx));
    O("localBrightness", N3(E.LocalBrightness))("combinedBrightness", N3(E.CombinedBrightness));
    O("localGrayscale", N3(E.LocalGrayscale))("combinedGrayscale", N3(E.CombinedGrayscale));
    O("isRoot", Bool(E.IsRoot));
    return std::move(O.V);
  });
}

// The inputs (translation, scale, rotation, origin, skew) are written next to the matrices stored
// in the node. Nothing is recalculated here, so a stale matrix would show as stale.
TFvJsonValue TransformNodesToJson(const QList<THtmlTransformPropertyNode>& ANodes)
{
  return MapArray(ANodes, [](int AIndex, const THtmlTransformPropertyNode& T) {
    TObj O;
    O("index", Int(AIndex))("parentIndex", Int(T.ParentIndex))("fragmentIndex", Int(T.FragmentIndex));
    O("translateX", N2(T.TranslateX))("translateY", N2(T.TranslateY));
    O("scaleX", N3(T.ScaleX))("scaleY", N3(T.ScaleY))("rotationDeg", N3(T.RotationDeg));
    O("originX", N2(T.OriginX))("originY", N2(T.OriginY));
    O("originXIsPercent", Bool(T.OriginXIsPercent))("originYIsPercent", Bool(T.OriginYIsPercent));
    O("skewXDeg", N3(T.SkewXDeg))("skewYDeg", N3(T.SkewYDeg));
    O("localMatrix", MatrixToJson(T.LocalMatrix))("combinedMatrix", MatrixToJson(T.CombinedMatrix));
    O("isIdentity", Bool(T.IsIdentity))("isRoot", Bool(T.IsRoot));
    return std::move(O.V);
  });
}

// Probes carry no index member; their order in the list is their only identity.
TFvJsonValue SceneProbesToJson(const QList<THtmlSceneProbe>& AProbes, bool AImages)
{
  return MapArray(AProbes, [AImages](int, const THtmlSceneProbe& P) { return ProbeToJson(P, AImages); });
}

// The order of these calls is the order of the top-level members. The lists are written flat and
// refer to one another by position, so no list may be sorted or filtered on its way out without
// changing those references too.
TFvJsonValue PaintSceneToJson(const THtmlPaintScene& AScene)
{
  TObj O;
  O("items", MapArray(AScene.Items, [](int AIndex, const THtmlPaintItem& I) { return PaintItemToJson(AIndex, I); }));
  O("layoutKernelConstraintSpaces", ConstraintSpacesToJson(AScene.Kernel.ConstraintSpaces));
  O("layoutKernelFragments", KernelFragmentsToJson(AScene.Kernel.Fragments));
  O("layoutKernelBlockToFragment", IntegerArrayToJson(AScene.Kernel.BlockToFragmentIndexes));
  O("layoutFragments", LayoutFragmentsToJson(AScene.LayoutFragments));
  O("layoutObjects", LayoutObjectsToJson(AScene.LayoutObjects));
  O("fragmentTreeNodes", FragmentTreeNodesToJson(AScene.FragmentTreeNodes));
  O("paintChunks", PaintChunksToJson(AScene.PaintChunks));
  O("clipNodes", ClipNodesToJson(AScene.ClipNodes));
  O("effectNodes", EffectNodesToJson(AScene.EffectNodes));
  O("transformNodes", TransformNodesToJson(AScene.TransformNodes));
  O("stackingContexts", StackingContextsToJson(AScene.StackingContexts));
  // The flag must match the list: with the wrong one the image members would be written for text
  // probes and their text left out.
  O("textProbes", SceneProbesToJson(AScene.TextProbes, false));
  O("imageProbes", SceneProbesToJson(AScene.ImageProbes, true));
  return std::move(O.V);
}

// The whole tree is built in memory before the first byte is written, so the memory needed grows
// with the scene. AIndent is handed to the writer unchanged.
QByteArray PaintSceneJsonText(const THtmlPaintScene& AScene, int AIndent)
{
  return FvJsonWrite(PaintSceneToJson(AScene), TFvJsonWriteOptions{AIndent, false});
}

// Parses the markup again to learn which id attribute belongs to which node number. The result
// fits a scene only if that scene's SourceNodeId values come from the same numbering, so pass the
// same HTML the scene was built from.
QHash<uint64_t, QString> HtmlElementIdsByNodeId(const QString& AHtml)
{
  QHash<uint64_t, QString> Ids;
  // Owns the tree for the length of the function. The stack below holds plain pointers into it,
  // and only strings and numbers go into the result, so nothing refers to the tree after it is
  // freed.
  const std::unique_ptr<THtmlNode> Root = ParseHtmlTree(AHtml);
  // An explicit stack in place of recursion, so deeply nested markup does not use up the call
  // stack during the walk.
  std::vector<const THtmlNode*> Stack{Root.get()};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    // Number 0 is left out, so an item whose SourceNodeId is 0 finds no entry and falls back to
    // its block id. Elements without an id, or with an empty one, get no entry either.
    if (N->Kind == hnElement && N->NodeId != 0)
      if (const THtmlAttribute* Id = N->FindAttribute(u"id"); Id && !Id->Value.isEmpty()) Ids.insert(N->NodeId, Id->Value);
    // The last child is visited first. That does not matter, as the result is a hash keyed by node
    // number and not a list in document order.
    for (const auto& C : N->Children) Stack.push_back(C.get());
  }
  return Ids;
}

// Gives one object per line with a line break after each, the last included, and no enclosing
// array. The lines follow the order of the scene's items, and an empty scene gives an empty text.
QByteArray PaintSceneRectsJsonLines(const THtmlPaintScene& AScene, const QHash<uint64_t, QString>& AIdsByNode,
                                    const QList<QString>& ABlockIds)
{
  QByteArray Out;
  for (const THtmlPaintItem& I : AScene.Items) {
    QString Id = AIdsByNode.value(I.SourceNodeId);
    // The element's own id wins; the block id is used only when there is none. The range test lets
    // through items without a source block, whose index may be negative, and block lists shorter
    // than the scene expects. If both sources fail, "id" is written as an empty string.
    if (Id.isEmpty() && I.SourceBlockIndex >= 0 && I.SourceBlockIndex < ABlockIds.size()) Id = ABlockIds[I.SourceBlockIndex];
    TObj O;
    O("kind", Label(HtmlPaintItemKindLabel(I.Kind)))("id", Str(Id));
    // An item stands for its element, as far as that reaches.
    const QRectF R = I.ElementBounds.isNull() ? I.Rect : I.Rect.united(I.ElementBounds);
    // Uses the united rectangle: an item at x 10 with width 50 whose element spans x 0 to 100
    // gives x 0 and w 100. When the element bounds have neither width nor height, the item's
    // rectangle is used alone, so that an unset rectangle at the origin does not stretch the
    // result.
    O("x", N2(R.x()))("y", N2(R.y()))("w", N2(R.width()))("h", N2(R.height()));
    // Written with the writer's default options and not with a caller's indent, because this
    // format needs each object on a single line.
    Out += FvJsonWrite(O.V);
    Out += '\n';
  }
  return Out;
}

// Shared by the full output and the line output, so an item kind has the same name in both.
const char* HtmlPaintItemKindLabel(THtmlPaintItemKind AKind)
{
  switch (AKind) {
    case mpiText: return "text";
    case mpiRule: return "rule";
    case mpiImage: return "image";
    case mpiTableRow: return "tableRow";
    case mpiTableGroup: return "tableGroup";
    case mpiContainer: return "container";
  }
  return "unknown";
}

const char* HtmlLayoutFragmentKindLabel(THtmlLayoutFragmentKind AKind)
{
  switch (AKind) {
    case mlfBlock: return "block";
    case mlfTextToken: return "textToken";
    case mlfImage: return "image";
    case mlfTableRow: return "tableRow";
    case mlfTableCell: return "tableCell";
    case mlfContainer: return "container";
  }
  return "unknown";
}

// An unlisted value yields "block" here, unlike the "unknown" of the two functions above.
const char* HtmlNgConstraintSpaceKindLabel(THtmlNgConstraintSpaceKind AKind)
{
  switch (AKind) {
    case mncsViewport: return "viewport";
    case mncsBlockFormattingContext: return "block";
    case mncsInlineFormattingContext: return "inline";
    case mncsIndependentFormattingContext: return "independent";
    case mncsFlexFormattingContext: return "flex";
    case mncsGridFormattingContext: return "grid";
    case mncsTableFormattingContext: return "table";
    case mncsTableSectionFormattingContext: return "table-section";
    case mncsTableRowFormattingContext: return "table-row";
    case mncsTableCellFormattingContext: return "table-cell";
    case mncsFloatFormattingContext: return "float";
    case mncsOutOfFlowFormattingContext: return "out-of-flow";
  }
  return "block";
}

// Looks the name up by the enum's number, so the table must list the names in exactly the order of
// the enum members, without gaps.
const char* HtmlNgFragmentKindLabel(THtmlNgFragmentKind AKind)
{
  static const char* const kLabels[] = {"viewport",       "block",          "inline-root",   "line-box",    "heading",
                                        "list-item",      "image",          "rule",          "button",      "container",
                                        "flex-container", "flex-line",      "flex-item",     "grid-container",
                                        "grid-item",      "table-wrapper",  "table-section", "table-row",   "table-cell"};
  // Catches a member added or removed without its label: the table has 19 names, so mnfTableCell
  // must be 18. It cannot notice two names in the wrong order.
  static_assert(std::size(kLabels) == size_t(mnfTableCell) + 1);
  // The cast to an unsigned type turns a negative value into a very large one, so this single
  // comparison guards both ends of the table.
  return size_t(AKind) < std::size(kLabels) ? kLabels[AKind] : "block";
}
