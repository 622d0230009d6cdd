// deps: fv_pdf_crypto
// Times 2,048-bit modular exponentiations with full-length exponents, the core of an RSA
// private-key operation. Prints the seconds for the count asked for.
// Usage: ModPow [count]
#include "pdf/crypto/Folvane.CryptoBig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Fixed operands: the same work in every run.
QByteArray Bytes(int ACount, uint64_t ASeed)
{
  QByteArray r(ACount, Qt::Uninitialized);
  uint64_t x = ASeed;
  for (int i = 0; i < ACount; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    r[i] = char(x);
  }
  return r;
}

} // namespace

int main(int argc, char** argv)
{
  const int count = argc > 1 ? std::atoi(argv[1]) : 20;
  QByteArray m = Bytes(256, 0x9E3779B97F4A7C15ull), e = Bytes(256, 0xD1B54A32D192ED03ull);
  m[0] = char(m[0] | 0x80);
  m[255] = char(m[255] | 1);
  e[0] = char(e[0] | 0x80);
  const TpdfBig mod = TpdfBig::FromBytes(m), exp = TpdfBig::FromBytes(e);
  TpdfBig x = TpdfBig::FromBytes(Bytes(256, 42)) % mod;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) x = x.ModPow(exp, mod);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %s\n", secs, qPrintable(x.ToHex().left(8)));
  return 0;
}
