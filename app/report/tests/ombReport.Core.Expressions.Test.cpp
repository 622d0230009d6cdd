/*
 * Checks how a TzrValue turns into text, number, date and truth value, mostly through tables of
 * cases that one parameterised test body runs row by row. Each row builds its value with a From...
 * maker and compares what the As... conversions return. Texts come out in the German report
 * format, with decimal comma and dd.mm.yyyy, while reading also takes a decimal point and ISO
 * dates. Conversions that cannot succeed raise EzrExpressionError with a German message. The tests
 * share no state, so they can run in any order.
 */
#include "app/report/ombReport.Core.Expressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The scaled integer counts ten-thousandths: Cur(15000) is 1.5 and Cur(1) is 0.0001.
TzrCurrency Cur(int64_t AScaled) { return TzrCurrency{AScaled}; }

struct TTextCase {
  // Becomes the end of the test's name, so it must be unique within its table and use ASCII
  // letters, digits or underscores, as GoogleTest requires.
  const char* Name;
  TzrValue Value;
  const char* Text;
};

class ValueText : public testing::TestWithParam<TTextCase> {};

TEST_P(ValueText, AsTextInTheReportFormat) { EXPECT_EQ(GetParam().Value.AsText(), QString::fromUtf8(GetParam().Text)); }

// Floats are written with at most 15 significant digits, which is why 0.1 + 0.2 gives "0,3" and
// not its binary tail. Dates are day counts with the time as fraction: 45000.75 is 15.03.2023 plus
// three quarters of a day, 18:00, and a value below one day prints the time alone. The lowest
// int64 has no positive counterpart, so formatting must not simply negate it.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ValueText,
    testing::Values(TTextCase{"Null", TzrValue::Null(), ""}, TTextCase{"True", TzrValue::FromBool(true), "Ja"},
                    TTextCase{"False", TzrValue::FromBool(false), "Nein"},
                    TTextCase{"NegativeInt", TzrValue::FromInt(-12), "-12"},
                    TTextCase{"FloatComma", TzrValue::FromFloat(2.5), "2,5"},
                    TTextCase{"FloatFifteenDigits", TzrValue::FromFloat(0.1 + 0.2), "0,3"},
                    TTextCase{"FloatThird", TzrValue::FromFloat(1.0 / 3), "0,333333333333333"},
                    TTextCase{"FloatBig", TzrValue::FromFloat(1e20), "1E20"},
                    TTextCase{"FloatTiny", TzrValue::FromFloat(-1.5e-7), "-1,5E-7"},
                    TTextCase{"FloatSmallFixed", TzrValue::FromFloat(0.00001), "0,00001"},
                    TTextCase{"FloatWhole", TzrValue::FromFloat(123456789012345.0), "123456789012345"},
                    TTextCase{"FloatNaN", TzrValue::FromFloat(std::nan("")), "NAN"},
                    TTextCase{"DecimalWhole", TzrValue::FromDecimal(Cur(30000)), "3"},
                    TTextCase{"DecimalFraction", TzrValue::FromDecimal(Cur(-12345)), "-1,2345"},
                    TTextCase{"DecimalTrailingZeros", TzrValue::FromDecimal(Cur(15000)), "1,5"},
                    TTextCase{"DecimalLowest", TzrValue::FromDecimal(Cur(std::numeric_limits<int64_t>::min())),
                              "-922337203685477,5808"},
                    TTextCase{"DateOnly", TzrValue::FromDate(45000), "15.03.2023"},
                    TTextCase{"DateAndTime", TzrValue::FromDate(45000.75), "15.03.2023 18:00"},
                    TTextCase{"PureTime", TzrValue::FromDate(0.5), "12:00"},
                    TTextCase{"StringAsIs", TzrValue::FromString(" x "), " x "}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TNumberCase {
  const char* Name;
  TzrValue Value;
  double Float;
  int64_t Int;
  int64_t DecimalScaled;
};

class ValueNumbers : public testing::TestWithParam<TNumberCase> {};

TEST_P(ValueNumbers, FloatIntAndDecimal)
{
  const TNumberCase& c = GetParam();
  // Allows a few units in the last place, because the expected literals are themselves rounded to
  // double.
  EXPECT_DOUBLE_EQ(c.Value.AsFloat(), c.Float);
  EXPECT_EQ(c.Value.AsInt(), c.Int);
  EXPECT_EQ(c.Value.AsDecimal().Scaled, c.DecimalScaled);
}

// Integers are cut towards zero (-1.7 gives -1), whereas decimals round half to even at the fourth
// place: 0,00005 is 0.5 units and becomes 0, 0,00015 is 1.5 units and becomes 2, and 0,000051 is
// 0.51 units and becomes 1. A date has a float and an integer value but yields decimal 0. The
// largest int64 times 10000 would overflow, so the decimal stops at the limit.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ValueNumbers,
    testing::Values(TNumberCase{"GermanComma", TzrValue::FromString("1,5"), 1.5, 1, 15000},
                    TNumberCase{"Point", TzrValue::FromString("1.5"), 1.5, 1, 15000},
                    TNumberCase{"CommaTruncates", TzrValue::FromString("7,9"), 7.9, 7, 79000},
                    TNumberCase{"BlanksAndExponent", TzrValue::FromString("  -2,5e2 "), -250, -250, -2500000},
                    TNumberCase{"FifthDecimalHalfToEven", TzrValue::FromString("0,00005"), 0.00005, 0, 0},
                    TNumberCase{"FifthDecimalAboveHalf", TzrValue::FromString("0,000051"), 0.000051, 0, 1},
                    TNumberCase{"OddHalfUp", TzrValue::FromString("0,00015"), 0.00015, 0, 2},
                    TNumberCase{"NegativeFloat", TzrValue::FromFloat(-1.7), -1.7, -1, -17000},
                    TNumberCase{"NegativeDecimal", TzrValue::FromDecimal(Cur(-19900)), -1.99, -1, -19900},
                    TNumberCase{"Bool", TzrValue::FromBool(true), 1, 1, 10000},
                    TNumberCase{"DateHasNoDecimal", TzrValue::FromDate(45000), 45000, 45000, 0},
                    TNumberCase{"Null", TzrValue::Null(), 0, 0, 0},
                    TNumberCase{"HugeIntSaturatesAsDecimal", TzrValue::FromInt(std::numeric_limits<int64_t>::max()),
                                9.223372036854775807e18, std::numeric_limits<int64_t>::max(),
                                std::numeric_limits<int64_t>::max()}),
    [](const auto& I) { return std::string(I.param.Name); });

// NaN never equals itself, so it has no row above.
TEST(Expressions, NaNFloatIsTrueAndZeroAsIntegerAndDecimal)
{
  const TzrValue nan = TzrValue::FromFloat(std::nan(""));
  EXPECT_TRUE(std::isnan(nan.AsFloat()));
  // NaN counts as true because it is not zero, although its integer form is 0.
  EXPECT_TRUE(nan.AsBool());
  EXPECT_EQ(nan.AsInt(), 0);
  EXPECT_EQ(nan.AsDecimal().Scaled, 0);
}

struct TFailCase {
  const char* Name;
  const char* Text;
  // Holds the conversion to try, so that one test body serves rows for numbers and dates alike.
  std::function<void(const TzrValue&)> Conversion;
  const char* Message;
};

class ValueFailures : public testing::TestWithParam<TFailCase> {};

TEST_P(ValueFailures, RaiseWithTheTextAndLeaveTheValue)
{
  const TzrValue v = TzrValue::FromString(QString::fromUtf8(GetParam().Text));
  try {
    GetParam().Conversion(v);
    // Reached only if the conversion returned normally. Without this line a conversion that
    // wrongly accepts the text would pass.
    ADD_FAILURE() << "no error";
  } catch (const EzrExpressionError& e) {
    // The message quotes the input as given, which lets the user find the faulty text.
    EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
  }
  EXPECT_EQ(v.Kind, TzrValueKind::vkString);
  EXPECT_EQ(v.S, QString::fromUtf8(GetParam().Text));
}

const auto kFloat = [](const TzrValue& V) { (void)V.AsFloat(); };
const auto kInt = [](const TzrValue& V) { (void)V.AsInt(); };
const auto kDecimal = [](const TzrValue& V) { (void)V.AsDecimal(); };
const auto kDate = [](const TzrValue& V) { (void)V.AsDate(); };

// Digit grouping is refused, not interpreted: "1.234,5" has both separators. "1e999" exceeds the
// range of double and must not become infinity, while "1e30" fits a double but not a scaled int64.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ValueFailures,
    testing::Values(TFailCase{"GroupedGerman", "1.234,5", kFloat, "\"1.234,5\" ist keine Zahl."},
                    TFailCase{"TwoCommas", "1,2,3", kInt, "\"1,2,3\" ist keine Zahl."},
                    TFailCase{"Word", "zwölf", kDecimal, "\"zwölf\" ist keine Zahl."},
                    TFailCase{"Empty", "", kFloat, "\"\" ist keine Zahl."},
                    TFailCase{"Infinity", "1e999", kFloat, "\"1e999\" ist keine Zahl."},
                    TFailCase{"DecimalOverflow", "1e30", kDecimal, "\"1e30\" ist keine Zahl."},
                    TFailCase{"MonthName", "März", kDate, "\"März\" ist kein Datum."},
                    TFailCase{"NoDay", "31.02.2023", kDate, "\"31.02.2023\" ist kein Datum."}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(Expressions, StringsToDatesAndBooleans)
{
  EXPECT_EQ(TzrValue::FromString("15.03.2023").AsDate(), 45000);
  // Day and month may have one digit; 5 March lies ten days before day 45000.
  EXPECT_EQ(TzrValue::FromString("5.3.2023").AsDate(), 44990);
  EXPECT_EQ(TzrValue::FromString("15.03.23").AsDate(), 45000);  // the century window
  EXPECT_EQ(TzrValue::FromString("2023-03-15").AsDate(), 45000);
  EXPECT_EQ(TzrValue::FromString("2023-03-15T18:00:00").AsDate(), 45000.75);
  // 19:00 at offset +01:00 is 18:00 UTC, hence the same .75 as the line above.
  EXPECT_EQ(TzrValue::FromString("2023-03-15T19:00:00+01:00").AsDate(), 45000.75);  // to UTC
  EXPECT_TRUE(TzrValue::FromString("TRUE").AsBool());
  EXPECT_TRUE(TzrValue::FromString("1").AsBool());
  // Anything but "true" in some letter case or "1" reads as false without an error. "Ja" is false
  // too, so the text AsText gives for true does not read back. Blanks are not trimmed here, unlike
  // in number texts.
  for (const char* no : {"Ja", "yes", "0", "", " 1", "truex"}) EXPECT_FALSE(TzrValue::FromString(no).AsBool()) << no;
}

TEST(Expressions, MakersClearTheOtherFieldsAndQueries)
{
  const TzrValue v = TzrValue::FromString("x");
  EXPECT_FALSE(v.B);
  EXPECT_EQ(v.I, 0);
  EXPECT_EQ(v.D.Scaled, 0);
  EXPECT_EQ(v.F, 0);
  EXPECT_EQ(v.T, 0);
  EXPECT_TRUE(TzrValue::Null().IsNull());
  EXPECT_FALSE(TzrValue::Null().IsNumeric());
  EXPECT_FALSE(TzrValue::FromBool(true).IsNumeric());
  for (const TzrValue& n : {TzrValue::FromInt(1), TzrValue::FromDecimal(Cur(1)), TzrValue::FromFloat(1)})
    EXPECT_TRUE(n.IsNumeric());
  const TzrFormatSettings f = ZrReportFormatSettings();
  EXPECT_EQ(f.DecimalSeparator, u',');
  EXPECT_EQ(f.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(f.CurrencyString, "€");
}

TEST(Expressions, HostileNumberTextsStayCheapAndClear)
{
  // Long digit runs and far exponents must neither overflow nor take long.
  const QString longDigits = "0," + QString(100000, u'0') + "1";
  EXPECT_EQ(TzrValue::FromString(longDigits).AsDecimal().Scaled, 0);
  // The exponent itself does not fit 32 bits. A tiny value rounds to 0, a huge one is an error.
  EXPECT_EQ(TzrValue::FromString("1e-99999999999").AsDecimal().Scaled, 0);
  EXPECT_THROW((void)TzrValue::FromString("1e99999999999").AsDecimal(), EzrExpressionError);
  EXPECT_THROW((void)TzrValue::FromString(QString(1 << 20, u'9')).AsDecimal(), EzrExpressionError);
  // These are the exact ends of the scaled int64 range. The negative side reaches one
  // ten-thousandth further, so 5808 is accepted with a minus sign and refused without.
  EXPECT_EQ(TzrValue::FromString("922337203685477,5807").AsDecimal().Scaled, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(TzrValue::FromString("-922337203685477,5808").AsDecimal().Scaled, std::numeric_limits<int64_t>::min());
  EXPECT_THROW((void)TzrValue::FromString("922337203685477,5808").AsDecimal(), EzrExpressionError);
}

}  // namespace
