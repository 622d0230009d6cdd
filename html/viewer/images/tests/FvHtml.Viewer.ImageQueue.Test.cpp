// The image load queue: workers start only with the shared viewer state, one load per key,
// demand counts, back-off, a full queue that never blocks the UI thread, the worker step's
// outcomes, and viewports destroyed while their loads run.
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/viewer/images/FvHtml.Viewer.ImageDecode.h"
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"
#include "html/viewer/images/tests/FvHtml.Viewer.FakeLiveViewport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Linux lists one directory per thread here. Leaving out the dot entries keeps the count exact;
// with them it would be two too high.
int ProcessThreadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// The tests run no event loop, so calls posted to the UI thread wait until this delivers them.
// That lets a test look at the state before and after a later turn of the loop.
void DeliverQueuedCalls() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// Holds every decode until opened; counts the decodes that entered.
struct TGate {
  // Guards the three fields below, which the workers and the test thread both use.
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  int Entered = 0;
  QStringList Keys;

  // Runs on the worker threads. The entry is counted before the wait, so WaitEntered can tell that
  // a worker is held inside the decode.
  void Enter(const QString& AKey)
  {
    std::unique_lock lock(Lock);
    ++Entered;
    Keys.append(AKey);
    // Workers waiting for the gate and a test waiting for a count share one condition, so all have
    // to be woken; waking a single one might pick a worker that goes back to sleep.
    Changed.notify_all();
    // The wait gives up the lock, so further workers can enter meanwhile. Once the gate is open
    // the condition holds at once and later decodes pass without stopping.
    Changed.wait(lock, [this] { return Open; });
  }
  // Blocks without a time limit, so a test must ask for no more entries than its queued keys and
  // workers can bring.
  void WaitEntered(int ACount)
  {
    std::unique_lock lock(Lock);
    Changed.wait(lock, [this, ACount] { return Entered >= ACount; });
  }
  // The gate stays open for good, so a second call changes nothing. TearDown relies on that, as
  // tests often open it themselves.
  void Release()
  {
    std::scoped_lock lock(Lock);
    Open = true;
    Changed.notify_all();
  }
};

class ImageQueueTest : public testing::Test {
protected:
  void SetUp() override
  {
    ResetImageCacheForTests();
    // Time stands still unless a test moves FNow, so the back-off can be checked to the
    // millisecond without sleeping.
    SetImageCacheClock([this] { return FNow; });
    SetComponentLogHook([this](const QString&, const QString& AText) {
      // Workers log too, so the list is filled and searched under its own lock.
      std::scoped_lock lock(FLogLock);
      FLog.append(AText);
    }, [] { return true; });
  }
  void TearDown() override
  {
    // Has to come first: workers held at the gate cannot finish, and stopping them would wait for
    // ever if a test ended early with the gate closed.
    if (FGate) FGate->Release();
    while (SharedViewerStateActive()) ReleaseSharedViewerState();
    // Called even when no shared state was active, because a test may leave keys in the queue
    // without having started a worker.
    StopImageWorkers();
    // The hooks are removed after the workers have stopped, so none is swapped out under a running
    // load. They capture the fixture or locals of the test and must be gone before the next one.
    SetHtmlImageFetchDecoder({});
    SetImageCacheClock({});
    SetComponentLogHook({}, {});
    ResetImageCacheForTests();
  }

  // Every decode waits at the gate, then gives a 2 x 1 bitmap of natural size 20 x 10.
  void UseGate()
  {
    // Shared with the decoder, which holds its own copy of the pointer, so the gate lives as long
    // as a decode can still reach it.
    FGate = std::make_shared<TGate>();
    SetHtmlImageFetchDecoder([gate = FGate](const QString& AKey, QSizeF& ANatural, bool&, const std::function<bool()>&) {
      gate->Enter(AKey);
      // The natural size differs from the bitmap's size, so the two cannot be mixed up unnoticed.
      ANatural = QSizeF(20, 10);
      QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::red);
      return image;
    });
  }
  // Compares whole entries, so the expected text must match the full log line and not just a part
  // of it.
  bool Logged(const QString& AText)
  {
    std::scoped_lock lock(FLogLock);
    return FLog.contains(AText);
  }

  // In milliseconds. The start value is arbitrary; the tests use differences.
  int64_t FNow = 1000000;
  std::shared_ptr<TGate> FGate;
  std::mutex FLogLock;
  QStringList FLog;
};

TEST_F(ImageQueueTest, HeadlessUseStartsNoWorkerUntilTheFirstViewportSetsUp)
{
  const int before = ProcessThreadCount();
  THtmlRemoteImageDemandKeys demand;
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::blue);
  StoreDecodedImage(QStringLiteral("a.png"), image, false);
  QImage cached;
  EXPECT_TRUE(TryGetCachedBitmap(QStringLiteral("a.png"), cached));
  // With no shared viewer state a request is dropped, not kept for later: the pending count stays
  // 0 for a local and a remote key, while storing and reading decoded images works without any
  // worker.
  QueueImageLoad(demand, QStringLiteral("b.png"), true);
  QueueImageLoad(demand, QStringLiteral("https://example.test/c.png"), false);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  EXPECT_EQ(ImageWorkerCount(), 0);
  EXPECT_EQ(ProcessThreadCount(), before);

  EnsureImageWorkers();
  EXPECT_TRUE(SharedViewerStateActive());
  EXPECT_EQ(ImageWorkerCount(), kHtmlImageLoadWorkerCount);
  // Comparing with the earlier count shows that set-up starts the workers and no other thread.
  EXPECT_EQ(ProcessThreadCount(), before + kHtmlImageLoadWorkerCount);
  EnsureImageWorkers();  // the second viewport
  EXPECT_EQ(ProcessThreadCount(), before + kHtmlImageLoadWorkerCount);

  ReleaseSharedViewerState();
  EXPECT_EQ(ImageWorkerCount(), 0);
  EXPECT_EQ(ProcessThreadCount(), before);
}

TEST_F(ImageQueueTest, NestedSetUpIsFreedByTheLastShutdownOnly)
{
  InitializeSharedViewerState();
  InitializeSharedViewerState();
  EXPECT_EQ(SharedViewerStateNesting(), 2);
  EXPECT_EQ(ImageWorkerCount(), kHtmlImageLoadWorkerCount);
  // The first release just lowers the nesting from 2 to 1, so the workers stay for the viewport
  // that is still there.
  ReleaseSharedViewerState();
  EXPECT_EQ(ImageWorkerCount(), kHtmlImageLoadWorkerCount);
  EXPECT_TRUE(OnViewerUiThread());
  ReleaseSharedViewerState();
  EXPECT_EQ(ImageWorkerCount(), 0);
  EXPECT_FALSE(OnViewerUiThread());
  // After the last release no thread counts as the UI thread, so the call is refused instead of
  // being queued for a thread that would not run it.
  EXPECT_FALSE(RunOnViewerUiThread([] {}));
  ReleaseSharedViewerState();  // one too many changes nothing
  EXPECT_EQ(SharedViewerStateNesting(), 0);
}

// The test runs itself as a child: the child sets the state up as a viewport does and leaves it
// to the program's end; the parent reads what the child's end did.
TEST(ImageQueueExit, ProgramEndStopsTheWorkersItStarted)
{
  // The same body runs in both processes, and this variable tells them apart. It is a plain TEST
  // because the fixture's TearDown would release the state in the child, and then the end of the
  // program would have nothing left to show.
  if (qEnvironmentVariableIsSet("FV_IMAGE_QUEUE_EXIT_CHILD")) {
    SetComponentLogHook([](const QString&, const QString& AText) {
      std::fprintf(stdout, "log: %s\n", qPrintable(AText));
      // Flushed line by line, because the message that matters is written while the process is
      // already ending.
      std::fflush(stdout);
    }, [] { return true; });
    EnsureSharedViewerState();
    std::fprintf(stdout, "workers: %d\n", ImageWorkerCount());
    std::fflush(stdout);
    // Returns with the state still set up, so the workers have to be stopped by the program's
    // exit.
    return;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FV_IMAGE_QUEUE_EXIT_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProgram(QCoreApplication::applicationFilePath());
  // Keeps the child to this one test; without the filter it would run the whole suite again.
  child.setArguments({QStringLiteral("--gtest_filter=ImageQueueExit.ProgramEndStopsTheWorkersItStarted")});
  child.start();
  ASSERT_TRUE(child.waitForFinished(-1));
  const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
  EXPECT_EQ(child.exitCode(), 0) << qPrintable(out);
  // The number is written out here, so a change of kHtmlImageLoadWorkerCount has to be made in
  // this line too.
  EXPECT_TRUE(out.contains(QStringLiteral("workers: 16"))) << qPrintable(out);
  EXPECT_TRUE(out.contains(QStringLiteral("log: shared viewer state released, image workers running: 0"))) << qPrintable(out);
}

TEST_F(ImageQueueTest, BoundedQueueRefusesWithoutWaitingAndKeepsOrder)
{
  THtmlImageLoadQueue queue(2);
  EXPECT_TRUE(queue.Push(QStringLiteral("a"), 0));
  EXPECT_TRUE(queue.Push(QStringLiteral("b"), 0));
  // The third key goes over the capacity of 2 and a wait time of 0 makes the refusal immediate,
  // which is what the UI thread needs.
  EXPECT_FALSE(queue.Push(QStringLiteral("c"), 0));
  // This way past the limit takes an entry even when the queue is full, and the entry still waits
  // its turn behind the keys already there.
  queue.PushUnbounded(QString());
  EXPECT_EQ(queue.Count(), 3);
  QString key;
  ASSERT_TRUE(queue.Pop(key, 0));
  EXPECT_EQ(key, QStringLiteral("a"));
  ASSERT_TRUE(queue.Pop(key, 0));
  EXPECT_EQ(key, QStringLiteral("b"));
  ASSERT_TRUE(queue.Pop(key, 0));
  EXPECT_TRUE(key.isEmpty());
  // An empty queue with a wait time of 0 answers false instead of blocking.
  EXPECT_FALSE(queue.Pop(key, 0));
}

// ---- The worker step, run on the UI thread ----
enum TDecodeKind { dkImage, dkDurableImage, dkNothing, dkRaise };
// rkNone means no viewport is told anything; with the other two, each live viewport gets one
// result carrying the success flag.
enum TResultKind { rkNone, rkSucceeded, rkFailed };

struct TStepCase {
  const char* Name;
  const char* Key;
  bool Wanted;  // a viewport holds demand for the key
  TDecodeKind Decode;
  bool ExpectDecodeCall;
  bool ExpectCached;
  TResultKind ExpectResult;
  bool ExpectBackedOff;
  const char* ExpectLog;
};

// A remote key without demand is dropped before the decoder is called and leaves no back-off,
// while the local keys load although nobody holds demand for them. A null image and an exception
// end alike except for the log text.
const TStepCase kStepCases[] = {
    {"LocalDecoded", "pics/a.png", false, dkImage, true, true, rkSucceeded, false, "image cached: pics/a.png"},
    {"RemoteNobodyWants", "https://example.test/a.png", false, dkImage, false, false, rkNone, false,
     "discarded stale queued image before fetch: https://example.test/a.png"},
    // Fetched and decoded succeeds, whether or not a disk cache kept the bytes.
    {"RemoteNotDurable", "https://example.test/b.png", true, dkImage, true, true, rkSucceeded, false, "image cached: https://example.test/b.png"},
    {"RemoteDurable", "https://example.test/c.png", true, dkDurableImage, true, true, rkSucceeded, false, "image cached: https://example.test/c.png"},
    {"NothingBacksOff", "pics/d.png", false, dkNothing, true, false, rkFailed, true, "image load returned nil: pics/d.png"},
    {"RaiseBacksOff", "pics/e.png", false, dkRaise, true, false, rkFailed, true,
     "image queue load exception: EhtmlImageDecodeError: kaputt url=pics/e.png"},
};

class ImageQueueStepTest : public ImageQueueTest, public testing::WithParamInterface<TStepCase> {};

TEST_P(ImageQueueStepTest, OutcomeReachesTheTablesAndEveryViewport)
{
  const TStepCase& c = GetParam();
  const QString key = QString::fromLatin1(c.Key);
  // Makes this thread the UI thread, so the worker step run from here can hand its results over
  // directly.
  InitializeSharedViewerState();
  int calls = 0;
  SetHtmlImageFetchDecoder([&](const QString&, QSizeF& ANatural, bool& ADurable, const std::function<bool()>&) {
    ++calls;
    if (c.Decode == dkRaise) throw EhtmlImageDecodeError(QStringLiteral("kaputt"));
    if (c.Decode == dkNothing) return QImage();
    ADurable = c.Decode == dkDurableImage;
    // The natural size is a hundred times the bitmap's in each direction, so the checks below can
    // tell which of the two was stored.
    ANatural = QSizeF(800, 400);
    QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    return image;
  });
  // Both sides of the image are given in the markup, so its arrival cannot change the layout and a
  // repaint is enough.
  TFakeLiveViewport wanting(QStringLiteral("<p><img src=\"%1\" width=\"8\" height=\"4\"></p>").arg(key));
  TFakeLiveViewport other(QStringLiteral("<p>none</p>"));
  wanting.RemoteAllowed = true;
  if (c.Wanted) wanting.Demand.AddRemoteImageDemand(key);

  // The step is called directly, without the queue, so all its effects are in place when it
  // returns.
  ProcessQueuedHtmlImageLoad(key);

  EXPECT_EQ(calls, c.ExpectDecodeCall ? 1 : 0);
  QImage cached;
  EXPECT_EQ(TryGetCachedBitmap(key, cached), c.ExpectCached);
  if (c.ExpectCached) {
    QSizeF natural;
    ASSERT_TRUE(TryGetImageNaturalSize(key, natural));
    EXPECT_EQ(natural, QSizeF(800, 400));
    // The natural size can be found from the bitmap as well as from the key, for code that holds
    // nothing but the picture.
    ASSERT_TRUE(TryGetBitmapSourceSize(cached, natural));
    EXPECT_EQ(natural, QSizeF(800, 400));
  }
  {
    // IsImageRetryDeferred reads a shared table, so the cache lock is held around the call and
    // given up at the end of the block.
    std::scoped_lock lock(HtmlImageCacheLock());
    EXPECT_EQ(IsImageRetryDeferred(key), c.ExpectBackedOff);
  }
  // Results arrive at once on the UI thread, at every viewport, wanted or not.
  for (TFakeLiveViewport* viewport : {&wanting, &other}) {
    if (c.ExpectResult == rkNone) {
      EXPECT_TRUE(viewport->Results.isEmpty());
    } else {
      // Has to stop the test when the list is empty, because the next line reads its first
      // element.
      ASSERT_EQ(viewport->Results.size(), 1);
      EXPECT_EQ(viewport->Results[0], qMakePair(key, c.ExpectResult == rkSucceeded));
    }
  }
  // The step uses up the demand whatever the outcome, so a later load needs a new request.
  EXPECT_EQ(RemoteImageDemandCount(key), 0);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  EXPECT_TRUE(Logged(QString::fromLatin1(c.ExpectLog)));

  // The refresh of a cached key, or the repaint of a failed one (its broken sign), comes in a
  // later turn, for the viewport that shows it.
  EXPECT_TRUE(wanting.Invalidated.isEmpty());
  DeliverQueuedCalls();
  // False just for the discarded remote key: nothing was loaded and nothing failed, so there is
  // nothing new to paint.
  const bool refreshed = c.ExpectCached || c.ExpectResult == rkFailed;
  EXPECT_EQ(wanting.Invalidated.size(), refreshed ? 1 : 0);
  EXPECT_EQ(wanting.LifecycleRuns, refreshed ? 1 : 0);
  EXPECT_TRUE(other.Invalidated.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Images, ImageQueueStepTest, testing::ValuesIn(kStepCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(ImageQueueTest, CancelledFetchIsDroppedOrRequeuedWhenDemandReturns)
{
  const QString key = QStringLiteral("https://example.test/cancel.png");
  // Both rounds lose their demand in the middle of the decode. They differ in whether it has come
  // back by the time the decoder returns.
  for (const bool demandReturns : {false, true}) {
    SCOPED_TRACE(demandReturns);
    THtmlRemoteImageDemandKeys demand;
    demand.AddRemoteImageDemand(key);
    bool cancelled = false;
    // Plays the viewport leaving during the fetch. The worker step runs on this thread, so the
    // order of release, query and new demand is fixed.
    SetHtmlImageFetchDecoder([&](const QString&, QSizeF&, bool&, const std::function<bool()>& ACancelled) {
      EXPECT_FALSE(ACancelled());
      demand.ReleaseAllRemoteImageDemands();  // the viewport navigated away
      cancelled = ACancelled();
      // The demand returns after the cancel was seen, so the running load is lost to it. The key
      // must be queued again, or the page that now wants it would wait for a load that has already
      // ended.
      if (demandReturns) demand.AddRemoteImageDemand(key);
      return QImage();
    });
    ProcessQueuedHtmlImageLoad(key);
    EXPECT_TRUE(cancelled);
    {
      std::scoped_lock lock(HtmlImageCacheLock());
      EXPECT_FALSE(IsImageRetryDeferred(key));  // a cancel is no failure
    }
    // No worker was started in this test, so the requeued key stays pending and can be counted.
    EXPECT_EQ(GetPendingImageLoadCount(), demandReturns ? 1 : 0);
    StopImageWorkers();  // drops the requeued key
  }
}

TEST_F(ImageQueueTest, BackedOffKeyFailsTrackedRequestsAtOnceForFifteenSeconds)
{
  InitializeSharedViewerState();
  int calls = 0;
  SetHtmlImageFetchDecoder([&](const QString&, QSizeF&, bool&, const std::function<bool()>&) {
    ++calls;
    return QImage();
  });
  TFakeLiveViewport viewport;
  const QString key = QStringLiteral("pics/missing.png");
  // The first failure starts the back-off at the present FNow; the result it delivers is cleared
  // so that the later counts start from an empty list.
  ProcessQueuedHtmlImageLoad(key);
  viewport.Results.clear();

  QueueImageLoad(viewport.Demand, key, false);
  EXPECT_TRUE(viewport.Results.isEmpty());
  // A tracked caller waits for an answer and gets the failure right away. The untracked request
  // above is dropped in silence, as a later paint can ask again.
  QueueImageLoad(viewport.Demand, key, true);
  ASSERT_EQ(viewport.Results.size(), 1);  // delivered before the call returned
  EXPECT_EQ(viewport.Results[0], qMakePair(key, false));
  EXPECT_EQ(GetPendingImageLoadCount(), 0);

  // At 14,999 ms the key is still held back; one more millisecond makes 15,000 and lets it
  // through.
  FNow += 14999;
  QueueImageLoad(viewport.Demand, key, false);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  FNow += 1;
  QueueImageLoad(viewport.Demand, key, false);
  WaitForImageLoadsIdle();
  // One decode from the first failure and one after the back-off; the requests in between did not
  // reach the decoder.
  EXPECT_EQ(calls, 2);
}

TEST_F(ImageQueueTest, FullQueueRefusesAtOnceOnTheUiThreadAndEveryQueuedKeyLoads)
{
  UseGate();
  InitializeSharedViewerState();
  TFakeLiveViewport viewport(QStringLiteral("<p>text only</p>"));
  const auto keyOf = [](int I) { return QStringLiteral("pics/%1.png").arg(I); };
  // The workers take one key each and stay in the slow decode.
  for (int i = 0; i < kHtmlImageLoadWorkerCount; ++i) QueueImageLoad(viewport.Demand, keyOf(i), false);
  // Waits until each worker has taken its key. Otherwise some keys could still sit in the queue
  // and take up places, and the fill below would be refused too early.
  FGate->WaitEntered(kHtmlImageLoadWorkerCount);
  const int total = kHtmlImageLoadWorkerCount + kHtmlImageLoadQueueCapacity;
  for (int i = kHtmlImageLoadWorkerCount; i < total; ++i) QueueImageLoad(viewport.Demand, keyOf(i), false);
  // The pending count covers the keys being decoded as well as those waiting, so it is the number
  // of workers plus the capacity.
  EXPECT_EQ(GetPendingImageLoadCount(), total);

  QueueImageLoad(viewport.Demand, keyOf(total), true);
  ASSERT_EQ(viewport.Results.size(), 1);
  EXPECT_EQ(viewport.Results[0], qMakePair(keyOf(total), false));
  EXPECT_TRUE(Logged(QStringLiteral("image queue full, request deferred: ") + keyOf(total)));
  QueueImageLoad(viewport.Demand, keyOf(total + 1), false);
  EXPECT_EQ(viewport.Results.size(), 1);  // untracked: asked again by the next paint
  EXPECT_EQ(GetPendingImageLoadCount(), total);
  // The key is already being decoded, so the request needs no place in the full queue and gets no
  // refusal.
  QueueImageLoad(viewport.Demand, keyOf(3), true);  // in flight: served by the running load
  EXPECT_EQ(viewport.Results.size(), 1);

  FGate->Release();
  WaitForImageLoadsIdle();
  DeliverQueuedCalls();
  int succeeded = 0;
  for (const auto& result : viewport.Results) succeeded += result.second ? 1 : 0;
  EXPECT_EQ(succeeded, total);
  // One result for each loaded key plus the one refusal of the tracked request. The untracked
  // request over the limit left no trace.
  EXPECT_EQ(viewport.Results.size(), total + 1);
  // More pictures were loaded than the cache may hold, so older ones were dropped and the count
  // stands at its limit.
  EXPECT_EQ(CachedBitmapCount(), kHtmlBitmapCacheMaxCount);
  // Each key was decoded once, even the one asked for a second time while its load ran.
  EXPECT_EQ(FGate->Entered, total);
}

TEST_F(ImageQueueTest, TwoViewportsShareOneLoadOfARemoteImage)
{
  UseGate();
  InitializeSharedViewerState();
  const QString key = QStringLiteral("https://example.test/shared.png");
  TFakeLiveViewport a, b;
  QueueImageLoad(a.Demand, key, false);
  QueueImageLoad(b.Demand, key, false);
  QueueImageLoad(b.Demand, key, false);  // counted once per viewport
  // Demand is counted per viewport, while the load is shared: two viewports, one pending key.
  EXPECT_EQ(RemoteImageDemandCount(key), 2);
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  FGate->Release();
  WaitForImageLoadsIdle();
  DeliverQueuedCalls();
  EXPECT_EQ(FGate->Entered, 1);
  ASSERT_EQ(a.Results.size(), 1);
  ASSERT_EQ(b.Results.size(), 1);
  // The end of the load clears the demand of both viewports, so neither has to release it.
  EXPECT_EQ(RemoteImageDemandCount(key), 0);
  QImage cached;
  EXPECT_TRUE(TryGetCachedBitmap(key, cached));

  // Cached now: a request costs a lookup and keeps no demand; a tracked one loads again.
  QueueImageLoad(a.Demand, key, false);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  EXPECT_EQ(RemoteImageDemandCount(key), 0);
  // A tracked request does not stop at the cached bitmap. The gate is still open, so this second
  // decode passes straight through.
  QueueImageLoad(a.Demand, key, true);
  WaitForImageLoadsIdle();
  DeliverQueuedCalls();
  EXPECT_EQ(FGate->Entered, 2);
  ASSERT_EQ(a.Results.size(), 2);
  EXPECT_TRUE(a.Results[1].second);  // fetched and decoded, though no disk cache kept it
}

TEST_F(ImageQueueTest, DestroyingAViewportWhileItsLoadsRunIsSafe)
{
  UseGate();
  InitializeSharedViewerState();
  // Held by pointer so that it can be destroyed in the middle of the test, while its loads are
  // running.
  auto doomed = std::make_unique<TFakeLiveViewport>(QStringLiteral("<p><img src=\"pics/0.png\"></p>"));
  TFakeLiveViewport survivor(QStringLiteral("<p><img src=\"pics/1.png\"></p>"));
  for (int i = 0; i < 40; ++i) QueueImageLoad(doomed->Demand, QStringLiteral("pics/%1.png").arg(i), false);
  const QString remote = QStringLiteral("https://example.test/doomed.png");
  // Queued last, behind 40 local keys. With the workers held in their first decodes this key is
  // still waiting when its viewport goes, so it can be discarded before any fetch.
  QueueImageLoad(doomed->Demand, remote, false);
  FGate->WaitEntered(kHtmlImageLoadWorkerCount);
  doomed.reset();
  // The destructor gives up the demand at once, without waiting for the loads.
  EXPECT_EQ(RemoteImageDemandCount(remote), 0);
  FGate->Release();
  WaitForImageLoadsIdle();
  DeliverQueuedCalls();
  // Local keys do not depend on demand, so they finish and report to the viewport that is left,
  // although the destroyed one asked for them.
  EXPECT_EQ(survivor.Results.size(), 40);  // the remote key nobody wants gives no result
  EXPECT_EQ(survivor.TimerStarts, 1);  // its image has no size: one relayout through the timer
  EXPECT_EQ(LiveViewportCount(), 1);
}

TEST_F(ImageQueueTest, ModesAndLocalBlockingDecideWhatIsQueued)
{
  // The held decodes keep each accepted key pending, so the counts below do not depend on how fast
  // the workers are.
  UseGate();
  InitializeSharedViewerState();
  THtmlRemoteImageDemandKeys demand;
  // Snapshot mode queues nothing, even for a tracked request.
  QueueImageLoad(demand, QStringLiteral("pics/a.png"), true, {.CaptureSnapshotMode = true});
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  QueueImageLoad(demand, QStringLiteral("file:///etc/passwd"), false, {.AllowLocalImages = false});
  // A bare path and a file URL are both refused when local images are off, while the remote key
  // below still passes with the same setting.
  QueueImageLoad(demand, QStringLiteral("/etc/passwd"), false, {.AllowLocalImages = false});
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  QueueImageLoad(demand, QStringLiteral("https://example.test/r.png"), false, {.AllowLocalImages = false});
  // Suspending the refresh does not stop the load: the key is queued and just logged, which gives
  // the count of 2.
  QueueImageLoad(demand, QStringLiteral("pics/b.png"), false, {.SuspendAsyncRefresh = true});
  EXPECT_EQ(GetPendingImageLoadCount(), 2);
  EXPECT_TRUE(Logged(QStringLiteral("image load queued during batch/capture: pics/b.png")));
  QueueImageLoad(demand, QStringLiteral("  "), false);
  EXPECT_EQ(GetPendingImageLoadCount(), 2);
}

TEST_F(ImageQueueTest, DocumentScanQueuesEveryImageTheDocumentNames)
{
  UseGate();
  InitializeSharedViewerState();
  THtmlLayoutBlock image;
  // The blanks are there to be trimmed: the key expected below has none.
  image.MetaUrl = QStringLiteral(" pics/meta.png ");
  image.BackgroundImageUrl = QStringLiteral("pics/back.png");
  THtmlLayoutRun run;
  run.Kind = mlrImage;
  run.ImageUrl = QStringLiteral("pics/run.png");
  THtmlLayoutRun text;
  text.Kind = mlrText;
  // A text run may carry an image URL too; the scan has to go by the kind of run and leave this
  // one out.
  text.ImageUrl = QStringLiteral("pics/not-an-image-run.png");
  image.Runs = {run, text};
  image.NestedHtml = QStringLiteral("<div><img src=\"pics/nested.png\"><img src=\"https://example.test/n.png\"></div>");
  THtmlLayoutBlock row;
  THtmlLayoutCell cell;
  cell.ImageUrl = QStringLiteral("pics/cell.png");
  cell.BackgroundImageUrl = QStringLiteral("pics/cellback.png");
  THtmlLayoutRun cellRun = run;
  cellRun.ImageUrl = QStringLiteral("pics/cellrun.png");
  cell.Runs = {cellRun};
  row.CellItems = {cell};
  // Both blocks hold the same nested HTML, so its images are met twice and must still be queued
  // once.
  row.NestedHtml = image.NestedHtml;
  std::vector<THtmlBrowserPreloadHint> hints;
  hints.push_back({QStringLiteral("pics/hint.png"), hbpkImage, {}, {}});
  hints.push_back({QStringLiteral("style.css"), hbpkStylesheet, {}, {}});

  THtmlRemoteImageDemandKeys demand;
  QStringList tracked;
  // With remote images off the scan takes the eight local keys and skips the remote one in the
  // nested HTML; the stylesheet hint is skipped as well.
  QueueDocumentImageLoads(demand, {image, row}, hints, false);
  const QStringList local = {QStringLiteral("pics/back.png"),     QStringLiteral("pics/cell.png"), QStringLiteral("pics/cellback.png"),
                             QStringLiteral("pics/cellrun.png"),  QStringLiteral("pics/hint.png"), QStringLiteral("pics/meta.png"),
                             QStringLiteral("pics/nested.png"),   QStringLiteral("pics/run.png")};
  EXPECT_EQ(GetPendingImageLoadCount(), int(local.size()));
  // The second scan names the eight local keys again, but they are still pending at the gate, so
  // just the remote one is new. The callback is asked about that key and not about the local ones.
  QueueDocumentImageLoads(demand, {image, row}, hints, true, {}, [&](const QString& AKey) {
    tracked.append(AKey);
    return true;
  });
  EXPECT_EQ(GetPendingImageLoadCount(), int(local.size()) + 1);
  EXPECT_EQ(tracked, QStringList{QStringLiteral("https://example.test/n.png")});  // its nested HTML is scanned once per call
  FGate->Release();
  WaitForImageLoadsIdle();
  QStringList keys = FGate->Keys;
  // The workers enter the gate in no fixed order, so the keys are sorted before they are compared.
  keys.sort();
  QStringList expected = local;
  expected.prepend(QStringLiteral("https://example.test/n.png"));
  EXPECT_EQ(keys, expected);
}

TEST_F(ImageQueueTest, PreloadQueuesTheImageHintsOfAText)
{
  UseGate();
  InitializeSharedViewerState();
  THtmlRemoteImageDemandKeys demand;
  PreloadImagesFromHtml(demand, QStringLiteral("<img src=\"pics/p.png\"><img src=\"pics/p.png\"><img src=\"https://example.test/q.png\">"));
  // The picture named twice counts once, which leaves one local and one remote key.
  EXPECT_EQ(GetPendingImageLoadCount(), 2);  // remote images are not asked about here
  PreloadImagesFromHtml(demand, QStringLiteral(" \n"));
  EXPECT_EQ(GetPendingImageLoadCount(), 2);
}

TEST_F(ImageQueueTest, RegisterLocalImageReplacesTheBitmapAndRefreshesViewers)
{
  InitializeSharedViewerState();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString wide = dir.filePath(QStringLiteral("wide.png")), garbage = dir.filePath(QStringLiteral("garbage.png"));
  // Wider than the cache stores, so registering has to scale the bitmap down and still report 4096
  // x 8 as the natural size.
  QImage big(4096, 8, QImage::Format_ARGB32);
  big.fill(Qt::yellow);
  ASSERT_TRUE(big.save(wide, "PNG"));
  QFile bad(garbage);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("no image at all");
  // Closing writes the buffered text to disk; otherwise the file might still be empty when it is
  // registered.
  bad.close();
  const QString url = QStringLiteral("local/wide.png");
  TFakeLiveViewport viewport(QStringLiteral("<p><img src=\"local/wide.png\"></p>"));

  // A missing file, a file that is no picture and a blank URL are each refused, and the checks
  // after them show that neither the cache nor the viewport was touched.
  EXPECT_FALSE(RegisterLocalImage(url, dir.filePath(QStringLiteral("absent.png"))));
  EXPECT_FALSE(RegisterLocalImage(url, garbage));
  EXPECT_FALSE(RegisterLocalImage(QStringLiteral(" "), wide));
  QImage cached;
  EXPECT_FALSE(TryGetCachedBitmap(url, cached));
  EXPECT_EQ(viewport.LifecycleRuns + viewport.TimerStarts, 0);

  const int64_t generation = GlobalImageGeneration();
  ASSERT_TRUE(RegisterLocalImage(url, wide));
  ASSERT_TRUE(TryGetCachedBitmap(url, cached));
  EXPECT_LE(cached.width(), kHtmlBitmapMaxSide);
  QSizeF natural;
  ASSERT_TRUE(TryGetImageNaturalSize(url, natural));
  EXPECT_EQ(natural, QSizeF(4096, 8));
  EXPECT_GT(GlobalImageGeneration(), generation);
  // No size attributes: the image decides its box, so the viewer relays out through its timer.
  EXPECT_EQ(viewport.TimerStarts, 1);
  EXPECT_TRUE(viewport.PendingLayoutRefresh);

  // The same path now holds another picture. Registering it again must read the file anew and
  // replace the bitmap, not answer from the cache.
  QImage small(3, 3, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  ASSERT_TRUE(small.save(wide, "PNG"));
  ASSERT_TRUE(RegisterLocalImage(url, wide));
  ASSERT_TRUE(TryGetCachedBitmap(url, cached));
  EXPECT_EQ(cached.size(), QSize(3, 3));
  EXPECT_EQ(cached.pixelColor(1, 1), QColor(Qt::blue));
}

// A scene warm-up takes the document's images from the disk cache, without fetching them.
TEST_F(ImageQueueTest, SceneWarmupLoadsDiskCachedImagesWithoutAFetch)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The folder is a setting of the whole process and points into a temporary directory, so it is
  // reset at the end of the test.
  SetPersistentImageCacheFolder(dir.filePath("cache"));
  int fetches = 0;
  // The program's fetch goes back at the end, for the tests after this one.
  const THtmlImageResourceFetch installed = HtmlRemoteImageFetch();
  SetHtmlRemoteImageFetch([&](const QString&, QByteArray&, QString&, QString&, const THtmlBrowserCancelQuery&) {
    // Counts and refuses, so any fetch made by mistake shows up in the check for 0 below.
    ++fetches;
    return false;
  });
  QImage image(30, 20, QImage::Format_ARGB32);
  image.fill(Qt::green);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QString good = "https://example.test/good.png", broken = "https://example.test/broken.png",
                absent = "https://example.test/absent.png";
  ASSERT_TRUE(StorePersistentImage(good, good, "image/png", png));
  // Storing does not look at the bytes, so an entry that cannot be decoded gets into the cache and
  // the warm-up has to cope with it.
  ASSERT_TRUE(StorePersistentImage(broken, broken, "image/png", "not a png"));
  const auto hint = [](const QString& AUrl, THtmlBrowserPreloadKind AKind = hbpkImage) {
    THtmlBrowserPreloadHint h;
    h.Url = AUrl;
    h.Kind = AKind;
    return h;
  };
  // Five hints make three distinct images: one is named twice and the stylesheet does not count.
  // Of those one decodes, hence the 1/3 in the log.
  const std::vector<THtmlBrowserPreloadHint> hints{hint(good), hint(good), hint(broken), hint(absent),
                                                   hint("https://example.test/s.css", hbpkStylesheet)};
  QImage cached;
  WarmPersistentHtmlImagesForScene(hints, false);  // remote images not allowed: nothing
  EXPECT_FALSE(TryGetCachedBitmap(ImageCacheKey(good), cached));
  WarmPersistentHtmlImagesForScene(hints, true);
  ASSERT_TRUE(TryGetCachedBitmap(ImageCacheKey(good), cached));
  EXPECT_EQ(cached.size(), QSize(30, 20));
  EXPECT_FALSE(TryGetCachedBitmap(ImageCacheKey(broken), cached));
  // The warm-up removes the entry it could not decode, so the same bad bytes are not tried again.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("cache/" + PersistentImageCacheKey(broken) + ".data")));
  EXPECT_FALSE(TryGetCachedBitmap(ImageCacheKey(absent), cached));
  EXPECT_EQ(fetches, 0);
  // The broken and the absent image must give up their claims as well, or later requests for them
  // would be taken for loads already running.
  EXPECT_EQ(GetPendingImageLoadCount(), 0);  // every claim released
  EXPECT_TRUE(Logged("persistent image scene warmup: 1/3 cached images ready"));
  // The workers read the same entries: the image loads as durable.
  EXPECT_TRUE(WarmPersistentImage(good));
  SetHtmlRemoteImageFetch(installed);
  SetPersistentImageCacheFolder({});
}

}  // namespace
