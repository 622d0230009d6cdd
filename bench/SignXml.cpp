// deps: fv_einvoice_sign fv_pdf_crypto
// Times enveloped XAdES signing or verification of many invoices in one process.
// Usage: SignXml sign KEY.der CERT.der OUTDIR FILE...   (writes OUTDIR/<name>)
//        SignXml verify FILE...                        (exit 1 unless every file verifies)
#include "einvoice/sign/ombEInvoice.Sign.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>

// Signs or verifies a batch of XML files in one run and counts the successes, which decide the
// exit code. Each input is read whole through ReadAll, which returns empty bytes for a file it
// cannot open, just as for an empty one.
static QByteArray ReadAll(const char* APath)
{
  QFile f(QString::fromLocal8Bit(APath));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int main(int argc, char** argv)
{
  if (argc < 3) return 2;
  const bool sign = std::strcmp(argv[1], "sign") == 0;
  int ok = 0, count = 0;
  // The clock starts before the key and certificate are read, so the time includes their loading
  // and all file access.
  const auto start = std::chrono::steady_clock::now();
  if (sign) {
    if (argc < 6) return 2;
    const TpdfPrivateKey key = TpdfPrivateKey::FromDer(ReadAll(argv[2]));
    TpdfCertificate cert(ReadAll(argv[3]));
    TeiSigner signer;
    // The signer holds only a pointer, so cert must outlive the signing loop.
    signer.Certificate = &cert;
    signer.Sign = TpdfCmsSignParams::Create(&cert, key, haSha256).Sign;
    const QString out = QString::fromLocal8Bit(argv[4]);
    for (int i = 5; i < argc; ++i, ++count) {
      const QByteArray signedXml = EiSignXml(ReadAll(argv[i]), signer, TeiXadesOptions::Bes());
      // Only the file name is kept: a/x.xml and b/x.xml both go to OUTDIR/x.xml, the later
      // replacing the earlier.
      QFile f(out + u'/' + QFileInfo(QString::fromLocal8Bit(argv[i])).fileName());
      ok += f.open(QIODevice::WriteOnly) && f.write(signedXml) == signedXml.size();
    }
  } else {
    for (int i = 2; i < argc; ++i, ++count) {
      const TeiSignatureCheck r = EiVerifyXmlSignature(ReadAll(argv[i]));
      ok += r.Valid;
      if (!r.Valid) std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(r.Messages.join(u' ')));
    }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d/%d\n", secs, ok, count);
  // With one failure in three files this prints 2/3 and exits with 1.
  return ok == count ? 0 : 1;
}
