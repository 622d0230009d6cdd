#include "html/script/FvHtml.Script.Lowering.Arrays.h"

#include "html/script/FvHtml.Script.Text.h"
#include "html/script/FvHtml.Script.Values.h"

#include <limits>

namespace {

FV_REGEX(ElementArrowPattern,
         u"(?s)^\\s*(?:\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*,\\s*([A-Za-z_$][A-Za-z0-9_$]*))?\\s*\\)|"
         u"([A-Za-z_$][A-Za-z0-9_$]*))\\s*=>\\s*(.+?)\\s*$");
FV_REGEX(ReducerArrowPattern,
         u"(?s)^\\s*\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*,\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*,\\s*"
         u"([A-Za-z_$][A-Za-z0-9_$]*))?\\s*\\)\\s*=>\\s*(.+?)\\s*$");
FV_REGEX(HelperParameterPattern, u"^\\s*(\\.\\.\\.)?\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+))?\\s*$");
FV_REGEX(StaticLiteralPattern,
         u"^(?:\"(?:\\\\.|[^\"\\\\])*\"|'(?:\\\\.|[^'\\\\])*'|[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?|"
         u"true|false|null|undefined)$");
FV_REGEX(SignedIntegerPattern, u"^[+-]?\\d+$");

const QString kEmptyLiteral = QStringLiteral("\"\"");
const QString kCommaSeparator = QStringLiteral("\",\"");

// ---- scanning helpers (0-based positions) ----

bool Bracket(QStringView AText, qsizetype AOpen, QChar AOpenChar, QChar ACloseChar, qsizetype& AClose)
{
  qsizetype close = 0;
  if (AOpen < 0 || AOpen >= AText.size() || !FindMatchingScriptBracket(AText, AOpen + 1, AOpenChar, ACloseChar, close))
    return false;
  AClose = close - 1;
  return true;
}

qsizetype Blanks(QStringView AText, qsizetype APos)
{
  while (APos < AText.size() && IsScriptBlank(AText[APos])) ++APos;
  return APos;
}

bool IdentCharAt(QStringView AText, qsizetype APos)
{
  return APos >= 0 && APos < AText.size() && IsScriptIdentifierChar(AText[APos]);
}

// AWord at APos, not followed by an identifier character; with ABefore also not preceded by one.
bool WordAt(QStringView AText, qsizetype APos, QStringView AWord, bool ABefore = false)
{
  if (APos < 0 || !AText.sliced(APos).startsWith(AWord)) return false;
  if (IdentCharAt(AText, APos + AWord.size())) return false;
  return !ABefore || !IdentCharAt(AText, APos - 1);
}

qsizetype ReadIdentifier(QStringView AText, qsizetype APos, QString& AIdent)
{
  AIdent.clear();
  if (APos >= AText.size() || !IsScriptIdentifierStart(AText[APos])) return APos;
  qsizetype e = APos + 1;
  while (e < AText.size() && IsScriptIdentifierChar(AText[e])) ++e;
  AIdent = AText.sliced(APos, e - APos).toString();
  return e;
}

// "(" at APos, its matching ")", the inner text; AEnd after ")".
bool ReadParenthesised(QStringView AText, qsizetype APos, QString& AInner, qsizetype& AEnd)
{
  qsizetype close = 0;
  if (APos >= AText.size() || AText[APos] != u'(' || !Bracket(AText, APos, u'(', u')', close)) return false;
  AInner = AText.sliced(APos + 1, close - APos - 1).toString();
  AEnd = close + 1;
  return true;
}

bool ReadArguments(QStringView AText, qsizetype APos, QStringList& AArgs, qsizetype& AEnd)
{
  QString inner;
  return ReadParenthesised(AText, APos, inner, AEnd) && SplitTopLevelCommaList(inner, AArgs);
}

bool ParseInt64(const QString& AText, int64_t& AValue)
{
  if (!SignedIntegerPattern().Match(AText)) return false;
  bool ok = false;
  AValue = AText.toLongLong(&ok);
  return ok;
}

QString Dec(int64_t AValue) { return QString::number(AValue); }

bool FunctionForm(const QString& AText, int AMin, int AMax, bool AAllowEmptySecond, QStringList& ANames, QString& ABody)
{
  const QStringView t(AText);
  qsizetype p = Blanks(t, 0);
  if (!WordAt(t, p, u"function", true)) return false;
  p = Blanks(t, p + 8);
  QString params;
  if (!ReadParenthesised(t, p, params, p)) return false;
  if (!SplitTopLevelCommaList(params, ANames) || ANames.size() < AMin || ANames.size() > AMax) return false;
  for (int i = 0; i < ANames.size(); ++i) {
    if (i == 1 && AAllowEmptySecond && ANames[i].isEmpty()) continue;
    if (!IsScriptIdentifierText(ANames[i])) return false;
    for (int j = 0; j < i; ++j)
      if (ANames[j] == ANames[i]) return false;
  }
  p = Blanks(t, p);
  qsizetype close = 0;
  if (p >= t.size() || t[p] != u'{' || !Bracket(t, p, u'{', u'}', close)) return false;
  if (Blanks(t, close + 1) != t.size()) return false;
  return TryParseReturnExpression(t.sliced(p + 1, close - p - 1).toString(), ABody);
}

}  // namespace

bool ParseElementCallback(const QString& AText, TScriptElementCallback& ACallback)
{
  ACallback = {};
  TFvRegexMatch m;
  if (ElementArrowPattern().Match(AText, &m)) {
    const QString bare = MatchGroupText(m, 3);
    ACallback.ElementName = bare.isEmpty() ? MatchGroupText(m, 1) : bare;
    ACallback.IndexName = bare.isEmpty() ? MatchGroupText(m, 2) : QString();
    ACallback.Body = TrimScriptText(MatchGroupText(m, 4));
    return !ACallback.Body.isEmpty() && !ACallback.Body.startsWith(u'{') && ACallback.ElementName != ACallback.IndexName;
  }
  QStringList names;
  QString body;
  if (!FunctionForm(AText, 1, 2, true, names, body)) return false;
  ACallback.ElementName = names[0];
  ACallback.IndexName = names.size() > 1 ? names[1] : QString();
  ACallback.Body = body;
  return true;
}

bool ParseReducerCallback(const QString& AText, TScriptReducerCallback& ACallback)
{
  ACallback = {};
  TFvRegexMatch m;
  if (ReducerArrowPattern().Match(AText, &m)) {
    ACallback.AccumulatorName = MatchGroupText(m, 1);
    ACallback.ElementName = MatchGroupText(m, 2);
    ACallback.IndexName = MatchGroupText(m, 3);
    ACallback.Body = TrimScriptText(MatchGroupText(m, 4));
    const QString& idx = ACallback.IndexName;
    return !ACallback.Body.isEmpty() && !ACallback.Body.startsWith(u'{') &&
           ACallback.AccumulatorName != ACallback.ElementName &&
           (idx.isEmpty() || (idx != ACallback.AccumulatorName && idx != ACallback.ElementName));
  }
  QStringList names;
  QString body;
  if (!FunctionForm(AText, 2, 3, false, names, body)) return false;
  ACallback.AccumulatorName = names[0];
  ACallback.ElementName = names[1];
  ACallback.IndexName = names.size() > 2 ? names[2] : QString();
  ACallback.Body = body;
  return true;
}

bool ParseHelperParameterList(const QString& AText, TScriptHelperParameters& AParameters)
{
  AParameters = {};
  if (TrimScriptText(AText).isEmpty()) return true;
  QStringList items;
  if (!SplitTopLevelCommaList(AText, items)) return false;
  for (int i = 0; i < items.size(); ++i) {
    TFvRegexMatch m;
    if (!HelperParameterPattern().Match(items[i], &m)) return false;
    const bool rest = !MatchGroupText(m, 1).isEmpty();
    const QString name = MatchGroupText(m, 2);
    const QString def = TrimScriptText(MatchGroupText(m, 3));
    if (AParameters.Names.contains(name)) return false;
    if (items[i].contains(u'=') && def.isEmpty()) return false;
    if (rest) {
      if (i != items.size() - 1 || i == 0 || !def.isEmpty()) return false;
      AParameters.RestIndex = i;
    }
    AParameters.Names.append(name);
    AParameters.Defaults.append(def);
  }
  return true;
}

bool IsStaticLiteralText(const QString& AText)
{
  return StaticLiteralPattern().Match(TrimScriptText(AText));
}

namespace {

struct TLoweringState {
  QString Text;
  QString Name;
  TScriptEntryList Entries;
  bool IsObject = false;
  bool ObjectVisible = false;
  QString Output;
};

// ---- sources (0 the list, 1 Object.keys(name), 2 Object.values(name)) ----

bool MatchLoweringSource(const TLoweringState& S, qsizetype APos, int AKind, qsizetype& AEnd)
{
  const QStringView t(S.Text);
  AEnd = APos;
  if (AKind == 0) {
    if (S.IsObject || !WordAt(t, APos, S.Name, true)) return false;
    AEnd = APos + S.Name.size();
    return true;
  }
  if (!S.IsObject || !S.ObjectVisible || !WordAt(t, APos, u"Object", true)) return false;
  qsizetype p = Blanks(t, APos + 6);
  if (p >= t.size() || t[p] != u'.') return false;
  p = Blanks(t, p + 1);
  const QStringView member = AKind == 1 ? QStringView(u"keys") : QStringView(u"values");
  if (!WordAt(t, p, member)) return false;
  p = Blanks(t, p + member.size());
  if (p >= t.size() || t[p] != u'(') return false;
  p = Blanks(t, p + 1);
  if (!WordAt(t, p, S.Name)) return false;
  p = Blanks(t, p + S.Name.size());
  if (p >= t.size() || t[p] != u')') return false;
  AEnd = p + 1;
  return true;
}

int LoweringElementCount(const TLoweringState& S, int AKind)
{
  return AKind == 0 ? int(S.Entries.size()) : int((S.Entries.size() - 1) / 2);
}

QString LoweringElementText(const TLoweringState& S, int AKind, int AIndex)
{
  switch (AKind) {
  case 0: return u'(' + S.Entries[AIndex] + u')';
  case 1: return u'"' + S.Entries[1 + 2 * AIndex] + u'"';
  case 2: return u'(' + S.Entries[2 + 2 * AIndex] + u')';
  default: return QStringLiteral("undefined");
  }
}

// The source, ".", AMethod as a whole word and its argument list (exactly ACount arguments).
bool MatchMethodCall(const TLoweringState& S, qsizetype APos, int AKind, QStringView AMethod, int ACount,
                     QStringList& AArgs, qsizetype& AEnd)
{
  const QStringView t(S.Text);
  qsizetype p = 0;
  if (!MatchLoweringSource(S, APos, AKind, p)) return false;
  p = Blanks(t, p);
  if (p >= t.size() || t[p] != u'.') return false;
  p = Blanks(t, p + 1);
  if (!WordAt(t, p, AMethod)) return false;
  p = Blanks(t, p + AMethod.size());
  if (!ReadArguments(t, p, AArgs, AEnd)) return false;
  return AArgs.size() == ACount;
}

QString Instantiate(const QString& ABody, const QString& AIndexName, const QString& AIndexText,
                    const QString& AElementName, const QString& AElementText)
{
  QString s = ABody;
  if (!AIndexName.isEmpty()) s = ReplaceScriptBinding(s, AIndexName, AIndexText);
  return ReplaceScriptBinding(s, AElementName, AElementText);
}

// ---- some / every / find / findIndex over the list, its keys or its values ----

bool LowerPredicate(TLoweringState& S, qsizetype APos, int AKind, QStringView AMethod, qsizetype& AEnd)
{
  QStringList args;
  TScriptElementCallback cb;
  if (!MatchMethodCall(S, APos, AKind, AMethod, 1, args, AEnd) || !ParseElementCallback(args[0], cb)) return false;
  const int n = LoweringElementCount(S, AKind);
  // The list's own element text is already parenthesised; keys and values get their own pair.
  auto body = [&](int i) {
    const QString e = LoweringElementText(S, AKind, i);
    return Instantiate(cb.Body, cb.IndexName, Dec(i), cb.ElementName, AKind == 0 ? e : u'(' + e + u')');
  };
  QString out;
  if (AMethod == u"some" || AMethod == u"every") {
    if (n == 0) {
      out = AMethod == u"some" ? QStringLiteral("(false)") : QStringLiteral("(true)");
    } else {
      out = QStringLiteral("(");
      for (int i = 0; i < n; ++i) {
        if (i > 0) out += AMethod == u"some" ? QStringLiteral("||") : QStringLiteral("&&");
        out += u'(' + body(i) + u')';
      }
      out += u')';
    }
  } else {
    const bool find = AMethod == u"find";
    for (int i = 0; i < n; ++i)
      out += QStringLiteral("((") + body(i) + QStringLiteral(")?") + (find ? LoweringElementText(S, AKind, i) : Dec(i)) + u':';
    out += find ? QStringLiteral("undefined") : QStringLiteral("-1");
    out += QString(n, u')');
  }
  S.Output += out;
  return true;
}

bool LowerArrayPredicateMethod(TLoweringState& S, qsizetype APos, QStringView AMethod, qsizetype& AEnd)
{
  return LowerPredicate(S, APos, 0, AMethod, AEnd);
}

// AKeysOrValues: 0 keys, 1 values.
bool LowerObjectEntryPredicateMethod(TLoweringState& S, qsizetype APos, int AKeysOrValues, QStringView AMethod, qsizetype& AEnd)
{
  return LowerPredicate(S, APos, 1 + AKeysOrValues, AMethod, AEnd);
}

// ---- includes / indexOf / lastIndexOf with a static needle ----

bool LowerArraySearchMethod(TLoweringState& S, qsizetype APos, int AKind, QStringView AMethod, qsizetype& AEnd)
{
  QStringList args;
  if (!MatchMethodCall(S, APos, AKind, AMethod, 1, args, AEnd)) return false;
  const QString needle = TrimScriptText(args[0]);
  const int n = LoweringElementCount(S, AKind);
  if (needle.isEmpty() || !IsStaticLiteralText(needle) || n > kScriptLoweringMaxText) return false;
  QString out;
  auto test = [&](int i) { return QStringLiteral("((") + LoweringElementText(S, AKind, i) + QStringLiteral(")===(") + needle + QStringLiteral("))"); };
  if (AMethod == u"includes") {
    out = QStringLiteral("(false");
    for (int i = 0; i < n; ++i) out += QStringLiteral("||") + test(i);
    out += u')';
  } else {
    const bool last = AMethod == u"lastIndexOf";
    for (int k = 0; k < n; ++k) {
      const int i = last ? n - 1 - k : k;
      out += u'(' + test(i) + u'?' + Dec(i) + u':';
    }
    out += QStringLiteral("-1") + QString(n, u')');
  }
  S.Output += out;
  return true;
}

// ---- reduce / reduceRight ----

bool LowerReduceMethod(TLoweringState& S, qsizetype APos, int AKind, QStringView AMethod, qsizetype& AEnd)
{
  QStringList args;
  TScriptReducerCallback cb;
  if (!MatchMethodCall(S, APos, AKind, AMethod, 2, args, AEnd) || !ParseReducerCallback(args[0], cb)) return false;
  const QString initial = TrimScriptText(args[1]);
  if (initial.isEmpty()) return false;
  QString acc = u'(' + initial + u')';
  const int n = LoweringElementCount(S, AKind);
  const bool right = AMethod == u"reduceRight";
  for (int k = 0; k < n; ++k) {
    const int i = right ? n - 1 - k : k;
    QString s = Instantiate(cb.Body, cb.IndexName, Dec(i), cb.ElementName, u'(' + LoweringElementText(S, AKind, i) + u')');
    s = ReplaceScriptBinding(s, cb.AccumulatorName, u'(' + acc + u')');
    acc = u'(' + s + u')';
    if (acc.size() > kScriptLoweringMaxText) return false;
  }
  S.Output += acc;
  return true;
}

// ---- map / filter / slice pipelines ----

enum TStaticPipelineStepKind { spsTransform, spsSlice };

struct TStaticPipelineStep {
  TStaticPipelineStepKind Kind = spsTransform;
  QString TransformName;
  QString ValueName;
  QString IndexName;
  QString CallbackExpression;
  int64_t SliceStart = 0;
  bool SliceHasEnd = false;
  int64_t SliceEnd = 0;
};

enum TTrailingKind { tkLength, tkIndex, tkAt, tkJoin, tkIncludes, tkIndexOf, tkLastIndexOf, tkSome, tkEvery, tkFind, tkFindIndex };

struct TTrailingAccess {
  TTrailingKind Kind = tkLength;
  int64_t Integer = 0;
  QString Text;  // separator or needle
  TScriptElementCallback Callback;
};

struct TDerivedList {
  QStringList T;
  QStringList C;
  bool Filtered() const
  {
    for (const QString& c : C)
      if (!c.isEmpty()) return true;
    return false;
  }
};

QString KeptCountExpression(const QStringList& AConditions, int AIndex)
{
  QString s = QStringLiteral("(0");
  for (int j = 0; j < AIndex; ++j) s += QStringLiteral("+((") + AConditions[j] + QStringLiteral(")?1:0)");
  return s + u')';
}

QString AnyKeptExpression(const QStringList& AConditions, int AIndex)
{
  QString s = QStringLiteral("(false");
  for (int j = 0; j < AIndex; ++j) s += QStringLiteral("||(") + AConditions[j] + u')';
  return s + u')';
}

QString NullSafeJoinPiece(const QString& X)
{
  return QStringLiteral("(((") + X + QStringLiteral(")===null||(") + X + QStringLiteral(")===undefined)?") + kEmptyLiteral +
         QStringLiteral(":(") + X + QStringLiteral("))");
}

// ".", blanks, AWord read as an identifier; APos after it.
bool ReadStepWord(QStringView AText, qsizetype& APos, QString& AWord)
{
  qsizetype p = Blanks(AText, APos);
  if (p >= AText.size() || AText[p] != u'.') return false;
  p = Blanks(AText, p + 1);
  const qsizetype e = ReadIdentifier(AText, p, AWord);
  if (AWord.isEmpty()) return false;
  APos = e;
  return true;
}

bool MatchTransformStep(QStringView AText, qsizetype APos, qsizetype& AEnd, TStaticPipelineStep& AStep)
{
  QString word;
  qsizetype p = APos;
  if (!ReadStepWord(AText, p, word) || (word != u"map" && word != u"filter")) return false;
  QStringList args;
  TScriptElementCallback cb;
  if (!ReadArguments(AText, Blanks(AText, p), args, AEnd) || args.size() != 1 || !ParseElementCallback(args[0], cb)) return false;
  AStep = {};
  AStep.Kind = spsTransform;
  AStep.TransformName = word;
  AStep.ValueName = cb.ElementName;
  AStep.IndexName = cb.IndexName;
  AStep.CallbackExpression = cb.Body;
  return true;
}

bool MatchSliceStep(QStringView AText, qsizetype APos, qsizetype& AEnd, TStaticPipelineStep& AStep)
{
  qsizetype p = Blanks(AText, APos);
  if (p >= AText.size() || AText[p] != u'.') return false;
  p = Blanks(AText, p + 1);
  if (!WordAt(AText, p, u"slice")) return false;
  QString inner;
  if (!ReadParenthesised(AText, Blanks(AText, p + 5), inner, AEnd)) return false;
  AStep = {};
  AStep.Kind = spsSlice;
  inner = TrimScriptText(inner);
  if (inner.isEmpty()) return true;
  QStringList args;
  if (!SplitTopLevelCommaList(inner, args) || args.size() > 2) return false;
  if (!ParseInt64(args[0], AStep.SliceStart)) return false;
  if (args.size() == 2) {
    if (!ParseInt64(args[1], AStep.SliceEnd)) return false;
    AStep.SliceHasEnd = true;
  }
  return true;
}

bool MatchReduceStep(QStringView AText, qsizetype APos, qsizetype& AEnd, bool& ARight, TScriptReducerCallback& ACallback,
                     QString& AInitial)
{
  QString word;
  qsizetype p = APos;
  if (!ReadStepWord(AText, p, word) || (word != u"reduce" && word != u"reduceRight")) return false;
  QStringList args;
  if (!ReadArguments(AText, Blanks(AText, p), args, AEnd) || args.size() != 2 || !ParseReducerCallback(args[0], ACallback))
    return false;
  AInitial = TrimScriptText(args[1]);
  ARight = word == u"reduceRight";
  return !AInitial.isEmpty();
}

bool MatchTrailingAccess(QStringView AText, qsizetype APos, qsizetype& AEnd, TTrailingAccess& AAccess)
{
  AAccess = {};
  qsizetype p = Blanks(AText, APos);
  if (p < AText.size() && AText[p] == u'[') {
    p = Blanks(AText, p + 1);
    const qsizetype d = p;
    while (p < AText.size() && AText[p].isDigit() && AText[p].unicode() < 128) ++p;
    if (p == d) return false;
    bool ok = false;
    AAccess.Integer = AText.sliced(d, p - d).toLongLong(&ok);
    p = Blanks(AText, p);
    if (!ok || p >= AText.size() || AText[p] != u']') return false;
    AAccess.Kind = tkIndex;
    AEnd = p + 1;
    return true;
  }
  QString word;
  if (!ReadStepWord(AText, p, word)) return false;
  static const std::pair<QStringView, TTrailingKind> kWords[] = {
      {u"length", tkLength}, {u"at", tkAt}, {u"join", tkJoin}, {u"includes", tkIncludes}, {u"indexOf", tkIndexOf},
      {u"lastIndexOf", tkLastIndexOf}, {u"some", tkSome}, {u"every", tkEvery}, {u"find", tkFind}, {u"findIndex", tkFindIndex}};
  bool known = false;
  for (const auto& [w, k] : kWords)
    if (word == w) {
      AAccess.Kind = k;
      known = true;
    }
  if (!known) return false;
  if (AAccess.Kind == tkLength) {
    AEnd = p;
    return true;
  }
  QString inner;
  if (!ReadParenthesised(AText, Blanks(AText, p), inner, AEnd)) return false;
  inner = TrimScriptText(inner);
  QStringList args;
  switch (AAccess.Kind) {
  case tkSome: case tkEvery: case tkFind: case tkFindIndex:
    return SplitTopLevelCommaList(inner, args) && args.size() == 1 && ParseElementCallback(args[0], AAccess.Callback);
  case tkAt: return ParseInt64(inner, AAccess.Integer);
  case tkJoin:
    if (inner.isEmpty()) {
      AAccess.Text = kCommaSeparator;
      return true;
    }
    if (!SplitTopLevelCommaList(inner, args) || args.size() != 1) return false;
    AAccess.Text = TrimScriptText(args[0]);
    return AAccess.Text.size() >= 2 && (AAccess.Text[0] == u'"' || AAccess.Text[0] == u'\'') &&
           AAccess.Text.back() == AAccess.Text[0];
  default:
    if (!SplitTopLevelCommaList(inner, args) || args.size() != 1) return false;
    AAccess.Text = TrimScriptText(args[0]);
    return !AAccess.Text.isEmpty() && IsStaticLiteralText(AAccess.Text);
  }
}

void ApplyTransformStep(TDerivedList& L, const TStaticPipelineStep& AStep)
{
  const QStringList snap = L.C;
  const bool filtered = L.Filtered();
  for (int i = 0; i < L.T.size(); ++i) {
    const QString index = filtered ? KeptCountExpression(snap, i) : Dec(i);
    const QString s = Instantiate(AStep.CallbackExpression, AStep.IndexName, u'(' + index + u')', AStep.ValueName,
                                  u'(' + L.T[i] + u')');
    if (AStep.TransformName == u"map") L.T[i] = s;
    else L.C[i] = filtered ? QStringLiteral("((") + snap[i] + QStringLiteral(")&&(") + s + QStringLiteral("))") : s;
  }
}

void AppendSliceCondition(QString& D, const QString& X)
{
  D = D.isEmpty() ? u'(' + X + u')' : u'(' + D + QStringLiteral("&&(") + X + QStringLiteral("))");
}

void ApplySliceStep(TDerivedList& L, const TStaticPipelineStep& AStep)
{
  const QStringList snap = L.C;
  const bool filtered = L.Filtered();
  const int64_t n = L.T.size();
  const QString total = filtered ? KeptCountExpression(snap, int(n)) : Dec(n);
  const int64_t s = AStep.SliceStart, e = AStep.SliceEnd;
  for (int i = 0; i < n; ++i) {
    const QString I = filtered ? KeptCountExpression(snap, i) : Dec(i);
    QString D;
    if (s >= n) AppendSliceCondition(D, QStringLiteral("false"));
    else if (s > 0) AppendSliceCondition(D, u'(' + I + QStringLiteral(")>=") + Dec(s));
    else if (s < 0 && s > -n) {
      const QString k = Dec(-s);
      AppendSliceCondition(D, QStringLiteral("(((") + total + QStringLiteral(")<=") + k + QStringLiteral(")||((") + I +
                                  QStringLiteral(")+") + k + QStringLiteral(">=(") + total + QStringLiteral(")))"));
    }
    if (AStep.SliceHasEnd) {
      if (e == 0 || e <= -n) AppendSliceCondition(D, QStringLiteral("false"));
      else if (e > 0 && e < n) AppendSliceCondition(D, u'(' + I + QStringLiteral(")<") + Dec(e));
      else if (e < 0) AppendSliceCondition(D, QStringLiteral("((") + I + QStringLiteral(")+") + Dec(-e) + QStringLiteral("<(") + total + QStringLiteral("))"));
    }
    if (!D.isEmpty()) L.C[i] = filtered ? QStringLiteral("((") + snap[i] + QStringLiteral(")&&(") + D + QStringLiteral("))") : D;
  }
}

QString LowerTrailingPredicate(const TDerivedList& L, TTrailingKind AKind, const TScriptElementCallback& ACb)
{
  const int n = int(L.T.size());
  const bool filtered = L.Filtered();
  QString out;
  auto indexText = [&](int i) { return filtered ? KeptCountExpression(L.C, i) : Dec(i); };
  auto body = [&](int i) { return Instantiate(ACb.Body, ACb.IndexName, u'(' + indexText(i) + u')', ACb.ElementName, u'(' + L.T[i] + u')'); };
  auto kept = [&](int i) {
    return filtered ? QStringLiteral("((") + L.C[i] + QStringLiteral(")&&(") + body(i) + QStringLiteral("))") : u'(' + body(i) + u')';
  };
  if (AKind == tkSome) {
    out = QStringLiteral("(false");
    for (int i = 0; i < n; ++i) out += QStringLiteral("||") + kept(i);
    out += u')';
  } else if (AKind == tkEvery) {
    out = QStringLiteral("(true");
    for (int i = 0; i < n; ++i)
      out += QStringLiteral("&&") + (filtered ? QStringLiteral("((!(") + L.C[i] + QStringLiteral("))||(") + body(i) + QStringLiteral("))")
                                              : u'(' + body(i) + u')');
    out += u')';
  } else {
    const bool find = AKind == tkFind;
    for (int i = 0; i < n; ++i)
      out += QStringLiteral("((") + kept(i) + QStringLiteral(")?") + (find ? u'(' + L.T[i] + u')' : indexText(i)) + u':';
    out += (find ? QStringLiteral("undefined") : QStringLiteral("-1")) + QString(n, u')');
  }
  return out;
}

QString LowerOtherAccess(const TDerivedList& L, const TTrailingAccess& A)
{
  const int n = int(L.T.size());
  const bool filtered = L.Filtered();
  QString out;
  switch (A.Kind) {
  case tkLength: return filtered ? KeptCountExpression(L.C, n) : Dec(n);
  case tkIndex:
  case tkAt: {
    int64_t k = A.Integer;
    if (!filtered) {
      if (A.Kind == tkAt && k < 0) k += n;
      return k < 0 || k >= n ? QStringLiteral("undefined") : u'(' + L.T[int(k)] + u')';
    }
    const QString r = A.Kind == tkAt && k < 0 ? u'(' + KeptCountExpression(L.C, n) + QStringLiteral("+(") + Dec(k) + QStringLiteral("))") : Dec(k);
    for (int i = 0; i < n; ++i)
      out += QStringLiteral("(((") + L.C[i] + QStringLiteral(")&&(") + KeptCountExpression(L.C, i) + QStringLiteral("===(") + r +
             QStringLiteral(")))?") + L.T[i] + u':';
    return out + QStringLiteral("undefined") + QString(n, u')');
  }
  case tkJoin:
    out = u'(' + kEmptyLiteral;
    for (int i = 0; i < n; ++i) {
      if (!filtered) {
        if (i > 0) out += QStringLiteral("+(") + A.Text + u')';
        out += u'+' + NullSafeJoinPiece(L.T[i]);
      } else {
        out += QStringLiteral("+((") + L.C[i] + QStringLiteral(")?(");
        if (i > 0) out += u'(' + AnyKeptExpression(L.C, i) + u'?' + A.Text + u':' + kEmptyLiteral + QStringLiteral(")+");
        out += NullSafeJoinPiece(L.T[i]) + QStringLiteral("):") + kEmptyLiteral + u')';
      }
    }
    return out + u')';
  case tkIncludes:
    out = QStringLiteral("(false");
    for (int i = 0; i < n; ++i)
      out += filtered ? QStringLiteral("||((") + L.C[i] + QStringLiteral(")&&((") + L.T[i] + QStringLiteral(")===(") + A.Text + QStringLiteral(")))")
                      : QStringLiteral("||((") + L.T[i] + QStringLiteral(")===(") + A.Text + QStringLiteral("))");
    return out + u')';
  case tkIndexOf:
  case tkLastIndexOf:
    for (int k = 0; k < n; ++k) {
      const int i = A.Kind == tkLastIndexOf ? n - 1 - k : k;
      out += filtered ? QStringLiteral("(((") + L.C[i] + QStringLiteral(")&&((") + L.T[i] + QStringLiteral(")===(") + A.Text +
                            QStringLiteral(")))?") + KeptCountExpression(L.C, i) + u':'
                      : QStringLiteral("(((") + L.T[i] + QStringLiteral(")===(") + A.Text + QStringLiteral("))?") + Dec(i) + u':';
    }
    return out + QStringLiteral("-1") + QString(n, u')');
  default: return LowerTrailingPredicate(L, A.Kind, A.Callback);
  }
}

TDerivedList SourceList(const TLoweringState& S, int AKind)
{
  TDerivedList l;
  const int n = LoweringElementCount(S, AKind);
  for (int i = 0; i < n; ++i) {
    l.T.append(LoweringElementText(S, AKind, i));
    l.C.append(QString());
  }
  return l;
}

bool LowerStaticPipeline(TLoweringState& S, qsizetype APos, int AKind, qsizetype& AEnd)
{
  const QStringView t(S.Text);
  qsizetype p = 0;
  if (!MatchLoweringSource(S, APos, AKind, p)) return false;
  std::vector<TStaticPipelineStep> steps;
  int transforms = 0, slices = 0;
  while (steps.size() < 4) {
    TStaticPipelineStep step;
    qsizetype e = 0;
    if (MatchTransformStep(t, p, e, step)) {
      if (transforms == 2) return false;
      ++transforms;
    } else if (MatchSliceStep(t, p, e, step)) {
      if (slices == 2) return false;
      ++slices;
    } else {
      break;
    }
    steps.push_back(step);
    p = e;
  }
  if (transforms == 0) return false;
  bool right = false;
  TScriptReducerCallback reducer;
  QString initial;
  TTrailingAccess access;
  qsizetype e = 0;
  const bool fold = MatchReduceStep(t, p, e, right, reducer, initial);
  if (!fold && !MatchTrailingAccess(t, p, e, access)) return false;
  TDerivedList l = SourceList(S, AKind);
  for (const TStaticPipelineStep& step : steps) {
    if (step.Kind == spsTransform) ApplyTransformStep(l, step);
    else ApplySliceStep(l, step);
  }
  QString out;
  if (fold) {
    const int n = int(l.T.size());
    const bool filtered = l.Filtered();
    QString acc = u'(' + initial + u')';
    for (int k = 0; k < n; ++k) {
      const int i = right ? n - 1 - k : k;
      const QString index = filtered ? KeptCountExpression(l.C, i) : Dec(i);
      QString s = Instantiate(reducer.Body, reducer.IndexName, u'(' + index + u')', reducer.ElementName, u'(' + l.T[i] + u')');
      s = ReplaceScriptBinding(s, reducer.AccumulatorName, u'(' + acc + u')');
      acc = filtered ? QStringLiteral("(((") + l.C[i] + QStringLiteral(")?(") + s + QStringLiteral("):(") + acc + QStringLiteral(")))")
                     : u'(' + s + u')';
      if (acc.size() > kScriptLoweringMaxText) return false;
    }
    out = acc;
  } else {
    out = LowerOtherAccess(l, access);
    if (out.size() > kScriptLoweringMaxText) return false;
  }
  S.Output += out;
  AEnd = e;
  return true;
}

bool LowerMapFilterAccess(TLoweringState& S, qsizetype APos, int AKind, QStringView AName, qsizetype& AEnd)
{
  const QStringView t(S.Text);
  QStringList args;
  TScriptElementCallback cb;
  qsizetype p = 0;
  if (!MatchMethodCall(S, APos, AKind, AName, 1, args, p) || !ParseElementCallback(args[0], cb)) return false;
  TTrailingAccess access;
  qsizetype e = 0;
  if (!MatchTrailingAccess(t, p, e, access)) return false;
  TDerivedList l = SourceList(S, AKind);
  for (int i = 0; i < l.T.size(); ++i) {
    const QString s = Instantiate(cb.Body, cb.IndexName, Dec(i), cb.ElementName, u'(' + LoweringElementText(S, AKind, i) + u')');
    if (AName == u"map") l.T[i] = s;
    else l.C[i] = s;
  }
  const QString out = LowerOtherAccess(l, access);
  if (out.size() > kScriptLoweringMaxText) return false;
  S.Output += out;
  AEnd = e;
  return true;
}

// ---- direct Object.keys(name) / Object.values(name) forms ----

// A quoted identifier: the same double or single quote around it, nothing else between.
bool ReadQuotedWord(QStringView AText, qsizetype APos, QString& AWord, qsizetype& AEnd)
{
  if (APos >= AText.size() || (AText[APos] != u'"' && AText[APos] != u'\'')) return false;
  const qsizetype e = ReadIdentifier(AText, APos + 1, AWord);
  if (AWord.isEmpty() || e >= AText.size() || AText[e] != AText[APos]) return false;
  AEnd = e + 1;
  return true;
}

QString KeyText(const TLoweringState& S, int J) { return S.Entries[1 + 2 * J]; }
QString ValueText(const TLoweringState& S, int J) { return S.Entries[2 + 2 * J]; }

bool LowerObjectDirectForm(TLoweringState& S, qsizetype APos, int AKind, qsizetype& AEnd)
{
  const QStringView t(S.Text);
  qsizetype p = 0;
  if (!MatchLoweringSource(S, APos, AKind, p)) return false;
  const int pairs = LoweringElementCount(S, AKind);
  const bool keys = AKind == 1;
  auto item = [&](int64_t j) {
    if (j < 0 || j >= pairs) return QStringLiteral("undefined");
    return keys ? u'"' + KeyText(S, int(j)) + u'"' : u'(' + ValueText(S, int(j)) + u')';
  };
  p = Blanks(t, p);
  if (p < t.size() && t[p] == u'[') {
    qsizetype q = Blanks(t, p + 1);
    const qsizetype d = q;
    while (q < t.size() && t[q].unicode() >= u'0' && t[q].unicode() <= u'9') ++q;
    if (q == d) return false;
    bool ok = false;
    const int64_t j = t.sliced(d, q - d).toLongLong(&ok);
    q = Blanks(t, q);
    if (!ok || j > std::numeric_limits<int32_t>::max() || q >= t.size() || t[q] != u']') return false;
    S.Output += item(j);
    AEnd = q + 1;
    return true;
  }
  if (p >= t.size() || t[p] != u'.') return false;
  p = Blanks(t, p + 1);
  QString member;
  p = ReadIdentifier(t, p, member);
  if (member == u"length") {
    S.Output += Dec(pairs);
    AEnd = p;
    return true;
  }
  p = Blanks(t, p);
  QString inner;
  qsizetype end = 0;
  if (!ReadParenthesised(t, p, inner, end)) return false;
  const QString arg = TrimScriptText(inner);
  QString out;
  if (member == u"at") {
    int64_t k = 0;
    if (!ParseInt64(arg, k)) return false;
    if (k < 0) k += pairs;
    out = item(k);
  } else if (member == u"join") {
    QString sep = kCommaSeparator;
    if (!arg.isEmpty()) {
      QStringList args;
      if (!SplitTopLevelCommaList(arg, args) || args.size() != 1) return false;
      sep = TrimScriptText(args[0]);
      if (sep.size() < 2 || (sep[0] != u'"' && sep[0] != u'\'') || sep.back() != sep[0]) return false;
    }
    out = u'(' + kEmptyLiteral;
    for (int j = 0; j < pairs; ++j) {
      if (j > 0) out += QStringLiteral("+(") + sep + u')';
      out += u'+' + (keys ? u'"' + KeyText(S, j) + u'"' : NullSafeJoinPiece(ValueText(S, j)));
    }
    out += u')';
  } else if (keys && (member == u"includes" || member == u"indexOf" || member == u"lastIndexOf")) {
    QString word;
    qsizetype e = 0;
    if (!ReadQuotedWord(arg, 0, word, e) || e != arg.size()) return false;
    int found = -1;
    for (int j = 0; j < pairs && found < 0; ++j)
      if (KeyText(S, j) == word) found = j;
    out = member == u"includes" ? (found >= 0 ? QStringLiteral("true") : QStringLiteral("false")) : Dec(found);
  } else if (!keys && (member == u"includes" || member == u"indexOf" || member == u"lastIndexOf")) {
    QStringList args;
    if (!SplitTopLevelCommaList(inner, args) || args.size() != 1 || !IsStaticLiteralText(args[0])) return false;
    const QString x = TrimScriptText(args[0]);
    if (member == u"includes") {
      if (pairs == 0) out = QStringLiteral("(false)");
      else {
        out = u'(';
        for (int j = 0; j < pairs; ++j)
          out += (j > 0 ? QStringLiteral("||") : QString()) + QStringLiteral("((") + ValueText(S, j) + QStringLiteral(")===(") + x + QStringLiteral("))");
        out += u')';
      }
    } else {
      const bool last = member == u"lastIndexOf";
      for (int k = 0; k < pairs; ++k) {
        const int j = last ? pairs - 1 - k : k;
        out += QStringLiteral("((") + ValueText(S, j) + QStringLiteral(")===(") + x + QStringLiteral(")?") + Dec(j) + u':';
      }
      out += QStringLiteral("-1") + QString(pairs, u')');
    }
  } else {
    return false;
  }
  S.Output += out;
  AEnd = end;
  return true;
}

bool MatchObjectKeysForm(TLoweringState& S, qsizetype APos, qsizetype& AEnd) { return LowerObjectDirectForm(S, APos, 1, AEnd); }
bool MatchObjectValuesForm(TLoweringState& S, qsizetype APos, qsizetype& AEnd) { return LowerObjectDirectForm(S, APos, 2, AEnd); }

// ---- direct references to the name ----

enum TDirect { drNone, drDone, drFail };

TDirect LowerDirectReference(TLoweringState& S, qsizetype APos, qsizetype& AEnd)
{
  const QStringView t(S.Text);
  if (!WordAt(t, APos, S.Name, true)) return drNone;
  qsizetype p = Blanks(t, APos + S.Name.size());
  if (p >= t.size() || (t[p] != u'.' && t[p] != u'[')) return drFail;
  const bool dot = t[p] == u'.';
  p = Blanks(t, p + 1);
  if (S.IsObject) {
    auto valueOf = [&](const QString& AKey) {
      for (int j = 0; j < LoweringElementCount(S, 1); ++j)
        if (KeyText(S, j) == AKey) return u'(' + ValueText(S, j) + u')';
      return QStringLiteral("undefined");
    };
    auto hasKey = [&](const QString& AKey) {
      for (int j = 0; j < LoweringElementCount(S, 1); ++j)
        if (KeyText(S, j) == AKey) return true;
      return false;
    };
    QString key;
    if (dot) {
      const qsizetype e = ReadIdentifier(t, p, key);
      if (key.isEmpty()) return drFail;
      if (key != u"hasOwnProperty") {
        S.Output += valueOf(key);
        AEnd = e;
        return drDone;
      }
      if (hasKey(key)) return drFail;
      qsizetype q = Blanks(t, e);
      if (q >= t.size() || t[q] != u'(') return drFail;
      q = Blanks(t, q + 1);
      if (!ReadQuotedWord(t, q, key, q)) return drFail;
      q = Blanks(t, q);
      if (q >= t.size() || t[q] != u')') return drFail;
      S.Output += hasKey(key) ? QStringLiteral("true") : QStringLiteral("false");
      AEnd = q + 1;
      return drDone;
    }
    qsizetype q = p;
    if (!ReadQuotedWord(t, q, key, q)) return drFail;
    q = Blanks(t, q);
    if (q >= t.size() || t[q] != u']') return drFail;
    S.Output += valueOf(key);
    AEnd = q + 1;
    return drDone;
  }
  const int n = int(S.Entries.size());
  auto element = [&](int64_t k) { return k >= 0 && k < n ? u'(' + S.Entries[int(k)] + u')' : QStringLiteral("undefined"); };
  if (!dot) {
    qsizetype q = p;
    while (q < t.size() && t[q].unicode() >= u'0' && t[q].unicode() <= u'9') ++q;
    if (q == p) return drFail;
    bool ok = false;
    int k = t.sliced(p, q - p).toInt(&ok);
    if (!ok) k = -1;
    q = Blanks(t, q);
    if (q >= t.size() || t[q] != u']') return drFail;
    S.Output += element(k);
    AEnd = q + 1;
    return drDone;
  }
  if (WordAt(t, p, u"length")) {
    S.Output += Dec(n);
    AEnd = p + 6;
    return drDone;
  }
  if (WordAt(t, p, u"join")) {
    QString inner;
    if (!ReadParenthesised(t, Blanks(t, p + 4), inner, AEnd)) return drFail;
    QString sep = kCommaSeparator;
    if (!TrimScriptText(inner).isEmpty()) {
      QStringList args;
      if (!SplitTopLevelCommaList(inner, args) || args.size() != 1) return drFail;
      sep = TrimScriptText(args[0]);
      if (sep.size() < 2 || (sep[0] != u'"' && sep[0] != u'\'') || sep.back() != sep[0]) return drFail;
    }
    QString out = u'(' + kEmptyLiteral;
    for (int i = 0; i < n; ++i) out += (i > 0 ? QStringLiteral("+(") + sep + u')' : QString()) + QStringLiteral("+(") + S.Entries[i] + u')';
    S.Output += out + u')';
    return drDone;
  }
  if (WordAt(t, p, u"at")) {
    qsizetype q = Blanks(t, p + 2);
    if (q >= t.size() || t[q] != u'(') return drFail;
    q = Blanks(t, q + 1);
    const qsizetype d = q;
    if (q < t.size() && (t[q] == u'+' || t[q] == u'-')) ++q;
    const qsizetype digits = q;
    while (q < t.size() && t[q].unicode() >= u'0' && t[q].unicode() <= u'9') ++q;
    if (q == digits) return drFail;
    bool ok = false;
    int64_t k = t.sliced(d, q - d).toLongLong(&ok);
    q = Blanks(t, q);
    if (!ok || q >= t.size() || t[q] != u')') return drFail;
    if (k < 0) k += n;
    S.Output += element(k);
    AEnd = q + 1;
    return drDone;
  }
  return drFail;
}

bool TryLowerings(TLoweringState& S, qsizetype APos, qsizetype& AEnd)
{
  for (int kind = 0; kind <= 2; ++kind)
    if (LowerStaticPipeline(S, APos, kind, AEnd)) return true;
  for (int kind = 0; kind <= 2; ++kind)
    for (QStringView m : {QStringView(u"map"), QStringView(u"filter")})
      if (LowerMapFilterAccess(S, APos, kind, m, AEnd)) return true;
  for (QStringView m : {QStringView(u"includes"), QStringView(u"indexOf"), QStringView(u"lastIndexOf")})
    if (LowerArraySearchMethod(S, APos, 0, m, AEnd)) return true;
  static const QStringView kPredicates[] = {u"some", u"every", u"findIndex", u"find"};
  for (QStringView m : kPredicates)
    if (LowerArrayPredicateMethod(S, APos, m, AEnd)) return true;
  for (int kind = 0; kind <= 2; ++kind)
    for (QStringView m : {QStringView(u"reduce"), QStringView(u"reduceRight")})
      if (LowerReduceMethod(S, APos, kind, m, AEnd)) return true;
  for (int keysOrValues = 0; keysOrValues <= 1; ++keysOrValues)
    for (QStringView m : kPredicates)
      if (LowerObjectEntryPredicateMethod(S, APos, keysOrValues, m, AEnd)) return true;
  return MatchObjectKeysForm(S, APos, AEnd) || MatchObjectValuesForm(S, APos, AEnd);
}

}  // namespace

bool LowerArrayMethodExpressions(const QString& AText, const QString& AName, const TScriptEntryList& AEntries,
                                 bool AObjectVisible, QString& AOutput)
{
  AOutput.clear();
  if (AName.isEmpty()) return false;
  TLoweringState S;
  S.Text = AText;
  S.Name = AName;
  S.Entries = AEntries;
  S.IsObject = IsScriptObjectEntry(AEntries);
  S.ObjectVisible = AObjectVisible;
  S.Output.reserve(AText.size());
  const QStringView t(S.Text);
  const qsizetype n = t.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = t[i];
    if (c == u'/' && i + 1 < n && t[i + 1] == u'/') {
      qsizetype e = i + 2;
      while (e < n && t[e] != u'\n' && t[e] != u'\r') ++e;
      e = std::min(n, e + 1);
      S.Output += t.sliced(i, e - i);
      i = e;
      continue;
    }
    if (c == u'/' && i + 1 < n && t[i + 1] == u'*') {
      qsizetype e = i + 2;
      while (e + 1 < n && !(t[e] == u'*' && t[e + 1] == u'/')) ++e;
      e = std::min(n, e + 2);
      S.Output += t.sliced(i, e - i);
      i = e;
      continue;
    }
    if (IsScriptQuote(c)) {
      qsizetype e = i + 1;
      while (e < n && t[e] != c) e += t[e] == u'\\' ? 2 : 1;
      e = std::min(n, e + 1);
      S.Output += t.sliced(i, e - i);
      i = e;
      continue;
    }
    // Every form starts with the name or with Object.
    if ((c == AName[0] || c == u'O') && !IdentCharAt(t, i - 1)) {
      qsizetype e = 0;
      if (TryLowerings(S, i, e)) {
        i = e;
        continue;
      }
      const TDirect d = LowerDirectReference(S, i, e);
      if (d == drFail) {
        AOutput.clear();
        return false;
      }
      if (d == drDone) {
        i = e;
        continue;
      }
    }
    S.Output += c;
    ++i;
    if (S.Output.size() > kScriptLoweringMaxText) return false;
  }
  if (S.Output.size() > kScriptLoweringMaxText) return false;  // the lowered-text budget
  AOutput = S.Output;
  return true;
}
