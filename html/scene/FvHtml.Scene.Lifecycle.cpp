/*
 * Moves a document through its rendering phases, keeps finished scenes in a process-wide cache,
 * and builds scenes ahead of need on a worker thread. A warm-up's Start runs WarmDocumentScene on
 * that thread, which loads images, builds the scene without the cache lock and stores it under a
 * key where FindDocumentScene can find it. The cache functions take HtmlSceneCacheLock themselves,
 * while the image loader has a lock of its own. Cancellation is a shared flag polled between
 * steps, so stopping a run means setting the flag and then waiting.
 */
#include "html/scene/FvHtml.Scene.Lifecycle.h"

#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace {

// Indexed by phase value, so the order must match THtmlDocumentLifecyclePhase; kFlagNames follows
// THtmlDocumentDirtyFlag in the same way.
const char* const kPhaseNames[] = {"idle",    "dom-ready", "preload-scan", "style",   "layout",
                                   "prepaint", "paint",     "composite",    "complete"};
const char* const kFlagNames[] = {"style", "layout", "prepaint", "paint", "composite"};

// Guarded by HtmlSceneCacheLock.
struct TDocumentSceneTable {
  QHash<QString, THtmlSceneCacheEntryRef> Entries;
  QStringList Order;  // oldest first
  TDocumentSceneTable()
  {
    RegisterSceneCacheReset(hsclDocumentScenes, [this] {
      Entries.clear();
      Order.clear();
    });
  }
};

// Created on first use, which registers its reset: an empty table needs none before that.
TDocumentSceneTable& SceneTable()
{
  // The callers shown take HtmlSceneCacheLock first, so the constructor and its reset registration
  // run under that lock. As the table is never deleted, the this pointer captured by the reset
  // callback stays valid.
  static TDocumentSceneTable* table = new TDocumentSceneTable;  // lives for the process
  return *table;
}

void TrimDocumentScenes(TDocumentSceneTable& T)
{
  while (T.Order.size() > kHtmlDocumentSceneCacheMax) T.Entries.remove(T.Order.takeFirst());
}

std::mutex GWarmImagesLock;
THtmlWarmImagesProc GWarmImages;

void WarmPersistentImages(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemote)
{
  THtmlWarmImagesProc proc;
  {
    // Only the copy is made under the lock. The loader runs outside it, so a slow load does not
    // block SetSceneWarmImageLoader, and the loader may itself call that function.
    std::scoped_lock lock(GWarmImagesLock);
    proc = GWarmImages;
  }
  if (proc) proc(AHints, AAllowRemote);
}

void LogWarmFailure(const char* AClassName, const QString& AMessage)
{
  if (!ComponentLogEnabled()) return;
  ComponentLog(QStringLiteral("MAILHTML"),
               QStringLiteral("background scene warmup failed: %1: %2").arg(QString::fromLatin1(AClassName), AMessage));
}

}  // namespace

// ---- Lifecycle ----

QString DocumentLifecyclePhaseName(int APhase)
{
  if (APhase < hdlpIdle || APhase > hdlpComplete) return QStringLiteral("unknown");
  return QString::fromLatin1(kPhaseNames[APhase]);
}

// Bit n selects name n: a set of 10 has bits 1 and 3 and gives "layout,paint".
QString DirtyFlagsText(THtmlDocumentDirtyFlags AFlags)
{
  QStringList parts;
  for (int f = hddfStyle; f <= hddfComposite; ++f)
    if (AFlags & HtmlDirtyFlag(THtmlDocumentDirtyFlag(f))) parts.append(QString::fromLatin1(kFlagNames[f]));
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(u',');
}

// Replaces the flags of the previous document instead of adding to them. Composite is left out
// because the paint step marks it.
void THtmlDocumentLifecycle::LoadDocument()
{
  FPhase = hdlpDomReady;
  FDirty = HtmlDirtyFlag(hddfStyle) | HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint);
}

void THtmlDocumentLifecycle::Update(bool APreloadsCompleted, const THtmlLifecycleSteps& ASteps)
{
  const auto run = [](const std::function<void()>& AStep) {
    if (AStep) AStep();
  };
  // Reached from idle or dom-ready only. Update ends in complete, so the scan does not run again
  // until LoadDocument sets the phase back.
  if (FPhase < hdlpPreloadScan && !APreloadsCompleted) {
    FPhase = hdlpPreloadScan;
    run(ASteps.PreloadScan);
  }
  struct TStep {
    THtmlDocumentDirtyFlag Flag;
    THtmlDocumentLifecyclePhase Phase;
    const std::function<void()>* Hook;
    THtmlDocumentDirtyFlags Marks;
  };
  const THtmlDocumentDirtyFlags paintOn = HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite);
  // Marks lists the later work a step makes necessary. With layout alone dirty (2), the layout
  // step leaves prepaint, paint and composite (28), and the same pass then runs all three. Style
  // marks nothing, so a style change that affects layout needs the layout flag too.
  const TStep steps[] = {
      {hddfStyle, hdlpStyle, &ASteps.Style, 0},
      {hddfLayout, hdlpLayout, &ASteps.Layout, THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPrePaint) | paintOn)},
      {hddfPrePaint, hdlpPrePaint, &ASteps.PrePaint, paintOn},
      {hddfPaint, hdlpPaint, &ASteps.Paint, HtmlDirtyFlag(hddfComposite)},
      {hddfComposite, hdlpComposite, &ASteps.Composite, 0},
  };
  for (const TStep& step : steps) {
    if (!IsDirty(step.Flag)) continue;
    FPhase = step.Phase;
    run(*step.Hook);
    // The flag is cleared after the hook, so a hook that raises leaves its step dirty. A later
    // flag marked by a hook is handled in this pass, an earlier one waits for the next Update.
    FDirty = THtmlDocumentDirtyFlags((FDirty & ~HtmlDirtyFlag(step.Flag)) | step.Marks);
  }
  if (FPhase != hdlpIdle) FPhase = hdlpComplete;
}

// ---- Document scene cache ----

THtmlSceneCacheEntryRef FindDocumentScene(const QString& AKey, bool ATouch)
{
  std::scoped_lock lock(HtmlSceneCacheLock());
  TDocumentSceneTable& t = SceneTable();
  const auto it = t.Entries.constFind(AKey);
  if (it == t.Entries.constEnd()) return nullptr;
  // Moving the key to the newest end delays its trimming; without a touch the order stays that of
  // storing.
  if (ATouch) {
    t.Order.removeOne(AKey);
    t.Order.append(AKey);
  }
  return *it;
}

bool DocumentSceneCached(const QString& AKey)
{
  std::scoped_lock lock(HtmlSceneCacheLock());
  return SceneTable().Entries.contains(AKey);
}

bool StoreDocumentScene(const QString& AKey, THtmlSceneCacheEntryRef AEntry, bool AReplace)
{
  if (AKey.isEmpty() || !AEntry) return false;
  // A document whose exact scene is cached never asks for its fast pass again, so the two are
  // never kept together: on a large page each is hundreds of megabytes.
  const QString fastKey = FastPassSceneKeyFor(AKey);
  const QString exactKey = ExactSceneKeyFor(AKey);
  std::scoped_lock lock(HtmlSceneCacheLock());
  TDocumentSceneTable& t = SceneTable();
  // Checked before anything changes, and it applies even with AReplace: a late fast pass cannot
  // push in beside a finished exact scene.
  if (!exactKey.isEmpty() && t.Entries.contains(exactKey)) return false;
  if (t.Entries.contains(AKey)) {
    if (!AReplace) return false;
    // Inserting into the hash replaces the value, but the append below would list the key twice,
    // so the old position goes first.
    t.Order.removeOne(AKey);
  }
  t.Entries.insert(AKey, std::move(AEntry));
  t.Order.append(AKey);
  // Dropped before the trim: with 32 entries including the fast pass, the count goes to 33 and
  // back to 32, and no unrelated scene is lost.
  if (!fastKey.isEmpty() && t.Entries.remove(fastKey) > 0) t.Order.removeOne(fastKey);
  TrimDocumentScenes(t);
  return true;
}

bool DropDocumentScene(const QString& AKey)
{
  std::scoped_lock lock(HtmlSceneCacheLock());
  TDocumentSceneTable& t = SceneTable();
  if (t.Entries.remove(AKey) == 0) return false;
  t.Order.removeOne(AKey);
  return true;
}

int DocumentSceneCount()
{
  std::scoped_lock lock(HtmlSceneCacheLock());
  return int(SceneTable().Entries.size());
}

QStringList DocumentSceneKeys()
{
  std::scoped_lock lock(HtmlSceneCacheLock());
  return SceneTable().Order;
}

// ---- Warm-up ----

void SetSceneWarmImageLoader(THtmlWarmImagesProc AProc)
{
  std::scoped_lock lock(GWarmImagesLock);
  GWarmImages = std::move(AProc);
}

bool WarmDocumentScene(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                       const std::vector<THtmlBrowserPreloadHint>& APreloadHints, float AWidth, bool AAllowRemoteImages,
                       const THtmlSceneCancelQuery& ACancel, float* AHeight)
{
  const auto cancelled = [&] { return ACancel && ACancel(); };
  // Written as a negated comparison so that a NaN width is refused too.
  if (AHtml.trimmed().isEmpty() || ABlocks.isEmpty() || !(AWidth > 1) || cancelled()) return false;
  WarmPersistentImages(APreloadHints, AAllowRemoteImages);
  if (cancelled()) return false;
  THtmlImageNaturalSizes snapshot;
  // The generation identifies the image state this build works from. It goes into the key and is
  // compared again after the build.
  const int64_t generation = CollectPreloadImageSizes(APreloadHints, AAllowRemoteImages, snapshot);
  if (cancelled()) return false;

  // The clamped width also goes into the key, so requests for 80 and 120 share one scene.
  const float width = std::max(120.0f, AWidth);
  const QString key = BuildImageSceneCacheKey(AHtml, width, AAllowRemoteImages, generation, false);
  if (const THtmlSceneCacheEntryRef cached = FindDocumentScene(key, false)) {
    if (AHeight) *AHeight = cached->Height;
    return true;
  }

  auto entry = std::make_shared<THtmlSceneCacheEntry>();
  try {
    // The three scopes set up this thread for the build and are undone in reverse order when the
    // try block is left, by exception as well. The build calls must stay inside it.
    const THtmlNestingContextScope nesting(ExtractEmbeddedStyleBlock(AHtml), width, nullptr);
    const THtmlThreadImageScope images(&snapshot, true, generation, nullptr);
    const THtmlSceneCancelScope cancel(ACancel);
    entry->LayoutKernel = BuildHtmlLayoutKernel(ABlocks, width);
    const float height = BuildSceneItems(ABlocks, width, true, nullptr, entry->LayoutKernel, entry->Items);
    entry->Height = ExtendContentHeight(height, entry->Items, nullptr);
  } catch (const EHtmlPreparationCancelled&) {
    // A cancellation that ACancel confirms is a quiet false, without a log entry; one it does not
    // confirm goes on to the caller.
    if (cancelled()) return false;
    throw;
  } catch (const Exception& E) {
    LogWarmFailure(E.ClassName(), E.Message());
    return false;
  } catch (const std::exception& E) {
    LogWarmFailure("std::exception", QString::fromLocal8Bit(E.what()));
    return false;
  }

  if (cancelled()) return false;
  THtmlImageNaturalSizes after;
  // Images that arrived during the build change the generation, and the scene is then discarded
  // because its sizes may be out of date.
  if (CollectPreloadImageSizes(APreloadHints, AAllowRemoteImages, after) != generation) return false;
  // Read before the move below empties entry. If another thread stored the key meanwhile, that
  // entry stays and the answer is still true.
  if (AHeight) *AHeight = entry->Height;
  StoreDocumentScene(key, std::move(entry), false);
  return true;
}

std::unique_ptr<QThread> CreateSceneBuildThread(std::function<void()> AWork)
{
  std::unique_ptr<QThread> thread(QThread::create(std::move(AWork)));
  // Must be set before the thread starts; it has no effect on a running one.
  thread->setStackSize(kHtmlSceneThreadStackSize);
  return thread;
}

THtmlSceneWarmup::THtmlSceneWarmup() = default;

THtmlSceneWarmup::~THtmlSceneWarmup()
{
  // Cancel comes first so that Wait is short; the thread must have ended before FThread is
  // destroyed.
  Cancel();
  Wait();
}

bool THtmlSceneWarmup::Start(THtmlSceneWarmRequest ARequest, QObject* AReceiver, std::function<void(bool)> ADone,
                             THtmlSceneCancelQuery AExtraCancel)
{
  if (Running()) return false;
  // Joins the previous thread, since assigning FThread below deletes it.
  Wait();
  // Each run has its own flag, owned jointly with the worker, so a new run does not clear an
  // earlier run's cancellation.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  FCancelled = flag;
  FThread = CreateSceneBuildThread([request = std::move(ARequest), flag, extra = std::move(AExtraCancel), AReceiver,
                                    done = std::move(ADone)] {
    const THtmlSceneCancelQuery cancel = [&] {
      const bool extraCancel = extra && extra();  // asked every time, so an injected query sees every question
      return extraCancel || flag->load(std::memory_order_acquire);
    };
    bool result = false;
    try {
      float height = 0;
      result = WarmDocumentScene(request.Html, request.Blocks, request.PreloadHints, request.Width,
                                 request.AllowRemoteImages, cancel, &height);
      // The answer is the first scene's; the second only saves its owner a build.
      const float next = result && request.NextWidth ? request.NextWidth(height) : 0;
      // If a scene built at 800 is tall enough to need a scroll bar, NextWidth may answer 785, and
      // that width is then cached as well. Its return value does not change the result.
      if (next > 1 && next != request.Width)
        WarmDocumentScene(request.Html, request.Blocks, request.PreloadHints, next, request.AllowRemoteImages, cancel);
    } catch (...) {
      // A foreign abort ends the run without a scene; nothing may leave the thread.
      result = false;
    }
    if (!done) return;
    // The queued call runs in the receiver's event loop, so ADone can arrive after Wait has
    // returned.
    if (AReceiver) QMetaObject::invokeMethod(AReceiver, [done, result] { done(result); }, Qt::QueuedConnection);
    else done(result);
  });
  FLastStackSize = FThread->stackSize();
  FThread->start();
  return true;
}

void THtmlSceneWarmup::Cancel()
{
  // Null before the first Start. The release store pairs with the worker's acquire load.
  if (FCancelled) FCancelled->store(true, std::memory_order_release);
}

bool THtmlSceneWarmup::Running() const { return FThread && !FThread->isFinished(); }

void THtmlSceneWarmup::Wait()
{
  if (FThread) FThread->wait();
}
