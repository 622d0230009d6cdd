/*
 * Checks the CFF font program against two outside oracles and against small fonts assembled byte
 * by byte. The first half runs installed fonts and one generated CID-keyed font through FreeType
 * for outlines and fontTools for lookups and widths. The second half feeds built fonts, each bent
 * in one detail, to the same program and compares the answers with values listed in a table. The
 * remaining tests cover the INDEX reader on raw bytes, creation errors, an oversized FDArray and
 * the route through an OpenType wrapper.
 */
#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/tests/Cff.TestFonts.h"
#include "pdf/text/tests/Cff.TestOracle.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The trailing slash matters: file names are appended to this string directly.
const QString kUrwOtf = QStringLiteral("/usr/share/fonts/opentype/urw-base35/");

// A CID-keyed CFF font made by fontTools from a name-keyed one: two Font DICTs (the first half
// of the glyphs on the first, FDSelect format 3), CID 3 × gid + 1, so that CIDs and glyph ids
// differ.
const char* kMakeCidScript = R"PY(
import sys, copy, io
from fontTools.ttLib import TTFont
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect
src, out = sys.argv[1], sys.argv[2]
f = TTFont(src)
f.recalcBBoxes = False
cff = f["CFF "].cff
name = cff.fontNames[0]
top = cff[name]
order = list(top.charset)
fdArray = FDArrayIndex()
fdArray.strings = cff.strings
for i in range(2):
    fd = FontDict()
    fd.strings = cff.strings
    fd.GlobalSubrs = cff.GlobalSubrs
    fd.Private = copy.deepcopy(top.Private) if i else top.Private
    fd.FontName = name + "-%d" % i
    fdArray.append(fd)
top.FDArray = fdArray
top.ROS = ("Adobe", "Identity", 0)
names = [".notdef"] + ["cid%05d" % (3 * g + 1) for g in range(1, len(order))]
sel = FDSelect()
sel.format = 3
sel.gidArray = [0 if g < len(order) // 2 else 1 for g in range(len(order))]
top.FDSelect = sel
cs = top.CharStrings
cs.charStrings = {n: cs.charStrings[o] for o, n in zip(order, names)}
top.charset = names
top.CIDCount = 3 * len(order)
if hasattr(top, "Encoding"):
    del top.Encoding
top.rawDict.pop("Encoding", None)
buf = io.BytesIO()
cff.compile(buf, f)
open(out, "wb").write(buf.getvalue())
)PY";

// What fontTools reads of a CFF font (an OpenType font's table or a bare file): matrix,
// glyph names, CIDs, the encoding by code and each glyph's charstring width.
const char* kFontToolsScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont
from fontTools.cffLib import CFFFontSet
from fontTools.pens.basePen import NullPen
from fontTools.encodings.StandardEncoding import StandardEncoding
path = sys.argv[1]
if path.endswith(".otf"):
    cff = TTFont(path)["CFF "].cff
else:
    cff = CFFFontSet()
    cff.decompile(open(path, "rb"), None)
top = cff[cff.fontNames[0]]
cid = hasattr(top, "ROS")
order = list(top.charset)
widths = []
for n in order:
    c = top.CharStrings[n]
    c.draw(NullPen())
    widths.append(c.width)
enc = None
if not cid:
    e = top.Encoding
    enc = StandardEncoding if e == "StandardEncoding" else ([".notdef"] * 256 if e == "ExpertEncoding" else e)
print(json.dumps({"matrix": list(top.FontMatrix) if hasattr(top, "FontMatrix") else None, "cid": cid,
                  "names": order, "widths": widths, "encoding": enc,
                  "cids": [0 if n == ".notdef" else int(n[3:]) for n in order] if cid else None}))
)PY";

// One font for the oracle tests. Name becomes part of the test name, so it has to be unique and
// made of letters, digits or underscores.
struct TFontCase {
  const char* Name;
  QString Otf;  // a URW OpenType font, or empty: the CID-keyed font built from NimbusSans
  double Tolerance;
  int MinCodes;  // codes the built-in encoding maps at least
};

// Parameterised over kFonts. The CID-keyed font is built once for the suite and shared by its
// tests, while the checks for missing tools and fonts run before each test.
class CffFonts : public testing::TestWithParam<TFontCase> {
public:
  static void SetUpTestSuite()
  {
    // Leaves FCid empty without a message. SetUp tests for the oracle before it looks at FCid, so
    // a missing tool is reported as such and not as a failed font build.
    if (!TcHaveOracle()) return;
    FDir = FvTestTempDir();
    FCid = FDir + QStringLiteral("/cid.cff");
    // An empty FCid is the signal for a failed script. Keeping the path would send later tests to
    // a file that may not exist.
    if (TfPython(kMakeCidScript, {kUrwOtf + QStringLiteral("NimbusSans-Regular.otf"), FCid}).ExitCode != 0) FCid.clear();
  }

protected:
  void SetUp() override
  {
    if (!TcHaveOracle()) FV_TEST_MISSING("python3-freetype or fontTools missing");
    // This font is also the source of the CID-keyed one, so its absence has to be ruled out before
    // an empty FCid can count as a real failure.
    if (!QFile::exists(kUrwOtf + QStringLiteral("NimbusSans-Regular.otf"))) FV_TEST_MISSING("fonts-urw-base35 missing");
    ASSERT_FALSE(FCid.isEmpty()) << "fontTools could not build the CID-keyed font";
  }
  QString File() const { return GetParam().Otf.isEmpty() ? FCid : kUrwOtf + GetParam().Otf; }
  // The CFF program: of the OpenType font through the TrueType program's hook, or the bare one.
  std::unique_ptr<TpdfCffProgram> Program() const
  {
    // The bare file is already a CFF program and has no table directory to go through.
    if (GetParam().Otf.isEmpty()) return std::make_unique<TpdfCffProgram>(FvTestReadFile(File()));
    const auto ttf = TpdfTrueType::LoadFromFile(File(), 0);
    return std::make_unique<TpdfCffProgram>(ttf->TableData(QStringLiteral("CFF ")));
  }

  // Empty until SetUpTestSuite fills them. They are static because that function runs without a
  // fixture object and each test gets a new one.
  static inline QString FDir, FCid;
};

// Every glyph against FreeType; for the bare CID-keyed font FreeType loads by CID, so that each
// CID goes through GidByCid first (CIDs the font lacks draw .notdef in both).
TEST_P(CffFonts, OutlinesEqualFreeTypeUnhinted)
{
  const QJsonObject ft = TcFreeType(File(), {QStringLiteral("all")});
  ASSERT_FALSE(ft.isEmpty());
  const QJsonObject glyphs = ft["glyphs"].toObject();
  const bool cid = GetParam().Otf.isEmpty();
  std::unique_ptr<TpdfFontProgram> prog;
  // The OpenType cases go through the TrueType program here, whereas LookupsMatchFontTools hands
  // the CFF table to the CFF program directly. Between them both routes are covered.
  if (cid)
    prog = Program();
  else
    prog = std::make_unique<TpdfTrueTypeProgram>(TpdfTrueType::LoadFromFile(File(), 0));
  if (!cid) {
    ASSERT_EQ(prog->GlyphCount(), ft["count"].toInt());
  }
  int curves = 0;
  for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
    const int id = it.key().toInt();
    // In the generated font glyph g has CID 3g + 1, apart from .notdef at CID 0. So CID 4 gives
    // glyph 1 and CID 7 gives glyph 2, while CIDs 5 and 6 give 0.
    const int gid = prog->GidByCid(id);
    if (it.value().isNull()) {
      // FreeType refuses a CID the charset lacks; the program answers with .notdef.
      ASSERT_TRUE(cid) << id;
      ASSERT_EQ(gid, 0) << id;
      continue;
    }
    TpdfPath path;
    ASSERT_TRUE(prog->GlyphPath(gid, path)) << id;
    // Only the first VerbCount entries belong to the path. The comparison yields a bool, so each
    // curve adds 1.
    for (int v = 0; v < path.VerbCount; ++v) curves += path.Verbs[size_t(v)] == pvCurve;
    const QJsonObject g = it.value().toObject();
    // An empty result means the outlines agree within the tolerance; otherwise the returned text
    // shows up in the failure message.
    ASSERT_EQ(TcCompareOutline(path, g, GetParam().Tolerance), "") << "glyph " << id;
    if (cid) {
      ASSERT_EQ(prog->Advance(gid), g["advance"].toDouble()) << id;
    }
  }
  // Keeps the test from passing on a reply with no glyphs or with straight outlines only.
  EXPECT_GT(curves, 1000);
}

TEST_P(CffFonts, LookupsMatchFontTools)
{
  const TFvToolResult r = TfPython(kFontToolsScript, {File()});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QJsonObject ref = QJsonDocument::fromJson(r.Stdout).object();
  // Taking the CFF program itself makes Advance comparable with the charstring widths fontTools
  // reports; the OpenType wrapper answers with hmtx advances instead.
  const auto prog = Program();
  const QJsonArray names = ref["names"].toArray(), widths = ref["widths"].toArray();
  // Has to stop the test on a mismatch, because the loop below uses one index for the program and
  // for the reference arrays.
  ASSERT_EQ(prog->GlyphCount(), names.size());
  EXPECT_EQ(prog->CIDKeyed(), ref["cid"].toBool());
  const QJsonArray m = ref["matrix"].toArray();
  // A null matrix in the JSON turns into an empty array and ends the test here, before six
  // elements are read.
  ASSERT_EQ(m.size(), 6);
  EXPECT_EQ(prog->FontMatrix(), TpdfMatrix::Create(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(),
                                                   m[4].toDouble(), m[5].toDouble()));
  // Filled during the glyph loop and used afterwards to turn the encoding's glyph names into glyph
  // ids.
  QHash<QString, int> byName;
  for (int g = 0; g < names.size(); ++g) {
    byName.insert(names[g].toString(), g);
    ASSERT_EQ(prog->Advance(g), widths[g].toDouble()) << g;
    if (prog->CIDKeyed()) {
      EXPECT_EQ(prog->GlyphName(g), QString());
      // The script takes the CID from the glyph name, so "cid00004" is CID 4 and must lead back to
      // glyph 1.
      ASSERT_EQ(prog->GidByCid(ref["cids"][g].toInt()), g);
    } else {
      ASSERT_EQ(prog->GlyphName(g), names[g].toString()) << g;
      ASSERT_EQ(prog->GidByName(names[g].toString()), g) << g;
      EXPECT_EQ(prog->GidByCid(g), g);
    }
  }
  if (prog->CIDKeyed()) {
    EXPECT_EQ(prog->GidByName(QStringLiteral(".notdef")), -1);
    EXPECT_EQ(prog->GidByCid(2), 0);  // not in the charset
    EXPECT_EQ(prog->GidByCode(65), -1);
    // For a CID-keyed font the script sends a null encoding, so the check for 256 entries below
    // would fail.
    return;
  }
  const QJsonArray enc = ref["encoding"].toArray();
  ASSERT_EQ(enc.size(), 256);
  int mapped = 0;
  for (int code = 0; code < 256; ++code) {
    const QString name = enc[code].toString();
    // Two cases give -1: the code is set to .notdef, or it names a glyph this font does not have,
    // as a standard encoding may.
    const int expected = name == QLatin1String(".notdef") ? -1 : byName.value(name, -1);
    mapped += expected >= 0;
    ASSERT_EQ(prog->GidByCode(code), expected) << code << " " << name.toStdString();
  }
  // A lower bound, since an encoding read as all .notdef on both sides would otherwise pass
  // unnoticed.
  EXPECT_GE(mapped, GetParam().MinCodes);
  EXPECT_EQ(prog->GidByName(QStringLiteral("nosuchglyph")), -1);
  // U+0100 has a low byte of 0. If the name were cut to 8 bits it would become "A" and a zero
  // byte, which must not be taken for the glyph A.
  EXPECT_EQ(prog->GidByName(QStringLiteral("A\u0100")), -1);
}

// The last entry leaves Otf empty and thereby selects the generated CID-keyed font in File and
// Program.
const TFontCase kFonts[] = {
    {"NimbusSansRegular", QStringLiteral("NimbusSans-Regular.otf"), 1e-9, 149},
    {"NimbusRomanBoldItalic", QStringLiteral("NimbusRoman-BoldItalic.otf"), 1e-9, 149},
    {"C059BoldItalic", QStringLiteral("C059-BdIta.otf"), 1e-9, 149},
    {"URWGothicDemi", QStringLiteral("URWGothic-Demi.otf"), 1e-9, 149},
    {"StandardSymbols", QStringLiteral("StandardSymbolsPS.otf"), 1e-9, 0},  // an empty format 0 encoding
    {"Dingbats", QStringLiteral("D050000L.otf"), 1e-9, 180},
    {"Z003", QStringLiteral("Z003-MediumItalic.otf"), 1e-9, 149},
    {"CidKeyedFromNimbusSans", QString(), 1e-9, 0},
};

INSTANTIATE_TEST_SUITE_P(Text, CffFonts, testing::ValuesIn(kFonts), [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Structures of built fonts

std::vector<QByteArray> Glyphs(int ACount)
{
  // Operator 14 is endchar. Such a glyph draws nothing and states no width, so its advance is the
  // default width of its Private DICT, which the width and FDSelect cases depend on.
  return std::vector<QByteArray>(size_t(ACount), TcCharString({TcOp{14}}));
}

QByteArray Bytes(std::initializer_list<int> ABytes)
{
  QByteArray a;
  for (int b : ABytes) a.append(char(b));
  return a;
}

// Big-endian, as CFF stores its numbers: 391 becomes the bytes 1 and 135.
QByteArray U16(int V) { return Bytes({V >> 8, V & 0xFF}); }

TcCff Font(int AGlyphs)
{
  TcCff f;
  f.CharStrings = Glyphs(AGlyphs);
  return f;
}

// The font is taken by value, so the caller's copy keeps its charset. If AData is given, Build
// writes the position of those bytes and AOffset has no effect.
TcCff WithCharset(TcCff AFont, int AOffset, QByteArray AData = {})
{
  AFont.CharsetOffset = AOffset;
  AFont.CharsetData = AData;
  return AFont;
}

TcCff WithEncoding(TcCff AFont, int AOffset, QByteArray AData = {})
{
  AFont.EncodingOffset = AOffset;
  AFont.EncodingData = AData;
  return AFont;
}

// ATop lands after the entries Build generates, which lets a case override one of them, such as
// the CharStrings offset (operator 17) or the FontMatrix (1207).
TcCff WithTop(TcCff AFont, QByteArray ATop)
{
  AFont.TopExtra = ATop;
  return AFont;
}

// A CID-keyed font of four glyphs (CIDs 10, 20, 30, 40) whose Font DICTs differ in their
// default widths: 100, 200, 300.
TcCff CidFont(QByteArray AFDSelect)
{
  TcCff f = Font(4);
  f.Cid = true;
  // A charset leaves out glyph 0, which is CID 0. The leading 0 is the format, and the three
  // numbers are the CIDs of glyphs 1 to 3.
  f.CharsetData = Bytes({0}) + U16(10) + U16(20) + U16(30);
  f.FontDicts = {{{}, 100, 0, {}}, {{}, 200, 0, {}}, {{}, 300, 0, {}}};
  f.FDSelectData = AFDSelect;
  return f;
}

TcCff PrivateExtra(QByteArray AExtra)
{
  TcCff f = Font(2);
  // Follows the generated default width of 0, so an operator 20 in AExtra replaces it.
  f.FontDicts[0].PrivateExtra = AExtra;
  return f;
}

// A font and the answers expected of it. An empty list, an unset Matrix or a negative GlyphCount
// means that the case makes no claim there.
struct TStructCase {
  const char* Name;
  TcCff Font;
  std::vector<std::pair<int, int>> CodeToGid;
  std::vector<std::pair<int, int>> CidToGid;
  std::vector<std::pair<QString, int>> NameToGid;
  std::vector<std::pair<int, QString>> GidToName;
  std::vector<std::pair<int, double>> Advances;
  std::optional<TpdfMatrix> Matrix;
  int GlyphCount = -1;
};

class CffStructure : public testing::TestWithParam<TStructCase> {};

TEST_P(CffStructure, Lookups)
{
  const TStructCase& c = GetParam();
  TpdfCffProgram prog(c.Font.Build());
  for (const auto& [code, gid] : c.CodeToGid) EXPECT_EQ(prog.GidByCode(code), gid) << "code " << code;
  for (const auto& [cid, gid] : c.CidToGid) EXPECT_EQ(prog.GidByCid(cid), gid) << "cid " << cid;
  for (const auto& [name, gid] : c.NameToGid) EXPECT_EQ(prog.GidByName(name), gid) << name.toStdString();
  for (const auto& [gid, name] : c.GidToName) EXPECT_EQ(prog.GlyphName(gid), name) << "gid " << gid;
  for (const auto& [gid, w] : c.Advances) EXPECT_EQ(prog.Advance(gid), w) << "gid " << gid;
  if (c.Matrix) {
    EXPECT_EQ(prog.FontMatrix(), *c.Matrix);
  }
  if (c.GlyphCount >= 0) {
    EXPECT_EQ(prog.GlyphCount(), c.GlyphCount);
  }
}

// Must stand before kStructs, which copies it: objects in one source file are initialised in the
// order of their definition.
const TpdfMatrix kDefaultMatrix = TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0);

const TStructCase kStructs[] = {
    {"PredefinedCharsetAndStandardEncoding", Font(40), {{0x41, 34}, {0x20, 1}, {0x61, -1}, {0, -1}, {256, -1}, {-1, -1}},
     {{5, 5}}, {{"A", 34}, {"space", 1}, {".notdef", 0}, {"a", -1}}, {{34, "A"}, {0, ".notdef"}, {40, ""}, {-1, ""}},
     {}, kDefaultMatrix, 40},
    {"ExpertEncodingMapsNothing", WithEncoding(Font(40), 1), {{0x41, -1}, {0x20, -1}}, {}, {{"A", 34}}, {}, {}, {}, -1},
    // Codes 250..255 get glyphs 1..6; codes 256..260 are dropped but use up glyphs 7..11.
    {"Format1EncodingRangePastCode255", WithEncoding(Font(13), 0, Bytes({1, 2, 250, 10, 65, 0})),
     {{250, 1}, {255, 6}, {65, 12}, {0x42, -1}}, {}, {}, {}, {}, {}, -1},
    {"Format0EncodingWithSupplement", WithEncoding(Font(40), 0, Bytes({0x80, 2, 66, 67, 1, 200, 0, 34})),
     {{66, 1}, {67, 2}, {200, 34}, {0x41, -1}}, {}, {}, {}, {}, {}, -1},
    {"ExpertCharset", WithCharset(Font(5), 1), {}, {}, {{"exclamsmall", 2}}, {{2, "exclamsmall"}, {1, "space"}}, {}, {}, -1},
    // Glyphs beyond the 87 entries have SID 0; the last of them is found by the name .notdef.
    {"ExpertSubsetCharsetPastItsEnd", WithCharset(Font(90), 2), {}, {}, {{".notdef", 89}, {"dollaroldstyle", 2}},
     {{88, ".notdef"}, {2, "dollaroldstyle"}}, {}, {}, -1},
    {"Format0CharsetWithCustomStrings",
     [] {
       // String ids from 391 on count into the font's own strings: 391 is "alpha" and 392 is
       // "beta". Id 5000 lies past the list, so glyph 3 has an empty name and is also what a
       // search for the empty name returns.
       TcCff f = WithCharset(Font(4), 0, Bytes({0}) + U16(391) + U16(392) + U16(5000));
       f.Strings = {"alpha", "beta"};
       return f;
     }(),
     {}, {}, {{"alpha", 1}, {"beta", 2}, {"", 3}}, {{1, "alpha"}, {2, "beta"}, {3, ""}}, {}, {}, -1},
    {"Format2CharsetRanges", WithCharset(Font(5), 0, Bytes({2}) + U16(34) + U16(2) + U16(66) + U16(0)), {}, {},
     {{"A", 1}, {"C", 3}, {"a", 4}}, {{2, "B"}, {4, "a"}}, {}, {}, -1},
    {"Format1CharsetRanges", WithCharset(Font(4), 0, Bytes({1}) + U16(66) + Bytes({1}) + U16(34) + Bytes({0})), {}, {},
     {{"a", 1}, {"b", 2}, {"A", 3}}, {}, {}, {}, -1},
    {"CidFontMissingCidIsNotdef", CidFont({}), {{65, -1}}, {{20, 2}, {40, 0}, {15, 0}, {0, 0}, {-1, 0}, {1 << 20, 0}},
     {{".notdef", -1}, {"A", -1}}, {{1, ""}, {0, ""}}, {{0, 100}, {3, 100}}, {}, 4},
    {"FDSelectFormat0", CidFont(Bytes({0, 0, 1, 2, 1})), {}, {}, {}, {}, {{0, 100}, {1, 200}, {2, 300}, {3, 200}}, {}, -1},
    {"FDSelectFormat3", CidFont(Bytes({3}) + U16(2) + U16(0) + Bytes({1}) + U16(2) + Bytes({2}) + U16(3)), {}, {}, {},
     {}, {{0, 200}, {1, 200}, {2, 300}, {3, 100}}, {}, -1},
    {"FDSelectFormat4UsesFontDict0", CidFont(Bytes({4, 0, 1, 2, 1})), {}, {}, {}, {}, {{1, 100}, {2, 100}}, {}, -1},
    {"FDSelectIndexBeyondFDArray", CidFont(Bytes({0, 2, 7, 1, 255})), {}, {}, {}, {},
     {{0, 300}, {1, 100}, {2, 200}, {3, 100}}, {}, -1},
    {"CidFontWithoutFDArray",
     [] {
       // Build then writes an FDArray with a count of 0. CID lookups still work, but with no Font
       // DICT to supply a default width the advance is 0.
       TcCff f = CidFont({});
       f.FontDicts.clear();
       return f;
     }(),
     {}, {{20, 2}}, {}, {}, {{1, 0}}, {}, 4},
    {"DefaultWidthRoundsHalfToEven", PrivateExtra(TcDictReal("500.5") + TcDictOp(20)), {}, {}, {}, {}, {{0, 500}}, {}, -1},
    {"DefaultWidthRoundsHalfUp", PrivateExtra(TcDictReal("501.5") + TcDictOp(20)), {}, {}, {}, {}, {{0, 502}}, {}, -1},
    {"DefaultWidthRealWithExponent", PrivateExtra(TcDictReal("1.25E3") + TcDictOp(20)), {}, {}, {}, {}, {{1, 1250}},
     {}, -1},
    {"DefaultWidthNegativeExponent", PrivateExtra(TcDictReal("-7515E-1") + TcDictOp(20)), {}, {}, {}, {}, {{1, -752}},
     {}, -1},
    {"DefaultWidthRealThatDoesNotConvert", PrivateExtra(TcDictReal("1.2.3") + TcDictOp(20)), {}, {}, {}, {}, {{1, 0}},
     {}, -1},
    {"PrivateOutsideData", WithTop(Font(2), TcDictInt(20) + TcDictInt(1 << 20) + TcDictOp(18)), {}, {}, {}, {},
     {{0, 0}}, {}, -1},
    {"FontMatrixOfSixReals",
     WithTop(Font(1), TcDictReal("0.0005") + TcDictInt(0) + TcDictReal(".00025") + TcDictReal("0.0005") + TcDictInt(0) +
                          TcDictInt(0) + TcDictOp(1207)),
     {}, {}, {}, {}, {}, TpdfMatrix::Create(0.0005, 0, 0.00025, 0.0005, 0, 0), -1},
    {"FontMatrixOfFiveOperands",
     WithTop(Font(1), TcDictReal("0.0005") + TcDictInt(0) + TcDictInt(0) + TcDictReal("0.0005") + TcDictInt(0) +
                          TcDictOp(1207)),
     {}, {}, {}, {}, {}, kDefaultMatrix, -1},
    {"CharStringsOutsideData", WithTop(Font(3), TcDictInt(99999) + TcDictOp(17)), {{0x20, -1}}, {}, {}, {{0, ""}},
     {{0, -1}}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Text, CffStructure, testing::ValuesIn(kStructs),
                         [](const auto& I) { return std::string(I.param.Name); });

// Offsets in an INDEX count from the byte before its data. In the first one that byte is at 6, so
// offsets 1 to 3 cover bytes 7 and 8 ("ab"), offsets 2 to 4 cover "bc", and the end offset 4 puts
// the position at 10.
TEST(CffReader, IndexesAndReads)
{
  // count 3, offSize 1, offsets 1 3 2 4: item 1 runs backwards and is empty but counts.
  const QByteArray a = Bytes({0, 3, 1, 1, 3, 2, 4}) + "abc" + Bytes({0, 2, 5}) + Bytes({0, 1, 1, 1, 9}) + "xy";
  // The view points into the array, which has to stay alive and unchanged while the reader and its
  // items are in use.
  TCffReader r{std::string_view(a.constData(), size_t(a.size()))};
  int64_t pos = 0;
  const TCffIndex i = r.ReadIndex(pos);
  EXPECT_EQ(i.Count(), 3);
  EXPECT_EQ(i.Item(0), "ab");
  EXPECT_EQ(i.Item(1), "");
  EXPECT_EQ(i.Item(2), "bc");
  EXPECT_EQ(i.Item(3), "");
  EXPECT_EQ(i.Item(-1), "");
  EXPECT_EQ(pos, 10);
  // offSize 5: empty, and the next structure starts three bytes on.
  EXPECT_EQ(r.ReadIndex(pos).Count(), 0);
  EXPECT_EQ(pos, 13);
  // An item that reaches past the data is empty; the position still moves by the offsets.
  const TCffIndex past = r.ReadIndex(pos);
  EXPECT_EQ(past.Count(), 1);
  EXPECT_EQ(past.Item(0), "");
  // The INDEX starts at 13, its two offsets take bytes 16 and 17, and the end offset 9 counts from
  // byte 17. The result, 26, is beyond the 20 bytes of data.
  EXPECT_EQ(pos, 17 + 9);
  int64_t end = a.size();
  EXPECT_EQ(r.ReadIndex(end).Count(), 0);
  // The missing count reads as 0, yet its two bytes are still stepped over.
  EXPECT_EQ(end, a.size() + 2);
  EXPECT_EQ(r.U8(-1), 0);
  EXPECT_EQ(r.U8(a.size()), 0);
  // Bytes outside the data read as 0, so only the high half is filled.
  EXPECT_EQ(r.U16(a.size() - 1), 'y' << 8);
  EXPECT_EQ(r.OffsetAt(0, 3), 0x000301u);
  EXPECT_EQ(r.OffsetAt(a.size() - 2, 4), uint32_t('x' << 24 | 'y' << 16));
}

TEST(CffProgram, CreationErrors)
{
  struct TCase {
    const char* Name;
    QByteArray Data;
    const char* Message;
  } cases[] = {
      {"Empty", {}, "CFF-Daten zu kurz."},
      {"ThreeBytes", Bytes({1, 0, 4}), "CFF-Daten zu kurz."},
      {"NoTopDict", Bytes({1, 0, 4, 4}) + TcIndex({"Name"}) + TcIndex({}), "CFF ohne Top DICT."},
      {"HeaderSizeBeyondData", Bytes({1, 0, 200, 4, 0, 0}), "CFF ohne Top DICT."},
  };
  // A header size past the data gives the same message as an empty Top DICT INDEX, since an INDEX
  // read out there has a count of 0.
  for (const TCase& c : cases) {
    try {
      TpdfCffProgram prog(c.Data);
      // Reached only if the constructor did not throw; without it a missing error would pass.
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EpdfError& e) {
      EXPECT_STREQ(e.ClassName(), "EpdfFontError") << c.Name;
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message)) << c.Name;
    }
  }
  // Damage beyond the Top DICT does not raise: a Top DICT of junk opens (its CharStrings
  // offset defaults to 0, so the header reads as an INDEX of 256 glyphs).
  TpdfCffProgram junk(Bytes({1, 0, 4, 4}) + TcIndex({"N"}) + TcIndex({Bytes({255, 22, 31, 28, 1})}));
  // The header's first two bytes, 1 and 0, form the count 0x0100.
  EXPECT_EQ(junk.GlyphCount(), 256);
  TpdfPath path;
  // The return value is ignored on purpose, as damaged glyphs may fail to draw. What counts is
  // that each call returns without an exception.
  for (int g = 0; g < junk.GlyphCount(); ++g) junk.GlyphPath(g, path);
}

// Font DICTs of a crafted FDArray point at thousands of distinct, overlapping ranges of a large
// DICT: they are parsed within a budget instead of once each, and the font still works.
TEST(CffProgram, CraftedFDArrayStaysWithinBudget)
{
  TcCff f = CidFont({});
  f.FontDicts = {{}};
  f.TopExtra = TcDictInt(0) + TcDictOp(1236);  // a later FDArray key wins; filled in below
  // The length of the font with a placeholder offset is where the appended INDEX will begin.
  // TcDictInt takes five bytes for any value, so filling in the real offset moves nothing.
  const int fdAt = int(f.Build().size());
  f.TopExtra = TcDictInt(fdAt) + TcDictOp(1236);
  QByteArray font = f.Build();
  // If the second build had another length, the FDArray offset would miss the INDEX appended
  // below.
  ASSERT_EQ(font.size(), fdAt);
  // Item 2j covers the big DICT from byte j to its end; the odd items run backwards (empty).
  const QByteArray big(400000, char(139));  // a DICT of zeros without operators
  const int items = 20000;
  font += U16(items) + Bytes({4});
  // Runs up to and including items, as an INDEX has one offset more than it has items. The offsets
  // go 1, 400001, 2, 400001, 3 and so on, so item 0 spans the whole DICT, item 1 runs backwards
  // and item 2 starts one byte later. Parsing each of the 10000 filled items in full would mean
  // reading nearly 4 billion bytes.
  for (int k = 0; k <= items; ++k) {
    const uint32_t o = k % 2 == 0 ? uint32_t(1 + k / 2) : uint32_t(1 + big.size());
    font += Bytes({int(o >> 24), int((o >> 16) & 0xFF), int((o >> 8) & 0xFF), int(o & 0xFF)});
  }
  font += big;
  TpdfCffProgram prog(font);
  EXPECT_EQ(prog.GlyphCount(), 4);
  EXPECT_EQ(prog.GidByCid(30), 3);
  TpdfPath path;
  EXPECT_TRUE(prog.GlyphPath(1, path));
  // Font DICT 0 is all operands with no operator, so it names no Private DICT and the default
  // width stays 0.
  EXPECT_EQ(prog.Advance(1), 0);
}

// The TrueType program of a CFF-flavoured OpenType font draws through the CFF program and
// keeps its matrix, names and hmtx advances.
TEST(CffProgram, OpenTypeHookUsesCffProgram)
{
  const QString otf = kUrwOtf + QStringLiteral("NimbusSans-Regular.otf");
  // This test does not use the CffFonts fixture, so it has to look for the font itself.
  if (!QFile::exists(otf)) FV_TEST_MISSING("fonts-urw-base35 missing");
  TpdfTrueTypeProgram prog(TpdfTrueType::LoadFromFile(otf, 0));
  EXPECT_EQ(prog.FontMatrix(), TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0));
  const int a = prog.GidByName(QStringLiteral("A"));
  // Rules out both -1 for an unknown name and 0 for .notdef, so the checks below work on a real
  // glyph.
  ASSERT_GT(a, 0);
  // The character map and the CFF glyph names must lead to the same glyph.
  EXPECT_EQ(prog.Font()->GlyphIndex(U'A'), a);
  TpdfPath path;
  ASSERT_TRUE(prog.GlyphPath(a, path));
  EXPECT_GT(path.VerbCount, 5);
  EXPECT_EQ(prog.Advance(a), prog.Font()->Advance(a));
  EXPECT_EQ(prog.GidByName(QStringLiteral(".notdef")), 0);
}

}  // namespace
