// Paint item geometry: rectangle helpers, item transforms (hostile scales included), item
// bounds, layer and chunk classification, image dependencies and bitmap drawing.

#include "html/scene/FvHtml.Scene.ItemGeometry.h"

#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Takes the four edges, unlike QRectF's own constructor from four numbers, which takes a width and
// a height: R(100, 100, 200, 150) is 100 wide and 50 high.
QRectF R(qreal ALeft, qreal ATop, qreal ARight, qreal ABottom) { return QRectF(QPointF(ALeft, ATop), QPointF(ARight, ABottom)); }

// Compares edge by edge, so a failure names the side that is off. The tolerance absorbs the
// rounding of rotations and float fields.
void ExpectRectNear(const QRectF& AActual, const QRectF& AExpected, double ATolerance = 1e-3)
{
  EXPECT_NEAR(AActual.left(), AExpected.left(), ATolerance);
  EXPECT_NEAR(AActual.top(), AExpected.top(), ATolerance);
  EXPECT_NEAR(AActual.right(), AExpected.right(), ATolerance);
  EXPECT_NEAR(AActual.bottom(), AExpected.bottom(), ATolerance);
}

// Looks at the six affine entries; the projective ones are not examined.
bool Finite(const QTransform& M)
{
  return std::isfinite(M.m11()) && std::isfinite(M.m12()) && std::isfinite(M.m21()) && std::isfinite(M.m22()) &&
         std::isfinite(M.dx()) && std::isfinite(M.dy());
}

// qreal is a double here, so a value such as 1e39 is finite and yet becomes infinite once stored
// in a float. The limit lies just under the largest float, so edges that pass also survive that
// conversion.
bool Finite(const QRectF& B)
{
  return std::isfinite(B.left()) && std::isfinite(B.top()) && std::isfinite(B.right()) && std::isfinite(B.bottom()) &&
         std::abs(B.left()) < 3.4e38 && std::abs(B.right()) < 3.4e38 && std::abs(B.top()) < 3.4e38 && std::abs(B.bottom()) < 3.4e38;
}

TEST(ItemRects, UnionIntersectContain)
{
  // A zero-width line still counts; only a rectangle without width and height is ignored.
  EXPECT_EQ(UnionNonEmptyRects(R(0, 0, 10, 10), R(20, 0, 20, 30)), R(0, 0, 20, 30));
  // The point at (5, 5) must not count: if it did, the union would start at x = 5 and not at 20.
  EXPECT_EQ(UnionNonEmptyRects(R(5, 5, 5, 5), R(20, 0, 20, 30)), R(20, 0, 20, 30));
  EXPECT_EQ(UnionNonEmptyRects(R(0, 0, 10, 10), R(50, 50, 50, 50)), R(0, 0, 10, 10));
  EXPECT_EQ(IntersectRectsOrEmpty(R(0, 0, 10, 10), R(5, 5, 20, 20)), R(5, 5, 10, 10));
  // The two share only the edge x = 10. The answer is the rectangle at the origin, not a line of
  // no width at x = 10.
  EXPECT_EQ(IntersectRectsOrEmpty(R(0, 0, 10, 10), R(10, 0, 20, 20)), R(0, 0, 0, 0));
  // The first rectangle is the outer one and the tolerance applies to each side: 0.5 px beyond it
  // is still inside, 0.6 px is not.
  EXPECT_TRUE(RectContainsRect(R(0, 0, 10, 10), R(-0.5, 0, 10.5, 10), 0.5f));
  EXPECT_FALSE(RectContainsRect(R(0, 0, 10, 10), R(-0.6, 0, 10, 10), 0.5f));
  EXPECT_EQ(TranslateRect(R(1, 2, 3, 4), QPointF(10, 20)), R(11, 22, 13, 24));
}

TEST(ItemMatrices, ScalesIdentityInverseSkew)
{
  // A scale too close to zero is replaced by 1, and a tiny negative one becomes 1 as well, not -1.
  // A usable negative scale keeps its sign, because it mirrors.
  EXPECT_FLOAT_EQ(NonZeroScale(0), 1);
  EXPECT_FLOAT_EQ(NonZeroScale(-0.0009f), 1);
  EXPECT_FLOAT_EQ(NonZeroScale(-0.5f), -0.5f);
  // The linear part and the translation have different tolerances: a shift of 0.009 still passes
  // as identity and 0.02 does not, while in the linear part 0.002 is already too much.
  EXPECT_TRUE(IsIdentityMatrix(QTransform(1.0009, 0.0005, 0, 0.9995, 0.009, -0.009)));
  EXPECT_FALSE(IsIdentityMatrix(QTransform(1, 0, 0, 1, 0.02, 0)));
  EXPECT_FALSE(IsIdentityMatrix(QTransform(1, 0.002, 0, 1, 0, 0)));
  // This matrix has determinant 0 and no inverse; the identity comes back, so callers still get
  // finite numbers to work with.
  EXPECT_TRUE(InvertAffineMatrix(QTransform(0, 0, 0, 3, 5, 5)).isIdentity());  // zero scale
  // The determinant is 2 * 3 - 0.5 * (-1) = 6.5, so an inverse exists. The product is judged with
  // IsIdentityMatrix's tolerance, as rounding rules out an exact match.
  const QTransform m = QTransform(2, 0.5, -1, 3, 7, -4);
  const QTransform back = m * InvertAffineMatrix(m);
  EXPECT_TRUE(IsIdentityMatrix(back)) << back.m11() << " " << back.dx();
  // The tangent of 45 degrees goes into m21, which moves x by y. The second angle, 0.005 degrees,
  // is small enough to be dropped, so m12 is exactly 0 and not a tiny tangent.
  const QTransform s = SkewMatrix(45, 0.005f);
  EXPECT_NEAR(s.m21(), 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(s.m12(), 0.0);
  // Percent or pixels is chosen per axis: x is 10 + 50 % of the 100 px width = 60, y is 20 + 10 px
  // = 30.
  EXPECT_EQ(TransformOriginPoint(R(10, 20, 110, 70), 50, 10, true, false), QPointF(60, 30));
  // v -> M(v + d) - d with d = (50, 25): -d stays, the origin turns about it.
  const QTransform turn = MatrixAboutOffset(QTransform(0, 1, -1, 0, 0, 0), QPointF(60, 45), R(10, 20, 110, 70));
  EXPECT_EQ(turn.map(QPointF(-50, -25)), QPointF(-50, -25));
  // Traced: (0, 0) + d = (50, 25), the turn makes it (-25, 50), and taking d off again gives (-75,
  // 25).
  EXPECT_EQ(turn.map(QPointF(0, 0)), QPointF(-75, 25));
}

struct TTransformCase {
  // Used as the test's name, so it may hold only letters, digits and underscores and must be
  // unique within its table.
  const char* Name;
  THtmlPaintTransform T;
  QRectF Bounds;  // of R(0, 0, 100, 50); empty: only finiteness is checked
};

// Starts from the default transform and switches it on, so a row names only the fields it is
// about. The rows rely on the defaults being a scale of 1 and an origin at the centre of the box.
THtmlPaintTransform Tx(std::function<void(THtmlPaintTransform&)> ASetup)
{
  THtmlPaintTransform t;
  t.HasTransform = true;
  ASetup(t);
  return t;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The centre is (50, 25). QuarterTurn makes the 100 x 50 box 50 wide and 100 high about it: 25 to
// 75 and -25 to 75. TranslateThenRotate moves the box to 30..130 first and then turns it about x =
// 50, which gives -30..70; the other order would give 30..130. SkewX45 moves a point's x by its
// distance from the centre line, at most 25 px either way. ZeroScaleKeepsSize follows from a zero
// scale being read as 1.
const TTransformCase kTransformCases[] = {
    {"TranslateOnly", Tx([](auto& T) { T.TransformTranslateX = 10; T.TransformTranslateY = -5; }), R(10, -5, 110, 45)},
    {"ScaleAboutCentre", Tx([](auto& T) { T.TransformScaleX = T.TransformScaleY = 2; }), R(-50, -25, 150, 75)},
    {"ScaleAboutTopLeftPx", Tx([](auto& T) { T.TransformScaleX = 2; T.TransformOriginX = 0; T.TransformOriginY = 0; T.TransformOriginXIsPercent = T.TransformOriginYIsPercent = false; }), R(0, 0, 200, 50)},
    {"QuarterTurn", Tx([](auto& T) { T.TransformRotationDeg = 90; }), R(25, -25, 75, 75)},
    {"TranslateThenRotate", Tx([](auto& T) { T.TransformRotationDeg = 180; T.TransformTranslateX = 30; }), R(-30, 0, 70, 50)},
    {"TinyRotationIgnored", Tx([](auto& T) { T.TransformRotationDeg = 0.005f; }), R(0, 0, 100, 50)},
    {"ZeroScaleKeepsSize", Tx([](auto& T) { T.TransformScaleX = 0; T.TransformScaleY = 0; }), R(0, 0, 100, 50)},
    {"NegativeScaleMirrors", Tx([](auto& T) { T.TransformScaleX = -1; }), R(0, 0, 100, 50)},
    {"SkewX45", Tx([](auto& T) { T.TransformSkewXDeg = 45; }), R(-25, 0, 125, 50)},
    {"NaNScale", Tx([](auto& T) { T.TransformScaleX = kNaN; T.TransformScaleY = 2; }), {}},
    {"InfiniteScale", Tx([](auto& T) { T.TransformScaleX = kInf; }), {}},
    {"HugeScale", Tx([](auto& T) { T.TransformScaleX = T.TransformScaleY = 1e30f; }), {}},
    {"HugeNegativeScale", Tx([](auto& T) { T.TransformScaleX = -3e38f; T.TransformRotationDeg = 33; }), {}},
    {"NaNEverything", Tx([](auto& T) { T.TransformScaleX = T.TransformScaleY = T.TransformRotationDeg = T.TransformTranslateX = T.TransformSkewXDeg = T.TransformOriginX = kNaN; }), {}},
    {"SkewNinety", Tx([](auto& T) { T.TransformSkewXDeg = 90; T.TransformSkewYDeg = -270; }), {}},
    {"HugeTranslateAndRotation", Tx([](auto& T) { T.TransformTranslateX = 3e38f; T.TransformRotationDeg = 1e30f; }), {}},
};

class ItemTransform : public testing::TestWithParam<TTransformCase> {};

// Runs the hostile rows through the same steps as the plain ones: whatever the input, the matrix,
// its inverse and the bounds have to stay finite. The exact rectangle is checked only where a row
// gives one.
TEST_P(ItemTransform, MatrixAndBounds)
{
  const TTransformCase& c = GetParam();
  const QRectF rect = R(0, 0, 100, 50);
  const QTransform m = BuildItemTransformMatrix(rect, c.T);
  EXPECT_TRUE(Finite(m));
  const QRectF b = MatrixRectBounds(rect, m);
  EXPECT_TRUE(Finite(b)) << b.left() << " " << b.right();
  THtmlPaintItem item;
  // Assigns just the transform part of the item; its other fields keep their defaults.
  static_cast<THtmlPaintTransform&>(item) = c.T;
  item.Rect = rect;
  item.HasFilter = true;
  // A huge blur on top of the row's transform: the spread is added to the bounds too, and it must
  // not push them out of float range.
  item.FilterBlurPx = 1e30f;
  EXPECT_TRUE(Finite(ComputePaintItemBounds(item)));
  EXPECT_TRUE(Finite(InvertAffineMatrix(m)));
  EXPECT_TRUE(Finite(TransformedBounds(QPointF(50, 25), rect, m, 3)));
  if (!c.Bounds.isNull()) {
    ExpectRectNear(b, c.Bounds);
    // The blur has to go before the exact comparison, since it would spread the bounds far beyond
    // the expected ones. HasFilter stays set: a filter without blur adds nothing.
    item.FilterBlurPx = 0;
    ExpectRectNear(ComputePaintItemBounds(item), c.Bounds);
  }
}

INSTANTIATE_TEST_SUITE_P(Scene, ItemTransform, testing::ValuesIn(kTransformCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The parameterised tests run under the prefix Scene/, so this plain test can share their suite
// name.
TEST(ItemTransform, TinyRotationGivesOnlyTheTranslation)
{
  // The overload with separate values: translation (4, 0), scale 1, 0.005 degrees, origin 50 % on
  // both axes, no skew. The comparison is exact, so the ignored rotation may leave no trace in any
  // entry.
  const QTransform m = BuildItemTransformMatrix(R(0, 0, 100, 50), 4, 0, 1, 1, 0.005f, 50, 50, true, true, 0, 0);
  EXPECT_EQ(m, QTransform::fromTranslate(4, 0));
}

struct TBoundsCase {
  const char* Name;
  // Applied to an item whose rectangle is R(100, 100, 200, 150).
  std::function<void(THtmlPaintItem&)> Setup;
  QRectF Expected;
};

// Spreads do not add up: ShadowAndBorder grows by 12 px and not by 14, and BlurFilter by 40 px,
// twice its blur, with nothing more for the shadow. The empty row rectangle in TokensCellsRows
// must be left out, or the bounds would reach back to (0, 0). NestedOverflow ends at 100 + 5 + 80
// + 7 = 192, while clipping keeps the item's own bottom. In TransformAfterSpread the shadow comes
// first, 88..212, and doubling about x = 150 then gives 26..274.
const TBoundsCase kBoundsCases[] = {
    {"Plain", [](THtmlPaintItem&) {}, R(100, 100, 200, 150)},
    {"ShadowAndBorder", [](THtmlPaintItem& I) { I.Kind = mpiTableGroup; I.HasShadow = true; I.StrokeThickness = 2; }, R(88, 88, 212, 162)},
    {"ThinStrokeAtLeastOne", [](THtmlPaintItem& I) { I.StrokeThickness = 0.25f; }, R(99, 99, 201, 151)},
    {"BlurFilter", [](THtmlPaintItem& I) { I.HasShadow = true; I.HasFilter = true; I.FilterBlurPx = 20; }, R(60, 60, 240, 190)},
    {"TokensCellsRows", [](THtmlPaintItem& I) {
       THtmlTextLayoutToken t;
       t.Rect = R(90, 120, 95, 130);
       I.TextTokens.push_back(t);
       I.CellRects.append(R(150, 140, 250, 160));
       I.TableRowRects.append(R(0, 0, 0, 0));
     }, R(90, 100, 250, 160)},
    {"NestedOverflow", [](THtmlPaintItem& I) { I.Kind = mpiContainer; I.NestedVisualHeight = 80; I.PaddingTop = 5; I.PaddingBottom = 7; }, R(100, 100, 200, 192)},
    {"NestedClipped", [](THtmlPaintItem& I) { I.Kind = mpiContainer; I.NestedVisualHeight = 80; I.OverflowHidden = true; }, R(100, 100, 200, 150)},
    {"TransformAfterSpread", [](THtmlPaintItem& I) { I.HasShadow = true; I.HasTransform = true; I.TransformScaleX = 2; }, R(26, 88, 274, 162)},
};

class ItemBounds : public testing::TestWithParam<TBoundsCase> {};

TEST_P(ItemBounds, Covers)
{
  THtmlPaintItem item;
  item.Rect = R(100, 100, 200, 150);
  GetParam().Setup(item);
  ExpectRectNear(ComputePaintItemBounds(item), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Scene, ItemBounds, testing::ValuesIn(kBoundsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ItemBounds, LocalBoundsLeaveTheOwnTransformToTheLayer)
{
  // A layer carries the item's transform and applies it when it composites: the area it covers
  // is the item before its transform (once more through the transform would scale it twice).
  THtmlPaintItem item;
  item.Rect = R(260, 40, 420, 140);
  item.HasTransform = true;
  item.TransformScaleX = item.TransformScaleY = 0.7f;
  ExpectRectNear(ComputePaintItemLocalBounds(item), item.Rect);
  // The full bounds do include the scale: about the centre (340, 90) the half width 80 becomes 56
  // and the half height 50 becomes 35.
  ExpectRectNear(ComputePaintItemBounds(item), R(284, 55, 396, 125));
}

TEST(ItemMoves, OffsetCopiesAndContentRect)
{
  THtmlPaintItem item;
  item.Rect = R(0, 0, 100, 40);
  item.CellRects = {R(0, 0, 10, 10)};
  item.TableRowRects = {R(0, 0, 100, 10)};
  THtmlTextLayoutToken t;
  t.Rect = R(1, 1, 5, 5);
  item.TextTokens.push_back(t);
  // A shift this small counts as none, so the rectangle comes back unchanged.
  EXPECT_EQ(OffsetPaintItem(item, QPointF(0.0005, 0)).Rect, item.Rect);
  // A move has to carry the cell, row and token rectangles along with the item's own, since they
  // are in the same coordinates.
  const THtmlPaintItem moved = OffsetPaintItem(item, QPointF(3, 4));
  EXPECT_EQ(moved.Rect, R(3, 4, 103, 44));
  EXPECT_EQ(moved.CellRects.front(), R(3, 4, 13, 14));
  EXPECT_EQ(moved.TableRowRects.front(), R(3, 4, 103, 14));
  EXPECT_EQ(moved.TextTokens.front().Rect, R(4, 5, 8, 9));
  EXPECT_EQ(item.CellRects.front(), R(0, 0, 10, 10));  // the original keeps its geometry
  EXPECT_EQ(item.TextTokens.front().Rect, R(1, 1, 5, 5));
  item.StrokeThickness = 2;
  item.PaddingLeft = 3;
  item.PaddingTop = -5;
  item.PaddingRight = 1;
  item.PaddingBottom = 4;
  // The border and the padding come off each side, and a negative padding counts as 0: left 2 + 3
  // = 5, top 2 + 0 = 2, right 100 - 2 - 1 = 97, bottom 40 - 2 - 4 = 34.
  EXPECT_EQ(PaintItemContentRect(item), R(5, 2, 97, 34));
  QList<int32_t> a;
  AppendIndex(a, 7);
  EXPECT_EQ(a, QList<int32_t>{7});
}

struct TClassCase {
  const char* Name;
  std::function<void(THtmlPaintItem&)> Setup;
  // The three answers build on each other in the table: a row that needs a layer also needs
  // isolation, and one that needs isolation also gets a chunk of its own. The reverse does not
  // hold, as Float and TableRow show.
  bool Layer, Isolation, OwnChunk;
  THtmlPaintChunkKind Chunk;
};

// Several rows sit on either side of a threshold: a rotation of 0.005 or 0.02 degrees, an opacity
// of 0.9995 or 0.99. Values without their switch do nothing, such as an angle without HasTransform
// or a ZIndex on a static item. Nested HTML made only of spaces asks for no isolation, but the
// container still gets its own chunk.
const TClassCase kClassCases[] = {
    {"PlainText", [](THtmlPaintItem&) {}, false, false, false, mpcNormalFlow},
    {"TinyRotation", [](THtmlPaintItem& I) { I.HasTransform = true; I.TransformRotationDeg = 0.005f; }, false, false, false, mpcNormalFlow},
    {"Rotation", [](THtmlPaintItem& I) { I.HasTransform = true; I.TransformRotationDeg = 0.02f; }, true, true, true, mpcStackingContext},
    {"TransformFlagOff", [](THtmlPaintItem& I) { I.TransformRotationDeg = 30; }, false, false, false, mpcNormalFlow},
    {"ScaleNearOne", [](THtmlPaintItem& I) { I.HasTransform = true; I.TransformScaleY = 1.0009f; }, false, false, false, mpcNormalFlow},
    {"Scale", [](THtmlPaintItem& I) { I.HasTransform = true; I.TransformScaleY = 0.5f; }, true, true, true, mpcStackingContext},
    {"OpacityNearOne", [](THtmlPaintItem& I) { I.Opacity = 0.9995f; }, false, false, false, mpcNormalFlow},
    {"Opacity", [](THtmlPaintItem& I) { I.Opacity = 0.99f; }, true, true, true, mpcStackingContext},
    {"RelativeZeroZ", [](THtmlPaintItem& I) { I.PositionKind = mpRelative; }, false, false, false, mpcPositioned},
    {"AbsoluteNegativeZ", [](THtmlPaintItem& I) { I.PositionKind = mpAbsolute; I.ZIndex = -1; }, true, true, true, mpcStackingContext},
    {"StaticWithZ", [](THtmlPaintItem& I) { I.ZIndex = 5; }, false, false, false, mpcNormalFlow},
    {"Isolate", [](THtmlPaintItem& I) { I.IsolationIsolate = true; }, true, true, true, mpcStackingContext},
    {"LocalClip", [](THtmlPaintItem& I) { I.HasLocalClipRect = true; }, true, true, true, mpcStackingContext},
    {"Blur", [](THtmlPaintItem& I) { I.HasFilter = true; I.FilterBlurPx = 0.02f; }, true, true, true, mpcStackingContext},
    {"NeutralFilter", [](THtmlPaintItem& I) { I.HasFilter = true; I.FilterBrightness = 1.0005f; I.FilterGrayscale = 0.0005f; }, false, false, false, mpcNormalFlow},
    {"Grayscale", [](THtmlPaintItem& I) { I.HasFilter = true; I.FilterGrayscale = 0.5f; }, true, true, true, mpcStackingContext},
    {"OverflowHidden", [](THtmlPaintItem& I) { I.OverflowHidden = true; }, false, true, true, mpcNormalFlow},
    {"NestedContainer", [](THtmlPaintItem& I) { I.Kind = mpiContainer; I.NestedHtml = "<b>x</b>"; }, false, true, true, mpcNormalFlow},
    {"BlankNestedContainer", [](THtmlPaintItem& I) { I.Kind = mpiContainer; I.NestedHtml = "  "; }, false, false, true, mpcNormalFlow},
    {"Float", [](THtmlPaintItem& I) { I.FloatKind = mfRight; }, false, false, true, mpcFloat},
    // Positioned, a float paints with the positioned boxes, above the floats.
    {"RelativeFloat", [](THtmlPaintItem& I) { I.FloatKind = mfRight; I.PositionKind = mpRelative; }, false, false, true, mpcPositioned},
    {"TableRow", [](THtmlPaintItem& I) { I.Kind = mpiTableRow; }, false, false, true, mpcNormalFlow},
};

class ItemClassification : public testing::TestWithParam<TClassCase> {};

TEST_P(ItemClassification, LayerIsolationChunk)
{
  THtmlPaintItem item;
  GetParam().Setup(item);
  EXPECT_EQ(PaintItemNeedsLayer(item), GetParam().Layer);
  EXPECT_EQ(PaintItemNeedsIsolation(item), GetParam().Isolation);
  EXPECT_EQ(PaintItemNeedsOwnChunk(item), GetParam().OwnChunk);
  EXPECT_EQ(PaintChunkKindOf(item), GetParam().Chunk);
}

INSTANTIATE_TEST_SUITE_P(Scene, ItemClassification, testing::ValuesIn(kClassCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ItemClassification, PhasesFragmentKindsAndOrderClass)
{
  const auto phase = [](THtmlPaintChunkKind AKind, int32_t AZ, THtmlPositionKind APos) {
    THtmlPaintChunk c;
    c.Kind = AKind;
    c.ZIndex = AZ;
    c.PositionKind = APos;
    return StackingPhaseOf(c);
  };
  // A negative z-index decides before the chunk's kind does, so even a float goes to the negative
  // phase. A positive one does not lift a float out of the float phase, as the next check shows.
  EXPECT_EQ(phase(mpcFloat, -2, mpStatic), mscpNegativeZ);
  EXPECT_EQ(phase(mpcFloat, 3, mpRelative), mscpFloat);
  EXPECT_EQ(phase(mpcStackingContext, 3, mpStatic), mscpPositiveZ);
  EXPECT_EQ(phase(mpcPositioned, 0, mpAbsolute), mscpPositionedAuto);
  EXPECT_EQ(phase(mpcNormalFlow, 0, mpStatic), mscpInFlow);
  const auto kindOf = [](THtmlPaintItemKind AKind) {
    THtmlPaintItem i;
    i.Kind = AKind;
    return LayoutFragmentKindOf(i);
  };
  EXPECT_EQ(kindOf(mpiImage), mlfImage);
  EXPECT_EQ(kindOf(mpiTableRow), mlfTableRow);
  // A table group shares the fragment kind of a table row.
  EXPECT_EQ(kindOf(mpiTableGroup), mlfTableRow);
  EXPECT_EQ(kindOf(mpiContainer), mlfContainer);
  EXPECT_EQ(kindOf(mpiRule), mlfBlock);
  // The classes in paint order: positioned with a negative z-index, not positioned, positioned at
  // zero, positioned above zero. The static item stays in class 1 in spite of its z-index of 9.
  EXPECT_EQ(PaintOrderClass(mpAbsolute, -1), 0);
  EXPECT_EQ(PaintOrderClass(mpStatic, 9), 1);
  EXPECT_EQ(PaintOrderClass(mpRelative, 0), 2);
  EXPECT_EQ(PaintOrderClass(mpAbsolute, 1), 3);
  QList<THtmlPaintItem> items(4);
  // PaintOrder follows the index, so an order other than 0, 1, 2, 3 can only come from position
  // and z-index.
  const THtmlPositionKind pos[] = {mpRelative, mpStatic, mpStatic, mpAbsolute};
  const int32_t z[] = {0, 0, -1, 2};
  for (int i = 0; i < 4; ++i) {
    items[i].PaintOrder = i;
    items[i].PositionKind = pos[i];
    items[i].ZIndex = z[i];
  }
  QList<int32_t> order{0, 1, 2, 3};
  SortByPaintOrder(items, order);
  // Item 2 comes before item 1 because of its z-index of -1, though both are static. The relative
  // item 0 follows the static ones, and the absolute item with z-index 2 is last.
  EXPECT_EQ(order, (QList<int32_t>{2, 1, 0, 3}));
  QList<int32_t> withBad{3, 9, 0, -1, 2};
  SortByPaintOrder(items, withBad);
  EXPECT_EQ(withBad, (QList<int32_t>{9, -1, 2, 0, 3}));  // indexes outside the items first, in order
}

struct TImageCase {
  const char* Name;
  std::function<void(THtmlPaintItem&)> Setup;
  THtmlImageDependency Expected;
};

// What counts is whether the arriving image can change the layout. With both size hints the box is
// settled and a repaint is enough; with only a width the height is still open. Backgrounds take no
// part in sizing, and clipped nested HTML cannot grow its item, while unclipped HTML can. The key
// with capitals in scheme and host still has to match.
const TImageCase kImageCases[] = {
    {"Unrelated", [](THtmlPaintItem& I) { I.ImageKey = "other.png"; }, hidNone},
    {"ImageWithoutHints", [](THtmlPaintItem& I) { I.ImageKey = "HTTP://Example.com/a.png"; I.ImageWidthHint = 10; }, hidRelayout},
    {"ImageWithHints", [](THtmlPaintItem& I) { I.ImageKey = "http://example.com/a.png"; I.ImageWidthHint = 10; I.ImageHeightHint = 5; }, hidRepaint},
    {"Background", [](THtmlPaintItem& I) { I.BackgroundImageKey = "http://example.com/a.png"; }, hidRepaint},
    {"TokenImage", [](THtmlPaintItem& I) {
       THtmlTextLayoutToken t;
       t.Kind = mlrImage;
       t.EditObject().ImageKey = "http://example.com/a.png";
       I.TextTokens.push_back(t);
     }, hidRelayout},
    {"NestedClipped", [](THtmlPaintItem& I) { I.NestedHtml = "<img src=\"http://example.com/a.png\">"; I.OverflowHidden = true; }, hidRepaint},
    {"NestedUnclipped", [](THtmlPaintItem& I) { I.NestedHtml = "<img src=\"http://example.com/a.png\">"; }, hidRelayout},
    {"RowBackground", [](THtmlPaintItem& I) {
       THtmlPaintTableRow r;
       r.BackgroundImageKey = "http://example.com/a.png";
       I.TableRows.append(r);
     }, hidRepaint},
};

class ItemImageState : public testing::TestWithParam<TImageCase> {};

TEST_P(ItemImageState, Dependency)
{
  THtmlPaintItem item;
  GetParam().Setup(item);
  EXPECT_EQ(PaintItemImageState(item, "http://example.com/a.png"), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Scene, ItemImageState, testing::ValuesIn(kImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Red on the left (x 0 to 4) and blue on the right (5 to 9), so a single pixel tells which part
// was drawn and which way round.
QImage Halves()
{
  QImage b(10, 10, QImage::Format_ARGB32_Premultiplied);
  b.fill(Qt::red);
  QPainter p(&b);
  p.fillRect(5, 0, 5, 10, Qt::blue);
  return b;
}

TEST(ItemBitmaps, TransformedAndVisiblePart)
{
  const QImage bitmap = Halves();
  QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    // The inner block ends the painter before the canvas is read and filled again.
    QPainter p(&canvas);
    // Half a turn that keeps (30, 30) (d = (-30, -30)) swaps the halves in place.
    DrawTransformedBitmap(&p, &bitmap, QPointF(-20, -20), R(10, 10, 50, 50), 1, false, {}, QTransform(-1, 0, 0, -1, 0, 0));
    // No bitmap here, and a target of no width in the next call: both have to return without
    // failing.
    DrawTransformedBitmap(&p, nullptr, QPointF(), R(0, 0, 10, 10), 1, false, {}, QTransform());
    DrawTransformedBitmap(&p, &bitmap, QPointF(), R(60, 60, 60, 90), 1, false, {}, QTransform());
  }
  // Enlarged to 40 x 40 px at x = 10 the bitmap would be red up to x = 30 and blue after it; the
  // half turn swaps that, so x = 15 is blue and x = 45 red. x = 5 lies outside the target and
  // stays empty.
  EXPECT_EQ(canvas.pixelColor(15, 30), QColor(Qt::blue));
  EXPECT_EQ(canvas.pixelColor(45, 30), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(5, 30).alpha(), 0);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    // The visible part 20..40 of the 40 px target is the blue half of the bitmap, and the offset
    // puts it at 70..90. The clip is given in the same coordinates as the target and moves with
    // the offset; left where it is, 0..40, it would cut away everything drawn.
    DrawBitmapVisiblePart(&p, &bitmap, R(0, 0, 40, 40), R(20, 0, 40, 40), QPointF(50, 0), 1, true, R(0, 0, 40, 20));
  }
  EXPECT_EQ(canvas.pixelColor(75, 10), QColor(Qt::blue));  // right half, moved by the offset
  EXPECT_EQ(canvas.pixelColor(65, 10).alpha(), 0);  // left half not drawn
  EXPECT_EQ(canvas.pixelColor(75, 30).alpha(), 0);  // clipped away
  // The place the right half would take without the offset stays empty.
  EXPECT_EQ(canvas.pixelColor(25, 10).alpha(), 0);
}

}  // namespace
