// Nested scenes: height estimates and content tests (named rows), resolution through the real
// builder, kernel and scene with the cache's alias and scene-key paths, the depth limit (the
// 41st level and deeper shows plain text) on a thread with the scene threads' 8 MiB stack, the
// re-entry guard (empty and uncached), the cache's LRU order and cost limit, two threads
// building and storing at once, the leading-margin collapse of containers, hostile nesting, and
// the fast first pass's scenes kept apart from the exact ones.
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QThread>

#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Captures the "MAILHTML" lines for the test's lifetime.
class TLogCapture {
public:
  // The hook captures this object's address, so the object has to stay in place while it is
  // installed. The tests keep it as a local variable declared before the calls whose lines they
  // count.
  TLogCapture()
  {
    SetComponentLogHook(
        [this](const QString&, const QString& AText) {
          std::scoped_lock lock(FLock);
          FLines << AText;
        },
        [] { return true; });
  }
  // Uninstalls the hook before the line list and mutex are destroyed, since the lambda would
  // otherwise write into a dead object. It sets null hooks and does not put back an earlier one,
  // so two captures must not overlap: the end of the inner one would silence the outer.
  ~TLogCapture() { SetComponentLogHook(nullptr, nullptr); }
  // Matches by prefix, so a short prefix covers a family of lines: "nested-" counts cache misses,
  // stores, depth-limit hits and guard hits together. Each comparison adds 0 or 1.
  int Count(const QString& APrefix) const
  {
    std::scoped_lock lock(FLock);
    int N = 0;
    for (const QString& L : FLines) N += L.startsWith(APrefix);
    return N;
  }
  // Starts a new counting window without touching the hook, so a test can check what a later
  // request logs by itself.
  void Clear()
  {
    std::scoped_lock lock(FLock);
    FLines.clear();
  }

private:
  // Lines may arrive from the scene threads as well as from the test's own thread, so access to
  // the list takes this mutex. It is mutable because the const Count locks it too.
  mutable std::mutex FLock;
  QStringList FLines;
};

// A viewport whose answers are constant except for the pass flag and the document width. Images
// are refused and the nested callbacks do nothing, so a non-zero height in a test that uses it
// cannot come from its MeasureNestedHtmlHeight, which returns 0.
class TFakeViewport final : public IHtmlSceneViewport {
public:
  // Tests flip this between calls on the same object, so the pass is the one thing that differs
  // between two otherwise equal requests.
  bool Fast = false;
  float Width = 0;
  bool IsPaintingLayerBitmap() const override { return false; }
  QRectF PaintVisibleRect(float) const override { return QRectF(0, 0, 1e6, 1e6); }
  bool AllowRemoteImages() const override { return false; }
  bool TryGetCachedBitmap(const QString&, QImage&) const override { return false; }
  void QueueImageLoad(const QString&, bool) const override {}
  float DocumentViewportWidth() const override { return Width; }
  bool FastLayoutPassActive() const override { return Fast; }
  const THtmlViewportImageState* ImageState() const override { return nullptr; }
  void DrawNestedHtml(QPainter&, const QRectF&, const QString&) const override {}
  float MeasureNestedHtmlHeight(const QString&, float) const override { return 0; }
  void CollectNestedSceneProbes(const QString&, const QRectF&, QList<THtmlSceneProbe>&, QList<THtmlSceneProbe>&,
                                int) const override
  {
  }
};

// Runs AWork on a thread with the stack every scene-building thread gets.
void RunOnSceneThread(const std::function<void()>& AWork)
{
  // The stack size has to be set before start(), because a running QThread keeps the stack it has.
  // wait() then blocks until the work is done, which lets callers capture their locals by
  // reference and read the results straight after the call.
  std::unique_ptr<QThread> T(QThread::create(AWork));
  T->setStackSize(kHtmlSceneThreadStackSize);
  T->start();
  T->wait();
}

// Alpha is in the first cell and Delta in the last, so finding both words in a scene shows that
// the text was kept from one end of the table to the other.
const QString kTable = QStringLiteral(
    "<table style=\"width:100%\"><tr><td>Alpha</td><td>Beta</td></tr><tr><td>Gamma</td><td>Delta</td></tr></table>");

// Looks at the entry's own items and does not descend into nested fragments, so a count of 1 means
// one such item at the top level of the scene.
int CountKind(const THtmlSceneCacheEntry& E, THtmlPaintItemKind K)
{
  int N = 0;
  for (const THtmlPaintItem& I : E.Items) N += I.Kind == K;
  return N;
}

// Text can sit on the item itself or in its layout tokens, so both are joined. The same words may
// then appear twice; use the result for "contains" checks, not for equality.
QString SceneText(const THtmlSceneCacheEntry& E)
{
  QString T;
  for (const THtmlPaintItem& I : E.Items) {
    T += I.Text;
    for (const THtmlTextLayoutToken& K : I.TextTokens) T += K.Text;
  }
  return T;
}

// The nested scene cache outlives a single test, and these tests compare absolute entry counts. It
// is therefore emptied on both sides of each test. Tests here that do not use this fixture but
// read the cache call ClearSceneCaches themselves.
class NestedSceneTest : public testing::Test {
protected:
  void SetUp() override { ClearSceneCaches(); }
  void TearDown() override { ClearSceneCaches(); }
};

// ---- Estimates and content tests ----

struct TEstimateCase {
  const char* Name;
  // Null means that the test body generates the markup from the case's name.
  const char* Html;
  float Width;
  float Expected;
};
// The expected values hang together. For 30 rows, 624 is 24 times 26, a width of 100 brings it
// down to 4 times 100, and a width of 10 would give 40 but is raised to 96. From three to five
// images the first term grows by 22 per image (66 to 110), while the second stays at 162, or 3
// times 54.
const TEstimateCase kEstimates[] = {
    {"Blank", "  \n ", 800, 0},
    {"OneParagraph", "<p>x</p>", 800, 48},
    {"ThirtyRowsCappedAt24", nullptr, 800, 624},
    {"ThirtyRowsLimitedByWidth", nullptr, 100, 400},
    {"ThirtyRowsAtLeast96", nullptr, 10, 96},
    {"OneImage", "<img src=a.png>", 800, 102},
    {"ThreeImages", "<img><img><img>", 800, 66 + 162},
    {"FiveImagesAddOnlyThree", "<img><img><img><img><img>", 800, 110 + 162},
    {"ExplicitHeight", "<div style=\"height:.5em\">x</div>", 800, 120},
    {"ManyBlocksCappedAt420", nullptr, 2000, 420},
};

class NestedEstimateTest : public testing::TestWithParam<TEstimateCase> {};

TEST_P(NestedEstimateTest, FromTagCounts)
{
  const TEstimateCase& C = GetParam();
  QString Html = C.Html ? QString::fromUtf8(C.Html) : QString();
  // The name prefix selects the generated markup: "ThirtyRows" cases get a table of 30 rows, and
  // other cases without HTML get 40 pairs of a paragraph and a div. Renaming a row case would
  // therefore change its input, not just its label.
  if (!C.Html && QByteArray(C.Name).startsWith("ThirtyRows")) {
    Html = QStringLiteral("<table>");
    for (int I = 0; I < 30; ++I) Html += QStringLiteral("<tr><td>r</td></tr>");
    Html += QStringLiteral("</table>");
  } else if (!C.Html) {
    for (int I = 0; I < 40; ++I) Html += QStringLiteral("<p>a</p><div>b</div>");
  }
  EXPECT_FLOAT_EQ(EstimateNestedHtmlHeight(Html, C.Width), C.Expected);
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Scene, NestedEstimateTest, testing::ValuesIn(kEstimates),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TBoolCase {
  const char* Name;
  const char* Html;
  bool Expected;
};
// The cases mark the edges of the match: "height" inside "line-height" must not count, nor must a
// zero value. A fraction without a leading digit, an upper-case attribute in single quotes and
// line breaks around the colon must.
const TBoolCase kExplicitHeights[] = {
    {"LineHeightIsNot", "<p style=\"line-height:20px\">x</p>", false},
    {"ZeroAttributeIsNot", "<td height=\"0\">x</td>", false},
    {"HalfEmDeclaration", "<div style=\"height: .5em\">x</div>", true},
    {"Attribute", "<td HEIGHT='40'>x</td>", true},
    {"DeclarationAcrossLines", "<div style=\"\nheight\n:\n3px\">x</div>", true},
    {"ZeroDeclarationIsNot", "<div style=\"height:0\">x</div>", false},
    {"Blank", "", false},
};
class NestedExplicitHeightTest : public testing::TestWithParam<TBoolCase> {};
TEST_P(NestedExplicitHeightTest, Detects)
{
  const QString Html = QString::fromUtf8(GetParam().Html);
  EXPECT_EQ(HasExplicitHeightHtml(Html), GetParam().Expected);
  // Asks again with the same string, so an answer that was remembered wrongly fails here even
  // though the first one was right.
  EXPECT_EQ(HasExplicitHeightHtml(Html), GetParam().Expected) << "cached answer";
}
INSTANTIATE_TEST_SUITE_P(Scene, NestedExplicitHeightTest, testing::ValuesIn(kExplicitHeights),
                         [](const auto& I) { return std::string(I.param.Name); });

// Three spellings of a no-break space count as blank: the entity, the raw character, and the
// entity escaped a second time. The words of a title or a script do not make a fragment
// meaningful, while a rule or an image does so without any text.
const TBoolCase kMeaningful[] = {
    {"StyleCommentAndNoBreakSpaces", "<style>p{color:red}</style><!-- note -->&nbsp;\u00a0 <p>&amp;nbsp;</p>", false},
    {"HeadOnly", "<head><title>Title</title><meta charset=utf-8></head>", false},
    {"HorizontalRule", "<div><hr></div>", true},
    {"Image", "<span><img src=x.png></span>", true},
    {"Text", "<table><tr><td> Hello </td></tr></table>", true},
    {"ScriptOnly", "<script>document.write('x')</script>", false},
    {"Blank", "   ", false},
};
class NestedMeaningfulTest : public testing::TestWithParam<TBoolCase> {};
TEST_P(NestedMeaningfulTest, Detects)
{
  const QString Html = QString::fromUtf8(GetParam().Html);
  EXPECT_EQ(IsMeaningfulHtml(Html), GetParam().Expected);
  EXPECT_EQ(IsMeaningfulHtml(Html), GetParam().Expected) << "cached answer";
}
INSTANTIATE_TEST_SUITE_P(Scene, NestedMeaningfulTest, testing::ValuesIn(kMeaningful),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(NestedHeight, FastPassEstimatesAndFullPassMeasures)
{
  ClearSceneCaches();
  TFakeViewport V;
  V.Width = 800;
  V.Fast = true;
  const QString Html = QStringLiteral("<p>One paragraph of text.</p>");
  // The same 48 that the estimate table expects for one paragraph, which shows that the number
  // comes from the tags and not from a layout.
  EXPECT_FLOAT_EQ(MeasureNestedHtmlHeightFor(Html, 600, &V), 48);
  EXPECT_EQ(NestedSceneCacheStats().Entries, 0) << "the fast pass builds nothing";
  V.Fast = false;
  const float H = MeasureNestedHtmlHeightFor(Html, 600, &V);
  EXPECT_GT(H, 10);
  // The measured height has to be the height of the scene that will be painted at this width. If
  // the two differed, the space reserved for a fragment would not fit its content.
  EXPECT_FLOAT_EQ(H, ResolveNestedScene(Html, 600, &V).Height);
  EXPECT_EQ(ThreadViewport(), nullptr) << "the nesting context is restored";
  EXPECT_FLOAT_EQ(MeasureNestedHtmlHeightFor(QStringLiteral(" "), 600, nullptr), 0);
  ClearSceneCaches();
}

// ---- Resolution ----

TEST_F(NestedSceneTest, BlankFragmentTouchesNothing)
{
  const THtmlSceneCacheEntry E = ResolveNestedScene(QStringLiteral(" \t\n"), 400, nullptr);
  EXPECT_TRUE(E.Items.isEmpty());
  EXPECT_EQ(E.Height, 0);
  EXPECT_EQ(NestedSceneCacheStats().Entries, 0);
  // Each nested build raises this thread's depth and must lower it again on every way out, the
  // early return for blank input included. A leaked level would bring later fragments on the
  // thread closer to the depth limit.
  EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), 0);
}

TEST_F(NestedSceneTest, BuildsWithTheDocumentPipelineAndCachesPerWidth)
{
  TLogCapture Log;
  const THtmlSceneCacheEntry A = ResolveNestedScene(kTable, 400, nullptr);
  ASSERT_FALSE(A.Items.isEmpty());
  EXPECT_EQ(CountKind(A, mpiTableGroup), 1);
  // The bounds list runs parallel to the items, one entry for each index, so code that drops or
  // adds an item has to change both.
  EXPECT_EQ(A.ItemVisualBounds.size(), A.Items.size());
  EXPECT_GT(A.Height, 0);
  // The returned entry carries the finished items but none of the layout kernel's fragments.
  EXPECT_TRUE(A.LayoutKernel.Fragments.empty());
  EXPECT_EQ(Log.Count(QStringLiteral("nested-cache miss")), 1);
  EXPECT_EQ(Log.Count(QStringLiteral("nested-cache store")), 1);
  EXPECT_EQ(NestedSceneCacheStats().Entries, 1);

  // The same request again: through the source alias, before any preparation, silently.
  Log.Clear();
  const THtmlSceneCacheEntry B = ResolveNestedScene(kTable, 400, nullptr);
  EXPECT_EQ(B.Items.size(), A.Items.size());
  EXPECT_EQ(B.Height, A.Height);
  EXPECT_EQ(Log.Count(QStringLiteral("nested-")), 0);

  // Another width is another entry.
  const THtmlSceneCacheEntry C = ResolveNestedScene(kTable, 250, nullptr);
  EXPECT_FALSE(C.Items.isEmpty());
  EXPECT_EQ(NestedSceneCacheStats().Entries, 2);
  // Compares the total reported by the stats with the separately queried sum of costs, so a store
  // that updates one but not the other is caught.
  EXPECT_EQ(NestedSceneCacheCostSum(), NestedSceneCacheStats().TotalCost);
  EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), 0);
}

// A scene built inside a fast first pass holds estimates: neither its key nor its source alias
// may serve the exact pass, nor the exact entry a fast pass.
TEST_F(NestedSceneTest, FastPassScenesAreKeptApartFromExactOnes)
{
  TFakeViewport V;
  V.Width = 800;
  V.Fast = true;
  ResolveNestedScene(kTable, 400, &V);
  // This entry has to exist before the exact pass runs; without it, the miss expected below would
  // prove nothing about keeping the passes apart.
  ASSERT_EQ(NestedSceneCacheStats().Entries, 1);
  V.Fast = false;
  TLogCapture Log;
  ResolveNestedScene(kTable, 400, &V);
  EXPECT_EQ(Log.Count(QStringLiteral("nested-cache miss")), 1);
  EXPECT_EQ(NestedSceneCacheStats().Entries, 2);
  const QStringList Order = NestedSceneCacheOrder();
  ASSERT_EQ(Order.size(), 2);
  EXPECT_NE(Order[0], Order[1]);
  // Both entries exist now, so from here on each pass must hit. A miss would mean that one pass
  // had replaced or hidden the other's entry.
  Log.Clear();
  V.Fast = true;
  ResolveNestedScene(kTable, 400, &V);
  V.Fast = false;
  ResolveNestedScene(kTable, 400, &V);
  EXPECT_EQ(Log.Count(QStringLiteral("nested-cache miss")), 0) << "each pass finds its own entry";
  EXPECT_EQ(NestedSceneCacheStats().Entries, 2);
}

TEST_F(NestedSceneTest, SameItemsAsTheDocumentPipeline)
{
  // No reduced layout: the nested scene of a fragment is the scene of it as a document.
  const QString Html = QStringLiteral(
      "<div style=\"font:16px/20px 'Liberation Sans'\"><p style=\"margin:0 0 10px\">Lead text that wraps at this width "
      "once or twice.</p><div style=\"height:30px;background:#ccc;margin:0 40px\"></div><p>After.</p></div>");
  const THtmlPaintScene Document = BuildHtmlPaintScene(Html, 320);
  const THtmlSceneCacheEntry Nested = ResolveNestedScene(Html, 320, nullptr);
  // Stops the test when the counts differ, because the loop below indexes both lists with the same
  // number.
  ASSERT_EQ(Nested.Items.size(), Document.Items.size());
  for (qsizetype I = 0; I < Nested.Items.size(); ++I) {
    EXPECT_EQ(Nested.Items[I].Kind, Document.Items[I].Kind) << I;
    EXPECT_EQ(Nested.Items[I].Rect, Document.Items[I].Rect) << I;
  }
  EXPECT_FLOAT_EQ(Nested.Height, Document.ContentHeight);
}

TEST_F(NestedSceneTest, NarrowWidthsAreRaised)
{
  // -5 and 1 must end up under one key. The raise therefore has to happen before the key is
  // formed; otherwise the same layout would be stored twice.
  const THtmlSceneCacheEntry A = ResolveNestedScene(QStringLiteral("<p>x</p>"), -5, nullptr);
  const THtmlSceneCacheEntry B = ResolveNestedScene(QStringLiteral("<p>x</p>"), 1, nullptr);
  EXPECT_EQ(NestedSceneCacheStats().Entries, 1) << "widths below 1 are 1";
  EXPECT_EQ(A.Height, B.Height);
  // A narrow cell's own width is kept: its content is laid out as narrow as the cell.
  ResolveNestedScene(QStringLiteral("<p>x</p>"), 14, nullptr);
  EXPECT_EQ(NestedSceneCacheStats().Entries, 2) << "a 14 px width is a width of its own";
}

// Level N: N - 1 nested builds already run on the thread.
struct TDepthCase {
  const char* Name;
  int Level;
  bool LaidOut;
};
// The cases sit on both sides of the boundary. Level 40 starts with 39 scopes open and is still
// laid out; level 41 starts with 40 open and is not.
const TDepthCase kDepths[] = {
    {"Level39", 39, true},
    {"Level40", 40, true},
    {"Level41", 41, false},
    {"Level45", 45, false},
};
class NestedDepthTest : public testing::TestWithParam<TDepthCase> {};

TEST_P(NestedDepthTest, DeepLevelsShowPlainText)
{
  ClearSceneCaches();
  const TDepthCase& C = GetParam();
  TLogCapture Log;
  THtmlSceneCacheEntry E;
  int DepthAfter = -1;
  // The depth is counted per thread, so the outer scopes must be opened on the same thread that
  // resolves the fragment. The vector holds pointers, so its growth moves those and leaves the
  // scopes themselves in place.
  RunOnSceneThread([&] {
    std::vector<std::unique_ptr<THtmlNestedDepthScope>> Outer;
    for (int I = 1; I < C.Level; ++I) Outer.push_back(std::make_unique<THtmlNestedDepthScope>(hndkSceneBuild));
    E = ResolveNestedScene(kTable, 500, nullptr);
    // Read while the outer scopes are still open, so the expected value is Level - 1 and not 0:
    // for level 41 it is 40.
    DepthAfter = ThreadNestedDepth(hndkSceneBuild);
  });
  EXPECT_EQ(DepthAfter, C.Level - 1);
  ASSERT_FALSE(E.Items.isEmpty());
  EXPECT_EQ(CountKind(E, mpiTableGroup), C.LaidOut ? 1 : 0);
  // The logged depth is the number of builds already open, 40 for level 41. The space at the end
  // of the prefix makes the number match as a whole, so that depth=4 could not pass for depth=40.
  EXPECT_EQ(Log.Count(QStringLiteral("nested-scene depth limit hit depth=%1 ").arg(C.Level - 1)), C.LaidOut ? 0 : 1);
  if (!C.LaidOut) {
    const QString T = SceneText(E);
    EXPECT_TRUE(T.contains(QLatin1String("Alpha")) && T.contains(QLatin1String("Delta"))) << T.toStdString();
  }
  ClearSceneCaches();
}
INSTANTIATE_TEST_SUITE_P(Scene, NestedDepthTest, testing::ValuesIn(kDepths),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(NestedSceneTest, FragmentInsideItselfIsEmptyAndUncached)
{
  TLogCapture Log;
  // An aside: a div around a table would be a container of its own, a second nested fragment.
  const QString Html = QStringLiteral("<aside><p>Self</p>") + kTable + QStringLiteral("</aside>");
  // The guard's key is taken from the prepared HTML, not from the source. A guard entered with the
  // key of the raw string would not match the one that the resolver checks, and the fragment would
  // simply be built.
  const QString P = PrepareNestedHtmlWithEmbeddedStyles(Html);
  {
    // The fragment is being built further up this thread.
    const THtmlNestedGuard Outer(hngkScene, HtmlContentKey(P));
    const THtmlSceneCacheEntry E = ResolveNestedScene(Html, 300, nullptr);
    EXPECT_TRUE(E.Items.isEmpty());
    EXPECT_EQ(E.Height, 0);
    EXPECT_EQ(Log.Count(QStringLiteral("nested-scene reentrant guard hit depth=0 ")), 1);
    // The empty result must not be stored. It is right only while the outer build is running; from
    // the cache it would later blank the fragment everywhere.
    EXPECT_EQ(NestedSceneCacheStats().Entries, 0);
    // The refused inner request must not remove a key that it did not enter itself. If it did, a
    // third level of the same fragment would get past the guard.
    EXPECT_TRUE(IsNestedSceneActive(HtmlContentKey(P))) << "the outer build's key stays entered";
    // Its intrinsic widths while it measures itself.
    const THtmlNestedGuard Measuring(hngkIntrinsic, NestedIntrinsicBaseKey(Html, NestedIntrinsicCssWidth()));
    float Min = 0, Pref = 0;
    ExtractNestedHtmlIntrinsicWidths(Html, Min, Pref);
    EXPECT_EQ(Min, 48);
    EXPECT_EQ(Pref, 80);
  }
  EXPECT_FALSE(IsNestedSceneActive(HtmlContentKey(P)));
  EXPECT_FALSE(ResolveNestedScene(Html, 300, nullptr).Items.isEmpty()) << "the next request builds";
  EXPECT_EQ(NestedSceneCacheStats().Entries, 1);
}

// ---- Cache ----

THtmlSceneCacheEntry Synthetic(int AItems)
{
  // The item count is what matters to the cache here, since it enters the cost and the item limit.
  // The items themselves stay default-constructed.
  THtmlSceneCacheEntry E;
  E.Items.resize(AItems);
  E.Height = float(AItems);
  return E;
}

TEST_F(NestedSceneTest, LruOrderAndEntryLimit)
{
  const QString Html = QStringLiteral("<p>x</p>");
  for (int I = 0; I < kHtmlNestedSceneCacheMaxEntries; ++I)
    StoreNestedScene(QStringLiteral("k%1").arg(I), QString(), Html, Synthetic(1), 100, 100, nullptr);
  EXPECT_EQ(NestedSceneCacheStats().Entries, kHtmlNestedSceneCacheMaxEntries);
  THtmlSceneCacheEntry E;
  // This hit does two things: it moves k0 to the newest place and ties the alias src0 to it. The
  // alias lookup near the end of the test depends on this call, because the stores pass an empty
  // alias.
  ASSERT_TRUE(TryGetNestedScene(QStringLiteral("k0"), QStringLiteral("src0"), Html, 100, E));  // k0 is now newest
  // The seven items tell the two entries apart: a size of 1 in the next lookup proves that the
  // first entry was kept and not overwritten.
  StoreNestedScene(QStringLiteral("k0"), QString(), Html, Synthetic(7), 100, 100, nullptr);   // present: skipped
  ASSERT_TRUE(TryGetNestedScene(QStringLiteral("k0"), QString(), Html, 100, E));
  EXPECT_EQ(E.Items.size(), 1);
  StoreNestedScene(QStringLiteral("new"), QString(), Html, Synthetic(1), 100, 100, nullptr);
  EXPECT_EQ(NestedSceneCacheStats().Entries, kHtmlNestedSceneCacheMaxEntries);
  EXPECT_TRUE(NestedSceneCacheContains(QStringLiteral("k0")));
  EXPECT_FALSE(NestedSceneCacheContains(QStringLiteral("k1"))) << "the least recently used goes";
  EXPECT_TRUE(NestedSceneCacheContains(QStringLiteral("k2")));
  // The list runs from the oldest use to the newest. After k0 was touched, k1 evicted and "new"
  // stored, it reads k2, k3 and so on, then k0, then "new".
  const QStringList Order = NestedSceneCacheOrder();
  EXPECT_EQ(Order.front(), QStringLiteral("k2"));
  EXPECT_EQ(Order.back(), QStringLiteral("new"));
  EXPECT_EQ(Order[Order.size() - 2], QStringLiteral("k0"));
  // The alias of k0 serves it; once k0 is gone the alias fails and the request must build.
  ASSERT_TRUE(TryGetNestedSceneBySource(QStringLiteral("src0"), E));
  ClearSceneCaches();
  EXPECT_FALSE(TryGetNestedSceneBySource(QStringLiteral("src0"), E));
  EXPECT_EQ(NestedSceneCacheStats().Entries, 0);
  EXPECT_EQ(NestedSceneCacheStats().TotalCost, 0);
}

TEST_F(NestedSceneTest, CostLimitAndUncachedEntries)
{
  // Exactly the longest HTML that is still stored; one character more is refused further down.
  const QString Big(kHtmlCellHtmlMaxChars, QLatin1Char('a'));
  const THtmlSceneCacheEntry One = Synthetic(1);
  // One item adds 512 and each character 2. An entry with neither still costs 1, so no entry is
  // free.
  EXPECT_EQ(NestedSceneCost(Big, One), 512 + 2 * kHtmlCellHtmlMaxChars);
  EXPECT_EQ(NestedSceneCost(QString(), THtmlSceneCacheEntry()), 1);
  const int32_t Cost = NestedSceneCost(Big, One);
  // The division rounds down, so this many entries fit and one more goes over the limit. That one
  // must push out big0 and nothing else, which is why big1 is checked as well.
  const int Fit = int(kHtmlNestedSceneCacheMaxCost / Cost);
  for (int I = 0; I < Fit; ++I) StoreNestedScene(QStringLiteral("big%1").arg(I), QString(), Big, One, 100, 100, nullptr);
  EXPECT_EQ(NestedSceneCacheStats().Entries, Fit);
  StoreNestedScene(QStringLiteral("over"), QString(), Big, One, 100, 100, nullptr);
  EXPECT_LE(NestedSceneCacheStats().TotalCost, kHtmlNestedSceneCacheMaxCost);
  EXPECT_FALSE(NestedSceneCacheContains(QStringLiteral("big0")));
  EXPECT_TRUE(NestedSceneCacheContains(QStringLiteral("big1")));
  EXPECT_TRUE(NestedSceneCacheContains(QStringLiteral("over")));
  EXPECT_EQ(NestedSceneCacheCostSum(), NestedSceneCacheStats().TotalCost);

  // Too many items, too long or blank HTML: never stored.
  StoreNestedScene(QStringLiteral("items"), QString(), QStringLiteral("<p>x</p>"), Synthetic(5000), 100, 100, nullptr);
  StoreNestedScene(QStringLiteral("long"), QString(), Big + QLatin1Char('b'), One, 100, 100, nullptr);
  StoreNestedScene(QStringLiteral("blank"), QString(), QStringLiteral("  "), One, 100, 100, nullptr);
  for (const char* K : {"items", "long", "blank"}) EXPECT_FALSE(NestedSceneCacheContains(QString::fromLatin1(K))) << K;
}

TEST_F(NestedSceneTest, TwoThreadsBuildAndStoreAtOnce)
{
  const QString Big(kHtmlCellHtmlMaxChars / 2, QLatin1Char('z'));
  const auto Work = [&](int AThread) {
    for (int I = 0; I < 40; ++I) {
      // The same fragments on both threads (the second store is skipped) and fragments of their own.
      const float W = float(200 + 20 * (I % 6));
      const THtmlSceneCacheEntry E = ResolveNestedScene(kTable, W, nullptr);
      EXPECT_EQ(CountKind(E, mpiTableGroup), 1);
      ResolveNestedScene(QStringLiteral("<p>thread %1 item %2</p>").arg(AThread).arg(I), 300, nullptr);
      StoreNestedScene(QStringLiteral("t%1-%2").arg(AThread).arg(I), QString(), Big, Synthetic(3), 100, 100, nullptr);
      // Checked in the middle of the work and not just at the end: the limit has to hold whenever
      // another thread can look at the cache.
      EXPECT_LE(NestedSceneCacheStats().TotalCost, kHtmlNestedSceneCacheMaxCost);
    }
  };
  // Font lookup starts up once on this thread, so the threads only share the scene code.
  MeasureTextWidthForViewer(QStringLiteral("warm"), 16, 0, QString(), 0);
  // Plain threads (the default 8 MiB stack here): Qt's own thread bookkeeping is invisible to
  // the thread sanitizer and would report the join as a race.
  std::thread A(Work, 1), B(Work, 2);
  A.join();
  B.join();
  const THtmlNestedSceneCacheStats S = NestedSceneCacheStats();
  EXPECT_LE(S.TotalCost, kHtmlNestedSceneCacheMaxCost);
  EXPECT_EQ(NestedSceneCacheCostSum(), S.TotalCost);
  EXPECT_EQ(NestedSceneCacheOrder().size(), S.Entries);
  // removeDuplicates returns how many strings it took out, so 0 means that each key is listed
  // once, even though both threads stored the same fragments.
  EXPECT_EQ(NestedSceneCacheOrder().removeDuplicates(), 0);
  // The big entries pushed the oldest out: the newest of each thread is there, and the first
  // stored of all is gone (which thread stored first is up to the scheduler).
  EXPECT_TRUE(NestedSceneCacheContains(QStringLiteral("t1-39")));
  EXPECT_TRUE(NestedSceneCacheContains(QStringLiteral("t2-39")));
  EXPECT_FALSE(NestedSceneCacheContains(QStringLiteral("t1-0")) && NestedSceneCacheContains(QStringLiteral("t2-0")));
}

// ---- Containers ----

THtmlLayoutBlock Container(const QString& ANested)
{
  // Opacity and font size are set by hand because these blocks do not come from the builder, which
  // would otherwise fill in such values.
  THtmlLayoutBlock B;
  B.Kind = mlbContainer;
  B.Opacity = 1;
  B.FontSize = 16;
  B.NestedHtml = ANested;
  return B;
}

TEST_F(NestedSceneTest, ContainerTakesItsNestedSceneAndCollapsesItsLeadingMargin)
{
  const QString Nested = QStringLiteral("<p style=\"margin:20px 0\">Inside the container.</p>");
  const THtmlPaintScene Plain = BuildPaintSceneFromBlocks({Container(Nested)}, 600);
  ASSERT_EQ(Plain.Items.size(), 1);
  const THtmlPaintItem& I = Plain.Items[0];
  EXPECT_EQ(I.Kind, mpiContainer);
  // The scene is looked up with the HTML built from the block, not with the bare fragment, and at
  // the same width of 600, so that it is the one the container itself used.
  const THtmlSceneCacheEntry S = ResolveNestedScene(BuildBlockNestedHtml(Container(Nested)), 600, nullptr);
  ASSERT_TRUE(S.HasLeadingCollapsibleMargin);
  // The content is shifted up by the margin that collapses: a leading margin of 20 gives an offset
  // of -20.
  EXPECT_FLOAT_EQ(I.NestedContentOffsetY, -S.LeadingCollapsibleMargin);
  EXPECT_GT(I.NestedVisualHeight, 0);
  EXPECT_GE(Plain.ContentHeight, I.NestedVisualHeight);

  THtmlLayoutBlock Padded = Container(Nested);
  Padded.PaddingTop = 5;
  const THtmlPaintScene P = BuildPaintSceneFromBlocks({Padded}, 600);
  ASSERT_EQ(P.Items.size(), 1);
  EXPECT_EQ(P.Items[0].NestedContentOffsetY, 0) << "top padding keeps the margins apart";
  EXPECT_GT(P.Items[0].NestedVisualHeight, I.NestedVisualHeight);
}

TEST_F(NestedSceneTest, ContentBottomStopsBelowTheDepthLimit)
{
  THtmlPaintItem Box;
  Box.Kind = mpiContainer;
  Box.Rect = QRectF(0, 10, 100, 20);
  // Without nested HTML the box's own rectangle counts: offset 5 + top 10 + height 20 = 35. One
  // level past the limit the same box yields 0, which ends the descent.
  EXPECT_FLOAT_EQ(NestedContentBottom({Box}, nullptr, QPointF(0, 5), 0), 35);
  EXPECT_FLOAT_EQ(NestedContentBottom({Box}, nullptr, QPointF(0, 5), kHtmlNestedSceneDepthLimit + 1), 0);
  Box.NestedHtml = QStringLiteral("<p>x</p>");
  Box.NestedVisualHeight = 100;
  Box.PaddingTop = 4;
  Box.PaddingBottom = 6;
  // With nested HTML the measured height of 100 replaces the rectangle's 20, and both paddings are
  // added: 10 + 4 + 100 + 6 + 3 = 123, more than the 50 passed in. The hidden box below adds
  // nothing, so the 50 stays.
  EXPECT_FLOAT_EQ(ExtendContentHeight(50, {Box}, nullptr, 3), 10 + 4 + 100 + 6 + 3);
  Box.VisibilityHidden = true;
  EXPECT_FLOAT_EQ(ExtendContentHeight(50, {Box}, nullptr, 3), 50);
}

// ---- Hostile ----

TEST_F(NestedSceneTest, HostileNestingStaysBounded)
{
  // 10^4 containers, each one level deeper, as a nested fragment of a container.
  QString Deep;
  for (int I = 0; I < 10000; ++I) Deep += QStringLiteral("<div style=\"padding-left:1px\">");
  Deep += QStringLiteral("deep");
  for (int I = 0; I < 10000; ++I) Deep += QStringLiteral("</div>");
  RunOnSceneThread([&] {
    // Two equal containers make the second one ask for the same fragment again, so the work must
    // stay bounded on a repeat too.
    const THtmlPaintScene S = BuildPaintSceneFromBlocks({Container(Deep), Container(Deep)}, 800);
    EXPECT_EQ(S.Items.size(), 2);
    EXPECT_TRUE(std::isfinite(S.ContentHeight));
    EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), 0);
  });
  EXPECT_LE(NestedSceneCacheStats().Entries, 1);

  // A fragment that refers to itself at every level of a nesting already 40 deep.
  const QString Self = QStringLiteral("<div>self<div>self</div></div>");
  RunOnSceneThread([&] {
    std::vector<std::unique_ptr<THtmlNestedDepthScope>> Outer;
    // Opens 39 scopes, one fewer than the limit. The next level would still be laid out, so the
    // height of 0 below is due to the guard and not to the depth limit.
    for (int I = 1; I < kHtmlNestedSceneDepthLimit; ++I)
      Outer.push_back(std::make_unique<THtmlNestedDepthScope>(hndkSceneBuild));
    // The key has to come from the HTML that the container will really resolve: first built from
    // the block, then prepared. The plain Self string would give another key and the guard would
    // not be hit.
    const QString H = BuildBlockNestedHtml(Container(Self));
    const THtmlNestedGuard Guard(hngkScene, HtmlContentKey(PrepareNestedHtmlWithEmbeddedStyles(H)));
    const THtmlPaintScene S = BuildPaintSceneFromBlocks({Container(Self)}, 800, nullptr, false);
    ASSERT_EQ(S.Items.size(), 1);
    EXPECT_EQ(S.Items[0].NestedVisualHeight, 0);
    EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), kHtmlNestedSceneDepthLimit - 1);
  });
}

}  // namespace
