#pragma once
// Date-time values: days since 30 December 1899, 00:00, in a double; the fraction is the time
// of day. Before that day the whole part counts backwards while the fraction still counts
// forwards: -1.25 is 29 December 1899, 06:00. Values are UTC unless a caller says otherwise.
// Values beyond 3,000,000 days either way (past the year 9999), NaN and infinities are no date.
// Pure functions; any thread may call them; none raises.

#include <QDate>
#include <QDateTime>
#include <cstdint>

inline constexpr int64_t kFvMsPerDay = 86'400'000;

// Milliseconds since 30 December 1899, 00:00, on a straight line (so that offsets and
// fractions of a second can be added); 0 for a value that is no date.
int64_t FvDateTimeToLinearMs(double AValue) noexcept;
double FvDateTimeFromLinearMs(int64_t AMs) noexcept;

// The date-time of the given fields; false for an impossible combination (years 1 to 9999).
bool FvEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, double& AResult);

// The calendar day of a value, time of day dropped; an invalid QDate for a value that is no
// date or lies outside the years 1 to 9999.
QDate FvDateOf(double AValue);
// The whole-day value of a valid date; 0 for an invalid one.
double FvDaysOf(const QDate& ADate);

// Date-time values and Qt's date-times (both UTC). An invalid QDateTime gives 0; 0 and any
// value that is no date give the start of 30 December 1899.
double FvDateTimeFromQt(const QDateTime& AValue);
QDateTime FvDateTimeToQt(double AValue);
