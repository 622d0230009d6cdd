#pragma once
// Font sizes, family lists, line heights and the font shorthand. Pure functions apart from the
// style record ApplyCssFontShorthand writes; nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QStringView>

// While alive, the relative font sizes of ApplyCssFontShorthand and of the "font-size"
// declaration (em, %, larger, smaller) on this thread refer to ABase instead of the record's
// current size. The cascade opens one per element with the inherited size, so that the rules and
// the style attribute of one element do not compound their relative sizes; without a scope a
// second relative size builds on the first. Restores the outer scope's base when it ends.
class THtmlFontSizeBaseScope {
public:
  explicit THtmlFontSizeBaseScope(float ABase);
  ~THtmlFontSizeBaseScope();
  THtmlFontSizeBaseScope(const THtmlFontSizeBaseScope&) = delete;
  THtmlFontSizeBaseScope& operator=(const THtmlFontSizeBaseScope&) = delete;

private:
  float FSaved;
};
// What relative font sizes refer to: the open scope's base, else ACurrent.
float CssRelativeFontSizeBase(float ACurrent);

// Writes Italic, Bold, FontSize, the line-height fields and FontFamily from a "font" value; a
// value without a usable size changes nothing.
void ApplyCssFontShorthand(QStringView AValue, THtmlResolvedStyle& AStyle, const THtmlResolvedStyle* AParent = nullptr);
// Records which size keyword a font-size value AValue scales: its own, the parent's through em
// and percentages, none for an absolute length.
void NoteCssFontSizeKeyword(THtmlResolvedStyle& AStyle, QStringView AValue, const THtmlResolvedStyle* AParent);
// The pixel size of keyword AKeyword (0 xx-small to 7 xxx-large) in a monospaced face (the
// quirks mode scale or the standard one) and in any other.
float MonospaceKeywordSize(int AKeyword, bool AQuirks);
float NormalKeywordSize(int AKeyword);
// Keywords, lengths and percentages; percentages and em refer to the parent size.
float ParseCssFontSize(QStringView AText, float AFallback, float AParentSize);
bool IsCssFontSizeToken(QStringView AToken);
// The names without quotes and duplicates, joined with ", ".
QString NormalizeCssFontFamilyList(QStringView AText);
QString StripCssQuotes(QStringView AText);
// The size keyword (1 x-small to 7 xxx-large) the size attribute of the old font element names
// ("5", "+2", "-1"), or -1 when it names none.
int LegacyFontSizeKeyword(QStringView AText);
// That keyword's size in pixels in a proportional face, else AFallback.
float LegacyFontSizeToPx(QStringView AText, float AFallback);
float ParseCssLineHeight(QStringView AText, float AFontSize, float AFallback);
// True for a plain number in 0 < n <= 10 (a line height that scales with the font size).
bool ParseCssLineHeightMultiplier(QStringView AText, float& AMultiplier);
// The factor of the font size a percentage or em line height names, else 0.
float CssLineHeightFontFactor(QStringView AText);
