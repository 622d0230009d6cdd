// Against headless Chromium: a page whose script makes DOM changes, and the same changes made
// through our primitives (or, for the chain forms, by our appliers over the very same script).
// Both outputs are read by npm parse5; the trees must agree node by node.

#include "html/binding/FvHtml.DomMutation.h"
#include "html/binding/FvHtml.ScriptChains.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/binding/tests/FvHtml.DomOracleUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TApply = std::function<void(THtmlNode* ARoot, TSimpleDomMutationRun& ARun, const QString& AScript)>;

// One page plus two ways to change it. Body and Script make up the page Chromium loads, and Apply
// makes the same changes on our parse of that page. Apply also gets the script text, which a case
// can leave unused when it repeats the changes by hand.
struct TOracleCase {
  const char* Name;
  const char* Body;
  const char* Script;
  TApply Apply;
};

// Used both as Chromium's window width and as the width our chain appliers evaluate media queries
// with. At 1000, matchMedia('(min-width: 800px)') holds on both sides, so both take the branch
// that sets hidden.
constexpr int kOracleWidth = 1000;

THtmlNode* Id(THtmlNode* ARoot, const char* AId) { return FindElementById(ARoot, QString::fromLatin1(AId)); }

// The first three cases call the primitives by hand, in the order of the script's statements, so
// an edit to a script needs the same edit in its lambda. SelectorChains instead hands the script
// text to the appliers.
const TOracleCase kCases[] = {
    {"AttributesStyleClasses",
     "<div id=a class='x  y' title=t data-k=1 style='color: blue; padding-left: 2px'>A</div><p id=b hidden>B</p><input id=c>",
     "const a = document.getElementById('a');\n"
     "a.setAttribute('title', 'new <\"&>');\n"
     "a.dataset.fooBar = 'v';\n"
     "delete a.dataset.k;\n"
     "a.style.backgroundColor = 'red';\n"
     "a.style.setProperty('color', 'green', 'important');\n"
     "a.style.removeProperty('padding-left');\n"
     "a.classList.add('z'); a.classList.remove('x'); a.classList.toggle('y');\n"
     "document.getElementById('b').toggleAttribute('hidden');\n"
     "document.getElementById('c').setAttribute('placeholder', 'P');\n"
     "document.getElementById('c').toggleAttribute('required', true);\n",
     [](THtmlNode* R, TSimpleDomMutationRun&, const QString&) {
       // The pointer stays good for the whole case, because attribute, style and class changes
       // keep the element itself in place.
       THtmlNode* a = Id(R, "a");
       SetNodeAttribute(a, "title", "new <\"&>");
       SetDatasetValue(a, "fooBar", "v");
       DeleteDatasetValue(a, "k");
       SetStyleProperty(a, "backgroundColor", "red", "");
       // Replaces the blue declaration where it stands. The style goes from 'color: blue;
       // padding-left: 2px; background-color: red' to green !important in first place, and the
       // next call takes padding-left out.
       SetStyleProperty(a, "color", "green", "important");
       RemoveStyleProperty(a, "padding-left");
       // The class list runs from 'x  y' to 'x y z', then 'y z', then 'z'. The last two arguments
       // say whether a force value is given and what it is, so this toggle is a plain one and
       // drops y.
       ApplyClassListOperation(a, "add", "z", "", false, false);
       ApplyClassListOperation(a, "remove", "x", "", false, false);
       ApplyClassListOperation(a, "toggle", "y", "", false, false);
       // Without a force value the result depends on the present state: b starts hidden, so the
       // attribute goes.
       ToggleNodeAttribute(Id(R, "b"), "hidden", false, false);
       SetNodeAttribute(Id(R, "c"), "placeholder", "P");
       ToggleNodeAttribute(Id(R, "c"), "required", true, true);
     }},
    {"TextAndTree",
     "<ul id=list><li>one</li><li id=two>two</li></ul><p id=t>old <b>bold</b></p><div id=box><span>x</span></div>",
     "const list = document.getElementById('list');\n"
     "const li = document.createElement('li'); li.textContent = 'three'; list.append(li);\n"
     "const first = document.createElement('LI'); first.setAttribute('class', 'first'); first.textContent = 'zero';\n"
     "list.insertBefore(first, list.firstChild);\n"
     "document.getElementById('two').remove();\n"
     "document.getElementById('t').textContent = 'new & <text>';\n"
     "const box = document.getElementById('box'); const em = document.createElement('em'); em.append('hello');\n"
     "box.replaceChildren(em);\n",
     [](THtmlNode* R, TSimpleDomMutationRun& Run, const QString&) {
       THtmlNode* list = Id(R, "list");
       THtmlNode* li = CreateScriptElement(Run, "li");
       SetScriptTextContent(Run, li, "three");
       AppendScriptNode(Run, list, li, false);
       THtmlNode* first = CreateScriptElement(Run, "LI");
       SetNodeAttribute(first, "class", "first");
       SetScriptTextContent(Run, first, "zero");
       // The first child is read only now, after li was appended, and is still the item 'one'. The
       // list reads zero, one, two, three until the next call removes two.
       InsertScriptNodeBefore(Run, list, first, list->Children.front().get());
       RemoveScriptNode(Run, Id(R, "two"));
       // The ampersand and angle brackets are text, not markup, so they must survive our
       // serialiser's escaping and parse5's reading back.
       SetScriptTextContent(Run, Id(R, "t"), "new & <text>");
       THtmlNode* em = CreateScriptElement(Run, "em");
       InsertScriptTextChild(Run, em, "hello", false);
       ReplaceChildrenWithNode(Run, Id(R, "box"), em);
     }},
    {"FragmentsCopiesAndMoves",
     "<section id=s><h2>T</h2><p id=p1 class=k>a<i>b</i></p><p id=p2>b</p></section><aside id=side>s</aside>",
     "const s = document.getElementById('s');\n"
     "const frag = document.createDocumentFragment();\n"
     "const i1 = document.createElement('i'); i1.textContent = '1';\n"
     "const i2 = document.createElement('i'); i2.textContent = '2';\n"
     "frag.append(i1); frag.append(i2); s.append(frag);\n"
     "const p1 = document.getElementById('p1'); p1.after(p1.cloneNode(true)); p1.before(p1.cloneNode(false));\n"
     "document.getElementById('p2').replaceWith(document.createTextNode('text<'));\n"
     "s.insertBefore(s.querySelector('h2'), null);\n"
     "document.getElementById('side').prepend('pre ');\n"
     "document.getElementById('side').replaceChildren();\n",
     [](THtmlNode* R, TSimpleDomMutationRun& Run, const QString&) {
       THtmlNode* s = Id(R, "s");
       THtmlNode* frag = CreateScriptFragment(Run);
       THtmlNode* i1 = CreateScriptElement(Run, "i");
       SetScriptTextContent(Run, i1, "1");
       THtmlNode* i2 = CreateScriptElement(Run, "i");
       SetScriptTextContent(Run, i2, "2");
       AppendScriptNode(Run, frag, i1, false);
       AppendScriptNode(Run, frag, i2, false);
       // Appending a fragment moves its children and not the fragment itself, so s gains the two i
       // elements directly.
       AppendScriptNode(Run, s, frag, false);
       // Looked up once and kept, because the two clones below repeat the id p1 and the shallow
       // one lands ahead of the original.
       THtmlNode* p1 = Id(R, "p1");
       // The last argument picks the side: true puts the node after p1, false before it. The deep
       // copy brings 'a' and its i along, the shallow one only the attributes.
       InsertScriptNodeBeside(Run, p1, CloneScriptNode(Run, p1, true), true);
       InsertScriptNodeBeside(Run, p1, CloneScriptNode(Run, p1, false), false);
       ReplaceScriptNodeWith(Run, Id(R, "p2"), CreateScriptTextNode(Run, "text<"));
       // A null reference means the end of the parent. The h2 is moved, not copied, and ends up
       // behind the two i elements.
       InsertScriptNodeBefore(Run, s, QuerySelectorNode(s, "h2"), nullptr);
       InsertScriptTextChild(Run, Id(R, "side"), "pre ", true);
       // Takes out both the text just prepended and the old 's', which leaves an empty aside.
       ClearScriptChildren(Run, Id(R, "side"));
     }},
    {"SelectorChains",
     "<div class=card data-x=1>a</div><div class='card wide'>b</div><span class=card>c</span>"
     "<p id=msg>m <b>old</b></p><ol><li>1</li><li data-role=item>2</li></ol>",
     "const label = 'Hello';\n"
     "const wide = window.matchMedia('(min-width: 800px)').matches;\n"
     "document.querySelectorAll('.card').forEach(function (el) { el.classList.add('seen'); el.setAttribute('role', 'note');"
     " el.dataset.state = 'on'; el.style.color = 'red'; });\n"
     "document.querySelectorAll('div').forEach(function (d) { if (wide) { d.hidden = true; } else { d.title = 'narrow'; } });\n"
     "document.querySelector('#msg').textContent = label;\n"
     "document.getElementById('msg').classList.toggle('shown');\n"
     // With the other quote, a single-element form that starts at an earlier querySelector cannot
     // reach across to the statements below.
     "document.querySelector(\"li[data-role=item]\").style.setProperty('margin-top', '3px', 'important');\n"
     "document.getElementById(\"msg\").dataset['fooBar'] = 'x';\n",
     [](THtmlNode* R, TSimpleDomMutationRun&, const QString& S) {
       // Both appliers add to this one counter.
       int mutations = 0;
       // All querySelector forms run before the getElementById forms, although the script mixes
       // them. That gives the same tree here because the statements on msg touch its text, class
       // and data attribute separately.
       ApplyQuerySelectorChains(R, S, kOracleWidth, mutations);
       ApplyGetElementByIdChains(R, S, kOracleWidth, mutations);
       // Three .card elements with four changes each make 12, the two divs add one each, and the
       // four single-element statements bring it to 18.
       EXPECT_EQ(mutations, 18);
     }},
};

class DomMutationOracle : public testing::TestWithParam<TOracleCase> {};

TEST_P(DomMutationOracle, ChromiumDomEqualsOurs)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("node");
  const QString npm = FvTestNpmRoot();
  if (!QFile::exists(npm + QStringLiteral("/parse5/package.json"))) FV_TEST_MISSING("npm parse5 missing");
  const QString script = QString::fromUtf8(GetParam().Script);
  // The script stands after the body markup, so its elements exist when it runs. Our side parses
  // this same text, script element included, so that element appears in both trees.
  const QString page = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") +
                       QString::fromUtf8(GetParam().Body) + QStringLiteral("<script>\n") + script +
                       QStringLiteral("</script></body></html>");
  const QString dir = FvTestTempDir();
  // The case name also names the files, so it must be unique and fit for a file name.
  const QString name = QString::fromLatin1(GetParam().Name);
  const QString pagePath = dir + u'/' + name + QStringLiteral(".html");
  ASSERT_TRUE(FvTestWriteFile(pagePath, page.toUtf8()));

  const QString theirsPath = dir + u'/' + name + QStringLiteral(".chromium.html");
  ASSERT_TRUE(FvChromiumDumpDomTo(pagePath, theirsPath, kOracleWidth));

  auto doc = THtmlDomDocument::Parse(page);
  {
    // The run lives only inside this block and ends while the document it works on is still there.
    // Nodes it kept detached must not be used afterwards.
    TSimpleDomMutationRun run(doc->Root());
    GetParam().Apply(doc->Root(), run, script);
  }
  doc->MarkModified();
  const QString oursPath = dir + u'/' + name + QStringLiteral(".ours.html");
  ASSERT_TRUE(FvTestWriteFile(oursPath, doc->ToHtml().toUtf8()));

  // The file order fixes the indexes below: 0 is Chromium's tree and 1 is ours.
  const QList<QStringList> trees = FvParse5Trees(npm, {theirsPath, oursPath});
  ASSERT_EQ(trees.size(), 2);
  // A nearly empty dump is reported as such here, before the line comparison could blame our tree.
  ASSERT_GT(trees[0].size(), 8) << "no DOM from chromium";
  FvExpectSameTreeLines(trees[0], trees[1]);
}

// GoogleTest accepts only letters, digits and underscores in these names, and no repeats.
INSTANTIATE_TEST_SUITE_P(Binding, DomMutationOracle, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
