// The expression evaluator against Node (vm module): a few thousand generated expressions in the
// forms the evaluator accepts (arithmetic, % with NaN and huge operands, concatenation,
// comparisons, ?:, && and ||, array and object literals, Sets and Maps, deep nesting) must give
// Node's value, numbers compared through the interpreter's number text. The rows where the
// interpreter departs from the language on purpose are listed with the result it keeps.
#include "html/script/FvHtml.Script.Eval.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A small deterministic generator: the same table on every run.
class TExpressionGenerator {
public:
  // The eight forms take turns by index, so a count of 2400 gives 300 rows of each. They all draw
  // from the one FState, so one extra draw in any form changes the random rows that come after it.
  std::vector<QString> Generate(int ACount)
  {
    std::vector<QString> out;
    for (int i = 0; i < ACount; ++i) {
      switch (i % 8) {
        case 0: out.push_back(Arithmetic(3)); break;
        case 1: out.push_back(Remainder()); break;
        case 2: out.push_back(Concatenation(3)); break;
        case 3: out.push_back(Comparison()); break;
        case 4: out.push_back(Logical(3)); break;
        case 5: out.push_back(Conditional(3)); break;
        case 6: out.push_back(Collection()); break;
        default: out.push_back(Nesting()); break;
      }
    }
    return out;
  }

private:
  // The state wraps modulo 2^32 by unsigned arithmetic. Both constants are odd, so the lowest bit
  // of the state simply alternates; the shift drops the eight weakest bits before Pick takes a
  // remainder, which would otherwise expose that pattern.
  uint32_t Next()
  {
    FState = FState * 1664525u + 1013904223u;
    return FState >> 8;
  }
  // Gives 0 to N - 1. N must be positive, since zero would divide by zero.
  int Pick(int N) { return int(Next() % uint32_t(N)); }
  // N is deduced from the array, so an entry added to a table is drawn without any count to
  // update.
  template <size_t N>
  QString Of(const char* const (&AItems)[N])
  {
    return QString::fromUtf8(AItems[Pick(int(N))]);
  }

  // Numbers whose text is the same in both (integers and short decimals).
  QString SafeNumber()
  {
    // These feed string concatenation, where the number's text becomes part of the result. A value
    // such as 0.1 * 3 would not do: Node writes all its digits, while the interpreter stops at 15.
    static const char* const kNumbers[] = {"0", "1", "2", "3", "7", "10", "42", "100", "2.5", "0.5", "123.456", "1000"};
    return Of(kNumbers);
  }
  QString AnyNumber()
  {
    // The bracketed entries make a number out of a string, a Boolean or null (7, 12, 1 and 5), and
    // the brackets keep each one a single operand wherever it is placed. 1e300 lets a product
    // overflow to infinity.
    static const char* const kNumbers[] = {"0", "1", "3", "7", "2.5", "0.1", "0.2", "1e3", "1e300", "1e-7", "123.456",
                                           "99", "('7' * 1)", "(' 12 ' - 0)", "(true + 0)", "(null + 5)"};
    return Of(kNumbers);
  }
  QString StringLiteral()
  {
    // '10' and '9' compare as text against another string, so '10' < '9' is true, and '' is the
    // falsy string for the logical forms.
    static const char* const kStrings[] = {"'a'", "'bc'", "'10'", "'9'", "''", "\"x y\"", "'A'", "'abc'", "`t`"};
    return Of(kStrings);
  }
  // May give undefined, which the interpreter refuses in arithmetic, so the forms place it where
  // no arithmetic is done on it: under !, ===, && and ||, ?: or inside a collection.
  QString Primitive()
  {
    switch (Pick(5)) {
      case 0: return AnyNumber();
      case 1: return StringLiteral();
      case 2: return Pick(2) ? QStringLiteral("true") : QStringLiteral("false");
      case 3: return Pick(2) ? QStringLiteral("null") : QStringLiteral("undefined");
      default: return SafeNumber();
    }
  }

  QString Arithmetic(int ADepth)
  {
    // Depth 0 ends the recursion, and one draw in three ends it early, so a depth of 3 yields at
    // most eight leaves. The operators carry spaces, so a negated right operand reads as "1 - -3"
    // and not as the decrement token.
    if (ADepth == 0 || Pick(3) == 0) return Pick(4) == 0 ? u'-' + AnyNumber() : AnyNumber();
    static const char* const kOps[] = {" + ", " - ", " * "};
    if (Pick(4) == 0) {
      // Divisors are nonzero literals, not generated operands: the interpreter refuses division by
      // zero where Node gives an infinity, as the kept row 5 / 0 shows.
      static const char* const kDivisors[] = {"3", "7", "2.5", "-4", "0.5", "1e300", "1e-3", "8"};
      return u'(' + Arithmetic(ADepth - 1) + QStringLiteral(" / ") + Of(kDivisors) + u')';
    }
    return u'(' + Arithmetic(ADepth - 1) + Of(kOps) + Arithmetic(ADepth - 1) + u')';
  }

  QString Remainder()
  {
    // Infinity is written as an overflowing product because the interpreter refuses to make it by
    // division. Negative operands on either side check that the result takes the sign of the left
    // one: -7 % 3 is -1 and 7 % -2 is 1.
    static const char* const kLeft[] = {"7", "-7", "7.5", "1e300", "-1e300", "1e20", "('NAN' * 1)", "5.25", "1e-5",
                                        "123456789", "-0.5", "(2 * 1e308)"};
    // Zero is left out because the interpreter refuses it. Check a new operand against the kept
    // remainder rows first: pairs such as 1e17 % 3 give different values on the two sides.
    static const char* const kRight[] = {"2", "-2", "3", "0.25", "1e300", "7", "('NAN' * 1)", "1e20", "-0.125"};
    return Of(kLeft) + QStringLiteral(" % ") + Of(kRight);
  }

  QString Concatenation(int ADepth)
  {
    // Starting with a string makes each following + a concatenation, read from the left: 'a' + 1 +
    // 2 is a12, not a3. A depth of 3 appends one to four parts.
    QString s = StringLiteral();
    const int n = 1 + Pick(ADepth + 1);
    for (int i = 0; i < n; ++i) {
      switch (Pick(4)) {
        case 0: s += QStringLiteral(" + ") + SafeNumber(); break;
        case 1: s += QStringLiteral(" + ") + StringLiteral(); break;
        // The product is an integer of at most 999 * 49 = 48951, so its text has no fraction or
        // exponent to differ in.
        case 2: s += QStringLiteral(" + (") + QString::number(Pick(1000)) + QStringLiteral(" * ") + QString::number(Pick(50)) + u')'; break;
        default: s += Pick(2) ? QStringLiteral(" + true") : QStringLiteral(" + null"); break;
      }
    }
    return s;
  }

  QString Comparison()
  {
    static const char* const kRel[] = {" < ", " <= ", " > ", " >= "};
    static const char* const kEq[] = {" === ", " !== "};
    // Strings that meet a number must parse as one: the interpreter refuses 'a' < 1, and finds 0
    // == '' false where the language finds it true. Loose equality with a Boolean is left out for
    // the same reason, see true == 1 among the kept rows.
    static const char* const kNumericStrings[] = {"'10'", "'9'", "' 3 '", "'2.5'", "'100'"};
    switch (Pick(6)) {
      case 0: return Arithmetic(2) + Of(kRel) + Arithmetic(2);
      case 1: return StringLiteral() + Of(kRel) + StringLiteral();
      case 2: return Of(kNumericStrings) + Of(kRel) + SafeNumber();
      case 3: return Primitive() + Of(kEq) + Primitive();
      case 4: return SafeNumber() + (Pick(2) ? QStringLiteral(" == ") : QStringLiteral(" != ")) + Of(kNumericStrings);
      default:
        // True for each of the four pairings, since null and undefined loosely equal themselves
        // and each other.
        return (Pick(2) ? QStringLiteral("null") : QStringLiteral("undefined")) + QStringLiteral(" == ") +
               (Pick(2) ? QStringLiteral("null") : QStringLiteral("undefined"));
    }
  }

  // The outer brackets are added at random, so && and || also meet without them and precedence is
  // put to the test: 0 || 1 && 2 must read as 0 || (1 && 2). The result is one of the operands,
  // not necessarily a Boolean.
  QString Logical(int ADepth)
  {
    if (ADepth == 0 || Pick(3) == 0) return Primitive();
    static const char* const kOps[] = {" || ", " && "};
    QString s = Logical(ADepth - 1) + Of(kOps) + Logical(ADepth - 1);
    if (Pick(3) == 0) s = QStringLiteral("!(") + s + u')';
    return Pick(2) ? u'(' + s + u')' : s;
  }

  // The whole is bracketed so that a nested conditional stays one operand in either branch.
  QString Conditional(int ADepth)
  {
    if (ADepth == 0 || Pick(3) == 0) return Primitive();
    return u'(' + Logical(1) + QStringLiteral(" ? ") + Conditional(ADepth - 1) + QStringLiteral(" : ") +
           Conditional(ADepth - 1) + u')';
  }

  // Each form ends in a member, an index or a call that gives a primitive, because whole arrays
  // and objects have different text on the two sides. Some reach past the end on purpose: index 3
  // of three items, or 6 and 7 of 'abcdef', must give undefined. The Set repeats b, so its size is
  // 2, and the Map is asked for b, a key it holds.
  QString Collection()
  {
    const QString a = Primitive(), b = SafeNumber(), c = StringLiteral();
    switch (Pick(12)) {
      case 0: return u'[' + a + QStringLiteral(", ") + b + QStringLiteral(", ") + c + QStringLiteral("].length");
      case 1: return u'[' + a + QStringLiteral(", ") + b + QStringLiteral(", ") + c + QStringLiteral("][") + QString::number(Pick(4)) + u']';
      case 2: return QStringLiteral("{a: ") + a + QStringLiteral(", b: ") + c + QStringLiteral("}.") + (Pick(2) ? u'a' : u'b');
      case 3: return QStringLiteral("{'k': ") + b + QStringLiteral(", n: ") + a + QStringLiteral("}['k']");
      case 4: return QStringLiteral("Object.keys({x: 1, y: ") + a + QStringLiteral(", z: 3}).length");
      case 5: return QStringLiteral("new Set([") + b + QStringLiteral(", ") + b + QStringLiteral(", ") + c + QStringLiteral("]).size");
      case 6: return QStringLiteral("new Map([[") + b + QStringLiteral(", ") + c + QStringLiteral("], ['k', ") + a + QStringLiteral("]]).get(") + b + u')';
      case 7: return u'[' + b + QStringLiteral(", ") + c + QStringLiteral("].at(-") + QString::number(1 + Pick(2)) + u')';
      case 8: return c + QStringLiteral(".length");
      case 9: return QStringLiteral("'abcdef'[") + QString::number(Pick(8)) + u']';
      case 10: return QStringLiteral("new Set(") + c + QStringLiteral(").has('a')");
      default: return QStringLiteral("{a: [") + b + QStringLiteral(", {b: ") + c + QStringLiteral("}]}.a[1].b");
    }
  }

  QString Nesting()
  {
    // From 10 to 69 levels.
    const int depth = 10 + Pick(60);
    switch (Pick(5)) {
      case 0: return QString(depth, u'(') + SafeNumber() + QString(depth, u')') + QStringLiteral(" + 1");
      // An even number of ! gives the truth value of the operand, an odd number its opposite.
      case 1: return QString(depth, u'!') + Primitive();
      case 2: {
        QString s = SafeNumber();
        // Where i % 3 is 0 the condition is false and i is taken, otherwise the inner expression
        // is. The outermost multiple of 3 therefore decides: for a depth of 12, levels 11 and 10
        // pass inward and level 9 gives 9.
        for (int i = 0; i < depth; ++i) s = QStringLiteral("(%1 ? ").arg(i % 3) + s + QStringLiteral(" : ") + QString::number(i) + u')';
        return s;
      }
      case 3: {
        const int d = 2 + Pick(20);
        QString s = QString(d, u'[') + SafeNumber() + QString(d, u']');
        // As many indexes as brackets, so the row ends on the number itself and not on an array.
        for (int i = 0; i < d; ++i) s += QStringLiteral("[0]");
        return s;
      }
      default: {
        QString s = SafeNumber();
        for (int i = 0; i < depth / 2; ++i) s = u'(' + s + (i % 2 ? QStringLiteral(" - ") : QStringLiteral(" + ")) + SafeNumber() + u')';
        return s;
      }
    }
  }

  uint32_t FState = 12345;
};

// Kept must match the text of DescribeOurs exactly, type word included. For example 1 % 0.1: the
// quotient is 10, 10 * 0.1 is 1, and the kept result is "number 0", where Node gives nearly 0.1.
// Reason is more than a message: a text starting with "kept as in the language" exempts the row
// from the check that Node differs.
struct TKeptRow {
  const char* Expression;
  const char* Kept;  // the interpreter's result, described as in the table of its own tests
  const char* Reason;
};

// Where the interpreter and the language differ on purpose, and the interpreter's side is kept.
const TKeptRow kKeptRows[] = {
  {"5 / 0", "FAIL", "division by zero is refused, no infinities from division"},
  {"5 % 0", "FAIL", "remainder by zero is refused"},
  {"[1] + [2]", "FAIL", "+ of two arrays is refused"},
  {"undefined + 1", "FAIL", "arithmetic on undefined is refused"},
  {"+[]", "FAIL", "arrays do not convert to numbers"},
  {"'a' < 1", "FAIL", "a comparison whose operands do not convert is refused"},
  {"('NAN' * 1) <= 1", "boolean true", "NaN compares as equal to any number"},
  {"true == 1", "boolean false", "a Boolean never loosely equals a number"},
  {"0 == ''", "boolean false", "the empty string does not parse as a number for =="},
  {"'x' + 0.1 * 3", "string x0.3", "numbers become text with 15 significant digits"},
  {"'' + 1e21", "string 1E21", "numbers become text in the interpreter's exponent form"},
  {"'' + (1 / 3)", "string 0.333333333333333", "numbers become text with 15 significant digits"},
  {"'' + ('NAN' * 1)", "string NAN", "non-finite numbers become INF, -INF and NAN"},
  {"1e17 % 3", "number 0", "the quotient is truncated to a 64-bit integer before multiplying back"},
  {"1 % 0.1", "number 0", "the quotient is truncated to a 64-bit integer before multiplying back"},
  {"7.5 % -1e-3", "number 0", "the quotient is truncated to a 64-bit integer before multiplying back"},
  {"[1, 2] + ''", "string [1, 2]", "an array's text is its literal text"},
  {"{a: 1} + ''", "string [object Object]", "kept as in the language (listed for the object case)"},
};

// Text is the value as JavaScript's String() writes it, the error's text for an error, and empty
// for null.
struct TNodeResult {
  std::string Type;  // number, string, boolean, undefined, null, error, other
  QString Text;
};

// Reads back what String() wrote for a number. The three non-finite names are handled first
// because they are JavaScript's own spellings.
double NodeNumber(const QString& AText)
{
  if (AText == u"NaN") return std::numeric_limits<double>::quiet_NaN();
  if (AText == u"Infinity") return std::numeric_limits<double>::infinity();
  if (AText == u"-Infinity") return -std::numeric_limits<double>::infinity();
  const std::string s = AText.toStdString();
  double d = 0;
  // Independent of the locale, and JavaScript's shortest text reads back as the same double. Text
  // that does not parse leaves d at 0.
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

// Gives Node's result in the same wording as DescribeOurs, so the two can be compared as plain
// strings. A change to a label here needs the same change there.
std::string Describe(const TNodeResult& R)
{
  // Both sides go through the interpreter's 15 digits, so Node's 0.30000000000000004 becomes 0.3
  // and a difference in the last bits is not reported.
  if (R.Type == "number") return "number " + ScriptNumberToText(NodeNumber(R.Text)).toStdString();
  if (R.Type == "string" || R.Type == "boolean") return R.Type + " " + R.Text.toStdString();
  if (R.Type == "undefined" || R.Type == "null") return R.Type;
  // The message is dropped, so a refusal by the interpreter matches whatever error Node threw.
  if (R.Type == "error") return "FAIL";
  return R.Type + " " + R.Text.toStdString();
}

std::string DescribeOurs(const QString& AExpression)
{
  TSimpleEventValue v;
  // v is read after success alone; a refusal has no value to describe.
  if (!EvaluateScriptExpression(AExpression, QString(), {}, nullptr, v)) return "FAIL";
  switch (v.Kind) {
    case sevUndefined: return "undefined";
    case sevNull: return "null";
    case sevBoolean: return std::string("boolean ") + (v.BooleanValue ? "true" : "false");
    case sevNumber: return "number " + ScriptNumberToText(v.NumberValue).toStdString();
    case sevString: return "string " + v.StringValue.toStdString();
    default: return "other " + SimpleEventValueToString(v).toStdString();
  }
}

// Evaluates the whole list in one Node process and returns the results in the order of the input,
// which lets the callers pair them by index.
std::vector<TNodeResult> RunNode(const std::vector<QString>& AExpressions)
{
  QJsonArray list;
  for (const QString& e : AExpressions) list.append(e);
  const QString dir = FvTestTempDir();
  const QString input = dir + QStringLiteral("/expressions.json");
  const QString script = dir + QStringLiteral("/evaluate.js");
  FvTestWriteFile(input, QJsonDocument(list).toJson(QJsonDocument::Compact));
  // Each expression is wrapped in brackets so that a leading { opens an object literal and not a
  // block, and has its own try so that one error does not lose the other rows. null is tested
  // first because typeof reports it as 'object'. Values travel as strings because JSON has no NaN
  // or Infinity.
  FvTestWriteFile(script, R"JS(
const vm = require('vm');
const fs = require('fs');
const list = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const context = vm.createContext({});
const out = list.map((e) => {
  try {
    const v = vm.runInContext('(' + e + ')', context);
    if (v === null) return { t: 'null', v: '' };
    const t = typeof v;
    if (t === 'number' || t === 'string' || t === 'boolean' || t === 'undefined') return { t, v: String(v) };
    return { t: 'other', v: String(v) };
  } catch (err) {
    return { t: 'error', v: String(err) };
  }
});
process.stdout.write(JSON.stringify(out));
)JS");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {script, input});
  std::vector<TNodeResult> results;
  // A fatal ASSERT cannot be used in a function that returns a value. After a failed run the list
  // may come back short or empty, and the size check in each test stops it there.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  for (const QJsonValue& v : QJsonDocument::fromJson(r.Stdout).array())
    results.push_back({v[QStringLiteral("t")].toString().toStdString(), v[QStringLiteral("v")].toString()});
  return results;
}

TEST(ScriptOracle, GeneratedExpressionsAgainstNode)
{
  FV_REQUIRE_TOOL("node");
  const std::vector<QString> expressions = TExpressionGenerator().Generate(2400);
  const std::vector<TNodeResult> node = RunNode(expressions);
  // Must be fatal: the loop below indexes node by the position of the expression.
  ASSERT_EQ(node.size(), expressions.size());
  int compared = 0, refused = 0;
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string ours = DescribeOurs(expressions[i]);
    const std::string theirs = Describe(node[i]);
    EXPECT_EQ(ours, theirs) << "expression: " << expressions[i].toStdString();
    compared += ours == theirs;
    refused += ours == "FAIL";
  }
  EXPECT_EQ(compared, int(expressions.size()));
  // The table checks values, not refusals: few rows fail on both sides.
  EXPECT_LT(refused, int(expressions.size()) / 10) << refused << " rows refused";
}

TEST(ScriptOracle, KeptRowsDifferFromNodeAsListed)
{
  FV_REQUIRE_TOOL("node");
  std::vector<QString> expressions;
  for (const TKeptRow& row : kKeptRows) expressions.push_back(QString::fromUtf8(row.Expression));
  const std::vector<TNodeResult> node = RunNode(expressions);
  ASSERT_EQ(node.size(), expressions.size());
  for (size_t i = 0; i < expressions.size(); ++i) {
    // Two checks per row: the interpreter still gives the listed result, and Node still gives
    // another one. A row on which the two come to agree fails the second and so shows that its
    // entry is out of date.
    EXPECT_EQ(DescribeOurs(expressions[i]), kKeptRows[i].Kept) << kKeptRows[i].Reason;
    // rfind from position 0 can match at the start alone, so this is a prefix test.
    if (std::string(kKeptRows[i].Reason).rfind("kept as in the language", 0) != 0) {
      EXPECT_NE(Describe(node[i]), kKeptRows[i].Kept) << "no longer differs: " << kKeptRows[i].Expression;
    }
  }
}

// Where the interpreter follows the language instead of the literal rule: the operand not
// taken is not evaluated, || and && give an operand, string escapes read as in the language.
TEST(ScriptOracle, MendedRowsAgreeWithNode)
{
  FV_REQUIRE_TOOL("node");
  const std::vector<QString> expressions = {
    "true ? 1 : missing",   "false ? missing : 2",  "'a' || missing",   "0 && missing",
    "0 || 'dflt'",          "'' || 0 || null",      "1 && 'b' && 3",    "'\\u0041\\x42\\u{43}'",
    "'a\\\nb'",             "'\\0'.length",         "'\\v\\f\\b'.length", "[0 || 'x', 1 && 2][0]",
  };
  const std::vector<TNodeResult> node = RunNode(expressions);
  ASSERT_EQ(node.size(), expressions.size());
  for (size_t i = 0; i < expressions.size(); ++i)
    EXPECT_EQ(DescribeOurs(expressions[i]), Describe(node[i])) << expressions[i].toStdString();
}

}  // namespace
