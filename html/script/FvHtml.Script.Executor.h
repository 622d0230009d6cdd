#pragma once
// The statement executor of the page-script subset. It runs blocks, if/else, the three for
// forms, while, do/while, switch, try/catch/finally, throw, return, break, continue and the
// binding statements against the run's environment; every other statement is residual: its
// text, with bound names replaced by their values, is appended to the output in the order it
// ran. Loop bodies draw from one budget per run, nesting beyond depth 31 is handed on as
// residual text, and the environment's step and output budgets stop a run that uses them up.
// Nothing raises; the caller words the outcome.

#include "html/dom/FvHtml.DomEvents.h"
#include "html/script/FvHtml.Script.Values.h"

#include <QString>

#include <vector>

inline constexpr int kScriptLoopBudget = 1024;
inline constexpr int kScriptMaxStatementDepth = 32;

void ExecuteScriptStatements(QString& AOutput, const QString& AText, const QString& AEventName,
                             THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, int ADepth,
                             bool ANewScope, int& ALoopBudget, bool& AFailed, bool& AReturned, bool& ABreak,
                             bool& AContinue, bool& AThrown, TSimpleEventValue& ACompletion);
// Comments removed: // up to (not including) the line break, /* ... */ entirely; strings kept.
QString StripScriptComments(const QString& AText);

// Parsing routines of the loop and switch forms (positions 1-based).
bool SplitForHeader(const QString& AHeader, QString& AInit, QString& ACondition, QString& AUpdate);
bool SplitForInOfHeader(const QString& AHeader, QString& ALeft, QString& AKeyword, QString& ARight);
bool CollectForInOfItems(const QString& ARight, const QString& AKeyword, const QString& AEventName,
                         THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                         std::vector<TSimpleEventValue>& AItems);
bool IsScriptKeywordAt(const QString& AText, qsizetype APosition, QStringView AWord);
bool ParseSwitchClauseHead(const QString& ABody, qsizetype APosition, QString& ACaseExpression, bool& AIsDefault,
                           qsizetype& AColonPosition);
qsizetype FindNextSwitchClause(const QString& ABody, qsizetype AStart);
bool SelectSwitchClauses(const QString& ABody, const QString& ADiscriminant, const QString& AEventName,
                         THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                         QString& ASelected, QString& AAllClauses);
// Recognised when the statement is "return [expr]"; AFailed when the expression does not evaluate.
bool ExecuteReturnStatement(const QString& AStatement, const QString& AEventName,
                            THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, bool& AOk,
                            bool& AFailed);
bool ExecuteThrowStatement(const QString& AStatement, const QString& AEventName,
                           THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, bool& AOk,
                           bool& AFailed, TSimpleEventValue& AValue);
