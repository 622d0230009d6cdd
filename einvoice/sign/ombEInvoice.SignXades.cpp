// Enveloped XAdES signatures (BES, and EPES with the Facturae 3.1 policy): the signature is
// composed as text, inserted before the document element's end tag, and its digests are filled
// in from the parsed result, so the invoice text itself stays exactly as it was.

#include "einvoice/sign/ombEInvoice.Sign.h"
#include "einvoice/sign/ombEInvoice.SignPolicy.h"

#include "pdf/core/Folvane.Random.h"

#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

// Signs an invoice in rounds of text editing, parsing and canonicalizing. EiSignXml builds the
// complete Signature block with marks for the open values, inserts it, writes in the digests of
// document, properties and key info, then hashes SignedInfo and puts the signer's result in last.
// That order is fixed: SignedInfo contains the three digests, so its hash cannot be taken before
// they are in place. The small helpers supply the forms XML signatures ask for, such as
// fixed-width ECDSA values and decimal serial numbers.
QString Esc(const QString& A)
{
  QString s = A;
  s.replace(u'&', QStringLiteral("&amp;"));
  s.replace(u'<', QStringLiteral("&lt;"));
  s.replace(u'>', QStringLiteral("&gt;"));
  s.replace(u'"', QStringLiteral("&quot;"));
  return s;
}

QString B64(const QByteArray& A) { return QString::fromLatin1(A.toBase64()); }

QString Sha256B64(const QString& AText) { return B64(PdfHash(haSha256, AText.toUtf8())); }

// Removes leading zero bytes (keeping one), then pads to ASize.
QByteArray Fit(QByteArray AValue, int32_t ASize)
{
  while (AValue.size() > 1 && AValue[0] == 0) AValue.remove(0, 1);
  // A DER integer of 33 bytes with a leading zero comes down to 32, one of 31 is padded to 32. A
  // value longer than ASize after stripping stays longer.
  if (AValue.size() < ASize) AValue.prepend(QByteArray(ASize - AValue.size(), '\0'));
  return AValue;
}

}  // namespace

TeiXadesOptions TeiXadesOptions::Facturae()
{
  TeiXadesOptions o;
  o.Policy = xpFacturae31;
  o.SignerRole = QStringLiteral("emisor");
  o.Description = QStringLiteral("Factura electrónica");
  return o;
}

TeiXadesOptions TeiXadesOptions::Bes() { return {}; }

bool EiIsXmlSigned(const QByteArray& ABytes)
{
  const QString t = QString::fromUtf8(ABytes);
  return t.contains(QLatin1String(kXmlDsigNs)) &&
         (t.contains(QStringLiteral(":Signature ")) || t.contains(QStringLiteral(":Signature>")) ||
          t.contains(QStringLiteral("<Signature ")));
}

// Inverse of EiEcdsaRawToDer: r and s are taken from the SEQUENCE and laid side by side at ASize
// bytes each. With 32 the result has 64 bytes.
QByteArray EiEcdsaDerToRaw(const QByteArray& ADer, int32_t ASize)
{
  const TpdfDer seq = TpdfDer::Parse(ADer, 0);
  const QList<TpdfDer> kids = seq.Children();
  if (kids.size() < 2) throw EpdfAsn1(QStringLiteral("ECDSA-Signatur unvollständig."));
  return Fit(kids[0].Content(), ASize) + Fit(kids[1].Content(), ASize);
}

// Bytes per coordinate, rounded up: 521 bits need 66. Curves not listed get 32.
int32_t EiEcCoordinateSize(TpdfCurveId ACurve)
{
  switch (ACurve) {
  case ecP384:
  case ecBp384:
    return 48;
  case ecP521:
    return 66;
  case ecBp512:
    return 64;
  default:
    return 32;
  }
}

// Long division by ten over the digit list, as serial numbers can exceed the built-in integer
// types. One pass yields the lowest decimal digit as remainder and the quotient for the next: for
// 1F, pass one leaves 1 with quotient 3, pass two leaves 3, and the result is 31. Leading zeros
// are not carried into the quotient, which is what ends the loop.
QString EiHexToDecimal(const QString& AHex)
{
  QList<int> digits;
  for (QChar c : AHex) {
    const int v = QString(c).toInt(nullptr, 16);
    digits.append(v);
  }
  QString out;
  while (!digits.isEmpty()) {
    QList<int> quotient;
    int rem = 0;
    for (int d : digits) {
      const int cur = rem * 16 + d;
      const int q = cur / 10;
      rem = cur % 10;
      if (!quotient.isEmpty() || q != 0) quotient.append(q);
    }
    out.prepend(QChar(u'0' + rem));
    digits = quotient;
  }
  return out.isEmpty() ? QStringLiteral("0") : out;
}

// Sixteen hex digits. EiSignXml puts a word in front, since an XML Id may not start with a digit.
QString EiRandomId() { return QString::fromLatin1(PdfRandomBytes(8).toHex()); }

QByteArray EiSignXml(const QByteArray& AXml, const TeiSigner& ASigner, const TeiXadesOptions& AOptions)
{
  if (ASigner.Certificate == nullptr) throw EeiSignError(QStringLiteral("Kein Zertifikat zum Signieren."));
  if (EiIsXmlSigned(AXml)) throw EeiSignError(QStringLiteral("Das Dokument ist bereits signiert."));
  QString t = QString::fromUtf8(AXml);
  if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
  const QString id = EiRandomId();
  QDateTime when = AOptions.SigningTime > 0
                       ? FvDateTimeToQt(AOptions.SigningTime)
                       : QDateTime::currentDateTimeUtc();
  const QString time = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));

  const TpdfCertificate& cert = *ASigner.Certificate;
  const bool ec = cert.PublicKey().KeyType == pkEc;
  QString certs = QStringLiteral("<ds:X509Certificate>") + B64(cert.Raw()) + QStringLiteral("</ds:X509Certificate>");
  // A chain may contain the signer's own certificate; comparing the raw bytes keeps it from
  // appearing twice.
  for (const TpdfCertificate* c : ASigner.Chain)
    if (c != nullptr && !BytesEqual(c->Raw(), cert.Raw()))
      certs += QStringLiteral("<ds:X509Certificate>") + B64(c->Raw()) + QStringLiteral("</ds:X509Certificate>");
  const QString dm = QStringLiteral("<ds:DigestMethod Algorithm=\"%1\"/>").arg(QLatin1String(kEncSha256));

  // The @@ marks hold the place of values that are computed once the block sits in the document.
  // @@SIG@@ may stay during the digest step because none of the three references covers
  // SignatureValue: the first leaves the whole Signature out, the others point to SignedProperties
  // and KeyInfo.
  QString m;
  m += QStringLiteral("<ds:Signature xmlns:ds=\"%1\" Id=\"Signature-%2\">").arg(QLatin1String(kXmlDsigNs), id);
  m += QStringLiteral("<ds:SignedInfo Id=\"SignedInfo-%1\">").arg(id);
  m += QStringLiteral("<ds:CanonicalizationMethod Algorithm=\"%1\"/>").arg(QLatin1String(kC14n));
  m += QStringLiteral("<ds:SignatureMethod Algorithm=\"%1\"/>").arg(QLatin1String(ec ? kEcdsaSha256 : kRsaSha256));
  m += QStringLiteral("<ds:Reference Id=\"Reference-%1\" Type=\"%2\" URI=\"\"><ds:Transforms><ds:Transform Algorithm=\"%3\"/></ds:Transforms>")
           .arg(id, QLatin1String(kObjectType), QLatin1String(kEnvelopedTransform));
  m += dm + QStringLiteral("<ds:DigestValue>@@DOC@@</ds:DigestValue></ds:Reference>");
  m += QStringLiteral("<ds:Reference Type=\"%1\" URI=\"#SignedProperties-%2\">").arg(QLatin1String(kSignedPropsType), id);
  m += dm + QStringLiteral("<ds:DigestValue>@@PROPS@@</ds:DigestValue></ds:Reference>");
  m += QStringLiteral("<ds:Reference URI=\"#KeyInfo-%1\">").arg(id);
  m += dm + QStringLiteral("<ds:DigestValue>@@KEY@@</ds:DigestValue></ds:Reference>");
  m += QStringLiteral("</ds:SignedInfo>");
  m += QStringLiteral("<ds:SignatureValue Id=\"SignatureValue-%1\">@@SIG@@</ds:SignatureValue>").arg(id);
  m += QStringLiteral("<ds:KeyInfo Id=\"KeyInfo-%1\"><ds:X509Data>").arg(id) + certs +
       QStringLiteral("</ds:X509Data></ds:KeyInfo>");
  m += QStringLiteral("<ds:Object><xades:QualifyingProperties xmlns:xades=\"%1\" Target=\"#Signature-%2\">")
           .arg(QLatin1String(kXadesNs), id);
  m += QStringLiteral("<xades:SignedProperties Id=\"SignedProperties-%1\"><xades:SignedSignatureProperties>").arg(id);
  m += QStringLiteral("<xades:SigningTime>") + time + QStringLiteral("</xades:SigningTime>");
  m += QStringLiteral("<xades:SigningCertificate><xades:Cert><xades:CertDigest>") + dm +
       QStringLiteral("<ds:DigestValue>") + B64(PdfHash(haSha256, cert.Raw())) +
       QStringLiteral("</ds:DigestValue></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName>") + Esc(cert.Issuer()) +
       QStringLiteral("</ds:X509IssuerName><ds:X509SerialNumber>") + EiHexToDecimal(cert.Serial().ToHex()) +
       QStringLiteral("</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert></xades:SigningCertificate>");
  // The published policy digest is a SHA-1 value, so DigestMethod here differs from the SHA-256
  // used in the rest of the block.
  if (AOptions.Policy == xpFacturae31) {
    m += QStringLiteral("<xades:SignaturePolicyIdentifier><xades:SignaturePolicyId><xades:SigPolicyId><xades:Identifier>") +
         Esc(QLatin1String(kFacturaePolicyId)) + QStringLiteral("</xades:Identifier><xades:Description>") +
         Esc(QString::fromUtf8(kFacturaePolicyDescription)) +
         QStringLiteral("</xades:Description></xades:SigPolicyId><xades:SigPolicyHash>") +
         QStringLiteral("<ds:DigestMethod Algorithm=\"%1\"/>").arg(QLatin1String(kDsigSha1)) + QStringLiteral("<ds:DigestValue>") +
         QLatin1String(kFacturaePolicyDigest) +
         QStringLiteral("</ds:DigestValue></xades:SigPolicyHash></xades:SignaturePolicyId></xades:SignaturePolicyIdentifier>");
  }
  if (!AOptions.SignerRole.isEmpty())
    m += QStringLiteral("<xades:SignerRole><xades:ClaimedRoles><xades:ClaimedRole>") + Esc(AOptions.SignerRole) +
         QStringLiteral("</xades:ClaimedRole></xades:ClaimedRoles></xades:SignerRole>");
  m += QStringLiteral("</xades:SignedSignatureProperties><xades:SignedDataObjectProperties>");
  m += QStringLiteral("<xades:DataObjectFormat ObjectReference=\"#Reference-%1\">").arg(id);
  if (!AOptions.Description.isEmpty())
    m += QStringLiteral("<xades:Description>") + Esc(AOptions.Description) + QStringLiteral("</xades:Description>");
  m += QStringLiteral("<xades:MimeType>text/xml</xades:MimeType><xades:Encoding>UTF-8</xades:Encoding>");
  m += QStringLiteral("</xades:DataObjectFormat></xades:SignedDataObjectProperties></xades:SignedProperties>");
  m += QStringLiteral("</xades:QualifyingProperties></ds:Object></ds:Signature>");

  // The document element's end tag: the last "</" of the text whose name matches the root.
  std::unique_ptr<TCDoc> first = EiParseSignXml(t.toUtf8());
  const QString rootEnd = QStringLiteral("</") + first->Root->QName;
  // The last match is the root's own end tag, as inner elements of the same name close earlier. A
  // root written as an empty element has none and ends in the exception.
  qsizetype at = t.lastIndexOf(rootEnd);
  if (at < 0) throw EeiSignError(QStringLiteral("Wurzelelement nicht gefunden."));
  first.reset();
  const qsizetype start = at;
  t.insert(at, m);

  QString docDigest, propsDigest, keyDigest;
  {
    // Parsed in place and not as a fragment: inclusive canonicalization writes the namespaces
    // inherited from the invoice's root into SignedProperties and KeyInfo, which changes their
    // digests.
    auto doc = EiParseSignXml(t.toUtf8());
    // The references name no canonicalization transform, so inclusive without comments applies;
    // EiVerifyParsedSignature starts from the same default.
    TCanon c(ecInclusive);
    c.FExclude = EiFindById(doc->Root, QStringLiteral("Signature-") + id);
    docDigest = Sha256B64(c.Document(*doc));
    c.FExclude = nullptr;
    propsDigest = Sha256B64(c.Subtree(EiFindById(doc->Root, QStringLiteral("SignedProperties-") + id)));
    keyDigest = Sha256B64(c.Subtree(EiFindById(doc->Root, QStringLiteral("KeyInfo-") + id)));
  }
  // Replacing inside the block keeps invoice text that happens to contain a mark untouched.
  QString filled = m;
  filled.replace(QStringLiteral("@@DOC@@"), docDigest);
  filled.replace(QStringLiteral("@@PROPS@@"), propsDigest);
  filled.replace(QStringLiteral("@@KEY@@"), keyDigest);
  t.replace(start, m.size(), filled);
  // m has to mirror the block now in t, since its length says how much the last replace removes.
  // Three digests of 44 characters for marks of 7, 9 and 7 make it 109 longer.
  m = filled;

  QByteArray h;
  {
    auto doc = EiParseSignXml(t.toUtf8());
    TCanon c(ecInclusive);
    h = PdfHash(haSha256, c.Subtree(EiFindById(doc->Root, QStringLiteral("SignedInfo-") + id)).toUtf8());
  }
  QByteArray sig = ASigner.Sign(haSha256, h);
  // The signer's ECDSA result is read as DER, while SignatureValue needs the two fixed-width
  // numbers.
  if (ec) sig = EiEcdsaDerToRaw(sig, EiEcCoordinateSize(cert.PublicKey().Curve));
  filled.replace(QStringLiteral("@@SIG@@"), B64(sig));
  t.replace(start, m.size(), filled);
  return t.toUtf8();
}
