/*
 * Holds the state and limits that script runs share: ownership of objects, nodes and scopes, value
 * factories, and the budgets that stop a run. Eval parses text into nodes and lets a TjsRunner
 * execute them, while Call hands a function straight to a runner; both open with a TjsEntry, so
 * only the outermost run resets the step count. Step, EnterDepth and ChargeMemory report a passed
 * limit through Throw, which wraps a script error object in EjsThrow. The memory budget applies to
 * the sum of FMemUsed and FStringsLive.
 */
#include "pdf/script/Folvane.Script.Engine.h"

#include "pdf/script/Folvane.Script.Eval.h"
#include "pdf/script/Folvane.Script.Parser.h"
#include "platform/regex/FvRegex.h"

#include <QTimeZone>

#include <algorithm>

#include <cmath>
#include <limits>

namespace {

const QString kRangeError = QStringLiteral("RangeError");
const QString kTypeError = QStringLiteral("TypeError");

}  // namespace

// Marks an evaluation or call of the engine as running. The outermost one starts a fresh step
// budget and fixes where the native stack begins; nested ones count on.
class TjsEntry {
public:
  explicit TjsEntry(TjsEngine* AEngine) : E(AEngine)
  {
    if (E->FRunning == 0) {
      E->FSteps = 0;
      E->FDepthExceeded = false;
      E->FStackBase = reinterpret_cast<const char*>(__builtin_frame_address(0));
    }
    ++E->FRunning;
  }
  ~TjsEntry()
  {
    // Without a base EnterDepth skips its stack check, so a later use outside a run is not
    // measured against a frame that is gone.
    if (--E->FRunning == 0) E->FStackBase = nullptr;
  }
  TjsEntry(const TjsEntry&) = delete;
  TjsEntry& operator=(const TjsEntry&) = delete;

private:
  TjsEngine* E;
};

// Does by hand what TjsEntry does by scope, so each call needs its EndOperation, also when an
// exception passes. While FRunning stays above zero, the entries made by Eval and Call do not
// reset the budget.
void TjsEngine::BeginOperation()
{
  if (FRunning == 0) {
    FSteps = 0;
    FDepthExceeded = false;
    FStackBase = reinterpret_cast<const char*>(__builtin_frame_address(0));
  }
  ++FRunning;
}

void TjsEngine::EndOperation()
{
  if (--FRunning == 0) FStackBase = nullptr;
}

TjsEngine::TjsEngine()
{
  // The root prototype has no prototype itself and must exist before the global object, because
  // NewObject links each new object to FObjectProto.
  FObjects.push_back(std::make_unique<TjsObject>(this, nullptr, QStringLiteral("Object")));
  FObjectProto = FObjects.back().get();
  FGlobal = NewObject(QStringLiteral("global"));
  FGlobalScope = AddScope(nullptr);
  FGlobalScope->This = TjsValue::Obj(FGlobal);
  InitBuiltins();
}

TjsEngine::~TjsEngine()
{
  // Clearing here, not in member destruction, ends scopes, nodes and objects in this order while
  // the other engine fields still exist.
  FOutput.clear();
  FScopes.clear();
  FNodes.clear();
  FObjects.clear();
}

TjsObject* TjsEngine::NewObject(const QString& AClass)
{
  // Charged before the object is made, so a RangeError leaves nothing half registered in FObjects.
  ChargeMemory(int64_t(sizeof(TjsObject)) + 64);
  FObjects.push_back(std::make_unique<TjsObject>(this, FObjectProto, AClass));
  return FObjects.back().get();
}

TjsObject* TjsEngine::NewArray(const TjsArgs& AItems)
{
  TjsObject* a = NewObject(QStringLiteral("Array"));
  // While no array prototype is set, the object keeps the FObjectProto it got from NewObject; the
  // other factories do the same.
  if (FArrayProto) a->Proto = FArrayProto;
  a->SetItems(AItems);
  return a;
}

TjsObject* TjsEngine::NewFunction(const QString& AName, TjsNative ANative, int ALength)
{
  TjsObject* f = NewObject(QStringLiteral("Function"));
  if (FFunctionProto) f->Proto = FFunctionProto;
  f->Native = std::make_unique<TjsNative>(std::move(ANative));
  f->Put(QStringLiteral("name"), TjsValue::Str(AName));
  f->Put(QStringLiteral("length"), TjsValue::Num(ALength));
  return f;
}

TjsValue TjsEngine::NewError(const QString& AMessage, const QString& AName)
{
  TjsObject* e = NewObject(QStringLiteral("Error"));
  if (FErrorProto) e->Proto = FErrorProto;
  e->Put(QStringLiteral("message"), TjsValue::Str(AMessage));
  e->Put(QStringLiteral("name"), TjsValue::Str(AName));
  return TjsValue::Obj(e);
}

TjsObject* TjsEngine::NewDate(double AMs)
{
  TjsObject* d = NewObject(QStringLiteral("Date"));
  if (FDateProto) d->Proto = FDateProto;
  d->Prim = TjsValue::Num(AMs);
  return d;
}

void TjsEngine::Throw(const QString& AMessage, const QString& AName)
{
  // The error object itself may be made past the memory budget: it is small and reports it.
  const int64_t saved = FMemUsed;
  // NewError charges memory through NewObject. With the budget already used up that charge would
  // call Throw again without end, so the counter is set far below zero; half the minimum leaves
  // room for sums without overflow. Restoring it afterwards also leaves the error object
  // uncharged.
  FMemUsed = std::numeric_limits<int64_t>::min() / 2;
  TjsValue error;
  try {
    error = NewError(AMessage, AName);
  } catch (...) {
    FMemUsed = saved;
    throw;
  }
  FMemUsed = saved;
  throw EjsThrow(error, AName + QStringLiteral(": ") + AMessage);
}

// Primitives have no properties of their own here and read from their prototype, except that
// strings answer length and valid indices first: on "abc", "1" gives "b", while "3" goes on to the
// prototype. Undefined and null end in the default branch, which never returns.
TjsValue TjsEngine::GetProp(const TjsValue& ABase, const QString& AName)
{
  switch (ABase.Kind) {
    case jkBool: return FBoolProto ? FBoolProto->Get(AName) : TjsValue();
    case jkNumber: return FNumberProto ? FNumberProto->Get(AName) : TjsValue();
    case jkString: {
      if (AName == QLatin1String("length")) return TjsValue::Num(double(ABase.S.size()));
      bool ok = false;
      const int idx = AName.toInt(&ok);
      if (ok && idx >= 0 && idx < ABase.S.size()) return TjsValue::Str(QString(ABase.S[idx]));
      return FStringProto ? FStringProto->Get(AName) : TjsValue();
    }
    case jkObject: return ABase.O->Get(AName);
    default:
      Throw(QStringLiteral("Eigenschaft \"%1\" von %2 kann nicht gelesen werden")
                .arg(AName, ABase.ToStr()),
            kTypeError);
  }
}

// Writing to a boolean, number or string does nothing and raises no error.
void TjsEngine::SetProp(const TjsValue& ABase, const QString& AName, const TjsValue& AValue)
{
  if (ABase.IsObject()) {
    ABase.O->Put(AName, AValue);
  } else if (ABase.IsNullish()) {
    Throw(QStringLiteral("Eigenschaft \"%1\" von %2 kann nicht gesetzt werden")
              .arg(AName, ABase.ToStr()),
          kTypeError);
  }
}

void TjsEngine::SetGlobal(const QString& AName, const TjsValue& AValue) { FGlobal->Put(AName, AValue); }

TjsValue TjsEngine::GetGlobal(const QString& AName) { return FGlobal->Get(AName); }

TjsValue TjsEngine::Call(const TjsValue& AFunc, const TjsValue& AThis, const TjsArgs& AArgs)
{
  TjsEntry entry(this);
  if (!AFunc.IsObject() || !AFunc.O->IsCallable()) Throw(QStringLiteral("Keine Funktion"), kTypeError);
  TjsRunner runner(this);
  return runner.Invoke(AFunc.O, AThis, AArgs);
}

TjsValue TjsEngine::Eval(const QString& ACode) { return Eval(ACode, TjsValue::Obj(FGlobal)); }

TjsValue TjsEngine::Eval(const QString& ACode, const TjsValue& AThis)
{
  TjsEntry entry(this);
  TjsDepthGuard depth(this);
  // The nodes of this program are the tail of FNodes from here on, so a failed parse is undone by
  // cutting back to the mark.
  const size_t mark = FNodes.size();
  TjsNode* prog = nullptr;
  try {
    TjsParser parser(this, ACode);
    prog = parser.Program_();
  } catch (...) {
    DropNodes(mark);
    throw;
  }
  // Without functions nothing can refer to the program's nodes after its run, so they go then
  // (when still last), and a host that evaluates many small texts does not pile them up.
  const size_t count = FNodes.size() - mark;
  bool keep = false;
  for (size_t i = mark; i < FNodes.size() && !keep; ++i)
    keep = FNodes[i]->Kind == nkFunc || FNodes[i]->Kind == nkFuncDecl;
  // A nested evaluation hands the outer one its own "this" back.
  const TjsValue outerThis = FGlobalScope->This;
  // The size test protects nodes added by nested evaluations. With a mark of 100 and 20 own nodes,
  // a nested Eval that keeps 30 nodes for its functions leaves 150, not 120; cutting back to 100
  // would free nodes those functions still need.
  const auto finish = [&] {
    FGlobalScope->This = outerThis;
    if (!keep && FNodes.size() == mark + count) DropNodes(mark);
  };
  TjsRunner runner(this);
  try {
    const TjsValue r = runner.RunProgram(prog, AThis);
    finish();
    return r;
  } catch (...) {
    finish();
    throw;
  }
}

void TjsEngine::DropNodes(size_t AMark)
{
  if (FNodes.size() <= AMark) return;
  // The refund per node must equal the charge in AddNode, or FMemUsed drifts with each evaluation.
  FMemUsed -= int64_t(FNodes.size() - AMark) * (int64_t(sizeof(TjsNode)) + 32);
  FNodes.resize(AMark);
}

TjsValue TjsEngine::ArgAt(const TjsArgs& AArgs, int AIndex)
{
  return AIndex >= 0 && size_t(AIndex) < AArgs.size() ? AArgs[size_t(AIndex)] : TjsValue();
}

// Undefined gives the default, but NaN gives 0. Values are clamped before the cast, since
// converting an out-of-range double to int is undefined; infinity thus becomes 2147483647, and
// -2.7 becomes -2.
int TjsEngine::ArgToInt(const TjsValue& AValue, int ADefault)
{
  if (AValue.IsUndef()) return ADefault;
  const double d = AValue.ToNumber();
  if (std::isnan(d)) return 0;
  if (d > 2147483647.0) return 2147483647;
  if (d < -2147483647.0) return -2147483647;
  return int(std::trunc(d));
}

// The marker passed as "this" is a null character followed by "new", four characters in all;
// IsConstructCall tests exactly this form, so the two change together.
TjsValue TjsEngine::ConstructFlag() { return TjsValue::Str(QString(QChar(0)) + QStringLiteral("new")); }

bool TjsEngine::IsConstructCall(const TjsValue& AThis)
{
  return AThis.Kind == jkString && AThis.S.size() == 4 && AThis.S[0] == QChar(0) &&
         QStringView(AThis.S).mid(1) == u"new";
}

namespace {

// The local zone, read once per thread and again only when the TZ variable changes: reading it
// costs file-system calls on every use otherwise.
const QTimeZone& LocalZone()
{
  thread_local QByteArray tz = qgetenv("TZ");
  thread_local QTimeZone zone = QTimeZone::systemTimeZone();
  const QByteArray now = qgetenv("TZ");
  if (now != tz) {
    tz = now;
    zone = QTimeZone::systemTimeZone();
  }
  return zone;
}

}  // namespace

// Only the date and time fields of ALocal count; they are read in the local zone whatever zone
// ALocal carries.
double TjsEngine::LocalToEpochMs(const QDateTime& ALocal)
{
  const QDateTime local(ALocal.date(), ALocal.time(), LocalZone());
  return double(local.toMSecsSinceEpoch());
}

QDateTime TjsEngine::EpochMsToLocal(double AMs)
{
  // Quotient and remainder both take the sign of AMs, so they add up before 1970 too: -1500 gives
  // -1 second and -500 milliseconds.
  const double secs = std::trunc(AMs / 1000);
  const double rest = std::fmod(std::trunc(AMs), 1000);
  return QDateTime::fromSecsSinceEpoch(qint64(secs), LocalZone())
      .addMSecs(qint64(rest));
}

void TjsEngine::Step()
{
  // FSteps stays above the limit after the throw, so a script that catches the error fails again
  // at its next step.
  if (++FSteps > FMaxSteps) Throw(QStringLiteral("Skript abgebrochen (zu viele Schritte)"), kRangeError);
  if (FDepthExceeded) Throw(QStringLiteral("Skript abgebrochen (zu tief verschachtelt)"), kRangeError);
}

void TjsEngine::ChargeWork(int64_t AUnits)
{
  // Amounts below one step are free and the rest rounds down: 127 units cost nothing, 1000 cost 7
  // steps.
  if (AUnits < kJsWorkPerStep) return;
  FSteps += AUnits / kJsWorkPerStep;
  if (FSteps > FMaxSteps) Throw(QStringLiteral("Skript abgebrochen (zu viele Schritte)"), kRangeError);
}

void TjsEngine::EnterDepth()
{
  ++FDepth;
  bool deep = FDepth > kJsMaxDepth;
  if (!deep && FStackBase) {
    const char* here = reinterpret_cast<const char*>(__builtin_frame_address(0));
    // The stack grows towards lower addresses, so base minus current frame is the number of bytes
    // in use.
    deep = FStackBase - here > kJsMaxStackBytes;
  }
  if (deep) {
    // Undone here because the destructor of a TjsDepthGuard does not run when its constructor
    // throws.
    --FDepth;
    FDepthExceeded = true;
    Throw(QStringLiteral("Skript abgebrochen (zu tief verschachtelt)"), kRangeError);
  }
}

void TjsEngine::ChargeMemory(int64_t ABytes)
{
  FMemUsed += ABytes;
  // Negative amounts are refunds and skip the check. A refused charge is taken back, so the caller
  // owes nothing for what it did not allocate.
  if (ABytes > 0 && FMemUsed + FStringsLive > kJsMemoryBudget) {
    FMemUsed -= ABytes;
    Throw(QStringLiteral("Skript abgebrochen (zu viel Speicher)"), kRangeError);
  }
}

void TjsEngine::CheckLength(qsizetype ALength)
{
  if (ALength > kJsMaxStringLength) Throw(QStringLiteral("Zeichenkette zu lang"), kRangeError);
}

void TjsEngine::CheckString(const QString& AText)
{
  if (AText.size() > kJsMaxStringLength) Throw(QStringLiteral("Zeichenkette zu lang"), kRangeError);
  // Shorter strings are not counted at all; ScanStrings uses the same bound, and the two must
  // agree. Sizes are doubled because a QChar takes two bytes.
  if (AText.size() < 65536) return;
  FStringsSinceScan += 2 * int64_t(AText.size());
  // A scan walks everything, so it waits for as much new text as it last found alive.
  if (FStringsSinceScan < std::max(int64_t(64) << 20, FStringsLive)) return;
  ScanStrings();
  // The scan sees only stored values, so a new text that is not stored yet is added by hand.
  FStringsLive += 2 * int64_t(AText.size());
  if (FMemUsed + FStringsLive > kJsMemoryBudget)
    Throw(QStringLiteral("Skript abgebrochen (zu viel Speicher)"), kRangeError);
}

void TjsEngine::ScanStrings()
{
  // Big strings are shared by value, so their live size is measured by a walk over everything
  // a script can reach, each buffer once.
  QSet<const void*> seen;
  int64_t live = 0;
  const auto count = [&](const TjsValue& AValue) {
    if (AValue.Kind != jkString || AValue.S.size() < 65536) return;
    // Copies of a QString share one buffer, so its address identifies the text: a million
    // characters held by ten properties count once, as 2 million bytes.
    const void* data = AValue.S.constData();
    if (seen.contains(data)) return;
    seen.insert(data);
    live += 2 * int64_t(AValue.S.size());
  };
  for (const auto& o : FObjects) {
    for (const auto& item : o->FProps.Items()) count(item.second);
    if (o->Items)
      for (const TjsValue& v : *o->Items) count(v);
    count(o->Prim);
  }
  for (const auto& s : FScopes)
    for (const auto& item : s->Vars.Items()) count(item.second);
  // Scopes of running calls are not in FScopes; without this loop, big strings in their variables
  // would be missed.
  for (const TjsScope* s : FActiveScopes)
    for (const auto& item : s->Vars.Items()) count(item.second);
  FStringsSinceScan = 0;
  FStringsLive = live;
}

TjsNode* TjsEngine::AddNode()
{
  ChargeMemory(int64_t(sizeof(TjsNode)) + 32);
  FNodes.push_back(std::make_unique<TjsNode>());
  return FNodes.back().get();
}

std::shared_ptr<const TFvRegex> TjsEngine::CachedRegex(const QString& AKey) const
{
  for (const auto& entry : FRegexCache)
    if (entry.first == AKey) return entry.second;
  return nullptr;
}

void TjsEngine::CacheRegex(const QString& AKey, std::shared_ptr<const TFvRegex> ARegex)
{
  // Drops the entry added first, not the one unused longest, as lookups do not reorder. Holders of
  // a dropped expression keep it alive through their shared pointer.
  if (FRegexCache.size() >= 32) FRegexCache.erase(FRegexCache.begin());
  FRegexCache.emplace_back(AKey, std::move(ARegex));
}

QString TjsEngine::Intern(const QString& AName)
{
  const auto it = FAtoms.constFind(AName);
  if (it != FAtoms.constEnd()) return *it;
  // Past the cap new names are returned unshared, which bounds the table and costs only slower
  // comparisons.
  if (FAtoms.size() < 100000) FAtoms.insert(AName);
  return AName;
}

TjsScope* TjsEngine::AddScope(TjsScope* AParent)
{
  FScopes.push_back(std::make_unique<TjsScope>(AParent));
  return FScopes.back().get();
}

// Detects arrays that contain themselves: false means a join of this array is already under way.
// Only a caller that got true may call EndJoin, or it would remove the mark of the outer join.
bool TjsEngine::BeginJoin(const TjsObject* AArray)
{
  if (FJoining.contains(AArray)) return false;
  FJoining.insert(AArray);
  return true;
}

void TjsEngine::EndJoin(const TjsObject* AArray) { FJoining.remove(AArray); }
