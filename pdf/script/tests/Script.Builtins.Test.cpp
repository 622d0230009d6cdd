// Every built-in the library installs, on what it hangs, in which order and with which arity,
// then a few results per group and the inputs that must end in a script error, not a hang.
#include "pdf/script/Folvane.Script.Engine.h"
#include "pdf/script/tests/ScriptTestUtil.h"

#include <gtest/gtest.h>

namespace {

// One row of the parameterized suites below. The outcome text is the result's kind, a colon and
// its text, such as number:130, or throw: followed by the error's name and message. Expected
// therefore pins the kind as well as the text: the string 130 would not pass for the number.
struct TBuiltinCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores; GoogleTest rejects anything else.
  const char* Name;
  const char* Code;
  const char* Expected;
};

// Own keys of an object in order, functions with their arity after a slash.
const char* const kSignature =
    "function sig(o) { return Object.keys(o).map(function (k) {"
    " var v = o[k]; return typeof v === 'function' ? k + '/' + v.length : k }).join(' ') }\n";

class ScriptBuiltinListTest : public testing::TestWithParam<TBuiltinCase> {};

// Runs the row's code after the declaration of sig. The declaration leaves no result of its own,
// so the outcome is that of the row's expression. The Globals row also relies on sig not showing
// up in Object.keys(this): a function declared at top level does not become a property of the
// global object.
TEST_P(ScriptBuiltinListTest, Installed)
{
  const QString code = QString::fromUtf8(kSignature) + QString::fromUtf8(GetParam().Code);
  // The flag true adds the message to a thrown error, so a row that fails to run shows why in the
  // test output.
  EXPECT_EQ(FvScriptOutcome(code, true).toStdString(), GetParam().Expected);
}

// Own keys come back in the order they were added, so adding, moving or renaming a built-in means
// changing its row. Entries without a slash are not functions, which is why constants and
// prototype carry no arity. The trailing comma in GlobalFunctions is undefined joined as empty
// text. ConstructorArities puts one digit per constructor: 101111721 reads Object 1, Function 0,
// Array 1, String 1, Number 1, Boolean 1, Date 7, RegExp 2, Error 1.
const TBuiltinCase kLists[] = {
    {"Globals", "Object.keys(this).join(' ')",
     "string:Object Function Array String Number Boolean parseInt parseFloat isNaN isFinite escape NaN "
     "Infinity undefined Math Date RegExp Error TypeError RangeError SyntaxError ReferenceError JSON console"},
    {"ObjectPrototype", "sig(Object.prototype)", "string:toString/0 hasOwnProperty/1 valueOf/0"},
    {"ObjectConstructor", "sig(Object)", "string:name length prototype keys/1"},
    {"FunctionPrototype", "sig(Function.prototype)", "string:call/1 apply/2"},
    {"ArrayConstructor", "sig(Array)", "string:name length prototype isArray/1"},
    {"ArrayPrototype", "sig(Array.prototype)",
     "string:push/1 pop/0 shift/0 unshift/1 join/1 toString/0 indexOf/1 slice/2 splice/2 concat/1 "
     "reverse/0 sort/1 forEach/1 map/1 filter/1 reduce/1"},
    {"StringConstructor", "sig(String)", "string:name length prototype fromCharCode/1"},
    {"StringPrototype", "sig(String.prototype)",
     "string:toString/0 valueOf/0 charAt/1 charCodeAt/1 indexOf/1 lastIndexOf/1 substring/2 substr/2 "
     "slice/2 toUpperCase/0 toLowerCase/0 trim/0 concat/1 split/2 replace/2 match/1 search/1 repeat/1 "
     "padStart/2 padEnd/2"},
    {"NumberConstructor", "sig(Number)",
     "string:name length prototype MAX_VALUE MIN_VALUE NaN POSITIVE_INFINITY NEGATIVE_INFINITY"},
    {"NumberConstants", "[Number.MAX_VALUE, Number.MIN_VALUE, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY].join()",
     "string:1.7976931348623157e+308,5e-324,NaN,Infinity,-Infinity"},
    {"NumberPrototype", "sig(Number.prototype)", "string:toFixed/1 toString/1 valueOf/0"},
    {"BooleanPrototype", "sig(Boolean.prototype)", "string:toString/0"},
    {"GlobalFunctions", "[parseInt.length, parseFloat.length, isNaN.length, isFinite.length, escape.length, NaN, Infinity, undefined].join()",
     "string:2,1,1,1,1,NaN,Infinity,"},
    {"Math", "sig(Math)",
     "string:PI E LN2 LN10 SQRT2 abs/1 floor/1 ceil/1 round/1 sqrt/1 pow/2 exp/1 log/1 sin/1 cos/1 "
     "tan/1 atan/1 random/0 min/2 max/2"},
    {"MathConstants", "[Math.PI, Math.E, Math.LN2, Math.LN10, Math.SQRT2].join()",
     "string:3.141592653589793,2.718281828459045,0.6931471805599453,2.302585092994046,1.4142135623730951"},
    {"DateConstructor", "sig(Date)", "string:name length prototype now/0"},
    {"DatePrototype", "sig(Date.prototype)",
     "string:getTime/0 valueOf/0 getFullYear/0 getYear/0 getMonth/0 getDate/0 getDay/0 getHours/0 "
     "getMinutes/0 getSeconds/0 getMilliseconds/0 getTimezoneOffset/0 setFullYear/1 setMonth/1 "
     "setDate/1 setHours/1 setMinutes/1 setTime/1 toString/0"},
    {"RegExpPrototype", "sig(RegExp) + ' | ' + sig(RegExp.prototype)", "string:name length prototype | test/1 exec/1"},
    {"ErrorPrototype", "sig(Error) + ' | ' + sig(Error.prototype)", "string:name length prototype | name toString/0"},
    {"ErrorTypes", "[TypeError, RangeError, SyntaxError, ReferenceError].map(function (f) { return f.name + '/' + f.length + ':' + f.hasOwnProperty('prototype') }).join()",
     "string:TypeError/1:false,RangeError/1:false,SyntaxError/1:false,ReferenceError/1:false"},
    {"Json", "sig(JSON)", "string:stringify/1"},
    {"Console", "sig(console) + ' | ' + console.log.name", "string:println/1 log/1 show/0 clear/0 | println"},
    {"ConstructorArities", "[Object, Function, Array, String, Number, Boolean, Date, RegExp, Error].map(function (f) { return f.length }).join('')",
     "string:101111721"},
};

// Each test is named after its row, as in Script/ScriptBuiltinListTest.Installed/Globals, so a
// filter can run a single row.
INSTANTIATE_TEST_SUITE_P(Script, ScriptBuiltinListTest, testing::ValuesIn(kLists),
                         [](const auto& I) { return std::string(I.param.Name); });

// One or two results per group, as documented for the library.
class ScriptBuiltinResultTest : public testing::TestWithParam<TBuiltinCase> {};

// Here the row's code is the whole script, without sig; the value of its last expression is the
// outcome.
TEST_P(ScriptBuiltinResultTest, Gives)
{
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(GetParam().Code), true).toStdString(), GetParam().Expected);
}

// DateCarries: 30 February 2024 is one day past the 29th and becomes 1 March (month 2), and day 0
// of January is 31 December 2023, whose getYear is 2023 - 1900 = 123. DateSetters: setMonth cuts
// the day to the month's length, so 31 January becomes 29 February, while setDate(32) in March
// carries to 1 April. ToFixed rounds exact ties away from zero (0.125 to 0.13, -2.5 to -3), but
// the double for 1.005 lies just below the tie and gives 1.00.
const TBuiltinCase kResults[] = {
    {"ObjectKeys", "Object.keys([5, 6]).join() + ';' + Object.keys('ab').length", "string:0,1;0"},
    {"ArraySortTextOrder", "[3, 20, 100].sort().join() + ';' + [3, 20, 100].sort(function (a, b) { return a - b }).join()", "string:100,20,3;3,20,100"},
    {"ArrayJoinNullUndefined", "[1, null, undefined, 2].join() + ';' + [1, 2].join(null)", "string:1,,,2;1null2"},
    {"ArraySpliceInsert", "var a = [1, 2, 3]; a.splice(0, 1, 'a', 'b').join() + ';' + a.join()", "string:1;a,b,2,3"},
    {"ArrayUnshift", "var a = [1, 2]; a.unshift(8, 9) + ';' + a.join()", "string:4;8,9,1,2"},
    {"ToFixed", "[(1.005).toFixed(2), (0.125).toFixed(2), (-2.5).toFixed(0), (-0.004).toFixed(2), (3).toFixed(-1)].join()", "string:1.00,0.13,-3,0.00,3"},
    {"ParseInt", "[parseInt(' -0x1A'), parseInt('0x'), parseInt('12abc'), parseInt('ff', 16), parseInt('1e3'), parseInt('08')].join()", "string:-26,NaN,12,255,1,8"},
    {"ParseFloat", "[parseFloat(' 3.5kg'), parseFloat('.5'), parseFloat('1e3x'), parseFloat('Infinity'), parseFloat('-Infinity'), parseFloat('-.5e-1')].join()", "string:3.5,0.5,1000,Infinity,NaN,-0.05"},
    {"NumberAndBoolean", "Number() + ';' + Boolean('false') + ';' + isNaN('abc') + isNaN('12') + isFinite()", "string:0;true;truefalsefalse"},
    {"MathEdges", "[Math.round(-2.5), Math.round(2.5), Math.min(), Math.max(1, 'x'), Math.pow(0, -1), Math.pow(-8, 1 / 3), Math.log(0), Math.floor(-3000000000.5)].join()",
     "string:-2,3,Infinity,NaN,Infinity,NaN,-Infinity,-3000000001"},
    {"DateCarries", "var d = new Date(2024, 1, 30); var e = new Date(2024, 0, 0); [d.getMonth(), d.getDate(), e.getFullYear(), e.getDate(), new Date(2024, 0, 7).getDay(), e.getYear()].join()",
     "string:2,1,2023,31,0,123"},
    {"DateSetters", "var d = new Date(2024, 0, 31); d.setMonth(1); var m = new Date(2024, 2, 15); m.setDate(32); [d.getMonth(), d.getDate(), m.getMonth(), m.getDate()].join()", "string:1,29,3,1"},
    {"DateFromText", "var d = new Date('01/05/2024'); [d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()].join()", "string:2024,0,5,0"},
    {"ErrorTypes", "[new Error().toString(), TypeError('x').name, RangeError('y').toString()].join('|')", "string:Error: undefined|TypeError|RangeError: y"},
    {"JsonValues", "JSON.stringify({a: 1, b: undefined}) + JSON.stringify([1, 'x', null, true]) + JSON.stringify(function () {}) + JSON.stringify(0 / 0)",
     "string:{\"a\":1,\"b\":null}[1,\"x\",null,true]nullNaN"},
    {"JsonRegExp", "JSON.stringify(new RegExp('a'))", "string:{\"source\":\"a\",\"global\":false,\"lastIndex\":0}"},
};

INSTANTIATE_TEST_SUITE_P(Script, ScriptBuiltinResultTest, testing::ValuesIn(kResults),
                         [](const auto& I) { return std::string(I.param.Name); });

// Natives that read or build a whole text charge it: looping over a huge text ends by the
// step budget instead of running for hours.
class ScriptBuiltinBudgetTest : public testing::TestWithParam<TBuiltinCase> {};

// There is no timer here: a native that does not charge for the text it reads shows up as a test
// that runs on for very long, not as a wrong outcome.
TEST_P(ScriptBuiltinBudgetTest, EndsWithScriptError)
{
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(GetParam().Code), true).toStdString(), GetParam().Expected);
}

// 1 << 23 gives a text of 8388608 digits. The macro ends in an open for (;;), so the string
// literal after it in a row is joined on by the compiler and becomes the loop body. The loop has
// no exit of its own.
#define FV_HUGE_TEXT "var s = '1'.repeat(1 << 23); for (;;) "
// Holds the full message, so a row that stops at the memory or depth limit instead of the step
// limit fails.
const char* const kStepsOut = "throw:RangeError: Skript abgebrochen (zu viele Schritte)";

// SetMonthFarAway catches the date errors itself, so only the step limit, which a catch does not
// hold off, can end it; the row after it shows that a refused setMonth leaves the month at 11. An
// array met again inside its own text counts as empty, hence "1,". DeeplyNestedJson is cut off
// without an error: each level adds six characters, {"o": and }, so 130 is 21 levels around a
// four-character null.
const TBuiltinCase kBudget[] = {
    {"ParseIntOfHugeText", FV_HUGE_TEXT "parseInt(s)", kStepsOut},
    {"ParseFloatOfHugeText", FV_HUGE_TEXT "parseFloat(s)", kStepsOut},
    {"IsNaNOfHugeText", FV_HUGE_TEXT "isNaN(s)", kStepsOut},
    {"IsFiniteOfHugeText", FV_HUGE_TEXT "isFinite(s)", kStepsOut},
    {"NumberOfHugeText", FV_HUGE_TEXT "Number(s)", kStepsOut},
    {"EscapeOfHugeText", FV_HUGE_TEXT "escape(s)", kStepsOut},
    {"DateOfHugeText", FV_HUGE_TEXT "new Date(s)", kStepsOut},
    {"ErrorTextOfHugeMessage", FV_HUGE_TEXT "new Error(s).toString()", kStepsOut},
    {"RadixTextOfHugeNumber", "for (;;) (5e300).toString(2)", kStepsOut},
    {"ArrayTextOfHugeArray", "var a = []; a.length = 1 << 22; for (;;) a.toString()", kStepsOut},
    {"SetMonthFarAway", "var d = new Date(2024, 11, 1); for (;;) { try { d.setMonth(2147483647) } catch (e) {} try { d.setMonth(-2147483647) } catch (e) {} }", kStepsOut},
    {"SetMonthFarAwayKeepsDate", "var d = new Date(2024, 11, 1); try { d.setMonth(-2147483647) } catch (e) { e.message + ';' + d.getMonth() }", "string:Ungültiges Datum;11"},
    {"SelfContainingArrayText", "var a = [1]; a.push(a); '' + a", "string:1,"},
    {"DeeplyNestedArrayText", "var a = []; for (var i = 0; i < 100000; i++) a = [a]; '' + a",
     "throw:RangeError: Skript abgebrochen (zu tief verschachtelt)"},
    {"DeeplyNestedJson", "var o = {}; for (var i = 0; i < 100000; i++) o = {o: o}; JSON.stringify(o).length", "number:130"},
};
#undef FV_HUGE_TEXT

INSTANTIATE_TEST_SUITE_P(Script, ScriptBuiltinBudgetTest, testing::ValuesIn(kBudget),
                         [](const auto& I) { return std::string(I.param.Name); });

// The radix text is written most significant digit first, also when long.
TEST(ScriptBuiltinNumber, RadixTextOfLargeWholeNumbers)
{
  // The sign is written apart from the digits: -255 is a minus and the eight ones of 255. Zero
  // must still give one digit, not an empty text.
  EXPECT_EQ(FvScriptOutcome(QStringLiteral("(255).toString(16) + ',' + (-255).toString(2) + ',' + (0).toString(2)")).toStdString(),
            "string:ff,-11111111,0");
  // 2 to the 100th is a one followed by 100 zeros, so the length is 101 and index 100 is the last
  // digit. Joined as text, 101, 1 and 0 read 10110; reversed digits would give 10101.
  EXPECT_EQ(FvScriptOutcome(QStringLiteral("var t = Math.pow(2, 100).toString(2); t.length + t.charAt(0) + t.charAt(100)")).toStdString(),
            "string:10110");
}

}  // namespace
