#pragma once
// Exact decimal numbers for invoice amounts, quantities, prices and rates: a signed 64-bit
// mantissa, a decimal scale of 0..18 and a flag that tells "not given" from zero.
//
// TeiDecimal is a plain value (no allocation, no shared state); any thread may use its own
// copies. Every operation leaves its operands unchanged. Arithmetic is exact within range;
// overflow, a bad scale or a division by zero raise EeiDecimalError (German message). The
// text forms are invariant: "." as decimal separator, no grouping, a leading "-".

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>
#include <QStringView>
#include <cstdint>

FV_DECLARE_EXCEPTION(EeiDecimalError, Exception);

struct TeiDecimal {
  // The number is FMantissa / 10^FScale. Zero-filled storage is the empty decimal.
  int64_t FMantissa = 0;
  uint8_t FScale = 0;  // 0..18; values built through Create never leave that range
  bool FHasValue = false;

  constexpr TeiDecimal() noexcept = default;
  // Implicit conversion from a 32-bit integer: FromInt.
  constexpr TeiDecimal(int AValue) noexcept : FMantissa(AValue), FScale(0), FHasValue(true) {}

  // Raises EeiDecimalError when AScale is outside 0..18.
  static TeiDecimal Create(int64_t AMantissa, int AScale);
  static TeiDecimal FromInt(int64_t AValue) noexcept;
  static TeiDecimal Empty() noexcept { return TeiDecimal(); }
  static TeiDecimal Zero() noexcept { return FromInt(0); }

  // Invariant decimal text ("-12.50", " 3 ", ".5"); no grouping, no exponent. Never raises;
  // on failure AValue is the empty decimal and the result false.
  static bool TryParse(QStringView AText, TeiDecimal& AValue) noexcept;
  // TryParse or raise EeiDecimalError naming the text as passed.
  static TeiDecimal Parse(QStringView AText);
  static bool TryParse(const QString& AText, TeiDecimal& AValue) noexcept { return TryParse(QStringView(AText), AValue); }
  static TeiDecimal Parse(const QString& AText) { return Parse(QStringView(AText)); }
  // AValue with at most ADecimals places, rounded half away from zero. Raises like Parse for
  // values that do not fit (including NaN and infinities).
  static TeiDecimal FromDouble(double AValue, int ADecimals);

  bool IsEmpty() const noexcept { return !FHasValue; }
  bool HasValue() const noexcept { return FHasValue; }
  bool IsZero() const noexcept { return FMantissa == 0; }  // also true for the empty decimal
  int Sign() const noexcept { return FMantissa > 0 ? 1 : (FMantissa < 0 ? -1 : 0); }
  // Significant decimal places: 1.50 -> 1, 100 -> 0.
  int Decimals() const noexcept;

  // Half away from zero; never pads (ADecimals >= scale returns the value unchanged).
  TeiDecimal Round(int ADecimals) const;
  // Exactly ADecimals places: rounds (half away from zero) or pads with zeros.
  TeiDecimal WithScale(int ADecimals) const;
  TeiDecimal Abs() const;
  TeiDecimal Negate() const;
  TeiDecimal OrZero() const noexcept { return FHasValue ? *this : Zero(); }
  // Quotient rounded half away from zero to ADecimals (at most 17) places; always has a value.
  TeiDecimal Divide(const TeiDecimal& B, int ADecimals) const;

  // Shortest text ("" for the empty decimal); with at least AMinDecimals places.
  QString ToString() const { return ToString(0); }
  QString ToString(int AMinDecimals) const;
  double ToDouble() const noexcept;
  // -1, 0, 1 by value; the flag is not looked at (empty compares as zero).
  int Compare(const TeiDecimal& B) const;
};

// + and - treat an empty operand as zero and always give a value, at the larger scale.
TeiDecimal operator+(const TeiDecimal& A, const TeiDecimal& B);
TeiDecimal operator-(const TeiDecimal& A, const TeiDecimal& B);
// Exact product of the normalised operands (one is rounded when the scales exceed 18 together).
TeiDecimal operator*(const TeiDecimal& A, const TeiDecimal& B);
inline TeiDecimal operator-(const TeiDecimal& A) { return A.Negate(); }

// = is false when exactly one side is empty; <, <=, >, >= compare values (empty as zero).
bool operator==(const TeiDecimal& A, const TeiDecimal& B);
inline bool operator!=(const TeiDecimal& A, const TeiDecimal& B) { return !(A == B); }
inline bool operator<(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) < 0; }
inline bool operator<=(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) <= 0; }
inline bool operator>(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) > 0; }
inline bool operator>=(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) >= 0; }
