#pragma once
// Arbitrary-precision unsigned integers for the public-key arithmetic (RSA, elliptic curves,
// serial numbers and nonces read from DER). Values are immutable records: every operation
// returns a new value and leaves its operands alone. Nothing here has shared state, so any
// thread may call. Arithmetic errors (negative difference, division by zero, no inverse,
// output too short) raise EpdfCrypto.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Arithmetic, key, padding and protocol failures of the whole cryptography subsystem.
FV_DECLARE_EXCEPTION(EpdfCrypto, Exception);

struct TpdfBig {
  // 32-bit limbs, least significant first; the top limb is never 0 (zero has no limbs).
  std::vector<uint32_t> FL;

  static TpdfBig Zero() { return {}; }
  static TpdfBig One() { return FromInt(1); }
  static TpdfBig FromInt(uint64_t AValue);
  // Big-endian unsigned bytes; leading zero bytes vanish, an empty array gives 0.
  static TpdfBig FromBytes(const QByteArray& ABytes);
  // The same over ACount bytes from AStart; the caller keeps the range inside the array.
  static TpdfBig FromBytes(const QByteArray& ABytes, int32_t AStart, int32_t ACount);
  // Hexadecimal digits; blanks and colons are ignored, an odd count gets a leading 0. A pair
  // that is not hexadecimal raises Exception (a conversion error, not EpdfCrypto).
  static TpdfBig FromHex(const QString& AHex);

  // Big-endian bytes: exactly ALength bytes (zero-padded in front) when ALength > 0, the
  // minimal form (at least one byte) when ALength <= 0. Raises EpdfCrypto when the value does
  // not fit into a positive ALength.
  QByteArray ToBytes(int32_t ALength = 0) const;
  // Upper-case hexadecimal of the minimal byte form ("00" for 0).
  QString ToHex() const;
  // The low 64 bits; higher limbs are ignored.
  uint64_t ToUInt64() const;

  bool IsZero() const { return FL.empty(); }
  bool IsOne() const { return FL.size() == 1 && FL[0] == 1; }
  bool IsOdd() const { return !FL.empty() && (FL[0] & 1) != 0; }
  int32_t BitLength() const;
  int32_t ByteLength() const { return (BitLength() + 7) / 8; }
  bool TestBit(int32_t AIndex) const;
  TpdfBig ShiftRight(int32_t ABits) const;
  TpdfBig ShiftLeft(int32_t ABits) const;

  // -1, 0 or 1.
  static int Compare(const TpdfBig& A, const TpdfBig& B);
  // A = Q * B + R with 0 <= R < B (Knuth's Algorithm D); raises on B = 0.
  static void DivMod(const TpdfBig& A, const TpdfBig& B, TpdfBig& Q, TpdfBig& R);

  // self^E mod M (4-bit fixed window); M = 1 gives 0, M = 0 raises.
  TpdfBig ModPow(const TpdfBig& E, const TpdfBig& M) const;
  // x with self * x = 1 (mod M), 0 <= x < M; raises when gcd(self, M) is not 1.
  TpdfBig ModInverse(const TpdfBig& M) const;

  // For A, B < M.
  static TpdfBig ModAdd(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M);
  static TpdfBig ModSub(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M);
  static TpdfBig ModMul(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M);
  // Gcd(A, 0) = A.
  static TpdfBig Gcd(const TpdfBig& A, const TpdfBig& B);
};

TpdfBig operator+(const TpdfBig& A, const TpdfBig& B);
// Raises EpdfCrypto "Negative Differenz." when A < B.
TpdfBig operator-(const TpdfBig& A, const TpdfBig& B);
TpdfBig operator*(const TpdfBig& A, const TpdfBig& B);
TpdfBig operator/(const TpdfBig& A, const TpdfBig& B);
TpdfBig operator%(const TpdfBig& A, const TpdfBig& B);
inline bool operator==(const TpdfBig& A, const TpdfBig& B) { return A.FL == B.FL; }
inline bool operator<(const TpdfBig& A, const TpdfBig& B) { return TpdfBig::Compare(A, B) < 0; }
inline bool operator<=(const TpdfBig& A, const TpdfBig& B) { return TpdfBig::Compare(A, B) <= 0; }
inline bool operator>(const TpdfBig& A, const TpdfBig& B) { return TpdfBig::Compare(A, B) > 0; }
inline bool operator>=(const TpdfBig& A, const TpdfBig& B) { return TpdfBig::Compare(A, B) >= 0; }
