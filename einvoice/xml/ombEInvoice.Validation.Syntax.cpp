// The syntax rules of the CEN rule set that the model cannot see: counts and combinations of
// elements in the UBL or CII document itself (UBL-SR-*, UBL-CR-*, UBL-DT-*, CII-SR-*,
// CII-DT-*). They run on the parsed tree for every profile the CEN rules cover.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.CodeLists.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "platform/rtl/FvRtl.StringPool.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>


namespace {

// ParseName hands out the address of this string and SameStep compares such addresses, so it has
// to stay one object that lives as long as the program. A copy with the same text would still
// match elements, but steps pointing at the copy would no longer merge with steps pointing here.
const QString KNsUblExt = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2");

// Walks depth first and appends a child before going into it, which is what gives Descendants its
// document order. ANode itself is never a result. Both the local name and the namespace have to
// agree, so the prefix written in the document does not matter. The depth test ends the recursion,
// so a very deeply nested document cannot exhaust the stack.
void Collect(const TeiXmlNode* ANode, const QString& ANamespace, const QString& AName, int ADepth,
             std::vector<const TeiXmlNode*>& AOut)
{
  if (!ANode || ADepth > EiXmlMaxDepth) return;
  for (const auto& c : ANode->Children()) {
    if (c->LocalName() == AName && c->NamespaceURI() == ANamespace) AOut.push_back(c.get());
    Collect(c.get(), ANamespace, AName, ADepth + 1, AOut);
  }
}

// Every descendant element with that name (document order).
std::vector<const TeiXmlNode*> Descendants(const TeiXmlNode* ANode, const QString& ANamespace, const QString& AName)
{
  std::vector<const TeiXmlNode*> out;
  Collect(ANode, ANamespace, AName, 0, out);
  return out;
}

// Adds an error and does not look whether the rule was reported before, so a caller that may meet
// several offenders has to stop after the first by itself. The position reads like "Zeile 12" and
// stays empty without a node or without a positive line number.
void Fail(TeiValidationResult& AResult, const char* ARule, const char* AText, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svError, QString::fromUtf8(AText), QString(),
              ANode && ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}


// One row of the absence table, and its path parsed once: each step is a choice of names; an
// attribute can only be the last step.
struct TAbsentRule {
  const char* Id;
  TeiSeverity Severity;
  const char* Path;
};

// The included file supplies the rows as initialisers of TAbsentRule, so their columns have to
// follow the member order of that struct. The row order is kept down to CheckAbsent and becomes
// the order of the findings.
constexpr TAbsentRule KAbsentUbl[] = {
#include "einvoice/xml/ombEInvoice.SyntaxRuleTableUbl.inc"
};
constexpr TAbsentRule KAbsentCii[] = {
#include "einvoice/xml/ombEInvoice.SyntaxRuleTableCii.inc"
};

// How often a path may reach something below each element that a context path reaches.
struct TCountRule {
  const char* Id;
  TeiSeverity Severity;
  const char* Context;  // empty: the document element
  const char* Path;
  // Least and Most are both inclusive. 1 and 1 ask for exactly one, 0 and 1 allow at most one, and
  // 1 and -1 ask for at least one without an upper limit. CheckCounts also picks the wording of
  // its message from these two values.
  int Least;
  int Most;
};

constexpr TCountRule KCountCii[] = {
#include "einvoice/xml/ombEInvoice.SyntaxCountTableCii.inc"
};
constexpr TCountRule KCountUbl[] = {
#include "einvoice/xml/ombEInvoice.SyntaxCountTableUbl.inc"
};

// A step's names point into the rule text and the namespace constants: the tables compile
// thousands of steps, which as strings of their own were most of a validation's heap.
struct TStepName {
  // Always the address of one of the namespace constants, never of a temporary. Matches reads
  // through it, and SameStep compares only the address. Because it is null for an attribute,
  // Attribute has to be tested before it is dereferenced.
  const QString* Namespace = nullptr;  // null for an attribute
  QLatin1StringView Name;
  bool Attribute = false;
};

// The steps of a path, their names in one list: two allocations per path, not one per step.
class TSteps {
public:
  size_t size() const { return FEnds.size(); }
  bool empty() const { return FEnds.empty(); }
  // FEnds holds running totals, so a step's names lie between the previous end and its own. For
  // "ram:A/(ram:B|ram:C)/@x" FNames is A, B, C, x and FEnds is 1, 3, 4. Step 1 then begins at 1
  // and is 3 - 1 = 2 names long. AIndex must be below size(), and the span is valid only until
  // another name is added.
  std::span<const TStepName> operator[](size_t AIndex) const
  {
    const size_t begin = AIndex == 0 ? 0 : FEnds[AIndex - 1];
    return {FNames.data() + begin, FEnds[AIndex] - begin};
  }
  // Needs at least one step. The compiled form of an empty path has none, so callers have to deal
  // with that case first, as CheckCounts does for its context.
  std::span<const TStepName> front() const { return (*this)[0]; }
  void Reserve(size_t ASteps, size_t ANames)
  {
    FEnds.reserve(ASteps);
    FNames.reserve(ANames);
  }
  void Add(const TStepName& AName) { FNames.push_back(AName); }
  // Closes the step made of the names added since the last call. Names added without a following
  // EndStep belong to no step and cannot be reached through the index operator.
  void EndStep() { FEnds.push_back(FNames.size()); }

private:
  std::vector<TStepName> FNames;
  std::vector<size_t> FEnds;  // of each step in FNames
};

// The result of CompilePath, which fills only Anywhere and Steps. Compile adds Id, Severity and
// Path for the absence rules. Count and kind rules keep a pointer to their table row instead and
// leave those three at their defaults.
struct TCompiledRule {
  const char* Id = nullptr;  // of an absence rule
  TeiSeverity Severity{};
  const char* Path = nullptr;
  bool Anywhere = false;  // "//": the first step may match any element of the document
  TSteps Steps;
};

TStepName ParseName(std::string_view AText)
{
  TStepName n;
  // "@format" becomes the attribute name "format" with a null Namespace. The early return matters,
  // because the prefix chain below always sets a namespace.
  if (AText.starts_with('@')) {
    n.Attribute = true;
    n.Name = QLatin1StringView(AText.substr(1));
    return n;
  }
  const size_t colon = AText.find(':');
  const std::string_view prefix = AText.substr(0, colon);  // the whole name without a colon
  n.Name = QLatin1StringView(colon == std::string_view::npos ? AText : AText.substr(colon + 1));
  // The chain ends in a default: whatever is none of the six prefixes named here, a name without a
  // colon included, gets the namespace of EiNsCiiQdt. "cbc:ID" gives the prefix "cbc" and the name
  // "ID". A new prefix in the tables needs its own branch here, or its steps will be looked up in
  // that last namespace.
  n.Namespace = prefix == "cac"   ? &EiNsUblCac
                : prefix == "cbc" ? &EiNsUblCbc
                : prefix == "ext" ? &KNsUblExt
                : prefix == "rsm" ? &EiNsCiiRsm
                : prefix == "ram" ? &EiNsCiiRam
                : prefix == "udt" ? &EiNsCiiUdt
                                  : &EiNsCiiQdt;
  return n;
}

// APath must outlive the result (the tables and literals do): the names are views into it.
TCompiledRule CompilePath(const char* APath)
{
  TCompiledRule c;
  std::string_view path(APath);
  // An empty path yields no steps. Reach and ReachAll then return the start node itself, and
  // CheckCounts reads an empty context as the document element.
  if (path.empty()) return c;
  if (path.starts_with("//")) {
    c.Anywhere = true;
    path.remove_prefix(2);
  }
  // Each slash and each bar starts one more name, so slashes + bars + 1 is the number of names and
  // slashes + 1 the number of steps. Reserving exactly that keeps to the two allocations per path
  // that TSteps is built for. "ram:A/(ram:B|ram:C)" has one slash and one bar, hence two steps and
  // three names.
  size_t slashes = 0, bars = 0;
  for (const char ch : path) {
    slashes += ch == '/';
    bars += ch == '|';
  }
  c.Steps.Reserve(slashes + 1, slashes + bars + 1);
  while (true) {
    // The path is cut at slashes before brackets are looked at, so a bracketed choice can hold
    // alternative names for one step but no alternative sub-paths.
    const size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    // Drops the first and the last character of a bracketed step, taking the last one to be the
    // closing bracket. The size test keeps the subtraction from wrapping around when the step is a
    // single "(".
    if (step.starts_with('(')) step = step.substr(1, step.size() >= 2 ? step.size() - 2 : 0);
    // Adds one name per alternative. "ram:B|ram:C" adds B, cuts off everything up to and including
    // the bar, then adds C and leaves the loop because no bar remains. EndStep afterwards makes
    // the two a single step.
    while (true) {
      const size_t bar = step.find('|');
      c.Steps.Add(ParseName(step.substr(0, bar)));
      if (bar == std::string_view::npos) break;
      step.remove_prefix(bar + 1);
    }
    c.Steps.EndStep();
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return c;
}

// The absence tables as the program keeps them: ids and paths in string pools, so that their
// rows need no relocation at every start.
template <size_t N>
struct TAbsentStrings {
  const char* Ids[N];
  const char* Paths[N];
};

// Splits the rows into parallel arrays at compile time, since the string pools are built from
// plain arrays of strings. Index i stands for the same rule in Ids, in Paths and in the result of
// SeveritiesOf, so neither function may skip or reorder rows.
template <size_t N>
constexpr TAbsentStrings<N> StringsOf(const TAbsentRule (&ARules)[N])
{
  TAbsentStrings<N> out{};
  for (size_t i = 0; i < N; ++i) {
    out.Ids[i] = ARules[i].Id;
    out.Paths[i] = ARules[i].Path;
  }
  return out;
}

template <size_t N>
constexpr std::array<TeiSeverity, N> SeveritiesOf(const TAbsentRule (&ARules)[N])
{
  std::array<TeiSeverity, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = ARules[i].Severity;
  return out;
}

// Each table becomes an id pool, a path pool and a severity array, all constants with static
// lifetime. That lifetime is needed, because the compiled steps keep views into the path pool for
// as long as the program runs.
constexpr auto kAbsentUblStrings = StringsOf(KAbsentUbl);
constexpr auto kAbsentUblIds = FV_STRING_POOL(kAbsentUblStrings.Ids);
constexpr auto kAbsentUblPaths = FV_STRING_POOL(kAbsentUblStrings.Paths);
constexpr auto kAbsentUblSeverities = SeveritiesOf(KAbsentUbl);
constexpr auto kAbsentCiiStrings = StringsOf(KAbsentCii);
constexpr auto kAbsentCiiIds = FV_STRING_POOL(kAbsentCiiStrings.Ids);
constexpr auto kAbsentCiiPaths = FV_STRING_POOL(kAbsentCiiStrings.Paths);
constexpr auto kAbsentCiiSeverities = SeveritiesOf(KAbsentCii);

template <typename TIds, typename TPaths, size_t N>
std::vector<TCompiledRule> Compile(const TIds& AIds, const std::array<TeiSeverity, N>& ASeverities, const TPaths& APaths)
{
  // Ids, severities and paths are matched by index alone, so pools and severities taken from
  // tables of different length are refused at compile time. Two tables that happen to have the
  // same length would pass, so the arguments have to be kept together by hand.
  static_assert(TIds::size() == N && TPaths::size() == N);
  std::vector<TCompiledRule> out;
  for (size_t i = 0; i < N; ++i) {
    out.push_back(CompilePath(APaths[i]));
    out.back().Id = AIds[i];
    out.back().Severity = ASeverities[i];
    out.back().Path = APaths[i];
  }
  return out;
}

bool Matches(const TeiXmlNode* ANode, std::span<const TStepName> AStep)
{
  // One fitting alternative is enough. The attribute test has to come first, because the namespace
  // pointer of an attribute name is null and is dereferenced at the end of the condition.
  for (const TStepName& n : AStep)
    if (!n.Attribute && ANode->LocalName() == n.Name && ANode->NamespaceURI() == *n.Namespace) return true;
  return false;
}

bool HasAttribute(const TeiXmlNode* ANode, std::span<const TStepName> AStep)
{
  // The counterpart of Matches for attribute steps, again with one fitting alternative being
  // enough. Only attributes without a namespace count, so one written with a prefix, such as
  // xml:lang, is not found by its local name.
  for (const TStepName& n : AStep)
    if (n.Attribute)
      for (const TeiXmlAttribute& a : ANode->Attributes())
        if (a.LocalName == n.Name && a.NamespaceURI.isEmpty()) return true;
  return false;
}

// The first node that the steps from AIndex on reach below ANode (the owner for an attribute).
const TeiXmlNode* Reach(const TeiXmlNode* ANode, const TSteps& ASteps, size_t AIndex)
{
  // Past the last step the node at hand is the hit. Called with a path without steps, the function
  // therefore returns ANode.
  if (AIndex == ASteps.size()) return ANode;
  // Only the first alternative is asked whether the step is an attribute, so a choice must not mix
  // elements and attributes. The search ends here whatever follows in the path, which is why an
  // attribute has to be the last step.
  if (ASteps[AIndex].front().Attribute) return HasAttribute(ANode, ASteps[AIndex]) ? ANode : nullptr;
  // Searches with backtracking: a child that fits this step but leads nowhere does not end the
  // search, its next sibling is tried. For "ram:A/ram:B" with two A elements of which only the
  // second has a B, the result is the B in the second.
  for (const auto& c : ANode->Children())
    if (Matches(c.get(), ASteps[AIndex]))
      if (const TeiXmlNode* hit = Reach(c.get(), ASteps, AIndex + 1)) return hit;
  return nullptr;
}

// Every element the steps from AIndex on reach below ANode; a last attribute step keeps the
// elements that carry it.
void ReachAll(const TeiXmlNode* ANode, const TSteps& ASteps, size_t AIndex,
              std::vector<const TeiXmlNode*>& AOut)
{
  // Steps fix the depth exactly, so an element can be reached from ANode in only one way and is
  // appended at most once. CheckCounts relies on this when it takes the size of the list as the
  // number of occurrences.
  if (AIndex == ASteps.size()) {
    AOut.push_back(ANode);
    return;
  }
  if (ASteps[AIndex].front().Attribute) {
    if (HasAttribute(ANode, ASteps[AIndex])) AOut.push_back(ANode);
    return;
  }
  for (const auto& c : ANode->Children())
    if (Matches(c.get(), ASteps[AIndex])) ReachAll(c.get(), ASteps, AIndex + 1, AOut);
}

// The elements a path reaches from the document element, or anywhere for "//".
std::vector<const TeiXmlNode*> Select(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll,
                                      const TCompiledRule& APath)
{
  std::vector<const TeiXmlNode*> out;
  // AAll is used only for "//" paths. For the others ARoot need not be the document element: the
  // payee and billing reference checks pass an inner element and so search below it.
  if (!APath.Anywhere) {
    ReachAll(ARoot, APath.Steps, 0, out);
    return out;
  }
  // The first step is compared with the listed elements themselves, so the descent goes on with
  // step 1. Starting again at step 0 would look for the first name below an element that already
  // bears it.
  for (const TeiXmlNode* e : AAll)
    if (Matches(e, APath.Steps.front())) ReachAll(e, APath.Steps, 1, out);
  return out;
}

// YYYYMMDD with a month 01-12 and a day 01-31, blanks around it allowed. Checked by hand: a
// compiled expression for eight digits would load the expression engine into every validation.
bool IsDate102(QStringView AText)
{
  // Only the four blanks of XML are stripped. QString's own trimming would also remove other
  // Unicode spaces, and a date padded with those would then be accepted.
  const auto blank = [](QChar AChar) { return AChar == u' ' || AChar == u'\t' || AChar == u'\r' || AChar == u'\n'; };
  while (!AText.isEmpty() && blank(AText.front())) AText = AText.sliced(1);
  while (!AText.isEmpty() && blank(AText.back())) AText.chop(1);
  if (AText.size() != 8) return false;
  // The comparison with '0' and '9' admits ASCII digits only, which the arithmetic below depends
  // on. Digits of other scripts would pass a test for Unicode digits and give nonsense values.
  for (const QChar c : AText)
    if (c < u'0' || c > u'9') return false;
  // Characters 4 and 5 are the month, 6 and 7 the day. In "20241301" the month is 1 * 10 + 3 = 13,
  // so the text is refused. The day is compared with 31 whatever the month, so "20240230" passes.
  const int month = (AText[4].unicode() - u'0') * 10 + (AText[5].unicode() - u'0');
  const int day = (AText[6].unicode() - u'0') * 10 + (AText[7].unicode() - u'0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void AllElements(const TeiXmlNode* ANode, int ADepth, std::vector<const TeiXmlNode*>& AOut)
{
  // ANode is part of the list, and a parent stands before its children. The checks that report the
  // first offender in the list depend on this order. Elements beyond the depth limit are left out
  // together with everything below them, so rules working on the list do not see them.
  if (ADepth > EiXmlMaxDepth) return;
  AOut.push_back(ANode);
  for (const auto& c : ANode->Children()) AllElements(c.get(), ADepth + 1, AOut);
}

// Takes the severity from the caller and a finished text, where Fail takes a literal and always
// adds an error. It does not look for earlier findings of the same rule either; the once helpers
// further down add that test.
void Report(TeiValidationResult& AResult, const char* ARule, TeiSeverity ASeverity, const QString& AText,
            const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), ASeverity, AText, QString(),
              ANode && ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

// Whether AReference has a DocumentTypeCode equal to "130" (AEqual) or one that differs from it.
bool HasTypeCode(const TeiXmlNode* AReference, bool AEqual)
{
  // A reference may carry several codes, so the answers for true and false are not opposites. With
  // "130" and "50" both calls return true, and without any code both return false. The text is
  // compared as it stands, so " 130 " counts as a different code.
  for (const TeiXmlNode* c : AReference->FindAll(EiNsUblCbc, QStringLiteral("DocumentTypeCode")))
    if ((c->Text() == u"130") == AEqual) return true;
  return false;
}

// An absence table with its paths from the document element merged by common steps, so that
// one walk of the document answers every rule: hundreds of rules share a few long prefixes.
class TAbsentTable {
public:
  template <typename TIds, typename TPaths, size_t N>
  TAbsentTable(const TIds& AIds, const std::array<TeiSeverity, N>& ASeverities, const TPaths& APaths)
      : FRules(Compile(AIds, ASeverities, APaths))
  {
    // Node 0 stands for the document element and carries no step. It has to exist before the first
    // ChildFor call, which starts from index 0.
    FNodes.emplace_back();
    for (size_t r = 0; r < FRules.size(); ++r) {
      // A "//" path can begin at any element and so has no fixed place in a tree rooted at the
      // document element. CheckAbsent searches for these rules separately.
      if (FRules[r].Anywhere) continue;
      const TSteps& steps = FRules[r].Steps;
      size_t at = 0;
      size_t k = 0;
      for (; k < steps.size(); ++k) {
        // An attribute step ends the path: the element that carries it is the hit.
        if (steps[k].front().Attribute) {
          // The rule is filed at the node of the owning element and k stays below the number of
          // steps, so the test after the loop does not file it in Ends as well. Otherwise the
          // element would count as a hit even without the attribute.
          FNodes[at].AttributeEnds.push_back({r, steps[k]});
          break;
        }
        // Paths with the same beginning run through the same nodes. "cac:A/cbc:X" and
        // "cac:A/cbc:Y" give the document element as node 0, A as 1, X as 2 and Y as 3, so A is
        // looked for once and not once per rule.
        at = ChildFor(at, steps[k]);
      }
      if (k == steps.size()) FNodes[at].Ends.push_back(r);
    }
  }
  // The tree nodes hold spans into the step lists owned by FRules. The nodes of a copy would still
  // point into the original and dangle once that is gone. Deleting the copy operations also leaves
  // the class without move operations, so the tables are constructed in place as function statics.
  TAbsentTable(const TAbsentTable&) = delete;
  TAbsentTable& operator=(const TAbsentTable&) = delete;

  const std::vector<TCompiledRule>& Rules() const { return FRules; }

  // For each rule from the document element, the first node its path reaches in document
  // order (what Reach finds), or null; the rules of "//" paths stay null.
  std::vector<const TeiXmlNode*> Hits(const TeiXmlNode* ARoot) const
  {
    // Indexed like Rules(), one slot for each row of the table. Visit fills a slot once and never
    // overwrites it.
    std::vector<const TeiXmlNode*> hits(FRules.size(), nullptr);
    Visit(ARoot, 0, hits);
    return hits;
  }

private:
  // Children are indices and not pointers, because FNodes grows while the tree is built and may
  // move its elements.
  struct TNode {
    std::span<const TStepName> Step;  // into a rule's steps
    std::vector<size_t> Children;     // into FNodes
    std::vector<size_t> Ends;         // rules whose path ends at this step
    std::vector<std::pair<size_t, std::span<const TStepName>>> AttributeEnds;
  };

  // Namespaces are compared by address, which suffices because ParseName takes them all from the
  // same constants. The alternatives must also stand in the same order: "(a|b)" and "(b|a)" become
  // two nodes, which costs a second comparison per child but changes no result.
  static bool SameStep(std::span<const TStepName> ALeft, std::span<const TStepName> ARight)
  {
    return std::equal(ALeft.begin(), ALeft.end(), ARight.begin(), ARight.end(),
                      [](const TStepName& AOne, const TStepName& AOther) {
                        return AOne.Namespace == AOther.Namespace && AOne.Attribute == AOther.Attribute &&
                               AOne.Name == AOther.Name;
                      });
  }

  size_t ChildFor(size_t AParent, std::span<const TStepName> AStep)
  {
    for (const size_t c : FNodes[AParent].Children)
      if (SameStep(FNodes[c].Step, AStep)) return c;
    // emplace_back may move the whole node list, so no reference to the parent may be held across
    // it; the parent is looked up again by index afterwards. AStep stays valid, as it points into
    // the steps of a rule and not into FNodes.
    FNodes.emplace_back();
    FNodes.back().Step = AStep;
    FNodes[AParent].Children.push_back(FNodes.size() - 1);
    return FNodes.size() - 1;
  }

  void Visit(const TeiXmlNode* ANode, size_t AAt, std::vector<const TeiXmlNode*>& AHits) const
  {
    // The walk goes depth first in document order, and the tests for an empty slot keep the first
    // hit of each rule. Dropping them would report the last place a path reaches, and the line
    // number shown with the finding would change.
    const TNode& t = FNodes[AAt];
    for (const size_t r : t.Ends)
      if (!AHits[r]) AHits[r] = ANode;
    for (const auto& [r, step] : t.AttributeEnds)
      if (!AHits[r] && HasAttribute(ANode, step)) AHits[r] = ANode;
    // The walk leaves a branch of the document as soon as no rule goes further down, so large
    // parts of an invoice are never entered.
    if (t.Children.empty()) return;
    // One child can fit several tree nodes, for instance a single name and a choice that contains
    // it. The inner loop therefore goes on after a match; stopping there would lose the rules
    // behind the other node.
    for (const auto& c : ANode->Children())
      for (const size_t k : t.Children)
        if (Matches(c.get(), FNodes[k].Step)) Visit(c.get(), k, AHits);
  }

  // Must not change once the constructor has run, since Step and AttributeEnds in FNodes point
  // into the steps stored here.
  std::vector<TCompiledRule> FRules;
  std::vector<TNode> FNodes;  // [0]: the document element
};

// Every rule of the table whose path reaches something in the document.
void CheckAbsent(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll, const TAbsentTable& ATable,
                 TeiValidationResult& AResult)
{
  const std::vector<const TeiXmlNode*>& all = AAll;
  const std::vector<TCompiledRule>& rules = ATable.Rules();
  // One walk answers the rules that start at the document element. What remains null is either not
  // reached or a "//" rule, and the loop below tells the two apart by Anywhere.
  const std::vector<const TeiXmlNode*> hits = ATable.Hits(ARoot);
  for (size_t k = 0; k < rules.size(); ++k) {
    const TCompiledRule& r = rules[k];
    const TeiXmlNode* hit = hits[k];
    if (r.Anywhere) {
      // For "//@x" the very first step is an attribute, so each element is asked for it directly.
      // Otherwise the element has to fit the first step and Reach continues from step 1. The loop
      // ends at the first hit, so a rule gives one finding however often its path occurs.
      const bool attribute = r.Steps.front().front().Attribute;
      for (size_t i = 0; i < all.size() && !hit; ++i)
        if (attribute) hit = HasAttribute(all[i], r.Steps.front()) ? all[i] : nullptr;
        else if (Matches(all[i], r.Steps.front())) hit = Reach(all[i], r.Steps, 1);
    }
    if (hit)
      Report(AResult, r.Id, r.Severity,
             QStringLiteral("Die Angabe %1 ist in einer Rechnung nach EN 16931 nicht vorgesehen.")
                 .arg(QString::fromLatin1(r.Path)),
             hit);
  }
}

// Rule points at a row of a constexpr table, which outlives the compiled form. Context and Path
// are compiled together so that CheckCounts parses nothing while it runs.
struct TCompiledCount {
  const TCountRule* Rule;
  TCompiledRule Context, Path;
};

template <size_t N>
std::vector<TCompiledCount> CompileCounts(const TCountRule (&ARules)[N])
{
  std::vector<TCompiledCount> out;
  for (const TCountRule& r : ARules) out.push_back({&r, CompilePath(r.Context), CompilePath(r.Path)});
  return out;
}

// Every count rule that some element of its context breaks, once per rule (Most -1: no limit).
void CheckCounts(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll,
                 const std::vector<TCompiledCount>& ARules, TeiValidationResult& AResult)
{
  for (const TCompiledCount& r : ARules) {
    // A context path that reaches nothing gives an empty list, and the rule is then silent even if
    // Least is 1. An empty context always gives the document element, so such a rule is tested in
    // every document.
    const std::vector<const TeiXmlNode*> contexts =
        r.Context.Steps.empty() ? std::vector<const TeiXmlNode*>{ARoot} : Select(ARoot, AAll, r.Context);
    for (const TeiXmlNode* c : contexts) {
      std::vector<const TeiXmlNode*> reached;
      // A "//" path is counted over the whole document and not below the context element c. The
      // context then only decides whether the question is asked at all.
      if (r.Path.Anywhere) reached = Select(ARoot, AAll, r.Path);
      else ReachAll(c, r.Path.Steps, 0, reached);
      const int n = int(reached.size());
      // Negative Most switches the upper limit off. With Least 0 and Most 1, two occurrences break
      // the rule; with Least 1 and Most -1, only zero does.
      if (n < r.Rule->Least || (r.Rule->Most >= 0 && n > r.Rule->Most)) {
        // Without an upper limit the rule can only be broken by too few, so the text says the item
        // is absent. Equal limits give the "genau" wording with the number found, and other limits
        // the "höchstens" wording.
        Report(AResult, r.Rule->Id, r.Rule->Severity,
               r.Rule->Most < 0 ? QStringLiteral("Die Angabe %1 fehlt.").arg(QString::fromLatin1(r.Rule->Path))
               : r.Rule->Least == r.Rule->Most
                   ? QStringLiteral("Die Angabe %1 muss genau %2-mal vorkommen (gefunden: %3).")
                         .arg(QString::fromLatin1(r.Rule->Path))
                         .arg(r.Rule->Least)
                         .arg(n)
                   : QStringLiteral("Die Angabe %1 darf höchstens %2-mal vorkommen (gefunden: %3).")
                         .arg(QString::fromLatin1(r.Rule->Path))
                         .arg(r.Rule->Most)
                         .arg(n),
               c);
        // The first context element that breaks the rule is the one reported; leaving the loop
        // keeps it to one finding per rule.
        break;
      }
    }
  }
}

// The CII syntax rules that combine elements: identifiers with their scheme, pairs that exclude
// each other, references counted by their type code, payment means that must agree.
void CheckCiiCombinations(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll,
                          TeiValidationResult& AResult)
{
  // The path is compiled anew at each call and its names are views into the argument, so it has to
  // be given a string literal or something that lives equally long.
  const auto nodes = [&](const char* APath) { return Select(ARoot, AAll, CompilePath(APath)); };
  const auto find = [](const TeiXmlNode* ANode, const char* AName) {
    return EiXmlFind(ANode, EiNsCiiRam, QString::fromLatin1(AName));
  };
  const auto all = [](const TeiXmlNode* ANode, const char* AName) {
    return EiXmlFindAll(ANode, EiNsCiiRam, QString::fromLatin1(AName));
  };
  // Keeps one finding per rule id, at the first offender met. Ids added earlier, for instance by
  // CheckCounts, count as well, so a rule that is already in the result is not added again here.
  const auto once = [&](const char* ARule, TeiSeverity ASeverity, const char* AText, const TeiXmlNode* ANode) {
    if (!AResult.HasRule(QString::fromLatin1(ARule))) Report(AResult, ARule, ASeverity, QString::fromUtf8(AText), ANode);
  };

  for (const TeiXmlNode* p : nodes("rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedTradeProduct")) {
    const auto globals = all(p, "GlobalID");
    // One global identifier with a schemeID is enough to satisfy the rule for the product, even if
    // others beside it have none. A product without global identifiers is not asked.
    if (!globals.empty() && std::none_of(globals.begin(), globals.end(), [](const TeiXmlNode* g) {
          return g->HasAttr(QStringLiteral("schemeID"));
        }))
      once("CII-SR-046", svError, "Eine globale Artikelkennung braucht ein Schema (schemeID).", p);
    // Adds up the codes over all origin countries of the product. One country without a code gives
    // 0 and two countries with one code each give 2, and both are reported. The test for the
    // element itself exempts products that name no origin.
    int origins = 0;
    for (const TeiXmlNode* o : all(p, "OriginTradeCountry")) origins += int(all(o, "ID").size());
    if (find(p, "OriginTradeCountry") && origins != 1)
      once("CII-SR-090", svError, "Das Ursprungsland eines Artikels braucht genau einen Code.", p);
  }
  for (const TeiXmlNode* c : nodes("//ram:SpecifiedTradeAllowanceCharge"))
    if (!find(c, "ChargeIndicator"))
      once("CII-SR-463", svError, "Ein Zu- oder Abschlag braucht die Angabe, ob er ein Zuschlag ist (ChargeIndicator).", c);
  for (const TeiXmlNode* a : nodes("rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedLineTradeAgreement")) {
    // The three flags are gathered over all gross prices and all their charges in the line
    // agreement, and only then judged together.
    bool allowance = false, amount = false, indicator = false;
    for (const TeiXmlNode* g : all(a, "GrossPriceProductTradePrice"))
      for (const TeiXmlNode* c : all(g, "AppliedTradeAllowanceCharge")) {
        amount = amount || find(c, "ActualAmount");
        for (const TeiXmlNode* i : all(c, "ChargeIndicator")) {
          indicator = true;
          const QString v = EiXmlChildText(i, EiNsCiiUdt, QStringLiteral("Indicator")).trimmed();
          allowance = allowance || v == u"false" || v == u"0";
        }
      }
    // With neither an indicator nor an amount there is nothing to judge. Otherwise an allowance
    // and an amount must both be there: "false" with an amount passes, while "true" with an
    // amount, "false" without an amount, and an amount without an indicator each give the warning.
    if (!(allowance && amount) && (indicator || amount))
      once("CII-SR-119", svWarning, "Am Bruttopreis ist nur ein Abschlag mit Betrag vorgesehen.", a);
  }

  const char* kAgreement = "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement";
  // Binds a rule id to the element that holds the party and to the party's name, so that one loop
  // serves three rules which differ in nothing else.
  struct TParty {
    const char* Rule;
    const char* Context;
    const char* Party;
  };
  for (const TParty& p : {TParty{"CII-SR-449", "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery", "ShipToTradeParty"},
                          TParty{"CII-SR-450", kAgreement, "BuyerTradeParty"},
                          TParty{"CII-SR-451", "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement", "PayeeTradeParty"}})
    for (const TeiXmlNode* c : nodes(p.Context)) {
      // Both flags span all parties of that name in the context, so an ID in one and a GlobalID in
      // another also count as two identifiers.
      bool id = false, global = false;
      for (const TeiXmlNode* party : all(c, p.Party)) {
        id = id || find(party, "ID");
        global = global || find(party, "GlobalID");
      }
      if (id && global) once(p.Rule, svWarning, "Eine Partei sollte nur eine Kennung haben (ID oder GlobalID).", c);
    }

  // Returns the referenced documents that have a TypeCode equal to ACode. ANormalize decides
  // whether blanks around the code are ignored: " 130 " counts with true and not with false. The
  // callers choose differently per rule, so the flag must not be unified.
  const auto typed = [&](const TeiXmlNode* AContext, const char* ACode, bool ANormalize) {
    std::vector<const TeiXmlNode*> out;
    for (const TeiXmlNode* d : all(AContext, "AdditionalReferencedDocument"))
      for (const TeiXmlNode* t : all(d, "TypeCode"))
        if ((ANormalize ? t->Text().simplified() : t->Text()) == QLatin1StringView(ACode)) {
          out.push_back(d);
          // A document with the same code twice must enter the list once, because the callers take
          // the size of the list as the number of documents.
          break;
        }
    return out;
  };
  for (const TeiXmlNode* a : nodes(kAgreement)) {
    struct TContact {
      const char* Rule;
      const char* Party;
    };
    for (const TContact& c : {TContact{"CII-SR-465", "SellerTradeParty"}, TContact{"CII-SR-466", "BuyerTradeParty"}}) {
      // Collected over all contacts of the party: a person in one contact and a department in
      // another lead to the warning just as both in one contact do.
      bool person = false, department = false;
      for (const TeiXmlNode* party : all(a, c.Party))
        for (const TeiXmlNode* contact : all(party, "DefinedTradeContact")) {
          person = person || find(contact, "PersonName");
          department = department || find(contact, "DepartmentName");
        }
      if (person && department)
        once(c.Rule, svWarning, "Ein Kontakt sollte eine Person oder eine Abteilung nennen, nicht beides.", a);
    }
    if (typed(a, "50", false).size() > 1)
      once("CII-SR-457", svWarning, "Höchstens eine Ausschreibungs- oder Losreferenz (Code 50) ist vorgesehen.", a);
    if (typed(a, "130", false).size() > 1)
      once("CII-SR-458", svWarning, "Höchstens eine Objektkennung (Code 130) ist vorgesehen.", a);
    // These are sums over the code 916 documents of the agreement, and only a sum above 1 is
    // reported.
    int names = 0, objects = 0;
    for (const TeiXmlNode* d : typed(a, "916", true)) {
      names += int(all(d, "Name").size());
      objects += int(all(d, "AttachmentBinaryObject").size());
    }
    if (names > 1) once("CII-SR-475", svWarning, "Ein Anhang (Code 916) sollte höchstens einen Namen haben.", a);
    if (objects > 1) once("CII-SR-476", svWarning, "Ein Anhang (Code 916) sollte höchstens ein eingebettetes Dokument haben.", a);
  }
  for (const TeiXmlNode* s : nodes("rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedLineTradeSettlement"))
    if (typed(s, "130", true).size() > 1)
      once("CII-SR-474", svWarning, "Eine Position sollte höchstens eine Objektkennung (Code 130) haben.", s);

  const std::vector<const TeiXmlNode*> information = nodes("//ram:SpecifiedTradeSettlementPaymentMeans/ram:Information");
  // Comparing each text with the first is enough to find out whether all agree. front() is
  // evaluated only inside the loop body, so an empty list does no harm.
  for (const TeiXmlNode* i : information)
    if (i->Text().simplified() != information.front()->Text().simplified()) {
      once("CII-SR-468", svError, "Alle Zahlungsarten müssen denselben Text (Information) haben.", i);
      break;
    }
  for (const TeiXmlNode* s : nodes("rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement"))
    for (const TeiXmlNode* m : all(s, "SpecifiedTradeSettlementPaymentMeans")) {
      const QString code = EiXmlChildText(m, EiNsCiiRam, QStringLiteral("TypeCode")).simplified();
      bool account = false;
      for (const TeiXmlNode* a : all(m, "PayeePartyCreditorFinancialAccount"))
        account = account || find(a, "IBANID") || find(a, "ProprietaryID");
      // Asks whether some account of the payment means carries an IBANID or a ProprietaryID. A
      // transfer with no account element at all is reported here too, whereas
      // AddCiiTransferAccounts only looks at accounts that exist.
      if ((code == u"30" || code == u"58") && !account)
        once("CII-SR-470", svError, "Eine Überweisung (Code 30 oder 58) braucht ein Konto des Zahlungsempfängers.", m);
    }
}

// Kinds of CII element that the CEN rules address by the ending of their name, in the order in
// which the official rules take them (an element counts as the first kind it fits).
enum TElementKind { ckContextParameter, ckDocumentIds, ckOtherIds, ckReferencedDocument, ckAmount, ckQuantity, ckTradeTax, ckNone };

// Kind selects the elements a rule applies to, and Path is followed from such an element, not from
// the document element. Many paths can thus be written relative to a name ending that occurs all
// over the document.
struct TKindRule {
  const char* Id;
  TeiSeverity Severity;
  TElementKind Kind;
  const char* Path;
};

constexpr TKindRule KKindCii[] = {
#include "einvoice/xml/ombEInvoice.SyntaxKindTableCii.inc"
};

// Whether ANode sits at exactly this path of local names below the document element.
bool IsAt(const TeiXmlNode* ANode, std::initializer_list<const char*> APath)
{
  const TeiXmlNode* n = ANode;
  // Compares from the last name upwards while climbing through the parents. For
  // {"ExchangedDocument", "ID"} the node must be an ID and its parent an ExchangedDocument.
  // Namespaces are not compared.
  for (auto it = std::rbegin(APath); it != std::rend(APath); ++it) {
    if (!n || n->LocalName() != QLatin1StringView(*it)) return false;
    n = n->Parent();
  }
  // After the listed names n has to be the document element, the node without a parent. The same
  // names deeper in the document fail here, and so does a node that sits too high, because n is
  // then null.
  return n && !n->Parent();
}

TElementKind KindOf(const TeiXmlNode* ANode)
{
  const QString& n = ANode->LocalName();
  // Tested before the namespace, so this kind does not depend on it. The kinds below exist only in
  // the namespace of EiNsCiiRam.
  if (n.endsWith(u"DocumentContextParameter")) return ckContextParameter;
  if (ANode->NamespaceURI() != EiNsCiiRam) return ckNone;
  // These positions have to be tested before the general ending "ID", which would fit them as
  // well. The LineID of a line's AssociatedDocumentLineDocument becomes ckDocumentIds, while a
  // LineID in another place falls through to ckOtherIds.
  if (IsAt(ANode, {"ExchangedDocumentContext", "GuidelineSpecifiedDocumentContextParameter", "ID"}) ||
      IsAt(ANode, {"ExchangedDocument", "ID"}) ||
      IsAt(ANode, {"SupplyChainTradeTransaction", "IncludedSupplyChainTradeLineItem", "AssociatedDocumentLineDocument", "LineID"}) ||
      IsAt(ANode, {"SupplyChainTradeTransaction", "IncludedSupplyChainTradeLineItem", "SpecifiedTradeProduct", "SellerAssignedID"}))
    return ckDocumentIds;
  if (n.endsWith(u"ID")) return ckOtherIds;
  if (n.endsWith(u"ReferencedDocument")) return ckReferencedDocument;
  // TaxTotalAmount ends in "Amount" but is no ckAmount, so the rules of that kind do not apply to
  // it. It fits none of the later endings either and becomes ckNone.
  if (n.endsWith(u"Amount") && n != u"TaxTotalAmount") return ckAmount;
  if (n.endsWith(u"Quantity")) return ckQuantity;
  if (n.endsWith(u"TradeTax")) return ckTradeTax;
  return ckNone;
}

// The CII data-type rules: what each kind of element may carry, and the form of a date.
void CheckCiiDataTypes(const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  struct TCompiledKind {
    const TKindRule* Rule;
    TCompiledRule Path;
  };
  // Compiled at the first call and kept for the life of the program. The initialisation of a
  // function static is thread-safe in C++, so validations running in parallel may share the list,
  // which is only read afterwards.
  static const std::vector<TCompiledKind> rules = [] {
    std::vector<TCompiledKind> out;
    for (const TKindRule& r : KKindCii) out.push_back({&r, CompilePath(r.Path)});
    return out;
  }();
  const auto once = [&](const char* ARule, TeiSeverity ASeverity, const QString& AText, const TeiXmlNode* ANode) {
    if (!AResult.HasRule(QString::fromLatin1(ARule))) Report(AResult, ARule, ASeverity, AText, ANode);
  };
  const auto has = [](const TeiXmlNode* ANode, const char* AName) {
    return ANode->Find(EiNsCiiRam, QString::fromLatin1(AName)) != nullptr;
  };
  // True if some TypeCode of the node equals one of the given codes. The text is compared
  // unchanged, so blanks around a code make it a different one.
  const auto typeCodeIn = [](const TeiXmlNode* ANode, std::initializer_list<const char*> ACodes) {
    for (const TeiXmlNode* t : ANode->FindAll(EiNsCiiRam, QStringLiteral("TypeCode")))
      for (const char* c : ACodes)
        if (t->Text() == QLatin1StringView(c)) return true;
    return false;
  };
  // Looks at all ancestors and not just the parent, so a tax nested deeper inside the header
  // settlement counts as belonging to it.
  const auto inHeaderSettlement = [](const TeiXmlNode* ANode) {
    for (const TeiXmlNode* a = ANode->Parent(); a; a = a->Parent())
      if (a->LocalName() == u"ApplicableHeaderTradeSettlement" && a->NamespaceURI() == EiNsCiiRam) return true;
    return false;
  };
  // Collected in a pass of its own because it is a property of the whole document: one
  // BilledQuantity with a unitCode at the line position satisfies CII-DT-033 for every quantity.
  // It has to be known before the first quantity is judged in the main loop.
  bool billedUnit = false;
  for (const TeiXmlNode* e : AAll)
    billedUnit = billedUnit || (e->LocalName() == u"BilledQuantity" && e->HasAttr(QStringLiteral("unitCode")) &&
                                IsAt(e, {"SupplyChainTradeTransaction", "IncludedSupplyChainTradeLineItem",
                                         "SpecifiedLineTradeDelivery", "BilledQuantity"}));
  const QString absent = QStringLiteral("Die Angabe %1 ist hier nach EN 16931 nicht vorgesehen.");
  for (const TeiXmlNode* e : AAll) {
    // Stands before the kind test because a DateTimeString is not in the namespace KindOf looks
    // at, comes out as ckNone and is skipped below. Only format "102" is examined; dates with
    // another format attribute, or none, are left alone.
    if (e->LocalName() == u"DateTimeString" && e->NamespaceURI() == EiNsCiiUdt && e->Attr(QStringLiteral("format")) == u"102" &&
        !IsDate102(e->Text()))
      once("CII-DT-097", svError, QStringLiteral("Ein Datum im Format 102 hat die Form JJJJMMTT (%1).").arg(e->Text()), e);
    const TElementKind kind = KindOf(e);
    if (kind == ckNone) continue;
    // A kind rule forbids what its path reaches from the element. Reach is called with the steps
    // directly, so only the element's own branch is searched.
    for (const TCompiledKind& r : rules)
      if (r.Rule->Kind == kind && Reach(e, r.Path.Steps, 0))
        once(r.Rule->Id, r.Rule->Severity, absent.arg(QString::fromLatin1(r.Rule->Path)), e);
    const bool additional = e->LocalName() == u"AdditionalReferencedDocument";
    switch (kind) {
    case ckReferencedDocument:
      // The tests in this case share one pattern: the child is admitted only in an
      // AdditionalReferencedDocument whose type code is among those listed. A URIID with code 916
      // passes; with code 50, or in a referenced document of another name, it is reported.
      if (has(e, "URIID") && !(additional && typeCodeIn(e, {"916"})))
        once("CII-DT-015", svError, absent.arg(QStringLiteral("URIID")), e);
      if (has(e, "TypeCode") && !(additional && typeCodeIn(e, {"50", "130", "916"})))
        once("CII-DT-018", svError, absent.arg(QStringLiteral("TypeCode")), e);
      if (has(e, "Name") && !(additional && typeCodeIn(e, {"916"})))
        once("CII-DT-021", svError, absent.arg(QStringLiteral("Name")), e);
      if (has(e, "AttachmentBinaryObject") && !(additional && typeCodeIn(e, {"916"})))
        once("CII-DT-022", svError, absent.arg(QStringLiteral("AttachmentBinaryObject")), e);
      if (has(e, "ReferenceTypeCode") && !(additional && typeCodeIn(e, {"130"})))
        once("CII-DT-024", svError, absent.arg(QStringLiteral("ReferenceTypeCode")), e);
      // The exception here is the reference to a preceding invoice, recognised by its element name
      // and not by a type code.
      if (has(e, "FormattedIssueDateTime") && e->LocalName() != u"InvoiceReferencedDocument")
        once("CII-DT-027", svError, absent.arg(QStringLiteral("FormattedIssueDateTime")), e);
      break;
    case ckQuantity:
      if (e->HasAttr(QStringLiteral("unitCode")) && !billedUnit)
        once("CII-DT-033", svError, absent.arg(QStringLiteral("@unitCode")), e);
      break;
    case ckTradeTax:
      // A tax without a TypeCode is not reported here. With several codes a single "VAT" suffices,
      // and the comparison is case-sensitive.
      if (has(e, "TypeCode") && !typeCodeIn(e, {"VAT"}))
        once("CII-DT-037", svError, QStringLiteral("Die Steuerart (TypeCode) muss VAT sein."), e);
      // These three belong to the tax breakdown of the header, so they are admitted below
      // ApplicableHeaderTradeSettlement and give warnings in other places, such as the tax of a
      // line.
      if (!inHeaderSettlement(e)) {
        if (has(e, "BasisAmount")) once("CII-DT-041", svWarning, absent.arg(QStringLiteral("BasisAmount")), e);
        if (has(e, "TaxPointDate")) once("CII-DT-054", svWarning, absent.arg(QStringLiteral("TaxPointDate")), e);
        if (has(e, "DueDateTypeCode")) once("CII-DT-058", svWarning, absent.arg(QStringLiteral("DueDateTypeCode")), e);
      }
      // Exemption reasons are admitted in an ApplicableTradeTax wherever it stands; other elements
      // ending in "TradeTax", such as CategoryTradeTax, lead to a warning.
      if (e->LocalName() != u"ApplicableTradeTax") {
        if (has(e, "ExemptionReasonCode")) once("CII-DT-052", svWarning, absent.arg(QStringLiteral("ExemptionReasonCode")), e);
        if (has(e, "ExemptionReason")) once("CII-DT-098", svWarning, absent.arg(QStringLiteral("ExemptionReason")), e);
      }
      break;
    default:
      break;
    }
  }
}

// The restrictions of UBL to the elements and attributes the CEN model uses, and the data-type
// rules that look at the form of a value.
void CheckUblRestrictions(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll,
                          TeiValidationResult& AResult)
{
  // Built once from the constexpr pools at the first UBL document and only read from then on,
  // since Hits and Rules are const. Each run keeps its hits in a vector of its own.
  static const TAbsentTable rules(kAbsentUblIds, kAbsentUblSeverities, kAbsentUblPaths);
  const std::vector<const TeiXmlNode*>& all = AAll;
  CheckAbsent(ARoot, all, rules, AResult);

  const QString version = ARoot->ChildText(EiNsUblCbc, QStringLiteral("UBLVersionID"));
  // An absent version is fine, which is the starting value. If there are version elements, one of
  // them reading exactly "2.1" is enough. The variable version only feeds the message.
  bool versionOk = !ARoot->Find(EiNsUblCbc, QStringLiteral("UBLVersionID"));
  for (const TeiXmlNode* v : ARoot->FindAll(EiNsUblCbc, QStringLiteral("UBLVersionID")))
    versionOk = versionOk || v->Text() == u"2.1";
  if (!versionOk)
    Report(AResult, "UBL-CR-002", svWarning,
           QStringLiteral("Die UBL-Version sollte fehlen oder 2.1 sein (angegeben: %1).").arg(version), ARoot);
  if (ARoot->LocalName() != u"CreditNote")
    for (const TeiXmlNode* m : ARoot->FindAll(EiNsUblCac, QStringLiteral("PaymentMeans")))
      if (const TeiXmlNode* d = m->Find(EiNsUblCbc, QStringLiteral("PaymentDueDate"))) {
        Report(AResult, "UBL-CR-412", svWarning,
               QStringLiteral("Eine Rechnung sollte kein Fälligkeitsdatum in der Zahlungsart angeben."), d);
        break;
      }

  const TeiXmlNode* otherScheme = nullptr;
  const TeiXmlNode* tenderAttachment = nullptr;
  const TeiXmlNode* tenderDescription = nullptr;
  for (const TeiXmlNode* e : all) {
    if (e->LocalName() != u"AdditionalDocumentReference" || e->NamespaceURI() != EiNsUblCac) continue;
    // The scheme is questioned if the reference has a code other than 130 or has no code at all.
    // HasTypeCode returns false for the second case, which is why the absence of the code is asked
    // separately.
    if (!otherScheme && (HasTypeCode(e, false) || !e->Find(EiNsUblCbc, QStringLiteral("DocumentTypeCode"))))
      for (const TeiXmlNode* id : e->FindAll(EiNsUblCbc, QStringLiteral("ID")))
        if (id->HasAttr(QStringLiteral("schemeID"))) otherScheme = id;
    // Collects the first attachment and the first description among the references with code 130,
    // each on its own. The findings are added after the loop, so each rule is reported once and
    // the order of the findings does not depend on the document.
    if (HasTypeCode(e, true)) {
      if (!tenderAttachment) tenderAttachment = e->Find(EiNsUblCac, QStringLiteral("Attachment"));
      if (!tenderDescription) tenderDescription = e->Find(EiNsUblCbc, QStringLiteral("DocumentDescription"));
    }
  }
  if (otherScheme)
    Report(AResult, "UBL-CR-665", svWarning,
           QStringLiteral("Nur eine Rechnungsbezugskennung (Code 130) sollte ein Schema (schemeID) angeben."),
           otherScheme);
  if (tenderAttachment)
    Report(AResult, "UBL-CR-666", svError,
           QStringLiteral("Eine Rechnungsbezugskennung (Code 130) darf keinen Anhang haben."), tenderAttachment);
  if (tenderDescription)
    Report(AResult, "UBL-CR-673", svError,
           QStringLiteral("Eine Rechnungsbezugskennung (Code 130) darf keine Beschreibung haben."), tenderDescription);

  const TeiXmlNode* badAmount = nullptr;
  const TeiXmlNode* noMime = nullptr;
  const TeiXmlNode* noFile = nullptr;
  const TeiXmlNode* nameAttr = nullptr;
  for (const TeiXmlNode* e : all) {
    const QString& n = e->LocalName();
    // Applies to names ending in "Amount" except those ending in "PriceAmount", because unit
    // prices may have more decimal places.
    if (!badAmount && n.endsWith(u"Amount") && !n.endsWith(u"PriceAmount")) {
      bool inPriceCharge = false;
      // Amounts inside a Price that has an AllowanceCharge are exempt as well, since a price
      // discount and its base amount are as precise as the price. The search climbs through the
      // ancestors and stops at the first such Price.
      for (const TeiXmlNode* a = e->Parent(); a && !inPriceCharge; a = a->Parent())
        inPriceCharge = a->LocalName() == u"Price" && a->NamespaceURI() == EiNsUblCac &&
                        a->Find(EiNsUblCac, QStringLiteral("AllowanceCharge"));
      // Counts the characters after the point: "12.345" has size 6 and the point at 2, so 6 - 2 -
      // 1 = 3 places, which is too many, while "12.30" gives 2. Without a point indexOf returns -1
      // and the amount passes.
      const qsizetype dot = e->Text().indexOf(u'.');
      if (!inPriceCharge && dot >= 0 && e->Text().size() - dot - 1 > 2) badAmount = e;
    }
    if (n.endsWith(u"BinaryObject")) {
      if (!noMime && !e->HasAttr(QStringLiteral("mimeCode"))) noMime = e;
      if (!noFile && !e->HasAttr(QStringLiteral("filename"))) noFile = e;
    }
    if (!nameAttr && e->HasAttr(QStringLiteral("name")) &&
        !(n == u"PaymentMeansCode" && e->NamespaceURI() == EiNsUblCbc))
      nameAttr = e;
  }
  if (badAmount)
    Report(AResult, "UBL-DT-01", svError,
           QStringLiteral("Beträge haben höchstens zwei Nachkommastellen (%1).").arg(badAmount->Text()), badAmount);
  if (noMime)
    Report(AResult, "UBL-DT-06", svError, QStringLiteral("Ein eingebettetes Dokument braucht einen MIME-Code (mimeCode)."),
           noMime);
  if (noFile)
    Report(AResult, "UBL-DT-07", svError, QStringLiteral("Ein eingebettetes Dokument braucht einen Dateinamen (filename)."),
           noFile);
  if (nameAttr)
    Report(AResult, "UBL-DT-18", svWarning,
           QStringLiteral("Ein Attribut name ist nur am Zahlungsartcode (PaymentMeansCode) vorgesehen."), nameAttr);
}

// The UBL syntax rules that are more than a count: counts under a condition on a code, payee
// rules that compare names with the seller, and values that must agree across the document.
void CheckUblCombinations(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll,
                          TeiValidationResult& AResult)
{
  const auto nodes = [&](const char* APath) { return Select(ARoot, AAll, CompilePath(APath)); };
  const auto cbc = [](const TeiXmlNode* ANode, const char* AName) {
    return ANode->FindAll(EiNsUblCbc, QString::fromLatin1(AName));
  };
  const auto cac = [](const TeiXmlNode* ANode, const char* AName) {
    return ANode->FindAll(EiNsUblCac, QString::fromLatin1(AName));
  };
  const auto once = [&](const char* ARule, const char* AText, const TeiXmlNode* ANode) {
    if (!AResult.HasRule(QString::fromLatin1(ARule))) Report(AResult, ARule, svError, QString::fromUtf8(AText), ANode);
  };

  // Both a CompanyID and the ID of the tax scheme are required, and the first tax scheme entry
  // lacking either of them is reported.
  for (const TeiXmlNode* p : nodes("//cac:PartyTaxScheme"))
    if (!p->Find(EiNsUblCbc, QStringLiteral("CompanyID")) ||
        !EiXmlFind(p->Find(EiNsUblCac, QStringLiteral("TaxScheme")), EiNsUblCbc, QStringLiteral("ID")))
      once("UBL-SR-53", "Zu einem Steuerschema (PartyTaxScheme) gehört eine Kennung (CompanyID).", p);

  int objects = 0;
  // Counts the identifiers and not the references, so one reference with two IDs breaks the rule
  // just as two references with one ID each do.
  for (const TeiXmlNode* r : cac(ARoot, "AdditionalDocumentReference"))
    if (HasTypeCode(r, true)) objects += int(cbc(r, "ID").size());
  if (objects > 1) once("UBL-SR-04", "Höchstens eine Objektkennung (Code 130) ist vorgesehen.", ARoot);

  // Tax identifiers of a party, counted by whether some scheme of theirs is (or is not) VAT.
  const auto taxIds = [&](const char* AParty, bool AVat) {
    int n = 0;
    for (const TeiXmlNode* p : nodes(AParty))
      for (const TeiXmlNode* t : cac(p, "PartyTaxScheme")) {
        // AVat chooses the side: with true an entry fits if some scheme ID is VAT in any letter
        // case, with false if some scheme ID is something else. A seller with one number under
        // "VAT" and one under "FC" gets 1 from either call and passes both rules. An entry without
        // a scheme ID fits neither.
        bool fits = false;
        for (const TeiXmlNode* s : cac(t, "TaxScheme"))
          for (const TeiXmlNode* id : cbc(s, "ID")) fits = fits || (id->Text().toUpper() == u"VAT") == AVat;
        if (fits) n += int(cbc(t, "CompanyID").size());
      }
    return n;
  };
  if (taxIds("cac:AccountingSupplierParty/cac:Party", true) > 1)
    once("UBL-SR-12", "Der Verkäufer darf nur eine Umsatzsteuer-Identifikationsnummer haben.", ARoot);
  if (taxIds("cac:AccountingSupplierParty/cac:Party", false) > 1)
    once("UBL-SR-13", "Der Verkäufer darf nur eine Steuernummer haben.", ARoot);
  if (taxIds("cac:AccountingCustomerParty/cac:Party", true) > 1)
    once("UBL-SR-18", "Der Käufer darf nur eine Umsatzsteuer-Identifikationsnummer haben.", ARoot);

  // Identifiers with the scheme SEPA are creditor identifiers. They are counted here over the
  // whole document and left out of the payee's own identifiers below, so a payee may have one of
  // each.
  const auto sepa = [](const TeiXmlNode* AId) { return AId->Attr(QStringLiteral("schemeID")).toUpper() == u"SEPA"; };
  int creditorIds = 0;
  for (const TeiXmlNode* p : nodes("//cac:PartyIdentification"))
    for (const TeiXmlNode* id : cbc(p, "ID")) creditorIds += sepa(id);
  if (creditorIds > 1) once("UBL-SR-29", "Die Gläubiger-Identifikationsnummer darf nur einmal angegeben sein.", ARoot);

  // The payee rules hold only while some payee name differs from some seller name: without a
  // name on either side they fail, as the official rules read them.
  for (const TeiXmlNode* payee : nodes("//cac:PayeeParty")) {
    QStringList names, sellers;
    for (const TeiXmlNode* n : cac(payee, "PartyName"))
      for (const TeiXmlNode* v : cbc(n, "Name")) names << v->Text();
    static const TCompiledRule seller =
        CompilePath("cac:AccountingSupplierParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName");
    // The seller path starts at the parent of the payee and not at the document element, because
    // the payee was found through a "//" path. For a payee directly below the document element
    // both are the same node.
    if (const TeiXmlNode* up = payee->Parent())
      for (const TeiXmlNode* s : Select(up, AAll, seller)) sellers << s->Text();
    // Becomes true once one payee name and one seller name are unequal. "A" against "A" stays
    // false; "A" against "A" and "B" gives true. If either list is empty, no pair exists and it
    // stays false, which makes all three rules below report.
    bool differs = false;
    for (const QString& n : names)
      differs = differs || std::any_of(sellers.begin(), sellers.end(), [&](const QString& s) { return s != n; });
    int ids = 0, legal = 0;
    for (const TeiXmlNode* p : cac(payee, "PartyIdentification"))
      for (const TeiXmlNode* id : cbc(p, "ID")) ids += !sepa(id);
    for (const TeiXmlNode* l : cac(payee, "PartyLegalEntity")) legal += int(cbc(l, "CompanyID").size());
    if (names.size() > 1 || !differs)
      once("UBL-SR-19", "Der Zahlungsempfänger hat höchstens einen Namen und ist nicht der Verkäufer.", payee);
    if (ids > 1 || !differs)
      once("UBL-SR-20", "Der Zahlungsempfänger hat höchstens eine Kennung und ist nicht der Verkäufer.", payee);
    if (legal > 1 || !differs)
      once("UBL-SR-21", "Der Zahlungsempfänger hat höchstens eine Registriernummer und ist nicht der Verkäufer.", payee);
  }

  // Reads the indicators first and then picks the rule. If an element holds both a false and a
  // true value, the allowance rule takes precedence, as the charge rule demands that there be no
  // allowance value.
  for (const TeiXmlNode* c : nodes("//cac:AllowanceCharge")) {
    // The indicator compares as a boolean; other values make the rule not apply.
    bool charge = false, allowance = false;
    for (const TeiXmlNode* i : cbc(c, "ChargeIndicator")) {
      const QString v = i->Text().trimmed();
      charge = charge || v == u"true" || v == u"1";
      allowance = allowance || v == u"false" || v == u"0";
    }
    const bool reasons = cbc(c, "AllowanceChargeReason").size() > 1;
    if (allowance && reasons) once("UBL-SR-30", "Ein Abschlag hat höchstens einen Grund.", c);
    else if (!allowance && charge && reasons) once("UBL-SR-31", "Ein Zuschlag hat höchstens einen Grund.", c);
  }

  // Code 50 is accepted as an object reference only in a credit note. In an invoice just 130
  // exempts a reference from UBL-SR-43.
  const bool creditNote = ARoot->LocalName() == u"CreditNote";
  for (const TeiXmlNode* r : nodes("//cac:AdditionalDocumentReference")) {
    bool scheme = false;
    for (const TeiXmlNode* id : cbc(r, "ID")) scheme = scheme || id->HasAttr(QStringLiteral("schemeID"));
    const bool typed = !cbc(r, "DocumentTypeCode").empty();
    bool creditObject = false;
    for (const TeiXmlNode* t : cbc(r, "DocumentTypeCode")) creditObject = creditObject || t->Text() == u"50";
    // A reference with neither a scheme nor a type code always passes. Without an exempting code,
    // either of the two is enough to break the rule, so a plain attachment must not carry a type
    // code.
    if (!HasTypeCode(r, true) && !(creditNote && creditObject) && (scheme || typed))
      once("UBL-SR-43", "Nur eine Objektkennung (Code 130 oder 50) darf ein Schema (schemeID) angeben.", r);
  }

  // Payment references and payment means codes: one value each, however often repeated.
  const auto distinct = [&](const char* AName) {
    // A set makes repetitions harmless: three payment means with the code 58 give one value. Texts
    // go in unchanged, so "58" and " 58" are two values. An element that does not occur gives 0,
    // which passes as well.
    QSet<QString> values;
    for (const TeiXmlNode* e : AAll)
      if (e->LocalName() == QLatin1StringView(AName) && e->NamespaceURI() == EiNsUblCbc) values.insert(e->Text());
    return values.size();
  };
  if (distinct("PaymentID") > 1) once("UBL-SR-44", "Alle Verwendungszwecke (PaymentID) müssen gleich sein.", ARoot);
  if (distinct("PaymentMeansCode") > 1) once("UBL-SR-47", "Alle Zahlungsartcodes müssen gleich sein.", ARoot);
}

void CheckUbl(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  std::vector<const TeiXmlNode*> all;
  // The element list is built once and shared by the checks below. They read the tree and add to
  // AResult only, but their order still matters: the once helper in CheckUblCombinations skips ids
  // that CheckCounts has already added.
  AllElements(ARoot, 0, all);
  static const std::vector<TCompiledCount> counts = CompileCounts(KCountUbl);
  CheckCounts(ARoot, all, counts, AResult);
  CheckUblCombinations(ARoot, all, AResult);
  CheckUblRestrictions(ARoot, all, AResult);
}

void CheckCii(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  // The table and the counts are compiled at the first CII document, so a program that only meets
  // UBL never builds them.
  static const TAbsentTable rules(kAbsentCiiIds, kAbsentCiiSeverities, kAbsentCiiPaths);
  std::vector<const TeiXmlNode*> all;
  AllElements(ARoot, 0, all);
  CheckAbsent(ARoot, all, rules, AResult);
  static const std::vector<TCompiledCount> counts = CompileCounts(KCountCii);
  CheckCounts(ARoot, all, counts, AResult);
  CheckCiiCombinations(ARoot, all, AResult);
  CheckCiiDataTypes(all, AResult);

  const TeiXmlNode* transaction = ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction"));
  const TeiXmlNode* settlement = EiXmlFind(transaction, EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeSettlement"));
  if (settlement) {
    // Adds up the tax points over all taxes of the header settlement, so two taxes with one date
    // each are reported even if the dates are equal.
    int taxPoints = 0;
    for (const TeiXmlNode* t : settlement->FindAll(EiNsCiiRam, QStringLiteral("ApplicableTradeTax")))
      taxPoints += int(t->FindAll(EiNsCiiRam, QStringLiteral("TaxPointDate")).size());
    if (taxPoints > 1) Fail(AResult, "CII-SR-461", "Nur ein Steuerdatum (TaxPointDate) ist erlaubt.", settlement);
  }
  // In contrast to the tax points, distinct values are collected here and from the whole document.
  // Repeating the same code in several taxes is accepted; two different codes are not.
  QStringList dueCodes;
  for (const TeiXmlNode* t : Descendants(ARoot, EiNsCiiRam, QStringLiteral("ApplicableTradeTax")))
    for (const TeiXmlNode* c : t->FindAll(EiNsCiiRam, QStringLiteral("DueDateTypeCode")))
      if (!dueCodes.contains(c->Text())) dueCodes << c->Text();
  if (dueCodes.size() > 1) Fail(AResult, "CII-SR-462", "Nur ein Steuerfälligkeitscode (DueDateTypeCode) ist erlaubt.", settlement);
  QString firstMeans;
  // A separate flag is needed, because the first code may be an empty text and must still be the
  // one the others are compared with.
  bool first = true;
  for (const TeiXmlNode* m : Descendants(ARoot, EiNsCiiRam, QStringLiteral("SpecifiedTradeSettlementPaymentMeans")))
    for (const TeiXmlNode* c : m->FindAll(EiNsCiiRam, QStringLiteral("TypeCode"))) {
      if (first) {
        firstMeans = c->Text().simplified();
        first = false;
      } else if (c->Text().simplified() != firstMeans) {
        Fail(AResult, "CII-SR-467", "Alle Zahlungsarten (BT-81) müssen denselben Code haben.", c);
        // Leaves the function, not just the two loops. That works because this is the last check;
        // one added below it would be skipped after this finding.
        return;
      }
    }
}

}  // namespace

void EiAddSyntaxFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  // Entry point for the table-driven and combining rules. A document without a root, or whose root
  // is neither UBL nor a CrossIndustryInvoice in the CII namespace, gets no findings here, so an
  // empty result does not mean the syntax was recognised.
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  if (EiIsUbl(&ADocument)) CheckUbl(root, AResult);
  else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) CheckCii(root, AResult);
}

namespace {

// normalize-space of the text, one word, among the blank-separated codes.
bool OneOf(const QString& AText, QLatin1StringView ACodes)
{
  const QString code = AText.simplified();
  // A text with an inner blank has to be refused beforehand: "5 29" would otherwise be found as a
  // piece of the list "5 29 72".
  if (code.isEmpty() || code.contains(u' ')) return false;
  // Blanks around both the list and the code make the search match whole entries only. In " 5 29
  // 72 " the text " 29 " is found, while " 9 " is not, although 29 ends in 9.
  return QString(u' ' + ACodes + u' ').contains(u' ' + code + u' ');
}

// CII: an account given for a credit transfer carries its IBAN or proprietary identifier; a
// transfer without any account is the syntax rule's matter, not this one's.
void AddCiiTransferAccounts(const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  for (const TeiXmlNode* m : AAll) {
    if (m->LocalName() != u"SpecifiedTradeSettlementPaymentMeans" || m->NamespaceURI() != EiNsCiiRam) continue;
    // Some TypeCode must read exactly "30" or "58" for the payment means to count as a credit
    // transfer. Others are passed over, whatever their accounts contain.
    bool transfer = false;
    for (const TeiXmlNode* c : m->FindAll(EiNsCiiRam, QStringLiteral("TypeCode"))) transfer = transfer || c->Text() == u"30" || c->Text() == u"58";
    if (!transfer) continue;
    for (const TeiXmlNode* a : m->FindAll(EiNsCiiRam, QStringLiteral("PayeePartyCreditorFinancialAccount")))
      if (!a->Find(EiNsCiiRam, QStringLiteral("IBANID")) && !a->Find(EiNsCiiRam, QStringLiteral("ProprietaryID"))) {
        Report(AResult, "BR-61", svError, QStringLiteral("Bei Überweisung braucht das Konto eine Kennung (IBAN oder andere)."), a);
        // Ends the whole check after the first account without an identifier, so BR-61 is added at
        // most once.
        return;
      }
  }
}

// CII: every tax point date code, wherever it stands, from the CII part of UNTDID 2475.
void AddCiiDueDateCodes(const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  for (const TeiXmlNode* e : AAll)
    if (e->LocalName() == u"DueDateTypeCode" && e->NamespaceURI() == EiNsCiiRam && !OneOf(e->Text(), QLatin1StringView("5 29 72"))) {
      Report(AResult, "BR-CL-06", svError,
             QStringLiteral("\"%1\" ist kein gültiger Code für das Steuerdatum (5, 29 oder 72).").arg(e->Text()), e);
      return;
    }
}

void AddCiiIdentifierSchemes(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  // Tells by the ancestors what an identifier belongs to, since the element names GlobalID and ID
  // alone do not say whether they identify a product, a party or a tax registration.
  const auto below = [](const TeiXmlNode* ANode, QStringView AName) {
    for (const TeiXmlNode* a = ANode->Parent(); a; a = a->Parent())
      if (a->LocalName() == AName && a->NamespaceURI() == EiNsCiiRam) return true;
    return false;
  };
  // An empty scheme is none of the list.
  const auto listed = [](const TeiXmlNode* AId) {
    const QString scheme = AId->Attr(QStringLiteral("schemeID")).simplified();
    return !scheme.isEmpty() && !scheme.contains(u' ') && EiInCodeList(clIcd, scheme);
  };
  std::vector<const TeiXmlNode*> all;
  AllElements(ARoot, 0, all);
  for (const TeiXmlNode* e : all) {
    // Only identifiers that state a scheme are judged. One without the attribute passes here,
    // while one with an empty schemeID is judged and, as it is not listed, can lead to a finding.
    if (e->NamespaceURI() != EiNsCiiRam || !e->HasAttr(QStringLiteral("schemeID")) || listed(e)) continue;
    const char* rule = nullptr;
    // Identifiers excluded by these conditions leave rule null and are not reported. That concerns
    // global identifiers of products and delivery parties, and IDs of tax registrations, whose
    // schemes are not taken from this list.
    if (e->LocalName() == u"GlobalID" && !below(e, u"SpecifiedTradeProduct") && !below(e, u"ShipToTradeParty"))
      rule = "BR-CL-10";
    else if (e->LocalName() == u"ID" && !below(e, u"SpecifiedTaxRegistration"))
      rule = "BR-CL-11";
    // Two rules share the loop, so it runs on after a finding and asks the result whether this
    // rule has been added. A return here would hide BR-CL-11 behind BR-CL-10.
    if (rule && !AResult.HasRule(QString::fromLatin1(rule)))
      Report(AResult, rule, svError,
             QStringLiteral("\"%1\" ist kein gültiger Wert der Liste %2.").arg(e->Attr(QStringLiteral("schemeID")), EiCodeListName(clIcd)),
             e);
  }
}

// UBL keeps invoice and credit note type codes apart; each element has its own part of UNTDID 1001.
void AddUblTypeCodes(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  // The lists are separated by blanks because OneOf searches them as text. Where the two string
  // pieces join, the blank at the end of the first one is needed; without it "395" and "456" would
  // merge into one entry.
  static constexpr QLatin1StringView invoice(
      "71 80 81 82 84 102 130 202 203 204 211 218 219 295 325 326 331 380 382 383 384 385 386 387 388 389 390 393 394 395 "
      "456 457 471 472 473 500 501 527 553 575 623 633 751 780 817 870 875 876 877 935");
  static constexpr QLatin1StringView creditNote("81 83 261 262 296 308 381 396 420 458 502 503 532");
  std::vector<const TeiXmlNode*> all;
  AllElements(ARoot, 0, all);
  for (const TeiXmlNode* e : all) {
    if (e->NamespaceURI() != EiNsUblCbc) continue;
    const bool isInvoice = e->LocalName() == u"InvoiceTypeCode", isCredit = e->LocalName() == u"CreditNoteTypeCode";
    // The element name decides the list: 381 is accepted in a CreditNoteTypeCode and refused in an
    // InvoiceTypeCode. 81 stands in both lists and passes in either.
    if ((isInvoice && !OneOf(e->Text(), invoice)) || (isCredit && !OneOf(e->Text(), creditNote))) {
      Report(AResult, "BR-CL-01", svError,
             QStringLiteral("\"%1\" ist kein gültiger Wert der Liste %2.")
                 .arg(e->Text(), isInvoice ? QStringLiteral("UNTDID 1001 (Rechnungen)") : QStringLiteral("UNTDID 1001 (Gutschriften)")),
             e);
      return;
    }
  }
}

// round(x * 100) div 100 of XPath: to two places, halves towards positive infinity.
TeiDecimal XPathRound2(const TeiDecimal& AValue)
{
  if (AValue.Sign() >= 0) return AValue.Round(2);
  // Negative values are rounded by their magnitude and then corrected. For -1.235 the magnitude
  // 1.235 goes up to 1.24, the difference is exactly 0.005, so 0.01 is taken off again and the
  // result is -1.23. For -1.236 the difference is 0.004 and -1.24 stands.
  const TeiDecimal magnitude = AValue.Negate();
  TeiDecimal r = magnitude.Round(2);
  if (r - magnitude == TeiDecimal::Create(5, 3)) r = r - TeiDecimal::Create(1, 2);
  return r.Negate();
}

// xs:decimal of an element's text; empty when there is no element or the text is no decimal.
TeiDecimal DecimalOf(const TeiXmlNode* ANode)
{
  TeiDecimal d;
  if (ANode) TeiDecimal::TryParse(ANode->Text(), d);
  return d;
}

// Shared by the UBL and the CII form of BR-CO-14, with the stated total first and the computed sum
// second.
const QString kTaxTotalText = QStringLiteral("USt-Gesamtbetrag %1 ≠ Summe der Steuerbeträge %2.");

// UBL: each tax total of the document against its own subtotals; one without subtotals (the
// total in the tax currency) is not asked.
void AddUblTaxTotals(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  for (const TeiXmlNode* total : ARoot->FindAll(EiNsUblCac, QStringLiteral("TaxTotal"))) {
    const auto subtotals = total->FindAll(EiNsUblCac, QStringLiteral("TaxSubtotal"));
    if (subtotals.empty()) continue;
    TeiDecimal sum = TeiDecimal::Zero();
    for (const TeiXmlNode* s : subtotals) sum = sum + DecimalOf(s->Find(EiNsUblCbc, QStringLiteral("TaxAmount")));
    const TeiDecimal amount = DecimalOf(total->Find(EiNsUblCbc, QStringLiteral("TaxAmount")));
    // Compared exactly, with no tolerance: subtotals of 19.00 and 7.00 require 26.00, and 26.01 is
    // reported. The sum is rounded once at the end and not per subtotal, because rounding each one
    // could move the total by a cent.
    if (amount != XPathRound2(sum)) {
      Report(AResult, "BR-CO-14", svError, kTaxTotalText.arg(amount.ToString(), XPathRound2(sum).ToString()), total);
      return;
    }
  }
}

// UBL: for each document currency exactly one tax total in it, and the total with tax is the
// total without plus that tax.
void AddUblGrandTotal(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const TeiXmlNode* totals = ARoot->Find(EiNsUblCac, QStringLiteral("LegalMonetaryTotal"));
  const TeiDecimal inclusive = DecimalOf(EiXmlFind(totals, EiNsUblCbc, QStringLiteral("TaxInclusiveAmount")));
  const TeiDecimal exclusive = DecimalOf(EiXmlFind(totals, EiNsUblCbc, QStringLiteral("TaxExclusiveAmount")));
  // Without a DocumentCurrencyCode the loop does not run and BR-CO-15 is silent; AddCurrency
  // reports that case as BR-05.
  for (const TeiXmlNode* currency : ARoot->FindAll(EiNsUblCbc, QStringLiteral("DocumentCurrencyCode"))) {
    std::vector<const TeiXmlNode*> taxes;
    for (const TeiXmlNode* t : ARoot->FindAll(EiNsUblCac, QStringLiteral("TaxTotal")))
      for (const TeiXmlNode* a : t->FindAll(EiNsUblCbc, QStringLiteral("TaxAmount")))
        if (a->HasAttr(QStringLiteral("currencyID")) && a->Attr(QStringLiteral("currencyID")) == currency->Text()) taxes.push_back(a);
    // With 100.00 before tax and one tax total of 19.00, the total with tax must be 119.00. The
    // size is tested first, since front() of an empty list is undefined, and the HasValue tests
    // keep unreadable numbers from taking part in the comparison.
    const bool ok = taxes.size() == 1 && inclusive.HasValue() && exclusive.HasValue() && DecimalOf(taxes.front()).HasValue() &&
                    inclusive == XPathRound2(exclusive + DecimalOf(taxes.front()));
    if (!ok) {
      // The wording follows the cause: with one tax total the amounts disagree or cannot be read,
      // otherwise the number of totals in this currency is wrong and is shown.
      Report(AResult, "BR-CO-15", svError,
             taxes.size() == 1 ? QStringLiteral("Gesamtbetrag mit USt ≠ Betrag ohne USt + USt.")
                               : QStringLiteral("Genau ein USt-Gesamtbetrag in der Rechnungswährung ist anzugeben (gefunden: %1).").arg(taxes.size()),
             totals ? totals : ARoot);
      return;
    }
  }
}

// UBL: a tax total in each tax currency, and a number for every preceding invoice reference.
void AddUblTaxCurrencyAndReferences(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  // Gathers the currencies of the tax totals from the whole document, whereas the tax currency
  // itself is read from the document element.
  QStringList amounts;
  for (const TeiXmlNode* e : AAll)
    if (e->LocalName() == u"TaxTotal" && e->NamespaceURI() == EiNsUblCac)
      for (const TeiXmlNode* a : e->FindAll(EiNsUblCbc, QStringLiteral("TaxAmount")))
        if (a->HasAttr(QStringLiteral("currencyID"))) amounts << a->Attr(QStringLiteral("currencyID"));
  for (const TeiXmlNode* c : ARoot->FindAll(EiNsUblCbc, QStringLiteral("TaxCurrencyCode")))
    if (!amounts.contains(c->Text())) {
      Report(AResult, "BR-53", svError, QStringLiteral("Zur Steuerwährung %1 fehlt der USt-Gesamtbetrag in dieser Währung.").arg(c->Text()), c);
      // Leaves only this loop, so that BR-55 below is still examined after a BR-53 finding.
      break;
    }
  // Each billing reference serves as the starting point for Select, so the identifier has to be
  // inside that very reference. One in a neighbouring reference does not help.
  for (const TeiXmlNode* e : AAll)
    if (e->LocalName() == u"BillingReference" && e->NamespaceURI() == EiNsUblCac &&
        Select(e, AAll, CompilePath("cac:InvoiceDocumentReference/cbc:ID")).empty()) {
      Report(AResult, "BR-55", svError, QStringLiteral("Jede vorherige Rechnung braucht eine Kennung."), e);
      break;
    }
}

// CII: with a tax currency, each monetary summation has a tax total in it, and the tax currency
// differs from the invoice currency.
void AddCiiTaxCurrency(const std::vector<const TeiXmlNode*>& AAll, const TeiXmlNode* ASettlement, TeiValidationResult& AResult)
{
  if (!ASettlement) return;
  const auto taxCurrencies = ASettlement->FindAll(EiNsCiiRam, QStringLiteral("TaxCurrencyCode"));
  // A tax currency is optional, and without one there is nothing to require.
  if (taxCurrencies.empty()) return;
  QStringList tax, invoice;
  for (const TeiXmlNode* c : taxCurrencies) tax << c->Text();
  for (const TeiXmlNode* c : ASettlement->FindAll(EiNsCiiRam, QStringLiteral("InvoiceCurrencyCode"))) invoice << c->Text();
  // True if some tax currency is also an invoice currency. It is worked out before the loop but
  // reported at a monetary summation, so a document without summations gets no finding from it.
  const bool same = std::any_of(tax.begin(), tax.end(), [&](const QString& t) { return invoice.contains(t); });
  for (const TeiXmlNode* e : AAll) {
    if (e->LocalName() != u"SpecifiedTradeSettlementHeaderMonetarySummation" || e->NamespaceURI() != EiNsCiiRam) continue;
    bool inTax = false;
    for (const TeiXmlNode* t : e->FindAll(EiNsCiiRam, QStringLiteral("TaxTotalAmount")))
      inTax = inTax || (t->HasAttr(QStringLiteral("currencyID")) && tax.contains(t->Attr(QStringLiteral("currencyID"))));
    if (!inTax || same) {
      Report(AResult, "BR-53", svError,
             QStringLiteral("Mit einer Steuerwährung ist der USt-Gesamtbetrag auch in ihr anzugeben, und sie muss sich von der Rechnungswährung unterscheiden."),
             e);
      return;
    }
  }
}

// CII: every tax total in the invoice currency equals the sum of the header taxes; the grand
// total is the basis plus the one tax total in each invoice currency, or the basis alone.
void AddCiiTotals(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  // If no settlement is found, the currencies and the summations stay empty. Both checks below
  // then pass without a finding, as each depends on an invoice currency.
  const TeiXmlNode* settlement =
      EiXmlFind(ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction")), EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeSettlement"));
  QStringList currencies;
  TeiDecimal taxes = TeiDecimal::Zero();
  std::vector<TeiXmlNode*> summations;
  if (settlement) {
    for (const TeiXmlNode* c : settlement->FindAll(EiNsCiiRam, QStringLiteral("InvoiceCurrencyCode"))) currencies << c->Text();
    // Adds the calculated amounts of the header taxes only. The taxes of lines lie outside the
    // settlement and do not enter the sum.
    for (const TeiXmlNode* t : settlement->FindAll(EiNsCiiRam, QStringLiteral("ApplicableTradeTax")))
      for (const TeiXmlNode* a : t->FindAll(EiNsCiiRam, QStringLiteral("CalculatedAmount"))) taxes = taxes + DecimalOf(a);
    summations = settlement->FindAll(EiNsCiiRam, QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation"));
  }
  // Only totals stated in an invoice currency are compared, since the sum is in that currency. A
  // second total in the tax currency is passed over here and looked at in AddCiiTaxCurrency.
  for (const TeiXmlNode* e : AAll)
    if (e->LocalName() == u"TaxTotalAmount" && e->NamespaceURI() == EiNsCiiRam && e->Parent() &&
        e->Parent()->LocalName() == u"SpecifiedTradeSettlementHeaderMonetarySummation" &&
        e->HasAttr(QStringLiteral("currencyID")) && currencies.contains(e->Attr(QStringLiteral("currencyID"))) &&
        DecimalOf(e) != XPathRound2(taxes)) {
      Report(AResult, "BR-CO-14", svError, kTaxTotalText.arg(e->Text(), XPathRound2(taxes).ToString()), e);
      // Only the loop ends, because BR-CO-15 below has to be examined independently of this
      // result.
      break;
    }

  const auto first = [&](const char* AName) {
    for (const TeiXmlNode* s : summations)
      if (const TeiXmlNode* n = s->Find(EiNsCiiRam, QString::fromLatin1(AName))) return n;
    // The cast gives this return the same type as the one above. The return type of the lambda is
    // deduced, and a bare nullptr would have a type of its own and not compile.
    return static_cast<const TeiXmlNode*>(nullptr);
  };
  const TeiDecimal grand = DecimalOf(first("GrandTotalAmount")), basis = DecimalOf(first("TaxBasisTotalAmount"));
  for (const QString& currency : currencies) {
    std::vector<const TeiXmlNode*> taxTotals;
    for (const TeiXmlNode* s : summations)
      for (const TeiXmlNode* t : s->FindAll(EiNsCiiRam, QStringLiteral("TaxTotalAmount")))
        if (t->HasAttr(QStringLiteral("currencyID")) && t->Attr(QStringLiteral("currencyID")) == currency) taxTotals.push_back(t);
    // Exactly one tax total in this currency is needed for the sum. With a basis of 100.00 and a
    // tax of 19.00 the grand total must be 119.00. With none or two, only the comparison with the
    // basis alone can satisfy the rule.
    const bool withTax = taxTotals.size() == 1 && basis.HasValue() && DecimalOf(taxTotals.front()).HasValue() &&
                         grand == XPathRound2(basis + DecimalOf(taxTotals.front()));
    if (!withTax && !(basis.HasValue() && grand == basis)) {
      Report(AResult, "BR-CO-15", svError, QStringLiteral("Gesamtbetrag mit USt ≠ Betrag ohne USt + USt."), settlement ? settlement : ARoot);
      return;
    }
  }
}

// Category O excludes every other category. UBL asks the breakdown (BR-O-11), the lines (-12),
// the allowances (-13) and the charges (-14) each; CII asks all taxes of the breakdown and the
// lines under BR-O-11 and -12 alike, and those of allowances and charges under -13 and -14.
bool XPathBooleanIs(const TeiXmlNode* ANode, bool AValue)
{
  // Two questions and not one, because a text that is neither boolean answers false to both. A
  // charge with such an indicator then counts as neither allowance nor charge.
  const QString t = ANode->Text().trimmed();
  return AValue ? (t == u"true" || t == u"1") : (t == u"false" || t == u"0");
}

bool VatScheme(const TeiXmlNode* ACategory)
{
  // One tax scheme identifier reading VAT is enough, in any letter case and with blanks around it.
  // Categories of other taxes are thereby kept out of the category O rules.
  for (const TeiXmlNode* scheme : ACategory->FindAll(EiNsUblCac, QStringLiteral("TaxScheme")))
    for (const TeiXmlNode* id : scheme->FindAll(EiNsUblCbc, QStringLiteral("ID")))
      if (id->Text().toUpper().simplified() == u"VAT") return true;
  return false;
}

bool CategoryIsO(const TeiXmlNode* ACategory)
{
  const TeiXmlNode* id = ACategory->Find(EiNsUblCbc, QStringLiteral("ID"));
  return id && id->Text().simplified() == u"O";
}

// Kept as UTF-8 bytes because of the umlauts, so it has to be read with fromUtf8. The placeholder
// takes the business term or group the finding is about.
const char kOtherThanO[] = "Eine Rechnung mit der Kategorie O (nicht steuerbar) darf keine andere USt-Kategorie enthalten (%1).";

void AddUblOutsideScope(const TeiXmlNode* ARoot, const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  std::vector<const TeiXmlNode*> breakdown;
  for (const TeiXmlNode* total : ARoot->FindAll(EiNsUblCac, QStringLiteral("TaxTotal")))
    for (const TeiXmlNode* sub : total->FindAll(EiNsUblCac, QStringLiteral("TaxSubtotal")))
      for (const TeiXmlNode* c : sub->FindAll(EiNsUblCac, QStringLiteral("TaxCategory")))
        if (VatScheme(c)) breakdown.push_back(c);
  // The exclusion applies only if the VAT breakdown itself contains category O. A line or an
  // allowance with O does not trigger it.
  if (std::none_of(breakdown.begin(), breakdown.end(), CategoryIsO)) return;
  const auto other = [](const TeiXmlNode* c) { return VatScheme(c) && !CategoryIsO(c); };
  if (std::any_of(breakdown.begin(), breakdown.end(), other))
    Report(AResult, "BR-O-11", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BG-23")), ARoot);
  bool line = false, allowance = false, charge = false;
  for (const TeiXmlNode* e : AAll) {
    if (e->NamespaceURI() != EiNsUblCac) continue;
    if (e->LocalName() == u"ClassifiedTaxCategory") line = line || other(e);
    if (e->LocalName() != u"AllowanceCharge") continue;
    // Allowance or charge is decided by the indicator of the element, so it is read before the
    // categories are judged. Without a readable indicator neither BR-O-13 nor BR-O-14 can arise
    // from it.
    bool isFalse = false, isTrue = false;
    for (const TeiXmlNode* i : e->FindAll(EiNsUblCbc, QStringLiteral("ChargeIndicator"))) {
      isFalse = isFalse || XPathBooleanIs(i, false);
      isTrue = isTrue || XPathBooleanIs(i, true);
    }
    for (const TeiXmlNode* c : e->FindAll(EiNsUblCac, QStringLiteral("TaxCategory"))) {
      allowance = allowance || (isFalse && other(c));
      charge = charge || (isTrue && other(c));
    }
  }
  if (line) Report(AResult, "BR-O-12", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BT-151")), ARoot);
  if (allowance) Report(AResult, "BR-O-13", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BT-95")), ARoot);
  if (charge) Report(AResult, "BR-O-14", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BT-102")), ARoot);
}

void AddCiiOutsideScope(const TeiXmlNode* ASettlement, const std::vector<const TeiXmlNode*>& AAll, TeiValidationResult& AResult)
{
  // Asks for a category code that is O, or with false for one that is not. A tax without a code
  // answers false to both, so it neither triggers the exclusion nor breaks it.
  const auto codeIs = [](const TeiXmlNode* ATax, bool AO) {
    for (const TeiXmlNode* c : ATax->FindAll(EiNsCiiRam, QStringLiteral("CategoryCode")))
      if ((c->Text() == u"O") == AO) return true;
    return false;
  };
  bool outsideScope = false;
  for (const TeiXmlNode* tax : EiXmlFindAll(ASettlement, EiNsCiiRam, QStringLiteral("ApplicableTradeTax"))) {
    // The tax counts only with exactly one TypeCode and that being VAT in any letter case, so a
    // tax with two type codes does not trigger the exclusion.
    const auto types = tax->FindAll(EiNsCiiRam, QStringLiteral("TypeCode"));
    outsideScope = outsideScope || (codeIs(tax, true) && types.size() == 1 && types.front()->Text().toUpper() == u"VAT");
  }
  // Beyond this point a tax with category O was found inside the settlement, so ASettlement is a
  // real node and can carry the findings.
  if (!outsideScope) return;
  bool taxes = false, charges = false;
  for (const TeiXmlNode* e : AAll) {
    if (e->NamespaceURI() != EiNsCiiRam) continue;
    // The element name separates the two groups: ApplicableTradeTax covers the breakdown and the
    // lines, CategoryTradeTax the allowances and charges. Hence the findings below come in pairs.
    if (e->LocalName() == u"ApplicableTradeTax") taxes = taxes || codeIs(e, false);
    if (e->LocalName() == u"CategoryTradeTax") charges = charges || codeIs(e, false);
  }
  if (taxes) {
    Report(AResult, "BR-O-11", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BG-23")), ASettlement);
    Report(AResult, "BR-O-12", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BT-151")), ASettlement);
  }
  if (charges) {
    Report(AResult, "BR-O-13", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BT-95")), ASettlement);
    Report(AResult, "BR-O-14", svError, QString::fromUtf8(kOtherThanO).arg(QStringLiteral("BT-102")), ASettlement);
  }
}

// The invoice currency as the document names it: the model takes EUR where a document has none.
void AddCurrency(const TeiXmlNode* ACode, const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  // Either no currency element or one holding only blanks is reported. The finding points at the
  // element if there is one and at the document element otherwise, so that it still has a
  // position.
  if (!ACode || ACode->Text().simplified().isEmpty())
    Report(AResult, "BR-05", svError, QStringLiteral("Die Rechnungswährung muss angegeben sein."), ACode ? ACode : ARoot);
}

}  // namespace

QStringList EiSyntaxFormRuleIds(const TeiXmlDocument& ADocument)
{
  // Names the rules that EiAddSyntaxFormFindings can report for this syntax, whether or not they
  // are broken. The two have to be changed together: a rule added to one of the helpers there must
  // be listed here for the same syntax. The order of the ids differs from the order of the checks.
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return {};
  if (EiIsUbl(&ADocument))
    return {QStringLiteral("BR-53"),   QStringLiteral("BR-55"),   QStringLiteral("BR-CL-01"), QStringLiteral("BR-CO-14"),
            QStringLiteral("BR-CO-15"), QStringLiteral("BR-O-11"), QStringLiteral("BR-O-12"),  QStringLiteral("BR-O-13"),
            QStringLiteral("BR-O-14"),  QStringLiteral("BR-05")};
  if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm)
    return {QStringLiteral("BR-53"), QStringLiteral("BR-61"), QStringLiteral("BR-CL-06"), QStringLiteral("BR-CL-10"), QStringLiteral("BR-CL-11"), QStringLiteral("BR-CO-14"),
            QStringLiteral("BR-CO-15"), QStringLiteral("BR-O-11"), QStringLiteral("BR-O-12"), QStringLiteral("BR-O-13"), QStringLiteral("BR-O-14"),
            QStringLiteral("BR-05")};
  return {};
}

// Returns the ids of rules whose subject does not occur in the document, chosen by the elements
// that are absent. It adds no findings. One absent element can account for several rules: without
// a LegalMonetaryTotal, BR-12 to BR-15 are all listed.
QStringList EiRulesWithoutContext(const TeiXmlDocument& ADocument)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return {};
  QStringList out;
  const auto none = [&](const QString& ANamespace, const char* AName) {
    return Descendants(root, ANamespace, QString::fromLatin1(AName)).empty();
  };
  if (EiIsUbl(&ADocument)) {
    const QString& cac = EiNsUblCac;
    const TeiXmlNode* seller = root->Find(cac, QStringLiteral("AccountingSupplierParty"));
    const TeiXmlNode* buyer = root->Find(cac, QStringLiteral("AccountingCustomerParty"));
    // Needs the whole chain from the party role over Party to PostalAddress. If one link is absent
    // the answer is false, so a document without a seller yields BR-09 as well as BR-CO-26.
    const auto address = [&](const TeiXmlNode* AParty) {
      return EiXmlFind(EiXmlFind(AParty, cac, QStringLiteral("Party")), cac, QStringLiteral("PostalAddress")) != nullptr;
    };
    if (!root->Find(cac, QStringLiteral("LegalMonetaryTotal")))
      out << QStringLiteral("BR-12") << QStringLiteral("BR-13") << QStringLiteral("BR-14") << QStringLiteral("BR-15");
    if (!address(seller)) out << QStringLiteral("BR-09");
    if (!address(buyer)) out << QStringLiteral("BR-11");
    if (!seller) out << QStringLiteral("BR-CO-26");
    bool sellerParty = false, buyerParty = false;
    for (const TeiXmlNode* p : Descendants(root, cac, QStringLiteral("Party"))) {
      // parent can be used without a null test, because Descendants never returns the node it
      // starts from, so each Party found has a parent.
      const TeiXmlNode* parent = p->Parent();
      sellerParty = sellerParty || (parent->LocalName() == u"AccountingSupplierParty" && parent->NamespaceURI() == cac);
      buyerParty = buyerParty || (parent->LocalName() == u"AccountingCustomerParty" && parent->NamespaceURI() == cac);
    }
    // Asks for a Party inside the supplier element and not just for the supplier element. An
    // AccountingSupplierParty without a Party therefore yields this id but not BR-CO-26.
    if (!sellerParty) out << QStringLiteral("PEPPOL-EN16931-R020");
    if (!buyerParty) out << QStringLiteral("PEPPOL-EN16931-R010");
  } else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) {
    const QString& ram = EiNsCiiRam;
    // In CII the test is for the element name anywhere in the document, in contrast to the UBL
    // branch, which mostly looks for fixed positions.
    if (none(ram, "SpecifiedTradeSettlementHeaderMonetarySummation"))
      out << QStringLiteral("BR-12") << QStringLiteral("BR-13") << QStringLiteral("BR-14") << QStringLiteral("BR-15");
    if (none(ram, "IncludedSupplyChainTradeLineItem")) out << QStringLiteral("BR-CO-18");
    if (none(ram, "SellerTradeParty")) out << QStringLiteral("BR-CO-26") << QStringLiteral("PEPPOL-EN16931-R020");
    if (none(ram, "BuyerTradeParty")) out << QStringLiteral("PEPPOL-EN16931-R010");
    if (none(ram, "ApplicableHeaderTradeAgreement")) out << QStringLiteral("PEPPOL-EN16931-R003");
  }
  return out;
}

void EiAddSyntaxFormFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  // Entry point for the rules that depend on how a value is written in the document. It chooses
  // the syntax by the same tests as EiAddSyntaxFindings but does not rely on that having run,
  // because the helpers add their findings without asking for earlier ones from there.
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  if (EiIsUbl(&ADocument)) {
    AddUblTypeCodes(root, AResult);
    AddUblTaxTotals(root, AResult);
    AddUblGrandTotal(root, AResult);
    std::vector<const TeiXmlNode*> all;
    AllElements(root, 0, all);
    AddUblTaxCurrencyAndReferences(root, all, AResult);
    AddUblOutsideScope(root, all, AResult);
    AddCurrency(root->Find(EiNsUblCbc, QStringLiteral("DocumentCurrencyCode")), root, AResult);
  } else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) {
    AddCiiIdentifierSchemes(root, AResult);
    std::vector<const TeiXmlNode*> all;
    AllElements(root, 0, all);
    AddCiiTotals(root, all, AResult);
    AddCiiDueDateCodes(all, AResult);
    AddCiiTransferAccounts(all, AResult);
    // May be null if the document has no header settlement. AddCiiTaxCurrency returns at once in
    // that case, and AddCurrency then reports BR-05 at the document element.
    const TeiXmlNode* settlement = EiXmlFind(root->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction")), EiNsCiiRam,
                                             QStringLiteral("ApplicableHeaderTradeSettlement"));
    AddCiiTaxCurrency(all, settlement, AResult);
    AddCiiOutsideScope(settlement, all, AResult);
    AddCurrency(EiXmlFind(settlement, EiNsCiiRam, QStringLiteral("InvoiceCurrencyCode")), root, AResult);
  }
}
