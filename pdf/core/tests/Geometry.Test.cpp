/*
 * Checks the rectangle and matrix arithmetic by running small computations and comparing the
 * results field by field. Two tables pair a named computation with its expected value. One
 * parameterised test per table runs the lambda while the test executes, and the plain tests cover
 * what does not fit a row, such as edge hits, composition order and array text. No state is
 * changed between cases, so rows can be added or reordered freely.
 */
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Compares coordinate by coordinate so that a failure names the side that differs.
// EXPECT_DOUBLE_EQ tolerates 4 ULPs.
void ExpectRect(const TpdfRect& R, double L, double B, double Ri, double T)
{
  EXPECT_DOUBLE_EQ(R.Left, L);
  EXPECT_DOUBLE_EQ(R.Bottom, B);
  EXPECT_DOUBLE_EQ(R.Right, Ri);
  EXPECT_DOUBLE_EQ(R.Top, T);
}

// ---------------------------------------------------------------------------------------------
// Rectangles

struct TRectCase {
  const char* Name;
  std::function<TpdfRect()> Compute;
  TpdfRect Expected;
  bool Empty;
};

class PdfRectTest : public testing::TestWithParam<TRectCase> {};

TEST_P(PdfRectTest, Computes)
{
  const TpdfRect r = GetParam().Compute();
  const TpdfRect& e = GetParam().Expected;
  ExpectRect(r, e.Left, e.Bottom, e.Right, e.Top);
  EXPECT_EQ(r.IsEmpty(), GetParam().Empty);
}

std::unique_ptr<TpdfArray> ArrayOf(std::initializer_list<double> AValues) { return TpdfArray::FromNumbers(AValues); }

// Right lies left of Left and Top below Bottom, so this value counts as empty. Getting it back
// unchanged shows that FromArray does not normalise the fallback.
const TpdfRect kDefault{-1, -2, -3, -4};

// Results worth tracing: disjoint boxes give Left = max(0, 20) = 20, and the smaller right side 10
// is raised to 20, leaving a point. Inflate(-6) moves 0 to 6 and 10 to 4, then the sides swap to
// 4..6. Rotating by 90 maps (x, y) to (-y, x), so 0..10 by 0..20 becomes -20..0 by 0..10.
const TRectCase kRectCases[] = {
  {"CreateNormalises", [] { return TpdfRect::Create(10, 20, 0, 5); }, {0, 5, 10, 20}, false},
  {"FromArrayTooShort", [] { return TpdfRect::FromArray(ArrayOf({1, 2, 3}).get(), kDefault); }, kDefault, true},
  {"FromArrayNull", [] { return TpdfRect::FromArray(nullptr, kDefault); }, kDefault, true},
  {"FromArrayExtraIgnored", [] { return TpdfRect::FromArray(ArrayOf({0, 0, 612, 792, 9}).get(), kDefault); },
   {0, 0, 612, 792}, false},
  {"FromArrayRefCountsZero",
   [] {
     auto a = ArrayOf({0, 0, 612});
     // The reference fills the fourth place, so the array is long enough, but it reads as 0. The
     // height is then 0 and the rectangle empty.
     a->Add(std::make_unique<TpdfRef>(7, 0));
     return TpdfRect::FromArray(a.get(), kDefault);
   },
   {0, 0, 612, 0}, true},
  {"FromArrayNormalises", [] { return TpdfRect::FromArray(ArrayOf({612, 792, 0, 0}).get(), kDefault); },
   {0, 0, 612, 792}, false},
  {"IntersectDisjoint", [] { return TpdfRect::Create(0, 0, 10, 10).Intersect(TpdfRect::Create(20, 20, 30, 30)); },
   {20, 20, 20, 20}, true},
  {"IntersectOverlap", [] { return TpdfRect::Create(0, 0, 10, 10).Intersect(TpdfRect::Create(5, -5, 30, 8)); },
   {5, 0, 10, 8}, false},
  {"UnionWithEmpty", [] { return TpdfRect::Create(0, 0, 0, 0).Union(TpdfRect::Create(1, 1, 2, 2)); }, {1, 1, 2, 2}, false},
  {"UnionEmptyOther", [] { return TpdfRect::Create(1, 1, 2, 2).Union(TpdfRect::Create(5, 5, 5, 9)); }, {1, 1, 2, 2}, false},
  {"Union", [] { return TpdfRect::Create(1, 1, 2, 2).Union(TpdfRect::Create(-1, 0, 1.5, 4)); }, {-1, 0, 2, 4}, false},
  {"InflateGrows", [] { return TpdfRect::Create(0, 0, 10, 10).Inflate(2); }, {-2, -2, 12, 12}, false},
  {"InflateFlipsPastMiddle", [] { return TpdfRect::Create(0, 0, 10, 10).Inflate(-6); }, {4, 4, 6, 6}, false},
  {"ApplyRectRotated", [] { return TpdfMatrix::Rotate(90).ApplyRect(TpdfRect::Create(0, 0, 10, 20)); },
   {-20, 0, 0, 10}, false},
};

// The row name becomes the test's suffix, as in Core/PdfRectTest.Computes/Union. GoogleTest
// accepts only unique names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Core, PdfRectTest, testing::ValuesIn(kRectCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfRectTest, ContainsEdgesAndSizes)
{
  const TpdfRect r = TpdfRect::Create(0, 0, 10, 5);
  // Points on the border count as inside, at the upper right corner as well as at the origin.
  EXPECT_TRUE(r.Contains({10, 5}));
  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_FALSE(r.Contains({10.01, 1}));
  EXPECT_DOUBLE_EQ(r.Width(), 10);
  EXPECT_DOUBLE_EQ(r.Height(), 5);
  EXPECT_EQ(TpdfRect::Create(0, 0, 595.28, 841.89).ToArray()->ToPdfString(), "[0 0 595.28 841.89]");
}

// ---------------------------------------------------------------------------------------------
// Matrices

struct TMatrixCase {
  const char* Name;
  std::function<TpdfMatrix()> Compute;
  TpdfMatrix Expected;
};

class PdfMatrixTest : public testing::TestWithParam<TMatrixCase> {};

TEST_P(PdfMatrixTest, ComputesExactly)
{
  // Uses the matrix's own equality, without a tolerance in the test. A quarter turn taken straight
  // from cos(pi/2) would carry about 6e-17 where the table has 0.
  EXPECT_EQ(GetParam().Compute(), GetParam().Expected);
}

// Inverting {2, 0, 0, 4, 10, 20} gives scales 1/2 and 1/4 and offsets -10/2 = -5 and -20/4 = -5. A
// matrix without an inverse yields the identity instead of an error, as does an array with fewer
// than six entries.
const TMatrixCase kMatrixCases[] = {
  {"Rotate90", [] { return TpdfMatrix::Rotate(90); }, {0, 1, -1, 0, 0, 0}},
  {"RotateMinus90", [] { return TpdfMatrix::Rotate(-90); }, {0, -1, 1, 0, 0, 0}},
  {"Rotate180", [] { return TpdfMatrix::Rotate(180); }, {-1, 0, 0, -1, 0, 0}},
  {"Rotate270", [] { return TpdfMatrix::Rotate(270); }, {0, -1, 1, 0, 0, 0}},
  {"InvertSingular", [] { return TpdfMatrix::Create(0, 0, 0, 0, 5, 5).Invert(); }, TpdfMatrix::Identity()},
  {"Invert", [] { return TpdfMatrix::Create(2, 0, 0, 4, 10, 20).Invert(); }, {0.5, 0, 0, 0.25, -5, -5}},
  {"MultiplyOrder", [] { return TpdfMatrix::Translate(10, 0).Multiply(TpdfMatrix::Scale(2, 2)); }, {2, 0, 0, 2, 20, 0}},
  {"FromArrayShort", [] { return TpdfMatrix::FromArray(TpdfArray::FromNumbers({1, 2, 3, 4, 5}).get()); },
   TpdfMatrix::Identity()},
  {"FromArrayNonNumber",
   [] {
     auto a = TpdfArray::FromNumbers({1, 2, 3, 4, 5, 6, 7});
     // Only the entry that is not a number turns into 0; the others are kept and the seventh is
     // ignored.
     a->Put(1, std::make_unique<TpdfName>("x"));
     return TpdfMatrix::FromArray(a.get());
   },
   {1, 0, 3, 4, 5, 6}},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfMatrixTest, testing::ValuesIn(kMatrixCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfMatrixTest, CompositionAppliesLeftFirst)
{
  const TpdfPoint p{1, 1};
  // (1, 1) is moved to (11, 1) and then doubled to (22, 2). In the opposite order it is doubled to
  // (2, 2) and then moved to (12, 2).
  EXPECT_EQ(TpdfMatrix::Translate(10, 0).Multiply(TpdfMatrix::Scale(2, 2)).Apply(p), (TpdfPoint{22, 2}));
  EXPECT_EQ(TpdfMatrix::Scale(2, 2).Multiply(TpdfMatrix::Translate(10, 0)).Apply(p), (TpdfPoint{12, 2}));
  const TpdfMatrix m = TpdfMatrix::Create(1, 2, 3, 4, 5, 6);
  // The determinant is 1*4 - 2*3 = -2, so the matrix can be inverted. (7, -3) goes to (3, 8) and
  // back, with a tolerance for rounding.
  const TpdfPoint back = m.Invert().Apply(m.Apply(7, -3));
  EXPECT_NEAR(back.X, 7, 1e-12);
  EXPECT_NEAR(back.Y, -3, 1e-12);
  // The factor is the square root of the absolute determinant: |2 * -8| = 16 gives 4, so a
  // mirrored axis does not make it negative.
  EXPECT_DOUBLE_EQ(TpdfMatrix::Scale(2, -8).ScaleFactor(), 4);
  EXPECT_DOUBLE_EQ(TpdfMatrix::Create(1, 1, 1, 1, 0, 0).ScaleFactor(), 0);
  EXPECT_EQ(TpdfMatrix::Create(1, 0, 0, 1, 0.5, 1e15).ToArray()->ToPdfString(), "[1 0 0 1 0.5 1000000000000000]");
}

}  // namespace
