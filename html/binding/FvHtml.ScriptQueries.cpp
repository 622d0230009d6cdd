/*
 * Answers what page-script appliers ask about a script text and a tree, without running any script
 * or changing any node. Values take one path: a TScriptDeclarationIndex records where each
 * declared name starts, and the condition and string resolvers then try fixed tail patterns at
 * those places. The overloads taking a plain script text build such an index and forward to the
 * others. Selectors take another: QuerySelectorAllNodes parses the selector once, in the simple
 * tag-and-attribute form if it fits and as CSS list members if not, then tests the elements of one
 * pre-order walk. The id and node-id look-ups share that walk and stop at the first hit.
 */
#include "html/binding/FvHtml.ScriptQueries.h"

#include "html/css/FvHtml.CssMedia.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Selectors.h"

#include <QDate>
#include <algorithm>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The trailing "\s+" makes the end of a match the exact offset where the declared name begins,
// which the index relies on.
const QString kDeclarationPrefix = QStringLiteral("(?is)\\b(?:const|let|var)\\s+");
// Group 2 is the query. The backreference wants the same quote at both ends, so the other kind may
// occur inside, and the closing ";" is required for a declaration to count.
const QString kMatchMediaTail = QStringLiteral("\\s*=\\s*window\\.matchMedia\\(\\s*(['\"])(.*?)\\1\\s*\\)\\.matches\\s*;");

// Pre-order over ARoot's subtree with an explicit stack, so no depth reaches the call stack.
template <class F>
void WalkPreOrder(THtmlNode* ARoot, F&& AVisit)
{
  if (!ARoot) return;
  std::vector<THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // True from the visitor ends the whole walk, not just this subtree. The children are read
    // after the visit, so a visitor must leave the node alive.
    if (AVisit(n)) return;
    // Pushed last to first, so that the first child is popped next and the order stays document
    // order.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

bool StartsWithNoCase(const QString& AText, QLatin1String APrefix)
{
  return AText.startsWith(APrefix, Qt::CaseInsensitive);
}

}  // namespace

// Blank text moves b up to e and gives an empty result. A no-break space (U+00A0) lies above 32
// and stays.
QString ScriptTrim(const QString& AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b);
}

QString ScriptRegexEscape(const QString& AText) { return QRegularExpression::escape(AText); }

bool EvaluateScriptMediaQuery(const QString& AQuery, float AViewportWidth)
{
  THtmlCssBuildContext context;
  // A width of zero, below zero or NaN fails the comparison and takes the default.
  context.ViewportWidth = AViewportWidth > 0 ? AViewportWidth : kScriptMediaDefaultWidth;
  context.DeviceWidth = context.ViewportWidth;
  context.DeviceHeight = kScriptMediaHeight;
  return EvaluateMediaPrelude(context, QStringLiteral("@media ") + AQuery);
}

namespace {

// ASCII only, although scripts allow more: a name such as "größe" is no identifier here, and
// FindDeclaration then tries it at every recorded start instead of through the hash.
bool IsIdentifierChar(QChar C)
{
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_' || C == u'$';
}

bool IsIdentifier(const QString& AText)
{
  return !AText.isEmpty() && std::all_of(AText.begin(), AText.end(), IsIdentifierChar);
}

}  // namespace

// For "let Foo = 1; var foo = 2;" FNameStarts becomes {4, 17} and FByIdentifier["foo"] the same
// two offsets. Only the name right after the keyword is recorded, so in "let a = 1, b = 2" b is
// not.
TScriptDeclarationIndex::TScriptDeclarationIndex(const QString& AScript) : FScript(AScript)
{
  for (const TFvRegexMatch& m : CachedRegExMatches(FScript, kDeclarationPrefix)) {
    const qsizetype start = m.Start + m.Length;
    FNameStarts.push_back(start);
    qsizetype end = start;
    while (end < FScript.size() && IsIdentifierChar(FScript[end])) ++end;
    // A destructuring declaration such as "const {a} = x" has no identifier character at its start
    // and is kept in FNameStarts alone.
    if (end > start) FByIdentifier[FScript.mid(start, end - start).toLower()].push_back(start);
  }
}

// Candidates are tried in text order until name and tail both fit, so a declaration with another
// kind of initialiser is passed over: with a Boolean tail, "let a = 1; let a = true;" yields the
// second. On failure AMatch.Start is -1.
bool TScriptDeclarationIndex::FindDeclaration(const QString& AName, const QString& ATail, TFvRegexMatch& AMatch) const
{
  AMatch = TFvRegexMatch{};
  AMatch.Start = -1;
  if (AName.isEmpty()) return false;
  // Every tail begins with "\s*=", which no identifier character satisfies: an identifier name
  // can only stand where the declared identifier is that name.
  const std::vector<qsizetype>* starts = &FNameStarts;
  if (IsIdentifier(AName)) {
    const auto it = FByIdentifier.constFind(AName.toLower());
    if (it == FByIdentifier.cend()) return false;
    starts = &*it;
  }
  // "\G" pins the tail to the offset given to Match. Without it the search could run on and take
  // the initialiser of a later, unrelated declaration.
  const auto tail = AcquireCachedRegEx(QStringLiteral("(?is)\\G") + ATail);
  for (const qsizetype start : *starts) {
    if (QStringView(FScript).sliced(start).left(AName.size()).compare(AName, Qt::CaseInsensitive) != 0) continue;
    if (tail->Match(QStringView(FScript), &AMatch, start + AName.size())) return true;
  }
  AMatch = TFvRegexMatch{};
  AMatch.Start = -1;
  return false;
}

// Scans the whole script for this one answer; a caller with several questions about one text
// should build the index once and use the other overload.
bool EvaluateScriptBooleanCondition(const QString& AScript, const QString& ACondition, float AViewportWidth,
                                    bool& AResult)
{
  return EvaluateScriptBooleanCondition(TScriptDeclarationIndex(AScript), ACondition, AViewportWidth, AResult);
}

// Tries the literals first, then a direct matchMedia call, then a declared variable. False means
// not recognised, which differs from a recognised condition whose value is false.
bool EvaluateScriptBooleanCondition(const TScriptDeclarationIndex& AScript, const QString& ACondition,
                                    float AViewportWidth, bool& AResult)
{
  AResult = false;
  const QString trimmed = ScriptTrim(ACondition);
  bool negate = false;
  // "!" stacks; one pass over them keeps a long run off the call stack and linear.
  qsizetype at = 0;
  // Blanks between the marks are skipped too, so "! !a" negates twice.
  while (at < trimmed.size() && (trimmed[at] == u'!' || trimmed[at].unicode() <= 32)) {
    if (trimmed[at] == u'!') negate = !negate;
    ++at;
  }
  const QString condition = trimmed.mid(at);
  if (condition.isEmpty()) return false;
  bool value = false;
  if (condition.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    value = true;
  } else if (condition.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    value = false;
  } else {
    TFvRegexMatch m = CachedRegExMatch(
        condition, QStringLiteral("(?is)^window\\.matchMedia\\(\\s*(['\"])(.*?)\\1\\s*\\)\\.matches$"));
    if (m.Start >= 0) {
      value = EvaluateScriptMediaQuery(m.Captured(2), AViewportWidth);
    } else {
      // The matchMedia form is looked up over the whole script before the literal form, so it wins
      // even when a "true" or "false" declaration of the same name stands earlier.
      if (AScript.FindDeclaration(condition, kMatchMediaTail, m)) {
        value = EvaluateScriptMediaQuery(m.Captured(2), AViewportWidth);
      } else {
        if (!AScript.FindDeclaration(condition, QStringLiteral("\\s*=\\s*(true|false)\\s*;"), m)) return false;
        value = m.Captured(1).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
      }
    }
  }
  // With "let wide = window.matchMedia('(min-width: 600px)').matches;" and a width of 800, "!wide"
  // has value true and negate true, so the result is false.
  AResult = negate ? !value : value;
  return true;
}

bool TryResolveScriptStringValue(const QString& AScript, const QString& AExpression, QString& AValue)
{
  return TryResolveScriptStringValue(TScriptDeclarationIndex(AScript), AExpression, AValue);
}

bool TryResolveScriptStringValue(const TScriptDeclarationIndex& AScript, const QString& AExpression, QString& AValue)
{
  AValue.clear();
  const QString expression = ScriptTrim(AExpression);
  if (expression.isEmpty()) return false;
  // The end anchor makes the lazy group run up to the last quote. The content is returned as
  // written, with escape sequences left undecoded.
  const TFvRegexMatch m = CachedRegExMatch(expression, QStringLiteral("^(['\"])(.*?)\\1$"), roNone);
  if (m.Start >= 0) {
    AValue = m.Captured(2);
    return true;
  }
  AValue = ResolveDeclaredScriptString(AScript, expression);
  // Empty text is the resolver's sign for "nothing found", so a variable declared as '' counts as
  // unresolved, while the literal '' above succeeds with an empty value.
  return !AValue.isEmpty();
}

QString ResolveDeclaredScriptString(const QString& AScript, const QString& AName)
{
  return ResolveDeclaredScriptString(TScriptDeclarationIndex(AScript), AName);
}

// The three initialiser forms are tried one after another over the whole script, so a plain
// literal wins over the other two wherever it stands. An initialiser "'id_' + Math.floor(...)" of
// the second form gives "id_123456789".
QString ResolveDeclaredScriptString(const TScriptDeclarationIndex& AScript, const QString& AName)
{
  if (AName.isEmpty()) return QString();
  TFvRegexMatch m;
  // The group numbers below are those of the tails alone.
  if (AScript.FindDeclaration(AName, QStringLiteral("\\s*=\\s*(['\"])(.*?)\\1\\s*;"), m)) return m.Captured(2);
  if (AScript.FindDeclaration(AName, QStringLiteral("\\s*=\\s*(['\"])(.*?)\\1\\s*\\+\\s*Math\\.floor\\s*\\(\\s*100000000"
                                                    "\\s*\\+\\s*Math\\.random\\(\\)\\s*\\*\\s*900000000\\s*\\)\\s*;"),
                              m))
    // The random nine-digit number is fixed, so the same page prepares to the same text.
    return m.Captured(2) + QStringLiteral("123456789");
  // Both declarations must be present, the formatted one and "today = new Date()". The contents of
  // options are not consulted: the format is fixed, as in "March 5, 2024", and the date is the
  // local one at the time of the call.
  if (AScript.FindDeclaration(AName, QStringLiteral("\\s*=\\s*today\\.toLocaleDateString\\s*\\(\\s*['\"]en-US['\"]"
                                                    "\\s*,\\s*options\\s*\\)\\s*;"),
                              m) &&
      AScript.FindDeclaration(QStringLiteral("today"), QStringLiteral("\\s*=\\s*new\\s+Date\\s*\\(\\s*\\)\\s*;"), m))
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), QStringLiteral("MMMM d, yyyy"));
  return QString();
}

// "input[type=checkbox]" gives tag "input", attribute "type" and value "checkbox"; "[data-open]"
// gives an attribute without a value. "div.d" or "a, b" does not fit the pattern and returns
// false, which sends QuerySelectorAllNodes to the CSS matcher.
bool ParseSimpleScriptSelector(const QString& AText, TSimpleScriptSelector& ASelector)
{
  ASelector = TSimpleScriptSelector();
  const QString text = ScriptTrim(AText);
  if (text.isEmpty()) return false;
  const TFvRegexMatch m = CachedRegExMatch(
      text, QStringLiteral("(?i)^(?:([a-z][a-z0-9:-]*)\\s*)?(?:\\[\\s*([a-z0-9:_-]+)(?:\\s*=\\s*['\"]?([^'\"\\]]+)['\"]?)?\\s*\\])?$"));
  if (m.Start < 0) return false;
  ASelector.TagName = ScriptTrim(m.Captured(1)).toLower();
  ASelector.AttrName = ScriptTrim(m.Captured(2)).toLower();
  ASelector.AttrValue = m.Captured(3);
  ASelector.HasAttributeFilter = !ASelector.AttrName.isEmpty();
  // The pattern needs at least one character after "=", so an empty value can only mean that no
  // value was written.
  ASelector.HasExplicitValue = !ASelector.AttrValue.isEmpty();
  return !ASelector.TagName.isEmpty() || ASelector.HasAttributeFilter;
}

bool MatchesSimpleScriptSelector(const THtmlNode* ANode, const TSimpleScriptSelector& ASelector)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  if (!ASelector.TagName.isEmpty() && !HtmlSameText(ANode->TagName, ASelector.TagName)) return false;
  if (!ASelector.HasAttributeFilter) return true;
  const QString value = ANode->Attr(ASelector.AttrName);
  if (value.isEmpty()) return false;
  return !ASelector.HasExplicitValue || HtmlSameText(value, ASelector.AttrValue);
}

// Splits the list on each call; for a whole subtree QuerySelectorAllNodes does that once.
bool MatchesScriptSelector(const THtmlNode* ANode, const QString& ASelector)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  for (const QString& member : SplitSelectorList(ASelector))
    if (MatchesCssSelector(member, ANode)) return true;
  return false;
}

// The result is a snapshot of borrowed pointers: later tree changes do not update it, and
// releasing a node leaves its entry dangling.
std::vector<THtmlNode*> QuerySelectorAllNodes(THtmlNode* AStart, const QString& ASelector)
{
  std::vector<THtmlNode*> out;
  if (!AStart) return out;
  TSimpleScriptSelector simple;
  const bool isSimple = ParseSimpleScriptSelector(ASelector, simple);
  const QStringList members = isSimple ? QStringList() : SplitSelectorList(ASelector);
  if (!isSimple && members.isEmpty()) return out;
  WalkPreOrder(AStart, [&](THtmlNode* n) {
    if (n->Kind != hnElement) return false;
    bool take = false;
    if (isSimple) {
      take = MatchesSimpleScriptSelector(n, simple);
    } else {
      for (const QString& member : members)
        if (MatchesCssSelector(member, n)) {
          take = true;
          break;
        }
    }
    if (take) out.push_back(n);
    return false;
  });
  return out;
}

// Searching the children's subtrees one by one keeps AStart out of the result. The first subtree
// with a match ends the search, though that subtree has been collected in full.
THtmlNode* QuerySelectorNode(THtmlNode* AStart, const QString& ASelector)
{
  if (!AStart || ScriptTrim(ASelector).isEmpty()) return nullptr;
  for (const auto& child : AStart->Children) {
    const std::vector<THtmlNode*> found = QuerySelectorAllNodes(child.get(), ASelector);
    if (!found.empty()) return found.front();
  }
  return nullptr;
}

THtmlNode* FindElementById(THtmlNode* AStart, const QString& AId)
{
  THtmlNode* found = nullptr;
  WalkPreOrder(AStart, [&](THtmlNode* n) {
    if (n->Kind == hnElement && HtmlSameText(n->Attr(u"id"), AId)) found = n;
    return found != nullptr;
  });
  return found;
}

// Unlike the id look-up this accepts every kind of node, text included.
THtmlNode* FindNodeByNodeId(THtmlNode* AStart, uint64_t ANodeId)
{
  THtmlNode* found = nullptr;
  WalkPreOrder(AStart, [&](THtmlNode* n) {
    if (n->NodeId == ANodeId) found = n;
    return found != nullptr;
  });
  return found;
}

// The return value says whether the property is known; a known property that leads nowhere gives
// true with a null AResult.
bool NavigateNodeProperty(THtmlNode* ANode, const QString& AProperty, THtmlNode*& AResult)
{
  AResult = nullptr;
  if (!ANode) return false;
  static const char* const kNames[] = {"parentNode",        "parentElement",   "firstChild",
                                       "lastChild",         "firstElementChild", "lastElementChild",
                                       "previousSibling",   "nextSibling",     "previousElementSibling",
                                       "nextElementSibling"};
  bool known = false;
  // This screening must come first: the code below tells the properties apart by prefix and by the
  // word "element", which unlisted names could satisfy as well.
  for (const char* name : kNames)
    if (AProperty.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) known = true;
  if (!known) return false;
  if (AProperty.compare(QLatin1String("parentNode"), Qt::CaseInsensitive) == 0) {
    AResult = ANode->Parent;
    return true;
  }
  if (AProperty.compare(QLatin1String("parentElement"), Qt::CaseInsensitive) == 0) {
    // An element directly below a non-element root has a parentNode but no parentElement.
    AResult = ANode->Parent && ANode->Parent->Kind == hnElement ? ANode->Parent : nullptr;
    return true;
  }
  const bool elementsOnly = AProperty.contains(QLatin1String("element"), Qt::CaseInsensitive);
  auto qualifies = [&](const THtmlNode* n) { return !elementsOnly || n->Kind == hnElement; };
  if (StartsWithNoCase(AProperty, QLatin1String("first")) || StartsWithNoCase(AProperty, QLatin1String("last"))) {
    const bool first = StartsWithNoCase(AProperty, QLatin1String("first"));
    const auto& kids = ANode->Children;
    for (size_t k = 0; k < kids.size(); ++k) {
      // One loop serves both directions: with three children, "last" visits indexes 2, 1, 0.
      THtmlNode* n = kids[first ? k : kids.size() - 1 - k].get();
      if (qualifies(n)) {
        AResult = n;
        break;
      }
    }
    return true;
  }
  // A node without a parent has no siblings, yet the property is known, so the answer is true with
  // null.
  if (!ANode->Parent) return true;
  const auto& siblings = ANode->Parent->Children;
  const int index = ANode->Parent->IndexOfChild(ANode);
  if (index < 0) return true;
  if (StartsWithNoCase(AProperty, QLatin1String("previous"))) {
    for (int k = index - 1; k >= 0; --k)
      if (qualifies(siblings[size_t(k)].get())) {
        AResult = siblings[size_t(k)].get();
        break;
      }
  } else {
    for (size_t k = size_t(index) + 1; k < siblings.size(); ++k)
      if (qualifies(siblings[k].get())) {
        AResult = siblings[k].get();
        break;
      }
  }
  return true;
}

// An index past the end is a valid question with a null answer. In a parent holding text, b, text,
// i, childNodes[1] is b while children[1] is i.
bool NavigateChildProperty(THtmlNode* ANode, const QString& AProperty, int AIndex, THtmlNode*& AResult)
{
  AResult = nullptr;
  if (!ANode || AIndex < 0) return false;
  if (AProperty.compare(QLatin1String("childNodes"), Qt::CaseInsensitive) == 0) {
    if (size_t(AIndex) < ANode->Children.size()) AResult = ANode->Children[size_t(AIndex)].get();
    return true;
  }
  if (AProperty.compare(QLatin1String("children"), Qt::CaseInsensitive) != 0) return false;
  // Advances on elements only, because the kind test short-circuits the increment.
  int seen = 0;
  for (const auto& child : ANode->Children)
    if (child->Kind == hnElement && seen++ == AIndex) {
      AResult = child.get();
      break;
    }
  return true;
}

THtmlNode* ClosestElement(THtmlNode* ANode, const QString& ASelector)
{
  const QStringList members = SplitSelectorList(ASelector);
  int examined = 0;
  // The count includes ANode itself and nodes that are not elements, so at most 511 ancestors are
  // looked at.
  for (THtmlNode* n = ANode; n && examined < kScriptAncestorWalkLimit; n = n->Parent, ++examined) {
    if (n->Kind != hnElement) continue;
    for (const QString& member : members)
      if (MatchesCssSelector(member, n)) return n;
  }
  return nullptr;
}
