#pragma once
// Test helpers of the page-script evaluator: a value described as "kind text", an expression
// evaluated against an environment set up from declarations.

#include "html/script/FvHtml.Script.Bindings.h"
#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Executor.h"

#include <QString>

#include <string>

inline std::string DescribeScriptValue(const TSimpleEventValue& V)
{
  static const char* const kKinds[] = {"undefined", "null",  "boolean", "number",   "string",  "array",
                                       "object",    "error", "set",     "map",      "iterator", "builtin"};
  const std::string kind = kKinds[V.Kind];
  if (V.Kind == sevUndefined || V.Kind == sevNull) return kind;
  return kind + " " + SimpleEventValueToString(V).toStdString();
}

// Runs ASetup (statements, e.g. "var s = new Set([1]);" is residual, so use bindings such as
// "let s = new Set([1]);") on AEnv, then evaluates AExpression there: its description, or "FAIL".
inline std::string EvaluateIn(TSimpleEventEnvironment& AEnv, const QString& ASetup, const QString& AExpression,
                              const THtmlViewerDomEventResult& AEvent = {}, const QString& AEventName = QString())
{
  if (!ASetup.isEmpty()) {
    THtmlViewerDomEventResult event = AEvent;
    QString out;
    int budget = kScriptLoopBudget;
    bool failed = false, returned = false, broke = false, continued = false, thrown = false;
    TSimpleEventValue completion;
    const QString body = StripScriptComments(ASetup);
    if (!PredeclareScriptBindings(body, &AEnv)) return "SETUP REJECTED";
    ExecuteScriptStatements(out, body, AEventName, event, &AEnv, 0, false, budget, failed, returned, broke, continued,
                            thrown, completion);
    if (failed || thrown) return "SETUP FAILED";
  }
  TSimpleEventValue v;
  if (!EvaluateScriptExpression(AExpression, AEventName, AEvent, &AEnv, v)) return "FAIL";
  return DescribeScriptValue(v);
}
