// The static script pass: the engine entry's answers through document preparation's script step,
// the statement applier's forms and visibility rules, the start-up task order, and the budgets.

#include "html/binding/FvHtml.ScriptPass.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Starts from the viewer's defaults and changes only the switch and the delay; the engine choice
// stays at its default unless a test sets it.
THtmlViewerPrepareOptions ScriptsOn(float AWidth = 800, int ADelayMs = 1200)
{
  THtmlViewerPrepareOptions O = DefaultHtmlViewerPrepareOptions(AWidth);
  O.EnableJavaScriptEngine = true;
  O.JavaScriptDelayMs = ADelayMs;
  return O;
}

// Installs the script runtime before each test that goes through ApplyHtmlViewerJavaScript. The
// tests that call ApplyInternalJavaScriptRuntime directly do without this fixture.
class ScriptPassEntry : public testing::Test {
protected:
  void SetUp() override { InstallHtmlViewerScriptRuntime(); }
};

struct TEntryCase {
  const char* Name;
  const char* Html;
  bool Enable;
  // Held as an int so that a row can ask for 7, which the entry must answer as an unsupported
  // engine; the test casts it to the enum.
  int Engine;
  bool Applied;
  const char* EngineName;
  const char* Diagnostic;
};

// The rows also fix when the engine name appears: a blank page, a disabled engine or a bad engine
// choice leaves it empty, while a page that reaches the internal engine reports "Internal" even if
// nothing was applied. A script element with a src still counts as a script block, so
// ExternalScriptOnly reports missing mutations and not missing blocks.
const TEntryCase kEntryCases[] = {
    {"BlankHtml", " \n\t ", true, hjseInternal, false, "", ""},
    {"Disabled", "<p id=a></p><script>const a = document.getElementById('a'); a.title = 'x';</script>", false,
     hjseInternal, false, "", "JavaScript engine disabled"},
    {"NoEngine", "<p></p><script></script>", true, hjseNone, false, "", "No JavaScript engine selected"},
    {"UnknownEngine", "<p></p><script></script>", true, 7, false, "", "Unsupported JavaScript engine"},
    {"NoScriptBlock", "<p id=a>x</p>", true, hjseInternal, false, "Internal", "Internal JS runtime found no script blocks"},
    {"ExternalScriptOnly", "<p id=a>x</p><script src='a.js'></script>", true, hjseInternal, false, "Internal",
     "Internal JS runtime found no supported DOM mutations"},
    {"OnlyUnsupported", "<p id=a>x</p><script>let n = 0; while (true) { n++; } fetch('/x');</script>", true, hjseInternal,
     false, "Internal", "Internal JS runtime found no supported DOM mutations"},
    {"Applied", "<p id=a>x</p><script>queueMicrotask(() => { const a = document.getElementById('a'); a.title = 't'; });</script>",
     true, hjseInternal, true, "Internal", "Internal JS runtime applied 1 mutation(s), 1 startup task(s)"},
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ScriptPassEntryTable : public ScriptPassEntry, public testing::WithParamInterface<TEntryCase> {};

TEST_P(ScriptPassEntryTable, AnswersAsTheOptionsSay)
{
  const TEntryCase& C = GetParam();
  THtmlViewerPrepareOptions O = ScriptsOn();
  O.EnableJavaScriptEngine = C.Enable;
  O.JavaScriptEngine = THtmlViewerJavaScriptEngine(C.Engine);
  const QString html = QString::fromUtf8(C.Html);
  THtmlViewerJavaScriptResult R;
  // Old text in the result must not survive the call. BlankHtml shows this best, since it expects
  // an empty diagnostic.
  R.DiagnosticText = QStringLiteral("stale");
  EXPECT_EQ(ApplyHtmlViewerJavaScript(html, O, R), C.Applied);
  EXPECT_EQ(R.Applied, C.Applied);
  EXPECT_EQ(R.EngineName, QString::fromUtf8(C.EngineName));
  EXPECT_EQ(R.DiagnosticText, QString::fromUtf8(C.Diagnostic));
  // OutputHtml is filled in either way: it holds the input itself when nothing was applied, so a
  // caller can use it without looking at Applied first.
  if (!C.Applied) EXPECT_EQ(R.OutputHtml, html);
  else EXPECT_NE(R.OutputHtml, html);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptPassEntryTable, testing::ValuesIn(kEntryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(ScriptPassEntry, DefaultViewerOptionsLeaveThePageAlone)
{
  // This script would set a title if it were applied, so the unchanged output comes from the
  // default options and not from an unsupported statement.
  const QString html = QStringLiteral("<p id=a>x</p><script>const a = document.getElementById('a'); a.title = 'x';</script>");
  THtmlViewerJavaScriptResult R;
  EXPECT_FALSE(ApplyHtmlViewerJavaScript(html, DefaultHtmlViewerPrepareOptions(800), R));
  EXPECT_EQ(R.DiagnosticText, QStringLiteral("JavaScript engine disabled"));
  EXPECT_EQ(R.OutputHtml, html);
}

// One page through the pass: the whole output and the diagnostic.
struct TPassCase {
  const char* Name;
  const char* Html;
  // Timers due at or before this time run: with 300, the timer at 300 runs and the one at 301 does
  // not. A negative value still lets a timer of 0 run.
  int DelayMs;
  const char* Expected;  // the output; null: the input unchanged
  const char* Diagnostic;
};

// These are macros and not constants because the table joins P_A with the string literals next to
// it, which works only on literals.
#define P_A "<p id=a>o</p>"
#define NONE "Internal JS runtime found no supported DOM mutations"

// Expected fixes the exact text, so it also shows that only changed elements are written anew: in
// FirstDeclarationWins the first paragraph comes back as id="a" while the second keeps its
// unquoted id=b. Changes to a node outside the tree are not counted. In RemovedNodeStaysUsable the
// removal and the appendChild count and the text set between them does not, which gives 2
// mutations.
const TPassCase kPassCases[] = {
    {"VariableThenUse", P_A "<script>const el = document.getElementById('a'); el.textContent = 'x';</script>", 1200,
     "<p id=\"a\">x</p><script>const el = document.getElementById('a'); el.textContent = 'x';</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"UseBeforeDeclaration", P_A "<script>el.textContent = 'x'; const el = document.getElementById('a');</script>", 1200,
     nullptr, NONE},
    {"CreatedNodeNotConnected", "<body><script>const b = document.createElement('b'); b.textContent = 'x';</script></body>",
     1200, nullptr, NONE},
    {"DocumentBodyIsNoTarget",
     "<body><script>const b = document.createElement('b'); b.textContent = 'x'; document.body.appendChild(b);</script></body>",
     1200, nullptr, NONE},
    {"BodyVariableInserts",
     "<body><script>const b = document.createElement('b'); b.textContent = 'x'; const body = document.body; "
     "body.appendChild(b);</script></body>",
     1200,
     "<body><script>const b = document.createElement('b'); b.textContent = 'x'; const body = document.body; "
     "body.appendChild(b);</script><b>x</b></body>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"InsideIfAppliedAnyway", P_A "<script>const el = document.getElementById('a'); if (false) { el.title = 'x'; }</script>",
     1200, "<p id=\"a\" title=\"x\">o</p><script>const el = document.getElementById('a'); if (false) { el.title = 'x'; }</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"CallbackFirstStatementSwallowed",
     "<p id=a>1</p><p id=b>2</p><button id=c></button><script>const a = document.getElementById('a'); const b = "
     "document.getElementById('b'); const button = document.getElementById('c'); button.addEventListener('click', "
     "function () { a.textContent = 'x'; b.textContent = 'y'; });</script>",
     1200,
     "<p id=a>1</p><p id=\"b\">y</p><button id=c></button><script>const a = document.getElementById('a'); const b = "
     "document.getElementById('b'); const button = document.getElementById('c'); button.addEventListener('click', "
     "function () { a.textContent = 'x'; b.textContent = 'y'; });</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"QuotedSemicolon", P_A "<script>const el = document.getElementById('a'); el.textContent = 'a;b';</script>", 1200,
     "<p id=\"a\">a;b</p><script>const el = document.getElementById('a'); el.textContent = 'a;b';</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    // The comment's apostrophe opens a pseudo-string that masks the semicolon after 'x', so the
    // two assignments read as one statement whose value does not resolve.
    {"ApostropheInComment",
     P_A "<script>const el = document.getElementById('a'); // don't\nel.textContent = 'x'; el.title = 'y';</script>", 1200,
     nullptr, NONE},
    {"FirstDeclarationWins",
     "<p id=a>o</p><p id=b>o</p><script>const x = document.getElementById('a'); const x = document.getElementById('b'); "
     "x.textContent = 'z';</script>",
     1200,
     "<p id=\"a\">z</p><p id=b>o</p><script>const x = document.getElementById('a'); const x = document.getElementById('b'); "
     "x.textContent = 'z';</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"StringVariableValue",
     P_A "<script>const label = 'Hi'; const el = document.querySelector('p'); el.setAttribute('title', label);</script>", 1200,
     "<p id=\"a\" title=\"Hi\">o</p><script>const label = 'Hi'; const el = document.querySelector('p'); "
     "el.setAttribute('title', label);</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"MediaBoolean",
     P_A "<script>const wide = window.matchMedia('(min-width: 600px)').matches; const el = document.getElementById('a'); "
         "el.hidden = wide;</script>",
     1200,
     "<p id=\"a\" hidden>o</p><script>const wide = window.matchMedia('(min-width: 600px)').matches; const el = "
     "document.getElementById('a'); el.hidden = wide;</script>",
     "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
    {"RemovedNodeStaysUsable",
     "<body><p id=a>o</p><script>const a = document.getElementById('a'); a.remove(); a.textContent = 'z'; const body = "
     "document.body; body.appendChild(a);</script></body>",
     1200,
     "<body><script>const a = document.getElementById('a'); a.remove(); a.textContent = 'z'; const body = document.body; "
     "body.appendChild(a);</script><p id=\"a\">z</p></body>",
     "Internal JS runtime applied 2 mutation(s), 0 startup task(s)"},
    {"MicrotaskBeforeNextBlock",
     P_A "<script>queueMicrotask(() => { const p = document.getElementById('a'); p.classList.add('m'); });</script>"
         "<script>const q = document.getElementById('a'); q.className = 'b2';</script>",
     1200,
     "<p id=\"a\" class=\"b2\">o</p><script>queueMicrotask(() => { const p = document.getElementById('a'); "
     "p.classList.add('m'); });</script><script>const q = document.getElementById('a'); q.className = 'b2';</script>",
     "Internal JS runtime applied 2 mutation(s), 1 startup task(s)"},
    {"DomContentLoadedAfterBlocks",
     P_A "<script>document.addEventListener('DOMContentLoaded', function () { const p = document.getElementById('a'); "
         "p.className = 'd'; });</script><script>const q = document.getElementById('a'); q.className = 'b';</script>",
     1200,
     "<p id=\"a\" class=\"d\">o</p><script>document.addEventListener('DOMContentLoaded', function () { const p = "
     "document.getElementById('a'); p.className = 'd'; });</script><script>const q = document.getElementById('a'); "
     "q.className = 'b';</script>",
     "Internal JS runtime applied 2 mutation(s), 1 startup task(s)"},
    {"TimersByDelayThenDiscovery",
     P_A "<script>setTimeout(() => { const p = document.getElementById('a'); p.className = 'late'; }, 50); "
         "setTimeout(() => { const p = document.getElementById('a'); p.className = 'tie1'; }, 10); "
         "setTimeout(() => { const p = document.getElementById('a'); p.className = 'tie2'; }, 10);</script>",
     1200,
     "<p id=\"a\" class=\"late\">o</p><script>setTimeout(() => { const p = document.getElementById('a'); p.className = "
     "'late'; }, 50); setTimeout(() => { const p = document.getElementById('a'); p.className = 'tie1'; }, 10); "
     "setTimeout(() => { const p = document.getElementById('a'); p.className = 'tie2'; }, 10);</script>",
     "Internal JS runtime applied 3 mutation(s), 3 startup task(s)"},
    {"TimerAtDelayRuns",
     P_A "<script>setTimeout(function () { const p = document.getElementById('a'); p.title = 'in'; }, 300); "
         "setTimeout(function () { const p = document.getElementById('a'); p.lang = 'out'; }, 301);</script>",
     300,
     "<p id=\"a\" title=\"in\">o</p><script>setTimeout(function () { const p = document.getElementById('a'); p.title = "
     "'in'; }, 300); setTimeout(function () { const p = document.getElementById('a'); p.lang = 'out'; }, 301);</script>",
     "Internal JS runtime applied 1 mutation(s), 1 startup task(s)"},
    {"NegativeDelayOnlyZero",
     P_A "<script>setTimeout(function () { const p = document.getElementById('a'); p.title = 'zero'; }, 0); "
         "setTimeout(function () { const p = document.getElementById('a'); p.lang = 'one'; }, 1);</script>",
     -5,
     "<p id=\"a\" title=\"zero\">o</p><script>setTimeout(function () { const p = document.getElementById('a'); p.title = "
     "'zero'; }, 0); setTimeout(function () { const p = document.getElementById('a'); p.lang = 'one'; }, 1);</script>",
     "Internal JS runtime applied 1 mutation(s), 1 startup task(s)"},
    {"TaskSeesNoBlockVariables",
     P_A "<script>const p = document.getElementById('a'); queueMicrotask(() => { p.title = 'x'; });</script>", 1200, nullptr,
     NONE},
    {"StatementAfterStartupCallIntact",
     P_A "<script>queueMicrotask(() => { });const el = document.getElementById('a');el.title = 'after';</script>", 1200,
     "<p id=\"a\" title=\"after\">o</p><script>queueMicrotask(() => { });const el = document.getElementById('a');el.title = "
     "'after';</script>",
     "Internal JS runtime applied 1 mutation(s), 1 startup task(s)"},
    {"ChainsAfterStatements",
     "<i class=x></i><p id=a>o</p><script>document.querySelectorAll('.x').forEach(function (el) { el.classList.add('y'); });"
     " document.getElementById('a').textContent = 'c';</script>",
     1200,
     "<i class=\"x y\"></i><p id=\"a\">c</p><script>document.querySelectorAll('.x').forEach(function (el) { "
     "el.classList.add('y'); }); document.getElementById('a').textContent = 'c';</script>",
     "Internal JS runtime applied 2 mutation(s), 0 startup task(s)"},
};

#undef P_A
#undef NONE

class ScriptPassTable : public testing::TestWithParam<TPassCase> {};

TEST_P(ScriptPassTable, OutputAndDiagnostic)
{
  const TPassCase& C = GetParam();
  const QString html = QString::fromUtf8(C.Html);
  QString output, diagnostic;
  // The width of 800 makes the (min-width: 600px) query of MediaBoolean true, which is why that
  // row expects the hidden attribute.
  const bool applied = ApplyInternalJavaScriptRuntime(html, ScriptsOn(800, C.DelayMs), output, diagnostic);
  // A null Expected stands for two things at once: the call returns false, and the output is the
  // input, character for character.
  EXPECT_EQ(applied, C.Expected != nullptr);
  EXPECT_EQ(output, C.Expected ? QString::fromUtf8(C.Expected) : html);
  EXPECT_EQ(diagnostic, QString::fromUtf8(C.Diagnostic));
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptPassTable, testing::ValuesIn(kPassCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One element-variable declaration and N - 1 member statements on it.
QString ManyStatements(int N)
{
  QString s = QStringLiteral("const el = document.getElementById('a');");
  // Counting starts at 1 because the declaration is already the first statement: N = 3 gives the
  // declaration, 't1' and 't2'. The values differ, so no assignment repeats the title that is
  // already there.
  for (int i = 1; i < N; ++i) s += QStringLiteral(" el.title = 't%1';").arg(i);
  return s;
}

// At the limit the whole script is applied; one statement more and none of it is, so the limit
// drops the script and does not cut it short.
TEST(ScriptPassBudgets, StatementCountLimit)
{
  const QString page = QStringLiteral("<p id=a>o</p><script>%1</script>");
  QString out, diagnostic;
  EXPECT_TRUE(ApplyInternalJavaScriptRuntime(page.arg(ManyStatements(kScriptStatementLimit)), ScriptsOn(), out, diagnostic));
  // One less than the statement count, since the declaration of el changes nothing in the page.
  EXPECT_EQ(diagnostic, QStringLiteral("Internal JS runtime applied %1 mutation(s), 0 startup task(s)").arg(kScriptStatementLimit - 1));
  EXPECT_FALSE(ApplyInternalJavaScriptRuntime(page.arg(ManyStatements(kScriptStatementLimit + 1)), ScriptsOn(), out, diagnostic));
  EXPECT_EQ(diagnostic, QStringLiteral("Internal JS runtime found no supported DOM mutations"));
}

TEST(ScriptPassBudgets, CreatedNodeAndVariableLimits)
{
  // The body variable takes the first of the variable places, which leaves one place less for
  // created nodes. It is needed because an insertion written directly on document.body is not
  // taken.
  QString script = QStringLiteral("const body = document.body;");
  // Both %1 marks are filled by the one argument, so round 7 declares n7 and appends n7. The 300
  // rounds go past the variable limit, while the 601 statements have to stay within the statement
  // limit, or nothing would be applied.
  for (int i = 0; i < 300; ++i) script += QStringLiteral(" const n%1 = document.createElement('i'); body.append(n%1);").arg(i);
  QString out, diagnostic;
  ASSERT_TRUE(ApplyInternalJavaScriptRuntime(QStringLiteral("<body><script>%1</script></body>").arg(script), ScriptsOn(), out,
                                             diagnostic));
  // body and 255 created nodes are bound; the 256th created node is refused and destroyed.
  EXPECT_EQ(out.count(QStringLiteral("<i></i>")), kScriptElementVariableLimit - 1);
  // The count is written out here, while the line above derives it from
  // kScriptElementVariableLimit, so a change of that limit has to be made here by hand.
  EXPECT_EQ(diagnostic, QStringLiteral("Internal JS runtime applied 255 mutation(s), 0 startup task(s)"));
}

TEST(ScriptPassBudgets, LongTextSkipsStatementsButNotChains)
{
  // The blanks alone are as long as the text limit, so the statements around them push the script
  // past it without adding to the statement count.
  const QString filler = QStringLiteral(" ").repeated(kScriptStatementTextLimit);
  const QString page = QStringLiteral("<p id=a>o</p><script>const el = document.getElementById('a'); el.title = 'x';%1"
                                      "document.getElementById('a').textContent = 'c';</script>")
                           .arg(filler);
  QString out, diagnostic;
  EXPECT_TRUE(ApplyInternalJavaScriptRuntime(page, ScriptsOn(), out, diagnostic));
  // The start of the page shows both halves: the text "c" comes from the getElementById chain, and
  // the missing title shows that el.title was skipped. The rest of the output is not compared
  // because it carries the long filler.
  EXPECT_TRUE(out.startsWith(QStringLiteral("<p id=\"a\">c</p>"))) << qPrintable(out.left(40));
}

TEST(ScriptPassTasks, ExtractionOrderAndRemainder)
{
  // The calls stand in the order timer, microtask, DOMContentLoaded, which is not the order in
  // which the tasks come out. The plain statements at both ends show what is left for the
  // statement applier.
  const QString block = QStringLiteral(
      "a.title = '1'; setTimeout(() => { t(); }, 99999999999); queueMicrotask(function () { m(); }); "
      "window.addEventListener(\"DOMContentLoaded\", () => { d(); setTimeout(() => { inner(); }, 5); }); b.title = '2';");
  std::vector<TSimpleScriptTask> tasks;
  // Starts above zero to show that numbering goes on from the caller's value, so tasks from
  // several blocks can share one running order.
  int sequence = 4;
  const QString rest = ExtractSimpleStartupTasks(block, tasks, sequence);
  // Each call goes together with its semicolon but the blanks around it stay. Three calls with a
  // blank on either side leave the four blanks seen here.
  EXPECT_EQ(rest, QStringLiteral("a.title = '1';    b.title = '2';"));
  ASSERT_EQ(tasks.size(), 4u);
  // The timer inside the DOMContentLoaded body stays in it and is a task of its own as well.
  EXPECT_EQ(tasks[0].Kind, sstDomContentLoaded);
  EXPECT_EQ(tasks[0].BodyText, QStringLiteral(" d(); setTimeout(() => { inner(); }, 5); "));
  EXPECT_EQ(tasks[1].Kind, sstMicrotask);
  EXPECT_EQ(tasks[1].BodyText, QStringLiteral(" m(); "));
  EXPECT_EQ(tasks[2].Kind, sstTimer);
  EXPECT_EQ(tasks[2].DueTimeMs, 0);  // a delay beyond 32 bits
  EXPECT_EQ(tasks[3].Kind, sstTimer);
  EXPECT_EQ(tasks[3].DueTimeMs, 5);
  // Sequence follows the order of collection and has no gaps. Among timers due at the same time it
  // decides which runs first, so 'tie1' comes before 'tie2' in the table above.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tasks[size_t(i)].Sequence, 4 + i);
  // Four tasks move the counter from 4 to 8, the number the next task would get.
  EXPECT_EQ(sequence, 8);

  // A body ends at the first "}" that a ")" follows, so one holding such a call is cut short.
  tasks.clear();
  // The vector was emptied so that its size speaks for this call alone. The returned remainder is
  // left aside because only the cut body matters here.
  ExtractSimpleStartupTasks(QStringLiteral("queueMicrotask(() => { f(function () { x(); }); y(); });"), tasks, sequence);
  ASSERT_EQ(tasks.size(), 1u);
  // The brace that closes the inner function is followed by ")", so the body stops there and the
  // call to y() is not part of it.
  EXPECT_EQ(tasks[0].BodyText, QStringLiteral(" f(function () { x(); "));
}

TEST(ScriptPassText, MaskQuotedSemicolons)
{
  // Each semicolon inside single or double quotes becomes one \x01 character, so positions in the
  // text do not move. The escaped quote before "e" does not end its string, text in backticks is
  // left as it is, and an escaped quote outside a string opens none. The expected literal is split
  // after "\x01" because C++ would otherwise read the following "c" as one more hex digit.
  EXPECT_EQ(MaskQuotedSemicolons(QStringLiteral("a;'b;c';\"d;\\\"e;\";`f;`\\';g;")),
            QStringLiteral("a;'b\x01" "c';\"d\x01\\\"e\x01\";`f;`\\';g;"));
}

// Hostile scripts end with a diagnostic, bounded by the pass's own limits.
TEST(ScriptPassHostile, EachEndsWithItsDiagnostic)
{
  QString out, diagnostic;
  // None of these three would end by itself in a browser's engine. The pass only looks for forms
  // it knows and runs no loop or call, so it returns at once with nothing applied.
  const QString loop = QStringLiteral("<p id=a></p><script>while(true){} for(;;){} (function f(){ f(); })();</script>");
  EXPECT_FALSE(ApplyInternalJavaScriptRuntime(loop, ScriptsOn(), out, diagnostic));
  EXPECT_EQ(diagnostic, QStringLiteral("Internal JS runtime found no supported DOM mutations"));

  // A 10 MB script: too long for the statement applier; the chains find one statement.
  QString big = QStringLiteral("var s = 'x';");
  // The repeated piece is 27 characters long, so 10485760 / 27 gives 388361 copies, just under 10
  // MB.
  big += QStringLiteral("s = s + s; el.title = 'y'; ").repeated(10 * 1024 * 1024 / 27);
  big += QStringLiteral("document.getElementById('a').title = 'z';");
  // Only the last statement counts: it names its element by itself, whereas the el assignments
  // belong to the statement applier, which does not take a script of this length.
  EXPECT_TRUE(ApplyInternalJavaScriptRuntime(QStringLiteral("<p id=a></p><script>%1</script>").arg(big), ScriptsOn(), out,
                                             diagnostic));
  EXPECT_EQ(diagnostic, QStringLiteral("Internal JS runtime applied 1 mutation(s), 0 startup task(s)"));

  // 10^6 created nodes asked for: at most 256 per run are made.
  const QString create = QStringLiteral("const body = document.body; for (let i = 0; i < 1000000; i++) { "
                                        "const n = document.createElement('i'); body.append(n); }");
  EXPECT_TRUE(ApplyInternalJavaScriptRuntime(QStringLiteral("<body><script>%1</script></body>").arg(create), ScriptsOn(), out,
                                             diagnostic));
  // The loop is not carried out. The createElement and append inside it are each taken once, as
  // they stand in the text, so a single element reaches the page.
  EXPECT_EQ(out.count(QStringLiteral("<i></i>")), 1);
}

// fvhtml script: the pass with scripts switched on, the page on standard output, the diagnostic
// on standard error.
TEST(ScriptPassCommand, PrintsThePageAndTheDiagnostic)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built");
  const QString path = FvTestTempDir() + QStringLiteral("/page.html");
  // The limit of 700 lies between the two widths used below, so --width alone decides whether w is
  // true.
  const QByteArray page = "<p id=a>o</p><script>const w = window.matchMedia('(min-width: 700px)').matches; "
                          "const el = document.getElementById('a'); el.hidden = w;</script>";
  ASSERT_TRUE(FvTestWriteFile(path, page));
  struct TRow { const char* Width; const char* Out; const char* Diagnostic; };
  // At 1000 the query holds and hidden is added, which also rewrites the tag with a quoted id. At
  // 500 w is false, and setting hidden to false on an element without it changes nothing, so the
  // tag keeps its source spelling.
  const TRow rows[] = {
      {"1000", "<p id=\"a\" hidden>o</p>", "Internal JS runtime applied 1 mutation(s), 0 startup task(s)"},
      {"500", "<p id=a>o</p>", "Internal JS runtime found no supported DOM mutations"},
  };
  for (const TRow& row : rows) {
    const TFvToolResult r = FvTestRunTool(tool, {QStringLiteral("script"), QStringLiteral("--width"), QString::fromLatin1(row.Width), path});
    // A page with nothing to apply is not a failure: the row for 500 expects exit code 0 as well.
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    // The page and the diagnostic are looked for on separate streams, so standard output can be
    // saved as the page without the message in it.
    EXPECT_TRUE(r.Stdout.startsWith(row.Out)) << r.Stdout.constData();
    EXPECT_TRUE(r.Stderr.contains(row.Diagnostic)) << r.Stderr.constData();
  }
}

}  // namespace
