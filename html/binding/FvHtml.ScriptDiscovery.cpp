/*
 * Reads the text of a page's script elements with regular expressions, without running it, and
 * turns recognised statements into calls on the event runtime. For each script, discovery first
 * maps variable names to node ids and collects callbacks, then queues listener, dispatch and abort
 * operations in a shared load context. The queue is then sorted by source position and replayed,
 * so definitions take effect where the script states them. Source ranges claimed along the way
 * keep statements inside callback bodies from being taken for load-time ones. Callback and signal
 * definitions last from one script to the next; variables, claims and the queue start afresh.
 */
#include "html/binding/FvHtml.ScriptDiscovery.h"

#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/script/FvHtml.Script.Text.h"

#include <algorithm>

namespace {

const QString kIdent = QStringLiteral("[A-Za-z_$][A-Za-z0-9_$]*");

// Folds A to Z and leaves other characters as they are. Lookup keys for variables, callbacks and
// signals go through it, to agree with the case-insensitive patterns: "Btn" and "btn" share one
// entry.
QString LowerAscii(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

// The length check comes first, so texts of unequal length are never compared character by
// character.
bool SameAscii(const QString& A, QStringView B) { return A.size() == B.size() && A.compare(B, Qt::CaseInsensitive) == 0; }

// Merges the groups of alternative pattern branches, of which at most one took part in the match.
// When all are empty the result is C, which is empty too.
QString FirstNonEmpty(const QString& A, const QString& B, const QString& C = QString())
{
  return !A.isEmpty() ? A : !B.isEmpty() ? B : C;
}

// The name the event object goes by inside a callback: "ev, extra" gives "ev". The pattern is
// anchored, so a list that starts with something else, such as "{ target }", gives an empty name.
QString FirstIdentifier(const QString& AText)
{
  return CachedRegExMatch(AText, QStringLiteral("^\\s*([A-Za-z_$][A-Za-z0-9_$]*)")).Captured(1);
}

// 1-based position of a match, as identities and source indexes count.
int Position(const TFvRegexMatch& AMatch) { return int(AMatch.Start) + 1; }

// Builds a key from kind, script position and match position: an inline callback found at 0-based
// 34 in the script at offset 120 becomes "inline:120:35". Adding and removing a listener by
// callback name both pass this key, so it must stay the same for one definition.
QString Identity(const char* AKind, const TScriptLoadContext& AContext, const TFvRegexMatch& AMatch)
{
  return QStringLiteral("%1:%2:%3").arg(QLatin1String(AKind)).arg(AContext.ScriptOffset).arg(Position(AMatch));
}

// Gives the lookup helpers the non-const pointer they work with. The code here reads node ids
// through it and changes no node.
THtmlNode* MutableRoot(const TScriptLoadContext& AContext) { return const_cast<THtmlNode*>(AContext.Root); }

// 0 stands for "no node" throughout: failed lookups return it, and nodes that carry it are not
// recorded as variables.
uint64_t IdOf(const THtmlNode* ANode) { return ANode ? ANode->NodeId : 0; }

// The block a match ends with ("{"): its body and the 0-based position after its "}".
bool ExtractBlockBody(TScriptLoadContext& AContext, const TFvRegexMatch& AMatch, QString& ABody, qsizetype& AEnd)
{
  ABody.clear();
  // The patterns used with this method end in "{", so the last matched character is the opening
  // brace. The next line checks that before anything is cut out.
  const qsizetype open = AMatch.Start + AMatch.Length - 1;
  if (AMatch.Length <= 0 || open >= AContext.ScriptText.size() || AContext.ScriptText[open] != u'{') return false;
  // A work budget for one script. Many blocks without a closing brace would each be scanned to the
  // end of the text; once the total passes the limit, further blocks are refused without a scan.
  if (AContext.BracketScanned > kScriptBracketScanFactor * (AContext.ScriptText.size() + 1)) return false;
  qsizetype close = 0;
  const bool found = FindMatchingScriptBracket(AContext.ScriptText, open + 1, u'{', u'}', close);
  // A failed scan is charged too, with the whole rest of the text, since that is what it cost.
  AContext.BracketScanned += (found ? close : AContext.ScriptText.size()) - open;
  if (!found) return false;
  // The closing position is 1-based. In "f(){ab}" the brace opens at 3 and close is 7, so the body
  // is 2 characters from 4, "ab", and the end is 7.
  ABody = AContext.ScriptText.mid(open + 1, close - 1 - (open + 1));
  AEnd = close;  // 1-based "}" is the 0-based position after it
  return true;
}

// Merging claims that overlap keeps the answers of the separate claims: a position strictly
// inside the union is strictly inside one of them, and a shared start stays unclaimed.
void ClaimRange(TScriptLoadContext& AContext, qsizetype AStart, qsizetype AEnd)
{
  // An empty range must not enter the map: the merge below relies on stored claims being
  // non-empty, disjoint and half-open.
  if (AStart >= AEnd) return;
  std::map<qsizetype, qsizetype>& claims = AContext.ClaimedRanges;
  auto it = claims.upper_bound(AStart);
  // The claim before the insertion point may reach into the new range, or start at the same key,
  // in which case the final emplace would change nothing. Claims that merely touch stay separate.
  if (it != claims.begin() && std::prev(it)->second > AStart) it = std::prev(it);
  // The end can grow while claims are absorbed, so the condition is tested against the new value.
  // With [0,10) and [12,20) stored, adding [8,15) absorbs both and leaves [0,20).
  while (it != claims.end() && it->first < AEnd) {
    AStart = std::min(AStart, it->first);
    AEnd = std::max(AEnd, it->second);
    it = claims.erase(it);
  }
  claims.emplace(AStart, AEnd);
}

void ClaimMatch(TScriptLoadContext& AContext, const TFvRegexMatch& AMatch)
{
  ClaimRange(AContext, AMatch.Start, AMatch.Start + AMatch.Length);
}

// Tells whether a position lies strictly inside a claim. With [10,20) claimed, 11 is claimed but
// 10 and 20 are not: lower_bound followed by one step back finds the last claim that starts before
// the position.
bool IsClaimedPosition(const TScriptLoadContext& AContext, qsizetype APosition)
{
  auto it = AContext.ClaimedRanges.lower_bound(APosition);
  if (it == AContext.ClaimedRanges.begin()) return false;
  --it;
  return APosition < it->second;
}

// Queues an operation with its sort keys. SourceIndex adds the match position to the script's
// offset, so a match at 0-based 4 in the script at offset 100 gets 105. Sequence is the place in
// the queue and decides between equal source indexes, so operations have to be added through here.
void AddOperation(TScriptLoadContext& AContext, TSimpleEventOperation AOperation, const TFvRegexMatch& AMatch)
{
  AOperation.Sequence = int(AContext.PendingOperations.size());
  AOperation.SourceIndex = AContext.ScriptOffset + Position(AMatch);
  AContext.PendingOperations.push_back(std::move(AOperation));
}

std::vector<TFvRegexMatch> Matches(const QString& AText, const QString& APattern)
{
  return CachedRegExMatches(AText, APattern);
}

// The target pattern and how many groups it takes.
QString TargetPattern(TScriptTargetForm AForm, int& AGroups)
{
  // Callers number their own groups from this count: with 2 target groups the quote of the event
  // type is group 3, with 1 it is group 2. A change to the groups of a pattern below must be
  // matched here.
  AGroups = AForm == stfWindowOrDocument ? 1 : 2;
  switch (AForm) {
  case stfElementById: return QStringLiteral("(?is)document\\s*\\.\\s*getElementById\\s*\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)");
  // The empty second group keeps the count equal to that of the id form and yields an empty id.
  // The lookahead leaves window and document to their own form, so no call is found twice, yet
  // still admits names such as "documentBar".
  case stfVariable: return QStringLiteral("(?is)\\b((?!(?:window|document)\\b)[A-Za-z_$][A-Za-z0-9_$]*)()");
  case stfWindowOrDocument: break;
  }
  return QStringLiteral("(?is)\\b(window|document)");
}

// For the id form group 1 is just the quote character. It does no harm as a name, because it
// equals neither "window" nor "document" and the id in group 2 is looked at next.
uint64_t TargetOf(TScriptLoadContext& AContext, TScriptTargetForm AForm, const TFvRegexMatch& AMatch)
{
  return ResolveListenerTarget(AContext, AMatch.Captured(1), AForm == stfWindowOrDocument ? QString() : AMatch.Captured(2));
}

// A later call for the same name replaces the earlier node, while a failed lookup leaves the
// earlier entry in place. The order of the discovery loops therefore sets their precedence.
void Record(TScriptLoadContext& AContext, const QString& AName, const THtmlNode* ANode)
{
  if (ANode && ANode->NodeId != 0) AContext.ElementVariables.insert(LowerAscii(AName), ANode->NodeId);
}

uint64_t ResolveVariableTarget(TScriptLoadContext& AContext, QString key);

}  // namespace

// Finds the node id behind a listener's target: window, document, an explicit element id, then a
// script variable. Returns 0 when nothing is found. The variable path depends on the maps that
// DiscoverElementVariables resets and fills, so that must have run for the current script.
uint64_t ResolveListenerTarget(TScriptLoadContext& AContext, const QString& AName, const QString& AElementId)
{
  if (SameAscii(AName, u"window")) return WindowNodeId;
  if (SameAscii(AName, u"document")) return AContext.DocumentNodeId;
  THtmlNode* root = MutableRoot(AContext);
  if (!AElementId.isEmpty()) return IdOf(FindElementById(root, AElementId));
  const QString asked = LowerAscii(ScriptTrim(AName));
  if (asked.isEmpty()) return 0;
  // Failures are remembered as well, as 0, so a name used in many calls costs one search of the
  // text.
  if (const auto it = AContext.ResolvedTargets.constFind(asked); it != AContext.ResolvedTargets.constEnd()) return *it;
  // Caps how many distinct names are searched for in one script. Past the limit, names not
  // resolved before give 0 and are not stored.
  if (AContext.ResolvedTargets.size() >= kScriptTargetSearchLimit) return 0;
  const uint64_t id = ResolveVariableTarget(AContext, asked);
  AContext.ResolvedTargets.insert(asked, id);
  return id;
}

namespace {

// Searches the script for what a variable holds, following plain aliases from name to name. The
// key is taken by value because each hop replaces it; the name first asked for is stored by the
// caller in ResolvedTargets.
uint64_t ResolveVariableTarget(TScriptLoadContext& AContext, QString key)
{
  THtmlNode* root = MutableRoot(AContext);
  const QString& text = AContext.ScriptText;
  // The step limit ends circular aliases such as "let a = b; let b = a;", which would otherwise
  // loop forever.
  for (int step = 0; step < 9 && !key.isEmpty(); ++step) {
    if (const auto it = AContext.ElementVariables.constFind(key); it != AContext.ElementVariables.constEnd()) return *it;
    // "$" is legal in identifiers but special in patterns, so the name has to be escaped. The key
    // is in lower case; the patterns ignore case and still find the original spelling.
    const QString name = ScriptRegexEscape(key);
    QString id;
    TFvRegexMatch m = CachedRegExMatch(text, QStringLiteral("(?is)\\b(?:const|let|var)\\s+") + name +
                                                 QStringLiteral("\\s*=\\s*document\\.getElementById\\(\\s*(['\"])(.*?)\\1\\s*\\)"));
    if (m.Start >= 0) {
      id = m.Captured(2);
    } else if ((m = CachedRegExMatch(text, QStringLiteral("(?is)\\b") + name + QStringLiteral("\\s*\\.\\s*id\\s*=\\s*(['\"])(.*?)\\1\\s*;")))
                   .Start >= 0) {
      id = m.Captured(2);
    } else if ((m = CachedRegExMatch(text, QStringLiteral("(?is)\\b") + name +
                                               QStringLiteral("\\s*\\.\\s*setAttribute\\s*\\(\\s*(['\"])id\\1\\s*,\\s*(['\"])(.*?)\\2\\s*\\)")))
                   .Start >= 0) {
      id = m.Captured(3);
    }
    // An id that no element in the tree carries is not final: the search goes on with a
    // querySelector declaration and then with an alias.
    if (!id.isEmpty()) {
      if (const THtmlNode* node = FindElementById(root, id)) {
        AContext.ElementVariables.insert(key, node->NodeId);
        return node->NodeId;
      }
    }
    m = CachedRegExMatch(text, QStringLiteral("(?is)\\b(?:const|let|var)\\s+") + name +
                                   QStringLiteral("\\s*=\\s*document\\.querySelector\\(\\s*(['\"])(.*?)\\1\\s*\\)"));
    if (m.Start >= 0) {
      const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(root, m.Captured(2));
      if (!nodes.empty()) {
        AContext.ElementVariables.insert(key, nodes.front()->NodeId);
        return nodes.front()->NodeId;
      }
    }
    // Last resort, a declaration that copies another variable. With "const a = b;" the key becomes
    // "b" and the next step starts over with it, beginning with the variables already known.
    m = CachedRegExMatch(text, QStringLiteral("(?is)\\b(?:const|let|var)\\s+") + name +
                                   QStringLiteral("\\s*=\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*;"));
    if (m.Start < 0) return 0;
    key = LowerAscii(m.Captured(1));
  }
  return 0;
}

}  // namespace

// Rebuilds the map from variable name to node id for the current script. Direct lookups come
// first, with later loops overriding earlier ones; derived variables then fill only names still
// without an entry. Both caches are cleared because the same name may mean another element in the
// next script.
void DiscoverElementVariables(TScriptLoadContext& AContext)
{
  AContext.ElementVariables.clear();
  AContext.ResolvedTargets.clear();
  AContext.CreatedIdSearches = 0;
  THtmlNode* root = MutableRoot(AContext);
  const QString& text = AContext.ScriptText;
  const QString decl = QStringLiteral("(?is)\\b(?:const|let|var)\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*");
  for (const TFvRegexMatch& m : Matches(text, decl + QStringLiteral("document\\.getElementById\\(\\s*(['\"])(.*?)\\2\\s*\\)\\s*;?")))
    Record(AContext, m.Captured(1), FindElementById(root, m.Captured(3)));
  for (const TFvRegexMatch& m : Matches(text, decl + QStringLiteral("document\\.querySelector\\(\\s*(['\"])(.*?)\\2\\s*\\)\\s*;?"))) {
    const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(root, m.Captured(3));
    if (!nodes.empty()) Record(AContext, m.Captured(1), nodes.front());
  }
  // An id assignment identifies the variable only if the tree already holds an element with that
  // id; nothing is created here.
  for (const TFvRegexMatch& m : Matches(text, QStringLiteral("(?is)\\b([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*id\\s*=\\s*(['\"])(.*?)\\2\\s*;")))
    Record(AContext, m.Captured(1), FindElementById(root, m.Captured(3)));
  for (const TFvRegexMatch& m :
       Matches(text, QStringLiteral("(?is)\\b([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*setAttribute\\s*\\(\\s*(['\"])id\\2\\s*,\\s*(['\"])(.*?)\\3\\s*\\)\\s*;")))
    Record(AContext, m.Captured(1), FindElementById(root, m.Captured(4)));
  for (const TFvRegexMatch& m :
       Matches(text, decl + QStringLiteral("document\\.createElement\\(\\s*(['\"])[A-Za-z][A-Za-z0-9:_-]*\\2\\s*\\)\\s*;?"))) {
    // Each created element may need two searches that run to the end of the text, so their number
    // is capped. Declarations past the limit keep whatever the loops above recorded.
    if (++AContext.CreatedIdSearches > kScriptCreatedIdSearchLimit) break;
    const QString name = m.Captured(1);
    const QString escaped = ScriptRegexEscape(name);
    // Searched from the match's end in the whole text: what follows the match starts with a
    // character that is no identifier's, so "\b" reads there as at a text's start.
    const qsizetype after = m.Start + m.Length;
    QString id;
    TFvRegexMatch idMatch;
    // Takes the first id assignment after this declaration, so a name declared again in another
    // block is paired with the assignment that follows it. The setAttribute form is tried only
    // when no plain assignment follows.
    if (AcquireCachedRegEx(QStringLiteral("(?is)\\b") + escaped + QStringLiteral("\\s*\\.\\s*id\\s*=\\s*(['\"])(.*?)\\1\\s*;"))
            ->Match(QStringView(text), &idMatch, after)) {
      id = idMatch.Captured(2);
    } else if (AcquireCachedRegEx(QStringLiteral("(?is)\\b") + escaped +
                                  QStringLiteral("\\s*\\.\\s*setAttribute\\(\\s*(['\"])id\\1\\s*,\\s*(['\"])(.*?)\\2\\s*\\)\\s*;"))
                   ->Match(QStringView(text), &idMatch, after)) {
      id = idMatch.Captured(3);
    }
    if (!id.isEmpty()) Record(AContext, name, FindElementById(root, id));
  }

  // Derived variables: aliases, navigation, child indexes and queries, resolved in passes so that
  // a chain resolves whatever the order of its statements.
  const std::vector<TFvRegexMatch> aliases = Matches(text, decl + QStringLiteral("([A-Za-z_$][A-Za-z0-9_$]*)\\s*;"));
  const std::vector<TFvRegexMatch> navigations = Matches(
      text, decl + QStringLiteral("([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*(parentNode|parentElement|firstChild|lastChild|"
                                  "firstElementChild|lastElementChild|previousSibling|nextSibling|previousElementSibling|"
                                  "nextElementSibling)\\s*;"));
  const std::vector<TFvRegexMatch> children = Matches(
      text, decl + QStringLiteral("([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*(children|childNodes)\\s*(?:\\[\\s*([0-9]{1,3})\\s*\\]|"
                                  "\\.\\s*item\\(\\s*([0-9]{1,3})\\s*\\))\\s*;"));
  const std::vector<TFvRegexMatch> queries = Matches(
      text, decl + QStringLiteral("([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*(closest|querySelector)\\(\\s*(['\"])(.*?)\\4\\s*\\)\\s*;"));
  // One pass may resolve just one link of a chain written in reverse. With a known, "const c =
  // b.firstChild; const b = a.parentNode;" gives b in the first pass and c in the second; the
  // third adds nothing and ends the loop. The cap of eight bounds the work on longer chains.
  for (int pass = 0; pass < 8; ++pass) {
    bool added = false;
    // The source node of a match still to derive, or null (already known, or no source yet).
    const auto source = [&](const TFvRegexMatch& m, QString& ANew) -> THtmlNode* {
      ANew = LowerAscii(m.Captured(1));
      const QString from = LowerAscii(m.Captured(2));
      // A name that already has a node is left alone, so direct lookups win over derived ones, and
      // of several derivations the first to resolve is kept.
      if (AContext.ElementVariables.contains(ANew) || !AContext.ElementVariables.contains(from)) return nullptr;
      return FindNodeByNodeId(root, AContext.ElementVariables.value(from));
    };
    const auto add = [&](const QString& ANew, const THtmlNode* ANode) {
      if (!ANode || ANode->NodeId == 0) return;
      AContext.ElementVariables.insert(ANew, ANode->NodeId);
      added = true;
    };
    for (const TFvRegexMatch& m : aliases) {
      const QString added1 = LowerAscii(m.Captured(1));
      const QString from = LowerAscii(m.Captured(2));
      if (AContext.ElementVariables.contains(added1) || !AContext.ElementVariables.contains(from)) continue;
      AContext.ElementVariables.insert(added1, AContext.ElementVariables.value(from));
      added = true;
    }
    QString name;
    for (const TFvRegexMatch& m : navigations) {
      THtmlNode* found = nullptr;
      if (THtmlNode* node = source(m, name); node && NavigateNodeProperty(node, m.Captured(3), found)) add(name, found);
    }
    for (const TFvRegexMatch& m : children) {
      THtmlNode* node = source(m, name);
      if (!node) continue;
      bool ok = false;
      // The index sits in group 4 for "children[2]" and in group 5 for "children.item(2)".
      const int index = (m.Captured(4).isEmpty() ? m.Captured(5) : m.Captured(4)).toInt(&ok);
      THtmlNode* found = nullptr;
      // The pattern admits up to three digits, but indexes from 256 on are ignored:
      // "children[300]" leaves the variable unresolved.
      if (ok && index < 256 && NavigateChildProperty(node, m.Captured(3), index, found)) add(name, found);
    }
    for (const TFvRegexMatch& m : queries) {
      if (THtmlNode* node = source(m, name))
        add(name, SameAscii(m.Captured(3), u"closest") ? ClosestElement(node, m.Captured(5)) : QuerySelectorNode(node, m.Captured(5)));
    }
    if (!added) break;
  }
}

// Collects named callbacks in two ways. Function declarations go straight into the definitions, so
// statements placed above them find them, as hoisting demands. Callbacks held in variables become
// queued operations that take effect at their place in the source. Claims are made but not tested
// here, so a function nested in another one's body is defined too.
void DiscoverCallbackDefinitions(TScriptLoadContext& AContext)
{
  const QString& text = AContext.ScriptText;
  const QString decl = QStringLiteral("(?is)\\b(?:const|let|var)\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*");
  QString body;
  qsizetype end = 0;

  for (const TFvRegexMatch& m :
       Matches(text, QStringLiteral("(?is)\\bfunction\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\(((?:[^()]|\\([^()]*\\))*)\\)\\s*\\{"))) {
    // A block with no matching brace, or one beyond the scan budget, is skipped and its range
    // stays unclaimed.
    if (!ExtractBlockBody(AContext, m, body, end)) continue;
    TSimpleEventCallbackDefinition d;
    d.ParameterText = m.Captured(2);
    d.EventObjectName = FirstIdentifier(d.ParameterText);
    d.BodyText = body;
    d.DirectlyCallable = true;
    d.ImplicitReturn = false;
    d.Identity = Identity("function", AContext, m);
    // Of several declarations with one name the last in the text stays, as in JavaScript.
    AContext.CallbackDefinitions.insert(LowerAscii(m.Captured(1)), d);
    ClaimRange(AContext, m.Start, end);
  }

  // Queues a callback held in a variable. Group 1 must be the variable's name, which holds for the
  // patterns used with it since they all begin with decl.
  const auto define = [&](const TFvRegexMatch& m, const QString& AParameters, const QString& AEventObject, const QString& ABody,
                          bool ACallable, bool AImplicit, const char* AKind) {
    TSimpleEventOperation op;
    op.Kind = seoDefineCallback;
    op.CallbackName = m.Captured(1);
    op.CallbackParameterText = AParameters;
    op.EventObjectName = AEventObject;
    op.BodyText = ABody;
    op.CallbackDirectlyCallable = ACallable;
    op.CallbackImplicitReturn = AImplicit;
    op.CallbackIdentity = Identity(AKind, AContext, m);
    AddOperation(AContext, std::move(op), m);
  };

  // Function expressions and arrow functions with a block.
  for (const QString& pattern :
       {decl + QStringLiteral("function(?:\\s+[A-Za-z_$][A-Za-z0-9_$]*)?\\s*\\(\\s*((?:[^()]|\\([^()]*\\))*)\\)\\s*\\{"),
        decl + QStringLiteral("(?:\\(\\s*((?:[^()]|\\([^()]*\\))*)\\)|([A-Za-z_$][A-Za-z0-9_$]*))\\s*=>\\s*\\{")}) {
    for (const TFvRegexMatch& m : Matches(text, pattern)) {
      if (!ExtractBlockBody(AContext, m, body, end)) continue;
      // The arrow form fills group 2 for a list in parentheses and group 3 for a single bare name.
      const QString parameters = FirstNonEmpty(m.Captured(2), m.Captured(3));
      define(m, parameters, FirstIdentifier(parameters), body, true, false, "variable");
      ClaimRange(AContext, m.Start, end);
    }
  }
  // Arrow functions whose body is an expression, read up to the first semicolon. "const f = e =>
  // go(e);" gives the parameter "e" and the body "go(e);", marked as returning its value. The
  // lookahead leaves bodies in braces to the loop above.
  for (const TFvRegexMatch& m :
       Matches(text, decl + QStringLiteral("(?:\\(\\s*((?:[^()]|\\([^()]*\\))*)\\)|([A-Za-z_$][A-Za-z0-9_$]*))\\s*=>(?!\\s*\\{)\\s*([^;]+)\\s*;"))) {
    if (m.Captured(4).isEmpty()) continue;
    const QString parameters = FirstNonEmpty(m.Captured(2), m.Captured(3));
    define(m, parameters, FirstIdentifier(parameters), m.Captured(4) + u';', true, true, "variable");
    ClaimMatch(AContext, m);
  }
  // handleEvent objects: a method, a function, an arrow with a block.
  for (const QString& pattern :
       {decl + QStringLiteral("\\{\\s*handleEvent\\s*\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\\)\\s*\\{"),
        decl + QStringLiteral("\\{\\s*handleEvent\\s*:\\s*function(?:\\s+[A-Za-z_$][A-Za-z0-9_$]*)?\\s*\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\\)\\s*\\{"),
        decl + QStringLiteral("\\{\\s*handleEvent\\s*:\\s*(?:\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\\)|([A-Za-z_$][A-Za-z0-9_$]*))\\s*=>\\s*\\{")}) {
    for (const TFvRegexMatch& m : Matches(text, pattern)) {
      if (!ExtractBlockBody(AContext, m, body, end)) continue;
      // A handleEvent object is no function, so it is marked as not directly callable and has no
      // parameter text; just the event object's name is kept.
      define(m, QString(), FirstNonEmpty(m.Captured(2), m.Captured(3)), body, false, false, "object");
      ClaimRange(AContext, m.Start, end);
    }
  }
  // The expression form of handleEvent. The body stops at a comma or closing brace, so
  // "{handleEvent: e => go(e)}" gives "go(e);".
  for (const TFvRegexMatch& m :
       Matches(text, decl + QStringLiteral("\\{\\s*handleEvent\\s*:\\s*(?:\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\\)|"
                                           "([A-Za-z_$][A-Za-z0-9_$]*))\\s*=>(?!\\s*\\{)\\s*([^,}]+)\\s*,?\\s*\\}\\s*;?"))) {
    if (m.Captured(4).isEmpty()) continue;
    define(m, QString(), FirstNonEmpty(m.Captured(2), m.Captured(3)), m.Captured(4) + u';', false, false, "object");
    ClaimMatch(AContext, m);
  }
}

void DiscoverAbortControllers(TScriptLoadContext& AContext)
{
  const QString& text = AContext.ScriptText;
  for (const TFvRegexMatch& m : Matches(
           text, QStringLiteral("(?is)\\b(?:const|let|var)\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*new\\s+AbortController\\s*\\(\\s*\\)\\s*;?"))) {
    TSimpleEventOperation op;
    op.Kind = seoDefineAbortController;
    op.SignalName = m.Captured(1);
    op.SignalIdentity = Identity("signal", AContext, m);
    AddOperation(AContext, std::move(op), m);
    ClaimMatch(AContext, m);
  }
  // Matches an abort call on any name; whether the name is a controller is settled during replay,
  // where unknown names are ignored. Calls inside claimed ranges, such as callback bodies, are
  // skipped because they do not run at load time, so callbacks must be discovered first.
  for (const TFvRegexMatch& m : Matches(text, QStringLiteral("(?is)\\b([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*abort\\s*\\(\\s*[^)]*\\)\\s*;?"))) {
    if (IsClaimedPosition(AContext, m.Start)) continue;
    TSimpleEventOperation op;
    op.Kind = seoAbortController;
    op.SignalName = m.Captured(1);
    AddOperation(AContext, std::move(op), m);
  }
}

// Finds addEventListener calls whose callback is written in place with a block. The pattern ends
// at the opening brace; the block is cut out by bracket matching, and a second pattern reads the
// rest of the call.
void DiscoverInlineListeners(TScriptLoadContext& AContext, TScriptTargetForm ATarget)
{
  int groups = 0;
  const QString target = TargetPattern(ATarget, groups);
  // The back reference to the opening quote depends on the target form: "\3" after two target
  // groups, "\2" after one.
  const QString back = QStringLiteral("\\%1").arg(groups + 1);
  const QString pattern = target + QStringLiteral("\\s*\\.\\s*addEventListener\\s*\\(\\s*(['\"])([A-Za-z][A-Za-z0-9:_-]*)") + back +
                          QStringLiteral("\\s*,\\s*(?:function(?:\\s+[A-Za-z_$][A-Za-z0-9_$]*)?\\s*\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\\)|"
                                         "(?:\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\\)|([A-Za-z_$][A-Za-z0-9_$]*))\\s*=>)\\s*\\{");
  const QString& text = AContext.ScriptText;
  QString body;
  qsizetype end = 0;
  for (const TFvRegexMatch& m : Matches(text, pattern)) {
    // The claim is tested first, so that a call inside a callback body spends nothing of the scan
    // budget.
    if (IsClaimedPosition(AContext, m.Start) || !ExtractBlockBody(AContext, m, body, end)) continue;
    // Anchored at the block's end (\G), without copying the rest of the text.
    TFvRegexMatch tail;
    // The call must close right after the block, with optional options before the parenthesis.
    // Otherwise, as with "}.bind(this))", the statement is dropped.
    if (!AcquireCachedRegEx(QStringLiteral("(?is)\\G\\s*(?:,\\s*([^)]*?))?\\s*\\)\\s*;?"))->Match(QStringView(text), &tail, end))
      continue;
    TSimpleEventOperation op;
    op.Kind = seoAddListener;
    op.TargetNodeId = TargetOf(AContext, ATarget, m);
    op.EventType = m.Captured(groups + 2);
    // The event object's name comes from the function's parameter, the arrow's list or the arrow's
    // bare name, whichever branch matched.
    op.EventObjectName = FirstNonEmpty(m.Captured(groups + 3), m.Captured(groups + 4), m.Captured(groups + 5));
    op.BodyText = body;
    op.OptionsText = tail.Captured(1);
    op.CallbackIdentity = Identity("inline", AContext, m);
    AddOperation(AContext, std::move(op), m);
    // Claims the whole statement, since the tail starts exactly at the block's end. The discovery
    // steps that follow then skip calls within the callback.
    ClaimRange(AContext, m.Start, end + tail.Length);
  }
}

// Handles adding and removing listeners where the callback is a plain name. An in-place function
// or arrow does not fit, because the name must be followed by a comma or the closing parenthesis.
// The name is looked up during replay, not here, as its meaning depends on the position in the
// source.
void DiscoverListenerCalls(TScriptLoadContext& AContext, const QString& AMethodName, TSimpleEventOperationKind AKind,
                           TScriptTargetForm ATarget)
{
  int groups = 0;
  const QString target = TargetPattern(ATarget, groups);
  const QString pattern = target + QStringLiteral("\\s*\\.\\s*") + AMethodName +
                          QStringLiteral("\\s*\\(\\s*(['\"])([A-Za-z][A-Za-z0-9:_-]*)") + QStringLiteral("\\%1").arg(groups + 1) +
                          QStringLiteral("\\s*,\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*(?:,\\s*([^)]*?))?\\s*\\)\\s*;?");
  for (const TFvRegexMatch& m : Matches(AContext.ScriptText, pattern)) {
    if (IsClaimedPosition(AContext, m.Start)) continue;
    TSimpleEventOperation op;
    op.Kind = AKind;
    op.TargetNodeId = TargetOf(AContext, ATarget, m);
    op.EventType = m.Captured(groups + 2);
    op.CallbackName = m.Captured(groups + 3);
    op.OptionsText = m.Captured(groups + 4);
    AddOperation(AContext, std::move(op), m);
  }
}

void DiscoverDispatchCalls(TScriptLoadContext& AContext, TScriptTargetForm ATarget)
{
  int groups = 0;
  const QString target = TargetPattern(ATarget, groups);
  // Here the quote is the second group after the target's, because the event class comes first;
  // hence the back reference to groups + 2.
  const QString pattern = target + QStringLiteral("\\s*\\.\\s*dispatchEvent\\s*\\(\\s*new\\s+(Event|CustomEvent)\\s*\\(\\s*(['\"])([A-Za-z][A-Za-z0-9:_-]*)") +
                          QStringLiteral("\\%1").arg(groups + 2) + QStringLiteral("\\s*(?:,\\s*([^)]*?))?\\)\\s*\\)\\s*;?");
  for (const TFvRegexMatch& m : Matches(AContext.ScriptText, pattern)) {
    if (IsClaimedPosition(AContext, m.Start)) continue;
    TSimpleEventOperation op;
    op.Kind = seoDispatchEvent;
    op.TargetNodeId = TargetOf(AContext, ATarget, m);
    op.EventType = m.Captured(groups + 3);
    op.OptionsText = m.Captured(groups + 4);
    const QString& init = op.OptionsText;
    // The three flags become true only for a literal "true"; a variable or an expression leaves
    // them false.
    op.Bubbles = CachedRegExIsMatch(init, QStringLiteral("(?is)\\bbubbles\\s*:\\s*true\\b"));
    op.Cancelable = CachedRegExIsMatch(init, QStringLiteral("(?is)\\bcancelable\\s*:\\s*true\\b"));
    op.Composed = CachedRegExIsMatch(init, QStringLiteral("(?is)\\bcomposed\\s*:\\s*true\\b"));
    // Detail is read for CustomEvent alone; a plain Event gets an empty match with start -1, which
    // the tests below treat as absent.
    const TFvRegexMatch detail = SameAscii(m.Captured(groups + 1), u"CustomEvent")
        ? CachedRegExMatch(init, QStringLiteral("(?is)\\bdetail\\s*:\\s*(?:(['\"])(.*?)\\1|([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?)\\b|"
                                                "(true|false)\\b|(null)\\b)"))
        : TFvRegexMatch{-1, 0, {}, {}};
    // Tests the quote, not the text, so that an empty string is still recorded as a string detail.
    if (detail.Start >= 0 && !detail.Captured(1).isEmpty()) {
      op.DetailKind = hdedString;
      op.DetailText = detail.Captured(2);
    } else if (detail.Start >= 0 && !detail.Captured(3).isEmpty()) {
      op.DetailKind = hdedNumber;
      op.DetailText = detail.Captured(3);
    } else if (detail.Start >= 0 && !detail.Captured(4).isEmpty()) {
      op.DetailKind = hdedBoolean;
      // The pattern ignores case, so the text is brought to plain "true" or "false".
      op.DetailText = LowerAscii(detail.Captured(4));
    } else if (detail.Start >= 0 && !detail.Captured(5).isEmpty()) {
      op.DetailKind = hdedNull;
      op.DetailText = QStringLiteral("null");
    }
    AddOperation(AContext, std::move(op), m);
  }
}

// Runs the discovery steps in the order their shared state requires. Variables come first because
// target lookups use them. Callbacks precede the rest because they claim their bodies, and
// in-place listeners precede named calls and dispatches for the same reason. Order of effect is
// not decided here but by the sort before replay.
void DiscoverScriptOperations(TScriptLoadContext& AContext)
{
  constexpr TScriptTargetForm kForms[] = {stfElementById, stfVariable, stfWindowOrDocument};
  DiscoverElementVariables(AContext);
  DiscoverCallbackDefinitions(AContext);
  DiscoverAbortControllers(AContext);
  for (TScriptTargetForm form : kForms) DiscoverInlineListeners(AContext, form);
  for (TScriptTargetForm form : kForms)
    DiscoverListenerCalls(AContext, QStringLiteral("addEventListener"), seoAddListener, form);
  for (TScriptTargetForm form : kForms)
    DiscoverListenerCalls(AContext, QStringLiteral("removeEventListener"), seoRemoveListener, form);
  for (TScriptTargetForm form : kForms) DiscoverDispatchCalls(AContext, form);
}

// Replays the queue in source order against the runtime. Definitions update the maps as they are
// reached, so a listener gets the callback and signal that its name stands for at that point.
void ExecuteScriptOperations(TScriptLoadContext& AContext, THtmlViewerJavaScriptEventRuntime& ARuntime)
{
  std::vector<TSimpleEventOperation>& ops = AContext.PendingOperations;
  std::stable_sort(ops.begin(), ops.end(), [](const TSimpleEventOperation& A, const TSimpleEventOperation& B) {
    return A.SourceIndex != B.SourceIndex ? A.SourceIndex < B.SourceIndex : A.Sequence < B.Sequence;
  });
  for (const TSimpleEventOperation& op : ops) {
    switch (op.Kind) {
    case seoDefineCallback: {
      TSimpleEventCallbackDefinition d;
      d.BodyText = op.BodyText;
      d.DirectlyCallable = op.CallbackDirectlyCallable;
      d.EventObjectName = op.EventObjectName;
      d.Identity = op.CallbackIdentity;
      d.ImplicitReturn = op.CallbackImplicitReturn;
      d.ParameterText = op.CallbackParameterText;
      // Replaces an earlier definition of the name from here on, function declarations included.
      // Listeners added before were handed the earlier body and identity.
      AContext.CallbackDefinitions.insert(LowerAscii(op.CallbackName), d);
      break;
    }
    case seoDefineAbortController:
      AContext.SignalIdentitiesByName.insert(LowerAscii(op.SignalName), op.SignalIdentity);
      break;
    case seoAddListener: {
      QString signal;
      const TFvRegexMatch s =
          CachedRegExMatch(op.OptionsText, QStringLiteral("(?is)\\bsignal\\s*:\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*signal\\b"));
      if (s.Start >= 0) {
        const auto it = AContext.SignalIdentitiesByName.constFind(LowerAscii(s.Captured(1)));
        // A listener that names a controller not defined up to this point is not added at all.
        if (it == AContext.SignalIdentitiesByName.constEnd()) break;
        signal = *it;
      }
      // An empty callback name marks a callback written in place, which carries its own body and
      // identity. A named one is looked up, and the listener is skipped if the name is unknown so
      // far.
      if (!op.CallbackName.isEmpty()) {
        const auto it = AContext.CallbackDefinitions.constFind(LowerAscii(op.CallbackName));
        if (it == AContext.CallbackDefinitions.constEnd()) break;
        const TSimpleEventCallbackDefinition d = *it;
        const QString body = InlineHelperCallbacks(d.BodyText, d.EventObjectName, u'|' + d.Identity + u'|', 0,
                                                   AContext.CallbackDefinitions);
        ARuntime.AddListener(op.TargetNodeId, op.EventType, d.Identity, d.EventObjectName, body, op.OptionsText, signal,
                             op.SourceIndex);
      } else {
        const QString body = InlineHelperCallbacks(op.BodyText, op.EventObjectName, u'|' + op.CallbackIdentity + u'|', 0,
                                                   AContext.CallbackDefinitions);
        ARuntime.AddListener(op.TargetNodeId, op.EventType, op.CallbackIdentity, op.EventObjectName, body, op.OptionsText,
                             signal, op.SourceIndex);
      }
      break;
    }
    case seoRemoveListener:
      // Removal passes the identity the name has now. In-place callbacks are never entered in the
      // definitions, so no name leads to them.
      if (const auto it = AContext.CallbackDefinitions.constFind(LowerAscii(op.CallbackName));
          it != AContext.CallbackDefinitions.constEnd())
        ARuntime.RemoveListener(op.TargetNodeId, op.EventType, it->Identity, op.OptionsText);
      break;
    case seoDispatchEvent:
      ARuntime.DispatchStartupEvent(op.EventType, op.TargetNodeId, op.Bubbles, op.Cancelable, op.Composed, op.DetailKind,
                                    op.DetailText);
      break;
    case seoAbortController:
      // Aborts by the identity current for the name. After the variable is given a new controller,
      // listeners tied to the earlier identity are not addressed by it.
      if (const auto it = AContext.SignalIdentitiesByName.constFind(LowerAscii(op.SignalName));
          it != AContext.SignalIdentitiesByName.constEnd())
        ARuntime.AbortListenerSignal(*it);
      break;
    }
  }
}

// Walks the page's script elements in order, discovering and replaying each before the next. One
// context serves them all, so callbacks and controllers of an earlier script can be used by a
// later one. Without a root or with blank text nothing happens.
void LoadPageScriptOperations(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString& AHtml, const THtmlNode* ARoot)
{
  if (!ARoot || ScriptTrim(AHtml).isEmpty()) return;
  TScriptLoadContext context;
  context.DocumentNodeId = ARoot->NodeId;
  context.PageText = AHtml;
  context.Root = ARoot;
  // Every script element, whatever its attributes: its text runs to the first "</script>".
  const std::shared_ptr<const TFvRegex> open = AcquireCachedRegEx(QStringLiteral("(?is)<script\\b[^>]*>"));
  TFvRegexMatch m;
  qsizetype from = 0;
  while (from < AHtml.size() && open->Match(QStringView(AHtml), &m, from)) {
    const qsizetype textStart = m.Start + m.Length;
    const qsizetype close = AHtml.indexOf(QLatin1String("</script>"), textStart, Qt::CaseInsensitive);
    // A script without a closing tag ends the walk; neither it nor anything after it is processed.
    if (close < 0) break;
    context.ScriptText = AHtml.mid(textStart, close - textStart);
    // The 1-based position of the opening tag, not of the text. It sets identities and source
    // indexes of different scripts apart.
    context.ScriptOffset = int(m.Start) + 1;
    // Queue and claims hold for one script text: a leftover operation would be replayed again, and
    // old claims would hide positions in the new text. The scan budget likewise starts anew.
    context.PendingOperations.clear();
    context.ClaimedRanges.clear();
    context.BracketScanned = 0;
    DiscoverScriptOperations(context);
    ExecuteScriptOperations(context, ARuntime);
    // Continues after the nine characters of the closing tag, so an opening tag quoted inside a
    // script's text is not taken for an element.
    from = close + 9;
  }
}
