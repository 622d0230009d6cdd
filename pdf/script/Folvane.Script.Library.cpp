/*
 * Creates the prototype objects of the script engine and fills Object, Function and Array with
 * native methods. InitBuiltins makes the prototypes first and then runs the installers, which
 * attach lambdas through JsRegister and publish the constructors as globals. The Array prototype
 * methods other than toString pass their this value through ThisArray and then work directly on
 * the Items vector. Their loops call Step, so long arrays use up the script's budget, and methods
 * that take a callback go back into the engine through Call, where the script may change the very
 * array being walked.
 */
#include "pdf/script/Folvane.Script.Library.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kTypeError = QStringLiteral("TypeError");

// Creates the native function and, if a prototype is given, stores it under "prototype". A null
// AProto leaves that property unset. The caller still has to publish the result with SetGlobal.
TjsObject* MakeConstructor(TjsEngine* E, const QString& AName, int AArity, TjsObject* AProto,
                           TjsNative ANative)
{
  TjsObject* ctor = E->NewFunction(AName, std::move(ANative), AArity);
  if (AProto) ctor->Put(QStringLiteral("prototype"), TjsValue::Obj(AProto));
  return ctor;
}

// The start of a visit over positions fixed when the method began: a callback that removed
// elements makes the position invalid.
const TjsValue& ItemAt(TjsEngine* E, const TjsObject* AArray, size_t AIndex)
{
  // The result is a reference into Items, so it holds only until the vector is resized. Callers
  // that run script code afterwards have to copy it first.
  if (AIndex >= AArray->Items->size())
    E->Throw(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(AIndex),
             QStringLiteral("Error"));
  return (*AArray->Items)[AIndex];
}

// Clamps a relative position the way slice does.
int64_t RelativePos(int AValue, int64_t ACount)
{
  // Widened to 64 bits before the addition. With 5 items, -2 gives 3, -9 gives 0 and 8 gives 5, so
  // the result lies between 0 and ACount and can be used as an iterator offset.
  int64_t v = AValue;
  if (v < 0) v = std::max<int64_t>(0, ACount + v);
  return std::min(v, ACount);
}

}  // namespace

// AName serves both as the function's own name and as the property key on ATarget.
TjsObject* JsRegister(TjsEngine* AEngine, TjsObject* ATarget, const QString& AName, int AArity,
                      TjsNative ANative)
{
  TjsObject* f = AEngine->NewFunction(AName, std::move(ANative), AArity);
  ATarget->Put(AName, TjsValue::Obj(f));
  return f;
}

// The common entry check of the array methods. It throws a TypeError for anything but an array, so
// callers use the returned pointer and its Items without a further test.
TjsObject* TjsEngine::ThisArray(const TjsValue& AThis)
{
  if (!AThis.IsObject() || !AThis.O->IsArray()) Throw(QStringLiteral("Kein Array"), kTypeError);
  return AThis.O;
}

void TjsEngine::InitBuiltins()
{
  // The prototypes must exist before the first installer runs, because installers read these
  // fields and hang methods on them. FObjectProto is not assigned here although the first
  // installer reads it, so it has to be set before this method is called. The class name passed
  // here is what Object.prototype.toString prints, as in "[object Array]".
  FFunctionProto = NewObject(QStringLiteral("Function"));
  FArrayProto = NewObject(QStringLiteral("Array"));
  FStringProto = NewObject(QStringLiteral("String"));
  FNumberProto = NewObject(QStringLiteral("Number"));
  FBoolProto = NewObject(QStringLiteral("Boolean"));
  FDateProto = NewObject(QStringLiteral("Date"));
  FRegExpProto = NewObject(QStringLiteral("RegExp"));
  FErrorProto = NewObject(QStringLiteral("Error"));
  JsInstallObjectFunctionArray(this);
  JsInstallString(this);
  JsInstallNumberBooleanGlobals(this);
  JsInstallMath(this);
  JsInstallDate(this);
  JsInstallRegExp(this);
  JsInstallErrorsJsonConsole(this);
}

// Installs the three constructors and their prototype methods. In the lambdas, T is the this value
// and A the argument list. Many of them capture the engine as a plain pointer, so the functions
// must not be called after the engine is gone.
void JsInstallObjectFunctionArray(TjsEngine* E)
{
  using A = const TjsArgs&;
  using T = const TjsValue&;
  TjsObject* op = E->FObjectProto;
  JsRegister(E, op, QStringLiteral("toString"), 0, [](T AThis, A) {
    if (AThis.IsObject()) return TjsValue::Str(QStringLiteral("[object ") + AThis.O->ClassName + QLatin1Char(']'));
    return TjsValue::Str(AThis.ToStr());
  });
  JsRegister(E, op, QStringLiteral("hasOwnProperty"), 1, [](T AThis, A AArgs) {
    if (!AThis.IsObject()) return TjsValue::Bool(false);
    // Only the result of GetOwn matters here; the value it writes to v is dropped.
    TjsValue v;
    return TjsValue::Bool(AThis.O->GetOwn(TjsEngine::ArgAt(AArgs, 0).ToStr(), v));
  });
  JsRegister(E, op, QStringLiteral("valueOf"), 0, [](T AThis, A) { return AThis; });

  TjsObject* object = MakeConstructor(E, QStringLiteral("Object"), 1, op, [E](T, A AArgs) {
    // An object argument is handed back as the same object. Anything else, primitives included,
    // yields a new empty object.
    if (!AArgs.empty() && AArgs[0].IsObject()) return AArgs[0];
    return TjsValue::Obj(E->NewObject());
  });
  JsRegister(E, object, QStringLiteral("keys"), 1, [E](T, A AArgs) {
    const TjsValue v = TjsEngine::ArgAt(AArgs, 0);
    TjsArgs keys;
    // A value that is not an object has no keys and gives an empty array instead of an error.
    if (v.IsObject()) {
      const QStringList names = v.O->Keys();
      for (const QString& k : names) {
        E->Step();
        keys.push_back(TjsValue::Str(k));
      }
    }
    return TjsValue::Obj(E->NewArray(keys));
  });
  E->SetGlobal(QStringLiteral("Object"), TjsValue::Obj(object));

  // The result type is spelled out because the body has no return statement from which TjsValue
  // could be deduced.
  TjsObject* function = MakeConstructor(E, QStringLiteral("Function"), 0, E->FFunctionProto, [E](T, A) -> TjsValue {
    E->Throw(QStringLiteral("Function() wird nicht unterstützt"), kTypeError);
  });
  JsRegister(E, E->FFunctionProto, QStringLiteral("call"), 1, [E](T AThis, A AArgs) {
    // The first argument becomes this and the others are passed on: f.call(o, 1, 2) calls f with
    // {1, 2}. The size test keeps begin() + 1 from running past the end of an empty list.
    const TjsArgs rest(AArgs.size() > 1 ? AArgs.begin() + 1 : AArgs.end(), AArgs.end());
    return E->Call(AThis, TjsEngine::ArgAt(AArgs, 0), rest);
  });
  JsRegister(E, E->FFunctionProto, QStringLiteral("apply"), 2, [E](T AThis, A AArgs) {
    const TjsValue list = TjsEngine::ArgAt(AArgs, 1);
    TjsArgs args;
    if (list.IsObject() && list.O->IsArray()) {
      // The steps are charged before the copy is made, so an exhausted budget stops a huge list
      // early. The call then works on the copy and is not affected if the script changes the array
      // meanwhile. A second argument that is not an array means a call without arguments.
      for (size_t i = 0; i < list.O->Items->size(); ++i) E->Step();
      args = *list.O->Items;
    }
    return E->Call(AThis, TjsEngine::ArgAt(AArgs, 0), args);
  });
  E->SetGlobal(QStringLiteral("Function"), TjsValue::Obj(function));

  TjsObject* ap = E->FArrayProto;
  TjsObject* array = MakeConstructor(E, QStringLiteral("Array"), 1, ap, [E](T, A AArgs) {
    // One numeric argument is a length, so Array(3) has three items and Array(3.7) is cut to three
    // as well. Array("3") and Array(1, 2) take their arguments as elements.
    if (AArgs.size() == 1 && AArgs[0].Kind == jkNumber) {
      const double m = std::trunc(AArgs[0].N);
      // NaN needs its own test because every ordered comparison with it is false. The upper bound,
      // which also catches infinity, must come before the cast below, since converting a double
      // outside the range of int64_t is undefined.
      if (std::isnan(m) || m > double(kJsMaxItems))
        E->Throw(QStringLiteral("Ungültige Arraylänge"), QStringLiteral("RangeError"));
      TjsObject* a = E->NewArray();
      if (m > 0) a->ResizeItems(int64_t(m));
      return TjsValue::Obj(a);
    }
    return TjsValue::Obj(E->NewArray(AArgs));
  });
  JsRegister(E, array, QStringLiteral("isArray"), 1, [](T, A AArgs) {
    const TjsValue v = TjsEngine::ArgAt(AArgs, 0);
    return TjsValue::Bool(v.IsObject() && v.O->IsArray());
  });
  JsRegister(E, ap, QStringLiteral("push"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    // The old length is taken before the resize because it marks where the new elements go.
    const size_t n = a->Items->size();
    a->ResizeItems(int64_t(n + AArgs.size()));
    std::copy(AArgs.begin(), AArgs.end(), a->Items->begin() + ptrdiff_t(n));
    return TjsValue::Num(double(a->Items->size()));
  });
  JsRegister(E, ap, QStringLiteral("pop"), 0, [E](T AThis, A) {
    TjsObject* a = E->ThisArray(AThis);
    if (a->Items->empty()) return TjsValue();
    // A copy, since the reference from back() would dangle after the resize.
    const TjsValue last = a->Items->back();
    a->ResizeItems(int64_t(a->Items->size()) - 1);
    return last;
  });
  JsRegister(E, ap, QStringLiteral("shift"), 0, [E](T AThis, A) {
    TjsObject* a = E->ThisArray(AThis);
    if (a->Items->empty()) return TjsValue();
    // Moving elements is cheap, so one step covers up to 64 of them: 130 items cost three steps,
    // for i = 0, 64 and 128.
    for (size_t i = 0; i < a->Items->size(); i += 64) E->Step();
    const TjsValue first = a->Items->front();
    a->Items->erase(a->Items->begin());
    // erase changes the vector without going through ResizeItems, so the memory charge of the one
    // item is given back by hand.
    E->ChargeMemory(-int64_t(sizeof(TjsValue)));
    return first;
  });
  JsRegister(E, ap, QStringLiteral("unshift"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    for (size_t i = 0; i < a->Items->size(); i += 64) E->Step();
    const size_t n = a->Items->size();
    a->ResizeItems(int64_t(n + AArgs.size()));
    // Source and target overlap, so the move has to run from the back. For [a, b] and one new
    // element, b goes to index 2, then a to index 1, and index 0 is free for the copy.
    std::move_backward(a->Items->begin(), a->Items->begin() + ptrdiff_t(n), a->Items->end());
    std::copy(AArgs.begin(), AArgs.end(), a->Items->begin());
    return TjsValue::Num(double(a->Items->size()));
  });
  JsRegister(E, ap, QStringLiteral("join"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    const TjsValue sepArg = TjsEngine::ArgAt(AArgs, 0);
    const QString sep = sepArg.IsUndef() ? QStringLiteral(",") : sepArg.ToStr();
    // When BeginJoin refuses the array, the result is empty text and EndJoin must not be called.
    // After a successful BeginJoin, EndJoin runs on both the normal and the throwing path;
    // otherwise the array would stay marked as being joined.
    if (!E->BeginJoin(a)) return TjsValue::Str(QString());
    QString r;
    try {
      TjsDepthGuard depth(E);
      for (size_t i = 0; i < a->Items->size(); ++i) {
        E->Step();
        if (i) r += sep;
        const TjsValue& v = (*a->Items)[i];
        // Null and undefined elements add no text but keep their separator, so [1, null, 2] gives
        // "1,,2". The length is checked in each round, which stops an oversized text while it is
        // still growing.
        if (!v.IsNullish()) r += v.ToStr();
        E->CheckLength(r.size());
      }
    } catch (...) {
      E->EndJoin(a);
      throw;
    }
    E->EndJoin(a);
    E->CheckString(r);
    return TjsValue::Str(r);
  });
  JsRegister(E, ap, QStringLiteral("toString"), 0, [E](T AThis, A) {
    // Every element is visited and the text built anew: both cost.
    const QString text = AThis.ToStr();
    const int64_t items = AThis.IsObject() && AThis.O->IsArray() ? int64_t(AThis.O->Items->size()) : 0;
    E->ChargeWork(std::max<int64_t>(text.size(), items));
    return TjsValue::Str(text);
  });
  JsRegister(E, ap, QStringLiteral("indexOf"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    const int64_t n = int64_t(a->Items->size());
    // A negative start counts from the end, as slice does.
    const int64_t start = RelativePos(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 1), 0), n);
    const TjsValue needle = TjsEngine::ArgAt(AArgs, 0);
    for (int64_t i = start; i < n; ++i) {
      E->Step();
      if (StrictEquals((*a->Items)[size_t(i)], needle)) return TjsValue::Num(double(i));
    }
    return TjsValue::Num(-1);
  });
  JsRegister(E, ap, QStringLiteral("slice"), 2, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    const int64_t n = int64_t(a->Items->size());
    const int64_t start = RelativePos(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 0), n);
    // The default end is the array length, capped because ArgToInt takes an int. For [1, 2, 3, 4],
    // slice(1, -1) gives start 1 and end 3, hence [2, 3]. A start at or behind the end leaves the
    // result empty.
    const int64_t end = RelativePos(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 1), int(std::min<int64_t>(n, INT32_MAX))), n);
    TjsArgs out;
    for (int64_t i = start; i < end; ++i) {
      E->Step();
      out.push_back((*a->Items)[size_t(i)]);
    }
    return TjsValue::Obj(E->NewArray(out));
  });
  JsRegister(E, ap, QStringLiteral("splice"), 2, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    const int64_t n = int64_t(a->Items->size());
    const int64_t start = RelativePos(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 0), n);
    // With only a start given, everything from there on is removed. The clamp keeps the iterator
    // ranges below inside the vector for negative or oversized counts.
    int64_t count = AArgs.size() < 2 ? n - start : TjsEngine::ArgToInt(AArgs[1], 0);
    count = std::clamp<int64_t>(count, 0, n - start);
    for (int64_t i = 0; i < n; i += 64) E->Step();
    // Both parts must be copied out before the array is cut at start. For [1, 2, 3, 4] and
    // splice(1, 2, 9), removed is {2, 3} and rest is {4}; the array shrinks to [1], grows to three
    // items and ends as [1, 9, 4], while [2, 3] is returned.
    TjsArgs removed(a->Items->begin() + ptrdiff_t(start), a->Items->begin() + ptrdiff_t(start + count));
    TjsArgs rest(a->Items->begin() + ptrdiff_t(start + count), a->Items->end());
    a->ResizeItems(start);
    const TjsArgs inserted(AArgs.size() > 2 ? AArgs.begin() + 2 : AArgs.end(), AArgs.end());
    a->ResizeItems(start + int64_t(inserted.size()) + int64_t(rest.size()));
    std::copy(inserted.begin(), inserted.end(), a->Items->begin() + ptrdiff_t(start));
    std::copy(rest.begin(), rest.end(), a->Items->begin() + ptrdiff_t(start + int64_t(inserted.size())));
    return TjsValue::Obj(E->NewArray(removed));
  });
  JsRegister(E, ap, QStringLiteral("concat"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    TjsArgs out;
    const auto append = [&](const TjsValue& AValue) {
      E->Step();
      // The limit is tested before each element is added, so the temporary list cannot outgrow it.
      if (int64_t(out.size()) >= kJsMaxItems) E->Throw(QStringLiteral("Ungültige Arraylänge"), QStringLiteral("RangeError"));
      out.push_back(AValue);
    };
    for (const TjsValue& v : *a->Items) append(v);
    for (const TjsValue& arg : AArgs) {
      // Array arguments are opened by one level only; arrays inside them are appended as single
      // elements.
      if (arg.IsObject() && arg.O->IsArray()) {
        const TjsArgs items = *arg.O->Items;
        for (const TjsValue& v : items) append(v);
      } else {
        append(arg);
      }
    }
    return TjsValue::Obj(E->NewArray(out));
  });
  JsRegister(E, ap, QStringLiteral("reverse"), 0, [E](T AThis, A) {
    TjsObject* a = E->ThisArray(AThis);
    for (size_t i = 0; i < a->Items->size(); i += 64) E->Step();
    std::reverse(a->Items->begin(), a->Items->end());
    return AThis;
  });
  JsRegister(E, ap, QStringLiteral("sort"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    // Sorting happens on a copy. The compare function may touch the array without disturbing this
    // loop, and if it throws, the array keeps its old order.
    TjsArgs work = *a->Items;
    const TjsValue cmp = TjsEngine::ArgAt(AArgs, 0);
    const auto before = [&](const TjsValue& X, const TjsValue& Y) {
      E->Step();
      // Without a compare function the texts are compared, so 10 sorts before 9. Each comparison
      // costs one step; 100 items in reverse order need 4950.
      if (cmp.IsObject()) return E->Call(cmp, TjsValue(), {X, Y}).ToNumber() < 0;
      return X.ToStr() < Y.ToStr();
    };
    // Straight insertion: stable, and the compare function sees the same call pattern.
    for (size_t i = 1; i < work.size(); ++i) {
      TjsValue x = work[i];
      size_t j = i;
      while (j > 0 && before(x, work[j - 1])) {
        work[j] = work[j - 1];
        --j;
      }
      work[j] = x;
    }
    *a->Items = std::move(work);
    return AThis;
  });
  // The shared loop of forEach, map and filter. The length is fixed at the start, so elements
  // appended by the callback are not visited. The natives below capture this lambda by value
  // because it is a local that ends with the installer.
  const auto visit = [E](T AThis, A AArgs, const std::function<void(size_t, const TjsValue&)>& AEach) {
    TjsObject* a = E->ThisArray(AThis);
    const TjsValue fn = TjsEngine::ArgAt(AArgs, 0), self = TjsEngine::ArgAt(AArgs, 1);
    const size_t n = a->Items->size();
    for (size_t i = 0; i < n; ++i) {
      // Copied because the callback may resize Items and invalidate the reference.
      const TjsValue item = ItemAt(E, a, i);
      AEach(i, E->Call(fn, self, {item, TjsValue::Num(double(i)), AThis}));
    }
    return a;
  };
  JsRegister(E, ap, QStringLiteral("forEach"), 1, [visit](T AThis, A AArgs) {
    visit(AThis, AArgs, [](size_t, const TjsValue&) {});
    return TjsValue();
  });
  JsRegister(E, ap, QStringLiteral("map"), 1, [E, visit](T AThis, A AArgs) {
    TjsArgs out;
    visit(AThis, AArgs, [&](size_t, const TjsValue& AResult) { out.push_back(AResult); });
    return TjsValue::Obj(E->NewArray(out));
  });
  JsRegister(E, ap, QStringLiteral("filter"), 1, [E, visit](T AThis, A AArgs) {
    TjsArgs out;
    // Read before the this value has been checked, but used only inside the callback, which runs
    // after visit has passed ThisArray. A null pointer therefore never reaches ItemAt.
    const TjsObject* a = AThis.IsObject() ? AThis.O : nullptr;
    visit(AThis, AArgs, [&](size_t AIndex, const TjsValue& AResult) {
      if (AResult.ToBool()) out.push_back(ItemAt(E, a, AIndex));
    });
    return TjsValue::Obj(E->NewArray(out));
  });
  JsRegister(E, ap, QStringLiteral("reduce"), 1, [E](T AThis, A AArgs) {
    TjsObject* a = E->ThisArray(AThis);
    const TjsValue fn = TjsEngine::ArgAt(AArgs, 0);
    const size_t n = a->Items->size();
    size_t i = 0;
    TjsValue acc;
    // The argument count decides, not the value, so an explicit undefined counts as a start value.
    // Without one the first element is the start: summing [1, 2, 3] begins with acc = 1 at index 1
    // and goes through 3 to 6. An empty array then has nothing to start with and throws.
    if (AArgs.size() < 2) {
      if (n == 0) E->Throw(QStringLiteral("reduce ohne Startwert"), kTypeError);
      acc = (*a->Items)[0];
      i = 1;
    } else {
      acc = AArgs[1];
    }
    for (; i < n; ++i) {
      const TjsValue item = ItemAt(E, a, i);
      acc = E->Call(fn, TjsValue(), {acc, item, TjsValue::Num(double(i)), AThis});
    }
    return acc;
  });
  E->SetGlobal(QStringLiteral("Array"), TjsValue::Obj(array));
}
