// deps: fv_pdf_crypto
// Signs a PDF at PAdES B-B with a digital ID (an invisible signature as an incremental update).
// Prints the seconds from reading the file to writing the signed one.
// Usage: SignPdf IN.pdf ID.p12 PASSWORD OUT.pdf
#include "bench/FvBench.h"
#include "pdf/crypto/Folvane.Signature.h"

#include <chrono>

int main(int argc, char** argv)
{
  if (argc < 5) return 2;
  const QByteArray id = FvBenchReadFile(argv[2]);
  const TpdfPkcs12 p12 = PdfReadPkcs12(id, QString::fromLocal8Bit(argv[3]));
  const auto start = std::chrono::steady_clock::now();
  auto doc = TpdfDocument::LoadFromBytes(FvBenchReadFile(argv[1]));
  const QByteArray out = PdfSignDocument(*doc, TpdfSigner::FromPkcs12(p12), TpdfSignOptions::Default());
  QFile f(QString::fromLocal8Bit(argv[4]));
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) return 1;
  f.close();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f s\n", secs);
  return 0;
}
