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
