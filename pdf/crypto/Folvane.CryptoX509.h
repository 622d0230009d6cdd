#pragma once
// ---- X.509 certificates, PEM text and certificate lists ----
// TpdfCertificate is read once from DER, keeps that DER and is immutable afterwards, so any
// thread may read it. Names are compared as DER bytes, never normalised. Malformed DER raises
// EpdfAsn1; signature and issuer checks answer false and never raise for what they check.

#include "pdf/crypto/Folvane.CryptoPk.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

// One attribute of a distinguished name (the X.509 name is TpdfDn: TpdfName and
// TpdfNameEntry already name the PDF name object and the name-tree entry).
struct TpdfDnEntry {
  QString Oid;    // dotted decimal, e.g. "2.5.4.3"
  QString Value;  // TpdfDer::AsString of the value
};
// The flattened RDNSequence, in encoded order.
using TpdfDn = QList<TpdfDnEntry>;

// Key-usage bits of TpdfCertificate::KeyUsage and TpdfCertRequest::KeyUsage.
inline constexpr int32_t kKuDigitalSignature = 1;
inline constexpr int32_t kKuNonRepudiation = 2;
inline constexpr int32_t kKuKeyEncipherment = 4;
inline constexpr int32_t kKuDataEncipherment = 8;
inline constexpr int32_t kKuKeyAgreement = 16;
inline constexpr int32_t kKuKeyCertSign = 32;
inline constexpr int32_t kKuCrlSign = 64;

inline constexpr const char* kOidEkuTimeStamping = "1.3.6.1.5.5.7.3.8";
inline constexpr const char* kOidEkuOcspSigning = "1.3.6.1.5.5.7.3.9";
inline constexpr const char* kOidQcCompliance = "0.4.0.1862.1.1";

bool BytesEqual(const QByteArray& A, const QByteArray& B);
// "CN", "O", ... for the attribute types the program names; any other OID unchanged.
QString PdfDnShortName(const QString& AOid);
TpdfDn PdfParseName(const TpdfDer& AName);
// Most specific first: "CN=..., O=..., C=..."; values unescaped.
QString PdfNameToText(const TpdfDn& AEntries);
// The value of the first entry with exactly that OID; empty when none.
QString PdfNameValue(const TpdfDn& AEntries, const QString& AOid);

class TpdfCertificate {
public:
  // Reads the first DER element of ADer; raises EpdfAsn1 for malformed DER.
  explicit TpdfCertificate(const QByteArray& ADer);
  TpdfCertificate(const TpdfCertificate&) = delete;
  TpdfCertificate& operator=(const TpdfCertificate&) = delete;

  std::unique_ptr<TpdfCertificate> Clone() const { return std::make_unique<TpdfCertificate>(FRaw); }

  const QByteArray& Raw() const { return FRaw; }
  const TpdfDer& SignatureAlgorithm() const { return FSigAlg; }
  const QByteArray& SignatureValue() const { return FSignature; }
  int32_t Version() const { return FVersion; }
  const TpdfBig& Serial() const { return FSerial; }
  const QByteArray& IssuerRaw() const { return FIssuerRaw; }
  const QByteArray& SubjectRaw() const { return FSubjectRaw; }
  const TpdfDn& IssuerEntries() const { return FIssuer; }
  const TpdfDn& SubjectEntries() const { return FSubject; }
  double NotBefore() const { return FNotBefore; }
  double NotAfter() const { return FNotAfter; }
  const TpdfPublicKey& PublicKey() const { return FPublicKey; }
  const QByteArray& SpkiRaw() const { return FSpkiRaw; }
  int32_t KeyUsage() const { return FKeyUsage; }
  bool HasKeyUsage() const { return FHasKeyUsage; }
  bool IsCA() const { return FIsCA; }
  int32_t PathLen() const { return FPathLen; }
  const QByteArray& SubjectKeyId() const { return FSubjectKeyId; }
  const QByteArray& AuthorityKeyId() const { return FAuthorityKeyId; }
  const QStringList& OcspUrls() const { return FOcspUrls; }
  const QStringList& CaIssuerUrls() const { return FCaIssuerUrls; }
  const QStringList& CrlUrls() const { return FCrlUrls; }
  const QStringList& ExtKeyUsage() const { return FExtKeyUsage; }
  const QStringList& Policies() const { return FPolicies; }
  bool Qualified() const { return FQualified; }
  bool OcspNoCheck() const { return FOcspNoCheck; }

  // The TBSCertificate with tag and length: the bytes the issuer signed.
  QByteArray TbsRaw() const { return FTbs.Raw(); }
  QString Issuer() const { return PdfNameToText(FIssuer); }
  QString Subject() const { return PdfNameToText(FSubject); }
  QString SubjectValue(const QString& AOid) const { return PdfNameValue(FSubject, AOid); }
  QString IssuerValue(const QString& AOid) const { return PdfNameValue(FIssuer, AOid); }
  QString DisplayName() const;
  QString IssuerDisplayName() const;
  // The subject's e-mail attribute, else the first rfc822Name of the alternative names.
  QString Email() const;
  // NotBefore <= AUtc <= NotAfter.
  bool ValidAt(double AUtc) const { return FNotBefore <= AUtc && AUtc <= FNotAfter; }
  bool HasExtKeyUsage(const QString& AOid) const { return FExtKeyUsage.contains(AOid); }
  bool IsSelfIssued() const { return BytesEqual(FIssuerRaw, FSubjectRaw); }
  bool VerifySignatureWith(const TpdfPublicKey& AKey) const;
  // Names equal, key identifiers equal where both are present, signature verifies.
  bool IsIssuedBy(const TpdfCertificate& AIssuer) const;
  // Upper-case hexadecimal digest of Raw, no separators.
  QString Fingerprint(TpdfHashAlg AHash) const;
  // SHA-256 of Raw, computed once: the key of the list's index.
  const QByteArray& RawDigest() const { return FRawDigest; }
  bool SameAs(const TpdfCertificate* AOther) const
  {
    return AOther != nullptr && (AOther == this || BytesEqual(FRaw, AOther->FRaw));
  }
  QString ToPem() const;

private:
  void ReadExtension(const TpdfDer& AExtension);

  QByteArray FRaw;
  TpdfDer FTbs;
  TpdfDer FSigAlg;
  QByteArray FSignature;
  int32_t FVersion = 1;
  TpdfBig FSerial;
  QByteArray FIssuerRaw;
  QByteArray FSubjectRaw;
  TpdfDn FIssuer;
  TpdfDn FSubject;
  double FNotBefore = 0;
  double FNotAfter = 0;
  TpdfPublicKey FPublicKey;
  QByteArray FSpkiRaw;
  int32_t FKeyUsage = 0;
  bool FHasKeyUsage = false;
  bool FIsCA = false;
  int32_t FPathLen = -1;
  QByteArray FSubjectKeyId;
  QByteArray FAuthorityKeyId;
  QStringList FOcspUrls;
  QStringList FCaIssuerUrls;
  QStringList FCrlUrls;
  QStringList FExtKeyUsage;
  QStringList FPolicies;
  bool FQualified = false;
  bool FOcspNoCheck = false;
  QStringList FEmails;
  QByteArray FRawDigest;
};

// ---- PEM ----

// "-----BEGIN label-----", Base64 in lines of 64, "-----END label-----"; every line ends CR LF.
QString PdfPemEncode(const QByteArray& ADer, const QString& ALabel);
// The payloads of every block with exactly this label, in order; CR, LF and blanks inside a
// block are dropped, anything else is left to the Base64 decoder.
QList<QByteArray> PdfPemDecode(const QString& AText, const QString& ALabel);
// One DER certificate (first byte 0x30), or every "CERTIFICATE" and then every "TRUSTED
// CERTIFICATE" block of PEM text read in code page 1252. Raises for the first bad one.
std::vector<std::unique_ptr<TpdfCertificate>> PdfReadCertificates(const QByteArray& AData);

// ---- Certificate lists ----

// A list of certificates that owns them (the default) or only refers to certificates owned
// elsewhere, fixed at construction. Equal DER is found through an index of the SHA-256 of
// the DER, so adding n certificates without duplicates takes linear time.
class TpdfCertificateList {
public:
  explicit TpdfCertificateList(bool AOwnsItems = true) : FOwnsItems(AOwnsItems) {}
  ~TpdfCertificateList() { Clear(); }
  TpdfCertificateList(const TpdfCertificateList&) = delete;
  TpdfCertificateList& operator=(const TpdfCertificateList&) = delete;

  bool OwnsItems() const { return FOwnsItems; }
  int32_t Count() const { return int32_t(FItems.size()); }
  TpdfCertificate* Item(int32_t AIndex) const { return FItems.at(size_t(AIndex)); }
  TpdfCertificate* operator[](int32_t AIndex) const { return Item(AIndex); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // The list takes AItem (an owning list frees it with the list); returns it.
  TpdfCertificate* Add(TpdfCertificate* AItem);
  TpdfCertificate* Add(std::unique_ptr<TpdfCertificate> AItem) { return Add(AItem.release()); }
  void Insert(int32_t AIndex, TpdfCertificate* AItem);
  // Removes the item; an owning list frees it.
  void Delete(int32_t AIndex);
  // Removes the item without freeing it; the caller owns it afterwards.
  TpdfCertificate* Extract(int32_t AIndex);
  void Clear();

  bool Contains(const TpdfCertificate* ACert) const { return Find(ACert) != nullptr; }
  // The first item with the same DER, or nullptr.
  TpdfCertificate* Find(const TpdfCertificate* ACert) const;
  // Adds AItem unless an item with the same DER is there. An owning list takes AItem and
  // frees it when it is a duplicate (never when it is the very item found). Callers go on with
  // the certificate returned.
  TpdfCertificate* AddUnique(TpdfCertificate* AItem);
  TpdfCertificate* AddUnique(std::unique_ptr<TpdfCertificate> AItem) { return AddUnique(AItem.release()); }
  // Every item whose subject DER equals ASubjectRaw, in list order.
  QList<TpdfCertificate*> FindBySubject(const QByteArray& ASubjectRaw) const;
  // The first item that issued ACert (other than ACert itself); else ACert when it is
  // self-issued and its signature verifies with its own key; else nullptr.
  const TpdfCertificate* FindIssuerOf(const TpdfCertificate* ACert) const;

private:
  void Reindex() const;

  bool FOwnsItems;
  std::vector<TpdfCertificate*> FItems;
  // SHA-256 of the DER to the first item with it; rebuilt after removals and insertions.
  mutable QHash<QByteArray, TpdfCertificate*> FIndex;
  mutable bool FIndexStale = false;
};

// ---- Certificate issuing ----

// What a new X.509 v3 certificate says. Empty strings leave their attribute or extension out.
struct TpdfCertRequest {
  QString CommonName;
  QString Organization;
  QString OrganizationalUnit;
  QString Country;
  QString Locality;
  QString Email;
  QStringList IpAddresses;  // dotted IPv4 addresses for the subject's alternative names (TLS servers)
  double NotBefore = 0;  // UTC
  double NotAfter = 0;   // UTC
  TpdfBig Serial;        // zero: 16 random bytes
  bool IsCA = false;
  int32_t KeyUsage = 0;  // kKu* bits; 0: the default of a CA or an end entity
  QStringList ExtKeyUsage;
  QString OcspUrl;
  QString CaIssuerUrl;
  QString CrlUrl;
  TpdfHashAlg Hash = haSha256;  // haNone means SHA-256

  // Valid from five minutes ago for 60 calendar months, SHA-256.
  static TpdfCertRequest Create(const QString& ACommonName);
};

// Encodes and signs a certificate for ASubjectKey. AIssuer nullptr makes it self-signed (then
// AIssuerKey is the subject's own private key). Raises EpdfCrypto "Kein privater Schlüssel."
// without a key, EpdfAsn1 for a bad OID text.
std::unique_ptr<TpdfCertificate> PdfIssueCertificate(const TpdfCertRequest& AReq, const TpdfPublicKey& ASubjectKey,
                                                     const TpdfCertificate* AIssuer, const TpdfPrivateKey& AIssuerKey);
// The key-usage extension value: a DER BIT STRING of the kKu* bits, trailing zeros unused.
QByteArray PdfKeyUsageBits(int32_t AKeyUsage);
