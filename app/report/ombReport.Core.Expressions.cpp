/*
 * Holds typed report values and converts them between null, bool, integer, fixed-point decimal,
 * float, text and date, with numbers and dates read and written in German notation. A TzrValue is
 * tagged with its kind by a From method, and the As methods switch on that tag. Text goes through
 * the ZrTry parsers, which report failure by returning false; the As methods turn that into
 * EzrExpressionError. Numbers too large for the 64-bit target are clamped, but decimal text out of
 * range is refused. The format settings are a constant built on first use.
 */
#include "app/report/ombReport.Core.Expressions.h"

#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Decimals are held as whole ten-thousandths, so 1,05 has Scaled 10500.
constexpr int64_t kScale = 10000;

// Casting a double outside the int64_t range is undefined, so the limits are tested before the
// cast. NaN becomes 0.
int64_t Saturate(double AValue)
{
  if (std::isnan(AValue)) return 0;
  // The literal rounds to 2^63 as a double, one above the largest int64_t, so the test must be >=
  // and not >.
  if (AValue >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (AValue <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(AValue);
}

const QRegularExpression& NumberPattern()
{
  static const QRegularExpression pattern(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$)"));
  return pattern;
}

// The text with its first comma as the decimal point and blanks around removed, split into
// sign, integer digits, fraction digits and exponent; false when it is no number.
bool SplitNumber(const QString& AText, bool& ANegative, QString& ADigits, int64_t& AExponent)
{
  QString text = AText.trimmed();
  const qsizetype comma = text.indexOf(u',');
  if (comma >= 0) text[comma] = u'.';
  const QRegularExpressionMatch m = NumberPattern().match(text);
  // Each part of the pattern is optional, so an empty text, a lone sign or a lone comma would
  // match; at least one digit is required here.
  if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0)) return false;
  ANegative = m.captured(1) == u"-";
  ADigits = m.captured(2) + m.captured(3);
  // Each fraction digit lowers the exponent by one: "-12,50e1" gives digits 1250 and exponent -2 +
  // 1 = -1, that is 125 with the sign kept apart.
  AExponent = -int64_t(m.capturedLength(3));
  if (m.capturedLength(4) > 0) {
    bool ok = false;
    const qlonglong e = m.captured(4).toLongLong(&ok);
    // Beyond this no digit count can bring the number back into any range.
    if (!ok || e > 100000) AExponent += 100000;
    else if (e < -100000) AExponent -= 100000;
    else AExponent += e;
  }
  return true;
}

QString NotANumber(const QString& AText)
{
  return FvFormat("\"%s\" ist keine Zahl.", {AText});
}

}  // namespace

// Writes up to 15 significant digits without trailing zeros. Exponents from -5 to 14 give plain
// notation, others the E form: 1234.5 has digits 12345 and exponent 3 and becomes 1234,5 with a
// comma separator, while 0.00000015 becomes 1,5E-7.
QString ZrGeneralNumberText(double AValue, QChar ADecimalSeparator)
{
  if (std::isnan(AValue)) return QStringLiteral("NAN");
  if (std::isinf(AValue)) return AValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (AValue == 0) return QStringLiteral("0");
  char buffer[64];
  // Rounding happens here, before the exponent is read, so 999999999999999.9 already counts as
  // 1E15 when the notation is chosen.
  std::snprintf(buffer, sizeof buffer, "%.14e", AValue);
  const QString text = QString::fromLatin1(buffer);
  const bool negative = text.startsWith(u'-');
  const qsizetype e = text.indexOf(u'e');
  QString digits = text.mid(negative ? 1 : 0, e - (negative ? 1 : 0)).remove(u'.');
  const int exponent = text.mid(e + 1).toInt();
  while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
  QString out;
  if (exponent < -5 || exponent >= 15) {
    out = digits.left(1);
    if (digits.size() > 1) out += ADecimalSeparator + digits.mid(1);
    out += u'E' + QString::number(exponent);
  } else if (exponent < 0) {
    out = u'0' + QString(ADecimalSeparator) + QString(-exponent - 1, u'0') + digits;
  } else {
    // Digits that end before the units place are filled up with zeros: digits 12 with exponent 3
    // give 1200.
    if (digits.size() <= exponent + 1) out = digits + QString(exponent + 1 - digits.size(), u'0');
    else out = digits.left(exponent + 1) + ADecimalSeparator + digits.mid(exponent + 1);
  }
  return negative ? u'-' + out : out;
}

namespace {

QString DecimalText(TzrCurrency AValue)
{
  const bool negative = AValue.Scaled < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
  // counterpart does not fit the signed type.
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(AValue.Scaled) : uint64_t(AValue.Scaled);
  QString out = QString::number(magnitude / kScale);
  // The padding to four places keeps leading zeros of the fraction: 10500 leaves 500, written as
  // 0500 and then cut to 05, giving 1,05 and not 1,5.
  QString fraction = QStringLiteral("%1").arg(magnitude % kScale, 4, 10, QChar(u'0'));
  while (fraction.endsWith(u'0')) fraction.chop(1);
  if (!fraction.isEmpty()) out += u',' + fraction;
  return negative ? u'-' + out : out;
}

QString DateText(double AValue)
{
  const QDateTime at = FvDateTimeToQt(AValue);
  const double whole = std::trunc(AValue);
  if (AValue != whole) {
    // A fraction with whole part 0 is shown as a time alone; exactly 0 has no fraction and is
    // shown as a date.
    if (whole == 0) return at.toString(QStringLiteral("HH:mm"));
    return at.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  }
  return at.toString(QStringLiteral("dd.MM.yyyy"));
}

// Places a two-digit year in the hundred years that start window years before today. With a window
// of 50 in 2025 the base is 1975: 80 becomes 1980, and 30 first becomes 1930, then 2030. A window
// of 0 or less skips that shift.
int CenturyYear(int ATwoDigits)
{
  const int window = ZrReportFormatSettings().TwoDigitYearCenturyWindow;
  const int base = QDate::currentDate().year() - window;
  int year = ATwoDigits + base / 100 * 100;
  if (window > 0 && year < base) year += 100;
  return year;
}

}  // namespace

// Ties are judged on the double product, whereas ZrTryTextToCurrency rounds by the written digits.
TzrCurrency ZrCurrencyOf(double AValue) { return TzrCurrency{Saturate(FvRoundHalfEven(AValue * kScale))}; }

TzrFormatSettings ZrReportFormatSettings()
{
  static const TzrFormatSettings settings;
  return settings;
}

// Like the other From methods, sets the tag and the one field that belongs to it; the remaining
// fields keep their defaults and must not be read for this kind.
TzrValue TzrValue::FromBool(bool AValue)
{
  TzrValue v;
  v.Kind = TzrValueKind::vkBool;
  v.B = AValue;
  return v;
}

TzrValue TzrValue::FromInt(int64_t AValue)
{
  TzrValue v;
  v.Kind = TzrValueKind::vkInt;
  v.I = AValue;
  return v;
}

TzrValue TzrValue::FromDecimal(TzrCurrency AValue)
{
  TzrValue v;
  v.Kind = TzrValueKind::vkDecimal;
  v.D = AValue;
  return v;
}

TzrValue TzrValue::FromFloat(double AValue)
{
  TzrValue v;
  v.Kind = TzrValueKind::vkFloat;
  v.F = AValue;
  return v;
}

TzrValue TzrValue::FromString(const QString& AValue)
{
  TzrValue v;
  v.Kind = TzrValueKind::vkString;
  v.S = AValue;
  return v;
}

TzrValue TzrValue::FromDate(double AValue)
{
  TzrValue v;
  v.Kind = TzrValueKind::vkDate;
  v.T = AValue;
  return v;
}

bool TzrValue::AsBool() const
{
  switch (Kind) {
    case TzrValueKind::vkBool: return B;
    case TzrValueKind::vkInt: return I != 0;
    case TzrValueKind::vkDecimal: return D.Scaled != 0;
    case TzrValueKind::vkFloat: return F != 0;  // NaN is true
    // Only "true" in any case and exactly "1" count, without trimming, so the "Ja" that AsText
    // writes for true reads back as false.
    case TzrValueKind::vkString: return S.compare(u"true", Qt::CaseInsensitive) == 0 || S == u"1";
    case TzrValueKind::vkNull:
    case TzrValueKind::vkDate: return false;
  }
  return false;
}

int64_t TzrValue::AsInt() const
{
  switch (Kind) {
    case TzrValueKind::vkBool: return B ? 1 : 0;
    case TzrValueKind::vkInt: return I;
    // Integer division cuts toward zero, so -1,5 gives -1, matching the trunc used for floats.
    case TzrValueKind::vkDecimal: return D.Scaled / kScale;
    case TzrValueKind::vkFloat: return Saturate(std::trunc(F));
    // Goes through double, so integers beyond 2^53 may lose their last digits, and text that is no
    // number raises EzrExpressionError.
    case TzrValueKind::vkString: return Saturate(std::trunc(AsFloat()));
    case TzrValueKind::vkDate: return Saturate(std::trunc(T));
    case TzrValueKind::vkNull: return 0;
  }
  return 0;
}

double TzrValue::AsFloat() const
{
  switch (Kind) {
    case TzrValueKind::vkBool: return B ? 1 : 0;
    case TzrValueKind::vkInt: return double(I);
    case TzrValueKind::vkDecimal: return double(D.Scaled) / kScale;
    case TzrValueKind::vkFloat: return F;
    case TzrValueKind::vkString: {
      double result = 0;
      // An empty text also raises, while a null value counts as 0.
      if (!ZrTryTextToFloat(S, result)) throw EzrExpressionError(NotANumber(S));
      return result;
    }
    case TzrValueKind::vkDate: return T;
    case TzrValueKind::vkNull: return 0;
  }
  return 0;
}

TzrCurrency TzrValue::AsDecimal() const
{
  switch (Kind) {
    case TzrValueKind::vkBool: return TzrCurrency{B ? kScale : 0};
    case TzrValueKind::vkInt: {
      int64_t scaled = 0;
      if (FvTryMul(I, kScale, scaled)) return TzrCurrency{scaled};
      // An integer above 922337203685477 does not fit once scaled and is clamped to the limit on
      // its side.
      return TzrCurrency{I < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max()};
    }
    case TzrValueKind::vkDecimal: return D;
    case TzrValueKind::vkFloat: return ZrCurrencyOf(F);
    case TzrValueKind::vkString: {
      TzrCurrency result;
      if (!ZrTryTextToCurrency(S, result)) throw EzrExpressionError(NotANumber(S));
      return result;
    }
    case TzrValueKind::vkNull:
    // Dates give zero here, although AsInt and AsFloat return their day number.
    case TzrValueKind::vkDate: return {};
  }
  return {};
}

double TzrValue::AsDate() const
{
  switch (Kind) {
    case TzrValueKind::vkString: {
      double result = 0;
      if (!ZrTryTextToDate(S, result)) throw EzrExpressionError(FvFormat("\"%s\" ist kein Datum.", {S}));
      return result;
    }
    case TzrValueKind::vkDate: return T;
    // Numbers are taken as day numbers; null becomes 0.
    default: return AsFloat();
  }
}

QString TzrValue::AsText() const
{
  switch (Kind) {
    case TzrValueKind::vkNull: return {};
    case TzrValueKind::vkBool: return B ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case TzrValueKind::vkInt: return QString::number(I);
    case TzrValueKind::vkDecimal: return DecimalText(D);
    case TzrValueKind::vkFloat: return ZrGeneralNumberText(F, u',');
    case TzrValueKind::vkString: return S;
    case TzrValueKind::vkDate: return DateText(T);
  }
  return {};
}

bool ZrTryTextToFloat(const QString& AText, double& AResult)
{
  bool negative = false;
  QString digits;
  int64_t exponent = 0;
  if (!SplitNumber(AText, negative, digits, exponent)) return false;
  QString text = AText.trimmed();
  const qsizetype comma = text.indexOf(u',');
  if (comma >= 0) text[comma] = u'.';
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return false;
  AResult = value;
  return true;
}

// Works on the decimal digits, without a detour through double, so ties are exact. "1,23455" has
// shift -1: 12345 is kept, the dropped 5 is a tie, and the odd 12345 goes up to 12346. "1,23445"
// stays at 12344.
bool ZrTryTextToCurrency(const QString& AText, TzrCurrency& AResult)
{
  bool negative = false;
  QString digits;
  int64_t exponent = 0;
  if (!SplitNumber(AText, negative, digits, exponent)) return false;
  while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
  const int64_t shift = exponent + 4;  // digits × 10^shift is the scaled value
  __int128 whole = 0;
  constexpr __int128 kLimit = __int128(1) << 64;
  qsizetype keep = digits.size() + std::min<int64_t>(shift, 0);
  if (keep < 0) keep = 0;
  for (qsizetype i = 0; i < keep; ++i) {
    whole = whole * 10 + (digits[i].unicode() - u'0');
    // Stopping just past 2^64 keeps the 128-bit value from overflowing however long the text is;
    // such a number is out of range anyway.
    if (whole > kLimit) return false;
  }
  for (int64_t i = 0; i < shift; ++i) {
    // Zero never reaches the limit, so without this a text like "0e100000" would run through the
    // whole shift.
    if (whole == 0) break;
    whole *= 10;
    if (whole > kLimit) return false;
  }
  // The dropped digits decide the rounding: above half up, below down, exactly half to even.
  if (keep < digits.size()) {
    // For "0,000005" the shift is -2 but only one digit exists, so one zero is missing: the
    // dropped part is 0.05 of a unit and rounds down, although its first written digit is 5.
    const qsizetype missing = -std::min<int64_t>(shift, 0) - (digits.size() - keep);  // leading zeros not written
    const QString rest = digits.mid(keep);
    int compare = -1;
    if (missing <= 0) {
      const int first = rest[0].unicode() - u'0';
      const bool tailZero = rest.mid(1).count(u'0') == rest.size() - 1;
      compare = first > 5 ? 1 : first < 5 ? -1 : tailZero ? 0 : 1;
    }
    if (compare > 0 || (compare == 0 && (whole & 1) != 0)) ++whole;
  }
  const __int128 signedValue = negative ? -whole : whole;
  // Checked after the sign is applied, because the negative range reaches one unit further than
  // the positive one.
  if (signedValue > std::numeric_limits<int64_t>::max() || signedValue < std::numeric_limits<int64_t>::min())
    return false;
  AResult = TzrCurrency{int64_t(signedValue)};
  return true;
}

bool ZrTryReportDate(const QString& AText, double& AResult)
{
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{1,4})\s*$)"));
  const QRegularExpressionMatch m = pattern.match(AText);
  if (!m.hasMatch()) return false;
  int year = m.captured(3).toInt();
  // Only years of one or two digits are moved into a century; "5.3.024" means the year 24.
  if (m.capturedLength(3) <= 2) year = CenturyYear(year);
  const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
  if (!date.isValid() || year < 1) return false;
  AResult = FvDaysOf(date);
  return true;
}

bool ZrTryTextToDate(const QString& AText, double& AResult)
{
  if (ZrTryReportDate(AText, AResult)) return true;
  const QString text = AText.trimmed();
  const QDate date = QDate::fromString(text, Qt::ISODate);
  // The length check sends a longer text with a time part on to the date and time parse below, so
  // that its time is not dropped.
  if (date.isValid() && text.size() == 10) {
    AResult = FvDaysOf(date);
    return true;
  }
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  // The T is required, so a blank between date and time is refused.
  if (!at.isValid() || !text.contains(u'T')) return false;
  // Without an offset the fields stand as they are; with one they are brought to UTC.
  if (at.timeSpec() == Qt::LocalTime) at = QDateTime(at.date(), at.time(), Qt::UTC);
  else at = at.toUTC();
  // "2024-03-05T10:00+02:00" is stored as 08:00, the same text without offset as 10:00.
  AResult = FvDateTimeFromQt(at);
  return true;
}
