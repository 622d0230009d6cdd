// libFuzzer harness of the decimal text parser and arithmetic. The input is two texts split
// at the first newline. Only EeiDecimalError may leave the arithmetic; parsed values must
// survive their own text form, and sums must undo exactly.
#include "einvoice/model/ombEInvoice.Decimal.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

void CheckText(const TeiDecimal& A)
{
  TeiDecimal back;
  Check(TeiDecimal::TryParse(A.ToString(), back));
  Check(back == A && back.FMantissa == A.FMantissa && back.FScale == A.FScale);
  Check(A.Decimals() == A.FScale);  // parsing never keeps trailing fractional zeros
}

void CheckArithmetic(const TeiDecimal& A, const TeiDecimal& B)
{
  try {
    const TeiDecimal sum = A + B;
    Check(sum - B == A.OrZero());
  } catch (const EeiDecimalError&) {
  }
  try {
    const TeiDecimal product = A * B;
    Check(product.HasValue());
    if (B.IsZero()) Check(product.IsZero());
  } catch (const EeiDecimalError&) {
  }
  try {
    const TeiDecimal q = A.Divide(B, 4);
    Check(q.FScale <= 4);
  } catch (const EeiDecimalError&) {
  }
  try {
    const int c = A.Compare(B);
    Check(c == -B.Compare(A));
  } catch (const EeiDecimalError&) {
  }
  for (int d = -1; d <= 19; ++d) {
    try {
      const TeiDecimal r = A.Round(d);
      Check(r.FScale <= A.FScale);
      (void)A.WithScale(d);
      (void)A.ToString(d);
    } catch (const EeiDecimalError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  const qsizetype nl = text.indexOf(u'\n');
  const QString first = nl < 0 ? text : text.left(nl);
  const QString second = nl < 0 ? QString() : text.mid(nl + 1);
  TeiDecimal a, b;
  const bool okA = TeiDecimal::TryParse(first, a);
  const bool okB = TeiDecimal::TryParse(second, b);
  if (okA) CheckText(a);
  if (okB) CheckText(b);
  CheckArithmetic(a, b);
  return 0;
}
