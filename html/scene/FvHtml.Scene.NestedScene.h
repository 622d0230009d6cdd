#pragma once
// Nested scenes: an HTML fragment of a container or table cell laid out with the same layout
// builder, kernel and scene preparation as a document, one nesting level deeper, and cached
// process-wide (4,096 entries and a cost of 96 MiB, least recently used out; one lock, the
// nested scene lock, held for one look-up or store only, never while a scene is built, so two
// threads may build the same key and the second store is skipped). Entries are copied in and out.
//
// A build counts one scene nesting level of its thread (THtmlNestedDepthScope): deeper than
// kHtmlNestedSceneDepthLimit the fragment is laid out as plain text; a fragment already being
// built further up the same thread gives an empty scene; a build that raises is logged and gives
// an empty scene. None of these is cached. Threads that build scenes need an 8 MiB stack.
//
// Also the questions the layout asks about such fragments: their height at a width (exact, or
// estimated from tag counts during the fast first pass), whether they show anything, whether
// they declare a height, and how far a scene's items reach downwards, nested scenes included.
//
// Any thread. Nothing here raises, except that a cancelled scene build (EHtmlSceneCancelled)
// passes through unchanged. Viewports are borrowed and may be null.
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>

class IHtmlSceneViewport;
class THtmlNode;

inline constexpr int kHtmlNestedSceneCacheMaxEntries = 4096;
inline constexpr int64_t kHtmlNestedSceneCacheMaxCost = 100663296;
// Scenes with more items are built and returned but not cached.
inline constexpr int kHtmlNestedSceneMaxCachedItems = 4096;
// Longer HTML plus embedded styles never consults or stores a source alias.
inline constexpr int kHtmlNestedAliasMaxChars = 2097152;

// ---- Nested scene cache ----

// Items x 512 + prepared HTML length x 2 + visual bounds x 16; at least 1, at most 2^31 - 1.
int32_t NestedSceneCost(const QString& APreparedHtml, const THtmlSceneCacheEntry& AEntry);
// A cached scene through the alias of its source key; refreshes both. An alias whose scene was
// evicted fails (and is overwritten by the next store).
bool TryGetNestedSceneBySource(const QString& ASourceKey, THtmlSceneCacheEntry& AEntry);
// A cached scene by its scene key; refreshes it and, when ASourceKey is not empty, stores the alias.
bool TryGetNestedScene(const QString& ASceneKey, const QString& ASourceKey, const QString& APreparedHtml, float AWidth,
                       THtmlSceneCacheEntry& AEntry);
// Stores a freshly built scene unless the HTML is not cacheable, the scene has too many items or
// the key is present; then evicts from the least recently used end down to the limits (which may
// evict the new entry itself). AWidth, ACssWidth and AViewport only feed the log line.
void StoreNestedScene(const QString& ASceneKey, const QString& ASourceKey, const QString& APreparedHtml,
                      const THtmlSceneCacheEntry& AEntry, float AWidth, float ACssWidth,
                      const IHtmlSceneViewport* AViewport);

struct THtmlNestedSceneCacheStats {
  int Entries = 0;       // keys in the order list
  int64_t TotalCost = 0;
};
THtmlNestedSceneCacheStats NestedSceneCacheStats();
bool NestedSceneCacheContains(const QString& ASceneKey);
// The cached scene keys, least recently used first.
QStringList NestedSceneCacheOrder();
// The sum of the cached entries' costs recomputed from the cost table (equals TotalCost when
// the bookkeeping is right).
int64_t NestedSceneCacheCostSum();

// ---- Resolution and build ----

// The scene of AHtml laid out AWidth wide (at least 24). AViewer, else the thread's viewport,
// supplies the document width and image state; the thread's CSS width and viewport are set from
// it for the call when they are unset. Empty for blank HTML.
THtmlSceneCacheEntry ResolveNestedScene(const QString& AHtml, float AWidth, const IHtmlSceneViewport* AViewer);
// The work behind ResolveNestedScene, in the thread's current nesting context.
THtmlSceneCacheEntry BuildNestedScene(const QString& AHtml, float AWidth, const IHtmlSceneViewport* AViewer);

// ---- Heights and content tests ----

// 0 for blank HTML, else the height of its nested scene for the thread's viewport.
float MeasureNestedHtmlHeight(const QString& AHtml, float AWidth);
// An estimate during the viewport's fast first pass; otherwise measured with the viewport as the
// thread's viewport (restored afterwards, also when the measurement raises).
float MeasureNestedHtmlHeightInViewport(const IHtmlSceneViewport& AViewport, const QString& AHtml, float AWidth);
float MeasureNestedHtmlHeightFor(const QString& AHtml, float AWidth, const IHtmlSceneViewport* AViewport);
// From tag counts: at least 48, at most max(96, 4 x AWidth); 0 for blank HTML.
float EstimateNestedHtmlHeight(const QString& AHtml, float AWidth);
// Text other than entities and no-break spaces, or an image-like or rule element, outside
// style, script, meta, link and head. Cached in the shared measure table.
bool IsMeaningfulHtml(const QString& AHtml);
// A positive height attribute or declaration (line-height does not count). Cached likewise.
bool HasExplicitHeightHtml(const QString& AHtml);
bool HasMeaningfulHtmlNode(const THtmlNode* ANode);
// The lowest bottom of the visible items moved by AOffset, with the nested scenes of unclipped
// containers measured recursively; 0 beyond the depth limit or without items. A fixed box's
// items stay out: they move with the viewport, not down the page.
float NestedContentBottom(const QList<THtmlPaintItem>& AItems, const IHtmlSceneViewport* AViewport,
                          const QPointF& AOffset, int ADepth);
// AHeight raised to the content bottom plus max(0, APadding) when that lies lower. A page passes
// no padding: its flow's height holds the body's bottom margin already, and a box reaching past
// the flow ends the page at its own bottom (a float's, a positioned box's).
float ExtendContentHeight(float AHeight, const QList<THtmlPaintItem>& AItems, const IHtmlSceneViewport* AViewport,
                          float APadding = 0);
