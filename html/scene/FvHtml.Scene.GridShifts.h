#pragma once
// How far the items of a grid move down: the kernel stacks a grid's items by estimated heights,
// the scene's own lines make some taller, and an item moves by the most any item above it (its
// kernel bottom at or above the item's kernel top) grew. Items come in document order, each
// added once its bottom is final. Tops that do not fall, as rows placed in order have them, are
// answered from a running maximum swept along the kernel bottoms; a top above an earlier one
// (items placed out of order) is answered from a prefix maximum over the items by kernel bottom,
// built at the first such top and kept from then on. Pure; nothing raises; one thread at a time.
#include <map>
#include <vector>

class THtmlGridShifts {
public:
  void Add(float AKernelBottom, float ABottom);
  // The most the items with kernel bottom <= AThreshold grew, never below 0.
  float ShiftAt(float AThreshold);

private:
  struct TItem {
    float KernelBottom = 0, Growth = 0;
  };
  void Raise(float AKernelBottom, float AGrowth);

  std::vector<TItem> FItems;    // every item, until the prefix maximum holds them
  std::vector<TItem> FPending;  // a min-heap by kernel bottom: the items not yet swept
  float FSwept = 0;             // the running maximum, over the items up to FSweptTo
  float FSweptTo = 0;
  bool FSweptAny = false;
  // The prefix maximum as steps: kernel bottom to the most grown at or above it, the growths
  // rising with the bottoms; only items that grew, since a shift is never below 0.
  std::map<float, float> FSteps;
  bool FStepped = false;
};
