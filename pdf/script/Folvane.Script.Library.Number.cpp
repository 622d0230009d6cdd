#include "pdf/script/Folvane.Script.Library.h"

#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double ArgNum(const TjsArgs& AArgs, int AIndex) { return TjsEngine::ArgAt(AArgs, AIndex).ToNumber(); }

// Reading a number out of a text scans all of it: a long text costs its characters.
TjsValue ChargedArg(TjsEngine* E, const TjsArgs& AArgs, int AIndex)
{
  TjsValue v = TjsEngine::ArgAt(AArgs, AIndex);
  if (v.Kind == jkString) E->ChargeWork(v.S.size());
  return v;
}

// Whole number X written in base ARadix (2 to 36).
QString WholeInRadix(double X, int ARadix)
{
  if (X == 0) return QStringLiteral("0");
  const bool neg = X < 0;
  double v = std::fabs(X);
  QString digits;
  while (v >= 1) {
    const int d = int(std::fmod(v, ARadix));
    digits += QLatin1Char(d < 10 ? char('0' + d) : char('a' + d - 10));
    v = std::floor(v / ARadix);
  }
  if (neg) digits += QLatin1Char('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

QString JsToFixed(double X, int D)
{
  if (std::isnan(X)) return QStringLiteral("NaN");
  if (std::isinf(X)) return X > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (std::fabs(X) >= 1e21) return NumberToText(X);
  const int d = std::max(D, 0);
  // The exact decimal expansion of the double, then rounded half away from zero at d places.
  static thread_local char buf[1500];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(X), std::chars_format::fixed, 1100);
  std::string s(buf, res.ptr);
  const size_t point = s.find('.');
  std::string whole = s.substr(0, point);
  std::string frac = s.substr(point + 1);
  const bool up = frac[size_t(d)] >= '5';
  std::string kept = whole + frac.substr(0, size_t(d));
  if (up) {
    int i = int(kept.size()) - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i < 0) kept.insert(kept.begin(), '1');
    else ++kept[size_t(i)];
  }
  const size_t wholeLen = kept.size() - size_t(d);
  std::string out = kept.substr(0, wholeLen);
  if (d > 0) out += '.' + kept.substr(wholeLen);
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  if (X < 0 && !zero) out.insert(out.begin(), '-');
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double JsParseInt(const QString& AText, int ARadix)
{
  qsizetype a = 0, b = AText.size();
  while (a < b && AText[a].unicode() <= 32) ++a;
  while (b > a && AText[b - 1].unicode() <= 32) --b;
  QStringView s = QStringView(AText).mid(a, b - a);
  bool neg = false;
  if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
    neg = s[0] == u'-';
    s = s.mid(1);
  }
  int r = ARadix;
  if ((r == 0 || r == 16) && (s.startsWith(u"0x") || s.startsWith(u"0X"))) {
    s = s.mid(2);
    r = 16;
  }
  if (r == 0) r = 10;
  if (r < 2 || r > 36) return kNaN;
  double n = 0;
  qsizetype read = 0;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    const int v = (u >= '0' && u <= '9')   ? u - '0'
                  : (u >= 'A' && u <= 'Z') ? u - 'A' + 10
                  : (u >= 'a' && u <= 'z') ? u - 'a' + 10
                                           : 99;
    if (v >= r) break;
    n = n * r + v;
    ++read;
  }
  if (!read) return kNaN;
  return neg ? -n : n;
}

double JsParseFloat(const QString& AText)
{
  qsizetype a = 0, b = AText.size();
  while (a < b && AText[a].unicode() <= 32) ++a;
  while (b > a && AText[b - 1].unicode() <= 32) --b;
  const QStringView s = QStringView(AText).mid(a, b - a);
  const auto digit = [&](qsizetype p) { return p < s.size() && s[p] >= u'0' && s[p] <= u'9'; };
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  const qsizetype mantStart = i;
  bool any = false;
  while (digit(i)) {
    ++i;
    any = true;
  }
  if (any) {
    if (i < s.size() && s[i] == u'.') {
      ++i;
      while (digit(i)) ++i;
    }
  } else if (i < s.size() && s[i] == u'.' && digit(i + 1)) {
    ++i;
    while (digit(i)) ++i;
    any = true;
  }
  if (!any) {
    (void)mantStart;
    return s.startsWith(u"Infinity") ? kInf : kNaN;
  }
  qsizetype end = i;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    qsizetype j = i + 1;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
    if (digit(j)) {
      while (digit(j)) ++j;
      end = j;
    }
  }
  return TextToNumber(s.left(end).toString());
}

QString JsEscape(const QString& AText)
{
  static const char* const kHex = "0123456789ABCDEF";
  QString out;
  for (const QChar c : AText) {
    const char16_t u = c.unicode();
    const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                       u == '@' || u == '*' || u == '_' || u == '+' || u == '-' || u == '.' || u == '/';
    if (plain) {
      out += c;
    } else if (u > 255) {
      out += QStringLiteral("%u");
      for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(kHex[(u >> shift) & 15]);
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(kHex[u >> 4]);
      out += QLatin1Char(kHex[u & 15]);
    }
  }
  return out;
}

void JsInstallNumberBooleanGlobals(TjsEngine* E)
{
  using A = const TjsArgs&;
  using T = const TjsValue&;
  TjsObject* number = E->NewFunction(QStringLiteral("Number"), [E](T, A AArgs) {
    return TjsValue::Num(AArgs.empty() ? 0 : ChargedArg(E, AArgs, 0).ToNumber());
  }, 1);
  number->Put(QStringLiteral("prototype"), TjsValue::Obj(E->FNumberProto));
  number->Put(QStringLiteral("MAX_VALUE"), TjsValue::Num(1.7976931348623157e308));
  number->Put(QStringLiteral("MIN_VALUE"), TjsValue::Num(5e-324));
  number->Put(QStringLiteral("NaN"), TjsValue::Num(kNaN));
  number->Put(QStringLiteral("POSITIVE_INFINITY"), TjsValue::Num(kInf));
  number->Put(QStringLiteral("NEGATIVE_INFINITY"), TjsValue::Num(-kInf));
  TjsObject* np = E->FNumberProto;
  JsRegister(E, np, QStringLiteral("toFixed"), 1, [E](T AThis, A AArgs) {
    const int d = TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 0);
    if (d > 222) E->Throw(QStringLiteral("Zu viele Nachkommastellen: %1").arg(d), QStringLiteral("Error"));
    return TjsValue::Str(JsToFixed(AThis.ToNumber(), d));
  });
  JsRegister(E, np, QStringLiteral("toString"), 1, [E](T AThis, A AArgs) {
    const int r = TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 10);
    const double x = AThis.ToNumber();
    if (r < 2 || r > 36) E->Throw(QStringLiteral("Ungültige Basis %1").arg(r), QStringLiteral("RangeError"));
    if (r == 10 || !std::isfinite(x) || x != std::trunc(x)) return TjsValue::Str(AThis.ToStr());
    // Each digit's remainder costs about as much as the value has binary digits.
    const QString text = WholeInRadix(x, r);
    E->ChargeWork(int64_t(text.size()) * (std::ilogb(x) + 1));
    return TjsValue::Str(text);
  });
  JsRegister(E, np, QStringLiteral("valueOf"), 0, [](T AThis, A) { return TjsValue::Num(AThis.ToNumber()); });
  E->SetGlobal(QStringLiteral("Number"), TjsValue::Obj(number));

  TjsObject* boolean = E->NewFunction(QStringLiteral("Boolean"), [](T, A AArgs) {
    return TjsValue::Bool(TjsEngine::ArgAt(AArgs, 0).ToBool());
  }, 1);
  boolean->Put(QStringLiteral("prototype"), TjsValue::Obj(E->FBoolProto));
  JsRegister(E, E->FBoolProto, QStringLiteral("toString"), 0, [](T AThis, A) { return TjsValue::Str(AThis.ToStr()); });
  E->SetGlobal(QStringLiteral("Boolean"), TjsValue::Obj(boolean));

  TjsObject* g = E->FGlobal;
  JsRegister(E, g, QStringLiteral("parseInt"), 2, [E](T, A AArgs) {
    return TjsValue::Num(JsParseInt(ChargedArg(E, AArgs, 0).ToStr(), TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 1), 0)));
  });
  JsRegister(E, g, QStringLiteral("parseFloat"), 1, [E](T, A AArgs) {
    return TjsValue::Num(JsParseFloat(ChargedArg(E, AArgs, 0).ToStr()));
  });
  JsRegister(E, g, QStringLiteral("isNaN"), 1, [E](T, A AArgs) { return TjsValue::Bool(std::isnan(ChargedArg(E, AArgs, 0).ToNumber())); });
  JsRegister(E, g, QStringLiteral("isFinite"), 1, [E](T, A AArgs) { return TjsValue::Bool(std::isfinite(ChargedArg(E, AArgs, 0).ToNumber())); });
  JsRegister(E, g, QStringLiteral("escape"), 1, [E](T, A AArgs) {
    const QString s = JsEscape(ChargedArg(E, AArgs, 0).ToStr());
    E->CheckString(s);
    E->ChargeWork(s.size());
    return TjsValue::Str(s);
  });
  g->Put(QStringLiteral("NaN"), TjsValue::Num(kNaN));
  g->Put(QStringLiteral("Infinity"), TjsValue::Num(kInf));
  g->Put(QStringLiteral("undefined"), TjsValue());
}

void JsInstallMath(TjsEngine* E)
{
  using A = const TjsArgs&;
  using T = const TjsValue&;
  TjsObject* math = E->NewObject(QStringLiteral("Math"));
  math->Put(QStringLiteral("PI"), TjsValue::Num(3.141592653589793));
  math->Put(QStringLiteral("E"), TjsValue::Num(std::exp(1.0)));
  math->Put(QStringLiteral("LN2"), TjsValue::Num(std::log(2.0)));
  math->Put(QStringLiteral("LN10"), TjsValue::Num(std::log(10.0)));
  math->Put(QStringLiteral("SQRT2"), TjsValue::Num(std::sqrt(2.0)));
  const auto unary = [E, math](const char* AName, double (*AFn)(double)) {
    JsRegister(E, math, QString::fromLatin1(AName), 1, [AFn](T, A AArgs) { return TjsValue::Num(AFn(ArgNum(AArgs, 0))); });
  };
  unary("abs", [](double x) { return std::fabs(x); });
  unary("floor", [](double x) { return std::floor(x); });
  unary("ceil", [](double x) { return std::ceil(x); });
  unary("round", [](double x) { return std::isfinite(x) ? std::floor(x + 0.5) : x; });
  unary("sqrt", [](double x) { return std::sqrt(x); });
  JsRegister(E, math, QStringLiteral("pow"), 2, [](T, A AArgs) {
    const double x = ArgNum(AArgs, 0), y = ArgNum(AArgs, 1);
    // The library's pow, not repeated multiplication: exact where it can be and bounded.
    if (y == 0) return TjsValue::Num(1);
    if (std::isnan(y) || ((x == 1 || x == -1) && std::isinf(y))) return TjsValue::Num(kNaN);
    return TjsValue::Num(std::pow(x, y));
  });
  unary("exp", [](double x) { return std::exp(x); });
  unary("log", [](double x) { return std::log(x); });
  unary("sin", [](double x) { return std::sin(x); });
  unary("cos", [](double x) { return std::cos(x); });
  unary("tan", [](double x) { return std::tan(x); });
  unary("atan", [](double x) { return std::atan(x); });
  JsRegister(E, math, QStringLiteral("random"), 0, [](T, A) {
    return TjsValue::Num(QRandomGenerator::global()->generateDouble());
  });
  const auto extreme = [E, math](const char* AName, bool AMin) {
    JsRegister(E, math, QString::fromLatin1(AName), 2, [AMin](T, A AArgs) {
      double r = AMin ? kInf : -kInf;
      for (const TjsValue& v : AArgs) {
        const double x = v.ToNumber();
        if (std::isnan(x)) return TjsValue::Num(kNaN);
        if (AMin ? x < r || (x == 0 && r == 0 && std::signbit(x)) : x > r || (x == 0 && r == 0 && !std::signbit(x)))
          r = x;
      }
      return TjsValue::Num(r);
    });
  };
  extreme("min", true);
  extreme("max", false);
  E->SetGlobal(QStringLiteral("Math"), TjsValue::Obj(math));
}
