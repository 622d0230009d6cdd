#pragma once
// Small checks the two halves of the paint structure build share (structures, and property
// trees with layers). Not for use outside them.
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace FvPaintStructures {

template <typename T>
bool ValidIndex(const QList<T>& AList, int32_t AIndex)
{
  return AIndex >= 0 && AIndex < AList.size();
}

// Non-finite style values count as the neutral value.
inline float ClampFinite(float AValue, float ALow, float AHigh, float ANeutral)
{
  return std::isfinite(AValue) ? std::clamp(AValue, ALow, AHigh) : ANeutral;
}
inline float AtLeastZero(float AValue) { return std::isfinite(AValue) ? std::max(AValue, 0.0f) : 0.0f; }
inline float FiniteOr(float AValue, float ANeutral) { return std::isfinite(AValue) ? AValue : ANeutral; }

}  // namespace FvPaintStructures
