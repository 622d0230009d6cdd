// deps: fv_pdf_crypto
// Verifies the detached CMS signatures of a folder: for every sig-N.p7s the content data-N.bin
// is hashed and compared with the signed digest, and the signature is checked with the
// embedded signer certificate. Prints the number verified and the seconds.
// Usage: VerifyCms FOLDER
#include "pdf/crypto/Folvane.CryptoCms.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

namespace {

QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return 2;
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QStringList sigs = dir.entryList({QStringLiteral("sig-*.p7s")}, QDir::Files, QDir::Name);
  int ok = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const QString& s : sigs) {
    const QString n = s.mid(4, s.size() - 8);
    const TpdfCms cms(ReadAll(dir.filePath(s)));
    const QByteArray data = ReadAll(dir.filePath(QStringLiteral("data-%1.bin").arg(n)));
    const QByteArray digest = cms.HashContent(data);
    ok += cms.DigestMatches(digest) && cms.VerifySignature(nullptr, digest);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d/%lld verified, %.4f s\n", ok, static_cast<long long>(sigs.size()), secs);
  return ok == sigs.size() && ok > 0 ? 0 : 1;
}
