// Against headless Chromium: pages whose scripts use element variables, attributes, dataset,
// inline style, class lists, text, tree changes, matchMedia, selector chains and start-up
// callbacks. Our static pass runs on the page, Chromium runs its scripts (timers up to the same
// delay); npm parse5 reads both results, and the trees must agree line by line, apart from the
// differences each case lists with its reason.

#include "html/binding/FvHtml.ScriptPass.h"
#include "html/binding/tests/FvHtml.DomOracleUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both sides get this width, so media queries answer alike: at 1000, the (min-width: 800px) of
// MediaAndChains is true and its (max-width: 500px) is false.
constexpr int kOracleWidth = 1000;
// Serves as Chromium's virtual time budget and as the pass's own timer limit. In StartupTasks the
// timers at 10 and 50 ms fall inside it and the one at 600000 ms does not, so d gets no title on
// either side.
constexpr int kOracleDelayMs = 1200;

struct TPassOracleCase {
  // Names the test and its files in the temporary directory, so it must be unique and keep to
  // letters, digits and underscores, as gtest asks of parameter names.
  const char* Name;
  const char* Body;
  // Tree lines (indentation included) only one side has, because the pass does not run that
  // part of the script the way a browser does; each with its reason in a comment.
  std::vector<const char*> TheirsOnly;
  // Empty in every present case: where the trees differ, it is Chromium that has the extra line.
  std::vector<const char*> OursOnly;
};

// The cases chain their steps, so one wrong step shows in the final tree. In TreeOperations the
// list goes from one, two, three to zero, one, three, four; children[1] is then "one", which gets
// the title, and lastChild is "four", which gets the ">" in front. In ElementVariablesAndFields
// the classes "a b" become "a b c", "b c", "c" and at last "d".
const TPassOracleCase kCases[] = {
    {"ElementVariablesAndFields",
     "<div id=card class='a b' data-k=1 style='color: blue'>Card</div><input id=in><p id=t>old <b>x</b></p>"
     "<a id=l href='#'>L</a>\n<script>\n"
     "const card = document.getElementById('card');\n"
     "card.setAttribute('title', 'T \"q\" & <x>');\n"
     "card.dataset.fooBar = 'v';\n"
     "delete card.dataset.k;\n"
     "card.style.backgroundColor = 'red';\n"
     "card.style.setProperty('margin-top', '4px', 'important');\n"
     "card.style.removeProperty('color');\n"
     "card.classList.add('c'); card.classList.remove('a'); card.classList.toggle('b'); card.classList.replace('c', 'd');\n"
     "const input = document.querySelector('#in');\n"
     "input.placeholder = 'P'; input.required = true; input.toggleAttribute('readonly'); input.tabIndex = '3';\n"
     "const t = document.getElementById('t'); t.textContent = 'new & <text>';\n"
     "const link = document.getElementById('l'); link.href = 'https://example.invalid/'; link.className = 'k';\n"
     "input.removeAttribute('id');\n"
     "</script>",
     {},
     {}},
    {"TreeOperations",
     "<ul id=list><li>one</li><li id=two>two</li><li>three</li></ul><div id=box><span>x</span></div>"
     "<section id=s><p class=k>p</p></section>\n<script>\n"
     "const list = document.getElementById('list');\n"
     "const li = document.createElement('li'); li.textContent = 'four'; list.append(li);\n"
     "const first = list.firstElementChild;\n"
     "const zero = document.createElement('LI'); zero.className = 'zero';\n"
     "list.insertBefore(zero, first);\n"
     "const two = document.getElementById('two'); two.remove();\n"
     "const box = document.getElementById('box');\n"
     "const em = document.createElement('em'); em.append('hello');\n"
     "box.replaceChildren(em);\n"
     "const s = document.getElementById('s');\n"
     "const frag = document.createDocumentFragment();\n"
     "const i1 = document.createElement('i'); i1.textContent = '1';\n"
     "const i2 = document.createTextNode('2');\n"
     "frag.append(i1); frag.appendChild(i2); s.append(frag);\n"
     "const p = s.querySelector('.k'); const copy = p.cloneNode(true); p.after(copy); copy.id = 'copy';\n"
     "const second = list.children[1]; second.title = 'second';\n"
     "const host = em.closest('div'); host.dataset.done = 'yes';\n"
     "const last = list.lastChild; last.prepend('>');\n"
     "</script>",
     {},
     {}},
    {"MediaAndChains",
     "<div class=card>a</div><div class='card wide'>b</div><p id=msg>m</p><p id=n>n</p>\n<script>\n"
     "const wide = window.matchMedia('(min-width: 800px)').matches;\n"
     "const narrow = window.matchMedia('(max-width: 500px)').matches;\n"
     "const msg = document.getElementById('msg'); msg.hidden = wide;\n"
     "const n = document.getElementById('n'); n.hidden = narrow;\n"
     "document.querySelectorAll('.card').forEach(function (el) { el.classList.add('seen'); el.dataset.state = 'on'; });\n"
     "document.querySelectorAll('div').forEach(function (d) { if (wide) { d.title = 'wide'; } else { d.title = 'narrow'; } });\n"
     "document.getElementById('n').classList.add('chained');\n"
     "</script>",
     {},
     {}},
    {"StartupTasks",
     "<p id=a>a</p><p id=b>b</p><p id=c>c</p><p id=d>d</p>\n<script>\n"
     "queueMicrotask(() => { const a = document.getElementById('a'); a.classList.add('micro'); });\n"
     "document.addEventListener('DOMContentLoaded', function () { const b = document.getElementById('b'); "
     "b.textContent = 'loaded'; });\n"
     "setTimeout(() => { const c = document.getElementById('c'); c.className = 'late'; }, 50);\n"
     "setTimeout(() => { const c = document.getElementById('c'); c.className = 'early'; }, 10);\n"
     "setTimeout(function () { const d = document.getElementById('d'); d.title = 'never'; }, 600000);\n"
     "</script>\n<script>\n"
     "const a2 = document.getElementById('a'); a2.className = 'second';\n"
     "</script>",
     {},
     {}},
    {"StartupDispatch",
     "<button id=btn>go</button><p id=x>x</p><p id=y>y</p>\n<script>\n"
     "const btn = document.getElementById('btn'); const x = document.getElementById('x'); const y = "
     "document.getElementById('y');\n"
     "btn.addEventListener('ping', function () { x.title = 'first'; y.title = 'second'; });\n"
     "btn.dispatchEvent(new Event('ping'));\n"
     "</script>",
     // The pass runs no listener: the listener call and the listener's first statement form one
     // statement that no form takes; its second statement is applied where it stands.
     {"|       title=\"first\""},
     {}},
};

// Takes each listed line out of the tree once, at its first exact match, indentation included. A
// line expected twice has to be listed twice. A listed line that is absent fails the test, so an
// entry cannot outlive the difference it describes.
void RemoveListed(QStringList& ALines, const std::vector<const char*>& AListed)
{
  for (const char* line : AListed) {
    const qsizetype at = ALines.indexOf(QString::fromUtf8(line));
    EXPECT_GE(at, 0) << "listed difference not found: " << line;
    // EXPECT_GE lets the function go on after a miss, so the index may still be -1 here and must
    // not reach removeAt.
    if (at >= 0) ALines.removeAt(at);
  }
}

class ScriptPassOracle : public testing::TestWithParam<TPassOracleCase> {};

TEST_P(ScriptPassOracle, ChromiumDomEqualsOurs)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("node");
  const QString npm = FvTestNpmRoot();
  if (!QFile::exists(npm + QStringLiteral("/parse5/package.json"))) FV_TEST_MISSING("npm parse5 missing");
  const TPassOracleCase& C = GetParam();
  // Doctype, head and body are written out so that both sides start from the same complete
  // document. The charset matches the UTF-8 bytes written below, which Chromium reads from the
  // file.
  const QString page = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") +
                       QString::fromUtf8(C.Body) + QStringLiteral("</body></html>");
  const QString dir = FvTestTempDir();
  const QString name = QString::fromLatin1(C.Name);
  const QString pagePath = dir + u'/' + name + QStringLiteral(".html");
  ASSERT_TRUE(FvTestWriteFile(pagePath, page.toUtf8()));

  const QString theirsPath = dir + u'/' + name + QStringLiteral(".chromium.html");
  // Virtual time: timers due within the delay run, later ones never; nothing waits on a clock.
  ASSERT_TRUE(FvChromiumDumpDomTo(pagePath, theirsPath, kOracleWidth,
                                  {QStringLiteral("--virtual-time-budget=%1").arg(kOracleDelayMs)}));

  // The pass gets the same width and delay as Chromium; with other values, media queries or timers
  // could differ for reasons that have nothing to do with the pass.
  THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(kOracleWidth);
  options.EnableJavaScriptEngine = true;
  options.JavaScriptDelayMs = kOracleDelayMs;
  QString ours, diagnostic;
  // The pass returns false when it applied nothing, so every case needs at least one mutation that
  // it supports.
  ASSERT_TRUE(ApplyInternalJavaScriptRuntime(page, options, ours, diagnostic)) << qPrintable(diagnostic);
  const QString oursPath = dir + u'/' + name + QStringLiteral(".ours.html");
  ASSERT_TRUE(FvTestWriteFile(oursPath, ours.toUtf8()));

  // Both results go through the same parser, so differences in spelling, such as quoted against
  // unquoted attributes, vanish and only the tree counts. The order of the paths makes trees[0]
  // Chromium's and trees[1] ours.
  QList<QStringList> trees = FvParse5Trees(npm, {theirsPath, oursPath});
  ASSERT_EQ(trees.size(), 2);
  // A dump that came back empty or nearly so should stop here with a clear message, before the
  // listed lines are looked for in it.
  ASSERT_GT(trees[0].size(), 8) << "no DOM from chromium";
  // The listed differences have to go before the comparison, each from its own side, because the
  // comparison itself allows for none.
  RemoveListed(trees[0], C.TheirsOnly);
  RemoveListed(trees[1], C.OursOnly);
  FvExpectSameTreeLines(trees[0], trees[1]);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptPassOracle, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
