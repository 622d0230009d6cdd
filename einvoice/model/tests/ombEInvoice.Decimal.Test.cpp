/*
 * Pins down a decimal type made of a 64-bit mantissa, a scale from 0 to 18 and a flag that tells
 * an empty value from zero. Tables of named rows drive parameterised tests for parsing, rounding,
 * arithmetic, errors, text output and conversion from double; single tests cover comparison, the
 * empty flag and unchanged operands. Inputs usually come from D, which parses text, and results
 * are read through Raw, which shows the scale too. Where a test needs trailing zeros in the
 * mantissa it uses Create, because parsing drops them.
 */
#include "einvoice/model/ombEInvoice.Decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// The lowest mantissa has no positive counterpart in 64 bits, so negating it, taking its absolute
// value and printing it need cases of their own.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Raises EeiDecimalError on bad text, which the error table makes use of. The result is
// normalised: D(u"1.50") has mantissa 15 and scale 1, not 150 and 2.
TeiDecimal D(const char16_t* AText) { return TeiDecimal::Parse(QStringView(AText)); }

// The value at its own scale ("3.00" stays "3.00"), so tests see the scale as well.
std::string Raw(const TeiDecimal& A)
{
  // ToString drops trailing zeros down to the minimum it is given, so passing the value's own
  // scale keeps them: mantissa 300 at scale 2 gives "3.00". An empty value prints as an empty
  // string, hence the visible marker.
  return A.HasValue() ? A.ToString(A.FScale).toStdString() : std::string("<empty>");
}

std::string NameOf(const char* AName) { return AName; }

// ---- Parsing --------------------------------------------------------------------------------

struct TParseCase {
  // Becomes part of the test name, so it must be unique within its table and use only letters,
  // digits and underscores.
  const char* Name;
  const char16_t* Input;
  bool Ok;
  int64_t Mantissa;
  int Scale;
};
class EiDecimalParseTest : public testing::TestWithParam<TParseCase> {};

const TParseCase kParseCases[] = {
  {"TrailingZeroDropped", u"1.50", true, 15, 1},
  {"IntegerZerosKept", u"100", true, 100, 0},
  {"AllFractionZeros", u"2.000", true, 2, 0},
  {"NegativeZeroWithBlanks", u"  -0.0 ", true, 0, 0},
  {"ControlCharsTrimmed", u"\t7\r\n", true, 7, 0},
  {"PlusSign", u"+3", true, 3, 0},
  {"Negative", u"-12.34", true, -1234, 2},
  {"LeadingPoint", u".5", true, 5, 1},
  {"TrailingPoint", u"5.", true, 5, 0},
  {"InnerZeros", u"1.0203", true, 10203, 4},
  {"Max", u"9223372036854775807", true, kMax, 0},
  {"NegMax", u"-9223372036854775807", true, -kMax, 0},
  {"MaxWithFraction", u"922337203685477580.7", true, kMax, 1},
  {"Scale18", u"0.000000000000000001", true, 1, 18},
  {"TwentyTwoTrailingZeros", u"1.0000000000000000000000", true, 1, 0},
  {"TooBig", u"9223372036854775808", false, 0, 0},
  {"LowestNotParsed", u"-9223372036854775808", false, 0, 0},
  {"FractionDigitOverflows", u"922337203685477580.8", false, 0, 0},
  {"FractionShiftOverflows", u"922337203685477581.1", false, 0, 0},
  {"Scale19", u"0.0000000000000000001", false, 0, 0},
  {"Comma", u"1,5", false, 0, 0},
  {"TwoPoints", u"1.2.3", false, 0, 0},
  {"Exponent", u"1e3", false, 0, 0},
  {"Empty", u"", false, 0, 0},
  {"OnlyBlanks", u"   ", false, 0, 0},
  {"LoneMinus", u"-", false, 0, 0},
  {"LonePoint", u".", false, 0, 0},
  {"SignAndPoint", u"-.", false, 0, 0},
  {"TwoSigns", u"+-1", false, 0, 0},
  {"InnerBlank", u"1 000", false, 0, 0},
  {"ArabicIndicDigit", u"\u0661", false, 0, 0},
  {"FullwidthDigit", u"\uFF11", false, 0, 0},
  {"Grouping", u"1'000", false, 0, 0},
};

TEST_P(EiDecimalParseTest, TryParse)
{
  const TParseCase& c = GetParam();
  // Starts at a value other than zero, so a failed parse that left its output alone would be
  // noticed.
  TeiDecimal v = TeiDecimal::FromInt(99);
  ASSERT_EQ(TeiDecimal::TryParse(QStringView(c.Input), v), c.Ok);
  if (c.Ok) {
    EXPECT_TRUE(v.HasValue());
    EXPECT_EQ(v.FMantissa, c.Mantissa);
    EXPECT_EQ(v.FScale, c.Scale);
  } else {
    EXPECT_TRUE(v.IsEmpty());  // reset even when it fails
    EXPECT_EQ(v.FMantissa, 0);
  }
}
INSTANTIATE_TEST_SUITE_P(Model, EiDecimalParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDecimal, ParsedZeroHasValue)
{
  // Zero with a minus sign is plain zero, and it still counts as a value, unlike an empty decimal.
  const TeiDecimal z = D(u" -0.0 ");
  EXPECT_EQ(z.Sign(), 0);
  EXPECT_TRUE(z.IsZero());
  EXPECT_TRUE(z.HasValue());
  EXPECT_EQ(D(u"1.50").Decimals(), 1);
  // Decimals() counts the places that matter, not the stored scale: 10000 at scale 2 is 100.00,
  // which needs none.
  EXPECT_EQ(TeiDecimal::Create(10000, 2).Decimals(), 0);
}

// ---- Rounding and scale ---------------------------------------------------------------------

struct TRoundCase {
  const char* Name;
  const char16_t* Input;
  int Decimals;
  const char* Expected;  // at its own scale
};
class EiDecimalRoundTest : public testing::TestWithParam<TRoundCase> {};

// Halves go away from zero on both sides: 2.345 gives 2.35 and -2.345 gives -2.35. For -0.005 the
// truncated quotient is 0, so the sign has to come from the original value to reach -0.01. Asking
// for more places than there are changes nothing (1.5 stays 1.5), and a negative count acts as 0.
// A carry keeps the requested scale: 1.999 becomes 2.00.
const TRoundCase kRoundCases[] = {
  {"HalfUp", u"2.345", 2, "2.35"},
  {"NegativeHalfAwayFromZero", u"-2.345", 2, "-2.35"},
  {"HalfToInteger", u"2.5", 0, "3"},
  {"NegativeHalfToInteger", u"-2.5", 0, "-3"},
  {"BelowHalf", u"2.344", 2, "2.34"},
  {"CarryIntoInteger", u"1.999", 2, "2.00"},
  {"NoPadding", u"1.5", 5, "1.5"},
  {"NegativeDecimalsAsZero", u"2.5", -1, "3"},
  {"TinyHalf", u"0.005", 2, "0.01"},
  {"TinyNegativeHalf", u"-0.005", 2, "-0.01"},
  {"TinyBelowHalf", u"0.004999999999999999", 2, "0.00"},
  {"MaxScaleToZero", u"9.223372036854775807", 0, "9"},
};

TEST_P(EiDecimalRoundTest, Round) { EXPECT_EQ(Raw(D(GetParam().Input).Round(GetParam().Decimals)), GetParam().Expected); }
INSTANTIATE_TEST_SUITE_P(Model, EiDecimalRoundTest, testing::ValuesIn(kRoundCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDecimal, RoundAndWithScaleKeepTheFlag)
{
  // An absent amount must not turn into 0 by being rounded or rescaled.
  EXPECT_TRUE(TeiDecimal::Empty().Round(2).IsEmpty());
  EXPECT_TRUE(TeiDecimal::Empty().WithScale(2).IsEmpty());
  // Unlike Round, WithScale sets the exact scale: it pads 1.5 to 1.500, and it rounds when places
  // are removed, so 1.235 becomes 1.24.
  EXPECT_EQ(Raw(D(u"1.5").WithScale(3)), "1.500");
  EXPECT_EQ(Raw(D(u"1.2345").WithScale(2)), "1.23");
  EXPECT_EQ(Raw(D(u"1.235").WithScale(2)), "1.24");
}

// ---- Arithmetic -----------------------------------------------------------------------------

struct TArithCase {
  const char* Name;
  // Held as a function so that the calculation runs inside the test. A value computed in the table
  // itself would be evaluated during static initialisation, where an exception ends the program.
  std::function<TeiDecimal()> Compute;
  const char* Expected;  // at its own scale; "<empty>" for no value
};
class EiDecimalArithTest : public testing::TestWithParam<TArithCase> {};

// A product may hold at most 18 places. When the scales add up to more, an operand is shortened
// before multiplying: the one with the larger mantissa, or the second if they are equal. So
// 0.000000000000000015 * 0.5 first becomes 0.00000000000000002 * 0.5 and gives ...010, where
// rounding the exact product would give ...008. Division rounds halves away from zero and returns
// exactly the requested places, so 29.97 / 10 gives 3.00; 17 places is the most it accepts. Empty
// operands count as zero in sums and products and as the dividend.
const TArithCase kArithCases[] = {
  {"SumKeepsLargerScale", [] { return TeiDecimal::Create(150, 2) + D(u"1"); }, "2.50"},
  {"EmptyPlusEmptyIsZero", [] { return TeiDecimal::Empty() + TeiDecimal::Empty(); }, "0"},
  {"EmptyMinusOne", [] { return TeiDecimal::Empty() - 1; }, "-1"},
  {"Difference", [] { return D(u"1") - D(u"0.01"); }, "0.99"},
  {"SumReachesLowest", [] { return D(u"-9223372036854775807") - D(u"1"); }, "-9223372036854775808"},
  {"ProductOfTenths", [] { return D(u"0.1") * D(u"0.2"); }, "0.02"},
  {"ProductNormalises", [] { return D(u"2.50") * D(u"3.0"); }, "7.5"},
  {"ThreeTimes33335", [] { return D(u"3") * D(u"33.335"); }, "100.005"},
  {"ProductEmptyIsZero", [] { return TeiDecimal::Empty() * D(u"5"); }, "0"},
  {"ProductRoundsSecondOnTie", [] { return D(u"0.000000001") * D(u"0.0000000001"); }, "0.000000000000000000"},
  {"ProductRoundsSecond", [] { return D(u"0.5") * D(u"0.000000000000000005"); }, "0.000000000000000005"},
  {"ProductRoundsFirst", [] { return D(u"0.000000000000000015") * D(u"0.5"); }, "0.000000000000000010"},
  {"NegateKeepsEmpty", [] { return -TeiDecimal::Empty(); }, "<empty>"},
  {"Negate", [] { return -TeiDecimal::Create(150, 2); }, "-1.50"},
  {"Abs", [] { return D(u"-0.05").Abs(); }, "0.05"},
  {"OrZero", [] { return TeiDecimal::Empty().OrZero(); }, "0"},
  {"ImplicitFromInt", [] { return TeiDecimal(42); }, "42"},
  {"DivideThird", [] { return D(u"1").Divide(3, 2); }, "0.33"},
  {"DivideTwoThirds", [] { return D(u"2").Divide(3, 2); }, "0.67"},
  {"DivideNegativeDividend", [] { return D(u"-2").Divide(3, 2); }, "-0.67"},
  {"DivideNegativeDivisor", [] { return D(u"2").Divide(-3, 2); }, "-0.67"},
  {"DivideBothNegative", [] { return D(u"-2").Divide(-3, 2); }, "0.67"},
  {"DivideHalfAwayFromZero", [] { return D(u"-1").Divide(8, 2); }, "-0.13"},
  {"DivideToInteger", [] { return D(u"10").Divide(4, 0); }, "3"},
  {"DividePadsScale", [] { return D(u"29.97").Divide(10, 2); }, "3.00"},
  {"DivideByFraction", [] { return D(u"7").Divide(D(u"0.5"), 1); }, "14.0"},
  {"DivideSeventeenPlaces", [] { return D(u"1").Divide(3, 17); }, "0.33333333333333333"},
  {"DivideEmptyDividend", [] { return TeiDecimal::Empty().Divide(2, 2); }, "0.00"},
  {"DivideMinusOneDecimals", [] { return D(u"7").Divide(3, -1); }, "2"},
  {"DivideBigScaleDividend", [] { return D(u"0.000000000000000005").Divide(D(u"0.1"), 17); }, "0.00000000000000005"},
  {"DivideTruncatedDivisor", [] { return D(u"9223372036854775807").Divide(30, 0); }, "307445734561825860"},
};

TEST_P(EiDecimalArithTest, Computes) { EXPECT_EQ(Raw(GetParam().Compute()), GetParam().Expected); }
INSTANTIATE_TEST_SUITE_P(Model, EiDecimalArithTest, testing::ValuesIn(kArithCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDecimal, OperandsUnchanged)
{
  // Built with Create to hold scale 2, so an operation that normalised its operand in place would
  // show up as "1.5".
  const TeiDecimal a = TeiDecimal::Create(150, 2), b = D(u"0.25");
  (void)(a + b);
  (void)(a * b);
  (void)a.Divide(b, 2);
  (void)a.Round(0);
  EXPECT_EQ(Raw(a), "1.50");
  EXPECT_EQ(Raw(b), "0.25");
}

// ---- Errors ---------------------------------------------------------------------------------

struct TErrorCase {
  const char* Name;
  std::function<void()> Run;
  const char16_t* Message;
};
class EiDecimalErrorTest : public testing::TestWithParam<TErrorCase> {};

const char16_t kOverflow[] = u"Dezimalzahl: Überlauf";
// Raised for a scale outside 0 to 18 in Create, WithScale and ToString, and for a division to 18
// or more places.
const char16_t kScale[] = u"Dezimalzahl: Stellenzahl außerhalb des Bereichs";
const char16_t kDivZero[] = u"Dezimalzahl: Division durch null";

// Overflow can come from aligning scales, not only from the result. 92233720368547759 + 0.01 needs
// the first mantissa times 100, which is 9223372036854775900 and above the maximum; Compare and <
// align in the same way, so they can raise too, as 10 at scale 18 does. -4611686018427387904 * 2
// would just fit as the lowest value, yet a product refuses it, while a difference may reach it.
// An empty divisor is treated as a division by zero.
const TErrorCase kErrorCases[] = {
  {"SumOverflow", [] { (void)(D(u"9223372036854775807") + 1); }, kOverflow},
  {"DifferenceOverflow", [] { (void)(D(u"-9223372036854775807") - 2); }, kOverflow},
  {"ProductOverflow", [] { (void)(D(u"9223372036854775807") * 2); }, kOverflow},
  {"ProductNeverGivesLowest", [] { (void)(D(u"-4611686018427387904") * 2); }, kOverflow},
  {"AlignmentOverflow", [] { (void)(D(u"92233720368547759") + D(u"0.01")); }, kOverflow},
  {"CompareAlignmentOverflow", [] { (void)D(u"10").Compare(D(u"0.000000000000000001")); }, kOverflow},
  {"LessThanAlignmentOverflow", [] { (void)(D(u"10") < D(u"0.000000000000000001")); }, kOverflow},
  {"NegateLowest", [] { (void)(-(D(u"-9223372036854775807") - 1)); }, kOverflow},
  {"AbsLowest", [] { (void)(D(u"-9223372036854775807") - 1).Abs(); }, kOverflow},
  {"WithScaleOverflow", [] { (void)D(u"9223372036854775807").WithScale(1); }, kOverflow},
  {"DivisorScalingOverflow", [] { (void)D(u"0.000000000000000001").Divide(1000, 0); }, kOverflow},
  {"DivisionTruncatesDivisor", [] { (void)D(u"9223372036854775807").Divide(3, 2); },
   u"Dezimalzahl: Überlauf bei Division"},
  {"DivideByZero", [] { (void)D(u"1").Divide(0, 2); }, kDivZero},
  {"DivideByEmpty", [] { (void)D(u"1").Divide(TeiDecimal::Empty(), 2); }, kDivZero},
  {"DivideEighteenPlaces", [] { (void)D(u"1").Divide(3, 18); }, kScale},
  {"DivideHugePlaces", [] { (void)D(u"1").Divide(3, std::numeric_limits<int>::max()); }, kScale},
  {"CreateScale19", [] { (void)TeiDecimal::Create(1, 19); }, kScale},
  {"CreateNegativeScale", [] { (void)TeiDecimal::Create(1, -1); }, kScale},
  {"WithScale19", [] { (void)D(u"1").WithScale(19); }, kScale},
  {"ToStringMin19", [] { (void)D(u"1").ToString(19); }, kScale},
  {"ParseComma", [] { (void)D(u"1,5"); }, u"Keine gültige Dezimalzahl: \"1,5\""},
  {"ParseKeepsBlanksInMessage", [] { (void)D(u" x "); }, u"Keine gültige Dezimalzahl: \" x \""},
  {"FromDoubleNaN", [] { (void)TeiDecimal::FromDouble(std::nan(""), 2); }, u"Keine gültige Dezimalzahl: \"NAN\""},
  {"FromDoubleInfinity", [] { (void)TeiDecimal::FromDouble(-HUGE_VAL, 2); }, u"Keine gültige Dezimalzahl: \"-INF\""},
};

TEST_P(EiDecimalErrorTest, Raises)
{
  try {
    GetParam().Run();
    // FAIL leaves the test when nothing was raised. An exception of another type is not caught
    // here, and GoogleTest reports it as a failure.
    FAIL() << "no exception";
  } catch (const EeiDecimalError& E) {
    EXPECT_EQ(E.Message(), QString::fromUtf16(GetParam().Message));
  }
}
INSTANTIATE_TEST_SUITE_P(Model, EiDecimalErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDecimal, ErrorClassDerivesFromRoot)
{
  try {
    (void)D(u"x");
    FAIL();
  } catch (const Exception& E) {
    // Caught through the root class, so the name must come from the object's real type.
    EXPECT_STREQ(E.ClassName(), "EeiDecimalError");
  }
}

// ---- Comparison -----------------------------------------------------------------------------

TEST(EiDecimal, EqualityLooksAtTheFlag)
{
  // Equality separates empty from zero, while scales do not matter: 150 at scale 2 equals 15 at
  // scale 1.
  EXPECT_TRUE(TeiDecimal::Empty() == TeiDecimal::Empty());
  EXPECT_FALSE(TeiDecimal::Empty() == TeiDecimal::Zero());
  EXPECT_TRUE(TeiDecimal::Empty() != TeiDecimal::Zero());
  EXPECT_TRUE(D(u"1.5") == D(u"1.50"));
  EXPECT_TRUE(TeiDecimal::Create(150, 2) == TeiDecimal::Create(15, 1));
  EXPECT_FALSE(D(u"1.5") != D(u"1.50"));
}

TEST(EiDecimal, OrderingTreatsEmptyAsZero)
{
  // Ordering ignores the flag. Empty is both <= and >= zero and Compare gives 0, yet == says they
  // differ, so Compare() == 0 cannot stand in for ==.
  EXPECT_TRUE(TeiDecimal::Empty() < 1);
  EXPECT_TRUE(TeiDecimal::Empty() <= TeiDecimal::Zero());
  EXPECT_TRUE(TeiDecimal::Empty() >= TeiDecimal::Zero());
  EXPECT_EQ(TeiDecimal::Empty().Compare(TeiDecimal::Zero()), 0);
  EXPECT_TRUE(D(u"1.5") < D(u"1.51"));
  EXPECT_TRUE(D(u"-1") < D(u"-0.5"));
  EXPECT_TRUE(D(u"2") > D(u"1.999"));
  EXPECT_EQ(D(u"1.50").Compare(D(u"1.5")), 0);
  EXPECT_EQ(D(u"-3").Compare(D(u"2")), -1);
  // The lowest value is built by subtraction because it cannot be parsed.
  EXPECT_EQ((D(u"-9223372036854775807") - 1).Compare(D(u"-9223372036854775807")), -1);
}

// ---- Text -----------------------------------------------------------------------------------

struct TTextCase {
  const char* Name;
  TeiDecimal Value;
  int MinDecimals;
  const char* Expected;
};
class EiDecimalTextTest : public testing::TestWithParam<TTextCase> {};

// The minimum only pads and never rounds: 1.2345 with a minimum of 2 stays as it is, and a
// negative minimum acts as 0. Mantissa -5 at scale 2 needs both a filled-in zero and its sign,
// although the whole part is 0. The lowest mantissa must print without being negated in 64 bits.
const TTextCase kTextCases[] = {
  {"Shortest", TeiDecimal::Create(15, 1), 0, "1.5"},
  {"DropsTrailingZeros", TeiDecimal::Create(150, 2), 0, "1.5"},
  {"WholeNumber", TeiDecimal::Create(200, 2), 0, "2"},
  {"IntegerZerosStay", TeiDecimal::Create(100, 0), 0, "100"},
  {"NegativeFraction", TeiDecimal::Create(-5, 2), 0, "-0.05"},
  {"PadsToMinimum", TeiDecimal::Create(15, 1), 2, "1.50"},
  {"PadsInteger", TeiDecimal::Create(7, 0), 2, "7.00"},
  {"NeverRounds", TeiDecimal::Create(12345, 4), 2, "1.2345"},
  {"ZeroPadded", TeiDecimal::Create(0, 3), 2, "0.00"},
  {"Zero", TeiDecimal::Create(0, 3), 0, "0"},
  {"SmallestFraction", TeiDecimal::Create(1, 18), 0, "0.000000000000000001"},
  {"Lowest", TeiDecimal::Create(kMin, 0), 0, "-9223372036854775808"},
  {"LowestFraction", TeiDecimal::Create(kMin, 18), 0, "-9.223372036854775808"},
  {"NegativeMinimumIgnored", TeiDecimal::Create(15, 1), -3, "1.5"},
  {"Empty", TeiDecimal::Empty(), 2, ""},
};

TEST_P(EiDecimalTextTest, ToString) { EXPECT_EQ(GetParam().Value.ToString(GetParam().MinDecimals).toStdString(), GetParam().Expected); }
INSTANTIATE_TEST_SUITE_P(Model, EiDecimalTextTest, testing::ValuesIn(kTextCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDecimal, TextRoundTrip)
{
  EXPECT_EQ(D(u"1.50").ToString(), QStringLiteral("1.5"));
  EXPECT_EQ(D(u"1.50").ToString(2), QStringLiteral("1.50"));
  // 1.5 and -0.25 are exact in binary, so comparing doubles for equality is sound here.
  EXPECT_EQ(D(u"1.50").ToDouble(), 1.5);
  EXPECT_EQ(D(u"-0.25").ToDouble(), -0.25);
}

struct TDoubleCase {
  const char* Name;
  double Value;
  int Decimals;
  const char* Expected;  // shortest text
};
class EiDecimalFromDoubleTest : public testing::TestWithParam<TDoubleCase> {};

// Rounding starts from the shortest decimal digits of the double, not from its exact binary value.
// 2.675 is stored slightly below itself and would round to 2.67, but its shortest digits give
// 2.68. 1e17 with 2 decimals must not be padded, since 1e19 does not fit the mantissa.
const TDoubleCase kDoubleCases[] = {
  {"ShortestDigitsRoundUp", 2.675, 2, "2.68"},
  {"OneOhOhFive", 1.005, 2, "1.01"},
  {"NegativeHalf", -2.5, 0, "-3"},
  {"BinaryNoise", 0.1 + 0.2, 2, "0.3"},
  {"ToInteger", 1234.5678, 0, "1235"},
  {"CarryAcrossNines", 9.995, 2, "10"},
  {"Tiny", 1e-20, 2, "0"},
  {"TinyNegative", -0.001, 2, "0"},
  {"KeepsWhatFits", 0.125, 5, "0.125"},
  {"NegativeDecimals", 123456789.0, -1, "123456789"},
  {"Large", 1e17, 2, "100000000000000000"},
};

TEST_P(EiDecimalFromDoubleTest, Converts)
{
  const TeiDecimal v = TeiDecimal::FromDouble(GetParam().Value, GetParam().Decimals);
  EXPECT_TRUE(v.HasValue());
  EXPECT_EQ(v.ToString().toStdString(), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Model, EiDecimalFromDoubleTest, testing::ValuesIn(kDoubleCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiDecimal, FromDoubleOutOfRangeRaises)
{
  // A double beyond the 64-bit range raises an error instead of being cut to the limit.
  EXPECT_THROW(TeiDecimal::FromDouble(1e300, 2), EeiDecimalError);
}

}  // namespace
