// Against headless Chromium: one page's listeners (window, document and nested elements; capture,
// once, passive, AbortController signals, removal, stopping and prevention) and a sequence of
// dispatches. The listeners log their name and phase; after each dispatch its return value and
// defaultPrevented are logged. Our runtime, given the same listeners, must log the same lines.

#include "html/binding/FvHtml.EventRuntime.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct TOracleListener {
  const char* Target;  // "window", "document" or an element id
  const char* Type;
  const char* Name;
  const char* Options;  // as written in the call; "" for none
  const char* Extra;    // the rest of the body after the log line
};

const TOracleListener kListeners[] = {
    {"window", "click", "Wc", "true", ""},
    {"window", "click", "Wb", "", ""},
    {"document", "click", "Dc", "{ capture: true }", ""},
    {"document", "click", "Db", "", ""},
    {"outer", "click", "Oc", "true", ""},
    {"outer", "click", "Ob", "", ""},
    {"mid", "click", "Mb", "", ""},
    {"btn", "click", "B1", "", ""},
    {"btn", "click", "Bc", "true", ""},
    {"btn", "click", "B2", "{ once: true }", ""},
    {"mid", "ping", "Mp", "", "e.stopPropagation();"},
    {"outer", "ping", "Op", "", ""},
    {"outer", "halt", "Hc", "true", ""},
    {"btn", "halt", "H1", "", "e.stopImmediatePropagation();"},
    {"btn", "halt", "H2", "", ""},
    {"mid", "halt", "Hm", "", ""},
    {"btn", "cancel", "P1", "{ passive: true }", "e.preventDefault();"},
    {"btn", "cancel", "P2", "", "e.returnValue = false;"},
    {"btn", "sig", "S1", "{ signal: ctl.signal }", ""},
    {"btn", "sig", "S2", "", ""},
    {"btn", "rm", "R1", "", ""},
    {"window", "wping", "Ww", "", "e.cancelBubble = true;"},
    {"window", "wping", "Wx", "", ""},
};

struct TOracleStep {
  const char* Kind;  // "dispatch", "abort" or "remove"
  const char* Target;
  const char* Type;
  bool Bubbles;
  bool Cancelable;
};

const TOracleStep kSteps[] = {
    {"dispatch", "btn", "click", true, false},   {"dispatch", "btn", "click", true, false},
    {"dispatch", "btn", "click", false, false},  {"dispatch", "btn", "ping", true, false},
    {"dispatch", "btn", "halt", true, false},    {"dispatch", "btn", "cancel", true, true},
    {"dispatch", "btn", "cancel", true, false},  {"dispatch", "btn", "sig", true, false},
    {"abort", "", "", false, false},             {"dispatch", "btn", "sig", true, false},
    {"dispatch", "btn", "rm", true, false},      {"remove", "btn", "rm", false, false},
    {"dispatch", "btn", "rm", true, false},      {"dispatch", "window", "wping", true, true},
    {"dispatch", "mid", "click", true, false},
};

QString TargetJs(const char* ATarget)
{
  const QString t = QString::fromLatin1(ATarget);
  return t == u"window" || t == u"document" ? t : QStringLiteral("document.getElementById('%1')").arg(t);
}

class TOracleHost : public THtmlListenerScriptHost {
public:
  QStringList Log;
  void LoadScripts(THtmlViewerJavaScriptEventRuntime& R, const QString&, const THtmlNode*) override
  {
    int source = 0;
    for (const TOracleListener& l : kListeners) {
      const QString options = QString::fromLatin1(l.Options);
      R.AddListener(Target(R, l.Target), QString::fromLatin1(l.Type), QString::fromLatin1(l.Name), QStringLiteral("e"),
                    QString::fromLatin1(l.Name) + QStringLiteral(";") + QString::fromLatin1(l.Extra), options,
                    options.contains(QLatin1String("signal")) ? QStringLiteral("ctl") : QString(), ++source);
    }
  }
  TListenerRunOutcome RunListenerBody(const QString& ABody, const QString&, THtmlViewerDomEventResult& AEvent) override
  {
    Log << ABody.left(ABody.indexOf(u';')) + u':' + QString::number(int(AEvent.Invocations.back().Phase) + 1);
    TListenerRunOutcome o;
    o.OutputText = ABody;
    return o;
  }
  static uint64_t Target(const THtmlViewerJavaScriptEventRuntime& R, const char* AName)
  {
    const QString name = QString::fromLatin1(AName);
    if (name == u"window") return WindowNodeId;
    if (name == u"document") return R.DocumentNodeId();
    uint64_t id = 0;
    R.TryFindElementNodeId(name, id);
    return id;
  }
};

TEST(EventDispatchOracle, ListenerOrderMatchesChromium)
{
  const QString body = QStringLiteral("<div id=outer><div id=mid><button id=btn>b</button></div></div>");
  QString script = QStringLiteral("const ctl = new AbortController();\n");
  int n = 0;
  for (const TOracleListener& l : kListeners) {
    script += QStringLiteral("const f%1 = function (e) { fvOut.push('%2:' + e.eventPhase); %3 };\n")
                  .arg(n)
                  .arg(QString::fromLatin1(l.Name), QString::fromLatin1(l.Extra));
    script += QStringLiteral("%1.addEventListener('%2', f%3%4);\n")
                  .arg(TargetJs(l.Target), QString::fromLatin1(l.Type))
                  .arg(n)
                  .arg(*l.Options ? QStringLiteral(", ") + QString::fromLatin1(l.Options) : QString());
    ++n;
  }
  for (const TOracleStep& s : kSteps) {
    const QString kind = QString::fromLatin1(s.Kind);
    if (kind == u"abort") {
      script += QStringLiteral("ctl.abort();\n");
    } else if (kind == u"remove") {
      for (int i = 0; i < n; ++i)
        if (QString::fromLatin1(kListeners[i].Type) == QString::fromLatin1(s.Type))
          script += QStringLiteral("%1.removeEventListener('%2', f%3);\n").arg(TargetJs(kListeners[i].Target), QString::fromLatin1(s.Type)).arg(i);
    } else {
      script += QStringLiteral("{ const ev = new Event('%1', { bubbles: %2, cancelable: %3 }); const r = %4.dispatchEvent(ev);"
                               " fvOut.push('=' + r + ':' + ev.defaultPrevented); }\n")
                    .arg(QString::fromLatin1(s.Type), s.Bubbles ? "true" : "false", s.Cancelable ? "true" : "false",
                         TargetJs(s.Target));
    }
  }
  const QStringList theirs = FvTestChromiumRun(body, script);
  if (theirs.isEmpty() && !FvTestToolOnPath(QStringLiteral("chromium"))) FV_TEST_MISSING("chromium missing");
  ASSERT_GT(theirs.size(), 40) << "no answer from chromium";

  TOracleHost host;
  THtmlViewerJavaScriptEventRuntime runtime(&host);
  const QString page = QStringLiteral("<!doctype html><html><head></head><body>") + body + QStringLiteral("</body></html>");
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(page);
  runtime.LoadDocument(page, doc->Root());
  for (const TOracleStep& s : kSteps) {
    const QString kind = QString::fromLatin1(s.Kind);
    if (kind == u"abort") {
      runtime.AbortListenerSignal(QStringLiteral("ctl"));
    } else if (kind == u"remove") {
      for (const TOracleListener& l : kListeners)
        if (QString::fromLatin1(l.Type) == QString::fromLatin1(s.Type))
          runtime.RemoveListener(TOracleHost::Target(runtime, l.Target), QString::fromLatin1(s.Type), QString::fromLatin1(l.Name), QString());
    } else {
      THtmlViewerDomEventResult r;
      ASSERT_TRUE(runtime.DispatchEvent(QString::fromLatin1(s.Type), TOracleHost::Target(runtime, s.Target), s.Bubbles,
                                        s.Cancelable, r));
      host.Log << QStringLiteral("=%1:%2").arg(r.DispatchReturnValue ? "true" : "false", r.DefaultPrevented ? "true" : "false");
    }
  }
  EXPECT_EQ(host.Log.join(u' ').toStdString(), theirs.join(u' ').toStdString());
}

}  // namespace
