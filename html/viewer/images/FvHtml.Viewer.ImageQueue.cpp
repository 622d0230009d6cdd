/*
 * Loads the images of mail documents in the background. QueueImageLoad turns a URL into a cache
 * key, records the viewport's demand and puts the key into a bounded queue; worker threads pop it,
 * fetch and decode through the installed decoder, store the bitmap and post the result to the live
 * viewports on the UI thread. The queued keys and demand counts are shared under the image cache
 * lock: a key stays queued until its load ends, so it is loaded once at a time, and a remote key
 * whose demand falls to zero is dropped or cancelled. Requests do nothing until
 * StartHtmlImageWorkers has run. A separate path fills the memory cache from the persistent cache
 * before a scene is built.
 */
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"

#include "html/css/FvHtml.CssGradients.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.BrowserResources.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/viewer/images/FvHtml.Viewer.ImageDecode.h"
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");

// Keys can be whole data URLs, so log lines carry only the first 180 characters.
QString Cut(const QString& AText) { return AText.left(180); }

void Log(const QString& AText) { ComponentLog(kLogCategory, AText); }

// ---- The tables under HtmlImageCacheLock ----
struct TLoadTables {
  QSet<QString> QueuedKeys;         // queued or being loaded
  QHash<QString, int> DemandCounts;  // remote key -> viewports that want it
};

TLoadTables& LoadTables()
{
  static TLoadTables* tables = new TLoadTables;  // for the process's life: workers may outlive statics
  return *tables;
}

// Waiters for an empty QueuedKeys. Lock order: IdleLock before the image lock, never the other way.
std::mutex GIdleLock;
std::condition_variable GIdleChanged;

// Worker steps running; a step's key leaves the queued keys before its result is posted.
std::atomic<int> GActiveSteps{0};

// Taking the lock closes the gap between a waiter's check and its sleep: without it the wake-up
// could fall in between and be lost. Call it without the image lock held, because a waiter takes
// that lock while holding this one.
void NotifyIdleWaiters()
{
  std::scoped_lock lock(GIdleLock);
  GIdleChanged.notify_all();
}

// Frees the key for new requests; a key that is not queued is no error. The inner scope ends the
// image lock before the waiters are notified, as the lock order demands.
void RemoveQueuedKey(const QString& AKey)
{
  {
    std::scoped_lock lock(HtmlImageCacheLock());
    LoadTables().QueuedKeys.remove(AKey);
  }
  NotifyIdleWaiters();
}

// ---- Workers ----
struct TWorkers {
  std::mutex Lock;  // guards Threads (start-up and shutdown)
  std::vector<std::thread> Threads;
  // Atomic because the worker loops read it without taking Lock.
  std::atomic<bool> Terminate{false};
  // Loops started and not yet ended; QueueImageLoad takes 0 to mean that nobody would serve a
  // request.
  std::atomic<int> Running{0};
  THtmlImageLoadQueue Queue;
};

TWorkers& Workers()
{
  static TWorkers* workers = new TWorkers;
  return *workers;
}

std::mutex GDecoderLock;
THtmlImageFetchDecodeProc GDecoder;

QImage DefaultFetchDecode(const QString& AKey, QSizeF& ANaturalSize, bool& ADurable, const std::function<bool()>& ACancelled)
{
  // Local keys of remote documents were refused when they were requested (QueueImageLoad).
  return FetchAndDecodeImage(AKey, true, ANaturalSize, ADurable, ACancelled);
}

// Returns a copy, so a step that is already decoding keeps its decoder when
// SetHtmlImageFetchDecoder swaps it.
THtmlImageFetchDecodeProc CurrentDecoder()
{
  std::scoped_lock lock(GDecoderLock);
  return GDecoder ? GDecoder : THtmlImageFetchDecodeProc(DefaultFetchDecode);
}

void WorkerLoop()
{
  TWorkers& w = Workers();
  while (!w.Terminate.load()) {
    QString key;
    // The wait is limited, so an idle worker also looks at Terminate again after each timeout.
    if (!w.Queue.Pop(key, kHtmlImageLoadQueueWaitMs)) continue;
    if (w.Terminate.load()) break;
    // Empty keys are only wake-ups from StopImageWorkers; real requests are refused earlier when
    // their key is empty.
    if (key.isEmpty()) continue;
    // Counted while the key is still queued, so that idle waiters also wait for the result post.
    GActiveSteps.fetch_add(1);
    ProcessQueuedHtmlImageLoad(key);
    GActiveSteps.fetch_sub(1);
    NotifyIdleWaiters();
  }
  w.Running.fetch_sub(1);
}

// The caller holds the image lock. A count of 2 becomes 1, a count of 1 removes the entry and an
// unknown key changes nothing, so the table holds no zero counts and does not grow with keys
// nobody wants.
void LowerDemandLocked(const QString& AKey)
{
  QHash<QString, int>& counts = LoadTables().DemandCounts;
  const auto it = counts.find(AKey);
  if (it == counts.end()) return;
  if (it.value() > 1)
    --it.value();
  else
    counts.erase(it);
}

QString ExceptionText(const char* AClass, const QString& AMessage, const QString& AKey)
{
  return QString::fromLatin1(AClass) + QStringLiteral(": ") + AMessage + QStringLiteral(" url=") + Cut(AKey);
}

}  // namespace

// ---- THtmlImageLoadQueue ----
struct THtmlImageLoadQueue::TState {
  int Capacity;
  mutable std::mutex Lock;
  std::condition_variable NotEmpty;
  std::condition_variable NotFull;
  std::deque<QString> Items;
};

THtmlImageLoadQueue::THtmlImageLoadQueue(int ACapacity) : FState(std::make_unique<TState>())
{
  // At least 1, since with a capacity of 0 Push would never find room.
  FState->Capacity = std::max(1, ACapacity);
}

// Defined here, where TState is complete, because the unique_ptr must be able to delete it.
THtmlImageLoadQueue::~THtmlImageLoadQueue() = default;

// Waits up to AWaitMs for room and returns false when none appears; with 0 or less it gives up at
// once. After false the key is not in the queue, so the caller has to undo its own bookkeeping.
bool THtmlImageLoadQueue::Push(const QString& AKey, int AWaitMs)
{
  std::unique_lock lock(FState->Lock);
  const auto hasRoom = [this] { return int(FState->Items.size()) < FState->Capacity; };
  if (!hasRoom()) {
    if (AWaitMs <= 0 || !FState->NotFull.wait_for(lock, std::chrono::milliseconds(AWaitMs), hasRoom)) return false;
  }
  FState->Items.push_back(AKey);
  // Unlocked before the notification, so that the woken thread does not run straight into a held
  // lock.
  lock.unlock();
  FState->NotEmpty.notify_one();
  return true;
}

// Ignores the capacity, so the stop keys get in even when the queue is full. Push then finds no
// room until enough is popped: with capacity 2, two items and three stop keys make 5, and four
// pops must come first.
void THtmlImageLoadQueue::PushUnbounded(const QString& AKey)
{
  {
    std::scoped_lock lock(FState->Lock);
    FState->Items.push_back(AKey);
  }
  FState->NotEmpty.notify_one();
}

// Takes the oldest key, waiting up to AWaitMs for one. On false AKey is left as it was.
bool THtmlImageLoadQueue::Pop(QString& AKey, int AWaitMs)
{
  std::unique_lock lock(FState->Lock);
  const auto hasItem = [this] { return !FState->Items.empty(); };
  if (!hasItem()) {
    if (AWaitMs <= 0 || !FState->NotEmpty.wait_for(lock, std::chrono::milliseconds(AWaitMs), hasItem)) return false;
  }
  AKey = std::move(FState->Items.front());
  FState->Items.pop_front();
  lock.unlock();
  FState->NotFull.notify_one();
  return true;
}

int THtmlImageLoadQueue::Count() const
{
  std::scoped_lock lock(FState->Lock);
  return int(FState->Items.size());
}

// Drops the waiting keys only; the matching QueuedKeys entries are the caller's to remove, as
// StopImageWorkers does.
void THtmlImageLoadQueue::Clear()
{
  {
    std::scoped_lock lock(FState->Lock);
    FState->Items.clear();
  }
  // Wakes all waiting pushers, not one, because several places became free together.
  FState->NotFull.notify_all();
}

// ---- Decoder ----
void SetHtmlImageFetchDecoder(THtmlImageFetchDecodeProc AProc)
{
  std::scoped_lock lock(GDecoderLock);
  GDecoder = std::move(AProc);
}

// ---- Workers ----
void StartHtmlImageWorkers()
{
  TWorkers& w = Workers();
  std::scoped_lock lock(w.Lock);
  // A second call while workers exist changes nothing.
  if (!w.Threads.empty()) return;
  // Scene warm-ups read the disk-cached images of their document first.
  SetSceneWarmImageLoader(WarmPersistentHtmlImagesForScene);
  w.Terminate.store(false);
  w.Threads.reserve(kHtmlImageLoadWorkerCount);
  for (int i = 0; i < kHtmlImageLoadWorkerCount; ++i) {
    // Counted before the thread starts, so ImageWorkerCount is above 0 as soon as this routine
    // returns and requests are not turned away while the threads are still coming up.
    w.Running.fetch_add(1);
    w.Threads.emplace_back(WorkerLoop);
  }
}

void EnsureImageWorkers() { EnsureSharedViewerState(); }

void StopImageWorkers()
{
  TWorkers& w = Workers();
  {
    std::scoped_lock lock(w.Lock);
    if (!w.Threads.empty()) {
      // Set before the empty keys go in: a worker that took its key before the flag was up would
      // skip it and wait again.
      w.Terminate.store(true);
      // One empty key per worker: a waiting worker takes it, sees the flag and ends.
      for (size_t i = 0; i < w.Threads.size(); ++i) w.Queue.PushUnbounded(QString());
      // A worker finishes the step it is in before it ends, so this can last as long as a running
      // load. The workers' lock is held meanwhile, so nothing that runs on a worker may take it.
      for (std::thread& t : w.Threads)
        if (t.joinable()) t.join();
      w.Threads.clear();
    }
    // Runs after the joins, so no worker can put a cancelled key back behind it.
    w.Queue.Clear();
    w.Terminate.store(false);
  }
  {
    std::scoped_lock lock(HtmlImageCacheLock());
    LoadTables().QueuedKeys.clear();
    LoadTables().DemandCounts.clear();
  }
  ClearLoadedImageRefreshes();
  NotifyIdleWaiters();
}

int ImageWorkerCount() { return Workers().Running.load(); }

// ---- Demand ----
THtmlRemoteImageDemandKeys::~THtmlRemoteImageDemandKeys() { ReleaseAllRemoteImageDemands(); }

// Each object counts once per key, however often it asks: two viewports wanting one image give 2,
// one viewport asking twice gives 1. FKeys is changed outside the image lock, so calls on one
// object must not overlap.
void THtmlRemoteImageDemandKeys::AddRemoteImageDemand(const QString& AKey)
{
  if (AKey.isEmpty() || !IsRemoteImageUrl(AKey) || FKeys.contains(AKey)) return;
  FKeys.insert(AKey);
  std::scoped_lock lock(HtmlImageCacheLock());
  ++LoadTables().DemandCounts[AKey];
}

void THtmlRemoteImageDemandKeys::ReleaseRemoteImageDemand(const QString& AKey)
{
  // Only a key this object added lowers the shared count, so a repeated release cannot take away
  // another viewport's demand.
  if (!FKeys.remove(AKey)) return;
  std::scoped_lock lock(HtmlImageCacheLock());
  LowerDemandLocked(AKey);
}

void THtmlRemoteImageDemandKeys::ReleaseAllRemoteImageDemands()
{
  if (FKeys.isEmpty()) return;
  {
    std::scoped_lock lock(HtmlImageCacheLock());
    for (const QString& key : std::as_const(FKeys)) LowerDemandLocked(key);
  }
  FKeys.clear();
}

int RemoteImageDemandCount(const QString& AKey)
{
  std::scoped_lock lock(HtmlImageCacheLock());
  return LoadTables().DemandCounts.value(AKey, 0);
}

// ---- Requests ----
void QueueImageLoad(THtmlRemoteImageDemandKeys& ADemand, const QString& AUrl, bool ATracked, THtmlImageRequestModes AModes)
{
  // Snapshots request nothing, while SuspendAsyncRefresh below is merely logged and the load goes
  // ahead.
  if (AModes.CaptureSnapshotMode) return;
  if (AModes.SuspendAsyncRefresh) Log(QStringLiteral("image load queued during batch/capture: ") + Cut(AUrl));
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty()) return;
  const bool remote = IsRemoteImageUrl(key);
  if (!AModes.AllowLocalImages && IsLocalImageUrl(key)) return;
  // Before the first viewport nothing loads (and no thread exists).
  if (ImageWorkerCount() == 0) return;
  // Must come before the key is pushed: a worker could pop it at once and, finding no demand,
  // discard it as stale.
  if (remote) ADemand.AddRemoteImageDemand(key);
  // A tracked remote key skips the memory cache check, because its tracker waits for a load result
  // and a cache hit posts none.
  const bool forced = ATracked && remote;

  bool alreadyCached = false, inFlight = false, backedOff = false;
  {
    // Check and insert share one lock, so two threads asking for the same key cannot both queue
    // it.
    std::scoped_lock lock(HtmlImageCacheLock());
    TLoadTables& t = LoadTables();
    QImage cached;
    alreadyCached = !forced && TryGetCachedBitmap(key, cached);
    inFlight = t.QueuedKeys.contains(key);
    if (!alreadyCached && !inFlight) backedOff = IsImageRetryDeferred(key);
    if (!alreadyCached && !inFlight && !backedOff) t.QueuedKeys.insert(key);
  }
  if (alreadyCached) {
    // Nothing is left to load, so the demand added above is taken back.
    if (remote) ADemand.ReleaseRemoteImageDemand(key);
    return;
  }
  if (inFlight) return;  // the running load serves this request too
  if (backedOff) {
    if (remote) ADemand.ReleaseRemoteImageDemand(key);
    // The tracker is told of a failure at once; without it, it would wait for a load that is not
    // going to start.
    if (ATracked) QueueRemoteImageLoadResult(key, false);
    return;
  }
  // The UI thread never waits for room: the next paint asks again.
  const int wait = OnViewerUiThread() ? 0 : kHtmlImageLoadQueueWaitMs;
  if (Workers().Queue.Push(key, wait)) return;
  // The key was claimed above but did not get into the queue; left there, it would make later
  // requests believe a load is running.
  RemoveQueuedKey(key);
  Log(QStringLiteral("image queue full, request deferred: ") + Cut(key));
  if (remote) ADemand.ReleaseRemoteImageDemand(key);
  if (ATracked) QueueRemoteImageLoadResult(key, false);
}

namespace {

struct TDocumentImageScan {
  THtmlRemoteImageDemandKeys& Demand;
  bool AllowRemote;
  THtmlImageRequestModes Modes;
  const THtmlTrackImageProc& Track;
  const THtmlResolveImageKeyProc& Resolve;
  QSet<QByteArray> VisitedDigests;

  // Resolves, trims and filters one URL before queueing it. Track is asked only for remote keys
  // that are allowed, and its answer decides whether the request is tracked.
  void Request(const QString& AUrl)
  {
    const QString trimmed = HtmlLoadTrim(Resolve ? Resolve(AUrl) : AUrl);
    if (trimmed.isEmpty()) return;
    const QString key = ImageCacheKey(trimmed);
    const bool remote = IsRemoteImageUrl(key);
    if (remote && !AllowRemote) return;
    const bool tracked = remote && Track && Track(key);
    QueueImageLoad(Demand, trimmed, tracked, Modes);
  }

  void RequestRuns(const QList<THtmlLayoutRun>& ARuns)
  {
    for (const THtmlLayoutRun& run : ARuns)
      if (run.Kind == mlrImage) Request(run.ImageUrl);
  }

  void ScanNestedHtml(const QString& AHtml)
  {
    if (HtmlLoadTrim(AHtml).isEmpty()) return;
    // The digest stands for the whole text, so a fragment repeated in several cells is parsed once
    // and the set stays small.
    const QByteArray digest = QCryptographicHash::hash(AHtml.toUtf8(), QCryptographicHash::Md5).toHex();
    if (VisitedDigests.contains(digest)) return;
    VisitedDigests.insert(digest);
    RequestHints(DiscoverPreloadHints(AHtml, QString()));
  }

  void RequestHints(const std::vector<THtmlBrowserPreloadHint>& AHints)
  {
    for (const THtmlBrowserPreloadHint& hint : AHints)
      if (hint.Kind == hbpkImage) Request(hint.Url);
  }
};

}  // namespace

void QueueDocumentImageLoads(THtmlRemoteImageDemandKeys& ADemand, const QList<THtmlLayoutBlock>& ABlocks,
                             const std::vector<THtmlBrowserPreloadHint>& ADocumentHints, bool AAllowRemoteImages,
                             THtmlImageRequestModes AModes, const THtmlTrackImageProc& ATrack,
                             const THtmlResolveImageKeyProc& AResolve)
{
  TDocumentImageScan scan{ADemand, AAllowRemoteImages, AModes, ATrack, AResolve, {}};
  // An exception ends the scan, but the images requested up to then stay queued.
  try {
    for (const THtmlLayoutBlock& block : ABlocks) {
      scan.Request(block.MetaUrl);
      scan.Request(block.BackgroundImageUrl);
      if (!IsLinearGradientImage(block.ListMarkerImageUrl)) scan.Request(block.ListMarkerImageUrl);  // painted, not fetched
      scan.RequestRuns(block.Runs);
      scan.ScanNestedHtml(block.NestedHtml);
      for (const THtmlLayoutCell& cell : block.CellItems) {
        scan.Request(cell.ImageUrl);
        scan.Request(cell.BackgroundImageUrl);
        scan.RequestRuns(cell.Runs);
        scan.ScanNestedHtml(SharedTableCellFlowContext().GetCellStructuredHtml(cell));
      }
    }
    scan.RequestHints(ADocumentHints);
  } catch (const Exception& e) {
    Log(QStringLiteral("document image scan exception: ") + QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message());
  }
}

void PreloadImagesFromHtml(THtmlRemoteImageDemandKeys& ADemand, const QString& AHtml, THtmlImageRequestModes AModes)
{
  if (HtmlLoadTrim(AHtml).isEmpty()) return;
  try {
    QSet<QString> seen;
    for (const THtmlBrowserPreloadHint& hint : DiscoverPreloadHints(AHtml, QString())) {
      if (hint.Kind != hbpkImage) continue;
      const QString key = ImageCacheKey(hint.Url);
      // Hints are compared by cache key, so two spellings of a URL that give the same key are
      // requested once.
      if (key.isEmpty() || seen.contains(key)) continue;
      seen.insert(key);
      // Untracked, so a full queue or a key in back-off is passed over without a result being
      // posted.
      QueueImageLoad(ADemand, hint.Url, false, AModes);
    }
  } catch (const Exception& e) {
    Log(QStringLiteral("image preload exception: ") + QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message());
  }
}

// Decodes AFileName on the calling thread and caches it under the key of AUrl, bypassing the
// queue. False when the key is empty, the file is missing or unreadable, nothing decodes, or the
// cache does not keep the bitmap.
bool RegisterLocalImage(const QString& AUrl, const QString& AFileName)
{
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty() || AFileName.isEmpty() || !QFileInfo(AFileName).isFile()) return false;
  QImage bitmap;
  QSizeF natural;
  try {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // Raster comes first; its exception is swallowed here because it may only mean that the bytes
    // are SVG, which is tried next.
    try {
      bitmap = DecodeRasterImage(bytes, &natural);
    } catch (const Exception&) {
      bitmap = QImage();
    }
    if (bitmap.isNull()) {
      bitmap = RasterizeSvgImage(bytes);
      natural = QSizeF(bitmap.size());
    }
  } catch (const Exception& e) {
    Log(QStringLiteral("local image exception: ") + ExceptionText(e.ClassName(), e.Message(), key));
    return false;
  }
  if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) return false;
  if (!(natural.width() > 0 && natural.height() > 0)) natural = QSizeF(bitmap.size());
  // Replacing raises the image generation when the bitmap stays cached.
  const bool cached = StoreLoadedImage(key, bitmap, natural, true);
  // Also ends a claim on this key, since its bitmap has been supplied here.
  RemoveQueuedKey(key);
  if (cached) RefreshLiveViewersForLoadedImages(QStringList{key});
  return cached;
}

int GetPendingImageLoadCount()
{
  std::scoped_lock lock(HtmlImageCacheLock());
  return int(LoadTables().QueuedKeys.size());
}

void WaitForImageLoadsIdle()
{
  std::unique_lock lock(GIdleLock);
  // Both conditions are needed: a step frees its key before posting its result, and the step
  // counter covers that remainder. There is no time limit, and a worker step must not call this,
  // as it would wait for itself.
  GIdleChanged.wait(lock, [] { return GetPendingImageLoadCount() == 0 && GActiveSteps.load() == 0; });
}

// ---- Results ----
void QueueRemoteImageLoadResult(const QString& AKey, bool ASucceeded)
{
  // The result goes to each live viewport, not just to those that demanded the key, and is handled
  // on the UI thread.
  RunOnViewerUiThread([AKey, ASucceeded] {
    for (IHtmlLiveViewport* viewport : LiveViewportsSnapshot()) {
      // A viewport destroyed by an earlier one's handling is no longer listed.
      if (!IsLiveViewport(viewport) || viewport->IsBeingDestroyed()) continue;
      viewport->HandleRemoteImageLoadResult(AKey, ASucceeded);
    }
  });
}

// ---- The worker step ----
namespace {

// Carries the key and whether the cancel query stopped the fetch; shared with the query, which
// may be kept by the fetch beyond the step.
struct TImageLoadStep {
  QString Key;
  std::atomic<bool> LoadCancelled{false};
};

// A step that failed outside the fetch: the key is freed, backed off and reported failed.
void FailStep(const QString& AKey, const QString& AText)
{
  try {
    Log(QStringLiteral("image queue outer exception: ") + AText);
    // Deferred before the key is freed; the other way round, a request in between would find it
    // neither queued nor backed off and load it again at once.
    DeferImageRetry(AKey);
    RemoveQueuedKey(AKey);
    QueueRemoteImageLoadResult(AKey, false);
  } catch (...) {
    // Nothing may leave a worker step.
  }
}

}  // namespace

// Runs one load from demand check to posted result and lets no exception out, since one leaving a
// thread would end the process. Its key is expected to be in QueuedKeys already.
void ProcessQueuedHtmlImageLoad(const QString& AKey)
{
  const auto step = std::make_shared<TImageLoadStep>();
  step->Key = AKey;
  const bool remote = IsRemoteImageUrl(AKey);
  try {
    if (remote) {
      bool stale = false;
      {
        std::scoped_lock lock(HtmlImageCacheLock());
        TLoadTables& t = LoadTables();
        stale = t.DemandCounts.value(AKey, 0) < 1;
        // Removed under the same lock as the demand check, so a new request comes either before it
        // and counts as demand, or after it and queues the key afresh.
        if (stale) t.QueuedKeys.remove(AKey);
      }
      if (stale) {
        NotifyIdleWaiters();
        Log(QStringLiteral("discarded stale queued image before fetch: ") + Cut(AKey));
        return;
      }
    }

    QImage bitmap;
    QSizeF natural(0, 0);
    bool durable = false;
    // Local keys have no demand counts, so their loads are never cancelled.
    std::function<bool()> cancelled = [] { return false; };
    if (remote)
      cancelled = [step] {
        std::scoped_lock lock(HtmlImageCacheLock());
        if (LoadTables().DemandCounts.value(step->Key, 0) > 0) return false;
        step->LoadCancelled.store(true);
        return true;
      };
    try {
      bitmap = CurrentDecoder()(AKey, natural, durable, cancelled);
    } catch (const Exception& e) {
      Log(QStringLiteral("image queue load exception: ") + ExceptionText(e.ClassName(), e.Message(), AKey));
      bitmap = QImage();
    } catch (const std::exception& e) {
      Log(QStringLiteral("image queue load exception: ") + ExceptionText("std::exception", QString::fromLocal8Bit(e.what()), AKey));
      bitmap = QImage();
    }

    // A bitmap that arrived in spite of the cancel is kept and stored below. A cancelled load
    // without one is no failure: it causes no back-off and, unless requeueing fails, no result.
    if (step->LoadCancelled.load() && bitmap.isNull()) {
      bool requeue = false;
      {
        std::scoped_lock lock(HtmlImageCacheLock());
        TLoadTables& t = LoadTables();
        t.QueuedKeys.remove(AKey);
        // Demand came back while the fetch was being cancelled.
        if (t.DemandCounts.value(AKey, 0) > 0) {
          // Example: the only viewport leaves, the count drops to 0 and the fetch stops. Another
          // viewport asks meanwhile, raising the count to 1, but sees the key in flight and
          // returns, relying on this load. The key is therefore queued again here.
          t.QueuedKeys.insert(AKey);
          requeue = true;
        }
      }
      if (requeue && !Workers().Queue.Push(AKey, kHtmlImageLoadQueueWaitMs)) {
        RemoveQueuedKey(AKey);
        QueueRemoteImageLoadResult(AKey, false);
      }
      NotifyIdleWaiters();
      return;
    }

    bool cached = false;
    // Noted before the bitmap is moved into the cache, because the test is needed again
    // afterwards.
    const bool decoded = !bitmap.isNull();
    if (decoded) {
      cached = StoreLoadedImage(AKey, std::move(bitmap), natural, false);
      if (cached) Log(QStringLiteral("image cached: ") + Cut(AKey));
    } else {
      // Comes before the key is freed below, so that the next request already meets the back-off.
      DeferImageRetry(AKey);
      Log(QStringLiteral("image load returned nil: ") + Cut(AKey));
    }
    // Freed before the result is posted, so a viewport that asks again on hearing it does not find
    // the key still in flight.
    RemoveQueuedKey(AKey);
    // Fetched and decoded is success; whether a disk cache kept the bytes does not matter.
    const bool succeeded = cached;
    // The refresh goes out before the result: viewers see the bitmap before the tracker hears.
    if (cached) NoteLoadedImageForRefresh(AKey);
    else if (!decoded) NoteFailedImageForRefresh(AKey);  // its box shows the broken sign now
    QueueRemoteImageLoadResult(AKey, succeeded);
  } catch (const Exception& e) {
    FailStep(AKey, ExceptionText(e.ClassName(), e.Message(), AKey));
  } catch (const std::exception& e) {
    FailStep(AKey, ExceptionText("std::exception", QString::fromLocal8Bit(e.what()), AKey));
  } catch (...) {
    FailStep(AKey, ExceptionText("unknown", QString(), AKey));
  }
}

// ---- Scene warm-up from the persistent image cache ----

bool WarmPersistentImage(const QString& AUrl)
{
  // Reads only the persistent cache and never the network, hence remote keys only. True means the
  // bitmap is now in the memory cache.
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty() || !IsRemoteImageUrl(key)) return false;
  {
    std::scoped_lock lock(HtmlImageCacheLock());
    QImage cached;
    if (TryGetCachedBitmap(key, cached)) return true;
    // A worker loads it; otherwise the claim keeps the workers off this key meanwhile.
    if (LoadTables().QueuedKeys.contains(key)) return false;
    LoadTables().QueuedKeys.insert(key);
  }
  QImage bitmap;
  QSizeF natural;
  QByteArray bytes;
  QString finalUrl, mime;
  if (TryLoadPersistentImage(key, bytes, finalUrl, mime)) {
    try {
      // Either sign is enough: a MIME type such as "Image/SVG+XML", ignoring case and outer
      // blanks, or a final URL ending in ".SVG".
      if (mime.trimmed().compare(u"image/svg+xml", Qt::CaseInsensitive) == 0 || finalUrl.toLower().endsWith(u".svg")) {
        bitmap = RasterizeSvgImage(bytes);
        natural = QSizeF(bitmap.size());
      } else {
        bitmap = DecodeRasterImage(bytes, &natural);
      }
    } catch (const Exception&) {
      bitmap = QImage();
      // Bytes that raise while decoding would fail the same way each time, so their entry is
      // dropped and a later load can fetch them anew.
      InvalidatePersistentImage(key);
    }
  }
  // The size tests run first, so StoreLoadedImage is reached only with a usable bitmap.
  const bool ready = !bitmap.isNull() && bitmap.width() >= 1 && bitmap.height() >= 1 &&
                     StoreLoadedImage(key, std::move(bitmap), natural, false);
  RemoveQueuedKey(key);
  return ready;
}

// Blocks until the images are read, so that the scene built afterwards finds them in memory.
// Distinct remote keys are sorted into those already cached and those to read from disk.
void WarmPersistentHtmlImagesForScene(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages)
{
  if (!AAllowRemoteImages) return;
  QStringList urls;
  QSet<QString> seen;
  int ready = 0;
  for (const THtmlBrowserPreloadHint& hint : AHints) {
    if (hint.Kind != hbpkImage) continue;
    const QString key = ImageCacheKey(hint.Url);
    if (key.isEmpty() || !IsRemoteImageUrl(key) || seen.contains(key)) continue;
    seen.insert(key);
    QImage cached;
    bool inMemory = false;
    {
      std::scoped_lock lock(HtmlImageCacheLock());
      inMemory = TryGetCachedBitmap(key, cached);
    }
    if (inMemory)
      ++ready;
    else
      urls << key;
  }
  // At most four threads, fewer for fewer images and none when all are in memory.
  const int threadCount = std::min<int>(4, int(urls.size()));
  // Starts at -1 because each thread increments before it reads. With 6 URLs, four threads take
  // indexes 0 to 3, whoever finishes first takes 4 and 5, and each thread ends on drawing 6 or
  // more.
  std::atomic<int> next{-1};
  std::atomic<int> loaded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i)
    threads.emplace_back([&] {
      for (int index = ++next; index < urls.size(); index = ++next) {
        // An exception leaving a std::thread ends the process, so a failing image just counts as
        // not ready.
        try {
          if (WarmPersistentImage(urls[index])) ++loaded;
        } catch (...) {
        }
      }
    });
  // The threads use this routine's locals by reference, so they must end before it returns; only
  // then is the loaded count final.
  for (std::thread& t : threads) t.join();
  ready += loaded;
  if (ready > 0)
    Log(QStringLiteral("persistent image scene warmup: %1/%2 cached images ready").arg(ready).arg(seen.size()));
}
