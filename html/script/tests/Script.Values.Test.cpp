// Script values and scopes: the environment's binding rules, the number text and parser,
// conversions and arithmetic.
#include "html/script/FvHtml.Script.Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

TSimpleEventValue Num(double D) { return TSimpleEventValue::Number(D); }
TSimpleEventValue Str(const char* S) { return TSimpleEventValue::String(QString::fromUtf8(S)); }

// With no block entered, scope zero is the sole scope, and LeaveBlock must not remove it: the
// binding stays readable and ScopeCount stays 1.
TEST(ScriptEnvironment, LeaveBlockKeepsScopeZero)
{
  TSimpleEventEnvironment env;
  ASSERT_TRUE(env.DeclareBinding("a", Num(1), sebkVar, true));
  env.LeaveBlock();
  TSimpleEventValue v;
  EXPECT_TRUE(env.TryGetValue("a", v));
  EXPECT_EQ(env.ScopeCount(), 1);
}

// PredeclareBinding reserves a name that DeclareBinding fills later. Touching the name in between
// fails and raises a flag, which stays up through later lookups until ClearAccessError, so a
// caller can run several steps and ask once.
TEST(ScriptEnvironment, TemporalDeadZoneIsStickyUntilCleared)
{
  TSimpleEventEnvironment env;
  env.EnterBlock();
  ASSERT_TRUE(env.PredeclareBinding("x", sebkLet));
  // The 3 is there to be overwritten: a failed read resets its output to undefined instead of
  // leaving the old value in it.
  TSimpleEventValue v = Num(3);
  EXPECT_FALSE(env.TryGetValue("x", v));
  EXPECT_EQ(v.Kind, sevUndefined);
  EXPECT_TRUE(env.HadUninitializedAccess());
  EXPECT_FALSE(env.TryGetValue("missing", v));
  EXPECT_TRUE(env.HadUninitializedAccess());
  env.ClearAccessError();
  EXPECT_FALSE(env.HadUninitializedAccess());
  EXPECT_FALSE(env.TryGetValue("missing", v));
  EXPECT_FALSE(env.HadUninitializedAccess());  // a plain miss leaves the flag alone
  // The last argument permits creating a missing name, but x is not missing: its reserved entry in
  // the inner block is met first, so the assignment is refused and the flag goes up again.
  EXPECT_FALSE(env.Assign("x", Num(1), true));
  EXPECT_TRUE(env.HadUninitializedAccess());
  EXPECT_TRUE(env.DeclareBinding("x", Num(2), sebkLet, true));
  EXPECT_FALSE(env.DeclareBinding("x", Num(2), sebkLet, true));  // second declaration in one block
  EXPECT_TRUE(env.TryGetValue("x", v));
  EXPECT_EQ(v.NumberValue, 2);
}

TEST(ScriptEnvironment, VarRedeclarationAndConflicts)
{
  TSimpleEventEnvironment env;
  ASSERT_TRUE(env.DeclareBinding("v", Num(1), sebkVar, true));
  // The last argument of DeclareBinding tells whether an initial value was given. Without one, a
  // repeated var keeps what it held, so v stays 1, as "var v = 1; var v;" does in JavaScript.
  ASSERT_TRUE(env.DeclareBinding("v", TSimpleEventValue(), sebkVar, false));
  TSimpleEventValue v;
  ASSERT_TRUE(env.TryGetValue("v", v));
  EXPECT_EQ(v.NumberValue, 1);
  ASSERT_TRUE(env.PredeclareBinding("l", sebkLet));
  // A var cannot reserve a name that a let holds in the same scope, while reserving an existing
  // var again is accepted.
  EXPECT_FALSE(env.PredeclareBinding("l", sebkVar));
  EXPECT_TRUE(env.PredeclareBinding("v", sebkVar));
  // A const has no later chance to get its value, so declaring one without an initial value is
  // refused.
  EXPECT_FALSE(env.DeclareBinding("c", Num(1), sebkConst, false));
}

TEST(ScriptEnvironment, AssignCreatesVarInScopeZeroAndConstRefuses)
{
  TSimpleEventEnvironment env;
  env.EnterBlock();
  env.EnterBlock();
  // An unknown name is refused unless the last argument allows creating it. When it does, the var
  // lands in scope zero although two blocks are open, so it can still be read after both are left.
  EXPECT_FALSE(env.Assign("total", Num(5), false));
  EXPECT_TRUE(env.Assign("total", Num(5), true));
  env.LeaveBlock();
  env.LeaveBlock();
  TSimpleEventValue v;
  EXPECT_TRUE(env.TryGetValue("total", v));
  EXPECT_FALSE(env.TryGetValue("Total", v));  // names are case-sensitive
  ASSERT_TRUE(env.PredeclareBinding("c", sebkConst));
  ASSERT_TRUE(env.DeclareBinding("c", Num(1), sebkConst, true));
  // Refusing to rebind a const leaves the flag down, which lets a caller tell this failure from an
  // access before initialization.
  EXPECT_FALSE(env.Assign("c", Num(2), false));
  EXPECT_FALSE(env.HadUninitializedAccess());
  // MutateValue goes past the const check: const fixes the binding, not the contents, and a
  // changed collection has to be written back under its name.
  EXPECT_TRUE(env.MutateValue("c", Num(3)));
  ASSERT_TRUE(env.TryGetValue("c", v));
  EXPECT_EQ(v.NumberValue, 3);
}

// Name becomes the suffix of the generated test, so GoogleTest needs it unique within the table
// and made of letters, digits or underscores.
struct TNumberTextCase {
  const char* Name;
  double Value;
  const char* Text;
};

// The text carries at most 15 significant digits, so 0.1 + 0.2 gives 0.3. Plain notation reaches
// down to 0.0001 and up to 999999999999999; beyond that the exponent form is used. Rounding comes
// before that choice: 999999999999999.9 rounds to 1E15 and is written so. Negative zero loses its
// sign.
const TNumberTextCase kNumberTexts[] = {
  {"Five", 5, "5"},
  {"NegativeHalf", -0.5, "-0.5"},
  {"Third", 1.0 / 3, "0.333333333333333"},
  {"SumTenths", 0.1 + 0.2, "0.3"},
  {"TenThousandth", 0.0001, "0.0001"},
  {"HundredThousandth", 0.00001, "1E-5"},
  {"Small", 1.5e-7, "1.5E-7"},
  {"Hundred", 100, "100"},
  {"E15", 1e15, "1E15"},
  {"E16", 1e16, "1E16"},
  {"E20", 1e20, "1E20"},
  {"OneAndHalfE17", 1.5e17, "1.5E17"},
  {"FifteenNines", 999999999999999, "999999999999999"},
  {"RoundsUpToE15", 999999999999999.9, "1E15"},
  {"NegativeZero", -0.0, "0"},
  {"Infinity", std::numeric_limits<double>::infinity(), "INF"},
  {"NegativeInfinity", -std::numeric_limits<double>::infinity(), "-INF"},
  {"NaN", std::numeric_limits<double>::quiet_NaN(), "NAN"},
  {"Max", 1.7976931348623157e308, "1.79769313486232E308"},
  {"Denormal", 5e-324, "4.94065645841247E-324"},
  {"Fraction", 123.456, "123.456"},
};

class ScriptNumberTextTest : public testing::TestWithParam<TNumberTextCase> {};

TEST_P(ScriptNumberTextTest, Writes)
{
  EXPECT_EQ(ScriptNumberToText(GetParam().Value).toStdString(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Values, ScriptNumberTextTest, testing::ValuesIn(kNumberTexts),
                         [](const auto& I) { return std::string(I.param.Name); });

// Value counts in rows with Ok set; the 0 in the refused rows is a filler that is not compared.
struct TNumberParseCase {
  const char* Name;
  const char* Text;
  bool Ok;
  double Value;
};

// Spaces around the number are skipped but a tab is not. INF is accepted in either case, the word
// Infinity is not, and 1e400 is refused rather than turned into infinity.
const TNumberParseCase kNumberParses[] = {
  {"Plain", "42", true, 42},
  {"Spaces", "  7  ", true, 7},
  {"Signed", "-2.5e3", true, -2500},
  {"TrailingDot", "5.", true, 5},
  {"LeadingDot", ".5", true, 0.5},
  {"Inf", "inf", true, std::numeric_limits<double>::infinity()},
  {"MinusInf", "-INF", true, -std::numeric_limits<double>::infinity()},
  {"Hex", "0x10", false, 0},
  {"Separator", "1,000", false, 0},
  {"Infinity", "Infinity", false, 0},
  {"Overflow", "1e400", false, 0},
  {"Dot", ".", false, 0},
  {"BareExponent", "1e", false, 0},
  {"Empty", "", false, 0},
  {"Tab", "\t1", false, 0},
};

class ScriptNumberParseTest : public testing::TestWithParam<TNumberParseCase> {};

TEST_P(ScriptNumberParseTest, Parses)
{
  // No row expects -1, so a parser that reports success without writing its output fails the
  // comparison.
  double d = -1;
  const bool ok = TryParseScriptNumber(QString::fromUtf8(GetParam().Text), d);
  EXPECT_EQ(ok, GetParam().Ok);
  if (ok) {
    EXPECT_EQ(d, GetParam().Value);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ScriptNumberParseTest, testing::ValuesIn(kNumberParses),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TArithmeticCase {
  const char* Name;
  TSimpleEventValue Left;
  const char* Op;
  TSimpleEventValue Right;
  const char* Result;  // "string x", "number x" or "FAIL"
};

TSimpleEventValue Bool(bool B) { return TSimpleEventValue::Boolean(B); }

const std::vector<TArithmeticCase>& ArithmeticCases()
{
  // A string on either side makes + join texts, so "1" + 2 is "12"; the other operators convert
  // both sides, so "3" * "4" is 12. A blank string and null count as 0, true as 1, and undefined
  // fails. A zero divisor of either sign fails, whereas an overflowing product gives INF. The
  // remainder takes the sign of the left side: -7 % 2 is -1.
  static const std::vector<TArithmeticCase> cases = {
    {"StringPlusNumber", Str("1"), "+", Num(2), "string 12"},
    {"StringsMultiplied", Str("3"), "*", Str("4"), "number 12"},
    {"BlankStringMinus", Str(" 7 "), "-", Num(2), "number 5"},
    {"EmptyTimesThree", Str(""), "*", Num(3), "number 0"},
    {"AbcMinusOne", Str("abc"), "-", Num(1), "FAIL"},
    {"DivideByZero", Num(5), "/", Num(0), "FAIL"},
    {"DivideByNegativeZero", Num(5), "/", Num(-0.0), "FAIL"},
    {"RemainderByZero", Num(5), "%", Num(0), "FAIL"},
    {"NegativeRemainder", Num(-7), "%", Num(2), "number -1"},
    {"FractionRemainder", Num(7.5), "%", Num(2), "number 1.5"},
    {"HugeRemainder", Num(1e300), "%", Num(7), "number 1"},
    {"NaNRemainder", Num(std::nan("")), "%", Num(2), "number NAN"},
    {"TruePlusOne", Bool(true), "+", Num(1), "number 2"},
    {"NullPlusOne", TSimpleEventValue::Null(), "+", Num(1), "number 1"},
    {"UndefinedPlusOne", TSimpleEventValue(), "+", Num(1), "FAIL"},
    {"ArraysAdded", TSimpleEventValue::Composite(sevArray, "[1]"), "+", TSimpleEventValue::Composite(sevArray, "[2]"),
     "FAIL"},
    {"ArrayPlusString", TSimpleEventValue::Composite(sevArray, "[1, 2]"), "+", Str("!"), "string [1, 2]!"},
    {"Overflow", Num(1e308), "*", Num(10), "number INF"},
    {"NaNDivisor", Num(1), "/", Num(std::nan("")), "number NAN"},
    {"UnknownOperator", Num(1), "^", Num(2), "FAIL"},
  };
  return cases;
}

class ScriptArithmeticTest : public testing::TestWithParam<TArithmeticCase> {};

TEST_P(ScriptArithmeticTest, Applies)
{
  const auto& c = GetParam();
  TSimpleEventValue r;
  // A refused operation leaves this text in place, so failures and results are checked by the same
  // comparison.
  std::string got = "FAIL";
  if (ApplyScriptArithmetic(c.Left, c.Right, QString::fromUtf8(c.Op), r))
    got = std::string(r.Kind == sevString ? "string " : "number ") + SimpleEventValueToString(r).toStdString();
  EXPECT_EQ(got, c.Result);
}

INSTANTIATE_TEST_SUITE_P(Values, ScriptArithmeticTest, testing::ValuesIn(ArithmeticCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptValues, ToStringAndToNumberByKind)
{
  TSimpleEventValue err = TSimpleEventValue::Composite(sevError, "x", "Error");
  EXPECT_EQ(SimpleEventValueToString(err), u"Error: x");
  // With an empty message the colon goes too, and the type name stands alone.
  err.StringValue.clear();
  err.TypeName = "TypeError";
  EXPECT_EQ(SimpleEventValueToString(err), u"TypeError");
  EXPECT_EQ(SimpleEventValueToString(TSimpleEventValue::Composite(sevArray, "[1, 2]")), u"[1, 2]");
  // An iterator is described by its type name and an object by a fixed text, unlike an array,
  // which shows its stored contents.
  EXPECT_EQ(SimpleEventValueToString(TSimpleEventValue::Composite(sevIterator, "[]", "Set")), u"[object Set Iterator]");
  EXPECT_EQ(SimpleEventValueToString(TSimpleEventValue::Composite(sevObject, "{}")), u"[object Object]");
  double d = 1;
  EXPECT_FALSE(TryScriptValueToNumber(TSimpleEventValue(), d));
  // White space alone, line feed included, converts to 0, although TryParseScriptNumber refuses an
  // empty text.
  EXPECT_TRUE(TryScriptValueToNumber(Str(" \n "), d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(TryScriptValueToNumber(TSimpleEventValue::Composite(sevArray, "[]"), d));
}

// Environments given the same budget draw on one step count, which is not reset when one of them
// is destroyed. The first uses all steps but one, the second gets that last step, and its next
// request fails and marks the budget exhausted.
TEST(ScriptEnvironment, SharedBudgetSpansRuns)
{
  TSimpleEventBudget page;
  {
    TSimpleEventEnvironment first;
    first.ShareBudget(page);
    EXPECT_TRUE(first.CountStep(TSimpleEventBudget::kMaxSteps - 1));
  }
  TSimpleEventEnvironment second;
  second.ShareBudget(page);
  EXPECT_TRUE(second.CountStep());
  EXPECT_FALSE(second.CountStep());
  EXPECT_TRUE(page.Exhausted);
  // Without ShareBudget an environment counts on its own budget, so the exhausted page does not
  // stop it.
  TSimpleEventEnvironment own;
  EXPECT_TRUE(own.CountStep());
}

TEST(ScriptValues, ReferenceIdsAreUniqueAcrossThreads)
{
  // The outer vector gets its full size before the threads start, so the references they capture
  // stay valid, and each thread appends to its own list without a lock.
  std::vector<std::vector<uint64_t>> seen(4);
  std::vector<std::thread> threads;
  for (auto& s : seen)
    threads.emplace_back([&s] {
      for (int i = 0; i < 10000; ++i) s.push_back(NextScriptReferenceId());
    });
  for (auto& t : threads) t.join();
  std::vector<uint64_t> all;
  for (auto& s : seen) all.insert(all.end(), s.begin(), s.end());
  // Sorting brings equal ids together, so one pass over neighbours finds a duplicate among the
  // 40000, and the first element shows that 0 was not handed out.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_GT(all.front(), 0u);
}

}  // namespace
