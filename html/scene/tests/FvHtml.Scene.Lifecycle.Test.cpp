// Document lifecycle names and steps, the document scene cache (limit, order, reset) and the
// background warm-up: what it caches and at which key, when it does nothing, how a cancel stops
// it before the next block, stale results, failures, the restored thread context, its thread,
// and many warm-ups and viewport stores at once (run under ThreadSanitizer too).
#include "html/scene/FvHtml.Scene.Lifecycle.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

// ---- Names ----

TEST(LifecycleNames, PhasesInOrderAndUnknown)
{
  // The list is indexed by the phase number. Number 9 is the first one past the last phase, and
  // like -1 it must give a name instead of reading outside a table.
  const char* const expected[] = {"idle",     "dom-ready", "preload-scan", "style",    "layout",
                                  "prepaint", "paint",     "composite",    "complete", "unknown"};
  for (int p = 0; p <= 9; ++p) EXPECT_EQ(DocumentLifecyclePhaseName(p), QString::fromLatin1(expected[p])) << p;
  EXPECT_EQ(DocumentLifecyclePhaseName(-1), QStringLiteral("unknown"));
}

TEST(LifecycleNames, DirtyFlagSets)
{
  struct TCase {
    const char* Name;
    THtmlDocumentDirtyFlags Flags;
    const char* Text;
  };
  // The five known flags fill the bits of 0x1F, and 0xE0 has none of them, so it reads like an
  // empty set. The names come out in step order even where paint is combined before layout.
  const TCase cases[] = {
      {"Empty", 0, "none"},
      {"LayoutPaint", THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfLayout)), "layout,paint"},
      {"CompositeOnly", HtmlDirtyFlag(hddfComposite), "composite"},
      {"All", 0x1F, "style,layout,prepaint,paint,composite"},
      {"UnknownBitsIgnored", 0xE0, "none"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DirtyFlagsText(c.Flags), QString::fromLatin1(c.Text)) << c.Name;
}

// ---- Lifecycle steps ----

TEST(LifecycleSteps, LoadThenUpdateRunsEveryDirtyStepInOrder)
{
  // The callbacks append to this list by reference, so its content is the exact order in which the
  // steps ran.
  QStringList ran;
  THtmlLifecycleSteps steps;
  steps.PreloadScan = [&] { ran << "preload"; };
  steps.Style = [&] { ran << "style"; };
  steps.Layout = [&] { ran << "layout"; };
  steps.PrePaint = [&] { ran << "prepaint"; };
  steps.Paint = [&] { ran << "paint"; };
  steps.Composite = [&] { ran << "composite"; };

  THtmlDocumentLifecycle idle;
  // Without a loaded document nothing is dirty, so no callback runs and the phase doesn't jump to
  // complete.
  idle.Update(true, steps);
  EXPECT_EQ(idle.Phase(), hdlpIdle) << "nothing to do keeps an unloaded document idle";
  EXPECT_TRUE(ran.isEmpty());

  THtmlDocumentLifecycle life;
  life.LoadDocument();
  EXPECT_EQ(life.Phase(), hdlpDomReady);
  // Loading doesn't mark composite, yet the update below runs it: compositing follows the paint
  // step without a flag of its own.
  EXPECT_EQ(DirtyFlagsText(life.Dirty()), QStringLiteral("style,layout,prepaint,paint"));
  // The false argument lets the preload scan run, which happens here because the document has just
  // been loaded. After the update the flags are cleared, so a second call would find nothing to
  // do.
  life.Update(false, steps);
  EXPECT_EQ(ran.join(','), QStringLiteral("preload,style,layout,prepaint,paint,composite"));
  EXPECT_EQ(life.Phase(), hdlpComplete);
  EXPECT_EQ(life.Dirty(), 0);

  ran.clear();
  life.MarkDirty(HtmlDirtyFlag(hddfPaint));
  life.Update(false, steps);
  EXPECT_EQ(ran.join(','), QStringLiteral("paint,composite")) << "no second preload scan once past it";
  ran.clear();
  // With no flag set the update runs no step, not even composite, and the phase stays complete.
  life.Update(true, steps);
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_EQ(life.Phase(), hdlpComplete);

  THtmlDocumentLifecycle preloaded;
  preloaded.LoadDocument();
  // No callback is set here. Missing steps are skipped, and the phase and the flags still advance
  // as if they had run.
  preloaded.Update(true, {});
  EXPECT_EQ(preloaded.Phase(), hdlpComplete);
  EXPECT_EQ(preloaded.Dirty(), 0);
}

// ---- Fixtures ----

class SceneCacheTest : public testing::Test {
protected:
  void SetUp() override
  {
    // The scene and image caches are shared by the whole process, so entries left by another test
    // would change the counts, keys and image revisions checked here.
    ClearSceneCaches();
    ResetImageCacheForTests();
  }
  void TearDown() override
  {
    ClearSceneCaches();
    ResetImageCacheForTests();
    // The hooks set by tests capture local variables by reference; one left in place would be
    // called after those are gone.
    SetComponentLogHook(nullptr, nullptr);
  }
  static THtmlSceneCacheEntryRef Entry(float AHeight)
  {
    // The height serves as a mark that tells which of several stored entries a lookup returned.
    auto e = std::make_shared<THtmlSceneCacheEntry>();
    e->Height = AHeight;
    return e;
  }
  static QString Html(int AParagraphs, const QString& ATag = QStringLiteral("doc"))
  {
    QString html = QStringLiteral("<html><body>");
    // The tag makes the text differ between documents, and with it the scene key built from that
    // text.
    for (int i = 0; i < AParagraphs; ++i) html += QStringLiteral("<p>%1 paragraph %2</p>").arg(ATag).arg(i);
    return html + QStringLiteral("</body></html>");
  }
  static QList<THtmlLayoutBlock> Blocks(const QString& AHtml, float AWidth = 400)
  {
    return BuildHtmlLayout(AHtml, AWidth, 0, QString());
  }
  static std::vector<THtmlBrowserPreloadHint> ImageHint(const QString& AUrl)
  {
    THtmlBrowserPreloadHint hint;
    hint.Url = AUrl;
    hint.Kind = hbpkImage;
    return {hint};
  }
};

// A query that counts its calls and runs an action on one of them.
struct TCountingQuery {
  int Calls = 0;
  // Calls is raised before the comparison, so the first question is number 1 and -1 matches none.
  int TriggerAt = -1;                // 1-based call number
  std::function<bool()> OnTrigger;   // its answer is the query's answer from then on
  bool Latched = false;
  bool operator()()
  {
    ++Calls;
    // The action runs once, and its answer is kept for all later questions. An action that returns
    // false can thus change something during the build without cancelling it. Tests pass the query
    // through std::ref, because a copy would keep the count to itself.
    if (Calls == TriggerAt && OnTrigger) Latched = OnTrigger();
    return Latched;
  }
};

// ---- Document scene cache ----

TEST_F(SceneCacheTest, ThirtyThirdEntryRemovesTheOldest)
{
  // One store more than the limit: k0 to k32 are 33 keys, the last one pushes out k0, and 32
  // remain.
  for (int i = 0; i < kHtmlDocumentSceneCacheMax + 1; ++i)
    EXPECT_TRUE(StoreDocumentScene(QStringLiteral("k%1").arg(i), Entry(float(i)), false));
  EXPECT_EQ(DocumentSceneCount(), 32);
  EXPECT_FALSE(DocumentSceneCached(QStringLiteral("k0")));
  EXPECT_TRUE(DocumentSceneCached(QStringLiteral("k1")));
  EXPECT_EQ(DocumentSceneKeys().first(), QStringLiteral("k1"));
  EXPECT_EQ(DocumentSceneKeys().last(), QStringLiteral("k32"));
}

TEST_F(SceneCacheTest, LookupsAndStoresKeepTheirOrderRules)
{
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    const char* Order;
    float HeightOfA;
  };
  // The order runs from oldest to newest and decides which entry is dropped first. A lookup
  // changes it only with the second argument true, and a store of a present key changes the entry
  // and its place only with the last argument true.
  const TCase cases[] = {
      {"PlainLookupKeepsOrder", [] { FindDocumentScene(QStringLiteral("a"), false); }, "a,b,c", 1},
      {"TouchMovesToNewest", [] { FindDocumentScene(QStringLiteral("a"), true); }, "b,c,a", 1},
      {"MissingTouchChangesNothing", [] { FindDocumentScene(QStringLiteral("zz"), true); }, "a,b,c", 1},
      {"AddKeepsPresentEntry", [] { EXPECT_FALSE(StoreDocumentScene(QStringLiteral("a"), Entry(9), false)); }, "a,b,c",
       1},
      {"ReplaceMovesAndReplaces", [] { EXPECT_TRUE(StoreDocumentScene(QStringLiteral("a"), Entry(9), true)); }, "b,c,a",
       9},
      {"EmptyKeyIgnored", [] { EXPECT_FALSE(StoreDocumentScene(QString(), Entry(9), true)); }, "a,b,c", 1},
  };
  for (const TCase& c : cases) {
    // The cases change the order, so each one starts again from a, b, c with heights 1, 2 and 3.
    ClearSceneCaches();
    StoreDocumentScene(QStringLiteral("a"), Entry(1), false);
    StoreDocumentScene(QStringLiteral("b"), Entry(2), false);
    StoreDocumentScene(QStringLiteral("c"), Entry(3), false);
    c.Act();
    EXPECT_EQ(DocumentSceneKeys().join(','), QString::fromLatin1(c.Order)) << c.Name;
    // Looked up without touching. The entry must still be there in every case, as the result is
    // dereferenced directly.
    EXPECT_FLOAT_EQ(FindDocumentScene(QStringLiteral("a"), false)->Height, c.HeightOfA) << c.Name;
  }
}

// A page's fast first pass and its exact scene are never cached together; other inputs keep theirs.
TEST_F(SceneCacheTest, ExactSceneAndItsFastPassAreNeverKeptTogether)
{
  const QString html = Html(2);
  const QString exact = BuildImageSceneCacheKey(html, 400, false, 3, false);
  // Differs from the exact key in the last argument alone. The two keys after it change the width
  // or the image number too and so belong to other scenes.
  const QString fast = BuildImageSceneCacheKey(html, 400, false, 3, true);
  const QString fastOtherWidth = BuildImageSceneCacheKey(html, 500, false, 3, true);
  const QString fastOtherImages = BuildImageSceneCacheKey(html, 400, false, 4, true);
  // These contain the fast marker as text but don't have the form of a built key, so the pairing
  // rule must not connect them.
  const QString plainFast = QStringLiteral("a|fast=1x"), plainExact = QStringLiteral("a|fast=0x");
  struct TCase {
    const char* Name;
    QStringList Stores;  // in this order
    QStringList Kept;    // oldest first
  };
  const TCase cases[] = {
      {"ExactDropsFast", {fast, exact}, {exact}},
      {"FastNotStoredBesideExact", {exact, fast}, {exact}},
      {"FastAloneStays", {fast}, {fast}},
      {"OtherInputsKeepTheirFastPass",
       {fastOtherWidth, fastOtherImages, fast, exact},
       {fastOtherWidth, fastOtherImages, exact}},
      {"KeysOfOtherShapesUntouched", {plainFast, plainExact}, {plainFast, plainExact}},
  };
  for (const TCase& c : cases) {
    ClearSceneCaches();
    for (const QString& key : c.Stores) StoreDocumentScene(key, Entry(1), false);
    EXPECT_EQ(DocumentSceneKeys(), c.Kept) << c.Name;
    EXPECT_EQ(DocumentSceneCount(), c.Kept.size()) << c.Name;
  }
  // Refused, not stored: the fast pass beside its exact scene answers false.
  ClearSceneCaches();
  StoreDocumentScene(exact, Entry(1), false);
  // Even with replacing allowed the fast pass is refused, so a late fast result can't push out the
  // exact scene.
  EXPECT_FALSE(StoreDocumentScene(fast, Entry(2), true));
  EXPECT_EQ(FastPassSceneKeyFor(exact), fast);
  EXPECT_EQ(ExactSceneKeyFor(fast), exact);
  // The two functions are inverse to each other and give an empty key when asked from the wrong
  // side, for instance for the fast partner of a fast key.
  EXPECT_TRUE(FastPassSceneKeyFor(fast).isEmpty());
  EXPECT_TRUE(ExactSceneKeyFor(exact).isEmpty());
}

TEST_F(SceneCacheTest, ResetEmptiesTheCacheButEntriesInUseStayValid)
{
  StoreDocumentScene(QStringLiteral("a"), Entry(5), false);
  // The reference shares ownership with the cache, so clearing drops the cache's share and the
  // entry lives on until held goes.
  const THtmlSceneCacheEntryRef held = FindDocumentScene(QStringLiteral("a"), true);
  ClearSceneCaches();
  EXPECT_EQ(DocumentSceneCount(), 0);
  EXPECT_TRUE(DocumentSceneKeys().isEmpty());
  ASSERT_TRUE(held);
  EXPECT_FLOAT_EQ(held->Height, 5);
}

// ---- Warm-up ----

TEST_F(SceneCacheTest, NothingToDo)
{
  const QString html = Html(2);
  const QList<THtmlLayoutBlock> blocks = Blocks(html);
  struct TCase {
    const char* Name;
    QString Html;
    bool WithBlocks;
    float Width;
    bool CancelAtOnce;
  };
  const TCase cases[] = {
      {"EmptyHtml", QString(), true, 400, false},
      {"BlankHtml", QStringLiteral(" \n\t "), true, 400, false},
      {"NoBlocks", html, false, 400, false},
      {"WidthOne", html, true, 1, false},
      {"NaNWidth", html, true, std::numeric_limits<float>::quiet_NaN(), false},
      {"CancelledBeforeStart", html, true, 400, true},
  };
  for (const TCase& c : cases) {
    TCountingQuery query;
    // The trigger is set for all cases, but without an action it has no effect; only the cancelled
    // case gets one, which answers true to the very first question.
    query.TriggerAt = 1;
    if (c.CancelAtOnce) query.OnTrigger = [] { return true; };
    EXPECT_FALSE(WarmDocumentScene(c.Html, c.WithBlocks ? blocks : QList<THtmlLayoutBlock>(), {}, c.Width, false,
                                   std::ref(query)))
        << c.Name;
    EXPECT_EQ(DocumentSceneCount(), 0) << c.Name;
  }
}

TEST_F(SceneCacheTest, NarrowWidthBuildsAtTheMinimumAndKeysWithIt)
{
  const QString html = Html(3);
  const QList<THtmlLayoutBlock> blocks = Blocks(html, 90);
  ASSERT_TRUE(WarmDocumentScene(html, blocks, {}, 90, false, {}));
  // Width 90 is raised to 120, and the key carries the raised width. A lookup with the 90 the
  // caller asked for would miss the entry.
  const QString key = BuildImageSceneCacheKey(html, 120, false, 0, false);
  EXPECT_EQ(DocumentSceneKeys(), QStringList{key});
  const THtmlSceneCacheEntryRef entry = FindDocumentScene(key, false);
  ASSERT_TRUE(entry);
  // The same blocks built directly at 120 px: the same items, the height at least the content's.
  const THtmlPaintScene direct = BuildPaintSceneFromBlocks(blocks, 120);
  // The sizes must agree before the loop below, which reads both lists with the same index.
  ASSERT_EQ(entry->Items.size(), direct.Items.size());
  ASSERT_FALSE(direct.Items.isEmpty());
  for (int i = 0; i < direct.Items.size(); ++i) EXPECT_EQ(entry->Items[i].Rect, direct.Items[i].Rect) << i;
  EXPECT_FLOAT_EQ(entry->LayoutKernel.ViewportWidth, direct.Kernel.ViewportWidth);
  EXPECT_GE(entry->Height, direct.ContentHeight);
  EXPECT_TRUE(entry->ItemVisualBounds.isEmpty());
  EXPECT_FALSE(entry->HasLeadingCollapsibleMargin || entry->HasTrailingCollapsibleMargin);
}

TEST_F(SceneCacheTest, CachedKeyAnswersWithoutBuildingOrReordering)
{
  const QString html = Html(30);
  const QList<THtmlLayoutBlock> blocks = Blocks(html);
  const QString key = BuildImageSceneCacheKey(html, 400, false, 0, false);
  // A marker entry stands in for a real scene. The pointer comparison at the end shows that it was
  // neither rebuilt nor replaced.
  const THtmlSceneCacheEntryRef mine = Entry(1);
  StoreDocumentScene(key, mine, false);
  // A newer entry is needed to make a move visible: if the warm-up touched its key, the order
  // below would be reversed.
  StoreDocumentScene(QStringLiteral("newer"), Entry(2), false);
  TCountingQuery query;
  EXPECT_TRUE(WarmDocumentScene(html, blocks, {}, 400, false, std::ref(query)));
  EXPECT_LT(query.Calls, blocks.size()) << "no block was visited";
  EXPECT_EQ(DocumentSceneKeys(), (QStringList{key, QStringLiteral("newer")}));
  EXPECT_EQ(FindDocumentScene(key, false), mine);
}

TEST_F(SceneCacheTest, CancelStopsBeforeTheNextBlock)
{
  const QString html = Html(40);
  const QList<THtmlLayoutBlock> blocks = Blocks(html);
  // With one question or more per block, 40 blocks make sure that question 25 still falls inside
  // the build.
  ASSERT_GE(blocks.size(), 40);
  TCountingQuery full;
  // A full run first shows that the query is asked at least once per block; without that, the
  // limits on the cancelled runs would prove nothing.
  ASSERT_TRUE(WarmDocumentScene(html, blocks, {}, 400, false, std::ref(full)));
  EXPECT_GE(full.Calls, blocks.size()) << "asked before every block";
  ClearSceneCaches();

  for (const int at : {4, 10, 25}) {
    TCountingQuery query;
    query.TriggerAt = at;
    query.OnTrigger = [] { return true; };
    EXPECT_FALSE(WarmDocumentScene(html, blocks, {}, 400, false, std::ref(query))) << at;
    // After the answer "cancel" only the warm-up's own confirmation follows: no further block.
    EXPECT_LE(query.Calls, at + 1) << at;
    EXPECT_EQ(DocumentSceneCount(), 0) << at;
  }
}

TEST_F(SceneCacheTest, ImageArrivingDuringTheBuildDropsTheResult)
{
  const QString html = Html(10) + QStringLiteral("<img src=\"pic.png\">");
  const QList<THtmlLayoutBlock> blocks = Blocks(html);
  TCountingQuery query;
  query.TriggerAt = 6;
  query.OnTrigger = [] {
    // The size is registered under the image cache lock, in the middle of the build.
    std::scoped_lock lock(HtmlImageCacheLock());
    bool changed = false;
    RegisterImageNaturalSize(QStringLiteral("pic.png"), QSizeF(30, 20), changed);
    // The answer is "go on", so the refusal below comes from the changed image state and not from
    // a cancel: blocks built before this point didn't know the size.
    return false;
  };
  EXPECT_FALSE(WarmDocumentScene(html, blocks, ImageHint(QStringLiteral("pic.png")), 400, false, std::ref(query)));
  EXPECT_EQ(DocumentSceneCount(), 0);
  // With the size known from the start the scene is kept, under the image's revision.
  EXPECT_TRUE(WarmDocumentScene(html, blocks, ImageHint(QStringLiteral("pic.png")), 400, false, {}));
  EXPECT_EQ(DocumentSceneKeys(), QStringList{BuildImageSceneCacheKey(html, 400, false, 1, false)});
}

TEST_F(SceneCacheTest, PersistentImagesLoadBeforeTheSnapshot)
{
  const QString html = Html(3) + QStringLiteral("<img src=\"https://h/disk.png\">");
  const QList<THtmlLayoutBlock> blocks = Blocks(html);
  QList<bool> remoteFlags;
  // The loader finds the image on disk and registers its size, as the persistent cache does.
  SetSceneWarmImageLoader([&](const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemote) {
    remoteFlags << AAllowRemote;
    std::scoped_lock lock(HtmlImageCacheLock());
    bool changed = false;
    for (const THtmlBrowserPreloadHint& hint : AHints) RegisterImageNaturalSize(hint.Url, QSizeF(40, 30), changed);
  });
  const bool warmed = WarmDocumentScene(html, blocks, ImageHint(QStringLiteral("https://h/disk.png")), 400, true, {});
  // The loader is kept globally and refers to the local list, so it has to be removed before this
  // function ends.
  SetSceneWarmImageLoader(nullptr);
  EXPECT_TRUE(warmed);
  // A list with one entry also checks that the loader was called exactly once, with the caller's
  // permission for remote images passed on.
  EXPECT_EQ(remoteFlags, QList<bool>{true});
  EXPECT_EQ(DocumentSceneKeys(), QStringList{BuildImageSceneCacheKey(html, 400, true, 1, false)});
}

class TNullViewport final : public IHtmlSceneViewport {
public:
  // The answers are plain defaults; the test uses the object for its address, to recognise the
  // outer viewport after the warm-up.
  bool IsPaintingLayerBitmap() const override { return false; }
  QRectF PaintVisibleRect(float) const override { return {}; }
  bool AllowRemoteImages() const override { return false; }
  bool TryGetCachedBitmap(const QString&, QImage&) const override { return false; }
  void QueueImageLoad(const QString&, bool) const override {}
  float DocumentViewportWidth() const override { return 0; }
  bool FastLayoutPassActive() const override { return false; }
  const THtmlViewportImageState* ImageState() const override { return nullptr; }
  void DrawNestedHtml(QPainter&, const QRectF&, const QString&) const override {}
  float MeasureNestedHtmlHeight(const QString&, float) const override { return 0; }
  void CollectNestedSceneProbes(const QString&, const QRectF&, QList<THtmlSceneProbe>&, QList<THtmlSceneProbe>&,
                                int) const override
  {
  }
};

TEST_F(SceneCacheTest, FailuresAreContainedAndTheThreadContextRestored)
{
  struct TCase {
    const char* Name;
    std::function<bool()> Raise;  // run inside the build
    bool ExpectRaise;
    int LogLines;
  };
  // Ordinary exceptions end in a false result and one log line. A cancel exception that the
  // warm-up's own query didn't ask for belongs to an outer build, so it has to reach the caller
  // without being logged.
  const TCase cases[] = {
      {"LayoutFailureLoggedOnce", [] () -> bool { throw EInternalError(QStringLiteral("boom")); }, false, 1},
      {"StdFailureLogged", [] () -> bool { throw std::runtime_error("bad"); }, false, 1},
      {"ForeignAbortPassesOn",
       [] () -> bool { throw EHtmlSceneCancelled(QStringLiteral("HTML scene preparation cancelled.")); }, true, 0},
  };
  // The document brings its own style sheet, so styles left on the thread by the build would
  // differ from the outer ones checked below.
  const QString html = QStringLiteral("<style>p{color:red}</style>") + Html(10);
  const QList<THtmlLayoutBlock> blocks = Blocks(html);
  for (const TCase& c : cases) {
    QStringList lines;
    SetComponentLogHook(
        [&](const QString& ACategory, const QString& AText) {
          // Other code may log as well, so only the warm-up's lines are counted.
          if (AText.contains(QStringLiteral("warmup"))) lines << ACategory + u' ' + AText;
        },
        [] { return true; });
    TNullViewport viewport;
    THtmlImageNaturalSizes outerSizes;
    outerSizes.insert(QStringLiteral("outer.png"), {QSizeF(7, 9), 3});
    bool outerCancel = false;
    // The three scopes give the thread an outer context that the warm-up must replace and put
    // back, also when an exception leaves it. They refer to the locals above, which therefore have
    // to be declared first and outlive them.
    const THtmlNestingContextScope nesting(QStringLiteral("outer styles"), 321, &viewport);
    const THtmlThreadImageScope images(&outerSizes, true, 77, nullptr);
    const THtmlSceneCancelScope cancel([&] { return outerCancel; });

    TCountingQuery query;
    query.TriggerAt = 6;
    query.OnTrigger = c.Raise;
    if (c.ExpectRaise) {
      EXPECT_THROW(WarmDocumentScene(html, blocks, {}, 400, false, std::ref(query)), EHtmlSceneCancelled) << c.Name;
    } else {
      EXPECT_FALSE(WarmDocumentScene(html, blocks, {}, 400, false, std::ref(query))) << c.Name;
    }
    // Removed within the loop, since the hook refers to the list of this pass.
    SetComponentLogHook(nullptr, nullptr);

    EXPECT_EQ(lines.size(), c.LogLines) << c.Name;
    if (std::string(c.Name) == "LayoutFailureLoggedOnce" && !lines.isEmpty()) {
      EXPECT_EQ(lines.first(), QStringLiteral("MAILHTML background scene warmup failed: EInternalError: boom"));
    }
    EXPECT_EQ(DocumentSceneCount(), 0) << c.Name;
    EXPECT_EQ(ThreadEmbeddedStyles(), QStringLiteral("outer styles")) << c.Name;
    EXPECT_FLOAT_EQ(ThreadCssWidth(), 321) << c.Name;
    EXPECT_EQ(ThreadViewport(), &viewport) << c.Name;
    EXPECT_EQ(ThreadImageGeneration(), 77) << c.Name;
    // This name is known only to the outer size table, so finding it proves that the table is in
    // force again.
    QSizeF size;
    EXPECT_TRUE(TryGetImageNaturalSize(QStringLiteral("outer.png"), size)) << c.Name;
    EXPECT_EQ(size, QSizeF(7, 9)) << c.Name;
    EXPECT_NO_THROW(CheckSceneCancelled()) << c.Name;
    // Not throwing above could also mean that no query is set. Switching the outer flag and
    // expecting the exception rules that out.
    outerCancel = true;
    EXPECT_THROW(CheckSceneCancelled(), EHtmlSceneCancelled) << c.Name << ": the outer query is back";
  }
}

THtmlLayoutBlock Container(const QString& ANested)
{
  THtmlLayoutBlock b;
  b.Kind = mlbContainer;
  b.Opacity = 1;
  b.FontSize = 16;
  // The nested HTML is what sends the build through the shared nested scene cache.
  b.NestedHtml = ANested;
  return b;
}

TEST_F(SceneCacheTest, WarmupsAndABuilderShareTheNestedSceneCache)
{
  constexpr int kFragments = 12;
  QList<QString> fragments;
  for (int i = 0; i < kFragments; ++i)
    fragments << QStringLiteral("<table><tr><td>cell %1</td><td><p>more %1</p></td></tr></table>").arg(i);
  const auto warm = [&](int AOffset) {
    for (int i = 0; i < kFragments; ++i) {
      // The steps are chosen to make the threads meet: 5 and 12 share no factor, so i · 5 reaches
      // all twelve fragments in another order than i does, and the offset lets the two warm-ups
      // use the same fragments at different times.
      const QList<THtmlLayoutBlock> blocks{Container(fragments[(i + AOffset) % kFragments]),
                                           Container(fragments[(i * 5 + AOffset) % kFragments])};
      EXPECT_TRUE(WarmDocumentScene(QStringLiteral("doc %1 %2").arg(AOffset).arg(i), blocks, {}, 500, false, {}));
    }
  };
  std::vector<std::unique_ptr<QThread>> threads;
  threads.push_back(CreateSceneBuildThread([&] { warm(0); }));
  threads.push_back(CreateSceneBuildThread([&] { warm(7); }));
  threads.push_back(CreateSceneBuildThread([&] {
    for (int i = 0; i < kFragments * 2; ++i) {
      // i · 3 modulo 12 gives just 0, 3, 6 and 9, so this thread asks for the same four fragments
      // again and again while the others add theirs.
      const THtmlPaintScene scene = BuildPaintSceneFromBlocks({Container(fragments[(i * 3) % kFragments])}, 500);
      EXPECT_EQ(scene.Items.size(), 1);
      EXPECT_LE(NestedSceneCacheStats().TotalCost, kHtmlNestedSceneCacheMaxCost);
    }
  }));
  for (auto& t : threads) t->start();
  // All threads are joined before the statistics are read, and before the locals they use by
  // reference go away.
  for (auto& t : threads) t->wait();
  const THtmlNestedSceneCacheStats stats = NestedSceneCacheStats();
  EXPECT_GT(stats.Entries, 0);
  EXPECT_LE(stats.Entries, kHtmlNestedSceneCacheMaxEntries);
  // The running total must equal the sum over the entries; an insert or removal that missed its
  // update would leave them apart.
  EXPECT_EQ(NestedSceneCacheCostSum(), stats.TotalCost);
  QStringList order = NestedSceneCacheOrder();
  EXPECT_EQ(order.size(), stats.Entries);
  // removeDuplicates returns how many strings it removed, so 0 means that no key is listed twice.
  EXPECT_EQ(order.removeDuplicates(), 0);
  // The two warm-ups make 24 documents with different texts, below the limit of 32, so none is
  // pushed out.
  EXPECT_EQ(DocumentSceneCount(), 2 * kFragments);
  for (const QString& key : DocumentSceneKeys()) {
    const THtmlSceneCacheEntryRef entry = FindDocumentScene(key, false);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->Items.size(), 2) << qPrintable(key);
    EXPECT_GT(entry->Items[0].NestedVisualHeight, 0) << qPrintable(key);
  }
}

// ---- The warm-up thread ----

TEST_F(SceneCacheTest, WarmupThreadHasTheSceneStackAndAnswersOnTheReceiversThread)
{
  const QString html = Html(5);
  THtmlSceneWarmRequest request{html, Blocks(html), {}, 400, false, {}};
  // Created on the test's thread, so the queued answer is delivered there and needs that thread's
  // event loop.
  QObject receiver;
  Qt::HANDLE answeredOn = nullptr;
  int answers = 0;
  bool answer = false;
  THtmlSceneWarmup warmup;
  ASSERT_TRUE(warmup.Start(request, &receiver, [&](bool AResult) {
    answeredOn = QThread::currentThreadId();
    answer = AResult;
    ++answers;
  }));
  EXPECT_EQ(warmup.LastStackSize(), kHtmlSceneThreadStackSize);
  // Waits for the worker alone. The answer is an event still in the queue, which processEvents
  // delivers below.
  warmup.Wait();
  EXPECT_FALSE(warmup.Running());
  EXPECT_EQ(answers, 0) << "queued, not yet delivered";
  QCoreApplication::processEvents();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(answer);
  EXPECT_EQ(answeredOn, QThread::currentThreadId());
  EXPECT_TRUE(DocumentSceneCached(BuildImageSceneCacheKey(html, 400, false, 0, false)));
  // The thread is created but not started; its stack size is set beforehand, because a running
  // thread can't change it.
  EXPECT_EQ(CreateSceneBuildThread([] {})->stackSize(), 8u * 1024 * 1024);
}

TEST_F(SceneCacheTest, CancelledWarmupStopsWithinOneBlock)
{
  const QString html = Html(40);
  THtmlSceneWarmRequest request{html, Blocks(html), {}, 400, false, {}};
  THtmlSceneWarmup warmup;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0}, callsAtCancel{0};
  // Starts as true, so the false checked below must have come from the callback.
  std::atomic<bool> answer{true};
  // On its 8th question the worker pauses until the test has seen a second start refused, then
  // cancels the way the UI thread would.
  auto extra = [&] {
    // The counter passes 8 once, so the pause and the cancel happen a single time.
    if (++calls == 8) {
      released.wait();
      warmup.Cancel();
      callsAtCancel = calls.load();
    }
    return false;
  };
  // Without a receiver the answer doesn't go through an event loop: it has arrived when Wait
  // returns.
  ASSERT_TRUE(warmup.Start(request, nullptr, [&](bool AResult) { answer = AResult; }, extra));
  // The worker can't get past its 8th question before the release, so the first warm-up is
  // certainly still running here.
  EXPECT_FALSE(warmup.Start(request, nullptr, {}));
  release.set_value();
  warmup.Wait();
  EXPECT_FALSE(answer);
  EXPECT_EQ(DocumentSceneCount(), 0);
  // The next question (before the next block) stops the build; only the warm-up's own
  // confirmation follows it.
  EXPECT_LE(calls.load(), callsAtCancel.load() + 2);
  // Fewer questions than paragraphs: the build didn't run to its end.
  EXPECT_LT(calls.load(), 40);
}

TEST_F(SceneCacheTest, ManyWarmupsAndViewportStoresAtOnce)
{
  constexpr int kWorkers = 4, kDocsEach = 10;
  std::vector<QString> htmls;
  std::vector<QList<THtmlLayoutBlock>> blocks;
  // Both lists are filled before any thread starts and only read afterwards, so the workers need
  // no lock for them.
  for (int i = 0; i < kWorkers * kDocsEach; ++i) {
    htmls.push_back(Html(2, QStringLiteral("w%1").arg(i)));
    blocks.push_back(Blocks(htmls.back()));
  }
  std::atomic<int> cached{0};
  std::vector<std::unique_ptr<QThread>> threads;
  for (int w = 0; w < kWorkers; ++w)
    threads.push_back(CreateSceneBuildThread([&, w] {
      for (int d = 0; d < kDocsEach; ++d) {
        // Each worker has its own range of documents, for example 20 to 29 for worker 2.
        const int i = w * kDocsEach + d;
        // Counts successful warm-ups, not entries left: a scene may be pushed out or cleared right
        // after it was stored.
        if (WarmDocumentScene(htmls[i], blocks[i], {}, 400, false, {})) ++cached;
        // Every worker also warms a document the others warm, so equal keys race.
        WarmDocumentScene(htmls[0], blocks[0], {}, 400, false, {});
      }
    }));
  threads.push_back(CreateSceneBuildThread([&] {
    for (int i = 0; i < 200; ++i) {
      // 40 viewport keys and 40 documents compete for 32 places, so entries are pushed out all the
      // time. From i = 40 on the viewport keys repeat, which also exercises replacing.
      StoreDocumentScene(QStringLiteral("viewport-%1").arg(i % 40), Entry(float(i)), true);
      FindDocumentScene(QStringLiteral("viewport-%1").arg((i * 7) % 40), true);
      // Clears the cache halfway, while the workers may be storing.
      if (i == 100) ClearSceneCaches();
      const QStringList keys = DocumentSceneKeys();
      EXPECT_LE(keys.size(), kHtmlDocumentSceneCacheMax);
    }
  }));
  for (auto& t : threads) t->start();
  for (auto& t : threads) t->wait();
  EXPECT_EQ(cached.load(), kWorkers * kDocsEach);
  const QStringList keys = DocumentSceneKeys();
  // The list of keys and the count must agree after all the racing, and the last check shows that
  // no key is held twice.
  EXPECT_EQ(keys.size(), DocumentSceneCount());
  EXPECT_LE(keys.size(), kHtmlDocumentSceneCacheMax);
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

}  // namespace
