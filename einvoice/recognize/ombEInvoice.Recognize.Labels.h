#pragma once
// Label helpers of the recognizer that other steps share. Pure functions on strings; any
// thread may call.

#include <QString>

// The first of two label halves written "German / English" (no digits, no slashes inside) when
// that half is a known field label; otherwise the text unchanged.
QString EiFirstLabelHalf(const QString& AText);
// Whether the normalised text is exactly a field label or a total label.
bool EiIsLabelText(const QString& AText);
