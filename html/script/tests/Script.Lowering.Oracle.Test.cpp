// Listener-body lowering against Node: each listener body calls helpers of its script (default,
// rest and destructured parameters, local arrays with map/filter/slice/reduce chains, Object
// keys and values). Node runs the original script in a fresh vm context and, in another, the
// lowered listener body alone (no helper is defined there, so a call left behind throws); both
// must log the same values and leave the event target alike. Named rows plus generated ones
// from a fixed seed.
#include "html/script/FvHtml.Script.Lowering.Helpers.h"
#include "html/script/FvHtml.Script.Lowering.Text.h"
#include "html/script/FvHtml.Script.Text.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks the lowering by running two scripts per row in Node and comparing what they log. Rows
// come from NamedRows and from TRowGenerator; ReadHelper turns each helper text into a callback
// definition, and InlineHelperCallbacks rewrites the body with those definitions. The helpers plus
// the unchanged body form the original script, while the rewritten body stands alone in the second
// one. Both go to one Node process as a JSON array, so rows, lowered texts and results are matched
// by index and must keep the same order.
struct TOracleRow {
  QString Name;
  QStringList Helpers;  // "function f(...) { ... }" or "const f = (...) => expression;"
  QString Body;         // the listener body; its event parameter is e
  QString Kept = {};     // non-empty: the lowering differs from JavaScript on purpose, for this reason
  // A generated row over six elements may pass the lowered-text limit and be refused; its twin
  // over the first two elements must then be lowered.
  bool MayRefuse = false;
};

// The match runs up to and including the opening bracket. ReadHelper depends on that, because it
// takes the end of the match as the bracket's position.
FV_REGEX(FunctionHead, u"^\\s*function\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\(");
FV_REGEX(ArrowHead, u"^\\s*const\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*\\(");

// The definition the event runtime would record for one helper of the script.
bool ReadHelper(const QString& ASource, int AIndex, QString& AName, TSimpleEventCallbackDefinition& ADef)
{
  TFvRegexMatch m;
  // Tries the function form first and the arrow form second; m then holds whichever matched. A
  // helper in neither form returns false, which ends the test at its ASSERT_TRUE.
  const bool function = FunctionHead().Match(ASource, &m);
  if (!function && !ArrowHead().Match(ASource, &m)) return false;
  // The lower-cased name becomes the key in the definitions, so two helpers of one row must not
  // differ by case alone.
  AName = MatchGroupText(m, 1).toLower();
  const qsizetype open = m.Start + m.Length;  // 1-based position of "("
  qsizetype close = 0;
  // Positions here are 1-based, while mid counts from 0. For "function f(a)" the opening bracket
  // is at 11 and the closing one at 13, so mid(11, 1) gives "a".
  if (!FindMatchingScriptBracket(ASource, open, u'(', u')', close)) return false;
  ADef.ParameterText = ASource.mid(open, close - open - 1).trimmed();
  // The leading identifier of the parameter text is the event parameter: "e, a, b = 10" gives "e".
  // A list that starts with a pattern would give an empty name.
  qsizetype e = 0;
  while (e < ADef.ParameterText.size() && IsScriptIdentifierChar(ADef.ParameterText[e])) ++e;
  ADef.EventObjectName = ADef.ParameterText.left(e);
  // The index starts at 1 and differs for each helper of a row, so nested helpers such as those of
  // NestedHelpers keep separate identities while one is inlined into another.
  ADef.Identity = QStringLiteral("function:%1").arg(AIndex);
  ADef.DirectlyCallable = true;
  if (function) {
    // The search starts just past the closing bracket of the parameters, so the brace of a pattern
    // such as {x, y: z = 3} is not taken for the start of the body.
    const qsizetype brace = ASource.indexOf(u'{', close);
    qsizetype end = 0;
    if (brace < 0 || !FindMatchingScriptBracket(ASource, brace + 1, u'{', u'}', end)) return false;
    // brace is 0-based and end is 1-based, hence the 2. In "{x}" brace is 0 and end is 3, so one
    // character is taken.
    ADef.BodyText = ASource.mid(brace + 1, end - brace - 2).trimmed();
  } else {
    // Starts past the parameters as well, so an arrow inside a default value would not be mistaken
    // for the helper's own arrow.
    const qsizetype arrow = ASource.indexOf(QStringLiteral("=>"), close);
    if (arrow < 0) return false;
    QString expr = ASource.mid(arrow + 2).trimmed();
    // Drops a final semicolon before one is added again, so the body ends in exactly one whether
    // or not the row wrote it: "v * 2;" and "v * 2" both give "v * 2;".
    if (expr.endsWith(u';')) expr.chop(1);
    ADef.BodyText = expr.trimmed() + u';';
    ADef.ImplicitReturn = true;
  }
  return true;
}

// Rows without a third string must agree with Node. Those with one are expected to differ, and the
// text is the reason. MemberNamedLikeList reads an object o that no helper defines: the Node
// runner puts it in the context with three items, so the original logs 2 + 3 = 5.
QList<TOracleRow> NamedRows()
{
  return {
      {"Defaults", {"function total(e, a, b = 10) { return a + b; }"}, "log(total(e, 2)); log(total(e, 2, 3)); log(total(e, 1, undefined));"},
      {"ArrayPattern", {"function sum3(e, [a, , c = 5]) { return a + c; }"}, "log(sum3(e, [1, 2, 3])); log(sum3(e, [4, 5, undefined]));"},
      {"ArrayPatternRest", {"function firstRest(e, [first, ...others]) { return first + others.length + others.map(x => x * 2).join('/'); }"},
       "log(firstRest(e, [1, 2, 3])); log(firstRest(e, [7]));"},
      {"ObjectPattern", {"function place(e, {x, y: z = 3}) { return x * 10 + z; }"}, "log(place(e, {x: 1})); log(place(e, {x: 2, y: 4}));"},
      {"NestedPattern", {"function pos(e, {p: [a, , c]}) { return a + c; }"}, "log(pos(e, {p: [1, 2, 3]}));"},
      {"TwoPatterns", {"function place2(e, [x, y], {color, size: s = 1}) { return color + ':' + (x + y) * s; }"},
       "log(place2(e, [10, 20], {color: 'red'})); log(place2(e, [1, 2], {color: 'blue', size: 3}));"},
      {"FilterMapReduce",
       {"function stats(e) { const xs = [3, 1, 4, 1, 5, 9, 2, 6]; return xs.filter(x => x > 2).map(x => x * 10).reduce((a, x) => a + x, 0); }"},
       "log(stats(e));"},
      {"MapSliceJoin", {"function top(e) { const xs = [5, 3, 8, 1]; return xs.map((x, i) => x * i).slice(1, 3).join('-'); }"}, "log(top(e));"},
      {"FilterNegativeSlice", {"function lastKept(e) { const xs = [1, 2, 3, 4, 5, 6]; return xs.filter(x => x % 2 === 0).slice(-2).length; }"},
       "log(lastKept(e));"},
      {"FilterAtAndIndex", {"function pick(e) { const xs = [1, 2, 3, 4, 5, 6]; return xs.filter(x => x % 2 === 1).at(-1) * 100 + xs.filter(x => x > 2)[1]; }"},
       "log(pick(e));"},
      {"FilterFindIndex", {"function where(e) { const xs = [1, 2, 3, 4]; return xs.filter(x => x > 1).findIndex(x => x === 4); }"}, "log(where(e));"},
      {"FilterJoinByIndex", {"function odd(e) { const names = ['a', 'b', 'c', 'd']; return names.filter((x, i) => i % 2 === 0).join('+'); }"},
       "log(odd(e));"},
      {"Searches", {"function look(e) { const xs = ['a', 'b', 'c']; return xs.indexOf('c') * 10 + (xs.includes('z') ? 1 : 0) + xs.lastIndexOf('a'); }"},
       "log(look(e));"},
      {"ReduceRight", {"function rr(e) { const xs = [1, 2, 3]; return xs.reduceRight((a, x, i) => a + x * i, 0); }"}, "log(rr(e));"},
      {"ObjectKeysValues",
       {"function kv(e) { const o = {a: 1, b: 2, c: 3}; return Object.keys(o).join() + '|' + Object.values(o).reduce((s, v) => s + v, 0) + '|' + Object.keys(o).length + Object.values(o).at(-1); }"},
       "log(kv(e));"},
      {"ObjectRest", {"function orest(e) { const {a, ...rest} = {a: 1, b: 2, c: 3}; return a + rest.b + rest.c + (rest.hasOwnProperty('a') ? 100 : 0); }"},
       "log(orest(e));"},
      {"RestCount", {"function count(e, ...items) { return items.length; }"}, "log(count(e, 1, 2, 3)); log(count(e));"},
      {"RestReduce", {"function sumAll(e, ...n) { return n.reduce((a, x) => a + x, 0); }"}, "log(sumAll(e, 1, 2, 3, 4));"},
      {"RestPipeline", {"function evens(e, ...n) { return n.filter(x => x % 2 === 0).map(x => x * x).join(','); }"}, "log(evens(e, 1, 2, 3, 4));"},
      {"Branches", {"function grade(e, score) { let g = 'C'; if (score > 80) { g = 'A'; } else { g = 'B'; } return g + score; }"},
       "log(grade(e, 90)); log(grade(e, 50));"},
      {"EarlyReturn", {"function sign(e, x) { if (x < 0) return -1; return x > 0 ? 1 : 0; }"}, "log(sign(e, -5)); log(sign(e, 0)); log(sign(e, 3));"},
      {"Counter", {"function steps(e, n) { let s = 0; s += n; s++; s *= 2; return s; }"}, "log(steps(e, 4));"},
      {"Arrow", {"const double = (e, v) => v * 2;"}, "log(double(e, 4));"},
      {"Statements", {"function show(e, msg) { e.target.textContent = msg; }"}, "show(e, 'Hi'); log(e.target.textContent);"},
      {"MemberNamedLikeParameter", {"function setValue(e, value) { e.target.value = value + '!'; }"}, "setValue(e, 'x'); log(e.target.value);"},
      {"KeyNamedLikeParameter", {"function label(e, name) { const o = {name: name, size: 2}; return o.name + o.size; }"}, "log(label(e, 'Bo'));"},
      {"NestedHelpers",
       {"function inc(e, x) { return x + 1; }", "function dbl(e, x) { return x * 2; }", "function both(e, x) { return dbl(e, inc(e, x)); }"},
       "log(both(e, 5));"},
      {"EventProperty", {"function typeOf(e, suffix) { return e.type + suffix; }"}, "log(typeOf(e, '!'));"},
      {"LocalPatterns", {"function lp(e) { const [a, , b = 7] = [1, 2]; const [...none] = []; const {c = 3} = {}; return a + b + none.length + c; }"}, "log(lp(e));"},
      {"SliceAndConcat",
       {"function sc(e) { const xs = [1, 2, 3, 4, 5]; const ys = xs.slice(1, -1); const zs = ys.concat([9], 8); return ys.join('') + zs.reduce((a, x) => a * 10 + x, 0); }"},
       "log(sc(e));"},
      {"PipelineLocal", {"function pl(e) { const xs = [1, 2, 3, 4]; const big = xs.filter(x => x > 2); return big.length + big[0] * 10; }"},
       "log(pl(e));"},
      {"SomeEvery", {"function se(e) { const xs = [2, 4, 6]; return xs.every(x => x % 2 === 0) && !xs.some(x => x > 10); }"}, "log(se(e));"},
      {"FindObject", {"function fo(e) { const xs = [{n: 1}, {n: 5}]; return xs.find(x => x.n > 2).n + xs.findIndex(x => x.n === 1); }"},
       "log(fo(e));"},
      {"SwappedNames", {"function add(e, x, y) { return x * 10 - y; }"}, "const x = 5, y = 2; log(add(e, y, x));"},
      {"DefaultUsesEvent", {"function tag(e, a, b = e.type + a) { return b; }"}, "log(tag(e, '!')); log(tag(e, '?', 'own'));"},
      // Kept as the lowering states it on purpose.
      {"JoinNull", {"function jn(e) { const xs = [1, null, 3]; return xs.join('-'); }"}, "log(jn(e));",
       "the join of a known list concatenates its elements as they are (null gives the text null)"},
      {"MemberNamedLikeList", {"function ml(e) { const items = [1, 2]; return items.length + o.items.length; }"}, "log(ml(e));",
       "a member name equal to a known list's name counts as a use of the list"},
      {"ElseIfChain", {"function cls(e, x) { if (x > 1) return 'a'; else if (x > 0) return 'b'; else return 'c'; }"}, "log(cls(e, 2));",
       "an else-if chain is not folded: the call becomes the invalid-return statement and the run stops there"},
  };
}

// A fixed-seed generator of listener bodies in the accepted forms.
class TRowGenerator {
public:
  // Cycles through three shapes by i % 3: 0 is a chain on a local list, 1 a chain on a rest
  // parameter, 2 destructuring parameters with defaults. The result can hold more than ACount
  // rows, because a list of more than two numbers also yields a shortened twin.
  QList<TOracleRow> Rows(int ACount)
  {
    QList<TOracleRow> rows;
    for (int i = 0; i < ACount; ++i) {
      const QString name = QStringLiteral("Generated%1").arg(i);
      if (i % 3 == 2) {
        TOracleRow r;
        r.Name = name;
        // The default of h reads the earlier parameter a, so the order in which parameters are
        // bound matters. With b = 3, f = 1 and the call g(e, [4, undefined], {c: 2}), h is 5 and
        // the result is 4 * 3 + 2 - 1 + 5 = 18.
        r.Helpers = {QStringLiteral("function g(e, [a, b = %1], {c, d: f = %2}, h = a + 1) { return a * b + c - f + h; }").arg(Int(), Int())};
        // The second element is written as undefined, not left out, to reach the default of b: the
        // pattern expansion refuses an array literal with fewer values than the pattern has. The
        // key d may be left out, since a missing key with a default is accepted.
        r.Body = QStringLiteral("log(g(e, [%1%2], {c: %3%4}));")
                     .arg(Int(), Pick(2) ? QStringLiteral(", ") + Int() : QStringLiteral(", undefined"), Int(),
                          Pick(2) ? QStringLiteral(", d: ") + Int() : QString());
        // Half of these rows get a second call that passes h explicitly, so its default must not
        // be used there.
        if (Pick(2)) r.Body += QStringLiteral(" log(g(e, [%1, undefined], {c: 2}, %2));").arg(Int(), Int());
        rows.append(r);
        continue;
      }
      const QStringList xs = Numbers();
      const QString chain = Chain();
      // Both passes use the same chain, so when the long row is refused for its size the short one
      // still proves that the chain itself can be lowered.
      for (const QStringList& values : {xs, xs.mid(0, 2)}) {
        TOracleRow r;
        r.Name = values.size() == xs.size() ? name : name + QStringLiteral("Small");
        // Lists of up to two numbers may not be refused; the test compares them with Node in any
        // case.
        r.MayRefuse = values.size() > 2;
        if (i % 3 == 0) {
          r.Helpers = {QStringLiteral("function g(e) { const xs = [%1]; return xs%2; }").arg(values.join(QStringLiteral(", ")), chain)};
          r.Body = QStringLiteral("log(g(e));");
        } else {
          // The fixed parameter k takes the constant 1, so the rest list starts at the third
          // argument. With no values the call is g(e, 1) and n is an empty list.
          r.Helpers = {QStringLiteral("function g(e, k, ...n) { return n%1; }").arg(chain)};
          r.Body = QStringLiteral("log(g(e, 1%1));").arg(values.isEmpty() ? QString() : QStringLiteral(", ") + values.join(QStringLiteral(", ")));
        }
        rows.append(r);
        // A list of at most two numbers equals its own first two elements, so a second pass would
        // only repeat the row.
        if (values.size() <= 2) break;
      }
    }
    return rows;
  }

private:
  uint32_t Next()
  {
    // A linear congruential step that relies on unsigned wrap-around. Multiplier and increment are
    // both odd, so the lowest bit of the state simply alternates; dropping the low 8 bits keeps
    // that pattern out of Pick(2).
    FState = FState * 1664525u + 1013904223u;
    return FState >> 8;
  }
  // N must be above zero, as it is the divisor; the result lies in 0 to N - 1.
  int Pick(int N) { return int(Next() % uint32_t(N)); }
  // Gives -9 to 9, so negative numbers and zero reach the chains too.
  QString Int() { return QString::number(Pick(19) - 9); }
  QStringList Numbers()
  {
    QStringList xs;
    // Between 0 and 6 numbers; the empty list is wanted, since searches and folds have their own
    // result for it.
    const int n = Pick(7);
    for (int i = 0; i < n; ++i) xs.append(Int());
    return xs;
  }
  QString Chain()
  {
    // The Pick bounds in this method are the lengths of these four tables written as numbers. An
    // entry added without raising its bound is never chosen, and one removed without lowering it
    // lets the index run past the end.
    static const char* kMaps[] = {"x => x * 2", "x => x + 1", "(x, i) => x + i", "x => x % 3", "x => -x", "(x, i) => x * i - 1"};
    static const char* kFilters[] = {"x => x > 2", "x => x % 2 === 0", "(x, i) => i % 2 === 1", "x => x !== 3", "x => x < 0"};
    static const char* kSlices[] = {"1", "-2", "0, 2", "1, -1", "-3, -1", "2, 100", "-100", ""};
    static const char* kEnds[] = {".length", "[0]", "[2]", ".at(-1)", ".at(1)", ".join('-')", ".join()", ".includes(4)",
                                  ".indexOf(4)", ".lastIndexOf(2)", ".some(x => x > 3)", ".every(x => x > 0)", ".find(x => x > 2)",
                                  ".findIndex((x, i) => x > i)", ".reduce((a, x) => a + x, 0)", ".reduceRight((a, x, i) => a * 2 + x - i, 1)"};
    QString chain;
    int transforms = 0, slices = 0;
    const int steps = 1 + Pick(4);
    for (int s = 0; s < steps; ++s) {
      // The first step is a transform because a slice straight on the list is not an accepted
      // chain start. Two transforms and two slices are the most a chain gets, so after the second
      // transform the remaining steps are slices. With at most four steps, each one adds a call.
      const bool slice = s > 0 && slices < 2 && (transforms == 2 || Pick(3) == 0);
      if (slice) {
        chain += QStringLiteral(".slice(%1)").arg(QString::fromLatin1(kSlices[Pick(8)]));
        ++slices;
      } else if (transforms < 2) {
        chain += Pick(2) ? QStringLiteral(".map(%1)").arg(QString::fromLatin1(kMaps[Pick(6)]))
                         : QStringLiteral(".filter(%1)").arg(QString::fromLatin1(kFilters[Pick(5)]));
        ++transforms;
      }
    }
    // The closing access turns the list into one value, or undefined when nothing is found.
    return chain + QString::fromLatin1(kEnds[Pick(16)]);
  }
  uint32_t FState = 20261220u;
};

// Each source runs in a context of its own, so nothing one run changes can reach the next. show
// spells out undefined, NaN and the infinities, because JSON.stringify would turn the numbers into
// null and give no text for undefined. A thrown error becomes the last entry in place of the
// target line, with the values logged before it kept.
const char* const kNodeRunner = R"JS(
const vm = require('vm');
const rows = JSON.parse(require('fs').readFileSync(0, 'utf8'));
function run(src) {
  const out = [];
  const show = v => v === undefined ? 'undefined' : (typeof v === 'number' && !isFinite(v)) ? String(v) : JSON.stringify(v);
  const ctx = vm.createContext({ log: v => out.push(show(v)), o: { items: [1, 2, 3] } });
  try {
    vm.runInContext(src, ctx);
    out.push('target=' + JSON.stringify(vm.runInContext('ev.target', ctx)));
  } catch (err) {
    out.push('error:' + err.name + ': ' + err.message);
  }
  return out;
}
process.stdout.write(JSON.stringify(rows.map(r => ({ a: run(r.original), b: run(r.lowered) }))));
)JS";

TEST(ScriptLoweringOracle, ListenerBodiesAgreeWithNode)
{
  if (!FvTestHaveTool(QStringLiteral("node"))) GTEST_SKIP() << "node missing";
  QList<TOracleRow> rows = NamedRows();
  rows += TRowGenerator().Rows(1200);
  // ev sits at the top level of both scripts, so the runner can read ev.target after the listener
  // has run and catch a write that was lost or changed.
  const QString preamble = QStringLiteral("var ev = {type: 'click', target: {value: '7', textContent: ''}};\n");
  QJsonArray input;
  QStringList lowered;
  for (const TOracleRow& r : rows) {
    // Fresh for each row, because the generated rows all name their helper g.
    TSimpleEventCallbackDefinitions defs;
    for (int i = 0; i < r.Helpers.size(); ++i) {
      QString name;
      TSimpleEventCallbackDefinition d;
      ASSERT_TRUE(ReadHelper(r.Helpers[i], i + 1, name, d)) << r.Name.toStdString();
      defs.insert(name, d);
    }
    // Starts at depth 0 with a chain that names just the listener, so no helper counts as already
    // entered.
    const QString body = InlineHelperCallbacks(r.Body, QStringLiteral("e"), QStringLiteral("|listener:0|"), 0, defs);
    lowered.append(body);
    QJsonObject o;
    o["original"] = preamble + r.Helpers.join(u'\n') + QStringLiteral("\n(function (e) {\n") + r.Body + QStringLiteral("\n})(ev);");
    // The helpers are left out on purpose: a call that was not inlined raises a ReferenceError,
    // which shows up as an error entry and makes the row differ.
    o["lowered"] = preamble + QStringLiteral("(function (e) {\n") + body + QStringLiteral("\n})(ev);");
    input.append(o);
  }
  const TFvToolResult res = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(kNodeRunner)},
                                          QJsonDocument(input).toJson(QJsonDocument::Compact));
  ASSERT_EQ(res.ExitCode, 0) << res.Stderr.toStdString();
  const QJsonArray results = QJsonDocument::fromJson(res.Stdout).array();
  // Results carry no row name, so a missing one would shift the others onto the wrong rows.
  ASSERT_EQ(results.size(), rows.size());
  int agreed = 0, refused = 0;
  for (int i = 0; i < rows.size(); ++i) {
    const QJsonArray a = results[i].toObject()["a"].toArray(), b = results[i].toObject()["b"].toArray();
    const std::string context = rows[i].Name.toStdString() + "\n  body: " + rows[i].Body.toStdString() + "\n  helpers: " +
                                rows[i].Helpers.join(u' ').toStdString() + "\n  lowered: " + lowered[i].toStdString();
    // Without this, a row whose script is broken on both sides could log the same error twice and
    // pass as agreement.
    EXPECT_FALSE(QJsonDocument(a).toJson().contains("error:")) << "the original itself fails: " << context;
    // A refusal shows as an unchanged body or as the invalid-return statement. Rows without
    // MayRefuse do not enter here and are compared as usual, so the call left behind fails them.
    if (rows[i].MayRefuse && (lowered[i] == rows[i].Body || lowered[i].contains(kScriptInvalidHelperReturn))) {
      ++refused;
      continue;
    }
    if (!rows[i].Kept.isEmpty()) {
      // Fails once the lowering starts to match JavaScript, so that the stated reason cannot
      // outlive the difference it explains.
      EXPECT_NE(a, b) << "kept row now agrees (" << rows[i].Kept.toStdString() << "): " << context;
      continue;
    }
    // Compares compact JSON text instead of the arrays, so a failure prints both logs in readable
    // form.
    EXPECT_EQ(QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(), QJsonDocument(b).toJson(QJsonDocument::Compact).toStdString())
        << context;
    agreed += a == b;
  }
  // Integer division: with 2000 rows, 99 refusals pass and 100 fail. The bound stops a lowering
  // that refuses nearly everything from passing through the skip above.
  EXPECT_LT(refused, rows.size() / 20) << "too many generated rows refused at the size limit";
  RecordProperty("agreed", agreed);
  RecordProperty("refused", refused);
}

}  // namespace
