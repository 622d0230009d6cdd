#pragma once
// A document's rendering phases and dirty flags (with the names the scene dump writes), the
// record of a cached scene, the process-wide document scene cache (scene key -> entry, 32
// entries, oldest inserted out, never a fast pass beside its exact scene) and the background
// warm-up that builds a document's scene off the UI thread so that the viewport's next refresh
// finds it cached.
//
// The cache is guarded by HtmlSceneCacheLock, held for one lookup or store only, never while a
// scene is built; ClearSceneCaches empties it. Entries are handed out as shared pointers to
// const: an entry trimmed out stays valid for whoever holds it. Any thread may call everything
// here; the warm-up threads are the only threads this unit starts.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;

// ---- Lifecycle phases and dirty flags ----
enum THtmlDocumentLifecyclePhase : uint8_t {
  hdlpIdle, hdlpDomReady, hdlpPreloadScan, hdlpStyle, hdlpLayout, hdlpPrePaint, hdlpPaint, hdlpComposite, hdlpComplete
};
enum THtmlDocumentDirtyFlag : uint8_t { hddfStyle, hddfLayout, hddfPrePaint, hddfPaint, hddfComposite };
// A set of THtmlDocumentDirtyFlag, bit n for flag n.
using THtmlDocumentDirtyFlags = uint8_t;
constexpr THtmlDocumentDirtyFlags HtmlDirtyFlag(THtmlDocumentDirtyFlag AFlag) { return THtmlDocumentDirtyFlags(1u << AFlag); }

// "idle" ... "complete"; "unknown" for any other value.
QString DocumentLifecyclePhaseName(int APhase);
// The members present, in flag order, joined by ","; "none" for the empty set.
QString DirtyFlagsText(THtmlDocumentDirtyFlags AFlags);

// The phases and flags of one viewport, moved as a document loads and updates. Update runs
// the preload scan, then one step per dirty flag in flag order; each hook may be empty. The
// prepaint hook orders the scene's paint and builds its layers.
struct THtmlLifecycleSteps {
  std::function<void()> PreloadScan, Style, Layout, PrePaint, Paint, Composite;
};
class THtmlDocumentLifecycle {
public:
  THtmlDocumentLifecyclePhase Phase() const { return FPhase; }
  THtmlDocumentDirtyFlags Dirty() const { return FDirty; }
  bool IsDirty(THtmlDocumentDirtyFlag AFlag) const { return (FDirty & HtmlDirtyFlag(AFlag)) != 0; }
  void MarkDirty(THtmlDocumentDirtyFlags AFlags) { FDirty |= AFlags; }
  // Idle without flags, then dom-ready with style, layout, prepaint and paint dirty.
  void LoadDocument();
  // APreloadsCompleted: the preload scan has nothing left to do.
  void Update(bool APreloadsCompleted, const THtmlLifecycleSteps& ASteps);

private:
  THtmlDocumentLifecyclePhase FPhase = hdlpIdle;
  THtmlDocumentDirtyFlags FDirty = 0;
};

// ---- Cached scenes ----
struct THtmlSceneCacheEntry {
  QList<THtmlPaintItem> Items;
  QList<QRectF> ItemVisualBounds;  // per item; filled by nested scene builds only
  THtmlLayoutKernel LayoutKernel;  // the kernel the items were built from
  float Height = 0;
  bool HasLeadingCollapsibleMargin = false;
  float LeadingCollapsibleMargin = 0;
  bool HasTrailingCollapsibleMargin = false;
  float TrailingCollapsibleMargin = 0;
};
using THtmlSceneCacheEntryRef = std::shared_ptr<const THtmlSceneCacheEntry>;

inline constexpr int kHtmlDocumentSceneCacheMax = 32;

// The entry under the key (null when absent). ATouch moves a found key to the newest end (the
// viewport's lookups do; the warm-up's do not).
THtmlSceneCacheEntryRef FindDocumentScene(const QString& AKey, bool ATouch);
bool DocumentSceneCached(const QString& AKey);
// AReplace: the viewport's store (replaces an entry, key moved to the newest end); otherwise a
// present key keeps its entry. An exact scene drops the fast pass of the same inputs, and a fast
// pass is not stored beside its exact scene. Trims to 32 entries, oldest key first. True when
// AEntry was stored.
bool StoreDocumentScene(const QString& AKey, THtmlSceneCacheEntryRef AEntry, bool AReplace);
// Removes the entry under the key; false when there was none.
bool DropDocumentScene(const QString& AKey);
int DocumentSceneCount();
// Oldest first.
QStringList DocumentSceneKeys();

// ---- Background warm-up ----
// What a warm-up works on: copies of the viewport's document.
struct THtmlSceneWarmRequest {
  QString Html;
  QList<THtmlLayoutBlock> Blocks;
  std::vector<THtmlBrowserPreloadHint> PreloadHints;
  float Width = 0;
  bool AllowRemoteImages = false;
  // Asked on the worker with the height of the scene built at Width: another width to build at
  // as well (the viewport's, once its scroll bar came or went), or 0 for none.
  std::function<float(float AHeight)> NextWidth;
};

// Loads the images of the hints from the persistent image cache before a warm-up builds; the
// viewer installs it (none: nothing is loaded).
using THtmlWarmImagesProc = std::function<void(const std::vector<THtmlBrowserPreloadHint>&, bool AAllowRemote)>;
void SetSceneWarmImageLoader(THtmlWarmImagesProc AProc);

// Builds the document's scene at max(120, width) and caches it. True when the scene is in the
// cache afterwards (found or added); false when there was nothing to do, the work was
// cancelled, the build failed (logged under "MAILHTML") or an image arrived meanwhile (stale).
// ACancel (may be empty) is asked before every step and every block. Raises only what is not
// an Exception, or a cancellation that ACancel did not ask for. The thread's nesting context is
// as before when it returns or raises. AHeight (may be null) gets the cached scene's height.
bool WarmDocumentScene(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                       const std::vector<THtmlBrowserPreloadHint>& APreloadHints, float AWidth, bool AAllowRemoteImages,
                       const THtmlSceneCancelQuery& ACancel, float* AHeight = nullptr);

// Threads that build scenes get this stack: nested HTML re-enters the builder 40 levels deep.
inline constexpr unsigned kHtmlSceneThreadStackSize = 8u * 1024u * 1024u;
// A thread (not started) that runs AWork with the scene stack. The caller owns it.
std::unique_ptr<QThread> CreateSceneBuildThread(std::function<void()> AWork);

// One viewport's warm-up: at most one run at a time on its own scene thread. The answer goes
// to ADone, queued to AReceiver's thread (null receiver: called on the worker); the receiver
// must outlive this object. Start, Cancel, Wait and the destructor belong to the thread that
// owns the object (the UI thread); the destructor cancels and waits.
class THtmlSceneWarmup {
public:
  THtmlSceneWarmup();
  ~THtmlSceneWarmup();
  THtmlSceneWarmup(const THtmlSceneWarmup&) = delete;
  THtmlSceneWarmup& operator=(const THtmlSceneWarmup&) = delete;

  // False when a run is still going. AExtraCancel (may be empty) is asked besides Cancel's flag
  // (tests inject it).
  bool Start(THtmlSceneWarmRequest ARequest, QObject* AReceiver, std::function<void(bool)> ADone,
             THtmlSceneCancelQuery AExtraCancel = {});
  // Asks the running warm-up to stop; it stops before its next block.
  void Cancel();
  bool Running() const;
  // Blocks until the current run ended (no time-out); the answer may still be queued.
  void Wait();
  // The stack size the last run's thread was created with (0 before the first run).
  unsigned LastStackSize() const { return FLastStackSize; }

private:
  std::unique_ptr<QThread> FThread;
  std::shared_ptr<std::atomic<bool>> FCancelled;
  unsigned FLastStackSize = 0;
};
