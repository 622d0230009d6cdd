/*
 * Drives the openssl command line to build throwaway certificate authorities in a folder of their
 * own. The short name given to a key or certificate links the calls: it fixes the paths of the
 * key, certificate, configuration and CA database, and later calls find the files through it. A CA
 * must therefore have been made by Root or Issue before another call names it as issuer, and a
 * revocation shows up in CRLs made after it. The state lives in those files, which openssl itself
 * updates.
 */
#include "pdf/crypto/tests/TestPki.h"

#include <QDir>
#include <QFile>

#include <atomic>

TTestPki::TTestPki()
{
  // Shared by the objects of the process and atomic, so two of them get different folders, such as
  // pki0 and pki1.
  static std::atomic<int> counter{0};
  Dir = FvTestTempDir() + QStringLiteral("/pki%1").arg(counter++);
  QDir().mkpath(Dir);
}

QByteArray TTestPki::Openssl(const QStringList& AArgs, const QByteArray& AStdin)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"), AArgs, AStdin);
  // A failed run is recorded without ending the test, so callers go on with an empty result.
  EXPECT_EQ(r.ExitCode, 0) << "openssl " << AArgs.join(' ').toStdString() << ": " << r.Stderr.toStdString();
  return r.ExitCode == 0 ? r.Stdout : QByteArray();
}

QString TTestPki::NewKey(const QString& AName, const QString& AKind)
{
  const QString path = KeyPath(AName);
  // Any kind other than "ec" gives an RSA key.
  if (AKind == QLatin1String("ec"))
    Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path});
  else
    Openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path});
  return path;
}

// There is one configuration file per CA and it is rewritten here, so the extensions of the latest
// call hold. Use the returned path before calling this again for the same CA.
QString TTestPki::Config(const QString& ACa, const QString& AExt, bool ACrlNumber) const
{
  const QString caDir = Dir + "/" + ACa + ".db";
  // The three values are filled in together, so a percent sign inside AExt is not taken for a
  // placeholder. The policy demands a common name in the subject.
  const QString text = QStringLiteral(
                           "[ ca ]\ndefault_ca = CA_default\n"
                           "[ CA_default ]\ndir = %1\ndatabase = %1/index.txt\nnew_certs_dir = %1\n"
                           "serial = %1/serial\n%3default_md = sha256\n"
                           "policy = pol_any\nunique_subject = no\ndefault_days = 365\ndefault_crl_days = 30\n"
                           "[ pol_any ]\ncommonName = supplied\ncountryName = optional\n"
                           "organizationName = optional\norganizationalUnitName = optional\n"
                           "localityName = optional\nemailAddress = optional\n"
                           "[ req ]\ndistinguished_name = dn\n[ dn ]\n"
                           "[ v3 ]\n%2\n")
                           .arg(caDir, AExt, ACrlNumber ? QStringLiteral("crlnumber = %1/crlnumber\n").arg(caDir) : QString());
  const QString path = Dir + "/" + ACa + ".cnf";
  FvTestWriteFile(path, text.toUtf8());
  return path;
}

QString TTestPki::Root(const QString& AName, const QString& ASubject, const QString& AExt, const QString& AKind)
{
  const QString key = NewKey(AName, AKind);
  const QString caDir = Dir + "/" + AName + ".db";
  QDir().mkpath(caDir);
  // The database files must exist before `openssl ca` runs. Serials are hexadecimal and start at
  // 1000 here, at 2000 for a CA made by Issue.
  FvTestWriteFile(caDir + "/index.txt", {});
  FvTestWriteFile(caDir + "/serial", "1000\n");
  FvTestWriteFile(caDir + "/crlnumber", "01\n");
  Openssl({"req", "-x509", "-new", "-utf8", "-key", key, "-subj", ASubject, "-days", "3650", "-sha256", "-config",
           Config(AName, AExt), "-extensions", "v3", "-out", CertPath(AName)});
  return CertPath(AName);
}

QString TTestPki::Issue(const QString& AName, const QString& ASubject, const QString& ACa, const QString& AExt,
                        const QString& AKind, const QString& AMd)
{
  const QString key = NewKey(AName, AKind);
  const QString req = Dir + "/" + AName + ".csr";
  // The request carries just the key and subject; the extensions enter at signing, when Config
  // writes the same file again with AExt.
  Openssl({"req", "-new", "-utf8", "-key", key, "-subj", ASubject, "-config", Config(ACa, QString()), "-out", req});
  // A CA issued here can issue in turn.
  const QString caDir = Dir + "/" + AName + ".db";
  QDir().mkpath(caDir);
  FvTestWriteFile(caDir + "/index.txt", {});
  FvTestWriteFile(caDir + "/serial", "2000\n");
  FvTestWriteFile(caDir + "/crlnumber", "01\n");
  // With preserveDN the subject keeps the order of the request instead of that of the policy
  // section.
  Openssl({"ca", "-batch", "-notext", "-preserveDN", "-config", Config(ACa, AExt), "-extensions", "v3", "-md", AMd,
           "-cert", CertPath(ACa), "-keyfile", KeyPath(ACa), "-in", req, "-out", CertPath(AName)});
  return CertPath(AName);
}

void TTestPki::Revoke(const QString& ACa, const QString& AName, const QString& AReason)
{
  // This marks the certificate in the CA's database; a CRL made earlier does not change.
  QStringList args{"ca", "-batch", "-config", Config(ACa, QString()), "-cert", CertPath(ACa), "-keyfile",
                   KeyPath(ACa), "-revoke", CertPath(AName)};
  if (!AReason.isEmpty()) args << "-crl_reason" << AReason;
  Openssl(args);
}

QByteArray TTestPki::Crl(const QString& ACa, bool AV2)
{
  // Without a CRL number openssl writes a version 1 CRL.
  QStringList args{"ca", "-batch", "-gencrl", "-config", Config(ACa, QString(), AV2), "-cert", CertPath(ACa),
                   "-keyfile", KeyPath(ACa)};
  const QString pem = Dir + "/" + ACa + ".crl";
  Openssl(args << "-out" << pem);
  return Openssl({"crl", "-in", pem, "-outform", "DER"});
}

QByteArray TTestPki::Der(const QString& AName) const
{
  return Openssl({"x509", "-in", CertPath(AName), "-outform", "DER"});
}
