// The event runtime's registration and dispatch: paths, phases, stops, prevention, once,
// removal and signals, and the diagnostics of listener outcomes. A stand-in host runs a body by
// handing back its text as the output of the statements that ran.

#include "html/binding/FvHtml.EventRuntime.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Bodies: "early;", "fail;", "throw TEXT;" and "break;" stand for those outcomes; any other text
// ran whole.
class TStandInHost : public THtmlListenerScriptHost {
public:
  std::function<void(THtmlViewerJavaScriptEventRuntime&)> Register;
  void LoadScripts(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString&, const THtmlNode*) override
  {
    if (Register) Register(ARuntime);
  }
  TListenerRunOutcome RunListenerBody(const QString& ABody, const QString&, THtmlViewerDomEventResult&) override
  {
    TListenerRunOutcome o;
    o.OutputText = ABody;
    o.EarlyError = ABody.startsWith(QLatin1String("early;"));
    o.Failed = ABody.startsWith(QLatin1String("fail;"));
    o.Thrown = ABody.startsWith(QLatin1String("throw "));
    if (o.Thrown) o.ThrownText = ABody.mid(6, ABody.indexOf(u';') - 6);
    o.LoopControl = ABody.startsWith(QLatin1String("break;"));
    return o;
  }
};

const char* const kPage = "<div id=outer><div id=mid><input id=t></div></div><p id=Foo></p><p id=foo></p>";

class EventRuntimeTest : public testing::Test {
protected:
  void Load(std::function<void(THtmlViewerJavaScriptEventRuntime&)> ARegister)
  {
    Host.Register = [this, ARegister](THtmlViewerJavaScriptEventRuntime& R) {
      Root = R.DocumentNodeId();
      ASSERT_TRUE(R.TryFindElementNodeId(QStringLiteral("t"), T));
      ASSERT_TRUE(R.TryFindElementNodeId(QStringLiteral("mid"), Mid));
      ASSERT_TRUE(R.TryFindElementNodeId(QStringLiteral("outer"), Outer));
      ARegister(R);
    };
    Doc = THtmlDomDocument::Parse(QString::fromLatin1(kPage));
    Runtime.LoadDocument(QString::fromLatin1(kPage), Doc->Root());
  }
  // "target/phase/sequence" for each invocation.
  static QString Trace(const THtmlViewerDomEventResult& R, const QHash<uint64_t, QString>& ANames)
  {
    QStringList out;
    for (const auto& i : R.Invocations) out << ANames.value(i.CurrentTargetNodeId) + u'/' + QString::number(i.Phase) + u'/' + QString::number(i.ListenerSequence);
    return out.join(u' ');
  }
  QHash<uint64_t, QString> Names() const { return {{WindowNodeId, "w"}, {Root, "r"}, {Outer, "o"}, {Mid, "m"}, {T, "t"}}; }

  TStandInHost Host;
  THtmlViewerJavaScriptEventRuntime Runtime{&Host};
  std::unique_ptr<THtmlDomDocument> Doc;
  uint64_t Root = 0, Outer = 0, Mid = 0, T = 0;
};

TEST_F(EventRuntimeTest, EmptyLoadsAndLookups)
{
  Runtime.LoadDocument(QStringLiteral("  "), nullptr);
  EXPECT_EQ(Runtime.DocumentNodeId(), 0u);
  Load([](auto&) {});
  EXPECT_EQ(Runtime.DocumentNodeId(), Doc->Root()->NodeId);
  // Of the two paragraphs with the id foo (case ignored), the first in document order wins.
  THtmlNode* body = Doc->Root()->Children.back()->Children.back().get();
  ASSERT_EQ(body->TagName, u"body");
  uint64_t id = 0;
  EXPECT_TRUE(Runtime.TryFindElementNodeId(QStringLiteral("  FOO "), id));
  EXPECT_EQ(id, body->Children[1]->NodeId);
  EXPECT_FALSE(Runtime.TryFindElementNodeId(QStringLiteral("nothing"), id));
  EXPECT_EQ(id, 0u);
  Runtime.Clear();
  EXPECT_EQ(Runtime.DocumentNodeId(), 0u);
  EXPECT_FALSE(Runtime.TryFindElementNodeId(QStringLiteral("t"), id));
}

TEST_F(EventRuntimeTest, TargetsOutsideTheDocument)
{
  Load([](auto&) {});
  THtmlViewerDomEventResult r;
  for (const auto& [type, target] : std::vector<std::pair<QString, uint64_t>>{{" ", T}, {"click", 0}, {"click", 0xABCDEFull}}) {
    EXPECT_FALSE(Runtime.DispatchEvent(type, target, true, true, r));
    EXPECT_EQ(r.DiagnosticText, u"DOM event target is not part of the document");
    EXPECT_FALSE(r.DispatchReturnValue);
    EXPECT_TRUE(r.Invocations.isEmpty());
  }
}

TEST_F(EventRuntimeTest, PhasesInOrder)
{
  Load([this](THtmlViewerJavaScriptEventRuntime& R) {
    int source = 0;
    for (uint64_t target : {WindowNodeId, Root, Outer, Mid, T}) {
      R.AddListener(target, "Click", QStringLiteral("b%1").arg(source), "e", "x;", "", "", source);
      ++source;
      R.AddListener(target, "click", QStringLiteral("c%1").arg(source), "e", "x;", "{ capture: true }", "", source);
      ++source;
    }
  });
  EXPECT_EQ(Runtime.ListenerCount(), 10);
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral(" CLICK "), T, true, false, r));
  EXPECT_EQ(Trace(r, Names()), u"w/0/1 r/0/3 o/0/5 m/0/7 t/1/9 t/1/8 m/2/6 o/2/4 r/2/2 w/2/0");
  EXPECT_EQ(r.EventType, u"click");
  EXPECT_TRUE(r.IsTrusted);
  EXPECT_TRUE(r.DispatchReturnValue);
  EXPECT_EQ(r.DiagnosticText, u"DOM event click dispatched to 10 listener(s), defaultPrevented=False");
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("click"), T, false, false, r));
  EXPECT_EQ(Trace(r, Names()), u"w/0/1 r/0/3 o/0/5 m/0/7 t/1/9 t/1/8");
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("click"), WindowNodeId, true, false, r));
  EXPECT_EQ(Trace(r, Names()), u"w/1/1 w/1/0");
}

TEST_F(EventRuntimeTest, StopsPreventionAndValidity)
{
  Load([this](THtmlViewerJavaScriptEventRuntime& R) {
    R.AddListener(Root, "a", "1", "e", "e.stopPropagation();", "true", "", 1);
    R.AddListener(Root, "a", "2", "e", "x;", "true", "", 2);
    R.AddListener(T, "a", "3", "e", "x;", "", "", 3);
    R.AddListener(T, "b", "4", "ev", "ev.stopImmediatePropagation(); event.preventDefault();", "", "", 4);
    R.AddListener(T, "b", "5", "e", "x;", "", "", 5);
    R.AddListener(T, "c", "6", "e", "e.preventDefault();", "{passive: true}", "", 6);
    R.AddListener(T, "c", "7", "e", "this.setCustomValidity('x'); e.target.setCustomValidity(\"\");", "", "", 7);
    R.AddListener(Mid, "c", "8", "e", "e.currentTarget.setCustomValidity('m'); e.returnValue = false;", "", "", 8);
  });
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("a"), T, true, true, r));
  EXPECT_EQ(Trace(r, Names()), u"r/0/0 r/0/1");
  EXPECT_TRUE(r.PropagationStopped);
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("b"), T, true, true, r));
  EXPECT_EQ(Trace(r, Names()), u"t/1/3");
  EXPECT_TRUE(r.ImmediatePropagationStopped && r.DefaultPrevented);
  EXPECT_FALSE(r.DispatchReturnValue);
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("b"), T, true, false, r));
  EXPECT_FALSE(r.DefaultPrevented);  // not cancelable
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("c"), T, true, true, r));
  EXPECT_TRUE(r.DefaultPrevented);  // by the bubbling listener of mid, not the passive one
  ASSERT_EQ(r.CustomValidityChanges.size(), 3);
  // Changes for the target are looked for before those for the current target.
  EXPECT_EQ(r.CustomValidityChanges[0], (THtmlViewerDomCustomValidityChange{T, ""}));
  EXPECT_EQ(r.CustomValidityChanges[1], (THtmlViewerDomCustomValidityChange{T, "x"}));
  EXPECT_EQ(r.CustomValidityChanges[2], (THtmlViewerDomCustomValidityChange{Mid, "m"}));
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("c"), T, false, true, r));
  EXPECT_FALSE(r.DefaultPrevented);
  EXPECT_EQ(r.DiagnosticText, u"DOM event c dispatched to 2 listener(s), defaultPrevented=False");
}

TEST_F(EventRuntimeTest, RegistrationRules)
{
  Load([this](THtmlViewerJavaScriptEventRuntime& R) {
    R.AddListener(T, "k", "h", "", "x;", "", "", 5);
    R.AddListener(T, "K", "H", "", "x;", "", "", 6);      // the same callback again
    R.AddListener(T, "k", "h", "", "x;", "true", "", 7);  // capture: another listener
    R.AddListener(T, "k", "once", "", "x;", "{ once: true }", "", 1);
    R.AddListener(T, "k", "s", "", "x;", "{signal: c.signal}", "c", 2);
    R.AddListener(0, "k", "z", "", "x;", "", "", 3);
    R.AddListener(T, "k", " ", "", "x;", "", "", 4);
    R.AbortListenerSignal("c");
    R.AddListener(T, "k", "s2", "", "x;", "", "c", 8);  // after the abort: not registered
    R.RemoveListener(T, "k", "h", "{capture: true}");
    EXPECT_TRUE(R.DispatchStartupEvent("k", T, false, false, false, hdedString, "d"));
    EXPECT_FALSE(R.DispatchStartupEvent("k", 0, false, false, false, hdedUndefined, ""));
  });
  // Sorted by source position: once (1), s (2, aborted), h (5), h capture (7, removed). The
  // start-up dispatch reached h and once, which it used up.
  EXPECT_EQ(Runtime.ListenerCount(), 1);
  ASSERT_EQ(Runtime.Listeners().size(), 4u);
  EXPECT_EQ(Runtime.Listeners()[0]->CallbackIdentity, u"once");
  EXPECT_EQ(Runtime.Listeners()[0]->EventObjectName, u"event");
  EXPECT_TRUE(Runtime.Listeners()[0]->Removed && Runtime.Listeners()[1]->Removed && Runtime.Listeners()[3]->Removed);
  ASSERT_EQ(Runtime.StartupDispatchCount(), 1);
  THtmlViewerDomEventResult s;
  EXPECT_FALSE(Runtime.TryGetStartupDispatch(1, s));
  ASSERT_TRUE(Runtime.TryGetStartupDispatch(0, s));
  EXPECT_FALSE(s.IsTrusted);
  EXPECT_EQ(s.DetailKind, hdedString);
  // During the load a listener's sequence is its registration order.
  EXPECT_EQ(Trace(s, Names()), u"t/1/0 t/1/2");
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("k"), T, false, false, r));
  EXPECT_EQ(Trace(r, Names()), u"t/1/2");
}

struct TOutcomeCase {
  const char* Name;
  const char* FirstBody;
  bool Prevented;
  const char* Diagnostic;
};

const TOutcomeCase kOutcomes[] = {
    {"EarlyError", "early; e.preventDefault();", false, "Listener execution rejected by a declaration early error; "},
    {"Failed", "fail; e.preventDefault();", true, "Listener execution stopped after an invalid local binding operation; "},
    {"ThrownKeepsEarlierCalls", "throw boom; e.preventDefault();", true, "Listener execution stopped after an uncaught throw: boom; "},
    {"BreakDropsOutput", "break; e.preventDefault();", false, "Listener execution rejected a loop control statement outside a loop; "},
    {"Plain", "e.preventDefault();", true, ""},
};

class EventOutcomeTest : public EventRuntimeTest, public testing::WithParamInterface<TOutcomeCase> {};

TEST_P(EventOutcomeTest, DiagnosticAndLaterListenersRun)
{
  Load([this](THtmlViewerJavaScriptEventRuntime& R) {
    R.AddListener(T, "go", "1", "e", QString::fromUtf8(GetParam().FirstBody), "", "", 1);
    R.AddListener(T, "go", "2", "e", "x;", "", "", 2);
  });
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(Runtime.DispatchEvent(QStringLiteral("go"), T, true, true, r));
  EXPECT_EQ(r.Invocations.size(), 2);
  EXPECT_EQ(r.DefaultPrevented, GetParam().Prevented);
  EXPECT_EQ(r.DiagnosticText.toStdString(),
            std::string(GetParam().Diagnostic) + "DOM event go dispatched to 2 listener(s), defaultPrevented=" +
                (GetParam().Prevented ? "True" : "False"));
}

INSTANTIATE_TEST_SUITE_P(Binding, EventOutcomeTest, testing::ValuesIn(kOutcomes),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EventRuntimeDepth, PathIsBounded)
{
  QString html;
  for (int i = 0; i < 5000; ++i) html += QStringLiteral("<div>");
  html += QStringLiteral("<b id=leaf></b>");
  auto doc = THtmlDomDocument::Parse(html);
  TStandInHost host;
  THtmlViewerJavaScriptEventRuntime runtime(&host);
  uint64_t leaf = 0;
  host.Register = [&](THtmlViewerJavaScriptEventRuntime& R) {
    ASSERT_TRUE(R.TryFindElementNodeId(QStringLiteral("leaf"), leaf));
    R.AddListener(leaf, "x", "1", "", "x;", "", "", 1);
    R.AddListener(WindowNodeId, "x", "2", "", "x;", "true", "", 2);
    for (int i = 0; i < 100000; ++i) R.AddListener(leaf, "y", QString::number(i), "", "x;", "", "", 3 + i);
  };
  runtime.LoadDocument(html, doc->Root());
  THtmlViewerDomEventResult r;
  ASSERT_TRUE(runtime.DispatchEvent(QStringLiteral("x"), leaf, true, false, r));
  // The window lies beyond the path's 256 entries: its capture listener does not run.
  EXPECT_EQ(r.Invocations.size(), 1);
  ASSERT_TRUE(runtime.DispatchEvent(QStringLiteral("y"), leaf, true, false, r));
  EXPECT_EQ(r.Invocations.size(), 100000);
}

}  // namespace
