#include "platform/rtl/FvRtl.Math.h"

double FvRoundHalfEven(double AValue) noexcept
{
  if (!std::isfinite(AValue)) return AValue;
  // nearbyint follows the current rounding mode, which is round-to-nearest-even by default;
  // compute it explicitly so a changed FP environment cannot alter results.
  const double fl = std::floor(AValue);
  const double diff = AValue - fl;
  if (diff < 0.5) return fl;
  if (diff > 0.5) return fl + 1.0;
  return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}
