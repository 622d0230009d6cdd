/*
 * Turns the text of a form control into a cleaned value, a number or a verdict, chosen by the
 * lower-case input type name. ParseInputNumber hands each type to its parser, so limits and steps
 * compare as doubles: milliseconds from 1970-01-01 for dates, weeks and local date-times,
 * milliseconds from midnight for times, months from January 1970 for months. SanitizeInputValue
 * uses the same parsers to drop or clamp a value, and HasStepMismatch expects its value and base
 * in those units. A parser that returns false leaves its output unwritten, so callers must test
 * the result first.
 */
#include "html/binding/FvHtml.FormValidation.h"

#include <QUrl>

#include <cmath>

namespace {

bool IsAsciiWhitespace(QChar C)
{
  const char16_t u = C.unicode();
  return u == 9 || u == 10 || u == 12 || u == 13 || u == 32;
}

bool IsDigit(QChar C) { return C.unicode() >= '0' && C.unicode() <= '9'; }
bool IsAlpha(QChar C)
{
  const char16_t u = C.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Compares whole names and minds case: "EMAIL" matches none of the lists below, so type names must
// arrive in lower case.
bool OneOf(QStringView AType, std::initializer_list<const char16_t*> ANames)
{
  for (const char16_t* n : ANames)
    if (AType == QStringView(n)) return true;
  return false;
}

// Two ASCII digits at AAt, or -1.
int TwoDigits(QStringView AText, qsizetype AAt)
{
  // The bounds test comes first, so a short text is never indexed past its end. The -1 then fails
  // the lower range test of the caller.
  if (AAt < 0 || AAt + 2 > AText.size() || !IsDigit(AText[AAt]) || !IsDigit(AText[AAt + 1])) return -1;
  return (AText[AAt].unicode() - '0') * 10 + (AText[AAt + 1].unicode() - '0');
}

bool IsLeapYear(int64_t Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

// M must be 1 to 12, since it indexes the table unchecked; ParseDate tests the month before it
// calls this.
int DaysInMonth(int64_t Y, int M)
{
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeapYear(Y) ? 29 : kDays[M - 1];
}

// Days in all the full years before Y, counted from year 1, with a leap day every 4 years, none
// every 100, and one again every 400. Year 1 gives 0.
int64_t DaysBeforeYear(int64_t Y)
{
  const int64_t p = Y - 1;
  return p * 365 + p / 4 - p / 100 + p / 400;
}

// Days from 1970-01-01, negative before it. 2024-03-01 gives 19723 for the start of 2024, plus 59
// for January and February, plus 1 for the leap day: 19783.
int64_t DayNumber(int64_t Y, int M, int D)
{
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int64_t n = DaysBeforeYear(Y) - DaysBeforeYear(1970) + kBefore[M - 1] + D - 1;
  if (M > 2 && IsLeapYear(Y)) ++n;
  return n;
}

int IsoWeekday(int64_t N)
{
  // Day 0 was a Thursday, so (0 + 3) % 7 + 1 gives 4, with Monday as 1 and Sunday as 7. The
  // remainder is negative for days before 1970-01-01 and has to be lifted by 7.
  int64_t r = (N + 3) % 7;
  if (r < 0) r += 7;
  return int(r) + 1;
}

int WeeksInYear(int64_t Y)
{
  const int wd = IsoWeekday(DayNumber(Y, 1, 1));
  // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year. 2020 began
  // on a Wednesday and so has a week 53.
  return wd == 4 || (wd == 3 && IsLeapYear(Y)) ? 53 : 52;
}

// The year before the first "-": its length (at least four digits) and value (1 to 999,999,999).
bool ReadYear(QStringView AText, qsizetype& ALength, int64_t& AYear)
{
  const qsizetype dash = AText.indexOf(u'-');
  // Also covers a text without a dash, where indexOf gives -1.
  if (dash < 4) return false;
  int64_t y = 0;
  for (qsizetype i = 0; i < dash; ++i) {
    if (!IsDigit(AText[i])) return false;
    y = y * 10 + (AText[i].unicode() - '0');
    // Checked after each digit, so the multiplication cannot overflow however long the run of
    // digits is.
    if (y > 999999999) return false;
  }
  if (y < 1) return false;
  ALength = dash;
  AYear = y;
  return true;
}

bool ParseDate(QStringView AText, double& ANumber)
{
  qsizetype yl;
  int64_t y;
  // The size test must precede the read at yl + 3. With a four-digit year the text is exactly 10
  // characters, and the second dash sits at index 7.
  if (!ReadYear(AText, yl, y) || AText.size() != yl + 6 || AText[yl + 3] != u'-') return false;
  const int m = TwoDigits(AText, yl + 1), d = TwoDigits(AText, yl + 4);
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  ANumber = double(DayNumber(y, m, d)) * 86400000.0;
  return true;
}

bool ParseMonth(QStringView AText, double& ANumber)
{
  qsizetype yl;
  int64_t y;
  if (!ReadYear(AText, yl, y) || AText.size() != yl + 3) return false;
  const int m = TwoDigits(AText, yl + 1);
  if (m < 1 || m > 12) return false;
  // Months have unequal lengths, so the number counts months, not milliseconds: 2024-03 gives 54 *
  // 12 + 2 = 650.
  ANumber = double((y - 1970) * 12 + m - 1);
  return true;
}

bool ParseWeek(QStringView AText, double& ANumber)
{
  qsizetype yl;
  int64_t y;
  if (!ReadYear(AText, yl, y) || AText.size() != yl + 4 || AText[yl + 1] != u'W') return false;
  const int w = TwoDigits(AText, yl + 2);
  if (w < 1 || w > WeeksInYear(y)) return false;
  // January 4 always lies in ISO week 1, so stepping back to its Monday finds the start of that
  // week. For 1970-W01 it is day 3, a Sunday, and the Monday is day -3, or -259200000 ms.
  const int64_t d4 = DayNumber(y, 1, 4);
  const int64_t monday = d4 - (IsoWeekday(d4) - 1) + int64_t(w - 1) * 7;
  ANumber = double(monday) * 86400000.0;
  return true;
}

bool ParseTime(QStringView AText, double& ANumber)
{
  const qsizetype n = AText.size();
  if (n < 5 || AText[2] != u':') return false;
  const int h = TwoDigits(AText, 0), mi = TwoDigits(AText, 3);
  if (h < 0 || h > 23 || mi < 0 || mi > 59) return false;
  int s = 0, ms = 0;
  if (n > 5) {
    if (n < 8 || AText[5] != u':') return false;
    s = TwoDigits(AText, 6);
    if (s < 0 || s > 59) return false;
    if (n > 8) {
      // After the seconds comes a point with one to three digits; a bare point or a fourth digit
      // fails.
      if (AText[8] != u'.' || n < 10 || n > 12) return false;
      for (qsizetype i = 9; i < n; ++i) {
        if (!IsDigit(AText[i])) return false;
      }
      // Missing digits count as zeros on the right, so ".5" is 500 ms and ".05" is 50 ms.
      for (qsizetype i = 9; i < 12; ++i) ms = ms * 10 + (i < n ? AText[i].unicode() - '0' : 0);
    }
  }
  ANumber = double(((h * 60 + mi) * 60 + s) * 1000 + ms);
  return true;
}

bool ParseDateTimeLocal(QStringView AText, double& ANumber)
{
  qsizetype split = AText.indexOf(u'T');
  // A space is looked for only when there is no "T". The parts are parsed on their own and added:
  // 1970-01-02T00:01 gives 86400000 + 60000.
  if (split < 0) split = AText.indexOf(u' ');
  if (split < 0) return false;
  double d, t;
  if (!ParseDate(AText.left(split), d) || !ParseTime(AText.mid(split + 1), t)) return false;
  ANumber = d + t;
  return true;
}

// DefaultStep is in the unit a step attribute is written in, such as days or seconds; Scale turns
// that unit into the one the parsers return.
struct TStepRule {
  double DefaultStep;
  double Scale;
  double Base;
};

bool StepRuleOf(QStringView AType, TStepRule& ARule)
{
  if (AType == u"number" || AType == u"range" || AType == u"month") ARule = {1, 1, 0};
  else if (AType == u"date") ARule = {1, 86400000.0, 0};
  else if (AType == u"week") ARule = {1, 604800000.0, -259200000.0};
  else if (AType == u"time" || AType == u"datetime-local") ARule = {60, 1000, 0};
  else return false;
  return true;
}

}  // namespace

QString StripAsciiWhitespace(QStringView AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && IsAsciiWhitespace(AText[b])) ++b;
  while (e > b && IsAsciiWhitespace(AText[e - 1])) --e;
  return AText.mid(b, e - b).toString();
}

// With AMultiple each piece between commas is stripped and joined again by bare commas. Empty
// pieces stay, so "a, ,b" becomes "a,,b" and can still fail validation.
QString SanitizeEmailValue(const QString& AValue, bool AMultiple)
{
  if (!AMultiple) return StripAsciiWhitespace(AValue);
  if (AValue.isEmpty()) return AValue;
  QString out;
  qsizetype start = 0;
  for (;;) {
    const qsizetype comma = AValue.indexOf(u',', start);
    const qsizetype end = comma < 0 ? AValue.size() : comma;
    if (start > 0) out += u',';
    out += StripAsciiWhitespace(QStringView(AValue).mid(start, end - start));
    if (comma < 0) break;
    start = comma + 1;
  }
  return out;
}

// Checks the grammar by hand before converting: an optional minus, digits with an optional point,
// an optional exponent. ".5" passes, while "+5", ".", "1e" and " 5" fail.
bool ParseFloatingPointNumber(QStringView AText, double& ANumber)
{
  const qsizetype n = AText.size();
  qsizetype i = 0;
  if (i < n && AText[i] == u'-') ++i;
  qsizetype intDigits = 0, fracDigits = 0;
  while (i < n && IsDigit(AText[i])) ++i, ++intDigits;
  if (i < n && AText[i] == u'.') {
    ++i;
    while (i < n && IsDigit(AText[i])) ++i, ++fracDigits;
    if (intDigits == 0 && fracDigits == 0) return false;
  } else if (intDigits == 0) {
    return false;
  }
  if (i < n && (AText[i] == u'e' || AText[i] == u'E')) {
    ++i;
    if (i < n && (AText[i] == u'+' || AText[i] == u'-')) ++i;
    qsizetype expDigits = 0;
    while (i < n && IsDigit(AText[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over makes the text invalid; past this test it holds only ASCII, so the Latin-1
  // copy loses nothing.
  if (i != n) return false;
  const QByteArray latin = AText.toLatin1();
  bool ok = false;
  const double v = latin.toDouble(&ok);  // C locale, whatever the process locale is
  // The grammar puts no bound on the exponent, so a text such as "1e999" is refused here.
  if (!ok || !std::isfinite(v)) return false;
  ANumber = v;
  return true;
}

bool ParseInputNumber(const QString& AInputType, QStringView AText, double& ANumber)
{
  if (AInputType == u"number" || AInputType == u"range") return ParseFloatingPointNumber(AText, ANumber);
  if (AInputType == u"date") return ParseDate(AText, ANumber);
  if (AInputType == u"month") return ParseMonth(AText, ANumber);
  if (AInputType == u"week") return ParseWeek(AText, ANumber);
  if (AInputType == u"time") return ParseTime(AText, ANumber);
  if (AInputType == u"datetime-local") return ParseDateTimeLocal(AText, ANumber);
  return false;
}

QString FormatFormNumber(double AValue)
{
  // Negative zero compares equal to 0 and so is written without its sign.
  if (AValue == 0 || !std::isfinite(AValue)) return QStringLiteral("0");
  // 15 significant digits as d.dddddddddddddde±x, then laid out by hand.
  const QString e = QString::number(std::fabs(AValue), 'e', 14);
  const qsizetype at = e.indexOf(u'e');
  // Drops the point, leaving bare digits with an implied point after the first: 1234.5 becomes
  // "12345" with exponent 3, and the last line puts the point back after four digits.
  QString digits = e.left(1) + e.mid(2, at - 2);
  const int exponent = e.mid(at + 1).toInt();
  while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
  QString out = AValue < 0 ? QStringLiteral("-") : QString();
  // 0.00001 (exponent -5) is still written out, 0.000001 becomes "1E-6", and 1E15 is the first
  // power of ten in exponent form.
  if (exponent < -5 || exponent >= 15) {
    out += digits.left(1);
    if (digits.size() > 1) out += u'.' + digits.mid(1);
    return out + u'E' + QString::number(exponent);
  }
  if (exponent < 0) return out + QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
  if (digits.size() <= exponent + 1) return out + digits + QString(exponent + 1 - digits.size(), u'0');
  return out + digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
}

bool IsValidColorValue(QStringView AText)
{
  if (AText.size() != 7 || AText[0] != u'#') return false;
  for (qsizetype i = 1; i < 7; ++i) {
    const char16_t u = AText[i].unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
  }
  return true;
}

QString SanitizeInputValue(const QString& AInputType, const QString& AValue, const QString& AMinText,
                           const QString& AMaxText, bool AMultiple)
{
  QString v = AValue;
  if (v.contains(u'\r') || v.contains(u'\n')) {
    v.remove(u'\r');
    v.remove(u'\n');
  }
  if (AInputType == u"email") v = SanitizeEmailValue(v, AMultiple);
  else if (AInputType == u"url") v = StripAsciiWhitespace(v);
  if (AInputType == u"color") return IsValidColorValue(v) ? v.toLower() : QStringLiteral("#000000");
  // Must come before the number-like test below, which also covers range: a range never becomes
  // empty but falls back to its midpoint. With limits 20 and 40, "abc" gives 30.
  if (AInputType == u"range") {
    double lo = 0, hi = 100, x;
    if (!ParseFloatingPointNumber(AMinText, lo)) lo = 0;
    if (!ParseFloatingPointNumber(AMaxText, hi)) hi = 100;
    // The minimum wins over a smaller maximum; with 10 and 4 every value becomes 10.
    if (hi < lo) hi = lo;
    if (!ParseFloatingPointNumber(v, x)) x = lo + (hi - lo) / 2;
    x = std::min(std::max(x, lo), hi);
    return FormatFormNumber(x);
  }
  if (IsNumberLikeInputType(AInputType)) {
    double x;
    // The number itself is thrown away: a valid text is kept as typed, so "1e2" stays "1e2".
    if (!ParseInputNumber(AInputType, v, x)) return QString();
  }
  return v;
}

bool IsValidEmailAddress(QStringView AText)
{
  const qsizetype at = AText.indexOf(u'@');
  if (at <= 0 || at == AText.size() - 1 || AText.indexOf(u'@', at + 1) >= 0) return false;
  static const QStringView kLocalExtra = u".!#$%&'*+/=?^_`{|}~-";
  for (qsizetype i = 0; i < at; ++i) {
    const QChar c = AText[i];
    if (!(IsAlpha(c) || IsDigit(c) || kLocalExtra.contains(c))) return false;
  }
  qsizetype start = at + 1;
  const qsizetype n = AText.size();
  for (;;) {
    qsizetype end = start;
    while (end < n && AText[end] != u'.') ++end;
    const qsizetype len = end - start;
    // The length test has to come first: after a trailing dot start equals n, and reading
    // AText[start] would run past the end. A single label, as in "a@b", is enough.
    if (len < 1 || len > 63 || AText[start] == u'-' || AText[end - 1] == u'-') return false;
    for (qsizetype i = start; i < end; ++i)
      if (!(IsAlpha(AText[i]) || IsDigit(AText[i]) || AText[i] == u'-')) return false;
    if (end == n) return true;
    start = end + 1;
  }
}

bool IsValidEmailValue(const QString& AValue, bool AMultiple)
{
  if (!AMultiple) return IsValidEmailAddress(AValue);
  if (AValue.isEmpty()) return false;
  qsizetype start = 0;
  for (;;) {
    const qsizetype comma = AValue.indexOf(u',', start);
    const qsizetype end = comma < 0 ? AValue.size() : comma;
    if (!IsValidEmailAddress(StripAsciiWhitespace(QStringView(AValue).mid(start, end - start)))) return false;
    if (comma < 0) return true;
    start = comma + 1;
  }
}

bool IsValidAbsoluteUrl(const QString& AText)
{
  const qsizetype colon = AText.indexOf(u':');
  if (colon < 1 || !IsAlpha(AText[0])) return false;
  for (qsizetype i = 1; i < colon; ++i) {
    const QChar c = AText[i];
    if (!(IsAlpha(c) || IsDigit(c) || c == u'+' || c == u'-' || c == u'.')) return false;
  }
  for (qsizetype i = colon + 1; i < AText.size(); ++i) {
    const char16_t u = AText[i].unicode();
    if (u <= 32 || u == 127) return false;
  }
  const QUrl url(AText, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme();
  // QUrl must have found the same scheme as the text before the first colon. Case is ignored
  // because QUrl lowers the scheme.
  if (scheme.compare(QStringView(AText).left(colon), Qt::CaseInsensitive) != 0) return false;
  if (!OneOf(scheme.toLower(), {u"http", u"https", u"ftp", u"ws", u"wss"})) return false;
  return !url.host().isEmpty();
}

bool HasStepMismatch(const QString& AInputType, const QString& AStepText, double AValue, double AStepBase)
{
  const QString stepText = AStepText.trimmed();
  if (stepText.compare(u"any", Qt::CaseInsensitive) == 0) return false;
  TStepRule rule;
  if (!StepRuleOf(AInputType, rule)) return false;
  double step = rule.DefaultStep;
  if (!stepText.isEmpty()) {
    double s;
    // An unreadable, zero or negative step falls back to the default of the type.
    if (ParseFloatingPointNumber(stepText, s) && s > 0) step = s;
  }
  step *= rule.Scale;
  if (!(step > 0) || !std::isfinite(step)) return false;
  const double q = std::fabs((AValue - AStepBase) / step);
  if (!std::isfinite(q)) return false;
  // Distance to the nearest whole step, from either side. A time of 00:01:30 with the default step
  // gives 90000 / 60000 = 1.5, so f is 0.5 and it mismatches.
  double f = q - std::floor(q);
  if (f > 0.5) f = 1 - f;
  // Binary fractions rarely divide evenly: 0.3 / 0.1 falls just under 3. The tolerance is
  // 0.0000001 and grows with q once q passes 100000.
  return f > std::max(0.0000001, q * 0.000000000001);
}

bool IsNumberLikeInputType(QStringView AType)
{
  return OneOf(AType, {u"number", u"range", u"date", u"month", u"week", u"time", u"datetime-local"});
}

bool IsTextLikeInputType(QStringView AType)
{
  return OneOf(AType, {u"text", u"search", u"tel", u"url", u"email", u"password"});
}

bool IsLengthCheckedInputType(QStringView AType) { return IsTextLikeInputType(AType) || AType == u"textarea"; }

bool IsReadOnlyApplicableInputType(QStringView AType)
{
  return OneOf(AType, {u"text", u"search", u"tel", u"url", u"email", u"password", u"date", u"month", u"week", u"time",
                       u"datetime-local", u"number", u"textarea"});
}

bool IsRequiredApplicableInputType(QStringView AType)
{
  // A list of exceptions, unlike the tests above: a type not named here, such as "checkbox" or
  // "file", does honour required.
  return !OneOf(AType, {u"hidden", u"range", u"color", u"submit", u"image", u"reset", u"button"});
}
