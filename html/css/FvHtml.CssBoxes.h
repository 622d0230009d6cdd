#pragma once
// Box values: margin and padding shorthands, the table box rules, flexible boxes, grid
// placement, logical pairs, insets and aspect ratios. Pure functions apart from the style
// fields the Apply… routines write; nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QStringView>

class THtmlNode;

// ParseCssLength without a percentage base and with 1em = 16px.
float ParseCssLengthEm16(QStringView AText, float AFallback);

void ApplyCssMarginShorthand(QStringView AValue, THtmlResolvedStyle& AStyle);
void ApplyCssPaddingShorthand(QStringView AValue, THtmlResolvedStyle& AStyle);
// One margin side: a length or a percentage, the other 0; an invalid value changes nothing.
// AIsAuto (left and right only) takes auto; on top and bottom auto is 0.
void ApplyCssMarginSide(QStringView AValue, bool* AIsAuto, float& ALength, float& APercent);
// One padding side: either pixels or a percentage, the other 0; never negative.
void ApplyCssPaddingSide(QStringView AValue, float& APixels, float& APercent);
// A table, tr, td or th element keeps its table role unless it is hidden.
void ApplyTableDisplayByTag(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// A table row has no margins, paddings, widths, floats or clearance.
void ResetTableRowBox(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// z-index orders positioned boxes and flex and grid items only: on any other box it is 0.
void DropUnusedZIndex(const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle);

void ClearIntrinsicSizeSpec(THtmlIntrinsicSizeSpec& ASpec);
bool TryParseIntrinsicSizeSpec(QStringView AValue, float APercentBase, THtmlIntrinsicSizeSpec& ASpec);
void ApplyFlexBasis(QStringView AValue, THtmlResolvedStyle& AStyle);
bool TryParseFlexNumber(QStringView AText, float& ANumber);
void ApplyFlexShorthand(QStringView AValue, THtmlResolvedStyle& AStyle);
void ApplyFlexFlow(QStringView AValue, THtmlResolvedStyle& AStyle);
THtmlFlexAlignItemsKind ParseAlignKeyword(QStringView AValue, THtmlFlexAlignItemsKind ACurrent);
THtmlFlexJustifyKind ParseJustifyKeyword(QStringView AValue, THtmlFlexJustifyKind ACurrent);
void SplitPlaceValue(QStringView AValue, QString& AFirst, QString& ASecond);
void ApplyGridAutoFlow(QStringView AValue, THtmlResolvedStyle& AStyle);
void ParseGridLineSide(QStringView AValue, int32_t& ALine, bool& AIsSpan);
void ParseGridLinePair(QStringView AValue, int32_t& AStart, int32_t& AEnd, bool& AEndIsSpan, int32_t& ASpan);
bool IsGridAreaName(QStringView AValue);
void ApplyGridArea(QStringView AValue, THtmlResolvedStyle& AStyle);
void ApplyGridTemplate(QStringView AValue, THtmlResolvedStyle& AStyle);
// The text with every quoted part removed, normalised, double spaces folded.
QString TextOutsideQuotes(QStringView AText);
void SplitLogicalPair(QStringView AValue, QString& AFirst, QString& ASecond);
void ParseInsetSide(QStringView AValue, bool& AHas, float& ALength);
void ApplyInsetShorthand(QStringView AValue, THtmlResolvedStyle& AStyle);
bool TryParseAspectRatio(QStringView AValue, float& AWidth, float& AHeight);
