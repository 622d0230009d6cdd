/*
 * Loading first records parent and id links for the tree, then lets the host register, remove and
 * abort listeners and fire start-up events, and finally puts the listeners in source order. A
 * dispatch builds a path of node ids from the target outwards, walks it inwards and back out, and
 * runs the matching listeners at each stop. The result object travels through the whole walk: each
 * listener body's outcome is written into its stop and cancel flags, and the walk reads those
 * flags before going on. Removal only flags a listener, so the borrowed pointers in the two
 * indexes stay valid until Clear.
 */
#include "html/binding/FvHtml.EventRuntime.h"

#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.RegexPool.h"

#include <algorithm>

namespace {

// Lowers A to Z only and leaves other characters as they are, so keys do not depend on the locale.
// AText itself is not changed, because the loop writes to a copy.
QString LowerAscii(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

}  // namespace

// Works on the options as script text: "true" and "{once: true, capture: true}" give true,
// "{capture: false}" and an empty text give false.
bool ListenerOptionsCapture(const QString& AOptionsText)
{
  const QString options = ScriptTrim(AOptionsText);
  return HtmlSameText(options, u"true") || CachedRegExIsMatch(options, QStringLiteral("(?is)\\bcapture\\s*:\\s*true\\b"));
}

void THtmlViewerJavaScriptEventRuntime::Clear()
{
  FDocumentNodeId = 0;
  FStartupDispatches.clear();
  FAbortedSignals.clear();
  FParentByNodeId.clear();
  FNodeByElementId.clear();
  // FActiveByKey and FByTarget point into these listeners, so all three must be emptied together.
  // FHost is kept, so the runtime can load again.
  FListeners.clear();
  FActiveByKey.clear();
  FByTarget.clear();
  FByTargetDirty = true;
}

// Two registrations count as the same listener when their keys are equal. Target 12, type "Click",
// callback "f1" and no capture give the parts 12, click, f1 and 0, with the control character 0x1F
// between them to keep neighbouring parts apart.
QString THtmlViewerJavaScriptEventRuntime::ListenerKey(uint64_t ATargetNodeId, const QString& AEventType,
                                                       const QString& ACallbackIdentity, bool ACapture)
{
  return QString::number(ATargetNodeId) + u'\x1f' + LowerAscii(AEventType) + u'\x1f' + LowerAscii(ACallbackIdentity) + u'\x1f' +
         (ACapture ? u'1' : u'0');
}

// Keeps the listener in FListeners and FByTarget, where the flag makes dispatches skip it. That is
// why it may be called while either list is being iterated, and why FByTarget needs no rebuild.
// Dropping the key lets the same registration be added again later.
void THtmlViewerJavaScriptEventRuntime::MarkRemoved(TListener& AListener)
{
  if (AListener.Removed) return;
  AListener.Removed = true;
  const auto it = FActiveByKey.find(ListenerKey(AListener.TargetNodeId, AListener.EventType, AListener.CallbackIdentity, AListener.Capture));
  if (it != FActiveByKey.end() && *it == &AListener) FActiveByKey.erase(it);
}

void THtmlViewerJavaScriptEventRuntime::LoadDocument(const QString& AHtml, const THtmlNode* ARoot)
{
  Clear();
  if (ScriptTrim(AHtml).isEmpty() || !ARoot) return;
  FDocumentNodeId = ARoot->NodeId;
  // Must run before the scripts are read: a start-up dispatch accepts only the window or a target
  // with a parent link. The root gets the window as its parent, so propagation paths can end
  // there.
  CollectNodeLinks(ARoot, WindowNodeId);
  if (FHost) FHost->LoadScripts(*this, AHtml, ARoot);
  // The host may register in another order than the source. Listeners with equal SourceIndex keep
  // their registration order, and since only the owning pointers move, the pointers in
  // FActiveByKey remain valid.
  std::stable_sort(FListeners.begin(), FListeners.end(),
                   [](const auto& A, const auto& B) { return A->SourceIndex < B->SourceIndex; });
  for (size_t i = 0; i < FListeners.size(); ++i) FListeners[i]->Sequence = int(i);
  // The per-target lists may have been built by a start-up dispatch before the sort, so they have
  // to be rebuilt in the new order.
  FByTargetDirty = true;
}

// The parsed tree lives only for this call, which is enough because loading keeps node ids and no
// node pointers. Blank text leaves the runtime empty.
void THtmlViewerJavaScriptEventRuntime::LoadHtml(const QString& AHtml)
{
  Clear();
  if (ScriptTrim(AHtml).isEmpty()) return;
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(AHtml);
  if (doc) LoadDocument(AHtml, doc->Root());
}

void THtmlViewerJavaScriptEventRuntime::CollectNodeLinks(const THtmlNode* ANode, uint64_t AParentId)
{
  // An explicit stack: any depth the parser produces.
  std::vector<std::pair<const THtmlNode*, uint64_t>> stack{{ANode, AParentId}};
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    // A node with id 0 is skipped together with its subtree, because 0 means "no node" in the
    // lookups and the path walk.
    if (!node || node->NodeId == 0) continue;
    FParentByNodeId.insert(node->NodeId, parent);
    if (node->Kind == hnElement) {
      const QString id = LowerAscii(node->Attr(u"id"));
      // With duplicate ids the first element in document order wins. This relies on the children
      // being pushed last to first below, so that the first child is popped first.
      if (!id.isEmpty() && !FNodeByElementId.contains(id)) FNodeByElementId.insert(id, node->NodeId);
    }
    for (size_t i = node->Children.size(); i-- > 0;) stack.push_back({node->Children[i].get(), node->NodeId});
  }
}

// Removed listeners stay in FListeners, so its size can be larger than this count.
int THtmlViewerJavaScriptEventRuntime::ListenerCount() const
{
  return int(std::count_if(FListeners.begin(), FListeners.end(), [](const auto& L) { return !L->Removed; }));
}

bool THtmlViewerJavaScriptEventRuntime::TryGetStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const
{
  AResult = THtmlViewerDomEventResult();
  if (AIndex < 0 || AIndex >= StartupDispatchCount()) return false;
  AResult = FStartupDispatches[size_t(AIndex)];
  return true;
}

// Lowers the id just as CollectNodeLinks does, since the two must agree for a match. ANodeId is 0
// when nothing is found.
bool THtmlViewerJavaScriptEventRuntime::TryFindElementNodeId(const QString& AElementId, uint64_t& ANodeId) const
{
  ANodeId = 0;
  const auto it = FNodeByElementId.constFind(LowerAscii(ScriptTrim(AElementId)));
  if (it == FNodeByElementId.cend()) return false;
  ANodeId = *it;
  return true;
}

void THtmlViewerJavaScriptEventRuntime::AddListener(uint64_t ATargetNodeId, const QString& AEventType,
                                                    const QString& ACallbackIdentity, const QString& AEventObjectName,
                                                    const QString& ABodyText, const QString& AOptionsText,
                                                    const QString& ASignalIdentity, int ASourceIndex)
{
  const QString type = LowerAscii(ScriptTrim(AEventType));
  if (ATargetNodeId == 0 || type.isEmpty() || ScriptTrim(ACallbackIdentity).isEmpty()) return;
  if (!ASignalIdentity.isEmpty() && FAbortedSignals.contains(ASignalIdentity)) return;
  const bool capture = ListenerOptionsCapture(AOptionsText);
  const QString key = ListenerKey(ATargetNodeId, type, ACallbackIdentity, capture);
  // A repeated registration is ignored and the first one keeps its body and options, so adding it
  // again with once: true does not make it a once listener.
  if (FActiveByKey.contains(key)) return;
  auto listener = std::make_unique<TListener>();
  const QString options = ScriptTrim(AOptionsText);
  listener->TargetNodeId = ATargetNodeId;
  listener->EventType = type;
  listener->CallbackIdentity = ACallbackIdentity;
  listener->EventObjectName = ScriptTrim(AEventObjectName).isEmpty() ? QStringLiteral("event") : ScriptTrim(AEventObjectName);
  listener->BodyText = ABodyText;
  listener->SourceIndex = ASourceIndex;
  // Provisional: LoadDocument renumbers after sorting, but a start-up dispatch during loading
  // already reports this value.
  listener->Sequence = int(FListeners.size());
  listener->SignalIdentity = ASignalIdentity;
  listener->Capture = capture;
  listener->Once = CachedRegExIsMatch(options, QStringLiteral("(?is)\\bonce\\s*:\\s*true\\b"));
  listener->Passive = CachedRegExIsMatch(options, QStringLiteral("(?is)\\bpassive\\s*:\\s*true\\b"));
  // The pointer has to be taken before the move below, which empties the local variable. It stays
  // valid when FListeners grows, because the listener is a separate heap object.
  FActiveByKey.insert(key, listener.get());
  FListeners.push_back(std::move(listener));
  FByTargetDirty = true;
}

// Of the options only capture takes part in the match, so a listener added with once or passive
// can be removed without naming them.
void THtmlViewerJavaScriptEventRuntime::RemoveListener(uint64_t ATargetNodeId, const QString& AEventType,
                                                       const QString& ACallbackIdentity, const QString& AOptionsText)
{
  const bool capture = ListenerOptionsCapture(AOptionsText);
  // At most one listener that is not removed has this key.
  const auto it = FActiveByKey.constFind(ListenerKey(ATargetNodeId, LowerAscii(ScriptTrim(AEventType)), ACallbackIdentity, capture));
  if (it != FActiveByKey.cend()) MarkRemoved(**it);
}

void THtmlViewerJavaScriptEventRuntime::AbortListenerSignal(const QString& ASignalIdentity)
{
  if (ASignalIdentity.isEmpty()) return;
  // Remembered so that AddListener refuses later registrations with this signal, even if no
  // listener uses it yet.
  FAbortedSignals.insert(ASignalIdentity, true);
  for (const auto& l : FListeners)
    if (!l->Removed && HtmlSameText(l->SignalIdentity, ASignalIdentity)) MarkRemoved(*l);
}

// Runs while the scripts are being read, so it reaches only the listeners registered up to that
// point. A once listener that it triggers is used up for later dispatches too.
bool THtmlViewerJavaScriptEventRuntime::DispatchStartupEvent(const QString& AEventType, uint64_t ATargetNodeId,
                                                             bool ABubbles, bool ACancelable, bool AComposed,
                                                             THtmlViewerDomEventDetailKind ADetailKind,
                                                             const QString& ADetailText)
{
  THtmlViewerDomEventResult result;
  if (!DispatchEventCore(AEventType, ATargetNodeId, ABubbles, ACancelable, AComposed, false, ADetailKind, ADetailText, result))
    return false;
  FStartupDispatches.push_back(result);
  return true;
}

bool THtmlViewerJavaScriptEventRuntime::DispatchEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles,
                                                      bool ACancelable, THtmlViewerDomEventResult& AResult)
{
  AResult = THtmlViewerDomEventResult();
  return DispatchEventCore(AEventType, ATargetNodeId, ABubbles, ACancelable, false, true, hdedUndefined, QString(), AResult);
}

bool THtmlViewerJavaScriptEventRuntime::DispatchEventCore(const QString& AEventType, uint64_t ATargetNodeId,
                                                          bool ABubbles, bool ACancelable, bool AComposed,
                                                          bool AIsTrusted, THtmlViewerDomEventDetailKind ADetailKind,
                                                          const QString& ADetailText, THtmlViewerDomEventResult& AResult)
{
  AResult = THtmlViewerDomEventResult();
  AResult.EventType = LowerAscii(ScriptTrim(AEventType));
  AResult.TargetNodeId = ATargetNodeId;
  AResult.Bubbles = ABubbles;
  AResult.Cancelable = ACancelable;
  AResult.Composed = AComposed;
  AResult.IsTrusted = AIsTrusted;
  AResult.DetailKind = ADetailKind;
  AResult.DetailText = ADetailText;
  // The request fields are already filled in here, so a refused dispatch still tells the caller
  // what was asked, along with the diagnostic.
  if (AResult.EventType.isEmpty() || ATargetNodeId == 0 ||
      (ATargetNodeId != WindowNodeId && !FParentByNodeId.contains(ATargetNodeId))) {
    AResult.DiagnosticText = QStringLiteral("DOM event target is not part of the document");
    return false;
  }
  std::vector<uint64_t> path;
  // Collects the target first and the outermost node last, for example 7, 3, 1, window. The size
  // limit also ends the walk if the parent links ever formed a loop.
  for (uint64_t at = ATargetNodeId; at != 0 && path.size() < size_t(kDomEventPathLimit);) {
    path.push_back(at);
    if (at == WindowNodeId) break;
    const auto it = FParentByNodeId.constFind(at);
    if (it == FParentByNodeId.cend()) break;
    at = *it;
  }
  // Capturing runs from the outermost entry down to index 1. With a path of four entries it visits
  // 3, 2 and 1, and leaves index 0 to the target phase.
  for (size_t i = path.size(); i-- > 1 && !AResult.PropagationStopped;) InvokeListenersAt(path[i], hdepCapturing, true, AResult);
  if (!AResult.PropagationStopped) {
    InvokeListenersAt(path[0], hdepAtTarget, true, AResult);
    // A plain stopPropagation in a capture listener on the target does not hold back the target's
    // other listeners. Only stopImmediatePropagation does, hence the different flag.
    if (!AResult.ImmediatePropagationStopped) InvokeListenersAt(path[0], hdepAtTarget, false, AResult);
  }
  if (ABubbles)
    for (size_t i = 1; i < path.size() && !AResult.PropagationStopped; ++i) InvokeListenersAt(path[i], hdepBubbling, false, AResult);
  const QString summary = QStringLiteral("DOM event %1 dispatched to %2 listener(s), defaultPrevented=%3")
                              .arg(AResult.EventType)
                              .arg(AResult.Invocations.size())
                              .arg(AResult.DefaultPrevented ? QStringLiteral("True") : QStringLiteral("False"));
  // Texts left by listener runs come first and the summary is appended after "; ", so an error
  // message is not lost.
  AResult.DiagnosticText = AResult.DiagnosticText.isEmpty() ? summary : AResult.DiagnosticText + QStringLiteral("; ") + summary;
  AResult.DispatchReturnValue = !AResult.DefaultPrevented;
  return true;
}

void THtmlViewerJavaScriptEventRuntime::InvokeListenersAt(uint64_t ACurrentTargetNodeId, THtmlViewerDomEventPhase APhase,
                                                          bool ACapture, THtmlViewerDomEventResult& AResult)
{
  // The index is rebuilt only when the list has changed. Start-up dispatches can alternate with
  // registrations, so this may happen several times during one load.
  if (FByTargetDirty) {
    FByTarget.clear();
    for (const auto& l : FListeners) FByTarget[l->TargetNodeId].push_back(l.get());
    FByTargetDirty = false;
  }
  const auto it = FByTarget.constFind(ACurrentTargetNodeId);
  if (it == FByTarget.cend()) return;
  // A body cannot register listeners, so the target's list stays as it is during the loop.
  for (TListener* l : *it) {
    if (l->Removed || !HtmlSameText(l->EventType, AResult.EventType) || l->Capture != ACapture) continue;
    // Recorded before the body runs, so the listener counts as invoked even if its body fails or
    // there is no host.
    AResult.AddInvocation(AResult.EventType, AResult.TargetNodeId, ACurrentTargetNodeId, APhase, l->Sequence, l->Capture);
    RunListener(*l, ACurrentTargetNodeId, AResult);
    if (l->Once) MarkRemoved(*l);
    if (AResult.ImmediatePropagationStopped) break;
  }
}

void THtmlViewerJavaScriptEventRuntime::RunListener(const TListener& AListener, uint64_t ACurrentTargetNodeId,
                                                    THtmlViewerDomEventResult& AResult)
{
  if (!FHost) return;
  TListenerRunOutcome outcome = FHost->RunListenerBody(AListener.BodyText, AListener.EventObjectName, AResult);
  // Nothing ran, so no output may take effect. Setting Failed leads into the next branch, which
  // keeps this text because it is no longer empty.
  if (outcome.EarlyError) {
    outcome.OutputText.clear();
    outcome.Failed = true;
    AResult.DiagnosticText = QStringLiteral("Listener execution rejected by a declaration early error");
  }
  if (outcome.Failed) {
    if (AResult.DiagnosticText.isEmpty())
      AResult.DiagnosticText = QStringLiteral("Listener execution stopped after an invalid local binding operation");
  } else if (outcome.Thrown) {
    // The output is kept after a throw: a preventDefault that ran before it still counts.
    AResult.DiagnosticText = QStringLiteral("Listener execution stopped after an uncaught throw: ") + outcome.ThrownText;
  } else if (outcome.LoopControl) {
    outcome.OutputText.clear();
    AResult.DiagnosticText = QStringLiteral("Listener execution rejected a loop control statement outside a loop");
  }
  const QString& out = outcome.OutputText;
  if (out.isEmpty()) return;
  // The event can be called "event" or by the listener's own parameter name. The group must stay
  // non-capturing, because the patterns below count on group 1 being the quote and group 2 the
  // message.
  const QString e = QStringLiteral("(?:event|") + ScriptRegexEscape(AListener.EventObjectName) + u')';
  // The patterns search the statements that ran, not the whole body, so a call in a branch not
  // taken has no effect. Stopping immediately implies stopping propagation, so both flags are set.
  if (CachedRegExIsMatch(out, QStringLiteral("(?is)\\b") + e + QStringLiteral("\\s*\\.\\s*stopImmediatePropagation\\s*\\(\\s*\\)"))) {
    AResult.ImmediatePropagationStopped = true;
    AResult.PropagationStopped = true;
  } else if (CachedRegExIsMatch(out, QStringLiteral("(?is)(?:\\b") + e + QStringLiteral("\\s*\\.\\s*stopPropagation\\s*\\(\\s*\\)|\\b") +
                                         e + QStringLiteral("\\s*\\.\\s*cancelBubble\\s*=\\s*true\\b)"))) {
    AResult.PropagationStopped = true;
  }
  // A passive listener or an event that is not cancelable cannot prevent the default, even if its
  // body asks for it.
  if (AResult.Cancelable && !AListener.Passive &&
      CachedRegExIsMatch(out, QStringLiteral("(?is)(?:\\b") + e + QStringLiteral("\\s*\\.\\s*preventDefault\\s*\\(\\s*\\)|\\b") + e +
                                  QStringLiteral("\\s*\\.\\s*returnValue\\s*=\\s*false\\b)")))
    AResult.DefaultPrevented = true;
  // Only a quoted literal is recognised: event.target.setCustomValidity('Too short') records "Too
  // short" for the dispatch target, and an empty literal records an empty message.
  for (const TFvRegexMatch& m : CachedRegExMatches(
           out, QStringLiteral("(?is)\\b") + e + QStringLiteral("\\s*\\.\\s*target\\s*\\.\\s*setCustomValidity\\s*\\(\\s*(['\"])(.*?)\\1\\s*\\)")))
    AResult.AddCustomValidityChange(AResult.TargetNodeId, m.Captured(2));
  // Here the change belongs to the node whose listener is running, which differs from the target
  // while capturing or bubbling.
  for (const TFvRegexMatch& m : CachedRegExMatches(
           out, QStringLiteral("(?is)(?:\\bthis|\\b") + e +
                    QStringLiteral("\\s*\\.\\s*currentTarget)\\s*\\.\\s*setCustomValidity\\s*\\(\\s*(['\"])(.*?)\\1\\s*\\)")))
    AResult.AddCustomValidityChange(ACurrentTargetNodeId, m.Captured(2));
}
