// The built-in library where node cannot judge: the German messages, the console buffer, the
// depth of JSON output and the step charge of natives that loop.
#include "pdf/script/Folvane.Script.Library.h"
#include "pdf/script/tests/ScriptTestUtil.h"

#include <gtest/gtest.h>

namespace {

// One row for both suites of this file, the library cases and the replacement templates; the two
// fixtures differ in their table, not in how a row is checked.
struct TLibCase {
  // Becomes the last part of the test's name, so it has to be unique within its table and made of
  // letters and digits.
  const char* Name;
  // UTF-8 script text. The value of its last statement is the outcome, unless an exception leaves
  // the script.
  const char* Code;
  const char* Expected;  // FvScriptOutcome with the error message
};

// An empty fixture: a row needs no set-up beyond its script text.
class ScriptLibraryTest : public testing::TestWithParam<TLibCase> {};

// Checks type, value and wording in a single comparison, so a number where a text is expected
// fails even if both print alike.
TEST_P(ScriptLibraryTest, Outcome)
{
  // The second argument adds the error message: "throw:TypeError: Kein Array" instead of
  // "throw:TypeError". Decoding and encoding are both UTF-8, so the umlauts in the expected texts
  // compare byte for byte.
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(GetParam().Code), true).toStdString(), GetParam().Expected);
}

// Several numbers are chosen around a limit. (1).toFixed(222) has 222 digits plus "1.", so 224
// characters, and 223 digits are refused. JSON output of a self-referring object ends in null
// after 21 levels, which the row rebuilds with 21 wrappings. A text of 1 << 23 characters is
// allowed, while 4 * 5000000 is past the length cap. Eighteen doublings give 262144 letters, and
// replacing each by two gives 524288. The rows that end in "zu viele Schritte" rely on the step
// budget to end at all.
const TLibCase kLibCases[] = {
    {"NotAnArray", "[].push.call({})", "throw:TypeError: Kein Array"},
    {"ReduceWithoutStart", "[].reduce(function (a, b) { return a })", "throw:TypeError: reduce ohne Startwert"},
    {"FunctionRefused", "Function('return 1')", "throw:TypeError: Function() wird nicht unterstützt"},
    {"CallOnNonFunction", "Function.prototype.call.call(5)", "throw:TypeError: Keine Funktion"},
    {"ObjectToStringOfArray", "Object.prototype.toString.call([1])", "string:[object Array]"},
    {"ConsoleLogIsPrintln", "console.log === console.println && console.log.name", "string:println"},
    {"Arities", "[].push.length + ',' + Math.max.length + ',' + parseInt.length + ',' + [].splice.length", "string:1,2,2,2"},
    {"GlobalKeysInOrder", "var k = Object.keys(this); k.slice(0, 6).join()", "string:Object,Function,Array,String,Number,Boolean"},
    {"RemovedDuringVisit", "var a = [1, 2, 3]; try { a.forEach(function () { a.length = 1 }) } catch (e) { e.name }", "string:Error"},
    {"SortLeavesArrayOnThrow", "var a = [3, 1, 2]; try { a.sort(function () { throw 1 }) } catch (e) {} a.join()", "string:3,1,2"},
    {"SortStable", "[{k: 1, t: 'a'}, {k: 0, t: 'b'}, {k: 1, t: 'c'}, {k: 0, t: 'd'}].sort(function (x, y) { return x.k - y.k }).map(function (x) { return x.t }).join('')", "string:bdac"},
    {"ToFixedTooManyDigits", "(1).toFixed(223)", "throw:Error: Zu viele Nachkommastellen: 223"},
    {"ToFixed222Digits", "(1).toFixed(222).length", "number:224"},
    {"RadixZero", "(5).toString(0)", "throw:RangeError: Ungültige Basis 0"},
    {"RadixOne", "(5).toString(1)", "throw:RangeError: Ungültige Basis 1"},
    {"PowHugeExponent", "Math.pow(1.0000001, 2147483647) > 1e90", "boolean:true"},
    {"JsonDepthLimit", "var o = {}; o.self = o; var e = 'null'; for (var i = 0; i < 21; i++) e = '{\"self\":' + e + '}'; JSON.stringify(o) === e", "boolean:true"},
    {"ErrorText", "'' + new TypeError('Kein Array')", "string:TypeError: Kein Array"},
    {"ErrorOwnKeys", "Object.keys(new Error('x')).join()", "string:message,name"},
    {"EscapeEuro", "escape('a b\\u00e4\\u20ac')", "string:a%20b%E4%u20AC"},
    {"NotADate", "Date.prototype.getTime.call({})", "throw:TypeError: Kein Datum"},
    {"DateTextNotReadBack", "isNaN(new Date(Date()).getTime())", "boolean:true"},
    {"SetFullYearMissingDay", "new Date(2024, 1, 29).setFullYear(2023)", "throw:Error: Ungültiges Datum"},
    {"YearOutOfRange", "new Date(10000, 0, 1)", "throw:Error: Ungültiges Datum"},
    {"MonthsCarryPastRange", "new Date(9999, 12, 1)", "throw:Error: Ungültiges Datum"},
    {"FieldsAtTheIntegerBound", "new Date(2024, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647)", "throw:Error: Ungültiges Datum"},
    {"NegativeFieldsAtTheBound", "new Date(2024, -2147483647, -2147483647, -2147483647)", "throw:Error: Ungültiges Datum"},
    {"SetterFarAway", "var d = new Date(2024, 0, 1); try { d.setDate(2147483647) } catch (e) { e.name + ';' + d.getFullYear() }", "string:Error;2024"},
    {"InvalidDateText", "'' + new Date(0 / 0)", "string:Invalid Date"},
    {"HugeTimeValueText", "'' + new Date(1e300) + ';' + new Date(1e300).getFullYear()", "string:Invalid Date;NaN"},
    {"TimeAloneOnDay1899", "var d = new Date('14:03'); d.getFullYear() + '-' + d.getMonth() + '-' + d.getDate() + ' ' + d.getHours()", "string:1899-11-30 14"},
    {"RefusedPatternAtFirstUse", "var r = new RegExp('('); try { r.test('x') } catch (e) { e.name + ':' + (e.message.indexOf('Position 1') > 0) }", "string:Error:true"},
    {"CatastrophicPattern", "/(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab')", "throw:Error: Regulärer Ausdruck: match limit exceeded"},
    {"NestedQuantifiers", "try { /(a|aa)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab') } catch (e) { e.name }", "string:Error"},
    {"EmptyMatchExecLoopStops", "var r = /x*/g; while (r.exec('abc')) {}", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"NotARegExp", "RegExp.prototype.test.call({}, 'a')", "throw:TypeError: Kein regulärer Ausdruck"},
    // Natives that loop charge the step budget: none of these runs without bound.
    {"HugeSortStops", "var a = []; a.length = 100000; for (var i = 0; i < 3000; i++) a[i] = 3000 - i; a.sort()", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"JsonFanOutStops", "var o = {}; o.a = o; o.b = o; JSON.stringify(o)", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"JoinOfHugeArrayStops", "var a = []; a.length = 4000000; var s = ''; for (var i = 0; i < 5; i++) s = a.join('xx')", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"ConcatBeyondCap", "var a = []; a.length = 4000000; a.concat(a)", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"ArrayConstructorCap", "Array(5000000)", "throw:RangeError: Ungültige Arraylänge"},
    {"ApplyWithHugeList", "var a = []; a.length = 3000000; Math.max.apply(null, a)", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    // repeat, padStart and padEnd.
    {"Repeat", "'ab'.repeat(3) + '|' + 'ab'.repeat(0) + '|' + ''.repeat(5) + '|' + 'x'.repeat(2.9)", "string:ababab|||xx"},
    {"RepeatNegative", "'a'.repeat(-1)", "throw:RangeError: Ungültige Anzahl"},
    {"RepeatPastTheLengthCap", "'abcd'.repeat(5000000)", "throw:RangeError: Zeichenkette zu lang"},
    {"RepeatChargesItsCharacters", "var s = 'x'.repeat(1 << 23); for (;;) s.repeat(2)", "throw:RangeError: Skript abgebrochen (zu viele Schritte)"},
    {"PadStart", "'5'.padStart(3, '0') + '|' + 'abc'.padStart(6, '12') + '|' + 'abc'.padStart(5) + '|' + 'abc'.padStart(2, 'x') + '|' + 'abc'.padStart(6, '')", "string:005|121abc|  abc|abc|abc"},
    {"PadEnd", "'5'.padEnd(3, '0') + '|' + 'abc'.padEnd(6, '12') + '|' + 'abc'.padEnd(4) + '|'", "string:500|abc121|abc |"},
    {"PadPastTheLengthCap", "'a'.padEnd(2147483647)", "throw:RangeError: Zeichenkette zu lang"},
    {"BuiltinArities", "''.repeat.length + ',' + ''.padStart.length + ',' + ''.padEnd.length", "string:1,2,2"},
    // One replace pass however many matches: a quarter of a million here.
    {"GlobalReplaceOfManyMatches", "var s = 'a'; for (var i = 0; i < 18; i++) s += s; s.replace(/a/g, '$&$&').length", "number:524288"},
    {"EmptyMatchesReplaced", "'abc'.replace(/(?:)/g, '-')", "string:-a-b-c-"},
};

// Replacement templates of the regular-expression replace, beyond what scripts usually know.
const TLibCase kTemplateCases[] = {
    {"UpperLower", R"js('hello WORLD'.replace(/(\w+) (\w+)/, '\\U1 \\L2'))js", "string:HELLO world"},
    {"FirstUpper", R"js('mAx mUSTER'.replace(/(.*)/, '\\F1'))js", "string:Max muster"},
    {"TitleCase", R"js("jean-luc o'neil (bonn)".replace(/(.*)/, '\\I1'))js", "string:Jean-Luc O'neil (Bonn)"},
    {"LowerCaseLetters", R"js('ab'.replace(/(a)(b)/, '\\u2\\l1'))js", "string:Ba"},
    {"NamedGroups", R"js('2024-05'.replace(/(?<y>\d+)-(?<m>\d+)/, '\\g<m>/${y}'))js", "string:05/2024"},
    {"HighestAndSubject", R"js('ab'.replace(/(a)(b)/, '$+$_'))js", "string:bab"},
    {"UnknownNameRemoved", R"js('ab'.replace(/a/, '\\g<nope>x'))js", "string:xb"},
    {"UnknownBracedNameKept", R"js('ab'.replace(/a/, '${nope}'))js", "string:${nope}b"},
    {"MatchBeforeAfter", R"js('abc'.replace(/b/, "$&\\&$`\\`$'\\'"))js", "string:abbaaccc"},
    {"Escapes", R"js('abc'.replace(/b/, '$$\\\\\\$'))js", "string:a$\\$c"},
    {"TwoDigitGroups", R"js('abcdefghijk'.replace(/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/, '$11-$10-$1'))js", "string:k-j-a"},
    {"TwoDigitsOnlyWhenThatManyGroups", R"js('ab'.replace(/(a)/, '$10'))js", "string:a0b"},
    {"MissingGroupAndWholeMatch", R"js('ab'.replace(/(a)(b)/, '$3|$0'))js", "string:|ab"},
    {"BracedNumbersGlobal", R"js('x1 y2'.replace(/(\w)(\d)/g, '${2}${1}'))js", "string:1x 2y"},
    {"GlobalSeesEarlierReplacements", R"js('aXa'.replace(/a/g, "[$']"))js", "string:[Xa]X[]"},
    {"GlobalBeforeSeesEarlierReplacements", R"js('aXa'.replace(/a/g, '[$`]'))js", "string:[]X[[]X]"},
    {"GlobalSubjectSeesEarlierReplacements", R"js('ab'.replace(/./g, '$_'))js", "string:ababb"},
    {"BackslashDigit", R"js('ab'.replace(/(a)/, '<\\1>'))js", "string:<a>b"},
};

// Covers templates such as \U1, ${y} and $_. In a global replace, $` and $_ see the text as
// already changed: in 'aXa' with '[$`]' the first a becomes "[]", so the text before the second is
// "[]X" and the result "[]X[[]X]". A two-digit reference counts only if that many groups exist:
// with one group, $10 is group 1 followed by a 0, which turns 'ab' into "a0b". A number without a
// group gives nothing.
class ScriptTemplateTest : public testing::TestWithParam<TLibCase> {};

// The template rows are raw literals, so the backslashes reach the script as written: '\\U1' in
// the row is a script literal, and the replacement receives \U1.
TEST_P(ScriptTemplateTest, Expands)
{
  // The message is asked for here too, so a template that makes the script throw shows its reason
  // in the failure text.
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(GetParam().Code), true).toStdString(), GetParam().Expected);
}

// The lambda names each test after its row, for example
// Script/ScriptTemplateTest.Expands/TitleCase, instead of by a running number. That keeps a filter
// valid when rows are inserted.
INSTANTIATE_TEST_SUITE_P(Script, ScriptTemplateTest, testing::ValuesIn(kTemplateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Same naming as above. The suite name differs, so a row name may occur in both tables without a
// clash.
INSTANTIATE_TEST_SUITE_P(Script, ScriptLibraryTest, testing::ValuesIn(kLibCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Reads the buffer directly from the engine, first for what goes into it and then for its upper
// limit.
TEST(ScriptLibrary, ConsoleAppendsToTheBoundedBuffer)
{
  TjsEngine engine;
  // clear and show must leave the buffer alone: both earlier lines are still expected afterwards.
  // The number 1 is written as text, and log ends its line with \r\n just as println does.
  engine.Eval(QStringLiteral("console.println('a'); console.log(1); console.clear(); console.show()"));
  EXPECT_EQ(engine.FOutput, QStringLiteral("a\r\n1\r\n"));
  // Sixteen characters doubled until they reach 100000 give 131072, after 13 rounds. Forty prints
  // of that offer more than five million characters, which has to exceed the limit for the next
  // check to mean anything.
  engine.Eval(QStringLiteral("var s = 'xxxxxxxxxxxxxxxx'; while (s.length < 100000) s += s; for (var i = 0; i < 40; i++) console.println(s)"));
  // An exact match: the output has to fill the buffer up to the limit, not merely stay below it.
  EXPECT_EQ(engine.FOutput.size(), kJsMaxOutput);
}

}  // namespace
