// Declarations and hoisting, binding statements and the statement executor: each row runs a
// body the way a listener body runs and checks its outcome, its residual output and, where
// given, a variable's value afterwards.
#include "html/script/FvHtml.Script.Bindings.h"
#include "html/script/FvHtml.Script.Executor.h"
#include "html/script/FvHtml.Script.Run.h"
#include "html/script/tests/ScriptTestUtil.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Runs script bodies in the order a listener uses: comments are stripped, declarations are
// hoisted, and then the statements are executed against one environment. The first two tables test
// hoisting and single binding statements alone, and the third drives the whole path through
// RunBody, which turns the executor's flags into one outcome word. Later tests measure the loop
// budget and the nesting depth, check the header and comment helpers, and send oversized bodies
// and parallel runs through RunPageScript.
struct THoistCase {
  const char* Name;
  const char* Body;
  bool Accepted;
};

// Hoisting judges the whole body before any statement runs. A var climbs out of its block and
// clashes with a let of that name in a scope it passes, so { { var y; } let y; } is refused, while
// a let inside a block may shadow an outer var. A let in a for header stays with the loop and
// leaves the name free for a later let; a var there does not.
const THoistCase kHoistCases[] = {
  {"ShadowInBlock", "let x = 1; { let x = 2; }", true},
  {"LetTwice", "let x = 1; let x = 2;", false},
  {"VarInBlockAfterLet", "let x; { var x; }", false},
  {"LetAfterVarInBlock", "{ var x; } let x;", false},
  {"SiblingBlocks", "{ let x; } { let x; }", true},
  {"NestedVarThenLet", "{ { var y; } let y; }", false},
  {"ConstWithoutInitialiser", "const c;", false},
  {"ConstWithInitialiser", "const c = 1;", true},
  {"UpperCaseConst", "CONST c;", false},
  {"BraceInString", "let s = '}'; { }", true},
  {"UnterminatedString", "let s = 'abc;", false},
  {"MissingBrace", "{ let a = 1;", false},
  {"SurplusBrace", "let a = 1; }", false},
  {"ForLetNotHoisted", "for (let i = 0; i < 3; i++) {} let i = 5;", true},
  {"ForVarHoisted", "for (var i = 0; i < 3; i++) {} let i = 5;", false},
  {"MemberNamedLet", "obj.let = 1; a.var; let b = 1;", true},
  {"DestructuringHoistsNothing", "let [a, b] = arr; let a = 1;", true},
  {"InnerLetShadowsOuterVar", "var v; { let v = 1; }", true},
  {"LetAfterClosedSiblingVar", "{ var w; } { let z; } let q;", true},
  {"WordContainingLet", "outlet = 1; let outlet2 = 2;", true},
};

class ScriptHoistTest : public testing::TestWithParam<THoistCase> {};

TEST_P(ScriptHoistTest, Predeclares)
{
  TSimpleEventEnvironment env;
  EXPECT_EQ(PredeclareScriptBindings(QString::fromUtf8(GetParam().Body), &env), GetParam().Accepted);
}

INSTANTIATE_TEST_SUITE_P(Hoisting, ScriptHoistTest, testing::ValuesIn(kHoistCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptHoisting, VarPredeclaredAsUndefined)
{
  TSimpleEventEnvironment env;
  // Both var statements name one variable, and neither has run yet, so it reads as undefined and
  // not as 2.
  ASSERT_TRUE(PredeclareScriptBindings("var v; { var v = 2; }", &env));
  TSimpleEventValue v;
  EXPECT_TRUE(env.TryGetValue("v", v));
  EXPECT_EQ(v.Kind, sevUndefined);
  EXPECT_FALSE(PredeclareScriptBindings("let a;", nullptr));
  // The block needs a scope of its own first, since its names must not land beside those of the
  // body. Inner blocks are left alone until they are entered.
  env.EnterBlock();
  EXPECT_TRUE(PredeclareBlockBindings("let a = 1; { let b; } const c = 2;", &env));
  EXPECT_FALSE(env.TryGetValue("a", v));
  EXPECT_TRUE(env.HadUninitializedAccess());
  EXPECT_FALSE(PredeclareBlockBindings("let a;", &env));  // a second let in the same block
}

struct TBindingCase {
  const char* Name;
  const char* Setup;
  const char* Statement;
  int Outcome;  // 0 not recognised, 1 done, 2 failed
  const char* Check;
  const char* Expected;
};

// Outcome 0 means that the text is no binding statement and the caller may treat it otherwise, as
// with x; or obj.x = 1;. Outcome 2 means that it was recognised and refused, and the refusal must
// leave the variable as it was: n /= 0 keeps n at 4. A plain assignment creates a missing
// variable, but += and ++ need an existing one to read.
const TBindingCase kBindingCases[] = {
  {"IncrementString", "let i = '41';", "i++;", 1, "i", "number 42"},
  {"PrefixDecrement", "let i = 1;", "--i", 1, "i", "number 0"},
  {"IncrementConst", "const i = 1;", "i++;", 2, "i", "number 1"},
  {"IncrementUndeclared", "", "x++;", 2, "", ""},
  {"PrefixAndPostfix", "let x = 1;", "++x++;", 2, "x", "number 1"},
  {"AssignCreatesVar", "", "total = 5;", 1, "total", "number 5"},
  {"CompoundOnUndeclared", "", "total += 5;", 2, "", ""},
  {"CompoundConcat", "let s = 'a';", "s += 'b';", 1, "s", "string ab"},
  {"DivideAssignByZero", "let n = 4;", "n /= 0;", 2, "n", "number 4"},
  {"EmptyInitialiser", "", "var x = ;", 2, "", ""},
  {"LetWithoutInitialiser", "var y = 1;", "var y;", 1, "y", "number 1"},
  {"BareName", "let x = 1;", "x;", 0, "", ""},
  {"MemberTarget", "", "obj.x = 1;", 0, "", ""},
  {"DoubleEqualsIsAssignment", "let x = 2;", "x == 1;", 2, "x", "number 2"},
  {"MultipleNames", "", "var a = 1, b = 2;", 2, "", ""},
  {"AssignToConst", "const c = 1;", "c = 2;", 2, "c", "number 1"},
};

class ScriptBindingTest : public testing::TestWithParam<TBindingCase> {};

TEST_P(ScriptBindingTest, Executes)
{
  const auto& c = GetParam();
  TSimpleEventEnvironment env;
  // Evaluating 1 just gives the setup something to precede; a setup that fails stops the test here
  // and not at a misleading later check.
  ASSERT_EQ(EvaluateIn(env, QString::fromUtf8(c.Setup), "1"), "number 1");
  THtmlViewerDomEventResult event;
  bool failed = false;
  const bool recognised = ExecuteBindingStatement(QString::fromUtf8(c.Statement), "", event, &env, failed);
  EXPECT_EQ(recognised ? (failed ? 2 : 1) : 0, c.Outcome);
  if (*c.Check) {
    EXPECT_EQ(EvaluateIn(env, "", QString::fromUtf8(c.Check)), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Bindings, ScriptBindingTest, testing::ValuesIn(kBindingCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TRunCase {
  const char* Name;
  const char* Body;
  const char* Outcome;  // completed, thrown, failed, rejected
  const char* Output;   // residual text, or nullptr to leave it unchecked
  const char* Check;    // an expression evaluated afterwards in the same environment
  const char* Expected;
};

struct TRunOutcome {
  std::string Outcome;
  QString Output;
  std::string Check;
  int LoopBudget = 0;
};

// Leaves the loop budget at 0 and the check empty when hoisting refuses the body, because nothing
// is executed then. Otherwise ACheck is evaluated after the run in the same environment, where
// names declared in inner blocks are gone and those of the body remain.
TRunOutcome RunBody(const QString& ABody, const QString& ACheck)
{
  TRunOutcome r;
  TSimpleEventEnvironment env;
  THtmlViewerDomEventResult event;
  // Comes before hoisting, so that a declaration inside a comment is not taken for a real one.
  const QString body = StripScriptComments(ABody);
  if (!PredeclareScriptBindings(body, &env)) {
    r.Outcome = "rejected";
    return r;
  }
  int budget = kScriptLoopBudget;
  bool failed = false, returned = false, broke = false, continued = false, thrown = false;
  TSimpleEventValue completion;
  ExecuteScriptStatements(r.Output, body, "e", event, &env, 0, false, budget, failed, returned, broke, continued,
                          thrown, completion);
  r.LoopBudget = budget;
  // The order ranks the flags: a throw first, then a stray loop control, then failure, then
  // return. A break or continue still set here was taken by no loop or switch, so the body counts
  // as rejected.
  r.Outcome = thrown ? "thrown " + DescribeScriptValue(completion) : broke || continued ? "rejected"
            : failed ? "failed" : returned ? "returned" : "completed";
  // Blocks left early by a throw, return, break or failure must still have removed their scopes,
  // or later names would resolve in the wrong one.
  EXPECT_EQ(env.ScopeCount(), 1);
  if (!ACheck.isEmpty()) r.Check = EvaluateIn(env, "", ACheck);
  return r;
}

// Statements that cannot be evaluated become residual output with known variables filled in: with
// n at 4 the loop gives log(0, 4);log(1, 4);. In NestedLoopsShareBudget 40 outer and 1600 inner
// bodies would draw 1640 from one budget of 1024. A break inside a switch ends just the switch, so
// n++ still runs and n is 3; a continue goes on to the loop, skips n++ once and gives 2.
const TRunCase kRunCases[] = {
  {"BlockScope", "let x = 1; { let x = 2; y = x; }", "completed", "", "x + '/' + y", "string 1/2"},
  {"CountedLoop", "var n = 0; for (let i = 0; i < 3; i++) { n += i; }", "completed", "", "n", "number 3"},
  {"WhileTrueUsesBudget", "while (true) { }", "failed", "", "", ""},
  {"ForEverUsesBudget", "for (;;) {}", "failed", "", "", ""},
  {"NestedLoopsShareBudget", "var n = 0; for (let i = 0; i < 40; i++) { for (let j = 0; j < 40; j++) { n++; } }",
   "failed", "", "", ""},
  {"ForInObject", "var s = ''; for (const k in {a: 1, b: 2}) { s += k; }", "completed", "", "s", "string ab"},
  {"ForOfString", "var s = ''; for (const v of 'ab') { s += v; }", "completed", "", "s", "string ab"},
  {"ForInString", "var s = ''; for (const i in 'ab') { s += i; }", "completed", "", "s", "string 01"},
  {"ForOfHoles", "var s = ''; for (const v of [1, , 3]) { s += v; }", "completed", "", "s", "string 1undefined3"},
  {"ForInHoles", "var s = ''; for (const i in [1, , 3]) { s += i; }", "completed", "", "s", "string 02"},
  {"ForOfObjectKeys", "var s = ''; for (const k of Object.keys({x: 1})) { s += k; }", "completed", "", "s", "string x"},
  {"ForOfObjectKeysSorted", "let o = {}; for (const k of Object.keys(o).sort()) { }", "failed", "", "", ""},
  {"ForOfDestructuring", "const m = new Map(); for (const [k, v] of m) { }", "failed", "", "", ""},
  {"ForOfSet", "var n = 0; for (const v of new Set([1, 2, 2])) { n += v; }", "completed", "", "n", "number 3"},
  {"ForOfIteratorAdvances", "let it = [1, 2].values(); for (const v of it) { } let r = it.next();", "completed", "",
   "r.done", "boolean true"},
  {"DoWhileRunsOnce", "var i = 5; do { i++; } while (i < 3);", "completed", "", "i", "number 6"},
  {"SwitchFallThrough", "switch (2) { case 1: a(); case 2: b(); case 3: c(); break; default: d(); }", "completed",
   "b();c();", "", ""},
  {"SwitchDefault", "switch (9) { case 1: a(); default: d(); case 2: b(); }", "completed", "d();b();", "", ""},
  {"SwitchSecondDefault", "switch (1) { default: a(); default: b(); }", "failed", "", "", ""},
  {"SwitchKindsDiffer", "switch ('1') { case 1: a(); }", "completed", "", "", ""},
  {"BreakLeavesOnlySwitch", "var n = 0; for (let i = 0; i < 3; i++) { switch (i) { case 1: break; } n++; }",
   "completed", "", "n", "number 3"},
  {"ContinueInSwitchContinuesLoop",
   "var n = 0; for (let i = 0; i < 3; i++) { switch (i) { case 1: continue; } n++; }", "completed", "", "n",
   "number 2"},
  {"TryCatchMessage", "var y; try { throw new Error('x'); } catch (e) { y = e.message; }", "completed", "", "y",
   "string x"},
  {"TryFinallyRethrows", "var z; try { throw 1; } finally { z = 2; }", "thrown number 1", "", "z", "number 2"},
  {"FinallyReturnReplacesThrow", "try { throw 1; } finally { return 2; }", "returned", "", "", ""},
  {"CatchPatternParameter", "try { } catch ([a]) { }", "failed", "", "", ""},
  {"TryAlone", "try { }", "failed", "", "", ""},
  {"ThrowWithoutSemicolon", "{ throw new Error('x') }", "thrown error Error: x", "", "", ""},
  {"ThrowLineBreak", "throw\nnew Error('x');", "failed", "", "", ""},
  {"UnevaluableIfIsResidual", "if (validateForm(this)) { e.preventDefault(); }", "completed",
   "if (validateForm(this)) { e.preventDefault(); }", "", ""},
  {"MultiNameDeclarationFails", "var a = 0, b = 1; if (a) { x = 1; }", "failed", nullptr, "", ""},
  {"ElseIfChain", "let a = 0; let b = 1; if (a) { x = 1; } else if (b) { y = 2; } else { z = 3; } w = 4;",
   "completed", "", "y + w", "number 6"},
  {"ElseIfChainLastBranch", "let a = 0; var z; if (a) { x = 1; } else if (a) { y = 2; } else { z = 3; }", "completed",
   "", "z", "number 3"},
  {"ElseIfUnevaluable", "if (0) { x = 1; } else if (check()) { f(); } else { g(); }", "completed",
   "if (check()) { f(); } else { g(); }", "", ""},
  {"ResidualSubstitutes", "let n = 4; for (let i = 0; i < 2; i++) { log(i, n); }", "completed",
   "log(0, 4);log(1, 4);", "", ""},
  {"ResidualInTemporalDeadZone", "console.log(v); let v = 1;", "failed", "", "", ""},
  {"BreakAtTopLevel", "break;", "rejected", "", "", ""},
  {"ReturnStopsRun", "var a = 1; return; a = 2;", "returned", "", "a", "number 1"},
  {"ReturnWithParenthesisIsResidual", "return(x);", "completed", "return(x);", "", ""},
  {"CommentsStripped", "var a = 1; // a = 2;\n/* a = 3; */ a += 10;", "completed", "", "a", "number 11"},
  {"UnmatchedBraceIsResidual", "f(); { g();", "rejected", "", "", ""},
  {"TernaryInCondition", "var r; if (1 ? true : missing) { r = 'y'; }", "completed", "", "r", "string y"},
};

class ScriptRunTest : public testing::TestWithParam<TRunCase> {};

TEST_P(ScriptRunTest, Runs)
{
  const auto& c = GetParam();
  const TRunOutcome r = RunBody(QString::fromUtf8(c.Body), QString::fromUtf8(c.Check));
  EXPECT_EQ(r.Outcome, c.Outcome);
  if (c.Output && *c.Output) {
    EXPECT_EQ(r.Output.toStdString(), c.Output);
  }
  if (*c.Check) {
    EXPECT_EQ(r.Check, c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Executor, ScriptRunTest, testing::ValuesIn(kRunCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Each body run costs one, so three rounds leave the budget three lower. A loop of 1024 rounds
// uses it up exactly and still completes, because its condition turns false before another body is
// due; 1025 rounds fail.
TEST(ScriptExecutor, LoopBudgetCountsEveryBody)
{
  const TRunOutcome three = RunBody("var n = 0; for (let i = 0; i < 3; i++) { n += i; }", "");
  EXPECT_EQ(three.LoopBudget, kScriptLoopBudget - 3);
  const TRunOutcome full = RunBody("var n = 0; while (n < 1024) { n++; }", "n");
  EXPECT_EQ(full.Outcome, "completed");
  EXPECT_EQ(full.Check, "number 1024");
  EXPECT_EQ(RunBody("var n = 0; while (n < 1025) { n++; }", "").Outcome, "failed");
}

// At 31 blocks the assignment runs and creates r where the check can see it. At 32 the innermost
// text is handed on as residual instead, so r is unbound and the check gives FAIL.
TEST(ScriptExecutor, NestingBeyondDepthIsResidual)
{
  const auto nested = [](int ADepth) {
    QString body = QStringLiteral("r = 1;");
    for (int i = 0; i < ADepth; ++i) body = u'{' + body + u'}';
    return body;
  };
  TRunOutcome r = RunBody(nested(31), "r");
  EXPECT_EQ(r.Check, "number 1");
  r = RunBody(nested(32), "r");
  EXPECT_EQ(r.Check, "FAIL");
  EXPECT_EQ(r.Output, u"r = 1;");
}

TEST(ScriptExecutor, StripComments)
{
  // The line break after a line comment stays, because it can separate statements; a block comment
  // vanishes without leaving a blank.
  EXPECT_EQ(StripScriptComments("a // x\nb"), u"a \nb");
  EXPECT_EQ(StripScriptComments("s = '//x'; // y"), u"s = '//x'; ");
  EXPECT_EQ(StripScriptComments("a/* a */b"), u"ab");
  EXPECT_EQ(StripScriptComments("a/*/ b */c"), u"ac");
  EXPECT_EQ(StripScriptComments("a/* open"), u"a");
  EXPECT_EQ(StripScriptComments("a 'open"), u"a 'open");
}

TEST(ScriptExecutor, HeaderSplits)
{
  QString a, b, c;
  ASSERT_TRUE(SplitForHeader(" let i = 0 ; i < f(1;2) ; i++ ", a, b, c));
  EXPECT_EQ(a, u"let i = 0");
  EXPECT_EQ(b, u"i < f(1;2)");
  EXPECT_EQ(c, u"i++");
  EXPECT_FALSE(SplitForHeader("a; b; c; d", a, b, c));
  EXPECT_FALSE(SplitForHeader("a; b", a, b, c));
  ASSERT_TRUE(SplitForInOfHeader("const k of Object.keys(o)", a, b, c));
  EXPECT_EQ(a, u"const k");
  EXPECT_EQ(b, u"of");
  EXPECT_EQ(c, u"Object.keys(o)");
  EXPECT_FALSE(SplitForInOfHeader("k in a in b", a, b, c));
  EXPECT_FALSE(SplitForInOfHeader("let i = 0; i < 1; i++", a, b, c));
  // The case after the question mark and the default after the dot start no clause, so the answer
  // is 33, the position of case 2 counted from 1.
  EXPECT_EQ(FindNextSwitchClause("a(); obj.default; x ? case : y; case 2:", 1), 33);
}

// Hostile bodies: each ends with the listener execution's diagnostic, inside the budgets.
struct THostileCase {
  const char* Name;
  QString Body;
  TPageScriptOutcome Outcome;
  const char* Diagnostic;
};

std::vector<THostileCase> HostileCases()
{
  const QString failedText = QStringLiteral("Listener execution stopped after an invalid local binding operation");
  // A million nested levels against a kMaxDepth of 512: the run has to end as failed and not
  // exhaust the stack.
  QString deepParens = QString(1000000, u'(') + u'1' + QString(1000000, u')');
  QString big = QStringLiteral("var n = 0;");
  while (big.size() < 10 * 1024 * 1024) big += QStringLiteral("n += 1; f(n); if (n > 3) { g(); } else { h(n); }\n");
  // Arrays keep their contents as text, and each level names the one below six times. Worked out
  // again at every read, eleven levels can reach 6^11 = 362797056 evaluations against a kMaxSteps
  // of 1000000, from a script of fewer than 1000 characters.
  QString lazy = QStringLiteral("let a0 = [1,1,1,1,1,1,1,1,1,1];");
  for (int i = 1; i < 12; ++i)
    lazy += QStringLiteral("let a%1 = [a%2.length,a%2.length,a%2.length,a%2.length,a%2.length,a%2.length];").arg(i).arg(i - 1);
  lazy += QStringLiteral("let r = a11.length + a11[0];");
  // The loop rows fail for different reasons. WhileTrue runs out of loop bodies.
  // StringDoubled40Times starts with 2 characters, so 21 doublings reach the 4194304 of
  // kMaxStringLength and the next would pass it, long before 40 rounds or the loop budget end.
  return {
    {"WhileTrue", "while(true){}", psoFailed, "Listener execution stopped after an invalid local binding operation"},
    // Functions are not run by the evaluator: the declaration and the call are residual.
    {"RecursiveFunctionIsNotRun", "function f(n) { return f(n + 1); }\nf(0);", psoCompleted, ""},
    // Blocks nested a million deep: each level rescans the text below it, which uses up the steps.
    {"MillionNestedBlocks", QString(1000000, u'{') + QString(1000000, u'}'), psoFailed,
     "Listener execution stopped after an invalid local binding operation"},
    {"DeepParentheses", "var r = " + deepParens + ";", psoFailed,
     "Listener execution stopped after an invalid local binding operation"},
    {"StringDoubled40Times", "var s = 'ab'; for (let i = 0; i < 40; i++) { s += s; }", psoFailed,
     "Listener execution stopped after an invalid local binding operation"},
    {"TenMegabyteScript", big, psoFailed, "Listener execution stopped after an invalid local binding operation"},
    {"LazyArraysMultiply", lazy, psoFailed, "Listener execution stopped after an invalid local binding operation"},
    {"LongLiteralInLoop", "var x; for (;;) { x = '" + QString(4 << 20, u'x') + "'; }", psoFailed,
     "Listener execution stopped after an invalid local binding operation"},
    {"LongArrayReadInLoop", "let a = ['" + QString(4 << 20, u'y') + "']; var n = 0; while (true) { n += a.length; }",
     psoFailed, "Listener execution stopped after an invalid local binding operation"},
    // The chain is measured without recursion; each branch taken runs nested and rescans the
    // rest of the chain, which uses up the steps.
    {"LongElseIfChain", [] {
       QString s = QStringLiteral("var r = 0; if (0) { r = 1; }");
       for (int i = 0; i < 200000; ++i) s += QStringLiteral(" else if (0) { r = 2; }");
       return s + QStringLiteral(" else { r = 3; }");
     }(), psoFailed, "Listener execution stopped after an invalid local binding operation"},
    {"ThrowInLoop", "for (;;) { throw new RangeError('r'); }", psoThrown,
     "Listener execution stopped after an uncaught throw: RangeError: r"},
    {"ContinueOutsideLoop", "continue;", psoRejected, "Listener execution rejected a loop control statement outside a loop"},
    {"EarlyError", "let a; let a;", psoRejected, "Listener execution rejected by a declaration early error"},
  };
  (void)failedText;
}

class ScriptHostileTest : public testing::TestWithParam<THostileCase> {};

TEST_P(ScriptHostileTest, EndsWithDiagnostic)
{
  const TPageScriptResult r = RunPageScript(GetParam().Body);
  EXPECT_EQ(r.Outcome, GetParam().Outcome);
  EXPECT_EQ(r.DiagnosticText.toStdString(), GetParam().Diagnostic);
  EXPECT_LE(r.OutputText.size(), TSimpleEventBudget::kMaxOutputLength);
}

INSTANTIATE_TEST_SUITE_P(Hostile, ScriptHostileTest, testing::ValuesIn(HostileCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// Runs on several threads at once share nothing but the reference-id counter.
TEST(ScriptRun, ConcurrentRunsAgree)
{
  // Every round stores k + 1 under k, so s grows to a1b1c1 and the Map ends with three entries.
  // That selects case 3, and print joins its two values with a blank.
  const QString script = QStringLiteral(
    "let m = new Map(); var s = ''; for (const k of ['a', 'b', 'c']) { let r = m.set(k, k + 1); s += m.get(k); }"
    " switch (m.size) { case 3: print(s, m.has('b') ? 'yes' : 'no'); break; default: print('bad'); }");
  const QStringList expected = RunPageScript(script).Printed;
  ASSERT_EQ(expected, QStringList({"a1b1c1 yes"}));
  // Sized before the threads start and not resized after, so each thread's reference stays valid
  // and no two threads write the same element.
  std::vector<QStringList> seen(4);
  std::vector<std::thread> threads;
  for (auto& out : seen)
    threads.emplace_back([&out, &script] {
      for (int i = 0; i < 50; ++i) out = RunPageScript(script).Printed;
    });
  // Joining comes before the comparison, because the threads write to seen and read script by
  // reference.
  for (auto& t : threads) t.join();
  for (const auto& out : seen) EXPECT_EQ(out, expected);
}

// Text printed before the throw is kept, and the error's class and message arrive in separate
// fields. The hole in [1, , 3] counts towards its length, hence the 3 in front.
TEST(ScriptRun, PrintsAndReportsThrownErrors)
{
  const TPageScriptResult r =
    RunPageScript("let a = [1, , 3]; const s = new Set([1, 2]); print(a.length, s.size, 'x' + 1); throw new TypeError('bad');");
  EXPECT_EQ(r.Printed, QStringList({"3 2 x1"}));
  EXPECT_EQ(r.Outcome, psoThrown);
  EXPECT_EQ(r.ErrorName, u"TypeError");
  EXPECT_EQ(r.ErrorMessage, u"bad");
}

}  // namespace
