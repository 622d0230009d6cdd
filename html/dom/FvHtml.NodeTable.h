#pragma once
// THtmlNodeTable: a value per node, open addressed over the nodes' addresses. Walks over a tree
// ask per node again and again, and a hash map's own nodes would cost more than what they hold.
// At most half full, so most lookups read one slot.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class THtmlNode;

template <typename TValue>
class THtmlNodeTable {
public:
  // Empties the table, sized for ACount nodes.
  void Reset(size_t ACount)
  {
    FCount = 0;
    FSlots.assign(ACount ? SizeFor(ACount) : 0, TSlot());
  }
  // Room for ACount nodes without growing, keeping what is stored.
  void Reserve(size_t ACount)
  {
    if (2 * ACount > FSlots.size()) Rehash(ACount);
  }
  bool IsEmpty() const { return FCount == 0; }
  size_t Size() const { return FCount; }
  const TValue* Find(const THtmlNode* ANode) const
  {
    if (FSlots.empty() || !ANode) return nullptr;
    for (size_t i = SlotOf(ANode);; i = (i + 1) & (FSlots.size() - 1)) {
      if (FSlots[i].Node == ANode) return &FSlots[i].Value;
      if (!FSlots[i].Node) return nullptr;
    }
  }
  // Stores AValue for ANode (not null), in place of what it had.
  void Insert(const THtmlNode* ANode, const TValue& AValue)
  {
    if (2 * (FCount + 1) > FSlots.size()) Rehash(FCount + 1 > FSlots.size() ? FCount + 1 : FSlots.size());
    size_t i = SlotOf(ANode);
    while (FSlots[i].Node && FSlots[i].Node != ANode) i = (i + 1) & (FSlots.size() - 1);
    if (!FSlots[i].Node) ++FCount;
    FSlots[i] = {ANode, AValue};
  }

private:
  struct TSlot {
    const THtmlNode* Node = nullptr;
    TValue Value{};
  };
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
  static size_t SizeFor(size_t ACount)
  {
    size_t size = 16;
    while (size < 2 * ACount) size *= 2;
    return size;
  }
  size_t SlotOf(const THtmlNode* ANode) const
  {
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(ANode)) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & (FSlots.size() - 1);
  }
  void Rehash(size_t ACount)
  {
    std::vector<TSlot> old = std::exchange(FSlots, std::vector<TSlot>(SizeFor(ACount)));
    FCount = 0;
    for (const TSlot& slot : old)
      if (slot.Node) Insert(slot.Node, slot.Value);
  }
};
