#pragma once
// The page colour of a mail or newsletter, read from its HTML text before any DOM: the body tag,
// style rules for body, #bodyCell, #bodyTable or html, the elements named bodyCell and bodyTable,
// or one wrapper element that fills the whole body. Opaque white when nothing says otherwise.
// Regular expressions and substring scans only; nothing raises.
#include "html/css/FvHtml.CssStyle.h"

#include <QString>

TAlphaColor DetectDocumentBackgroundColor(const QString& AHtml);
// The background a start tag's bgcolor or style gives.
bool TryGetTagBackground(const QString& ATag, TAlphaColor& AColor);
// The first declaration of the property decides alone.
bool TryGetStyleDeclarationColor(const QString& AStyle, const QString& AProperty, TAlphaColor& AColor);
// A value is a colour when two different fallbacks read the same.
bool TryParseCssColor(const QString& AValue, TAlphaColor& AColor);
bool TryParseCssBackgroundColor(const QString& AValue, TAlphaColor& AColor);
