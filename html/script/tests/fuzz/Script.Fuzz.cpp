// libFuzzer harness of the page-script evaluator: the bytes (UTF-8) are evaluated as one
// expression without and with an environment that holds a few collections, and run as a
// statement list. Every run stays inside its budgets; nothing may raise or crash.
#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Run.h"
#include "html/script/FvHtml.Script.Text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  THtmlViewerDomEventResult Event;
  Event.EventType = QStringLiteral("click");
  Event.DetailKind = hdedNumber;
  Event.DetailText = QStringLiteral("2.5");
  TSimpleEventValue Value;
  (void)EvaluateScriptExpression(Text, QStringLiteral("e"), Event, nullptr, Value);
  TSimpleEventEnvironment Env;
  TSimpleEventValue Item;
  (void)EvaluateScriptExpression(QStringLiteral("new Set([1, 'a', [2]])"), QString(), Event, nullptr, Item);
  Env.DeclareBinding(QStringLiteral("s"), Item, sebkVar, true);
  (void)EvaluateScriptExpression(QStringLiteral("new Map([[1, {a: 2}]])"), QString(), Event, nullptr, Item);
  Env.DeclareBinding(QStringLiteral("m"), Item, sebkVar, true);
  Env.DeclareBinding(QStringLiteral("a"), TSimpleEventValue::Composite(sevArray, QStringLiteral("[1, , 'x', s]")),
                     sebkVar, true);
  (void)EvaluateScriptExpression(Text, QStringLiteral("e"), Event, &Env, Value);
  (void)SubstituteScriptVariables(Text, &Env);
  (void)RunPageScript(Text);
  return 0;
}
