/*
 * Keeps two kinds of state: tables shared by the whole process and nesting context private to each
 * thread. Measured numbers and cell fits are looked up by a print of their key, both under the
 * measure table's lock. Aliases and cache reset hooks sit in a second set of tables with their own
 * locks. The thread-local part holds the enclosing document's context, depth counters and strings
 * of active keys, which the scope objects change on construction and put back on destruction, so
 * scopes must end in reverse order on the thread that opened them.
 */
#include "html/scene/FvHtml.Scene.MeasureCache.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.KeyPrint.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <deque>
#include <vector>

namespace {

// Values and Order hold the same keys, and Bytes is the sum of the costs in Order. Change all
// three together under Lock, or eviction loses count.
struct TMeasureTable {
  std::mutex Lock;
  QHash<THtmlKeyPrint, float> Values;
  struct TStored {
    THtmlKeyPrint Key;
    int64_t Cost;
  };
  std::deque<TStored> Order;  // insertion order; a key leaves only from the front
  int64_t Bytes = 0;
};

// Starts at 1, so a holder can use 0 for "nothing kept yet".
std::atomic<uint64_t> GMeasureEpoch{1};

TMeasureTable& MeasureTable()
{
  static TMeasureTable* table = new TMeasureTable;  // kept for the process, never destroyed
  return *table;
}

struct TCellLinesFit {
  THtmlCellLinesRooms Rooms;
  float Height = 0;
};

// Under the measure table's lock; emptied when full. By print, as the table: a cell measured at a
// new width looks its fit up without reading the long key stored with it.
QHash<THtmlKeyPrint, TCellLinesFit>& CellLinesFits()
{
  static QHash<THtmlKeyPrint, TCellLinesFit>* fits = new QHash<THtmlKeyPrint, TCellLinesFit>;  // as the table
  return *fits;
}

constexpr qsizetype kCellLinesFitLimit = 65536;  // some 4 MB at most

// HookLock guards the two hook lists; NestedLock guards Aliases and AliasOrder, which must name
// the same source keys.
struct TNestedTables {
  std::recursive_mutex SceneLock;
  std::recursive_mutex NestedLock;
  QHash<QString, QString> Aliases;
  QStringList AliasOrder;  // least recently stored first
  std::mutex HookLock;
  std::vector<std::function<void()>> DocumentResets;
  std::vector<std::function<void()>> NestedResets;
};

TNestedTables& NestedTables()
{
  static TNestedTables* tables = new TNestedTables;
  return *tables;
}

thread_local QString GEmbeddedStyles;
thread_local float GCssWidth = 0;
thread_local const IHtmlSceneViewport* GViewport = nullptr;
thread_local QString GEmbeddedStylesKeyText;
thread_local QString GEmbeddedStylesKey;
// Needed for the first call: both texts start out equal, so comparing them alone would return a
// key that was never computed.
thread_local bool GEmbeddedStylesKeyValid = false;
// Index 0 counts scene builds, index 1 draws.
thread_local int GDepths[2] = {0, 0};
thread_local QString GActiveSceneKeys;
thread_local QString GActiveIntrinsicKeys;

// The bars on both sides keep one key from matching inside a longer one: looking for "|1|" finds
// nothing in "|12|".
bool GuardActive(const QString& ASet, const QString& AKey) { return ASet.contains(GuardToken(AKey)); }

// With "|a||b|", leaving b chops the end and gives "|a|"; leaving a first cuts it from the front
// and gives "|b|". A key entered twice loses one token per leave, so it stays active until the
// outer entry leaves too.
void GuardLeave(QString& ASet, const QString& AKey)
{
  const QString token = GuardToken(AKey);
  if (ASet.endsWith(token)) {
    ASet.chop(token.size());
    return;
  }
  const qsizetype at = ASet.indexOf(token);
  if (at >= 0) ASet.remove(at, token.size());
}

QString& GuardSet(THtmlNestedGuardKind AKind) { return AKind == hngkScene ? GActiveSceneKeys : GActiveIntrinsicKeys; }

}  // namespace

// ---- Shared measure table ----

bool TryGetSharedMeasureValue(const QString& AKey, float& AValue)
{
  // The print is computed before the lock is taken, so other threads don't wait for the hashing of
  // a long key.
  const THtmlKeyPrint key = HtmlKeyPrintOf(AKey);
  TMeasureTable& t = MeasureTable();
  std::scoped_lock lock(t.Lock);
  const auto it = t.Values.constFind(key);
  if (it == t.Values.constEnd()) return false;
  AValue = *it;
  return true;
}

void StoreSharedMeasureValue(const QString& AKey, float AValue)
{
  float held = 0;
  StoreSharedMeasureValueHeld(AKey, AValue, held);
}

bool StoreSharedMeasureValueHeld(const QString& AKey, float AValue, float& AHeld)
{
  const int64_t cost = SharedMeasureKeyCost(AKey);
  // Refused before anything is stored, with AHeld untouched. This also lets the eviction below
  // stop in time: the new entry is last in Order and fits the limit alone, so it is never evicted
  // by its own insertion.
  if (cost > kHtmlMeasureCacheMaxBytes) return false;
  const THtmlKeyPrint key = HtmlKeyPrintOf(AKey);
  TMeasureTable& t = MeasureTable();
  std::scoped_lock lock(t.Lock);
  // Two threads can miss the same key and both measure it; the second gets the first one's number
  // here, so both go on with the same value. Returning early also keeps one Order entry per key,
  // so its cost is counted once.
  if (const auto it = t.Values.constFind(key); it != t.Values.constEnd()) {
    AHeld = *it;
    return true;
  }
  AHeld = AValue;
  t.Values.insert(key, AValue);
  t.Order.push_back({key, cost});
  t.Bytes += cost;
  while (t.Bytes > kHtmlMeasureCacheMaxBytes) {
    t.Bytes -= t.Order.front().Cost;
    t.Values.remove(t.Order.front().Key);
    t.Order.pop_front();
  }
  return true;
}

bool TryGetSharedCellLinesFit(const QString& AKey, THtmlCellLinesRooms& ARooms, float& AHeight)
{
  const THtmlKeyPrint key = HtmlKeyPrintOf(AKey);
  TMeasureTable& t = MeasureTable();
  std::scoped_lock lock(t.Lock);
  const QHash<THtmlKeyPrint, TCellLinesFit>& fits = CellLinesFits();
  const auto it = fits.constFind(key);
  if (it == fits.constEnd()) return false;
  ARooms = it->Rooms;
  AHeight = it->Height;
  return true;
}

void StoreSharedCellLinesFit(const QString& AKey, const THtmlCellLinesRooms& ARooms, float AHeight)
{
  const THtmlKeyPrint key = HtmlKeyPrintOf(AKey);
  TMeasureTable& t = MeasureTable();
  std::scoped_lock lock(t.Lock);
  QHash<THtmlKeyPrint, TCellLinesFit>& fits = CellLinesFits();
  // Insertion order isn't tracked here, so a full table is dropped whole. Unlike the measure
  // table, a later store under the same key replaces the earlier fit.
  if (fits.size() >= kCellLinesFitLimit) fits.clear();
  fits.insert(key, {ARooms, AHeight});
}

uint64_t SharedMeasureEpoch() { return GMeasureEpoch.load(std::memory_order_relaxed); }

// A key of 52 characters costs 96 + 2 * 52 = 200 bytes.
int64_t SharedMeasureKeyCost(const QString& AKey) { return kHtmlMeasureCacheEntryBytes + 2 * int64_t(AKey.size()); }

int64_t SharedMeasureValueBytes()
{
  TMeasureTable& t = MeasureTable();
  std::scoped_lock lock(t.Lock);
  return t.Bytes;
}

int SharedMeasureValueCount()
{
  TMeasureTable& t = MeasureTable();
  std::scoped_lock lock(t.Lock);
  return int(t.Values.size());
}

bool TViewerTextMeasureCache::TryGetValue(const QString& AKey, float& AValue) const
{
  return TryGetSharedMeasureValue(AKey, AValue);
}

void TViewerTextMeasureCache::StoreValue(const QString& AKey, float AValue) { StoreSharedMeasureValue(AKey, AValue); }

IHtmlTextMeasureCache& SharedTextMeasureCache()
{
  static TViewerTextMeasureCache* cache = new TViewerTextMeasureCache;  // thread-safe first use
  return *cache;
}

// ---- Locks, aliases, reset ----

std::recursive_mutex& HtmlSceneCacheLock() { return NestedTables().SceneLock; }
std::recursive_mutex& HtmlNestedSceneLock() { return NestedTables().NestedLock; }

void StoreNestedSourceAlias(const QString& ASourceKey, const QString& ASceneKey)
{
  if (ASourceKey.isEmpty() || ASceneKey.isEmpty()) return;
  TNestedTables& t = NestedTables();
  t.Aliases.insert(ASourceKey, ASceneKey);
  // Without this a key stored again would stand twice in the order, and trimming its older place
  // would remove the alias just refreshed.
  t.AliasOrder.removeOne(ASourceKey);
  t.AliasOrder.append(ASourceKey);
  while (t.AliasOrder.size() > kHtmlNestedSourceAliasMax) t.Aliases.remove(t.AliasOrder.takeFirst());
}

bool TryGetNestedSourceAlias(const QString& ASourceKey, QString& ASceneKey)
{
  const TNestedTables& t = NestedTables();
  const auto it = t.Aliases.constFind(ASourceKey);
  if (it == t.Aliases.constEnd()) return false;
  ASceneKey = *it;
  return true;
}

int NestedSourceAliasCount()
{
  // The lock is re-entrant, so a caller already holding it may ask.
  TNestedTables& t = NestedTables();
  std::scoped_lock lock(t.NestedLock);
  return int(t.Aliases.size());
}

void RegisterSceneCacheReset(THtmlSceneCacheLockKind ALock, std::function<void()> AReset)
{
  // An empty function would throw when called during a reset.
  if (!AReset) return;
  TNestedTables& t = NestedTables();
  std::scoped_lock lock(t.HookLock);
  (ALock == hsclDocumentScenes ? t.DocumentResets : t.NestedResets).push_back(std::move(AReset));
}

void ClearSceneCaches()
{
  TNestedTables& t = NestedTables();
  std::vector<std::function<void()>> documentResets, nestedResets;
  {
    // The hooks are copied and run after HookLock is released. That lock isn't re-entrant, so a
    // hook that registered another one would otherwise block itself.
    std::scoped_lock lock(t.HookLock);
    documentResets = t.DocumentResets;
    nestedResets = t.NestedResets;
  }
  {
    std::scoped_lock lock(t.SceneLock);
    for (const auto& reset : documentResets) reset();
  }
  std::scoped_lock lock(t.NestedLock);
  for (const auto& reset : nestedResets) reset();
  t.Aliases.clear();
  t.AliasOrder.clear();
}

// ---- Per-thread nesting context ----

QString ThreadEmbeddedStyles() { return GEmbeddedStyles; }
float ThreadCssWidth() { return GCssWidth; }
const IHtmlSceneViewport* ThreadViewport() { return GViewport; }

QString EmbeddedStylesKey()
{
  // Only the last text is remembered, so going from styles A into B and back to A hashes three
  // times. The nesting scope needn't invalidate anything, since the text is compared on each call.
  if (!GEmbeddedStylesKeyValid || GEmbeddedStylesKeyText != GEmbeddedStyles) {
    GEmbeddedStylesKeyText = GEmbeddedStyles;
    GEmbeddedStylesKey = HtmlMd5Hex(GEmbeddedStyles);
    GEmbeddedStylesKeyValid = true;
  }
  return GEmbeddedStylesKey;
}

THtmlNestingContextScope::THtmlNestingContextScope(const QString& AEmbeddedStyles, float ACssWidth,
                                                   const IHtmlSceneViewport* AViewport)
    : FEmbeddedStyles(GEmbeddedStyles), FCssWidth(GCssWidth), FViewport(GViewport)
{
  GEmbeddedStyles = AEmbeddedStyles;
  GCssWidth = ACssWidth;
  GViewport = AViewport;
}

THtmlNestingContextScope::~THtmlNestingContextScope()
{
  GEmbeddedStyles = std::move(FEmbeddedStyles);
  GCssWidth = FCssWidth;
  GViewport = FViewport;
}

// ---- Depths ----

int ThreadNestedDepth(THtmlNestedDepthKind AKind) { return GDepths[AKind == hndkDraw ? 1 : 0]; }

// The counter is raised first, so the outermost scope has depth 1. FDepth keeps that number while
// deeper scopes open and close.
THtmlNestedDepthScope::THtmlNestedDepthScope(THtmlNestedDepthKind AKind)
    : FKind(AKind), FDepth(++GDepths[AKind == hndkDraw ? 1 : 0])
{
}

THtmlNestedDepthScope::~THtmlNestedDepthScope() { --GDepths[FKind == hndkDraw ? 1 : 0]; }

// ---- Guards ----

QString GuardToken(const QString& AKey) { return u'|' + AKey + u'|'; }

bool IsNestedSceneActive(const QString& AKey) { return GuardActive(GActiveSceneKeys, AKey); }
void EnterNestedScene(const QString& AKey) { GActiveSceneKeys += GuardToken(AKey); }
void LeaveNestedScene(const QString& AKey) { GuardLeave(GActiveSceneKeys, AKey); }
bool IsNestedIntrinsicActive(const QString& AKey) { return GuardActive(GActiveIntrinsicKeys, AKey); }
void EnterNestedIntrinsic(const QString& AKey) { GActiveIntrinsicKeys += GuardToken(AKey); }
void LeaveNestedIntrinsic(const QString& AKey) { GuardLeave(GActiveIntrinsicKeys, AKey); }

// Enters without checking whether the key is already active; ask IsNestedSceneActive or
// IsNestedIntrinsicActive before constructing, as afterwards the guard's own token answers yes.
THtmlNestedGuard::THtmlNestedGuard(THtmlNestedGuardKind AKind, const QString& AKey) : FKind(AKind), FKey(AKey)
{
  GuardSet(FKind) += GuardToken(FKey);
}

THtmlNestedGuard::~THtmlNestedGuard() { GuardLeave(GuardSet(FKind), FKey); }

void ResetMeasureCacheForTests() { ReleaseSharedMeasureCache(); }

void ReleaseSharedMeasureCache()
{
  {
    TMeasureTable& t = MeasureTable();
    std::scoped_lock lock(t.Lock);
    t.Values.clear();
    t.Order.clear();
    t.Bytes = 0;
    // Raised while the lock is held, so a thread that locks the table afterwards and finds it
    // empty also reads the new number.
    GMeasureEpoch.fetch_add(1, std::memory_order_relaxed);
    CellLinesFits().clear();
  }
  // The measure lock has been released by now, so the two locks are never held together here. The
  // registered scene cache hooks are not run.
  TNestedTables& t = NestedTables();
  std::scoped_lock lock(t.NestedLock);
  t.Aliases.clear();
  t.AliasOrder.clear();
}
