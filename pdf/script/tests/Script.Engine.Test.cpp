// The engine's interface: evaluation results, property access on every kind of base, calls
// into natives and back, the helpers for natives and the budgets that end hostile scripts.
#include "pdf/script/tests/ScriptTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A row for both the evaluation table and the table of hostile scripts, which share the fixture
// type parameter but check the outcome differently: the first by equality, the second by prefix.
struct TEvalCase {
  const char* Name;
  // Null in the hostile table where the script is too long to write out; the test then builds it
  // from the row's name.
  const char* Code;
  const char* Expected;  // FvScriptOutcome with the error message
};

class ScriptEvalTest : public testing::TestWithParam<TEvalCase> {};

// Compares the whole outcome, message included, so a changed wording or position in a script error
// fails the row.
TEST_P(ScriptEvalTest, Outcome)
{
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(GetParam().Code), true).toStdString(),
            GetParam().Expected);
}

// Positions count characters from 1, and an error at the end points one past the text: "1 +" gives
// 4. SwitchStrict matches neither '1' nor 2 against the number 1, so it enters default, adds d,
// falls through into case '1' and breaks, giving "done". In PowerNegativeBase the minus binds
// before the power, so (-2) squared is 4. Hex64Bits is 2 to the 64th minus 1, which a double
// rounds to 2 to the 64th. An array length is cut to a whole number, 2.9 to 2, and text that is
// not a number counts as 0.
const TEvalCase kEvalCases[] = {
    {"Empty", "", "undefined:undefined"},
    {"Sum", "1 + 2", "number:3"},
    {"DeclarationAfterExpression", "5; var x = 1;", "number:5"},
    {"SyntaxErrorRunsNothing", "y = 1; )", "throw:SyntaxError: Unerwartetes Zeichen \")\" (Position 8)"},
    {"MissingSemicolon", "a = 1 b = 2", "throw:SyntaxError: \";\" erwartet, \"b\" gefunden (Position 7)"},
    {"UndeclaredRead", "nosuch", "throw:ReferenceError: nosuch is not defined"},
    {"TypeofUndeclared", "typeof nosuch", "string:undefined"},
    {"ReadOfUndefined", "var u; u.x", "throw:TypeError: Eigenschaft \"x\" von undefined kann nicht gelesen werden"},
    {"WriteOfNull", "var n = null; n.x = 1", "throw:TypeError: Eigenschaft \"x\" von null kann nicht gesetzt werden"},
    {"CallStringLiteral", "'abc'()", "throw:TypeError: abc ist keine Funktion"},
    {"CallNumber", "(1)()", "throw:TypeError: Ausdruck ist keine Funktion"},
    {"NewNonFunction", "new 5", "throw:TypeError: Kein Konstruktor"},
    {"InNonObject", "'a' in 'abc'", "throw:TypeError: \"in\" verlangt ein Objekt"},
    {"DivideNegativeZero", "1 / -0", "number:-Infinity"},
    {"ModuloZero", "5 % 0", "number:NaN"},
    {"ModuloNegative", "-5 % 3", "number:-2"},
    {"ModuloInfiniteDivisor", "5 % (1 / 0)", "number:5"},
    {"PowerNegativeBase", "-2 ** 2", "number:4"},
    {"PowerRightAssoc", "2 ** 3 ** 2", "number:512"},
    {"NullishOrLevel", "var a = null, b = 0, c = 7; a ?? b || c", "number:7"},
    {"OptionalReadAsDot", "var o = {x: {y: 3}}; o?.x.y", "number:3"},
    {"OptionalIndexRefused", "o?.[1]", "throw:SyntaxError: Eigenschaftsname erwartet (Position 4)"},
    {"TwoParamArrowRefused", "(a, b) => a", "throw:SyntaxError: \";\" erwartet, \"=>\" gefunden (Position 8)"},
    {"BackQuotePlain", "`a${1}`", "string:a${1}"},
    {"EscapeBadHex", "'\\u00G1'", "string:?"},
    {"EscapeOther", "'\\q\\x41'", "string:qA"},
    {"NumberKey", "var o = {1.50: 'x'}; o['1.5']", "string:x"},
    {"MethodKeyRefused", "({f() {}})", "throw:SyntaxError: \",\" oder \"}\" erwartet (Position 4)"},
    {"TopLevelBrace", "}", "throw:SyntaxError: Unerwartetes Zeichen \"}\" (Position 1)"},
    {"LabelledBreak", "var i = 0; while (true) { i++; if (i > 3) break outer; } i", "number:4"},
    {"LetIsFunctionScoped", "let x = 1; { let x = 2; } x", "number:2"},
    {"SwitchStrict", "var r = ''; switch (1) { default: r += 'd'; case '1': r += 'one'; break; case 2: r += '2'; } r", "string:done"},
    {"FinallyReturnReplaces", "function f() { try { return 1 } finally { return 2 } } f()", "number:2"},
    {"FinallyKeepsTryValue", "function f() { try { return 1 } finally { 3 } } f()", "number:1"},
    {"FinallyReturnEndsThrow", "function f() { try { throw 1 } finally { return 2 } } f()", "number:2"},
    {"ThrowPassesFinally", "var r = 0; try { try { throw 'x' } finally { r = 1 } } catch (e) { r += e } r", "string:1x"},
    {"ForInIndicesFirst", "var a = [7, 8]; a.extra = 1; var r = ''; for (var k in a) r += k + ';'; r", "string:0;1;extra;"},
    {"ForOfPlainObject", "var n = 0; for (var v of {a: 1}) n++; n", "number:0"},
    {"ForOfString", "var r = ''; for (var c of 'abc') r = c + r; r", "string:cba"},
    {"ArrowThisIsCaller", "var o = {v: 4, f: x => this.v}; o.f()", "number:4"},
    {"BreakOutsideLoop", "function f() { break; } typeof f()", "string:undefined"},
    {"CompoundTargetOnce", "var i = 0, a = [1, 1]; a[i++] += 5; '' + a + ';' + i", "string:6,1;1"},
    {"UpdateTargetOnce", "var i = 0, a = [1, 1]; a[i++]++; '' + a + ';' + i", "string:2,1;1"},
    {"ArrayLengthNegative", "var a = [1]; a.length = -1", "throw:RangeError: Ungültige Arraylänge"},
    {"ArrayLengthHuge", "var a = []; a.length = 2147483647", "throw:RangeError: Ungültige Arraylänge"},
    {"ArrayIndexHuge", "var a = []; a[2000000000] = 1", "throw:RangeError: Ungültige Arraylänge"},
    {"ArrayLengthShrink", "var a = [1,2,3,4,5]; a.length = 2.9; '' + a", "string:1,2"},
    {"ArrayLengthText", "var a = [1,2]; a.length = 'x'; a.length", "number:0"},
    {"ArrayIndexGrow", "var a = []; a[4] = 1; a.length + ':' + a", "string:5:,,,,1"},
    {"ArrayLeadingZeroName", "var a = [1, 2]; a['01'] = 9; a[1] + ';' + a['01'] + ';' + a.length", "string:2;9;2"},
    {"KeysKeepOrder", "var o = {a: 1, b: 2}; o.a = 3; delete o.b; o.b = 4; var r = ''; for (var k in o) r += k; r", "string:ab"},
    {"CyclicArrayText", "var a = [1]; a[1] = a; '' + a", "string:1,"},
    {"MalformedHex", "0x", "throw:SyntaxError: Ungültige Zahl \"0x\" (Position 1)"},
    {"MalformedTwoPoints", "x = 1.2.3", "throw:SyntaxError: Ungültige Zahl \"1.2.3\" (Position 5)"},
    {"MalformedExponent", "1e+", "throw:SyntaxError: Ungültige Zahl \"1e+\" (Position 1)"},
    {"HexBeyond64Bits", "0x10000000000000000", "throw:SyntaxError: Ungültige Zahl \"0x10000000000000000\" (Position 1)"},
    {"Hex64Bits", "0xFFFFFFFFFFFFFFFF", "number:18446744073709552000"},
    {"RegexAfterParen", "typeof (/a/g)", "string:object"},
    {"RegexText", "'' + /a[/]b/gi", "string:/a[/]b/gi"},
    {"DivisionAfterIdent", "var a = 8, g = 2; a /2/ g", "number:2"},
    {"ReturnNewline", "function f() { return\n 5 } typeof f()", "string:undefined"},
    {"NamedFunctionExpr", "var f = function g() { return typeof g }; f()", "string:function"},
    {"InstanceOf", "function F() {} var o = new F(); (o instanceof F) + ',' + (o instanceof function () {})", "string:true,false"},
    {"ConstructorResult", "function F() { this.a = 1; return {a: 2} } new F().a", "number:2"},
    {"ObjectOwnToString", "var o = {toString: function () { return 'T' }}; o + '!'", "string:T!"},
    {"ObjectPlainText", "'' + {}", "string:[object Object]"},
    {"FunctionText", "'' + function () { return 1 }", "string:function () { [native code] }"},
    {"UnsupportedAssignTarget", "1 = 2", "throw:SyntaxError: Ungültiges Zuweisungsziel (Position 3)"},
    {"UpdateOfLiteral", "++1", "throw:ReferenceError: Ungültiges Zuweisungsziel"},
    {"UnclosedBlock", "{ 1", "throw:SyntaxError: \"}\" fehlt (Position 4)"},
    {"DoWithoutWhile", "do {} until (1)", "throw:SyntaxError: \"while\" erwartet (Position 7)"},
    {"SwitchBadClause", "switch (1) { foo }", "throw:SyntaxError: \"case\" erwartet (Position 14)"},
    {"VarWithoutName", "var 1", "throw:SyntaxError: Variablenname erwartet (Position 5)"},
    {"FunctionWithoutName", "function () {}", "throw:SyntaxError: Funktionsname erwartet (Position 10)"},
    {"ParamNotIdent", "function f(1) {}", "throw:SyntaxError: Parametername erwartet (Position 12)"},
    {"ArgumentList", "f(1 2)", "throw:SyntaxError: \",\" oder \")\" erwartet (Position 5)"},
    {"ArrayList", "[1 2]", "throw:SyntaxError: \",\" oder \"]\" erwartet (Position 4)"},
    {"UnexpectedEnd", "1 +", "throw:SyntaxError: Unerwartetes Ende (Position 4)"},
    {"ReservedWordAsName", "var if = 3; if", "throw:SyntaxError: \"(\" erwartet, \"\" gefunden (Position 15)"},
};

// The lambda turns the row's name into the test's name, so two rows of this table must not share
// one.
INSTANTIATE_TEST_SUITE_P(Script, ScriptEvalTest, testing::ValuesIn(kEvalCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Hostile scripts end with the script error that names their bound, never with a crash.
const TEvalCase kHostileCases[] = {
    {"EndlessLoop", "while (true) {}", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"CatchDoesNotHelp", "for (;;) { try { while (true) {} } catch (e) { } }", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"RunawayRecursion", "function f(n) { return f(n + 1) + 1 } f(0)", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"ToStringOfItself", "var o = {toString: function () { return this }}; '' + o", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"ToStringConvertsItself", "var o = {toString: function () { return '' + o }}; '' + o", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"DeepBrackets", nullptr, "throw:SyntaxError: Zu tief verschachtelt"},
    {"DeepBlocks", nullptr, "throw:SyntaxError: Zu tief verschachtelt"},
    {"LongSum", nullptr, "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"DeepArrayText", "var a = []; for (var i = 0; i < 100000; i++) a = [a]; '' + a", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"StringDoubling", "var s = 'x'; while (true) s += s;", "throw:RangeError: Zeichenkette zu lang"},
    // Copies cost what they copy, and a string grown in a function is built in place.
    {"GrowByOneCharacter", "var s = ''; for (;;) s += 'x';", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"CopyBigStringEachStep", "var s = 'x'; for (var i = 0; i < 23; i++) s += s; var t; for (;;) t = s + 'y';", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"BuiltInPlace", "function f() { var s = ''; for (var i = 0; i < 100000; i++) s += 'x'; return s.length } f()", "number:100000"},
    {"SharedLeftIsNotChanged", "function f() { var s = 'ab', t = s; s += 'c'; return s + t } f()", "string:abcab"},
    {"RightReassignsLeft", "function f() { var s = 'a'; s += (s = 'b'); return s } f()", "string:ab"},
    // Every catch and finally that recurses again hits the limit at once: no storm.
    {"RecursionInFinally", "function f() { try { return f() } finally { f() } } f()", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"RecursionInCatch", "function f() { try { return f() } catch (e) { return f() } } try { f() } catch (e) { 'caught' }", "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"HugeLength", "var a = []; a.length = 2147483647", "throw:RangeError: Ungültige Arraylänge"},
    {"NegativeLength", "var a = [1, 2]; a.length = -5", "throw:RangeError: Ungültige Arraylänge"},
    {"ManyBigStrings", "var s = 'x'; while (s.length < 8000000) s += s; var a = []; for (var i = 0; i < 1000; i++) a[i] = s + i;", "throw:RangeError: Skript abgebrochen (zu viel Speicher)"},
    {"ManyArrays", "var a = []; for (var i = 0; i < 100000; i++) { var b = []; b.length = 4000000; a[i] = b; }", "throw:RangeError: Skript abgebrochen (zu viel Speicher)"},
};

class ScriptHostileTest : public testing::TestWithParam<TEvalCase> {};

// Runs scripts that try to use up time, depth or memory. Rows that expect a plain result, such as
// BuiltInPlace, guard the other side: the limits and the in-place string growth must not spoil
// ordinary code.
TEST_P(ScriptHostileTest, EndsWithScriptError)
{
  // Rows with a null Code start from an empty text and are filled in by the name checks below. If
  // such a row is renamed without its check, the empty script gives undefined:undefined and the
  // row fails.
  QString code = QString::fromUtf8(GetParam().Code ? GetParam().Code : "");
  // Held as std::string so that the comparisons below look at the characters and not at the
  // pointers.
  const std::string name = GetParam().Name;
  // Nesting of brackets and blocks is stopped while parsing, hence the SyntaxError in these two
  // rows.
  if (name == "DeepBrackets") code = QString(100000, QLatin1Char('(')) + QStringLiteral("1") + QString(100000, QLatin1Char(')'));
  if (name == "DeepBlocks") code = QString(100000, QLatin1Char('{')) + QString(100000, QLatin1Char('}'));
  // 100000 additions without any bracket. The expected RangeError is the one for running code too
  // deep, so this text gets past the parser and is stopped during evaluation.
  if (name == "LongSum") code = QStringLiteral("1") + QStringLiteral("+1").repeated(100000);
  const QString outcome = FvScriptOutcome(code, true);
  // Only the start is compared, because a SyntaxError ends with its position, which the rows for
  // deep nesting leave out.
  EXPECT_TRUE(outcome.startsWith(QString::fromUtf8(GetParam().Expected))) << outcome.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptHostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A cycle in the prototype chain would make the lookup of an absent name go round forever, so
// SetProto has to refuse it at the moment it would close.
TEST(ScriptEngine, PrototypeCycleRefused)
{
  TjsEngine engine;
  // The test hands SetProto to scripts as a native, so the RangeError takes the same way out as
  // any script error.
  engine.SetGlobal(QStringLiteral("setProto"),
                   TjsValue::Obj(engine.NewFunction(QStringLiteral("setProto"),
                       [](const TjsValue&, const TjsArgs& AArgs) {
                         // Reads O without looking at the kind, so the scripts below must pass
                         // objects.
                         TjsEngine::ArgAt(AArgs, 0).O->SetProto(TjsEngine::ArgAt(AArgs, 1).O);
                         return TjsValue();
                       }, 2)));
  // The first call makes b the prototype of a and is accepted; the second would make a the
  // prototype of b and close the ring a, b, a.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("var a = {}, b = {}; setProto(a, b); setProto(b, a)"), true),
            QStringLiteral("throw:RangeError: Zyklische Prototypkette"));
  // The variable a is still there from the evaluation before. An object as its own prototype is
  // the shortest cycle.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("setProto(a, a)"), true),
            QStringLiteral("throw:RangeError: Zyklische Prototypkette"));
  // The refused chain stays as it was: lookups end.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("b.x = 1; a.x + ',' + ('y' in a)")), QStringLiteral("string:1,false"));
}

// One engine serves all the evaluations here, and each step depends on what the earlier ones left
// behind.
TEST(ScriptEngine, StateAcrossEvaluations)
{
  TjsEngine engine;
  // Makes two kinds of names: kept, f and g are declared, while leaked is assigned inside g
  // without a declaration. The checks below tell them apart.
  engine.Eval(QStringLiteral("var kept = 5; function f() { return 1 } function g() { leaked = 9 } g()"));
  // A second var without a value must not reset the variable: 5 from kept, 9 from leaked and 1
  // from f() give 15.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("var kept; kept + leaked + f()")), QStringLiteral("number:15"));
  // GetGlobal reads properties of the global object. A top-level var is visible to later scripts
  // but is not such a property; an assignment to an undeclared name creates one.
  EXPECT_TRUE(engine.GetGlobal(QStringLiteral("kept")).IsUndef());
  EXPECT_EQ(engine.GetGlobal(QStringLiteral("leaked")).N, 9);
  engine.SetGlobal(QStringLiteral("host"), TjsValue::Str(QStringLiteral("h")));
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("host + 1")), QStringLiteral("string:h1"));
  // After a failure the engine stays usable.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("while (true) {}")), QStringLiteral("throw:RangeError"));
  // The evaluation before this one used up its whole step budget, so this read works only if the
  // next outermost Eval starts with a new one.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("kept")), QStringLiteral("number:5"));
}

// Calls the engine from native code with no script running: errors must reach the caller as
// EjsThrow here too.
TEST(ScriptEngine, GetAndSetPropOnEveryBase)
{
  TjsEngine engine;
  const TjsValue abc = TjsValue::Str(QStringLiteral("abc"));
  EXPECT_EQ(engine.GetProp(abc, QStringLiteral("length")).N, 3);
  EXPECT_EQ(engine.GetProp(abc, QStringLiteral("1")).S, QStringLiteral("b"));
  // On a string, the name 01 is read as the number 1. On an array it is an ordinary property name,
  // as the row ArrayLeadingZeroName shows.
  EXPECT_EQ(engine.GetProp(abc, QStringLiteral("01")).S, QStringLiteral("b"));
  // Index 3 is one past the last character of abc and gives undefined, not an empty text.
  EXPECT_TRUE(engine.GetProp(abc, QStringLiteral("3")).IsUndef());
  EXPECT_TRUE(engine.GetProp(TjsValue::Num(1), QStringLiteral("x")).IsUndef());
  // A write to a number is dropped without an error. The check is that nothing is thrown, since an
  // exception leaving the test body fails it.
  engine.SetProp(TjsValue::Num(1), QStringLiteral("x"), TjsValue::Num(2));
  try {
    engine.GetProp(TjsValue(), QStringLiteral("x"));
    // Reached only when the call above did not throw; without it the test would pass without
    // having checked the message.
    FAIL();
  } catch (const EjsThrow& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TypeError: Eigenschaft \"x\" von undefined kann nicht gelesen werden"));
  }
  try {
    engine.Call(TjsValue::Num(1), TjsValue(), {});
    FAIL();
  } catch (const EjsThrow& e) {
    // The host's Call has no source expression to name, so its text is shorter than the one a
    // script gets for (1)().
    EXPECT_EQ(e.Message(), QStringLiteral("TypeError: Keine Funktion"));
  }
}

// Covers both directions between script and native code: a native that tells new from a plain
// call, and one that calls back into the script.
TEST(ScriptEngine, NativeConstructFlagAndCallBack)
{
  TjsEngine engine;
  // The natives capture this pointer. The engine owns the function objects that hold them, so it
  // outlives them.
  TjsEngine* e = &engine;
  engine.SetGlobal(QStringLiteral("Probe"), TjsValue::Obj(engine.NewFunction(QStringLiteral("Probe"),
      [e](const TjsValue& AThis, const TjsArgs&) {
        // The this value itself carries the mark of a construct call, so a native must test it
        // before using this as an ordinary object.
        if (TjsEngine::IsConstructCall(AThis)) {
          // The new object belongs to the engine and is not deleted here.
          TjsObject* o = e->NewObject();
          o->Put(QStringLiteral("made"), TjsValue::Bool(true));
          return TjsValue::Obj(o);
        }
        // In a plain call without a base, this is the global object; Probe() gives true only then.
        return TjsValue::Bool(AThis.IsObject() && AThis.O == e->FGlobal);
      }, 0)));
  engine.SetGlobal(QStringLiteral("apply"), TjsValue::Obj(engine.NewFunction(QStringLiteral("apply"),
      [e](const TjsValue&, const TjsArgs& AArgs) {
        // Hands on a single argument and an undefined this. An EjsThrow from the called function
        // passes through the native to the outer script.
        return e->Call(TjsEngine::ArgAt(AArgs, 0), TjsValue(), {TjsEngine::ArgAt(AArgs, 1)});
      }, 2)));
  // The first true is the property set in the construct branch, the second the comparison of this
  // in the plain call.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("new Probe().made + ',' + Probe()")), QStringLiteral("string:true,true"));
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("apply(function (x) { return x * 2 }, 21)")), QStringLiteral("number:42"));
  // Natives calling back cannot nest without bound.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("function r(x) { return apply(r, x) } r(1)"), true),
            QStringLiteral("throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"));
}

// A native may evaluate script text while a script is running. Such an inner run must neither
// renew the step budget nor disturb the state of the outer run.
TEST(ScriptEngine, NestedEvalCountsOnTheOuterBudget)
{
  TjsEngine engine;
  TjsEngine* e = &engine;
  // The text inner runs takes almost no steps, so the limit below can be reached only by adding
  // up.
  engine.SetGlobal(QStringLiteral("inner"), TjsValue::Obj(engine.NewFunction(QStringLiteral("inner"),
      [e](const TjsValue&, const TjsArgs&) { return e->Eval(QStringLiteral("this.n = 1")); }, 0)));
  // If each nested Eval set the count back to zero, this loop would never end.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("while (true) inner()"), true),
            QStringLiteral("throw:RangeError: Skript abgebrochen (zu viele Schritte)"));
  // The nested Eval hands the outer evaluation its own this back.
  EXPECT_EQ(engine.Eval(QStringLiteral("inner(); this"), TjsValue::Obj(engine.NewObject(QStringLiteral("Mine")))).ToStr(),
            QStringLiteral("[object Mine]"));
  // An outermost host call starts a fresh budget: repeated calls do not wear it out.
  const TjsValue fn = engine.Eval(QStringLiteral("(function () { for (var i = 0; i < 100000; i++); return i })"));
  // 30 rounds of 100000 passes come to three million in total; the test fails with a script error
  // if the calls add up on one budget.
  for (int round = 0; round < 30; ++round) EXPECT_EQ(engine.Call(fn, TjsValue(), {}).N, 100000);
}

// The conversion natives use for whole-number arguments, checked at its edges.
TEST(ScriptEngine, ArgToIntAndArgAt)
{
  // The second argument is the default and stands in for undefined only. NaN was passed as a value
  // and gives 0 instead.
  EXPECT_EQ(TjsEngine::ArgToInt(TjsValue(), 10), 10);
  EXPECT_EQ(TjsEngine::ArgToInt(TjsValue::Num(std::nan("")), 10), 0);
  EXPECT_EQ(TjsEngine::ArgToInt(TjsValue::Num(1e12), 10), 2147483647);
  // The lower bound is -2147483647, one above the smallest int, so a clamped result can be negated
  // without overflow.
  EXPECT_EQ(TjsEngine::ArgToInt(TjsValue::Num(-1e12), 10), -2147483647);
  // Cuts toward zero: rounding down would give -4.
  EXPECT_EQ(TjsEngine::ArgToInt(TjsValue::Num(-3.7), 10), -3);
  // An index past the end gives undefined, so natives can read optional arguments without checking
  // the count.
  EXPECT_TRUE(TjsEngine::ArgAt({}, 2).IsUndef());
}

TEST(ScriptEngine, EpochMsAndLocalTime)
{
  // Fixes the zone before the first conversion, since the expected texts depend on it: Berlin is
  // one hour ahead of UTC on both dates used. The variable stays set for the rest of the process.
  qputenv("TZ", "Europe/Berlin");
  const QDateTime local = TjsEngine::EpochMsToLocal(-1500);
  EXPECT_EQ(local.toMSecsSinceEpoch(), -1500);
  // The epoch is 01:00:00 local time, and 1.5 seconds earlier is 00:59:58.500. A negative time
  // must borrow from the seconds rather than give negative milliseconds.
  EXPECT_EQ(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), QStringLiteral("1970-01-01 00:59:58.500"));
  // 14:03:09.250 in Berlin is 13:03:09.250 UTC, and the milliseconds survive the conversion.
  EXPECT_EQ(TjsEngine::LocalToEpochMs(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9, 250))), 1709643789250.0);
  TjsEngine engine;
  EXPECT_EQ(TjsValue::Obj(engine.NewDate(1709643789000.0)).ToStr(), QStringLiteral("Tue Mar 05 2024 14:03:09"));
  // NaN marks a date without a valid time; it must give this text and not reach the calendar
  // conversion.
  EXPECT_EQ(TjsValue::Obj(engine.NewDate(std::nan(""))).ToStr(), QStringLiteral("Invalid Date"));
}

TEST(ScriptEngine, HooksAnswerBeforeProperties)
{
  TjsEngine engine;
  TjsObject* host = engine.NewObject(QStringLiteral("Field"));
  // The write hook keeps a reference to this text, so it must stay alive while scripts can write
  // to the object.
  QString written;
  host->OnGet = [](const QString& AName, TjsValue& AValue) {
    // False passes the read on to the ordinary properties; that is how f.other is found.
    if (AName != QLatin1String("value")) return false;
    AValue = TjsValue::Str(QStringLiteral("v"));
    return true;
  };
  host->OnSet = [&written](const QString& AName, const TjsValue& AValue) {
    // Recorded before the decision below, so that writes the hook declines are seen as well.
    written = AName + QLatin1Char('=') + AValue.ToStr();
    // True ends the write here: f.value = 3 stores nothing, and the next read still gets v from
    // the read hook.
    return AName == QLatin1String("value");
  };
  engine.SetGlobal(QStringLiteral("f"), TjsValue::Obj(host));
  // The text is v from the hook, 4 from the stored property and true from the in test. No property
  // named value was stored, so in must count a name the read hook answers.
  EXPECT_EQ(FvScriptOutcome(engine, QStringLiteral("f.value = 3; f.other = 4; f.value + f.other + ('value' in f)")),
            QStringLiteral("string:v4true"));
  // Keys lists stored properties only; the name the hooks handle does not appear.
  EXPECT_EQ(host->Keys(), QStringList{QStringLiteral("other")});
  // The last write was other, which proves that the hook is asked first even for names it does not
  // handle.
  EXPECT_EQ(written, QStringLiteral("other=4"));
}

}  // namespace
