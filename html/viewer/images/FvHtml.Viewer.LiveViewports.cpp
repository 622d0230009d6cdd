/*
 * Keeps the process-wide list of viewports and turns image outcomes noted by loaders into repaints
 * or relayouts of them. A noted key waits in a loaded or failed set until a single posted refresh
 * takes both sets on the UI thread. That refresh rates each key against each usable viewport,
 * marks the affected ones dirty, and only then runs lifecycles or starts timers. List and key sets
 * share one lock, which is released before any viewport is called, since the calls may come back
 * into these functions.
 */
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"

#include "html/load/FvHtml.BrowserResources.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"

#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

struct TLiveViewports {
  std::mutex Lock;  // never held together with the image lock
  std::vector<IHtmlLiveViewport*> List;
  QSet<QString> LoadedImageKeys, FailedImageKeys;
  // True from the first noted key until the refresh takes the sets, so at most one post is made
  // per batch.
  bool LoadedImageRefreshQueued = false;
};

TLiveViewports& Live()
{
  // Never deleted, so a thread still running during static destruction finds a valid lock.
  static TLiveViewports* live = new TLiveViewports;  // for the process's life
  return *live;
}

void RunLoadedImageRefresh()
{
  QStringList keys, failed;
  {
    // The keys are copied out and the lock dropped before refreshing: the refresh locks the same
    // non-recursive mutex for its snapshot and would deadlock.
    TLiveViewports& l = Live();
    std::scoped_lock lock(l.Lock);
    keys = QStringList(l.LoadedImageKeys.cbegin(), l.LoadedImageKeys.cend());
    failed = QStringList(l.FailedImageKeys.cbegin(), l.FailedImageKeys.cend());
    l.LoadedImageKeys.clear();
    l.FailedImageKeys.clear();
    l.LoadedImageRefreshQueued = false;
  }
  keys.sort();  // a fixed order, whatever the set's
  failed.sort();
  RefreshLiveViewersForLoadedImages(keys, failed);
}

// The list check compares addresses only and must come before IsBeingDestroyed, because a pointer
// from an older snapshot may already dangle.
bool Usable(const IHtmlLiveViewport* AViewport) { return AViewport && IsLiveViewport(AViewport) && !AViewport->IsBeingDestroyed(); }

constexpr THtmlDocumentDirtyFlags kRelayoutFlags =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));
constexpr THtmlDocumentDirtyFlags kRepaintFlags = THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite));

}  // namespace

void RegisterLiveViewport(IHtmlLiveViewport* AViewport)
{
  if (!AViewport) return;
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  if (std::find(l.List.begin(), l.List.end(), AViewport) == l.List.end()) l.List.push_back(AViewport);
}

void UnregisterLiveViewport(IHtmlLiveViewport* AViewport)
{
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  l.List.erase(std::remove(l.List.begin(), l.List.end(), AViewport), l.List.end());
}

std::vector<IHtmlLiveViewport*> LiveViewportsSnapshot()
{
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  return l.List;
}

bool IsLiveViewport(const IHtmlLiveViewport* AViewport)
{
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  return std::find(l.List.begin(), l.List.end(), AViewport) != l.List.end();
}

int LiveViewportCount()
{
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  return int(l.List.size());
}

namespace {

// Takes the strongest need found among the scene's items and the document text. Relayout is the
// maximum, so the search ends there and the text scan is skipped.
THtmlImageDependency RefreshKindForKey(const IHtmlLiveViewport& AViewport, const QString& AUrl)
{
  THtmlImageDependency kind = hidNone;
  for (const THtmlPaintItem& item : AViewport.SceneItems()) {
    kind = MaxImageDependency(kind, PaintItemImageState(item, AUrl));
    if (kind == hidRelayout) return kind;
  }
  // Images the scene does not show yet; a remote one only where remote images are allowed.
  if (!IsRemoteImageUrl(AUrl) || AViewport.AllowRemoteImages())
    kind = MaxImageDependency(kind, HtmlImageDependency(AViewport.DocumentHtml(), AUrl));
  return kind;
}

}  // namespace

THtmlImageDependency ImageRefreshKindForViewer(const IHtmlLiveViewport& AViewport, const QString& AUrl)
{
  if (AViewport.ShowsDocumentSkeleton() || AViewport.DocumentHtml().isEmpty() || HtmlLoadTrim(AUrl).isEmpty()) return hidNone;
  const THtmlImageDependency kind = RefreshKindForKey(AViewport, AUrl);
  if (kind == hidRelayout) return kind;
  // Scene and text may name the image by the document's own spelling rather than the loaded key,
  // so both are rated and the stronger wins.
  const QString own = AViewport.DocumentImageKeyFor(AUrl);
  return own.isEmpty() ? kind : MaxImageDependency(kind, RefreshKindForKey(AViewport, own));
}

void RefreshLiveViewersForLoadedImages(const QStringList& AUrls, const QStringList& AFailed)
{
  if (AUrls.isEmpty() && AFailed.isEmpty()) return;
  std::vector<IHtmlLiveViewport*> relayout, repaint;
  bool layoutChanged = false;
  // Invalidation gets loaded and failed keys together, as a viewport that relayouts for one may
  // also show a broken picture for another.
  const QStringList changed = AUrls + AFailed;
  for (IHtmlLiveViewport* viewport : LiveViewportsSnapshot()) {
    if (!Usable(viewport) || viewport->DocumentHtml().isEmpty()) continue;
    THtmlImageDependency kind = hidNone;
    for (const QString& url : AUrls) {
      kind = MaxImageDependency(kind, ImageRefreshKindForViewer(*viewport, url));
      if (kind == hidRelayout) break;
    }
    // A failed picture keeps its box: only its drawing changes.
    for (qsizetype k = 0; kind == hidNone && k < AFailed.size(); ++k)
      if (ImageRefreshKindForViewer(*viewport, AFailed[k]) != hidNone) kind = hidRepaint;
    if (kind == hidNone) continue;
    if (kind == hidRelayout) {
      viewport->RaiseImageSceneWarmGeneration();
      viewport->SetPendingImageLayoutRefresh();
      layoutChanged = true;
      viewport->InvalidateItemsForLoadedImages(changed);
      viewport->AddDocumentDirtyFlags(kRelayoutFlags);
    } else {
      viewport->InvalidateItemsForLoadedImages(changed);
      viewport->AddDocumentDirtyFlags(kRepaintFlags);
    }
    // A suspended or hidden viewport keeps its dirty state for its next lifecycle run.
    if (viewport->SuspendAsyncRefresh() || !viewport->IsControlShowing()) continue;
    (kind == hidRelayout ? relayout : repaint).push_back(viewport);
  }
  // Advanced once per batch, after all viewports are marked and before any of them lays out.
  if (layoutChanged) AdvanceGlobalImageGeneration();
  for (IHtmlLiveViewport* viewport : relayout) {
    // Checked again because running an earlier viewport's lifecycle may have destroyed this one.
    if (!Usable(viewport)) continue;
    if (!viewport->HasImageLayoutRefreshTimer())
      viewport->RunDocumentLifecycleNow();
    else if (!viewport->ImageLayoutRefreshTimerActive())
      viewport->StartImageLayoutRefreshTimer();  // a running timer coalesces bursts of images
  }
  for (IHtmlLiveViewport* viewport : repaint)
    if (Usable(viewport)) viewport->RunDocumentLifecycleNow();
}

void RebuildLiveViewers()
{
  // Emptied before the loop so that no viewport rebuilds from cached scene data.
  ClearSceneCaches();
  for (IHtmlLiveViewport* viewport : LiveViewportsSnapshot()) {
    if (!Usable(viewport) || viewport->DocumentHtml().isEmpty()) continue;
    viewport->AddDocumentDirtyFlags(kRelayoutFlags);
    viewport->RunDocumentLifecycleNow();
  }
}

void RepaintLiveViewers()
{
  for (IHtmlLiveViewport* viewport : LiveViewportsSnapshot()) {
    if (!Usable(viewport) || viewport->DocumentHtml().isEmpty() || !viewport->IsControlShowing()) continue;
    viewport->RepaintViewportControl();
  }
}

namespace {

// Example: keys a and b noted before the UI thread gets its turn cause one post; a sets the flag,
// b finds it set, and the refresh serves both.
void NoteImageForRefresh(const QString& AKey, bool AFailed)
{
  bool queue = false;
  {
    TLiveViewports& l = Live();
    std::scoped_lock lock(l.Lock);
    (AFailed ? l.FailedImageKeys : l.LoadedImageKeys).insert(AKey);
    if (!l.LoadedImageRefreshQueued) {
      l.LoadedImageRefreshQueued = true;
      queue = true;
    }
  }
  if (!queue) return;
  // Always a later turn, also on the UI thread: one refresh serves the keys cached meanwhile.
  if (!RunOnViewerUiThread(RunLoadedImageRefresh, true)) {
    TLiveViewports& l = Live();
    std::scoped_lock lock(l.Lock);
    // The post failed, but the keys stay in their sets. Resetting the flag lets the next note try
    // again; left set, it would block every later refresh.
    l.LoadedImageRefreshQueued = false;
  }
}

}  // namespace

void NoteLoadedImageForRefresh(const QString& AKey) { NoteImageForRefresh(AKey, false); }

void NoteFailedImageForRefresh(const QString& AKey) { NoteImageForRefresh(AKey, true); }

int PendingLoadedImageRefreshCount()
{
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  // A key noted as both loaded and failed counts twice.
  return int(l.LoadedImageKeys.size() + l.FailedImageKeys.size());
}

void ClearLoadedImageRefreshes()
{
  TLiveViewports& l = Live();
  std::scoped_lock lock(l.Lock);
  l.LoadedImageKeys.clear();
  l.FailedImageKeys.clear();
  // A refresh already posted still runs, finds both sets empty and returns without touching a
  // viewport.
  l.LoadedImageRefreshQueued = false;
}
