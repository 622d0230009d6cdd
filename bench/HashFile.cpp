// deps: fv_pdf_crypto
// SHA-256 over a whole file, the way a signature digests the signed byte ranges. Prints the
// digest in the form of `openssl dgst -sha256`.
// Usage: HashFile <file>
#include "bench/FvBench.h"
#include "pdf/crypto/Folvane.CryptoPk.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: HashFile <file>\n");
    return 2;
  }
  const QByteArray data = FvBenchReadFile(argv[1]);
  std::printf("SHA2-256(%s)= %s\n", argv[1], PdfHash(haSha256, data).toHex().constData());
  return 0;
}
