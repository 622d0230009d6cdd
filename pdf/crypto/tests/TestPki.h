#pragma once
// A small PKI made with openssl at test time (no private key is kept in the tree): keys from
// `openssl genpkey`, roots from `openssl req -x509`, everything else from `openssl ca`, each
// CA with its own database so that CRLs can be made too.

#include "platform/testing/FvTestUtil.h"

#include <QMap>
#include <QString>

// Readable failures of QString comparisons.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
  *AOut << '"' << AText.toStdString() << '"';
}

struct TTestPki {
  QString Dir;  // private folder of this PKI

  TTestPki();
  // "rsa" (2048 bits) or "ec" (P-256); returns the PEM key's path.
  QString NewKey(const QString& AName, const QString& AKind);
  // A self-signed CA certificate; AExt holds extension lines ("keyUsage = ..."). Returns the
  // PEM path; the CA can then issue with Issue.
  QString Root(const QString& AName, const QString& ASubject, const QString& AExt, const QString& AKind = "rsa");
  // A certificate for a new key issued by ACa with the extension lines AExt.
  QString Issue(const QString& AName, const QString& ASubject, const QString& ACa, const QString& AExt,
                const QString& AKind = "rsa", const QString& AMd = "sha256");
  // Revokes a certificate issued by ACa (AReason empty: no reason code).
  void Revoke(const QString& ACa, const QString& AName, const QString& AReason = QString());
  // A CRL of ACa in DER; AV2 adds a CRL number, which makes it version 2.
  QByteArray Crl(const QString& ACa, bool AV2);

  QString CertPath(const QString& AName) const { return Dir + "/" + AName + ".pem"; }
  QString KeyPath(const QString& AName) const { return Dir + "/" + AName + ".key"; }
  QByteArray Der(const QString& AName) const;

  // openssl with the arguments; a failed run fails the test and answers empty.
  static QByteArray Openssl(const QStringList& AArgs, const QByteArray& AStdin = {});

private:
  QString Config(const QString& ACa, const QString& AExt, bool ACrlNumber = true) const;
};
