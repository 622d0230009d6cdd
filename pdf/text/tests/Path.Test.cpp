/*
 * Checks path building, storage, bounds, transforms and packing by comparing verbs and points with
 * hand-worked expectations. A table of small build steps feeds one parameterized test, while
 * separate tests cover what depends on array sizes or exact bits. The arrays may be longer than
 * the counts in use, so comparisons go through two helpers that stop at the counts, except where a
 * test checks that the arrays were trimmed.
 */
#include "pdf/text/Folvane.Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Verbs as letters (M, L, C, Z) and points, for readable expectations.
std::string VerbText(const TpdfPath& P)
{
  // Each verb value indexes the letters directly, so this relies on move, line, curve and close
  // being 0, 1, 2 and 3.
  std::string s;
  for (int i = 0; i < P.VerbCount; ++i) s += "MLCZ"[P.Verbs[size_t(i)]];
  return s;
}

// Copies only the first PointCount points, because entries past the count are spare capacity, or
// leftovers after Clear.
std::vector<TpdfPoint> PointsOf(const TpdfPath& P) { return {P.Points.begin(), P.Points.begin() + P.PointCount}; }

struct TPathCase {
  const char* Name;
  std::function<void(TpdfPath&)> Build;
  std::string Verbs;
  std::vector<TpdfPoint> Points;
  TpdfPoint Current;
};

class PathBuild : public testing::TestWithParam<TPathCase> {};

TEST_P(PathBuild, VerbsPointsAndCurrentPoint)
{
  TpdfPath p;
  GetParam().Build(p);
  EXPECT_EQ(VerbText(p), GetParam().Verbs);
  const std::vector<TpdfPoint> pts = PointsOf(p);
  // A fatal check, since the loop below indexes both lists by the same i.
  ASSERT_EQ(pts.size(), GetParam().Points.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    // The tolerance is for the thirds that come from raising a quadratic to a cubic, which may
    // round differently.
    EXPECT_NEAR(pts[i].X, GetParam().Points[i].X, 1e-12) << i;
    EXPECT_NEAR(pts[i].Y, GetParam().Points[i].Y, 1e-12) << i;
  }
  EXPECT_EQ(p.CurrentPoint(), GetParam().Current);
  EXPECT_EQ(p.IsEmpty(), GetParam().Verbs.empty());
}

// A quadratic's inner controls lie two thirds of the way from each end to its control point: from
// (0,0) via (1,1) to (2,0) they are (2/3, 2/3) and (4/3, 2/3). On an empty path the quadratic
// counts from the origin, but the curve it becomes first moves to its own first control, so via
// (3,3) to (6,0) the move lands on (2,2).
const TPathCase kPathCases[] = {
    {"LineOnEmptyMoves", [](TpdfPath& P) { P.LineTo(5, 5); }, "M", {{5, 5}}, {5, 5}},
    {"CloseOnEmptyIgnored", [](TpdfPath& P) { P.Close(); }, "", {}, {0, 0}},
    {"CloseAfterMove", [](TpdfPath& P) { P.MoveTo(2, 3); P.Close(); }, "MZ", {{2, 3}}, {2, 3}},
    {"SecondCloseKept", [](TpdfPath& P) { P.MoveTo(2, 3); P.Close(); P.Close(); }, "MZZ", {{2, 3}}, {2, 3}},
    {"CurrentAfterCloseIsStart",
     [](TpdfPath& P) { P.MoveTo(1, 1); P.LineTo(4, 1); P.Close(); }, "MLZ", {{1, 1}, {4, 1}}, {1, 1}},
    {"CurrentAfterCloseOfSecondSubpath",
     [](TpdfPath& P) { P.MoveTo(0, 0); P.LineTo(1, 0); P.MoveTo(7, 7); P.CurveTo(8, 8, 9, 9, 10, 7); P.Close(); },
     "MLMCZ", {{0, 0}, {1, 0}, {7, 7}, {8, 8}, {9, 9}, {10, 7}}, {7, 7}},
    {"QuadToCubic", [](TpdfPath& P) { P.MoveTo(0, 0); P.QuadTo(1, 1, 2, 0); }, "MC",
     {{0, 0}, {2.0 / 3, 2.0 / 3}, {4.0 / 3, 2.0 / 3}, {2, 0}}, {2, 0}},
    {"QuadOnEmptyStartsFromOrigin", [](TpdfPath& P) { P.QuadTo(3, 3, 6, 0); }, "MC",
     {{2, 2}, {2, 2}, {4, 2}, {6, 0}}, {6, 0}},
    {"CurveOnEmptyMovesFirst", [](TpdfPath& P) { P.CurveTo(1, 2, 3, 4, 5, 6); }, "MC",
     {{1, 2}, {1, 2}, {3, 4}, {5, 6}}, {5, 6}},
    {"Rect", [](TpdfPath& P) { P.Rect(0, 0, 10, 20); }, "MLLLZ", {{0, 0}, {10, 0}, {10, 20}, {0, 20}}, {0, 0}},
    {"RectNegativeKept", [](TpdfPath& P) { P.Rect(5, 5, -2, -3); }, "MLLLZ", {{5, 5}, {3, 5}, {3, 2}, {5, 2}}, {5, 5}},
    {"AppendLeadingLineBecomesMove",
     [](TpdfPath& P) {
       // Filled by hand because LineTo on an empty path records a move, so the building calls
       // could not produce a leading line.
       TpdfPath other;
       other.Verbs = {pvLine, pvCurve, pvClose};
       other.Points = {{1, 1}, {2, 2}, {3, 3}, {4, 1}};
       other.VerbCount = 3;
       other.PointCount = 4;
       P.Append(other);
     },
     "MCZ", {{1, 1}, {2, 2}, {3, 3}, {4, 1}}, {1, 1}},
    {"AppendToItself",
     [](TpdfPath& P) { P.MoveTo(0, 0); P.LineTo(1, 0); P.Close(); P.Append(P); },
     "MLZMLZ", {{0, 0}, {1, 0}, {0, 0}, {1, 0}}, {0, 0}},
    {"ClearThenReuse", [](TpdfPath& P) { P.Rect(0, 0, 1, 1); P.Clear(); P.MoveTo(9, 9); }, "M", {{9, 9}}, {9, 9}},
};

// The case name becomes part of the test name, so it must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Text, PathBuild, testing::ValuesIn(kPathCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Path, GrowthKeepsValuesAndClearKeepsCapacity)
{
  TpdfPath p;
  p.MoveTo(0, 0);
  EXPECT_EQ(p.Verbs.size(), 16u);
  EXPECT_EQ(p.Points.size(), 32u);
  // One move and 999 lines make 1000 verbs and 1000 points, so both arrays grow several times from
  // 16 and 32 to 1024.
  for (int i = 1; i < 1000; ++i) p.LineTo(i, -i);
  EXPECT_EQ(p.VerbCount, 1000);
  EXPECT_EQ(p.Verbs.size(), 1024u);
  EXPECT_EQ(p.Points.size(), 1024u);
  EXPECT_EQ(p.Points[999], (TpdfPoint{999, -999}));
  p.Clear();
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.Points.size(), 1024u);
}

// A kept outline holds only its counted items, and can still grow afterwards.
TEST(Path, ShrinkDropsSpareCapacityAndKeepsTheOutline)
{
  TpdfPath p;
  p.MoveTo(1, 2);
  p.CurveTo(3, 4, 5, 6, 7, 8);
  p.Close();
  // Copied before shrinking, so the expected points come from an outline that Shrink never
  // touched.
  const TpdfPath before = p;
  p.Shrink();
  EXPECT_EQ(p.Verbs.size(), 3u);
  EXPECT_EQ(p.Points.size(), 4u);
  EXPECT_EQ(p.Points, PointsOf(before));
  EXPECT_EQ(VerbText(p), "MCZ");
  // The arrays are now exactly full, so this line has to grow both. After a close it adds no move
  // of its own.
  p.LineTo(9, 10);
  EXPECT_EQ(VerbText(p), "MCZL");
  EXPECT_EQ(p.Points[4], (TpdfPoint{9, 10}));
  TpdfPath empty;
  // Leaves both arrays at size zero, so the next call must grow from nothing.
  empty.Shrink();
  EXPECT_TRUE(empty.Verbs.empty() && empty.Points.empty());
  empty.LineTo(1, 1);
  EXPECT_EQ(VerbText(empty), "M");
}

TEST(Path, BoundsCountControlPoints)
{
  TpdfPath p;
  EXPECT_EQ(p.Bounds(), (TpdfRect{0, 0, 0, 0}));
  p.MoveTo(0, 0);
  p.CurveTo(-5, 10, 20, -7, 3, 1);
  // The extremes come from the controls (-5, 10) and (20, -7), which the curve itself does not
  // reach.
  EXPECT_EQ(p.Bounds(), (TpdfRect{-5, -7, 20, 10}));
  TpdfPath r;
  r.Rect(0, 0, 10, 20);
  EXPECT_EQ(r.Bounds(), (TpdfRect{0, 0, 10, 20}));
}

TEST(Path, TransformedMapsPointsAndTrimsArrays)
{
  TpdfPath p;
  p.MoveTo(1, 2);
  p.LineTo(3, 4);
  p.Close();
  const TpdfPath same = p.Transformed(TpdfMatrix::Identity());
  EXPECT_EQ(same.Verbs.size(), 3u);
  EXPECT_EQ(same.Points.size(), 2u);
  EXPECT_EQ(same.Points, PointsOf(p));
  EXPECT_EQ(VerbText(same), "MLZ");

  // Scales x by 2 and y by 3, then shifts by (10, 20): (1, 2) gives 2*1+10 = 12 and 3*2+20 = 26.
  const TpdfPath moved = p.Transformed(TpdfMatrix::Create(2, 0, 0, 3, 10, 20));
  EXPECT_EQ(moved.Points, (std::vector<TpdfPoint>{{12, 26}, {16, 32}}));
  // The original is untouched, and copies are independent.
  EXPECT_EQ(p.Points[0], (TpdfPoint{1, 2}));
  TpdfPath copy = p;
  copy.LineTo(9, 9);
  EXPECT_EQ(p.VerbCount, 3);
}

// A packed path unpacks to the same bits, whether its coordinates fit floats (font units,
// halves, a negative zero) or not (a tenth, a third, beyond float's range, NaN), into a path
// that held something else and more, with arrays of exactly its counts.
TEST(Path, PackedPathUnpacksToTheSameBits)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 16777216 is 2^24, and the next integer, 16777217, is the first that a float cannot hold. One
  // such value among small ones is enough to make a case that does not fit.
  const std::vector<std::vector<double>> cases = {
    {},
    {250, -12.5, 0.0, -0.0, 16777216, 1.0 / 1024},
    {0.1, 250, 1.0 / 3, -7},
    {1e300, 2, 3, 4},
    {nan, 5, 6, 7},
    {16777217, 0, 1, 1},
  };
  for (const std::vector<double>& values : cases) {
    SCOPED_TRACE(testing::PrintToString(values));
    TpdfPath p;
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
      if (i == 0)
        p.MoveTo(values[i], values[i + 1]);
      else
        p.LineTo(values[i], values[i + 1]);
    }
    if (!values.empty()) p.Close();
    TpdfPath out;
    // Two rectangles leave 10 verbs and 8 points, more than any case has, so stale entries or
    // counts would show.
    out.Rect(9, 9, 9, 9);
    out.Rect(8, 8, 8, 8);
    TpdfPackedPath(p).Unpack(out);
    EXPECT_EQ(VerbText(out), VerbText(p));
    ASSERT_EQ(out.PointCount, p.PointCount);
    EXPECT_EQ(out.Verbs.size(), size_t(p.VerbCount));
    EXPECT_EQ(out.Points.size(), size_t(p.PointCount));
    // Compares bytes because == would treat -0.0 as 0.0 and NaN as different from itself.
    EXPECT_EQ(std::memcmp(out.Points.data(), p.Points.data(), sizeof(TpdfPoint) * size_t(p.PointCount)), 0);
  }
}

}  // namespace
