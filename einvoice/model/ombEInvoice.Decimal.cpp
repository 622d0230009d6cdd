#include "einvoice/model/ombEInvoice.Decimal.h"

#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int kMaxScale = 18;

constexpr int64_t kPow10[kMaxScale + 1] = {
  1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
  1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
  100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
  1000000000000000000LL,
};

[[noreturn]] void RaiseScale()
{
  throw EeiDecimalError(QStringLiteral("Dezimalzahl: Stellenzahl außerhalb des Bereichs"));
}

[[noreturn]] void RaiseOverflow()
{
  throw EeiDecimalError(QStringLiteral("Dezimalzahl: Überlauf"));
}

int64_t Pow10(int AExp)
{
  if (AExp < 0 || AExp > kMaxScale) RaiseScale();
  return kPow10[AExp];
}

// Product with |result| <= 9223372036854775807: the lowest 64-bit value is only ever reached
// by a sum, never by a product.
int64_t CheckedMul(int64_t A, int64_t B)
{
  int64_t r = 0;
  if (!FvTryMul(A, B, r) || r == kMin) RaiseOverflow();
  return r;
}

int64_t CheckedAdd(int64_t A, int64_t B)
{
  int64_t r = 0;
  if (!FvTryAdd(A, B, r)) RaiseOverflow();
  return r;
}

int64_t CheckedSub(int64_t A, int64_t B)
{
  int64_t r = 0;
  if (__builtin_sub_overflow(A, B, &r)) RaiseOverflow();
  return r;
}

int64_t CheckedNeg(int64_t A)
{
  if (A == kMin) RaiseOverflow();
  return -A;
}

// Brings a mantissa from AFrom to the larger scale ATo (ATo >= AFrom).
int64_t ScaleUp(int64_t AMantissa, int AFrom, int ATo)
{
  return ATo == AFrom ? AMantissa : CheckedMul(AMantissa, Pow10(ATo - AFrom));
}

TeiDecimal Normalize(TeiDecimal A) noexcept
{
  while (A.FScale > 0 && A.FMantissa % 10 == 0) {
    A.FMantissa /= 10;
    --A.FScale;
  }
  return A;
}

bool IsBlank(QChar C) noexcept { return C.unicode() <= 0x20; }

}  // namespace

TeiDecimal TeiDecimal::Create(int64_t AMantissa, int AScale)
{
  if (AScale < 0 || AScale > kMaxScale) RaiseScale();
  TeiDecimal r;
  r.FMantissa = AMantissa;
  r.FScale = static_cast<uint8_t>(AScale);
  r.FHasValue = true;
  return r;
}

TeiDecimal TeiDecimal::FromInt(int64_t AValue) noexcept
{
  TeiDecimal r;
  r.FMantissa = AValue;
  r.FHasValue = true;
  return r;
}

bool TeiDecimal::TryParse(QStringView AText, TeiDecimal& AValue) noexcept
{
  AValue = Empty();
  qsizetype b = 0, e = AText.size();
  while (b < e && IsBlank(AText[b])) ++b;
  while (e > b && IsBlank(AText[e - 1])) --e;
  if (b == e) return false;

  bool negative = false;
  if (AText[b] == u'+' || AText[b] == u'-') {
    negative = AText[b] == u'-';
    ++b;
  }

  int64_t value = 0;
  int scale = 0;
  int pendingZeros = 0;
  bool seenPoint = false, seenDigit = false;
  for (qsizetype i = b; i < e; ++i) {
    const char16_t c = AText[i].unicode();
    if (c == u'.') {
      if (seenPoint) return false;
      seenPoint = true;
      continue;
    }
    if (c < u'0' || c > u'9') return false;
    const int digit = c - u'0';
    seenDigit = true;
    if (!seenPoint) {
      if (value > (kMax - digit) / 10) return false;
      value = value * 10 + digit;
    } else if (digit == 0) {
      // Trailing fractional zeros never count, however many there are.
      ++pendingZeros;
    } else {
      if (scale + pendingZeros + 1 > kMaxScale) return false;
      for (int k = 0; k <= pendingZeros; ++k) {
        if (value > kMax / 10) return false;
        value *= 10;
      }
      if (value > kMax - digit) return false;
      value += digit;
      scale += pendingZeros + 1;
      pendingZeros = 0;
    }
  }
  if (!seenDigit) return false;

  AValue.FMantissa = negative ? -value : value;
  AValue.FScale = static_cast<uint8_t>(scale);
  AValue.FHasValue = true;
  return true;
}

TeiDecimal TeiDecimal::Parse(QStringView AText)
{
  TeiDecimal r;
  if (!TryParse(AText, r))
    throw EeiDecimalError(FvFormat("Keine gültige Dezimalzahl: \"%s\"", {AText.toString()}));
  return r;
}

TeiDecimal TeiDecimal::FromDouble(double AValue, int ADecimals)
{
  if (!std::isfinite(AValue))
    return Parse(std::isnan(AValue) ? QStringLiteral("NAN")
                                    : (AValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF")));
  // The shortest digits that read back as AValue (2.675 stays 2.675, not 2.67499...), then
  // rounded half away from zero on those digits.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof(buf), AValue, std::chars_format::fixed);
  if (res.ec != std::errc()) RaiseOverflow();  // cannot happen: the buffer holds any double
  std::string text(buf, res.ptr);
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.erase(0, 1);
  }
  std::string intPart = text, fracPart;
  if (const auto dot = text.find('.'); dot != std::string::npos) {
    intPart = text.substr(0, dot);
    fracPart = text.substr(dot + 1);
  }
  const size_t keep = ADecimals > 0 ? static_cast<size_t>(ADecimals) : 0;
  if (fracPart.size() > keep) {
    const bool up = fracPart[keep] >= '5';
    fracPart.resize(keep);
    if (up) {
      // Carry through the kept digits into the integer part.
      std::string digits = intPart + fracPart;
      int i = static_cast<int>(digits.size()) - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) ++digits[i];
      else digits.insert(digits.begin(), '1');
      intPart = digits.substr(0, digits.size() - keep);
      fracPart = digits.substr(digits.size() - keep);
    }
  }
  while (!fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
  std::string out = intPart.empty() ? std::string("0") : intPart;
  if (!fracPart.empty()) out += '.' + fracPart;
  if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return Parse(QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size())));
}

int TeiDecimal::Decimals() const noexcept
{
  return Normalize(*this).FScale;
}

TeiDecimal TeiDecimal::Round(int ADecimals) const
{
  if (ADecimals < 0) ADecimals = 0;
  if (ADecimals >= FScale) return *this;
  const int64_t d = Pow10(FScale - ADecimals);
  int64_t q = FMantissa / d;
  const int64_t r = FMantissa % d;
  // |r| < d <= 10^18, so 2|r| stays in range.
  if (2 * (r < 0 ? -r : r) >= d) q += FMantissa >= 0 ? 1 : -1;
  TeiDecimal result = Create(q, ADecimals);
  result.FHasValue = FHasValue;
  return result;
}

TeiDecimal TeiDecimal::WithScale(int ADecimals) const
{
  if (ADecimals < FScale) return Round(ADecimals);
  if (ADecimals > kMaxScale) RaiseScale();
  TeiDecimal result = Create(ScaleUp(FMantissa, FScale, ADecimals), ADecimals);
  result.FHasValue = FHasValue;
  return result;
}

TeiDecimal TeiDecimal::Abs() const
{
  TeiDecimal result = *this;
  if (FMantissa < 0) result.FMantissa = CheckedNeg(FMantissa);
  return result;
}

TeiDecimal TeiDecimal::Negate() const
{
  TeiDecimal result = *this;
  result.FMantissa = CheckedNeg(FMantissa);
  return result;
}

TeiDecimal TeiDecimal::Divide(const TeiDecimal& B, int ADecimals) const
{
  if (B.FMantissa == 0)
    throw EeiDecimalError(QStringLiteral("Dezimalzahl: Division durch null"));
  // The intermediate result carries one guard digit at scale ADecimals + 1; checked first
  // so that the scaling below never runs with an absurd exponent.
  if (ADecimals < -1 || ADecimals > kMaxScale - 1) RaiseScale();
  int64_t a = CheckedNeg(FMantissa < 0 ? FMantissa : -FMantissa);
  int64_t b = CheckedNeg(B.FMantissa < 0 ? B.FMantissa : -B.FMantissa);
  int n = ADecimals + 1 + B.FScale - FScale;
  if (n < 0) {
    b = CheckedMul(b, Pow10(-n));
  } else {
    while (n > 0 && a <= kMax / 10) {
      a *= 10;
      --n;
    }
    for (; n > 0; --n) {
      b /= 10;
      if (b == 0) throw EeiDecimalError(QStringLiteral("Dezimalzahl: Überlauf bei Division"));
    }
  }
  int64_t q = a / b;
  if ((FMantissa < 0) != (B.FMantissa < 0)) q = -q;
  return Create(q, ADecimals + 1).Round(ADecimals);
}

QString TeiDecimal::ToString(int AMinDecimals) const
{
  if (!FHasValue) return QString();
  TeiDecimal v = Normalize(*this);
  if (v.FScale < AMinDecimals) v = v.WithScale(AMinDecimals);
  // The magnitude as unsigned: the lowest 64-bit value has no positive counterpart.
  const uint64_t magnitude = v.FMantissa < 0 ? 0 - static_cast<uint64_t>(v.FMantissa)
                                             : static_cast<uint64_t>(v.FMantissa);
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof(digits), magnitude);
  std::string text(digits, res.ptr);
  if (v.FScale > 0) {
    if (text.size() <= v.FScale) text.insert(0, v.FScale + 1 - text.size(), '0');
    text.insert(text.size() - v.FScale, 1, '.');
  }
  if (v.FMantissa < 0) text.insert(text.begin(), '-');
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

double TeiDecimal::ToDouble() const noexcept
{
  return static_cast<double>(FMantissa) / static_cast<double>(kPow10[FScale <= kMaxScale ? FScale : 0]);
}

int TeiDecimal::Compare(const TeiDecimal& B) const
{
  const int target = FScale > B.FScale ? FScale : B.FScale;
  const int64_t a = ScaleUp(FMantissa, FScale, target);
  const int64_t b = ScaleUp(B.FMantissa, B.FScale, target);
  return a < b ? -1 : (a > b ? 1 : 0);
}

TeiDecimal operator+(const TeiDecimal& A, const TeiDecimal& B)
{
  const TeiDecimal a = A.OrZero(), b = B.OrZero();
  const int target = a.FScale > b.FScale ? a.FScale : b.FScale;
  return TeiDecimal::Create(
      CheckedAdd(ScaleUp(a.FMantissa, a.FScale, target), ScaleUp(b.FMantissa, b.FScale, target)), target);
}

TeiDecimal operator-(const TeiDecimal& A, const TeiDecimal& B)
{
  const TeiDecimal a = A.OrZero(), b = B.OrZero();
  const int target = a.FScale > b.FScale ? a.FScale : b.FScale;
  return TeiDecimal::Create(
      CheckedSub(ScaleUp(a.FMantissa, a.FScale, target), ScaleUp(b.FMantissa, b.FScale, target)), target);
}

TeiDecimal operator*(const TeiDecimal& A, const TeiDecimal& B)
{
  TeiDecimal a = Normalize(A.OrZero()), b = Normalize(B.OrZero());
  if (a.FScale + b.FScale > kMaxScale) {
    if (b.FScale < a.FScale) a = a.Round(kMaxScale - b.FScale);
    else b = b.Round(kMaxScale - a.FScale);
  }
  return TeiDecimal::Create(CheckedMul(a.FMantissa, b.FMantissa), a.FScale + b.FScale);
}

bool operator==(const TeiDecimal& A, const TeiDecimal& B)
{
  if (A.FHasValue != B.FHasValue) return false;
  return A.Compare(B) == 0;
}
