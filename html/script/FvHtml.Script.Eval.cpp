#include "html/script/FvHtml.Script.Eval.h"

#include "html/script/FvHtml.Script.Builtins.h"
#include "html/script/FvHtml.Script.Text.h"

#include <cmath>

namespace {

// The budget of the outermost evaluation without an environment, so that the evaluations that
// collection reads start inside it draw from the same account.
thread_local TSimpleEventBudget* GActiveBudget = nullptr;

bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

bool IsBuiltinGlobalName(QStringView AName)
{
  static const char16_t* const kNames[] = {u"Object", u"Array", u"Set", u"Map"};
  for (const char16_t* n : kNames)
    if (AName.compare(QStringView(n), Qt::CaseInsensitive) == 0) return true;
  return IsScriptErrorClassName(AName);
}

int HexValue(QChar C)
{
  const char16_t u = C.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// One evaluation over one text. Positions are 0-based here. While FSkip is above zero the
// parser only checks the syntax of an operand that is not evaluated (the branch of ?: not
// taken, the right side of a short-circuited || or &&): no lookups, no calls, no write-back.
class TExpressionRun {
public:
  TExpressionRun(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEvent,
                 TSimpleEventEnvironment* AVariables, TSimpleEventBudget& ABudget)
    : T(AText), FEventName(AEventName), FEvent(AEvent), FVariables(AVariables), FBudget(ABudget)
  {
  }

  bool Run(TSimpleEventValue& AValue)
  {
    P = 0;
    AValue = TSimpleEventValue();
    if (!Conditional(AValue)) return false;
    Blanks();
    return P >= T.size();
  }

private:
  struct TDepth {
    TSimpleEventBudget& B;
    bool Ok;
    explicit TDepth(TSimpleEventBudget& AB) : B(AB), Ok(++B.Depth <= TSimpleEventBudget::kMaxDepth) {}
    ~TDepth() { --B.Depth; }
  };
  struct TSkip {
    int& N;
    bool On;
    TSkip(int& AN, bool AOn) : N(AN), On(AOn) { if (On) ++N; }
    ~TSkip() { if (On) --N; }
  };

  bool Step()
  {
    if (FVariables) return FVariables->CountStep();
    if (FBudget.Exhausted) return false;
    if (++FBudget.Steps > TSimpleEventBudget::kMaxSteps) FBudget.Exhausted = true;
    return !FBudget.Exhausted;
  }

  void Blanks()
  {
    while (P < T.size() && IsScriptBlank(T[P])) ++P;
  }
  bool Token(QStringView AToken)
  {
    Blanks();
    if (QStringView(T).mid(P).startsWith(AToken)) {
      P += AToken.size();
      return true;
    }
    return false;
  }
  bool Peek(QChar C)
  {
    Blanks();
    return P < T.size() && T[P] == C;
  }
  bool Identifier(QString& AName)
  {
    Blanks();
    if (P >= T.size() || !IsScriptIdentifierStart(T[P])) return false;
    const qsizetype b = P++;
    while (P < T.size() && IsScriptIdentifierChar(T[P])) ++P;
    AName = T.mid(b, P - b);
    return true;
  }
  bool Skipping() const { return FSkip > 0; }

  bool Conditional(TSimpleEventValue& AValue)
  {
    TDepth depth(FBudget);
    if (!depth.Ok || !Step()) return false;
    TSimpleEventValue test;
    if (!LogicalOr(test)) return false;
    if (!Token(u"?")) {
      AValue = test;
      return true;
    }
    // Only the branch taken is evaluated; the other one must still parse.
    const bool truthy = !Skipping() && ScriptValueIsTruthy(test);
    TSimpleEventValue a, b;
    {
      TSkip skip(FSkip, !truthy);
      if (!Conditional(a)) return false;
    }
    if (!Token(u":")) return false;
    {
      TSkip skip(FSkip, truthy);
      if (!Conditional(b)) return false;
    }
    AValue = Skipping() ? TSimpleEventValue() : (truthy ? a : b);
    return true;
  }

  // || and && give the operand that decided, and leave the other one unevaluated.
  bool LogicalOr(TSimpleEventValue& AValue)
  {
    if (!LogicalAnd(AValue)) return false;
    while (Token(u"||")) {
      const bool decided = !Skipping() && ScriptValueIsTruthy(AValue);
      TSimpleEventValue r;
      TSkip skip(FSkip, decided);
      if (!LogicalAnd(r)) return false;
      if (!Skipping()) AValue = r;
    }
    return true;
  }

  bool LogicalAnd(TSimpleEventValue& AValue)
  {
    if (!Equality(AValue)) return false;
    while (Token(u"&&")) {
      const bool decided = !Skipping() && !ScriptValueIsTruthy(AValue);
      TSimpleEventValue r;
      TSkip skip(FSkip, decided);
      if (!Equality(r)) return false;
      if (!Skipping()) AValue = r;
    }
    return true;
  }

  bool Equality(TSimpleEventValue& AValue)
  {
    if (!Relational(AValue)) return false;
    static const char16_t* const kOps[] = {u"===", u"!==", u"==", u"!="};
    for (int i = 0; i < 4; ++i) {
      if (!Token(QStringView(kOps[i]))) continue;
      TSimpleEventValue r;
      if (!Relational(r)) return false;
      if (Skipping()) return true;
      bool eq = ScriptValuesEqual(AValue, r, i == 0 || i == 1);
      if (i == 1 || i == 3) eq = !eq;
      AValue = TSimpleEventValue::Boolean(eq);
      return Step();
    }
    return true;
  }

  bool Relational(TSimpleEventValue& AValue)
  {
    if (!Additive(AValue)) return false;
    static const char16_t* const kOps[] = {u"<=", u">=", u"<", u">", u"instanceof"};
    for (int i = 0; i < 5; ++i) {
      if (!Token(QStringView(kOps[i]))) continue;
      TSimpleEventValue r;
      if (!Additive(r)) return false;
      if (Skipping()) return true;
      if (i == 4) {
        const bool is = AValue.Kind == sevError && r.Kind == sevBuiltin &&
                        (r.TypeName.compare(u"Error", Qt::CaseInsensitive) == 0 ||
                         r.TypeName.compare(AValue.TypeName, Qt::CaseInsensitive) == 0);
        AValue = TSimpleEventValue::Boolean(is);
        return Step();
      }
      bool result = false;
      if (AValue.Kind == sevString && r.Kind == sevString) {
        const int c = QStringView(AValue.StringValue).compare(QStringView(r.StringValue), Qt::CaseSensitive);
        result = i == 0 ? c <= 0 : i == 1 ? c >= 0 : i == 2 ? c < 0 : c > 0;
      } else {
        double a = 0, b = 0;
        if (!TryScriptValueToNumber(AValue, a) || !TryScriptValueToNumber(r, b)) return false;
        if (std::isnan(a) || std::isnan(b)) result = i == 0 || i == 1;
        else result = i == 0 ? a <= b : i == 1 ? a >= b : i == 2 ? a < b : a > b;
      }
      AValue = TSimpleEventValue::Boolean(result);
      return Step();
    }
    return true;
  }

  bool Additive(TSimpleEventValue& AValue)
  {
    if (!Multiplicative(AValue)) return false;
    for (;;) {
      QStringView op;
      if (Token(u"+")) op = u"+";
      else if (Token(u"-")) op = u"-";
      else return true;
      TSimpleEventValue r;
      if (!Multiplicative(r)) return false;
      if (Skipping()) continue;
      TSimpleEventValue out;
      if (!Step() || !ApplyScriptArithmetic(AValue, r, op, out)) return false;
      AValue = out;
    }
  }

  bool Multiplicative(TSimpleEventValue& AValue)
  {
    if (!Unary(AValue)) return false;
    for (;;) {
      QStringView op;
      if (Token(u"*")) op = u"*";
      else if (Token(u"/")) op = u"/";
      else if (Token(u"%")) op = u"%";
      else return true;
      TSimpleEventValue r;
      if (!Unary(r)) return false;
      if (Skipping()) continue;
      TSimpleEventValue out;
      if (!Step() || !ApplyScriptArithmetic(AValue, r, op, out)) return false;
      AValue = out;
    }
  }

  bool Unary(TSimpleEventValue& AValue)
  {
    TDepth depth(FBudget);
    if (!depth.Ok) return false;
    if (Token(u"!")) {
      TSimpleEventValue v;
      if (!Unary(v)) return false;
      AValue = Skipping() ? TSimpleEventValue() : TSimpleEventValue::Boolean(!ScriptValueIsTruthy(v));
      return true;
    }
    const bool plus = Token(u"+");
    if (plus || Token(u"-")) {
      TSimpleEventValue v;
      if (!Unary(v)) return false;
      if (Skipping()) return true;
      double d = 0;
      if (!TryScriptValueToNumber(v, d)) return false;
      AValue = TSimpleEventValue::Number(plus ? d : -d);
      return true;
    }
    return PrimaryWithPostfix(AValue);
  }

  bool StringLiteral(TSimpleEventValue& AValue)
  {
    const QChar quote = T[P++];
    QString s;
    const qsizetype n = T.size();
    while (P < n) {
      const QChar c = T[P++];
      if (c == quote) {
        AValue = TSimpleEventValue::String(s);
        return ChargeScriptText(FVariables, s.size());
      }
      if (c != u'\\') {
        s += c;
        continue;
      }
      if (P >= n) return false;
      const QChar e = T[P++];
      switch (e.unicode()) {
        case u'n': s += u'\n'; break;
        case u'r': s += u'\r'; break;
        case u't': s += u'\t'; break;
        case u'b': s += u'\b'; break;
        case u'f': s += u'\f'; break;
        case u'v': s += u'\v'; break;
        case u'0':
          if (P < n && IsAsciiDigit(T[P])) s += e;
          else s += QChar(0);
          break;
        case u'\r':
          if (P < n && T[P] == u'\n') ++P;
          break;
        case u'\n': break;
        case u'x':
          if (P + 1 < n && HexValue(T[P]) >= 0 && HexValue(T[P + 1]) >= 0) {
            s += QChar(char16_t(HexValue(T[P]) * 16 + HexValue(T[P + 1])));
            P += 2;
          } else {
            s += e;
          }
          break;
        case u'u': {
          // \uXXXX and \u{X...}; anything else keeps the u as written.
          if (P < n && T[P] == u'{') {
            qsizetype q = P + 1;
            uint32_t cp = 0;
            while (q < n && HexValue(T[q]) >= 0 && cp <= 0x10FFFF) cp = cp * 16 + uint32_t(HexValue(T[q++]));
            if (q < n && T[q] == u'}' && q > P + 1 && cp <= 0x10FFFF) {
              s += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
              P = q + 1;
              break;
            }
          } else if (P + 3 < n && HexValue(T[P]) >= 0 && HexValue(T[P + 1]) >= 0 && HexValue(T[P + 2]) >= 0 &&
                     HexValue(T[P + 3]) >= 0) {
            s += QChar(char16_t(HexValue(T[P]) << 12 | HexValue(T[P + 1]) << 8 | HexValue(T[P + 2]) << 4 |
                                HexValue(T[P + 3])));
            P += 4;
            break;
          }
          s += e;
          break;
        }
        default: s += e;
      }
    }
    return false;
  }

  bool NumberLiteral(TSimpleEventValue& AValue)
  {
    const qsizetype b = P, n = T.size();
    if (T[P] == u'.') {
      if (P + 1 >= n || !IsAsciiDigit(T[P + 1])) return false;
      ++P;
      while (P < n && IsAsciiDigit(T[P])) ++P;
    } else {
      while (P < n && IsAsciiDigit(T[P])) ++P;
      if (P < n && T[P] == u'.') {
        ++P;
        while (P < n && IsAsciiDigit(T[P])) ++P;
      }
    }
    if (P < n && (T[P] == u'e' || T[P] == u'E')) {
      qsizetype q = P + 1;
      if (q < n && (T[q] == u'+' || T[q] == u'-')) ++q;
      if (q < n && IsAsciiDigit(T[q])) {
        while (q < n && IsAsciiDigit(T[q])) ++q;
        P = q;
      }
    }
    const QString text = T.mid(b, P - b);
    double d = 0;
    if (!TryParseScriptNumber(text, d)) return false;
    AValue = TSimpleEventValue::Number(d, text);
    return true;
  }

  bool ArgumentList(TSimpleEventValues& AArgs)
  {
    AArgs.clear();
    if (!Token(u"(")) return false;
    if (Token(u")")) return true;
    for (;;) {
      if (AArgs.size() >= 16) return false;
      TSimpleEventValue v;
      if (!Conditional(v)) return false;
      AArgs.push_back(v);
      if (Token(u")")) return true;
      if (!Token(u",")) return false;
    }
  }

  bool EventProperty(const QString& AObject, const QString& AProperty, TSimpleEventValue& AValue)
  {
    if (AObject != FEventName && AObject != u"event") return false;
    if (AProperty == u"type") AValue = TSimpleEventValue::String(FEvent.EventType);
    else if (AProperty == u"bubbles") AValue = TSimpleEventValue::Boolean(FEvent.Bubbles);
    else if (AProperty == u"cancelable") AValue = TSimpleEventValue::Boolean(FEvent.Cancelable);
    else if (AProperty == u"composed") AValue = TSimpleEventValue::Boolean(FEvent.Composed);
    else if (AProperty == u"isTrusted") AValue = TSimpleEventValue::Boolean(FEvent.IsTrusted);
    else if (AProperty == u"detail") {
      switch (FEvent.DetailKind) {
        case hdedUndefined: AValue = TSimpleEventValue(); break;
        case hdedNull: AValue = TSimpleEventValue::Null(); break;
        case hdedBoolean:
          AValue = TSimpleEventValue::Boolean(FEvent.DetailText.compare(u"true", Qt::CaseInsensitive) == 0);
          break;
        case hdedNumber: {
          double d = 0;
          if (!TryParseScriptNumber(FEvent.DetailText, d)) return false;
          AValue = TSimpleEventValue::Number(d, FEvent.DetailText);
          break;
        }
        case hdedString: AValue = TSimpleEventValue::String(FEvent.DetailText); break;
      }
    } else {
      return false;
    }
    return true;
  }

  // The primary forms; AVariable receives the name when the value came from a binding.
  bool Primary(TSimpleEventValue& AValue, QString& AVariable)
  {
    Blanks();
    if (P >= T.size() || !Step()) return false;
    const QChar c = T[P];
    if (c == u'[' || c == u'{') {
      qsizetype close = 0;
      if (!FindMatchingScriptBracket(T, P + 1, c, c == u'[' ? u']' : u'}', close) ||
          !ChargeScriptText(FVariables, close - P))
        return false;
      if (!Skipping()) AValue = TSimpleEventValue::Composite(c == u'[' ? sevArray : sevObject, T.mid(P, close - P));
      P = close;
      return true;
    }
    if (c == u'(') {
      ++P;
      if (!Conditional(AValue)) return false;
      return Token(u")");
    }
    if (IsScriptQuote(c)) return StringLiteral(AValue);
    if (IsAsciiDigit(c) || c == u'.') return NumberLiteral(AValue);
    QString name;
    if (!Identifier(name)) return false;
    if (name.compare(u"new", Qt::CaseInsensitive) == 0) {
      QString cls;
      TSimpleEventValues args;
      if (!Identifier(cls) || !ArgumentList(args)) return false;
      return Skipping() || ConstructScriptBuiltin(cls, FEventName, args, FEvent, FVariables, AValue);
    }
    if (name == u"true" || name == u"false") {
      AValue = TSimpleEventValue::Boolean(name == u"true");
      return true;
    }
    if (name == u"null") {
      AValue = TSimpleEventValue::Null();
      return true;
    }
    if (name == u"undefined") {
      AValue = TSimpleEventValue();
      return true;
    }
    if (Skipping()) return true;
    if (FVariables && FVariables->TryGetValue(name, AValue)) {
      AVariable = name;
      return true;
    }
    if (IsBuiltinGlobalName(name)) {
      AValue = TSimpleEventValue();
      AValue.Kind = sevBuiltin;
      AValue.TypeName = name;
      return true;
    }
    QString property;
    const qsizetype save = P;
    if (Token(u".") && Identifier(property) && EventProperty(name, property, AValue)) return true;
    P = save;
    return false;
  }

  bool PrimaryWithPostfix(TSimpleEventValue& AValue)
  {
    QString variable;
    if (!Primary(AValue, variable)) return false;
    // A call that changes its receiver is stored back into the variable the chain began with
    // only while the receiver is still that variable's collection (same identity).
    const uint64_t variableId = variable.isEmpty() ? 0 : AValue.ReferenceId;
    for (;;) {
      Blanks();
      if (P >= T.size()) return true;
      const QChar c = T[P];
      if (c == u'.') {
        ++P;
        QString member;
        if (!Identifier(member)) return false;
        const bool isCall = Peek(u'(');
        TSimpleEventValues args;
        if (isCall && !ArgumentList(args)) return false;
        if (Skipping()) continue;
        if (!Member(AValue, member, isCall, args, variable, variableId)) return false;
      } else if (c == u'[') {
        ++P;
        TSimpleEventValue key;
        if (!Conditional(key) || !Token(u"]")) return false;
        if (Skipping()) continue;
        TSimpleEventValue out;
        if (!Step() || !ScriptIndexAccess(AValue, key, FEventName, FEvent, FVariables, out)) return false;
        AValue = out;
      } else if (c == u'(') {
        TSimpleEventValues args;
        if (!ArgumentList(args)) return false;
        if (Skipping()) continue;
        if (!Member(AValue, QString(), true, args, variable, variableId)) return false;
      } else {
        return true;
      }
    }
  }

  bool Member(TSimpleEventValue& AValue, const QString& AMember, bool AIsCall, const TSimpleEventValues& AArgs,
              const QString& AVariable, uint64_t AVariableId)
  {
    if (!Step()) return false;
    TSimpleEventValue result, changed;
    bool receiverChanged = false;
    if (!CallScriptBuiltinMember(AValue, AMember, FEventName, AIsCall, AArgs, FEvent, FVariables, result, changed,
                                 receiverChanged))
      return false;
    if (receiverChanged && !AVariable.isEmpty() && AVariableId != 0 && changed.ReferenceId == AVariableId) {
      if (!FVariables || !FVariables->MutateValue(AVariable, changed)) return false;
    }
    AValue = result;
    return true;
  }

  const QString& T;
  const QString FEventName;
  const THtmlViewerDomEventResult& FEvent;
  TSimpleEventEnvironment* FVariables;
  TSimpleEventBudget& FBudget;
  qsizetype P = 0;
  int FSkip = 0;
};

bool RunExpression(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEvent,
                   TSimpleEventEnvironment* AVariables, TSimpleEventValue& AValue)
{
  TSimpleEventBudget local;
  TSimpleEventBudget* budget = AVariables ? &AVariables->Budget() : GActiveBudget ? GActiveBudget : &local;
  TSimpleEventBudget* const saved = GActiveBudget;
  GActiveBudget = budget;
  TExpressionRun run(AText, AEventName.isEmpty() ? QStringLiteral("event") : AEventName, AEvent, AVariables, *budget);
  const bool ok = run.Run(AValue);
  GActiveBudget = saved;
  return ok;
}

}  // namespace

TSimpleEventConditionParser::TSimpleEventConditionParser(const QString& AExpression, const QString& AEventName,
                                                         const THtmlViewerDomEventResult& AEventResult,
                                                         TSimpleEventEnvironment* AVariables)
  : FEventName(AEventName.isEmpty() ? QStringLiteral("event") : AEventName),
    FEventResult(AEventResult),
    FText(AExpression),
    FVariables(AVariables)
{
}

bool TSimpleEventConditionParser::EvaluateValue(TSimpleEventValue& AValue)
{
  FPosition = 1;
  return RunExpression(FText, FEventName, FEventResult, FVariables, AValue);
}

bool TSimpleEventConditionParser::Evaluate(bool& AValue)
{
  TSimpleEventValue v;
  AValue = false;
  if (!EvaluateValue(v)) return false;
  AValue = ScriptValueIsTruthy(v);
  return true;
}

bool EvaluateScriptExpression(const QString& AExpression, const QString& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                              TSimpleEventValue& AValue)
{
  return RunExpression(AExpression, AEventName, AEventResult, AVariables, AValue);
}

bool ChargeScriptText(TSimpleEventEnvironment* AVariables, qsizetype ALength)
{
  const int64_t cost = int64_t(ALength / 32);
  if (cost == 0) return true;
  if (AVariables) return AVariables->CountStep(cost);
  if (!GActiveBudget) return true;
  if (GActiveBudget->Exhausted) return false;
  GActiveBudget->Steps += cost;
  if (GActiveBudget->Steps > TSimpleEventBudget::kMaxSteps) GActiveBudget->Exhausted = true;
  return !GActiveBudget->Exhausted;
}

bool ScriptValueIsTruthy(const TSimpleEventValue& AValue)
{
  switch (AValue.Kind) {
    case sevBoolean: return AValue.BooleanValue;
    case sevNumber: return AValue.NumberValue != 0 && !std::isnan(AValue.NumberValue);
    case sevString: return !AValue.StringValue.isEmpty();
    case sevUndefined:
    case sevNull: return false;
    default: return true;
  }
}

bool ScriptValuesEqual(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, bool AStrict)
{
  if (ALeft.Kind == ARight.Kind) {
    switch (ALeft.Kind) {
      case sevUndefined:
      case sevNull: return true;
      case sevBoolean: return ALeft.BooleanValue == ARight.BooleanValue;
      case sevNumber: return ALeft.NumberValue == ARight.NumberValue;
      case sevString: return ALeft.StringValue == ARight.StringValue;
      case sevBuiltin: return ALeft.TypeName.compare(ARight.TypeName, Qt::CaseInsensitive) == 0;
      default: return ALeft.ReferenceId != 0 && ALeft.ReferenceId == ARight.ReferenceId;
    }
  }
  if (AStrict) return false;
  const auto nullish = [](const TSimpleEventValue& V) { return V.Kind == sevNull || V.Kind == sevUndefined; };
  if (nullish(ALeft) && nullish(ARight)) return true;
  const TSimpleEventValue* num = ALeft.Kind == sevNumber ? &ALeft : ARight.Kind == sevNumber ? &ARight : nullptr;
  const TSimpleEventValue* str = ALeft.Kind == sevString ? &ALeft : ARight.Kind == sevString ? &ARight : nullptr;
  if (!num || !str) return false;
  double d = 0;
  return TryParseScriptNumber(str->StringValue, d) && d == num->NumberValue;
}
