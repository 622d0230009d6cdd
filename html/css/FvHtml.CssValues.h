#pragma once
// The common value layer of the style engine: cleaning a declaration value, numbers, lengths
// with the viewer's units, percentages, calc()/min()/max()/clamp(), the splitters that respect
// quotes and parentheses, custom properties with var() substitution, and the device size.
//
// Free functions; none raises: bad input gives the caller's fallback, 0, an empty text or
// false. Any thread may call them; only the custom-property routines change anything, and
// only the record passed in.

#include "html/css/FvHtml.CssStyle.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>

// Trimmed, every "!important" removed (ASCII case ignored), one pair of outer quotes dropped.
QString NormalizeCssValue(QStringView AText);
// The leading number of a normalised value as invariant number text ("12,5px" → "12.5",
// ".5em" → "0.5"); empty when the value does not begin with a number. No exponents.
QString ExtractCssNumberText(QStringView AText);
// The invariant number (optional sign, "." as separator, optional exponent), or ADefault.
float ParseCssNumber(QStringView ANumberText, float ADefault);

// A length in pixels. APercentBase is what 100% means and AEmBase the font size of 1em; 0 or
// less means there is none (such values then give AFallback).
float ParseCssLength(QStringView AText, float AFallback, float APercentBase, float AEmBase);
float ParseCssLengthNoBase(QStringView AText, float AFallback);
// A length without a percentage base whose em refers to the element's font size (CssEmBase).
float ParseCssLengthEm(QStringView AText, float AFallback);

// While alive, em lengths read through CssEmBase on this thread refer to AEm (the element's own
// final font size, whichever rule sets it), and rem lengths to ARem (the root's size); a value of
// 0 or less keeps the outer scope's. Restores the outer scope when it ends.
class THtmlCssFontLengthScope {
public:
  THtmlCssFontLengthScope(float AEm, float ARem);
  ~THtmlCssFontLengthScope();
  THtmlCssFontLengthScope(const THtmlCssFontLengthScope&) = delete;
  THtmlCssFontLengthScope& operator=(const THtmlCssFontLengthScope&) = delete;

private:
  float FSavedEm;
  float FSavedRem;
};
// The open scope's em size (16 outside any), whether one is open, and the root's size for rem.
float CssEmBase();
bool HasCssEmBase();
float CssRemBase();
// calc() with "+" and "-" only; units inside are not converted, percentages use APercentBase.
float ParseCssCalcLength(QStringView AText, float AFallback, float APercentBase);
bool TryParseCssMinMaxClamp(QStringView AText, float AFallback, float APercentBase, float AEmBase, float& AValue);
// A percentage 0 to 100 (also calc/min/max/clamp of percentages), 0 when none.
float ParseCssPercentValue(QStringView AText);
float ParseCssCalcPercent(QStringView AText);
bool TryParseCssPercentMinMaxClamp(QStringView AText, float& AValue);

// Splitting outside quotes and at parenthesis depth 0; items trimmed, empty ones dropped.
QStringList SplitCssDeclarations(QStringView AText);
QStringList SplitCssTopLevelCommas(QStringView AText);
// Whitespace-separated tokens; with ASplitSlash a "/" is a token of its own.
QStringList SplitCssValueTokens(QStringView AText, bool ASplitSlash);
bool DeclarationListHasProperty(QStringView ADeclarations, QStringView APropertyName);

// Custom properties on a style record (names with their "--", ASCII case ignored).
int IndexOfCustomProperty(const THtmlResolvedStyle& AStyle, QStringView AName);
void SetCustomProperty(THtmlResolvedStyle& AStyle, QStringView AName, QStringView AValue);
bool TryGetCustomProperty(const THtmlResolvedStyle& AStyle, QStringView AName, QString& AValue);
// 1-based position of the first "," at parenthesis depth 0, 0 when none.
int FindTopLevelComma(QStringView AText);
// Substitutes var() references (at most 8 per value; nested references at most 32 deep, a
// deeper one or a cycle resolves to nothing).
QString ResolveCssVarReferences(QStringView AText, const THtmlResolvedStyle& AStyle);

// The logical screen size the UI keeps current (an empty size when no screen is known, as on
// the command line). Any thread may read it.
void SetHtmlScreenSize(QSizeF ASize);
bool TryGetScreenSize(QSizeF& ASize);
float ResolveDeviceWidth(float AFallback);
float ResolveDeviceHeight(float AFallback);
