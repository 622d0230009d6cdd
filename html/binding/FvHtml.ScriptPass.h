#pragma once
// The static script pass of document preparation: the page's script blocks, in document order,
// act once on a parsed copy of the page (element variables, attribute, style, dataset, class
// list, text and tree statements, the selector chains), start-up callbacks (microtasks,
// DOMContentLoaded listeners, timers up to the delay) are replayed in a fixed order, and the
// changed copy is serialised back. Only the HTML text crosses the boundary; every call parses
// and frees its own document and keeps no global state, so passes may run on any threads at
// once. Nothing raises: whatever a script holds, the outcome is a diagnostic text.
//
// Budgets: 65536 code units and 1024 statements per statement-applier text, 256 element
// variables and 256 created nodes per run; nodes a run removes or creates stay valid until that
// run ends, and are released then.

#include "html/binding/FvHtml.DomMutation.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/load/FvHtml.PrepareCore.h"

#include <QString>

#include <vector>

enum TSimpleScriptTaskKind : int { sstMicrotask = 0, sstDomContentLoaded = 1, sstTimer = 2 };

struct TSimpleScriptTask {
  QString BodyText;
  int DueTimeMs = 0;  // microtasks and DOMContentLoaded 0 (-1 once a microtask ran); timers their delay
  TSimpleScriptTaskKind Kind = sstMicrotask;
  int Sequence = 0;   // running number over the whole document, in discovery order
};

constexpr int kScriptStatementTextLimit = 65536;
constexpr int kScriptStatementLimit = 1024;
constexpr int kScriptElementVariableLimit = 256;

// The pass itself: AOutputHtml is AHtml unless something was counted; true when at least one
// mutation was counted. ADiagnostic is one of the pass's fixed messages.
bool ApplyInternalJavaScriptRuntime(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                    QString& AOutputHtml, QString& ADiagnostic);

// Appends the start-up callbacks of one block to ATasks (ASequence advances) and returns the
// block without their text.
QString ExtractSimpleStartupTasks(const QString& AText, std::vector<TSimpleScriptTask>& ATasks, int& ASequence);
// One script text against the tree below ARoot: statements with element variables, then the
// querySelector chains, then the getElementById chains. Counted mutations are added.
// Nodes taken out of the tree go to AKeep when given (the pass keeps them to its end), else they
// are released when the call returns.
void ApplyStaticScriptText(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                           TDetachedNodeList* AKeep = nullptr);
// The statement applier with element variables (its own run and variable tables).
void ApplyScriptVariableStatements(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                                   TDetachedNodeList* AKeep = nullptr);
// AText with every ";" inside an apostrophe or double-quote string replaced by U+0001.
QString MaskQuotedSemicolons(const QString& AText);

// Puts ApplyInternalJavaScriptRuntime behind document preparation's script step (idempotent;
// any thread). The program and the developer tool call it at start-up; with scripts off, the
// default of every viewer, preparation never reaches it.
void InstallHtmlViewerScriptRuntime();
