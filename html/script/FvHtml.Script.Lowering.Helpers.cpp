#include "html/script/FvHtml.Script.Lowering.Helpers.h"

#include "html/dom/FvHtml.DomEvents.h"
#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Lowering.Arrays.h"
#include "html/script/FvHtml.Script.Lowering.Locals.h"
#include "html/script/FvHtml.Script.Lowering.Text.h"
#include "html/script/FvHtml.Script.Text.h"
#include "html/script/FvHtml.Script.Values.h"

#include <algorithm>
#include <functional>

namespace {

FV_REGEX(ReturnWordPattern, u"(?is)\\breturn\\b");
FV_REGEX(PlainElementPattern, u"(?s)^[A-Za-z_$][A-Za-z0-9_$]*(?:\\s*=\\s*.+)?$");
FV_REGEX(RestElementPattern, u"^\\.\\.\\.[A-Za-z_$][A-Za-z0-9_$]*$");
FV_REGEX(EntryKeyValuePattern, u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(.+?)\\s*$");
FV_REGEX(PropertyKeyNamePattern,
         u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$");
FV_REGEX(PropertyNamePattern, u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\\s*=\\s*(.+?))?\\s*$");
FV_REGEX(NestedArrayPropertyPattern, u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(\\[.*\\])\\s*$");
FV_REGEX(NestedObjectPropertyPattern, u"(?s)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*:\\s*(\\{.*\\})\\s*$");

QString LowerAscii(const QString& AText)
{
  QString s = AText;
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return s;
}

// ---- destructuring parameters ----

bool Closed(const QString& AText, QChar AOpen, QChar AClose)
{
  qsizetype close = 0;
  return !AText.isEmpty() && AText[0] == AOpen && FindMatchingScriptBracket(AText, 1, AOpen, AClose, close) &&
         close == AText.size();
}

bool SplitInner(const QString& AClosed, QStringList& AItems)
{
  if (!SplitTopLevelCommaList(QStringView(AClosed).sliced(1, AClosed.size() - 2), AItems)) return false;
  for (QString& s : AItems) s = TrimScriptText(s);
  return true;
}

QString OrUndefined(const QString& AValue)
{
  const QString v = TrimScriptText(AValue);
  return v.isEmpty() ? QStringLiteral("undefined") : v;
}

QString HoleName(const char* APrefix, std::initializer_list<int> AIndexes)
{
  QString s = QString::fromLatin1(APrefix);
  for (int i : AIndexes) s += u'_' + QString::number(i);
  return s;
}

// The properties of one object literal argument, and the keys its pattern has taken.
struct TEntryTable {
  std::vector<std::pair<QString, QString>> Entries;
  QStringList Taken;

  bool Fill(const QString& AClosed)
  {
    Entries.clear();
    Taken.clear();
    QStringList items;
    if (!SplitInner(AClosed, items)) return false;
    for (const QString& item : items) {
      QString key, value;
      TFvRegexMatch m;
      if (EntryKeyValuePattern().Match(item, &m)) {
        key = MatchGroupText(m, 1);
        value = TrimScriptText(MatchGroupText(m, 2));
      } else if (IsScriptIdentifierText(item)) {
        key = value = item;
      } else {
        return false;
      }
      if (value.isEmpty() || Find(key)) return false;
      Entries.emplace_back(key, value);
    }
    return true;
  }
  const QString* Find(const QString& AKey) const
  {
    for (const auto& e : Entries)
      if (e.first == AKey) return &e.second;
    return nullptr;
  }
  QString Take(const QString& AKey)
  {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
      if (it->first == AKey) {
        QString v = it->second;
        Entries.erase(it);
        return v;
      }
    return QString();
  }
};

struct TPatternOutput {
  QStringList Parameters;
  QStringList Arguments;
  void Add(const QString& AParameter, const QString& AArgument)
  {
    Parameters.append(AParameter);
    Arguments.append(AArgument);
  }
};

bool BindProperty(const QString& APattern, TEntryTable& ATable, TPatternOutput& AOut)
{
  QString key, name, def;
  TFvRegexMatch m;
  if (PropertyKeyNamePattern().Match(APattern, &m)) {
    key = MatchGroupText(m, 1);
    name = MatchGroupText(m, 2);
    def = TrimScriptText(MatchGroupText(m, 3));
  } else if (PropertyNamePattern().Match(APattern, &m)) {
    key = name = MatchGroupText(m, 1);
    def = TrimScriptText(MatchGroupText(m, 2));
  } else {
    return false;
  }
  if (ATable.Taken.contains(key)) return false;
  ATable.Taken.append(key);
  QString argument;
  if (ATable.Find(key)) argument = ATable.Take(key);
  else if (!def.isEmpty()) argument = QStringLiteral("undefined");
  else return false;
  AOut.Add(def.isEmpty() ? name : name + u'=' + def, argument);
  return true;
}

// An object pattern against an object literal, each property by property binding alone.
bool BindFlatObject(const QString& APattern, const QString& AValue, TPatternOutput& AOut)
{
  if (!Closed(APattern, u'{', u'}') || !Closed(AValue, u'{', u'}')) return false;
  QStringList props;
  if (!SplitInner(APattern, props) || (props.size() == 1 && props[0].isEmpty())) return false;
  TEntryTable table;
  if (!table.Fill(AValue)) return false;
  for (const QString& p : props)
    if (!BindProperty(p, table, AOut)) return false;
  return table.Entries.empty();
}

enum TRule { trNotThisForm, trDone, trFailed };

// key: [ ... ] under a property. ASub handles a sub-pattern that is neither empty nor plain.
TRule NestedArrayUnderProperty(const QString& APattern, TEntryTable& ATable, const std::function<QString(int)>& AHole,
                               const std::function<bool(const QString&, const QString&)>& ASub, TPatternOutput& AOut)
{
  TFvRegexMatch m;
  if (!NestedArrayPropertyPattern().Match(APattern, &m)) return trNotThisForm;
  const QString key = MatchGroupText(m, 1);
  const QString pattern = TrimScriptText(MatchGroupText(m, 2));
  if (ATable.Taken.contains(key) || !ATable.Find(key)) return trFailed;
  ATable.Taken.append(key);
  const QString value = TrimScriptText(ATable.Take(key));
  QStringList subs, values;
  if (!Closed(pattern, u'[', u']') || TrimScriptText(pattern.mid(1, pattern.size() - 2)).isEmpty() ||
      !SplitInner(pattern, subs) || !Closed(value, u'[', u']') || !SplitInner(value, values) || subs.size() != values.size())
    return trFailed;
  for (int k = 0; k < subs.size(); ++k) {
    if (subs[k].isEmpty()) AOut.Add(AHole(k), OrUndefined(values[k]));
    else if (PlainElementPattern().Match(subs[k])) AOut.Add(subs[k], OrUndefined(values[k]));
    else if (!ASub || !ASub(subs[k], values[k])) return trFailed;
  }
  return trDone;
}

// Parameter I, beginning with "[", against its argument.
bool RewriteArrayParameter(int I, const QString& AParameter, const QString& AArgument, bool ALast, TPatternOutput& AOut,
                           bool& ARestExpanded)
{
  if (!Closed(AParameter, u'[', u']')) return false;
  QStringList elements, values;
  if (!SplitInner(AParameter, elements)) return false;
  const int p = int(elements.size());
  const bool rest = elements.back().startsWith(QStringLiteral("..."));
  if (rest && (p < 2 || !RestElementPattern().Match(elements.back()))) return false;
  if (!Closed(AArgument, u'[', u']') || !SplitInner(AArgument, values)) return false;
  if (rest ? values.size() < p - 1 : values.size() != p) return false;
  for (int j = 0; j < p; ++j) {
    const QString& e = elements[j];
    if (rest && j == p - 1) {
      if (!ALast) return false;
      AOut.Parameters.append(e);
      for (int k = j; k < values.size(); ++k) AOut.Arguments.append(OrUndefined(values[k]));
      ARestExpanded = true;
      continue;
    }
    const QString v = values[j];
    if (e.startsWith(u'[')) {
      QStringList subs, subValues;
      if (!Closed(e, u'[', u']') || TrimScriptText(e.mid(1, e.size() - 2)).isEmpty() || !SplitInner(e, subs) ||
          !Closed(v, u'[', u']') || !SplitInner(v, subValues) || subs.size() != subValues.size())
        return false;
      for (int k = 0; k < subs.size(); ++k) {
        if (subs[k].startsWith(u'{')) {
          if (!BindFlatObject(subs[k], subValues[k], AOut)) return false;
        } else if (subs[k].isEmpty()) {
          AOut.Add(HoleName("__qvl_nested_array_hole", {I, j, k}), OrUndefined(subValues[k]));
        } else if (PlainElementPattern().Match(subs[k])) {
          AOut.Add(subs[k], OrUndefined(subValues[k]));
        } else {
          return false;
        }
      }
    } else if (e.startsWith(u'{')) {
      QStringList props;
      if (!Closed(e, u'{', u'}') || TrimScriptText(e.mid(1, e.size() - 2)).isEmpty() || !SplitInner(e, props)) return false;
      TEntryTable table;
      if (!Closed(v, u'{', u'}') || !table.Fill(v)) return false;
      for (int k = 0; k < props.size(); ++k) {
        const TRule r = NestedArrayUnderProperty(
            props[k], table, [&](int m) { return HoleName("__qvl_array_object_array_hole", {I, j, k, m}); }, nullptr, AOut);
        if (r == trFailed) return false;
        if (r == trNotThisForm && !BindProperty(props[k], table, AOut)) return false;
      }
      if (!table.Entries.empty()) return false;
    } else if (e.isEmpty()) {
      AOut.Add(HoleName("__qvl_array_hole", {I, j}), OrUndefined(v));
    } else if (PlainElementPattern().Match(e)) {
      AOut.Add(e, OrUndefined(v));
    } else {
      return false;
    }
  }
  return true;
}

// Parameter I, beginning with "{", against its argument.
bool RewriteObjectParameter(int I, const QString& AParameter, const QString& AArgument, TPatternOutput& AOut)
{
  if (!Closed(AParameter, u'{', u'}')) return false;
  QStringList props;
  if (!SplitInner(AParameter, props)) return false;
  const QString argument = TrimScriptText(AArgument);
  if (!Closed(argument, u'{', u'}')) return false;
  QStringList entries;
  if (!SplitInner(argument, entries) || entries.size() > props.size()) return false;
  TEntryTable table;
  if (!table.Fill(argument)) return false;
  for (int k = 0; k < props.size(); ++k) {
    const QString& prop = props[k];
    const TRule r = NestedArrayUnderProperty(
        prop, table, [&](int m) { return HoleName("__qvl_object_array_hole", {I, k, m}); },
        [&](const QString& ASub, const QString& AValue) { return ASub.startsWith(u'{') && BindFlatObject(ASub, AValue, AOut); },
        AOut);
    if (r == trFailed) return false;
    if (r == trDone) continue;
    TFvRegexMatch m;
    if (NestedObjectPropertyPattern().Match(prop, &m)) {
      const QString key = MatchGroupText(m, 1);
      const QString pattern = TrimScriptText(MatchGroupText(m, 2));
      if (table.Taken.contains(key) || !table.Find(key)) return false;
      table.Taken.append(key);
      const QString value = TrimScriptText(table.Take(key));
      QStringList subProps;
      if (!Closed(pattern, u'{', u'}') || TrimScriptText(pattern.mid(1, pattern.size() - 2)).isEmpty() ||
          !SplitInner(pattern, subProps))
        return false;
      TEntryTable second;
      if (!Closed(value, u'{', u'}') || !second.Fill(value)) return false;
      for (int mm = 0; mm < subProps.size(); ++mm) {
        const TRule sr = NestedArrayUnderProperty(
            subProps[mm], second, [&](int q) { return HoleName("__qvl_object_object_array_hole", {I, k, mm, q}); }, nullptr,
            AOut);
        if (sr == trFailed) return false;
        if (sr == trNotThisForm && !BindProperty(subProps[mm], second, AOut)) return false;
      }
      if (!second.Entries.empty()) return false;
      continue;
    }
    if (!BindProperty(prop, table, AOut)) return false;
  }
  return table.Entries.empty();
}

bool ExpandPatterns(const QString& AParameters, const QString& ATail, QChar ABracket, QString& ANewParameters,
                    QString& ANewTail)
{
  ANewParameters = AParameters;
  ANewTail = ATail;
  QStringList params;
  if (!SplitTopLevelCommaList(AParameters, params)) return false;
  for (QString& p : params) p = TrimScriptText(p);
  if (params[0].startsWith(ABracket)) return false;
  if (std::none_of(params.begin() + 1, params.end(), [&](const QString& p) { return p.startsWith(ABracket); })) return true;
  QStringList args;
  if (!SplitHelperArgumentTail(ATail, args)) return false;
  TPatternOutput out;
  bool restExpanded = false;
  for (int i = 0; i < params.size(); ++i) {
    if (i > 0 && params[i].startsWith(ABracket)) {
      if (i - 1 >= args.size()) return false;
      const bool ok = ABracket == u'[' ? RewriteArrayParameter(i, params[i], args[i - 1], i == params.size() - 1, out, restExpanded)
                                       : RewriteObjectParameter(i, params[i], args[i - 1], out);
      if (!ok) return false;
      continue;
    }
    out.Parameters.append(params[i]);
    if (i > 0 && i - 1 < args.size()) out.Arguments.append(args[i - 1]);
  }
  if (restExpanded && args.size() != params.size() - 1) return false;
  for (qsizetype k = params.size() - 1; k < args.size(); ++k) out.Arguments.append(args[k]);
  ANewParameters = out.Parameters.join(u',');
  ANewTail = out.Arguments.isEmpty() ? QString() : u',' + out.Arguments.join(u',');
  return true;
}

}  // namespace

bool ExpandArrayParameterPatterns(const QString& AParameters, const QString& ATail, QString& ANewParameters, QString& ANewTail)
{
  return ExpandPatterns(AParameters, ATail, u'[', ANewParameters, ANewTail);
}

bool ExpandObjectParameterPatterns(const QString& AParameters, const QString& ATail, QString& ANewParameters, QString& ANewTail)
{
  return ExpandPatterns(AParameters, ATail, u'{', ANewParameters, ANewTail);
}

bool SplitHelperArgumentTail(const QString& ATail, QStringList& AArguments)
{
  AArguments.clear();
  const QString tail = TrimScriptText(ATail);
  if (tail.isEmpty()) return true;
  if (tail[0] != u',') return false;
  const QString rest = TrimScriptText(QStringView(tail).sliced(1));
  return !rest.isEmpty() && SplitTopLevelCommaList(rest, AArguments);
}

bool ProbeHelperArgument(const QString& AExpression, const QString& AEventName)
{
  if (TrimScriptText(AExpression).isEmpty()) return false;
  TSimpleEventEnvironment env;
  THtmlViewerDomEventResult event;
  event.EventType = QStringLiteral("probe");
  event.DetailKind = hdedNumber;
  event.DetailText = QStringLiteral("2");
  event.Bubbles = event.Cancelable = event.Composed = true;
  const QString& t = AExpression;
  for (qsizetype i = 0; i < t.size();) {
    const QChar c = t[i];
    if (IsScriptQuote(c)) {
      ++i;
      while (i < t.size() && t[i] != c) i += t[i] == u'\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (!IsScriptIdentifierStart(c)) {
      ++i;
      continue;
    }
    qsizetype e = i + 1;
    while (e < t.size() && IsScriptIdentifierChar(t[e])) ++e;
    const QString name = t.mid(i, e - i);
    qsizetype b = i - 1;
    while (b >= 0 && IsScriptBlank(t[b])) --b;
    static const QStringView kKept[] = {u"event", u"true", u"false", u"null", u"undefined"};
    bool keep = (b >= 0 && t[b] == u'.') || SameScriptTextIgnoringCase(name, AEventName);
    for (QStringView k : kKept) keep = keep || SameScriptTextIgnoringCase(name, k);
    if (!keep) env.Assign(name, TSimpleEventValue::Number(2, QStringLiteral("2")), true);
    i = e;
  }
  TSimpleEventConditionParser parser(AExpression, AEventName, event, &env);
  TSimpleEventValue value;
  return parser.EvaluateValue(value);
}

void CollectHelperCallSites(const QString& ABody, const QString& AEventName, const TSimpleEventCallbackDefinitions& ADefinitions,
                            QList<TSimpleEventHelperCallSite>& ASites)
{
  ASites.clear();
  QString eventName = TrimScriptText(AEventName);
  if (eventName.isEmpty()) eventName = QStringLiteral("event");
  const QString& t = ABody;
  const qsizetype n = t.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = t[i];
    if (c == u'/' && i + 1 < n && t[i + 1] == u'/') {
      i += 2;
      while (i < n && t[i] != u'\n' && t[i] != u'\r') ++i;
      ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && t[i + 1] == u'*') {
      i += 2;
      while (i + 1 < n && !(t[i] == u'*' && t[i + 1] == u'/')) ++i;
      i += 2;
      continue;
    }
    if (IsScriptQuote(c)) {
      ++i;
      while (i < n && t[i] != c) i += t[i] == u'\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (!IsScriptIdentifierStart(c)) {
      ++i;
      continue;
    }
    qsizetype e = i + 1;
    while (e < n && IsScriptIdentifierChar(t[e])) ++e;
    const QString name = t.mid(i, e - i);
    qsizetype b = i - 1;
    while (b >= 0 && IsScriptBlank(t[b])) --b;
    const auto def = ADefinitions.constFind(LowerAscii(name));
    qsizetype open = e;
    while (open < n && IsScriptBlank(t[open])) ++open;
    qsizetype close = 0;
    QStringList args;
    if ((b >= 0 && t[b] == u'.') || def == ADefinitions.constEnd() || !def->DirectlyCallable || open >= n || t[open] != u'(' ||
        !FindMatchingScriptBracket(t, open + 1, u'(', u')', close) ||
        !SplitTopLevelCommaList(QStringView(t).sliced(open + 1, close - open - 2), args) ||
        !(SameScriptTextIgnoringCase(args[0], eventName) || SameScriptTextIgnoringCase(args[0], u"event"))) {
      i = e;
      continue;
    }
    TSimpleEventHelperCallSite site;
    site.EventArgument = args[0];
    site.HelperName = name;
    for (int k = 1; k < args.size(); ++k) site.ArgumentTail += u',' + args[k];
    site.StartPosition = int(i + 1);
    site.Length = int(close - i);
    ASites.append(site);
    i = close;
  }
}

bool ExpandHelperCallSite(const TSimpleEventCallbackDefinition& ADefinition, const QString& AEventArgument,
                          const QString& AArgumentTail, const QString& AChain, int ADepth,
                          const TSimpleEventCallbackDefinitions& ADefinitions, QString& AExpanded)
{
  AExpanded.clear();
  if (ADefinition.ParameterText.isEmpty()) {
    if (!TrimScriptText(AArgumentTail).isEmpty()) return false;
    AExpanded = ADefinition.BodyText;
    const QString eventObject = TrimScriptText(ADefinition.EventObjectName);
    if (!eventObject.isEmpty()) AExpanded = ReplaceScriptBinding(AExpanded, eventObject, AEventArgument);
    return true;
  }
  QString params1, tail1, params2, tail2;
  if (!ExpandArrayParameterPatterns(ADefinition.ParameterText, AArgumentTail, params1, tail1) ||
      !ExpandObjectParameterPatterns(params1, tail1, params2, tail2))
    return false;
  TScriptHelperParameters params;
  if (!ParseHelperParameterList(params2, params) || params.Names.isEmpty()) return false;
  QStringList args;
  if (!SplitHelperArgumentTail(tail2, args)) return false;
  const int m = int(params.Names.size());
  if (params.RestIndex < 0 && args.size() > m - 1) return false;
  const QString chain = AChain + ADefinition.Identity + u'|';
  const QString& n0 = params.Names[0];
  // All parameters are bound at once through placeholders, so a value that mentions a later
  // parameter's name (add(e, y, x)) keeps the caller's meaning of it.
  auto placeholder = [](int J) { return QStringLiteral("__qvl_parameter_%1__").arg(J); };
  QString text = ADefinition.BodyText;
  for (int j = 0; j < m; ++j) text = ReplaceScriptBinding(text, params.Names[j], placeholder(j));
  QStringList values(m);
  values[0] = AEventArgument;
  for (int j = 1; j < m; ++j) {
    const int i = j - 1;
    if (j == params.RestIndex) {
      TScriptEntryList rest;
      for (int k = i; k < args.size(); ++k) {
        const QString a = InlineHelperCallbacks(args[k], AEventArgument, chain, ADepth + 1, ADefinitions);
        if (!ProbeHelperArgument(a, AEventArgument)) return false;
        rest.append(a);
      }
      QString lowered;
      if (!LowerArrayMethodExpressions(text, placeholder(j), rest, true, lowered)) return false;
      text = lowered;
      continue;
    }
    const QString& def = params.Defaults[j];
    bool useDefault = false;
    QString v;
    if (i < args.size()) {
      v = args[i];
      useDefault = SameScriptTextIgnoringCase(TrimScriptText(v), u"undefined") && !def.isEmpty();
    } else {
      if (def.isEmpty()) return false;
      useDefault = true;
    }
    if (useDefault) {
      // Earlier parameters take their values; the event parameter is bound with the body.
      v = def;
      for (int k = 1; k < j; ++k) v = ReplaceScriptBinding(v, params.Names[k], placeholder(k));
      for (int k = 1; k < j; ++k) v = ReplaceScriptIdentifier(v, placeholder(k), u'(' + values[k] + u')');
      v = InlineHelperCallbacks(v, n0, chain, ADepth + 1, ADefinitions);
      if (!ProbeHelperArgument(v, n0)) return false;
      v = ReplaceScriptBinding(v, n0, placeholder(0));
    } else {
      v = InlineHelperCallbacks(v, AEventArgument, chain, ADepth + 1, ADefinitions);
      if (!ProbeHelperArgument(v, AEventArgument)) return false;
    }
    values[j] = v;
    text = ReplaceScriptIdentifier(text, placeholder(j), u'(' + v + u')');
  }
  AExpanded = ReplaceScriptIdentifier(text, placeholder(0), AEventArgument);
  return true;
}

QString InlineHelperCallbacks(const QString& ABody, const QString& AEventName, const QString& AChain, int ADepth,
                              const TSimpleEventCallbackDefinitions& ADefinitions)
{
  if (TrimScriptText(ABody).isEmpty() || ADepth >= kScriptHelperInlineDepth) return ABody;
  QList<TSimpleEventHelperCallSite> sites;
  CollectHelperCallSites(ABody, AEventName, ADefinitions, sites);
  QString result = ABody;
  for (qsizetype s = sites.size() - 1; s >= 0; --s) {
    const TSimpleEventHelperCallSite& site = sites[s];
    const auto def = ADefinitions.constFind(LowerAscii(site.HelperName));
    if (def == ADefinitions.constEnd() || !def->DirectlyCallable || AChain.contains(u'|' + def->Identity + u'|')) continue;
    QString expanded;
    if (!ExpandHelperCallSite(*def, site.EventArgument, site.ArgumentTail, AChain, ADepth, ADefinitions, expanded)) continue;
    const QString body = def->ImplicitReturn ? QStringLiteral("return ") + expanded : expanded;
    const QString chain = AChain + def->Identity + u'|';
    QString expression, replacement;
    if (LowerHelperBodyToExpression(body, site.EventArgument, expression))
      replacement = u'(' + InlineHelperCallbacks(expression, site.EventArgument, chain, ADepth + 1, ADefinitions) + u')';
    else if (def->ImplicitReturn || ReturnWordPattern().Match(expanded))
      replacement = kScriptInvalidHelperReturn.toString();
    else
      replacement = InlineHelperCallbacks(expanded, site.EventArgument, chain, ADepth + 1, ADefinitions);
    result.replace(site.StartPosition - 1, site.Length, replacement);
  }
  return result;
}
