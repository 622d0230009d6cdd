#pragma once
// Script discovery for the event runtime: each script block of a page is read, in page order,
// into operations (callback definitions, AbortControllers, addEventListener calls with inline or
// named callbacks, removeEventListener, abort and dispatchEvent calls), which are then executed
// on the runtime in source order: listeners are added (their bodies with helper callbacks
// inlined), removed or aborted, and the page's own dispatches run. Element variables name the
// listeners' targets. Callback and signal identities are "kind:scriptOffset:position" texts, so
// the same page text gives the same identities.
//
// Runs on the thread that loads the runtime, during its LoadDocument; the load context lives for
// one call. The tree is only read. Nothing raises and nothing is worded: text that fits no form
// is ignored.

#include "html/dom/FvHtml.DomEvents.h"
#include "html/binding/FvHtml.EventRuntime.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/script/FvHtml.Script.Lowering.Helpers.h"

#include <QHash>
#include <QString>

#include <map>
#include <utility>
#include <vector>

enum TSimpleEventOperationKind : int {
  seoDefineCallback = 0,
  seoDefineAbortController,
  seoAddListener,
  seoRemoveListener,
  seoDispatchEvent,
  seoAbortController
};

struct TSimpleEventOperation {
  QString BodyText;
  bool CallbackDirectlyCallable = false;
  QString CallbackIdentity;
  QString CallbackName;
  QString CallbackParameterText;
  bool CallbackImplicitReturn = false;
  QString EventObjectName;
  QString EventType;
  THtmlViewerDomEventDetailKind DetailKind = hdedUndefined;
  QString DetailText;
  TSimpleEventOperationKind Kind = seoDefineCallback;
  QString OptionsText;
  QString SignalIdentity;
  QString SignalName;
  int Sequence = 0;
  int SourceIndex = 0;
  uint64_t TargetNodeId = 0;
  bool Bubbles = false;
  bool Cancelable = false;
  bool Composed = false;
};

// The working state of one load. Positions are 0-based over ScriptText.
struct TScriptLoadContext {
  uint64_t DocumentNodeId = 0;
  QString PageText;
  const THtmlNode* Root = nullptr;  // borrowed
  QString ScriptText;
  int ScriptOffset = 0;  // 1-based position of the script element in the page text
  TSimpleEventCallbackDefinitions CallbackDefinitions;
  QHash<QString, QString> SignalIdentitiesByName;
  std::vector<TSimpleEventOperation> PendingOperations;
  // Claimed text as start -> end, overlapping claims merged: a position is claimed when it lies
  // strictly after a claim's start and before its end.
  std::map<qsizetype, qsizetype> ClaimedRanges;
  QHash<QString, uint64_t> ElementVariables;
  // Listener-target names already resolved in this script, with their node ids (0: nothing);
  // an answer stays the same for the rest of the script, so the text is searched once per name.
  QHash<QString, uint64_t> ResolvedTargets;
  // createElement statements whose later id assignment was searched for.
  int CreatedIdSearches = 0;
  // Characters the block-body searches scanned in this script; past kScriptBracketScanFactor
  // times its length they find nothing, so a page of unclosed callbacks cannot make discovery
  // quadratic.
  qsizetype BracketScanned = 0;
};

// Work budgets per script: the block-body searches scan at most this many times the script's
// length; at most this many distinct listener-target names are searched for (later ones resolve
// to nothing) and this many createElement statements followed to an id.
constexpr int kScriptBracketScanFactor = 16;
constexpr int kScriptTargetSearchLimit = 1024;
constexpr int kScriptCreatedIdSearchLimit = 256;

// The target forms of listener, listener-call and dispatch statements.
enum TScriptTargetForm : int { stfElementById = 1, stfVariable = 2, stfWindowOrDocument = 3 };

// The whole load: every script block of AHtml, discovered and executed on ARuntime. The
// runtime's LoadDocument calls it through its host, with the node links already collected.
void LoadPageScriptOperations(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString& AHtml, const THtmlNode* ARoot);

// The discovery steps over AContext.ScriptText, in the order a load runs them.
void DiscoverElementVariables(TScriptLoadContext& AContext);
void DiscoverCallbackDefinitions(TScriptLoadContext& AContext);
void DiscoverAbortControllers(TScriptLoadContext& AContext);
void DiscoverInlineListeners(TScriptLoadContext& AContext, TScriptTargetForm ATarget);
void DiscoverListenerCalls(TScriptLoadContext& AContext, const QString& AMethodName, TSimpleEventOperationKind AKind,
                           TScriptTargetForm ATarget);
void DiscoverDispatchCalls(TScriptLoadContext& AContext, TScriptTargetForm ATarget);
// All six steps with every target form, in the load's order.
void DiscoverScriptOperations(TScriptLoadContext& AContext);
// The current script's operations, in source order, on ARuntime.
void ExecuteScriptOperations(TScriptLoadContext& AContext, THtmlViewerJavaScriptEventRuntime& ARuntime);

// The node id of a listener target: AName is "window", "document" or a script variable (its
// declarations in the script followed through up to 8 aliases); AElementId an id from
// getElementById. 0 when nothing resolves.
uint64_t ResolveListenerTarget(TScriptLoadContext& AContext, const QString& AName, const QString& AElementId);
