/*
 * Rectangle and matrix arithmetic for page coordinates, with conversion from and to PDF number
 * arrays. Create sorts the sides, and the other rectangle operations rely on that order. Matrices
 * hold six numbers and act on row vectors, so products read from left to right.
 */
#include "pdf/core/Folvane.Geometry.h"

#include "pdf/core/Folvane.Objects.h"

#include <algorithm>
#include <cmath>

TpdfRect TpdfRect::Create(double ALeft, double ABottom, double ARight, double ATop)
{
  return TpdfRect{std::min(ALeft, ARight), std::min(ABottom, ATop), std::max(ALeft, ARight),
                  std::max(ABottom, ATop)};
}

TpdfRect TpdfRect::FromArray(const TpdfArray* AArray, const TpdfRect& ADefault)
{
  // Entries past the fourth are ignored; the two corners may come in any order.
  if (!AArray || AArray->Count() < 4) return ADefault;
  return Create(AArray->NumberAt(0, 0), AArray->NumberAt(1, 0), AArray->NumberAt(2, 0),
                AArray->NumberAt(3, 0));
}

std::unique_ptr<TpdfArray> TpdfRect::ToArray() const
{
  return TpdfArray::FromNumbers({Left, Bottom, Right, Top});
}

bool TpdfRect::Contains(const TpdfPoint& P) const
{
  return Left <= P.X && P.X <= Right && Bottom <= P.Y && P.Y <= Top;
}

TpdfRect TpdfRect::Intersect(const TpdfRect& R) const
{
  TpdfRect r{std::max(Left, R.Left), std::max(Bottom, R.Bottom), std::min(Right, R.Right),
             std::min(Top, R.Top)};
  // Separate rectangles collapse to zero size: 0..10 and 20..30 give 20..20. Create would swap the
  // sides and return the gap between them.
  if (r.Left > r.Right) r.Right = r.Left;
  if (r.Bottom > r.Top) r.Top = r.Bottom;
  return r;
}

TpdfRect TpdfRect::Union(const TpdfRect& R) const
{
  // An empty rectangle adds nothing; otherwise its position would stretch the result.
  if (IsEmpty()) return R;
  if (R.IsEmpty()) return *this;
  return TpdfRect{std::min(Left, R.Left), std::min(Bottom, R.Bottom), std::max(Right, R.Right),
                  std::max(Top, R.Top)};
}

TpdfRect TpdfRect::Inflate(double D) const
{
  return Create(Left - D, Bottom - D, Right + D, Top + D);
}

TpdfMatrix TpdfMatrix::Rotate(double ADegrees)
{
  const double a = ADegrees * 0.017453292519943295;
  double c = std::cos(a);
  double s = std::sin(a);
  // Exact zeros, so that quarter turns give exact matrices.
  if (std::fabs(c) < 1e-12) c = 0;
  // sin(180°) comes out near 1.2e-16 and would otherwise tilt the matrix slightly.
  if (std::fabs(s) < 1e-12) s = 0;
  return TpdfMatrix{c, s, -s, c, 0, 0};
}

TpdfMatrix TpdfMatrix::FromArray(const TpdfArray* AArray)
{
  if (!AArray || AArray->Count() < 6) return Identity();
  return TpdfMatrix{AArray->NumberAt(0, 0), AArray->NumberAt(1, 0), AArray->NumberAt(2, 0),
                    AArray->NumberAt(3, 0), AArray->NumberAt(4, 0), AArray->NumberAt(5, 0)};
}

TpdfMatrix TpdfMatrix::Multiply(const TpdfMatrix& M) const
{
  // Applies this matrix first, then M: the offset E, F is itself sent through M.
  return TpdfMatrix{A * M.A + B * M.C,       A * M.B + B * M.D,       C * M.A + D * M.C,
                    C * M.B + D * M.D,       E * M.A + F * M.C + M.E, E * M.B + F * M.D + M.F};
}

TpdfMatrix TpdfMatrix::Invert() const
{
  const double det = A * D - B * C;
  // A matrix without a usable inverse gives the identity instead of a division by almost zero.
  if (std::fabs(det) < 1e-15) return Identity();
  return TpdfMatrix{D / det, -B / det, -C / det, A / det, (C * F - D * E) / det, (B * E - A * F) / det};
}

TpdfRect TpdfMatrix::ApplyRect(const TpdfRect& R) const
{
  // All four corners are needed, since a rotation can make any of them the outermost.
  const TpdfPoint p[4] = {Apply(R.Left, R.Bottom), Apply(R.Right, R.Bottom), Apply(R.Left, R.Top),
                          Apply(R.Right, R.Top)};
  TpdfRect r{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TpdfPoint& q : p) {
    r.Left = std::min(r.Left, q.X);
    r.Right = std::max(r.Right, q.X);
    r.Bottom = std::min(r.Bottom, q.Y);
    r.Top = std::max(r.Top, q.Y);
  }
  return r;
}

double TpdfMatrix::ScaleFactor() const
{
  // Root of the area factor: scaling by 2 and 8 gives 4. Mirroring does not change it.
  return std::sqrt(std::fabs(A * D - B * C));
}

std::unique_ptr<TpdfArray> TpdfMatrix::ToArray() const
{
  return TpdfArray::FromNumbers({A, B, C, D, E, F});
}
