// deps: fv_pdf_crypto
// Validates every signature of a PDF (no trust list, no network): byte range, digest, CMS,
// chain and change analysis. Prints the verdicts and the seconds from reading the file.
// Usage: VerifyPdf FILE.pdf
#include "bench/FvBench.h"
#include "pdf/crypto/Folvane.Signature.h"

#include <chrono>

int main(int argc, char** argv)
{
  if (argc < 2) return 2;
  const auto start = std::chrono::steady_clock::now();
  auto doc = TpdfDocument::LoadFromBytes(FvBenchReadFile(argv[1]));
  const std::vector<TpdfSignatureInfo> infos = PdfVerifySignatures(*doc, TpdfVerifyOptions());
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int intact = 0;
  for (const TpdfSignatureInfo& i : infos) intact += i.DigestValid && i.SignatureValid;
  std::printf("%d/%zu intact, %.4f s\n", intact, infos.size(), secs);
  return intact == int(infos.size()) && intact > 0 ? 0 : 1;
}
