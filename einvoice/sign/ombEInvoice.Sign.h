#pragma once
// ---- Signed e-invoices: a small XML tree for signatures, Canonical XML 1.0 and Exclusive
// XML Canonicalization 1.0, enveloped XAdES signatures, their verification and CAdES ----
// The tree keeps exactly what canonicalisation needs. Every operation is a pure function of
// its arguments (plus random ids and the clock when signing); any thread may call.

#include "pdf/crypto/Folvane.CryptoCms.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

FV_DECLARE_EXCEPTION(EeiSignError, Exception);

// Deeper files are refused by the parser (and by the canonicaliser for hand-built trees).
inline constexpr int32_t kEiSignMaxDepth = 256;

enum TCKind { ckElement, ckText, ckComment, ckPI };

struct TCAttr {
  QString QName;
  QString Prefix;
  QString Local;
  QString Value;
};

class TCNode {
public:
  explicit TCNode(TCKind AKind) : Kind(AKind) {}
  TCNode(const TCNode&) = delete;
  TCNode& operator=(const TCNode&) = delete;

  TCKind Kind;
  QString QName;
  QString Prefix;
  QString Local;
  QString Text;
  QList<TCAttr> Attrs;
  QList<QPair<QString, QString>> NsDecl;
  std::vector<std::unique_ptr<TCNode>> Children;
  TCNode* Parent = nullptr;

  QString NsUri(const QString& APrefix) const;
  QString NamespaceUri() const { return NsUri(Prefix); }
  QString AttrValue(const QString& ALocal) const;
  QString IdValue() const;
};

class TCDoc {
public:
  std::vector<std::unique_ptr<TCNode>> Top;
  TCNode* Root = nullptr;
};

// Raises EeiSignError "XML (Zeichen %d): %s" for malformed input, the entity messages alone.
std::unique_ptr<TCDoc> EiParseSignXml(const QByteArray& ABytes);
TCNode* EiFindById(TCNode* ANode, const QString& AId);
TCNode* EiFindElement(TCNode* ANode, const QString& ANamespace, const QString& ALocal);
TCNode* EiFindChild(TCNode* ANode, const QString& ANamespace, const QString& ALocal);
QString EiNodeText(const TCNode* ANode);
// How many elements below AFrom (itself included) carry AId as their Id: wrapping shows as two.
int32_t EiCountId(const TCNode* AFrom, const QString& AId);

// ---- Canonicalisation ----
enum TeiC14nMethod { ecInclusive, ecInclusiveComments, ecExclusive, ecExclusiveComments };

class TCanon {
public:
  explicit TCanon(TeiC14nMethod AMethod);
  QString Document(const TCDoc& ADoc);
  QString Subtree(const TCNode* ANode);

  const TCNode* FExclude = nullptr;
  QStringList FInclusivePrefixes;

private:
  void Node(const TCNode* ANode, const QHash<QString, QString>& ARendered, bool AApex, int ADepth);

  QString FOut;
  bool FExclusive;
  bool FComments;
};

bool EiC14nMethodOf(const QString& AId, TeiC14nMethod& AMethod);
QStringList EiInclusivePrefixes(const TCNode* AElement);
QByteArray EiCanonicalBytes(const TCDoc& ADoc, TeiC14nMethod AMethod, const TCNode* AExclude, const TCNode* AApex,
                            const QStringList& APrefixes);
void EiNamespacesInScope(const TCNode* AElement, QHash<QString, QString>& AMap);

// ---- Identifiers ----
inline constexpr const char* kXmlDsigNs = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kXadesNs = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr const char* kXades141Ns = "http://uri.etsi.org/01903/v1.4.1#";
inline constexpr const char* kC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr const char* kC14nComments = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
inline constexpr const char* kExcC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr const char* kExcC14nComments = "http://www.w3.org/2001/10/xml-exc-c14n#WithComments";
inline constexpr const char* kEnvelopedTransform = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr const char* kDsigSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr const char* kEncSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr const char* kMoreSha256 = "http://www.w3.org/2001/04/xmldsig-more#sha256";
inline constexpr const char* kMoreSha384 = "http://www.w3.org/2001/04/xmldsig-more#sha384";
inline constexpr const char* kEncSha512 = "http://www.w3.org/2001/04/xmlenc#sha512";
inline constexpr const char* kRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr const char* kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr const char* kRsaSha384 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384";
inline constexpr const char* kRsaSha512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
inline constexpr const char* kEcdsaSha1 = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha1";
inline constexpr const char* kEcdsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
inline constexpr const char* kEcdsaSha384 = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384";
inline constexpr const char* kEcdsaSha512 = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512";
inline constexpr const char* kObjectType = "http://www.w3.org/2000/09/xmldsig#Object";
inline constexpr const char* kSignedPropsType = "http://uri.etsi.org/01903#SignedProperties";

// ---- Signing ----
enum TeiXadesPolicy { xpNone, xpFacturae31 };

struct TeiXadesOptions {
  TeiXadesPolicy Policy = xpNone;
  QString SignerRole;
  double SigningTime = 0;  // UTC as a date-time value; 0: now
  QString Description;

  static TeiXadesOptions Facturae();
  static TeiXadesOptions Bes();
};

// The signer's certificate, further certificates and its signing function.
struct TeiSigner {
  const TpdfCertificate* Certificate = nullptr;
  QList<const TpdfCertificate*> Chain;
  TpdfSignFunc Sign;
};

QByteArray EiSignXml(const QByteArray& AXml, const TeiSigner& ASigner, const TeiXadesOptions& AOptions);
bool EiIsXmlSigned(const QByteArray& ABytes);
QByteArray EiEcdsaDerToRaw(const QByteArray& ADer, int32_t ASize);
int32_t EiEcCoordinateSize(TpdfCurveId ACurve);
QString EiHexToDecimal(const QString& AHex);
QString EiRandomId();

// ---- Verification and CAdES ----
struct TeiSignatureCheck {
  bool Found = false;
  bool Valid = false;
  QString Signer;
  QString SigningTime;
  QString PolicyId;
  QStringList Messages;
};

TeiSignatureCheck EiVerifyXmlSignature(const QByteArray& AXml);
// The same check over an already parsed document; the signature element is the first one, or
// ASignature when given. AAnchor, when given, receives the certificate the signature carries.
TeiSignatureCheck EiVerifyParsedSignature(TCDoc& ADoc, TCNode* ASignature = nullptr,
                                          std::unique_ptr<TpdfCertificate>* ACertificate = nullptr);
bool EiDigestAlgOf(const QString& AId, TpdfHashAlg& AAlg);
// The signature method's hash and key type; false for identifiers outside the list.
bool EiSignatureAlgOf(const QString& AId, TpdfHashAlg& AAlg, TpdfKeyType& AKey);
QByteArray EiEcdsaRawToDer(const QByteArray& ARaw);
QByteArray EiSignCades(const QByteArray& AXml, const TeiSigner& ASigner);
QByteArray EiCadesContent(const QByteArray& ABytes);
