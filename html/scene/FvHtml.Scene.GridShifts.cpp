#include "html/scene/FvHtml.Scene.GridShifts.h"

#include <algorithm>

namespace {

// The heap's order: the lowest kernel bottom at the front.
constexpr auto kLaterBottom = [](const auto& A, const auto& B) { return A.KernelBottom > B.KernelBottom; };

}  // namespace

void THtmlGridShifts::Add(float AKernelBottom, float ABottom)
{
  const float Growth = ABottom - AKernelBottom;
  // An item below every top, or whose growth compares with nothing, moves none.
  if (!(AKernelBottom == AKernelBottom) || !(Growth == Growth)) return;
  FItems.push_back({AKernelBottom, Growth});
  FPending.push_back({AKernelBottom, Growth});
  std::push_heap(FPending.begin(), FPending.end(), kLaterBottom);
}

float THtmlGridShifts::ShiftAt(float AThreshold)
{
  if (!(AThreshold == AThreshold)) return 0;  // above nothing
  if (FSweptAny && AThreshold < FSweptTo) {
    float Shift = 0;
    for (const TItem& I : FItems)
      if (I.KernelBottom <= AThreshold) Shift = std::max(Shift, I.Growth);
    return Shift;
  }
  FSweptAny = true;
  FSweptTo = AThreshold;
  while (!FPending.empty() && FPending.front().KernelBottom <= AThreshold) {
    FSwept = std::max(FSwept, FPending.front().Growth);
    std::pop_heap(FPending.begin(), FPending.end(), kLaterBottom);
    FPending.pop_back();
  }
  return FSwept;
}
