/*
 * Unsigned integers of arbitrary size as vectors of 32-bit limbs, least significant first. Results
 * pass through Make, which strips high zero limbs; zero is the empty vector, and comparison and
 * bit length build on that. The operators wrap the limb routines of the anonymous namespace, where
 * DivModLimbs does the division behind both quotient and remainder. ModPow uses TMontgomery for
 * odd moduli and plain division for even ones. There is no sign: a subtraction below zero raises,
 * and ModInverse tracks signs itself.
 */
#include "pdf/crypto/Folvane.CryptoBig.h"

#include <algorithm>
#include <bit>

namespace {

using TLimbs = std::vector<uint32_t>;

void Normalise(TLimbs& A)
{
  while (!A.empty() && A.back() == 0) A.pop_back();
}

// Takes over the vector's storage and restores the invariant, so callers may size their result for
// the worst case.
TpdfBig Make(TLimbs&& A)
{
  Normalise(A);
  TpdfBig r;
  r.FL = std::move(A);
  return r;
}

[[noreturn]] void RaiseDivZero()
{
  throw EpdfCrypto(QStringLiteral("Division durch null."));
}

int HexDigit(QChar C)
{
  const char16_t c = C.unicode();
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Schoolbook product; a zero limb of the left factor skips its row.
TLimbs MulLimbs(const TLimbs& A, const TLimbs& B)
{
  if (A.empty() || B.empty()) return {};
  TLimbs r(A.size() + B.size(), 0);
  const size_t nb = B.size();
  for (size_t i = 0; i < A.size(); ++i) {
    const uint64_t a = A[i];
    if (a == 0) continue;
    uint64_t carry = 0;
    uint32_t* row = r.data() + i;
    for (size_t j = 0; j < nb; ++j) {
      // Cannot overflow: the largest product plus two full limbs is exactly 2^64 - 1.
      const uint64_t t = a * B[j] + row[j] + carry;
      row[j] = uint32_t(t);
      carry = t >> 32;
    }
    // Plain assignment is enough, as earlier rows end one limb below this one.
    row[nb] = uint32_t(carry);
  }
  return r;
}

// Remainder (and quotient when AQ is given) of normalised A by normalised B, B not zero.
void DivModLimbs(const TLimbs& A, const TLimbs& B, TLimbs* AQ, TLimbs& AR)
{
  const size_t n = B.size();
  // A below B: quotient zero, remainder A. The reverse iterators compare from the top limb down.
  if (A.size() < n || (A.size() == n && std::lexicographical_compare(A.rbegin(), A.rend(), B.rbegin(), B.rend()))) {
    if (AQ) AQ->clear();
    AR = A;
    return;
  }
  // One-limb divisors need their own path, since the general one reads v[n - 2]. The remainder
  // stays below d, so shifting it up by 32 bits fits.
  if (n == 1) {
    const uint64_t d = B[0];
    uint64_t rem = 0;
    if (AQ) AQ->assign(A.size(), 0);
    for (size_t i = A.size(); i-- > 0;) {
      rem = (rem << 32) | A[i];
      if (AQ) (*AQ)[i] = uint32_t(rem / d);
      rem %= d;
    }
    AR.assign(1, uint32_t(rem));
    if (AQ) Normalise(*AQ);
    Normalise(AR);
    return;
  }
  const size_t m = A.size() - n;
  // Long division after Knuth's Algorithm D. Shifting both numbers until the divisor's top bit is
  // set keeps the quotient estimates close; the quotient is unaffected and the remainder is
  // shifted back at the end. Zero shifts are handled apart because shifting a 32-bit limb by 32 is
  // undefined.
  const int s = std::countl_zero(B[n - 1]);
  TLimbs v(n), u(A.size() + 1);
  for (size_t i = n; i-- > 0;)
    v[i] = s == 0 ? B[i] : (B[i] << s) | (i > 0 ? B[i - 1] >> (32 - s) : 0);
  u[A.size()] = s == 0 ? 0 : A.back() >> (32 - s);
  for (size_t i = A.size(); i-- > 0;)
    u[i] = s == 0 ? A[i] : (A[i] << s) | (i > 0 ? A[i - 1] >> (32 - s) : 0);
  if (AQ) AQ->assign(m + 1, 0);
  const uint64_t vTop = v[n - 1], vNext = v[n - 2];
  constexpr uint64_t kBase = uint64_t(1) << 32;
  for (size_t j = m + 1; j-- > 0;) {
    // Estimates a quotient limb from the top two limbs of the current remainder, then corrects it
    // with the divisor's second limb.
    const uint64_t num = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
    uint64_t qhat = num / vTop, rhat = num % vTop;
    while (qhat >= kBase || qhat * vNext > ((rhat << 32) | u[j + n - 2])) {
      --qhat;
      rhat += vTop;
      // Once rhat fills more than 32 bits the test can no longer succeed, and rhat << 32 would
      // lose bits.
      if (rhat >= kBase) break;
    }
    int64_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t p = qhat * v[i];
      const int64_t t = int64_t(u[i + j]) - k - int64_t(p & 0xFFFFFFFFu);
      u[i + j] = uint32_t(t);
      // k carries the high half of the product plus the borrow; t >> 32 is zero or negative, so
      // subtracting it adds the borrow.
      k = int64_t(p >> 32) - (t >> 32);
    }
    const int64_t t = int64_t(u[j + n]) - k;
    u[j + n] = uint32_t(t);
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      uint64_t c = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint64_t w = uint64_t(u[i + j]) + v[i] + c;
        u[i + j] = uint32_t(w);
        c = w >> 32;
      }
      // The carry out of this limb is dropped on purpose: it cancels the borrow that made t
      // negative.
      u[j + n] = uint32_t(u[j + n] + c);
    }
    if (AQ) (*AQ)[j] = uint32_t(qhat);
  }
  AR.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    AR[i] = s == 0 ? u[i] : (u[i] >> s) | (u[i + 1] << (32 - s));
  if (AQ) Normalise(*AQ);
  Normalise(AR);
}

// M must not be zero; the public callers check that before they get here.
TLimbs ModLimbs(const TLimbs& A, const TLimbs& M)
{
  TLimbs r;
  DivModLimbs(A, M, nullptr, r);
  return r;
}

// Montgomery arithmetic modulo an odd M of n limbs (R = 2^(32n)): the same results as a
// product followed by a division, at a fraction of the cost, for the RSA and curve moduli.
class TMontgomery {
public:
  // FT is sized from FN, so FN must stay declared before it.
  explicit TMontgomery(const TLimbs& AM) : FM(AM), FN(AM.size()), FT(FN + 2)
  {
    uint32_t inv = 1;  // Newton's iteration for M[0]^-1 mod 2^32
    // Each round doubles the number of correct low bits, from 1 to 32 in five rounds. For M[0] = 3
    // the values run 1, -1, -5, -85, and 3 * -85 = -255 is 1 mod 256. An odd M is required, as an
    // even one has no inverse here.
    for (int i = 0; i < 5; ++i) inv *= 2 - FM[0] * inv;
    FMInv = uint32_t(0) - inv;
  }

  // A * R mod M, padded to n limbs.
  TLimbs To(const TLimbs& A) const
  {
    // The FN zero limbs below A multiply it by R. Padding the remainder matters because Mul reads
    // exactly FN limbs from each factor.
    TLimbs shifted(FN, 0);
    shifted.insert(shifted.end(), A.begin(), A.end());
    Normalise(shifted);
    return Pad(ModLimbs(shifted, FM));
  }

  // Multiplying by a plain 1 leaves just the division by R. The result keeps its FN limbs, so it
  // still needs Make.
  TLimbs From(const TLimbs& A)
  {
    TLimbs one(FN, 0);
    one[0] = 1;
    TLimbs r;
    Mul(A, one, r);
    return r;
  }

  // AR = A * B / R mod M; A and B have n limbs and are below M. AR may alias A or B.
  void Mul(const TLimbs& A, const TLimbs& B, TLimbs& AR)
  {
    // FT is scratch space reused by each call, which avoids an allocation but means one object
    // cannot serve two threads at once. The product is built there and copied out last, which is
    // what lets AR alias a factor.
    uint32_t* t = FT.data();
    std::fill(FT.begin(), FT.end(), 0);
    const uint32_t* m = FM.data();
    for (size_t i = 0; i < FN; ++i) {
      const uint64_t b = B[i];
      uint64_t c = 0;
      for (size_t j = 0; j < FN; ++j) {
        const uint64_t w = uint64_t(A[j]) * b + t[j] + c;
        t[j] = uint32_t(w);
        c = w >> 32;
      }
      uint64_t w = uint64_t(t[FN]) + c;
      t[FN] = uint32_t(w);
      t[FN + 1] = uint32_t(w >> 32);
      // q is chosen so that adding q * M makes the lowest limb zero. That limb is then dropped by
      // storing one place lower, which divides by 2^32 per round and by R after FN rounds.
      const uint64_t q = uint32_t(t[0] * FMInv);
      c = (uint64_t(t[0]) + q * m[0]) >> 32;
      for (size_t j = 1; j < FN; ++j) {
        w = uint64_t(t[j]) + q * m[j] + c;
        t[j - 1] = uint32_t(w);
        c = w >> 32;
      }
      w = uint64_t(t[FN]) + c;
      t[FN - 1] = uint32_t(w);
      t[FN] = t[FN + 1] + uint32_t(w >> 32);
    }
    // t < 2M: one subtraction at most.
    bool geq = t[FN] != 0;
    // Without an overflow limb the comparison decides, from the top down. Equality leaves geq
    // true, so t = M becomes 0.
    if (!geq) {
      geq = true;
      for (size_t j = FN; j-- > 0;)
        if (t[j] != m[j]) {
          geq = t[j] > m[j];
          break;
        }
    }
    AR.resize(FN);
    int64_t borrow = 0;
    for (size_t j = 0; j < FN; ++j) {
      // A borrow left after the top limb is covered by t[FN], which is not copied.
      const int64_t d = int64_t(t[j]) - (geq ? int64_t(m[j]) : 0) - borrow;
      AR[j] = uint32_t(d);
      borrow = d < 0 ? 1 : 0;
    }
  }

private:
  TLimbs Pad(TLimbs A) const
  {
    A.resize(FN, 0);
    return A;
  }

  TLimbs FM;
  size_t FN;
  uint32_t FMInv = 0;
  TLimbs FT;
};

} // namespace

TpdfBig TpdfBig::FromInt(uint64_t AValue)
{
  return Make({uint32_t(AValue), uint32_t(AValue >> 32)});
}

TpdfBig TpdfBig::FromBytes(const QByteArray& ABytes)
{
  return FromBytes(ABytes, 0, int32_t(ABytes.size()));
}

// Reads big-endian: 01 02 03 04 05 gives the limbs 02030405 and 01. The range is not checked
// against ABytes, so the caller must keep it inside; a count of zero or less gives zero.
TpdfBig TpdfBig::FromBytes(const QByteArray& ABytes, int32_t AStart, int32_t ACount)
{
  if (ACount <= 0) return {};
  const auto* p = reinterpret_cast<const uint8_t*>(ABytes.constData()) + AStart;
  TLimbs r((size_t(ACount) + 3) / 4, 0);
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t fromEnd = ACount - 1 - i;
    r[size_t(fromEnd / 4)] |= uint32_t(p[i]) << (8 * (fromEnd % 4));
  }
  return Make(std::move(r));
}

TpdfBig TpdfBig::FromHex(const QString& AHex)
{
  QString h;
  h.reserve(AHex.size() + 1);
  for (QChar c : AHex)
    if (c != u' ' && c != u':') h += c;
  // An odd number of digits gets a leading zero, so ABC reads as 0A BC. Empty text gives zero.
  if (h.size() % 2) h.prepend(u'0');
  QByteArray bytes(h.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigit(h[2 * i]), lo = HexDigit(h[2 * i + 1]);
    if (hi < 0 || lo < 0)
      throw Exception(QStringLiteral("'%1' ist kein gültiger Hexadezimalwert.").arg(h.mid(2 * i, 2)));
    bytes[i] = char(hi * 16 + lo);
  }
  return FromBytes(bytes);
}

// Big-endian. A length of 0 asks for the shortest form, with one byte 00 for zero; a positive
// length pads on the left, so 300 in four bytes is 00 00 01 2C. A number that does not fit raises
// instead of being cut.
QByteArray TpdfBig::ToBytes(int32_t ALength) const
{
  const int32_t n = ByteLength();
  if (ALength > 0 && ALength < n)
    throw EpdfCrypto(QStringLiteral("Zahl zu groß für die Ausgabelänge."));
  const int32_t len = ALength > 0 ? ALength : std::max(n, 1);
  QByteArray r(len, '\0');
  auto* out = reinterpret_cast<uint8_t*>(r.data());
  for (int32_t i = 0; i < n; ++i) out[len - 1 - i] = uint8_t(FL[size_t(i / 4)] >> (8 * (i % 4)));
  return r;
}

QString TpdfBig::ToHex() const
{
  return QString::fromLatin1(ToBytes(0).toHex().toUpper());
}

// Larger values are reduced to their low 64 bits.
uint64_t TpdfBig::ToUInt64() const
{
  uint64_t r = FL.empty() ? 0 : FL[0];
  if (FL.size() > 1) r |= uint64_t(FL[1]) << 32;
  return r;
}

int32_t TpdfBig::BitLength() const
{
  if (FL.empty()) return 0;
  // Relies on the top limb being nonzero: 300 has 23 leading zeros, hence 9 bits.
  return int32_t(32 * (FL.size() - 1)) + (32 - std::countl_zero(FL.back()));
}

bool TpdfBig::TestBit(int32_t AIndex) const
{
  if (AIndex < 0) return false;
  const size_t limb = size_t(AIndex) / 32;
  return limb < FL.size() && ((FL[limb] >> (AIndex % 32)) & 1) != 0;
}

TpdfBig TpdfBig::ShiftRight(int32_t ABits) const
{
  if (ABits <= 0) return *this;
  const size_t limbs = size_t(ABits) / 32;
  const int bits = ABits % 32;
  if (limbs >= FL.size()) return {};
  TLimbs r(FL.size() - limbs);
  for (size_t i = 0; i < r.size(); ++i) {
    const uint32_t lo = FL[i + limbs];
    const uint32_t hi = i + limbs + 1 < FL.size() ? FL[i + limbs + 1] : 0;
    // The case of whole limbs is separate because hi << 32 would be undefined.
    r[i] = bits == 0 ? lo : (lo >> bits) | (hi << (32 - bits));
  }
  return Make(std::move(r));
}

TpdfBig TpdfBig::ShiftLeft(int32_t ABits) const
{
  if (ABits <= 0 || FL.empty()) return *this;
  const size_t limbs = size_t(ABits) / 32;
  const int bits = ABits % 32;
  TLimbs r(FL.size() + limbs + 1, 0);
  for (size_t i = 0; i < FL.size(); ++i) {
    // Combined with OR, as the previous round already put its high bits into this limb; the limb
    // above is still untouched and can be assigned.
    r[i + limbs] |= FL[i] << bits;
    if (bits) r[i + limbs + 1] = FL[i] >> (32 - bits);
  }
  return Make(std::move(r));
}

int TpdfBig::Compare(const TpdfBig& A, const TpdfBig& B)
{
  // With no high zero limbs, more limbs means a larger number.
  if (A.FL.size() != B.FL.size()) return A.FL.size() < B.FL.size() ? -1 : 1;
  for (size_t i = A.FL.size(); i-- > 0;)
    if (A.FL[i] != B.FL[i]) return A.FL[i] < B.FL[i] ? -1 : 1;
  return 0;
}

TpdfBig operator+(const TpdfBig& A, const TpdfBig& B)
{
  const TLimbs& a = A.FL.size() >= B.FL.size() ? A.FL : B.FL;
  const TLimbs& b = A.FL.size() >= B.FL.size() ? B.FL : A.FL;
  TLimbs r(a.size() + 1, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t t = uint64_t(a[i]) + (i < b.size() ? b[i] : 0) + carry;
    r[i] = uint32_t(t);
    carry = t >> 32;
  }
  // The extra limb takes the last carry; Make removes it when it is zero.
  r[a.size()] = uint32_t(carry);
  return Make(std::move(r));
}

TpdfBig operator-(const TpdfBig& A, const TpdfBig& B)
{
  // Checked first, so no borrow is left after the top limb.
  if (A < B) throw EpdfCrypto(QStringLiteral("Negative Differenz."));
  TLimbs r(A.FL.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < A.FL.size(); ++i) {
    const int64_t t = int64_t(A.FL[i]) - (i < B.FL.size() ? int64_t(B.FL[i]) : 0) - borrow;
    r[i] = uint32_t(t);
    borrow = t < 0 ? 1 : 0;
  }
  return Make(std::move(r));
}

TpdfBig operator*(const TpdfBig& A, const TpdfBig& B)
{
  return Make(MulLimbs(A.FL, B.FL));
}

void TpdfBig::DivMod(const TpdfBig& A, const TpdfBig& B, TpdfBig& Q, TpdfBig& R)
{
  if (B.IsZero()) RaiseDivZero();
  // Local results let Q and R be the same objects as A or B.
  TLimbs q, r;
  DivModLimbs(A.FL, B.FL, &q, r);
  Q = Make(std::move(q));
  R = Make(std::move(r));
}

TpdfBig operator/(const TpdfBig& A, const TpdfBig& B)
{
  TpdfBig q, r;
  TpdfBig::DivMod(A, B, q, r);
  return q;
}

TpdfBig operator%(const TpdfBig& A, const TpdfBig& B)
{
  if (B.IsZero()) RaiseDivZero();
  return Make(ModLimbs(A.FL, B.FL));
}

TpdfBig TpdfBig::ModPow(const TpdfBig& E, const TpdfBig& M) const
{
  // Everything is 0 modulo 1, even a zeroth power, so this precedes the general path that starts
  // from 1.
  if (M.IsOne()) return {};
  if (M.IsZero()) RaiseDivZero();
  const TLimbs& m = M.FL;
  const int32_t bits = E.BitLength();
  if (M.IsOdd()) {
    TMontgomery mont(m);
    TLimbs table[16];
    // The Montgomery form of 1, that is R mod M. table[i] holds the i-th power of the base in that
    // form.
    table[0] = mont.To({1});
    table[1] = mont.To(ModLimbs(FL, m));
    for (int i = 2; i < 16; ++i) mont.Mul(table[i - 1], table[1], table[i]);
    TLimbs r = table[0];
    // Four exponent bits per round from the top, starting at a multiple of 4: 300 has 9 bits, so k
    // runs 8, 4, 0 with the windows 1, 2, 12. A zero exponent skips the loop and yields 1.
    for (int32_t k = (bits + 3) / 4 * 4 - 4; k >= 0; k -= 4) {
      for (int i = 0; i < 4; ++i) mont.Mul(r, r, r);
      const int w = (E.TestBit(k + 3) << 3) | (E.TestBit(k + 2) << 2) | (E.TestBit(k + 1) << 1) | int(E.TestBit(k));
      if (w != 0) mont.Mul(r, table[w], r);
    }
    return Make(mont.From(r));
  }
  // Even modulus: the same windows, but each product is reduced by division.
  TLimbs table[16];
  table[0] = {1};
  table[1] = ModLimbs(FL, m);
  for (int i = 2; i < 16; ++i) table[i] = ModLimbs(MulLimbs(table[i - 1], table[1]), m);
  TLimbs r = {1};
  for (int32_t k = (bits + 3) / 4 * 4 - 4; k >= 0; k -= 4) {
    for (int i = 0; i < 4; ++i) r = ModLimbs(MulLimbs(r, r), m);
    const int w = (E.TestBit(k + 3) << 3) | (E.TestBit(k + 2) << 2) | (E.TestBit(k + 1) << 1) | int(E.TestBit(k));
    if (w != 0) r = ModLimbs(MulLimbs(r, table[w]), m);
  }
  return Make(std::move(r));
}

TpdfBig TpdfBig::ModInverse(const TpdfBig& M) const
{
  if (M.IsZero()) RaiseDivZero();
  // Extended Euclid on magnitudes; the coefficients carry their signs separately.
  TpdfBig r0 = *this % M, r1 = M;
  // Throughout the loop r0 equals s0 times this number modulo M, and likewise r1 with s1. For 3
  // modulo 7 the loop ends with r0 = 1 and s0 = -2, giving 7 - 2 = 5, and 3 * 5 = 15 is 1 mod 7.
  TpdfBig s0 = One(), s1;
  bool neg0 = false, neg1 = false;
  while (!r1.IsZero()) {
    TpdfBig q, r;
    DivMod(r0, r1, q, r);
    r0 = std::move(r1);
    r1 = std::move(r);
    const TpdfBig qs = q * s1;
    TpdfBig t;
    bool negT;
    // Computes s0 - q * s1: with different signs the magnitudes add, with equal signs the smaller
    // is taken from the larger and the sign flips if qs was larger.
    if (neg0 != neg1) {
      t = s0 + qs;
      negT = neg0;
    } else if (s0 >= qs) {
      t = s0 - qs;
      negT = neg0;
    } else {
      t = qs - s0;
      negT = !neg0;
    }
    if (t.IsZero()) negT = false;
    s0 = std::move(s1);
    neg0 = neg1;
    s1 = std::move(t);
    neg1 = negT;
  }
  // r0 is now the greatest common divisor; an inverse exists just when it is 1.
  if (!r0.IsOne()) throw EpdfCrypto(QStringLiteral("Kein Inverses vorhanden."));
  const TpdfBig x = s0 % M;
  return neg0 && !x.IsZero() ? M - x : x;
}

TpdfBig TpdfBig::ModAdd(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M)
{
  TpdfBig s = A + B;
  // One subtraction suffices if A and B are already below M, which the caller must ensure.
  return s >= M ? s - M : s;
}

TpdfBig TpdfBig::ModSub(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M)
{
  // M is added before subtracting, since a negative intermediate would raise: 3 - 5 modulo 7 is 10
  // - 5 = 5. Both inputs must be below M.
  return A >= B ? A - B : (A + M) - B;
}

TpdfBig TpdfBig::ModMul(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M)
{
  return (A * B) % M;
}

// Euclid's algorithm: 48 and 18 go through 12 and 6 to 0, giving 6. If one argument is zero the
// other is returned.
TpdfBig TpdfBig::Gcd(const TpdfBig& A, const TpdfBig& B)
{
  TpdfBig a = A, b = B;
  while (!b.IsZero()) {
    TpdfBig r = a % b;
    a = std::move(b);
    b = std::move(r);
  }
  return a;
}
