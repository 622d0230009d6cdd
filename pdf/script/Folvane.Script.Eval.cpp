/*
 * Runs scripts by walking their syntax tree directly. Exec handles statements and hands back a
 * code with a value, so return, break and continue travel upwards as ordinary results, while
 * script errors travel as C++ exceptions. EvalNode handles expressions, and a function call leads
 * from it through EvalCall and Invoke back into Exec. Names are sought along the scope chain first
 * and on the engine's global object second. Before a body runs, its scope must be filled by Hoist,
 * and a scope that a function was made in passes to the engine when its call ends.
 */
#include "pdf/script/Folvane.Script.Eval.h"

#include "pdf/script/Folvane.Script.Engine.h"

#include <cmath>
#include <exception>
#include <limits>

namespace {

const QString kArguments = QStringLiteral("arguments");

// A scope of one call or catch block: freed when it ends unless a closure keeps it.
class TTempScope {
public:
  // Lists the scope as active for the lifetime of this object. The destructor pops the last entry
  // without looking at it, so these objects must end in reverse order of their creation; keep them
  // as local variables, which also holds when an exception unwinds the call.
  TTempScope(TjsEngine* AEngine, TjsScope* AParent) : E(AEngine), S(new TjsScope(AParent))
  {
    E->ChargeMemory(kCost);
    E->FActiveScopes.push_back(S);
  }
  ~TTempScope()
  {
    E->FActiveScopes.pop_back();
    // Captured can only be judged now, because the body may make a function at any point. A kept
    // scope stays charged, since its memory is still in use.
    if (S->Captured) {
      E->FScopes.emplace_back(S);
    } else {
      E->ChargeMemory(-kCost);
      delete S;
    }
  }
  // A copy would pop an entry that belongs to another scope and release S a second time.
  TTempScope(const TTempScope&) = delete;
  TTempScope& operator=(const TTempScope&) = delete;
  TjsScope* Get() const { return S; }

private:
  static constexpr int64_t kCost = 256;
  TjsEngine* E;
  TjsScope* S;
};

double JsPow(double X, double Y)
{
  // std::pow gives 1 for pow(1, NaN) and for pow(-1, infinity), where scripts expect NaN. These
  // cases are therefore settled before the library call.
  if (std::isnan(Y)) return std::numeric_limits<double>::quiet_NaN();
  if (Y == 0) return 1;
  if ((X == 1 || X == -1) && std::isinf(Y)) return std::numeric_limits<double>::quiet_NaN();
  return std::pow(X, Y);
}

// Operands of a comparison: a Date compares by its time, other objects by their text.
TjsValue ComparePrimitive(const TjsValue& AValue)
{
  // Primitives pass unchanged so that null, undefined and booleans are still compared as numbers
  // later, not as text.
  if (!AValue.IsObject()) return AValue;
  if (AValue.O->ClassName == QLatin1String("Date") && !AValue.O->IsArray())
    return TjsValue::Num(AValue.O->Prim.ToNumber());
  return TjsValue::Str(AValue.ToStr());
}

}  // namespace

TjsScope::TjsScope(TjsScope* AParent) : Parent(AParent)
{
  // A catch block thus sees the this of the code around it; Invoke overwrites the copy for a real
  // call.
  if (AParent) This = AParent->This;
}

TjsScope* TjsScope::Find(const QString& AName)
{
  for (TjsScope* s = this; s; s = s->Parent)
    if (s->Vars.contains(AName)) return s;
  return nullptr;
}

// The new scope hangs below the function's closure, not below the caller's scope, so free names
// resolve where the function was written. Native functions get no scope at all.
TjsValue TjsRunner::Invoke(TjsObject* F, const TjsValue& AThis, const TjsArgs& AArgs)
{
  E->Step();
  TjsDepthGuard depth(E);
  if (F->Native) return (*F->Native)(AThis, AArgs);
  const TjsNode* fn = F->FuncDef;
  TTempScope temp(E, F->Closure);
  TjsScope* scope = temp.Get();
  scope->This = AThis;
  // Missing arguments become undefined and surplus ones get no variable: f(a, b) called as f(1)
  // has a = 1 and b undefined.
  for (qsizetype i = 0; i < fn->Params.size(); ++i)
    scope->Vars.insert(fn->Params[i], size_t(i) < AArgs.size() ? AArgs[size_t(i)] : TjsValue());
  // The array is built from the passed arguments, surplus ones included. A later write to a
  // parameter variable does not reach it.
  if (fn->UsesArguments) scope->Vars.insert(kArguments, TjsValue::Obj(E->NewArray(AArgs)));
  // A function expression sees itself under its name; a declaration's name is already bound
  // where it was declared.
  if (fn->Kind == nkFunc && !fn->Str.isEmpty() && !scope->Vars.contains(fn->Str))
    scope->Vars.insert(fn->Str, TjsValue::Obj(F));
  // Must follow the parameters: Hoist leaves names that exist alone, so "var a" in a function with
  // a parameter a keeps the passed value.
  Hoist(fn, scope);
  const bool keep = FKeepCompletion;
  // The flag belongs to the runner, not to the call, so it is switched off for this body and put
  // back by TRestore even when the body throws. Without that, the calling program would lose its
  // completion value after its first function call.
  FKeepCompletion = false;
  struct TRestore {
    bool& Flag;
    bool Old;
    ~TRestore() { Flag = Old; }
  } restore{FKeepCompletion, keep};
  const TResult r = Exec(fn->K(0), scope);
  // Only an explicit return delivers a value; a body that runs off its end yields undefined.
  return r.Code == 1 ? r.Value : TjsValue();
}

TjsValue TjsRunner::RunProgram(const TjsNode* AProg, const TjsValue& AThis)
{
  // The global scope belongs to the engine and outlives this run, so variables of one program are
  // visible to the next one on the same engine.
  TjsScope* global = E->FGlobalScope;
  global->This = AThis;
  Hoist(AProg, global);
  const TResult r = ExecList(AProg, 0, global);
  return r.Value;
}

void TjsRunner::Hoist(const TjsNode* AFunc, TjsScope* AScope)
{
  // Names that exist keep their value. In the global scope this means that a second program with
  // "var total;" does not clear the total of the first.
  for (const QString& name : AFunc->Hoisted)
    if (!AScope->Vars.contains(name)) AScope->Vars.insert(name, TjsValue());
  // Functions are bound before the first statement runs, so a script may call one above its
  // declaration. Exec can therefore skip nkFuncDecl.
  for (const TjsNode* decl : AFunc->FuncDecls)
    AScope->Vars.insert(decl->Str, TjsValue::Obj(MakeFunction(decl, AScope)));
}

TjsObject* TjsRunner::MakeFunction(const TjsNode* AFunc, TjsScope* AScope)
{
  // The new function reaches all enclosing scopes through Parent, so each must survive its call.
  // The walk may stop at the first marked scope, because whoever marked it has marked everything
  // above it too.
  for (TjsScope* s = AScope; s && !s->Captured; s = s->Parent) s->Captured = true;
  TjsObject* f = E->NewObject(QStringLiteral("Function"));
  if (E->FFunctionProto) f->Proto = E->FFunctionProto;
  f->FuncDef = AFunc;
  f->Closure = AScope;
  f->Put(QStringLiteral("length"), TjsValue::Num(double(AFunc->Params.size())));
  f->Put(QStringLiteral("name"), TjsValue::Str(AFunc->Str));
  // Each function gets its own prototype object pointing back to it. EvalNew gives it to the
  // instances, and instanceof searches for it in their chain.
  TjsObject* proto = E->NewObject(QStringLiteral("Object"));
  proto->Put(QStringLiteral("constructor"), TjsValue::Obj(f));
  f->Put(QStringLiteral("prototype"), TjsValue::Obj(proto));
  return f;
}

// AStart lets ExecSwitch pass 1 and skip a clause's test, which is kid 0. The first statement with
// a code other than 0 ends the list, and the code goes to the caller.
TjsRunner::TResult TjsRunner::ExecList(const TjsNode* ANode, size_t AStart, TjsScope* AScope)
{
  TResult out;
  for (size_t i = AStart; i < ANode->Kids.size(); ++i) {
    const TjsNode* kid = ANode->Kids[i];
    TResult r = Exec(kid, AScope);
    if (r.Code != 0) {
      // A return always hands over its value, even undefined. For break and continue an earlier
      // value survives: "{ 5; break; }" ends with code 2 and value 5.
      if (r.Code == 1 || (FKeepCompletion && !r.Value.IsUndef())) out.Value = r.Value;
      out.Code = r.Code;
      return out;
    }
    // An expression statement counts even when it yields undefined, other statements only when
    // they yield something. So "1; var x = 2;" completes with 1, but "1; void 0;" with undefined.
    if (FKeepCompletion && (!r.Value.IsUndef() || (kid && kid->Kind == nkExpr))) out.Value = r.Value;
  }
  return out;
}

TjsRunner::TResult TjsRunner::ExecLoopBody(const TjsNode* ABody, TjsScope* AScope,
                                           TjsValue& ALast, bool& AStop)
{
  TResult r = Exec(ABody, AScope);
  if (FKeepCompletion && !r.Value.IsUndef()) ALast = r.Value;
  // Return and break both stop the loop. The loops test for code 1 first and pass it on, whereas a
  // break ends there and becomes code 0. A continue needs no handling, as the body has already
  // been left.
  AStop = r.Code == 1 || r.Code == 2;
  return r;
}

TjsRunner::TResult TjsRunner::Exec(const TjsNode* ANode, TjsScope* AScope)
{
  // A null node stands for an absent part, such as the else branch of an if without one.
  if (!ANode) return {};
  E->Step();
  TjsDepthGuard depth(E);
  switch (ANode->Kind) {
    case nkVar:
      // Kids come in pairs of name and initialiser, the latter null if absent: "var a = 1, b;" has
      // the kids a, 1, b, null. A name without initialiser is only created if it is missing, so
      // "var b;" inside a loop does not reset b in each round.
      for (size_t i = 0; i + 1 < ANode->Kids.size(); i += 2) {
        const TjsNode* id = ANode->Kids[i];
        if (const TjsNode* init = ANode->Kids[i + 1])
          AssignTo(id, EvalNode(init, AScope), AScope);
        else if (!AScope->Find(id->Str))
          AScope->Vars.insert(id->Str, TjsValue());
      }
      return {};
    case nkBlock: return ExecList(ANode, 0, AScope);
    case nkIf:
      return EvalNode(ANode->K(0), AScope).ToBool() ? Exec(ANode->K(1), AScope)
                                                    : Exec(ANode->K(2), AScope);
    // The kids are start, condition, step and body, and the first three may be null; without a
    // condition only break, return or an error ends the loop. All rounds share AScope, so
    // functions made in the body see the same loop variable and, called afterwards, its final
    // value.
    case nkFor: {
      if (const TjsNode* init = ANode->K(0)) {
        if (init->Kind == nkVar) Exec(init, AScope);
        else EvalNode(init, AScope);
      }
      TjsValue last;
      for (;;) {
        if (ANode->K(1) && !EvalNode(ANode->K(1), AScope).ToBool()) break;
        bool stop = false;
        TResult r = ExecLoopBody(ANode->K(3), AScope, last, stop);
        if (r.Code == 1) return r;
        if (stop) break;
        if (ANode->K(2)) EvalNode(ANode->K(2), AScope);
      }
      return {0, last};
    }
    case nkForIn: return ExecForIn(ANode, AScope);
    case nkWhile: {
      TjsValue last;
      while (EvalNode(ANode->K(0), AScope).ToBool()) {
        bool stop = false;
        TResult r = ExecLoopBody(ANode->K(1), AScope, last, stop);
        if (r.Code == 1) return r;
        if (stop) break;
      }
      return {0, last};
    }
    // Here the body is kid 0 and the condition kid 1, the reverse of while. The condition is also
    // tested after a continue.
    case nkDoWhile: {
      TjsValue last;
      for (;;) {
        bool stop = false;
        TResult r = ExecLoopBody(ANode->K(0), AScope, last, stop);
        if (r.Code == 1) return r;
        if (stop) break;
        if (!EvalNode(ANode->K(1), AScope).ToBool()) break;
      }
      return {0, last};
    }
    case nkReturn: return {1, ANode->K(0) ? EvalNode(ANode->K(0), AScope) : TjsValue()};
    case nkBreak: return {2, {}};
    case nkContinue: return {3, {}};
    case nkThrow: throw EjsThrow::CreateValue(EvalNode(ANode->K(0), AScope));
    case nkTry: return ExecTry(ANode, AScope);
    case nkSwitch: return ExecSwitch(ANode, AScope);
    case nkExpr: return {0, EvalNode(ANode->K(0), AScope)};
    case nkEmpty:
    case nkFuncDecl: return {};
    // An expression node standing where a statement is expected is evaluated and its value counts
    // like that of a statement.
    default: return {0, EvalNode(ANode, AScope)};
  }
}

TjsRunner::TResult TjsRunner::ExecForIn(const TjsNode* ANode, TjsScope* AScope)
{
  const TjsValue obj = EvalNode(ANode->K(1), AScope);
  const bool of = ANode->Op == QLatin1String("of");
  QStringList keys;
  if (obj.IsObject()) {
    if (!of) {
      // The keys are fixed before the first round, so properties added by the body bring no
      // further rounds. With "of", only the indexes are fixed and each value is read when its
      // round starts. Values that fit none of these cases give no round.
      keys = obj.O->Keys();
    } else if (obj.O->IsArray()) {
      for (size_t i = 0; i < obj.O->Items->size(); ++i) keys.append(QString::number(i));
    }
  } else if (obj.Kind == jkString) {
    for (qsizetype i = 0; i < obj.S.size(); ++i) keys.append(QString::number(i));
  }
  const TjsNode* head = ANode->K(0);
  // With "for (var k in o)" the target is the declared name; otherwise it is any assignable
  // expression, such as o.k, whose object and key AssignTo evaluates anew in each round.
  const TjsNode* target = head && head->Kind == nkVar ? head->K(0) : head;
  TjsValue last;
  for (const QString& key : keys) {
    const TjsValue value = of ? E->GetProp(obj, key) : TjsValue::Str(key);
    AssignTo(target, value, AScope);
    bool stop = false;
    TResult r = ExecLoopBody(ANode->K(2), AScope, last, stop);
    if (r.Code == 1) return r;
    if (stop) break;
  }
  return {0, last};
}

// An error is parked in pending instead of being handled inside the C++ catch. That way the
// finally block runs at one place for all outcomes, and the error goes on only after it.
TjsRunner::TResult TjsRunner::ExecTry(const TjsNode* ANode, TjsScope* AScope)
{
  TResult result;
  std::exception_ptr pending;
  try {
    result = Exec(ANode->K(0), AScope);
  } catch (const std::exception&) {
    pending = std::current_exception();
  }
  if (pending && ANode->K(1)) {
    TjsValue caught;
    try {
      // Rethrown to sort by type, the most specific first. A script's own "throw 5" binds exactly
      // 5 to the catch variable, while host errors are wrapped in an Error object.
      std::rethrow_exception(pending);
    } catch (const EjsThrow& e) {
      caught = e.Value;
    } catch (const Exception& e) {
      caught = E->NewError(e.Message(), QStringLiteral("Error"));
    } catch (const std::exception& e) {
      caught = E->NewError(QString::fromLocal8Bit(e.what()), QStringLiteral("Error"));
    }
    // From here on pending may only hold an error raised by the catch block itself.
    pending = nullptr;
    try {
      // The extra scope confines the catch variable to the handler. Other names are still found
      // and assigned through its parent.
      TTempScope temp(E, AScope);
      if (!ANode->Str.isEmpty()) temp.Get()->Vars.insert(ANode->Str, caught);
      result = Exec(ANode->K(1), temp.Get());
    } catch (const std::exception&) {
      pending = std::current_exception();
    }
  }
  if (const TjsNode* fin = ANode->K(2)) {
    // If the finally block throws, that error leaves at once and the pending one is dropped.
    const TResult f = Exec(fin, AScope);
    // A return, break or continue of the finally block replaces the result, thrown errors too.
    if (f.Code != 0) return f;
  }
  if (pending) std::rethrow_exception(pending);
  return result;
}

TjsRunner::TResult TjsRunner::ExecSwitch(const TjsNode* ANode, TjsScope* AScope)
{
  const TjsValue disc = EvalNode(ANode->K(0), AScope);
  // The number of kids means "no clause found"; if it is still set after both searches, the last
  // loop runs no round.
  size_t start = ANode->Kids.size();
  for (size_t i = 1; i < ANode->Kids.size(); ++i) {
    const TjsNode* clause = ANode->Kids[i];
    if (clause->K(0) && StrictEquals(EvalNode(clause->K(0), AScope), disc)) {
      start = i;
      break;
    }
  }
  // The default clause is considered only after all tests have failed, wherever it stands among
  // the clauses.
  if (start == ANode->Kids.size())
    for (size_t i = 1; i < ANode->Kids.size(); ++i)
      if (!ANode->Kids[i]->K(0)) {
        start = i;
        break;
      }
  TjsValue last;
  // Execution falls through into the following clauses until a break, which ends here. Return and
  // continue are passed on, since a continue belongs to the loop around the switch.
  for (size_t i = start; i < ANode->Kids.size(); ++i) {
    TResult r = ExecList(ANode->Kids[i], 1, AScope);
    if (FKeepCompletion && !r.Value.IsUndef()) last = r.Value;
    if (r.Code == 2) break;
    if (r.Code != 0) return r;
  }
  return {0, last};
}

QString TjsRunner::MemberKey(const TjsNode* AMember, TjsScope* AScope)
{
  // The computed key becomes text, so a[1] and a["1"] name the same property.
  return AMember->Computed ? EvalNode(AMember->K(1), AScope).ToStr() : AMember->Str;
}

TjsValue TjsRunner::EvalNode(const TjsNode* ANode, TjsScope* AScope)
{
  E->Step();
  TjsDepthGuard depth(E);
  switch (ANode->Kind) {
    case nkNum:
      // The literals true, false, null and undefined share the number node and are told apart by
      // OpId.
      switch (ANode->OpId) {
        case opLitTrue: return TjsValue::Bool(true);
        case opLitFalse: return TjsValue::Bool(false);
        case opLitNull: return TjsValue::Null();
        case opLitUndef: return TjsValue();
        default: return TjsValue::Num(ANode->Num);
      }
    case nkStr: return TjsValue::Str(ANode->Str);
    case nkIdent: return LookupVar(ANode->Str, AScope);
    case nkThis: return AScope->This;
    case nkArray: {
      TjsArgs items;
      items.reserve(ANode->Kids.size());
      // A gap in the literal is a null kid and becomes undefined, so [1,,3] has three elements.
      for (const TjsNode* kid : ANode->Kids)
        items.push_back(kid ? EvalNode(kid, AScope) : TjsValue());
      return TjsValue::Obj(E->NewArray(items));
    }
    case nkObject: {
      TjsObject* obj = E->NewObject(QStringLiteral("Object"));
      for (size_t i = 0; i + 1 < ANode->Kids.size(); i += 2)
        obj->Put(ANode->Kids[i]->Str, EvalNode(ANode->Kids[i + 1], AScope));
      return TjsValue::Obj(obj);
    }
    case nkFunc: return TjsValue::Obj(MakeFunction(ANode, AScope));
    case nkCall: return EvalCall(ANode, AScope);
    case nkNew: return EvalNew(ANode, AScope);
    case nkMember: {
      const TjsValue obj = EvalNode(ANode->K(0), AScope);
      return E->GetProp(obj, MemberKey(ANode, AScope));
    }
    case nkUnary: {
      const TjsValue v = EvalNode(ANode->K(0), AScope);
      switch (ANode->OpId) {
        case opNot: return TjsValue::Bool(!v.ToBool());
        case opNeg: return TjsValue::Num(-v.ToNumber());
        case opPlus: return TjsValue::Num(v.ToNumber());
        // What remains is the bitwise not: ~5 gives -6.
        default: return TjsValue::Num(double(~v.ToInt32()));
      }
    }
    case nkUpdate: return EvalUpdate(ANode, AScope);
    case nkBinary: {
      const TjsValue a = EvalNode(ANode->K(0), AScope);
      const TjsValue b = EvalNode(ANode->K(1), AScope);
      return ApplyOperator(ANode->OpId, ANode->Op, a, b);
    }
    case nkLogical: {
      const TjsValue a = EvalNode(ANode->K(0), AScope);
      switch (ANode->OpId) {
        case opAnd:
          if (!a.ToBool()) return a;
          break;
        case opOr:
          if (a.ToBool()) return a;
          break;
        default:
          if (!a.IsNullish()) return a;
      }
      return EvalNode(ANode->K(1), AScope);
    }
    case nkAssign: return EvalAssign(ANode, AScope);
    case nkCond:
      return EvalNode(ANode->K(0), AScope).ToBool() ? EvalNode(ANode->K(1), AScope)
                                                    : EvalNode(ANode->K(2), AScope);
    case nkSeq: {
      TjsValue v;
      for (const TjsNode* kid : ANode->Kids) v = EvalNode(kid, AScope);
      return v;
    }
    // Each evaluation makes a new object, so lastIndex starts at 0 whenever the literal is
    // reached.
    case nkRegex: {
      TjsObject* re = E->NewObject(QStringLiteral("RegExp"));
      if (E->FRegExpProto) re->Proto = E->FRegExpProto;
      re->Prim = TjsValue::Str(ANode->Str);
      re->Flags = ANode->Flags;
      re->Put(QStringLiteral("source"), TjsValue::Str(ANode->Str));
      re->Put(QStringLiteral("global"), TjsValue::Bool(ANode->Flags.contains(QLatin1Char('g'))));
      re->Put(QStringLiteral("ignoreCase"),
              TjsValue::Bool(ANode->Flags.contains(QLatin1Char('i'))));
      re->Put(QStringLiteral("lastIndex"), TjsValue::Num(0));
      return TjsValue::Obj(re);
    }
    case nkTypeof: {
      const TjsNode* op = ANode->K(0);
      // An unknown name would raise a ReferenceError in LookupVar, but typeof must answer
      // "undefined". The test covers both places that LookupVar searches.
      if (op->Kind == nkIdent && !AScope->Find(op->Str) && !E->FGlobal->Has(op->Str))
        return TjsValue::Str(QStringLiteral("undefined"));
      return TjsValue::Str(EvalNode(op, AScope).TypeName());
    }
    case nkDelete: {
      const TjsNode* op = ANode->K(0);
      if (op->Kind == nkMember) {
        const TjsValue obj = EvalNode(op->K(0), AScope);
        const QString key = MemberKey(op, AScope);
        if (obj.IsObject()) obj.O->Delete(key);
      }
      return TjsValue::Bool(true);
    }
    case nkVoid:
      EvalNode(ANode->K(0), AScope);
      return TjsValue();
    default: E->Throw(QStringLiteral("Ausdruck nicht unterstützt"), QStringLiteral("SyntaxError"));
  }
}

// In o.f(x), o is evaluated once and serves both for finding f and as its this. Any other callee
// gets the global object as this.
TjsValue TjsRunner::EvalCall(const TjsNode* ANode, TjsScope* AScope)
{
  const TjsNode* callee = ANode->K(0);
  TjsValue fn, self;
  QString name;
  if (callee->Kind == nkMember) {
    self = EvalNode(callee->K(0), AScope);
    name = MemberKey(callee, AScope);
    fn = E->GetProp(self, name);
  } else {
    fn = EvalNode(callee, AScope);
    self = TjsValue::Obj(E->FGlobal);
    if (callee->Kind == nkIdent || callee->Kind == nkStr) name = callee->Str;
  }
  TjsArgs args;
  args.reserve(ANode->Kids.size() - 1);
  for (size_t i = 1; i < ANode->Kids.size(); ++i) args.push_back(EvalNode(ANode->Kids[i], AScope));
  // Tested after the arguments, so their side effects happen even if the call then fails.
  if (!fn.IsObject() || !fn.O->IsCallable())
    E->Throw(QStringLiteral("%1 ist keine Funktion")
                 .arg(name.isEmpty() ? QStringLiteral("Ausdruck") : name),
             QStringLiteral("TypeError"));
  return Invoke(fn.O, self, args);
}

TjsValue TjsRunner::EvalNew(const TjsNode* ANode, TjsScope* AScope)
{
  const TjsValue ctor = EvalNode(ANode->K(0), AScope);
  TjsArgs args;
  for (size_t i = 1; i < ANode->Kids.size(); ++i) args.push_back(EvalNode(ANode->Kids[i], AScope));
  if (!ctor.IsObject() || !ctor.O->IsCallable())
    E->Throw(QStringLiteral("Kein Konstruktor"), QStringLiteral("TypeError"));
  // A native constructor builds its own object; the flag in place of this tells it that it was
  // called with new.
  if (ctor.O->Native) return Invoke(ctor.O, TjsEngine::ConstructFlag(), args);
  TjsObject* obj = E->NewObject(QStringLiteral("Object"));
  // Read at each construction: replacing the prototype property affects only objects made later.
  // If it holds no object, the new one keeps the prototype from NewObject.
  const TjsValue proto = ctor.O->Get(QStringLiteral("prototype"));
  if (proto.IsObject()) obj->SetProto(proto.O);
  const TjsValue r = Invoke(ctor.O, TjsValue::Obj(obj), args);
  // A constructor may return another object in place of the new one; a returned primitive is
  // ignored.
  return r.IsObject() ? r : TjsValue::Obj(obj);
}

TjsValue TjsRunner::EvalAssign(const TjsNode* ANode, TjsScope* AScope)
{
  const TjsNode* target = ANode->K(0);
  // The target's object and key are evaluated once, before the value, as scripts expect.
  if (target->Kind == nkMember) {
    const TjsValue obj = EvalNode(target->K(0), AScope);
    const QString key = MemberKey(target, AScope);
    TjsValue v;
    if (ANode->OpId == opAssign) {
      v = EvalNode(ANode->K(1), AScope);
    } else {
      // The old value is read before the right side runs: with o.x = 1, "o.x += (o.x = 5)" gives
      // 6. OpId already names the bare operator, and chopped(1) makes "+=" into "+" for the text.
      const TjsValue old = E->GetProp(obj, key);
      v = ApplyOperator(ANode->OpId, ANode->Op.chopped(1), old, EvalNode(ANode->K(1), AScope));
    }
    E->SetProp(obj, key, v);
    return v;
  }
  TjsValue v;
  if (ANode->OpId == opAssign) {
    v = EvalNode(ANode->K(1), AScope);
  } else {
    TjsValue old = EvalNode(target, AScope);
    const TjsValue right = EvalNode(ANode->K(1), AScope);
    // "s += t" on a variable that still holds the string read above: append in place, so a
    // string grown piece by piece is not copied whole each time (unless something shares it).
    if (ANode->OpId == opAdd && target->Kind == nkIdent && old.Kind == jkString && !right.IsObject()) {
      TjsValue* slot = nullptr;
      for (TjsScope* s = AScope; s && !slot; s = s->Parent) slot = s->Vars.Find(target->Str);
      // QString copies share their buffer, so the same address and size show that the right side
      // has not given the variable another string. In "s += (s = t)" the test fails and the usual
      // path adds to the old text.
      if (slot && slot->Kind == jkString && slot->S.constData() == old.S.constData() && slot->S.size() == old.S.size()) {
        const QString text = right.ToStr();
        E->CheckLength(old.S.size() + text.size());
        // Drops this function's own share of the buffer. Otherwise the string would never count as
        // detached, and append would copy it whole each time.
        old = TjsValue();
        // Adding 3 characters to an unshared string of 1000 costs 3 units, to a shared one 1003,
        // because append then copies everything.
        E->ChargeWork(slot->S.isDetached() ? text.size() : slot->S.size() + text.size());
        slot->S.append(text);
        E->CheckString(slot->S);
        return *slot;
      }
    }
    v = ApplyOperator(ANode->OpId, ANode->Op.chopped(1), old, right);
  }
  AssignTo(target, v, AScope);
  return v;
}

TjsValue TjsRunner::EvalUpdate(const TjsNode* ANode, TjsScope* AScope)
{
  const TjsNode* target = ANode->K(0);
  const double delta = ANode->OpId == opInc ? 1 : -1;
  if (target->Kind == nkMember) {
    const TjsValue obj = EvalNode(target->K(0), AScope);
    const QString key = MemberKey(target, AScope);
    // The old value is converted first, so a postfix "5"++ yields the number 5 and stores 6.
    const double old = E->GetProp(obj, key).ToNumber();
    E->SetProp(obj, key, TjsValue::Num(old + delta));
    return TjsValue::Num(ANode->Prefix ? old + delta : old);
  }
  if (target->Kind != nkIdent)
    E->Throw(QStringLiteral("Ungültiges Zuweisungsziel"), QStringLiteral("ReferenceError"));
  const double old = LookupVar(target->Str, AScope).ToNumber();
  AssignTo(target, TjsValue::Num(old + delta), AScope);
  return TjsValue::Num(ANode->Prefix ? old + delta : old);
}

TjsValue TjsRunner::LookupVar(const QString& AName, TjsScope* AScope)
{
  for (TjsScope* s = AScope; s; s = s->Parent)
    if (const TjsValue* v = s->Vars.Find(AName)) return *v;
  if (E->FGlobal->Has(AName)) return E->FGlobal->Get(AName);
  // Comes last, so a variable or global property of that name takes precedence.
  if (AName == QLatin1String("undefined")) return TjsValue();
  E->Throw(AName + QStringLiteral(" is not defined"), QStringLiteral("ReferenceError"));
}

void TjsRunner::AssignTo(const TjsNode* ATarget, const TjsValue& AValue, TjsScope* AScope)
{
  if (ATarget && ATarget->Kind == nkIdent) {
    for (TjsScope* s = AScope; s; s = s->Parent) {
      if (TjsValue* v = s->Vars.Find(ATarget->Str)) {
        *v = AValue;
        return;
      }
    }
    // A name found in no scope becomes a property of the global object, not a variable of the
    // global scope. That is why LookupVar has to search both.
    E->FGlobal->Put(ATarget->Str, AValue);
    return;
  }
  if (ATarget && ATarget->Kind == nkMember) {
    const TjsValue obj = EvalNode(ATarget->K(0), AScope);
    E->SetProp(obj, MemberKey(ATarget, AScope), AValue);
    return;
  }
  E->Throw(QStringLiteral("Ungültiges Zuweisungsziel"), QStringLiteral("ReferenceError"));
}

TjsValue TjsRunner::ApplyOperator(TjsOpId AOp, const QString& AText, const TjsValue& A,
                                  const TjsValue& B)
{
  switch (AOp) {
    case opAdd: {
      if (A.Kind == jkNumber && B.Kind == jkNumber) return TjsValue::Num(A.N + B.N);
      // An object operand becomes text and so turns the addition into a concatenation. Without any
      // string both sides are added as numbers: null + 1 gives 1.
      const TjsValue a = A.IsObject() ? TjsValue::Str(A.ToStr()) : A;
      const TjsValue b = B.IsObject() ? TjsValue::Str(B.ToStr()) : B;
      if (a.Kind == jkString || b.Kind == jkString) {
        const QString left = a.ToStr(), right = b.ToStr();
        // Tested before joining, so that an oversized string is never built.
        if (left.size() + right.size() > kJsMaxStringLength)
          E->Throw(QStringLiteral("Zeichenkette zu lang"), QStringLiteral("RangeError"));
        E->ChargeWork(left.size() + right.size());
        const QString s = left + right;
        E->CheckString(s);
        return TjsValue::Str(s);
      }
      return TjsValue::Num(a.ToNumber() + b.ToNumber());
    }
    case opSub: return TjsValue::Num(A.ToNumber() - B.ToNumber());
    case opMul: return TjsValue::Num(A.ToNumber() * B.ToNumber());
    case opDiv: return TjsValue::Num(A.ToNumber() / B.ToNumber());
    // fmod takes the sign of the left operand, as scripts expect: -7 % 3 gives -1.
    case opMod: return TjsValue::Num(std::fmod(A.ToNumber(), B.ToNumber()));
    case opPow: return TjsValue::Num(JsPow(A.ToNumber(), B.ToNumber()));
    case opEq: return TjsValue::Bool(LooseEquals(A, B));
    case opNe: return TjsValue::Bool(!LooseEquals(A, B));
    case opSEq: return TjsValue::Bool(StrictEquals(A, B));
    case opSNe: return TjsValue::Bool(!StrictEquals(A, B));
    case opLt:
    case opGt:
    case opLe:
    case opGe: {
      const TjsValue a = ComparePrimitive(A), b = ComparePrimitive(B);
      int cmp = 0;
      if (a.Kind == jkString && b.Kind == jkString) {
        // Two strings compare by character codes, so "10" < "9" is true although 10 < 9 is false.
        cmp = a.S < b.S ? -1 : (a.S == b.S ? 0 : 1);
      } else {
        const double x = a.ToNumber(), y = b.ToNumber();
        // NaN makes all four comparisons false. It has to leave here, since the next line would
        // rank it as greater.
        if (std::isnan(x) || std::isnan(y)) return TjsValue::Bool(false);
        cmp = x < y ? -1 : (x == y ? 0 : 1);
      }
      switch (AOp) {
        case opLt: return TjsValue::Bool(cmp < 0);
        case opGt: return TjsValue::Bool(cmp > 0);
        case opLe: return TjsValue::Bool(cmp <= 0);
        default: return TjsValue::Bool(cmp >= 0);
      }
    }
    case opBitAnd: return TjsValue::Num(double(A.ToInt32() & B.ToInt32()));
    case opBitOr: return TjsValue::Num(double(A.ToInt32() | B.ToInt32()));
    case opBitXor: return TjsValue::Num(double(A.ToInt32() ^ B.ToInt32()));
    case opShl:
      // Only the low five bits of the count matter: 1 << 33 gives 2. The shift is done unsigned
      // and then turned back, so 1 << 31 gives -2147483648.
      return TjsValue::Num(double(int32_t(uint32_t(A.ToInt32()) << (uint32_t(B.ToInt32()) & 31))));
    case opShr: return TjsValue::Num(double(A.ToInt32() >> (uint32_t(B.ToInt32()) & 31)));
    // The only operator here with an unsigned result: -1 >>> 0 gives 4294967295.
    case opUShr: return TjsValue::Num(double(uint32_t(A.ToInt32()) >> (uint32_t(B.ToInt32()) & 31)));
    case opIn:
      if (!B.IsObject())
        E->Throw(QStringLiteral("\"in\" verlangt ein Objekt"), QStringLiteral("TypeError"));
      return TjsValue::Bool(B.O->Has(A.ToStr()));
    case opInstanceof: {
      if (!A.IsObject() || !B.IsObject()) return TjsValue::Bool(false);
      const TjsValue proto = B.O->Get(QStringLiteral("prototype"));
      if (!proto.IsObject()) return TjsValue::Bool(false);
      // The search starts at the prototype of A, not at A itself, and compares identity, not
      // content.
      for (const TjsObject* o = A.O->Proto; o; o = o->Proto)
        if (o == proto.O) return TjsValue::Bool(true);
      return TjsValue::Bool(false);
    }
    default:
      E->Throw(QStringLiteral("Unbekannter Operator ") + AText, QStringLiteral("SyntaxError"));
  }
}
