/*
 * Applies simple DOM statements found in script text to the node tree by matching them with
 * regexes; no script is run. The two public chain functions find document.querySelectorAll,
 * querySelector and getElementById calls, look up the nodes and, for most forms, hand the
 * statement text to ApplyNodeActions, which matches it again for a given variable name. Each kind
 * of statement has its own pass, so changes happen in the order of the passes and not in that of
 * the text. AMutations grows by one per node changed, and literals or declared names are resolved
 * through a TScriptDeclarationIndex of the whole text.
 */
#include "html/binding/FvHtml.ScriptChains.h"

#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.RegexPool.h"

namespace {

// Has one closing parenthesis too many on purpose: the caller's pattern opens the group that
// captures the whole statement, semicolon included. The property names must agree with the two
// lists in ApplyNodeStyleActions, since a name missing here never gets there from a one-line
// chain.
const QString kActionAlternatives = QStringLiteral(
    "(?:style\\s*\\.\\s*(?:cssText\\s*=\\s*[^;]+|setProperty\\s*\\([^;]*\\)|removeProperty\\s*\\([^;]*\\)|"
    "[A-Za-z_$][A-Za-z0-9_$]*\\s*=\\s*[^;]+)|dataset\\s*(?:\\.\\s*[A-Za-z_$][A-Za-z0-9_$]*|\\[\\s*['\"][^'\"]+['\"]\\s*\\])"
    "\\s*=\\s*[^;]+|(?:title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|target|download|accept|action|"
    "method|enctype|autocomplete|pattern|min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|rowSpan|"
    "contentEditable|inputMode|spellcheck|draggable|hidden|disabled|checked|selected|multiple|required|readOnly|"
    "autofocus|open|controls|loop|muted|autoplay)\\s*=\\s*[^;]+)\\s*;)");

// The prefix adds no capture groups, so numbering in ARest starts at 1. It also makes the match
// ignore case, which is why captured method names are lowered before they are compared. The word
// boundary keeps a variable "el" from matching inside "model".
QString NodePattern(const QString& AVariable, const QString& ARest, bool ADelete = false)
{
  return (ADelete ? QStringLiteral("(?is)\\bdelete\\s+") : QStringLiteral("(?is)\\b")) + ScriptRegexEscape(AVariable) + ARest;
}

std::vector<TFvRegexMatch> Matches(const QString& AText, const QString& APattern)
{
  return CachedRegExMatches(AText, APattern);
}

// The force of a toggle call, read from its whole text; case matters here.
void ForceOf(const QString& AMatchText, bool& AGiven, bool& AValue)
{
  AGiven = CachedRegExIsMatch(AMatchText, QStringLiteral(",\\s*(?:true|false)\\s*\\)"));
  AValue = CachedRegExIsMatch(AMatchText, QStringLiteral(",\\s*true\\s*\\)"));
}

template <class F>
void ForEachNode(const std::vector<THtmlNode*>& ANodes, int& AMutations, F&& AApply)
{
  // Counts nodes that report a change, not statements: one statement over five nodes adds up to
  // five.
  for (THtmlNode* node : ANodes)
    if (AApply(node)) ++AMutations;
}

QString LowerAscii(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

// Takes the method name as captured, in any case. Whatever is neither replaceChildren nor prepend
// is handled as append, so the calling patterns must admit only those three names.
void ApplyTextChildren(const QString& AKind, const QString& AValue, const std::vector<THtmlNode*>& ANodes,
                       int& AMutations, TDetachedNodeList& AKeep)
{
  const QString kind = LowerAscii(AKind);
  ForEachNode(ANodes, AMutations, [&](THtmlNode* N) {
    if (kind == u"replacechildren") return ReplaceElementText(N, AValue, &AKeep);
    return InsertElementText(N, AValue, kind == u"prepend");
  });
}

}  // namespace

// Returns the block chosen by the first if in ABody, without the statements around it. The form
// with else is tried first, since the plain pattern would match it too and lose the else block. A
// false condition without else gives an empty string, which callers take as nothing to do. With no
// if, or a condition that cannot be evaluated, the whole body comes back.
QString SelectConditionalBranch(const TScriptDeclarationIndex& AContext, const QString& ABody, float AViewportWidth)
{
  TFvRegexMatch m = CachedRegExMatch(
      ABody, QStringLiteral("(?is)if\\s*\\(\\s*([^)]+?)\\s*\\)\\s*\\{([\\s\\S]*?)\\}\\s*else\\s*\\{([\\s\\S]*?)\\}"));
  bool value = false;
  // Group 1 is the condition, group 2 the block for true and group 3 the block for false.
  if (m.Start >= 0 && EvaluateScriptBooleanCondition(AContext, m.Captured(1), AViewportWidth, value))
    return m.Captured(value ? 2 : 3);
  m = CachedRegExMatch(ABody, QStringLiteral("(?is)if\\s*\\(\\s*([^)]+?)\\s*\\)\\s*\\{([\\s\\S]*?)\\}"));
  if (m.Start >= 0 && EvaluateScriptBooleanCondition(AContext, m.Captured(1), AViewportWidth, value))
    return value ? m.Captured(2) : QString();
  return ABody;
}

void ApplyNodeClassListActions(const QString& AVariable, const QString& ABody, const std::vector<THtmlNode*>& ANodes,
                               int& AMutations)
{
  // Group 1 is the method, group 2 the quote that \2 must find again, group 3 a single class name
  // without spaces.
  for (const TFvRegexMatch& m :
       Matches(ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*classList\\s*\\.\\s*(add|remove|toggle)\\s*\\(\\s*"
                                                            "(['\"])([^'\"\\s]+)\\2\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;")))) {
    bool given = false, forced = false;
    ForceOf(m.Captured(0), given, forced);
    const QString operation = LowerAscii(m.Captured(1));
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) {
      return ApplyClassListOperation(N, operation, m.Captured(3), QString(), given, forced);
    });
  }
  // Runs after all add, remove and toggle calls of the body, wherever the replace stands in the
  // text.
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*classList\\s*\\.\\s*replace\\s*\\(\\s*"
                                                        "(['\"])([^'\"\\s]+)\\1\\s*,\\s*(['\"])([^'\"\\s]+)\\3\\s*\\)\\s*;"))))
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) {
      return ApplyClassListOperation(N, QStringLiteral("replace"), m.Captured(2), m.Captured(4), false, false);
    });
}

// One pass per form of assignment: style first, then dataset, then reflected properties. A
// statement whose value cannot be resolved is skipped and leaves the nodes as they are. The
// variable value is shared by the passes but is read only after a successful resolve.
void ApplyNodeStyleActions(const TScriptDeclarationIndex& AContext, const QString& AVariable, const QString& ABody,
                           float AViewportWidth, const std::vector<THtmlNode*>& ANodes, int& AMutations)
{
  QString value;
  for (const TFvRegexMatch& m :
       Matches(ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*style\\s*\\.\\s*cssText\\s*=\\s*([^;]+?)\\s*;"))))
    if (TryResolveScriptStringValue(AContext, m.Captured(1), value))
      ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetStyleCssText(N, value); });
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*style\\s*\\.\\s*setProperty\\s*\\(\\s*(['\"])([^'\"]+)\\1\\s*,\\s*"
                                                        "((?:'[^']*'|\"[^\"]*\"|[A-Za-z_$][A-Za-z0-9_$]*))\\s*"
                                                        "(?:,\\s*['\"][^'\"]*['\"]\\s*)?\\)\\s*;")))) {
    if (!TryResolveScriptStringValue(AContext, m.Captured(3), value)) continue;
    // The third argument has no capture group of its own, so the priority is taken from the text
    // of the whole call.
    const QString priority = SetPropertyPriorityArgument(m.Captured(0));
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetStyleProperty(N, m.Captured(2), value, priority); });
  }
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*style\\s*\\.\\s*removeProperty\\s*\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)\\s*;"))))
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return RemoveStyleProperty(N, m.Captured(2)); });
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*style\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*([^;]+?)\\s*;")))) {
    // This pattern also matches cssText, which the first pass has applied already; taking it here
    // would set it as an ordinary property.
    if (m.Captured(1).compare(QLatin1String("cssText"), Qt::CaseInsensitive) == 0) continue;
    if (!TryResolveScriptStringValue(AContext, m.Captured(2), value)) continue;
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetStyleProperty(N, m.Captured(1), value, QString()); });
  }
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*dataset\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*([^;]+?)\\s*;"))))
    if (TryResolveScriptStringValue(AContext, m.Captured(2), value))
      ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetDatasetValue(N, m.Captured(1), value); });
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*dataset\\s*\\[\\s*(['\"])([^'\"]+)\\1\\s*\\]\\s*=\\s*([^;]+?)\\s*;"))))
    if (TryResolveScriptStringValue(AContext, m.Captured(3), value))
      ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetDatasetValue(N, m.Captured(2), value); });
  // Deletes run after both kinds of dataset assignment, so a key that is set and deleted in the
  // same body ends up deleted.
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*dataset\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*;"), true)))
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return DeleteDatasetValue(N, m.Captured(1)); });
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*dataset\\s*\\[\\s*(['\"])([^'\"]+)\\1\\s*\\]\\s*;"), true)))
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return DeleteDatasetValue(N, m.Captured(2)); });
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral(
                                             "\\s*\\.\\s*(title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|"
                                             "target|download|accept|action|method|enctype|autocomplete|pattern|"
                                             "min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|"
                                             "rowSpan|contentEditable|inputMode|spellcheck|draggable)\\s*=\\s*([^;]+?)\\s*;")))) {
    QString attribute;
    // Property and attribute names can differ, as htmlFor and "for" do in the DOM, so the name is
    // mapped before the value is resolved.
    if (!ReflectedPropertyAttribute(m.Captured(1), attribute) || !TryResolveScriptStringValue(AContext, m.Captured(2), value))
      continue;
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetNodeAttribute(N, attribute, value); });
  }
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral(
                                             "\\s*\\.\\s*(hidden|disabled|checked|selected|multiple|required|readOnly|"
                                             "autofocus|open|controls|loop|muted|autoplay)\\s*=\\s*([^;]+?)\\s*;")))) {
    QString attribute;
    bool flag = false;
    if (!BooleanPropertyAttribute(m.Captured(1), attribute) ||
        !EvaluateScriptBooleanCondition(AContext, m.Captured(2), AViewportWidth, flag))
      continue;
    // Passing true for the force makes this a set and not a flip: the flag alone decides whether
    // the attribute is present, whatever it was before.
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return ToggleNodeAttribute(N, attribute, true, flag); });
  }
}

void ApplyNodeActions(const TScriptDeclarationIndex& AContext, const QString& AVariable, const QString& ABody, float AViewportWidth,
                      const std::vector<THtmlNode*>& ANodes, int& AMutations, TDetachedNodeList& AKeep)
{
  // An empty name would leave a pattern that starts at the dot and so matches members of any
  // variable.
  if (ANodes.empty() || AVariable.isEmpty()) return;
  for (const TFvRegexMatch& m :
       Matches(ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*removeAttribute\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)\\s*;"))))
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return RemoveNodeAttribute(N, m.Captured(2)); });
  // Runs after removeAttribute, so an attribute both removed and set in one body ends up set. The
  // value must be a quoted literal and is used as written, without a lookup in the index.
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*setAttribute\\(\\s*(['\"])([^'\"]+)\\1\\s*,\\s*(['\"])(.*?)\\3\\s*\\)\\s*;"))))
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return SetNodeAttribute(N, m.Captured(2), m.Captured(4)); });
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*toggleAttribute\\(\\s*(['\"])([^'\"]+)\\1\\s*"
                                                        "(?:,\\s*(true|false)\\s*)?\\)\\s*;")))) {
    bool given = false, forced = false;
    ForceOf(m.Captured(0), given, forced);
    ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return ToggleNodeAttribute(N, m.Captured(2), given, forced); });
  }
  QString value;
  for (const TFvRegexMatch& m :
       Matches(ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*(?:textContent|innerText)\\s*=\\s*([^;]+?)\\s*;"))))
    if (TryResolveScriptStringValue(AContext, m.Captured(1), value))
      ForEachNode(ANodes, AMutations, [&](THtmlNode* N) { return ReplaceElementText(N, value, &AKeep); });
  // The argument may be a literal or a name, and is resolved once for all nodes. AKeep goes along
  // because replacing children detaches the old ones.
  for (const TFvRegexMatch& m : Matches(
           ABody, NodePattern(AVariable, QStringLiteral("\\s*\\.\\s*(replaceChildren|append|prepend)\\s*\\(\\s*([^;]*?)\\s*\\)\\s*;"))))
    if (TryResolveScriptStringValue(AContext, m.Captured(2), value)) ApplyTextChildren(m.Captured(1), value, ANodes, AMutations, AKeep);
  ApplyNodeClassListActions(AVariable, ABody, ANodes, AMutations);
  ApplyNodeStyleActions(AContext, AVariable, ABody, AViewportWidth, ANodes, AMutations);
}

void ApplyQuerySelectorChains(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                              TDetachedNodeList* AKeep)
{
  if (!ARoot) return;
  TDetachedNodeList localKeep;
  // A caller that passes its own list decides how long its entries live; the local list ends with
  // this call.
  TDetachedNodeList& keep = AKeep ? *AKeep : localKeep;
  // Built from the whole text and not from a single body, so a name declared outside a callback
  // still resolves inside it.
  const TScriptDeclarationIndex context(AText);
  // Group 2 is the selector, group 3 the callback's parameter name and group 4 its body. The body
  // ends at the first brace that is followed by a closing parenthesis, which lets it contain the
  // braces of an if block.
  for (const TFvRegexMatch& m : Matches(
           AText, QStringLiteral("(?is)document\\.querySelectorAll\\(\\s*(['\"])((?:(?!\\1).)*?)\\1\\s*\\)\\s*\\.forEach\\s*\\(\\s*function\\s*"
                                 "\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*\\{([\\s\\S]*?)\\}\\s*\\)\\s*;?"))) {
    const QString selector = ScriptTrim(m.Captured(2));
    // The branch is chosen once per loop, before any node is looked up, so all nodes get the same
    // statements.
    const QString body = SelectConditionalBranch(context, m.Captured(4), AViewportWidth);
    if (selector.isEmpty() || ScriptTrim(body).isEmpty()) continue;
    const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(ARoot, selector);
    if (!nodes.empty()) ApplyNodeActions(context, m.Captured(3), body, AViewportWidth, nodes, AMutations, keep);
  }
  // The selector ends at its closing quote, as the string literal does: a lazy ".*?" there would
  // reach across later statements (and scan the rest of the text from every start).
  const QString single = QStringLiteral("(?is)document\\.querySelector\\(\\s*(['\"])((?:(?!\\1).)*?)\\1\\s*\\)\\s*\\.\\s*(");
  // Closes the group that single leaves open; group 3 is then the whole action with its semicolon.
  const QString pass2 = single + QStringLiteral(
                                     "(?:(?:removeAttribute|setAttribute|toggleAttribute|replaceChildren|append|prepend)\\s*\\([^;]*\\)|"
                                     "classList\\s*\\.\\s*(?:add|remove|toggle|replace)\\s*\\([^;]*\\)|"
                                     "(?:textContent|innerText)\\s*=\\s*[^;]+)\\s*;)");
  // Methods, text and classes go first, then style, dataset and properties. No action appears in
  // both patterns, so none is applied twice.
  for (const QString& pattern : {pass2, single + kActionAlternatives})
    for (const TFvRegexMatch& m : Matches(AText, pattern)) {
      const QString selector = ScriptTrim(m.Captured(2));
      if (selector.isEmpty()) continue;
      const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(ARoot, selector);
      if (nodes.empty()) continue;
      // The action is rewritten as a statement on a made-up variable:
      // "document.querySelector('p').title = 'x';" becomes "node.title = 'x';". ApplyNodeActions
      // can then treat it like a callback body. Only the first node found is passed, as
      // querySelector returns one element.
      ApplyNodeActions(context, QStringLiteral("node"), QStringLiteral("node.") + m.Captured(3), AViewportWidth,
                       {nodes.front()}, AMutations, keep);
    }
}

void ApplyGetElementByIdChains(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                               TDetachedNodeList* AKeep)
{
  if (!ARoot) return;
  TDetachedNodeList localKeep;
  TDetachedNodeList& keep = AKeep ? *AKeep : localKeep;
  // Here the id is group 1, so later groups start at 2. In the variant below the opening quote is
  // group 1 and the id group 2, which shifts the rest by one. Changing a prefix means renumbering
  // both the back references and the Captured calls that go with it.
  const QString byId = QStringLiteral("(?is)document\\.getElementById\\(\\s*['\"]([^'\"]+)['\"]\\s*\\)\\s*\\.\\s*");
  const QString byIdSameQuote = QStringLiteral("(?is)document\\.getElementById\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)\\s*\\.\\s*");
  const TScriptDeclarationIndex context(AText);
  // Does the counting ForEachNode does elsewhere, for calls that change a single element.
  auto count = [&](bool AChanged) {
    if (AChanged) ++AMutations;
  };
  QString value;
  for (const TFvRegexMatch& m : Matches(AText, byId + QStringLiteral("(?:textContent|innerText)\\s*=\\s*([^;]+?)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(1)))
      if (TryResolveScriptStringValue(context, m.Captured(2), value)) count(ReplaceElementText(e, value, &keep));
  // Unlike in ApplyNodeActions, this pass comes before removeAttribute, so an attribute both set
  // and removed through the id ends up removed.
  for (const TFvRegexMatch& m :
       Matches(AText, byId + QStringLiteral("setAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*,\\s*(['\"])(.*?)\\4\\s*\\)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(1))) count(SetNodeAttribute(e, m.Captured(3), m.Captured(5)));
  for (const TFvRegexMatch& m : Matches(AText, byId + QStringLiteral("removeAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*\\)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(1))) count(RemoveNodeAttribute(e, m.Captured(3)));
  for (const TFvRegexMatch& m : Matches(
           AText, byId + QStringLiteral("toggleAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(1))) {
      bool given = false, forced = false;
      ForceOf(m.Captured(0), given, forced);
      count(ToggleNodeAttribute(e, m.Captured(3), given, forced));
    }
  // Not wrapped in count, since ApplyTextChildren adds to AMutations itself.
  for (const TFvRegexMatch& m :
       Matches(AText, byId + QStringLiteral("(replaceChildren|append|prepend)\\s*\\(\\s*([^;]*?)\\s*\\)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(1)))
      if (TryResolveScriptStringValue(context, m.Captured(3), value)) ApplyTextChildren(m.Captured(2), value, {e}, AMutations, keep);
  // Group 3 is the method, group 4 the quote and group 5 the class name. The force is read from
  // the full match by ForceOf.
  for (const TFvRegexMatch& m : Matches(
           AText, byIdSameQuote + QStringLiteral("classList\\s*\\.\\s*(add|remove|toggle)\\s*\\(\\s*(['\"])([^'\"\\s]+)\\4\\s*"
                                                 "(?:,\\s*(true|false)\\s*)?\\)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(2))) {
      bool given = false, forced = false;
      ForceOf(m.Captured(0), given, forced);
      count(ApplyClassListOperation(e, LowerAscii(m.Captured(3)), m.Captured(5), QString(), given, forced));
    }
  for (const TFvRegexMatch& m : Matches(
           AText, byIdSameQuote + QStringLiteral("classList\\s*\\.\\s*replace\\s*\\(\\s*(['\"])([^'\"\\s]+)\\3\\s*,\\s*"
                                                 "(['\"])([^'\"\\s]+)\\5\\s*\\)\\s*;")))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(2)))
      count(ApplyClassListOperation(e, QStringLiteral("replace"), m.Captured(4), m.Captured(6), false, false));
  // Text, attribute and class calls have had their own passes above and are absent from
  // kActionAlternatives; what is left goes through ApplyNodeActions under the name "node", as for
  // querySelector.
  for (const TFvRegexMatch& m : Matches(AText, byIdSameQuote + QStringLiteral("(") + kActionAlternatives))
    if (THtmlNode* e = FindElementById(ARoot, m.Captured(2)))
      ApplyNodeActions(context, QStringLiteral("node"), QStringLiteral("node.") + m.Captured(3), AViewportWidth, {e},
                       AMutations, keep);
}
