#include "html/binding/FvHtml.ScriptHost.h"

#include "html/binding/FvHtml.ScriptDiscovery.h"
#include "html/script/FvHtml.Script.Bindings.h"
#include "html/script/FvHtml.Script.Executor.h"
#include "html/script/FvHtml.Script.Values.h"

void THtmlPageScriptHost::LoadScripts(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString& AHtml,
                                      const THtmlNode* ARoot)
{
  LoadPageScriptOperations(ARuntime, AHtml, ARoot);
}

TListenerRunOutcome THtmlPageScriptHost::RunListenerBody(const QString& ABody, const QString& AEventObjectName,
                                                         THtmlViewerDomEventResult& AEvent)
{
  TListenerRunOutcome outcome;
  TSimpleEventEnvironment env;
  const QString body = StripScriptComments(ABody);
  if (!PredeclareScriptBindings(body, &env)) {
    outcome.EarlyError = true;
    return outcome;
  }
  int loopBudget = kScriptLoopBudget;
  bool failed = false, returned = false, broke = false, continued = false, thrown = false;
  TSimpleEventValue completion;
  ExecuteScriptStatements(outcome.OutputText, body, AEventObjectName, AEvent, &env, 0, false, loopBudget, failed, returned,
                          broke, continued, thrown, completion);
  outcome.Thrown = thrown;
  if (thrown) outcome.ThrownText = SimpleEventValueToString(completion);
  outcome.LoopControl = !thrown && (broke || continued);
  outcome.Failed = !thrown && !outcome.LoopControl && (failed || env.Budget().Exhausted);
  return outcome;
}

THtmlPageScriptHost& HtmlPageScriptHost()
{
  static THtmlPageScriptHost Host;
  return Host;
}
