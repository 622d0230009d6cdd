#pragma once
// The entry point of the form script interpreter. A host creates a TjsEngine, defines its
// globals with the factory operations, runs script text with Eval and script functions with
// Call. The engine owns every object, node and scope made through it (call scopes that no
// closure keeps are freed on return). Script errors leave Eval and Call as EjsThrow; the step
// budget, nesting depth, element and string caps and the memory budget end a runaway script
// with a RangeError. One thread at a time; natives may nest Call and Eval.

#include "pdf/script/Folvane.Script.Values.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TjsNode;
class TjsScope;
class TFvRegex;

constexpr int64_t kJsMaxSteps = 2000000;
// Nested statements, expressions and calls of one evaluation, natives included.
constexpr int kJsMaxDepth = 3000;
// Native stack a running evaluation may use, a guard for small thread stacks and sanitizers.
constexpr int64_t kJsMaxStackBytes = 3 * 1024 * 1024;
constexpr int kJsMaxParseDepth = 1000;
constexpr int64_t kJsMaxItems = int64_t(1) << 22;
constexpr int64_t kJsMaxStringLength = int64_t(1) << 24;
constexpr int64_t kJsMemoryBudget = int64_t(256) << 20;
// Work that costs one step of the budget: characters copied or array elements touched by one
// operation, so that a step moving megabytes is no cheaper than the steps it stands for.
constexpr int64_t kJsWorkPerStep = 128;

class TjsEngine {
public:
  TjsEngine();
  ~TjsEngine();
  TjsEngine(const TjsEngine&) = delete;
  TjsEngine& operator=(const TjsEngine&) = delete;

  // Factory operations; the engine owns the results.
  TjsObject* NewObject(const QString& AClass = QStringLiteral("Object"));
  TjsObject* NewArray(const TjsArgs& AItems = {});
  TjsObject* NewFunction(const QString& AName, TjsNative ANative, int ALength);
  TjsValue NewError(const QString& AMessage, const QString& AName);
  TjsObject* NewDate(double AMs);
  // Raises EjsThrow carrying NewError of the two; never returns.
  [[noreturn]] void Throw(const QString& AMessage, const QString& AName);

  // Property access on any value; raise the TypeErrors for undefined and null bases.
  TjsValue GetProp(const TjsValue& ABase, const QString& AName);
  void SetProp(const TjsValue& ABase, const QString& AName, const TjsValue& AValue);
  void SetGlobal(const QString& AName, const TjsValue& AValue);
  TjsValue GetGlobal(const QString& AName);

  // Calls a script or native function. An outermost call (none running) starts a fresh step
  // budget; a nested one counts on.
  TjsValue Call(const TjsValue& AFunc, const TjsValue& AThis, const TjsArgs& AArgs);
  // Evaluates the text; the result is the program's completion value. A nested Eval counts on
  // the step budget of the evaluation that started it.
  TjsValue Eval(const QString& ACode);
  TjsValue Eval(const QString& ACode, const TjsValue& AThis);

  // Brackets a host operation that runs several Eval and Call: inside, they all count on one
  // step budget, so scripts that call back into the host cannot restart it.
  void BeginOperation();
  void EndOperation();

  // Helpers for natives.
  static TjsValue ArgAt(const TjsArgs& AArgs, int AIndex);
  static int ArgToInt(const TjsValue& AValue, int ADefault);
  static bool IsConstructCall(const TjsValue& AThis);
  static TjsValue ConstructFlag();
  static double LocalToEpochMs(const QDateTime& ALocal);
  static QDateTime EpochMsToLocal(double AMs);

  // Installs the standard library (once, from the constructor).
  void InitBuiltins();
  // A compiled expression for a RegExp object (flags i and m applied); a refused pattern is the
  // script's "Error".
  std::shared_ptr<const TFvRegex> RegexOf(const TjsObject* ARegExp);
  // A small cache of compiled expressions by options and source.
  std::shared_ptr<const TFvRegex> CachedRegex(const QString& AKey) const;
  void CacheRegex(const QString& AKey, std::shared_ptr<const TFvRegex> ARegex);
  // The array check of the Array methods: This as an array, or a TypeError "Kein Array".
  TjsObject* ThisArray(const TjsValue& AThis);

  // For the evaluator and the values: budgets and ownership.
  void Step();
  // Charges AUnits characters or elements (kJsWorkPerStep of them make one step).
  void ChargeWork(int64_t AUnits);
  void ChargeMemory(int64_t ABytes);
  // RangeError for a string past the length cap; big strings count against the memory budget.
  void CheckString(const QString& AText);
  // The length cap alone, for a text that is still growing (checked in full when done).
  void CheckLength(qsizetype ALength);
  TjsNode* AddNode();
  // One shared text per identifier, so that name lookups mostly compare addresses.
  QString Intern(const QString& AName);
  TjsScope* AddScope(TjsScope* AParent);
  bool BeginJoin(const TjsObject* AArray);
  void EndJoin(const TjsObject* AArray);
  // Entered around every nested statement, expression, call and native re-entry.
  void EnterDepth();
  void LeaveDepth() { --FDepth; }

  std::vector<std::unique_ptr<TjsObject>> FObjects;
  std::vector<std::unique_ptr<TjsNode>> FNodes;
  std::vector<std::unique_ptr<TjsScope>> FScopes;
  TjsObject* FGlobal = nullptr;
  TjsScope* FGlobalScope = nullptr;
  TjsObject* FObjectProto = nullptr;
  TjsObject* FFunctionProto = nullptr;
  TjsObject* FArrayProto = nullptr;
  TjsObject* FStringProto = nullptr;
  TjsObject* FNumberProto = nullptr;
  TjsObject* FBoolProto = nullptr;
  TjsObject* FDateProto = nullptr;
  TjsObject* FRegExpProto = nullptr;
  TjsObject* FErrorProto = nullptr;
  int64_t FSteps = 0;
  int64_t FMaxSteps = kJsMaxSteps;
  QString FOutput;

  // Call scopes of running functions, not owned here (the runner frees them unless kept).
  std::vector<TjsScope*> FActiveScopes;

private:
  friend class TjsEntry;
  void ScanStrings();
  void DropNodes(size_t AMark);

  int FDepth = 0;
  // Set when the depth limit was hit: until the outermost evaluation ends, every step raises
  // again, so catch and finally blocks that recurse cannot start the storm anew.
  bool FDepthExceeded = false;
  int FRunning = 0;  // evaluations and calls running
  const char* FStackBase = nullptr;
  int64_t FMemUsed = 0;
  int64_t FStringsSinceScan = 0;
  int64_t FStringsLive = 0;
  QSet<const TjsObject*> FJoining;
  QSet<QString> FAtoms;
  std::vector<std::pair<QString, std::shared_ptr<const TFvRegex>>> FRegexCache;
};

// Counts one level of nesting for the scope of a block; RangeError past the bound.
class TjsDepthGuard {
public:
  explicit TjsDepthGuard(TjsEngine* AEngine) : E(AEngine) { E->EnterDepth(); }
  ~TjsDepthGuard() { E->LeaveDepth(); }
  TjsDepthGuard(const TjsDepthGuard&) = delete;
  TjsDepthGuard& operator=(const TjsDepthGuard&) = delete;

private:
  TjsEngine* E;
};
