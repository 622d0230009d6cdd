#pragma once
// The tree-walking evaluator of form scripts: TjsScope holds variables, TjsRunner runs a
// program or calls a function. A runner lives for one Eval or Call of its engine; scopes that a
// closure may reach stay with the engine. Script errors leave as EjsThrow.

#include "pdf/script/Folvane.Script.Parser.h"
#include "pdf/script/Folvane.Script.Values.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

class TjsEngine;

class TjsScope {
public:
  explicit TjsScope(TjsScope* AParent);
  // The nearest scope (this one or an enclosing one) that holds the name, or null.
  TjsScope* Find(const QString& AName);

  TjsPropMap Vars;
  TjsScope* Parent = nullptr;
  TjsValue This;
  // A function was made here or in a scope below: the scope must outlive its call.
  bool Captured = false;
};

class TjsRunner {
public:
  explicit TjsRunner(TjsEngine* AEngine) : E(AEngine) {}

  TjsValue Invoke(TjsObject* F, const TjsValue& AThis, const TjsArgs& AArgs);
  TjsValue RunProgram(const TjsNode* AProg, const TjsValue& AThis);

private:
  struct TResult {
    int Code = 0;  // 0 normal, 1 return, 2 break, 3 continue
    TjsValue Value;
  };

  void Hoist(const TjsNode* AFunc, TjsScope* AScope);
  TjsObject* MakeFunction(const TjsNode* AFunc, TjsScope* AScope);
  TResult ExecList(const TjsNode* ANode, size_t AStart, TjsScope* AScope);
  TResult Exec(const TjsNode* ANode, TjsScope* AScope);
  TResult ExecLoopBody(const TjsNode* ABody, TjsScope* AScope, TjsValue& ALast, bool& AStop);
  TResult ExecForIn(const TjsNode* ANode, TjsScope* AScope);
  TResult ExecTry(const TjsNode* ANode, TjsScope* AScope);
  TResult ExecSwitch(const TjsNode* ANode, TjsScope* AScope);
  TjsValue EvalNode(const TjsNode* ANode, TjsScope* AScope);
  TjsValue EvalCall(const TjsNode* ANode, TjsScope* AScope);
  TjsValue EvalNew(const TjsNode* ANode, TjsScope* AScope);
  TjsValue EvalAssign(const TjsNode* ANode, TjsScope* AScope);
  TjsValue EvalUpdate(const TjsNode* ANode, TjsScope* AScope);
  TjsValue LookupVar(const QString& AName, TjsScope* AScope);
  void AssignTo(const TjsNode* ATarget, const TjsValue& AValue, TjsScope* AScope);
  QString MemberKey(const TjsNode* AMember, TjsScope* AScope);
  TjsValue ApplyOperator(TjsOpId AOp, const QString& AText, const TjsValue& A, const TjsValue& B);

  TjsEngine* E;
  // Statement values are kept only where a program's completion value can be seen: not inside
  // function bodies, where a kept value would share every string that a loop builds.
  bool FKeepCompletion = true;
};
