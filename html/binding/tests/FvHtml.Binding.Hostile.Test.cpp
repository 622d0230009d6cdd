// Hostile pages for the binding: huge attribute lists, the parser's depth cap, long scripts.
// Each must end with a bounded result and no crash.

#include "html/binding/FvHtml.DomMutation.h"
#include "html/binding/FvHtml.ScriptChains.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.Serializer.h"

#include <gtest/gtest.h>

namespace {

// Edits and look-ups on one element with a huge attribute list must still find the right entry and
// keep the count exact.
TEST(BindingHostile, HundredThousandAttributes)
{
  QString html = QStringLiteral("<div id=t");
  for (int i = 0; i < 100000; ++i) html += QStringLiteral(" a%1=v").arg(i);
  html += QStringLiteral(">x</div>");
  auto doc = THtmlDomDocument::Parse(html);
  THtmlNode* t = FindElementById(doc->Root(), QStringLiteral("t"));
  ASSERT_NE(t, nullptr);
  // The id plus a0 to a99999.
  ASSERT_EQ(t->Attributes.size(), 100001u);
  EXPECT_TRUE(SetNodeAttribute(t, QStringLiteral("a99999"), QStringLiteral("w")));
  EXPECT_TRUE(RemoveNodeAttribute(t, QStringLiteral("a0")));
  EXPECT_TRUE(ApplyClassListOperation(t, QStringLiteral("add"), QStringLiteral("c"), QString(), false, false));
  EXPECT_TRUE(SetStyleProperty(t, QStringLiteral("color"), QStringLiteral("red"), QString()));
  EXPECT_EQ(QuerySelectorAllNodes(doc->Root(), QStringLiteral("[a50000=v]")).size(), 1u);
  EXPECT_EQ(t->Attr(u"a99999"), u"w");
  // Setting a99999 replaces a value, removing a0 takes one away, and class and style are new:
  // 100001 - 1 + 2.
  EXPECT_EQ(t->Attributes.size(), 100002u);
}

// Nests more divs than the parser keeps as depth, so the test asserts only a lower bound for them
// and derives later numbers from the count it found.
TEST(BindingHostile, PageAtTheParserDepthCap)
{
  QString html;
  for (int i = 0; i < 5000; ++i) html += QStringLiteral("<div class=d>");
  html += QStringLiteral("<span id=leaf>x</span>");
  auto doc = THtmlDomDocument::Parse(html);
  THtmlNode* leaf = FindElementById(doc->Root(), QStringLiteral("leaf"));
  ASSERT_NE(leaf, nullptr);
  const std::vector<THtmlNode*> divs = QuerySelectorAllNodes(doc->Root(), QStringLiteral("div.d"));
  EXPECT_GT(divs.size(), 400u);
  EXPECT_NE(ClosestElement(leaf, QStringLiteral("div")), nullptr);
  int mutations = 0;
  // Every div's text replaced, outermost first: each inner one is released while still a target.
  ApplyQuerySelectorChains(doc->Root(),
                           QStringLiteral("document.querySelectorAll('div').forEach(function (d) { d.textContent = 'z';"
                                          " d.classList.add('seen'); });"),
                           800, mutations);
  // Two mutations per div, the text and the class, also for those already cut off by an outer
  // div's new text. Targets must therefore outlive their removal from the tree.
  EXPECT_EQ(mutations, 2 * int(divs.size()));
  // Only the outermost div is still attached; its text replaced everything below.
  EXPECT_EQ(QuerySelectorAllNodes(doc->Root(), QStringLiteral("div")).size(), 1u);
  TSimpleDomMutationRun run(doc->Root());
  THtmlNode* body = QuerySelectorNode(doc->Root(), QStringLiteral("body"));
  ASSERT_NE(body, nullptr);
  // That div is the body's one remaining child.
  EXPECT_EQ(ClearScriptChildren(run, body), 1);
  doc->MarkModified();
  EXPECT_EQ(doc->ToHtml().count(QStringLiteral("<div")), 0);
}

TEST(BindingHostile, DeepDetachedChainStaysBounded)
{
  // Built through the run itself: a chain as deep as the node limit allows, then moved around.
  auto doc = THtmlDomDocument::Parse(QStringLiteral("<p id=p></p>"));
  TSimpleDomMutationRun run(doc->Root());
  THtmlNode* top = CreateScriptElement(run, QStringLiteral("div"));
  THtmlNode* at = top;
  // Creation returns null once the run's node limit is reached, which ends the loop; top counts
  // towards the limit as well.
  while (THtmlNode* next = CreateScriptElement(run, QStringLiteral("div"))) {
    AppendScriptNode(run, at, next, false);
    at = next;
  }
  EXPECT_EQ(run.CreatedNodeCount, kScriptCreatedNodeLimit);
  EXPECT_EQ(AppendScriptNode(run, FindElementById(doc->Root(), QStringLiteral("p")), top, false), 1);
  // Here at is the deepest node below top, so accepting this would close a cycle.
  EXPECT_EQ(AppendScriptNode(run, at, top, false), 0);  // into its own subtree
  // A copy needs new nodes and the limit is already used up.
  EXPECT_EQ(CloneScriptNode(run, top, true), nullptr);
  EXPECT_EQ(RemoveScriptNode(run, top), 1);
  // The chain is held as a single entry, since the inner nodes still belong to their parents.
  EXPECT_EQ(run.DetachedNodes.size(), 1u);
}

// Repetition far beyond real pages, in statements, declarations, negations and style text, must
// neither miscount nor exhaust the stack.
TEST(BindingHostile, LongScriptTexts)
{
  auto doc = THtmlDomDocument::Parse(QStringLiteral("<p id=t class=x>a</p>"));
  QString script;
  // Many near-misses of every form, then one real statement.
  for (int i = 0; i < 20000; ++i)
    script += QStringLiteral("document.querySelector('p').setAttribute('title', v%1); document.getElementById('t').textContent = u%1;\n").arg(i);
  script += QStringLiteral("document.getElementById('t').setAttribute('title', 'ok');");
  int mutations = 0;
  ApplyQuerySelectorChains(doc->Root(), script, 800, mutations);
  ApplyGetElementByIdChains(doc->Root(), script, 800, mutations);
  // No v or u variable is declared, so the 40000 statements before the last resolve no value and
  // count nothing.
  EXPECT_EQ(mutations, 1);
  EXPECT_EQ(FindElementById(doc->Root(), QStringLiteral("t"))->Attr(u"title"), u"ok");
  // Twenty thousand declarations, each value looked up by a statement of its own.
  QString declared;
  for (int i = 0; i < 20000; ++i) declared += QStringLiteral("var v%1 = 'x%1';\n").arg(i);
  for (int i = 0; i < 20000; ++i) declared += QStringLiteral("document.getElementById('t').textContent = v%1;\n").arg(i);
  mutations = 0;
  ApplyGetElementByIdChains(doc->Root(), declared, 800, mutations);
  // Each statement writes a text different from the one before, from x0 to x19999, so each one
  // counts.
  EXPECT_EQ(mutations, 20000);
  EXPECT_EQ(FindElementById(doc->Root(), QStringLiteral("t"))->Children[0]->Text, u"x19999");
  QString bangs(100000, u'!');
  bool value = false;
  EXPECT_TRUE(EvaluateScriptBooleanCondition(QString(), bangs + QStringLiteral("true"), 800, value));
  // 100000 negations are an even number and cancel out. The empty script is enough because "true"
  // needs no declaration.
  EXPECT_TRUE(value);
  TSimpleDomStyleDeclarations list;
  // Each round adds six characters and the last starts below the limit minus 8, so the text ends
  // at least three characters short of the limit.
  QString style;
  while (style.size() < kScriptStyleTextLimit - 8) style += QStringLiteral("a:(b);");
  EXPECT_TRUE(ParseStyleDeclarations(style, list));
  // The repeated property collapses into one declaration.
  EXPECT_EQ(list.size(), 1);
  // As many extra characters as the limit itself push the text past it, and parsing is refused.
  EXPECT_FALSE(ParseStyleDeclarations(style + QString(kScriptStyleTextLimit, u'('), list));
}

}  // namespace
