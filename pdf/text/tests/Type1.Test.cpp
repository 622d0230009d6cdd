/*
 * Checks a Type 1 font reader, TpdfType1Program, at three levels: installed URW fonts, small fonts
 * built from token lists, and damaged or unusual font data. Installed fonts are split, optionally
 * rewritten as hexadecimal, then compared with FreeType, fontTools and AFM files. Built fonts
 * start as charstring tokens that pass through Cs and TestFont into a TcType1, whose bytes the
 * reader opens; their expected verbs, points and widths are written out by hand, with FreeType as
 * a second opinion where it agrees. The file-level tests cut such a font apart or edit its private
 * text before encryption, so that one detail at a time differs from a working font.
 */
#include "pdf/text/Folvane.Type1.h"
#include "pdf/text/tests/Cff.TestFonts.h"
#include "pdf/text/tests/Cff.TestOracle.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <string>

namespace {

// Ends with a slash because the file name of a case is appended directly.
const QString kUrwType1 = QStringLiteral("/usr/share/fonts/type1/urw-base35/");

// One-byte charstring operators, each holding its code in the Type 1 format.
const TcOp kHstem{1}, kVmoveto{4}, kRlineto{5}, kHlineto{6}, kVlineto{7}, kRrcurveto{8}, kClosepath{9}, kCallsubr{10},
    kReturn{11}, kHsbw{13}, kEndchar{14}, kRmoveto{21}, kHmoveto{22}, kVhcurveto{30}, kHvcurveto{31};
// Two-byte operators are written as 1200 plus the byte that follows the escape byte 12:
// setcurrentpoint is 12 33 and becomes 1233.
const TcOp kDotsection{1200}, kSeac{1206}, kSbw{1207}, kDiv{1212}, kCallothersubr{1216}, kPop{1217},
    kSetcurrentpoint{1233};

using TTokens = std::vector<TcToken>;

QByteArray Cs(const TTokens& A) { return TcCharString(A, true); }

// Turns a path into one letter per verb, so that a whole outline compares as a string such as
// "MLLZ". The verb value indexes "MLCZ", so move, line, curve and close must keep the values 0 to
// 3.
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

// Joins token lists in order, which lets a case put a computed run, such as 63 zeros, between
// tokens written out by hand.
TTokens Concat(std::initializer_list<TTokens> AParts)
{
  TTokens t;
  for (const TTokens& p : AParts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

// Repeats a token list N times: Times({5, kCallsubr}, 30) gives 60 tokens that call Subr 5 thirty
// times. With N = 0 the result is empty.
TTokens Times(const TTokens& A, int N)
{
  TTokens t;
  for (int i = 0; i < N; ++i) t.insert(t.end(), A.begin(), A.end());
  return t;
}

// The clear part of a font file (up to "eexec" and the whitespace after it), its binary
// encrypted part and its trailer (the zeros and "cleartomark").
struct TParts {
  QByteArray Clear, Encrypted, Trailer;
};

// Cuts the font at two markers without changing a byte. Tests can therefore replace text in Clear
// alone, where a match inside the cipher bytes is impossible, and join the parts again.
TParts Split(const QByteArray& AFont)
{
  TParts p;
  // The first "eexec" ends the clear part. The whitespace after it is counted as clear, so that
  // Encrypted begins with the first cipher byte and Clear.size() can serve as Length1.
  qsizetype e = AFont.indexOf("eexec") + 5;
  while (e < AFont.size() && (AFont[e] == '\r' || AFont[e] == '\n' || AFont[e] == ' ' || AFont[e] == '\t')) ++e;
  // Searches from the end and then steps back over the zeros and line ends before "cleartomark",
  // which makes them part of the trailer. The bound t > e keeps this from running into the clear
  // part.
  qsizetype t = AFont.lastIndexOf("cleartomark");
  while (t > e && (AFont[t - 1] == '0' || AFont[t - 1] == '\n' || AFont[t - 1] == '\r' || AFont[t - 1] == ' ')) --t;
  p.Clear = AFont.left(e);
  p.Encrypted = AFont.mid(e, t - e);
  p.Trailer = AFont.mid(t);
  return p;
}

// The same font with its encrypted part in hexadecimal lines of 64 digits.
QByteArray HexForm(const QByteArray& AFont)
{
  const TParts p = Split(AFont);
  const QByteArray hex = p.Encrypted.toHex();
  QByteArray out = p.Clear;
  // 64 digits stand for 32 cipher bytes; the last line may be shorter. The trailer stays as it is,
  // since it is plain text in both forms.
  for (qsizetype i = 0; i < hex.size(); i += 64) out += hex.mid(i, 64) + "\n";
  return out + p.Trailer;
}

// Advance widths of an AFM file by glyph name.
QHash<QString, double> AfmWidths(const QString& AFile)
{
  // Character lines look like "C 65 ; WX 667 ; N A ; ...". Splitting at the semicolons leaves
  // blanks around the fields, so each is trimmed before its key is tested. Lines with other keys,
  // such as the header and kerning data, are passed over.
  QHash<QString, double> w;
  for (const QByteArray& line : FvTestReadFile(AFile).split('\n')) {
    if (!line.startsWith("C ")) continue;
    double wx = 0;
    QString name;
    for (const QByteArray& field : line.split(';')) {
      const QByteArray f = field.trimmed();
      if (f.startsWith("WX ")) wx = f.mid(3).toDouble();
      if (f.startsWith("N ")) name = QString::fromLatin1(f.mid(2));
    }
    w.insert(name, wx);
  }
  return w;
}

// ---------------------------------------------------------------------------------------------
// URW fonts against FreeType, fontTools and their AFM files

// What fontTools reads of a Type 1 font: matrix, glyph names in CharStrings order, the
// encoding by code and lenIV.
const char* kFontToolsScript = R"PY(
import sys, json
from fontTools.t1Lib import T1Font
f = T1Font(sys.argv[1])
f.parse()
print(json.dumps({"matrix": list(f.font["FontMatrix"]), "names": list(f.font["CharStrings"].keys()),
                  "encoding": list(f.font["Encoding"]), "lenIV": f.font["Private"].get("lenIV", 4)}))
)PY";

// How the font bytes reach the reader: binary or hexadecimal encrypted part, each with Length1
// passed as 0 or as the true size of the clear part.
enum TForm { fmBinary, fmHex, fmHexWithLength1, fmBinaryWithLength1 };

struct TFontCase {
  const char* Name;
  QString File;  // in the URW Type 1 folder
  TForm Form;
  int MinCodes;  // codes the built-in encoding maps at least
};

// Prepares one installed font in the form the case asks for. FFile and FData hold the same font,
// so the outside tools, which read a file, and the reader, which gets bytes, see the same form.
// FProg is declared last and is therefore destroyed before the bytes it was built from.
class Type1Fonts : public testing::TestWithParam<TFontCase> {
protected:
  void SetUp() override
  {
    if (!TcHaveOracle()) FV_TEST_MISSING("python3-freetype or fontTools missing");
    const QString t1 = kUrwType1 + GetParam().File;
    if (!QFile::exists(t1)) FV_TEST_MISSING("fonts-urw-base35 missing");
    FData = FvTestReadFile(t1);
    FFile = t1;
    // The hexadecimal form exists only in memory, so it is written to a temporary file and FFile
    // is moved there; otherwise FreeType and fontTools would still read the binary font.
    if (GetParam().Form == fmHex || GetParam().Form == fmHexWithLength1) {
      FData = HexForm(FData);
      FFile = FvTestTempDir() + QStringLiteral("/font.pfa");
      ASSERT_TRUE(FvTestWriteFile(FFile, FData));
    }
    // Length1 is measured on FData after a possible conversion. The conversion leaves the clear
    // part alone, so both forms give the same number.
    const bool length1 = GetParam().Form == fmHexWithLength1 || GetParam().Form == fmBinaryWithLength1;
    FProg = std::make_unique<TpdfType1Program>(FData, length1 ? int(Split(FData).Clear.size()) : 0);
  }

  QByteArray FData;
  QString FFile;
  std::unique_ptr<TpdfType1Program> FProg;
};

// Compares each glyph FreeType lists with the reader's outline, with a tolerance of 1e-9 for
// points and none for the advance. The equal glyph counts checked first ensure that neither side
// has extra glyphs.
TEST_P(Type1Fonts, OutlinesEqualFreeTypeUnhinted)
{
  const QJsonObject ft = TcFreeType(FFile, {QStringLiteral("all")});
  ASSERT_FALSE(ft.isEmpty());
  ASSERT_EQ(FProg->GlyphCount(), ft["count"].toInt());
  const QJsonObject glyphs = ft["glyphs"].toObject();
  int curves = 0;
  for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
    const QJsonObject g = it.value().toObject();
    const QString name = g["name"].toString();
    // Glyphs are matched by name, because a JSON object is ordered by its keys and not by glyph
    // number.
    const int gid = FProg->GidByName(name);
    ASSERT_GE(gid, 0) << name.toStdString();
    TpdfPath path;
    ASSERT_TRUE(FProg->GlyphPath(gid, path)) << name.toStdString();
    for (int v = 0; v < path.VerbCount; ++v) curves += path.Verbs[size_t(v)] == pvCurve;
    ASSERT_EQ(TcCompareOutline(path, g, 1e-9), "") << name.toStdString();
    ASSERT_EQ(FProg->Advance(gid), g["advance"].toDouble()) << name.toStdString();
  }
  // Guards against a comparison that passes on empty or purely straight outlines.
  EXPECT_GT(curves, 100);
}

// Checks matrix, lenIV, names, widths and encoding. The names from fontTools come in CharStrings
// order, so the position in that list must be the glyph number, and name and number must lead to
// each other in both directions.
TEST_P(Type1Fonts, LookupsMatchFontToolsAndAfm)
{
  const TFvToolResult r = TfPython(kFontToolsScript, {FFile});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QJsonObject ref = QJsonDocument::fromJson(r.Stdout).object();
  const QJsonArray m = ref["matrix"].toArray(), names = ref["names"].toArray(), enc = ref["encoding"].toArray();
  EXPECT_EQ(FProg->FontMatrix(), TpdfMatrix::Create(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(),
                                                    m[4].toDouble(), m[5].toDouble()));
  EXPECT_EQ(FProg->LenIV(), ref["lenIV"].toInt());
  ASSERT_EQ(FProg->GlyphCount(), names.size());
  // The AFM file lies beside the original font. FFile cannot be used here, since for the
  // hexadecimal forms it points to the temporary folder.
  QString afm = kUrwType1 + GetParam().File;
  afm.replace(QStringLiteral(".t1"), QStringLiteral(".afm"));
  const QHash<QString, double> widths = AfmWidths(afm);
  ASSERT_FALSE(widths.isEmpty());
  for (int g = 0; g < names.size(); ++g) {
    const QString name = names[g].toString();
    ASSERT_EQ(FProg->GlyphName(g), name) << g;
    ASSERT_EQ(FProg->GidByName(name), g) << name.toStdString();
    // A glyph without a line in the AFM file has no reference width and is left out of the width
    // check only.
    if (widths.contains(name)) {
      ASSERT_EQ(FProg->Advance(g), widths.value(name)) << name.toStdString();
    }
  }
  ASSERT_EQ(enc.size(), 256);
  int mapped = 0;
  for (int code = 0; code < 256; ++code) {
    const QString name = enc[code].toString();
    // A code that fontTools maps to ".notdef" counts as unmapped and must give -1, although a
    // glyph of that name may exist. A name without a glyph gives -1 through GidByName as well.
    const int expected = name == QLatin1String(".notdef") ? -1 : FProg->GidByName(name);
    mapped += expected >= 0;
    ASSERT_EQ(FProg->GidByCode(code), expected) << code;
  }
  // Without this minimum, an encoding read as entirely unmapped on both sides would pass the loop
  // above.
  EXPECT_GE(mapped, GetParam().MinCodes);
  // One step outside each range: codes end at 255 and glyph numbers at names.size() - 1. The
  // answers are -1 or an empty name, not an error.
  EXPECT_EQ(FProg->GidByCode(-1), -1);
  EXPECT_EQ(FProg->GidByCode(256), -1);
  EXPECT_EQ(FProg->GlyphName(names.size()), QString());
  EXPECT_EQ(FProg->GidByName(QStringLiteral("nosuchglyph")), -1);
}

const TFontCase kFonts[] = {
    {"NimbusSansRegular", QStringLiteral("NimbusSans-Regular.t1"), fmBinary, 149},
    {"NimbusRomanItalicWithLength1", QStringLiteral("NimbusRoman-Italic.t1"), fmBinaryWithLength1, 149},
    {"C059BoldItalicHex", QStringLiteral("C059-BdIta.t1"), fmHex, 149},
    {"P052RomanHexWithLength1", QStringLiteral("P052-Roman.t1"), fmHexWithLength1, 149},
    {"StandardSymbols", QStringLiteral("StandardSymbolsPS.t1"), fmBinary, 180},
    {"Dingbats", QStringLiteral("D050000L.t1"), fmBinary, 180},
};

// The test name comes from the Name field because GoogleTest allows no hyphens or dots there,
// which rules out the file name. Names must also be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Text, Type1Fonts, testing::ValuesIn(kFonts), [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Charstrings of built fonts

// The usual Subrs 0 to 3 (flex end, flex start, flex point, hint replacement target) and
// Subr 4 (hint replacement).
std::vector<TTokens> StandardSubrs()
{
  // Before callothersubr stand the argument count and then the OtherSubr number. Subr 0 hands over
  // three values left by its caller (flex height, end x, end y), and its two pops bring back the
  // end point for setcurrentpoint. Subr 4 hands over a subroutine number, and its pop supplies the
  // number that callsubr then calls.
  return {{3, 0, kCallothersubr, kPop, kPop, kSetcurrentpoint, kReturn},
          {0, 1, kCallothersubr, kReturn},
          {0, 2, kCallothersubr, kReturn},
          {kReturn},
          {1, 3, kCallothersubr, kPop, kCallsubr, kReturn}};
}

// Glyph "test" runs the case; "A" (a square, width 600) and "acute" (a triangle with side
// bearing 10) serve seac.
TcType1 TestFont(const TTokens& AGlyph, std::vector<TTokens> AExtraSubrs = {}, int ALenIV = 4)
{
  // The order of the glyphs is relied on by the tests: .notdef is 0, test 1, A 2 and acute 3. The
  // standard subroutines take the numbers 0 to 4, so the first extra one is Subr 5.
  TcType1 f;
  f.LenIV = ALenIV;
  for (const TTokens& s : StandardSubrs()) f.Subrs.push_back(Cs(s));
  for (const TTokens& s : AExtraSubrs) f.Subrs.push_back(Cs(s));
  f.Glyphs = {{".notdef", Cs({0, 250, kHsbw, kEndchar})},
              {"test", Cs(AGlyph)},
              {"A", Cs({0, 600, kHsbw, 0, 0, kRmoveto, 100, kHlineto, 100, kVlineto, -100, kHlineto, kClosepath, kEndchar})},
              {"acute", Cs({10, 300, kHsbw, 0, 200, kRmoveto, 20, kHlineto, 30, kVlineto, kClosepath, kEndchar})}};
  return f;
}

// One charstring and what it must draw. Verbs and Width are checked in each case. FreeType is
// false where no comparison with it is wanted, and the values written in the case are then the
// only reference.
struct TRunCase {
  const char* Name;
  TTokens Glyph;
  std::string Verbs;
  std::vector<TpdfPoint> Points;  // all points; empty: not checked
  double Width;
  bool FreeType;  // FreeType draws the same
  std::vector<TTokens> Subrs = {};  // from Subr 5 on
  int LenIV = 4;
};

class Type1Run : public testing::TestWithParam<TRunCase> {};

// Builds the font, draws glyph 1 and compares it with the written values. The comparison with
// FreeType comes last, so a machine without the Python tools still runs the checks before it.
TEST_P(Type1Run, DrawsAndMeasures)
{
  const TRunCase& c = GetParam();
  const QByteArray font = TestFont(c.Glyph, c.Subrs, c.LenIV).Build();
  TpdfType1Program prog(font, 0);
  ASSERT_EQ(prog.GlyphCount(), 4);
  EXPECT_EQ(prog.LenIV(), c.LenIV);
  const int gid = prog.GidByName(QStringLiteral("test"));
  ASSERT_EQ(gid, 1);
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(gid, path));
  EXPECT_EQ(VerbText(path), c.Verbs);
  if (!c.Points.empty()) {
    ASSERT_EQ(path.PointCount, int(c.Points.size()));
    for (size_t i = 0; i < c.Points.size(); ++i) {
      EXPECT_DOUBLE_EQ(path.Points[i].X, c.Points[i].X) << i;
      EXPECT_DOUBLE_EQ(path.Points[i].Y, c.Points[i].Y) << i;
    }
  }
  EXPECT_EQ(prog.Advance(gid), c.Width);

  if (!c.FreeType || !TcHaveOracle()) return;
  const QString file = FvTestTempDir() + QStringLiteral("/case.t1");
  ASSERT_TRUE(FvTestWriteFile(file, font));
  const QJsonObject ft = TcFreeType(file, {QStringLiteral("all")});
  ASSERT_FALSE(ft.isEmpty());
  const QJsonObject glyphs = ft["glyphs"].toObject();
  // Without this flag the loop would pass silently if FreeType listed no glyph named "test".
  bool found = false;
  for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
    const QJsonObject g = it.value().toObject();
    if (g["name"].toString() != QLatin1String("test")) continue;
    found = true;
    EXPECT_EQ(TcCompareOutline(path, g, 1e-9), "");
    EXPECT_EQ(g["advance"].toDouble(), c.Width);
  }
  EXPECT_TRUE(found);
}

// Points are absolute, while operands are relative. In CurveForms the first curve ends at (9, 12);
// vhcurveto 10 20 30 40 then starts upwards and gives (9, 22), (29, 52), (69, 52). In
// FlexDrawsTwoCurves the first move leads from (100, 0) to the reference point (150, 10), which is
// not drawn; the next, -30 0, gives the first control point (120, 10). In SeacDrawsBaseAndAccent
// the accent moves by (100 - 20, 50) = (80, 50), so its first point (10, 200) lands on (90, 250).
// MovetoForms shows that a second moveto closes the still empty subpath, hence "MZMLZ".
const TRunCase kRuns[] = {
    {"HsbwMoveLineEndchar", {0, 500, kHsbw, 100, 0, kRmoveto, 200, kHlineto, kEndchar}, "MLZ", {{100, 0}, {300, 0}}, 500,
     true},
    {"SideBearingStartsThePoint", {30, 500, kHsbw, 0, 0, kRmoveto, 100, kVlineto, 50, kHlineto, kEndchar}, "MLLZ",
     {{30, 0}, {30, 100}, {80, 100}}, 500, true},
    {"SbwSetsPointAndWidth", {20, 30, 600, 0, kSbw, 10, 0, kRmoveto, 10, kVlineto, 5, kHlineto, kEndchar}, "MLLZ",
     {{30, 30}, {30, 40}, {35, 40}}, 600, true},
    // closepath leaves the current point where the subpath ended.
    {"ClosepathAndSecondContour",
     {0, 500, kHsbw, 0, 0, kRmoveto, 100, kHlineto, 100, kVlineto, kClosepath, 200, 0, kRmoveto, 50, kHlineto, 50,
      kVlineto, kClosepath, kEndchar},
     "MLLZMLLZ", {{0, 0}, {100, 0}, {100, 100}, {300, 100}, {350, 100}, {350, 150}}, 500, true},
    {"MovetoForms", {0, 500, kHsbw, 10, kHmoveto, 20, kVmoveto, 30, 40, kRlineto, kEndchar}, "MZMLZ",
     {{10, 0}, {10, 20}, {40, 60}}, 500, false},
    {"CurveForms",
     {0, 500, kHsbw, 0, 0, kRmoveto, 1, 2, 3, 4, 5, 6, kRrcurveto, 10, 20, 30, 40, kVhcurveto, 10, 20, 30, 40,
      kHvcurveto, kClosepath, kEndchar},
     "MCCCZ",
     {{0, 0}, {1, 2}, {4, 6}, {9, 12}, {9, 22}, {29, 52}, {69, 52}, {79, 52}, {99, 82}, {99, 122}}, 500, true},
    {"DivOperand", {0, 500, kHsbw, 0, 0, kRmoveto, 300, 3, kDiv, 0, kRlineto, 0, 100, kRlineto, kClosepath, kEndchar},
     "MLLZ", {{0, 0}, {100, 0}, {100, 100}}, 500, true},
    {"DivByZeroChangesNothing", {0, 500, kHsbw, 0, 0, kRmoveto, 7, 0, kDiv, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {7, 0}}, 500, false},
    {"HintsAndDotsectionClearTheStack",
     {0, 500, kHsbw, 9, 0, 20, kHstem, kDotsection, 0, 0, kRmoveto, 5, 5, kRlineto, kEndchar}, "MLZ", {{0, 0}, {5, 5}},
     500, true},
    // Flex: a reference point and six points recorded by the moveto operators, drawn as two curves.
    {"FlexDrawsTwoCurves",
     {0, 500, kHsbw, 0, 0, kRmoveto, 100, 0, kRlineto, 1, kCallsubr, 50, 10, kRmoveto, 2, kCallsubr, -30, 0, kRmoveto,
      2, kCallsubr, 20, 10, kRmoveto, 2, kCallsubr, 10, 0, kRmoveto, 2, kCallsubr, 10, 0, kRmoveto, 2, kCallsubr, 20,
      -10, kRmoveto, 2, kCallsubr, 20, -10, kRmoveto, 2, kCallsubr, 50, 200, 0, 0, kCallsubr, 0, 100, kRlineto,
      kClosepath, kEndchar},
     "MLCCLZ", {{0, 0}, {100, 0}, {120, 10}, {140, 20}, {150, 20}, {160, 20}, {180, 10}, {200, 0}, {200, 100}}, 500,
     true},
    {"FlexWithFewerThanSevenPointsDrawsNothing",
     {0, 500, kHsbw, 1, kCallsubr, 10, 0, kRmoveto, 2, kCallsubr, 10, 0, kRmoveto, 2, kCallsubr, 50, 20, 0, 0,
      kCallsubr, 0, 0, kRmoveto, 0, 50, kRlineto, kEndchar},
     "MLZ", {{20, 0}, {20, 50}}, 500, false},
    {"HintReplacementCallsSubr3",
     {0, 500, kHsbw, 5, 4, kCallsubr, 0, 0, kRmoveto, 100, kHlineto, 100, kVlineto, kClosepath, kEndchar}, "MLLZ",
     {{0, 0}, {100, 0}, {100, 100}}, 500, true, {{0, 20, kHstem, kReturn}}},
    {"OthersubrResultsPopDeepestFirst",
     {0, 500, kHsbw, 0, 0, kRmoveto, 5, 6, 2, 9, kCallothersubr, kPop, kPop, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {5, 6}}, 500, false},
    {"PopOnEmptyResultsPushesZero", {0, 500, kHsbw, 0, 0, kRmoveto, 5, kPop, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {5, 0}}, 500, false},
    // Subr 7 ends the glyph, Subr 8 returns: with 64 values kept, callsubr pops the 64th (7).
    {"SixtyFiveValuesKeepSixtyFour",
     Concat({{0, 500, kHsbw, 0, 0, kRmoveto, 10, 0, kRlineto}, Times({0}, 63), {7, 8, kCallsubr, 0, 50, kRlineto, kEndchar}}),
     "MLZ", {{0, 0}, {10, 0}}, 500, false, {{kReturn}, {kReturn}, {kEndchar}, {kReturn}}},
    {"CallsubrOutsideSubrsKeepsValues", {0, 500, kHsbw, 0, 0, kRmoveto, 5, 6, 99, kCallsubr, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {5, 6}}, 500, false},
    {"SelfCallingSubrStopsAfterTenLevels", {0, 500, kHsbw, 0, 0, kRmoveto, 5, kCallsubr, kEndchar},
     "M" + Repeat("L", 10) + "Z", {}, 500, false, {{10, 0, kRlineto, 5, kCallsubr, kReturn}}},
    {"SetcurrentpointMovesWithoutDrawing",
     {0, 500, kHsbw, 0, 0, kRmoveto, 10, kHlineto, 50, 60, kSetcurrentpoint, 10, kHlineto, kEndchar}, "MLLZ",
     {{0, 0}, {10, 0}, {60, 60}}, 500, false},
    // seac: the base at the origin, the accent shifted by (adx − asb, ady).
    {"SeacDrawsBaseAndAccent", {0, 700, kHsbw, 20, 100, 50, 65, 194, kSeac}, "MLLLZMLLZ",
     {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {90, 250}, {110, 250}, {110, 280}}, 700, true},
    {"SeacAccentCodeLimitedTo255", {0, 700, kHsbw, 0, 0, 0, 65, 999, kSeac}, "MLLLZ", {}, 700, false},
    {"SeacWithTooFewValuesEndsGlyph", {0, 700, kHsbw, 0, 0, kRmoveto, 5, 5, kRlineto, 65, 194, kSeac, 9, 9, kRlineto},
     "MLZ", {{0, 0}, {5, 5}}, 700, false},
    {"LenIVMinusOneLeavesCharstringsUnencrypted", {0, 500, kHsbw, 100, 0, kRmoveto, 200, kHlineto, kEndchar}, "MLZ",
     {{100, 0}, {300, 0}}, 500, true, {}, -1},
    {"LenIVZero", {0, 500, kHsbw, 100, 0, kRmoveto, 200, kHlineto, kEndchar}, "MLZ", {{100, 0}, {300, 0}}, 500, true, {},
     0},
    {"MissingEndcharClosesSubpath", {0, 500, kHsbw, 0, 0, kRmoveto, 10, kHlineto}, "MLZ", {{0, 0}, {10, 0}}, 500, false},
    {"NoHsbwGivesWidthZero", {0, 0, kRmoveto, 10, kHlineto, kEndchar}, "MLZ", {{0, 0}, {10, 0}}, 0, false},
    {"LargeNumbers", {0, 2000, kHsbw, 0, 0, kRmoveto, 100000, -70000, kRlineto, kEndchar}, "MLZ",
     {{0, 0}, {100000, -70000}}, 2000, false},
};

INSTANTIATE_TEST_SUITE_P(Text, Type1Run, testing::ValuesIn(kRuns), [](const auto& I) { return std::string(I.param.Name); });

// A seac whose base is the glyph itself stops at run depth 3: each level above adds one accent.
TEST(Type1, SeacChainIsBounded)
{
  TcType1 f = TestFont({0, 600, kHsbw, 0, 0, 0, 65, 194, kSeac});
  // Code 65 is A in StandardEncoding, so A now names itself as its base. Its square is gone with
  // the old charstring, which is why the result consists of triangles alone.
  f.Glyphs[2].second = Cs({0, 600, kHsbw, 0, 0, 0, 65, 194, kSeac});
  TpdfType1Program prog(f.Build(), 0);
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(1, path));
  EXPECT_EQ(VerbText(path), Repeat("MLLZ", 3));
}

// The nesting limit alone does not bound the work: Subr 5 calls itself 30 times, so ten levels
// would mean 30^9, about 2·10^13, runs at the deepest one. The reader has to give up on the total
// effort instead. The glyph then fails as a whole, with advance -1 even though hsbw had already
// set 500, while glyph 2 of the same font still works.
TEST(Type1, WorkLimits)
{
  TpdfType1Program prog(TestFont({0, 500, kHsbw, 0, 0, kRmoveto, 5, kCallsubr}, {Times({5, kCallsubr}, 30)}).Build(), 0);
  TpdfPath path;
  EXPECT_FALSE(prog.GlyphPath(1, path));
  EXPECT_EQ(prog.Advance(1), -1);
  EXPECT_TRUE(prog.GlyphPath(2, path));
  EXPECT_EQ(prog.Advance(2), 600);
}

// ---------------------------------------------------------------------------------------------
// Reading the font file

QByteArray Font() { return TestFont({0, 500, kHsbw, 100, 0, kRmoveto, 200, kHlineto, kEndchar}).Build(); }

TEST(Type1, ClearPartFromLength1OrEexec)
{
  const QByteArray font = Font();
  const int clear = int(Split(font).Clear.size());
  // Covers no length, the exact one, one byte too few, one beyond the file and a negative one. The
  // last two cannot serve as a cut, and clear - 1 leaves one clear byte ahead of the cipher, yet
  // the font must open the same way in all five.
  for (int length1 : {0, clear, clear - 1, int(font.size()) + 100, -5}) {
    TpdfType1Program prog(font, length1);
    EXPECT_EQ(prog.GlyphCount(), 4) << length1;
    EXPECT_EQ(prog.GidByCode(65), 2) << length1;
  }
  // A Length1 that cuts inside the clear part starts the encrypted part too early.
  TpdfType1Program cut(font, 40);
  // The cipher state depends on each byte before it, so decryption that starts at the wrong place
  // yields garbage throughout. The result is a font without glyphs, not an exception.
  EXPECT_EQ(cut.GlyphCount(), 0);
}

TEST(Type1, HexadecimalEncryptedPart)
{
  const TcType1 f = TestFont({0, 500, kHsbw, 100, 0, kRmoveto, 200, kHlineto, kEndchar});
  // 55665 is the eexec key of the Type 1 format, and 4 is the number of leading bytes that
  // decryption drops again.
  const QByteArray cipher = TcEncrypt(f.Private(), 55665, 4);
  QByteArray trailer;
  // The usual trailer of 512 zeros. Zeros are hexadecimal digits too, so the digits themselves do
  // not show where the cipher ends, and the glyphs must come out regardless.
  for (int i = 0; i < 8; ++i) trailer += QByteArray(64, '0') + "\n";
  trailer += "cleartomark\n";
  // The first four characters decide the form: only if all are hexadecimal digits is the part read
  // as hexadecimal. The cases with separators therefore write the first two bytes, four digits,
  // without a gap. toHex(' ') puts a blank in third place, so that text is taken for binary and
  // gives no glyphs.
  struct TCase {
    const char* Name;
    QByteArray Encrypted;
    int Glyphs;  // −1: opening fails
  } cases[] = {
      {"PairsSeparatedByBlanks", cipher.left(2).toHex() + " " + cipher.mid(2).toHex(' '), 4},
      {"PairsInARow", cipher.toHex(), 4},
      {"UpperCaseDigits", cipher.toHex().toUpper(), 4},
      {"WithTrailerOfZerosAndCleartomark", cipher.toHex() + "\n" + trailer, 4},
      {"OtherCharactersBetweenPairsAreSkipped", cipher.left(2).toHex() + "%" + cipher.mid(2).toHex('%'), 4},
      {"DigitFollowedByBlank", cipher.toHex().insert(9, ' '), -1},
      {"SpaceAmongFirstFourReadsAsBinary", cipher.toHex(' '), 0},
  };
  for (const TCase& c : cases) {
    if (c.Glyphs < 0) {
      // The blank inserted at index 9 splits the fifth pair, which begins at index 8. Skipping
      // works between pairs only, so this digit and the blank are converted together and the error
      // message quotes both. ADD_FAILURE catches the case in which the constructor does not throw.
      try {
        TpdfType1Program prog(f.Clear + c.Encrypted, 0);
        ADD_FAILURE() << c.Name << ": no error";
      } catch (const EpdfFontError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'$%1 ' ist kein gültiger Integerwert.").arg(QChar::fromLatin1(c.Encrypted[8])))
            << c.Name;
      }
      continue;
    }
    TpdfType1Program prog(f.Clear + c.Encrypted, 0);
    EXPECT_EQ(prog.GlyphCount(), c.Glyphs) << c.Name;
    // A font without glyphs has nothing to draw, so the outline checks would fail for the wrong
    // reason.
    if (c.Glyphs == 0) continue;
    TpdfPath path;
    EXPECT_TRUE(prog.GlyphPath(1, path)) << c.Name;
    EXPECT_EQ(VerbText(path), "MLZ") << c.Name;
  }
}

TEST(Type1, BuiltInEncoding)
{
  const QByteArray font = Font();
  const TParts p = Split(font);
  // Each line tests one rule: 65 is mapped to acute, 66 is set twice, 300 lies outside the 256
  // codes and must do no harm, and 67 has an extra word before "put", so it does not fit the form
  // "dup code /name put". Code 32 has no line and keeps the .notdef of the fill loop.
  const QByteArray dups = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /acute put\n"
                          "dup 66 /A put\ndup 300 /A put\ndup 67 /A readonly put\ndup 66 /test put\nreadonly def\n";
  QByteArray custom = p.Clear;
  custom.replace("/Encoding StandardEncoding def\n", dups);
  // The trailer is put back after a line end, so apart from its encoding the font is complete.
  TpdfType1Program prog(custom + p.Encrypted + "\n" + p.Trailer, 0);
  EXPECT_EQ(prog.GidByCode(65), 3);
  EXPECT_EQ(prog.GidByCode(66), 1);  // the later line wins
  EXPECT_EQ(prog.GidByCode(67), -1);
  EXPECT_EQ(prog.GidByCode(32), -1);
  // "/Encoding StandardEncoding" wins over lines of the dup form.
  QByteArray both = p.Clear;
  both.replace("/Encoding StandardEncoding def\n", "/Encoding StandardEncoding def\ndup 65 /acute put\n");
  TpdfType1Program standard(both + p.Encrypted, 0);
  // 65 stays A (glyph 2) in spite of the added line, 194 is acute (glyph 3) in StandardEncoding,
  // and 0 is unassigned there.
  EXPECT_EQ(standard.GidByCode(65), 2);
  EXPECT_EQ(standard.GidByCode(194), 3);
  EXPECT_EQ(standard.GidByCode(0), -1);
}

// Words that are no numbers are dropped before counting: without "foo" exactly six numbers remain
// in the second case. With five numbers, or with "nan" among six entries, the usual matrix of
// 0.001 applies. The first two cases expect other values than this default and so also prove that
// the replacement found its text.
TEST(Type1, FontMatrix)
{
  struct TCase {
    const char* Name;
    QByteArray Text;
    TpdfMatrix Expected;
  } cases[] = {
      {"SixNumbers", "/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def", TpdfMatrix::Create(0.0005, 0, 0, 0.0005, 0, 0)},
      {"OtherPartsSkipped", "/FontMatrix [0.002 0 foo 0.1 0.002 0 0] def", TpdfMatrix::Create(0.002, 0, 0.1, 0.002, 0, 0)},
      {"FiveNumbers", "/FontMatrix [0.0005 0 0 0.0005 0] def", TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0)},
      {"NotANumber", "/FontMatrix [nan 0 0 0.0005 0 0] def", TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0)},
  };
  const TParts p = Split(Font());
  for (const TCase& c : cases) {
    QByteArray clear = p.Clear;
    clear.replace("/FontMatrix [0.001 0 0 0.001 0 0] readonly def", c.Text);
    TpdfType1Program prog(clear + p.Encrypted, 0);
    EXPECT_EQ(prog.FontMatrix(), c.Expected) << c.Name;
  }
}

// Damaged private parts load with what could be read; none of them raises or hangs.
TEST(Type1, DamagedPrivatePart)
{
  // The extra subroutine becomes Subr 5 and draws one line. It is the sixth entry, hence the text
  // "/Subrs 6 array" that one case looks for.
  const TcType1 base = TestFont({0, 500, kHsbw, 100, 0, kRmoveto, 200, kHlineto, kEndchar}, {{7, 7, kRlineto, kReturn}});
  struct TCase {
    const char* Name;
    QByteArray From, To;
    int Glyphs;
    int SubrFive;  // 1: Subr 5 was read (glyph "test2" draws its line), 0: it was not
  } cases[] = {
      {"Intact", "", "", 5, 1},
      {"TooManySubrs", "/Subrs 6 array", "/Subrs 100000 array", 5, 0},
      {"NegativeSubrLength", "dup 5 ", "dup 5 -3 RD dup 6 ", 5, 0},
      {"SubrNumberNotInteger", "dup 5 ", "dup x ", 5, 0},
      {"NoCharStrings", "/CharStrings", "/CharStringz", 0, 0},
      // The name without a length is dropped; the token after it is read as a name of its own.
      {"GlyphLengthNotInteger", "/test ", "/test /bogus ", 5, 1},
      {"GlyphBeyondData", "/test2 ", "/test2 99999 RD x", 4, 0},
  };
  for (const TCase& c : cases) {
    TcType1 f = base;
    // This glyph makes the fate of Subr 5 visible. If it was read, the call adds a line and the
    // verbs are "MLZ"; if not, callsubr does nothing and "MZ" remains. The glyph is the last one,
    // so damage to its own length leaves the four before it readable.
    f.Glyphs.push_back({"test2", Cs({0, 500, kHsbw, 0, 0, kRmoveto, 5, kCallsubr, kEndchar})});
    QByteArray text = f.Private();
    if (!c.From.isEmpty()) {
      // The edit is made in the plain text, before encryption. The assertion stops a case whose
      // text no longer occurs, as it would otherwise test an intact font. Only the first match is
      // replaced, and the blank at the end of "/test " keeps it from matching "/test2 ".
      ASSERT_TRUE(text.contains(c.From)) << c.Name;
      text.replace(text.indexOf(c.From), c.From.size(), c.To);
    }
    TpdfType1Program prog(f.Clear + TcEncrypt(text, 55665, 4), 0);
    EXPECT_EQ(prog.GlyphCount(), c.Glyphs) << c.Name;
    const int g = prog.GidByName(QStringLiteral("test2"));
    // When CharStrings or test2 itself was damaged the glyph is absent, and the count checked
    // above is the whole test.
    if (g < 0) continue;
    TpdfPath path;
    ASSERT_TRUE(prog.GlyphPath(g, path)) << c.Name;
    EXPECT_EQ(VerbText(path), c.SubrFive ? "MLZ" : "MZ") << c.Name;
  }
  TpdfType1Program empty(QByteArray(), 0);
  EXPECT_EQ(empty.GlyphCount(), 0);
  // The length of 20 includes the zero byte that ends the literal, so four bytes follow "eexec ".
  // That is just the prefix dropped after decryption, and no private text remains.
  TpdfType1Program junk(QByteArray("%!PS junk eexec \x01\x02\x03", 20), 0);
  EXPECT_EQ(junk.GlyphCount(), 0);
  TpdfPath path;
  // In a font without glyphs even number 0 is out of range: drawing reports false and the advance
  // is -1.
  EXPECT_FALSE(junk.GlyphPath(0, path));
  EXPECT_EQ(junk.Advance(0), -1);
}

// Decrypt takes the data, the key and the number of leading bytes to drop; 4330 is the charstring
// key and 55665 the eexec key. The views point into temporary arrays, which live until the end of
// the full expression and so outlast the call.
TEST(Type1, Decrypt)
{
  const QByteArray plain = "hello, charstring";
  EXPECT_EQ(TpdfType1Program::Decrypt(std::string_view(TcEncrypt(plain, 4330, 4).constData(), size_t(plain.size() + 4)),
                                      4330, 4),
            plain);
  EXPECT_EQ(TpdfType1Program::Decrypt(std::string_view(TcEncrypt(plain, 55665, 0).constData(), size_t(plain.size())),
                                      55665, 0),
            plain);
  // Input shorter than the prefix to be dropped, three bytes or none against four, gives an empty
  // result.
  EXPECT_EQ(TpdfType1Program::Decrypt("abc", 4330, 4), QByteArray());
  EXPECT_EQ(TpdfType1Program::Decrypt("", 4330, 4), QByteArray());
}

}  // namespace
