// deps: fv_app_certs fv_einvoice_sign fv_pdf_crypto
// Times the signature check of trusted lists, each against its announced certificate.
// Usage: VerifyTrustList ROUNDS LIST.xml CERT.pem [LIST.xml CERT.pem ...]
#include "app/certs/FolvaneApp.Certs.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>

static QByteArray ReadAll(const char* APath)
{
  QFile f(QString::fromLocal8Bit(APath));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int main(int argc, char** argv)
{
  if (argc < 4) return 2;
  const int rounds = std::atoi(argv[1]);
  int ok = 0, count = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (int i = 2; i + 1 < argc; i += 2, ++count) {
      // Read and parsed every time, as xmlsec1 does for each run.
      auto doc = EiParseSignXml(ReadAll(argv[i]));
      const QByteArray der = PdfPemDecode(QString::fromLatin1(ReadAll(argv[i + 1])), QStringLiteral("CERTIFICATE")).value(0);
      ok += FvTrustListSignatureOk(*doc, {QString::fromLatin1(der.toBase64())});
    }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d/%d\n", secs, ok, count);
  return ok == count ? 0 : 1;
}
