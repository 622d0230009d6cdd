/*
 * Builds script values, keeps them in scoped bindings, and converts and combines them. An
 * environment is a stack of scopes: the front one holds var bindings, the back one belongs to the
 * innermost block, and let and const must be predeclared there before DeclareBinding initializes
 * them. Touching a binding too early fails and sets a flag on the environment. Arithmetic turns
 * operands into doubles through TryScriptValueToNumber and TryParseScriptNumber, and its numeric
 * results get their text from ScriptNumberToText. Failure is reported by a false return, with no
 * reason attached.
 */
#include "html/script/FvHtml.Script.Values.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::atomic<uint64_t> GScriptReferenceId{0};

bool IsTrimmed(QChar C) { return C.unicode() <= 32; }

}  // namespace

// ------------------------------------------------------------------------------ values

TSimpleEventValue TSimpleEventValue::Null()
{
  TSimpleEventValue v;
  v.Kind = sevNull;
  return v;
}

TSimpleEventValue TSimpleEventValue::Boolean(bool AValue)
{
  TSimpleEventValue v;
  v.Kind = sevBoolean;
  v.BooleanValue = AValue;
  return v;
}

TSimpleEventValue TSimpleEventValue::Number(double AValue, const QString& AText)
{
  TSimpleEventValue v;
  v.Kind = sevNumber;
  v.NumberValue = AValue;
  // The test is for a null string, not an empty one: an empty but non-null AText is stored as
  // given. SimpleEventValueToString formats NumberValue afresh and does not use this text.
  v.StringValue = AText.isNull() ? ScriptNumberToText(AValue) : AText;
  return v;
}

TSimpleEventValue TSimpleEventValue::String(const QString& AValue)
{
  TSimpleEventValue v;
  v.Kind = sevString;
  v.StringValue = AValue;
  return v;
}

TSimpleEventValue TSimpleEventValue::Composite(TSimpleEventValueKind AKind, const QString& AText,
                                               const QString& ATypeName)
{
  TSimpleEventValue v;
  v.Kind = AKind;
  v.StringValue = AText;
  v.TypeName = ATypeName;
  // Two composites built from the same text still get different ids, so identity can be told apart
  // from equal content.
  v.ReferenceId = NextScriptReferenceId();
  return v;
}

// The counter is shared by the whole process. Relaxed ordering is enough because only the
// uniqueness of the number matters, not its order relative to other memory; the first id handed
// out is 1.
uint64_t NextScriptReferenceId() { return GScriptReferenceId.fetch_add(1, std::memory_order_relaxed) + 1; }

// ------------------------------------------------------------------------------ environment

TSimpleEventEnvironment::TSimpleEventEnvironment() { FScopes.emplace_back(); }

void TSimpleEventEnvironment::EnterBlock() { FScopes.emplace_back(); }

void TSimpleEventEnvironment::LeaveBlock()
{
  // The outermost scope stays even when LeaveBlock is called once too often, because var bindings
  // live there and front() and back() need a non-empty stack.
  if (FScopes.size() > 1) FScopes.pop_back();
}

// Searches from the innermost scope outwards, so an inner binding hides an outer one of the same
// name. The pointer refers into the scope's own storage and is dead once that scope is popped.
TSimpleEventBinding* TSimpleEventEnvironment::Find(const QString& AName)
{
  for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
    auto found = it->find(AName);
    if (found != it->end()) return &found.value();
  }
  return nullptr;
}

bool TSimpleEventEnvironment::PredeclareBinding(const QString& AName, TSimpleEventBindingKind AKind)
{
  auto& scope = AKind == sebkVar ? FScopes.front() : FScopes.back();
  auto found = scope.find(AName);
  // Repeating a var is accepted and leaves the existing binding and its value alone. Any other
  // repeat in the same scope is refused, such as let after let, or var after let at the outermost
  // level.
  if (found != scope.end()) return AKind == sebkVar && found->Kind == sebkVar;
  TSimpleEventBinding b;
  b.Kind = AKind;
  // A var can be read as soon as it is hoisted, with a default value; let and const stay
  // unreadable until their declaration runs.
  b.Initialized = AKind == sebkVar;
  scope.insert(AName, b);
  return true;
}

bool TSimpleEventEnvironment::DeclareBinding(const QString& AName, const TSimpleEventValue& AValue,
                                             TSimpleEventBindingKind AKind, bool AHasInitializer)
{
  if (AKind == sebkConst && !AHasInitializer) return false;
  if (AKind != sebkVar) {
    auto found = FScopes.back().find(AName);
    // The binding must have been predeclared in this very scope, with the same kind, and not be
    // initialized yet. A declaration that runs again, as in a loop body, therefore needs a new
    // block and a new predeclaration for each pass.
    if (found == FScopes.back().end() || found->Kind != AKind || found->Initialized) return false;
    found->Value = AValue;
    found->Initialized = true;
    return true;
  }
  auto& scope = FScopes.front();
  auto found = scope.find(AName);
  if (found == scope.end()) {
    if (!PredeclareBinding(AName, sebkVar)) return false;
    found = scope.find(AName);
  }
  if (found->Kind != sebkVar) return false;
  // A bare redeclaration keeps the old value: after "var x = 1; var x;" x is still 1.
  if (AHasInitializer) found->Value = AValue;
  found->Initialized = true;
  return true;
}

bool TSimpleEventEnvironment::Assign(const QString& AName, const TSimpleEventValue& AValue, bool ACreateIfMissing)
{
  if (TSimpleEventBinding* b = Find(AName)) {
    // This test comes before the const test, so an early write to a const is recorded as
    // uninitialized access and not just refused.
    if (!b->Initialized) {
      FUninitializedAccess = true;
      return false;
    }
    if (b->Kind == sebkConst) return false;
    b->Value = AValue;
    return true;
  }
  if (!ACreateIfMissing) return false;
  TSimpleEventBinding b;
  b.Initialized = true;
  b.Kind = sebkVar;
  b.Value = AValue;
  // A name created by assignment lands in the outermost scope, so it outlives the block in which
  // it was assigned.
  FScopes.front().insert(AName, b);
  return true;
}

// Unlike Assign this has no const check: it stores the changed content of a value, and a const
// array may change its elements although its name cannot be assigned again.
bool TSimpleEventEnvironment::MutateValue(const QString& AName, const TSimpleEventValue& AValue)
{
  TSimpleEventBinding* b = Find(AName);
  if (!b) return false;
  if (!b->Initialized) {
    FUninitializedAccess = true;
    return false;
  }
  b->Value = AValue;
  return true;
}

bool TSimpleEventEnvironment::TryGetValue(const QString& AName, TSimpleEventValue& AValue)
{
  // The output is reset first, so a failed lookup cannot leave the value of an earlier one behind.
  AValue = TSimpleEventValue();
  TSimpleEventBinding* b = Find(AName);
  if (!b) return false;
  if (!b->Initialized) {
    FUninitializedAccess = true;
    return false;
  }
  AValue = b->Value;
  return true;
}

bool TSimpleEventEnvironment::CountStep(int64_t ACost)
{
  TSimpleEventBudget& budget = Budget();
  // Exhaustion is permanent: once set, later calls fail without adding their cost. A total exactly
  // equal to kMaxSteps still passes.
  if (budget.Exhausted) return false;
  budget.Steps += ACost;
  if (budget.Steps > TSimpleEventBudget::kMaxSteps) budget.Exhausted = true;
  return !budget.Exhausted;
}

// ------------------------------------------------------------------------------ conversions

QString ScriptNumberToText(double AValue)
{
  if (std::isnan(AValue)) return QStringLiteral("NAN");
  if (std::isinf(AValue)) return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Negative zero compares equal to zero and also prints as "0". From here on the first digit is
  // known to be non-zero.
  if (AValue == 0) return QStringLiteral("0");
  // d.dddddddddddddde[+-]x: fifteen significant digits, correctly rounded, locale-free.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(AValue), std::chars_format::scientific, 14);
  const std::string_view s(buf, size_t(r.ptr - buf));
  const size_t ePos = s.find('e');
  std::string digits;
  digits += s[0];
  // Skips the decimal point at index 1, leaving bare digits. Rounding to fifteen of them hides
  // binary noise: 0.1 + 0.2 becomes the single digit 3 with exponent -1 and prints as "0.3".
  digits.append(s.substr(2, ePos - 2));
  int exp10 = 0;
  // std::from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is
  // left in.
  std::from_chars(s.data() + ePos + (s[ePos + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int e = exp10 + 1;  // the value is 0.d1d2... x 10^e
  QString out;
  if (AValue < 0) out += u'-';
  // Range of plain notation: 0.0001 has e = -3 and is written out, 0.00001 has e = -4 and becomes
  // "1E-5". At the upper end 1e15 has e = 16 and becomes "1E15".
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      out += QStringLiteral("0.");
      out += QString(-e, u'0');
      out += QLatin1StringView(digits.data(), qsizetype(digits.size()));
    } else {
      const size_t n = size_t(e);
      // Fewer digits than integer places are padded with zeros: 1500 has digits "15" and e = 4,
      // giving "15" and "00". Otherwise the point goes after e digits, so 12.5 with "125" and e =
      // 2 splits into "12" and "5".
      if (digits.size() <= n) {
        out += QLatin1StringView(digits.data(), qsizetype(digits.size()));
        out += QString(qsizetype(n - digits.size()), u'0');
      } else {
        out += QLatin1StringView(digits.data(), qsizetype(n));
        out += u'.';
        out += QLatin1StringView(digits.data() + n, qsizetype(digits.size() - n));
      }
    }
    return out;
  }
  out += QLatin1Char(digits[0]);
  if (digits.size() > 1) {
    out += u'.';
    out += QLatin1StringView(digits.data() + 1, qsizetype(digits.size() - 1));
  }
  out += u'E';
  out += QString::number(e - 1);
  return out;
}

bool TryParseScriptNumber(QStringView AText, double& AValue)
{
  AValue = 0;
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b] == u' ') ++b;
  while (e > b && AText[e - 1] == u' ') --e;
  const QStringView t = AText.mid(b, e - b);
  // Four characters cover the longest spelling, a signed INF. The texts that ScriptNumberToText
  // writes for infinities and NaN are thus read back.
  if (t.size() <= 4) {
    const QString upper = t.toString().toUpper();
    if (upper == u"INF" || upper == u"+INF") { AValue = std::numeric_limits<double>::infinity(); return true; }
    if (upper == u"-INF") { AValue = -std::numeric_limits<double>::infinity(); return true; }
    if (upper == u"NAN") { AValue = std::numeric_limits<double>::quiet_NaN(); return true; }
  }
  std::string ascii;
  ascii.reserve(size_t(t.size()));
  qsizetype i = 0;
  const auto isDigit = [&](qsizetype k) { return k < t.size() && t[k] >= u'0' && t[k] <= u'9'; };
  bool negative = false;
  // The sign is kept apart because std::from_chars refuses a plus. It is applied at the very end,
  // so "-0" yields negative zero.
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  int mantissaDigits = 0;
  while (isDigit(i)) { ascii += char(t[i++].unicode()); ++mantissaDigits; }
  if (i < t.size() && t[i] == u'.') {
    ascii += '.';
    ++i;
    while (isDigit(i)) { ascii += char(t[i++].unicode()); ++mantissaDigits; }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "e5" do not.
  if (mantissaDigits == 0) return false;
  bool negativeExponent = false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
      negativeExponent = t[i] == u'-';
      ascii += char(t[i++].unicode());
    }
    if (!isDigit(i)) return false;
    while (isDigit(i)) ascii += char(t[i++].unicode());
  }
  if (i != t.size()) return false;
  double v = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // The sign of the exponent tells the two range errors apart: "1e-400" succeeds with 0, "1e400"
  // fails.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small to represent reads as zero; too large is refused.
    if (!negativeExponent) return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
    return false;
  }
  AValue = negative ? -v : v;
  return true;
}

// Gives the display text, not source text: strings come without quotes and objects as a fixed tag.
// Use SimpleEventValueToScriptLiteral when the result has to be parsed again.
QString SimpleEventValueToString(const TSimpleEventValue& AValue)
{
  switch (AValue.Kind) {
    case sevUndefined: return QStringLiteral("undefined");
    case sevNull: return QStringLiteral("null");
    case sevBoolean: return AValue.BooleanValue ? QStringLiteral("true") : QStringLiteral("false");
    case sevNumber: return ScriptNumberToText(AValue.NumberValue);
    case sevString:
    case sevArray: return AValue.StringValue;
    case sevObject: return QStringLiteral("[object Object]");
    case sevSet: return QStringLiteral("[object Set]");
    case sevMap: return QStringLiteral("[object Map]");
    case sevError:
      return AValue.StringValue.isEmpty() ? AValue.TypeName : AValue.TypeName + QStringLiteral(": ") + AValue.StringValue;
    case sevIterator: return QStringLiteral("[object ") + AValue.TypeName + QStringLiteral(" Iterator]");
    case sevBuiltin: return AValue.TypeName;
  }
  return QString();
}

bool TryScriptValueToNumber(const TSimpleEventValue& AValue, double& ANumber)
{
  ANumber = 0;
  switch (AValue.Kind) {
    case sevNull: return true;
    case sevBoolean: ANumber = AValue.BooleanValue ? 1 : 0; return true;
    case sevNumber: ANumber = AValue.NumberValue; return true;
    case sevString: {
      QStringView t(AValue.StringValue);
      qsizetype b = 0, e = t.size();
      while (b < e && IsTrimmed(t[b])) ++b;
      while (e > b && IsTrimmed(t[e - 1])) --e;
      // An empty or blank string counts as 0, the same as null.
      if (b == e) return true;
      return TryParseScriptNumber(t.mid(b, e - b), ANumber);
    }
    // Undefined, errors and the composite kinds have no number here, so arithmetic on them fails
    // and does not produce NaN.
    default: return false;
  }
}

bool ApplyScriptArithmetic(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, QStringView AOperator,
                           TSimpleEventValue& AResult)
{
  // The result is cleared before the operands are read, so AResult must not be the same object as
  // ALeft or ARight.
  AResult = TSimpleEventValue();
  if (AOperator.size() != 1) return false;
  const char16_t op = AOperator[0].unicode();
  // A string on either side turns "+" into joining: "1" + 2 gives "12". The other operators
  // convert strings to numbers, so "3" * 2 gives 6.
  if (op == u'+' && (ALeft.Kind == sevString || ARight.Kind == sevString)) {
    QString l = SimpleEventValueToString(ALeft);
    QString r = SimpleEventValueToString(ARight);
    // A page that doubles a string in a loop stops here instead of exhausting memory.
    if (l.size() + r.size() > TSimpleEventBudget::kMaxStringLength) return false;
    AResult.Kind = sevString;
    AResult.StringValue = l + r;
    return true;
  }
  double a = 0, b = 0;
  if (!TryScriptValueToNumber(ALeft, a) || !TryScriptValueToNumber(ARight, b)) return false;
  double r = 0;
  switch (op) {
    case u'+': r = a + b; break;
    case u'-': r = a - b; break;
    case u'*': r = a * b; break;
    case u'/':
      // Division by zero, negative zero included, is reported as failure and not as infinity; the
      // remainder below does the same.
      if (b == 0) return false;
      r = a / b;
      break;
    case u'%': {
      if (b == 0) return false;
      // Truncating towards zero gives the remainder the sign of the left operand: for -7 % 3 the
      // quotient is -2 and the result -1. The limits below stay just inside the 64-bit range,
      // outside which the integer conversion would be undefined.
      const double q = std::trunc(a / b);
      // Quotients that are NaN or do not fit 64 bits take the exact remainder instead.
      if (std::isnan(q) || q < -9.2e18 || q > 9.2e18) r = std::fmod(a, b);
      else r = a - double(int64_t(q)) * b;
      break;
    }
    default: return false;
  }
  AResult = TSimpleEventValue::Number(r);
  return true;
}
