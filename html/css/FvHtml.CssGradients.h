#pragma once
// Linear gradients and list-item symbol kinds. Pure functions; nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QList>
#include <QStringView>

// The first linear-gradient(…) of a value: its angle (0 up, 90 right, 180 down) and at least two
// stops with offsets 0..1 that never decrease. False (no stops) when it cannot be read.
bool ParseCssLinearGradient(QStringView AText, float& AAngle, QList<THtmlLinearGradientStop>& AStops);
bool ParseGradientColorStop(QStringView AText, THtmlLinearGradientStop& AStop, bool& AHasOffset);
// An angle in degrees ("45deg", "to top right"); 180 for anything else.
float ParseGradientDirection(QStringView AText);
bool ParseCssListStyleType(QStringView AText, THtmlListStyleType& AKind);
// The first symbol keyword of a "list-style" value.
bool ParseCssListStyleShorthand(QStringView AText, THtmlListStyleType& AKind);
bool ParseCssListStylePosition(QStringView AText, bool& AInside);
// A whole "list-style" value, which sets every part it does not name to its initial value: the
// type (disc when unnamed, none for "none" without one; left as it is for a type this engine
// does not draw) and the position (outside unless named). False for a value that is no
// list-style, which then changes nothing.
bool ParseCssListStyleValue(QStringView AText, THtmlListStyleType& AKind, bool& AInside);
// The same, also giving the image (as for list-style-image; empty when the value names none).
bool ParseCssListStyleValue(QStringView AText, THtmlListStyleType& AKind, bool& AInside, QString& AImageUrl);
// A "list-style-image" value: the url() it names, a readable linear gradient as written, empty
// for "none". False for any other value, which then changes nothing; an image this engine cannot
// draw (another gradient, image-set()) counts as none.
bool ParseCssListStyleImage(QStringView AText, QString& AImageUrl);
// An image text that is a linear gradient rather than an address (a list marker's image).
bool IsLinearGradientImage(QStringView AText);
