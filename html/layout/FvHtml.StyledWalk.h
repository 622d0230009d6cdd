#pragma once
// One depth-first walk over a styled subtree for the builder's many questions of a cell or
// box: on a stack of its own, so no depth of a page exhausts the call stack, and each node's
// style is resolved once, from its parent's.

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.Dom.h"

#include <optional>
#include <type_traits>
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

// The element walk of the two below: frames of type TFrame, made as TFrame(element, parent's
// style, AArg) in their place on the stack, each giving its style by Style().
template <class TFrame, class TArg, class FVisit>
void WalkElementFrames(const THtmlNode* ARoot, const THtmlResolvedStyle& ARootStyle, TArg& AArg, FVisit& AVisit)
{
  if (!ARoot) return;
  std::vector<TFrame> stack;
  size_t rootNext = 0;
  for (;;) {
    // Grown before a frame is made, so that the parent's style stays where it is.
    if (stack.size() == stack.capacity()) stack.reserve(stack.size() * 2 + 8);
    const THtmlNode* parent = stack.empty() ? ARoot : stack.back().Node;
    const THtmlResolvedStyle& parentStyle = stack.empty() ? ARootStyle : stack.back().Style();
    size_t& next = stack.empty() ? rootNext : stack.back().Next;
    if (next >= parent->Children.size()) {
      if (stack.empty()) return;
      stack.pop_back();
      continue;
    }
    const THtmlNode* node = parent->Children[next++].get();
    if (node->Kind != hnElement) continue;
    stack.emplace_back(node, parentStyle, AArg);
    const THtmlWalkStep step = AVisit(node, stack.back().Style(), parentStyle);
    if (step == hwsStop) return;
    if (step == hwsSkip || node->Children.empty()) stack.pop_back();
  }
}

// Visits the elements below ARoot in document order, each with its style AResolve(element,
// parent's style) made in its place on a stack of its own (ARootStyle is the parent's of
// ARoot's children), so that no style is copied or moved. AVisit(element, style, parent's
// style) answers hwsDescend to walk into the element, hwsSkip to pass over its subtree,
// hwsStop to end the walk; both styles are valid while AVisit runs.
template <class FResolve, class FVisit>
void WalkResolvedElements(const THtmlNode* ARoot, const THtmlResolvedStyle& ARootStyle, FResolve&& AResolve, FVisit&& AVisit)
{
  struct TFrame {
    TFrame(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, std::remove_reference_t<FResolve>& AResolveStyle)
        : Node(ANode), Own(AResolveStyle(ANode, AParent))
    {
    }
    const THtmlResolvedStyle& Style() const { return Own; }
    const THtmlNode* Node;
    THtmlResolvedStyle Own;
    size_t Next = 0;
  };
  WalkElementFrames<TFrame>(ARoot, ARootStyle, AResolve, AVisit);
}

// ResolveNodeStyle for a caller that only reads the style: the thread's map's record itself
// when it holds the node, else the resolved style made in AOwn.
inline const THtmlResolvedStyle& ReadNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet,
                                               std::optional<THtmlResolvedStyle>& AOwn)
{
  if (const THtmlComputedStyleMap* map = ASheet ? ThreadComputedStyleMap() : nullptr)
    if (const THtmlResolvedStyle* stored = map->Find(ANode)) return *stored;
  return AOwn.emplace(ResolveNodeStyle(ANode, AParent, ASheet));
}

// WalkResolvedElements with each style ReadNodeStyle's: the map's records are read in place,
// a frame holds a style of its own only for a node the map does not hold.
template <class FVisit>
void WalkReadElements(const THtmlNode* ARoot, const THtmlResolvedStyle& ARootStyle, THtmlCssStylesheet* ASheet, FVisit&& AVisit)
{
  struct TFrame {
    TFrame(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet) : Node(ANode)
    {
      const THtmlResolvedStyle& s = ReadNodeStyle(ANode, AParent, ASheet, Own);
      if (!Own) Read = &s;
    }
    const THtmlResolvedStyle& Style() const { return Read ? *Read : *Own; }
    const THtmlNode* Node;
    const THtmlResolvedStyle* Read = nullptr;
    std::optional<THtmlResolvedStyle> Own;
    size_t Next = 0;
  };
  WalkElementFrames<TFrame>(ARoot, ARootStyle, ASheet, AVisit);
}
