#pragma once
// The expression evaluator of the page-script subset: a recursive-descent parser that computes
// while it parses (no tokens, no tree). ?:, || and && evaluate only the operand they take (the
// other one must still parse) and give an operand's value; one equality and one relational
// operator per level; + - * / % by ApplyScriptArithmetic; literals of arrays and objects stay
// text until a member is read. Nesting, steps and scanned text draw from the run's budget. The
// environment is borrowed and may be null; the event record is copied. Nothing raises: an
// unsupported form, or a budget used up, gives false.

#include "html/dom/FvHtml.DomEvents.h"
#include "html/script/FvHtml.Script.Values.h"

#include <QString>

class TSimpleEventConditionParser {
public:
  TSimpleEventConditionParser(const QString& AExpression, const QString& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables);
  // The whole text as one expression (trailing blanks allowed); starts over at each call.
  bool EvaluateValue(TSimpleEventValue& AValue);
  // EvaluateValue and the truthiness of its value; false on failure.
  bool Evaluate(bool& AValue);

private:
  struct TState;
  QString FEventName;
  THtmlViewerDomEventResult FEventResult;
  qsizetype FPosition = 1;
  QString FText;
  TSimpleEventEnvironment* FVariables = nullptr;
};

bool EvaluateScriptExpression(const QString& AExpression, const QString& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                              TSimpleEventValue& AValue);
// Charges work proportional to a text of ALength characters that is scanned again (a literal,
// a collection text, a loop body) to the run's step budget: the environment's, or that of the
// evaluation running on this thread. False once the budget is used up.
bool ChargeScriptText(TSimpleEventEnvironment* AVariables, qsizetype ALength);
bool ScriptValueIsTruthy(const TSimpleEventValue& AValue);
bool ScriptValuesEqual(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, bool AStrict);
