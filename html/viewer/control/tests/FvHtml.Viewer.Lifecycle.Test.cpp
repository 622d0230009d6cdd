// The document lifecycle of the viewport: the fast first pass and the exact pass after it on the
// injected clock, stale queued work of a replaced document, the build error text and its
// recovery, the fast-pass decision, capture mode, destruction with work still queued, and the
// exact scene after a fast pass equal to the one built without it.
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace {

// A read-only page of at least 4096 characters: the fast first pass applies.
QString HeavyHtml(const QString& ATag)
{
  QString Html = QStringLiteral("<h1>%1</h1>").arg(ATag);
  for (int I = 0; Html.size() < 4200; ++I)
    Html += QStringLiteral("<p>Absatz %1 von %2 mit genug Text, dass die Seite schwer wird.</p>").arg(I).arg(ATag);
  return Html;
}

void RunQueuedWork()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

constexpr THtmlDocumentDirtyFlags kRelayout =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));

class LifecycleTest : public testing::Test {
protected:
  void SetUp() override
  {
    ClearSceneCaches();
    RunQueuedWork();
    V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(624, 400);
  }
  void TearDown() override
  {
    V.reset();
    RunQueuedWork();
  }
  QString ExactKey(const QString& AHtml) const
  {
    return BuildImageSceneCacheKey(AHtml, V->DocumentViewportWidth(), false, 0, false);
  }
  THtmlViewerManualClock Clock;
  std::unique_ptr<THtmlViewerViewport> V;
};

TEST_F(LifecycleTest, FastFirstPassThenExactPassAfter75Ms)
{
  const QString Html = HeavyHtml(QStringLiteral("schnell"));
  V->LoadHtml(Html);
  // First frame: the loading text, nothing built, the refinement queued for a later turn.
  EXPECT_EQ(V->LoadingText(), QString::fromUtf8(kHtmlViewerDeferredLoadingText));
  EXPECT_TRUE(V->Scene().Items.isEmpty());
  EXPECT_TRUE(V->DeferredRefineQueued());
  EXPECT_TRUE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_TRUE(V->LastLoadTrace().endsWith(QStringLiteral("deferred=True"))) << V->LastLoadTrace().toStdString();
  EXPECT_EQ(V->GetDocumentHeight(), 80);

  RunQueuedWork();
  // The fast pass: placeholders, a fast scene key, the exact pass armed.
  EXPECT_FALSE(V->DeferredRefineQueued());
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_FALSE(V->Scene().Items.isEmpty());
  EXPECT_TRUE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_TRUE(V->LastSceneKey().endsWith(QStringLiteral("|fast=1"))) << V->LastSceneKey().toStdString();
  EXPECT_TRUE(V->DeferredExactRefineQueued());
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);

  Clock.Advance(kHtmlViewerExactRefineMs - 1);
  EXPECT_TRUE(V->SceneUsesDeferredContentPlaceholders());
  Clock.Advance(1);
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_FALSE(V->DeferredExactRefineQueued());
  EXPECT_EQ(V->LastSceneKey(), ExactKey(Html));
  EXPECT_FALSE(V->Scene().Items.isEmpty());
  EXPECT_GT(V->GetDocumentHeight(), 80);
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
  EXPECT_TRUE(DocumentSceneCached(ExactKey(Html)));

  // The same page again: the exact scene is cached and shows at once.
  V->LoadHtml(Html);
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_FALSE(V->DeferredRefineQueued());
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_TRUE(V->LastLoadTrace().endsWith(QStringLiteral("deferred=False"))) << V->LastLoadTrace().toStdString();
}

// Once the exact scene is in, nothing holds the fast pass's scene any more: on a large page it
// would keep a second scene's memory for as long as the cache keeps it.
TEST_F(LifecycleTest, ExactPassFreesTheFastScene)
{
  const QString Html = HeavyHtml(QStringLiteral("frei"));
  V->LoadHtml(Html);
  RunQueuedWork();
  const QString FastKey = V->LastSceneKey();
  ASSERT_TRUE(FastKey.endsWith(QStringLiteral("|fast=1"))) << FastKey.toStdString();
  const std::weak_ptr<const THtmlSceneCacheEntry> Fast = FindDocumentScene(FastKey, false);
  ASSERT_FALSE(Fast.expired());
  Clock.Advance(kHtmlViewerExactRefineMs);
  ASSERT_EQ(V->LastSceneKey(), ExactKey(Html));
  EXPECT_FALSE(DocumentSceneCached(FastKey));
  EXPECT_TRUE(Fast.expired());
  const THtmlSceneCacheEntryRef Exact = FindDocumentScene(ExactKey(Html), false);
  ASSERT_TRUE(Exact);
  EXPECT_TRUE(V->Scene().Items.isSharedWith(Exact->Items));
}

// The fast scene is let go before the exact build starts, not after it: the build's peak holds
// one scene of the page, not two.
TEST_F(LifecycleTest, TheExactBuildStartsWithoutTheFastScene)
{
  const QString Html = HeavyHtml(QStringLiteral("vorher"));
  V->LoadHtml(Html);
  RunQueuedWork();
  const QString FastKey = V->LastSceneKey();
  ASSERT_TRUE(FastKey.endsWith(QStringLiteral("|fast=1"))) << FastKey.toStdString();
  std::weak_ptr<const THtmlSceneCacheEntry> Fast = FindDocumentScene(FastKey, false);
  ASSERT_FALSE(Fast.expired());
  ASSERT_FALSE(V->Scene().Items.isEmpty());
  // The hook runs at the start of the exact build, before the layout.
  int ExactBuilds = 0;
  bool FastHeld = true, ItemsHeld = true, Cached = true;
  V->SetSceneBuildHook([&](bool AFast) {
    if (AFast) return;
    ++ExactBuilds;
    FastHeld = !Fast.expired();
    ItemsHeld = !V->Scene().Items.isEmpty();
    Cached = DocumentSceneCached(FastKey);
  });
  Clock.Advance(kHtmlViewerExactRefineMs);
  V->SetSceneBuildHook({});
  ASSERT_EQ(ExactBuilds, 1);
  EXPECT_FALSE(FastHeld);
  EXPECT_FALSE(ItemsHeld);
  EXPECT_FALSE(Cached);
  ASSERT_EQ(V->LastSceneKey(), ExactKey(Html));
  EXPECT_FALSE(V->Scene().Items.isEmpty());
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
}

// A relayout while the fast pass is still queued runs the exact pass at once; the queued passes
// then have nothing to do, and the document is not loaded again.
TEST_F(LifecycleTest, RelayoutDuringDeferredPassesIsExactAndFinal)
{
  const QString Html = HeavyHtml(QStringLiteral("umbau"));
  V->LoadHtml(Html);
  ASSERT_TRUE(V->DeferredRefineQueued());
  const int32_t Generation = V->DocumentGeneration();
  V->RelayoutDocument();
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_EQ(V->LastSceneKey(), ExactKey(Html));
  EXPECT_EQ(V->DocumentGeneration(), Generation);
  RunQueuedWork();
  Clock.Advance(kHtmlViewerExactRefineMs);
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_EQ(V->LastSceneKey(), ExactKey(Html));
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
}

// At a new width (the padding changed) the relayout lays the same document out at that width.
TEST_F(LifecycleTest, RelayoutFollowsTheNewDocumentWidth)
{
  V->SetCaptureSnapshotMode(true);
  V->LoadHtml(QStringLiteral("<p>Ein Absatz, der bei schmaler Breite in mehrere Zeilen umbrechen muss, weil er lang ist.</p>"));
  const float Wide = V->GetDocumentHeight();
  const int32_t Generation = V->DocumentGeneration();
  V->SetContentPadding(QMarginsF(200, 12, 200, 12));
  EXPECT_FLOAT_EQ(V->DocumentViewportWidth(), 224);
  V->RelayoutDocument();
  EXPECT_EQ(V->Scene().LayoutKernel.ViewportWidth, 224);
  EXPECT_GT(V->GetDocumentHeight(), Wide);
  EXPECT_EQ(V->DocumentGeneration(), Generation);
  // Without a document it only repaints.
  V->Clear();
  V->RelayoutDocument();
  EXPECT_TRUE(V->Scene().Items.isEmpty());
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpIdle);
}

TEST_F(LifecycleTest, ReloadDropsTheQueuedRefinementOfTheOldDocument)
{
  const QString A = HeavyHtml(QStringLiteral("alt"));
  const QString B = HeavyHtml(QStringLiteral("neu"));
  V->LoadHtml(A);
  ASSERT_TRUE(V->DeferredRefineQueued());
  V->LoadHtml(B);
  RunQueuedWork();
  // Only B's fast pass ran; A's queued closure found a newer generation.
  EXPECT_EQ(V->Scene().Html, B);
  EXPECT_TRUE(V->LastSceneKey().startsWith(ExactKey(B).section(u'|', 0, 0)));
  for (const float Width : {V->DocumentViewportWidth(), V->DocumentViewportWidth() + float(V->ScrollBarStrip())})
    EXPECT_FALSE(DocumentSceneCached(BuildImageSceneCacheKey(A, Width, false, 0, true))) << Width;
  // B's fast pass, and another beside the scroll bar when its content needs the bar.
  EXPECT_EQ(DocumentSceneCount(), V->ScrollBarStrip() > 0 ? 2 : 1);
}

// A document loaded while the scene of the previous one is being built: the old build's result
// is neither shown nor cached, and the new document ends up built (light) or deferred (heavy).
TEST_F(LifecycleTest, ReloadDuringABuildDropsTheStaleBuild)
{
  struct TCase {
    const char* Name;
    QString Next;
    bool Deferred;
  };
  for (const TCase& C : {TCase{"Light", QStringLiteral("<p>danach</p>"), false},
                         TCase{"Heavy", HeavyHtml(QStringLiteral("danach")), true}}) {
    SCOPED_TRACE(C.Name);
    ClearSceneCaches();
    const QString First = QStringLiteral("<p>vorher %1</p>").arg(QString::fromLatin1(C.Name));
    bool Reloaded = false;
    V->SetSceneBuildHook([&](bool) {
      if (Reloaded) return;
      Reloaded = true;
      V->LoadHtml(C.Next);
    });
    V->LoadHtml(First);
    V->SetSceneBuildHook({});
    ASSERT_TRUE(Reloaded);
    EXPECT_EQ(V->Scene().Html, C.Next);
    EXPECT_FALSE(DocumentSceneCached(ExactKey(First)));
    EXPECT_FALSE(V->BuildSceneBusy());
    if (C.Deferred) {
      EXPECT_EQ(V->LoadingText(), QString::fromUtf8(kHtmlViewerDeferredLoadingText));
      EXPECT_TRUE(V->Scene().Items.isEmpty());
      RunQueuedWork();
      Clock.Advance(kHtmlViewerExactRefineMs);
    }
    EXPECT_TRUE(V->LoadingText().isEmpty());
    EXPECT_EQ(V->LastSceneKey(), ExactKey(C.Next));
    EXPECT_FALSE(V->Scene().Items.isEmpty());
    EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
    EXPECT_EQ(DocumentSceneCount(), C.Deferred ? 2 : 1);
  }
}

TEST_F(LifecycleTest, ReloadDropsTheArmedExactPassOfTheOldDocument)
{
  const QString A = HeavyHtml(QStringLiteral("erst"));
  V->LoadHtml(A);
  RunQueuedWork();
  ASSERT_TRUE(V->DeferredExactRefineQueued());
  const QString B = QStringLiteral("<p>kurz</p>");
  V->LoadHtml(B);
  EXPECT_FALSE(V->DeferredExactRefineQueued());
  Clock.Advance(10 * kHtmlViewerExactRefineMs);
  EXPECT_FALSE(DocumentSceneCached(ExactKey(A)));
  EXPECT_EQ(V->LastSceneKey(), ExactKey(B));
}

// The viewport's hits keep a scene in the 32-entry cache; the least recently used one goes.
TEST_F(LifecycleTest, SceneCacheHitMakesTheEntryMostRecentlyUsed)
{
  const auto Page = [](int I) { return QStringLiteral("<p>Seite %1</p>").arg(I); };
  for (int I = 0; I < kHtmlDocumentSceneCacheMax; ++I) V->LoadHtml(Page(I));
  ASSERT_EQ(DocumentSceneCount(), kHtmlDocumentSceneCacheMax);
  V->LoadHtml(Page(0));  // a hit
  EXPECT_EQ(DocumentSceneCount(), kHtmlDocumentSceneCacheMax);
  V->LoadHtml(Page(kHtmlDocumentSceneCacheMax));
  EXPECT_EQ(DocumentSceneCount(), kHtmlDocumentSceneCacheMax);
  EXPECT_TRUE(DocumentSceneCached(ExactKey(Page(0))));
  EXPECT_FALSE(DocumentSceneCached(ExactKey(Page(1))));
  EXPECT_TRUE(DocumentSceneCached(ExactKey(Page(kHtmlDocumentSceneCacheMax))));
}

TEST_F(LifecycleTest, BuildFailureShowsTheErrorTextAndTheNextRelayoutRecovers)
{
  int Builds = 0;
  V->SetSceneBuildHook([&](bool) {
    ++Builds;
    throw Exception(QStringLiteral("eingeschleuster Fehler"));
  });
  const QString Html = QStringLiteral("<p>Fehlerfall</p>");
  V->LoadHtml(Html);
  EXPECT_EQ(Builds, 1);
  EXPECT_EQ(V->LoadingText(), QString::fromUtf8(kHtmlViewerBuildErrorText));
  EXPECT_EQ(V->Scene().Html, Html);
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpIdle);
  EXPECT_EQ(V->Scene().DocumentDirtyFlags, 0);
  EXPECT_TRUE(V->Scene().Items.isEmpty());
  EXPECT_TRUE(V->Scene().PaintLayers.isEmpty());
  EXPECT_FALSE(V->BuildSceneBusy());
  EXPECT_EQ(V->GetDocumentHeight(), 80);

  V->SetSceneBuildHook({});
  V->AddDocumentDirtyFlags(kRelayout);
  V->RunDocumentLifecycle(false);
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_FALSE(V->Scene().Items.isEmpty());
  EXPECT_EQ(V->Scene().LifecyclePhase, hdlpComplete);
  EXPECT_EQ(V->Scene().DocumentDirtyFlags, 0);
}

TEST_F(LifecycleTest, FailedFastPassRecoversOnTheExactPass)
{
  V->SetSceneBuildHook([](bool AFast) {
    if (AFast) throw Exception(QStringLiteral("schneller Durchgang"));
  });
  V->LoadHtml(HeavyHtml(QStringLiteral("kaputt")));
  RunQueuedWork();
  EXPECT_EQ(V->LoadingText(), QString::fromUtf8(kHtmlViewerBuildErrorText));
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  Clock.Advance(kHtmlViewerExactRefineMs);
  // The armed exact pass runs the relayout that recovers the document.
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_FALSE(V->Scene().Items.isEmpty());
}

TEST_F(LifecycleTest, CaptureModeMakesADeferredDocumentFinalAtOnce)
{
  const QString Html = HeavyHtml(QStringLiteral("bild"));
  V->LoadHtml(Html);
  ASSERT_TRUE(V->DeferredRefineQueued());
  V->SetCaptureSnapshotMode(true);
  EXPECT_FALSE(V->DeferredRefineQueued());
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_TRUE(V->LoadingText().isEmpty());
  EXPECT_EQ(V->LastSceneKey(), ExactKey(Html));
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
  RunQueuedWork();  // the stale closure does nothing
  EXPECT_EQ(V->LastSceneKey(), ExactKey(Html));
}

// A caller that never shows the first pass gets one build, the exact one, on the turn the fast
// pass would have taken; the scene equals the one the deferred passes end with.
TEST_F(LifecycleTest, SkippingTheFastPassBuildsOnlyTheExactScene)
{
  const QString Html = HeavyHtml(QStringLiteral("direkt"));
  // As in a headless render: no scroll bar takes columns, so one width is built.
  V->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  V->LoadHtml(Html);
  RunQueuedWork();
  Clock.Advance(kHtmlViewerExactRefineMs);
  ASSERT_EQ(V->LastSceneKey(), ExactKey(Html));
  const QByteArray Deferred = FvJsonWrite(BuildViewportSceneDumpJson(*V));

  ClearSceneCaches();
  auto Direct = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
  Direct->resize(624, 400);
  Direct->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Direct->SetSkipFastFirstPass(true);
  QList<bool> Builds;
  Direct->SetSceneBuildHook([&](bool AFast) { Builds.append(AFast); });
  Direct->LoadHtml(Html);
  EXPECT_TRUE(Builds.isEmpty());
  EXPECT_TRUE(Direct->DeferredRefineQueued());
  RunQueuedWork();
  EXPECT_EQ(Builds, QList<bool>{false});
  EXPECT_FALSE(Direct->DeferredRefineQueued());
  EXPECT_FALSE(Direct->DeferredExactRefineQueued());
  EXPECT_FALSE(Direct->SceneUsesDeferredContentPlaceholders());
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
  EXPECT_EQ(Direct->LastSceneKey(), ExactKey(Html));
  EXPECT_EQ(FvJsonWrite(BuildViewportSceneDumpJson(*Direct)), Deferred);
  Clock.Advance(kHtmlViewerExactRefineMs);
  EXPECT_EQ(Builds, QList<bool>{false});
  Direct.reset();
  RunQueuedWork();
}

// The fast-pass decision by its thresholds.
THtmlLayoutBlock Block(THtmlLayoutBlockKind AKind)
{
  THtmlLayoutBlock B;
  B.Kind = AKind;
  return B;
}

struct TFastCase {
  const char* Name;
  int HtmlLength;
  int Containers;
  int TableRows;
  int Nested;
  int Rich;  // blocks with a shadow (one point each)
  bool Editable, Capture, Suspend, Prefer;
  bool Expected;
};

const TFastCase kFastCases[] = {
    {"LongHtml", 4096, 0, 0, 0, 0, false, false, false, false, true},
    {"JustBelowEveryLimit", 4095, 3, 7, 1, 5, false, false, false, false, false},
    {"FourthContainer", 4095, 4, 7, 1, 5, false, false, false, false, true},
    {"EighthTableRow", 100, 0, 8, 0, 0, false, false, false, false, true},
    {"SecondNested", 100, 0, 0, 2, 0, false, false, false, false, true},
    {"RichnessSix", 100, 0, 0, 0, 6, false, false, false, false, true},
    {"PreferredSmall", 100, 0, 0, 0, 0, false, false, false, true, true},
    {"EditableNever", 5000, 4, 0, 0, 0, true, false, false, true, false},
    {"CaptureNever", 5000, 4, 0, 0, 0, false, true, false, true, false},
    {"SuspendedNever", 5000, 4, 0, 0, 0, false, false, true, true, false},
};

class FastPassDecisionTest : public testing::TestWithParam<TFastCase> {};

TEST_P(FastPassDecisionTest, Decides)
{
  const TFastCase& C = GetParam();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.SetEditable(C.Editable);
  V.SetCaptureSnapshotMode(C.Capture);
  V.SetSuspendAsyncRefresh(C.Suspend);
  V.SetPreferDeferredFirstPaint(C.Prefer);
  QList<THtmlLayoutBlock> Blocks{Block(mlbParagraph)};
  for (int I = 0; I < C.Containers; ++I) Blocks.append(Block(mlbContainer));
  for (int I = 0; I < C.TableRows; ++I) Blocks.append(Block(mlbTableRow));
  for (int I = 0; I < C.Nested; ++I) {
    THtmlLayoutBlock B = Block(mlbParagraph);
    B.NestedHtml = QStringLiteral("<p>innen</p>");
    Blocks.append(B);
  }
  for (int I = 0; I < C.Rich; ++I) {
    THtmlLayoutBlock B = Block(mlbParagraph);
    B.HasShadow = true;
    Blocks.append(B);
  }
  const QString Html = QString(C.HtmlLength, u'x');
  EXPECT_EQ(V.ShouldUseFastFirstPass(Html, Blocks), C.Expected);
  EXPECT_FALSE(V.ShouldUseFastFirstPass(QStringLiteral("   "), Blocks));
  EXPECT_FALSE(V.ShouldUseFastFirstPass(Html, {}));
}

INSTANTIATE_TEST_SUITE_P(Viewer, FastPassDecisionTest, testing::ValuesIn(kFastCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ViewerManualClock, FiresDueTimersInOrderAndAllowsStopFromATick)
{
  THtmlViewerManualClock Clock;
  QStringList Log;
  std::unique_ptr<THtmlViewerTimer> Slow, Fast;
  Slow = Clock.CreateTimer(75, [&] { Log << QStringLiteral("slow@%1").arg(Clock.NowMs()); Slow->Stop(); });
  Fast = Clock.CreateTimer(30, [&] { Log << QStringLiteral("fast@%1").arg(Clock.NowMs()); });
  Slow->Start();
  Fast->Start();
  Clock.Advance(100);
  EXPECT_EQ(Log.join(u' '), QStringLiteral("fast@30 fast@60 slow@75 fast@90"));
  EXPECT_EQ(Clock.NowMs(), 100);
  EXPECT_EQ(Clock.ActiveTimerCount(), 1);
  Fast.reset();
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
  Clock.Advance(1000);
  EXPECT_EQ(Log.size(), 4);
}

// Destroyed with its refinement queued, its exact pass armed and an image load running: the
// queued work finds no viewport and nothing touches the freed one (sanitizer build).
TEST(ViewportDestruction, QueuedWorkAndImageLoadsOutliveTheViewport)
{
  ClearSceneCaches();
  THtmlViewerManualClock Clock;
  const QString Png = QStringLiteral(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==");
  for (int Round = 0; Round < 3; ++Round) {
    auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(500, 300);
    V->LoadHtml(HeavyHtml(QStringLiteral("weg%1").arg(Round)) +
                QStringLiteral("<img src=\"data:image/png;base64,%1\" alt=\"%2\">").arg(Png).arg(Round));
    if (Round > 0) RunQueuedWork();  // fast pass done, exact pass armed
    if (Round > 1) V->RenderDocumentImage();  // painting asks for the image
    V.reset();
    Clock.Advance(kHtmlViewerExactRefineMs);
    WaitForImageLoadsIdle();
    RunQueuedWork();
  }
  SUCCEED();
}

// Nothing of the fast first pass may reach the exact scene after it: a page loaded normally
// ends with the scene a load without the fast pass builds at once.
class ExactAfterFastTest : public testing::TestWithParam<const char*> {};

QByteArray SettledSceneDump(const QString& AHtml, bool ASkipFast, QList<bool>& ABuilds)
{
  // Both loads start cold: the measure table of one must not mend or mask the other.
  ClearSceneCaches();
  ResetMeasureCacheForTests();
  RunQueuedWork();
  THtmlViewerManualClock Clock;
  auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
  V->resize(640, 800);
  // The scroll bar as on screen; every page then takes the fast pass, as the viewer of a mail does.
  V->SetPreferDeferredFirstPaint(true);
  V->SetSkipFastFirstPass(ASkipFast);
  V->SetSceneBuildHook([&](bool AFast) { ABuilds.append(AFast); });
  V->LoadHtml(AHtml);
  RunQueuedWork();
  Clock.Advance(kHtmlViewerExactRefineMs);
  WaitForDocumentPreloadsIdle();
  WaitForImageLoadsIdle();
  RunQueuedWork();
  EXPECT_FALSE(V->SceneUsesDeferredContentPlaceholders());
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
  QByteArray Dump = FvJsonWrite(BuildViewportSceneDumpJson(*V));
  V.reset();
  RunQueuedWork();
  return Dump;
}

TEST_P(ExactAfterFastTest, ExactSceneEqualsTheOneBuiltWithoutTheFastPass)
{
  const QString Html =
      QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") +
                                       QString::fromLatin1(GetParam())));
  ASSERT_FALSE(Html.isEmpty());
  QList<bool> Normal, Direct;
  const QByteArray AfterFast = SettledSceneDump(Html, false, Normal);
  const QByteArray WithoutFast = SettledSceneDump(Html, true, Direct);
  ASSERT_TRUE(Normal.contains(true)) << "the page takes no fast pass";
  EXPECT_FALSE(Direct.contains(true));
  EXPECT_EQ(AfterFast, WithoutFast);
}

INSTANTIATE_TEST_SUITE_P(Newsletters, ExactAfterFastTest,
                         testing::Values("hand-hybrid-ghost.html", "mjml-newsletter.html", "hand-mjml-like.html",
                                         "hand-podcast-episodes.html", "inky-newsletter.html", "hand-digest.html",
                                         "hand-product-grid.html"),
                         [](const testing::TestParamInfo<const char*>& AInfo) {
                           std::string Name;
                           for (const char* C = AInfo.param; *C && *C != '.'; ++C)
                             if (std::isalnum(static_cast<unsigned char>(*C))) Name += *C;
                           return Name;
                         });

}  // namespace
