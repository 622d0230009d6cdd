// The expression evaluator, the built-in objects and collections, and the shared text
// utilities: one table row per edge case, with the environment a row needs set up by binding
// statements first.
#include "html/script/FvHtml.Script.Builtins.h"
#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Text.h"
#include "html/script/tests/ScriptTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs expressions through the evaluator and compares what comes back, as a short text description
// in the table and field by field elsewhere. Each table row gets its own event and environment, on
// which EvaluateIn runs the setup statements and then the expression, answering FAIL for a
// refusal. The tests after the table call the evaluator, the built-in members and the text helpers
// directly, because a row cannot show reference ids, a changed receiver or a text position. Some
// of them carry one environment or value from call to call, so the order of their steps matters.
struct TEvalCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores. A name containing NaN also changes the event that the row
  // sees.
  const char* Name;
  const char* Setup;  // binding statements run first on the environment
  const char* Expression;
  const char* Expected;  // DescribeScriptValue, or FAIL
};

// Skipped operands are proved by their side effects: 0 && s.add(1) leaves s.size at 0, while 1 &&
// s.add(1) makes it 1. Skipped text must still parse, so true || ( is refused although its left
// side decides. In ElementsSeeCurrentBindings the array [x] is stored while x is 1 and x then
// becomes 2; a[0] gives 2, because an array keeps its literal text and not computed elements.
const TEvalCase kEvalCases[] = {
  // Precedence and grouping.
  {"Precedence", "", "1 + 2 * 3", "number 7"},
  {"Parentheses", "", "(1 + 2) * 3", "number 9"},
  {"LeftAssociative", "", "2 - 3 - 4", "number -5"},
  {"UnarySigns", "", "-2 * -3", "number 6"},
  {"ChainedEquality", "", "1 == 1 == true", "FAIL"},
  {"ChainedRelational", "", "1 < 2 < 3", "FAIL"},
  {"Exponent", "", "2 ** 3", "FAIL"},
  {"Nullish", "let a = 1;", "a ?? 2", "FAIL"},
  {"OptionalChain", "let a = {b: 1};", "a?.b", "FAIL"},
  {"Leftover", "", "1 2", "FAIL"},
  {"TrailingBlanks", "", "1 + 1 \n\t", "number 2"},
  // Logical operators give the deciding operand and skip the other one.
  {"OrGivesOperand", "let x = 'a';", "x || y", "string a"},
  {"OrFallsThrough", "", "0 || 'dflt'", "string dflt"},
  {"AndGivesFalsyOperand", "", "0 && 1", "number 0"},
  {"AndGivesLast", "", "1 && 'b'", "string b"},
  {"AndSkipsSideEffect", "let s = new Set([]); let t = 0 && s.add(1);", "s.size", "number 0"},
  {"AndRunsSideEffect", "let s = new Set([]); let t = 1 && s.add(1);", "s.size", "number 1"},
  {"OrSkipsUnbound", "", "true || missing", "boolean true"},
  {"SkippedOperandMustParse", "", "true || (", "FAIL"},
  // The conditional evaluates only the branch it takes.
  {"ConditionalThen", "", "1 ? 'a' : 'b'", "string a"},
  {"ConditionalElse", "", "0 ? 'a' : 'b'", "string b"},
  {"ConditionalRightGrouping", "", "0 ? 1 : 0 ? 2 : 3", "number 3"},
  {"ConditionalSkipsUnbound", "", "true ? 1 : missing", "number 1"},
  {"ConditionalSkipsSideEffect", "let s = new Set([]); let t = false ? s.add(1) : 0;", "s.size", "number 0"},
  {"ConditionalBranchMustParse", "", "true ? 1 : )", "FAIL"},
  {"ConditionalNeedsColon", "", "true ? 1", "FAIL"},
  // Event properties.
  {"EventType", "", "e.type", "string click"},
  {"EventKeyword", "", "event.type", "string click"},
  {"EventTarget", "", "e.target", "FAIL"},
  {"EventDetailNumber", "", "e.detail", "number 2.5"},
  {"EventBubbles", "", "e.bubbles", "boolean true"},
  {"EventMethod", "", "e.preventDefault()", "FAIL"},
  {"EventTypeLength", "", "e.type.length", "number 5"},
  // Strings, comparisons and equality.
  {"StringPlusOne", "", "'a' + 1", "string a1"},
  {"StringsCompareByCodeUnits", "", "'10' < '9'", "boolean true"},
  {"StringAndNumberCompareAsNumbers", "", "'10' > 9", "boolean true"},
  {"UndefinedLessThanOne", "", "undefined < 1", "FAIL"},
  {"NullLooselyUndefined", "", "null == undefined", "boolean true"},
  {"NullStrictlyUndefined", "", "null === undefined", "boolean false"},
  {"OneLooselyString", "", "1 == '1'", "boolean true"},
  {"OneLooselyBlankString", "", "1 == ' 1 '", "boolean true"},
  {"ZeroNotEmpty", "", "0 == ''", "boolean false"},
  {"TrueNotOne", "", "true == 1", "boolean false"},
  {"NotEqual", "", "1 !== 2", "boolean true"},
  {"LiteralsAreDistinct", "", "[1] == [1]", "boolean false"},
  {"VariableEqualsItself", "let a = [1];", "a === a", "boolean true"},
  {"NaNCountsAsEqual", "", "e.detail <= 1", "boolean true"},
  {"ErrorInstanceOfError", "", "new Error('x') instanceof Error", "boolean true"},
  {"TypeErrorInstanceOfError", "", "new TypeError() instanceof Error", "boolean true"},
  {"TypeErrorInstanceOfTypeError", "", "new TypeError() instanceof TypeError", "boolean true"},
  {"ErrorNotTypeError", "", "new Error() instanceof TypeError", "boolean false"},
  {"MapNotInstanceOfMap", "", "new Map() instanceof Map", "boolean false"},
  {"CapitalUndefined", "", "Undefined", "FAIL"},
  {"BuiltinKeepsCase", "", "OBJECT", "builtin OBJECT"},
  {"NewSetAnyCase", "", "new set([1, 2]).size", "number 2"},
  {"NewWithoutArguments", "", "new Set", "FAIL"},
  {"NewUnknownClass", "", "new Date()", "FAIL"},
  // String literals follow the language's escapes.
  {"UnicodeEscape", "", "'\\u0041'", "string A"},
  {"UnicodeBraceEscape", "", "'\\u{42}'", "string B"},
  {"HexEscape", "", "'\\x43'", "string C"},
  {"IncompleteUnicodeEscape", "", "'\\u00'", "string u00"},
  {"EscapedQuote", "", "'it\\'s'", "string it's"},
  {"BacktickIsPlain", "", "`a${b}`", "string a${b}"},
  {"UnterminatedString", "", "'abc", "FAIL"},
  // Numbers.
  {"NumberLiteralKeepsText", "", "1.50", "number 1.5"},
  {"HexLiteral", "", "0x10", "FAIL"},
  {"NotOfDetail", "", "!(e.detail)", "boolean false"},
  // Arguments.
  {"SixteenArguments", "", "Error(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16).message", "string 1"},
  {"SeventeenArguments", "", "Error(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17).message", "FAIL"},
  {"TrailingComma", "", "Error(1,)", "FAIL"},
  // Arrays and objects.
  {"HoleLength", "", "[1, , 3].length", "number 3"},
  {"HoleAt", "", "[1, , 3].at(1)", "undefined"},
  {"AtFromEnd", "", "[1, , 3].at(-1)", "number 3"},
  {"AtFraction", "", "[1, , 3].at(1.5)", "FAIL"},
  {"AtString", "", "[1, , 3].at('2')", "number 3"},
  {"TrailingCommaArray", "", "[1, 2, ].length", "number 2"},
  {"TrailingHole", "", "[1, , ].length", "number 2"},
  {"ObjectKeysText", "", "Object.keys({b: 1, a: 2})", "array [\"b\",\"a\"]"},
  {"ObjectKeysOfArray", "", "Object.keys([1])", "FAIL"},
  {"ObjectEntries", "", "Object.entries({a: 1})", "array [[\"a\",1]]"},
  {"DuplicateProperty", "", "{a: 1, a: 2}.a", "number 2"},
  {"NumericPropertyName", "", "{1.50: 'x'}['1.5']", "string x"},
  {"QuotedPropertyName", "", "{'a b': 1}['a b']", "number 1"},
  {"ComputedPropertyName", "let k = 'a';", "{[k]: 1}.a", "FAIL"},
  {"MissingProperty", "", "{a: 1}.b", "undefined"},
  {"HasOwnProperty", "", "{a: 1}.hasOwnProperty('a')", "boolean true"},
  {"MultilineObject", "", "{a: 1,\n }.a", "number 1"},
  {"StringIndex", "", "'abc'[1]", "string b"},
  {"StringIndexOutOfRange", "", "'abc'[5]", "undefined"},
  {"NegativeArrayIndex", "", "[1, 2][-1]", "undefined"},
  {"ArrayFromString", "", "Array.from('ab')", "array [\"a\",\"b\"]"},
  {"ElementsSeeCurrentBindings", "let x = 1; let a = [x]; x = 2;", "a[0]", "number 2"},
  // Sets and Maps.
  {"SetDropsDuplicates", "", "new Set([1, 1, '1']).size", "number 2"},
  {"SetOfString", "", "new Set('abc').size", "number 3"},
  {"SetTwoArguments", "", "new Set(1, 2)", "FAIL"},
  // A Set holds NaN twice, but its text writes NAN, which does not read back as a number.
  {"SetOfNaNDoesNotReadBack", "", "new Set([e.detail, e.detail]).size", "FAIL"},
  {"MapLastValueWins", "", "new Map([[1, 'a'], [1, 'b']]).get(1)", "string b"},
  {"MapSize", "", "new Map([[1, 'a'], [1, 'b']]).size", "number 1"},
  {"MapOfNonArrays", "", "new Map([1, 2])", "FAIL"},
  {"SetAddWritesBack", "let s = new Set([1]); let r = s.add(2);", "s.size", "number 2"},
  {"SetAddChained", "let s = new Set([]); let r = s.add(1).add(2);", "s.size", "number 2"},
  {"MapSetWritesBack", "const m = new Map(); let r = m.set('k', 3);", "m.get('k')", "number 3"},
  {"IteratorNextWritesBack", "let it = [10, 20].values(); let a = it.next(); let b = it.next();", "it.next()",
   "object [object Object]"},
  {"IteratorNextText", "let it = [10, 20].values();", "it.next().value", "number 10"},
  {"IteratorDone", "let it = [10].values(); let a = it.next();", "it.next().done", "boolean true"},
  {"MapValuesNextKeepsMap", "const m = new Map([[1, 'a']]); let v = m.values().next();", "m.size", "number 1"},
  // Errors.
  {"ErrorMessage", "", "new Error('boom').message", "string boom"},
  {"ErrorUndefinedMessage", "", "new Error(undefined).message", "string "},
  {"ErrorCallName", "", "TypeError('t').name", "string TypeError"},
  {"AggregateMessage", "", "new AggregateError([1], 'm').message", "string m"},
  {"ErrorToString", "", "new RangeError('r').toString()", "string RangeError: r"},
  // Temporal dead zone and unbound names.
  {"UnboundName", "", "nothing", "FAIL"},
};

class ScriptEvalTest : public testing::TestWithParam<TEvalCase> {};

TEST_P(ScriptEvalTest, Evaluates)
{
  const auto& c = GetParam();
  THtmlViewerDomEventResult event;
  event.EventType = QStringLiteral("click");
  event.Bubbles = true;
  event.DetailKind = hdedNumber;
  event.DetailText = QStringLiteral("2.5");
  // A row has no field for event data, so its name selects it. With NAN as detail, e.detail <= 1
  // is true, where 2.5 would make it false.
  if (std::string(c.Name).find("NaN") != std::string::npos) event.DetailText = QStringLiteral("NAN");
  TSimpleEventEnvironment env;
  // The last argument is the listener's parameter name, which makes e.type work; event.type works
  // beside it.
  EXPECT_EQ(EvaluateIn(env, QString::fromUtf8(c.Setup), QString::fromUtf8(c.Expression), event, QStringLiteral("e")),
            c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Eval, ScriptEvalTest, testing::ValuesIn(kEvalCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Evaluating a literal makes a new id, while reading a variable gives back the stored one.
// Equality of arrays rests on this: [1] == [1] is false, but a === a is true.
TEST(ScriptEval, FreshIdsForLiteralsAndKeptIdsForVariables)
{
  TSimpleEventEnvironment env;
  const THtmlViewerDomEventResult event;
  TSimpleEventValue a, b;
  ASSERT_TRUE(EvaluateScriptExpression("[1, 2]", "", event, &env, a));
  ASSERT_TRUE(EvaluateScriptExpression("[1, 2]", "", event, &env, b));
  EXPECT_NE(a.ReferenceId, b.ReferenceId);
  ASSERT_TRUE(env.DeclareBinding("v", a, sebkVar, true));
  ASSERT_TRUE(EvaluateScriptExpression("v", "", event, &env, b));
  EXPECT_EQ(a.ReferenceId, b.ReferenceId);
  EXPECT_EQ(b.StringValue, u"[1, 2]");
}

// Iterators have no heap object behind them, so next cannot advance one in place. It hands the
// advanced iterator back in changed, and the caller has to store it. The second half covers a call
// that finds nothing to change.
TEST(ScriptBuiltins, IteratorNextTextsAndReceiverChanges)
{
  TSimpleEventValue it;
  ASSERT_TRUE(EvaluateScriptExpression("[10, 20].values()", "", {}, nullptr, it));
  const char* const kTexts[] = {"{value:10,done:false}", "{value:20,done:false}", "{value:undefined,done:true}"};
  for (int i = 0; i < 3; ++i) {
    TSimpleEventValue result, changed;
    bool receiverChanged = false;
    ASSERT_TRUE(CallScriptBuiltinMember(it, "next", "", true, {}, {}, nullptr, result, changed, receiverChanged));
    EXPECT_EQ(result.StringValue.toStdString(), kTexts[i]);
    // True for the calls that take 10 and 20. The third finds the iterator at its end, so there is
    // nothing to advance.
    EXPECT_EQ(receiverChanged, i < 2);
    EXPECT_EQ(changed.ReferenceId, it.ReferenceId);
    // Without this store the next round would start from the old iterator and give 10 again.
    it = changed;
  }
  TSimpleEventValue set, result, changed;
  // Starts as true, so the check below proves that the call itself cleared it.
  bool receiverChanged = true;
  ASSERT_TRUE(EvaluateScriptExpression("new Set([1, 2])", "", {}, nullptr, set));
  // Capitals show that the member name matches in any case. The value 2 is already in the Set, so
  // its text must stay the same.
  ASSERT_TRUE(CallScriptBuiltinMember(set, "ADD", "", true, {TSimpleEventValue::Number(2)}, {}, nullptr, result, changed,
                                      receiverChanged));
  EXPECT_FALSE(receiverChanged);
  EXPECT_EQ(result.StringValue, set.StringValue);
}

// Pins the element count from both sides, with 256 accepted and 257 refused, and then refuses an
// overlong element both at construction and when added later.
TEST(ScriptBuiltins, CollectionLimits)
{
  // Gives [0,1,...,N-1]. The numbers differ so that a Set cannot fall below the limit by dropping
  // duplicates: list(257) really asks for 257 elements.
  const auto list = [](int N) {
    QStringList items;
    for (int i = 0; i < N; ++i) items << QString::number(i);
    return u'[' + items.join(u',') + u']';
  };
  TSimpleEventEnvironment env;
  EXPECT_EQ(EvaluateIn(env, "", "new Set(" + list(256) + ").size"), "number 256");
  EXPECT_EQ(EvaluateIn(env, "", "new Set(" + list(257) + ")"), "FAIL");
  EXPECT_EQ(EvaluateIn(env, "", list(300) + ".length"), "number 300");  // a literal read whole is not limited
  EXPECT_EQ(EvaluateIn(env, "", list(257) + ".keys()"), "FAIL");
  EXPECT_EQ(EvaluateIn(env, "", "Array.from('" + QString(300, u'a') + "')"), "FAIL");
  // With 70000 characters this is far below the 4194304 that a concatenation may build, so that
  // budget would still admit the string.
  const QString longText = u'\'' + QString(70000, u'x') + u'\'';
  EXPECT_EQ(EvaluateIn(env, "", "new Set([" + longText + "])"), "FAIL");
  EXPECT_EQ(EvaluateIn(env, "let s = new Set([]);", "s.add(" + longText + ")"), "FAIL");
}

// Simple values are the same when kind and value agree, with NaN as the exception. Arrays with
// equal text differ by id, and a copied record keeps its id.
TEST(ScriptEval, SameValueIdentity)
{
  const TSimpleEventValue nan = TSimpleEventValue::Number(std::nan(""));
  EXPECT_FALSE(SameScriptValue(nan, nan));
  EXPECT_TRUE(SameScriptValue(TSimpleEventValue::Number(0), TSimpleEventValue::Number(-0.0)));
  EXPECT_FALSE(SameScriptValue(TSimpleEventValue::Number(1), TSimpleEventValue::String("1")));
  const TSimpleEventValue a = TSimpleEventValue::Composite(sevArray, "[1]");
  const TSimpleEventValue b = TSimpleEventValue::Composite(sevArray, "[1]");
  EXPECT_FALSE(SameScriptValue(a, b));
  const TSimpleEventValue copy = a;
  EXPECT_TRUE(SameScriptValue(a, copy));
}

// Predeclaring a let makes the name known but leaves it without a value. Reading it must fail, not
// give undefined as a predeclared var does, and the environment's flag records the cause.
TEST(ScriptEval, TemporalDeadZoneReadFailsAndFlags)
{
  TSimpleEventEnvironment env;
  ASSERT_TRUE(env.PredeclareBinding("v", sebkLet));
  TSimpleEventValue out;
  EXPECT_FALSE(EvaluateScriptExpression("v + 1", "", {}, &env, out));
  EXPECT_TRUE(env.HadUninitializedAccess());
}

TEST(ScriptEval, ParserStartsOverAndCopiesTheEvent)
{
  THtmlViewerDomEventResult event;
  event.EventType = QStringLiteral("input");
  // The parser holds its own copy of the event. If it looked at the caller's, the change below
  // would make the comparison with 'input' false.
  TSimpleEventConditionParser parser("event.type == 'input'", "", event, nullptr);
  event.EventType = QStringLiteral("change");
  bool v = false;
  ASSERT_TRUE(parser.Evaluate(v));
  EXPECT_TRUE(v);
  // The first call has already read the text to its end, so the same answer again shows that
  // Evaluate goes back to the beginning.
  ASSERT_TRUE(parser.Evaluate(v));
  EXPECT_TRUE(v);
}

// ------------------------------------------------------------------------------ text utilities

TEST(ScriptText, FindMatchingBracketSkipsStringsAndComments)
{
  // Positions count from 1: the opening bracket is at 1 and its match at 19, the length of the
  // text. The brackets at 6, in the string, and at 13, in the comment, must not count.
  const QString text = QStringLiteral("(a, ')', /* ) */ b)");
  qsizetype close = 0;
  ASSERT_TRUE(FindMatchingScriptBracket(text, 1, u'(', u')', close));
  EXPECT_EQ(close, text.size());
  EXPECT_FALSE(FindMatchingScriptBracket(QStringLiteral("[ [ ]"), 1, u'[', u']', close));
  EXPECT_FALSE(FindMatchingScriptBracket(QStringLiteral("x()"), 1, u'(', u')', close));
  ASSERT_TRUE(FindMatchingScriptBracket(QStringLiteral("{/*/ } */}"), 1, u'{', u'}', close));
  EXPECT_EQ(close, 10);
}

TEST(ScriptText, ReadBlockOrStatement)
{
  QString body;
  qsizetype next = 0;
  // The semicolon at 4 lies inside parentheses and ends nothing. The one at 8 ends the statement,
  // so next is 9, just past it.
  const QString text = QStringLiteral("f(a; b); g();");
  ASSERT_TRUE(ReadScriptBlockOrStatement(text, 1, body, next));
  EXPECT_EQ(body, u"f(a; b);");
  EXPECT_EQ(next, 9);
  EXPECT_FALSE(ReadScriptBlockOrStatement(QStringLiteral("f()"), 1, body, next));
  // Leading blanks are passed over and the body comes without its braces. The closing brace is at
  // 8, so next points at z.
  ASSERT_TRUE(ReadScriptBlockOrStatement(QStringLiteral("  { x; }z"), 1, body, next));
  EXPECT_EQ(body, u" x; ");
  EXPECT_EQ(next, 9);
}

// The position is that of the declaring word, counted from 1, as with let at 6 in the first text.
// Before it must stand a bracket and the whole word for, in any case, so xfor and while do not
// qualify.
TEST(ScriptText, ForHeaderPosition)
{
  EXPECT_TRUE(IsForHeaderPosition(QStringLiteral("for (let i = 0; i < 1; i++)"), 6));
  EXPECT_TRUE(IsForHeaderPosition(QStringLiteral("FOR(let i of a)"), 5));
  EXPECT_FALSE(IsForHeaderPosition(QStringLiteral("xfor (let i of a)"), 7));
  EXPECT_FALSE(IsForHeaderPosition(QStringLiteral("while (let)"), 8));
}

// Collections hold their elements as literal text, so a string has to survive being written as a
// literal and evaluated again, with quotes, backslashes and control characters intact.
TEST(ScriptText, StringLiteralRoundTrips)
{
  const QString s = QStringLiteral("a\"b\\c\nd\te");
  const QString literal = SimpleEventValueToScriptLiteral(TSimpleEventValue::String(s));
  EXPECT_EQ(literal, u"\"a\\\"b\\\\c\\nd\\te\"");
  TSimpleEventValue back;
  ASSERT_TRUE(EvaluateScriptExpression(literal, "", {}, nullptr, back));
  EXPECT_EQ(back.StringValue, s);
  TSimpleEventValue err = TSimpleEventValue::Composite(sevError, "x\"y", "TypeError");
  EXPECT_EQ(SimpleEventValueToScriptLiteral(err), u"new TypeError(\"x\\\"y\")");
}

// Replaces a name by its literal where it stands for a variable. Of the four x in the first text
// only the first becomes 5; one is quoted and two follow a dot, with or without blanks around it.
TEST(ScriptText, SubstituteVariables)
{
  TSimpleEventEnvironment env;
  ASSERT_TRUE(env.DeclareBinding("x", TSimpleEventValue::Number(5), sebkVar, true));
  EXPECT_EQ(SubstituteScriptVariables("x + obj.x + 'x' + obj . x", &env), u"5 + obj.x + 'x' + obj . x");
  EXPECT_EQ(SubstituteScriptVariables("x", nullptr), u"x");
  ASSERT_TRUE(env.PredeclareBinding("v", sebkLet));
  // The text comes back unchanged, so it shows no sign of the failed read. A caller has to ask the
  // environment's flag.
  EXPECT_EQ(SubstituteScriptVariables("f(v)", &env), u"f(v)");
  EXPECT_TRUE(env.HadUninitializedAccess());
}

TEST(ScriptText, ListItems)
{
  QStringList items;
  // The hole becomes an empty item, so the elements after it keep their index: 3 stays at index 2.
  ASSERT_TRUE(ScriptListItems(u"1, , 3", items));
  EXPECT_EQ(items, QStringList({"1", "", "3"}));
  ASSERT_TRUE(ScriptListItems(u"f(a, b), [c, d], 'e,f' ,", items));
  EXPECT_EQ(items, QStringList({"f(a, b)", "[c, d]", "'e,f'"}));
  EXPECT_FALSE(ScriptListItems(u"(", items));
  EXPECT_FALSE(ScriptListItems(u"'", items));
  // The colon at 7 belongs to the object literal; the one at 12 separates the branches of the
  // conditional.
  EXPECT_EQ(FindTopLevelColon(u"a ? {b: 1} : c"), 12);
}

}  // namespace
