#pragma once
// TpdfPath: the engine's vector path, a value record of verbs and points in user space or
// glyph space. Glyph outline programs build outlines in it; the renderer builds the current
// path of content streams in it. A copy is independent of the original. Nothing here raises
// (apart from allocation failure); a path is used by one thread at a time, copies by any.

#include "pdf/core/Folvane.Geometry.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

enum TpdfPathVerb : uint8_t { pvMove = 0, pvLine = 1, pvCurve = 2, pvClose = 3 };

// Points per verb: move and line one (the end point), curve three (two control points and
// the end point of a cubic Bézier), close none. Only the first VerbCount verbs and
// PointCount points are valid; the arrays may hold spare capacity.
struct TpdfPath {
  std::vector<TpdfPathVerb> Verbs;
  std::vector<TpdfPoint> Points;
  int VerbCount = 0;
  int PointCount = 0;

  // Sets both counts to 0 and keeps the arrays for reuse.
  void Clear();
  // Drops the spare capacity, for a path that is kept (a cached glyph outline).
  void Shrink();
  void MoveTo(double X, double Y);
  // On an empty path acts as MoveTo.
  void LineTo(double X, double Y);
  // On an empty path first moves to (X1, Y1).
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  // Quadratic Bézier from CurrentPoint, stored as the equivalent cubic.
  void QuadTo(double X1, double Y1, double X2, double Y2);
  // Ignored on an empty path.
  void Close();
  void Rect(double X, double Y, double W, double H);
  // Replays AOther through MoveTo/LineTo/CurveTo/Close of this path.
  void Append(const TpdfPath& AOther);

  bool IsEmpty() const { return VerbCount == 0; }
  // (0, 0) without points; the start of the subpath after a close; else the last point.
  TpdfPoint CurrentPoint() const;
  // A new path with every point mapped by M; its arrays hold exactly the counted items.
  TpdfPath Transformed(const TpdfMatrix& M) const;
  // Bounding box of all points, control points included; (0, 0, 0, 0) without points.
  TpdfRect Bounds() const;

private:
  void AddVerb(TpdfPathVerb AVerb);
  void AddPoint(double X, double Y);
};

// A 64-bit digest of a path's verbs and exact points: equal paths give equal digests, whoever
// holds them; never 0.
uint64_t PdfPathShape(const TpdfPath& APath);

// AValue mixed into the 64-bit hash AHash, for digests such as the one above.
inline uint64_t PdfHashMix(uint64_t AHash, uint64_t AValue)
{
  AHash ^= AValue + 0x9E3779B97F4A7C15ull + (AHash << 6) + (AHash >> 2);
  return AHash * 0xFF51AFD7ED558CCDull;
}
// A coordinate's bits for such a digest; -0.0 and 0.0 draw alike and count as one.
inline uint64_t PdfHashBits(double AValue) { return std::bit_cast<uint64_t>(AValue == 0 ? 0.0 : AValue); }

// A path kept unchanged (a font program's glyph outline) in one block: its points as floats
// when every coordinate is exactly one (outlines in font units mostly are), else as doubles,
// then its verbs. About half the memory of the path and its two arrays.
class TpdfPackedPath {
public:
  TpdfPackedPath() = default;
  explicit TpdfPackedPath(const TpdfPath& APath);
  // APath becomes the kept path, its arrays holding exactly the counted items.
  void Unpack(TpdfPath& APath) const;

private:
  std::unique_ptr<uint8_t[]> FData;
  int32_t FVerbCount = 0;
  int32_t FPointCount = 0;
  bool FWide = false;
};
