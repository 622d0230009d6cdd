#pragma once
// Flex item placement: the children of a flex container in lines along the main axis, grown or
// shrunk, justified and aligned on the cross axis. A container is laid out once per content
// rectangle and kept for the run, so placing every item (and every nested container's height
// estimate) costs one layout of each container instead of one per item. Used by one kernel run
// on one thread; never raises.
#include "html/kernel/FvHtml.Kernel.BlockSizing.h"
#include "html/kernel/FvHtml.Kernel.Fragments.h"

#include <unordered_map>
#include <vector>

struct THtmlFlexPlacement {
  float Width = 0, Height = 0, X = 0, Y = 0;  // the item's box without margins, margins applied to X and Y
  int32_t Line = 0;
  TRectF LineBox;
};

class THtmlFlexLayouter {
public:
  // ATree is borrowed and must outlive the layouter.
  explicit THtmlFlexLayouter(const THtmlKernelBlockTree& ATree) : FTree(ATree) {}
  // False (AOut untouched but for Line and LineBox) when AContainer is no valid block, has no
  // children, or AItem is not among them.
  bool Place(int32_t AContainer, int32_t AItem, const TRectF& AContent, THtmlFlexPlacement& AOut);

  // Layouts computed so far and the distinct container and content rectangles among them: equal
  // while each container is laid out once per rectangle.
  int64_t Layouts() const { return FLayouts; }
  int64_t Rectangles() const { return int64_t(FCache.size()); }

private:
  struct TKey {
    int32_t Container;
    float L, T, R, B;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& K) const noexcept;
  };
  struct TLayout {
    std::vector<int32_t> Items;  // block indexes in the container's child order
    std::vector<THtmlFlexPlacement> Places;
  };
  const TLayout& LayoutOf(int32_t AContainer, const TRectF& AContent);

  const THtmlKernelBlockTree& FTree;
  std::unordered_map<TKey, TLayout, TKeyHash> FCache;
  int FDepth = 0;
  int64_t FLayouts = 0;
};

THtmlFlexAlignItemsKind FlexItemAlign(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem);
float FlexItemBaseline(const THtmlLayoutBlock& AItem, float ACrossSize);

// The flex-line fragment of line ALine of a container, made on first use and widened to the union
// with ALineBox afterwards; -1 for an invalid container or a negative line.
int32_t EnsureFlexLineFragment(THtmlLayoutKernel& AKernel, QList<QList<int32_t>>& ALineTables, const THtmlLayoutBlock* AContainer,
                               int32_t AContainerIndex, int32_t AContainerFragment, int32_t ALine, const TRectF& ALineBox);
