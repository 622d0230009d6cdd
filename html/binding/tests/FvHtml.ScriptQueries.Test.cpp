// Static DOM queries, matchMedia answers and the resolvers of declared values.

#include "html/binding/FvHtml.ScriptQueries.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Name becomes part of the generated test name, so it must be unique within the table and hold
// only letters, digits and underscores, as GoogleTest demands.
struct TMediaCase {
  const char* Name;
  const char* Query;
  float Width;
  bool Expected;
};

// The height does not follow from Width: min-height 700px passes at width 300 and 800px fails at
// width 3000, so the height assumed lies from 700 up to below 800, and the orientation rows switch
// inside the same range. The 40em rows put the limit between 600 and 700, which fits 40 * 16 =
// 640. In NotScreenNarrow the "not" covers the whole query: at 800 "screen and (max-width: 600px)"
// is false, so the answer is true.
const TMediaCase kMediaCases[] = {
    {"ZeroWidthIs1024Min", "(min-width: 1000px)", 0, true},
    {"ZeroWidthIs1024Max", "(max-width: 800px)", 0, false},
    {"MaxAtEdge", "(max-width: 600px)", 600, true},
    {"MinAtEdge", "(min-width: 600px)", 600, true},
    {"ExactWidthTolerance", "(width: 600.4px)", 600, true},
    {"ExactWidthOff", "(width: 601px)", 600, false},
    {"MinHeightAlways", "(min-height: 700px)", 300, true},
    {"MinHeightNever", "(min-height: 800px)", 3000, false},
    {"PortraitNarrow", "(orientation: portrait)", 700, true},
    {"PortraitWide", "(orientation: portrait)", 800, false},
    {"LandscapeWide", "(orientation: landscape)", 800, true},
    {"NotScreenNarrow", "not screen and (max-width: 600px)", 800, true},
    {"ScreenOnly", "screen", 800, true},
    {"SecondItem", "(max-width: 100px), (min-width: 200px)", 300, true},
    {"NoItemMatches", "(max-width: 100px), (min-width: 400px)", 300, false},
    {"Empty", "", 300, false},
    {"EmUnits", "(min-width: 40em)", 700, true},
    {"EmUnitsTooWide", "(min-width: 40em)", 600, false},
    {"Print", "print", 800, false},
};

class ScriptMediaQueryTest : public testing::TestWithParam<TMediaCase> {};

TEST_P(ScriptMediaQueryTest, Matches)
{
  EXPECT_EQ(EvaluateScriptMediaQuery(QString::fromUtf8(GetParam().Query), GetParam().Width), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptMediaQueryTest, testing::ValuesIn(kMediaCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Recognised is the expected return value, whether the condition could be worked out at all. Value
// is what the out parameter must hold afterwards, and that is false in the unrecognised rows.
struct TConditionCase {
  const char* Name;
  const char* Script;
  const char* Condition;
  float Width;
  bool Recognised;
  bool Value;
};

// UndeclaredNot shows that "!" is not applied to an unknown name, or the result would be true. The
// matchMedia declaration counts only with its closing semicolon, as MediaVariableNoSemicolon pins.
// NameIsEscaped guards the lookup by name: put unescaped into a pattern, "a." would also match the
// "a " of "const a = true;".
const TConditionCase kConditionCases[] = {
    {"DoubleNot", "", "!!true", 800, true, true},
    {"UpperFalse", "", "FALSE", 800, true, false},
    {"UndeclaredNot", "", "!foo", 800, false, false},
    {"Empty", "", "  ", 800, false, false},
    {"DirectMatchMedia", "", "window.matchMedia('(min-width: 900px)').matches", 1000, true, true},
    {"MediaVariableConst", "const isWide = window.matchMedia('(min-width: 900px)').matches;", "isWide", 800, true, false},
    {"MediaVariableLet", "let isWide = window.matchMedia(\"(min-width: 900px)\").matches;", "isWide", 950, true, true},
    {"MediaVariableNegated", "var isWide = window.matchMedia('(min-width: 900px)').matches;", "!isWide", 800, true, true},
    {"MediaVariableNoSemicolon", "const isWide = window.matchMedia('(min-width: 900px)').matches", "isWide", 950, false, false},
    {"BooleanVariable", "let open = TRUE;", "open", 800, true, true},
    {"NameIsEscaped", "const a = true;", "a.", 800, false, false},
};

class ScriptConditionTest : public testing::TestWithParam<TConditionCase> {};

TEST_P(ScriptConditionTest, Resolves)
{
  // Starts as the opposite of the expected value, so a function that forgets to write its out
  // parameter fails in every row, the unrecognised ones included.
  bool value = !GetParam().Value;
  EXPECT_EQ(EvaluateScriptBooleanCondition(QString::fromUtf8(GetParam().Script), QString::fromUtf8(GetParam().Condition),
                                           GetParam().Width, value),
            GetParam().Recognised);
  EXPECT_EQ(value, GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptConditionTest, testing::ValuesIn(kConditionCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Resolved separates two outcomes that leave the same empty Value: the literal '' resolves to an
// empty string, while an undeclared name does not resolve.
struct TStringCase {
  const char* Name;
  const char* Script;
  const char* Expression;
  bool Resolved;
  const char* Value;
};

// Only the outermost quotes are taken off: 'a' + 'b' begins and ends with a quote, passes as one
// literal and gives a' + 'b. Escapes stay as written, so a backslash and an n remain two
// characters. The random id must come out the same on each run, with fixed digits in place of the
// random part. "$const" is accepted and "xconst" is not, because "$" is no word character and so
// leaves a word boundary before "const".
const TStringCase kStringCases[] = {
    {"Literal", "", "'hello'", true, "hello"},
    {"LiteralKeepsEscapes", "", "\"a\\nb\"", true, "a\\nb"},
    {"JoinedLiteralsWhole", "", "'a' + 'b'", true, "a' + 'b"},
    {"FirstDeclarationWins", "const label = 'one'; let label = 'two';", "label", true, "one"},
    {"RandomIdFixed", "var uid = 'id-' + Math.floor(100000000 + Math.random() * 900000000);", "uid", true, "id-123456789"},
    {"DateWithoutToday", "const s = today.toLocaleDateString('en-US', options);", "s", false, ""},
    {"Undeclared", "", "nothing", false, ""},
    {"EmptyLiteral", "", "''", true, ""},
    {"CaseIgnored", "CONST Label = 'x';", "label", true, "x"},
    {"LongerIdentifierIsNotTheName", "const labelled = 'no'; let label= \"yes\";", "label", true, "yes"},
    {"NonIdentifierNameAsText", "var a.b = 'odd';", "a.b", true, "odd"},
    {"NoWordBoundary", "xconst s = 'no';", "s", false, ""},
    {"DollarBoundary", "$const s = 'yes';", "s", true, "yes"},
};

class ScriptStringTest : public testing::TestWithParam<TStringCase> {};

TEST_P(ScriptStringTest, Resolves)
{
  QString value;
  EXPECT_EQ(TryResolveScriptStringValue(QString::fromUtf8(GetParam().Script), QString::fromUtf8(GetParam().Expression), value),
            GetParam().Resolved);
  // Qt treats a null QString as equal to an empty one, so the unresolved rows also pass when value
  // was left untouched.
  EXPECT_EQ(value, QString::fromUtf8(GetParam().Value));
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptStringTest, testing::ValuesIn(kStringCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptStrings, DateNeedsTodayDeclaration)
{
  // The counterpart of the DateWithoutToday row: the same toLocaleDateString call resolves once
  // the script declares today.
  const QString script = QStringLiteral("const today = new Date(); const s = today.toLocaleDateString('en-US', options);");
  const QString value = ResolveDeclaredScriptString(script, QStringLiteral("s"));
  // The text depends on the day of the run, so only its form is checked: an English month in full,
  // a day without leading zero, a comma and a four-digit year.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^(January|February|March|April|May|June|July|August|September|October|"
                                                "November|December) [1-9][0-9]?, [0-9]{4}$"))
                  .match(value)
                  .hasMatch())
      << value.toStdString();
}

struct TSelectorCase {
  const char* Name;
  const char* Text;
  bool Simple;
  const char* Tag;
  const char* AttrName;
  const char* AttrValue;
};

// The rows with Simple false are valid CSS or blank text that this small parser turns down.
// QuotedValue also pins that the tag is lowered and the quotes around the value are dropped.
const TSelectorCase kSelectorCases[] = {
    {"BareTag", "div", true, "div", "", ""},
    {"Presence", "[data-open]", true, "", "data-open", ""},
    {"TagWithValue", "input[type=checkbox]", true, "input", "type", "checkbox"},
    {"QuotedValue", "A[data-role='x']", true, "a", "data-role", "x"},
    {"Class", "div.note", false, "", "", ""},
    {"Id", "#main", false, "", "", ""},
    {"Combinator", "ul li", false, "", "", ""},
    {"Empty", "  ", false, "", "", ""},
};

class SimpleSelectorTest : public testing::TestWithParam<TSelectorCase> {};

TEST_P(SimpleSelectorTest, Parses)
{
  TSimpleScriptSelector s;
  EXPECT_EQ(ParseSimpleScriptSelector(QString::fromUtf8(GetParam().Text), s), GetParam().Simple);
  // What a refused selector leaves in s is not part of the contract tested here.
  if (!GetParam().Simple) return;
  EXPECT_EQ(s.TagName, QString::fromUtf8(GetParam().Tag));
  EXPECT_EQ(s.AttrName, QString::fromUtf8(GetParam().AttrName));
  EXPECT_EQ(s.AttrValue, QString::fromUtf8(GetParam().AttrValue));
  // Both flags are derived from the expected strings: "[data-open]" has a filter but no explicit
  // value, "div" has neither. A row with an explicit empty value, such as [type=''], could not be
  // told from a presence test by this check.
  EXPECT_EQ(s.HasAttributeFilter, !s.AttrName.isEmpty());
  EXPECT_EQ(s.HasExplicitValue, !s.AttrValue.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Binding, SimpleSelectorTest, testing::ValuesIn(kSelectorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Keeps the order of the nodes, so a single list comparison checks which nodes were found and in
// what order.
QStringList Ids(const std::vector<THtmlNode*>& ANodes)
{
  QStringList out;
  for (const THtmlNode* n : ANodes) out << n->Attr(u"id");
  return out;
}

class ScriptQueriesTree : public testing::Test {
protected:
  void SetUp() override
  {
    // The child nodes of Main are a, a text, b, a comment, c and d. The sibling and index tests
    // rely on exactly this order, so a change to the markup shifts their expected values.
    Doc = THtmlDomDocument::Parse(QStringLiteral(
        "<div id=Main class=box data-open=''>"
        "<p id=a data-open=yes>one</p> text <p id=b class=note>two</p><!--c-->"
        "<input id=c type=checkbox><span id=d>t</span></div>"
        "<div id=e>only text</div>"));
    Root = Doc->Root();
    // The markup says id=Main, so this lookup also requires that ids are found without regard to
    // case. If it fails, the fatal assertion below keeps the test body from running with a null
    // Main.
    Main = FindElementById(Root, QStringLiteral("main"));
    ASSERT_NE(Main, nullptr);
  }
  // Owns the tree; Root and Main are plain pointers into it and are valid only as long as Doc
  // lives.
  std::unique_ptr<THtmlDomDocument> Doc;
  THtmlNode* Root = nullptr;
  THtmlNode* Main = nullptr;
};

TEST_F(ScriptQueriesTree, QueriesInDocumentOrder)
{
  EXPECT_EQ(Ids(QuerySelectorAllNodes(Root, QStringLiteral("div"))), QStringList({"Main", "e"}));
  // The start node is included by the walk and skipped by querySelector.
  EXPECT_EQ(Ids(QuerySelectorAllNodes(Main, QStringLiteral("div"))), QStringList({"Main"}));
  EXPECT_EQ(QuerySelectorNode(Main, QStringLiteral("div")), nullptr);
  // An attribute present but empty fails even a presence test.
  EXPECT_EQ(Ids(QuerySelectorAllNodes(Root, QStringLiteral("[data-open]"))), QStringList({"a"}));
  // The attribute value is compared without regard to case: CHECKBOX finds type=checkbox.
  EXPECT_EQ(Ids(QuerySelectorAllNodes(Root, QStringLiteral("input[type=CHECKBOX]"))), QStringList({"c"}));
  // Outside the simple subset the document model's matcher decides, selector lists included.
  EXPECT_EQ(Ids(QuerySelectorAllNodes(Root, QStringLiteral("div.box > p.note"))), QStringList({"b"}));
  // The result follows the document, not the selector list: "#d, #a" gives a before d.
  EXPECT_EQ(Ids(QuerySelectorAllNodes(Root, QStringLiteral("#d, #a"))), QStringList({"a", "d"}));
  // A selector that cannot be parsed yields an empty result instead of an error.
  EXPECT_TRUE(QuerySelectorAllNodes(Root, QStringLiteral("p:hover-nonsense(")).empty());
  EXPECT_EQ(QuerySelectorNode(Root, QStringLiteral("p"))->Attr(u"id"), u"a");
  EXPECT_EQ(FindNodeByNodeId(Root, Main->NodeId), Main);
  EXPECT_EQ(FindNodeByNodeId(Root, 0xDEADBEEFull), nullptr);
}

struct TNavCase {
  const char* Name;
  const char* From;
  const char* Property;
  // True with an empty Expected means that the property is supported but there is no such node, as
  // for the last element child of a text-only div.
  bool Known;
  const char* Expected;  // id, "#text", "#comment" or "" for none
};

const TNavCase kNavCases[] = {
    {"NextElementSkipsText", "a", "nextElementSibling", true, "b"},
    {"NextSiblingIsText", "a", "nextSibling", true, "#text"},
    {"PreviousElement", "c", "PREVIOUSELEMENTSIBLING", true, "b"},
    {"PreviousSiblingComment", "c", "previousSibling", true, "#comment"},
    {"FirstElementChild", "Main", "firstElementChild", true, "a"},
    {"LastChild", "Main", "lastChild", true, "d"},
    {"LastElementChildOfTextOnly", "e", "lastElementChild", true, ""},
    {"ParentElement", "a", "parentElement", true, "Main"},
    {"Unknown", "a", "offsetParent", false, ""},
};

// Takes the tree from the fixture and the row from the parameter interface, so SetUp parses a
// fresh tree for each row.
class ScriptNavigationTest : public ScriptQueriesTree, public testing::WithParamInterface<TNavCase> {};

QString Describe(const THtmlNode* N)
{
  // A null node gives a null string, which compares equal to the "" of the table.
  if (!N) return QString();
  if (N->Kind == hnText) return QStringLiteral("#text");
  if (N->Kind == hnComment) return QStringLiteral("#comment");
  return N->Attr(u"id");
}

TEST_P(ScriptNavigationTest, Navigates)
{
  THtmlNode* from = FindElementById(Root, QString::fromUtf8(GetParam().From));
  ASSERT_NE(from, nullptr);
  // Starts at the node itself, so the rows that expect no node pass only if the call overwrites
  // out with null, also for an unknown property.
  THtmlNode* out = from;
  EXPECT_EQ(NavigateNodeProperty(from, QString::fromUtf8(GetParam().Property), out), GetParam().Known);
  EXPECT_EQ(Describe(out), QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptNavigationTest, testing::ValuesIn(kNavCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(ScriptQueriesTree, ChildIndexes)
{
  THtmlNode* out = nullptr;
  // The same index reaches different nodes: children counts elements only and gives b, while
  // childNodes counts the text between a and b as well.
  EXPECT_TRUE(NavigateChildProperty(Main, QStringLiteral("children"), 1, out));
  EXPECT_EQ(Describe(out), u"b");
  EXPECT_TRUE(NavigateChildProperty(Main, QStringLiteral("childNodes"), 1, out));
  EXPECT_EQ(Describe(out), u"#text");
  // An index past the end is still an answered request, with null as the answer; a negative index
  // or an unknown collection is refused through the return value.
  EXPECT_TRUE(NavigateChildProperty(Main, QStringLiteral("children"), 99, out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(NavigateChildProperty(Main, QStringLiteral("children"), -1, out));
  EXPECT_FALSE(NavigateChildProperty(Main, QStringLiteral("cells"), 0, out));
}

TEST(ScriptClosest, StopsAfterTheWalkLimit)
{
  // Built by hand: the parser would cap the nesting below the walk limit.
  auto section = std::make_unique<THtmlNode>(hnElement);
  section->TagName = QStringLiteral("section");
  section->Attributes.push_back({QStringLiteral("class"), QStringLiteral("hit")});
  THtmlNode* at = section.get();
  // Puts 600 nested elements between the section and the leaf, which makes the section the 601st
  // ancestor of the leaf.
  for (int i = 0; i < 600; ++i) {
    auto b = std::make_unique<THtmlNode>(hnElement);
    b->TagName = QStringLiteral("b");
    // The parent takes ownership and hands back a plain pointer to the new child, which becomes
    // the next parent. The whole chain lives as long as section does.
    at = at->AppendChild(std::move(b));
  }
  auto leaf = std::make_unique<THtmlNode>(hnElement);
  leaf->TagName = QStringLiteral("i");
  THtmlNode* deep = at->AppendChild(std::move(leaf));
  // The match exists but lies beyond the limit. The last check of this test finds the same section
  // from its direct child, so the null comes from the distance and not from the selector.
  EXPECT_EQ(ClosestElement(deep, QStringLiteral(".hit")), nullptr);
  EXPECT_EQ(ClosestElement(deep, QStringLiteral("b")), deep->Parent);
  // The search begins with the element itself, before any ancestor.
  EXPECT_EQ(ClosestElement(deep, QStringLiteral("i, .x")), deep);
  EXPECT_EQ(ClosestElement(section->Children[0].get(), QStringLiteral("section.hit")), section.get());
}

}  // namespace
