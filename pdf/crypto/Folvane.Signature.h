#pragma once
// ---- PDF signatures: signing, document time stamps, long-term validation data ----
// Signing returns the bytes of the new file; the document passed in is changed in memory
// (field, signature dictionary, catalog) and is the caller's copy to discard. A document read
// from bytes is saved incrementally, so earlier signatures keep covering their revision.
// Errors are EpdfError unless they come from the crypto layer or the fetch function.

#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.Certs.h"
#include "pdf/crypto/Folvane.CryptoCms.h"
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

struct TpdfField;

struct TpdfSigner {
  const TpdfCertificate* Certificate = nullptr;  // referenced, not owned
  QList<const TpdfCertificate*> Chain;           // embedded after the signer's, in this order
  TpdfSignFunc Sign;

  static TpdfSigner FromKey(const TpdfCertificate* ACertificate, const QList<const TpdfCertificate*>& AChain,
                            const TpdfPrivateKey& AKey);
  // The first certificate signs; the others are the chain. Raises EpdfCrypto "Digitale ID
  // ohne Schlüssel oder Zertifikat." without either.
  static TpdfSigner FromPkcs12(const TpdfPkcs12& AId);
};

enum TpdfSigLevel { slBasic, slBB, slBT, slBLT, slBLTA };
enum TpdfCertifyLevel { clNone, clNoChanges, clFormFill, clAnnotate };

struct TpdfSignOptions {
  QString FieldName;
  int32_t PageIndex = 0;
  TpdfRect Rect;
  QString Reason;
  QString Location;
  QString ContactInfo;
  QString SignerName;
  TpdfSigLevel Level = slBB;
  TpdfHashAlg Hash = haSha256;
  TpdfCertifyLevel Certify = clNone;
  QString TimestampUrl;
  TpdfHttpFunc Http;
  QString AppearanceText;
  QByteArray AppearanceImage;
  int32_t ContentsSize = 0;
  double SigningTimeUtc = 0;

  static TpdfSignOptions Default() { return TpdfSignOptions(); }
};

// One signed signature field: the field dictionary and its signature dictionary V.
struct TSigEntry {
  QString FullName;
  TpdfDict* Field = nullptr;
  TpdfDict* Sig = nullptr;
};

inline constexpr const char* kSigByteRangePlaceholder = "[0 1111111111 2222222222 3333333333]";
inline constexpr int32_t kDocTimeStampSize = 16000;
// Fetches of one signing or LTV run, and CA-issuer/OCSP/CRL addresses tried per certificate:
// addresses come from the file, so a crafted chain cannot make the run fetch without end.
inline constexpr int32_t kSigMaxFetchesPerRun = 64;
inline constexpr int32_t kSigMaxAddressesPerCert = 3;

double PdfNowUtc();
QString PdfBytesToHex(const QByteArray& ABytes);

bool PdfFindSignatureField(TpdfDocument& ADoc, const QString& AName, TpdfField& AField);
QString PdfUniqueSignatureFieldName(TpdfDocument& ADoc, const QString& ABase);
// A new, empty signature field with its widget on the page; returns its name.
QString PdfAddSignatureField(TpdfDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect, const QString& AName);
TpdfDict* PdfSignatureFieldDicts(TpdfDocument& ADoc, const QString& AName, TpdfDict*& AWidget);
void PdfSetSigFlags(TpdfDocument& ADoc);
std::vector<TSigEntry> PdfSignatureEntries(TpdfDocument& ADoc);
bool PdfHasSignatures(TpdfDocument& ADoc);
QByteArray PdfSaveForSigning(TpdfDocument& ADoc);

struct TPrepared {
  QByteArray Data;
  int32_t ContentsStart = 0;
  int32_t ContentsEnd = 0;
  QByteArray Digest;
};

// Locates the ByteRange and Contents placeholders inside the signature dictionary that starts
// at ASigOffset (its "N G obj" header in the saved bytes), writes the final ByteRange and
// digests the signed ranges. Raises "Signatur: Platzhalter für /Contents nicht gefunden." or
// "... /ByteRange ..." when the dictionary there does not hold them as written.
TPrepared PdfPreparePlaceholders(const QByteArray& AData, int64_t ASigOffset, int32_t ASize, TpdfHashAlg AHash);
void PdfPatchContents(QByteArray& AData, const TPrepared& APrepared, const QByteArray& ASignature);

QByteArray PdfSignDocument(TpdfDocument& ADoc, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions);
QString PdfDefaultAppearanceText(const TpdfSigner& ASigner, const TpdfSignOptions& AOptions, double ATimeUtc);
void PdfBuildSignatureAppearance(TpdfDocument& ADoc, TpdfDict* AWidget, const TpdfRect& ARect, const QString& AText,
                                 const QByteArray& AImage);

// ---- Time stamps ----
QByteArray PdfRequestTimeStampToken(const QString& AUrl, const TpdfHttpFunc& AHttp, TpdfHashAlg AHash,
                                    const QByteArray& ADigest);
QByteArray PdfAddDocTimeStamp(TpdfDocument& ADoc, const QString& AUrl, const TpdfHttpFunc& AHttp, TpdfHashAlg AHash);

// ---- Long-term validation data ----
class TValidationData {
public:
  TpdfCertificateList Certs{true};
  QList<QByteArray> Ocsps;
  QList<QByteArray> Crls;

  void AddCert(const TpdfCertificate* ACert);
  void AddOcsp(const QByteArray& AData);
  void AddCrl(const QByteArray& AData);
};

std::vector<const TpdfCertificate*> PdfBuildCertificateChain(const TpdfCertificate* ACert, TpdfCertificateList& APool,
                                                             const TpdfHttpFunc& AHttp);
void PdfCollectValidationData(const std::vector<const TpdfCertificate*>& AChain, const TpdfHttpFunc& AHttp,
                              TValidationData& AData);
void PdfWriteDss(TpdfDocument& ADoc, const TValidationData& AData, const QStringList& AKeys);
void PdfReadDss(TpdfDocument& ADoc, TpdfCertificateList& APool, TValidationData& AData);
void PdfReadRevocationArchival(const QByteArray& AValue, TValidationData& AData);
QByteArray PdfAddLtv(TpdfDocument& ADoc, const TpdfHttpFunc& AHttp, const TpdfCertificateList* AFurther);
// The first DER element of a Contents value (the CMS without the zero bytes behind it).
QByteArray PdfCmsWithoutPadding(const QByteArray& AContents);

// ---- Validation ----
enum TpdfSigValidity { svValid, svInvalid, svUnknown };
enum TpdfRevocationStatus { rvNotChecked, rvGood, rvRevoked, rvUnknown };
enum TpdfChange { chSignature, chValidationData, chFormFill, chAnnotation, chMetadata, chContent };
using TpdfChanges = uint32_t;  // bit 1 << TpdfChange
inline constexpr TpdfChanges PdfChangeBit(TpdfChange AChange) { return TpdfChanges(1) << AChange; }

struct TpdfVerifyOptions {
  const TpdfCertificateList* Trusted = nullptr;
  TpdfHttpFunc Http;
  const TpdfCertificateList* Extra = nullptr;
};

struct TpdfSignatureInfo {
  QString FieldName;
  QString SignerName;
  QString Reason;
  QString Location;
  QString ContactInfo;
  QString SubFilter;
  bool IsDocTimestamp = false;
  double SigningTime = 0;
  bool HasTimestamp = false;
  bool TimestampValid = false;
  double TimestampTime = 0;
  QString TimestampAuthority;
  int64_t RevisionLength = 0;
  bool CoversWholeFile = false;
  bool ByteRangeOk = false;
  bool DigestValid = false;
  bool SignatureValid = false;
  TpdfHashAlg HashAlgorithm = haNone;
  QString KeyDescription;
  QString Subject;
  QString Issuer;
  bool CertificateValidAtSigning = false;
  double CertNotBefore = 0;
  double CertNotAfter = 0;
  bool Qualified = false;
  QStringList Chain;
  bool ChainComplete = false;
  bool Trusted = false;
  TpdfRevocationStatus Revocation = rvNotChecked;
  QString RevocationSource;
  QString Level;
  int32_t CertifyLevel = 0;
  TpdfChanges Changes = 0;
  bool ChangesAllowed = false;
  TpdfSigValidity Validity = svUnknown;
  QStringList Messages;
  QByteArray Certificate;
};

void PdfAddSignatureMessage(TpdfSignatureInfo& AInfo, const QString& AText);
std::vector<TpdfSignatureInfo> PdfVerifySignatures(TpdfDocument& ADoc, const TpdfVerifyOptions& AOptions);
// The trust anchor's position in the chain (the chain certificate matched), or -1.
int32_t PdfTrustAnchorIndex(const std::vector<const TpdfCertificate*>& AChain, const TpdfCertificateList* ATrusted);
bool PdfChainTrusted(const std::vector<const TpdfCertificate*>& AChain, const TpdfCertificateList* ATrusted);
// Why the chain up to and including position ALast cannot confirm its first certificate at
// time AAt (an issuer that is no CA, a path length exceeded, a certificate outside its
// validity, an unknown critical extension); empty when it can.
QString PdfChainProblem(const std::vector<const TpdfCertificate*>& AChain, int32_t ALast, double AAt);
// Critical extensions of the certificate that are not understood here.
QStringList PdfUnknownCriticalExtensions(const TpdfCertificate& ACert);
void PdfCheckSignatureTimeStamp(const QByteArray& AToken, const QByteArray& ASignatureValue, TpdfSignatureInfo& AInfo,
                                TpdfCertificateList& APool);
TpdfRevocationStatus PdfCheckRevocation(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer,
                                        const TValidationData& AData, double AAt, const TpdfHttpFunc& AHttp,
                                        QString& ASource);
QByteArray PdfObjectBytes(const TpdfObject* AObject);
TpdfChanges PdfAnalyseChanges(TpdfDocument& ADoc, const QByteArray& ARevision);
bool PdfChangesAllowed(TpdfChanges AChanges, int32_t AP);
QString PdfSignatureReport(const std::vector<TpdfSignatureInfo>& AInfos);
