#pragma once
// Values and objects of the form script interpreter: the value record TjsValue, the object
// TjsObject, their conversions and equality rules, and EjsThrow, which carries a thrown script
// value through native code. Objects belong to the engine that made them (TjsEngine) and live
// as long as it does; a value only refers to its object. Single-threaded: a value and its
// objects are used by the thread that runs their engine.

#include "platform/rtl/FvRtl.Exception.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TjsEngine;
class TjsObject;
class TjsScope;
struct TjsNode;

enum TjsKind { jkUndefined, jkNull, jkBool, jkNumber, jkString, jkObject };

struct TjsValue {
  TjsKind Kind = jkUndefined;
  bool B = false;
  double N = 0;
  QString S;
  TjsObject* O = nullptr;

  static TjsValue Undef() { return {}; }
  static TjsValue Null();
  static TjsValue Num(double V);
  static TjsValue Str(const QString& V);
  static TjsValue Bool(bool V);
  // A null object gives null.
  static TjsValue Obj(TjsObject* V);

  bool IsUndef() const { return Kind == jkUndefined; }
  bool IsNullish() const { return Kind == jkUndefined || Kind == jkNull; }
  bool IsObject() const { return Kind == jkObject; }

  double ToNumber() const;
  // May run a script "toString" (and raise what it raises).
  QString ToStr() const;
  bool ToBool() const;
  int32_t ToInt32() const;
  QString TypeName() const;
};

using TjsArgs = std::vector<TjsValue>;
// A native function: this value and arguments in, result out; script errors leave as EjsThrow.
using TjsNative = std::function<TjsValue(const TjsValue& AThis, const TjsArgs& AArgs)>;
// Host hooks: true when the hook answered the read or handled the write.
using TjsGetHook = std::function<bool(const QString& AName, TjsValue& AValue)>;
using TjsSetHook = std::function<bool(const QString& AName, const TjsValue& AValue)>;

bool StrictEquals(const TjsValue& A, const TjsValue& B);
// May run script code through ToStr.
bool LooseEquals(const TjsValue& A, const TjsValue& B);
// The shortest decimal text that reads back as the same double, laid out as scripts print it.
QString NumberToText(double X);
// Never fails: text that is not a number gives NaN.
double TextToNumber(const QString& AText);
// Whether the name is a canonical array index (0 .. 2147483647, no sign, no leading zero).
bool JsIsIndexName(const QString& AName, uint32_t& AIndex);

// Names and values of an object or scope: a short list searched in order, indexed by hash once
// it grows. Most objects and scopes hold a handful of names, and a hash table per object would
// cost kilobytes.
class TjsPropMap {
public:
  const TjsValue* Find(const QString& AName) const;
  TjsValue* Find(const QString& AName);
  bool contains(const QString& AName) const { return Find(AName) != nullptr; }
  // Adds the name (at the end) or replaces its value in place.
  void insert(const QString& AName, const TjsValue& AValue);
  // Removes the name; false when it was not there.
  bool remove(const QString& AName);
  size_t size() const { return FItems.size(); }
  const std::vector<std::pair<QString, TjsValue>>& Items() const { return FItems; }

private:
  void Reindex();

  static constexpr size_t kIndexFrom = 12;
  std::vector<std::pair<QString, TjsValue>> FItems;
  QHash<QString, int> FIndex;
};

class TjsObject {
public:
  TjsObject(TjsEngine* AEngine, TjsObject* AProto, const QString& AClass);
  ~TjsObject();
  TjsObject(const TjsObject&) = delete;
  TjsObject& operator=(const TjsObject&) = delete;

  bool IsArray() const { return Items != nullptr; }
  bool IsCallable() const { return Native != nullptr || FuncDef != nullptr; }

  bool GetOwn(const QString& AName, TjsValue& AValue) const;
  TjsValue Get(const QString& AName) const;
  // Raises a RangeError (through the engine) for an array length or index past the element
  // cap, or a negative length.
  void Put(const QString& AName, const TjsValue& AValue);
  bool Has(const QString& AName) const;
  void Delete(const QString& AName);
  QStringList Keys() const;
  // Replaces the prototype; refuses (RangeError) a prototype that would close a cycle.
  void SetProto(TjsObject* AProto);
  // Makes the object an array holding AItems.
  void SetItems(TjsArgs AItems);
  // Resizes the array's elements (new ones undefined), charging the engine's memory budget.
  void ResizeItems(int64_t ACount);

  TjsPropMap FProps;
  QStringList FKeys;
  TjsEngine* Engine = nullptr;
  TjsObject* Proto = nullptr;
  QString ClassName;
  std::unique_ptr<TjsNative> Native;
  const TjsNode* FuncDef = nullptr;
  TjsScope* Closure = nullptr;
  std::unique_ptr<TjsArgs> Items;
  TjsValue Prim;
  QString Flags;
  TjsGetHook OnGet;
  TjsSetHook OnSet;
};

// A thrown script value. The message is "name: message" for an error object, else the value's
// text.
class EjsThrow : public Exception {
public:
  explicit EjsThrow(const TjsValue& AValue, const QString& AMessage)
      : Exception(AMessage), Value(AValue) {}
  // May run script code to convert the value to text.
  static EjsThrow CreateValue(const TjsValue& AValue);
  const char* ClassName() const noexcept override { return "EjsThrow"; }

  TjsValue Value;
};
