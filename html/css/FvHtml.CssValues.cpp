/*
 * Turns the text of CSS values into pixel lengths, percentages, tokens and resolved custom
 * properties. Most parsers pass their text through NormalizeCssValue first, then split off calc(),
 * min(), max() and clamp(), whose arguments come back into the same parsers, and read a plain
 * number with its unit last. Input that cannot be read gives the caller's fallback, or 0 for
 * percentages, and no error. Font bases for em and rem and the nesting count of the math functions
 * are kept per thread, while the screen size is one atomic value for the whole process. var()
 * references are replaced by a separate function, and the length and percentage parsers do not
 * look them up.
 */
#include "html/css/FvHtml.CssValues.h"

#include "html/css/FvHtml.CssText.h"
#include "html/dom/FvHtml.StyleText.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <optional>

using namespace FvCss;

namespace {

// The length of the number at the start of AText: [-+]?(\d+([.,]\d+)?|[.,]\d+); 0 when none.
qsizetype NumberPrefixLength(QStringView AText)
{
  qsizetype i = 0;
  const qsizetype n = AText.size();
  // A sign alone is no number: for "-px" both digit tests below fail and the result is 0, not 1.
  if (i < n && (AText[i] == u'-' || AText[i] == u'+')) ++i;
  const qsizetype digitsStart = i;
  while (i < n && IsAsciiDigit(AText[i])) ++i;
  if (i > digitsStart) {
    // The separator counts only with a digit after it, so "5.px" gives 1 and "1.5em" gives 3. A
    // comma is taken like a point.
    if (i + 1 < n && (AText[i] == u'.' || AText[i] == u',') && IsAsciiDigit(AText[i + 1])) {
      ++i;
      while (i < n && IsAsciiDigit(AText[i])) ++i;
    }
    return i;
  }
  if (i + 1 < n && (AText[i] == u'.' || AText[i] == u',') && IsAsciiDigit(AText[i + 1])) {
    ++i;
    while (i < n && IsAsciiDigit(AText[i])) ++i;
    return i;
  }
  return 0;
}

float ToSingle(double AValue) { return static_cast<float>(AValue); }

// The calc() frame shared by lengths and percentages: the body of "calc(…)", or nothing.
std::optional<QString> CalcBody(QStringView AText)
{
  const QStringView t = Trim(AText);
  if (!StartsText(u"calc(", t) || !t.endsWith(u')')) return std::nullopt;
  // Drops the five characters of "calc(" and the closing parenthesis. Both tests above passed, so
  // the text has at least six characters and the length cannot go negative: "calc(1px)" has nine,
  // which leaves the three of "1px".
  return Trim(t.sliced(5, t.size() - 6)).toString();
}

// Walks the terms of a calc() body: ATerm gets each trimmed, lower-cased, non-empty term and
// its sign and answers false to stop the walk (the whole value then fails).
template <typename F>
bool ForEachCalcTerm(QStringView ABody, F ATerm)
{
  int sign = 1;
  QString term;
  auto close = [&] {
    const QString u = Lower(Trim(term));
    term.clear();
    // An empty term is skipped and is no failure, so a leading sign works: "-5px" first closes an
    // empty term, then reads "5px" with sign -1.
    return u.isEmpty() || ATerm(u, sign);
  };
  for (const QChar c : ABody) {
    if (c == u'+' || c == u'-') {
      if (!close()) return false;
      sign = c == u'+' ? 1 : -1;
    } else {
      term += c;
    }
  }
  // The last term has no sign after it to close it.
  return close();
}

// Width in the high 32 bits and height in the low ones, both as float bits. The initial 0 reads
// back as 0 by 0, which counts as no size known.
std::atomic<uint64_t> GScreenSize{0};

}  // namespace

QString NormalizeCssValue(QStringView AText)
{
  QString s = Trim(AText).toString();
  // After a removal the following text moves to p, so the search goes on from p without skipping
  // anything. This has to come before the quotes: in "'Arial' !important" the closing quote is
  // last only once the priority is gone.
  for (qsizetype p = PosText(u"!important", s); p >= 0; p = PosText(u"!important", s, p)) s.remove(p, 10);
  QStringView t = Trim(s);
  // One matching pair is removed. The size test keeps a lone quote from being taken as both
  // opening and closing one.
  if (t.size() >= 2 && (t.front() == u'\'' || t.front() == u'"') && t.back() == t.front()) t = Trim(t.sliced(1, t.size() - 2));
  return t.toString();
}

QString ExtractCssNumberText(QStringView AText)
{
  const QString t = NormalizeCssValue(AText);
  qsizetype lead = 0;
  while (lead < t.size() && IsPatternSpace(t[lead])) ++lead;
  const qsizetype n = NumberPrefixLength(QStringView(t).sliced(lead));
  if (n == 0) return {};
  QString s = Trim(QStringView(t).sliced(lead, n)).toString();
  // Brings the number into one spelling for the float parser: "-,5em" is cut to "-,5", becomes
  // "-.5" and leaves as "-0.5".
  s.replace(u',', u'.');
  if (s.startsWith(u'.')) s.prepend(u'0');
  else if (s.startsWith(QLatin1String("-."))) s = QStringLiteral("-0") + s.mid(1);
  else if (s.startsWith(QLatin1String("+."))) s = QStringLiteral("+0") + s.mid(1);
  return s;
}

float ParseCssNumber(QStringView ANumberText, float ADefault)
{
  double v = 0;
  if (!TryParseCssFloatText(Trim(ANumberText), v)) return ADefault;
  const float f = ToSingle(v);
  // A double too large for a float becomes infinite when narrowed. Such a value gives ADefault, so
  // no infinity or NaN gets into the layout sums.
  return std::isfinite(f) ? f : ADefault;
}

// A base of 0 or less means that the base is unknown: units that depend on it then give AFallback,
// except ex and ch, which have a fixed size to fall back on.
float ParseCssLength(QStringView AText, float AFallback, float APercentBase, float AEmBase)
{
  // Lower-cased once here, since the prefix tests below are case-sensitive.
  const QString t = Lower(NormalizeCssValue(AText));
  if (t.isEmpty()) return AFallback;
  if (t.startsWith(QLatin1String("calc("))) return ParseCssCalcLength(t, AFallback, APercentBase);
  float mm = 0;
  if (TryParseCssMinMaxClamp(t, AFallback, APercentBase, AEmBase, mm)) return mm;
  const QString num = ExtractCssNumberText(t);
  if (num.isEmpty()) return AFallback;
  const double n = ParseCssNumber(num, AFallback);
  // With a base of 200, "50%" gives 100.
  if (t.contains(u'%')) return APercentBase > 0 ? ToSingle(double(APercentBase) * n / 100.0) : AFallback;
  const QStringView unit = Trim(QStringView(t).sliced(NumberPrefixLength(t)));
  auto starts = [&](const char16_t* AUnit) { return unit.startsWith(QStringView(AUnit)); };
  // 96 pixels to 72 points: "12pt" gives 16.
  if (starts(u"pt")) return ToSingle(n * 1.3333333333333333);
  if (starts(u"pc")) return ToSingle(n * 16);
  if (starts(u"rem")) return ToSingle(n * CssRemBase());
  if (starts(u"em")) return AEmBase > 0 ? ToSingle(n * AEmBase) : AFallback;
  // Half an em each; without an em base, 8 pixels, which is half of the default 16.
  if (starts(u"ex") || starts(u"ch")) return AEmBase > 0 ? ToSingle(n * AEmBase * 0.5) : ToSingle(n * 8);
  // The percentage base stands in for the viewport width here. There is no height to measure by,
  // so the units on the next line give the fallback.
  if (starts(u"vw")) return APercentBase > 0 ? ToSingle(n * APercentBase / 100.0) : AFallback;
  if (starts(u"vh") || starts(u"vmin") || starts(u"vmax")) return AFallback;
  if (starts(u"in")) return ToSingle(n * 96);
  if (starts(u"cm")) return ToSingle(n * 37.79527559055118);
  if (starts(u"mm")) return ToSingle(n * 3.779527559055118);
  // Pixels, bare numbers and units not listed above all end here, with the number taken as pixels.
  return ToSingle(n);
}

float ParseCssLengthNoBase(QStringView AText, float AFallback)
{
  // With both bases 0, percentages, em and vw give AFallback, while rem still resolves through
  // CssRemBase.
  return ParseCssLength(AText, AFallback, 0, 0);
}

namespace {

// 0 means that no scope has set a base on this thread; CssEmBase and CssRemBase then answer 16.
thread_local float tEmBase = 0;
thread_local float tRemBase = 0;

}  // namespace

THtmlCssFontLengthScope::THtmlCssFontLengthScope(float AEm, float ARem) : FSavedEm(tEmBase), FSavedRem(tRemBase)
{
  // A value of 0 or less leaves the base of the enclosing scope in force, so a scope can change
  // just one of the two.
  if (AEm > 0) tEmBase = AEm;
  if (ARem > 0) tRemBase = ARem;
}

THtmlCssFontLengthScope::~THtmlCssFontLengthScope()
{
  // Puts back what the constructor found, so nested scopes must end in the reverse order of their
  // start, as local variables do.
  tEmBase = FSavedEm;
  tRemBase = FSavedRem;
}

float CssEmBase() { return tEmBase > 0 ? tEmBase : 16; }

// Tells a base that was set from the default 16, which CssEmBase alone cannot show.
bool HasCssEmBase() { return tEmBase > 0; }

float CssRemBase() { return tRemBase > 0 ? tRemBase : 16; }

float ParseCssLengthEm(QStringView AText, float AFallback) { return ParseCssLength(AText, AFallback, 0, CssEmBase()); }

// One unreadable term fails the whole sum, so no partial total gets out. With a percentage base of
// 200, "calc(100% - 20px)" adds 200, then -20, and gives 180.
float ParseCssCalcLength(QStringView AText, float AFallback, float APercentBase)
{
  const std::optional<QString> body = CalcBody(AText);
  if (!body) return AFallback;
  float total = 0;
  bool any = false;
  const bool ok = ForEachCalcTerm(*body, [&](const QString& U, int ASign) {
    const QString num = ExtractCssNumberText(U);
    if (num.isEmpty()) return false;
    double v = ParseCssNumber(num, 0);
    if (U.contains(u'%')) {
      if (APercentBase <= 0) return false;
      v = double(APercentBase) * v / 100.0;
    }
    total = ToSingle(double(total) + ASign * v);
    any = true;
    return true;
  });
  // An empty body passes the walk without a single term; the any flag turns that into the fallback
  // instead of 0.
  return ok && any ? total : AFallback;
}

namespace {

// The shared frame of min(), max() and clamp(): AMeasure reads one argument.
// Arguments of min(), max() and clamp() nested deeper than this give the fallback: each level
// copies its text, so unbounded nesting costs quadratic time and deep recursion.
constexpr int kMaxMathDepth = 32;
// Counts the calls of TryMinMaxClamp now open on this thread, for lengths and percentages
// together, as both come back here through AMeasure.
thread_local int GMathDepth = 0;

template <typename F>
bool TryMinMaxClamp(QStringView AText, float& AValue, F AMeasure)
{
  if (GMathDepth >= kMaxMathDepth) return false;
  // Lowers the count on every way out. The limit is tested before this object exists, so a refused
  // call leaves the count as it was.
  struct TDepth {
    TDepth() { ++GMathDepth; }
    ~TDepth() { --GMathDepth; }
  } depth;
  const QString t = Lower(Trim(NormalizeCssValue(AText)));
  if (t.size() < 5 || !t.endsWith(u')')) return false;
  // AOpen is the length of the function name with its parenthesis, 4 or 6; the extra 1 taken off
  // is the closing parenthesis. Empty arguments are dropped, so "clamp(,1px,2px)" has two and is
  // refused.
  auto args = [&](qsizetype AOpen) { return SplitCssTopLevelCommas(QStringView(t).sliced(AOpen, t.size() - AOpen - 1)); };
  if (t.startsWith(QLatin1String("min(")) || t.startsWith(QLatin1String("max("))) {
    const QStringList a = args(4);
    if (a.size() < 2) return false;
    const float x = AMeasure(a[0]), y = AMeasure(a[1]);
    AValue = t.startsWith(QLatin1String("min(")) ? std::min(x, y) : std::max(x, y);
    return true;
  }
  if (t.startsWith(QLatin1String("clamp("))) {
    const QStringList a = args(6);
    if (a.size() < 3) return false;
    const float v = AMeasure(a[1]), lo = AMeasure(a[0]), hi = AMeasure(a[2]);
    // With a percentage base of 100, "clamp(10px, 5%, 40px)" measures 5, which is below 10, and
    // gives 10.
    AValue = v < lo ? lo : (v > hi ? hi : v);
    return true;
  }
  return false;
}

}  // namespace

bool TryParseCssMinMaxClamp(QStringView AText, float AFallback, float APercentBase, float AEmBase, float& AValue)
{
  // AValue holds the fallback even when the answer is false. An argument that cannot be read
  // counts as AFallback in the comparison.
  AValue = AFallback;
  return TryMinMaxClamp(AText, AValue, [&](const QString& A) { return ParseCssLength(A, AFallback, APercentBase, AEmBase); });
}

float ParseCssPercentValue(QStringView AText)
{
  const QString t = Lower(NormalizeCssValue(AText));
  if (t.startsWith(QLatin1String("calc("))) return ParseCssCalcPercent(t);
  float v = 0;
  if (TryParseCssPercentMinMaxClamp(t, v)) return v;
  // A length is no percentage: "50px" gives 0, the same answer as "0%".
  if (!t.contains(u'%')) return 0;
  const QString num = ExtractCssNumberText(t);
  // Kept within 0 to 100: "150%" gives 100 and "-5%" gives 0.
  return num.isEmpty() ? 0 : std::clamp(ParseCssNumber(num, 0), 0.0f, 100.0f);
}

float ParseCssCalcPercent(QStringView AText)
{
  const std::optional<QString> body = CalcBody(AText);
  if (!body) return 0;
  float total = 0;
  bool any = false;
  const bool ok = ForEachCalcTerm(*body, [&](const QString& U, int ASign) {
    const QString num = ExtractCssNumberText(U);
    // Each term must be a percentage, as there is no base here to turn pixels into one: "calc(100%
    // - 20px)" gives 0.
    if (!U.contains(u'%') || num.isEmpty() || NumberPrefixLength(U) == 0) return false;
    total = ToSingle(double(total) + ASign * double(ParseCssNumber(num, 0)));
    any = true;
    return true;
  });
  // Only the sum is clamped, not the terms, so "calc(120% - 50%)" gives 70.
  return ok && any ? std::clamp(total, 0.0f, 100.0f) : 0;
}

bool TryParseCssPercentMinMaxClamp(QStringView AText, float& AValue)
{
  AValue = 0;
  // Each argument is itself clamped to 0 to 100, and one without a percent sign counts as 0:
  // "max(20%, 30px)" gives 20.
  return TryMinMaxClamp(AText, AValue, [](const QString& A) { return ParseCssPercentValue(A); });
}

namespace {

QStringList SplitTrimmed(QStringView AText, QChar ASeparator)
{
  QStringList items;
  if (Trim(AText).isEmpty()) return items;
  for (const QString& piece : SplitStyleTextPieces(AText, ASeparator)) {
    const QStringView t = Trim(piece);
    // Empty pieces are dropped, so doubled or trailing separators add no entries, and an entry's
    // index counts only the pieces that hold text.
    if (!t.isEmpty()) items << t.toString();
  }
  return items;
}

}  // namespace

QStringList SplitCssDeclarations(QStringView AText)
{
  return SplitTrimmed(AText, u';');
}

QStringList SplitCssTopLevelCommas(QStringView AText)
{
  return SplitTrimmed(AText, u',');
}

QStringList SplitCssValueTokens(QStringView AText, bool ASplitSlash)
{
  QStringList tokens;
  TStyleTextScanner scan;
  QString token;
  token.reserve(AText.size());
  auto flush = [&] {
    const QStringView t = Trim(token);
    if (!t.isEmpty()) tokens << t.toString();
    token.clear();
  };
  for (const QChar c : AText) {
    // The scanner carries state from one character to the next, so it must see each of them once
    // and in order, separators included. Whatever it reports as below the top level stays in the
    // token, spaces too.
    const bool top = scan.TopLevel(c);
    const char16_t u = c.unicode();
    if (top && (u == ' ' || u == '\t' || u == '\n' || u == '\r')) {
      flush();
    } else if (top && ASplitSlash && u == '/') {
      flush();
      // The slash becomes a token of its own: "1/2" gives "1", "/" and "2" with ASplitSlash, and
      // stays one token without it.
      tokens << QStringLiteral("/");
    } else {
      token += c;
    }
  }
  // The last token has no separator behind it.
  flush();
  return tokens;
}

bool DeclarationListHasProperty(QStringView ADeclarations, QStringView APropertyName)
{
  // Most style attributes are empty: nothing is copied for them.
  if (Trim(ADeclarations).isEmpty()) return false;
  const QString name = Lower(Trim(APropertyName));
  if (name.isEmpty()) return false;
  // A name the text does not hold in any letter case is in no declaration: no split then.
  if (!ADeclarations.contains(name, Qt::CaseInsensitive)) return false;
  // The search above only rules names out: "color" is also found inside "background-color: red",
  // so the exact comparison of each name decides.
  for (const QString& item : SplitCssDeclarations(ADeclarations)) {
    const qsizetype colon = item.indexOf(u':');
    if (colon >= 0 && Lower(Trim(QStringView(item).first(colon))) == name) return true;
  }
  return false;
}

int IndexOfCustomProperty(const THtmlResolvedStyle& AStyle, QStringView AName)
{
  // Equal sizes mean that the index covers every name. AName is looked up as given, untrimmed,
  // without regard to ASCII case.
  if (AStyle.CustomPropertyIndex.size() == AStyle.CustomPropertyNames.size())
    return AStyle.CustomPropertyIndex.value(Lower(AName), -1);
  for (qsizetype i = 0; i < AStyle.CustomPropertyNames.size(); ++i)
    if (SameText(AStyle.CustomPropertyNames[i], AName)) return int(i);
  return -1;
}

void SetCustomProperty(THtmlResolvedStyle& AStyle, QStringView AName, QStringView AValue)
{
  const QStringView name = Trim(AName);
  if (name.isEmpty()) return;
  QHash<QString, int>& index = AStyle.CustomPropertyIndex;
  if (index.size() != AStyle.CustomPropertyNames.size()) {
    // Filled by hand: built again, backwards, so that the first of names equal but for case
    // counts (with such twins it stays short, and lookups walk the names).
    index.clear();
    for (qsizetype i = AStyle.CustomPropertyNames.size(); i-- > 0;) index.insert(Lower(AStyle.CustomPropertyNames[i]), int(i));
  }
  int i = IndexOfCustomProperty(AStyle, name);
  // Name, value and index entry are added together, which keeps the two lists parallel and the
  // index as long as they are.
  if (i < 0) {
    AStyle.CustomPropertyNames << name.toString();
    AStyle.CustomPropertyValues << QString();
    i = int(AStyle.CustomPropertyNames.size() - 1);
    index.insert(Lower(name), i);
  }
  // A known name keeps its place and its first spelling; only the value changes. An empty value is
  // stored too, and the property then still counts as set.
  AStyle.CustomPropertyValues[i] = Trim(AValue).toString();
}

bool TryGetCustomProperty(const THtmlResolvedStyle& AStyle, QStringView AName, QString& AValue)
{
  const int i = IndexOfCustomProperty(AStyle, AName);
  // A miss clears AValue, so nothing of its earlier content remains.
  AValue = i < 0 ? QString() : AStyle.CustomPropertyValues.value(i);
  return i >= 0;
}

// The answer is 1-based, with 0 for none: "a(b,c),d" gives 7, since the comma at index 3 lies
// inside the parentheses and the one at index 6 counts.
int FindTopLevelComma(QStringView AText)
{
  int depth = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    else if (c == u',' && depth == 0) return int(i + 1);
  }
  return 0;
}

namespace {

// A reference nested deeper than this (a value that keeps naming itself) resolves to nothing.
constexpr int kMaxVarDepth = 32;
// Values whose references hold further references multiply at every level: a whole resolution
// makes at most this many substitutions and grows to at most this size; past either, the
// remaining references resolve to nothing.
constexpr int kMaxVarSubstitutions = 4096;
constexpr qsizetype kMaxVarResultLength = 1 << 20;

// ABudget is one counter shared by all levels of the recursion. For a property whose value is a
// reference to itself, the depth limit ends the chain after 33 substitutions, with an empty text.
QString ResolveVars(QStringView AText, const THtmlResolvedStyle& AStyle, int ADepth, int& ABudget)
{
  QString s = AText.toString();
  for (int pass = 0; pass < 8; ++pass) {
    // Each pass replaces the leftmost reference, whose replacement has already been through its
    // own resolution.
    const qsizetype p = PosText(u"var(", s);
    if (p < 0) break;
    qsizetype i = p + 4;
    int depth = 1;
    for (; i < s.size(); ++i) {
      if (s[i] == u'(') ++depth;
      else if (s[i] == u')' && --depth == 0) break;
    }
    // The parenthesis is never closed: the text stays as it is from here on.
    if (i >= s.size()) break;
    QString replacement;
    // When a limit is reached, replacement stays empty and the reference is cut out of the text.
    if (ABudget > 0 && s.size() <= kMaxVarResultLength) {
      --ABudget;
      const QStringView inner = Trim(QStringView(s).sliced(p + 4, i - p - 4));
      const int comma = FindTopLevelComma(inner);
      // The comma position is 1-based: for "--a, 4px" it is 4, so the name is the first 3
      // characters and the fallback starts at index 4.
      const QStringView name = comma == 0 ? inner : Trim(inner.first(comma - 1));
      const QStringView fallback = comma == 0 ? QStringView() : Trim(inner.sliced(comma));
      // The fallback serves only a property that is not set; one set to an empty value gives the
      // empty text.
      if (!TryGetCustomProperty(AStyle, name, replacement)) replacement = fallback.toString();
      if (PosText(u"var(", replacement) >= 0)
        replacement = ADepth >= kMaxVarDepth ? QString() : ResolveVars(replacement, AStyle, ADepth + 1, ABudget);
    }
    // inner, name and fallback are views into s, so s may change only here, after their last use.
    s = s.first(p) + replacement + s.sliced(i + 1);
  }
  return s;
}

}  // namespace

QString ResolveCssVarReferences(QStringView AText, const THtmlResolvedStyle& AStyle)
{
  // Each call starts with a full budget, so one costly value takes nothing from the next.
  int budget = kMaxVarSubstitutions;
  return ResolveVars(AText, AStyle, 0, budget);
}

void SetHtmlScreenSize(QSizeF ASize)
{
  // Negative sizes and NaN fail the comparison and are stored as 0, meaning unknown.
  const float w = ASize.width() > 0 ? float(ASize.width()) : 0.0f;
  const float h = ASize.height() > 0 ? float(ASize.height()) : 0.0f;
  // Both numbers go out in one atomic store, so a reader on another thread cannot pair the width
  // of one call with the height of another.
  GScreenSize = (uint64_t(std::bit_cast<uint32_t>(w)) << 32) | std::bit_cast<uint32_t>(h);
}

bool TryGetScreenSize(QSizeF& ASize)
{
  const uint64_t packed = GScreenSize.load();
  const float w = std::bit_cast<float>(uint32_t(packed >> 32)), h = std::bit_cast<float>(uint32_t(packed));
  ASize = QSizeF(w, h);
  // Both sides must be known. ASize is written either way, so callers go by the answer.
  return w > 0 && h > 0;
}

float ResolveDeviceWidth(float AFallback)
{
  QSizeF size;
  // A known width is not used while the height is unknown; AFallback then counts, raised to 0 if
  // negative.
  return TryGetScreenSize(size) ? float(size.width()) : std::max(AFallback, 0.0f);
}

float ResolveDeviceHeight(float AFallback)
{
  QSizeF size;
  return TryGetScreenSize(size) ? float(size.height()) : std::max(AFallback, 0.0f);
}
