// deps: fv_html_binding fv_html_script Qt6::Qml Qt6::Core
// Page scripts, two figures. The static script pass over the pages of its browser comparison
// (read from that test's cases, the file named by the first argument, in the page frame the
// test gives them; written as page-N.html into the folder named by the second, for npm jsdom,
// bench/jsdom-scripts.mjs), timed over 100 passes. Then the expression evaluator alone on a
// table of expressions against QJSEngine evaluating the same texts, timed over 2,000 rounds of
// the table; both must give the same values. Each best of three after a warm-up. Prints the
// seconds of one pass over all pages, then "ours_s qjs_s" of one round of the table; exit code 1
// when the pass fails or the engines disagree, 2 when the cases cannot be read or the pages written.

#include "bench/FvBench.h"
#include "html/binding/FvHtml.ScriptPass.h"
#include "html/script/FvHtml.Script.Eval.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr float kWidth = 1000;  // the comparison's window width
constexpr int kDelayMs = 1200;
constexpr int kPasses = 100;
constexpr int kRounds = 2000;

// The string literal at APos (a double quote) with its escapes read; APos moves past it.
QString ReadLiteral(const QString& AText, qsizetype& APos)
{
  QString out;
  for (++APos; APos < AText.size() && AText[APos] != u'"'; ++APos) {
    QChar c = AText[APos];
    if (c == u'\\' && APos + 1 < AText.size()) {
      c = AText[++APos];
      c = c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
    }
    out += c;
  }
  ++APos;
  return out;
}

qsizetype SkipBlanks(const QString& AText, qsizetype APos)
{
  while (APos < AText.size() && AText[APos].isSpace()) ++APos;
  return APos;
}

// Each case opens a line with {"Name", and its page body is the run of adjacent literals after it.
std::vector<QString> ReadCasePages(const QString& ASource)
{
  std::vector<QString> pages;
  const qsizetype start = ASource.indexOf(QLatin1String("kCases[] = {"));
  const qsizetype end = start < 0 ? -1 : ASource.indexOf(QLatin1String("\n};"), start);
  for (qsizetype at = ASource.indexOf(QLatin1String("\n    {\""), start); start >= 0 && at >= 0 && at < end;
       at = ASource.indexOf(QLatin1String("\n    {\""), at + 1)) {
    qsizetype p = at + 6;
    ReadLiteral(ASource, p);
    p = SkipBlanks(ASource, p);
    if (p >= ASource.size() || ASource[p] != u',') continue;
    QString body;
    for (p = SkipBlanks(ASource, p + 1); p < ASource.size() && ASource[p] == u'"'; p = SkipBlanks(ASource, p))
      body += ReadLiteral(ASource, p);
    if (!body.isEmpty())
      pages.push_back(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body +
                      QStringLiteral("</body></html>"));
  }
  return pages;
}

// Forms the evaluator accepts whose values the language gives alike; QJSEngine reads each in
// parentheses, as an expression.
const char* const kExpressions[] = {
    "1 + 2 * 3 - 4 / 8",
    "((((7 + 3) * (2 - 5)) / 4) + 100) * 2.5",
    "17 % 5 + -7 % 3 + 7.5 % 2",
    "'item ' + 42 + ' of ' + (6 * 7) + ' ' + true + ' ' + null",
    "'abc' < 'abd' && '10' < '9' && '10' > 9",
    "1 == '1' && null == undefined && 1 !== 2 && !(null === undefined)",
    "0 || '' || null || 'fallback'",
    "1 && 'b' && 0",
    "(3 > 2 ? 'yes' : 'no') + (0 ? 'a' : 1 ? 'b' : 'c')",
    "!!!!!!!!true",
    "((((((((((((((((1))))))))))))))))) + 1",
    "(0 ? 1 : (1 ? (2 ? (0 ? 4 : (1 ? 5 : 6)) : 7) : 8))",
    "[1, 'two', 3, 'four', 5].length",
    "[10, 20, 30, 40][2]",
    "[[1, [2, [3, [4]]]]][0][1][1][1][0]",
    "{a: 1, b: 'text', c: [1, 2, 3]}.b",
    "{'k': 5, n: null}['k']",
    "{a: [7, {b: 'deep'}]}.a[1].b",
    "Object.keys({x: 1, y: 2, z: 3}).length",
    "new Set([1, 2, 2, 3, 3, 3, 'a']).size",
    "new Map([[1, 'one'], ['k', 'v']]).get('k')",
    "new Set('abcabc').has('c')",
    "Array.from(new Set([3, 3, 4, 'x'])).length + ({x: 1}.hasOwnProperty('x') ? 1 : 0)",
    "'abcdef'[3] + 'xyz'.length",
};

// A value as kind and text, numbers by value, so that both engines' results compare.
struct TPlain {
  int Kind = 0;  // 0 undefined, 1 null, 2 boolean, 3 number, 4 string, 5 other
  double Number = 0;
  QString Text;
  bool operator==(const TPlain& A) const
  {
    return Kind == A.Kind && (Kind == 3 ? std::abs(Number - A.Number) <= 1e-12 * std::max(1.0, std::abs(Number))
                                        : Text == A.Text);
  }
};

TPlain Ours(const QString& AExpression)
{
  TSimpleEventValue v;
  if (!EvaluateScriptExpression(AExpression, QString(), {}, nullptr, v)) return {5, 0, QStringLiteral("FAIL")};
  switch (v.Kind) {
    case sevUndefined: return {0, 0, {}};
    case sevNull: return {1, 0, {}};
    case sevBoolean: return {2, 0, v.BooleanValue ? QStringLiteral("true") : QStringLiteral("false")};
    case sevNumber: return {3, v.NumberValue, {}};
    case sevString: return {4, 0, v.StringValue};
    default: return {5, 0, SimpleEventValueToString(v)};
  }
}

TPlain Theirs(QJSEngine& AEngine, const QString& AExpression)
{
  const QJSValue v = AEngine.evaluate(u'(' + AExpression + u')');
  if (v.isError()) return {5, 0, QStringLiteral("FAIL")};
  if (v.isUndefined()) return {0, 0, {}};
  if (v.isNull()) return {1, 0, {}};
  if (v.isBool()) return {2, 0, v.toString()};
  if (v.isNumber()) return {3, v.toNumber(), {}};
  if (v.isString()) return {4, 0, v.toString()};
  return {5, 0, v.toString()};
}

// Best of three timings of AWork after one warm-up.
double Best(const std::function<void()>& AWork)
{
  double best = 1e30;
  for (int k = 0; k < 4; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    AWork();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (k > 0) best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: PageScripts ORACLE-TEST.cpp PAGE-FOLDER\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const std::vector<QString> pages = ReadCasePages(QString::fromUtf8(FvBenchReadFile(argv[1])));
  if (pages.empty()) {
    std::fprintf(stderr, "no pages in %s\n", argv[1]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[2]));
  for (size_t i = 0; i < pages.size(); ++i) {
    QFile f(folder.filePath(QStringLiteral("page-%1.html").arg(i)));
    if (!f.open(QIODevice::WriteOnly) || f.write(pages[i].toUtf8()) < 0) return 2;
  }

  THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(kWidth);
  options.EnableJavaScriptEngine = true;
  options.JavaScriptDelayMs = kDelayMs;
  bool passed = true;
  size_t sink = 0;
  const double pass = Best([&] {
    for (int k = 0; k < kPasses; ++k)
      for (const QString& page : pages) {
        QString out, diagnostic;
        passed = ApplyInternalJavaScriptRuntime(page, options, out, diagnostic) && passed;
        sink += size_t(out.size());
      }
  });

  std::vector<QString> table;
  for (const char* e : kExpressions) table.push_back(QString::fromUtf8(e));
  QJSEngine engine;
  int disagree = 0;
  for (const QString& e : table) {
    const TPlain a = Ours(e), b = Theirs(engine, e);
    if (!(a == b)) {
      ++disagree;
      std::fprintf(stderr, "disagree: %s: ours %s, QJSEngine %s\n", qPrintable(e),
                   qPrintable(a.Kind == 3 ? QString::number(a.Number) : a.Text),
                   qPrintable(b.Kind == 3 ? QString::number(b.Number) : b.Text));
    }
  }
  const double ours = Best([&] {
    for (int k = 0; k < kRounds; ++k)
      for (const QString& e : table) sink += size_t(Ours(e).Kind);
  });
  const double theirs = Best([&] {
    for (int k = 0; k < kRounds; ++k)
      for (const QString& e : table) sink += size_t(Theirs(engine, e).Kind);
  });
  std::printf("%.6f\n%.6f %.6f\n", pass / kPasses, ours / kRounds, theirs / kRounds);
  std::fprintf(stderr, "pages %zu, expressions %zu, checksum %zu\n", pages.size(), table.size(), sink);
  return passed && disagree == 0 ? 0 : 1;
}
