#pragma once
// The script event runtime of a shown page: the listeners its scripts register (bodies kept as
// script text), the results of the page's own start-up dispatches, and the page's node links
// (parent of each node, node of each element id). DispatchEvent sends one event along the
// propagation path (capturing, at target, bubbling) and reports it in a THtmlViewerDomEventResult.
//
// Reading the scripts and running listener bodies belong to the page-script engine, which the
// runtime reaches through THtmlListenerScriptHost: the host reads a page's scripts into the
// runtime's load operations (AddListener, RemoveListener, AbortListenerSignal,
// DispatchStartupEvent) and runs one body when an event reaches its listener. The runtime works
// on node ids only and keeps no reference to the tree after LoadDocument. One thread at a time
// (the viewer's UI thread); no locks; nothing raises.

#include "html/dom/FvHtml.DomEvents.h"
#include "html/dom/FvHtml.Dom.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// What running one listener body gave.
struct TListenerRunOutcome {
  QString OutputText;        // the text of the statements that ran, in the order they ran
  bool EarlyError = false;   // a declaration early error: nothing ran
  bool Failed = false;       // a refused binding operation, a budget used up, …
  bool Thrown = false;
  QString ThrownText;        // the thrown value as text
  bool LoopControl = false;  // break or continue outside a loop
};

class THtmlViewerJavaScriptEventRuntime;

// The page-script engine as the runtime sees it. Implementations are owned elsewhere and must
// outlive the runtimes that borrow them.
class THtmlListenerScriptHost {
public:
  virtual ~THtmlListenerScriptHost() = default;
  // Reads the script blocks of AHtml (over the tree ARoot) into ARuntime's load operations.
  virtual void LoadScripts(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString& AHtml, const THtmlNode* ARoot) = 0;
  // Runs one listener body; AEvent describes the event being dispatched (read, and its custom
  // validity list may be appended to).
  virtual TListenerRunOutcome RunListenerBody(const QString& ABody, const QString& AEventObjectName,
                                              THtmlViewerDomEventResult& AEvent) = 0;
};

// Entries a propagation path holds at most: the target and 255 ancestors, the window counting as one.
constexpr int kDomEventPathLimit = 256;

class THtmlViewerJavaScriptEventRuntime {
public:
  struct TListener {
    QString BodyText;
    bool Capture = false;
    QString CallbackIdentity;
    QString EventObjectName;
    QString EventType;
    bool Once = false;
    bool Passive = false;
    bool Removed = false;
    int Sequence = 0;
    QString SignalIdentity;
    int SourceIndex = 0;
    uint64_t TargetNodeId = 0;
  };

  // AHost (borrowed, may be null: then no script is read and no body runs).
  explicit THtmlViewerJavaScriptEventRuntime(THtmlListenerScriptHost* AHost = nullptr) : FHost(AHost) {}
  THtmlViewerJavaScriptEventRuntime(const THtmlViewerJavaScriptEventRuntime&) = delete;
  THtmlViewerJavaScriptEventRuntime& operator=(const THtmlViewerJavaScriptEventRuntime&) = delete;

  void Clear();
  // Replaces everything by what the scripts of AHtml establish over the tree under ARoot.
  void LoadDocument(const QString& AHtml, const THtmlNode* ARoot);
  void LoadHtml(const QString& AHtml);

  int ListenerCount() const;
  int StartupDispatchCount() const { return int(FStartupDispatches.size()); }
  bool TryGetStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const;
  bool TryFindElementNodeId(const QString& AElementId, uint64_t& ANodeId) const;
  uint64_t DocumentNodeId() const { return FDocumentNodeId; }
  const std::vector<std::unique_ptr<TListener>>& Listeners() const { return FListeners; }

  // A dispatch by the host (trusted); false when the target is not part of the document.
  bool DispatchEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerDomEventResult& AResult);

  // Load operations, called by the host while LoadDocument runs. ASignalIdentity is the resolved
  // AbortController identity of the signal option, empty without one.
  void AddListener(uint64_t ATargetNodeId, const QString& AEventType, const QString& ACallbackIdentity,
                   const QString& AEventObjectName, const QString& ABodyText, const QString& AOptionsText,
                   const QString& ASignalIdentity, int ASourceIndex);
  void RemoveListener(uint64_t ATargetNodeId, const QString& AEventType, const QString& ACallbackIdentity,
                      const QString& AOptionsText);
  void AbortListenerSignal(const QString& ASignalIdentity);
  // The page's own dispatchEvent (untrusted); its result is kept when the target is in the page.
  bool DispatchStartupEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                            bool AComposed, THtmlViewerDomEventDetailKind ADetailKind, const QString& ADetailText);

private:
  void CollectNodeLinks(const THtmlNode* ANode, uint64_t AParentId);
  bool DispatchEventCore(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                         bool AComposed, bool AIsTrusted, THtmlViewerDomEventDetailKind ADetailKind,
                         const QString& ADetailText, THtmlViewerDomEventResult& AResult);
  void InvokeListenersAt(uint64_t ACurrentTargetNodeId, THtmlViewerDomEventPhase APhase, bool ACapture,
                         THtmlViewerDomEventResult& AResult);
  void RunListener(const TListener& AListener, uint64_t ACurrentTargetNodeId, THtmlViewerDomEventResult& AResult);
  void MarkRemoved(TListener& AListener);
  static QString ListenerKey(uint64_t ATargetNodeId, const QString& AEventType, const QString& ACallbackIdentity, bool ACapture);

  THtmlListenerScriptHost* FHost = nullptr;
  uint64_t FDocumentNodeId = 0;
  QHash<QString, bool> FAbortedSignals;
  std::vector<std::unique_ptr<TListener>> FListeners;
  QHash<QString, uint64_t> FNodeByElementId;
  QHash<uint64_t, uint64_t> FParentByNodeId;
  std::vector<THtmlViewerDomEventResult> FStartupDispatches;
  // Indexes over FListeners (borrowed pointers), so that many listeners cost no quadratic work:
  // the one listener not removed per target, type, callback and capture, and the listeners of
  // each target in list order (rebuilt when the list changed).
  QHash<QString, TListener*> FActiveByKey;
  QHash<uint64_t, std::vector<TListener*>> FByTarget;
  bool FByTargetDirty = true;
};

// Whether an addEventListener options text asks for the capture phase ("true" or capture: true).
bool ListenerOptionsCapture(const QString& AOptionsText);
