#pragma once
// CSS colour values as 0xAARRGGBB: hex notation, rgb()/rgba()/hsl()/hsla(), named and system
// colours, the first colour of a linear gradient; and the readers for colours inside longer
// values (background and border shorthands, border widths, box shadows). Pure functions;
// nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QStringView>

TAlphaColor ParseCssColorValue(QStringView AValue, TAlphaColor ADefault);
// A colour attribute of old HTML (body text and link) read as browsers read it: a named colour,
// else hex digits with the rest taken as 0 ("cc0000" without the hash reads).
TAlphaColor ParseHtmlLegacyColor(QStringView AValue, TAlphaColor ADefault);
// The colour of a "background" or "background-color" value: the last token that reads as a
// colour (url() tokens skipped), else the whole value read as one colour. AIsCurrent, when
// given, tells whether that colour is currentcolor.
TAlphaColor ParseCssBackgroundColor(QStringView AValue, TAlphaColor ACurrent, TAlphaColor ADefault, bool* AIsCurrent = nullptr);
// One token; AColor unchanged when it does not read.
bool TryParseCssColorToken(QStringView AToken, TAlphaColor& AColor);
// As above, and "currentcolor" gives ACurrent.
bool TryParseColorOrCurrentColor(QStringView AToken, TAlphaColor ACurrent, TAlphaColor& AColor);
// One to four colours expanded by the box rule (top, right, bottom, left); nothing written
// unless every token reads. ACurrentSides, when given, gets a bit per side (THtmlBorderEdge
// order) whose colour is currentcolor.
bool TryParseBorderColorList(QStringView AValue, TAlphaColor ACurrent, THtmlBorderSideColors& AColors, uint8_t* ACurrentSides = nullptr);
// The colour an inset or outset border paints a side in: the shadow side (top and left of inset,
// bottom and right of outset) darker, the other lighter, as Chromium shades them. A colour near
// black is lightened first so that both sides still show.
TAlphaColor BevelBorderColor(TAlphaColor AColor, bool AShadowSide);
// Some colour anywhere in a shorthand value; AColor is ADefault otherwise.
bool FindColorInValue(QStringView AValue, TAlphaColor ADefault, TAlphaColor& AColor);
// A width keyword or a non-negative length in a border shorthand; AWidth is ADefault otherwise.
bool FindBorderWidthInValue(QStringView AValue, float ADefault, float& AWidth);
// Whether some shadow layer has a non-zero length and a colour that is not fully transparent.
bool HasVisibleBoxShadow(QStringView AValue);
struct THtmlHardShadow {
  float X = 0, Y = 0, Spread = 0;
  float Blur = 0;  // read only where blur is allowed
  TAlphaColor Color = 0;
  // No colour or currentColor: the element's final text colour, which a later color may change.
  bool CurrentColor = false;
};
// A value of one outer shadow (offsets, an optional blur and a spread, a colour or ACurrent);
// false for inset or layered shadows and for invalid values, and for blurred ones unless
// AAllowBlur, which reads the blur radius into AShadow.Blur.
bool TryParseHardBoxShadow(QStringView AValue, TAlphaColor ACurrent, THtmlHardShadow& AShadow, bool AAllowBlur = false);
