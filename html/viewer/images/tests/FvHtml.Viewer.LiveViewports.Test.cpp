// What an arriving image does to the live viewports: the refresh kind per viewport, repaint now
// or relayout through the image-layout timer, hidden and suspended viewports keeping their dirty
// state, one refresh for a burst of loads, and viewports that vanish during a refresh.
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"

#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"
#include "html/viewer/images/tests/FvHtml.Viewer.FakeLiveViewport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// EXPECT_EQ compares the whole flag set, so a test fails on an extra flag as well as on a missing
// one. A relayout carries no composite flag, and a repaint carries neither layout nor pre-paint.
constexpr THtmlDocumentDirtyFlags kRelayout =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));
constexpr THtmlDocumentDirtyFlags kRepaint = THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite));

// A width and height of 0 stand for an item whose image size is not known.
THtmlPaintItem ImageItem(const QString& AKey, float AWidth, float AHeight)
{
  THtmlPaintItem item;
  item.ImageKey = AKey;
  item.ImageWidthHint = AWidth;
  item.ImageHeightHint = AHeight;
  return item;
}

// One row gives the viewport's state, the URL that arrived and the refresh kind expected.
// ItemWidth also serves as the item's height, so 10 means a 10 by 10 item.
struct TKindCase {
  const char* Name;
  const char* Html;
  const char* Url;
  bool Skeleton;
  bool RemoteAllowed;
  int ItemWidth;  // an item showing the URL: -1 none, 0 without size, else sized
  THtmlImageDependency Expected;
};

// The scene items and the document text are both consulted, and the stronger answer wins: a sized
// item (repaint) with an unsized tag (relayout) gives relayout, and so does the reverse. The
// skeleton and no-document rows add an unsized item that would otherwise give relayout, which
// shows that those states override a match. In the blank URL row the item carries the same blank
// key and still must not count.
const TKindCase kKindCases[] = {
    {"SizedTagRepaints", "<p><img src=\"a.png\" width=\"10\" height=\"5\"></p>", "a.png", false, false, -1, hidRepaint},
    {"UnsizedTagRelayouts", "<p><img src=\"a.png\"></p>", "a.png", false, false, -1, hidRelayout},
    {"StyleSizedTagRepaints", "<p><img style=\"width:10px;height:4px\" src=\"a.png\"></p>", "a.png", false, false, -1, hidRepaint},
    {"BackgroundRepaints", "<div style=\"background-image:url('a.png')\">x</div>", "a.png", false, false, -1, hidRepaint},
    {"OtherImageNothing", "<p><img src=\"b.png\"></p>", "a.png", false, false, -1, hidNone},
    {"SkeletonNothing", "<p><img src=\"a.png\"></p>", "a.png", true, false, 0, hidNone},
    {"NoDocumentNothing", "", "a.png", false, false, 0, hidNone},
    {"BlankUrlNothing", "<p><img src=\"a.png\"></p>", "  ", false, false, 0, hidNone},
    {"SizedItemRepaints", "<p>no tag</p>", "a.png", false, false, 10, hidRepaint},
    {"UnsizedItemBeatsSizedTag", "<p><img src=\"a.png\" width=\"1\" height=\"1\"></p>", "a.png", false, false, 0, hidRelayout},
    {"SizedItemUnsizedTagRelayouts", "<p><img src=\"a.png\"></p>", "a.png", false, false, 10, hidRelayout},
    // A remote image is looked for in the text only where remote images are allowed; the scene's
    // own items count either way.
    {"RemoteTextWithoutPermission", "<p><img src=\"https://x.test/a.png\"></p>", "https://x.test/a.png", false, false, -1, hidNone},
    {"RemoteTextWithPermission", "<p><img src=\"https://x.test/a.png\"></p>", "https://x.test/a.png", false, true, -1, hidRelayout},
    {"RemoteItemWithoutPermission", "<p><img src=\"https://x.test/a.png\"></p>", "https://x.test/a.png", false, false, 10, hidRepaint},
};

class ImageRefreshKindTest : public testing::TestWithParam<TKindCase> {};

// The unrelated item has no size, so matching without comparing keys would turn the repaint and
// none rows into relayouts. With ItemWidth -1 it is the only item, and the answer has to come from
// the document text.
TEST_P(ImageRefreshKindTest, SceneItemsThenDocumentText)
{
  const TKindCase& c = GetParam();
  TFakeLiveViewport viewport(QString::fromLatin1(c.Html));
  viewport.Skeleton = c.Skeleton;
  viewport.RemoteAllowed = c.RemoteAllowed;
  viewport.Items.append(ImageItem(QStringLiteral("unrelated.png"), 0, 0));
  if (c.ItemWidth >= 0) viewport.Items.append(ImageItem(QString::fromLatin1(c.Url), c.ItemWidth, c.ItemWidth));
  EXPECT_EQ(ImageRefreshKindForViewer(viewport, QString::fromLatin1(c.Url)), c.Expected);
}

// The name generator makes a failure show the row's name instead of its index. GoogleTest accepts
// only unique names without spaces or punctuation here.
INSTANTIATE_TEST_SUITE_P(Images, ImageRefreshKindTest, testing::ValuesIn(kKindCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The viewport list, the image cache and the shared viewer state outlive a single test, so the
// fixture resets the cache on both sides and releases the state that a test leaves initialized.
class LiveViewportsTest : public testing::Test {
protected:
  void SetUp() override { ResetImageCacheForTests(); }
  void TearDown() override
  {
    while (SharedViewerStateActive()) ReleaseSharedViewerState();
    // Runs after the shared state is released, so the next test starts with neither.
    ResetImageCacheForTests();
  }
};

// The test never registers a, yet the snapshot holds it: the fake lists itself when constructed
// and leaves the list when destroyed. The snapshot keeps the order of registration.
TEST_F(LiveViewportsTest, ListFollowsConstructionAndDestruction)
{
  EXPECT_EQ(LiveViewportCount(), 0);
  auto a = std::make_unique<TFakeLiveViewport>();
  TFakeLiveViewport b;
  RegisterLiveViewport(&b);  // registering twice lists once
  EXPECT_EQ(LiveViewportsSnapshot(), (std::vector<IHtmlLiveViewport*>{a.get(), &b}));
  a.reset();
  EXPECT_EQ(LiveViewportsSnapshot(), (std::vector<IHtmlLiveViewport*>{&b}));
  EXPECT_FALSE(IsLiveViewport(nullptr));
}

// Eight viewports see the same load, each differing in one condition that decides between running
// the lifecycle now, starting the timer, only marking dirty, and doing nothing.
TEST_F(LiveViewportsTest, RepaintNowRelayoutThroughTheTimerDirtyStateForTheRest)
{
  const QString key = QStringLiteral("pics/a.png");
  TFakeLiveViewport sized(QStringLiteral("<p><img src=\"pics/a.png\" width=\"4\" height=\"4\"></p>"));
  TFakeLiveViewport unsized(QStringLiteral("<p><img src=\"pics/a.png\"></p>"));
  TFakeLiveViewport noTimer(QStringLiteral("<p><img src=\"pics/a.png\"></p>"));
  noTimer.HasTimer = false;
  TFakeLiveViewport hidden(QStringLiteral("<p><img src=\"pics/a.png\"></p>"));
  hidden.Showing = false;
  TFakeLiveViewport suspended(QStringLiteral("<p><img src=\"pics/a.png\" width=\"4\" height=\"4\"></p>"));
  suspended.Suspended = true;
  TFakeLiveViewport unrelated(QStringLiteral("<p><img src=\"pics/b.png\"></p>"));
  TFakeLiveViewport skeleton(QStringLiteral("<p><img src=\"pics/a.png\"></p>"));
  skeleton.Skeleton = true;
  TFakeLiveViewport destroying(QStringLiteral("<p><img src=\"pics/a.png\"></p>"));
  destroying.Destroying = true;
  // The counter is global and keeps its value between tests, so only the difference is checked.
  const int64_t generation = GlobalImageGeneration();

  // The first key matches no viewport, so a match on any key of the list has to be enough.
  RefreshLiveViewersForLoadedImages({QStringLiteral("pics/other.png"), key});

  // Several viewports need a relayout, but the generation rises once per refresh call, not once
  // per viewport.
  EXPECT_EQ(GlobalImageGeneration(), generation + 1);
  EXPECT_EQ(sized.Dirty, kRepaint);
  EXPECT_EQ(sized.LifecycleRuns, 1);
  // Only a relayout raises the warm generation; a repaint leaves it at 0.
  EXPECT_EQ(sized.WarmGeneration, 0);
  EXPECT_EQ(unsized.Dirty, kRelayout);
  EXPECT_EQ(unsized.LifecycleRuns, 0);
  EXPECT_EQ(unsized.TimerStarts, 1);
  EXPECT_EQ(unsized.WarmGeneration, 1);
  EXPECT_TRUE(unsized.PendingLayoutRefresh);
  // The viewport receives the whole list in the order given, not just the key that it shows.
  EXPECT_EQ(unsized.Invalidated, (QList<QStringList>{{QStringLiteral("pics/other.png"), key}}));
  // With no timer to start, the relayout runs at once instead of being lost.
  EXPECT_EQ(noTimer.LifecycleRuns, 1);
  EXPECT_EQ(hidden.Dirty, kRelayout);
  EXPECT_TRUE(hidden.PendingLayoutRefresh);
  // Neither count can be negative, so a sum of 0 proves that both are 0.
  EXPECT_EQ(hidden.LifecycleRuns + hidden.TimerStarts, 0);
  EXPECT_EQ(suspended.Dirty, kRepaint);
  EXPECT_EQ(suspended.LifecycleRuns, 0);
  // Three separate reasons to stay untouched: the document shows another image, the viewport is a
  // skeleton, or it is being destroyed.
  for (const TFakeLiveViewport* untouched : {&unrelated, &skeleton, &destroying}) {
    EXPECT_EQ(untouched->Dirty, 0);
    EXPECT_TRUE(untouched->Invalidated.isEmpty());
    EXPECT_EQ(untouched->LifecycleRuns + untouched->TimerStarts, 0);
  }

  // A burst of images for the same viewport starts its timer once.
  for (int i = 0; i < 9; ++i) RefreshLiveViewersForLoadedImages({key});
  // The timer was started by the first refresh and has not fired, so the nine further ones find it
  // pending. Each still raises the warm generation: 1 + 9 = 10.
  EXPECT_EQ(unsized.TimerStarts, 1);
  EXPECT_EQ(unsized.WarmGeneration, 10);
  // An empty key list is a no-op, so the value stays at 10.
  RefreshLiveViewersForLoadedImages({});
  EXPECT_EQ(unsized.WarmGeneration, 10);
}

// Counterpart to the relayout case: when the matching viewports only need a repaint, the global
// generation must not move.
TEST_F(LiveViewportsTest, RepaintOnlyLeavesTheImageGenerationAlone)
{
  TFakeLiveViewport sized(QStringLiteral("<p><img src=\"pics/a.png\" width=\"4\" height=\"4\"></p>"));
  const int64_t generation = GlobalImageGeneration();
  RefreshLiveViewersForLoadedImages({QStringLiteral("pics/a.png")});
  EXPECT_EQ(GlobalImageGeneration(), generation);
  EXPECT_EQ(sized.LifecycleRuns, 1);
}

TEST_F(LiveViewportsTest, AViewportDestroyedByAnotherIsNotCalledAgain)
{
  auto victim = std::make_unique<TFakeLiveViewport>(QStringLiteral("<p><img src=\"pics/a.png\" width=\"4\" height=\"4\"></p>"));
  TFakeLiveViewport first(QStringLiteral("<p><img src=\"pics/a.png\" width=\"4\" height=\"4\"></p>"));
  // Listed after the victim, so its repaint runs after the victim was put on the repaint list.
  UnregisterLiveViewport(victim.get());
  // Leaving and joining again moves the victim from the front of the list to its end. The order is
  // now first, then victim, so the victim is still waiting when first runs.
  RegisterLiveViewport(victim.get());
  // Destroying the victim also takes it off the live list. The refresh works from pointers
  // collected earlier, so it has to consult that list again before calling the next one; otherwise
  // it would call into a deleted object.
  first.OnLifecycle = [&] { victim.reset(); };
  RefreshLiveViewersForLoadedImages({QStringLiteral("pics/a.png")});
  EXPECT_EQ(first.LifecycleRuns, 1);
  EXPECT_FALSE(victim);
  EXPECT_EQ(LiveViewportCount(), 1);
}

TEST_F(LiveViewportsTest, RepaintLiveViewersSkipsEmptyHiddenAndDestroying)
{
  TFakeLiveViewport shown(QStringLiteral("<p>x</p>")), empty, hidden(QStringLiteral("<p>x</p>")), destroying(QStringLiteral("<p>x</p>"));
  hidden.Showing = false;
  destroying.Destroying = true;
  RepaintLiveViewers();
  EXPECT_EQ(shown.Repaints, 1);
  EXPECT_EQ(empty.Repaints + hidden.Repaints + destroying.Repaints, 0);
}

// A rebuild runs the lifecycle directly, although the viewport has a timer that an image relayout
// would have used.
TEST_F(LiveViewportsTest, RebuildLaysOutEveryViewportWithADocument)
{
  TFakeLiveViewport document(QStringLiteral("<p>x</p>")), empty;
  RebuildLiveViewers();
  EXPECT_EQ(document.Dirty, kRelayout);
  EXPECT_EQ(document.LifecycleRuns, 1);
  EXPECT_EQ(empty.LifecycleRuns, 0);
}

TEST_F(LiveViewportsTest, LoadsNotedBeforeTheRefreshRunsShareOneRefresh)
{
  // Without the shared state a noted load is remembered but no refresh is queued.
  InitializeSharedViewerState();
  TFakeLiveViewport viewport(QStringLiteral("<p><img src=\"pics/a.png\" width=\"1\" height=\"1\"><img src=\"pics/b.png\" width=\"1\" height=\"1\"></p>"));
  NoteLoadedImageForRefresh(QStringLiteral("pics/b.png"));
  NoteLoadedImageForRefresh(QStringLiteral("pics/a.png"));
  NoteLoadedImageForRefresh(QStringLiteral("pics/a.png"));
  // Three notes leave two keys, because a repeated key is kept once.
  EXPECT_EQ(PendingLoadedImageRefreshCount(), 2);
  EXPECT_TRUE(viewport.Invalidated.isEmpty());  // a later turn, also on the UI thread
  // Delivers the queued call by hand, as no event loop runs in the test; nullptr means the events
  // of every receiver.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  // One call carries both keys in sorted order, although b.png was noted first.
  EXPECT_EQ(viewport.Invalidated, (QList<QStringList>{{QStringLiteral("pics/a.png"), QStringLiteral("pics/b.png")}}));
  EXPECT_EQ(viewport.LifecycleRuns, 1);
  EXPECT_EQ(PendingLoadedImageRefreshCount(), 0);
  NoteLoadedImageForRefresh(QStringLiteral("pics/a.png"));  // a new burst queues anew
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_EQ(viewport.LifecycleRuns, 2);
}

// The image has no size, so a refresh that slipped through would start the timer; the sum below
// covers the direct run too.
TEST_F(LiveViewportsTest, ShutdownDropsQueuedRefreshes)
{
  InitializeSharedViewerState();
  TFakeLiveViewport viewport(QStringLiteral("<p><img src=\"pics/a.png\"></p>"));
  NoteLoadedImageForRefresh(QStringLiteral("pics/a.png"));
  ReleaseSharedViewerState();
  // Gives a call that survived the release its chance to run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_EQ(viewport.TimerStarts + viewport.LifecycleRuns, 0);
  EXPECT_EQ(PendingLoadedImageRefreshCount(), 0);
  NoteLoadedImageForRefresh(QStringLiteral("pics/a.png"));  // without the state nothing is queued
  // The key is still recorded, so the pending count alone does not tell whether a refresh will
  // come.
  EXPECT_EQ(PendingLoadedImageRefreshCount(), 1);
  // The pending keys are shared by the whole process; one left here would spoil the counts of a
  // later test.
  ClearLoadedImageRefreshes();
}

}  // namespace
