#pragma once
// One depth-first walk over a styled subtree for the builder's many questions of a cell or
// box: on a stack of its own, so no depth of a page exhausts the call stack, and each node's
// style is resolved once, from its parent's.

#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.Dom.h"

#include <utility>
#include <vector>

struct THtmlStyledFrame {
  const THtmlNode* Node;
  THtmlResolvedStyle Style;
  size_t Next;
};

enum THtmlWalkStep { hwsSkip, hwsDescend, hwsStop };

// Visits every node below ARoot in document order. AVisit(node, parentStyle, style, ancestors)
// answers hwsDescend to walk into the node with the style it left in `style`, hwsSkip to pass
// over it, hwsStop to end the walk. While AVisit runs, `ancestors` holds the node's ancestors
// from ARoot down; parentStyle lives in it and is not valid once AVisit has returned.
template <class FVisit>
void WalkStyledTree(const THtmlNode* ARoot, const THtmlResolvedStyle& ARootStyle, FVisit&& AVisit)
{
  if (!ARoot || ARoot->Children.empty()) return;
  std::vector<THtmlStyledFrame> stack;
  stack.push_back({ARoot, ARootStyle, 0});
  THtmlResolvedStyle style;
  while (!stack.empty()) {
    THtmlStyledFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* node = top.Node->Children[top.Next++].get();
    const THtmlWalkStep step = AVisit(node, std::as_const(top.Style), style, std::as_const(stack));
    if (step == hwsStop) return;
    if (step == hwsDescend && !node->Children.empty()) stack.push_back({node, std::move(style), 0});
  }
}
