/*
 * Walks the paint items of a laid-out scene to gather its texts and images, and writes them with
 * the scene's counts and structures into one JSON object. BuildViewportSceneDumpJson reads the
 * values from a live viewport and hands them, with the scene state, to BuildSceneDumpJson, which
 * runs the walk first and then adds the keys one after another. The walk goes down into table
 * cells and nested documents, carrying an offset that places what it finds in the outer scene and
 * a depth that ends the recursion.
 */
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"

#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.CellPaint.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Json.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.TextItem.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

namespace {

TFvJsonValue Int(int64_t AValue) { return TFvJsonValue::Number(AValue); }
TFvJsonValue Bool(bool AValue) { return TFvJsonValue::Bool(AValue); }
TFvJsonValue N2(double AValue) { return JsonRoundedNumber(AValue, 2); }

// The flag lists also hold entries with no flag set, so the dirty counts are taken from the
// non-zero ones: flags 0, 3, 0, 1 give 2, not 4.
int NonEmptyCount(const QList<THtmlDocumentDirtyFlags>& AFlags)
{
  int Count = 0;
  for (THtmlDocumentDirtyFlags F : AFlags)
    if (F != 0) ++Count;
  return Count;
}

}  // namespace

// Offsets add up on the way down. An item is copied with AOffset applied before its kind is looked
// at, so whatever is derived from the copy, a nested scene's origin included, is already in the
// caller's coordinates. An item at x 10 in a nested scene placed at x 100 gives a probe at x 110.
void CollectSceneProbes(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems, const QPointF& AOffset,
                        QList<THtmlSceneProbe>& ATextProbes, QList<THtmlSceneProbe>& AImageProbes, int ADepth)
{
  // Depth 40 is still walked and 41 returns at once, which also ends a document that keeps nesting
  // itself.
  if (ADepth > kHtmlSceneProbeMaxDepth) return;
  for (const THtmlPaintItem& Item : AItems) {
    const THtmlPaintItem P = OffsetPaintItem(Item, AOffset);
    if (P.VisibilityHidden) continue;
    switch (P.Kind) {
      case mpiText:
        CollectTextItemProbes(P, ATextProbes, AImageProbes);
        break;
      case mpiImage:
        AddSceneProbe(AImageProbes, P.ImageAlt, P.ImageCaption, P.ImageKey, P.Url, P.Rect);
        break;
      case mpiTableRow:
      case mpiTableGroup: {
        TViewerTableCellRenderContext Context(AViewport);
        // The depth is passed on unchanged: going from a table to its cells is not a nesting level
        // by itself.
        CollectTableCellProbes(&Context, P, ATextProbes, AImageProbes, ADepth);
        break;
      }
      case mpiContainer: {
        if (P.NestedHtml.trimmed().isEmpty()) break;
        const QRectF Content = PaintItemContentRect(P);
        // Written as a negation so that a width that is not a number is turned away along with
        // zero and negative ones.
        if (!(Content.width() > 0)) break;
        // Where the painter draws the nested document: aligned, then moved by its content offset.
        const QRectF Placed =
            AlignRectVertically(Content, P.NestedVisualHeight, P.VerticalAlign).translated(0, P.NestedContentOffsetY);
        // The viewer lays the nested document out under the page's style sheet, as its painter does.
        if (AViewport) {
          // The nested layout gets the full content width, while position and height come from the
          // aligned rectangle.
          AViewport->CollectNestedSceneProbes(P.NestedHtml, QRectF(Placed.topLeft(), QSizeF(Content.width(), Placed.height())),
                                              ATextProbes, AImageProbes, ADepth + 1);
          break;
        }
        // Reached only without a viewport, so the nested scene is resolved here and walked by this
        // same function one level deeper.
        const THtmlSceneCacheEntry Nested = ResolveNestedScene(P.NestedHtml, float(Content.width()), AViewport);
        CollectSceneProbes(AViewport, Nested.Items, Placed.topLeft(), ATextProbes, AImageProbes, ADepth + 1);
        break;
      }
      case mpiRule:
        // A rule has neither text nor image to report.
        break;
    }
  }
}

TFvJsonValue BuildSceneDumpJson(const THtmlViewerSceneState& AState, const THtmlSceneDumpViewportValues& AValues)
{
  const THtmlLayoutKernel& K = AState.LayoutKernel;
  // The contentHeight key is not DocumentHeight as given but what ExtendContentHeight makes of it
  // from the items.
  const float ContentHeight = ExtendContentHeight(AValues.DocumentHeight, AState.Items, AValues.Viewport);
  QList<THtmlSceneProbe> TextProbes, ImageProbes;
  // Done before any key is written; the probe counts and the probe lists further down come from
  // this one walk and therefore agree.
  CollectSceneProbes(AValues.Viewport, AState.Items, QPointF(0, 0), TextProbes, ImageProbes, 0);

  TFvJsonValue O = TFvJsonValue::Object();
  const auto Add = [&O](const char* AKey, TFvJsonValue AValue) { O.Add(QString::fromLatin1(AKey), std::move(AValue)); };
  Add("sceneVersion", Int(kHtmlSceneDumpVersion));
  Add("htmlLength", Int(AState.Html.size()));
  Add("blockCount", Int(AState.Blocks.size()));
  Add("availableWidth", N2(AValues.DocumentViewportWidth));
  Add("contentHeight", N2(ContentHeight));
  Add("documentBackgroundColor", TFvJsonValue::String(JsonColorText(AValues.DocumentBackgroundColor)));
  Add("allowRemoteImages", Bool(AValues.AllowRemoteImages));
  Add("lifecyclePhase", TFvJsonValue::String(DocumentLifecyclePhaseName(AState.LifecyclePhase)));
  Add("dirtyFlags", TFvJsonValue::String(DirtyFlagsText(AState.DocumentDirtyFlags)));
  Add("preloadHintCount", Int(AValues.PreloadHintCount));
  Add("preloadsQueued", Bool(AValues.PreloadsQueued));
  Add("preloadsCompleted", Bool(AValues.PreloadsCompleted));
  Add("paintLayerCount", Int(AState.PaintLayers.size()));
  Add("paintChunkCount", Int(AState.PaintChunks.size()));
  Add("layoutKernelConstraintSpaceCount", Int(K.ConstraintSpaces.size()));
  Add("layoutKernelFragmentCount", Int(K.Fragments.size()));
  Add("layoutFragmentCount", Int(AState.LayoutFragments.size()));
  Add("layoutObjectCount", Int(AState.LayoutObjects.size()));
  Add("fragmentTreeNodeCount", Int(AState.FragmentTreeNodes.size()));
  Add("dirtyFragmentCount", Int(NonEmptyCount(AState.DirtyFragmentFlags)));
  Add("dirtyLayoutObjectCount", Int(NonEmptyCount(AState.DirtyLayoutObjectFlags)));
  Add("dirtyPaintChunkCount", Int(NonEmptyCount(AState.DirtyPaintChunkFlags)));
  Add("dirtyContextCount", Int(NonEmptyCount(AState.DirtyContextFlags)));
  Add("dirtyPaintLayerCount", Int(NonEmptyCount(AState.DirtyPaintLayerFlags)));
  Add("clipNodeCount", Int(AState.ClipNodes.size()));
  Add("effectNodeCount", Int(AState.EffectNodes.size()));
  Add("itemCount", Int(AState.Items.size()));
  Add("transformNodeCount", Int(AState.TransformNodes.size()));
  TFvJsonValue Items = TFvJsonValue::Array();
  // An item is written with its position in AState.Items, so the array index and the index handed
  // to the writer are the same.
  for (qsizetype I = 0; I < AState.Items.size(); ++I) Items.Append(PaintItemToJson(int(I), AState.Items[I]));
  Add("items", std::move(Items));
  Add("layoutKernelConstraintSpaces", ConstraintSpacesToJson(K.ConstraintSpaces));
  Add("layoutKernelFragments", KernelFragmentsToJson(K.Fragments));
  Add("layoutKernelBlockToFragment", IntegerArrayToJson(K.BlockToFragmentIndexes));
  Add("layoutKernelRootFragmentIndex", Int(K.RootFragmentIndex));
  Add("layoutKernelEstimatedContentHeight", N2(K.EstimatedContentHeight));
  Add("layoutFragments", LayoutFragmentsToJson(AState.LayoutFragments));
  Add("layoutObjects", LayoutObjectsToJson(AState.LayoutObjects));
  Add("fragmentTreeNodes", FragmentTreeNodesToJson(AState.FragmentTreeNodes));
  Add("paintChunks", PaintChunksToJson(AState.PaintChunks));
  Add("clipNodes", ClipNodesToJson(AState.ClipNodes));
  Add("effectNodes", EffectNodesToJson(AState.EffectNodes));
  Add("transformNodes", TransformNodesToJson(AState.TransformNodes));
  Add("paintLayers", PaintLayersToJson(AState.PaintLayers));
  Add("dirtyFragments", DirtyFragmentsToJson(AState.DirtyFragmentFlags));
  Add("stackingContexts", StackingContextsToJson(AState.StackingContexts));
  // One less than the length of the stackingContexts array, and held at zero: three entries give
  // 2, an empty list gives 0 and not -1.
  Add("stackingContextCount", Int(std::max<qsizetype>(0, AState.StackingContexts.size() - 1)));
  Add("textProbeCount", Int(TextProbes.size()));
  Add("imageProbeCount", Int(ImageProbes.size()));
  Add("textProbes", SceneProbesToJson(TextProbes, false));
  Add("imageProbes", SceneProbesToJson(ImageProbes, true));
  return O;
}

TFvJsonValue BuildViewportSceneDumpJson(THtmlViewerViewport& AViewport)
{
  // Must come before the values below are read. A refresh applied at once can change the layout,
  // and width, height and scene have to describe the same state.
  AViewport.FlushPendingImageLayoutRefresh();
  THtmlSceneDumpViewportValues V;
  V.DocumentViewportWidth = AViewport.DocumentViewportWidth();
  V.DocumentHeight = AViewport.GetDocumentHeight();
  V.DocumentBackgroundColor = AViewport.DocumentBackgroundColor();
  V.AllowRemoteImages = AViewport.AllowRemoteImages();
  V.PreloadHintCount = int(AViewport.DocumentPreloadHints().size());
  V.PreloadsQueued = AViewport.DocumentPreloadsQueued();
  V.PreloadsCompleted = AViewport.DocumentPreloadsCompleted();
  // Borrowed for the length of this call; V does not outlive it.
  V.Viewport = &AViewport;
  return BuildSceneDumpJson(AViewport.Scene(), V);
}
