#include "html/script/FvHtml.Script.Lowering.Locals.h"

#include "html/script/FvHtml.Script.Lowering.Arrays.h"
#include "html/script/FvHtml.Script.Text.h"
#include "html/script/FvHtml.Script.Values.h"

namespace {

FV_REGEX(DeclarationPattern, u"(?is)^\\s*(const|let|var)\\s+(.+?)\\s*;\\s*$");
FV_REGEX(DeclaratorPattern, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$");
FV_REGEX(InitialisedDeclaratorPattern, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*(.+?)\\s*$");
FV_REGEX(ConcatInitialiserPattern, u"(?is)^\\s*[A-Za-z_$][A-Za-z0-9_$]*\\s*\\.\\s*concat\\s*\\(");
FV_REGEX(MapFilterInitialiserPattern, u"(?s)\\.\\s*(?:map|filter)\\s*\\(");
FV_REGEX(SliceInitialiserPattern, u"(?is)^\\s*[A-Za-z_$][A-Za-z0-9_$]*\\s*\\.\\s*slice\\s*\\(");
FV_REGEX(ConditionalLiteralPattern, u"(?s)(?:\\?|:)\\s*[\\[\\{]");
FV_REGEX(RestItemPattern, u"^\\.\\.\\.[A-Za-z_$][A-Za-z0-9_$]*$");
FV_REGEX(KeyValuePattern, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(.+?)\\s*$");
FV_REGEX(KeyNameDefaultPattern,
         u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$");
FV_REGEX(ObjectSourcePattern, u"(?is)^\\s*Object\\s*\\.\\s*(?:keys|values)\\s*\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\)\\s*\\.");
FV_REGEX(NameSourcePattern, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.");
FV_REGEX(PipelineMethodPattern, u"(?s)\\.\\s*(?:map|filter|slice)\\s*\\(");
FV_REGEX(AliasPattern, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*$");
FV_REGEX(AssignmentPattern, u"(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*(\\+=|-=|\\*=|/=|%=|=)\\s*(.*?)\\s*;\\s*$");
FV_REGEX(IncrementPattern,
         u"(?is)^\\s*(?:(\\+\\+|--)\\s*([A-Za-z_$][A-Za-z0-9_$]*)|([A-Za-z_$][A-Za-z0-9_$]*)\\s*(\\+\\+|--))\\s*;\\s*$");
FV_REGEX(SignedIntegerPattern, u"^[+-]?\\d+$");

const QString kUndefined = QStringLiteral("undefined");

QString Sentinel() { return kScriptUnsupportedSentinel.toString(); }

bool Closed(const QString& AText, QChar AOpen, QChar AClose)
{
  qsizetype close = 0;
  return !AText.isEmpty() && AText[0] == AOpen && FindMatchingScriptBracket(AText, 1, AOpen, AClose, close) &&
         close == AText.size();
}

QString Inner(const QString& AClosed) { return AClosed.mid(1, AClosed.size() - 2); }

// One declaration statement at work: the tables, the names it added, the count.
class TDeclarationLowering {
public:
  TDeclarationLowering(TScriptLocalTables& ATables, const QString& AReserved, bool AConst)
    : T(ATables), FReserved(AReserved), FConst(AConst)
  {
  }

  bool Declarator(const QString& ADeclarator);
  void RollbackDeclaredNames()
  {
    for (const QString& n : FAdded) {
      T.Scalars.Remove(n);
      T.Arrays.Remove(n);
      T.Mutable.Remove(n);
    }
    FAdded.clear();
    Count = 0;
  }
  int Count = 0;

private:
  bool NameOk(const QString& AName) const
  {
    return !SameScriptTextIgnoringCase(AName, FReserved) && !T.Mutable.Contains(AName);
  }
  bool IsConst(const QString& AName) const
  {
    const bool* m = T.Mutable.Find(AName);
    return m && !*m;
  }
  void AddScalar(const QString& AName, const QString& AValue, bool AMutable)
  {
    T.Scalars.Set(AName, AValue);
    T.Mutable.Set(AName, AMutable);
    FAdded.append(AName);
    ++Count;
  }
  void AddArray(const QString& AName, const TScriptEntryList& AList, bool AMutable)
  {
    T.Arrays.Set(AName, AList);
    T.Mutable.Set(AName, AMutable);
    FAdded.append(AName);
    ++Count;
  }
  bool Substituted(const QString& AText, QString& AOut) const
  {
    AOut = SubstituteLocalBindings(AText, T);
    return !IsScriptUnsupportedSentinel(AOut);
  }
  bool LowerPlainDeclarator(const QString& D);
  bool LowerArrayPatternDeclarator(const QString& D);
  bool LowerObjectPatternDeclarator(const QString& D);
  bool LowerLiteralDeclarator(const QString& D);
  bool LowerConcatDeclarator(const QString& D);
  bool LowerMapFilterDeclarator(const QString& D);
  bool LowerSliceDeclarator(const QString& D);
  bool LowerArrayAliasDeclarator(const QString& D);
  bool AppendKnownArrayElements(const QString& AName, TScriptEntryList& AList) const;
  bool AppendArrayLiteralElements(const QString& AText, TScriptEntryList& AList) const;
  bool ProbePipeline(const QString& AInitialiser) const
  {
    QString s;
    return Substituted(AInitialiser + QStringLiteral(".length"), s) && !PipelineMethodPattern().Match(s);
  }

  TScriptLocalTables& T;
  QString FReserved;
  bool FConst;
  QStringList FAdded;
};

bool TDeclarationLowering::Declarator(const QString& D)
{
  if (D.startsWith(u'[')) return LowerArrayPatternDeclarator(D);
  if (D.startsWith(u'{')) return LowerObjectPatternDeclarator(D);
  TFvRegexMatch m;
  if (FConst && DeclaratorPattern().Match(D, &m) && D.contains(u'=')) {
    const QString init = TrimScriptText(MatchGroupText(m, 2));
    if (!init.isEmpty()) {
      if (init.startsWith(u'[') || init.startsWith(u'{')) return LowerLiteralDeclarator(D);
      if (ConcatInitialiserPattern().Match(init)) return LowerConcatDeclarator(D);
      if (MapFilterInitialiserPattern().Match(init)) return LowerMapFilterDeclarator(D);
      if (SliceInitialiserPattern().Match(init)) return LowerSliceDeclarator(D);
      if (IsScriptIdentifierText(init) && T.Arrays.Contains(init)) return LowerArrayAliasDeclarator(D);
      if (ConditionalLiteralPattern().Match(init)) return false;
    }
  }
  return LowerPlainDeclarator(D);
}

bool TDeclarationLowering::LowerPlainDeclarator(const QString& D)
{
  TFvRegexMatch m;
  if (!DeclaratorPattern().Match(D, &m)) return false;
  const QString name = MatchGroupText(m, 1);
  const bool hasInit = D.contains(u'=');
  if (FConst && !hasInit) return false;
  const QString init = hasInit ? TrimScriptText(MatchGroupText(m, 2)) : kUndefined;
  if (init.isEmpty() || !NameOk(name)) return false;
  QString value;
  if (!Substituted(init, value)) return false;
  AddScalar(name, value, !FConst);
  return true;
}

bool TDeclarationLowering::LowerArrayPatternDeclarator(const QString& D)
{
  qsizetype close = 0;
  if (!FindMatchingScriptBracket(D, 1, u'[', u']', close)) return false;
  const QString after = TrimScriptText(QStringView(D).sliced(close));
  if (!after.startsWith(u'=')) return false;
  const QString source = TrimScriptText(QStringView(after).sliced(1));
  QStringList elements;
  QString sourceName;
  const TScriptEntryList* sourceEntry = nullptr;
  if (source.startsWith(u'[')) {
    if (!Closed(source, u'[', u']')) return false;
    // An empty literal has no elements (a rest binding of [] is empty, as in JavaScript).
    if (!TrimScriptText(Inner(source)).isEmpty() && !SplitTopLevelCommaList(Inner(source), elements)) return false;
  } else if (IsScriptIdentifierText(source) && T.Arrays.Contains(source) && IsConst(source)) {
    sourceName = source;
    sourceEntry = T.Arrays.Find(source);
    if (IsScriptObjectEntry(*sourceEntry)) return false;
  } else {
    return false;
  }
  QStringList items;
  if (!SplitTopLevelCommaList(QStringView(D).sliced(1, close - 2), items)) return false;
  for (int i = 0; i < items.size(); ++i) {
    const QString item = TrimScriptText(items[i]);
    if (item.isEmpty()) continue;
    if (item.startsWith(QStringLiteral("..."))) {
      if (i != items.size() - 1 || !RestItemPattern().Match(item)) return false;
      const QString name = item.mid(3);
      if (!NameOk(name)) return false;
      if (sourceEntry && IsScriptPipelineEntry(*sourceEntry)) {
        AddArray(name, {kScriptPipelineEntryTag.toString(), sourceName + QStringLiteral(".slice(") + QString::number(i) + u')'}, !FConst);
        continue;
      }
      const QStringList& from = sourceEntry ? *sourceEntry : elements;
      TScriptEntryList rest;
      for (int k = i; k < from.size(); ++k) {
        QString e = TrimScriptText(from[k]);
        if (e.isEmpty()) e = kUndefined;
        QString v;
        if (!Substituted(e, v)) return false;
        rest.append(v);
      }
      AddArray(name, rest, !FConst);
      continue;
    }
    TFvRegexMatch m;
    if (!DeclaratorPattern().Match(item, &m)) return false;
    const QString name = MatchGroupText(m, 1);
    const bool hasDefault = item.contains(u'=');
    const QString def = TrimScriptText(MatchGroupText(m, 2));
    if (hasDefault && def.isEmpty()) return false;
    QString value = sourceEntry ? sourceName + u'[' + QString::number(i) + u']'
                                : (i < elements.size() ? TrimScriptText(elements[i]) : kUndefined);
    if (value.isEmpty()) value = kUndefined;
    if (hasDefault) {
      if (sourceEntry)
        value = QStringLiteral("(((") + value + QStringLiteral(")===undefined)?(") + def + QStringLiteral("):(") + value + QStringLiteral("))");
      else if (SameScriptTextIgnoringCase(value, kUndefined))
        value = def;
    }
    if (!NameOk(name)) return false;
    QString v;
    if (!Substituted(value, v) || v.size() > kScriptLoweringMaxText) return false;
    AddScalar(name, v, !FConst);
  }
  return true;
}

// Entries of an object literal's inner text: keys in order of first appearance, later values win.
bool ReadObjectEntries(const QString& AInner, std::vector<std::pair<QString, QString>>& AProps, bool ARefuseProto)
{
  AProps.clear();
  if (TrimScriptText(AInner).isEmpty()) return true;
  QStringList entries;
  if (!SplitTopLevelCommaList(AInner, entries)) return false;
  for (const QString& raw : entries) {
    const QString entry = TrimScriptText(raw);
    QString key, value;
    TFvRegexMatch m;
    if (KeyValuePattern().Match(entry, &m)) {
      key = MatchGroupText(m, 1);
      value = TrimScriptText(MatchGroupText(m, 2));
    } else if (IsScriptIdentifierText(entry)) {
      key = value = entry;
    } else {
      return false;
    }
    if (value.isEmpty() || (ARefuseProto && key == u"__proto__")) return false;
    bool found = false;
    for (auto& p : AProps)
      if (p.first == key) {
        p.second = value;
        found = true;
      }
    if (!found) AProps.emplace_back(key, value);
  }
  return true;
}

bool TDeclarationLowering::LowerObjectPatternDeclarator(const QString& D)
{
  qsizetype close = 0;
  if (!FindMatchingScriptBracket(D, 1, u'{', u'}', close)) return false;
  const QString after = TrimScriptText(QStringView(D).sliced(close));
  if (!after.startsWith(u'=')) return false;
  const QString source = TrimScriptText(QStringView(after).sliced(1));
  QStringList items;
  if (!SplitTopLevelCommaList(QStringView(D).sliced(1, close - 2), items)) return false;
  std::vector<std::pair<QString, QString>> props;
  if (source.startsWith(u'{')) {
    // An empty literal has no properties, so defaults apply (as in JavaScript).
    if (!Closed(source, u'{', u'}') || !ReadObjectEntries(Inner(source), props, false)) return false;
  } else if (IsScriptIdentifierText(source) && T.Arrays.Contains(source) && IsConst(source) &&
             IsScriptObjectEntry(*T.Arrays.Find(source))) {
    const TScriptEntryList& e = *T.Arrays.Find(source);
    if (e.size() % 2 == 0) return false;
    for (int i = 1; i + 1 < e.size(); i += 2) props.emplace_back(e[i], e[i + 1]);
  } else {
    return false;
  }
  for (int i = 0; i < items.size(); ++i) {
    const QString item = TrimScriptText(items[i]);
    if (item.startsWith(QStringLiteral("..."))) {
      if (i != items.size() - 1 || !RestItemPattern().Match(item)) return false;
      const QString name = item.mid(3);
      if (!NameOk(name)) return false;
      TScriptEntryList rest{kScriptObjectEntryTag.toString()};
      for (const auto& [k, v] : props) {
        QString s;
        if (!Substituted(v, s)) return false;
        rest << k << s;
      }
      AddArray(name, rest, !FConst);
      continue;
    }
    QString key, name, def;
    TFvRegexMatch m;
    if (KeyNameDefaultPattern().Match(item, &m)) {
      key = MatchGroupText(m, 1);
      name = MatchGroupText(m, 2);
      def = TrimScriptText(MatchGroupText(m, 3));
    } else if (DeclaratorPattern().Match(item, &m)) {
      key = name = MatchGroupText(m, 1);
      def = TrimScriptText(MatchGroupText(m, 2));
    } else {
      return false;
    }
    if (item.contains(u'=') && def.isEmpty()) return false;
    QString value = kUndefined;
    for (auto it = props.begin(); it != props.end(); ++it)
      if (it->first == key) {
        value = it->second;
        props.erase(it);
        break;
      }
    if (SameScriptTextIgnoringCase(value, kUndefined) && !def.isEmpty()) value = def;
    if (!NameOk(name)) return false;
    QString v;
    if (!Substituted(value, v)) return false;
    AddScalar(name, v, !FConst);
  }
  return true;
}

bool TDeclarationLowering::AppendKnownArrayElements(const QString& AName, TScriptEntryList& AList) const
{
  const TScriptEntryList* e = T.Arrays.Find(AName);
  if (!e || !IsConst(AName) || IsScriptObjectEntry(*e) || IsScriptPipelineEntry(*e)) return false;
  if (AList.size() + e->size() > kScriptLoweringMaxEntries) return false;
  AList += *e;
  return true;
}

bool TDeclarationLowering::AppendArrayLiteralElements(const QString& AText, TScriptEntryList& AList) const
{
  const QString text = TrimScriptText(AText);
  if (!Closed(text, u'[', u']')) return false;
  if (TrimScriptText(Inner(text)).isEmpty()) return true;
  QStringList elements;
  if (!SplitTopLevelCommaList(Inner(text), elements)) return false;
  for (const QString& raw : elements) {
    const QString e = TrimScriptText(raw);
    if (e.isEmpty()) return false;
    if (e.startsWith(QStringLiteral("..."))) {
      if (!AppendKnownArrayElements(TrimScriptText(QStringView(e).sliced(3)), AList)) return false;
      continue;
    }
    QString v;
    if (!Substituted(e, v) || AList.size() >= kScriptLoweringMaxEntries) return false;
    AList.append(v);
  }
  return true;
}

bool TDeclarationLowering::LowerLiteralDeclarator(const QString& D)
{
  TFvRegexMatch m;
  if (!InitialisedDeclaratorPattern().Match(D, &m)) return false;
  const QString name = MatchGroupText(m, 1);
  const QString init = TrimScriptText(MatchGroupText(m, 2));
  if (!NameOk(name)) return false;
  if (init.startsWith(u'[')) {
    TScriptEntryList list;
    if (!AppendArrayLiteralElements(init, list)) return false;
    AddArray(name, list, false);
    return true;
  }
  std::vector<std::pair<QString, QString>> props;
  if (!Closed(init, u'{', u'}') || !ReadObjectEntries(Inner(init), props, true)) return false;
  TScriptEntryList list{kScriptObjectEntryTag.toString()};
  for (const auto& [k, v] : props) {
    QString s;
    if (!Substituted(v, s)) return false;
    list << k << s;
  }
  AddArray(name, list, false);
  return true;
}

// ".", AMethod exactly and its parenthesised arguments, with blanks around; up to two calls.
bool ReadChainedCalls(const QString& AText, qsizetype APos, QStringView AMethod, QStringList& AInners)
{
  AInners.clear();
  qsizetype p = APos;  // 1-based
  while (AInners.size() < 2) {
    qsizetype q = p;
    SkipScriptBlanks(AText, q);
    if (q > AText.size() || AText[q - 1] != u'.') break;
    ++q;
    SkipScriptBlanks(AText, q);
    qsizetype e = q;
    while (e <= AText.size() && IsScriptIdentifierChar(AText[e - 1])) ++e;
    if (QStringView(AText).sliced(q - 1, e - q) != AMethod) return false;
    SkipScriptBlanks(AText, e);
    qsizetype close = 0;
    if (e > AText.size() || AText[e - 1] != u'(' || !FindMatchingScriptBracket(AText, e, u'(', u')', close)) return false;
    AInners.append(AText.mid(e, close - e - 1));
    p = close + 1;
  }
  SkipScriptBlanks(AText, p);
  return !AInners.isEmpty() && p > AText.size();
}

bool TDeclarationLowering::LowerConcatDeclarator(const QString& D)
{
  TFvRegexMatch m;
  if (!InitialisedDeclaratorPattern().Match(D, &m)) return false;
  const QString name = MatchGroupText(m, 1);
  const QString init = TrimScriptText(MatchGroupText(m, 2));
  if (!NameOk(name) || init.isEmpty() || !IsScriptIdentifierStart(init[0])) return false;
  qsizetype e = 1;
  while (e < init.size() && IsScriptIdentifierChar(init[e])) ++e;
  TScriptEntryList list;
  if (!AppendKnownArrayElements(init.left(e), list)) return false;
  QStringList calls;
  if (!ReadChainedCalls(init, e + 1, u"concat", calls)) return false;
  for (const QString& inner : calls) {
    if (TrimScriptText(inner).isEmpty()) continue;
    QStringList args;
    if (!SplitTopLevelCommaList(inner, args)) return false;
    for (const QString& raw : args) {
      const QString a = TrimScriptText(raw);
      if (a.isEmpty()) return false;
      if (a.startsWith(u'[')) {
        if (!AppendArrayLiteralElements(a, list)) return false;
      } else if (IsScriptIdentifierText(a) && T.Arrays.Contains(a)) {
        if (!AppendKnownArrayElements(a, list)) return false;
      } else {
        QString v;
        if (!Substituted(a, v) || list.size() >= kScriptLoweringMaxEntries) return false;
        list.append(v);
      }
    }
  }
  AddArray(name, list, false);
  return true;
}

bool TDeclarationLowering::LowerMapFilterDeclarator(const QString& D)
{
  TFvRegexMatch m;
  if (!InitialisedDeclaratorPattern().Match(D, &m)) return false;
  const QString name = MatchGroupText(m, 1);
  const QString init = TrimScriptText(MatchGroupText(m, 2));
  if (!NameOk(name)) return false;
  TFvRegexMatch s;
  if (ObjectSourcePattern().Match(init, &s)) {
    if (!T.Arrays.Contains(MatchGroupText(s, 1)) || T.Scalars.Contains(QStringLiteral("Object")) ||
        T.Arrays.Contains(QStringLiteral("Object")))
      return false;
  } else if (!NameSourcePattern().Match(init, &s) || !T.Arrays.Contains(MatchGroupText(s, 1))) {
    return false;
  }
  if (!ProbePipeline(init)) return false;
  AddArray(name, {kScriptPipelineEntryTag.toString(), init}, false);
  return true;
}

int64_t NormalizeSliceIndex(int64_t AIndex, int64_t ALength)
{
  if (AIndex >= 0) return std::min(AIndex, ALength);
  return AIndex > -ALength ? ALength + AIndex : 0;
}

// No argument, a start, or a start and an end.
TScriptEntryList ApplySliceToElements(const TScriptEntryList& AList, const std::vector<int64_t>& AArguments)
{
  const int64_t n = AList.size();
  const int64_t s = AArguments.empty() ? 0 : NormalizeSliceIndex(AArguments[0], n);
  const int64_t e = std::max(s, AArguments.size() > 1 ? NormalizeSliceIndex(AArguments[1], n) : n);
  return AList.mid(s, e - s);
}

bool TDeclarationLowering::LowerSliceDeclarator(const QString& D)
{
  TFvRegexMatch m;
  if (!InitialisedDeclaratorPattern().Match(D, &m)) return false;
  const QString name = MatchGroupText(m, 1);
  const QString init = TrimScriptText(MatchGroupText(m, 2));
  if (!NameOk(name) || init.isEmpty() || !IsScriptIdentifierStart(init[0])) return false;
  qsizetype e = 1;
  while (e < init.size() && IsScriptIdentifierChar(init[e])) ++e;
  const QString base = init.left(e);
  const TScriptEntryList* entry = T.Arrays.Find(base);
  if (!entry || !IsConst(base) || IsScriptObjectEntry(*entry)) return false;
  QStringList calls;
  if (!ReadChainedCalls(init, e + 1, u"slice", calls)) return false;
  std::vector<std::vector<int64_t>> arguments;
  for (const QString& inner : calls) {
    std::vector<int64_t> values;
    if (!TrimScriptText(inner).isEmpty()) {
      QStringList args;
      if (!SplitTopLevelCommaList(inner, args) || args.size() > 2) return false;
      for (const QString& a : args) {
        const QString t = TrimScriptText(a);
        bool ok = false;
        const int64_t v = t.toLongLong(&ok);
        if (!SignedIntegerPattern().Match(t) || !ok) return false;
        values.push_back(v);
      }
    }
    arguments.push_back(values);
  }
  if (IsScriptPipelineEntry(*entry)) {
    if (!ProbePipeline(init)) return false;
    AddArray(name, {kScriptPipelineEntryTag.toString(), init}, false);
    return true;
  }
  TScriptEntryList list = *entry;
  for (const auto& values : arguments) list = ApplySliceToElements(list, values);
  AddArray(name, list, false);
  return true;
}

bool TDeclarationLowering::LowerArrayAliasDeclarator(const QString& D)
{
  TFvRegexMatch m;
  if (!AliasPattern().Match(D, &m)) return false;
  const QString name = MatchGroupText(m, 1), other = MatchGroupText(m, 2);
  if (!NameOk(name) || !T.Arrays.Contains(other) || !IsConst(other)) return false;
  AddArray(name, *T.Arrays.Find(other), false);
  return true;
}

}  // namespace

QString SubstituteLocalBindings(const QString& AText, const TScriptLocalTables& ATables)
{
  QString work = AText;
  const bool objectShadowed = ATables.Scalars.Contains(QStringLiteral("Object")) || ATables.Arrays.Contains(QStringLiteral("Object"));
  const int entries = ATables.Arrays.Count();
  int passes = 0;
  bool changed = false;
  do {
    changed = false;
    for (const auto& [name, list] : ATables.Arrays.Entries()) {
      QString next;
      if (IsScriptPipelineEntry(list)) {
        next = ReplaceScriptBinding(work, name, list[1]);
      } else if (!LowerArrayMethodExpressions(work, name, list, name != u"Object" && !objectShadowed, next)) {
        return Sentinel();
      }
      if (next != work) changed = true;
      work = next;
    }
    ++passes;
  } while (changed && passes <= entries + 1);
  if (changed) return Sentinel();
  for (const auto& [name, value] : ATables.Scalars.Entries()) {
    work = ReplaceScriptBinding(work, name, u'(' + value + u')');
    // Values pasted into values can double with every statement: the lowered-text budget.
    if (work.size() > kScriptLoweringMaxText) return Sentinel();
  }
  return work;
}

bool LowerLocalDeclaration(const QString& AStatement, const QString& AReserved, bool AAllowVar,
                           TScriptLocalTables& ATables, int& ACount)
{
  ACount = 0;
  TFvRegexMatch m;
  if (!DeclarationPattern().Match(AStatement, &m)) return false;
  const QString kind = MatchGroupText(m, 1).toLower();
  if (kind == u"var" && !AAllowVar) return false;
  QStringList declarators;
  if (!SplitTopLevelCommaList(MatchGroupText(m, 2), declarators)) return false;
  TDeclarationLowering lowering(ATables, AReserved, kind == u"const");
  for (const QString& d : declarators)
    if (!lowering.Declarator(TrimScriptText(d))) {
      lowering.RollbackDeclaredNames();
      return false;
    }
  ACount = lowering.Count;
  return ACount > 0;
}

bool LowerLocalAssignment(const QString& AStatement, const TScriptLocalTables& ATables, QString& AName, QString& AValue)
{
  AName.clear();
  AValue.clear();
  TFvRegexMatch m;
  if (AssignmentPattern().Match(AStatement, &m)) {
    const QString name = MatchGroupText(m, 1), op = MatchGroupText(m, 2), right = TrimScriptText(MatchGroupText(m, 3));
    const QString* old = ATables.Scalars.Find(name);
    const bool* mut = ATables.Mutable.Find(name);
    if (right.isEmpty() || !old || !mut || !*mut) return false;
    const QString text = SubstituteLocalBindings(right, ATables);
    if (IsScriptUnsupportedSentinel(text)) return false;
    AName = name;
    AValue = op == u"=" ? text : u'(' + *old + u')' + op[0] + u'(' + text + u')';
    return true;
  }
  if (IncrementPattern().Match(AStatement, &m)) {
    const bool prefix = !MatchGroupText(m, 1).isEmpty();
    const QString name = prefix ? MatchGroupText(m, 2) : MatchGroupText(m, 3);
    const QString op = prefix ? MatchGroupText(m, 1) : MatchGroupText(m, 4);
    const QString* old = ATables.Scalars.Find(name);
    const bool* mut = ATables.Mutable.Find(name);
    if (!old || !mut || !*mut) return false;
    AName = name;
    AValue = QStringLiteral("(+(") + *old + QStringLiteral("))") + (op == u"++" ? QStringLiteral("+1") : QStringLiteral("-1"));
    return true;
  }
  return false;
}

namespace {

// "if" (or "else") at the 1-based APos, not followed by an identifier character.
bool KeywordAt(const QString& AText, qsizetype APos, QStringView AWord)
{
  if (APos < 1 || APos - 1 + AWord.size() > AText.size()) return false;
  if (QStringView(AText).sliced(APos - 1, AWord.size()) != AWord) return false;
  const qsizetype after = APos - 1 + AWord.size();
  return after >= AText.size() || !IsScriptIdentifierChar(AText[after]);
}

using TChangedSet = QStringList;

bool LowerStraightLineBlock(const QString& ABlock, const QString& AReserved, const TScriptLocalTables& AOuter,
                            TScriptLocalTables& ACopy, TChangedSet& AChanged)
{
  AChanged.clear();
  int count = 0;
  qsizetype p = 1;
  while (true) {
    SkipScriptBlanks(ABlock, p);
    if (p > ABlock.size()) break;
    QString statement;
    if (!ReadScriptBlockOrStatement(ABlock, p, statement, p)) return false;
    int added = 0;
    if (LowerLocalDeclaration(statement, AReserved, false, ACopy, added)) {
      count += added;
      continue;
    }
    QString name, value;
    if (!LowerLocalAssignment(statement, ACopy, name, value)) return false;
    ACopy.Scalars.Set(name, value);
    if (AOuter.Scalars.Contains(name) && !AChanged.contains(name)) AChanged.append(name);
    ++count;
  }
  return count > 0;
}

bool OnlyBlanksFrom(const QString& AText, qsizetype APos)
{
  SkipScriptBlanks(AText, APos);
  return APos > AText.size();
}

}  // namespace

bool LowerHelperBodyToExpression(const QString& ABody, const QString& AReserved, QString& AExpression)
{
  AExpression.clear();
  if (TryParseReturnExpression(ABody, AExpression)) return true;
  TScriptLocalTables tables;
  qsizetype p = 1;
  while (true) {
    if (p > ABody.size()) return false;
    SkipScriptBlanks(ABody, p);
    if (p > ABody.size()) return false;
    if (KeywordAt(ABody, p, u"if")) {
      qsizetype q = p + 2;
      SkipScriptBlanks(ABody, q);
      qsizetype close = 0;
      if (q > ABody.size() || ABody[q - 1] != u'(' || !FindMatchingScriptBracket(ABody, q, u'(', u')', close)) return false;
      const QString condition = TrimScriptText(QStringView(ABody).sliced(q, close - q - 1));
      if (condition.isEmpty()) return false;
      QString thenStatement, elseStatement;
      qsizetype end = 0;
      if (!ReadScriptBlockOrStatement(ABody, close + 1, thenStatement, end)) return false;
      SkipScriptBlanks(ABody, end);
      const bool hasElse = KeywordAt(ABody, end, u"else");
      if (hasElse && !ReadScriptBlockOrStatement(ABody, end + 4, elseStatement, end)) return false;
      QString thenValue, elseValue;
      if (TryParseReturnExpression(thenStatement, thenValue)) {
        if (hasElse) {
          if (!TryParseReturnExpression(elseStatement, elseValue)) return false;
        } else {
          QString next;
          if (!ReadScriptBlockOrStatement(ABody, end, next, end) || !TryParseReturnExpression(next, elseValue)) return false;
        }
        if (!OnlyBlanksFrom(ABody, end)) return false;
        const QString c = SubstituteLocalBindings(condition, tables);
        const QString t = SubstituteLocalBindings(thenValue, tables);
        const QString e = SubstituteLocalBindings(elseValue, tables);
        if (ContainsScriptUnsupportedSentinel(c) || ContainsScriptUnsupportedSentinel(t) || ContainsScriptUnsupportedSentinel(e))
          return false;
        AExpression = QStringLiteral("((") + c + QStringLiteral(")?(") + t + QStringLiteral("):(") + e + QStringLiteral("))");
        return true;
      }
      TScriptLocalTables thenCopy = tables, elseCopy = tables;
      TChangedSet thenChanged, elseChanged;
      if (!LowerStraightLineBlock(thenStatement, AReserved, tables, thenCopy, thenChanged)) return false;
      if (hasElse && !LowerStraightLineBlock(elseStatement, AReserved, tables, elseCopy, elseChanged)) return false;
      const QString c = SubstituteLocalBindings(condition, tables);
      if (ContainsScriptUnsupportedSentinel(c)) return false;
      TChangedSet names = thenChanged;
      for (const QString& n : elseChanged)
        if (!names.contains(n)) names.append(n);
      for (const QString& n : names) {
        const QString* tv = thenCopy.Scalars.Find(n);
        const QString* ev = elseCopy.Scalars.Find(n);
        if (!tv || !ev) return false;
        tables.Scalars.Set(n, QStringLiteral("((") + c + QStringLiteral(")?(") + *tv + QStringLiteral("):(") + *ev + QStringLiteral("))"));
      }
      p = end;
      continue;
    }
    QString statement;
    qsizetype next = 0;
    if (!ReadScriptBlockOrStatement(ABody, p, statement, next)) return false;
    QString returned;
    if (TryParseReturnExpression(statement, returned)) {
      AExpression = SubstituteLocalBindings(returned, tables);
      return OnlyBlanksFrom(ABody, next) && !AExpression.isEmpty() && !ContainsScriptUnsupportedSentinel(AExpression);
    }
    int added = 0;
    if (!LowerLocalDeclaration(statement, AReserved, true, tables, added)) {
      QString name, value;
      if (!LowerLocalAssignment(statement, tables, name, value)) return false;
      tables.Scalars.Set(name, value);
    }
    p = next;
  }
}
