#pragma once
// Outlines of CFF and Type 1 programs compared with FreeType's unhinted outlines in font
// units (python3-freetype as the oracle, fontTools for names and widths). Test-only.

#include "pdf/text/Folvane.Path.h"
#include "pdf/text/tests/Sfnt.TestFonts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// A contour as a cycle of nodes: on-curve points and cubic control points.
struct TcNode {
  bool On;
  double X, Y;
};
using TcContour = std::vector<TcNode>;

inline std::vector<TcContour> TcContoursFromFreeType(const QJsonObject& AGlyph)
{
  const QJsonArray pts = AGlyph["points"].toArray(), tags = AGlyph["tags"].toArray(), ends = AGlyph["contours"].toArray();
  std::vector<TcContour> result;
  int start = 0;
  for (const QJsonValue& e : ends) {
    TcContour c;
    for (int k = start; k <= e.toInt(); ++k) {
      const QJsonArray p = pts[k].toArray();
      c.push_back({(tags[k].toInt() & 1) != 0, p[0].toDouble(), p[1].toDouble()});
    }
    result.push_back(c);
    start = e.toInt() + 1;
  }
  return result;
}

// Our path as node cycles, normalised as FreeType stores outlines: a closing node equal to the
// start is dropped, a line to the point it starts from is skipped, and a subpath that never
// leaves its start point is no contour.
inline std::vector<TcContour> TcContoursFromPath(const TpdfPath& APath)
{
  std::vector<TcContour> result;
  int p = 0;
  auto finish = [&]() {
    if (result.empty()) return;
    TcContour& c = result.back();
    if (c.size() > 1 && c.back().On && c.back().X == c.front().X && c.back().Y == c.front().Y) c.pop_back();
    if (c.size() <= 1) result.pop_back();
  };
  bool open = false;
  for (int i = 0; i < APath.VerbCount; ++i) {
    switch (APath.Verbs[size_t(i)]) {
      case pvMove: {
        if (open) finish();
        const TpdfPoint q = APath.Points[size_t(p++)];
        result.push_back({{true, q.X, q.Y}});
        open = true;
        break;
      }
      case pvLine: {
        const TpdfPoint q = APath.Points[size_t(p++)];
        if (q.X != result.back().back().X || q.Y != result.back().back().Y) result.back().push_back({true, q.X, q.Y});
        break;
      }
      case pvCurve:
        for (int k = 0; k < 3; ++k) {
          const TpdfPoint q = APath.Points[size_t(p++)];
          result.back().push_back({k == 2, q.X, q.Y});
        }
        break;
      case pvClose:
        if (open) finish();
        open = false;
        break;
    }
  }
  if (open) finish();
  return result;
}

inline bool TcSameCycle(const TcContour& A, const TcContour& B, double ATol)
{
  if (A.size() != B.size()) return false;
  const size_t n = A.size();
  for (size_t r = 0; r < n; ++r) {
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
      const TcNode& a = A[(i + r) % n];
      const TcNode& b = B[i];
      ok = a.On == b.On && std::abs(a.X - b.X) <= ATol && std::abs(a.Y - b.Y) <= ATol;
    }
    if (ok) return true;
  }
  return false;
}

// Empty when the outlines agree, else a description of the first difference.
inline std::string TcCompareOutline(const TpdfPath& APath, const QJsonObject& AFreeType, double ATol)
{
  const std::vector<TcContour> ours = TcContoursFromPath(APath);
  const std::vector<TcContour> theirs = TcContoursFromFreeType(AFreeType);
  std::ostringstream s;
  if (ours.size() != theirs.size()) {
    s << "contours: ours " << ours.size() << ", FreeType " << theirs.size();
    return s.str();
  }
  auto put = [&](const TcContour& C) {
    for (const TcNode& n : C) s << ' ' << (n.On ? "" : "~") << n.X << ',' << n.Y;
  };
  // Contours in order, or else in any order (FreeType puts the accent of seac first).
  std::vector<bool> used(theirs.size(), false);
  for (size_t c = 0; c < ours.size(); ++c) {
    size_t match = TcSameCycle(ours[c], theirs[c], ATol) && !used[c] ? c : theirs.size();
    for (size_t k = 0; k < theirs.size() && match == theirs.size(); ++k)
      if (!used[k] && TcSameCycle(ours[c], theirs[k], ATol)) match = k;
    if (match == theirs.size()) {
      s << "contour " << c << " has no match; ours:";
      put(ours[c]);
      s << "; FreeType's contour " << c << ":";
      put(theirs[c]);
      return s.str();
    }
    used[match] = true;
  }
  return {};
}

// FreeType's unhinted outlines in font units of the given glyph indices ("all": every one),
// with the advance and the glyph name. For a bare CID-keyed CFF font FreeType's indices are
// CIDs. A glyph FreeType cannot load is null.
inline const char* kTcFreeTypeScript = R"PY(
import sys, json, freetype
face = freetype.Face(sys.argv[1])
ids = range(face.num_glyphs) if sys.argv[2] == "all" else [int(a) for a in sys.argv[2:]]
out = {}
for i in ids:
    try:
        face.load_glyph(i, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_HINTING)
    except freetype.FT_Exception:
        out[str(i)] = None
        continue
    o = face.glyph.outline
    name = face.get_glyph_name(i).decode("latin-1") if face.has_glyph_names else ""
    out[str(i)] = {"points": o.points, "tags": list(o.tags), "contours": list(o.contours),
                   "advance": face.glyph.metrics.horiAdvance, "name": name}
print(json.dumps({"count": face.num_glyphs, "glyphs": out}))
)PY";

inline QJsonObject TcFreeType(const QString& AFont, const QStringList& AIds)
{
  const TFvToolResult r = TfPython(kTcFreeTypeScript, QStringList{AFont} + AIds);
  if (r.ExitCode != 0) return {};
  return QJsonDocument::fromJson(r.Stdout).object();
}

inline bool TcHaveOracle() { return TfHaveModule("freetype") && TfHaveModule("fontTools"); }
