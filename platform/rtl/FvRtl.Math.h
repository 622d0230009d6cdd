#pragma once
// Rounding and checked number conversions. Numbers read from files go through the checked
// helpers: NaN, infinity and values outside the target type raise the caller's error class
// instead of running into undefined behaviour.

#include "platform/rtl/FvRtl.Exception.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// Rounds to the nearest integer value, halves to even (banker's rounding). NaN stays NaN.
double FvRoundHalfEven(double AValue) noexcept;

// Converts AValue (already integral or not) to TInt: rounding half to even when ARound,
// else truncating towards zero. False for NaN, infinities and values out of range.
template <typename TInt>
bool FvTryToInt(double AValue, TInt& AResult, bool ARound = false) noexcept
{
  static_assert(std::is_integral_v<TInt>);
  if (!std::isfinite(AValue)) return false;
  const double v = ARound ? FvRoundHalfEven(AValue) : std::trunc(AValue);
  // The bounds as doubles: max()+1 is a power of two and exact; min() is exact.
  const double lo = static_cast<double>(std::numeric_limits<TInt>::min());
  const double hiExcl = 2.0 * static_cast<double>(std::numeric_limits<TInt>::max() / 2 + 1);
  if (v < lo || v >= hiExcl) return false;
  AResult = static_cast<TInt>(v);
  return true;
}

// Narrowing between integer types; false when the value does not fit.
template <typename TInt, typename TFrom>
bool FvTryNarrow(TFrom AValue, TInt& AResult) noexcept
{
  static_assert(std::is_integral_v<TInt> && std::is_integral_v<TFrom>);
  if (!std::in_range<TInt>(AValue)) return false;
  AResult = static_cast<TInt>(AValue);
  return true;
}

// Checked forms that raise TError with AMessage when the conversion is impossible.
template <typename TInt, typename TError = Exception>
TInt FvToInt(double AValue, const QString& AMessage, bool ARound = false)
{
  TInt r{};
  if (!FvTryToInt(AValue, r, ARound)) throw TError(AMessage);
  return r;
}

template <typename TInt, typename TError = Exception, typename TFrom>
TInt FvNarrow(TFrom AValue, const QString& AMessage)
{
  TInt r{};
  if (!FvTryNarrow(AValue, r)) throw TError(AMessage);
  return r;
}

// Checked 64-bit arithmetic; false on overflow.
inline bool FvTryAdd(int64_t A, int64_t B, int64_t& AResult) noexcept { return !__builtin_add_overflow(A, B, &AResult); }
inline bool FvTryMul(int64_t A, int64_t B, int64_t& AResult) noexcept { return !__builtin_mul_overflow(A, B, &AResult); }
