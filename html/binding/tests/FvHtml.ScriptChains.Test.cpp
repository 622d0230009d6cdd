// The selector-chain appliers over whole script texts: the page after the pass and the count.

#include "html/binding/FvHtml.ScriptChains.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.Serializer.h"

#include <gtest/gtest.h>

namespace {

// One row drives one run: the body is parsed once, both appliers scan the same script over that
// one tree, and the result is compared as text. Name becomes the suffix of the test's name, so it
// must be unique and hold letters, digits or underscores only.
struct TChainCase {
  const char* Name;
  const char* Body;    // the page's body
  const char* Script;  // the script text the appliers scan
  // Decides matchMedia conditions kept in a variable: with min-width 800px, the row at 1000 takes
  // the if block and the row at 600 the else block.
  float Width;
  // Compared character by character. An element no action changed keeps its source spelling
  // (class=x stays unquoted), while a changed one is written with quoted attributes, so the quotes
  // also tell which elements were rewritten.
  const char* Expected;  // the body after both appliers
  // The sum over both appliers. An action that leaves its element as it was adds nothing: setting
  // the text 'b' twice counts 1, and removing a style property that is not there counts 0.
  int Mutations;
};

// Results follow the appliers' own order of action families, not the order of statements. In
// FamiliesRunInOrder the script adds class b first and then sets class to a, yet the result is "a
// b" with 2 mutations: setAttribute ran first and the class was added to its value. In
// DirectCallInConditionAppliesBoth, hidden = false changes nothing on an element without the
// attribute and hidden = true then sets it, so the count is 1.
const TChainCase kChainCases[] = {
    {"ForEachAddsToEach", "<i class=x></i><i class=x></i><b class=x></b>",
     "document.querySelectorAll('.x').forEach(function (el) { el.classList.add('y'); });", 800,
     "<i class=\"x y\"></i><i class=\"x y\"></i><b class=\"x y\"></b>", 3},
    {"ArrowCallbackIgnored", "<i class=x></i>", "document.querySelectorAll('.x').forEach((el) => { el.classList.add('y'); });",
     800, "<i class=x></i>", 0},
    {"FamiliesRunInOrder", "<i class=x></i>",
     "document.querySelectorAll('i').forEach(function (el) { el.classList.add('b'); el.setAttribute('class', 'a'); });", 800,
     "<i class=\"a b\"></i>", 2},
    {"OtherVariableIgnored", "<i></i>",
     "document.querySelectorAll('i').forEach(function (el) { other.setAttribute('title', 'a'); el.title = 'b'; });", 800,
     "<i title=\"b\"></i>", 1},
    {"SetAttributeNeedsQuotedValue", "<p id=t></p>", "document.querySelector('#t').setAttribute('title', label);", 800,
     "<p id=t></p>", 0},
    {"TextFromVariableDeclaredLater", "<p id=t>old</p>",
     "document.querySelector('#t').textContent = label; const label = 'new';", 800, "<p id=\"t\">new</p>", 1},
    {"MissingIdNothing", "<p id=t>old</p>", "document.getElementById('missing').textContent = 'x';", 800, "<p id=t>old</p>", 0},
    {"MediaVariableWide", "<i hidden></i>",
     "const wide = window.matchMedia('(min-width: 800px)').matches;"
     "document.querySelectorAll('i').forEach(function (el) { if (wide) { el.hidden = false; } else { el.hidden = true; } });",
     1000, "<i></i>", 1},
    {"MediaVariableNarrow", "<i></i>",
     "const wide = window.matchMedia('(min-width: 800px)').matches;"
     "document.querySelectorAll('i').forEach(function (el) { if (wide) { el.hidden = false; } else { el.hidden = true; } });",
     600, "<i hidden></i>", 1},
    {"DirectCallInConditionAppliesBoth", "<i></i>",
     "document.querySelectorAll('i').forEach(function (el) { if (window.matchMedia('(min-width: 800px)').matches) "
     "{ el.hidden = false; } else { el.hidden = true; } });",
     1000, "<i hidden></i>", 1},
    {"EmptyChosenBranch", "<i></i>", "document.querySelectorAll('i').forEach(function (el) { if (false) { el.title = 'x'; } });",
     800, "<i></i>", 0},
    {"QuerySelectorFirstOnly", "<i></i><i></i>", "document.querySelector('i').classList.add('first');", 800,
     "<i class=\"first\"></i><i></i>", 1},
    {"RepeatedTextCountsOnce", "<p id=t>a</p>",
     "document.getElementById('t').textContent = 'b'; document.getElementById('t').textContent = 'b';", 800,
     "<p id=\"t\">b</p>", 1},
    {"ByIdMismatchedQuotesText", "<p id=t>a</p>", "document.getElementById('t\").innerText = \"z\";", 800, "<p id=\"t\">z</p>", 1},
    {"ByIdClassNeedsSameQuotes", "<p id=t></p>", "document.getElementById('t\").classList.add('a');", 800, "<p id=t></p>", 0},
    {"ByIdToggleForce", "<p id=t></p>",
     "document.getElementById('t').toggleAttribute('open', true); document.getElementById('t').toggleAttribute('open', true);",
     800, "<p id=\"t\" open></p>", 1},
    {"ByIdToggleForceIsCaseSensitive", "<p id=t></p>", "document.getElementById('t').toggleAttribute('open', TRUE);", 800,
     "<p id=\"t\" open></p>", 1},
    {"ByIdAppendPrepend", "<p id=t>b</p>",
     "document.getElementById('t').append('c'); document.getElementById('t').prepend('a');", 800, "<p id=\"t\">abc</p>", 2},
    {"ByIdStyleAndDataset", "<p id=t></p>",
     "document.getElementById('t').style.backgroundColor = 'red'; document.getElementById('t').dataset.fooBar = 'x';"
     "document.getElementById('t').style.setProperty('margin', '0', 'important');",
     800, "<p id=\"t\" style=\"background-color: red; margin: 0 !important;\" data-foo-bar=\"x\"></p>", 3},
    {"DeleteDataset", "<p data-a=1 data-b-c=2></p>",
     "document.querySelectorAll('p').forEach(function (p) { delete p.dataset.a; delete p.dataset['bC']; });", 800,
     "<p></p>", 2},
    {"ReflectedProperties", "<label></label>",
     "document.querySelectorAll('label').forEach(function (l) { l.htmlFor = 'x'; l.tabIndex = '2'; });", 800,
     "<label for=\"x\" tabindex=\"2\"></label>", 2},
    {"ClassReplaceAndToggle", "<p id=t class='a b'></p>",
     "document.getElementById('t').classList.replace('a', 'z'); document.getElementById('t').classList.toggle('b');", 800,
     "<p id=\"t\" class=\"z\"></p>", 2},
    {"CssTextAndRemoveProperty", "<p style='color: red'></p>",
     "document.querySelector('p').style.cssText = 'margin:0!important'; document.querySelector('p').style.removeProperty('color');"
     "document.querySelector('p').style.setProperty('color', 'red');",
     800, "<p style=\"margin: 0 !important; color: red;\"></p>", 2},
    {"SetPropertyWithPriority", "<ol><li>1</li><li data-role=item>2</li></ol>",
     "document.querySelector('li[data-role=item]').style.setProperty('margin-top', '3px', 'important');", 800,
     "<ol><li>1</li><li data-role=\"item\" style=\"margin-top: 3px !important;\">2</li></ol>", 1},
    // The chain form ends at the first semicolon, so a quoted text holding one does not resolve.
    {"CssTextStopsAtSemicolon", "<p style='color: red'></p>",
     "document.querySelector('p').style.cssText = 'margin: 0; color: blue';", 800, "<p style='color: red'></p>", 0},
};

// Holds no state: the row is the whole input and each run parses its own document, so rows cannot
// affect one another.
class ScriptChainTest : public testing::TestWithParam<TChainCase> {};

TEST_P(ScriptChainTest, Applies)
{
  // The body tag is written out without attributes, because the slicing of the serialized text
  // below counts on an opening tag of exactly six characters.
  auto doc = THtmlDomDocument::Parse(QStringLiteral("<body>") + QString::fromUtf8(GetParam().Body));
  const QString script = QString::fromUtf8(GetParam().Script);
  int mutations = 0;
  // Declared here so that it outlives both calls, which share it. The argument is optional:
  // ReleasedTargetStaysValid calls the applier without it.
  TDetachedNodeList keep;
  // The selector chains are applied first, and the id chains then work on the tree they leave. A
  // script mixing both forms would therefore not run in statement order; no row mixes them.
  ApplyQuerySelectorChains(doc->Root(), script, GetParam().Width, mutations, &keep);
  ApplyGetElementByIdChains(doc->Root(), script, GetParam().Width, mutations, &keep);
  const QString body = NodeToHtml(QuerySelectorNode(doc->Root(), QStringLiteral("body")));
  // Cuts off the body tags: 6 characters in front and 7 behind, 13 in all. For
  // <body><i></i></body>, 20 characters long, this takes 7 from position 6 and leaves <i></i>.
  EXPECT_EQ(body.mid(6, body.size() - 13).toStdString(), GetParam().Expected);
  EXPECT_EQ(mutations, GetParam().Mutations);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptChainTest, testing::ValuesIn(kChainCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptChains, ReleasedTargetStaysValid)
{
  // The outer div's text replacement takes the inner ones out of the tree while they are still
  // targets of the same match; they take the later actions but no longer reach the document.
  auto doc = THtmlDomDocument::Parse(QStringLiteral("<div class=x><div class=x><div class=x>deep</div></div></div>"));
  int mutations = 0;
  // No list for detached nodes is passed, so the inner divs must stay usable for the whole pass
  // without the caller's help.
  ApplyQuerySelectorChains(doc->Root(),
                           QStringLiteral("document.querySelectorAll('.x').forEach(function (d) { d.textContent = 't';"
                                          " d.title = 'after'; });"),
                           800, mutations);
  // The title is set after the text, so its presence shows that the outer div was still processed
  // after its children had gone.
  EXPECT_EQ(NodeToHtml(doc->Root()), u"<div class=\"x\" title=\"after\">t</div>");
  // Changes to nodes already out of the tree count too: three matched divs, each given a text and
  // a title, make 3 x 2 = 6, though only the outer div's two show in the page.
  EXPECT_EQ(mutations, 6);
}

TEST(ScriptChains, ConditionalBranch)
{
  // Only on is declared, so conditions using it can be decided, while unknown stands for a name
  // the index cannot resolve.
  const TScriptDeclarationIndex context(QStringLiteral("var on = true;"));
  // Just the inside of the chosen block comes back, with its inner spaces; the statements a and d
  // around the conditional are dropped along with the else block.
  EXPECT_EQ(SelectConditionalBranch(context, QStringLiteral("a; if (on) { b; } else { c; } d;"), 800), u" b; ");
  // A condition known to be false with no else block gives an empty text, which leaves no action
  // to apply.
  EXPECT_EQ(SelectConditionalBranch(context, QStringLiteral("if (!on) { b; }"), 800), u"");
  // An undecided condition returns the whole text unchanged, so the actions of both blocks stay in
  // it.
  EXPECT_EQ(SelectConditionalBranch(context, QStringLiteral("if (unknown) { b; } else { c; }"), 800),
            u"if (unknown) { b; } else { c; }");
}

}  // namespace
