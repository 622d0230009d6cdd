// The viewport's background scene warm-up: the image timer starts it, its completion on the UI
// thread adopts the scene it cached, a stale one starts over, and a tick during a scene build
// tries again a timer period later. Time moves only through the manual clock.
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// A remote image on a closed loopback port: its fetch fails at once and never leaves the host.
const QString kImage = QStringLiteral("http://127.0.0.1:9/pic.png");
const QString kPage =
    QStringLiteral("<p>Erster Absatz mit etwas Text.</p><img src=\"%1\"><p>Zweiter Absatz.</p>").arg(kImage);

class SceneWarmTest : public testing::Test {
protected:
  void SetUp() override
  {
    ClearSceneCaches();
    V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(400, 300);
    V->SetSceneBuildHook([this](bool) {
      ++UiBuilds;
      if (OnBuild) OnBuild();
    });
    V->LoadHtml(kPage);
    UiBuilds = 0;
    // After the viewport: the shared state it sets up installs the real loader.
    // Records each run of the warm-up's image loader, then does what the installed one does.
    SetSceneWarmImageLoader([this](const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemote) {
      {
        std::scoped_lock lock(FLoaderLock);
        ++FLoaderRuns;
        FLoaderThread = QThread::currentThread();
        FLoaderAllowRemote = AAllowRemote;
        FLoaderSawImage = false;
        for (const THtmlBrowserPreloadHint& Hint : AHints)
          if (Hint.Kind == hbpkImage && Hint.Url == kImage) FLoaderSawImage = true;
      }
      {
        std::unique_lock lock(FLoaderLock);
        FGateChanged.wait(lock, [this] { return !FGateClosed; });
      }
      WarmPersistentHtmlImagesForScene(AHints, AAllowRemote);
    });
  }
  void TearDown() override
  {
    OpenGate();
    V.reset();
    SetSceneWarmImageLoader(WarmPersistentHtmlImagesForScene);
  }
  int LoaderRuns()
  {
    std::scoped_lock lock(FLoaderLock);
    return FLoaderRuns;
  }
  // While closed, the warm-up waits in its image loader.
  void CloseGate()
  {
    std::scoped_lock lock(FLoaderLock);
    FGateClosed = true;
  }
  void OpenGate()
  {
    {
      std::scoped_lock lock(FLoaderLock);
      FGateClosed = false;
    }
    FGateChanged.notify_all();
  }
  // Runs the completion of the warm-up that is running now, once.
  void FinishOne()
  {
    V->WaitForImageSceneWarm();
    QCoreApplication::sendPostedEvents(V.get(), QEvent::MetaCall);
  }

  THtmlViewerManualClock Clock;
  std::unique_ptr<THtmlViewerViewport> V;
  int UiBuilds = 0;
  std::function<void()> OnBuild;
  std::mutex FLoaderLock;
  int FLoaderRuns = 0;
  QThread* FLoaderThread = nullptr;
  bool FLoaderAllowRemote = false;
  bool FLoaderSawImage = false;
  bool FGateClosed = false;
  std::condition_variable FGateChanged;
};

TEST_F(SceneWarmTest, TheTimerStartsAWarmupWhoseSceneTheUiThreadAdopts)
{
  const QString Blocked = V->LastSceneKey();
  V->SetAllowRemoteImages(true);
  ASSERT_TRUE(V->PendingImageLayoutRefresh());
  EXPECT_FALSE(V->ImageSceneWarmRunning());
  Clock.Advance(kHtmlViewerImageRefreshMs - 1);
  EXPECT_FALSE(V->ImageSceneWarmRunning());
  Clock.Advance(1);
  ASSERT_TRUE(V->ImageSceneWarmRunning());
  // Nothing changes on the UI thread until the completion runs there.
  V->WaitForImageSceneWarm();
  EXPECT_TRUE(V->PendingImageLayoutRefresh());
  EXPECT_EQ(V->LastSceneKey(), Blocked);
  EXPECT_TRUE(V->SettleImageSceneWarm());
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  EXPECT_NE(V->LastSceneKey(), Blocked);
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
  // The scene came from the cache the warm-up filled: the UI thread built nothing.
  EXPECT_EQ(UiBuilds, 0);
  EXPECT_TRUE(DocumentSceneCached(V->LastSceneKey()));
  // Its disk-cache loader ran first, on the warm-up's thread, with the document's remote image.
  EXPECT_EQ(LoaderRuns(), 1);
  EXPECT_NE(FLoaderThread, QThread::currentThread());
  EXPECT_TRUE(FLoaderAllowRemote);
  EXPECT_TRUE(FLoaderSawImage);
}

TEST_F(SceneWarmTest, ImagesArrivingDuringAWarmupMakeItStaleAndStartANewOne)
{
  V->SetAllowRemoteImages(true);
  Clock.Advance(kHtmlViewerImageRefreshMs);
  ASSERT_TRUE(V->ImageSceneWarmRunning());
  const QString Before = V->LastSceneKey();
  // What the refresh of live viewers does for an image that needs a relayout.
  V->RaiseImageSceneWarmGeneration();
  FinishOne();
  // The stale result was not applied; a new warm-up runs with the current state.
  EXPECT_EQ(V->LastSceneKey(), Before);
  EXPECT_TRUE(V->PendingImageLayoutRefresh());
  EXPECT_TRUE(V->ImageSceneWarmRunning());
  EXPECT_TRUE(V->SettleImageSceneWarm());
  EXPECT_EQ(LoaderRuns(), 2);
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  EXPECT_EQ(UiBuilds, 0);
}

// The next document cancels the warm-up of the one before: it stops before building, its
// completion finds another generation, and nothing is pending for the new one.
TEST_F(SceneWarmTest, ANewDocumentCancelsTheOldWarmup)
{
  const QString OldDocument = V->LastSceneKey().section(u'|', 0, 0);
  V->SetAllowRemoteImages(true);
  CloseGate();
  Clock.Advance(kHtmlViewerImageRefreshMs);
  ASSERT_TRUE(V->ImageSceneWarmRunning());
  const QString Next = QStringLiteral("<p>Ein anderes Dokument.</p>");
  V->LoadHtml(Next);
  const QString Key = V->LastSceneKey();
  UiBuilds = 0;
  OpenGate();
  FinishOne();
  EXPECT_FALSE(V->ImageSceneWarmRunning());
  EXPECT_EQ(V->Scene().Html, Next);
  EXPECT_EQ(V->LastSceneKey(), Key);
  EXPECT_EQ(UiBuilds, 0);
  // The old document was shown with remote images blocked; the warm-up built nothing for it.
  for (const QString& Cached : DocumentSceneKeys()) {
    if (Cached.section(u'|', 0, 0) != OldDocument) continue;
    EXPECT_EQ(Cached.section(u'|', 2, 2), QStringLiteral("0")) << Cached.toStdString();
  }
}

TEST_F(SceneWarmTest, ATickDuringASceneBuildTriesAgainOnePeriodLater)
{
  V->SetAllowRemoteImages(true);
  bool ActiveDuring = false, RunningDuring = true;
  bool Armed = true;
  OnBuild = [&] {
    if (!Armed) return;
    Armed = false;
    Clock.Advance(kHtmlViewerImageRefreshMs);
    ActiveDuring = V->ImageLayoutRefreshTimerActive();
    RunningDuring = V->ImageSceneWarmRunning();
  };
  // A build on the UI thread (the dirty flags of the switch) during which the timer falls due.
  V->RunDocumentLifecycle(false);
  EXPECT_EQ(UiBuilds, 1);
  EXPECT_TRUE(ActiveDuring);
  EXPECT_FALSE(RunningDuring);
  // That build laid the images out, so the next tick has nothing to do.
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  Clock.Advance(kHtmlViewerImageRefreshMs);
  EXPECT_FALSE(V->ImageSceneWarmRunning());
  EXPECT_FALSE(V->ImageLayoutRefreshTimerActive());
}

// Images that make the page taller than the view bring the scroll bar, and the page is laid out
// again beside it. The warm-up built that scene too, so the strip settles from the cache and the
// UI thread builds nothing.
TEST_F(SceneWarmTest, TheScrollBarThatComesWithTheImagesIsBuiltOffTheUiThread)
{
  const QString Tall = QStringLiteral("http://127.0.0.1:9/tall.png");
  V->LoadHtml(QStringLiteral("<p>Oben.</p><img src=\"%1\"><p>Unten.</p>").arg(Tall));
  ASSERT_EQ(V->ScrollBarStrip(), 0);
  const float FullWidth = V->DocumentViewportWidth();
  // The picture arrives, as a fetch would leave it.
  QImage Picture(40, 900, QImage::Format_RGB32);
  Picture.fill(Qt::darkGreen);
  ASSERT_TRUE(StoreLoadedImage(Tall, Picture, QSizeF(40, 900), true));
  UiBuilds = 0;
  V->SetAllowRemoteImages(true);
  Clock.Advance(kHtmlViewerImageRefreshMs);
  ASSERT_TRUE(V->ImageSceneWarmRunning());
  EXPECT_TRUE(V->SettleImageSceneWarm());
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  // Laid out beside the bar, with the picture's height.
  ASSERT_GT(V->ScrollBarStrip(), 0);
  EXPECT_FLOAT_EQ(V->DocumentViewportWidth(), FullWidth - float(V->ScrollBarStrip()));
  EXPECT_GT(V->GetDocumentHeight(), 900.0f);
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
  EXPECT_EQ(UiBuilds, 0);
}

// No warm-up while asynchronous refresh is suspended; resuming lays the document out at once.
TEST_F(SceneWarmTest, SuspendedRefreshStartsNoWarmup)
{
  V->SetSuspendAsyncRefresh(true);
  V->SetAllowRemoteImages(true);
  Clock.Advance(kHtmlViewerImageRefreshMs);
  EXPECT_FALSE(V->ImageSceneWarmRunning());
  EXPECT_TRUE(V->PendingImageLayoutRefresh());
  V->SetSuspendAsyncRefresh(false);
  EXPECT_FALSE(V->PendingImageLayoutRefresh());
  EXPECT_EQ(LoaderRuns(), 0);
}

// A viewport destroyed while its warm-up runs stops and waits for it; the queued completion is
// dropped with the viewport.
TEST_F(SceneWarmTest, DestroyingTheViewportEndsItsWarmup)
{
  V->SetAllowRemoteImages(true);
  Clock.Advance(kHtmlViewerImageRefreshMs);
  ASSERT_TRUE(V->ImageSceneWarmRunning());
  V.reset();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_LE(LoaderRuns(), 1);
}

}  // namespace
