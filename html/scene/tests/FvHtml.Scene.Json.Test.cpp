// The scene as JSON: value forms and rounding, the token cap, optional keys, labels, the key
// order of every record kind, and a whole dump that python's json.tool accepts.

#include "html/scene/FvHtml.Scene.Json.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Serializes one value with the writer's default layout, which the expected texts below show to be
// compact: no spaces after commas or colons. Comparing text rather than value objects pins number
// formatting and escaping too, and a failure prints readable JSON.
std::string Text(const TFvJsonValue& AValue) { return FvJsonWrite(AValue).toStdString(); }

// Joins the member names of one object in the order the object holds them. It looks at the top
// level only, so a nested record needs a case of its own. Every name after the first gets a comma
// in front, and an object without members gives an empty string.
std::string Keys(const TFvJsonValue& AObject)
{
  std::string Out;
  for (const TFvJsonMember& M : AObject.Members()) {
    if (!Out.empty()) Out += ',';
    Out += M.Key.toStdString();
  }
  return Out;
}

// The result refers into AObject, or to the static value when the key is absent, so the object
// must outlive any reference that is kept. The lambdas below may pass a temporary because they
// return by value: the member is copied before the temporary dies at the end of the return
// statement.
const TFvJsonValue& Member(const TFvJsonValue& AObject, const char* AKey)
{
  static const TFvJsonValue kMissing;
  const TFvJsonValue* V = AObject.Find(QString::fromLatin1(AKey));
  return V ? *V : kMissing;
}

THtmlTextLayoutToken Token(int AIndex)
{
  // A token of its own line and source node, so that no two of them merge.
  THtmlTextLayoutToken T;
  // Lines are 20 apart and 16 high, so token 1 covers y 20 to 36 and token 2 starts at 40. The
  // node id repeats the index, which lets the cap test read back from the JSON which token landed
  // at which position.
  T.Text = QStringLiteral("w");
  T.Rect = QRectF(0, AIndex * 20.0, 10, 16);
  T.SourceNodeId = uint64_t(AIndex);
  T.SourceParagraphIndex = AIndex;
  T.FontSize = 14;
  return T;
}

THtmlTransformPropertyNode MatrixNode()
{
  THtmlTransformPropertyNode N;
  // The last two arguments are the translation, which comes out as m31 and m32. The numbers tell
  // the two precisions apart: 1.23456 becomes 1.2346 with four decimals, while 10.004 becomes 10
  // and -3.336 becomes -3.34 with two.
  N.LocalMatrix = QTransform(1.23456, 0, 0, 1, 10.004, -3.336);
  return N;
}

// ---- value forms and rounding ------------------------------------------------------------

struct TValueCase {
  const char* Name;
  // A function rather than a finished value, so the conversion under test runs inside the test
  // body, where a failure is reported under the case's own name.
  std::function<TFvJsonValue()> Make;
  // The complete JSON text, so a string value carries its quotes: "2" in quotes and a bare 2 are
  // different results.
  const char* Expected;
};

// Rounding scales, rounds and scales back: 12.346 gives 1234.6, then 1235, then 12.35. The tie
// case uses 0.125 because binary floating point holds it exactly; 12.5 then goes to the even 12,
// where rounding half up would give 0.13. The two rectangle types differ in their fields: QRectF
// takes x, y, width and height, while TRectF takes four edges, so its width is derived as 4.333 -
// 1 and written as 3.33.
const TValueCase kValueCases[] = {
    {"OpaqueRed", [] { return TFvJsonValue::String(JsonColorText(0xFFFF0000u)); }, R"("#FFFF0000")"},
    {"TransparentBlack", [] { return TFvJsonValue::String(JsonColorText(0)); }, R"("#00000000")"},
    {"MixedDigits", [] { return TFvJsonValue::String(JsonColorText(0x80336699u)); }, R"("#80336699")"},
    {"LowerHexBecomesUpper", [] { return TFvJsonValue::String(JsonColorText(0xffabcdefu)); }, R"("#FFABCDEF")"},
    {"WidthTwoDecimals", [] { return JsonRoundedNumber(12.346f, 2); }, "12.35"},
    {"OpacityThreeDecimals", [] { return JsonRoundedNumber(0.12345f, 3); }, "0.123"},
    {"WholeStaysWhole", [] { return JsonRoundedNumber(10.004f, 2); }, "10"},
    {"HalfToEven", [] { return JsonRoundedNumber(0.125, 2); }, "0.12"},
    {"NegativeZeroIsZero", [] { return JsonRoundedNumber(-0.001f, 2); }, "0"},
    {"HugeKept", [] { return JsonRoundedNumber(1e30, 2); }, "1e+30"},
    {"NaNIsNull", [] { return JsonRoundedNumber(std::nan(""), 2); }, "null"},
    {"InfinityIsNull", [] { return JsonRoundedNumber(std::numeric_limits<float>::infinity(), 3); }, "null"},
    {"Rect", [] { return RectToJson(QRectF(1.004, 2.5, 12.346, 3)); },
     R"({"left":1,"top":2.5,"right":13.35,"bottom":5.5,"width":12.35,"height":3})"},
    {"KernelRect", [] { return RectToJson(TRectF{1, 2, 4.333f, 2}); },
     R"({"left":1,"top":2,"right":4.33,"bottom":2,"width":3.33,"height":0})"},
    {"MatrixRounding", [] { return MatrixToJson(MatrixNode().LocalMatrix); },
     R"({"m11":1.2346,"m12":0,"m21":0,"m22":1,"m31":10,"m32":-3.34})"},
    {"IntegerArray", [] { return IntegerArrayToJson({3, -1, 0}); }, "[3,-1,0]"},
    {"FloatArray", [] { return FloatArrayToJson({1.006f, 2}); }, "[1.01,2]"},
    {"EmptyArrays", [] { return RectArrayToJson({}); }, "[]"},
    {"FontStylesInOrder", [] { return FontStylesToJson(THtmlFontStyles(hfsUnderline | hfsBold | 8)); },
     R"(["bold","underline","strikeout"])"},
    {"NoFontStyles", [] { return FontStylesToJson(0); }, "[]"},
    {"BreakTokenDirectionIsLabel",
     [] {
       // The same direction value has two written forms: a break token spells it as a label, while
       // the text token in the next case writes its ordinal as a string. A shared helper for both
       // would change one of the outputs.
       THtmlTextLayoutBreakToken B;
       B.TextDirection = mtdRtl;
       return Member(TextBreakTokenToJson(B), "textDirection");
     },
     R"("rtl")"},
    {"TokenDirectionIsOrdinal",
     [] {
       // The ordinal is expected inside quotes, so it is a JSON string and not a number. It also
       // ties the output to the order of the enumerators: inserting one before mtdRtl would change
       // the written text.
       THtmlTextLayoutToken T;
       T.TextDirection = mtdRtl;
       return Member(TextTokenToJson(T), "textDirection");
     },
     R"("2")"},
    {"TokenUnicodeBidiIsOrdinal",
     [] {
       // Written as a quoted ordinal like the direction above, so the numbering of this
       // enumeration is part of the output as well.
       THtmlTextLayoutToken T;
       T.UnicodeBidiKind = mubIsolate;
       return Member(TextTokenToJson(T), "unicodeBidi");
     },
     R"("3")"},
    {"NodeIdAs64Bit",
     [] {
       THtmlPaintItem I;
       // The cast comes before the shift because shifting a plain int by 40 is undefined. The
       // result needs 41 bits, so an id that passed through a 32-bit integer on its way to the
       // writer would not come out as 1099511627776.
       I.SourceNodeId = uint64_t(1) << 40;
       return Member(PaintItemToJson(0, I), "sourceNodeId");
     },
     "1099511627776"},
    {"GridContextLabel",
     [] {
       THtmlNgConstraintSpace S;
       S.Kind = mncsGridFormattingContext;
       return Member(ConstraintSpacesToJson({S}).At(0), "kind");
     },
     R"("grid")"},
    {"OutOfRangeFragmentKindIsBlock",
     [] {
       THtmlNgFragment F;
       // A value outside the enumeration must still give a label. The fallback differs by record:
       // fragments fall back to "block", while paint items and stacking context phases in the next
       // cases fall back to "unknown".
       F.Kind = THtmlNgFragmentKind(200);
       return Member(KernelFragmentsToJson({F}).At(0), "kind");
     },
     R"("block")"},
    {"OutOfRangeItemKindIsUnknown",
     [] {
       THtmlPaintItem I;
       I.Kind = THtmlPaintItemKind(200);
       return Member(PaintItemToJson(0, I), "kind");
     },
     R"("unknown")"},
    {"OutOfRangePhaseIsUnknown",
     [] {
       THtmlStackingContext S;
       S.Phase = THtmlStackingContextPhase(9);
       return Member(StackingContextsToJson({S}).At(0), "phase");
     },
     R"("unknown")"},
    {"FitFallback",
     [] {
       THtmlPaintItem I;
       // Object fit has a fallback of its own, "fill", which is a regular label. A reader of the
       // JSON therefore cannot tell an unrecognized fit from a real fill.
       I.ObjectFit = THtmlObjectFitKind(77);
       return Member(PaintItemToJson(0, I), "objectFit");
     },
     R"("fill")"},
    {"FlexFragmentLabel",
     [] {
       THtmlNgFragment F;
       F.Kind = mnfFlexContainer;
       F.FlowKind = mnffOutOfFlow;
       // Held by value so that both lookups below can refer into it after the temporary array is
       // gone. Gathering the two members into one array lets a single expected text check both.
       const TFvJsonValue O = KernelFragmentsToJson({F}).At(0);
       TFvJsonValue A = TFvJsonValue::Array();
       A.Append(Member(O, "kind"));
       A.Append(Member(O, "flowKind"));
       return A;
     },
     R"(["flex-container","out-of-flow"])"},
    {"StackingContextWithoutClip",
     [] {
       // Unlike the localClipRect of a paint item, which is left out when unset, clipRect stays
       // present here and is written as null. The key list of StackingContext below relies on the
       // same rule.
       const TFvJsonValue O = StackingContextsToJson({THtmlStackingContext{}}).At(0);
       TFvJsonValue A = TFvJsonValue::Array();
       A.Append(Member(O, "hasClipRect"));
       A.Append(Member(O, "clipRect"));
       return A;
     },
     "[false,null]"},
    {"ClipNodeWithOnlyCombinedClip",
     [] {
       // The node's own clip and the combined one have separate flags. With only the combined flag
       // set, clipRect is null while combinedClipRect is a full rectangle of width 2, so neither
       // may be derived from the other's flag.
       THtmlClipPropertyNode C;
       C.HasCombinedClipRect = true;
       C.CombinedClipRect = QRectF(0, 0, 2, 2);
       const TFvJsonValue O = ClipNodesToJson({C}).At(0);
       TFvJsonValue A = TFvJsonValue::Array();
       A.Append(Member(O, "clipRect"));
       A.Append(Member(Member(O, "combinedClipRect"), "width"));
       return A;
     },
     "[null,2]"},
};

class SceneJsonValue : public testing::TestWithParam<TValueCase> {};

TEST_P(SceneJsonValue, WritesExpectedText) { EXPECT_EQ(Text(GetParam().Make()), GetParam().Expected); }

// The case name becomes part of the test name. GoogleTest requires such names to be unique within
// the suite and made of letters, digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Scene, SceneJsonValue, testing::ValuesIn(kValueCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- text token cap --------------------------------------------------------------------------

struct TCapCase {
  const char* Name;
  int Count;
  bool Truncated;
  std::vector<std::pair<int, int>> WrittenAt;  // array position, token it holds
};

// Above 4096 tokens the first 2048 and the last 2048 are written and the middle is dropped. In the
// second half, position P therefore holds token P + Count - 4096: with 4097 tokens only token 2048
// is lost and position 2048 holds 2049; with 5000 the shift is 904, so position 2048 holds 2952
// and 4095 holds 4999.
const TCapCase kCapCases[] = {
    {"None", 0, false, {}},
    {"Exactly4096", 4096, false, {{0, 0}, {2048, 2048}, {4095, 4095}}},
    {"Just4097", 4097, true, {{2047, 2047}, {2048, 2049}, {4095, 4096}}},
    {"Five000", 5000, true, {{0, 0}, {2047, 2047}, {2048, 2952}, {4095, 4999}}},
};

class SceneJsonTokenCap : public testing::TestWithParam<TCapCase> {};

TEST_P(SceneJsonTokenCap, KeepsBothEnds)
{
  const TCapCase& C = GetParam();
  THtmlPaintItem Item;
  for (int I = 0; I < C.Count; ++I) Item.TextTokens.push_back(Token(I));
  const TFvJsonValue O = PaintItemToJson(3, Item);
  // The count reports the tokens the item has, not those written: with 5000 tokens it says 5000
  // while the array holds 4096. A reader needs both this number and the flag to notice the gap.
  EXPECT_EQ(Text(Member(O, "textTokenCount")), std::to_string(C.Count));
  EXPECT_EQ(Member(O, "textTokensTruncated").AsBool(), C.Truncated);
  const TFvJsonValue& Tokens = Member(O, "textTokens");
  // An assertion that stops the test, because the loop below indexes the array by fixed positions
  // and means nothing if the length is wrong. The empty case has no positions, so this length
  // check is its last step.
  ASSERT_EQ(Tokens.Count(), std::min(C.Count, 4096));
  for (const auto& [Pos, Index] : C.WrittenAt)
    EXPECT_EQ(Text(Member(Tokens.At(Pos), "sourceNodeId")), std::to_string(Index)) << "position " << Pos;
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneJsonTokenCap, testing::ValuesIn(kCapCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneJson, BreakTokenKeyOnlyWhenSet)
{
  THtmlPaintItem Item;
  TFvJsonValue O = PaintItemToJson(0, Item);
  // Passing true as the fallback makes a missing flag fail here: the key has to be present and
  // hold false, not merely be absent.
  EXPECT_FALSE(Member(O, "hasTextBreakToken").AsBool(true));
  EXPECT_EQ(O.Find(QStringLiteral("textBreakToken")), nullptr);
  EXPECT_EQ(O.Find(QStringLiteral("localClipRect")), nullptr);
  Item.HasTextBreakToken = true;
  Item.TextBreakToken.FragmentTextOffset = 7;
  // Only the flag is set and the rectangle keeps its default, so the key's presence follows the
  // flag and not the content of the rectangle. Its left edge is then expected as 0.
  Item.HasLocalClipRect = true;
  O = PaintItemToJson(0, Item);
  EXPECT_EQ(Text(Member(Member(O, "textBreakToken"), "fragmentTextOffset")), "7");
  EXPECT_EQ(Text(Member(Member(O, "localClipRect"), "left")), "0");
  THtmlLayoutFragment F;
  O = LayoutFragmentsToJson({F}).At(0);
  EXPECT_EQ(O.Find(QStringLiteral("textBreakToken")), nullptr);
  EXPECT_EQ(O.Find(QStringLiteral("localClipRect")), nullptr);
}

// ---- key order of every record kind ------------------------------------------------------

#define FV_TRANSFORM_FILTER_KEYS                                                                        \
  "isolationIsolate,hasTransform,transformTranslateX,transformTranslateY,transformScaleX,transformScaleY," \
  "transformRotationDeg,transformOriginX,transformOriginY,transformOriginXIsPercent,"                      \
  "transformOriginYIsPercent,transformSkewXDeg,transformSkewYDeg,hasFilter,filterBlurPx,filterBrightness," \
  "filterGrayscale"
// Neither key macro begins or ends with a comma. Where one is spliced between string literals, the
// neighbours bring the commas, and a forgotten one would fuse two key names into one.
#define FV_BREAK_TOKEN_KEYS \
  "paragraphIndex,fragmentIndex,fragmentTextOffset,fragmentTextLength,textDirection,embeddingLevelHint,bidiContextDepth"

// Fills in what a default item lacks: both optional keys, one text token, and one entry in each
// nested table list. The row, cell, solver trace and row span cases take their records from here
// with At(0), so each of those lists must keep at least one entry. The cell's own break token is
// set because the TableCell case expects textBreakToken in its list.
THtmlPaintItem TableItem()
{
  THtmlPaintItem I;
  I.Kind = mpiTableGroup;
  I.HasTextBreakToken = true;
  I.HasLocalClipRect = true;
  I.TextTokens.push_back(Token(0));
  I.TableRows.append(THtmlPaintTableRow{});
  THtmlPaintTableCellMeta Cell;
  Cell.HasTextBreakToken = true;
  I.TableCells.append(Cell);
  I.TableSolverTrace.RowSpanAdjustments.append(THtmlPaintTableRowSpanAdjustment{});
  return I;
}

struct TKeyCase {
  const char* Name;
  std::function<TFvJsonValue()> Make;
  // Names joined by commas without spaces, exactly as Keys builds them.
  const char* Keys;
};

// The paired cases with and without optionals fix where an optional key goes: textBreakToken
// directly after hasTextBreakToken, and localClipRect directly after hasLocalClipRect. Lists such
// as textTokens and tableCells appear even when empty. The flag given to SceneProbesToJson picks
// between two shapes of one probe type: text probes carry rect, text and url, while image probes
// replace the text with imageAlt, imageCaption and imageKey.
const TKeyCase kKeyCases[] = {
    {"PaintItem", [] { return PaintItemToJson(0, THtmlPaintItem{}); },
     "index,kind,paintOrder,sourceBlockIndex,sourceBlockCount,rect,text,nestedHtmlLength,cellCount,rowCount,"
     "fillColor,strokeColor,strokeThickness,fontSize,fontFamily,fontColor,fontStyles,strikeThrough,paddingLeft,"
     "paddingTop,paddingRight,paddingBottom,textAlign,url,sourceNodeId,formControlKind,formControlKey,imageKey,"
     "imageWidthHint,imageHeightHint,imageAlt,imageCaption,objectFit,objectPositionX,objectPositionY,cornerRadius,"
     "hasShadow,textIndent,overflowHidden,visibilityHidden,hasTextBreakToken,opacity,hasLocalClipRect," FV_TRANSFORM_FILTER_KEYS
     ",backgroundImageKey,backgroundSize,backgroundRepeat,backgroundPositionX,backgroundPositionY,floatKind,zIndex,"
     "textTokenCount,textTokensTruncated,textTokens,cellRects,tableRowRects,tableColumnWidths,tableCellSpacing,"
     "tableBorderCollapse,tableKey,tableCells,tableSolverTrace,tableRows"},
    {"PaintItemWithOptionals", [] { return PaintItemToJson(0, TableItem()); },
     "index,kind,paintOrder,sourceBlockIndex,sourceBlockCount,rect,text,nestedHtmlLength,cellCount,rowCount,"
     "fillColor,strokeColor,strokeThickness,fontSize,fontFamily,fontColor,fontStyles,strikeThrough,paddingLeft,"
     "paddingTop,paddingRight,paddingBottom,textAlign,url,sourceNodeId,formControlKind,formControlKey,imageKey,"
     "imageWidthHint,imageHeightHint,imageAlt,imageCaption,objectFit,objectPositionX,objectPositionY,cornerRadius,"
     "hasShadow,textIndent,overflowHidden,visibilityHidden,hasTextBreakToken,textBreakToken,opacity,hasLocalClipRect,"
     "localClipRect," FV_TRANSFORM_FILTER_KEYS
     ",backgroundImageKey,backgroundSize,backgroundRepeat,backgroundPositionX,backgroundPositionY,floatKind,zIndex,"
     "textTokenCount,textTokensTruncated,textTokens,cellRects,tableRowRects,tableColumnWidths,tableCellSpacing,"
     "tableBorderCollapse,tableKey,tableCells,tableSolverTrace,tableRows"},
    {"TextToken", [] { return TextTokenToJson(Token(0)); },
     "kind,rect,text,sourceParagraphIndex,sourceFragmentIndex,sourceNodeId,sourceTextOffset,sourceTextLength,"
     "structuralBreak,tabStop,tabIntervalPx,tabPositionPx,tabAlignment,tabLeader,fontSize,fontFamily,fontColor,"
     "backgroundColor,fontStyles,strikeThrough,lineHeight,letterSpacing,textDirection,unicodeBidi,bidiLevel,"
     "embeddingLevelHint,bidiContextDepth,preserveWhitespace,collapsibleWhitespace,clusterCount,complexClusters,"
     "hasBidiControls,primaryScript,shapingFontFamily,shapingRunCount,shapingRunSignature,needsComplexShaping,"
     "baselineOffset,linkHref,imageKey,imageAlt,imageBorderRadius,formControlKey,formControlKind,"
     "formControlMarginLeft,formControlMarginTop,formControlMarginRight,formControlMarginBottom"},
    {"BreakToken", [] { return TextBreakTokenToJson({}); }, FV_BREAK_TOKEN_KEYS},
    {"TableRow", [] { return Member(PaintItemToJson(0, TableItem()), "tableRows").At(0); },
     "backgroundColor,backgroundImageKey,borderColor,borderWidth,borderRadius,hasShadow,zIndex,sectionKind,"
     "tableIsPresentation,backgroundSize,backgroundRepeat,backgroundPositionX,backgroundPositionY"},
    {"TableCell", [] { return Member(PaintItemToJson(0, TableItem()), "tableCells").At(0); },
     "rowIndex,lastRowIndex,columnIndex,cellIndex,colSpan,rowSpan,rect,textSnippet,nestedHtmlLength,imageUrl,"
     "isSpanContinuation,hasClippedText,contentResumeSignature,hasTextBreakToken,textBreakToken"},
    {"SolverTrace", [] { return Member(PaintItemToJson(0, TableItem()), "tableSolverTrace"); },
     "tableKey,widthSource,availableWidth,effectiveBlockWidth,tableAvailableWidth,preferredWidth,gridMinWidth,"
     "intrinsicPreferredWidth,softPreferredWidth,contentPreferredWidth,usedWidth,usedMeasuredHeights,rowHeights,"
     "rowSpanAdjustments"},
    {"RowSpanAdjustment",
     [] { return Member(Member(PaintItemToJson(0, TableItem()), "tableSolverTrace"), "rowSpanAdjustments").At(0); },
     "startRow,spanRows,desiredHeight,currentSpanHeight,addedHeight,distributionMode"},
    {"LayoutFragment", [] { return LayoutFragmentsToJson({THtmlLayoutFragment{}}).At(0); },
     "index,kind,parentIndex,itemIndex,bounds,sourceParagraphIndex,sourceFragmentIndex,sourceTextOffset,"
     "sourceTextLength,paintOrder,zIndex,positionKind,overflowHidden,opacity,cornerRadius,hasLocalClipRect," FV_TRANSFORM_FILTER_KEYS
     ",hasTextBreakToken,resumeSignature,text,url"},
    {"LayoutFragmentWithOptionals",
     [] {
       THtmlLayoutFragment F;
       // Sets both flags in one chained assignment. In this record the two optional keys do not
       // sit together: the transform and filter keys come between them.
       F.HasLocalClipRect = F.HasTextBreakToken = true;
       return LayoutFragmentsToJson({F}).At(0);
     },
     "index,kind,parentIndex,itemIndex,bounds,sourceParagraphIndex,sourceFragmentIndex,sourceTextOffset,"
     "sourceTextLength,paintOrder,zIndex,positionKind,overflowHidden,opacity,cornerRadius,hasLocalClipRect,"
     "localClipRect," FV_TRANSFORM_FILTER_KEYS ",hasTextBreakToken,textBreakToken,resumeSignature,text,url"},
    {"LayoutObject", [] { return LayoutObjectsToJson({THtmlLayoutObject{}}).At(0); },
     "index,kind,parentIndex,itemIndex,rootFragmentIndex,fragmentTreeNodeIndex,bounds,paintOrder,zIndex,positionKind,"
     "overflowHidden,opacity,cornerRadius,hasLocalClipRect," FV_TRANSFORM_FILTER_KEYS ",childObjectIndexes"},
    {"ConstraintSpace", [] { return ConstraintSpacesToJson({THtmlNgConstraintSpace{}}).At(0); },
     "index,parentIndex,ownerBlockIndex,ownerFragmentIndex,kind,ownerNodePath,formattingContextPath,"
     "availableInlineSize,availableBlockSize,originX,originY,isFormattingContextRoot"},
    {"KernelFragment", [] { return KernelFragmentsToJson({THtmlNgFragment{}}).At(0); },
     "index,parentIndex,constraintSpaceIndex,blockIndex,kind,flowKind,sourceNodePath,formattingContextPath,bounds,"
     "borderBox,contentBox,inlineSize,blockSize,fragmentOffsetX,fragmentOffsetY,isFormattingContextRoot,isOutOfFlow,"
     "childIndexes"},
    {"FragmentTreeNode", [] { return FragmentTreeNodesToJson({THtmlFragmentTreeNode{}}).At(0); },
     "index,parentIndex,layoutObjectIndex,sourceFragmentIndex,bounds,kind,isLayoutObjectRoot,childNodeIndexes"},
    {"PaintChunk", [] { return PaintChunksToJson({THtmlPaintChunk{}}).At(0); },
     "index,kind,bounds,paintOrder,zIndex,positionKind,overflowHidden,isStackingContext,contextIndex,itemIndexes,"
     "fragmentIndexes"},
    {"StackingContext", [] { return StackingContextsToJson({THtmlStackingContext{}}).At(0); },
     "index,parentIndex,chunkIndex,ownerFragmentIndex,ownerLayoutObjectIndex,ownerFragmentTreeNodeIndex,clipNodeIndex,"
     "effectNodeIndex,transformNodeIndex,bounds,paintOrder,zIndex,positionKind,phase,isRoot,hasClipRect,clipRect,"
     "clipFragmentIndexes,chunkIndexes,childContextIndexes"},
    {"ClipNode", [] { return ClipNodesToJson({THtmlClipPropertyNode{}}).At(0); },
     "index,parentIndex,fragmentIndex,isRoot,hasClipRect,clipRect,hasCombinedClipRect,combinedClipRect"},
    {"EffectNode", [] { return EffectNodesToJson({THtmlEffectPropertyNode{}}).At(0); },
     "index,parentIndex,fragmentIndex,localOpacity,combinedOpacity,localBlurPx,combinedBlurPx,localBrightness,"
     "combinedBrightness,localGrayscale,combinedGrayscale,isRoot"},
    {"TransformNode", [] { return TransformNodesToJson({MatrixNode()}).At(0); },
     "index,parentIndex,fragmentIndex,translateX,translateY,scaleX,scaleY,rotationDeg,originX,originY,"
     "originXIsPercent,originYIsPercent,skewXDeg,skewYDeg,localMatrix,combinedMatrix,isIdentity,isRoot"},
    {"TextProbe", [] { return SceneProbesToJson({THtmlSceneProbe{}}, false).At(0); }, "rect,text,url"},
    {"ImageProbe", [] { return SceneProbesToJson({THtmlSceneProbe{}}, true).At(0); },
     "rect,imageAlt,imageCaption,imageKey,url"},
    {"Scene", [] { return PaintSceneToJson(THtmlPaintScene{}); },
     "items,layoutKernelConstraintSpaces,layoutKernelFragments,layoutKernelBlockToFragment,layoutFragments,"
     "layoutObjects,fragmentTreeNodes,paintChunks,clipNodes,effectNodes,transformNodes,stackingContexts,textProbes,"
     "imageProbes"},
};

class SceneJsonKeys : public testing::TestWithParam<TKeyCase> {};

// Compares the whole list as one string, so an added, removed, renamed or moved key fails even
// when every value is right. The values are not looked at here.
TEST_P(SceneJsonKeys, InOrder) { EXPECT_EQ(Keys(GetParam().Make()), GetParam().Keys); }

INSTANTIATE_TEST_SUITE_P(Scene, SceneJsonKeys, testing::ValuesIn(kKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneJson, ArraysCarryTheirIndex)
{
  // Three identical chunks, so the written index can only come from the position in the list. A
  // paint item instead takes its index from the caller, as the 17 below shows for an item that
  // stands in no list.
  const TFvJsonValue A = PaintChunksToJson({THtmlPaintChunk{}, THtmlPaintChunk{}, THtmlPaintChunk{}});
  ASSERT_EQ(A.Count(), 3);
  EXPECT_EQ(Text(Member(A.At(2), "index")), "2");
  EXPECT_EQ(Text(Member(PaintItemToJson(17, THtmlPaintItem{}), "index")), "17");
}

TEST(SceneJson, RectLinesTakeIdsFromNodesThenBlocks)
{
  // Only the first paragraph yields an entry: an empty id and a missing id are both left out.
  const QHash<uint64_t, QString> Ids = HtmlElementIdsByNodeId(QStringLiteral("<p id='a'>x</p><p id=''>y</p><hr>"));
  // Stops the test on an unexpected size, because the next lines dereference begin(), which is not
  // allowed on an empty hash.
  ASSERT_EQ(Ids.size(), 1);
  THtmlPaintScene S;
  THtmlPaintItem ByNode;
  ByNode.Kind = mpiRule;
  ByNode.SourceNodeId = Ids.begin().key();
  ByNode.SourceBlockIndex = 1;  // the node wins over the block
  ByNode.Rect = QRectF(1.254, 2, 3, 4.5);
  THtmlPaintItem ByBlock;
  ByBlock.SourceBlockIndex = 1;
  THtmlPaintItem Neither;
  // Fails both lookups: node 999999 is not in the hash, and block 7 lies beyond the two-entry list
  // passed below. The line is still written, with an empty id, so the output keeps one line per
  // item in item order.
  Neither.SourceNodeId = 999999;
  Neither.SourceBlockIndex = 7;
  S.Items = {ByNode, ByBlock, Neither};
  EXPECT_EQ(PaintSceneRectsJsonLines(S, Ids, {QString(), QStringLiteral("b")}).toStdString(),
            "{\"kind\":\"rule\",\"id\":\"a\",\"x\":1.25,\"y\":2,\"w\":3,\"h\":4.5}\n"
            "{\"kind\":\"text\",\"id\":\"b\",\"x\":0,\"y\":0,\"w\":0,\"h\":0}\n"
            "{\"kind\":\"text\",\"id\":\"\",\"x\":0,\"y\":0,\"w\":0,\"h\":0}\n");
}

// ---- a whole dump through python's parser ------------------------------------------------

TEST(SceneJson, WholeDumpParsesWithPythonJsonTool)
{
  FV_REQUIRE_TOOL("python3");
  THtmlPaintScene S;
  THtmlPaintItem Big;
  for (int I = 0; I < 50; ++I) Big.TextTokens.push_back(Token(I));
  // Gathers the characters that are hard to write as JSON: a quote, a backslash, a tab, a newline,
  // a control character, and UTF-8 sequences of two and four bytes. The four-byte one takes two
  // QChar units in the QString. Python's parser rejects raw control characters inside strings, so
  // a missed escape shows up as a nonzero exit code.
  Big.Text = QString::fromUtf8("quote \" backslash \\ tab \t line\n \xd7\x90 \xf0\x9f\x98\x80 \x01");
  Big.Opacity = std::nanf("");
  S.Items = {Big, TableItem()};
  // From here on, every remaining list of the scene gets at least one entry, because an empty list
  // would be written as [] and its record writer would contribute nothing to the text being
  // parsed.
  S.Kernel.ConstraintSpaces.append(THtmlNgConstraintSpace{});
  S.Kernel.Fragments.append(THtmlNgFragment{});
  S.Kernel.BlockToFragmentIndexes = {0, -1};
  S.LayoutFragments.append(THtmlLayoutFragment{});
  S.LayoutObjects.append(THtmlLayoutObject{});
  S.FragmentTreeNodes.append(THtmlFragmentTreeNode{});
  S.PaintChunks.append(THtmlPaintChunk{});
  S.ClipNodes.append(THtmlClipPropertyNode{});
  S.EffectNodes.append(THtmlEffectPropertyNode{});
  S.TransformNodes.append(MatrixNode());
  S.StackingContexts.append(THtmlStackingContext{});
  THtmlSceneProbe Probe;
  Probe.Rect = QRectF(1, 2, 3, 4);
  Probe.Text = QStringLiteral("t");
  S.TextProbes.append(Probe);
  S.ImageProbes.append(THtmlSceneProbe{});
  for (int Indent : {0, 2}) {
    // Without a file argument json.tool reads standard input, so the dump is handed over as the
    // process input. Both the unindented and the indented form must parse.
    const TFvToolResult R =
        FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")}, PaintSceneJsonText(S, Indent));
    ASSERT_EQ(R.ExitCode, 0) << "indent " << Indent << ": " << R.Stderr.toStdString();
    // json.tool prints the document again in its own layout, with a space after each colon, so the
    // same search text fits both indents. The 50 tokens stay below the cap, and the trailing comma
    // shows that another key follows the count.
    EXPECT_TRUE(R.Stdout.contains("\"textTokenCount\": 50,"));
  }
}

}  // namespace
