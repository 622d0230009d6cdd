/*
 * Converts between day-number values, calendar dates and QDateTime. The fraction of a value is a
 * time of day counted forward even when the value is negative, so arithmetic goes through linear
 * milliseconds, which Split divides into day and time.
 */
#include "platform/rtl/FvRtl.DateTime.h"

#include <QTime>
#include <cmath>

namespace {

// Beyond the year 9999 (about 2.96 million days) a value is no date.
constexpr double kMaxDays = 3'000'000.0;

// Julian day of 30 December 1899, day 0 of the values.
constexpr int64_t kJulianDayOfZero = 2415019;

bool IsDate(double AValue) { return std::isfinite(AValue) && std::fabs(AValue) < kMaxDays; }

// Whole days and milliseconds into the day of a linear value.
void Split(int64_t ALinear, int64_t& ADays, int64_t& AMs)
{
  ADays = ALinear / kFvMsPerDay;
  AMs = ALinear % kFvMsPerDay;
  // Division truncates toward zero, so a negative remainder borrows a day: minus 18 hours becomes
  // day -1 and 6 hours.
  if (AMs < 0) {
    AMs += kFvMsPerDay;
    --ADays;
  }
}

}  // namespace

int64_t FvDateTimeToLinearMs(double AValue) noexcept
{
  if (!IsDate(AValue)) return 0;
  const double whole = std::trunc(AValue);
  // The fraction counts without its sign: -1.25 is day -1 at 06:00, hence minus 18 hours.
  const int64_t ms = std::llround(std::fabs(AValue - whole) * double(kFvMsPerDay));
  return int64_t(whole) * kFvMsPerDay + ms;
}

double FvDateTimeFromLinearMs(int64_t AMs) noexcept
{
  int64_t days = 0, rest = 0;
  Split(AMs, days, rest);
  const double time = double(rest) / double(kFvMsPerDay);
  // Subtracting the time restores that form: day -1 with 6 hours gives -1.25.
  return days >= 0 ? double(days) + time : double(days) - time;
}

bool FvEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, double& AResult)
{
  if (AYear < 1 || AYear > 9999 || AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 ||
      ASecond > 59)
    return false;
  // QDate refuses days the month lacks, such as 30 February; AResult then stays untouched.
  const QDate d(AYear, AMonth, ADay);
  if (!d.isValid()) return false;
  const int64_t ms = (int64_t(AHour) * 3600 + AMinute * 60 + ASecond) * 1000;
  AResult = FvDateTimeFromLinearMs(int64_t(FvDaysOf(d)) * kFvMsPerDay + ms);
  return true;
}

QDate FvDateOf(double AValue)
{
  if (!IsDate(AValue)) return QDate();
  int64_t days = 0, ms = 0;
  Split(FvDateTimeToLinearMs(AValue), days, ms);
  const QDate d = QDate::fromJulianDay(kJulianDayOfZero + days);
  // kMaxDays lies slightly beyond the year 9999, so the year is checked as well.
  return d.isValid() && d.year() >= 1 && d.year() <= 9999 ? d : QDate();
}

double FvDaysOf(const QDate& ADate)
{
  return ADate.isValid() ? double(ADate.toJulianDay() - kJulianDayOfZero) : 0;
}

double FvDateTimeFromQt(const QDateTime& AValue)
{
  if (!AValue.isValid()) return 0;
  const QDateTime utc = AValue.toUTC();
  return FvDateTimeFromLinearMs(int64_t(FvDaysOf(utc.date())) * kFvMsPerDay + utc.time().msecsSinceStartOfDay());
}

QDateTime FvDateTimeToQt(double AValue)
{
  int64_t days = 0, ms = 0;
  Split(FvDateTimeToLinearMs(AValue), days, ms);
  return QDateTime(QDate::fromJulianDay(kJulianDayOfZero + days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}
