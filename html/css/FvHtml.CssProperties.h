#pragma once
// The CSS-wide keywords' tables: which properties inherit, and which fields of the style record
// a property controls (to put them back to their initial values). Pure; any thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QStringList>
#include <QStringView>

// One of the 19 inherited properties (ASCII case ignored).
bool IsInheritedCssProperty(QStringView AName);
// Copies the fields of the property named AName (lower case) from the initial style into
// AStyle; other fields and unknown names stay as they are.
void ResetCssPropertyToInitial(THtmlResolvedStyle& AStyle, QStringView AName);
// The same fields copied from ASource (the parent's style, for "inherit").
void CopyCssPropertyFrom(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& ASource, QStringView AName);
// The names ResetCssPropertyToInitial knows, sorted.
QStringList CssResettablePropertyNames();
