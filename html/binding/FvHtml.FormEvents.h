#pragma once
// The form state's events through the page's script event runtime: a dispatcher that owns a
// THtmlViewerJavaScriptEventRuntime and passes the form state's calls on to it. The script
// engine (the host) is borrowed and must outlive the dispatcher; without one the runtime loads
// no scripts and dispatches to no listeners. One thread (the viewer's UI thread).

#include "html/binding/FvHtml.EventRuntime.h"
#include "html/binding/FvHtml.FormState.h"

class THtmlViewerFormRuntimeDispatcher : public THtmlViewerFormEventDispatcher {
public:
  explicit THtmlViewerFormRuntimeDispatcher(THtmlListenerScriptHost* AHost = nullptr) : FRuntime(AHost) {}

  THtmlViewerJavaScriptEventRuntime& Runtime() { return FRuntime; }

  void Clear() override { FRuntime.Clear(); }
  void LoadDocument(const QString& AScriptSourceHtml, const THtmlNode* ARoot) override
  {
    FRuntime.LoadDocument(AScriptSourceHtml, ARoot);
  }
  bool DispatchEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerDomEventResult& AResult) override
  {
    return FRuntime.DispatchEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, AResult);
  }
  int StartupDispatchCount() const override { return FRuntime.StartupDispatchCount(); }
  bool TryGetStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const override
  {
    return FRuntime.TryGetStartupDispatch(AIndex, AResult);
  }

private:
  THtmlViewerJavaScriptEventRuntime FRuntime;
};
