// The paint structures and layer tree of scenes built from small pages through the scene
// pipeline (layout blocks, kernel, scene items), and of hand-made states for the edge cases.
// Every built state is checked against the structural invariants (parents before children, one
// root fragment and one layout object per item, each item in exactly one chunk, each chunk in
// one context and one layer, the layer list in paint order); the layer tree is compared as a
// short text: [a b] a chunk layer with the items of blocks a and b, {...} a group layer.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Turns body snippets or hand-set items into a scene state, runs the paint build or some of its
// passes on it, and asserts on the resulting index lists. BuildFromHtml takes the page route and
// fills a TBuilt, whose Ids give items readable names for LayerTreeText; the hand-made tests set
// items, kernel fragments or layout fragments themselves and call just the passes they need, in
// the order fragments, objects, chunks, contexts, layers. ExpectInvariants and ExpectLookupsAgree
// take a finished state, the second working on a copy because the lookups can append nodes. Lists
// refer to one another by index, with -1 for none.
struct TBuilt {
  THtmlViewerSceneState State;
  QList<QString> Ids;
};

// The order of the steps is fixed: the kernel is rebuilt from the state's blocks, the items take
// both blocks and kernel, and the paint build reads the items. The zero body margin keeps the
// default page margin out of the rectangles.
TBuilt BuildFromHtml(const QString& ABody, float AWidth = 800)
{
  TBuilt B;
  B.State.Html = QStringLiteral("<html><body style=\"margin:0\">") + ABody + QStringLiteral("</body></html>");
  B.State.Blocks = BuildHtmlLayout(B.State.Html, AWidth, 0, QString());
  B.Ids = HtmlLayoutBlockIds(B.State.Html, B.State.Blocks);
  RebuildLayoutKernel(B.State, AWidth);
  BuildSceneItems(B.State.Blocks, AWidth, true, nullptr, B.State.LayoutKernel, B.State.Items);
  BuildPaintLayers(B.State, false);
  return B;
}

// An item whose block index lies outside Ids, or whose block has an empty id, is named by its own
// index, so item 3 without an id reads as #3 in the layer text and cannot vanish from a
// comparison.
QString ItemName(const TBuilt& B, int32_t AItem)
{
  const int32_t b = B.State.Items[AItem].SourceBlockIndex;
  const QString id = b >= 0 && b < B.Ids.size() ? B.Ids[b] : QString();
  return id.isEmpty() ? QStringLiteral("#%1").arg(AItem) : id;
}

// Returns the first match, which matters when several items come from one block, and -1 for an
// unknown id. Most callers index Items or pass the result on at once, so ask for ids that the page
// contains.
int32_t ItemOf(const TBuilt& B, const QString& AId)
{
  for (int32_t i = 0; i < B.State.Items.size(); ++i)
    if (ItemName(B, i) == AId) return i;
  return -1;
}

// Group layers hold no items, so the layer found is the chunk layer that paints the item. A test
// that wants the group around it goes on through ParentLayerIndex.
int32_t LayerOfItem(const THtmlViewerSceneState& S, int32_t AItem)
{
  for (int32_t l = 0; l < S.PaintLayers.size(); ++l)
    if (S.PaintLayers[l].ItemIndexes.contains(AItem)) return l;
  return -1;
}

// The layer tree as text, children in ChildLayerIndexes order (the fixtures nest a few levels).
QString LayerText(const TBuilt& B, int32_t ALayer)
{
  const THtmlPaintLayer& L = B.State.PaintLayers[ALayer];
  QStringList parts;
  // A group prints its children alone because its own item list is empty. The box that causes the
  // group shows up as the first child: an opacity box g around c1 and c2 gives {[g] [c1 c2]}.
  if (L.IsGroupLayer) {
    for (int32_t c : L.ChildLayerIndexes) parts << LayerText(B, c);
    return QLatin1Char('{') + parts.join(u' ') + QLatin1Char('}');
  }
  for (int32_t i : L.ItemIndexes) parts << ItemName(B, i);
  return QLatin1Char('[') + parts.join(u' ') + QLatin1Char(']');
}

// Starts from the layers without a parent, in list order; nested layers are reached through
// LayerText, so none is printed twice.
QString LayerTreeText(const TBuilt& B)
{
  QStringList parts;
  for (int32_t l = 0; l < B.State.PaintLayers.size(); ++l)
    if (B.State.PaintLayers[l].ParentLayerIndex < 0) parts << LayerText(B, l);
  return parts.join(u' ');
}

template <typename T>
bool Valid(const QList<T>& AList, int32_t AIndex)
{
  return AIndex >= 0 && AIndex < AList.size();
}

// The invariants every build keeps; gtest failures name the broken one.
void ExpectInvariants(const THtmlViewerSceneState& S)
{
  // The list sizes are asserted before the loop because it indexes all of them with f. A failed
  // ASSERT leaves this function but not the test that called it, so later checks in the caller
  // still run.
  const int32_t nf = int32_t(S.LayoutFragments.size());
  ASSERT_EQ(S.FragmentTreeNodes.size(), nf);
  ASSERT_EQ(S.FragmentToTreeNodeIndexes.size(), nf);
  ASSERT_EQ(S.FragmentToLayoutObjectIndexes.size(), nf);
  for (int32_t f = 0; f < nf; ++f) {
    const THtmlLayoutFragment& F = S.LayoutFragments[f];
    // A parent has a smaller index than its child, which rules out cycles and lets one forward
    // pass meet every parent first. -1 marks a root.
    ASSERT_TRUE(F.ParentIndex == -1 || (F.ParentIndex >= 0 && F.ParentIndex < f)) << "fragment " << f;
    const THtmlFragmentTreeNode& N = S.FragmentTreeNodes[f];
    // Tree nodes run parallel to the fragments: node f mirrors fragment f, so the mapping is the
    // identity and parent indexes are interchangeable between the two lists.
    EXPECT_EQ(S.FragmentToTreeNodeIndexes[f], f);
    EXPECT_EQ(N.ParentIndex, F.ParentIndex) << "node " << f;
    EXPECT_EQ(N.SourceFragmentIndex, f);
    EXPECT_EQ(N.Bounds, F.Bounds);
    EXPECT_EQ(N.Kind, F.Kind);
    for (int32_t c : N.ChildNodeIndexes) EXPECT_EQ(S.FragmentTreeNodes[c].ParentIndex, f);
  }

  // One root fragment and one layout object per item.
  const int32_t ni = int32_t(S.Items.size());
  ASSERT_EQ(S.ItemRootFragmentIndexes.size(), ni);
  ASSERT_EQ(S.LayoutObjects.size(), ni);
  // Counts the nodes flagged as root for each layout object. The object's own link to its node
  // would not reveal a second flagged node; the count, required to be 1 below, catches a missing
  // flag and a doubled one.
  std::vector<int> rootNodes(size_t(ni), 0);
  for (int32_t f = 0; f < nf; ++f)
    if (S.FragmentTreeNodes[f].IsLayoutObjectRoot) ++rootNodes[size_t(S.FragmentTreeNodes[f].LayoutObjectIndex)];
  for (int32_t i = 0; i < ni; ++i) {
    const int32_t r = S.ItemRootFragmentIndexes[i];
    ASSERT_TRUE(Valid(S.LayoutFragments, r)) << "item " << i;
    EXPECT_EQ(S.LayoutFragments[r].ItemIndex, i);
    // Goes round from item to root fragment to layout object and back to the item, so a wrong
    // entry in one of the three lists breaks the circle.
    const int32_t o = S.FragmentToLayoutObjectIndexes[r];
    ASSERT_TRUE(Valid(S.LayoutObjects, o));
    EXPECT_EQ(S.LayoutObjects[o].ItemIndex, i);
    EXPECT_EQ(S.LayoutObjects[o].RootFragmentIndex, r);
    EXPECT_EQ(S.LayoutObjects[o].FragmentTreeNodeIndex, r);
    EXPECT_EQ(rootNodes[size_t(o)], 1) << "object " << o;
  }
  for (int32_t o = 0; o < S.LayoutObjects.size(); ++o)
    for (int32_t c : S.LayoutObjects[o].ChildObjectIndexes) EXPECT_EQ(S.LayoutObjects[c].ParentIndex, o);

  // Each item in exactly one chunk, with its root fragment; each chunk in one context.
  std::vector<int> itemChunks(size_t(ni), 0);
  for (int32_t c = 0; c < S.PaintChunks.size(); ++c) {
    const THtmlPaintChunk& K = S.PaintChunks[c];
    EXPECT_FALSE(K.ItemIndexes.isEmpty());
    for (int32_t i : K.ItemIndexes) {
      ++itemChunks[size_t(i)];
      // The root fragment has to be among the chunk's fragments, not merely the item among its
      // items, since ChunkOwnerFragment prefers the fragment list.
      EXPECT_TRUE(K.FragmentIndexes.contains(S.ItemRootFragmentIndexes[i]));
    }
    ASSERT_TRUE(Valid(S.StackingContexts, K.ContextIndex)) << "chunk " << c;
    const THtmlStackingContext& X = S.StackingContexts[K.ContextIndex];
    // A context's own chunk is held in ChunkIndex, while plain chunks are listed in ChunkIndexes.
    // Counting instead of asking for containment also rejects a chunk that is listed twice and
    // would paint twice.
    if (K.IsStackingContext)
      EXPECT_EQ(X.ChunkIndex, c);
    else
      EXPECT_EQ(X.ChunkIndexes.count(c), 1);
  }
  for (int32_t i = 0; i < ni; ++i) EXPECT_EQ(itemChunks[size_t(i)], 1) << "item " << i;

  // Context 0 is the root and has no parent, so the check starts at 1. The same holds for the
  // clip, effect and transform nodes below.
  for (int32_t x = 1; x < S.StackingContexts.size(); ++x) {
    const int32_t p = S.StackingContexts[x].ParentIndex;
    ASSERT_TRUE(p >= 0 && p < x) << "context " << x;
    EXPECT_EQ(S.StackingContexts[p].ChildContextIndexes.count(x), 1);
  }
  for (int32_t n = 1; n < S.ClipNodes.size(); ++n) EXPECT_LT(S.ClipNodes[n].ParentIndex, n);
  for (int32_t n = 1; n < S.EffectNodes.size(); ++n) EXPECT_LT(S.EffectNodes[n].ParentIndex, n);
  for (int32_t n = 1; n < S.TransformNodes.size(); ++n) EXPECT_LT(S.TransformNodes[n].ParentIndex, n);

  // Layers: one per chunk, parents first, the list in pre-order of the tree (paint order).
  std::vector<int> chunkLayers(size_t(S.PaintChunks.size()), 0);
  std::vector<int32_t> preorder, stack;
  // Top layers and, further down, children are pushed in reverse so that the lowest index is
  // popped first. The explicit stack matters for the hostile test, where 10000 groups nest inside
  // each other and recursion would go equally deep.
  for (int32_t l = int32_t(S.PaintLayers.size()) - 1; l >= 0; --l)
    if (S.PaintLayers[l].ParentLayerIndex < 0) stack.push_back(l);
  while (!stack.empty()) {
    const int32_t l = stack.back();
    stack.pop_back();
    preorder.push_back(l);
    const QList<int32_t>& kids = S.PaintLayers[l].ChildLayerIndexes;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  // Must hold before the loop reads preorder by layer index. Equal sizes together with preorder[l]
  // == l also show that every layer hangs in the tree exactly once.
  ASSERT_EQ(preorder.size(), size_t(S.PaintLayers.size()));
  for (int32_t l = 0; l < S.PaintLayers.size(); ++l) {
    const THtmlPaintLayer& L = S.PaintLayers[l];
    EXPECT_EQ(preorder[size_t(l)], l) << "layer list not in paint order at " << l;
    EXPECT_LT(L.ParentLayerIndex, l);
    // A fresh build hands out layers still to be painted: marked dirty and with a null bitmap.
    EXPECT_TRUE(L.Dirty);
    EXPECT_TRUE(L.Bitmap.isNull());
    if (L.IsGroupLayer) {
      // The two kinds of layer are told apart by content as well as by flag: a group has neither
      // chunk nor items, a chunk layer repeats the items of its chunk in the same order.
      EXPECT_EQ(L.ChunkIndex, -1);
      EXPECT_TRUE(L.ItemIndexes.isEmpty());
    } else {
      ASSERT_TRUE(Valid(S.PaintChunks, L.ChunkIndex));
      ++chunkLayers[size_t(L.ChunkIndex)];
      EXPECT_EQ(L.ItemIndexes, S.PaintChunks[L.ChunkIndex].ItemIndexes);
    }
  }
  for (int count : chunkLayers) EXPECT_EQ(count, 1);

  // Dirty flags sized to their structures and clear.
  EXPECT_EQ(S.DirtyFragmentFlags.size(), nf);
  EXPECT_EQ(S.DirtyLayoutObjectFlags.size(), S.LayoutObjects.size());
  EXPECT_EQ(S.DirtyFragmentTreeNodeFlags.size(), S.FragmentTreeNodes.size());
  EXPECT_EQ(S.DirtyPaintChunkFlags.size(), S.PaintChunks.size());
  EXPECT_EQ(S.DirtyContextFlags.size(), S.StackingContexts.size());
  EXPECT_EQ(S.DirtyPaintLayerFlags.size(), S.PaintLayers.size());
  for (const auto* flags : {&S.DirtyFragmentFlags, &S.DirtyLayoutObjectFlags, &S.DirtyFragmentTreeNodeFlags,
                            &S.DirtyPaintChunkFlags, &S.DirtyContextFlags, &S.DirtyPaintLayerFlags})
    for (THtmlDocumentDirtyFlags F : *flags) EXPECT_EQ(F, 0);
}

// The build's memoised tree walks agree with the plain lookups: asked again for each layer's
// owner fragment, the lookups find the layer's nodes and create none.
void ExpectLookupsAgree(const THtmlViewerSceneState& ABuilt)
{
  // The Ensure calls take a state they may extend, so they run on a copy while the expected
  // indexes are read from the original. The node counts taken here are compared at the end: a
  // lookup that missed an existing node would append one and change them.
  THtmlViewerSceneState S = ABuilt;
  const qsizetype clips = S.ClipNodes.size(), effects = S.EffectNodes.size(), transforms = S.TransformNodes.size();
  for (int32_t l = 0; l < S.PaintLayers.size(); ++l) {
    const THtmlPaintLayer& L = ABuilt.PaintLayers[l];
    if (L.IsGroupLayer) continue;
    // The build hangs a chunk layer's nodes on the chunk's owner fragment, so the lookups have to
    // start from the same fragment. Without an owner there is nothing to look up.
    const int32_t f = ChunkOwnerFragment(S, L.ChunkIndex);
    if (f < 0) continue;
    EXPECT_EQ(EnsureClipNode(S, f), L.ClipNodeIndex) << "layer " << l;
    EXPECT_EQ(EnsureEffectNode(S, f), L.EffectNodeIndex) << "layer " << l;
    EXPECT_EQ(EnsureTransformNode(S, f), L.TransformNodeIndex) << "layer " << l;
  }
  for (int32_t x = 1; x < S.StackingContexts.size(); ++x) {
    const THtmlStackingContext& X = ABuilt.StackingContexts[x];
    QRectF rect;
    QList<int32_t> fragments;
    // The rectangle and the fragment list are compared even when there is no clip: both sides must
    // then be empty.
    EXPECT_EQ(TryGetFragmentClipChain(S, X.OwnerFragmentIndex, rect, fragments), X.HasClipRect) << "context " << x;
    EXPECT_EQ(rect, X.ClipRect);
    EXPECT_EQ(fragments, X.ClipFragmentIndexes);
  }
  EXPECT_EQ(S.ClipNodes.size(), clips);
  EXPECT_EQ(S.EffectNodes.size(), effects);
  EXPECT_EQ(S.TransformNodes.size(), transforms);
}

// Relies on adjacent string literals being joined, so ID and STYLE have to be literals themselves;
// that is also what lets the macros stand inside QStringLiteral. A height in STYLE comes after the
// 30px and therefore wins, as in the 100px boxes of the clip cases.
#define BOX(ID, STYLE) "<div id=\"" ID "\" style=\"height:30px;background:#888;" STYLE "\">" ID "</div>"
// Leaves its div open and sets no height, so the box grows with what follows; each use needs a
// matching CLOSE.
#define OPEN(ID, STYLE) "<div id=\"" ID "\" style=\"background:#ccc;" STYLE "\">" ID
#define CLOSE "</div>"

struct TLayerCase {
  const char* Name;
  const char* Body;
  const char* Layers;
};

// The ZIndexPhases entry is also looked up by name in
// LayersWithoutEffectsAreNeutralTopLevelLayers, which expects seven layers from it, so renaming it
// or changing its number of boxes affects that test too.
const TLayerCase kLayerCases[] = {
    // Static boxes under one parent paint together.
    {"FlowSharesOneChunk", BOX("a", "") BOX("b", "") BOX("c", ""), "[a b c]"},
    // The opacity makes a group whose own chunk comes first, then its in-flow children.
    {"OpacityGroup", OPEN("g", "opacity:0.5") BOX("c1", "") BOX("c2", "") CLOSE, "{[g] [c1 c2]}"},
    // Negative z, in-flow, positioned auto, then positive z by z-index, equal z in tree order.
    {"ZIndexPhases",
     BOX("p2", "position:relative;z-index:2") BOX("t1", "position:relative;z-index:3") BOX("s", "")
         BOX("n", "position:relative;z-index:-1") BOX("p1", "position:relative;z-index:1")
             BOX("a0", "position:relative") BOX("t2", "position:relative;z-index:3"),
     "[n] [s] [a0] [p1] [p2] [t1] [t2]"},
    // A context's own chunk, then its negative child, then its flow; no surface needed.
    {"NestedContextsWithoutGroup",
     OPEN("g", "position:relative;z-index:1") BOX("c1", "position:relative;z-index:-1") BOX("c2", "")
         CLOSE BOX("h", "position:relative;z-index:2"),
     "[g] [c1] [c2] [h]"},
    {"NestedContextsIsolated",
     OPEN("g", "position:relative;z-index:1;isolation:isolate") BOX("c1", "position:relative;z-index:-1") BOX("c2", "")
         CLOSE BOX("h", "position:relative;z-index:2"),
     "{[g] [c1] [c2]} [h]"},
    // A later sibling context with a lower z paints before the nested one.
    {"NestedOpacityInZOrder",
     OPEN("g", "position:relative;z-index:2;opacity:0.8") OPEN("i", "opacity:0.5") BOX("k", "")
         CLOSE CLOSE BOX("h", "position:relative;z-index:1"),
     "[h] {[g] {[i] [k]}}"},
    {"OverflowClipWithoutContext",
     OPEN("o", "overflow:hidden;border-radius:12px;height:50px") BOX("k", "height:100px") CLOSE, "[o] [k]"},
    {"RoundedClipIsolated",
     OPEN("o", "overflow:hidden;border-radius:12px;height:50px;isolation:isolate") BOX("k", "height:100px") CLOSE,
     "{[o] [k]}"},
    // A transform alone needs no surface: the chunk layer carries the matrix.
    {"TransformWithoutGroup", BOX("a", "") BOX("t", "transform:translate(10px,20px)") BOX("b", ""), "[a] [t] [b]"},
    {"BlurGroup", OPEN("f", "filter:blur(3px)") BOX("c", "") CLOSE BOX("d", ""), "{[f] [c]} [d]"},
    {"BrightnessAndGrayscaleGroups", BOX("br", "filter:brightness(1.5)") BOX("gr", "filter:grayscale(1)"),
     "{[br]} {[gr]}"},
};

// gtest finds this through the argument's namespace and prints the case name in failures; without
// it the struct would be shown as raw bytes.
void PrintTo(const TLayerCase& C, std::ostream* AOut) { *AOut << C.Name; }

class PaintLayerFixtureTest : public testing::TestWithParam<TLayerCase> {};

TEST_P(PaintLayerFixtureTest, GivesTheLayersInPaintOrder)
{
  const TBuilt B = BuildFromHtml(QString::fromUtf8(GetParam().Body));
  ExpectInvariants(B.State);
  ExpectLookupsAgree(B.State);
  // Comes after the invariants, so when the text differs the log already tells whether the
  // structures are broken or merely ordered otherwise.
  EXPECT_EQ(LayerTreeText(B), QString::fromUtf8(GetParam().Layers));
  // The anchors demand the complete trace of a whole build. The numbers are left open, so a
  // fixture can change without touching the pattern.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^fragments=\\d+ objects=\\d+ chunks=\\d+ contexts=\\d+ layers=\\d+$"))
                  .match(B.State.LastPaintLayersTrace)
                  .hasMatch())
      << B.State.LastPaintLayersTrace.toStdString();
}

// The generator returns the case name as the test's suffix. gtest requires such names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Viewer, PaintLayerFixtureTest, testing::ValuesIn(kLayerCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PaintLayerValues, OpacityGroupCompositesOnceAndItsChildrenNot)
{
  const TBuilt B = BuildFromHtml(QStringLiteral(OPEN("g", "opacity:0.5") BOX("c1", "") BOX("c2", "") CLOSE));
  const THtmlViewerSceneState& S = B.State;
  // The page gives {[g] [c1 c2]}, in list order: 0 is the group, 1 the chunk of g, 2 the shared
  // chunk of c1 and c2.
  ASSERT_EQ(S.PaintLayers.size(), 3);
  EXPECT_NEAR(S.PaintLayers[0].CompositeOpacity, 0.5f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[1].CompositeOpacity, 1.0f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[2].CompositeOpacity, 1.0f, 0.001f);
  // The effect node still carries the product up to the root, 0.5, while the layer's own factor is
  // 1. If the child layer composited with 0.5 as well, it would end up at 0.25 inside the group.
  EXPECT_NEAR(CombinedOpacityOf(S, S.PaintLayers[2].EffectNodeIndex), 0.5f, 0.001f);
  // The group covers its children.
  EXPECT_TRUE(RectContainsRect(S.PaintLayers[0].Bounds, S.PaintLayers[2].Bounds, 0.01f));
}

// A layer's composite opacity is its combined opacity divided by that of the group around it. Here
// g has 0.8 and i has 0.8 * 0.5 = 0.4, so the inner group composites with 0.4 / 0.8 = 0.5 and the
// chunk of k with 0.4 / 0.4 = 1.
TEST(PaintLayerValues, NestedOpacityIsRelativeToTheEnclosingGroup)
{
  const TBuilt B =
      BuildFromHtml(QStringLiteral(OPEN("g", "opacity:0.8") OPEN("i", "opacity:0.5") BOX("k", "") CLOSE CLOSE));
  const THtmlViewerSceneState& S = B.State;
  const int32_t k = LayerOfItem(S, ItemOf(B, QStringLiteral("k")));
  ASSERT_GE(k, 0);
  const int32_t inner = S.PaintLayers[k].ParentLayerIndex;
  ASSERT_GE(inner, 0);
  const int32_t outer = S.PaintLayers[inner].ParentLayerIndex;
  ASSERT_GE(outer, 0);
  EXPECT_NEAR(S.PaintLayers[outer].CompositeOpacity, 0.8f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[inner].CompositeOpacity, 0.5f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[k].CompositeOpacity, 1.0f, 0.001f);
  EXPECT_NEAR(CombinedOpacityOf(S, S.PaintLayers[k].EffectNodeIndex), 0.4f, 0.001f);
}

TEST(PaintLayerValues, OverflowClipsTheChildLayerNotTheOwn)
{
  const TBuilt B = BuildFromHtml(
      QStringLiteral(OPEN("o", "overflow:hidden;border-radius:12px;height:50px") BOX("k", "height:100px") CLOSE));
  const THtmlViewerSceneState& S = B.State;
  const int32_t o = ItemOf(B, QStringLiteral("o")), k = ItemOf(B, QStringLiteral("k"));
  const THtmlPaintLayer& own = S.PaintLayers[LayerOfItem(S, o)];
  const THtmlPaintLayer& child = S.PaintLayers[LayerOfItem(S, k)];
  // Overflow clips what is inside the box, not the box: its own layer has the rounded corners and
  // no clip rectangle, the child's layer the reverse.
  EXPECT_FALSE(own.HasClipRect);
  EXPECT_TRUE(own.HasRoundedClip);
  EXPECT_NEAR(own.CornerRadius, 12, 0.01);
  ASSERT_TRUE(child.HasClipRect);
  EXPECT_EQ(child.ClipRect, S.Items[o].Rect);
  EXPECT_EQ(child.ClipFragmentIndexes, QList<int32_t>{S.ItemRootFragmentIndexes[o]});
  EXPECT_FALSE(child.HasRoundedClip);
  QRectF clip;
  EXPECT_TRUE(TryGetClipNodeRect(S, child.ClipNodeIndex, clip));
  EXPECT_EQ(clip, S.Items[o].Rect);
  // Both layers share the one clip node of the box.
  EXPECT_EQ(own.ClipNodeIndex, child.ClipNodeIndex);
  // The root node and the one of the box. The child adds none, as it does not clip.
  EXPECT_EQ(S.ClipNodes.size(), 2);
}

// With isolation the box becomes a group, and that group takes over both the rectangle and the
// corner radius. It is layer 0 because parents come before children in the list.
TEST(PaintLayerValues, RoundedClipGroupClipsItsContent)
{
  const TBuilt B = BuildFromHtml(QStringLiteral(
      OPEN("o", "overflow:hidden;border-radius:12px;height:50px;isolation:isolate") BOX("k", "height:100px") CLOSE));
  const THtmlViewerSceneState& S = B.State;
  const THtmlPaintLayer& G = S.PaintLayers[0];
  ASSERT_TRUE(G.IsGroupLayer);
  EXPECT_TRUE(G.HasRoundedClip);
  EXPECT_NEAR(G.CornerRadius, 12, 0.01);
  ASSERT_TRUE(G.HasClipRect);
  EXPECT_EQ(G.ClipRect, S.Items[ItemOf(B, QStringLiteral("o"))].Rect);
}

struct TTransformCase {
  const char* Name;
  const char* Style;
  float Dx, Dy, ScaleX, ScaleY, RotationDeg;
};

// NAN in Dx and Dy skips the check of the plain translation, which for a rotation or scale depends
// on the box and its origin; the matrix comparison still covers it. Only Dx is tested, so set both
// to NAN together.
const TTransformCase kTransformCases[] = {
    {"Translate", "transform:translate(10px,20px)", 10, 20, 1, 1, 0},
    {"Rotate", "transform:rotate(30deg)", NAN, NAN, 1, 1, 30},
    {"Scale", "transform:scale(2,0.5)", NAN, NAN, 2, 0.5f, 0},
};

void PrintTo(const TTransformCase& C, std::ostream* AOut) { *AOut << C.Name; }

class PaintLayerTransformTest : public testing::TestWithParam<TTransformCase> {};

TEST_P(PaintLayerTransformTest, ChunkLayerCarriesTheItemMatrix)
{
  const TTransformCase& C = GetParam();
  const TBuilt B =
      BuildFromHtml(QStringLiteral("<div id=\"t\" style=\"width:200px;height:100px;background:#888;%1\">t</div>")
                        .arg(QString::fromUtf8(C.Style)));
  ExpectInvariants(B.State);
  const THtmlViewerSceneState& S = B.State;
  const int32_t t = ItemOf(B, QStringLiteral("t"));
  const THtmlPaintLayer& L = S.PaintLayers[LayerOfItem(S, t)];
  EXPECT_FALSE(L.IsGroupLayer);
  EXPECT_EQ(L.ParentLayerIndex, -1);
  // The expected matrix is computed from the same fragment bounds and item that the build sees, so
  // the test states how the layer relates to the item and holds no matrix numbers of its own.
  const QTransform expected =
      BuildItemTransformMatrix(S.LayoutFragments[S.ItemRootFragmentIndexes[t]].Bounds, S.Items[t]);
  const QTransform& m = L.RelativeTransformMatrix;
  // Three points not on one line determine an affine map, so agreement at these three means
  // agreement everywhere, up to the tolerance. Comparing matrix cells directly would need a
  // separate tolerance for factors and offsets.
  for (const QPointF p : {QPointF(0, 0), QPointF(200, 0), QPointF(37, 91)}) {
    EXPECT_NEAR(m.map(p).x(), expected.map(p).x(), 0.01);
    EXPECT_NEAR(m.map(p).y(), expected.map(p).y(), 0.01);
  }
  if (!std::isnan(C.Dx)) {
    EXPECT_NEAR(L.RelativeTransformX, C.Dx, 0.01);
    EXPECT_NEAR(L.RelativeTransformY, C.Dy, 0.01);
  }
  EXPECT_NEAR(L.RelativeScaleX, C.ScaleX, 0.001);
  EXPECT_NEAR(L.RelativeScaleY, C.ScaleY, 0.001);
  EXPECT_NEAR(L.RelativeRotationDeg, C.RotationDeg, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Viewer, PaintLayerTransformTest, testing::ValuesIn(kTransformCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Neither box forms a group, so c is a top layer and its matrix counts from the page: (10, 0) from
// p plus its own (0, 5) gives (10, 5). The three transform nodes are the root, p and c.
TEST(PaintLayerValues, NestedTranslationsCombine)
{
  const TBuilt B = BuildFromHtml(
      QStringLiteral(OPEN("p", "transform:translate(10px,0px)") BOX("c", "transform:translate(0px,5px)") CLOSE));
  const THtmlViewerSceneState& S = B.State;
  ExpectInvariants(S);
  EXPECT_EQ(LayerTreeText(B), QStringLiteral("[p] [c]"));
  const THtmlPaintLayer& L = S.PaintLayers[LayerOfItem(S, ItemOf(B, QStringLiteral("c")))];
  EXPECT_NEAR(L.RelativeTransformX, 10, 0.01);
  EXPECT_NEAR(L.RelativeTransformY, 5, 0.01);
  EXPECT_EQ(S.TransformNodes.size(), 3);
}

TEST(PaintLayerValues, BlurGroupBoundsGrowByTwiceTheBlur)
{
  // Far down the page: uniting the children must not pull the bounds to the origin.
  const TBuilt B =
      BuildFromHtml(QStringLiteral(BOX("top", "height:2000px") OPEN("f", "filter:blur(3px)") BOX("c", "") CLOSE));
  const THtmlViewerSceneState& S = B.State;
  const int32_t f = LayerOfItem(S, ItemOf(B, QStringLiteral("f")));
  const int32_t g = S.PaintLayers[f].ParentLayerIndex;
  ASSERT_GE(g, 0);
  const THtmlPaintLayer& G = S.PaintLayers[g];
  EXPECT_NEAR(G.LocalBlurPx, 3, 0.01);
  // Starts empty, and the union has to pass over empty rectangles; if the start counted as a point
  // at the origin, the top would be 0 instead of about 2000.
  QRectF children;
  for (int32_t c : G.ChildLayerIndexes) children = UnionNonEmptyRects(children, S.PaintLayers[c].Bounds);
  EXPECT_NEAR(G.Bounds.left(), children.left() - 6, 0.01);
  EXPECT_NEAR(G.Bounds.top(), children.top() - 6, 0.01);
  EXPECT_NEAR(G.Bounds.right(), children.right() + 6, 0.01);
  EXPECT_NEAR(G.Bounds.bottom(), children.bottom() + 6, 0.01);
  // The spacer is 2000 px high and the blur adds 2 * 3 = 6 px, so the top lies near 1994; 1900
  // leaves some slack and still excludes the origin.
  EXPECT_GT(G.Bounds.top(), 1900);
  EXPECT_FALSE(G.HasClipRect);
}

TEST(PaintLayerValues, FilterValuesGoToTheGroup)
{
  const TBuilt B = BuildFromHtml(QStringLiteral(BOX("br", "filter:brightness(1.5)") BOX("gr", "filter:grayscale(1)")));
  const THtmlViewerSceneState& S = B.State;
  // Each filter makes a group with one chunk layer inside, so the even indexes are the groups and
  // the odd ones their content. The content keeps the neutral values, 1 for brightness and 0 for
  // grayscale, or the filter would apply twice.
  ASSERT_EQ(S.PaintLayers.size(), 4);
  EXPECT_NEAR(S.PaintLayers[0].LocalBrightness, 1.5f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[1].LocalBrightness, 1.0f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[2].LocalGrayscale, 1.0f, 0.001f);
  EXPECT_NEAR(S.PaintLayers[3].LocalGrayscale, 0.0f, 0.001f);
}

TEST(PaintLayerBuild, NoItemsLeavesEverythingEmptyAndTheTraceKept)
{
  THtmlViewerSceneState S;
  // Leftovers are planted first, so that empty lists afterwards prove clearing and not just a
  // fresh state. With no items, not even the root context or the root clip node is made, and the
  // build returns without writing a trace.
  S.LastPaintLayersTrace = QStringLiteral("before");
  S.PaintLayers.append(THtmlPaintLayer());
  S.DirtyFragmentFlags = {1, 2};
  BuildPaintLayers(S, false);
  EXPECT_TRUE(S.PaintLayers.isEmpty());
  EXPECT_TRUE(S.LayoutFragments.isEmpty());
  EXPECT_TRUE(S.PaintChunks.isEmpty());
  EXPECT_TRUE(S.StackingContexts.isEmpty());
  EXPECT_TRUE(S.ClipNodes.isEmpty());
  EXPECT_TRUE(S.DirtyFragmentFlags.isEmpty());
  EXPECT_EQ(S.LastPaintLayersTrace, QStringLiteral("before"));
}

TEST(PaintLayerBuild, ClearPaintStructuresDropsBitmapsAndLists)
{
  TBuilt B = BuildFromHtml(QStringLiteral(OPEN("g", "opacity:0.5") BOX("c", "") CLOSE));
  B.State.PaintLayers[0].Bitmap = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
  ClearPaintStructures(B.State);
  const THtmlViewerSceneState& S = B.State;
  EXPECT_TRUE(S.PaintLayers.isEmpty() && S.StackingContexts.isEmpty() && S.ClipNodes.isEmpty() &&
              S.EffectNodes.isEmpty() && S.TransformNodes.isEmpty() && S.PaintChunks.isEmpty() &&
              S.ItemRootFragmentIndexes.isEmpty() && S.LayoutFragments.isEmpty() && S.LayoutObjects.isEmpty() &&
              S.FragmentTreeNodes.isEmpty() && S.FragmentToLayoutObjectIndexes.isEmpty() &&
              S.FragmentToTreeNodeIndexes.isEmpty() && S.DirtyFragmentFlags.isEmpty() &&
              S.DirtyPaintLayerFlags.isEmpty());
  // The items are the input of the next build and survive; what is dropped can be derived from
  // them again.
  EXPECT_FALSE(S.Items.isEmpty());
}

// ---- Hand-made scenes ----

THtmlPaintItem MakeItem(const QRectF& ARect, int32_t ABlock = -1)
{
  THtmlPaintItem I;
  I.Rect = ARect;
  I.SourceBlockIndex = ABlock;
  return I;
}

// AParent is an index into the same kernel fragment list. The rectangle is turned from position
// and size into float edges: QRectF(0, 50, 800, 50) becomes left 0, top 50, right 800, bottom 100.
THtmlNgFragment MakeKernelFragment(int32_t AParent, int32_t ABlock, THtmlNgFragmentKind AKind, const QRectF& R)
{
  THtmlNgFragment K;
  K.ParentIndex = AParent;
  K.BlockIndex = ABlock;
  K.Kind = AKind;
  K.Bounds = TRectF{float(R.left()), float(R.top()), float(R.right()), float(R.bottom())};
  return K;
}

// Sets to 1 the fields whose value without effect is 1, so a block adds no opacity, scale or
// brightness unless a test asks for it.
THtmlLayoutBlock NeutralBlock()
{
  THtmlLayoutBlock B;
  B.Opacity = 1;
  B.TransformScaleX = 1;
  B.TransformScaleY = 1;
  B.FilterBrightness = 1;
  return B;
}

TEST(PaintFragments, WithoutKernelEveryItemIsAnUnanchoredRoot)
{
  // Blocks and kernel stay empty, so the block indexes 5 and -3 both lead nowhere and each item
  // becomes a root of its own.
  THtmlViewerSceneState S;
  THtmlPaintItem text = MakeItem(QRectF(0, 0, 100, 20), 5);
  THtmlTextLayoutToken token;
  token.Rect = QRectF(0, 0, 40, 20);
  token.Text = QStringLiteral("Hallo");
  token.LinkHref = QStringLiteral("https://example.org/");
  token.SourceParagraphIndex = 2;
  token.SourceTextOffset = 7;
  token.SourceTextLength = 5;
  text.TextTokens.push_back(token);
  THtmlPaintItem table = MakeItem(QRectF(0, 20, 100, 40), -3);
  table.Kind = mpiTableRow;
  table.TableRowRects = {QRectF(0, 20, 100, 20)};
  // Two cell rectangles against one entry each in CellItems and TableCells: the rectangles decide
  // how many cell fragments arise, and the second cell has to do without style and meta data.
  table.CellRects = {QRectF(0, 20, 50, 20), QRectF(50, 20, 50, 20)};
  THtmlLayoutCell cell;
  cell.Opacity = 0.5f;
  cell.OverflowHidden = true;
  cell.TransformScaleX = 0;  // a zero scale counts as 1
  table.CellItems = {cell};
  THtmlPaintTableCellMeta meta;
  meta.HasTextBreakToken = true;
  meta.TextBreakToken.ParagraphIndex = 3;
  meta.ContentResumeSignature = QStringLiteral("sig");
  table.TableCells = {meta};
  S.Items = {text, table};
  BuildLayoutFragments(S, false);
  BuildLayoutObjects(S);

  // Two roots, then the token, the row and the two cells, in item order.
  ASSERT_EQ(S.LayoutFragments.size(), 6);
  EXPECT_EQ(S.ItemRootFragmentIndexes, (QList<int32_t>{0, 1}));
  const auto& F = S.LayoutFragments;
  EXPECT_EQ(F[0].ParentIndex, -1);
  EXPECT_EQ(F[1].ParentIndex, -1);
  EXPECT_EQ(F[1].Kind, mlfTableRow);
  EXPECT_EQ(F[0].ResumeSignature, PaintItemSignature(S.Items[0]));
  EXPECT_EQ(F[2].Kind, mlfTextToken);
  EXPECT_EQ(F[2].ParentIndex, 0);
  EXPECT_EQ(F[2].Text, QStringLiteral("Hallo"));
  EXPECT_EQ(F[2].Url, QStringLiteral("https://example.org/"));
  EXPECT_EQ(F[2].SourceParagraphIndex, 2);
  EXPECT_EQ(F[2].SourceTextOffset, 7);
  EXPECT_EQ(F[2].SourceTextLength, 5);
  EXPECT_EQ(F[2].ResumeSignature, TextTokenSignature(token));
  EXPECT_EQ(F[3].Kind, mlfTableRow);
  EXPECT_EQ(F[3].ParentIndex, 1);
  EXPECT_EQ(F[4].Kind, mlfTableCell);
  EXPECT_NEAR(F[4].Opacity, 0.5f, 0.001f);
  EXPECT_TRUE(F[4].OverflowHidden);
  EXPECT_EQ(F[4].TransformScaleX, 1.0f);
  EXPECT_TRUE(F[4].HasTextBreakToken);
  EXPECT_EQ(F[4].TextBreakToken.Get().ParagraphIndex, 3);
  EXPECT_EQ(F[4].ResumeSignature, QStringLiteral("sig"));
  // The second cell is beyond CellItems and TableCells: neutral.
  EXPECT_EQ(F[5].Opacity, 1.0f);
  EXPECT_FALSE(F[5].OverflowHidden);
  EXPECT_FALSE(F[5].HasLocalClipRect);
  EXPECT_FALSE(F[5].HasTextBreakToken);
  EXPECT_TRUE(F[5].ResumeSignature.isEmpty());
  // Token, row and cell fragments map to their item's object.
  EXPECT_EQ(S.FragmentToLayoutObjectIndexes, (QList<int32_t>{0, 1, 0, 1, 1, 1}));
}

TEST(PaintFragments, FragmentEditKeepsTokensOfTablesOnly)
{
  THtmlViewerSceneState S;
  THtmlTextLayoutToken token;
  token.Rect = QRectF(0, 0, 10, 10);
  token.Text = QStringLiteral("x");
  THtmlPaintItem text = MakeItem(QRectF(0, 0, 10, 10));
  text.TextTokens.push_back(token);
  THtmlPaintItem row = MakeItem(QRectF(0, 10, 10, 10));
  row.Kind = mpiTableRow;
  row.TextTokens.push_back(token);
  S.Items = {text, row};
  // The true asks for the fragment-edit form, in which item roots get no signature and the token
  // of the plain text item gets no fragment. The token of the table row does, which leaves two
  // roots and one token.
  BuildLayoutFragments(S, true);
  ASSERT_EQ(S.LayoutFragments.size(), 3);
  EXPECT_TRUE(S.LayoutFragments[0].ResumeSignature.isEmpty());
  EXPECT_TRUE(S.LayoutFragments[1].ResumeSignature.isEmpty());
  EXPECT_EQ(S.LayoutFragments[2].Kind, mlfTextToken);
  EXPECT_EQ(S.LayoutFragments[2].ParentIndex, 1);
  EXPECT_EQ(S.LayoutFragments[2].ResumeSignature, TextTokenSignature(token));
}

TEST(PaintFragments, KernelFragmentsCarryBlockAndFirstItemStyle)
{
  THtmlViewerSceneState S;
  S.Blocks = {NeutralBlock(), NeutralBlock()};
  S.Blocks[0].ZIndex = 4;
  S.Blocks[0].MetaText = QStringLiteral("meta");
  S.Blocks[1].HasClipPathInset = true;
  S.Blocks[1].ClipPathInsetTop = 10;
  S.LayoutKernel.Fragments = {MakeKernelFragment(-1, -1, mnfViewport, QRectF(0, 0, 800, 200)),
                              MakeKernelFragment(0, 0, mnfBlock, QRectF(0, 0, 800, 50)),
                              MakeKernelFragment(0, 1, mnfTableCell, QRectF(0, 50, 800, 50))};
  // Maps a block to its kernel fragment: block 0 to fragment 1, block 1 to fragment 2. Fragment 0
  // is the viewport and belongs to no block.
  S.LayoutKernel.BlockToFragmentIndexes = {1, 2};
  // Items 0 and 1 share block 0: the first is merged into the kernel fragment, the second hangs
  // below it. Item 2 points outside the blocks.
  S.Items = {MakeItem(QRectF(0, 0, 800, 20), 0), MakeItem(QRectF(0, 20, 800, 20), 0),
             MakeItem(QRectF(0, 60, 10, 10), 9)};
  S.Items[0].Opacity = 0.25f;
  S.Items[0].PaintOrder = 0;
  S.Items[1].PaintOrder = 1;
  S.Items[2].PaintOrder = 2;
  BuildLayoutFragments(S, false);
  BuildLayoutObjects(S);
  BuildPaintChunks(S);
  const auto& F = S.LayoutFragments;
  ASSERT_EQ(F.size(), 5);
  EXPECT_EQ(F[0].Kind, mlfContainer);
  EXPECT_EQ(F[1].ItemIndex, 0);
  EXPECT_EQ(F[1].ZIndex, 0);  // the item's overlay wins
  EXPECT_NEAR(F[1].Opacity, 0.25f, 0.001f);
  EXPECT_EQ(F[1].Text, QString());  // item text
  EXPECT_EQ(F[2].Kind, mlfBlock);   // a kernel table cell is a block fragment
  EXPECT_EQ(F[2].ItemIndex, -1);
  EXPECT_EQ(F[2].PaintOrder, 1);  // the block index
  EXPECT_TRUE(F[2].HasLocalClipRect);
  // The inset of 10 from the top cuts the cell's bounds from (0, 50, 800, 50) to (0, 60, 800, 40).
  EXPECT_EQ(F[2].LocalClipRect, QRectF(0, 60, 800, 40));
  // Item 0 takes over kernel fragment 1. Items 1 and 2 get new fragments behind the three of the
  // kernel, 3 below fragment 1 and 4 as a root because block 9 does not exist.
  EXPECT_EQ(S.ItemRootFragmentIndexes, (QList<int32_t>{1, 3, 4}));
  EXPECT_EQ(F[3].ParentIndex, 1);
  EXPECT_EQ(F[4].ParentIndex, -1);
  // Object parents follow the fragments.
  EXPECT_EQ(S.LayoutObjects[1].ParentIndex, 0);
  EXPECT_EQ(S.LayoutObjects[0].ChildObjectIndexes, QList<int32_t>{1});
  EXPECT_EQ(S.LayoutObjects[2].ParentIndex, -1);
  // Items 0 (opacity: own chunk), 1 and 2 (different parents) give three chunks.
  ASSERT_EQ(S.PaintChunks.size(), 3);
  // Chunks are made without a context; BuildStackingContexts, not called here, fills in the index.
  EXPECT_EQ(S.PaintChunks[0].ContextIndex, -1);
}

// Setup changes three plain flow items before the build. In Chunks a bar separates the chunks and
// a space the items, so 0|1 2 means item 0 alone and items 1 and 2 together.
struct TChunkCase {
  const char* Name;
  void (*Setup)(QList<THtmlPaintItem>&);
  const char* Chunks;  // item indexes per chunk
};

void SetupFlow(QList<THtmlPaintItem>&) {}
// Item 2 does not rejoin item 0 after the float: a chunk holds neighbours in paint order, so one
// item that stands alone splits the flow around it into two chunks.
void SetupFloat(QList<THtmlPaintItem>& I) { I[1].FloatKind = mfLeft; }
void SetupTableRow(QList<THtmlPaintItem>& I) { I[1].Kind = mpiTableRow; }
void SetupContainer(QList<THtmlPaintItem>& I) { I[1].Kind = mpiContainer; }
void SetupOpacity(QList<THtmlPaintItem>& I) { I[1].Opacity = 0.5f; }
// Two neighbours positioned without a z-index share a chunk, but not with the flow item before
// them.
void SetupPositioned(QList<THtmlPaintItem>& I)
{
  I[1].PositionKind = mpRelative;
  I[2].PositionKind = mpRelative;
}
void SetupZ(QList<THtmlPaintItem>& I)
{
  I[1].PositionKind = mpRelative;
  I[1].ZIndex = 1;
}
// Lies within the tolerance around 1, so it counts as opaque and the item stays in the flow chunk.
// NeutralValuesMakeNoNodes expects the same of the effect nodes.
void SetupNearlyOpaque(QList<THtmlPaintItem>& I) { I[1].Opacity = 0.9995f; }

const TChunkCase kChunkCases[] = {
    {"FlowSharesOne", SetupFlow, "0 1 2"},     {"FloatAlone", SetupFloat, "0|1|2"},
    {"TableRowAlone", SetupTableRow, "0|1|2"}, {"ContainerAlone", SetupContainer, "0|1|2"},
    {"OpacityAlone", SetupOpacity, "0|1|2"},   {"PositionedAutoTogether", SetupPositioned, "0|1 2"},
    {"PositiveZAlone", SetupZ, "0|1|2"},       {"OpacityWithinToleranceJoins", SetupNearlyOpaque, "0 1 2"},
};

void PrintTo(const TChunkCase& C, std::ostream* AOut) { *AOut << C.Name; }

class PaintChunkCaseTest : public testing::TestWithParam<TChunkCase> {};

TEST_P(PaintChunkCaseTest, GroupsItems)
{
  THtmlViewerSceneState S;
  S.Items = {MakeItem(QRectF(0, 0, 10, 10)), MakeItem(QRectF(0, 10, 10, 10)), MakeItem(QRectF(0, 20, 10, 10))};
  for (int i = 0; i < 3; ++i) S.Items[i].PaintOrder = i;
  GetParam().Setup(S.Items);
  BuildPaintLayers(S, false);
  ExpectInvariants(S);
  QStringList chunks;
  for (const THtmlPaintChunk& K : S.PaintChunks) {
    QStringList items;
    for (int32_t i : K.ItemIndexes) items << QString::number(i);
    chunks << items.join(u' ');
  }
  EXPECT_EQ(chunks.join(u'|'), QString::fromUtf8(GetParam().Chunks));
  // Without a stacking-context chunk the root context holds every chunk, in chunk order, and
  // only the root property nodes exist.
  bool anyContext = false;
  // The opacity and z-index cases do form contexts, which take chunks away from the root context,
  // so the checks below apply to the other cases.
  for (const THtmlPaintChunk& K : S.PaintChunks) anyContext = anyContext || K.IsStackingContext;
  if (!anyContext) {
    ASSERT_EQ(S.StackingContexts.size(), 1);
    QList<int32_t> all;
    for (int32_t c = 0; c < S.PaintChunks.size(); ++c) all << c;
    EXPECT_EQ(S.StackingContexts[0].ChunkIndexes, all);
    EXPECT_EQ(S.ClipNodes.size(), 1);
    EXPECT_EQ(S.EffectNodes.size(), 1);
    EXPECT_EQ(S.TransformNodes.size(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, PaintChunkCaseTest, testing::ValuesIn(kChunkCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The lookup has an order: the chunk's first fragment, else the root fragment of its first item,
// else -1. Item 1 leads to root 3, item 5 has no root, and fragment 9 takes precedence once it is
// listed.
TEST(PaintChunks, OwnerFragmentFallsBackToTheFirstItemsRoot)
{
  THtmlViewerSceneState S;
  S.ItemRootFragmentIndexes = {7, 3};
  THtmlPaintChunk K;
  K.ItemIndexes = {1};
  S.PaintChunks = {K};
  EXPECT_EQ(ChunkOwnerFragment(S, 0), 3);
  S.PaintChunks[0].ItemIndexes = {5};
  EXPECT_EQ(ChunkOwnerFragment(S, 0), -1);
  S.PaintChunks[0].FragmentIndexes = {9};
  EXPECT_EQ(ChunkOwnerFragment(S, 0), 9);
  EXPECT_EQ(ChunkOwnerFragment(S, 1), -1);
  EXPECT_EQ(ChunkOwnerFragment(S, -1), -1);
  EXPECT_EQ(TreeNodeOfFragment(S, 0), -1);
  EXPECT_EQ(LayoutObjectOfFragment(S, 0), -1);
}

TEST(PaintContexts, ContextWithoutOwnerFragmentHangsFromTheRoot)
{
  THtmlViewerSceneState S;
  THtmlPaintChunk plain, context;
  plain.ItemIndexes = {0};
  // Together with the empty root list this makes the owner fragment -1. The context then falls
  // back to parent 0 and to the root nodes 0 for clip, effect and transform, and no ancestor is
  // searched.
  context.ItemIndexes = {5};  // no item root to fall back on
  context.IsStackingContext = true;
  S.PaintChunks = {plain, context};
  BuildStackingContexts(S);
  ASSERT_EQ(S.StackingContexts.size(), 2);
  const THtmlStackingContext& X = S.StackingContexts[1];
  EXPECT_EQ(X.OwnerFragmentIndex, -1);
  EXPECT_EQ(X.ParentIndex, 0);
  EXPECT_EQ(X.ClipNodeIndex, 0);
  EXPECT_EQ(X.EffectNodeIndex, 0);
  EXPECT_EQ(X.TransformNodeIndex, 0);
  EXPECT_EQ(S.PaintChunks[1].ContextIndex, 1);
  EXPECT_EQ(S.PaintChunks[0].ContextIndex, 0);
  EXPECT_EQ(S.StackingContexts[0].ChunkIndexes, QList<int32_t>{0});
  EXPECT_EQ(S.StackingContexts[0].ChildContextIndexes, QList<int32_t>{1});
  // Its layer gets no corner and no owner fragment, and nothing needs a group.
  BuildPaintLayerTree(S);
  ASSERT_EQ(S.PaintLayers.size(), 2);
  for (const THtmlPaintLayer& L : S.PaintLayers) {
    EXPECT_FALSE(L.IsGroupLayer);
    EXPECT_EQ(L.CornerRadius, 0);
  }
}

TEST(PaintLayerValues, LayersWithoutEffectsAreNeutralTopLevelLayers)
{
  // Reuses the fixture page with four z-index contexts. Stacking by itself needs no group, so all
  // seven layers stay at the top level with neutral values.
  const auto phases = std::find_if(std::begin(kLayerCases), std::end(kLayerCases),
                                   [](const TLayerCase& C) { return std::string(C.Name) == "ZIndexPhases"; });
  ASSERT_NE(phases, std::end(kLayerCases));
  const TBuilt B = BuildFromHtml(QString::fromUtf8(phases->Body));
  ASSERT_EQ(B.State.PaintLayers.size(), 7);
  for (const THtmlPaintLayer& L : B.State.PaintLayers) {
    EXPECT_EQ(L.ParentLayerIndex, -1);
    EXPECT_FLOAT_EQ(L.CompositeOpacity, 1);
    EXPECT_TRUE(L.RelativeTransformMatrix.isIdentity());
    EXPECT_FALSE(L.HasClipRect);
  }
}

// Names items by index for LayerTreeText.
TBuilt Named(THtmlViewerSceneState AState)
{
  // Gives every item its own index as block and id, so the layer text shows item numbers. After a
  // build this changes labels only; before a build it is harmless as long as the state has no
  // blocks or kernel that the index could point into.
  TBuilt B;
  B.State = std::move(AState);
  for (int32_t i = 0; i < B.State.Items.size(); ++i) {
    B.State.Items[i].SourceBlockIndex = i;
    B.Ids.append(QString::number(i));
  }
  return B;
}

TEST(PaintLayerOrder, EqualKeysPaintChunksBeforeContexts)
{
  THtmlViewerSceneState S;
  S.Items = {MakeItem(QRectF(0, 0, 10, 10)), MakeItem(QRectF(0, 10, 10, 10))};
  S.Items[0].Opacity = 0.5f;
  // With equal paint order the kind of entry decides. Item 0 opens a context through its opacity,
  // while item 1 stays a plain chunk.
  S.Items[0].PaintOrder = S.Items[1].PaintOrder = 5;
  TBuilt B = Named(S);
  BuildPaintLayers(B.State, false);
  ExpectInvariants(B.State);
  // The context's item comes first in the list, yet the plain chunk paints first.
  EXPECT_EQ(LayerTreeText(B), QStringLiteral("[1] {[0]}"));
}

// Item 0 clips its overflow; item 1 inside it isolates, so its context is clipped by item 0.
THtmlViewerSceneState ClippedContextScene(const QRectF& AInner)
{
  THtmlViewerSceneState S;
  S.Blocks = {NeutralBlock(), NeutralBlock()};
  // Each fragment is the child of the one before, so the way up from item 1 passes fragment 1,
  // where item 0 clips.
  S.LayoutKernel.Fragments = {MakeKernelFragment(-1, -1, mnfViewport, QRectF(0, 0, 800, 400)),
                              MakeKernelFragment(0, 0, mnfBlock, QRectF(0, 0, 100, 100)),
                              MakeKernelFragment(1, 1, mnfBlock, AInner)};
  S.LayoutKernel.BlockToFragmentIndexes = {1, 2};
  S.Items = {MakeItem(QRectF(0, 0, 100, 100), 0), MakeItem(AInner, 1)};
  S.Items[0].OverflowHidden = true;
  S.Items[1].IsolationIsolate = true;
  S.Items[1].PaintOrder = 1;
  BuildPaintLayers(S, false);
  return S;
}

TEST(PaintLayerValues, GroupInsideItsClipNeedsNoClip)
{
  TBuilt inside = Named(ClippedContextScene(QRectF(10, 10, 50, 50)));
  ExpectInvariants(inside.State);
  ExpectLookupsAgree(inside.State);
  EXPECT_EQ(LayerTreeText(inside), QStringLiteral("[0] {[1]}"));
  ASSERT_EQ(inside.State.StackingContexts.size(), 2);
  // The context records its clip in both scenes. The group drops it here because the inner box, 10
  // to 60 in both directions, lies wholly within 0 to 100 and nothing would be cut off.
  EXPECT_TRUE(inside.State.StackingContexts[1].HasClipRect);
  EXPECT_FALSE(inside.State.PaintLayers[1].HasClipRect);

  // The right edge is now 10 + 150 = 160, beyond the clip's 100, so the group keeps the clip
  // rectangle and names the clipping fragment 1.
  TBuilt beyond = Named(ClippedContextScene(QRectF(10, 10, 150, 50)));
  EXPECT_EQ(LayerTreeText(beyond), QStringLiteral("[0] {[1]}"));
  const THtmlPaintLayer& G = beyond.State.PaintLayers[1];
  ASSERT_TRUE(G.IsGroupLayer);
  ASSERT_TRUE(G.HasClipRect);
  EXPECT_EQ(G.ClipRect, QRectF(0, 0, 100, 100));
  EXPECT_EQ(G.ClipFragmentIndexes, QList<int32_t>{1});
}

// ---- Property trees on hand-made fragment chains ----

// Fragment i is the child of fragment i - 1; the tree is built from them.
THtmlViewerSceneState Chain(QList<THtmlLayoutFragment> AFragments)
{
  THtmlViewerSceneState S;
  for (int32_t f = 0; f < AFragments.size(); ++f) {
    AFragments[f].ParentIndex = f - 1;
    // Fragments left without bounds get 100 by 100; those of Clipping keep theirs.
    if (AFragments[f].Bounds.isNull()) AFragments[f].Bounds = QRectF(0, 0, 100, 100);
  }
  S.LayoutFragments = AFragments;
  BuildLayoutObjects(S);
  return S;
}

THtmlLayoutFragment WithOpacity(float AOpacity)
{
  THtmlLayoutFragment F;
  F.Opacity = AOpacity;
  return F;
}

THtmlLayoutFragment WithBrightness(float ABrightness)
{
  THtmlLayoutFragment F;
  F.HasFilter = true;
  F.FilterBrightness = ABrightness;
  return F;
}

THtmlLayoutFragment Clipping(const QRectF& ARect)
{
  THtmlLayoutFragment F;
  F.OverflowHidden = true;
  F.Bounds = ARect;
  return F;
}

TEST(PropertyTrees, OpacitiesMultiplyAndCompareRelatively)
{
  THtmlViewerSceneState S = Chain({WithOpacity(0.5f), WithOpacity(0.5f), WithOpacity(0.0f)});
  const int32_t inner = EnsureEffectNode(S, 1);
  // The root node, which the first Ensure call creates, and one node for each of the two fragments
  // on the way. The third fragment has not been asked for yet.
  ASSERT_EQ(S.EffectNodes.size(), 3);
  EXPECT_NEAR(S.EffectNodes[inner].CombinedOpacity, 0.25f, 0.0001f);
  const int32_t outer = S.EffectNodes[inner].ParentIndex;
  // 0.25 / 0.5 = 0.5. Against a base of opacity 0 no quotient exists, and the result below is 1.
  EXPECT_NEAR(RelativeOpacityOf(S, inner, outer), 0.5f, 0.0001f);
  const int32_t zero = EnsureEffectNode(S, 2);
  EXPECT_NEAR(CombinedOpacityOf(S, zero), 0.0f, 0.0001f);
  EXPECT_NEAR(RelativeOpacityOf(S, inner, zero), 1.0f, 0.0001f);
  EXPECT_NEAR(RelativeOpacityOf(S, zero, inner), 0.0f, 0.0001f);
  // Asked again, the same nodes are found.
  EXPECT_EQ(EnsureEffectNode(S, 1), inner);
  EXPECT_EQ(S.EffectNodes.size(), 4);
  // An index outside the list counts as fully opaque, so callers may pass -1 for no enclosing
  // group.
  EXPECT_EQ(CombinedOpacityOf(S, -1), 1.0f);
  EXPECT_EQ(CombinedOpacityOf(S, 99), 1.0f);
}

TEST(PropertyTrees, BrightnessCombinesUpToEight)
{
  THtmlViewerSceneState S = Chain({WithBrightness(4), WithBrightness(4)});
  const int32_t n = EnsureEffectNode(S, 1);
  // 4 * 4 = 16 is capped at 8. The relative value comes from the capped product, so against the
  // parent it is 8 / 4 = 2 and not the fragment's own 4; against no base at all it is 8.
  EXPECT_NEAR(S.EffectNodes[n].CombinedBrightness, 8.0f, 0.0001f);
  EXPECT_NEAR(RelativeBrightnessOf(S, n, S.EffectNodes[n].ParentIndex), 2.0f, 0.0001f);
  EXPECT_NEAR(RelativeBrightnessOf(S, n, -1), 8.0f, 0.0001f);
}

TEST(PropertyTrees, NeutralValuesMakeNoNodes)
{
  THtmlLayoutFragment tiny;
  tiny.HasTransform = true;
  tiny.TransformTranslateX = 0.005f;
  THtmlLayoutFragment zeroScale;
  zeroScale.HasTransform = true;
  zeroScale.TransformScaleX = 0;
  zeroScale.TransformScaleY = 0;
  THtmlViewerSceneState S = Chain({tiny, zeroScale, WithOpacity(0.9995f)});
  // Asking at the innermost fragment walks all three: a shift of 0.005 px, a scale of 0 that
  // counts as 1, and an opacity within tolerance. None makes a node, so the answer is the root, 0.
  EXPECT_EQ(EnsureTransformNode(S, 2), 0);
  EXPECT_EQ(EnsureEffectNode(S, 2), 0);
  EXPECT_EQ(EnsureClipNode(S, 2), 0);
  EXPECT_EQ(S.TransformNodes.size(), 1);
  EXPECT_EQ(S.EffectNodes.size(), 1);
  EXPECT_EQ(S.ClipNodes.size(), 1);
  EXPECT_TRUE(S.TransformNodes[0].IsRoot && S.EffectNodes[0].IsRoot && S.ClipNodes[0].IsRoot);
}

TEST(PropertyTrees, MatricesCombineAndInvalidOrSingularAreIdentity)
{
  THtmlLayoutFragment move;
  move.HasTransform = true;
  move.TransformTranslateX = 10;
  THtmlLayoutFragment flat;
  flat.HasTransform = true;
  flat.TransformTranslateY = 5;
  THtmlViewerSceneState S = Chain({move, flat});
  const int32_t inner = EnsureTransformNode(S, 1);
  ASSERT_EQ(inner, 2);
  EXPECT_EQ(CombinedMatrixOf(S, inner).map(QPointF(0, 0)), QPointF(10, 5));
  EXPECT_EQ(RelativeMatrixOf(S, inner, 1).map(QPointF(0, 0)), QPointF(0, 5));
  EXPECT_TRUE(CombinedMatrixOf(S, -1).isIdentity());
  EXPECT_TRUE(CombinedMatrixOf(S, 42).isIdentity());
  // This matrix maps everything to one point and has no inverse. As a base it counts as the
  // identity, so the relative matrix equals the combined one and maps the origin to (10, 5)
  // instead of (0, 5).
  S.TransformNodes[1].CombinedMatrix = QTransform(0, 0, 0, 0, 3, 3);
  EXPECT_EQ(RelativeMatrixOf(S, inner, 1).map(QPointF(0, 0)), QPointF(10, 5));
}

TEST(PropertyTrees, NestedClipsChainAndAreReused)
{
  THtmlViewerSceneState S =
      Chain({Clipping(QRectF(0, 0, 100, 100)), Clipping(QRectF(50, 50, 100, 100)), THtmlLayoutFragment()});
  QRectF rect;
  QList<int32_t> fragments;
  ASSERT_TRUE(TryGetFragmentClipChain(S, 2, rect, fragments));
  // The squares 0 to 100 and 50 to 150 overlap from 50 to 100. The fragments are listed from the
  // innermost clip outwards.
  EXPECT_EQ(rect, QRectF(50, 50, 50, 50));
  EXPECT_EQ(fragments, (QList<int32_t>{1, 0}));
  const int32_t n = EnsureClipNode(S, 2);
  ASSERT_EQ(S.ClipNodes.size(), 3);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(S.ClipNodes[2].ParentIndex, 1);
  EXPECT_EQ(S.ClipNodes[2].CombinedClipRect, QRectF(50, 50, 50, 50));
  // A fragment that clips has its own clip node, the same one its content gets. That is why a box
  // and its child share a node in OverflowClipsTheChildLayerNotTheOwn.
  EXPECT_EQ(EnsureClipNode(S, 1), 2);
  EXPECT_EQ(S.ClipNodes.size(), 3);
}

TEST(PropertyTrees, DisjointClipsClipToNothingAndGiveNoNode)
{
  THtmlViewerSceneState S =
      Chain({Clipping(QRectF(0, 0, 10, 10)), Clipping(QRectF(50, 50, 10, 10)), THtmlLayoutFragment()});
  // Both outputs start with values that must disappear, which shows that a failed lookup resets
  // them.
  QRectF rect(1, 1, 1, 1);
  QList<int32_t> fragments{7};
  EXPECT_FALSE(TryGetFragmentClipChain(S, 2, rect, fragments));
  EXPECT_EQ(rect, QRectF(0, 0, 0, 0));
  EXPECT_TRUE(fragments.isEmpty());
  EXPECT_EQ(EnsureClipNode(S, 2), 0);
  // The root clips nothing, so it has no rectangle to give, just like an index beyond the list.
  EXPECT_FALSE(TryGetClipNodeRect(S, 0, rect));
  EXPECT_FALSE(TryGetClipNodeRect(S, 5, rect));
}

// Real pages (Debian python3.11-doc): every structure keeps its invariants, and each chunk
// layer's bounds are its chunk's.
TEST(PaintLayerPages, PythonDocsKeepTheInvariants)
{
  const QString root = QStringLiteral("/usr/share/doc/python3.11-doc/html/");
  if (!QFile::exists(root + QStringLiteral("index.html"))) {
    // In strict mode missing pages fail the test, so a skip cannot hide there; otherwise the test
    // is skipped.
    if (FvTestStrict()) FAIL() << "needs Debian python3.11-doc";
    GTEST_SKIP() << "needs Debian python3.11-doc";
  }
  for (const char* page : {"tutorial/classes.html", "library/json.html", "library/string.html", "glossary.html"}) {
    SCOPED_TRACE(page);
    QFile file(root + QString::fromUtf8(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    THtmlViewerSceneState S;
    S.Html = QString::fromUtf8(file.readAll());
    S.Blocks = BuildHtmlLayout(S.Html, 800, 0, QString());
    RebuildLayoutKernel(S, 800);
    BuildSceneItems(S.Blocks, 800, true, nullptr, S.LayoutKernel, S.Items);
    BuildPaintLayers(S, false);
    ASSERT_FALSE(S.PaintLayers.isEmpty());
    ExpectInvariants(S);
    ExpectLookupsAgree(S);
    for (const THtmlPaintLayer& L : S.PaintLayers) {
      // A group's bounds come from its children and can grow by a blur, so they have no chunk to
      // be compared with.
      if (L.IsGroupLayer) continue;
      EXPECT_EQ(L.Bounds, S.PaintChunks[L.ChunkIndex].Bounds);
    }
  }
}

// ---- Hostile ----

// 10^4 stacking contexts nested inside each other: the structures are built with explicit
// stacks and memos, so this neither overflows the stack nor takes quadratic work.
TEST(PaintLayerHostile, TenThousandNestedStackingContexts)
{
  constexpr int n = 10000;
  THtmlViewerSceneState S;
  S.Blocks = QList<THtmlLayoutBlock>(n, NeutralBlock());
  S.LayoutKernel.Fragments.append(MakeKernelFragment(-1, -1, mnfViewport, QRectF(0, 0, 800, n)));
  for (int i = 0; i < n; ++i) {
    // Fragment 0 is the viewport, so block i sits in fragment i + 1 and its parent is fragment i,
    // the block before. The bounds start one pixel lower each time and end at the same bottom, so
    // each box lies inside its parent.
    S.LayoutKernel.Fragments.append(MakeKernelFragment(i, i, mnfBlock, QRectF(0, i, 800, n - i)));
    S.LayoutKernel.BlockToFragmentIndexes.append(i + 1);
    THtmlPaintItem I = MakeItem(QRectF(0, i, 800, 1), i);
    I.PaintOrder = i;
    I.PositionKind = mpRelative;
    I.ZIndex = 1;
    // Far enough from 1 to need an effect node and a group at every level.
    I.Opacity = 0.99f;
    I.OverflowHidden = i % 2 == 0;
    S.Items.append(I);
  }
  BuildPaintLayers(S, false);
  ExpectInvariants(S);
  ASSERT_EQ(S.StackingContexts.size(), n + 1);
  for (int c = 2; c <= n; ++c) ASSERT_EQ(S.StackingContexts[c].ParentIndex, c - 1);
  // One group and one chunk layer per context, each group inside the one before.
  ASSERT_EQ(S.PaintLayers.size(), 2 * n);
  EXPECT_TRUE(S.PaintLayers[2 * n - 2].IsGroupLayer);
  // Context k, counted from 1, owns group 2k - 2 and chunk layer 2k - 1. The last group is 19998,
  // and its parent is the group of the context before, 19996.
  EXPECT_EQ(S.PaintLayers[2 * n - 2].ParentLayerIndex, 2 * n - 4);
  EXPECT_EQ(S.EffectNodes.size(), n + 1);
  // The second group: 0.99 * 0.99 divided by 0.99. Further down the combined product shrinks
  // towards zero, about 2e-44 at the last level, and leaves little precision for a quotient.
  EXPECT_NEAR(S.PaintLayers[2].CompositeOpacity, 0.99f, 0.001f);
  // Every fragment dirty: the flags reach every layer, each chain walked once.
  SetFragmentSubtreeDirty(S, 0, HtmlDirtyFlag(hddfPaint));
  // Carries the fragment marks on to contexts and layers. ExpectInvariants found all flags clear
  // above, so what is read below was set here, the root context included.
  PropagateFragmentDirtyFlags(S);
  for (THtmlDocumentDirtyFlags F : S.DirtyPaintLayerFlags) ASSERT_EQ(F, HtmlDirtyFlag(hddfPaint));
  for (THtmlDocumentDirtyFlags F : S.DirtyContextFlags) ASSERT_EQ(F, HtmlDirtyFlag(hddfPaint));
}

TEST(PaintLayerHostile, TenThousandNestedPageElements)
{
  // The divs are left open on purpose, so each one nests in the one before and the parser closes
  // them all at the end. The z-index runs through 1, 2 and 3.
  QString body;
  for (int i = 0; i < 10000; ++i)
    body += QStringLiteral("<div style=\"position:relative;z-index:%1;opacity:0.9\">x").arg(i % 3 + 1);
  const TBuilt B = BuildFromHtml(body);
  ExpectInvariants(B.State);
  // Asks just for some nested context beyond the root; how many the page pipeline yields at this
  // depth is left open.
  EXPECT_GT(B.State.StackingContexts.size(), 1);
}

}  // namespace
