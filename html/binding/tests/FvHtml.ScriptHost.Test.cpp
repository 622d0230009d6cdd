// The page-script host behind the event runtime: listener bodies run on the executor, their
// failures come back worded by the runtime, and the listeners after a failing one still run.
// Also fvhtml event end to end.

#include "html/binding/FvHtml.ScriptHost.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// AFirstBody becomes the body of the first listener, while the second does nothing but stop
// propagation. A run that reports stopped propagation has therefore reached the second listener,
// whatever happened in the first.
QString ListenerPage(const char* AFirstBody)
{
  return QStringLiteral("<button id=b>go</button><script>const b = document.getElementById('b');\n"
                        "b.addEventListener('click', function (e) { %1 });\n"
                        "b.addEventListener('click', (ev) => { ev.stopPropagation(); });</script>")
      .arg(QString::fromUtf8(AFirstBody));
}

struct THostCase {
  const char* Name;
  const char* Body;
  const char* Diagnostic;  // how the run's diagnostic begins
  // True only where the body gets as far as preventDefault. EarlyError calls it too but expects
  // false, because a declaration error turns the whole body down before its first statement runs.
  bool DefaultPrevented;
};

// EndlessLoop and StringDoubling have no exit of their own, so the executor has to end them, and
// both come back under the same wording.
const THostCase kHostCases[] = {
    {"Completes", "e.preventDefault();", "DOM event click dispatched to 2 listener(s), defaultPrevented=True", true},
    {"Throws", "throw new Error('bad');", "Listener execution stopped after an uncaught throw: Error: bad;", false},
    {"BreakOutsideLoop", "break;", "Listener execution rejected a loop control statement outside a loop;", false},
    {"EndlessLoop", "while (true) {}", "Listener execution stopped after an invalid local binding operation;", false},
    {"StringDoubling", "let s = 'ab'; for (;;) { s = s + s; }", "Listener execution stopped after an invalid local binding operation;", false},
    {"EarlyError", "let a = 1; let a = 2; e.preventDefault();", "Listener execution rejected by a declaration early error;", false},
};

class ScriptHostTable : public testing::TestWithParam<THostCase> {};

TEST_P(ScriptHostTable, OutcomeAndTheListenersAfter)
{
  const QString page = ListenerPage(GetParam().Body);
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(page);
  THtmlViewerJavaScriptEventRuntime runtime(&HtmlPageScriptHost());
  runtime.LoadDocument(page, doc->Root());
  // Both listeners are registered whatever the first body holds, even one that is rejected later,
  // so a wrong count here points to loading and not to dispatch.
  ASSERT_EQ(runtime.ListenerCount(), 2);
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(runtime.DispatchEvent(QStringLiteral("click"), FindElementById(doc->Root(), QStringLiteral("b"))->NodeId, true,
                                    true, r));
  // Only the beginning is compared; the table leaves open what the runtime adds after it.
  EXPECT_TRUE(r.DiagnosticText.startsWith(QString::fromUtf8(GetParam().Diagnostic))) << qPrintable(r.DiagnosticText);
  EXPECT_EQ(r.DefaultPrevented, GetParam().DefaultPrevented);
  // A listener that failed still counts as an invocation, so the number is two for every row.
  EXPECT_EQ(r.Invocations.size(), 2);
  EXPECT_TRUE(r.PropagationStopped);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptHostTable, testing::ValuesIn(kHostCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptHostCommand, EventPrintsTheRecord)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built");
  const QString path = FvTestTempDir() + QStringLiteral("/events.html");
  // The event is fired at the inner i element. The div's listener meets it on the way down, and
  // the window's listener, on the way up, is the only one that prevents the default.
  ASSERT_TRUE(FvTestWriteFile(path, "<div id=o><i id=t>x</i></div><script>const o = document.getElementById('o');\n"
                                    "o.addEventListener('ping', function (e) { }, { capture: true });\n"
                                    "window.addEventListener('ping', (e) => { e.preventDefault(); });</script>"));
  const TFvToolResult r = FvTestRunTool(tool, {QStringLiteral("event"), path, QStringLiteral("ping"), QStringLiteral("#t")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_TRUE(r.Stdout.contains("\"defaultPrevented\":true")) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("{\"currentTarget\":\"window\",\"phase\":\"bubbling\",\"listener\":1,\"capture\":false}"))
      << r.Stdout.constData();
  // The match starts at the phase, so how the div is named as currentTarget is left open.
  EXPECT_TRUE(r.Stdout.contains("\"phase\":\"capturing\",\"listener\":0,\"capture\":true}")) << r.Stdout.constData();
}

}  // namespace
