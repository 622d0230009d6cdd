#pragma once
// What a viewport knows about the document it shows, apart from its widget: the layout blocks,
// the kernel result and the paint items of the current scene, the structures derived from them
// for painting (fragments, layout objects, the fragment tree, paint chunks, stacking contexts,
// the three property trees, paint layers with their bitmaps) and the dirty flags of the
// document and of each structure. Flat arrays linked by integer indexes, -1 meaning none; every
// index is checked against its array before use, an index out of range counting as absent.
// Owned by one viewport; UI thread only.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.PaintLayer.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintItemIndex.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>

// The lifecycle phases and dirty-flag sets are the scene's (FvHtml.Scene.Lifecycle.h): flag n is
// bit 1 << n (HtmlDirtyFlag).
inline constexpr THtmlDocumentDirtyFlags kHtmlAllPaintDirtyFlags =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite));

// ---- The document and scene of a viewport ----
struct THtmlViewerSceneState {
  // Document and scene.
  QString Html;
  QList<THtmlLayoutBlock> Blocks;
  THtmlLayoutKernel LayoutKernel;
  QList<THtmlPaintItem> Items;

  // Derived paint structures (rebuilt by BuildPaintLayers, emptied by ClearPaintStructures).
  QList<int32_t> ItemRootFragmentIndexes;
  QList<THtmlLayoutFragment> LayoutFragments;
  QList<THtmlLayoutObject> LayoutObjects;
  QList<THtmlFragmentTreeNode> FragmentTreeNodes;
  QList<int32_t> FragmentToLayoutObjectIndexes;
  QList<int32_t> FragmentToTreeNodeIndexes;
  QList<THtmlPaintChunk> PaintChunks;
  QList<THtmlStackingContext> StackingContexts;
  QList<THtmlClipPropertyNode> ClipNodes;
  QList<THtmlEffectPropertyNode> EffectNodes;
  QList<THtmlTransformPropertyNode> TransformNodes;
  QList<THtmlPaintLayer> PaintLayers;
  // Which items of each layer can meet a visible rectangle; built with the layers, emptied with
  // them. The painter builds it again when the lists it was built from were replaced.
  THtmlPaintItemIndex PaintItemIndex;

  // Dirty flags: the document's, then one array per structure. Only the fragment flags are set
  // directly; the other five are filled by propagation. An array may be shorter than its
  // structure; a missing entry means no flags.
  THtmlDocumentLifecyclePhase LifecyclePhase = hdlpIdle;
  THtmlDocumentDirtyFlags DocumentDirtyFlags = 0;
  QList<THtmlDocumentDirtyFlags> DirtyFragmentFlags;
  QList<THtmlDocumentDirtyFlags> DirtyLayoutObjectFlags;
  QList<THtmlDocumentDirtyFlags> DirtyFragmentTreeNodeFlags;
  QList<THtmlDocumentDirtyFlags> DirtyPaintChunkFlags;
  QList<THtmlDocumentDirtyFlags> DirtyContextFlags;
  QList<THtmlDocumentDirtyFlags> DirtyPaintLayerFlags;

  // Signatures the next fragment build takes instead of computing them again (they leave
  // geometry out, so an item that only moved keeps them): by item index, the root's (null:
  // compute) and those of its text tokens in order (used when the count matches). Filled by the
  // partial relayout for the items it kept; emptied by every fragment build and full scene build.
  QList<QString> ReusedRootSignatures;
  QList<QList<THtmlResumeSignature>> ReusedTokenSignatures;
  // The token signatures last signed as text, in order, with their text: an edited item is
  // signed again on every key, and a signature held as a digest is a new string each time.
  QList<THtmlResumeSignature> SignedTokenSignatures;
  QList<QString> SignedTokenTexts;

  // Diagnostics of the last layer build.
  QString LastPaintLayersTrace;
};
