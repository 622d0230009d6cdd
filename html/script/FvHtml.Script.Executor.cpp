#include "html/script/FvHtml.Script.Executor.h"

#include "html/script/FvHtml.Script.Bindings.h"
#include "html/script/FvHtml.Script.Builtins.h"
#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Text.h"
#include "platform/regex/FvRegex.h"

namespace {

FV_REGEX(LoopLexicalInit, u"(?is)^\\s*(let|const)\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\b")
FV_REGEX(ForInOfLeft, u"(?is)^\\s*(?:(let|const|var)\\s+)?([A-Za-z_$][A-Za-z0-9_$]*)\\s*$")
FV_REGEX(ObjectKeysValues, u"(?is)^Object\\s*\\.\\s*(keys|values)\\s*\\(")
FV_REGEX(ThrowWord, u"(?is)^\\s*throw\\b")
FV_REGEX(IdentifierOnly, u"^[A-Za-z_$][A-Za-z0-9_$]*$")

QString TrimmedText(QStringView AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b).toString();
}

// The exact-case keyword test of statement dispatch (1-based position).
bool KeywordAt(const QString& AText, qsizetype APosition, QStringView AWord)
{
  const qsizetype i = APosition - 1;
  if (!QStringView(AText).mid(i).startsWith(AWord)) return false;
  const qsizetype after = i + AWord.size();
  return after >= AText.size() || !IsScriptIdentifierChar(AText[after]);
}

struct TFlags {
  bool Failed = false, Returned = false, Break = false, Continue = false, Thrown = false;
  TSimpleEventValue Value;
  bool Any() const { return Failed || Returned || Break || Continue || Thrown; }
};

// Skips a string opened at I (0-based quote); I ends after the closing quote. False when open.
bool SkipString(const QString& AText, qsizetype& I)
{
  const QChar quote = AText[I++];
  while (I < AText.size()) {
    const QChar c = AText[I];
    if (c == u'\\') {
      I += 2;
      continue;
    }
    ++I;
    if (c == quote) return true;
  }
  return false;
}

struct TBracketCounts {
  int Paren = 0, Square = 0, Brace = 0;
  bool Zero() const { return Paren == 0 && Square == 0 && Brace == 0; }
  // False when a count falls below 0.
  bool Take(QChar C)
  {
    switch (C.unicode()) {
      case u'(': ++Paren; break;
      case u')': --Paren; break;
      case u'[': ++Square; break;
      case u']': --Square; break;
      case u'{': ++Brace; break;
      case u'}': --Brace; break;
      default: break;
    }
    return Paren >= 0 && Square >= 0 && Brace >= 0;
  }
};

class TExecution {
public:
  TExecution(const QString& AEventName, THtmlViewerDomEventResult& AEvent, TSimpleEventEnvironment* AVariables,
             int ADepth, int& ALoopBudget)
    : FEventName(AEventName), FEvent(AEvent), FVariables(AVariables), FDepth(ADepth), FLoopBudget(ALoopBudget)
  {
  }

  void Run(const QString& AText, QString& AOut, TFlags& AFlags)
  {
    T = &AText;
    Out = &AOut;
    F = &AFlags;
    qsizetype p = 1;
    const qsizetype n = AText.size();
    while (p <= n) {
      FVariables->ClearAccessError();
      SkipScriptBlanks(AText, p);
      if (p > n) break;
      if (!FVariables->CountStep()) {
        F->Failed = true;
        break;
      }
      const QChar c = AText[p - 1];
      bool stop = false;
      if (c == u'{') stop = Block(p);
      else if (KeywordAt(AText, p, u"try")) stop = Try(p);
      else if (KeywordAt(AText, p, u"do")) stop = DoWhile(p);
      else if (KeywordAt(AText, p, u"switch")) stop = Switch(p);
      else if (KeywordAt(AText, p, u"for")) stop = Loop(p, true);
      else if (KeywordAt(AText, p, u"while")) stop = Loop(p, false);
      else if (KeywordAt(AText, p, u"if")) stop = If(p);
      else stop = Simple(p);
      // A run that used up its steps or its output stops here, whatever the statement did.
      if (FVariables->Budget().Exhausted) F->Failed = true;
      if (stop || F->Any()) break;
    }
  }

private:
  void Append(const QString& AText)
  {
    if (Out->size() + AText.size() > TSimpleEventBudget::kMaxOutputLength) {
      FVariables->Budget().Exhausted = true;
      F->Failed = true;
      return;
    }
    *Out += AText;
  }
  void AppendResidual(const QString& AText) { Append(SubstituteScriptVariables(AText, FVariables)); }

  // Runs ANested as a nested execution; its output is appended and its flags returned.
  TFlags RunNested(const QString& ANested, bool ANewScope)
  {
    TFlags f;
    QString out;
    // A nested text is scanned again each time it runs (loop bodies): its length is work.
    if (!ChargeScriptText(FVariables, ANested.size())) {
      f.Failed = true;
      return f;
    }
    ExecuteScriptStatements(out, ANested, FEventName, FEvent, FVariables, FDepth + 1, ANewScope, FLoopBudget, f.Failed,
                            f.Returned, f.Break, f.Continue, f.Thrown, f.Value);
    Append(out);
    return f;
  }
  // Failed, thrown and returned end the current statement list.
  bool Propagate(const TFlags& ANested)
  {
    if (ANested.Failed) F->Failed = true;
    else if (ANested.Thrown) { F->Thrown = true; F->Value = ANested.Value; }
    else if (ANested.Returned) F->Returned = true;
    return F->Any();
  }
  bool Condition(const QString& AText, bool& AValue)
  {
    TSimpleEventConditionParser parser(AText, FEventName, FEvent, FVariables);
    return parser.Evaluate(AValue);
  }
  bool TakeLoopUnit()
  {
    if (FLoopBudget <= 0) {
      F->Failed = true;
      return false;
    }
    --FLoopBudget;
    return true;
  }
  bool Fail()
  {
    F->Failed = true;
    return true;
  }
  // "(" with its match after blanks from P; AHeader the text between, P after ")".
  bool Parenthesised(qsizetype& P, QString& AHeader)
  {
    SkipScriptBlanks(*T, P);
    qsizetype close = 0;
    if (P > T->size() || (*T)[P - 1] != u'(' || !FindMatchingScriptBracket(*T, P, u'(', u')', close)) return false;
    AHeader = T->mid(P, close - P - 1);
    P = close + 1;
    return true;
  }
  bool Body(qsizetype& P, QString& ABody, bool& ABraced)
  {
    SkipScriptBlanks(*T, P);
    ABraced = P <= T->size() && (*T)[P - 1] == u'{';
    return ReadScriptBlockOrStatement(*T, P, ABody, P);
  }

  bool Block(qsizetype& P)
  {
    qsizetype close = 0;
    if (!FindMatchingScriptBracket(*T, P, u'{', u'}', close)) {
      AppendResidual(T->mid(P - 1));
      return true;
    }
    const TFlags f = RunNested(T->mid(P, close - P - 1), true);
    if (Propagate(f)) return true;
    if (f.Break || f.Continue) {
      F->Break = f.Break;
      F->Continue = f.Continue;
      return true;
    }
    P = close + 1;
    return false;
  }

  bool If(qsizetype& P)
  {
    const qsizetype start = P;
    qsizetype p = P + 2;
    QString header, thenBody, elseBody;
    bool thenBraced = false, elseBraced = false;
    const auto residualRest = [&] {
      AppendResidual(T->mid(start - 1));
      return true;
    };
    if (!Parenthesised(p, header)) return residualRest();
    if (!Body(p, thenBody, thenBraced)) return residualRest();
    qsizetype q = p;
    SkipScriptBlanks(*T, q);
    if (q <= T->size() && KeywordAt(*T, q, u"else")) {
      q += 4;
      SkipScriptBlanks(*T, q);
      if (q <= T->size() && KeywordAt(*T, q, u"if")) {
        // else if: the branch is the whole chained if statement, not its text up to the first ";".
        qsizetype end = q;
        if (!IfStatementEnd(end)) return residualRest();
        elseBody = T->mid(q - 1, end - q);
        q = end;
      } else if (!Body(q, elseBody, elseBraced)) {
        return residualRest();
      }
      p = q;
    }
    bool value = false;
    if (Condition(header, value)) {
      const TFlags f = RunNested(value ? thenBody : elseBody, value ? thenBraced : elseBraced);
      if (Propagate(f)) return true;
      if (f.Break || f.Continue) {
        F->Break = f.Break;
        F->Continue = f.Continue;
        return true;
      }
    } else if (FVariables->HadUninitializedAccess()) {
      return Fail();
    } else {
      Append(SubstituteScriptVariables(T->mid(start - 1, p - start), FVariables));
    }
    P = p;
    return false;
  }

  // The position after the if statement at P (its branches and else chain); false when malformed.
  // Iterative, so that a long else-if chain cannot exhaust the stack.
  bool IfStatementEnd(qsizetype& P)
  {
    qsizetype p = P;
    for (;;) {
      p += 2;
      QString header, body;
      bool braced = false;
      if (!Parenthesised(p, header) || !Body(p, body, braced)) return false;
      qsizetype q = p;
      SkipScriptBlanks(*T, q);
      if (q > T->size() || !KeywordAt(*T, q, u"else")) break;
      q += 4;
      SkipScriptBlanks(*T, q);
      if (q <= T->size() && KeywordAt(*T, q, u"if")) {
        p = q;
        continue;
      }
      if (!Body(q, body, braced)) return false;
      p = q;
      break;
    }
    P = p;
    return true;
  }

  // Runs one iteration's body; true when the loop must end (break, or a propagated flag).
  bool Iteration(const QString& ABody, bool ABraced, bool& ABroke)
  {
    ABroke = false;
    const TFlags f = RunNested(ABody, ABraced);
    if (Propagate(f)) return true;
    if (f.Break) ABroke = true;
    return ABroke;
  }

  bool Loop(qsizetype& P, bool AIsFor)
  {
    qsizetype p = P + (AIsFor ? 3 : 5);
    QString header, body;
    bool braced = false;
    if (!Parenthesised(p, header)) return Fail();
    if (!Body(p, body, braced)) return Fail();
    QString left, keyword, right;
    if (AIsFor && SplitForInOfHeader(header, left, keyword, right)) {
      ForInOf(left, keyword, right, body, braced);
    } else {
      QString init, condition, update;
      if (AIsFor) {
        if (!SplitForHeader(header, init, condition, update)) return Fail();
      } else {
        condition = TrimmedText(header);
      }
      Counted(init, condition, update, body, braced);
    }
    if (F->Failed || F->Returned || F->Thrown) return true;
    P = p;
    return false;
  }

  void Counted(const QString& AInit, const QString& ACondition, const QString& AUpdate, const QString& ABody,
               bool ABraced)
  {
    TFvRegexMatch m;
    const bool scoped = LoopLexicalInit().Match(AInit, &m);
    if (scoped) {
      FVariables->EnterBlock();
      const bool isConst = m.Captured(1).compare(u"const", Qt::CaseInsensitive) == 0;
      if (!FVariables->PredeclareBinding(m.Captured(2), isConst ? sebkConst : sebkLet)) F->Failed = true;
    }
    bool failed = false;
    if (!F->Failed && !AInit.isEmpty() &&
        (!ExecuteBindingStatement(AInit, FEventName, FEvent, FVariables, failed) || failed))
      F->Failed = true;
    while (!F->Failed) {
      bool go = true;
      if (!ACondition.isEmpty() && !Condition(ACondition, go)) {
        F->Failed = true;
        break;
      }
      if (!go || !TakeLoopUnit()) break;
      bool broke = false;
      if (Iteration(ABody, ABraced, broke)) break;
      if (!AUpdate.isEmpty() && (!ExecuteBindingStatement(AUpdate, FEventName, FEvent, FVariables, failed) || failed))
        F->Failed = true;
    }
    if (scoped) FVariables->LeaveBlock();
  }

  void ForInOf(const QString& ALeft, const QString& AKeyword, const QString& ARight, const QString& ABody, bool ABraced)
  {
    TFvRegexMatch m;
    if (!ForInOfLeft().Match(ALeft, &m)) {
      F->Failed = true;
      return;
    }
    const QString declared = m.Captured(1).toLower();
    const QString name = m.Captured(2);
    std::vector<TSimpleEventValue> items;
    if (!CollectForInOfItems(ARight, AKeyword, FEventName, FEvent, FVariables, items)) {
      F->Failed = true;
      return;
    }
    for (const TSimpleEventValue& item : items) {
      if (!TakeLoopUnit()) return;
      const bool lexical = declared == u"let" || declared == u"const";
      if (lexical) {
        FVariables->EnterBlock();
        const TSimpleEventBindingKind kind = declared == u"const" ? sebkConst : sebkLet;
        if (!FVariables->PredeclareBinding(name, kind) || !FVariables->DeclareBinding(name, item, kind, true))
          F->Failed = true;
      } else if (declared == u"var") {
        if (!FVariables->DeclareBinding(name, item, sebkVar, true)) F->Failed = true;
      } else if (!FVariables->Assign(name, item, false)) {
        F->Failed = true;
      }
      bool broke = false, stop = F->Failed;
      if (!stop) stop = Iteration(ABody, ABraced, broke);
      if (lexical) FVariables->LeaveBlock();
      if (stop) return;
    }
  }

  bool DoWhile(qsizetype& P)
  {
    qsizetype p = P + 2;
    QString body, condition;
    bool braced = false;
    if (!Body(p, body, braced)) return Fail();
    SkipScriptBlanks(*T, p);
    if (p > T->size() || !KeywordAt(*T, p, u"while")) return Fail();
    p += 5;
    if (!Parenthesised(p, condition)) return Fail();
    qsizetype q = p;
    SkipScriptBlanks(*T, q);
    if (q <= T->size() && (*T)[q - 1] == u';') p = q + 1;
    for (;;) {
      if (!TakeLoopUnit()) return true;
      bool broke = false;
      if (Iteration(body, braced, broke)) {
        if (!broke) return true;
        break;
      }
      bool again = false;
      if (!Condition(condition, again)) return Fail();
      if (!again) break;
    }
    P = p;
    return false;
  }

  bool Switch(qsizetype& P)
  {
    qsizetype p = P + 6;
    QString discriminant;
    if (!Parenthesised(p, discriminant)) return Fail();
    SkipScriptBlanks(*T, p);
    qsizetype close = 0;
    if (p > T->size() || (*T)[p - 1] != u'{' || !FindMatchingScriptBracket(*T, p, u'{', u'}', close)) return Fail();
    const QString body = T->mid(p, close - p - 1);
    QString selected, all;
    if (!SelectSwitchClauses(body, discriminant, FEventName, FEvent, FVariables, selected, all)) return Fail();
    FVariables->EnterBlock();
    if (!PredeclareBlockBindings(all, FVariables)) {
      F->Failed = true;
    } else {
      const TFlags f = RunNested(selected, false);
      if (!Propagate(f) && f.Continue) F->Continue = true;
    }
    FVariables->LeaveBlock();
    if (F->Any()) return true;
    P = close + 1;
    return false;
  }

  bool Try(qsizetype& P)
  {
    qsizetype p = P + 3;
    QString tryBody, catchBody, finallyBody, parameter;
    bool braced = false, hasCatch = false, hasFinally = false, hasParameter = false;
    SkipScriptBlanks(*T, p);
    if (p > T->size() || (*T)[p - 1] != u'{' || !Body(p, tryBody, braced)) return Fail();
    qsizetype q = p;
    SkipScriptBlanks(*T, q);
    if (q <= T->size() && KeywordAt(*T, q, u"catch")) {
      hasCatch = true;
      q += 5;
      SkipScriptBlanks(*T, q);
      if (q <= T->size() && (*T)[q - 1] == u'(') {
        QString header;
        if (!Parenthesised(q, header)) return Fail();
        parameter = TrimmedText(header);
        if (!IdentifierOnly().Match(parameter)) return Fail();
        hasParameter = true;
      }
      SkipScriptBlanks(*T, q);
      if (q > T->size() || (*T)[q - 1] != u'{' || !Body(q, catchBody, braced)) return Fail();
      p = q;
    }
    q = p;
    SkipScriptBlanks(*T, q);
    if (q <= T->size() && KeywordAt(*T, q, u"finally")) {
      hasFinally = true;
      q += 7;
      SkipScriptBlanks(*T, q);
      if (q > T->size() || (*T)[q - 1] != u'{' || !Body(q, finallyBody, braced)) return Fail();
      p = q;
    }
    if (!hasCatch && !hasFinally) return Fail();
    TFlags result = RunNested(tryBody, true);
    if (result.Thrown && hasCatch) {
      if (hasParameter) {
        FVariables->EnterBlock();
        if (FVariables->PredeclareBinding(parameter, sebkLet) &&
            FVariables->DeclareBinding(parameter, result.Value, sebkLet, true) &&
            PredeclareBlockBindings(catchBody, FVariables)) {
          result = RunNested(catchBody, false);
        } else {
          result = TFlags();
          result.Failed = true;
        }
        FVariables->LeaveBlock();
      } else {
        result = RunNested(catchBody, true);
      }
    }
    if (hasFinally) {
      const TFlags f = RunNested(finallyBody, true);
      if (f.Any()) result = f;
    }
    F->Failed = result.Failed;
    F->Returned = result.Returned;
    F->Break = result.Break;
    F->Continue = result.Continue;
    F->Thrown = result.Thrown;
    F->Value = result.Value;
    if (F->Any()) return true;
    P = p;
    return false;
  }

  bool Simple(qsizetype& P)
  {
    QString statement;
    qsizetype next = 0;
    bool last = false;
    if (!ReadScriptBlockOrStatement(*T, P, statement, next)) {
      statement = T->mid(P - 1);
      last = true;
    }
    QString word = TrimmedText(statement).toLower();
    if (word.endsWith(u';')) word = TrimmedText(QStringView(word).chopped(1));
    if (word == u"break") {
      F->Break = true;
      return true;
    }
    if (word == u"continue") {
      F->Continue = true;
      return true;
    }
    bool ok = false, failed = false;
    TSimpleEventValue thrown;
    if (ExecuteThrowStatement(statement, FEventName, FEvent, FVariables, ok, failed, thrown)) {
      if (failed) {
        F->Failed = true;
      } else {
        F->Thrown = true;
        F->Value = thrown;
      }
      return true;
    }
    if (ThrowWord().Match(statement)) return Fail();
    if (ExecuteReturnStatement(statement, FEventName, FEvent, FVariables, ok, failed)) {
      if (failed) F->Failed = true;
      else F->Returned = true;
      return true;
    }
    if (ExecuteBindingStatement(statement, FEventName, FEvent, FVariables, failed)) {
      if (failed) return Fail();
    } else {
      const QString text = SubstituteScriptVariables(statement, FVariables);
      if (FVariables->HadUninitializedAccess()) return Fail();
      Append(text);
    }
    if (last) return true;
    P = next;
    return false;
  }

  const QString& FEventName;
  THtmlViewerDomEventResult& FEvent;
  TSimpleEventEnvironment* FVariables;
  int FDepth;
  int& FLoopBudget;
  const QString* T = nullptr;
  QString* Out = nullptr;
  TFlags* F = nullptr;
};

}  // namespace

void ExecuteScriptStatements(QString& AOutput, const QString& AText, const QString& AEventName,
                             THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, int ADepth,
                             bool ANewScope, int& ALoopBudget, bool& AFailed, bool& AReturned, bool& ABreak,
                             bool& AContinue, bool& AThrown, TSimpleEventValue& ACompletion)
{
  AFailed = AReturned = ABreak = AContinue = AThrown = false;
  ACompletion = TSimpleEventValue();
  AOutput.clear();
  if (!AVariables) {
    AFailed = true;
    return;
  }
  if (AText.isEmpty() || ADepth >= kScriptMaxStatementDepth) {
    AOutput = SubstituteScriptVariables(AText, AVariables);
    return;
  }
  if (ANewScope) {
    AVariables->EnterBlock();
    if (!PredeclareBlockBindings(AText, AVariables)) {
      AFailed = true;
      AVariables->LeaveBlock();
      return;
    }
  }
  TFlags flags;
  AOutput.reserve(AText.size());
  TExecution(AEventName, AEventResult, AVariables, ADepth, ALoopBudget).Run(AText, AOutput, flags);
  if (ANewScope) AVariables->LeaveBlock();
  AFailed = flags.Failed;
  AReturned = flags.Returned;
  ABreak = flags.Break;
  AContinue = flags.Continue;
  AThrown = flags.Thrown;
  ACompletion = flags.Value;
}

QString StripScriptComments(const QString& AText)
{
  QString out;
  out.reserve(AText.size());
  const qsizetype n = AText.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = AText[i];
    if (IsScriptQuote(c)) {
      out += c;
      ++i;
      while (i < n) {
        const QChar s = AText[i++];
        out += s;
        if (s == u'\\') {
          if (i < n) out += AText[i++];
        } else if (s == c) {
          break;
        }
      }
      continue;
    }
    if (c == u'/' && i + 1 < n && AText[i + 1] == u'/') {
      i += 2;
      while (i < n && AText[i] != u'\n' && AText[i] != u'\r') ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && AText[i + 1] == u'*') {
      const qsizetype end = AText.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) break;
      i = end + 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

bool SplitForHeader(const QString& AHeader, QString& AInit, QString& ACondition, QString& AUpdate)
{
  AInit.clear();
  ACondition.clear();
  AUpdate.clear();
  TBracketCounts counts;
  qsizetype separators[2] = {0, 0};
  int found = 0;
  for (qsizetype i = 0; i < AHeader.size();) {
    const QChar c = AHeader[i];
    if (IsScriptQuote(c)) {
      if (!SkipString(AHeader, i)) return false;
      continue;
    }
    if (!counts.Take(c)) return false;
    if (c == u';' && counts.Zero()) {
      if (found == 2) return false;
      separators[found++] = i;
    }
    ++i;
  }
  if (!counts.Zero() || found != 2) return false;
  AInit = TrimmedText(QStringView(AHeader).left(separators[0]));
  ACondition = TrimmedText(QStringView(AHeader).mid(separators[0] + 1, separators[1] - separators[0] - 1));
  AUpdate = TrimmedText(QStringView(AHeader).mid(separators[1] + 1));
  return true;
}

bool SplitForInOfHeader(const QString& AHeader, QString& ALeft, QString& AKeyword, QString& ARight)
{
  ALeft.clear();
  AKeyword.clear();
  ARight.clear();
  TBracketCounts counts;
  for (qsizetype i = 0; i < AHeader.size();) {
    const QChar c = AHeader[i];
    if (IsScriptQuote(c)) {
      if (!SkipString(AHeader, i)) return false;
      continue;
    }
    if (counts.Zero() && c == u';') return false;
    if (counts.Zero() && IsScriptIdentifierStart(c)) {
      const qsizetype b = i;
      while (i < AHeader.size() && IsScriptIdentifierChar(AHeader[i])) ++i;
      const QString word = AHeader.mid(b, i - b).toLower();
      if (word == u"in" || word == u"of") {
        if (!AKeyword.isEmpty()) return false;
        ALeft = TrimmedText(QStringView(AHeader).left(b));
        AKeyword = word;
        ARight = TrimmedText(QStringView(AHeader).mid(i));
        if (ALeft.isEmpty() || ARight.isEmpty()) return false;
      }
      continue;
    }
    if (!counts.Take(c)) return false;
    ++i;
  }
  return counts.Zero() && !AKeyword.isEmpty();
}

bool CollectForInOfItems(const QString& ARight, const QString& AKeyword, const QString& AEventName,
                         THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                         std::vector<TSimpleEventValue>& AItems)
{
  AItems.clear();
  const QString right = TrimmedText(ARight);
  if (right.isEmpty()) return false;
  const bool isOf = AKeyword == u"of";
  const auto indexStrings = [&](size_t ACount) {
    for (size_t i = 0; i < ACount; ++i) AItems.push_back(TSimpleEventValue::String(QString::number(i)));
  };
  TFvRegexMatch m;
  if (ObjectKeysValues().Match(right, &m)) {
    const qsizetype open = m.Start + m.Length;  // 1-based position of the "("
    qsizetype close = 0;
    if (!FindMatchingScriptBracket(right, open, u'(', u')', close) || close != right.size()) return false;
    const QString argument = TrimmedText(QStringView(right).mid(open, close - open - 1));
    TSimpleEventValue object;
    QStringList names;
    TSimpleEventValues values;
    if (!EvaluateScriptExpression(argument, AEventName, AEventResult, AVariables, object) || object.Kind != sevObject ||
        !ParseScriptObjectText(object.StringValue, AEventName, AEventResult, AVariables, names, values))
      return false;
    if (!isOf) {
      indexStrings(size_t(names.size()));
    } else if (m.Captured(1).compare(u"keys", Qt::CaseInsensitive) == 0) {
      for (const QString& name : names) AItems.push_back(TSimpleEventValue::String(name));
    } else {
      AItems = values;
    }
    return true;
  }
  TSimpleEventValue value;
  if (!EvaluateScriptExpression(right, AEventName, AEventResult, AVariables, value)) return false;
  TSimpleEventValues elements;
  TSimpleEventPresence present;
  switch (value.Kind) {
    case sevString:
      if (!isOf) indexStrings(size_t(value.StringValue.size()));
      else
        for (QChar c : value.StringValue) AItems.push_back(TSimpleEventValue::String(QString(c)));
      return true;
    case sevArray:
      if (!ParseScriptArrayText(value.StringValue, AEventName, AEventResult, AVariables, elements, present)) return false;
      for (size_t i = 0; i < elements.size(); ++i) {
        if (!isOf) {
          if (present[i]) AItems.push_back(TSimpleEventValue::String(QString::number(i)));
        } else {
          AItems.push_back(present[i] ? elements[i] : TSimpleEventValue());
        }
      }
      return true;
    case sevObject: {
      if (isOf) return false;
      QStringList names;
      TSimpleEventValues values;
      if (!ParseScriptObjectText(value.StringValue, AEventName, AEventResult, AVariables, names, values)) return false;
      for (const QString& name : names) AItems.push_back(TSimpleEventValue::String(name));
      return true;
    }
    case sevSet:
    case sevMap:
    case sevIterator: {
      if (!isOf) return true;
      if (!ScriptValueElements(value, AEventName, AEventResult, AVariables, elements, present)) return false;
      for (size_t i = 0; i < elements.size(); ++i) AItems.push_back(present[i] ? elements[i] : TSimpleEventValue());
      if (value.Kind == sevIterator && IdentifierOnly().Match(right)) {
        value.NumberValue += double(elements.size());
        if (!AVariables || !AVariables->MutateValue(right, value)) return false;
      }
      return true;
    }
    default: return false;
  }
}

bool IsScriptKeywordAt(const QString& AText, qsizetype APosition, QStringView AWord)
{
  const qsizetype i = APosition - 1;
  if (i < 0 || i + AWord.size() > AText.size()) return false;
  if (QStringView(AText).mid(i, AWord.size()).compare(AWord, Qt::CaseInsensitive) != 0) return false;
  if (i > 0 && IsScriptIdentifierChar(AText[i - 1])) return false;
  const qsizetype after = i + AWord.size();
  return after >= AText.size() || !IsScriptIdentifierChar(AText[after]);
}

bool ParseSwitchClauseHead(const QString& ABody, qsizetype APosition, QString& ACaseExpression, bool& AIsDefault,
                           qsizetype& AColonPosition)
{
  ACaseExpression.clear();
  AIsDefault = false;
  AColonPosition = 0;
  if (IsScriptKeywordAt(ABody, APosition, u"default")) {
    qsizetype p = APosition + 7;
    SkipScriptBlanks(ABody, p);
    if (p > ABody.size() || ABody[p - 1] != u':') return false;
    AIsDefault = true;
    AColonPosition = p;
    return true;
  }
  if (!IsScriptKeywordAt(ABody, APosition, u"case")) return false;
  qsizetype p = APosition + 4;
  SkipScriptBlanks(ABody, p);
  const qsizetype start = p;
  TBracketCounts counts;
  int pending = 0;
  qsizetype i = p - 1;
  while (i < ABody.size()) {
    const QChar c = ABody[i];
    if (IsScriptQuote(c)) {
      if (!SkipString(ABody, i)) return false;
      continue;
    }
    if (!counts.Take(c)) return false;
    if (counts.Zero()) {
      if (c == u'?') {
        ++pending;
      } else if (c == u':') {
        if (pending == 0) {
          ACaseExpression = TrimmedText(QStringView(ABody).mid(start - 1, i - start + 1));
          AColonPosition = i + 1;
          return !ACaseExpression.isEmpty();
        }
        --pending;
      } else if (c == u';') {
        return false;
      }
    }
    ++i;
  }
  return false;
}

qsizetype FindNextSwitchClause(const QString& ABody, qsizetype AStart)
{
  TBracketCounts counts;
  QChar lastNonBlank;
  qsizetype i = AStart - 1;
  if (i < 0) i = 0;
  while (i < ABody.size()) {
    const QChar c = ABody[i];
    if (IsScriptQuote(c)) {
      if (!SkipString(ABody, i)) return 0;
      lastNonBlank = ABody[i - 1];
      continue;
    }
    if (counts.Zero() && (IsScriptKeywordAt(ABody, i + 1, u"case") || IsScriptKeywordAt(ABody, i + 1, u"default"))) {
      if (lastNonBlank.isNull() || lastNonBlank == u':' || lastNonBlank == u';' || lastNonBlank == u'}') return i + 1;
    }
    if (!counts.Take(c)) return 0;
    if (!IsScriptBlank(c)) lastNonBlank = c;
    ++i;
  }
  return 0;
}

bool SelectSwitchClauses(const QString& ABody, const QString& ADiscriminant, const QString& AEventName,
                         THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                         QString& ASelected, QString& AAllClauses)
{
  ASelected.clear();
  AAllClauses.clear();
  TSimpleEventValue discriminant;
  if (!EvaluateScriptExpression(ADiscriminant, AEventName, AEventResult, AVariables, discriminant)) return false;
  qsizetype p = 1;
  SkipScriptBlanks(ABody, p);
  struct TClause {
    QString Expression;
    bool IsDefault;
    QString Statements;
  };
  std::vector<TClause> clauses;
  bool seenDefault = false;
  while (p <= ABody.size()) {
    TClause clause;
    qsizetype colon = 0;
    if (!ParseSwitchClauseHead(ABody, p, clause.Expression, clause.IsDefault, colon)) return false;
    if (clause.IsDefault) {
      if (seenDefault) return false;
      seenDefault = true;
    }
    const qsizetype next = FindNextSwitchClause(ABody, colon + 1);
    const qsizetype end = next ? next : ABody.size() + 1;
    clause.Statements = ABody.mid(colon, end - colon - 1);
    clauses.push_back(clause);
    p = end;
    SkipScriptBlanks(ABody, p);
  }
  int selected = -1;
  for (size_t i = 0; i < clauses.size(); ++i) {
    AAllClauses += clauses[i].Statements + QStringLiteral("\r\n");
    if (selected >= 0 || clauses[i].IsDefault) continue;
    TSimpleEventValue value;
    if (!EvaluateScriptExpression(clauses[i].Expression, AEventName, AEventResult, AVariables, value)) return false;
    if (SameScriptValue(value, discriminant)) selected = int(i);
  }
  if (selected < 0) {
    for (size_t i = 0; i < clauses.size(); ++i)
      if (clauses[i].IsDefault) selected = int(i);
  }
  if (selected >= 0)
    for (size_t i = size_t(selected); i < clauses.size(); ++i) ASelected += clauses[i].Statements + QStringLiteral("\r\n");
  return true;
}

// "^\s*return(?:\s+(.*?))?\s*;?\s*$" and "^\s*throw[ \t]+(.+?)\s*;?\s*$" (case-insensitive), read
// by hand in one linear pass like the binding forms.
namespace {

bool LeadingWord(const QString& AText, QStringView AWord, qsizetype& AAfter)
{
  qsizetype p = 0;
  while (p < AText.size() && IsScriptRegexSpace(AText[p])) ++p;
  if (QStringView(AText).mid(p, AWord.size()).compare(AWord, Qt::CaseInsensitive) != 0) return false;
  AAfter = p + AWord.size();
  return true;
}

}  // namespace

bool ExecuteReturnStatement(const QString& AStatement, const QString& AEventName,
                            THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, bool& AOk,
                            bool& AFailed)
{
  AOk = AFailed = false;
  qsizetype p = 0;
  if (!LeadingWord(AStatement, u"return", p)) return false;
  QString expression;
  if (ScriptStatementTailStart(AStatement, p) != p) {
    if (p >= AStatement.size() || !IsScriptRegexSpace(AStatement[p])) return false;
    while (p < AStatement.size() && IsScriptRegexSpace(AStatement[p])) ++p;
    expression = TrimmedText(QStringView(AStatement).mid(p, ScriptStatementTailStart(AStatement, p) - p));
  }
  TSimpleEventValue value;
  if (!expression.isEmpty() && !EvaluateScriptExpression(expression, AEventName, AEventResult, AVariables, value)) {
    AFailed = true;
    return true;
  }
  AOk = true;
  return true;
}

bool ExecuteThrowStatement(const QString& AStatement, const QString& AEventName,
                           THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, bool& AOk,
                           bool& AFailed, TSimpleEventValue& AValue)
{
  AOk = AFailed = false;
  AValue = TSimpleEventValue();
  qsizetype p = 0;
  if (!LeadingWord(AStatement, u"throw", p)) return false;
  if (p >= AStatement.size() || (AStatement[p] != u' ' && AStatement[p] != u'\t')) return false;
  while (p < AStatement.size() && (AStatement[p] == u' ' || AStatement[p] == u'\t')) ++p;
  const QString expression = TrimmedText(QStringView(AStatement).mid(p, ScriptStatementTailStart(AStatement, p) - p));
  if (expression.isEmpty() || !EvaluateScriptExpression(expression, AEventName, AEventResult, AVariables, AValue)) {
    AFailed = true;
    return true;
  }
  AOk = true;
  return true;
}
