#include "html/binding/FvHtml.ScriptPass.h"

#include "html/binding/FvHtml.DomMutation.h"
#include "html/binding/FvHtml.ScriptChains.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.RegexPool.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr QChar kMaskedSemicolon = QChar(0x0001);

// The start-up call forms, each with its body group (and the timer's delay group).
const QString kDomContentLoadedPattern = QStringLiteral(
    R"re((?is)(?:window\s*\.\s*|document\s*\.\s*)?addEventListener\s*\(\s*(['"])DOMContentLoaded\1\s*,\s*(?:function\s*\([^)]*\)|\([^)]*\)\s*=>)\s*\{([\s\S]*?)\}\s*\)\s*;?)re");
const QString kMicrotaskPattern = QStringLiteral(
    R"re((?is)(?:window\s*\.\s*)?queueMicrotask\s*\(\s*(?:function\s*\([^)]*\)|\([^)]*\)\s*=>)\s*\{([\s\S]*?)\}\s*\)\s*;?)re");
const QString kTimerPattern = QStringLiteral(
    R"re((?is)(?:window\s*\.\s*)?setTimeout\s*\(\s*(?:function\s*\([^)]*\)|\([^)]*\)\s*=>)\s*\{([\s\S]*?)\}\s*,\s*([0-9]+)\s*\)\s*;?)re");

// The open tag of a script block; its text runs to the first "</script>" after it (ASCII case
// ignored), found by a plain search so that a block of many megabytes is not a backtracking run.
const QString kScriptOpenPattern = QStringLiteral(R"re((?is)<script\b[^>]*>)re");

// The texts of the script blocks in document order: what "(?is)<script\b[^>]*>(.*?)</script>"
// captures in group 1 of each of its matches.
std::vector<QString> ScriptBlockTexts(const QString& AHtml)
{
  std::vector<QString> out;
  const std::shared_ptr<const TFvRegex> open = AcquireCachedRegEx(kScriptOpenPattern);
  TFvRegexMatch m;
  qsizetype from = 0;
  while (from < AHtml.size() && open->Match(QStringView(AHtml), &m, from)) {
    const qsizetype textStart = m.Start + m.Length;
    const qsizetype close = AHtml.indexOf(QLatin1String("</script>"), textStart, Qt::CaseInsensitive);
    if (close < 0) break;
    out.push_back(AHtml.mid(textStart, close - textStart));
    from = close + 9;
  }
  return out;
}

const QString kStatementPattern = QStringLiteral(
    R"re((?is)(?:\b(?:const|let|var)\s+[A-Za-z_$][A-Za-z0-9_$]*\s*=\s*[^;]+;|\b[A-Za-z_$][A-Za-z0-9_$]*\s*\.\s*[^;]+;|\bdelete\s+[A-Za-z_$][A-Za-z0-9_$]*\s*\.\s*[^;]+;))re");

#define FV_DECL R"re((?is)^\s*(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*)re"
#define FV_MEMBER R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*)re"

const QString kDeclQuerySelector = QStringLiteral(FV_DECL R"re(document\.querySelector\(\s*(['"])(.*?)\2\s*\)\s*;$)re");
const QString kDeclGetElementById = QStringLiteral(FV_DECL R"re(document\.getElementById\(\s*(['"])(.*?)\2\s*\)\s*;$)re");
const QString kDeclDocumentPart = QStringLiteral(FV_DECL R"re(document\.(body|head|documentElement)\s*;$)re");
const QString kDeclNavigation = QStringLiteral(
    FV_DECL R"re(([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(parentNode|parentElement|firstChild|lastChild|firstElementChild|lastElementChild|previousSibling|nextSibling|previousElementSibling|nextElementSibling)\s*;$)re");
const QString kDeclChildIndex = QStringLiteral(
    FV_DECL R"re(([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(children|childNodes)\s*(?:\[\s*([0-9]{1,3})\s*\]|\.\s*item\(\s*([0-9]{1,3})\s*\))\s*;$)re");
const QString kDeclQuery = QStringLiteral(
    FV_DECL R"re(([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(closest|querySelector)\(\s*(['"])(.*?)\4\s*\)\s*;$)re");
const QString kDeclCreateElement = QStringLiteral(FV_DECL R"re(document\.createElement\(\s*(['"])(.*?)\2\s*\)\s*;$)re");
const QString kDeclCreateText = QStringLiteral(FV_DECL R"re(document\.createTextNode\(\s*(.*?)\s*\)\s*;$)re");
const QString kDeclCreateFragment = QStringLiteral(FV_DECL R"re(document\.createDocumentFragment\(\s*\)\s*;$)re");
const QString kDeclClone = QStringLiteral(
    FV_DECL R"re(([A-Za-z_$][A-Za-z0-9_$]*)\.cloneNode\(\s*(true|false)?\s*\)\s*;$)re");

const QString kStyleCssText = QStringLiteral(FV_MEMBER R"re(style\s*\.\s*cssText\s*=\s*(.*?)\s*;$)re");
const QString kStyleSetProperty = QStringLiteral(
    FV_MEMBER R"re(style\s*\.\s*setProperty\s*\(\s*(['"])([^'"]+)\2\s*,\s*((?:'[^']*'|"[^"]*"|[A-Za-z_$][A-Za-z0-9_$]*))\s*(?:,\s*['"][^'"]*['"]\s*)?\)\s*;$)re");
const QString kStyleRemoveProperty = QStringLiteral(
    FV_MEMBER R"re(style\s*\.\s*removeProperty\s*\(\s*(['"])([^'"]+)\2\s*\)\s*;$)re");
const QString kStyleAssign = QStringLiteral(FV_MEMBER R"re(style\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(.*?)\s*;$)re");
const QString kDatasetAssign = QStringLiteral(FV_MEMBER R"re(dataset\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(.*?)\s*;$)re");
const QString kDatasetIndexAssign = QStringLiteral(
    FV_MEMBER R"re(dataset\s*\[\s*(['"])([^'"]+)\2\s*\]\s*=\s*(.*?)\s*;$)re");
const QString kDatasetDelete = QStringLiteral(
    R"re((?is)^\s*delete\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*dataset\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;$)re");
const QString kDatasetIndexDelete = QStringLiteral(
    R"re((?is)^\s*delete\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*dataset\s*\[\s*(['"])([^'"]+)\2\s*\]\s*;$)re");
const QString kReflected = QStringLiteral(
    FV_MEMBER R"re((title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|target|download|accept|action|method|enctype|autocomplete|pattern|min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|rowSpan|contentEditable|inputMode|spellcheck|draggable)\s*=\s*(.*?)\s*;$)re");
const QString kBooleanProperty = QStringLiteral(
    FV_MEMBER R"re((hidden|disabled|checked|selected|multiple|required|readOnly|autofocus|open|controls|loop|muted|autoplay)\s*=\s*(.*?)\s*;$)re");
const QString kTextProperty = QStringLiteral(
    FV_MEMBER R"re((className|id|textContent|innerText|data|nodeValue)\s*=\s*(.*?)\s*;$)re");
const QString kSetAttribute = QStringLiteral(FV_MEMBER R"re(setAttribute\(\s*(['"])([^'"]+)\2\s*,\s*(.*?)\s*\)\s*;$)re");
const QString kRemoveAttribute = QStringLiteral(FV_MEMBER R"re(removeAttribute\(\s*(['"])([^'"]+)\2\s*\)\s*;$)re");
const QString kToggleAttribute = QStringLiteral(
    FV_MEMBER R"re(toggleAttribute\(\s*(['"])([^'"]+)\2\s*(?:,\s*(true|false)\s*)?\)\s*;$)re");
const QString kClassList = QStringLiteral(
    FV_MEMBER R"re(classList\s*\.\s*(add|remove|toggle)\(\s*(['"])([^'"\s]+)\3\s*(?:,\s*(true|false)\s*)?\)\s*;$)re");
const QString kClassListReplace = QStringLiteral(
    FV_MEMBER R"re(classList\s*\.\s*replace\(\s*(['"])([^'"\s]+)\2\s*,\s*(['"])([^'"\s]+)\4\s*\)\s*;$)re");
const QString kInsertBefore = QStringLiteral(
    FV_MEMBER R"re(insertBefore\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*|null)\s*\)\s*;$)re");
const QString kTreeCall = QStringLiteral(
    FV_MEMBER R"re((appendChild|removeChild|append|prepend|before|after|replaceWith|replaceChildren)\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\)\s*;$)re");
const QString kTextCall = QStringLiteral(FV_MEMBER R"re((replaceChildren|append|prepend)\(\s*(.*?)\s*\)\s*;$)re");
const QString kRemove = QStringLiteral(FV_MEMBER R"re(remove\(\s*\)\s*;$)re");

#undef FV_DECL
#undef FV_MEMBER

QString AsciiLower(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

bool SameAscii(const QString& A, QStringView B) { return A.compare(B, Qt::CaseInsensitive) == 0 && A.size() == B.size(); }

// Whether a toggle statement forces, and to what; the tests are case-sensitive on purpose.
void ForceOf(const QString& AStatement, bool& AGiven, bool& AValue)
{
  AGiven = CachedRegExIsMatch(AStatement, QStringLiteral(R"re(,\s*(?:true|false)\s*\))re"));
  AValue = CachedRegExIsMatch(AStatement, QStringLiteral(R"re(,\s*true\s*\))re"));
}

// The state of one statement-applier call: its mutation run and its element variables.
class TStatementApplier {
public:
  TStatementApplier(THtmlNode* ARoot, float AViewportWidth) : FRun(ARoot), FWidth(AViewportWidth) {}

  // AStart: 0-based start of the statement in the script; APrefix the script through its first character.
  void Apply(const QString& AStatement, qsizetype AStart, const QString& APrefix, int& AMutations);
  // The run's detached nodes go to AKeep when given (else they die with the applier).
  void HandOver(TDetachedNodeList* AKeep)
  {
    if (!AKeep) return;
    for (auto& node : FRun.DetachedNodes) AKeep->push_back(std::move(node));
    FRun.DetachedNodes.clear();
  }

private:
  struct TBinding {
    THtmlNode* Node = nullptr;
    qsizetype VisibleFrom = 0;  // 0-based index just past the declaring statement
  };

  bool ResolveString(const QString& AExpression, QString& AValue) const
  {
    return TryResolveScriptStringValue(*FPrefix, ScriptTrim(AExpression), AValue);
  }
  bool ResolveBoolean(const QString& AExpression, bool& AValue) const
  {
    return EvaluateScriptBooleanCondition(*FPrefix, ScriptTrim(AExpression), FWidth, AValue);
  }
  void Bind(const QString& AName, THtmlNode* ANode, bool ACreated)
  {
    if (!AName.isEmpty() && ANode && !FVariables.contains(AName) && FVariables.size() < kScriptElementVariableLimit) {
      FVariables.insert(AName, TBinding{ANode, FStatementEnd});
      return;
    }
    if (ANode && ACreated) DetachScriptNode(FRun, ANode);  // refused: destroyed at once
  }
  THtmlNode* Lookup(const QString& AName) const
  {
    const auto it = FVariables.constFind(AName);
    return it != FVariables.constEnd() && it->VisibleFrom <= FStatementStart ? it->Node : nullptr;
  }
  bool Counted(bool AChanged, THtmlNode* ATarget) const { return AChanged && IsConnectedNode(FRun, ATarget); }

  bool ApplyDeclaration(const QString& S);
  bool ApplyMember(const QString& S, int& AMutations);

  TSimpleDomMutationRun FRun;
  float FWidth = 0;
  QHash<QString, TBinding> FVariables;
  const QString* FPrefix = nullptr;
  qsizetype FStatementStart = 0;
  qsizetype FStatementEnd = 0;
};

void TStatementApplier::Apply(const QString& AStatement, qsizetype AStart, const QString& APrefix, int& AMutations)
{
  FPrefix = &APrefix;
  FStatementStart = AStart;
  FStatementEnd = AStart + AStatement.size();
  if (!ApplyDeclaration(AStatement)) ApplyMember(AStatement, AMutations);
  FPrefix = nullptr;
}

bool TStatementApplier::ApplyDeclaration(const QString& S)
{
  THtmlNode* root = FRun.Root;
  TFvRegexMatch m = CachedRegExMatch(S, kDeclQuerySelector);
  if (m.Start >= 0) {
    const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(root, m.Captured(3));
    Bind(m.Captured(1), nodes.empty() ? nullptr : nodes.front(), false);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclGetElementById)).Start >= 0) {
    Bind(m.Captured(1), FindElementById(root, m.Captured(3)), false);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclDocumentPart)).Start >= 0) {
    const QString part = m.Captured(2);
    const QString selector = SameAscii(part, u"documentElement") ? QStringLiteral("html") : part;
    const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(root, selector);
    Bind(m.Captured(1), nodes.empty() ? nullptr : nodes.front(), false);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclNavigation)).Start >= 0) {
    THtmlNode* found = nullptr;
    if (THtmlNode* source = Lookup(m.Captured(2)); source && NavigateNodeProperty(source, m.Captured(3), found))
      Bind(m.Captured(1), found, false);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclChildIndex)).Start >= 0) {
    const QString digits = m.Captured(4).isEmpty() ? m.Captured(5) : m.Captured(4);
    bool ok = false;
    const int index = digits.toInt(&ok);
    THtmlNode* found = nullptr;
    THtmlNode* source = Lookup(m.Captured(2));
    if (ok && index < 256 && source && NavigateChildProperty(source, m.Captured(3), index, found))
      Bind(m.Captured(1), found, false);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclQuery)).Start >= 0) {
    if (THtmlNode* source = Lookup(m.Captured(2))) {
      THtmlNode* found = SameAscii(m.Captured(3), u"closest") ? ClosestElement(source, m.Captured(5))
                                                                : QuerySelectorNode(source, m.Captured(5));
      Bind(m.Captured(1), found, false);
    }
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclCreateElement)).Start >= 0) {
    const QString tag = ScriptTrim(m.Captured(3));
    if (FRun.CreatedNodeCount < kScriptCreatedNodeLimit && IsCreatableTagName(tag))
      Bind(m.Captured(1), CreateScriptElement(FRun, AsciiLower(tag)), true);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclCreateText)).Start >= 0) {
    QString text;
    if (FRun.CreatedNodeCount < kScriptCreatedNodeLimit && ResolveString(m.Captured(2), text))
      Bind(m.Captured(1), CreateScriptTextNode(FRun, text), true);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclCreateFragment)).Start >= 0) {
    if (FRun.CreatedNodeCount < kScriptCreatedNodeLimit) Bind(m.Captured(1), CreateScriptFragment(FRun), true);
    return true;
  }
  if ((m = CachedRegExMatch(S, kDeclClone)).Start >= 0) {
    if (THtmlNode* source = Lookup(m.Captured(2))) {
      const bool deep = CachedRegExIsMatch(S, QStringLiteral(R"re(\.cloneNode\(\s*true\s*\))re"));
      Bind(m.Captured(1), CloneScriptNode(FRun, source, deep), true);
    }
    return true;
  }
  return false;
}

bool TStatementApplier::ApplyMember(const QString& S, int& AMutations)
{
  QString value;
  bool flag = false;
  TFvRegexMatch m;
  // The forms that change one node's fields: matched, the target looked up, the change counted
  // when it reached the document.
  const auto field = [&](const QString& APattern, auto&& AAction) {
    m = CachedRegExMatch(S, APattern);
    if (m.Start < 0) return false;
    if (THtmlNode* target = Lookup(m.Captured(1)))
      if (Counted(AAction(target), target)) ++AMutations;
    return true;
  };

  if (field(kStyleCssText, [&](THtmlNode* T) { return ResolveString(m.Captured(2), value) && SetStyleCssText(T, value); }))
    return true;
  if (field(kStyleSetProperty, [&](THtmlNode* T) {
        return ResolveString(m.Captured(4), value) && SetStyleProperty(T, m.Captured(3), value, SetPropertyPriorityArgument(S));
      }))
    return true;
  if (field(kStyleRemoveProperty, [&](THtmlNode* T) { return RemoveStyleProperty(T, m.Captured(3)); })) return true;
  // style.cssText = … is form 11's; a cssText that reaches here (it did not resolve) does nothing.
  if (field(kStyleAssign, [&](THtmlNode* T) {
        return !SameAscii(m.Captured(2), u"cssText") && ResolveString(m.Captured(3), value) &&
               SetStyleProperty(T, m.Captured(2), value, QString());
      }))
    return true;
  if (field(kDatasetAssign, [&](THtmlNode* T) { return ResolveString(m.Captured(3), value) && SetDatasetValue(T, m.Captured(2), value); }))
    return true;
  if (field(kDatasetIndexAssign,
            [&](THtmlNode* T) { return ResolveString(m.Captured(4), value) && SetDatasetValue(T, m.Captured(3), value); }))
    return true;
  if (field(kDatasetDelete, [&](THtmlNode* T) { return DeleteDatasetValue(T, m.Captured(2)); })) return true;
  if (field(kDatasetIndexDelete, [&](THtmlNode* T) { return DeleteDatasetValue(T, m.Captured(3)); })) return true;
  if (field(kReflected, [&](THtmlNode* T) {
        QString attribute;
        return ReflectedPropertyAttribute(m.Captured(2), attribute) && ResolveString(m.Captured(3), value) &&
               SetNodeAttribute(T, attribute, value);
      }))
    return true;
  if (field(kBooleanProperty, [&](THtmlNode* T) {
        QString attribute;
        return BooleanPropertyAttribute(m.Captured(2), attribute) && ResolveBoolean(m.Captured(3), flag) &&
               ToggleNodeAttribute(T, attribute, true, flag);
      }))
    return true;
  if (field(kTextProperty, [&](THtmlNode* T) {
        if (!ResolveString(m.Captured(3), value)) return false;
        const QString property = m.Captured(2);
        if (SameAscii(property, u"className")) return SetNodeAttribute(T, QStringLiteral("class"), value);
        if (SameAscii(property, u"id")) return SetNodeAttribute(T, QStringLiteral("id"), value);
        return SetScriptTextContent(FRun, T, value) > 0;
      }))
    return true;
  if (field(kSetAttribute, [&](THtmlNode* T) { return ResolveString(m.Captured(4), value) && SetNodeAttribute(T, m.Captured(3), value); }))
    return true;
  if (field(kRemoveAttribute, [&](THtmlNode* T) { return RemoveNodeAttribute(T, m.Captured(3)); })) return true;
  if (field(kToggleAttribute, [&](THtmlNode* T) {
        bool given = false, forced = false;
        ForceOf(S, given, forced);
        return ToggleNodeAttribute(T, m.Captured(3), given, forced);
      }))
    return true;
  if (field(kClassList, [&](THtmlNode* T) {
        bool given = false, forced = false;
        ForceOf(S, given, forced);
        return ApplyClassListOperation(T, AsciiLower(m.Captured(2)), m.Captured(4), QString(), given, forced);
      }))
    return true;
  if (field(kClassListReplace, [&](THtmlNode* T) {
        return ApplyClassListOperation(T, QStringLiteral("replace"), m.Captured(3), m.Captured(5), false, false);
      }))
    return true;

  // The tree forms count what their primitive returns.
  if ((m = CachedRegExMatch(S, kInsertBefore)).Start >= 0) {
    THtmlNode* target = Lookup(m.Captured(1));
    THtmlNode* node = Lookup(m.Captured(2));
    const QString referenceName = m.Captured(3);
    const bool none = SameAscii(referenceName, u"null");
    THtmlNode* reference = none ? nullptr : Lookup(referenceName);
    if (target && node && (none || reference)) AMutations += InsertScriptNodeBefore(FRun, target, node, reference);
    return true;
  }
  if ((m = CachedRegExMatch(S, kTreeCall)).Start >= 0) {
    THtmlNode* target = Lookup(m.Captured(1));
    THtmlNode* node = Lookup(m.Captured(3));
    if (target && node) {
      const QString method = AsciiLower(m.Captured(2));
      if (method == u"appendchild" || method == u"append") AMutations += AppendScriptNode(FRun, target, node, false);
      else if (method == u"prepend") AMutations += AppendScriptNode(FRun, target, node, true);
      else if (method == u"removechild") AMutations += RemoveScriptChild(FRun, target, node);
      else if (method == u"before") AMutations += InsertScriptNodeBeside(FRun, target, node, false);
      else if (method == u"after") AMutations += InsertScriptNodeBeside(FRun, target, node, true);
      else if (method == u"replacewith") AMutations += ReplaceScriptNodeWith(FRun, target, node);
      else AMutations += ReplaceChildrenWithNode(FRun, target, node);
      return true;
    }
    // Not two visible variables: perhaps a text argument (a string variable).
  }
  if ((m = CachedRegExMatch(S, kTextCall)).Start >= 0) {
    THtmlNode* target = Lookup(m.Captured(1));
    if (!target) return true;
    const QString method = AsciiLower(m.Captured(2));
    const QString argument = ScriptTrim(m.Captured(3));
    if (argument.isEmpty()) {
      if (method == u"replacechildren") AMutations += ClearScriptChildren(FRun, target);
      return true;
    }
    if (!ResolveString(argument, value)) return true;
    int changed = 0;
    if (method == u"replacechildren") changed = SetScriptTextContent(FRun, target, value);
    else changed = InsertScriptTextChild(FRun, target, value, method == u"prepend");
    if (Counted(changed > 0, target)) ++AMutations;
    return true;
  }
  if ((m = CachedRegExMatch(S, kRemove)).Start >= 0) {
    if (THtmlNode* target = Lookup(m.Captured(1))) AMutations += RemoveScriptNode(FRun, target);
    return true;
  }
  return false;
}

void AddTasks(const QString& AText, const QString& APattern, TSimpleScriptTaskKind AKind, int ABodyGroup,
              std::vector<TSimpleScriptTask>& ATasks, int& ASequence, std::vector<std::pair<qsizetype, qsizetype>>& ARanges)
{
  for (const TFvRegexMatch& m : CachedRegExMatches(AText, APattern)) {
    TSimpleScriptTask task;
    task.BodyText = m.Captured(ABodyGroup);
    task.Kind = AKind;
    task.Sequence = ASequence++;
    if (AKind == sstTimer) {
      bool ok = false;
      const int delay = m.Captured(2).toInt(&ok);
      if (ok) task.DueTimeMs = std::max(0, delay);
    }
    ATasks.push_back(std::move(task));
    ARanges.emplace_back(m.Start, m.Length);
  }
}

}  // namespace

QString MaskQuotedSemicolons(const QString& AText)
{
  QString out = AText;
  QChar quote;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c == u'\\') {
      ++i;  // the next character is ordinary
      if (i < out.size() && !quote.isNull() && out[i] == u';') out[i] = kMaskedSemicolon;
      continue;
    }
    if (quote.isNull()) {
      if (c == u'\'' || c == u'"') quote = c;
    } else if (c == quote) {
      quote = QChar();
    } else if (c == u';') {
      out[i] = kMaskedSemicolon;
    }
  }
  return out;
}

QString ExtractSimpleStartupTasks(const QString& AText, std::vector<TSimpleScriptTask>& ATasks, int& ASequence)
{
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
  AddTasks(AText, kDomContentLoadedPattern, sstDomContentLoaded, 2, ATasks, ASequence, ranges);
  AddTasks(AText, kMicrotaskPattern, sstMicrotask, 1, ATasks, ASequence, ranges);
  AddTasks(AText, kTimerPattern, sstTimer, 1, ATasks, ASequence, ranges);
  if (ranges.empty()) return AText;
  std::vector<bool> cut(size_t(AText.size()), false);
  for (const auto& [start, length] : ranges)
    std::fill(cut.begin() + start, cut.begin() + start + length, true);
  QString rest;
  rest.reserve(AText.size());
  for (qsizetype i = 0; i < AText.size(); ++i)
    if (!cut[size_t(i)]) rest += AText[i];
  return rest;
}

void ApplyScriptVariableStatements(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                                   TDetachedNodeList* AKeep)
{
  if (!ARoot || AText.size() > kScriptStatementTextLimit || ScriptTrim(AText).isEmpty()) return;
  const QString masked = MaskQuotedSemicolons(AText);
  const std::vector<TFvRegexMatch> statements = CachedRegExMatches(masked, kStatementPattern);
  if (statements.size() > size_t(kScriptStatementLimit)) return;
  // The applier owns the run: created and removed nodes live until it goes out of scope here.
  TStatementApplier applier(ARoot, AViewportWidth);
  for (const TFvRegexMatch& m : statements) {
    QString statement = masked.mid(m.Start, m.Length);
    statement.replace(kMaskedSemicolon, u';');
    const QString prefix = AText.left(m.Start + 1);
    applier.Apply(statement, m.Start, prefix, AMutations);
  }
  applier.HandOver(AKeep);
}

void ApplyStaticScriptText(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                           TDetachedNodeList* AKeep)
{
  if (!ARoot || ScriptTrim(AText).isEmpty()) return;
  ApplyScriptVariableStatements(ARoot, AText, AViewportWidth, AMutations, AKeep);
  ApplyQuerySelectorChains(ARoot, AText, AViewportWidth, AMutations, AKeep);
  ApplyGetElementByIdChains(ARoot, AText, AViewportWidth, AMutations, AKeep);
}

bool ApplyInternalJavaScriptRuntime(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                    QString& AOutputHtml, QString& ADiagnostic)
{
  AOutputHtml = AHtml;
  ADiagnostic.clear();
  const std::vector<QString> blocks = ScriptBlockTexts(AHtml);
  if (blocks.empty()) {
    ADiagnostic = QStringLiteral("Internal JS runtime found no script blocks");
    return false;
  }
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(AHtml);
  THtmlNode* root = doc->Root();
  // Every node a statement or chain takes out of the tree lives until the pass ends, after the
  // document (declared later, destroyed first) no longer points at it.
  TDetachedNodeList keep;
  const float width = AOptions.ViewportWidth;
  int mutations = 0, tasksRun = 0, sequence = 0;
  std::vector<TSimpleScriptTask> tasks;
  for (const QString& block : blocks) {
    const QString rest = ExtractSimpleStartupTasks(block, tasks, sequence);
    ApplyStaticScriptText(root, rest, width, mutations, &keep);
    // Microtask checkpoint: this block's (and earlier) microtasks before the next block.
    for (TSimpleScriptTask& task : tasks) {
      if (task.Kind != sstMicrotask || task.DueTimeMs != 0) continue;
      ApplyStaticScriptText(root, task.BodyText, width, mutations, &keep);
      task.DueTimeMs = -1;
      ++tasksRun;
    }
  }
  for (const TSimpleScriptTask& task : tasks) {
    if (task.Kind != sstDomContentLoaded) continue;
    ApplyStaticScriptText(root, task.BodyText, width, mutations, &keep);
    ++tasksRun;
  }
  std::stable_sort(tasks.begin(), tasks.end(), [](const TSimpleScriptTask& A, const TSimpleScriptTask& B) {
    return A.DueTimeMs != B.DueTimeMs ? A.DueTimeMs < B.DueTimeMs : A.Sequence < B.Sequence;
  });
  const int horizon = std::max(0, AOptions.JavaScriptDelayMs);
  for (const TSimpleScriptTask& task : tasks) {
    if (task.Kind != sstTimer || task.DueTimeMs > horizon) continue;
    ApplyStaticScriptText(root, task.BodyText, width, mutations, &keep);
    ++tasksRun;
  }
  if (mutations <= 0) {
    ADiagnostic = QStringLiteral("Internal JS runtime found no supported DOM mutations");
    return false;
  }
  doc->MarkModified();
  AOutputHtml = doc->ToHtml();
  ADiagnostic = QStringLiteral("Internal JS runtime applied %1 mutation(s), %2 startup task(s)").arg(mutations).arg(tasksRun);
  return true;
}

void InstallHtmlViewerScriptRuntime()
{
  SetHtmlViewerScriptRuntime(&ApplyInternalJavaScriptRuntime);
}
