/*
 * Decides whether an @media block applies, from the metrics in the build context.
 * EvaluateMediaPrelude splits the prelude into its comma-separated queries, peels "only", "not"
 * and the media type off each, and passes every bracketed feature to EvaluateMediaFeature. That
 * one tries the range forms with "<" and ">" first and then the "name: value" form. Text that
 * cannot be read makes its feature false. Lengths and ratios are compared with small tolerances,
 * so that rounding in float values does not flip a result.
 */
#include "html/css/FvHtml.CssMedia.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.RegexPool.h"

#include <cmath>

using namespace FvCss;

namespace {

// The context has no viewport height, so the screen height stands in for it, or 768 when that is
// unknown. The result is therefore always above zero and may be used as a divisor.
float LayoutHeight(const THtmlCssBuildContext& C) { return C.DeviceHeight > 0 ? C.DeviceHeight : 768.0f; }

// em and rem in a media query are the initial font size, whatever the sheet sets.
float MediaLength(QStringView AText, float ABase) { return ParseCssLength(AText, -1, ABase, 16); }

bool IsOneOf(QStringView AText, std::initializer_list<const char16_t*> AWords)
{
  for (const char16_t* w : AWords)
    if (AText == QStringView(w)) return true;
  return false;
}

}  // namespace

// Splits at separators outside quotes and brackets, trims the pieces and drops blank ones.
// "screen, (a, b)" gives "screen" and "(a, b)".
QStringList SplitMediaQueryList(QStringView AText, QChar ASeparator)
{
  QStringList pieces;
  QString piece;
  char16_t quote = 0;
  int depth = 0;
  auto flush = [&] {
    const QStringView t = Trim(piece);
    if (!t.isEmpty()) pieces << t.toString();
    piece.clear();
  };
  for (const QChar c : AText) {
    // Inside quotes only the same quote character has a meaning; brackets and separators there are
    // plain text.
    if (quote != 0) {
      piece += c;
      if (c.unicode() == quote) quote = 0;
      continue;
    }
    // A ")" without a partner leaves depth at 0. Going below zero would stop later separators from
    // being seen.
    if (c == u'\'' || c == u'"') quote = c.unicode();
    else if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    else if (c == ASeparator && depth == 0) {
      flush();
      continue;
    }
    piece += c;
  }
  flush();
  return pieces;
}

// Returns the content of each outermost bracket pair without the brackets; nested pairs stay
// inside the text of their group. "(a) and (b)" gives "a" and "b".
QStringList ExtractMediaFeatureGroups(QStringView AText)
{
  QStringList groups;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    if (AText[i] != u'(') continue;
    int depth = 1;
    qsizetype j = i + 1;
    for (; j < AText.size(); ++j) {
      if (AText[j] == u'(') ++depth;
      else if (AText[j] == u')' && --depth == 0) break;
    }
    // An unclosed bracket ends the search, and the groups found before it are still returned.
    if (j >= AText.size()) break;
    const QStringView inner = Trim(AText.sliced(i + 1, j - i - 1));
    if (!inner.isEmpty()) groups << inner.toString();
    i = j;
  }
  return groups;
}

// Returns false for an unknown name and also for a metric that is 0, so a comparison with an
// unknown screen height never succeeds.
bool MediaMetricByName(const THtmlCssBuildContext& C, QStringView AName, float& AValue)
{
  AValue = 0;
  if (AName == u"width") AValue = C.ViewportWidth;
  else if (AName == u"device-width") AValue = C.DeviceWidth;
  else if (AName == u"height") AValue = LayoutHeight(C);
  else if (AName == u"device-height") AValue = C.DeviceHeight;
  return AValue > 0;
}

// The tolerance widens the inclusive operators and narrows the strict ones, so nearly equal values
// count as equal: for 600 and 600.005, "<=" holds and "<" does not.
bool CompareMediaRange(float ALeft, float ARight, QStringView AOperator)
{
  if (AOperator == u"<") return ALeft < ARight - 0.01f;
  if (AOperator == u"<=") return ALeft <= ARight + 0.01f;
  if (AOperator == u">") return ALeft > ARight + 0.01f;
  if (AOperator == u">=") return ALeft >= ARight - 0.01f;
  return false;
}

bool CompareMediaLength(float AMetric, QStringView AName, QStringView AValue)
{
  if (AMetric <= 0 || Trim(AValue).isEmpty()) return false;
  const float length = MediaLength(AValue, AMetric);
  // A negative length marks a value that cannot be used, and the feature is then false, whichever
  // prefix it has.
  if (length < 0) return false;
  if (AName.startsWith(u"max-")) return AMetric <= length + 0.01f;
  if (AName.startsWith(u"min-")) return AMetric >= length - 0.01f;
  // A plain feature matches within half a pixel, so a width of 1023.6 satisfies "width: 1024px".
  return std::fabs(AMetric - length) <= 0.5f;
}

// Converts to dots per CSS pixel, with 96 pixels to the inch: "192dpi" gives 2, and dpcm is first
// turned into dots per inch by 2.54. A number with another unit or none is taken as the ratio
// itself.
bool ParseMediaResolution(QStringView AText, float& ADppx)
{
  const QString t = Lower(Trim(AText));
  const QString num = ExtractCssNumberText(t);
  if (num.isEmpty()) return false;
  float r = ParseCssNumber(num, -1);
  if (t.endsWith(QLatin1String("dpcm"))) r = float(double(r) * 2.54 / 96.0);
  else if (t.endsWith(QLatin1String("dpi"))) r = float(double(r) / 96.0);
  ADppx = r;
  return r >= 0;
}

bool EvaluateMediaFeature(const THtmlCssBuildContext& C, QStringView AFeature)
{
  const QString f = Lower(Trim(AFeature));
  if (f.isEmpty()) return false;
  float metric = 0;
  const QString metrics = QStringLiteral("(width|height|device-width|device-height)");
  // The ascending two-sided form. For "400px <= width < 800px" at a width of 600, both 400 <= 600
  // and 600 < 800 must hold.
  TFvRegexMatch m = CachedRegExMatch(f, QStringLiteral("^\\s*([^\\s]+)\\s*(<=|<)\\s*") + metrics + QStringLiteral("\\s*(<=|<)\\s*([^\\s]+)\\s*$"));
  if (m.Start >= 0 && MediaMetricByName(C, m.Captured(3), metric)) {
    const float a = MediaLength(m.Captured(1), metric), b = MediaLength(m.Captured(5), metric);
    if (a < 0 || b < 0) return false;
    return CompareMediaRange(a, metric, m.Captured(2)) && CompareMediaRange(metric, b, m.Captured(4));
  }
  m = CachedRegExMatch(f, QStringLiteral("^\\s*") + metrics + QStringLiteral("\\s*(<=|>=|<|>)\\s*([^\\s]+)\\s*$"));
  if (m.Start >= 0 && MediaMetricByName(C, m.Captured(1), metric)) {
    const float v = MediaLength(m.Captured(3), metric);
    return v >= 0 && CompareMediaRange(metric, v, m.Captured(2));
  }
  // The value stands on the left here, so the operands are passed in that order: "600px <= width"
  // compares 600 with the width.
  m = CachedRegExMatch(f, QStringLiteral("^\\s*([^\\s]+)\\s*(<=|>=|<|>)\\s*") + metrics + QStringLiteral("\\s*$"));
  if (m.Start >= 0 && MediaMetricByName(C, m.Captured(3), metric)) {
    const float v = MediaLength(m.Captured(1), metric);
    return v >= 0 && CompareMediaRange(v, metric, m.Captured(2));
  }
  const qsizetype colon = f.indexOf(u':');
  const QString name = Trim(colon < 0 ? QStringView(f) : QStringView(f).first(colon)).toString();
  const QString value = colon < 0 ? QString() : Trim(QStringView(f).sliced(colon + 1)).toString();
  // A feature without a value, such as "(width)", asks only whether its metric is known.
  auto length = [&](float AMetric) { return value.isEmpty() ? AMetric > 0 : CompareMediaLength(AMetric, name, value); };
  if (IsOneOf(name, {u"width", u"min-width", u"max-width"})) return length(C.ViewportWidth);
  if (IsOneOf(name, {u"device-width", u"min-device-width", u"max-device-width"})) return length(C.DeviceWidth);
  if (IsOneOf(name, {u"height", u"min-height", u"max-height"})) return length(LayoutHeight(C));
  if (IsOneOf(name, {u"device-height", u"min-device-height", u"max-device-height"})) return length(C.DeviceHeight);
  if (name == u"orientation") {
    // The two margins mirror each other, so landscape and portrait do not both hold for sizes that
    // are almost equal.
    if (value == u"landscape") return C.ViewportWidth >= LayoutHeight(C) - 0.01f;
    if (value == u"portrait") return LayoutHeight(C) > C.ViewportWidth + 0.01f;
    return false;
  }
  if (IsOneOf(name, {u"aspect-ratio", u"min-aspect-ratio", u"max-aspect-ratio"})) {
    if (C.ViewportWidth <= 0) return false;
    const qsizetype slash = value.indexOf(u'/');
    if (slash < 0) return false;
    const float a = ParseCssNumber(Trim(QStringView(value).first(slash)), -1);
    const float b = ParseCssNumber(Trim(QStringView(value).sliced(slash + 1)), -1);
    if (a < 0 || b <= 0) return false;
    // Compared as quotients with a tolerance of 0.001: 1366 by 768 is 1.7786 and so matches
    // "16/9", which is 1.7778.
    const double ratio = double(a) / b, actual = double(C.ViewportWidth) / LayoutHeight(C);
    if (name.startsWith(QLatin1String("min-"))) return actual >= ratio - 0.001;
    if (name.startsWith(QLatin1String("max-"))) return actual <= ratio + 0.001;
    return std::fabs(actual - ratio) <= 0.001;
  }
  if (IsOneOf(name, {u"resolution", u"min-resolution", u"max-resolution", u"-webkit-device-pixel-ratio",
                     u"-webkit-min-device-pixel-ratio", u"-webkit-max-device-pixel-ratio"})) {
    float r = 0;
    if (!ParseMediaResolution(value, r)) return false;
    // The device ratio is fixed at 1, so a minimum holds for values up to 1 and "min-resolution:
    // 2dppx" fails. The prefix is searched anywhere in the name, because in the -webkit- names it
    // stands in the middle.
    if (name.contains(QLatin1String("min-"))) return r - 0.001f <= 1;
    if (name.contains(QLatin1String("max-"))) return r + 0.001f >= 1;
    return std::fabs(1 - r) <= 0.001f;
  }
  if (name == u"prefers-color-scheme") return value == u"light" || value == u"no-preference";
  if (name == u"hover" || name == u"any-hover") return value == u"none";
  if (name == u"pointer" || name == u"any-pointer") return value == u"fine";
  // An unknown feature is false, which fails its query, or lets it match when the query begins
  // with "not".
  return false;
}

bool EvaluateMediaPrelude(const THtmlCssBuildContext& C, QStringView APrelude)
{
  const QString p = Lower(Trim(APrelude));
  if (!p.startsWith(QLatin1String("@media"))) return false;
  // The queries are alternatives: the first that matches decides, and the rest are not looked at.
  for (const QString& raw : SplitMediaQueryList(Trim(QStringView(p).sliced(6)), u',')) {
    QString q = Lower(Trim(raw));
    if (q.isEmpty()) continue;
    bool negated = false;
    if (q.startsWith(QLatin1String("only "))) {
      q = q.mid(5);
    } else if (q.startsWith(QLatin1String("not "))) {
      q = q.mid(4);
      if (q.startsWith(QLatin1String("only "))) q = q.mid(5);
      negated = true;
    }
    bool typeMatches = true;
    // Text before the first bracket is the media type. A query that begins with a bracket names
    // none and counts as matching on that point.
    if (!q.isEmpty() && !q.startsWith(u'(')) {
      qsizetype end = 0;
      while (end < q.size() && q[end] != u' ' && q[end] != u'(') ++end;
      const QString type = Trim(QStringView(q).first(end)).toString();
      typeMatches = type == u"all" || type == u"screen";
      q = Trim(QStringView(q).sliced(end)).toString();
    }
    while (q.startsWith(QLatin1String("and "))) q = q.mid(4);
    bool value = typeMatches;
    // All feature groups must hold. With no groups the media type alone decides, so "screen"
    // matches and "print" does not.
    if (value)
      for (const QString& feature : ExtractMediaFeatureGroups(q))
        if (!EvaluateMediaFeature(C, feature)) {
          value = false;
          break;
        }
    // "not" turns round the result of the whole query, type and features together, so it is
    // applied last: "not print" matches.
    if (negated) value = !value;
    if (value) return true;
  }
  return false;
}
