// Image resize handles: their points, the hit test and the uniform resize of each handle.

#include "html/scene/FvHtml.Scene.ResizeHandles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the handle geometry on one 100 x 50 rectangle, so the expected figures can be worked out
// by hand. Two tables drive parameterised tests: one asks which handle a point falls on, the other
// drags a handle to a pointer position and compares the resulting rectangle. A last test covers
// the handle points themselves and the input that is refused. The functions answer with a bool and
// an out parameter, and the tests look at both.
const QRectF kImage(0, 0, 100, 50);

struct THitCase {
  const char* Name;
  QRectF Rect;
  QPointF Point;
  THtmlImageResizeHandle Expected;
};

// The reach is 5 px on each axis, the limit included: (5, 5) still hits although it lies about
// 7.07 px from the corner, while 5.1 px along one axis misses.
const THitCase kHitCases[] = {
    {"TopLeftAtReach", kImage, {5, 5}, hirhTopLeft},
    {"TopLeftJustOutOfReach", kImage, {5.1, 0}, hirhNone},
    {"TopCentre", kImage, {52, -3}, hirhTop},
    {"TopRight", kImage, {104, 2}, hirhTopRight},
    {"RightMiddle", kImage, {98, 25}, hirhRight},
    {"BottomRight", kImage, {100, 50}, hirhBottomRight},
    {"BottomCentre", kImage, {50, 55}, hirhBottom},
    {"BottomLeft", kImage, {-5, 45}, hirhBottomLeft},
    {"LeftMiddle", kImage, {0, 22}, hirhLeft},
    {"InsideNoHandle", kImage, {30, 20}, hirhNone},
    // On a small image several handles are in reach: corners come first.
    {"SmallImageCornerFirst", QRectF(0, 0, 6, 6), {1, 1}, hirhTopLeft},
    {"EmptyRectHasNoHandles", QRectF(0, 0, 0, 50), {0, 0}, hirhNone},
};

class SceneResizeHitTest : public testing::TestWithParam<THitCase> {};

TEST_P(SceneResizeHitTest, Handle)
{
  // Starts as a real handle, so a miss passes only if the function itself writes hirhNone.
  THtmlImageResizeHandle H = hirhBottom;
  const bool Hit = TryHitImageResizeHandle(GetParam().Rect, GetParam().Point, H);
  EXPECT_EQ(H, GetParam().Expected);
  EXPECT_EQ(Hit, GetParam().Expected != hirhNone);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneResizeHitTest, testing::ValuesIn(kHitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A corner drag projects the pointer on the diagonal from the opposite corner: (150, 50) gives the
// scale (150 x 100 + 50 x 50) / (100 x 100 + 50 x 50) = 1.4, hence 140 x 70. An edge handle reads
// one coordinate and spreads the other side evenly about the centre line, so y = 999 has no effect
// on hirhRight.
struct TResizeCase {
  const char* Name;
  THtmlImageResizeHandle Handle;
  QPointF Pointer;
  QRectF Expected;
};

// The 100 x 50 image at (0, 0); every result keeps its 2:1 ratio.
const TResizeCase kResizeCases[] = {
    {"BottomRightDoubles", hirhBottomRight, {200, 100}, QRectF(0, 0, 200, 100)},
    {"BottomRightProjectsOnDiagonal", hirhBottomRight, {150, 50}, QRectF(0, 0, 140, 70)},
    {"TopLeftKeepsBottomRight", hirhTopLeft, {-100, -50}, QRectF(-100, -50, 200, 100)},
    {"TopRightKeepsBottomLeft", hirhTopRight, {150, -25}, QRectF(0, -25, 150, 75)},
    {"BottomLeftKeepsTopRight", hirhBottomLeft, {50, 25}, QRectF(50, 0, 50, 25)},
    {"RightHalvesAboutCentreLine", hirhRight, {50, 999}, QRectF(0, 12.5, 50, 25)},
    {"RightGrows", hirhRight, {150, 25}, QRectF(0, -12.5, 150, 75)},
    {"LeftKeepsRightEdge", hirhLeft, {-100, 0}, QRectF(-100, -25, 200, 100)},
    {"TopKeepsBottomCentre", hirhTop, {0, -50}, QRectF(-50, -50, 200, 100)},
    {"BottomKeepsTopCentre", hirhBottom, {999, 75}, QRectF(-25, 0, 150, 75)},
    // Across the anchor it stops where the smaller side is 16 px.
    {"AcrossAnchorStopsAtMinimum", hirhBottomRight, {-500, -500}, QRectF(0, 0, 32, 16)},
    {"TopAcrossStopsAtMinimum", hirhTop, {0, 400}, QRectF(34, 34, 32, 16)},
    // Far out it stops where the larger side is 32767 px.
    {"FarOutStopsAtMaximum", hirhRight, {1e9, 0}, QRectF(0, 25 - 8191.75, 32767, 16383.5)},
};

class SceneResizeDragTest : public testing::TestWithParam<TResizeCase> {};

TEST_P(SceneResizeDragTest, Rect)
{
  QRectF R;
  ASSERT_TRUE(ResizeImageRectByHandle(kImage, GetParam().Handle, GetParam().Pointer, R));
  const QRectF E = GetParam().Expected;
  EXPECT_NEAR(R.left(), E.left(), 1e-6);
  EXPECT_NEAR(R.top(), E.top(), 1e-6);
  EXPECT_NEAR(R.width(), E.width(), 1e-6);
  EXPECT_NEAR(R.height(), E.height(), 1e-6);
  EXPECT_NEAR(R.width() / R.height(), 2.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneResizeDragTest, testing::ValuesIn(kResizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneResizeHandles, PointsAndRefusals)
{
  // Indexed by the enumerator's value, so the order must follow THtmlImageResizeHandle; hirhNone
  // comes first and stands for the centre.
  const QPointF Expected[] = {{50, 25}, {0, 0}, {50, 0}, {100, 0}, {100, 25}, {100, 50}, {50, 50}, {0, 50}, {0, 25}};
  for (int H = hirhNone; H <= hirhLeft; ++H)
    EXPECT_EQ(ImageResizeHandlePoint(kImage, THtmlImageResizeHandle(H)), Expected[H]) << H;
  // Filled with unrelated numbers, so the checks below prove that a refusal still writes the
  // source rectangle into the result.
  QRectF R(1, 2, 3, 4);
  EXPECT_FALSE(ResizeImageRectByHandle(kImage, hirhNone, {10, 10}, R));
  EXPECT_EQ(R, kImage);
  // Without a width there is no ratio to keep: the call refuses and hands the empty rectangle back
  // unchanged.
  EXPECT_FALSE(ResizeImageRectByHandle(QRectF(5, 5, 0, 10), hirhRight, {10, 10}, R));
  EXPECT_EQ(R, QRectF(5, 5, 0, 10));
  // A pointer that is not a number gives the smallest size, never NaN.
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(ResizeImageRectByHandle(kImage, hirhBottomRight, {NaN, NaN}, R));
  EXPECT_EQ(R, QRectF(0, 0, 32, 16));
}

}  // namespace
