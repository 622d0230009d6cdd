/*
 * Turns nested HTML into a scene of paint items with a height, and keeps finished scenes in a
 * least-recently-used cache. A request sets up the thread's nesting context, then looks for the
 * scene by source text and by prepared HTML, and only when both miss runs layout, kernel, item
 * building, paint order and height extension. One lock guards the cache tables; it is taken for
 * each lookup and store but not held during the build. A depth limit and markers for scenes in
 * progress stop HTML that nests without end. Measuring uses the same path, so it can leave a scene
 * ready for drawing.
 */
#include "html/scene/FvHtml.Scene.NestedScene.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");

const char* BoolText(bool A) { return A ? "True" : "False"; }

void Log(const QString& AText) { ComponentLog(kLogCategory, AText); }

const THtmlViewportImageState* ImageStateOf(const IHtmlSceneViewport* V) { return V ? V->ImageState() : nullptr; }

// ---- The cache tables (all under HtmlNestedSceneLock) ----

struct TNestedSceneTables {
  // Scenes, Order, OrderIndex and Costs hold the same keys, and TotalCost is the sum of Costs.
  // Whoever adds or removes a key must do so in all of them before the lock is released.
  QHash<QString, THtmlSceneCacheEntry> Scenes;
  std::list<QString> Order;  // least recently used first
  // Iterators of a std::list stay valid while other nodes come and go, so a key can be moved
  // without searching the list.
  QHash<QString, std::list<QString>::iterator> OrderIndex;
  QHash<QString, int32_t> Costs;
  int64_t TotalCost = 0;

  void Touch(const QString& AKey)
  {
    // Serves new and known keys alike: an old node is erased first, so a key stands in Order only
    // once, and the insert below replaces its iterator.
    auto it = OrderIndex.find(AKey);
    if (it != OrderIndex.end()) Order.erase(it.value());
    Order.push_back(AKey);
    OrderIndex.insert(AKey, std::prev(Order.end()));
  }
  void Clear()
  {
    Scenes.clear();
    Order.clear();
    OrderIndex.clear();
    Costs.clear();
    TotalCost = 0;
  }
};

TNestedSceneTables& Tables()
{
  // Registered once; ClearSceneCaches runs the reset with the nested scene lock held.
  static TNestedSceneTables* GTables = [] {
    // Not deleted, since the registered reset keeps this pointer and may run at any later time.
    auto* t = new TNestedSceneTables();
    RegisterSceneCacheReset(hsclNestedScenes, [t] { t->Clear(); });
    return t;
  }();
  return *GTables;
}

void EvictNestedScenes(TNestedSceneTables& t)
{
  // The caller holds the lock. The scene just stored stands last and goes last, but it goes too if
  // its own cost is above the limit. The loop ends at the latest with empty tables, because
  // TotalCost is then 0; this relies on the costs adding up.
  while (int64_t(t.Order.size()) > kHtmlNestedSceneCacheMaxEntries || t.TotalCost > kHtmlNestedSceneCacheMaxCost) {
    // A copy, because the list node that owns the text is removed next.
    const QString key = t.Order.front();
    t.Order.pop_front();
    t.OrderIndex.remove(key);
    if (ComponentLogEnabled())
      Log(QString::asprintf("nested-cache evict key=%s entries=%d total=%lld", qUtf8Printable(key.left(12)),
                            int(t.Order.size()), static_cast<long long>(t.TotalCost)));
    const auto c = t.Costs.constFind(key);
    if (c != t.Costs.constEnd()) {
      t.TotalCost -= c.value();
      t.Costs.erase(c);
    }
    t.Scenes.remove(key);
  }
}

// Above this limit no source key is made, and the scene is found only through its prepared HTML.
bool AliasAllowed(const QString& AHtml) { return int64_t(AHtml.size()) + ThreadEmbeddedStyles().size() <= kHtmlNestedAliasMaxChars; }

// Tag text replaced by blanks (for the re-entry log line).
int VisibleTextLength(const QString& P)
{
  return CachedRegExReplace(P, QStringLiteral("<[^>]+>"), QStringLiteral(" ")).trimmed().size();
}

// The nesting context of one resolve: taken from the viewer where the thread has none.
class TResolveContext {
public:
  explicit TResolveContext(const IHtmlSceneViewport* V)
  {
    if (!V) return;
    // Values the thread already has win over those of V: a thread width of 600 stays although the
    // viewport is 800 wide, while a thread width of 0 becomes 800. The scope is opened only if
    // something changes, and the embedded styles pass through as they are.
    const float css = ThreadCssWidth() > 0 ? ThreadCssWidth() : std::max(0.0f, V->DocumentViewportWidth());
    const IHtmlSceneViewport* viewer = ThreadViewport() ? ThreadViewport() : V;
    if (css != ThreadCssWidth() || viewer != ThreadViewport())
      FScope.emplace(ThreadEmbeddedStyles(), css, viewer);
  }

private:
  std::optional<THtmlNestingContextScope> FScope;
};

bool IsBlank(const QString& A) { return A.trimmed().isEmpty(); }

}  // namespace

// ---- Cache ----

int32_t NestedSceneCost(const QString& APreparedHtml, const THtmlSceneCacheEntry& AEntry)
{
  // Ten items with ten bounds from 1000 characters cost 5120 + 2000 + 160 = 7280. The sum is
  // formed in 64 bits and then clamped, so that it cannot overflow the stored type.
  const int64_t c = int64_t(AEntry.Items.size()) * 512 + int64_t(APreparedHtml.size()) * 2 +
                    int64_t(AEntry.ItemVisualBounds.size()) * 16;
  return int32_t(std::clamp<int64_t>(c, 1, 2147483647));
}

bool TryGetNestedSceneBySource(const QString& ASourceKey, THtmlSceneCacheEntry& AEntry)
{
  if (ASourceKey.isEmpty()) return false;
  std::scoped_lock lock(HtmlNestedSceneLock());
  TNestedSceneTables& t = Tables();
  QString sceneKey;
  // Eviction leaves the aliases alone, so an alias may name a scene that is gone. That counts as a
  // miss, and the second lookup below is needed to notice it.
  if (!TryGetNestedSourceAlias(ASourceKey, sceneKey)) return false;
  const auto it = t.Scenes.constFind(sceneKey);
  if (it == t.Scenes.constEnd()) return false;
  // AEntry is written only on a hit, so after a miss the caller can go on filling its own empty
  // entry.
  AEntry = it.value();
  t.Touch(sceneKey);
  StoreNestedSourceAlias(ASourceKey, sceneKey);  // moves the alias to the newest end
  return true;
}

bool TryGetNestedScene(const QString& ASceneKey, const QString& ASourceKey, const QString& APreparedHtml, float AWidth,
                       THtmlSceneCacheEntry& AEntry)
{
  std::scoped_lock lock(HtmlNestedSceneLock());
  TNestedSceneTables& t = Tables();
  const auto it = t.Scenes.constFind(ASceneKey);
  if (it == t.Scenes.constEnd()) return false;
  AEntry = it.value();
  t.Touch(ASceneKey);
  // Different sources can lead to the same prepared HTML. Recording this one lets its next request
  // be answered by TryGetNestedSceneBySource, before any preparation.
  StoreNestedSourceAlias(ASourceKey, ASceneKey);
  if (ComponentLogEnabled())
    Log(QString::asprintf("nested-cache hit key=%s html=%d width=%.0f", qUtf8Printable(ASceneKey.left(12)),
                          int(APreparedHtml.size()), double(AWidth)));
  return true;
}

void StoreNestedScene(const QString& ASceneKey, const QString& ASourceKey, const QString& APreparedHtml,
                      const THtmlSceneCacheEntry& AEntry, float AWidth, float ACssWidth,
                      const IHtmlSceneViewport* AViewport)
{
  // A refused scene is still valid for the caller, which keeps its entry; it is only built again
  // next time.
  if (ASceneKey.isEmpty() || !IsCacheableNestedHtml(APreparedHtml) || AEntry.Items.size() > kHtmlNestedSceneMaxCachedItems)
    return;
  const int32_t cost = NestedSceneCost(APreparedHtml, AEntry);
  // Outside the lock: the generation reads the image tables under their own lock.
  const int64_t gen = ComponentLogEnabled() ? NestedImageGeneration(APreparedHtml, ImageStateOf(AViewport)) : 0;
  std::scoped_lock lock(HtmlNestedSceneLock());
  TNestedSceneTables& t = Tables();
  // The build runs without the lock, so another thread may have stored the same key since the
  // lookup. The first scene stays, and returning here keeps its cost from being added twice.
  if (t.Scenes.contains(ASceneKey)) return;
  t.Scenes.insert(ASceneKey, AEntry);
  t.Touch(ASceneKey);
  t.Costs.insert(ASceneKey, cost);
  t.TotalCost += cost;
  StoreNestedSourceAlias(ASourceKey, ASceneKey);
  if (ComponentLogEnabled())
    Log(QString::asprintf("nested-cache store key=%s html=%d width=%.0f css=%.0f gen=%lld cost=%d entries=%d total=%lld",
                          qUtf8Printable(ASceneKey.left(12)), int(APreparedHtml.size()), double(AWidth),
                          double(ACssWidth), static_cast<long long>(gen), int(cost), int(t.Order.size()),
                          static_cast<long long>(t.TotalCost)));
  // Runs after the insert and under the same lock, so other threads do not see the tables above
  // their limits.
  EvictNestedScenes(t);
}

THtmlNestedSceneCacheStats NestedSceneCacheStats()
{
  std::scoped_lock lock(HtmlNestedSceneLock());
  const TNestedSceneTables& t = Tables();
  return {int(t.Order.size()), t.TotalCost};
}

bool NestedSceneCacheContains(const QString& ASceneKey)
{
  std::scoped_lock lock(HtmlNestedSceneLock());
  // Leaves the order as it is, so asking for a scene does not delay its eviction.
  return Tables().Scenes.contains(ASceneKey);
}

QStringList NestedSceneCacheOrder()
{
  std::scoped_lock lock(HtmlNestedSceneLock());
  const TNestedSceneTables& t = Tables();
  return QStringList(t.Order.begin(), t.Order.end());
}

int64_t NestedSceneCacheCostSum()
{
  std::scoped_lock lock(HtmlNestedSceneLock());
  int64_t sum = 0;
  // Added up afresh from the single costs; the result equals TotalCost as long as the tables
  // agree.
  for (int32_t c : std::as_const(Tables().Costs)) sum += c;
  return sum;
}

// ---- Resolution and build ----

THtmlSceneCacheEntry ResolveNestedScene(const QString& AHtml, float AWidth, const IHtmlSceneViewport* AViewer)
{
  const IHtmlSceneViewport* V = AViewer ? AViewer : ThreadViewport();
  // Must exist before the build starts, which reads the CSS width from the thread, and lasts until
  // the scene is returned.
  const TResolveContext context(V);
  return BuildNestedScene(AHtml, AWidth, V);
}

THtmlSceneCacheEntry BuildNestedScene(const QString& AHtml, float AWidth, const IHtmlSceneViewport* AViewer)
{
  THtmlSceneCacheEntry Entry;
  if (IsBlank(AHtml)) return Entry;
  const IHtmlSceneViewport* V = AViewer ? AViewer : ThreadViewport();
  // A width that is not finite becomes 24, others are held between 1 and 1000000: -5 gives 1.
  float W = std::max(1.0f, std::isfinite(AWidth) ? std::min(AWidth, 1.0e6f) : 24.0f);
  const float VW = V ? V->DocumentViewportWidth() : 0;
  // The thread's width comes first, then the viewport's, then the layout width itself, taken
  // before it may be raised to 40 below.
  const float Css = ThreadCssWidth() > 0 ? ThreadCssWidth() : (VW > 0 ? VW : W);
  const QString Styles = ThreadEmbeddedStyles();
  const THtmlViewportImageState* Img = ImageStateOf(V);
  // Inside a fast first pass, nested content is estimated: that scene must not serve the exact pass.
  const QString Pass = V && V->FastLayoutPassActive() ? QStringLiteral("|deferred=1") : QString();

  QString SourceKey;
  if (AliasAllowed(AHtml)) {
    // Made from the HTML as it came, so that a hit costs neither the preparation nor a nesting
    // level.
    SourceKey = NestedSourceKey(AHtml, Styles, W, Css, Img) + Pass;
    if (TryGetNestedSceneBySource(SourceKey, Entry)) return Entry;
  }

  QElapsedTimer Total, Phase;
  Total.start();
  Phase.start();
  QString P = PrepareNestedHtmlWithEmbeddedStyles(AHtml);
  const bool Logging = ComponentLogEnabled();
  const QString L = Logging ? P.toLower() : QString();
  const qint64 PrepareMs = Phase.elapsed();
  qint64 LayoutMs = 0, KernelMs = 0, BuildMs = 0, PrepMs = 0, NormMs = 0, SceneMs = 0;

  const THtmlNestedDepthScope Depth(hndkSceneBuild);
  // Raised before the scene key is made, so a long fragment asked for at 12 and at 30 shares one
  // scene built at 40.
  if (P.size() > 2048 && W < 40) W = 40;
  QString Key, GuardKey;
  const QString Tag = HtmlMd5Hex(P).left(12);
  QList<QString> Entered;
  try {
    Key = NestedSceneKeyFor(P, Styles, W, Css, Img) + Pass;
    // Depends on the HTML alone. A fragment that contains itself usually comes back at another
    // width, say 580 inside 600, where Key differs and only this key shows the re-entry.
    GuardKey = HtmlContentKey(P);
    if (Depth.Depth() > kHtmlNestedSceneDepthLimit) {
      if (Logging)
        Log(QString::asprintf("nested-scene depth limit hit depth=%d html=%s", Depth.Depth() - 1, qUtf8Printable(Tag)));
      // The plain text replaces the content, so both keys are made anew; under the old key it
      // would be served later as the full scene.
      P = BuildFallbackHtmlDocument(P);
      Key = NestedSceneKeyFor(P, Styles, W, Css, Img) + Pass;
      GuardKey = HtmlContentKey(P);
    }
    // A fragment met inside its own build yields the empty entry and is not stored, which ends the
    // recursion; the outer build goes on.
    if (IsNestedSceneActive(Key) || IsNestedSceneActive(GuardKey)) {
      if (Logging)
        Log(QString::asprintf(
            "nested-scene reentrant guard hit depth=%d html=%s width=%.0f tables=%d rows=%d cells=%d imgs=%d anchors=%d "
            "paras=%d divs=%d text=%d hero=%s banner=%s shop=%s",
            Depth.Depth() - 1, qUtf8Printable(Tag), double(W), CountHtmlMarker(L, QStringLiteral("<table"), 12),
            CountHtmlMarker(L, QStringLiteral("<tr"), 24), CountHtmlMarker(L, QStringLiteral("<td"), 24),
            CountHtmlMarker(L, QStringLiteral("<img"), 12) + CountHtmlMarker(L, QStringLiteral("<picture"), 8),
            CountHtmlMarker(L, QStringLiteral("<a"), 16), CountHtmlMarker(L, QStringLiteral("<p"), 16),
            CountHtmlMarker(L, QStringLiteral("<div"), 16), VisibleTextLength(P),
            BoolText(L.contains(QLatin1String("latestcollection")) || L.contains(QLatin1String("20260312-"))),
            BoolText(L.contains(QLatin1String("dual_benefit"))), BoolText(L.contains(QLatin1String("shop now")))));
    } else {
      if (Logging)
        Log(QString::asprintf("nested-cache miss key=%s html=%d width=%.0f css=%.0f gen=%lld styles=%d depth=%d viewer=%s "
                              "avail=%.0f activeCss=%.0f viewerStyles=%d",
                              qUtf8Printable(Key.left(12)), int(P.size()), double(W), double(Css),
                              static_cast<long long>(NestedImageGeneration(P, Img)), int(Styles.size()),
                              Depth.Depth(), BoolText(V), V ? double(VW) : -1.0, double(ThreadCssWidth()),
                              V ? 0 : -1));
      for (const QString& K : {Key, GuardKey}) {
        EnterNestedScene(K);
        // Recorded only after entering, so that the clean-up paths leave just the keys that were
        // really entered.
        Entered.append(K);
      }
      const bool Cacheable = IsCacheableNestedHtml(P);
      if (!Cacheable || !TryGetNestedScene(Key, AliasAllowed(AHtml) ? SourceKey : QString(), P, W, Entry)) {
        // Makes V the thread's viewport even where the resolve context kept another one, because
        // heights measured during the build ask ThreadViewport().
        const THtmlNestingContextScope Viewer(ThreadEmbeddedStyles(), ThreadCssWidth(), V);
        Phase.restart();
        const THtmlLayoutBlocksPtr Blocks = BuildCachedHtmlLayout(P, W, Css, Styles);
        // Both margins are read from the blocks now, as the entry keeps only the items made from
        // them.
        ComputeLeadingCollapsibleMargin(*Blocks, Entry.HasLeadingCollapsibleMargin, Entry.LeadingCollapsibleMargin);
        ComputeTrailingCollapsibleMargin(*Blocks, Entry.HasTrailingCollapsibleMargin, Entry.TrailingCollapsibleMargin);
        LayoutMs = Phase.restart();
        QElapsedTimer Scene;
        Scene.start();
        const THtmlLayoutKernel Kernel = BuildHtmlLayoutKernel(*Blocks, W);
        KernelMs = Phase.restart();
        Entry.Height = BuildSceneItems(*Blocks, W, false, V, Kernel, Entry.Items);
        BuildMs = Phase.restart();
        // The order must be settled before the bounds are collected: they are matched to the items
        // by index, and a later reordering would cull items by the bounds of others.
        PrepareScenePaintOrder(Entry.Items);
        Entry.ItemVisualBounds.reserve(Entry.Items.size());
        for (const THtmlPaintItem& I : std::as_const(Entry.Items)) Entry.ItemVisualBounds.append(ComputePaintItemBounds(I));
        PrepMs = Phase.restart();
        // Done before the store, so that the cached height already covers content reaching below
        // the flow.
        Entry.Height = ExtendContentHeight(Entry.Height, Entry.Items, V);
        NormMs = Phase.restart();
        SceneMs = Scene.elapsed();
        StoreNestedScene(Key, AliasAllowed(AHtml) ? SourceKey : QString(), P, Entry, W, Css, V);
      }
    }
  } catch (const EHtmlSceneCancelled&) {
    // A cancelled build is passed on, but its markers must go first; otherwise the fragment would
    // count as active and come out empty from then on.
    for (const QString& K : Entered) LeaveNestedScene(K);
    throw;
  } catch (const std::exception& E) {
    if (Logging || ComponentLogEnabled())
      Log(QString::asprintf("nested-scene build failed depth=%d width=%.0f html=%s err=%s", Depth.Depth(), double(W),
                            qUtf8Printable(Tag), E.what()));
    // Drops whatever was filled in so far, so a failed build gives an empty scene instead of items
    // without bounds.
    Entry = THtmlSceneCacheEntry();
  }
  for (auto it = Entered.crbegin(); it != Entered.crend(); ++it) LeaveNestedScene(*it);
  const qint64 TotalMs = Total.elapsed();
  if (TotalMs >= 20 && ComponentLogEnabled())
    Log(QString::asprintf("nested-scene profile html=%d width=%.0f total=%dms prepare=%dms layout=%dms scene=%dms items=%d "
                          "kernel=%dms build=%dms prep=%dms norm=%dms depth=%d",
                          int(P.size()), double(W), int(TotalMs), int(PrepareMs), int(LayoutMs), int(SceneMs),
                          int(Entry.Items.size()), int(KernelMs), int(BuildMs), int(PrepMs), int(NormMs),
                          Depth.Depth() - 1));
  return Entry;
}

// ---- Heights and content tests ----

float MeasureNestedHtmlHeight(const QString& AHtml, float AWidth)
{
  if (IsBlank(AHtml)) return 0;
  return ResolveNestedScene(AHtml, AWidth, ThreadViewport()).Height;
}

float MeasureNestedHtmlHeightInViewport(const IHtmlSceneViewport& AViewport, const QString& AHtml, float AWidth)
{
  if (AViewport.FastLayoutPassActive()) return EstimateNestedHtmlHeight(AHtml, AWidth);
  // The measurement below takes its viewport from the thread, so the given one is installed for
  // the length of the call.
  const THtmlNestingContextScope Context(ThreadEmbeddedStyles(), ThreadCssWidth(), &AViewport);
  return MeasureNestedHtmlHeight(AHtml, AWidth);
}

float MeasureNestedHtmlHeightFor(const QString& AHtml, float AWidth, const IHtmlSceneViewport* AViewport)
{
  return AViewport ? MeasureNestedHtmlHeightInViewport(*AViewport, AHtml, AWidth) : MeasureNestedHtmlHeight(AHtml, AWidth);
}

float EstimateNestedHtmlHeight(const QString& AHtml, float AWidth)
{
  if (IsBlank(AHtml)) return 0;
  const QString L = AHtml.toLower();
  const auto Count = [&L](const char* AMarker, int ACap) { return CountHtmlMarker(L, QLatin1String(AMarker), ACap); };
  const int Tables = Count("<table", 12);
  const int Rows = Count("<tr", 24);
  const int Images = Count("<img", 12) + Count("<picture", 6);
  const int Blocks = Count("<p", 24) + Count("<div", 24) + Count("<h", 12);
  const int Items = Count("<li", 24);
  const int N = std::max(2, Blocks + Items + Tables + Images);
  // Five divs, one table of 20 rows and two images at width 600: N is 8 and gives 176, the rows
  // raise it to 520, and the images add 108 for 628.
  float V = std::max(48.0f, std::min(22.0f * N, 420.0f));
  if (Tables > 0) V = std::max(V, 26.0f * Rows);
  if (Images > 0) V += 54.0f * std::min(Images, 3);
  if (HasExplicitHeightHtml(AHtml)) V = std::max(V, 120.0f);
  const float Width = std::isfinite(AWidth) ? AWidth : 0;
  // The estimate is held to four times the width, but not below 96: the 628 above becomes 400 at
  // width 100. A width that is not finite counts as 0 and leaves 96.
  return std::min(V, std::max(96.0f, 4 * Width));
}

bool HasMeaningfulHtmlNode(const THtmlNode* ANode)
{
  if (!ANode) return false;
  if (ANode->Kind == hnText) {
    // Decoded twice, so that a doubly escaped blank is recognised: &amp;nbsp; becomes &nbsp;, then
    // U+00A0, and counts as blank.
    QString T = HtmlDecodeCharRefs(HtmlDecodeCharRefs(ANode->Text));
    T.replace(QChar(0x00A0), QLatin1Char(' '));
    return !T.trimmed().isEmpty();
  }
  if (ANode->Kind == hnElement) {
    const QString Tag = ANode->TagName.toLower();
    static const QStringList kSilent = {QStringLiteral("style"), QStringLiteral("script"), QStringLiteral("meta"),
                                        QStringLiteral("link"), QStringLiteral("head")};
    static const QStringList kVisible = {QStringLiteral("img"), QStringLiteral("picture"), QStringLiteral("svg"),
                                         QStringLiteral("canvas"), QStringLiteral("video"), QStringLiteral("hr")};
    // The whole subtree is skipped, so the text of a style or script does not pass for content.
    // Elements in neither list count only through their children.
    if (kSilent.contains(Tag)) return false;
    if (kVisible.contains(Tag)) return true;
  }
  // Depth is bounded by the parser's open-element limit.
  for (const auto& C : ANode->Children)
    if (HasMeaningfulHtmlNode(C.get())) return true;
  return false;
}

bool IsMeaningfulHtml(const QString& AHtml)
{
  if (IsBlank(AHtml)) return false;
  // The answer is kept as 1 or 0 among the shared measurements; the prefix keeps it apart from
  // other values stored for the same HTML.
  const QString Key = QStringLiteral("meaningful-html|") + HtmlMd5Hex(AHtml);
  float V = 0;
  if (TryGetSharedMeasureValue(Key, V)) return V > 0;
  const std::unique_ptr<THtmlNode> Root = ParseHtmlTree(AHtml);
  const bool R = HasMeaningfulHtmlNode(Root.get());
  StoreSharedMeasureValue(Key, R ? 1 : 0);
  return R;
}

bool HasExplicitHeightHtml(const QString& AHtml)
{
  const QString Key = QStringLiteral("explicit-height-html|") + HtmlMd5Hex(AHtml);
  float V = 0;
  if (TryGetSharedMeasureValue(Key, V)) return V > 0;
  // One pattern takes the attribute form, the other the CSS form, and both want a number above
  // zero: height="120" and height:0.5em match, while height:0, height:auto and line-height:20px do
  // not.
  const bool R =
      CachedRegExIsMatch(AHtml, QStringLiteral("(?is)(?<!line-)height\\s*=\\s*[\"']?\\s*(?:[1-9]\\d*|0?\\.\\d*[1-9])"),
                         roIgnoreCase | roSingleLine) ||
      CachedRegExIsMatch(AHtml, QStringLiteral("(?is)(?<!line-)height\\s*:\\s*(?:[1-9]\\d*|0?\\.\\d*[1-9])"),
                         roIgnoreCase | roSingleLine);
  StoreSharedMeasureValue(Key, R ? 1 : 0);
  return R;
}

float NestedContentBottom(const QList<THtmlPaintItem>& AItems, const IHtmlSceneViewport* AViewport,
                          const QPointF& AOffset, int ADepth)
{
  // Ends the recursion for containers nested too deep; 0 leaves the caller's maximum unchanged.
  if (ADepth > kHtmlNestedSceneDepthLimit) return 0;
  float Bottom = 0;
  for (const THtmlPaintItem& Original : AItems) {
    if (Original.VisibilityHidden || Original.PositionFixed) continue;
    // Moved into the coordinates of the outermost list, so that bottoms from all levels can be
    // compared.
    const THtmlPaintItem I = OffsetPaintItem(Original, AOffset);
    Bottom = std::max(Bottom, float(I.Rect.bottom()));
    // A container that hides its overflow shows nothing below its own rectangle, which is already
    // counted.
    if (I.Kind != mpiContainer || I.OverflowHidden || IsBlank(I.NestedHtml)) continue;
    // A known height spares the nested scene: top 100, paddings of 10 and a height of 200 give a
    // bottom of 320, even if the rectangle ends at 250.
    if (I.NestedVisualHeight > 0) {
      Bottom = std::max(Bottom, float(I.Rect.top()) + std::max(0.0f, I.PaddingTop) + I.NestedVisualHeight +
                                    std::max(0.0f, I.PaddingBottom));
      continue;
    }
    const QRectF Content = PaintItemContentRect(I);
    if (Content.width() <= 0) continue;
    // Resolved at the content width, the nested items start at the content's corner, which becomes
    // the offset one level down.
    const THtmlSceneCacheEntry S = ResolveNestedScene(I.NestedHtml, float(Content.width()), AViewport);
    Bottom = std::max(Bottom, NestedContentBottom(S.Items, AViewport, Content.topLeft(), ADepth + 1));
  }
  return Bottom;
}

float ExtendContentHeight(float AHeight, const QList<THtmlPaintItem>& AItems, const IHtmlSceneViewport* AViewport,
                          float APadding)
{
  const float C = NestedContentBottom(AItems, AViewport, QPointF(0, 0), 0);
  // The padding goes on the content bottom, not on AHeight. With AHeight 300 and padding 12, a
  // bottom of 320 gives 332, while 250 gives 262 and the height stays 300.
  return C > 0 ? std::max(AHeight, C + std::max(0.0f, APadding)) : AHeight;
}
