#pragma once
// One page script run from start to end on a fresh environment, the way a listener body runs:
// comments stripped, declarations hoisted, statements executed under the run's budgets. The
// outcome carries the diagnostic texts of the listener execution and the residual statements
// that ran. print(...) statements among them are evaluated for the developer command.

#include <QString>
#include <QStringList>

enum TPageScriptOutcome { psoCompleted, psoThrown, psoFailed, psoRejected };

struct TPageScriptResult {
  TPageScriptOutcome Outcome = psoCompleted;
  // The residual statements that ran, in order, with bound names replaced by their values.
  QString OutputText;
  // Empty when the script completed; otherwise the listener execution's diagnostic.
  QString DiagnosticText;
  // For a thrown value: its class name (TypeName of an error, else empty) and message.
  QString ErrorName;
  QString ErrorMessage;
  // The texts of the print(...) statements that ran, one per statement, arguments joined by " ".
  QStringList Printed;
};

TPageScriptResult RunPageScript(const QString& AScript);
