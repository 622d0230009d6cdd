// Against headless Chromium: pages register listeners (inline, named, handleEvent objects,
// capture, once, removal, AbortController signals); events are dispatched at their elements.
// Every listener body begins with log('name'). Chromium runs the page with a driver script of
// the test that dispatches the same events and writes the log into the body; we load the page
// into the event runtime through the page-script host, dispatch, and name each invocation by
// the log call of its listener. The two logs must be equal.

#include "html/binding/FvHtml.ScriptHost.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "platform/testing/FvTestUtil.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Both engines get the same Body text, so a difference in the logs can only come from how events
// are handled. Name also becomes a file name and part of a profile directory, so it must be valid
// in a path.
struct TEventOracleCase {
  const char* Name;
  const char* Body;    // the page's elements and scripts
  // Run in this order on one loaded page, so the effects of a dispatch carry over to the next;
  // dispatching the same event twice is how a once listener is shown to be gone.
  std::vector<std::pair<const char*, const char*>> Dispatches;  // (element id, event type)
};

// OnceRemovalSignals traced: named is removed, signalled goes with the abort, and afterAbort is
// never added because its signal is already aborted. The first ping logs once, kept and object,
// and the second kept and object. The whole log reads "#ping once kept object prevented=false
// #ping kept object prevented=false".
const TEventOracleCase kCases[] = {
    {"PhasesAndOrder",
     "<div id=outer><p id=mid><b id=t>x</b></p></div><script>\n"
     "const outer = document.getElementById('outer'); const mid = document.getElementById('mid');\n"
     "const t = document.getElementById('t');\n"
     "outer.addEventListener('click', function (e) { log('outerBubble'); });\n"
     "outer.addEventListener('click', function (e) { log('outerCapture'); }, true);\n"
     "mid.addEventListener('click', (e) => { log('midCapture'); }, { capture: true });\n"
     "t.addEventListener('click', function (e) { log('target1'); });\n"
     "t.addEventListener('click', e => { log('target2'); });\n"
     "document.addEventListener('click', function (e) { log('documentCapture'); }, true);\n"
     "window.addEventListener('click', function (e) { log('windowBubble'); });\n"
     "</script>",
     {{"t", "click"}, {"mid", "click"}}},
    {"StopsAndPrevention",
     "<form id=f><input id=i><button id=b>go</button></form><script>\n"
     "const f = document.getElementById('f'); const i = document.getElementById('i'); const b = document.getElementById('b');\n"
     "f.addEventListener('input', function (e) { log('formInput'); });\n"
     "i.addEventListener('input', function (e) { log('input1'); e.stopPropagation(); });\n"
     "i.addEventListener('input', function (e) { log('input2'); });\n"
     "f.addEventListener('change', function (e) { log('formChange'); e.preventDefault(); });\n"
     "b.addEventListener('change', function (e) { log('change1'); e.stopImmediatePropagation(); });\n"
     "b.addEventListener('change', function (e) { log('change2'); });\n"
     "f.addEventListener('submit', function (e) { log('submit'); e.preventDefault(); });\n"
     "</script>",
     {{"i", "input"}, {"b", "change"}, {"f", "submit"}, {"f", "change"}}},
    {"OnceRemovalSignals",
     "<button id=b>go</button><script>\n"
     "const b = document.getElementById('b'); const ctl = new AbortController();\n"
     "function named(e) { log('named'); }\n"
     "const kept = function (e) { log('kept'); };\n"
     "const handler = { handleEvent(e) { log('object'); } };\n"
     "b.addEventListener('ping', function (e) { log('once'); }, { once: true });\n"
     "b.addEventListener('ping', named);\n"
     "b.addEventListener('ping', kept);\n"
     "b.addEventListener('ping', handler);\n"
     "b.addEventListener('ping', (e) => { log('signalled'); }, { signal: ctl.signal });\n"
     "b.removeEventListener('ping', named);\n"
     "ctl.abort();\n"
     "b.addEventListener('ping', (e) => { log('afterAbort'); }, { signal: ctl.signal });\n"
     "</script>",
     {{"b", "ping"}, {"b", "ping"}}},
};

// The name in the log('name') call a body begins with.
QString LoggedName(const QString& ABody)
{
  // Captures letters and digits only, so a listener's log name must consist of nothing else.
  return CachedRegExMatch(ABody, QStringLiteral("log\\('([A-Za-z0-9]+)'\\)")).Captured(1);
}

QString OurLog(const TEventOracleCase& C)
{
  // The same page frame as Chromium's but without the log function and the driver: here the names
  // are read out of the listener bodies, so no call to log has to work.
  const QString page = QStringLiteral("<!doctype html><html><head></head><body>") + QString::fromUtf8(C.Body) +
                       QStringLiteral("</body></html>");
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(page);
  THtmlViewerJavaScriptEventRuntime runtime(&HtmlPageScriptHost());
  // Loaded once, before all the dispatches, so that removed and once listeners behave across them
  // as they do in the browser's single page.
  runtime.LoadDocument(page, doc->Root());
  QStringList log;
  for (const auto& [id, type] : C.Dispatches) {
    log << QStringLiteral("#%1").arg(QLatin1String(type));
    THtmlViewerDomEventResult r;
    runtime.DispatchEvent(QString::fromLatin1(type), FindElementById(doc->Root(), QString::fromLatin1(id))->NodeId, true, true, r);
    // An invocation carries only the listener's sequence number, so the body is looked up in the
    // runtime's list. This runs after the dispatch has returned and needs the list to still hold a
    // once listener that has just been used up.
    for (const THtmlViewerDomEventInvocation& inv : r.Invocations)
      for (const auto& l : runtime.Listeners())
        if (l->Sequence == inv.ListenerSequence) log << LoggedName(l->BodyText);
    log << QStringLiteral("prevented=%1").arg(r.DefaultPrevented ? "true" : "false");
  }
  return log.join(u' ');
}

// The log function stands in the head because listeners call it, and the driver follows the body
// because it needs the elements and their listeners in place.
QString ChromiumPage(const TEventOracleCase& C)
{
  QString driver = QStringLiteral("<script>\n");
  // The argument of the second push is evaluated before the push itself, so the names logged
  // during the dispatch land between the "#type" entry and the "prevented=" entry. dispatchEvent
  // returns false when the default was prevented, hence the negation.
  for (const auto& [id, type] : C.Dispatches)
    driver += QStringLiteral("__out.push('#%2'); __out.push('prevented=' + !document.getElementById('%1').dispatchEvent("
                             "new Event('%2', { bubbles: true, cancelable: true })));\n")
                  .arg(QLatin1String(id), QLatin1String(type));
  // Written after the last dispatch, into an attribute, so that the finished log is part of the
  // DOM that Chromium prints.
  driver += QStringLiteral("document.body.setAttribute('data-log', __out.join(' '));\n</script>");
  return QStringLiteral("<!doctype html><html><head><script>const __out = []; function log(n) { __out.push(n); }\n"
                        "</script></head><body>") +
         QString::fromUtf8(C.Body) + driver + QStringLiteral("</body></html>");
}

class ScriptHostOracle : public testing::TestWithParam<TEventOracleCase> {};

TEST_P(ScriptHostOracle, ListenerOrderAndFlagsAsChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const TEventOracleCase& C = GetParam();
  const QString dir = FvTestTempDir();
  const QString name = QString::fromLatin1(C.Name);
  const QString pagePath = dir + u'/' + name + QStringLiteral(".html");
  ASSERT_TRUE(FvTestWriteFile(pagePath, ChromiumPage(C).toUtf8()));
  // --dump-dom prints the page's DOM to standard output once its scripts have run. Each case has
  // its own profile directory, so cases running side by side do not share one.
  const TFvToolResult chromium = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
       QStringLiteral("--user-data-dir=") + dir + QStringLiteral("/chromium-") + name, QStringLiteral("--dump-dom"),
       QUrl::fromLocalFile(pagePath).toString()});
  ASSERT_EQ(chromium.ExitCode, 0) << chromium.Stderr.constData();
  const QString dump = QString::fromUtf8(chromium.Stdout);
  // The log holds only letters, digits, spaces, '#' and '=', none of which is escaped in an
  // attribute, so the captured text can be compared as it is. The driver's own source is in the
  // dump too, but it has a quote and a comma after data-log and does not match.
  const TFvRegexMatch m = CachedRegExMatch(dump, QStringLiteral("data-log=\"([^\"]*)\""));
  // Without a match the driver did not reach its last statement, and comparing the logs would say
  // nothing about listener order.
  ASSERT_GE(m.Start, 0) << "no log in Chromium's DOM";
  // The type before a dispatch, the names during it, "prevented=" after it returned.
  EXPECT_EQ(OurLog(C).toStdString(), m.Captured(1).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptHostOracle, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
