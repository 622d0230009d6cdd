/*
 * Pins down the number conversions: rounding of halves to the even neighbour, checked conversion
 * from double to integer, narrowing between integer types and arithmetic that notices overflow.
 * The FvTry forms answer false when a result does not fit, while FvToInt and FvNarrow raise the
 * exception class given as their template argument.
 */
#include "platform/rtl/FvRtl.Math.h"

#include <gtest/gtest.h>

#include <limits>

struct TRoundCase { const char* Name; double Input; double Expected; };
class FvRoundTest : public testing::TestWithParam<TRoundCase> {};

// Large is 2^52 + 1, where neighbouring doubles are 1 apart: adding 0.5 would already round to
// 2^52 + 2, so adding and then flooring would change the value.
const TRoundCase kRoundCases[] = {
  {"HalfDownToEven", 2.5, 2.0},   {"HalfUpToEven", 3.5, 4.0},
  {"NegHalf", -2.5, -2.0},        {"NegHalfOdd", -3.5, -4.0},
  {"BelowHalf", 2.4999, 2.0},     {"AboveHalf", 2.5001, 3.0},
  {"Zero", 0.0, 0.0},             {"Integral", 7.0, 7.0},
  {"HalfZero", 0.5, 0.0},         {"Large", 4503599627370497.0, 4503599627370497.0},
};
TEST_P(FvRoundTest, HalfToEven) { EXPECT_EQ(FvRoundHalfEven(GetParam().Input), GetParam().Expected); }
INSTANTIATE_TEST_SUITE_P(Rtl, FvRoundTest, testing::ValuesIn(kRoundCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvCheckedConvert, RejectsNanInfAndOutOfRange)
{
  int32_t i32 = 0;
  EXPECT_FALSE(FvTryToInt(std::numeric_limits<double>::quiet_NaN(), i32));
  EXPECT_FALSE(FvTryToInt(std::numeric_limits<double>::infinity(), i32));
  EXPECT_FALSE(FvTryToInt(2147483648.0, i32));
  EXPECT_TRUE(FvTryToInt(2147483647.0, i32));
  EXPECT_EQ(i32, 2147483647);
  EXPECT_TRUE(FvTryToInt(-2147483648.0, i32));
  EXPECT_EQ(i32, INT32_MIN);
  EXPECT_FALSE(FvTryToInt(-2147483649.0, i32));

  int64_t i64 = 0;
  // 2^63 has an exact double but INT64_MAX has none and converts to 2^63 as well, so the upper
  // bound must be exclusive.
  EXPECT_FALSE(FvTryToInt(9223372036854775808.0, i64));
  EXPECT_TRUE(FvTryToInt(-9223372036854775808.0, i64));
  EXPECT_TRUE(FvTryToInt(2.5, i64, true));
  EXPECT_EQ(i64, 2);
  // Without the third argument the fraction is cut towards zero; flooring or rounding would give
  // -3.
  EXPECT_TRUE(FvTryToInt(-2.7, i64));
  EXPECT_EQ(i64, -2);
}

FV_DECLARE_EXCEPTION(ETestError, Exception);

TEST(FvCheckedConvert, RaisesCallersErrorClass)
{
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_THROW((FvToInt<int32_t, ETestError>(1e300, QStringLiteral("zu groß"))), ETestError);
  EXPECT_THROW((FvNarrow<int32_t, ETestError>(int64_t(1) << 40, QStringLiteral("zu groß"))), ETestError);
  EXPECT_EQ((FvNarrow<uint8_t, ETestError>(255, QStringLiteral("x"))), 255);
  try {
    FvToInt<int16_t, ETestError>(1e9, QStringLiteral("Zahl zu groß"));
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.ClassName(), "ETestError");
    EXPECT_EQ(E.Message(), QStringLiteral("Zahl zu groß"));
    EXPECT_STREQ(E.what(), "Zahl zu groß");
  }
}

TEST(FvCheckedConvert, OverflowArithmetic)
{
  int64_t r = 0;
  EXPECT_FALSE(FvTryAdd(INT64_MAX, 1, r));
  EXPECT_FALSE(FvTryMul(INT64_MAX / 2, 3, r));
  EXPECT_TRUE(FvTryMul(-3, 4, r));
  EXPECT_EQ(r, -12);
}
