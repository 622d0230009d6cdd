/*
 * Checks the conversions between calendar fields, Qt dates and a day count held in a double, whose
 * day 0 is 30 December 1899. A table takes each case through encoding, decoding and back again.
 * Single tests then cover impossible fields, values outside the years 1 to 9999 and the step
 * across day 0, where the whole part carries the sign but the fraction counts forwards.
 */
#include "platform/rtl/FvRtl.DateTime.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TDateCase {
  const char* Name;
  int Year, Month, Day, Hour, Minute, Second;
  double Value;
};

class FvDateTimeTest : public testing::TestWithParam<TDateCase> {};

TEST_P(FvDateTimeTest, EncodesAndDecodes)
{
  const TDateCase& c = GetParam();
  double v = 0;
  ASSERT_TRUE(FvEncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, v));
  EXPECT_DOUBLE_EQ(v, c.Value);
  EXPECT_EQ(FvDateOf(v), QDate(c.Year, c.Month, c.Day));
  const QDateTime t = FvDateTimeToQt(v);
  EXPECT_EQ(t, QDateTime(QDate(c.Year, c.Month, c.Day), QTime(c.Hour, c.Minute, c.Second), Qt::UTC));
  EXPECT_DOUBLE_EQ(FvDateTimeFromQt(t), v);
  // FvDaysOf gets a date without a time, so only midnight rows can equal it.
  if (c.Hour == 0 && c.Minute == 0 && c.Second == 0) {
    EXPECT_DOUBLE_EQ(FvDaysOf(QDate(c.Year, c.Month, c.Day)), v);
  }
}

INSTANTIATE_TEST_SUITE_P(Rtl, FvDateTimeTest,
                         testing::Values(TDateCase{"DayZero", 1899, 12, 30, 0, 0, 0, 0},
                                         TDateCase{"NextDayNoon", 1899, 12, 31, 12, 0, 0, 1.5},
                                         // Before day 0 the fraction still counts forwards.
                                         TDateCase{"DayBeforeMorning", 1899, 12, 29, 6, 0, 0, -1.25},
                                         TDateCase{"LeapDay2024", 2024, 2, 29, 0, 0, 0, 45351},
                                         TDateCase{"FirstYear", 1, 1, 1, 0, 0, 0, -693593},
                                         TDateCase{"LastYear", 9999, 12, 31, 0, 0, 0, 2958465}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvDateTime, ImpossibleFieldsAreRejected)
{
  // 7 is a marker: it must survive all four calls, since a rejected date leaves the output alone.
  double v = 7;
  EXPECT_FALSE(FvEncodeDateTime(2023, 2, 29, 0, 0, 0, v));
  EXPECT_FALSE(FvEncodeDateTime(0, 1, 1, 0, 0, 0, v));
  EXPECT_FALSE(FvEncodeDateTime(10000, 1, 1, 0, 0, 0, v));
  EXPECT_FALSE(FvEncodeDateTime(2024, 1, 1, 24, 0, 0, v));
  EXPECT_EQ(v, 7);
}

TEST(FvDateTime, ValuesThatAreNoDate)
{
  // The two last values lie outside the table's limits of -693593 and 2958465, the upper one by a
  // single day.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300,
                     -3'000'000.0, 2958466.0 /* 10000-01-01 */}) {
    EXPECT_FALSE(FvDateOf(bad).isValid()) << bad;
  }
  // These conversions have no failure result; NaN, out-of-range and invalid input give 0, which is
  // day 0 itself.
  EXPECT_EQ(FvDateTimeToLinearMs(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(FvDateTimeToQt(1e300), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(FvDateTimeFromQt(QDateTime()), 0);
  EXPECT_EQ(FvDaysOf(QDate()), 0);
}

TEST(FvDateTime, LinearMillisecondsCrossDayZero)
{
  // 1 ms before day 0 is the last millisecond of the day before.
  const double v = FvDateTimeFromLinearMs(-1);
  // The double is close to -2: whole day -1 with a fraction of nearly one counted forwards.
  EXPECT_EQ(FvDateTimeToQt(v), QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59, 999), Qt::UTC));
  EXPECT_EQ(FvDateTimeToLinearMs(v), -1);
  // 29 December 1899, 06:00 lies three quarters of a day before day 0.
  EXPECT_EQ(FvDateTimeToLinearMs(-1.25), -kFvMsPerDay * 3 / 4);
}

}  // namespace
