// deps: fv_pdf_crypto
// Reads a certificate file (a PEM bundle) a number of times, each certificate in full with
// its extensions and key. Prints the certificates read and the seconds.
// Usage: ReadCertificates FILE [count]
#include "pdf/crypto/Folvane.CryptoX509.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (argc < 2) return 2;
  const int count = argc > 2 ? std::atoi(argv[2]) : 100;
  QFile f(QString::fromLocal8Bit(argv[1]));
  if (!f.open(QIODevice::ReadOnly)) return 1;
  const QByteArray data = f.readAll();
  size_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    // The file is read anew each time, as a program start would.
    QFile again(QString::fromLocal8Bit(argv[1]));
    if (!again.open(QIODevice::ReadOnly)) return 1;
    n += PdfReadCertificates(again.readAll()).size();
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu certificates, %.4f s\n", n, secs);
  return n > 0 ? 0 : 1;
}
