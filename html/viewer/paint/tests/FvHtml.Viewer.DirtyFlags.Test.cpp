// Document and structure dirty flags: sizing, the subtree and chain marks, propagation from
// fragments up to the layers, the paint-only test, the refresh of dirty root layers with a
// stand-in painter, loaded images, and the reset. Scenes are hand-made so every expected flag
// follows from the structure; one scene comes through the whole layer build.
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"

#include <QImage>

#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr THtmlDocumentDirtyFlags kPaint = HtmlDirtyFlag(hddfPaint);
constexpr THtmlDocumentDirtyFlags kLayout = HtmlDirtyFlag(hddfLayout);
constexpr THtmlDocumentDirtyFlags kPaintComposite = HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite);
constexpr THtmlDocumentDirtyFlags kLayoutAndPaint = HtmlDirtyFlag(hddfLayout) | kHtmlAllPaintDirtyFlags;

// Only the geometry and the paint order are set here; BuiltScene adds the source block, and the
// tests add what else they need.
THtmlPaintItem Item(const QRectF& ARect, int32_t APaintOrder)
{
  THtmlPaintItem I;
  I.Rect = ARect;
  I.PaintOrder = APaintOrder;
  return I;
}

// A built scene: item 0 (opacity: a context with a group layer) holds item 1 through the
// kernel; item 2 is a sibling in the flow.
THtmlViewerSceneState BuiltScene()
{
  THtmlViewerSceneState S;
  THtmlLayoutBlock block;
  // The blocks get neutral values by hand (opacity 1, scale 1, brightness 1), so the one thing in
  // the scene that calls for a group is item 0's own opacity of 0.5.
  block.Opacity = 1;
  block.TransformScaleX = block.TransformScaleY = 1;
  block.FilterBrightness = 1;
  S.Blocks = {block, block, block};
  // Tops are measured from the document, not from the parent: kernel(1, 1, 10, 50) spans y 10 to
  // 60, the same place as item 1's rectangle. A negative block index makes the fragment the
  // viewport, which has no block.
  const auto kernel = [](int32_t AParent, int32_t ABlock, float ATop, float AHeight) {
    THtmlNgFragment K;
    K.ParentIndex = AParent;
    K.BlockIndex = ABlock;
    K.Kind = ABlock < 0 ? mnfViewport : mnfBlock;
    K.Bounds = TRectF{0, ATop, 100, ATop + AHeight};
    return K;
  };
  S.LayoutKernel.Fragments = {kernel(-1, -1, 0, 300), kernel(0, 0, 0, 100), kernel(1, 1, 10, 50),
                              kernel(0, 2, 100, 100)};
  // Fragment 0 is the viewport, so block i lies in fragment i + 1. This list and the
  // SourceBlockIndex set below tie an item to its kernel fragment, and so item 1 to its parent,
  // item 0.
  S.LayoutKernel.BlockToFragmentIndexes = {1, 2, 3};
  S.Items = {Item(QRectF(0, 0, 100, 100), 0), Item(QRectF(0, 10, 100, 50), 1), Item(QRectF(0, 100, 100, 100), 2)};
  for (int32_t i = 0; i < 3; ++i) S.Items[i].SourceBlockIndex = i;
  S.Items[0].Opacity = 0.5f;
  // The build comes last because it reads what was set above; with the opacity set after it, layer
  // 0 would not be the group that the tests count on.
  BuildPaintLayers(S, false);
  return S;
}

// The other tests address layers, fragments and objects of this scene by number. If the build ever
// orders them differently, this test fails first and shows that the numbers used below have moved.
TEST(DirtyFlags, BuiltSceneHasTheExpectedShape)
{
  const THtmlViewerSceneState S = BuiltScene();
  // viewport, three item roots; group {[0] [1]}, then [2].
  ASSERT_EQ(S.LayoutFragments.size(), 4);
  ASSERT_EQ(S.PaintLayers.size(), 4);
  EXPECT_TRUE(S.PaintLayers[0].IsGroupLayer);
  EXPECT_EQ(S.PaintLayers[1].ParentLayerIndex, 0);
  EXPECT_EQ(S.PaintLayers[2].ParentLayerIndex, 0);
  EXPECT_EQ(S.PaintLayers[2].ItemIndexes, QList<int32_t>{1});
  EXPECT_EQ(S.PaintLayers[3].ItemIndexes, QList<int32_t>{2});
  EXPECT_EQ(S.LayoutObjects[1].ParentIndex, 0);
}

TEST(DirtyFlags, EmptySetMatchesNothingAndChangesNothing)
{
  THtmlViewerSceneState S = BuiltScene();
  // The build has already sized the flag lists, so a fragment can be marked by its index without a
  // call to EnsureFragmentDirtyFlags.
  S.DirtyFragmentFlags[1] = kPaint;
  EXPECT_FALSE(AnyFragmentDirty(S, 0));
  EXPECT_TRUE(AnyFragmentDirty(S, kPaint));
  EXPECT_FALSE(AnyFragmentDirty(S, kLayout));

  // The lists are emptied so that a call with no flags must not even size them: a setter that made
  // room before looking at its flags would leave a list of zeros and fail the isEmpty checks.
  S.DirtyLayoutObjectFlags.clear();
  S.DirtyFragmentTreeNodeFlags.clear();
  S.DirtyPaintChunkFlags.clear();
  S.DirtyPaintLayerFlags.clear();
  for (THtmlPaintLayer& L : S.PaintLayers) L.Dirty = false;
  SetTreeNodeDirty(S, 1, 0);
  SetLayoutObjectDirty(S, 1, 0);
  SetPaintChunkDirty(S, 1, 0);
  SetPaintLayerDirty(S, 1, 0);
  EXPECT_TRUE(S.DirtyLayoutObjectFlags.isEmpty());
  EXPECT_TRUE(S.DirtyFragmentTreeNodeFlags.isEmpty());
  EXPECT_TRUE(S.DirtyPaintChunkFlags.isEmpty());
  EXPECT_TRUE(S.DirtyPaintLayerFlags.isEmpty());
  for (const THtmlPaintLayer& L : S.PaintLayers) EXPECT_FALSE(L.Dirty);
}

// The ten entries hold 1, 2, 4, 8, 16 and again from 1, so a lost or shifted entry shows. Growing
// to twelve fragments must append two zeros and leave the first ten as they were.
TEST(DirtyFlags, EnsureKeepsExistingEntriesAndAddsEmptyOnes)
{
  THtmlViewerSceneState S;
  S.LayoutFragments = QList<THtmlLayoutFragment>(10);
  EnsureFragmentDirtyFlags(S);
  for (int i = 0; i < 10; ++i) S.DirtyFragmentFlags[i] = THtmlDocumentDirtyFlags(1u << (i % 5));
  S.LayoutFragments.resize(12);
  EnsureFragmentDirtyFlags(S);
  ASSERT_EQ(S.DirtyFragmentFlags.size(), 12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(S.DirtyFragmentFlags[i], 1u << (i % 5));
  EXPECT_EQ(S.DirtyFragmentFlags[10], 0);
  EXPECT_EQ(S.DirtyFragmentFlags[11], 0);
  // Clearing zeroes the entries but keeps their number, so the list still matches the fragments.
  // The mask 0xFF covers the five bits used above.
  ClearFragmentDirtyFlags(S);
  EXPECT_EQ(S.DirtyFragmentFlags.size(), 12);
  EXPECT_FALSE(AnyFragmentDirty(S, 0xFF));
}

TEST(DirtyFlags, SubtreeMarksTheFragmentsBelowTheNode)
{
  THtmlViewerSceneState S = BuiltScene();
  // Fragment 1 belongs to item 0 and holds fragment 2. Both get the flag; the viewport above (0)
  // and the sibling (3) stay clean, since this call works downwards only.
  SetFragmentSubtreeDirty(S, 1, kPaint);
  EXPECT_EQ(S.DirtyFragmentFlags, (QList<THtmlDocumentDirtyFlags>{0, kPaint, kPaint, 0}));
  // An index past the end is ignored.
  SetFragmentSubtreeDirty(S, 99, kLayout);
  EXPECT_EQ(S.DirtyFragmentFlags[0], 0);

  // Without a tree node the fragment alone gets the flags.
  THtmlViewerSceneState T;
  // The parent indexes alone do not let the call descend: fragment 2 names 1 as its parent, yet
  // stays clean because no tree nodes were built for this state.
  T.LayoutFragments = QList<THtmlLayoutFragment>(3);
  T.LayoutFragments[1].ParentIndex = 0;
  T.LayoutFragments[2].ParentIndex = 1;
  SetFragmentSubtreeDirty(T, 1, kLayout);
  EXPECT_EQ(T.DirtyFragmentFlags, (QList<THtmlDocumentDirtyFlags>{0, kLayout, 0}));
}

TEST(DirtyFlags, PropagationReachesEveryStructureAbove)
{
  THtmlViewerSceneState S = BuiltScene();
  for (THtmlPaintLayer& L : S.PaintLayers) L.Dirty = false;
  // The flag is written straight into the list, so whatever the other lists show afterwards comes
  // from PropagateFragmentDirtyFlags.
  S.DirtyFragmentFlags[2] = kPaint;  // item 1, inside the group
  PropagateFragmentDirtyFlags(S);
  // Tree node 2 and its ancestors 1, 0; object 1 and its parent 0.
  EXPECT_EQ(S.DirtyFragmentTreeNodeFlags, (QList<THtmlDocumentDirtyFlags>{kPaint, kPaint, kPaint, 0}));
  EXPECT_EQ(S.DirtyLayoutObjectFlags, (QList<THtmlDocumentDirtyFlags>{kPaint, kPaint, 0}));
  // Item 1's chunk, its context (the group's) and the root context; its layer and the group.
  const int32_t chunk = S.PaintLayers[2].ChunkIndex;
  EXPECT_EQ(S.DirtyPaintChunkFlags[chunk], kPaint);
  // Item 2's chunk is outside the group and must stay clean, or a change inside the group would
  // repaint its neighbour.
  EXPECT_EQ(S.DirtyPaintChunkFlags[S.PaintLayers[3].ChunkIndex], 0);
  EXPECT_EQ(S.DirtyContextFlags, (QList<THtmlDocumentDirtyFlags>{kPaint, kPaint}));
  // Layer 1, item 0's own content, stays clean although it is in the same group: the walk goes
  // from layer 2 to its parent 0 and does not come down again.
  EXPECT_EQ(S.DirtyPaintLayerFlags, (QList<THtmlDocumentDirtyFlags>{kPaint, 0, kPaint, 0}));
  EXPECT_TRUE(S.PaintLayers[0].Dirty);
  EXPECT_FALSE(S.PaintLayers[1].Dirty);
  EXPECT_TRUE(S.PaintLayers[2].Dirty);
  EXPECT_FALSE(S.PaintLayers[3].Dirty);
  // Layout alone marks no layer for repainting.
  THtmlViewerSceneState T = BuiltScene();
  for (THtmlPaintLayer& L : T.PaintLayers) L.Dirty = false;
  // The flag list and the layer's Dirty field are separate records: the list takes whatever flags
  // it is given, while Dirty is set for paint flags and stays false here.
  SetPaintLayerDirty(T, 2, kLayout);
  EXPECT_EQ(T.DirtyPaintLayerFlags[2], kLayout);
  EXPECT_FALSE(T.PaintLayers[2].Dirty);
  EXPECT_EQ(PaintChunkOfLayoutObject(T, 1), T.PaintLayers[2].ChunkIndex);
  // Object 7 does not exist in a scene of three, which gives -1 instead of a chunk.
  EXPECT_EQ(PaintChunkOfLayoutObject(T, 7), -1);
}

// Entries kept from an earlier structure (arrays survive a rebuild) must not stop a walk.
TEST(DirtyFlags, StaleFlagsDoNotStopAChain)
{
  THtmlViewerSceneState S = BuiltScene();
  // Node 1 is marked while its parent 0 is clean, a state that no finished walk leaves behind. A
  // walk from node 2 that stopped at the first marked ancestor would never reach node 0.
  S.DirtyFragmentTreeNodeFlags[1] = kPaint;
  S.DirtyLayoutObjectFlags[1] = kPaint;
  SetTreeNodeDirty(S, 2, kPaint);
  EXPECT_EQ(S.DirtyFragmentTreeNodeFlags[0], kPaint);
  SetLayoutObjectDirty(S, 1, kPaint);
  EXPECT_EQ(S.DirtyLayoutObjectFlags[0], kPaint);

  THtmlViewerSceneState T = BuiltScene();
  T.DirtyFragmentTreeNodeFlags[1] = kPaint;
  T.DirtyContextFlags[1] = kPaint;
  for (THtmlPaintLayer& L : T.PaintLayers) L.Dirty = false;
  // Layer 2 has its flag but not Dirty. Propagation has to set Dirty all the same and go on to the
  // group, or the layer would keep its old picture.
  T.DirtyPaintLayerFlags[2] = kPaint;
  T.DirtyFragmentFlags[2] = kPaint;
  PropagateFragmentDirtyFlags(T);
  EXPECT_EQ(T.DirtyFragmentTreeNodeFlags[0], kPaint);
  EXPECT_EQ(T.DirtyContextFlags[0], kPaint);
  EXPECT_TRUE(T.PaintLayers[2].Dirty);
  EXPECT_TRUE(T.PaintLayers[0].Dirty);
}

TEST(DirtyFlags, PaintOnlyUpdateNeedsStructuresAndNoLayout)
{
  THtmlViewerSceneState S = BuiltScene();
  // A clean scene is no paint-only update either: there has to be something to paint.
  EXPECT_FALSE(CanUsePaintOnlyUpdate(S));
  S.DirtyFragmentFlags[3] = kPaint;
  EXPECT_TRUE(CanUsePaintOnlyUpdate(S));
  AddDocumentDirtyFlags(S, kLayout);
  EXPECT_FALSE(CanUsePaintOnlyUpdate(S));
  // The flags are assigned, not added, which drops the layout flag from the document. Layout then
  // blocks the short path once more, this time from a single fragment.
  S.DocumentDirtyFlags = HtmlDirtyFlag(hddfPaint);
  EXPECT_TRUE(CanUsePaintOnlyUpdate(S));
  S.DirtyFragmentFlags[3] = kLayout;
  EXPECT_FALSE(CanUsePaintOnlyUpdate(S));
  // A default state has no structures that could be reused for painting.
  EXPECT_FALSE(CanUsePaintOnlyUpdate(THtmlViewerSceneState()));
}

TEST(DirtyFlags, RefreshRendersDirtyRootLayersOnly)
{
  THtmlViewerSceneState S = BuiltScene();
  for (THtmlPaintLayer& L : S.PaintLayers) {
    L.Dirty = false;
    // Each layer starts with a small bitmap, so isNull tells afterwards which ones were dropped.
    L.Bitmap = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  }
  // Layer 0 is dirty by its flag and layer 3 by its Dirty field, and the refresh takes notice of
  // either.
  S.DirtyPaintLayerFlags[0] = kPaint;  // the group, a root
  S.PaintLayers[2].Dirty = true;       // inside the group: left to the group's rendering
  S.PaintLayers[3].Dirty = true;       // a root layer that does not use a bitmap
  std::vector<int32_t> rendered;
  // The first callback tells whether a layer uses a bitmap, the second stands in for the painter
  // and notes the layer. Layer 3 is dirty but uses none, so its old bitmap is released and nothing
  // is rendered for it.
  RefreshDirtyLayerBitmaps(
      S, [](int32_t ALayer) { return ALayer == 0; }, [&](int32_t ALayer) { rendered.push_back(ALayer); });
  EXPECT_EQ(rendered, std::vector<int32_t>{0});
  EXPECT_FALSE(S.PaintLayers[0].Bitmap.isNull());
  EXPECT_FALSE(S.PaintLayers[2].Bitmap.isNull());
  EXPECT_TRUE(S.PaintLayers[3].Bitmap.isNull());
  EXPECT_FALSE(S.PaintLayers[1].Bitmap.isNull());
}

// Impact is the number returned by InvalidateItemsForLoadedImages: 1 for a repaint, 2 when the
// item has no size hints and the layout must run again. Flags is what item 1's fragment receives.
struct TImageCase {
  const char* Name;
  float WidthHint, HeightHint;
  int Impact;
  THtmlDocumentDirtyFlags Flags;
};

const TImageCase kImageCases[] = {
    {"SizeKnownRepaints", 40, 30, 1, kPaintComposite},
    {"SizeUnknownRelaysOut", 0, 0, 2, kLayoutAndPaint},
};

// GoogleTest finds this function by its name and prints the case with it; otherwise a failure
// would show the struct as raw bytes.
void PrintTo(const TImageCase& C, std::ostream* AOut) { *AOut << C.Name; }

class DirtyFlagsImageTest : public testing::TestWithParam<TImageCase> {};

TEST_P(DirtyFlagsImageTest, LoadedImageMarksItsLayerAndItems)
{
  THtmlViewerSceneState S = BuiltScene();
  S.Items[1].Kind = mpiImage;
  S.Items[1].ImageKey = QStringLiteral("images/logo.png");
  S.Items[1].ImageWidthHint = GetParam().WidthHint;
  S.Items[1].ImageHeightHint = GetParam().HeightHint;
  for (THtmlPaintLayer& L : S.PaintLayers) L.Dirty = false;
  // A key that no item uses returns 0 and leaves the fragments clean.
  EXPECT_EQ(InvalidateItemsForLoadedImages(S, {QStringLiteral("other.png")}), 0);
  EXPECT_FALSE(AnyFragmentDirty(S, 0xFF));
  // The matching key comes second in the list, so the search must go on past the first one.
  EXPECT_EQ(InvalidateItemsForLoadedImages(S, {QStringLiteral("other.png"), QStringLiteral("images/logo.png")}),
            GetParam().Impact);
  // The layer of item 1 and its group; item 1's root fragment (and nothing else).
  EXPECT_TRUE(S.PaintLayers[0].Dirty);
  EXPECT_FALSE(S.PaintLayers[1].Dirty);
  EXPECT_TRUE(S.PaintLayers[2].Dirty);
  EXPECT_FALSE(S.PaintLayers[3].Dirty);
  EXPECT_EQ(S.DirtyFragmentFlags, (QList<THtmlDocumentDirtyFlags>{0, 0, GetParam().Flags, 0}));
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Viewer, DirtyFlagsImageTest, testing::ValuesIn(kImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DirtyFlags, ResetClearsEverythingAndInvalidatesLayers)
{
  THtmlViewerSceneState S = BuiltScene();
  S.LifecyclePhase = hdlpPaint;
  AddDocumentDirtyFlags(S, kLayout);
  S.DirtyFragmentFlags[2] = kPaint;
  PropagateFragmentDirtyFlags(S);
  // The layers are cleaned first, so the Dirty values checked below come from the reset. It
  // empties the flag lists yet marks the layers, which makes the next paint draw them anew.
  for (THtmlPaintLayer& L : S.PaintLayers) L.Dirty = false;
  ResetDocumentLifecycle(S);
  EXPECT_EQ(S.LifecyclePhase, hdlpIdle);
  EXPECT_EQ(S.DocumentDirtyFlags, 0);
  for (const auto* flags : {&S.DirtyFragmentFlags, &S.DirtyLayoutObjectFlags, &S.DirtyFragmentTreeNodeFlags,
                            &S.DirtyPaintChunkFlags, &S.DirtyContextFlags, &S.DirtyPaintLayerFlags})
    for (THtmlDocumentDirtyFlags F : *flags) EXPECT_EQ(F, 0);
  for (const THtmlPaintLayer& L : S.PaintLayers) EXPECT_TRUE(L.Dirty);
  // The count covers all four layers, though the reset has already made them dirty.
  EXPECT_EQ(InvalidateAllPaintLayers(S), 4);
  SetDocumentLifecyclePhase(S, hdlpDomReady);
  EXPECT_EQ(S.LifecyclePhase, hdlpDomReady);
}

TEST(DirtyFlags, ChainsStopAtTheListEnd)
{
  THtmlViewerSceneState S = BuiltScene();
  for (THtmlPaintLayer& L : S.PaintLayers) L.Dirty = false;
  // The list has four layers, so parent 17 ends the walk after layer 2 itself. The calls with -1
  // and 4 start just outside either end and must do nothing.
  S.PaintLayers[2].ParentLayerIndex = 17;
  InvalidatePaintLayerChain(S, 2);
  EXPECT_TRUE(S.PaintLayers[2].Dirty);
  EXPECT_FALSE(S.PaintLayers[0].Dirty);
  InvalidatePaintLayerChain(S, -1);
  InvalidatePaintLayerChain(S, 4);
  // A cycle through malformed parents ends too.
  S.PaintLayers[0].ParentLayerIndex = 2;
  S.PaintLayers[2].ParentLayerIndex = 0;
  // Layers 0 and 2 now name each other as parent. The walk must mark both and then return.
  SetPaintLayerDirty(S, 2, kPaint);
  EXPECT_TRUE(S.PaintLayers[0].Dirty);
}

// Every fragment of a chain 10^4 deep dirty: propagation stays linear (each chain stops where
// the flags already are).
TEST(DirtyFlags, DeepPropagationIsBounded)
{
  constexpr int n = 10000;
  THtmlViewerSceneState S;
  S.LayoutFragments = QList<THtmlLayoutFragment>(n);
  // Fragment 0 gets parent -1 and is the root; each later one hangs below the one before it.
  for (int f = 0; f < n; ++f) S.LayoutFragments[f].ParentIndex = f - 1;
  BuildLayoutObjects(S);
  // Marking from the root makes all 10000 fragments dirty, the worst case for propagation: walking
  // each chain up to the root would take 10000 * 10001 / 2 = 50005000 steps.
  SetFragmentSubtreeDirty(S, 0, kPaint);
  for (THtmlDocumentDirtyFlags F : S.DirtyFragmentFlags) ASSERT_EQ(F, kPaint);
  PropagateFragmentDirtyFlags(S);
  for (THtmlDocumentDirtyFlags F : S.DirtyFragmentTreeNodeFlags) ASSERT_EQ(F, kPaint);
}

}  // namespace
