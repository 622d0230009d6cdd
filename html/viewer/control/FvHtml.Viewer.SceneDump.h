#pragma once
// The scene dump of a viewport: one ordered JSON object with the counts of every scene
// structure, the lifecycle state, the whole scene (items, layout kernel, fragments, layout
// objects, fragment tree, paint chunks, property nodes, paint layers, stacking contexts) and the
// text and image probes found in it. For diagnostics, tests and `fvhtml dump`.
//
// The caller owns the returned value (FvJsonWrite turns it into text). Errors of the writers pass
// to the caller; no partial object is returned. UI thread (the probes resolve nested scenes
// through the viewport).
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QList>
#include <QPointF>

class IHtmlSceneViewport;

inline constexpr int kHtmlSceneDumpVersion = 14;

// What the dump needs of a viewport besides its scene state.
struct THtmlSceneDumpViewportValues {
  float DocumentViewportWidth = 0;
  // The canvas height (the scroll content's when there is no canvas).
  float DocumentHeight = 0;
  TAlphaColor DocumentBackgroundColor = TAlphaColor(0xFFFFFFFF);
  bool AllowRemoteImages = false;
  int PreloadHintCount = 0;
  bool PreloadsQueued = false;
  bool PreloadsCompleted = true;
  // Resolves nested documents for the content height and the probes; may be null.
  const IHtmlSceneViewport* Viewport = nullptr;
};

// The dump object, keys in their fixed order. Nothing is flushed or rebuilt here: a viewport
// applies its pending image refresh first (THtmlViewerViewport::BuildSceneDumpJson).
TFvJsonValue BuildSceneDumpJson(const THtmlViewerSceneState& AState, const THtmlSceneDumpViewportValues& AValues);

// The text and image probes of AItems moved by AOffset, nested documents included (placed where
// the painter draws them), appended to the two lists. Nothing beyond nesting depth 40; hidden
// items are skipped. AViewport may be null (then nested documents resolve without one).
inline constexpr int kHtmlSceneProbeMaxDepth = 40;
void CollectSceneProbes(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems, const QPointF& AOffset,
                        QList<THtmlSceneProbe>& ATextProbes, QList<THtmlSceneProbe>& AImageProbes, int ADepth);

class THtmlViewerViewport;
// The dump of a viewport: its pending image refresh applied first (at once in capture mode,
// otherwise scheduled, so the dump shows the state before it), then its scene state and values.
TFvJsonValue BuildViewportSceneDumpJson(THtmlViewerViewport& AViewport);
