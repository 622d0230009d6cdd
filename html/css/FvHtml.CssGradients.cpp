/*
 * Reads CSS linear gradients and list-style values into plain values. A gradient is cut at its
 * top-level commas, an optional direction is taken off the front, and the other items become
 * colour stops whose missing offsets are filled in afterwards. The list-style parsers build on the
 * gradient parser, because a marker image may be a gradient, which is kept as text once it has
 * proved readable. Results go out through reference parameters with a bool for success.
 */
#include "html/css/FvHtml.CssGradients.h"

#include "html/css/FvHtml.CssBackgrounds.h"
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"

#include <algorithm>
#include <cmath>

using namespace FvCss;

namespace {

bool IsAsciiLetter(QChar AChar) { return (AChar.unicode() | 0x20) >= 'a' && (AChar.unicode() | 0x20) <= 'z'; }
bool IsHexDigit(QChar AChar) { return IsAsciiDigit(AChar) || ((AChar.unicode() | 0x20) >= 'a' && (AChar.unicode() | 0x20) <= 'f'); }

// The length of the colour at the start of AText: a hex colour, rgb()/rgba()/hsl()/hsla() up to
// its first ")", or a word of letters; 0 when none.
qsizetype LeadingColorLength(QStringView AText)
{
  if (AText.isEmpty()) return 0;
  if (AText[0] == u'#') {
    qsizetype n = 0;
    while (n < 8 && 1 + n < AText.size() && IsHexDigit(AText[1 + n])) ++n;
    // Three digits are the least that make a hex colour, and the scan stops after eight. "#ff0000
    // 50%" gives 7: six digits and the "#".
    return n >= 3 ? n + 1 : 0;
  }
  for (const char16_t* f : {u"rgb", u"hsl"}) {
    if (!AText.startsWith(QStringView(f))) continue;
    qsizetype i = 3;
    if (i < AText.size() && AText[i] == u'a') ++i;
    while (i < AText.size() && IsPatternSpace(AText[i])) ++i;
    if (i < AText.size() && AText[i] == u'(') {
      const qsizetype close = AText.indexOf(u')', i + 1);
      // Empty brackets do not count as a colour function: "rgb()" falls through to the word scan
      // below, which gives 3.
      if (close > i + 1) return close + 1;
    }
  }
  // Any run of letters is accepted here; whether it names a colour is decided later by
  // TryParseCssColorToken. "to right" gives 2, for "to".
  qsizetype n = 0;
  while (n < AText.size() && IsAsciiLetter(AText[n])) ++n;
  return n;
}

// The first "[-+]?(\d+([.,]\d+)?|[.,]\d+)\s*%" in AText: the number text, or empty.
QString FirstPercentNumber(QStringView AText)
{
  // Each position is tried as the start of a number. In "10px 50%" the 10 is followed by no "%",
  // so the search goes on behind it and returns "50"; "12,5%" returns "12.5".
  for (qsizetype s = 0; s < AText.size(); ++s) {
    qsizetype i = s;
    if (i < AText.size() && (AText[i] == u'+' || AText[i] == u'-')) ++i;
    const qsizetype numStart = i;
    qsizetype digits = 0;
    while (i < AText.size() && IsAsciiDigit(AText[i])) ++i, ++digits;
    if (i + 1 < AText.size() && (AText[i] == u'.' || AText[i] == u',') && IsAsciiDigit(AText[i + 1])) {
      ++i;
      while (i < AText.size() && IsAsciiDigit(AText[i])) ++i, ++digits;
    }
    if (digits == 0) continue;
    const qsizetype numEnd = i;
    while (i < AText.size() && IsPatternSpace(AText[i])) ++i;
    if (i < AText.size() && AText[i] == u'%') {
      QString n = AText.sliced(s, numEnd - s).toString();
      n.replace(u',', u'.');
      return n;
    }
    // A start inside the same number ends at the same place: go on behind it.
    if (numEnd > numStart) s = numEnd - 1;
  }
  return {};
}

}  // namespace

// Splits one gradient item into its colour and an optional percentage. Both outputs are reset
// first, so after a failure they hold a default stop and no offset. The caller uses that failure
// to tell a leading direction from a stop.
bool ParseGradientColorStop(QStringView AText, THtmlLinearGradientStop& AStop, bool& AHasOffset)
{
  AStop = THtmlLinearGradientStop();
  AHasOffset = false;
  const QStringView t = Trim(AText);
  qsizetype lead = 0;
  while (lead < t.size() && IsPatternSpace(t[lead])) ++lead;
  const qsizetype len = LeadingColorLength(t.sliced(lead));
  if (len == 0) return false;
  TAlphaColor c = 0;
  if (!TryParseCssColorToken(Trim(t.sliced(lead, len)), c)) return false;
  AStop.Color = c;
  // The one character after the colour separates it from the offset and is skipped before the
  // search.
  const qsizetype after = lead + len + 1;
  if (after < t.size()) {
    const QString number = FirstPercentNumber(t.sliced(after));
    if (!number.isEmpty()) {
      // Percentages become fractions held to 0..1, so "40%" gives 0.4 and "150%" gives 1. The
      // offset filling in ParseCssLinearGradient relies on that range.
      AStop.Offset = std::clamp(ParseCssNumber(number, 0) / 100.0f, 0.0f, 1.0f);
      AHasOffset = true;
    }
  }
  return true;
}

float ParseGradientDirection(QStringView AText)
{
  const QString t = Lower(Trim(AText));
  double angle = 180;
  if (t.endsWith(QLatin1String("deg"))) {
    const QString num = ExtractCssNumberText(t);
    if (!num.isEmpty()) angle = ParseCssNumber(num, 180);
  } else if (t.startsWith(QLatin1String("to "))) {
    const QString side = Trim(QStringView(t).sliced(3)).toString();
    static const struct {
      const char16_t* Side;
      float Angle;
    } kSides[] = {{u"top", 0},           {u"top right", 45},    {u"right top", 45},   {u"right", 90},
                  {u"bottom right", 135}, {u"right bottom", 135}, {u"bottom", 180},     {u"bottom left", 225},
                  {u"left bottom", 225},  {u"left", 270},        {u"top left", 315},   {u"left top", 315}};
    for (const auto& s : kSides)
      if (side == QStringView(s.Side)) angle = s.Angle;
  }
  // Brings any angle into one turn: -90 gives -90 + 360 = 270, and 450 gives 450 - 360 = 90.
  return float(angle - 360.0 * std::floor(angle / 360.0));
}

bool ParseCssLinearGradient(QStringView AText, float& AAngle, QList<THtmlLinearGradientStop>& AStops)
{
  AStops.clear();
  AAngle = 180;
  const QStringView t = Trim(AText);
  const qsizetype p = Lower(t).indexOf(QLatin1String("linear-gradient("));
  if (p < 0) return false;
  // The name without its bracket is 15 characters long, so this is the index of the "(" itself. A
  // "repeating-linear-gradient(" is found as well, from its "linear" on.
  const qsizetype open = p + 15;
  qsizetype close = open + 1;
  // Looks for the bracket that closes the gradient, counting nested ones so that the ")" of an
  // rgb() stop does not end it early. Without a match, close runs to the end of the text and the
  // value is refused.
  for (int depth = 1; close < t.size(); ++close) {
    if (t[close] == u'(') ++depth;
    else if (t[close] == u')' && --depth == 0) break;
  }
  if (close >= t.size() || close == open + 1) return false;
  const QStringList items = SplitCssTopLevelCommas(t.sliced(open + 1, close - open - 1));
  if (items.size() < 2) return false;
  THtmlLinearGradientStop probe;
  bool probeOffset = false;
  qsizetype first = 0;
  // An item that does not read as a colour stop is taken as the direction, and the stops then
  // begin at the second item. Otherwise the angle stays at 180.
  if (!ParseGradientColorStop(items[0], probe, probeOffset)) {
    AAngle = ParseGradientDirection(items[0]);
    first = 1;
  }
  if (items.size() - first < 2) return false;
  QList<THtmlLinearGradientStop> stops;
  QList<bool> has;
  // One unreadable stop refuses the whole gradient. AStops is filled only at the very end, so it
  // stays empty on every failure.
  for (qsizetype i = first; i < items.size(); ++i) {
    THtmlLinearGradientStop s;
    bool h = false;
    if (!ParseGradientColorStop(items[i], s, h)) return false;
    stops << s;
    has << h;
  }
  const qsizetype last = stops.size() - 1;
  // The ends get their offsets first, because the loop below needs a known offset on both sides of
  // each gap.
  if (!has[0]) stops[0].Offset = 0, has[0] = true;
  if (!has[last]) stops[last].Offset = 1, has[last] = true;
  // Walks from one known offset h to the next known one k and spreads the stops between them
  // evenly. For offsets "none, 40%, none, none" the ends become 0 and 1, and the third stop gets
  // 0.4 + 0.3 = 0.7.
  for (qsizetype h = 0; h < last;) {
    qsizetype k = h + 1;
    while (k < last && !has[k]) ++k;
    // An offset below the one before it is raised to it, so 60% followed by 30% becomes 60% and
    // 60%. This also keeps step from being negative.
    if (stops[h].Offset > stops[k].Offset) stops[k].Offset = stops[h].Offset;
    const float step = float((double(stops[k].Offset) - stops[h].Offset) / double(k - h));
    for (qsizetype j = h + 1; j < k; ++j) stops[j].Offset = float(double(stops[h].Offset) + double(step) * double(j - h));
    h = k;
  }
  AStops = stops;
  return true;
}

bool ParseCssListStyleType(QStringView AText, THtmlListStyleType& AKind)
{
  const QString t = Lower(Trim(AText));
  static const struct {
    const char16_t* Name;
    THtmlListStyleType Kind;
  } kTypes[] = {{u"disc", mlstDisc},
                {u"circle", mlstCircle},
                {u"square", mlstSquare},
                {u"decimal", mlstDecimal},
                {u"decimal-leading-zero", mlstDecimalLeadingZero},
                {u"lower-alpha", mlstLowerAlpha},
                {u"lower-latin", mlstLowerAlpha},
                {u"upper-alpha", mlstUpperAlpha},
                {u"upper-latin", mlstUpperAlpha},
                {u"lower-roman", mlstLowerRoman},
                {u"upper-roman", mlstUpperRoman},
                {u"none", mlstNone}};
  for (const auto& k : kTypes)
    if (t == QStringView(k.Name)) {
      AKind = k.Kind;
      return true;
    }
  // A failed match still writes disc. ParseCssListStyleValue uses this to recognise a type that is
  // not in the table.
  AKind = mlstDisc;
  return false;
}

bool ParseCssListStyleShorthand(QStringView AText, THtmlListStyleType& AKind)
{
  QString t = Lower(Trim(AText));
  // The split below knows only the space as separator, so tabs are turned into spaces first.
  t.replace(u'\t', u' ');
  for (const QStringView piece : QStringView(t).split(u' ', Qt::SkipEmptyParts))
    if (ParseCssListStyleType(piece, AKind)) return true;
  return false;
}

// AInside is written only for the two known words and keeps its value otherwise.
bool ParseCssListStylePosition(QStringView AText, bool& AInside)
{
  const QString t = Lower(Trim(AText));
  if (t != u"inside" && t != u"outside") return false;
  AInside = t == u"inside";
  return true;
}

bool ParseCssListStyleValue(QStringView AText, THtmlListStyleType& AKind, bool& AInside)
{
  QString image;
  return ParseCssListStyleValue(AText, AKind, AInside, image);
}

bool IsLinearGradientImage(QStringView AText)
{
  const QStringView t = AText.trimmed();
  return t.startsWith(u"linear-gradient(", Qt::CaseInsensitive) || t.startsWith(u"repeating-linear-gradient(", Qt::CaseInsensitive);
}

namespace {

// The image of one list-style token: an address, a drawable gradient as written, or none.
QString ListStyleImageOf(const QString& AToken)
{
  if (AToken.startsWith(u"url(", Qt::CaseInsensitive)) return ExtractCssUrl(AToken);
  float angle = 0;
  QList<THtmlLinearGradientStop> stops;
  // Both tests are needed: the first wants the gradient at the start of the token, the second
  // wants it readable. A token that fails either gives an empty image.
  if (IsLinearGradientImage(AToken) && ParseCssLinearGradient(AToken, angle, stops)) return AToken.trimmed();
  return {};
}

}  // namespace

bool ParseCssListStyleImage(QStringView AText, QString& AImageUrl)
{
  const QStringList tokens = SplitCssValueTokens(AText, false);
  if (tokens.size() != 1) return false;
  // The lower-case copy serves the comparisons only; the address is taken from the token as
  // written, since letter case can matter in a URL.
  const QString t = Lower(tokens.front());
  // This goes before the url() test, yet an address that contains "gradient(" is still read as an
  // address, because ListStyleImageOf checks for "url(" first.
  if (t.contains(u"gradient(")) {
    AImageUrl = ListStyleImageOf(tokens.front());
    return true;
  }
  if (t == u"none" || t.startsWith(u"image-set(")) {
    AImageUrl.clear();
    return true;
  }
  if (!t.startsWith(u"url(")) return false;
  AImageUrl = ExtractCssUrl(tokens.front());
  return true;
}

bool ParseCssListStyleValue(QStringView AText, THtmlListStyleType& AKind, bool& AInside, QString& AImageUrl)
{
  QString image;
  // Everything is gathered in locals and copied out at the end, so a bad token late in the value
  // leaves the caller's variables untouched.
  bool hasType = false, hasPosition = false, hasImage = false, unknownType = false, inside = false;
  int nones = 0;
  THtmlListStyleType kind = mlstDisc;
  const QStringList tokens = SplitCssValueTokens(AText, false);
  if (tokens.isEmpty()) return false;
  for (const QString& token : tokens) {
    const QString t = Lower(token);
    THtmlListStyleType k = mlstDisc;
    bool in = false;
    // "none" may stand for the type or for the image, so it is only counted here and assigned once
    // all tokens are known.
    if (t == u"none") {
      ++nones;
    } else if (ParseCssListStylePosition(t, in)) {
      if (hasPosition) return false;
      hasPosition = true;
      inside = in;
    } else if (t.startsWith(u"url(") || t.contains(u"gradient(") || t.startsWith(u"image-set(")) {
      if (hasImage) return false;
      hasImage = true;
      image = ListStyleImageOf(token);
    } else if (!hasType && (ParseCssListStyleType(t, k) || t.front().isLetter() || t.front() == u'"' || t.front() == u'\'')) {
      // Other counter styles and marker strings are types too, drawn here as before.
      hasType = true;
      // k is disc either for the word "disc" or because the name was not found; comparing the text
      // tells the two apart.
      unknownType = k == mlstDisc && t != u"disc";
      kind = k;
    } else {
      return false;
    }
  }
  // Type and image are two places, and each "none" fills one. "none circle" needs two and passes;
  // "none circle url(a.png)" needs three and is refused.
  if (nones > 2 || nones + int(hasType) + int(hasImage) > 2) return false;
  // "none url(a.png)" has no named type, so the type becomes none and the image stays. In "none
  // circle" the type is circle and the "none" falls to the image.
  if (!hasType && nones > 0) kind = mlstNone;
  if (!unknownType) AKind = kind;
  AInside = inside;
  AImageUrl = image;
  return true;
}
