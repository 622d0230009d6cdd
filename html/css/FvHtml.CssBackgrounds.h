#pragma once
// Background images, sizes, repetition and the positions of backgrounds and replaced objects.
// Pure functions apart from the style record the Apply… routines write; nothing raises; any
// thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QStringView>

class THtmlNode;

struct THtmlBackgroundSizeAxis {
  bool HasValue = false;
  bool IsAuto = false;
  bool IsPercent = false;
  float Percent = 0;  // 0 to 1000
  float Px = 0;       // at least 0; units are not converted
};

// The address inside the first url(…) of a text, trimmed; empty when there is none.
QString ExtractCssUrl(QStringView AText);
// The background image an element's attributes name ("background-image", "data-bg",
// "data-background" as url(), then "background", "data-bg", "data-background" as written).
QString BackgroundImageSourceOf(const THtmlNode* ANode);
THtmlBackgroundSizeAxis ParseCssBackgroundSizeAxis(QStringView AText);
void ApplyCssBackgroundSize(QStringView AValue, THtmlResolvedStyle& AStyle);
bool IsBackgroundSizeToken(QStringView AToken);
// The size after the top-level "/" of a "background" value, or empty.
QString ExtractBackgroundSizeFromShorthand(QStringView AValue);
THtmlBackgroundRepeatKind ParseCssBackgroundRepeat(QStringView AValue, THtmlBackgroundRepeatKind AFallback);

struct THtmlPositionToken {
  bool Valid = false;
  bool CanBeHorizontal = false;
  bool CanBeVertical = false;
  THtmlBackgroundPositionKind Kind = mbpAuto;
  bool HasPercent = false;
  bool HasPx = false;
  float Percent = 0;
  float Px = 0;
};

// The five fields of one position axis, borrowed from a style record. A percentage counts from
// the left or top whatever Kind names (right 10% is kept as 90%); pixels count from Kind's edge.
struct THtmlPositionAxis {
  THtmlBackgroundPositionKind& Kind;
  bool& HasPercent;
  float& Percent;
  bool& HasPx;
  float& Px;
};

THtmlPositionToken ParseCssPositionToken(QStringView AToken);
void ApplyPositionToken(THtmlPositionAxis AAxis, const THtmlPositionToken& AToken, bool AHorizontal);
void ApplyPositionTokenWithOffset(THtmlPositionAxis AAxis, const THtmlPositionToken& AToken,
                                  const THtmlPositionToken& AOffset, bool AHorizontal);
void ApplyCssBackgroundPosition(QStringView AValue, THtmlResolvedStyle& AStyle);
// One axis of "background-position-x" or "-y": a value, or an edge with its offset (right 10px);
// the other axis is left alone.
void ApplyCssBackgroundPositionAxis(QStringView AValue, THtmlResolvedStyle& AStyle, bool AHorizontal);
void ApplyCssObjectPosition(QStringView AValue, THtmlResolvedStyle& AStyle);
