// deps: fv_pdf_crypto
// Times public-key operations: RSA-2048 PKCS#1 v1.5 signing and checking, P-256 ECDSA signing
// and checking, or 2,048-bit RSA key generation. Prints the seconds for the count asked for.
// Usage: PkSign rsa-sign|rsa-verify|ec-sign|ec-verify|rsa-keygen [count]
#include "pdf/crypto/Folvane.CryptoPk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
  const char* mode = argc > 1 ? argv[1] : "rsa-sign";
  const int count = argc > 2 ? std::atoi(argv[2]) : 20;
  const QByteArray digest = PdfHash(haSha256, "Folvane benchmark");
  TpdfPrivateKey key;
  if (std::strncmp(mode, "rsa-", 4) == 0 && std::strcmp(mode, "rsa-keygen") != 0) {
    key = PdfGenerateRsaKey(2048);
  } else if (std::strncmp(mode, "ec-", 3) == 0) {
    // A fixed full-length scalar: the same work in every run.
    key = TpdfPrivateKey::FromDer(DerSequence(
        {DerInt64(1), DerOctetString(PdfHash(haSha256, "bench key")), DerExplicit(0, DerOid(PdfCurveOid(ecP256)))}));
  }
  const QByteArray sig = key.IsValid() ? PdfSignDigest(key, haSha256, digest) : QByteArray();
  int ok = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(mode, "rsa-keygen") == 0) ok += PdfGenerateRsaKey(2048).IsValid();
    else if (std::strstr(mode, "-sign")) ok += PdfSignDigest(key, haSha256, digest).size() > 0;
    else ok += key.Pub.VerifySignature(haSha256, digest, sig);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d/%d\n", secs, ok, count);
  return ok == count ? 0 : 1;
}
