#pragma once
// The process-wide measure table (measurement key -> one number; 32 MiB of keys, oldest inserted
// out, the first value stored under a key wins), the object through which text measurement uses
// it, the aliases from a nested scene's source key to its scene key, the reset of the scene
// caches, and the per-thread nesting context: the embedded styles, CSS width and viewport of the
// enclosing document, the nesting depths, and the guards that stop nested HTML from laying
// itself out inside its own layout. Tables and locks live for the process; nothing here raises.
// Every access to a table takes its lock for one lookup or store only; the per-thread state
// needs none (a nested layout on another thread starts with that thread's own, empty, state).
#include "html/kernel/FvHtml.Kernel.MeasureCache.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

class IHtmlSceneViewport;

// The table is bounded by what its keys hold: a key costs two bytes a character and the entry
// overhead. A pass over a document of a hundred data tables stores about 50,000 cell keys.
inline constexpr int64_t kHtmlMeasureCacheMaxBytes = int64_t(32) << 20;
inline constexpr int64_t kHtmlMeasureCacheEntryBytes = 96;
inline constexpr int kHtmlNestedSourceAliasMax = 1024;
// Deeper nested builds are laid out as plain text.
inline constexpr int kHtmlNestedSceneDepthLimit = 40;
// A nested drawing at this depth shows plain text; one level deeper nothing is drawn.
inline constexpr int kHtmlNestedDrawFallbackDepth = 44;
inline constexpr int kHtmlNestedDrawDepthLimit = 45;

// ---- Shared measure table ----
bool TryGetSharedMeasureValue(const QString& AKey, float& AValue);
// A key already present keeps its value; a lookup never refreshes a key.
void StoreSharedMeasureValue(const QString& AKey, float AValue);
// The same, true with AHeld the value the table holds under AKey now (AValue, or the one stored
// before); false for a key too large to keep.
bool StoreSharedMeasureValueHeld(const QString& AKey, float AValue, float& AHeld);
int SharedMeasureValueCount();
// What the keys held cost (see kHtmlMeasureCacheMaxBytes); never above it.
int64_t SharedMeasureValueBytes();
int64_t SharedMeasureKeyCost(const QString& AKey);
// Moves on whenever the table is emptied, never 0: a value kept elsewhere under this number was
// the table's for its key and still is while the number stands.
uint64_t SharedMeasureEpoch();

class TViewerTextMeasureCache final : public IHtmlTextMeasureCache {
public:
  bool TryGetValue(const QString& AKey, float& AValue) const override;
  void StoreValue(const QString& AKey, float AValue) override;
};
// The one shared object, created on first use (also when two threads ask at once); borrowed.
IHtmlTextMeasureCache& SharedTextMeasureCache();

// ---- Scene cache locks, nested source aliases, reset ----
// Monitors (re-entrant on one thread). The nested scene lock also guards the nested scene cache.
std::recursive_mutex& HtmlSceneCacheLock();
std::recursive_mutex& HtmlNestedSceneLock();

// Caller holds HtmlNestedSceneLock. Ignored when either key is empty; a stored source key moves
// to the newest end; more than 1,024 aliases drop the least recently stored.
void StoreNestedSourceAlias(const QString& ASourceKey, const QString& ASceneKey);
// Caller holds HtmlNestedSceneLock.
bool TryGetNestedSourceAlias(const QString& ASourceKey, QString& ASceneKey);
int NestedSourceAliasCount();

// The document and nested scene caches register how they empty themselves; each hook runs with
// its lock held (the scene cache lock or the nested scene lock). Call at start-up.
enum THtmlSceneCacheLockKind : uint8_t { hsclDocumentScenes, hsclNestedScenes };
void RegisterSceneCacheReset(THtmlSceneCacheLockKind ALock, std::function<void()> AReset);
// Empties the document scene cache, then (under the nested lock) the nested scene tables and the
// aliases; the two locks are taken one after the other, never nested. The measure table and the
// image tables are not touched.
void ClearSceneCaches();

// ---- Per-thread nesting context ----
QString ThreadEmbeddedStyles();
float ThreadCssWidth();
// Borrowed; nullptr when the thread builds for no viewport.
const IHtmlSceneViewport* ThreadViewport();
// The MD5 hex of this thread's embedded styles, recomputed only when they changed.
QString EmbeddedStylesKey();

// Sets the three context values for its lifetime and restores the previous ones however the
// scope ends. Nest freely on one thread.
class THtmlNestingContextScope {
public:
  THtmlNestingContextScope(const QString& AEmbeddedStyles, float ACssWidth, const IHtmlSceneViewport* AViewport);
  ~THtmlNestingContextScope();
  THtmlNestingContextScope(const THtmlNestingContextScope&) = delete;
  THtmlNestingContextScope& operator=(const THtmlNestingContextScope&) = delete;

private:
  QString FEmbeddedStyles;
  float FCssWidth;
  const IHtmlSceneViewport* FViewport;
};

// ---- Nesting depths ----
enum THtmlNestedDepthKind : uint8_t { hndkSceneBuild, hndkDraw };
int ThreadNestedDepth(THtmlNestedDepthKind AKind);
// Counts one nesting level of this thread for its lifetime.
class THtmlNestedDepthScope {
public:
  explicit THtmlNestedDepthScope(THtmlNestedDepthKind AKind);
  ~THtmlNestedDepthScope();
  THtmlNestedDepthScope(const THtmlNestedDepthScope&) = delete;
  THtmlNestedDepthScope& operator=(const THtmlNestedDepthScope&) = delete;
  // The depth including this level.
  int Depth() const { return FDepth; }

private:
  THtmlNestedDepthKind FKind;
  int FDepth;
};

// ---- Re-entry guards ----
// "|" + key + "|".
QString GuardToken(const QString& AKey);
bool IsNestedSceneActive(const QString& AKey);
void EnterNestedScene(const QString& AKey);
// Cuts the token off the end when it is last, else removes its first occurrence, else nothing.
void LeaveNestedScene(const QString& AKey);
bool IsNestedIntrinsicActive(const QString& AKey);
void EnterNestedIntrinsic(const QString& AKey);
void LeaveNestedIntrinsic(const QString& AKey);

enum THtmlNestedGuardKind : uint8_t { hngkScene, hngkIntrinsic };
// Enters a key for its lifetime and leaves it however the scope ends.
class THtmlNestedGuard {
public:
  THtmlNestedGuard(THtmlNestedGuardKind AKind, const QString& AKey);
  ~THtmlNestedGuard();
  THtmlNestedGuard(const THtmlNestedGuard&) = delete;
  THtmlNestedGuard& operator=(const THtmlNestedGuard&) = delete;

private:
  THtmlNestedGuardKind FKind;
  QString FKey;
};

// A cell's line rooms (see LayoutCellLines) and content height under a key without the width,
// beside the measure table and emptied with it.
bool TryGetSharedCellLinesFit(const QString& AKey, THtmlCellLinesRooms& ARooms, float& AHeight);
void StoreSharedCellLinesFit(const QString& AKey, const THtmlCellLinesRooms& ARooms, float AHeight);
// Program end (the viewer's shared-state shutdown): empties the measure table and the aliases.
void ReleaseSharedMeasureCache();
// Empties the measure table and the aliases (tests only; the program keeps them for its life).
void ResetMeasureCacheForTests();
