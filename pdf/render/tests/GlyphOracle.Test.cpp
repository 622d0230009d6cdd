// Glyph outlines as the interpreter draws them, compared point by point with FreeType's
// unhinted outlines of the same embedded font programs, for fonts of real files.

#include "pdf/render/tests/RenderFixture.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/tests/Sfnt.TestFonts.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// FreeType's outline decomposed into moves, lines and cubics (conics raised to cubics), in
// font units. For glyf fonts FreeType shifts the outline by lsb − xMin; the shift is taken off,
// as our outlines keep the raw glyf coordinates. Arguments: font file, then glyph ids, or
// "n:<name>" for a glyph by name (Type 1 programs order their glyphs differently).
const char* kDecomposeScript = R"PY(
import sys, json, freetype
face = freetype.Face(sys.argv[1])
shifts = {}
try:
    from fontTools.ttLib import TTFont
    font = TTFont(sys.argv[1], lazy=True)
    if "glyf" in font:
        order, glyf, hmtx = font.getGlyphOrder(), font["glyf"], font["hmtx"]
        for i, name in enumerate(order):
            g = glyf[name]
            shifts[i] = hmtx[name][1] - g.xMin if hasattr(g, "xMin") else 0
except Exception:
    pass
out = {}
for arg in sys.argv[2:]:
    gid = face.get_name_index(arg[2:].encode("latin-1")) if arg.startswith("n:") else int(arg)
    try:
        face.load_glyph(gid, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_HINTING)
    except freetype.FT_Exception:
        out[arg] = None
        continue
    dx = shifts.get(gid, 0)
    contours = []
    cur = [None]
    def move_to(p, u):
        contours.append([["M", p.x - dx, p.y]]); cur[0] = (p.x - dx, p.y)
    def line_to(p, u):
        contours[-1].append(["L", p.x - dx, p.y]); cur[0] = (p.x - dx, p.y)
    def conic_to(c, p, u):
        x0, y0 = cur[0]; cx, cy = c.x - dx, c.y; x, y = p.x - dx, p.y
        contours[-1].append(["C", x0 + 2 * (cx - x0) / 3, y0 + 2 * (cy - y0) / 3, x + 2 * (cx - x) / 3, y + 2 * (cy - y) / 3, x, y])
        cur[0] = (x, y)
    def cubic_to(a, b, p, u):
        contours[-1].append(["C", a.x - dx, a.y, b.x - dx, b.y, p.x - dx, p.y]); cur[0] = (p.x - dx, p.y)
    face.glyph.outline.decompose(None, move_to, line_to, conic_to, cubic_to)
    out[arg] = contours
print(json.dumps({"upem": face.units_per_EM, "glyphs": out}))
)PY";

using TSegment = std::vector<double>;  // kind code, then coordinates
using TContour = std::vector<TSegment>;

// A contour as its move point and segments; lines that go nowhere are dropped and the closing
// line is made explicit, so both sides describe the same closed shape the same way.
void Normalise(std::vector<TContour>& AContours)
{
  for (TContour& c : AContours) {
    if (c.empty()) continue;
    const double sx = c.front()[1], sy = c.front()[2];
    TContour kept{c.front()};
    for (size_t i = 1; i < c.size(); ++i) {
      const TSegment& s = c[i];
      const TSegment& prev = kept.back();
      const double px = prev[prev.size() - 2], py = prev[prev.size() - 1];
      if (s[0] == 1 && s[1] == px && s[2] == py) continue;
      kept.push_back(s);
    }
    // The closing line is explicit on both sides, so the segments form one cycle.
    const TSegment& last = kept.back();
    if (kept.size() > 1 && (last[last.size() - 2] != sx || last[last.size() - 1] != sy)) kept.push_back({1, sx, sy});
    c = kept;
  }
  AContours.erase(std::remove_if(AContours.begin(), AContours.end(), [](const TContour& C) { return C.size() < 2; }),
                  AContours.end());
}

std::vector<TContour> FromPath(const TpdfPath& AGlyph, const TpdfMatrix& AScale)
{
  const TpdfPath P = AGlyph.Transformed(AScale);
  std::vector<TContour> r;
  int pt = 0;
  for (int i = 0; i < P.VerbCount; ++i) {
    switch (P.Verbs[size_t(i)]) {
      case pvMove: r.push_back({{0, P.Points[size_t(pt)].X, P.Points[size_t(pt)].Y}}); pt += 1; break;
      case pvLine: r.back().push_back({1, P.Points[size_t(pt)].X, P.Points[size_t(pt)].Y}); pt += 1; break;
      case pvCurve:
        r.back().push_back({2, P.Points[size_t(pt)].X, P.Points[size_t(pt)].Y, P.Points[size_t(pt + 1)].X,
                            P.Points[size_t(pt + 1)].Y, P.Points[size_t(pt + 2)].X, P.Points[size_t(pt + 2)].Y});
        pt += 3;
        break;
      case pvClose: break;
    }
  }
  Normalise(r);
  return r;
}

std::vector<TContour> FromFreeType(const QJsonArray& A, double AScale)
{
  std::vector<TContour> r;
  for (const QJsonValue& c : A) {
    TContour contour;
    for (const QJsonValue& s : c.toArray()) {
      const QJsonArray seg = s.toArray();
      const QString kind = seg[0].toString();
      TSegment out{kind == u"M" ? 0.0 : kind == u"L" ? 1.0 : 2.0};
      for (qsizetype k = 1; k < seg.size(); ++k) out.push_back(seg[k].toDouble() * AScale);
      contour.push_back(out);
    }
    r.push_back(contour);
  }
  Normalise(r);
  return r;
}

bool SameContour(const TContour& A, const TContour& B, double ATol)
{
  if (A.size() != B.size()) return false;
  // Same segments in the same cyclic order, starting anywhere.
  const size_t n = A.size() - 1;  // segments after the move
  for (size_t r = 0; r < std::max<size_t>(n, 1); ++r) {
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
      const TSegment& a = A[1 + (i + r) % n];
      const TSegment& b = B[1 + i];
      ok = a.size() == b.size();
      for (size_t k = 0; k < a.size() && ok; ++k) ok = std::abs(a[k] - b[k]) <= ATol;
    }
    if (ok) return true;
  }
  return false;
}

std::string Compare(const std::vector<TContour>& Ours, const std::vector<TContour>& Theirs, double ATol)
{
  if (Ours.size() != Theirs.size())
    return "contours: ours " + std::to_string(Ours.size()) + ", FreeType " + std::to_string(Theirs.size());
  std::vector<bool> used(Theirs.size(), false);
  for (size_t c = 0; c < Ours.size(); ++c) {
    bool found = false;
    for (size_t k = 0; k < Theirs.size() && !found; ++k)
      if (!used[k] && SameContour(Ours[c], Theirs[k], ATol)) used[k] = found = true;
    if (!found) {
      std::string t = "contour " + std::to_string(c) + " has no match; ours:";
      for (const TSegment& seg : Ours[c]) {
        t += " [";
        for (double v : seg) t += std::to_string(v).substr(0, 7) + ",";
        t += "]";
      }
      t += " FreeType's first:";
      for (const TSegment& seg : Theirs[std::min(c, Theirs.size() - 1)]) {
        t += " [";
        for (double v : seg) t += std::to_string(v).substr(0, 7) + ",";
        t += "]";
      }
      return t;
    }
  }
  return {};
}

// Codes shown with each font of a page's own content (strings of Tj, TJ, ' and ").
std::map<TpdfFont*, std::set<uint32_t>> ShownCodes(TpdfDocument* ADoc, TpdfPage* APage, TpdfRenderer& ARenderer)
{
  std::map<TpdfFont*, std::set<uint32_t>> result;
  TpdfDict* fonts = PdfDictDict(*ADoc, APage->Resources(), u"Font");
  TpdfContentParser parser(APage->ContentData());
  TpdfFont* font = nullptr;
  auto add = [&](const TpdfObject* AObj) {
    if (const auto* s = PdfAs<TpdfString>(AObj); s && font)
      for (const TpdfCharCode& c : font->ReadCodes(s->Bytes())) result[font].insert(c.Code);
  };
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    if (op == "Tf") {
      font = ARenderer.Fonts().Get(PdfDictDict(*ADoc, fonts, parser.Name(0)));
    } else if (op == "Tj" || op == "'" || op == "\"") {
      if (parser.OperandCount() > 0) add(parser.Operand(parser.OperandCount() - 1));
    } else if (op == "TJ") {
      if (auto* arr = PdfAs<TpdfArray>(parser.Operand(0)))
        for (int32_t i = 0; i < arr->Count(); ++i) add(arr->GetItem(i));
    }
  }
  return result;
}

struct TOracleFile {
  const char* Name;
  const char* Path;  // below the corpus folder
  TpdfFontFileKind Kind;  // the kind of embedded program the file must have
};

class RenderGlyphOracle : public testing::TestWithParam<TOracleFile> {};

TEST_P(RenderGlyphOracle, OutlinesEqualFreeType)
{
  if (!TfHaveModule("freetype") || !TfHaveModule("fontTools")) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "python3-freetype or fontTools missing";
    FV_TEST_MISSING("python3-freetype or fontTools missing");
  }
  const QString file = FvTestCorpusDir() + u'/' + QString::fromUtf8(GetParam().Path);
  auto doc = TpdfDocument::LoadFromFile(file);
  TpdfRenderer renderer(doc.get());
  const QString dir = FvTestTempDir();
  int compared = 0, kindSeen = 0, fontNo = 0;
  for (int32_t p = 0; p < std::min(doc->PageCount(), 3); ++p) {
    for (const auto& [font, codes] : ShownCodes(doc.get(), doc->GetPage(p), renderer)) {
      if (!font->FontFile() || renderer.UsesSubstitute(font)) continue;
      const TpdfFontFileKind kind = font->FontFileKind();
      if (kind == GetParam().Kind) ++kindSeen;
      const QString fontFile = dir + QStringLiteral("/font%1.bin").arg(fontNo++);
      ASSERT_TRUE(FvTestWriteFile(fontFile, doc->StreamData(font->FontFile())));
      TpdfFontProgram* prog = renderer.FontProgram(font);
      std::map<QString, uint32_t> ids;  // FreeType argument → code
      for (uint32_t code : codes) {
        const int gid = renderer.GlyphId(font, code);
        if (gid <= 0) continue;
        QString arg;
        if (kind == ffType1) arg = QStringLiteral("n:") + prog->GlyphName(gid);
        else if (kind == ffCIDCFF) arg = QString::number(font->Cid(code));
        else arg = QString::number(gid);
        ids.emplace(arg, code);
      }
      if (ids.empty()) continue;
      QStringList args{fontFile};
      for (const auto& [arg, code] : ids) args << arg;
      const TFvToolResult r = TfPython(kDecomposeScript, args);
      ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
      const QJsonObject result = QJsonDocument::fromJson(r.Stdout).object();
      const QJsonObject ft = result["glyphs"].toObject();
      // Both sides in thousandths of text space: FreeType's font units may differ from the
      // program's own (CID-keyed fonts with a matrix per font dictionary).
      const double ftScale = 1000.0 / result["upem"].toDouble(1000);
      for (const auto& [arg, code] : ids) {
        if (ft[arg].isNull()) continue;
        TpdfPath path;
        TpdfMatrix m;
        ASSERT_TRUE(renderer.GlyphOutline(font, code, 0, path, m) || FromFreeType(ft[arg].toArray(), 1).empty())
            << font->BaseFont().toStdString() << " code " << code;
        // FreeType keeps implied on-curve points of TrueType contours, and the points of
        // CID-keyed fonts after their font dictionary's matrix, in whole font units.
        const double tol = kind == ffTrueType ? 0.5 * ftScale : kind == ffCIDCFF ? 0.51 : 0.01 * ftScale;
        EXPECT_EQ(Compare(FromPath(path, m.Multiply(TpdfMatrix::Scale(1000, 1000))),
                          FromFreeType(ft[arg].toArray(), ftScale), tol), "")
            << font->BaseFont().toStdString() << " code " << code << " (" << arg.toStdString() << ")";
        ++compared;
      }
    }
  }
  EXPECT_GT(kindSeen, 0) << "no font program of the expected kind; fonts seen: " << fontNo;
  EXPECT_GE(compared, 1);
}

const TOracleFile kOracleFiles[] = {
    {"TrueType", "veraPDF-corpus/PDF_A-1b/6.2 Graphics/6.2.2 Output intent/veraPDF test suite 6-2-2-t02-fail-a.pdf", ffTrueType},
    {"TrueTypeInvoice", "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_BASICWL.pdf", ffTrueType},
    {"Cff", "pdfjs-test-pdfs/glyph_accent.pdf", ffCFF},
    {"CffPattern", "pdfjs-test-pdfs/pattern_text_embedded_font.pdf", ffCFF},
    {"CidCff", "pdfjs-test-pdfs/text_clip_cff_cid.pdf", ffCIDCFF},
    {"OpenType", "pdfjs-test-pdfs/Embedded_font.pdf", ffOpenType},
    {"Type1", "pdfjs-test-pdfs/issue12750.pdf", ffType1},
    {"Type1Annotation", "pdfjs-test-pdfs/annotation-text-without-popup.pdf", ffType1},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderGlyphOracle, testing::ValuesIn(kOracleFiles),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
