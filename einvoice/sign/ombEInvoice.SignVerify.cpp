// Verification of enveloped XML signatures, and the CAdES (.p7m) form of an invoice.

#include "einvoice/sign/ombEInvoice.Sign.h"

#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>

namespace {

// Built at the first use, not at every start of the program.
const QString& Ds()
{
  static const QString ns = QLatin1String(kXmlDsigNs);
  return ns;
}

QByteArray B64Decode(const QString& AText)
{
  QString s = AText;
  s.remove(u'\r').remove(u'\n').remove(u' ').remove(u'\t');
  return QByteArray::fromBase64(s.toLatin1());
}

QString TrimControl(const QString& A)
{
  qsizetype b = 0, e = A.size();
  while (b < e && A[b].unicode() <= 0x20) ++b;
  while (e > b && A[e - 1].unicode() <= 0x20) --e;
  return A.mid(b, e - b);
}

}  // namespace

// AAlg is written on a match and left alone otherwise, so callers test the result first. SHA-256
// is accepted under two identifiers.
bool EiDigestAlgOf(const QString& AId, TpdfHashAlg& AAlg)
{
  if (AId == QLatin1String(kDsigSha1)) AAlg = haSha1;
  else if (AId == QLatin1String(kEncSha256) || AId == QLatin1String(kMoreSha256)) AAlg = haSha256;
  else if (AId == QLatin1String(kMoreSha384)) AAlg = haSha384;
  else if (AId == QLatin1String(kEncSha512)) AAlg = haSha512;
  else return false;
  return true;
}

bool EiSignatureAlgOf(const QString& AId, TpdfHashAlg& AAlg, TpdfKeyType& AKey)
{
  struct TRow {
    const char* Id;
    TpdfHashAlg Hash;
    TpdfKeyType Key;
  };
  static const TRow kRows[] = {
      {kRsaSha1, haSha1, pkRsa},       {kRsaSha256, haSha256, pkRsa},     {kRsaSha384, haSha384, pkRsa},
      {kRsaSha512, haSha512, pkRsa},   {kEcdsaSha1, haSha1, pkEc},        {kEcdsaSha256, haSha256, pkEc},
      {kEcdsaSha384, haSha384, pkEc},  {kEcdsaSha512, haSha512, pkEc},
  };
  for (const auto& r : kRows)
    if (AId == QLatin1String(r.Id)) {
      AAlg = r.Hash;
      AKey = r.Key;
      return true;
    }
  return false;
}

// XML signatures store r and s as two halves of equal width, while VerifySignature is handed DER.
// A DER INTEGER is signed and minimal, so leading zeros go and one comes back when the top bit is
// set: a half of 00 00 9C shrinks to 9C and is written as 00 9C, a half of 00 00 05 as 05.
QByteArray EiEcdsaRawToDer(const QByteArray& ARaw)
{
  const int32_t n = ARaw.size() / 2;
  const auto integer = [](QByteArray v) {
    while (v.size() > 1 && v[0] == 0) v.remove(0, 1);
    if (v.isEmpty()) v = QByteArray(1, '\0');
    if (static_cast<uint8_t>(v[0]) & 0x80) v.prepend('\0');
    return DerTlv(0x02, v);
  };
  return DerSequence({integer(ARaw.left(n)), integer(ARaw.mid(n, n))});
}

// A document that does not parse yields a result with the parser's message instead of an
// exception.
TeiSignatureCheck EiVerifyXmlSignature(const QByteArray& AXml)
{
  TeiSignatureCheck r;
  std::unique_ptr<TCDoc> doc;
  try {
    doc = EiParseSignXml(AXml);
  } catch (const Exception& e) {
    r.Messages.append(e.Message());
    return r;
  }
  return EiVerifyParsedSignature(*doc);
}

// Checks the references first, then the signature value over SignedInfo. fail records a message
// and lets the check go on, so one run can report several problems. A missing signature, an
// unusable SignedInfo or a missing certificate ends it early, before Valid and ACertificate are
// written.
TeiSignatureCheck EiVerifyParsedSignature(TCDoc& ADoc, TCNode* ASignature, std::unique_ptr<TpdfCertificate>* ACertificate)
{
  TeiSignatureCheck r;
  TCNode* sig = ASignature != nullptr ? ASignature : EiFindElement(ADoc.Root, Ds(), QStringLiteral("Signature"));
  if (sig == nullptr) {
    r.Messages.append(QStringLiteral("Keine XML-Signatur gefunden."));
    return r;
  }
  r.Found = true;
  bool ok = true;
  const auto fail = [&](const QString& AMessage) {
    r.Messages.append(AMessage);
    ok = false;
  };
  TCNode* si = EiFindChild(sig, Ds(), QStringLiteral("SignedInfo"));
  TCNode* cm = EiFindChild(si, Ds(), QStringLiteral("CanonicalizationMethod"));
  TCNode* sm = EiFindChild(si, Ds(), QStringLiteral("SignatureMethod"));
  TeiC14nMethod siMethod = ecInclusive;
  if (si == nullptr || cm == nullptr || sm == nullptr || !EiC14nMethodOf(cm->AttrValue(QStringLiteral("Algorithm")), siMethod)) {
    r.Messages.append(QStringLiteral("SignedInfo unvollständig oder Kanonisierung nicht unterstützt."));
    return r;
  }

  // Becomes true once a reference covers the complete document. Matching digests on parts alone
  // are not enough: content outside them could change unnoticed.
  bool wholeDocument = false;
  for (const auto& child : si->Children) {
    TCNode* ref = child.get();
    if (ref->Kind != ckElement || ref->Local != u"Reference") continue;
    const QString uri = ref->AttrValue(QStringLiteral("URI"));
    TeiC14nMethod method = ecInclusive;
    const TCNode* exclude = nullptr;
    QStringList prefixes;
    bool enveloped = false;
    // The transforms are read into settings for one canonicalization run instead of being applied
    // in turn. Without a canonicalization transform, inclusive without comments stays in force,
    // the default of XML signatures.
    if (TCNode* transforms = EiFindChild(ref, Ds(), QStringLiteral("Transforms"))) {
      for (const auto& t : transforms->Children) {
        if (t->Kind != ckElement || t->Local != u"Transform") continue;
        const QString alg = t->AttrValue(QStringLiteral("Algorithm"));
        TeiC14nMethod m;
        if (alg == QLatin1String(kEnvelopedTransform)) {
          // The signature holds its own digests, so it has to be left out of the content they are
          // computed over.
          exclude = sig;
          enveloped = true;
        } else if (EiC14nMethodOf(alg, m)) {
          method = m;
          prefixes = EiInclusivePrefixes(t.get());
        } else {
          fail(QStringLiteral("Transformation nicht unterstützt: ") + alg);
        }
      }
    }
    TpdfHashAlg hash = haNone;
    TCNode* dm = EiFindChild(ref, Ds(), QStringLiteral("DigestMethod"));
    if (dm == nullptr || !EiDigestAlgOf(dm->AttrValue(QStringLiteral("Algorithm")), hash)) {
      fail(QStringLiteral("Hashverfahren nicht unterstützt (Referenz ") + uri + QStringLiteral(")."));
      continue;
    }
    // SHA-1 adds a warning but leaves ok as it is, so such a signature can still come out valid.
    if (hash == haSha1) r.Messages.append(QStringLiteral("Schwaches Hashverfahren SHA-1 (Referenz ") + uri + QStringLiteral(")."));
    const TCNode* apex = nullptr;
    if (uri.isEmpty()) {
      if (enveloped) wholeDocument = true;
    } else if (uri.startsWith(u'#')) {
      const QString id = uri.mid(1);
      const int32_t count = EiCountId(ADoc.Root, id);
      // With a repeated Id it would be open which element was signed, so the reference fails
      // before a digest is computed.
      if (count > 1) {
        fail(QStringLiteral("Kennung mehrfach vorhanden: ") + uri);
        continue;
      }
      apex = EiFindById(ADoc.Root, id);
      if (apex == nullptr) {
        fail(QStringLiteral("Referenz nicht gefunden: ") + uri);
        continue;
      }
      // The document element by its Id is the whole invoice too.
      if (apex == ADoc.Root) wholeDocument = true;
    } else {
      fail(QStringLiteral("Externe Referenz nicht unterstützt: ") + uri);
      continue;
    }
    // apex is still null for the empty URI, which makes EiCanonicalBytes take the document;
    // otherwise it is the element found by Id.
    const QByteArray digest = PdfHash(hash, EiCanonicalBytes(ADoc, method, exclude, apex, prefixes));
    const QByteArray expected = B64Decode(EiNodeText(EiFindChild(ref, Ds(), QStringLiteral("DigestValue"))));
    if (!BytesEqual(digest, expected))
      fail(QStringLiteral("Prüfwert stimmt nicht: Referenz ") + (uri.isEmpty() ? QStringLiteral("(Dokument)") : uri));
  }
  if (!wholeDocument) fail(QStringLiteral("Keine Referenz deckt das ganze Dokument ab."));

  TCNode* certNode = EiFindChild(EiFindChild(EiFindChild(sig, Ds(), QStringLiteral("KeyInfo")), Ds(), QStringLiteral("X509Data")),
                                 Ds(), QStringLiteral("X509Certificate"));
  if (certNode == nullptr) {
    r.Messages.append(QStringLiteral("Kein Zertifikat in KeyInfo."));
    return r;
  }
  auto cert = std::make_unique<TpdfCertificate>(B64Decode(EiNodeText(certNode)));
  r.Signer = cert->DisplayName();
  QByteArray value = B64Decode(EiNodeText(EiFindChild(sig, Ds(), QStringLiteral("SignatureValue"))));
  TpdfHashAlg sigHash = haNone;
  TpdfKeyType keyType = pkNone;
  const QString sigAlg = sm->AttrValue(QStringLiteral("Algorithm"));
  // The algorithm has to fit the certificate's key type: an ECDSA identifier with an RSA key fails
  // before anything is computed.
  if (!EiSignatureAlgOf(sigAlg, sigHash, keyType)) {
    fail(QStringLiteral("Signaturverfahren nicht unterstützt: ") + sigAlg);
  } else if (keyType != cert->PublicKey().KeyType) {
    fail(QStringLiteral("Signaturverfahren passt nicht zum Schlüssel: ") + sigAlg);
  } else {
    if (sigHash == haSha1) r.Messages.append(QStringLiteral("Schwaches Hashverfahren SHA-1 (Signaturwert)."));
    // SignedInfo is canonicalized by its own CanonicalizationMethod, in place in the document, so
    // namespaces declared further up count. Nothing is excluded here.
    const QByteArray digest = PdfHash(sigHash, EiCanonicalBytes(ADoc, siMethod, nullptr, si, EiInclusivePrefixes(cm)));
    if (keyType == pkEc) value = EiEcdsaRawToDer(value);
    if (!cert->PublicKey().VerifySignature(sigHash, digest, value)) fail(QStringLiteral("Signaturwert ungültig."));
  }
  TCNode* st = EiFindElement(sig, QLatin1String(kXadesNs), QStringLiteral("SigningTime"));
  if (st == nullptr) st = EiFindElement(sig, QLatin1String(kXades141Ns), QStringLiteral("SigningTime"));
  r.SigningTime = EiNodeText(st);
  TCNode* pol = EiFindElement(sig, QLatin1String(kXadesNs), QStringLiteral("SigPolicyId"));
  r.PolicyId = TrimControl(EiNodeText(EiFindChild(pol, QLatin1String(kXadesNs), QStringLiteral("Identifier"))));
  r.Valid = ok;
  if (ok) r.Messages.append(QStringLiteral("Signatur gültig (Dokument unverändert)."));
  // Ownership passes to the caller even when the check failed, so the caller has to look at Valid
  // too.
  if (ACertificate != nullptr) *ACertificate = std::move(cert);
  return r;
}

// The invoice bytes are embedded in the CMS as its content, and the same bytes are hashed for the
// digest passed along, so the two must not drift apart. Null chain entries are dropped.
QByteArray EiSignCades(const QByteArray& AXml, const TeiSigner& ASigner)
{
  TpdfCmsSignParams p;
  p.Certificate = ASigner.Certificate;
  for (const TpdfCertificate* c : ASigner.Chain)
    if (c != nullptr) p.Chain.append(c);
  p.Hash = haSha256;
  p.Sign = ASigner.Sign;
  p.SigningTime = FvDateTimeFromQt(QDateTime::currentDateTimeUtc());
  p.EContentType = QLatin1String(kOidData);
  p.EContent = AXml;
  return PdfBuildSignedData(PdfHash(haSha256, AXml), p);
}

// A failure ends in an empty array, so a caller cannot tell it from empty content.
QByteArray EiCadesContent(const QByteArray& ABytes)
{
  try {
    QByteArray der = ABytes;
    // DER starts with the SEQUENCE tag 0x30. Base64 of such data starts with M, because the first
    // six bits of 0x30 are 001100, that is 12, so the two forms cannot be confused.
    if (!der.isEmpty() && static_cast<uint8_t>(der[0]) != 0x30) {
      QByteArray text = der;
      text.replace('\r', "").replace('\n', "").replace(' ', "").replace('\t', "");
      // Strict decoding gives up at a foreign character, so text with PEM header lines ends here
      // with an empty result.
      const auto res = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
      if (!res) return {};
      der = *res;
    }
    TpdfCms cms(der);
    return cms.EContent();
  } catch (...) {
    return {};
  }
}
