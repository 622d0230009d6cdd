#pragma once
// ---- OCSP (RFC 6960) and CRLs (RFC 5280) ----
// Requests are built, responses and CRLs read and their signatures checked; fetching and the
// decisions built on the results belong to the signature validation. Reading an OCSP response
// never raises; a CRL raises EpdfAsn1 when malformed.

#include "pdf/crypto/Folvane.CryptoX509.h"

enum TpdfCertStatus { csUnknown, csGood, csRevoked };

struct TpdfOcspResult {
  bool Valid = false;  // signed by the issuer or by a responder it delegated to
  TpdfCertStatus Status = csUnknown;
  double ProducedAt = 0;
  double ThisUpdate = 0;
  double NextUpdate = 0;  // 0: none given
  double RevocationTime = 0;
  int32_t RevocationReason = -1;
  QString Responder;  // byName responder IDs only
  QString Message;    // why Valid is false
};

// One request for ACert (issued by AIssuer) with a SHA-1 CertID and no nonce.
QByteArray PdfBuildOcspRequest(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer);
// AData is an OCSPResponse or a bare BasicOCSPResponse; never raises.
TpdfOcspResult PdfParseOcspResponse(const QByteArray& AData, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer);

class TpdfCrl {
public:
  explicit TpdfCrl(const QByteArray& ADer);
  TpdfCrl(const TpdfCrl&) = delete;
  TpdfCrl& operator=(const TpdfCrl&) = delete;

  const QByteArray& Raw() const { return FRaw; }
  const QByteArray& IssuerRaw() const { return FIssuerRaw; }
  const QString& Issuer() const { return FIssuer; }
  double ThisUpdate() const { return FThisUpdate; }
  double NextUpdate() const { return FNextUpdate; }
  const QList<TpdfBig>& Revoked() const { return FRevoked; }
  const QList<double>& RevokedAt() const { return FRevokedAt; }

  bool VerifiedBy(const TpdfCertificate& AIssuer) const;
  bool IsRevoked(const TpdfBig& ASerial, double& ARevokedAt) const;
  bool Covers(const TpdfCertificate& ACert) const { return BytesEqual(FIssuerRaw, ACert.IssuerRaw()); }

private:
  QByteArray FRaw;
  QByteArray FTbs;
  TpdfDer FSigAlg;
  QByteArray FSignature;
  QByteArray FIssuerRaw;
  QString FIssuer;
  double FThisUpdate = 0;
  double FNextUpdate = 0;
  QList<TpdfBig> FRevoked;
  QList<double> FRevokedAt;
};
