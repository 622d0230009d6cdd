#pragma once
// Primary-content extraction: reduces a page to the element that holds its main text, with the
// path of elements down to it and, at every level, the neighbours that belong to the same story.
// The page's own style sheet decides what is hidden and how containers are laid out. A failing
// DOM route (any Exception) is logged under "MAILHTML" and falls back to the first main or
// article element found by pattern. Pure: any thread; nothing raises.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"

#include <QString>

class THtmlNode;

// The primary content of AHtml as an HTML fragment, or empty.
QString ExtractPrimaryContent(const QString& AHtml);

// The best candidate element of the subtree below ANode (the body), or null; its score in AScore.
// ALinkPage is set when the page is mostly links and the candidate is the block holding them.
const THtmlNode* FindPrimaryCandidate(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                      THtmlCssStylesheet* AStylesheet, double* AScore = nullptr,
                                      bool* ALinkPage = nullptr);
// The path from ABody down to AMainNode with the story runs of every level, trimmed. With
// AKeepWholeMain, the main node keeps all its visible children that are not boilerplate.
QString ExtractPrimaryContentHtml(const THtmlNode* ABody, const THtmlNode* AMainNode,
                                  const THtmlResolvedStyle& ABodyStyle, THtmlCssStylesheet* AStylesheet,
                                  bool AKeepWholeMain = false);

// Test seam: when set, runs at the start of the DOM route (a test makes it raise).
void SetPrimaryContentDomProbe(void (*AProbe)());
