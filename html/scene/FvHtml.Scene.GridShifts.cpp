#include "html/scene/FvHtml.Scene.GridShifts.h"

#include <algorithm>
#include <iterator>

namespace {

// The heap's order: the lowest kernel bottom at the front.
constexpr auto kLaterBottom = [](const auto& A, const auto& B) { return A.KernelBottom > B.KernelBottom; };

}  // namespace

void THtmlGridShifts::Add(float AKernelBottom, float ABottom)
{
  const float Growth = ABottom - AKernelBottom;
  // An item below every top, or whose growth compares with nothing, moves none.
  if (!(AKernelBottom == AKernelBottom) || !(Growth == Growth)) return;
  if (FStepped)
    Raise(AKernelBottom, Growth);
  else
    FItems.push_back({AKernelBottom, Growth});
  FPending.push_back({AKernelBottom, Growth});
  std::push_heap(FPending.begin(), FPending.end(), kLaterBottom);
}

// Puts an item in the steps: nothing when a step at or above it grew as much, else a step of its
// own that swallows the steps below it that grew no more.
void THtmlGridShifts::Raise(float AKernelBottom, float AGrowth)
{
  if (!(AGrowth > 0)) return;
  auto Next = FSteps.upper_bound(AKernelBottom);
  if (Next != FSteps.begin() && std::prev(Next)->second >= AGrowth) return;
  auto At = FSteps.insert_or_assign(AKernelBottom, AGrowth).first;
  Next = std::next(At);
  while (Next != FSteps.end() && Next->second <= AGrowth) Next = FSteps.erase(Next);
}

float THtmlGridShifts::ShiftAt(float AThreshold)
{
  if (!(AThreshold == AThreshold)) return 0;  // above nothing
  if (FSweptAny && AThreshold < FSweptTo) {
    if (!FStepped) {
      FStepped = true;
      for (const TItem& I : FItems) Raise(I.KernelBottom, I.Growth);
      FItems = {};
    }
    const auto Next = FSteps.upper_bound(AThreshold);
    return Next == FSteps.begin() ? 0 : std::prev(Next)->second;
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
