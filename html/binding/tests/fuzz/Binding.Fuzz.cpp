// libFuzzer harness of the DOM binding: the bytes up to the first NUL are a page, up to the
// second NUL a script for the selector-chain appliers; each following group of four bytes is one
// tree primitive of a script run (create, copy, insert, move, remove, replace, text content) on
// nodes the bytes pick, among the tree's nodes and the run's detached ones. After every step
// every parent link must be whole and the run's detached nodes must have no parent. Then the
// same bytes register, remove and abort listeners of an event runtime over the changed page and
// dispatch events to its nodes; every dispatch must report one invocation per listener run and
// never more than the path allows. Nothing may raise.
#include "html/binding/FvHtml.DomMutation.h"
#include "html/binding/FvHtml.EventRuntime.h"
#include "html/binding/FvHtml.ScriptChains.h"
#include "html/binding/FvHtml.ScriptQueries.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

void Collect(THtmlNode* ARoot, std::vector<THtmlNode*>& AOut)
{
  std::vector<THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    AOut.push_back(n);
    for (const auto& c : n->Children) {
      Check(c && c->Parent == n);
      stack.push_back(c.get());
    }
  }
}

std::vector<THtmlNode*> Candidates(TSimpleDomMutationRun& ARun)
{
  std::vector<THtmlNode*> out;
  Collect(ARun.Root, out);
  for (const auto& d : ARun.DetachedNodes) {
    Check(d->Parent == nullptr);
    Collect(d.get(), out);
  }
  return out;
}

QString Take(const uint8_t*& AData, size_t& ASize)
{
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(AData, 0, ASize));
  const size_t n = end ? size_t(end - AData) : ASize;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(n));
  AData += end ? n + 1 : n;
  ASize -= end ? n + 1 : n;
  return text;
}

// Bodies hand back their own text as the statements that ran.
class TEchoHost : public THtmlListenerScriptHost {
public:
  void LoadScripts(THtmlViewerJavaScriptEventRuntime&, const QString&, const THtmlNode*) override {}
  TListenerRunOutcome RunListenerBody(const QString& ABody, const QString&, THtmlViewerDomEventResult&) override
  {
    TListenerRunOutcome o;
    o.OutputText = ABody;
    o.Thrown = ABody.contains(u'!');
    return o;
  }
};

void FuzzEvents(THtmlNode* ARoot, const uint8_t* AData, size_t ASize)
{
  static const QString kBodies[] = {QStringLiteral("e.stopPropagation();"), QStringLiteral("e.preventDefault(); !"),
                                    QStringLiteral("event.stopImmediatePropagation();"), QStringLiteral("this.setCustomValidity('v');"),
                                    QStringLiteral("x;")};
  static const QString kOptions[] = {QString(), QStringLiteral("true"), QStringLiteral("{ once: true }"),
                                     QStringLiteral("{ passive: true, capture: true }")};
  std::vector<THtmlNode*> nodes;
  Collect(ARoot, nodes);
  TEchoHost host;
  THtmlViewerJavaScriptEventRuntime runtime(&host);
  runtime.LoadDocument(QStringLiteral("x"), ARoot);
  for (size_t at = 0; at + 4 <= ASize && at < 4 * 512; at += 4) {
    const uint64_t target = AData[at + 1] == 255 ? WindowNodeId : nodes[AData[at + 1] % nodes.size()]->NodeId;
    const QString type = QStringLiteral("t%1").arg(AData[at + 2] % 3);
    const QString identity = QString::number(AData[at + 3] % 8);
    switch (AData[at] % 5) {
    case 0:
    case 1:
      runtime.AddListener(target, type, identity, QStringLiteral("e"), kBodies[AData[at + 3] % 5], kOptions[AData[at] % 4],
                          AData[at + 3] & 8 ? QStringLiteral("s") : QString(), int(at));
      break;
    case 2: runtime.RemoveListener(target, type, identity, kOptions[AData[at] % 4]); break;
    case 3: runtime.AbortListenerSignal(QStringLiteral("s")); break;
    case 4: {
      THtmlViewerDomEventResult r;
      const int before = runtime.ListenerCount();
      if (runtime.DispatchEvent(type, target, AData[at + 3] & 1, AData[at + 3] & 2, r)) {
        Check(r.Invocations.size() <= qsizetype(before) * 2 + 1);
        Check(r.DispatchReturnValue == !r.DefaultPrevented);
      } else {
        Check(r.Invocations.isEmpty());
      }
      break;
    }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const QString page = Take(AData, ASize);
  const QString script = Take(AData, ASize);
  auto doc = THtmlDomDocument::Parse(page);
  int mutations = 0;
  {
    TDetachedNodeList keep;
    ApplyQuerySelectorChains(doc->Root(), script, 800, mutations, &keep);
    ApplyGetElementByIdChains(doc->Root(), script, 800, mutations, &keep);
    for (const auto& k : keep) Check(k->Parent == nullptr);
  }
  Check(mutations >= 0);
  TSimpleDomMutationRun run(doc->Root());
  static const QString kTags[] = {QStringLiteral("div"), QStringLiteral("script"), QStringLiteral("b"), QStringLiteral("")};
  for (size_t at = 0; at + 4 <= ASize && at < 4 * 512; at += 4) {
    const std::vector<THtmlNode*> nodes = Candidates(run);
    THtmlNode* a = nodes[AData[at + 1] % nodes.size()];
    THtmlNode* b = AData[at + 2] == 255 ? nullptr : nodes[AData[at + 2] % nodes.size()];
    const int index = int(AData[at + 3]) - 8;
    switch (AData[at] % 16) {
    case 0: CreateScriptElement(run, kTags[AData[at + 3] % 4]); break;
    case 1: CreateScriptTextNode(run, QStringLiteral("t")); break;
    case 2: CreateScriptFragment(run); break;
    case 3: CloneScriptNode(run, a, AData[at + 3] & 1); break;
    case 4: InsertScriptNodeAt(run, a, b, index); break;
    case 5: AppendScriptNode(run, a, b, AData[at + 3] & 1); break;
    case 6: InsertScriptNodeBeside(run, a, b, AData[at + 3] & 1); break;
    case 7: InsertScriptNodeBefore(run, a, b, index >= 0 && size_t(index) < a->Children.size() ? a->Children[size_t(index)].get() : nullptr); break;
    case 8: RemoveScriptNode(run, a); break;
    case 9: RemoveScriptChild(run, a, b); break;
    case 10: ReplaceChildrenWithNode(run, a, b); break;
    case 11: ClearScriptChildren(run, a); break;
    case 12: ReplaceScriptNodeWith(run, a, b); break;
    case 13: SetScriptTextContent(run, a, index & 1 ? QStringLiteral("x") : QString()); break;
    case 14: InsertScriptTextChild(run, a, QStringLiteral("y"), index & 1); break;
    case 15: ApplyClassListOperation(a, QStringLiteral("toggle"), QStringLiteral("c"), QString(), false, false); break;
    }
    Check(run.CreatedNodeCount <= kScriptCreatedNodeLimit);
  }
  Candidates(run);
  FuzzEvents(doc->Root(), AData, ASize);
  doc->MarkModified();
  (void)doc->ToHtml();
  return 0;
}
