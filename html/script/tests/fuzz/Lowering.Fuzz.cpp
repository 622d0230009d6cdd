// libFuzzer harness of the listener-body lowering: the bytes (UTF-8) are split at the first two
// line feeds into a helper's parameter list, its body and a listener body. The listener body is
// inlined against that helper and a few fixed ones, the helper body is folded, and the whole
// text is lowered over a known list and an object entry. Nothing may raise, crash or hang.
#include "html/script/FvHtml.Script.Lowering.Arrays.h"
#include "html/script/FvHtml.Script.Lowering.Helpers.h"
#include "html/script/FvHtml.Script.Lowering.Locals.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QStringList Parts = Text.split(u'\n');
  const QString Parameters = Parts.value(0), Body = Parts.value(1), Listener = Parts.mid(2).join(u'\n');

  TSimpleEventCallbackDefinitions Defs;
  TSimpleEventCallbackDefinition Fuzzed;
  Fuzzed.ParameterText = Parameters;
  Fuzzed.BodyText = Body;
  Fuzzed.EventObjectName = Parameters.section(u',', 0, 0).trimmed();
  Fuzzed.Identity = QStringLiteral("function:1");
  Fuzzed.DirectlyCallable = true;
  Defs.insert(QStringLiteral("f"), Fuzzed);
  TSimpleEventCallbackDefinition Sum;
  Sum.ParameterText = QStringLiteral("e, [a, b = 2], {c}, ...rest");
  Sum.BodyText = QStringLiteral("const xs = [a, b, c]; return xs.filter(x => x > 1).map((x, i) => x * i).reduce((s, x) => s + x, rest.length);");
  Sum.EventObjectName = QStringLiteral("e");
  Sum.Identity = QStringLiteral("function:2");
  Sum.DirectlyCallable = true;
  Defs.insert(QStringLiteral("sum"), Sum);
  TSimpleEventCallbackDefinition Self = Sum;
  Self.ParameterText = QStringLiteral("e");
  Self.BodyText = QStringLiteral("return self(e) + f(e, 1);");
  Self.Identity = QStringLiteral("function:3");
  Defs.insert(QStringLiteral("self"), Self);

  (void)InlineHelperCallbacks(Listener, QStringLiteral("e"), QStringLiteral("|listener|"), 0, Defs);
  (void)InlineHelperCallbacks(Text, QStringLiteral("e"), QStringLiteral("|listener|"), 0, Defs);
  QString Out;
  (void)LowerHelperBodyToExpression(Body, QStringLiteral("e"), Out);
  (void)LowerHelperBodyToExpression(Text, QStringLiteral("e"), Out);
  (void)LowerArrayMethodExpressions(Text, QStringLiteral("xs"), {QStringLiteral("1"), QStringLiteral("x + 1"), QStringLiteral("'a'")}, true, Out);
  (void)LowerArrayMethodExpressions(Text, QStringLiteral("o"),
                                    {QStringLiteral("#qvl-object-rest#"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("xs")},
                                    true, Out);
  QString P, T;
  (void)ExpandArrayParameterPatterns(Parameters, Body, P, T);
  (void)ExpandObjectParameterPatterns(Parameters, Body, P, T);
  return 0;
}
