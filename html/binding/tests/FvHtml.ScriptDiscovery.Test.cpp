// Script discovery: the operations one script gives (targets, identities, details, claimed
// statements), the element variables it derives, and a whole load on the event runtime
// (listeners added, removed and aborted; the page's own dispatches).

#include "html/binding/FvHtml.ScriptDiscovery.h"
#include "html/binding/FvHtml.ScriptQueries.h"

#include <gtest/gtest.h>

namespace {

// Registers through the discovery; a body "runs" by being recorded.
class TDiscoveryHost : public THtmlListenerScriptHost {
public:
  // Bodies in the order they ran, trimmed. The host may serve several loads and dispatches, so a
  // test clears this list before the step it wants to observe.
  QStringList Ran;
  // The runtime passes itself in while loading a document, so discovery registers on the very
  // object whose listeners and dispatches the test reads afterwards.
  void LoadScripts(THtmlViewerJavaScriptEventRuntime& ARuntime, const QString& AHtml, const THtmlNode* ARoot) override
  {
    LoadPageScriptOperations(ARuntime, AHtml, ARoot);
  }
  // Nothing in the body is interpreted: an event dispatch or a DOM change written there has no
  // effect through this host.
  TListenerRunOutcome RunListenerBody(const QString& ABody, const QString&, THtmlViewerDomEventResult&) override
  {
    Ran << ABody.trimmed();
    TListenerRunOutcome o;
    // The body goes back untrimmed, unlike the entry recorded in Ran.
    o.OutputText = ABody;
    return o;
  }
};

// Keeps the document beside the context because Context.Root points into the tree that Doc owns.
// Moving the struct moves only the owning pointer, so the node addresses stay valid.
struct TDiscovered {
  std::unique_ptr<THtmlDomDocument> Doc;
  TScriptLoadContext Context;
  // Dereferences the lookup without a check, so the id must exist in the page.
  uint64_t Id(const char* AId) const { return FindElementById(Doc->Root(), QString::fromLatin1(AId))->NodeId; }
};

// One script over a page, discovered (not executed).
TDiscovered Discover(const char* APage, const char* AScript)
{
  TDiscovered d;
  d.Doc = THtmlDomDocument::Parse(QString::fromUtf8(APage));
  d.Context.Root = d.Doc->Root();
  // A listener put on document resolves to this id, which the DOMContentLoaded test compares
  // against.
  d.Context.DocumentNodeId = d.Doc->Root()->NodeId;
  d.Context.ScriptText = QString::fromUtf8(AScript);
  // A non-zero offset makes it visible that positions are counted from the start of the page's
  // script and not of the text alone: it appears in SourceIndex and as the middle part of
  // identities such as function:10:1.
  d.Context.ScriptOffset = 10;
  // Reads the fields set above and stores what it finds in the same context, so it has to come
  // after them.
  DiscoverScriptOperations(d.Context);
  return d;
}

// Init and Constructor are pasted into the script as source text; Kind and Text are what the found
// operation must carry.
struct TDetailCase {
  const char* Name;
  const char* Init;
  const char* Constructor;
  THtmlViewerDomEventDetailKind Kind;
  const char* Text;
};

// A number keeps its source spelling (-1.5e3, not -1500), while a boolean is matched in any case
// and stored in lower case. An object literal gives an undefined detail with empty text, and so
// does a detail handed to the plain Event constructor, which carries none.
const TDetailCase kDetailCases[] = {
    {"String", "{ detail: 'a b' }", "CustomEvent", hdedString, "a b"},
    {"Number", "{ bubbles: true, detail: -1.5e3 }", "CustomEvent", hdedNumber, "-1.5e3"},
    {"BooleanUpper", "{ detail: TRUE }", "CustomEvent", hdedBoolean, "true"},
    {"Null", "{ detail: null }", "CustomEvent", hdedNull, "null"},
    {"ObjectDetail", "{ detail: { a: 1 } }", "CustomEvent", hdedUndefined, ""},
    {"PlainEvent", "{ detail: 'x' }", "Event", hdedUndefined, ""},
};

class ScriptDiscoveryDetail : public testing::TestWithParam<TDetailCase> {};

TEST_P(ScriptDiscoveryDetail, DetailOfTheDispatch)
{
  const TDetailCase& C = GetParam();
  // The two-argument arg() fills both places in one pass, so a percent sign inside a row's literal
  // would not be taken for a place marker. The first row gives new CustomEvent('ping', { detail:
  // 'a b' }).
  const QString script =
      QStringLiteral("document.getElementById('b').dispatchEvent(new %1('ping', %2));").arg(QLatin1String(C.Constructor), QLatin1String(C.Init));
  TDiscovered d = Discover("<button id=b></button>", script.toUtf8().constData());
  // An assertion and not an expectation, because the next line indexes the first element.
  ASSERT_EQ(d.Context.PendingOperations.size(), 1u);
  const TSimpleEventOperation& op = d.Context.PendingOperations[0];
  EXPECT_EQ(op.Kind, seoDispatchEvent);
  EXPECT_EQ(op.TargetNodeId, d.Id("b"));
  EXPECT_EQ(op.EventType, QStringLiteral("ping"));
  EXPECT_EQ(op.DetailKind, C.Kind);
  EXPECT_EQ(op.DetailText, QString::fromUtf8(C.Text));
  // The statement starts at the first character of the script. Positions count from 1 and are
  // added to the offset of 10, so the index is 11.
  EXPECT_EQ(op.SourceIndex, 10 + 1);
}

INSTANTIATE_TEST_SUITE_P(Binding, ScriptDiscoveryDetail, testing::ValuesIn(kDetailCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScriptDiscovery, InnerListenerOfDomContentLoadedIsFound)
{
  // The outer body holds four statements of different kinds, and only the inline listener among
  // them is to become a listener operation of its own.
  const char* script = "const btn = document.getElementById('b');\n"
                       "document.addEventListener('DOMContentLoaded', () => { btn.addEventListener('click', (e) => { go(e); }); "
                       "btn.addEventListener('click', named); btn.dispatchEvent(new Event('click')); ctl.abort(); });";
  TDiscovered d = Discover("<button id=b></button>", script);
  // The pointers lead into PendingOperations, which must not grow or change while they are in use.
  std::vector<const TSimpleEventOperation*> ops;
  for (const auto& op : d.Context.PendingOperations) {
    // The named-callback call and the dispatch inside the outer body are claimed and not read;
    // the abort is read before listeners claim anything, but names no controller.
    EXPECT_TRUE(op.Kind == seoAddListener || op.Kind == seoAbortController) << op.Kind;
    EXPECT_TRUE(op.CallbackName.isEmpty());
    if (op.Kind == seoAddListener) ops.push_back(&op);
  }
  // The inner listener (variable target) and the outer one (document).
  ASSERT_EQ(ops.size(), 2u);
  // The list is not in source order: the inner listener comes before the outer one that encloses
  // it.
  EXPECT_EQ(ops[0]->TargetNodeId, d.Id("b"));
  EXPECT_EQ(ops[0]->EventType, QStringLiteral("click"));
  EXPECT_EQ(ops[0]->EventObjectName, QStringLiteral("e"));
  EXPECT_EQ(ops[0]->BodyText, QStringLiteral(" go(e); "));
  // The search finds the first of the two calls on btn, the one with the inline callback. It
  // stands at index 96, so its position from 1 is 97 and the expected identity is inline:10:97.
  const int inner = int(QString::fromUtf8(script).indexOf(QStringLiteral("btn.addEventListener"))) + 1;
  EXPECT_EQ(ops[0]->CallbackIdentity, QStringLiteral("inline:10:%1").arg(inner));
  EXPECT_EQ(ops[1]->TargetNodeId, d.Context.DocumentNodeId);
  EXPECT_EQ(ops[1]->EventType, QStringLiteral("DOMContentLoaded"));
  // The outer body is kept whole as text, including the statements for which no operation was
  // made.
  EXPECT_TRUE(ops[1]->BodyText.contains(QStringLiteral("named")));
}

TEST(ScriptDiscovery, DerivedVariablesInAnyOrder)
{
  // c is declared from b before b itself is declared, so one pass in source order could not
  // resolve it; both must still end at the div with id p.
  TDiscovered d = Discover("<div id=p><span id=x></span><i></i></div>",
                           "const a = document.getElementById('x'); const c = b; const b = a.parentNode; "
                           "const k = b.children[1]; const far = b.children[256]; const EL = document.querySelector('i');");
  const auto& vars = d.Context.ElementVariables;
  EXPECT_EQ(vars.value(QStringLiteral("a")), d.Id("x"));
  EXPECT_EQ(vars.value(QStringLiteral("b")), d.Id("p"));
  EXPECT_EQ(vars.value(QStringLiteral("c")), d.Id("p"));
  // The i element has no id to look it up by, so only a non-zero node is checked here; the
  // comparison with EL at the end shows which node it is.
  EXPECT_NE(vars.value(QStringLiteral("k")), 0u);
  // The div has two children, so index 256 names none. The variable is then left out of the map
  // and not stored with the value 0.
  EXPECT_FALSE(vars.contains(QStringLiteral("far")));
  // Names are keyed lower-cased: EL and el are one variable.
  EXPECT_EQ(ResolveListenerTarget(d.Context, QStringLiteral("el"), QString()), vars.value(QStringLiteral("k")));
}

TEST(ScriptDiscovery, TargetThroughAliasesAndIdAssignment)
{
  // The created element is never inserted in the page. The id assigned to it is what leads two, by
  // way of one and made, to the paragraph that already has the id q.
  TDiscovered d = Discover("<p id=q></p>", "const made = document.createElement('p'); made.id = 'q'; let one = made; var two = one;");
  EXPECT_EQ(ResolveListenerTarget(d.Context, QStringLiteral("two"), QString()), d.Id("q"));
  // The name window needs no declaration; it resolves to a fixed node id.
  EXPECT_EQ(ResolveListenerTarget(d.Context, QStringLiteral("window"), QString()), WindowNodeId);
  // Zero means that no target was found. Listeners on such names are not registered, as the load
  // of unresolved targets further down expects.
  EXPECT_EQ(ResolveListenerTarget(d.Context, QStringLiteral("nobody"), QString()), 0u);
}

TEST(ScriptDiscovery, CallbackDefinitionForms)
{
  TDiscovered d = Discover("<p></p>",
                           "function Handler(ev, x) { a(); }\n"
                           "const f = function (e) { b(); };\n"
                           "let g = e => { c(); };\n"
                           "var h = (e) => e.type;\n"
                           "const o = { handleEvent(ev) { d(); } };\n"
                           "const p = { handleEvent: (q) => q.x };");
  // Definitions are keyed by lower-cased name, so Handler is found under handler.
  const TSimpleEventCallbackDefinition handler = d.Context.CallbackDefinitions.value(QStringLiteral("handler"));
  EXPECT_EQ(handler.Identity, QStringLiteral("function:10:1"));
  EXPECT_EQ(handler.EventObjectName, QStringLiteral("ev"));
  EXPECT_EQ(handler.BodyText, QStringLiteral(" a(); "));
  EXPECT_TRUE(handler.DirectlyCallable);
  QStringList seen;
  for (const auto& op : d.Context.PendingOperations) {
    // No operation may be of another kind. The function declaration shows up only in
    // CallbackDefinitions, which is why it is absent from the list expected below.
    ASSERT_EQ(op.Kind, seoDefineCallback);
    // The section call keeps the part of the identity before the first colon, so the comparison
    // does not depend on source positions.
    seen << QStringLiteral("%1|%2|%3|%4|%5").arg(op.CallbackName, op.CallbackIdentity.section(u':', 0, 0), op.EventObjectName,
                                                  op.BodyText.trimmed(), op.CallbackImplicitReturn ? QStringLiteral("ret") : QString());
  }
  // An expression arrow held in a variable, like h, keeps its expression and is flagged as an
  // implicit return. The same form under handleEvent, like p, gives a body that ends in a
  // semicolon, with the flag off.
  EXPECT_EQ(seen, QStringList({"f|variable|e|b();|", "g|variable|e|c();|", "h|variable|e|e.type;|ret", "o|object|ev|d();|",
                               "p|object|q|q.x ;|"}));
}

TEST(ScriptDiscoveryLoad, ListenersRemovalSignalsAndDispatch)
{
  // Order matters in this script: the dispatch comes after the ping listener is registered, and
  // the abort stands between two listeners that use the same signal.
  const QString page = QStringLiteral(
      "<button id=b></button><p id=t></p>"
      "<script>const ctl = new AbortController(); const btn = document.getElementById('b');\n"
      "function onClick(e) { clicked(); }\n"
      "btn.addEventListener('click', onClick);\n"
      "BTN.addEventListener('click', (e) => { second(); }, { signal: ctl.signal });\n"
      "btn.addEventListener('ping', function (ev) { pinged(); });\n"
      "btn.dispatchEvent(new CustomEvent('ping', { bubbles: true, detail: 3 }));\n"
      "ctl.abort();\n"
      "btn.addEventListener('click', (e) => { third(); }, { signal: ctl.signal });\n"
      "</script><script>document.getElementById('b').removeEventListener('click', onclick);</script>");
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(page);
  // The tree and the host are declared before the runtime, so the runtime, which is given pointers
  // to both, is destroyed first.
  TDiscoveryHost host;
  THtmlViewerJavaScriptEventRuntime runtime(&host);
  // Registration, removal, the abort and the page's own dispatch all happen inside this call; the
  // checks below read only what it left behind.
  runtime.LoadDocument(page, doc->Root());
  const uint64_t b = FindElementById(doc->Root(), QStringLiteral("b"))->NodeId;

  ASSERT_EQ(runtime.StartupDispatchCount(), 1);
  THtmlViewerDomEventResult startup;
  ASSERT_TRUE(runtime.TryGetStartupDispatch(0, startup));
  EXPECT_EQ(startup.DetailKind, hdedNumber);
  // The event was created by the page's script and not by a user action, so it is not trusted.
  EXPECT_FALSE(startup.IsTrusted);
  EXPECT_EQ(host.Ran, QStringList({"pinged();"}));

  QStringList listeners;
  // A removed listener stays in the list with its flag set, so three entries are expected though
  // only one is still live.
  for (const auto& l : runtime.Listeners()) {
    EXPECT_EQ(l->TargetNodeId, b);
    listeners << QStringLiteral("%1 %2 %3").arg(l->EventType, l->CallbackIdentity.section(u':', 0, 0), l->Removed ? "removed" : "live");
  }
  // The named callback is removed by the second script (names ignore case), the signalled one
  // by the abort; the one registered after the abort never was.
  EXPECT_EQ(listeners, QStringList({"click function removed", "click inline removed", "ping inline live"}));

  THtmlViewerDomEventResult click;
  // Drops the entry left by the ping dispatch during loading, so the check after the click sees
  // only what the click ran.
  host.Ran.clear();
  runtime.DispatchEvent(QStringLiteral("click"), b, true, true, click);
  EXPECT_TRUE(host.Ran.isEmpty());
}

// Hostile pages end bounded: many listeners, unresolved targets, unclosed callbacks, a
// dispatch inside its own listener, a script of megabytes.
TEST(ScriptDiscoveryHostile, LoadsEndBounded)
{
  TDiscoveryHost host;
  const auto load = [&](const QString& AScript, int& AListeners, int& ADispatches) {
    // Each page declares b first, so the scripts passed in can use it as a target.
    const QString page = QStringLiteral("<button id=b></button><script>const b = document.getElementById('b');\n") + AScript +
                         QStringLiteral("</script>");
    const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(page);
    // A new runtime for each load makes the counts start from zero; only the host, and with it the
    // record of bodies, is shared.
    THtmlViewerJavaScriptEventRuntime runtime(&host);
    runtime.LoadDocument(page, doc->Root());
    AListeners = runtime.ListenerCount();
    ADispatches = runtime.StartupDispatchCount();
  };
  int listeners = 0, dispatches = 0;
  // Equal callback texts are not merged as duplicates, since an inline callback's identity
  // includes its position in the script.
  load(QStringLiteral("b.addEventListener('click', function (e) { n(); });\n").repeated(100000), listeners, dispatches);
  EXPECT_EQ(listeners, 100000);
  load(QStringLiteral("nobody.addEventListener('click', (e) => { n(); });\n").repeated(100000), listeners, dispatches);
  EXPECT_EQ(listeners, 0);
  // No callback brace is ever closed, so no listener has a complete body and none is registered.
  load(QStringLiteral("b.addEventListener('click', function () {\n").repeated(20000), listeners, dispatches);
  EXPECT_EQ(listeners, 0);
  host.Ran.clear();
  // The listener dispatches the event it listens for. The dispatch inside its body belongs to the
  // callback text, so only the one at top level counts, and the body runs once.
  load(QStringLiteral("b.addEventListener('ping', function (e) { b.dispatchEvent(new Event('ping')); });\n"
                      "b.dispatchEvent(new Event('ping'));\n"),
       listeners, dispatches);
  EXPECT_EQ(dispatches, 1);
  EXPECT_EQ(host.Ran.size(), 1);
  // The repeated text is 24 characters long, so 436,906 copies make 10,485,744 characters
  // declaring and reassigning one name; the single listener behind them must still be found.
  load(QStringLiteral("var s = 'x'; s = s + s; ").repeated(10 * 1024 * 1024 / 24) +
           QStringLiteral("b.addEventListener('click', function (e) { n(); });"),
       listeners, dispatches);
  EXPECT_EQ(listeners, 1);
}

}  // namespace
