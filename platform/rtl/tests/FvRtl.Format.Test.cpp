/*
 * Runs a table of format strings through FvFormat and compares the resulting text, then checks
 * that formats and arguments that do not fit raise. A row keeps its arguments in a vector, which
 * RunFormat unpacks by count because a braced list cannot be built from a vector at run time.
 */
#include "platform/rtl/FvRtl.Format.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <gtest/gtest.h>

struct TFormatCase { const char* Name; QString Format; std::vector<TFvFormatArg> Args; QString Expected; };

static QString RunFormat(const TFormatCase& C)
{
  // Spread the vector into the initializer-list API (at most four arguments in the table).
  const auto& a = C.Args;
  switch (a.size()) {
    case 0: return FvFormat(C.Format);
    case 1: return FvFormat(C.Format, {a[0]});
    case 2: return FvFormat(C.Format, {a[0], a[1]});
    case 3: return FvFormat(C.Format, {a[0], a[1], a[2]});
    default: return FvFormat(C.Format, {a[0], a[1], a[2], a[3]});
  }
}

class FvFormatTest : public testing::TestWithParam<TFormatCase> {};
TEST_P(FvFormatTest, Formats) { EXPECT_EQ(RunFormat(GetParam()), GetParam().Expected); }

// Rows that fix less obvious rules: hex digits are upper case, %f without a precision writes two
// decimals, a value that rounds to zero loses its sign (-0.001 gives 0.00), and * takes its width
// from the argument before the value, so {4, 7} gives 7 padded to four places.
const TFormatCase kFormatCases[] = {
  {"Plain", "Kein Objekt.", {}, "Kein Objekt."},
  {"Int", "Position %d.", {42}, "Position 42."},
  {"NegInt", "%d", {-7}, "-7"},
  {"Int64", "%d", {int64_t(9000000000LL)}, "9000000000"},
  {"Width", "%6d ms", {12}, "    12 ms"},
  {"LeftAlign", "[%-4d]", {5}, "[5   ]"},
  {"MinDigits", "%.6d", {123}, "000123"},
  {"NegMinDigits", "%.3d", {-5}, "-005"},
  {"Hex", "%x", {255}, "FF"},
  {"HexDigits", "%.4x", {10}, "000A"},
  {"String", "Fehler: %s", {"kaputt"}, "Fehler: kaputt"},
  {"StringPrec", "%.3s", {"abcdef"}, "abc"},
  {"Umlaut", "„%s“ wurde geändert.", {"Ä.pdf"}, "„Ä.pdf“ wurde geändert."},
  {"FixedDefault", "%f", {1.5}, "1.50"},
  {"FixedPrec", "%.1f", {2.26}, "2.3"},
  {"FixedNoNegZero", "%.2f", {-0.001}, "0.00"},
  {"Thousands", "%n", {1234567.891}, "1,234,567.89"},
  {"Percent", "100%% von %d", {3}, "100% von 3"},
  {"Index", "%1:s %0:s", {"a", "b"}, "b a"},
  {"StarWidth", "%*d", {4, 7}, "   7"},
  {"IntAsFloat", "%.1f", {3}, "3.0"},
};
INSTANTIATE_TEST_SUITE_P(Rtl, FvFormatTest, testing::ValuesIn(kFormatCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// In order: text for a number, too few arguments, an unknown letter and a percent sign with
// nothing after it.
TEST(FvFormat, MismatchRaises)
{
  EXPECT_THROW(FvFormat("%d", {"text"}), Exception);
  EXPECT_THROW(FvFormat("%d %d", {1}), Exception);
  EXPECT_THROW(FvFormat("%q", {1}), Exception);
  EXPECT_THROW(FvFormat("50%"), Exception);
}
