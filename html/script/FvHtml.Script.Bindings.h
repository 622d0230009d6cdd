#pragma once
// Declarations and hoisting of the page-script subset: the early-error scan and predeclaration
// of a whole listener body, the predeclaration of one block's let/const names, and the three
// simple binding statements (x++ / --x, one declaration, plain or compound assignment to a
// name). They work on the run's environment (borrowed); nothing raises.

#include "html/dom/FvHtml.DomEvents.h"
#include "html/script/FvHtml.Script.Values.h"

#include <QString>

// False: the body has a declaration early error and must not run (or AVariables is null).
bool PredeclareScriptBindings(const QString& ABody, TSimpleEventEnvironment* AVariables);
// The let/const names at brace depth 0 of ABlock into the innermost scope.
bool PredeclareBlockBindings(const QString& ABlock, TSimpleEventEnvironment* AVariables);
// True when AStatement is one of the three forms; AFailed then says its execution was refused.
bool ExecuteBindingStatement(const QString& AStatement, const QString& AEventName, THtmlViewerDomEventResult& AEventResult,
                             TSimpleEventEnvironment* AVariables, bool& AFailed);
