#pragma once
// ---- CMS SignedData (RFC 5652) and RFC 3161 time stamps ----
// Building and reading the signatures of PDF signature fields, time-stamp tokens and
// enveloping e-invoice signatures. Checks answer false and never raise for what they check;
// malformed DER raises EpdfAsn1, structural faults EpdfCrypto. Values and objects without
// shared state: any thread may use its own.

#include "pdf/crypto/Folvane.CryptoX509.h"

#include <functional>

inline constexpr const char* kOidData = "1.2.840.113549.1.7.1";
inline constexpr const char* kOidSignedData = "1.2.840.113549.1.7.2";
inline constexpr const char* kOidTstInfo = "1.2.840.113549.1.9.16.1.4";
inline constexpr const char* kOidTimeStampToken = "1.2.840.113549.1.9.16.2.14";

// Signs a digest made with the named hash: PKCS#1 v1.5 for RSA, DER ECDSA-Sig-Value for EC.
using TpdfSignFunc = std::function<QByteArray(TpdfHashAlg AHash, const QByteArray& ADigest)>;

struct TpdfCmsSignParams {
  const TpdfCertificate* Certificate = nullptr;  // the signer's; required
  QList<const TpdfCertificate*> Chain;           // further certificates to embed
  TpdfHashAlg Hash = haSha256;                   // haNone means SHA-256
  TpdfSignFunc Sign;                             // required
  double SigningTime = 0;                        // UTC; 0 or less: no signingTime attribute
  QList<QByteArray> ExtraSignedAttrs;            // complete DER Attributes
  QList<QByteArray> UnsignedAttrs;               // complete DER Attributes
  QString EContentType;                          // with EContent only
  QByteArray EContent;                           // empty: a detached signature

  // A signer over its own copy of AKey.
  static TpdfCmsSignParams Create(const TpdfCertificate* ACertificate, const TpdfPrivateKey& AKey, TpdfHashAlg AHash);
};

// A ContentInfo with SignedData. AContentDigest (made with Hash) is the digest of the external
// content of a detached signature; it is ignored when EContent is given. Raises EpdfCrypto
// "CMS: Zertifikat fehlt." without a certificate, EInternalError without a signing function.
QByteArray PdfBuildSignedData(const QByteArray& AContentDigest, const TpdfCmsSignParams& AParams);
// The same ContentInfo whose first SignerInfo carries one more unsigned attribute; everything
// else is copied byte for byte, so the signature stays valid.
QByteArray PdfCmsAddUnsignedAttr(const QByteArray& ACms, const QString& AOid, const QByteArray& AValue);

struct TpdfTstInfo {
  bool Valid = false;
  QString Policy;
  TpdfHashAlg ImprintHash = haNone;
  QByteArray ImprintDigest;
  TpdfBig Serial;
  double GenTime = 0;
  TpdfBig Nonce;  // zero: none
  QString Tsa;    // directoryName only
};

class TpdfCms {
public:
  // Raises EpdfCrypto "CMS: keine SignedData-Struktur." / "CMS: kein Unterzeichner.", EpdfAsn1.
  explicit TpdfCms(const QByteArray& ADer);
  TpdfCms(const TpdfCms&) = delete;
  TpdfCms& operator=(const TpdfCms&) = delete;

  const QByteArray& Raw() const { return FRaw; }
  const TpdfCertificateList& Certificates() const { return FCertificates; }
  const TpdfCertificate* SignerCertificate() const { return FSignerCert; }
  TpdfHashAlg DigestAlgorithm() const { return FDigestAlg; }
  const QByteArray& MessageDigest() const { return FMessageDigest; }
  bool HasSignedAttributes() const { return FHasSignedAttrs; }
  const QString& ContentType() const { return FContentType; }
  double SigningTime() const { return FSigningTime; }
  bool HasSigningCertificateV2() const { return FHasSigningCertV2; }
  bool SigningCertificateMatches() const { return FSigningCertMatches; }
  // A signing-certificate attribute (v1 or v2) names a certificate by its digest.
  bool HasSigningCertificate() const { return !FCertHash.isEmpty(); }
  const QByteArray& SignatureValue() const { return FSignature; }
  const TpdfDer& SignatureAlgorithm() const { return FSigAlg; }
  const QByteArray& EContent() const { return FEContent; }
  const QString& EContentType() const { return FEContentType; }
  const QList<QByteArray>& TimestampTokens() const { return FTimestampTokens; }
  const QByteArray& RevocationArchival() const { return FRevocationAttr; }

  // The signer among AList (issuer and serial, or subject key identifier); also sets
  // SigningCertificateMatches when the signing-certificate attribute names a digest.
  const TpdfCertificate* FindSigner(const TpdfCertificateList& AList);
  QByteArray HashContent(const QByteArray& AData) const;
  // With signed attributes: the messageDigest equals AContentDigest; without: true.
  bool DigestMatches(const QByteArray& AContentDigest) const;
  // The signature with ACert's key (nullptr: the signer found). With signed attributes it
  // covers them; without, it covers the content itself: the attached content, or else
  // AContentDigest (made with DigestAlgorithm). False without a certificate or content.
  bool VerifySignature(const TpdfCertificate* ACert = nullptr, const QByteArray& AContentDigest = {}) const;
  TpdfTstInfo TstInfo() const;

private:
  void ReadSigningCertificate(const TpdfDer& AValue, bool AV2);

  QByteArray FRaw;
  TpdfCertificateList FCertificates;
  const TpdfCertificate* FSignerCert = nullptr;
  TpdfHashAlg FDigestAlg = haNone;
  QByteArray FSignedAttrs;
  bool FHasSignedAttrs = false;
  QByteArray FMessageDigest;
  QString FContentType;
  double FSigningTime = 0;
  bool FHasSigningCertV2 = false;
  bool FSigningCertMatches = false;
  TpdfDer FSigAlg;
  QByteArray FSignature;
  QList<QByteArray> FTimestampTokens;
  QByteArray FEContent;
  QString FEContentType;
  QByteArray FIssuerRaw;
  TpdfBig FSerial;
  QByteArray FSubjectKeyId;
  QByteArray FRevocationAttr;
  TpdfHashAlg FCertHashAlg = haNone;
  QByteArray FCertHash;
};

// ---- RFC 3161 ----

// A TimeStampReq with a fresh 63-bit nonce (returned in ANonce) and certReq set.
QByteArray PdfBuildTimeStampRequest(TpdfHashAlg AHash, const QByteArray& ADigest, TpdfBig& ANonce);
// The TimeStampToken (ContentInfo DER) of a granted response; raises EpdfCrypto
// "Zeitstempeldienst lehnt ab (Status %d) %s" or "Zeitstempeldienst: kein Token.".
QByteArray PdfParseTimeStampResponse(const QByteArray& AResponse);
// A granted TimeStampResp answering ARequest, signed with SHA-256 under the test policy.
QByteArray PdfBuildTimeStampToken(const QByteArray& ARequest, const TpdfCertificate* ACert, const TpdfPrivateKey& AKey,
                                  const QList<const TpdfCertificate*>& AChain, double AGenTime, const TpdfBig& ASerial);
