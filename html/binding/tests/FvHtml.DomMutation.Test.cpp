// The mutation primitives: what each one changes, what it reports and what it marks.

#include "html/binding/FvHtml.DomMutation.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.Serializer.h"

#include <gtest/gtest.h>

namespace {

// One element parsed from AHtml, with its document kept alive.
struct TFixture {
  // Node is looked up only after Doc holds the parsed tree. It stays null when the markup has no
  // id t, so a test checks it before use.
  explicit TFixture(const char* AHtml) : Doc(THtmlDomDocument::Parse(QString::fromUtf8(AHtml)))
  {
    Node = FindElementById(Doc->Root(), QStringLiteral("t"));
  }
  // Serialises the whole element and cuts after the first '>', giving for example <p id="t"
  // hidden>. This relies on no attribute value in the table containing a '>' that is written
  // unescaped.
  QString Open() const
  {
    const QString html = NodeToHtml(Node);
    return html.left(html.indexOf(u'>') + 1);
  }
  std::unique_ptr<THtmlDomDocument> Doc;
  // Borrowed from Doc's tree, so it is valid only as long as Doc is.
  THtmlNode* Node = nullptr;
};

// An attribute-level operation on the element with id t, the result and the open tag after it.
struct TAttributeCase {
  const char* Name;
  // Must contain an element with id t, since the operation is applied to that one.
  const char* Html;
  std::function<bool(THtmlNode*)> Apply;
  // Expected both as the return value and as the node's SyntaxModified flag; the two must agree.
  bool Changed;
  // An unchanged node is written with its source spelling, a changed one is rebuilt with double
  // quotes around every value. Even an untouched id=t therefore turns into id="t" once another
  // attribute changes.
  const char* OpenTag;
};

// The refusals and no-ops expect the source text back exactly. Setting "Hello" over ' hello ' is
// such a no-op, as the comparison ignores case and outer blanks. In dataset names a capital
// becomes a hyphen and its small letter, so Foo gives data--foo, and a name with a hyphen is
// refused. The same rule applies to names inside a cssText, which is why COLOR comes out as
// -c-o-l-o-r. Removing the last class leaves a bare class attribute, while removing the last style
// declaration drops the attribute.
const TAttributeCase kAttributeCases[] = {
    {"SameValueIgnoringCaseAndBlanks", "<p id=t title=' hello '>", [](THtmlNode* N) { return SetNodeAttribute(N, "TITLE", "Hello"); }, false, "<p id=t title=' hello '>"},
    {"SetWritesNormalised", "<p id=t>", [](THtmlNode* N) { return SetNodeAttribute(N, "Title", "a\"b"); }, true, "<p id=\"t\" title=\"a&quot;b\">"},
    {"EmptyValueRemoves", "<p id=t title=x>", [](THtmlNode* N) { return SetNodeAttribute(N, "title", ""); }, true, "<p id=\"t\">"},
    {"EmptyOnAbsentNoChange", "<p id=t>", [](THtmlNode* N) { return SetNodeAttribute(N, "title", ""); }, false, "<p id=t>"},
    {"RemoveAbsent", "<p id=t>", [](THtmlNode* N) { return RemoveNodeAttribute(N, "title"); }, false, "<p id=t>"},
    {"RemovePresent", "<p id=t hidden>", [](THtmlNode* N) { return RemoveNodeAttribute(N, "HIDDEN"); }, true, "<p id=\"t\">"},
    {"ToggleForcedOnPresent", "<p id=t hidden>", [](THtmlNode* N) { return ToggleNodeAttribute(N, "hidden", true, true); }, false, "<p id=t hidden>"},
    {"ToggleAddsBareName", "<p id=t>", [](THtmlNode* N) { return ToggleNodeAttribute(N, " Hidden ", false, false); }, true, "<p id=\"t\" hidden>"},
    {"ToggleDrops", "<p id=t hidden>", [](THtmlNode* N) { return ToggleNodeAttribute(N, "hidden", false, false); }, true, "<p id=\"t\">"},
    {"ToggleEmptyName", "<p id=t>", [](THtmlNode* N) { return ToggleNodeAttribute(N, "  ", false, false); }, false, "<p id=t>"},
    {"DatasetCamelCase", "<p id=t>", [](THtmlNode* N) { return SetDatasetValue(N, "fooBar", "1"); }, true, "<p id=\"t\" data-foo-bar=\"1\">"},
    {"DatasetLeadingCapital", "<p id=t>", [](THtmlNode* N) { return SetDatasetValue(N, "Foo", "1"); }, true, "<p id=\"t\" data--foo=\"1\">"},
    {"DatasetHyphenRefused", "<p id=t>", [](THtmlNode* N) { return SetDatasetValue(N, "foo-bar", "1"); }, false, "<p id=t>"},
    {"DatasetDelete", "<p id=t data-foo-bar=1>", [](THtmlNode* N) { return DeleteDatasetValue(N, "fooBar"); }, true, "<p id=\"t\">"},
    {"StyleAppendsAfterLastWins", "<p id=t style='color: blue; color: green'>", [](THtmlNode* N) { return SetStyleProperty(N, "backgroundColor", "red", ""); }, true, "<p id=\"t\" style=\"color: green; background-color: red;\">"},
    {"StyleSameValueAgain", "<p id=t style='color: red !important'>", [](THtmlNode* N) { return SetStyleProperty(N, "color", "red", "IMPORTANT"); }, false, "<p id=t style='color: red !important'>"},
    {"StyleReplacesInPlace", "<p id=t style='color: red; margin: 0'>", [](THtmlNode* N) { return SetStyleProperty(N, "color", "blue", "important"); }, true, "<p id=\"t\" style=\"color: blue !important; margin: 0;\">"},
    {"StyleUnbalancedBlocks", "<p id=t style='width: calc(1px))'>", [](THtmlNode* N) { return SetStyleProperty(N, "color", "red", ""); }, false, "<p id=t style='width: calc(1px))'>"},
    {"StyleBadPriority", "<p id=t>", [](THtmlNode* N) { return SetStyleProperty(N, "color", "red", "urgent"); }, false, "<p id=t>"},
    {"StyleCssFloat", "<p id=t>", [](THtmlNode* N) { return SetStyleProperty(N, "cssFloat", "left", ""); }, true, "<p id=\"t\" style=\"float: left;\">"},
    {"StyleRemoveLastDropsAttribute", "<p id=t style='color: red'>", [](THtmlNode* N) { return RemoveStyleProperty(N, "color"); }, true, "<p id=\"t\">"},
    {"StyleRemoveAbsent", "<p id=t style='color: red'>", [](THtmlNode* N) { return RemoveStyleProperty(N, "margin"); }, false, "<p id=t style='color: red'>"},
    {"CssTextNormalises", "<p id=t>", [](THtmlNode* N) { return SetStyleCssText(N, "COLOR: red; ;margin:0!important; bad"); }, true, "<p id=\"t\" style=\"-c-o-l-o-r: red; margin: 0 !important;\">"},
    {"CssTextEmptyRemoves", "<p id=t style='x: y'>", [](THtmlNode* N) { return SetStyleCssText(N, ""); }, true, "<p id=\"t\">"},
    {"CssTextOpenString", "<p id=t>", [](THtmlNode* N) { return SetStyleCssText(N, "content: 'x"); }, false, "<p id=t>"},
    {"ClassAddCollapsesRepeats", "<p id=t class='a  a b'>", [](THtmlNode* N) { return ApplyClassListOperation(N, "add", "a", "", false, false); }, true, "<p id=\"t\" class=\"a b\">"},
    {"ClassAddPresentClean", "<p id=t class='a b'>", [](THtmlNode* N) { return ApplyClassListOperation(N, "add", "a", "", false, false); }, false, "<p id=t class='a b'>"},
    {"ClassToggleBlankToken", "<p id=t class=a>", [](THtmlNode* N) { return ApplyClassListOperation(N, "toggle", "x y", "", false, false); }, false, "<p id=t class=a>"},
    {"ClassReplaceAbsent", "<p id=t class=a>", [](THtmlNode* N) { return ApplyClassListOperation(N, "replace", "x", "y", false, false); }, false, "<p id=t class=a>"},
    {"ClassReplaceInPlace", "<p id=t class='a b c'>", [](THtmlNode* N) { return ApplyClassListOperation(N, "replace", "b", "z", false, false); }, true, "<p id=\"t\" class=\"a z c\">"},
    {"ClassReplaceWithPresent", "<p id=t class='a b c'>", [](THtmlNode* N) { return ApplyClassListOperation(N, "replace", "a", "c", false, false); }, true, "<p id=\"t\" class=\"b c\">"},
    {"ClassRemoveLastKeepsBareClass", "<p id=t class=a>", [](THtmlNode* N) { return ApplyClassListOperation(N, "remove", "a", "", false, false); }, true, "<p id=\"t\" class>"},
    {"ClassToggleForcedFalseAbsent", "<p id=t class=a>", [](THtmlNode* N) { return ApplyClassListOperation(N, "toggle", "b", "", true, false); }, false, "<p id=t class=a>"},
    {"ClassUnknownOperation", "<p id=t class=a>", [](THtmlNode* N) { return ApplyClassListOperation(N, "clear", "a", "", false, false); }, false, "<p id=t class=a>"},
};

class DomAttributeTest : public testing::TestWithParam<TAttributeCase> {};

TEST_P(DomAttributeTest, AppliesAndMarks)
{
  TFixture f(GetParam().Html);
  ASSERT_NE(f.Node, nullptr);
  // The operation runs here; the flag and the open tag below are read after it and show what it
  // left behind.
  EXPECT_EQ(GetParam().Apply(f.Node), GetParam().Changed);
  EXPECT_EQ(f.Node->SyntaxModified, GetParam().Changed);
  EXPECT_EQ(f.Open(), QString::fromUtf8(GetParam().OpenTag));
}

INSTANTIATE_TEST_SUITE_P(Binding, DomAttributeTest, testing::ValuesIn(kAttributeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DomAttributes, OnlyElements)
{
  auto doc = THtmlDomDocument::Parse(QStringLiteral("<p>text</p>"));
  // The paragraph's only child is a text node, which has no attributes to change.
  THtmlNode* text = QuerySelectorNode(doc->Root(), QStringLiteral("p"))->Children[0].get();
  EXPECT_FALSE(SetNodeAttribute(text, QStringLiteral("title"), QStringLiteral("x")));
  EXPECT_FALSE(ToggleNodeAttribute(text, QStringLiteral("hidden"), false, false));
  EXPECT_FALSE(ApplyClassListOperation(text, QStringLiteral("add"), QStringLiteral("a"), QString(), false, false));
  // A null node is refused in the same way as a text node, with false.
  EXPECT_FALSE(SetStyleProperty(nullptr, QStringLiteral("color"), QStringLiteral("red"), QString()));
  // None of the refused calls may leave a mark, or the text would count as changed.
  EXPECT_FALSE(text->SyntaxModified);
}

struct TCssNameCase {
  const char* Name;
  const char* Input;
  const char* Expected;  // "" when refused
};

// Capitals become a hyphen plus the small letter, so WebkitTransform gains its leading hyphen from
// the W, while webkitTransform gets none. The ms prefix is an exception and gets the hyphen
// although it starts small. cssFloat is matched in any case and gives float. Names starting with
// two hyphens keep their case.
const TCssNameCase kCssNames[] = {
    {"CamelCase", "backgroundColor", "background-color"},
    {"CssFloat", "CSSFLOAT", "float"},
    {"Ms", "msTransform", "-ms-transform"},
    {"WebkitCapital", "WebkitTransform", "-webkit-transform"},
    {"WebkitLower", "webkitTransform", "webkit-transform"},
    {"CapitalFirst", "Color", "-color"},
    {"CustomKeepsCase", "--Main", "--Main"},
    {"CustomBad", "--1x", ""},
    {"Underscore", "font_size", ""},
    {"Empty", " ", ""},
    {"DigitFirst", "1abc", ""},
    {"TooLong", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ""},
};

class CssPropertyNameTest : public testing::TestWithParam<TCssNameCase> {};

TEST_P(CssPropertyNameTest, Normalises)
{
  QString out;
  const QString expected = QString::fromUtf8(GetParam().Expected);
  // The expected text also gives the expected result: an empty one means the name is refused, and
  // out must then be empty too.
  EXPECT_EQ(NormalizeCssPropertyName(QString::fromUtf8(GetParam().Input), out), !expected.isEmpty());
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Binding, CssPropertyNameTest, testing::ValuesIn(kCssNames),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DomStyle, DeclarationsAndNames)
{
  // Custom properties are told apart by case, while ordinary property names are not.
  EXPECT_FALSE(SameCssPropertyName(QStringLiteral("--Main"), QStringLiteral("--main")));
  EXPECT_TRUE(SameCssPropertyName(QStringLiteral("COLOR"), QStringLiteral("color")));
  TSimpleDomStyleDeclarations list;
  // The semicolon inside the quoted url and the bracket inside the string neither split a
  // declaration nor unbalance the text. Four declarations go in and three come out, since the
  // later color replaces the earlier one.
  ASSERT_TRUE(ParseStyleDeclarations(QStringLiteral("background: url('a;b.png'); x: \"(\"; color: red; color: blue !important"), list));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].Value, u"url('a;b.png')");
  // The initialiser's order is name, priority, value, so the priority stands before the value.
  EXPECT_EQ(list[2], (TSimpleDomStyleDeclaration{"color", "important", "blue"}));
  EXPECT_EQ(SerializeStyleDeclarations({{"color", "", "red"}, {"margin", "important", "0"}}), u"color: red; margin: 0 !important;");
  // A failed parse of an over-long text leaves the list as it was.
  EXPECT_FALSE(ParseStyleDeclarations(QString(kScriptStyleTextLimit + 1, u'a'), list));
  EXPECT_EQ(list.size(), 3);
  // Empty text is valid input and clears the list, unlike the refused text above, which left it
  // alone.
  EXPECT_TRUE(ParseStyleDeclarations(QString(), list));
  EXPECT_TRUE(list.isEmpty());
  // Works on the statement's source text and reads the third argument. The value may be a variable
  // such as v; without a third argument the result is empty.
  EXPECT_EQ(SetPropertyPriorityArgument(QStringLiteral("el.style.setProperty('color', v, 'important');")), u"important");
  EXPECT_EQ(SetPropertyPriorityArgument(QStringLiteral("el.style.setProperty('color', v);")), u"");
}

TEST(DomProperties, ReflectedAndBoolean)
{
  QString a;
  EXPECT_TRUE(ReflectedPropertyAttribute(QStringLiteral("htmlFor"), a));
  EXPECT_EQ(a, u"for");
  // The name is matched without regard to case, and the attribute name comes back in small
  // letters.
  EXPECT_TRUE(ReflectedPropertyAttribute(QStringLiteral("TABINDEX"), a));
  EXPECT_EQ(a, u"tabindex");
  // Boolean attributes such as hidden are not part of this lookup, just as the boolean lookup
  // below refuses title.
  EXPECT_FALSE(ReflectedPropertyAttribute(QStringLiteral("hidden"), a));
  EXPECT_TRUE(BooleanPropertyAttribute(QStringLiteral("readOnly"), a));
  EXPECT_EQ(a, u"readonly");
  EXPECT_FALSE(BooleanPropertyAttribute(QStringLiteral("title"), a));
}

TEST(DomText, ReplaceAndInsert)
{
  TFixture f("<p id=t>a<b>b</b></p>");
  // Takes over the children that a replacement removes. Without it, the pointer to the b element
  // below could not be used after the call.
  TDetachedNodeList keep;
  THtmlNode* bold = f.Node->Children[1].get();
  EXPECT_TRUE(ReplaceElementText(f.Node, QStringLiteral("x<y"), &keep));
  // The element already holds exactly this text, so nothing changes and the keeper gains nothing;
  // its size stays 2.
  EXPECT_FALSE(ReplaceElementText(f.Node, QStringLiteral("x<y"), &keep));
  // The replaced children stay valid with the keeper, cut off from the tree.
  ASSERT_EQ(keep.size(), 2u);
  EXPECT_EQ(keep[1].get(), bold);
  EXPECT_EQ(bold->Parent, nullptr);
  EXPECT_TRUE(InsertElementText(f.Node, QStringLiteral("<"), true));
  // An empty string still adds a text node and reports a change. It cannot be seen in the markup,
  // only in the child count of 3: '<', 'x<y' and the empty one.
  EXPECT_TRUE(InsertElementText(f.Node, QString(), false));
  EXPECT_EQ(NodeToHtml(f.Node), u"<p id=\"t\">&lt;x&lt;y</p>");
  EXPECT_EQ(f.Node->Children.size(), 3u);
}

// A run over a parsed page; ids name the nodes.
class DomRunTest : public testing::Test {
protected:
  // Every test starts with a fresh page and a fresh run, so created nodes are counted from 0. In
  // the page, a holds b and d, and b holds c with the text x.
  void SetUp() override
  {
    Doc = THtmlDomDocument::Parse(QStringLiteral("<div id=a><p id=b><i id=c>x</i></p><p id=d></p></div>"));
    Run = std::make_unique<TSimpleDomMutationRun>(Doc->Root());
  }
  // Searches from the document root, so a node that has been detached is not found. Tests that go
  // on using one take its pointer beforehand.
  THtmlNode* E(const char* AId) { return FindElementById(Doc->Root(), QString::fromLatin1(AId)); }
  // The body (implied by the parser, so without tags of its own).
  std::string Body() { return NodeToHtml(QuerySelectorNode(Doc->Root(), QStringLiteral("body"))).toStdString(); }
  std::unique_ptr<THtmlDomDocument> Doc;
  // Declared after Doc and so destroyed before it, which keeps the root it was given alive for its
  // whole life.
  std::unique_ptr<TSimpleDomMutationRun> Run;
};

TEST_F(DomRunTest, FragmentsAndCounts)
{
  THtmlNode* fragment = CreateScriptFragment(*Run);
  // The fragment is not connected to the document, so these appends count nothing and their
  // results are not looked at.
  for (const char* tag : {"u", "em", "s"}) AppendScriptNode(*Run, fragment, CreateScriptElement(*Run, QString::fromLatin1(tag)), false);
  // The result counts the moved children, not the fragment, which is left empty and can be
  // appended again with no effect.
  EXPECT_EQ(AppendScriptNode(*Run, E("d"), fragment, false), 3);
  EXPECT_TRUE(fragment->Children.empty());
  EXPECT_EQ(AppendScriptNode(*Run, E("d"), fragment, false), 0);
  // Only d, whose child list changed, is written anew with quotes; a and b keep their source
  // spelling.
  EXPECT_EQ(Body(), "<div id=a><p id=b><i id=c>x</i></p><p id=\"d\"><u></u><em></em><s></s></p></div>");
  // The fragment itself counts as a created node beside the three elements.
  EXPECT_EQ(Run->CreatedNodeCount, 4);
}

TEST_F(DomRunTest, MovesAndRefusals)
{
  THtmlNode* loose = CreateScriptElement(*Run, QStringLiteral("SPAN"));
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->TagName, u"span");
  // Building up a detached subtree counts nothing; moving a connected node under it counts 1.
  EXPECT_EQ(AppendScriptNode(*Run, loose, CreateScriptTextNode(*Run, QStringLiteral("t")), false), 0);
  THtmlNode* c = E("c");
  // Counts because c leaves the document, although its new parent is detached.
  EXPECT_EQ(AppendScriptNode(*Run, loose, c, false), 1);
  EXPECT_FALSE(IsConnectedNode(*Run, c));
  // Into its own subtree: before/after a descendant, insertBefore into one, replaceChildren of one.
  THtmlNode* b = E("b");
  THtmlNode* d = E("d");
  AppendScriptNode(*Run, b, CreateScriptElement(*Run, QStringLiteral("q")), false);
  // q has no id, so it is fetched as the last child. With c moved away, it is now b's only one.
  THtmlNode* q = b->Children.back().get();
  // Each call in this group would put a node inside itself or its own descendant and cut the
  // subtree off in a cycle. They must return 0 and leave the tree as it was.
  EXPECT_EQ(InsertScriptNodeBeside(*Run, q, E("a"), false), 0);
  EXPECT_EQ(InsertScriptNodeBeside(*Run, q, E("a"), true), 0);
  EXPECT_EQ(InsertScriptNodeBefore(*Run, b, E("a"), q), 0);
  EXPECT_EQ(ReplaceChildrenWithNode(*Run, b, E("a")), 0);
  EXPECT_EQ(InsertScriptNodeAt(*Run, b, b, 0), 0);
  EXPECT_EQ(InsertScriptNodeBefore(*Run, d, q, b), 0);  // reference not a child of d
  // Moving d before b inside their parent.
  EXPECT_EQ(InsertScriptNodeBefore(*Run, E("a"), d, b), 1);
  EXPECT_EQ(InsertScriptNodeBeside(*Run, b, d, true), 1);
  // A move marks the parents whose child lists change, not the moved node: a and b are written
  // with quotes, while d keeps id=d.
  EXPECT_EQ(Body(), "<div id=\"a\"><p id=\"b\"><q></q></p><p id=d></p></div>");
  // The detached span still holds c.
  EXPECT_EQ(NodeToHtml(loose), u"<span>t<i id=c>x</i></span>");
}

TEST_F(DomRunTest, RemovedNodesStayValid)
{
  THtmlNode* b = E("b");
  THtmlNode* c = E("c");
  EXPECT_EQ(RemoveScriptNode(*Run, b), 1);
  // The node has no parent any more, so a second removal does nothing.
  EXPECT_EQ(RemoveScriptNode(*Run, b), 0);
  EXPECT_FALSE(IsConnectedNode(*Run, c));
  // A later statement may still use it; changes no longer reach the document.
  EXPECT_EQ(SetScriptTextContent(*Run, c, QStringLiteral("y")), 1);
  // c is not a direct child of a, and the call does not search any deeper.
  EXPECT_EQ(RemoveScriptChild(*Run, E("a"), c), 0);
  EXPECT_EQ(AppendScriptNode(*Run, E("d"), b, false), 1);
  // The serialiser writes the tree as it stands, with one p inside another, a nesting an HTML
  // parser would not produce from this text.
  EXPECT_EQ(Body(), "<div id=\"a\"><p id=\"d\"><p id=b><i id=\"c\">y</i></p></p></div>");
  // Reattaching b took it out of the run's list of detached nodes, so ownership is back with the
  // tree.
  EXPECT_EQ(Run->DetachedNodes.size(), 1u);  // c's old text
  EXPECT_EQ(ClearScriptChildren(*Run, E("d")), 1);
  EXPECT_EQ(ClearScriptChildren(*Run, E("d")), 0);
  // Clearing d hands b to the run again, with c still inside it, which is why c can be read below.
  EXPECT_EQ(Run->DetachedNodes.size(), 2u);
  EXPECT_EQ(c->Text, QString());  // still a live node: reading it is defined
}

TEST_F(DomRunTest, ReplaceWithAndTextContent)
{
  THtmlNode* n = CreateScriptElement(*Run, QStringLiteral("hr"));
  EXPECT_EQ(ReplaceScriptNodeWith(*Run, E("b"), n), 1);
  EXPECT_EQ(ReplaceScriptNodeWith(*Run, E("d"), E("a")), 0);  // the replacement is an ancestor
  EXPECT_EQ(SetScriptTextContent(*Run, E("d"), QStringLiteral("z")), 1);
  // The same text again is no change and counts 0.
  EXPECT_EQ(SetScriptTextContent(*Run, E("d"), QStringLiteral("z")), 0);
  EXPECT_EQ(InsertScriptTextChild(*Run, E("d"), QStringLiteral("<"), true), 1);
  EXPECT_EQ(Body(), "<div id=\"a\"><hr><p id=\"d\">&lt;z</p></div>");
  // Drops the hr and keeps d, although d is already a child of the parent being emptied.
  EXPECT_EQ(ReplaceChildrenWithNode(*Run, E("a"), E("d")), 1);
  // Already the only child: the re-append into a connected parent still counts.
  EXPECT_EQ(ReplaceChildrenWithNode(*Run, E("a"), E("d")), 1);
  EXPECT_EQ(Body(), "<div id=\"a\"><p id=\"d\">&lt;z</p></div>");
}

TEST_F(DomRunTest, CreationLimitAndRefusedTags)
{
  // Refused tags give null whatever their case, and so does a name starting with a digit. None of
  // them uses up the creation count.
  EXPECT_EQ(CreateScriptElement(*Run, QStringLiteral("script")), nullptr);
  EXPECT_EQ(CreateScriptElement(*Run, QStringLiteral("IFRAME")), nullptr);
  EXPECT_EQ(CreateScriptElement(*Run, QStringLiteral("1b")), nullptr);
  EXPECT_EQ(Run->CreatedNodeCount, 0);
  // A deep copy that meets a refused tag is destroyed; its counts stay taken.
  auto page = THtmlDomDocument::Parse(QStringLiteral("<div id=x><b></b><style></style></div>"));
  // The source may belong to another document. The div and the b are counted before the style is
  // met, which makes 2, and no partial copy is returned.
  EXPECT_EQ(CloneScriptNode(*Run, FindElementById(page->Root(), QStringLiteral("x")), true), nullptr);
  EXPECT_EQ(Run->CreatedNodeCount, 2);
  THtmlNode* copy = CloneScriptNode(*Run, E("b"), true);
  ASSERT_NE(copy, nullptr);
  // Copies have no source spelling to keep, so their attributes are written with quotes.
  EXPECT_EQ(NodeToHtml(copy), u"<p id=\"b\"><i id=\"c\">x</i></p>");
  // The copied p, its i and the text inside add 3 to the 2 already taken.
  EXPECT_EQ(Run->CreatedNodeCount, 5);
  int made = 0;
  // A million requests: the 257th node and all after it are refused, memory stays bounded.
  for (int i = 0; i < 1000000; ++i)
    if (i % 2 ? CreateScriptElement(*Run, QStringLiteral("b")) : CreateScriptTextNode(*Run, QStringLiteral("t"))) ++made;
  // Elements and text nodes draw on one shared limit. With 256 allowed and 5 already taken, 251
  // requests succeed.
  EXPECT_EQ(made, kScriptCreatedNodeLimit - 5);
  EXPECT_EQ(Run->CreatedNodeCount, kScriptCreatedNodeLimit);
  // New text needs a new node, so once the limit is reached the change is refused with 0.
  EXPECT_EQ(SetScriptTextContent(*Run, E("d"), QStringLiteral("x")), 0);
  EXPECT_EQ(InsertScriptTextChild(*Run, E("d"), QStringLiteral("x"), false), 0);
  EXPECT_EQ(CloneScriptNode(*Run, E("d"), false), nullptr);
  // An empty text content needs no new node.
  EXPECT_EQ(SetScriptTextContent(*Run, E("b"), QString()), 1);
}

TEST(DomRunDepth, ConnectionWalkLimit)
{
  auto root = std::make_unique<THtmlNode>(hnDocument);
  TSimpleDomMutationRun run(root.get());
  THtmlNode* at = root.get();
  std::vector<THtmlNode*> chain;
  // The tree is built by hand for an exact depth: chain[i] lies i + 1 levels below the root, and
  // 520 elements reach past the limit of the walk.
  for (int i = 0; i < 520; ++i) {
    auto e = std::make_unique<THtmlNode>(hnElement);
    e->TagName = QStringLiteral("b");
    // The parent takes ownership and returns the plain pointer, which becomes the parent for the
    // next round.
    at = at->AppendChild(std::move(e));
    chain.push_back(at);
  }
  EXPECT_TRUE(IsConnectedNode(run, chain[510]));   // 511 levels below the root
  EXPECT_FALSE(IsConnectedNode(run, chain[511]));  // 512 levels
  EXPECT_TRUE(IsAncestorOrSelfNode(chain[0], chain[510]));
  // chain[0] does lie above chain[519], but 519 steps are more than the upward walk takes, so the
  // answer is false. Callers cannot read false as proof that two nodes are unrelated in very deep
  // trees.
  EXPECT_FALSE(IsAncestorOrSelfNode(chain[0], chain[519]));
}

}  // namespace
