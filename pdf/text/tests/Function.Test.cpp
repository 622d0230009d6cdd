/*
 * Loads PDF functions from object text or from streams and checks their outputs, from exponential,
 * stitching and sampled functions to arrays and calculator programs. ParsePdf and MakeStream make
 * the object, TpdfFunction::Load turns it into a function or null, and ExpectValues compares what
 * Evaluate returns. Most tests are rows in tables, split into what a function gives, what loads at
 * all and what calculator programs compute. One test uses a document to follow references and cut
 * loops. The last ones push calculator programs to the limits on nesting, stack and work.
 */
#include "pdf/text/Folvane.Functions.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Parser.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Reads the first object in the text.
std::unique_ptr<TpdfObject> ParsePdf(const std::string& AText)
{
  TpdfParser parser(QByteArray::fromStdString(AText));
  return parser.ParseObject();
}

// A function stream: the dictionary in PDF syntax and the (unfiltered) data.
std::unique_ptr<TpdfObject> MakeStream(const std::string& ADict, const QByteArray& AData)
{
  // ADict must be the text of a dictionary: the cast below is not checked.
  std::unique_ptr<TpdfObject> obj = ParsePdf(ADict);
  // Ownership moves from the general pointer to the typed one by release, and from there into the
  // stream, so there is one owner at each moment.
  std::unique_ptr<TpdfDict> dict(static_cast<TpdfDict*>(obj.release()));
  return std::make_unique<TpdfStream>(std::move(dict), AData);
}

// The parsed object is freed on return while the function lives on, so a loaded function must not
// point back into the object it came from.
std::unique_ptr<TpdfFunction> LoadText(const std::string& AText)
{
  std::unique_ptr<TpdfObject> obj = ParsePdf(AText);
  return TpdfFunction::Load(nullptr, obj.get());
}

std::vector<double> Eval(TpdfFunction& F, std::vector<double> AIn) { return F.Evaluate(AIn); }

// The size check comes first and ends this helper on a mismatch, so the loop cannot read past the
// shorter list. It does not end the calling test, because an ASSERT returns from the function it
// stands in.
void ExpectValues(const std::vector<double>& AGot, const std::vector<double>& AWant, double ATolerance = 1e-9)
{
  ASSERT_EQ(AGot.size(), AWant.size());
  for (size_t i = 0; i < AGot.size(); ++i) EXPECT_NEAR(AGot[i], AWant[i], ATolerance) << "output " << i;
}

// --- Dictionaries and streams, evaluated ----------------------------------------------------

struct TFuncCase {
  const char* Name;
  // For the exponential type each output is C0 + x^N * (C1 - C0): with x = 0.25, N = 1, C0 = 0 and
  // C1 = 0.5 the second output of ExpLinear is 0.125.
  std::string Dict;
  // Null and empty are different here: kNoData makes a plain dictionary, while QByteArray("")
  // makes a stream without bytes, as in ExpStreamForm.
  QByteArray Data;  // a stream when not null
  // May lie outside the Domain or be missing: 2 is clamped to the upper end 1, and an empty list
  // counts as 0.
  std::vector<double> In;
  // The number of values is checked as well, since it must equal OutputCount.
  std::vector<double> Out;
};

// In the stitching rows an input is first mapped from its part of the Domain to Encode. In
// StitchBelowBound 0.49 lies in the part from 0 to 0.5 and becomes 0.98. An input equal to a bound
// belongs to the part above it, so 0.5 starts the second function and gives 10. With Encode [1 0]
// the input 0.25 still gives 0.5, as it lies in the middle.
class PdfFunctionEval : public testing::TestWithParam<TFuncCase> {};

TEST_P(PdfFunctionEval, Outputs)
{
  const TFuncCase& c = GetParam();
  std::unique_ptr<TpdfObject> obj = c.Data.isNull() ? ParsePdf(c.Dict) : MakeStream(c.Dict, c.Data);
  std::unique_ptr<TpdfFunction> f = TpdfFunction::Load(nullptr, obj.get());
  // Without a function there is nothing to evaluate, so the test has to end here instead of
  // following a null pointer.
  ASSERT_TRUE(f);
  ExpectValues(Eval(*f, c.In), c.Out);
  EXPECT_EQ(f->OutputCount(), int32_t(c.Out.size()));
}

// Default-constructed and therefore null, which is what isNull looks for in the test above.
const QByteArray kNoData;

// Sampled rows read big-endian samples and divide by the largest value of the sample size. Missing
// bytes count as zero: the single byte 80 read as 16 bits is 0x8000, or 32768 / 65535. The first
// input varies fastest, so with a 2 by 2 grid the input (1, 0) picks the second sample. Between
// samples the values are blended: 0, 1, 1 and 1 at (0.5, 0.5) give 0.75. Encode may point past the
// grid: 0.5 in [0 5] is 2.5 and is clamped to index 1.
const TFuncCase kFuncCases[] = {
    // Exponential.
    {"ExpLinear", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>", kNoData, {0.25},
     {0.25, 0.125, 0}},
    {"ExpWithoutC0C1", "<< /FunctionType 2 /Domain [0 1] /N 2 >>", kNoData, {0.5}, {0.25}},
    {"ExpOddExtension", "<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>", kNoData, {-0.25}, {-0.5}},
    {"ExpZeroNegativeExponent", "<< /FunctionType 2 /Domain [0 1] /C0 [0.3] /C1 [1] /N -1 >>", kNoData, {0}, {0.3}},
    {"ExpDomainClamp", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", kNoData, {2}, {1}},
    {"ExpRangeClamp", "<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /N 1 >>", kNoData, {1}, {0.5}},
    {"ExpShortC1KeepsC0", "<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0.4] /C1 [1] /N 1 >>", kNoData, {1},
     {1, 0.4}},
    {"ExpMissingInputIsZero", "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [1] /N 1 >>", kNoData, {}, {0.5}},
    {"ExpNonNumberArrayItemsAreZero", "<< /FunctionType 2 /Domain [0 1] /C0 [/X 0.5] /C1 [1 1] /N 1 >>", kNoData,
     {0}, {0, 0.5}},
    {"ExpStreamForm", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", QByteArray(""), {0.75}, {0.75}},
    // Stitching: the second sub-function gives 10 + 10 t, so its outputs stand out.
    {"StitchBoundGoesToSecond",
     "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
     "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>] >>",
     kNoData, {0.5}, {10}},
    {"StitchBelowBound",
     "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
     "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>] >>",
     kNoData, {0.49}, {0.98}},
    {"StitchSkipsBadSubFunction",
     "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
     "<< /FunctionType 2 /Domain [0 1] /N 1 >> 5 << /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>] >>",
     kNoData, {0.75}, {15}},
    {"StitchReversedEncode",
     "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [1 0 0 1] /Functions ["
     "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >>] >>",
     kNoData, {0.25}, {0.5}},
    {"StitchShortEncodeUsesUnit",
     "<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [0 1] /Functions ["
     "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>] >>",
     kNoData, {1.5}, {15}},
    {"StitchDomainClampAndRange",
     "<< /FunctionType 3 /Domain [0 1] /Range [0 0.6] /Bounds [] /Encode [0 1] /Functions ["
     "<< /FunctionType 2 /Domain [0 1] /N 1 >>] >>",
     kNoData, {5}, {0.6}},
    // Array of functions: the first output of each.
    {"ArrayFirstOutputs",
     "[<< /FunctionType 2 /Domain [0 1] /C0 [0 9] /C1 [1 9] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 2 >>]",
     kNoData, {0.5}, {0.5, 0.25}},
    {"EmptyArray", "[]", kNoData, {0.5}, {}},
    // Sampled.
    {"SampledLinear", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
     QByteArray("\x00\xff", 2), {0.5}, {0.5}},
    {"Sampled16BitMissingLowByte", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16 >>",
     QByteArray("\x80", 1), {0}, {32768.0 / 65535.0}},
    {"Sampled16BitMissingSecondSample",
     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16 >>", QByteArray("\x80", 1), {1},
     {0}},
    {"SampledSizeOne", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 8 >>",
     QByteArray("\x40", 1), {0.9}, {64.0 / 255.0}},
    {"SampledDecodeInverts", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Decode [1 0] /Size [2] >>",
     QByteArray("\x00\xff", 2), {0}, {1}},
    {"SampledEncodeReverses", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Encode [1 0] /Size [2] >>",
     QByteArray("\x00\xff", 2), {0.25}, {0.75}},
    {"SampledEncodeClampedToSize", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Encode [0 5] /Size [2] >>",
     QByteArray("\x00\xff", 2), {0.5}, {1}},
    {"SampledTwoInputsFirstFastest", "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] >>",
     QByteArray("\x00\xff\x00\x00", 4), {1, 0}, {1}},
    {"SampledTwoInputsBilinear", "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] >>",
     QByteArray("\x00\xff\xff\xff", 4), {0.5, 0.5}, {0.75}},
    {"SampledFourBits", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 4 >>",
     QByteArray("\x0f", 1), {0.5}, {0.5}},
    {"SampledTwelveBitsAcrossBytes", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12 >>",
     QByteArray("\x00\x0f\xff", 3), {1}, {1}},
    {"Sampled32Bits", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32 >>",
     QByteArray("\xff\xff\xff\xff\x00\x00\x00\x00", 8), {0.25}, {0.75}},
    {"SampledTwoOutputsInterleaved", "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [3] >>",
     QByteArray("\x00\xff\x80\x80\xff\x00", 6), {0}, {0, 1}},
    {"SampledLastCellUpperEdge", "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [3] >>",
     QByteArray("\x00\xff\x80\x80\xff\x00", 6), {1}, {1, 0}},
    {"SampledRangeClamp", "<< /FunctionType 0 /Domain [0 1] /Range [0 0.5] /Decode [0 1] /Size [2] >>",
     QByteArray("\x00\xff", 2), {1}, {0.5}},
    {"SampledShortDataReadsZero", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] >>",
     QByteArray("\xff", 1), {1}, {0}},
};

INSTANTIATE_TEST_SUITE_P(Functions, PdfFunctionEval, testing::ValuesIn(kFuncCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- What loads and what does not -----------------------------------------------------------

struct TLoadCase {
  const char* Name;
  std::string Text;
  // Chooses the form explicitly, since in this table a plain dictionary and a stream with the same
  // entries can have different outcomes.
  bool Stream;
  // Used when Stream is true; the other rows leave it empty.
  QByteArray Data;
  bool Loads;
};

class PdfFunctionLoad : public testing::TestWithParam<TLoadCase> {};

// Checks whether a function comes back and nothing more; a refusal shows as null.
TEST_P(PdfFunctionLoad, LoadsOrIsAbsent)
{
  const TLoadCase& c = GetParam();
  std::unique_ptr<TpdfObject> obj = c.Stream ? MakeStream(c.Text, c.Data) : ParsePdf(c.Text);
  EXPECT_EQ(TpdfFunction::Load(nullptr, obj.get()) != nullptr, c.Loads);
}

// A fractional type is rounded with halves going to the even number: 2.5 becomes 2 and loads,
// while 3.5 becomes 4, a calculator, which needs a stream. The size rows must be refused before
// memory is reserved: 100000 * 100000 is ten thousand million samples for one byte of data. The
// grid of four times 2000000000 has no outputs, so the grid itself has to be checked and not just
// its product with the output count, which would be zero.
const TLoadCase kLoadCases[] = {
    {"SampledAsPlainDictionary", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>", false, {}, false},
    {"CalculatorAsPlainDictionary", "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", false, {}, false},
    {"TypeOne", "<< /FunctionType 1 /Domain [0 1] >>", false, {}, false},
    {"NoType", "<< /Domain [0 1] /C0 [0] /C1 [1] >>", false, {}, false},
    {"TypeRoundsToTwo", "<< /FunctionType 2.4 /Domain [0 1] >>", false, {}, true},
    {"TypeHalfRoundsToEven", "<< /FunctionType 2.5 /Domain [0 1] >>", false, {}, true},
    {"TypeThreePointFiveIsFour", "<< /FunctionType 3.5 /Domain [0 1] >>", false, {}, false},
    {"Number", "5", false, {}, false},
    {"Name", "/Identity", false, {}, false},
    {"ArrayWithBadElement", "[<< /FunctionType 2 /Domain [0 1] >> << /FunctionType 7 >>]", false, {}, false},
    {"StitchWithoutLoadableSubs", "<< /FunctionType 3 /Domain [0 1] /Functions [1 2] >>", false, {}, false},
    {"StitchWithoutFunctions", "<< /FunctionType 3 /Domain [0 1] >>", false, {}, false},
    {"SampledHugeSizeRefused", "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [100000 100000] >>", true,
     QByteArray("\x00", 1), false},
    {"SampledSizeBeyond32BitsRefused", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [9999999999] >>", true,
     QByteArray("\x00", 1), false},
    {"SampledZeroBitsRefused", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0 >>", true,
     QByteArray("\x00", 1), false},
    {"SampledNegativeBitsRefused", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample -8 >>",
     true, QByteArray("\x00", 1), false},
    {"SampledTooManyInputsRefused",
     "<< /FunctionType 0 /Range [0 1] /Size [1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] >>",
     true, QByteArray("\x00", 1), false},
    {"SampledHugeGridWithoutOutputsRefused",
     "<< /FunctionType 0 /Domain [0 1] /Size [2000000000 2000000000 2000000000 2000000000] >>", true,
     QByteArray("\x00", 1), false},
    {"SampledSizeBelowOneCountsAsOne", "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] >>", true,
     QByteArray("\x00", 1), true},
    {"CalculatorStream", "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", true, QByteArray("{ }"), true},
};

INSTANTIATE_TEST_SUITE_P(Functions, PdfFunctionLoad, testing::ValuesIn(kLoadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A Size of -3 is raised to one sample, 0x80. Each input then meets that sample, so 0.7 gives 128
// / 255.
TEST(PdfFunction, SampledSizeBelowOneEvaluatesItsSample)
{
  std::unique_ptr<TpdfObject> obj =
      MakeStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [-3] >>", QByteArray("\x80", 1));
  std::unique_ptr<TpdfFunction> f = TpdfFunction::Load(nullptr, obj.get());
  ASSERT_TRUE(f);
  ExpectValues(Eval(*f, {0.7}), {128.0 / 255.0});
}

TEST(PdfFunction, SampledShortDomainAndDecodeUseUnitIntervals)
{
  // One Domain pair for two inputs, no Decode pair for the second output: read nothing beyond.
  std::unique_ptr<TpdfObject> obj = MakeStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2 2] "
                                               "/Encode [0 1] /Decode [0 1] >>",
                                               QByteArray("\x00\x00\xff\xff\x00\x00\xff\xff", 8));
  std::unique_ptr<TpdfFunction> f = TpdfFunction::Load(nullptr, obj.get());
  ASSERT_TRUE(f);
  // Each grid point holds two bytes, one per output. The input (1, 0) is the second point, bytes 2
  // and 3, both 0xFF, so both outputs are 1. The second input and the second output use [0 1] in
  // place of the missing pairs.
  ExpectValues(Eval(*f, {1, 0}), {1, 1});
}

// The second sub-function has no C0 and C1 and so gives one value; the count of 3 must come from
// the first.
TEST(PdfFunction, StitchOutputCountIsFirstSubFunctions)
{
  std::unique_ptr<TpdfFunction> f = LoadText(
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
      "/C1 [1 1 1] >> << /FunctionType 2 /Domain [0 1] >>] >>");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->OutputCount(), 3);
}

// Functions in a document: references are followed, loops end.
TEST(PdfFunction, ReferencesAndLoops)
{
  TpdfDocument doc;
  const int32_t sub = doc.AddObject(ParsePdf("<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"));
  // A placeholder that reserves the object number, because the dictionary that replaces it has to
  // contain a reference to itself.
  const int32_t stitch = doc.AddObject(std::make_unique<TpdfNull>());
  doc.ReplaceObject(stitch, ParsePdf("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [" +
                                     std::to_string(sub) + " 0 R " + std::to_string(stitch) + " 0 R] >>"));
  // The stitching function refers to itself: the loop is cut, the good sub-function stays.
  TpdfRef ref(stitch, 0);
  std::unique_ptr<TpdfFunction> f = TpdfFunction::Load(&doc, &ref);
  ASSERT_TRUE(f);
  // No Encode is given, so the part from 0 to 0.5 maps to [0 1]: 0.25 becomes 0.5, and the
  // sub-function gives 1 - 0.5 = 0.5.
  ExpectValues(Eval(*f, {0.25}), {0.5});

  // An array that contains itself is absent as a whole.
  const int32_t arr = doc.AddObject(std::make_unique<TpdfNull>());
  doc.ReplaceObject(arr, ParsePdf("[" + std::to_string(sub) + " 0 R " + std::to_string(arr) + " 0 R]"));
  TpdfRef arrRef(arr, 0);
  // A stitching function can skip a bad part, but in an array each element is an output of its
  // own, so one failure makes the whole array absent.
  EXPECT_FALSE(TpdfFunction::Load(&doc, &arrRef));

  // Shared sub-functions cannot multiply the work without end: 40 levels of four references
  // to the next level would be 4^40 loads.
  int32_t next = sub;
  for (int level = 0; level < 40; ++level) {
    const std::string r = std::to_string(next) + " 0 R ";
    next = doc.AddObject(ParsePdf("<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.5 0.75] /Functions [" + r + r +
                                  r + r + "] >>"));
  }
  TpdfRef deep(next, 0);
  std::unique_ptr<TpdfFunction> g = TpdfFunction::Load(&doc, &deep);
  // Both a refusal and a reduced function are accepted. What matters is that Load returns at all,
  // and that a function it returns has at most one output.
  if (g) {
    EXPECT_LE(g->OutputCount(), 1);
  }
}

// --- Calculator -----------------------------------------------------------------------------

struct TCalcCase {
  const char* Name;
  const char* Program;
  std::vector<double> In;
  // The number of Range pairs. The outputs are the topmost values of the final stack in stack
  // order, and missing ones are filled with zeros in front: one input and two outputs give {0,
  // 0.2} in NotABraceMissingInputs.
  int Outputs;
  std::vector<double> Out;
};

class PdfCalculator : public testing::TestWithParam<TCalcCase> {};

// Makes a calculator function whose Domain and Range are so wide that they do not shape ordinary
// results. The limits are written out in full because PDF numbers have no exponent form. The input
// limit of 1000000000 is visible in one row, where 5e9 comes out as 1e9.
std::unique_ptr<TpdfFunction> Calculator(const QByteArray& AProgram, size_t AInputs, int AOutputs)
{
  std::string dict = "<< /FunctionType 4 /Domain [";
  // One pair per input: the number of pairs tells the function how many inputs it has.
  for (size_t i = 0; i < AInputs; ++i) dict += "-1000000000 1000000000 ";
  dict += "] /Range [";
  for (int i = 0; i < AOutputs; ++i) dict += "-100000000000000000000 100000000000000000000 ";
  dict += "] >>";
  std::unique_ptr<TpdfObject> obj = MakeStream(dict, AProgram);
  return TpdfFunction::Load(nullptr, obj.get());
}

TEST_P(PdfCalculator, Outputs)
{
  const TCalcCase& c = GetParam();
  // The number of inputs in the row sets the size of the Domain, so a row without inputs starts on
  // an empty stack.
  std::unique_ptr<TpdfFunction> f = Calculator(QByteArray(c.Program), c.In.size(), c.Outputs);
  ASSERT_TRUE(f);
  ExpectValues(Eval(*f, c.In), c.Out, 1e-9);
  // The operand stack is reused: a second evaluation gives the same.
  ExpectValues(Eval(*f, c.In), c.Out, 1e-9);
}

// Faulty operations leave a defined result instead of failing: division by zero gives 0, popping
// an empty stack does nothing, and a copy, index or roll beyond the stack drops its operands and
// leaves the rest alone. Roll counts wrap, so -7 over three values acts like -1. Shifts work on 64
// unsigned bits: -1 shifted right by 60 leaves four ones, 15, and a count of 65 acts like 1. For
// not, 0 and 1 are truth values, so 0 gives 1, but 0.5 is cut to 0 and inverted bit by bit to -1.
const TCalcCase kCalcCases[] = {
    {"SmallerOfTwo", "{ 2 copy gt { exch } if pop }", {0.3, 0.7}, 1, {0.3}},
    {"SmallerOfTwoSwapped", "{ 2 copy gt { exch } if pop }", {0.9, 0.2}, 1, {0.2}},
    {"IfElseTrue", "{ 0.5 gt { 1 } { 0 } ifelse }", {0.7}, 1, {1}},
    {"IfElseFalse", "{ 0.5 gt { 1 } { 0 } ifelse }", {0.3}, 1, {0}},
    {"NestedIf", "{ dup 0.5 gt { 0.8 gt { 2 } { 1 } ifelse } { pop 0 } ifelse }", {0.9}, 1, {2}},
    {"NaNConditionIsTrue", "{ 0 -1 exp dup sub { 5 } if }", {}, 1, {5}},
    {"IfWithoutBlockIsIgnored", "{ 1 if }", {}, 1, {1}},
    {"PendingBlockDropped", "{ 1 { 2 } }", {}, 1, {1}},
    {"TokensAfterClosingBraceIgnored", "{ 1 } 2 3", {}, 1, {1}},
    {"StringsAndNamesSkipped", "{ 1 (x) /Name [ ] << >> 2 add }", {}, 1, {3}},
    {"NotABrace", "1 2 add", {0.2, 0.4}, 2, {0.2, 0.4}},
    {"NotABraceMissingInputs", "1 2 add", {0.2}, 2, {0, 0.2}},
    {"EmptyProgramPassesInputs", "{ }", {0.2, 0.4}, 1, {0.4}},
    {"Add", "{ 2 3 add }", {}, 1, {5}},
    {"Sub", "{ 2 3 sub }", {}, 1, {-1}},
    {"Mul", "{ 2 3 mul }", {}, 1, {6}},
    {"Div", "{ 3 2 div }", {}, 1, {1.5}},
    {"DivByZero", "{ 0 0 div }", {0.5}, 1, {0}},
    {"Idiv", "{ -7 2 idiv }", {}, 1, {-3}},
    {"IdivByZero", "{ 5 0.5 idiv }", {}, 1, {0}},
    {"IdivMinByMinusOne", "{ -9223372036854775808 -1 idiv }", {}, 1, {9223372036854775808.0}},
    {"ModSignOfDividend", "{ -7 2 mod }", {}, 1, {-1}},
    {"ModByZero", "{ 7 0 mod }", {}, 1, {0}},
    {"ModMinByMinusOne", "{ -9223372036854775808 -1 mod }", {}, 1, {0}},
    {"NegAbs", "{ 2 neg -3 abs }", {}, 2, {-2, 3}},
    {"CeilingFloor", "{ 1.2 ceiling -1.2 floor }", {}, 2, {2, -2}},
    {"CeilingSaturates", "{ 99999999999 ceiling }", {}, 1, {2147483647}},
    {"RoundHalfUp", "{ 2.5 round -2.5 round }", {}, 2, {3, -2}},
    {"TruncateCvi", "{ -2.7 truncate 2.7 cvi }", {}, 2, {-2, 2}},
    {"CviSaturates", "{ 100000000000000000000000000 cvi }", {}, 1, {9223372036854775807.0}},
    {"Cvr", "{ 2.5 cvr }", {}, 1, {2.5}},
    {"Sqrt", "{ 16 sqrt -4 sqrt }", {}, 2, {4, 0}},
    {"SinCosDegrees", "{ 30 sin 60 cos }", {}, 2, {0.5, 0.5}},
    {"AtanQuadrants", "{ 1 1 atan 0 -1 atan -1 0 atan }", {}, 3, {45, 180, 270}},
    {"Exp", "{ 2 10 exp }", {}, 1, {1024}},
    {"ExpNegativeBaseFraction", "{ -8 0.5 exp }", {}, 1, {0}},
    {"ExpNegativeBaseInteger", "{ -2 3 exp }", {}, 1, {-8}},
    {"LnLog", "{ 1 ln 1000 log }", {}, 2, {0, 3}},
    {"LnLogNotPositive", "{ 0 ln -5 log }", {}, 2, {0, 0}},
    {"DupExch", "{ 1 2 exch dup }", {}, 3, {2, 1, 1}},
    {"PopEmptyStack", "{ pop }", {0.5}, 1, {0}},
    {"PopEmptyTwice", "{ pop pop 1 add }", {0.5}, 1, {1}},
    {"Copy", "{ 1 2 2 copy }", {}, 4, {1, 2, 1, 2}},
    {"CopyBeyondStack", "{ 1 2 5 copy }", {}, 2, {1, 2}},
    {"CopyZero", "{ 1 2 0 copy }", {}, 2, {1, 2}},
    {"Index", "{ 1 2 3 2 index }", {}, 4, {1, 2, 3, 1}},
    {"IndexOutOfRange", "{ 1 2 5 index }", {}, 2, {1, 2}},
    {"RollUp", "{ 1 2 3 3 1 roll }", {}, 3, {3, 1, 2}},
    {"RollDown", "{ 1 2 3 3 -1 roll }", {}, 3, {2, 3, 1}},
    {"RollLargeShift", "{ 1 2 3 3 -7 roll }", {}, 3, {2, 3, 1}},
    {"RollBeyondStack", "{ 1 2 3 5 1 roll }", {}, 3, {1, 2, 3}},
    {"TrueFalse", "{ true false }", {}, 2, {1, 0}},
    {"Comparisons", "{ 1 1 eq 1 2 ne 2 1 gt 1 1 ge 1 2 lt 2 2 le 2 1 lt }", {}, 7, {1, 1, 1, 1, 1, 1, 0}},
    {"Bitwise", "{ 12 10 and 12 10 or 12 10 xor }", {}, 3, {8, 14, 6}},
    {"BooleansAsBits", "{ true false or true true and }", {}, 2, {1, 1}},
    {"NotBoolean", "{ true not 0 not }", {}, 2, {0, 1}},
    {"NotMinusOne", "{ -1 not }", {}, 1, {0}},
    {"NotHalf", "{ 0.5 not }", {}, 1, {-1}},
    {"BitshiftLeft", "{ 1 4 bitshift }", {}, 1, {16}},
    {"BitshiftRight", "{ 7 -1 bitshift }", {}, 1, {3}},
    {"BitshiftRightUnsigned", "{ -1 -60 bitshift }", {}, 1, {15}},
    {"BitshiftCountModulo64", "{ 1 65 bitshift }", {}, 1, {2}},
    {"UnknownNameDoesNothing", "{ 1 frobnicate }", {}, 1, {1}},
    {"InputsClampedToDomain", "{ }", {5e9}, 1, {1e9}},
};

INSTANTIATE_TEST_SUITE_P(Functions, PdfCalculator, testing::ValuesIn(kCalcCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Blocks are numbered in the order of their opening braces: 0 is the whole program, 1 is "{ 2 { 3
// } if }", 2 is "{ 3 }" and 3 is "{ 4 }". A nested block therefore gets its number before the next
// one beside it, and ifelse refers to 1 and 3.
TEST(PdfCalculatorProgram, BlocksInPreOrder)
{
  std::unique_ptr<TpdfObject> obj =
      MakeStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 1 { 2 { 3 } if } { 4 } ifelse }");
  std::unique_ptr<TpdfFunction> f = TpdfFunction::Load(nullptr, obj.get());
  // The block list belongs to the calculator class, so the general pointer is cast down; the check
  // after it also proves which class was loaded.
  auto* ps = dynamic_cast<TFuncPostScript*>(f.get());
  ASSERT_TRUE(ps);
  ASSERT_EQ(ps->Blocks().size(), 4u);
  const std::vector<TPsOp>& top = ps->Blocks()[0];
  // Two operations remain at the top: pushing 1, and the ifelse that has taken both blocks as its
  // own.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].Kind, 3);
  EXPECT_EQ(top[1].Block1, 1);
  EXPECT_EQ(top[1].Block2, 3);
  ASSERT_EQ(ps->Blocks()[1].size(), 2u);
  EXPECT_EQ(ps->Blocks()[1][1].Kind, 2);
  EXPECT_EQ(ps->Blocks()[1][1].Block1, 2);
}

// Limits against hostile programs: each ends the run or the compile, never the process.
TEST(PdfCalculatorLimits, NestingBeyondTheLimitCompilesToNothing)
{
  // Opens 50 braces more than the limit. The function still loads, but with no blocks, and so
  // behaves like an empty program: the input 0.25 comes out unchanged.
  const QByteArray deep = QByteArray("{ ").repeated(kPdfCalcMaxNesting + 50) + "1 " +
                          QByteArray("} if ").repeated(kPdfCalcMaxNesting + 50);
  std::unique_ptr<TpdfFunction> f = Calculator(deep, 1, 1);
  ASSERT_TRUE(f);
  EXPECT_TRUE(static_cast<TFuncPostScript*>(f.get())->Blocks().empty());
  ExpectValues(Eval(*f, {0.25}), {0.25});

  // Within the limit the nested procedures run.
  const int depth = kPdfCalcMaxNesting - 1;
  // Each inner block runs only when the "true" before it is taken as the condition, so 7 is
  // reached only if every level is entered.
  const QByteArray ok =
      "{ " + QByteArray("true { ").repeated(depth - 1) + "7 " + QByteArray("} if ").repeated(depth - 1) + "}";
  std::unique_ptr<TpdfFunction> g = Calculator(ok, 0, 1);
  ASSERT_TRUE(g);
  ExpectValues(Eval(*g, {}), {7});
}

TEST(PdfCalculatorLimits, OperandStackIsCapped)
{
  // Doubling the stack with copy reaches the cap: the run stops, the values stay.
  std::unique_ptr<TpdfFunction> f = Calculator(
      "{ 2 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy 512 copy 1024 copy 2048 copy }", 0,
      1);
  ASSERT_TRUE(f);
  ExpectValues(Eval(*f, {}), {2});

  // Pushing past the cap keeps the values below it.
  QByteArray pushes = "{ " + QByteArray("3 ").repeated(kPdfCalcMaxStack + 10) + "}";
  std::unique_ptr<TpdfFunction> g = Calculator(pushes, 0, 2);
  ExpectValues(Eval(*g, {}), {3, 3});
}

TEST(PdfCalculatorLimits, WorkPerEvaluationIsBudgeted)
{
  // 998 values rolled over and over: each roll moves 998 values, so 5000 rolls exceed the work
  // budget; the run stops with a permutation of the values on the stack.
  QByteArray program = "{ ";
  // Pushes the numbers 1 to 998, so that each value is distinct and its place can be told from the
  // number.
  for (int i = 1; i <= 998; ++i) program += QByteArray::number(i) + " ";
  // 5000 rolls of 998 values would be 4990000 moves.
  program += QByteArray("998 1 roll ").repeated(5000) + "}";
  std::unique_ptr<TpdfFunction> f = Calculator(program, 0, 1);
  ASSERT_TRUE(f);
  const std::vector<double> out = Eval(*f, {});
  ASSERT_EQ(out.size(), 1u);
  // Where the run stops depends on the budget, so the exact value is left open. Rolls only change
  // the order, so whatever is on top must be a whole number from 1 to 998.
  EXPECT_TRUE(out[0] >= 1 && out[0] <= 998 && out[0] == std::floor(out[0])) << out[0];

  // Under the budget the rolls all happen: each roll by 1 puts the top at the bottom, so after
  // 997 rolls the value 1 is on top.
  QByteArray small = "{ ";
  for (int i = 1; i <= 998; ++i) small += QByteArray::number(i) + " ";
  // 997 rolls of 998 values are 995006 moves, which fits the budget. The top starts at 998 and
  // falls by one with each roll, so it ends at 998 - 997 = 1.
  small += QByteArray("998 1 roll ").repeated(997) + "}";
  // The function is a temporary here, which lives until the end of the whole statement, so Eval
  // may work on a reference to it.
  ExpectValues(Eval(*Calculator(small, 0, 1), {}), {1});
}

}  // namespace
