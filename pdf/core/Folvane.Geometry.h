#pragma once
// Geometry value records in PDF user-space units: a point, a rectangle and an affine matrix
// [A B C D E F] that maps (x, y) to (x·A + y·C + E, x·B + y·D + F). Operations return new
// values and never change the record they are called on. No heap state; any thread.

#include <memory>

class TpdfArray;

struct TpdfPoint {
  double X = 0;
  double Y = 0;

  static TpdfPoint Create(double AX, double AY) { return TpdfPoint{AX, AY}; }
  bool operator==(const TpdfPoint&) const = default;
};

// Create and FromArray normalise (Left <= Right, Bottom <= Top); a record filled field by
// field may be anything.
struct TpdfRect {
  double Left = 0;
  double Bottom = 0;
  double Right = 0;
  double Top = 0;

  static TpdfRect Create(double ALeft, double ABottom, double ARight, double ATop);
  // The first four numbers of AArray (non-numbers count as 0), or ADefault when AArray is
  // null or has fewer than four items.
  static TpdfRect FromArray(const TpdfArray* AArray, const TpdfRect& ADefault);
  // A new array owned by the caller; whole values are written as integers.
  std::unique_ptr<TpdfArray> ToArray() const;

  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  bool Contains(const TpdfPoint& P) const;
  // Disjoint rectangles give an empty rectangle at the edge of the overlap.
  TpdfRect Intersect(const TpdfRect& R) const;
  TpdfRect Union(const TpdfRect& R) const;
  TpdfRect Inflate(double D) const;

  bool operator==(const TpdfRect&) const = default;
};

struct TpdfMatrix {
  double A = 1;
  double B = 0;
  double C = 0;
  double D = 1;
  double E = 0;
  double F = 0;

  static TpdfMatrix Identity() { return TpdfMatrix{1, 0, 0, 1, 0, 0}; }
  static TpdfMatrix Create(double AA, double AB, double AC, double AD, double AE, double AF)
  {
    return TpdfMatrix{AA, AB, AC, AD, AE, AF};
  }
  static TpdfMatrix Translate(double TX, double TY) { return TpdfMatrix{1, 0, 0, 1, TX, TY}; }
  static TpdfMatrix Scale(double SX, double SY) { return TpdfMatrix{SX, 0, 0, SY, 0, 0}; }
  // Counter-clockwise in y-up space; 90, 180 and 270 degrees are exact.
  static TpdfMatrix Rotate(double ADegrees);
  // The first six numbers of AArray, or Identity when AArray is null or too short.
  static TpdfMatrix FromArray(const TpdfArray* AArray);

  // This matrix followed by M (this × M).
  TpdfMatrix Multiply(const TpdfMatrix& M) const;
  // Identity for a (nearly) singular matrix.
  TpdfMatrix Invert() const;
  TpdfPoint Apply(const TpdfPoint& P) const { return Apply(P.X, P.Y); }
  TpdfPoint Apply(double X, double Y) const { return TpdfPoint{X * A + Y * C + E, X * B + Y * D + F}; }
  // Bounding box of the four transformed corners.
  TpdfRect ApplyRect(const TpdfRect& R) const;
  // Mean linear scale: sqrt(|A·D - B·C|).
  double ScaleFactor() const;
  // A new array owned by the caller.
  std::unique_ptr<TpdfArray> ToArray() const;

  bool operator==(const TpdfMatrix&) const = default;
};
