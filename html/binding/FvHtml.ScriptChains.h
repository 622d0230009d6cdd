#pragma once
// The selector-chain appliers of the static script pass: statements that reach elements
// without variables (document.querySelectorAll(…).forEach(function (x) {…}),
// document.querySelector(…).action, document.getElementById(…).action), each form a regular
// expression over the whole script text, applied through the mutation primitives.
//
// AMutations grows by 1 for every node on which a primitive reports a change. Children that a
// text replacement takes out of the tree go to AKeep when given, else to a list the call keeps
// until it returns: a later target of the same match that was among them stays valid (its
// changes no longer reach the document). Nothing raises; one thread at a time per tree.

#include "html/binding/FvHtml.DomMutation.h"
#include "html/binding/FvHtml.ScriptQueries.h"

#include <QString>
#include <vector>

void ApplyQuerySelectorChains(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                              TDetachedNodeList* AKeep = nullptr);
void ApplyGetElementByIdChains(THtmlNode* ARoot, const QString& AText, float AViewportWidth, int& AMutations,
                               TDetachedNodeList* AKeep = nullptr);
// Applies the action statements of ABody that name AVariable to every node of ANodes, family by
// family (attributes, text, class list, style, dataset, properties); AContext resolves values.
void ApplyNodeActions(const QString& AContext, const QString& AVariable, const QString& ABody, float AViewportWidth,
                      const std::vector<THtmlNode*>& ANodes, int& AMutations, TDetachedNodeList& AKeep);
void ApplyNodeClassListActions(const QString& AVariable, const QString& ABody, const std::vector<THtmlNode*>& ANodes,
                               int& AMutations);
void ApplyNodeStyleActions(const TScriptDeclarationIndex& AContext, const QString& AVariable, const QString& ABody,
                           float AViewportWidth, const std::vector<THtmlNode*>& ANodes, int& AMutations);
// The branch of the body's first if/else whose condition resolves; the whole body otherwise.
QString SelectConditionalBranch(const TScriptDeclarationIndex& AContext, const QString& ABody, float AViewportWidth);
