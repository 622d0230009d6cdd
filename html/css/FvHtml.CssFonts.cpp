/*
 * Turns font sizes, family lists, line heights and the font shorthand into values for a style
 * record. ApplyCssFontShorthand ties the rest together: it looks for the first token that is a
 * usable size, reads style and weight before it, then writes size, line height and family. Size
 * keywords are handled as indexes into one table, which the legacy size attribute and the
 * monospace sizes share. The base for relative sizes is kept per thread and set through
 * THtmlFontSizeBaseScope.
 */
#include "html/css/FvHtml.CssFonts.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"

#include <algorithm>

using namespace FvCss;

namespace {

struct TSizeKeyword {
  const char16_t* Name;
  float Px;
};
// The order is part of the contract: the position is the keyword index that other functions return
// and accept, with medium at 3. MonospaceKeywordSize keeps its own arrays in the same order, so a
// change here has to be made there too.
const TSizeKeyword kSizeKeywords[] = {{u"xx-small", 9}, {u"x-small", 10}, {u"small", 13}, {u"medium", 16},
                                      {u"large", 18},   {u"x-large", 24}, {u"xx-large", 32}, {u"xxx-large", 48}};

bool IsSizeKeyword(QStringView AText)
{
  if (AText == u"smaller" || AText == u"larger") return true;
  for (const TSizeKeyword& k : kSizeKeywords)
    if (AText == QStringView(k.Name)) return true;
  return false;
}

// [-+]?(\d+([.,]\d+)?|[.,]\d+) followed by exactly one of the size units, nothing else.
bool IsNumberWithSizeUnit(QStringView AText)
{
  qsizetype i = 0;
  if (i < AText.size() && (AText[i] == u'+' || AText[i] == u'-')) ++i;
  qsizetype digits = 0;
  while (i < AText.size() && IsAsciiDigit(AText[i])) ++i, ++digits;
  // A separator counts only with a digit after it. "1,5em" and ".5em" pass, while "5.px" leaves
  // ".px" as the unit and fails.
  if (i + 1 < AText.size() && (AText[i] == u'.' || AText[i] == u',') && IsAsciiDigit(AText[i + 1])) {
    ++i;
    while (i < AText.size() && IsAsciiDigit(AText[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  // The whole remainder has to be a unit. A bare number leaves an empty one and fails, which keeps
  // the weight 700 in a font shorthand from being taken for a size.
  const QString unit = Lower(AText.sliced(i));
  for (const char16_t* u : {u"px", u"pt", u"pc", u"em", u"rem", u"ex", u"ch", u"in", u"cm", u"mm", u"%"})
    if (unit == QStringView(u)) return true;
  return false;
}

// Zero means that no scope is open, so a scope opened with zero or less also falls back to the
// record's current size.
thread_local float tFontSizeBase = 0;

}  // namespace

// The outer base is saved before it is overwritten. Nested scopes therefore have to end in reverse
// order, as local objects do.
THtmlFontSizeBaseScope::THtmlFontSizeBaseScope(float ABase) : FSaved(tFontSizeBase) { tFontSizeBase = ABase; }

THtmlFontSizeBaseScope::~THtmlFontSizeBaseScope() { tFontSizeBase = FSaved; }

float CssRelativeFontSizeBase(float ACurrent) { return tFontSizeBase > 0 ? tFontSizeBase : ACurrent; }

float ParseCssFontSize(QStringView AText, float AFallback, float AParentSize)
{
  const QString t = Lower(Trim(NormalizeCssValue(AText)));
  if (t.isEmpty()) return AFallback;
  // The parent size comes first, then the fallback, then 16, so the base is always positive. With
  // neither given, "larger" yields 19.2.
  const float base = AParentSize > 0 ? AParentSize : (AFallback > 0 ? AFallback : 16.0f);
  for (const TSizeKeyword& k : kSizeKeywords)
    if (t == QStringView(k.Name)) return k.Px;
  // One step down the keyword scale, as Chromium takes it: 30px becomes 25px.
  if (t == u"smaller") return std::max(float(double(base) / 1.2), 1.0f);
  if (t == u"larger") return float(double(base) * 1.2);
  return ParseCssLength(t, AFallback, base, base);
}

// Returns 0 to 7 for a keyword of the table, -2 for a value that depends on the parent's size, -1
// for other text and -3 for empty text. "1.5em" gives -2 but "2rem" gives -1, since rem refers to
// the root element and not to the parent.
int CssFontSizeKeywordIndex(QStringView AText)
{
  const QString t = Lower(Trim(NormalizeCssValue(AText)));
  for (int k = 0; k < int(std::size(kSizeKeywords)); ++k)
    if (t == QStringView(kSizeKeywords[k].Name)) return k;
  if (t == u"initial") return 3;
  if (t == u"larger" || t == u"smaller" || t == u"inherit" || t == u"unset" || t.endsWith(u'%') ||
      (t.endsWith(QLatin1String("em")) && !t.endsWith(QLatin1String("rem"))) || t.endsWith(QLatin1String("ex")) ||
      t.endsWith(QLatin1String("ch")))
    return -2;
  return t.isEmpty() ? -3 : -1;
}

float MonospaceKeywordSize(int AKeyword, bool AQuirks)
{
  // Chromium's sizes for a 13 px monospace default, xx-small to xxx-large.
  static const float kSizes[] = {9, 10, 12, 13, 16, 20, 26, 39};
  static const float kQuirksSizes[] = {9, 9, 10, 13, 16, 20, 26, 40};
  // An index outside the table, such as the negative results of CssFontSizeKeywordIndex, gives 0.
  return AKeyword >= 0 && AKeyword < int(std::size(kSizes)) ? (AQuirks ? kQuirksSizes : kSizes)[AKeyword] : 0;
}

float NormalKeywordSize(int AKeyword)
{
  return AKeyword >= 0 && AKeyword < int(std::size(kSizeKeywords)) ? kSizeKeywords[AKeyword].Px : 0;
}

void NoteCssFontSizeKeyword(THtmlResolvedStyle& AStyle, QStringView AValue, const THtmlResolvedStyle* AParent)
{
  const int k = CssFontSizeKeywordIndex(AValue);
  // An empty value declares nothing, so the record keeps what it had.
  if (k == -3) return;
  AStyle.FontSizeKeywordOwn = k >= 0;
  if (k == -2) {
    // A relative size scales the parent's keyword, so that keyword is passed on. Without a parent
    // the record's own stays.
    if (AParent) AStyle.FontSizeKeyword = AParent->FontSizeKeyword;
  } else {
    AStyle.FontSizeKeyword = int8_t(k);
  }
}

bool IsCssFontSizeToken(QStringView AToken)
{
  QString t = Lower(Trim(AToken));
  // In "12px/1.5" only the part before the slash decides.
  const qsizetype slash = t.indexOf(u'/');
  if (slash >= 0) t.truncate(slash);
  if (IsSizeKeyword(t) || IsNumberWithSizeUnit(t)) return true;
  for (const char* f : {"calc(", "min(", "max(", "clamp("})
    if (t.startsWith(QLatin1String(f))) return true;
  return false;
}

QString StripCssQuotes(QStringView AText)
{
  QStringView t = Trim(AText);
  // Strips one pair, and only if both ends carry the same quote. The length check keeps a lone
  // quote from serving as both ends.
  if (t.size() >= 2 && (t.front() == u'\'' || t.front() == u'"') && t.back() == t.front()) t = Trim(t.sliced(1, t.size() - 2));
  return t.toString();
}

QString NormalizeCssFontFamilyList(QStringView AText)
{
  const QStringView t = Trim(AText);
  if (t.isEmpty()) return {};
  QStringList names;
  for (const QStringView piece : t.split(u',')) {
    const QString name = StripCssQuotes(piece);
    if (name.isEmpty()) continue;
    bool seen = false;
    for (const QString& n : names) seen = seen || SameText(n, name);
    // A repeated generic monospace stays: unlike the bare name it keeps the text's size.
    if (!seen || SameText(name, u"monospace")) names << name;
  }
  // Text without a single usable name, such as a lone comma, comes back as it was, trimmed and
  // unquoted.
  return names.isEmpty() ? StripCssQuotes(t) : names.join(QStringLiteral(", "));
}

int LegacyFontSizeKeyword(QStringView AText)
{
  // As browsers read it: digits after an optional sign, anything after them ignored; a sign
  // counts from 3, and the result is held to 1..7 (x-small to xxx-large).
  const QStringView t = Trim(AText);
  qsizetype i = 0;
  const QChar sign = !t.isEmpty() && (t[0] == u'+' || t[0] == u'-') ? t[i++] : QChar();
  int n = 0;
  const qsizetype first = i;
  // Stopping once n reaches 100 prevents overflow on long digit runs; the clamp below turns any
  // such number into 1 or 7 anyway. "+2" gives 5, "-1" gives 2 and "0" gives 1.
  for (; i < t.size() && IsAsciiDigit(t[i]) && n < 100; ++i) n = n * 10 + (t[i].unicode() - u'0');
  if (i == first) return -1;
  if (sign == u'+') n = 3 + n;
  else if (sign == u'-') n = 3 - n;
  return std::clamp(n, 1, 7);
}

float LegacyFontSizeToPx(QStringView AText, float AFallback)
{
  const int k = LegacyFontSizeKeyword(AText);
  // The keyword is at least 1 when found, so the test only sorts out -1. "5" picks x-large, 24px.
  return k > 0 ? kSizeKeywords[k].Px : AFallback;
}

float ParseCssLineHeight(QStringView AText, float AFontSize, float AFallback)
{
  const QString t = Lower(NormalizeCssValue(AText));
  if (t.isEmpty() || t == u"normal") return AFallback;
  const QString num = ExtractCssNumberText(t);
  if (num.isEmpty()) return AFallback;
  const double n = ParseCssNumber(num, AFallback);
  if (t.contains(u'%')) return AFontSize > 0 ? float(double(AFontSize) * n / 100.0) : AFallback;
  // Has to come before the "em" test, which would match "rem" as well and use the element's font
  // size instead of 16.
  if (t.endsWith(QLatin1String("rem"))) return float(n * 16);
  if (t.endsWith(QLatin1String("em"))) return AFontSize > 0 ? float(double(AFontSize) * n) : AFallback;
  if (t.endsWith(QLatin1String("px"))) return float(n);
  if (t.endsWith(QLatin1String("pt"))) return float(n * 1.3333333333333333);
  if (t.endsWith(QLatin1String("pc"))) return float(n * 16);
  if (t.endsWith(QLatin1String("in"))) return float(n * 96);
  if (t.endsWith(QLatin1String("cm"))) return float(n * 37.79527559055118);
  if (t.endsWith(QLatin1String("mm"))) return float(n * 3.779527559055118);
  // A bare number up to 10 multiplies the font size, a larger one is taken as pixels: at 16px
  // "1.5" gives 24 and "20" gives 20.
  return n > 0 && n <= 10 && AFontSize > 0 ? float(double(AFontSize) * n) : float(n);
}

bool ParseCssLineHeightMultiplier(QStringView AText, float& AMultiplier)
{
  AMultiplier = 0;
  const QString t = Lower(NormalizeCssValue(AText));
  const QString num = ExtractCssNumberText(t);
  // The number must be the entire text: "1.2" passes, "1.2em" does not.
  if (num.isEmpty() || num != t) return false;
  const float m = ParseCssNumber(num, 0);
  if (m > 0 && m <= 10) {
    AMultiplier = m;
    return true;
  }
  return false;
}

float CssLineHeightFontFactor(QStringView AText)
{
  const QString t = Lower(NormalizeCssValue(AText));
  const QString num = ExtractCssNumberText(t);
  if (num.isEmpty()) return 0;
  const double n = ParseCssNumber(num, 0);
  if (n <= 0) return 0;
  // Comparing the entire text keeps other units out: "150%" and "1.5em" both give 1.5, while
  // "1.5rem" gives 0.
  if (t == num + u'%') return float(n / 100.0);
  if (t == num + QLatin1String("em")) return float(n);
  return 0;
}

void ApplyCssFontShorthand(QStringView AValue, THtmlResolvedStyle& AStyle, const THtmlResolvedStyle* AParent)
{
  const QStringList tokens = SplitCssValueTokens(AValue, true);
  if (tokens.isEmpty()) return;
  const float base = CssRelativeFontSizeBase(AStyle.FontSize);
  qsizetype sizeIndex = -1;
  QString sizeText, lineHeightText;
  for (qsizetype i = 0; i < tokens.size() && sizeIndex < 0; ++i) {
    const QString tok = Lower(tokens[i]);
    if (tok.contains(u'/') && IsCssFontSizeToken(tok)) {
      const qsizetype slash = tok.indexOf(u'/');
      if (ParseCssFontSize(QStringView(tok).first(slash), 0, base) > 0) {
        sizeText = tok.first(slash);
        lineHeightText = tok.sliced(slash + 1);
        sizeIndex = i;
      }
    } else if (IsCssFontSizeToken(tok) && ParseCssFontSize(tok, 0, base) > 0) {
      sizeText = tok;
      // With spaces around it the slash is a token of its own, and the line height is the token
      // after it.
      if (i + 2 < tokens.size() && tokens[i + 1] == u"/") lineHeightText = tokens[i + 2];
      sizeIndex = i;
    }
  }
  // Nothing has been written up to here, so a value without a size, such as "bold Arial", leaves
  // the record untouched.
  if (sizeIndex < 0) return;
  for (qsizetype i = 0; i < sizeIndex; ++i) {
    const QString tok = Lower(tokens[i]);
    if (tok == u"italic" || tok == u"oblique") {
      AStyle.Italic = true;
    } else if (tok == u"bold" || tok == u"bolder") {
      AStyle.Bold = true;
    } else if (tok != u"normal") {
      bool ok = false;
      const int weight = tok.toInt(&ok);
      // Numeric weights from 600 up count as bold. Words that are not numbers, such as small-caps,
      // fail the conversion and are passed over.
      if (ok && weight >= 600) AStyle.Bold = true;
    }
  }
  // Must be written before the line height, which is computed from the new size: "20px/1.5" gives
  // 30.
  AStyle.FontSize = std::clamp(ParseCssFontSize(sizeText, AStyle.FontSize, base), 1.0f, 144.0f);
  NoteCssFontSizeKeyword(AStyle, sizeText, AParent);
  if (!lineHeightText.isEmpty() && !SameText(NormalizeCssValue(lineHeightText), u"normal")) {
    AStyle.LineHeight = ParseCssLineHeight(lineHeightText, AStyle.FontSize, AStyle.LineHeight);
    // The ratio is kept beside the pixel height. "20px/1.5" stores the multiplier 1.5 with a font
    // factor of 0; "20px/150%" stores the multiplier 0 with a font factor of 1.5.
    AStyle.LineHeightIsUnitless = ParseCssLineHeightMultiplier(lineHeightText, AStyle.LineHeightMultiplier);
    AStyle.LineHeightFontFactor = CssLineHeightFontFactor(lineHeightText);
  } else {
    // A shorthand without a line height, or with "normal", clears any earlier one; all four fields
    // change together.
    AStyle.LineHeight = 0;
    AStyle.LineHeightIsUnitless = false;
    AStyle.LineHeightMultiplier = 0;
    AStyle.LineHeightFontFactor = 0;
  }
  qsizetype j = sizeIndex + 1;
  if (j < tokens.size() && tokens[j] == u"/") j = sizeIndex + 3;
  else if (j < tokens.size() && tokens[sizeIndex].contains(u'/')) j = sizeIndex + 2;
  QStringList family;
  for (; j < tokens.size(); ++j)
    if (tokens[j] != u"/") family << tokens[j];
  // Joining with spaces rebuilds unquoted names of several words, such as Times New Roman, before
  // the list is split at its commas.
  if (!family.isEmpty()) AStyle.FontFamily = NormalizeCssFontFamilyList(family.join(u' '));
}
