// deps: fv_pdf_crypto
// Reads every *.p12 file of a folder with one password: key, certificates and friendly name.
// Prints the number read and the seconds.
// Usage: ReadPkcs12 FOLDER PASSWORD
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 3) return 2;
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QString password = QString::fromLocal8Bit(argv[2]);
  const QStringList files = dir.entryList({QStringLiteral("*.p12")}, QDir::Files, QDir::Name);
  int ok = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const TpdfPkcs12 p = PdfReadPkcs12(f.readAll(), password);
    ok += p.Key.IsValid() && !p.Certificates.empty();
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d/%lld read, %.4f s\n", ok, static_cast<long long>(files.size()), secs);
  return ok == files.size() && ok > 0 ? 0 : 1;
}
