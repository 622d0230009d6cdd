// Paint layers and dirty fragments as JSON: key order, value forms and rounding, the null clip,
// the dirty fragments left out when empty, and the overlap test with touching rectangles.

#include "html/scene/FvHtml.Scene.LayerJson.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

std::string Text(const TFvJsonValue& AValue) { return FvJsonWrite(AValue).toStdString(); }

std::string Keys(const TFvJsonValue& AObject)
{
  // The keys are joined in the order the object holds them, so a test on this text checks the
  // order as well as the presence of each key.
  std::string Out;
  for (const TFvJsonMember& M : AObject.Members()) {
    if (!Out.empty()) Out += ',';
    Out += M.Key.toStdString();
  }
  return Out;
}

std::string Member(const TFvJsonValue& AObject, const char* AKey)
{
  const TFvJsonValue* V = AObject.Find(QString::fromLatin1(AKey));
  // Find gives a null pointer for an absent key. The marker keeps that case apart from a key
  // written with the JSON value null.
  return V ? Text(*V) : std::string("<missing>");
}

TEST(PaintLayerJson, KeysInOrder)
{
  // A default layer is enough here: every key is written whatever the values are, including the
  // clip keys of a layer without a clip.
  EXPECT_EQ(Keys(PaintLayerToJson(0, THtmlPaintLayer())),
            "index,parentLayerIndex,contextIndex,ownedContextIndex,chunkIndex,clipNodeIndex,effectNodeIndex,"
            "transformNodeIndex,bounds,hasClipRect,clipRect,clipFragmentIndexes,childLayerIndexes,itemIndexes,"
            "fragmentIndexes,compositeOpacity,relativeTransformX,relativeTransformY,relativeScaleX,relativeScaleY,"
            "relativeRotationDeg,relativeTransformMatrix,localBlurPx,localBrightness,localGrayscale,cornerRadius,"
            "hasRoundedClip,dirty,isStackingContext,isGroupLayer");
}

THtmlPaintLayer FilledLayer()
{
  // The indexes all differ, so a writer that mixes up two fields gives a wrong number instead of
  // passing by chance.
  THtmlPaintLayer L;
  L.ParentLayerIndex = 2;
  L.ContextIndex = 3;
  L.OwnedContextIndex = 4;
  L.ChunkIndex = 5;
  L.ClipNodeIndex = 6;
  L.EffectNodeIndex = 7;
  L.TransformNodeIndex = 8;
  L.ChildLayerIndexes = {9, 10};
  L.ItemIndexes = {11};
  L.FragmentIndexes = {12, 13, 14};
  // The right edge is rounded from the unrounded sum: 1.005 + 30.333 = 31.338 gives 31.34, whereas
  // adding the written 1 and 30.33 would give 31.33.
  L.Bounds = QRectF(1.005, 2, 30.333, 40);
  L.HasClipRect = true;
  L.ClipRect = QRectF(0, 0, 5, 6);
  L.ClipFragmentIndexes = {15};
  L.CompositeOpacity = 0.12345f;
  L.RelativeTransformX = 10.004f;
  L.RelativeTransformY = -3.336f;
  L.RelativeScaleX = 1.23456f;
  L.RelativeScaleY = 0.5f;
  L.RelativeRotationDeg = 45.0004f;
  // The matrix has its own precision: 1.23456 is written as 1.2346 here, with four decimals, but
  // as 1.235 for the separate scale. The translation keeps two decimals, so 10.004 becomes 10 and
  // -3.336 becomes -3.34.
  L.RelativeTransformMatrix = QTransform(1.23456, 0, 0, 1, 10.004, -3.336);
  // As a float, 2.345 lies slightly above the decimal value, so two decimals give 2.35 and no tie
  // arises.
  L.LocalBlurPx = 2.345f;
  L.LocalBrightness = 1.5f;
  L.LocalGrayscale = 0.25f;
  // 8.125 is exact in binary and therefore a real tie; rounding half to even gives 8.12, not 8.13.
  L.CornerRadius = 8.125f;
  L.HasRoundedClip = true;
  L.Dirty = false;
  L.IsStackingContext = true;
  L.IsGroupLayer = true;
  L.Bitmap = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);  // never written
  return L;
}

struct TLayerValueCase {
  const char* Name;
  const char* Key;
  const char* Expected;
};

// The expected texts are compared exactly, so they also fix that trailing zeros are dropped and
// that rectangles carry both their edges and their size.
const TLayerValueCase kLayerValues[] = {
    {"Index", "index", "7"},
    {"Parent", "parentLayerIndex", "2"},
    {"TransformNode", "transformNodeIndex", "8"},
    {"BoundsTwoDecimals", "bounds", R"({"left":1,"top":2,"right":31.34,"bottom":42,"width":30.33,"height":40})"},
    {"ClipRect", "clipRect", R"({"left":0,"top":0,"right":5,"bottom":6,"width":5,"height":6})"},
    {"HasClip", "hasClipRect", "true"},
    {"ChildLayers", "childLayerIndexes", "[9,10]"},
    {"Fragments", "fragmentIndexes", "[12,13,14]"},
    {"ClipFragments", "clipFragmentIndexes", "[15]"},
    {"OpacityThreeDecimals", "compositeOpacity", "0.123"},
    {"TranslationTwoDecimals", "relativeTransformX", "10"},
    {"NegativeTranslation", "relativeTransformY", "-3.34"},
    {"ScaleThreeDecimals", "relativeScaleX", "1.235"},
    {"Rotation", "relativeRotationDeg", "45"},
    {"Matrix", "relativeTransformMatrix", R"({"m11":1.2346,"m12":0,"m21":0,"m22":1,"m31":10,"m32":-3.34})"},
    {"Blur", "localBlurPx", "2.35"},
    {"Brightness", "localBrightness", "1.5"},
    {"Grayscale", "localGrayscale", "0.25"},
    {"CornerRadiusHalfToEven", "cornerRadius", "8.12"},
    {"RoundedClip", "hasRoundedClip", "true"},
    {"Dirty", "dirty", "false"},
    {"Group", "isGroupLayer", "true"},
};

class PaintLayerValueTest : public testing::TestWithParam<TLayerValueCase> {};

TEST_P(PaintLayerValueTest, Writes)
{
  // The written index comes from the first argument, 7, which matches none of the layer's own
  // fields set above.
  EXPECT_EQ(Member(PaintLayerToJson(7, FilledLayer()), GetParam().Key), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Scene, PaintLayerValueTest, testing::ValuesIn(kLayerValues),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PaintLayerJson, NoClipWritesNull)
{
  THtmlPaintLayer L;
  L.ClipRect = QRectF(1, 2, 3, 4);  // ignored without the flag
  const TFvJsonValue V = PaintLayerToJson(0, L);
  EXPECT_EQ(Member(V, "hasClipRect"), "false");
  // The key stays in the object with the value null, so a reader can count on finding it.
  EXPECT_EQ(Member(V, "clipRect"), "null");
  EXPECT_EQ(Member(V, "clipFragmentIndexes"), "[]");
}

TEST(PaintLayerJson, ArrayNumbersLayersByPosition)
{
  QList<THtmlPaintLayer> Layers(3);
  // Only the middle layer is changed, which shows below that the layers keep their places in the
  // array.
  Layers[1].ChunkIndex = 4;
  const TFvJsonValue A = PaintLayersToJson(Layers);
  ASSERT_EQ(A.Count(), 3);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Member(A.At(I), "index"), std::to_string(I));
  EXPECT_EQ(Member(A.At(1), "chunkIndex"), "4");
  // An empty list gives an empty array, not null.
  EXPECT_EQ(Text(PaintLayersToJson({})), "[]");
}

struct TDirtyCase {
  const char* Name;
  // The position in this list is the fragment index.
  QList<THtmlDocumentDirtyFlags> Flags;
  const char* Expected;
};

// Fragments with no flags are left out, but the others keep their original index: in the last case
// the entry after the zero is still fragment 2. The flag names follow the order of the document
// steps, not the order in which the bits were combined.
const TDirtyCase kDirtyCases[] = {
    {"Empty", {}, "[]"},
    {"Undisturbed", {0, 0, 0}, "[]"},
    {"OnlyTheSecond", {0, HtmlDirtyFlag(hddfPaint)}, R"([{"fragmentIndex":1,"flags":"paint"}])"},
    {"FlagOrder",
     {THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfLayout)), 0,
      THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfComposite) | HtmlDirtyFlag(hddfStyle) | HtmlDirtyFlag(hddfPrePaint))},
     R"([{"fragmentIndex":0,"flags":"layout,paint"},{"fragmentIndex":2,"flags":"style,prepaint,composite"}])"},
};

class DirtyFragmentsJsonTest : public testing::TestWithParam<TDirtyCase> {};

TEST_P(DirtyFragmentsJsonTest, Writes) { EXPECT_EQ(Text(DirtyFragmentsToJson(GetParam().Flags)), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(Scene, DirtyFragmentsJsonTest, testing::ValuesIn(kDirtyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TOverlapCase {
  const char* Name;
  // Both are kept as stated, so an empty rectangle such as the one on the edge still takes part as
  // a point.
  QRectF A, B;
  bool Expected;
};

// Rectangles as (left, top, width, height).
const TOverlapCase kOverlapCases[] = {
    {"Inside", QRectF(0, 0, 10, 10), QRectF(2, 2, 3, 3), true},
    {"Crossing", QRectF(0, 0, 10, 10), QRectF(5, -5, 10, 10), true},
    {"TouchAtCorner", QRectF(0, 0, 10, 10), QRectF(10, 10, 10, 10), true},
    {"TouchAlongEdge", QRectF(0, 0, 10, 10), QRectF(10, 0, 10, 10), true},
    {"GapRight", QRectF(0, 0, 10, 10), QRectF(10.5, 0, 9.5, 10), false},
    {"GapLeft", QRectF(10.5, 0, 9.5, 10), QRectF(0, 0, 10, 10), false},
    {"GapBelow", QRectF(0, 0, 10, 10), QRectF(0, 10.01, 10, 10), false},
    {"GapAbove", QRectF(0, 10.01, 10, 10), QRectF(0, 0, 10, 10), false},
    {"EmptyOnTheEdge", QRectF(0, 0, 10, 10), QRectF(10, 5, 0, 0), true},
};

class RectsOverlapTest : public testing::TestWithParam<TOverlapCase> {};

TEST_P(RectsOverlapTest, Answers)
{
  // The comparison includes the borders: 10 against 10 overlaps, 10 against 10.5 does not.
  // QRectF::intersects can't replace it, since it answers false for rectangles that merely touch
  // and for one without width.
  EXPECT_EQ(RectsOverlap(GetParam().A, GetParam().B), GetParam().Expected);
  EXPECT_EQ(RectsOverlap(GetParam().B, GetParam().A), GetParam().Expected);  // symmetric
}

INSTANTIATE_TEST_SUITE_P(Scene, RectsOverlapTest, testing::ValuesIn(kOverlapCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
