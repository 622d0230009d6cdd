/*
 * Carries out the changes a script makes to a THtmlNode tree: attributes, data keys, inline style,
 * class lists, text and the placing of nodes. A node has one owner at a time, either its parent's
 * Children or ARun.DetachedNodes; an insertion takes it from the one and PlaceOwned hands it to
 * the new parent. The node functions return a change count, which for moves depends on whether the
 * nodes hang below ARun.Root, while the attribute, style and class functions return whether they
 * wrote something. Script-made nodes are charged against a limit in ARun, and changed nodes are
 * marked SyntaxModified.
 */
#include "html/binding/FvHtml.DomMutation.h"

#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.StyleText.h"

#include <algorithm>

namespace {

// Shifts only A to Z by 32, so 'A' (65) becomes 'a' (97). Letters outside ASCII stay as they are,
// which keeps the result independent of locale and of Unicode case rules.
QString AsciiLower(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

bool IsElementNode(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement; }
bool IsContainerNode(const THtmlNode* ANode) { return ANode && (ANode->Kind == hnElement || ANode->Kind == hnDocument); }

// Writes AValue under AName (lower case): empty removes the entry, an absent name is appended.
void WriteAttributeValue(THtmlNode* ANode, const QString& AName, const QString& AValue)
{
  auto& list = ANode->Attributes;
  const auto it = std::find_if(list.begin(), list.end(), [&](const THtmlAttribute& A) { return HtmlSameText(A.Name, AName); });
  if (AValue.isEmpty()) {
    if (it != list.end()) list.erase(it);
  } else if (it != list.end()) {
    it->Value = AValue;
  } else {
    list.push_back({AName, AValue});
  }
}

bool IsClassSeparator(QChar C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r'; }
// Wider than IsClassSeparator by the form feed. This one judges tokens handed in by a script, the
// other splits the value already stored.
bool IsTokenBlank(QChar C) { return IsClassSeparator(C) || C == u'\f'; }

// New nodes start out marked as modified, so callers need to set the flag only on nodes that
// existed before.
std::unique_ptr<THtmlNode> NewNode(THtmlNodeKind AKind)
{
  auto node = std::make_unique<THtmlNode>(AKind);
  node->SyntaxModified = true;
  return node;
}

// Takes the node out of DetachedNodes (searched from the newest end) without destroying it.
std::unique_ptr<THtmlNode> TakeFromDetached(TSimpleDomMutationRun& ARun, const THtmlNode* ANode)
{
  auto& list = ARun.DetachedNodes;
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].get() == ANode) {
      // Ownership leaves the slot before the erase, so the erase drops an empty pointer and not
      // the node.
      std::unique_ptr<THtmlNode> out = std::move(list[i]);
      list.erase(list.begin() + std::ptrdiff_t(i));
      return out;
    }
  return nullptr;
}

// The ancestor test prevents cycles: a node put below itself or one of its descendants would end
// up owning itself. Text nodes are refused as parents because only elements and documents hold
// children.
bool InsertRefused(const THtmlNode* AParent, const THtmlNode* ANode)
{
  return !AParent || !ANode || !IsContainerNode(AParent) || AParent == ANode || IsAncestorOrSelfNode(ANode, AParent);
}

// With three children, -1 becomes 0 and 9 becomes 3, so the insert position is always a valid one,
// the end included.
int ClampIndex(const THtmlNode* AParent, int AIndex)
{
  return std::clamp(AIndex, 0, int(AParent->Children.size()));
}

// ANode must not be null. The raw pointer is taken before the move and stays valid afterwards,
// since only the ownership moves and not the node.
THtmlNode* PlaceOwned(THtmlNode* AParent, std::unique_ptr<THtmlNode> ANode, int AIndex)
{
  THtmlNode* raw = ANode.get();
  raw->Parent = AParent;
  AParent->Children.insert(AParent->Children.begin() + ClampIndex(AParent, AIndex), std::move(ANode));
  AParent->SyntaxModified = true;
  return raw;
}

// Moves every child of AFragment into AParent from AIndex on; the fragment stays, empty.
int InsertFragmentChildren(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* AFragment, int AIndex)
{
  int count = 0;
  int index = ClampIndex(AParent, AIndex);
  // Asked once for all children, as their insertion does not change whether the parent is
  // connected.
  const bool parentConnected = IsConnectedNode(ARun, AParent);
  std::vector<std::unique_ptr<THtmlNode>> children = std::move(AFragment->Children);
  AFragment->Children.clear();
  for (auto& child : children) {
    child->Parent = nullptr;
    // One change per child, but only below a connected parent: three children count as 3 there and
    // as 0 in a detached tree.
    if (parentConnected) ++count;
    // The rising index keeps the order: three children inserted at 2 end up at 2, 3 and 4.
    PlaceOwned(AParent, std::move(child), index++);
  }
  AFragment->SyntaxModified = true;
  return count;
}

// Inserts ANode (or a fragment's children) at AIndex; AConnectedBefore tells whether ANode was
// connected before the caller took it out.
int InsertTaken(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, int AIndex, bool AConnectedBefore)
{
  if (ANode->Kind == hnDocument) return InsertFragmentChildren(ARun, AParent, ANode, AIndex);
  // Moving a node out of the connected tree into a detached parent is a visible change too, hence
  // the second condition.
  const int count = IsConnectedNode(ARun, AParent) || AConnectedBefore ? 1 : 0;
  // The node leaves its old place before AIndex is applied, so within one parent the index counts
  // in the shortened list. With A, B, C, putting A at 2 finds B, C and gives B, C, A.
  std::unique_ptr<THtmlNode> owned = DetachScriptNode(ARun, ANode);
  if (!owned) return 0;
  PlaceOwned(AParent, std::move(owned), AIndex);
  return count;
}

// Copies node by node and counts each copy against the run's limit. On failure ACopy may hold a
// partial tree, which the caller has to discard.
bool DeepCopy(TSimpleDomMutationRun& ARun, const THtmlNode* ASource, std::unique_ptr<THtmlNode>& ACopy, bool ADeep)
{
  // Checked at each level, so a refused tag deep inside the source makes the whole deep copy fail.
  if (ASource->Kind == hnElement && !IsCreatableTagName(ASource->TagName)) return false;
  if (ARun.CreatedNodeCount >= kScriptCreatedNodeLimit) return false;
  ++ARun.CreatedNodeCount;
  ACopy = NewNode(ASource->Kind);
  ACopy->Namespace = ASource->Namespace;
  ACopy->TagName = ASource->TagName;
  ACopy->Text = ASource->Text;
  ACopy->Attributes = ASource->Attributes;
  if (!ADeep) return true;
  for (const auto& child : ASource->Children) {
    std::unique_ptr<THtmlNode> copy;
    // The created-node limit bounds the recursion as well as the copy.
    if (!DeepCopy(ARun, child.get(), copy, true)) return false;
    PlaceOwned(ACopy.get(), std::move(copy), int(ACopy->Children.size()));
  }
  return true;
}

// Maps script property names to attribute names for ReflectedPropertyAttribute. The attribute is
// the property's name in lower case, except for htmlFor, which belongs to "for".
const struct {
  const char* Property;
  const char* Attribute;
} kReflected[] = {
    {"title", "title"},       {"lang", "lang"},
    {"dir", "dir"},           {"value", "value"},
    {"name", "name"},         {"type", "type"},
    {"placeholder", "placeholder"}, {"href", "href"},
    {"src", "src"},           {"alt", "alt"},
    {"role", "role"},         {"rel", "rel"},
    {"target", "target"},     {"download", "download"},
    {"accept", "accept"},     {"action", "action"},
    {"method", "method"},     {"enctype", "enctype"},
    {"autocomplete", "autocomplete"}, {"pattern", "pattern"},
    {"min", "min"},           {"max", "max"},
    {"step", "step"},         {"rows", "rows"},
    {"cols", "cols"},         {"spellcheck", "spellcheck"},
    {"draggable", "draggable"}, {"htmlFor", "for"},
    {"tabIndex", "tabindex"}, {"maxLength", "maxlength"},
    {"minLength", "minlength"}, {"colSpan", "colspan"},
    {"rowSpan", "rowspan"},   {"contentEditable", "contenteditable"},
    {"inputMode", "inputmode"},
};

// Needs no attribute column, since BooleanPropertyAttribute lowers the name itself: readOnly gives
// readonly.
const char* const kBooleanProperties[] = {"hidden",  "disabled",  "checked", "selected", "multiple",
                                          "required", "readOnly", "autofocus", "open",   "controls",
                                          "loop",    "muted",     "autoplay"};

// IsCreatableTagName consults this list for new elements as well as for clones, so a tag named
// here can be produced by neither.
const char* const kRefusedTags[] = {"base", "embed", "iframe", "link", "meta", "object", "script", "style"};

// The style-text check: quotes, backslashes and parentheses must balance.
bool StyleTextBalanced(const QString& AText)
{
  // Zero means outside a string, otherwise it holds the quote character that will close it.
  char16_t quote = 0;
  int depth = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    // The character after a backslash is skipped, inside and outside strings, so an escaped quote
    // neither opens nor closes one.
    if (c == u'\\') {
      ++i;
      continue;
    }
    // Inside a string, parentheses do not count. In url("a)") the first closing parenthesis is
    // passed over and the second brings the depth from 1 back to 0.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // A closing parenthesis without an open one fails at once. Comparing totals at the end would
      // let ")(" through.
      if (depth == 0) return false;
      --depth;
    }
  }
  return quote == 0 && depth == 0;
}

}  // namespace

bool SetNodeAttribute(THtmlNode* ANode, const QString& AName, const QString& AValue)
{
  if (!IsElementNode(ANode) || AName.isEmpty()) return false;
  const QString name = AsciiLower(AName);
  // An equal value is reported as no change, and the node is not marked as modified.
  if (HtmlSameText(ANode->Attr(name), AValue)) return false;
  WriteAttributeValue(ANode, name, AValue);
  ANode->SyntaxModified = true;
  return true;
}

bool RemoveNodeAttribute(THtmlNode* ANode, const QString& AName)
{
  if (!IsElementNode(ANode) || AName.isEmpty()) return false;
  auto& list = ANode->Attributes;
  const QString name = AsciiLower(AName);
  const auto it = std::find_if(list.begin(), list.end(), [&](const THtmlAttribute& A) { return HtmlSameText(A.Name, name); });
  if (it == list.end()) return false;
  list.erase(it);
  ANode->SyntaxModified = true;
  return true;
}

bool ToggleNodeAttribute(THtmlNode* ANode, const QString& AName, bool AForceGiven, bool AForce)
{
  if (!IsElementNode(ANode)) return false;
  const QString name = AsciiLower(ScriptTrim(AName));
  if (name.isEmpty()) return false;
  const bool present = ANode->FindAttribute(name) != nullptr;
  // Without a forced state the attribute flips. With one, asking for the state it already has ends
  // in the next line without a write.
  const bool wanted = AForceGiven ? AForce : !present;
  if (wanted == present) return false;
  if (!wanted) return RemoveNodeAttribute(ANode, name);
  // Appended directly, because SetNodeAttribute would take an empty value as a request to remove
  // the attribute.
  ANode->Attributes.push_back({name, QString()});
  ANode->SyntaxModified = true;
  return true;
}

// Turns a script's dataset key into its attribute name: userId becomes data-user-id. Letters,
// underscores and, after the first character, digits are allowed. On failure AAttribute is left
// empty.
bool DatasetAttributeName(const QString& AKey, QString& AAttribute)
{
  AAttribute.clear();
  const QString key = ScriptTrim(AKey);
  if (key.isEmpty() || key.size() > kScriptNameLimit) return false;
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QChar c = key[i];
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
  }
  QString out = QStringLiteral("data-");
  for (const QChar c : key) {
    // Each capital gets its own hyphen, even at the start, so Id gives data--id.
    if (c >= u'A' && c <= u'Z') out += u'-' + QString(QChar(c.unicode() + 32));
    else out += c;
  }
  AAttribute = out;
  return true;
}

bool SetDatasetValue(THtmlNode* ANode, const QString& AKey, const QString& AValue)
{
  QString attribute;
  // The key is checked first, so a bad one returns false before the node is touched.
  return DatasetAttributeName(AKey, attribute) && SetNodeAttribute(ANode, attribute, AValue);
}

bool DeleteDatasetValue(THtmlNode* ANode, const QString& AKey)
{
  QString attribute;
  return DatasetAttributeName(AKey, attribute) && RemoveNodeAttribute(ANode, attribute);
}

// Brings script and CSS spellings to one form: backgroundColor and background-color both give
// background-color. ACssName stays empty when the name is refused.
bool NormalizeCssPropertyName(const QString& AName, QString& ACssName)
{
  ACssName.clear();
  const QString name = ScriptTrim(AName);
  if (name.isEmpty() || name.size() > kScriptNameLimit) return false;
  // The script name for float matches no conversion rule below, so it is handled on its own.
  if (name.compare(QLatin1String("cssFloat"), Qt::CaseInsensitive) == 0) {
    ACssName = QStringLiteral("float");
    return true;
  }
  // Custom properties keep their case, because CSS tells --Main and --main apart.
  if (name.startsWith(QLatin1String("--"))) {
    if (!CachedRegExIsMatch(name, QStringLiteral("^--[A-Za-z_][A-Za-z0-9_-]{0,125}$"))) return false;
    ACssName = name;
    return true;
  }
  QString out;
  out.reserve(name.size() + 8);
  for (const QChar c : name) {
    if (c >= u'A' && c <= u'Z') {
      out += u'-';
      out += QChar(c.unicode() + 32);
    } else if (c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) {
      out += c;
    } else {
      return false;
    }
  }
  // WebkitTransform gains its leading hyphen from the capital W, but msTransform starts in lower
  // case and gives ms-transform, so the hyphen is added here.
  if (out.startsWith(QLatin1String("ms-"))) out.prepend(u'-');
  // Checked on the converted name, which refuses a leading digit or a second leading hyphen: -Foo
  // becomes --foo and fails.
  if (!CachedRegExIsMatch(out, QStringLiteral("^-?[a-z][a-z0-9-]{0,127}$"))) return false;
  ACssName = out;
  return true;
}

bool SameCssPropertyName(const QString& A, const QString& B)
{
  if (A.startsWith(QLatin1String("--")) || B.startsWith(QLatin1String("--"))) return A == B;
  return HtmlSameText(A, B);
}

void ParseStyleDeclaration(const QString& ASegment, TSimpleDomStyleDeclarations& AList)
{
  const QString segment = ScriptTrim(ASegment);
  if (segment.isEmpty()) return;
  const qsizetype colon = FindStyleTextColon(segment);
  // Covers both a missing colon and a colon in first place, where the name would be empty. Such a
  // piece is dropped and the remaining ones are still read.
  if (colon <= 0) return;
  QString name;
  if (!NormalizeCssPropertyName(segment.left(colon), name)) return;
  QString value = ScriptTrim(segment.mid(colon + 1));
  if (value.isEmpty()) return;
  QString priority;
  // The lazy first group stops before the mark and its blanks, so "red ! important" gives the
  // value red and the priority important.
  const TFvRegexMatch m = CachedRegExMatch(value, QStringLiteral("(?is)^(.*?)\\s*!\\s*important\\s*$"));
  if (m.Start >= 0) {
    value = ScriptTrim(m.Captured(1));
    priority = QStringLiteral("important");
    if (value.isEmpty()) return;
  }
  // A later declaration replaces an earlier one and moves to the end: color red, top 1px, color
  // blue leaves top and then color blue.
  AList.removeIf([&](const TSimpleDomStyleDeclaration& D) { return SameCssPropertyName(D.Name, name); });
  AList.append({name, priority, value});
}

bool ParseStyleDeclarations(const QString& AText, TSimpleDomStyleDeclarations& AList)
{
  // Overlong text is refused before the list is cleared, so AList keeps its content here. After an
  // unbalanced text it is empty.
  if (AText.size() > kScriptStyleTextLimit) return false;
  AList.clear();
  if (!StyleTextBalanced(AText)) return false;
  for (const QString& piece : SplitStyleTextPieces(AText, u';')) ParseStyleDeclaration(piece, AList);
  return true;
}

// Each declaration ends in a semicolon, as in "color: red !important; top: 1px;". An empty list
// gives an empty text, which WriteStyleList takes as the sign to drop the attribute.
QString SerializeStyleDeclarations(const TSimpleDomStyleDeclarations& AList)
{
  QStringList parts;
  for (const TSimpleDomStyleDeclaration& d : AList) {
    QString text = d.Name + QStringLiteral(": ") + d.Value;
    if (d.Priority.compare(QLatin1String("important"), Qt::CaseInsensitive) == 0) text += QStringLiteral(" !important");
    parts << text + u';';
  }
  return parts.join(u' ');
}

namespace {

bool WriteStyleList(THtmlNode* ANode, const TSimpleDomStyleDeclarations& AList)
{
  const QString text = SerializeStyleDeclarations(AList);
  return text.isEmpty() ? RemoveNodeAttribute(ANode, QStringLiteral("style"))
                        : SetNodeAttribute(ANode, QStringLiteral("style"), text);
}

}  // namespace

bool SetStyleCssText(THtmlNode* ANode, const QString& AText)
{
  if (!IsElementNode(ANode)) return false;
  TSimpleDomStyleDeclarations list;
  // Text that cannot be read leaves the node as it was. Text that reads well but has no usable
  // declaration empties the list, and the style attribute goes.
  if (!ParseStyleDeclarations(AText, list)) return false;
  return WriteStyleList(ANode, list);
}

// Reads the whole style attribute, changes one entry and writes the list back. An empty AValue
// removes the entry, which is how RemoveStyleProperty works.
bool SetStyleProperty(THtmlNode* ANode, const QString& AName, const QString& AValue, const QString& APriority)
{
  if (!IsElementNode(ANode)) return false;
  const QString priority = AsciiLower(ScriptTrim(APriority));
  // Other priorities are refused before the style is read, so nothing changes.
  if (!priority.isEmpty() && priority != u"important") return false;
  QString name;
  if (!NormalizeCssPropertyName(AName, name)) return false;
  TSimpleDomStyleDeclarations list;
  if (!ParseStyleDeclarations(ANode->Attr(u"style"), list)) return false;
  const auto it = std::find_if(list.begin(), list.end(), [&](const TSimpleDomStyleDeclaration& D) {
    return SameCssPropertyName(D.Name, name);
  });
  if (!AValue.isEmpty()) {
    if (it == list.end()) {
      list.append({name, priority, AValue});
    } else {
      // The same value with the same priority is no change. Otherwise the entry is overwritten
      // where it stands, so it keeps its place among the declarations.
      if (it->Value == AValue && it->Priority.compare(priority, Qt::CaseInsensitive) == 0) return false;
      *it = {name, priority, AValue};
    }
  } else {
    if (it == list.end()) return false;
    list.erase(it);
  }
  return WriteStyleList(ANode, list);
}

bool RemoveStyleProperty(THtmlNode* ANode, const QString& AName) { return SetStyleProperty(ANode, AName, QString(), QString()); }

// Finds the third argument of a setProperty call in the statement's source text. For
// setProperty('color', 'red', 'important') it returns important, and with two arguments the result
// is empty. The second argument may be a quoted string or a plain identifier; other expressions do
// not match. Group 1 holds the opening quote so that the same one must close the argument.
QString SetPropertyPriorityArgument(const QString& AStatement)
{
  const TFvRegexMatch m = CachedRegExMatch(
      AStatement, QStringLiteral("(?is)setProperty\\s*\\(\\s*['\"][^'\"]+['\"]\\s*,\\s*(?:'[^']*'|\"[^\"]*\"|[A-Za-z_$][A-Za-z0-9_$]*)"
                                 "\\s*,\\s*(['\"])([^'\"]*)\\1\\s*\\)\\s*;?\\s*$"));
  return m.Start >= 0 ? m.Captured(2) : QString();
}

bool ReflectedPropertyAttribute(const QString& AProperty, QString& AAttribute)
{
  // Cleared first, so a caller that gets false does not see a name left over from an earlier call.
  AAttribute.clear();
  for (const auto& r : kReflected)
    if (AProperty.compare(QLatin1String(r.Property), Qt::CaseInsensitive) == 0) {
      AAttribute = QLatin1String(r.Attribute);
      return true;
    }
  return false;
}

bool BooleanPropertyAttribute(const QString& AProperty, QString& AAttribute)
{
  AAttribute.clear();
  for (const char* p : kBooleanProperties)
    if (AProperty.compare(QLatin1String(p), Qt::CaseInsensitive) == 0) {
      AAttribute = AsciiLower(QLatin1String(p));
      return true;
    }
  return false;
}

bool WriteClassList(THtmlNode* ANode, const QStringList& ATokens)
{
  if (!IsElementNode(ANode)) return false;
  const QString joined = ATokens.join(u' ');
  // Compared as exact text, so a different order or different spacing counts as a change. An
  // existing attribute whose last token is removed stays, with an empty value.
  if (joined == ANode->Attr(u"class")) return false;
  if (THtmlAttribute* a = ANode->FindAttribute(u"class")) a->Value = joined;
  else ANode->Attributes.push_back({QStringLiteral("class"), joined});
  ANode->SyntaxModified = true;
  return true;
}

bool ApplyClassListOperation(THtmlNode* ANode, const QString& AOperation, const QString& AToken,
                             const QString& ANewToken, bool AForceGiven, bool AForce)
{
  if (!IsElementNode(ANode)) return false;
  // A token with a blank inside would fall apart into several on the next read, so it is refused
  // before the operation is looked at.
  auto usable = [](const QString& T) { return !T.isEmpty() && std::none_of(T.begin(), T.end(), IsTokenBlank); };
  if (!usable(AToken)) return false;
  if (AOperation == u"replace" && !usable(ANewToken)) return false;
  QStringList tokens;
  const QString current = ANode->FindAttribute(u"class") ? ANode->FindAttribute(u"class")->Value : QString();
  qsizetype start = -1;
  // Runs one step past the end, which acts as a separator and closes the last token. The end test
  // comes first so that the string is not indexed there.
  for (qsizetype i = 0; i <= current.size(); ++i) {
    const bool separator = i == current.size() || IsClassSeparator(current[i]);
    if (!separator && start < 0) start = i;
    if (separator && start >= 0) {
      const QString token = current.mid(start, i - start);
      // Repeated tokens are kept once, at their first place: "a b a" gives a and b.
      if (!tokens.contains(token)) tokens << token;
      start = -1;
    }
  }
  const qsizetype at = tokens.indexOf(AToken);
  if (AOperation == u"add") {
    if (at < 0) tokens << AToken;
  } else if (AOperation == u"remove") {
    if (at >= 0) tokens.removeAt(at);
  } else if (AOperation == u"toggle") {
    const bool wanted = AForceGiven ? AForce : at < 0;
    if (wanted && at < 0) tokens << AToken;
    if (!wanted && at >= 0) tokens.removeAt(at);
  } else if (AOperation == u"replace") {
    if (at < 0 || ANewToken == AToken) return false;
    // If the new token is already there, the old one is only removed, so that no duplicate arises:
    // in "a b", replacing a by b leaves "b". In "a c" it takes over the place and gives "b c".
    if (tokens.contains(ANewToken)) tokens.removeAt(at);
    else tokens[at] = ANewToken;
  } else {
    return false;
  }
  // Written even when the operation itself found nothing to do, so adding a to " a  b " still
  // tidies the value to "a b" and returns true.
  return WriteClassList(ANode, tokens);
}

// With AKeep the old children move into that list and pointers to them stay valid. Without it they
// are destroyed by the clear below.
bool ReplaceElementText(THtmlNode* ANode, const QString& AText, TDetachedNodeList* AKeep)
{
  if (!IsElementNode(ANode)) return false;
  if (ANode->Children.size() == 1 && ANode->Children[0]->Kind == hnText && ANode->Children[0]->Text == AText) return false;
  for (auto& child : ANode->Children) {
    child->Parent = nullptr;
    if (AKeep) AKeep->push_back(std::move(child));
  }
  ANode->Children.clear();
  auto text = NewNode(hnText);
  text->Text = AText;
  PlaceOwned(ANode, std::move(text), 0);
  return true;
}

bool InsertElementText(THtmlNode* ANode, const QString& AText, bool AAtStart)
{
  if (!IsElementNode(ANode)) return false;
  auto text = NewNode(hnText);
  text->Text = AText;
  PlaceOwned(ANode, std::move(text), AAtStart ? 0 : int(ANode->Children.size()));
  return true;
}

// Climbs the parents, starting at the node itself, so the root counts as connected. The step limit
// bounds the walk, and a null node gives false.
bool IsConnectedNode(const TSimpleDomMutationRun& ARun, const THtmlNode* ANode)
{
  int examined = 0;
  for (const THtmlNode* n = ANode; n && examined < kScriptAncestorWalkLimit; n = n->Parent, ++examined)
    if (n == ARun.Root) return true;
  return false;
}

bool IsAncestorOrSelfNode(const THtmlNode* ACandidate, const THtmlNode* ANode)
{
  if (!ACandidate) return false;
  int examined = 0;
  for (const THtmlNode* n = ANode; n && examined < kScriptAncestorWalkLimit; n = n->Parent, ++examined)
    if (n == ACandidate) return true;
  return false;
}

bool IsCreatableTagName(const QString& ATag)
{
  // Allows 1 to 64 characters, starting with a letter.
  if (!CachedRegExIsMatch(ATag, QStringLiteral("^[A-Za-z][A-Za-z0-9:_-]{0,63}$"))) return false;
  for (const char* refused : kRefusedTags)
    if (ATag.compare(QLatin1String(refused), Qt::CaseInsensitive) == 0) return false;
  return true;
}

THtmlNode* CreateScriptElement(TSimpleDomMutationRun& ARun, const QString& ATag)
{
  const QString tag = ScriptTrim(ATag);
  // Both tests come before the counting, so a refused tag does not use up the limit.
  if (ARun.CreatedNodeCount >= kScriptCreatedNodeLimit || !IsCreatableTagName(tag)) return nullptr;
  ++ARun.CreatedNodeCount;
  auto node = NewNode(hnElement);
  node->TagName = AsciiLower(tag);
  return KeepDetachedNode(ARun, std::move(node));
}

THtmlNode* CreateScriptTextNode(TSimpleDomMutationRun& ARun, const QString& AText)
{
  if (ARun.CreatedNodeCount >= kScriptCreatedNodeLimit) return nullptr;
  ++ARun.CreatedNodeCount;
  auto node = NewNode(hnText);
  node->Text = AText;
  return KeepDetachedNode(ARun, std::move(node));
}

// A fragment is a document node without a parent. The insert functions recognise it by its kind
// and hand over its children instead of the node.
THtmlNode* CreateScriptFragment(TSimpleDomMutationRun& ARun)
{
  if (ARun.CreatedNodeCount >= kScriptCreatedNodeLimit) return nullptr;
  ++ARun.CreatedNodeCount;
  return KeepDetachedNode(ARun, NewNode(hnDocument));
}

THtmlNode* CloneScriptNode(TSimpleDomMutationRun& ARun, const THtmlNode* ANode, bool ADeep)
{
  if (!ANode) return nullptr;
  std::unique_ptr<THtmlNode> copy;
  // A failed deep copy is destroyed here; the counts it took stay taken.
  if (!DeepCopy(ARun, ANode, copy, ADeep)) return nullptr;
  return KeepDetachedNode(ARun, std::move(copy));
}

// Takes a node from whichever owner has it: its parent, or DetachedNodes if it has none. The
// caller must place or keep the result, otherwise the node is destroyed and a script's pointer to
// it dangles.
std::unique_ptr<THtmlNode> DetachScriptNode(TSimpleDomMutationRun& ARun, THtmlNode* ANode)
{
  if (!ANode) return nullptr;
  if (THtmlNode* parent = ANode->Parent) {
    std::unique_ptr<THtmlNode> out = parent->RemoveChild(ANode);
    if (!out) return nullptr;
    parent->SyntaxModified = true;
    out->Parent = nullptr;
    return out;
  }
  return TakeFromDetached(ARun, ANode);
}

// The counterpart of DetachScriptNode: the run becomes the owner, so the returned pointer stays
// usable while the node is in the list.
THtmlNode* KeepDetachedNode(TSimpleDomMutationRun& ARun, std::unique_ptr<THtmlNode> ANode)
{
  if (!ANode) return nullptr;
  THtmlNode* raw = ANode.get();
  raw->Parent = nullptr;
  ARun.DetachedNodes.push_back(std::move(ANode));
  return raw;
}

int InsertScriptNodeAt(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, int AIndex)
{
  if (InsertRefused(AParent, ANode)) return 0;
  // Connection is asked here, before the node is taken out, as it could no longer be told
  // afterwards.
  return InsertTaken(ARun, AParent, ANode, AIndex, IsConnectedNode(ARun, ANode));
}

int AppendScriptNode(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, bool AAtStart)
{
  if (!AParent) return 0;
  // The end index is taken before the node leaves its place. If it is already a child here, the
  // index is one too high by then, and ClampIndex brings it back to the end.
  return InsertScriptNodeAt(ARun, AParent, ANode, AAtStart ? 0 : int(AParent->Children.size()));
}

namespace {

// Inserts ANode at AReference's place (or just after it) in AParent; the index is taken once
// ANode is out of the way, since it may stand before the reference.
int InsertAtReference(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, THtmlNode* AReference, bool AAfter)
{
  const bool connected = IsConnectedNode(ARun, ANode);
  if (ANode->Kind != hnDocument) {
    std::unique_ptr<THtmlNode> owned = DetachScriptNode(ARun, ANode);
    if (!owned) return 0;
    // With A, B, C and A going before C, C stands at 1 once A is out, giving B, A, C. An index
    // taken earlier would be 2 and put A behind C.
    const int index = AParent->IndexOfChild(AReference) + (AAfter ? 1 : 0);
    const int count = IsConnectedNode(ARun, AParent) || connected ? 1 : 0;
    PlaceOwned(AParent, std::move(owned), index);
    return count;
  }
  // The fragment's children do not come from AParent, so the reference does not shift and its
  // index can be taken right away.
  return InsertFragmentChildren(ARun, AParent, ANode, AParent->IndexOfChild(AReference) + (AAfter ? 1 : 0));
}

}  // namespace

int InsertScriptNodeBeside(TSimpleDomMutationRun& ARun, THtmlNode* AReference, THtmlNode* ANode, bool AAfter)
{
  // The reference must have a parent to stand beside. The node cannot be its own reference,
  // because taking it out would remove the place it points to.
  if (!AReference || !ANode || !AReference->Parent || ANode == AReference || InsertRefused(AReference->Parent, ANode))
    return 0;
  return InsertAtReference(ARun, AReference->Parent, ANode, AReference, AAfter);
}

int InsertScriptNodeBefore(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode, THtmlNode* AReference)
{
  if (!AParent || !ANode) return 0;
  // Without a reference the node goes to the end, as in the DOM's insertBefore.
  if (!AReference) return AppendScriptNode(ARun, AParent, ANode, false);
  if (AReference->Parent != AParent || ANode == AReference || InsertRefused(AParent, ANode)) return 0;
  return InsertAtReference(ARun, AParent, ANode, AReference, false);
}

int RemoveScriptNode(TSimpleDomMutationRun& ARun, THtmlNode* ANode)
{
  if (!ANode || !ANode->Parent) return 0;
  // Must come before the detaching, which cuts the path to the root.
  const int count = IsConnectedNode(ARun, ANode) ? 1 : 0;
  // The node is kept by the run and not destroyed, so a script can insert it again later.
  KeepDetachedNode(ARun, DetachScriptNode(ARun, ANode));
  return count;
}

int RemoveScriptChild(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode)
{
  return ANode && AParent && ANode->Parent == AParent ? RemoveScriptNode(ARun, ANode) : 0;
}

void RemoveAllScriptChildren(TSimpleDomMutationRun& ARun, THtmlNode* ANode)
{
  if (!ANode) return;
  // Moving the children out leaves null slots in the list, so the clear has to follow before the
  // list is used again.
  for (auto& child : ANode->Children) KeepDetachedNode(ARun, std::move(child));
  ANode->Children.clear();
  ANode->SyntaxModified = true;
}

int ReplaceChildrenWithNode(TSimpleDomMutationRun& ARun, THtmlNode* AParent, THtmlNode* ANode)
{
  if (InsertRefused(AParent, ANode)) return 0;
  // Notes before the changes whether a connected parent gets new content. It does not when the
  // node is already its only child.
  const bool willChange =
      IsConnectedNode(ARun, AParent) && !(AParent->Children.size() == 1 && AParent->Children[0].get() == ANode);
  const bool connected = IsConnectedNode(ARun, ANode);
  int count = 0;
  if (ANode->Kind == hnDocument) {
    RemoveAllScriptChildren(ARun, AParent);
    count = InsertFragmentChildren(ARun, AParent, ANode, 0);
  } else {
    // Taken out before the parent is emptied. If that fails, the function returns with the old
    // children still in place.
    std::unique_ptr<THtmlNode> owned = DetachScriptNode(ARun, ANode);
    if (!owned) return 0;
    RemoveAllScriptChildren(ARun, AParent);
    count = IsConnectedNode(ARun, AParent) || connected ? 1 : 0;
    PlaceOwned(AParent, std::move(owned), 0);
  }
  // Matters for an empty fragment: it inserts nothing and counts 0, yet a connected parent was
  // emptied, which is reported as one change.
  return count == 0 && willChange ? 1 : count;
}

int ClearScriptChildren(TSimpleDomMutationRun& ARun, THtmlNode* ANode)
{
  if (!IsContainerNode(ANode) || ANode->Children.empty()) return 0;
  const int count = IsConnectedNode(ARun, ANode) ? 1 : 0;
  RemoveAllScriptChildren(ARun, ANode);
  return count;
}

int ReplaceScriptNodeWith(TSimpleDomMutationRun& ARun, THtmlNode* ANode, THtmlNode* AReplacement)
{
  if (!ANode || !AReplacement || !ANode->Parent || ANode == AReplacement || IsAncestorOrSelfNode(AReplacement, ANode->Parent))
    return 0;
  const bool connected = IsConnectedNode(ARun, ANode) || IsConnectedNode(ARun, AReplacement);
  std::unique_ptr<THtmlNode> replacement;
  if (AReplacement->Kind != hnDocument) {
    // Comes before the index is taken, because the replacement may be an earlier sibling. With R,
    // X, N, replacing N by R first leaves X, N, so N is at 1 and the result is X, R.
    replacement = DetachScriptNode(ARun, AReplacement);
    if (!replacement) return 0;
  }
  THtmlNode* parent = ANode->Parent;
  const int index = parent->IndexOfChild(ANode);
  // The replaced node goes to DetachedNodes and stays usable for the script.
  KeepDetachedNode(ARun, DetachScriptNode(ARun, ANode));
  int count = 0;
  if (replacement) {
    count = IsConnectedNode(ARun, parent) || connected ? 1 : 0;
    PlaceOwned(parent, std::move(replacement), index);
  } else {
    count = InsertFragmentChildren(ARun, parent, AReplacement, index);
  }
  // Replacing a connected node by an empty fragment inserts nothing but still removes the node, so
  // it counts as one change.
  return count == 0 && connected ? 1 : count;
}

int SetScriptTextContent(TSimpleDomMutationRun& ARun, THtmlNode* ANode, const QString& AText)
{
  if (!ANode) return 0;
  // A text node has no children to swap, so its own text is changed. Unlike with the moving
  // functions, the result is 1 whether or not the node is connected.
  if (ANode->Kind == hnText) {
    if (ANode->Text == AText) return 0;
    ANode->Text = AText;
    ANode->SyntaxModified = true;
    return 1;
  }
  if (!IsContainerNode(ANode)) return 0;
  if (ANode->Children.size() == 1 && ANode->Children[0]->Kind == hnText && ANode->Children[0]->Text == AText) return 0;
  // Empty text leaves the node without children and makes no text node, so it works even when the
  // creation limit is reached.
  if (AText.isEmpty()) {
    RemoveAllScriptChildren(ARun, ANode);
    return 1;
  }
  // Checked before the children are removed, so that reaching the limit leaves the old content in
  // place.
  if (ARun.CreatedNodeCount >= kScriptCreatedNodeLimit) return 0;
  RemoveAllScriptChildren(ARun, ANode);
  ++ARun.CreatedNodeCount;
  auto text = NewNode(hnText);
  text->Text = AText;
  PlaceOwned(ANode, std::move(text), 0);
  return 1;
}

// Adds a new text node on each call and does not merge it with neighbouring text. The result is 1
// in a detached tree too, and 0 means that the parent cannot hold children or the limit is
// reached.
int InsertScriptTextChild(TSimpleDomMutationRun& ARun, THtmlNode* ANode, const QString& AText, bool AAtStart)
{
  if (!IsContainerNode(ANode) || ARun.CreatedNodeCount >= kScriptCreatedNodeLimit) return 0;
  ++ARun.CreatedNodeCount;
  auto text = NewNode(hnText);
  text->Text = AText;
  PlaceOwned(ANode, std::move(text), AAtStart ? 0 : int(ANode->Children.size()));
  return 1;
}
