#pragma once
// The live viewports of the process (every constructed, not yet destroyed viewport, in
// construction order) and what an arriving image does to them: a repaint when the image's box is
// already fixed, a relayout (coalesced by the viewport's 48 ms image-layout timer) when its
// natural size decides the box.
//
// Threads: UI thread, except where a function says otherwise. The live list has its own lock,
// held only to copy or change the list, never together with the image lock; viewports are called
// outside it, each only while it is still listed.
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What a loaded image asks of a viewport. The viewport implements it, registers itself on
// construction and unregisters first thing on destruction. UI thread; methods must not raise.
class IHtmlLiveViewport {
public:
  virtual ~IHtmlLiveViewport() = default;

  // Destruction has begun (still listed for a moment): everything skips it.
  virtual bool IsBeingDestroyed() const = 0;
  // The document text; empty: no document.
  virtual const QString& DocumentHtml() const = 0;
  // The skeleton is shown instead of a document.
  virtual bool ShowsDocumentSkeleton() const = 0;
  // The paint items of the current scene.
  virtual const QList<THtmlPaintItem>& SceneItems() const = 0;
  virtual bool AllowRemoteImages() const = 0;
  // No asynchronous refresh work may start now: dirty state only.
  virtual bool SuspendAsyncRefresh() const = 0;
  // The control, every parent and its window are visible.
  virtual bool IsControlShowing() const = 0;

  // Relayout bookkeeping: a running scene warm-up becomes stale, and a relayout caused by
  // images is due until the next build completes.
  virtual void RaiseImageSceneWarmGeneration() = 0;
  virtual void SetPendingImageLayoutRefresh() = 0;
  // The paint layers whose items show one of the keys are invalidated.
  virtual void InvalidateItemsForLoadedImages(const QStringList& AKeys) = 0;
  virtual void AddDocumentDirtyFlags(THtmlDocumentDirtyFlags AFlags) = 0;

  // The 48 ms image-layout refresh timer: absent, running, start (a running one is left alone).
  virtual bool HasImageLayoutRefreshTimer() const = 0;
  virtual bool ImageLayoutRefreshTimerActive() const = 0;
  virtual void StartImageLayoutRefreshTimer() = 0;
  // The document lifecycle now, not in its fast first pass.
  virtual void RunDocumentLifecycleNow() = 0;
  // The control's ordinary repaint (schedules a paint).
  virtual void RepaintViewportControl() = 0;

  // The document's own key of a loaded key where the viewport resolved it (a relative path
  // against the document's base); empty otherwise.
  virtual QString DocumentImageKeyFor(const QString& ALoadedKey) const
  {
    (void)ALoadedKey;
    return QString();
  }

  // One key's load outcome, for every key of every viewport: the viewport releases its demand of
  // the key and tells its remote-image tracker.
  virtual void HandleRemoteImageLoadResult(const QString& AKey, bool ASucceeded) = 0;
};

// ---- The list (any thread) ----
void RegisterLiveViewport(IHtmlLiveViewport* AViewport);
void UnregisterLiveViewport(IHtmlLiveViewport* AViewport);
// A copy in construction order.
std::vector<IHtmlLiveViewport*> LiveViewportsSnapshot();
bool IsLiveViewport(const IHtmlLiveViewport* AViewport);
int LiveViewportCount();

// ---- Refresh for loaded images (UI thread) ----
// 0 nothing, 1 repaint, 2 relayout: the scene's items first, then (for a local key, or when
// remote images are allowed) the document text for images the scene does not show yet. A key
// the viewport resolved counts under the document's own key as well.
THtmlImageDependency ImageRefreshKindForViewer(const IHtmlLiveViewport& AViewport, const QString& AUrl);
// Every live viewport that shows one of the keys gets its dirty flags; the showing, unsuspended
// ones repaint now or start their image-layout timer (without a timer they relayout now).
// Raises the loaded-image generation when some viewport needs a relayout. The keys of AFailed
// could not be loaded: the viewports that show them repaint (their sign for a broken picture),
// none lays out again for them.
void RefreshLiveViewersForLoadedImages(const QStringList& AUrls, const QStringList& AFailed = {});
// Empties the scene caches and lays out every live viewport with a document again.
void RebuildLiveViewers();
// Repaints every live viewport that shows a document and is on screen, each once.
void RepaintLiveViewers();

// ---- Batched refresh after worker loads (any thread) ----
// Notes a key cached by a worker; the first note since the last refresh queues one refresh to
// the UI thread, which serves every key noted until it runs.
void NoteLoadedImageForRefresh(const QString& AKey);
// The same for a key whose load failed.
void NoteFailedImageForRefresh(const QString& AKey);
// Keys noted and not yet refreshed.
int PendingLoadedImageRefreshCount();
// Drops the noted keys (shutdown).
void ClearLoadedImageRefreshes();
