#pragma once
// The page-script engine behind the event runtime: it reads a page's scripts with the script
// discovery and runs each listener body on the page-script executor (comments stripped,
// declarations hoisted, statements executed under one run's budgets, the event object bound to
// the listener's parameter name). Keeps no state between calls; one instance may serve every
// runtime of a thread. Nothing raises: what a body does wrong comes back in the outcome, which
// the runtime words.

#include "html/binding/FvHtml.EventRuntime.h"

class THtmlPageScriptHost : public THtmlListenerScriptHost {
public:
  void LoadScripts(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString& AHtml, const THtmlNode* ARoot) override;
  TListenerRunOutcome RunListenerBody(const QString& ABody, const QString& AEventObjectName,
                                      THtmlViewerDomEventResult& AEvent) override;
};

// The process-wide host (stateless, so any thread may borrow it).
THtmlPageScriptHost& HtmlPageScriptHost();
