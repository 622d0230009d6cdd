#include "pdf/script/Folvane.Script.Values.h"

#include "pdf/script/Folvane.Script.Engine.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Raises a RangeError through the object's engine (or a bare thrown text without one).
[[noreturn]] void RangeFail(TjsEngine* AEngine, const QString& AMessage)
{
  if (AEngine) AEngine->Throw(AMessage, QStringLiteral("RangeError"));
  throw EjsThrow(TjsValue::Str(AMessage), AMessage);
}

QString DateText(double AMs)
{
  if (!std::isfinite(AMs) || std::fabs(AMs) > 8.64e15) return QStringLiteral("Invalid Date");
  const QDateTime local = TjsEngine::EpochMsToLocal(AMs);
  if (!local.isValid()) return QStringLiteral("Invalid Date");
  return QLocale::c().toString(local, QStringLiteral("ddd MMM dd yyyy HH:mm:ss"));
}

}  // namespace

TjsValue TjsValue::Null()
{
  TjsValue v;
  v.Kind = jkNull;
  return v;
}

TjsValue TjsValue::Num(double V)
{
  TjsValue v;
  v.Kind = jkNumber;
  v.N = V;
  return v;
}

TjsValue TjsValue::Str(const QString& V)
{
  TjsValue v;
  v.Kind = jkString;
  v.S = V;
  return v;
}

TjsValue TjsValue::Bool(bool V)
{
  TjsValue v;
  v.Kind = jkBool;
  v.B = V;
  return v;
}

TjsValue TjsValue::Obj(TjsObject* V)
{
  if (!V) return Null();
  TjsValue v;
  v.Kind = jkObject;
  v.O = V;
  return v;
}

double TjsValue::ToNumber() const
{
  switch (Kind) {
    case jkUndefined: return kNaN;
    case jkNull: return 0;
    case jkBool: return B ? 1 : 0;
    case jkNumber: return N;
    case jkString: return TextToNumber(S);
    case jkObject:
      if (O->ClassName == QLatin1String("Date") && !O->IsArray()) return O->Prim.ToNumber();
      // Arrays too go through their text, so [undefined] and [true] convert as scripts expect.
      return TextToNumber(ToStr());
  }
  return kNaN;
}

QString TjsValue::ToStr() const
{
  switch (Kind) {
    case jkUndefined: return QStringLiteral("undefined");
    case jkNull: return QStringLiteral("null");
    case jkBool: return B ? QStringLiteral("true") : QStringLiteral("false");
    case jkNumber: return NumberToText(N);
    case jkString: return S;
    case jkObject: break;
  }
  TjsEngine* engine = O->Engine;
  std::optional<TjsDepthGuard> guard;
  if (engine) guard.emplace(engine);
  if (O->IsArray()) {
    // A cyclic array converts its repeated occurrence as empty text.
    if (engine && !engine->BeginJoin(O)) return QString();
    QString r;
    try {
      const TjsArgs& items = *O->Items;
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) r += QLatin1Char(',');
        if (!items[i].IsNullish()) r += items[i].ToStr();
        if (engine) engine->CheckLength(r.size());
      }
    } catch (...) {
      if (engine) engine->EndJoin(O);
      throw;
    }
    if (engine) {
      engine->EndJoin(O);
      engine->CheckString(r);
    }
    return r;
  }
  if (O->ClassName == QLatin1String("Date")) return DateText(O->Prim.ToNumber());
  if (O->ClassName == QLatin1String("RegExp"))
    return QLatin1Char('/') + O->Prim.S + QLatin1Char('/') + O->Flags;
  if (O->ClassName == QLatin1String("Error"))
    return O->Get(QStringLiteral("name")).ToStr() + QStringLiteral(": ") +
           O->Get(QStringLiteral("message")).ToStr();
  if (O->IsCallable()) return QStringLiteral("function () { [native code] }");
  if (engine && O->Has(QStringLiteral("toString"))) {
    const TjsValue fn = O->Get(QStringLiteral("toString"));
    const TjsObject* rootFn = nullptr;
    if (engine->FObjectProto) {
      TjsValue v;
      if (engine->FObjectProto->GetOwn(QStringLiteral("toString"), v) && v.IsObject()) rootFn = v.O;
    }
    if (fn.IsObject() && fn.O != rootFn) return engine->Call(fn, *this, {}).ToStr();
  }
  return QStringLiteral("[object ") + O->ClassName + QLatin1Char(']');
}

bool TjsValue::ToBool() const
{
  switch (Kind) {
    case jkUndefined:
    case jkNull: return false;
    case jkBool: return B;
    case jkNumber: return N != 0 && !std::isnan(N);
    case jkString: return !S.isEmpty();
    case jkObject: return true;
  }
  return false;
}

int32_t TjsValue::ToInt32() const
{
  double d = Kind == jkNumber ? N : ToNumber();
  if (!std::isfinite(d)) return 0;
  d = std::trunc(d);
  d = std::fmod(d, 4294967296.0);
  if (d < 0) d += 4294967296.0;
  return int32_t(uint32_t(d));
}

QString TjsValue::TypeName() const
{
  switch (Kind) {
    case jkUndefined: return QStringLiteral("undefined");
    case jkNull: return QStringLiteral("object");
    case jkBool: return QStringLiteral("boolean");
    case jkNumber: return QStringLiteral("number");
    case jkString: return QStringLiteral("string");
    case jkObject: return O->IsCallable() ? QStringLiteral("function") : QStringLiteral("object");
  }
  return QString();
}

bool StrictEquals(const TjsValue& A, const TjsValue& B)
{
  if (A.Kind != B.Kind) return false;
  switch (A.Kind) {
    case jkUndefined:
    case jkNull: return true;
    case jkBool: return A.B == B.B;
    case jkNumber: return A.N == B.N;
    case jkString: return A.S == B.S;
    case jkObject: return A.O == B.O;
  }
  return false;
}

bool LooseEquals(const TjsValue& A, const TjsValue& B)
{
  if (A.Kind == B.Kind) return StrictEquals(A, B);
  if (A.IsNullish() && B.IsNullish()) return true;
  if (A.IsNullish() || B.IsNullish()) return false;
  if (A.IsObject()) return LooseEquals(TjsValue::Str(A.ToStr()), B);
  if (B.IsObject()) return LooseEquals(A, TjsValue::Str(B.ToStr()));
  return A.ToNumber() == B.ToNumber();
}

QString NumberToText(double X)
{
  if (std::isnan(X)) return QStringLiteral("NaN");
  if (std::isinf(X)) return X > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (X == 0) return QStringLiteral("0");
  // Shortest digits that read back as X, nearest to X among those (as scripts print numbers).
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(X), std::chars_format::scientific);
  const char* end = res.ptr;
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', size_t(end - buf)));
  std::string digits;
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') digits += *p;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp10 = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exp10);
  const int k = int(digits.size());
  const int n = exp10 + 1;
  std::string out;
  if (X < 0) out += '-';
  if (k <= n && n <= 21) {
    out += digits;
    out.append(size_t(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, size_t(n));
    out += '.';
    out.append(digits, size_t(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(size_t(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    if (n - 1 >= 0) out += '+';
    out += std::to_string(n - 1);
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double TextToNumber(const QString& AText)
{
  qsizetype a = 0, b = AText.size();
  while (a < b && AText[a].unicode() <= 32) ++a;
  while (b > a && AText[b - 1].unicode() <= 32) --b;
  if (a == b) return 0;
  const QStringView t = QStringView(AText).mid(a, b - a);
  if (t == u"Infinity" || t == u"+Infinity") return kInf;
  if (t == u"-Infinity") return -kInf;
  if (t.startsWith(u"0x") || t.startsWith(u"0X")) {
    if (t.size() == 2 || t.size() > 18) return kNaN;
    uint64_t v = 0;
    for (qsizetype i = 2; i < t.size(); ++i) {
      const int d = QChar(t[i]).isDigit() && t[i].unicode() < 128 ? t[i].unicode() - '0'
                    : (t[i].unicode() >= 'a' && t[i].unicode() <= 'f') ? t[i].unicode() - 'a' + 10
                    : (t[i].unicode() >= 'A' && t[i].unicode() <= 'F') ? t[i].unicode() - 'A' + 10
                                                                        : -1;
      if (d < 0) return kNaN;
      v = v * 16 + uint64_t(d);
    }
    return double(v);
  }
  // Strict decimal: [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
  std::string s;
  qsizetype i = 0;
  const auto at = [&](qsizetype p) { return p < t.size() ? t[p].unicode() : char16_t(0); };
  bool neg = false;
  if (at(i) == '+' || at(i) == '-') neg = at(i++) == '-';
  std::string intPart, frac;
  while (at(i) >= '0' && at(i) <= '9') intPart += char(at(i++));
  if (at(i) == '.') {
    ++i;
    while (at(i) >= '0' && at(i) <= '9') frac += char(at(i++));
  }
  if (intPart.empty() && frac.empty()) return kNaN;
  std::string expPart;
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-') expPart += char(at(i++));
    qsizetype digits = 0;
    while (at(i) >= '0' && at(i) <= '9') {
      expPart += char(at(i++));
      ++digits;
    }
    if (!digits) return kNaN;
  }
  if (i != t.size()) return kNaN;
  s = (intPart.empty() ? std::string("0") : intPart);
  if (!frac.empty()) s += '.' + frac;
  if (!expPart.empty()) s += 'e' + expPart;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Past the double range: the sign of the decimal exponent decides between infinity and zero.
    const bool allZero = (intPart + frac).find_first_not_of('0') == std::string::npos;
    bool big = false;
    if (!allZero) {
      const size_t firstNz = (intPart + frac).find_first_not_of('0');
      long long e10 = 0;
      const std::string ex = expPart.empty() ? "0" : expPart;
      const char* ep = ex.data() + (ex[0] == '+' ? 1 : 0);
      if (std::from_chars(ep, ex.data() + ex.size(), e10).ec == std::errc::result_out_of_range)
        e10 = ex[0] == '-' ? std::numeric_limits<long long>::min() / 2
                           : std::numeric_limits<long long>::max() / 2;
      big = e10 + (long long)intPart.size() - (long long)firstNz > 0;
    }
    v = big ? kInf : 0;
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return kNaN;
  }
  return neg ? -v : v;
}

bool JsIsIndexName(const QString& AName, uint32_t& AIndex)
{
  const qsizetype n = AName.size();
  if (n == 0 || n > 10) return false;
  if (n > 1 && AName[0] == QLatin1Char('0')) return false;
  uint64_t v = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = AName[i].unicode();
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 2147483647u) return false;
  AIndex = uint32_t(v);
  return true;
}

const TjsValue* TjsPropMap::Find(const QString& AName) const
{
  if (FItems.size() > kIndexFrom) {
    const auto it = FIndex.constFind(AName);
    return it == FIndex.constEnd() ? nullptr : &FItems[size_t(*it)].second;
  }
  // Names from the parser are shared texts, so most hits are found by address alone.
  const QChar* data = AName.constData();
  for (const auto& item : FItems)
    if (item.first.constData() == data) return &item.second;
  for (const auto& item : FItems)
    if (item.first == AName) return &item.second;
  return nullptr;
}

TjsValue* TjsPropMap::Find(const QString& AName)
{
  return const_cast<TjsValue*>(static_cast<const TjsPropMap*>(this)->Find(AName));
}

void TjsPropMap::insert(const QString& AName, const TjsValue& AValue)
{
  if (TjsValue* v = Find(AName)) {
    *v = AValue;
    return;
  }
  FItems.emplace_back(AName, AValue);
  if (FItems.size() == kIndexFrom + 1) Reindex();
  else if (FItems.size() > kIndexFrom + 1) FIndex.insert(AName, int(FItems.size() - 1));
}

bool TjsPropMap::remove(const QString& AName)
{
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& AItem) { return AItem.first == AName; });
  if (it == FItems.end()) return false;
  FItems.erase(it);
  Reindex();
  return true;
}

void TjsPropMap::Reindex()
{
  FIndex.clear();
  if (FItems.size() <= kIndexFrom) return;
  for (size_t i = 0; i < FItems.size(); ++i) FIndex.insert(FItems[i].first, int(i));
}

TjsObject::TjsObject(TjsEngine* AEngine, TjsObject* AProto, const QString& AClass)
    : Engine(AEngine), Proto(AProto), ClassName(AClass)
{
}

TjsObject::~TjsObject() = default;

bool TjsObject::GetOwn(const QString& AName, TjsValue& AValue) const
{
  if (OnGet && OnGet(AName, AValue)) return true;
  if (Items) {
    if (AName == QLatin1String("length")) {
      AValue = TjsValue::Num(double(Items->size()));
      return true;
    }
    uint32_t idx = 0;
    if (JsIsIndexName(AName, idx)) {
      if (idx < Items->size()) {
        AValue = (*Items)[idx];
        return true;
      }
      AValue = TjsValue();
      return false;
    }
  }
  const TjsValue* v = FProps.Find(AName);
  if (!v) return false;
  AValue = *v;
  return true;
}

TjsValue TjsObject::Get(const QString& AName) const
{
  TjsValue v;
  for (const TjsObject* o = this; o; o = o->Proto)
    if (o->GetOwn(AName, v)) return v;
  return TjsValue();
}

bool TjsObject::Has(const QString& AName) const
{
  TjsValue v;
  for (const TjsObject* o = this; o; o = o->Proto)
    if (o->GetOwn(AName, v)) return true;
  return false;
}

void TjsObject::ResizeItems(int64_t ACount)
{
  if (ACount < 0 || ACount > kJsMaxItems)
    RangeFail(Engine, QStringLiteral("Ungültige Arraylänge"));
  const int64_t old = int64_t(Items->size());
  if (Engine && ACount > old) Engine->ChargeMemory((ACount - old) * int64_t(sizeof(TjsValue)));
  Items->resize(size_t(ACount));
  if (Engine && ACount < old) Engine->ChargeMemory(-(old - ACount) * int64_t(sizeof(TjsValue)));
}

void TjsObject::Put(const QString& AName, const TjsValue& AValue)
{
  if (OnSet && OnSet(AName, AValue)) return;
  if (Items) {
    if (AName == QLatin1String("length")) {
      const double d = AValue.ToNumber();
      int64_t wide = std::numeric_limits<int64_t>::min();
      if (!std::isnan(d) && d > -9.2e18 && d < 9.2e18) wide = int64_t(std::trunc(d));
      const int32_t len = int32_t(uint32_t(uint64_t(wide) & 0xffffffffu));
      ResizeItems(len);
      return;
    }
    uint32_t idx = 0;
    if (JsIsIndexName(AName, idx)) {
      if (idx >= Items->size()) ResizeItems(int64_t(idx) + 1);
      (*Items)[idx] = AValue;
      return;
    }
  }
  if (TjsValue* v = FProps.Find(AName)) {
    *v = AValue;
    return;
  }
  if (Engine) Engine->ChargeMemory(96 + 2 * AName.size());
  FKeys.append(AName);
  FProps.insert(AName, AValue);
}

void TjsObject::Delete(const QString& AName)
{
  if (FProps.remove(AName)) FKeys.removeOne(AName);
}

QStringList TjsObject::Keys() const
{
  QStringList r;
  if (Items) {
    r.reserve(qsizetype(Items->size()) + FKeys.size());
    for (size_t i = 0; i < Items->size(); ++i) r.append(QString::number(i));
  }
  r += FKeys;
  return r;
}

void TjsObject::SetProto(TjsObject* AProto)
{
  for (const TjsObject* o = AProto; o; o = o->Proto)
    if (o == this) RangeFail(Engine, QStringLiteral("Zyklische Prototypkette"));
  Proto = AProto;
}

void TjsObject::SetItems(TjsArgs AItems)
{
  if (int64_t(AItems.size()) > kJsMaxItems) RangeFail(Engine, QStringLiteral("Ungültige Arraylänge"));
  if (Engine) Engine->ChargeMemory(int64_t(AItems.size()) * int64_t(sizeof(TjsValue)));
  Items = std::make_unique<TjsArgs>(std::move(AItems));
}

EjsThrow EjsThrow::CreateValue(const TjsValue& AValue)
{
  QString message;
  if (AValue.IsObject() && AValue.O->ClassName == QLatin1String("Error"))
    message = AValue.O->Get(QStringLiteral("name")).ToStr() + QStringLiteral(": ") +
              AValue.O->Get(QStringLiteral("message")).ToStr();
  else
    message = AValue.ToStr();
  return EjsThrow(AValue, message);
}
