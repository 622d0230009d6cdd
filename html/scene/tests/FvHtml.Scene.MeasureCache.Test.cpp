// The shared measure table (first value wins, oldest inserted out past 32 MiB of keys, also under
// concurrent use), nested source aliases, the per-thread nesting context, and the guards that
// stop nested HTML which refers to itself.

#include "html/scene/FvHtml.Scene.MeasureCache.h"

#include "html/scene/FvHtml.Scene.Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class MeasureCache : public testing::Test {
protected:
  void SetUp() override { ResetMeasureCacheForTests(); }
  void TearDown() override { ResetMeasureCacheForTests(); }
};

// Keys of one length: the table holds kKeys of them.
QString Key(int AThread, int AIndex) { return QStringLiteral("k%1|%2").arg(AThread).arg(AIndex, 8, 10, QChar(u'0')); }
const int64_t kKeyCost = SharedMeasureKeyCost(Key(0, 0));
const int kKeys = int(kHtmlMeasureCacheMaxBytes / kKeyCost);

TEST_F(MeasureCache, FirstValueWinsAndOldestInsertedLeaves)
{
  const QString first = Key(9, 0);
  StoreSharedMeasureValue(first, 5);
  StoreSharedMeasureValue(first, 7);
  float v = 0;
  ASSERT_TRUE(SharedTextMeasureCache().TryGetValue(first, v));
  EXPECT_EQ(v, 5.0f);
  for (int i = 1; i < kKeys; ++i) {
    StoreSharedMeasureValue(Key(0, i), float(i));
    if (i == 2) {
      EXPECT_TRUE(TryGetSharedMeasureValue(first, v));  // a lookup refreshes nothing
    }
  }
  EXPECT_EQ(SharedMeasureValueCount(), kKeys);
  EXPECT_EQ(SharedMeasureValueBytes(), kKeys * kKeyCost);
  SharedTextMeasureCache().StoreValue(Key(0, kKeys), 1);  // one key past the bound
  EXPECT_EQ(SharedMeasureValueCount(), kKeys);
  EXPECT_LE(SharedMeasureValueBytes(), kHtmlMeasureCacheMaxBytes);
  EXPECT_FALSE(TryGetSharedMeasureValue(first, v));
  ASSERT_TRUE(TryGetSharedMeasureValue(Key(0, 1), v));
  EXPECT_EQ(v, 1.0f);
}

TEST_F(MeasureCache, LongKeysLeaveByWhatTheyHold)
{
  // Keys of 64 KiB characters: far fewer fit, and each one stored pushes out what it needs.
  const auto Long = [](int AIndex) { return QString(65536, u'x') + QStringLiteral("%1").arg(AIndex, 4, 10, QChar(u'0')); };
  const int fit = int(kHtmlMeasureCacheMaxBytes / SharedMeasureKeyCost(Long(0)));
  ASSERT_GT(fit, 8);
  for (int i = 0; i <= fit; ++i) StoreSharedMeasureValue(Long(i), float(i));
  EXPECT_EQ(SharedMeasureValueCount(), fit);
  float v = 0;
  EXPECT_FALSE(TryGetSharedMeasureValue(Long(0), v));
  EXPECT_TRUE(TryGetSharedMeasureValue(Long(fit), v));
  EXPECT_TRUE(TryGetSharedMeasureValue(Long(1), v));
  // A key bigger than the whole table is not kept, and pushes nothing out.
  StoreSharedMeasureValue(QString(int(kHtmlMeasureCacheMaxBytes / 2), u'y'), 1);
  EXPECT_EQ(SharedMeasureValueCount(), fit);
  EXPECT_TRUE(TryGetSharedMeasureValue(Long(1), v));
}

TEST_F(MeasureCache, StaysBoundedUnderConcurrentUse)
{
  constexpr int kThreads = 8;
  const int kStores = kKeys / kThreads + 2000;  // together past the bound
  std::atomic<int> overBound{0}, wrongValue{0};
  std::vector<IHtmlTextMeasureCache*> shared(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      IHtmlTextMeasureCache& cache = SharedTextMeasureCache();
      shared[t] = &cache;
      for (int i = 0; i < kStores; ++i) {
        cache.StoreValue(Key(t, i), float(i));
        StoreSharedMeasureValue(Key(9, i % 64), float(t));
        float v = -1;
        if (cache.TryGetValue(Key(t, i), v) && v != float(i)) ++wrongValue;
        if (i % 97 == 0 && SharedMeasureValueBytes() > kHtmlMeasureCacheMaxBytes) ++overBound;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overBound.load(), 0);
  EXPECT_EQ(wrongValue.load(), 0);
  EXPECT_EQ(SharedMeasureValueCount(), kKeys);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(shared[t], &SharedTextMeasureCache());
  // The survivors are consistent: every key still held reads the value its thread stored.
  int held = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kStores; ++i) {
      float v = -1;
      if (!TryGetSharedMeasureValue(Key(t, i), v)) continue;
      ++held;
      EXPECT_EQ(v, float(i));
    }
  EXPECT_GE(held, kKeys - 64);
}

TEST_F(MeasureCache, NestedSourceAliases)
{
  std::scoped_lock lock(HtmlNestedSceneLock());
  StoreNestedSourceAlias(QStringLiteral("src"), QString());
  StoreNestedSourceAlias(QString(), QStringLiteral("scene"));
  EXPECT_EQ(NestedSourceAliasCount(), 0);
  StoreNestedSourceAlias(QStringLiteral("first"), QStringLiteral("s1"));
  for (int i = 1; i < kHtmlNestedSourceAliasMax; ++i) StoreNestedSourceAlias(Key(1, i), QStringLiteral("s"));
  StoreNestedSourceAlias(QStringLiteral("first"), QStringLiteral("s2"));  // moves to the newest end
  StoreNestedSourceAlias(QStringLiteral("one-more"), QStringLiteral("s"));
  EXPECT_EQ(NestedSourceAliasCount(), kHtmlNestedSourceAliasMax);
  QString scene;
  ASSERT_TRUE(TryGetNestedSourceAlias(QStringLiteral("first"), scene));
  EXPECT_EQ(scene, QStringLiteral("s2"));
  EXPECT_FALSE(TryGetNestedSourceAlias(Key(1, 1), scene));

  // The hooks stay registered for the process: they count into statics, never into this frame.
  static int documentResets, nestedResets;
  documentResets = nestedResets = 0;
  RegisterSceneCacheReset(hsclDocumentScenes, [] { ++documentResets; });
  RegisterSceneCacheReset(hsclNestedScenes, [] { ++nestedResets; });
  StoreSharedMeasureValue(QStringLiteral("kept"), 1);
  ClearSceneCaches();
  EXPECT_EQ(NestedSourceAliasCount(), 0);
  EXPECT_EQ(documentResets, 1);
  EXPECT_EQ(nestedResets, 1);
  float v = 0;
  EXPECT_TRUE(TryGetSharedMeasureValue(QStringLiteral("kept"), v));
}

// Guard texts after a sequence of enters (+) and leaves (-).
struct TGuardCase {
  const char* Name;
  std::vector<std::pair<char, const char*>> Steps;
  const char* ActiveAfter;  // keys still active, "" none
  const char* InactiveAfter;
};

const TGuardCase kGuardCases[] = {
    {"EnteredTwiceLeftOnce", {{'+', "a"}, {'+', "a"}, {'-', "a"}}, "a", ""},
    {"LeaveInTheMiddle", {{'+', "a"}, {'+', "b"}, {'+', "c"}, {'-', "b"}}, "a,c", "b"},
    {"LeaveNeverEntered", {{'+', "a"}, {'-', "z"}}, "a", "z"},
    {"StackUnwinds", {{'+', "a"}, {'+', "b"}, {'-', "b"}, {'-', "a"}}, "", "a,b"},
    {"KeysWithBars", {{'+', "nested|x|1"}, {'+', "x"}, {'-', "nested|x|1"}}, "x", "nested|x|1"},
    // The first occurrence of "|x|" goes, not the one inside the later "|a|x|".
    {"FirstOccurrenceLeaves", {{'+', "x"}, {'+', "a|x"}, {'+', "b"}, {'-', "x"}}, "a|x,b", ""},
};

class NestingGuards : public testing::TestWithParam<TGuardCase> {};

TEST_P(NestingGuards, EnterAndLeave)
{
  const TGuardCase& c = GetParam();
  for (THtmlNestedGuardKind kind : {hngkScene, hngkIntrinsic}) {
    const auto enter = kind == hngkScene ? EnterNestedScene : EnterNestedIntrinsic;
    const auto leave = kind == hngkScene ? LeaveNestedScene : LeaveNestedIntrinsic;
    const auto active = kind == hngkScene ? IsNestedSceneActive : IsNestedIntrinsicActive;
    for (const auto& [op, key] : c.Steps) (op == '+' ? enter : leave)(QString::fromUtf8(key));
    const QStringList on = QString::fromUtf8(c.ActiveAfter).split(u',', Qt::SkipEmptyParts);
    for (const QString& key : on) EXPECT_TRUE(active(key)) << key.toStdString();
    for (const QString& key : QString::fromUtf8(c.InactiveAfter).split(u',', Qt::SkipEmptyParts))
      EXPECT_FALSE(active(key)) << key.toStdString();
    for (const QString& key : on) leave(key);
    for (const QString& key : on) EXPECT_FALSE(active(key)) << "left clean";
  }
}

INSTANTIATE_TEST_SUITE_P(Scene, NestingGuards, testing::ValuesIn(kGuardCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(NestingContext, PerThreadAndRestoredOnEveryExit)
{
  THtmlNestedGuard outer(hngkScene, QStringLiteral("k"));
  bool otherThreadSees = true;
  std::thread([&] { otherThreadSees = IsNestedSceneActive(QStringLiteral("k")) || !ThreadEmbeddedStyles().isEmpty(); }).join();
  EXPECT_FALSE(otherThreadSees);
  EXPECT_TRUE(IsNestedSceneActive(QStringLiteral("k")));

  const QString emptyKey = EmbeddedStylesKey();
  EXPECT_EQ(emptyKey, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  try {
    THtmlNestingContextScope a(QStringLiteral("abc"), 640, nullptr);
    EXPECT_EQ(EmbeddedStylesKey(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    THtmlNestingContextScope b(QStringLiteral("p{}"), 0, nullptr);
    THtmlNestedDepthScope depth(hndkSceneBuild);
    THtmlNestedGuard inner(hngkIntrinsic, QStringLiteral("i"));
    EXPECT_EQ(ThreadCssWidth(), 0.0f);
    throw std::runtime_error("build failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(ThreadEmbeddedStyles().isEmpty());
  EXPECT_EQ(ThreadCssWidth(), 0.0f);
  EXPECT_EQ(EmbeddedStylesKey(), emptyKey);
  EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), 0);
  EXPECT_FALSE(IsNestedIntrinsicActive(QStringLiteral("i")));
}

// A nested build as the scene builder runs it: depth counted, the scene key and the content key
// entered while the fragment builds, a fragment already being built further up answered empty.
// Each fragment names the fragment it holds; the driver counts the builds it was asked for.
struct TNestedRun {
  int Builds = 0;
  int ReentryStops = 0;
  int DepthStops = 0;
  int MaxDepth = 0;
};

void BuildNested(const QString& AHtml, const std::function<QString(const QString&)>& AInner, TNestedRun& ARun)
{
  ++ARun.Builds;
  THtmlNestedDepthScope depth(hndkSceneBuild);
  ARun.MaxDepth = std::max(ARun.MaxDepth, depth.Depth());
  if (depth.Depth() > kHtmlNestedSceneDepthLimit) {
    ++ARun.DepthStops;  // laid out as plain text: nothing nested any more
    return;
  }
  const QString key = NestedSceneKeyFor(AHtml, ThreadEmbeddedStyles(), 600, 800, nullptr);
  const QString guardKey = HtmlContentKey(AHtml);
  if (IsNestedSceneActive(key) || IsNestedSceneActive(guardKey)) {
    ++ARun.ReentryStops;
    return;
  }
  THtmlNestedGuard sceneGuard(hngkScene, key), contentGuard(hngkScene, guardKey);
  const QString inner = AInner(AHtml);
  if (!inner.isEmpty()) BuildNested(inner, AInner, ARun);
}

struct TSelfCase {
  const char* Name;
  std::function<QString(const QString&)> Inner;
  int Builds, ReentryStops, DepthStops;
};

const TSelfCase kSelfCases[] = {
    {"HoldsItself", [](const QString& A) { return A; }, 2, 1, 0},
    {"CycleOfThree",
     [](const QString& A) {
       return A == u"<a>" ? QStringLiteral("<b>") : A == u"<b>" ? QStringLiteral("<c>") : QStringLiteral("<a>");
     },
     4, 1, 0},
    // A fragment that holds a longer copy of itself is new at every level: only the depth stops it.
    {"GrowsEveryLevel", [](const QString& A) { return A + u'x'; }, kHtmlNestedSceneDepthLimit + 1, 0, 1},
};

class SelfReferringNestedHtml : public testing::TestWithParam<TSelfCase> {};

TEST_P(SelfReferringNestedHtml, StopsWithBoundedWork)
{
  const TSelfCase& c = GetParam();
  TNestedRun run;
  BuildNested(QStringLiteral("<a>"), c.Inner, run);
  EXPECT_EQ(run.Builds, c.Builds);
  EXPECT_EQ(run.ReentryStops, c.ReentryStops);
  EXPECT_EQ(run.DepthStops, c.DepthStops);
  EXPECT_LE(run.MaxDepth, kHtmlNestedSceneDepthLimit + 1);
  EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), 0);
  EXPECT_FALSE(IsNestedSceneActive(HtmlContentKey(QStringLiteral("<a>"))));
}

INSTANTIATE_TEST_SUITE_P(Scene, SelfReferringNestedHtml, testing::ValuesIn(kSelfCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
