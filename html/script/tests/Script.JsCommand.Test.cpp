// fvhtml js end to end: the exit status, the printed lines and the error line of a script that
// completes, throws, stops on a budget and is rejected.
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct TJsCase {
  const char* Name;
  const char* Script;
  int Exit;
  const char* Stdout;
  const char* Stderr;
};

const TJsCase kJsCases[] = {
  {"Completes", "let a = [1, , 3]; print(a.length, 'x' + 1);\nfor (let i = 0; i < 2; i++) { print(i); }", 0,
   "3 x1\n0\n1\n", ""},
  {"Throws", "print(1); throw new TypeError('bad');", 1, "1\n", "TypeError: bad\n"},
  {"UsesUpLoopBudget", "while (true) {}", 1, "",
   "InternalError: Listener execution stopped after an invalid local binding operation\n"},
  {"EarlyError", "let a; let a;", 2, "", "SyntaxError: Listener execution rejected by a declaration early error\n"},
  {"BreakOutsideLoop", "print(1); break;", 2, "",
   "SyntaxError: Listener execution rejected a loop control statement outside a loop\n"},
};

class ScriptJsCommandTest : public testing::TestWithParam<TJsCase> {};

TEST_P(ScriptJsCommandTest, Runs)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built");
  const auto& c = GetParam();
  const TFvToolResult r = FvTestRunTool(tool, {QStringLiteral("js")}, QByteArray(c.Script));
  EXPECT_EQ(r.ExitCode, c.Exit);
  EXPECT_EQ(r.Stdout.toStdString(), c.Stdout);
  // Qt may add its own lines about the environment; the error is the last line.
  QList<QByteArray> lines = r.Stderr.split('\n');
  lines.removeIf([](const QByteArray& L) { return L.isEmpty() || L.startsWith("QStandardPaths:"); });
  const std::string last = lines.isEmpty() ? std::string() : lines.last().toStdString() + "\n";
  EXPECT_EQ(last, c.Stderr);
}

INSTANTIATE_TEST_SUITE_P(Command, ScriptJsCommandTest, testing::ValuesIn(kJsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
