/*
 * Builds paths as a list of verbs beside a list of points, and packs finished ones into a single
 * buffer. A move or line owns one point, a curve three and a close none, and the code that walks a
 * path relies on this to keep both lists in step. The counts, not the array sizes, say how much is
 * valid, since the arrays grow ahead of use.
 */
#include "pdf/text/Folvane.Path.h"

#include <algorithm>
#include <cstring>

// The arrays keep their size, so refilling the path needs no new memory until it outgrows them.
void TpdfPath::Clear()
{
  VerbCount = 0;
  PointCount = 0;
}

// Doubling growth with a floor keeps appends amortised constant for paths built point by point.
void TpdfPath::AddVerb(TpdfPathVerb AVerb)
{
  // The array size serves as capacity here: 0 grows to 16, then 32, 64 and so on.
  if (VerbCount >= static_cast<int>(Verbs.size()))
    Verbs.resize(std::max<size_t>(Verbs.size() * 2, 16));
  Verbs[VerbCount++] = AVerb;
}

void TpdfPath::AddPoint(double X, double Y)
{
  if (PointCount >= static_cast<int>(Points.size()))
    Points.resize(std::max<size_t>(Points.size() * 2, 32));
  Points[PointCount++] = TpdfPoint{X, Y};
}

// Brings the array sizes down to the counts. Appending afterwards is still possible and simply
// grows them again.
void TpdfPath::Shrink()
{
  Verbs.resize(size_t(VerbCount));
  Verbs.shrink_to_fit();
  Points.resize(size_t(PointCount));
  Points.shrink_to_fit();
}

void TpdfPath::MoveTo(double X, double Y)
{
  AddVerb(pvMove);
  AddPoint(X, Y);
}

void TpdfPath::LineTo(double X, double Y)
{
  // Without a start point the line becomes a move, so building never yields a path that begins
  // with a line.
  if (VerbCount == 0) {
    MoveTo(X, Y);
    return;
  }
  AddVerb(pvLine);
  AddPoint(X, Y);
}

void TpdfPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
  if (VerbCount == 0) MoveTo(X1, Y1);
  AddVerb(pvCurve);
  AddPoint(X1, Y1);
  AddPoint(X2, Y2);
  AddPoint(X3, Y3);
}

void TpdfPath::QuadTo(double X1, double Y1, double X2, double Y2)
{
  // Raises the quadratic to a cubic with the same shape by moving two thirds of the way from each
  // end towards the control point. From (0, 0) with control (3, 3) to (6, 0), the new controls are
  // (2, 2) and (4, 2).
  const TpdfPoint p0 = CurrentPoint();
  CurveTo(p0.X + 2.0 / 3.0 * (X1 - p0.X), p0.Y + 2.0 / 3.0 * (Y1 - p0.Y),
          X2 + 2.0 / 3.0 * (X1 - X2), Y2 + 2.0 / 3.0 * (Y1 - Y2), X2, Y2);
}

void TpdfPath::Close()
{
  if (VerbCount > 0) AddVerb(pvClose);
}

void TpdfPath::Rect(double X, double Y, double W, double H)
{
  MoveTo(X, Y);
  LineTo(X + W, Y);
  LineTo(X + W, Y + H);
  LineTo(X, Y + H);
  Close();
}

void TpdfPath::Append(const TpdfPath& AOther)
{
  // AOther may be this path: take counts and element copies before appending.
  const int verbs = AOther.VerbCount;
  // Index of the next unread point; it advances by as many points as the verb owns.
  int p = 0;
  for (int i = 0; i < verbs; ++i) {
    switch (AOther.Verbs[i]) {
      case pvMove: {
        const TpdfPoint a = AOther.Points[p++];
        MoveTo(a.X, a.Y);
        break;
      }
      case pvLine: {
        const TpdfPoint a = AOther.Points[p++];
        LineTo(a.X, a.Y);
        break;
      }
      case pvCurve: {
        const TpdfPoint a = AOther.Points[p], b = AOther.Points[p + 1], c = AOther.Points[p + 2];
        p += 3;
        CurveTo(a.X, a.Y, b.X, b.Y, c.X, c.Y);
        break;
      }
      case pvClose:
        Close();
        break;
    }
  }
}

TpdfPoint TpdfPath::CurrentPoint() const
{
  if (PointCount == 0) return TpdfPoint{0, 0};
  if (VerbCount > 0 && Verbs[VerbCount - 1] == pvClose) {
    // Walk back to the move that opened the closed subpath, counting its points off.
    int p = PointCount;
    // After Rect(0, 0, 10, 5) there are four points: the close takes none, three lines bring p to
    // 1, and the move returns Points[0]. Earlier closes are passed over, so drawing that continued
    // after a close still leads back to the same move.
    for (int i = VerbCount - 1; i >= 0; --i) {
      switch (Verbs[i]) {
        case pvMove: return p >= 1 ? Points[p - 1] : TpdfPoint{0, 0};
        case pvLine: p -= 1; break;
        case pvCurve: p -= 3; break;
        case pvClose: break;
      }
    }
  }
  return Points[PointCount - 1];
}

TpdfPath TpdfPath::Transformed(const TpdfMatrix& M) const
{
  TpdfPath r;
  // Only the valid part is copied, so the result has no spare room. The verbs stay as they are
  // because each point keeps its position.
  r.Verbs.assign(Verbs.begin(), Verbs.begin() + VerbCount);
  r.Points.resize(PointCount);
  for (int i = 0; i < PointCount; ++i) r.Points[i] = M.Apply(Points[i]);
  r.VerbCount = VerbCount;
  r.PointCount = PointCount;
  return r;
}

uint64_t PdfPathShape(const TpdfPath& APath)
{
  uint64_t h = PdfHashMix(uint64_t(APath.VerbCount), uint64_t(APath.PointCount));
  for (int i = 0; i < APath.VerbCount; ++i) h = PdfHashMix(h, APath.Verbs[size_t(i)]);
  for (int i = 0; i < APath.PointCount; ++i) {
    h = PdfHashMix(h, PdfHashBits(APath.Points[size_t(i)].X));
    h = PdfHashMix(h, PdfHashBits(APath.Points[size_t(i)].Y));
  }
  // Zero is replaced by 1, so the result is never 0.
  return h ? h : 1;
}

// Covers the control points too, so the box may be larger than the drawn curve: the quadratic in
// QuadTo's example peaks at 1.5 but gives Top = 2. An empty path returns the default rectangle.
TpdfRect TpdfPath::Bounds() const
{
  TpdfRect r;
  if (PointCount == 0) return r;
  r.Left = r.Right = Points[0].X;
  r.Bottom = r.Top = Points[0].Y;
  for (int i = 1; i < PointCount; ++i) {
    r.Left = std::min(r.Left, Points[i].X);
    r.Right = std::max(r.Right, Points[i].X);
    r.Bottom = std::min(r.Bottom, Points[i].Y);
    r.Top = std::max(r.Top, Points[i].Y);
  }
  return r;
}

TpdfPackedPath::TpdfPackedPath(const TpdfPath& APath)
    : FVerbCount(std::max(APath.VerbCount, 0)), FPointCount(std::max(APath.PointCount, 0))
{
  const auto points = APath.Points.begin(), end = points + FPointCount;
  // NaN and values beyond float's range or precision fail the round trip.
  auto exact = [](double AValue) { return double(float(AValue)) == AValue; };
  // A single inexact coordinate makes the whole path wide: 0.5 survives as float, 0.1 does not.
  FWide = !std::all_of(points, end, [&](const TpdfPoint& P) { return exact(P.X) && exact(P.Y); });
  const size_t pointBytes = size_t(FPointCount) * (FWide ? sizeof(double) : sizeof(float)) * 2;
  if (pointBytes + size_t(FVerbCount) == 0) return;
  // Points come first so that they stay aligned; the verbs follow at one byte each. A rectangle
  // with four points and five verbs takes 37 bytes narrow or 69 wide.
  FData = std::make_unique_for_overwrite<uint8_t[]>(pointBytes + size_t(FVerbCount));
  if (FWide) {
    auto* out = reinterpret_cast<double*>(FData.get());
    for (int32_t i = 0; i < FPointCount; ++i)
      out[2 * i] = APath.Points[size_t(i)].X, out[2 * i + 1] = APath.Points[size_t(i)].Y;
  } else {
    auto* out = reinterpret_cast<float*>(FData.get());
    for (int32_t i = 0; i < FPointCount; ++i)
      out[2 * i] = float(APath.Points[size_t(i)].X), out[2 * i + 1] = float(APath.Points[size_t(i)].Y);
  }
  if (FVerbCount > 0) std::memcpy(FData.get() + pointBytes, APath.Verbs.data(), size_t(FVerbCount));
}

void TpdfPackedPath::Unpack(TpdfPath& APath) const
{
  // Must match the constructor's formula, since it locates the verbs. For an empty path FData is
  // null, and neither the loops nor the copy touch it.
  const size_t pointBytes = size_t(FPointCount) * (FWide ? sizeof(double) : sizeof(float)) * 2;
  APath.Points.resize(size_t(FPointCount));
  if (FWide) {
    const auto* in = reinterpret_cast<const double*>(FData.get());
    for (int32_t i = 0; i < FPointCount; ++i) APath.Points[size_t(i)] = TpdfPoint{in[2 * i], in[2 * i + 1]};
  } else {
    const auto* in = reinterpret_cast<const float*>(FData.get());
    for (int32_t i = 0; i < FPointCount; ++i) APath.Points[size_t(i)] = TpdfPoint{in[2 * i], in[2 * i + 1]};
  }
  APath.Verbs.resize(size_t(FVerbCount));
  if (FVerbCount > 0) std::memcpy(APath.Verbs.data(), FData.get() + pointBytes, size_t(FVerbCount));
  APath.VerbCount = FVerbCount;
  APath.PointCount = FPointCount;
}
