/*
 * Walks the content of one page with a small graphics state, copies operators byte for byte into a
 * new stream and leaves out those that paint while transparency is on, noting the rectangle they
 * cover. Up to the render nothing in the document is changed, so the early returns need no
 * clean-up. Then the page is rendered with its old content, the patches are cut from that picture,
 * and the new content with the patches takes the old one's place. Rendering after the swap would
 * show holes where the removed operators had painted.
 */
#include "pdf/prepress/Folvane.FlattenRegions.h"

#include "pdf/prepress/Folvane.Rasterize.h"
#include "pdf/prepress/Folvane.XVersion.h"
#include "pdf/text/Folvane.Content.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The part of the graphics state needed to place regions, saved and restored by q and Q. The
// defaults are those PDF gives at the start of a page: identity matrix, opaque, line width 1.
struct TFlatState {
  TpdfMatrix CTM = TpdfMatrix::Identity();
  bool Transp = false;
  double LineWidth = 1;
};

// Maps the four corners and takes their bounds, because a rotated rectangle is no longer upright.
// A quarter turn from (x, y) to (-y, x) makes -20 0 0 10 out of 0 0 10 20.
TpdfRect Transformed(const TpdfRect& R, const TpdfMatrix& M)
{
  const TpdfPoint p[4] = {M.Apply(R.Left, R.Bottom), M.Apply(R.Right, R.Bottom), M.Apply(R.Left, R.Top),
                          M.Apply(R.Right, R.Top)};
  TpdfRect out{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TpdfPoint& q : p) {
    out.Left = std::min(out.Left, q.X);
    out.Right = std::max(out.Right, q.X);
    out.Bottom = std::min(out.Bottom, q.Y);
    out.Top = std::max(out.Top, q.Y);
  }
  return out;
}

// Strict comparison: rectangles that merely share an edge do not overlap.
bool Overlaps(const TpdfRect& A, const TpdfRect& B)
{
  return std::min(A.Right, B.Right) - std::max(A.Left, B.Left) > 0 &&
         std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom) > 0;
}

}  // namespace

bool PdfFlattenRegions(TpdfDocument& ADocument, int32_t APage, double ADpi, const TpdfPlateRaster& ARaster,
                       int32_t& ACount)
{
  ACount = 0;
  TpdfPage* page = ADocument.GetPage(APage);
  const QByteArray data = page->ContentData();
  TpdfDict* resources = page->Resources();
  TpdfDict* states = PdfDictDict(ADocument, resources, u"ExtGState");
  TpdfDict* xobjects = PdfDictDict(ADocument, resources, u"XObject");

  TFlatState st;
  std::vector<TFlatState> stack;
  bool havePath = false;
  TpdfRect path;
  std::vector<TpdfRect> regions;
  std::vector<std::pair<QString, QString>> opaque;  // transparent state name, opaque name
  QByteArray out;
  out.reserve(data.size());
  // Grows the path's bounds in page space. A point is mapped when it is added, since a later cm
  // must not move what the path already holds.
  auto addPoint = [&](double X, double Y) {
    const TpdfPoint p = st.CTM.Apply(X, Y);
    if (!havePath) {
      path = TpdfRect{p.X, p.Y, p.X, p.Y};
      havePath = true;
    } else {
      path.Left = std::min(path.Left, p.X);
      path.Right = std::max(path.Right, p.X);
      path.Bottom = std::min(path.Bottom, p.Y);
      path.Top = std::max(path.Top, p.Y);
    }
  };
  // The margin gives even a flat path, such as a horizontal line, an area; Overlaps and the size
  // checks further down need one.
  auto addRegion = [&](const TpdfRect& R) { regions.push_back(R.Inflate(1.5)); };
  const TpdfRect unit{0, 0, 1, 1};

  TpdfContentParser parser(data);
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    const int32_t n = parser.OperandCount();
    const int32_t start = parser.OpStart();
    const int32_t end = parser.OpEnd();
    bool copy = true;
    if (op == "q") {
      stack.push_back(st);
    } else if (op == "Q") {
      if (!stack.empty()) {
        st = stack.back();
        stack.pop_back();
      }
    } else if (op == "cm" && n >= 6) {
      // The new matrix stands on the left: it applies to coordinates first, then the matrix in
      // force so far.
      st.CTM = TpdfMatrix::Create(parser.Number(0, 1), parser.Number(1, 0), parser.Number(2, 0), parser.Number(3, 1),
                                  parser.Number(4, 0), parser.Number(5, 0))
                   .Multiply(st.CTM);
    } else if (op == "w" && n >= 1) {
      st.LineWidth = parser.Number(0, 1);
    } else if (op == "gs" && n >= 1) {
      const QString name = parser.Name(0);
      if (TpdfDict* gs = PdfResolveDict(ADocument, PdfDictGet(ADocument, states, name))) {
        if (gs->Has(u"LW")) st.LineWidth = PdfResolveNumber(ADocument, gs->Get(u"LW"), 1);
        st.Transp = PdfIsTransparentGState(ADocument, gs);
        if (st.Transp) {
          QString replacement;
          for (const auto& [from, to] : opaque)
            if (from == name) replacement = to;
          // A state name gets one opaque counterpart, reused when the name comes again: the first
          // transparent state becomes FvOpq1, the next new one FvOpq2.
          if (replacement.isEmpty()) {
            replacement = QStringLiteral("FvOpq%1").arg(opaque.size() + 1);
            opaque.emplace_back(name, replacement);
          }
          // The name is written now; its dictionary joins the resources after the render.
          // Replacing the state, not dropping it, keeps its other entries, such as the line width,
          // in force for what follows.
          out += " /" + replacement.toLatin1() + " gs";
          copy = false;
        }
      }
    } else if ((op == "m" || op == "l") && n >= 2) {
      addPoint(parser.Number(0, 0), parser.Number(1, 0));
    } else if (op == "c" && n >= 6) {
      // A Bezier curve stays inside the hull of its control points, so these bounds may be larger
      // than the curve but never smaller.
      for (int i = 0; i < 6; i += 2) addPoint(parser.Number(i, 0), parser.Number(i + 1, 0));
    } else if ((op == "v" || op == "y") && n >= 4) {
      for (int i = 0; i < 4; i += 2) addPoint(parser.Number(i, 0), parser.Number(i + 1, 0));
    } else if (op == "re" && n >= 4) {
      // Four corners, as the matrix may rotate or skew the rectangle. Negative widths and heights
      // work too.
      const double x = parser.Number(0, 0), y = parser.Number(1, 0), w = parser.Number(2, 0), h = parser.Number(3, 0);
      addPoint(x, y);
      addPoint(x + w, y + h);
      addPoint(x + w, y);
      addPoint(x, y + h);
    } else if (op == "f" || op == "F" || op == "f*" || op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" ||
               op == "b*" || op == "n") {
      // The operator n paints nothing, so a path used just for clipping is copied as it is.
      if (st.Transp && op != "n" && havePath) {
        TpdfRect r = path;
        // A stroke reaches half its width beyond the path. The root of the determinant is the mean
        // scale of the matrix: for 2 0 0 2 it is 2, and a line width of 3 grows the bounds by 3 *
        // 2 / 2 + 1 = 4.
        if (!(op == "f" || op == "F" || op == "f*")) {
          const double scale = std::sqrt(std::abs(st.CTM.A * st.CTM.D - st.CTM.B * st.CTM.C));
          r = r.Inflate(st.LineWidth * scale / 2 + 1);
        }
        addRegion(r);
        // The operators that built the path are already in the output. Ending it with n paints
        // nothing and still lets a pending W clip.
        out += " n";
        copy = false;
      }
      havePath = false;
    } else if (op == "Do" && n >= 1) {
      if (TpdfStream* x = PdfResolveStream(ADocument, PdfDictGet(ADocument, xobjects, parser.Name(0)))) {
        bool transp = st.Transp;
        TpdfDict* xd = x->Dict();
        const QString subtype = PdfResolveName(ADocument, xd->Get(u"Subtype"), QString());
        if (subtype == u"Image") {
          // Besides the state, an image can bring its own transparency: a soft mask stream, or one
          // inside its JPEG 2000 data.
          transp = transp || PdfResolveStream(ADocument, xd->Get(u"SMask")) ||
                   PdfResolveNumber(ADocument, xd->Get(u"SMaskInData"), 0) > 0;
          if (transp) addRegion(Transformed(unit, st.CTM));
        } else if (subtype == u"Form") {
          if (!transp) {
            TpdfDict* group = PdfDictDict(ADocument, xd, u"Group");
            transp = PdfResolveName(ADocument, PdfDictGet(ADocument, group, u"S"), QString()) == u"Transparency";
          }
          if (!transp) {
            // A form without resources of its own is searched with those of the page.
            TpdfDict* own = PdfDictDict(ADocument, xd, u"Resources");
            transp = PdfContentHasTransparency(ADocument, ADocument.StreamData(x), own ? own : resources, 1);
          }
          if (transp) {
            const TpdfRect bbox = TpdfRect::FromArray(PdfDictArray(ADocument, xd, u"BBox"), page->MediaBox());
            // The form's own matrix applies before the current one.
            const TpdfMatrix m = TpdfMatrix::FromArray(PdfDictArray(ADocument, xd, u"Matrix")).Multiply(st.CTM);
            addRegion(Transformed(bbox, m));
          }
        } else {
          transp = false;  // neither image nor form: kept as it is
        }
        copy = !transp;
      }
    } else if (op == "BI") {
      if (st.Transp) {
        addRegion(Transformed(unit, st.CTM));
        copy = false;
      }
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"" || op == "sh") {
      if (st.Transp) return false;
    }
    // The range covers the operands as well as the operator, which is why the replacement for gs
    // writes its own name.
    if (copy) out.append(data.constData() + start, end - start);
    if (int32_t(regions.size()) > kPdfFlattenMaxRegions) return false;
  }
  if (regions.empty()) return false;

  // Merge until a pass changes nothing; the region cap bounds the passes' cost.
  for (bool merged = true; merged;) {
    merged = false;
    // Runs from the end, so erasing region i leaves the lower indexes valid. A union may now reach
    // a region that was clear of both parts; the next pass finds it.
    for (int32_t i = int32_t(regions.size()) - 1; i >= 1; --i) {
      for (int32_t j = i - 1; j >= 0; --j) {
        if (Overlaps(regions[i].Inflate(2), regions[j])) {
          regions[j] = regions[j].Union(regions[i]);
          regions.erase(regions.begin() + i);
          merged = true;
          break;
        }
      }
    }
  }

  const TpdfRect media = page->MediaBox();
  double covered = 0;
  // After merging no two regions overlap, so the sum counts nothing twice. On a page of 600 x 800
  // units the limit is 288000 square units.
  for (const TpdfRect& r : regions) {
    const TpdfRect c = r.Intersect(media);
    if (c.Width() > 0 && c.Height() > 0) covered += c.Width() * c.Height();
  }
  if (covered > 0.6 * media.Width() * media.Height()) return false;

  int32_t w = 0, h = 0;
  const QByteArray raster = PdfRasterPlates(ADocument, APage, ADpi, ARaster, w, h);
  page = ADocument.GetPage(APage);
  const QByteArray keptContent = page->ContentData();
  // Null when the page has no Resources entry of its own; restoring then removes the entry again.
  TpdfObject* ownRes = page->Dict()->Get(u"Resources");
  std::unique_ptr<TpdfObject> keptRes = ownRes ? ownRes->Clone() : nullptr;

  TpdfDict* res = page->ResourcesForWrite();
  TpdfDict* gsDict = PdfDictDict(ADocument, res, u"ExtGState");
  for (const auto& [from, to] : opaque) {
    TpdfDict* src = PdfResolveDict(ADocument, PdfDictGet(ADocument, gsDict, from));
    if (!src) continue;
    auto copyState = std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(src->Clone().release()));
    for (const char16_t* key : {u"ca", u"CA", u"BM", u"SMask", u"AIS", u"TK"}) copyState->Remove(QStringView(key));
    gsDict->Put(to, std::move(copyState));
  }
  TpdfDict* xo = PdfDictDict(ADocument, res, u"XObject");
  if (!xo) xo = res->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());

  const double mw = media.Width(), mh = media.Height();
  QByteArray patches;
  int32_t count = 0;
  for (const TpdfRect& r : regions) {
    const TpdfRect c = r.Intersect(media);
    if (c.Width() <= 0 || c.Height() <= 0) continue;
    // Pixel rows run down from the top while y runs up, hence the subtraction from media.Top.
    // Rounding goes outward so that border pixels are included: with 600 units on 2500 pixels, a
    // left edge at 100.1 gives 417.08 and so column 417.
    const int32_t x0 = std::max(0, int32_t(std::floor((c.Left - media.Left) * w / mw)));
    const int32_t x1 = std::min(w, int32_t(std::ceil((c.Right - media.Left) * w / mw)));
    const int32_t y0 = std::max(0, int32_t(std::floor((media.Top - c.Top) * h / mh)));
    const int32_t y1 = std::min(h, int32_t(std::ceil((media.Top - c.Bottom) * h / mh)));
    if (x1 <= x0 || y1 <= y0) continue;
    QByteArray cut;
    cut.reserve(qsizetype(x1 - x0) * (y1 - y0) * 4);
    for (int32_t y = y0; y < y1; ++y) cut.append(raster.constData() + (qsizetype(y) * w + x0) * 4, qsizetype(x1 - x0) * 4);
    const int32_t num = PdfAddCmykImage(ADocument, cut, x1 - x0, y1 - y0);
    ++count;
    xo->PutRef(QStringLiteral("FvFlat%1").arg(count), num, 0);
    // Size and place are computed back from whole pixels, so the patch lands where it was cut:
    // column 417 goes to 417 * 600 / 2500 = 100.08, not to 100.1.
    patches += FvFormat(QStringLiteral("\nq %s 0 0 %s %s %s cm /FvFlat%d Do Q"),
                        {PdfPrepressNumber((x1 - x0) * mw / w), PdfPrepressNumber((y1 - y0) * mh / h),
                         PdfPrepressNumber(media.Left + x0 * mw / w), PdfPrepressNumber(media.Top - y1 * mh / h), count})
                   .toLatin1();
  }
  // The outer q and Q keep the old content's matrix and clip away from the patches. These are
  // drawn last and cover later vector content, but they come from a render of the complete page
  // and so show it as well.
  page->SetContentData("q\n" + out + "\nQ" + patches + "\n", true);
  page->Dict()->Remove(u"Group");
  // The test by which PdfMakePdfX picks its pages, now run on the new content. ACount stays 0 when
  // it still finds transparency.
  if (PdfPageHasTransparency(ADocument, APage)) {
    page = ADocument.GetPage(APage);
    page->SetContentData(keptContent, true);
    if (keptRes)
      page->Dict()->Put(QStringLiteral("Resources"), std::move(keptRes));
    else
      page->Dict()->Remove(u"Resources");
    return false;
  }
  ACount = count;
  return true;
}
