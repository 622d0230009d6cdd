/*
 * Reads the CSS values of visual effects into plain numbers. Transforms and filters take one
 * route: the value is normalised and lower-cased, FindFunctions lists the calls it knows in source
 * order, and each call is folded into a running result. Origins and insets are split into words
 * instead, each resolved to a number and a flag that tells a percentage from a length. The parsers
 * of whole values reset their outputs before reading, so nothing from an earlier call carries
 * over.
 */
#include "html/css/FvHtml.CssEffects.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace FvCss;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

QString Clean(QStringView AValue) { return Lower(Trim(NormalizeCssValue(AValue))); }
// These functions receive neither a font size nor a box, so the fallback and the sizes passed on
// are all zero.
float Length(QStringView AText) { return ParseCssLength(AText, 0, 0, 0); }
float Number(QStringView AText, float AFallback) { return ParseCssLengthNoBase(AText, AFallback); }
// Gives the figure before the sign, 50 for "50%"; a caller that needs a factor divides by 100
// itself.
float PercentNumber(QStringView AText) { return ParseCssNumber(ExtractCssNumberText(AText), 0); }

struct TFunction {
  QString Name;
  QString Arguments;
};

struct TFunctionName {
  const char16_t* Base;
  std::vector<const char16_t*> Suffixes;  // tried in order; "" last
};

// Every non-overlapping "<name>\s*\(([^)]*)\)" from left to right, names as the alternatives give
// them (a suffix is taken when the rest then matches).
std::vector<TFunction> FindFunctions(QStringView AText, const std::vector<TFunctionName>& ANames)
{
  std::vector<TFunction> found;
  qsizetype i = 0;
  while (i < AText.size()) {
    bool matched = false;
    for (const TFunctionName& n : ANames) {
      for (const char16_t* suffix : n.Suffixes) {
        const QString name = QString::fromUtf16(n.Base) + QString::fromUtf16(suffix);
        if (!AText.sliced(i).startsWith(name)) continue;
        qsizetype k = i + name.size();
        while (k < AText.size() && IsPatternSpace(AText[k])) ++k;
        // This test tells the names apart: at "translatex(" the bare "translate" fails here,
        // because an x follows it and not a parenthesis.
        if (k >= AText.size() || AText[k] != u'(') continue;
        const qsizetype close = AText.indexOf(u')', k + 1);
        if (close < 0) return found;  // nothing later closes either
        found.push_back({name, AText.sliced(k + 1, close - k - 1).toString()});
        // The search resumes behind the closing parenthesis, so the arguments are not searched for
        // further calls.
        i = close + 1;
        matched = true;
        break;
      }
      if (matched) break;
    }
    // No listed call starts here. Unknown functions such as perspective() and the text between
    // calls are passed over this way, one character at a time.
    if (!matched) ++i;
  }
  return found;
}

QStringList Arguments(const QString& AText)
{
  QStringList args;
  for (const QStringView p : QStringView(AText).split(u',', Qt::SkipEmptyParts)) args << p.toString();
  // No comma separated anything, so spaces may: "10px 20px" becomes two arguments, while "10px"
  // stays one. Blank text ends as an empty list, which the caller has to check before it takes the
  // first argument.
  if (args.size() == 1) {
    args.clear();
    for (const QStringView p : QStringView(AText).split(u' ', Qt::SkipEmptyParts)) args << p.toString();
  }
  for (QString& a : args) a = Trim(a).toString();
  return args;
}

}  // namespace

float ParseCssAngle(QStringView AText, float AFallback)
{
  const QString t = Clean(AText);
  if (t.isEmpty()) return AFallback;
  auto before = [&](int ALength) { return QStringView(t).chopped(ALength); };
  if (t.endsWith(QLatin1String("deg"))) return Number(before(3), AFallback);
  // Must be tested before "rad", which "grad" also ends with. 100grad gives 90 degrees.
  if (t.endsWith(QLatin1String("grad"))) return float(double(Number(before(4), 0)) * 0.9);
  if (t.endsWith(QLatin1String("rad"))) return float(double(Number(before(3), 0)) * kDegreesPerRadian);
  if (t.endsWith(QLatin1String("turn"))) return float(double(Number(before(4), 0)) * 360);
  return ParseCssLengthNoBase(t, AFallback);
}

bool TryParseTransform(QStringView AValue, THtmlTransformSummary& S)
{
  S = THtmlTransformSummary();
  const QString v = Lower(NormalizeCssValue(AValue));
  if (v.isEmpty() || v == u"none") return false;
  static const std::vector<TFunctionName> kNames = {{u"translate", {u"3d", u"x", u"y", u""}},
                                                     {u"scale", {u"3d", u"x", u"y", u""}},
                                                     {u"rotate", {u"z", u""}},
                                                     {u"skew", {u"x", u"y", u""}},
                                                     {u"matrix", {u"3d", u""}}};
  for (const TFunction& f : FindFunctions(v, kNames)) {
    const QStringList a = Arguments(f.Arguments);
    if (a.isEmpty()) continue;
    const QString& n = f.Name;
    // Reduces a 2D matrix to the summary: each scale is the length of a column, and the rotation
    // is the direction of the first one. matrix(0, 2, -2, 0, 10, 5) moves by 10 and 5, doubles
    // both scales and adds 90 degrees.
    auto matrix = [&](const QString& A, const QString& B, const QString& C, const QString& D, const QString& E, const QString& F) {
      const double ma = Number(A, 1), mb = Number(B, 0), mc = Number(C, 0), md = Number(D, 1);
      S.TranslateX = float(double(S.TranslateX) + Length(E));
      S.TranslateY = float(double(S.TranslateY) + Length(F));
      const double sx = std::hypot(ma, mb), sy = std::hypot(mc, md);
      if (sx > 0.001) S.ScaleX = float(S.ScaleX * sx);
      if (sy > 0.001) S.ScaleY = float(S.ScaleY * sy);
      S.Rotation = float(double(S.Rotation) + std::atan2(mb, ma) * kDegreesPerRadian);
    };
    if (n == u"translatex") S.TranslateX += Length(a[0]);
    else if (n == u"translatey") S.TranslateY += Length(a[0]);
    else if (n == u"translate" || n == u"translate3d") {
      S.TranslateX += Length(a[0]);
      if (a.size() >= 2) S.TranslateY += Length(a[1]);
    } else if (n == u"matrix") {
      if (a.size() >= 6) matrix(a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (n == u"matrix3d") {
      // The sixteen values run column by column, so 0, 1, 4 and 5 hold the 2D part, and 12 and 13
      // the translation in x and y.
      if (a.size() >= 16) matrix(a[0], a[1], a[4], a[5], a[12], a[13]);
    } else if (n == u"scale") {
      S.ScaleX *= Number(a[0], 1);
      // A single factor scales both axes, whereas a single offset in translate() moves x only.
      S.ScaleY *= a.size() >= 2 ? Number(a[1], 1) : Number(a[0], 1);
    } else if (n == u"scalex") S.ScaleX *= Number(a[0], 1);
    else if (n == u"scaley") S.ScaleY *= Number(a[0], 1);
    else if (n == u"scale3d") {
      S.ScaleX *= Number(a[0], 1);
      if (a.size() >= 2) S.ScaleY *= Number(a[1], 1);
    } else if (n == u"rotate" || n == u"rotatez") S.Rotation += ParseCssAngle(a[0], 0);
    else if (n == u"skewx") S.SkewX += ParseCssAngle(a[0], 0);
    else if (n == u"skewy") S.SkewY += ParseCssAngle(a[0], 0);
    else if (n == u"skew") {
      S.SkewX += ParseCssAngle(a[0], 0);
      if (a.size() >= 2) S.SkewY += ParseCssAngle(a[1], 0);
    }
  }
  // Judges the total, with a small tolerance for rounding: translate(10px) followed by
  // translate(-10px) sums to zero and returns false. Angles are not wrapped, so a full turn of 360
  // degrees still counts as an effect.
  return std::fabs(S.TranslateX) > 0.01f || std::fabs(S.TranslateY) > 0.01f || std::fabs(S.ScaleX - 1) > 0.001f ||
         std::fabs(S.ScaleY - 1) > 0.001f || std::fabs(S.Rotation) > 0.01f || std::fabs(S.SkewX) > 0.01f ||
         std::fabs(S.SkewY) > 0.01f;
}

// Keywords become percentages: left or top 0, center 50, right or bottom 100. Empty text returns
// false and leaves both outputs as the caller set them.
bool TryParseOriginComponent(QStringView AText, bool AHorizontal, float& AValue, bool& AIsPercent)
{
  const QString t = Clean(AText);
  if (t.isEmpty()) return false;
  const char16_t* low = AHorizontal ? u"left" : u"top";
  const char16_t* high = AHorizontal ? u"right" : u"bottom";
  AIsPercent = true;
  if (t == QStringView(low)) AValue = 0;
  else if (t == u"center") AValue = 50;
  else if (t == QStringView(high)) AValue = 100;
  else if (t.contains(u'%')) AValue = PercentNumber(t);
  else {
    // Whatever is neither a keyword of this axis nor a percentage is read as a length, with zero
    // as the fallback; the result is still true.
    AValue = Length(t);
    AIsPercent = false;
  }
  return true;
}

bool TryParseTransformOrigin(QStringView AValue, float& AX, float& AY, bool& AXIsPercent, bool& AYIsPercent)
{
  // The default origin is the centre. It stays in force for an axis the value does not name:
  // "left" gives x 0 and y 50 percent.
  AX = AY = 50;
  AXIsPercent = AYIsPercent = true;
  QString v = NormalizeCssValue(AValue);
  v.replace(u',', u' ');
  QStringList t;
  for (const QStringView p : QStringView(v).split(u' ', Qt::SkipEmptyParts)) t << Lower(p);
  if (t.isEmpty()) return false;
  const bool firstVertical = t[0] == u"top" || t[0] == u"bottom";
  // The single & is deliberate here: both calls write outputs, so both have to run whatever the
  // first returns.
  if (t.size() == 1 && firstVertical)
    return TryParseOriginComponent(u"center", true, AX, AXIsPercent) & TryParseOriginComponent(t[0], false, AY, AYIsPercent);
  // Keywords may come with the vertical one first. "bottom left" is swapped to x 0 and y 100
  // percent.
  if (t.size() >= 2 && firstVertical && (t[1] == u"left" || t[1] == u"right"))
    return TryParseOriginComponent(t[1], true, AX, AXIsPercent) & TryParseOriginComponent(t[0], false, AY, AYIsPercent);
  bool ok = TryParseOriginComponent(t[0], true, AX, AXIsPercent);
  // The call stands before ok so that y is read even if x failed. A third value, the depth, is
  // ignored.
  if (t.size() >= 2) ok = TryParseOriginComponent(t[1], false, AY, AYIsPercent) && ok;
  return ok;
}

bool ParseClipInsetComponent(QStringView AText, float& AValue, bool& AIsPercent)
{
  const QString t = Clean(AText);
  if (t.isEmpty()) return false;
  AIsPercent = t.contains(u'%');
  AValue = AIsPercent ? PercentNumber(t) : Length(t);
  return true;
}

bool TryParseClipPathInset(QStringView AValue, THtmlClipInset& AInset)
{
  AInset = THtmlClipInset();
  const QString cleaned = NormalizeCssValue(AValue);
  const QStringView t = Trim(cleaned);
  if (!StartsText(u"inset(", t) || !t.endsWith(u')')) return false;
  // Seven characters go: the six of "inset(" and the closing parenthesis. "inset(5px)" has ten,
  // which leaves the three of "5px". Both checks above passed, so the length is at least seven and
  // the count cannot be negative.
  QStringView inner = Trim(t.sliced(6, t.size() - 7));
  // Corner radii follow the word "round"; only the offsets before it are kept.
  const qsizetype round = PosText(u" round ", inner);
  if (round >= 0) inner = inner.first(round);
  QStringList parts;
  QString part;
  for (const QChar c : inner) {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      if (!part.isEmpty()) parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.isEmpty()) parts << part;
  if (parts.isEmpty()) return false;
  // One row for each number of values, in the order top, right, bottom, left, holding the index of
  // the value each side takes. "5px 10px" uses the second row: 5 for top and bottom, 10 for right
  // and left. Values after the fourth are ignored.
  const int sides[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  const int* map = sides[std::min<qsizetype>(parts.size(), 4) - 1];
  ParseClipInsetComponent(parts[map[0]], AInset.Top, AInset.TopIsPercent);
  ParseClipInsetComponent(parts[map[1]], AInset.Right, AInset.RightIsPercent);
  ParseClipInsetComponent(parts[map[2]], AInset.Bottom, AInset.BottomIsPercent);
  ParseClipInsetComponent(parts[map[3]], AInset.Left, AInset.LeftIsPercent);
  return true;
}

bool TryParseFilter(QStringView AValue, float& ABlur, float& ABrightness, float& AGrayscale)
{
  ABlur = 0;
  ABrightness = 1;
  AGrayscale = 0;
  const QString v = Lower(NormalizeCssValue(AValue));
  if (v.isEmpty() || v == u"none") return false;
  static const std::vector<TFunctionName> kNames = {{u"blur", {u""}}, {u"brightness", {u""}}, {u"grayscale", {u""}}};
  for (const TFunction& f : FindFunctions(v, kNames)) {
    const QList<QStringView> args = QStringView(f.Arguments).split(u',', Qt::SkipEmptyParts);
    if (args.isEmpty()) continue;
    const QString x = Trim(args[0]).toString();
    if (f.Name == u"blur") {
      // Blurs add up; a negative radius counts as zero and cannot cancel an earlier one.
      ABlur += std::max(0.0f, Length(x));
    } else if (f.Name == u"brightness") {
      const float factor = x.contains(u'%') ? PercentNumber(x) / 100.0f : Number(x, 1);
      // "150%" and "1.5" both give the factor 1.5. The limit of 8 holds for each call and not for
      // the product: brightness(4) twice gives 16.
      ABrightness *= std::clamp(factor, 0.0f, 8.0f);
    } else {
      const float amount = x.contains(u'%') ? PercentNumber(x) / 100.0f : Number(x, 0);
      // The sum is held to 0..1 after each call, so 0.7 followed by 0.6 ends at 1.
      AGrayscale = std::clamp(AGrayscale + amount, 0.0f, 1.0f);
    }
  }
  return ABlur > 0.01f || std::fabs(ABrightness - 1) > 0.001f || AGrayscale > 0.001f;
}
