#pragma once
// Values and scopes of the page-script evaluator. A value is one small record copied by value:
// arrays, objects, Sets, Maps and iterators carry their contents as script literal text and a
// reference id for identity, so there is no object heap. One environment (a chain of block
// scopes) serves one run and belongs to the thread that runs it; only the reference-id counter
// is shared between threads. Nothing here raises for script reasons: refusals return false.

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

enum TSimpleEventValueKind {
  sevUndefined, sevNull, sevBoolean, sevNumber, sevString, sevArray, sevObject, sevError,
  sevSet, sevMap, sevIterator, sevBuiltin
};

struct TSimpleEventValue {
  TSimpleEventValueKind Kind = sevUndefined;
  bool BooleanValue = false;
  double NumberValue = 0;
  uint64_t ReferenceId = 0;
  QString StringValue;
  QString TypeName;

  static TSimpleEventValue Undefined() { return {}; }
  static TSimpleEventValue Null();
  static TSimpleEventValue Boolean(bool AValue);
  // StringValue is the number text unless AText is given (a literal as written).
  static TSimpleEventValue Number(double AValue, const QString& AText = QString());
  static TSimpleEventValue String(const QString& AValue);
  // A composite value of AKind with AText as contents and a fresh reference id.
  static TSimpleEventValue Composite(TSimpleEventValueKind AKind, const QString& AText,
                                     const QString& ATypeName = QString());
};

enum TSimpleEventBindingKind { sebkVar, sebkLet, sebkConst };

struct TSimpleEventBinding {
  bool Initialized = false;
  TSimpleEventBindingKind Kind = sebkVar;
  TSimpleEventValue Value;
};

// Budgets of one run, kept with its environment so that every evaluation, statement and
// callback of the run draws from the same account.
struct TSimpleEventBudget {
  // Evaluation steps (primaries, operators, statements) of one run; a page's time bound.
  static constexpr int64_t kMaxSteps = 1'000'000;
  // Nesting of expressions, calls and literal expansion before evaluation refuses.
  static constexpr int kMaxDepth = 512;
  // Longest string a concatenation may build.
  static constexpr qsizetype kMaxStringLength = 1 << 22;
  // Residual text one run may hand on.
  static constexpr qsizetype kMaxOutputLength = 1 << 22;
  int64_t Steps = 0;
  int Depth = 0;
  // Set when a budget above was used up; stays set for the rest of the run.
  bool Exhausted = false;
};

class TSimpleEventEnvironment {
public:
  TSimpleEventEnvironment();
  TSimpleEventEnvironment(const TSimpleEventEnvironment&) = delete;
  TSimpleEventEnvironment& operator=(const TSimpleEventEnvironment&) = delete;

  void EnterBlock();
  // Removes the innermost scope unless it is scope 0.
  void LeaveBlock();
  int ScopeCount() const { return int(FScopes.size()); }
  bool PredeclareBinding(const QString& AName, TSimpleEventBindingKind AKind);
  bool DeclareBinding(const QString& AName, const TSimpleEventValue& AValue, TSimpleEventBindingKind AKind,
                      bool AHasInitializer);
  bool Assign(const QString& AName, const TSimpleEventValue& AValue, bool ACreateIfMissing);
  // Stores a collection changed in place; ignores const.
  bool MutateValue(const QString& AName, const TSimpleEventValue& AValue);
  bool TryGetValue(const QString& AName, TSimpleEventValue& AValue);
  bool HadUninitializedAccess() const { return FUninitializedAccess; }
  void ClearAccessError() { FUninitializedAccess = false; }

  // The run's budgets: CountStep is false (and Exhausted set) once the steps are used up.
  TSimpleEventBudget& Budget() { return FSharedBudget ? *FSharedBudget : FBudget; }
  bool CountStep(int64_t ACost = 1);
  // Draws from ABudget (borrowed; it must outlive the environment) instead of the run's own,
  // so that all runs of one page share one account.
  void ShareBudget(TSimpleEventBudget& ABudget) { FSharedBudget = &ABudget; }

private:
  TSimpleEventBinding* Find(const QString& AName);
  std::vector<QHash<QString, TSimpleEventBinding>> FScopes;
  bool FUninitializedAccess = false;
  TSimpleEventBudget FBudget;
  TSimpleEventBudget* FSharedBudget = nullptr;
};

// "undefined", "null", "true", the number text, the string, the array's literal text,
// "[object Object]", "Error: message", "[object Set Iterator]", the builtin's name.
QString SimpleEventValueToString(const TSimpleEventValue& AValue);
// The number text of the interpreter: 15 significant digits, fixed notation for decimal
// exponents -3..15 (of 0.d1d2... x 10^e), otherwise d.dddE[-]x; "INF", "-INF", "NAN".
QString ScriptNumberToText(double AValue);
// The invariant number parser: blanks, sign, digits with optional fraction and exponent,
// blanks; or INF/+INF/-INF/NAN in any case. Refuses hexadecimal and out-of-range values.
bool TryParseScriptNumber(QStringView AText, double& AValue);
bool TryScriptValueToNumber(const TSimpleEventValue& AValue, double& ANumber);
// AOperator is one of + - * / %.
bool ApplyScriptArithmetic(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, QStringView AOperator,
                           TSimpleEventValue& AResult);
inline bool IsScriptIdentifierStart(QChar C)
{
  const char16_t u = C.unicode();
  return u == u'$' || u == u'_' || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}
inline bool IsScriptIdentifierChar(QChar C) { return IsScriptIdentifierStart(C) || (C >= u'0' && C <= u'9'); }
// The next value of the process-wide id counter (atomic); the first id is 1.
uint64_t NextScriptReferenceId();
