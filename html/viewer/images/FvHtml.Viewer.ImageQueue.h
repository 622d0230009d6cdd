#pragma once
// The viewer's image loads: one bounded queue of image keys (1,024 at most) taken by 16 worker
// threads that fetch and decode each key once, store the bitmap in the process-wide image tables
// (FvHtml.Scene.ImageCache.h) and hand the outcome to the UI thread, where every live viewport
// refreshes (FvHtml.Viewer.LiveViewports.h). Remote keys are loaded only while some viewport
// wants them (demand counts); a key that failed is not fetched again for 15 s.
//
// The workers start with the first viewport (EnsureImageWorkers, called by the shared viewer
// state), never when the library is loaded: a headless command starts no thread. Without
// running workers QueueImageLoad queues nothing.
//
// Threads: the functions marked "UI thread" belong to the thread that owns the viewers; the
// rest may be called from any thread. Nothing here raises. Locks: the queued-key and demand
// tables live under HtmlImageCacheLock; the image lock and the live-viewport lock are never held
// together, and no fetch or decode runs while either is held.
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/load/FvHtml.PreloadHints.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr int kHtmlImageLoadQueueCapacity = 1024;
inline constexpr int kHtmlImageLoadWorkerCount = 16;
// The longest a worker waits for a key, and a caller off the UI thread for room in the queue.
inline constexpr int kHtmlImageLoadQueueWaitMs = 100;

// ---- The bounded queue ----
// A blocking FIFO of keys with a capacity; internally synchronised, any thread.
class THtmlImageLoadQueue {
public:
  explicit THtmlImageLoadQueue(int ACapacity = kHtmlImageLoadQueueCapacity);
  ~THtmlImageLoadQueue();
  THtmlImageLoadQueue(const THtmlImageLoadQueue&) = delete;
  THtmlImageLoadQueue& operator=(const THtmlImageLoadQueue&) = delete;

  // False when the queue stayed full for AWaitMs (0: do not wait at all).
  bool Push(const QString& AKey, int AWaitMs);
  // Ignores the capacity: the wake-up keys of the shutdown.
  void PushUnbounded(const QString& AKey);
  // False when nothing arrived within AWaitMs.
  bool Pop(QString& AKey, int AWaitMs);
  int Count() const;
  void Clear();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// ---- Fetching and decoding ----
// Fetches and decodes one key: the bitmap (null when nothing came back), the image's size before
// any scaling, whether the bytes came from or went into a persistent cache, and a cancel query
// the fetch asks between steps (true: nobody wants the image any more). May raise; runs on a
// worker thread.
using THtmlImageFetchDecodeProc =
    std::function<QImage(const QString& AKey, QSizeF& ANaturalSize, bool& ADurable, const std::function<bool()>& ACancelled)>;
// Replaces the decoder the workers call (tests inject slow or failing ones); an empty function
// restores the viewer's own decoder. Set it while no load runs.
void SetHtmlImageFetchDecoder(THtmlImageFetchDecodeProc AProc);

// ---- Workers ----
// Sets the shared viewer state up when it is not (FvHtml.Viewer.SharedState.h), which starts
// the 16 workers once; later calls do nothing. The thread that calls it first must be the UI
// thread (results are delivered there).
void EnsureImageWorkers();
// The shared state's set-up: starts the 16 workers unless they run.
void StartHtmlImageWorkers();
// Tells every worker to end, wakes them, waits for each in start order and drops what is still
// queued, with the queued-key and demand tables and the keys waiting for a refresh. Called by
// the shutdown of the shared viewer state; no viewport may live afterwards.
void StopImageWorkers();
// Workers started and not yet joined (0 before EnsureImageWorkers and after StopImageWorkers).
int ImageWorkerCount();

// ---- Per-viewport demand of remote images ----
// The remote keys one viewport has counted in the shared demand table; owned by the viewport,
// UI thread. Destruction releases every key it still holds.
class THtmlRemoteImageDemandKeys {
public:
  THtmlRemoteImageDemandKeys() = default;
  ~THtmlRemoteImageDemandKeys();
  THtmlRemoteImageDemandKeys(const THtmlRemoteImageDemandKeys&) = delete;
  THtmlRemoteImageDemandKeys& operator=(const THtmlRemoteImageDemandKeys&) = delete;

  // Only a non-empty remote key not yet held: holds it and raises its shared count.
  void AddRemoteImageDemand(const QString& AKey);
  // Only a held key: lets it go and lowers its count (the entry goes at 1).
  void ReleaseRemoteImageDemand(const QString& AKey);
  void ReleaseAllRemoteImageDemands();
  bool Contains(const QString& AKey) const { return FKeys.contains(AKey); }
  int Count() const { return int(FKeys.size()); }

private:
  QSet<QString> FKeys;
};

// How many viewports want a remote key (0: none).
int RemoteImageDemandCount(const QString& AKey);

// ---- Requests (UI thread) ----
struct THtmlImageRequestModes {
  bool CaptureSnapshotMode = false;  // nothing is queued
  bool SuspendAsyncRefresh = false;  // queued, and logged
  // False for documents whose own base is remote: their local keys (bare and absolute paths,
  // file: URLs; data: URLs are not local) are not queued, and painting shows the blocked
  // placeholder.
  bool AllowLocalImages = true;
};

// Asks for one image. A cached or already queued key costs one lookup; a key backed off after a
// failure, or refused by a full queue, gives a tracked request a failed result at once (an
// untracked one is asked again by the next paint). On the UI thread a full queue is never waited
// for. ATracked also loads a cached remote key again.
void QueueImageLoad(THtmlRemoteImageDemandKeys& ADemand, const QString& AUrl, bool ATracked, THtmlImageRequestModes AModes = {});

// A remote key the viewport's remote-image tracker expects: registers it there and answers true
// (the request is then tracked). Empty: every request untracked.
using THtmlTrackImageProc = std::function<bool(const QString& AKey)>;
// The address an image of the document is loaded under (a relative one resolved against the
// document's base); empty: as written.
using THtmlResolveImageKeyProc = std::function<QString(const QString& AUrl)>;
// Every image the document names: block images and backgrounds, image runs, cells, images named
// inside nested HTML (each distinct text scanned once per call) and the document's image hints.
// Remote URLs only when AAllowRemoteImages.
void QueueDocumentImageLoads(THtmlRemoteImageDemandKeys& ADemand, const QList<THtmlLayoutBlock>& ABlocks,
                             const std::vector<THtmlBrowserPreloadHint>& ADocumentHints, bool AAllowRemoteImages,
                             THtmlImageRequestModes AModes = {}, const THtmlTrackImageProc& ATrack = {},
                             const THtmlResolveImageKeyProc& AResolve = {});
// The images an HTML text names, before or without laying it out; untracked.
void PreloadImagesFromHtml(THtmlRemoteImageDemandKeys& ADemand, const QString& AHtml, THtmlImageRequestModes AModes = {});

// Decodes a local image file into the shared tables under AUrl's key, replacing a bitmap there,
// and refreshes the live viewers. False (nothing changed) for an empty key, a missing file or
// one that does not decode.
bool RegisterLocalImage(const QString& AUrl, const QString& AFileName);

// Keys queued or being loaded, of all viewports together.
int GetPendingImageLoadCount();
// Blocks until no key is queued or being loaded and every worker step has posted its result
// (which may still wait in the UI thread's queue). Not on a worker thread.
void WaitForImageLoadsIdle();

// Hands one key's outcome to every live viewport: at once on the UI thread, else queued in
// posting order. Any thread.
void QueueRemoteImageLoadResult(const QString& AKey, bool ASucceeded);

// The worker step for one key: stale check, fetch and decode, store, refresh and result. Worker
// threads (tests may run it on the UI thread). Raises nothing.
void ProcessQueuedHtmlImageLoad(const QString& AKey);

// ---- Scene warm-up ----
// Loads the document's remote image hints that the persistent image cache holds into the
// shared tables (up to four threads; no fetch, no refresh: the warm-up's scene build reads
// them). Blocks until done; any thread but the UI thread. Installed as the scene warm-ups'
// image loader when the workers start.
void WarmPersistentHtmlImagesForScene(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages);
// One key: true when its bitmap is in the shared tables afterwards (already or from disk); a
// disk entry that does not decode is deleted.
bool WarmPersistentImage(const QString& AUrl);
