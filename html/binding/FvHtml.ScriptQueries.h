#pragma once
// Side-effect-free DOM look-ups and value resolvers for page scripts: matchMedia answers (on the
// style engine's media-query evaluator), Boolean conditions and string values a script
// declares, look-ups by id, node id and selector (a fast path for a bare tag with at most one
// attribute test, the document model's matcher otherwise), navigation properties and
// closest(). Pure functions of their inputs and the tree; nothing raises; any thread while the
// tree does not change. Returned nodes are borrowed from the tree.

#include "html/dom/FvHtml.Dom.h"
#include "platform/regex/FvRegex.h"

#include <QHash>
#include <QString>
#include <vector>

// A bare tag with at most one attribute test: div, input[type=checkbox], [data-open].
struct TSimpleScriptSelector {
  QString TagName;    // lower case; empty: any element
  QString AttrName;   // lower case; empty: no attribute test
  QString AttrValue;  // as written, without quotes; empty: presence test
  bool HasAttributeFilter = false;
  bool HasExplicitValue = false;
};

// The viewport height media queries of page scripts see, and the width used when none is known.
constexpr float kScriptMediaHeight = 768;
constexpr float kScriptMediaDefaultWidth = 1024;
// Nodes closest() and the connection walks examine at most.
constexpr int kScriptAncestorWalkLimit = 512;

// The declarations (const, let, var) of one script text, found once, so that looking a name up
// costs no scan of the whole text: the appliers resolve values against long scripts once per
// statement. Answers exactly as the patterns "\b(?:const|let|var)\s+" + name + tail would over
// the whole text. Keeps a shallow copy of the text.
class TScriptDeclarationIndex {
public:
  explicit TScriptDeclarationIndex(const QString& AScript);
  const QString& Script() const { return FScript; }
  // The first declaration of AName (ASCII case ignored) followed by a match of ATail (a pattern
  // without options; "(?is)" applies); AMatch holds the tail's match then.
  bool FindDeclaration(const QString& AName, const QString& ATail, TFvRegexMatch& AMatch) const;

private:
  QString FScript;
  std::vector<qsizetype> FNameStarts;                    // every declaration, in text order
  QHash<QString, std::vector<qsizetype>> FByIdentifier;  // lower-cased declared identifier
};

// window.matchMedia(AQuery).matches for a viewport AViewportWidth wide (1024 when <= 0), 768 high.
bool EvaluateScriptMediaQuery(const QString& AQuery, float AViewportWidth);
// True when ACondition was recognised (true/false, "!" stacks, a matchMedia(...).matches call,
// a variable declared in AScript as one of those); AResult holds its value then, else false.
bool EvaluateScriptBooleanCondition(const QString& AScript, const QString& ACondition, float AViewportWidth,
                                    bool& AResult);
bool EvaluateScriptBooleanCondition(const TScriptDeclarationIndex& AScript, const QString& ACondition,
                                    float AViewportWidth, bool& AResult);
// A quoted literal's content, or the text a variable of that name is declared with in AScript.
bool TryResolveScriptStringValue(const QString& AScript, const QString& AExpression, QString& AValue);
bool TryResolveScriptStringValue(const TScriptDeclarationIndex& AScript, const QString& AExpression, QString& AValue);
// The first declaration of AName with a recognised string initialiser; empty when none.
QString ResolveDeclaredScriptString(const QString& AScript, const QString& AName);
QString ResolveDeclaredScriptString(const TScriptDeclarationIndex& AScript, const QString& AName);

bool ParseSimpleScriptSelector(const QString& AText, TSimpleScriptSelector& ASelector);
bool MatchesSimpleScriptSelector(const THtmlNode* ANode, const TSimpleScriptSelector& ASelector);
// Whether ANode is an element matching ASelector (a selector list: any of its members).
bool MatchesScriptSelector(const THtmlNode* ANode, const QString& ASelector);

// Matching elements of AStart's subtree in document order, AStart itself included.
std::vector<THtmlNode*> QuerySelectorAllNodes(THtmlNode* AStart, const QString& ASelector);
// The first matching descendant (never AStart itself), or null.
THtmlNode* QuerySelectorNode(THtmlNode* AStart, const QString& ASelector);
// The first element in pre-order whose id equals AId ignoring ASCII case, or null.
THtmlNode* FindElementById(THtmlNode* AStart, const QString& AId);
THtmlNode* FindNodeByNodeId(THtmlNode* AStart, uint64_t ANodeId);
// parentNode, firstElementChild, nextSibling, …: false for an unknown property; ANode may be null then.
bool NavigateNodeProperty(THtmlNode* ANode, const QString& AProperty, THtmlNode*& AResult);
// children[i] (elements only) and childNodes[i]; false for an unknown property or a negative index.
bool NavigateChildProperty(THtmlNode* ANode, const QString& AProperty, int AIndex, THtmlNode*& AResult);
// ANode or its nearest ancestor element matching ASelector, within 512 nodes; null otherwise.
THtmlNode* ClosestElement(THtmlNode* ANode, const QString& ASelector);

// Trimming as page scripts trim: characters up to U+0020 at both ends.
QString ScriptTrim(const QString& AText);
// AText with every regular-expression metacharacter escaped.
QString ScriptRegexEscape(const QString& AText);
