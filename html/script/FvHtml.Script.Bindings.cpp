/*
 * Predeclares the names a script declares and runs the statements that change them. Two scans walk
 * the raw text, stepping over quoted strings and counting braces: one checks a whole body for
 * clashing names and predeclares its outermost ones, the other predeclares the let and const names
 * of a single block. Execution tries one statement against the three forms in turn, evaluates its
 * expression and updates the environment, which the caller owns and which must not be null.
 */
#include "html/script/FvHtml.Script.Bindings.h"

#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Text.h"

#include <QSet>

#include <vector>

namespace {

// The three statement forms, matched by hand so that a statement of any length is read in one
// linear pass (a backtracking match of "(.*?)\s*;?\s*$" gives up on long texts):
//   update       ^\s*(?:(\+\+|--)\s*)?([A-Za-z_$][A-Za-z0-9_$]*)\s*(?:(\+\+|--))?\s*;?\s*$
//   declaration  ^\s*(let|const|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*(?:=\s*(.*?))?\s*;?\s*$  (case-insensitive)
//   assignment   ^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*(\+=|-=|\*=|/=|%=|=)\s*(.*?)\s*;?\s*$
struct TStatementForm {
  QString Prefix, Name, Postfix, Keyword, Operator, Expression;
  // Tells `let x` from `let x =`: Expression is empty in both, but the second counts as a failed
  // initializer.
  bool HasExpression = false;
};

// Cursor over text it does not own; captured parts are copied out. Identifier and Two move P only
// on success, so an optional part can be tried without backing up.
struct TFormReader {
  QStringView T;
  qsizetype P = 0;
  void Spaces()
  {
    while (P < T.size() && IsScriptRegexSpace(T[P])) ++P;
  }
  bool Identifier(QString& AName)
  {
    if (P >= T.size() || !IsScriptIdentifierStart(T[P])) return false;
    const qsizetype b = P++;
    while (P < T.size() && IsScriptIdentifierChar(T[P])) ++P;
    AName = T.mid(b, P - b).toString();
    return true;
  }
  // AOps holds two-character operators back to back, so its length must be even: `++--` offers ++,
  // then --.
  bool Two(const char16_t* AOps, QString& AOp)
  {
    for (const char16_t* op = AOps; *op; op += 2)
      if (P + 1 < T.size() && T[P] == op[0] && T[P + 1] == op[1]) {
        AOp = T.mid(P, 2).toString();
        P += 2;
        return true;
      }
    return false;
  }
  bool AtTail() const { return ScriptStatementTailStart(T, P) == P; }
  // The lazy group from P to the statement's tail.
  QString Rest() const { return T.mid(P, ScriptStatementTailStart(T, P) - P).toString(); }
};

// A bare name such as `x` matches too, with both operators empty, and the caller has to rule it
// out.
bool MatchUpdateForm(QStringView AText, TStatementForm& AForm)
{
  TFormReader r{AText};
  r.Spaces();
  if (r.Two(u"++--", AForm.Prefix)) r.Spaces();
  if (!r.Identifier(AForm.Name)) return false;
  r.Spaces();
  r.Two(u"++--", AForm.Postfix);
  return r.AtTail();
}

bool MatchDeclarationForm(QStringView AText, TStatementForm& AForm)
{
  TFormReader r{AText};
  r.Spaces();
  QString word;
  if (!r.Identifier(word)) return false;
  word = word.toLower();
  if (word != u"let" && word != u"const" && word != u"var") return false;
  AForm.Keyword = word;
  const qsizetype afterWord = r.P;
  r.Spaces();
  // In `let = 5` no name follows the keyword, so this form fails and the assignment form takes
  // `let` as the name.
  if (r.P == afterWord || !r.Identifier(AForm.Name)) return false;
  r.Spaces();
  if (r.P < AText.size() && AText[r.P] == u'=') {
    ++r.P;
    r.Spaces();
    AForm.HasExpression = true;
    AForm.Expression = r.Rest();
    return true;
  }
  return r.AtTail();
}

bool MatchAssignmentForm(QStringView AText, TStatementForm& AForm)
{
  TFormReader r{AText};
  r.Spaces();
  if (!r.Identifier(AForm.Name)) return false;
  r.Spaces();
  if (!r.Two(u"+=-=*=/=%=", AForm.Operator)) {
    if (r.P >= AText.size() || AText[r.P] != u'=') return false;
    AForm.Operator = QStringLiteral("=");
    ++r.P;
  }
  r.Spaces();
  AForm.HasExpression = true;
  AForm.Expression = r.Rest();
  return true;
}

// Trims only code units up to 32, so a no-break space stays, unlike with QString::trimmed.
QString TrimmedText(const QString& AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b);
}

enum TDeclWord { dwNone, dwVar, dwLet, dwConst };

TDeclWord DeclarationWord(QStringView AWord)
{
  if (AWord.size() < 3 || AWord.size() > 5) return dwNone;
  if (AWord.compare(u"var", Qt::CaseInsensitive) == 0) return dwVar;
  if (AWord.compare(u"let", Qt::CaseInsensitive) == 0) return dwLet;
  if (AWord.compare(u"const", Qt::CaseInsensitive) == 0) return dwConst;
  return dwNone;
}

// Reads the word at I (0-based, an identifier start) and, for a declaration keyword that is
// not excluded and is followed by a name, that name. I ends after the name, or after the word.
TDeclWord ReadDeclaration(const QString& AText, qsizetype& I, QString& AName)
{
  const qsizetype b = I;
  while (I < AText.size() && IsScriptIdentifierChar(AText[I])) ++I;
  const TDeclWord word = DeclarationWord(QStringView(AText).mid(b, I - b));
  if (word == dwNone) return dwNone;
  // After a dot the word is a member name, as in `obj.let`, even with blanks between.
  qsizetype back = b - 1;
  while (back >= 0 && IsScriptBlank(AText[back])) --back;
  if (back >= 0 && AText[back] == u'.') return dwNone;
  // let and const in a for header are scoped to the loop and left out; a var there still counts.
  if (word != dwVar && IsForHeaderPosition(AText, b + 1)) return dwNone;
  qsizetype p = I;
  while (p < AText.size() && IsScriptBlank(AText[p])) ++p;
  if (p >= AText.size() || !IsScriptIdentifierStart(AText[p])) return dwNone;
  const qsizetype nb = p;
  while (p < AText.size() && IsScriptIdentifierChar(AText[p])) ++p;
  AName = AText.mid(nb, p - nb);
  I = p;
  return word;
}

// One open brace level: Lexical has the let and const names declared directly in it, Vars the var
// names declared in it or in levels nested in it.
struct TLevel {
  QHash<QString, TSimpleEventBindingKind> Lexical;
  QSet<QString> Vars;
};

}  // namespace

// The text checks (closed strings, balanced braces, const with an =, no clashes) all finish before
// the first PredeclareBinding call, so a malformed body leaves the environment untouched. A
// refusal by the environment itself does not undo names already added.
bool PredeclareScriptBindings(const QString& ABody, TSimpleEventEnvironment* AVariables)
{
  if (!AVariables) return false;
  std::vector<TLevel> levels(1);
  const qsizetype n = ABody.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = ABody[i];
    if (IsScriptQuote(c)) {
      ++i;
      bool closed = false;
      while (i < n) {
        // An escaped quote must not end the string. A backslash as the last character takes i past
        // n, and the string counts as unclosed.
        if (ABody[i] == u'\\') {
          i += 2;
          continue;
        }
        if (ABody[i++] == c) {
          closed = true;
          break;
        }
      }
      if (!closed) return false;
      continue;
    }
    if (c == u'{') {
      levels.emplace_back();
      ++i;
      continue;
    }
    if (c == u'}') {
      if (levels.size() == 1) return false;
      levels.pop_back();
      ++i;
      continue;
    }
    if (!IsScriptIdentifierStart(c)) {
      ++i;
      continue;
    }
    QString name;
    const TDeclWord word = ReadDeclaration(ABody, i, name);
    if (word == dwNone) continue;
    if (word == dwVar) {
      // A var is hoisted out of its braces, so it is checked against and recorded in each open
      // level. In `{ var x; } let x;` the var puts x into levels[0].Vars, and the later let is
      // refused.
      for (TLevel& level : levels) {
        if (level.Lexical.contains(name)) return false;
        level.Vars.insert(name);
      }
      continue;
    }
    if (word == dwConst) {
      qsizetype p = i;
      while (p < n && IsScriptBlank(ABody[p])) ++p;
      if (p >= n || ABody[p] != u'=') return false;
    }
    TLevel& inner = levels.back();
    if (inner.Lexical.contains(name) || inner.Vars.contains(name)) return false;
    inner.Lexical.insert(name, word == dwConst ? sebkConst : sebkLet);
  }
  if (levels.size() != 1) return false;
  for (auto it = levels[0].Lexical.cbegin(); it != levels[0].Lexical.cend(); ++it)
    if (!AVariables->PredeclareBinding(it.key(), it.value())) return false;
  for (const QString& name : levels[0].Vars)
    if (!AVariables->PredeclareBinding(name, sebkVar)) return false;
  return true;
}

// Expects the text between a block's braces; with them included, depth would be 1 and nothing
// would be declared. Names are added as they are met, so a false return can leave earlier ones
// predeclared.
bool PredeclareBlockBindings(const QString& ABlock, TSimpleEventEnvironment* AVariables)
{
  if (!AVariables) return false;
  int depth = 0;
  const qsizetype n = ABlock.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = ABlock[i];
    if (IsScriptQuote(c)) {
      ++i;
      bool closed = false;
      while (i < n) {
        if (ABlock[i] == u'\\') {
          i += 2;
          continue;
        }
        if (ABlock[i++] == c) {
          closed = true;
          break;
        }
      }
      if (!closed) return false;
      continue;
    }
    if (c == u'{') {
      ++depth;
      ++i;
      continue;
    }
    if (c == u'}') {
      if (--depth < 0) return false;
      ++i;
      continue;
    }
    if (depth > 0 || !IsScriptIdentifierStart(c)) {
      ++i;
      continue;
    }
    QString name;
    const TDeclWord word = ReadDeclaration(ABlock, i, name);
    if (word == dwLet || word == dwConst) {
      if (!AVariables->PredeclareBinding(name, word == dwConst ? sebkConst : sebkLet)) return false;
    }
  }
  return depth == 0;
}

// The return value says whether the statement has one of the three forms, AFailed whether carrying
// it out failed.
bool ExecuteBindingStatement(const QString& AStatement, const QString& AEventName, THtmlViewerDomEventResult& AEventResult,
                             TSimpleEventEnvironment* AVariables, bool& AFailed)
{
  AFailed = false;
  if (!AVariables) return false;
  TStatementForm f;
  if (MatchUpdateForm(AStatement, f) && (!f.Prefix.isEmpty() || !f.Postfix.isEmpty())) {
    // Set ahead so that an early return reports failure; only the final environment call clears
    // it.
    AFailed = true;
    if (!f.Prefix.isEmpty() && !f.Postfix.isEmpty()) return true;
    TSimpleEventValue v;
    double d = 0;
    if (!AVariables->TryGetValue(f.Name, v) || !TryScriptValueToNumber(v, d)) return true;
    const bool increment = (f.Prefix.isEmpty() ? f.Postfix : f.Prefix) == u"++";
    AFailed = !AVariables->Assign(f.Name, TSimpleEventValue::Number(increment ? d + 1 : d - 1), false);
    return true;
  }
  f = TStatementForm();
  if (MatchDeclarationForm(AStatement, f)) {
    AFailed = true;
    TSimpleEventValue v;
    if (f.HasExpression) {
      // Evaluated before DeclareBinding, so a failing initializer declares nothing.
      const QString init = TrimmedText(f.Expression);
      if (init.isEmpty() || !EvaluateScriptExpression(init, AEventName, AEventResult, AVariables, v)) return true;
    }
    const TSimpleEventBindingKind kind = f.Keyword == u"const" ? sebkConst : f.Keyword == u"let" ? sebkLet : sebkVar;
    AFailed = !AVariables->DeclareBinding(f.Name, v, kind, f.HasExpression);
    return true;
  }
  f = TStatementForm();
  if (MatchAssignmentForm(AStatement, f)) {
    AFailed = true;
    const QString expression = TrimmedText(f.Expression);
    TSimpleEventValue v;
    if (expression.isEmpty() || !EvaluateScriptExpression(expression, AEventName, AEventResult, AVariables, v))
      return true;
    if (f.Operator == u"=") {
      AFailed = !AVariables->Assign(f.Name, v, true);
      return true;
    }
    TSimpleEventValue current, combined;
    // The name must already have a value: with x at 5, `x -= 2` passes 5, 2 and the operator - and
    // stores 3.
    if (!AVariables->TryGetValue(f.Name, current) ||
        !ApplyScriptArithmetic(current, v, QStringView(f.Operator).left(1), combined))
      return true;
    AFailed = !AVariables->Assign(f.Name, combined, false);
    return true;
  }
  return false;
}
