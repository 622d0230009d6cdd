#pragma once
// Inlining of helper calls into listener bodies: a call of a known helper whose first argument
// is the event is replaced by the helper's return value folded into one expression, or by its
// statements, with the parameters bound to the call's arguments (destructuring parameters
// rewritten into plain ones first, a rest parameter's uses lowered over the extra arguments).
// Nested calls are inlined to depth 8; a helper is never inlined into itself. Text to text on
// the thread that loads the page's scripts; the callback definitions are only read; nothing
// raises for script input.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TSimpleEventHelperCallSite {
  QString ArgumentTail;   // ",a,b": the arguments after the first, each trimmed
  QString EventArgument;  // the first argument, trimmed
  QString HelperName;     // as written
  int Length = 0;         // from the name's first character to ")" inclusive
  int StartPosition = 0;  // 1-based position of the name
};

struct TSimpleEventCallbackDefinition {
  QString BodyText;  // without braces; an expression body is the expression followed by ";"
  bool DirectlyCallable = false;
  QString EventObjectName;  // the first identifier of the parameter list, may be empty
  QString Identity;         // without "|"
  bool ImplicitReturn = false;
  QString ParameterText;  // as written, empty for none
};

// Lower-cased callback name -> definition, as the event runtime collects them during a load.
using TSimpleEventCallbackDefinitions = QHash<QString, TSimpleEventCallbackDefinition>;

inline constexpr int kScriptHelperInlineDepth = 8;
// Stands for a helper that returns a value its body cannot fold: a const without initialiser,
// which the executor refuses, so the listener's run stops there.
inline constexpr QStringView kScriptInvalidHelperReturn = u"const __qvl_invalid_helper_return;";

// The body with its helper calls inlined; unchanged when nothing could be inlined, when it is
// blank or when ADepth >= 8. AChain is "|identity|" of the listener's callback.
QString InlineHelperCallbacks(const QString& ABody, const QString& AEventName, const QString& AChain, int ADepth,
                              const TSimpleEventCallbackDefinitions& ADefinitions);
void CollectHelperCallSites(const QString& ABody, const QString& AEventName,
                            const TSimpleEventCallbackDefinitions& ADefinitions,
                            QList<TSimpleEventHelperCallSite>& ASites);
bool ExpandHelperCallSite(const TSimpleEventCallbackDefinition& ADefinition, const QString& AEventArgument,
                          const QString& AArgumentTail, const QString& AChain, int ADepth,
                          const TSimpleEventCallbackDefinitions& ADefinitions, QString& AExpanded);
// ",a,b" -> a, b; an empty tail gives none.
bool SplitHelperArgumentTail(const QString& ATail, QStringList& AArguments);
// Whether the evaluator can compute AExpression with every free name bound to 2.
bool ProbeHelperArgument(const QString& AExpression, const QString& AEventName);
// Destructuring parameters into plain parameters and arguments.
bool ExpandArrayParameterPatterns(const QString& AParameters, const QString& ATail, QString& ANewParameters,
                                  QString& ANewTail);
bool ExpandObjectParameterPatterns(const QString& AParameters, const QString& ATail, QString& ANewParameters,
                                   QString& ANewTail);
