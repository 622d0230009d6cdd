// Listener-body lowering: text routines, array-method and pipeline lowering, local bindings,
// helper-body folding, destructuring parameters and helper-call inlining. Each row gives an
// input and the lowered text, or refusal (nullptr).
#include "html/script/FvHtml.Script.Lowering.Arrays.h"
#include "html/script/FvHtml.Script.Lowering.Helpers.h"
#include "html/script/FvHtml.Script.Lowering.Locals.h"
#include "html/script/FvHtml.Script.Lowering.Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Tests the lowering stages one by one, from splitting text up to inlining whole helper calls, by
// comparing the exact text each returns. Tables hold plain C strings; Q turns them into QString
// for the call, and S turns results into std::string so that a mismatch prints as text. Most
// tables mark a refusal with a null expectation, which is checked against the returned bool. The
// inlining table has no such mark, since a call that cannot be inlined stays in the text as it
// was. Brackets and blanks in the expectations count, so a change in how text is assembled shows
// up here even when its value is the same.
QString Q(const char* A) { return QString::fromUtf8(A); }

// Builds the one list type used for three things: plain elements, an object (its marker, then keys
// and values in turn) and a pipeline (its marker, then the chain's text).
TScriptEntryList List(std::initializer_list<const char*> AItems)
{
  TScriptEntryList l;
  for (const char* s : AItems) l.append(Q(s));
  return l;
}

std::string S(const QString& A) { return A.toStdString(); }

// ---- text routines ----

TEST(ScriptLoweringText, ReplaceIdentifierReplacesWholeNamesOutsideQuotes)
{
  const QString text = Q("ab + a + 'a' + a1 + $a + o.a");
  // The plain replacement also changes the member o.a, while the binding replacement below does
  // not. In both, 'a' in quotes and the longer names a1 and $a stay.
  EXPECT_EQ(S(ReplaceScriptIdentifier(text, "a", "Z")), "ab + Z + 'a' + a1 + $a + o.Z");
  // A binding leaves member names and object keys alone; a shorthand property keeps its key.
  EXPECT_EQ(S(ReplaceScriptBinding(text, "a", "Z")), "ab + Z + 'a' + a1 + $a + o.a");
  // The dots of a spread are not a member access, so value after ... is replaced although a dot
  // stands before it.
  EXPECT_EQ(S(ReplaceScriptBinding("e.target.value = value; f(...value)", "value", "(v)")),
            "e.target.value = (v); f(...(v))");
  // The shorthand property becomes value: (v), because replacing the name alone would change the
  // key or leave no valid property.
  EXPECT_EQ(S(ReplaceScriptBinding("({value: value, value})", "value", "(v)")), "({value: (v), value: (v)})");
  // A name followed by a colon is not always a key: in a conditional it is a value and has to be
  // replaced.
  EXPECT_EQ(S(ReplaceScriptBinding("c ? value : 0", "value", "(v)")), "c ? (v) : 0");
}

struct TSplitCase {
  const char* Name;
  const char* Text;
  // No value means the split is refused, which differs from a list that holds one empty string.
  std::optional<std::vector<std::string>> Items;
};

class ScriptLoweringSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(ScriptLoweringSplit, Splits)
{
  QStringList items;
  const bool ok = SplitTopLevelCommaList(Q(GetParam().Text), items);
  // A refusal ends the test here, so what the item list holds afterwards is not checked.
  ASSERT_EQ(ok, GetParam().Items.has_value());
  if (!ok) return;
  std::vector<std::string> got;
  for (const QString& s : items) got.push_back(S(s));
  EXPECT_EQ(got, *GetParam().Items);
}

// Commas inside quotes, brackets and braces do not split. An empty text gives one empty item, not
// none, and a trailing comma gives an empty last item, so callers can tell a missing argument from
// a shorter list. An open quote or an unmatched bracket on either side refuses the whole text.
const TSplitCase kSplitCases[] = {
    {"UnbalancedClose", "a, b)", std::nullopt},
    {"QuotedComma", "'a, b'", std::vector<std::string>{"'a, b'"}},
    {"Empty", "", std::vector<std::string>{""}},
    {"TrailingComma", "a,", std::vector<std::string>{"a", ""}},
    {"Nested", "f(a, b), [c, d], {e: 1, f: 2}, 'g, h'", std::vector<std::string>{"f(a, b)", "[c, d]", "{e: 1, f: 2}", "'g, h'"}},
    {"OpenQuote", "'a, b", std::nullopt},
    {"OpenBracket", "[a, b", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringSplit, testing::ValuesIn(kSplitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptLoweringText, ReturnExpressionAndGroups)
{
  QString e;
  // Blanks around the statement and one closing semicolon are stripped. The keyword needs a word
  // end after it, so returnx is refused, and so is a return without an expression.
  EXPECT_TRUE(TryParseReturnExpression("return x", e));
  EXPECT_EQ(S(e), "x");
  EXPECT_TRUE(TryParseReturnExpression("  return x ;  ", e));
  EXPECT_EQ(S(e), "x");
  EXPECT_FALSE(TryParseReturnExpression("returnx;", e));
  EXPECT_FALSE(TryParseReturnExpression("return ", e));

  TFvRegex re(QStringLiteral("(a)(b)?(c)?"));
  TFvRegexMatch m;
  // The third group takes no part in this match, and -1 is no group at all; both read as empty
  // text, so callers need no check of their own.
  ASSERT_TRUE(re.Match(QStringView(u"ab"), &m));
  EXPECT_EQ(S(MatchGroupText(m, 2)), "b");
  EXPECT_EQ(S(MatchGroupText(m, 3)), "");
  EXPECT_EQ(S(MatchGroupText(m, -1)), "");

  // The sentinel is accepted here with QVL in capitals, whereas the object marker below has to
  // match in case.
  EXPECT_TRUE(IsScriptUnsupportedSentinel(u"__QVL_unsupported_local_rest_reference__"));
  EXPECT_TRUE(IsScriptObjectEntry(List({"#qvl-object-rest#"})));
  EXPECT_FALSE(IsScriptObjectEntry(List({"#QVL-object-rest#"})));
  EXPECT_TRUE(IsScriptPipelineEntry(List({"#qvl-static-pipeline#", "xs.map(x => x)"})));
  // The marker alone is not a pipeline; the text of the chain must follow as the second entry.
  EXPECT_FALSE(IsScriptPipelineEntry(List({"#qvl-static-pipeline#"})));
}

// ---- callbacks, parameter lists, static literals ----

TEST(ScriptLoweringCallbacks, ElementAndReducerForms)
{
  // A callback is reduced to its parameter names and one expression. The function form is accepted
  // when its block is a single return, while an arrow with a block is refused.
  TScriptElementCallback c;
  ASSERT_TRUE(ParseElementCallback("function (x, i) { return x > i; }", c));
  EXPECT_EQ(S(c.ElementName + "|" + c.IndexName + "|" + c.Body), "x|i|x > i");
  ASSERT_TRUE(ParseElementCallback(" (v, k) => v * k ", c));
  EXPECT_EQ(S(c.ElementName + "|" + c.IndexName + "|" + c.Body), "v|k|v * k");
  // Covers a named function, a block-bodied arrow, repeated names, no parameter, three parameters,
  // a pattern, a default and a rest parameter. The lowering pastes elements in place of one or two
  // plain names, so none of these fits.
  for (const char* refused : {"function f(x) { return x; }", "x => { return x; }", "(x, x) => x", "() => 1",
                              "(a, b, c) => a", "([a]) => a", "(x = 1) => x", "(...xs) => xs"})
    EXPECT_FALSE(ParseElementCallback(Q(refused), c)) << refused;

  TScriptReducerCallback r;
  // A reducer needs an accumulator and an element, with an optional index as third, and the names
  // must differ. A single parameter is refused, as x => x shows.
  ASSERT_TRUE(ParseReducerCallback("(a, x, i) => a + x * i", r));
  EXPECT_EQ(S(r.AccumulatorName + r.ElementName + r.IndexName + "|" + r.Body), "axi|a + x * i");
  ASSERT_TRUE(ParseReducerCallback("function (s, v) { return s + v; }", r));
  EXPECT_EQ(S(r.Body), "s + v");
  for (const char* refused : {"(a, a) => a", "(a, x, a) => a", "x => x", "(a, x) => { return a; }"})
    EXPECT_FALSE(ParseReducerCallback(Q(refused), r)) << refused;
}

TEST(ScriptLoweringCallbacks, HelperParameterLists)
{
  TScriptHelperParameters p;
  // Defaults runs parallel to Names with an empty text where there is none, hence ",1," for three
  // parameters. RestIndex counts from 0, so the rest parameter after event and a is 2.
  ASSERT_TRUE(ParseHelperParameterList("event, a = 1, ...rest", p));
  EXPECT_EQ(S(p.Names.join(",")), "event,a,rest");
  EXPECT_EQ(S(p.Defaults.join(",")), ",1,");
  EXPECT_EQ(p.RestIndex, 2);
  ASSERT_TRUE(ParseHelperParameterList("  ", p));
  EXPECT_TRUE(p.Names.isEmpty());
  // The rest parameter must be last, may not take the event's place and has no default. Patterns
  // are refused too, as they are to be expanded into plain parameters beforehand.
  for (const char* refused : {"...rest", "e, ...rest, a", "e, a, a", "e, a =", "e, ...r = 1", "e, [a]"})
    EXPECT_FALSE(ParseHelperParameterList(Q(refused), p)) << refused;
  // Signs, exponents, escaped quotes and outer blanks are fine in a literal. Names, operators,
  // template strings, NaN and hexadecimal numbers are not.
  for (const char* literal : {"'a'", "\"b\\\"c\"", "-1.5e3", ".5", "null", "undefined", " true "})
    EXPECT_TRUE(IsStaticLiteralText(Q(literal))) << literal;
  for (const char* other : {"`t`", "x", "1 + 1", "NaN", "'a", "0x10"}) EXPECT_FALSE(IsStaticLiteralText(Q(other))) << other;
}

// ---- array-method expression lowering ----

struct TArrayCase {
  const char* Name;
  const char* Text;
  const char* ListName;
  std::vector<const char*> Entries;
  const char* Expected;  // nullptr: the lowering fails
  // False stands for a script in which Object is a local name, so Object.keys can no longer be
  // read as the built-in and the lowering has to refuse.
  bool ObjectVisible = true;
};

class ScriptLoweringArrays : public testing::TestWithParam<TArrayCase> {};

TEST_P(ScriptLoweringArrays, Lowers)
{
  const TArrayCase& c = GetParam();
  TScriptEntryList entries;
  for (const char* e : c.Entries) entries.append(Q(e));
  QString out;
  const bool ok = LowerArrayMethodExpressions(Q(c.Text), Q(c.ListName), entries, c.ObjectVisible, out);
  if (!c.Expected) {
    EXPECT_FALSE(ok) << S(out);
    // The output must be empty after a refusal, so a caller cannot pick up half-lowered text.
    EXPECT_TRUE(out.isEmpty());
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(S(out), c.Expected);
}

// Written as a macro so the marker can stand in the row lists as a plain literal; keys and values
// follow it in turn.
#define OBJ "#qvl-object-rest#"

// Elements are known at lowering time, so calls unfold into operators. FindIndex over 1 and 5
// becomes (1 > 1) ? 0 : ((5 > 1) ? 1 : -1), which is 1. LastIndexOf tests from the end, and a fold
// nests the accumulator: Reduce gives (0 + 1) + 5. FilterLength over 1, 2, 3 adds 0 + 0 + 1 + 1 =
// 2. One use of the list that cannot be unfolded, such as items[i] or f(items), refuses the whole
// text, because the list itself no longer exists in the result.
const TArrayCase kArrayCases[] = {
    // predicates, searches and folds on the list itself
    {"Some", "arr.some(x => x > 1)", "arr", {"1", "5"}, "(((1) > 1)||((5) > 1))"},
    {"SomeEmpty", "arr.some(x => x > 1)", "arr", {}, "(false)"},
    {"EveryEmpty", "arr.every(x => x > 1)", "arr", {}, "(true)"},
    {"FindEmpty", "arr.find(x => x > 1)", "arr", {}, "undefined"},
    {"FindIndexEmpty", "arr.findIndex(x => x > 1)", "arr", {}, "-1"},
    {"FindIndex", "arr.findIndex(x => x > 1)", "arr", {"1", "5"}, "(((1) > 1)?0:(((5) > 1)?1:-1))"},
    {"FindFunction", "arr.find(function (x, i) { return x > i; })", "arr", {"1", "5"},
     "(((1) > 0)?(1):(((5) > 1)?(5):undefined))"},
    {"FindNamedFunction", "arr.find(function f(x) { return x; })", "arr", {"1"}, nullptr},
    {"IncludesVariable", "arr.includes(someVar)", "arr", {"1"}, nullptr},
    {"IncludesString", "arr.includes('a')", "arr", {"'a'", "b"}, "(false||((('a'))===('a'))||(((b))===('a')))"},
    {"IndexOfSignedExponent", "arr.indexOf(-1e2)", "arr", {"1", "2"}, "((((1))===(-1e2))?0:((((2))===(-1e2))?1:-1))"},
    {"LastIndexOfNull", "arr.lastIndexOf(null)", "arr", {"1", "2"}, "((((2))===(null))?1:((((1))===(null))?0:-1))"},
    {"ReduceWithoutInitial", "arr.reduce((a, x) => a + x)", "arr", {"1"}, nullptr},
    {"Reduce", "arr.reduce((a, x) => a + x, 0)", "arr", {"1", "5"}, "(((((0)) + ((1)))) + ((5)))"},
    {"ReduceRightIndex", "arr.reduceRight((a, x, i) => a + x * i, 0)", "arr", {"1", "5"},
     "(((((0)) + ((5)) * 1)) + ((1)) * 0)"},
    // pipelines over 1, 2, 3
    {"MapLength", "arr.map(x => x * 10).length", "arr", {"1", "2", "3"}, "3"},
    {"FilterLength", "arr.filter(x => x > 1).length", "arr", {"1", "2", "3"},
     "(0+((((1)) > 1)?1:0)+((((2)) > 1)?1:0)+((((3)) > 1)?1:0))"},
    {"MapIndex", "arr.map(x => x * 10)[1]", "arr", {"1", "2", "3"}, "(((2)) * 10)"},
    {"MapIndexBeyond", "arr.map(x => x * 10)[5]", "arr", {"1", "2", "3"}, "undefined"},
    {"MapAtLast", "arr.map(x => x * 10).at(-1)", "arr", {"1", "2", "3"}, "(((3)) * 10)"},
    {"ThreeTransforms", "arr.map(x => x).map(x => x).map(x => x).length", "arr", {"1"}, nullptr},
    {"SliceWithoutTransform", "arr.slice(1).length", "arr", {"1"}, nullptr},
    {"JoinVariable", "arr.map(x => x).join(sep)", "arr", {"1"}, nullptr},
    {"MapJoinDash", "arr.map(x => x).join(\"-\")", "arr", {"1", "2"},
     "(\"\"+(((((1)))===null||(((1)))===undefined)?\"\":(((1))))+(\"-\")+(((((2)))===null||(((2)))===undefined)?\"\":(((2)))))"},
    // direct references
    {"EmptyLength", "items.length", "items", {}, "0"},
    {"EmptyIndex", "items[0] + items.at(0)", "items", {}, "undefined + undefined"},
    {"EmptyJoin", "items.join()", "items", {}, "(\"\")"},
    {"AtNegative", "items.at(-1)", "items", {"10", "20", "30"}, "(30)"},
    {"AtBeyond", "items.at(-4)", "items", {"10", "20", "30"}, "undefined"},
    {"IndexBlanks", "items [ 1 ]", "items", {"10", "20", "30"}, "(20)"},
    {"IndexLeadingZero", "items[01]", "items", {"10", "20", "30"}, "(20)"},
    {"IndexHuge", "items[99999999999]", "items", {"10"}, "undefined"},
    {"JoinDash", "items.join('-')", "items", {"10", "20", "30"}, "(\"\"+(10)+('-')+(20)+('-')+(30))"},
    {"JoinDefault", "items.join()", "items", {"10", "20", "30"}, "(\"\"+(10)+(\",\")+(20)+(\",\")+(30))"},
    {"LengthBlanks", "items . length", "items", {"1", "2", "3"}, "3"},
    {"IndexVariable", "items[i]", "items", {"1"}, nullptr},
    {"IndexNegative", "items[-1]", "items", {"1"}, nullptr},
    {"ForEach", "items.forEach(f)", "items", {"1"}, nullptr},
    {"JoinSeparatorVariable", "items.join(sep)", "items", {"1"}, nullptr},
    {"PassedOn", "f(items)", "items", {"1"}, nullptr},
    {"Assigned", "items = []", "items", {"1"}, nullptr},
    {"Bare", "items;", "items", {"1"}, nullptr},
    {"QuotedAndComments", "'items.length' + `items` // items\n/* items */ + myitems.length + items2.length", "items", {"1"},
     "'items.length' + `items` // items\n/* items */ + myitems.length + items2.length"},
    // object entries
    {"RestProperty", "rest.b", "rest", {OBJ, "a", "1", "b", "x + 1"}, "(x + 1)"},
    {"RestQuotedKeys", "rest[\"a\"] + rest['a']", "rest", {OBJ, "a", "1", "b", "x + 1"}, "(1) + (1)"},
    {"RestMissing", "rest.c + rest.length", "rest", {OBJ, "a", "1"}, "undefined + undefined"},
    {"RestHasOwn", "rest.hasOwnProperty(\"a\") + rest.hasOwnProperty('c')", "rest", {OBJ, "a", "1"}, "true + false"},
    {"RestDashedKey", "rest[\"a-b\"]", "rest", {OBJ, "a", "1"}, nullptr},
    {"RestVariableKey", "rest[key]", "rest", {OBJ, "a", "1"}, nullptr},
    {"RestOwnsHasOwn", "rest.hasOwnProperty('a')", "rest", {OBJ, "hasOwnProperty", "1"}, nullptr},
    {"RestHasOwnNoCall", "rest.hasOwnProperty", "rest", {OBJ, "a", "1"}, nullptr},
    {"RestHasOwnVariable", "rest.hasOwnProperty(k)", "rest", {OBJ, "a", "1"}, nullptr},
    {"RestHasOwnTwoArgs", "rest.hasOwnProperty(\"a\", 1)", "rest", {OBJ, "a", "1"}, nullptr},
    {"RestCall", "rest.b(1)", "rest", {OBJ, "b", "x + 1"}, "(x + 1)(1)"},
    {"ObjectShadowed", "Object.keys(rest).length", "rest", {OBJ, "a", "1"}, nullptr, false},
    // Object.keys / Object.values
    {"KeysLength", "Object.keys(obj).length", "obj", {OBJ, "a", "1", "b", "2", "c", "3"}, "3"},
    {"KeysAtLast", "Object.keys(obj).at(-1)", "obj", {OBJ, "a", "1", "b", "2", "c", "3"}, "\"c\""},
    {"ValuesBeyond", "Object.values(obj)[7]", "obj", {OBJ, "a", "1"}, "undefined"},
    {"KeysIncludes", "Object.keys(obj).includes('b') + Object.keys(obj).includes(\"z\")", "obj", {OBJ, "a", "1", "b", "2"},
     "true + false"},
    {"KeysIndexOf", "Object.keys(obj).lastIndexOf('b')", "obj", {OBJ, "a", "1", "b", "2"}, "1"},
    {"KeysJoin", "Object.keys(obj).join()", "obj", {OBJ, "a", "1", "b", "2"}, "(\"\"+\"a\"+(\",\")+\"b\")"},
    {"ValuesJoin", "Object.values(obj).join('/')", "obj", {OBJ, "a", "x"},
     "(\"\"+(((x)===null||(x)===undefined)?\"\":(x)))"},
    {"ValuesIncludes", "Object.values(obj).includes(2)", "obj", {OBJ, "a", "1", "b", "2"}, "(((1)===(2))||((2)===(2)))"},
    {"ValuesIndexOf", "Object.values(obj).indexOf(2)", "obj", {OBJ, "a", "1", "b", "2"}, "((1)===(2)?0:((2)===(2)?1:-1))"},
    {"ValuesSome", "Object.values(obj).some(v => v > 1)", "obj", {OBJ, "a", "1"}, "((((1)) > 1))"},
    {"KeysFind", "Object.keys(obj).find(k => k === 'a')", "obj", {OBJ, "a", "1"}, "(((\"a\") === 'a')?\"a\":undefined)"},
    {"KeysOfElementList", "Object.keys(arr).length", "arr", {"1"}, nullptr},
    // Not a predicate lowering: the property read of a missing key, as for any object entry.
    {"SomeOnObject", "obj.some(x => x)", "obj", {OBJ, "a", "1"}, "undefined(x => x)"},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringArrays, testing::ValuesIn(kArrayCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// filter(x => x > 1).slice(-1).length over 1 and 2, assembled from the Part's pieces: each
// element keeps its filter condition and gains the negative-start condition for k = 1.
TEST(ScriptLoweringArrays, FilterThenNegativeSlice)
{
  const QString c0 = "((1)) > 1", c1 = "((2)) > 1";
  // Text that counts how many elements before i pass the conditions in C. For i = 0 it is "(0)",
  // and for i = 2 it covers both elements.
  auto kc = [](const QStringList& C, int i) {
    QString s = "(0";
    for (int j = 0; j < i; ++j) s += "+((" + C[j] + ")?1:0)";
    return s + ")";
  };
  const QStringList f{c0, c1};
  // The number of elements the filter keeps, needed because a negative start counts from the end
  // of the filtered list, not of the source list.
  const QString tt = kc(f, 2);
  QStringList sliced;
  for (int i = 0; i < 2; ++i) {
    // Holds when at most one element is kept, or when the kept elements before i plus 1 reach the
    // total. If both pass, the total is 2: element 0 gives 1 >= 2, false, and element 1 gives 2 >=
    // 2, true, so the last one remains.
    const QString d = "((((" + tt + ")<=1)||((" + kc(f, i) + ")+1>=(" + tt + "))))";
    sliced.append("((" + f[i] + ")&&(" + d + "))");
  }
  QString out;
  ASSERT_TRUE(LowerArrayMethodExpressions("arr.filter(x => x > 1).slice(-1).length", "arr", List({"1", "2"}), true, out));
  // The length is the same count taken over the combined conditions. For 1 and 2 the filter keeps
  // just the 2, and the result is 1.
  EXPECT_EQ(S(out), S(kc(sliced, 2)));
}

TEST(ScriptLoweringArrays, LimitsRefuseOversizedLowerings)
{
  // The element count alone refuses this call, although the callback-free search would be simple
  // to write out.
  TScriptEntryList many;
  for (int i = 0; i < 65537; ++i) many.append(QStringLiteral("1"));
  QString out;
  EXPECT_FALSE(LowerArrayMethodExpressions("xs.includes(1)", "xs", many, true, out));
  // 200 entries are few enough to hold but too many for the two calls below, whose lowered text
  // outgrows its limit. The 20-entry call shows that the same filter is accepted at a smaller
  // size.
  TScriptEntryList some;
  for (int i = 0; i < 200; ++i) some.append(QStringLiteral("%1").arg(i));
  // The accumulator is used twice, so the fold doubles each step.
  EXPECT_FALSE(LowerArrayMethodExpressions("xs.reduce((a, x) => a + a, 0)", "xs", some, true, out));
  EXPECT_FALSE(LowerArrayMethodExpressions("xs.filter(x => x).join()", "xs", some, true, out));
  EXPECT_TRUE(LowerArrayMethodExpressions("xs.filter(x => x).length", "xs", some.mid(0, 20), true, out));
  // An empty list name is refused, since there would be nothing to look for in the text.
  EXPECT_FALSE(LowerArrayMethodExpressions("xs.length", "", some, true, out));
}

// ---- local declarations and assignments ----

QString Dump(const TScriptLocalTables& T)
{
  QStringList parts;
  // Walks Mutable because it has an entry for each local, whichever of the other two tables holds
  // the value. The rows rely on its order being that of the declarations.
  for (const auto& [name, mut] : T.Mutable.Entries()) {
    if (const QString* v = T.Scalars.Find(name)) parts.append(name + u'=' + *v);
    else if (const TScriptEntryList* l = T.Arrays.Find(name)) parts.append(name + u'[' + l->join(u'|') + u']');
    else parts.append(name + u'?');
  }
  return parts.join(QStringLiteral("; "));
}

struct TDeclarationCase {
  const char* Name;
  // These run with var allowed and must succeed, so a refusal in a row can come from its own
  // statement alone.
  std::vector<const char*> Before;  // declarations lowered first
  const char* Statement;
  const char* Expected;  // the whole tables after the statement; nullptr: refused
  // Loop and branch rules aside, the caller decides whether var is accepted; the VarRefused row
  // turns it off and expects a refusal.
  bool AllowVar = true;
};

class ScriptLoweringDeclarations : public testing::TestWithParam<TDeclarationCase> {};

TEST_P(ScriptLoweringDeclarations, Lowers)
{
  const TDeclarationCase& c = GetParam();
  TScriptLocalTables t;
  int count = 0;
  for (const char* b : c.Before) ASSERT_TRUE(LowerLocalDeclaration(Q(b), "ev", true, t, count)) << b;
  // Taken before the statement so that a refusal can be shown to leave no trace.
  // RepeatedAcrossDeclarators needs this: a and b are fine by themselves, and the second a must
  // undo both.
  const QString before = Dump(t);
  const bool ok = LowerLocalDeclaration(Q(c.Statement), "ev", c.AllowVar, t, count);
  if (!c.Expected) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(S(Dump(t)), S(before)) << "tables must be as before";
    return;
  }
  ASSERT_TRUE(ok);
  // One statement may declare several names, so the count is tested for at least one and not for
  // an exact number.
  EXPECT_GE(count, 1);
  EXPECT_EQ(S(Dump(t)), c.Expected);
}

// The list is const on purpose. A let with an array literal is stored as a scalar text, as
// AliasOfLet shows, and could not be unfolded element by element.
#define ITEMS "const items = [10, 20, 30];"
// Stored as the chain's text and not as computed elements, so later uses unfold it from items.
#define PIPE "const doubled = items.map(x => x * 2);"

// RestOfPipeline shows both storage forms: first becomes the unfolded ((10)) * 2, while others
// stays a chain, doubled.slice(1). SliceTwice cuts 1 to 5 down to 2, 3, 4 and then to 3, 4. A
// default over an empty literal is settled at once, but over an element it becomes a test against
// undefined at run time. A repeated key keeps its first place and takes the last value, as in
// JavaScript. Reserved refuses EV because the event is named ev and case is ignored.
const TDeclarationCase kDeclarationCases[] = {
    {"ArrayHoles", {}, "const [a, , b] = [1, 2, 3];", "a=1; b=3"},
    {"ArrayDefaultOnEmpty", {}, "const [x = 5] = [];", "x=5"},
    {"RestOfList", {ITEMS}, "const [first, ...others] = items;", "items[10|20|30]; first=(10); others[20|30]"},
    {"RestOfPipeline", {ITEMS, PIPE}, "const [first, ...others] = doubled;",
     "items[10|20|30]; doubled[#qvl-static-pipeline#|items.map(x => x * 2)]; first=(((10)) * 2); "
     "others[#qvl-static-pipeline#|doubled.slice(1)]"},
    {"RestOfEmptyLiteral", {}, "const [...r] = [];", "r[]"},
    {"DefaultFromList", {ITEMS}, "const [a = 0] = items;", "items[10|20|30]; a=((((10))===undefined)?(0):((10)))"},
    {"ObjectPattern", {}, "const {a, b: c = 2, ...r} = {a: 1, x: 3};", "a=1; c=2; r[#qvl-object-rest#|x|3]"},
    {"ObjectPatternEmptySource", {}, "const {a = 1} = {};", "a=1"},
    {"ObjectProto", {}, "const o = {__proto__: p};", nullptr},
    {"ObjectEmpty", {}, "const o = {};", "o[#qvl-object-rest#]"},
    {"ObjectRepeatedKey", {}, "const o = {a: 1, b: 2, a: 3};", "o[#qvl-object-rest#|a|3|b|2]"},
    {"ConstConditionalLiteral", {}, "const x = c ? [1] : [2];", nullptr},
    {"LetConditionalLiteral", {}, "let x = c ? [1] : [2];", "x=c ? [1] : [2]"},
    {"ConstWithoutInitialiser", {}, "const x;", nullptr},
    {"LetWithoutInitialiser", {}, "let x;", "x=undefined"},
    {"VarRefused", {}, "var v = 1;", nullptr, false},
    {"VarAllowed", {}, "var v = 1, w;", "v=1; w=undefined"},
    {"RepeatedInPattern", {}, "const [a, a] = [1, 2];", nullptr},
    {"RepeatedAcrossDeclarators", {}, "let a = 1, b = 2, a = 3;", nullptr},
    {"Reserved", {}, "const EV = 1;", nullptr},
    {"Concat", {ITEMS}, "const more = items.concat([40], 50).concat(items);",
     "items[10|20|30]; more[10|20|30|40|50|10|20|30]"},
    {"ConcatThreeCalls", {ITEMS}, "const more = items.concat(1).concat(2).concat(3);", nullptr},
    {"Spread", {ITEMS}, "const all = [0, ...items];", "items[10|20|30]; all[0|10|20|30]"},
    {"SliceNegative", {"const xs = [1, 2, 3, 4, 5];"}, "const ys = xs.slice(-2);", "xs[1|2|3|4|5]; ys[4|5]"},
    {"SliceTwice", {"const xs = [1, 2, 3, 4, 5];"}, "const ys = xs.slice(1, -1).slice(1);", "xs[1|2|3|4|5]; ys[3|4]"},
    {"SliceThreeCalls", {"const xs = [1, 2, 3, 4, 5];"}, "const ys = xs.slice(1).slice(1).slice(1);", nullptr},
    {"Alias", {ITEMS}, "const same = items;", "items[10|20|30]; same[10|20|30]"},
    {"AliasOfLet", {"let xs = [1];"}, "const ys = xs;", "xs=[1]; ys=([1])"},
    {"PlainUsesList", {ITEMS}, "const n = items.length + items[2];", "items[10|20|30]; n=3 + (30)"},
    {"PlainUnlowerableUse", {ITEMS}, "const y = items[i];", nullptr},
    {"ScalarPasted", {"let a = 1;"}, "const b = a + 1;", "a=1; b=(1) + 1"},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringDeclarations, testing::ValuesIn(kDeclarationCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptLoweringDeclarations, EntryLimit)
{
  // The literal is left open so that one text can be closed after 256 entries or carry on to a
  // 257th.
  QString lit = QStringLiteral("const xs = [");
  for (int i = 0; i < 256; ++i) lit += (i ? QStringLiteral(",") : QString()) + QString::number(i);
  TScriptLocalTables t;
  int count = 0;
  ASSERT_TRUE(LowerLocalDeclaration(lit + QStringLiteral("];"), "e", false, t, count));
  // 257 entries are refused. The list also gets a new name, so that xs being declared already
  // plays no part.
  EXPECT_FALSE(LowerLocalDeclaration(lit + QStringLiteral(",256];").replace("xs", "ys"), "e", false, t, count));
  EXPECT_FALSE(LowerLocalDeclaration(QStringLiteral("const zs = [0, ...xs];"), "e", false, t, count));
  // The limit applies after spreading: 256 entries copied from xs are accepted, while the line
  // above adds one in front and is refused.
  EXPECT_TRUE(LowerLocalDeclaration(QStringLiteral("const zs = [...xs];"), "e", false, t, count));
}

TEST(ScriptLoweringDeclarations, SubstitutionGivesUpWithTheSentinel)
{
  TScriptLocalTables t;
  // A local must be entered in its value table and in Mutable; the test fills both by hand instead
  // of lowering a declaration.
  t.Arrays.Set("xs", List({"1", "2"}));
  t.Mutable.Set("xs", false);
  EXPECT_EQ(S(SubstituteLocalBindings("xs.length + xs.at(-1)", t)), "2 + (2)");
  // This function has no bool to report failure. The sentinel replaces the whole text, so a caller
  // has to test for it before using the result.
  EXPECT_TRUE(IsScriptUnsupportedSentinel(SubstituteLocalBindings("xs.forEach(f)", t)));
  // A pipeline that names itself never settles: given up after the last allowed pass.
  t.Arrays.Set("ys", List({"#qvl-static-pipeline#", "ys.map(x => x)"}));
  t.Mutable.Set("ys", false);
  EXPECT_TRUE(IsScriptUnsupportedSentinel(SubstituteLocalBindings("ys.length", t)));
  // Object is a local here, so Object.keys is no longer the built-in.
  TScriptLocalTables o;
  o.Arrays.Set("r", List({"#qvl-object-rest#", "a", "1"}));
  o.Scalars.Set("Object", "2");
  EXPECT_TRUE(IsScriptUnsupportedSentinel(SubstituteLocalBindings("Object.keys(r).length", o)));
  o.Scalars.Remove("Object");
  EXPECT_EQ(S(SubstituteLocalBindings("Object.keys(r).length", o)), "1");
}

struct TAssignmentCase {
  const char* Name;
  const char* Declaration;
  const char* Statement;
  // Written as the target name and its new value; the value has the old one already pasted in.
  const char* Expected;  // name=value; nullptr: refused
};

class ScriptLoweringAssignments : public testing::TestWithParam<TAssignmentCase> {};

TEST_P(ScriptLoweringAssignments, Lowers)
{
  TScriptLocalTables t;
  int count = 0;
  ASSERT_TRUE(LowerLocalDeclaration(Q(GetParam().Declaration), "e", true, t, count));
  QString name, value;
  const bool ok = LowerLocalAssignment(Q(GetParam().Statement), t, name, value);
  // The declaration above must succeed in all rows, also where the assignment is meant to be
  // refused.
  ASSERT_EQ(ok, GetParam().Expected != nullptr);
  if (ok) {
    EXPECT_EQ(S(name + u'=' + value), GetParam().Expected);
  }
}

// The old value is pasted in brackets, so x += 2 on 1 gives (1)+(2). Increments add a unary plus,
// because ++ converts to a number: with '1' stored, +('1')+1 is 2, whereas '1'+1 would be the text
// 11. Constants, arrays and undeclared names cannot be assigned.
const TAssignmentCase kAssignmentCases[] = {
    {"Compound", "let x = 1;", "x += 2;", "x=(1)+(2)"},
    {"Postfix", "let x = 1;", "x++;", "x=(+(1))+1"},
    {"Prefix", "let x = 1;", "--x;", "x=(+(1))-1"},
    {"Plain", "var x = 1;", "x = x * 3;", "x=(1) * 3"},
    {"ConstCompound", "const x = 1;", "x += 2;", nullptr},
    {"ConstIncrement", "const x = 1;", "x++;", nullptr},
    {"ArrayBinding", "const xs = [1];", "xs = 2;", nullptr},
    {"Undeclared", "let x = 1;", "y = 2;", nullptr},
    {"EmptyRight", "let x = 1;", "x = ;", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringAssignments, testing::ValuesIn(kAssignmentCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- helper bodies ----

struct TBodyCase {
  const char* Name;
  const char* Body;
  const char* Expected;  // nullptr: refused
};

class ScriptLoweringHelperBodies : public testing::TestWithParam<TBodyCase> {};

// The event name is passed as ev, and a local of that name is refused in any case, as
// ReservedLocal shows with Ev.
TEST_P(ScriptLoweringHelperBodies, Folds)
{
  QString out;
  const bool ok = LowerHelperBodyToExpression(Q(GetParam().Body), "ev", out);
  ASSERT_EQ(ok, GetParam().Expected != nullptr) << S(out);
  if (ok) {
    EXPECT_EQ(S(out), GetParam().Expected);
  }
}

// A body folds when each path ends in a value that fits one expression. A branch that assigns
// turns the local into a conditional: AssignedInBothBranches gives a ? 0 + 1 : 5. A local declared
// inside a branch ends with it, so the k after BranchLocalVanishes is an outer name and stays as
// written. Loops, else-if chains, empty branches and text after the final return are refused. A
// missing last semicolon is accepted when the return is the whole body, but not after another
// statement.
const TBodyCase kBodyCases[] = {
    {"Return", "return a + b;", "a + b"},
    {"ReturnWithoutSemicolon", "return a + b", "a + b"},
    {"Local", "const t = x * 2; return t + 1;", "(x * 2) + 1"},
    {"IfReturn", "if (a) return 1; return 2;", "((a)?(1):(2))"},
    {"IfElseReturn", "if (a) { return 1; } else { return 2; }", "((a)?(1):(2))"},
    {"AssignedInBranch", "let s = 'x'; if (a) { s = 'y'; } return s;", "(((a)?('y'):('x')))"},
    {"AssignedInBothBranches", "let s = 0; if (a) s += 1; else { s = 5; } return s;", "(((a)?((0)+(1)):(5)))"},
    {"ElseIf", "if (a) return 1; else if (b) return 2; else return 3;", nullptr},
    {"TextAfterReturn", "const a = 1; return a; const b = 2;", nullptr},
    {"NeverReturns", "const a = 1;", nullptr},
    {"LastWithoutSemicolon", "const a = 1; return a", nullptr},
    {"EmptyBranch", "if (a) { } return 0;", nullptr},
    {"VarInBranch", "if (a) { var v = 1; } return 0;", nullptr},
    {"Var", "var v = 1; return v;", "(1)"},
    {"ReservedLocal", "const Ev = 1; return Ev;", nullptr},
    {"BranchLocalVanishes", "if (a) { const k = 1; } return k;", "k"},
    {"ArrayLocal", "const xs = [1, 2, 3]; return xs.filter(x => x > 1).length;",
     "(0+((((1)) > 1)?1:0)+((((2)) > 1)?1:0)+((((3)) > 1)?1:0))"},
    {"LoopRefused", "for (let i = 0; i < 3; i++) { return i; }", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringHelperBodies, testing::ValuesIn(kBodyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- destructuring parameters ----

struct TPatternCase {
  const char* Name;
  const char* Parameters;
  // The arguments after the event, with their leading comma; this is the form
  // CollectHelperCallSites reports.
  const char* Tail;
  const char* Expected;  // "parameters / tail"; nullptr: fails
};

class ScriptLoweringParameterPatterns : public testing::TestWithParam<TPatternCase> {};

TEST_P(ScriptLoweringParameterPatterns, Expands)
{
  QString p1, t1, p2, t2;
  // Order matters: the object stage works on what the array stage wrote, and it does not run when
  // that stage refuses.
  const bool ok = ExpandArrayParameterPatterns(Q(GetParam().Parameters), Q(GetParam().Tail), p1, t1) &&
                  ExpandObjectParameterPatterns(p1, t1, p2, t2);
  ASSERT_EQ(ok, GetParam().Expected != nullptr) << S(p2 + " / " + t2);
  if (ok) {
    EXPECT_EQ(S(p2 + " / " + t2), GetParam().Expected);
  }
}

// Parameters and arguments are flattened together, so both sides must keep the same count. A hole
// gets a generated name whose numbers count from 0: __qvl_array_hole_1_1 is element 1 of parameter
// 1. For a missing key with a default, undefined is passed so that the default applies. Too few
// values, an unused key or an argument that is no literal is refused. So is an argument after an
// array rest, because it would join the rest values.
const TPatternCase kPatternCases[] = {
    {"ArrayHole", "e, [a, , b = 5]", ", [1, 2, 3]", "e,a,__qvl_array_hole_1_1,b = 5 / ,1,2,3"},
    {"ArrayTooFewValues", "e, [a, , b = 5]", ", [1, 2]", nullptr},
    {"ArrayRest", "e, [first, ...others]", ", [1, 2, 3]", "e,first,...others / ,1,2,3"},
    {"ArrayRestEmpty", "e, [first, ...others]", ", [1]", "e,first,...others / ,1"},
    {"ArrayRestExtraArgument", "e, [first, ...others]", ", [1, 2], 9", nullptr},
    {"ArrayRestAlone", "e, [...others]", ", [1, 2]", nullptr},
    {"ObjectDefault", "e, {x, y: z = 3}", ", {x: 1}", "e,x,z=3 / ,1,undefined"},
    {"ObjectLeftover", "e, {x, y: z = 3}", ", {x: 1, w: 2}", nullptr},
    {"ObjectMissing", "e, {x, y: z = 3}", ", {y: 2}", nullptr},
    {"ObjectShorthand", "e, {x}", ", {x}", "e,x / ,x"},
    {"ObjectNestedArray", "e, {pos: [a, , c]}", ", {pos: [1, 2, 3]}", "e,a,__qvl_object_array_hole_1_0_1,c / ,1,2,3"},
    {"PatternAsEvent", "[a], b", ", 1", nullptr},
    {"VariableArgument", "e, [a]", ", items", nullptr},
    {"NestedArrays", "e, [x, [y, z]]", ", [1, [2, 3]]", "e,x,y,z / ,1,2,3"},
    {"NestedArraysShort", "e, [x, [y, z]]", ", [1, [2]]", nullptr},
    {"ObjectInArray", "e, [{a, b: [, q]}]", ", [{a: 1, b: [2, 3]}]", "e,a,__qvl_array_object_array_hole_1_0_1_0,q / ,1,2,3"},
    {"ObjectInObject", "e, {o: {p: [u, ]}}", ", {o: {p: [1, 2]}}", "e,u,__qvl_object_object_array_hole_1_0_0_1 / ,1,2"},
    {"MixedWithPlain", "e, a, {b}, c = 1", ", 1, {b: 2}, 3, 4", "e,a,b,c = 1 / ,1,2,3,4"},
    {"NoPatterns", "e, a, b", ", 1, 2, 3", "e, a, b / , 1, 2, 3"},
    {"ObjectRestRefused", "e, {a, ...others}", ", {a: 1, b: 2}", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringParameterPatterns, testing::ValuesIn(kPatternCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- helper-call inlining ----

TSimpleEventCallbackDefinition Helper(const char* AParameters, const char* ABody, const char* AIdentity,
                                      bool AImplicitReturn = false)
{
  // Builds the record that ReadHelper's counterpart in a script would yield, but from ready parts.
  // The body is taken as given, so an implicit-return body has to bring its own semicolon.
  TSimpleEventCallbackDefinition d;
  d.ParameterText = Q(AParameters);
  d.BodyText = Q(ABody);
  d.Identity = Q(AIdentity);
  d.DirectlyCallable = true;
  d.ImplicitReturn = AImplicitReturn;
  const QString p = d.ParameterText.trimmed();
  // Takes the leading identifier as the event name. For mark the parameter text is empty, so the
  // name is empty too and the calls may pass nothing but the event.
  qsizetype e = 0;
  while (e < p.size() && (p[e].isLetterOrNumber() || p[e] == u'_' || p[e] == u'$')) ++e;
  d.EventObjectName = p.left(e);
  return d;
}

TSimpleEventCallbackDefinitions Definitions()
{
  // Keys are lower-case and each identity is distinct. The identity is what marks a helper as
  // already entered, so sharing one between two helpers would block one inside the other.
  TSimpleEventCallbackDefinitions defs;
  defs.insert("show", Helper("e, msg", "e.target.textContent = msg;", "function:1:10"));
  defs.insert("total", Helper("e, a, b = 10", "return a + b;", "function:2:60"));
  defs.insert("double", Helper("e, v", "v * 2;", "arrow:3:90", true));
  defs.insert("count", Helper("e, ...items", "return items.length;", "function:4:120"));
  defs.insert("pair", Helper("e, a, b", "return a - b;", "function:5:150"));
  // Calls itself, to show that a helper is entered once and its inner call then stays in the text.
  defs.insert("self", Helper("e", "return self(e) + 1;", "function:6:180"));
  // Returns from inside a loop, which cannot be folded into an expression.
  defs.insert("loop", Helper("e", "for (let i = 0; i < 3; i++) { return i; }", "function:7:210"));
  defs.insert("mark", Helper("", "document.title = 'x';", "function:8:240"));
  defs.insert("ratio", Helper("e, x", "return 10 / x;", "function:9:270"));
  // The parameters carry the caller's names in the other order, so binding them one after the
  // other would mix them up.
  defs.insert("swap", Helper("e, x, y", "return x - y;", "function:10:300"));
  defs.insert("span", Helper("e, a, b = a + 1", "return a * b;", "function:11:330"));
  // Nine helpers in a row, each calling the next, make the chain one longer than the inlining
  // depth of eight.
  for (int i = 1; i <= 9; ++i)
    defs.insert(QStringLiteral("h%1").arg(i),
                Helper("e", i < 9 ? QStringLiteral("return h%1(e) + 1;").arg(i + 1).toUtf8().constData() : "return 0;",
                       QStringLiteral("chain:%1").arg(i).toUtf8().constData()));
  return defs;
}

struct TInlineCase {
  const char* Name;
  const char* Body;
  const char* Expected;
  const char* EventName = "e";
};

class ScriptLoweringInline : public testing::TestWithParam<TInlineCase> {};

TEST_P(ScriptLoweringInline, Inlines)
{
  const auto defs = Definitions();
  // Definitions are passed whole in each row, so a row can reach a helper through another one's
  // body.
  EXPECT_EQ(S(InlineHelperCallbacks(Q(GetParam().Body), Q(GetParam().EventName), "|listener:0|", 0, defs)),
            GetParam().Expected);
}

// Arguments are pasted in brackets, which keeps ratio(e, x / y) at 10 / (x / y). SwappedNames
// gives (y) - (x), whereas binding x first and y next would turn both into the same name. A
// statement body keeps its semicolon and the caller's stays too, hence the double one. A call that
// does not fit is left as written: the first argument must be the event, the count must match, and
// a method of the same name is not the helper. A body that returns but cannot be folded becomes
// the invalid-return statement instead.
const TInlineCase kInlineCases[] = {
    {"Statements", "show(event, 'Hi');", "event.target.textContent = ('Hi');;", "event"},
    {"FoldedWithDefault", "x = total(e, 2);", "x = ((2) + (10));"},
    {"UndefinedTakesDefault", "x = total(e, 2, undefined);", "x = ((2) + (10));"},
    {"TooManyArguments", "total(e, 1, 2, 3);", "total(e, 1, 2, 3);"},
    {"MissingArgument", "total(e);", "total(e);"},
    {"NotTheEvent", "total(1, 2);", "total(1, 2);"},
    {"Method", "util.total(e, 2);", "util.total(e, 2);"},
    {"InStringAndComment", "'total(e, 2)'; // total(e, 2)\n", "'total(e, 2)'; // total(e, 2)\n"},
    {"EventNameIgnoresCase", "total(E, 1, 2);", "((1) + (2));"},
    {"ImplicitReturn", "y = double(e, 4);", "y = ((4) * 2);"},
    {"SelfOnce", "z = self(e);", "z = (self(e) + 1);"},
    {"LoopReturn", "loop(e);", "const __qvl_invalid_helper_return;;"},
    {"RestCount", "n = count(event, 1, 2, 3) + count(event);", "n = (3) + (0);", "event"},
    {"EmptyArgumentFailsProbe", "pair(e, , 1);", "pair(e, , 1);"},
    {"ZeroDivisorFailsProbe", "ratio(e, x / (y - 2));", "ratio(e, x / (y - 2));"},
    {"DivisionPassesProbe", "ratio(e, x / y);", "(10 / (x / y));"},
    {"NoParametersTakesNoArguments", "mark(e); mark(e, 1);", "document.title = 'x';; mark(e, 1);"},
    {"ChainStopsAtDepthEight", "v = h1(e);", "v = ((((((((h9(e) + 1) + 1) + 1) + 1) + 1) + 1) + 1) + 1);"},
    {"ArgumentsInlined", "v = total(e, double(e, 1), 3);", "v = ((((1) * 2)) + (3));"},
    // The helper is in the chain while its own arguments are inlined, so the inner call stays
    // and fails the probe: the whole call stays.
    {"ArgumentSameHelper", "v = total(e, total(e, 1, 2), 3);", "v = total(e, total(e, 1, 2), 3);"},
    {"Blank", "  ", "  "},
    // Parameters are bound at once: the caller's y and x keep their meaning.
    {"SwappedNames", "v = swap(e, y, x);", "v = ((y) - (x));"},
    {"DefaultFromEarlierParameter", "v = span(e, 4);", "v = ((4) * ((4) + 1));"},
};
INSTANTIATE_TEST_SUITE_P(Lowering, ScriptLoweringInline, testing::ValuesIn(kInlineCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptLoweringInline, CallSitesAndDepth)
{
  const auto defs = Definitions();
  QList<TSimpleEventHelperCallSite> sites;
  // x.total is a method call and is not collected, so two sites remain of the three.
  CollectHelperCallSites("a = total(ev, 1,  2) + x.total(ev) + total(ev);", "ev", defs, sites);
  ASSERT_EQ(sites.size(), 2);
  // The tail is normalised: blanks around the arguments go and the leading comma stays.
  EXPECT_EQ(S(sites[0].ArgumentTail), ",1,2");
  // Positions are 1-based, so the call after the four characters "a = " starts at 5. The length of
  // 16 runs through the closing bracket and counts the blanks as written.
  EXPECT_EQ(sites[0].StartPosition, 5);
  EXPECT_EQ(sites[0].Length, 16);
  EXPECT_EQ(S(sites[1].EventArgument), "ev");
  EXPECT_EQ(S(sites[1].ArgumentTail), "");
  // At depth 8 the text comes back unchanged; this is where the chain of h helpers stops.
  EXPECT_EQ(S(InlineHelperCallbacks("total(e, 1, 2)", "e", "|l|", 8, defs)), "total(e, 1, 2)");
  QStringList args;
  // A blank tail means no arguments. Any other tail must begin with a comma and may not hold an
  // empty argument, so "1, 2" and "," are both refused.
  EXPECT_TRUE(SplitHelperArgumentTail(" ", args));
  EXPECT_TRUE(args.isEmpty());
  EXPECT_FALSE(SplitHelperArgumentTail("1, 2", args));
  EXPECT_FALSE(SplitHelperArgumentTail(",", args));
}

}  // namespace

namespace {

// Hostile texts end with an answer, within the lowering's budgets.
TEST(ScriptLoweringHostile, NestedAndOversizedTextsEnd)
{
  // Few elements on purpose: the size in these calls comes from the nesting of the text and not
  // from the list.
  const TScriptEntryList xs = List({"1", "2", "3"});
  QString out;
  const QString nested = QString("xs.some(x => ").repeated(3000) + "x" + QString(")").repeated(3000);
  // Either answer is accepted here, as long as the call ends; a refusal must again leave the
  // output empty.
  EXPECT_TRUE(LowerArrayMethodExpressions(nested, "xs", xs, true, out) || out.isEmpty());
  const QString parens = QString("(").repeated(40000) + "xs.length" + QString(")").repeated(40000);
  EXPECT_FALSE(LowerArrayMethodExpressions(parens, "xs", xs, true, out)) << "a text past the lowered-text limit";
  const QString calls = QString("xs.map(x => x).filter(").repeated(2000);
  // The brackets are never closed, so no call in the text is complete, however often the pattern
  // repeats.
  EXPECT_FALSE(LowerArrayMethodExpressions(calls, "xs", xs, true, out));
  QString body;
  // 5000 branches are opened and none is closed; the fold has to refuse without running out of
  // stack.
  EXPECT_FALSE(LowerHelperBodyToExpression(QString("if (a) { ").repeated(5000), "e", body));
  // Every statement doubles the value: refused at the lowered-text budget instead of growing.
  EXPECT_FALSE(LowerHelperBodyToExpression("let a = 1; " + QString("a += a; ").repeated(2000) + "return a;", "e", body));
  // Ten doublings leave 1024 copies of the first value, which is still within the budget. This
  // shows that the refusal above comes from size and not from the form of the statement.
  EXPECT_TRUE(LowerHelperBodyToExpression("let a = 1; " + QString("a += a; ").repeated(10) + "return a;", "e", body));
  TSimpleEventCallbackDefinitions defs;
  // Calls itself in its result and in its own argument, so unlimited inlining would multiply the
  // calls at each level.
  defs.insert("f", Helper("e, a", "return f(e, a) + f(e, f(e, a));", "function:1"));
  const QString listener = QString("f(e, ").repeated(2000) + "1" + QString(")").repeated(2000) + ";";
  // Tests for some text and not for an exact one, since what matters is that 2000 nested calls end
  // with the listener not lost.
  EXPECT_FALSE(InlineHelperCallbacks(listener, "e", "|l|", 0, defs).isEmpty());
}

}  // namespace
