#pragma once
// Small checks the two halves of the paint structure build share (structures, and property
// trees with layers), and the single-fragment builders the in-place patch shares with the
// fragment build. Not for use outside them.
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace FvPaintStructures {

template <typename T>
bool ValidIndex(const QList<T>& AList, int32_t AIndex)
{
  return AIndex >= 0 && AIndex < AList.size();
}

// Non-finite style values count as the neutral value.
inline float ClampFinite(float AValue, float ALow, float AHigh, float ANeutral)
{
  return std::isfinite(AValue) ? std::clamp(AValue, ALow, AHigh) : ANeutral;
}
inline float AtLeastZero(float AValue) { return std::isfinite(AValue) ? std::max(AValue, 0.0f) : 0.0f; }
inline float FiniteOr(float AValue, float ANeutral) { return std::isfinite(AValue) ? AValue : ANeutral; }

// The fragment of kernel fragment AKernel (valid) under fragment AParent, with the style of its
// block and of AItem, the block's first item (-1: none).
THtmlLayoutFragment MakeKernelLayoutFragment(const THtmlViewerSceneState& S, int32_t AKernel, int32_t AParent,
                                             int32_t AItem, bool AFragmentEdit);
// The root fragment of item AItem (valid), which has no kernel fragment, under AParent.
THtmlLayoutFragment MakeUnanchoredItemFragment(const THtmlViewerSceneState& S, int32_t AItem, int32_t AParent,
                                               bool AFragmentEdit);
// Item AItem's text-token (when AEmitTokens), table-row and table-cell fragments under ARoot,
// appended to AOut in build order.
void AppendItemChildFragments(const THtmlViewerSceneState& S, int32_t AItem, int32_t ARoot, bool AEmitTokens,
                              QList<THtmlLayoutFragment>& AOut);
// Child AChild of a table item without text tokens (its rows, then its cells), as
// AppendItemChildFragments makes it.
THtmlLayoutFragment MakeTableChildFragment(const THtmlViewerSceneState& S, int32_t AItem, int32_t ARoot,
                                           qsizetype AChild);
// The chunks, stacking contexts, property trees and layers from the fragments and layout
// objects (the old layers and their bitmaps dropped); the three durations in milliseconds.
void BuildChunksContextsAndLayers(THtmlViewerSceneState& S, qint64& AChunksMs, qint64& AContextsMs, qint64& ALayersMs);

}  // namespace FvPaintStructures
