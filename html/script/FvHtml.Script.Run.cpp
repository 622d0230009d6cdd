/*
 * Runs a page script once on a fresh environment and turns the flags of the run into one outcome
 * with its texts. RunPageScript strips comments, hoists the declarations and then executes, in
 * that order, because the later steps work on the stripped body and need the bindings in place.
 * PrintedTexts afterwards rereads the residual output statement by statement and evaluates what
 * PrintArguments cuts out of it.
 */
#include "html/script/FvHtml.Script.Run.h"

#include "html/script/FvHtml.Script.Bindings.h"
#include "html/script/FvHtml.Script.Builtins.h"
#include "html/script/FvHtml.Script.Eval.h"
#include "html/script/FvHtml.Script.Executor.h"
#include "html/script/FvHtml.Script.Text.h"

namespace {

// The arguments of a statement print(...); false for any other statement.
bool PrintArguments(const QString& AStatement, QString& AArguments)
{
  QStringView t(AStatement);
  // The tail goes first so that the closing parenthesis must be the last character: "print(a, b);"
  // yields "a, b".
  t = t.left(ScriptStatementTailStart(t, 0));
  qsizetype p = 0;
  while (p < t.size() && IsScriptRegexSpace(t[p])) ++p;
  if (!t.mid(p).startsWith(u"print")) return false;
  p += 5;
  while (p < t.size() && IsScriptRegexSpace(t[p])) ++p;
  // This also turns away longer names: in "printer(x)" the character after the five letters is
  // "e", not "(".
  if (p >= t.size() || t[p] != u'(' || !t.endsWith(u')')) return false;
  AArguments = t.mid(p + 1, t.size() - p - 2).toString();
  return true;
}

QStringList PrintedTexts(const QString& AOutput)
{
  QStringList printed;
  const THtmlViewerDomEventResult event;
  qsizetype p = 1;
  while (p <= AOutput.size()) {
    QString statement;
    qsizetype next = 0;
    // Output that ends without a ";" is taken whole as the last statement, and next is put past
    // the end so that the loop stops.
    if (!ReadScriptBlockOrStatement(AOutput, p, statement, next)) {
      statement = AOutput.mid(p - 1);
      next = AOutput.size() + 1;
    }
    p = next;
    QString arguments;
    if (!PrintArguments(statement, arguments)) continue;
    QStringList items, texts;
    if (!ScriptListItems(arguments, items)) {
      printed.append(statement.trimmed());
      continue;
    }
    for (const QString& item : items) {
      TSimpleEventValue v;
      // Bound names already stand as literals in the output, so no environment is passed. An item
      // that does not evaluate is shown as its source text.
      texts.append(EvaluateScriptExpression(item, QString(), event, nullptr, v) ? SimpleEventValueToString(v) : item);
    }
    printed.append(texts.join(u' '));
  }
  return printed;
}

}  // namespace

TPageScriptResult RunPageScript(const QString& AScript)
{
  TPageScriptResult result;
  TSimpleEventEnvironment env;
  THtmlViewerDomEventResult event;
  const QString body = StripScriptComments(AScript);
  if (!PredeclareScriptBindings(body, &env)) {
    result.Outcome = psoRejected;
    result.DiagnosticText = QStringLiteral("Listener execution rejected by a declaration early error");
    return result;
  }
  int budget = kScriptLoopBudget;
  bool failed = false, returned = false, broke = false, continued = false, thrown = false;
  TSimpleEventValue completion;
  ExecuteScriptStatements(result.OutputText, body, QString(), event, &env, 0, false, budget, failed, returned, broke,
                          continued, thrown, completion);
  // A throw is tested before the other flags and so decides the outcome when several are set.
  if (thrown) {
    result.Outcome = psoThrown;
    result.DiagnosticText = QStringLiteral("Listener execution stopped after an uncaught throw: ") +
                            SimpleEventValueToString(completion);
    if (completion.Kind == sevError) {
      result.ErrorName = completion.TypeName;
      result.ErrorMessage = completion.StringValue;
    } else {
      result.ErrorMessage = SimpleEventValueToString(completion);
    }
  } else if (broke || continued) {
    result.Outcome = psoRejected;
    // Clearing the output here leaves Printed empty too, whereas a thrown or failed run keeps the
    // statements that ran before it stopped.
    result.OutputText.clear();
    result.DiagnosticText = QStringLiteral("Listener execution rejected a loop control statement outside a loop");
  } else if (failed) {
    result.Outcome = psoFailed;
    result.DiagnosticText = QStringLiteral("Listener execution stopped after an invalid local binding operation");
  }
  result.Printed = PrintedTexts(result.OutputText);
  return result;
}
