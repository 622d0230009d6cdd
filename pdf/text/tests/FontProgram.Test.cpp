/*
 * Checks the glyph outlines and lookups of TrueType font programs. Outlines of installed fonts are
 * compared with FreeType: a Python script prints its points as JSON, and both sides are reduced to
 * cycles of on-curve and control nodes that may start at different places. Small fonts built in
 * memory cover what real fonts rarely contain, such as deep nesting and damaged records; there the
 * path's verbs and points are compared directly. The remaining tests cover caching, name and code
 * lookups, base class defaults and failure on creation.
 */
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/tests/Sfnt.TestFonts.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Uses the verb value as an index into "MLCZ", so it depends on move, line, curve and close having
// the values 0 to 3 in that order.
std::string VerbText(const TpdfPath& P)
{
  std::string s;
  for (int i = 0; i < P.VerbCount; ++i) s += "MLCZ"[P.Verbs[size_t(i)]];
  return s;
}

std::unique_ptr<TpdfTrueTypeProgram> ProgramOf(const TfFont& AFont)
{
  return std::make_unique<TpdfTrueTypeProgram>(std::make_unique<TpdfTrueType>(AFont.Build()));
}

// The four corners are listed once. The path adds a line back to the start before it closes, which
// is why a square reads MLLLLZ with four lines and not three.
QByteArray Square(int ASize) { return TfSimpleGlyph({{{0, 0, true}, {ASize, 0, true}, {ASize, ASize, true}, {0, ASize, true}}}); }

// ---------------------------------------------------------------------------------------------
// Outlines compared with FreeType's unhinted outlines in font units.

// A contour as a cycle of nodes: on-curve points (implied midpoints included) and quadratic
// control points. Both FreeType's points and our cubic path reduce to it.
struct TNode {
  bool On;
  double X, Y;
};
using TContour = std::vector<TNode>;

std::vector<TContour> ContoursFromFreeType(const QJsonObject& AGlyph)
{
  // Each entry of "contours" is the index of that contour's last point, so a contour has end -
  // start + 1 points.
  const QJsonArray pts = AGlyph["points"].toArray(), tags = AGlyph["tags"].toArray(), ends = AGlyph["contours"].toArray();
  const double shift = AGlyph["shift"].toDouble();
  std::vector<TContour> result;
  int start = 0;
  for (const QJsonValue& e : ends) {
    const int end = e.toInt();
    const int n = end - start + 1;
    TContour c;
    for (int k = 0; k < n; ++k) {
      const QJsonArray p = pts[start + k].toArray(), q = pts[start + (k + 1) % n].toArray();
      // Bit 0 of a FreeType tag marks an on-curve point. The index wraps with % n so that the last
      // point is paired with the first.
      const bool on = tags[start + k].toInt() & 1, nextOn = tags[start + (k + 1) % n].toInt() & 1;
      const double px = p[0].toDouble() - shift, qx = q[0].toDouble() - shift;
      c.push_back({on, px, p[1].toDouble()});
      // Two neighbouring control points imply an on-curve point halfway between them: (0, 0) and
      // (100, 0) give (50, 0). Our path holds these points explicitly, so they must be added here
      // for the node counts to agree.
      if (!on && !nextOn) c.push_back({true, (px + qx) / 2, (p[1].toDouble() + q[1].toDouble()) / 2});
    }
    result.push_back(c);
    start = end + 1;
  }
  return result;
}

// Our path back to quadratic nodes: a cubic from P0 with first control C1 has the quadratic
// control P0 + 3/2 (C1 − P0). The closing node that repeats the start is dropped.
std::vector<TContour> ContoursFromPath(const TpdfPath& APath, std::string& AError)
{
  std::vector<TContour> result;
  // Counts points separately from verbs, since a move or line uses one point, a curve three and a
  // close none.
  int p = 0;
  TpdfPoint last{0, 0};
  for (int i = 0; i < APath.VerbCount; ++i) {
    switch (APath.Verbs[size_t(i)]) {
      case pvMove:
        last = APath.Points[size_t(p++)];
        result.push_back({{true, last.X, last.Y}});
        break;
      case pvLine:
        last = APath.Points[size_t(p++)];
        result.back().push_back({true, last.X, last.Y});
        break;
      case pvCurve: {
        const TpdfPoint c1 = APath.Points[size_t(p)], c2 = APath.Points[size_t(p + 1)], e = APath.Points[size_t(p + 2)];
        p += 3;
        // Example: from (0, 50) with first control (0, 50/3), y is 50 + 1.5 * (50/3 - 50) = 0, so
        // the quadratic control is (0, 0).
        const double qx = last.X + 1.5 * (c1.X - last.X), qy = last.Y + 1.5 * (c1.Y - last.Y);
        // The second cubic control must lead to the same quadratic control. With end (50, 0) and
        // control (0, 0) it has to be at x = 50 - 2/3 * 50 = 50/3. Without this check a wrong
        // second control would go unnoticed, as the nodes are built from the first one alone.
        if (std::abs(e.X + 2.0 / 3 * (qx - e.X) - c2.X) > 1e-9 || std::abs(e.Y + 2.0 / 3 * (qy - e.Y) - c2.Y) > 1e-9)
          AError = "curve is not a quadratic";
        result.back().push_back({false, qx, qy});
        result.back().push_back({true, e.X, e.Y});
        last = e;
        break;
      }
      case pvClose: {
        TContour& c = result.back();
        // The path must return to its start with an explicit segment, and to exactly the same
        // coordinates. FreeType lists the start once, so the repeated node has to go or the sizes
        // would differ.
        if (c.size() < 2 || !c.back().On || c.back().X != c.front().X || c.back().Y != c.front().Y)
          AError = "contour does not return to its start";
        else
          c.pop_back();
        break;
      }
    }
  }
  return result;
}

// Tries each rotation of A, because our path starts at an on-curve or implied point while FreeType
// keeps the order of the file. Direction still counts: a contour that runs backwards does not
// match.
bool SameCycle(const TContour& A, const TContour& B, double ATol)
{
  if (A.size() != B.size()) return false;
  const size_t n = A.size();
  for (size_t r = 0; r < n; ++r) {
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
      const TNode& a = A[(i + r) % n];
      const TNode& b = B[i];
      ok = a.On == b.On && std::abs(a.X - b.X) <= ATol && std::abs(a.Y - b.Y) <= ATol;
    }
    if (ok) return true;
  }
  return false;
}

// FreeType moves an outline horizontally so that its origin lies at the left side bearing of
// hmtx: by lsb − xMin of the glyph header. The raw glyf coordinates are the contract here, so
// the script reports that shift and the comparison takes it off again.
const char* kFreeTypeScript = R"PY(
import sys, json, freetype
from fontTools.ttLib import TTFont
face = freetype.Face(sys.argv[1], int(sys.argv[2]))
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
order, glyf, hmtx = font.getGlyphOrder(), font["glyf"], font["hmtx"]
gids = range(face.num_glyphs) if sys.argv[3] == "all" else [int(a) for a in sys.argv[3:]]
out = {}
for gid in gids:
    face.load_glyph(gid, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_HINTING)
    o = face.glyph.outline
    g = glyf[order[gid]]
    shift = hmtx[order[gid]][1] - g.xMin if hasattr(g, "xMin") else 0
    out[str(gid)] = {"points": o.points, "tags": list(o.tags), "contours": list(o.contours), "shift": shift}
print(json.dumps(out))
)PY";

struct TOutlineCase {
  const char* Name;
  QString Path;  // empty: the test collection
  int Index;
  QString Text;  // glyphs of these characters; empty: every glyph of the font
  // Guards the coverage of composite glyphs. If a font held these characters as simple glyphs, the
  // comparison would still pass without testing components at all.
  int Composites;  // at least this many of the glyphs are composite
};

// Shares one two-face collection among all cases, made once before the first and removed after the
// last.
class FontProgramOutline : public testing::TestWithParam<TOutlineCase> {
public:
  static void SetUpTestSuite()
  {
    // The collection path then stays empty; each case makes the same module check before it uses
    // the path.
    if (!TfHaveModule("fontTools")) return;
    FDir = FvTestTempDir();
    FCollection = TfMakeCollection(FDir, QStringLiteral("pair.ttc"),
                                   {kTfLiberation + QStringLiteral("LiberationSans-Bold.ttf"),
                                    kTfDejaVu + QStringLiteral("DejaVuSerif-Italic.ttf")});
  }
  static void TearDownTestSuite()
  {
    // The check matters: QDir takes an empty path for the current directory, and removeRecursively
    // would then delete that.
    if (!FDir.isEmpty()) QDir(FDir).removeRecursively();
  }

protected:
  // Static because the suite's set-up and tear-down run without a fixture object.
  static inline QString FDir, FCollection;
};

TEST_P(FontProgramOutline, EqualsFreeTypeUnhinted)
{
  if (!TfHaveModule("freetype") || !TfHaveModule("fontTools")) FV_TEST_MISSING("python3-freetype or fontTools missing");
  const QString path = GetParam().Path.isEmpty() ? FCollection : GetParam().Path;
  ASSERT_FALSE(path.isEmpty());
  // The same face index goes to the script below, so both sides read the same face of a
  // collection.
  TpdfTrueTypeProgram prog(TpdfTrueType::LoadFromFile(path, GetParam().Index));
  EXPECT_DOUBLE_EQ(prog.FontMatrix().A, 1.0 / prog.Font()->UnitsPerEm());

  QStringList args{path, QString::number(GetParam().Index)};
  std::vector<int> gids;
  if (GetParam().Text.isEmpty()) {
    args << QStringLiteral("all");
    for (int g = 0; g < prog.GlyphCount(); ++g) gids.push_back(g);
  } else {
    // Glyph 0 is added by hand, since the loop below rejects characters that map to it.
    gids.push_back(0);
    for (char32_t c : GetParam().Text.toUcs4()) {
      const int g = prog.Font()->GlyphIndex(c);
      // Index 0 means that the font lacks the character. Without this stop the case would silently
      // compare glyph 0 once more.
      ASSERT_NE(g, 0) << int(c);
      gids.push_back(g);
    }
    for (int g : gids) args << QString::number(g);
  }
  const TFvToolResult ft = TfPython(kFreeTypeScript, args);
  ASSERT_EQ(ft.ExitCode, 0) << ft.Stderr.constData();
  const QJsonObject ref = QJsonDocument::fromJson(ft.Stdout).object();

  int composites = 0;
  for (int g : gids) {
    const QByteArray data = prog.Font()->GlyphData(g);
    // A glyph record starts with a ten-byte header whose first two bytes are the signed contour
    // count; a negative count marks a composite. Empty glyphs have no header, hence the size check
    // first.
    composites += data.size() >= 10 && int16_t(TfGet16(data, 0)) < 0 ? 1 : 0;
    TpdfPath path;
    ASSERT_TRUE(prog.GlyphPath(g, path)) << g;
    std::string error;
    const std::vector<TContour> ours = ContoursFromPath(path, error);
    ASSERT_EQ(error, "") << g;
    const std::vector<TContour> theirs = ContoursFromFreeType(ref[QString::number(g)].toObject());
    ASSERT_EQ(ours.size(), theirs.size()) << "glyph " << g;
    // Contours are compared in file order; just the starting node within each may differ. The
    // tolerance, in font units, absorbs the rounding of the steps by 2/3 and 3/2.
    for (size_t c = 0; c < ours.size(); ++c) ASSERT_TRUE(SameCycle(ours[c], theirs[c], 1e-6)) << "glyph " << g << " contour " << c;
  }
  EXPECT_GE(composites, GetParam().Composites);
}

const TOutlineCase kOutlines[] = {
    {"DejaVuSansLatin", kTfDejaVu + QStringLiteral("DejaVuSans.ttf"), 0, QStringLiteral("AgO@&ßÄéǻǺǖ€ﬁ"), 5},
    {"DejaVuSansMono", kTfDejaVu + QStringLiteral("DejaVuSansMono-Bold.ttf"), 0, QStringLiteral("m0%Äé"), 2},
    {"LiberationSansLatin", kTfLiberation + QStringLiteral("LiberationSans-Regular.ttf"), 0, QStringLiteral("QRäéǻ"), 3},
    {"LiberationSerifItalic", kTfLiberation + QStringLiteral("LiberationSerif-Italic.ttf"), 0, QStringLiteral("fgÄéǻ"), 2},
    {"CollectionSecondFace", QString(), 1, QStringLiteral("AgÄé"), 2},
    {"LiberationSansEveryGlyph", kTfLiberation + QStringLiteral("LiberationSans-Regular.ttf"), 0, QString(), 1000},
    {"DejaVuSansEveryGlyph", kTfDejaVu + QStringLiteral("DejaVuSans.ttf"), 0, QString(), 2000},
};

INSTANTIATE_TEST_SUITE_P(Text, FontProgramOutline, testing::ValuesIn(kOutlines),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Outlines of built glyphs

struct TGlyphCase {
  const char* Name;
  std::vector<QByteArray> Glyphs;  // glyph 1 onwards; glyph 0 is a square
  int Gid;
  // The expected return value of GlyphPath. If it is false, verbs and points are not looked at.
  bool Ok;
  std::string Verbs;
  // May be shorter than the path; an empty list leaves the coordinates unchecked.
  std::vector<TpdfPoint> FirstPoints;  // the leading points of the path
};

class FontProgramGlyph : public testing::TestWithParam<TGlyphCase> {};

TEST_P(FontProgramGlyph, Decodes)
{
  // The square takes id 0, so the first glyph of a row gets id 1, the number that the components
  // in the table refer to.
  std::vector<QByteArray> glyphs{Square(10)};
  for (const QByteArray& g : GetParam().Glyphs) glyphs.push_back(g);
  const auto prog = ProgramOf(TfFont::Basic(glyphs));
  TpdfPath path;
  path.MoveTo(99, 99);  // replaced, not appended to
  ASSERT_EQ(prog->GlyphPath(GetParam().Gid, path), GetParam().Ok);
  if (!GetParam().Ok) return;
  EXPECT_EQ(VerbText(path), GetParam().Verbs);
  for (size_t i = 0; i < GetParam().FirstPoints.size(); ++i) {
    // Stops before a point beyond the end of the path would be read.
    ASSERT_LT(int(i), path.PointCount);
    EXPECT_NEAR(path.Points[i].X, GetParam().FirstPoints[i].X, 1e-9) << i;
    EXPECT_NEAR(path.Points[i].Y, GetParam().FirstPoints[i].Y, 1e-9) << i;
  }
}

QByteArray Triangle() { return TfSimpleGlyph({{{200, 0, true}, {400, 0, true}, {200, 200, true}}}); }

// A composite glyph record cut inside its arguments.
QByteArray CutComposite()
{
  QByteArray g = TfCompositeGlyph({{1, 5, 5}});
  return g.left(g.size() - 3);
}

QByteArray EndPtsNotAscending()
{
  // Four points in all, with indices 0 to 3: three in the first contour and one in the second.
  QByteArray g = TfSimpleGlyph({{{0, 0, true}, {10, 0, true}, {10, 10, true}}, {{0, 10, true}}});
  // endPts (2, 3) become (5, 3): the first contour reaches past the points and is skipped.
  g[11] = 5;
  // Since the first contour is skipped without using up any points, the second one, ending at 3,
  // takes all four and gives a single MLLLLZ.
  return g;
}

std::string Repeat(const std::string& A, int N)
{
  std::string s;
  for (int i = 0; i < N; ++i) s += A;
  return s;
}

// A scaled component maps x = 200 to 200 * 0.5 + 100 = 200 and x = 400 to 300; scaling the offset
// as well would give 150 and 250. In OffOffOn the controls (60, 90) and (120, 90) imply the point
// (90, 90), so the first curve has the cubic controls (40, 60) and (70, 90). The two limits act
// differently: too much depth drops the deepest part and succeeds, while the fan-out of 20
// components per level makes the whole glyph fail. Ids outside the font give an empty path, not a
// failure.
const TGlyphCase kGlyphs[] = {
    {"OnCurvePolygon", {Square(100)}, 1, true, "MLLLLZ", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}},
    {"FourOffCurvePoints",
     {TfSimpleGlyph({{{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}}})}, 1, true, "MCCCCZ",
     {{0, 50}, {0, 50.0 / 3}, {50.0 / 3, 0}, {50, 0}}},
    {"OffOffOn",
     {TfSimpleGlyph({{{0, 0, true}, {60, 90, false}, {120, 90, false}, {150, 0, true}}})}, 1, true, "MCCLZ",
     {{0, 0}, {40, 60}, {70, 90}, {90, 90}, {110, 90}, {130, 60}, {150, 0}, {0, 0}}},
    {"FirstOnCurveNotFirstPoint",
     {TfSimpleGlyph({{{0, 0, false}, {90, 0, true}, {90, 90, true}}})}, 1, true, "MLCZ", {{90, 0}, {90, 90}}},
    {"ComponentWithoutXYAtOrigin", {Square(100), TfCompositeGlyph({{1, 50, 70, false}})}, 2, true, "MLLLLZ",
     {{0, 0}, {100, 0}}},
    {"ScaleAppliesToPointNotOffset", {Triangle(), TfCompositeGlyph({{1, 100, 0, true, 0.5}})}, 2, true, "MLLLZ",
     {{200, 0}, {300, 0}, {200, 100}}},
    {"NestedOffsetsAdd", {Square(10), TfCompositeGlyph({{1, 5, 7}}), TfCompositeGlyph({{2, 100, 200}})}, 3, true,
     "MLLLLZ", {{105, 207}, {115, 207}}},
    // The glyph itself is decoded on levels 0 to 10; its square sits one level deeper, so the
    // square of level 10 is dropped with the level-11 self reference.
    {"SelfReferenceStopsAtDepthLimit", {Square(10), TfCompositeGlyph({{1}, {2}})}, 2, true,
     Repeat("MLLLLZ", 10), {}},
    {"ComponentFanOutHitsBudget", {TfCompositeGlyph(std::vector<TfComponent>(20, TfComponent{1}))}, 1, false, "", {}},
    {"CompositeCutInArguments", {Square(10), CutComposite()}, 2, false, "", {}},
    {"EndPtsNotAscending", {EndPtsNotAscending()}, 1, true, "MLLLLZ", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
    {"EmptyGlyph", {QByteArray()}, 1, true, "", {}},
    {"IdOutsideFont", {}, 7, true, "", {}},
    {"NegativeId", {}, -1, true, "", {}},
};

INSTANTIATE_TEST_SUITE_P(Text, FontProgramGlyph, testing::ValuesIn(kGlyphs),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FontProgram, CacheHandsOutCopies)
{
  const auto prog = ProgramOf(TfFont::Basic({Square(10), Square(100)}));
  TpdfPath a;
  ASSERT_TRUE(prog->GlyphPath(1, a));
  // Changes the caller's path. If the cache shared its own, the second request would read MLLLLZL.
  a.LineTo(1, 1);
  TpdfPath b;
  ASSERT_TRUE(prog->GlyphPath(1, b));
  EXPECT_EQ(VerbText(b), "MLLLLZ");
  // A glyph that failed is tried again and fails again (nothing cached).
  const auto bomb = ProgramOf(TfFont::Basic({Square(10), TfCompositeGlyph(std::vector<TfComponent>(20, TfComponent{1}))}));
  EXPECT_FALSE(bomb->GlyphPath(1, a));
  EXPECT_FALSE(bomb->GlyphPath(1, a));
  // The failure of glyph 1 does not affect the other glyphs of the same program.
  EXPECT_TRUE(bomb->GlyphPath(0, a));
}

TEST(FontProgram, NamesAdvancesAndMatrix)
{
  // Forty glyphs, so that id 36, the place of "A" in the Macintosh order, exists in the font.
  std::vector<QByteArray> glyphs(40, Square(10));
  TfFont f = TfFont::Basic(glyphs, 2048);
  QByteArray post(32, '\0');
  post[1] = 1;  // version 1.0: Macintosh names
  f.Tables["post"] = post;
  const auto prog = ProgramOf(f);
  EXPECT_EQ(prog->GlyphCount(), 40);
  // The name stands for glyph 0, which is reported as not found, just like an unknown name.
  EXPECT_EQ(prog->GidByName(QStringLiteral(".notdef")), -1);
  EXPECT_EQ(prog->GidByName(QStringLiteral("A")), 36);
  EXPECT_EQ(prog->GidByName(QStringLiteral("nosuchglyph")), -1);
  EXPECT_EQ(prog->GidByCode(65), -1);
  // Names work in one direction here: "A" leads to glyph 36, but glyph 36 gives no name back.
  EXPECT_EQ(prog->GlyphName(36), QString());
  // A CID is taken as the glyph id itself.
  EXPECT_EQ(prog->GidByCid(17), 17);
  EXPECT_EQ(prog->Advance(3), 500);
  EXPECT_EQ(prog->FontMatrix(), TpdfMatrix::Create(1.0 / 2048, 0, 0, 1.0 / 2048, 0, 0));
}

TEST(FontProgram, BaseDefaults)
{
  // Overrides just the two methods a subclass must supply, so the checks below see the base
  // class's own answers.
  class TBare : public TpdfFontProgram {
  public:
    int GlyphCount() const override { return 0; }
    bool GlyphPath(int, TpdfPath&) override { return false; }
  } bare;
  EXPECT_EQ(bare.FontMatrix(), TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0));
  EXPECT_EQ(bare.GidByName(QStringLiteral("A")), -1);
  EXPECT_EQ(bare.GidByCode(65), -1);
  // Unlike the name and code lookups, which answer -1, the CID lookup passes the number through.
  EXPECT_EQ(bare.GidByCid(5), 5);
  EXPECT_EQ(bare.Advance(1), -1);
}

TEST(FontProgram, UnreadableCffOutlinesFailCreation)
{
  TfFont f = TfFont::Basic({Square(10)});
  f.Tables["CFF "] = QByteArray(16, '\1');
  // The error comes while the program is being created, not at the first GlyphPath call, so a
  // caller has to be ready to catch it there.
  EXPECT_THROW(ProgramOf(f), EpdfFontError);
}

}  // namespace
