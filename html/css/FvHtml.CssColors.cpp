/*
 * Turns CSS colour text into ARGB numbers and digs colours, border widths and shadows out of
 * longer values. TryReadColor is the centre: it normalises and lower-cases the text, cuts a linear
 * gradient down to one colour, then tries hex, function and name in turn. The small parsers report
 * failure by returning false and leave their output unwritten, so they can be chained and retried.
 * The readers for shorthands split a value into tokens first and hand each token to that same
 * path. Apart from constant tables there is no shared state.
 */
#include "html/css/FvHtml.CssColors.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.StyleText.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

using namespace FvCss;

namespace {

// Names are matched against lower-cased text, so the entries must be written in lower case.
struct TNamedColor {
  const char16_t* Name;
  TAlphaColor Color;
};

// TryParseNamedColor searches this table by bisection, so the entries must stay sorted by UTF-16
// code unit; one out of place can hide itself or its neighbours.
const TNamedColor kNamedColors[] = {
#include "html/css/CssNamedColors.inc"
};

// Scanned from front to back, so the order is free here, unlike in kNamedColors.
const TNamedColor kSystemColors[] = {
    {u"windowtext", 0xFF000000}, {u"canvastext", 0xFF000000}, {u"buttontext", 0xFF000000},
    {u"fieldtext", 0xFF000000},  {u"menutext", 0xFF000000},   {u"window", 0xFFFFFFFF},
    {u"canvas", 0xFFFFFFFF},     {u"field", 0xFFFFFFFF},      {u"highlighttext", 0xFFFFFFFF},
    {u"buttonface", 0xFFF0F0F0}, {u"buttonshadow", 0xFF767676}, {u"buttonborder", 0xFF767676},
    {u"graytext", 0xFF808080},   {u"highlight", 0xFF3399FF},  {u"linktext", 0xFF0000EE},
    {u"hotlight", 0xFF0000EE},   {u"visitedtext", 0xFF551A8B}, {u"activetext", 0xFFFF0000},
};

// Nothing is masked: each argument must already be at most 255, or its upper bits spill into the
// neighbouring channel.
TAlphaColor Argb(uint32_t A, uint32_t R, uint32_t G, uint32_t B) { return (A << 24) | (R << 16) | (G << 8) | B; }

bool IsHexDigit(char16_t C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }
// Valid only for characters that pass IsHexDigit. Setting bit 0x20 folds upper case to lower, so
// 'F' and 'f' both give 15.
int HexValue(char16_t C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; }

// The clamp comes before the cast because converting a negative double to an unsigned integer is
// undefined. It also gives CSS its clamping: rgb(300, -5, 0) reads as 255, 0, 0.
uint32_t RoundChannel(double AValue) { return uint32_t(std::clamp(FvRoundHalfEven(AValue), 0.0, 255.0)); }

bool TryParseHexColor(QStringView AText, TAlphaColor& AColor)
{
  const QStringView t = Trim(AText);
  if (t.size() < 2 || t[0] != u'#') return false;
  const QStringView d = t.sliced(1);
  // Five or seven digits are no CSS notation and are refused, even though FindHexColor can return
  // such a run.
  if (d.size() != 3 && d.size() != 4 && d.size() != 6 && d.size() != 8) return false;
  for (const QChar c : d)
    if (!IsHexDigit(c.unicode())) return false;
  auto h = [&](qsizetype i) { return uint32_t(HexValue(d[i].unicode())); };
  switch (d.size()) {
  // A short digit stands for itself doubled, and 17 is 0x11: "#abc" gives 10 * 17 = 170 = 0xAA for
  // red, the same as "#aabbcc".
  case 3: AColor = Argb(255, h(0) * 17, h(1) * 17, h(2) * 17); break;
  // CSS writes alpha last while the result holds it in the top byte, so the fourth digit becomes
  // the first argument.
  case 4: AColor = Argb(h(3) * 17, h(0) * 17, h(1) * 17, h(2) * 17); break;
  case 6: AColor = Argb(255, h(0) * 16 + h(1), h(2) * 16 + h(3), h(4) * 16 + h(5)); break;
  default: AColor = Argb(h(6) * 16 + h(7), h(0) * 16 + h(1), h(2) * 16 + h(3), h(4) * 16 + h(5)); break;
  }
  return true;
}

// Turning commas and slashes into spaces lets one splitter serve both notations: "rgb(1, 2, 3,
// 0.5)" and "rgb(1 2 3 / 50%)" each give four arguments. Without an opening bracket followed later
// by a closing one the list is empty, which the caller's count check rejects.
QStringList SplitColorFunctionArgs(QStringView AText)
{
  const qsizetype open = AText.indexOf(u'('), close = AText.lastIndexOf(u')');
  QStringList args;
  if (open < 0 || open >= close) return args;
  QString inner = AText.sliced(open + 1, close - open - 1).toString();
  inner.replace(u',', u' ').replace(u'/', u' ');
  QString piece;
  for (const QChar c : inner) {
    const char16_t u = c.unicode();
    if (u == ' ' || u == '\t' || u == '\n' || u == '\r') {
      if (!piece.isEmpty()) args << piece;
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.isEmpty()) args << piece;
  return args;
}

// Parses in double and narrows to float, refusing a result that is not finite. AValue is written
// only on success.
bool TryParseCssFloat(QStringView AText, float& AValue)
{
  double v = 0;
  if (!TryParseCssFloatText(Trim(AText), v)) return false;
  const float f = float(v);
  if (!std::isfinite(f)) return false;
  AValue = f;
  return true;
}

// "none" reads as 0; a percentage AScale / 100 per point.
std::optional<double> ChannelNumber(QStringView AText, double APercentScale)
{
  QStringView t = Trim(AText);
  if (SameText(t, u"none")) t = u"0";
  const bool percent = t.endsWith(u'%');
  float n = 0;
  if (!TryParseCssFloat(percent ? t.chopped(1) : t, n)) return std::nullopt;
  // Narrowing the product to float removes the noise of the double multiplication: 50 * 2.55 lands
  // just below 127.5 in double, and the float step brings it back to 127.5, which rounds to 128
  // and not 127.
  return percent ? double(float(double(n) * APercentScale)) : double(n);
}

bool TryParseRgbChannel(QStringView AText, uint32_t& AValue)
{
  const std::optional<double> v = ChannelNumber(AText, 255.0 / 100.0);
  if (!v) return false;
  AValue = RoundChannel(*v);
  return true;
}

// A plain number runs from 0 to 1 and a percentage is brought to the same range, so "0.5" and
// "50%" both become 127.5 and then 128. Values outside the range are clamped by RoundChannel.
bool TryParseAlphaChannel(QStringView AText, uint32_t& AValue)
{
  const std::optional<double> v = ChannelNumber(AText, 1.0 / 100.0);
  if (!v) return false;
  AValue = RoundChannel(*v * 255.0);
  return true;
}

bool TryParseHue(QStringView AText, double& AHue)
{
  const QString t = Lower(Trim(AText));
  // "grad" must stand before "rad", because text ending in "grad" also ends in "rad" and the first
  // match wins.
  static const struct {
    const char16_t* Unit;
    double Factor;
  } kUnits[] = {{u"turn", 360.0}, {u"grad", 0.9}, {u"rad", double(57.29578f)}, {u"deg", 1.0}};
  QStringView number = t;
  double factor = 1.0;
  for (const auto& u : kUnits)
    if (t.endsWith(QStringView(u.Unit))) {
      number = QStringView(t).chopped(QStringView(u.Unit).size());
      factor = u.Factor;
      break;
    }
  float n = 0;
  if (!TryParseCssFloat(number, n)) return false;
  const double h = double(n) * factor;
  // Wraps the angle into one turn. Using floor and not truncation makes negative angles work: -90
  // gives floor(-0.25) = -1, so -90 + 360 = 270.
  AHue = h - std::floor(h / 360.0) * 360.0;
  return true;
}

bool TryParseUnitPercent(QStringView AText, double& AValue)
{
  QStringView t = Trim(AText);
  // "none" becomes "0%" and not "0", since the next check demands a percent sign.
  if (SameText(t, u"none")) t = u"0%";
  if (!t.endsWith(u'%')) return false;
  float n = 0;
  if (!TryParseCssFloat(t.chopped(1), n)) return false;
  AValue = std::clamp(double(n) / 100.0, 0.0, 1.0);
  return true;
}

// Gives one channel of an HSL colour from its position AT on the hue circle: rising from AM1 to
// AM2 over the first sixth, flat at AM2 up to one half, falling back by two thirds, then flat at
// AM1.
double HslPart(double AM1, double AM2, double AT)
{
  // The caller shifts a hue of one turn by at most a third either way, so a single step of 1 is
  // enough to bring AT back into range.
  if (AT < 0) AT += 1;
  else if (AT > 1) AT -= 1;
  if (AT < 1.0 / 6.0) return AM1 + (AM2 - AM1) * 6.0 * AT;
  if (AT < 0.5) return AM2;
  if (AT < 2.0 / 3.0) return AM1 + (AM2 - AM1) * (2.0 / 3.0 - AT) * 6.0;
  return AM1;
}

// Expects a whole function as text. The argument count is checked before any index is used, and
// alpha stays 255 when only three arguments are given. AColor is written only after every argument
// has read.
bool TryParseColorFunction(QStringView AText, TAlphaColor& AColor)
{
  const QString t = Lower(Trim(AText));
  const QStringList args = SplitColorFunctionArgs(t);
  uint32_t a = 255;
  if (t.startsWith(QLatin1String("rgb(")) || t.startsWith(QLatin1String("rgba("))) {
    if (args.size() != 3 && args.size() != 4) return false;
    uint32_t r = 0, g = 0, b = 0;
    if (!TryParseRgbChannel(args[0], r) || !TryParseRgbChannel(args[1], g) || !TryParseRgbChannel(args[2], b)) return false;
    if (args.size() == 4 && !TryParseAlphaChannel(args[3], a)) return false;
    AColor = Argb(a, r, g, b);
    return true;
  }
  if (t.startsWith(QLatin1String("hsl(")) || t.startsWith(QLatin1String("hsla("))) {
    if (args.size() != 3 && args.size() != 4) return false;
    double h = 0, s = 0, l = 0;
    if (!TryParseHue(args[0], h) || !TryParseUnitPercent(args[1], s) || !TryParseUnitPercent(args[2], l)) return false;
    if (args.size() == 4 && !TryParseAlphaChannel(args[3], a)) return false;
    double r = l, g = l, b = l;
    // Without saturation all three channels equal the lightness, so the hue plays no part.
    if (s != 0) {
      // m2 is the highest and m1 the lowest channel value. For hsl(120, 100%, 50%) m2 is 1 and m1
      // is 0; green sits at 1/3 of the circle and gets 1, red at 2/3 and blue at 0 get 0, which
      // makes 0xFF00FF00.
      const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
      const double m1 = 2 * l - m2;
      const double hh = h / 360.0;
      r = HslPart(m1, m2, hh + 1.0 / 3.0);
      g = HslPart(m1, m2, hh);
      b = HslPart(m1, m2, hh - 1.0 / 3.0);
    }
    AColor = Argb(a, RoundChannel(r * 255), RoundChannel(g * 255), RoundChannel(b * 255));
    return true;
  }
  return false;
}

bool TryParseNamedColor(QStringView AText, TAlphaColor& AColor)
{
  const QString t = Lower(Trim(AText));
  // These succeed with the value 0, so a caller gets a fully transparent colour and not its
  // default.
  if (t == u"transparent" || t == u"null") {
    AColor = 0;
    return true;
  }
  if (t == u"rebeccapurple") {
    AColor = 0xFF663399;
    return true;
  }
  for (const TNamedColor& c : kSystemColors)
    if (t == QStringView(c.Name)) {
      AColor = c.Color;
      return true;
    }
  const auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), t,
                                   [](const TNamedColor& A, const QString& B) { return QStringView(A.Name) < QStringView(B); });
  // lower_bound gives the first entry not less than the text, which may be a different name or the
  // end of the table, so equality still has to be checked.
  if (it == std::end(kNamedColors) || QStringView(it->Name) != QStringView(t)) return false;
  AColor = it->Color;
  return true;
}

// First "#" followed by 3 to 8 hex digits (as many as there are, up to 8).
QStringView FindHexColor(QStringView AText)
{
  for (qsizetype i = 0; i < AText.size(); ++i) {
    if (AText[i] != u'#') continue;
    qsizetype n = 0;
    while (n < 8 && i + 1 + n < AText.size() && IsHexDigit(AText[i + 1 + n].unicode())) ++n;
    // A shorter run such as "#a1" is passed over and the search goes on behind it. The result is a
    // view into AText and lives no longer than that text.
    if (n >= 3) return AText.sliced(i, n + 1);
  }
  return {};
}

// First match of "<AName>a?\s*\([^)]+\)" (AName "rgb" or "hsl", case as written).
QStringView FindColorFunction(QStringView AText, QStringView AName)
{
  // After a failed candidate the search resumes one character further on, so a name that is not
  // followed by a bracket does not hide a later real function.
  for (qsizetype p = AText.indexOf(AName); p >= 0; p = AText.indexOf(AName, p + 1)) {
    qsizetype i = p + AName.size();
    if (i < AText.size() && AText[i] == u'a') ++i;
    while (i < AText.size() && IsPatternSpace(AText[i])) ++i;
    if (i >= AText.size() || AText[i] != u'(') continue;
    const qsizetype close = AText.indexOf(u')', i + 1);
    if (close < 0) return {};  // no later one closes either
    // Empty brackets do not count as a match, so "rgb()" is skipped.
    if (close > i + 1) return AText.sliced(p, close - p + 1);
  }
  return {};
}

// Whether the text holds an "rgba(…, 0)" (alpha zero after the last comma before ")").
bool HasTransparentRgba(QStringView AText)
{
  for (qsizetype p = AText.indexOf(u"rgba"); p >= 0; p = AText.indexOf(u"rgba", p + 1)) {
    qsizetype i = p + 4;
    while (i < AText.size() && IsPatternSpace(AText[i])) ++i;
    if (i >= AText.size() || AText[i] != u'(') continue;
    const qsizetype close = AText.indexOf(u')', i + 1);
    if (close < 0) return false;  // no later one closes either
    const QStringView inner = AText.sliced(i + 1, close - i - 1);
    const qsizetype comma = inner.lastIndexOf(u',');
    if (comma < 0) continue;
    QStringView rest = inner.sliced(comma + 1);
    while (!rest.isEmpty() && IsPatternSpace(rest.front().unicode())) rest = rest.sliced(1);
    while (!rest.isEmpty() && IsPatternSpace(rest.back().unicode())) rest.chop(1);
    // Only a zero, alone or followed by a point and nothing but zeros, counts: "0" and "0.00" are
    // transparent, while "0.5" fails at the 5 and the search continues.
    if (rest.isEmpty() || rest[0] != u'0') continue;
    rest = rest.sliced(1);
    if (rest.isEmpty()) return true;
    if (rest[0] != u'.' || rest.size() < 2) continue;
    bool zeros = true;
    for (const QChar c : rest.sliced(1)) zeros = zeros && c == u'0';
    if (zeros) return true;
  }
  return false;
}

// Reduces a gradient to the text of one plain colour. A gradient with a transparent stop gives an
// empty string, which TryReadColor reports as unreadable, so its caller falls back to the default.
// Lower-casing comes first because the finders match case as written.
QString FirstGradientColorText(QStringView AValue)
{
  const QString t = Lower(Trim(AValue));
  if (!t.startsWith(QLatin1String("linear-gradient")) || t.contains(QLatin1String("transparent")) || HasTransparentRgba(t))
    return {};
  // The finders return views into the local t, so the match is copied before it leaves the
  // function.
  for (const QStringView found : {FindHexColor(t), FindColorFunction(t, u"rgb"), FindColorFunction(t, u"hsl")})
    if (!found.isEmpty()) return found.toString();
  for (const char16_t* name : {u"white", u"black", u"red", u"green", u"blue", u"gray", u"grey", u"silver", u"maroon", u"navy",
                               u"teal", u"purple", u"orange", u"yellow", u"lime", u"aqua", u"fuchsia"})
    if (t.contains(QStringView(name))) return QString::fromUtf16(name);
  return {};
}

// The three parsers accept different spellings and write AColor only on success, so a failed
// attempt leaves nothing behind for the next one.
bool TryReadColor(QStringView AValue, TAlphaColor& AColor)
{
  QString v = Lower(NormalizeCssValue(AValue));
  if (v.isEmpty()) return false;
  if (v.startsWith(QLatin1String("linear-gradient"))) {
    v = FirstGradientColorText(v);
    if (v.isEmpty()) return false;
  }
  return TryParseHexColor(v, AColor) || TryParseColorFunction(v, AColor) || TryParseNamedColor(v, AColor);
}

}  // namespace

TAlphaColor ParseCssColorValue(QStringView AValue, TAlphaColor ADefault)
{
  TAlphaColor c = 0;
  return TryReadColor(AValue, c) ? c : ADefault;
}

TAlphaColor ParseHtmlLegacyColor(QStringView AValue, TAlphaColor ADefault)
{
  const QStringView v = Trim(AValue);
  // Tested before the named colours, which would read "transparent" as 0; here it means that the
  // default applies.
  if (v.isEmpty() || SameText(v, u"transparent")) return ADefault;
  TAlphaColor c = 0;
  if (TryParseNamedColor(Lower(v), c)) return c;
  // Only the short form with a hash needs the CSS reader, which doubles its digits. The digit rule
  // below would take "#abc" as 0A, 0B and 0C.
  if (v.size() == 4 && v[0] == u'#' && TryParseHexColor(Lower(v), c)) return c;
  // Anything else is read as hex digits, whatever is not one counting as 0, in three equal
  // parts of which the last two digits that matter are kept: "cc0000" and "#zz0000" both read.
  QString digits;
  for (const QChar ch : v.left(128)) {
    const char16_t u = ch.unicode();
    digits += (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') ? QChar(u) : QChar(u'0');
  }
  // The hash itself was turned into a 0 by the loop above, so exactly that one digit is taken off
  // again.
  if (v[0] == u'#') digits.remove(0, 1);
  if (digits.isEmpty()) digits = QStringLiteral("0");
  while (digits.size() % 3) digits += u'0';
  qsizetype length = digits.size() / 3;
  QString parts[3] = {digits.mid(0, length), digits.mid(length, length), digits.mid(2 * length, length)};
  // Only the last eight digits of each part are kept, which bounds the work below however long the
  // input was.
  if (length > 8) {
    for (QString& part : parts) part = part.right(8);
    length = 8;
  }
  // Leading zeros go only while all three parts have one, so that the channels keep their relative
  // weight. "0a10b20c3" splits into 0a1, 0b2 and 0c3, loses one zero each and gives 0xFFA1B2C3.
  while (length > 2 && parts[0][0] == u'0' && parts[1][0] == u'0' && parts[2][0] == u'0') {
    for (QString& part : parts) part.remove(0, 1);
    --length;
  }
  // What is left is cut from the right, keeping the two leading digits: "chucknorris" becomes
  // c00c, 0000, 0000 and so 0xFFC00000.
  if (length > 2)
    for (QString& part : parts) part.truncate(2);
  TAlphaColor colour = 0xFF000000u;
  for (int i = 0; i < 3; ++i) colour |= TAlphaColor(parts[i].toUInt(nullptr, 16) & 0xFF) << (16 - 8 * i);
  return colour;
}

bool TryParseCssColorToken(QStringView AToken, TAlphaColor& AColor)
{
  QStringView t = Trim(AToken);
  while (!t.isEmpty() && (t.back() == u',' || t.back() == u';')) t.chop(1);
  while (!t.isEmpty() && t.front() == u',') t = t.sliced(1);
  if (t.isEmpty()) return false;
  // Read into a local first, so that AColor keeps its old value on failure.
  TAlphaColor c = 0;
  if (!TryReadColor(t, c)) return false;
  AColor = c;
  return true;
}

bool TryParseColorOrCurrentColor(QStringView AToken, TAlphaColor ACurrent, TAlphaColor& AColor)
{
  if (SameText(Trim(AToken), u"currentcolor")) {
    AColor = ACurrent;
    return true;
  }
  return TryParseCssColorToken(AToken, AColor);
}

TAlphaColor ParseCssBackgroundColor(QStringView AValue, TAlphaColor ACurrent, TAlphaColor ADefault, bool* AIsCurrent)
{
  TAlphaColor result = 0;
  bool found = false, current = false;
  for (const QString& token : SplitCssValueTokens(AValue, false)) {
    // An image address is skipped before parsing, so that nothing inside it is taken for a colour.
    if (StartsText(u"url(", Trim(token))) continue;
    TAlphaColor c = 0;
    if (TryParseColorOrCurrentColor(token, ACurrent, c)) {
      result = c;
      found = true;
      // Set again for each token that reads, so the flag always belongs to the colour that won and
      // not to an earlier currentcolor.
      current = SameText(Trim(token), u"currentcolor");
    }
  }
  if (AIsCurrent) *AIsCurrent = found && current;
  return found ? result : ParseCssColorValue(AValue, ADefault);
}

bool TryParseBorderColorList(QStringView AValue, TAlphaColor ACurrent, THtmlBorderSideColors& AColors, uint8_t* ACurrentSides)
{
  const QStringList tokens = SplitCssValueTokens(AValue, false);
  if (tokens.isEmpty() || tokens.size() > 4) return false;
  TAlphaColor c[4] = {};
  bool current[4] = {};
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (!TryParseColorOrCurrentColor(tokens[i], ACurrent, c[i])) return false;
    current[i] = SameText(Trim(tokens[i]), u"currentcolor");
  }
  // Top, right, bottom, left: which token each side takes.
  static constexpr int kSideToken[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  // The size check above keeps this index between 0 and 3. With two tokens the row is 0, 1, 0, 1:
  // the first colour goes to top and bottom, the second to right and left.
  const int* pick = kSideToken[tokens.size() - 1];
  uint8_t sides = 0;
  for (int e = 0; e < 4; ++e) {
    AColors[e] = c[pick[e]];
    // Bit 0 is top, then right, bottom and left. Several sides may share a token, so the flag is
    // looked up through the same table as the colour.
    if (current[pick[e]]) sides = uint8_t(sides | (1u << e));
  }
  if (ACurrentSides) *ACurrentSides = sides;
  return true;
}

namespace {
// Scales the channels so that the brightest moves by a third; black lightens to a mid grey.
TAlphaColor ShiftBrightness(TAlphaColor AColor, bool ALighter)
{
  const float r = float((AColor >> 16) & 0xFF) / 255, g = float((AColor >> 8) & 0xFF) / 255, b = float(AColor & 0xFF) / 255;
  const float v = std::max({r, g, b});
  const TAlphaColor alpha = AColor & 0xFF000000u;
  // Black has no channel to scale and would divide by zero below. 0x54 is 84, what a brightness of
  // 0.33 gives on the scale used below.
  if (v <= 0) return ALighter ? alpha | 0x545454u : AColor;
  // One factor for all three channels keeps their proportions and thereby the hue. Darkening white
  // gives 0.67, so each channel becomes 171 and the result is 0xFFABABAB.
  const float factor = ALighter ? std::min(1.0f, v + 0.33f) / v : std::max(0.0f, (v - 0.33f) / v);
  // Just under 256, so that truncating a full channel of 1.0 gives 255 and not 256.
  constexpr float kScale = 255.99998f;
  auto channel = [&](float c) { return TAlphaColor(std::clamp(int(c * factor * kScale), 0, 255)); };
  return alpha | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}
}  // namespace

// For black the shadow side becomes 0xFF545454 and the light side, lifted a second time,
// 0xFFA8A8A8. Any brighter colour is darkened on the shadow side and lightened on the other, with
// its alpha kept.
TAlphaColor BevelBorderColor(TAlphaColor AColor, bool AShadowSide)
{
  const int r = int((AColor >> 16) & 0xFF), g = int((AColor >> 8) & 0xFF), b = int(AColor & 0xFF);
  // No channel above #20: darker would vanish.
  if (std::max({r, g, b}) <= 0x20) {
    const TAlphaColor lifted = ShiftBrightness(AColor, true);
    return AShadowSide ? lifted : ShiftBrightness(lifted, true);
  }
  return ShiftBrightness(AColor, !AShadowSide);
}

bool FindColorInValue(QStringView AValue, TAlphaColor ADefault, TAlphaColor& AColor)
{
  AColor = ADefault;
  for (const QStringView found : {FindHexColor(AValue), FindColorFunction(AValue, u"rgb"), FindColorFunction(AValue, u"hsl")})
    if (!found.isEmpty()) {
      AColor = ParseCssColorValue(found, ADefault);
      return true;
    }
  // Comes after the search for functions because splitting at spaces would tear "rgb(1, 2, 3)"
  // into pieces that no longer read.
  for (const QStringView piece : AValue.split(u' ', Qt::SkipEmptyParts)) {
    TAlphaColor c = 0;
    if (TryParseCssColorToken(piece, c)) {
      AColor = c;
      return true;
    }
  }
  return false;
}

bool FindBorderWidthInValue(QStringView AValue, float ADefault, float& AWidth)
{
  AWidth = ADefault;
  QString value = AValue.toString();
  value.replace(u'\t', u' ');
  for (const QStringView raw : QStringView(value).split(u' ', Qt::SkipEmptyParts)) {
    const QString lowered = Lower(Trim(raw));
    QStringView p = lowered;
    while (!p.isEmpty() && (p.back() == u')' || p.back() == u',' || p.back() == u';')) p.chop(1);
    while (!p.isEmpty() && (p.front() == u'(' || p.front() == u',')) p = p.sliced(1);
    if (p.isEmpty()) continue;
    if (p == u"thin" || p == u"medium" || p == u"thick") {
      AWidth = p == u"thin" ? 1.0f : (p == u"medium" ? 3.0f : 5.0f);
      return true;
    }
    const char16_t first = p.front().unicode();
    // Only text that starts like a number is tried as a length, so style words and colour names
    // are passed over.
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
      const float w = ParseCssLengthEm(p, -1);
      // A negative result counts as no width, and the search moves on to the next piece.
      if (w >= 0) {
        AWidth = w;
        return true;
      }
    }
  }
  return false;
}

namespace {

// Splits at ASeparator (or, with a null separator, at white space) outside parentheses.
QStringList SplitOutsideParentheses(QStringView AText, QChar ASeparator)
{
  QStringList parts;
  QString part;
  int depth = 0;
  auto flush = [&] {
    if (!Trim(part).isEmpty()) parts << Trim(part).toString();
    part.clear();
  };
  for (const QChar c : AText) {
    const char16_t u = c.unicode();
    if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    const bool split = depth == 0 && (ASeparator.isNull() ? (u == ' ' || u == '\t' || u == '\n' || u == '\r') : c == ASeparator);
    if (split) flush();
    else part += c;
  }
  flush();
  return parts;
}

}  // namespace

bool HasVisibleBoxShadow(QStringView AValue)
{
  QString v = AValue.toString();
  // 10 is the length of "!important".
  for (qsizetype p = PosText(u"!important", v); p >= 0; p = PosText(u"!important", v, p)) v.remove(p, 10);
  const QStringView t = Trim(v);
  if (t.isEmpty() || SameText(t, u"none") || SameText(t, u"initial") || SameText(t, u"unset") || SameText(t, u"inherit"))
    return false;
  for (const QString& layer : SplitOutsideParentheses(t, u',')) {
    TAlphaColor colour = 0xFF000000;
    bool hasColour = false, hasLength = false;
    for (const QString& token : SplitOutsideParentheses(layer, QChar())) {
      if (SameText(token, u"inset")) continue;
      qsizetype run = 0;
      // Collects the leading number and ignores the unit, since only zero or not zero matters
      // here. isDigit also accepts digits of other scripts, hence the limit to ASCII.
      while (run < token.size() && (token[run].isDigit() || token[run] == u'+' || token[run] == u'-' || token[run] == u'.') &&
             token[run].unicode() < 128)
        ++run;
      float n = 0;
      if (run > 0 && TryParseCssFloat(QStringView(token).first(run), n)) {
        if (std::fabs(n) > 0.0001f) hasLength = true;
        continue;
      }
      TAlphaColor c = 0;
      if (TryParseCssColorToken(token, c)) {
        colour = c;
        hasColour = true;
      }
    }
    // A layer without a colour is painted in the text colour and counts as visible. "0 0 0 red"
    // does not, because all its lengths are zero.
    if (hasLength && (!hasColour || (colour >> 24) != 0)) return true;
  }
  return false;
}

bool TryParseHardBoxShadow(QStringView AValue, TAlphaColor ACurrent, THtmlHardShadow& AShadow, bool AAllowBlur)
{
  QString v = AValue.toString();
  for (qsizetype p = PosText(u"!important", v); p >= 0; p = PosText(u"!important", v, p)) v.remove(p, 10);
  const QStringList layers = SplitOutsideParentheses(Trim(v), u',');
  if (layers.size() != 1) return false;
  // Filled in the order written: X, Y, blur, spread. The zeros stand in for an omitted blur or
  // spread.
  float lengths[4] = {0, 0, 0, 0};
  int count = 0;
  TAlphaColor colour = ACurrent;
  bool hasColour = false;
  for (const QString& token : SplitOutsideParentheses(layers.first(), QChar())) {
    if (SameText(token, u"inset")) return false;
    // Offsets may be negative, so -1 cannot mark a failed read as it does for border widths; the
    // marker must lie far outside any real length.
    const float NotALength = -1e9f;
    const float n = ParseCssLengthEm(token, NotALength);
    if (n != NotALength && (token[0].isDigit() || token[0] == u'-' || token[0] == u'+' || token[0] == u'.')) {
      if (count == 4) return false;
      lengths[count++] = n;
      continue;
    }
    // Whatever is not a length must be the one colour, so a second colour or an unknown word such
    // as "none" rejects the whole value.
    if (hasColour || !TryParseColorOrCurrentColor(token, ACurrent, colour)) return false;
    hasColour = true;
    AShadow.CurrentColor = SameText(Trim(token), u"currentcolor");
  }
  if (!hasColour) AShadow.CurrentColor = true;
  // Blur is the third length: a soft shadow is drawn as one, unless the caller draws blur.
  if (count < 2 || lengths[2] < 0 || (!AAllowBlur && std::fabs(lengths[2]) > 0.01f)) return false;
  AShadow.Blur = AAllowBlur ? lengths[2] : 0;
  AShadow.X = lengths[0];
  AShadow.Y = lengths[1];
  AShadow.Spread = lengths[3];
  AShadow.Color = colour;
  // A colour still to follow may yet turn visible.
  return (colour >> 24) != 0 || AShadow.CurrentColor;
}
