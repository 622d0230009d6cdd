/*
 * Checks how Type 2 charstrings in CFF fonts are drawn and measured. A case is a list of numbers
 * and operators; TestFont wraps it as glyph 1 of a small font, Build turns the font into bytes,
 * and TpdfCffProgram reads those bytes back to give an outline and an advance width. Cases that
 * succeed with a fixed outcome are rows of one table run by a parameterised test, and some rows
 * are also compared with FreeType. The separate tests cover what a row cannot express: failing
 * glyphs, ids outside the font, very long subroutine lists and CID-keyed fonts. The tests share no
 * font or program, so they can run in any order.
 */
#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.Type2.h"
#include "pdf/text/tests/Cff.TestFonts.h"
#include "pdf/text/tests/Cff.TestOracle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value is the operator byte itself, so a case can also use TcOp for a raw byte: TcOp{14}
// after kHintmask is a mask byte, and TcOp{28}, TcOp{1} is a short integer cut off before its last
// byte.
const TcOp kHstem{1}, kVmoveto{4}, kRlineto{5}, kHlineto{6}, kRrcurveto{8}, kCallsubr{10}, kReturn{11}, kEndchar{14},
    kHstemhm{18}, kHintmask{19}, kCntrmask{20}, kRmoveto{21}, kHmoveto{22}, kVstemhm{23}, kRcurveline{24},
    kRlinecurve{25}, kVvcurveto{26}, kHhcurveto{27}, kCallgsubr{29}, kVhcurveto{30}, kHvcurveto{31};
// Two-byte operators are written as 1200 plus the byte that follows the escape byte 12, so flex
// (12 35) is 1235. A plain TcOp{12}, as in EscapeAtEndEndsGlyph, is the escape byte alone.
const TcOp kDotsection{1200}, kAnd{1203}, kOr{1204}, kNot{1205}, kAbs{1209}, kAdd{1210}, kSub{1211}, kDiv{1212},
    kNeg{1214}, kEq{1215}, kDrop{1218}, kPut{1220}, kGet{1221}, kIfelse{1222}, kRandom{1223}, kMul{1224}, kSqrt{1226},
    kDup{1227}, kExch{1228}, kIndex{1229}, kRoll{1230}, kHflex{1234}, kFlex{1235}, kHflex1{1236}, kFlex1{1237};

using TTokens = std::vector<TcToken>;

// Gives one letter per verb, so that a failed comparison prints a readable outline: "MLCZ" for
// move, line, curve, close. The verb value indexes the literal directly, so the letters must stay
// in the order of the verb values, and a new verb needs a letter here.
std::string VerbText(const TpdfPath& P)
{
  std::string s;
  for (int i = 0; i < P.VerbCount; ++i) s += "MLCZ"[P.Verbs[size_t(i)]];
  return s;
}

std::string Repeat(const std::string& A, int N)
{
  std::string s;
  for (int i = 0; i < N; ++i) s += A;
  return s;
}

// Joins literal tokens with generated runs, which a braced list alone cannot do: {{0, 0,
// kRmoveto}, Numbers(1, 9), {kHflex1, kEndchar}} becomes one flat charstring.
TTokens Concat(std::initializer_list<TTokens> AParts)
{
  TTokens t;
  for (const TTokens& p : AParts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

// Both ends are included: Numbers(1, 97) gives 97 values, one more than the operand stack keeps.
// The result is empty when ALast is below AFirst.
TTokens Numbers(int AFirst, int ALast)
{
  TTokens t;
  for (int v = AFirst; v <= ALast; ++v) t.push_back(v);
  return t;
}

TTokens Times(const TTokens& A, int N)
{
  TTokens t;
  for (int i = 0; i < N; ++i) t.insert(t.end(), A.begin(), A.end());
  return t;
}

// Glyph 1 runs the case; glyphs 2 and 3 are "A" (a square) and "acute" (a triangle) for the
// accented characters. defaultWidthX 333, nominalWidthX 600.
TcCff TestFont(const TTokens& AGlyph, const std::vector<TTokens>& ASubrs, const std::vector<TTokens>& AGSubrs,
               const TTokens& AGlyphA = {})
{
  TcCff f;
  // The corners are (0, 0), (100, 0), (100, 100) and (0, 100). There is no line back to the start,
  // because endchar closes the subpath; the verbs are therefore MLLLZ.
  const TTokens square{0, 0, kRmoveto, 100, 0, kRlineto, 0, 100, kRlineto, -100, 0, kRlineto, kEndchar};
  // The order fixes the glyph ids: 0 is empty, 1 is the case, 2 is the base and 3 the accent. An
  // empty AGlyphA selects the square, so a caller cannot ask for an empty glyph 2 this way.
  f.CharStrings = {TcCharString({kEndchar}), TcCharString(AGlyph), TcCharString(AGlyphA.empty() ? square : AGlyphA),
                   TcCharString({10, 200, kRmoveto, 20, 0, 10, 30, kRlineto, kEndchar})};
  // Charset format 0: a format byte, then a two-byte SID for each glyph from 1 on, here 1, 34 and
  // 125. The length is passed because the literal holds zero bytes that would otherwise end it. A
  // further glyph needs a further SID.
  f.CharsetData = QByteArray("\0\0\1\0\42\0\175", 7);  // space, A, acute
  // Index 0 is used without adding an entry, so a new TcCff must already hold one Font DICT.
  for (const TTokens& s : ASubrs) f.FontDicts[0].Subrs.push_back(TcCharString(s));
  for (const TTokens& s : AGSubrs) f.GSubrs.push_back(TcCharString(s));
  // The two widths differ so that a result shows which rule applied: without a width operand the
  // advance is 333, with one it is 600 plus the operand, as in 600 - 20 = 580.
  f.FontDicts[0].DefaultWidth = 333;
  f.FontDicts[0].NominalWidth = 600;
  return f;
}

// One row of the table. Rows are filled by position, so the order of the fields matters: a row
// that needs only global subroutines has to pass {} for Subrs first, as CallgsubrUsesGlobalBias
// does.
struct TRunCase {
  const char* Name;
  TTokens Glyph;
  std::string Verbs;
  std::vector<TpdfPoint> Points;  // all points; empty: not checked
  double Width;
  bool FreeType;  // FreeType draws the same (path operators only)
  std::vector<TTokens> Subrs = {};
  std::vector<TTokens> GSubrs = {};
};

class Type2Run : public testing::TestWithParam<TRunCase> {};

TEST_P(Type2Run, DrawsAndMeasures)
{
  const TRunCase& c = GetParam();
  // The subroutine lists in the table are short, so their bias is 107: operand -107 calls entry 0
  // and -106 entry 1. Operand 50 means entry 157, which is beyond a list of one.
  const QByteArray font = TestFont(c.Glyph, c.Subrs, c.GSubrs).Build();
  TpdfCffProgram prog(font);
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(1, path));
  EXPECT_EQ(VerbText(path), c.Verbs);
  if (!c.Points.empty()) {
    // Stops the test on a wrong count, because the loop below indexes the path by the size of the
    // expected list.
    ASSERT_EQ(path.PointCount, int(c.Points.size()));
    for (size_t i = 0; i < c.Points.size(); ++i) {
      EXPECT_DOUBLE_EQ(path.Points[i].X, c.Points[i].X) << i;
      EXPECT_DOUBLE_EQ(path.Points[i].Y, c.Points[i].Y) << i;
    }
  }
  // StemDecidesWidthOnce shows the rule: hstem takes pairs, so of 7, 1, 2 the odd first value is
  // the width, 600 + 7 = 607. The later rmoveto also has a spare value, 5, but the width is
  // already settled, so it only moves by (6, 9).
  EXPECT_EQ(prog.Advance(1), c.Width);

  // Without the oracle the row still passes on the checks above, so its expected values must be
  // right by themselves. Rows with broken input or arithmetic operators mostly leave the flag off.
  if (!c.FreeType || !TcHaveOracle()) return;
  const QString file = FvTestTempDir() + QStringLiteral("/case.cff");
  ASSERT_TRUE(FvTestWriteFile(file, font));
  const QJsonObject ft = TcFreeType(file, {QStringLiteral("1")});
  // Ends the test when no answer came back; a missing advance would otherwise read as 0 and be
  // reported as a width error.
  ASSERT_FALSE(ft.isEmpty());
  const QJsonObject g = ft["glyphs"]["1"].toObject();
  EXPECT_EQ(TcCompareOutline(path, g, 1e-9), "");
  EXPECT_EQ(g["advance"].toDouble(), c.Width);
}

// Some expected values need tracing. HintmaskSkipsOneMaskByte has two stems from hstemhm and one
// from the pair before hintmask; three bits fit one byte. Eighteen numbers make nine stems and
// need two. Roll turns 1, 2, 3 into 3, 1, 2, which hlineto then draws as right 3, up 1, right 2.
// In Flex1EndsHorizontally the first five steps add up to (50, 5); x is larger, so the last value
// 10 goes to x and y returns to its start, giving (60, 0).
const TRunCase kRuns[] = {
    // Widths: the first stem, hint mask, moveto or endchar decides once, by the operand count.
    {"HmovetoWithoutWidthOperand", {100, kHmoveto, kEndchar}, "MZ", {{100, 0}}, 333, true},
    {"HmovetoWithWidthOperand", {50, 100, kHmoveto, kEndchar}, "MZ", {{100, 0}}, 650, true},
    {"VmovetoWithWidthOperand", {-20, 30, kVmoveto, kEndchar}, "MZ", {{0, 30}}, 580, true},
    {"RmovetoWithWidthOperand", {10, 20, 30, kRmoveto, kEndchar}, "MZ", {{20, 30}}, 610, true},
    {"EndcharWithWidthOnly", {40, kEndchar}, "", {}, 640, true},
    {"StemDecidesWidthOnce", {7, 1, 2, kHstem, 5, 6, 9, kRmoveto, 3, 0, kRlineto, kEndchar}, "MLZ", {{6, 9}, {9, 9}},
     607, true},
    {"MissingEndcharClosesSubpath", {0, 0, kRmoveto, 10, 0, kRlineto}, "MLZ", {{0, 0}, {10, 0}}, 333, true},
    {"MovetoClosesOpenSubpath", {0, 0, kRmoveto, 10, 0, kRlineto, 0, 10, kRmoveto, 5, 0, kRlineto, kEndchar}, "MLZMLZ",
     {{0, 0}, {10, 0}, {10, 10}, {15, 10}}, 333, true},
    // Subroutines.
    {"CallsubrNegativeIndexKeepsValues", {0, 0, kRmoveto, 10, 20, -200, kCallsubr, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {10, 20}}, 333, false},
    {"CallsubrBeyondSubrsKeepsValues", {0, 0, kRmoveto, 10, 20, 50, kCallsubr, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {10, 20}}, 333, false, {{kReturn}}},
    {"SelfCallingSubrStopsAfterTenLevels", {0, 0, kRmoveto, -107, kCallsubr, kEndchar}, "M" + Repeat("L", 10) + "Z",
     {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}, {70, 0}, {80, 0}, {90, 0}, {100, 0}}, 333, false,
     {{10, 0, kRlineto, -107, kCallsubr}}},
    {"ReturnKeepsStack", {0, 0, kRmoveto, -107, kCallsubr, kRlineto, kEndchar}, "MLZ", {{0, 0}, {3, 4}}, 333, true,
     {{3, 4, kReturn}}},
    {"CallgsubrUsesGlobalBias", {0, 0, kRmoveto, -106, kCallgsubr, kEndchar}, "MLZ", {{0, 0}, {10, 10}}, 333, true, {},
     {{kReturn}, {10, 10, kRlineto, kReturn}}},
    {"CallsubrOnEmptyStackEndsLevel", {0, 0, kRmoveto, 5, 5, kRlineto, kCallsubr, 9, 9, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {5, 5}}, 333, false, {{kReturn}}},
    // Hints: counted only to skip the mask bytes (a mask byte of 14 would end the glyph).
    {"HintmaskSkipsOneMaskByte",
     {10, 20, 30, 40, kHstemhm, 1, 2, kHintmask, TcOp{14}, 0, 0, kRmoveto, 5, 5, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {5, 5}}, 333, true},
    {"HintmaskSkipsTwoMaskBytes",
     Concat({Numbers(1, 18), {kVstemhm, kHintmask, TcOp{14}, TcOp{14}, 0, 0, kRmoveto, 5, 5, kRlineto, kEndchar}}),
     "MLZ", {{0, 0}, {5, 5}}, 333, true},
    {"CntrmaskWithoutStemsSkipsNothing", {55, kCntrmask, 0, 0, kRmoveto, 5, 5, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {5, 5}}, 655, false},
    // Operands.
    {"NinetySevenNumbersKeepNinetySix", Concat({{0, 0, kRmoveto}, Numbers(1, 97), {kRlineto}}),
     "M" + Repeat("L", 48) + "Z", {}, 333, false},
    {"ReservedOperatorClearsStack", {0, 0, kRmoveto, 5, 5, TcOp{0}, 7, 8, kRlineto, kEndchar}, "MLZ", {{0, 0}, {7, 8}},
     333, false},
    {"DotsectionClearsStack", {0, 0, kRmoveto, 5, 5, kDotsection, 7, 8, kRlineto, kEndchar}, "MLZ", {{0, 0}, {7, 8}},
     333, false},
    {"FixedAndShortIntNumbers", {0, 0, kRmoveto, 1.5, -2000, kRlineto, kEndchar}, "MLZ", {{0, 0}, {1.5, -2000}}, 333,
     false},
    {"CutNumberPushesNothing", {0, 0, kRmoveto, 5, 5, kRlineto, 6, TcOp{28}, TcOp{1}}, "MLZ", {{0, 0}, {5, 5}}, 333,
     false},
    {"EscapeAtEndEndsGlyph", {0, 0, kRmoveto, 5, 5, kRlineto, TcOp{12}}, "MLZ", {{0, 0}, {5, 5}}, 333, false},
    // Arithmetic and storage keep the rest of the stack; rlineto shows the two values left.
    {"And", {0, 0, kRmoveto, 3, 0, kAnd, 5, 1, kAnd, kRlineto}, "MLZ", {{0, 0}, {0, 1}}, 333, false},
    {"Or", {0, 0, kRmoveto, 0, 0, kOr, 0, 2, kOr, kRlineto}, "MLZ", {{0, 0}, {0, 1}}, 333, false},
    {"Not", {0, 0, kRmoveto, 0, kNot, 4, kNot, kRlineto}, "MLZ", {{0, 0}, {1, 0}}, 333, false},
    {"AbsNeg", {0, 0, kRmoveto, -5, kAbs, 6, kNeg, kRlineto}, "MLZ", {{0, 0}, {5, -6}}, 333, false},
    {"AddSub", {0, 0, kRmoveto, 3, 4, kAdd, 10, 4, kSub, kRlineto}, "MLZ", {{0, 0}, {7, 6}}, 333, false},
    {"Mul", {0, 0, kRmoveto, 3, 4, kMul, 1, 2, kSub, kRlineto}, "MLZ", {{0, 0}, {12, -1}}, 333, false},
    {"Div", {0, 0, kRmoveto, 7, 2, kDiv, 1, kRlineto}, "MLZ", {{0, 0}, {3.5, 1}}, 333, false},
    {"DivByZeroLeavesDividend", {0, 0, kRmoveto, 7, 0, kDiv, 0, kRlineto}, "MLZ", {{0, 0}, {7, 0}}, 333, false},
    {"Eq", {0, 0, kRmoveto, 3, 3, kEq, 3, 4, kEq, kRlineto}, "MLZ", {{0, 0}, {1, 0}}, 333, false},
    {"Drop", {0, 0, kRmoveto, 9, 1, 2, kDrop, kRlineto}, "MLZ", {{0, 0}, {9, 1}}, 333, false},
    {"PutGet", {0, 0, kRmoveto, 42, 3, kPut, 3, kGet, 40, kGet, kRlineto}, "MLZ", {{0, 0}, {42, 40}}, 333, false},
    {"Ifelse", {0, 0, kRmoveto, 1, 2, 5, 4, kIfelse, 1, 2, 3, 4, kIfelse, kRlineto}, "MLZ", {{0, 0}, {2, 1}}, 333, false},
    {"Sqrt", {0, 0, kRmoveto, -16, kSqrt, 9, kSqrt, kRlineto}, "MLZ", {{0, 0}, {4, 3}}, 333, false},
    {"Dup", {0, 0, kRmoveto, 5, kDup, kRlineto}, "MLZ", {{0, 0}, {5, 5}}, 333, false},
    {"Exch", {0, 0, kRmoveto, 1, 2, kExch, kRlineto}, "MLZ", {{0, 0}, {2, 1}}, 333, false},
    {"RandomIsOneHalf", {0, 0, kRmoveto, kRandom, 0, kRlineto}, "MLZ", {{0, 0}, {0.5, 0}}, 333, false},
    {"Index", {0, 0, kRmoveto, 7, 8, 1, kIndex, kHlineto}, "MLLLZ", {{0, 0}, {7, 0}, {7, 8}, {14, 8}}, 333, false},
    {"Roll", {0, 0, kRmoveto, 1, 2, 3, 3, 1, kRoll, kHlineto}, "MLLLZ", {{0, 0}, {3, 0}, {3, 1}, {5, 1}}, 333, false},
    {"RollBackwards", {0, 0, kRmoveto, 1, 2, 3, 3, -1, kRoll, kHlineto}, "MLLLZ", {{0, 0}, {2, 0}, {2, 3}, {3, 3}}, 333,
     false},
    {"ArithmeticOnEmptyStack",
     {0, 0, kRmoveto, kAnd, kAdd, kDiv, kNeg, kExch, kIndex, kRoll, kDrop, kPut, kGet, kIfelse, kSqrt, kDup, 5, 5, kRlineto},
     "MLZ", {{0, 0}, {5, 5}}, 333, false},
    // Curves.
    {"RrcurvetoTwoCurves", {0, 0, kRmoveto, 1, 2, 3, 4, 5, 6, 1, 1, 1, 1, 1, 1, 7, kRrcurveto, kEndchar}, "MCCZ",
     {{0, 0}, {1, 2}, {4, 6}, {9, 12}, {10, 13}, {11, 14}, {12, 15}}, 333, true},
    {"VvcurvetoOddCount", {0, 0, kRmoveto, 5, 10, 20, 30, 40, kVvcurveto, kEndchar}, "MCZ",
     {{0, 0}, {5, 10}, {25, 40}, {25, 80}}, 333, true},
    {"HhcurvetoOddCount", {0, 0, kRmoveto, 5, 10, 20, 30, 40, kHhcurveto, kEndchar}, "MCZ",
     {{0, 0}, {10, 5}, {30, 35}, {70, 35}}, 333, true},
    {"VhcurvetoWithFifthValue", {0, 0, kRmoveto, 10, 20, 30, 40, 50, kVhcurveto, kEndchar}, "MCZ",
     {{0, 0}, {0, 10}, {20, 40}, {60, 90}}, 333, true},
    {"HvcurvetoAlternates", {0, 0, kRmoveto, 1, 2, 3, 4, 5, 6, 7, 8, kHvcurveto, kEndchar}, "MCCZ",
     {{0, 0}, {1, 0}, {3, 3}, {3, 7}, {3, 12}, {9, 19}, {17, 19}}, 333, true},
    {"Rcurveline", {0, 0, kRmoveto, 1, 2, 3, 4, 5, 6, 7, 8, kRcurveline, kEndchar}, "MCLZ",
     {{0, 0}, {1, 2}, {4, 6}, {9, 12}, {16, 20}}, 333, true},
    {"Rlinecurve", {0, 0, kRmoveto, 1, 2, 3, 4, 5, 6, 7, 8, kRlinecurve, kEndchar}, "MLCZ",
     {{0, 0}, {1, 2}, {4, 6}, {9, 12}, {16, 20}}, 333, true},
    {"Hflex", {0, 0, kRmoveto, 10, 20, 30, 40, 50, 60, 70, kHflex, kEndchar}, "MCCZ",
     {{0, 0}, {10, 0}, {30, 30}, {70, 30}, {120, 30}, {180, 0}, {250, 0}}, 333, true},
    {"Flex", Concat({{0, 0, kRmoveto}, Numbers(1, 12), {50, kFlex, kEndchar}}), "MCCZ",
     {{0, 0}, {1, 2}, {4, 6}, {9, 12}, {16, 20}, {25, 30}, {36, 42}}, 333, true},
    {"Hflex1", Concat({{0, 0, kRmoveto}, Numbers(1, 9), {kHflex1, kEndchar}}), "MCCZ",
     {{0, 0}, {1, 2}, {4, 6}, {9, 6}, {15, 6}, {22, 14}, {31, 0}}, 333, true},
    {"Flex1EndsHorizontally", {0, 0, kRmoveto, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, kFlex1, kEndchar}, "MCCZ",
     {{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}, {60, 0}}, 333, true},
    {"Flex1EndsVertically", {0, 0, kRmoveto, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 10, kFlex1, kEndchar}, "MCCZ",
     {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {0, 60}}, 333, true},
    {"FlexWithTooFewValuesDrawsNothing", {0, 0, kRmoveto, 1, 2, 3, kFlex, 4, 5, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {4, 5}}, 333, false},
    // Accented characters: the base and the shifted accent from the Standard encoding.
    {"EndcharAccentDrawsBaseAndShiftedAccent", {100, 50, 65, 194, kEndchar}, "MLLLZMLLZ",
     {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {110, 250}, {130, 250}, {140, 280}}, 333, true},
    {"EndcharAccentWithWidth", {300, 100, 50, 65, 194, kEndchar}, "MLLLZMLLZ", {}, 900, true},
    {"EndcharAccentCodeOutOfRange", {100, 50, 300, 194, kEndchar}, "", {}, 333, false},
    {"EndcharAccentBaseMissing", {0, 0, 66, 194, kEndchar}, "MLLZ", {{10, 200}, {30, 200}, {40, 230}}, 333, false},
    // Code 0 has SID 0 (.notdef): the empty glyph 0 is drawn as the accent.
    {"EndcharAccentCodeWithoutStandardGlyph", {0, 0, 65, 0, kEndchar}, "MLLLZ", {}, 333, true},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Text, Type2Run, testing::ValuesIn(kRuns), [](const auto& I) { return std::string(I.param.Name); });

// The table row with the same input checks only the verbs; the end point tells which number was
// dropped. Losing the first one instead of the last would also give 48 lines, but they would end
// at (2352, 2400).
TEST(Type2, NinetySevenNumbersEndAtTheSumOfTheFirstNinetySix)
{
  TpdfCffProgram prog(TestFont(Concat({{0, 0, kRmoveto}, Numbers(1, 97), {kRlineto}}), {}, {}).Build());
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(1, path));
  ASSERT_EQ(path.PointCount, 49);
  EXPECT_EQ(path.Points[48], (TpdfPoint{2304, 2352}));  // 1 + 3 + … + 95, 2 + 4 + … + 96
}

// Checks both sides of each step, at 1240 and 33900 subroutines. The bias is added to the operand
// to get the index, so a step off by one would make calls in a font of exactly that size reach the
// wrong subroutine.
TEST(Type2, Bias)
{
  EXPECT_EQ(PdfType2Bias(0), 107);
  EXPECT_EQ(PdfType2Bias(1239), 107);
  EXPECT_EQ(PdfType2Bias(1240), 1131);
  EXPECT_EQ(PdfType2Bias(33899), 1131);
  EXPECT_EQ(PdfType2Bias(33900), 32768);
}

// An accented character whose base is itself: the chain stops at run depth 3, and each level
// above adds one accent.
TEST(Type2, AccentChainIsBounded)
{
  // The fourth list replaces the square as glyph 2, so code 65 leads from glyph 2 back to itself.
  // No square can appear, and only the triangles of the accent remain, one for each of the three
  // levels.
  TpdfCffProgram prog(TestFont({0, 0, 65, 194, kEndchar}, {}, {}, {0, 0, 65, 194, kEndchar}).Build());
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(1, path));
  EXPECT_EQ(VerbText(path), Repeat("MLLZ", 3));
}

// Subroutine index bias 1131 for 1240 subroutines and more.
TEST(Type2, LargeSubroutineIndexUsesItsBias)
{
  // 1240 is the smallest count with the larger bias. The other entries only return, so a call that
  // reaches one of them draws no line and the verbs differ from MLZ.
  std::vector<TTokens> subrs(1240, TTokens{kReturn});
  subrs[5] = {7, 7, kRlineto, kReturn};
  // The operand is -1126, and -1126 + 1131 = 5. With a bias of 107 the index would be -1019, which
  // is outside the list.
  TpdfCffProgram prog(TestFont({0, 0, kRmoveto, 5 - 1131, kCallsubr, kEndchar}, subrs, {}).Build());
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(1, path));
  EXPECT_EQ(VerbText(path), "MLZ");
}

// Crafted subroutines that fan out or flood points stop at the work limit: the glyph fails,
// records no width and is tried again (and fails again) on the next request.
TEST(Type2, WorkLimits)
{
  // The nesting limit alone does not stop either case. In FanOut the subroutine calls itself 30
  // times, which ten levels would turn into 30 to the power of 9 runs at the deepest one.
  // PointFlood nests only four deep, but 40 * 40 * 40 runs of 48 lines would make 3,072,000
  // points.
  struct TCase {
    const char* Name;
    TTokens Glyph;
    std::vector<TTokens> Subrs;
  } cases[] = {
      {"FanOut", {0, 0, kRmoveto, -107, kCallsubr}, {Times({-107, kCallsubr}, 30)}},
      {"PointFlood", {0, 0, kRmoveto, -104, kCallsubr},
       {Concat({Times({1, 1}, 48), {kRlineto}}), Times({-107, kCallsubr}, 40), Times({-106, kCallsubr}, 40),
        Times({-105, kCallsubr}, 40)}},
  };
  for (const TCase& c : cases) {
    TpdfCffProgram prog(TestFont(c.Glyph, c.Subrs, {}).Build());
    TpdfPath path;
    EXPECT_FALSE(prog.GlyphPath(1, path)) << c.Name;
    // A failed glyph must leave no partial outline, although lines were drawn before the limit was
    // reached.
    EXPECT_EQ(path.VerbCount, 0) << c.Name;
    EXPECT_EQ(prog.Advance(1), -1) << c.Name;
    EXPECT_FALSE(prog.GlyphPath(1, path)) << c.Name;
    // Glyph 2 is drawn by the same program after two failed runs, which shows that the work spent
    // on one glyph is not charged to the next.
    EXPECT_TRUE(prog.GlyphPath(2, path)) << c.Name;
  }
}

TEST(Type2, GlyphIdsOutsideTheFont)
{
  TpdfCffProgram prog(TestFont({kEndchar}, {}, {}).Build());
  TpdfPath path;
  // The path starts with content, so the check after the failed call proves that GlyphPath empties
  // it even when the id is refused.
  path.MoveTo(1, 1);
  EXPECT_FALSE(prog.GlyphPath(-1, path));
  EXPECT_TRUE(path.IsEmpty());
  // The font has four glyphs, so 4 is the first id past the end.
  EXPECT_FALSE(prog.GlyphPath(4, path));
  EXPECT_EQ(prog.Advance(4), -1);
  // Glyph 0 was never drawn here, so Advance has to find the width without an earlier GlyphPath
  // call. Its lone endchar has no operand, which gives the default width.
  EXPECT_EQ(prog.Advance(0), 333);
}

// The local subroutines and widths come from the glyph's Font DICT in a CID-keyed font.
TEST(Type2, CidGlyphUsesItsFontDict)
{
  TcCff f;
  f.Cid = true;
  // Glyphs 1 and 2 both call operand -107, entry 0, so only the choice of Font DICT can make their
  // lines differ. Glyph 2 also has a spare value, 10, before its moveto, as its width operand.
  f.CharStrings = {TcCharString({kEndchar}), TcCharString({0, 0, kRmoveto, -107, kCallsubr, kEndchar}),
                   TcCharString({10, 0, 0, kRmoveto, -107, kCallsubr, kEndchar})};
  // In a CID-keyed font the charset holds CIDs instead of SIDs: glyph 1 is CID 5 and glyph 2 is
  // CID 6. The numbers differ from the glyph ids so that mixing up the two is noticed.
  f.CharsetData = QByteArray("\0\0\5\0\6", 5);
  TcFontDict a, b;
  a.Subrs = {TcCharString({1, 1, kRlineto, kReturn})};
  a.DefaultWidth = 100;
  b.Subrs = {TcCharString({2, 2, kRlineto, kReturn})};
  b.NominalWidth = 500;
  f.FontDicts = {a, b};
  // FDSelect format 0: a format byte, then one index into FontDicts for each glyph, including
  // glyph 0. Glyphs 0 and 1 use a, glyph 2 uses b, so the order of the list above matters.
  f.FDSelectData = QByteArray("\0\0\0\1", 4);
  TpdfCffProgram prog(f.Build());
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(prog.GidByCid(5), path));
  EXPECT_EQ(path.Points[1], (TpdfPoint{1, 1}));
  EXPECT_EQ(prog.Advance(1), 100);
  ASSERT_TRUE(prog.GlyphPath(prog.GidByCid(6), path));
  EXPECT_EQ(path.Points[1], (TpdfPoint{2, 2}));
  // Nominal width 500 of b plus the operand 10. Glyph 1 has no width operand and gets the default
  // width 100 of a.
  EXPECT_EQ(prog.Advance(2), 510);
}

}  // namespace
