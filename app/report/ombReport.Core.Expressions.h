#pragma once
// The one typed value of the report engine: data sources deliver fields as TzrValue and SQL
// parameters travel as TzrValue. Conversions use the report's fixed number and date format
// (decimal comma, dates "dd.mm.yyyy"), never the user's locale. Values are plain and may be used
// on any thread. Only the string-to-number and string-to-date conversions raise
// (EzrExpressionError).

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>

#include <cstdint>

FV_DECLARE_EXCEPTION(EzrExpressionError, Exception);

enum class TzrValueKind { vkNull, vkBool, vkInt, vkDecimal, vkFloat, vkString, vkDate };

// A fixed-point amount with four decimals: Scaled is the value times 10000.
struct TzrCurrency {
  int64_t Scaled = 0;
  friend bool operator==(const TzrCurrency&, const TzrCurrency&) = default;
};

// The nearest currency amount of a number (halves to the even neighbour); numbers beyond the
// range give the nearest end, NaN gives 0.
TzrCurrency ZrCurrencyOf(double AValue);

// The report's number and date format.
struct TzrFormatSettings {
  QChar DecimalSeparator = u',';
  QChar ThousandSeparator = u'.';
  QChar DateSeparator = u'.';
  QChar TimeSeparator = u':';
  QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
  QString LongDateFormat = QStringLiteral("dd.mm.yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString CurrencyString = QStringLiteral("€");
  int CurrencyDecimals = 2;
  int TwoDigitYearCenturyWindow = 50;
};

// A copy of the shared format.
TzrFormatSettings ZrReportFormatSettings();

struct TzrValue {
  TzrValueKind Kind = TzrValueKind::vkNull;
  bool B = false;
  int64_t I = 0;
  TzrCurrency D;
  double F = 0;
  QString S;
  double T = 0;  // days since 30 December 1899; the fraction is the time of day

  static TzrValue Null() { return {}; }
  static TzrValue FromBool(bool AValue);
  static TzrValue FromInt(int64_t AValue);
  static TzrValue FromDecimal(TzrCurrency AValue);
  static TzrValue FromFloat(double AValue);
  static TzrValue FromString(const QString& AValue);
  static TzrValue FromDate(double AValue);

  bool IsNull() const { return Kind == TzrValueKind::vkNull; }
  bool IsNumeric() const
  {
    return Kind == TzrValueKind::vkInt || Kind == TzrValueKind::vkDecimal || Kind == TzrValueKind::vkFloat;
  }

  bool AsBool() const;
  int64_t AsInt() const;
  double AsFloat() const;
  TzrCurrency AsDecimal() const;
  double AsDate() const;
  QString AsText() const;
};

// The shortest general form of a number with at most 15 significant digits and the given
// decimal separator; scientific below 0.00001 and from 10^15 on ("1,5E-7", "1E20").
QString ZrGeneralNumberText(double AValue, QChar ADecimalSeparator);

// Reading texts the way the values do; false (AResult unchanged) when the text does not read.
// A number: the first comma read as the decimal point, optional sign and exponent, no group
// separators, blanks around ignored.
bool ZrTryTextToFloat(const QString& AText, double& AResult);
// A currency amount, read digit by digit (digits past the fourth decimal rounded, halves to
// even); false also beyond the range.
bool ZrTryTextToCurrency(const QString& AText, TzrCurrency& AResult);
// A date "d.m.yyyy" (one or two digits for day and month, two-digit years through the century
// window) or an ISO 8601 date or date-time (an offset converted to UTC).
bool ZrTryTextToDate(const QString& AText, double& AResult);
// Only the "d.m.yyyy" form of ZrTryTextToDate.
bool ZrTryReportDate(const QString& AText, double& AResult);
