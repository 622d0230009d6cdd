// deps: fv_app_document
// Creates digital IDs (RSA 2048 key, self-signed certificate, PKCS#12 file) one after another.
// Usage: CreateDigitalId out-dir [count]
#include "app/document/FolvaneApp.Certs.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: CreateDigitalId out-dir [count]\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const int count = argc > 2 ? std::atoi(argv[2]) : 5;
  for (int i = 0; i < count; ++i)
    FvCreateDigitalId(QStringLiteral("Bench %1").arg(i), QStringLiteral("Folvane"), QStringLiteral("bench@example.org"),
      dir.filePath(QStringLiteral("ours-%1.p12").arg(i)), QStringLiteral("bench"));
  return 0;
}
