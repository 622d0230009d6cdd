/*
 * Turns a function-based or mesh shading into an RGBA bitmap in memory. PdfRasterShading narrows
 * the visible rectangle, picks a raster size and a matrix to raster pixels, then either evaluates
 * the function at pixel centres or lets one of three mesh readers decode the bit stream. The
 * readers end in TCanvasRaster::Triangle, which interpolates vertex values and hands pixels to
 * Plot. TMeshCtx carries the decoding set-up and the read position, the raster the pixels and the
 * work count. With a function, vertices carry its input instead of a colour, so UseLut has to run
 * before drawing.
 */
#include "pdf/render/Folvane.Shading.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.ColorSpace.h"
#include "pdf/text/Folvane.Functions.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// C holds red, green and blue, or just the function input in C[0] when the mesh is coloured
// through a function.
struct TVertex {
  double X = 0, Y = 0;
  std::array<double, 4> C{};
};

uint8_t Byte(double AValue)
{
  // NaN becomes 0 before the clamp, since std::clamp lets NaN through and casting it to an integer
  // is undefined.
  return uint8_t(FvRoundHalfEven(std::clamp(std::isnan(AValue) ? 0.0 : AValue, 0.0, 1.0) * 255));
}

// The pixels start with alpha 0 and get 255 only when plotted, so whatever the shading leaves out
// stays transparent.
class TCanvasRaster {
public:
  TCanvasRaster(int AW, int AH) : FW(AW), FH(AH), FPix(size_t(AW) * size_t(AH) * 4, 0) {}

  // Samples the function once per table entry, so that Plot needs a lookup per pixel and no
  // evaluation. Dividing by 1023 makes the first entry fall on AT0 and the last on AT1.
  void UseLut(const TpdfColorSpace& ASpace, TpdfFunction& AFunc, double AT0, double AT1)
  {
    FUseT = true;
    FT0 = AT0;
    FT1 = AT1;
    FLut.resize(1024);
    for (int i = 0; i < 1024; ++i) {
      const double t = AT0 + (AT1 - AT0) * i / 1023.0;
      FLut[size_t(i)] = ASpace.ToRGB(AFunc.Evaluate(std::span<const double>(&t, 1)));
    }
  }

  // X and Y must lie inside the raster; Triangle clips its loops for this. A later call overwrites
  // an earlier one, so the paint order decides where triangles overlap.
  void Plot(int X, int Y, const std::array<double, 4>& C)
  {
    TpdfRGB rgb{C[0], C[1], C[2]};
    if (FUseT) {
      // Picks the nearest table entry: with a range of 0 to 1, an input of 0.25 gives 255.75 and
      // so entry 256. Inputs outside the range take the end colours through the clamp below, and
      // an empty range uses entry 0 instead of dividing by zero.
      double index = FT1 == FT0 ? 0 : FvRoundHalfEven((C[0] - FT0) / (FT1 - FT0) * double(FLut.size() - 1));
      if (std::isnan(index)) index = 0;
      rgb = FLut[size_t(std::clamp(index, 0.0, 1023.0))];
    }
    uint8_t* p = FPix.data() + (size_t(Y) * size_t(FW) + size_t(X)) * 4;
    p[0] = Byte(rgb.R);
    p[1] = Byte(rgb.G);
    p[2] = Byte(rgb.B);
    p[3] = 255;
  }

  void Triangle(const TVertex& A, const TVertex& B, const TVertex& C)
  {
    // Twice the signed area. Dividing by it below makes the weights independent of the winding, so
    // both orientations are filled. The negated test drops degenerate triangles and also a NaN
    // area.
    const double d = (B.X - A.X) * (C.Y - A.Y) - (C.X - A.X) * (B.Y - A.Y);
    if (!(std::abs(d) >= 1e-12)) return;
    const double minX = std::min({A.X, B.X, C.X}), maxX = std::max({A.X, B.X, C.X});
    const double minY = std::min({A.Y, B.Y, C.Y}), maxY = std::max({A.Y, B.Y, C.Y});
    if (!(maxX >= 0 && maxY >= 0 && minX < FW && minY < FH)) return;
    const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(FW - 1, int(std::ceil(maxX)));
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(FH - 1, int(std::ceil(maxY)));
    if (x0 > x1 || y0 > y1) return;
    // The whole bounding box is charged before any pixel is tested. The sum only grows, so once it
    // passes the budget this triangle and the later ones are skipped.
    FWork += int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
    if (FWork > kPdfShadingWorkBudget) return;
    // A weight times ad is twice the area of a partial triangle, so the tolerance is an area in
    // square pixels. Centres on or just outside an edge still count, which leaves no gaps between
    // neighbours; with ad = 100, a weight of -0.000005 gives -0.0005 and passes.
    const double ad = std::abs(d), tol = -ad * 1e-9 - 0.001;
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5;
        const double w0 = ((B.X - px) * (C.Y - py) - (C.X - px) * (B.Y - py)) / d;
        const double w1 = ((C.X - px) * (A.Y - py) - (A.X - px) * (C.Y - py)) / d;
        const double w2 = 1 - w0 - w1;
        if (w0 * ad < tol || w1 * ad < tol || w2 * ad < tol) continue;
        std::array<double, 4> c;
        // The weights sum to 1. Function inputs are blended here and looked up afterwards, so
        // colours follow the function across the triangle instead of mixing the corner colours.
        for (size_t k = 0; k < 4; ++k) c[k] = w0 * A.C[k] + w1 * B.C[k] + w2 * C.C[k];
        Plot(x, y, c);
      }
    }
  }

  int FW, FH;
  std::vector<uint8_t> FPix;
  bool FUseT = false;
  std::vector<TpdfRGB> FLut;
  double FT0 = 0, FT1 = 1;
  int64_t FWork = 0;
};

// Reads unsigned values, high bit first, with Pos counted in bits: 4 bits of the byte 10110100
// give 1011, which is 11. Read does not test the end, so callers check Left() beforehand.
struct TBitReader {
  const uint8_t* Data = nullptr;
  int64_t Size = 0;
  int64_t Pos = 0;

  int64_t Left() const { return 8 * Size - Pos; }
  double Read(int ABits)
  {
    uint64_t v = 0;
    for (int i = 0; i < ABits; ++i, ++Pos) v = (v << 1) | ((Data[Pos >> 3] >> (7 - (Pos & 7))) & 1);
    return double(v);
  }
  // Moves to the next byte boundary, such as from bit 13 to 16, and stays put when already on one.
  void Align() { Pos = (Pos + 7) & ~int64_t(7); }
};

std::vector<double> ReadNumbers(TpdfDocument* ADoc, TpdfArray* AArray)
{
  std::vector<double> r;
  if (!AArray) return r;
  for (int32_t i = 0; i < AArray->Count(); ++i) r.push_back(PdfResolveNumber(*ADoc, AArray->GetItem(i), 0));
  return r;
}

struct TMeshCtx {
  const TpdfColorSpace* CS = nullptr;
  TpdfFunction* Func = nullptr;
  TpdfMatrix M;
  int BitsCoord = 16, BitsComp = 8, BitsFlag = 8;
  std::vector<double> Decode;
  int NComp = 1;
  TBitReader Reader;

  // Maps the raw range linearly onto Decode: with 8 bits and a Decode pair of 0 and 100, the raw
  // value 51 gives 51 * 100 / 255 = 20. The point stays in shading space until M is applied.
  bool ReadCoord(TpdfPoint& P)
  {
    if (Reader.Left() < 2 * BitsCoord) return false;
    const double maxV = std::ldexp(1.0, BitsCoord) - 1;
    P.X = Decode[0] + Reader.Read(BitsCoord) * (Decode[1] - Decode[0]) / maxV;
    P.Y = Decode[2] + Reader.Read(BitsCoord) * (Decode[3] - Decode[2]) / maxV;
    return true;
  }
  // The caller must have checked that NComp values are left. Their Decode pairs start at index 4,
  // after those of x and y.
  void ReadColor(TVertex& V)
  {
    const double maxV = std::ldexp(1.0, BitsComp) - 1;
    std::vector<double> values(static_cast<size_t>(NComp));
    for (int i = 0; i < NComp; ++i)
      values[size_t(i)] = Decode[size_t(4 + 2 * i)] +
                          Reader.Read(BitsComp) * (Decode[size_t(5 + 2 * i)] - Decode[size_t(4 + 2 * i)]) / maxV;
    if (Func) {
      V.C[0] = values[0];
    } else {
      const TpdfRGB rgb = CS->ToRGB(values);
      V.C = {rgb.R, rgb.G, rgb.B, 0};
    }
  }
  int64_t VertexBits() const { return 2 * int64_t(BitsCoord) + int64_t(NComp) * BitsComp; }
  TVertex Place(const TpdfPoint& P, const TVertex& V) const
  {
    TVertex r = V;
    const TpdfPoint q = M.Apply(P);
    r.X = q.X;
    r.Y = q.Y;
    return r;
  }
};

// Keeps the current triangle as the last three entries of the list. Three vertices follow a flag
// of 0, and pending counts those still due; the flags of the second and third are read but not
// used.
void DrawFreeFormMesh(TMeshCtx& Ctx, TCanvasRaster& R)
{
  std::vector<TVertex> list;
  int pending = 0;
  while (Ctx.Reader.Left() >= Ctx.VertexBits() + Ctx.BitsFlag) {
    const int flag = int(Ctx.Reader.Read(Ctx.BitsFlag)) & 3;
    TpdfPoint p;
    if (!Ctx.ReadCoord(p)) break;
    TVertex v;
    Ctx.ReadColor(v);
    v = Ctx.Place(p, v);
    Ctx.Reader.Align();
    if (pending == 0) {
      if (flag == 0) {
        pending = 3;
      } else if (flag == 1 || flag == 2) {
        if (list.size() < 3) break;
        // Copies, because push_back may move the storage. After A B C, flag 1 with a new vertex D
        // appends B C D, and flag 2 appends A C D.
        const TVertex va = list[list.size() - 3], vb = list[list.size() - 2], vc = list[list.size() - 1];
        list.push_back(flag == 1 ? vb : va);
        list.push_back(vc);
        pending = 1;
      } else {
        break;
      }
    }
    list.push_back(v);
    if (--pending == 0) {
      R.Triangle(list[list.size() - 3], list[list.size() - 2], list[list.size() - 1]);
      // Only the last three vertices can be reused by a later flag, so older ones are dropped to
      // bound the list.
      if (list.size() > 64) list.erase(list.begin(), list.end() - 3);
    }
  }
}

void DrawLatticeMesh(TMeshCtx& Ctx, TCanvasRaster& R, int APerRow)
{
  // A cell needs two columns; this also keeps a zero away from the division below.
  if (APerRow < 2) return;
  std::vector<TVertex> v;
  TpdfPoint p;
  while (Ctx.Reader.Left() >= Ctx.VertexBits() && Ctx.ReadCoord(p)) {
    TVertex x;
    Ctx.ReadColor(x);
    v.push_back(Ctx.Place(p, x));
  }
  // An incomplete last row is ignored: 7 vertices at 3 per row make 2 rows, and the cell at 0 is
  // split into triangles 0 1 3 and 1 4 3.
  const size_t rows = v.size() / size_t(APerRow);
  for (size_t i = 0; i + 1 < rows; ++i)
    for (size_t j = 0; j + 1 < size_t(APerRow); ++j) {
      const size_t a = i * size_t(APerRow) + j, b = a + size_t(APerRow);
      R.Triangle(v[a], v[a + 1], v[b]);
      R.Triangle(v[a + 1], v[b + 1], v[b]);
    }
}

void DrawPatchMesh(TMeshCtx& Ctx, TCanvasRaster& R, bool ATensor)
{
  std::vector<TpdfPoint> points;
  std::vector<TVertex> colors;
  // Patches are held as indices into points and colors, so an edge shared with the previous patch
  // needs no copied points. Entries of -1 are control points the stream did not supply.
  std::array<int, 16> pi;  // index of p(a, b) at a * 4 + b
  std::array<int, 4> ci;   // c00, c03, c33, c30
  pi.fill(-1);
  ci.fill(-1);
  auto P = [&](int a, int b) -> int& { return pi[size_t(a * 4 + b)]; };
  static const int kBoundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                       {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  static const int kInner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  bool havePatch = false;
  while (Ctx.Reader.Left() >= Ctx.BitsFlag) {
    const int flag = int(Ctx.Reader.Read(Ctx.BitsFlag)) & 3;
    const int nPoints = (ATensor ? 16 : 12) - (flag == 0 ? 0 : 4), nColors = flag == 0 ? 4 : 2;
    // The complete patch is checked up front, so the reads below cannot run past the data.
    if (Ctx.Reader.Left() < int64_t(nPoints) * 2 * Ctx.BitsCoord + int64_t(nColors) * Ctx.NComp * Ctx.BitsComp) break;
    // A non-zero flag borrows an edge, which needs an earlier patch; without one the indices would
    // still be -1.
    if (flag != 0 && !havePatch) break;
    const int firstPoint = int(points.size()), firstColor = int(colors.size());
    for (int i = 0; i < nPoints; ++i) {
      TpdfPoint p;
      Ctx.ReadCoord(p);
      points.push_back(p);
    }
    for (int i = 0; i < nColors; ++i) {
      TVertex v;
      Ctx.ReadColor(v);
      colors.push_back(v);
    }
    if (flag == 0) {
      for (int i = 0; i < 12; ++i) P(kBoundary[i][0], kBoundary[i][1]) = firstPoint + i;
      if (ATensor)
        for (int i = 0; i < 4; ++i) P(kInner[i][0], kInner[i][1]) = firstPoint + 12 + i;
      for (int i = 0; i < 4; ++i) ci[size_t(i)] = firstColor + i;
    } else {
      // The shared edge from the previous patch, then the new points from p13 on.
      const std::array<int, 16> old = pi;
      const std::array<int, 4> oldC = ci;
      auto O = [&](int a, int b) { return old[size_t(a * 4 + b)]; };
      std::array<int, 4> edge;
      // The chosen side of the old patch becomes row 0 of the new one, in its running direction.
      // The two colours taken over below belong to the ends of that same side: flag 1 takes c03
      // and c33 as the new c00 and c03.
      if (flag == 1) edge = {O(0, 3), O(1, 3), O(2, 3), O(3, 3)};
      else if (flag == 2) edge = {O(3, 3), O(3, 2), O(3, 1), O(3, 0)};
      else edge = {O(3, 0), O(2, 0), O(1, 0), O(0, 0)};
      for (int i = 0; i < 4; ++i) P(0, i) = edge[size_t(i)];
      for (int i = 4; i < 12; ++i) P(kBoundary[i][0], kBoundary[i][1]) = firstPoint + i - 4;
      if (ATensor)
        for (int i = 0; i < 4; ++i) P(kInner[i][0], kInner[i][1]) = firstPoint + 8 + i;
      const int c0 = flag == 1 ? oldC[1] : flag == 2 ? oldC[2] : oldC[3];
      const int c1 = flag == 1 ? oldC[2] : flag == 2 ? oldC[3] : oldC[0];
      ci = {c0, c1, firstColor, firstColor + 1};
    }
    havePatch = true;

    std::array<TpdfPoint, 16> cp;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        if (P(a, b) >= 0) cp[size_t(a * 4 + b)] = points[size_t(P(a, b))];
    auto at = [&](int a, int b) -> TpdfPoint& { return cp[size_t(a * 4 + b)]; };
    if (!ATensor) {
      // The weights in each call add up to 9, so the division makes a weighted mean that moves
      // with the patch. For a regular grid with x = a, at(1, 1) gets (6 - 6 + 9 + 3 - 3) / 9 = 1,
      // exactly its grid place.
      auto lin = [&](std::initializer_list<std::pair<double, TpdfPoint>> AL) {
        TpdfPoint r{0, 0};
        for (const auto& [w, p] : AL) r.X += w * p.X, r.Y += w * p.Y;
        r.X /= 9, r.Y /= 9;
        return r;
      };
      at(1, 1) = lin({{-4, at(0, 0)}, {6, at(0, 1)}, {6, at(1, 0)}, {-2, at(0, 3)}, {-2, at(3, 0)}, {3, at(3, 1)},
                      {3, at(1, 3)}, {-1, at(3, 3)}});
      at(1, 2) = lin({{-4, at(0, 3)}, {6, at(0, 2)}, {6, at(1, 3)}, {-2, at(0, 0)}, {-2, at(3, 3)}, {3, at(1, 0)},
                      {3, at(3, 2)}, {-1, at(3, 0)}});
      at(2, 1) = lin({{-4, at(3, 0)}, {6, at(3, 1)}, {6, at(2, 0)}, {-2, at(3, 3)}, {-2, at(0, 0)}, {3, at(0, 1)},
                      {3, at(2, 3)}, {-1, at(0, 3)}});
      at(2, 2) = lin({{-4, at(3, 3)}, {6, at(3, 2)}, {6, at(2, 3)}, {-2, at(3, 0)}, {-2, at(0, 3)}, {3, at(2, 0)},
                      {3, at(0, 2)}, {-1, at(0, 0)}});
    }
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (TpdfPoint& p : cp) {
      // Moving the control points first gives the same surface as moving the finished grid, and
      // makes the extent a size in raster pixels.
      p = Ctx.M.Apply(p);
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X), minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    const double extent = std::max(maxX - minX, maxY - minY);
    // Aims at one cell per 3 raster pixels: an extent of 100 gives 34 cells a side, while small
    // patches keep 2 and large ones stop at 64.
    const int n = std::isfinite(extent) ? std::clamp(int(std::ceil(extent / 3)), 2, 64) : 2;
    // The grid counts against the work of the call too, so endless tiny patches end.
    R.FWork += int64_t(n + 1) * (n + 1) * 16;
    // Each node costs its 16 control points, so a patch takes between 144 units (3 x 3 nodes) and
    // 67,600 (65 x 65), on top of its triangles.
    if (R.FWork > kPdfShadingWorkBudget) break;
    const TVertex& c00 = colors[size_t(ci[0])];
    const TVertex& c03 = colors[size_t(ci[1])];
    const TVertex& c33 = colors[size_t(ci[2])];
    const TVertex& c30 = colors[size_t(ci[3])];
    std::vector<TVertex> grid(size_t(n + 1) * size_t(n + 1));
    auto bern = [](int i, double t) {
      const double s = 1 - t;
      return i == 0 ? s * s * s : i == 1 ? 3 * t * s * s : i == 2 ? 3 * t * t * s : t * t * t;
    };
    for (int r = 0; r <= n; ++r)
      for (int c = 0; c <= n; ++c) {
        // u runs along the first index and v along the second, which is why u = 1, v = 0 lands on
        // p30 and takes its colour from c30.
        const double u = double(c) / n, v = double(r) / n;
        TVertex& g = grid[size_t(r * (n + 1) + c)];
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) {
            const double w = bern(a, u) * bern(b, v);
            g.X += w * at(a, b).X;
            g.Y += w * at(a, b).Y;
          }
        for (size_t k = 0; k < 4; ++k)
          g.C[k] = (1 - u) * (1 - v) * c00.C[k] + u * (1 - v) * c30.C[k] + (1 - u) * v * c03.C[k] + u * v * c33.C[k];
      }
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        const size_t g = size_t(r * (n + 1) + c), h = g + size_t(n) + 1;
        R.Triangle(grid[g], grid[g + 1], grid[h]);
        R.Triangle(grid[g + 1], grid[h + 1], grid[h]);
      }
    // Keeps just the points and colours the current patch refers to and renumbers its indices,
    // since the next patch may borrow an edge. This has to follow the grid, because the references
    // c00 to c30 point into the old colour list.
    if (points.size() > 4096) {
      std::vector<TpdfPoint> keepP;
      std::vector<TVertex> keepC;
      for (int& idx : pi)
        if (idx >= 0) {
          keepP.push_back(points[size_t(idx)]);
          idx = int(keepP.size()) - 1;
        }
      for (int& idx : ci) {
        keepC.push_back(colors[size_t(idx)]);
        idx = int(keepC.size()) - 1;
      }
      points = std::move(keepP);
      colors = std::move(keepC);
    }
  }
}

bool ValidBits(int ABits, std::initializer_list<int> AAllowed)
{
  return std::find(AAllowed.begin(), AAllowed.end(), ABits) != AAllowed.end();
}

int RoundedInt(double AValue, int ADefault)
{
  int r = ADefault;
  return FvTryToInt(AValue, r, true) ? r : ADefault;
}

}  // namespace

bool PdfRasterShading(TpdfDocument* ADoc, TpdfDict* ADict, TpdfStream* AStream, const TpdfColorSpace* ACS,
                      TpdfFunction* AFunc, const TpdfMatrix& AMatrix, const TpdfRect& AClip,
                      TpdfShadingRaster& ARaster, int64_t AMaxPixels)
{
  // Cleared first, so each early return below leaves an empty bitmap.
  ARaster = TpdfShadingRaster();
  if (!ADict || !ACS) return false;
  const int type = RoundedInt(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, ADict, u"ShadingType"), 0), 0);
  if (type != 1 && (type < 4 || type > 7)) return false;
  // For type 1 the domain passes through the shading's own Matrix before AMatrix. BBox is in
  // shading space and therefore uses AMatrix alone.
  const TpdfMatrix matrix2 =
    type == 1 ? TpdfMatrix::FromArray(PdfDictArray(*ADoc, ADict, u"Matrix")).Multiply(AMatrix) : AMatrix;
  TpdfRect bounds = AClip;
  if (TpdfArray* bbox = PdfDictArray(*ADoc, ADict, u"BBox")) {
    const std::vector<double> b = ReadNumbers(ADoc, bbox);
    const TpdfRect r = b.size() >= 4 ? TpdfRect::Create(b[0], b[1], b[2], b[3])
                                     : TpdfRect::Create(-1e6, -1e6, 1e6, 1e6);
    bounds = bounds.Intersect(AMatrix.ApplyRect(r));
  }
  std::vector<double> domain;
  if (type == 1) {
    domain = ReadNumbers(ADoc, PdfDictArray(*ADoc, ADict, u"Domain"));
    if (domain.size() < 4) domain = {0, 1, 0, 1};
    const TpdfRect d = TpdfRect::Create(std::min(domain[0], domain[1]), std::min(domain[2], domain[3]),
                                        std::max(domain[0], domain[1]), std::max(domain[2], domain[3]));
    bounds = bounds.Intersect(matrix2.ApplyRect(d));
  }
  // Written as negations so that a NaN size also counts as nothing visible.
  if (!(bounds.Width() > 0) || !(bounds.Height() > 0)) return true;
  if (bounds.Width() > 1e6 || bounds.Height() > 1e6) return false;
  // Grows outward to whole pixels: 10.3 to 20.2 becomes 10 to 21.
  bounds = TpdfRect{std::floor(bounds.Left), std::floor(bounds.Bottom), std::ceil(bounds.Right), std::ceil(bounds.Top)};
  const double area = bounds.Width() * bounds.Height();
  double scale = 1;
  if (area > double(AMaxPixels)) scale = std::sqrt(double(AMaxPixels) / area);
  // Type 1 runs the function for each pixel inside the domain, hence its own cap: an area of 2000
  // x 2000 gets a scale of 0.5 and 1000 x 1000 pixels.
  if (type == 1) scale = std::min(scale, std::sqrt(1e6 / std::max(1.0, area)));
  const int w = std::max(1, int(std::ceil(bounds.Width() * scale)));
  const int h = std::max(1, int(std::ceil(bounds.Height() * scale)));
  // Uses w and h over the bounds, not scale, because rounding up changed the ratio slightly; this
  // way the raster covers the bounds exactly.
  const TpdfMatrix rasterM = TpdfMatrix::Translate(-bounds.Left, -bounds.Bottom)
                               .Multiply(TpdfMatrix::Scale(w / bounds.Width(), h / bounds.Height()));
  TCanvasRaster raster(w, h);

  if (type == 1) {
    if (AFunc) {
      // Leads from raster pixels back to the domain, where the function is evaluated at each
      // pixel's centre.
      const TpdfMatrix inverse = matrix2.Multiply(rasterM).Invert();
      const double x0 = std::min(domain[0], domain[1]), x1 = std::max(domain[0], domain[1]);
      const double y0 = std::min(domain[2], domain[3]), y1 = std::max(domain[2], domain[3]);
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
          const TpdfPoint p = inverse.Apply(j + 0.5, i + 0.5);
          if (p.X < x0 || p.X > x1 || p.Y < y0 || p.Y > y1) continue;
          const double in[2] = {p.X, p.Y};
          const TpdfRGB rgb = ACS->ToRGB(AFunc->Evaluate(in));
          uint8_t* px = raster.FPix.data() + (size_t(i) * size_t(w) + size_t(j)) * 4;
          px[0] = Byte(rgb.R), px[1] = Byte(rgb.G), px[2] = Byte(rgb.B), px[3] = 255;
        }
    }
  } else {
    if (!AStream) return false;
    TMeshCtx ctx;
    ctx.CS = ACS;
    ctx.Func = AFunc;
    ctx.M = AMatrix.Multiply(rasterM);
    ctx.BitsCoord = RoundedInt(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, ADict, u"BitsPerCoordinate"), 16), 16);
    ctx.BitsComp = RoundedInt(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, ADict, u"BitsPerComponent"), 8), 8);
    ctx.BitsFlag = RoundedInt(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, ADict, u"BitsPerFlag"), 8), 8);
    if (!ValidBits(ctx.BitsCoord, {1, 2, 4, 8, 12, 16, 24, 32}) || !ValidBits(ctx.BitsComp, {1, 2, 4, 8, 12, 16}) ||
        !ValidBits(ctx.BitsFlag, {2, 4, 8}))
      return false;
    ctx.NComp = AFunc ? 1 : std::max(1, ACS->Components());
    ctx.Decode = ReadNumbers(ADoc, PdfDictArray(*ADoc, ADict, u"Decode"));
    // Checked once here because ReadCoord and ReadColor index Decode freely; three components need
    // 10 entries.
    if (ctx.Decode.size() < size_t(4 + 2 * ctx.NComp)) return false;
    // The reader points into these bytes, so data must live until the mesh is drawn.
    const QByteArray data = ADoc->StreamData(AStream);
    ctx.Reader.Data = reinterpret_cast<const uint8_t*>(data.constData());
    ctx.Reader.Size = data.size();
    if (AFunc) raster.UseLut(*ACS, *AFunc, ctx.Decode[4], ctx.Decode[5]);
    if (type == 4) DrawFreeFormMesh(ctx, raster);
    else if (type == 5)
      DrawLatticeMesh(ctx, raster, RoundedInt(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, ADict, u"VerticesPerRow"), 0), 0));
    else DrawPatchMesh(ctx, raster, type == 7);
  }
  ARaster.Bitmap.Width = w;
  ARaster.Bitmap.Height = h;
  ARaster.Bitmap.Pixels = QByteArray(reinterpret_cast<const char*>(raster.FPix.data()), qsizetype(raster.FPix.size()));
  // Dest keeps the full size even when the raster was reduced, so drawing the bitmap into it
  // restores the scale.
  ARaster.Dest = bounds;
  return true;
}
